#include "app/metadata/MCMotionPhotoLayout.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace MCMotionPhotoLayout {

namespace {

struct Box
{
    QByteArray type;
    qsizetype start = 0;
    qsizetype size = 0;
    qsizetype header = 8;
};

quint64 readBig(const QByteArray &data, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

void writeBig(QByteArray *data, qsizetype at, int size, quint64 value)
{
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        (*data)[at + i] = char(value & 0xff);
}

// The boxes of `data` from `at` to `end`, each within them; nullopt where one runs past them.
std::optional<QList<Box>> boxesIn(const QByteArray &data, qsizetype at, qsizetype end)
{
    QList<Box> boxes;
    while (at < end) {
        if (end - at < 8)
            return std::nullopt;
        quint64 size = readBig(data, at, 4);
        qsizetype header = 8;
        if (size == 1) {
            if (end - at < 16)
                return std::nullopt;
            size = readBig(data, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        if (size < quint64(header) || size > quint64(end - at))
            return std::nullopt;
        boxes.append({data.mid(at + 4, 4), at, qsizetype(size), header});
        at += qsizetype(size);
    }
    return boxes;
}

// The top-level boxes of a HEIF (its first box the file type box).
std::optional<QList<Box>> topLevelBoxes(const QByteArray &file)
{
    std::optional<QList<Box>> boxes = boxesIn(file, 0, file.size());
    if (!boxes || boxes->isEmpty() || boxes->first().type != "ftyp")
        return std::nullopt;
    return boxes;
}

// Sets every file offset of the item locations box at `iloc` (of `size` bytes, in `file`) to
// `place(offset)`: an item's base offset where it has one, else each extent's offset. Items kept
// elsewhere (in the meta box's own data, another file) are left alone. False where the box runs
// past its bytes or an offset has no new place.
template <typename Place> bool moveItemLocations(QByteArray *file, qsizetype iloc, qsizetype size, const Place &place)
{
    const qsizetype end = iloc + size;
    qsizetype at = iloc + 8;
    if (at + 6 > end)
        return false;
    const int version = quint8((*file)[at]);
    if (version > 2)
        return false;
    at += 4;
    const int offsetSize = quint8((*file)[at]) >> 4, lengthSize = quint8((*file)[at]) & 15;
    const int baseSize = quint8((*file)[at + 1]) >> 4;
    const int indexSize = version >= 1 ? quint8((*file)[at + 1]) & 15 : 0;
    for (int fieldSize : {offsetSize, lengthSize, baseSize, indexSize})
        if (fieldSize != 0 && fieldSize != 4 && fieldSize != 8)
            return false;
    at += 2;
    const int countSize = version < 2 ? 2 : 4;
    if (at + countSize > end)
        return false;
    const quint64 items = readBig(*file, at, countSize);
    at += countSize;
    auto moved = [&](qsizetype field, int fieldSize) {
        const std::optional<quint64> placed = place(readBig(*file, field, fieldSize));
        if (!placed)
            return false;
        writeBig(file, field, fieldSize, *placed);
        return true;
    };
    for (quint64 i = 0; i < items; ++i) {
        at += version < 2 ? 2 : 4; // the item's number
        int method = 0;
        if (version >= 1) {
            if (at + 2 > end)
                return false;
            method = quint8((*file)[at + 1]) & 15;
            at += 2;
        }
        if (at + 2 + baseSize + 2 > end)
            return false;
        const bool inFile = method == 0 && readBig(*file, at, 2) == 0; // in this file
        at += 2;
        const qsizetype base = at;
        const bool hasBase = baseSize > 0 && readBig(*file, at, baseSize) != 0;
        at += baseSize;
        const quint64 extents = readBig(*file, at, 2);
        at += 2;
        if (inFile && hasBase && !moved(base, baseSize))
            return false;
        for (quint64 e = 0; e < extents; ++e) {
            at += indexSize;
            if (at + offsetSize + lengthSize > end)
                return false;
            // An extent's offset counts from the base where there is one.
            if (inFile && !hasBase && offsetSize > 0 && !moved(at, offsetSize))
                return false;
            at += offsetSize + lengthSize;
        }
    }
    return true;
}

} // namespace

QByteArrayList clipBoxTypes(const QByteArray &file)
{
    const std::optional<QList<Box>> boxes = topLevelBoxes(file);
    if (!boxes)
        return {};
    QByteArrayList types;
    for (const Box &box : *boxes) {
        if (box.type == "mpvd" && !types.isEmpty())
            return {}; // two clips
        if (box.type == "mpvd" || !types.isEmpty())
            types << box.type;
    }
    for (const QByteArray &type : types)
        if (type == "mdat" || type == "meta" || type == "moov" || types.count(type) > 1)
            return {};
    return types;
}

QByteArray topLevelBox(const QByteArray &file, const QByteArray &type)
{
    const std::optional<QList<Box>> boxes = topLevelBoxes(file);
    if (boxes)
        for (const Box &box : *boxes)
            if (box.type == type)
                return file.mid(box.start, box.size);
    return {};
}

QByteArray withClipLast(const QByteArray &file, const QByteArrayList &types, const QList<QByteArray> &kept)
{
    const std::optional<QList<Box>> boxes = topLevelBoxes(file);
    if (!boxes || types.isEmpty())
        return {};
    // The boxes to move, from the file or else from those kept, in the order given.
    QList<QByteArray> tail;
    QList<Box> taken;
    qsizetype clipHeader = 0, clipSize = 0;
    for (const QByteArray &type : types) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < boxes->size(); ++i)
            if (boxes->at(i).type == type) {
                if (found >= 0)
                    return {};
                found = i;
            }
        if (found >= 0) {
            taken << boxes->at(found);
            tail << file.mid(boxes->at(found).start, boxes->at(found).size);
        } else {
            for (const QByteArray &box : kept)
                if (box.mid(4, 4) == type)
                    tail << box;
        }
        if (type == types.first()) {
            if (found < 0)
                return {}; // no clip to put in its place
            clipHeader = boxes->at(found).header;
            clipSize = boxes->at(found).size;
        }
    }
    // Already last, in that order, with nothing to add.
    if (taken.size() == tail.size() && taken.size() <= boxes->size()) {
        bool inPlace = true;
        for (qsizetype i = 0; i < taken.size(); ++i)
            inPlace = inPlace && boxes->at(boxes->size() - taken.size() + i).start == taken.at(i).start;
        if (inPlace)
            return {};
    }

    // The other boxes close up; each offset into one of them moves back by the bytes of the
    // boxes taken before it.
    QByteArray result;
    qsizetype iloc = -1, ilocSize = 0;
    for (const Box &box : *boxes) {
        if (std::any_of(taken.begin(), taken.end(), [&](const Box &t) { return t.start == box.start; }))
            continue;
        if (box.type == "meta") {
            if (iloc >= 0)
                return {};
            const std::optional<QList<Box>> children = boxesIn(file, box.start + box.header + 4, box.start + box.size);
            if (!children)
                return {};
            for (const Box &child : *children)
                if (child.type == "iloc") {
                    iloc = result.size() + (child.start - box.start);
                    ilocSize = child.size;
                }
            if (iloc < 0)
                return {};
        }
        result += file.mid(box.start, box.size);
    }
    if (iloc < 0)
        return {};
    auto place = [&](quint64 offset) -> std::optional<quint64> {
        if (offset >= quint64(file.size()))
            return offset; // no place of this file: left as it is
        quint64 before = 0;
        for (const Box &t : taken) {
            if (offset >= quint64(t.start) && offset < quint64(t.start + t.size))
                return std::nullopt; // an item in a box moved: not laid out as a motion photo
            if (quint64(t.start) < offset)
                before += quint64(t.size);
        }
        return offset - before;
    };
    if (!moveItemLocations(&result, iloc, ilocSize, place))
        return {};

    // The clip's data now starts behind its box's header. The phone's note of its place (the
    // block "MotionPhoto_Data" of its blocks, behind the clip in the clip's box or in a box of
    // their own: "mpv2", the place and the length, big-endian) is set to it.
    const quint64 clipStart = quint64(result.size() + clipHeader);
    const quint64 clipLength = quint64(clipSize - clipHeader);
    static const QByteArray mark = QByteArray("MotionPhoto_Data") + "mpv2";
    for (QByteArray &box : tail) {
        const qsizetype at = box.lastIndexOf(mark);
        if (at < 0 || at + mark.size() + 8 > box.size())
            continue;
        const quint64 length = readBig(box, at + mark.size() + 4, 4);
        if (length > 0 && length <= clipLength && clipStart <= 0xffffffffu)
            writeBig(&box, at + mark.size(), 4, clipStart);
    }
    for (const QByteArray &box : tail)
        result += box;
    return result;
}

} // namespace MCMotionPhotoLayout

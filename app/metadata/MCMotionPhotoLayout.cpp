#include "app/metadata/MCMotionPhotoLayout.h"

#include "app/metadata/MCIsoMediaContent.h"
#include "app/metadata/MCPhotoContent.h"

#include <QDebug>
#include <QList>

#include <algorithm>
#include <optional>

namespace MCMotionPhotoLayout {

namespace {

using MCIsoMediaContent::Box;
using MCIsoMediaContent::topLevelBoxes;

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

bool fits(quint64 value, int size) { return size >= 8 || value >> (8 * size) == 0; }

// Moves every item of the item locations box `iloc` of `file` that lies in the file to
// `place(where)`. An extent's place is its item's base offset plus its own offset, and it is that
// sum that moves: the base moves where every extent of the item moves alike and the base can hold
// it; else the base becomes 0 and each extent holds its place whole, where the fields can hold
// it. Items kept elsewhere (in the meta box's own data, in other items, in another file) stay.
// False where the box cannot be read or a place cannot be written in its fields.
template <typename Place>
bool moveItemLocations(QByteArray *file, const Box &iloc, quint64 oldSize, const Place &place)
{
    const std::optional<MCIsoMediaContent::ItemLocations> locations = MCIsoMediaContent::itemLocations(*file, iloc);
    if (!locations)
        return false;
    for (const MCIsoMediaContent::Location &item : locations->items) {
        if (item.method != 0 || item.dataReference != 0 || item.extents.isEmpty())
            continue;
        // An extent running to the file's end would run over the boxes put behind it: it is given
        // its length, where it has a field for it.
        for (const MCIsoMediaContent::Location::Extent &extent : item.extents) {
            if (extent.length != 0)
                continue;
            const quint64 at = item.base + extent.offset;
            if (extent.lengthAt < 0 || at < item.base || at >= oldSize || !fits(oldSize - at, locations->lengthSize))
                return false;
            writeBig(file, extent.lengthAt, locations->lengthSize, oldSize - at);
        }
        QList<quint64> now, moved;
        for (const MCIsoMediaContent::Location::Extent &extent : item.extents) {
            if (extent.offset > ~quint64(0) - item.base)
                return false;
            const std::optional<quint64> placed = place(item.base + extent.offset, extent.length);
            if (!placed)
                return false;
            now << item.base + extent.offset;
            moved << *placed;
        }
        if (now == moved)
            continue;
        const qint64 shift = qint64(moved.first() - now.first());
        bool alike = true;
        for (qsizetype e = 0; e < now.size(); ++e)
            alike = alike && qint64(moved.at(e) - now.at(e)) == shift;
        if (alike && item.baseAt >= 0 && shift >= -qint64(item.base) &&
            fits(item.base + quint64(shift), locations->baseSize)) {
            writeBig(file, item.baseAt, locations->baseSize, item.base + quint64(shift));
            continue;
        }
        for (qsizetype e = 0; e < now.size(); ++e) {
            const MCIsoMediaContent::Location::Extent &extent = item.extents.at(e);
            if (extent.offsetAt < 0 || !fits(moved.at(e), locations->offsetSize))
                return false;
            writeBig(file, extent.offsetAt, locations->offsetSize, moved.at(e));
        }
        if (item.baseAt >= 0)
            writeBig(file, item.baseAt, locations->baseSize, 0);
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
    std::optional<Box> iloc;
    for (const Box &box : *boxes) {
        if (std::any_of(taken.begin(), taken.end(), [&](const Box &t) { return t.start == box.start; }))
            continue;
        if (box.type == "meta") {
            if (iloc)
                return {};
            const std::optional<QList<Box>> children = MCIsoMediaContent::metaChildren(file, box);
            if (!children)
                return {};
            for (const Box &child : *children)
                if (child.type == "iloc" && !iloc) {
                    iloc = child;
                    iloc->start = result.size() + (child.start - box.start);
                }
            if (!iloc)
                return {};
        }
        result += file.mid(box.start, box.size);
        // A box that ran to the file's end no longer does: it states its size.
        if (box.header == 8 && readBig(file, box.start, 4) == 0) {
            if (!fits(quint64(box.size), 4))
                return {};
            writeBig(&result, result.size() - box.size, 4, quint64(box.size));
        }
    }
    if (!iloc)
        return {};
    // Where a stretch of the file (`length` bytes from `offset`, 0 running to the end) now stands:
    // back by the bytes of the boxes taken from in front of it. A stretch in a box taken, or
    // running into one, has no new place: the file is not laid out as a motion photo.
    auto place = [&](quint64 offset, quint64 length) -> std::optional<quint64> {
        if (offset >= quint64(file.size()) || length > quint64(file.size()) - offset)
            return std::nullopt;
        const quint64 end = length == 0 ? quint64(file.size()) : offset + length;
        quint64 before = 0;
        for (const Box &t : taken) {
            if (offset < quint64(t.start + t.size) && quint64(t.start) < end)
                return std::nullopt;
            if (quint64(t.start) < offset)
                before += quint64(t.size);
        }
        return offset - before;
    };
    if (!moveItemLocations(&result, *iloc, quint64(file.size()), place))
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

namespace MCMotionPhotoLayout {

QByteArray clipLastChecked(const QByteArray &before, const QByteArray &edited, bool restore,
                           const std::function<QByteArray(const QByteArray &box)> &asKept)
{
    const QByteArrayList types = clipBoxTypes(before);
    if (types.isEmpty())
        return {};
    QList<QByteArray> kept;
    QByteArrayList behindTheClip;
    for (const QByteArray &type : types.mid(1)) {
        if (restore)
            kept << (asKept ? asKept(topLevelBox(before, type)) : topLevelBox(before, type));
        behindTheClip << "box " + type;
    }
    const QByteArray laidOut = withClipLast(edited, types, kept);
    if (laidOut.isEmpty())
        return {};
    // The phone's blocks behind the clip, or at the end of the clip's own box (a Galaxy S22's),
    // now name the clip's new place, which their regions leave out; every region reads the same
    // through the new locations as through the tool's.
    const std::optional<QByteArrayList> changed = MCPhotoContent::changedRegions(edited, laidOut, behindTheClip);
    if (changed && changed->isEmpty())
        return laidOut;
    qInfo().noquote() << "The clip was left where exiftool wrote it: laid out anew, these read otherwise:"
                      << (changed ? changed->join(", ") : QByteArray("the item locations"));
    return {};
}

} // namespace MCMotionPhotoLayout

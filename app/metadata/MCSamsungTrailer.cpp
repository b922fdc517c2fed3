#include "app/metadata/MCSamsungTrailer.h"

#include "app/metadata/MCGroupRemovals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cctype>

namespace samsungtrailer {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16 |
           quint32(quint8(bytes[at + 3])) << 24;
}

quint16 le16(const QByteArray &bytes, qsizetype at) { return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8); }

// `length` bytes at `at` of `bytes`, or empty where they do not hold them all.
QByteArray readAt(QByteArrayView bytes, qint64 at, qint64 length)
{
    if (at < 0 || length <= 0 || at > bytes.size() || length > bytes.size() - at)
        return {};
    return bytes.sliced(at, length).toByteArray();
}

// The structure that ends at `end` and may reach back to `start` (the file, or a box's data),
// read backwards from its end as the tool reads it: blocks of other kinds may follow the index
// ("QDIO", with "BS" at the very end).
std::optional<Structure> readStructure(QByteArrayView bytes, qint64 start, qint64 end)
{
    if (start < 0 || end > bytes.size() || end - start < 6)
        return std::nullopt;
    qint64 blockEnd = end;
    const QByteArray last = readAt(bytes, end - 6, 6);
    if (last == "QDIOBS")
        blockEnd -= 2;
    else if (last != QByteArray("\0\0SEFT", 6))
        return std::nullopt;
    // Each block ends with its length and its four-letter type; the index is the one of type
    // "SEFT". A few blocks at most stand behind it.
    for (int step = 0; step < 16; ++step) {
        const QByteArray tail = readAt(bytes, blockEnd - 8, 8);
        if (tail.size() != 8)
            return std::nullopt;
        const QByteArray type = tail.mid(4);
        const qint64 length = le32(tail, 0);
        if (length < 4 || length >= 0x10000 || length + 8 > blockEnd - start)
            return std::nullopt;
        const qint64 blockStart = blockEnd - 8 - length;
        if (type != "SEFT") {
            if (!std::all_of(type.begin(), type.end(), [](char c) { return std::isalnum(uchar(c)) || c == '_'; }))
                return std::nullopt;
            blockEnd = blockStart;
            continue;
        }
        const QByteArray index = readAt(bytes, blockStart, length);
        if (index.size() < 12 || !index.startsWith("SEFH"))
            return std::nullopt;
        Structure structure;
        structure.start = blockStart;
        structure.indexOffset = blockStart;
        structure.indexLength = length + 8;
        structure.end = end;
        const qint64 count = le32(index, 8);
        if (count > (index.size() - 12) / 12) {
            structure.whole = false;
            return structure;
        }
        for (qint64 i = 0; i < count; ++i) {
            const qsizetype entry = 12 + 12 * i;
            const quint16 blockType = le16(index, entry + 2);
            const qint64 back = le32(index, entry + 4); // from the index back to the block
            const qint64 size = le32(index, entry + 8);
            structure.whole = structure.whole && back <= blockStart - start && size <= back && size >= 8;
            if (back > blockStart - start || size > back || size < 8)
                continue;
            const qint64 at = blockStart - back;
            const QByteArray head = readAt(bytes, at, 8);
            if (head.size() != 8 || le16(head, 2) != blockType) {
                structure.whole = false;
                continue;
            }
            const qint64 nameLength = le32(head, 4);
            if (nameLength > size - 8) {
                structure.whole = false;
                continue;
            }
            Block block;
            block.type = blockType;
            block.name = nameLength > 0 ? readAt(bytes, at + 8, std::min<qint64>(nameLength, 256)) : QByteArray();
            block.offset = at;
            block.length = size;
            block.dataOffset = at + 8 + nameLength;
            block.dataLength = size - 8 - nameLength;
            structure.blocks.append(block);
            structure.start = std::min(structure.start, at);
        }
        return structure;
    }
    return std::nullopt;
}

struct Box
{
    QByteArray type;
    qint64 dataOffset = 0;
    qint64 dataLength = 0;
};

// The top-level boxes of an ISO base media file (a HEIF), each within the file; none for a file
// of another kind.
QList<Box> topLevelBoxes(QByteArrayView bytes)
{
    QList<Box> boxes;
    const qint64 size = bytes.size();
    if (readAt(bytes, 4, 4) != "ftyp")
        return boxes;
    qint64 at = 0;
    while (at + 8 <= size && boxes.size() < 100000) {
        const QByteArray head = readAt(bytes, at, std::min<qint64>(16, size - at));
        if (head.size() < 8)
            break;
        qint64 length = qint64(quint8(head[0])) << 24 | quint8(head[1]) << 16 | quint8(head[2]) << 8 | quint8(head[3]);
        qint64 headLength = 8;
        if (length == 1) {
            if (head.size() < 16)
                break;
            length = 0;
            for (int i = 8; i < 16 && length <= size; ++i)
                length = length << 8 | quint8(head[i]);
            headLength = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < headLength || length > size - at)
            break;
        boxes.append({head.mid(4, 4), at + headLength, length - headLength});
        at += length;
    }
    return boxes;
}

QList<Block> blocksIn(const QByteArray &bytes)
{
    QList<Block> blocks;
    for (const Structure &structure : structuresOf(bytes))
        blocks += structure.blocks;
    return blocks;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 be32(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 | quint32(quint8(bytes[at + 2])) << 8 |
           quint32(quint8(bytes[at + 3]));
}

} // namespace

std::optional<Structure> structureIn(const QByteArray &bytes, qint64 start, qint64 end)
{
    return readStructure(bytes, start, end);
}

QList<Structure> structuresOf(const QByteArray &file)
{
    QList<Structure> structures;
    // A HEIF keeps them in a box of its own among the top-level boxes; anything else at its end.
    // A motion photo's clip box ("mpvd") may end with that box (a Galaxy S22's), which the tool
    // does not read.
    if (readAt(file, 4, 4) == "ftyp") {
        for (const Box &box : topLevelBoxes(file))
            if (box.type == "sefd" || box.type == "mpvd")
                if (const std::optional<Structure> structure = readStructure(file, box.dataOffset, box.dataOffset + box.dataLength))
                    structures << *structure;
        return structures;
    }
    if (const std::optional<Structure> structure = readStructure(file, 0, file.size()))
        structures << *structure;
    return structures;
}

QList<Block> blocksOf(const QString &path) { return blocksIn(contentsOf(path)); }

bool isClip(const Block &block) { return block.type == kClipType || block.name == "MotionPhoto_Data"; }

bool holdsClip(const QByteArray &file)
{
    const QList<Block> blocks = blocksIn(file);
    return std::any_of(blocks.begin(), blocks.end(), isClip);
}

QByteArray blankFor(const Block &block, const QByteArray &data)
{
    // The zeros the tool reads as no date, in the time's own digits; anything else NUL bytes,
    // which the tool reads as no text.
    if (block.type == kCaptureTimeType && millisecondsOf(data))
        return QByteArray(data.size(), '0');
    return QByteArray(data.size(), '\0');
}

int blankPrivateBlocks(QByteArray *bytes, qint64 start, qint64 end)
{
    const std::optional<Structure> structure = readStructure(*bytes, start, end);
    if (!structure)
        return 0;
    int blanked = 0;
    for (const Block &block : structure->blocks) {
        if (isClip(block) || block.dataLength <= 0)
            continue;
        const QByteArray data = bytes->mid(block.dataOffset, block.dataLength);
        const QByteArray blank = blankFor(block, data);
        if (blank == data)
            continue;
        bytes->replace(block.dataOffset, block.dataLength, blank);
        ++blanked;
    }
    return blanked;
}

int blankPrivateBlocks(QByteArray *file)
{
    int blanked = 0;
    if (readAt(*file, 4, 4) == "ftyp") {
        for (const Box &box : topLevelBoxes(*file))
            if (box.type == "sefd" || box.type == "mpvd")
                blanked += blankPrivateBlocks(file, box.dataOffset, box.dataOffset + box.dataLength);
        return blanked;
    }
    return blankPrivateBlocks(file, 0, file->size());
}

QByteArray withPrivateBlocksBlanked(const QByteArray &box)
{
    QByteArray blanked = box;
    blankPrivateBlocks(&blanked, 8, blanked.size());
    return blanked;
}

int blankPrivateBlocks(const QString &path, QString *message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    const QByteArray before = file.readAll();
    QByteArray after = before;
    const int blanked = blankPrivateBlocks(&after);
    if (blanked == 0)
        return 0;
    // Only the blocks' data change: each is written in its place.
    for (const Block &block : blocksIn(before)) {
        if (isClip(block) || block.dataLength <= 0)
            continue;
        const QByteArray blank = after.mid(block.dataOffset, block.dataLength);
        if (blank == before.mid(block.dataOffset, block.dataLength))
            continue;
        if (!file.seek(block.dataOffset) || file.write(blank) != blank.size()) {
            *message = tr("The photo could not be written: %1").arg(file.errorString());
            return -1;
        }
    }
    if (!file.flush()) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    return blanked;
}

bool isBlockTag(const TagInfo &tag)
{
    return tag.group[1] == "Samsung" && (tag.path.contains("Trailer-Samsung") || tag.path.endsWith("SamsungTrailer"));
}

bool isCaptureTime(const TagInfo &tag)
{
    const QByteArray value = tag.value.trimmed();
    return tag.group[1] == "Samsung" && tag.name == "TimeStamp" &&
           (MCGroupRemovals::inTrailer(tag) || tag.path.endsWith("SamsungTrailer")) && !value.isEmpty() &&
           !value.startsWith("0000");
}

std::optional<qint64> millisecondsOf(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > 18 || !std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return data.toLongLong();
}

std::optional<QByteArray> digitsFor(qint64 milliseconds, qint64 length)
{
    if (milliseconds < 0)
        return std::nullopt;
    const QByteArray digits = QByteArray::number(milliseconds);
    if (digits.size() > length)
        return std::nullopt;
    return QByteArray(length - digits.size(), '0') + digits;
}

std::optional<qint64> movedMilliseconds(qint64 milliseconds, const std::array<qint64, 6> &amounts)
{
    constexpr qint64 limit = 1000000000;
    for (qint64 amount : amounts)
        if (amount < -limit || amount > limit)
            return std::nullopt;
    const auto [years, months, days, hours, minutes, seconds] = amounts;
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    const QDateTime moved = QDateTime(moment.date().addYears(int(years)).addMonths(int(months)).addDays(days), moment.time(), Qt::UTC)
                                .addSecs(hours * 3600 + minutes * 60 + seconds);
    if (!moved.isValid() || moved.date().year() < 1970 || moved.date().year() > 9999)
        return std::nullopt;
    return moved.toMSecsSinceEpoch();
}

QList<QByteArray> captureTimes(const QString &path)
{
    QList<QByteArray> digits;
    const QByteArray bytes = contentsOf(path);
    for (const Block &block : blocksIn(bytes))
        if (block.type == kCaptureTimeType)
            digits << readAt(bytes, block.dataOffset, block.dataLength);
    return digits;
}

Rewrite rewriteCaptureTimes(const QString &path, int expected, const std::function<std::optional<qint64>(qint64)> &change)
{
    Rewrite rewrite;
    const QString named = QStringLiteral("Samsung:TimeStamp");
    QList<QPair<qint64, QByteArray>> writes;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        rewrite.failure = tr("The photo could not be written: %1").arg(file.errorString());
        return rewrite;
    }
    const QByteArray bytes = file.readAll();
    QList<Block> times;
    for (const Block &block : blocksIn(bytes))
        if (block.type == kCaptureTimeType)
            times << block;
    if (times.size() < expected) {
        rewrite.failure = tr("The phone's capture time in UTC (%1) sits in a block of the phone's own that cannot be "
                             "found by its index, so it cannot be changed alone. The photo was left as it was.")
                              .arg(named);
        return rewrite;
    }
    for (const Block &block : times) {
        const QByteArray data = readAt(bytes, block.dataOffset, block.dataLength);
        const std::optional<qint64> held = millisecondsOf(data);
        const std::optional<qint64> changed = held ? change(*held) : std::nullopt;
        const std::optional<QByteArray> digits = changed ? digitsFor(*changed, data.size()) : std::nullopt;
        if (!digits) {
            rewrite.failure = tr("The phone's capture time in UTC (%1, in its block \"%2\") cannot be written in the "
                                 "place it has. The photo was left as it was.")
                                  .arg(named, QString::fromLatin1(block.name));
            return rewrite;
        }
        if (*digits != data)
            writes.append({block.dataOffset, *digits});
        rewrite.digits << *digits;
    }
    for (const auto &[at, digits] : writes) {
        if (!file.seek(at) || file.write(digits) != digits.size()) {
            rewrite.failure = tr("The photo could not be written: %1").arg(file.errorString());
            return rewrite;
        }
        ++rewrite.written;
    }
    if (rewrite.written > 0 && !file.flush())
        rewrite.failure = tr("The photo could not be written: %1").arg(file.errorString());
    return rewrite;
}

int placeClip(const QString &path, QString *message)
{
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (readAt(bytes, 4, 4) != "ftyp")
        return 0;
    QList<Box> clips;
    for (const Box &box : topLevelBoxes(bytes))
        if (box.type == "mpvd")
            clips << box;
    if (clips.size() != 1 || clips.first().dataOffset > 0xffffffffLL)
        return 0;
    const Box &clip = clips.first();
    QList<qint64> pointers;
    for (const Block &block : blocksIn(bytes)) {
        if (block.type != kClipType || block.dataLength != 12)
            continue;
        const QByteArray data = readAt(bytes, block.dataOffset, 12);
        if (data.startsWith("mpv2") && be32(data, 8) <= clip.dataLength && be32(data, 4) != clip.dataOffset)
            pointers << block.dataOffset + 4;
    }
    file.close();
    if (pointers.isEmpty())
        return 0;
    if (!file.open(QIODevice::ReadWrite)) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    char offset[4];
    qToBigEndian(quint32(clip.dataOffset), offset);
    for (qint64 at : pointers)
        if (!file.seek(at) || file.write(offset, 4) != 4) {
            *message = tr("The photo could not be written: %1").arg(file.errorString());
            return -1;
        }
    if (!file.flush()) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    return 1;
}

} // namespace samsungtrailer

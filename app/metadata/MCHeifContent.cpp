/*
 * Maps a HEIF-style file of ISO base media boxes into named byte regions: each top-level box other
 * than ftyp, mdat, free and skip, and each item the meta box's location table places in the file
 * or in its idat box. boxesIn walks a run of sibling boxes, topLevelBoxes requires the first to be
 * ftyp, and metaChildren skips the meta box's version and flags to reach its children.
 * itemLocations decodes the iloc table and itemTypes reads each item's type from iinf; regionsOf
 * joins the two by item number. Any field that runs past its box makes the whole result nullopt,
 * so a malformed file yields no regions rather than a partial list.
 */
#include "app/metadata/MCHeifContent.h"

#include <QHash>
#include <QSet>

namespace MCHeifContent {

namespace {

// Reads `size` bytes at `at` as a big-endian number: bytes 01 02 give 0x0102, and size 0 gives 0.
// Callers check the range first.
quint64 readBig(const QByteArray &data, qint64 at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

// Reads fields one after another within [at, end).
class Reader
{
public:
    Reader(const QByteArray &data, qint64 at, qint64 end) : m_data(data), m_at(at), m_end(end) {}
    // A negative count is refused, and the count is compared with the bytes left rather than added
    // to the position, so no sum can overflow.
    bool has(qint64 bytes) const { return bytes >= 0 && bytes <= m_end - m_at; }
    // A field of size 0 succeeds with the value 0 and does not move, which is how iloc's absent
    // offset, length, base and index fields read.
    std::optional<quint64> take(int size)
    {
        if (!has(size))
            return std::nullopt;
        const quint64 value = readBig(m_data, m_at, size);
        m_at += size;
        return value;
    }
    qint64 at() const { return m_at; }

private:
    const QByteArray &m_data;
    qint64 m_at;
    qint64 m_end;
};

// Field sizes iloc may declare: absent, 4 or 8 bytes; 8 still fits readBig's quint64.
bool allowedSize(int size) { return size == 0 || size == 4 || size == 8; }

} // namespace

// The boxes must tile [at, end) exactly, each ending within it. For example, a header 00 00 00 10
// "free" at 100 gives a box of 16 bytes, and the next starts at 116.
std::optional<QList<Box>> boxesIn(const QByteArray &data, qint64 at, qint64 end)
{
    QList<Box> boxes;
    if (at < 0 || end > data.size() || at > end)
        return std::nullopt;
    while (at < end) {
        if (end - at < 8)
            return std::nullopt;
        quint64 size = readBig(data, at, 4);
        qint64 header = 8;
        // Size 1 means a 64-bit size follows the type (header 16); size 0 means the box runs to
        // `end`.
        if (size == 1) {
            if (end - at < 16)
                return std::nullopt;
            size = readBig(data, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        // A box smaller than its own header, or one reaching past `end`, is refused.
        if (size < quint64(header) || size > quint64(end - at))
            return std::nullopt;
        boxes.append({data.mid(at + 4, 4), at, qint64(size), header});
        at += qint64(size);
    }
    return boxes;
}

std::optional<QList<Box>> topLevelBoxes(const QByteArray &file)
{
    // The first box's type is checked before any walk, so a file that is not of this kind is
    // refused at once.
    if (file.size() < 8 || file.mid(4, 4) != "ftyp")
        return std::nullopt;
    std::optional<QList<Box>> boxes = boxesIn(file, 0, file.size());
    if (!boxes || boxes->isEmpty() || boxes->first().type != "ftyp")
        return std::nullopt;
    return boxes;
}

std::optional<QList<Box>> metaChildren(const QByteArray &data, const Box &meta)
{
    // meta is a full box: four bytes of version and flags come before its children.
    if (meta.size < meta.header + 4)
        return std::nullopt;
    return boxesIn(data, meta.start + meta.header + 4, meta.start + meta.size);
}

std::optional<ItemLocations> itemLocations(const QByteArray &data, const Box &iloc)
{
    Reader read(data, iloc.start + iloc.header, iloc.start + iloc.size);
    const std::optional<quint64> versionAndFlags = read.take(4);
    const std::optional<quint64> sizes = read.take(2);
    if (!versionAndFlags || !sizes)
        return std::nullopt;
    // The version is the top byte of the first four; versions above 2 are refused.
    const int version = int(*versionAndFlags >> 24);
    if (version > 2)
        return std::nullopt;
    ItemLocations locations;
    // The 16-bit field holds four nibbles: offset size, length size, base size, and (from version
    // 1) index size. For example, 0x4400 gives offset 4, length 4 and base 0.
    locations.offsetSize = int(*sizes >> 12) & 15;
    locations.lengthSize = int(*sizes >> 8) & 15;
    locations.baseSize = int(*sizes >> 4) & 15;
    const int indexSize = version >= 1 ? int(*sizes) & 15 : 0;
    for (int size : {locations.offsetSize, locations.lengthSize, locations.baseSize, indexSize})
        if (!allowedSize(size))
            return std::nullopt;
    // The item count, like each item number, is 16-bit before version 2 and 32-bit in version 2.
    const std::optional<quint64> count = read.take(version < 2 ? 2 : 4);
    if (!count)
        return std::nullopt;
    // Each item takes at least 6 bytes: the count cannot claim more items than the box holds.
    if (!read.has(qint64(std::min<quint64>(*count, quint64(data.size()))) * 6))
        return std::nullopt;
    for (quint64 i = 0; i < *count; ++i) {
        Location item;
        const std::optional<quint64> id = read.take(version < 2 ? 2 : 4);
        if (!id)
            return std::nullopt;
        item.item = quint32(*id);
        if (version >= 1) {
            const std::optional<quint64> method = read.take(2);
            if (!method)
                return std::nullopt;
            // Construction method, from version 1 only: 0 is a file offset, 1 is inside idat, 2 is
            // made from other items. Only the low four bits are kept.
            item.method = int(*method & 15);
        }
        const std::optional<quint64> reference = read.take(2);
        // The file position of the base field is kept beside its value; it is -1 when the field
        // has no size.
        item.baseAt = locations.baseSize > 0 ? read.at() : -1;
        const std::optional<quint64> base = read.take(locations.baseSize);
        const std::optional<quint64> extents = read.take(2);
        if (!reference || !base || !extents)
            return std::nullopt;
        item.dataReference = quint16(*reference);
        item.base = *base;
        // The extents must fit in the box; with fields of no size every extent is the same one
        // (the whole of the data), so more than one is no layout a writer makes.
        const int extentSize = indexSize + locations.offsetSize + locations.lengthSize;
        if (extentSize == 0 ? *extents > 1 : !read.has(qint64(*extents) * extentSize))
            return std::nullopt;
        for (quint64 e = 0; e < *extents; ++e) {
            Location::Extent extent;
            // The extent index is read and thrown away.
            if (!read.take(indexSize))
                return std::nullopt;
            // As with the base, each extent records where its offset and length fields sit, or -1
            // when they are absent.
            extent.offsetAt = locations.offsetSize > 0 ? read.at() : -1;
            const std::optional<quint64> offset = read.take(locations.offsetSize);
            extent.lengthAt = locations.lengthSize > 0 ? read.at() : -1;
            const std::optional<quint64> length = read.take(locations.lengthSize);
            if (!offset || !length)
                return std::nullopt;
            extent.offset = *offset;
            extent.length = *length;
            item.extents << extent;
        }
        locations.items << item;
    }
    return locations;
}

namespace {

// The item types the item information box names, by item number.
std::optional<QHash<quint32, QByteArray>> itemTypes(const QByteArray &file, const Box &iinf)
{
    QHash<quint32, QByteArray> types;
    Reader read(file, iinf.start + iinf.header, iinf.start + iinf.size);
    const std::optional<quint64> versionAndFlags = read.take(4);
    if (!versionAndFlags)
        return std::nullopt;
    // Skips the entry count (16-bit in version 0, 32-bit after); the entries are then walked as
    // boxes up to the end of iinf, not by that count.
    if (!read.take((*versionAndFlags >> 24) == 0 ? 2 : 4))
        return std::nullopt;
    const std::optional<QList<Box>> entries = boxesIn(file, read.at(), iinf.start + iinf.size);
    if (!entries)
        return std::nullopt;
    for (const Box &entry : *entries) {
        if (entry.type != "infe")
            continue;
        Reader fields(file, entry.start + entry.header, entry.start + entry.size);
        const std::optional<quint64> entryVersion = fields.take(4);
        if (!entryVersion)
            return std::nullopt;
        const int version = int(*entryVersion >> 24);
        if (version < 2)
            continue; // no item type before version 2
        // Version 2 has a 16-bit item number and later versions a 32-bit one; a protection index
        // follows, then the four-byte item type.
        const std::optional<quint64> id = fields.take(version == 2 ? 2 : 4);
        const std::optional<quint64> protection = fields.take(2);
        if (!id || !protection || !fields.has(4))
            return std::nullopt;
        // A later infe with the same item number replaces the earlier type.
        types.insert(quint32(*id), file.mid(fields.at(), 4));
    }
    return types;
}

} // namespace

std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file)
{
    const std::optional<QList<Box>> boxes = topLevelBoxes(file);
    if (!boxes)
        return std::nullopt;
    QList<MCPhotoContent::Region> regions;
    QHash<QByteArray, int> seen;
    // Later regions of the same name get a count: two "box uuid" become "box uuid" and "box uuid
    // #2".
    auto uniqueName = [&](const QByteArray &name) {
        const int count = ++seen[name];
        return count == 1 ? name : name + " #" + QByteArray::number(count);
    };
    bool metaRead = false;
    // What the regions read, counting each stretch once: items may share data (a grid's identical
    // tiles), but the stretches writers lay out do not overlap, so they hold no more than the file.
    // A location table that claims more (each item a little longer than the last, say) is not
    // read: checking it would cost the square of the file's size.
    QSet<std::pair<quint64, quint64>> stretches;
    quint64 readInAll = 0;
    // Once the distinct stretches add up to more than twice the file's size, the reading is
    // refused.
    const quint64 mostRead = 2 * quint64(file.size());
    for (const Box &box : *boxes) {
        // mdat's bytes are reached only through the items whose extents point into it.
        if (box.type == "ftyp" || box.type == "mdat" || box.type == "free" || box.type == "skip")
            continue;
        if (box.type != "meta") {
            // Any other top-level box becomes one region covering the whole box, header included.
            regions.append({uniqueName("box " + box.type), {{box.start, box.size}}});
            continue;
        }
        if (metaRead)
            return std::nullopt; // two meta boxes: which one locates the items is not known
        metaRead = true;
        const std::optional<QList<Box>> children = metaChildren(file, box);
        if (!children)
            return std::nullopt;
        std::optional<ItemLocations> locations;
        QHash<quint32, QByteArray> types;
        qint64 dataStart = -1, dataEnd = -1;
        for (const Box &child : *children) {
            // Only the first iloc and the first idat count; a later iinf replaces the types of an
            // earlier one.
            if (child.type == "iloc" && !locations) {
                locations = itemLocations(file, child);
                if (!locations)
                    return std::nullopt;
            } else if (child.type == "iinf") {
                const std::optional<QHash<quint32, QByteArray>> named = itemTypes(file, child);
                if (!named)
                    return std::nullopt;
                types = *named;
            } else if (child.type == "idat" && dataStart < 0) {
                dataStart = child.start + child.header;
                dataEnd = child.start + child.size;
            }
        }
        // A meta box without iloc gives no item regions, and the walk goes on to the next
        // top-level box.
        if (!locations)
            continue;
        for (const Location &item : locations->items) {
            // Items made of other items' data, or kept in another file, hold no bytes of their own.
            if (item.method == 2 || item.dataReference != 0 || item.method > 2)
                continue;
            if (item.method == 1 && dataStart < 0)
                return std::nullopt;
            // Method 0 offsets count from the start of the file; method 1 offsets count from the
            // start of idat's payload.
            const quint64 start = item.method == 0 ? 0 : quint64(dataStart);
            const quint64 end = item.method == 0 ? quint64(file.size()) : quint64(dataEnd);
            MCPhotoContent::Region region;
            const QByteArray type = types.value(item.item);
            // Names read like "item 7", or "item 7 (Exif)" when iinf gives a type.
            region.name = uniqueName("item " + QByteArray::number(item.item) + (type.isEmpty() ? "" : " (" + type + ')'));
            for (const Location::Extent &extent : item.extents) {
                // Every sum is checked against the bytes held before it is made.
                const quint64 room = end - start;
                if (item.base > room || extent.offset > room - item.base)
                    return std::nullopt;
                const quint64 at = start + item.base + extent.offset;
                // A length of 0 means up to the end of the space. For example, base 100 and offset
                // 20 in a 1000-byte file give at 120 and length 880.
                const quint64 length = extent.length == 0 ? end - at : extent.length;
                if (length > end - at)
                    return std::nullopt;
                // Only an exact repeat of a stretch is counted once; stretches that overlap
                // without matching each add their length.
                if (!stretches.contains({at, length})) {
                    stretches.insert({at, length});
                    readInAll += length;
                    if (readInAll > mostRead)
                        return std::nullopt;
                }
                // Each extent is still listed in the region, even when its stretch was already
                // counted.
                region.extents.append({qint64(at), qint64(length)});
            }
            regions << region;
        }
    }
    return regions;
}

} // namespace MCHeifContent

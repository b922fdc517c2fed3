#include "app/metadata/MCIsoMediaContent.h"

#include "app/metadata/MCSamsungTrailer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace MCIsoMediaContent {

namespace {

quint64 readBig(const QByteArray &data, qint64 at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

quint64 readLittle(const QByteArray &data, qint64 at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

// Reads fields one after another within [at, end).
class Reader
{
public:
    Reader(const QByteArray &data, qint64 at, qint64 end) : m_data(data), m_at(at), m_end(end) {}
    bool has(qint64 bytes) const { return bytes >= 0 && bytes <= m_end - m_at; }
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

bool allowedSize(int size) { return size == 0 || size == 4 || size == 8; }

} // namespace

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
        boxes.append({data.mid(at + 4, 4), at, qint64(size), header});
        at += qint64(size);
    }
    return boxes;
}

std::optional<QList<Box>> topLevelBoxes(const QByteArray &file)
{
    if (file.size() < 8 || file.mid(4, 4) != "ftyp")
        return std::nullopt;
    std::optional<QList<Box>> boxes = boxesIn(file, 0, file.size());
    if (!boxes || boxes->isEmpty() || boxes->first().type != "ftyp")
        return std::nullopt;
    return boxes;
}

std::optional<QList<Box>> metaChildren(const QByteArray &data, const Box &meta)
{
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
    const int version = int(*versionAndFlags >> 24);
    if (version > 2)
        return std::nullopt;
    ItemLocations locations;
    locations.offsetSize = int(*sizes >> 12) & 15;
    locations.lengthSize = int(*sizes >> 8) & 15;
    locations.baseSize = int(*sizes >> 4) & 15;
    const int indexSize = version >= 1 ? int(*sizes) & 15 : 0;
    for (int size : {locations.offsetSize, locations.lengthSize, locations.baseSize, indexSize})
        if (!allowedSize(size))
            return std::nullopt;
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
            item.method = int(*method & 15);
        }
        const std::optional<quint64> reference = read.take(2);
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
            if (!read.take(indexSize))
                return std::nullopt;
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
        const std::optional<quint64> id = fields.take(version == 2 ? 2 : 4);
        const std::optional<quint64> protection = fields.take(2);
        if (!id || !protection || !fields.has(4))
            return std::nullopt;
        types.insert(quint32(*id), file.mid(fields.at(), 4));
    }
    return types;
}

} // namespace

namespace {

using MCPhotoContent::Extent;
using MCPhotoContent::Held;
using MCPhotoContent::Region;

// A CR3's boxes: Canon's box in the movie box (its metadata, offset table and thumbnail), the XMP
// and the preview among the top-level boxes.
const QByteArray kCanonUuid = QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");
const QByteArray kXmpUuid = QByteArray::fromHex("be7acfcb97a942e89c71999491e3afac");
const QByteArray kPreviewUuid = QByteArray::fromHex("eaf42b5e1c984b88b9fbb7dc406e4d16");

// The type a uuid box gives itself in the 16 bytes after its header; empty for any other box.
QByteArray uuidOf(const QByteArray &file, const Box &box)
{
    return box.type == "uuid" && box.size >= box.header + 16 ? file.mid(box.start + box.header, 16) : QByteArray();
}

// What the regions read in all, each stretch counted once: items may share data (a grid's
// identical tiles, a sequence's first frame that is also the still), but the stretches writers lay
// out do not overlap, so they hold no more than the file. Tables that claim more (each item a
// little longer than the last, say) are not read: checking them would cost the square of the
// file's size.
class Budget
{
public:
    explicit Budget(qint64 fileSize) : m_most(2 * quint64(fileSize)) {}
    bool take(quint64 at, quint64 length)
    {
        if (m_seen.contains({at, length}))
            return true;
        m_seen.insert({at, length});
        m_read += length;
        return m_read <= m_most;
    }

private:
    QSet<std::pair<quint64, quint64>> m_seen;
    quint64 m_read = 0;
    const quint64 m_most;
};

// The sample tables of one track, as found among its boxes.
struct SampleTables
{
    std::optional<Box> sizes;   // "stsz" or "stz2"
    std::optional<Box> chunks;  // "stsc"
    std::optional<Box> offsets; // "stco" or "co64"
    bool elsewhere = false;     // a data reference names another file
    bool timedMetadata = false; // its samples are Canon's timed metadata ("CTMD")
};

// Whether a data reference box names anything but this file.
bool refersElsewhere(const QByteArray &file, const Box &dref)
{
    Reader read(file, dref.start + dref.header, dref.start + dref.size);
    if (!read.take(4) || !read.take(4))
        return true;
    const std::optional<QList<Box>> entries = boxesIn(file, read.at(), dref.start + dref.size);
    if (!entries)
        return true;
    for (const Box &entry : *entries) {
        Reader flags(file, entry.start + entry.header, entry.start + entry.size);
        const std::optional<quint64> versionAndFlags = flags.take(4);
        if (!versionAndFlags || (*versionAndFlags & 1) == 0)
            return true;
    }
    return false;
}

// Each sample of a track where its tables place it: chunk by chunk (their offsets), so many
// samples a chunk (the sample-to-chunk entries), each as long as the sizes say. nullopt where a
// table does not fit its box, a chunk runs past the file, or the samples would read more than the
// budget allows. `eachSample`, where given, is told every sample's place (once for a chunk that
// another chunk's entry names again), within the file and the budget.
std::optional<QList<Extent>> samplesOf(const QByteArray &file, const SampleTables &tables, Budget *budget,
                                       const std::function<void(qint64 offset, qint64 length)> &eachSample = {})
{
    if (tables.elsewhere || !tables.sizes || !tables.chunks || !tables.offsets)
        return QList<Extent>();
    // The chunk offsets.
    const Box &offsets = *tables.offsets;
    const int offsetSize = offsets.type == "co64" ? 8 : 4;
    Reader offsetTable(file, offsets.start + offsets.header, offsets.start + offsets.size);
    const std::optional<quint64> chunkCount = offsetTable.take(4) ? offsetTable.take(4) : std::nullopt;
    if (!chunkCount || !offsetTable.has(qint64(std::min<quint64>(*chunkCount, quint64(file.size()))) * offsetSize))
        return std::nullopt;
    const qint64 firstOffset = offsetTable.at();
    // The sample sizes: one for all, or one each.
    const Box &sizes = *tables.sizes;
    Reader sizeTable(file, sizes.start + sizes.header, sizes.start + sizes.size);
    quint64 constantSize = 0;
    int fieldBits = 32;
    if (!sizeTable.take(4))
        return std::nullopt;
    if (sizes.type == "stz2") {
        const std::optional<quint64> field = sizeTable.take(4);
        if (!field)
            return std::nullopt;
        fieldBits = int(*field & 0xff);
        if (fieldBits != 4 && fieldBits != 8 && fieldBits != 16)
            return std::nullopt;
    } else {
        const std::optional<quint64> size = sizeTable.take(4);
        if (!size)
            return std::nullopt;
        constantSize = *size;
    }
    const std::optional<quint64> sampleCount = sizeTable.take(4);
    if (!sampleCount)
        return std::nullopt;
    const qint64 firstSize = sizeTable.at();
    if (constantSize == 0 &&
        !sizeTable.has(qint64((std::min<quint64>(*sampleCount, quint64(file.size()) * 2) * fieldBits + 7) / 8)))
        return std::nullopt;
    const auto sampleSize = [&](quint64 sample) -> quint64 {
        if (constantSize != 0)
            return constantSize;
        if (fieldBits == 4) {
            const quint8 pair = quint8(file[firstSize + qint64(sample / 2)]);
            return sample % 2 == 0 ? pair >> 4 : pair & 15;
        }
        return readBig(file, firstSize + qint64(sample) * (fieldBits / 8), fieldBits / 8);
    };
    // The sample-to-chunk entries: from which chunk on, how many samples a chunk holds.
    const Box &chunks = *tables.chunks;
    Reader chunkTable(file, chunks.start + chunks.header, chunks.start + chunks.size);
    const std::optional<quint64> entryCount = chunkTable.take(4) ? chunkTable.take(4) : std::nullopt;
    if (!entryCount || !chunkTable.has(qint64(std::min<quint64>(*entryCount, quint64(file.size()))) * 12))
        return std::nullopt;
    const qint64 firstEntry = chunkTable.at();
    QList<Extent> extents;
    QSet<std::pair<quint64, quint64>> toldChunks;
    quint64 sample = 0;
    for (quint64 entry = 0; entry < *entryCount && sample < *sampleCount; ++entry) {
        const qint64 at = firstEntry + qint64(entry) * 12;
        const quint64 firstChunk = readBig(file, at, 4);
        const quint64 perChunk = readBig(file, at + 4, 4);
        const quint64 nextFirst = entry + 1 < *entryCount ? readBig(file, at + 12, 4) : *chunkCount + 1;
        if (firstChunk == 0 || nextFirst <= firstChunk)
            return std::nullopt;
        const quint64 lastChunk = std::min(nextFirst - 1, *chunkCount);
        for (quint64 chunk = firstChunk; chunk <= lastChunk && sample < *sampleCount; ++chunk) {
            const quint64 held = std::min(perChunk, *sampleCount - sample);
            const quint64 first = sample;
            quint64 length = 0;
            if (constantSize != 0) {
                length = held * constantSize; // both below 2^32
            } else {
                for (quint64 s = 0; s < held; ++s)
                    length += sampleSize(sample + s);
            }
            sample += held;
            const quint64 offset = readBig(file, firstOffset + qint64(chunk - 1) * offsetSize, offsetSize);
            if (offset > quint64(file.size()) || length > quint64(file.size()) - offset || !budget->take(offset, length))
                return std::nullopt;
            MCPhotoContent::appendExtent(&extents, qint64(offset), qint64(length));
            // Each sample is at least a byte where their size is one for all (held is then at most
            // the chunk's length), and the chunks told are within the budget.
            if (eachSample && !toldChunks.contains({offset, length})) {
                toldChunks.insert({offset, length});
                quint64 at = offset;
                for (quint64 s = 0; s < held; ++s) {
                    const quint64 size = sampleSize(first + s);
                    eachSample(qint64(at), qint64(size));
                    at += size;
                }
            }
        }
    }
    return extents;
}

// The places of the timestamps in one sample of Canon's timed metadata: its records one after
// another (a 32-bit little-endian size, a 16-bit type, six bytes of header, then the data), each
// of type 1 keeping the moment 14 bytes into it, after two bytes of its data. The records stop
// where one is shorter than its header or runs past the sample.
void timestampsIn(const QByteArray &file, qint64 offset, qint64 length, QList<Extent> *stamps, QSet<qint64> *seen)
{
    for (qint64 at = 0; length - at > 6;) {
        const quint64 size = readLittle(file, offset + at, 4);
        if (size < 12 || size > quint64(length - at))
            return;
        const qint64 stamp = offset + at + 14;
        if (readLittle(file, offset + at + 4, 2) == 1 && size >= 22 && !seen->contains(stamp)) {
            seen->insert(stamp);
            stamps->append({stamp, 8});
        }
        at += qint64(size);
    }
}

// `extents` without the bytes of `holes`, in the same order.
QList<Extent> withoutHoles(const QList<Extent> &extents, QList<Extent> holes)
{
    if (holes.isEmpty())
        return extents;
    std::sort(holes.begin(), holes.end(), [](const Extent &a, const Extent &b) { return a.offset < b.offset; });
    QList<Extent> kept;
    for (const Extent &extent : extents) {
        const qint64 end = extent.offset + extent.length;
        qint64 at = extent.offset;
        auto hole = std::lower_bound(holes.begin(), holes.end(), at,
                                     [](const Extent &h, qint64 offset) { return h.offset + h.length <= offset; });
        for (; hole != holes.end() && hole->offset < end; ++hole) {
            if (hole->offset > at)
                MCPhotoContent::appendExtent(&kept, at, hole->offset - at);
            at = std::max(at, hole->offset + hole->length);
        }
        if (at < end)
            MCPhotoContent::appendExtent(&kept, at, end - at);
    }
    return kept;
}

bool isContainer(const QByteArray &type)
{
    return type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "dinf" || type == "edts" ||
           type == "mvex";
}

// The regions of a movie box: its boxes leaf by leaf, each in the movie's or its track's
// structure whole, but for what an edit may change (the headers' dates, the chunk offsets, the
// metadata boxes, free space); a container box counts by its type only, since its size follows
// its children's. Each track's samples read through its tables.
class MovieReader
{
public:
    // `datesOnly`: the reader is asked for the movie's dates alone, which a track whose samples
    // cannot be read (its chunks past the file, as in a test file whose media data was cut out)
    // does not hide: such a track has no samples, and no timestamps among them.
    MovieReader(const QByteArray &file, Budget *budget, const std::function<QByteArray(const QByteArray &)> &uniqueName,
                bool datesOnly = false)
        : m_file(file), m_budget(budget), m_uniqueName(uniqueName), m_datesOnly(datesOnly)
    {
    }

    std::optional<QList<Region>> read(const Box &moov)
    {
        Region movie{"movie", {}};
        Region dates{"movie dates", {}, Held::Dates};
        MCPhotoContent::appendExtent(&movie.extents, moov.start + 4, 4);
        if (!walk(moov.start + moov.header, moov.start + moov.size, &movie, &dates, nullptr, false, 0))
            return std::nullopt;
        m_regions.prepend(dates);
        m_regions.prepend(movie);
        return m_regions;
    }

    const QList<Extent> &samples() const { return m_samples; }
    const QList<MovieDate> &dates() const { return m_dates; }

private:
    // Writers nest a movie's boxes a few levels deep (moov, trak, mdia, minf, stbl); deeper nesting is
    // no layout to read, and following it would cost a frame of the stack for every 8 bytes.
    static constexpr int kDeepestNesting = 16;

    bool walk(qint64 at, qint64 end, Region *structure, Region *dates, SampleTables *tables, bool canon, int depth)
    {
        if (depth > kDeepestNesting)
            return false;
        const std::optional<QList<Box>> boxes = boxesIn(m_file, at, end);
        if (!boxes)
            return false;
        for (const Box &box : *boxes) {
            const QByteArray &type = box.type;
            const qint64 boxEnd = box.start + box.size;
            if (type == "free" || type == "skip")
                continue;
            if (!tables && type == "trak") {
                if (!track(box, depth + 1))
                    return false;
                continue;
            }
            // The movie's user data and metadata, where the tool writes what it keeps there; a
            // CR3's EXIF and maker note (CMT1 to CMT4) and its table of the top-level boxes' places.
            if (type == "udta" || type == "meta" || (canon && (type.startsWith("CMT") || type == "CTBO"))) {
                m_regions.append({uniqueName("box " + type), {{box.start, box.size}}, Held::Metadata});
                continue;
            }
            if (canon && type == "THMB") {
                m_regions.append({uniqueName("thumbnail (THMB)"), {{box.start, box.size}}});
                continue;
            }
            if (uuidOf(m_file, box) == kCanonUuid) {
                MCPhotoContent::appendExtent(&structure->extents, box.start + 4, 4);
                MCPhotoContent::appendExtent(&structure->extents, box.start + box.header, 16);
                if (!walk(box.start + box.header + 16, boxEnd, structure, dates, tables, true, depth + 1))
                    return false;
                continue;
            }
            if (isContainer(type)) {
                MCPhotoContent::appendExtent(&structure->extents, box.start + 4, 4);
                if (!walk(box.start + box.header, boxEnd, structure, dates, tables, false, depth + 1))
                    return false;
                continue;
            }
            const qint64 body = box.start + box.header;
            // The headers' creation and modification times: 4 bytes each, 8 in version 1.
            if ((type == "mvhd" || type == "tkhd" || type == "mdhd") && box.size >= box.header + 4) {
                const qint64 length = quint8(m_file[body]) == 1 ? 16 : 8;
                if (box.size >= box.header + 4 + length) {
                    MCPhotoContent::appendExtent(&structure->extents, box.start, box.header + 4);
                    MCPhotoContent::appendExtent(&dates->extents, body + 4, length);
                    MCPhotoContent::appendExtent(&structure->extents, body + 4 + length, boxEnd - body - 4 - length);
                    const MovieDate::Place place = type == "mvhd"   ? MovieDate::Place::Movie
                                                   : type == "tkhd" ? MovieDate::Place::Track
                                                                    : MovieDate::Place::Media;
                    const int track = tables ? m_tracks : 0;
                    m_dates.append({place, false, track, body + 4, int(length / 2)});
                    m_dates.append({place, true, track, body + 4 + length / 2, int(length / 2)});
                    continue;
                }
            }
            // A sample entry of Canon's timed metadata: the track's samples keep the moment too.
            if (tables && type == "stsd" && box.size >= box.header + 8)
                if (const std::optional<QList<Box>> entries = boxesIn(m_file, body + 8, boxEnd))
                    for (const Box &entry : *entries)
                        tables->timedMetadata = tables->timedMetadata || entry.type == "CTMD";
            if (tables && (type == "stco" || type == "co64") && box.size >= box.header + 8) {
                // The offsets point at the samples, which are compared through them.
                MCPhotoContent::appendExtent(&structure->extents, box.start, box.header + 8);
                tables->offsets = box;
                continue;
            }
            if (tables && (type == "stsz" || type == "stz2"))
                tables->sizes = box;
            else if (tables && type == "stsc")
                tables->chunks = box;
            else if (tables && type == "dref")
                tables->elsewhere = tables->elsewhere || refersElsewhere(m_file, box);
            MCPhotoContent::appendExtent(&structure->extents, box.start, box.size);
        }
        return true;
    }

    bool track(const Box &trak, int depth)
    {
        const QByteArray name = "track " + QByteArray::number(++m_tracks);
        Region structure{name, {}};
        Region dates{name + " dates", {}, Held::Dates};
        SampleTables tables;
        MCPhotoContent::appendExtent(&structure.extents, trak.start + 4, 4);
        if (!walk(trak.start + trak.header, trak.start + trak.size, &structure, &dates, &tables, false, depth))
            return false;
        QList<Extent> stamps;
        QSet<qint64> seen;
        const std::optional<QList<Extent>> samples =
            samplesOf(m_file, tables, m_budget,
                      tables.timedMetadata ? std::function<void(qint64, qint64)>([&](qint64 offset, qint64 length) {
                          timestampsIn(m_file, offset, length, &stamps, &seen);
                      })
                                           : std::function<void(qint64, qint64)>());
        if (!samples && m_datesOnly)
            return true;
        if (!samples)
            return false;
        m_samples += *samples;
        m_regions << structure << dates << Region{name + " samples", withoutHoles(*samples, stamps)};
        if (!stamps.isEmpty())
            m_regions << Region{name + " timestamp", stamps, Held::Dates};
        for (const Extent &stamp : stamps)
            m_dates.append({MovieDate::Place::Timestamp, false, m_tracks, stamp.offset, 8});
        return true;
    }

    QByteArray uniqueName(const QByteArray &name) const { return m_uniqueName(name); }

    const QByteArray &m_file;
    Budget *m_budget;
    QList<Region> m_regions;
    QList<Extent> m_samples;
    QList<MovieDate> m_dates;
    const std::function<QByteArray(const QByteArray &)> &m_uniqueName; // names are unique in the file's reading
    const bool m_datesOnly;
    int m_tracks = 0;
};

// A phone's box of blocks ("sefd"), or its clip box ("mpvd") that may end with them: whole but for
// the offset of the phone's pointer to its clip ("mpv2", offset, length), which follows the clip
// where a layout moves it; and the pointer's block likewise.
// `length` bytes from `offset` but for the four at `field` (where they lie within them).
QList<Extent> extentsWithout(qint64 offset, qint64 length, qint64 field)
{
    if (field < offset || field + 4 > offset + length)
        return {{offset, length}};
    QList<Extent> extents;
    MCPhotoContent::appendExtent(&extents, offset, field - offset);
    MCPhotoContent::appendExtent(&extents, field + 4, offset + length - field - 4);
    return extents;
}

QList<Region> phoneBoxRegions(const QByteArray &file, const Box &box, const QByteArray &name)
{
    std::optional<samsungtrailer::Block> clip;
    if (const std::optional<samsungtrailer::Structure> structure =
            samsungtrailer::structureIn(file, box.start + box.header, box.start + box.size)) {
        const auto found = std::find_if(structure->blocks.begin(), structure->blocks.end(), samsungtrailer::isClip);
        if (found != structure->blocks.end())
            clip = *found;
    }
    const qint64 pointer = clip && clip->type == samsungtrailer::kClipType && clip->dataLength == 12 &&
                                   file.mid(clip->dataOffset, 4) == "mpv2"
                               ? clip->dataOffset + 4
                               : -1;
    QList<Region> regions{{name, extentsWithout(box.start, box.size, pointer)}};
    if (clip)
        regions.append({"block MotionPhoto_Data", extentsWithout(clip->offset, clip->length, pointer)});
    return regions;
}

} // namespace

std::optional<QList<MovieDate>> movieDatesOf(const QByteArray &file)
{
    const std::optional<QList<Box>> boxes = topLevelBoxes(file);
    if (!boxes)
        return std::nullopt;
    std::optional<Box> moov;
    for (const Box &box : *boxes)
        if (box.type == "moov") {
            if (moov)
                return std::nullopt; // two movies: which one is the file's is not known
            moov = box;
        }
    if (!moov)
        return QList<MovieDate>();
    Budget budget(file.size());
    QHash<QByteArray, int> seen;
    const std::function<QByteArray(const QByteArray &)> uniqueName = [&](const QByteArray &name) {
        const int count = ++seen[name];
        return count == 1 ? name : name + " #" + QByteArray::number(count);
    };
    MovieReader movie(file, &budget, uniqueName, true);
    if (!movie.read(*moov))
        return std::nullopt;
    return movie.dates();
}

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    const std::optional<QList<Box>> boxes = topLevelBoxes(file);
    if (!boxes)
        return std::nullopt;
    QList<Region> regions;
    QHash<QByteArray, int> seen;
    const std::function<QByteArray(const QByteArray &)> uniqueName = [&](const QByteArray &name) {
        const int count = ++seen[name];
        return count == 1 ? name : name + " #" + QByteArray::number(count);
    };
    bool metaRead = false, movieRead = false;
    Budget budget(file.size());
    // What the tables point at in the file, and the media data they point into.
    QList<Extent> pointedAt;
    QList<Extent> mediaData;
    for (const Box &box : *boxes) {
        if (box.type == "ftyp" || box.type == "free" || box.type == "skip")
            continue;
        if (box.type == "mdat") {
            mediaData.append({box.start + box.header, box.size - box.header});
            continue;
        }
        if (box.type == "moov") {
            if (movieRead)
                return std::nullopt; // two movies: which one places the samples is not known
            movieRead = true;
            MovieReader movie(file, &budget, uniqueName);
            const std::optional<QList<Region>> read = movie.read(box);
            if (!read)
                return std::nullopt;
            regions += *read;
            pointedAt += movie.samples();
            continue;
        }
        if (box.type == "uuid") {
            const QByteArray uuid = uuidOf(file, box);
            if (uuid == kXmpUuid)
                regions.append({uniqueName("XMP (uuid)"), {{box.start, box.size}}, Held::Metadata});
            else
                regions.append({uniqueName(uuid == kPreviewUuid ? "preview (PRVW)" : "box uuid"), {{box.start, box.size}}});
            continue;
        }
        if (box.type == "sefd" || box.type == "mpvd") {
            for (Region &region : phoneBoxRegions(file, box, "box " + box.type)) {
                region.name = uniqueName(region.name);
                regions << region;
            }
            continue;
        }
        if (box.type != "meta") {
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
        if (!locations)
            continue;
        for (const Location &item : locations->items) {
            // Items made of other items' data, or kept in another file, hold no bytes of their own.
            if (item.method == 2 || item.dataReference != 0 || item.method > 2)
                continue;
            if (item.method == 1 && dataStart < 0)
                return std::nullopt;
            const quint64 start = item.method == 0 ? 0 : quint64(dataStart);
            const quint64 end = item.method == 0 ? quint64(file.size()) : quint64(dataEnd);
            Region region;
            const QByteArray type = types.value(item.item);
            region.name = uniqueName("item " + QByteArray::number(item.item) + (type.isEmpty() ? "" : " (" + type + ')'));
            // An Exif item, or the XMP in an item of type "mime", is the edit's to write.
            if (type == "Exif" || type == "mime")
                region.held = Held::Metadata;
            for (const Location::Extent &extent : item.extents) {
                // Every sum is checked against the bytes held before it is made.
                const quint64 room = end - start;
                if (item.base > room || extent.offset > room - item.base)
                    return std::nullopt;
                const quint64 at = start + item.base + extent.offset;
                const quint64 length = extent.length == 0 ? end - at : extent.length;
                if (length > end - at || !budget.take(at, length))
                    return std::nullopt;
                region.extents.append({qint64(at), qint64(length)});
                if (item.method == 0)
                    pointedAt.append({qint64(at), qint64(length)});
            }
            regions << region;
        }
    }
    // The media data no item and no sample holds: what a tool that rewrites the tables must keep
    // all the same.
    if (!mediaData.isEmpty()) {
        // Their union, in order, to sweep each media data box once.
        std::sort(pointedAt.begin(), pointedAt.end(), [](const Extent &a, const Extent &b) { return a.offset < b.offset; });
        QList<Extent> held;
        for (const Extent &extent : pointedAt) {
            if (!held.isEmpty() && extent.offset <= held.last().offset + held.last().length)
                held.last().length = std::max(held.last().length, extent.offset + extent.length - held.last().offset);
            else
                held.append(extent);
        }
        Region rest{"mdat bytes no table points at", {}};
        qsizetype next = 0;
        for (const Extent &data : mediaData) {
            qint64 at = data.offset;
            const qint64 end = data.offset + data.length;
            while (next < held.size() && held.at(next).offset + held.at(next).length <= at)
                ++next;
            for (qsizetype h = next; h < held.size() && held.at(h).offset < end; ++h) {
                if (held.at(h).offset > at)
                    MCPhotoContent::appendExtent(&rest.extents, at, held.at(h).offset - at);
                at = std::max(at, held.at(h).offset + held.at(h).length);
            }
            if (at < end)
                MCPhotoContent::appendExtent(&rest.extents, at, end - at);
        }
        regions << rest;
    }
    return regions;
}

} // namespace MCIsoMediaContent

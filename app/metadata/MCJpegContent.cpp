#include "app/metadata/MCJpegContent.h"

#include "app/metadata/MCSamsungTrailer.h"

#include <QSet>

namespace MCJpegContent {

namespace {

using MCPhotoContent::Extent;
using MCPhotoContent::Region;

using MCPhotoContent::appendExtent;

// The primary picture's frame: every segment but the application segments and comments, and the
// entropy-coded data of each scan, through its EOI marker. None where it does not end within the
// bytes.
std::optional<QList<Extent>> frameOf(const QByteArray &file)
{
    const qint64 size = file.size();
    auto byteAt = [&](qint64 at) { return quint8(file.at(at)); };
    if (size < 4 || byteAt(0) != 0xff || byteAt(1) != 0xd8)
        return std::nullopt;
    QList<Extent> extents;
    appendExtent(&extents, 0, 2);
    qint64 at = 2;
    while (at < size) {
        if (byteAt(at) != 0xff)
            return std::nullopt;
        // Fill bytes before a marker.
        qint64 marker = at;
        while (marker + 1 < size && byteAt(marker + 1) == 0xff)
            ++marker;
        if (marker + 1 >= size)
            return std::nullopt;
        const quint8 code = byteAt(marker + 1);
        const qint64 afterMarker = marker + 2;
        if (code == 0xd9) {
            appendExtent(&extents, at, afterMarker - at);
            return extents;
        }
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) {
            appendExtent(&extents, at, afterMarker - at);
            at = afterMarker;
            continue;
        }
        if (afterMarker + 2 > size)
            return std::nullopt;
        const qint64 length = qint64(byteAt(afterMarker)) << 8 | byteAt(afterMarker + 1);
        if (length < 2 || length > size - afterMarker)
            return std::nullopt;
        const qint64 segmentEnd = afterMarker + length;
        const bool metadata = (code >= 0xe0 && code <= 0xef) || code == 0xfe;
        if (!metadata)
            appendExtent(&extents, at, segmentEnd - at);
        at = segmentEnd;
        if (code != 0xda)
            continue;
        // The scan's entropy-coded data runs to the next marker that is no stuffed byte and no
        // restart marker.
        qint64 scan = at;
        while (scan + 1 < size) {
            if (byteAt(scan) == 0xff) {
                const quint8 next = byteAt(scan + 1);
                if (next != 0x00 && next != 0xff && !(next >= 0xd0 && next <= 0xd7))
                    break;
                scan += next == 0xff ? 1 : 2;
                continue;
            }
            ++scan;
        }
        if (scan + 1 >= size)
            return std::nullopt;
        appendExtent(&extents, at, scan - at);
        at = scan;
    }
    return std::nullopt;
}

// A JPEG's MPF index: where its header stands (the offsets count from it), its byte order and
// its entries, each with the place of its offset field.
struct MpfIndex
{
    qint64 header = 0;
    bool littleEndian = false;
    struct Entry
    {
        qint64 length = 0;
        qint64 offset = 0;
        qint64 field = 0; // the offset field's place in the file
    };
    QList<Entry> entries;
};

// The first MPF index among the picture's segments before its first scan; none where there is
// none or it does not lie within its segment.
std::optional<MpfIndex> mpfIndexOf(const QByteArray &file)
{
    const qint64 size = file.size();
    auto byteAt = [&](qint64 at) { return quint8(file.at(at)); };
    if (size < 4 || byteAt(0) != 0xff || byteAt(1) != 0xd8)
        return std::nullopt;
    qint64 at = 2;
    while (at + 4 <= size && byteAt(at) == 0xff) {
        const quint8 code = byteAt(at + 1);
        if (code == 0xff) {
            ++at;
            continue;
        }
        if (code == 0xda || code == 0xd9)
            return std::nullopt;
        const qint64 end = at + 2 + (qint64(byteAt(at + 2)) << 8 | byteAt(at + 3));
        if (end > size || end < at + 4)
            return std::nullopt;
        if (code != 0xe2 || end - at < 8 + 8 || QByteArrayView(file).sliced(at + 4, 4) != QByteArrayView("MPF\0", 4)) {
            at = end;
            continue;
        }
        MpfIndex index;
        index.header = at + 8;
        const QByteArrayView order = QByteArrayView(file).sliced(index.header, 2);
        if (order != "II" && order != "MM")
            return std::nullopt;
        index.littleEndian = order == "II";
        auto u16 = [&](qint64 place) -> std::optional<quint32> {
            if (place < index.header || place + 2 > end)
                return std::nullopt;
            return index.littleEndian ? quint32(byteAt(place)) | quint32(byteAt(place + 1)) << 8
                                      : quint32(byteAt(place)) << 8 | quint32(byteAt(place + 1));
        };
        auto u32 = [&](qint64 place) -> std::optional<quint32> {
            const std::optional<quint32> first = u16(place), second = u16(place + 2);
            if (!first || !second)
                return std::nullopt;
            return index.littleEndian ? *first | *second << 16 : *first << 16 | *second;
        };
        const std::optional<quint32> ifd = u32(index.header + 4);
        const std::optional<quint32> count = ifd ? u16(index.header + *ifd) : std::nullopt;
        if (!count)
            return std::nullopt;
        for (quint32 i = 0; i < *count; ++i) {
            const qint64 entry = index.header + *ifd + 2 + 12 * qint64(i);
            const std::optional<quint32> tag = u16(entry), values = u32(entry + 4), valuesAt = u32(entry + 8);
            if (!tag || !values || !valuesAt)
                return std::nullopt;
            if (*tag != 0xb002)
                continue;
            if (*values % 16 != 0 || *values <= 4 || index.header + *valuesAt + *values > end)
                return std::nullopt;
            for (quint32 n = 0; n < *values / 16; ++n) {
                const qint64 place = index.header + *valuesAt + 16 * qint64(n);
                index.entries.append({qint64(*u32(place + 4)), qint64(*u32(place + 8)), place + 8});
            }
            return index;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QByteArray encoded(quint32 value, bool littleEndian)
{
    QByteArray bytes(4, '\0');
    for (int b = 0; b < 4; ++b)
        bytes[littleEndian ? b : 3 - b] = char(value >> (8 * b) & 0xff);
    return bytes;
}

// Where the image of entry `entry` stands in `file`: after its picture (which ends at `end`, where
// known) and within its bytes.
std::optional<std::pair<qint64, qint64>> imagePlace(const QByteArray &file, const MpfIndex &index, qsizetype entry,
                                                    std::optional<qint64> end = std::nullopt)
{
    if (!end)
        end = pictureEnd(file);
    if (!end || entry <= 0 || entry >= index.entries.size())
        return std::nullopt;
    const MpfIndex::Entry &image = index.entries.at(entry);
    const qint64 start = index.header + image.offset;
    if (image.offset == 0 || start < *end || image.length <= 0 || start + image.length > file.size())
        return std::nullopt;
    return std::pair{start, image.length};
}

} // namespace

qsizetype mpfEntryCount(const QByteArray &file)
{
    const std::optional<MpfIndex> index = mpfIndexOf(file);
    return index ? index->entries.size() : 0;
}

std::optional<QByteArray> mpfImage(const QByteArray &file, qsizetype entry)
{
    const std::optional<MpfIndex> index = mpfIndexOf(file);
    const std::optional<std::pair<qint64, qint64>> place = index ? imagePlace(file, *index, entry) : std::nullopt;
    if (!place)
        return std::nullopt;
    return file.mid(place->first, place->second);
}

std::optional<QByteArray> withMpfImage(const QByteArray &file, qsizetype entry, const QByteArray &image)
{
    const std::optional<MpfIndex> index = mpfIndexOf(file);
    const std::optional<std::pair<qint64, qint64>> place = index ? imagePlace(file, *index, entry) : std::nullopt;
    if (!place || image.isEmpty())
        return std::nullopt;
    const auto [start, length] = *place;
    const qint64 change = image.size() - length;
    QByteArray written = file.left(start) + image + file.mid(start + length);
    // The index stands before the picture's end, so its fields keep their places; the images
    // after the one replaced move with the change of its length.
    for (qsizetype i = 0; i < index->entries.size(); ++i) {
        const MpfIndex::Entry &other = index->entries.at(i);
        if (i == entry) {
            written.replace(other.field - 4, 4, encoded(quint32(image.size()), index->littleEndian));
            continue;
        }
        if (other.offset == 0 || index->header + other.offset <= start)
            continue;
        const qint64 moved = other.offset + change;
        if (moved <= 0 || moved > 0xffffffffLL)
            return std::nullopt;
        written.replace(other.field, 4, encoded(quint32(moved), index->littleEndian));
    }
    return written;
}

std::optional<QList<PointerFix>> mpfPointerFixes(const QByteArray &before, const QByteArray &after)
{
    const std::optional<MpfIndex> old = mpfIndexOf(before);
    const std::optional<MpfIndex> now = old ? mpfIndexOf(after) : std::nullopt;
    const std::optional<qint64> oldEnd = old ? pictureEnd(before) : std::nullopt;
    const std::optional<qint64> newEnd = oldEnd ? pictureEnd(after) : std::nullopt;
    if (!now || !newEnd || old->entries.size() != now->entries.size())
        return QList<PointerFix>();
    // What follows the picture moved as one: with the header as far from the picture's end as it
    // was and the same offsets, every pointer finds what it found.
    const qint64 move = *newEnd - *oldEnd;
    bool same = now->header - old->header == move;
    for (qsizetype i = 0; same && i < old->entries.size(); ++i)
        same = old->entries.at(i).offset == now->entries.at(i).offset;
    if (same)
        return QList<PointerFix>();
    QList<PointerFix> fixes;
    // Each image is compared at most twice: at its pointer and where the picture's end moved it.
    // Pointers that claim the same bytes over and over exhaust the files' own size.
    qint64 budget = before.size() + after.size();
    auto holds = [&](qint64 start, qint64 place, qint64 length) {
        if (place < 0 || place + length > after.size())
            return false;
        budget -= length;
        return budget >= 0 && QByteArrayView(before).sliced(start, length) == QByteArrayView(after).sliced(place, length);
    };
    for (qsizetype i = 0; i < old->entries.size(); ++i) {
        const MpfIndex::Entry &was = old->entries.at(i), &is = now->entries.at(i);
        const qint64 start = old->header + was.offset;
        if (was.offset == 0 || start < *oldEnd || was.length <= 0 || start + was.length > before.size() ||
            was.length != is.length)
            continue;
        if (holds(start, now->header + is.offset, was.length))
            continue;
        const qint64 place = start + move;
        if (!holds(start, place, was.length) || place - now->header > 0xffffffffLL)
            return std::nullopt;
        fixes.append({is.field, encoded(quint32(place - now->header), now->littleEndian)});
    }
    return fixes;
}

bool pointsAtFurtherImages(const QByteArray &file)
{
    const std::optional<MpfIndex> index = mpfIndexOf(file);
    return index && std::any_of(index->entries.begin(), index->entries.end(),
                                [](const MpfIndex::Entry &entry) { return entry.offset != 0; });
}

std::optional<qint64> pictureEnd(const QByteArray &file)
{
    const std::optional<QList<Extent>> frame = frameOf(file);
    if (!frame || frame->isEmpty())
        return std::nullopt;
    return frame->last().offset + frame->last().length;
}

QList<Extent> embeddedPicture(const QByteArray &file, qint64 at, qint64 length)
{
    const QByteArray jpeg = QByteArray::fromRawData(file.constData() + at, length);
    if (jpeg.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        if (const std::optional<QList<Extent>> frame = frameOf(jpeg); frame && !frame->isEmpty()) {
            QList<Extent> extents;
            for (const Extent &extent : *frame)
                extents.append({at + extent.offset, extent.length});
            return extents;
        }
    return {{at, length}};
}

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    const std::optional<QList<Extent>> frame = frameOf(file);
    if (!frame)
        return std::nullopt;
    QList<Region> regions{{"picture", *frame}};
    const qint64 end = frame->last().offset + frame->last().length;
    const qint64 size = file.size();
    // A phone's blocks and their index, each a region of its own; whatever else follows the
    // picture (a clip a directory names, the MPF images, the stretches between blocks) is the
    // trailer.
    QList<Extent> held;
    if (const std::optional<samsungtrailer::Structure> structure =
            end < size ? samsungtrailer::structureIn(file, end, size) : std::nullopt) {
        QSet<QByteArray> names;
        for (const samsungtrailer::Block &block : structure->blocks) {
            QByteArray name = "block " + (block.name.isEmpty() ? "0x" + QByteArray::number(block.type, 16) : block.name);
            for (int n = 2; names.contains(name); ++n)
                name = "block " + block.name + " (" + QByteArray::number(n) + ')';
            names.insert(name);
            regions.append({name, {{block.offset, block.length}}});
            held.append({block.offset, block.length});
        }
        regions.append({"index", {{structure->indexOffset, structure->end - structure->indexOffset}}});
        held.append({structure->indexOffset, structure->end - structure->indexOffset});
    }
    std::sort(held.begin(), held.end(), [](const Extent &a, const Extent &b) { return a.offset < b.offset; });
    QList<Extent> rest;
    qint64 at = end;
    for (const Extent &extent : held) {
        if (extent.offset > at)
            appendExtent(&rest, at, extent.offset - at);
        at = std::max(at, extent.offset + extent.length);
    }
    if (at < size)
        appendExtent(&rest, at, size - at);
    if (!rest.isEmpty())
        regions.append({"trailer", rest});
    // Each image the MPF index points at after the picture, read through the index's pointer, which
    // moves as the segments before the image change: where the index finds none there, it holds
    // nothing. An edit may take the index whole, and the images with it.
    if (const std::optional<MpfIndex> index = mpfIndexOf(file)) {
        for (qsizetype entry = 1; entry < index->entries.size(); ++entry) {
            if (index->entries.at(entry).offset == 0)
                continue;
            Region image{"MPF image " + QByteArray::number(entry + 1), {}, MCPhotoContent::Held::Carried};
            if (const std::optional<std::pair<qint64, qint64>> place = imagePlace(file, *index, entry, end))
                image.extents.append({place->first, place->second});
            regions << image;
        }
    }
    return regions;
}

} // namespace MCJpegContent

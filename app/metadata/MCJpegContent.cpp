#include "app/metadata/MCJpegContent.h"

#include "app/metadata/MCSamsungTrailer.h"

#include <QSet>

namespace MCJpegContent {

namespace {

using MCPhotoContent::Extent;
using MCPhotoContent::Region;

void append(QList<Extent> *extents, qint64 offset, qint64 length)
{
    if (length <= 0)
        return;
    if (!extents->isEmpty() && extents->last().offset + extents->last().length == offset)
        extents->last().length += length;
    else
        extents->append({offset, length});
}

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
    append(&extents, 0, 2);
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
            append(&extents, at, afterMarker - at);
            return extents;
        }
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) {
            append(&extents, at, afterMarker - at);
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
            append(&extents, at, segmentEnd - at);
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
        append(&extents, at, scan - at);
        at = scan;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> pictureEnd(const QByteArray &file)
{
    const std::optional<QList<Extent>> frame = frameOf(file);
    if (!frame || frame->isEmpty())
        return std::nullopt;
    return frame->last().offset + frame->last().length;
}

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    const std::optional<QList<Extent>> frame = frameOf(file);
    if (!frame)
        return std::nullopt;
    QList<Region> regions{{"picture", *frame}};
    const qint64 end = frame->last().offset + frame->last().length;
    const qint64 size = file.size();
    if (end == size)
        return regions;
    // A phone's blocks and their index, each a region of its own; whatever else follows the
    // picture (a clip a directory names, the MPF images, the stretches between blocks) is the
    // trailer.
    QList<Extent> held;
    if (const std::optional<samsungtrailer::Structure> structure = samsungtrailer::structureIn(file, end, size)) {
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
            append(&rest, at, extent.offset - at);
        at = std::max(at, extent.offset + extent.length);
    }
    if (at < size)
        append(&rest, at, size - at);
    if (!rest.isEmpty())
        regions.append({"trailer", rest});
    return regions;
}

} // namespace MCJpegContent

#include "platform/imageio/MCJpegExif.h"

#include "platform/imageio/MCMetadataBlocks.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform {

int jpegExifBlockCount(const QByteArray &jpeg)
{
    int count = 0;
    forEachJpegSegment(jpeg, [&](uchar marker, QByteArrayView payload) {
        if (marker == 0xe1 && payload.startsWith(QByteArrayView("Exif\0", 5)))
            ++count;
        return true;
    });
    return count;
}

} // namespace platform

namespace platform {

namespace {

// The maker note taken out of the TIFF structure at `tiff` (`size` bytes), as
// removeExifMakerNote() tells.
bool removeMakerNoteInTiff(uchar *tiff, qsizetype size)
{
    if (size < 8)
        return false;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return false;
    auto u16 = [&](qsizetype at) { return little ? qFromLittleEndian<quint16>(tiff + at) : qFromBigEndian<quint16>(tiff + at); };
    auto u32 = [&](qsizetype at) { return little ? qFromLittleEndian<quint32>(tiff + at) : qFromBigEndian<quint32>(tiff + at); };
    auto put16 = [&](qsizetype at, quint16 value) {
        little ? qToLittleEndian(value, tiff + at) : qToBigEndian(value, tiff + at);
    };
    if (u16(2) != 42)
        return false;
    // The entries of the directory at `at`, when it lies whole inside the block.
    auto entries = [&](qsizetype at) -> qsizetype {
        if (at < 8 || at + 2 > size)
            return -1;
        const qsizetype count = u16(at);
        return at + 2 + count * 12 + 4 <= size ? count : -1;
    };
    const qsizetype ifd0 = u32(4);
    const qsizetype ifd0Count = entries(ifd0);
    qsizetype exif = -1;
    for (qsizetype i = 0; i < ifd0Count; ++i) {
        const qsizetype entry = ifd0 + 2 + i * 12;
        if (u16(entry) == 0x8769 && (u16(entry + 2) == 4 || u16(entry + 2) == 13) && u32(entry + 4) == 1)
            exif = u32(entry + 8);
    }
    const qsizetype count = entries(exif);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = exif + 2 + i * 12;
        if (u16(entry) != 0x927c)
            continue;
        static const int typeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
        const quint16 type = u16(entry + 2);
        const quint64 length = quint64(type < std::size(typeSizes) ? typeSizes[type] : 0) * u32(entry + 4);
        if (length == 0 && u32(entry + 4) != 0)
            return false; // a type of unknown size: where its bytes lie cannot be told
        if (length > 4) {
            const quint64 at = u32(entry + 8);
            if (at < 8 || at + length > quint64(size))
                return false;
            std::fill(tiff + at, tiff + at + length, uchar(0));
        }
        // The later entries and the link to the next directory move up by one entry.
        const qsizetype end = exif + 2 + count * 12 + 4;
        std::copy(tiff + entry + 12, tiff + end, tiff + entry);
        std::fill(tiff + end - 12, tiff + end, uchar(0));
        put16(exif, quint16(count - 1));
        return true;
    }
    return false;
}

} // namespace

bool removeExifMakerNote(QByteArray &file)
{
    if (file.startsWith("II*\0") || file.startsWith(QByteArrayView("MM\0*", 4)))
        return removeMakerNoteInTiff(reinterpret_cast<uchar *>(file.data()), file.size());
    QList<std::pair<qsizetype, qsizetype>> blocks; // each EXIF block's TIFF structure: start, size
    forEachJpegSegment(file, [&](uchar marker, QByteArrayView payload) {
        if (marker == 0xe1 && payload.startsWith(QByteArrayView("Exif\0\0", 6)))
            blocks.append({payload.data() - file.constData() + 6, payload.size() - 6});
        return true;
    });
    bool removed = false;
    for (const auto &[start, size] : blocks)
        removed = removeMakerNoteInTiff(reinterpret_cast<uchar *>(file.data()) + start, size) || removed;
    return removed;
}

} // namespace platform

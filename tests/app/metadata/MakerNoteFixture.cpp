/*
 * Builds test JPEGs by splicing an APP1 EXIF segment (or, for MPF, an APP2 index plus an appended
 * image) into a given JPEG, right after its JFIF segment when one leads, else right after SOI. The
 * builders lay out little-endian TIFF bytes by hand: they compute every offset from the sizes of
 * the parts before it, then append those parts in the same order, so each pointer lands on its
 * data. tiffWithCamera supplies the shared header and IFD0 and returns where the EXIF directory
 * must begin. Its callers append that directory next, since the block's size then equals that
 * offset.
 */
#include "MakerNoteFixture.h"

#include <QtGlobal>

namespace testsupport {

namespace {

// Little-endian writers. entry appends one 12-byte IFD entry: tag, type, count, then a value or an
// offset.
void u16(QByteArray &bytes, quint16 value) { bytes.append(char(value & 0xff)).append(char(value >> 8)); }
void u32(QByteArray &bytes, quint32 value)
{
    u16(bytes, quint16(value & 0xffff));
    u16(bytes, quint16(value >> 16));
}
void entry(QByteArray &bytes, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    u16(bytes, tag);
    u16(bytes, type);
    u32(bytes, count);
    u32(bytes, value);
}

// Where a segment goes: after the JFIF segment, which readers expect first.
qsizetype segmentPlace(const QByteArray &jpeg)
{
    // The JFIF length is big-endian at bytes 4–5 and counts itself but not its marker, so with a
    // length of 16 the new segment goes at 4 + 16 = 20.
    return jpeg.mid(2, 2) == "\xff\xe0" ? 4 + (uchar(jpeg.at(4)) << 8 | uchar(jpeg.at(5))) : 2;
}

// The big-endian length counts its own two bytes, so a 10-byte body gets 00 0C. The field holds 16
// bits, so a body must stay under 65534 bytes.
QByteArray segment(char marker, const QByteArray &body)
{
    QByteArray bytes("\xff");
    bytes.append(marker).append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    return bytes + body;
}

// A little-endian TIFF header and IFD0 holding `make` and `model` (each ending in its NUL) and the
// pointer to the EXIF directory, which starts after them at the even offset `*exifAt`. A make of
// four bytes or less stands in its entry itself (its place after the directory is left empty).
QByteArray tiffWithCamera(const QByteArray &make, const QByteArray &model, quint32 *exifAt)
{
    // IFD0 is a two-byte count, three entries and the next-directory pointer: 42 bytes after the
    // 8-byte header, so the make's data starts at 50.
    const quint32 ifd0Size = 2 + 3 * 12 + 4;
    // Rounding up keeps the EXIF directory on an even offset: a 5-byte make and a 10-byte model
    // end at 65, so exifAt is 66 and one padding byte follows.
    const quint32 makeAt = 8 + ifd0Size, modelAt = makeAt + quint32(make.size());
    *exifAt = (modelAt + quint32(model.size()) + 1) & ~1u;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    u16(tiff, 3);
    // A make of up to four bytes, such as two letters plus NUL, is padded into the value field
    // instead of being given an offset.
    const bool inlineMake = make.size() <= 4;
    if (inlineMake) {
        u16(tiff, 0x010f);
        u16(tiff, 2);
        u32(tiff, quint32(make.size()));
        tiff += make.leftJustified(4, '\0');
    } else {
        entry(tiff, 0x010f, 2, quint32(make.size()), makeAt);
    }
    entry(tiff, 0x0110, 2, quint32(model.size()), modelAt);
    entry(tiff, 0x8769, 4, 1, *exifAt);
    u32(tiff, 0);
    // Zero bytes take an inline make's place, so the model still lands at modelAt.
    tiff += (inlineMake ? QByteArray(make.size(), '\0') : make) + model;
    // The padding brings the block to exactly exifAt, so the caller's next append is the EXIF
    // directory.
    tiff.append(QByteArray(qsizetype(*exifAt) - tiff.size(), '\0'));
    return tiff;
}

} // namespace

// Each byte b of the enciphered block is stored as b³ mod 249.
QByteArray withMakerNoteDate(const QByteArray &jpeg)
{
    const QByteArray make("SONY\0", 5), model("ILCE-6000\0", 10), date("2014:04:29 14:25:26\0", 20);
    // The shot block carries its own byte-order mark and holds the date string at offset 6.
    QByteArray shot(0x30, '\0');
    shot.replace(0, 2, "II");
    shot.replace(6, 20, date);
    QByteArray enciphered(944, '\0');
    const uchar utc[] = {14, 4, 29, 12, 25, 26}; // 2014:04:29 12:25:26
    for (int i = 0; i < 6; ++i)
        enciphered[0x51 + i] = char(utc[i] * utc[i] * utc[i] % 249);
    quint32 exifAt = 0;
    QByteArray tiff = tiffWithCamera(make, model, &exifAt);
    // The EXIF directory here has two entries (30 bytes), then the date, then the maker note. The
    // note's 12-byte header and its own 30-byte directory precede the shot and enciphered blocks,
    // and their offsets count from the TIFF header, not from the note.
    const quint32 dateAt = exifAt + 2 + 2 * 12 + 4, noteAt = dateAt + quint32(date.size());
    const quint32 shotAt = noteAt + 12 + 2 + 2 * 12 + 4, encipheredAt = shotAt + quint32(shot.size());
    QByteArray note("SONY DSC \0\0\0", 12);
    u16(note, 2);
    entry(note, 0x3000, 7, quint32(shot.size()), shotAt);
    entry(note, 0x9050, 7, quint32(enciphered.size()), encipheredAt);
    u32(note, 0);
    note += shot + enciphered;
    // Appended at exifAt: the EXIF directory with DateTimeOriginal and MakerNote, whose pointers
    // were computed above.
    u16(tiff, 2);
    entry(tiff, 0x9003, 2, quint32(date.size()), dateAt);
    entry(tiff, 0x927c, 7, quint32(note.size()), noteAt);
    u32(tiff, 0);
    tiff += date + note;
    const qsizetype at = segmentPlace(jpeg);
    return jpeg.left(at) + segment('\xe1', QByteArray("Exif\0\0", 6) + tiff) + jpeg.mid(at);
}

QByteArray withTextMakerNote(const QByteArray &jpeg, const QByteArray &make, const QByteArray &note)
{
    const QByteArray noteBytes = note + '\0';
    quint32 exifAt = 0;
    QByteArray tiff = tiffWithCamera(make + '\0', QByteArray("Model 1\0", 8), &exifAt);
    // One entry makes the EXIF directory 18 bytes, so the note's text follows right after it.
    const quint32 noteAt = exifAt + 2 + 12 + 4;
    u16(tiff, 1);
    entry(tiff, 0x927c, 7, quint32(noteBytes.size()), noteAt);
    u32(tiff, 0);
    tiff += noteBytes;
    const qsizetype at = segmentPlace(jpeg);
    return jpeg.left(at) + segment('\xe1', QByteArray("Exif\0\0", 6) + tiff) + jpeg.mid(at);
}

QByteArray withMpfImage(const QByteArray &jpeg, const QByteArray &image, quint32 type)
{
    const qsizetype at = segmentPlace(jpeg);
    // The index: version, two images, and their entries (attributes, size, offset from the
    // index's header, dependent images); the first is the picture itself, at offset 0.
    auto body = [&](quint32 total, quint32 headerAt) {
        // entriesAt is 50: the header, the three-entry IFD and the next pointer. The version entry
        // is written by hand so its four ASCII bytes sit in the value field.
        QByteArray header("II*\0\x08\0\0\0", 8);
        const quint32 entriesAt = 8 + 2 + 3 * 12 + 4;
        u16(header, 3);
        u16(header, 0xb000);
        u16(header, 7);
        u32(header, 4);
        header += "0100";
        entry(header, 0xb001, 4, 1, 2);
        entry(header, 0xb002, 7, 32, entriesAt);
        u32(header, 0);
        u32(header, 0x20030000); // the representative image, the primary one
        u32(header, total);
        u32(header, 0);
        u32(header, 0);
        u32(header, type);
        u32(header, quint32(image.size()));
        u32(header, total - headerAt);
        u32(header, 0);
        return QByteArray("MPF\0", 4) + header;
    };
    // The body's size does not depend on the lambda's arguments, so the segment can be measured
    // with zeros first and then built again with the real values.
    const qsizetype segmentSize = segment('\xe2', body(0, 0)).size();
    // total is the file's length before the image is appended: the first entry's size, and where
    // the second image starts. Its offset counts from the index's TIFF header, after marker,
    // length and "MPF\0"; with no JFIF segment, at is 2 and headerAt is 10.
    const quint32 total = quint32(jpeg.size() + segmentSize), headerAt = quint32(at + 4 + 4);
    return jpeg.left(at) + segment('\xe2', body(total, headerAt)) + jpeg.mid(at) + image;
}

QByteArray withMinoltaPreview(const QByteArray &jpeg, const QByteArray &preview)
{
    quint32 exifAt = 0;
    QByteArray tiff = tiffWithCamera(QByteArray("Minolta Co., Ltd.\0", 18), QByteArray("DiMAGE A1\0", 10), &exifAt);
    // Four entries make the EXIF directory 54 bytes. Three 8-byte rationals follow, then the maker
    // note's directory, then the preview.
    const quint32 exposureAt = exifAt + 2 + 4 * 12 + 4, fNumberAt = exposureAt + 8, apertureAt = fNumberAt + 8;
    const quint32 noteAt = apertureAt + 8, noteSize = 2 + 2 * 12 + 4, previewAt = noteAt + noteSize;
    u16(tiff, 4);
    entry(tiff, 0x829a, 5, 1, exposureAt); // ExposureTime
    entry(tiff, 0x829d, 5, 1, fNumberAt);  // FNumber
    entry(tiff, 0x9205, 5, 1, apertureAt); // MaxApertureValue
    // The MakerNote count covers only the note's directory, so the preview bytes lie after the
    // note and are reached only through PreviewImageStart.
    entry(tiff, 0x927c, 7, noteSize, noteAt);
    u32(tiff, 0);
    for (const quint32 value : {7692u, 10000u, 28u, 10u, 300160u, 100000u}) // f/2.83 as an APEX value
        u32(tiff, value);
    // The maker note: an IFD whose offsets count from the TIFF header, as Minolta's do.
    u16(tiff, 2);
    entry(tiff, 0x0088, 4, 1, previewAt);                 // PreviewImageStart
    entry(tiff, 0x0089, 4, 1, quint32(preview.size()));   // PreviewImageLength
    u32(tiff, 0);
    tiff += preview;
    const qsizetype at = segmentPlace(jpeg);
    return jpeg.left(at) + segment('\xe1', QByteArray("Exif\0\0", 6) + tiff) + jpeg.mid(at);
}

QByteArray withNikonMakerNote(const QByteArray &jpeg, bool cutPreview)
{
    const QByteArray quality("FINE  \0\0", 8), whiteBalance("AUTO        \0\0", 14), serial("3001234\0", 8);
    // The note's offsets count from its own TIFF header.
    const quint32 qualityAt = 8 + 2 + 4 * 12 + 4, whiteBalanceAt = qualityAt + quint32(quality.size());
    const quint32 serialAt = whiteBalanceAt + quint32(whiteBalance.size()), previewAt = serialAt + quint32(serial.size());
    QByteArray preview;
    // When cut, the directory claims three entries but holds only its first entry and six bytes of
    // the second, 20 bytes in all, so the note ends partway through an entry.
    if (cutPreview) {
        u16(preview, 3);
        entry(preview, 0x0103, 3, 1, 6); // Compression
        entry(preview, 0x0201, 4, 1, 0); // PreviewImageStart
        preview.truncate(2 + 12 + 6);
    } else {
        // The uncut preview directory is 42 bytes, so the XResolution rational 300/1 follows it at
        // resolutionAt.
        const quint32 resolutionAt = previewAt + 2 + 3 * 12 + 4;
        u16(preview, 3);
        entry(preview, 0x0103, 3, 1, 6);            // Compression
        entry(preview, 0x011a, 5, 1, resolutionAt); // XResolution
        entry(preview, 0x0128, 99, 1, 2);           // ResolutionUnit, of a format there is none of
        u32(preview, 0);
        u32(preview, 300);
        u32(preview, 1);
    }
    QByteArray note("II*\0\x08\0\0\0", 8);
    u16(note, 4);
    entry(note, 0x0004, 2, quint32(quality.size()), qualityAt);           // Quality
    entry(note, 0x0005, 2, quint32(whiteBalance.size()), whiteBalanceAt); // WhiteBalance
    entry(note, 0x0011, 4, 1, previewAt);                                 // PreviewIFD
    entry(note, 0x001d, 2, quint32(serial.size()), serialAt);             // SerialNumber
    u32(note, 0);
    // The ten-byte prefix sits before the note's own TIFF header, so offsets counted from that
    // header skip it.
    note = QByteArray("Nikon\0\x02\x10\0\0", 10) + note + quality + whiteBalance + serial + preview;
    const QByteArray date("2021:06:05 14:30:00\0", 20);
    quint32 exifAt = 0;
    QByteArray tiff = tiffWithCamera(QByteArray("NIKON CORPORATION\0", 18), QByteArray("NIKON D7000\0", 12), &exifAt);
    const quint32 dateAt = exifAt + 2 + 2 * 12 + 4, noteAt = dateAt + quint32(date.size());
    u16(tiff, 2);
    entry(tiff, 0x9003, 2, quint32(date.size()), dateAt); // DateTimeOriginal
    entry(tiff, 0x927c, 7, quint32(note.size()), noteAt);
    u32(tiff, 0);
    tiff += date + note;
    const qsizetype at = segmentPlace(jpeg);
    return jpeg.left(at) + segment('\xe1', QByteArray("Exif\0\0", 6) + tiff) + jpeg.mid(at);
}

QByteArray withNextDirectoryPastBlock(const QByteArray &jpeg, bool fromIfd0)
{
    const QByteArray make("motorola\0", 9), model("moto g(9) plus\0", 15), date("2021:06:05 14:30:00\0", 20);
    const QByteArray subSeconds("023\0", 4);
    // An offset far beyond any segment, whose length field stops at 65535.
    const quint32 past = 0x7ffffff0;
    const quint32 makeAt = 8 + 2 + 3 * 12 + 4, modelAt = makeAt + quint32(make.size());
    // Same layout as tiffWithCamera, written out here so that IFD0's next-directory pointer can be
    // chosen.
    const quint32 exifAt = (modelAt + quint32(model.size()) + 1) & ~1u, dateAt = exifAt + 2 + 2 * 12 + 4;
    const quint32 ifd1At = (dateAt + quint32(date.size()) + 1) & ~1u;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    u16(tiff, 3);
    entry(tiff, 0x010f, 2, quint32(make.size()), makeAt);
    entry(tiff, 0x0110, 2, quint32(model.size()), modelAt);
    entry(tiff, 0x8769, 4, 1, exifAt);
    // Either IFD0 points past the block directly, or it points at an empty IFD1 whose own next
    // pointer does.
    u32(tiff, fromIfd0 ? past : ifd1At);
    tiff += make + model;
    tiff.append(QByteArray(qsizetype(exifAt) - tiff.size(), '\0'));
    u16(tiff, 2);
    entry(tiff, 0x9003, 2, quint32(date.size()), dateAt); // DateTimeOriginal
    u16(tiff, 0x9290);                                     // SubSecTime, in the entry itself
    u16(tiff, 2);
    u32(tiff, quint32(subSeconds.size()));
    tiff += subSeconds;
    u32(tiff, 0);
    tiff += date;
    tiff.append(QByteArray(qsizetype(ifd1At) - tiff.size(), '\0'));
    // IFD1 holds zero entries: just the count and the pointer past the block.
    if (!fromIfd0) {
        u16(tiff, 0);
        u32(tiff, past);
    }
    const qsizetype at = segmentPlace(jpeg);
    return jpeg.left(at) + segment('\xe1', QByteArray("Exif\0\0", 6) + tiff) + jpeg.mid(at);
}

} // namespace testsupport


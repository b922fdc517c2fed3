#include "MakerNoteFixture.h"

#include <QtGlobal>

#include <functional>

namespace testsupport {

// Each byte b of the enciphered block is stored as b³ mod 249.
QByteArray withMakerNoteDate(const QByteArray &jpeg)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [](QByteArray &bytes, quint16 value) { bytes.append(char(value & 0xff)).append(char(value >> 8)); };
    auto u32 = [&](QByteArray &bytes, quint32 value) {
        u16(bytes, quint16(value & 0xffff));
        u16(bytes, quint16(value >> 16));
    };
    auto entry = [&](QByteArray &bytes, quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(bytes, tag);
        u16(bytes, type);
        u32(bytes, count);
        u32(bytes, value);
    };
    const QByteArray make("SONY\0", 5), model("ILCE-6000\0", 10), date("2014:04:29 14:25:26\0", 20);
    QByteArray shot(0x30, '\0');
    shot.replace(0, 2, "II");
    shot.replace(6, 20, date);
    QByteArray enciphered(944, '\0');
    const uchar utc[] = {14, 4, 29, 12, 25, 26}; // 2014:04:29 12:25:26
    for (int i = 0; i < 6; ++i)
        enciphered[0x51 + i] = char(utc[i] * utc[i] * utc[i] % 249);
    const quint32 ifd0Size = 2 + 3 * 12 + 4;
    const quint32 makeAt = 8 + ifd0Size, modelAt = makeAt + quint32(make.size());
    const quint32 exifAt = (modelAt + quint32(model.size()) + 1) & ~1u;
    const quint32 dateAt = exifAt + 2 + 2 * 12 + 4, noteAt = dateAt + quint32(date.size());
    const quint32 shotAt = noteAt + 12 + 2 + 2 * 12 + 4, encipheredAt = shotAt + quint32(shot.size());
    QByteArray note("SONY DSC \0\0\0", 12);
    u16(note, 2);
    entry(note, 0x3000, 7, quint32(shot.size()), shotAt);
    entry(note, 0x9050, 7, quint32(enciphered.size()), encipheredAt);
    u32(note, 0);
    note += shot + enciphered;
    u16(tiff, 3);
    entry(tiff, 0x010f, 2, quint32(make.size()), makeAt);
    entry(tiff, 0x0110, 2, quint32(model.size()), modelAt);
    entry(tiff, 0x8769, 4, 1, exifAt);
    u32(tiff, 0);
    tiff += make + model;
    tiff.append(QByteArray(qsizetype(exifAt) - tiff.size(), '\0'));
    u16(tiff, 2);
    entry(tiff, 0x9003, 2, quint32(date.size()), dateAt);
    entry(tiff, 0x927c, 7, quint32(note.size()), noteAt);
    u32(tiff, 0);
    tiff += date + note;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1");
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    // After the JFIF segment, which readers expect first.
    const qsizetype at = jpeg.mid(2, 2) == "\xff\xe0" ? 4 + (uchar(jpeg.at(4)) << 8 | uchar(jpeg.at(5))) : 2;
    return jpeg.left(at) + segment + body + jpeg.mid(at);
}

namespace {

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
    return jpeg.mid(2, 2) == "\xff\xe0" ? 4 + (uchar(jpeg.at(4)) << 8 | uchar(jpeg.at(5))) : 2;
}

QByteArray segment(char marker, const QByteArray &body)
{
    QByteArray bytes("\xff");
    bytes.append(marker).append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    return bytes + body;
}

} // namespace

QByteArray withTextMakerNote(const QByteArray &jpeg, const QByteArray &make, const QByteArray &note)
{
    const QByteArray makeText = make + '\0', model("Model 1\0", 8), noteBytes = note + '\0';
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const quint32 ifd0Size = 2 + 3 * 12 + 4;
    const quint32 makeAt = 8 + ifd0Size, modelAt = makeAt + quint32(makeText.size());
    const quint32 exifAt = (modelAt + quint32(model.size()) + 1) & ~1u;
    const quint32 noteAt = exifAt + 2 + 12 + 4;
    u16(tiff, 3);
    // A value of four bytes or less stands in the entry itself.
    const bool inlineMake = makeText.size() <= 4;
    if (inlineMake) {
        u16(tiff, 0x010f);
        u16(tiff, 2);
        u32(tiff, quint32(makeText.size()));
        tiff += makeText.leftJustified(4, '\0');
    } else {
        entry(tiff, 0x010f, 2, quint32(makeText.size()), makeAt);
    }
    entry(tiff, 0x0110, 2, quint32(model.size()), modelAt);
    entry(tiff, 0x8769, 4, 1, exifAt);
    u32(tiff, 0);
    tiff += (inlineMake ? QByteArray(makeText.size(), '\0') : makeText) + model;
    tiff.append(QByteArray(qsizetype(exifAt) - tiff.size(), '\0'));
    u16(tiff, 1);
    entry(tiff, 0x927c, 7, quint32(noteBytes.size()), noteAt);
    u32(tiff, 0);
    tiff += noteBytes;
    const qsizetype at = segmentPlace(jpeg);
    return jpeg.left(at) + segment('\xe1', QByteArray("Exif\0\0", 6) + tiff) + jpeg.mid(at);
}

namespace {

void be16(QByteArray &bytes, quint16 value) { bytes.append(char(value >> 8)).append(char(value & 0xff)); }
void be32(QByteArray &bytes, quint32 value)
{
    be16(bytes, quint16(value >> 16));
    be16(bytes, quint16(value & 0xffff));
}
void beEntry(QByteArray &bytes, quint16 tag, quint16 type, quint32 count, const QByteArray &value)
{
    be16(bytes, tag);
    be16(bytes, type);
    be32(bytes, count);
    bytes += value.leftJustified(4, '\0');
}

// A JPEG's bytes with an EXIF segment (little-endian) of `make`, `model`, the capture date
// 2004:10:02 23:29:52 and the maker note `note` makes, given where in the block it lies.
QByteArray withClockMakerNote(const QByteArray &jpeg, const QByteArray &make, const QByteArray &model,
                              const std::function<QByteArray(quint32 at)> &note)
{
    const QByteArray makeText = make + '\0', modelText = model + '\0', date("2004:10:02 23:29:52\0", 20);
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const quint32 ifd0Size = 2 + 3 * 12 + 4;
    const quint32 makeAt = 8 + ifd0Size, modelAt = makeAt + quint32(makeText.size());
    const quint32 exifAt = (modelAt + quint32(modelText.size()) + 1) & ~1u;
    const quint32 dateAt = exifAt + 2 + 2 * 12 + 4, noteAt = dateAt + quint32(date.size());
    const QByteArray noteBytes = note(noteAt);
    u16(tiff, 3);
    entry(tiff, 0x010f, 2, quint32(makeText.size()), makeAt);
    entry(tiff, 0x0110, 2, quint32(modelText.size()), modelAt);
    entry(tiff, 0x8769, 4, 1, exifAt);
    u32(tiff, 0);
    tiff += makeText + modelText;
    tiff.append(QByteArray(qsizetype(exifAt) - tiff.size(), '\0'));
    u16(tiff, 2);
    entry(tiff, 0x9003, 2, quint32(date.size()), dateAt);
    entry(tiff, 0x927c, 7, quint32(noteBytes.size()), noteAt);
    u32(tiff, 0);
    tiff += date + noteBytes;
    const qsizetype at = segmentPlace(jpeg);
    return jpeg.left(at) + segment('\xe1', QByteArray("Exif\0\0", 6) + tiff) + jpeg.mid(at);
}

} // namespace

QByteArray withPentaxClock(const QByteArray &jpeg, quint32 shutterCount)
{
    return withClockMakerNote(jpeg, "PENTAX Corporation", "PENTAX K10D", [&](quint32) {
        // "AOC", then a big-endian directory; the count is enciphered with the date and time as
        // big-endian numbers (the time padded with a zero byte).
        const QByteArray date("\x07\xd4\x0a\x02", 4), time("\x17\x1d\x34", 3);
        const quint32 dateNumber = 0x07d40a02u, timeNumber = 0x171d3400u;
        QByteArray count;
        be32(count, shutterCount ^ dateNumber ^ (0xffffffffu - timeNumber));
        QByteArray note("AOC\0MM", 6);
        be16(note, 3);
        beEntry(note, 0x0006, 7, 4, date);
        beEntry(note, 0x0007, 7, 3, time);
        beEntry(note, 0x005d, 7, 4, count);
        be32(note, 0);
        return note;
    });
}

QByteArray withMinoltaClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "Minolta Co., Ltd.", "DiMAGE 7", [](quint32 at) {
        // A big-endian directory of one entry, the camera settings: 32-bit numbers, the date
        // (year << 16 | month << 8 | day) at index 21 and the time at 22.
        QByteArray settings;
        for (int index = 0; index < 30; ++index)
            be32(settings, index == 21 ? (2004u << 16 | 10u << 8 | 2u) : index == 22 ? (23u << 16 | 29u << 8 | 52u) : 0u);
        QByteArray note;
        be16(note, 1);
        QByteArray offset;
        be32(offset, at + 2 + 12 + 4);
        beEntry(note, 0x0003, 7, quint32(settings.size()), offset);
        be32(note, 0);
        return note + settings;
    });
}

QByteArray withMpfImage(const QByteArray &jpeg, const QByteArray &image, quint32 type)
{
    const qsizetype at = segmentPlace(jpeg);
    // The index: version, two images, and their entries (attributes, size, offset from the
    // index's header, dependent images); the first is the picture itself, at offset 0.
    auto body = [&](quint32 total, quint32 headerAt) {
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
    const qsizetype segmentSize = segment('\xe2', body(0, 0)).size();
    const quint32 total = quint32(jpeg.size() + segmentSize), headerAt = quint32(at + 4 + 4);
    return jpeg.left(at) + segment('\xe2', body(total, headerAt)) + jpeg.mid(at) + image;
}

} // namespace testsupport

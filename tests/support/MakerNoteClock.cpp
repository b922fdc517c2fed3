#include "tests/support/MakerNoteClock.h"

#include <QDateTime>
#include <QtEndian>

#include <functional>

namespace testsupport {

namespace {

template <typename T> void little(QByteArray &bytes, T value)
{
    char out[sizeof(T)];
    qToLittleEndian(value, out);
    bytes.append(out, sizeof(T));
}

template <typename T> void big(QByteArray &bytes, T value)
{
    char out[sizeof(T)];
    qToBigEndian(value, out);
    bytes.append(out, sizeof(T));
}

// A directory entry in the byte order of `put`, its value (four bytes or less) in the entry.
template <typename Put> void entry(QByteArray &bytes, Put put, quint16 tag, quint16 type, quint32 count, const QByteArray &value)
{
    put(bytes, tag);
    put(bytes, type);
    put(bytes, count);
    bytes += value.leftJustified(4, '\0');
}

QByteArray littleNumber(quint32 value)
{
    QByteArray bytes;
    little(bytes, value);
    return bytes;
}

// `jpeg` with an EXIF segment (little-endian) of `make`, `model`, the capture date
// 2004:10:02 23:29:52 and the maker note `note` makes, given where in the block it lies.
QByteArray withClockMakerNote(const QByteArray &jpeg, const QByteArray &make, const QByteArray &model,
                              const std::function<QByteArray(quint32 at)> &note)
{
    const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
    const QByteArray makeText = make + '\0', modelText = model + '\0', date("2004:10:02 23:29:52\0", 20);
    const quint32 makeAt = 8 + 2 + 3 * 12 + 4, modelAt = makeAt + quint32(makeText.size());
    const quint32 exifAt = (modelAt + quint32(modelText.size()) + 1) & ~1u;
    const quint32 dateAt = exifAt + 2 + 2 * 12 + 4, noteAt = dateAt + quint32(date.size());
    const QByteArray noteBytes = note(noteAt);
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    little(tiff, quint16(3));
    entry(tiff, put, 0x010f, 2, quint32(makeText.size()), littleNumber(makeAt));
    entry(tiff, put, 0x0110, 2, quint32(modelText.size()), littleNumber(modelAt));
    entry(tiff, put, 0x8769, 4, 1, littleNumber(exifAt));
    little(tiff, quint32(0));
    tiff += makeText + modelText;
    tiff.append(QByteArray(qsizetype(exifAt) - tiff.size(), '\0'));
    little(tiff, quint16(2));
    entry(tiff, put, 0x9003, 2, quint32(date.size()), littleNumber(dateAt));
    entry(tiff, put, 0x927c, 7, quint32(noteBytes.size()), littleNumber(noteAt));
    little(tiff, quint32(0));
    tiff += date + noteBytes;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1");
    big(segment, quint16(body.size() + 2));
    // After the JFIF segment, which readers expect first.
    const qsizetype at = jpeg.mid(2, 2) == "\xff\xe0" ? 4 + (uchar(jpeg.at(4)) << 8 | uchar(jpeg.at(5))) : 2;
    return jpeg.left(at) + segment + body + jpeg.mid(at);
}

} // namespace

QByteArray withPentaxClock(const QByteArray &jpeg, quint32 shutterCount)
{
    return withClockMakerNote(jpeg, "PENTAX Corporation", "PENTAX K10D", [&](quint32 at) {
        // "AOC" and the byte order of the directory that follows, whose offsets count from the
        // TIFF header. The clock's values are the camera's bytes whatever the order: the year
        // big-endian, month, day; hour, minute, second; the count enciphered with the date and
        // the time read as big-endian numbers (the time padded with a zero byte). The camera
        // information's numbers follow the directory: the model's, then the day the camera was
        // made as the decimal digits of a number.
        const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
        const quint32 dateNumber = 0x07d40a02u, timeNumber = 0x171d3400u;
        QByteArray count;
        big(count, quint32(shutterCount ^ dateNumber ^ (0xffffffffu - timeNumber)));
        QByteArray information;
        for (const quint32 number : {0x12c1eu, 20031126u, 0u, 0u, 0u})
            little(information, number);
        QByteArray note("AOC\0II", 6);
        little(note, quint16(4));
        entry(note, put, 0x0006, 7, 4, QByteArray("\x07\xd4\x0a\x02", 4));
        entry(note, put, 0x0007, 7, 3, QByteArray("\x17\x1d\x34", 3));
        entry(note, put, 0x005d, 7, 4, count);
        entry(note, put, 0x0215, 7, quint32(information.size()), littleNumber(at + 6 + 2 + 4 * 12 + 4));
        little(note, quint32(0));
        return note + information;
    });
}

QByteArray withRicohClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "RICOH", "Caplio Pro G3", [](quint32 at) {
        // "Ricoh" and three zero bytes, then a directory whose offsets count from the TIFF header:
        // the note's type and the image information, which keeps the camera's clock at byte 6, a
        // byte of two decimal digits each for the year's halves, month, day, hour, minute, second.
        const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
        QByteArray information(28, '\0');
        information.replace(6, 7, QByteArray("\x20\x04\x10\x02\x23\x29\x52", 7));
        QByteArray note("Ricoh\0\0\0", 8);
        little(note, quint16(2));
        entry(note, put, 0x0001, 2, 4, QByteArray("Rdc\0", 4));
        entry(note, put, 0x1001, 7, quint32(information.size()), littleNumber(at + 8 + 2 + 2 * 12 + 4));
        little(note, quint32(0));
        return note + information;
    });
}

QByteArray withMinoltaClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "Minolta Co., Ltd.", "DiMAGE 7", [](quint32 at) {
        // A big-endian directory of one entry, the camera settings: 32-bit numbers, the date
        // (year << 16 | month << 8 | day) at index 21 and the time at 22.
        const auto put = [](QByteArray &bytes, auto value) { big(bytes, value); };
        QByteArray settings;
        for (int index = 0; index < 30; ++index)
            big(settings, index == 21 ? (2004u << 16 | 10u << 8 | 2u) : index == 22 ? (23u << 16 | 29u << 8 | 52u) : 0u);
        QByteArray offset;
        big(offset, quint32(at + 2 + 12 + 4));
        QByteArray note;
        big(note, quint16(1));
        entry(note, put, 0x0003, 7, quint32(settings.size()), offset);
        big(note, quint32(0));
        return note + settings;
    });
}

QByteArray withReconyxClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "RECONYX", "HF2 PRO COVERT", [](quint32) {
        // Fixed fields after the header: the moment at 0x3e as six little-endian words, the
        // second, minute, hour, day, month and year.
        QByteArray note("RECONYXH2\0\x01\xce", 12);
        note.append(QByteArray(0x3e - note.size(), '\0'));
        for (const quint16 word : {52, 29, 23, 2, 10, 2004})
            little(note, word);
        note.append(QByteArray(0x20, '\0'));
        return note;
    });
}

QByteArray withHyperFireNoteOnly(const QByteArray &jpeg)
{
    // IFD0 with the EXIF pointer only, the EXIF directory with the note only.
    QByteArray note("\x01\xf1\x03\x00\x03\x00", 6);
    note.append(QByteArray(0x16 - note.size(), '\0'));
    for (const quint16 word : {52, 29, 23, 10, 2, 2004})
        little(note, word);
    note.append(QByteArray(0x40, '\0'));
    const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
    const quint32 exifAt = 8 + 2 + 12 + 4, noteAt = exifAt + 2 + 12 + 4;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    little(tiff, quint16(1));
    entry(tiff, put, 0x8769, 4, 1, littleNumber(exifAt));
    little(tiff, quint32(0));
    little(tiff, quint16(1));
    entry(tiff, put, 0x927c, 7, quint32(note.size()), littleNumber(noteAt));
    little(tiff, quint32(0));
    tiff += note;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1");
    big(segment, quint16(body.size() + 2));
    const qsizetype at = jpeg.mid(2, 2) == "\xff\xe0" ? 4 + (uchar(jpeg.at(4)) << 8 | uchar(jpeg.at(5))) : 2;
    return jpeg.left(at) + segment + body + jpeg.mid(at);
}

QByteArray withCanonClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "Canon", "Canon EOS 5D", [](quint32 at) {
        // A directory of one entry, the camera information, whose 32-bit time stamp at 0x11c
        // counts the camera's clock in seconds from 1970 as if it were UTC.
        const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
        QByteArray information(0x11c, '\0');
        little(information, quint32(QDateTime(QDate(2004, 10, 2), QTime(23, 29, 52), Qt::UTC).toSecsSinceEpoch()));
        QByteArray note;
        little(note, quint16(1));
        entry(note, put, 0x000d, 7, quint32(information.size()), littleNumber(at + 2 + 12 + 4));
        little(note, quint32(0));
        return note + information;
    });
}

QByteArray withNintendoClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "Nintendo", "Nintendo 3DS", [](quint32 at) {
        // A directory of one entry, the camera information: the model's code, then at 0x08 the
        // camera's clock in seconds from 2000 as if it were UTC.
        const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
        QByteArray information("3DS1\1\0\0\0", 8);
        little(information, quint32(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                                        .secsTo(QDateTime(QDate(2004, 10, 2), QTime(23, 29, 52), Qt::UTC))));
        information.append(QByteArray(0x34 - information.size(), '\0'));
        QByteArray note;
        little(note, quint16(1));
        entry(note, put, 0x1101, 7, quint32(information.size()), littleNumber(at + 2 + 12 + 4));
        little(note, quint32(0));
        return note + information;
    });
}

QByteArray withKodakClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "EASTMAN KODAK COMPANY", "KODAK DC240 ZOOM DIGITAL CAMERA", [](quint32) {
        // No directory: a block of fixed fields, big-endian whatever the order of the EXIF, which
        // readers tell by the make and the high byte of the year at 0x0c. The year at 0x0c, the
        // month and the day at 0x0e, the hour, minute, second and hundredths at 0x10.
        QByteArray note("\x01\x05\x03\x01\x02\0\0\0\xff\xff\xff\xff", 12);
        note += QByteArray("\x07\xd4\x0a\x02\x17\x1d\x34\x3e", 8);
        return note.leftJustified(0x50, '\0');
    });
}

QByteArray withKodakDxClock(const QByteArray &jpeg, bool bigEndian)
{
    return withClockMakerNote(jpeg, "EASTMAN KODAK COMPANY", "KODAK DX6490 ZOOM DIGITAL CAMERA", [&](quint32) {
        // The header, the model's name in eight characters, the quality, the burst mode, the
        // image's width and height, then the clock.
        QByteArray note = QByteArray(bigEndian ? "KDK INFO" : "KDK0101I") + "DX6490  " + QByteArray("\x03\x01\x00\x01", 4);
        const auto put = [&](quint16 value) { bigEndian ? big(note, value) : little(note, value); };
        put(2304);
        put(1728);
        put(2004);
        note += QByteArray("\x0a\x02\x17\x1d\x34\x3e", 6);
        return note.leftJustified(0xc0, '\0');
    });
}

QByteArray withSonyClock(const QByteArray &jpeg, bool phone)
{
    return withClockMakerNote(jpeg, phone ? "Sony" : "SONY", phone ? "G8341" : "ILCE-6000", [&](quint32 at) {
        // "SONY DSC " and three zero bytes, then a directory of two entries whose offsets count
        // from the TIFF header: the shot information ("II", then the date as text at byte 6) and
        // the second block, a phone's of the same form or a camera's enciphered one, which keeps
        // year less 2000, month, day, hour, minute, second at 0x51, each byte b as b³ mod 249.
        const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
        QByteArray shot(0x30, '\0');
        shot.replace(0, 2, "II");
        shot.replace(6, 20, QByteArray("2004:10:02 23:29:52\0", 20));
        QByteArray second = shot;
        if (!phone) {
            second = QByteArray(0x60, '\0');
            const uchar utc[] = {4, 10, 2, 21, 29, 52};
            for (int i = 0; i < 6; ++i)
                second[0x51 + i] = char(quint32(utc[i]) * utc[i] * utc[i] % 249);
        }
        const quint32 shotAt = at + 12 + 2 + 2 * 12 + 4, secondAt = shotAt + quint32(shot.size());
        QByteArray note("SONY DSC \0\0\0", 12);
        little(note, quint16(2));
        entry(note, put, phone ? 0x2024 : 0x3000, 7, quint32(shot.size()), littleNumber(phone ? secondAt : shotAt));
        entry(note, put, phone ? 0x3000 : 0x9050, 7, quint32(second.size()), littleNumber(phone ? shotAt : secondAt));
        little(note, quint32(0));
        return note + shot + second;
    });
}

QByteArray withCanonMarkIIIClock(const QByteArray &jpeg)
{
    return withClockMakerNote(jpeg, "Canon", "Canon EOS-1D Mark III", [](quint32 at) {
        const auto put = [](QByteArray &bytes, auto value) { little(bytes, value); };
        const quint32 clock = quint32(QDateTime(QDate(2004, 10, 2), QTime(23, 29, 52), Qt::UTC).toSecsSinceEpoch());
        QByteArray information(0x45a, '\0');
        little(information, clock);
        little(information, clock);
        information.append(QByteArray(0x10, '\0'));
        QByteArray note;
        little(note, quint16(1));
        entry(note, put, 0x000d, 7, quint32(information.size()), littleNumber(at + 2 + 12 + 4));
        little(note, quint32(0));
        return note + information;
    });
}

} // namespace testsupport

// A maker note taken out of the Exif directory whole, byte by byte: its entry and its bytes go,
// every other entry and value stays where it was.
#include "platform/imageio/MCJpegExif.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace platform;

namespace {

// A big-endian TIFF structure: IFD0 with the Exif pointer, the Exif directory with an exposure
// time (a rational stored apart), the maker note `note` (stored apart when longer than four
// bytes) and the pixel width (in the entry), then the values.
QByteArray exifStructure(const QByteArray &note, quint32 noteOffsetShift = 0)
{
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    auto u16 = [&](quint16 value) {
        char bytes[2];
        qToBigEndian(value, bytes);
        tiff.append(bytes, 2);
    };
    auto u32 = [&](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        tiff.append(bytes, 4);
    };
    const quint32 exifAt = 8 + 2 + 12 + 4;
    const quint32 valuesAt = exifAt + 2 + 3 * 12 + 4;
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(exifAt);
    u32(0);
    u16(3);
    u16(0x829a), u16(5), u32(1), u32(valuesAt);
    u16(0x927c), u16(7), u32(quint32(note.size()));
    if (note.size() <= 4)
        tiff += note.leftJustified(4, '\0');
    else
        u32(valuesAt + 8 + noteOffsetShift);
    u16(0xa002), u16(4), u32(1), u32(3264);
    u32(0);
    u32(1), u32(250);
    return tiff + (note.size() > 4 ? note : QByteArray());
}

QByteArray jpegWith(const QByteArray &tiff)
{
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1");
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    return QByteArray("\xff\xd8", 2) + segment + body + QByteArray("\xff\xda\0\x02\xff\xd9", 6);
}

} // namespace

TEST(JpegExif, AMakerNoteLeavesTheExifDirectoryWholeAndNothingElseMoves)
{
    for (const QByteArray &note : {QByteArray("RIM0RD00\n"), QByteArray("AB")}) {
        SCOPED_TRACE(note.toStdString());
        const QByteArray tiff = exifStructure(note);
        for (const bool jpeg : {false, true}) {
            SCOPED_TRACE(jpeg ? "JPEG" : "TIFF");
            QByteArray file = jpeg ? jpegWith(tiff) : tiff;
            const qsizetype base = jpeg ? 2 + 4 + 6 : 0;
            ASSERT_TRUE(removeExifMakerNote(file));
            ASSERT_EQ(file.size(), (jpeg ? jpegWith(tiff) : tiff).size());
            const QByteArray after = file.mid(base, tiff.size());
            const qsizetype exif = 26;
            EXPECT_EQ(qFromBigEndian<quint16>(after.constData() + exif), 2);
            // The exposure time's entry, then the width's, moved up; the link to no next directory.
            EXPECT_EQ(after.mid(exif + 2, 12), tiff.mid(exif + 2, 12));
            EXPECT_EQ(after.mid(exif + 14, 12), tiff.mid(exif + 26, 12));
            EXPECT_EQ(after.mid(exif + 26, 16), QByteArray(16, '\0'));
            EXPECT_EQ(after.mid(68, 8), tiff.mid(68, 8)); // the exposure's value where it was
            EXPECT_FALSE(after.contains("RIM0"));
            EXPECT_EQ(after.left(exif), tiff.left(exif));
            // Taken once: a second call finds none.
            EXPECT_FALSE(removeExifMakerNote(file));
        }
    }
}

TEST(JpegExif, AStructureThatCannotBeFollowedIsLeftAsItIs)
{
    QByteArray withoutNote = exifStructure("AB");
    ASSERT_TRUE(removeExifMakerNote(withoutNote));
    const QByteArray noNote = withoutNote;
    const QByteArray pastTheEnd = exifStructure("RIM0RD00\n", 4096);
    const QByteArray cutShort = exifStructure("RIM0RD00\n").left(40);
    for (QByteArray bytes : {noNote, pastTheEnd, cutShort, jpegWith(cutShort), QByteArray("II*\0", 4), QByteArray()}) {
        const QByteArray kept = bytes;
        EXPECT_FALSE(removeExifMakerNote(bytes));
        EXPECT_EQ(bytes, kept);
    }
}

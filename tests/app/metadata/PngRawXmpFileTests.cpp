// A PNG whose XMP is only in a raw profile text chunk, as ImageMagick writes a photo's XMP when
// it converts it to PNG, edited with the real `exiftool`: every kind of edit leaves one XMP
// block with the values asked for, and nothing new to warn of. The tool writes the XMP it sets
// into the standard chunk and edits the raw profile too, so the photo would hold two packets.
#include "app/metadata/MCEditMetadataStages.h"
#include "platform/imageio/MCPngText.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// The text chunks that hold an XMP packet, standard or raw profile, as "kind keyword".
QStringList xmpChunks(const QString &path)
{
    QStringList chunks;
    for (const platform::PngText &text : platform::pngTexts(contents(path)))
        if (text.keyword == "XML:com.adobe.xmp" || text.keyword == "Raw profile type xmp")
            chunks << QString::fromLatin1(text.kind + ' ' + text.keyword);
    return chunks;
}

class PngRawXmpFileTest : public ExifToolFileTest
{
protected:
    PngRawXmpFileTest() : ExifToolFileTest(QStringLiteral("pngrawxmp")) {}

    // A PNG with an owner, a copyright, two keywords, a capture date, a rating and a place in its
    // XMP, kept as ImageMagick 6 keeps it: a compressed text chunk "Raw profile type xmp" before
    // the image data, whose text names the profile, gives its length and then its bytes as
    // hexadecimal digits, 72 to a line.
    QString pngWithRawXmpProfile(const QString &name)
    {
        const QString path = makePhoto(m_folder, name);
        if (path.isEmpty())
            return {};
        bool written = false;
        runTool({"-q", "-overwrite_original", "-XMP-dc:Creator=Old Owner", "-XMP-dc:Rights=(c) Old Owner",
                 "-XMP-dc:Subject=Oldone", "-XMP-dc:Subject=Oldtwo", "-XMP-exif:DateTimeOriginal=2003:08:30 10:20:30",
                 "-XMP-xmp:Rating=3", "-XMP-exif:GPSLatitude=56.15", "-XMP-exif:GPSLongitude=9.36", path},
                &written);
        const QByteArray packet = runTool({"-b", "-XMP", path});
        const QByteArray png = platform::pngWithoutTextChunks(
            contents(path), [](QByteArrayView keyword) { return keyword == "XML:com.adobe.xmp"; });
        if (!written || packet.isEmpty() || png.isEmpty())
            return {};
        QByteArray text = "\nxmp\n" + QByteArray::number(packet.size()).rightJustified(8, ' ') + '\n';
        const QByteArray hex = packet.toHex();
        for (qsizetype at = 0; at < hex.size(); at += 72)
            text += hex.mid(at, 72) + '\n';
        const QByteArray profile =
            pngChunk("zTXt", QByteArray("Raw profile type xmp\0\0", 22) + qCompress(text).mid(4)); // a zlib stream
        const qsizetype image = png.indexOf("IDAT") - 4;
        return writeFile(path, png.left(image) + profile + png.mid(image)) ? path : QString();
    }
};

} // namespace

TEST_F(PngRawXmpFileTest, EveryKindOfEditKeepsOneXmpBlock)
{
    const std::string held = "XMP-dc:Creator=Old Owner\n"
                             "XMP-dc:Rights=(c) Old Owner\n"
                             "XMP-dc:Subject=Oldone, Oldtwo\n"
                             "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\n"
                             "XMP-exif:GPSLatitude=56 deg 9' 0.00\" N\n"
                             "XMP-exif:GPSLongitude=9 deg 21' 36.00\" E\n"
                             "XMP-xmp:Rating=3";
    const std::string place = "XMP-exif:GPSLatitude=56 deg 9' 0.00\" N\n"
                              "XMP-exif:GPSLongitude=9 deg 21' 36.00\" E\n";
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("New Owner"));
    owner->setCopyright(QStringLiteral("(c) New Owner"));
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("sea"));
    auto gps = make<MCEditMetadataRemovePrivateTags>();
    gps->setRemovesGPS(true);
    gps->setRemovesBurst(false);
    gps->setRemovesIPTC(false);
    gps->setRemovesCameraInfo(false);
    gps->setRemovesOwnerCopyrightInfo(false);
    gps->setRemovesCaptureDate(false);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setUsesCreatedDateIfMissing(false);
    auto sameRating = make<MCEditMetadataSetRating>();
    sameRating->setRating(3);
    const struct
    {
        const char *name;
        MCEditMetadataStageRef stage;
        bool changes;
        std::string expected;
    } rows[] = {
        {"set copyright and owner", owner, true,
         "XMP-dc:Creator=New Owner\nXMP-dc:Rights=(c) New Owner\nXMP-dc:Subject=Oldone, Oldtwo\n"
         "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\n" + place + "XMP-xmp:Rating=3"},
        {"add keywords", keywords, true,
         "XMP-dc:Creator=Old Owner\nXMP-dc:Rights=(c) Old Owner\nXMP-dc:Subject=Oldone, Oldtwo, sea\n"
         "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\n" + place + "XMP-xmp:Rating=3"},
        {"remove GPS", gps, true,
         "XMP-dc:Creator=Old Owner\nXMP-dc:Rights=(c) Old Owner\nXMP-dc:Subject=Oldone, Oldtwo\n"
         "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\nXMP-xmp:Rating=3"},
        {"shift capture date", shift, true,
         "XMP-dc:Creator=Old Owner\nXMP-dc:Rights=(c) Old Owner\nXMP-dc:Subject=Oldone, Oldtwo\n"
         "XMP-exif:DateTimeOriginal=2003:08:31 10:20:30\n" + place + "XMP-xmp:Rating=3"},
        // The rating it has: the photo stays as it was, its XMP still in the raw profile.
        {"same rating", sameRating, false, held},
    };
    int number = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = pngWithRawXmpProfile(QStringLiteral("raw%1.png").arg(++number));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(xmpLines(path), held);
        ASSERT_EQ(xmpChunks(path), QStringList{QStringLiteral("zTXt Raw profile type xmp")});
        const QStringList warnings = validationWarnings(path);
        const QByteArray original = contents(path);

        MCError error;
        bool changed = !row.changes;
        ASSERT_TRUE(editPhoto(path, row.stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_EQ(changed, row.changes);
        EXPECT_EQ(xmpLines(path), row.expected);
        EXPECT_EQ(xmpChunks(path).size(), 1) << xmpChunks(path).join(", ").toStdString();
        for (const QString &warning : validationWarnings(path))
            EXPECT_TRUE(warnings.contains(warning)) << warning.toStdString();
        if (!row.changes) {
            EXPECT_EQ(contents(path), original);
        }
    }
}

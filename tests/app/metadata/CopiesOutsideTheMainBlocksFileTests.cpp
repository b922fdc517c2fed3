// Copies of a value a photo keeps outside the places the tool writes by the value's own name,
// against the real `exiftool`: a PNG's text chunks for the owner, the copyright, the camera and
// the capture date, another program's Exif date in the XMP exif namespace, ACDSee's date, a
// maker note's dates. Each follows the value: removed with it, set with it, moved by a shift
// from its own value in its own form. Shift and removal work from one list of date places, so a
// place one reaches the other reaches too.
#include "app/metadata/MCEditMetadataStages.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/imageio/MCPngText.h"

#include "ExifToolFileTest.h"
#include "MakerNoteFixture.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

std::string sorted(QStringList lines)
{
    lines.sort();
    return lines.join('\n').toStdString();
}

// The PNG text chunks of the photo but its XMP, one "kind keyword[language]=text" line each.
QStringList pngTextLines(const QString &path)
{
    QStringList lines;
    for (const platform::PngText &text : platform::pngTexts(contents(path)))
        if (text.keyword != "XML:com.adobe.xmp")
            lines << QString::fromLatin1(text.kind + ' ' + text.keyword) +
                     (text.language.isEmpty() ? QString() : '[' + QString::fromLatin1(text.language) + ']') + '=' +
                     text.text;
    return lines;
}

MCEditMetadataStageRef shiftByOneDay()
{
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setUsesCreatedDateIfMissing(false);
    return shift;
}

// Remove Private Tags with only the owner and camera information, or only the capture date.
MCEditMetadataStageRef removal(bool ownerAndCamera, bool captureDate)
{
    return testsupport::removal(false, false, ownerAndCamera, ownerAndCamera, captureDate);
}

class CopiesOutsideTheMainBlocksFileTest : public ExifToolFileTest
{
protected:
    CopiesOutsideTheMainBlocksFileTest() : ExifToolFileTest(QStringLiteral("copies")) {}

    // Runs `stage` on the photo as the photo list loaded it; answers whether the edit succeeded.
    bool edit(const QString &path, const MCEditMetadataStageRef &stage, MCError *error, bool *changed)
    {
        return editPhoto(path, stage, error, changed, true);
    }
};

} // namespace

// A PNG names its owner, copyright, camera and creation time in text chunks of any kind (plain,
// compressed, international with a language). Removing the owner and the camera takes them,
// setting the owner replaces them in their own chunks, and a shift moves the creation time in
// the form it is stored in; a text that is no date stays. No edit adds a warning of the tool's
// validation.
TEST_F(CopiesOutsideTheMainBlocksFileTest, PngTextsFollowTheOwnerTheCameraAndTheCaptureDate)
{
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Ann Øther"));
    owner->setOwner(QStringLiteral("Ann Øther"));
    auto date = make<MCEditMetadataSetCaptureDate>();
    const QDateTime newDate(QDate(2020, 1, 2), QTime(3, 4, 5));
    date->setDate(newDate);
    const QString newDateInUtc = QLocale::c().toString(newDate.toOffsetFromUtc(0), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));

    const QByteArray rfc1123("Sat, 14 Jul 2012 16:44:44 +0000");
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        QByteArray creationKind; // the chunk and text of the creation time
        QByteArray creation;
        QStringList expected; // the texts afterwards
    } rows[] = {
        {"remove owner and camera", removal(true, false), "tEXt", rfc1123, // the software goes with both
         {"tEXt Creation Time=Sat, 14 Jul 2012 16:44:44 +0000"}},
        {"set copyright and owner", owner, "tEXt", rfc1123,
         {"tEXt Author=Ann Øther", "iTXt Copyright[en]=(c) Ann Øther", "zTXt Source=SONY NEX-3N",
          "tEXt Creation Time=Sat, 14 Jul 2012 16:44:44 +0000", "tEXt Software=Converter 7"}},
        {"shift, RFC 1123", shiftByOneDay(), "tEXt", rfc1123,
         {"tEXt Author=Jo Maker", "iTXt Copyright[en]=© Jo Maker", "zTXt Source=SONY NEX-3N",
          "tEXt Creation Time=Sun, 15 Jul 2012 16:44:44 +0000", "tEXt Software=Converter 7"}},
        {"shift, ISO in a compressed chunk", shiftByOneDay(), "zTXt", "2012-07-14T16:44:44Z",
         {"tEXt Author=Jo Maker", "iTXt Copyright[en]=© Jo Maker", "zTXt Source=SONY NEX-3N",
          "zTXt Creation Time=2012-07-15T16:44:44Z", "tEXt Software=Converter 7"}},
        {"shift, Exif form in an international chunk", shiftByOneDay(), "iTXt", "2012:07:14 16:44:44",
         {"tEXt Author=Jo Maker", "iTXt Copyright[en]=© Jo Maker", "zTXt Source=SONY NEX-3N",
          "iTXt Creation Time=2012:07:15 16:44:44", "tEXt Software=Converter 7"}},
        {"shift, no date", shiftByOneDay(), "tEXt", "summer 2012",
         {"tEXt Author=Jo Maker", "iTXt Copyright[en]=© Jo Maker", "zTXt Source=SONY NEX-3N",
          "tEXt Creation Time=summer 2012", "tEXt Software=Converter 7"}},
        {"set the capture date", date, "tEXt", rfc1123,
         {"tEXt Author=Jo Maker", "iTXt Copyright[en]=© Jo Maker", "zTXt Source=SONY NEX-3N",
          "tEXt Creation Time=" + newDateInUtc + " +0000", "tEXt Software=Converter 7"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = makeSmallPhoto(QStringLiteral("texts-%1.png").arg(&row - rows));
        ASSERT_FALSE(path.isEmpty());
        bool written = false;
        runTool({"-q", "-overwrite_original", "-EXIF:DateTimeOriginal=2012:07:14 16:44:44", path}, &written);
        ASSERT_TRUE(written);
        // The texts after the header, before the image data, as cameras and converters write them.
        auto compressed = [](const QByteArray &text) { return qCompress(text).mid(4); }; // a zlib stream
        QByteArray creation = QByteArray("Creation Time\0", 14);
        if (row.creationKind == "zTXt")
            creation += '\0' + compressed(row.creation);
        else if (row.creationKind == "iTXt")
            creation += QByteArray("\0\0\0\0", 4) + row.creation;
        else
            creation += row.creation;
        const QByteArray texts =
            testsupport::pngChunk("tEXt", QByteArray("Author\0", 7) + "Jo Maker") +
            testsupport::pngChunk("iTXt", QByteArray("Copyright\0\0\0en\0Copyright\0", 25) + QString("© Jo Maker").toUtf8()) +
            testsupport::pngChunk("zTXt", QByteArray("Source\0\0", 8) + compressed("SONY NEX-3N")) +
            testsupport::pngChunk(row.creationKind, creation) +
            testsupport::pngChunk("tEXt", QByteArray("Software\0", 9) + "Converter 7");
        const QByteArray png = contents(path);
        ASSERT_TRUE(writeFile(path, png.left(33) + texts + png.mid(33))); // after the header
        const QStringList listing = toolListing(path);
        ASSERT_EQ(sorted(linesOf(listing, {"Author", "Copyright-en", "Source"})),
                  sorted({"PNG:Author=Jo Maker", "PNG:Copyright-en=© Jo Maker", "PNG:Source=SONY NEX-3N"}));
        const QStringList warnings = validationWarnings(path);

        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(path, row.stage, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(pngTextLines(path).join('\n').toStdString(), row.expected.join('\n').toStdString());
        for (const QString &warning : validationWarnings(path))
            EXPECT_TRUE(warnings.contains(warning)) << warning.toStdString();
        QFile::remove(path);
    }
}

// exiftool writes a PNG's owner and capture date into texts of their own ("Artist", and
// "create-date" in the ISO form), here the photo's only date: setting the owner gives the
// "Artist" text the new owner, a shift by an hour moves the date in its text and form, and the
// owner's and the capture date's removals take them, each leaving the other.
TEST_F(CopiesOutsideTheMainBlocksFileTest, ThePngTextsTheToolWritesFollowTheOwnerAndTheCaptureDate)
{
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Ann Other"));
    owner->setOwner(QStringLiteral("Ann Other"));
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    shift->setUsesCreatedDateIfMissing(false);
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        QStringList expected; // the texts afterwards
        const char *gone;     // readable nowhere in the photo afterwards
    } rows[] = {
        {"set copyright and owner", owner, {"tEXt Artist=Ann Other", "tEXt create-date=2020-01-02T03:04:05"}, "Old Owner"},
        {"shift by an hour", shift, {"tEXt Artist=Old Owner", "tEXt create-date=2020-01-02T04:04:05"}, "2020:01:02 03:04:05"},
        {"remove owner and camera", removal(true, false), {"tEXt create-date=2020-01-02T03:04:05"}, "Old Owner"},
        {"remove the capture date", removal(false, true), {"tEXt Artist=Old Owner"}, "2020:01:02"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = makeSmallPhoto(QStringLiteral("tool-texts-%1.png").arg(&row - rows));
        ASSERT_FALSE(path.isEmpty());
        bool written = false;
        runTool({"-q", "-overwrite_original", "-Artist=Old Owner", "-CreateDate=2020:01:02 03:04:05", path}, &written);
        ASSERT_TRUE(written);
        ASSERT_EQ(sorted(pngTextLines(path)), sorted({"tEXt Artist=Old Owner", "tEXt create-date=2020-01-02T03:04:05"}));

        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(path, row.stage, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(sorted(pngTextLines(path)), sorted(row.expected));
        EXPECT_EQ(toolListing(path).filter(QString::fromLatin1(row.gone)), QStringList());
        QFile::remove(path);
    }
}

// Another program's Exif date in the XMP exif namespace (which the tool has no name for),
// ACDSee's date and Sony's two maker-note dates are copies of the capture date: a shift moves
// each from its own value (the maker note's second date is in UTC; a date in the packet keeps
// its form), and removing the capture date takes each.
TEST_F(CopiesOutsideTheMainBlocksFileTest, ShiftMovesEveryCopyTheRemovalTakes)
{
    const QByteArray packet = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/">
  <exif:DateTime>2016:03:14 09:26:53</exif:DateTime>
  <exif:DateTimeOriginal>2016:03:14 09:26:53</exif:DateTimeOriginal>
 </rdf:Description>
 <rdf:Description rdf:about="" xmlns:acdsee="http://ns.acdsee.com/iptc/1.0/" acdsee:datetime="2016-03-14T09:26:53"/>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    const struct
    {
        const char *what;
        QStringList dates;   // the copies
        QStringList shifted; // as a day's shift leaves them
        QStringList removed; // as removing the capture date leaves them
    } photos[] = {
        {"exif namespace",
         {"ExifIFD:DateTimeOriginal=2016:03:14 09:26:53", "XMP-exif:DateTime=2016:03:14 09:26:53",
          "XMP-exif:DateTimeOriginal=2016:03:14 09:26:53", "XMP-acdsee:DateTime=2016:03:14 09:26:53"},
         {"ExifIFD:DateTimeOriginal=2016:03:15 09:26:53", "XMP-exif:DateTime=2016:03:15 09:26:53",
          "XMP-exif:DateTimeOriginal=2016:03:15 09:26:53", "XMP-acdsee:DateTime=2016:03:15 09:26:53"},
         {}},
        {"maker note",
         {"ExifIFD:DateTimeOriginal=2014:04:29 14:25:26", "Sony:SonyDateTime=2014:04:29 14:25:26",
          "Sony:SonyDateTime2=2014:04:29 12:25:26"},
         {"ExifIFD:DateTimeOriginal=2014:04:30 14:25:26", "Sony:SonyDateTime=2014:04:30 14:25:26",
          "Sony:SonyDateTime2=2014:04:30 12:25:26"},
         {"Sony:SonyDateTime=0000:00:00 00:00:00"}},
    };
    const QStringList names = {"DateTimeOriginal", "DateTime", "SonyDateTime", "SonyDateTime2"};
    for (const auto &photo : photos) {
        for (const bool shift : {true, false}) {
            SCOPED_TRACE(std::string(photo.what) + (shift ? ", shift" : ", removal"));
            const QString path = makeSmallPhoto(QStringLiteral("dates.jpg"));
            ASSERT_FALSE(path.isEmpty());
            if (&photo == photos) {
                ASSERT_TRUE(writeFile(path + ".xmp", packet));
                bool written = false;
                runTool({"-q", "-overwrite_original", "-XMP<=" + path + ".xmp",
                         "-EXIF:DateTimeOriginal=2016:03:14 09:26:53", path}, &written);
                QFile::remove(path + ".xmp");
                ASSERT_TRUE(written);
            } else {
                ASSERT_TRUE(writeFile(path, testsupport::withMakerNoteDate(contents(path))));
            }
            ASSERT_EQ(sorted(linesOf(toolListing(path), names)), sorted(photo.dates));
            const QStringList warnings = validationWarnings(path);

            MCError error;
            bool changed = false;
            if (!edit(path, shift ? shiftByOneDay() : removal(false, true), &error, &changed)) {
                ADD_FAILURE() << error.toString().toStdString();
                QFile::remove(path);
                continue; // the other cases still tell
            }
            EXPECT_TRUE(changed);
            EXPECT_EQ(sorted(linesOf(toolListing(path), names)), sorted(shift ? photo.shifted : photo.removed));
            for (const QString &warning : validationWarnings(path))
                EXPECT_TRUE(warnings.contains(warning)) << warning.toStdString();
            QFile::remove(path);
        }
    }
}

namespace {

// A PNG as ImageMagick 6 writes one converted from a camera's photo: its EXIF and XMP, and
// after the image data every property as a text of its own, named by the tag it copies.
const char *const kImageMagickTexts[][2] = {
    {"date:create", "2026-12-13T17:05:06+00:00"},
    {"date:modify", "2026-12-13T17:05:06+00:00"},
    {"exif:Artist", "Old Owner"},
    {"exif:BodySerialNumber", "12345678"},
    {"exif:ColorSpace", "65535"},
    {"exif:Copyright", "(c) Old Owner"},
    {"exif:DateTimeDigitized", "2014:04:29 14:25:26"},
    {"exif:DateTimeOriginal", "2014:04:29 14:25:26"},
    {"exif:ExposureTime", "1/250"},
    {"exif:GPSInfo", "422"},
    {"exif:GPSLatitude", "56/1, 9/1, 10791/500"},
    {"exif:GPSLatitudeRef", "N"},
    {"exif:GPSLongitude", "10/1, 11/1, 60/1"},
    {"exif:GPSLongitudeRef", "E"},
    {"exif:GPSVersionID", "2, 3, 0, 0"},
    {"exif:Make", "SONY"},
    {"exif:Model", "NEX-3N"},
    {"exif:Software", "Cam 1.0"},
    {"exif:WinXP-Author", "79, 0, 108, 0, 100, 0, 32, 0, 79, 0, 119, 0, 110, 0, 101, 0, 114, 0, 0, 0"},
    {"MicrosoftPhoto:Rating", "50"},
    {"xmp:DateTimeOriginal", "2014-04-29T14:25:26"},
    {"xmp:GPSLatitude", "56,9.3597N"},
    {"xmp:GPSLongitude", "10,12.0E"},
};

// `png` with plain texts `texts` ("keyword", "text") after its image data, before its end.
QByteArray withTextsAfterTheImage(const QByteArray &png, const QList<std::pair<QByteArray, QByteArray>> &texts)
{
    QByteArray chunks;
    for (const auto &[keyword, text] : texts)
        chunks += testsupport::pngChunk("tEXt", keyword + '\0' + text);
    return png.left(png.size() - 12) + chunks + png.right(12);
}

// The photo's listing without the lines of tags whose name matches `pattern` (nor the tool's
// own name in the XMP, which it writes anew), to compare what an edit left as stored.
QStringList listingWithout(const QString &path, const QString &pattern)
{
    const QRegularExpression names(pattern);
    QStringList lines;
    for (const QString &line : toolListing(path))
        if (!names.match(line.section('=', 0, 0)).hasMatch() && !line.startsWith(QLatin1String("XMP-x:XMPToolkit")))
            lines << line;
    return lines;
}

} // namespace

// A PNG converted by ImageMagick names the place, the camera, the owner and the dates in texts
// of their own. Each goes with the option that removes its tag, takes the new owner, and every
// other text stays: removing the capture date keeps the exposure time. Remove GPS leaves no
// coordinate in any group, and no edit adds a warning of the tool's validation.
TEST_F(CopiesOutsideTheMainBlocksFileTest, AnImageMagickPngsTextsFollowTheirTags)
{
    auto gpsOnly = make<MCEditMetadataRemovePrivateTags>();
    for (auto setter : {&MCEditMetadataRemovePrivateTags::setRemovesBurst, &MCEditMetadataRemovePrivateTags::setRemovesIPTC,
                        &MCEditMetadataRemovePrivateTags::setRemovesOwnerCopyrightInfo,
                        &MCEditMetadataRemovePrivateTags::setRemovesCameraInfo,
                        &MCEditMetadataRemovePrivateTags::setRemovesCaptureDate})
        ((*gpsOnly).*setter)(false);
    gpsOnly->setRemovesGPS(true);
    auto everything = make<MCEditMetadataRemovePrivateTags>();
    for (auto setter : {&MCEditMetadataRemovePrivateTags::setRemovesGPS, &MCEditMetadataRemovePrivateTags::setRemovesBurst,
                        &MCEditMetadataRemovePrivateTags::setRemovesIPTC,
                        &MCEditMetadataRemovePrivateTags::setRemovesOwnerCopyrightInfo,
                        &MCEditMetadataRemovePrivateTags::setRemovesCameraInfo,
                        &MCEditMetadataRemovePrivateTags::setRemovesCaptureDate})
        ((*everything).*setter)(true);
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) New Owner"));
    owner->setOwner(QStringLiteral("New Owner"));

    QStringList all;
    for (const auto &text : kImageMagickTexts)
        all << QStringLiteral("tEXt %1=%2").arg(QLatin1String(text[0]), QLatin1String(text[1]));
    auto without = [&](const QString &pattern) {
        const QRegularExpression taken(pattern);
        QStringList kept;
        for (const QString &line : all)
            if (!taken.match(line).hasMatch())
                kept << line;
        return kept;
    };
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        QStringList expected;     // the texts afterwards
        QString unchangedBesides; // the tags (by a pattern on "Group:Name") whose lines may change
    } rows[] = {
        {"remove GPS", gpsOnly, without(QStringLiteral(" (exif|xmp):GPS")), QStringLiteral("GPS")},
        {"remove the capture date", removal(false, true),
         without(QStringLiteral(" (date:|exif:DateTime|xmp:DateTime)")), QStringLiteral("Date|PNG:")},
        {"remove all six", everything, {"tEXt exif:ColorSpace=65535", "tEXt exif:ExposureTime=1/250"}, QString()},
        {"set copyright and owner", owner,
         [&] {
             QStringList expected = all;
             expected.replaceInStrings(QStringLiteral("exif:Artist=Old Owner"), QStringLiteral("exif:Artist=New Owner"));
             expected.replaceInStrings(QStringLiteral("exif:Copyright=(c) Old Owner"),
                                       QStringLiteral("exif:Copyright=(c) New Owner"));
             expected.replaceInStrings(QRegularExpression(QStringLiteral("WinXP-Author=.*")),
                                       QStringLiteral("WinXP-Author=78, 0, 101, 0, 119, 0, 32, 0, 79, 0, 119, 0, 110, "
                                                      "0, 101, 0, 114, 0, 0, 0"));
             return expected;
         }(),
         QStringLiteral("Artist|Copyright|Creator|By-line|Author|OwnerName|Rights")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = makeSmallPhoto(QStringLiteral("magick-%1.png").arg(&row - rows));
        ASSERT_FALSE(path.isEmpty());
        bool written = false;
        runTool({"-q", "-overwrite_original", "-GPSLatitude=56.155995", "-GPSLatitudeRef=N", "-GPSLongitude=10.2",
                 "-GPSLongitudeRef=E", "-EXIF:Make=SONY", "-EXIF:Model=NEX-3N", "-EXIF:SerialNumber=12345678",
                 "-EXIF:Artist=Old Owner", "-EXIF:Copyright=(c) Old Owner", "-EXIF:DateTimeOriginal=2014:04:29 14:25:26",
                 "-EXIF:CreateDate=2014:04:29 14:25:26", "-EXIF:ExposureTime=1/250", "-EXIF:Software=Cam 1.0",
                 "-EXIF:XPAuthor=Old Owner", "-XMP-exif:GPSLatitude=56.155995",
                 "-XMP-exif:GPSLongitude=10.2", "-XMP-exif:DateTimeOriginal=2014:04:29 14:25:26",
                 "-XMP-dc:Creator=Old Owner", "-XMP-microsoft:RatingPercent=50", path},
                &written);
        ASSERT_TRUE(written);
        QList<std::pair<QByteArray, QByteArray>> texts;
        for (const auto &text : kImageMagickTexts)
            texts.append(std::pair<QByteArray, QByteArray>(text[0], text[1]));
        ASSERT_TRUE(writeFile(path, withTextsAfterTheImage(contents(path), texts)));
        ASSERT_EQ(pngTextLines(path).join('\n').toStdString(), all.join('\n').toStdString());
        ASSERT_FALSE(linesOf(toolListing(path), {"ExifGPSLatitude", "XmpGPSLatitude", "ExifWinXP-Author"}).isEmpty());
        const QStringList warnings = validationWarnings(path);
        const QStringList kept = row.unchangedBesides.isEmpty() ? QStringList() : listingWithout(path, row.unchangedBesides);

        MCError error;
        bool changed = false;
        if (!edit(path, row.stage, &error, &changed)) {
            ADD_FAILURE() << error.toString().toStdString();
            continue;
        }
        EXPECT_TRUE(changed);
        EXPECT_EQ(pngTextLines(path).join('\n').toStdString(), row.expected.join('\n').toStdString());
        if (!row.unchangedBesides.isEmpty()) {
            EXPECT_EQ(listingWithout(path, row.unchangedBesides).join('\n').toStdString(), kept.join('\n').toStdString());
        }
        if (row.stage == gpsOnly) {
            // No coordinate in any group, in any form.
            const QString listing = toolListing(path).join('\n');
            for (const char *coordinate : {"GPS", "56/1", "56,9", "56 deg", "56.15", "10,12", "10 deg", "10/1"})
                EXPECT_FALSE(listing.contains(QLatin1String(coordinate))) << coordinate;
        }
        for (const QString &warning : validationWarnings(path))
            EXPECT_TRUE(warnings.contains(warning)) << warning.toStdString();
    }
}

// ImageMagick also copies the texts of a photo's colour profile into texts of their own
// ("icc:copyright" ...). They are the profile's, not the owner's: Remove Private Tags with every
// option, as the factory preset has it, edits the photo and takes the place, the camera, the
// owner and the dates, and the profile stays with its texts.
TEST_F(CopiesOutsideTheMainBlocksFileTest, AnImageMagickPngsColourProfileTextsAreNoOwners)
{
    auto everything = make<MCEditMetadataRemovePrivateTags>();
    const QList<std::pair<QByteArray, QByteArray>> profileTexts = {
        {"icc:copyright", "Copyright (c) 1998 Hewlett-Packard Company"},
        {"icc:description", "sRGB IEC61966-2.1"},
        {"icc:manufacturer", "IEC http://www.iec.ch"},
        {"icc:model", "IEC 61966-2.1 Default RGB colour space - sRGB"},
    };
    const QString profile = m_folder + QStringLiteral("/srgb.icc");
    ASSERT_TRUE(writeProfile(profile, kCGColorSpaceSRGB, QStringLiteral("sRGB IEC61966-2.1")));
    const QString path = makeSmallPhoto(QStringLiteral("profiled.png"));
    ASSERT_FALSE(path.isEmpty());
    bool written = false;
    runTool({"-q", "-overwrite_original", "-ICC_Profile<=" + profile, "-GPSLatitude=56.155995", "-GPSLatitudeRef=N",
             "-GPSLongitude=10.2", "-GPSLongitudeRef=E", "-EXIF:Make=SONY", "-EXIF:Model=NEX-3N", "-EXIF:Artist=Old Owner",
             "-EXIF:DateTimeOriginal=2014:04:29 14:25:26", path},
            &written);
    ASSERT_TRUE(written);
    QList<std::pair<QByteArray, QByteArray>> texts;
    for (const auto &text : kImageMagickTexts)
        texts.append(std::pair<QByteArray, QByteArray>(text[0], text[1]));
    ASSERT_TRUE(writeFile(path, withTextsAfterTheImage(contents(path), texts + profileTexts)));
    const QByteArray iccProfile = runTool({"-b", "-ICC_Profile", path});
    ASSERT_FALSE(iccProfile.isEmpty());

    MCError error;
    bool changed = false;
    ASSERT_TRUE(edit(path, everything, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    QStringList expected = {"tEXt exif:ColorSpace=65535", "tEXt exif:ExposureTime=1/250"};
    for (const auto &[keyword, text] : profileTexts)
        expected << QString::fromLatin1("tEXt " + keyword + '=' + text);
    EXPECT_EQ(pngTextLines(path).join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(linesOf(toolListing(path), {"GPSLatitude", "Make", "Model", "Artist", "DateTimeOriginal"}), QStringList());
    EXPECT_EQ(runTool({"-b", "-ICC_Profile", path}), iccProfile);
}

// Windows keeps the owner, the keywords, the caption, headline and title as UCS-2 texts of its
// own (XPAuthor, XPKeywords, XPComment, XPSubject, XPTitle), ACDSee its categories, a PNG its
// caption as an international "Description" text: each follows what the edit does to its value.
TEST_F(CopiesOutsideTheMainBlocksFileTest, WindowsAcdseeAndPngCopiesFollowTheirValue)
{
    auto ownerRemoval = removal(true, false);
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) New Owner"));
    owner->setOwner(QStringLiteral("New Owner"));
    auto only = make<MCEditMetadataAddKeyword>();
    only->setKeywords(QStringLiteral("Only"));
    only->setRemovesExistingKeywords(true);
    auto added = make<MCEditMetadataAddKeyword>();
    added->setKeywords(QStringLiteral("New"));
    added->setRemovesExistingKeywords(false);
    auto caption = make<MCEditMetadataSetIPTCInfo>();
    for (const char *field : {"creator", "copyright", "title", "city", "country", "province", "location"})
        caption->setShouldEdit(QString::fromLatin1(field), false);
    caption->setShouldEdit(QStringLiteral("caption"), true);
    caption->setText(QStringLiteral("caption"), QStringLiteral("Ny billedtekst"));
    caption->setShouldEdit(QStringLiteral("headline"), true);
    caption->setText(QStringLiteral("headline"), QStringLiteral("Ny overskrift"));

    const QString categories = QStringLiteral(R"(<Categories><Category Assigned="0">People<Category Assigned="1">Oldone</Category>)"
                                              R"(</Category><Category Assigned="1">Oldtwo</Category></Categories>)");
    const QStringList stored = {"IFD0:XPTitle=Old title", "IFD0:XPComment=Old comment", "IFD0:XPAuthor=Old Owner",
                                "IFD0:XPKeywords=Oldone;Oldtwo", "IFD0:XPSubject=Old subject",
                                "XMP-acdsee:Categories=" + categories};
    auto replaced = [&](const QString &from, const QString &to) {
        QStringList lines = stored;
        lines.replaceInStrings(from, to);
        return lines;
    };
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        QStringList expected;
    } rows[] = {
        // Windows' comment is the file's comment's copy: it goes with the owner too.
        {"remove owner and camera", ownerRemoval,
         replaced("IFD0:XPAuthor=Old Owner", QString())
             .replaceInStrings("IFD0:XPComment=Old comment", QString())
             .filter(QRegularExpression("."))},
        {"set copyright and owner", owner, replaced("XPAuthor=Old Owner", "XPAuthor=New Owner")},
        {"replace the keywords", only,
         replaced("XPKeywords=Oldone;Oldtwo", "XPKeywords=Only")
             .replaceInStrings(categories, R"(<Categories><Category Assigned="0">People</Category>)"
                                           R"(<Category Assigned="1">Only</Category></Categories>)")},
        {"add a keyword", added,
         replaced("XPKeywords=Oldone;Oldtwo", "XPKeywords=Oldone;Oldtwo;New")
             .replaceInStrings(categories, R"(<Categories><Category Assigned="0">People<Category Assigned="1">Oldone</Category>)"
                                           R"(</Category><Category Assigned="1">Oldtwo</Category>)"
                                           R"(<Category Assigned="1">New</Category></Categories>)")},
        {"set the caption and the headline", caption,
         replaced("XPComment=Old comment", "XPComment=Ny billedtekst")
             .replaceInStrings("XPSubject=Old subject", "XPSubject=Ny overskrift")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = makeSmallPhoto(QStringLiteral("windows-%1.jpg").arg(&row - rows));
        ASSERT_FALSE(path.isEmpty());
        bool written = false;
        runTool({"-q", "-overwrite_original", "-XPAuthor=Old Owner", "-XPKeywords=Oldone;Oldtwo", "-XPTitle=Old title",
                 "-XPSubject=Old subject", "-XPComment=Old comment", "-XMP-acdsee:Categories=" + categories,
                 "-ExifIFD:ExposureTime=1/250", // a camera's Exif directory, with the tags it needs
                 "-Keywords=Oldone", "-Keywords=Oldtwo", "-XMP-dc:Subject=Oldone", "-XMP-dc:Subject=Oldtwo",
                 path},
                &written);
        ASSERT_TRUE(written);
        const QStringList names = {"XPTitle", "XPComment", "XPAuthor", "XPKeywords", "XPSubject", "Categories"};
        ASSERT_EQ(sorted(linesOf(toolListing(path), names)), sorted(stored));
        // Windows' texts are UCS-2: the old name is not in the file's bytes as such.
        ASSERT_FALSE(contents(path).contains("Old Owner"));
        const QStringList warnings = validationWarnings(path);

        MCError error;
        bool changed = false;
        if (!edit(path, row.stage, &error, &changed)) {
            ADD_FAILURE() << error.toString().toStdString();
            continue;
        }
        EXPECT_TRUE(changed);
        EXPECT_EQ(sorted(linesOf(toolListing(path), names)), sorted(row.expected));
        for (const QString &warning : validationWarnings(path))
            EXPECT_TRUE(warnings.contains(warning)) << warning.toStdString();
    }

    // A PNG's caption in an international text follows the caption, in its own chunk.
    const QString png = makeSmallPhoto(QStringLiteral("caption.png"));
    ASSERT_FALSE(png.isEmpty());
    const QByteArray bytes = contents(png);
    ASSERT_TRUE(writeFile(png, bytes.left(33) +
                                   testsupport::pngChunk("iTXt", QByteArray("Description\0\0\0da\0Beskrivelse\0", 30) +
                                                                     QString("Gammel billedtekst").toUtf8()) +
                                   bytes.mid(33)));
    MCError error;
    bool changed = false;
    ASSERT_TRUE(edit(png, caption, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(pngTextLines(png).join('\n').toStdString(), "iTXt Description[da]=Ny billedtekst");
}

// A copy the edit does not know that still holds the removed position: an XMP property of a
// namespace of its own leaves the packet with the rest; a PNG text of a prefix no program is
// known for, which the tool cannot write, fails the edit, naming the tag, and the photo stays as
// it was, byte for byte.
TEST_F(CopiesOutsideTheMainBlocksFileTest, ARemovedValueAnUnknownCopyHoldsGoesOrFailsTheEdit)
{
    auto gps = removal(false, false);
    std::static_pointer_cast<MCEditMetadataRemovePrivateTags>(gps)->setRemovesGPS(true);
    const QByteArray packet = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:acme="http://example.com/ns/acme/1.0/" acme:Where="56,9.3597N"/>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    for (const bool pngText : {true, false}) {
        SCOPED_TRACE(pngText ? "PNG text" : "XMP property");
        const QString path = makeSmallPhoto(pngText ? QStringLiteral("unknown.png") : QStringLiteral("unknown.jpg"));
        ASSERT_FALSE(path.isEmpty());
        QStringList arguments = {"-q", "-overwrite_original", "-GPSLatitude=56.155995", "-GPSLatitudeRef=N",
                                 "-GPSLongitude=10.2", "-GPSLongitudeRef=E"};
        if (!pngText) {
            ASSERT_TRUE(writeFile(path + ".xmp", packet));
            arguments << "-XMP<=" + path + ".xmp";
        }
        bool written = false;
        runTool(arguments << path, &written);
        QFile::remove(path + ".xmp");
        ASSERT_TRUE(written);
        if (pngText) {
            ASSERT_TRUE(writeFile(path, withTextsAfterTheImage(contents(path), {{"foo:GPSLatitude", "56/1, 9/1, 10791/500"}})));
        }
        const QByteArray original = contents(path);

        MCError error;
        bool changed = !pngText;
        EXPECT_EQ(edit(path, gps, &error, &changed), !pngText) << error.toString().toStdString();
        EXPECT_EQ(changed, !pngText);
        if (pngText) {
            EXPECT_TRUE(error.toString().contains(QLatin1String("PNG:FooGPSLatitude"))) << error.toString().toStdString();
            EXPECT_EQ(contents(path), original);
        } else {
            EXPECT_EQ(linesOf(toolListing(path), {"Where", "GPSLatitude"}).join('\n').toStdString(), "");
        }
    }
}

// Copies of a value a photo keeps outside the places the tool writes by the value's own name,
// against the real `exiftool`: a PNG's text chunks for the owner, the copyright, the camera and
// the capture date, another program's Exif date in the XMP exif namespace, ACDSee's date, a
// maker note's dates. Each follows the value: removed with it, set with it, moved by a shift
// from its own value in its own form. Shift and removal work from one list of date places, so a
// place one reaches the other reaches too.
#include "app/metadata/MCEditMetadataStages.h"
#include "platform/imageio/MCPngText.h"

#include "ExifToolFileTest.h"
#include "MakerNoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>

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
    auto stage = make<MCEditMetadataRemovePrivateTags>();
    stage->setRemovesGPS(false);
    stage->setRemovesBurst(false);
    stage->setRemovesIPTC(false);
    stage->setRemovesOwnerCopyrightInfo(ownerAndCamera);
    stage->setRemovesCameraInfo(ownerAndCamera);
    stage->setRemovesCaptureDate(captureDate);
    return stage;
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

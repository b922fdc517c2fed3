// What a photo holds is never lost by an edit, against the real `exiftool`: texts behind a
// PNG's image data are read and stay there, a date of another kind is moved rather than
// replaced, copies a shift makes carry the zone and fraction of the date they follow, keywords
// kept only by Windows or a PDF are kept, keyword paths keep their hierarchy, a rebuild keeps a
// camera's own values, and a JPEG with two EXIF blocks keeps each, also through a removal.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/model/MCFile.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCJpegExif.h"
#include "platform/imageio/MCPdfMetadata.h"
#include "platform/imageio/MCPngText.h"

#include "ExifToolFileTest.h"
#include "MakerNoteFixture.h"
#include "tests/support/KeywordListRows.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

using testsupport::contents;
using testsupport::linesOf;
using testsupport::make;
using testsupport::makePhoto;
using testsupport::runTool;
using testsupport::toolListing;

class HeldValuesFileTest : public testsupport::ExifToolFileTest
{
protected:
    HeldValuesFileTest() : ExifToolFileTest(QStringLiteral("held-values")) {}

    // Edits the photo at `path`, loaded as the photo list loads it, with `stages`.
    bool editListed(const QString &path, const QList<MCEditMetadataStageRef> &stages, MCError *error, bool *changed)
    {
        return edit(*listedFile(path), stages, error, changed);
    }

    // The library file of `path` with its properties read as the photo list reads them (a
    // PDF's through its own reader).
    static std::shared_ptr<MCFile> listedFile(const QString &path)
    {
        static quint64 nextID = 9400;
        auto file = MCFile::fileWithID(nextID++);
        file->setFilePath(path);
        file->setFileName(QFileInfo(path).fileName());
        file->reloadFileInfo();
        const CGImageSourceRef source =
            path.endsWith(QLatin1String(".pdf")) ? CGImageSourceRef() : CGImageSource::createWithURL(path);
        file->fileInfo().reloadAllPropertiesFromImageInfo(source ? source->copyPropertiesAtIndex(0)
                                                                 : platform::readPdfMetadata(contents(path)));
        file->reloadCaptureDate();
        return file;
    }
};

bool writeTags(const QString &path, QStringList arguments)
{
    bool written = false;
    runTool(arguments << "-q" << "-overwrite_original" << path, &written);
    return written;
}

// The one line of `listing` for `tag` ("Group:Name"), as "Group:Name=value"; empty when none or
// several.
QString lineOf(const QStringList &listing, const char *tag)
{
    const QStringList lines = linesOf(listing, {QString::fromLatin1(tag)});
    return lines.size() == 1 ? lines.first() : QString();
}

// A one-page PDF with nothing on its page, as small as the format allows.
QString makePdf(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    return testsupport::writeFile(path, testsupport::pdfOf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 16 12] >>"},
                                                           false))
               ? path
               : QString();
}

// A text chunk's data: `keyword` and `text` in the form of `kind`.
QByteArray textChunkData(const QByteArray &kind, const QByteArray &keyword, const QByteArray &text)
{
    if (kind == "zTXt")
        return keyword + QByteArray("\0\0", 2) + qCompress(text).mid(4); // deflate; qCompress leads with a length
    if (kind == "iTXt")
        return keyword + QByteArray("\0\0\0\0\0", 5) + text; // uncompressed, no language or translation
    return keyword + '\0' + text;
}

// The text chunk of `keyword` in `png`, and whether it stands behind the image data.
std::optional<std::pair<platform::PngText, bool>> textOf(const QByteArray &png, const QByteArray &keyword)
{
    for (const platform::PngText &text : platform::pngTexts(png))
        if (text.keyword == keyword)
            return std::pair{text, png.indexOf(keyword) > png.lastIndexOf("IDAT")};
    return std::nullopt;
}

} // namespace

// PNG allows text chunks behind the image data: a "Creation Time" there is the photo's capture
// date, Shift moves it in its own chunk, and no edit moves it in front of the image data.
TEST_F(HeldValuesFileTest, APngTextBehindTheImageDataIsReadAndStaysThere)
{
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setYears(1);
    shift->setUsesCreatedDateIfMissing(true);
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(3);
    for (const QByteArray kind : {"tEXt", "zTXt", "iTXt"}) {
        SCOPED_TRACE(kind.toStdString());
        const QString path = makePhoto(m_folder, QStringLiteral("behind-%1.png").arg(QLatin1String(kind)));
        ASSERT_FALSE(path.isEmpty());
        const QByteArray png = contents(path);
        const qsizetype end = png.lastIndexOf("IEND") - 4;
        ASSERT_TRUE(testsupport::writeFile(
            path, png.left(end) +
                      testsupport::pngChunk(kind, textChunkData(kind, "Creation Time", "Sat, 22 Dec 2012 19:40:02 +0100")) +
                      png.mid(end)));
        EXPECT_EQ(listedFile(path)->captureDate(), QDateTime(QDate(2012, 12, 22), QTime(19, 40, 2)));

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editListed(path, {shift}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        auto text = textOf(contents(path), "Creation Time");
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->first.text, QStringLiteral("Sun, 22 Dec 2013 19:40:02 +0100"));
        EXPECT_EQ(text->first.kind, kind);
        EXPECT_TRUE(text->second) << "moved in front of the image data";
        EXPECT_EQ(listedFile(path)->captureDate(), QDateTime(QDate(2013, 12, 22), QTime(19, 40, 2)));
        // The copy the shift made in EXIF follows it, zone and all.
        const QStringList listing = toolListing(path);
        EXPECT_EQ(lineOf(listing, "ExifIFD:DateTimeOriginal"), "ExifIFD:DateTimeOriginal=2013:12:22 19:40:02");
        EXPECT_EQ(lineOf(listing, "ExifIFD:OffsetTimeOriginal"), "ExifIFD:OffsetTimeOriginal=+01:00");

        // An edit of another value leaves the text where it is.
        ASSERT_TRUE(editListed(path, {rating}, &error, &changed)) << error.toString().toStdString();
        text = textOf(contents(path), "Creation Time");
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->first.text, QStringLiteral("Sun, 22 Dec 2013 19:40:02 +0100"));
        EXPECT_TRUE(text->second) << "moved in front of the image data";
        EXPECT_EQ(lineOf(toolListing(path), "XMP-xmp:Rating"), "XMP-xmp:Rating=3");
    }
}

// "Use the creation date if missing" gives the file's date only to the names the photo lacks: a
// modification date it holds (in EXIF, and in ImageMagick's text chunk copying it) moves from
// its own value.
TEST_F(HeldValuesFileTest, TheCreationDateIfMissingNeverReplacesAHeldDateOfAnotherKind)
{
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setYears(1);
    shift->setUsesCreatedDateIfMissing(true);
    for (const char *name : {"imagemagick.png", "editor.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = makePhoto(m_folder, QLatin1String(name));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(writeTags(path, {"-IFD0:ModifyDate=2008:05:09 14:03:06"}));
        const bool png = path.endsWith(QLatin1String(".png"));
        if (png) { // ImageMagick's copy of the tag, in front of the image data
            const QByteArray bytes = contents(path);
            ASSERT_TRUE(testsupport::writeFile(
                path, bytes.left(33) + testsupport::pngChunk("tEXt", textChunkData("tEXt", "exif:DateTime", "2008:05:09 14:03:06")) +
                          bytes.mid(33)));
        }
        const auto file = listedFile(path);
        EXPECT_FALSE(file->captureDate().has_value());
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*file, {shift}, &error, &changed)) << error.toString().toStdString();
        const QStringList listing = toolListing(path);
        EXPECT_EQ(lineOf(listing, "IFD0:ModifyDate"), "IFD0:ModifyDate=2009:05:09 14:03:06");
        if (png) {
            const auto text = textOf(contents(path), "exif:DateTime");
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(text->first.text, QStringLiteral("2009:05:09 14:03:06"));
        }
        if (const std::optional<QDateTime> created = file->fileCreationDate()) {
            const QString taken = MCCaptureDate::exifText(*created);
            EXPECT_EQ(lineOf(listing, "ExifIFD:DateTimeOriginal"), "ExifIFD:DateTimeOriginal=" + taken);
            EXPECT_EQ(lineOf(listing, "ExifIFD:CreateDate"), "ExifIFD:CreateDate=" + taken);
        }
    }
}

// A copy Shift makes follows the date it copies: its zone and fraction go with it, and a date
// without a time of day moves by whole days and gives no EXIF copy a time.
TEST_F(HeldValuesFileTest, CopiesAShiftMakesCarryTheirDatesPrecision)
{
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setHours(2);
    shift->setUsesCreatedDateIfMissing(true);
    const struct
    {
        const char *name;
        const char *written;
        QStringList expected; // lines of the listing after the shift
        QStringList absent;   // tags it must not hold
    } rows[] = {
        {"zoned-fraction.jpg",
         "-XMP-exif:DateTimeOriginal=2012:09:17 15:53:45.25-04:00",
         {"XMP-exif:DateTimeOriginal=2012:09:18 17:53:45.25-04:00", "ExifIFD:DateTimeOriginal=2012:09:18 17:53:45",
          "ExifIFD:SubSecTimeOriginal=25", "ExifIFD:OffsetTimeOriginal=-04:00"},
         {}},
        {"day.jpg",
         "-XMP-photoshop:DateCreated=2012:09:17",
         {"XMP-photoshop:DateCreated=2012:09:18"},
         {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate", "IFD0:ModifyDate"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makePhoto(m_folder, QLatin1String(row.name));
        ASSERT_TRUE(writeTags(path, {QLatin1String(row.written)}));
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editListed(path, {shift}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList listing = toolListing(path);
        for (const QString &line : row.expected)
            EXPECT_TRUE(listing.contains(line)) << line.toStdString() << "\n" << listing.join('\n').toStdString();
        EXPECT_TRUE(linesOf(listing, row.absent).isEmpty()) << linesOf(listing, row.absent).join('\n').toStdString();
    }
}

// Add Keywords keeps the keywords the photo holds in any place the tool writes them: Windows'
// only (XPKeywords) in every format that keeps them, a PDF's XMP or document information.
TEST_F(HeldValuesFileTest, AddKeywordsKeepsKeywordsHeldOnlyByWindowsOrAPdf)
{
    auto add = make<MCEditMetadataAddKeyword>();
    add->setKeywords(QStringLiteral("Alpha, Beta"));
    add->setRemovesExistingKeywords(false);
    const struct
    {
        const char *name;
        const char *written;
        const char *expected; // the listing's line of the keywords after the edit
    } rows[] = {
        {"xp.jpg", "-XPKeywords=OldKW", "IFD0:XPKeywords=OldKW;Alpha;Beta"},
        {"xp.tif", "-XPKeywords=OldKW", "IFD0:XPKeywords=OldKW;Alpha;Beta"},
        {"xp.png", "-XPKeywords=OldKW", "IFD0:XPKeywords=OldKW;Alpha;Beta"},
        {"xp.webp", "-XPKeywords=OldKW", "IFD0:XPKeywords=OldKW;Alpha;Beta"},
        {"xp.heic", "-XPKeywords=OldKW", "IFD0:XPKeywords=OldKW;Alpha;Beta"},
        {"xp.jp2", "-XPKeywords=OldKW", "IFD0:XPKeywords=OldKW;Alpha;Beta"},
        {"subject.pdf", "-XMP-dc:Subject=OldKW", "XMP-dc:Subject=OldKW, Alpha, Beta"},
        {"info.pdf", "-PDF:Keywords=OldKW", "XMP-dc:Subject=OldKW, Alpha, Beta"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QLatin1String(row.name);
        const QString path = name.endsWith(QLatin1String(".pdf")) ? makePdf(m_folder, name) : makePhoto(m_folder, name);
        if (path.isEmpty() || !writeTags(path, {QLatin1String(row.written)}))
            continue; // a format this machine cannot make or the tool cannot write
        EXPECT_EQ(listedFile(path)->fileInfo().keywords().toStringList(), QStringList{"OldKW"});
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editListed(path, {add}, &error, &changed)) << error.toString().toStdString();
        const QStringList listing = toolListing(path);
        EXPECT_TRUE(listing.contains(QLatin1String(row.expected))) << listing.join('\n').toStdString();
        EXPECT_EQ(lineOf(listing, "XMP-dc:Subject"), "XMP-dc:Subject=OldKW, Alpha, Beta");
    }
}

// Keyword paths keep their hierarchy when keywords are added: Windows' list of the last
// keywords holds paths as digiKam's does, and the metadata working group's tree keeps its levels,
// the new keywords at the top.
TEST_F(HeldValuesFileTest, AddKeywordsKeepsTheKeywordPaths)
{
    auto add = make<MCEditMetadataAddKeyword>();
    add->setKeywords(QStringLiteral("Alpha, Beta"));
    add->setRemovesExistingKeywords(false);
    const QString path = makePhoto(m_folder, QStringLiteral("paths.jpg"));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(writeTags(path, {"-IPTC:Keywords=KwOld1", "-XMP-dc:Subject=KwOld1", "-XMP-microsoft:LastKeywordXMP=Parent/KwOld1",
                                 "-XMP-digiKam:TagsList=Parent/KwOld1",
                                 "-XMP-mwg-kw:KeywordInfo={Hierarchy=[{Keyword=Parent,Children=[{Keyword=KwOld1}]}]}"}));
    MCError error;
    bool changed = false;
    ASSERT_TRUE(editListed(path, {add}, &error, &changed)) << error.toString().toStdString();
    const QStringList listing = toolListing(path);
    for (const char *line : {"XMP-dc:Subject=KwOld1, Alpha, Beta", "XMP-microsoft:LastKeywordXMP=Parent/KwOld1, Alpha, Beta",
                             "XMP-digiKam:TagsList=Parent/KwOld1, Alpha, Beta",
                             "XMP-mwg-kw:HierarchicalKeywords1=Parent, Alpha, Beta", "XMP-mwg-kw:HierarchicalKeywords2=KwOld1"})
        EXPECT_TRUE(listing.contains(QLatin1String(line))) << line << "\n" << listing.join('\n').toStdString();
}

// Add Keywords keeps every entry of every keyword list in the list's own form and adds the new
// keywords to each: a Lightroom tree beside the subject, lists of other programs held alone.
TEST_F(HeldValuesFileTest, AddKeywordsKeepsEveryListsEntries)
{
    auto add = make<MCEditMetadataAddKeyword>();
    add->setKeywords(QLatin1String(testsupport::addedKeywordsText()));
    add->setRemovesExistingKeywords(false);
    int index = 0;
    for (const testsupport::KeywordListRow &row : testsupport::keywordListRows()) {
        SCOPED_TRACE(row.name);
        const QString path = makePhoto(m_folder, QStringLiteral("lists-%1.jpg").arg(index++));
        ASSERT_TRUE(!path.isEmpty() && writeTags(path, row.written));
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editListed(path, {add}, &error, &changed)) << error.toString().toStdString();
        const QStringList listing = toolListing(path);
        for (const auto &[tag, value] : row.expected)
            EXPECT_EQ(lineOf(listing, tag).toStdString(), std::string(tag) + '=' + value) << listing.join('\n').toStdString();
    }
}

// A camera's values of the tags the tool does not copy with "all" (it counts them unsafe to
// copy, and gives the directories it makes values of its own in their place) and its ICC
// profile: Rebuild Metadata keeps each as the photo held it.
TEST_F(HeldValuesFileTest, RebuildMetadataKeepsTheCamerasOwnValues)
{
    const QString profile = m_folder + QStringLiteral("/camera.icc");
    ASSERT_TRUE(testsupport::writeProfile(profile, kCGColorSpaceAdobeRGB1998, QStringLiteral("Camera RGB")));
    // In the order the tool lists them.
    const QStringList held = {"IFD0:Make=Canon", "IFD0:YCbCrPositioning=Co-sited", "ExifIFD:DateTimeOriginal=2020:01:02 03:04:05",
                              "ExifIFD:ComponentsConfiguration=-, -, -, Y",
                              "InteropIFD:InteropIndex=R98 - DCF basic file (sRGB)", "InteropIFD:InteropVersion=0110"};
    QStringList tags;
    for (const QString &line : held)
        tags << line.section(QLatin1Char('='), 0, 0);
    for (const char *name : {"camera.jpg", "camera.heic"}) {
        SCOPED_TRACE(name);
        const QString path = makePhoto(m_folder, QLatin1String(name));
        const bool jpeg = QLatin1String(name).endsWith(QLatin1String(".jpg"));
        QStringList camera = {"-Make=Canon", "-DateTimeOriginal=2020:01:02 03:04:05", "-IFD0:YCbCrPositioning#=2",
                              "-ExifIFD:ComponentsConfiguration#=0 0 0 1", "-InteropIFD:InteropIndex=R98",
                              "-InteropIFD:InteropVersion#=0110"};
        if (jpeg)
            camera << QStringLiteral("-ICC_Profile<=") + profile;
        if (path.isEmpty() || !writeTags(path, camera)) {
            ASSERT_FALSE(jpeg) << "could not make the JPEG";
            continue; // a format this machine cannot make
        }
        ASSERT_EQ(linesOf(toolListing(path), tags).join('\n').toStdString(), held.join('\n').toStdString());
        const QByteArray iccProfile = testsupport::runTool({"-b", "-ICC_Profile", path});
        ASSERT_EQ(iccProfile.isEmpty(), !jpeg);

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editListed(path, {make<MCEditMetadataRebuildMetadata>()}, &error, &changed))
            << error.toString().toStdString();
        const QStringList listing = toolListing(path);
        EXPECT_EQ(linesOf(listing, tags).join('\n').toStdString(), held.join('\n').toStdString());
        EXPECT_EQ(testsupport::runTool({"-b", "-ICC_Profile", path}), iccProfile);
    }
}

// Rebuild Metadata changes the layout, never a value: numbers are copied as stored, not as the
// tool prints them (an exposure time of 0.7692 s printed as 0.8), a maker note's preview picture
// (which lies outside the note) stays, a PNG's creation time keeps the form it is stored in, its
// gamma and sRGB rendering chunks stay, and XMP properties of a namespace the tool does not know
// (a drone's) stay.
TEST_F(HeldValuesFileTest, RebuildMetadataKeepsEveryValueAsStored)
{
    const QString preview = makePhoto(m_folder, QStringLiteral("preview.jpg"));
    const QString packet = m_folder + QStringLiteral("/drone.xmp");
    ASSERT_TRUE(!preview.isEmpty() && testsupport::writeFile(packet, R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
 xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
 xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
 drone-dji:RelativeAltitude="+120.99" drone-dji:DewarpHMatrix="1.0088100,0.0002678,13.6485004"
 drone-dji:CaptureUUID="977e4243441d11eba0abcdd7347e50f5"><dc:subject><rdf:Bag><rdf:li>kw</rdf:li></rdf:Bag></dc:subject>
</rdf:Description></rdf:RDF></x:xmpmeta>)"));
    const struct
    {
        const char *name;
        QStringList written;  // exiftool's arguments; none: the Minolta fixture
        QStringList compared; // the arguments that read what must stay (-n: as stored)
    } rows[] = {
        {"exposure.jpg", {"-ExposureTime#=0.7692", "-MaxApertureValue#=2.83", "-FNumber#=2.83"},
         {"-n", "-ExposureTime", "-MaxApertureValue", "-FNumber"}},
        {"minolta.jpg", {}, {"-n", "-ExposureTime", "-MaxApertureValue", "-FNumber", "-Make"}},
        {"minolta-preview.jpg", {}, {"-b", "-PreviewImage"}},
        {"created.png", {"-PNG:CreationTime#=Sat, 04 May 2024 10:20:30 +0000"}, {}},
        {"rendering.png", {"-PNG:Gamma=2.2", "-PNG:SRGBRendering=Perceptual"}, {"-PNG:Gamma", "-PNG:SRGBRendering"}},
        {"drone.jpg", {"-XMP<=" + packet}, {"-XMP-drone-dji:all", "-XMP-dc:all"}},
        {"interop.jpg", {"-InteropIFD:InteropIndex=R98", "-InteropIFD:RelatedImageFileFormat=JPEG Exif Ver 2.2"},
         {"-InteropIFD:all"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QLatin1String(row.name);
        const QString path = makePhoto(m_folder, name);
        ASSERT_FALSE(path.isEmpty());
        if (row.written.isEmpty())
            ASSERT_TRUE(testsupport::writeFile(path, testsupport::withMinoltaPreview(contents(path), contents(preview))));
        else
            ASSERT_TRUE(writeTags(path, row.written));
        auto read = [&] {
            if (row.compared.isEmpty()) { // the PNG's own texts, as stored
                QStringList texts;
                for (const platform::PngText &text : platform::pngTexts(contents(path)))
                    texts << QString::fromLatin1(text.keyword) + QLatin1Char('=') + text.text;
                return texts.join(QLatin1Char('\n')).toUtf8();
            }
            return runTool(QStringList{"-a", "-G1"} + row.compared + QStringList{path});
        };
        const QByteArray held = read();
        ASSERT_FALSE(held.isEmpty());
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editListed(path, {make<MCEditMetadataRebuildMetadata>()}, &error, &changed))
            << error.toString().toStdString();
        EXPECT_EQ(read().toStdString(), held.toStdString());
    }
    // The values the fixtures are about, as the tool reads them before any rebuild.
    const QString minolta = makePhoto(m_folder, QStringLiteral("minolta-values.jpg"));
    ASSERT_TRUE(testsupport::writeFile(minolta, testsupport::withMinoltaPreview(contents(minolta), contents(preview))));
    const QList<QByteArray> values = runTool({"-n", "-s3", "-ExposureTime", "-MaxApertureValue", minolta}).simplified().split(' ');
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.first(), "0.7692");
    EXPECT_NEAR(values.last().toDouble(), 2.83, 0.001); // printed "2.8"
    EXPECT_EQ(runTool({"-b", "-PreviewImage", minolta}), contents(preview));
}

// A removal of the IPTC information (which takes the whole XMP) keeps the pictures a photo holds
// in its XMP and their descriptions: a portrait photo's depth map and original picture in
// extended XMP, an HDR photo's gain-map description and its directory of pictures.
TEST_F(HeldValuesFileTest, RemovingTheIptcKeepsThePicturesTheXmpHolds)
{
    const QString preview = makePhoto(m_folder, QStringLiteral("original.jpg"));
    QByteArray depth(90000, '\0'); // more than a packet holds: the tool puts it into extended XMP
    for (qsizetype i = 0; i < depth.size(); ++i)
        depth[i] = char((i * 7919) % 251);
    const QString depthPath = m_folder + QStringLiteral("/depth.png");
    const QString packetPath = m_folder + QStringLiteral("/gain-map.xmp");
    ASSERT_TRUE(!preview.isEmpty() && testsupport::writeFile(depthPath, depth) &&
                testsupport::writeFile(packetPath, R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
 xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
 xmlns:hdrgm="http://ns.adobe.com/hdr-gain-map/1.0/" xmlns:HDRGainMap="http://ns.apple.com/HDRGainMap/1.0/"
 xmlns:Container="http://ns.google.com/photos/1.0/container/" xmlns:Item="http://ns.google.com/photos/1.0/container/item/"
 xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
 hdrgm:Version="1.0" HDRGainMap:HDRGainMapVersion="65536" HDRGainMap:HDRGainMapHeadroom="3.2" photoshop:City="Rome">
<dc:subject><rdf:Bag><rdf:li>kw</rdf:li></rdf:Bag></dc:subject>
<Container:Directory><rdf:Seq><rdf:li rdf:parseType="Resource"><Container:Item Item:Semantic="Primary" Item:Mime="image/jpeg"/></rdf:li>
<rdf:li rdf:parseType="Resource"><Container:Item Item:Semantic="GainMap" Item:Mime="image/jpeg" Item:Length="1234"/></rdf:li></rdf:Seq></Container:Directory>
</rdf:Description></rdf:RDF></x:xmpmeta>)"));
    const QStringList depthMap = {"-XMP-GDepth:DepthImage<=" + depthPath, "-XMP-GDepth:Mime=image/png",
                                  "-XMP-GDepth:Format=RangeInverse", "-XMP-GImage:ImageData<=" + preview,
                                  "-XMP-GImage:ImageMimeType=image/jpeg", "-XMP-dc:Subject=kw", "-IPTC:Keywords=kw",
                                  "-XMP-photoshop:City=Rome"};
    const struct
    {
        const char *name;
        QStringList written;
        QStringList kept; // groups whose every tag stays as it was
    } rows[] = {
        {"depth-map.jpg", depthMap, {"XMP-GDepth", "XMP-GImage"}},
        {"gain-map.jpg", {"-XMP<=" + packetPath}, {"XMP-hdrgm", "XMP-HDRGainMap", "XMP-Container"}},
        {"gain-map.heic", {"-XMP<=" + packetPath}, {"XMP-hdrgm", "XMP-HDRGainMap", "XMP-Container"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makePhoto(m_folder, QLatin1String(row.name));
        if (path.isEmpty() && QLatin1String(row.name).endsWith(QLatin1String(".heic")))
            continue; // a format this machine cannot make
        ASSERT_TRUE(!path.isEmpty() && writeTags(path, row.written));
        // The groups' tags as the tool lists them, sorted: it may write a structure's fields in
        // another order.
        auto keptLines = [&] {
            QStringList lines;
            for (const QString &line : toolListing(path))
                if (row.kept.contains(line.section(QLatin1Char(':'), 0, 0)))
                    lines << line;
            lines.sort();
            return lines;
        };
        const QStringList held = keptLines();
        ASSERT_FALSE(held.isEmpty());
        ASSERT_FALSE(linesOf(toolListing(path), {"XMP-dc:Subject", "XMP-photoshop:City"}).isEmpty());
        const QByteArray depthImage = runTool({"-b", "-XMP-GDepth:DepthImage", path});
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editListed(path, {testsupport::removal(false, true, false, false, false)}, &error, &changed))
            << error.toString().toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(keptLines(), held);
        EXPECT_EQ(runTool({"-b", "-XMP-GDepth:DepthImage", path}), depthImage);
        const QStringList listing = toolListing(path);
        EXPECT_TRUE(linesOf(listing, {"Subject", "City", "Keywords"}).isEmpty()) << listing.join('\n').toStdString();
    }
}

// Some tools leave a second EXIF block behind the first. The tool would write one value into
// both: an edit that writes a value into EXIF fails with the reason and leaves the photo as it
// was; one that does not keeps each block's own dates and version. A removal writes no value:
// Remove Private Tags takes what it names out of both blocks, and both stay.
TEST_F(HeldValuesFileTest, AJpegWithTwoExifBlocksKeepsEach)
{
    const QString first = makePhoto(m_folder, QStringLiteral("first.jpg"));
    const QString second = makePhoto(m_folder, QStringLiteral("second.jpg"));
    ASSERT_TRUE(writeTags(first, {"-DateTimeOriginal=2012:12:22 19:40:02", "-ExifVersion=0221", "-Make=FirstMake",
                                  "-Artist=First Author", "-GPSLatitude=10", "-GPSLatitudeRef=N"}));
    ASSERT_TRUE(writeTags(second, {"-DateTimeOriginal=2013:05:10 15:21:35", "-ExifVersion=0220", "-Model=SecondModel",
                                   "-Software=SecondSoft", "-ExposureTime=1/50"}));
    // The APP1 segment holding EXIF, marker and length included.
    auto exifSegment = [](const QByteArray &jpeg) {
        const qsizetype at = jpeg.indexOf(QByteArray("\xff\xe1", 2));
        const int length = (uchar(jpeg.at(at + 2)) << 8) | uchar(jpeg.at(at + 3));
        return std::pair{at, jpeg.mid(at, 2 + length)};
    };
    const QByteArray bytes = contents(first);
    const auto [at, segment] = exifSegment(bytes);
    ASSERT_TRUE(segment.mid(4, 6) == QByteArray("Exif\0\0", 6));
    const QString path = m_folder + QStringLiteral("/two-blocks.jpg");
    ASSERT_TRUE(testsupport::writeFile(path, bytes.left(at + segment.size()) + exifSegment(contents(second)).second +
                                                 bytes.mid(at + segment.size())));
    const QStringList held = {"ExifIFD:ExifVersion=0221", "ExifIFD:DateTimeOriginal=2012:12:22 19:40:02",
                              "ExifIFD:ExifVersion=0220", "ExifIFD:DateTimeOriginal=2013:05:10 15:21:35"};
    ASSERT_EQ(linesOf(toolListing(path), {"ExifVersion", "DateTimeOriginal"}), held);

    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setHours(2);
    MCError error;
    bool changed = false;
    const QByteArray original = contents(path);
    EXPECT_FALSE(editListed(path, {shift}, &error, &changed));
    EXPECT_TRUE(error.toString().contains(QStringLiteral("two or more EXIF blocks"))) << error.toString().toStdString();
    EXPECT_EQ(contents(path), original);

    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    ASSERT_TRUE(editListed(path, {rating}, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    const QStringList listing = toolListing(path);
    EXPECT_EQ(linesOf(listing, {"ExifVersion", "DateTimeOriginal"}), held);
    EXPECT_EQ(lineOf(listing, "XMP-xmp:Rating"), "XMP-xmp:Rating=4");

    // Rebuilding copies one set of values into the EXIF: refused as well.
    const QByteArray rated = contents(path);
    EXPECT_FALSE(editListed(path, {make<MCEditMetadataRebuildMetadata>()}, &error, &changed));
    EXPECT_EQ(contents(path), rated);

    ASSERT_TRUE(editListed(path, {make<MCEditMetadataRemovePrivateTags>()}, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    ASSERT_EQ(platform::jpegExifBlockCount(contents(path)), 2);
    const QStringList removed = toolListing(path);
    EXPECT_EQ(linesOf(removed, {"ExifVersion", "ExposureTime"}),
              (QStringList{"ExifIFD:ExifVersion=0221", "ExifIFD:ExposureTime=1/50", "ExifIFD:ExifVersion=0220"}));
    EXPECT_TRUE(linesOf(removed, {"DateTimeOriginal", "Make", "Model", "Artist", "Software", "GPSLatitude"}).isEmpty())
        << removed.join('\n').toStdString();
}

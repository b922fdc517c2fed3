// A photo's metadata through the file manager's conversion, group by group and format by
// format, as exiftool reads the results: XMP comes out as the source had it (values that live
// only in XMP are never moved into IPTC), IPTC and Exif as they were.
#include "FileOperationSupport.h"

#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCFileManager.h"
#include "platform/core/MCUserDefaults.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <tuple>

using namespace fileops;

namespace {

bool exiftool(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// Every tag exiftool reads, by group ("XMP-photoshop:City"), numbers as written; with
// `unknown`, the tags exiftool has no name for too.
QMap<QString, QString> tagsOf(const QString &path, bool unknown = false)
{
    QByteArray json;
    if (!exiftool(QStringList{"-j", "-a", "-G1", "-n", "-struct"} + (unknown ? QStringList{"-u"} : QStringList()) +
                      QStringList{path},
                  &json))
        return {};
    QMap<QString, QString> tags;
    const QJsonObject object = QJsonDocument::fromJson(json).array().first().toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        tags.insert(it.key(), QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)));
    return tags;
}

// The tags of `tags` in `group` ("XMP-photoshop", or "XMP-" for every XMP namespace).
QMap<QString, QString> group(const QMap<QString, QString> &tags, const QString &prefix)
{
    QMap<QString, QString> found;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().startsWith(prefix))
            found.insert(it.key(), it.value());
    return found;
}

// An XMP packet as a camera and a raw converter leave it: attributes and elements, several
// namespaces, a history, and the photoshop values no IPTC block repeats (a headline longer
// than IPTC allows, a time with hundredths).
const char *const kCameraPacket = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Camera XMP 1.0">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:aux="http://ns.adobe.com/exif/1.0/aux/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/" xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"
   xmp:CreateDate="2021-06-07T08:09:10.55" xmp:Rating="3" xmp:Label="Green" aux:SerialNumber="012345678"
   aux:Lens="24.0-70.0 mm f/2.8" photoshop:DateCreated="2021-06-07T08:09:10.55" photoshop:City="Tromsø"
   photoshop:State="Troms og Finnmark" photoshop:Country="Norway" photoshop:Credit="Ana Lind / Northlight"
   photoshop:Headline="Aurora over the fjord, a headline that runs past the sixty-four characters IPTC allows"
   photoshop:Source="Own archive" photoshop:Category="NAT" photoshop:Instructions="No crops"
   Iptc4xmpCore:Location="Telegrafbukta" xmpMM:DocumentID="xmp.did:0123456789abcdef" crs:Exposure2012="+0.35">
   <photoshop:SupplementalCategories><rdf:Bag><rdf:li>Night</rdf:li><rdf:li>Sky</rdf:li></rdf:Bag></photoshop:SupplementalCategories>
   <dc:subject><rdf:Bag><rdf:li>aurora</rdf:li><rdf:li>Norway</rdf:li></rdf:Bag></dc:subject>
   <xmpMM:History><rdf:Seq>
    <rdf:li stEvt:action="saved" stEvt:when="2021-06-08T10:11:12+02:00" stEvt:softwareAgent="Darkroom 12.3"/>
   </rdf:Seq></xmpMM:History>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

struct Source
{
    const char *name;
    QStringList tags; // exiftool assignments; "@packet" writes kCameraPacket as the XMP
};

const QStringList kXmpOnly = {"-XMP-photoshop:City=Tromsø", "-XMP-photoshop:Credit=Ana Lind",
                              "-XMP-photoshop:Headline=Northern lights", "-XMP-photoshop:Source=Own archive",
                              "-XMP-photoshop:DateCreated=2021:06:07 08:09:10+02:00", "-XMP-photoshop:Category=NAT"};
const QStringList kIptc = {"-IPTC:Keywords=aurora", "-IPTC:By-line=Ana Lind", "-IPTC:ObjectName=Fjord",
                           "-IPTC:City=Bergen", "-IPTC:CodedCharacterSet=UTF8"};
const QStringList kExif = {"-Exif:Make=Quillon Test", "-Exif:Model=Q1", "-Exif:DateTimeOriginal=2021:06:07 08:09:10"};

// Converts `files` into `folder` through the file manager, as the Convert screen does.
void convertFiles(const MCFileList &files, const QString &folder, MCImageFormat format, MCUserDefaults &defaults)
{
    auto converter = std::make_shared<MCBitmapConverter>(&defaults);
    converter->setImageFormat(format);
    ASSERT_TRUE(QDir().mkpath(folder));
    Recorder recorder;
    auto operation = MCFileManager::defaultManager().asyncConvertFiles(files, folder, converter, recorder.completion());
    operation->setDelegate(&recorder);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }, 60000));
}

// The formats a photo is converted into, with their extensions.
const struct
{
    MCImageFormat format;
    const char *extension;
} kOutputs[] = {{MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tiff"}, {MCImageFormatPNG, "png"}};

const Source kSources[] = {
    {"xmp-only", kXmpOnly + kExif},
    {"xmp-and-iptc", kXmpOnly + kIptc + kExif},
    {"camera-packet", QStringList{"@packet"} + kExif},
    {"camera-packet-and-iptc", QStringList{"@packet"} + kIptc + kExif},
};

} // namespace

TEST(ConvertMetadata, EveryGroupReachesEveryFormatAsTheSourceHadIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("convert-metadata"));
    const QString imported = root + QStringLiteral("/imported");
    ASSERT_TRUE(QDir().mkpath(imported));
    const QString packet = root + QStringLiteral("/camera.xmp");
    writeFile(packet, kCameraPacket);

    MCFileList files;
    for (const Source &source : kSources) {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        const QString path = imported + QLatin1Char('/') + QLatin1String(source.name) + QStringLiteral(".jpg");
        ASSERT_TRUE(image.save(path, "JPEG"));
        QStringList assignments;
        for (const QString &tag : source.tags)
            assignments << (tag == QLatin1String("@packet") ? QStringLiteral("-XMP<=") + packet : tag);
        ASSERT_TRUE(exiftool(QStringList{"-q", "-overwrite_original"} + assignments + QStringList{path})) << source.name;
        files << libraryFile(path, imported);
    }

    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath(QStringLiteral("Preferences.plist")));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());
    // Groups compared whole: every tag the source has there, with its value.
    const QStringList groups = {"XMP-", "IPTC:", "IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal"};

    for (const auto &output : kOutputs) {
        SCOPED_TRACE(output.extension);
        const QString folder = root + QLatin1Char('/') + QLatin1String(output.extension);
        convertFiles(files, folder, output.format, defaults);

        for (const Source &source : kSources) {
            SCOPED_TRACE(source.name);
            const auto before = tagsOf(imported + QLatin1Char('/') + QLatin1String(source.name) + QStringLiteral(".jpg"));
            const auto after = tagsOf(folder + QLatin1Char('/') + QLatin1String(source.name) + QLatin1Char('.') +
                                      QLatin1String(output.extension));
            ASSERT_FALSE(after.isEmpty());
            for (const QString &name : groups) {
                SCOPED_TRACE(name.toStdString());
                auto had = group(before, name);
                auto has = group(after, name);
                // The toolkit's name is the writer's.
                had.remove(QStringLiteral("XMP-x:XMPToolkit"));
                has.remove(QStringLiteral("XMP-x:XMPToolkit"));
                if (name != QLatin1String("IPTC:") || QString::fromLatin1(source.name).endsWith(QLatin1String("iptc"))) {
                    EXPECT_FALSE(had.isEmpty()) << "the source has the group";
                }
                for (auto it = had.begin(); it != had.end(); ++it)
                    EXPECT_EQ(has.value(it.key()), it.value()) << it.key().toStdString();
            }
            // Values the source holds only in XMP stay there, and IPTC gains no value of its
            // own that differs from the source's (it may mirror, never replace).
            const auto iptcBefore = group(before, QStringLiteral("IPTC:"));
            for (const char *name : {"City", "Credit", "Headline", "Source", "DateCreated", "Category"}) {
                const QString xmp = QStringLiteral("XMP-photoshop:") + QLatin1String(name);
                if (before.contains(xmp)) {
                    EXPECT_EQ(after.value(xmp), before.value(xmp)) << name;
                }
                const QString iptc = QStringLiteral("IPTC:") + QLatin1String(name);
                if (iptcBefore.contains(iptc)) {
                    EXPECT_EQ(after.value(iptc), iptcBefore.value(iptc)) << name;
                }
            }
        }
    }
}

// Values a camera stores that a copy must not change in passing: IPTC times without a zone
// (the copy would claim UTC), a resolution without a unit (JFIF and Exif; it would become dots
// per inch), and every tag of a Panasonic maker note in every format (exiv2 names two of its
// tags "Contrast", and setting tags by name lost one in TIFF).
TEST(ConvertMetadata, ValuesTravelAsTheCameraStoredThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("camera-values"));
    const QString imported = root + QStringLiteral("/imported");
    ASSERT_TRUE(QDir().mkpath(imported));

    // The maker note as the camera lays it out: "Panasonic", then one big-endian directory of
    // short values (quality, white balance, focus mode, contrast mode 0x2c, contrast 0x39,
    // saturation 0x40).
    QByteArray makerNote("Panasonic\0\0\0", 12);
    const std::pair<quint16, qint16> entries[] = {{0x01, 2}, {0x03, 1}, {0x07, 1}, {0x2c, 0}, {0x39, 1}, {0x40, 0}};
    const auto put16 = [&](quint16 value) { makerNote += char(value >> 8), makerNote += char(value & 0xff); };
    put16(quint16(std::size(entries)));
    for (const auto &[tag, value] : entries) {
        put16(tag);
        put16(tag >= 0x39 ? 8 : 3); // signed or unsigned short
        makerNote += QByteArray("\0\0\0\1", 4);
        put16(quint16(value));
        makerNote += QByteArray(2, '\0');
    }
    makerNote += QByteArray(4, '\0');
    // The IPTC record with times stored without a zone, as it reaches the file.
    const QByteArray iptc = QByteArray("\x1c\x02\x00\x00\x02\x00\x04", 7) + QByteArray("\x1c\x02\x37\x00\x08", 5) +
                            "20240506" + QByteArray("\x1c\x02\x3c\x00\x06", 5) + "154444" +
                            QByteArray("\x1c\x02\x3f\x00\x06", 5) + "154445";
    writeFile(root + QStringLiteral("/makernote.bin"), makerNote);
    writeFile(root + QStringLiteral("/iptc.bin"), iptc);

    const QString source = imported + QStringLiteral("/camera.jpg");
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    ASSERT_TRUE(image.save(source, "JPEG"));
    ASSERT_TRUE(exiftool({"-q", "-overwrite_original", "-Make=Panasonic", "-Model=DMC-GH4",
                          "-ExifIFD:ExposureTime=0.01", "-MakerNotes<=" + root + "/makernote.bin",
                          "-IPTC<=" + root + "/iptc.bin", "-JFIF:ResolutionUnit=None", "-JFIF:XResolution=300",
                          "-JFIF:YResolution=240", "-IFD0:XResolution=300", "-IFD0:YResolution=240",
                          "-IFD0:ResolutionUnit=None", source}));
    const auto before = tagsOf(source);
    ASSERT_EQ(group(before, "Panasonic:").size(), 6) << "the maker note reads as a Panasonic one";
    ASSERT_EQ(before.value("IPTC:TimeCreated"), "[\"15:44:44\"]");
    ASSERT_EQ(before.value("IFD0:ResolutionUnit"), "[1]");

    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath(QStringLiteral("Preferences.plist")));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());
    const QStringList kept = {"Panasonic:",          "IPTC:TimeCreated",     "IPTC:DigitalCreationTime",
                              "IFD0:XResolution",    "IFD0:YResolution",     "IFD0:ResolutionUnit"};
    const QStringList jfif = {"JFIF:ResolutionUnit", "JFIF:XResolution", "JFIF:YResolution"};
    const struct
    {
        MCImageFormat format;
        const char *folder;
        QString source;
        QStringList kept; // the format's own record of the resolution
    } outputs[] = {
        {MCImageFormatJPEG, "jpg", source, jfif},
        {MCImageFormatTIFF, "tiff", source, {}},
        {MCImageFormatPNG, "png", source, {}},
        // Once more from the TIFF, whose IPTC lies in its own tag.
        {MCImageFormatJPEG, "from-tiff", root + QStringLiteral("/tiff/camera.tiff"), jfif},
    };
    for (const auto &output : outputs) {
        SCOPED_TRACE(output.folder);
        const QString folder = root + QLatin1Char('/') + QLatin1String(output.folder);
        convertFiles({libraryFile(output.source, QFileInfo(output.source).path())}, folder, output.format, defaults);
        const QStringList written = QDir(folder).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1);
        const auto after = tagsOf(QDir(folder).filePath(written.first()));
        ASSERT_FALSE(after.isEmpty());
        for (const QString &name : kept + output.kept) {
            const auto had = group(before, name);
            ASSERT_FALSE(had.isEmpty()) << name.toStdString();
            EXPECT_EQ(group(after, name), had) << name.toStdString();
        }
        if (output.format == MCImageFormatPNG) {
            EXPECT_EQ(after.value("PNG-pHYs:PixelUnits").toStdString(), "[0]"); // unknown: the aspect only
            EXPECT_EQ(after.value("PNG-pHYs:PixelsPerUnitX").toStdString(), "[300]");
            EXPECT_EQ(after.value("PNG-pHYs:PixelsPerUnitY").toStdString(), "[240]");
        }
    }
}

// A PNG's IPTC as exiftool and image editors store it, a raw profile in a text chunk: its
// times travel as stored into every format and back out of a PNG written, the one without a zone without one (exiv2 read
// it as UTC) and the one with a zone with it.
TEST(ConvertMetadata, PngIptcTimesTravelAsStored)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("png-iptc"));
    const QString imported = root + QStringLiteral("/imported");
    ASSERT_TRUE(QDir().mkpath(imported));
    const QByteArray iptc = QByteArray("\x1c\x02\x00\x00\x02\x00\x04", 7) + QByteArray("\x1c\x02\x37\x00\x08", 5) +
                            "20240506" + QByteArray("\x1c\x02\x3c\x00\x06", 5) + "154444" +
                            QByteArray("\x1c\x02\x3f\x00\x0b", 5) + "154445+0200";
    writeFile(root + QStringLiteral("/iptc.bin"), iptc);
    const QString source = imported + QStringLiteral("/photo.png");
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    ASSERT_TRUE(image.save(source, "PNG"));
    ASSERT_TRUE(exiftool({"-q", "-m", "-overwrite_original", "-IPTC<=" + root + "/iptc.bin", source}));
    const auto before = group(tagsOf(source), QStringLiteral("IPTC:"));
    ASSERT_EQ(before.value("IPTC:TimeCreated"), "[\"15:44:44\"]");
    ASSERT_EQ(before.value("IPTC:DigitalCreationTime"), "[\"15:44:45+02:00\"]");

    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath(QStringLiteral("Preferences.plist")));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());
    // Into every format, then once more from the PNG written, whose profile exiv2 wrote.
    const QString written = root + QStringLiteral("/png/photo.png");
    const std::tuple<QString, MCImageFormat, const char *> conversions[] = {
        {source, MCImageFormatJPEG, "jpg"},
        {source, MCImageFormatTIFF, "tiff"},
        {source, MCImageFormatPNG, "png"},
        {written, MCImageFormatJPEG, "from-png"},
    };
    for (const auto &[from, format, name] : conversions) {
        SCOPED_TRACE(name);
        const QString folder = root + QLatin1Char('/') + QLatin1String(name);
        convertFiles({libraryFile(from, QFileInfo(from).path())}, folder, format, defaults);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        const auto after = tagsOf(QDir(folder).filePath(files.first()));
        for (const char *name : {"IPTC:DateCreated", "IPTC:TimeCreated", "IPTC:DigitalCreationTime"})
            EXPECT_EQ(after.value(name).toStdString(), before.value(name).toStdString()) << name;
    }
}

namespace {

// The warnings of exiftool's validation of a file that name one of `words`, one a line;
// the empty string when there are none. (Others are not the concern of these tests: a PNG's
// Exif as a raw profile text, for one, is reported as non-standard.)
QString warningsAbout(const QString &path, const QStringList &words)
{
    QByteArray text; // the count of warnings, then one warning a line
    if (!exiftool({"-a", "-validate", "-warning", "-s3", path}, &text))
        return QStringLiteral("exiftool failed");
    QStringList warnings;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        for (const QString &word : words)
            if (line.contains(word, Qt::CaseInsensitive)) {
                warnings << line;
                break;
            }
    return warnings.join(QLatin1Char('\n'));
}

// Converts `source` into `folder` as `format` and answers the one file written.
QString convertOne(const QString &source, const QString &folder, MCImageFormat format, MCUserDefaults &defaults)
{
    convertFiles({libraryFile(source, QFileInfo(source).path())}, folder, format, defaults);
    const QStringList written = QDir(folder).entryList(QDir::Files);
    return written.size() == 1 ? QDir(folder).filePath(written.first()) : QString();
}

} // namespace

// A PNG whose pHYs chunk gives the pixels' aspect without a unit: every format that can say
// "no unit" says it again with the same numbers (JFIF unit 0, Exif and TIFF unit 1, pHYs
// unit 0), rather than calling them dots per inch; a pHYs in metres stays a resolution.
TEST(ConvertMetadata, PngResolutionWithoutUnitStaysWithoutOne)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("png-aspect"));
    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath(QStringLiteral("Preferences.plist")));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());

    const struct
    {
        const char *name;
        const char *unit; // exiftool's PixelUnits
        int x, y;
        // What the outputs say: the unit as JFIF, Exif and pHYs name it, and the numbers.
        const char *jfifUnit, *exifUnit, *pngUnit;
        double resolutionX, resolutionY;
        int pngX, pngY;
    } sources[] = {
        {"square", "unknown", 72, 72, "[0]", "[1]", "[0]", 72, 72, 72, 72},
        {"wide", "unknown", 3, 2, "[0]", "[1]", "[0]", 3, 2, 3, 2},
        {"metres", "meters", 5000, 5000, "[1]", "[2]", "[1]", 127, 127, 5000, 5000},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.name);
        const QString imported = root + QStringLiteral("/imported/") + QLatin1String(source.name);
        ASSERT_TRUE(QDir().mkpath(imported));
        const QString path = imported + QStringLiteral("/photo.png");
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(QColor(90, 140, 200));
        ASSERT_TRUE(image.save(path, "PNG"));
        ASSERT_TRUE(exiftool({"-q", "-overwrite_original", QStringLiteral("-PNG-pHYs:PixelUnits=") + source.unit,
                              QStringLiteral("-PNG-pHYs:PixelsPerUnitX=%1").arg(source.x),
                              QStringLiteral("-PNG-pHYs:PixelsPerUnitY=%1").arg(source.y), path}));
        ASSERT_EQ(tagsOf(path).value("PNG-pHYs:PixelsPerUnitX").toStdString(), QStringLiteral("[%1]").arg(source.x).toStdString());

        const struct
        {
            MCImageFormat format;
            const char *folder;
            QStringList unitTags; // where the output states the unit
        } outputs[] = {
            {MCImageFormatJPEG, "jpg", {"JFIF:ResolutionUnit", "IFD0:ResolutionUnit"}},
            {MCImageFormatTIFF, "tiff", {"IFD0:ResolutionUnit"}},
            {MCImageFormatPNG, "png", {"PNG-pHYs:PixelUnits", "IFD0:ResolutionUnit"}},
            {MCImageFormatHEIC, "heic", {"IFD0:ResolutionUnit"}},
        };
        for (const auto &output : outputs) {
            SCOPED_TRACE(output.folder);
            const QString written = convertOne(path, root + QLatin1Char('/') + QLatin1String(source.name) +
                                                         QLatin1Char('-') + QLatin1String(output.folder),
                                               output.format, defaults);
            ASSERT_FALSE(written.isEmpty());
            const auto after = tagsOf(written);
            for (const QString &tag : output.unitTags) {
                SCOPED_TRACE(tag.toStdString());
                const char *unit = tag.startsWith(QLatin1String("JFIF")) ? source.jfifUnit
                                   : tag.startsWith(QLatin1String("PNG")) ? source.pngUnit
                                                                          : source.exifUnit;
                EXPECT_EQ(after.value(tag).toStdString(), unit);
                // The numbers beside the unit.
                const QString prefix = tag.left(tag.indexOf(QLatin1Char(':')) + 1);
                if (prefix == QLatin1String("PNG-pHYs:")) {
                    EXPECT_EQ(after.value("PNG-pHYs:PixelsPerUnitX").toStdString(),
                              QStringLiteral("[%1]").arg(source.pngX).toStdString());
                    EXPECT_EQ(after.value("PNG-pHYs:PixelsPerUnitY").toStdString(),
                              QStringLiteral("[%1]").arg(source.pngY).toStdString());
                } else {
                    EXPECT_EQ(after.value(prefix + QStringLiteral("XResolution")).toStdString(),
                              QStringLiteral("[%1]").arg(source.resolutionX).toStdString());
                    EXPECT_EQ(after.value(prefix + QStringLiteral("YResolution")).toStdString(),
                              QStringLiteral("[%1]").arg(source.resolutionY).toStdString());
                }
            }
            EXPECT_EQ(warningsAbout(written, {"Resolution", "pHYs", "JFIF"}).toStdString(), "");
        }
    }
}

namespace {

// A little-endian image file directory: entries of tag, type, count and four value bytes,
// then the offset of the next directory (none).
struct DirectoryEntry
{
    quint16 tag, type;
    quint32 count;
    QByteArray value; // four bytes
};

QByteArray littleEndian(quint32 value, int bytes = 4)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

QByteArray directory(const std::vector<DirectoryEntry> &entries)
{
    QByteArray out = littleEndian(quint32(entries.size()), 2);
    for (const DirectoryEntry &entry : entries)
        out += littleEndian(entry.tag, 2) + littleEndian(entry.type, 2) + littleEndian(entry.count) + entry.value;
    return out + littleEndian(0);
}

qsizetype directorySize(size_t entries) { return qsizetype(2 + 12 * entries + 4); }

// Maker notes as four makers lay them out, each with an empty preview pointer and length
// (exiftool fills them in when it writes a preview) beside a tag of the maker's own.
struct MakerNote
{
    const char *maker;
    const char *make;
    QByteArray bytes;
    const char *ownTag;     // a tag that is not about the preview, which must travel
    QStringList previewTags; // the pointer and length, and what says the preview is there
};

std::vector<MakerNote> previewMakerNotes()
{
    constexpr quint16 undefined = 7, longType = 4, shortType = 3, byteType = 1, ifdType = 13;
    const QByteArray zero = littleEndian(0);
    std::vector<MakerNote> notes;
    // Olympus: a header, then directories whose offsets count from the note's start; the
    // preview lies in the camera settings directory.
    {
        const qsizetype settingsAt = 12 + directorySize(2);
        notes.push_back({"olympus", "OLYMPUS IMAGING CORP.",
                         QByteArray("OLYMPUS\0II\3\0", 12) +
                             directory({{0x0000, undefined, 4, "0100"}, {0x2020, ifdType, 1, littleEndian(settingsAt)}}) +
                             directory({{0x0000, undefined, 4, "0100"},
                                        {0x0100, longType, 1, littleEndian(1)},
                                        {0x0101, longType, 1, zero},
                                        {0x0102, longType, 1, zero}}),
                         "Olympus:CameraSettingsVersion",
                         {"Olympus:PreviewImageValid", "Olympus:PreviewImageStart", "Olympus:PreviewImageLength"}});
    }
    // Pentax: a header, then one directory whose offsets count from the Exif's start.
    notes.push_back({"pentax", "PENTAX Corporation",
                     QByteArray("AOC\0II", 6) + directory({{0x0000, byteType, 4, QByteArray("\3\0\0\0", 4)},
                                                           {0x0003, longType, 1, zero},
                                                           {0x0004, longType, 1, zero}}),
                     "Pentax:PentaxVersion",
                     {"Pentax:PreviewImageStart", "Pentax:PreviewImageLength"}});
    // Nikon: a header and a TIFF structure of its own, with the preview in a sub-directory.
    {
        const qsizetype previewAt = 8 + directorySize(2);
        notes.push_back({"nikon", "NIKON CORPORATION",
                         QByteArray("Nikon\0\2\x10\0\0II*\0", 14) + littleEndian(8) +
                             directory({{0x0001, undefined, 4, "0210"}, {0x0011, longType, 1, littleEndian(previewAt)}}) +
                             directory({{0x0103, shortType, 1, littleEndian(6)},
                                        {0x0201, longType, 1, zero},
                                        {0x0202, longType, 1, zero}}),
                         "Nikon:MakerNoteVersion",
                         {"PreviewIFD:PreviewImageStart", "PreviewIFD:PreviewImageLength"}});
    }
    // Minolta: one directory without a header, offsets from the Exif's start.
    notes.push_back({"minolta", "Minolta Co., Ltd.",
                     directory({{0x0000, undefined, 4, "MLT0"}, {0x0088, longType, 1, zero}, {0x0089, longType, 1, zero}}),
                     "Minolta:MakerNoteVersion",
                     {"Minolta:PreviewImageStart", "Minolta:PreviewImageLength"}});
    return notes;
}

} // namespace

// A camera photo whose maker note points at a preview JPEG kept elsewhere in its Exif: the
// written file's maker note never points at bytes that are not that preview. The preview shows
// the source's pixels, not the converted ones (the written file has a thumbnail of its own),
// so it stays behind with its pointer; the rest of the maker note travels.
TEST(ConvertMetadata, MakerNotePreviewPointerNeverPointsAtGarbage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("makernote-preview"));
    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath(QStringLiteral("Preferences.plist")));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());

    const QString preview = root + QStringLiteral("/preview.jpg");
    QImage previewImage(640, 480, QImage::Format_RGB32);
    previewImage.fill(QColor(200, 80, 40));
    ASSERT_TRUE(previewImage.save(preview, "JPEG"));

    for (const MakerNote &note : previewMakerNotes()) {
        SCOPED_TRACE(note.maker);
        const QString imported = root + QStringLiteral("/imported/") + QLatin1String(note.maker);
        const QString source = imported + QStringLiteral("/camera.jpg");
        const QString noteFile = root + QLatin1Char('/') + QLatin1String(note.maker) + QStringLiteral(".bin");
        writeFile(noteFile, note.bytes);
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(QColor(90, 140, 200));
        ASSERT_TRUE(QDir().mkpath(imported));
        ASSERT_TRUE(image.save(source, "JPEG"));
        ASSERT_TRUE(exiftool({"-q", "-overwrite_original", "-ExifByteOrder=Little-endian",
                              QStringLiteral("-Make=") + note.make, "-Model=Test Camera",
                              "-ExifIFD:ExposureTime=0.01", "-MakerNotes<=" + noteFile, source}));
        ASSERT_TRUE(exiftool({"-q", "-overwrite_original", "-PreviewImage<=" + preview, source}));
        const auto before = tagsOf(source, true);
        ASSERT_TRUE(before.contains(note.ownTag)) << "the maker note reads as the maker's";
        for (const QString &tag : note.previewTags)
            ASSERT_TRUE(before.contains(tag)) << tag.toStdString();
        QByteArray extracted;
        ASSERT_TRUE(exiftool({"-b", "-PreviewImage", source}, &extracted));
        ASSERT_EQ(extracted, readFile(preview)) << "the source holds the preview";
        ASSERT_EQ(warningsAbout(source, {"Preview", "MakerNotes"}).toStdString(), "");

        for (const auto &output : kOutputs) {
            SCOPED_TRACE(output.extension);
            const QString written =
                convertOne(source, root + QLatin1Char('/') + QLatin1String(note.maker) + QLatin1Char('-') +
                                       QLatin1String(output.extension),
                           output.format, defaults);
            ASSERT_FALSE(written.isEmpty());
            const auto after = tagsOf(written, true);
            EXPECT_EQ(after.value(note.ownTag).toStdString(), before.value(note.ownTag).toStdString())
                << "the maker note travels";
            EXPECT_EQ(after.value("ExifIFD:ExposureTime").toStdString(), before.value("ExifIFD:ExposureTime").toStdString());
            for (const QString &tag : note.previewTags)
                EXPECT_FALSE(after.contains(tag)) << tag.toStdString();
            EXPECT_FALSE(group(after, QStringLiteral("PreviewIFD:")).size() > 0) << "a preview directory without a preview";
            QByteArray found;
            EXPECT_TRUE(exiftool({"-b", "-PreviewImage", written}, &found));
            EXPECT_TRUE(found.isEmpty());
            EXPECT_EQ(warningsAbout(written, {"Preview", "MakerNotes"}).toStdString(), "");
        }
    }
}

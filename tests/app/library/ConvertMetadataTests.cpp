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

// Every tag exiftool reads, by group ("XMP-photoshop:City"), numbers as written.
QMap<QString, QString> tagsOf(const QString &path)
{
    QByteArray json;
    if (!exiftool({"-j", "-a", "-G1", "-n", "-struct", path}, &json))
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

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
    const struct
    {
        MCImageFormat format;
        const char *extension;
    } outputs[] = {{MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tiff"}, {MCImageFormatPNG, "png"}};
    // Groups compared whole: every tag the source has there, with its value.
    const QStringList groups = {"XMP-", "IPTC:", "IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal"};

    for (const auto &output : outputs) {
        SCOPED_TRACE(output.extension);
        auto converter = std::make_shared<MCBitmapConverter>(&defaults);
        converter->setImageFormat(output.format);
        const QString folder = root + QLatin1Char('/') + QLatin1String(output.extension);
        ASSERT_TRUE(QDir().mkpath(folder));
        Recorder recorder;
        auto operation = MCFileManager::defaultManager().asyncConvertFiles(files, folder, converter, recorder.completion());
        operation->setDelegate(&recorder);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }, 60000));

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

// A photo's own metadata written into every output format that can hold it, with the
// property dictionary applied over it. The source is a tiny JPEG with a synthetic Canon maker
// note and rationals written with 2^32 - 1 denominators (tests/data/metadata), to which the
// test adds XMP, IPTC, a comment and Photoshop resources with exiftool.
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataBlocks.h"
#include "platform/imageio/MCPngText.h"
#include "platform/imageio/MCXmpPacket.h"
#include "platform/types/UTType.h"
#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>

namespace {

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return process.readAllStandardOutput();
}

// exiftool's view of a file with group names ("XMP-dc:Creator") and numbers as numbers.
QJsonObject tagsOf(const QString &path)
{
    const QJsonDocument doc = QJsonDocument::fromJson(runTool("exiftool", {"-j", "-n", "-a", "-G1", path}));
    return doc.array().isEmpty() ? QJsonObject() : doc.array().first().toObject();
}

QString text(const QJsonObject &tags, const QString &name)
{
    const QJsonValue value = tags.value(name);
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << item.toVariant().toString();
        return items.join(", ");
    }
    return value.toVariant().toString();
}

class MetadataCarryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("exiftool").isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
        m_folder = testsupport::makeTemporaryFolder(QStringLiteral("carry"));
        m_source = QDir(m_folder).filePath("source.jpg");
        ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/synthetic-makernote.jpg"), m_source));
        QFile::setPermissions(m_source, QFile::ReadOwner | QFile::WriteOwner);
        const QStringList edits = {
            "-overwrite_original",
            "-XMP-dc:Creator=Ana Lind",
            "-XMP-dc:Rights=© 2021 Ana Lind",
            "-XMP-dc:Description=Harbour at dawn",
            "-XMP-xmp:Rating=4",
            "-XMP-xmpMM:DocumentID=xmp.did:carry-test",
            "-XMP-xmpMM:HistoryAction=saved",
            "-XMP-xmpMM:HistorySoftwareAgent=Darkroom 2",
            "-IPTC:Keywords=harbour",
            "-IPTC:City=Bergen",
            "-IPTC:DateCreated=2021:06:07",
            "-IPTC:TimeCreated=08:09:10+02:00",
            "-IPTC:DigitalCreationDate=2021:06:07",
            "-IPTC:DigitalCreationTime=08:09:11+02:00",
            "-Comment=Shot from the pier",
            "-Photoshop:CopyrightFlag=1",
            "-Photoshop:URL=https://example.org/ana",
            "-GPSLatitude=60.39",
            "-GPSLatitudeRef=N",
            "-GPSLongitude=5.32",
            "-GPSLongitudeRef=E",
            m_source,
        };
        runTool("exiftool", edits);
        ASSERT_EQ(text(tagsOf(m_source), "Canon:OwnerName"), "Synthetic Owner") << "fixture";
    }

    // Writes the source's image as `type` with the source's dictionary changed by `edit`.
    QString convert(const QString &type, const QString &extension,
                    const std::function<void(QVariantMap &)> &edit = {})
    {
        const QString path = QDir(m_folder).filePath("out." + extension);
        QString why;
        const bool written = fixtures::convertCarryingMetadata(m_source, path, type, &why, edit);
        EXPECT_TRUE(written) << why.toStdString();
        return written ? path : QString();
    }

    QString m_folder;
    QString m_source;
};

// What survives a conversion to each format with the dictionary left as read. Formats without
// IPTC carry it in their XMP (the date and time of creation as photoshop:DateCreated); the
// comment is a JPEG's comment segment, a PNG's "Comment" text and a TIFF's image description;
// only JPEG and TIFF hold Photoshop resources, and TIFF its IPTC also in the IPTC-NAA tag.
TEST_F(MetadataCarryTest, SourceMetadataReachesEveryFormat)
{
    struct Case
    {
        const QString &type;
        const char *extension;
        bool iptc;
        const char *comment; // where the comment is, if anywhere
        bool photoshop;
    } cases[] = {
        {kUTTypeJPEG, "jpg", true, "File:Comment", true},
        {kUTTypeTIFF, "tif", true, "IFD0:ImageDescription", true},
        {kUTTypePNG, "png", true, "PNG:Comment", false},
        {kUTTypeHEIC, "heic", false, nullptr, false},
        {kUTTypeJPEG2000, "jp2", false, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        const QJsonObject tags = tagsOf(convert(c.type, c.extension));
        // XMP: creator, rights, description, rating and history.
        EXPECT_EQ(text(tags, "XMP-dc:Creator"), "Ana Lind");
        EXPECT_EQ(text(tags, "XMP-dc:Rights"), "© 2021 Ana Lind");
        EXPECT_EQ(text(tags, "XMP-dc:Description"), "Harbour at dawn");
        EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 4);
        EXPECT_EQ(text(tags, "XMP-xmpMM:HistoryAction"), "saved");
        EXPECT_EQ(text(tags, "XMP-xmpMM:DocumentID"), "xmp.did:carry-test");
        // The maker note, re-encoded by its maker's rules.
        EXPECT_EQ(text(tags, "Canon:OwnerName"), "Synthetic Owner");
        EXPECT_EQ(text(tags, "Canon:CanonFirmwareVersion"), "Firmware 9.8.7");
        EXPECT_EQ(tags.value("Canon:SerialNumber").toInt(), 4242);
        // Exif and GPS, with the unsigned rationals read as unsigned.
        EXPECT_EQ(text(tags, "ExifIFD:DateTimeOriginal"), "2021:06:07 08:09:10");
        EXPECT_NEAR(tags.value("GPS:GPSLatitude").toDouble(), 60.39, 1e-6);
        const QStringList white = text(tags, "IFD0:WhitePoint").split(' ');
        ASSERT_EQ(white.size(), 2);
        EXPECT_NEAR(white[0].toDouble(), 0.3127, 1e-6);
        EXPECT_NEAR(white[1].toDouble(), 0.329, 1e-6);
        EXPECT_EQ(text(tags, "IFD0:PrimaryChromaticities").split(' ').size(), 6);
        EXPECT_NEAR(text(tags, "IFD0:PrimaryChromaticities").split(' ').value(0).toDouble(), 0.64, 1e-6);
        // The written file's own facts.
        EXPECT_EQ(tags.value("ExifIFD:ExifImageWidth").toInt(), 24);
        EXPECT_FALSE(tags.contains("IFD1:ThumbnailLength"));
        if (c.iptc) {
            EXPECT_EQ(text(tags, "IPTC:TimeCreated"), "08:09:10+02:00");
            EXPECT_EQ(text(tags, "IPTC:DigitalCreationTime"), "08:09:11+02:00");
            EXPECT_EQ(text(tags, "IPTC:Keywords"), "harbour");
            if (c.type == kUTTypeTIFF) { // the second copy
                EXPECT_EQ(text(tags, "IPTC2:Keywords"), "harbour");
            }
        } else {
            EXPECT_EQ(text(tags, "XMP-photoshop:DateCreated"), "2021:06:07 08:09:10+02:00");
            EXPECT_EQ(text(tags, "XMP-dc:Subject"), "harbour");
        }
        if (c.comment) {
            EXPECT_EQ(text(tags, c.comment), "Shot from the pier");
        }
        for (const char *elsewhere : {"File:Comment", "PNG:Comment", "IFD0:ImageDescription"}) {
            if (!c.comment || std::strcmp(elsewhere, c.comment) != 0) {
                EXPECT_FALSE(tags.contains(QLatin1String(elsewhere))) << elsewhere;
            }
        }
        EXPECT_EQ(text(tags, "Photoshop:URL") == "https://example.org/ana", c.photoshop);
    }

    // The comment comes back from a TIFF and a PNG as a comment.
    for (const char *extension : {"tif", "png"}) {
        SCOPED_TRACE(extension);
        m_source = QDir(m_folder).filePath(QStringLiteral("out.") + extension);
        const QString again = QDir(m_folder).filePath(QStringLiteral("again-") + extension + ".jpg");
        ASSERT_TRUE(QFile::rename(convert(kUTTypeJPEG, "jpg"), again));
        EXPECT_EQ(text(tagsOf(again), "File:Comment"), "Shot from the pier");
    }
}

// What a stage set or removed wins over the source, in the Exif, the IPTC and the XMP alike.
TEST_F(MetadataCarryTest, DictionaryChangesWinOverTheSource)
{
    const auto edit = [](QVariantMap &properties) {
        properties.remove(kCGImagePropertyGPSDictionary);
        QVariantMap exif = properties.value(kCGImagePropertyExifDictionary).toMap();
        exif.remove(kCGImagePropertyExifMakerNote);
        exif.insert(kCGImagePropertyExifDateTimeOriginal, "2022:01:02 03:04:05");
        properties.insert(kCGImagePropertyExifDictionary, exif);
        QVariantMap iptc = properties.value(kCGImagePropertyIPTCDictionary).toMap();
        iptc.insert(kCGImagePropertyIPTCKeywords, QVariantList{"harbour", "boats"});
        iptc.insert(kCGImagePropertyIPTCStarRating, 2);
        iptc.remove(kCGImagePropertyIPTCCaptionAbstract); // read from the XMP description
        iptc.remove(kCGImagePropertyIPTCCopyrightNotice);  // read from the XMP rights
        properties.insert(kCGImagePropertyIPTCDictionary, iptc);
    };
    for (const auto &[type, extension] : {std::pair{kUTTypeJPEG, "jpg"}, std::pair{kUTTypeHEIC, "heic"}}) {
        SCOPED_TRACE(extension);
        const QJsonObject tags = tagsOf(convert(type, extension, edit));
        for (const char *gone : {"GPS:GPSLatitude", "Canon:OwnerName", "XMP-dc:Description", "XMP-dc:Rights",
                                    "Photoshop:URL", "Photoshop:CopyrightFlag"})
            EXPECT_FALSE(tags.contains(QLatin1String(gone))) << gone;
        EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 2);
        EXPECT_EQ(text(tags, "ExifIFD:DateTimeOriginal"), "2022:01:02 03:04:05");
        // JPEG writes keywords to its IPTC (its XMP had none); HEIC carries the IPTC as XMP.
        EXPECT_EQ(text(tags, type == kUTTypeJPEG ? "IPTC:Keywords" : "XMP-dc:Subject"), "harbour, boats");
        EXPECT_EQ(text(tags, "XMP-dc:Creator"), "Ana Lind");
        EXPECT_EQ(text(tags, "XMP-xmpMM:HistoryAction"), "saved");
    }
}

// Values the source holds only in its XMP stay in the XMP, whatever the IPTC gets.
TEST_F(MetadataCarryTest, XmpOnlyValuesStayInXmp)
{
    runTool("exiftool", {"-overwrite_original", "-IPTC:all=", "-XMP-photoshop:City=Tromsø", "-XMP-photoshop:Credit=Ana Lind",
                         "-XMP-photoshop:Headline=Northern lights", "-XMP-photoshop:Source=Own archive",
                         "-XMP-photoshop:DateCreated=2021:06:07 08:09:10+02:00", "-XMP-photoshop:Category=NAT",
                         m_source});
    for (const auto &[type, extension] : {std::pair{kUTTypeJPEG, "jpg"}, std::pair{kUTTypeTIFF, "tif"},
                                          std::pair{kUTTypePNG, "png"}}) {
        SCOPED_TRACE(extension);
        const QJsonObject tags = tagsOf(convert(type, extension));
        EXPECT_EQ(text(tags, "XMP-photoshop:City"), "Tromsø");
        EXPECT_EQ(text(tags, "XMP-photoshop:Credit"), "Ana Lind");
        EXPECT_EQ(text(tags, "XMP-photoshop:Headline"), "Northern lights");
        EXPECT_EQ(text(tags, "XMP-photoshop:Source"), "Own archive");
        EXPECT_EQ(text(tags, "XMP-photoshop:DateCreated"), "2021:06:07 08:09:10+02:00");
        EXPECT_EQ(text(tags, "XMP-photoshop:Category"), "NAT");
    }
}

QStringList g_metadataLines; // what the metadata reader's log category said

void keepMetadataLines(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QLatin1String(context.category) == QLatin1String("quillonx.platform.imageio.metadata"))
        g_metadataLines << text;
}

// A JPEG segment exiv2 refuses makes it refuse the whole file: an EXIF block that cannot be
// followed (its IFD0 placed past the block's end), a colour profile whose size field is raised
// past its segment or whose segment is cut. The photo is read and converted into every format
// with the blocks it holds beside that one, and the log says what was left behind. The damaged
// profile is not carried (other readers refuse it): the output holds a whole one.
TEST_F(MetadataCarryTest, ABlockExiv2RefusesIsLeftBehindAndTheOthersCarried)
{
    QFile file(m_source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const QByteArray icc = CGColorSpace::createWithName(kCGColorSpaceSRGB)->iccData();
    ASSERT_GE(icc.size(), 132);
    // The JPEG with `stored` bytes of `profile` in one ICC segment after its start.
    auto withProfile = [&](const QByteArray &profile, qsizetype stored) {
        QByteArray segment = QByteArray("\xff\xe2\0\0ICC_PROFILE\0\1\1", 18) + profile.left(stored);
        qToBigEndian(quint16(segment.size() - 2), segment.data() + 2);
        return QByteArray(whole).insert(2, segment);
    };
    QByteArray raised = icc;
    qToBigEndian(quint32(icc.size() + 1000), raised.data());
    const qsizetype tiff = whole.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    ASSERT_GE(tiff, 6);
    const QByteArray exifPast = QByteArray(whole).replace(
        tiff + 4, 4, whole.mid(tiff, 2) == "MM" ? QByteArray("\x7f\xff\xff\xf0", 4) : QByteArray("\xf0\xff\xff\x7f", 4));
    const struct
    {
        const char *what;
        QByteArray file;
        const char *leftBehind; // as the log names it
        bool exif;              // the EXIF block is whole
    } cases[] = {
        {"EXIF block's IFD0 past its end", exifPast, "EXIF block", false},
        {"profile's size field raised", withProfile(raised, raised.size()), "colour profile", true},
        {"profile's segment cut", withProfile(icc, icc.size() / 2), "colour profile", true},
    };
    const std::pair<const QString &, const char *> formats[] = {
        {kUTTypeJPEG, "jpg"}, {kUTTypeTIFF, "tif"}, {kUTTypePNG, "png"}, {kUTTypeHEIC, "heic"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(c.file) == c.file.size());
        file.close();
        const CGImageSourceRef read = CGImageSource::createWithURL(m_source);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->copyPropertiesAtIndex(0).value(kCGImagePropertyIPTCDictionary).toMap().value(kCGImagePropertyIPTCKeywords).toStringList(),
                  QStringList{QStringLiteral("harbour")});
        for (const auto &[type, extension] : formats) {
            SCOPED_TRACE(extension);
            g_metadataLines.clear();
            const QtMessageHandler previous = qInstallMessageHandler(keepMetadataLines);
            const QString output = convert(type, extension);
            qInstallMessageHandler(previous);
            ASSERT_EQ(g_metadataLines.size(), 1) << g_metadataLines.join('\n').toStdString();
            EXPECT_TRUE(g_metadataLines[0].contains(QLatin1String("source.jpg")) && g_metadataLines[0].contains(QLatin1String(c.leftBehind)))
                << g_metadataLines[0].toStdString();
            const QJsonObject tags = tagsOf(output);
            EXPECT_EQ(text(tags, type == kUTTypeHEIC ? "XMP-dc:Subject" : "IPTC:Keywords"), "harbour");
            EXPECT_EQ(text(tags, "XMP-dc:Creator"), "Ana Lind");
            if (c.exif) {
                EXPECT_EQ(text(tags, "IFD0:Make"), "Canon");
                EXPECT_EQ(text(tags, "IFD0:Model"), "Canon EOS Test");
                EXPECT_NEAR(tags.value("GPS:GPSLatitude").toDouble(), 60.39, 1e-6);
            } else {
                EXPECT_FALSE(tags.contains("Canon:OwnerName"));
            }
            EXPECT_FALSE(tags.contains("ExifTool:Warning")) << text(tags, "ExifTool:Warning").toStdString();
            const QByteArray profile = runTool("exiftool", {"-b", "-ICC_Profile", output});
            ASSERT_GE(profile.size(), 132);
            EXPECT_EQ(qFromBigEndian<quint32>(profile.constData()), quint32(profile.size()));
        }
    }
}

// An XMP packet as some cameras write it: one property named twice (an attribute and an
// element; a field of a history event), with `extra` added to the second description.
QByteArray cameraXmpPacket(const char *extra = "")
{
    return QByteArray(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
   xmp:Rating="3" xmp:Label="Red">
  <dc:creator><rdf:Seq><rdf:li>Ana Lind</rdf:li></rdf:Seq></dc:creator>
  <xmp:Rating>5</xmp:Rating>
 </rdf:Description>
 <rdf:Description rdf:about="" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
   xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource">
   <stEvt:action>saved</stEvt:action><stEvt:action>converted</stEvt:action>
  </rdf:li></rdf:Seq></xmpMM:History>)") +
           extra + R"(
 </rdf:Description>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
}

// Replaces the XMP of a JPEG with `packet`, byte for byte.
void setJpegXmp(const QString &path, const QByteArray &packet)
{
    runTool("exiftool", {"-overwrite_original", "-XMP:all=", path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
    QByteArray segment("\xff\xe1\0\0", 4);
    segment[2] = char((payload.size() + 2) >> 8);
    segment[3] = char((payload.size() + 2) & 0xff);
    bytes.insert(2, segment + payload);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A packet the XMP toolkit refuses for a repeated property is mended, the first of each
// standing, and read and carried into every format; one that does not decode even mended
// goes as it stands, unless the run removed something it may hold.
TEST_F(MetadataCarryTest, XmpWithRepeatedPropertyIsKept)
{
    setJpegXmp(m_source, cameraXmpPacket());
    ASSERT_EQ(text(tagsOf(m_source), "XMP-xmp:Label"), "Red") << "fixture";
    const CGImageSourceRef read = CGImageSource::createWithURL(m_source);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->copyPropertiesAtIndex(0).value(kCGImagePropertyIPTCDictionary).toMap()
                  .value(kCGImagePropertyIPTCStarRating).toInt(), 3);
    for (const auto &[type, extension] : {std::pair{kUTTypeJPEG, "jpg"}, std::pair{kUTTypeTIFF, "tif"},
                                          std::pair{kUTTypePNG, "png"}, std::pair{kUTTypeHEIC, "heic"},
                                          std::pair{kUTTypeJPEG2000, "jp2"}}) {
        SCOPED_TRACE(extension);
        const QJsonObject tags = tagsOf(convert(type, extension));
        EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 3);
        EXPECT_EQ(text(tags, "XMP-xmp:Label"), "Red");
        EXPECT_EQ(text(tags, "XMP-dc:Creator"), "Ana Lind");
        EXPECT_EQ(text(tags, "XMP-xmpMM:HistoryAction"), "saved");
    }

    // Literal XML inside a property: the toolkit refuses the packet however it is mended.
    setJpegXmp(m_source, cameraXmpPacket(R"(<dc:format rdf:parseType="Literal"><b>raw</b></dc:format>)"));
    for (const auto &[type, extension] : {std::pair{kUTTypeJPEG, "jpg"}, std::pair{kUTTypePNG, "png"},
                                          std::pair{kUTTypeHEIC, "heic"}}) {
        SCOPED_TRACE(extension);
        const QJsonObject tags = tagsOf(convert(type, extension));
        EXPECT_EQ(text(tags, "XMP-xmp:Label"), "Red");
        EXPECT_EQ(text(tags, "XMP-dc:Creator"), "Ana Lind");
    }
    const QJsonObject withoutGps =
        tagsOf(convert(kUTTypeJPEG, "jpg", [](QVariantMap &p) { p.remove(kCGImagePropertyGPSDictionary); }));
    EXPECT_FALSE(withoutGps.contains("XMP-xmp:Label"));
    EXPECT_FALSE(withoutGps.contains("GPS:GPSLatitude"));
}

// A property repeated once as a Bag and once as a Seq (as one photo manager writes its last
// keywords), and the same pair merged by a tool into one property holding both arrays: the
// toolkit refuses either packet whole; read mended, the rating and caption are there.
TEST_F(MetadataCarryTest, XmpWithPropertyRepeatedAsBagAndSeqIsRead)
{
    const char *head = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
   xmlns:MicrosoftPhoto="http://ns.microsoft.com/photo/1.0/">
  <xmp:Rating>3</xmp:Rating>
  <dc:description><rdf:Alt><rdf:li xml:lang="x-default">Harbour at dusk</rdf:li></rdf:Alt></dc:description>
  <MicrosoftPhoto:LastKeywordXMP><rdf:Bag><rdf:li>boat</rdf:li></rdf:Bag>)";
    const char *tail = R"(
 </rdf:Description>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    const struct
    {
        const char *what;
        QByteArray packet;
    } cases[] = {
        {"in two descriptions",
         QByteArray(head) + R"(</MicrosoftPhoto:LastKeywordXMP>
 </rdf:Description>
 <rdf:Description rdf:about="" xmlns:MicrosoftPhoto="http://ns.microsoft.com/photo/1.0/">
  <MicrosoftPhoto:LastKeywordXMP><rdf:Seq><rdf:li>boat</rdf:li></rdf:Seq></MicrosoftPhoto:LastKeywordXMP>)" + tail},
        {"merged into one property",
         QByteArray(head) + R"(<rdf:Seq><rdf:li>boat</rdf:li></rdf:Seq></MicrosoftPhoto:LastKeywordXMP>)" + tail},
    };
    for (const auto &[what, packet] : cases) {
        SCOPED_TRACE(what);
        setJpegXmp(m_source, packet);
        const CGImageSourceRef read = CGImageSource::createWithURL(m_source);
        ASSERT_TRUE(read);
        const QVariantMap iptc = read->copyPropertiesAtIndex(0).value(kCGImagePropertyIPTCDictionary).toMap();
        EXPECT_EQ(iptc.value(kCGImagePropertyIPTCStarRating).toInt(), 3);
        EXPECT_EQ(iptc.value(kCGImagePropertyIPTCCaptionAbstract).toString(), "Harbour at dusk");
        // The mended packet keeps the first of the pair.
        const QByteArray mended = platform::xmpPacketWithoutRepeatedProperties(packet);
        EXPECT_TRUE(mended.contains("<rdf:Bag")) << mended.constData();
        EXPECT_FALSE(mended.contains("<rdf:Seq")) << mended.constData();
        // Properties asked out go whole, every occurrence; the rest stays.
        const QByteArray without = platform::xmpPacketWithout(
            packet, {{QStringLiteral("http://ns.microsoft.com/photo/1.0/"), QStringLiteral("lastkeyword*")}});
        EXPECT_FALSE(without.contains("LastKeywordXMP")) << without.constData();
        EXPECT_TRUE(without.contains("Harbour at dusk")) << without.constData();
    }
}

// Properties asked out of a packet by namespace: a URI with or without the trailing slash
// some programs leave out, and a namespace no table knows by the prefix the packet declares;
// every other property stays as stored, also one of the same name in another namespace.
TEST(XmpPacket, PropertiesGoByNamespaceOrByTheirPrefix)
{
    const QByteArray packet = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:acme="http://example.com/ns/acme/1.0/" xmlns:exif="http://ns.adobe.com/exif/1.0/"
   xmlns:MicrosoftPhoto="http://ns.microsoft.com/photo/1.0/" acme:Make="CamCo" exif:MaxApertureValue="30/10">
  <exif:Make>CamCo</exif:Make>
  <exif:UserComment>   </exif:UserComment>
  <MicrosoftPhoto:Rating>99</MicrosoftPhoto:Rating>
 </rdf:Description>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    const struct
    {
        const char *what;
        platform::XmpPropertyPattern pattern;
        const char *gone;
    } cases[] = {
        {"by the URI", {QStringLiteral("http://ns.adobe.com/exif/1.0/"), QStringLiteral("Make")}, "</exif:Make>"},
        {"by the URI without its slash", {QStringLiteral("http://ns.microsoft.com/photo/1.0"), QStringLiteral("rating")},
         "</MicrosoftPhoto:Rating>"},
        {"by the prefix", {QString(), QStringLiteral("Make"), QStringLiteral("acme")}, "acme:Make="},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray without = platform::xmpPacketWithout(packet, {c.pattern});
        ASSERT_FALSE(without.isEmpty());
        EXPECT_FALSE(without.contains(c.gone)) << without.constData();
        int kept = 0;
        for (const char *property : {"CamCo</exif:Make>", "99</MicrosoftPhoto:Rating>", "acme:Make=\"CamCo\""})
            kept += without.contains(property) ? 1 : 0;
        EXPECT_EQ(kept, 2) << without.constData();
        EXPECT_TRUE(without.contains(R"(exif:MaxApertureValue="30/10")")) << without.constData();
        EXPECT_TRUE(without.contains(">   </exif:UserComment>")) << without.constData(); // a value of spaces
    }
    // No namespace and no prefix names nothing.
    EXPECT_TRUE(platform::xmpPacketWithout(packet, {{QString(), QStringLiteral("Make")}}).isEmpty());
}

// The extended XMP of a JPEG as its APP1 extension segments hold it: the GUID they name, the
// portions put together at their offsets, and how many segments there are; with the main
// packet that names it.
struct ExtendedXmp
{
    QByteArray guid;
    QByteArray packet;
    int segments = 0;
    QByteArray mainPacket;
};

ExtendedXmp extendedXmpOf(const QString &path)
{
    static const QByteArray signature("http://ns.adobe.com/xmp/extension/\0", 35);
    ExtendedXmp extended;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return extended;
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype at = 2; at + 4 <= bytes.size() && data[at] == 0xff && data[at + 1] != 0xda;) {
        const qsizetype length = qFromBigEndian<quint16>(data + at + 2);
        const QByteArray payload = bytes.mid(at + 4, length - 2);
        at += 2 + length;
        if (data[at - 2 - length + 1] != 0xe1)
            continue;
        if (payload.startsWith(QByteArray("http://ns.adobe.com/xap/1.0/", 29)))
            extended.mainPacket = payload.mid(29);
        if (!payload.startsWith(signature))
            continue;
        extended.guid = payload.mid(35, 32);
        const quint32 full = qFromBigEndian<quint32>(payload.constData() + 67);
        const quint32 offset = qFromBigEndian<quint32>(payload.constData() + 71);
        if (extended.packet.size() != qsizetype(full))
            extended.packet = QByteArray(qsizetype(full), '\0');
        extended.packet.replace(offset, payload.size() - 75, payload.mid(75));
        ++extended.segments;
    }
    return extended;
}

// XMP larger than one JPEG segment: the source JPEG holds the rest as extended XMP (exiftool
// moves the keywords there). It is read with the main packet, carried into every format, and
// split again into a main packet and extension segments, with a GUID that is the extension's
// MD5 digest, where the output is a JPEG; the other formats hold one packet.
TEST_F(MetadataCarryTest, ExtendedXmpIsReadAndCarried)
{
    QStringList keywords;
    for (int i = 0; i < 900; ++i) // exiftool lists up to 1000 items
        keywords << QStringLiteral("harbour-%1 from the archive of Ana Lind, photographed at dawn from the pier at Bergen")
                        .arg(i, 4, 10, QLatin1Char('0'));
    QFile arguments(QDir(m_folder).filePath("keywords.args"));
    ASSERT_TRUE(arguments.open(QIODevice::WriteOnly));
    arguments.write("-overwrite_original\n-IPTC:Keywords=\n-XMP-photoshop:Headline=Northern lights\n");
    for (const QString &keyword : keywords)
        arguments.write("-XMP-dc:Subject=" + keyword.toUtf8() + '\n');
    arguments.close();
    runTool("exiftool", {"-@", arguments.fileName(), m_source});
    const QJsonObject before = tagsOf(m_source);
    ASSERT_FALSE(text(before, "XMP-xmpNote:HasExtendedXMP").isEmpty()) << "fixture";
    ASSERT_EQ(before.value("XMP-dc:Subject").toArray().size(), keywords.size()) << "fixture";

    const CGImageSourceRef read = CGImageSource::createWithURL(m_source);
    ASSERT_TRUE(read);
    const auto keywordsOf = [](const CGImageSourceRef &source) {
        return source->copyPropertiesAtIndex(0).value(kCGImagePropertyIPTCDictionary).toMap()
            .value(kCGImagePropertyIPTCKeywords).toStringList();
    };
    const QStringList readKeywords = keywordsOf(read);
    EXPECT_TRUE(readKeywords == keywords) << readKeywords.size() << " keywords read";

    for (const auto &[type, extension] : {std::pair{kUTTypeJPEG, "jpg"}, std::pair{kUTTypeTIFF, "tif"},
                                          std::pair{kUTTypePNG, "png"}, std::pair{kUTTypeHEIC, "heic"},
                                          std::pair{kUTTypeJPEG2000, "jp2"}}) {
        SCOPED_TRACE(extension);
        const QString path = convert(type, extension);
        const QJsonObject tags = tagsOf(path);
        QStringList written;
        for (const QJsonValue &keyword : tags.value("XMP-dc:Subject").toArray())
            written << keyword.toString();
        EXPECT_TRUE(written == keywords) << written.size() << " keywords written";
        EXPECT_EQ(text(tags, "XMP-photoshop:Headline"), "Northern lights");
        EXPECT_EQ(text(tags, "XMP-dc:Creator"), "Ana Lind");
        const ExtendedXmp extended = extendedXmpOf(path);
        if (type == kUTTypeJPEG) {
            EXPECT_GE(extended.segments, 2);
            EXPECT_EQ(text(tags, "XMP-xmpNote:HasExtendedXMP").toLatin1(), extended.guid);
            EXPECT_EQ(QCryptographicHash::hash(extended.packet, QCryptographicHash::Md5).toHex().toUpper(),
                      extended.guid);
            // Read back by this program as one packet again.
            const CGImageSourceRef again = CGImageSource::createWithURL(path);
            ASSERT_TRUE(again);
            const QStringList readBack = keywordsOf(again);
            EXPECT_TRUE(readBack == keywords) << readBack.size() << " keywords read back";
        } else {
            EXPECT_FALSE(tags.contains("XMP-xmpNote:HasExtendedXMP"));
        }
    }

    // Keywords a stage set replace the extended ones, and the XMP fits one segment again.
    const QJsonObject edited = tagsOf(convert(kUTTypeJPEG, "jpg", [](QVariantMap &properties) {
        QVariantMap iptc = properties.value(kCGImagePropertyIPTCDictionary).toMap();
        iptc.insert(kCGImagePropertyIPTCKeywords, QVariantList{"boats"});
        properties.insert(kCGImagePropertyIPTCDictionary, iptc);
    }));
    EXPECT_EQ(text(edited, "XMP-dc:Subject"), "boats");
    EXPECT_FALSE(edited.contains("XMP-xmpNote:HasExtendedXMP"));
    EXPECT_EQ(text(edited, "XMP-photoshop:Headline"), "Northern lights");
}

// A packet that does not decode and is larger than one JPEG segment. A JPEG source cannot
// hold one in a single segment (a segment's length is 16 bits), so the first source is a
// TIFF, whose XMLPacket tag holds a packet of any size. A JPEG output carries it undecoded as
// extended XMP behind a main packet that names it; the other formats hold it as one packet,
// byte for byte. The JPEG so made, converted again, carries the same packet.
TEST_F(MetadataCarryTest, LargeUndecodableXmpIsCarried)
{
    // Malformed: the format's closing tag is misspelt.
    const QByteArray packet = cameraXmpPacket(("<dc:format>" + QByteArray(70000, 'x') + "</dc:fmt>").constData());
    const QString packetFile = QDir(m_folder).filePath("packet.xmp");
    {
        QFile file(packetFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(packet);
    }
    const QString tiff = QDir(m_folder).filePath("source.tif");
    ASSERT_TRUE(QFile::rename(convert(kUTTypeTIFF, "tif"), tiff));
    runTool("exiftool", {"-overwrite_original", "-XMP<=" + packetFile, tiff});
    ASSERT_EQ(runTool("exiftool", {"-b", "-XMP", tiff}), packet) << "fixture";
    ASSERT_TRUE(text(tagsOf(tiff), "ExifTool:Warning").startsWith("XMP format error")) << "fixture";
    const QString jpeg = QDir(m_folder).filePath("from-tiff.jpg");

    for (const QString &source : {tiff, jpeg}) {
        SCOPED_TRACE(source == tiff ? "from the TIFF" : "from the JPEG made from it");
        m_source = source;
        for (const auto &[type, extension] : {std::pair{kUTTypeJPEG, "jpg"}, std::pair{kUTTypeTIFF, "tif"},
                                              std::pair{kUTTypePNG, "png"}, std::pair{kUTTypeHEIC, "heic"},
                                              std::pair{kUTTypeJPEG2000, "jp2"}}) {
            SCOPED_TRACE(extension);
            const QString path = convert(type, extension);
            const CGImageSourceRef written = CGImageSource::createWithURL(path);
            ASSERT_TRUE(written);
            EXPECT_TRUE(written->createImageAtIndex(0));
            const QJsonObject tags = tagsOf(path);
            EXPECT_EQ(text(tags, "Canon:OwnerName"), "Synthetic Owner") << "the rest of the metadata goes along";
            const ExtendedXmp extended = extendedXmpOf(path);
            if (type == kUTTypeJPEG) {
                EXPECT_GE(extended.segments, 2);
                EXPECT_TRUE(extended.packet == packet) << extended.packet.size() << " bytes reassembled";
                EXPECT_EQ(QCryptographicHash::hash(packet, QCryptographicHash::Md5).toHex().toUpper(), extended.guid);
                // The main packet is valid XMP that names the extension and holds nothing else.
                const QString mainFile = QDir(m_folder).filePath("main.xmp");
                {
                    QFile file(mainFile);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(extended.mainPacket);
                }
                const QJsonObject main = tagsOf(mainFile);
                EXPECT_FALSE(main.contains("ExifTool:Warning")) << text(main, "ExifTool:Warning").toStdString();
                QStringList properties;
                for (const QString &name : main.keys())
                    if (name.startsWith("XMP-") && !name.startsWith("XMP-x:"))
                        properties << name;
                EXPECT_EQ(properties, QStringList{"XMP-xmpNote:HasExtendedXMP"});
                EXPECT_EQ(text(main, "XMP-xmpNote:HasExtendedXMP").toLatin1(), extended.guid);
                if (source == tiff) { // the next source
                    ASSERT_TRUE(QFile::copy(path, jpeg));
                }
            } else {
                EXPECT_EQ(extended.segments, 0);
                EXPECT_EQ(runTool("exiftool", {"-b", "-XMP", path}), packet);
            }
        }
    }
}

// A CMYK image: the JPEG thumbnail asked for is made (in sRGB, as thumbnails are read), and
// JPEG 2000 holds sRGB pixels with a profile plain JP2 readers accept, colours kept.
TEST_F(MetadataCarryTest, CmykThumbnailAndPlainJp2)
{
    const size_t w = 200, h = 120;
    QByteArray ink(qsizetype(w * h * 4), Qt::Uninitialized);
    for (size_t i = 0; i < w * h; ++i) {
        ink[qsizetype(4 * i)] = char(i % w * 255 / w); // cyan ramp
        ink[qsizetype(4 * i + 1)] = char(40);
        ink[qsizetype(4 * i + 2)] = char(i / w * 255 / h);
        ink[qsizetype(4 * i + 3)] = char(10);
    }
    const CGColorSpaceRef cmyk = CGColorSpace::createWithName(kCGColorSpaceGenericCMYK);
    const CGImageRef image = CGImage::create(w, h, 8, 32, w * 4, cmyk, kCGImageAlphaNone, ink);
    ASSERT_TRUE(image);

    const QString jpeg = QDir(m_folder).filePath("cmyk.jpg");
    auto destination = MCImageDestination::createWithURL(jpeg, kUTTypeJPEG, 1);
    destination->addImage(image, {{kCGImageDestinationEmbedThumbnail, true}});
    MCError error;
    ASSERT_TRUE(destination->finalize(&error)) << error.toString().toStdString();
    const QByteArray thumbnail = runTool("exiftool", {"-b", "-ThumbnailImage", jpeg});
    ASSERT_FALSE(thumbnail.isEmpty());
    const CGImageSourceRef thumbSource = CGImageSource::createWithData(thumbnail);
    ASSERT_TRUE(thumbSource);
    const CGImageRef small = thumbSource->createImageAtIndex(0);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->colorSpace()->model(), kCGColorSpaceModelRGB);
    EXPECT_EQ(small->width(), 160u);

    const QString jp2 = QDir(m_folder).filePath("cmyk.jp2");
    destination = MCImageDestination::createWithURL(jp2, kUTTypeJPEG2000, 1);
    destination->addImage(image, {});
    ASSERT_TRUE(destination->finalize(&error)) << error.toString().toStdString();
    QFile file(jp2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype colr = bytes.indexOf("colr");
    ASSERT_GE(colr, 0);
    EXPECT_EQ(bytes[colr + 4], 2) << "a restricted ICC profile";
    EXPECT_EQ(bytes.mid(colr + 7 + 16, 4), "RGB ") << "the profile's colour space";

    // The pixels are the CMYK colours as sRGB.
    const CGImageSourceRef source = CGImageSource::createWithURL(jp2);
    ASSERT_TRUE(source);
    const CGImageRef read = source->createImageAtIndex(0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->colorSpace()->model(), kCGColorSpaceModelRGB);
    const CGColorSpaceRef sRGB = CGColorSpace::createWithName(kCGColorSpaceSRGB);
    CGContextRef expected = CGContext::createBitmap(nullptr, w, h, 8, 0, sRGB, kCGImageAlphaNoneSkipLast);
    ASSERT_TRUE(expected);
    expected->setBlendMode(kCGBlendModeCopy);
    ASSERT_TRUE(expected->drawImage(QRectF(0, 0, double(w), double(h)), image));
    const CGImageRef reference = expected->createImage();
    const size_t channels = read->bitsPerPixel() / 8;
    for (size_t y : {size_t(5), h / 2, h - 3})
        for (size_t x : {size_t(2), w / 3, w - 1})
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(read->row(y)[x * channels + c], reference->row(y)[x * 4 + c], 3) << x << "," << y;
}

// libheif names its brands once per coded image; a HEIC with a thumbnail names each once and
// still reads (item locations moved with the shorter file type box).
TEST_F(MetadataCarryTest, HeicWithThumbnailListsBrandsOnce)
{
    const CGImageSourceRef photo = CGImageSource::createWithURL(m_source);
    ASSERT_TRUE(photo);
    const CGImageRef small = photo->createImageAtIndex(0);
    CGContextRef context = CGContext::createBitmap(nullptr, 640, 400, 8, 0, CGColorSpace::createWithName(kCGColorSpaceSRGB),
                                                   kCGImageAlphaNoneSkipLast);
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->drawImage(QRectF(0, 0, 640, 400), small));
    const QString path = QDir(m_folder).filePath("thumb.heic");
    auto destination = MCImageDestination::createWithURL(path, kUTTypeHEIC, 1);
    QVariantMap properties = photo->copyPropertiesAtIndex(0);
    properties.insert(kCGImageDestinationEmbedThumbnail, true);
    properties.insert(kMCImageDestinationMetadataSource, m_source);
    destination->addImage(context->createImage(), properties);
    MCError error;
    ASSERT_TRUE(destination->finalize(&error)) << error.toString().toStdString();
    const QJsonObject tags = tagsOf(path);
    const QStringList brands = text(tags, "QuickTime:CompatibleBrands").split(", ");
    EXPECT_EQ(brands.size(), QSet<QString>(brands.begin(), brands.end()).size()) << brands.join(' ').toStdString();
    EXPECT_TRUE(brands.contains("heic"));
    EXPECT_EQ(text(tags, "Canon:OwnerName"), "Synthetic Owner");
    const CGImageSourceRef back = CGImageSource::createWithURL(path);
    ASSERT_TRUE(back);
    const CGImageRef image = back->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 640u);
    EXPECT_TRUE(back->createThumbnailAtIndex(0, {}));
}

// The chunks of a one-pixel gray PNG that its text chunks stand between.
struct PngFrame
{
    QByteArray signature, header, data, end;
};

PngFrame pngFrame()
{
    using testsupport::pngChunk;
    return {QByteArray("\x89PNG\r\n\x1a\n", 8), pngChunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13)),
            pngChunk("IDAT", "pixels"), pngChunk("IEND", {})};
}

} // namespace

// Text chunks go by their keyword, of every kind and wherever they stand; every other byte
// stays, also what follows the image. A PNG that cannot be walked to its end is left alone.
TEST(PngText, ChunksGoByTheirKeywordAndNothingElseChanges)
{
    using testsupport::pngChunk;
    const auto [signature, header, data, end] = pngFrame();
    const QByteArray created = pngChunk("tEXt", QByteArray("date:create\0", 12) + "2012-06-29T09:54:42-04:00");
    const QByteArray modified = pngChunk("zTXt", QByteArray("date:modify\0\0", 13) + "compressed");
    const QByteArray timestamp = pngChunk("iTXt", QByteArray("date:timestamp\0\0\0\0\0", 19) + "2012-06-29T13:54:42Z");
    const QByteArray software = pngChunk("tEXt", QByteArray("Software\0", 9) + "date: today");
    const QByteArray png = signature + header + created + data + modified + software + timestamp + end;
    const auto dated = [](QByteArrayView keyword) { return keyword.startsWith("date:"); };
    struct Case
    {
        const char *what;
        QByteArray png;
        QByteArray expected; // empty: left alone
    };
    const Case cases[] = {
        {"every kind, before and after the image data", png, signature + header + data + software + end},
        {"bytes after the end", png + "trailer", signature + header + data + software + end + "trailer"},
        {"nothing to take", signature + header + data + software + end, {}},
        {"chunks that break off", png.chopped(13), {}},
        {"no PNG", "GIF89a" + png.mid(6), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::pngWithoutTextChunks(c.png, dated), c.expected);
    }
}

// A text chunk changed keeps its kind, compression, language, translated keyword and place; a
// text plain Latin-1 cannot hold makes a plain chunk international. Every other chunk stays
// byte for byte.
TEST(PngText, AChangedTextKeepsItsChunk)
{
    using testsupport::pngChunk;
    const auto [signature, header, data, end] = pngFrame();
    const QByteArray author = pngChunk("tEXt", QByteArray("Author\0", 7) + "Jo Maker");
    const QByteArray source = pngChunk("zTXt", QByteArray("Source\0\0", 8) + qCompress("SONY NEX-3N").mid(4));
    const QByteArray copyright =
        pngChunk("iTXt", QByteArray("Copyright\0\1\0de\0Urheberrecht\0", 28) + qCompress("\xc2\xa9 Jo").mid(4));
    const QByteArray software = pngChunk("tEXt", QByteArray("Software\0", 9) + "Converter 7");
    const QByteArray png = signature + header + author + source + data + copyright + software + end;
    const QList<platform::PngText> texts = platform::pngTexts(png);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.at(1).text, QStringLiteral("SONY NEX-3N"));
    EXPECT_EQ(texts.at(2).language, "de");
    EXPECT_EQ(texts.at(2).translatedKeyword, QStringLiteral("Urheberrecht"));
    EXPECT_EQ(texts.at(2).text, QStringLiteral("© Jo"));

    auto replacing = [](QByteArray keyword, QString text) {
        return [=](const platform::PngText &chunk) {
            return chunk.keyword == keyword ? platform::PngTextChange{platform::PngTextChange::Replace, text}
                                            : platform::PngTextChange{};
        };
    };
    struct Case
    {
        const char *what;
        std::function<platform::PngTextChange(const platform::PngText &)> change;
        std::optional<QByteArray> expected; // empty: left alone; none: compressed anew, read back
    };
    const Case cases[] = {
        {"plain", replacing("Author", QStringLiteral("Ann Øther")),
         signature + header + pngChunk("tEXt", QByteArray("Author\0Ann \xd8ther", 16)) + source + data + copyright + software + end},
        {"plain, beyond Latin-1", replacing("Author", QStringLiteral("安")),
         signature + header + pngChunk("iTXt", QByteArray("Author\0\0\0\0\0", 11) + QStringLiteral("安").toUtf8()) + source + data +
             copyright + software + end},
        {"compressed", replacing("Source", QStringLiteral("X")), std::nullopt},
        {"international, compressed", replacing("Copyright", QStringLiteral("(c) Ann")), std::nullopt},
        {"removed", [](const platform::PngText &chunk) {
             return platform::PngTextChange{chunk.keyword == "Source" ? platform::PngTextChange::Remove : platform::PngTextChange::Keep, {}};
         }, signature + header + author + data + copyright + software + end},
        {"the same text", replacing("Author", QStringLiteral("Jo Maker")), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray changed = platform::pngWithChangedTexts(png, c.change);
        if (c.expected) {
            EXPECT_EQ(changed, *c.expected);
            continue;
        }
        // Compressed anew: the chunk reads back with the new text in the same form and place.
        ASSERT_FALSE(changed.isEmpty());
        const QList<platform::PngText> after = platform::pngTexts(changed);
        ASSERT_EQ(after.size(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const platform::PngText &was = texts.at(i), &is = after.at(i);
            EXPECT_EQ(is.kind + is.keyword + is.language, was.kind + was.keyword + was.language);
            EXPECT_EQ(is.compressed, was.compressed);
            EXPECT_EQ(is.translatedKeyword, was.translatedKeyword);
            const platform::PngTextChange asked = c.change(was);
            EXPECT_EQ(is.text, asked.kind == platform::PngTextChange::Replace ? asked.text : was.text);
        }
        EXPECT_TRUE(changed.startsWith(signature + header + author));
        EXPECT_TRUE(changed.endsWith(software + end));
    }
    EXPECT_TRUE(platform::pngWithChangedTexts(png.chopped(13), replacing("Author", QStringLiteral("X"))).isEmpty());
}

// ImageMagick's raw XMP profile, in any kind of text chunk, becomes the standard XMP chunk in
// its place, holding the packet as it was; every other byte stays. A profile that does not
// decode whole, or a file that holds XMP elsewhere too, is left as it is.
TEST(PngText, ARawXmpProfileBecomesTheStandardXmpChunk)
{
    using testsupport::pngChunk;
    const auto [signature, header, data, end] = pngFrame();
    const QByteArray packet = QStringLiteral("<?xpacket begin='\uFEFF'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                                             "<dc:creator>Jo Maker</dc:creator><dc:rights>\u00A9 Jo</dc:rights>"
                                             "</x:xmpmeta><?xpacket end='w'?>")
                                  .toUtf8();
    // The profile's text as ImageMagick writes it: its name, its length right-justified to eight
    // places and the bytes as hexadecimal digits, 72 to a line.
    const auto profile = [](const QByteArray &bytes, qsizetype length, QByteArray hex = {}) {
        if (hex.isEmpty())
            hex = bytes.toHex();
        QByteArray text = "\nxmp\n" + QByteArray::number(length).rightJustified(8, ' ') + '\n';
        for (qsizetype at = 0; at < hex.size(); at += 72)
            text += hex.mid(at, 72) + '\n';
        return text;
    };
    const QByteArray keyword("Raw profile type xmp\0", 21);
    const QByteArray good = profile(packet, packet.size());
    const QByteArray raw = pngChunk("zTXt", keyword + '\0' + qCompress(good).mid(4));
    const QByteArray software = pngChunk("tEXt", QByteArray("Software\0", 9) + "Converter 7");
    const QByteArray standard = pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet);
    const QByteArray moved = signature + header + standard + data + software + end;
    QByteArray badHex = packet.toHex();
    badHex[40] = 'g';
    struct Case
    {
        const char *what;
        QByteArray png;
        QByteArray expected; // empty: left alone
    };
    const Case cases[] = {
        {"compressed, as ImageMagick writes it", signature + header + raw + data + software + end, moved},
        {"plain text", signature + header + pngChunk("tEXt", keyword + good) + data + software + end, moved},
        {"international text", signature + header + pngChunk("iTXt", keyword + QByteArray(4, '\0') + good) + data + software + end,
         moved},
        {"a small initial", signature + header + pngChunk("tEXt", "r" + keyword.mid(1) + good) + data + software + end,
         moved},
        {"bytes after the end", signature + header + raw + data + software + end + "trailer", moved + "trailer"},
        {"a name exiftool does not read as XMP",
         signature + header + pngChunk("tEXt", QByteArray("Raw profile type XMP\0", 21) + good) + data + end, {}},
        {"a digit that is no hexadecimal one",
         signature + header + pngChunk("tEXt", keyword + profile(packet, packet.size(), badHex)) + data + end, {}},
        {"longer than its digits", signature + header + pngChunk("tEXt", keyword + profile(packet, packet.size() + 1)) + data + end,
         {}},
        {"shorter than its digits",
         signature + header + pngChunk("tEXt", keyword + profile(packet, packet.size() - 1)) + data + end, {}},
        {"a packet that is no UTF-8",
         signature + header + pngChunk("tEXt", keyword + profile("<x:xmpmeta>\xff</x:xmpmeta>", 25)) + data + end, {}},
        {"compressed text that does not inflate",
         signature + header + pngChunk("zTXt", keyword + '\0' + qCompress(good).mid(4).chopped(8)) + data + end, {}},
        {"the standard chunk beside it", signature + header + raw + data + standard + end, {}},
        {"two raw profiles", signature + header + raw + data + raw + end, {}},
        {"the standard chunk alone", moved, {}},
        {"chunks that break off", (signature + header + raw + data + end).chopped(13), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::pngWithStandardXmp(c.png), c.expected);
    }
    const QList<platform::PngText> texts = platform::pngTexts(moved);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0).text.toUtf8(), packet);
}

// A property the metadata tool has no name for takes a new text in place, as an attribute or an
// element; one that holds an array stays as it is.
TEST(XmpPacketMend, ASimplePropertyTakesANewTextInPlace)
{
    const QByteArray packet = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:DateTimeDigitized="2016:03:14 09:26:53">
  <exif:DateTime>2016:03:14 09:26:53</exif:DateTime>
  <exif:ISOSpeedRatings><rdf:Seq><rdf:li>200</rdf:li></rdf:Seq></exif:ISOSpeedRatings>
 </rdf:Description>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    const QString exif = QStringLiteral("http://ns.adobe.com/exif/1.0/");
    auto property = [&](const char *name) { return platform::XmpPropertyPattern{exif, QString::fromLatin1(name), {}}; };
    const QByteArray edited = platform::xmpPacketEdited(
        packet, {}, {{property("DateTime"), QStringLiteral("2016:03:15 09:26:53")}, {property("DateTimeDigitized"), QStringLiteral("2016:03:15 09:26:53")},
                     {property("ISOSpeedRatings"), QStringLiteral("400")}});
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_TRUE(edited.contains(">2016:03:15 09:26:53</exif:DateTime>")) << edited.constData();
    EXPECT_TRUE(edited.contains("exif:DateTimeDigitized=\"2016:03:15 09:26:53\"")) << edited.constData();
    EXPECT_TRUE(edited.contains(">200</rdf:li>")) << edited.constData();
    EXPECT_FALSE(edited.contains("400")) << edited.constData();
    // The same text changes nothing.
    EXPECT_TRUE(platform::xmpPacketEdited(packet, {}, {{property("DateTime"), QStringLiteral("2016:03:14 09:26:53")}}).isEmpty());
}

// A date set in the packet keeps the form it is stored in: the tool lists an ISO date in the
// Exif form, so the new text comes in that form and takes the ISO one where the old text has it,
// zone, fraction and precision as given; an Exif-form date stays in that form.
TEST(XmpPacketMend, ADateKeepsTheFormItIsStoredIn)
{
    const QByteArray packet = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:DateTimeDigitized="2016-03-14T09:26">
  <exif:DateTime>2016-03-14T09:26:53.5-07:00</exif:DateTime>
  <exif:DateTimeOriginal>2016:03:14 09:26:53</exif:DateTimeOriginal>
 </rdf:Description>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    const QString exif = QStringLiteral("http://ns.adobe.com/exif/1.0/");
    auto date = [&](const char *name, const char *text) {
        return platform::XmpPropertyText{{exif, QString::fromLatin1(name), {}}, QString::fromLatin1(text), true};
    };
    const QByteArray edited = platform::xmpPacketEdited(packet, {},
                                                        {date("DateTime", "2016:03:15 11:26:53.5-07:00"),
                                                         date("DateTimeDigitized", "2016:03:15 11:26"),
                                                         date("DateTimeOriginal", "2016:03:15 11:26:53")});
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_TRUE(edited.contains(">2016-03-15T11:26:53.5-07:00</exif:DateTime>")) << edited.constData();
    EXPECT_TRUE(edited.contains("exif:DateTimeDigitized=\"2016-03-15T11:26\"")) << edited.constData();
    EXPECT_TRUE(edited.contains(">2016:03:15 11:26:53</exif:DateTimeOriginal>")) << edited.constData();
    // The same moment in the other form changes nothing.
    EXPECT_TRUE(platform::xmpPacketEdited(packet, {}, {date("DateTime", "2016:03:14 09:26:53.5-07:00")}).isEmpty());
}

// The metadata of a JPEG source is read from its segments before the scan: how much of a
// file's first bytes that takes, and when the whole file is read instead.
TEST(MetadataSourceHead, AJpegSourceIsReadUpToItsScan)
{
    const auto segment = [](uchar marker, const QByteArray &payload) {
        QByteArray out("\xff", 1);
        out += char(marker);
        const quint16 length = quint16(payload.size() + 2);
        out += char(length >> 8);
        out += char(length & 0xff);
        return out + payload;
    };
    const QByteArray start("\xff\xd8", 2);
    const QByteArray app1 = segment(0xe1, QByteArray("Exif\0\0", 6) + QByteArray(300, 'x'));
    const QByteArray scanHeader = segment(0xda, QByteArray(10, '\1'));
    const QByteArray jpeg = start + app1 + segment(0xfe, "a comment") + scanHeader + QByteArray(5000, '\x55');
    const qsizetype throughScan = start.size() + app1.size() + segment(0xfe, "a comment").size() + scanHeader.size();
    const struct
    {
        const char *name;
        QByteArray head;
        qsizetype expected;
    } cases[] = {
        {"the whole photo", jpeg, throughScan},
        {"up to the scan header's end", jpeg.left(throughScan), throughScan},
        {"the scan header cut", jpeg.left(throughScan - 3), 0},
        {"a segment cut", jpeg.left(100), 0},
        {"the image ends before a scan", start + app1 + QByteArray("\xff\xd9\0\0", 4), start.size() + app1.size() + 2},
        {"no JPEG", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, '\0'), -1},
        {"broken segments", start + QByteArray("\x12\x34\x56\x78", 4), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::metadataLengthOfFileHead(c.head), c.expected) << c.name;
}

// A field asked out of a structure goes wherever the structure holds it, the rest staying. A
// packet nested far deeper than any metadata (a damaged or hostile one) is no packet to edit:
// nothing comes of it, at once, rather than a walk down the stack until it runs out.
TEST(XmpPacket, FieldsGoFromTheirStructureAtAnyRealDepth)
{
    const QByteArray head = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 <rdf:Description rdf:about="" xmlns:dwc="http://rs.tdwg.org/dwc/index.htm"><dwc:dctermsLocation rdf:parseType="Resource">)";
    const QByteArray tail = "</dwc:dctermsLocation></rdf:Description></rdf:RDF></x:xmpmeta>";
    platform::XmpPropertyPattern pattern{QStringLiteral("http://rs.tdwg.org/dwc/index.htm"), QStringLiteral("dctermsLocation")};
    pattern.field = QStringLiteral("decimalLatitude");
    const QByteArray packet = head + "<dwc:decimalLatitude>-41.0983423</dwc:decimalLatitude><dwc:locality>Bariloche</dwc:locality>" + tail;
    const QByteArray without = platform::xmpPacketWithout(packet, {pattern});
    EXPECT_FALSE(without.contains("-41.0983423")) << without.constData();
    EXPECT_TRUE(without.contains("Bariloche")) << without.constData();

    QByteArray deep = head;
    const int depth = 200000;
    for (int i = 0; i < depth; ++i)
        deep += "<dwc:x rdf:parseType=\"Resource\">";
    deep += "<dwc:decimalLatitude>-41.0983423</dwc:decimalLatitude>";
    for (int i = 0; i < depth; ++i)
        deep += "</dwc:x>";
    deep += tail;
    EXPECT_TRUE(platform::xmpPacketWithout(deep, {pattern}).isEmpty());
    EXPECT_TRUE(platform::xmpPacketWithoutRepeatedProperties(deep).isEmpty());
}

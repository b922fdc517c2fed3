// The conversion's metadata stages reach every copy other programs keep of a value: a photo
// with Windows' XP tags, ACDSee's fields, every keyword list, the IPTC Extension's locations
// with coordinates and a photo manager's XMP (IFD0 tags in the exif namespace, an edit history)
// is converted into JPEG, TIFF, PNG, HEIC and JPEG 2000 by each stage, and `exiftool -a -u -G1`
// reads the result: nothing removed and no old value of a set one is readable.
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "app/stages/MCConvertKeywords.h"
#include "app/stages/MCConvertOwnerInfo.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/app/engine/pipeline/PipelineTestSupport.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/KeywordListRows.h"
#include "tests/support/MakerNoteClock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace {

// A photo manager's packet (the shape digiKam, ACDSee, Lightroom and Windows leave): the IFD0
// tags copied into the tiff and exif namespaces, the position in the exif namespace with a
// destination, the IPTC Extension's locations with coordinates, an edit history naming the
// moment, the file and the user's folder, the keyword lists of other programs, and the creator's
// contact details a metadata template fills in.
const char kPacket[] = R"(<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about=''
  xmlns:tiff='http://ns.adobe.com/tiff/1.0/' xmlns:exif='http://ns.adobe.com/exif/1.0/'
  xmlns:exifEX='http://cipa.jp/exif/1.0/' xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'
  xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'
  xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmlns:digiKam='http://www.digikam.org/ns/1.0/'
  xmlns:MicrosoftPhoto='http://ns.microsoft.com/photo/1.0/' xmlns:lr='http://ns.adobe.com/lightroom/1.0/'
  xmlns:mediapro='http://ns.iview-multimedia.com/mediapro/1.0/' xmlns:acdsee='http://ns.acdsee.com/iptc/1.0/'
  xmlns:prism='http://prismstandard.org/namespaces/basic/2.0/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'
  xmlns:mwg-kw='http://www.metadataworkinggroup.com/schemas/keywords/'
  xmlns:Iptc4xmpExt='http://iptc.org/std/Iptc4xmpExt/2008-02-29/' xmlns:dwc='http://rs.tdwg.org/dwc/index.htm'
  xmlns:photomechanic='http://ns.camerabits.com/photomechanic/1.0/' xmlns:plus='http://ns.useplus.org/ldf/xmp/1.0/'
  xmlns:Iptc4xmpCore='http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/'>
  <tiff:Make>SecretMake</tiff:Make>
  <tiff:Model>SecretModel</tiff:Model>
  <tiff:Software>OldSoft 1.0</tiff:Software>
  <tiff:Artist>Old Owner</tiff:Artist>
  <tiff:Copyright>(c) Old Holder</tiff:Copyright>
  <tiff:DateTime>2014-04-29T14:25:26</tiff:DateTime>
  <exif:Make>SecretMake</exif:Make>
  <exif:Model>SecretModel</exif:Model>
  <exif:Software>OldSoft 1.0</exif:Software>
  <exif:Artist>Old Owner</exif:Artist>
  <exif:DocumentName>OLDDOC-0001.JPG</exif:DocumentName>
  <exif:ImageDescription>Aarhus by SecretModel</exif:ImageDescription>
  <exif:HostComputer>oldhost</exif:HostComputer>
  <exif:DateTime>2014:04:29 14:25:26</exif:DateTime>
  <exif:DateTimeOriginal>2014-04-29T14:25:26</exif:DateTimeOriginal>
  <exif:GPSLatitude>56,9.3597N</exif:GPSLatitude>
  <exif:GPSLongitude>10,12.4922E</exif:GPSLongitude>
  <exif:GPSDestLatitude>55,40.0N</exif:GPSDestLatitude>
  <exif:GPSDestLongitude>12,34.0E</exif:GPSDestLongitude>
  <exif:GPSTimeStamp>2014-04-29T12:25:26Z</exif:GPSTimeStamp>
  <exifEX:BodySerialNumber>BODY4711</exifEX:BodySerialNumber>
  <exifEX:LensSerialNumber>LENS4711</exifEX:LensSerialNumber>
  <exifEX:CameraOwnerName>Old Owner</exifEX:CameraOwnerName>
  <aux:SerialNumber>BODY4711</aux:SerialNumber>
  <xmp:CreatorTool>OldSoft 1.0</xmp:CreatorTool>
  <xmp:CreateDate>2014-04-29T14:25:26</xmp:CreateDate>
  <xmp:MetadataDate>2014-04-29T14:25:26</xmp:MetadataDate>
  <xmp:Rating>5</xmp:Rating>
  <MicrosoftPhoto:Rating>99</MicrosoftPhoto:Rating>
  <photoshop:City>OLDCITY</photoshop:City>
  <dc:subject><rdf:Bag><rdf:li>oldword</rdf:li><rdf:li>keepword</rdf:li></rdf:Bag></dc:subject>
  <digiKam:TagsList><rdf:Seq><rdf:li>Places/oldword</rdf:li><rdf:li>keepword</rdf:li></rdf:Seq></digiKam:TagsList>
  <digiKam:ImageHistory>&lt;?xml version=&quot;1.0&quot;?&gt;&lt;history version=&quot;1&quot;&gt;&lt;file type=&quot;original&quot;&gt;&lt;fileParams fileName=&quot;OLDDOC-0001.JPG&quot; filePath=&quot;/home/oldowner/photos/&quot; creationDate=&quot;2014-04-29T14:25:26&quot;/&gt;&lt;/file&gt;&lt;/history&gt;</digiKam:ImageHistory>
  <MicrosoftPhoto:LastKeywordXMP><rdf:Bag><rdf:li>oldword</rdf:li><rdf:li>keepword</rdf:li></rdf:Bag></MicrosoftPhoto:LastKeywordXMP>
  <MicrosoftPhoto:LastKeywordIPTC><rdf:Bag><rdf:li>oldword</rdf:li></rdf:Bag></MicrosoftPhoto:LastKeywordIPTC>
  <lr:hierarchicalSubject><rdf:Bag><rdf:li>Places|oldword</rdf:li><rdf:li>keepword</rdf:li></rdf:Bag></lr:hierarchicalSubject>
  <lr:weightedFlatSubject><rdf:Bag><rdf:li>oldword</rdf:li></rdf:Bag></lr:weightedFlatSubject>
  <mediapro:CatalogSets><rdf:Bag><rdf:li>Places|oldword</rdf:li></rdf:Bag></mediapro:CatalogSets>
  <acdsee:keywords><rdf:Bag><rdf:li>oldword</rdf:li></rdf:Bag></acdsee:keywords>
  <acdsee:categories>&lt;Categories&gt;&lt;Category Assigned=&quot;0&quot;&gt;Places&lt;Category Assigned=&quot;1&quot;&gt;oldword&lt;/Category&gt;&lt;/Category&gt;&lt;/Categories&gt;</acdsee:categories>
  <acdsee:caption>OLDCAPTION</acdsee:caption>
  <acdsee:author>Old Owner</acdsee:author>
  <Iptc4xmpCore:CreatorContactInfo rdf:parseType='Resource'><Iptc4xmpCore:CiAdrCity>OLDTOWN</Iptc4xmpCore:CiAdrCity><Iptc4xmpCore:CiEmailWork>old.owner@example.com</Iptc4xmpCore:CiEmailWork><Iptc4xmpCore:CiTelWork>+45 1234 5678</Iptc4xmpCore:CiTelWork></Iptc4xmpCore:CreatorContactInfo>
  <acdsee:datetime>2014-04-29T14:25:26</acdsee:datetime>
  <prism:keyword><rdf:Bag><rdf:li>oldword</rdf:li></rdf:Bag></prism:keyword>
  <pdf:Keywords>oldword, keepword</pdf:Keywords>
  <pdf:Author>Old Owner</pdf:Author>
  <pdf:CreationDate>2014-04-29T14:25:26</pdf:CreationDate>
  <photomechanic:TimeCreated>142526+0200</photomechanic:TimeCreated>
  <dwc:Event rdf:parseType='Resource'><dwc:earliestDate>2014-04-29</dwc:earliestDate><dwc:eventDate>2014-04-29</dwc:eventDate></dwc:Event>
  <plus:CopyrightOwner><rdf:Seq><rdf:li rdf:parseType='Resource'><plus:CopyrightOwnerName></plus:CopyrightOwnerName></rdf:li></rdf:Seq></plus:CopyrightOwner>
  <mwg-kw:Keywords rdf:parseType='Resource'><mwg-kw:Hierarchy><rdf:Bag><rdf:li rdf:parseType='Resource'><mwg-kw:Keyword>oldword</mwg-kw:Keyword></rdf:li></rdf:Bag></mwg-kw:Hierarchy></mwg-kw:Keywords>
  <Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType='Resource'><exif:GPSLatitude>56,9.3597N</exif:GPSLatitude><exif:GPSLongitude>10,12.4922E</exif:GPSLongitude></rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated>
  <Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType='Resource'><Iptc4xmpExt:City>Copenhagen</Iptc4xmpExt:City><exif:GPSLatitude>55,40.0N</exif:GPSLatitude><exif:GPSLongitude>12,34.0E</exif:GPSLongitude></rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>
 </rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end='w'?>)";

// The EXIF, Windows, GPS and IPTC values beside the packet, and the file's comment.
const QStringList kTags = {
    "-EXIF:Make=SecretMake", "-EXIF:Model=SecretModel", "-EXIF:Software=OldSoft 1.0", "-EXIF:Artist=Old Owner",
    "-EXIF:Copyright=(c) Old Holder", "-EXIF:DocumentName=OLDDOC-0001.JPG", "-EXIF:ImageDescription=Aarhus by SecretModel",
    "-EXIF:HostComputer=oldhost", "-EXIF:DateTimeOriginal=2014:04:29 14:25:26", "-EXIF:CreateDate=2014:04:29 14:25:26",
    "-EXIF:ModifyDate=2014:04:29 14:25:26", "-EXIF:SubSecTimeOriginal=37", "-EXIF:SerialNumber=BODY4711", "-EXIF:LensSerialNumber=LENS4711",
    "-EXIF:OwnerName=Old Owner", "-EXIF:UserComment=OLDUSERCOMMENT", "-XPAuthor=Old Owner",
    "-XPKeywords=oldword;keepword", "-XPSubject=OLDHEADLINE", "-XPTitle=OLDTITLE", "-XPComment=OLDCAPTION",
    "-GPSLatitude=56.156", "-GPSLatitudeRef=N", "-GPSLongitude=10.208", "-GPSLongitudeRef=E", "-GPSDateStamp=2014:04:29",
    "-IPTC:Keywords=oldword", "-IPTC:Keywords=keepword", "-IPTC:By-line=Old Owner", "-IPTC:CopyrightNotice=(c) Old Holder",
    "-IPTC:Caption-Abstract=OLDCAPTION", "-IPTC:Headline=OLDHEADLINE", "-IPTC:ObjectName=OLDTITLE",
    "-IPTC:DateCreated=2014:04:29", "-IPTC:TimeCreated=14:25:26+02:00", "-Comment=OLDCOMMENT",
};

// Texts of each group of private information, each readable in the photo before.
const QStringList kOwnerTexts = {"Old Owner", "Old Holder", "OldSoft", "OLDDOC", "Aarhus by", "oldhost",
                                 "OLDUSERCOMMENT", "OLDCOMMENT", "/home/oldowner", "OLDTOWN", "old.owner@example.com",
                                 "1234 5678"};
const QStringList kCameraTexts = {"SecretMake", "SecretModel", "BODY4711", "LENS4711", "OldSoft", "Aarhus by"};
const QStringList kDateTexts = {"2014:04:29", "2014-04-29"};
const QStringList kIptcTexts = {"oldword", "keepword", "OLDCAPTION", "OLDHEADLINE", "OLDTITLE", "OLDCITY"};

// A tag that holds a coordinate, whatever structure holds it.
bool holdsCoordinate(const QString &key)
{
    static const QRegularExpression coordinate(QStringLiteral("GPS(Latitude|Longitude|Altitude|Dest|Position)"));
    return coordinate.match(key.section(QLatin1Char(':'), -1)).hasMatch();
}

// What exiftool reads of the files (-a -u -G1, every duplicate and unknown tag), by file, less
// the file's own facts.
QList<QJsonObject> readBack(const QStringList &paths)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{"-j", "-a", "-u", "-G1"} + paths);
    process.waitForFinished(120000);
    QList<QJsonObject> files;
    for (const QJsonValue &file : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        QJsonObject tags;
        const QJsonObject all = file.toObject();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (!it.key().startsWith(QLatin1String("System:")) && !it.key().startsWith(QLatin1String("ExifTool:")) &&
                it.key() != QLatin1String("SourceFile"))
                tags.insert(it.key(), it.value());
        files << tags;
    }
    return files;
}

QString text(const QJsonValue &value)
{
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << item.toVariant().toString();
        return items.join(QStringLiteral(", "));
    }
    return value.toVariant().toString();
}

// The tags whose value holds one of `texts`, as "group:tag = value".
QStringList holding(const QJsonObject &tags, const QStringList &texts)
{
    QStringList found;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        for (const QString &needle : texts)
            if (text(it.value()).contains(needle, Qt::CaseInsensitive))
                found << it.key() + QStringLiteral(" = ") + text(it.value());
    return found;
}

struct Format
{
    quint64 format;
    const char *extension;
};
const Format kFormats[] = {{MCImageFormatJPEG, "jpg"},
                           {MCImageFormatTIFF, "tiff"},
                           {MCImageFormatPNG, "png"},
                           {MCImageFormatHEIC, "heic"},
                           {MCImageFormatJPEG2000, "jp2"}};

// A conversion of one source with one stage: the texts no tag of its output may hold, and the
// values its output reads (an empty value: the tag is gone).
struct TakenCase
{
    const char *what;
    QString source;
    MCConvertStageRef stage;
    QStringList gone;
    QJsonObject expected;
};

struct Row
{
    const char *name;
    std::function<MCConvertStageRef()> stage;
    QStringList gone;       // texts no tag may hold afterwards
    bool coordinatesGo;     // no tag may hold a coordinate
    QStringList kept;       // texts some tag still holds
    QJsonObject expected;   // group:tag → value (where the format keeps that group); an empty value: the tag is gone
};

template <typename Stage> std::shared_ptr<Stage> make()
{
    return std::dynamic_pointer_cast<Stage>(MCConvertStage::convertStageWithID(Stage::StageID));
}

std::shared_ptr<MCConvertRemovePrivateTags> removal(bool date, bool gps, bool camera, bool owner, bool iptc)
{
    auto stage = make<MCConvertRemovePrivateTags>();
    stage->setRemovesCaptureDate(date);
    stage->setRemovesGPS(gps);
    stage->setRemovesCameraInfo(camera);
    stage->setRemovesOwnerCopyrightInfo(owner);
    stage->setRemovesIPTC(iptc);
    return stage;
}

std::vector<Row> rows()
{
    return {
        {"gps", [] { return removal(false, true, false, false, false); }, {}, true, {"Old Owner", "oldword", "Copenhagen"}, {}},
        {"owner", [] { return removal(false, false, false, true, false); }, kOwnerTexts, false, {"SecretMake", "oldword"}, {}},
        {"camera", [] { return removal(false, false, true, false, false); }, kCameraTexts, false, {"Old Owner", "oldword"}, {}},
        {"date", [] { return removal(true, false, false, false, false); }, kDateTexts, false, {"Old Owner", "SecretMake"},
         QJsonObject{{"ExifIFD:SubSecTimeOriginal", ""}, {"XMP-photomech:TimeCreated", ""}}},
        {"iptc", [] { return removal(false, false, false, false, true); }, kIptcTexts, false, {"Old Owner", "SecretMake"}, {}},
        {"all", [] { return removal(true, true, true, true, true); },
         kOwnerTexts + kCameraTexts + kDateTexts + kIptcTexts, true, {}, {}},
        {"set-owner",
         [] {
             auto stage = make<MCConvertSetCopyrightAndOwner>();
             stage->setOwner(QStringLiteral("New Owner"));
             stage->setCopyright(QStringLiteral("(c) New Holder"));
             return stage;
         },
         {"Old Owner", "Old Holder"}, false, {"SecretMake", "OLDTOWN"},
         QJsonObject{{"IFD0:Artist", "New Owner"}, {"IFD0:XPAuthor", "New Owner"}, {"XMP-acdsee:Author", "New Owner"},
                     {"XMP-tiff:Artist", "New Owner"}, {"IFD0:Copyright", "(c) New Holder"},
                     {"XMP-tiff:Copyright", "(c) New Holder"}, {"ExifIFD:OwnerName", "New Owner"},
                     {"XMP-exifEX:OwnerName", "New Owner"}}},
        {"keywords-only",
         [] {
             auto stage = make<MCConvertAddKeyword>();
             stage->setKeywords(QStringLiteral("fresh"));
             stage->setRemovesExistingKeywords(true);
             return stage;
         },
         {"oldword", "keepword"}, false, {"Old Owner"},
         QJsonObject{{"IFD0:XPKeywords", "fresh"}, {"XMP-digiKam:TagsList", "fresh"}, {"XMP-lr:HierarchicalSubject", "fresh"},
                     {"XMP-mediapro:CatalogSets", "fresh"}, {"XMP-microsoft:LastKeywordXMP", "fresh"},
                     {"XMP-acdsee:Keywords", "fresh"}, {"XMP-prism:Keyword", "fresh"}, {"XMP-pdf:Keywords", "fresh"},
                     {"XMP-acdsee:Categories", "<Categories><Category Assigned=\"0\">Places</Category>"
                                               "<Category Assigned=\"1\">fresh</Category></Categories>"}}},
        // Keywords added keep every entry of every list, in the list's own form.
        {"keywords-added",
         [] {
             auto stage = make<MCConvertAddKeyword>();
             stage->setKeywords(QStringLiteral("fresh"));
             stage->setRemovesExistingKeywords(false);
             return stage;
         },
         {}, false, {"oldword", "keepword"},
         QJsonObject{{"IFD0:XPKeywords", "oldword;keepword;fresh"}, {"XMP-digiKam:TagsList", "Places/oldword, keepword, fresh"},
                     {"XMP-lr:HierarchicalSubject", "Places|oldword, keepword, fresh"},
                     {"XMP-mediapro:CatalogSets", "Places|oldword, fresh"},
                     {"XMP-microsoft:LastKeywordXMP", "oldword, keepword, fresh"},
                     {"XMP-acdsee:Keywords", "oldword, keepword, fresh"}, {"XMP-pdf:Keywords", "oldword, keepword, fresh"},
                     {"XMP-mwg-kw:HierarchicalKeywords1", "oldword"},
                     {"XMP-acdsee:Categories", "<Categories><Category Assigned=\"0\">Places<Category Assigned=\"1\">oldword"
                                               "</Category></Category><Category Assigned=\"1\">fresh</Category></Categories>"}}},
        {"keywords-replaced",
         [] {
             auto stage = make<MCConvertReplaceKeyword>();
             stage->setFind(QStringLiteral("oldword"));
             stage->setReplace(QStringLiteral("newword"));
             return stage;
         },
         {"oldword"}, false, {"keepword"},
         QJsonObject{{"IFD0:XPKeywords", "keepword;newword"}, {"XMP-digiKam:TagsList", "keepword, newword"},
                     {"XMP-lr:HierarchicalSubject", "keepword, newword"}, {"XMP-pdf:Keywords", "keepword, newword"}}},
        // A new capture date reaches the IPTC dates and every XMP copy (the modify date's too: a
        // photo with a TIFF date-time gets the new date there).
        {"date-set",
         [] {
             auto stage = make<MCConvertSetCaptureDate>();
             stage->setDate(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
             return stage;
         },
         {}, false, {"Old Owner"},
         QJsonObject{{"ExifIFD:DateTimeOriginal", "2020:01:02 03:04:05"}, {"IPTC:DateCreated", "2020:01:02"},
                     {"XMP-exif:DateTimeOriginal", "2020:01:02 03:04:05"}, {"XMP-xmp:CreateDate", "2020:01:02 03:04:05"},
                     {"XMP-acdsee:DateTime", "2020:01:02 03:04:05"}, {"XMP-exif:DateTime", "2020:01:02 03:04:05"}}},
        {"iptc-info",
         [] {
             auto stage = make<MCConvertSetIPTCInfo>();
             for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields())
                 stage->setValueForKey(field.switchKey, false);
             for (const char *field : {"Caption", "Headline", "Title"}) {
                 stage->setValueForKey(QStringLiteral("shouldEdit%1").arg(field), true);
                 stage->setValueForKey(QString::fromLatin1(field).toLower(), QStringLiteral("New %1").arg(field));
             }
             return stage;
         },
         {"OLDCAPTION", "OLDHEADLINE", "OLDTITLE"}, false, {"Old Owner"},
         QJsonObject{{"IFD0:XPComment", "New Caption"}, {"IFD0:XPSubject", "New Headline"}, {"IFD0:XPTitle", "New Title"},
                     {"XMP-acdsee:Caption", "New Caption"}}},
        {"rating",
         [] {
             auto stage = make<MCConvertSetRating>();
             stage->setRating(2);
             return stage;
         },
         {}, false, {"Old Owner"}, QJsonObject{{"XMP-xmp:Rating", "2"}, {"XMP-microsoft:RatingPercent", "25"}}},
    };
}

class MetadataValueCopiesFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
    }

    // A small JPEG with every copy above, the packet copied in whole so the tool does not
    // rewrite it.
    QString makeSource()
    {
        const QString path = m_folder.filePath(QStringLiteral("source.jpg"));
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(qRgb(90, 120, 150));
        if (!image.save(path, "JPEG", 90))
            return {};
        const QString packet = m_folder.filePath(QStringLiteral("packet.xmp"));
        QFile file(packet);
        if (!file.open(QIODevice::WriteOnly) || file.write(kPacket) < 0)
            return {};
        file.close();
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), QStringList{"-q", "-overwrite_original"} + kTags + QStringList{path});
        tool.waitForFinished(60000);
        if (tool.exitCode() != 0)
            return {};
        tool.start(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-XMP<=" + packet, path});
        tool.waitForFinished(60000);
        QFile::remove(packet);
        return tool.exitCode() == 0 ? path : QString();
    }

    // A small JPEG named `name` with what the tool writes given `arguments`; empty when it cannot
    // be made.
    QString makeTagged(const QString &name, const QStringList &arguments)
    {
        const QString path = m_folder.filePath(name);
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(qRgb(150, 120, 90));
        if (!image.save(path, "JPEG", 90))
            return {};
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), QStringList{"-q", "-overwrite_original"} + arguments + QStringList{path});
        tool.waitForFinished(60000);
        return tool.exitCode() == 0 ? path : QString();
    }

    QString convert(const QString &source, const MCConvertStageRef &stage, const Format &format, const QString &name)
    {
        return convert(source, QList<MCConvertStageRef>{stage}, format, name);
    }
    // With `readsFile`, the photo's entry holds its file facts (its creation date) as the photo
    // list loads them.
    QString convert(const QString &source, const QList<MCConvertStageRef> &stages, const Format &format, const QString &name,
                    bool readsFile = false)
    {
        auto file = MCFile::fileWithID(1);
        file->setFilePath(source);
        file->setFileName(QFileInfo(source).fileName());
        if (readsFile) {
            EXPECT_TRUE(file->reloadFileInfo());
        }
        MCBitmapConverter converter(m_defaults.get());
        converter.setImageFormat(format.format);
        converter.setStagesFromArray(stages);
        const QString path = m_folder.filePath(QStringLiteral("%1.%2").arg(name, format.extension));
        MCError error;
        EXPECT_TRUE(converter.convertFile(*file, path, &error)) << error.toString().toStdString();
        return path;
    }

    // Converts each case's source with its stage into `format` (the outputs named `prefix` and a
    // number), reads them back and checks that none holds what its case says is gone and that
    // each holds what its case expects; the outputs and their readings go to `paths` and `read`.
    template <typename Case, size_t N>
    void convertAndCheck(const Case (&cases)[N], const Format &format, const QString &prefix, QStringList *paths,
                         QList<QJsonObject> *read)
    {
        paths->clear();
        for (const Case &c : cases)
            *paths << convert(c.source, c.stage, format, QStringLiteral("%1-%2").arg(prefix).arg(paths->size()));
        *read = readBack(*paths);
        ASSERT_EQ(read->size(), paths->size());
        for (qsizetype i = 0; i < paths->size(); ++i) {
            const Case &c = cases[i];
            const QJsonObject &tags = read->at(i);
            SCOPED_TRACE(c.what);
            EXPECT_EQ(holding(tags, c.gone).join(QLatin1Char('\n')).toStdString(), "");
            for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
                EXPECT_EQ(text(tags.value(it.key())).toStdString(), it.value().toString().toStdString()) << it.key().toStdString();
        }
    }

    QDir m_folder{testsupport::makeTemporaryFolder(QStringLiteral("value-copies"))};
    std::unique_ptr<MCUserDefaults> m_defaults = pipelinetest::makeDefaults();
};

} // namespace

TEST_F(MetadataValueCopiesFiles, EachStageReachesEveryCopyInEveryFormat)
{
    const QString source = makeSource();
    ASSERT_FALSE(source.isEmpty()) << "could not make the fixture";
    // The fixture holds what the rows look for.
    const QJsonObject before = readBack({source}).value(0);
    for (const QString &needle : kOwnerTexts + kCameraTexts + kDateTexts + kIptcTexts)
        ASSERT_FALSE(holding(before, {needle}).isEmpty()) << needle.toStdString();
    for (const char *key : {"XMP-iptcExt:LocationCreatedGPSLatitude", "XMP-iptcExt:LocationShownGPSLatitude",
                            "XMP-exif:GPSDestLatitude", "XMP-mwg-kw:HierarchicalKeywords1", "XMP-exif:Make"})
        ASSERT_TRUE(before.contains(QLatin1String(key))) << key;

    const std::vector<Row> table = rows();
    for (const Format &format : kFormats) {
        SCOPED_TRACE(format.extension);
        QStringList paths;
        for (const Row &row : table)
            paths << convert(source, row.stage(), format, QStringLiteral("%1-%2").arg(row.name, format.extension));
        const QList<QJsonObject> read = readBack(paths);
        ASSERT_EQ(read.size(), paths.size());
        for (size_t i = 0; i < table.size(); ++i) {
            const Row &row = table[i];
            const QJsonObject &tags = read[qsizetype(i)];
            SCOPED_TRACE(row.name);
            EXPECT_EQ(holding(tags, row.gone).join(QLatin1Char('\n')).toStdString(), "");
            if (row.coordinatesGo) {
                for (auto it = tags.begin(); it != tags.end(); ++it)
                    EXPECT_FALSE(holdsCoordinate(it.key())) << it.key().toStdString() << " = " << text(it.value()).toStdString();
            }
            for (const QString &needle : row.kept)
                EXPECT_FALSE(holding(tags, {needle}).isEmpty()) << needle.toStdString();
            for (auto it = row.expected.begin(); it != row.expected.end(); ++it) {
                // HEIC and JPEG 2000 keep no IFD0 text of Windows' (no Exif of their own beyond the
                // block) and no IPTC record (its values go into the XMP).
                if (!tags.contains(it.key()) &&
                    (it.key().startsWith(QLatin1String("IFD0:XP")) || it.key().startsWith(QLatin1String("IPTC:"))) &&
                    (format.format == MCImageFormatHEIC || format.format == MCImageFormatJPEG2000))
                    continue;
                EXPECT_EQ(text(tags.value(it.key())), it.value().toString()) << it.key().toStdString();
            }
        }
    }
}

// Adding keywords keeps every keyword the photo held with its hierarchy: the lists of paths
// (Windows' and digiKam's) keep "Parent/KwOld1" and take the new keywords, and the keyword tree
// of the metadata working group, which the writer cannot write, stays as it was.
TEST_F(MetadataValueCopiesFiles, AddKeywordsKeepsTheKeywordHierarchies)
{
    const QString source =
        makeTagged(QStringLiteral("tree.jpg"),
                   {"-IPTC:Keywords=KwOld1", "-XMP-dc:Subject=KwOld1", "-XMP-microsoft:LastKeywordXMP=Parent/KwOld1",
                    "-XMP-digiKam:TagsList=Parent/KwOld1",
                    "-XMP-mwg-kw:KeywordInfo={Hierarchy=[{Keyword=Parent,Children=[{Keyword=KwOld1}]}]}"});
    ASSERT_FALSE(source.isEmpty()) << "could not make the fixture";
    auto add = make<MCConvertAddKeyword>();
    add->setKeywords(QStringLiteral("Alpha, Beta"));
    add->setRemovesExistingKeywords(false);
    const QJsonObject expected{{"XMP-dc:Subject", "KwOld1, Alpha, Beta"},
                               {"XMP-microsoft:LastKeywordXMP", "Parent/KwOld1, Alpha, Beta"},
                               {"XMP-digiKam:TagsList", "Parent/KwOld1, Alpha, Beta"},
                               {"XMP-mwg-kw:HierarchicalKeywords1", "Parent"},
                               {"XMP-mwg-kw:HierarchicalKeywords2", "KwOld1"}};
    QStringList paths;
    for (const Format &format : kFormats)
        paths << convert(source, add, format, QStringLiteral("tree-%1").arg(QLatin1String(format.extension)));
    const QList<QJsonObject> read = readBack(paths);
    ASSERT_EQ(read.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths.at(i).toStdString());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(text(read.at(i).value(it.key())).toStdString(), it.value().toString().toStdString()) << it.key().toStdString();
    }
}

// Add Keywords keeps every entry of every keyword list in the list's own form and adds the new
// keywords to each, as Edit Metadata does.
TEST_F(MetadataValueCopiesFiles, AddKeywordsKeepsEveryListsEntries)
{
    auto add = make<MCConvertAddKeyword>();
    add->setKeywords(QLatin1String(testsupport::addedKeywordsText()));
    add->setRemovesExistingKeywords(false);
    const std::vector<testsupport::KeywordListRow> &rows = testsupport::keywordListRows();
    QStringList paths;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString source = makeTagged(QStringLiteral("lists-%1.jpg").arg(i), rows[i].written);
        ASSERT_FALSE(source.isEmpty()) << rows[i].name;
        paths << convert(source, add, kFormats[0], QStringLiteral("lists-%1-out").arg(i));
    }
    const QList<QJsonObject> read = readBack(paths);
    ASSERT_EQ(read.size(), paths.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        for (const auto &[tag, value] : rows[i].expected)
            EXPECT_EQ(text(read.at(qsizetype(i)).value(QLatin1String(tag))).toStdString(), value) << tag;
    }
}

// Removing the IPTC information keeps the pictures a photo holds in its XMP: a portrait photo's
// depth map and original picture, in extended XMP.
TEST_F(MetadataValueCopiesFiles, RemovingTheIptcKeepsThePicturesTheXmpHolds)
{
    const QString picture = makeTagged(QStringLiteral("original.jpg"), {});
    QByteArray depth(90000, '\0'); // more than a packet holds: the tool puts it into extended XMP
    for (qsizetype i = 0; i < depth.size(); ++i)
        depth[i] = char((i * 7919) % 251);
    const QString depthPath = m_folder.filePath(QStringLiteral("depth.png"));
    QFile depthFile(depthPath);
    ASSERT_TRUE(!picture.isEmpty() && depthFile.open(QIODevice::WriteOnly) && depthFile.write(depth) == depth.size());
    depthFile.close();
    const QString source = makeTagged(QStringLiteral("portrait.jpg"),
                                      {"-XMP-GDepth:DepthImage<=" + depthPath, "-XMP-GDepth:Mime=image/png",
                                       "-XMP-GImage:ImageData<=" + picture, "-XMP-GImage:ImageMimeType=image/jpeg",
                                       "-XMP-dc:Subject=kw", "-IPTC:Keywords=kw"});
    ASSERT_FALSE(source.isEmpty()) << "could not make the fixture";
    const QString output = convert(source, removal(false, false, false, false, true), kFormats[0], QStringLiteral("portrait-out"));
    const QList<QJsonObject> read = readBack({output});
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(text(read.first().value(QLatin1String("XMP-GDepth:Mime"))), "image/png");
    EXPECT_EQ(text(read.first().value(QLatin1String("XMP-GImage:ImageMimeType"))), "image/jpeg");
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), {"-b", "-XMP-GDepth:DepthImage", output});
    tool.waitForFinished(60000);
    EXPECT_EQ(tool.readAllStandardOutput(), depth);
    EXPECT_TRUE(holding(read.first(), {"kw"}).isEmpty()) << holding(read.first(), {"kw"}).join('\n').toStdString();
}

// Shift Capture Date moves an IPTC time stored without a zone (as agencies' systems write it; the
// tool itself always writes one) and keeps it without one; a time with a zone keeps a zone.
TEST_F(MetadataValueCopiesFiles, ShiftKeepsAZonelessIptcTimeZoneless)
{
    const QString record = m_folder.filePath(QStringLiteral("zoneless.iptc"));
    auto dataset = [](int number, const QByteArray &value) {
        return QByteArray("\x1c\x02", 2) + char(number) + char(0) + char(value.size()) + value;
    };
    QFile recordFile(record);
    ASSERT_TRUE(recordFile.open(QIODevice::WriteOnly));
    recordFile.write(dataset(0, QByteArray("\0\4", 2)) + dataset(55, "20140429") + dataset(60, "142526") +
                     dataset(62, "20140429") + dataset(63, "142526"));
    recordFile.close();
    const QString zoneless =
        makeTagged(QStringLiteral("zoneless.jpg"), {"-IPTC<=" + record, "-ExifIFD:DateTimeOriginal=2014:04:29 14:25:26"});
    const QString zoned = makeTagged(QStringLiteral("zoned.jpg"), {"-ExifIFD:DateTimeOriginal=2014:04:29 14:25:26",
                                                                   "-IPTC:DateCreated=2014:04:29", "-IPTC:TimeCreated=14:25:26+02:00"});
    ASSERT_FALSE(zoneless.isEmpty() || zoned.isEmpty()) << "could not make the fixtures";
    ASSERT_EQ(text(readBack({zoneless}).value(0).value("IPTC:TimeCreated")).toStdString(), "14:25:26");
    auto shift = make<MCConvertShiftCaptureDate>();
    shift->setHours(1);
    const Format formats[] = {{MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tiff"}};
    for (const Format &format : formats) {
        SCOPED_TRACE(format.extension);
        const QList<QJsonObject> read =
            readBack({convert(zoneless, shift, format, QStringLiteral("zoneless-shifted")),
                      convert(zoned, shift, format, QStringLiteral("zoned-shifted"))});
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(text(read[0].value("ExifIFD:DateTimeOriginal")).toStdString(), "2014:04:29 15:25:26");
        EXPECT_EQ(text(read[0].value("IPTC:TimeCreated")).toStdString(), "15:25:26");
        EXPECT_EQ(text(read[0].value("IPTC:DigitalCreationTime")).toStdString(), "15:25:26");
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^15:25:26[+-]\\d\\d:\\d\\d$"))
                        .match(text(read[1].value("IPTC:TimeCreated")))
                        .hasMatch())
            << text(read[1].value("IPTC:TimeCreated")).toStdString();
    }
}

// A camera only a placed image names (xmpMM:Pantry, no EXIF make) goes with the camera's
// removal. A new owner reaches the copies of the owner, not a headline that held the old owner's
// name, which is the headline's own.
TEST_F(MetadataValueCopiesFiles, APlacedImagesCameraGoesAndAHeadlineKeepsItsWords)
{
    const QString packet = m_folder.filePath(QStringLiteral("pantry.xmp"));
    QFile file(packet);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/">
<xmpMM:Pantry><rdf:Bag><rdf:li><rdf:Description tiff:Make="PlacedMake" tiff:Model="PlacedModel 5D" xmpMM:InstanceID="xmp.iid:abc"/></rdf:li></rdf:Bag></xmpMM:Pantry>
</rdf:Description></rdf:RDF></x:xmpmeta>)");
    file.close();
    const QString pantry = makeTagged(QStringLiteral("pantry.jpg"), {"-xmp<=" + packet, "-IFD0:Artist=Old Owner"});
    const QString titled =
        makeTagged(QStringLiteral("titled.jpg"), {"-IFD0:Artist=Old Owner", "-XMP-dc:Creator=Old Owner", "-XMP-photoshop:Headline=Old Owner"});
    ASSERT_FALSE(pantry.isEmpty() || titled.isEmpty()) << "could not make the fixtures";
    ASSERT_FALSE(holding(readBack({pantry}).value(0), {"PlacedMake", "PlacedModel"}).isEmpty());
    auto owner = make<MCConvertSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("New Owner"));
    owner->setCopyright(QStringLiteral("(c) New Holder"));

    const QList<QJsonObject> read = readBack({convert(pantry, removal(false, false, true, false, false), kFormats[0], "pantry"),
                                              convert(titled, owner, kFormats[0], "titled")});
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(holding(read[0], {"PlacedMake", "PlacedModel"}).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(text(read[0].value(QLatin1String("IFD0:Artist"))), QStringLiteral("Old Owner"));
    EXPECT_EQ(text(read[1].value(QLatin1String("IFD0:Artist"))), QStringLiteral("New Owner"));
    EXPECT_EQ(text(read[1].value(QLatin1String("XMP-dc:Creator"))), QStringLiteral("New Owner"));
    EXPECT_EQ(text(read[1].value(QLatin1String("XMP-photoshop:Headline"))), QStringLiteral("Old Owner"));
}

// Copies other programs keep, each a place of the table the conversion shares with Edit
// Metadata: a photo manager's comments repeating IFD0's description go with the camera's
// removal; a drone's own position and a collection's coordinates (decimal and as noted) go when
// the position is set or removed, the rest of their records staying; a shift moves a photo
// manager's time of creation with IPTC's and keeps a camera's second DateTimeOriginal in IFD0,
// gives a collection's event date, a Pentax's clock (the shutter count it enciphers with its
// clock reading as before) and a Kodak's clock kept split the new date, and keeps the zone of an IPTC time that held a
// fraction of a second, which IPTC's form cannot hold.
TEST_F(MetadataValueCopiesFiles, CopiesOtherProgramsKeepFollowTheStages)
{
    const QString description = QStringLiteral("Aarhus harbour, SONY NEX-3N, SONY E 16-50mm F3.5-5.6 OSS SELP1650");
    const QString comments = makeTagged(
        QStringLiteral("comments.jpg"), {"-IFD0:ImageDescription=" + description, "-ExifIFD:UserComment=" + description,
                                         "-File:Comment=" + description, "-XMP-dc:Description=" + description,
                                         "-IFD0:Model=NEX-3N", "-IFD0:Artist=Jane Doe"});
    const QString drone = makeTagged(
        QStringLiteral("drone.jpg"),
        {"-GPS:GPSLatitude=20.4405845", "-GPS:GPSLatitudeRef=S", "-GPS:GPSLongitude=57.3188538", "-GPS:GPSLongitudeRef=E",
         "-XMP-drone-dji:GPSLatitude=-20.44058452", "-XMP-drone-dji:GPSLongitude=57.31885385",
         "-XMP-drone-dji:AbsoluteAltitude=+117.10", "-XMP-drone-dji:RelativeAltitude=+120.99",
         "-XMP-dwc:DCDecimalLatitude=-41.0983423", "-XMP-dwc:DCDecimalLongitude=-121.1761111",
         "-XMP-dwc:DCVerbatimCoordinates=41 05 54S 121 05 34W", "-XMP-dwc:DCVerbatimLatitude=41 05 54.03S",
         "-XMP-dwc:DCVerbatimLongitude=121 05 34W", "-XMP-dwc:DCLocality=25 km NNE Bariloche",
         "-XMP-dwc:DCFootprintWKT=POLYGON ((-121.1 -41.1, -121.0 -41.1, -121.0 -41.0, -121.1 -41.1))"});
    const QString dated = makeTagged(QStringLiteral("dated.jpg"),
                                     {"-ExifIFD:DateTimeOriginal=2006:10:29 06:27:51", "-IFD0:DateTimeOriginal=2006:10:29 06:27:51",
                                      "-IPTC:DateCreated=2006:10:29", "-IPTC:TimeCreated=06:27:51-05:00",
                                      "-XMP-photomech:TimeCreated=06:27:51-05:00"});
    const QString event = makeTagged(QStringLiteral("event.jpg"), {"-ExifIFD:DateTimeOriginal=2014:04:29 14:25:26",
                                                                  "-XMP-dwc:EventDate=2014:04:29 14:25:26"});
    // IPTC's time as a collection's program wrote it, with a fraction of a second.
    const QString record = m_folder.filePath(QStringLiteral("fraction.iptc"));
    QFile recordFile(record);
    ASSERT_TRUE(recordFile.open(QIODevice::WriteOnly));
    for (const auto &[number, value] : {std::pair{0, QByteArray("\0\4", 2)}, std::pair{55, QByteArray("20080314")},
                                        std::pair{60, QByteArray("135926.054-0600")}})
        recordFile.write(QByteArray("\x1c\x02", 2) + char(number) + char(0) + char(value.size()) + value);
    recordFile.close();
    const QString fraction = makeTagged(QStringLiteral("fraction.jpg"), {"-IPTC<=" + record, "-ExifIFD:DateTimeOriginal=2008:03:14 13:59:26"});
    const QString pentax = makeTagged(QStringLiteral("pentax.jpg"), {});
    QFile pentaxFile(pentax);
    ASSERT_TRUE(pentaxFile.open(QIODevice::ReadWrite));
    const QByteArray shaped = testsupport::withPentaxClock(pentaxFile.readAll(), 4711);
    ASSERT_TRUE(pentaxFile.seek(0) && pentaxFile.write(shaped) == shaped.size());
    pentaxFile.close();
    const QString kodak = makeTagged(QStringLiteral("kodak.jpg"), {});
    QFile kodakFile(kodak);
    ASSERT_TRUE(kodakFile.open(QIODevice::ReadWrite));
    const QByteArray kodakShaped = testsupport::withKodakClock(kodakFile.readAll());
    ASSERT_TRUE(kodakFile.seek(0) && kodakFile.write(kodakShaped) == kodakShaped.size());
    kodakFile.close();
    ASSERT_FALSE(comments.isEmpty() || drone.isEmpty() || dated.isEmpty() || event.isEmpty() || fraction.isEmpty())
        << "could not make the fixtures";
    ASSERT_EQ(text(readBack({pentax}).value(0).value("Pentax:ShutterCount")).toStdString(), "4711");
    // A caption that names neither the camera nor the owner, in IFD0, IPTC, the XMP and the user
    // comment (not in the file's comment, which a TIFF keeps as its description); one that names
    // the camera's model, one that names the owner; a photo manager's caption author and time
    // stamps and a source holding its placeholder, as its caption and description do.
    const QString boat = QStringLiteral("A red boat in the harbour");
    const QString captioned = makeTagged(
        QStringLiteral("captioned.jpg"), {"-IFD0:ImageDescription=" + boat, "-IPTC:Caption-Abstract=" + boat,
                                          "-XMP-dc:Description=" + boat, "-ExifIFD:UserComment=" + boat, "-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 5D", "-IFD0:Artist=Jane Doe"});
    auto captionNaming = [&](const QString &name, const QString &text) {
        return makeTagged(name, {"-IFD0:ImageDescription=" + text, "-IPTC:Caption-Abstract=" + text, "-XMP-dc:Description=" + text,
                                 "-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 5D", "-IFD0:Artist=Jane Doe"});
    };
    const QString namingCamera = captionNaming(QStringLiteral("naming-camera.jpg"), QStringLiteral("Harbour at dawn, Canon EOS 5D"));
    const QString namingOwner = captionNaming(QStringLiteral("naming-owner.jpg"), QStringLiteral("Harbour at dawn. Photo: Jane Doe"));
    // A press photo's caption, ending with the agency's credit line that names the photographer,
    // who is its author and by-line as well.
    const QString credit = QStringLiteral("Fishermen land the catch at dawn. Photo: Jane Doe/Nordic Press");
    const QString press = makeTagged(QStringLiteral("press.jpg"),
                                     {"-IFD0:ImageDescription=" + credit, "-IPTC:Caption-Abstract=" + credit,
                                      "-XMP-dc:Description=" + credit, "-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 5D",
                                      "-IFD0:Artist=Jane Doe", "-IPTC:By-line=Jane Doe", "-XMP-dc:Creator=Jane Doe"});
    // A caption of its own in each place, each crediting the owner in other words; captions that
    // hold the owner's name only inside another word, or not at all.
    const QString crediting = makeTagged(
        QStringLiteral("crediting.jpg"),
        {"-IFD0:ImageDescription=Harbour at dawn. Photo: Jane Doe", "-IPTC:Caption-Abstract=(c) Jane Doe / Nordic Press",
         "-XMP-dc:Description=Boats at dawn, by Jane Doe", "-IFD0:Model=Canon EOS 5D", "-IFD0:Artist=Jane Doe",
         "-XMP-dc:Creator=Jane Doe"});
    const QString inOtherWords = makeTagged(QStringLiteral("in-other-words.jpg"),
                                            {"-IPTC:Caption-Abstract=Jane Doering's boat", "-XMP-dc:Description=" + boat,
                                             "-IFD0:Model=Canon EOS 5D", "-IFD0:Artist=Jane Doe", "-XMP-dc:Creator=Jane Doe"});
    // Artworks the photo shows, with their creators, copyright and licensor (the second one with
    // nothing else), and the photo's rights expressions, as the IPTC's reference photos fill them.
    const QString artwork = makeTagged(
        QStringLiteral("artwork.jpg"),
        {"-XMP-iptcExt:ArtworkOrObject={AOTitle=Night Watch,AOCreator=[Rembrandt,Workshop],AOCreatorId=[https://example.org/"
         "rembrandt],AOCopyrightNotice=Public domain,AOCurrentCopyrightOwnerName=City of Amsterdam,AOCurrentLicensorName="
         "Museum Images,AODateCreated=1642,AOSource=Rijksmuseum,AOStylePeriod=[Baroque]}",
         "-XMP-iptcExt:ArtworkOrObject+={AOCreator=[Unknown maker],AOCopyrightNotice=(c) City Museum}",
         "-XMP-iptcExt:ArtworkOrObject+={AOTitle=Self-portrait,AOCreator=[Rembrandt]}",
         "-XMP-iptcExt:EmbdEncRightsExpr={EncRightsExpr=<odrl/>,RightsExprEncType=application/odrl+xml}",
         "-XMP-iptcExt:LinkedEncRightsExpr={LinkedRightsExpr=https://example.org/rights/1}", "-IFD0:Model=Canon EOS 5D"});
    // An artwork the photographer made, shown in a photo of theirs: its creator and copyright are
    // the owner's name and copyright.
    const QString ownArtwork = makeTagged(
        QStringLiteral("own-artwork.jpg"),
        {"-XMP-iptcExt:ArtworkOrObject={AOTitle=Harbour sketch,AOCreator=[Jane Doe],AOCopyrightNotice=(c) Jane Doe 2020}",
         "-IFD0:Artist=Jane Doe", "-XMP-dc:Creator=Jane Doe", "-IFD0:Copyright=(c) Jane Doe 2020",
         "-XMP-dc:Rights=(c) Jane Doe 2020"});
    // The owner and the photo's creator as structures beside other structures: an artwork, the
    // location shown, an image region with its boundary, a term of a vocabulary.
    const QString structured = makeTagged(
        QStringLiteral("structured.jpg"),
        {"-XMP-plus:CopyrightOwner={CopyrightOwnerName=Jane Doe,CopyrightOwnerID=https://example.org/jane}",
         "-XMP-plus:ImageCreator={ImageCreatorName=Jane Doe}", "-XMP-iptcExt:ArtworkOrObject={AOTitle=Night Watch}",
         "-XMP-iptcExt:LocationShown={City=Copenhagen}",
         "-XMP-iptcExt:ImageRegion={Name=Boat,RegionBoundary={RbShape=rectangle,RbUnit=relative,RbX=0.1,RbY=0.1,RbW=0.5,RbH=0.5}}",
         "-XMP-iptcExt:AboutCvTerm={CvTermName=Harbour,CvId=https://example.org/cv}"});
    ASSERT_FALSE(crediting.isEmpty() || inOtherWords.isEmpty() || artwork.isEmpty() || ownArtwork.isEmpty() ||
                 structured.isEmpty())
        << "could not make the fixtures";
    const QString manager = makeTagged(
        QStringLiteral("manager.jpg"), {"-XMP-tiff:ImageDescription=x-default", "-IPTC:Caption-Abstract=x-default",
                                        "-XMP-dc:Description=x-default", "-XMP-digiKam:CaptionsAuthorNames=x-default",
                                        "-XMP-digiKam:CaptionsDateTimeStamps=x-default", "-XMP-dc:Source=x-default",
                                        "-IFD0:Model=NEX-3N", "-IFD0:Artist=Jane Doe"});
    // Fields beside the caption, the owner, the copyright and the headline holding their words.
    const QString besides = makeTagged(
        QStringLiteral("besides.jpg"),
        {"-IPTC:Caption-Abstract=Harbour at dawn", "-XMP-dc:Description=Harbour at dawn", "-XMP-dc:Source=Harbour at dawn",
         "-XMP-photoshop:Instructions=Harbour at dawn", "-XMP-digiKam:CaptionsAuthorNames=Harbour at dawn",
         "-XMP-digiKam:CaptionsDateTimeStamps=Harbour at dawn"});
    const QString credited = makeTagged(
        QStringLiteral("credited.jpg"), {"-IFD0:Artist=Jane Doe", "-XMP-dc:Creator=Jane Doe", "-XMP-photoshop:Credit=Jane Doe",
                                         "-IFD0:Copyright=(c) Jane Doe 2020", "-XMP-dc:Rights=(c) Jane Doe 2020",
                                         "-XMP-dc:Source=(c) Jane Doe 2020"});
    const QString instructed = makeTagged(QStringLiteral("instructed.jpg"),
                                          {"-IPTC:Headline=Storm over Aarhus", "-XMP-photoshop:Headline=Storm over Aarhus",
                                           "-XMP-photoshop:Instructions=Storm over Aarhus"});
    ASSERT_FALSE(captioned.isEmpty() || namingCamera.isEmpty() || namingOwner.isEmpty() || press.isEmpty() || manager.isEmpty() ||
                 besides.isEmpty() || credited.isEmpty() || instructed.isEmpty())
        << "could not make the fixtures";
    // A drone's TIFF whose description is the camera's file name: a TIFF's comment is that
    // description itself, so the comment of a JPEG made from it goes with it. (The TIFF is made
    // by the conversion, which keeps a JPEG's comment as a TIFF's description.)
    const QString droneJpeg = makeTagged(QStringLiteral("drone-tiff.jpg"), {"-File:Comment=DCIM\\100MEDIA\\DJI_0012.TIF",
                                                                            "-IFD0:Make=DJI", "-IFD0:Model=FC6360"});
    ASSERT_FALSE(droneJpeg.isEmpty()) << "could not make the fixture";
    auto unchanged = make<MCConvertSetRating>();
    unchanged->setActive(false);
    const QString droneTiff = convert(droneJpeg, unchanged, kFormats[1], QStringLiteral("drone-source"));
    ASSERT_EQ(text(readBack({droneTiff}).value(0).value("IFD0:ImageDescription")).toStdString(), "DCIM\\100MEDIA\\DJI_0012.TIF");
    auto iptcSet = [](const char *field, const char *text) {
        auto stage = make<MCConvertSetIPTCInfo>();
        for (const MCConvertSetIPTCInfo::Field &each : MCConvertSetIPTCInfo::fields())
            stage->setValueForKey(each.switchKey, false);
        const QString name = QString::fromLatin1(field);
        stage->setValueForKey(QStringLiteral("shouldEdit") + name.left(1).toUpper() + name.mid(1), true);
        stage->setValueForKey(name, QString::fromUtf8(text));
        return stage;
    };
    auto owner = make<MCConvertSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("New Owner"));
    owner->setCopyright(QStringLiteral("(c) New Owner 2026"));
    auto setGps = make<MCConvertSetGPS>();
    setGps->setLatitude(55.5);
    setGps->setLongitude(12.25);
    setGps->setSetsOnlyIfMissing(false);
    auto shift = make<MCConvertShiftCaptureDate>();
    shift->setHours(1);
    const QStringList positionGone = {"20.4405", "57.3188", "20 deg 26", "57 deg 19", "117.1", "41.0983", "121.176", "41 05 54", "121 05 34", "POLYGON"};
    const TakenCase cases[] = {
        {"camera removal takes the comments that repeat the description", comments, removal(false, false, true, false, false),
         {"SELP1650"}, QJsonObject{{"IFD0:Artist", "Jane Doe"}}},
        {"camera removal takes a TIFF's description, its comment", droneTiff, removal(false, false, true, false, false),
         {"DJI_0012", "FC6360"}, QJsonObject{{"IFD0:ImageDescription", ""}, {"File:Comment", ""}}},
        {"camera removal keeps a caption that names neither camera nor owner", captioned, removal(false, false, true, false, false),
         {"Canon EOS 5D"},
         QJsonObject{{"IFD0:ImageDescription", ""}, {"IPTC:Caption-Abstract", boat}, {"XMP-dc:Description", boat},
                     {"ExifIFD:UserComment", boat}, {"IFD0:Artist", "Jane Doe"}}},
        // The owner's removal takes the user comment itself.
        {"owner removal keeps a caption that names neither camera nor owner", captioned, removal(false, false, false, true, false),
         {"Jane Doe"},
         QJsonObject{{"IFD0:ImageDescription", ""}, {"ExifIFD:UserComment", ""}, {"IPTC:Caption-Abstract", boat},
                     {"XMP-dc:Description", boat}, {"IFD0:Model", "Canon EOS 5D"}}},
        {"camera removal takes a caption that names the camera", namingCamera, removal(false, false, true, false, false),
         {"Canon EOS 5D"}, QJsonObject{{"IFD0:Artist", "Jane Doe"}}},
        {"owner removal takes a caption that names the owner", namingOwner, removal(false, false, false, true, false),
         {"Jane Doe"}, QJsonObject{{"IFD0:Model", "Canon EOS 5D"}}},
        {"owner removal takes every caption that credits the owner", crediting, removal(false, false, false, true, false),
         {"Jane Doe"}, QJsonObject{{"IFD0:Model", "Canon EOS 5D"}}},
        {"owner removal takes an artwork's creators and copyright and the rights expressions", artwork,
         removal(false, false, false, true, false), {"Rembrandt", "Unknown maker", "Public domain", "City of Amsterdam", "odrl"},
         QJsonObject{{"XMP-iptcExt:ArtworkTitle", "Night Watch, Self-portrait"}, {"XMP-iptcExt:ArtworkDateCreated", "1642"},
                     {"XMP-iptcExt:ArtworkSource", "Rijksmuseum"}, {"XMP-iptcExt:ArtworkStylePeriod", "Baroque"},
                     {"XMP-iptcExt:ArtworkLicensorName", "Museum Images"}, {"IFD0:Model", "Canon EOS 5D"}}},
        // An artwork has its own creator and copyright: a new owner of the photo leaves every
        // field of it, whoever made it.
        {"a new owner and copyright leave the artworks whole", artwork, owner, {},
         QJsonObject{{"XMP-iptcExt:ArtworkTitle", "Night Watch, Self-portrait"},
                     {"XMP-iptcExt:ArtworkCreator", "Rembrandt, Workshop, Unknown maker, Rembrandt"},
                     {"XMP-iptcExt:ArtworkCreatorID", "https://example.org/rembrandt"},
                     {"XMP-iptcExt:ArtworkCopyrightNotice", "Public domain, (c) City Museum"},
                     {"XMP-iptcExt:ArtworkCopyrightOwnerName", "City of Amsterdam"},
                     {"XMP-iptcExt:ArtworkLicensorName", "Museum Images"}, {"XMP-iptcExt:ArtworkDateCreated", "1642"},
                     {"XMP-iptcExt:ArtworkSource", "Rijksmuseum"}, {"XMP-iptcExt:ArtworkStylePeriod", "Baroque"},
                     {"IFD0:Artist", "New Owner"}, {"IFD0:Copyright", "(c) New Owner 2026"}}},
        {"a new owner and copyright leave an artwork the old owner made", ownArtwork, owner, {},
         QJsonObject{{"XMP-iptcExt:ArtworkTitle", "Harbour sketch"}, {"XMP-iptcExt:ArtworkCreator", "Jane Doe"},
                     {"XMP-iptcExt:ArtworkCopyrightNotice", "(c) Jane Doe 2020"}, {"IFD0:Artist", "New Owner"},
                     {"XMP-dc:Creator", "New Owner"}, {"IFD0:Copyright", "(c) New Owner 2026"},
                     {"XMP-dc:Rights", "(c) New Owner 2026"}}},
        {"owner removal takes the owner's and the creator's structures and keeps every other structure", structured,
         removal(false, false, false, true, false), {"Jane Doe", "https://example.org/jane"},
         QJsonObject{{"XMP-iptcExt:ArtworkTitle", "Night Watch"}, {"XMP-iptcExt:LocationShownCity", "Copenhagen"},
                     {"XMP-iptcExt:ImageRegionName", "Boat"}, {"XMP-iptcExt:ImageRegionBoundaryW", "0.5"},
                     {"XMP-iptcExt:AboutCvTermName", "Harbour"}, {"XMP-iptcExt:AboutCvTermCvId", "https://example.org/cv"}}},
        {"owner removal keeps captions that hold the owner's name only inside another word or not at all", inOtherWords,
         removal(false, false, false, true, false), {},
         QJsonObject{{"IPTC:Caption-Abstract", "Jane Doering's boat"}, {"XMP-dc:Description", boat}, {"IFD0:Artist", ""},
                     {"XMP-dc:Creator", ""}, {"IFD0:Model", "Canon EOS 5D"}}},
        // The camera's removal takes IFD0's copy of the caption, and only that: the credit line
        // names the owner, not the camera.
        {"camera removal keeps a caption that credits the photographer", press, removal(false, false, true, false, false),
         {"Canon EOS 5D"},
         QJsonObject{{"IFD0:ImageDescription", ""}, {"IPTC:Caption-Abstract", credit}, {"XMP-dc:Description", credit},
                     {"IFD0:Artist", "Jane Doe"}, {"IPTC:By-line", "Jane Doe"}}},
        {"camera removal keeps a photo manager's caption author and time", manager, removal(false, false, true, false, false),
         {"NEX-3N"},
         QJsonObject{{"XMP-tiff:ImageDescription", ""}, {"IPTC:Caption-Abstract", "x-default"}, {"XMP-dc:Description", "x-default"},
                     {"XMP-digiKam:CaptionsAuthorNames", "x-default"}, {"XMP-digiKam:CaptionsDateTimeStamps", "x-default"}}},
        // The caption's author names go with the owner, as names of people; their words are no
        // owner's name elsewhere.
        {"owner removal keeps a photo manager's caption, its time and its source", manager,
         removal(false, false, false, true, false), {"Jane Doe"},
         QJsonObject{{"XMP-tiff:ImageDescription", ""}, {"XMP-digiKam:CaptionsAuthorNames", ""},
                     {"IPTC:Caption-Abstract", "x-default"}, {"XMP-dc:Description", "x-default"},
                     {"XMP-digiKam:CaptionsDateTimeStamps", "x-default"}, {"XMP-dc:Source", "x-default"}}},
        {"a new caption leaves a photo manager's caption author and time", manager, iptcSet("caption", "New caption"), {},
         QJsonObject{{"IPTC:Caption-Abstract", "New caption"}, {"XMP-dc:Description", "New caption"},
                     {"XMP-digiKam:CaptionsAuthorNames", "x-default"}, {"XMP-digiKam:CaptionsDateTimeStamps", "x-default"}}},
        {"a new caption leaves the source and the instructions", besides, iptcSet("caption", "New caption"), {},
         QJsonObject{{"IPTC:Caption-Abstract", "New caption"}, {"XMP-dc:Description", "New caption"},
                     {"XMP-dc:Source", "Harbour at dawn"}, {"XMP-photoshop:Instructions", "Harbour at dawn"},
                     {"XMP-digiKam:CaptionsAuthorNames", "Harbour at dawn"}}},
        {"a new owner and copyright leave the credit line and the source", credited, owner, {},
         QJsonObject{{"IFD0:Artist", "New Owner"}, {"XMP-dc:Creator", "New Owner"}, {"XMP-dc:Rights", "(c) New Owner 2026"},
                     {"XMP-photoshop:Credit", "Jane Doe"}, {"XMP-dc:Source", "(c) Jane Doe 2020"}}},
        {"a new headline leaves the instructions", instructed, iptcSet("headline", "A new headline"), {},
         QJsonObject{{"IPTC:Headline", "A new headline"}, {"XMP-photoshop:Headline", "A new headline"},
                     {"XMP-photoshop:Instructions", "Storm over Aarhus"}}},
        {"a removed position takes the drone's and the collection's", drone, removal(false, true, false, false, false),
         positionGone, QJsonObject{{"XMP-drone-dji:RelativeAltitude", "+120.99"}, {"XMP-dwc:DCLocality", "25 km NNE Bariloche"}}},
        {"a set position takes the drone's and the collection's", drone, setGps, positionGone,
         QJsonObject{{"XMP-drone-dji:RelativeAltitude", "+120.99"}, {"XMP-dwc:DCLocality", "25 km NNE Bariloche"},
                     {"GPS:GPSLatitudeRef", "North"}}},
        {"a shift moves every copy of the capture date", dated, shift, {"06:27:51"},
         QJsonObject{{"ExifIFD:DateTimeOriginal", "2006:10:29 07:27:51"}, {"IFD0:DateTimeOriginal", "2006:10:29 07:27:51"},
                     {"IPTC:TimeCreated", "07:27:51-05:00"}}},
        {"a shift reaches a collection's event date", event, shift, {"14:25:26"},
         QJsonObject{{"XMP-dwc:EventDate", "2014:04:29 15:25:26"}}},
        {"a shift keeps the zone of an IPTC time that held a fraction", fraction, shift, {"13:59:26"},
         QJsonObject{{"IPTC:DateCreated", "2008:03:14"}, {"IPTC:TimeCreated", "14:59:26-06:00"}}},
        {"a shift moves a Pentax's clock across midnight", pentax, shift, {"23:29:52"},
         QJsonObject{{"Pentax:Date", "2004:10:03"}, {"Pentax:Time", "00:29:52"}, {"Pentax:ShutterCount", "4711"},
                     {"ExifIFD:DateTimeOriginal", "2004:10:03 00:29:52"}}},
        {"a shift moves a Kodak's split clock across midnight as one moment", kodak, shift, {"23:29:52"},
         QJsonObject{{"Kodak:YearCreated", "2004"}, {"Kodak:MonthDayCreated", "10:03"}, {"Kodak:TimeCreated", " 0:29:52.62"},
                     {"ExifIFD:DateTimeOriginal", "2004:10:03 00:29:52"}}},
    };
    const Format formats[] = {{MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tiff"}};
    for (const Format &format : formats) {
        SCOPED_TRACE(format.extension);
        QStringList paths;
        QList<QJsonObject> read;
        convertAndCheck(cases, format, QStringLiteral("copies"), &paths, &read);
        ASSERT_EQ(read.size(), paths.size());
        // The artwork that held only its creators and copyright leaves no empty item behind.
        const auto artworkRow = std::find_if(std::begin(cases), std::end(cases), [](const auto &c) {
            return QLatin1String(c.what).startsWith(QLatin1String("owner removal takes an artwork's"));
        });
        ASSERT_NE(artworkRow, std::end(cases));
        EXPECT_FALSE(read.at(artworkRow - std::begin(cases)).contains(QStringLiteral("XMP-iptcExt:ArtworkOrObject")));
        // The photo manager's time follows IPTC's, in the zone both were stored in.
        const auto shiftRow = std::find_if(std::begin(cases), std::end(cases), [](const auto &c) {
            return QLatin1String(c.what) == QLatin1String("a shift moves every copy of the capture date");
        });
        ASSERT_NE(shiftRow, std::end(cases));
        const QJsonObject &shifted = read.at(shiftRow - std::begin(cases));
        EXPECT_FALSE(text(shifted.value("IPTC:TimeCreated")).isEmpty());
        EXPECT_EQ(text(shifted.value("XMP-photomech:TimeCreated")).toStdString(), text(shifted.value("IPTC:TimeCreated")).toStdString());
    }
}

// Each removal takes what the same removal of Edit Metadata takes, in the shapes other programs
// and cameras leave: the capture date's leaves an artwork the photo shows whole, its dates too
// (they say when the artwork was made); the owner's takes the rights statement of the XMP rights
// namespace; the camera's takes a phone's HDR+ maker note from its extended XMP, leaving the
// namespace's other properties; the position's takes a GPS directory exiftool calls bad, whose
// coordinates exiv2 reads; the capture date's writes a Sony's own date as no date, as Edit
// Metadata writes it.
TEST_F(MetadataValueCopiesFiles, EachRemovalTakesWhatEditMetadataTakes)
{
    const QString artwork = makeTagged(
        QStringLiteral("artwork-dated.jpg"),
        {"-XMP-iptcExt:ArtworkOrObject={AOTitle=Night Watch,AOCreator=[Rembrandt],AOCopyrightNotice=Public domain,"
         "AOCurrentLicensorName=Museum Images,AODateCreated=1642,AOCircaDateCreated=about 1642,AOSource=Rijksmuseum}",
         "-ExifIFD:DateTimeOriginal=2021:10:20 21:01:01", "-XMP-photoshop:DateCreated=2021:10:20 21:01:01"});
    const QString rights = makeTagged(
        QStringLiteral("rights.jpg"),
        {"-XMP-xmpRights:WebStatement=https://example.org/rights/jane", "-XMP-xmpRights:Marked=True",
         "-XMP-xmpRights:UsageTerms=Editorial use only", "-XMP-xmpRights:Owner=Jane Doe", "-IFD0:Artist=Jane Doe",
         "-XMP-dc:Rights=(c) Jane Doe", "-IFD0:Model=Canon EOS 5D"});
    // A phone's HDR+ note in extended XMP, as the phone writes it, beside another property of its
    // namespace.
    const QByteArray note = QByteArray("SERSUAPvZDVtXnAeLOrjTFc6").repeated(3000);
    const QString phone = makeTagged(QStringLiteral("phone.jpg"), {"-IFD0:Make=Google", "-IFD0:Model=Pixel 8 Pro"});
    ASSERT_FALSE(phone.isEmpty());
    QFile phoneFile(phone);
    ASSERT_TRUE(phoneFile.open(QIODevice::ReadWrite));
    const QByteArray withNote =
        testsupport::jpegWithExtendedXmp(phoneFile.readAll(), "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/'",
                                         "<GCamera:BurstID>burst-4711</GCamera:BurstID><GCamera:HdrPlusMakernote>" + note +
                                             "</GCamera:HdrPlusMakernote>");
    ASSERT_TRUE(phoneFile.seek(0) && phoneFile.write(withNote) == withNote.size());
    phoneFile.close();
    // A GPS directory cut short, made byte for byte.
    const QString cutGps = m_folder.filePath(QStringLiteral("cut-gps.jpg"));
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(qRgb(60, 90, 120));
    ASSERT_TRUE(image.save(cutGps, "JPEG", 90));
    QFile cutFile(cutGps);
    ASSERT_TRUE(cutFile.open(QIODevice::ReadWrite));
    const QByteArray shaped = testsupport::jpegWithExif(cutFile.readAll(), testsupport::exifWithCutGpsDirectory());
    ASSERT_TRUE(cutFile.seek(0) && cutFile.write(shaped) == shaped.size());
    cutFile.close();
    // A Sony phone's note, which keeps the camera's date in its shot information.
    const QString sonyNote = testsupport::dataPath(QStringLiteral("metadata/phone-sony-shot-date.jpg"));
    ASSERT_EQ(text(readBack({sonyNote}).value(0).value("Sony:SonyDateTime")).toStdString(), "2014:09:23 16:38:23");
    ASSERT_FALSE(artwork.isEmpty() || rights.isEmpty() || phone.isEmpty()) << "could not make the fixtures";
    ASSERT_FALSE(text(readBack({phone}).value(0).value("XMP-GCamera:HdrPlusMakernote")).isEmpty());
    // exiftool reads no position there; the program's own reader (exiv2) does.
    auto positionRead = [](const QString &path) {
        const CGImageSourceRef source = CGImageSource::createWithURL(path);
        return source ? source->copyPropertiesAtIndex(0).value(kCGImagePropertyGPSDictionary).toMap() : QVariantMap();
    };
    ASSERT_FALSE(readBack({cutGps}).value(0).contains(QStringLiteral("GPS:GPSLatitude")));
    ASSERT_TRUE(positionRead(cutGps).contains(kCGImagePropertyGPSLatitude));

    const TakenCase cases[] = {
        {"capture date removal keeps an artwork's every value", artwork, removal(true, false, false, false, false),
         {"2021:10:20"},
         QJsonObject{{"XMP-iptcExt:ArtworkTitle", "Night Watch"}, {"XMP-iptcExt:ArtworkDateCreated", "1642"},
                     {"XMP-iptcExt:ArtworkCircaDateCreated", "about 1642"}, {"XMP-iptcExt:ArtworkSource", "Rijksmuseum"},
                     {"XMP-iptcExt:ArtworkLicensorName", "Museum Images"}, {"XMP-iptcExt:ArtworkCreator", "Rembrandt"},
                     {"XMP-iptcExt:ArtworkCopyrightNotice", "Public domain"}}},
        {"owner removal takes the rights statement", rights, removal(false, false, false, true, false),
         {"Jane Doe", "example.org/rights"},
         QJsonObject{{"XMP-xmpRights:WebStatement", ""}, {"XMP-xmpRights:Marked", ""}, {"IFD0:Model", "Canon EOS 5D"}}},
        {"camera removal takes a phone's HDR+ note", phone, removal(false, false, true, false, false), {"SERSUAPvZDVt"},
         QJsonObject{{"XMP-GCamera:HdrPlusMakernote", ""}, {"XMP-GCamera:BurstID", "burst-4711"}}},
        {"position removal takes a GPS directory exiftool calls bad", cutGps, removal(false, true, false, false, false),
         {"56 deg"}, QJsonObject{{"GPS:GPSLatitude", ""}, {"IFD0:Make", "CamCo"}}},
        {"capture date removal writes a Sony's own date as no date, in a note exiv2 does not decode", sonyNote,
         removal(true, false, false, false, false), {"2014:09:23"},
         QJsonObject{{"Sony:SonyDateTime", "0000:00:00 00:00:00"}, {"Sony:SonyImageWidth", "3264"}, {"Sony:FocusMode", "Manual"}}},
    };
    const Format formats[] = {{MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tiff"}};
    for (const Format &format : formats) {
        SCOPED_TRACE(format.extension);
        QStringList paths;
        QList<QJsonObject> read;
        convertAndCheck(cases, format, QStringLiteral("taken"), &paths, &read);
        ASSERT_EQ(read.size(), paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (cases[i].source == cutGps) {
                EXPECT_TRUE(positionRead(paths[i]).isEmpty()) << cases[i].what;
            }
        }
    }
}

// Every capture date stage reaches every clock of the makers' clocks the photo holds, in the form
// and on the clock (local or UTC) each keeps: a set writes the new moment (as File Creation to
// Capture Date writes its own), a shift moves it, a removal leaves no date (a Pentax's, with
// which the camera enciphers its shutter count, stays as it reads), and no clock keeps the old
// moment whole, neither as exiftool reads it nor as text in the file's bytes (a phone's second
// block of shot information, which it reads by no name).
// A trail camera's note is the only place of the moment (IFD0 names no maker, the EXIF holds
// no date): the note names its camera, a set moment reaches its clock and a removal blanks it.
TEST_F(MetadataValueCopiesFiles, AMakersClockThatIsTheOnlyDateTakesTheSetMomentAndTheRemoval)
{
    const QString source = makeTagged(QStringLiteral("hyperfire.jpg"), {});
    QFile file(source);
    ASSERT_TRUE(!source.isEmpty() && file.open(QIODevice::ReadWrite));
    const QByteArray shaped = testsupport::withHyperFireNoteOnly(file.readAll());
    ASSERT_TRUE(file.seek(0) && file.write(shaped) == shaped.size());
    file.close();
    ASSERT_EQ(text(readBack({source}).value(0).value("Reconyx:DateTimeOriginal")).toStdString(), "2004:10:02 23:29:52");
    auto set = make<MCConvertSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    const QString setPath = convert(source, set, {MCImageFormatJPEG, "jpg"}, QStringLiteral("hyperfire-set"));
    const QString removedPath = convert(source, removal(true, false, false, false, false), {MCImageFormatJPEG, "jpg"},
                                        QStringLiteral("hyperfire-removed"));
    const QList<QJsonObject> read = readBack({setPath, removedPath});
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(text(read[0].value("Reconyx:DateTimeOriginal")).toStdString(), "2020:05:06 07:08:09");
    EXPECT_EQ(text(read[0].value("ExifIFD:DateTimeOriginal")).toStdString(), "2020:05:06 07:08:09");
    EXPECT_EQ(text(read[1].value("Reconyx:DateTimeOriginal")).toStdString(), "0000:00:00 00:00:00");
}

// A photo converted from a Phase One IIQ carries the maker's block as its note, with the block's
// own clocks (its date and the moment it keeps a second after): each capture date stage reaches
// them as it reaches the EXIF dates (the moment set, the reading moved, the zero of no date), but
// for a block whose raw data is enciphered with them ("RAW 1"), which keeps its readings.
TEST_F(MetadataValueCopiesFiles, AConvertedPhaseOneRawsOwnClockTakesEveryDateStage)
{
    QFile fixture(testsupport::dataPath(QStringLiteral("metadata/raw-phaseone.iiq")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray keyed = fixture.readAll();
    const QString iiq = m_folder.filePath(QStringLiteral("back.iiq")), keyedIiq = m_folder.filePath(QStringLiteral("keyed.iiq"));
    const qsizetype format = keyed.indexOf(QByteArray("\x0e\x01\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00\x03", 13));
    ASSERT_GE(format, 0) << "fixture";
    QFile plain(iiq);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly) && plain.write(keyed) == keyed.size());
    plain.close();
    keyed[format + 12] = '\x01';
    QFile enciphered(keyedIiq);
    ASSERT_TRUE(enciphered.open(QIODevice::WriteOnly) && enciphered.write(keyed) == keyed.size());
    enciphered.close();
    auto set = make<MCConvertSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    auto shift = make<MCConvertShiftCaptureDate>();
    shift->setHours(1);
    const struct
    {
        const char *what;
        QString source;
        MCConvertStageRef stage;
        const char *clock;
        const char *second; // the second moment of the block's directory, a second after its date
    } cases[] = {
        {"set", iiq, set, "2020:05:06 07:08:09", "2020:05:06 07:08:09"},
        {"shifted", iiq, shift, "2013:06:19 16:44:21", "2013:06:19 16:44:22"},
        {"removed", iiq, removal(true, false, false, false, false), "0000:00:00 00:00:00", "0000:00:00 00:00:00"},
        {"set, its raw data keyed to it", keyedIiq, set, "2013:06:19 15:44:21", "2013:06:19 15:44:22"},
    };
    QStringList paths;
    for (const auto &c : cases)
        paths << convert(c.source, c.stage, {MCImageFormatJPEG, "jpg"}, QStringLiteral("phase-one-%1").arg(paths.size()));
    const QList<QJsonObject> read = readBack(paths);
    ASSERT_EQ(read.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(text(read[i].value("PhaseOne:DateTimeOriginal")).toStdString(), cases[i].clock) << cases[i].what;
        EXPECT_EQ(text(read[i].value("PhaseOne:UnknownDate")).toStdString(), cases[i].second) << cases[i].what;
    }
}

// A shift moves such a clock from its own reading, by each shift of the run in turn, and the log
// names it: a trail camera's, a Pentax's day and time of day (its shutter count enciphered anew,
// the day it was made left as it reads) and a Ricoh's, the day turning with the time and a
// whole-day shift leaving the time of day. After a moment set it takes the run's last one, a
// shift by nothing or a clock of no date stays as it is, and a photo that holds the moment in its
// EXIF too has it moved once, with its EXIF dates.
TEST_F(MetadataValueCopiesFiles, AMakersClockThatIsTheOnlyDateMovesWithAShift)
{
    const struct
    {
        const char *name;
        QByteArray (*shape)(const QByteArray &);
        QStringList clock;  // exiftool's names of its parts, read as one moment
        QStringList noDate; // what exiftool writes to make it read no date; none: the photo is made without the note
    } cameras[] = {
        {"hyperfire", testsupport::withHyperFireNoteOnly, {"Reconyx:DateTimeOriginal"}, {}},
        {"pentax", [](const QByteArray &jpeg) { return testsupport::withPentaxClock(jpeg, 4711); }, {"Pentax:Date", "Pentax:Time"},
         {"-Pentax:Date=0000:00:00"}},
        {"ricoh", testsupport::withRicohClock, {"Ricoh:RicohDate"}, {"-MakerNotes:RicohDate#=0000:00:00 00:00:00"}},
    };
    // The camera's photo, its EXIF dates deleted, then given `arguments`.
    const auto photo = [&](const auto &camera, const QString &name, bool withNote, const QStringList &arguments) {
        const QString path = makeTagged(name, {});
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadWrite))
            return QString();
        const QByteArray shaped = withNote ? camera.shape(file.readAll()) : QByteArray();
        if (withNote && (!file.seek(0) || file.write(shaped) != shaped.size()))
            return QString();
        file.close();
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), QStringList{"-q", "-overwrite_original", "-AllDates="} + arguments + QStringList{path});
        tool.waitForFinished(60000);
        return tool.exitCode() == 0 ? path : QString();
    };
    const auto clockOf = [](const QJsonObject &tags, const QStringList &parts) {
        QStringList read;
        for (const QString &part : parts)
            read << text(tags.value(part));
        return read.join(QLatin1Char(' ')).toStdString();
    };
    const auto shift = [](qint64 months, qint64 days, qint64 hours, bool usesCreatedDate) {
        auto stage = make<MCConvertShiftCaptureDate>();
        stage->setMonths(months);
        stage->setDays(days);
        stage->setHours(hours);
        stage->setUsesCreatedDateIfMissing(usesCreatedDate);
        return MCConvertStageRef(stage);
    };
    auto set = make<MCConvertSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    enum Source { Alone, Dated, XmpDated, NoDate };
    const struct
    {
        const char *what;
        Source source;
        QList<MCConvertStageRef> stages;
        const char *clock;     // what the clock reads afterwards; null: as it read
        const char *exifDate;  // the EXIF capture date afterwards; null: the file's creation date
        bool logged;           // the log names the clock the shift moved alone
    } cases[] = {
        {"forwards", Alone, {shift(0, 0, 1, false)}, "2004:10:03 00:29:52", "", true},
        {"a month and a day back", Alone, {shift(-1, 0, -24, false)}, "2004:09:01 23:29:52", "", true},
        {"a whole day back", Alone, {shift(0, -1, 0, false)}, "2004:10:01 23:29:52", "", true},
        {"into the next year", Alone, {shift(3, 0, 0, false)}, "2005:01:02 23:29:52", "", true},
        // The file's date stands in for the EXIF's, unshifted: the clock still moves from its own reading.
        {"file's date", Alone, {shift(0, 0, 1, true)}, "2004:10:03 00:29:52", nullptr, true},
        {"twice", Alone, {shift(0, 0, 1, false), shift(1, 0, 0, false)}, "2004:11:03 00:29:52", "", true},
        {"after a set", Alone, {set, shift(0, 0, 1, false)}, "2020:05:06 08:08:09", "2020:05:06 08:08:09", false},
        // The XMP's date moves into the EXIF; the clock moves from its own reading.
        {"beside the XMP's", XmpDated, {shift(0, 0, 1, false)}, "2004:10:03 00:29:52", "2004:10:05 11:00:00", true},
        {"by nothing", Alone, {shift(0, 0, 0, false)}, nullptr, "", false},
        {"with the EXIF's", Dated, {shift(0, 0, 1, false)}, "2004:10:03 00:29:52", "2004:10:03 00:29:52", false},
        {"no date anywhere", NoDate, {shift(0, 0, 1, false)}, nullptr, "", false},
    };
    for (const auto &camera : cameras) {
        const QString sources[] = {
            photo(camera, QStringLiteral("%1-shift.jpg").arg(QLatin1String(camera.name)), true, {}),
            photo(camera, QStringLiteral("%1-dated.jpg").arg(QLatin1String(camera.name)), true, {"-AllDates=2004:10:02 23:29:52"}),
            photo(camera, QStringLiteral("%1-xmp.jpg").arg(QLatin1String(camera.name)), true,
                  {"-XMP-exif:DateTimeOriginal=2004:10:05 10:00:00"}),
            photo(camera, QStringLiteral("%1-no-date.jpg").arg(QLatin1String(camera.name)), !camera.noDate.isEmpty(), camera.noDate),
        };
        for (const QString &source : sources)
            ASSERT_FALSE(source.isEmpty()) << camera.name;
        const QList<QJsonObject> before = readBack(QStringList(std::begin(sources), std::end(sources)));
        ASSERT_EQ(before.size(), 4);
        ASSERT_EQ(clockOf(before[Alone], camera.clock), "2004:10:02 23:29:52") << camera.name;
        ASSERT_FALSE(before[Alone].contains(QStringLiteral("ExifIFD:DateTimeOriginal"))) << camera.name;
        ASSERT_EQ(clockOf(before[Dated], camera.clock), "2004:10:02 23:29:52") << camera.name;
        ASSERT_EQ(text(before[Dated].value("ExifIFD:DateTimeOriginal")).toStdString(), "2004:10:02 23:29:52");
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(camera.name) + ": " + c.what);
            testsupport::LoggedLines log("makernotes");
            const QString &source = sources[c.source];
            const QString path = convert(source, c.stages, {MCImageFormatJPEG, "jpg"},
                                         QStringLiteral("%1-%2").arg(QLatin1String(camera.name)).arg(&c - cases), true);
            const QList<QJsonObject> read = readBack({path});
            ASSERT_EQ(read.size(), 1);
            EXPECT_EQ(clockOf(read[0], camera.clock), c.clock ? c.clock : clockOf(before[c.source], camera.clock));
            for (const char *kept : {"Pentax:ShutterCount", "Pentax:ManufactureDate"})
                EXPECT_EQ(text(read[0].value(kept)).toStdString(), text(before[c.source].value(kept)).toStdString()) << kept;
            // (A file system that keeps no creation date gives none to stand in.)
            const QDateTime created = QFileInfo(source).birthTime();
            if (c.exifDate || created.isValid()) {
                EXPECT_EQ(text(read[0].value("ExifIFD:DateTimeOriginal")).toStdString(),
                          c.exifDate ? c.exifDate : created.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString());
            }
            const QStringList moved = log.lines().filter(QStringLiteral("holds no capture date"));
            EXPECT_EQ(moved.join('\n').toStdString(),
                      c.logged ? QStringLiteral("The EXIF of %1 holds no capture date: the shift moved each of the maker's clocks "
                                                "from its own reading: %2.")
                                     .arg(QFileInfo(source).fileName(), camera.clock.join(QStringLiteral(", ")))
                                     .toStdString()
                               : "");
            QFile::remove(path);
        }
    }
}

TEST_F(MetadataValueCopiesFiles, EveryCaptureDateStageReachesTheMakersClocks)
{
    using Shape = std::function<QByteArray(const QByteArray &)>;
    const struct
    {
        const char *name;
        Shape shape;
    } photos[] = {
        {"sony-camera", [](const QByteArray &jpeg) { return testsupport::withSonyClock(jpeg, false); }},
        {"sony-phone", [](const QByteArray &jpeg) { return testsupport::withSonyClock(jpeg, true); }},
        {"canon-1d-mark-iii", testsupport::withCanonMarkIIIClock},
        {"canon-5d", testsupport::withCanonClock},
        {"minolta", testsupport::withMinoltaClock},
        {"kodak-dx", [](const QByteArray &jpeg) { return testsupport::withKodakDxClock(jpeg, false); }},
        {"kodak-dc240", testsupport::withKodakClock},
        {"pentax", [](const QByteArray &jpeg) { return testsupport::withPentaxClock(jpeg, 4711); }},
        {"ricoh", testsupport::withRicohClock},
    };
    QStringList sources;
    for (const auto &photo : photos) {
        const QString path = makeTagged(QStringLiteral("%1.jpg").arg(QLatin1String(photo.name)), {});
        QFile file(path);
        ASSERT_TRUE(!path.isEmpty() && file.open(QIODevice::ReadWrite));
        const QByteArray shaped = photo.shape(file.readAll());
        ASSERT_TRUE(file.seek(0) && file.write(shaped) == shaped.size());
        sources << path;
    }
    // The clocks read as the fixtures make them.
    const QList<QJsonObject> before = readBack(sources);
    ASSERT_EQ(text(before.value(0).value("Sony:SonyDateTime2")).toStdString(), "2004:10:02 21:29:52");
    ASSERT_EQ(text(before.value(2).value("Canon:TimeStamp1")).toStdString(), "2004:10:02 23:29:52");
    ASSERT_EQ(text(before.value(2).value("Canon:TimeStamp")).toStdString(), "2004:10:02 23:29:52");
    ASSERT_EQ(text(before.value(3).value("Canon:TimeStamp")).toStdString(), "2004:10:02 23:29:52");

    auto set = make<MCConvertSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    auto shift = make<MCConvertShiftCaptureDate>();
    shift->setHours(1);
    // Each clock's reading after each stage (an empty one: no date). The photo states no zone: a
    // set moment is UTC in the local zone; a shift keeps the UTC clock two hours behind.
    // The same photos with their EXIF dates deleted: the clocks hold the only record of the moment.
    QStringList undated;
    for (const QString &source : sources) {
        const QString path = QFileInfo(source).path() + QStringLiteral("/undated-") + QFileInfo(source).fileName();
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), {"-q", "-AllDates=", "-o", path, source});
        tool.waitForFinished(60000);
        ASSERT_EQ(tool.exitCode(), 0);
        undated << path;
    }
    for (const QJsonObject &tags : readBack(undated))
        ASSERT_FALSE(tags.contains(QStringLiteral("ExifIFD:DateTimeOriginal"))) << "fixture";
    const struct
    {
        const char *what;
        MCConvertStageRef stage;
        QString local, utc;
        bool clocksAlone = false;
    } stages[] = {
        {"set", set, "2020:05:06 07:08:09", set->date().toUTC().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))},
        {"shift", shift, "2004:10:03 00:29:52", "2004:10:02 22:29:52"},
        {"removal", removal(true, false, false, false, false), "", ""},
        {"shift of the clocks alone", shift, "2004:10:03 00:29:52", "2004:10:02 22:29:52", true},
    };
    const Format formats[] = {{MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tiff"}};
    for (const Format &format : formats) {
        for (const auto &stage : stages) {
            SCOPED_TRACE(std::string(format.extension) + " " + stage.what);
            QStringList paths;
            for (const QString &source : stage.clocksAlone ? undated : sources)
                paths << convert(source, stage.stage, format, QStringLiteral("clock-%1-%2").arg(QLatin1String(stage.what)).arg(paths.size()));
            const QList<QJsonObject> read = readBack(paths);
            ASSERT_EQ(read.size(), paths.size());
            for (qsizetype i = 0; i < paths.size(); ++i) {
                SCOPED_TRACE(photos[i].name);
                const QJsonObject &tags = read[i];
                EXPECT_EQ(holding(tags, {"2004:10:02 23:29", "2004:10:02 21:29"}).join(QLatin1Char('\n')).toStdString(), "");
                QFile output(paths[i]);
                ASSERT_TRUE(output.open(QIODevice::ReadOnly));
                EXPECT_FALSE(output.readAll().contains("2004:10:02 23:29:52"));
                const QString sonyLocal = stage.local.isEmpty() ? QStringLiteral("0000:00:00 00:00:00") : stage.local;
                QJsonObject expected;
                if (i == 0)
                    expected = {{"Sony:SonyDateTime", sonyLocal}, {"Sony:SonyDateTime2", stage.utc}};
                else if (i == 1)
                    expected = {{"Sony:SonyDateTime", sonyLocal}};
                else if (i == 2)
                    expected = {{"Canon:TimeStamp1", stage.local}, {"Canon:TimeStamp", stage.local}};
                else if (i == 3)
                    expected = {{"Canon:TimeStamp", stage.local}};
                else if (photos[i].name == std::string("pentax")) // a removal leaves it: its shutter count is enciphered with it
                    expected = {{"Pentax:Date", stage.local.isEmpty() ? QStringLiteral("2004:10:02") : stage.local.left(10)},
                                {"Pentax:Time", stage.local.isEmpty() ? QStringLiteral("23:29:52") : stage.local.mid(11)},
                                {"Pentax:ShutterCount", "4711"}, {"Pentax:ManufactureDate", "2003:11:26"}};
                else if (photos[i].name == std::string("ricoh"))
                    expected = {{"Ricoh:RicohDate", stage.local.isEmpty() ? QStringLiteral("0000:00:00 00:00:00") : stage.local}};
                else if (i >= 5) { // the year, month and day, the time of day (an hour of one digit, hundredths)
                    const QString time = text(tags.value("Kodak:TimeCreated")).trimmed().section(QLatin1Char('.'), 0, 0);
                    EXPECT_EQ(QStringLiteral("%1:%2 %3")
                                  .arg(text(tags.value("Kodak:YearCreated")), text(tags.value("Kodak:MonthDayCreated")),
                                       time.rightJustified(8, QLatin1Char('0')))
                                  .toStdString(),
                              (!stage.local.isEmpty() ? stage.local
                               : i == 5               ? QStringLiteral("0:00:00 00:00:00")
                                                      : QStringLiteral("1792:00:00 00:00:00")) // the DC240's year keeps its high byte
                                  .toStdString());
                } else // the day and the time of day apart; zeros for no date
                    expected = {{"Minolta:MinoltaDate", stage.local.isEmpty() ? QStringLiteral("   0:00:00") : stage.local.left(10)},
                                {"Minolta:MinoltaTime", stage.local.isEmpty() ? QStringLiteral("00:00:00") : stage.local.mid(11)}};
                for (auto it = expected.begin(); it != expected.end(); ++it)
                    EXPECT_EQ(text(tags.value(it.key())).toStdString(), it.value().toString().toStdString()) << it.key().toStdString();
            }
        }
    }
}

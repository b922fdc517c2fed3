// Remove Private Tags against the real `exiftool`, on photos shaped as other programs leave
// them: each option takes what it names from every copy (the XMP exif namespace other
// programs fill with EXIF tags, the thumbnail's IFD, the file's comment, edit histories, a
// maker note's date), and every other property stays as it was stored, value and form.
#include "app/metadata/MCEditMetadataStages.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"

#include "ExifToolFileTest.h"
#include "MakerNoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testsupport;

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");


// ---------------------------------------------------------------- the packet's properties

// An element of an XMP packet as read: its name, value attributes, child elements and text.
struct XmlNode
{
    QString namespaceURI, name;
    QStringList attributes; // "namespace-URI name=value" of the value attributes
    QString language, parseType;
    QList<XmlNode> children;
    QString text;
};

XmlNode readElement(QXmlStreamReader &reader)
{
    XmlNode node;
    node.namespaceURI = reader.namespaceUri().toString();
    node.name = reader.name().toString();
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        const QString ns = attribute.namespaceUri().toString();
        if (ns == kRdf && attribute.name() == QLatin1String("parseType"))
            node.parseType = attribute.value().toString();
        else if (attribute.qualifiedName() == QLatin1String("xml:lang"))
            node.language = attribute.value().toString();
        else if (!ns.isEmpty() && ns != kRdf)
            node.attributes << ns + ' ' + attribute.name().toString() + '=' + attribute.value().toString();
    }
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            node.children << readElement(reader);
        else if (token == QXmlStreamReader::Characters)
            node.text += reader.text();
        else if (token == QXmlStreamReader::EndElement)
            break;
    }
    return node;
}

// The value of a property in one text that does not depend on how the packet lays it out: a
// simple value as its text, exactly; an array as its items in order (with their languages);
// a structure as its fields by name, whether written as attributes or elements.
QString canonicalValue(const XmlNode &node)
{
    QStringList fields = node.attributes;
    QString array;
    bool structure = !fields.isEmpty() || node.parseType == QLatin1String("Resource");
    for (const XmlNode &child : node.children) {
        const bool rdf = child.namespaceURI == kRdf;
        if (rdf && (child.name == QLatin1String("Bag") || child.name == QLatin1String("Seq") || child.name == QLatin1String("Alt"))) {
            QStringList items;
            for (const XmlNode &item : child.children)
                items << (item.language.isEmpty() ? QString() : item.language + ':') + canonicalValue(item);
            array = child.name + '(' + items.join(QStringLiteral(" | ")) + ')';
        } else if (rdf && child.name == QLatin1String("Description")) {
            structure = true;
            fields << canonicalValue(child);
        } else if (!rdf) {
            structure = true;
            fields << child.namespaceURI + ' ' + child.name + '=' + canonicalValue(child);
        }
    }
    if (!array.isEmpty())
        return array;
    if (structure) {
        fields.sort();
        return '{' + fields.join(QStringLiteral(", ")) + '}';
    }
    return node.text;
}

// The top-level properties of an XMP packet, "namespace-URI name" -> canonical value; of a
// property named more than once, the first (the one readers show). Empty lists and structures
// hold nothing and are left out: the tool drops them when it writes the packet.
QMap<QString, QString> packetProperties(const QByteArray &packet)
{
    QMap<QString, QString> properties;
    QXmlStreamReader reader(packet);
    while (!reader.atEnd() && !(reader.readNext() == QXmlStreamReader::StartElement && reader.namespaceUri() == kRdf &&
                                reader.name() == QLatin1String("RDF"))) {
    }
    if (reader.atEnd())
        return properties;
    const XmlNode rdf = readElement(reader);
    static const QRegularExpression empty(QStringLiteral("^(\\{\\}|(Bag|Seq|Alt)\\(\\))$"));
    auto note = [&](const QString &key, const QString &value) {
        if (!properties.contains(key) && !empty.match(value).hasMatch())
            properties.insert(key, value);
    };
    for (const XmlNode &description : rdf.children) {
        for (const QString &attribute : description.attributes)
            note(attribute.section('=', 0, 0), attribute.section('=', 1));
        for (const XmlNode &property : description.children)
            note(property.namespaceURI + ' ' + property.name, canonicalValue(property));
    }
    return properties;
}

// What `after` lacks of `before` ("-") and holds beyond it ("+"), a line each.
QString differences(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList lines;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()) || after.value(it.key()) != it.value())
            lines << "- " + it.key() + " = \"" + it.value() + '"';
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            lines << "+ " + it.key() + " = \"" + it.value() + '"';
    return lines.join('\n');
}

QByteArray xmpOf(const QString &path) { return runTool({"-b", "-XMP", path}); }

// ---------------------------------------------------------------- fixtures

// A raw developer's export: IFD0 tags written into the exif namespace, which the tool does
// not define, values printed in a comma locale, resolutions named twice with different
// values, an empty creator list, a repeated digest, a serial number padded with spaces.
const char kDeveloperPacket[] = R"xmp(<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>

 <rdf:Description xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>
  <photoshop:LegacyIPTCDigest>00112233445566778899AABBCCDDEEFF</photoshop:LegacyIPTCDigest>
  <photoshop:DateCreated>2016-03-14T09:26:53</photoshop:DateCreated>
  <photoshop:LegacyIPTCDigest>00112233445566778899AABBCCDDEEFF</photoshop:LegacyIPTCDigest>
 </rdf:Description>

 <rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>
  <dc:creator>
   <rdf:Seq>
   </rdf:Seq>
  </dc:creator>
  <dc:rights>
   <rdf:Alt>
    <rdf:li xml:lang='x-default'>x-default</rdf:li>
   </rdf:Alt>
  </dc:rights>
  <dc:title>
   <rdf:Alt>
    <rdf:li xml:lang='x-default'>Harbour wall</rdf:li>
   </rdf:Alt>
  </dc:title>
 </rdf:Description>

 <rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>
  <exif:ImageDescription>CAMCO DIGITAL CAMERA         </exif:ImageDescription>
  <exif:Make>CAMCO IMAGING CORP.</exif:Make>
  <exif:Model>X-1</exif:Model>
  <exif:XResolution>300</exif:XResolution>
  <exif:YResolution>300</exif:YResolution>
  <exif:ResolutionUnit>Inch</exif:ResolutionUnit>
  <exif:Software>DevelopPro 8 Linux</exif:Software>
  <exif:DateTime>2016:03:14 09:26:53</exif:DateTime>
  <exif:Artist />
  <exif:Copyright>Jo Maker (Photographer) - [None] (Editor)</exif:Copyright>
  <exif:DocumentName>20160314-092653.ORF</exif:DocumentName>
  <exif:XResolution>72</exif:XResolution>
  <exif:YResolution>72</exif:YResolution>
  <exif:ResolutionUnit>Inch</exif:ResolutionUnit>
  <exif:ExposureTime>1/160 sec.</exif:ExposureTime>
  <exif:FNumber>f/10,0</exif:FNumber>
  <exif:ExposureProgram>Manual</exif:ExposureProgram>
  <exif:ISOSpeedRatings>
   <rdf:Seq>
    <rdf:li>200</rdf:li>
   </rdf:Seq>
  </exif:ISOSpeedRatings>
  <exif:DateTimeOriginal>2016:03:14 09:26:53</exif:DateTimeOriginal>
  <exif:DateTimeDigitized>2016:03:14 09:26:53</exif:DateTimeDigitized>
  <exif:ShutterSpeedValue>7,32 EV (1/159 sec.)</exif:ShutterSpeedValue>
  <exif:ApertureValue>6,64 EV (f/10,0)</exif:ApertureValue>
  <exif:ExposureBiasValue>0,00 EV</exif:ExposureBiasValue>
  <exif:MeteringMode>Pattern</exif:MeteringMode>
  <exif:LightSource>Fine weather</exif:LightSource>
  <exif:ExifVersion>0221</exif:ExifVersion>
 </rdf:Description>

 <rdf:Description xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'>
  <aux:SerialNumber>SN4711                      </aux:SerialNumber>
  <aux:LensInfo>12/1 40/1 28/10 28/10</aux:LensInfo>
  <aux:Lens>CAMCO 12-40mm F2.8</aux:Lens>
  <aux:FlashCompensation>0/256</aux:FlashCompensation>
 </rdf:Description>

</rdf:RDF>
</x:xmpmeta>
<?xpacket end='r'?>)xmp";

// A camera's packet as an editor rewrote it: everything as attributes of one description,
// rationals stored as unreduced fractions, an old prefix for the xmp namespace, a structure
// written as attributes, and a property of a namespace no tool knows.
const char kRationalsPacket[] =
    R"xmp(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?> <x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Editor XMP Core 4.1"> <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"> <rdf:Description rdf:about="" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:xap="http://ns.adobe.com/xap/1.0/" xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmlns:xapMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:acme="http://example.com/ns/acme/1.0/" tiff:XResolution="3000000/10000" tiff:YResolution="3000000/10000" tiff:ResolutionUnit="2" tiff:Make="BODYCO CORPORATION" tiff:Model="BODY D1 " tiff:Orientation="1" xap:ModifyDate="2008-05-09T14:00:32+02:00" xap:CreatorTool="Editor CS3" xap:CreateDate="2008-05-09T14:00:32+02:00" xap:MetadataDate="2008-05-09T14:00:32+02:00" exif:ExifVersion="0220" exif:ColorSpace="1" exif:CompressedBitsPerPixel="2/1" exif:RelatedSoundFile="            " exif:DateTimeOriginal="2004-05-22T09:32:21+02:00" exif:DateTimeDigitized="2004-05-22T09:32:21+02:00" exif:ExposureTime="10/4000" exif:FNumber="50/10" exif:ExposureProgram="3" exif:ExposureBiasValue="2/6" exif:MaxApertureValue="30/10" exif:FocalLength="1900/10" exif:DigitalZoomRatio="1/1" exif:Sharpness="2" dc:format="image/jpeg" photoshop:ColorMode="3" photoshop:History="" acme:Grade="B" xapMM:DocumentID="uuid:E03E0B08971DDD1195709467783C42D0"> <exif:ComponentsConfiguration> <rdf:Seq> <rdf:li>1</rdf:li> <rdf:li>2</rdf:li> <rdf:li>3</rdf:li> <rdf:li>0</rdf:li> </rdf:Seq> </exif:ComponentsConfiguration> <exif:Flash exif:Fired="False" exif:Return="0" exif:Mode="0" exif:Function="False" exif:RedEyeMode="False"/> <dc:description> <rdf:Alt> <rdf:li xml:lang="x-default">                                </rdf:li> </rdf:Alt> </dc:description> </rdf:Description> </rdf:RDF> </x:xmpmeta>                                                                 <?xpacket end="w"?>)xmp";

// An editor's history whose events repeat the moment, the same editor's history as text, each
// line beginning with a moment, and a photo manager's history (XML as text) that names the
// moment and the camera's file name.
const char kHistoriesPacket[] =
    R"xmp(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?> <x:xmpmeta xmlns:x="adobe:ns:meta/"> <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"> <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" xmlns:dc="http://purl.org/dc/elements/1.1/" xmp:CreatorTool="Editor 2017 (Linux)" xmp:CreateDate="2017-04-24T17:46:13-07:00" xmp:MetadataDate="2017-04-24T17:46:13-07:00" xmp:ModifyDate="2017-04-24T17:46:13-07:00" xmpMM:InstanceID="xmp.iid:97979e46" xmpMM:DocumentID="docid:7c49dba6" dc:format="image/jpeg"> <xmpMM:History> <rdf:Seq> <rdf:li stEvt:action="created" stEvt:instanceID="xmp.iid:5bf97928" stEvt:when="2017-04-24T17:46:13-07:00" stEvt:softwareAgent="Editor 2017 (Linux)"/> <rdf:li stEvt:action="saved" stEvt:instanceID="xmp.iid:97979e46" stEvt:when="2017-04-24T17:46:13-07:00" stEvt:softwareAgent="Editor 2017 (Linux)" stEvt:changed="/"/> </rdf:Seq> </xmpMM:History> </rdf:Description>
 <rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/">
  <photoshop:History>2017-04-24T17:46:13-07:00&#x9;File 20170424-174613.JPG opened&#xA;2017-04-24T17:52:40-07:00&#x9;File harbour.jpg saved&#xA;</photoshop:History>
 </rdf:Description>
 <rdf:Description rdf:about="" xmlns:digiKam="http://www.digikam.org/ns/1.0/">
  <digiKam:ColorLabel>6</digiKam:ColorLabel>
  <digiKam:ImageHistory>&lt;?xml version=&quot;1.0&quot;?&gt;
&lt;history version=&quot;1&quot;&gt;
    &lt;file type=&quot;original&quot;&gt;
        &lt;fileParams fileName=&quot;20170424-174613.JPG&quot; fileSize=&quot;2919083&quot; creationDate=&quot;2017-04-24T17:46:13&quot;/&gt;
    &lt;/file&gt;
&lt;/history&gt;
</digiKam:ImageHistory>
  <digiKam:TagsList>
   <rdf:Seq>
    <rdf:li>Harbour</rdf:li>
   </rdf:Seq>
  </digiKam:TagsList>
 </rdf:Description> </rdf:RDF> </x:xmpmeta> <?xpacket end="w"?>)xmp";

// A PNG's bytes with the text chunks a converter adds: the moments it made and changed the file
// (plain and international text, after the image data, as converters write them) and its name.
QByteArray withDatedPngTexts(const QByteArray &png)
{
    const QByteArray texts = testsupport::pngChunk("tEXt", QByteArray("date:create\0", 12) + "2012-06-29T09:54:42-04:00") +
                             testsupport::pngChunk("tEXt", QByteArray("Software\0", 9) + "Converter 7") +
                             testsupport::pngChunk("iTXt", QByteArray("date:modify\0\0\0\0\0", 16) + "2012-06-29T09:54:42-04:00");
    return png.left(png.size() - 12) + texts + png.right(12); // before the end chunk
}

enum class Option { Camera, Owner, CaptureDate };

const char *nameOf(Option option)
{
    switch (option) {
    case Option::Camera: return "camera info";
    case Option::Owner: return "owner and copyright";
    case Option::CaptureDate: return "capture date";
    }
    return "";
}

// Remove Private Tags with `option` alone.
MCEditMetadataStageRef removal(Option option)
{
    return testsupport::removal(false, false, option == Option::Owner, option == Option::Camera, option == Option::CaptureDate);
}

class RemovePrivateTagsFileTest : public ExifToolFileTest
{
protected:
    RemovePrivateTagsFileTest() : ExifToolFileTest(QStringLiteral("remove")) {}

    // A small photo (JPEG or PNG by the name's extension) with `tags` written by the tool and,
    // when given, `packet` as its XMP, as it stands.
    QString makePhoto(const QString &name, const QStringList &tags, const QByteArray &packet = {})
    {
        const QString path = makeSmallPhoto(name);
        if (path.isEmpty())
            return {};
        QStringList arguments = QStringList{"-q", "-overwrite_original"} + tags;
        if (!packet.isEmpty()) {
            QFile file(path + QStringLiteral(".xmp"));
            if (!file.open(QIODevice::WriteOnly) || file.write(packet) != packet.size())
                return {};
            arguments << "-XMP<=" + file.fileName();
        }
        bool written = true;
        if (arguments.size() > 2)
            runTool(arguments << path, &written);
        if (!written)
            return {};
        QFile::remove(path + QStringLiteral(".xmp"));
        return path;
    }

    // Runs `stage` on the photo; answers whether the edit succeeded.
    bool edit(const QString &path, const MCEditMetadataStageRef &stage, MCError *error, bool *changed)
    {
        return editPhoto(path, stage, error, changed, false);
    }
};

} // namespace

// Packets as a raw developer, an editor and photo managers write them: each option takes the
// properties it names from every namespace, those the tool has no name for included; every
// other property stays byte for byte as stored (the first of a repeated one), known to the
// tool or not.
TEST_F(RemovePrivateTagsFileTest, EachOptionTakesWhatItNamesFromThePacketAndLeavesTheRestAsStored)
{
    // The properties each option takes, by name in any namespace.
    const QMap<Option, QStringList> taken = {
        {Option::Camera, {"Make", "Model", "Software", "ImageDescription", "SerialNumber", "Lens", "LensInfo"}},
        {Option::Owner, {"Artist", "Copyright", "DocumentName", "ImageDescription", "Software", "CreatorTool", "creator", "rights"}},
        {Option::CaptureDate,
         {"DateTimeOriginal", "DateTimeDigitized", "DateTime", "DateCreated", "CreateDate", "ModifyDate", "MetadataDate",
          "ImageHistory"}},
    };
    const struct
    {
        const char *what;
        const char *packet;
        QStringList exif; // the photo's EXIF as well
        QStringList moment; // the capture moment in each form the photo holds it
        QMap<QString, QString> kept; // properties that must keep their stored form (name -> value)
        QList<Option> nothingToTake = {}; // options that find nothing they name in the photo
    } fixtures[] = {
        {"raw developer", kDeveloperPacket, {"-EXIF:Make=CAMCO IMAGING CORP.", "-EXIF:DateTimeOriginal=2016:03:14 09:26:53"},
         {"2016:03:14", "2016-03-14", "09:26:53"},
         {{"FNumber", "f/10,0"}, {"ApertureValue", "6,64 EV (f/10,0)"}, {"XResolution", "300"},
          {"FlashCompensation", "0/256"}}},
        {"camera rationals", kRationalsPacket, {"-EXIF:Model=BODY D1", "-EXIF:DateTimeOriginal=2004:05:22 09:32:21"},
         {"2004:05:22", "2004-05-22", "09:32:21"},
         {{"MaxApertureValue", "30/10"}, {"ExposureBiasValue", "2/6"}, {"FNumber", "50/10"}, {"Grade", "B"},
          {"RelatedSoundFile", "            "}}},
        // The creator tool is the software's XMP copy: it goes with the owner.
        {"histories", kHistoriesPacket, {"-EXIF:DateTimeOriginal=2017:04:24 17:46:13"},
         {"2017:04:24", "2017-04-24", "17:46:13"}, {{"ColorLabel", "6"}},
         {Option::Camera}},
    };
    for (const auto &fixture : fixtures) {
        for (const Option option : {Option::Camera, Option::Owner, Option::CaptureDate}) {
            SCOPED_TRACE(std::string(fixture.what) + ", " + nameOf(option));
            const QString path = makePhoto(QStringLiteral("packet.jpg"), fixture.exif, fixture.packet);
            ASSERT_FALSE(path.isEmpty());
            const QMap<QString, QString> before = packetProperties(xmpOf(path));
            ASSERT_GT(before.size(), 5) << xmpOf(path).constData();
            const QByteArray image = decodedPixels(path);
            ASSERT_FALSE(image.isEmpty());
            const QByteArray bytes = contents(path);

            MCError error;
            bool changed = false;
            if (!edit(path, removal(option), &error, &changed)) {
                ADD_FAILURE() << error.toString().toStdString();
                QFile::remove(path);
                continue; // the other cases still tell
            }
            // Where nothing the option names is in the photo, the photo stays as it was.
            const bool applies = !fixture.nothingToTake.contains(option);
            EXPECT_EQ(changed, applies);
            if (!applies) {
                EXPECT_EQ(contents(path), bytes);
            }
            EXPECT_EQ(decodedPixels(path), image);

            // Gone from every place, in any group.
            const QStringList listing = toolListing(path);
            if (option == Option::CaptureDate) {
                for (const QString &form : fixture.moment)
                    EXPECT_EQ(listing.filter(form).join('\n').toStdString(), "") << form.toStdString();
            } else {
                QStringList left = linesOf(listing, taken.value(option));
                left.removeIf([](const QString &line) { return line.section('=', 1).trimmed().isEmpty(); });
                EXPECT_EQ(left.join('\n').toStdString(), "");
            }
            // Every other property as it was stored; the edit history keeps its events, without
            // their moments.
            const QMap<QString, QString> after = packetProperties(xmpOf(path));
            const QString history = QStringLiteral("http://ns.adobe.com/xap/1.0/mm/ History");
            const QString historyText = QStringLiteral("http://ns.adobe.com/photoshop/1.0/ History");
            QMap<QString, QString> expected;
            for (auto it = before.begin(); it != before.end(); ++it) {
                const QString name = it.key().section(' ', 1);
                if (taken.value(option).contains(name, Qt::CaseInsensitive) ||
                    (option == Option::CaptureDate && it.key() == historyText))
                    continue;
                if (option == Option::CaptureDate && it.key() == history) {
                    EXPECT_TRUE(after.value(it.key()).contains("action=saved")) << after.value(it.key()).toStdString();
                    EXPECT_FALSE(after.value(it.key()).contains("when=")) << after.value(it.key()).toStdString();
                    continue;
                }
                expected.insert(it.key(), it.value());
            }
            QMap<QString, QString> others = after;
            if (option == Option::CaptureDate)
                others.remove(history);
            EXPECT_EQ(differences(expected, others).toStdString(), "");
            for (auto it = fixture.kept.begin(); it != fixture.kept.end(); ++it) {
                const QStringList keys = after.keys().filter(QRegularExpression(' ' + it.key() + '$'));
                EXPECT_EQ(keys.size() == 1 ? after.value(keys.first()).toStdString() : std::string("(gone)"),
                          it.value().toStdString())
                    << it.key().toStdString();
            }
            QFile::remove(path);
        }
    }
}

// Copies outside the XMP: the thumbnail's IFD (a second make, model, software and date), the
// file's own comment in a JPEG and a PNG, and a maker note's date, which the tool cannot
// delete from its block (it becomes the unknown date). Where nothing an option names is in
// the photo, the photo stays byte for byte as it was.
TEST_F(RemovePrivateTagsFileTest, EachOptionReachesTheThumbnailTheCommentAndTheMakerNote)
{
    const QString thumbnail = m_folder + QStringLiteral("/thumbnail-source.jpg");
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::darkRed);
    ASSERT_TRUE(small.save(thumbnail, "JPEG"));
    const QStringList thumbnailTags = {"-IFD0:Make=CamCo", "-IFD0:Model=Body 1", "-IFD0:Software=Body 1 v1.00",
                                       "-ExifIFD:DateTimeOriginal=2014:04:29 14:25:26", "-ThumbnailImage<=" + thumbnail,
                                       "-IFD1:Make=CamCo", "-IFD1:Model=Body 1", "-IFD1:Software=Body 1 v1.00",
                                       "-IFD1:ModifyDate=2014:04:29 14:25:26", "-XMP-xmp:Rating=3"};
    const QString licence = QStringLiteral("-Comment=Jo Maker, licence CC BY-NC 4.0");
    const struct
    {
        const char *what;
        const char *name;
        QStringList tags;
        QByteArray (*reshaped)(const QByteArray &); // the photo's bytes as another program left them
        Option option;
        QStringList gone;  // tags, in any group or with theirs
        QStringList kept;  // "Group:Name=value" lines that stay as they are
        bool unchanged = false;
    } cases[] = {
        {"thumbnail", "thumbnail.jpg", thumbnailTags, nullptr, Option::Camera, {"Make", "Model", "Software"},
         {"IFD1:ModifyDate=2014:04:29 14:25:26", "ExifIFD:DateTimeOriginal=2014:04:29 14:25:26", "XMP-xmp:Rating=3"}},
        {"thumbnail", "thumbnail.jpg", thumbnailTags, nullptr, Option::Owner, {"Software"},
         {"IFD1:Make=CamCo", "IFD1:Model=Body 1", "IFD0:Make=CamCo"}},
        {"thumbnail", "thumbnail.jpg", thumbnailTags, nullptr, Option::CaptureDate,
         {"IFD1:ModifyDate", "DateTimeOriginal"}, {"IFD1:Make=CamCo", "IFD1:Software=Body 1 v1.00"}},
        {"JPEG comment", "comment.jpg", {licence, "-IFD0:Make=CamCo"}, nullptr, Option::Owner, {"Comment"},
         {"IFD0:Make=CamCo"}},
        {"JPEG comment", "comment.jpg", {licence, "-IFD0:Make=CamCo"}, nullptr, Option::Camera, {"Make"},
         {"File:Comment=Jo Maker, licence CC BY-NC 4.0"}},
        {"PNG comment", "comment.png", {"-PNG:Comment=Jo Maker, licence CC BY-NC 4.0", "-XMP-xmp:Rating=3"}, nullptr,
         Option::Owner, {"Comment"}, {"XMP-xmp:Rating=3"}},
        {"PNG comment, nothing to take", "comment.png", {"-PNG:Comment=Jo Maker, licence CC BY-NC 4.0"}, nullptr,
         Option::Camera, {}, {"PNG:Comment=Jo Maker, licence CC BY-NC 4.0"}, true},
        {"maker note dates", "makernote.jpg", {}, testsupport::withMakerNoteDate, Option::CaptureDate, {"DateTimeOriginal", "SonyDateTime2"},
         {"Sony:SonyDateTime=0000:00:00 00:00:00", "IFD0:Make=SONY"}},
        {"PNG texts named after a date", "dated.png", {}, withDatedPngTexts, Option::CaptureDate,
         {"Datecreate", "Datemodify"}, {"PNG:Software=Converter 7"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + nameOf(c.option));
        const QString path = makePhoto(QLatin1String(c.name), c.tags);
        ASSERT_FALSE(path.isEmpty());
        if (c.reshaped) {
            QFile file(path);
            const QByteArray bytes = c.reshaped(contents(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
            file.close();
        }
        if (c.reshaped == testsupport::withMakerNoteDate) {
            ASSERT_EQ(linesOf(toolListing(path), {"SonyDateTime", "SonyDateTime2"}),
                      (QStringList{"Sony:SonyDateTime=2014:04:29 14:25:26", "Sony:SonyDateTime2=2014:04:29 12:25:26"}));
        }
        const QStringList listing = toolListing(path);
        ASSERT_EQ(linesOf(listing, c.gone).isEmpty(), c.gone.isEmpty()) << listing.join('\n').toStdString();
        const QByteArray bytes = contents(path);
        const QByteArray image = decodedPixels(path);
        ASSERT_FALSE(image.isEmpty());
        const QByteArray thumbnailImage = runTool({"-b", "-ThumbnailImage", path});

        MCError error;
        bool changed = !c.unchanged;
        if (!edit(path, removal(c.option), &error, &changed)) {
            ADD_FAILURE() << error.toString().toStdString();
            QFile::remove(path);
            continue; // the other cases still tell
        }
        EXPECT_EQ(changed, !c.unchanged);
        if (c.unchanged) {
            EXPECT_EQ(contents(path), bytes);
        }
        const QStringList after = toolListing(path);
        EXPECT_EQ(linesOf(after, c.gone).join('\n').toStdString(), "");
        for (const QString &line : c.kept)
            EXPECT_TRUE(after.contains(line)) << line.toStdString() << "\n" << after.join('\n').toStdString();
        EXPECT_EQ(decodedPixels(path), image);
        EXPECT_EQ(runTool({"-b", "-ThumbnailImage", path}), thumbnailImage);
        QFile::remove(path);
    }
}

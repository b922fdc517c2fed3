// Removals and sets against the real `exiftool`, judged by the values the photo held: copies in
// places no table of copies lists (a structure of placed images, a program's own segment, a
// comment holding the caption, a maker note) are taken or given the new value where the tool can
// write them, and a photo whose copy the tool cannot reach fails, left byte for byte.
#include "app/metadata/MCEditMetadataStages.h"

#include "ExifToolFileTest.h"
#include "MakerNoteFixture.h"
#include "tests/support/MakerNoteClock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testsupport;

// A set of one field of Set IPTC Info (the others switched off).
MCEditMetadataStageRef iptcSet(const char *field, const char *text)
{
    auto stage = make<MCEditMetadataSetIPTCInfo>();
    for (const MCConvertSetIPTCInfo::Field &each : MCConvertSetIPTCInfo::fields())
        stage->setShouldEdit(each.textKey, false);
    stage->setShouldEdit(QString::fromLatin1(field), true);
    stage->setText(QString::fromLatin1(field), QString::fromUtf8(text));
    return stage;
}

// A packet as Photoshop writes it for a document with a placed image: the placed image's own
// metadata in xmpMM:Pantry and the document it was made from in xmpMM:DerivedFrom.
const char kPantryPacket[] = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:stRef="http://ns.adobe.com/xap/1.0/sType/ResourceRef#" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:exif="http://ns.adobe.com/exif/1.0/">
<xmpMM:DerivedFrom rdf:parseType="Resource"><stRef:filePath>/home/janedoe/Pictures/holiday.psd</stRef:filePath><stRef:documentID>xmp.did:1234</stRef:documentID></xmpMM:DerivedFrom>
<xmpMM:Pantry><rdf:Bag><rdf:li><rdf:Description tiff:Make="Canon" tiff:Model="Canon EOS 5D" xmp:CreateDate="2011-05-06T07:08:09" exif:DateTimeOriginal="2011-05-06T07:08:09" xmpMM:InstanceID="xmp.iid:abc"><dc:creator><rdf:Seq><rdf:li>Jane Pantry</rdf:li></rdf:Seq></dc:creator><dc:rights><rdf:Alt><rdf:li xml:lang="x-default">(c) Jane Pantry 2011</rdf:li></rdf:Alt></dc:rights></rdf:Description></rdf:li></rdf:Bag></xmpMM:Pantry>
<dc:creator><rdf:Seq><rdf:li>Jane Pantry</rdf:li></rdf:Seq></dc:creator>
</rdf:Description></rdf:RDF></x:xmpmeta>)";

// The JPEG with a Photoshop resource block (APP13) after its segments, holding as resource 0x0422
// the EXIF block `exif` (as the tool extracts it).
QByteArray withResourceExif(const QByteArray &jpeg, QByteArray exif)
{
    if (exif.startsWith(QByteArrayView("Exif\0\0", 6)))
        exif = exif.mid(6);
    QByteArray resource = "8BIM";
    char number[2];
    qToBigEndian(quint16(0x0422), number);
    resource += QByteArray(number, 2) + QByteArray(2, '\0');
    char size[4];
    qToBigEndian(quint32(exif.size()), size);
    resource += QByteArray(size, 4) + exif + (exif.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    const QByteArray segment = QByteArray("Photoshop 3.0\0", 14) + resource;
    char header[4] = {char(0xff), char(0xed), 0, 0};
    qToBigEndian(quint16(segment.size() + 2), header + 2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff && uchar(jpeg[at + 1]) >= 0xe0 && uchar(jpeg[at + 1]) <= 0xef)
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    return jpeg.left(at) + QByteArray(header, 4) + segment + jpeg.mid(at);
}

// A JPEG 2000 (made by vips) with an XML box holding a creation time, before its codestream.
QByteArray withXmlBox(const QByteArray &jp2)
{
    const QByteArray xml = "<?xml version=\"1.0\"?><metadata><creationTime>2019-07-08T09:10:11</creationTime></metadata>";
    char length[4];
    qToBigEndian(quint32(8 + xml.size()), length);
    const qsizetype codestream = jp2.indexOf("jp2c") - 4;
    if (codestream < 0)
        return {};
    return jp2.left(codestream) + QByteArray(length, 4) + "xml " + xml + jp2.mid(codestream);
}

class HeldValueRulesFileTest : public ExifToolFileTest
{
protected:
    HeldValueRulesFileTest() : ExifToolFileTest(QStringLiteral("held")) {}

    // A small photo with `tags`, its bytes first given the blocks `shape` adds (a maker note the
    // tool cannot make).
    using Shape = std::function<QByteArray(const QByteArray &)>;
    QString photoWith(const QStringList &tags, const Shape &shape = {})
    {
        const QString path = makeSmallPhoto(QStringLiteral("photo.jpg"));
        bool written = !path.isEmpty();
        if (written && shape)
            written = writeFile(path, shape(contents(path)));
        if (written && !tags.isEmpty())
            runTool(QStringList{"-q", "-overwrite_original"} + tags << path, &written);
        return written ? path : QString();
    }

    // The two pictures of a stereo camera, `tags` written into each (and each given `shape`), as
    // one photo named `name`: the second is an image the photo's MPF segment indexes, its bytes in
    // `second`. Empty where it could not be made, or the tool reads no second picture.
    QString stereoPair(const QString &name, const QStringList &tags, const Shape &shape, QByteArray *second = nullptr)
    {
        const QString rightPath = photoWith(tags, shape);
        const QByteArray rightPicture = rightPath.isEmpty() ? QByteArray() : contents(rightPath);
        QFile::remove(rightPath);
        const QString stereo = m_folder + QLatin1Char('/') + name;
        const QString leftPath = photoWith(tags, shape);
        const bool made = !rightPicture.isEmpty() && !leftPath.isEmpty() &&
                          writeFile(stereo, withMpfImage(contents(leftPath), rightPicture, 0x020002));
        QFile::remove(leftPath);
        if (second)
            *second = rightPicture;
        return made && QString::fromUtf8(runTool({"-a", "-ee", "-G3", "-s", "-ImageWidth", stereo})).contains(QStringLiteral("Doc2"))
                   ? stereo
                   : QString();
    }

    // What a photo shows of itself: exiftool's listing lines, every group with the embedded
    // documents as texts and as numbers, its thumbnail's own EXIF and (with `bytes`) the file's
    // bytes.
    QString everything(const QString &path, bool bytes)
    {
        QString shown = toolListing(path).join('\n') + '\n' + QString::fromUtf8(runTool({"-a", "-u", "-ee", "-G1", "-s", path})) +
                        '\n' + QString::fromUtf8(runTool({"-a", "-u", "-ee", "-G1", "-n", path}));
        const QByteArray thumbnail = runTool({"-b", "-ThumbnailImage", path});
        const QString extracted = m_folder + QStringLiteral("/extracted-thumbnail.jpg");
        if (!thumbnail.isEmpty() && writeFile(extracted, thumbnail)) {
            shown += '\n' + toolListing(extracted).join('\n');
            QFile::remove(extracted);
        }
        return bytes ? shown + '\n' + QString::fromLatin1(contents(path)) : shown;
    }

    // Edits a photo made with `tags` by `stage`: the photo is "edited", and nothing it shows of
    // itself holds a text of `gone` (which it held before); `kept` are lines of its listing
    // ("Group:Name=value"); no line of it names a tag of `absent` ("Group:Name"). `shape` makes
    // the photo's bytes before the tags are written.
    void expectEdit(const QStringList &tags, const MCEditMetadataStageRef &stage, const QStringList &gone,
                    const QStringList &kept, const Shape &shape = {}, const QStringList &absent = {})
    {
        const QString path = photoWith(tags, shape);
        ASSERT_FALSE(path.isEmpty());
        const QString held = everything(path, false);
        for (const QString &text : gone)
            ASSERT_TRUE(held.contains(text)) << text.toStdString();
        MCError error;
        bool changed = false;
        if (!editPhoto(path, stage, &error, &changed, true)) {
            ADD_FAILURE() << error.toString().toStdString();
        } else {
            EXPECT_TRUE(changed);
            const QStringList after = toolListing(path);
            const QString all = everything(path, true);
            for (const QString &text : gone)
                EXPECT_FALSE(all.contains(text)) << text.toStdString() << "\n" << after.join('\n').toStdString();
            for (const QString &line : kept)
                EXPECT_TRUE(after.contains(line)) << line.toStdString() << "\n" << after.join('\n').toStdString();
            for (const QString &tag : absent)
                EXPECT_TRUE(after.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(tag) + QLatin1Char('='))).isEmpty())
                    << tag.toStdString() << "\n" << after.join('\n').toStdString();
        }
        QFile::remove(path);
    }
};

} // namespace

// Each edit on its fixture is "edited", and no listing of the photo (every group, the maker
// notes, the embedded documents, the thumbnail's own EXIF) holds what it removed or replaced, or
// the moment a shift moved the dates from; what it set is there, and another field that held the
// same words as a replaced one keeps them.
TEST_F(HeldValueRulesFileTest, CopiesNoTableListsAreRemovedOrGivenTheNewValue)
{
    const QString packet = m_folder + QStringLiteral("/pantry.xmp");
    ASSERT_TRUE(writeFile(packet, kPantryPacket));
    const QStringList pantry = {"-xmp<=" + packet, "-IFD0:Artist=Jane Pantry", "-IFD0:Make=Canon",
                                "-IFD0:Model=Canon EOS 5D", "-ExifIFD:DateTimeOriginal=2011:05:06 07:08:09"};
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("New Owner"));
    owner->setCopyright(QStringLiteral("(c) New Owner 2026"));
    auto caption = make<MCEditMetadataSetIPTCInfo>();
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields())
        caption->setShouldEdit(field.textKey, false);
    caption->setShouldEdit(QStringLiteral("caption"), true);
    caption->setText(QStringLiteral("caption"), QStringLiteral("New caption"));
    auto headline = make<MCEditMetadataSetIPTCInfo>();
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields())
        headline->setShouldEdit(field.textKey, false);
    headline->setShouldEdit(QStringLiteral("headline"), true);
    headline->setText(QStringLiteral("headline"), QStringLiteral("Dawn over the bay"));
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    // A thumbnail with EXIF of its own, naming another owner than the photo's.
    const QString thumbnail = makeSmallPhoto(QStringLiteral("thumbnail.jpg"));
    bool thumbnailMade = !thumbnail.isEmpty();
    if (thumbnailMade)
        runTool({"-q", "-overwrite_original", "-IFD0:Artist=Thumb Person", "-IFD0:Copyright=(c) Thumb Person", thumbnail},
                &thumbnailMade);
    ASSERT_TRUE(thumbnailMade);

    const struct
    {
        const char *what;
        QStringList tags;
        MCEditMetadataStageRef stage;
        QStringList gone; // texts no listing line may hold
        QStringList kept; // "Group:Name=value" lines the listing holds
        Shape shape = {};
    } cases[] = {
        {"owner removal takes the placed image's creator and the path it was derived from", pantry,
         removal(false, false, true, false, false), {"Jane Pantry", "/home/janedoe"}, {"IFD0:Make=Canon"}},
        {"camera removal takes the placed image's camera", pantry, removal(false, false, false, true, false),
         {"Canon EOS 5D", "=Canon"}, {"IFD0:Artist=Jane Pantry"}},
        {"date removal takes the placed image's dates", pantry, removal(false, false, false, false, true),
         {"2011:05:06"}, {"IFD0:Artist=Jane Pantry"}},
        {"a new copyright reaches the Ducky segment",
         {"-Ducky:Copyright=(c) Old Owner 2011", "-IFD0:Copyright=(c) Old Owner 2011", "-IFD0:Artist=Old Owner"},
         owner, {"Old Owner"}, {"Ducky:Copyright=(c) New Owner 2026", "IFD0:Artist=New Owner"}},
        {"a new caption reaches the comment and the user comment that held the old one",
         {"-IPTC:Caption-Abstract=Aarhus harbour at dawn", "-ExifIFD:UserComment=Aarhus harbour at dawn",
          "-File:Comment=Aarhus harbour at dawn"},
         caption, {"Aarhus harbour"}, {"ExifIFD:UserComment=New caption", "File:Comment=New caption"}},
        {"camera removal takes the camera only a placed image names", {"-xmp<=" + packet, "-IFD0:Artist=Jane Pantry"},
         removal(false, false, false, true, false), {"Canon EOS 5D", "=Canon"}, {"IFD0:Artist=Jane Pantry"}},
        {"a new owner reaches the thumbnail that named an owner of its own",
         {"-IFD0:Artist=Old Owner", "-IFD0:Copyright=(c) Old Owner 2011", "-ThumbnailImage<=" + thumbnail}, owner,
         {"Old Owner", "Thumb Person"}, {"IFD0:Artist=New Owner", "IFD0:Copyright=(c) New Owner 2026"}},
        // The title held the same words as the old headline: it is the title, and stays.
        {"a new headline leaves the title",
         {"-IPTC:Headline=Sunset over the bay", "-XMP-photoshop:Headline=Sunset over the bay",
          "-IPTC:ObjectName=Sunset over the bay", "-XMP-dc:Title=Sunset over the bay"},
         headline, {}, {"IPTC:Headline=Dawn over the bay", "XMP-photoshop:Headline=Dawn over the bay",
                        "IPTC:ObjectName=Sunset over the bay", "XMP-dc:Title=Sunset over the bay"}},
        // A caption's author and time stamps, a source, instructions and a credit line that held
        // the old words are no copies of the field set, and stay.
        {"a new caption leaves the caption's author and time, the source and the instructions",
         {"-IPTC:Caption-Abstract=Harbour at dawn", "-XMP-dc:Description=Harbour at dawn",
          "-XMP-digiKam:CaptionsAuthorNames=Harbour at dawn", "-XMP-digiKam:CaptionsDateTimeStamps=Harbour at dawn",
          "-XMP-dc:Source=Harbour at dawn", "-XMP-photoshop:Instructions=Harbour at dawn"},
         caption, {}, {"IPTC:Caption-Abstract=New caption", "XMP-dc:Description=New caption",
                       "XMP-digiKam:CaptionsAuthorNames=Harbour at dawn", "XMP-digiKam:CaptionsDateTimeStamps=Harbour at dawn",
                       "XMP-dc:Source=Harbour at dawn", "XMP-photoshop:Instructions=Harbour at dawn"}},
        {"a new owner and copyright leave the credit line and the source",
         {"-IFD0:Artist=Jane Doe", "-XMP-dc:Creator=Jane Doe", "-XMP-photoshop:Credit=Jane Doe",
          "-IFD0:Copyright=(c) Jane Doe 2020", "-XMP-dc:Rights=(c) Jane Doe 2020", "-XMP-dc:Source=(c) Jane Doe 2020"},
         owner, {}, {"IFD0:Artist=New Owner", "XMP-dc:Creator=New Owner", "IFD0:Copyright=(c) New Owner 2026",
                     "XMP-dc:Rights=(c) New Owner 2026", "XMP-photoshop:Credit=Jane Doe", "XMP-dc:Source=(c) Jane Doe 2020"}},
        {"a new headline leaves the instructions",
         {"-IPTC:Headline=Storm over Aarhus", "-XMP-photoshop:Headline=Storm over Aarhus",
          "-XMP-photoshop:Instructions=Storm over Aarhus"},
         headline, {}, {"IPTC:Headline=Dawn over the bay", "XMP-photoshop:Instructions=Storm over Aarhus"}},
        // A copy of the capture moment moves from its own value, whatever its name; the records of
        // other moments that read the same stay.
        {"a shift moves a Nintendo's clock across midnight", {}, shift, {"23:29:52"},
         {"Nintendo:TimeStamp=2004:10:03 00:29:52", "ExifIFD:DateTimeOriginal=2004:10:03 00:29:52"},
         [](const QByteArray &jpeg) { return withNintendoClock(jpeg); }},
        {"a set capture date reaches a Nintendo's clock", {}, set, {"2004:10:02"},
         {"Nintendo:TimeStamp=2020:05:06 07:08:09", "ExifIFD:DateTimeOriginal=2020:05:06 07:08:09"},
         [](const QByteArray &jpeg) { return withNintendoClock(jpeg); }},
        {"a shift moves another program's copy of the moment and leaves the records of other moments",
         {"-ExifIFD:DateTimeOriginal=2014:04:29 14:25:26", "-XMP-dc:Date=2014:04:29 14:25:26",
          "-XMP-xmp:MetadataDate=2014:04:29 14:25:26", "-XMP-exif:GPSDateTime=2014:04:29 14:25:26Z"},
         shift, {}, {"XMP-dc:Date=2014:04:29 15:25:26", "ExifIFD:DateTimeOriginal=2014:04:29 15:25:26",
                     "XMP-xmp:MetadataDate=2014:04:29 14:25:26", "XMP-exif:GPSDateTime=2014:04:29 14:25:26Z"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectEdit(c.tags, c.stage, c.gone, c.kept, c.shape);
    }
}

// Copies the tool cannot write fail the edit, with the place named, and the photo stays byte for
// byte: a Photoshop resource's EXIF with another date under a shift (its date is never taken for
// the photo's), a stereo camera's second picture, whose dates a shift cannot move, and a JPEG
// 2000's XML box under a date removal.
TEST_F(HeldValueRulesFileTest, CopiesTheToolCannotWriteFailThePhotoUnchanged)
{
    const QStringList dates = {"-ExifIFD:DateTimeOriginal=2014:03:02 13:30:00", "-ExifIFD:CreateDate=2014:03:02 13:30:00",
                               "-IFD0:ModifyDate=2014:03:02 13:30:00"};
    const QString stereo = stereoPair(QStringLiteral("stereo.mpo"), dates, {});
    ASSERT_FALSE(stereo.isEmpty());

    // The photo's own dates, and a resource block holding another image's EXIF.
    const QString other = photoWith({"-ExifIFD:DateTimeOriginal=2018:03:03 08:00:00", "-ExifIFD:CreateDate=2018:03:03 08:00:00"});
    ASSERT_FALSE(other.isEmpty());
    const QByteArray otherExif = runTool({"-b", "-exif", other});
    QFile::remove(other);
    const QString resource = photoWith({"-ExifIFD:DateTimeOriginal=2020:01:01 10:00:00",
                                        "-ExifIFD:CreateDate=2020:01:01 10:00:00", "-IFD0:ModifyDate=2020:01:01 10:00:00"});
    ASSERT_FALSE(resource.isEmpty());
    ASSERT_TRUE(writeFile(resource, withResourceExif(contents(resource), otherExif)));
    ASSERT_TRUE(toolListing(resource).join('\n').contains(QStringLiteral("2018:03:03 08:00:00")));
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);

    const QString jp2 = m_folder + QStringLiteral("/box.jp2");
    const QString made = makePhoto(m_folder, QStringLiteral("plain.jp2"));
    const bool haveJp2 = !made.isEmpty() && writeFile(jp2, withXmlBox(contents(made))) &&
                         toolListing(jp2).join('\n').contains(QStringLiteral("2019:07:08"));

    const struct
    {
        const char *what;
        QString path;
        MCEditMetadataStageRef stage;
        QStringList places;
    } cases[] = {
        {"a resource block's EXIF under a shift", resource, shift, {"DateTimeOriginal"}},
        {"a stereo camera's second picture under a shift", stereo, shift,
         {"embedded image 2, which exiftool cannot edit, keeps the capture date before the shift", "IFD0:ModifyDate",
          "ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate"}},
        {"a JPEG 2000's XML box under a date removal", haveJp2 ? jp2 : QString(), removal(false, false, false, false, true),
         {"MetadataCreationTime"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path.isEmpty())
            continue; // no JPEG 2000 writer here
        const QByteArray bytes = contents(c.path);
        MCError error;
        bool changed = false;
        EXPECT_FALSE(editPhoto(c.path, c.stage, &error, &changed, true));
        for (const QString &place : c.places)
            EXPECT_TRUE(error.toString().contains(place)) << error.toString().toStdString();
        EXPECT_EQ(contents(c.path), bytes);
    }
}

// A date set reaches a stereo camera's second picture, which the tool cannot write within the
// photo: its dates and its maker's clock take the new moment, and nothing else of it changes (its
// picture, its other values). A second picture that keeps no moment the set replaces (one without
// a date, or a set onto the very moment the pictures hold) stays byte for byte.
TEST_F(HeldValueRulesFileTest, ASetDateReachesAStereoPhotosSecondPicture)
{
    const QStringList dates = {"-ExifIFD:DateTimeOriginal=2014:03:02 13:30:00", "-ExifIFD:CreateDate=2014:03:02 13:30:00",
                               "-IFD0:ModifyDate=2014:03:02 13:30:00"};
    const Shape nintendo = [](const QByteArray &jpeg) { return withNintendoClock(jpeg); };
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    auto created = make<MCEditMetadataSetCaptureDateFromCreated>();
    created->setSetsOnlyIfMissing(false);
    auto same = make<MCEditMetadataSetCaptureDate>();
    same->setDate(QDateTime(QDate(2014, 3, 2), QTime(13, 30, 0)));
    const struct
    {
        const char *what;
        QStringList tags;
        Shape shape;
        MCEditMetadataStageRef stage;
        bool written;        // whether the second picture takes a new moment
        QStringList values;  // values its listing then holds
    } cases[] = {
        {"a set capture date", dates, {}, set, true,
         {"IFD0:ModifyDate=2020:05:06 07:08:09", "ExifIFD:DateTimeOriginal=2020:05:06 07:08:09",
          "ExifIFD:CreateDate=2020:05:06 07:08:09"}},
        {"a set capture date and a Nintendo's clock", {}, nintendo, set, true,
         {"ExifIFD:DateTimeOriginal=2020:05:06 07:08:09", "Nintendo:TimeStamp=2020:05:06 07:08:09"}},
        {"the file's creation date", dates, {}, created, true, {}},
        {"a second picture without a date", {}, {}, set, false, {}},
        {"the moment the pictures hold", dates, {}, same, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = stereoPair(QStringLiteral("stereo.mpo"), c.tags, c.shape);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray before = runTool({"-b", "-MPImage2", path});
        ASSERT_FALSE(before.isEmpty());
        MCError error;
        bool changed = false;
        EXPECT_TRUE(editPhoto(path, c.stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QByteArray after = runTool({"-b", "-MPImage2", path});
        EXPECT_TRUE(contents(path).endsWith(after));
        if (!c.written) {
            EXPECT_EQ(after, before);
        } else {
            // What the second picture lists, but the values that hold a moment.
            const auto undated = [&](const QByteArray &image) {
                const QString second = m_folder + QStringLiteral("/second.jpg");
                QStringList lines = writeFile(second, image) ? toolListing(second) : QStringList();
                QFile::remove(second);
                lines.removeIf([](const QString &line) { return line.contains(QRegularExpression(QStringLiteral("\\d:\\d\\d:\\d\\d"))); });
                return lines;
            };
            const QString second = m_folder + QStringLiteral("/second.jpg");
            ASSERT_TRUE(writeFile(second, after));
            const QString listing = toolListing(second).join('\n');
            QFile::remove(second);
            EXPECT_FALSE(listing.contains(QStringLiteral("2014:03:02")) || listing.contains(QStringLiteral("2004:10:02")))
                << listing.toStdString();
            for (const QString &value : c.values)
                EXPECT_TRUE(listing.contains(value)) << value.toStdString();
            // The same picture, and every other value as it was.
            EXPECT_EQ(QImage::fromData(after), QImage::fromData(before));
            EXPECT_EQ(undated(after), undated(before));
        }
        QFile::remove(path);
    }
}

// Copies other programs keep, each a place of the table the edit shares with the conversion: a
// photo manager's comments repeating IFD0's description go with the camera's removal; a drone's
// own position and a collection's coordinates (decimal and as noted) go when the position is
// set or removed, the rest of their records staying; a shift moves a photo manager's time of
// creation, a camera's second DateTimeOriginal in IFD0, a collection's event date and the clock
// a camera keeps in its maker note, each from its own value in its own form (a Pentax's shutter
// count, enciphered with its clock, stays the count it was), and IPTC's time, which cannot hold
// the fraction of a second a program put there, loses the fraction, not the shift. A clock a
// camera keeps split (a Kodak's year, month-day and time) stays one moment where the day turns.
TEST_F(HeldValueRulesFileTest, CopiesOtherProgramsKeepFollowTheEdit)
{
    const QString description = QStringLiteral("Aarhus harbour, SONY NEX-3N, SONY E 16-50mm F3.5-5.6 OSS SELP1650");
    auto setGps = make<MCEditMetadataSetGPS>();
    setGps->setLatitude(55.5);
    setGps->setLongitude(12.25);
    setGps->setSetsOnlyIfMissing(false);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    // Two months, 29 days and an hour: from 2004:10:02 23:29:52 into the next year.
    auto intoNextYear = make<MCEditMetadataShiftCaptureDate>();
    intoNextYear->setMonths(2);
    intoNextYear->setDays(29);
    intoNextYear->setHours(1);
    const QStringList drone = {"-GPS:GPSLatitude=20.4405845", "-GPS:GPSLatitudeRef=S", "-GPS:GPSLongitude=57.3188538",
                               "-GPS:GPSLongitudeRef=E", "-XMP-drone-dji:GPSLatitude=-20.44058452",
                               "-XMP-drone-dji:GPSLongitude=57.31885385", "-XMP-drone-dji:AbsoluteAltitude=+117.10",
                               "-XMP-drone-dji:RelativeAltitude=+120.99"};
    const QStringList darwinCore = {"-XMP-dwc:DCDecimalLatitude=-41.0983423", "-XMP-dwc:DCDecimalLongitude=-121.1761111",
                                    "-XMP-dwc:DCVerbatimCoordinates=41 05 54S 121 05 34W",
                                    "-XMP-dwc:DCVerbatimLatitude=41 05 54.03S", "-XMP-dwc:DCVerbatimLongitude=121 05 34W",
                                    "-XMP-dwc:DCFootprintWKT=POLYGON ((-121.1 -41.1, -121.0 -41.1, -121.0 -41.0, -121.1 -41.1))",
                                    "-XMP-dwc:DCLocality=25 km NNE Bariloche"};
    // An IPTC record whose time of creation holds a fraction of a second, as a collection's
    // program wrote it ("135926.054-0600"), which the tool itself never writes.
    const QString record = m_folder + QStringLiteral("/fraction.iptc");
    auto dataset = [](int number, const QByteArray &value) {
        return QByteArray("\x1c\x02", 2) + char(number) + char(0) + char(value.size()) + value;
    };
    ASSERT_TRUE(writeFile(record, dataset(0, QByteArray("\0\4", 2)) + dataset(55, "20080314") + dataset(60, "135926.054-0600")));
    const QStringList droneGone = {"20.4405", "57.3188", "20 deg 26", "57 deg 19", "117.1"};
    const QStringList darwinGone = {"41.0983", "121.176", "41 05 54", "121 05 34", "POLYGON"};
    // A caption that names neither the camera nor the owner, in every place photo managers keep
    // it; one that names the camera's model, one that names the owner; a photo manager's caption
    // author and time stamps and a source holding its placeholder, as the caption and IFD0's
    // description do.
    const QString boat = QStringLiteral("A red boat in the harbour");
    const QStringList caption = {"-IFD0:ImageDescription=" + boat, "-IPTC:Caption-Abstract=" + boat,
                                 "-XMP-dc:Description=" + boat, "-ExifIFD:UserComment=" + boat, "-File:Comment=" + boat,
                                 "-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 5D", "-IFD0:Artist=Jane Doe"};
    const QStringList captionKept = {"IPTC:Caption-Abstract=" + boat, "XMP-dc:Description=" + boat};
    auto captionNaming = [](const QString &text) {
        return QStringList{"-IFD0:ImageDescription=" + text, "-IPTC:Caption-Abstract=" + text, "-XMP-dc:Description=" + text,
                           "-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 5D", "-IFD0:Artist=Jane Doe"};
    };
    // A press photo's caption, ending with the agency's credit line that names the photographer,
    // who is its author and by-line as well.
    const QString credit = QStringLiteral("Fishermen land the catch at dawn. Photo: Jane Doe/Nordic Press");
    const QStringList credited = captionNaming(credit) << "-IPTC:By-line=Jane Doe" << "-XMP-dc:Creator=Jane Doe";
    const QStringList manager = {"-IFD0:ImageDescription=x-default", "-IPTC:Caption-Abstract=x-default",
                                 "-XMP-dc:Description=x-default", "-XMP-digiKam:CaptionsAuthorNames=x-default",
                                 "-XMP-digiKam:CaptionsDateTimeStamps=x-default", "-XMP-dc:Source=x-default",
                                 "-IFD0:Model=NEX-3N", "-IFD0:Artist=Jane Doe"};
    const struct
    {
        const char *what;
        QStringList tags;
        MCEditMetadataStageRef stage;
        QStringList gone;
        QStringList kept;
        Shape shape = {};
        QStringList absent = {};
    } cases[] = {
        {"camera removal takes the comments that repeat the description",
         {"-IFD0:ImageDescription=" + description, "-ExifIFD:UserComment=" + description, "-File:Comment=" + description,
          "-XMP-dc:Description=" + description, "-IFD0:Model=NEX-3N", "-IFD0:Artist=Jane Doe"},
         removal(false, false, false, true, false), {"SELP1650"}, {"IFD0:Artist=Jane Doe"}},
        {"camera removal keeps a caption that names neither camera nor owner", caption,
         removal(false, false, false, true, false), {"Canon EOS 5D"},
         captionKept + QStringList{"ExifIFD:UserComment=" + boat, "File:Comment=" + boat, "IFD0:Artist=Jane Doe"},
         {}, {"IFD0:ImageDescription"}},
        // The owner's removal takes the comments themselves.
        {"owner removal keeps a caption that names neither camera nor owner", caption,
         removal(false, false, true, false, false), {"Jane Doe"}, captionKept + QStringList{"IFD0:Model=Canon EOS 5D"},
         {}, {"IFD0:ImageDescription", "ExifIFD:UserComment", "File:Comment"}},
        {"camera removal takes a caption that names the camera", captionNaming("Harbour at dawn, Canon EOS 5D"),
         removal(false, false, false, true, false), {"Canon EOS 5D"}, {"IFD0:Artist=Jane Doe"}},
        {"owner removal takes a caption that names the owner", captionNaming("Harbour at dawn. Photo: Jane Doe"),
         removal(false, false, true, false, false), {"Jane Doe"}, {"IFD0:Model=Canon EOS 5D"}},
        // A caption of its own in each place, each crediting the owner in other words: the
        // owner's name as whole words is what counts.
        {"owner removal takes every caption that credits the owner",
         {"-IFD0:ImageDescription=Harbour at dawn. Photo: Jane Doe", "-IPTC:Caption-Abstract=(c) Jane Doe / Nordic Press",
          "-XMP-dc:Description=Boats at dawn, by Jane Doe", "-IFD0:Model=Canon EOS 5D", "-IFD0:Artist=Jane Doe",
          "-XMP-dc:Creator=Jane Doe"},
         removal(false, false, true, false, false), {"Jane Doe"}, {"IFD0:Model=Canon EOS 5D"}},
        {"owner removal keeps captions that hold the owner's name only inside another word or not at all",
         {"-IPTC:Caption-Abstract=Jane Doering's boat", "-XMP-dc:Description=" + boat, "-IFD0:Model=Canon EOS 5D",
          "-IFD0:Artist=Jane Doe", "-XMP-dc:Creator=Jane Doe"},
         removal(false, false, true, false, false), {},
         {"IPTC:Caption-Abstract=Jane Doering's boat", "XMP-dc:Description=" + boat, "IFD0:Model=Canon EOS 5D"}, {},
         {"IFD0:Artist", "XMP-dc:Creator"}},
        // The camera's removal takes IFD0's copy of the caption, and only that: the credit line
        // names the owner, not the camera.
        {"camera removal keeps a caption that credits the photographer", credited, removal(false, false, false, true, false),
         {"Canon EOS 5D"},
         {"IPTC:Caption-Abstract=" + credit, "XMP-dc:Description=" + credit, "IFD0:Artist=Jane Doe", "IPTC:By-line=Jane Doe"},
         {}, {"IFD0:ImageDescription"}},
        {"camera removal keeps a photo manager's caption author and time", manager, removal(false, false, false, true, false),
         {"NEX-3N"},
         {"IPTC:Caption-Abstract=x-default", "XMP-dc:Description=x-default", "XMP-digiKam:CaptionsAuthorNames=x-default",
          "XMP-digiKam:CaptionsDateTimeStamps=x-default"},
         {}, {"IFD0:ImageDescription"}},
        // The caption's author names go with the owner, as names of people; their words are no
        // owner's name elsewhere.
        {"owner removal keeps a photo manager's caption, its time and its source", manager,
         removal(false, false, true, false, false), {"Jane Doe"},
         {"IPTC:Caption-Abstract=x-default", "XMP-dc:Description=x-default", "XMP-digiKam:CaptionsDateTimeStamps=x-default",
          "XMP-dc:Source=x-default"},
         {}, {"IFD0:ImageDescription", "XMP-digiKam:CaptionsAuthorNames"}},
        {"a new caption leaves a photo manager's caption author and time", manager, iptcSet("caption", "New caption"), {},
         {"IPTC:Caption-Abstract=New caption", "XMP-dc:Description=New caption", "IFD0:ImageDescription=New caption",
          "XMP-digiKam:CaptionsAuthorNames=x-default", "XMP-digiKam:CaptionsDateTimeStamps=x-default"}},
        {"a set position takes the drone's own", drone, setGps, droneGone,
         {"XMP-drone-dji:RelativeAltitude=+120.99", "GPS:GPSLatitudeRef=North"}},
        {"a set position takes a collection's coordinates", darwinCore, setGps, darwinGone,
         {"XMP-dwc:DCLocality=25 km NNE Bariloche", "GPS:GPSLongitudeRef=East"}},
        {"a removed position takes a collection's coordinates", darwinCore, removal(true, false, false, false, false),
         darwinGone, {"XMP-dwc:DCLocality=25 km NNE Bariloche"}},
        {"a shift moves a photo manager's time of creation",
         {"-IPTC:DateCreated=2006:10:29", "-IPTC:TimeCreated=06:27:51-05:00", "-XMP-photomech:TimeCreated=06:27:51-05:00"},
         shift, {"06:27:51"}, {"XMP-photomech:TimeCreated=07:27:51-05:00", "IPTC:TimeCreated=07:27:51-05:00"}},
        {"a shift moves IFD0's DateTimeOriginal from its own value",
         {"-IFD0:DateTimeOriginal=2004:03:13 12:30:00", "-ExifIFD:DateTimeOriginal=2004:03:13 12:33:04"}, shift,
         {"12:30:00", "12:33:04"}, {"IFD0:DateTimeOriginal=2004:03:13 13:30:00", "ExifIFD:DateTimeOriginal=2004:03:13 13:33:04"}},
        {"a shift moves a collection's event date",
         {"-ExifIFD:DateTimeOriginal=2014:04:29 14:25:26", "-XMP-dwc:EventDate=2014:04:29 14:25:26-06:00"}, shift,
         {"14:25:26"}, {"XMP-dwc:EventDate=2014:04:29 15:25:26-06:00", "ExifIFD:DateTimeOriginal=2014:04:29 15:25:26"}},
        {"a shift moves IPTC's time and drops the fraction it cannot hold",
         {"-IPTC<=" + record, "-XMP-photoshop:DateCreated=2008:03:14 13:59:26.054-06:00"}, shift, {"13:59:26"},
         {"IPTC:DateCreated=2008:03:14", "IPTC:TimeCreated=14:59:26-06:00",
          "XMP-photoshop:DateCreated=2008:03:14 14:59:26.054-06:00"}},
        {"a shift moves a Pentax's clock across midnight and keeps its shutter count", {}, shift, {"23:29:52"},
         {"Pentax:Date=2004:10:03", "Pentax:Time=00:29:52", "Pentax:ShutterCount=4711",
          "ExifIFD:DateTimeOriginal=2004:10:03 00:29:52"},
         [](const QByteArray &jpeg) { return withPentaxClock(jpeg, 4711); }},
        {"a shift moves a Minolta's clock across midnight", {}, shift, {"23:29:52"},
         {"Minolta:MinoltaDate=2004:10:03", "Minolta:MinoltaTime=00:29:52", "ExifIFD:DateTimeOriginal=2004:10:03 00:29:52"},
         [](const QByteArray &jpeg) { return withMinoltaClock(jpeg); }},
        {"a shift moves a Canon's time stamp across midnight", {}, shift, {"23:29:52"},
         {"Canon:TimeStamp=2004:10:03 00:29:52", "ExifIFD:DateTimeOriginal=2004:10:03 00:29:52"},
         [](const QByteArray &jpeg) { return withCanonClock(jpeg); }},
        // A clock kept split moves as one moment, its day, month and year turning with the time.
        {"a shift moves a Kodak's split clock across midnight", {}, shift, {"23:29:52"},
         {"Kodak:YearCreated=2004", "Kodak:MonthDayCreated=10:03", "Kodak:TimeCreated= 0:29:52.62",
          "ExifIFD:DateTimeOriginal=2004:10:03 00:29:52"},
         [](const QByteArray &jpeg) { return withKodakClock(jpeg); }},
        {"a shift moves a Kodak's split clock into the next year", {}, intoNextYear, {"23:29:52"},
         {"Kodak:YearCreated=2005", "Kodak:MonthDayCreated=01:01", "Kodak:TimeCreated= 0:29:52.62",
          "ExifIFD:DateTimeOriginal=2005:01:01 00:29:52"},
         [](const QByteArray &jpeg) { return withKodakClock(jpeg); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectEdit(c.tags, c.stage, c.gone, c.kept, c.shape, c.absent);
    }
}

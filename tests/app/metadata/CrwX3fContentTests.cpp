// The content regions of a Canon CRW (CIFF heaps of records) and of a Sigma X3F (sections a
// directory at the end finds), read through their own pointers, and the check of an edit by them:
// the metadata written anew, the values laid out again with every pointer to match, passes; a
// picture, the raw data or the camera's data lost or changed fails, naming it. Copies of real
// raws edited with the real `exiftool` keep every region, and a copy that changed one is never
// put in place.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCContentCheck.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCPhotoContent.h"

#include "ContentCheckCases.h"
#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using testsupport::smallJpeg;

using MCPhotoContent::Region;

template <typename Shape> Shape with(Shape shape, const std::type_identity_t<std::function<void(Shape &)>> &change)
{
    change(shape);
    return shape;
}

QByteArray n16(bool little, quint32 value)
{
    char bytes[2];
    little ? qToLittleEndian(quint16(value), bytes) : qToBigEndian(quint16(value), bytes);
    return QByteArray(bytes, 2);
}

QByteArray n32(bool little, quint32 value)
{
    char bytes[4];
    little ? qToLittleEndian(value, bytes) : qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The bytes of a JPEG's picture: all of it but its own EXIF segment.
QByteArray pictureOf(const QByteArray &jpeg)
{
    const int exifEnd = 4 + (quint8(jpeg.at(4)) << 8 | quint8(jpeg.at(5)));
    return jpeg.left(2) + jpeg.mid(exifEnd);
}

QHash<QByteArray, QByteArray> regionBytes(const QByteArray &file)
{
    QHash<QByteArray, QByteArray> named;
    for (const Region &region : MCPhotoContent::regionsOf(file).value_or(QList<Region>()))
        named.insert(region.name, MCPhotoContent::bytesOf(file, region));
    return named;
}

// One record of a CIFF heap: its tag and value, a value of eight bytes kept in the entry itself,
// or the records of a heap of its own (a tag of a heap's type).
struct Record
{
    quint16 tag;
    QByteArray value;
    QList<Record> records = {};
    bool inEntry = false;
};

// A heap: its records' values in order (each to an even length), its directory, and the
// directory's offset in its last four bytes; `after` stands between the directory and that
// offset (a VRD block). `valueShift` is added to every value's offset, `directoryShift` to the
// directory's.
QByteArray heap(bool little, const QList<Record> &records, const QByteArray &after = {}, qint64 valueShift = 0,
                qint64 directoryShift = 0)
{
    QByteArray values, entries;
    for (const Record &record : records) {
        if (record.inEntry) {
            entries += n16(little, record.tag | 0x4000) + record.value.leftJustified(8, '\0', true);
            continue;
        }
        const QByteArray value = record.records.isEmpty() ? record.value : heap(little, record.records);
        entries += n16(little, record.tag) + n32(little, quint32(value.size())) + n32(little, quint32(values.size() + valueShift));
        values += value + QByteArray(value.size() % 2, '\0');
    }
    return values + n16(little, quint32(records.size())) + entries + after + n32(little, quint32(values.size() + directoryShift));
}

// A CRW laid out as a camera writes one: the raw data, the JPEG of the raw and the thumbnail in
// the root heap, then the image properties: the capture moment, the file number kept in its entry,
// and the camera object (its owner, and its firmware version a heap deeper).
struct CrwShape
{
    bool little = true;
    QByteArray raw = QByteArray("raw sensor data ").repeated(3);
    QByteArray jpgFromRaw = smallJpeg("large picture scan");
    QByteArray thumbnail = smallJpeg("thumbnail scan");
    QByteArray owner = "Anne Berg";
    QByteArray moment = QByteArray::fromHex("4ecdaf3f0000000000000000");
    QByteArray fileNumber = QByteArray::fromHex("82b91100c8aa7abd");
    QByteArray unlisted;            // raw data before the records that no entry names
    bool propertiesFirst = false;   // the metadata's values laid out before the pictures
    QByteArray vrd;                 // what follows the root directory
    qint64 rawShift = 0;            // added to the raw data's offset
};

QByteArray crwFile(const CrwShape &s)
{
    const QList<Record> properties = {
        {0x180e, s.moment},
        {0x1817, s.fileNumber, {}, true},
        {0x2807, {}, {{0x0810, s.owner + '\0'}, {0x3004, {}, {{0x080b, "Firmware Version 1.1.1"}}}}},
    };
    QList<Record> root = {{0x2007, s.jpgFromRaw}, {0x2008, s.thumbnail}, {0x300a, {}, properties}};
    if (s.propertiesFirst)
        std::rotate(root.begin(), root.begin() + 2, root.end());
    QByteArray rootHeap = heap(s.little, root, s.vrd, s.unlisted.size() + s.raw.size(), s.unlisted.size() + s.raw.size());
    // The raw data first, its entry added to the directory.
    const qint64 directory = rootHeap.size() - 4 - s.vrd.size() - 2 - 10 * root.size();
    rootHeap.insert(directory + 2, n16(s.little, 0x2005) + n32(s.little, quint32(s.raw.size())) +
                                       n32(s.little, quint32(s.unlisted.size() + s.rawShift)));
    rootHeap.replace(directory, 2, n16(s.little, quint32(root.size() + 1)));
    const QByteArray header = (s.little ? QByteArray("II") : QByteArray("MM")) + n32(s.little, 26) + "HEAPCCDR" +
                              n32(s.little, 0x00010002) + QByteArray(8, '\0');
    return header + s.unlisted + s.raw + rootHeap;
}

} // namespace

TEST(CrwContentTest, ThePicturesAndRawDataAreReadThroughTheHeapsInBothByteOrders)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const CrwShape shape = with<CrwShape>({}, [&](CrwShape &s) {
            s.little = little;
            s.unlisted = "raw data that no entry names";
        });
        const QByteArray file = crwFile(shape);
        EXPECT_EQ(regionBytes(file), (QHash<QByteArray, QByteArray>{{"raw data (outside the records)", shape.unlisted},
                                                                    {"raw data", shape.raw},
                                                                    {"JpgFromRaw", pictureOf(shape.jpgFromRaw)},
                                                                    {"thumbnail image", pictureOf(shape.thumbnail)}}));
    }
}

// What an edit may do to a CRW and what it must keep: a writer lays every value out anew, writes
// the metadata's records longer or in place and keeps XMP in a VRD block after the root directory.
TEST(CrwContentTest, TheCheckKeepsThePicturesAndRawDataWhereverTheEntriesPutThem)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const CrwShape before = with<CrwShape>({}, [&](CrwShape &s) { s.little = little; });
        testsupport::expectContentCheck(
            crwFile(before),
            {
                {"the owner written longer", crwFile(with(before, [](CrwShape &s) { s.owner = "Anne Berg, Harbour Photo"; })), {}, {}},
                {"the capture moment written in place",
                 crwFile(with(before, [](CrwShape &s) { s.moment = QByteArray::fromHex("0a0b0c0d0000000000000000"); })), {}, {}},
                {"a value in its entry written", crwFile(with(before, [](CrwShape &s) { s.fileNumber[0] = 'x'; })), {}, {}},
                {"a VRD block of XMP added", crwFile(with(before, [](CrwShape &s) { s.vrd = "CANON OPTIONAL DATA<x:xmpmeta/>"; })), {}, {}},
                {"the metadata laid out first", crwFile(with(before, [](CrwShape &s) { s.propertiesFirst = true; })), {}, {}},
                {"the JPEG's own EXIF written anew",
                 crwFile(with(before, [](CrwShape &s) { s.jpgFromRaw = smallJpeg("large picture scan", "new exif, longer"); })), {}, {}},
                {"a raw byte changed", crwFile(with(before, [](CrwShape &s) { s.raw[20] = 'S'; })), {}, QStringLiteral("raw data")},
                {"the JPEG of the raw changed", crwFile(with(before, [](CrwShape &s) { s.jpgFromRaw = smallJpeg("large picture scaN"); })),
                 {}, QStringLiteral("JpgFromRaw")},
                {"the thumbnail gone", crwFile(with(before, [](CrwShape &s) { s.thumbnail.clear(); })), {},
                 QStringLiteral("thumbnail image")},
            });
        // Raw data that no entry names, which a writer laying the records out anew drops.
        const CrwShape unlisted = with(before, [](CrwShape &s) { s.unlisted = "raw data that no entry names"; });
        testsupport::expectContentCheck(crwFile(unlisted), {{"kept", crwFile(unlisted), {}, {}},
                                                            {"dropped", crwFile(before), {}, QStringLiteral("raw data (outside the records)")}});
    }
}

namespace {

// Heaps nested `depth` deep below the root, the deepest holding the raw data.
QByteArray nestedHeaps(int depth)
{
    Record record{0x2005, "raw"};
    for (int level = 0; level < depth; ++level)
        record = Record{0x300a, {}, {record}};
    return QByteArray("II") + n32(true, 14) + "HEAPCCDR" + heap(true, {record});
}

} // namespace

// Layouts that point past the file or back into themselves are not read: the work stays bounded
// by the file's bytes.
TEST(CrwContentTest, LayoutsPastTheFileOrLoopingAreNotRead)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const CrwShape shape = with<CrwShape>({}, [&](CrwShape &s) { s.little = little; });
        const QByteArray file = crwFile(shape);
        // The root directory: its count of entries, then the raw data's, the JPEG's, the
        // thumbnail's and the image properties' entries.
        const qint64 rootDirectory = 26 + (little ? qFromLittleEndian<quint32>(file.right(4).constData())
                                                  : qFromBigEndian<quint32>(file.right(4).constData()));
        QByteArray pastTheFile = file;
        pastTheFile.replace(pastTheFile.size() - 4, 4, n32(little, quint32(file.size())));
        QByteArray counted = file;
        counted.replace(rootDirectory, 2, n16(little, 0x7fff));
        QByteArray unknownLocation = file;
        unknownLocation.replace(rootDirectory + 2, 2, n16(little, 0x8000 | 0x2005));
        // The image properties' heap given the root heap's bytes: the same directory again.
        QByteArray loop = file;
        const qint64 properties = rootDirectory + 2 + 10 * 3;
        ASSERT_EQ(loop.mid(properties, 2), n16(little, 0x300a));
        loop.replace(properties + 2, 8, n32(little, quint32(file.size() - 26)) + n32(little, 0));
        QByteArray header = file;
        header.replace(2, 4, n32(little, quint32(file.size() + 1)));
        const struct
        {
            const char *what;
            QByteArray file;
        } cases[] = {
            {"the raw data past the file", crwFile(with(shape, [&](CrwShape &s) { s.rawShift = file.size(); }))},
            {"the root directory past the file", pastTheFile},
            {"a count of entries past the file", counted},
            {"an entry of no known location", unknownLocation},
            {"a heap holding its own directory", loop},
            {"a header longer than the file", header},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_FALSE(MCPhotoContent::regionsOf(c.file).has_value());
            // Nothing can tell that an edit keeps what cannot be found: the edit fails.
            EXPECT_FALSE(MCContentCheck::changedContent(c.file, c.file).isEmpty());
        }
    }
    EXPECT_FALSE(MCPhotoContent::regionsOf(nestedHeaps(12)).has_value());
    EXPECT_EQ(regionBytes(nestedHeaps(4)).value("raw data"), "raw");
}

namespace {

// An X3F as a Sigma DP2 writes one: its header (the capture moment and the serial number in the
// picture's identifier), the sections, and their directory at the end.
struct X3fShape
{
    QByteArray identifier = QByteArray::fromHex("30313030383338321020114b31646638");
    QByteArray preview = smallJpeg("preview scan");
    QByteArray camf = QByteArray("SECc") + QByteArray("camera data ").repeated(3);
    QByteArray properties = QByteArray("SECp") + QByteArray("TIME 1259413520");
    QByteArray raw = QByteArray("foveon raw data ").repeated(4);
    quint32 previewColumns = 2640;
    QList<int> order = {0, 1, 2, 3}; // preview, camera data, properties, raw data
    qint64 rawShift = 0;              // added to the raw data's offset
};

QByteArray x3fFile(const X3fShape &s)
{
    const auto image = [](quint32 kind, quint32 format, quint32 columns, const QByteArray &data) {
        return "SECi" + n32(true, 0x20000) + n32(true, kind) + n32(true, format) + n32(true, columns) + n32(true, 1760) +
               n32(true, 0) + data;
    };
    const struct
    {
        const char *kind;
        QByteArray bytes;
    } sections[] = {{"IMA2", image(2, 18, s.previewColumns, s.preview)},
                    {"CAMF", s.camf},
                    {"PROP", s.properties},
                    {"IMA2", image(3, 30, 2688, s.raw)}};
    QByteArray file = "FOVb" + n32(true, 0x20003) + s.identifier + QByteArray(12, '\0');
    QByteArray entries;
    for (const int index : s.order) {
        const QByteArray &bytes = sections[index].bytes;
        entries += n32(true, quint32(file.size() + (index == 3 ? s.rawShift : 0))) + n32(true, quint32(bytes.size())) + sections[index].kind;
        file += bytes + QByteArray((4 - bytes.size() % 4) % 4, '\0');
    }
    const quint32 directory = quint32(file.size());
    return file + "SECd" + n32(true, 0x20000) + n32(true, quint32(s.order.size())) + entries + n32(true, directory);
}

} // namespace

TEST(X3fContentTest, TheSectionsOfContentAreReadThroughTheDirectory)
{
    const X3fShape shape;
    const QByteArray file = x3fFile(shape);
    const QHash<QByteArray, QByteArray> regions = regionBytes(file);
    EXPECT_EQ(regions.keys().size(), 3);
    EXPECT_EQ(regions.value("camera data (CAMF)"), shape.camf);
    EXPECT_TRUE(regions.value("raw data").endsWith(shape.raw));
    EXPECT_TRUE(regions.value("preview image").endsWith(pictureOf(shape.preview)));
    EXPECT_EQ(regions.value("preview image").size(), 28 + pictureOf(shape.preview).size());
}

// What an edit may do to an X3F and what it must keep: a writer rewrites the EXIF inside the
// preview, lays the sections out anew, and may write the header's and the properties' fields.
TEST(X3fContentTest, TheCheckKeepsThePreviewsPictureTheRawAndCameraData)
{
    const X3fShape before;
    testsupport::expectContentCheck(
        x3fFile(before),
        {
            {"the preview's EXIF written longer",
             x3fFile(with(before, [](X3fShape &s) { s.preview = smallJpeg("preview scan", "Artist x, and more EXIF"); })), {}, {}},
            {"the header's moment and serial written", x3fFile(with(before, [](X3fShape &s) { s.identifier[10] = 'x'; })), {}, {}},
            {"a property written", x3fFile(with(before, [](X3fShape &s) { s.properties += " SERIAL 1234"; })), {}, {}},
            {"the sections laid out in another order", x3fFile(with(before, [](X3fShape &s) { s.order = {3, 2, 1, 0}; })), {}, {}},
            {"a raw byte changed", x3fFile(with(before, [](X3fShape &s) { s.raw[5] = 'X'; })), {}, QStringLiteral("raw data")},
            {"the camera data changed", x3fFile(with(before, [](X3fShape &s) { s.camf[9] = 'X'; })), {},
             QStringLiteral("camera data (CAMF)")},
            {"the preview's picture changed", x3fFile(with(before, [](X3fShape &s) { s.preview = smallJpeg("preview scaN"); })), {},
             QStringLiteral("preview image")},
            {"the preview's dimensions changed", x3fFile(with(before, [](X3fShape &s) { s.previewColumns = 2000; })), {},
             QStringLiteral("preview image")},
            {"the raw data's section gone", x3fFile(with(before, [](X3fShape &s) { s.order = {0, 1, 2}; })), {},
             QStringLiteral("raw data")},
        });
}

TEST(X3fContentTest, LayoutsPastTheFileAreNotRead)
{
    const QByteArray file = x3fFile({});
    QByteArray pastTheFile = file;
    pastTheFile.replace(file.size() - 4, 4, n32(true, quint32(file.size())));
    QByteArray counted = file;
    counted.replace(file.size() - 4 - 4 * 12 - 4, 4, n32(true, 0x10000));
    QByteArray noDirectory = file;
    noDirectory.replace(file.size() - 4 - 4 * 12 - 12, 4, "SECx");
    // Sixty-four entries, each naming all the bytes before the directory.
    QByteArray overlaid = file.chopped(4);
    const qint64 directory = overlaid.size();
    overlaid += "SECd" + n32(true, 0x20000) + n32(true, 64);
    for (int i = 0; i < 64; ++i)
        overlaid += n32(true, 0) + n32(true, quint32(directory)) + "CAMF";
    overlaid += n32(true, quint32(directory));
    const struct
    {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"a section past the file", x3fFile(with<X3fShape>({}, [&](X3fShape &s) { s.rawShift = file.size(); }))},
        {"the directory past the file", pastTheFile},
        {"a count of entries past the file", counted},
        {"no directory where the pointer says", noDirectory},
        {"sections laid over one another", overlaid},
        {"the file cut short", file.chopped(1)},
        {"no more than a signature", "FOVb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(MCPhotoContent::regionsOf(c.file).has_value());
        EXPECT_FALSE(MCContentCheck::changedContent(c.file, c.file).isEmpty());
    }
}

namespace {

using testsupport::contents;
using testsupport::dataPath;
using testsupport::everydayEdits;
using testsupport::ExifToolFileTest;
using testsupport::make;
using testsupport::writeFile;

class CrwX3fFilesFileTest : public ExifToolFileTest
{
protected:
    CrwX3fFilesFileTest() : ExifToolFileTest(QStringLiteral("crwx3f")) {}

    // Writes `values` into the photo at `path` as an edit does, `damage` changing the copy before
    // the check by bytes; the last step's answer, the edit's error in `message`.
    MCMetadataEdit::Step editValues(const QString &path, const MCMetadataValues &values,
                                    const std::function<void(QByteArray &copy)> &damage, QString *message)
    {
        ExifTool tool(MCExifTool::toolPath());
        MCMetadataEdit edit(tool, path, 30, 60);
        edit.setPlanner([&](const MCPhotoHoldings &, MCError *) -> std::optional<MCMetadataValues> { return values; });
        using Step = MCMetadataEdit::Step;
        Step step = Step::Next;
        for (Step (MCMetadataEdit::*next)() : {&MCMetadataEdit::copyPhoto, &MCMetadataEdit::read, &MCMetadataEdit::plan,
                                               &MCMetadataEdit::write, &MCMetadataEdit::readBack, &MCMetadataEdit::secondPass,
                                               &MCMetadataEdit::removeGroups, &MCMetadataEdit::check})
            if ((step = (edit.*next)()) != Step::Next)
                break;
        if (step == Step::Next) {
            QByteArray copy = contents(edit.copyPath());
            damage(copy);
            step = writeFile(edit.copyPath(), copy) ? edit.putInPlace() : Step::Failed;
        }
        *message = edit.error().toString();
        return step;
    }
};

QByteArray sample(const char *name) { return contents(dataPath(QStringLiteral("metadata/") + QLatin1String(name))); }

} // namespace

// The tool lays a CRW's records out anew (writing its own clock and owner in their records, XMP
// after the root directory), and rewrites the EXIF inside an X3F's preview: every edit says
// "edited" with every picture, the raw data and the camera's data byte for byte.
TEST_F(CrwX3fFilesFileTest, EveryEditKeepsThePicturesRawAndCameraData)
{
    const QList<std::pair<const char *, MCEditMetadataStageRef>> edits = everydayEdits();
    const MCMetadataValues crwRecords = {{QStringLiteral("CanonRaw:DateTimeOriginal"), QStringLiteral("2021:06:07 08:09:10")},
                                         {QStringLiteral("CanonRaw:OwnerName"), QStringLiteral("A. Photographer")}};
    const MCMetadataValues artist = {{QStringLiteral("EXIF:Artist"), QStringLiteral("A. Photographer")}};
    const struct
    {
        const char *name;
        QByteArrayList regions;
        QList<std::pair<const char *, MCEditMetadataStageRef>> stages;
        MCMetadataValues values; // written as they are
    } photos[] = {
        {"raw-canon-crw.crw", {"raw data", "JpgFromRaw"}, {edits.at(0), edits.at(1)}, crwRecords},
        {"raw-canon-powershot-s40.crw", {"thumbnail image"}, {edits.at(0), edits.at(1)}, crwRecords},
        {"raw-sigma-dp2.x3f",
         {"preview image", "camera data (CAMF)", "raw data", "preview image (2)"},
         edits,
         artist},
    };
    for (const auto &photo : photos) {
        const QByteArray original = sample(photo.name);
        QByteArrayList names;
        for (const Region &region : MCPhotoContent::regionsOf(original).value_or(QList<Region>()))
            names << region.name;
        EXPECT_EQ(names, photo.regions) << photo.name;
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(photo.name);
        for (const auto &[what, stage] : photo.stages) {
            SCOPED_TRACE(std::string(photo.name) + ", " + what);
            ASSERT_TRUE(writeFile(path, original));
            MCError error;
            bool changed = false;
            EXPECT_TRUE(editPhoto(path, stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            EXPECT_NE(contents(path), original);
            EXPECT_EQ(regionBytes(contents(path)), regionBytes(original));
        }
        SCOPED_TRACE(std::string(photo.name) + ", values");
        ASSERT_TRUE(writeFile(path, original));
        QString message;
        EXPECT_EQ(editValues(path, photo.values, [](QByteArray &) {}, &message), MCMetadataEdit::Step::Done)
            << message.toStdString();
        EXPECT_NE(contents(path), original);
        EXPECT_EQ(regionBytes(contents(path)), regionBytes(original));
        QFile::remove(path);
    }
}

// A copy whose raw data, preview or camera data changed is never put in place: the photo stays
// byte for byte, the message naming what would have changed.
TEST_F(CrwX3fFilesFileTest, ACopyThatChangedContentFailsThePhotoUntouched)
{
    const struct
    {
        const char *photo;
        QByteArray from; // bytes of the region, the last of them changed
        const char *named;
    } damages[] = {
        {"raw-canon-crw.crw", "<Dummy raw image data>", "raw data"},
        {"raw-canon-crw.crw", "<Dummy JpgFromRaw", "JpgFromRaw"},
        {"raw-canon-powershot-s40.crw", QByteArray::fromHex("e55646095f539dd5"), "thumbnail image"},
        {"raw-sigma-dp2.x3f", QByteArray::fromHex("ffda000c03010002110311003f00"), "preview image"},
        {"raw-sigma-dp2.x3f", "<Dummy CAMF data", "camera data (CAMF)"},
        {"raw-sigma-dp2.x3f", QByteArray("\x10\xeb\xda\0<Dummy image data", 21), "raw data"},
    };
    for (const auto &damage : damages) {
        SCOPED_TRACE(std::string(damage.photo) + ", " + damage.named);
        const QByteArray photo = sample(damage.photo);
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(damage.photo);
        ASSERT_TRUE(writeFile(path, photo));
        QString message;
        const MCMetadataEdit::Step step = editValues(
            path, {{QStringLiteral("XMP:Rating"), QStringLiteral("3")}},
            [&](QByteArray &copy) {
                const qsizetype at = copy.indexOf(damage.from);
                ASSERT_GE(at, 0);
                copy[at + damage.from.size() - 1] = char(copy.at(at + damage.from.size() - 1) ^ 0x20);
            },
            &message);
        EXPECT_EQ(step, MCMetadataEdit::Step::Failed);
        EXPECT_TRUE(message.contains(QLatin1String(damage.named))) << message.toStdString();
        EXPECT_EQ(contents(path), photo);
        QFile::remove(path);
    }
}

// An SD10's X3F keeps its EXIF nowhere the tool writes: the edit leaves it byte for byte.
TEST_F(CrwX3fFilesFileTest, AnX3fTheToolCannotWriteIsLeftAsItWas)
{
    const QByteArray photo = sample("raw-sigma-sd10.x3f");
    ASSERT_EQ(MCPhotoContent::regionsOf(photo).value_or(QList<Region>()).size(), 4);
    const QString path = m_folder + QStringLiteral("/sd10.x3f");
    ASSERT_TRUE(writeFile(path, photo));
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(2);
    MCError error;
    bool changed = false;
    EXPECT_FALSE(editPhoto(path, rating, &error, &changed, true));
    EXPECT_FALSE(changed);
    EXPECT_EQ(contents(path), photo);
}

// A Phase One raw is laid out as TIFF: where its strips cannot be followed, nothing tells that an
// edit keeps its pictures, and the edit fails; a JPEG that cannot be read is judged as before.
TEST(RawContentCheckTest, ARawWhosePicturesCannotBeFoundFailsTheEdit)
{
    const QByteArray iiq = sample("raw-phaseone.iiq");
    // IFD0's strip: its offset held in the entry itself.
    const QByteArray strip = n16(true, 0x0111) + n16(true, 4) + n32(true, 1) + n32(true, 3360);
    ASSERT_EQ(iiq.count(strip), 1);
    QByteArray pastTheFile = iiq;
    pastTheFile.replace(iiq.indexOf(strip) + 8, 4, n32(true, quint32(iiq.size() + 100)));
    ASSERT_FALSE(MCPhotoContent::regionsOf(pastTheFile).has_value());
    EXPECT_FALSE(MCContentCheck::changedContent(pastTheFile, pastTheFile).isEmpty());
    EXPECT_TRUE(MCContentCheck::changedContent(iiq, iiq).isEmpty());
    const QByteArray cutJpeg = smallJpeg("scan").left(8);
    EXPECT_TRUE(MCContentCheck::changedContent(cutJpeg, cutJpeg).isEmpty());
}

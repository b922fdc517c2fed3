// The content regions of files laid out as TIFF (a TIFF, a raw built on it, a Panasonic RW2, a
// Phase One IIQ), of a Fujifilm RAF and of a Minolta MRW, read through their own pointers, and the
// check of an edit by them: the metadata written anew with every pointer raised passes, a region
// lost, changed or no longer where its pointer says fails, naming it. Made raws edited with the real
// `exiftool` keep every region, and a copy that lost one is never put in place.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCContentCheck.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCPhotoContent.h"

#include "ContentCheckCases.h"
#include "ExifToolFileTest.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

using testsupport::smallJpeg;

using MCPhotoContent::Region;

// Numbers in the file's byte order.
struct Order
{
    bool little = true;
    QByteArray n16(quint32 value) const
    {
        char bytes[2];
        little ? qToLittleEndian(quint16(value), bytes) : qToBigEndian(quint16(value), bytes);
        return QByteArray(bytes, 2);
    }
    QByteArray n32(quint32 value) const
    {
        char bytes[4];
        little ? qToLittleEndian(value, bytes) : qToBigEndian(value, bytes);
        return QByteArray(bytes, 4);
    }
    QByteArray header(quint32 first, const QByteArray &magic = {}) const
    {
        return (little ? QByteArray("II") : QByteArray("MM")) + (magic.isEmpty() ? n16(42) : magic) + n32(first);
    }
};

// One directory entry, its value's bytes in the file's order.
struct Tag
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;
};

Tag longs(const Order &o, quint16 tag, const QList<quint32> &values, quint16 type = 4)
{
    QByteArray bytes;
    for (const quint32 value : values)
        bytes += o.n32(value);
    return {tag, type, quint32(values.size()), bytes};
}

Tag text(quint16 tag, const QByteArray &value) { return {tag, 2, quint32(value.size() + 1), value + '\0'}; }

// A directory at `at` with its values that do not fit their entries behind it; `counted` is the
// number of entries it claims.
QByteArray directory(const Order &o, const QList<Tag> &tags, quint32 at, quint32 next, int counted = -1)
{
    QByteArray head = o.n16(quint16(counted < 0 ? tags.size() : counted));
    QByteArray values;
    const quint32 valuesAt = at + 2 + 12 * quint32(tags.size()) + 4;
    for (const Tag &tag : tags) {
        head += o.n16(tag.tag) + o.n16(tag.type) + o.n32(tag.count);
        if (tag.value.size() <= 4) {
            head += tag.value.leftJustified(4, '\0');
        } else {
            head += o.n32(valuesAt + quint32(values.size()));
            values += tag.value + (tag.value.size() % 2 ? QByteArray(1, '\0') : QByteArray());
        }
    }
    return head + o.n32(next) + values;
}

// A raw laid out as TIFF, as a NEF lays out its pictures: IFD0 of three strips (a small picture),
// IFD1 the thumbnail, a SubIFD of four tiles (the raw image), a second one the JpgFromRaw, the EXIF
// directory with a Nikon maker note whose PreviewIFD points at a preview, counting from the note's
// own TIFF header. The directories come first, the data after them, so metadata written longer
// moves the data, and every pointer to it is raised by as much.
struct TiffShape
{
    bool little = true;
    QList<QByteArray> strips = {"IFD0 strip one ", "strip two ", "strip three"};
    QByteArray thumbnail = smallJpeg("thumbnail scan");
    QList<QByteArray> tiles = {"raw tile 1", "raw tile 2", "raw tile 3", "raw tile 4"};
    QByteArray jpgFromRaw = smallJpeg("large picture scan");
    QByteArray preview = smallJpeg("maker preview scan"); // none: the note points at none
    QByteArray software = "Writer 1.0";             // metadata an edit writes anew
    bool artist = false;                            // a tag an edit adds
    qint64 offsetError = 0;                         // added to every pointer to data
    quint32 ifd1Next = 0;                           // IFD1's pointer to a next directory
};

QByteArray tiffFile(const TiffShape &s)
{
    const Order o{s.little};
    struct Places
    {
        quint32 ifd1 = 0, sub0 = 0, sub1 = 0, exif = 0, note = 0, data = 0;
    } p;
    QByteArray data;
    QByteArray file;
    for (int pass = 0; pass < 2; ++pass) {
        data.clear();
        const auto place = [&](const QByteArray &bytes) {
            const quint32 at = p.data + quint32(data.size());
            data += bytes;
            return quint32(qint64(at) + s.offsetError);
        };
        QList<quint32> stripAt, stripLength, tileAt, tileLength;
        for (const QByteArray &strip : s.strips)
            stripAt << place(strip), stripLength << quint32(strip.size());
        const quint32 thumbnailAt = place(s.thumbnail);
        for (const QByteArray &tile : s.tiles)
            tileAt << place(tile), tileLength << quint32(tile.size());
        const quint32 jpgAt = place(s.jpgFromRaw);
        const quint32 previewAt = place(s.preview);

        QList<Tag> ifd0 = {longs(o, 0x0100, {64}), text(0x010f, "NIKON CORPORATION"), longs(o, 0x0111, stripAt),
                           longs(o, 0x0117, stripLength), text(0x0131, s.software)};
        if (s.artist)
            ifd0 << text(0x013b, "Anne Berg");
        ifd0 << longs(o, 0x014a, {p.sub0, p.sub1}, 13) << longs(o, 0x8769, {p.exif});
        file = o.header(8) + directory(o, ifd0, 8, p.ifd1);
        p.ifd1 = quint32(file.size());
        file += directory(o, {longs(o, 0x0201, {thumbnailAt}), longs(o, 0x0202, {quint32(s.thumbnail.size())})}, p.ifd1,
                          s.ifd1Next);
        p.sub0 = quint32(file.size());
        file += directory(o, {longs(o, 0x0142, {16}), longs(o, 0x0144, tileAt), longs(o, 0x0145, tileLength)}, p.sub0, 0);
        p.sub1 = quint32(file.size());
        file += directory(o, {longs(o, 0x0201, {jpgAt}), longs(o, 0x0202, {quint32(s.jpgFromRaw.size())})}, p.sub1, 0);
        // The note: its signature, a TIFF header of its own, its directory and its PreviewIFD.
        const quint32 own = p.note + 10;
        QList<Tag> noteTags = {{0x0001, 7, 4, "0210"}};
        const quint32 noteIfdSize = quint32(directory(o, noteTags, 8, 0).size()) + (s.preview.isEmpty() ? 0 : 12);
        if (!s.preview.isEmpty())
            noteTags << longs(o, 0x0011, {8 + noteIfdSize}, 13);
        QByteArray note = QByteArray("Nikon\0\x02\x10\0\0", 10) + o.header(8) + directory(o, noteTags, 8, 0);
        if (!s.preview.isEmpty())
            note += directory(o, {longs(o, 0x0201, {previewAt - own}), longs(o, 0x0202, {quint32(s.preview.size())})},
                              8 + noteIfdSize, 0);
        p.exif = quint32(file.size());
        file += directory(o, {{0x927c, 7, quint32(note.size()), note}}, p.exif, 0);
        p.note = p.exif + 2 + 12 + 4;
        p.data = quint32(file.size());
    }
    return file + data;
}

TiffShape with(TiffShape shape, const std::function<void(TiffShape &)> &change)
{
    change(shape);
    return shape;
}

QHash<QByteArray, Region> regionsByName(const QByteArray &file)
{
    QHash<QByteArray, Region> named;
    for (const Region &region : MCPhotoContent::regionsOf(file).value_or(QList<Region>()))
        named.insert(region.name, region);
    return named;
}

QByteArray bytesNamed(const QByteArray &file, const QByteArray &name)
{
    return MCPhotoContent::bytesOf(file, regionsByName(file).value(name));
}

// The bytes of a JPEG's picture: all of it but its own EXIF segment.
QByteArray pictureOf(const QByteArray &jpeg)
{
    const int exifEnd = 4 + (quint8(jpeg.at(4)) << 8 | quint8(jpeg.at(5)));
    return jpeg.left(2) + jpeg.mid(exifEnd);
}

} // namespace

TEST(TiffContentTest, EveryPictureIsReadThroughItsPointersInBothByteOrders)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const TiffShape shape = with({}, [&](TiffShape &s) { s.little = little; });
        const QByteArray file = tiffFile(shape);
        const std::optional<QList<Region>> regions = MCPhotoContent::regionsOf(file);
        ASSERT_TRUE(regions.has_value());
        QByteArrayList names;
        for (const Region &region : *regions)
            names << region.name;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, QByteArrayList({"IFD0 strips", "JpgFromRaw (SubIFD1)", "SubIFD tiles", "preview image (PreviewIFD)",
                                         "thumbnail image (IFD1)"}));
        EXPECT_EQ(bytesNamed(file, "IFD0 strips"), shape.strips.join());
        EXPECT_EQ(bytesNamed(file, "SubIFD tiles"), shape.tiles.join());
        EXPECT_EQ(bytesNamed(file, "thumbnail image (IFD1)"), pictureOf(shape.thumbnail));
        EXPECT_EQ(bytesNamed(file, "JpgFromRaw (SubIFD1)"), pictureOf(shape.jpgFromRaw));
        EXPECT_EQ(bytesNamed(file, "preview image (PreviewIFD)"), pictureOf(shape.preview));
    }
}

// What an edit may do to such a file and what it must keep: the tool writes the directories anew
// (longer, or with a tag more), moves the data behind them and raises every pointer by as much.
TEST(TiffContentTest, TheCheckKeepsEveryPictureWhereverItsPointersPutIt)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const TiffShape before = with({}, [&](TiffShape &s) { s.little = little; });
        const TiffShape longer = with(before, [](TiffShape &s) { s.software = "Writer 1.0, written again at length"; });
        const qint64 moved = tiffFile(longer).size() - tiffFile(before).size();
        testsupport::expectContentCheck(
            tiffFile(before),
            {
                {"the metadata written longer, every pointer raised", tiffFile(longer), {}, {}},
                {"a tag added", tiffFile(with(before, [](TiffShape &s) { s.artist = true; })), {}, {}},
                {"the thumbnail's own EXIF written anew",
                 tiffFile(with(before, [](TiffShape &s) { s.thumbnail = smallJpeg("thumbnail scan", "new exif, longer"); })), {}, {}},
                {"a strip byte changed", tiffFile(with(before, [](TiffShape &s) { s.strips[1][2] = 'X'; })), {},
                 QStringLiteral("IFD0 strips")},
                {"the data moved, the pointers not raised",
                 tiffFile(with(longer, [&](TiffShape &s) { s.offsetError = -moved; })), {},
                 QStringLiteral("IFD0 strips, SubIFD tiles, JpgFromRaw (SubIFD1), preview image (PreviewIFD), thumbnail image (IFD1)")},
                {"a tile changed", tiffFile(with(before, [](TiffShape &s) { s.tiles[3][0] = 'R'; })), {},
                 QStringLiteral("SubIFD tiles")},
                {"the thumbnail changed", tiffFile(with(before, [](TiffShape &s) { s.thumbnail = smallJpeg("thumbnail scaN"); })), {},
                 QStringLiteral("thumbnail image (IFD1)")},
                {"the JpgFromRaw changed", tiffFile(with(before, [](TiffShape &s) { s.jpgFromRaw = smallJpeg("large picture"); })), {},
                 QStringLiteral("JpgFromRaw (SubIFD1)")},
                {"the maker note's preview gone", tiffFile(with(before, [](TiffShape &s) { s.preview.clear(); })), {},
                 QStringLiteral("preview image (PreviewIFD)")},
            });
    }
}

namespace {

// A Minolta MRW: its blocks (the picture's dimensions, a TIFF, the white balance, the image's
// settings, padding) and the raw data after them. The TIFF's maker note points at a preview in the
// TIFF, counting from its header.
struct MrwShape
{
    QByteArray prd = QByteArray("27200001") + QByteArray::fromHex("09980cc809900cc00c0c595200000001");
    QByteArray software = "DiMAGE v1";
    QByteArray wbg = QByteArray::fromHex("0000000001a00100010001d6");
    QByteArray rif = QByteArray(60, '\x07');
    QByteArray preview = smallJpeg("minolta preview");
    QByteArray raw = QByteArray("raw sensor data ").repeated(4);
};

QByteArray mrwFile(const MrwShape &s)
{
    const Order o{false};
    const auto block = [&](const char *name, const QByteArray &body) { return QByteArray(1, '\0') + name + o.n32(quint32(body.size())) + body; };
    QByteArray ttw;
    quint32 exifAt = 0, noteAt = 0, previewAt = 0;
    for (int pass = 0; pass < 2; ++pass) {
        ttw = o.header(8) + directory(o, {text(0x010f, "MINOLTA"), text(0x0131, s.software), longs(o, 0x8769, {exifAt})}, 8, 0);
        exifAt = quint32(ttw.size());
        const QByteArray note = directory(o, {longs(o, 0x0088, {previewAt}), longs(o, 0x0089, {quint32(s.preview.size())})}, noteAt, 0);
        ttw += directory(o, {{0x927c, 7, quint32(note.size()), note}}, exifAt, 0);
        noteAt = exifAt + 2 + 12 + 4;
        previewAt = quint32(ttw.size());
        ttw += s.preview;
    }
    const QByteArray blocks = block("PRD", s.prd) + block("TTW", ttw) + block("WBG", s.wbg) + block("RIF", s.rif) +
                              block("PAD", QByteArray(16, '\0'));
    return QByteArray("\0MRM", 4) + o.n32(quint32(blocks.size())) + blocks + s.raw;
}

MrwShape withMrw(MrwShape shape, const std::function<void(MrwShape &)> &change)
{
    change(shape);
    return shape;
}

} // namespace

TEST(TiffContentTest, AMinoltaRawKeepsItsBlocksAndRawData)
{
    const MrwShape shape;
    const QByteArray file = mrwFile(shape);
    EXPECT_EQ(bytesNamed(file, "block PRD"), shape.prd);
    EXPECT_EQ(bytesNamed(file, "block WBG"), shape.wbg);
    EXPECT_EQ(bytesNamed(file, "block RIF"), shape.rif);
    EXPECT_EQ(bytesNamed(file, "raw data"), shape.raw);
    EXPECT_EQ(bytesNamed(file, "preview image (Minolta)"), pictureOf(shape.preview));
    testsupport::expectContentCheck(
        file, {
                  {"the TIFF written longer", mrwFile(withMrw(shape, [](MrwShape &s) { s.software = "DiMAGE v1, rewritten"; })), {}, {}},
                  {"a block padded to four bytes", mrwFile(withMrw(shape, [](MrwShape &s) { s.rif += QByteArray(4, '\0'); })), {}, {}},
                  {"a block changed", mrwFile(withMrw(shape, [](MrwShape &s) { s.prd[9] = '\x11'; })), {}, QStringLiteral("block PRD")},
                  {"the white balance changed", mrwFile(withMrw(shape, [](MrwShape &s) { s.wbg[5] = '\x02'; })), {},
                   QStringLiteral("block WBG")},
                  {"the raw data changed", mrwFile(withMrw(shape, [](MrwShape &s) { s.raw[20] = 'S'; })), {}, QStringLiteral("raw data")},
                  {"the preview changed", mrwFile(withMrw(shape, [](MrwShape &s) { s.preview = smallJpeg("minolta previeW"); })), {},
                   QStringLiteral("preview image (Minolta)")},
              });
}

namespace {

// A Panasonic RW2: its JPEG of the raw image a value of IFD0, its raw data from RawDataOffset to the
// end of the file (the strip's offset unset, its byte count none of the data's).
QByteArray rw2File(const QByteArray &picture, const QByteArray &raw)
{
    const Order o{true};
    QByteArray file;
    for (int pass = 0; pass < 2; ++pass) {
        const quint32 rawAt = quint32(file.size());
        file = o.header(0x18, QByteArray("U\0", 2)) + QByteArray(16, '\x5a') +
               directory(o, {{0x002e, 7, quint32(picture.size()), picture}, longs(o, 0x0111, {0xffffffffu}),
                             longs(o, 0x0117, {20511792}), longs(o, 0x0118, {rawAt})},
                         0x18, 0);
    }
    return file + raw;
}

// A Fujifilm RAF: its header's big-endian pointers to its JPEG, its directory and its raw data (here
// a TIFF of the maker's).
QByteArray rafFile(const QByteArray &picture, const QByteArray &rafDirectory, const QByteArray &raw)
{
    const Order o{false};
    const QByteArray padded = picture + QByteArray(4 - picture.size() % 4, '\0');
    const quint32 directoryAt = 0x94 + quint32(padded.size()), rawAt = directoryAt + quint32(rafDirectory.size());
    QByteArray header = QByteArray("FUJIFILMCCD-RAW 0201FF392201FinePix S5Pro").leftJustified(0x54, '\0');
    header += o.n32(0x94) + o.n32(quint32(picture.size())) + o.n32(directoryAt) + o.n32(quint32(rafDirectory.size())) +
              o.n32(rawAt) + o.n32(quint32(raw.size()));
    return header.leftJustified(0x94, '\0') + padded + rafDirectory + raw;
}

// A Phase One IIQ: TIFF whose EXIF directory holds the maker's note, a directory of 16-byte entries
// whose RawData value, inside the note, is the raw image.
QByteArray iiqFile(const QByteArray &raw, const QByteArray &make = "Leaf")
{
    const Order o{true};
    const quint32 ifdStart = 12 + quint32(raw.size());
    const QByteArray note = QByteArray("IIIICwaR") + o.n32(ifdStart) + raw + o.n32(2) + o.n32(0) + o.n32(0x010f) + o.n32(1) +
                            o.n32(quint32(raw.size())) + o.n32(12) + o.n32(0x0100) + o.n32(4) + o.n32(4) + o.n32(0);
    const QByteArray ifd0 = directory(o, {text(0x010f, make), longs(o, 0x8769, {0})}, 8, 0);
    const quint32 exifAt = 8 + quint32(ifd0.size());
    return o.header(8) + directory(o, {text(0x010f, make), longs(o, 0x8769, {exifAt})}, 8, 0) +
           directory(o, {{0x927c, 7, quint32(note.size()), note}}, exifAt, 0);
}

// An Olympus ORF: its raw in IFD0's strip, its note ("OLYMPUS", its own byte order, offsets from
// its start) pointing at the camera settings' directory, which points at the preview.
QByteArray orfFile(bool little, const QByteArray &raw, const QByteArray &preview)
{
    const Order o{little};
    QByteArray file;
    quint32 exifAt = 0, rawAt = 0, previewAt = 0, noteAt = 0;
    for (int pass = 0; pass < 2; ++pass) {
        file = o.header(8, little ? QByteArray("RO") : QByteArray("OR")) +
               directory(o, {longs(o, 0x0111, {rawAt}), longs(o, 0x0117, {quint32(raw.size())}), longs(o, 0x8769, {exifAt})}, 8, 0);
        exifAt = quint32(file.size());
        QByteArray note = QByteArray("OLYMPUS\0", 8) + (little ? "II" : "MM") + o.n16(3);
        const quint32 settingsAt = 12 + quint32(directory(o, {{0x2020, 13, 1, {}}}, 0, 0).size());
        note += directory(o, {longs(o, 0x2020, {settingsAt}, 13)}, 12, 0);
        note += directory(o, {longs(o, 0x0101, {previewAt - noteAt}), longs(o, 0x0102, {quint32(preview.size())})}, settingsAt, 0);
        file += directory(o, {{0x927c, 7, quint32(note.size()), note}}, exifAt, 0);
        noteAt = exifAt + 2 + 12 + 4;
        rawAt = quint32(file.size());
        previewAt = rawAt + quint32(raw.size());
    }
    return file + raw + preview;
}

} // namespace

// Each maker keeps its raw data and its previews its own way; each is read through the maker's own
// pointers, and an edit that changes one fails, naming it.
TEST(TiffContentTest, EachMakersRawDataAndPreviewsAreReadTheirWay)
{
    const QByteArray raw = QByteArray("sensor ").repeated(5);
    const QByteArray picture = smallJpeg("picture of the raw");
    const QByteArray rafDirectory = QByteArray("\0\0\0\x02\x01\x00\x00\x04\x05\xa4\x11\x00", 12);
    QByteArray otherRaw = raw;
    otherRaw[9] = 'S';
    const struct
    {
        const char *what;
        QByteArray file;
        QHash<QByteArray, QByteArray> regions; // name, bytes
        QByteArray kept;                       // an edit that keeps them
        QByteArray changed;                    // one that changes the raw data
        QString named;
    } cases[] = {
        {"RW2", rw2File(picture, raw), {{"raw data", raw}, {"JpgFromRaw", pictureOf(picture)}},
         rw2File(smallJpeg("picture of the raw", "the JPEG's EXIF written anew"), raw), rw2File(picture, otherRaw), QStringLiteral("raw data")},
        {"RAF", rafFile(picture, rafDirectory, raw),
         {{"preview image", pictureOf(picture)}, {"RAF directory", rafDirectory}, {"raw data", raw}},
         rafFile(smallJpeg("picture of the raw", "the JPEG's EXIF written anew, longer"), rafDirectory, raw),
         rafFile(picture, rafDirectory, otherRaw), QStringLiteral("raw data")},
        {"IIQ", iiqFile(raw), {{"raw data", raw}}, iiqFile(raw, "Leaf, written longer"), iiqFile(otherRaw), QStringLiteral("raw data")},
        {"ORF, II", orfFile(true, raw, picture), {{"IFD0 strips", raw}, {"preview image (CameraSettings)", pictureOf(picture)}},
         orfFile(true, raw, smallJpeg("picture of the raw", "other")), orfFile(true, otherRaw, picture), QStringLiteral("IFD0 strips")},
        {"ORF, MM", orfFile(false, raw, picture), {{"IFD0 strips", raw}, {"preview image (CameraSettings)", pictureOf(picture)}},
         orfFile(false, raw, picture), orfFile(false, raw, smallJpeg("other picture")),
         QStringLiteral("preview image (CameraSettings)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QHash<QByteArray, Region> named = regionsByName(c.file);
        EXPECT_EQ(named.size(), c.regions.size());
        for (auto region = c.regions.begin(); region != c.regions.end(); ++region)
            EXPECT_EQ(MCPhotoContent::bytesOf(c.file, named.value(region.key())), region.value()) << region.key().constData();
        testsupport::expectContentCheck(c.file, {{"kept", c.kept, {}, {}}, {"changed", c.changed, {}, c.named}});
    }
}

namespace {

// A chain of `depth` directories, each the SubIFD of the one before.
QByteArray nestedSubIfds(int depth)
{
    const Order o{true};
    QByteArray file = o.header(8);
    for (int level = 0; level < depth; ++level) {
        const quint32 at = quint32(file.size());
        const quint32 child = at + quint32(directory(o, {longs(o, 0x014a, {0}, 13)}, at, 0).size());
        file += directory(o, level + 1 < depth ? QList<Tag>{longs(o, 0x014a, {child}, 13)} : QList<Tag>{longs(o, 0x0100, {1})}, at, 0);
    }
    return file;
}

} // namespace

// Layouts that point past the file, claim more than it holds or never end are not read: the work of
// reading them stays bounded by the file's bytes.
TEST(TiffContentTest, LayoutsPastTheFileAreNotRead)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const TiffShape shape = with({}, [&](TiffShape &s) { s.little = little; });
        QByteArray counted = tiffFile(shape);
        counted.replace(8, 2, Order{little}.n16(0x0fff));
        QByteArray mrw = mrwFile({});
        mrw.replace(12, 4, Order{false}.n32(0x7fffffff)); // the first block's length
        const struct
        {
            const char *what;
            QByteArray file;
        } cases[] = {
            {"a strip past the end", tiffFile(with(shape, [](TiffShape &s) { s.offsetError = 100000; }))},
            {"a count of entries larger than the directory", counted},
            {"a loop of IFDs", tiffFile(with(shape, [](TiffShape &s) { s.ifd1Next = 8; }))},
            {"SubIFDs nested past any writer's", nestedSubIfds(40)},
            {"the raw data of a RAF past the end", rafFile(smallJpeg("p"), "dir", "raw").chopped(2)},
            {"a block of an MRW past its blocks", mrw},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_FALSE(MCPhotoContent::regionsOf(c.file).has_value());
        }
    }
    EXPECT_TRUE(MCPhotoContent::regionsOf(nestedSubIfds(4)).has_value());
}

namespace {

using testsupport::contents;
using testsupport::everydayEdits;
using testsupport::ExifToolFileTest;
using testsupport::make;
using testsupport::writeFile;

class TiffFilesFileTest : public ExifToolFileTest
{
protected:
    TiffFilesFileTest() : ExifToolFileTest(QStringLiteral("tiffs")) {}
};

QHash<QByteArray, QByteArray> keptRegions(const QByteArray &file)
{
    QHash<QByteArray, QByteArray> kept;
    for (const Region &region : MCPhotoContent::regionsOf(file).value_or(QList<Region>()))
        kept.insert(region.name, MCPhotoContent::bytesOf(file, region));
    return kept;
}

} // namespace

// The tool writes the directories of a raw anew, moves its pictures and raises their pointers: every
// edit says "edited" with every picture, the raw data and a Minolta's blocks byte for byte.
TEST_F(TiffFilesFileTest, EveryEditKeepsEveryPictureAndBlock)
{
    const QList<std::pair<const char *, MCEditMetadataStageRef>> edits = everydayEdits();
    const struct
    {
        const char *what;
        QByteArray file;
        const char *extension;
    } photos[] = {
        {"NEF-like, II", tiffFile({}), "nef"},
        {"NEF-like, MM", tiffFile(with({}, [](TiffShape &s) { s.little = false; })), "nef"},
        {"MRW", mrwFile({}), "mrw"},
    };
    for (const auto &photo : photos) {
        ASSERT_GE(keptRegions(photo.file).size(), 5);
        for (const auto &[what, stage] : edits) {
            SCOPED_TRACE(std::string(photo.what) + ", " + what);
            const QString path = m_folder + QStringLiteral("/photo.") + QLatin1String(photo.extension);
            ASSERT_TRUE(writeFile(path, photo.file));
            MCError error;
            bool changed = false;
            EXPECT_TRUE(editPhoto(path, stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QByteArray edited = contents(path);
            EXPECT_NE(edited, photo.file);
            EXPECT_EQ(keptRegions(edited), keptRegions(photo.file));
            QFile::remove(path);
        }
    }
}

// A copy whose strip or maker note's preview changed is never put in place: the
// photo stays byte for byte, the message naming what would have changed.
TEST_F(TiffFilesFileTest, ACopyThatChangedAPictureFailsThePhotoUntouched)
{
    const QByteArray photo = tiffFile({});
    const struct
    {
        const char *what;
        std::function<void(QByteArray &copy)> damage;
        const char *named;
    } damages[] = {
        {"a strip changed", [](QByteArray &copy) { copy.replace(copy.indexOf("strip two"), 5, "STRIP"); }, "IFD0 strips"},
        {"the maker note's preview changed",
         [](QByteArray &copy) { copy.replace(copy.indexOf("maker preview scan"), 5, "other"); }, "preview image (PreviewIFD)"},
    };
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.what);
        const QString path = m_folder + QStringLiteral("/photo.nef");
        ASSERT_TRUE(writeFile(path, photo));
        ExifTool tool(MCExifTool::toolPath());
        MCMetadataEdit edit(tool, path, 30, 60);
        edit.setPlanner([](const MCPhotoHoldings &, MCError *) -> std::optional<MCMetadataValues> {
            return MCMetadataValues{{QStringLiteral("XMP:Rating"), QStringLiteral("3")}};
        });
        using Step = MCMetadataEdit::Step;
        ASSERT_EQ(edit.copyPhoto(), Step::Next);
        ASSERT_EQ(edit.read(), Step::Next);
        ASSERT_EQ(edit.plan(), Step::Next);
        for (Step (MCMetadataEdit::*step)() : {&MCMetadataEdit::write, &MCMetadataEdit::readBack, &MCMetadataEdit::secondPass,
                                               &MCMetadataEdit::removeGroups, &MCMetadataEdit::check})
            ASSERT_EQ((edit.*step)(), Step::Next);
        QByteArray copy = contents(edit.copyPath());
        damage.damage(copy);
        ASSERT_TRUE(writeFile(edit.copyPath(), copy));
        EXPECT_EQ(edit.putInPlace(), Step::Failed);
        EXPECT_TRUE(edit.error().toString().contains(QLatin1String(damage.named))) << edit.error().toString().toStdString();
        EXPECT_EQ(contents(path), photo);
    }
}

// A removal of the camera takes a photo's maker note whole (a raw's stays), and with it the preview
// the note points at: the photo is edited, every other picture kept. A raw's note and preview stay.
TEST_F(TiffFilesFileTest, ACameraRemovalTakesTheMakerNotesPreviewWithTheNote)
{
    const QByteArray photo = tiffFile({});
    for (const char *extension : {"tif", "nef"}) {
        SCOPED_TRACE(extension);
        const QString path = m_folder + QStringLiteral("/photo.") + QLatin1String(extension);
        ASSERT_TRUE(writeFile(path, photo));
        MCError error;
        bool changed = false;
        EXPECT_TRUE(editPhoto(path, testsupport::removal(false, false, false, true, false), &error, &changed, true))
            << error.toString().toStdString();
        EXPECT_TRUE(changed);
        QHash<QByteArray, QByteArray> kept = keptRegions(photo);
        if (QByteArray(extension) == "tif")
            kept.remove("preview image (PreviewIFD)");
        EXPECT_EQ(keptRegions(contents(path)), kept);
        QFile::remove(path);
    }
}

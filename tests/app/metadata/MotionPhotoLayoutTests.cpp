// A HEIF motion photo laid out again as the phone wrote it, its clip last, after the tool wrote
// the picture's data behind the clip: built byte by byte, no tool run.
#include "app/metadata/MCPhotoContent.h"
#include "app/metadata/MCMotionPhotoLayout.h"

#include <QHash>

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray box(const QByteArray &type, const QByteArray &payload) { return be32(quint32(payload.size() + 8)) + type + payload; }

// Item locations of version 1, 4-byte offsets, lengths and base offsets: item 1 at `base` with one
// extent at 0, item 2 with one extent at `offset`, item 3 in the meta box's own data (method 1)
// at 12.
QByteArray itemLocations(quint32 base, quint32 offset)
{
    QByteArray payload = QByteArray("\x01\0\0\0", 4) + QByteArray("\x44\x40", 2) + QByteArray("\0\x03", 2);
    payload += QByteArray("\0\x01\0\0\0\0", 6) + be32(base) + QByteArray("\0\x01", 2) + be32(0) + be32(10);
    payload += QByteArray("\0\x02\0\0\0\0", 6) + be32(0) + QByteArray("\0\x01", 2) + be32(offset) + be32(10);
    payload += QByteArray("\0\x03\0\x01\0\0", 6) + be32(0) + QByteArray("\0\x01", 2) + be32(12) + be32(4);
    return box("iloc", payload);
}

struct Laid
{
    QByteArray file;
    qsizetype mdat = 0; // where the picture's data starts
};

// A HEIF whose top-level boxes are `order` ("mdat", "mpvd", "sefd" after the file type and meta
// boxes), its two file items in the picture's data at 0 and 20.
Laid heif(const QList<QByteArray> &order, const QByteArray &clip, quint32 notedPlace)
{
    const QByteArray type = box("ftyp", "heic\0\0\0\0mif1heic");
    const QByteArray data = QByteArray("ITEM-ONE--").leftJustified(20, '.') + "ITEM-TWO--";
    const QByteArray blocks = QByteArray("\0\0\x30\x0a\x10\0\0\0", 8) + "MotionPhoto_Data" + "mpv2" + be32(notedPlace) +
                              be32(quint32(clip.size()));
    QByteArray laid;
    qsizetype mdat = 0;
    // The meta box's size does not depend on the offsets it holds.
    const qsizetype metaSize = box("meta", QByteArray(4, '\0') + itemLocations(0, 0)).size();
    qsizetype at = type.size() + metaSize;
    for (const QByteArray &name : order) {
        if (name == "mdat")
            mdat = at + 8;
        at += name == "mdat" ? data.size() + 8 : name == "mpvd" ? clip.size() + 8 : blocks.size() + 8;
    }
    laid = type + box("meta", QByteArray(4, '\0') + itemLocations(quint32(mdat), quint32(mdat + 20)));
    for (const QByteArray &name : order)
        laid += name == "mdat" ? box("mdat", data) : name == "mpvd" ? box("mpvd", clip) : box("sefd", blocks);
    return {laid, mdat};
}

} // namespace

// The picture's data written behind the clip goes back in front of it: the item locations in the
// file follow it (by the base offset where an item has one, else by the extent's), an item kept in
// the meta box's own data stays as it is, and the phone's note of the clip's place names its new place.
TEST(MotionPhotoLayout, TheClipAndThePhonesBlocksGoBackToTheEnd)
{
    const QByteArray clip = QByteArray("\0\0\0\x10" "ftypmp42", 12).leftJustified(300, 'v');
    const Laid phone = heif({"mdat", "mpvd", "sefd"}, clip, 0);
    const QByteArrayList types = MCMotionPhotoLayout::clipBoxTypes(phone.file);
    ASSERT_EQ(types, (QByteArrayList{"mpvd", "sefd"}));

    const Laid edited = heif({"mpvd", "sefd", "mdat"}, clip, 12345);
    EXPECT_TRUE(MCMotionPhotoLayout::clipBoxTypes(edited.file).isEmpty());
    const QByteArray laid = MCMotionPhotoLayout::withClipLast(edited.file, types);
    const Laid expected = heif({"mdat", "mpvd", "sefd"}, clip, quint32(phone.file.indexOf(clip)));
    EXPECT_EQ(laid, expected.file);
    EXPECT_EQ(laid.mid(expected.mdat, 10), "ITEM-ONE--");
    // Laid out so already: nothing to do.
    EXPECT_TRUE(MCMotionPhotoLayout::withClipLast(laid, types).isEmpty());

    // A rebuild that took the phone's blocks: they are put back from the photo.
    const Laid rebuilt = heif({"mpvd", "mdat"}, clip, 0);
    const QByteArray blocks = MCMotionPhotoLayout::topLevelBox(phone.file, "sefd");
    ASSERT_FALSE(blocks.isEmpty());
    EXPECT_EQ(MCMotionPhotoLayout::withClipLast(rebuilt.file, types, {blocks}), expected.file);
}

// Files that are no motion photo, or whose boxes or item locations run past their bytes, are left
// as they are.
TEST(MotionPhotoLayout, LeavesOtherAndDamagedFilesAlone)
{
    const QByteArray clip = QByteArray("\0\0\0\x10" "ftypmp42", 12).leftJustified(64, 'v');
    const QByteArrayList types = {"mpvd", "sefd"};
    const Laid edited = heif({"mpvd", "sefd", "mdat"}, clip, 0);
    const qsizetype iloc = edited.file.indexOf("iloc") - 4;
    QByteArray cutLocations = edited.file;
    cutLocations[iloc + 14] = char(0x7f); // 32 515 items claimed
    QByteArray pastTheEnd = edited.file;
    pastTheEnd[pastTheEnd.size() - 38] = char(0x7f); // the data box (30 bytes) claims more than the file holds
    for (const auto &[what, file] : {std::pair{"no clip box", heif({"mdat"}, clip, 0).file},
                                     std::pair{"item locations cut short", cutLocations},
                                     std::pair{"a box past the end", pastTheEnd},
                                     std::pair{"not a HEIF", QByteArray("\xff\xd8\xff\xe0", 4) + clip},
                                     std::pair{"empty", QByteArray()}}) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(MCMotionPhotoLayout::withClipLast(file, types).isEmpty());
        EXPECT_TRUE(MCMotionPhotoLayout::clipBoxTypes(file).isEmpty());
    }
}

namespace {

QByteArray bigEndian(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

// How a layout states its item locations and sizes its boxes.
struct Layout
{
    const char *what;
    int version, offsetSize, lengthSize, baseSize, indexSize;
    enum Base { Zero, DataBox, ItemStart, Apart } base; // what the base offsets count from
    bool split;     // the picture in two extents (one in each data box where there are two)
    bool inIdat;    // an item in the meta box's own data
    bool twoData;   // the Exif in a data box of its own, in front of the clip
    bool wideData;  // the last data box with a 64-bit size
    bool dataToEnd; // the last data box with a size of 0 (to the file's end)
    bool laysOut;
};

const QByteArray picture1 = "PICTURE-DATA-ONE", picture2 = "PICTURE-DATA-TWO", exif = "EXIF-DATA-BYTES!";
const QByteArray idatText = "XMP-IN-IDAT";

// A HEIF as the tool writes a motion photo: the clip box and the phone's blocks in front of the
// picture's data box. Items: 1 the picture (hvc1), 2 the Exif, 3 (where asked) the XMP in the
// meta box's data.
QByteArray toolWritten(const Layout &layout)
{
    const QByteArray type = box("ftyp", "heic\0\0\0\0mif1heic");
    const QByteArray clip = box("mpvd", QByteArray("\0\0\0\x10" "ftypmp42", 12).leftJustified(80, 'v'));
    const QByteArray blocks = box("sefd", QByteArray("\0\0\x30\x0a\x10\0\0\0", 8) + "MotionPhoto_Data" + "mpv2" +
                                              be32(0) + be32(68));
    const QByteArray mainPayload = picture1 + "----" + picture2 + "----" + (layout.twoData ? QByteArray() : exif);
    // Two data boxes and two extents: the picture's second half in the first box.
    const bool across = layout.twoData && layout.split;
    const QByteArray firstPayload = "..." + exif + (across ? picture2 : QByteArray());
    auto itemInfo = [](quint16 id, const QByteArray &type) {
        return box("infe", QByteArray("\x02\0\0\0", 4) + bigEndian(id, 2) + QByteArray(2, '\0') + type + '\0');
    };
    const bool idat = layout.inIdat && layout.version >= 1;
    const QByteArray info = box("iinf", QByteArray(4, '\0') + bigEndian(idat ? 3 : 2, 2) + itemInfo(1, "hvc1") +
                                            itemInfo(2, "Exif") + (idat ? itemInfo(3, "mime") : QByteArray()));
    const QByteArray idatBox = box("idat", "...." + idatText);
    // Absolute places: fixed by the boxes' sizes, which the offsets do not change.
    auto locations = [&](qint64 mainStart, qint64 firstStart) {
        struct Item
        {
            quint16 id;
            int method;
            QList<std::pair<quint64, quint64>> extents; // absolute (method 0) or in the idat's data
        };
        QList<Item> items;
        if (across)
            items.append({1, 0, {{mainStart, 16}, {firstStart + 19, 16}}});
        else if (layout.split)
            items.append({1, 0, {{mainStart, 16}, {mainStart + 20, 16}}});
        else
            items.append({1, 0, {{mainStart, 36}}});
        items.append({2, 0, {{layout.twoData ? firstStart + 3 : mainStart + 40, 16}}});
        if (idat)
            items.append({3, 1, {{4, quint64(idatText.size())}}});
        QByteArray payload = bigEndian(quint64(layout.version) << 24, 4);
        payload += char((layout.offsetSize << 4) | layout.lengthSize);
        payload += char((layout.baseSize << 4) | layout.indexSize);
        payload += bigEndian(quint64(items.size()), layout.version < 2 ? 2 : 4);
        for (const Item &item : items) {
            payload += bigEndian(item.id, layout.version < 2 ? 2 : 4);
            if (layout.version >= 1)
                payload += bigEndian(quint64(item.method), 2);
            payload += QByteArray(2, '\0');
            const quint64 first = item.extents.first().first;
            const quint64 base = item.method == 1 || layout.base == Layout::Zero ? 0
                                 : layout.base == Layout::Apart                  ? 1
                                 : layout.base == Layout::ItemStart              ? first
                                 : item.id == 2 && layout.twoData                ? quint64(firstStart)
                                                                                 : quint64(mainStart);
            payload += bigEndian(base, layout.baseSize);
            payload += bigEndian(quint64(item.extents.size()), 2);
            for (const auto &[offset, length] : item.extents)
                payload += bigEndian(0, layout.indexSize) + bigEndian(offset - base, layout.offsetSize) +
                           bigEndian(length, layout.lengthSize);
        }
        return box("meta", QByteArray(4, '\0') + info + box("iloc", payload) + (idat ? idatBox : QByteArray()));
    };
    const qint64 metaSize = locations(0, 0).size();
    const QByteArray first = layout.twoData ? box("mdat", firstPayload) : QByteArray();
    const qint64 firstStart = type.size() + metaSize + 8;
    const qint64 mainHeader = layout.wideData ? 16 : 8;
    const qint64 mainStart = type.size() + metaSize + first.size() + clip.size() + blocks.size() + mainHeader;
    QByteArray main = layout.wideData ? be32(1) + "mdat" + bigEndian(quint64(mainPayload.size() + 16), 8) + mainPayload
                                      : box("mdat", mainPayload);
    if (layout.dataToEnd)
        main.replace(0, 4, be32(0));
    return type + locations(mainStart, firstStart) + first + clip + blocks + main;
}

} // namespace

// Every item location layout the format allows is read through to the items' bytes, and laid out
// with the clip last with every item reading the same; where the locations cannot say the new
// places (lengths running to the file's end with no field to state them), the file is left alone.
TEST(MotionPhotoLayout, EveryItemLocationLayoutReadsTheSameWithTheClipLast)
{
    using L = Layout;
    const Layout layouts[] = {
        {"version 0, absolute offsets", 0, 4, 4, 0, 0, L::Zero, false, false, false, false, false, true},
        {"version 1, base at the data box", 1, 4, 4, 4, 0, L::DataBox, false, true, false, false, false, true},
        {"base offset apart from the data", 1, 4, 4, 4, 0, L::Apart, false, true, false, false, false, true},
        {"version 2, 8-byte fields, indexes, two extents", 2, 8, 8, 8, 4, L::DataBox, true, true, false, false, false, true},
        {"no offset field: the base holds the place", 1, 0, 4, 4, 0, L::ItemStart, false, false, false, false, false, true},
        {"8-byte base, 4-byte offsets, index of 8", 1, 4, 4, 8, 8, L::Apart, true, false, false, false, false, true},
        {"two data boxes, one in front of the clip", 1, 4, 4, 4, 0, L::Zero, true, true, true, false, false, true},
        {"one base over two data boxes", 1, 4, 4, 4, 0, L::Apart, true, false, true, false, false, true},
        {"64-bit data box size", 2, 8, 8, 0, 0, L::Zero, false, false, false, true, false, true},
        {"data box running to the end", 1, 4, 4, 4, 0, L::DataBox, false, false, false, false, true, true},
        {"lengths running to the end, no field for them", 1, 4, 0, 4, 0, L::ItemStart, false, false, false, false, false, false},
    };
    const QByteArrayList types = {"mpvd", "sefd"};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.what);
        const QByteArray edited = toolWritten(layout);
        const std::optional<QList<MCPhotoContent::Region>> regions = MCPhotoContent::regionsOf(edited);
        ASSERT_TRUE(regions.has_value());
        QHash<QByteArray, QByteArray> expected = {{"item 1 (hvc1)", picture1 + (layout.split ? "" : "----") + picture2},
                                                  {"item 2 (Exif)", exif}};
        if (layout.inIdat && layout.version >= 1)
            expected.insert("item 3 (mime)", idatText);
        QHash<QByteArray, QByteArray> read;
        for (const MCPhotoContent::Region &region : *regions)
            read.insert(region.name, MCPhotoContent::bytesOf(edited, region));
        EXPECT_EQ(read.take("box mpvd"), MCMotionPhotoLayout::topLevelBox(edited, "mpvd"));
        EXPECT_TRUE(read.contains("box sefd"));
        read.remove("box sefd");
        // The data boxes' bytes between the items (none where an item runs over them).
        EXPECT_TRUE(read.contains("mdat bytes no table points at"));
        read.remove("mdat bytes no table points at");
        if (layout.lengthSize > 0) {
            EXPECT_EQ(read, expected);
        }

        const QByteArray laid = MCMotionPhotoLayout::withClipLast(edited, types);
        if (!layout.laysOut) {
            EXPECT_TRUE(laid.isEmpty());
            continue;
        }
        ASSERT_FALSE(laid.isEmpty());
        EXPECT_EQ(laid.size(), edited.size());
        EXPECT_EQ(MCMotionPhotoLayout::clipBoxTypes(laid), types);
        EXPECT_EQ(MCPhotoContent::changedRegions(edited, laid, {"box sefd"}), QByteArrayList());
    }
}

// Location tables no writer makes, whose reading would grow with the square of the file's bytes,
// are not read: extents of no size repeated, and items each reading a stretch a little past the
// last one's. Items sharing their data, as a grid's identical tiles do, are still read.
TEST(MotionPhotoLayout, LocationTablesThatReadPastTheBytesAreNotRead)
{
    const QByteArray type = box("ftyp", "heic\0\0\0\0mif1heic");
    const QByteArray data = box("mdat", QByteArray(64, 'd'));
    // Version 0, 4-byte offsets and lengths: `count` items, each one extent running to the end,
    // from the file's start or (`apart`) each from one byte further.
    auto items = [&](int count, bool apart) {
        QByteArray payload = QByteArray(4, '\0') + QByteArray("\x44\0", 2) + QByteArray(1, char(count >> 8)) + char(count & 0xff);
        for (int id = 1; id <= count; ++id)
            payload += QByteArray(1, char(id >> 8)) + char(id & 0xff) + QByteArray(2, '\0') + QByteArray("\0\x01", 2) +
                       be32(apart ? quint32(id) : 0) + be32(0);
        return type + box("meta", QByteArray(4, '\0') + box("iloc", payload)) + data;
    };
    // Version 1, every field of no size: one item claiming 65 535 extents.
    const QByteArray noSizes = type +
                               box("meta", QByteArray(4, '\0') + box("iloc", QByteArray("\x01\0\0\0\0\0\0\x01\0\x01\0\0\0\0\xff\xff", 16))) +
                               data;
    EXPECT_FALSE(MCPhotoContent::regionsOf(noSizes).has_value());
    EXPECT_FALSE(MCPhotoContent::regionsOf(items(40, true)).has_value());
    const QByteArray shared = items(2000, false);
    const std::optional<QList<MCPhotoContent::Region>> read = MCPhotoContent::regionsOf(shared);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 2000 + 1); // and the data box's bytes no item holds (none)
    EXPECT_EQ(MCPhotoContent::changedRegions(shared, shared), QByteArrayList());
}

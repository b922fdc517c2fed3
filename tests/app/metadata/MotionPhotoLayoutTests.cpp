// A HEIF motion photo laid out again as the phone wrote it, its clip last, after the tool wrote
// the picture's data behind the clip: built byte by byte, no tool run.
#include "app/metadata/MCMotionPhotoLayout.h"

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

// A JPEG's content regions read from its bytes: the primary picture's frame (every segment but the
// application segments and comments, with the scans' data through EOI), a phone's blocks by name
// and their index, and whatever else follows the picture as its trailer. What the bytes do not
// hold is never read.
#include "app/metadata/MCContentCheck.h"

#include "ContentCheckCases.h"
#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCPhotoContent.h"

#include "tests/support/ExifShapes.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

QByteArray segment(quint8 marker, const QByteArray &payload)
{
    return QByteArray("\xff") + char(marker) + char((payload.size() + 2) >> 8) + char((payload.size() + 2) & 0xff) + payload;
}

// A picture's frame of the form a decoder reads (its tables stand in as opaque bytes), with an
// application segment and a comment among them and scan data holding a stuffed byte and a restart
// marker.
const QByteArray kApp = segment(0xe1, QByteArray("Exif\0\0MM", 8));
const QByteArray kComment = segment(0xfe, "a comment");
const QByteArray kScan = QByteArray("\x12\x34\xff\x00\x56\xff\xd0\x78", 8);
QByteArray picture(const QByteArray &scan = kScan)
{
    return QByteArray("\xff\xd8", 2) + kApp + segment(0xdb, QByteArray(65, '\1')) + kComment +
           segment(0xc0, QByteArray(15, '\2')) + segment(0xda, QByteArray(10, '\3')) + scan + QByteArray("\xff\xd9", 2);
}

const QList<SamsungBlock> kBlocks = {{0x0a30, "MotionPhoto_Data", "clip bytes"},
                                     {0x0a01, "Image_UTC_Data", "1705124333853"},
                                     {0x0aa1, "MCC_Data", "310"}};

QByteArrayList namesOf(const QList<MCPhotoContent::Region> &regions)
{
    QByteArrayList names;
    for (const MCPhotoContent::Region &region : regions)
        names << region.name;
    return names;
}

} // namespace

TEST(JpegContentTest, RegionsFollowThePictureAndStayWithinTheBytes)
{
    const QByteArray blocks = samsungBlocks(kBlocks);
    const QByteArrayList phone = {"picture", "block MotionPhoto_Data", "block Image_UTC_Data", "block MCC_Data", "index"};
    // An index entry pointing back to the file's first byte finds no block there: the picture is
    // never read as a block.
    QByteArray toStart = blocks;
    const qsizetype index = toStart.indexOf("SEFH");
    char back[4];
    qToLittleEndian(quint32(picture().size() + index), back);
    toStart.replace(index + 16, 4, QByteArray(back, 4));
    const struct
    {
        const char *what;
        QByteArray file;
        std::optional<QByteArrayList> names;
    } cases[] = {
        {"a picture alone", picture(), QByteArrayList{"picture"}},
        {"a phone's blocks", picture() + blocks, phone},
        {"a clip before the phone's blocks", picture() + "clip" + blocks, phone + QByteArrayList{"trailer"}},
        {"a clip appended", picture() + "ftypclip", QByteArrayList{"picture", "trailer"}},
        {"an entry pointing at the first byte", picture() + toStart,
         QByteArrayList{"picture", "block Image_UTC_Data", "block MCC_Data", "index", "trailer"}},
        {"no end of the picture", picture().chopped(2), std::nullopt},
        {"a segment running past the end", QByteArray("\xff\xd8\xff\xe1\x40\x00", 6) + "Exif", std::nullopt},
    };
    for (const auto &shape : cases) {
        SCOPED_TRACE(shape.what);
        const std::optional<QList<MCPhotoContent::Region>> regions = MCPhotoContent::regionsOf(shape.file);
        ASSERT_EQ(regions.has_value(), shape.names.has_value());
        if (!regions)
            continue;
        EXPECT_EQ(namesOf(*regions), *shape.names);
        for (const MCPhotoContent::Region &region : *regions)
            for (const MCPhotoContent::Extent &extent : region.extents)
                EXPECT_TRUE(extent.offset >= 0 && extent.length > 0 && extent.offset + extent.length <= shape.file.size());
        // The picture holds no application segment and no comment; its scan data whole.
        const QByteArray frame = MCPhotoContent::bytesOf(shape.file, regions->first());
        EXPECT_FALSE(frame.contains(kApp));
        EXPECT_FALSE(frame.contains(kComment));
        EXPECT_TRUE(frame.contains(kScan));
    }
}

// The check by bytes names what an edit changed beside the metadata, and lets the metadata and
// the regions it was told may change differ.
TEST(JpegContentTest, TheCheckNamesEveryChangedRegion)
{
    const QByteArray blocks = samsungBlocks(kBlocks);
    const QByteArray before = picture() + blocks;
    QByteArray otherCountry = blocks;
    otherCountry.replace("MCC_Data310", "MCC_Data450");
    QByteArray otherScan = kScan;
    otherScan[0] = '\x13';
    testsupport::expectContentCheck(before, {
        {"another comment and EXIF", QByteArray("\xff\xd8", 2) + segment(0xfe, "x") + picture().mid(2 + kApp.size()) + blocks, {}, {}},
        {"a block changed", picture() + otherCountry, {}, QStringLiteral("block MCC_Data")},
        {"a block changed as asked", picture() + otherCountry, {"block MCC_Data"}, {}},
        {"the trailer dropped", picture(), {}, QStringLiteral("block MotionPhoto_Data, block Image_UTC_Data, block MCC_Data, index")},
        {"the scan changed", picture(otherScan) + blocks, {}, QStringLiteral("picture")},
        {"the picture unreadable", picture().chopped(2), {}, QStringLiteral("picture, block MotionPhoto_Data")},
    });
}

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A picture whose MPF index (in an APP2 segment right after SOI, big-endian) points at `second`,
// appended after the picture, with `between` (application segments) after the index; `entries`
// copies of the second image's entry where the index claims more. Where the index's header
// stands, and the place of the second entry's offset field, in `*field`.
QByteArray withMpfIndex(const QByteArray &second, const QByteArray &between, int entries = 1, qint64 *field = nullptr)
{
    const quint32 entriesAt = 8 + 2 + 12 + 4;
    const qsizetype segmentSize = 2 + 2 + 4 + entriesAt + 16 * (1 + entries);
    const qint64 header = 2 + 2 + 2 + 4;
    const qsizetype total = picture().size() + segmentSize + between.size();
    QByteArray index = QByteArray("MM\0\x2a", 4) + bigEndian32(8) + QByteArray("\0\1\xb0\x02\0\7", 6) +
                       bigEndian32(16 * (1 + entries)) + bigEndian32(entriesAt) + bigEndian32(0);
    index += bigEndian32(0x20030000) + bigEndian32(quint32(total)) + bigEndian32(0) + bigEndian32(0);
    for (int n = 0; n < entries; ++n)
        index += bigEndian32(0x20000) + bigEndian32(quint32(second.size())) + bigEndian32(quint32(total - header)) + bigEndian32(0);
    if (field)
        *field = header + entriesAt + 16 + 8;
    return QByteArray("\xff\xd8", 2) + segment(0xe2, QByteArray("MPF\0", 4) + index) + between + picture().mid(2) + second;
}

} // namespace

// The images a JPEG's MPF index points at after its picture, as an edit leaves them: a segment
// resized between the index and the picture's end moves them from their pointers, which are then
// written again; what moved with the index needs nothing; an image that is nowhere, or pointers
// that claim the same bytes over and over, cannot be kept. The comparison is bounded by the bytes.
TEST(JpegContentTest, MpfPointersFollowTheImagesTheyFind)
{
    const QByteArray second = QByteArray("\xff\xd8", 2) + QByteArray(200, '\x55') + QByteArray("\xff\xd9", 2);
    const QByteArray xmp = segment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/") + '\0' + "<x/>");
    const QByteArray longer = segment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/") + '\0' + "<x>a longer packet</x>");
    qint64 field = 0;
    const QByteArray before = withMpfIndex(second, xmp, 1, &field);
    // The same index and picture with a longer packet after the index: its pointer left as it was.
    QByteArray moved = before;
    moved.replace(before.indexOf(xmp), xmp.size(), longer);
    QByteArray otherImage = moved;
    otherImage[otherImage.size() - 10] = '\x66';
    // A segment before the index: the index's header moves with the image.
    const QByteArray ahead = QByteArray("\xff\xd8", 2) + segment(0xe1, QByteArray("Exif\0\0MM", 8)) + before.mid(2);
    const struct
    {
        const char *what;
        QByteArray after;
        int fixes; // -1: cannot be kept
    } cases[] = {
        {"nothing moved", before, 0},
        {"a segment before the index grew", ahead, 0},
        {"a segment after the index grew", moved, 1},
        {"the image changed", otherImage, -1},
        {"the index and the image gone", picture(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QList<MCJpegContent::PointerFix>> fixes = MCJpegContent::mpfPointerFixes(before, c.after);
        ASSERT_EQ(fixes.has_value(), c.fixes >= 0);
        if (!fixes)
            continue;
        ASSERT_EQ(fixes->size(), c.fixes);
        QByteArray fixed = c.after;
        for (const MCJpegContent::PointerFix &fix : *fixes) {
            EXPECT_EQ(fix.at, field);
            EXPECT_EQ(qFromBigEndian<quint32>(fix.value.constData()),
                      qFromBigEndian<quint32>(before.constData() + field) + quint32(longer.size() - xmp.size()));
            fixed.replace(fix.at, 4, fix.value);
        }
        EXPECT_EQ(MCJpegContent::mpfPointerFixes(before, fixed), QList<MCJpegContent::PointerFix>());
        EXPECT_TRUE(MCContentCheck::changedContent(before, fixed, true).isEmpty());
    }
    // Unfixed, the check by bytes names the images.
    EXPECT_TRUE(MCContentCheck::changedContent(before, moved, true).contains(QStringLiteral("MPF image 2")));

    // An image replaced by one of another length: the index finds it, and nothing else changed.
    const QByteArray other = QByteArray("\xff\xd8", 2) + QByteArray(300, '\x77') + QByteArray("\xff\xd9", 2);
    const std::optional<QByteArray> replaced = MCJpegContent::withMpfImage(before, 1, other);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(MCJpegContent::mpfImage(*replaced, 1), other);
    EXPECT_EQ(replaced->size(), before.size() + other.size() - second.size());
    EXPECT_TRUE(replaced->endsWith(other));
    EXPECT_EQ(MCJpegContent::mpfImage(before, 1), second);
    EXPECT_EQ(MCJpegContent::mpfEntryCount(before), 2);
    for (const qsizetype entry : {0, 2})
        EXPECT_FALSE(MCJpegContent::withMpfImage(before, entry, other).has_value()) << entry;

    // Four thousand entries claiming one image: the comparison stops within the files' bytes.
    const QByteArray claims = withMpfIndex(second, xmp, 4000);
    QByteArray claimsMoved = claims;
    claimsMoved.replace(claims.indexOf(xmp), xmp.size(), longer);
    EXPECT_FALSE(MCJpegContent::mpfPointerFixes(claims, claimsMoved).has_value());
    EXPECT_TRUE(MCJpegContent::pointsAtFurtherImages(claims));
    EXPECT_FALSE(MCJpegContent::pointsAtFurtherImages(picture()));
}

// Rebuild Metadata leaves every picture of a photo as it was, against the real `exiftool`: a
// TIFF-based photo whose pages are JPEG streams (a DNG's first page and its larger preview, in a
// sub-directory; a TIFF's reduced pages) keeps each page's own data and size, where the tool's
// own rebuild writes the larger page's data into the first page's place. The judge behind it
// (MCPictureData) tells a picture that lost its size or its data, or went.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCPictureData.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::contents;
using testsupport::make;
using testsupport::runTool;

void u16(QByteArray &bytes, quint16 value) { bytes.append(char(value & 0xff)).append(char(value >> 8)); }
void u32(QByteArray &bytes, quint32 value)
{
    u16(bytes, quint16(value & 0xffff));
    u16(bytes, quint16(value >> 16));
}

QByteArray jpegOf(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// One directory of a reduced-resolution page whose one strip is the JPEG `jpeg` at `dataAt`,
// with `extra` entries (tag, LONG value) and the offset of the next directory; its bits per
// sample stand at `bitsAt`. Ten entries and the extra ones, in tag order.
QByteArray pageDirectory(int width, int height, const QByteArray &jpeg, quint32 dataAt, quint32 bitsAt,
                         const QList<QPair<quint16, quint32>> &extra, quint32 next)
{
    QList<QPair<quint16, quint32>> longs = {{0x00fe, 1}, {0x0100, quint32(width)}, {0x0101, quint32(height)},
                                            {0x0111, dataAt}, {0x0116, quint32(height)}, {0x0117, quint32(jpeg.size())}};
    longs += extra;
    QByteArray ifd;
    u16(ifd, quint16(longs.size() + 4));
    auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(ifd, tag);
        u16(ifd, type);
        u32(ifd, count);
        if (type == 3 && count == 1) {
            u16(ifd, quint16(value));
            u16(ifd, 0);
        } else {
            u32(ifd, value);
        }
    };
    const QList<QPair<quint16, quint32>> shorts = {{0x0103, 7}, {0x0106, 6}, {0x0115, 3}};
    // In tag order: the LONG entries below 0x0102, bits per sample, then the rest by tag.
    QList<QPair<quint16, quint32>> rest = longs + shorts;
    std::sort(rest.begin(), rest.end());
    bool bitsWritten = false;
    for (const auto &[tag, value] : rest) {
        if (!bitsWritten && tag > 0x0102) {
            entry(0x0102, 3, 3, bitsAt);
            bitsWritten = true;
        }
        if (tag == 0xc612) { // the DNG version, four bytes in the entry itself
            u16(ifd, tag);
            u16(ifd, 1);
            u32(ifd, 4);
            ifd.append("\x01\x04\x00\x00", 4);
            continue;
        }
        entry(tag, std::any_of(shorts.begin(), shorts.end(), [&](const auto &s) { return s.first == tag; }) ? 3 : 4, 1, value);
    }
    u32(ifd, next);
    return ifd;
}

// A little-endian TIFF of two JPEG pages as a raw converter writes its previews: a small first
// page (32 × 20) in IFD0 and a larger one (64 × 40) in a sub-directory of IFD0 (`inSubIfd`, with
// the DNG version beside where `dng`) or in the next directory of the chain.
QByteArray twoJpegPages(bool inSubIfd, bool dng)
{
    const QByteArray small = jpegOf(32, 20, qRgb(0, 128, 128)), large = jpegOf(64, 40, qRgb(255, 160, 0));
    const int firstEntries = 10 + (inSubIfd ? 1 : 0) + (dng ? 1 : 0);
    const quint32 firstAt = 8, firstBits = firstAt + quint32(2 + firstEntries * 12 + 4);
    const quint32 secondAt = firstBits + 8, secondBits = secondAt + quint32(2 + 10 * 12 + 4);
    const quint32 smallAt = secondBits + 8, largeAt = smallAt + quint32(small.size() + small.size() % 2);
    QList<QPair<quint16, quint32>> extra;
    if (inSubIfd)
        extra << qMakePair(quint16(0x014a), secondAt);
    if (dng)
        extra << qMakePair(quint16(0xc612), quint32(0));
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const QByteArray bits("\x08\0\x08\0\x08\0\0\0", 8);
    tiff += pageDirectory(32, 20, small, smallAt, firstBits, extra, inSubIfd ? 0 : secondAt) + bits;
    tiff += pageDirectory(64, 40, large, largeAt, secondBits, {}, 0) + bits;
    tiff += small + QByteArray(small.size() % 2, '\0') + large;
    return tiff;
}

class RebuildPicturesFileTest : public testsupport::ExifToolFileTest
{
protected:
    RebuildPicturesFileTest() : ExifToolFileTest(QStringLiteral("rebuild-pictures")) {}
};

// Each page keeps its own JPEG stream and its size through Rebuild Metadata, and the first page
// still decodes to the same pixels.
TEST_F(RebuildPicturesFileTest, RebuildKeepsEachPageOfATiffBasedPhoto)
{
    const struct
    {
        const char *name;
        bool inSubIfd, dng;
        const char *second; // the group of the larger page
    } rows[] = {
        {"previews.dng", true, true, "SubIFD"},
        {"previews.tif", true, false, "SubIFD"},
        {"pages.tif", false, false, "IFD1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(row.name);
        ASSERT_TRUE(testsupport::writeFile(path, twoJpegPages(row.inSubIfd, row.dng)));
        const QStringList pages = {QStringLiteral("-IFD0:PreviewImage"),
                                   QStringLiteral("-%1:PreviewImage").arg(QLatin1String(row.second))};
        auto pageBytes = [&](const QString &page) { return runTool({"-b", page, path}); };
        auto sizes = [&] { return runTool({"-a", "-G1", "-s", "-ImageWidth", "-ImageHeight", path}); };
        const QByteArray first = pageBytes(pages.at(0)), second = pageBytes(pages.at(1)), held = sizes();
        ASSERT_TRUE(!first.isEmpty() && !second.isEmpty() && first != second) << "the tool does not read the two pages";
        const QByteArray pixels = testsupport::decodedPixels(path);

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false))
            << error.toString().toStdString();
        EXPECT_EQ(pageBytes(pages.at(0)), first);
        EXPECT_EQ(pageBytes(pages.at(1)), second);
        EXPECT_EQ(sizes().toStdString(), held.toStdString());
        EXPECT_EQ(testsupport::decodedPixels(path), pixels);
    }
}

// A JPEG with the EXIF of a camera photo and a JPEG thumbnail in IFD1, as a camera leaves it.
QByteArray cameraJpeg(const QString &folder)
{
    const QString photo = folder + QStringLiteral("/camera.jpg"), thumbnail = folder + QStringLiteral("/thumbnail.jpg");
    if (!testsupport::writeFile(photo, jpegOf(48, 32, qRgb(40, 90, 200))) ||
        !testsupport::writeFile(thumbnail, jpegOf(16, 12, qRgb(200, 90, 40))))
        return {};
    bool ok = false;
    runTool({"-q", "-overwrite_original", "-Make=SONY", "-Model=NEX-3N", "-DateTimeOriginal=2021:06:05 14:30:00",
             "-ThumbnailImage<=" + thumbnail, photo},
            &ok);
    const QByteArray bytes = ok ? contents(photo) : QByteArray();
    QFile::remove(photo);
    QFile::remove(thumbnail);
    return bytes;
}

// `jpeg` with a copy of its EXIF in a Photoshop resource (the EXIF information, 0x0422) of an
// APP13 segment after its APP1 segment, as Photoshop keeps it.
QByteArray withPhotoshopExifCopy(const QByteArray &jpeg, const QByteArray &tiff)
{
    auto be16 = [](QByteArray &bytes, quint16 value) { bytes.append(char(value >> 8)).append(char(value & 0xff)); };
    QByteArray resource = QByteArray("8BIM\x04\x22", 6) + QByteArray(2, '\0'); // no name
    be16(resource, quint16(tiff.size() >> 16));
    be16(resource, quint16(tiff.size() & 0xffff));
    resource += tiff + QByteArray(tiff.size() % 2, '\0');
    const QByteArray payload = QByteArray("Photoshop 3.0", 14) + resource;
    QByteArray segment("\xff\xed", 2);
    be16(segment, quint16(payload.size() + 2));
    segment += payload;
    const qsizetype app1 = jpeg.indexOf("\xff\xe1");
    if (app1 < 0)
        return {};
    const qsizetype end = app1 + 2 + ((quint8(jpeg.at(app1 + 2)) << 8) | quint8(jpeg.at(app1 + 3)));
    return jpeg.left(end) + segment + jpeg.mid(end);
}

// A thumbnail whose EXIF block is not read in place in the file (a PNG's EXIF chunk, a copy of
// the EXIF in a Photoshop resource) locates its data from the block's start: Rebuild Metadata
// keeps it, the same bytes as the tool reads them, and the photo's pixels.
TEST_F(RebuildPicturesFileTest, RebuildKeepsAThumbnailInEveryContainer)
{
    const QByteArray camera = cameraJpeg(m_folder);
    ASSERT_FALSE(camera.isEmpty());
    const QString exifOf = m_folder + QStringLiteral("/exif-of.jpg");
    ASSERT_TRUE(testsupport::writeFile(exifOf, camera));
    const QByteArray tiff = runTool({"-b", "-EXIF", exifOf});
    QFile::remove(exifOf);
    ASSERT_TRUE(tiff.startsWith("MM") || tiff.startsWith("II"));
    const struct
    {
        const char *name;
        QByteArray bytes; // empty: ImageMagick's PNG of the camera photo, which keeps its EXIF
    } rows[] = {
        {"imagemagick.png", {}},
        {"photoshop-copy.jpg", withPhotoshopExifCopy(camera, tiff)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(row.name);
        if (row.bytes.isEmpty()) {
            const QString source = m_folder + QStringLiteral("/source.jpg");
            ASSERT_TRUE(testsupport::writeFile(source, camera));
            QProcess convert;
            convert.start(QStringLiteral("convert"), {source, path});
            ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0) << "ImageMagick's convert did not run";
            QFile::remove(source);
        } else {
            ASSERT_TRUE(testsupport::writeFile(path, row.bytes));
        }
        const QByteArray thumbnail = runTool({"-b", "-ThumbnailImage", path});
        ASSERT_TRUE(thumbnail.startsWith("\xff\xd8")) << "the tool reads no thumbnail";
        const QByteArray pixels = testsupport::decodedPixels(path);

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false))
            << error.toString().toStdString();
        // Neither is written anew: the tool's rebuild would lose values each holds (the PNG's texts
        // ImageMagick wrote and its pixel density, the Photoshop resource's copy of the EXIF, which
        // it would fold into the photo's own), and what keeps them leaves nothing to lay out anew.
        EXPECT_FALSE(changed);
        EXPECT_EQ(runTool({"-b", "-ThumbnailImage", path}), thumbnail);
        EXPECT_EQ(testsupport::decodedPixels(path), pixels);
    }
}

// A HEIF whose thumbnail holds a colour profile of its own beside the picture's keeps both
// through Rebuild Metadata, byte for byte: the tool copies back the primary picture's alone.
TEST_F(RebuildPicturesFileTest, RebuildKeepsEveryPicturesColourProfileInAHeif)
{
    const QString path = m_folder + QStringLiteral("/two-profiles.heic");
    ASSERT_TRUE(testsupport::writeFile(path, testsupport::contents(testsupport::dataPath(QStringLiteral("heif/two-profiles.heic")))));
    const QByteArray profiles = runTool({"-a", "-G1", "-b", "-ICC_Profile", path});
    ASSERT_EQ(runTool({"-a", "-G1", "-s", "-ProfileDescription", path}).count("Display P3"), 2) << "fixture";

    MCError error;
    bool changed = false;
    ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false)) << error.toString().toStdString();
    EXPECT_EQ(runTool({"-a", "-G1", "-s", "-ProfileDescription", path}).count("Display P3"), 2);
    EXPECT_EQ(runTool({"-a", "-G1", "-b", "-ICC_Profile", path}), profiles);
}

// The judge of the pictures, on a reading as the tool gives it: a page whose data another page's
// replaced, whose size changed or which went is named; data moved elsewhere in the file is no
// change, nor a thumbnail's stated size gone (its JPEG stream carries its own); data the photo
// could not give in full before is not judged, and a directory that locates no data holds no picture.
TEST(RebuildPicturesJudge, NamesEveryPictureNotAsItWas)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("pages.bin"));
    ASSERT_TRUE(testsupport::writeFile(path, QByteArray("aaaabbbbbbcccc")));
    // IFD0's strip at `first` (4 bytes), SubIFD's two tiles from `second` (6 bytes), IFD1's
    // thumbnail at 10 (4 bytes), and IFD2 with a size and no data.
    auto reading = [](int first, int second, int secondWidth = 64, bool thumbnailSize = true) {
        auto tag = [](const char *group, int id, const char *name, const QByteArray &value) {
            TagInfo tag;
            tag.group[0] = "EXIF";
            tag.group[1] = group;
            tag.group[2] = "Image";
            tag.id = QByteArray::number(id);
            tag.name = name;
            tag.value = tag.num = value;
            tag.path = QByteArray("TIFF-IFD0-") + group;
            return tag;
        };
        QList<TagInfo> tags = {tag("IFD0", 256, "ImageWidth", "32"),
                               tag("IFD0", 273, "PreviewImageStart", QByteArray::number(first)),
                               tag("IFD0", 279, "PreviewImageLength", "4"),
                               tag("SubIFD", 256, "ImageWidth", QByteArray::number(secondWidth)),
                               tag("SubIFD", 324, "TileOffsets",
                                   QByteArray::number(second) + " " + QByteArray::number(second + 2)),
                               tag("SubIFD", 325, "TileByteCounts", "2 4"),
                               tag("IFD1", 513, "ThumbnailOffset", "10"),
                               tag("IFD1", 514, "ThumbnailLength", "4"),
                               tag("IFD2", 256, "ImageWidth", "8")};
        if (thumbnailSize)
            tags << tag("IFD1", 256, "ImageWidth", "16");
        return tags;
    };
    const QList<MCPictureData::Picture> before = MCPictureData::pictures(reading(0, 4), path);
    ASSERT_EQ(before.size(), 3);
    EXPECT_TRUE(MCPictureData::readingOptions(reading(0, 4))
                    .startsWith("-a\n-u\n-n\n-b\n-IFD0:ImageWidth\n-IFD0:PreviewImageStart\n-IFD0:PreviewImageLength\n"));
    const struct
    {
        const char *what;
        QList<MCPictureData::Picture> after;
        const char *named;
    } rows[] = {
        {"as it was", before, ""},
        {"the second page's data in the first's place", MCPictureData::pictures(reading(4, 4), path), "IFD0"},
        {"another size", MCPictureData::pictures(reading(0, 4, 65), path), "SubIFD"},
        {"the thumbnail's stated size gone", MCPictureData::pictures(reading(0, 4, 64, false), path), ""},
        {"the second page gone", {before.at(0), before.at(2)}, "SubIFD"},
        {"data past the end", MCPictureData::pictures(reading(0, 12), path), "SubIFD"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(MCPictureData::changedPlaces(before, row.after).toStdString(), row.named);
    }
    // The same bytes elsewhere in the file (the pages in another order) are no change.
    const QString moved = folder.filePath(QStringLiteral("moved.bin"));
    ASSERT_TRUE(testsupport::writeFile(moved, QByteArray("bbbbbbaaaacccc")));
    EXPECT_EQ(MCPictureData::changedPlaces(before, MCPictureData::pictures(reading(6, 0), moved)), QString());
    // A first page that could not be read in full before is not judged.
    const QList<MCPictureData::Picture> unreadable = MCPictureData::pictures(reading(20, 4), path);
    EXPECT_EQ(MCPictureData::changedPlaces(unreadable, MCPictureData::pictures(reading(4, 4), path)), QString());
}

// A JPEG stream is judged by the bytes the tool reads for its directory, not by the file's bytes
// at its offset, which counts from the start of its EXIF block (a PNG's EXIF chunk, a Photoshop
// resource); a directory of a copy of the EXIF that went is kept where the photo's own holds its
// picture.
TEST(RebuildPicturesJudge, JudgesAJpegStreamByTheBytesTheToolReads)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("thumbnail.bin")), other = folder.filePath(QStringLiteral("other.bin"));
    ASSERT_TRUE(testsupport::writeFile(path, QByteArray("aaaabbbb")));
    ASSERT_TRUE(testsupport::writeFile(other, QByteArray("bbbbaaaa")));
    // IFD1's thumbnail at 0 (4 bytes) in each of `blocks`, and the picture the tool reads of it.
    auto reading = [](const QList<QByteArray> &blocks, const QByteArray &thumbnail) {
        QList<TagInfo> tags;
        auto add = [&](const QByteArray &block, const QByteArray &id, const char *name, const QByteArray &value,
                       const char *family2) {
            TagInfo tag;
            tag.group[0] = "EXIF";
            tag.group[1] = "IFD1";
            tag.group[2] = family2;
            tag.id = id;
            tag.name = name;
            tag.value = tag.num = value;
            tag.path = block.isEmpty() ? QByteArray("IFD1") : block + "-IFD1";
            tags << tag;
        };
        for (const QByteArray &block : blocks) {
            add(block, "513", "ThumbnailOffset", "0", "Image");
            add(block, "514", "ThumbnailLength", "4", "Image");
        }
        if (!thumbnail.isNull())
            add({}, "Exif-ThumbnailImage", "ThumbnailImage", thumbnail, "Preview");
        return tags;
    };
    const QList<QByteArray> both = {"JPEG-APP1", "JPEG-APP13-Photoshop-EXIFInfo"}, own = {"JPEG-APP1"};
    EXPECT_TRUE(MCPictureData::readingOptions(reading(own, "(Binary data 4 bytes, use -b option to extract)"))
                    .endsWith("-IFD1:ThumbnailLength\n-IFD1:ThumbnailImage\n"));
    const QList<MCPictureData::Picture> before = MCPictureData::pictures(reading(both, "thumb"), path);
    ASSERT_EQ(before.size(), 2);
    const struct
    {
        const char *what;
        QList<MCPictureData::Picture> after;
        const char *named;
    } rows[] = {
        {"the same bytes, other bytes in the file at its offset", MCPictureData::pictures(reading(both, "thumb"), other), ""},
        {"the copy of the EXIF gone, the photo's own as it was", MCPictureData::pictures(reading(own, "thumb"), other), ""},
        {"other bytes", MCPictureData::pictures(reading(both, "other"), path), "IFD1"},
        {"the copy gone, the photo's own with other bytes", MCPictureData::pictures(reading(own, "other"), path), "IFD1"},
        {"no picture read", MCPictureData::pictures(reading(both, {}), path), "IFD1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(MCPictureData::changedPlaces(before, row.after).toStdString(), row.named);
    }
}

// A picture the tool reads under one name in several directories is left out of the copy; one
// read in one directory only, and a maker note's, are copied.
TEST(RebuildPicturesJudge, LeavesOutOfTheCopyOnlyPicturesReadInSeveralPlaces)
{
    auto picture = [](const char *family0, const char *group, const char *name) {
        TagInfo tag;
        tag.group[0] = family0;
        tag.group[1] = group;
        tag.group[2] = "Preview";
        tag.name = name;
        tag.value = "(Binary data 318 bytes, use -b option to extract)";
        return tag;
    };
    EXPECT_EQ(MCPictureData::copyExclusions({picture("EXIF", "IFD0", "PreviewImage"), picture("EXIF", "SubIFD1", "PreviewImage"),
                                             picture("EXIF", "IFD1", "ThumbnailImage")}),
              "--PreviewImage\n");
    EXPECT_EQ(MCPictureData::copyExclusions({picture("EXIF", "IFD1", "ThumbnailImage"),
                                             picture("MakerNotes", "Pentax", "PreviewImage"),
                                             picture("EXIF", "IFD0", "PreviewImage")}),
              QByteArray());
}

} // namespace

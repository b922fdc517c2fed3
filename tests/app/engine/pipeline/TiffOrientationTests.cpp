// A TIFF turns by its Orientation tag the same way whatever its samples, colours and coding:
// decoded as stored, and turned once, in the thumbnail, the Convert screen's preview and the
// conversion alike. libtiff's RGBA reader (palettes, gray of fewer than 8 bits, the fax codes,
// YCbCr, LogL and LogLuv) flips by the tag on its own unless asked not to.
#include "PipelineTestSupport.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "halvard/imageio/MCImageLoader.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/MCImageProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

using namespace pipelinetest;

namespace {

// The picture as it should be seen, in cells of `cell` × `cell` pixels (20 × 12 pixels for
// cells of 4), 'X' dark and '.' light: no flip or turn of it gives it back, and its sides tell
// the quarter turns apart.
std::vector<std::string> uprightPicture(int cell)
{
    const char *const cells[] = {
        "XX..X",
        "X....",
        "X.X..",
    };
    std::vector<std::string> rows;
    for (const char *cellRow : cells)
        for (int y = 0; y < cell; ++y) {
            rows.emplace_back();
            for (const char *c = cellRow; *c; ++c)
                rows.back() += std::string(size_t(cell), *c);
        }
    return rows;
}

const std::vector<std::string> kUpright = uprightPicture(4);

// Where stored pixel (sx, sy) is seen, for each orientation of the tag (its row 0 and column 0
// are the seen picture's 1 top and left, 2 top and right, 3 bottom and right, 4 bottom and
// left, 5 left and top, 6 right and top, 7 right and bottom, 8 left and bottom); w and h are
// the seen picture's sides.
std::pair<size_t, size_t> seenAt(int orientation, size_t sx, size_t sy, size_t w, size_t h)
{
    switch (orientation) {
    case 2: return {w - 1 - sx, sy};
    case 3: return {w - 1 - sx, h - 1 - sy};
    case 4: return {sx, h - 1 - sy};
    case 5: return {sy, sx};
    case 6: return {w - 1 - sy, sx};
    case 7: return {w - 1 - sy, h - 1 - sx};
    case 8: return {sy, h - 1 - sx};
    default: return {sx, sy};
    }
}

// What a file of the orientation stores so that it is seen as `upright`.
std::vector<std::string> storedFor(int orientation, const std::vector<std::string> &upright = kUpright)
{
    const size_t w = upright[0].size(), h = upright.size();
    const bool sideways = orientation >= 5;
    std::vector<std::string> stored(sideways ? w : h, std::string(sideways ? h : w, '?'));
    for (size_t sy = 0; sy < stored.size(); ++sy)
        for (size_t sx = 0; sx < stored[sy].size(); ++sx) {
            const auto [x, y] = seenAt(orientation, sx, sy, w, h);
            stored[sy][sx] = upright[y][x];
        }
    return stored;
}

// A way of storing a picture in a TIFF.
struct TiffLayout
{
    const char *name;
    uint16_t photometric, bits, spp, compression;
    bool tiled = false, planar = false;
    uint16_t subsampling = 1;                  // YCbCr's, across and down
    std::vector<uint32_t> dark, light;         // the samples of a pixel (floats as their bits for LogL)
};

uint32_t floatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

const TiffLayout kLayouts[] = {
    {"1-bit min-is-white", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_NONE, false, false, 1, {1}, {0}},
    {"1-bit min-is-black", PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_NONE, false, false, 1, {0}, {1}},
    // Uncompressed tiles of other than whole kilobytes (32 bytes; 384 for the YCbCr below).
    {"1-bit tiles", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_NONE, true, false, 1, {1}, {0}},
    {"Group 4", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4, false, false, 1, {1}, {0}},
    {"Group 4 tiles", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4, true, false, 1, {1}, {0}},
    {"Group 3", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX3, false, false, 1, {1}, {0}},
    {"4-bit gray LZW", PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_LZW, false, false, 1, {1}, {14}},
    {"8-bit palette", PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_NONE, false, false, 1, {0}, {1}},
    {"8-bit palette tiles", PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_ADOBE_DEFLATE, true, false, 1, {0}, {1}},
    {"4-bit palette PackBits", PHOTOMETRIC_PALETTE, 4, 1, COMPRESSION_PACKBITS, false, false, 1, {0}, {1}},
    {"1-bit palette", PHOTOMETRIC_PALETTE, 1, 1, COMPRESSION_NONE, false, false, 1, {0}, {1}},
    {"YCbCr", PHOTOMETRIC_YCBCR, 8, 3, COMPRESSION_NONE, false, false, 1, {16, 128, 128}, {235, 128, 128}},
    {"YCbCr planar", PHOTOMETRIC_YCBCR, 8, 3, COMPRESSION_LZW, false, true, 1, {16, 128, 128}, {235, 128, 128}},
    {"YCbCr 2 × 2 tiles", PHOTOMETRIC_YCBCR, 8, 3, COMPRESSION_NONE, true, false, 2, {16, 128, 128}, {235, 128, 128}},
    {"YCbCr 2 × 2", PHOTOMETRIC_YCBCR, 8, 3, COMPRESSION_NONE, false, false, 2, {16, 128, 128}, {235, 128, 128}},
    {"LogL", PHOTOMETRIC_LOGL, 32, 1, COMPRESSION_SGILOG, false, false, 1, {floatBits(0.01f)}, {floatBits(0.9f)}},
    {"LogLuv", PHOTOMETRIC_LOGLUV, 32, 3, COMPRESSION_SGILOG, false, false, 1,
     {floatBits(0.01f), floatBits(0.01f), floatBits(0.01f)}, {floatBits(0.9f), floatBits(0.9f), floatBits(0.9f)}},
    // Decoded sample by sample.
    {"8-bit gray", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, false, false, 1, {20}, {230}},
    {"8-bit RGB", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, false, false, 1, {20, 40, 90}, {240, 230, 150}},
    {"16-bit RGB planar tiles", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_NONE, true, true, 1, {5000, 9000, 20000},
     {60000, 58000, 40000}},
    {"8-bit CMYK", PHOTOMETRIC_SEPARATED, 8, 4, COMPRESSION_NONE, false, false, 1, {0, 0, 0, 255}, {0, 0, 0, 0}},
};

// Appends `value` of `bits` bits to a row packed from the most significant bit on.
void putSample(std::vector<uint8_t> &row, size_t &bit, uint32_t value, unsigned bits)
{
    if (bits == 32) {
        for (int i = 0; i < 4; ++i)
            row[bit / 8 + size_t(i)] = uint8_t(value >> (8 * i)); // host order, as libtiff takes floats
    } else if (bits == 16) {
        const uint16_t v = uint16_t(value);
        std::memcpy(&row[bit / 8], &v, 2);
    } else {
        for (unsigned b = 0; b < bits; ++b)
            if (value >> (bits - 1 - b) & 1)
                row[(bit + b) / 8] |= uint8_t(0x80 >> ((bit + b) % 8));
    }
    bit += bits;
}

// The bytes of plane `plane` (all samples when chunky) of the picture's columns [x0, x0 +
// columns) and rows [y0, y0 + rows), each row starting on a byte, pixels past the picture's
// edge light. YCbCr sub-sampled 2 × 2 is stored in units of two rows of two: four Y, Cb, Cr.
std::vector<uint8_t> blockOf(const TiffLayout &l, const std::vector<std::string> &picture, int plane, size_t x0,
                             size_t y0, size_t columns, size_t rows)
{
    const auto sampleAt = [&](size_t x, size_t y, size_t c) {
        const bool dark = y < picture.size() && x < picture[y].size() && picture[y][x] == 'X';
        return (dark ? l.dark : l.light)[c];
    };
    if (l.subsampling == 2) {
        std::vector<uint8_t> out;
        for (size_t y = y0; y < y0 + rows; y += 2)
            for (size_t x = x0; x < x0 + columns; x += 2) {
                for (size_t dy = 0; dy < 2; ++dy)
                    for (size_t dx = 0; dx < 2; ++dx)
                        out.push_back(uint8_t(sampleAt(x + dx, y + dy, 0)));
                out.push_back(128);
                out.push_back(128);
            }
        return out;
    }
    const size_t perPixel = l.planar ? 1 : l.spp;
    const size_t rowBytes = (columns * perPixel * l.bits + 7) / 8;
    std::vector<uint8_t> out;
    for (size_t y = y0; y < y0 + rows; ++y) {
        std::vector<uint8_t> row(rowBytes, 0);
        size_t bit = 0;
        for (size_t x = x0; x < x0 + columns; ++x)
            for (size_t c = 0; c < perPixel; ++c)
                putSample(row, bit, sampleAt(x, y, l.planar ? size_t(plane) : c), l.bits);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// One directory of writeTiff.
bool writeDirectory(TIFF *tiff, const TiffLayout &l, const std::vector<std::string> &picture, int orientation,
                    bool reduced)
{
    const uint32_t width = uint32_t(picture[0].size()), height = uint32_t(picture.size());
    if (reduced)
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, l.spp);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        // Entry 0 dark blue, entry 1 light yellow, the rest black.
        std::vector<uint16_t> red(size_t(1) << l.bits, 0), green(red), blue(red);
        red[0] = 0x1000, green[0] = 0x2000, blue[0] = 0x6000;
        red[1] = 0xf000, green[1] = 0xe800, blue[1] = 0x9000;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (l.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, l.subsampling, l.subsampling);
    if (l.compression == COMPRESSION_SGILOG) {
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    }
    const int planes = l.planar ? l.spp : 1;
    bool written = true;
    if (l.tiled) {
        constexpr uint32_t kTile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < height; y += kTile)
                for (uint32_t x = 0; x < width; x += kTile) {
                    std::vector<uint8_t> tile = blockOf(l, picture, p, x, y, kTile, kTile);
                    written = written && TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, uint16_t(p)),
                                                              tile.data(), tmsize_t(tile.size())) >= 0;
                }
    } else {
        constexpr uint32_t kRows = 2;
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRows);
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < height; y += kRows) {
                std::vector<uint8_t> strip = blockOf(l, picture, p, 0, y, width, kRows);
                written = written && TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y, uint16_t(p)), strip.data(),
                                                           tmsize_t(strip.size())) >= 0;
            }
    }
    return written;
}

// Writes `picture` in the layout with the orientation tag, in strips of 2 rows or tiles of
// 16 × 16 (a picture's sides are even); then each of `reduced` the same way, as a reduced copy
// in a directory of its own. False when libtiff refuses.
bool writeTiff(const QString &path, const TiffLayout &l, const std::vector<std::string> &picture, int orientation,
               const std::vector<std::vector<std::string>> &reduced = {})
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    bool written = writeDirectory(tiff, l, picture, orientation, false);
    for (const std::vector<std::string> &copy : reduced)
        written = written && TIFFWriteDirectory(tiff) && writeDirectory(tiff, l, copy, orientation, true);
    TIFFClose(tiff);
    return written;
}

// The picture of an 8-bit image, dark pixels 'X', light ones '.'.
std::vector<std::string> pictureOf(const CGImageRef &image)
{
    const QImage q = MCImageLoader::imageFromCGImage(image);
    std::vector<std::string> rows;
    for (int y = 0; y < q.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < q.width(); ++x)
            rows.back() += qGray(q.pixel(x, y)) < 128 ? 'X' : '.';
    }
    return rows;
}

// The same of an 8-bit bitmap of the preview (its interleaved store, colour components first).
std::vector<std::string> pictureOf(MCBitmap &bitmap)
{
    std::vector<std::string> rows;
    if (!bitmap.useImageBuffer() || bitmap.bitsPerComponent() != 8)
        return rows;
    const vImage_Buffer &buffer = bitmap.imageBuffer();
    const size_t channels = bitmap.bitsPerPixel() / 8;
    for (size_t y = 0; y < buffer.height; ++y) {
        rows.emplace_back();
        const uint8_t *row = static_cast<const uint8_t *>(buffer.data) + y * buffer.rowBytes;
        for (size_t x = 0; x < buffer.width; ++x) {
            const uint8_t *p = row + x * channels;
            const int gray = channels >= 3 ? qGray(p[0], p[1], p[2]) : p[0];
            rows.back() += gray < 128 ? 'X' : '.';
        }
    }
    return rows;
}

std::string shown(const std::vector<std::string> &picture)
{
    std::string text;
    for (const std::string &row : picture)
        text += "\n  " + row;
    return text;
}

class TiffOrientation : public ::testing::Test
{
protected:
    // Writes the picture that is seen upright under `orientation` in `layout`, and checks
    // each way of reading it.
    void check(const TiffLayout &layout, int orientation)
    {
        const std::vector<std::string> stored = storedFor(orientation);
        const QString path =
            QDir(folder).filePath(QStringLiteral("%1-%2.tif").arg(QString::fromUtf8(layout.name)).arg(orientation));
        ASSERT_TRUE(writeTiff(path, layout, stored, orientation));

        // Decoded as stored, with the tag in the properties.
        QVariantMap properties;
        const CGImageRef decoded = MCImageLoader::newImageWithURL(path, &properties);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(properties.value(kCGImagePropertyOrientation).toInt(), orientation);
        EXPECT_EQ(pictureOf(decoded), stored) << "decoded:" << shown(pictureOf(decoded));

        // The thumbnail of the browser and of the Quick Look panel, turned upright.
        MCThumbnailReadingOptions options;
        options.createThumbnailFromImageAlways = true;
        options.createThumbnailWithTransform = true;
        options.thumbnailMaxPixelSize = 64;
        const CGImageRef thumbnail = MCImageLoader::newThumbnailWithURL(path, &options);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(pictureOf(thumbnail), kUpright) << "thumbnail:" << shown(pictureOf(thumbnail));

        auto file = MCFile::fileWithID(11);
        file->setFilePath(path);
        file->setFileName(QFileInfo(path).fileName());

        // The Convert screen's preview, at the upright size.
        MCError error;
        const QSizeF upright(double(kUpright[0].size()), double(kUpright.size()));
        const std::unique_ptr<MCBitmap> preview =
            converter.newPreviewBitmapForFile(*file, upright, QStringLiteral("out.png"), nullptr, &error);
        ASSERT_TRUE(preview) << error.toString().toStdString();
        EXPECT_EQ(pictureOf(*preview), kUpright) << "preview:" << shown(pictureOf(*preview));

        // The conversion.
        const QString destination = QDir(folder).filePath(QStringLiteral("out.png"));
        ASSERT_TRUE(converter.convertFile(*file, destination, &error)) << error.toString().toStdString();
        const CGImageRef converted = MCImageLoader::newImageWithURL(destination);
        QFile::remove(destination);
        ASSERT_TRUE(converted);
        EXPECT_EQ(pictureOf(converted), kUpright) << "converted:" << shown(pictureOf(converted));
    }

    std::unique_ptr<MCUserDefaults> defaults = makeDefaults();
    MCBitmapConverter converter{defaults.get()};
    QString folder = testsupport::makeTemporaryFolder("tifforient");
};

} // namespace

TEST_F(TiffOrientation, EveryLayoutTurnsByItsTagOnce)
{
    converter.setImageFormat(MCImageFormatPNG);
    for (const TiffLayout &layout : kLayouts)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(layout.name) + ", orientation " + std::to_string(orientation));
            check(layout, orientation);
        }
}

// A thumbnail the browser takes from a reduced copy the file holds turns as the photo does.
// Read so (not from the image always, nor when the file holds no copy), the thumbnail is the
// copy's or none.
TEST_F(TiffOrientation, ThumbnailOfAReducedCopyTurnsAsThePhoto)
{
    const std::vector<std::string> small = uprightPicture(2);
    for (const TiffLayout &layout : kLayouts) {
        const std::string name = layout.name;
        if (name != "8-bit palette" && name != "1-bit min-is-white" && name != "8-bit gray")
            continue;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(name + ", orientation " + std::to_string(orientation));
            const QString path = QDir(folder).filePath(QStringLiteral("reduced-%1.tif").arg(orientation));
            ASSERT_TRUE(writeTiff(path, layout, storedFor(orientation), orientation, {storedFor(orientation, small)}));
            MCThumbnailReadingOptions options;
            options.createThumbnailWithTransform = true;
            options.thumbnailMaxPixelSize = 10;
            const CGImageRef thumbnail = MCImageLoader::newThumbnailWithURL(path, &options);
            ASSERT_TRUE(thumbnail);
            EXPECT_EQ(pictureOf(thumbnail), small) << "thumbnail:" << shown(pictureOf(thumbnail));
        }
    }
}

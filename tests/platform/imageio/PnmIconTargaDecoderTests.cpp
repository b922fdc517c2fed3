// Portable gray maps and pixmaps of more than 8 bits or of another largest value than 255,
// Windows icons whose transparency is their AND mask or their alpha, and Targa files carrying
// a colour map they do not use: each read as netpbm, ImageMagick and vips read it.
#include "tests/platform/imageio/DecoderFixtures.h"

#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"

#include <QBuffer>
#include <QImage>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace decoderfixtures;

namespace {

// Sample c of pixel (x, y) as stored: one or two bytes.
int sampleOf(const CGImageRef &image, size_t x, size_t y, size_t c)
{
    const size_t channels = image->bitsPerPixel() / image->bitsPerComponent();
    const uint8_t *at = image->row(y) + (x * channels + c) * (image->bitsPerComponent() / 8);
    if (image->bitsPerComponent() == 8)
        return *at;
    uint16_t wide;
    std::memcpy(&wide, at, 2);
    return wide;
}

// A map of `kind` ("P2", "P3", "P5" or "P6") of 7 × 5 pixels whose samples are value(i), i
// counting the samples in order, in plain (text) or binary form.
QByteArray anyMap(const char *kind, int maximum, const std::function<int(int)> &value)
{
    const bool colour = kind[1] == '3' || kind[1] == '6', plain = kind[1] <= '3';
    QByteArray map = QByteArray(kind) + "\n# made by the test\n7 5\n" + QByteArray::number(maximum) + "\n";
    for (int i = 0; i < 7 * 5 * (colour ? 3 : 1); ++i) {
        const int v = value(i);
        if (plain)
            map += QByteArray::number(v) + (i % 7 == 6 ? "\n" : " ");
        else if (maximum > 255)
            map += char(v >> 8) + QByteArray(1, char(v & 0xff));
        else
            map += char(v);
    }
    return map;
}

// Samples of more than 8 bits stay 16 bits; a largest value other than 255 and 65535 is scaled
// to the 8 or 16 bits it is read at, rounded as netpbm scales.
TEST(DecoderPnm, WideAndScaledMapsGiveNetpbmsSamples)
{
    auto spread = [](int maximum) { return [maximum](int i) { return (i * 37 + 5) % (maximum + 1); }; };
    const struct
    {
        const char *name;
        QByteArray file;
        int maximum;
        size_t bits, channels;
    } maps[] = {
        {"gray map of 65535", anyMap("P5", 65535, spread(65535)), 65535, 16, 1},
        {"gray map of 1000", anyMap("P5", 1000, spread(1000)), 1000, 16, 1},
        {"plain gray map of 1000", anyMap("P2", 1000, spread(1000)), 1000, 16, 1},
        {"pixmap of 4095", anyMap("P6", 4095, spread(4095)), 4095, 16, 3},
        {"plain pixmap of 300", anyMap("P3", 300, spread(300)), 300, 16, 3},
        {"gray map of 100", anyMap("P5", 100, spread(100)), 100, 8, 1},
        {"plain pixmap of 15", anyMap("P3", 15, spread(15)), 15, 8, 3},
    };
    for (const auto &map : maps) {
        SCOPED_TRACE(map.name);
        const std::unique_ptr<platform::ImageDecoder> decoder = platform::createDecoder(map.file);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->info(0).bitsPerComponent, map.bits);
        const CGImageRef image = CGImageSource::createWithData(map.file)->createImageAtIndex(0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->bitsPerComponent(), map.bits);
        ASSERT_EQ(image->bitsPerPixel(), map.bits * map.channels);
        const int top = map.bits == 16 ? 65535 : 255;
        for (int i = 0; i < 7 * 5 * int(map.channels); ++i) {
            const int pixel = i / int(map.channels);
            const int expected = (spread(map.maximum)(i) * top + map.maximum / 2) / map.maximum;
            ASSERT_EQ(sampleOf(image, size_t(pixel % 7), size_t(pixel / 7), size_t(i) % map.channels), expected)
                << "sample " << i;
        }
    }
}

// A 16-bit gray map converts as the same picture stored as a 16-bit PNG does.
TEST(DecoderPnm, SixteenBitGrayMapIsTheSixteenBitPngsPicture)
{
    auto value = [](int i) { return (i * 2741 + 17) % 65536; };
    QImage gray(7, 5, QImage::Format_Grayscale16);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            reinterpret_cast<quint16 *>(gray.scanLine(y))[x] = quint16(value(y * 7 + x));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(gray.save(&buffer, "PNG"));
    const CGImageRef fromMap = CGImageSource::createWithData(anyMap("P5", 65535, value))->createImageAtIndex(0);
    const CGImageRef fromPng = CGImageSource::createWithData(png)->createImageAtIndex(0);
    ASSERT_TRUE(fromMap && fromPng);
    ASSERT_EQ(fromMap->bitsPerPixel(), fromPng->bitsPerPixel());
    for (size_t y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(fromMap->row(y), fromPng->row(y), 7 * 2), 0) << "row " << y;
}

// A wide or scaled map whose raster falls short, or holds what is not a number, is damaged.
TEST(DecoderPnm, ShortOrGarbledRastersAreDamaged)
{
    const QByteArray binary = anyMap("P5", 1000, [](int i) { return i; });
    QByteArray garbled = anyMap("P2", 1000, [](int i) { return i; });
    garbled[garbled.size() - 3] = 'x';
    for (const QByteArray &file : {binary.left(binary.size() - 3), garbled}) {
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        EXPECT_FALSE(source && source->createImageAtIndex(0));
    }
}

// A Windows icon of one bitmap image of `bits` 8, 24 or 32 bits a pixel, 5 × 3 pixels: its
// pixels colour(x, y) (blue, green, red, alpha; an index for 8 bits, through a gray palette),
// then its AND mask, whose set bits are those that transparent(x, y) names. Its directory entry
// says the same, unless `entrySide` (a square's side) or `entryBits` say otherwise.
QByteArray bitmapIcon(int bits, const std::function<std::array<int, 4>(int x, int y)> &colour,
                      const std::function<bool(int x, int y)> &transparent, int entrySide = 0, int entryBits = 0)
{
    constexpr int w = 5, h = 3;
    QByteArray image(40, '\0');
    putLE32(image, 0, 40);
    putLE32(image, 4, w);
    putLE32(image, 8, 2 * h); // the pixels and the mask
    putLE16(image, 12, 1);
    putLE16(image, 14, quint16(bits));
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            image += QByteArray(3, char(i)) + '\0';
    const int stride = (w * bits + 31) / 32 * 4, maskStride = (w + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) { // bottom row first
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const std::array<int, 4> c = colour(x, y);
            for (int k = 0; k < bits / 8; ++k)
                row[x * bits / 8 + k] = char(c[size_t(k)]);
        }
        image += row;
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (transparent(x, y))
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        image += row;
    }
    QByteArray ico("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    entry[0] = char(entrySide ? entrySide : w);
    entry[1] = char(entrySide ? entrySide : h);
    putLE16(entry, 4, 1);
    putLE16(entry, 6, quint16(entryBits ? entryBits : bits));
    putLE32(entry, 8, quint32(image.size()));
    putLE32(entry, 12, 22);
    return ico + entry + image;
}

// Icons of 8 and 24 bits are transparent where their mask says; a 32-bit icon keeps its alpha.
// A directory entry that disagrees with its bitmap (larger sides, another bit count, one beyond
// 32 bits) gives way to the bitmap's own header, as ImageMagick and vips read the icon.
TEST(DecoderIcon, TransparencyComesFromTheMaskOrTheAlpha)
{
    auto colour = [](int x, int y) { return std::array<int, 4>{x * 40 + 10, y * 60 + 20, 200 - x * 30, 40 + x * 50}; };
    auto masked = [](int x, int y) { return (x + y) % 3 == 0; };
    const struct
    {
        const char *name;
        int bits;
        std::function<int(int x, int y)> alpha;
        int entrySide = 0, entryBits = 0;
    } icons[] = {
        {"8-bit with a mask", 8, [=](int x, int y) { return masked(x, y) ? 0 : 255; }},
        {"24-bit with a mask", 24, [=](int x, int y) { return masked(x, y) ? 0 : 255; }},
        {"32-bit with alpha", 32, [=](int x, int y) { return colour(x, y)[3]; }},
        {"32-bit, its entry 32 x 32", 32, [=](int x, int y) { return colour(x, y)[3]; }, 32},
        {"24-bit with a mask, its entry 16 x 16", 24, [=](int x, int y) { return masked(x, y) ? 0 : 255; }, 16},
        {"32-bit, its entry of 8 bits", 32, [=](int x, int y) { return colour(x, y)[3]; }, 0, 8},
        {"24-bit with a mask, its entry of 32 bits", 24, [=](int x, int y) { return masked(x, y) ? 0 : 255; }, 0, 32},
        {"32-bit, its entry of 64 bits", 32, [=](int x, int y) { return colour(x, y)[3]; }, 0, 64},
    };
    for (const auto &icon : icons) {
        SCOPED_TRACE(icon.name);
        const QByteArray file = bitmapIcon(icon.bits, colour, icon.bits == 32 ? [](int, int) { return false; } : masked,
                                           icon.entrySide, icon.entryBits);
        const std::unique_ptr<platform::ImageDecoder> decoder = platform::createDecoder(file);
        ASSERT_TRUE(decoder);
        // (Qt's reader names no alpha for an indexed icon before it reads it.)
        EXPECT_TRUE(decoder->info(0).hasAlpha || icon.bits == 8);
        EXPECT_EQ(decoder->info(0).width, 5u);
        EXPECT_EQ(decoder->info(0).height, 3u);
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().toString().toStdString();
        ASSERT_EQ(image->width(), 5u);
        ASSERT_EQ(image->height(), 3u);
        ASSERT_EQ(image->bitsPerPixel(), 32u);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const std::array<int, 4> c = colour(x, y);
                const int alpha = icon.alpha(x, y);
                EXPECT_EQ(sampleOf(image, size_t(x), size_t(y), 3), alpha) << x << ", " << y;
                if (alpha == 255 && icon.bits != 8) { // blue, green, red as stored
                    EXPECT_EQ((std::array<int, 3>{sampleOf(image, size_t(x), size_t(y), 0),
                                                  sampleOf(image, size_t(x), size_t(y), 1),
                                                  sampleOf(image, size_t(x), size_t(y), 2)}),
                              (std::array<int, 3>{c[2], c[1], c[0]}))
                        << x << ", " << y;
                }
            }
    }
}

// A true-colour or gray Targa carrying a colour map it does not use: the map is passed over.
TEST(DecoderTarga, UnusedColourMapIsPassedOver)
{
    for (const int type : {2, 3, 10}) {
        SCOPED_TRACE(type);
        const bool gray = type == 3;
        const int bytes = gray ? 1 : 3;
        QByteArray tga(18, '\0');
        tga[1] = 1; // a colour map
        tga[2] = char(type);
        putLE16(tga, 3, 0);
        putLE16(tga, 5, 16); // sixteen entries of 24 bits
        tga[7] = 24;
        putLE16(tga, 12, 4);
        putLE16(tga, 14, 2);
        tga[16] = char(bytes * 8);
        tga[17] = 0x20; // the top row first
        tga += filler(16 * 3, '\x77');
        auto value = [](int i, int c) { return (i * 29 + c * 80 + 3) & 0xff; };
        for (int i = 0; i < 8; ++i) {
            if (type == 10)
                tga += char(0); // a packet of one pixel as it is
            for (int c = 0; c < bytes; ++c)
                tga += char(value(i, c));
        }
        const CGImageRef image = CGImageSource::createWithData(tga)->createImageAtIndex(0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), 4u);
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < bytes; ++c) // stored blue, green, red
                EXPECT_EQ(sampleOf(image, size_t(i % 4), size_t(i / 4), size_t(gray ? 0 : 2 - c)), value(i, c));
    }
}

} // namespace

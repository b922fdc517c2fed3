#include "tests/platform/imageio/DecoderFixtures.h"
#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/platform/imageio/LargestAllocation.h"

#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>

#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// A decoder must not ask for more memory than the file's data can fill: a header promising a
// large image over a few bytes is refused as damaged before the pixels are allocated, while a
// valid file that compresses as far as its format allows still decodes.
using testsupport::pngChunk;
using namespace decoderfixtures;

namespace {

// ---- files whose headers promise far more than their data holds

// The smallest picture libheif codes: 8 × 8 of one grey.
QByteArray smallHeifTile()
{
    static const QByteArray tile = heifOfTile(8, [](int, int, int) { return 128; });
    return tile;
}

// The fuzzer's find: a Targa header of 14406 × 24889 pixels (run-length, 24 bits; a gigabyte
// decoded) in 321 bytes, its packets each repeating one pixel 128 times.
QByteArray targa(int type)
{
    QByteArray tga(18, '\0');
    tga[2] = char(type);
    putLE16(tga, 12, 14406);
    putLE16(tga, 14, 24889);
    tga[16] = 24;
    for (int packet = 0; packet < 75; ++packet)
        tga += QByteArray("\xff\x20\x40\x60", 4);
    return tga + QByteArray("\x00\x01\x02", 3);
}

// An SGI image of 20000 × 20000 RGB, run-length, whose row table (480 kB) points every row at
// the same data: one run of 127 values, far short of a row.
QByteArray sgiRowsTooShort()
{
    constexpr int kSide = 20000, kRows = kSide * 3;
    QByteArray sgi(512, '\0');
    putBE16(sgi, 0, 474);
    sgi[2] = 1; // run-length
    sgi[3] = 1; // a byte a component
    putBE16(sgi, 4, 3);
    putBE16(sgi, 6, kSide);
    putBE16(sgi, 8, kSide);
    putBE16(sgi, 10, 3);
    QByteArray tables(kRows * 8, '\0');
    const quint32 data = quint32(512 + tables.size());
    for (int row = 0; row < kRows; ++row) {
        putBE32(tables, row * 4, data);
        putBE32(tables, (kRows + row) * 4, 3);
    }
    return sgi + tables + QByteArray("\x7f\x40\x00", 3);
}

// A BMP header of 20000 × 20000: run-length with 8 (or 4) bits a pixel (ending at once), or
// stored as it is under OS/2's short header.
QByteArray bmpRunLength(quint16 bits = 8)
{
    QByteArray bmp(14 + 40 + 256 * 4, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLE32(bmp, 10, quint32(bmp.size()));
    putLE32(bmp, 14, 40);
    putLE32(bmp, 18, 20000);
    putLE32(bmp, 22, 20000);
    putLE16(bmp, 26, 1);
    putLE16(bmp, 28, bits);
    putLE32(bmp, 30, bits == 4 ? 2 : 1);
    return bmp + QByteArray("\x00\x01\x00\x00", 4);
}

QByteArray bmpShortHeader()
{
    QByteArray bmp(14 + 12, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLE32(bmp, 10, quint32(bmp.size()));
    putLE32(bmp, 14, 12);
    putLE16(bmp, 18, 20000);
    putLE16(bmp, 20, 20000);
    putLE16(bmp, 22, 1);
    putLE16(bmp, 24, 24);
    return bmp + filler(64);
}

// A GIF screen of `screenSide` × `screenSide` with two colours and one frame of `side` × `side`
// at its origin, whose image data (LZW minimum code size, blocks, terminator) is `data`; the
// trailer follows.
QByteArray gifOnLargeScreen(quint16 side, const QByteArray &data, quint16 screenSide = 20000)
{
    QByteArray gif("GIF89a", 6);
    QByteArray screen(7, '\0');
    putLE16(screen, 0, screenSide);
    putLE16(screen, 2, screenSide);
    screen[4] = char(0x80); // a global table of two colours
    gif += screen + QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    QByteArray frame(10, '\0');
    frame[0] = 0x2c;
    putLE16(frame, 5, side);
    putLE16(frame, 7, side);
    return gif + frame + data + QByteArray("\x3b", 1);
}

// A GIF screen of 20000 × 20000 with one frame as large, of a few bytes of LZW data.
QByteArray gifScreen()
{
    return gifOnLargeScreen(20000, QByteArray("\x02\x08\x84\x8f\xa9\xcb\xed\x0f\xa3\x9c\x00", 11));
}

// A GIF of 35 bytes: a screen of 20000 × 20000 whose one frame is a single pixel.
QByteArray gifPixelOnLargeScreen()
{
    // Codes of 3 bits: clear, index 0, end.
    return gifOnLargeScreen(1, QByteArray("\x02\x02\x44\x01\x00", 5));
}

// The bitmap header of an icon image of 20000 × 20000 (its height counts the mask's rows too).
QByteArray iconBitmap()
{
    QByteArray header(40, '\0');
    putLE32(header, 0, 40);
    putLE32(header, 4, 20000);
    putLE32(header, 8, 40000);
    putLE16(header, 12, 1);
    putLE16(header, 14, 32);
    return header + filler(64);
}

// A PNG header of `side` × `side` RGBA over the deflated form of 64 kB of zeros.
QByteArray pngLarge(quint32 side = 20000)
{
    QByteArray header(13, '\0');
    putBE32(header, 0, side);
    putBE32(header, 4, side);
    header[8] = 8;
    header[9] = 6;
    const QByteArray zlib = qCompress(QByteArray(65536, '\0'), 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", {});
}

// A 2 × 2 PNG cut short in a text chunk whose length names 1.6 GB: a chunk is read whole, so
// a reader that trusts the length asks for all of it before finding the data gone.
QByteArray pngLongTextChunk()
{
    QByteArray header(13, '\0');
    putBE32(header, 0, 2);
    putBE32(header, 4, 2);
    header[8] = 8;
    header[9] = 2;
    QByteArray chunk(8, '\0');
    putBE32(chunk, 0, 1655046152);
    chunk.replace(4, 4, "tEXt");
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + chunk + QByteArray("Comment\0text", 12);
}

// A palette PNG of 700 × 600 noise (410 kB) with a text chunk, before its image data or behind
// it, whose length then says 256 MB: less than the file's bytes could inflate to, so a reader
// that bounds its requests by that alone still asks for it.
QByteArray pngPaletteWithLongTextChunk(bool behindImage)
{
    QByteArray header(13, '\0');
    putBE32(header, 0, 700);
    putBE32(header, 4, 600);
    header[8] = 8;
    header[9] = 3;
    QByteArray palette(768, '\0'), rows;
    for (int i = 0; i < palette.size(); ++i)
        palette[i] = char(i * 7);
    quint32 state = 1;
    for (int y = 0; y < 600; ++y) {
        rows += '\0';
        for (int x = 0; x < 700; ++x) {
            state = state * 1664525u + 1013904223u;
            rows += char(state >> 24);
        }
    }
    const QByteArray image = pngChunk("IDAT", qCompress(rows, 9).mid(4));
    QByteArray text = pngChunk("tEXt", QByteArray("Comment\0text", 12));
    putBE32(text, 0, 256u << 20);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("PLTE", palette) +
           (behindImage ? image + text : text + image) + pngChunk("IEND", {});
}

// A TIFF header of `side` × `side` 8-bit gray (or 1-bit for the fax codes, or of `bits` bits
// when given) in one strip of 16 bytes under `compression`.
QByteArray tiffLarge(quint16 compression, quint32 side = 20000, quint32 bits = 0)
{
    const bool fax = compression == 3 || compression == 4;
    struct Entry
    {
        quint16 tag, type;
        quint32 value;
    };
    const std::vector<Entry> entries = {
        {256, 4, side}, {257, 4, side}, {258, 3, bits ? bits : fax ? 1u : 8u}, {259, 3, compression}, {262, 3, 0},
        {273, 4, 0},    {277, 3, 1},    {278, 4, side},            {279, 4, 16},
    };
    QByteArray tiff("II*\0", 4);
    tiff += QByteArray(4, '\0');
    putLE32(tiff, 4, 8);
    QByteArray ifd(2 + 12 * int(entries.size()) + 4, '\0');
    putLE16(ifd, 0, quint16(entries.size()));
    const quint32 dataAt = quint32(8 + ifd.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const qsizetype at = 2 + 12 * qsizetype(i);
        putLE16(ifd, at, entries[i].tag);
        putLE16(ifd, at + 2, entries[i].type);
        putLE32(ifd, at + 4, 1);
        const quint32 value = entries[i].tag == 273 ? dataAt : entries[i].value;
        if (entries[i].type == 3)
            putLE16(ifd, at + 8, quint16(value));
        else
            putLE32(ifd, at + 8, value);
    }
    return tiff + ifd + filler(16, '\x80');
}

// A WebP of 16383 × 16383 whose lossless or lossy bitstream breaks off after its header.
QByteArray webpLarge(bool lossless)
{
    QByteArray bitstream;
    if (lossless) {
        bitstream = QByteArray("\x2f", 1) + QByteArray(4, '\0');
        putLE32(bitstream, 1, 16382u | (16382u << 14));
    } else {
        bitstream = QByteArray("\x10\x02\x00\x9d\x01\x2a", 6) + QByteArray(4, '\0'); // key frame
        putLE16(bitstream, 6, 16383);
        putLE16(bitstream, 8, 16383);
    }
    bitstream += filler(40);
    QByteArray chunk = QByteArray(lossless ? "VP8L" : "VP8 ", 4) + QByteArray(4, '\0');
    putLE32(chunk, 4, quint32(bitstream.size()));
    chunk += bitstream;
    QByteArray riff = QByteArray("RIFF", 4) + QByteArray(4, '\0') + QByteArray("WEBP", 4) + chunk;
    putLE32(riff, 4, quint32(riff.size() - 8));
    return riff;
}

// A lossless JPEG XL codestream of 1024 × 1024 gray whose size header then says 8192 × 8192:
// the header's height (13 bits after a 2-bit selector, the width following it by a 1:1
// ratio) raised to its largest value in place.
QByteArray jxlLarge()
{
    constexpr uint32_t kSide = 1024;
    // Noise, so the codestream is not so small that the size alone gives it away.
    QByteArray pixels(kSide * kSide, Qt::Uninitialized);
    quint32 state = 1;
    for (char &p : pixels)
        p = char((state = state * 1664525u + 1013904223u) >> 24);
    QByteArray out = grayJxl(kSide, pixels, false);
    // FF 0A, then: not small (bit 0), selector 1 (bits 1 and 2), height − 1 in 13 bits.
    if (out.size() < 4 || uchar(out[0]) != 0xff || uchar(out[1]) != 0x0a || (uchar(out[2]) & 7) != 2)
        return {};
    out[2] = char(uchar(out[2]) | 0xf8);
    out[3] = char(0xff);
    // Cut short, as a damaged file is.
    return out.left(out.size() / 8);
}


// ---- OpenEXR written by its library

// The bytes the library writes, kept in memory.
class ExrBytes final : public Imf::OStream
{
public:
    ExrBytes() : Imf::OStream("memory") {}
    void write(const char c[], int n) override
    {
        if (m_at + uint64_t(n) > uint64_t(bytes.size()))
            bytes.resize(qsizetype(m_at) + n);
        std::memcpy(bytes.data() + m_at, c, size_t(n));
        m_at += uint64_t(n);
    }
    uint64_t tellp() override { return m_at; }
    void seekp(uint64_t position) override { m_at = position; }
    QByteArray bytes;

private:
    uint64_t m_at = 0;
};

// An OpenEXR file of `width` × `height` half RGB pixels with `compression`, in scan lines, or
// in tiles of `tileWidth` × `tileHeight` (one level); every pixel gray `flat`, or noise when
// `flat` is negative.
QByteArray exrFile(int width, int height, Imf::Compression compression, int tileWidth = 0, int tileHeight = 0,
                   float flat = -1)
{
    Imf::Header header(width, height);
    header.compression() = compression;
    for (const char *channel : {"R", "G", "B"})
        header.channels().insert(channel, Imf::Channel(Imf::HALF));
    // One row of values that every row repeats (the slices' row stride is 0), or each pixel's own.
    std::vector<half> pixels(size_t(width) * size_t(flat < 0 ? height : 1) * 3);
    quint32 state = 1;
    for (half &p : pixels)
        p = flat < 0 ? half(float((state = state * 1664525u + 1013904223u) >> 24) / 255.0f) : half(flat);
    Imf::FrameBuffer frame;
    const size_t rowStride = flat < 0 ? sizeof(half) * 3 * size_t(width) : 0;
    for (int c = 0; c < 3; ++c)
        frame.insert(c == 0 ? "R" : c == 1 ? "G" : "B",
                     Imf::Slice(Imf::HALF, reinterpret_cast<char *>(pixels.data() + c), sizeof(half) * 3, rowStride));
    ExrBytes out;
    if (tileWidth > 0) {
        header.setTileDescription(Imf::TileDescription(unsigned(tileWidth), unsigned(tileHeight), Imf::ONE_LEVEL));
        Imf::TiledOutputFile file(out, header);
        file.setFrameBuffer(frame);
        file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    } else {
        Imf::OutputFile file(out, header);
        file.setFrameBuffer(frame);
        file.writePixels(height);
    }
    return out.bytes;
}

// Where the table of chunks of a single-part OpenEXR file begins: after its header's
// attributes (name, type, size, value) and the zero byte that ends them.
qsizetype exrTableAt(const QByteArray &exr)
{
    qsizetype at = 8;
    while (at < exr.size() && exr[at] != 0) {
        at = exr.indexOf('\0', at) + 1;
        at = exr.indexOf('\0', at) + 1;
        at += 4 + qFromLittleEndian<qint32>(exr.constData() + at);
    }
    return at + 1;
}

// `exr` with its data window's right edge (and, with `bottom`, its bottom edge) moved to `right`.
QByteArray exrWindowRaised(QByteArray exr, qint32 right, qint32 bottom = -1)
{
    const qsizetype window = exr.indexOf(QByteArray("dataWindow\0box2i\0", 17));
    if (window < 0)
        return {};
    qToLittleEndian<qint32>(right, exr.data() + window + 17 + 4 + 8);
    if (bottom >= 0)
        qToLittleEndian<qint32>(bottom, exr.data() + window + 17 + 4 + 12);
    return exr;
}

// `exr` with the last entry of its table of chunks (the last row block or tile) pointing past
// the end of the file.
QByteArray exrLastChunkBeyondTheFile(QByteArray exr, int chunks)
{
    const qsizetype entry = exrTableAt(exr) + qsizetype(chunks - 1) * 8;
    qToLittleEndian<quint64>(quint64(exr.size()) + 4096, exr.data() + entry);
    return exr;
}

// A single-part `exr` with the data of its middle chunk (a block of rows or a tile) `bytes`
// shorter, its stated size and the table's offsets of the chunks after it moved to match: a
// sound file but for that chunk.
QByteArray exrMiddleChunkShortened(const QByteArray &exr, bool tiled, qint32 bytes)
{
    const qsizetype table = exrTableAt(exr);
    // The first chunk follows the table.
    const qsizetype chunks = qsizetype(qFromLittleEndian<quint64>(exr.constData() + table)) - table;
    const qsizetype entry = table + chunks / 8 / 2 * 8;
    const quint64 offset = qFromLittleEndian<quint64>(exr.constData() + entry);
    const qsizetype sizeAt = qsizetype(offset) + (tiled ? 16 : 4);
    const qint32 size = qFromLittleEndian<qint32>(exr.constData() + sizeAt);
    if (size <= bytes)
        return {};
    QByteArray shortened = exr;
    qToLittleEndian<qint32>(size - bytes, shortened.data() + sizeAt);
    shortened.remove(sizeAt + 4 + size - bytes, bytes);
    for (qsizetype at = table; at < table + chunks; at += 8) {
        const quint64 chunk = qFromLittleEndian<quint64>(shortened.constData() + at);
        if (chunk > offset)
            qToLittleEndian<quint64>(chunk - quint64(bytes), shortened.data() + at);
    }
    return shortened;
}

// Gray, flat but for a corner of noise, so the codestream is a few kilobytes.
int noisyCorner(int x, int y, int)
{
    if (x >= 64 || y >= 64)
        return 128;
    quint32 state = quint32(y * 64 + x) * 2654435761u;
    return int((state ^ (state >> 15)) & 0xff);
}

// A codestream of one tile of 1024 × 1024 whose image then says it is 12288 × 12288: a grid
// of 144 tiles of which the first alone is there.
QByteArray j2kOneTileOfMany()
{
    QByteArray j2k = jpeg2000({1024, 1024, 1, 8, 0, false, noisyCorner});
    const qsizetype at = j2k.indexOf(QByteArray("\xff\x51", 2));
    if (at < 0)
        return {};
    putBE32(j2k, at + 6, 12288);
    putBE32(j2k, at + 10, 12288);
    return j2k;
}

// A bare codestream of its main header alone (SIZ, COD, QCD, then its end): `side` × `side`
// RGB in tiles of `tile` × `tile`, not one of them there.
QByteArray j2kMainHeaderOnly(quint32 side, quint32 tile)
{
    QByteArray j2k = QByteArray::fromHex("ff4f ff51 002f 0000") + QByteArray(32, '\0') +
                     QByteArray::fromHex("0003 070101 070101 070101"
                                         "ff52 000c 00 00 0001 01 05 04 04 00 01"
                                         "ff5c 0013 40") +
                     QByteArray(16, '\x40') + QByteArray::fromHex("ffd9");
    for (qsizetype field : {8, 12})
        putBE32(j2k, field, side);
    for (qsizetype field : {24, 28})
        putBE32(j2k, field, tile);
    return j2k;
}

// A JP2 file of 256 × 256 RGB in tiles of 128 whose image then says, in its header box and in
// its codestream, that it is 30000 × 30000: a grid of 55225 tiles, four of them there.
QByteArray jp2SidesRaised()
{
    QByteArray jp2 = jpeg2000({256, 256, 3, 8, 128, true, [](int x, int y, int c) { return (x * 3 + y * 5 + c * 50) & 0xff; }});
    const qsizetype header = jp2.indexOf("ihdr"), siz = jp2.indexOf(QByteArray("\xff\x51", 2));
    if (header < 0 || siz < 0)
        return {};
    for (qsizetype field : {header + 4, header + 8, siz + 6, siz + 10})
        putBE32(jp2, field, 30000);
    return jp2;
}

// A one-tile JPEG 2000 of `picture` whose image and tile are then raised to `side` × `side` (and,
// in a JP2 file, its image header box too), around `boxes` in a JP2 file of the codestream
// when given.
QByteArray jpeg2000Raised(const Jpeg2000Picture &picture, quint32 side, const QByteArray &boxes = {})
{
    QByteArray file = jpeg2000(picture);
    if (!raiseJ2kSidesTo(file, side))
        return {};
    if (!boxes.isEmpty())
        file = jp2Around(file, boxes);
    const qsizetype header = file.indexOf("ihdr");
    const bool jp2 = picture.jp2 || !boxes.isEmpty();
    if (jp2 && header < 0)
        return {};
    if (jp2) {
        putBE32(file, header + 4, side);
        putBE32(file, header + 8, side);
    }
    return file;
}

// 300 × 300 of noise, lossless: about 90 kB a component.
int noise300(int x, int y, int c)
{
    quint32 state = quint32((y * 300 + x) * 3 + c) * 2654435761u;
    return int((state ^ (state >> 15)) & 0xff);
}

// A one-tile JPEG 2000 of 300 × 300 RGB noise (about 270 kB, lossless) whose image and tile
// are then raised to `side` × `side` (and, in a JP2 file, its image header box too): data
// enough for the picture by the flat-picture allowance, but its packets are not the picture's.
QByteArray jpeg2000NoiseRaised(bool jp2, quint32 side) { return jpeg2000Raised({300, 300, 3, 8, 0, jp2, noise300}, side); }

// A palette of 256 entries in three columns of 8 bits, with the colour box of sRGB, as the
// boxes of a JP2 file.
QByteArray jp2PaletteBoxes()
{
    std::vector<std::array<int, 4>> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back({i, 255 - i, (i * 7) & 0xff, 255});
    return jp2EnumeratedColour(16) + jp2Palette(entries, 3, 8);
}

// A TIFF of 23170 × 23170 packed samples of `bits` bits, `spp` a pixel under `photometric`
// (1.6 GB as 8-bit RGB, 2.1 GB as CMYK), deflated in strips of 8 rows or in tiles of `tile`,
// flat: every strip and tile has data enough for its samples. Its data is then broken from
// its first strip or tile on (libtiff writes the data first and the directory after it).
QByteArray tiffPackedBroken(const QString &folder, int bits, int spp, int photometric, int tile)
{
    constexpr quint32 kSide = 23170;
    const QString path = folder + QStringLiteral("/packed.tif");
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    bool written = true;
    if (tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        std::vector<uint8_t> samples(size_t(TIFFTileSize(tiff)), 0x55);
        for (uint32_t i = 0; i < TIFFNumberOfTiles(tiff); ++i)
            written = written && TIFFWriteEncodedTile(tiff, i, samples.data(), tmsize_t(samples.size())) >= 0;
    } else {
        constexpr uint32_t kRows = 8;
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRows);
        std::vector<uint8_t> samples(size_t(TIFFStripSize(tiff)), 0x55);
        for (uint32_t i = 0; i < TIFFNumberOfStrips(tiff); ++i)
            written = written && TIFFWriteEncodedStrip(tiff, i, samples.data(),
                                                       TIFFVStripSize(tiff, std::min(kRows, kSide - i * kRows))) >= 0;
    }
    TIFFClose(tiff);
    QByteArray file = fixtures::read(path);
    QFile::remove(path);
    if (!written || file.size() < 64)
        return {};
    for (qsizetype at = 8; at < file.size() / 2; ++at)
        file[at] = char(file[at] ^ 0x5a);
    return file;
}

// A codestream of 8192 × 8192 in 64 tiles of 1024 × 1024 (one tile's part written again under
// each tile's index), cut short inside its last tile.
QByteArray j2kCutShort()
{
    const QByteArray tile = jpeg2000({1024, 1024, 1, 8, 0, false, noisyCorner});
    const qsizetype siz = tile.indexOf(QByteArray("\xff\x51", 2));
    const qsizetype sot = tile.indexOf(QByteArray("\xff\x90", 2));
    if (siz < 0 || sot < siz || !tile.endsWith(QByteArray("\xff\xd9", 2)))
        return {};
    QByteArray j2k = tile.left(sot);
    putBE32(j2k, siz + 6, 8192);
    putBE32(j2k, siz + 10, 8192);
    const QByteArray part = tile.mid(sot, tile.size() - sot - 2);
    for (quint16 index = 0; index < 64; ++index) {
        j2k += part;
        putBE16(j2k, j2k.size() - part.size() + 4, index);
    }
    return j2k.left(j2k.size() - part.size() / 2);
}

// A TIFF of 20000 × 20000 8-bit gray under LZW, in tiles of 256 × 256 (6241 of them) or in
// strips of 16 rows (1250), of which 20 are there, each naming the same 8000 bytes: the
// offset and byte-count arrays stop after them, or go on with zeros for the rest.
QByteArray tiffPartlyStored(bool tiled, bool zeroFilled)
{
    const size_t grid = tiled ? 79 * 79 : 1250;
    std::vector<quint32> offsets(20, kData), counts(20, 8000);
    if (zeroFilled) {
        offsets.resize(grid, 0);
        counts.resize(grid, 0);
    }
    std::vector<TiffEntry> entries = {{256, 4, {20000}}, {257, 4, {20000}}, {258, 3, {8}}, {259, 3, {5}},
                                      {262, 3, {1}}};
    if (tiled) {
        entries.insert(entries.end(), {{277, 3, {1}}, {322, 4, {256}}, {323, 4, {256}}, {324, 4, offsets},
                                       {325, 4, counts}});
    } else {
        entries.insert(entries.end(), {{273, 4, offsets}, {277, 3, {1}}, {278, 4, {16}}, {279, 4, counts}});
    }
    return tiffByHand(entries, filler(8000, '\x80'));
}

// Damaged TIFFs that make libtiff tell of memory after telling of the file's own doing.
// A 16 × 16 LogLuv image in one tile of 65536 × 65536: the tile's 1-bit samples stored in
// 48 kB reach it by the codec's expansion, but libtiff's buffers for the tile (read as 8 bits
// a sample, or as its translation buffer) are beyond the limit set on it, and it says so
// before "No space for ...".
QByteArray tiffTileBeyondTheLimit()
{
    return tiffByHand({{256, 4, {16}}, {257, 4, {16}}, {258, 3, {1, 1, 1}}, {259, 3, {34676}}, {262, 3, {32845}},
                       {277, 3, {3}}, {322, 4, {65536}}, {323, 4, {65536}}, {324, 4, {kData}}, {325, 4, {49152}}},
                      filler(49152, '\0'));
}

// 30 million strips of one row, their offset and byte-count arrays named but not there (libtiff
// from 4.6 calls them larger than the file, then "Out of memory reading of ...").
QByteArray tiffStripArraysBeyondTheFile()
{
    constexpr quint32 kStrips = 30000000;
    QByteArray tiff = tiffByHand({{256, 4, {1}}, {257, 4, {kStrips}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                  {273, 4, {8}}, {278, 4, {1}}, {279, 4, {8}}},
                                 {});
    // The arrays' counts, patched after the fact (tiffByHand writes out the values it is given).
    for (qsizetype entry = 0; entry < 8; ++entry) {
        const qsizetype at = 10 + 12 * entry;
        const quint16 tag = qFromLittleEndian<quint16>(tiff.constData() + at);
        if (tag == 273 || tag == 279)
            putLE32(tiff, at + 4, kStrips);
    }
    return tiff;
}


struct LargePromise
{
    const char *name;
    std::function<QByteArray(const QString &folder)> make;
    // A valid file whose stored picture is small on a vast canvas: it may be read, at the size
    // of its picture.
    bool mayBeRead = false;
};

TEST(DecoderAllocation, SmallFilesPromisingLargeImagesAskForLittle)
{
    REQUIRE_IMAGE_TOOLS();
    // Each file below would decode to between 268 MB and 2.1 GB, or asks that much for a chunk.
    constexpr size_t kLargestRequest = size_t(32) << 20;
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("promises"));
    const QStringList gray = {"-size", "64x64", "xc:gray50"};
    const std::vector<LargePromise> cases = {
        {"Targa, run-length", [](const QString &) { return targa(10); }},
        {"Targa, stored", [](const QString &) { return targa(2); }},
        {"SGI, run-length rows too short", [](const QString &) { return sgiRowsTooShort(); }},
        {"BMP, run-length", [](const QString &) { return bmpRunLength(); }},
        {"BMP, run-length of 4 bits", [](const QString &) { return bmpRunLength(4); }},
        {"BMP, OS/2 header", [](const QString &) { return bmpShortHeader(); }},
        {"PNM, binary", [](const QString &) { return QByteArray("P6\n20000 20000\n255\n") + filler(64); }},
        {"PNM, plain", [](const QString &) { return QByteArray("P1\n20000 20000\n0 1 0 1\n"); }},
        {"Windows icon, bitmap", [](const QString &) { return icon(iconBitmap()); }},
        {"Windows icon, PNG", [](const QString &) { return icon(pngLarge()); }},
        {"GIF", [](const QString &) { return gifScreen(); }},
        {"GIF, a 1 × 1 frame on a 20000 × 20000 screen", [](const QString &) { return gifPixelOnLargeScreen(); }, true},
        {"PNG", [](const QString &) { return pngLarge(); }},
        {"PNG, a text chunk longer than the file", [](const QString &) { return pngLongTextChunk(); }},
        {"PNG, a text chunk claiming 256 MB in a 410 kB picture",
         [](const QString &) { return pngPaletteWithLongTextChunk(false); }},
        // Every row is there: the picture is read.
        {"PNG, a text chunk claiming 256 MB behind a 410 kB picture",
         [](const QString &) { return pngPaletteWithLongTextChunk(true); }, true},
        {"Windows icon, PNG with a text chunk claiming 256 MB",
         [](const QString &) { return icon(pngPaletteWithLongTextChunk(false)); }},
        {"TIFF, stored", [](const QString &) { return tiffLarge(1); }},
        {"TIFF, LZW", [](const QString &) { return tiffLarge(5); }},
        {"TIFF, deflate", [](const QString &) { return tiffLarge(8); }},
        {"TIFF, PackBits", [](const QString &) { return tiffLarge(32773); }},
        {"TIFF, fax group 4", [](const QString &) { return tiffLarge(4); }},
        // Packed 12-bit samples of a picture just within the limits (23170²: 805 MB stored,
        // 1.07 GB widened to 16 bits).
        {"TIFF, 12-bit, stored", [](const QString &) { return tiffLarge(1, 23170, 12); }},
        {"TIFF, 12-bit, LZW", [](const QString &) { return tiffLarge(5, 23170, 12); }},
        // Packed samples unpacked by the decoder, whose data is there but breaks off at once.
        {"TIFF, 1-bit RGB in strips, broken", [](const QString &f) { return tiffPackedBroken(f, 1, 3, PHOTOMETRIC_RGB, 0); }},
        {"TIFF, 4-bit RGB in tiles, broken",
         [](const QString &f) { return tiffPackedBroken(f, 4, 3, PHOTOMETRIC_RGB, 1024); }},
        {"TIFF, 2-bit CMYK in tiles, broken",
         [](const QString &f) { return tiffPackedBroken(f, 2, 4, PHOTOMETRIC_SEPARATED, 512); }},
        {"TIFF, 1-bit CMYK in strips, broken",
         [](const QString &f) { return tiffPackedBroken(f, 1, 4, PHOTOMETRIC_SEPARATED, 0); }},
        {"WebP, lossless", [](const QString &) { return webpLarge(true); }},
        {"WebP, lossy", [](const QString &) { return webpLarge(false); }},
        {"camera RAW (QuickTake)", [](const QString &) { return quickTake(); }},
        {"JPEG, baseline", [&](const QString &f) { return patched(f, "b.jpg", gray, raiseJpegSides); }},
        {"JPEG, progressive",
         [&](const QString &f) { return patched(f, "p.jpg", gray + QStringList{"-interlace", "JPEG"}, raiseJpegSides); }},
        {"JPEG, arithmetic-coded",
         [](const QString &) {
             QByteArray jpeg = arithmeticJpeg(128);
             return raiseJpegSides(jpeg) ? jpeg : QByteArray();
         }},
        {"JPEG 2000", [&](const QString &f) { return patched(f, "c.j2k", gray, raiseJ2kSides); }},
        {"JPEG 2000, one tile of 144 there", [](const QString &) { return j2kOneTileOfMany(); }},
        {"JPEG 2000, codestream cut short", [](const QString &) { return j2kCutShort(); }},
        {"JPEG 2000, a main header of 255 × 255 tiles alone", [](const QString &) { return j2kMainHeaderOnly(16320, 64); }},
        {"JPEG 2000, JP2 whose sides are raised to 30000", [](const QString &) { return jp2SidesRaised(); }},
        {"JPEG 2000, one tile of noise raised to 12000 × 12000", [](const QString &) { return jpeg2000NoiseRaised(false, 12000); }},
        {"JPEG 2000, JP2 of one tile of noise raised to 12000 × 12000",
         [](const QString &) { return jpeg2000NoiseRaised(true, 12000); }},
        {"JPEG 2000, JP2 of a palette's indices raised to 23170 × 23170",
         [](const QString &) { return jpeg2000Raised({300, 300, 1, 8, 0, false, noise300}, 23170, jp2PaletteBoxes()); }},
        {"JPEG 2000, sYCC of sub-sampled chroma raised to 23170 × 23170",
         [](const QString &) { return jpeg2000Raised({300, 300, 3, 8, 0, true, noise300, 2, {}, true}, 23170); }},
        {"JPEG 2000, a component sub-sampled across raised to 23170 × 23170",
         [](const QString &) { return jpeg2000Raised({300, 300, 1, 8, 0, false, noise300, 1, {{2, 1}}}, 23170); }},
        {"TIFF, tile arrays shorter than the grid", [](const QString &) { return tiffPartlyStored(true, false); }},
        {"TIFF, tiles of zero offset and count", [](const QString &) { return tiffPartlyStored(true, true); }},
        {"TIFF, strip arrays shorter than the image", [](const QString &) { return tiffPartlyStored(false, false); }},
        {"TIFF, strips of zero offset and count", [](const QString &) { return tiffPartlyStored(false, true); }},
        {"HEIC", [&](const QString &f) { return patched(f, "h.heic", gray, raiseHeifSides); }},
        // 4 × 3 tiles of 512² (3 megapixels there) whose grid declares 23170 × 23170.
        {"HEIC, a grid declaring far more than its tiles cover",
         [](const QString &) {
             const QByteArray tile = heifOfTile(512, [](int x, int y, int c) { return (x * y / 7 + x * 3 + c * 90) % 256; });
             return heifGrid(tile, 3, 4, 23170, 23170);
         }},
        // A 64 × 64 image on a 300 × 200 canvas, every extent raised to 23170 × 23170: the image
        // libheif would decode for the canvas is far beyond the file's data.
        {"HEIC, an overlay placing an image whose extents are raised",
         [](const QString &) {
             QByteArray overlay = heifOverlay(heifOfTile(64, [](int x, int y, int c) { return (x + y * 3 + c) % 256; }),
                                              {300, 200, {{10, 20}}});
             return raiseHeifSidesTo(overlay, 23170) ? overlay : QByteArray();
         }},
        {"JPEG XL", [](const QString &) { return jxlLarge(); }},
        // 320 × 240 stored (465 kB), its window raised to 12000 × 12000 (1.7 GB as floats):
        // its table of chunks then reads offsets from the pixels.
        {"OpenEXR, stored, sides raised",
         [](const QString &) { return exrWindowRaised(exrFile(320, 240, Imf::NO_COMPRESSION), 11999, 11999); }},
        {"OpenEXR, stored in tiles, sides raised",
         [](const QString &) { return exrWindowRaised(exrFile(320, 240, Imf::NO_COMPRESSION, 64, 64), 11999, 11999); }},
        // 24 × 2048 of noise, its rows widened to 20000 pixels (490 MB as floats): the table
        // and every chunk it lists are sound, but stored data gives no more than itself, and
        // PIZ's code at most 453 times its size.
        {"OpenEXR, stored, rows widened",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::NO_COMPRESSION), 19999); }},
        {"OpenEXR, PIZ, rows widened",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::PIZ_COMPRESSION), 19999); }},
        // Flat rows widened to three times their width: within what run-length and deflate can
        // give, but the library would fill what each block of rows lacks with what it decoded
        // before.
        {"OpenEXR, run-length, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::RLE_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, ZIPS, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::ZIPS_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, ZIP, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::ZIP_COMPRESSION, 0, 0, 0.5f), 71); }},
        // PIZ's Huffman decoder fills what a block lacks the same way, for rows widened by a
        // third or threefold. A window grown within its last block of rows or its last column
        // of tiles leaves every other block whole: only the blocks at the far edge are short.
        {"OpenEXR, PIZ, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::PIZ_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, PIZ, rows of noise widened by a third",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::PIZ_COMPRESSION), 31); }},
        {"OpenEXR, ZIP, the last block of rows lengthened",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2020, Imf::ZIP_COMPRESSION, 0, 0, 0.5f), 23, 2031); }},
        {"OpenEXR, PIZ in tiles, the last column of tiles widened",
         [](const QString &) { return exrWindowRaised(exrFile(40, 2048, Imf::PIZ_COMPRESSION, 32, 32, 0.5f), 63); }},
        // The other codes' decoders refuse a block that is short by more than the 4 × 4 or
        // 8 × 8 blocks they code in (within one, the coded block holds the added pixels).
        {"OpenEXR, PXR24, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::PXR24_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, B44, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::B44_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, B44A, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::B44A_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, DWAA, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::DWAA_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, DWAB, rows widened threefold",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::DWAB_COMPRESSION, 0, 0, 0.5f), 71); }},
        {"OpenEXR, stored in tiles as wide as the widened rows",
         [](const QString &) { return exrWindowRaised(exrFile(24, 2048, Imf::NO_COMPRESSION, 20000, 16), 19999); }},
        // A sound flat picture of 3000 × 3000 (108 MB as floats) whose last chunk lies beyond
        // the end of the file.
        {"OpenEXR, a block of rows beyond the end of the file",
         [](const QString &) { return exrLastChunkBeyondTheFile(exrFile(3000, 3000, Imf::ZIP_COMPRESSION, 0, 0, 0.5f), 188); }},
        {"OpenEXR, a tile beyond the end of the file",
         [](const QString &) {
             return exrLastChunkBeyondTheFile(exrFile(3000, 3000, Imf::ZIP_COMPRESSION, 256, 256, 0.5f), 144);
         }},
    };
    for (const LargePromise &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make(folder);
        ASSERT_FALSE(file.isEmpty());
        ASSERT_LT(file.size(), 1 << 20);
        const Outcome outcome = decodeEverything(file);
        if (!c.mayBeRead) {
            EXPECT_FALSE(outcome.anyImage);
        }
        // OpenEXR's stay within the size the decoders allow: what they promise is damage.
        if (!c.mayBeRead && std::string_view(c.name).starts_with("OpenEXR")) {
            const CGImageSourceRef source = CGImageSource::createWithData(file);
            EXPECT_FALSE(source->createImageAtIndex(0));
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << source->error().toString().toStdString();
        }
        EXPECT_LT(outcome.largest, kLargestRequest) << outcome.largest / (1 << 20) << " MB for " << file.size() << " bytes";
    }
}

// The memory of rows a decoder has not reached is not taken from the system: a damaged file
// whose data runs out costs the rows it delivered, however many the data could have filled by
// the format's usual expansion (the memory first reserved). The rows reached are all there.
TEST(DecoderAllocation, RowMemoryIsTakenAsRowsArrive)
{
    constexpr size_t kRowBytes = size_t(64) << 10, kRows = 4096; // 256 MB
    platform::GrowingPixels rows(kRowBytes, kRows, kRowBytes * kRows);
    uint8_t *memory = rows.reach(16);
    ASSERT_TRUE(memory);
    std::memset(memory, 1, 16 * kRowBytes);
    // Bytes of [memory, memory + bytes) in pages the system has given.
    const auto resident = [](const uint8_t *memory, size_t bytes) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const uintptr_t start = reinterpret_cast<uintptr_t>(memory) & ~uintptr_t(page - 1);
        const size_t pages = (reinterpret_cast<uintptr_t>(memory) + bytes - start + page - 1) / page;
        std::vector<unsigned char> in(pages);
        if (mincore(reinterpret_cast<void *>(start), pages * page, in.data()) != 0)
            return size_t(-1);
        return size_t(std::count_if(in.begin(), in.end(), [](unsigned char p) { return p & 1; })) * page;
    };
    EXPECT_LT(resident(memory, kRowBytes * kRows), size_t(32) << 20);
    memory = rows.reach(kRows);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory[16 * kRowBytes - 1], 1);
    std::memset(memory + 16 * kRowBytes, 2, (kRows - 16) * kRowBytes);
    const std::shared_ptr<uint8_t> pixels = rows.take();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels.get()[0], 1);
    EXPECT_EQ(pixels.get()[kRows * kRowBytes - 1], 2);
}

// An OpenEXR file whose middle chunk decodes to fewer bytes than its rows need is damaged, in
// every compression, in scan lines and in tiles: a flat picture's middle chunk shortened by a
// run of its run-length code (which then decodes short without a word) or by the last two
// bytes of any other code. The file as written reads.
TEST(DecoderAllocation, OpenExrChunkShortInTheMiddleIsDamaged)
{
    for (int compression = Imf::NO_COMPRESSION; compression < Imf::NUM_COMPRESSION_METHODS; ++compression) {
        for (const int tile : {0, 32}) {
            SCOPED_TRACE(testing::Message() << "compression " << compression << (tile ? ", tiled" : ", scan lines"));
            const QByteArray exr = exrFile(64, 1024, Imf::Compression(compression), tile, tile, 0.5f);
            ASSERT_FALSE(exr.isEmpty());
            ASSERT_TRUE(CGImageSource::createWithData(exr)->createImageAtIndex(0));
            const QByteArray shortened = exrMiddleChunkShortened(exr, tile > 0, 2);
            ASSERT_FALSE(shortened.isEmpty());
            const CGImageSourceRef source = CGImageSource::createWithData(shortened);
            EXPECT_FALSE(source->createImageAtIndex(0));
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << source->error().localizedFailureReason().toStdString();
        }
    }
}

// Flat pictures compress about as far as each format allows: every one still decodes whole,
// its sides and its gray kept.
TEST(DecoderAllocation, ValidFilesCompressedToTheLimitStillDecode)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("flat"));
    const QStringList flat = {"-size", "2400x1600", "xc:gray50", "-depth", "8"};
    struct FlatCase
    {
        const char *name; // file name; its extension tells convert the format
        QStringList options;
    };
    const std::vector<FlatCase> cases = {
        {"deflate.png", {"-define", "png:compression-level=9"}},
        {"run-length.tga", {"-compress", "RLE"}},
        {"run-length.sgi", {"-compress", "RLE"}},
        {"run-length.bmp", {"-type", "palette", "-compress", "RLE"}},
        {"lzw.gif", {}},
        {"baseline.jpg", {"-quality", "50"}},
        {"progressive.jpg", {"-quality", "50", "-interlace", "JPEG"}},
        {"lzw.tif", {"-compress", "lzw"}},
        {"deflate.tif", {"-compress", "zip"}},
        {"packbits.tif", {"-compress", "rle"}},
        {"jpeg.tif", {"-compress", "jpeg"}},
        {"group4.tif", {"-type", "bilevel", "-compress", "group4"}},
        {"lossless.webp", {"-define", "webp:lossless=true"}},
        {"lossy.webp", {"-quality", "75"}},
        {"flat.jp2", {}},
        {"flat.heic", {}},
        {"flat.avif", {}},
    };
    for (const FlatCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString path = folder + QLatin1Char('/') + name;
        // BMP's run-length coding is in the third version of its format.
        ASSERT_TRUE(fixtures::run(QStringLiteral("convert"),
                                  flat + c.options + QStringList{(name.endsWith(".bmp") ? "BMP3:" : "") + path}));
        const QByteArray file = fixtures::read(path);
        ASSERT_FALSE(file.isEmpty());
        const CGImageRef image = CGImageSource::createWithData(file)->createImageAtIndex(0);
        ASSERT_TRUE(image) << file.size() << " bytes";
        EXPECT_EQ(image->width(), 2400u);
        EXPECT_EQ(image->height(), 1600u);
        // Gray 50 % (the fax code keeps black and white only).
        if (!name.startsWith("group4")) {
            EXPECT_NEAR(fixtures::pixel8(image, 2399, 1599)[0], 128, 2);
        }
    }
    // OpenEXR in every compression, in scan lines and in tiles: the library writes the files.
    for (int compression = Imf::NO_COMPRESSION; compression < Imf::NUM_COMPRESSION_METHODS; ++compression) {
        for (int tile : {0, 64}) {
            SCOPED_TRACE(testing::Message() << "OpenEXR, compression " << compression << (tile ? ", tiled" : ""));
            const QByteArray exr = exrFile(2400, 1600, Imf::Compression(compression), tile, tile, 0.5f);
            ASSERT_FALSE(exr.isEmpty());
            const CGImageRef image = CGImageSource::createWithData(exr)->createImageAtIndex(0);
            ASSERT_TRUE(image) << exr.size() << " bytes";
            EXPECT_EQ(image->width(), 2400u);
            EXPECT_EQ(image->height(), 1600u);
            float last = 0;
            std::memcpy(&last, image->row(1599) + 2399 * 3 * sizeof(float), sizeof(float));
            EXPECT_NEAR(last, 0.5f, 0.01f);
        }
    }
    // Packed samples that the decoder unpacks, deflated far beyond the usual: their memory grows
    // as the rows arrive, and every row is there.
    struct PackedCase
    {
        int bits, spp;
        quint16 photometric;
        bool tiled;
    };
    for (const PackedCase &c : {PackedCase{1, 3, PHOTOMETRIC_RGB, false}, PackedCase{4, 3, PHOTOMETRIC_RGB, true},
                                PackedCase{2, 4, PHOTOMETRIC_SEPARATED, true}, PackedCase{1, 4, PHOTOMETRIC_SEPARATED, false}}) {
        SCOPED_TRACE(testing::Message() << "TIFF, " << c.bits << "-bit, " << c.spp << " samples"
                                        << (c.tiled ? ", tiled" : ", in strips"));
        const int top = (1 << c.bits) - 1;
        const QByteArray tiff = packedTiff({2400, 1600, c.bits, c.spp, c.photometric, COMPRESSION_ADOBE_DEFLATE, c.tiled,
                                            false, false, [top](int, int, int) { return top / 2 + 1; }});
        ASSERT_FALSE(tiff.isEmpty());
        const CGImageRef image = CGImageSource::createWithData(tiff)->createImageAtIndex(0);
        ASSERT_TRUE(image) << tiff.size() << " bytes";
        EXPECT_EQ(image->width(), 2400u);
        EXPECT_EQ(image->height(), 1600u);
        EXPECT_EQ(fixtures::pixel8(image, 2399, 1599)[0], (top / 2 + 1) * 255 / top);
    }
    // Arithmetic coding spends far less than Huffman coding on a flat picture: one of four
    // megapixels in a few hundred bytes still decodes.
    const QByteArray arithmetic = arithmeticJpeg(2048, 128);
    const CGImageRef flatArithmetic = CGImageSource::createWithData(arithmetic)->createImageAtIndex(0);
    ASSERT_TRUE(flatArithmetic) << arithmetic.size() << " bytes";
    EXPECT_EQ(flatArithmetic->width(), 2048u);
    EXPECT_NEAR(fixtures::pixel8(flatArithmetic, 2047, 2047)[0], 128, 2);
}

// A picture a reference decoder wrote as a binary PNM file of 8-bit samples.
struct Reference
{
    size_t width = 0, height = 0, channels = 0;
    QByteArray samples; // the rows, packed
};

// Runs `program` with `arguments`, which make it write `output` (PNM), and reads that; an
// empty reference when the tool fails or writes anything else.
Reference referenceDecode(const QString &program, const QStringList &arguments, const QString &output)
{
    if (!fixtures::run(program, arguments))
        return {};
    const QByteArray pnm = fixtures::read(output);
    if (!pnm.startsWith("P5") && !pnm.startsWith("P6"))
        return {};
    // Width, height and the largest value, each after white space or a comment, then one
    // white space character before the samples.
    std::vector<qulonglong> fields;
    qsizetype at = 2;
    while (fields.size() < 3 && at < pnm.size()) {
        if (std::isspace(uchar(pnm[at]))) {
            ++at;
        } else if (pnm[at] == '#') {
            while (at < pnm.size() && pnm[at] != '\n')
                ++at;
        } else {
            const qsizetype end = at;
            qsizetype stop = end;
            while (stop < pnm.size() && !std::isspace(uchar(pnm[stop])))
                ++stop;
            fields.push_back(pnm.mid(end, stop - end).toULongLong());
            at = stop;
        }
    }
    Reference reference;
    if (fields.size() != 3 || fields[2] != 255)
        return {};
    reference.width = size_t(fields[0]);
    reference.height = size_t(fields[1]);
    reference.channels = pnm[1] == '5' ? 1 : 3;
    reference.samples = pnm.mid(at + 1);
    if (size_t(reference.samples.size()) != reference.width * reference.height * reference.channels)
        return {};
    return reference;
}

// The samples of `rows` (packed rows of `channels` 8-bit samples a pixel, colour first) that
// differ from the reference's colour samples.
size_t samplesDifferingFrom(const uint8_t *rows, size_t rowBytes, size_t channels, const Reference &reference)
{
    size_t wrong = 0;
    const auto *expected = reinterpret_cast<const uint8_t *>(reference.samples.constData());
    for (size_t y = 0; y < reference.height; ++y)
        for (size_t x = 0; x < reference.width; ++x)
            for (size_t c = 0; c < reference.channels; ++c)
                wrong += rows[y * rowBytes + x * channels + c] != expected[(y * reference.width + x) * reference.channels + c];
    return wrong;
}

// The same for a decoded image of 8-bit samples, every sample of the reference when the image
// is missing or of another size.
size_t samplesDifferingFrom(const CGImageRef &image, const Reference &reference)
{
    const size_t all = reference.width * reference.height * reference.channels;
    if (!image || image->bitsPerComponent() != 8 || image->width() != reference.width ||
        image->height() != reference.height || image->bitsPerPixel() / 8 < reference.channels)
        return all;
    return samplesDifferingFrom(image->row(0), image->bytesPerRow(), image->bitsPerPixel() / 8, reference);
}

// JPEGs that compress far beyond what Huffman coding can (flat pictures, arithmetic-coded,
// of more than four megapixels) decode whole, and so do photographs of every coding: the very
// pixels djpeg gives, whole, reduced by DCT scaling and row by row where a row reader is
// offered. A decoder that refuses a file for compressing well, or one that takes the zeros an
// arithmetic decoder reads past its data for data running out, fails here.
TEST(DecoderAllocation, ValidJpegsOfEveryCodingDecodeAsDjpegDoes)
{
    if (!fixtures::run(QStringLiteral("djpeg"), {QStringLiteral("-version")}))
        GTEST_SKIP() << "djpeg is needed as the reference decoder";
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("codings"));
    const auto flat = [](int, int, int c) { return 64 + 64 * c; };
    const auto gray = [](int, int, int) { return 128; };
    // Flat, but for a dark square near the end: the data ends after a long flat stretch.
    const auto markNearTheEnd = [](int x, int y, int) { return x >= 2900 && x < 2940 && y >= 1950 && y < 1990 ? 0 : 128; };
    const auto photo = [](int x, int y, int c) { return (x * 3 + y * 2 + c * 50 + ((x * 7) ^ (y * 13)) % 40) & 0xff; };
    struct CodingCase
    {
        const char *name;
        JpegPicture picture;
    };
    const std::vector<CodingCase> cases = {
        {"flat RGB 3000 x 2000, arithmetic", {3000, 2000, 3, true, false, 0, flat}},
        {"flat gray 6000 x 4000, arithmetic", {6000, 4000, 1, true, false, 0, gray}},
        {"flat RGB 3000 x 2000, arithmetic, progressive", {3000, 2000, 3, true, true, 0, flat}},
        {"flat RGB 3000 x 2000, Huffman, progressive", {3000, 2000, 3, false, true, 0, flat}},
        // A few hundred bytes for 18 MB of coefficients, which libjpeg holds before any scan.
        {"flat RGB 3000 x 2000, arithmetic, progressive in spectral scans", {3000, 2000, 3, true, true, 0, flat, true}},
        {"flat gray 3000 x 2000 with a mark near its end, arithmetic", {3000, 2000, 1, true, false, 0, markNearTheEnd}},
        {"photo RGB 640 x 480, arithmetic", {640, 480, 3, true, false, 0, photo}},
        {"photo RGB 640 x 480, arithmetic, a restart every row of blocks", {640, 480, 3, true, false, 1, photo}},
        {"photo RGB 640 x 480, arithmetic, progressive", {640, 480, 3, true, true, 0, photo}},
        {"photo RGB 640 x 480, Huffman, a restart every row of blocks", {640, 480, 3, false, false, 1, photo}},
    };
    for (const CodingCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = jpegOf(c.picture);
        const QString path = folder + QStringLiteral("/coded.jpg"), output = folder + QStringLiteral("/reference.pnm");
        ASSERT_TRUE(fixtures::write(path, jpeg));
        const Reference whole = referenceDecode(QStringLiteral("djpeg"), {"-pnm", "-outfile", output, path}, output);
        ASSERT_EQ(whole.width, size_t(c.picture.width));
        const CGImageSourceRef source = CGImageSource::createWithData(jpeg);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << jpeg.size() << " bytes: " << source->error().localizedFailureReason().toStdString();
        EXPECT_EQ(samplesDifferingFrom(image, whole), 0u);
        const CGImageRef reduced =
            source->createImageAtIndex(0, {{kMCImageSourceDecodeMinimumPixelSize, c.picture.width / 4}});
        ASSERT_TRUE(reduced);
        const size_t eighths = reduced->width() * 8 / size_t(c.picture.width);
        ASSERT_LT(eighths, 8u);
        const Reference scaled = referenceDecode(
            QStringLiteral("djpeg"), {"-pnm", "-scale", QStringLiteral("%1/8").arg(eighths), "-outfile", output, path}, output);
        EXPECT_EQ(samplesDifferingFrom(reduced, scaled), 0u);
        if (const auto rows = platform::createDecoder(jpeg)->reducedRowReader(0, 0)) {
            const size_t rowBytes = rows->width() * rows->components();
            std::vector<uint8_t> read(rowBytes * rows->height());
            ASSERT_TRUE(rows->readRows(read.data(), rowBytes, rows->height()));
            EXPECT_EQ(samplesDifferingFrom(read.data(), rowBytes, rows->components(), whole), 0u);
        }
    }
}

// A JPEG is damaged when its decoder made up blocks, not when libjpeg only warned. Whole, with
// the pixels of the intact file: a Huffman-coded file that lacks only its end marker (a camera
// switched off as it saved); one whose first restart marker is misnumbered, which libjpeg drops
// and decodes on after. Damaged: a file whose data ends inside its last row, a progressive file
// cut between its scans, one whose restart marker is zeroed, which loses an interval, and one
// whose frame names sides far beyond its data. An arithmetic-coded file that lacks its end
// marker is damaged too: its decoder reads past the end of the file, and bytes cut off there
// would read as the zeros it finds (see ArithmeticJpegCutInsideItsDataIsDamaged).
TEST(DecoderAllocation, JpegIsDamagedByBlocksMadeUpNotByWarnings)
{
    const auto photo = [](int x, int y, int c) { return (x * 3 + y * 2 + c * 50 + ((x * 7) ^ (y * 13)) % 40) & 0xff; };
    const QByteArray baseline = jpegOf({640, 480, 3, false, false, 0, photo});
    const QByteArray progressive = jpegOf({640, 480, 3, false, true, 0, photo});
    const QByteArray arithmetic = jpegOf({640, 480, 3, true, false, 0, photo});
    const QByteArray restarts = jpegOf({640, 480, 3, false, false, 1, photo});
    const QByteArray arithmeticRestarts = jpegOf({640, 480, 3, true, false, 1, photo});
    // Without its end marker and `more` bytes before it.
    const auto cut = [](const QByteArray &jpeg, int more) { return jpeg.left(jpeg.size() - 2 - more); };
    // With its first restart marker (RST0 + 1) made `replacement`.
    const auto restartMadeInto = [](QByteArray jpeg, const QByteArray &replacement) {
        const qsizetype at = jpeg.indexOf(QByteArray("\xff\xd1", 2), jpeg.indexOf(QByteArray("\xff\xda", 2)));
        return at < 0 ? QByteArray() : jpeg.replace(at, 2, replacement);
    };
    const auto sidesRaised = [](QByteArray jpeg) { return raiseJpegSidesTo(jpeg, 23170) ? jpeg : QByteArray(); };
    // Before the start of its last scan.
    const auto beforeLastScan = [](const QByteArray &jpeg) { return jpeg.left(jpeg.lastIndexOf(QByteArray("\xff\xda", 2))); };
    struct BlocksCase
    {
        const char *name;
        QByteArray file;
        QByteArray intact; // whose pixels it has; none when it is damaged
    };
    const std::vector<BlocksCase> cases = {
        {"baseline without its end marker", cut(baseline, 0), baseline},
        {"progressive without its end marker", cut(progressive, 0), progressive},
        {"arithmetic without its end marker", cut(arithmetic, 0), {}},
        {"baseline, its data ending inside its last row", cut(baseline, 16), {}},
        {"progressive, its last scan's data ending inside its last row", cut(progressive, 16), {}},
        {"arithmetic, its data ending inside its last row", cut(arithmetic, 64), {}},
        {"progressive cut between its scans", beforeLastScan(progressive), {}},
        {"a restart marker renumbered", restartMadeInto(restarts, QByteArray("\xff\xd4", 2)), restarts},
        {"a restart marker zeroed", restartMadeInto(restarts, QByteArray("\0\0", 2)), {}},
        {"arithmetic, a restart marker renumbered", restartMadeInto(arithmeticRestarts, QByteArray("\xff\xd4", 2)),
         arithmeticRestarts},
        {"arithmetic, a restart marker zeroed", restartMadeInto(arithmeticRestarts, QByteArray("\0\0", 2)), {}},
        {"baseline, its frame patched to 23170 × 23170", sidesRaised(baseline), {}},
        {"arithmetic, its frame patched to 23170 × 23170", sidesRaised(arithmetic), {}},
    };
    for (const BlocksCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.file.size(), 0);
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        const CGImageRef image = source->createImageAtIndex(0);
        if (c.intact.isEmpty()) {
            EXPECT_FALSE(image);
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << source->error().localizedFailureReason().toStdString();
            continue;
        }
        ASSERT_TRUE(image) << c.file.size() << " bytes: " << source->error().localizedFailureReason().toStdString();
        const CGImageRef expected = CGImageSource::createWithData(c.intact)->createImageAtIndex(0);
        ASSERT_TRUE(expected);
        ASSERT_EQ(image->width(), expected->width());
        ASSERT_EQ(image->height(), expected->height());
        size_t wrong = 0;
        for (size_t y = 0; y < image->height(); ++y)
            wrong += std::memcmp(image->row(y), expected->row(y), image->width() * image->bitsPerPixel() / 8) != 0;
        EXPECT_EQ(wrong, 0u) << "rows differ";
    }
}

// Past its data an arithmetic decoder reads zeros, as its coding intends; where the file ends
// inside the data, the bytes cut off read as zeros too, and the blocks they held decode as
// others. A file cut a few bytes before its end marker (in 4:2:0, 4:4:4 and gray, with and
// without restart intervals) is damaged, however few blocks it changes; the whole file reads.
TEST(DecoderAllocation, ArithmeticJpegCutInsideItsDataIsDamaged)
{
    const auto photo = [](int x, int y, int c) { return (x * 5 + y * 3 + c * 70 + ((x * 11) ^ (y * 7)) % 60) & 0xff; };
    struct Layout
    {
        const char *name;
        int components;
        bool fullChroma;
    };
    const Layout layouts[] = {{"4:2:0", 3, false}, {"4:4:4", 3, true}, {"gray", 1, false}};
    for (const Layout &layout : layouts) {
        for (const int restartRows : {0, 1}) {
            JpegPicture picture{600, 400, layout.components, true, false, restartRows, photo};
            picture.fullChroma = layout.fullChroma;
            const QByteArray jpeg = jpegOf(picture);
            ASSERT_TRUE(CGImageSource::createWithData(jpeg)->createImageAtIndex(0)) << layout.name;
            for (const int bytes : {1, 3, 6, 20, 40, 60}) {
                SCOPED_TRACE(testing::Message() << layout.name << (restartRows ? ", restart intervals" : "") << ", cut "
                                                << bytes << " bytes before its end marker");
                const CGImageSourceRef source = CGImageSource::createWithData(jpeg.left(jpeg.size() - 2 - bytes));
                EXPECT_FALSE(source->createImageAtIndex(0));
                EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                    << source->error().localizedFailureReason().toStdString();
            }
        }
    }
}

// A screen of `side` × `side` with 1 × 1 frames at `places`, each a red pixel kept on the
// screen (black and red in the global colour table).
QByteArray gifOfPixels(quint16 side, const std::vector<std::pair<quint16, quint16>> &places)
{
    QByteArray gif("GIF89a", 6);
    QByteArray screen(7, '\0');
    putLE16(screen, 0, side);
    putLE16(screen, 2, side);
    screen[4] = char(0x80);
    gif += screen + QByteArray("\x00\x00\x00\xff\x00\x00", 6);
    for (const auto &[x, y] : places) {
        gif += QByteArray("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8); // kept, 0.1 s
        QByteArray frame(10, '\0');
        frame[0] = 0x2c;
        putLE16(frame, 1, x);
        putLE16(frame, 3, y);
        putLE16(frame, 5, 1);
        putLE16(frame, 7, 1);
        gif += frame + QByteArray("\x02\x02\x4c\x01\x00", 5); // codes of 3 bits: clear, index 1, end
    }
    return gif + QByteArray("\x3b", 1);
}

// An animation of a thousand single pixels spread over a screen of 4000 × 4000 (23 kB, and
// the uncovered screen no data at all) is read whole, as the same frames are on a screen of
// 100 × 100: its last image holds every pixel in its place, the rest transparent.
TEST(DecoderAllocation, SmallFramesSpreadOverALargeScreenAreReadWhole)
{
    for (const quint16 side : {quint16(4000), quint16(100)}) {
        SCOPED_TRACE(side);
        std::vector<std::pair<quint16, quint16>> places;
        for (int i = 0; i < 1000; ++i)
            places.emplace_back(quint16(i * 4 % side), quint16(i * 4 * 997 / 1000 % side));
        const QByteArray gif = gifOfPixels(side, places);
        const CGImageSourceRef source = CGImageSource::createWithData(gif);
        ASSERT_EQ(source->count(), 1000u);
        const CGImageRef first = source->createImageAtIndex(0);
        ASSERT_TRUE(first) << source->error().localizedFailureReason().toStdString();
        EXPECT_EQ(first->width(), side);
        const CGImageRef last = source->createImageAtIndex(999);
        ASSERT_TRUE(last);
        ASSERT_EQ(last->width(), side);
        ASSERT_EQ(last->height(), side);
        ASSERT_EQ(last->bitsPerPixel(), 32u);
        std::vector<bool> red(size_t(side) * side);
        for (const auto &[x, y] : places)
            red[size_t(y) * side + x] = true;
        size_t wrong = 0;
        for (size_t y = 0; y < side; ++y)
            for (size_t x = 0; x < side; ++x) {
                const uint8_t *p = last->row(y) + 4 * x;
                wrong += red[y * side + x] ? (p[0] != 255 || p[1] != 0 || p[2] != 0 || p[3] != 255) : p[3] != 0;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// A GIF's image is its logical screen, unless the screen is far larger than the bounding box of
// its frames (more than 4 megapixels and more than four times the box): then it is that box,
// whatever the number of frames. No valid file is refused for it: single pixels spread over a
// 4000 × 4000 screen give the screen, the same gathered in one place give their box, and a
// photo on a screen patched to 23170 × 23170 gives the photo, as it does on screens beyond the
// size limits (which hold for the picture the rule gives). Every pixel is checked.
TEST(DecoderAllocation, GifImageIsItsScreenUnlessFarLargerThanItsFrames)
{
    REQUIRE_IMAGE_TOOLS();
    struct ScreenCase
    {
        std::string name;
        QByteArray gif;
        size_t width, height; // of the image
        size_t left, top;     // where the image begins on the screen
        std::vector<std::pair<quint16, quint16>> places; // of the pixels, on the screen
    };
    std::vector<ScreenCase> cases;
    for (const int count : {2, 10, 50, 100, 900}) {
        // Spread from corner to corner, or gathered in a box of 300 × 450.
        for (const bool gathered : {false, true}) {
            std::vector<std::pair<quint16, quint16>> places;
            quint32 state = quint32(count);
            const int width = gathered ? 300 : 4000, height = gathered ? 450 : 4000, left = gathered ? 1000 : 0,
                      top = gathered ? 2000 : 0;
            for (int i = 0; i < count; ++i) {
                state = state * 1664525u + 1013904223u;
                const int x = i == 0 ? 0 : i == count - 1 ? width - 1 : int((state >> 8) % quint32(width));
                const int y = i == 0 ? 0 : i == count - 1 ? height - 1 : int((state >> 20) % quint32(height));
                places.emplace_back(quint16(left + x), quint16(top + y));
            }
            cases.push_back({std::to_string(count) + (gathered ? " pixels gathered" : " pixels spread"),
                             gifOfPixels(4000, places), size_t(width), size_t(height), size_t(left), size_t(top), places});
        }
    }
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("screens"));
    const QByteArray photo = fixtures::read(
        fixtures::make(folder, QStringLiteral("photo.gif"), {"-size", "600x400", "pattern:checkerboard", "-colors", "4"}));
    ASSERT_FALSE(photo.isEmpty());
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CGImageSourceRef source = CGImageSource::createWithData(c.gif);
        ASSERT_EQ(source->count(), c.places.size());
        const CGImageRef last = source->createImageAtIndex(c.places.size() - 1);
        ASSERT_TRUE(last) << source->error().localizedFailureReason().toStdString();
        ASSERT_EQ(last->width(), c.width);
        ASSERT_EQ(last->height(), c.height);
        ASSERT_EQ(last->bitsPerPixel(), 32u);
        std::vector<bool> red(c.width * c.height);
        for (const auto &[x, y] : c.places)
            red[(y - c.top) * c.width + (x - c.left)] = true;
        size_t wrong = 0;
        for (size_t y = 0; y < c.height; ++y)
            for (size_t x = 0; x < c.width; ++x) {
                const uint8_t *p = last->row(y) + 4 * x;
                wrong += red[y * c.width + x] ? (p[0] != 255 || p[1] != 0 || p[2] != 0 || p[3] != 255) : p[3] != 0;
            }
        EXPECT_EQ(wrong, 0u);
    }
    const CGImageRef expected = CGImageSource::createWithData(photo)->createImageAtIndex(0);
    ASSERT_TRUE(expected);
    for (const quint16 side : {quint16(23170), quint16(23171), quint16(30000), quint16(65535)}) {
        SCOPED_TRACE(testing::Message() << "the photo on a screen of " << side << " × " << side);
        QByteArray vast = photo;
        putLE16(vast, 6, side);
        putLE16(vast, 8, side);
        const CGImageSourceRef source = CGImageSource::createWithData(vast);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        ASSERT_EQ(image->width(), 600u);
        ASSERT_EQ(image->height(), 400u);
        ASSERT_EQ(image->bytesPerRow(), expected->bytesPerRow());
        size_t wrong = 0;
        for (size_t y = 0; y < 400; ++y)
            wrong += std::memcmp(image->row(y), expected->row(y), expected->bytesPerRow()) != 0;
        EXPECT_EQ(wrong, 0u) << "rows differ";
    }
}

// An RGB directory of `width` × `height` stored as it is at `data` (kData + offset), every
// sample `value`, with the subfile type `subfileType` (1: a reduced copy of another image).
std::vector<TiffEntry> tiffDirectory(quint32 subfileType, quint32 width, quint32 height, quint32 data)
{
    return {{254, 4, {subfileType}}, {256, 4, {width}}, {257, 4, {height}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},
            {262, 3, {2}},           {273, 4, {data}},  {277, 3, {3}},      {278, 4, {height}}, {279, 4, {width * height * 3}}};
}

// A TIFF's photo is its first directory at full resolution, wherever it lies: a reduced preview
// before it is not the photo, and a file whose every directory is reduced is the first of them.
// The pixels are those ImageMagick reads from that directory.
TEST(DecoderAllocation, TiffPhotoIsItsFirstFullResolutionDirectory)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("directories"));
    // RGB samples that tell the pictures apart and every pixel from its neighbours.
    auto picture = [](quint32 width, quint32 height, int seed) {
        QByteArray samples(qsizetype(width) * height * 3, '\0');
        for (qsizetype i = 0; i < samples.size(); ++i)
            samples[i] = char((i * 7 + i / (width * 3) * 13 + seed) & 0xff);
        return samples;
    };
    const QByteArray preview = picture(150, 100, 90), page = picture(600, 400, 0), second = picture(300, 200, 40);
    const quint32 afterPreview = kData + quint32(preview.size());
    struct DirectoryCase
    {
        const char *name;
        QByteArray tiff;
        size_t count, photoDirectory; // directories, and the photo's among them
    };
    const std::vector<DirectoryCase> cases = {
        {"its only directory reduced", tiffByHand(tiffDirectory(1, 600, 400, kData), page), 1, 0},
        {"a preview before its page",
         tiffDirectoriesByHand({tiffDirectory(1, 150, 100, kData), tiffDirectory(0, 600, 400, afterPreview)}, preview + page, true), 2, 1},
        {"a preview before its page and a second page",
         tiffDirectoriesByHand({tiffDirectory(1, 150, 100, kData), tiffDirectory(0, 600, 400, afterPreview),
                                tiffDirectory(0, 300, 200, afterPreview + quint32(page.size()))},
                               preview + page + second, true), 3, 1},
        {"every directory reduced",
         tiffDirectoriesByHand({tiffDirectory(1, 150, 100, kData), tiffDirectory(1, 600, 400, afterPreview)}, preview + page, true), 2, 0},
    };
    for (const DirectoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/directories.tif"), output = folder + QStringLiteral("/reference.ppm");
        ASSERT_TRUE(fixtures::write(path, c.tiff));
        const Reference photo = referenceDecode(
            QStringLiteral("convert"), {QStringLiteral("%1[%2]").arg(path).arg(c.photoDirectory), "-depth", "8", output}, output);
        ASSERT_GT(photo.width, 0u);
        const CGImageSourceRef source = CGImageSource::createWithData(c.tiff);
        EXPECT_EQ(source->count(), c.count);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        EXPECT_EQ(samplesDifferingFrom(image, photo), 0u);
    }
}

// A TIFF of `side` × `side` 8-bit gray under LZW in tiles of 256 × 256, of which one is there
// (and named), the other tiles' offsets left out.
QByteArray tiledTiffOfSide(quint32 side)
{
    return tiffByHand({{256, 4, {side}}, {257, 4, {side}}, {258, 3, {8}}, {259, 3, {5}}, {262, 3, {1}}, {277, 3, {1}},
                       {322, 3, {256}}, {323, 3, {256}}, {324, 4, {kData}}, {325, 4, {16}}},
                      filler(16));
}

// A file whose header names an image beyond the size limits is told too large, whatever its
// format and coding, before anything is judged of its data (which here could not fill such an
// image either).
TEST(DecoderAllocation, SidesBeyondTheLimitReadTooLarge)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("beyond"));
    const QStringList gray = {"-size", "64x64", "xc:gray50"};
    const auto jpegSides = [](QByteArray &jpeg) { return raiseJpegSidesTo(jpeg, 65535); };
    // A BMP's sides made `side` × |side| (a negative height for rows stored top first), in the
    // 16-bit fields of OS/2's first header or the 32-bit ones of the others.
    const auto bmpSides = [](qint32 side) {
        return [side](QByteArray &bmp) {
            if (qFromLittleEndian<quint32>(bmp.constData() + 14) == 12) {
                putLE16(bmp, 18, quint16(side));
                putLE16(bmp, 20, quint16(side));
            } else {
                putLE32(bmp, 18, quint32(std::abs(side)));
                putLE32(bmp, 22, quint32(side));
            }
            return true;
        };
    };
    struct BeyondCase
    {
        const char *name;
        std::function<QByteArray()> make;
    };
    const std::vector<BeyondCase> cases = {
        {"JPEG, baseline", [&] { return patched(folder, "b.jpg", gray, jpegSides); }},
        {"JPEG, progressive", [&] { return patched(folder, "p.jpg", gray + QStringList{"-interlace", "JPEG"}, jpegSides); }},
        {"JPEG, arithmetic-coded", [&] {
             QByteArray jpeg = arithmeticJpeg(128);
             return jpegSides(jpeg) ? jpeg : QByteArray();
         }},
        {"JPEG, arithmetic-coded, progressive", [&] {
             QByteArray jpeg = jpegOf({128, 128, 3, true, true, 0, [](int x, int y, int c) { return (x ^ y) + c; }});
             return jpegSides(jpeg) ? jpeg : QByteArray();
         }},
        {"BMP, stored, 30000 on a side", [&] { return patched(folder, "s.bmp", gray, bmpSides(30000)); }},
        {"BMP, stored, 65000 on a side", [&] { return patched(folder, "s.bmp", gray, bmpSides(65000)); }},
        {"BMP, stored top-down, 30000 on a side", [&] { return patched(folder, "s.bmp", gray, bmpSides(-30000)); }},
        {"BMP, run-length", [&] {
             return patched(folder, "r.bmp", gray + QStringList{"-type", "palette", "-compress", "RLE", "-define", "bmp:format=bmp3"},
                            bmpSides(30000));
         }},
        {"BMP, bit fields", [&] {
             return patched(folder, "a.bmp", gray + QStringList{"-alpha", "on", "-define", "bmp:format=bmp4"}, bmpSides(30000));
         }},
        {"BMP, OS/2 header", [&] {
             return patched(folder, "o.bmp", gray + QStringList{"-define", "bmp:format=bmp2"}, bmpSides(30000));
         }},
        {"PNG", [] { return pngLarge(30000); }},
        {"Windows icon, PNG", [] { return icon(pngLarge(30000)); }},
        // A frame that fills its screen: the screen is the picture.
        {"GIF", [] { return gifOnLargeScreen(65535, QByteArray("\x02\x02\x44\x01\x00", 5), 65535); }},
        {"TIFF", [] { return tiffLarge(5, 30000); }},
        {"TIFF, a preview before a page beyond the limits", [] {
             const QByteArray preview(150 * 100 * 3, '\x40');
             return tiffDirectoriesByHand({tiffDirectory(1, 150, 100, kData), tiffDirectory(0, 30000, 30000, kData)},
                                          preview, true);
         }},
        {"TIFF in tiles, 30000 on a side", [] { return tiledTiffOfSide(30000); }},
        {"TIFF in tiles, 65000 on a side", [] { return tiledTiffOfSide(65000); }},
        {"DNG, its sensor data 65000 on a side, beyond libraw's own limit", [] { return dngByHand(true); }},
        // libtiff tells of memory after it finds the arrays beyond the file: the size comes first.
        {"TIFF of 30 million rows, its strip arrays beyond the file", [] { return tiffStripArraysBeyondTheFile(); }},
        {"JPEG 2000", [&] { return patched(folder, "c.j2k", gray, [](QByteArray &j2k) { return raiseJ2kSidesTo(j2k, 30000); }); }},
        {"HEIC", [&] { return patched(folder, "h.heic", gray, [](QByteArray &heif) { return raiseHeifSidesTo(heif, 30000); }); }},
        // libheif composes an overlay on the canvas its description declares, whatever its
        // extents say.
        {"HEIC, an overlay canvas of 30000 × 30000", [] { return heifOverlay(smallHeifTile(), {30000, 30000, {{10, 20}}}); }},
        {"HEIC, an overlay canvas of 30000 × 30000 whose extents say 64 × 64",
         [] { return heifOverlay(smallHeifTile(), {30000, 30000, {{10, 20}}, {0, 0, 0, 0xffff}, true, 64, 64}); }},
    };
    for (const BeyondCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        ASSERT_FALSE(file.isEmpty());
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceTooLarge))
            << source->error().localizedFailureReason().toStdString();
    }
}

// An overlay's canvas is read whatever the size of the file's data (its fill colour is all the
// data it takes) and costs at most twice its own pixels in 8-bit RGBA, whatever the depth of
// the images on it and the container's turn: the canvas libheif would make and convert (through
// 16-bit planes for images of more than 8 bits) is made once. The canvas is 8-bit RGB, the
// image in its place.
TEST(DecoderAllocation, OverlayCanvasCostsAtMostTwiceItsPixels)
{
    if (!largestallocation::canMeasurePeak())
        GTEST_SKIP() << "the sanitizer's runtime serves the allocations";
    const auto pattern = [](int x, int y, int c) { return (x * 3 + y * 7 + c * 60) % 256; };
    const QByteArray tile = heifOfTile(64, pattern);
    const QByteArray deepTile = heifOfTile(64, [&](int x, int y, int c) { return pattern(x, y, c) * 4; }, 10);
    ASSERT_FALSE(tile.isEmpty());
    ASSERT_FALSE(deepTile.isEmpty());
    // A canvas just larger than the smallest such file's data could fill as a picture of its own.
    const QByteArray smallest = heifOverlay(smallHeifTile(), {1, 1, {{0, 0}}});
    ASSERT_FALSE(smallest.isEmpty());
    const auto side = quint32(std::ceil(std::sqrt(double(smallest.size() + 8) * double(platform::kFlatPixelsPerByte)))) + 1;
    const std::array<quint16, 4> fill = {0x2000, 0x8000, 0xc000, 0xffff};
    const struct
    {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"an 8-bit image on 3000 × 2000", heifOverlay(tile, {3000, 2000, {{100, 50}}})},
        {"a 10-bit image on 3000 × 2000", heifOverlay(deepTile, {3000, 2000, {{100, 50}}})},
        {"an 8-bit image on 3000 × 2000, turned 90°", heifOverlay(tile, {3000, 2000, {{100, 50}}, fill, true, 0, 0, 1})},
        {"a 10-bit image on 3000 × 2000, turned 90°", heifOverlay(deepTile, {3000, 2000, {{100, 50}}, fill, true, 0, 0, 1})},
        {"a canvas beyond what the file's data could fill", heifOverlay(smallHeifTile(), {side, side, {{100, 50}}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        largestallocation::resetPeak();
        const CGImageRef image = source->createImageAtIndex(0);
        const size_t peak = largestallocation::peakSinceReset();
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        const size_t pixels = image->width() * image->height();
        EXPECT_EQ(image->bitsPerPixel(), 24u);
        EXPECT_LE(peak, 2 * 4 * pixels) << peak / (1 << 20) << " MB for a canvas of " << pixels / 1000000 << " megapixels";
        // The fill at the canvas's far corner, the image's first pixel at its place.
        const bool turned = image->width() < image->height();
        EXPECT_EQ(fixtures::pixel8(image, image->width() - 1, image->height() - 1), (std::vector<int>{0x20, 0x80, 0xc0}));
        if (!turned && c.file.size() > smallest.size() + 64) {
            const std::vector<int> placed = fixtures::pixel8(image, 100, 50);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(placed[size_t(k)], pattern(0, 0, k), 12);
        }
    }
}

// Tiled JPEG 2000 files decode to the very pixels they were written from, every tile in its
// place: edge tiles cut by the image's sides, 8 and 16 bits, alpha, bare codestreams and JP2.
TEST(DecoderAllocation, TiledJpeg2000DecodesEveryTile)
{
    auto pattern = [](int x, int y, int c) { return (x * 7 + y * 13 + c * 61 + (x * y) % 17) & 0xff; };
    auto deep = [](int x, int y, int c) { return (x * 331 + y * 977 + c * 4099) & 0xffff; };
    struct TiledCase
    {
        const char *name;
        Jpeg2000Picture picture;
    };
    const std::vector<TiledCase> cases = {
        {"RGB, 8 bits, tiles of 64, codestream", {300, 200, 3, 8, 64, false, pattern}},
        {"RGBA, 8 bits, tiles of 128, JP2", {260, 130, 4, 8, 128, true, pattern}},
        {"gray and alpha, 16 bits, tiles of 96, JP2", {200, 150, 2, 16, 96, true, deep}},
        {"RGB, 8 bits, one tile, JP2", {120, 90, 3, 8, 0, true, pattern}},
    };
    for (const TiledCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = jpeg2000(c.picture);
        ASSERT_FALSE(file.isEmpty());
        const CGImageRef image = CGImageSource::createWithData(file)->createImageAtIndex(0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), size_t(c.picture.width));
        ASSERT_EQ(image->height(), size_t(c.picture.height));
        const size_t bytes = c.picture.precision > 8 ? 2 : 1;
        ASSERT_EQ(image->bitsPerPixel(), size_t(c.picture.components) * bytes * 8);
        int wrong = 0;
        for (int y = 0; y < c.picture.height; ++y)
            for (int x = 0; x < c.picture.width; ++x)
                for (int k = 0; k < c.picture.components; ++k) {
                    const uint8_t *at = image->row(size_t(y)) + (size_t(x) * size_t(c.picture.components) + size_t(k)) * bytes;
                    int v = at[0];
                    if (bytes == 2) {
                        quint16 wide;
                        std::memcpy(&wide, at, 2);
                        v = wide;
                    }
                    wrong += v != c.picture.value(x, y, k);
                }
        EXPECT_EQ(wrong, 0);
    }
}

// Memory that runs out while a valid file is decoded is told as such, with the image's size,
// not taken for damage; the same file then decodes once memory is there again.
TEST(DecoderAllocation, MemoryRunningOutIsNotDamage)
{
    REQUIRE_IMAGE_TOOLS();
    if (!largestallocation::canFailRequests())
        GTEST_SKIP() << "the sanitizer's runtime serves the allocations";
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("memory"));
    const QStringList photo = {"-size", "640x480", "plasma:", "-depth", "8"};
    struct MemoryCase
    {
        const char *name;
        std::function<QByteArray()> make;
    };
    const std::vector<MemoryCase> cases = {
        {"JPEG 2000", [] { return jpeg2000({640, 480, 3, 8, 0, true, [](int x, int y, int c) { return (x + y + c) & 0xff; }}); }},
        {"TIFF", [&] { return fixtures::read(fixtures::make(folder, "p.tif", photo + QStringList{"-compress", "lzw"})); }},
        {"PNG", [&] { return fixtures::read(fixtures::make(folder, "p.png", photo)); }},
        {"GIF", [&] { return fixtures::read(fixtures::make(folder, "p.gif", photo)); }},
    };
    for (const MemoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        ASSERT_FALSE(file.isEmpty());
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        largestallocation::failRequestsAbove(256 * 1024);
        const CGImageRef refused = source->createImageAtIndex(0);
        largestallocation::failRequestsAbove(0);
        EXPECT_FALSE(refused);
        const MCError error = source->error();
        EXPECT_TRUE(error.is(MCImageSourceErrorDomain, kMCImageSourceOutOfMemory)) << error.localizedFailureReason().toStdString();
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("640 × 480")))
            << error.localizedFailureReason().toStdString();
        EXPECT_TRUE(source->createImageAtIndex(0));
    }
    // A file that is damaged stays so, also where the library tells of memory on the way.
    const std::vector<MemoryCase> damaged = {
        {"JPEG 2000, codestream cut short", [] { return j2kCutShort(); }},
        {"TIFF, a tile beyond libtiff's limit", [] { return tiffTileBeyondTheLimit(); }},
        {"TIFF, LZW strips cut short", [&] {
             const QByteArray tiff = fixtures::read(fixtures::make(folder, "s.tif", photo + QStringList{"-compress", "lzw"}));
             return tiff.left(tiff.size() / 2);
         }},
        {"TIFF, LZW tiles cut short", [&] {
             const QByteArray tiff = fixtures::read(fixtures::make(
                 folder, "t.tif", photo + QStringList{"-compress", "lzw", "-define", "tiff:tile-geometry=64x64"}));
             return tiff.left(tiff.size() * 9 / 10);
         }},
        // Not taken from the preview it holds.
        {"DNG, cut inside its sensor data", [] {
             const QByteArray dng = dngByHand();
             return dng.left(dng.size() / 10);
         }},
    };
    for (const MemoryCase &c : damaged) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        ASSERT_GT(file.size(), 8);
        const CGImageSourceRef cut = CGImageSource::createWithData(file);
        EXPECT_FALSE(cut->createImageAtIndex(0));
        EXPECT_TRUE(cut->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
            << cut->error().localizedFailureReason().toStdString();
    }
    // The whole DNG develops from its sensor data.
    const CGImageRef developed = CGImageSource::createWithData(dngByHand())->createImageAtIndex(0);
    ASSERT_TRUE(developed);
    EXPECT_EQ(developed->width(), 400u);
}

// A JPEG 2000 thumbnail decoded at reduced size that finds no memory for what it needs is not
// decoded again at full size, which needs more still. In a process of its own: requests over
// 256 kB fail (openjpeg's 1 MB stream buffer among them, once a try), and the address space is
// capped a megabyte above what the process uses, below the 1.4 MB the reduced decode would
// hold. The exit status: 0 when memory ran out in one try.
int starvedReducedJpeg2000()
{
    const CGImageSourceRef source = CGImageSource::createWithData(
        jpeg2000({1600, 1200, 3, 8, 0, true, [](int x, int y, int c) { return (x ^ y ^ c) & 0xff; }}));
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 2;
    size_t used = 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            used = line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    rlimit original{};
    if (used == 0 || getrlimit(RLIMIT_AS, &original) != 0)
        return 2;
    rlimit capped = original;
    capped.rlim_cur = used + (1 << 20);
    largestallocation::countRequestsAbove(1000000);
    largestallocation::failRequestsAbove(256 * 1024);
    const bool isCapped = setrlimit(RLIMIT_AS, &capped) == 0;
    const CGImageRef image = source->createThumbnailAtIndex(
        0, {{kCGImageSourceCreateThumbnailFromImageAlways, true}, {kCGImageSourceThumbnailMaxPixelSize, 400}});
    setrlimit(RLIMIT_AS, &original);
    largestallocation::failRequestsAbove(0);
    const size_t tries = largestallocation::countedRequests();
    largestallocation::countRequestsAbove(0);
    const bool outOfMemory = source->error().is(MCImageSourceErrorDomain, kMCImageSourceOutOfMemory);
    return isCapped && !image && outOfMemory && tries == 1 ? 0 : 1;
}

// The child of a death test, which may leave by _Exit, works in its parent's root, which the
// parent removes, rather than making one of its own.
// What libraw says of a damaged camera file ("Unexpected end of file") goes to the raw
// decoder's logging category, never straight to the standard error stream.
QStringList g_rawLogLines;

TEST(DecoderAllocation, DamagedRawIsToldInTheLogNotOnStandardError)
{
    const QByteArray dng = dngByHand();
    const QByteArray cut = dng.left(dng.size() / 10);
    QLoggingCategory::setFilterRules(QStringLiteral("quillonx.platform.imageio.raw.debug=true"));
    g_rawLogLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (QLatin1String(context.category) == QLatin1String("quillonx.platform.imageio.raw"))
            g_rawLogLines << text;
    });
    bool decoded = false;
    QByteArray text;
    const bool caught = printedOnStandardError(
        [&] {
            const CGImageSourceRef source = CGImageSource::createWithData(cut);
            decoded = source && source->createImageAtIndex(0);
        },
        &text);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(caught);

    EXPECT_FALSE(decoded);
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    EXPECT_TRUE(g_rawLogLines.join('\n').contains(QStringLiteral("Unexpected end of file")))
        << g_rawLogLines.join('\n').toStdString();
}

TEST(TestMain, DeathTestChildWorksInItsParentsRoot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_FALSE(testsupport::temporaryRoot().isEmpty());
    // The parent's root goes down through the environment: the child runs this body again and
    // keeps the value it inherited.
    setenv("QUILLONX_PARENT_TEST_ROOT", testsupport::temporaryRoot().toUtf8().constData(), 0);
    EXPECT_EXIT(std::_Exit(testsupport::temporaryRoot() == qEnvironmentVariable("QUILLONX_PARENT_TEST_ROOT") ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    unsetenv("QUILLONX_PARENT_TEST_ROOT");
}

TEST(DecoderAllocation, Jpeg2000ThumbnailStarvedAtReducedSizeIsNotDecodedWhole)
{
    if (!largestallocation::canFailRequests())
        GTEST_SKIP() << "the sanitizer's runtime serves the allocations";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(starvedReducedJpeg2000()), ::testing::ExitedWithCode(0), "");
}

} // namespace

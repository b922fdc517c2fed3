#include "tests/platform/imageio/DecoderFixtures.h"
#include "tests/platform/imageio/ImageFixtures.h"

#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"

#include <QtEndian>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTiledRgbaFile.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// Every coding a decoder states is read from a small file made in that coding, and refused
// when its sides are raised far beyond its data (asking for little memory on the way) or when
// the file is cut short. The tables below are keyed by coding; a coding stated without a case
// fails the first test, so a decoder that learns a coding brings its cases with it.
using namespace decoderfixtures;

namespace {

// A side length of the pictures, and the sides they are raised to.
constexpr int kSide = 64;
constexpr quint32 kRaised = 20000;

// A deterministic picture with some noise in it, so no coding squeezes it to nothing.
int sample(int x, int y, int c)
{
    quint32 state = quint32((y * 977 + x) * 3 + c) * 2654435761u;
    return (x * 3 + y * 2 + c * 60 + int((state ^ (state >> 15)) & 0x1f)) & 0xff;
}

// ---- writers

// A gray PNG of kSide × kSide at `depth` bits, its rows in order or interlaced.
QByteArray pngOf(int depth, bool interlaced)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, kSide, kSide, depth, PNG_COLOR_TYPE_GRAY,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int rowBytes = (kSide * depth + 7) / 8;
    std::vector<QByteArray> rows(kSide, QByteArray(rowBytes, '\0'));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int value = sample(x, y, 0);
            if (depth == 16) {
                rows[size_t(y)][2 * x] = char(value);
                rows[size_t(y)][2 * x + 1] = char(x);
            } else if (depth == 8) {
                rows[size_t(y)][x] = char(value);
            } else {
                const int perByte = 8 / depth, shift = (perByte - 1 - x % perByte) * depth;
                rows[size_t(y)][x / perByte] = char(uchar(rows[size_t(y)][x / perByte]) | ((value >> (8 - depth)) << shift));
            }
        }
        pointers.push_back(reinterpret_cast<png_bytep>(rows[size_t(y)].data()));
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The TIFF libtiff wrote (little-endian, one directory) with its directory and the values
// stored beside it moved before the pixels, as most writers place them: a cut then leaves the
// directory whole and falls in the strips or tiles. libtiff writes them after the pixels.
QByteArray directoryFirst(const QByteArray &tiff)
{
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(tiff.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(tiff.constData() + at); };
    auto valueBytes = [](quint16 type, quint32 count) {
        const int size = type == 3 || type == 8 ? 2 : type == 4 || type == 9 || type == 11 ? 4
                         : type == 5 || type == 10 || type == 12 ? 8 : 1;
        return qint64(size) * count;
    };
    const qsizetype ifd = u32(4);
    const int entries = u16(ifd);
    qsizetype tailStart = ifd;
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (valueBytes(u16(entry + 2), u32(entry + 4)) > 4)
            tailStart = std::min<qsizetype>(tailStart, u32(entry + 8));
    }
    const QByteArray tail = tiff.mid(tailStart), pixels = tiff.mid(8, tailStart - 8);
    QByteArray out = tiff.left(8) + tail + pixels;
    const auto moved = [&](quint32 offset) { return quint32(offset - tailStart + 8); };
    const qsizetype newIfd = moved(quint32(ifd));
    putLE32(out, 4, quint32(newIfd));
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = newIfd + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(out.constData() + entry);
        const quint16 type = qFromLittleEndian<quint16>(out.constData() + entry + 2);
        const quint32 count = qFromLittleEndian<quint32>(out.constData() + entry + 4);
        qsizetype values = entry + 8;
        if (valueBytes(type, count) > 4) {
            values = moved(qFromLittleEndian<quint32>(out.constData() + entry + 8));
            putLE32(out, entry + 8, quint32(values));
        }
        if (tag != TIFFTAG_STRIPOFFSETS && tag != TIFFTAG_TILEOFFSETS)
            continue;
        for (quint32 k = 0; k < count; ++k) {
            if (type == 3)
                putLE16(out, values + 2 * k, quint16(qFromLittleEndian<quint16>(out.constData() + values + 2 * k) + tail.size()));
            else
                putLE32(out, values + 4 * k, quint32(qFromLittleEndian<quint32>(out.constData() + values + 4 * k) + tail.size()));
        }
    }
    return out;
}

// A TIFF of kSide × kSide under `compression`, in strips of 8 rows or tiles of 16 × 16, its
// samples chunky or planar, its directory before its pixels: 8-bit RGB; 1-bit (white is zero)
// for the fax codes and JBIG (one strip: libtiff's JBIG writes no more); LogLuv of float RGB
// for SGILog and SGILog24, but luminance alone (LogL) for SGILog in tiles.
QByteArray tiffOf(const QString &folder, quint16 compression, bool tiled, bool planar)
{
    const bool bilevel = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 ||
                         compression == COMPRESSION_JBIG;
    const bool logLuv = compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24;
    const bool logL = compression == COMPRESSION_SGILOG && tiled;
    const int rowsPerStrip = compression == COMPRESSION_JBIG ? kSide : 8;
    const QString path = folder + QStringLiteral("/c%1-%2-%3.tif").arg(compression).arg(tiled).arg(planar);
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return {};
    const int spp = bilevel || logL ? 1 : 3;
    const int bytesPerSample = logLuv ? 4 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : bytesPerSample * 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE
                                           : logL   ? PHOTOMETRIC_LOGL
                                           : logLuv ? PHOTOMETRIC_LOGLUV
                                                    : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (logLuv) {
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    }
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }
    // Samples of plane `p` (every sample when chunky) of rows [y0, y0 + rows) and columns
    // [x0, x0 + columns), packed as the file stores them.
    auto block = [&](int p, int x0, int y0, int columns, int rows) {
        const int perPixel = planar ? 1 : spp;
        const int rowBytes = bilevel ? (columns + 7) / 8 : columns * perPixel * bytesPerSample;
        QByteArray bytes(rowBytes * rows, '\0');
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const int value = sample(x0 + x, y0 + y, planar ? p : c);
                    const int at = y * rowBytes + (x * perPixel + c) * bytesPerSample;
                    if (bilevel) {
                        bytes[y * rowBytes + x / 8] = char(uchar(bytes[y * rowBytes + x / 8]) | ((value >> 7) << (7 - x % 8)));
                    } else if (logLuv) {
                        const float f = float(value) / 255.0f;
                        std::memcpy(bytes.data() + at, &f, sizeof f);
                    } else {
                        bytes[at] = char(value);
                    }
                }
        return bytes;
    };
    bool written = true;
    const int planes = planar ? spp : 1;
    for (int p = 0; p < planes; ++p) {
        if (tiled) {
            for (int y = 0; y < kSide; y += 16)
                for (int x = 0; x < kSide; x += 16) {
                    QByteArray tile = block(p, x, y, 16, 16);
                    written = written && TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, quint32(x), quint32(y), 0, uint16_t(p)),
                                                              tile.data(), tile.size()) >= 0;
                }
        } else {
            for (int y = 0; y < kSide; y += rowsPerStrip) {
                QByteArray strip = block(p, 0, y, kSide, rowsPerStrip);
                written = written && TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, quint32(y), uint16_t(p)),
                                                           strip.data(), strip.size()) >= 0;
            }
        }
    }
    TIFFClose(tiff);
    return written ? directoryFirst(fixtures::read(path)) : QByteArray();
}

// A gray TIFF of kSide × kSide in strips of 8 rows written by hand under a code libtiff reads
// but does not write: NeXT (2-bit pixels, each row stored whole after a zero byte) or
// ThunderScan (4-bit pixels, a byte each: the top two bits 11 and the value).
QByteArray grayTiffByHand(quint16 compression)
{
    const bool tiled = false;
    const bool next = compression == COMPRESSION_NEXT;
    auto rowsOf = [&](int x0, int y0, int columns, int rows) {
        QByteArray bytes;
        for (int y = y0; y < y0 + rows; ++y) {
            if (next) {
                QByteArray row(columns / 4, '\0');
                for (int x = 0; x < columns; ++x)
                    row[x / 4] = char(uchar(row[x / 4]) | ((sample(x0 + x, y, 0) >> 6) << (6 - 2 * (x % 4))));
                bytes += '\0' + row;
            } else {
                for (int x = 0; x < columns; ++x)
                    bytes += char(0xc0 | (sample(x0 + x, y, 0) >> 4));
            }
        }
        return bytes;
    };
    QByteArray data;
    std::vector<quint32> offsets, counts;
    const int side = tiled ? 16 : kSide, rows = tiled ? 16 : 8;
    for (int y = 0; y < kSide; y += rows)
        for (int x = 0; x < kSide; x += side) {
            const QByteArray part = rowsOf(x, y, side, rows);
            offsets.push_back(kData + quint32(data.size()));
            counts.push_back(quint32(part.size()));
            data += part;
        }
    std::vector<TiffEntry> entries = {{256, 4, {quint32(kSide)}}, {257, 4, {quint32(kSide)}},
                                      {258, 3, {next ? 2u : 4u}}, {259, 3, {compression}},
                                      {262, 3, {PHOTOMETRIC_MINISBLACK}}, {277, 3, {1}}};
    if (tiled)
        entries.insert(entries.end(), {{322, 3, {16}}, {323, 3, {16}}, {324, 4, offsets}, {325, 4, counts}});
    else
        entries.insert(entries.end(), {{273, 4, offsets}, {278, 3, {8}}, {279, 4, counts}});
    std::sort(entries.begin(), entries.end(), [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
    return tiffByHand(entries, data);
}

// A bilevel TIFF of kSide × kSide under CCITT RLEW (libtiff's writer does not align its rows),
// in strips of 8 rows or tiles of 16 × 16: each row a white run of none, then Modified Huffman
// runs of 8 pixels, black and white in turn, then padded to a 16-bit word. (Its codes end 3 or
// 4 bits past a word, so the padding is longer than libtiff's look-ahead: its reader takes the
// bits it holds beyond a row's end for padding, and a row padded by fewer loses the first bits
// of the next, its rows then coming out too long.)
QByteArray rlewTiff(bool tiled)
{
    const int columns = tiled ? 16 : kSide, rows = tiled ? 16 : 8;
    const char *const kWhite0 = "00110101", *const kWhite8 = "10011", *const kBlack8 = "000101";
    auto rowOf = [&](int) {
        std::string bits = kWhite0;
        bool white = false;
        for (int x = 0; x < columns; x += 8, white = !white)
            bits += white ? kWhite8 : kBlack8;
        bits.resize((bits.size() + 15) / 16 * 16, '0');
        QByteArray bytes(qsizetype(bits.size() / 8), '\0');
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1')
                bytes[qsizetype(i / 8)] = char(uchar(bytes[qsizetype(i / 8)]) | (0x80 >> (i % 8)));
        return bytes;
    };
    QByteArray data;
    std::vector<quint32> offsets, counts;
    for (int y = 0; y < kSide; y += rows)
        for (int x = 0; x < kSide; x += columns) {
            QByteArray part;
            for (int r = 0; r < rows; ++r)
                part += rowOf(y + r);
            offsets.push_back(kData + quint32(data.size()));
            counts.push_back(quint32(part.size()));
            data += part;
        }
    std::vector<TiffEntry> entries = {{256, 4, {quint32(kSide)}}, {257, 4, {quint32(kSide)}}, {258, 3, {1}},
                                      {259, 3, {COMPRESSION_CCITTRLEW}}, {262, 3, {PHOTOMETRIC_MINISWHITE}},
                                      {277, 3, {1}}};
    if (tiled)
        entries.insert(entries.end(), {{322, 3, {16}}, {323, 3, {16}}, {324, 4, offsets}, {325, 4, counts}});
    else
        entries.insert(entries.end(), {{273, 4, offsets}, {278, 3, {8}}, {279, 4, counts}});
    std::sort(entries.begin(), entries.end(), [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
    return tiffByHand(entries, data);
}

// An old-style JPEG TIFF of kSide × kSide: one strip that is a whole JPEG stream written by
// libjpeg (YCbCr, subsampled 2 × 2), which the JPEGInterchangeFormat tags point at too.
QByteArray oldStyleJpegTiff()
{
    const QByteArray jpeg = jpegOf({kSide, kSide, 3, false, false, 0, sample});
    const quint32 size = quint32(jpeg.size());
    return tiffByHand({{256, 4, {quint32(kSide)}}, {257, 4, {quint32(kSide)}}, {258, 3, {8, 8, 8}},
                       {259, 3, {COMPRESSION_OJPEG}}, {262, 3, {PHOTOMETRIC_YCBCR}}, {273, 4, {kData}},
                       {277, 3, {3}}, {278, 4, {quint32(kSide)}}, {279, 4, {size}}, {513, 4, {kData}},
                       {514, 4, {size}}, {530, 3, {2, 2}}},
                      jpeg);
}

// An OpenEXR file of kSide × kSide RGBA halves under `compression`, in scan lines or tiles of
// 16 × 16.
QByteArray exrOf(const QString &folder, Imf::Compression compression, bool tiled)
{
    const QString path = folder + QStringLiteral("/c%1-%2.exr").arg(int(compression)).arg(tiled);
    std::vector<Imf::Rgba> pixels(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels[size_t(y * kSide + x)] = Imf::Rgba(sample(x, y, 0) / 255.0f, sample(x, y, 1) / 255.0f,
                                                      sample(x, y, 2) / 255.0f, 1.0f);
    try {
        Imf::Header header(kSide, kSide);
        header.compression() = compression;
        if (tiled) {
            Imf::TiledRgbaOutputFile file(path.toLocal8Bit().constData(), header, Imf::WRITE_RGBA, 16, 16,
                                          Imf::ONE_LEVEL);
            file.setFrameBuffer(pixels.data(), 1, kSide);
            file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
        } else {
            Imf::RgbaOutputFile file(path.toLocal8Bit().constData(), header, Imf::WRITE_RGBA);
            file.setFrameBuffer(pixels.data(), 1, kSide);
            file.writePixels(kSide);
        }
    } catch (...) {
        return {};
    }
    return fixtures::read(path);
}

// A JPEG XL image of 1024 × 1024 gray, lossless, as a bare codestream or in the container.
// (Of that side the size header stores the height in 13 bits after a 2-bit selector, the width
// following by a 1:1 ratio; raiseJxlSides changes it in place.)
QByteArray jxlOf(bool container)
{
    constexpr uint32_t kJxlSide = 1024;
    QByteArray pixels(kJxlSide * kJxlSide, Qt::Uninitialized);
    for (uint32_t y = 0; y < kJxlSide; ++y)
        for (uint32_t x = 0; x < kJxlSide; ++x)
            pixels[qsizetype(y * kJxlSide + x)] = char(sample(int(x % kSide), int(y % kSide), 0));
    return grayJxl(kJxlSide, pixels, container, 1);
}

// BMP files written by hand: kSide × kSide, rows from the bottom up.
enum class Bmp { Stored, Rle8, Rle4, Bitfields, Os2 };

// With `os2Second`, OS/2's second header (64 bytes: the 40 of Windows', then OS/2's own
// fields, left zero).
QByteArray bmpOf(Bmp kind, bool os2Second = false)
{
    const bool os2 = kind == Bmp::Os2;
    const int bits = kind == Bmp::Rle8 ? 8 : kind == Bmp::Rle4 ? 4 : kind == Bmp::Bitfields ? 16 : 24;
    const int colours = bits <= 8 ? 1 << bits : 0;
    QByteArray header(os2 ? 12 : os2Second ? 64 : 40, '\0');
    putLE32(header, 0, quint32(header.size()));
    if (os2) {
        putLE16(header, 4, kSide);
        putLE16(header, 6, kSide);
        putLE16(header, 8, 1);
        putLE16(header, 10, quint16(bits));
    } else {
        putLE32(header, 4, kSide);
        putLE32(header, 8, kSide);
        putLE16(header, 12, 1);
        putLE16(header, 14, quint16(bits));
        putLE32(header, 16, kind == Bmp::Rle8 ? 1 : kind == Bmp::Rle4 ? 2 : kind == Bmp::Bitfields ? 3 : 0);
        putLE32(header, 32, quint32(colours));
    }
    QByteArray table;
    for (int i = 0; i < colours; ++i)
        table += QByteArray(1, char(i * 255 / (colours - 1))) + char(i * 7) + char(255 - i * 255 / (colours - 1)) + '\0';
    if (kind == Bmp::Bitfields) {
        table = QByteArray(12, '\0');
        putLE32(table, 0, 0xf800);
        putLE32(table, 4, 0x07e0);
        putLE32(table, 8, 0x001f);
    }
    QByteArray pixels;
    for (int y = kSide - 1; y >= 0; --y) {
        if (kind == Bmp::Rle8 || kind == Bmp::Rle4) {
            // Runs of 4 pixels (two colours alternating under RLE4), then the end of the row.
            for (int x = 0; x < kSide; x += 4) {
                const int value = sample(x, y, 0) >> (8 - bits);
                pixels += char(4);
                pixels += char(bits == 8 ? value : (value << 4) | ((value + 1) & 15));
            }
            pixels += QByteArray("\0\0", 2);
            continue;
        }
        QByteArray row;
        for (int x = 0; x < kSide; ++x) {
            if (bits == 16) {
                const quint16 v = quint16((sample(x, y, 0) >> 3) << 11 | (sample(x, y, 1) >> 2) << 5 | sample(x, y, 2) >> 3);
                row += char(v & 0xff);
                row += char(v >> 8);
            } else {
                row += char(sample(x, y, 2));
                row += char(sample(x, y, 1));
                row += char(sample(x, y, 0));
            }
        }
        pixels += row + QByteArray((4 - row.size() % 4) % 4, '\0');
    }
    if (kind == Bmp::Rle8 || kind == Bmp::Rle4)
        pixels += QByteArray("\0\1", 2);
    if (!os2)
        putLE32(header, 20, quint32(pixels.size()));
    QByteArray file = QByteArray("BM", 2) + QByteArray(12, '\0');
    putLE32(file, 2, quint32(14 + header.size() + table.size() + pixels.size()));
    putLE32(file, 10, quint32(14 + header.size() + table.size()));
    return file + header + table + pixels;
}

// A portable any-map of kSide × kSide of `kind` (1 to 6), with a largest value of 65535 for
// 16-bit samples. A plain bitmap's bits run together, a row a line, as netpbm writes them.
QByteArray pnmOf(int kind, bool wide)
{
    const bool plain = kind <= 3, bitmap = kind == 1 || kind == 4, colour = kind == 3 || kind == 6;
    QByteArray file = "P" + QByteArray::number(kind) + "\n64 64\n";
    if (!bitmap)
        file += wide ? "65535\n" : "255\n";
    for (int y = 0; y < kSide; ++y) {
        if (bitmap && !plain) {
            for (int x = 0; x < kSide; x += 8) {
                int byte = 0;
                for (int b = 0; b < 8; ++b)
                    byte |= (sample(x + b, y, 0) >> 7) << (7 - b);
                file += char(byte);
            }
            continue;
        }
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < (colour ? 3 : 1); ++c) {
                const int value = bitmap ? sample(x, y, 0) >> 7 : wide ? sample(x, y, c) * 257 : sample(x, y, c);
                if (plain && bitmap)
                    file += QByteArray::number(value) + (x == kSide - 1 ? "\n" : "");
                else if (plain)
                    file += QByteArray::number(value) + (x % 16 == 15 ? "\n" : " ");
                else if (wide)
                    file += QByteArray(1, char(value >> 8)) + char(value & 0xff);
                else
                    file += char(value);
            }
    }
    return file;
}

// An SGI image of kSide × kSide RGB, one or two bytes a component, stored as it is or
// run-length encoded (literal runs of up to 16 values, each row's run ending in a zero code).
QByteArray sgiOf(int bytes, bool rle)
{
    QByteArray header(512, '\0');
    putBE16(header, 0, 474);
    header[2] = char(rle ? 1 : 0);
    header[3] = char(bytes);
    putBE16(header, 4, 3);
    putBE16(header, 6, kSide);
    putBE16(header, 8, kSide);
    putBE16(header, 10, 3);
    putBE32(header, 16, bytes == 1 ? 255 : 65535);
    auto value = [&](int v) {
        QByteArray b(bytes, '\0');
        if (bytes == 1)
            b[0] = char(v);
        else
            putBE16(b, 0, quint16(v));
        return b;
    };
    std::vector<QByteArray> rows;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kSide; ++y) {
            QByteArray row;
            for (int x = 0; x < kSide; ++x) {
                if (rle && x % 16 == 0)
                    row += value(0x80 | 16);
                row += value(bytes == 1 ? sample(x, y, c) : sample(x, y, c) * 257);
            }
            if (rle)
                row += value(0);
            rows.push_back(row);
        }
    if (!rle) {
        for (const QByteArray &row : rows)
            header += row;
        return header;
    }
    QByteArray tables(qsizetype(rows.size()) * 8, '\0'), data;
    const qsizetype first = header.size() + tables.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        putBE32(tables, qsizetype(i) * 4, quint32(first + data.size()));
        putBE32(tables, qsizetype(rows.size() + i) * 4, quint32(rows[i].size()));
        data += rows[i];
    }
    return header + tables + data;
}

// ---- the sides raised in place

// A PNG's header chunk, its CRC made again.
bool raisePngSides(QByteArray &png, qsizetype at = 0)
{
    if (png.mid(at + 12, 4) != "IHDR")
        return false;
    putBE32(png, at + 16, kRaised);
    putBE32(png, at + 20, kRaised);
    const QByteArray chunk = testsupport::pngChunk("IHDR", png.mid(at + 16, 13));
    png.replace(at + 8, chunk.size(), chunk);
    return true;
}

// The width and height entries of a TIFF's first directory.
bool raiseTiffSides(QByteArray &tiff)
{
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(tiff.constData() + at) : qFromBigEndian<quint16>(tiff.constData() + at);
    };
    const qsizetype ifd = little ? qFromLittleEndian<quint32>(tiff.constData() + 4) : qFromBigEndian<quint32>(tiff.constData() + 4);
    if (ifd + 2 > tiff.size())
        return false;
    int raised = 0;
    for (int i = 0; i < u16(ifd); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const quint16 tag = u16(entry), type = u16(entry + 2);
        if (tag != 256 && tag != 257)
            continue;
        if (type == 3)
            little ? putLE16(tiff, entry + 8, quint16(kRaised)) : putBE16(tiff, entry + 8, quint16(kRaised));
        else
            little ? putLE32(tiff, entry + 8, kRaised) : putBE32(tiff, entry + 8, kRaised);
        ++raised;
    }
    return raised == 2;
}

// The logical screen and the first frame of a GIF.
bool raiseGifSides(QByteArray &gif)
{
    putLE16(gif, 6, quint16(kRaised));
    putLE16(gif, 8, quint16(kRaised));
    qsizetype at = 13 + ((uchar(gif[10]) & 0x80) ? 3 << ((uchar(gif[10]) & 7) + 1) : 0);
    while (at < gif.size() && uchar(gif[at]) == 0x21) { // extensions: label, then blocks
        at += 2;
        while (at < gif.size() && gif[at] != 0)
            at += uchar(gif[at]) + 1;
        ++at;
    }
    if (at + 10 > gif.size() || uchar(gif[at]) != 0x2c)
        return false;
    putLE16(gif, at + 5, quint16(kRaised));
    putLE16(gif, at + 7, quint16(kRaised));
    return true;
}

bool raiseBmpSides(QByteArray &bmp)
{
    if (qFromLittleEndian<quint32>(bmp.constData() + 14) == 12) {
        putLE16(bmp, 18, quint16(kRaised));
        putLE16(bmp, 20, quint16(kRaised));
    } else {
        putLE32(bmp, 18, kRaised);
        putLE32(bmp, 22, kRaised);
    }
    return true;
}

bool raisePnmSides(QByteArray &pnm)
{
    const qsizetype at = pnm.indexOf("\n64 64\n");
    if (at < 0)
        return false;
    pnm.replace(at, 7, "\n20000 20000\n");
    return true;
}

// The icon's image: its bitmap header (whose height counts the mask's rows too) or its PNG's.
bool raiseIcoSides(QByteArray &ico)
{
    const qsizetype at = qFromLittleEndian<quint32>(ico.constData() + 18);
    if (ico.mid(at, 4) == "\x89PNG")
        return raisePngSides(ico, at);
    putLE32(ico, at + 4, kRaised);
    putLE32(ico, at + 8, kRaised * 2);
    return true;
}

bool raiseTgaSides(QByteArray &tga)
{
    putLE16(tga, 12, quint16(kRaised));
    putLE16(tga, 14, quint16(kRaised));
    return true;
}

bool raiseSgiSides(QByteArray &sgi)
{
    putBE16(sgi, 6, quint16(kRaised));
    putBE16(sgi, 8, quint16(kRaised));
    return true;
}

// The canvas of a WebP (in its extended header) and every frame and bitstream in it, to the
// format's largest side.
bool raiseWebPSides(QByteArray &webp)
{
    constexpr quint32 kLargest = 16383;
    bool any = false;
    for (qsizetype at = 12; at + 8 <= webp.size();) {
        const QByteArray type = webp.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(webp.constData() + at + 4), data = at + 8;
        auto put24 = [&](qsizetype where, quint32 v) {
            webp[where] = char(v & 0xff);
            webp[where + 1] = char((v >> 8) & 0xff);
            webp[where + 2] = char(v >> 16);
        };
        if (type == "VP8X") {
            put24(data + 4, kLargest - 1);
            put24(data + 7, kLargest - 1);
        } else if (type == "ANMF") {
            put24(data + 6, kLargest - 1);
            put24(data + 9, kLargest - 1);
            at = data + 16; // the frame's own chunks follow its header
            continue;
        } else if (type == "VP8 ") {
            putLE16(webp, data + 6, quint16(kLargest));
            putLE16(webp, data + 8, quint16(kLargest));
            any = true;
        } else if (type == "VP8L") {
            const quint32 bits = qFromLittleEndian<quint32>(webp.constData() + data + 1);
            putLE32(webp, data + 1, (bits & 0xf0000000u) | (kLargest - 1) | ((kLargest - 1) << 14));
            any = true;
        }
        at = data + size + (size & 1);
    }
    return any;
}

// The sides of a JPEG 2000 codestream and, in a JP2 file, of its image header box.
bool raiseJpeg2000Sides(QByteArray &file)
{
    const qsizetype header = file.indexOf("ihdr");
    if (header > 0) {
        putBE32(file, header + 4, kRaised);
        putBE32(file, header + 8, kRaised);
    }
    const qsizetype siz = file.indexOf(QByteArray("\xff\x51", 2));
    if (siz < 0)
        return false;
    putBE32(file, siz + 6, kRaised);
    putBE32(file, siz + 10, kRaised);
    return true;
}

// The data and display windows of an OpenEXR header (box2i: x and y minimum, then maximum).
bool raiseExrSides(QByteArray &exr)
{
    int raised = 0;
    for (const char *name : {"dataWindow", "displayWindow"}) {
        const qsizetype at = exr.indexOf(QByteArray(name) + '\0' + "box2i" + '\0');
        if (at < 0)
            continue;
        const qsizetype value = at + qsizetype(std::strlen(name)) + 1 + 6 + 4;
        putLE32(exr, value + 8, kRaised - 1);
        putLE32(exr, value + 12, kRaised - 1);
        ++raised;
    }
    return raised == 2;
}

// A JPEG XL size header of 1024 × 1024 (not small, selector 1, the height less one in 13
// bits, a 1:1 ratio) to 8192 × 8192, in the codestream wherever it begins.
bool raiseJxlSides(QByteArray &jxl)
{
    const qsizetype at = jxl.startsWith(QByteArray("\xff\x0a", 2)) ? 0 : jxl.indexOf("jxlc") + 4;
    if (at < 0 || at + 4 > jxl.size() || uchar(jxl[at]) != 0xff || uchar(jxl[at + 1]) != 0x0a ||
        (uchar(jxl[at + 2]) & 7) != 2)
        return false;
    jxl[at + 2] = char(uchar(jxl[at + 2]) | 0xf8);
    jxl[at + 3] = char(0xff);
    return true;
}

// ---- the tables

using Maker = std::function<QByteArray(const QString &folder)>;
using Raise = std::function<bool(QByteArray &)>;

// The picture in one coding, made in the test.
std::map<std::string, Maker> fixtureTable()
{
    std::map<std::string, Maker> t;
    const QStringList plasma = {"-size", "64x64", "plasma:", "-seed", "7", "-depth", "8"};
    const QStringList halfClear = plasma + QStringList{"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                                                       "+channel"};
    auto convert = [plasma](const char *name, const QStringList &options, const QStringList &source = {}) {
        return [=](const QString &folder) {
            return fixtures::read(fixtures::make(folder, QString::fromLatin1(name), (source.isEmpty() ? plasma : source) + options));
        };
    };
    auto bytes = [](std::function<QByteArray()> make) { return [make](const QString &) { return make(); }; };

    t["JPEG/baseline"] = bytes([] { return jpegOf(kSide, false, false); });
    t["JPEG/progressive"] = bytes([] { return jpegOf(kSide, false, true); });
    t["JPEG/arithmetic"] = bytes([] { return jpegOf(kSide, true, false); });
    t["JPEG/arithmetic progressive"] = bytes([] { return jpegOf(kSide, true, true); });
    for (int depth : {1, 2, 4, 8, 16})
        for (bool interlaced : {false, true})
            t["PNG/" + std::to_string(depth) + "-bit" + (interlaced ? " interlaced" : "")] =
                bytes([=] { return pngOf(depth, interlaced); });
    const std::pair<const char *, quint16> tiffCompressions[] = {
        {"none", COMPRESSION_NONE},         {"LZW", COMPRESSION_LZW},           {"deflate", COMPRESSION_ADOBE_DEFLATE},
        {"PackBits", COMPRESSION_PACKBITS}, {"JPEG", COMPRESSION_JPEG},         {"LZMA", COMPRESSION_LZMA},
        {"ZSTD", COMPRESSION_ZSTD},         {"WebP", COMPRESSION_WEBP},         {"CCITT RLE", COMPRESSION_CCITTRLE},
        {"CCITT fax 3", COMPRESSION_CCITTFAX3}, {"CCITT fax 4", COMPRESSION_CCITTFAX4},
        {"LERC", COMPRESSION_LERC}, {"PixarLog", COMPRESSION_PIXARLOG},
        {"SGILog", COMPRESSION_SGILOG},     {"SGILog24", COMPRESSION_SGILOG24}, {"JBIG", COMPRESSION_JBIG},
    };
    for (const auto &[name, compression] : tiffCompressions)
        for (bool tiled : {false, true})
            for (bool planar : {false, true}) {
                // Samples of the one-sample codes, WebP and SGILog are chunky only; JBIG and
                // PixarLog are read from strips only.
                const std::string_view n(name);
                if (planar && (compression == COMPRESSION_WEBP || n.starts_with("CCITT") || n.starts_with("SGILog") ||
                               compression == COMPRESSION_JBIG))
                    continue;
                if (tiled && (compression == COMPRESSION_JBIG || compression == COMPRESSION_PIXARLOG))
                    continue;
                t[std::string("TIFF/") + name + (tiled ? " tiles" : " strips") + (planar ? " planar" : " chunky")] =
                    [=](const QString &folder) { return tiffOf(folder, compression, tiled, planar); };
            }
    t["TIFF/NeXT strips chunky"] = bytes([] { return grayTiffByHand(COMPRESSION_NEXT); });
    t["TIFF/ThunderScan strips chunky"] = bytes([] { return grayTiffByHand(COMPRESSION_THUNDERSCAN); });
    t["TIFF/CCITT RLEW strips chunky"] = bytes([] { return rlewTiff(false); });
    t["TIFF/CCITT RLEW tiles chunky"] = bytes([] { return rlewTiff(true); });
    t["TIFF/old-style JPEG strips chunky"] = bytes([] { return oldStyleJpegTiff(); });
    t["TIFF/packed samples"] = bytes([] {
        return directoryFirst(packedTiff({kSide, kSide, 12, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false,
                                          false, [](int x, int y, int) { return sample(x, y, 0) << 4 | (x & 15); }}));
    });
    t["GIF/LZW"] = convert("lzw.gif", {});
    t["GIF/LZW interlaced"] = convert("interlaced.gif", {"-interlace", "GIF"});
    t["BMP/stored"] = bytes([] { return bmpOf(Bmp::Stored); });
    t["BMP/RLE8"] = bytes([] { return bmpOf(Bmp::Rle8); });
    t["BMP/RLE4"] = bytes([] { return bmpOf(Bmp::Rle4); });
    t["BMP/bit fields"] = bytes([] { return bmpOf(Bmp::Bitfields); });
    t["BMP/OS/2"] = bytes([] { return bmpOf(Bmp::Os2); });
    t["BMP/OS/2 2.x stored"] = bytes([] { return bmpOf(Bmp::Stored, true); });
    t["BMP/OS/2 2.x RLE8"] = bytes([] { return bmpOf(Bmp::Rle8, true); });
    t["BMP/OS/2 2.x RLE4"] = bytes([] { return bmpOf(Bmp::Rle4, true); });
    const char *pnmKinds[] = {"plain bitmap", "plain gray map", "plain pixmap", "bitmap", "gray map", "pixmap"};
    for (int kind = 1; kind <= 6; ++kind) {
        t[std::string("PNM/") + pnmKinds[kind - 1]] = bytes([=] { return pnmOf(kind, false); });
        if (kind != 1 && kind != 4)
            t[std::string("PNM/") + pnmKinds[kind - 1] + " 16-bit"] = bytes([=] { return pnmOf(kind, true); });
    }
    t["ICO/bitmap"] = convert("bitmap.ico", {"-resize", "32x32"});
    t["ICO/PNG"] = bytes([] { return icon(pngOf(8, false)); });
    t["Targa/true colour"] = convert("true.tga", {"-type", "TrueColor"});
    t["Targa/true colour run-length"] = convert("true-rle.tga", {"-type", "TrueColor", "-compress", "RLE"});
    t["Targa/colour-mapped"] = convert("mapped.tga", {"-type", "Palette"});
    t["Targa/colour-mapped run-length"] = convert("mapped-rle.tga", {"-type", "Palette", "-compress", "RLE"});
    t["Targa/gray"] = convert("gray.tga", {"-type", "Grayscale"});
    t["Targa/gray run-length"] = convert("gray-rle.tga", {"-type", "Grayscale", "-compress", "RLE"});
    for (int bytesPer : {1, 2})
        for (bool rle : {false, true})
            t[std::string("SGI/") + (rle ? "run-length " : "stored ") + (bytesPer == 1 ? "8-bit" : "16-bit")] =
                bytes([=] { return sgiOf(bytesPer, rle); });
    t["WebP/lossy"] = convert("lossy.webp", {"-quality", "75"});
    t["WebP/lossy with alpha"] = convert("alpha.webp", {"-quality", "75"}, halfClear);
    t["WebP/lossless"] = convert("lossless.webp", {"-define", "webp:lossless=true"});
    const QStringList twoFrames = plasma + QStringList{"-size", "64x64", "plasma:", "-delay", "10"};
    // convert writes the animation and then, after it, the last frame again as a file of its
    // own: the animation alone is kept.
    auto animation = [=](const char *name, const QStringList &options) {
        return [=](const QString &folder) {
            const QByteArray webp = convert(name, options, twoFrames)(folder);
            return webp.size() < 8 ? webp : webp.left(8 + qFromLittleEndian<quint32>(webp.constData() + 4));
        };
    };
    t["WebP/animation lossy"] = animation("animation.webp", {"-quality", "75"});
    t["WebP/animation lossless"] = animation("animation-lossless.webp", {"-define", "webp:lossless=true"});
    t["HEIF/HEVC"] = convert("photo.heic", {});
    t["HEIF/AV1"] = convert("photo.avif", {});
    for (bool jp2 : {false, true})
        for (bool tiled : {false, true})
            t[std::string("JPEG 2000/") + (jp2 ? "JP2" : "codestream") + (tiled ? " tiled" : "")] = bytes([=] {
                return jpeg2000({kSide, kSide, 3, 8, tiled ? 32 : 0, jp2, sample});
            });
    t["JPEG 2000/palette"] = bytes([] {
        std::vector<std::array<int, 4>> entries;
        for (int i = 0; i < 256; ++i)
            entries.push_back({i, 255 - i, (i * 7) & 0xff, 255});
        return jp2Around(jpeg2000({kSide, kSide, 1, 8, 0, false, sample}), jp2EnumeratedColour(16) + jp2Palette(entries, 3, 8));
    });
    t["JPEG 2000/YCC"] = bytes([] { return jpeg2000({kSide, kSide, 3, 8, 0, true, sample, 2, {}, true}); });
    t["JPEG 2000/sub-sampled components"] = bytes([] { return jpeg2000({kSide, kSide, 1, 8, 0, false, sample, 1, {{2, 1}}}); });
    const std::pair<const char *, Imf::Compression> exrCompressions[] = {
        {"NONE", Imf::NO_COMPRESSION},   {"RLE", Imf::RLE_COMPRESSION},   {"ZIPS", Imf::ZIPS_COMPRESSION},
        {"ZIP", Imf::ZIP_COMPRESSION},   {"PIZ", Imf::PIZ_COMPRESSION},   {"PXR24", Imf::PXR24_COMPRESSION},
        {"B44", Imf::B44_COMPRESSION},   {"B44A", Imf::B44A_COMPRESSION}, {"DWAA", Imf::DWAA_COMPRESSION},
        {"DWAB", Imf::DWAB_COMPRESSION},
    };
    for (const auto &[name, compression] : exrCompressions)
        for (bool tiled : {false, true})
            t[std::string("EXR/") + name + (tiled ? " tiled" : " scanline")] =
                [=](const QString &folder) { return exrOf(folder, compression, tiled); };
    t["JPEG XL/codestream"] = bytes([] { return jxlOf(false); });
    t["JPEG XL/container"] = bytes([] { return jxlOf(true); });
    t["RAW/DNG"] = bytes([] { return dngByHand(); });
    return t;
}

// How each coding's file is raised far beyond its data.
std::map<std::string, Raise> allocationTable()
{
    std::map<std::string, Raise> t;
    const std::pair<const char *, Raise> byFormat[] = {
        {"JPEG/", raiseJpegSides}, {"PNG/", [](QByteArray &b) { return raisePngSides(b); }},
        {"TIFF/", raiseTiffSides}, {"GIF/", raiseGifSides},       {"BMP/", raiseBmpSides},
        {"PNM/", raisePnmSides},   {"ICO/", raiseIcoSides},       {"Targa/", raiseTgaSides},
        {"SGI/", raiseSgiSides},   {"WebP/", raiseWebPSides},     {"HEIF/", raiseHeifSides},
        {"JPEG 2000/", raiseJpeg2000Sides}, {"EXR/", raiseExrSides}, {"JPEG XL/", raiseJxlSides},
    };
    for (const auto &[coding, make] : fixtureTable())
        for (const auto &[prefix, raise] : byFormat)
            if (coding.rfind(prefix, 0) == 0)
                t[coding] = raise;
    // The sensor's sides of the DNG.
    t["RAW/DNG"] = [](QByteArray &dng) {
        dng = dngByHand(true);
        return true;
    };
    return t;
}

// Raised files a decoder reads anyway, at the size the file's data holds, and why.
const std::map<std::string, const char *> kReadAtTheirOwnSize = {
    {"ICO/bitmap", "the icon directory's sides (256 at most) rule over its bitmap header's"},
};

// Codings whose library allocates the whole image before it reads a byte of its data, and
// whose data may stand for next to nothing a pixel (a flat picture of 48 megapixels in a few
// hundred bytes): a file is held only to kFlatPixelsPerByte, which the raised files pass, so
// their requests are not bounded here.
const std::map<std::string, const char *> kWholeImageFirst = {
    {"WebP/lossless", "libwebp's lossless decoder allocates four bytes a pixel of the whole image"},
    {"WebP/animation lossless", "as WebP/lossless, for the first frame"},
    {"JPEG XL/codestream", "libjxl allocates its frame's channels whole as it reads the frame's header"},
    {"JPEG XL/container", "as JPEG XL/codestream"},
};

// The codings without a case, and why.
const std::map<std::string, const char *> kNoFixture = {
    {"RAW/camera format", "no tool at hand writes a camera maker's own raw format; its allocation case is a "
                          "QuickTake 100 header of 20000 × 21000 sensor pixels in 2 kB"},
};

// A decoder that opens `file` with the coding `coding`.
std::unique_ptr<platform::ImageDecoder> openedIn(const QByteArray &file, const std::string &coding)
{
    for (auto &decoder : platform::createAllDecoders())
        if (decoder->open(file) && decoder->coding(0) == coding)
            return std::move(decoder);
    return nullptr;
}

TEST(DecoderCodings, EveryStatedCodingHasItsCases)
{
    const std::map<std::string, Maker> fixtures = fixtureTable();
    const std::map<std::string, Raise> allocation = allocationTable();
    std::set<std::string> stated;
    for (const auto &decoder : platform::createAllDecoders())
        for (std::string_view coding : decoder->codings()) {
            const std::string name(coding);
            SCOPED_TRACE(name);
            EXPECT_TRUE(stated.insert(name).second) << "stated twice";
            if (kNoFixture.count(name))
                continue;
            EXPECT_TRUE(fixtures.count(name)) << "no file is made in this coding";
            EXPECT_TRUE(allocation.count(name)) << "no allocation case";
        }
    // No case stands for a coding nobody states.
    for (const auto &[coding, make] : fixtures)
        EXPECT_TRUE(stated.count(coding)) << coding;
    for (const auto &[coding, reason] : kNoFixture)
        EXPECT_TRUE(stated.count(coding)) << coding;
}

// Makes the file of every coding in `folder` and hands each to `check`, its coding traced; a
// file that could not be made is a failure.
void forEachCodingFile(const QString &folder, const std::function<void(const std::string &, const QByteArray &)> &check)
{
    for (const auto &[coding, make] : fixtureTable()) {
        SCOPED_TRACE(coding);
        const QByteArray file = make(folder);
        if (file.isEmpty()) {
            ADD_FAILURE() << "the file was not made";
            continue;
        }
        check(coding, file);
    }
}

// Each file is of the coding it stands for, and decodes whole.
TEST(DecoderCodings, EveryCodingIsRead)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("codings"));
    forEachCodingFile(folder, [](const std::string &coding, const QByteArray &file) {
        const std::unique_ptr<platform::ImageDecoder> decoder = openedIn(file, coding);
        EXPECT_TRUE(decoder) << "no decoder opens it in this coding";
        const CGImageRef image = decoder ? decoder->decode(0, 0) : nullptr;
        EXPECT_TRUE(image);
        EXPECT_TRUE(CGImageSource::createWithData(file)->createImageAtIndex(0));
    });
}

// The allocation table: each file with its sides raised far beyond its data is refused, and
// asks for little memory on the way (the raised files would decode to 1.2 GB or more).
TEST(DecoderCodings, SidesRaisedBeyondTheDataAskForLittle)
{
    REQUIRE_IMAGE_TOOLS();
    constexpr size_t kLargestRequest = size_t(32) << 20;
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("raised"));
    const std::map<std::string, Maker> fixtures = fixtureTable();
    for (const auto &[coding, raise] : allocationTable()) {
        SCOPED_TRACE(coding);
        QByteArray file = fixtures.at(coding)(folder);
        if (file.isEmpty() || !raise(file)) {
            ADD_FAILURE() << "the file was not made, or its sides not found";
            continue;
        }
        const Outcome outcome = decodeEverything(file);
        if (kReadAtTheirOwnSize.count(coding)) {
            const CGImageRef image = CGImageSource::createWithData(file)->createImageAtIndex(0);
            EXPECT_TRUE(!image || (image->width() <= 256 && image->height() <= 256));
        } else {
            EXPECT_FALSE(outcome.anyImage);
        }
        if (!kWholeImageFirst.count(coding)) {
            EXPECT_LT(outcome.largest, kLargestRequest) << outcome.largest / (1 << 20) << " MB for " << file.size() << " bytes";
        }
    }
    // A camera's own format, of a header alone.
    const Outcome quickTakeOutcome = decodeEverything(quickTake());
    EXPECT_FALSE(quickTakeOutcome.anyImage);
    EXPECT_LT(quickTakeOutcome.largest, kLargestRequest);
}

// The truncation table: each file cut at 90, 50 and 10 % gives no image, is told damaged, and
// no decoder hands out all its rows.
TEST(DecoderCodings, FilesCutShortGiveNoImage)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("cut"));
    forEachCodingFile(folder, [](const std::string &, const QByteArray &whole) {
        for (int percent : {90, 50, 10}) {
            const QByteArray part(whole.constData(), whole.size() * percent / 100);
            const CGImageSourceRef source = CGImageSource::createWithData(part);
            EXPECT_FALSE(source->createImageAtIndex(0)) << percent << "%";
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << percent << "%: " << source->error().localizedFailureReason().toStdString();
            for (auto &decoder : platform::createAllDecoders()) {
                if (!decoder->open(part))
                    continue;
                EXPECT_FALSE(decoder->decode(0, 0)) << percent << "% " << decoder->typeIdentifier().toStdString();
                EXPECT_FALSE(readsEveryRow(*decoder)) << percent << "% " << decoder->typeIdentifier().toStdString();
            }
        }
    });
}

} // namespace

namespace {

// A gray (or, with 3 samples, RGB) TIFF of kSide × kSide under `compression` whose one strip
// holds samples of `bits` bits of `format` (TIFF's SampleFormat), written by hand; with
// `predictor` differenced horizontally (the values are then as good as any).
QByteArray tiffOfSamples(quint16 bits, quint16 format, quint16 spp = 1, quint16 compression = COMPRESSION_NONE,
                         bool predictor = false)
{
    const quint32 bytes = quint32(kSide * kSide * spp * bits / 8);
    std::vector<TiffEntry> entries = {
        {256, 4, {quint32(kSide)}}, {257, 4, {quint32(kSide)}}, {258, 3, std::vector<quint32>(spp, bits)},
        {259, 3, {compression}}, {262, 3, {spp == 3 ? 2u : 1u}}, {273, 4, {kData}}, {277, 3, {spp}},
        {278, 4, {quint32(kSide)}}, {279, 4, {bytes}}, {339, 3, std::vector<quint32>(spp, format)}};
    if (predictor)
        entries.insert(entries.end() - 1, {317, 3, {2}});
    return tiffByHand(entries, filler(bytes, '\x21'));
}

// The byte count of strip or tile `index` in the first directory of a little-endian TIFF set
// to `count`.
bool setStripByteCount(QByteArray &tiff, quint32 index, quint32 count)
{
    const qsizetype ifd = qFromLittleEndian<quint32>(tiff.constData() + 4);
    for (int i = 0; i < qFromLittleEndian<quint16>(tiff.constData() + ifd); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(tiff.constData() + entry);
        const quint16 type = qFromLittleEndian<quint16>(tiff.constData() + entry + 2);
        const quint32 n = qFromLittleEndian<quint32>(tiff.constData() + entry + 4);
        if ((tag != TIFFTAG_STRIPBYTECOUNTS && tag != TIFFTAG_TILEBYTECOUNTS) || index >= n)
            continue;
        const int size = type == 3 ? 2 : 4;
        const qsizetype values = n * size <= 4 ? entry + 8 : qFromLittleEndian<quint32>(tiff.constData() + entry + 8);
        if (size == 2)
            putLE16(tiff, values + 2 * index, quint16(count));
        else
            putLE32(tiff, values + 4 * index, count);
        return true;
    }
    return false;
}

// `heif` (a file of heifOfTile or heifGrid) with the items of its coded pictures typed `type`
// and the brand naming HEVC among its brands made `brand`, as a writer of that coding lays out
// its file (libheif takes a file of the brand "avci" or "jpeg" for no HEIF at all).
QByteArray heifRetyped(QByteArray heif, const char *type, const char *brand)
{
    // An item information entry of version 2: its number, its protection index, then its type.
    for (qsizetype at = heif.indexOf("infe"); at > 0; at = heif.indexOf("infe", at + 4))
        if (heif.mid(at + 12, 4) == "hvc1")
            heif.replace(at + 12, 4, type);
    const qsizetype ftypEnd = qFromBigEndian<quint32>(heif.constData());
    for (qsizetype at = 8; at + 4 <= ftypEnd; at += 4)
        if (heif.mid(at, 4) == "heic")
            heif.replace(at, 4, brand);
    return heif;
}

// A file of HEIF's compact form: its brand and, in place of the meta box, the 'mini' box that
// describes its one image and holds its data.
QByteArray heifCompact()
{
    QByteArray file = QByteArray("\0\0\0\x10" "ftyp" "mif3" "avif", 16) + QByteArray("\0\0\0\0mini", 8) + filler(40);
    putBE32(file, 16, quint32(file.size() - 16));
    return file;
}

} // namespace

// A file of a format read whose image is stored in a coding no decoder reads is whole, and is
// told as a format not supported rather than as damaged, its coding named: a TIFF under a code
// this libtiff is built without (JPEG 2000), TIFFs of samples neither the decoder nor libtiff's
// RGBA reader takes, a BMP whose pixels are a PNG file, JPEGs that libjpeg does not decode, a
// JP2 whose colour components are sub-sampled unequally (not as YCC's chroma), and HEIF files
// of codings libheif does not decode here or in the compact form it does not read.
TEST(DecoderCodings, CodingNotReadIsNotSupported)
{
    QByteArray bmpOfPng = bmpOf(Bmp::Stored);
    putLE32(bmpOfPng, 30, 5);
    // A baseline JPEG's frame header made to say 12-bit samples, or the lossless process.
    const QByteArray jpeg = jpegOf(kSide, false, false);
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    QByteArray twelveBit = jpeg, lossless = jpeg;
    twelveBit[frame + 4] = char(12);
    lossless[frame + 1] = char(0xc3);
    constexpr int kTile = 16;
    const QByteArray heif = heifOfTile(kTile, sample);
    ASSERT_FALSE(heif.isEmpty());
    const struct
    {
        const char *name;
        QByteArray file;
        const char *coding;
    } files[] = {
        {"TIFF under JPEG 2000",
         tiffByHand({{256, 4, {quint32(kSide)}}, {257, 4, {quint32(kSide)}}, {258, 3, {8}}, {259, 3, {34712}},
                     {262, 3, {PHOTOMETRIC_MINISBLACK}}, {273, 4, {kData}}, {277, 3, {1}}, {278, 4, {quint32(kSide)}},
                     {279, 4, {4096}}},
                    filler(4096)),
         "TIFF/compression 34712"},
        {"TIFF of 32-bit signed integer gray", tiffOfSamples(32, SAMPLEFORMAT_INT), "TIFF/32-bit signed integer gray"},
        {"TIFF of 32-bit unsigned integer RGB", tiffOfSamples(32, SAMPLEFORMAT_UINT, 3),
         "TIFF/32-bit unsigned integer RGB"},
        {"TIFF of 16-bit signed integer gray", tiffOfSamples(16, SAMPLEFORMAT_INT), "TIFF/16-bit signed integer gray"},
        {"TIFF of 16-bit floating-point RGB", tiffOfSamples(16, SAMPLEFORMAT_IEEEFP, 3),
         "TIFF/16-bit floating-point RGB"},
        {"TIFF of 12-bit samples differenced", tiffOfSamples(12, SAMPLEFORMAT_UINT, 1, COMPRESSION_LZW, true),
         "TIFF/12-bit unsigned integer gray with a predictor"},
        // Tags the RGBA reader's check passes, though it has no way to put such samples into
        // pixels.
        {"TIFF of 16-bit YCbCr",
         tiffByHand({{256, 4, {quint32(kSide)}}, {257, 4, {quint32(kSide)}}, {258, 3, {16, 16, 16}}, {259, 3, {1}},
                     {262, 3, {PHOTOMETRIC_YCBCR}}, {273, 4, {kData}}, {277, 3, {3}}, {278, 4, {quint32(kSide)}},
                     {279, 4, {quint32(kSide * kSide * 3)}}},
                    filler(kSide * kSide * 3)),
         "TIFF/16-bit unsigned integer YCbCr"},
        {"BMP of a PNG", bmpOfPng, "BMP/other compression"},
        {"JP2 whose blue alone is sub-sampled", jpeg2000({kSide, kSide, 3, 8, 0, true, sample, 1, {{1, 1}, {1, 1}, {2, 2}}}),
         "JPEG 2000/components sub-sampled unequally"},
        {"JPEG of 12-bit samples", twelveBit, "JPEG/12-bit samples"},
        {"lossless JPEG", lossless, "JPEG/lossless"},
        // HEIF files judged by the coding of their primary image's item (a grid's by its tiles'),
        // whatever their brands say.
        {"HEIF of AVC", heifRetyped(heif, "avc1", "avci"), "HEIF/AVC"},
        {"HEIF of a JPEG", heifRetyped(heif, "jpeg", "jpeg"), "HEIF/JPEG"},
        {"HEIF of JPEG 2000", heifRetyped(heif, "j2k1", "j2ki"), "HEIF/JPEG 2000"},
        {"HEIF uncompressed, its brands saying HEVC", heifRetyped(heif, "unci", "heic"), "HEIF/uncompressed"},
        {"HEIF of VVC", heifRetyped(heif, "vvc1", "mif1"), "HEIF/VVC"},
        {"HEIF grid of AVC tiles", heifRetyped(heifGrid(heif, 1, 2, 2 * kTile, kTile), "avc1", "avci"), "HEIF/AVC"},
        {"HEIF in the compact form", heifCompact(), "HEIF/compact mini form"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const CGImageSourceRef source = CGImageSource::createWithData(f.file);
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceUnknownFormat))
            << source->error().localizedFailureReason().toStdString();
        EXPECT_EQ(source->error().userInfo().value(kMCImageSourceCodingKey).toString(), QString::fromLatin1(f.coding));
    }
}

// A fax strip or tile damaged in its middle, overwritten or cut short there, is damaged: libtiff
// tells of rows that come out too long or too short and goes on with rows its data did not give.
// Their valid twins decode.
TEST(DecoderCodings, FaxDataDamagedInTheMiddleIsDamaged)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("fax"));
    const std::map<std::string, Maker> fixtures = fixtureTable();
    for (const auto &[coding, make] : fixtures) {
        if (coding.rfind("TIFF/CCITT", 0) != 0)
            continue;
        SCOPED_TRACE(coding);
        const QByteArray whole = make(folder);
        ASSERT_TRUE(CGImageSource::createWithData(whole)->createImageAtIndex(0));
        // Where the middle strip or tile lies, as libtiff reads it.
        const QString path = folder + QStringLiteral("/whole.tif");
        ASSERT_TRUE(fixtures::write(path, whole));
        TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_TRUE(tiff);
        const uint32_t middle = (TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff)) / 2;
        const qsizetype offset = qsizetype(TIFFGetStrileOffset(tiff, middle));
        const qsizetype count = qsizetype(TIFFGetStrileByteCount(tiff, middle));
        TIFFClose(tiff);
        ASSERT_GT(count, 2);
        // Its second half overwritten with zeros (which are no code of a fax, only the start
        // of a line's end that never comes), or left out of its byte count.
        QByteArray overwritten = whole, cut = whole;
        overwritten.replace(offset + count / 2, count - count / 2, QByteArray(count - count / 2, '\0'));
        ASSERT_TRUE(setStripByteCount(cut, middle, quint32(count / 2)));
        for (const auto &[damage, file] : {std::pair{"overwritten", overwritten}, std::pair{"cut", cut}}) {
            const CGImageSourceRef source = CGImageSource::createWithData(file);
            EXPECT_FALSE(source->createImageAtIndex(0)) << damage;
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << damage << ": " << source->error().localizedFailureReason().toStdString();
        }
    }
}

// A HEIF file whose brands name no codec, only the general "mif1" and "miaf", is read in the
// coding of its images' items.
TEST(DecoderCodings, HeifOfGeneralBrandsIsReadByItsItems)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("brands"));
    const std::map<std::string, Maker> fixtures = fixtureTable();
    for (const char *coding : {"HEIF/HEVC", "HEIF/AV1"}) {
        SCOPED_TRACE(coding);
        QByteArray file = fixtures.at(coding)(folder);
        ASSERT_GE(file.size(), 16);
        const qsizetype ftypEnd = qFromBigEndian<quint32>(file.constData());
        for (qsizetype at = 8; at + 4 <= ftypEnd; at += 4)
            if (at != 12 && file.mid(at, 4) != "miaf") // the major brand, then the compatible ones
                file.replace(at, 4, "mif1");
        const std::unique_ptr<platform::ImageDecoder> decoder = openedIn(file, coding);
        ASSERT_TRUE(decoder);
        EXPECT_TRUE(decoder->decode(0, 0));
    }
}

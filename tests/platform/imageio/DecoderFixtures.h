#pragma once

// Files for the decoder tests made in the test: written with the formats' own libraries or by
// hand, and patched into the damaged forms the decoders must refuse; and the run of a file
// through every decoder that the allocation tests measure.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform {
class ImageDecoder;
}

namespace decoderfixtures {

// What decoding a file with every decoder and through the image source gave.
struct Outcome
{
    bool anyImage = false;
    size_t largest = 0; // the largest single request for memory, in bytes
};

// Runs `file` through every decoder that opens it (whole, reduced, row by row, its thumbnail)
// and through the image source, as the fuzz target does.
Outcome decodeEverything(const QByteArray &file);

void putLE16(QByteArray &b, qsizetype at, quint16 v);
void putLE32(QByteArray &b, qsizetype at, quint32 v);
void putBE16(QByteArray &b, qsizetype at, quint16 v);
void putBE32(QByteArray &b, qsizetype at, quint32 v);

QByteArray filler(qsizetype size, char byte = '\x11');

// A Windows icon whose one image is `image` (a bitmap header, or a PNG file).
QByteArray icon(const QByteArray &image);

// A QuickTake 100 file of 2 kB whose header gives 20000 × 21000 sensor pixels.
QByteArray quickTake();

// A small image of the format made by convert, its sides then raised to 20000 × 20000 in
// place by `patch`; empty when convert fails.
QByteArray patched(const QString &folder, const char *name, const QStringList &arguments,
                   const std::function<bool(QByteArray &)> &patch);

// The sides in a JPEG's frame header (SOF0, SOF2, or SOF9 and SOF10 of arithmetic coding),
// raised to `side` (to 20000 without it).
bool raiseJpegSidesTo(QByteArray &jpeg, quint16 side);
bool raiseJpegSides(QByteArray &jpeg);
// The sides and the tile of a JPEG 2000 codestream (one tile covering the image).
bool raiseJ2kSidesTo(QByteArray &j2k, quint32 side);
bool raiseJ2kSides(QByteArray &j2k);
// The sides of every image spatial extent box of a HEIF file.
bool raiseHeifSidesTo(QByteArray &heif, quint32 side);
bool raiseHeifSides(QByteArray &heif);
// A HEIC file of one `side` × `side` picture of `value` (samples of `bits` bits), coded by
// libheif, with the colour profile `icc` when it is not empty; empty when it fails.
QByteArray heifOfTile(int side, const std::function<int(int x, int y, int c)> &value, int bits = 8,
                      const QByteArray &icc = {});
// A HEIC file whose primary image is a grid of `rows` × `columns` tiles, each the picture of
// `tile` (a file of heifOfTile, whose coded data they share), declaring `width` × `height`
// (in its description and its sides), turned anticlockwise by `quarterTurns` quarters of a turn
// for display (irot); empty when `tile` is not such a file.
QByteArray heifGrid(const QByteArray &tile, int rows, int columns, quint32 width, quint32 height,
                    int quarterTurns = 0);

// A HEIC file whose primary image is an overlay: a canvas of `width` × `height` filled with
// `fill` (16-bit red, green, blue, alpha), on which the picture of `tile` (a file of heifOfTile,
// whose coded data they share) is placed at each of `places` (left, top; later ones on top),
// as hidden items unless `hidden` is false. The canvas's extents property says `extentWidth` ×
// `extentHeight` where they are not 0 (else the canvas's sides); for display it is turned
// anticlockwise by `quarterTurns` quarters, then mirrored about `mirrorAxis` (0 vertical,
// 1 horizontal; none when negative), then, when `cropped`, cut to a clean aperture of its
// whole size. Empty when `tile` is not such a file.
struct HeifOverlay
{
    quint32 width = 0, height = 0;
    std::vector<std::pair<qint32, qint32>> places;
    std::array<quint16, 4> fill = {0x2000, 0x8000, 0xc000, 0xffff};
    bool hidden = true;
    quint32 extentWidth = 0, extentHeight = 0;
    int quarterTurns = 0;
    int mirrorAxis = -1;
    bool cropped = false;
};
QByteArray heifOverlay(const QByteArray &tile, const HeifOverlay &overlay);

// A JPEG 2000 image, lossless, with `components` components of `precision` bits (the last
// one alpha when there are 2 or 4), each sample value(x, y, component) (x and y counted in the
// component's own samples); in tiles of `tile` pixels (0: one tile). A bare codestream, or a
// JP2 file with `jp2`. Every component but the first is sub-sampled by `subsampling` across
// and down, unless `sampling` gives each component's sub-sampling (across, down). A JP2 file
// says sYCC in its colour box with `ycc`. Coded in `resolutions` resolution levels (0: the
// library's six, that is five reductions). Empty when openjpeg fails (it needs 32 pixels a
// side, or a tile, for its five reductions).
struct Jpeg2000Picture
{
    int width = 64, height = 64, components = 1, precision = 8, tile = 0;
    bool jp2 = false;
    std::function<int(int x, int y, int c)> value;
    int subsampling = 1;
    std::vector<std::pair<int, int>> sampling = {};
    bool ycc = false;
    int resolutions = 0;
    int layers = 1; // quality layers, in order of layer first (LRCP); the last one lossless
    char partsBy = 0; // 'L' or 'R': each layer, or each resolution, in a tile-part of its own
};
QByteArray jpeg2000(const Jpeg2000Picture &picture);

// A JP2 file of `codestream` whose header box holds its image header and then `boxes` (each
// made with jp2Box), as a writer of palettes or channel definitions lays it out.
QByteArray jp2Box(const char *type, const QByteArray &content);
QByteArray jp2Around(const QByteArray &codestream, const QByteArray &boxes);
// A colour box of an enumerated colour space (16 sRGB, 17 gray, 18 sYCC).
QByteArray jp2EnumeratedColour(quint32 space);
// A palette (pclr) whose entries are `columns` values of `bits` bits each, and the component
// mapping (cmap) that sends component 0 through every column.
QByteArray jp2Palette(const std::vector<std::array<int, 4>> &entries, int columns, int bits);

// TIFF directories written by hand, one after the other (a later one reached from an earlier
// one's SubIFDs entry, or, when `chained`, each from the one before as the next page), then
// `data`. Entries of BYTE (1), ASCII (2), SHORT (3), LONG (4) or
// RATIONAL and SRATIONAL (5, 10: two values each) values, those longer than four bytes stored
// after their directory. A value kData + n stands for the offset of the data's byte n, and
// kDirectory + i for that of directory i.
constexpr quint32 kData = 0xdada0000;
constexpr quint32 kDirectory = 0xd1d10000;
struct TiffEntry
{
    quint16 tag, type;
    std::vector<quint32> values;
};
QByteArray tiffDirectoriesByHand(const std::vector<std::vector<TiffEntry>> &directories, const QByteArray &data,
                                 bool chained = false);
QByteArray tiffByHand(const std::vector<TiffEntry> &entries, const QByteArray &data);

// A TIFF of unsigned samples of `bits` bits (any of 1 to 16), packed as the format stores them,
// written by libtiff: `spp` samples a pixel (the last one unassociated alpha with `alpha`),
// each value(x, y, sample) below 2^bits, under `compression`, in strips of 8 rows or tiles of
// 16 × 16, chunky or planar. Empty when libtiff fails.
struct PackedTiffPicture
{
    int width = 64, height = 64, bits = 12, spp = 1;
    quint16 photometric = 1, compression = 1; // black is zero, stored as it is
    bool tiled = false, planar = false, alpha = false;
    std::function<int(int x, int y, int sample)> value;
};
QByteArray packedTiff(const PackedTiffPicture &picture);

// The characters of `text` and its terminating zero, as the values of an ASCII entry.
std::vector<quint32> ascii(const char *text);

// A DNG whose first directory holds a 100 × 75 RGB preview and whose sub-directory holds
// 400 × 300 sensor pixels of 16 bits in a red-green-green-blue mosaic, stored as they are;
// with `sidesPatched` the sensor's sides say 65000 × 65000, beyond what libraw reads.
QByteArray dngByHand(bool sidesPatched = false);

// A gray JPEG of `side` × `side`, arithmetic-coded: noise, or every pixel `flatValue`.
QByteArray arithmeticJpeg(int side, int flatValue = -1);
// A gray JPEG of `side` × `side` noise: Huffman or arithmetic-coded, sequential or progressive.
QByteArray jpegOf(int side, bool arithmetic, bool progressive);
// A JPEG written by libjpeg: `components` 1 (gray) or 3 (RGB, stored as YCbCr 4:2:0, or 4:4:4
// with `fullChroma`), each sample `value(x, y, component)`; arithmetic- or Huffman-coded,
// sequential or progressive, with a restart marker every `restartRows` rows of blocks when not
// 0. A progressive picture takes libjpeg's usual scans, or with `spectralOnly` a scan of every
// component's DC, then one of each component's AC coefficients whole.
struct JpegPicture
{
    int width, height, components;
    bool arithmetic = true;
    bool progressive = false;
    int restartRows = 0;
    std::function<int(int x, int y, int c)> value;
    bool spectralOnly = false;
    bool fullChroma = false;
};
QByteArray jpegOf(const JpegPicture &picture);

// A lossless JPEG XL image of `side` × `side` gray, its 8-bit samples `pixels` row by row: a
// bare codestream, or in the container with `container`; encoded with `effort` (0: the
// library's default). Empty when libjxl fails.
QByteArray grayJxl(uint32_t side, const QByteArray &pixels, bool container, int effort = 0);

// Whether `decoder` hands out every row of image `index` one at a time (a decoder that hands
// out none counts as not reading it).
bool readsEveryRow(platform::ImageDecoder &decoder, size_t index = 0);

// Runs `run` with the standard error stream's descriptor turned into a file, so that what a
// library prints there itself is caught too; `printed` receives what was printed. False, and
// `run` not run, when the stream cannot be turned aside.
bool printedOnStandardError(const std::function<void()> &run, QByteArray *printed);

} // namespace decoderfixtures

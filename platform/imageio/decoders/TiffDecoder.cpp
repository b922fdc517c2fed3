#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGImage.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

namespace platform {

namespace {

// ---- libtiff over a read-only memory buffer

struct MemoryFile
{
    const uint8_t *data = nullptr;
    toff_t size = 0;
    toff_t offset = 0;
};

tsize_t memRead(thandle_t handle, tdata_t buffer, tsize_t length)
{
    auto *file = static_cast<MemoryFile *>(handle);
    if (length <= 0 || file->offset >= file->size)
        return 0;
    const toff_t n = std::min<toff_t>(toff_t(length), file->size - file->offset);
    std::memcpy(buffer, file->data + file->offset, n);
    file->offset += n;
    return tsize_t(n);
}

tsize_t memWrite(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t memSeek(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    toff_t base = whence == SEEK_CUR ? file->offset : whence == SEEK_END ? file->size : 0;
    if (offset > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    file->offset = base + offset;
    return file->offset;
}

int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t handle) { return static_cast<MemoryFile *>(handle)->size; }
int memMap(thandle_t, tdata_t *, toff_t *) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

// The largest single allocation libtiff may make for a handle: beyond the largest image's
// samples at their widest, a request is the file's doing.
constexpr tmsize_t kLargestTiffAllocation = tmsize_t(CGImage::kMaximumPixelCount) * 16;

// Whether memory ran out on one handle. libtiff reports a request it could not have with an
// error right after it, while errno still holds the allocator's ENOMEM; a request it refuses
// itself (beyond the limit set below, or whose size overflowed or came to nothing) never
// reaches the allocator and leaves errno alone: that is the file's doing. The messages'
// words are never read: they name the handle and quote the file's own values.
struct TiffMessages
{
    bool memoryFailed = false;
    unsigned reports = 0; // errors and warnings told so far, whatever they say

    // Taken at the start of each error report, before anything else may touch errno; cleared
    // so the next report tells of its own failure only. Warnings tell nothing of memory
    // (libtiff goes on after them).
    void takeError()
    {
        if (errno == ENOMEM)
            memoryFailed = true;
        errno = 0;
    }
};

int errorHandler(TIFF *, void *messages, const char *, const char *, va_list)
{
    static_cast<TiffMessages *>(messages)->takeError();
    ++static_cast<TiffMessages *>(messages)->reports;
    return 1;
}

int warningHandler(TIFF *, void *messages, const char *, const char *, va_list)
{
    ++static_cast<TiffMessages *>(messages)->reports;
    return 1;
}

struct TiffFile
{
    MemoryFile file;
    TiffMessages messages;
    // Memory lent to libtiff for the stored data of a strip or tile (TIFFReadBufferSetup): it
    // outlives the handle, which is closed before the members go.
    std::vector<uint8_t> rawBuffer;
    TIFF *tiff = nullptr;

    explicit TiffFile(const QByteArray &data)
    {
        file.data = reinterpret_cast<const uint8_t *>(data.constData());
        file.size = toff_t(data.size());
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        // Errors and warnings of broken files stay quiet and per handle (thread-safe).
        TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, &messages);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLargestTiffAllocation);
        errno = 0; // what came before is no failure of this handle's
        tiff = TIFFClientOpenExt("memory", "rm", &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                 memUnmap, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffFile()
    {
        if (tiff)
            TIFFClose(tiff);
        if (messages.memoryFailed)
            noteOutOfMemory();
    }
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;
};

// The layout of one directory as far as decoding cares.
struct Layout
{
    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    size_t colourSamples = 1;
    int alphaSample = -1;         // index of the alpha sample, -1 when none
    bool premultiplied = false;
    bool packed = false;          // unsigned samples of 1 to 7 or 9 to 15 bits: unpacked to 8 or 16
    bool direct = false;          // readable sample by sample (else through the RGBA reader)
    CGColorSpaceModel model = kCGColorSpaceModelRGB;
};

Layout readLayout(TIFF *tiff)
{
    Layout l;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &l.compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        l.model = kCGColorSpaceModelMonochrome;
        l.colourSamples = 1;
        break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkset = INKSET_CMYK;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkset);
        l.model = inkset == INKSET_CMYK ? kCGColorSpaceModelCMYK : kCGColorSpaceModelUnknown;
        l.colourSamples = 4;
        break;
    }
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        l.model = kCGColorSpaceModelLab;
        l.colourSamples = 3;
        break;
    case PHOTOMETRIC_YCBCR:
        if (l.compression == COMPRESSION_JPEG) {
            // libjpeg converts to RGB for us.
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            l.photometric = PHOTOMETRIC_RGB;
        }
        l.model = kCGColorSpaceModelRGB;
        l.colourSamples = 3;
        break;
    default:
        l.model = kCGColorSpaceModelRGB;
        l.colourSamples = 3;
        break;
    }
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra &&
        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alphaSample = int(l.spp - extraCount);
        l.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    const bool depthOk = (l.format == SAMPLEFORMAT_UINT && (l.bps == 8 || l.bps == 16)) ||
                         (l.format == SAMPLEFORMAT_IEEEFP && (l.bps == 32 || l.bps == 64)) ||
                         (l.format == SAMPLEFORMAT_INT && (l.bps == 8 || l.bps == 16) &&
                          l.model == kCGColorSpaceModelLab);
    const bool photometricOk = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE ||
                               l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_CIELAB ||
                               l.photometric == PHOTOMETRIC_ICCLAB ||
                               (l.photometric == PHOTOMETRIC_SEPARATED && l.model == kCGColorSpaceModelCMYK);
    // Depths between whole bytes that the RGBA reader does not unpack either: the 12 bits of
    // scanners and scientific cameras, say, and samples of 1, 2 or 4 bits of more than one a
    // pixel (RGB, CMYK, gray with alpha), where that reader takes 8 and 16 bits only. It keeps
    // 1, 2 and 4 bits of one gray sample a pixel, and of palettes. Lab's encodings are of 8 and
    // 16 bits.
    const bool rgbaReaderUnpacks = (l.bps == 1 || l.bps == 2 || l.bps == 4) &&
                                   (l.photometric == PHOTOMETRIC_PALETTE ||
                                    (l.model == kCGColorSpaceModelMonochrome && l.spp == 1));
    l.packed = l.format == SAMPLEFORMAT_UINT && l.bps >= 1 && l.bps < 16 && l.bps != 8 && !rgbaReaderUnpacks &&
               l.model != kCGColorSpaceModelLab;
    l.direct = (depthOk || l.packed) && photometricOk && l.spp >= l.colourSamples &&
               (l.alphaSample < 0 || l.alphaSample >= int(l.colourSamples)) && l.spp <= 16;
    return l;
}

// The most bytes of decoded samples one stored byte can give under the directory's
// compression: its codec's largest expansion.
uint64_t largestExpansion(TIFF *tiff, uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS: // a count and a byte repeated 128 times
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return kDeflateExpansion;
    case COMPRESSION_LZW: // a 12-bit code stands for at most 4096 bytes
        return 2731;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: // a bit or more for each 8 × 8 block, up to 3 × 2 bytes a pixel
        return 64 * 6 * 8;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: // a bit or more for each row
        return 8 * std::max<uint64_t>(TIFFScanlineSize64(tiff), 1);
    case COMPRESSION_NEXT: // a code byte stands for up to 63 pixels of 2 bits
        return 16;
    case COMPRESSION_THUNDERSCAN: // a code byte repeats the last 4-bit pixel up to 63 times
        return 32;
    case COMPRESSION_PIXARLOG: // deflated 16-bit values, each read as a sample of up to 4 bytes
        return kDeflateExpansion * 2;
    case COMPRESSION_SGILOG: // two bytes repeat a byte of a pixel 129 times; a pixel is up to 3 floats
        return 129 * 12;
    case COMPRESSION_SGILOG24: // three bytes a pixel, read as up to 3 floats
        return 4;
    default: // zstd's raw blocks (32768 bytes a byte) pass every other codec's expansion
        return 32768;
    }
}

// Whether every strip or tile of the directory is in the file with data enough to decode to
// its own samples. One that the file leaves out (an offset or byte-count array shorter than
// the grid, which libtiff reads as zeros; a zero offset or count; an offset past the end) has
// nothing to fill its part of the image with, and one whose bytes, at its codec's largest
// expansion, give fewer than its samples cannot fill it either. Asked before the samples are
// allocated, so a header of a large image over a few strips or tiles costs no memory.
bool storedSamplesCanFill(TIFF *tiff, const MemoryFile &file, const Layout &l)
{
    const bool tiled = TIFFIsTiled(tiff);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (count == 0)
        return false;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(std::max<uint32_t>(rowsPerStrip, 1), l.height);
    const uint32_t stripsPerPlane = (l.height + rowsPerStrip - 1) / rowsPerStrip;
    const uint64_t tileSize = tiled ? TIFFTileSize64(tiff) : 0;
    const uint64_t expansion = largestExpansion(tiff, l.compression);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, i), bytes = TIFFGetStrileByteCount(tiff, i);
        // One that runs past the end of the file was cut short: libtiff refuses to read it,
        // but for old-style JPEG, whose reader takes what there is and makes up the rest.
        if (offset == 0 || bytes == 0 || offset >= file.size || bytes > file.size - offset)
            return false;
        const uint64_t stored = bytes;
        uint64_t needed = tileSize;
        if (!tiled) {
            const uint32_t first = (i % stripsPerPlane) * rowsPerStrip;
            needed = TIFFVStripSize64(tiff, std::min(rowsPerStrip, l.height - std::min(first, l.height)));
        }
        const qint64 wanted = qint64(std::min<uint64_t>(needed, std::numeric_limits<qint64>::max()));
        if (!storedDataCanFill(qint64(stored), qint64(expansion), wanted))
            return false;
    }
    return true;
}

// The component size a directory decodes to: its own, but doubles become floats, the widest
// samples an image holds (their range and precision stay far beyond any photo's), and packed
// samples take the next whole byte or two.
size_t decodedBits(const Layout &l)
{
    if (l.packed)
        return l.bps < 8 ? 8 : 16;
    return l.bps == 64 ? 32 : l.bps;
}

// Unpacks `count` samples of `bits` bits, stored one after the other from the most significant
// bit on, into samples of Out scaled to its whole range (a 12-bit 4095 becomes 65535), as
// other readers widen them. Reads no byte past the last sample's.
template <typename Out>
void unpackSamples(const uint8_t *in, size_t count, unsigned bits, Out *out)
{
    const uint32_t largest = (1u << bits) - 1, widest = std::numeric_limits<Out>::max();
    uint32_t pending = 0; // the bits read and not yet handed out: `held` of them
    unsigned held = 0;
    for (size_t i = 0; i < count; ++i) {
        while (held < bits) {
            pending = pending << 8 | *in++;
            held += 8;
        }
        held -= bits;
        const uint32_t v = pending >> held & largest;
        pending &= (1u << held) - 1;
        out[i] = Out((v * widest + largest / 2) / largest);
    }
}

// What a byte of a TIFF's data usually decodes to, for the first reservation of its samples'
// memory (see GrowingPixels): a photo under LZW or deflate takes about half of its size, and
// data that compresses further only makes the memory grow as its rows arrive.
constexpr size_t kUsualExpansion = 4;

// Reads every sample of the directory into one buffer, as the file stores them (host byte
// order; packed samples unpacked to their decoded size, see decodedBits): rows of width × spp samples for a
// contiguous layout, or spp whole planes one after the other for a separate one. The memory
// is not cleared first: tiles and strips cover every byte, and a strip that decodes short has
// the rest of its rows cleared. It is taken as the strips and tiles deliver their rows, from
// the top of each plane down, so a file whose data breaks off costs the rows it gave (its
// `stored` bytes of data decide the first reservation). Null when the file cannot be read.
std::shared_ptr<uint8_t> readSamples(TIFF *tiff, const Layout &l, uint64_t stored)
{
    const size_t bytesPerSample = l.packed ? decodedBits(l) / 8 : l.bps / 8u;
    const size_t perPixel = l.planar == PLANARCONFIG_CONTIG ? l.spp : 1;
    const size_t planes = l.planar == PLANARCONFIG_CONTIG ? 1 : l.spp;
    const size_t rowBytes = size_t(l.width) * perPixel * bytesPerSample;
    const size_t planeBytes = rowBytes * l.height;
    // The bytes `count` samples take as stored: packed samples share bytes, and each row of a
    // strip or tile starts on a byte of its own.
    const auto storedBytes = [&](size_t count) { return l.packed ? (count * l.bps + 7) / 8 : count * bytesPerSample; };
    // Places `count` stored samples at `to` as decoded samples.
    const auto place = [&](uint8_t *to, const uint8_t *from, size_t count) {
        if (!l.packed)
            std::memcpy(to, from, count * bytesPerSample);
        else if (bytesPerSample == 1)
            unpackSamples(from, count, l.bps, to);
        else
            unpackSamples(from, count, l.bps, reinterpret_cast<uint16_t *>(to));
    };
    // The planes one after the other are rows of the same length, reached in order.
    const size_t unpacked = l.packed ? (bytesPerSample * 8 + l.bps - 1) / l.bps : 1; // decoded bytes a stored byte, rounded up
    GrowingPixels rowMemory(rowBytes, size_t(l.height) * planes,
                            size_t(std::min<uint64_t>(stored, SIZE_MAX / (kUsualExpansion * unpacked))) * kUsualExpansion *
                                unpacked);
    // The memory of plane p's rows up to `end`, the address of the whole buffer (it may move).
    const auto reach = [&](size_t p, size_t end) { return rowMemory.reach(p * l.height + end); };
    if (TIFFIsTiled(tiff)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0)
            return nullptr;
        const tmsize_t tileSize = TIFFTileSize(tiff);
        const size_t tileRow = storedBytes(size_t(tw) * perPixel);
        // Divided rather than multiplied: the tile's sides come from the file.
        if (tileSize <= 0 || tileRow > size_t(tileSize) / th)
            return nullptr;
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (size_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < l.height; y += th) {
                const size_t copyRows = std::min<size_t>(th, l.height - y);
                for (uint32_t x = 0; x < l.width; x += tw) {
                    // The row of tiles' memory once a tile of it has come.
                    uint8_t *out = nullptr;
                    if (TIFFReadTile(tiff, tile.data(), x, y, 0, uint16_t(p)) < 0 || !(out = reach(p, y + copyRows)))
                        return nullptr;
                    const size_t copySamples = std::min<size_t>(tw, l.width - x) * perPixel;
                    for (size_t r = 0; r < copyRows; ++r)
                        place(out + p * planeBytes + (y + r) * rowBytes + x * perPixel * bytesPerSample,
                              tile.data() + r * tileRow, copySamples);
                }
            }
        return rowMemory.take();
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(std::max<uint32_t>(rowsPerStrip, 1), l.height);
    const uint32_t stripsPerPlane = (l.height + rowsPerStrip - 1) / rowsPerStrip;
    // Packed rows are decoded a strip at a time beside the samples, then unpacked into them.
    const size_t storedRow = storedBytes(size_t(l.width) * perPixel);
    std::vector<uint8_t> packed(l.packed ? size_t(rowsPerStrip) * storedRow : 0);
    for (size_t p = 0; p < planes; ++p)
        for (uint32_t s = 0; s < stripsPerPlane; ++s) {
            const size_t firstRow = size_t(s) * rowsPerStrip;
            const size_t rows = std::min<size_t>(rowsPerStrip, l.height - firstRow);
            const tstrip_t strip = tstrip_t(p * stripsPerPlane + s);
            uint8_t *const out = reach(p, firstRow + rows);
            if (!out)
                return nullptr;
            uint8_t *const at = out + p * planeBytes + firstRow * rowBytes;
            uint8_t *const into = l.packed ? packed.data() : at;
            const tmsize_t read = TIFFReadEncodedStrip(tiff, strip, into, tmsize_t(rows * storedRow));
            if (read < 0)
                return nullptr;
            const size_t wholeRows = std::min(rows, size_t(read) / storedRow);
            if (l.packed)
                for (size_t r = 0; r < wholeRows; ++r)
                    place(at + r * rowBytes, packed.data() + r * storedRow, size_t(l.width) * perPixel);
            const size_t delivered = l.packed ? wholeRows * rowBytes : size_t(read);
            if (delivered < rows * rowBytes)
                std::memset(at + delivered, 0, rows * rowBytes - delivered);
        }
    return rowMemory.take();
}

// Lab components in our encoding (8-bit: L × 255 / 100, a and b + 128; 16-bit: L × 65535 /
// 100, (a and b + 128) × 257) from TIFF's CIELab (a, b signed, 16-bit in 1/256 units) or
// ICCLab (a, b offset by 128, 16-bit L 0..0xFF00 for 0..100).
template <typename T>
T labComponent(T v, size_t channel, bool signedAB)
{
    if constexpr (sizeof(T) == 1) {
        return channel == 0 || !signedAB ? v : T(v ^ 0x80);
    } else {
        if (channel == 0)
            return signedAB ? v : T(std::min<uint32_t>(65535, (uint32_t(v) * 257 + 128) / 256));
        const double ab = signedAB ? double(int16_t(v)) / 256.0 : double(v) / 256.0 - 128.0;
        return T(std::clamp((ab + 128.0) * 257.0 + 0.5, 0.0, 65535.0));
    }
}

// Whether interleave() would copy every sample as it is: pixels stored together, colour
// samples then alpha and nothing else, in a depth kept as stored, with no inversion or Lab
// offset to apply.
bool storedAsDecoded(const Layout &l, size_t outChannels)
{
    return l.planar == PLANARCONFIG_CONTIG && l.spp == outChannels &&
           (l.alphaSample < 0 || size_t(l.alphaSample) == l.colourSamples) && l.bps != 64 &&
           l.photometric != PHOTOMETRIC_MINISWHITE && l.model != kCGColorSpaceModelLab;
}

template <typename T, typename Out = T>
void interleave(const Layout &l, const uint8_t *samples, uint8_t *dest, size_t destRowBytes, size_t outChannels)
{
    const bool planar = l.planar == PLANARCONFIG_SEPARATE;
    const size_t planeSamples = size_t(l.width) * l.height;
    for (size_t y = 0; y < l.height; ++y) {
        Out *out = reinterpret_cast<Out *>(dest + y * destRowBytes);
        for (size_t x = 0; x < l.width; ++x) {
            for (size_t c = 0; c < outChannels; ++c) {
                const size_t sample = c < l.colourSamples ? c : size_t(l.alphaSample);
                const size_t at = planar ? sample * planeSamples + y * l.width + x : (y * l.width + x) * l.spp + sample;
                T v = reinterpret_cast<const T *>(samples)[at];
                if constexpr (std::is_integral_v<T>) {
                    if (c < l.colourSamples) {
                        if (l.photometric == PHOTOMETRIC_MINISWHITE)
                            v = T(std::numeric_limits<T>::max() - v);
                        else if (l.model == kCGColorSpaceModelLab)
                            v = labComponent(v, c, l.photometric == PHOTOMETRIC_CIELAB);
                    }
                } else if (l.photometric == PHOTOMETRIC_MINISWHITE && c < l.colourSamples) {
                    v = T(1) - v;
                }
                out[x * outChannels + c] = Out(v);
            }
        }
    }
}

// The compressions read, each in strips or tiles, with samples stored chunky (a pixel's
// together) or planar (a plane a sample). One sample a pixel is stored alike either way and
// named chunky: the fax codes, JBIG, NeXT and ThunderScan code such images only. libtiff reads
// WebP and SGILog of chunky samples only, and JBIG, NeXT and ThunderScan in strips only (its
// NeXT reader takes a tile's rows as wide as the image's, and it has none for ThunderScan's
// tiles). PixarLog is read from strips only (libtiff writes no PixarLog tiles, so none can be
// tried), and old-style JPEG from strips, as its writers stored it. Last, packed samples (see
// Layout::packed), of gray, RGB or CMYK with or without alpha, in any layout, stored or under
// a code that keeps bytes as they are (LZW, deflate, PackBits, LZMA, ZSTD) without a predictor:
// the one step beyond the codes' own is their unpacking.
constexpr std::string_view kTiffCodings[] = {
    "TIFF/none strips chunky", "TIFF/none strips planar", "TIFF/none tiles chunky", "TIFF/none tiles planar",
    "TIFF/LZW strips chunky", "TIFF/LZW strips planar", "TIFF/LZW tiles chunky", "TIFF/LZW tiles planar",
    "TIFF/deflate strips chunky", "TIFF/deflate strips planar", "TIFF/deflate tiles chunky", "TIFF/deflate tiles planar",
    "TIFF/PackBits strips chunky", "TIFF/PackBits strips planar", "TIFF/PackBits tiles chunky", "TIFF/PackBits tiles planar",
    "TIFF/JPEG strips chunky", "TIFF/JPEG strips planar", "TIFF/JPEG tiles chunky", "TIFF/JPEG tiles planar",
    "TIFF/LZMA strips chunky", "TIFF/LZMA strips planar", "TIFF/LZMA tiles chunky", "TIFF/LZMA tiles planar",
    "TIFF/ZSTD strips chunky", "TIFF/ZSTD strips planar", "TIFF/ZSTD tiles chunky", "TIFF/ZSTD tiles planar",
    "TIFF/LERC strips chunky", "TIFF/LERC strips planar", "TIFF/LERC tiles chunky", "TIFF/LERC tiles planar",
    "TIFF/PixarLog strips chunky", "TIFF/PixarLog strips planar",
    "TIFF/WebP strips chunky", "TIFF/WebP tiles chunky",
    "TIFF/SGILog strips chunky", "TIFF/SGILog tiles chunky",
    "TIFF/SGILog24 strips chunky", "TIFF/SGILog24 tiles chunky",
    "TIFF/CCITT RLE strips chunky", "TIFF/CCITT RLE tiles chunky",
    "TIFF/CCITT RLEW strips chunky", "TIFF/CCITT RLEW tiles chunky",
    "TIFF/CCITT fax 3 strips chunky", "TIFF/CCITT fax 3 tiles chunky",
    "TIFF/CCITT fax 4 strips chunky", "TIFF/CCITT fax 4 tiles chunky",
    "TIFF/JBIG strips chunky",
    "TIFF/NeXT strips chunky", "TIFF/ThunderScan strips chunky",
    "TIFF/old-style JPEG strips chunky",
    "TIFF/packed samples",
};

bool isFaxCode(uint16_t compression)
{
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Samples and colours as a user may know them: "32-bit signed integer gray".
std::string samplesName(const Layout &l)
{
    const char *kind = l.format == SAMPLEFORMAT_UINT      ? "unsigned integer"
                       : l.format == SAMPLEFORMAT_INT     ? "signed integer"
                       : l.format == SAMPLEFORMAT_IEEEFP  ? "floating-point"
                       : l.format == SAMPLEFORMAT_VOID    ? "untyped"
                       : l.format == SAMPLEFORMAT_COMPLEXINT ? "complex integer"
                       : l.format == SAMPLEFORMAT_COMPLEXIEEEFP ? "complex floating-point"
                                                          : "unknown";
    std::string colours;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: colours = "gray"; break;
    case PHOTOMETRIC_RGB: colours = "RGB"; break;
    case PHOTOMETRIC_PALETTE: colours = "palette"; break;
    case PHOTOMETRIC_MASK: colours = "mask"; break;
    case PHOTOMETRIC_SEPARATED: colours = l.model == kCGColorSpaceModelCMYK ? "CMYK" : "inks"; break;
    case PHOTOMETRIC_YCBCR: colours = "YCbCr"; break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: colours = "Lab"; break;
    case PHOTOMETRIC_LOGL: colours = "LogL"; break;
    case PHOTOMETRIC_LOGLUV: colours = "LogLuv"; break;
    default: colours = "colours of kind " + std::to_string(l.photometric); break;
    }
    return std::to_string(l.bps) + "-bit " + kind + " " + colours;
}

// The coding of the directory `tiff` is at: its compression and layout ("TIFF/LZW strips
// chunky"), or "TIFF/packed samples"; for one the decoder does not read, what it is ("TIFF/
// 32-bit signed integer gray", "TIFF/compression 34712"): see statedCoding.
std::string tiffCoding(TIFF *tiff, const Layout &l)
{
    const char *name = nullptr;
    bool keepsBytes = false;
    switch (l.compression) {
    case COMPRESSION_NONE: name = "none"; keepsBytes = true; break;
    case COMPRESSION_LZW: name = "LZW"; keepsBytes = true; break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: name = "deflate"; keepsBytes = true; break;
    case COMPRESSION_PACKBITS: name = "PackBits"; keepsBytes = true; break;
    case COMPRESSION_JPEG: name = "JPEG"; break;
    case COMPRESSION_LZMA: name = "LZMA"; keepsBytes = true; break;
    case COMPRESSION_ZSTD: name = "ZSTD"; keepsBytes = true; break;
    case COMPRESSION_WEBP: name = "WebP"; break;
    case COMPRESSION_CCITTRLE: name = "CCITT RLE"; break;
    case COMPRESSION_CCITTFAX3: name = "CCITT fax 3"; break;
    case COMPRESSION_CCITTFAX4: name = "CCITT fax 4"; break;
    case COMPRESSION_CCITTRLEW: name = "CCITT RLEW"; break;
    case COMPRESSION_LERC: name = "LERC"; break;
    case COMPRESSION_PIXARLOG: name = "PixarLog"; break;
    case COMPRESSION_SGILOG: name = "SGILog"; break;
    case COMPRESSION_SGILOG24: name = "SGILog24"; break;
    case COMPRESSION_JBIG: name = "JBIG"; break;
    case COMPRESSION_NEXT: name = "NeXT"; break;
    case COMPRESSION_THUNDERSCAN: name = "ThunderScan"; break;
    case COMPRESSION_OJPEG: name = "old-style JPEG"; break;
    default: return "TIFF/compression " + std::to_string(l.compression);
    }
    // A codec this libtiff was built without reads nothing: such a file is of a coding not
    // supported rather than a damaged one.
    if (!TIFFIsCODECConfigured(l.compression))
        return std::string("TIFF/") + name + " (not built in)";
    // One sample a pixel is stored alike either way.
    const bool planar = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    const std::string stored = std::string("TIFF/") + name + (TIFFIsTiled(tiff) ? " tiles" : " strips") +
                               (planar ? " planar" : " chunky");
    if (l.direct && l.packed) {
        // Only the codes that difference their samples know the tag (for others libtiff
        // answers no value).
        uint16_t predictor = PREDICTOR_NONE;
        if (l.compression != COMPRESSION_NONE && l.compression != COMPRESSION_PACKBITS)
            TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor);
        if (!keepsBytes || predictor > PREDICTOR_NONE)
            return "TIFF/" + samplesName(l) + (keepsBytes ? " with a predictor" : std::string(" under ") + name);
        return "TIFF/packed samples";
    }
    // What neither the samples' own reading nor libtiff's RGBA reader takes. The RGBA reader
    // would take signed or floating-point samples for unsigned ones (but those of LogL and
    // LogLuv, which it reads by their code). Its check of the tags passes layouts it then has
    // no way to put into pixels (YCbCr of other than 8 bits, say): its own setup is asked too,
    // so such a file reads as of a coding not supported rather than as damaged.
    if (!l.direct) {
        char message[1024] = {};
        const bool logLuv = l.photometric == PHOTOMETRIC_LOGL || l.photometric == PHOTOMETRIC_LOGLUV;
        TIFFRGBAImage reader;
        if ((!logLuv && l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_VOID) ||
            !TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 0, message))
            return "TIFF/" + samplesName(l);
        TIFFRGBAImageEnd(&reader);
    }
    return stored;
}

// The stated coding named `coding`, empty when the decoder does not state it.
std::string_view statedCoding(const std::string &coding)
{
    for (std::string_view stated : kTiffCodings)
        if (stated == coding)
            return stated;
    return {};
}

class TiffDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("public.tiff"); }
    std::span<const std::string_view> codings() const override { return kTiffCodings; }
    std::string_view coding(size_t index) const override
    {
        return index < m_codings.size() ? m_codings[index] : std::string_view();
    }

    bool openFormat(const QByteArray &data) override
    {
        if (data.size() < 8)
            return false;
        const char *d = data.constData();
        const bool little = d[0] == 'I' && d[1] == 'I' && (uchar(d[2]) == 42 || uchar(d[2]) == 43) && d[3] == 0;
        const bool big = d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (uchar(d[3]) == 42 || uchar(d[3]) == 43);
        if (!little && !big)
            return false;
        m_data = data;
        TiffFile f(m_data);
        if (!f.tiff) {
            tiffDeclaredSidesAllowed(m_data); // a first directory beyond the limits reads too large
            return false;
        }
        uint8_t *dngVersion = nullptr;
        const bool dng = TIFFGetField(f.tiff, TIFFTAG_DNGVERSION, &dngVersion) != 0;
        std::vector<ImageInfo> pages;
        std::vector<tdir_t> directories;
        std::vector<std::string_view> codings;
        std::vector<bool> reduced;
        bool beyondLimits = false; // the walk stopped at a directory beyond the size limits
        // Bounded so a directory loop in a hostile file cannot keep us busy.
        for (int page = 0; page < 1024; ++page) {
            const Layout l = readLayout(f.tiff);
            if (!dimensionsAllowed(l.width, l.height)) {
                beyondLimits = true;
                break;
            }
            // A page in a coding not stated ends the pages read, as a damaged one does.
            const std::string named = tiffCoding(f.tiff, l);
            const std::string_view coding = statedCoding(named);
            if (coding.empty()) {
                if (pages.empty())
                    noteCodingNotRead(named);
                break;
            }
            codings.push_back(coding);
            ImageInfo info;
            info.width = l.width;
            info.height = l.height;
            info.model = l.direct ? l.model : kCGColorSpaceModelRGB;
            info.bitsPerComponent = l.direct ? decodedBits(l) : 8;
            info.isFloat = l.direct && l.format == SAMPLEFORMAT_IEEEFP;
            info.isIndexed = l.photometric == PHOTOMETRIC_PALETTE;
            info.hasAlpha = l.alphaSample >= 0;
            uint32_t iccLength = 0;
            void *icc = nullptr;
            if (TIFFGetField(f.tiff, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0)
                info.iccProfile = QByteArray(static_cast<const char *>(icc), int(iccLength));
            float xres = 0, yres = 0;
            uint16_t unit = RESUNIT_INCH;
            TIFFGetFieldDefaulted(f.tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
            const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1.0 : 0.0;
            if (TIFFGetField(f.tiff, TIFFTAG_XRESOLUTION, &xres))
                info.dpiWidth = xres * perInch;
            if (TIFFGetField(f.tiff, TIFFTAG_YRESOLUTION, &yres))
                info.dpiHeight = yres * perInch;
            uint16_t orientation = 0;
            if (TIFFGetField(f.tiff, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
                info.orientation = orientation;
            uint32_t subfileType = 0;
            reduced.push_back(TIFFGetField(f.tiff, TIFFTAG_SUBFILETYPE, &subfileType) &&
                              (subfileType & FILETYPE_REDUCEDIMAGE));
            pages.push_back(info);
            directories.push_back(TIFFCurrentDirectory(f.tiff));
            if (!TIFFReadDirectory(f.tiff))
                break;
        }
        // The photo is the first directory at full resolution, as a reader of plain TIFF files
        // shows it (a preview before the page it reduces is not the page), or the first one
        // when every directory is reduced (a file that holds a reduced copy alone is that
        // picture). It comes first, the other directories after it in the file's order.
        size_t photo = 0;
        while (photo < reduced.size() && reduced[photo])
            ++photo;
        // Previews before a page beyond the size limits stand for an image too large to read.
        if (pages.empty() || (photo == reduced.size() && beyondLimits))
            return false;
        // A camera RAW file (one with a DNG version, or one the RAW decoder opens) keeps its
        // photo as sensor data that only the RAW decoder develops, often behind a reduced
        // preview in its first directory: that preview never passes for the photo, and the
        // RAW decoder's verdict on the file stands, whatever it is. One whose first directory
        // is at full resolution (as some DNGs have) is read from it.
        if (photo > 0 && (dng || createRawDecoder()->open(data))) {
            tiffDeclaredSidesAllowed(m_data); // sensor data beyond the limits reads too large
            return false;
        }
        if (photo == reduced.size())
            photo = 0;
        std::rotate(pages.begin(), pages.begin() + long(photo), pages.begin() + long(photo) + 1);
        std::rotate(directories.begin(), directories.begin() + long(photo), directories.begin() + long(photo) + 1);
        std::rotate(codings.begin(), codings.begin() + long(photo), codings.begin() + long(photo) + 1);
        m_pages = std::move(pages);
        m_directories = std::move(directories);
        m_codings = std::move(codings);
        return true;
    }

    size_t count() const override { return m_pages.size(); }
    ImageInfo info(size_t index) const override { return index < m_pages.size() ? m_pages[index] : ImageInfo(); }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index >= m_pages.size())
            return nullptr;
        TiffFile f(m_data);
        if (!f.tiff || !TIFFSetDirectory(f.tiff, m_directories[index]))
            return nullptr;
        const Layout l = readLayout(f.tiff);
        const ImageInfo &info = m_pages[index];
        if (!dimensionsAllowed(l.width, l.height) || l.width != info.width || l.height != info.height ||
            !storedSamplesCanFill(f.tiff, f.file, l))
            return nullptr;
        const unsigned reportsBefore = f.messages.reports;
        CGImageRef image = l.direct ? decodeDirect(f.tiff, l, info, f.file.size) : decodeRGBA(f, l, info);
        // libtiff's fax decoders tell of a row longer or shorter than the image's, of a code
        // that is none, or of data that ends before the strip's rows, and then go on with rows
        // the data did not give and answer success: for them the telling is the failure.
        if (isFaxCode(l.compression) && f.messages.reports != reportsBefore)
            return nullptr;
        return image;
    }

private:
    // `stored`: the bytes of the file, what its data can give at the most.
    CGImageRef decodeDirect(TIFF *tiff, const Layout &l, const ImageInfo &info, uint64_t stored)
    {
        const std::shared_ptr<uint8_t> samples = readSamples(tiff, l, stored);
        if (!samples)
            return nullptr;
        const size_t outChannels = l.colourSamples + (l.alphaSample >= 0 ? 1 : 0);
        const size_t bits = decodedBits(l);
        const size_t rowBytes = size_t(l.width) * outChannels * (bits / 8);
        std::shared_ptr<uint8_t> pixels;
        if (storedAsDecoded(l, outChannels)) {
            pixels = samples; // the file's samples are the decoded pixels already
        } else {
            pixels = allocatePixels(rowBytes * l.height, true); // every sample is written below
            if (!pixels)
                return nullptr;
            if (bits == 8)
                interleave<uint8_t>(l, samples.get(), pixels.get(), rowBytes, outChannels);
            else if (bits == 16)
                interleave<uint16_t>(l, samples.get(), pixels.get(), rowBytes, outChannels);
            else if (l.bps == 64)
                interleave<double, float>(l, samples.get(), pixels.get(), rowBytes, outChannels);
            else
                interleave<float>(l, samples.get(), pixels.get(), rowBytes, outChannels);
        }
        return makeDecodedImage(l.width, l.height, bits, info.isFloat, l.alphaSample >= 0, l.premultiplied, rowBytes,
                                colorSpaceFor(info.model, info.iccProfile), std::move(pixels));
    }

    // Palettes, gray of 1, 2 or 4 bits, YCbCr without JPEG and other rare layouts: libtiff's
    // RGBA reader, 8 bits, premultiplied when the file has alpha.
    CGImageRef decodeRGBA(TiffFile &f, const Layout &l, const ImageInfo &info)
    {
        TIFF *const tiff = f.tiff;
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tiff, message))
            return nullptr;
        std::vector<uint32_t> raster(size_t(l.width) * l.height);
        // The reader refuses uncompressed tiles unless its buffer for their stored bytes is
        // exactly a tile long, and the buffer it makes itself (the file is not mapped) is
        // rounded up to whole kilobytes: tiles of another size would read as damaged. It is
        // lent one of a tile's size when no tile stores more (none stores less, see
        // storedSamplesCanFill).
        if (TIFFIsTiled(tiff) && l.compression == COMPRESSION_NONE) {
            const tmsize_t tileSize = TIFFTileSize(tiff);
            bool fits = tileSize > 0;
            for (uint32_t i = 0, n = TIFFNumberOfTiles(tiff); fits && i < n; ++i)
                fits = TIFFGetStrileByteCount(tiff, i) <= uint64_t(tileSize);
            if (fits) {
                f.rawBuffer.resize(size_t(tileSize));
                TIFFReadBufferSetup(tiff, f.rawBuffer.data(), tileSize);
            }
        }
        TIFFRGBAImage reader;
        // Stopping at the first strip or tile that fails: going on would leave its part of the
        // image blank or made up, and the image would pass for whole.
        if (!TIFFRGBAImageBegin(&reader, tiff, 1, message))
            return nullptr;
        // The pixels as stored, rows from the top, as every other layout is decoded: asked for
        // another orientation than the file's, the reader flips them towards it (it has no
        // quarter turns), and the file's orientation is applied once, by whoever shows or
        // converts the image.
        reader.req_orientation = reader.orientation;
        const bool read = TIFFRGBAImageGet(&reader, raster.data(), l.width, l.height) != 0;
        TIFFRGBAImageEnd(&reader);
        if (!read)
            return nullptr;
        const bool alpha = l.alphaSample >= 0;
        const size_t channels = alpha ? 4 : 3;
        const size_t rowBytes = size_t(l.width) * channels;
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * l.height);
        if (!pixels)
            return nullptr;
        uint8_t *out = pixels.get();
        for (size_t i = 0, n = raster.size(); i < n; ++i) {
            const uint32_t p = raster[i];
            out[0] = uint8_t(TIFFGetR(p));
            out[1] = uint8_t(TIFFGetG(p));
            out[2] = uint8_t(TIFFGetB(p));
            if (alpha)
                out[3] = uint8_t(TIFFGetA(p));
            out += channels;
        }
        return makeDecodedImage(l.width, l.height, 8, false, alpha, true, rowBytes,
                                colorSpaceFor(kCGColorSpaceModelRGB, info.iccProfile), std::move(pixels));
    }

    QByteArray m_data;
    std::vector<ImageInfo> m_pages;
    std::vector<tdir_t> m_directories; // the directory of each page
    std::vector<std::string_view> m_codings; // of each page
};

} // namespace

std::unique_ptr<ImageDecoder> createTiffDecoder() { return std::make_unique<TiffDecoder>(); }

bool tiffDeclaredSidesAllowed(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uint8_t *>(data.constData());
    const size_t size = size_t(data.size());
    if (size < 8 || !(std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0))
        return true; // not a classic TIFF structure
    const bool little = b[0] == 'I';
    auto u16 = [&](size_t at) { return little ? uint32_t(b[at] | b[at + 1] << 8) : uint32_t(b[at] << 8 | b[at + 1]); };
    auto u32 = [&](size_t at) {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    std::vector<uint32_t> queue{u32(4)};
    bool allowed = true;
    // Bounded, so a loop of directories in a hostile file cannot keep us busy.
    for (size_t i = 0; i < queue.size() && i < 256; ++i) {
        const size_t at = queue[i];
        if (at < 8 || at + 2 > size)
            continue;
        const size_t count = u16(at);
        uint32_t width = 0, height = 0;
        for (size_t e = 0; e < count && at + 2 + 12 * (e + 1) <= size; ++e) {
            const size_t entry = at + 2 + 12 * e;
            const uint32_t tag = u16(entry), type = u16(entry + 2), n = u32(entry + 4);
            const uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
            if ((tag == 256 || tag == 257) && n == 1 && (type == 3 || type == 4))
                (tag == 256 ? width : height) = value;
            else if (tag == 330 && (type == 4 || type == 13) && n >= 1) { // sub-directories
                const size_t list = n == 1 ? entry + 8 : size_t(value);
                for (uint32_t k = 0; k < n && k < 64 && list + 4 * (k + 1) <= size; ++k)
                    queue.push_back(u32(list + 4 * k));
            }
        }
        if (width > 0 && height > 0 && !dimensionsAllowed(width, height))
            allowed = false;
        if (at + 2 + 12 * count + 4 <= size)
            queue.push_back(u32(at + 2 + 12 * count)); // the next directory of the chain
    }
    return allowed;
}

} // namespace platform

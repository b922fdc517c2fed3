#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"

#include <OpenEXR/ImfChromaticities.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOpaqueAttribute.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/Iex.h>
#include <OpenEXR/openexr.h>

#include <lcms2.h>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// OpenEXR images through the OpenEXR library: scan-line or tiled, any compression, half,
// float or integer channels, read as RGBA (or luminance) halves and given out as 32-bit float
// components in linear light, premultiplied alpha as the format stores it. The pixels are
// the data window; the primaries are the file's chromaticities, Rec. 709 (linear sRGB) when
// it names none. Exif and XMP come from the header attributes other programs write them to.
// The library reports broken data by throwing; every call is guarded, so a damaged file gives
// no image instead of ending the process.
namespace platform {
namespace {

// The file's bytes as the library's input stream. Reads past the end throw, as the library
// expects of a file that ends early.
class MemoryStream final : public Imf::IStream
{
public:
    explicit MemoryStream(const QByteArray &data) : Imf::IStream("memory"), m_data(data) {}

    bool read(char c[], int n) override
    {
        const uint64_t size = uint64_t(m_data.size());
        if (n < 0 || m_at > size || uint64_t(n) > size - m_at)
            throw Iex::InputExc("The file ends early.");
        std::memcpy(c, m_data.constData() + m_at, size_t(n));
        m_at += uint64_t(n);
        return m_at < size;
    }

    uint64_t tellg() override { return m_at; }
    void seekg(uint64_t position) override { m_at = position; }

private:
    const QByteArray &m_data;
    uint64_t m_at = 0;
};

bool hasExrSignature(const QByteArray &data)
{
    return data.size() >= 8 && std::memcmp(data.constData(), "\x76\x2f\x31\x01", 4) == 0;
}

// The rows a file's data usually fills, for the first allocation of the decoded floats:
// deflate's 1032 to 1, twice over for half samples widened to floats and twice again for
// chroma stored at a quarter of the size. Rows beyond it are given memory as they arrive.
constexpr size_t kFloatExpansion = kDeflateExpansion * 2 * 2;

// Whether an attribute's value takes exactly the bytes its size states when the library reads
// it. The library reads a value of a known type by its own measure (a fixed size, a channel
// list up to its empty name, a preview by its width and height), not by the stated size, and
// reads the next attribute from where it stopped; so a value whose measure and size disagree
// would have the library read attributes, and allocate their sizes, from the middle of the
// file's bytes. Sound writers state the measure; types read by their size always agree.
bool valueReadsAsSized(std::string_view type, const uint8_t *value, size_t length)
{
    static constexpr std::pair<std::string_view, size_t> kFixed[] = {
        {"box2i", 16},      {"box2f", 16}, {"compression", 1}, {"lineOrder", 1}, {"envmap", 1},
        {"deepImageState", 1}, {"tiledesc", 9}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12},
        {"v3f", 12},        {"v3d", 24},   {"float", 4},       {"double", 8},    {"int", 4},
        {"rational", 8},    {"timecode", 8}, {"keycode", 28},  {"chromaticities", 32}, {"m33f", 36},
        {"m33d", 72},       {"m44f", 64},  {"m44d", 128},
    };
    for (const auto &[name, size] : kFixed)
        if (type == name)
            return length == size;
    if (type == "chlist") {
        // Entries of a name (255 characters at most) ending in a zero byte and 16 bytes of
        // description, then an empty name.
        for (size_t at = 0; at < length;) {
            if (value[at] == 0)
                return at + 1 == length;
            const void *end = std::memchr(value + at, 0, std::min<size_t>(length - at, 256));
            if (!end)
                return false;
            at = size_t(static_cast<const uint8_t *>(end) - value) + 1 + 16;
        }
        return false;
    }
    if (type == "preview") {
        if (length < 8)
            return false;
        const quint64 pixels = quint64(qFromLittleEndian<quint32>(value)) * qFromLittleEndian<quint32>(value + 4);
        return pixels <= (length - 8) / 4 && 8 + pixels * 4 == length;
    }
    if (type == "stringvector") {
        // Texts, each after its 32-bit size, filling the value.
        size_t at = 0;
        while (at < length) {
            if (length - at < 4)
                return false;
            const qint32 size = qFromLittleEndian<qint32>(value + at);
            at += 4;
            if (size < 0 || size_t(size) > length - at)
                return false;
            at += size_t(size);
        }
        return true;
    }
    return true;
}

// Bytes of a channel's decoded samples (of its own type) that one stored byte can give at
// most, for each of OpenEXR's compressions, so a header can be held against the data that is
// there before any of it is read. Stored data gives exactly itself; run-length (a count and a
// byte) at most 128 bytes for 2; deflate (ZIPS, ZIP, and PXR24, which stores a float in 3
// bytes) 1032 to 1 (a 258-byte match in two bits); PIZ's Huffman code repeats the last
// value up to 255 times for a one-bit code and an 8-bit count, 510 bytes in 9 bits; B44 and
// B44A (the decoder takes a flat 3-byte block from either) a 4 × 4 block of halves, 32 bytes,
// in 3, floats and integers stored as they are; DWAA and DWAB one half for each 8 × 8 block
// of a lossy channel, or run-length data, deflated after that, 64 × 1032 (their AC data
// counted as free).
double decodedBytesPerStoredByte(int compression, int pixelType)
{
    constexpr int kHalf = 1, kFloat = 2;
    switch (compression) {
    case 0: // NONE
        return 1;
    case 1: // RLE
        return 64;
    case 2: // ZIPS
    case 3: // ZIP
        return double(kDeflateExpansion);
    case 4: // PIZ
        return 510.0 * 8 / 9;
    case 5: // PXR24
        return double(kDeflateExpansion) * (pixelType == kFloat ? 4.0 / 3.0 : 1.0);
    case 6: // B44
    case 7: // B44A
        return pixelType == kHalf ? 32.0 / 3.0 : 1.0;
    case 8: // DWAA
    case 9: // DWAB
        return 64.0 * double(kDeflateExpansion);
    default:
        return 0;
    }
}

// Scan lines in one chunk of a scan-line image, by compression.
int linesPerChunk(int compression)
{
    switch (compression) {
    case 0: case 1: case 2: // NONE, RLE, ZIPS
        return 1;
    case 3: case 5: // ZIP, PXR24
        return 16;
    case 4: case 6: case 7: case 8: // PIZ, B44, B44A, DWAA
        return 32;
    case 9: // DWAB
        return 256;
    default:
        return 0;
    }
}

// The bytes OpenEXR's run-length code in `stream` decodes to, or -1 when a run reaches past
// its end. Each run begins with a signed count: n ≥ 0 repeats the next byte n + 1 times, n < 0
// is followed by −n bytes stored as they are.
qint64 runLengthDecodedSize(const uint8_t *stream, qint64 length)
{
    qint64 decoded = 0;
    for (qint64 at = 0; at < length;) {
        const int count = int8_t(stream[at]);
        const qint64 stored = count < 0 ? -count : 1;
        if (stored > length - at - 1)
            return -1;
        decoded += count < 0 ? -count : count + 1;
        at += 1 + stored;
    }
    return decoded;
}

// What the layout check keeps of one header.
struct PartLayout
{
    bool any = false; // an attribute was read
    qint64 width = 0, height = 0; // of the data window
    qint64 left = 0;              // its first column
    bool tiled = false;
    qint64 tileWidth = 0, tileHeight = 0;
    int levelMode = 0, roundingMode = 0; // ONE_LEVEL, MIPMAP_LEVELS, RIPMAP_LEVELS; ROUND_DOWN, ROUND_UP
    int compression = -1;
    bool deep = false;
    qint64 chunkCount = -1; // as the header states it (multi-part files)
    struct Channel
    {
        int type;
        qint64 xSampling, ySampling;
    };
    std::vector<Channel> channels;
};

// The samples of a data window's row from column `left` over `width` columns that a channel
// sampled every `sampling` columns holds (those whose column is a multiple of it).
qint64 samplesAcross(qint64 left, qint64 width, qint64 sampling)
{
    const auto floorDiv = [](qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return floorDiv(left + width - 1, sampling) - floorDiv(left - 1, sampling);
}

// The bytes of the image's line `y` as its channels store it (those sampled on that line).
qint64 lineBytes(const PartLayout &p, qint64 y)
{
    qint64 bytes = 0;
    for (const PartLayout::Channel &channel : p.channels) {
        if (channel.xSampling < 1 || channel.ySampling < 1)
            return 0;
        if (y % channel.ySampling == 0)
            bytes += samplesAcross(p.left, p.width, channel.xSampling) * (channel.type == 1 ? 2 : 4);
    }
    return bytes;
}

// The bytes of the full-size image's tile in column `x` and row `y` of tiles (those at the
// right and bottom edges cut by the data window); 0 for a tile outside it. Tiled images have
// no sub-sampled channels.
qint64 tileBytes(const PartLayout &p, qint64 x, qint64 y)
{
    if (p.tileWidth <= 0 || p.tileHeight <= 0 || x < 0 || y < 0)
        return 0;
    const qint64 across = std::min(p.tileWidth, p.width - x * p.tileWidth);
    const qint64 down = std::min(p.tileHeight, p.height - y * p.tileHeight);
    if (across <= 0 || down <= 0)
        return 0;
    qint64 bytes = 0;
    for (const PartLayout::Channel &channel : p.channels)
        bytes += across * down * (channel.type == 1 ? 2 : 4);
    return bytes;
}

// The number of levels of a mip-map or rip-map side, as the library counts them.
int levelCount(qint64 side, int roundingMode)
{
    int levels = 0;
    qint64 rest = side;
    bool inexact = false;
    while (rest > 1) {
        inexact = inexact || (rest & 1);
        rest >>= 1;
        ++levels;
    }
    return levels + 1 + (roundingMode == 1 && inexact ? 1 : 0);
}

// A side at a level of a mip-map or rip-map: halved `level` times, rounded down or up, at least 1.
qint64 levelSide(qint64 side, int level, int roundingMode)
{
    const qint64 divisor = qint64(1) << level;
    const qint64 size = roundingMode == 1 ? (side + divisor - 1) / divisor : side / divisor;
    return std::max<qint64>(size, 1);
}

// The chunks of a part: its blocks of scan lines or its tiles over every level, and how many
// of them make the full-size image (the first ones in the table). 0 for a layout the library
// does not read.
std::pair<quint64, quint64> chunksOf(const PartLayout &p)
{
    if (!p.tiled) {
        const int lines = linesPerChunk(p.compression);
        if (lines == 0)
            return {0, 0};
        const quint64 count = quint64(p.height + lines - 1) / quint64(lines);
        return {count, count};
    }
    if (p.tileWidth <= 0 || p.tileHeight <= 0 || p.levelMode > 2 || p.roundingMode > 1)
        return {0, 0};
    auto tiles = [&](int lx, int ly) {
        return quint64((levelSide(p.width, lx, p.roundingMode) + p.tileWidth - 1) / p.tileWidth) *
               quint64((levelSide(p.height, ly, p.roundingMode) + p.tileHeight - 1) / p.tileHeight);
    };
    const quint64 full = tiles(0, 0);
    if (p.levelMode == 0)
        return {full, full};
    quint64 count = 0;
    if (p.levelMode == 1) {
        const int levels = levelCount(std::max(p.width, p.height), p.roundingMode);
        for (int l = 0; l < levels; ++l)
            count += tiles(l, l);
    } else {
        const int xLevels = levelCount(p.width, p.roundingMode), yLevels = levelCount(p.height, p.roundingMode);
        for (int ly = 0; ly < yLevels; ++ly)
            for (int lx = 0; lx < xLevels; ++lx)
                count += tiles(lx, ly);
    }
    return {count, full};
}

// Whether the file's headers can be handed to the library, and its pixels are there to be
// read: every attribute's value lies within the file and is read as long as its size says;
// each data window (and tile) has a size the decoders allow; the table of chunks after the
// headers lies in the file, each chunk it lists too, and no two chunks share bytes; and the
// chunks of the image that is read hold the data its window and channels need, at the most
// its compression can give. The library allocates an attribute's value, and a table entry
// per chunk, at the size the header states before it reads a byte of them, and makes up the
// chunks a table leaves out, so a few damaged bytes would make it ask for gigabytes and fill
// them from nothing. The headers follow the magic number and version: attributes (name and
// type as zero-terminated texts, a 32-bit little-endian size, the value), each header ending
// in a zero byte; a multi-part file lists headers up to an empty one. Then each part's table
// of 64-bit offsets; a chunk starts with its part's number (multi-part files), its position
// (the first row, or a tile's column, row and levels) and the size of its data.
// A window too large for the decoders counts as a refusal for size.
bool layoutFitsFile(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const size_t size = size_t(data.size());
    if (size < 8)
        return false;
    const quint32 version = qFromLittleEndian<quint32>(bytes + 4);
    const bool multiPart = version & 0x1000;
    size_t at = 8;
    // The text at `at`, moving past its zero byte; false when the file ends first.
    auto text = [&](std::string_view *out) {
        const void *end = std::memchr(bytes + at, 0, size - at);
        if (!end)
            return false;
        const size_t length = size_t(static_cast<const uint8_t *>(end) - (bytes + at));
        *out = std::string_view(reinterpret_cast<const char *>(bytes + at), length);
        at += length + 1;
        return true;
    };
    std::vector<PartLayout> parts;
    // A single part is tiled, or deep, as the version's flags say; each of several parts as its
    // type says.
    const auto fresh = [&] {
        PartLayout part;
        part.tiled = !multiPart && (version & 0x200);
        part.deep = !multiPart && (version & 0x800);
        return part;
    };
    PartLayout header = fresh();
    // The sizes of a header that ended. Each block of rows (256 at most, whatever the
    // compression) of a scan-line image has an 8-byte entry in the table after the headers:
    // a window with more blocks than the file has room for is damage, whatever its size.
    auto sizesFit = [&](const PartLayout &h) {
        if (h.width <= 0 || h.height <= 0)
            return false;
        if (!h.tiled && quint64(h.height + 255) / 256 > size / 8)
            return false;
        return dimensionsAllowed(h.width, h.height) && (!h.tiled || dimensionsAllowed(h.tileWidth, h.tileHeight));
    };
    for (bool ended = false; !ended;) {
        if (at >= size)
            return false;
        if (bytes[at] == 0) {
            ++at;
            if (!header.any) {
                if (!multiPart)
                    return false;
                break; // the empty header that ends a multi-part file's list
            }
            if (!sizesFit(header))
                return false;
            parts.push_back(std::move(header));
            header = fresh();
            ended = !multiPart;
            continue;
        }
        std::string_view name, type;
        if (!text(&name) || !text(&type) || size - at < 4)
            return false;
        const qint32 length = qFromLittleEndian<qint32>(bytes + at);
        at += 4;
        if (length < 0 || size_t(length) > size - at)
            return false;
        const uint8_t *value = bytes + at;
        if (!valueReadsAsSized(type, value, size_t(length)))
            return false;
        at += size_t(length);
        header.any = true;
        if (name == "dataWindow" && type == "box2i") {
            header.left = qFromLittleEndian<qint32>(value);
            header.width = qint64(qFromLittleEndian<qint32>(value + 8)) - header.left + 1;
            header.height = qint64(qFromLittleEndian<qint32>(value + 12)) - qFromLittleEndian<qint32>(value + 4) + 1;
        } else if (name == "tiles" && type == "tiledesc") {
            header.tileWidth = qFromLittleEndian<quint32>(value);
            header.tileHeight = qFromLittleEndian<quint32>(value + 4);
            header.levelMode = value[8] & 0x0f;
            header.roundingMode = value[8] >> 4;
        } else if (name == "compression" && type == "compression") {
            header.compression = value[0];
        } else if (name == "type" && type == "string" && multiPart) {
            const std::string_view kind(reinterpret_cast<const char *>(value), size_t(length));
            header.deep = kind == "deepscanline" || kind == "deeptile";
            header.tiled = kind == "tiledimage" || kind == "deeptile";
        } else if (name == "chunkCount" && type == "int") {
            header.chunkCount = qFromLittleEndian<qint32>(value);
        } else if (name == "channels" && type == "chlist") {
            // Entries of a name, then type, linearity and three reserved bytes, x and y sampling.
            for (size_t c = 0; value[c] != 0;) {
                c += std::strlen(reinterpret_cast<const char *>(value + c)) + 1;
                header.channels.push_back({qFromLittleEndian<qint32>(value + c), qFromLittleEndian<qint32>(value + c + 8),
                                           qFromLittleEndian<qint32>(value + c + 12)});
                c += 16;
            }
        }
    }
    if (parts.empty())
        return false;

    // The tables, one after another in the order of the headers.
    std::vector<std::pair<quint64, quint64>> counts; // all chunks of a part, those of its full-size image
    quint64 tableEntries = 0;
    for (const PartLayout &p : parts) {
        std::pair<quint64, quint64> count = p.deep ? std::pair<quint64, quint64>{0, 0} : chunksOf(p);
        if (p.deep) {
            if (p.chunkCount < 0)
                return false;
            count = {quint64(p.chunkCount), 0};
        } else if (count.first == 0 || (multiPart && quint64(p.chunkCount) != count.first)) {
            return false;
        }
        if (count.first > (size - at) / 8 - tableEntries)
            return false;
        tableEntries += count.first;
        counts.push_back(count);
    }
    const size_t tablesEnd = at + size_t(tableEntries) * 8;
    quint64 chunkBytes = 0;      // every chunk's, its position and size included
    quint64 fullImageStored = 0; // the data of the first part's full-size image
    size_t entry = at;
    for (size_t part = 0; part < parts.size(); ++part) {
        const PartLayout &p = parts[part];
        const size_t prefix = (multiPart ? 4 : 0) + (p.tiled ? 16 : 4);
        for (quint64 chunk = 0; chunk < counts[part].first; ++chunk, entry += 8) {
            const quint64 offset = qFromLittleEndian<quint64>(bytes + entry);
            if (offset < tablesEnd || offset >= size)
                return false;
            if (p.deep)
                continue; // its own layout of sizes; the image decoder does not read it
            if (size - offset < prefix + 4)
                return false;
            if (multiPart && qFromLittleEndian<qint32>(bytes + offset) != qint32(part))
                return false;
            const qint32 length = qFromLittleEndian<qint32>(bytes + offset + prefix);
            if (length < 0 || quint64(length) > size - offset - prefix - 4)
                return false;
            chunkBytes += prefix + 4 + quint64(length);
            if (part == 0 && chunk < counts[part].second) {
                fullImageStored += quint64(length);
                // A run-length chunk shorter than its pixels (a line, or a tile) is coded, and
                // must decode to all of them: the library's decoder would take what a short one
                // lacks from the chunk it decoded before, without a word. (A cut chunk of the
                // other codes breaks their stream, which the library refuses.)
                if (p.compression == 1) {
                    const auto *position = bytes + offset + (multiPart ? 4 : 0);
                    const qint64 pixels = p.tiled ? tileBytes(p, qFromLittleEndian<qint32>(position),
                                                              qFromLittleEndian<qint32>(position + 4))
                                                  : lineBytes(p, qFromLittleEndian<qint32>(position));
                    if (length < pixels && runLengthDecodedSize(bytes + offset + prefix + 4, length) != pixels)
                        return false;
                }
            }
        }
    }
    if (chunkBytes > size - tablesEnd)
        return false; // chunks listed over the same bytes

    // The stored data the first part's full-size image needs at the least.
    const PartLayout &image = parts.front();
    if (image.deep)
        return true; // not an image the decoder reads; the library refuses it
    double needed = 0;
    for (const PartLayout::Channel &channel : image.channels) {
        const double perStoredByte = decodedBytesPerStoredByte(image.compression, channel.type);
        if (channel.type < 0 || channel.type > 2 || channel.xSampling < 1 || channel.ySampling < 1 || perStoredByte <= 0)
            return false;
        const double samples = double(image.width / channel.xSampling) * double(image.height / channel.ySampling);
        needed += samples * (channel.type == 1 ? 2 : 4) / perStoredByte;
    }
    return double(fullImageStored) >= needed;
}

// Whether the last chunk of the first part's full-size image decodes to exactly the bytes of
// its rows (or tile), as the library's lower-level C interface, which checks each decoder's
// output, finds when it decodes that one chunk. The image decoders of the library itself give a
// chunk that decodes short (run-length, deflate, PIZ's Huffman code) the rest of its rows from
// what their buffer held before, without a word, so a header whose window was widened within
// what the code can give would read as an image of made-up pixels. Every chunk of such a file
// is short; the last one also shows a window grown within the last block of rows or the last
// column of tiles, which leaves the first one as it was. A chunk as long as its rows is stored
// as it is, as the library reads it. DWAA and DWAB are not decoded by this version of the C
// interface; the library's own DWA decoder refuses a chunk whose data is short. (A window
// grown within the last of B44's 4 × 4 or DWA's 8 × 8 blocks is no damage that data can show:
// the coded blocks hold those pixels, as the writer padded them.) Memory that the check cannot
// have is noted as such.
bool lastChunkDecodesWhole(const QByteArray &data)
{
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = const_cast<QByteArray *>(&data);
    init.read_fn = [](exr_const_context_t, void *user, void *buffer, uint64_t size, uint64_t offset,
                      exr_stream_error_func_ptr_t) -> int64_t {
        const auto *bytes = static_cast<const QByteArray *>(user);
        const uint64_t length = uint64_t(bytes->size());
        if (offset > length)
            return -1;
        const uint64_t count = std::min(size, length - offset);
        std::memcpy(buffer, bytes->constData() + offset, size_t(count));
        return int64_t(count);
    };
    init.size_fn = [](exr_const_context_t, void *user) -> int64_t { return static_cast<const QByteArray *>(user)->size(); };
    init.error_handler_fn = [](exr_const_context_t, exr_result_t, const char *) {}; // nothing on standard error
    init.alloc_fn = [](size_t bytes) -> void * {
        void *memory = std::malloc(bytes);
        if (!memory)
            noteOutOfMemory();
        return memory;
    };
    init.free_fn = [](void *memory) { std::free(memory); };
    init.flags = EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE;

    struct Context
    {
        exr_context_t context = nullptr;
        ~Context() { exr_finish(&context); }
    } open;
    if (exr_start_read(&open.context, "memory", &init) != EXR_ERR_SUCCESS)
        return false;
    const exr_context_t context = open.context;
    exr_storage_t storage;
    exr_compression_t compression;
    exr_attr_box2i_t window;
    if (exr_get_storage(context, 0, &storage) != EXR_ERR_SUCCESS ||
        exr_get_compression(context, 0, &compression) != EXR_ERR_SUCCESS ||
        exr_get_data_window(context, 0, &window) != EXR_ERR_SUCCESS)
        return false;
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        return true; // deep data: not an image the library's decoder reads, and it refuses it
    if (compression == EXR_COMPRESSION_DWAA || compression == EXR_COMPRESSION_DWAB)
        return true;
    exr_chunk_info_t chunk;
    if (storage == EXR_STORAGE_SCANLINE) {
        int32_t lines = 0;
        if (exr_get_scanlines_per_chunk(context, 0, &lines) != EXR_ERR_SUCCESS || lines <= 0)
            return false;
        const qint64 height = qint64(window.max.y) - window.min.y + 1;
        const qint64 last = window.min.y + (height - 1) / lines * lines;
        if (exr_read_scanline_chunk_info(context, 0, int(last), &chunk) != EXR_ERR_SUCCESS)
            return false;
    } else {
        int32_t tileWidth = 0, tileHeight = 0, width = 0, height = 0;
        if (exr_get_tile_sizes(context, 0, 0, 0, &tileWidth, &tileHeight) != EXR_ERR_SUCCESS ||
            exr_get_level_sizes(context, 0, 0, 0, &width, &height) != EXR_ERR_SUCCESS || tileWidth <= 0 ||
            tileHeight <= 0 || width <= 0 || height <= 0)
            return false;
        if (exr_read_tile_chunk_info(context, 0, (width - 1) / tileWidth, (height - 1) / tileHeight, 0, 0, &chunk) !=
            EXR_ERR_SUCCESS)
            return false;
    }
    if (chunk.packed_size >= chunk.unpacked_size)
        return true;

    // Read and decompressed only: nothing is unpacked into channels.
    exr_decode_pipeline_t decoding = EXR_DECODE_PIPELINE_INITIALIZER;
    if (exr_decoding_initialize(context, 0, &chunk, &decoding) != EXR_ERR_SUCCESS) {
        exr_decoding_destroy(context, &decoding);
        return false;
    }
    exr_decoding_choose_default_routines(context, 0, &decoding);
    bool whole = true; // a version that sets up no reading cannot tell
    if (decoding.read_fn && decoding.decompress_fn) {
        decoding.unpack_and_convert_fn = nullptr;
        whole = exr_decoding_run(context, 0, &decoding) == EXR_ERR_SUCCESS;
    }
    exr_decoding_destroy(context, &decoding);
    return whole;
}

// A linear RGB profile with the file's primaries and white point, or nothing where they are
// Rec. 709's (the default colour space serves) or do not make a profile.
QByteArray profileForChromaticities(const Imf::Chromaticities &c)
{
    const Imf::Chromaticities rec709;
    auto near = [](const Imath::V2f &a, const Imath::V2f &b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
    if (near(c.red, rec709.red) && near(c.green, rec709.green) && near(c.blue, rec709.blue) &&
        near(c.white, rec709.white))
        return {};
    // Primaries may lie outside the visible colours (ACES puts blue below y = 0), but not on y = 0.
    for (const Imath::V2f &p : {c.red, c.green, c.blue, c.white})
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.y) < 1e-6f)
            return {};
    if (c.white.y <= 0.0f || c.white.x <= 0.0f)
        return {};
    const cmsCIExyY white{c.white.x, c.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{{c.red.x, c.red.y, 1.0}, {c.green.x, c.green.y, 1.0}, {c.blue.x, c.blue.y, 1.0}};
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = linear ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    if (linear)
        cmsFreeToneCurve(linear);
    if (!profile)
        return {};
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    if (description) {
        cmsMLUsetASCII(description, "en", "US", "Linear RGB (OpenEXR chromaticities)");
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
    }
    cmsUInt32Number size = 0;
    QByteArray icc;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        icc.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, icc.data(), &size))
            icc.clear();
    }
    cmsCloseProfile(profile);
    return icc;
}

// The photo's metadata where other programs keep it in an OpenEXR header, which has no place
// of its own for it: an "xmp" text attribute holding the XMP packet, and an "exif" attribute of
// type "blob" (a 32-bit little-endian length, then the Exif block, "Exif\0\0" first or not).
void readMetadataAttributes(const Imf::Header &header, QByteArray *exif, QByteArray *xmp)
{
    if (const auto *packet = header.findTypedAttribute<Imf::StringAttribute>("xmp"))
        *xmp = QByteArray::fromStdString(packet->value());
    const auto *blob = header.findTypedAttribute<Imf::OpaqueAttribute>("exif");
    if (!blob || std::strcmp(blob->typeName(), "blob") != 0 || blob->dataSize() < 4)
        return;
    const char *bytes = blob->data();
    const quint32 length = qFromLittleEndian<quint32>(bytes);
    if (length > quint32(blob->dataSize() - 4))
        return;
    QByteArray block(bytes + 4, qsizetype(length));
    if (block.startsWith(QByteArray("Exif\0\0", 6)))
        block.remove(0, 6);
    if (block.startsWith(QByteArray("II*\0", 4)) || block.startsWith(QByteArray("MM\0*", 4)))
        *exif = block;
}

// A component as the pipeline takes it: NaN as black, infinities as the largest half.
float finite(half value)
{
    const float v = float(value);
    if (std::isnan(v))
        return 0.0f;
    return std::isinf(v) ? std::copysign(65504.0f, v) : v;
}

// Every compression of the library, in scan lines and in tiles.
constexpr std::string_view kExrCodings[] = {
    "EXR/NONE scanline",  "EXR/NONE tiled",  "EXR/RLE scanline",  "EXR/RLE tiled",   "EXR/ZIPS scanline",
    "EXR/ZIPS tiled",     "EXR/ZIP scanline", "EXR/ZIP tiled",    "EXR/PIZ scanline", "EXR/PIZ tiled",
    "EXR/PXR24 scanline", "EXR/PXR24 tiled", "EXR/B44 scanline",  "EXR/B44 tiled",    "EXR/B44A scanline",
    "EXR/B44A tiled",     "EXR/DWAA scanline", "EXR/DWAA tiled",  "EXR/DWAB scanline", "EXR/DWAB tiled",
};

// The coding of a header: its compression, in scan lines or tiles.
std::string_view exrCoding(const Imf::Header &header)
{
    const bool tiled = header.hasTileDescription();
    const auto pick = [&](size_t at) { return kExrCodings[at + (tiled ? 1 : 0)]; };
    switch (header.compression()) {
    case Imf::NO_COMPRESSION: return pick(0);
    case Imf::RLE_COMPRESSION: return pick(2);
    case Imf::ZIPS_COMPRESSION: return pick(4);
    case Imf::ZIP_COMPRESSION: return pick(6);
    case Imf::PIZ_COMPRESSION: return pick(8);
    case Imf::PXR24_COMPRESSION: return pick(10);
    case Imf::B44_COMPRESSION: return pick(12);
    case Imf::B44A_COMPRESSION: return pick(14);
    case Imf::DWAA_COMPRESSION: return pick(16);
    case Imf::DWAB_COMPRESSION: return pick(18);
    default: return {};
    }
}

class ExrDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("com.ilm.openexr-image"); }
    std::span<const std::string_view> codings() const override { return kExrCodings; }
    std::string_view coding(size_t) const override { return m_coding; }

    bool openFormat(const QByteArray &data) override
    {
        if (!hasExrSignature(data) || !layoutFitsFile(data) || !lastChunkDecodesWhole(data))
            return false;
        try {
            MemoryStream stream(data);
            Imf::RgbaInputFile file(stream, 1);
            const Imath::Box2i window = file.dataWindow();
            const qint64 width = qint64(window.max.x) - window.min.x + 1;
            const qint64 height = qint64(window.max.y) - window.min.y + 1;
            if (!dimensionsAllowed(width, height))
                return false;
            const Imf::RgbaChannels channels = file.channels();
            if (!(channels & (Imf::WRITE_RGB | Imf::WRITE_Y)))
                return false; // no colour at all (depth or data channels only)
            m_info.width = size_t(width);
            m_info.height = size_t(height);
            m_info.bitsPerComponent = 32;
            m_info.isFloat = true;
            m_info.hasAlpha = channels & Imf::WRITE_A;
            m_info.model = (channels & Imf::WRITE_Y) && !(channels & Imf::WRITE_C) && !(channels & Imf::WRITE_RGB)
                               ? kCGColorSpaceModelMonochrome
                               : kCGColorSpaceModelRGB;
            if (m_info.model == kCGColorSpaceModelRGB && Imf::hasChromaticities(file.header()))
                m_info.iccProfile = profileForChromaticities(Imf::chromaticities(file.header()));
            readMetadataAttributes(file.header(), &m_exif, &m_xmp);
            m_coding = exrCoding(file.header());
        } catch (...) {
            return false;
        }
        m_data = data;
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }
    QByteArray exifBlock() const override { return m_exif; }
    QByteArray xmpPacket() const override { return m_xmp; }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index != 0 || m_data.isEmpty())
            return nullptr;
        const bool gray = m_info.model == kCGColorSpaceModelMonochrome;
        const bool alpha = m_info.hasAlpha;
        const size_t channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
        const size_t width = m_info.width, height = m_info.height;
        const size_t rowBytes = width * channels * sizeof(float);
        // Memory for the rows as their bands arrive, at first only what the file usually fills
        // (open() found that its chunks hold what the image needs).
        GrowingPixels rowMemory(rowBytes, height, size_t(m_data.size()) * kFloatExpansion);
        std::shared_ptr<uint8_t> pixels;
        try {
            MemoryStream stream(m_data);
            Imf::RgbaInputFile file(stream, 1);
            const Imath::Box2i window = file.dataWindow();
            if (size_t(qint64(window.max.x) - window.min.x + 1) != width ||
                size_t(qint64(window.max.y) - window.min.y + 1) != height)
                return nullptr;
            // A band of rows at a time, so the halves never take the whole image's memory: 32
            // rows, fewer when rows are very wide.
            const size_t kBand = std::clamp<size_t>((size_t(4) << 20) / (width * sizeof(Imf::Rgba)), 1, 32);
            std::vector<Imf::Rgba> band(width * std::min(kBand, height));
            for (size_t top = 0; top < height; top += kBand) {
                const size_t rows = std::min(kBand, height - top);
                const int y0 = window.min.y + int(top);
                // The library addresses pixel (x, y) at base + x + y * width, and the band holds
                // the rows from y0 on: the base lies before the band, so it is computed as an
                // address, never dereferenced.
                const ptrdiff_t origin = -ptrdiff_t(window.min.x) - ptrdiff_t(y0) * ptrdiff_t(width);
                const auto base = reinterpret_cast<Imf::Rgba *>(reinterpret_cast<uintptr_t>(band.data()) +
                                                                uintptr_t(origin * ptrdiff_t(sizeof(Imf::Rgba))));
                file.setFrameBuffer(base, 1, width);
                file.readPixels(y0, y0 + int(rows) - 1);
                uint8_t *memory = rowMemory.reach(top + rows);
                if (!memory)
                    return nullptr;
                for (size_t r = 0; r < rows; ++r) {
                    auto *out = reinterpret_cast<float *>(memory + (top + r) * rowBytes);
                    const Imf::Rgba *in = band.data() + r * width;
                    for (size_t x = 0; x < width; ++x, ++in) {
                        *out++ = finite(in->r);
                        if (!gray) {
                            *out++ = finite(in->g);
                            *out++ = finite(in->b);
                        }
                        if (alpha)
                            *out++ = finite(in->a);
                    }
                }
            }
            pixels = rowMemory.take();
        } catch (...) {
            return nullptr;
        }
        if (!pixels)
            return nullptr;
        const CGColorSpaceRef space =
            !m_info.iccProfile.isEmpty()
                ? colorSpaceFor(m_info.model, m_info.iccProfile)
                : CGColorSpace::createWithName(gray ? kCGColorSpaceLinearGray : kCGColorSpaceLinearSRGB);
        return makeDecodedImage(width, height, 32, true, alpha, alpha, rowBytes, space, std::move(pixels));
    }

private:
    QByteArray m_data;
    ImageInfo m_info;
    QByteArray m_exif;
    QByteArray m_xmp;
    std::string_view m_coding;
};

} // namespace

std::unique_ptr<ImageDecoder> createExrDecoder() { return std::make_unique<ExrDecoder>(); }

} // namespace platform

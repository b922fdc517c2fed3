#include "platform/imageio/decoders/Decoders.h"
#include "platform/imageio/decoders/Jpeg2000Packets.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/mman.h>

#include <openjpeg.h>

namespace platform {

namespace {

struct MemoryStream
{
    const uint8_t *data;
    OPJ_SIZE_T size;
    OPJ_SIZE_T offset;
};

OPJ_SIZE_T streamRead(void *buffer, OPJ_SIZE_T length, void *user)
{
    auto *s = static_cast<MemoryStream *>(user);
    if (s->offset >= s->size)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T n = std::min(length, s->size - s->offset);
    std::memcpy(buffer, s->data + s->offset, n);
    s->offset += n;
    return n;
}

OPJ_OFF_T streamSkip(OPJ_OFF_T count, void *user)
{
    auto *s = static_cast<MemoryStream *>(user);
    if (count < 0) {
        if (OPJ_SIZE_T(-count) > s->offset)
            return -1;
        s->offset -= OPJ_SIZE_T(-count);
        return count;
    }
    const OPJ_SIZE_T n = std::min<OPJ_SIZE_T>(OPJ_SIZE_T(count), s->size - std::min(s->offset, s->size));
    s->offset += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL streamSeek(OPJ_OFF_T position, void *user)
{
    auto *s = static_cast<MemoryStream *>(user);
    if (position < 0 || OPJ_SIZE_T(position) > s->size)
        return OPJ_FALSE;
    s->offset = OPJ_SIZE_T(position);
    return OPJ_TRUE;
}

void quiet(const char *, void *) {}

// Whether `bytes` of memory can be had now. openjpeg does not always say that its own
// allocation failed, so a decoding that failed over data found complete asks this of what it
// would have needed: memory that ran out is then not taken for a damaged file. Asked of the
// system as the C library asks for a large block, but without keeping it or touching it.
bool memoryAvailable(quint64 bytes)
{
    if (bytes == 0)
        return true;
    if (bytes > quint64(std::numeric_limits<size_t>::max()))
        return false;
    void *probe = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, size_t(bytes));
    return true;
}

// The first colour box of a JP2 file's header: an enumerated colour space, or an
// ICC profile. openjpeg reports it only after decoding the whole image, so it is read here
// from the boxes; a bare codestream has none.
struct ColourBox
{
    uint32_t enumerated = 0;
    QByteArray icc;
};

// Calls found(type, contentOffset, contentLength) for each box in data[begin, end) until it
// answers true; false when a box length does not fit.
template<typename Found> bool forEachBox(const QByteArray &data, qsizetype begin, qsizetype end, Found found)
{
    qsizetype offset = begin;
    while (offset + 8 <= end) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
        quint64 length = qFromBigEndian<quint32>(p);
        qsizetype header = 8;
        if (length == 1) { // the length follows the type as 64 bits
            if (offset + 16 > end)
                return false;
            length = qFromBigEndian<quint64>(p + 8);
            header = 16;
        } else if (length == 0) { // the last box runs to the end
            length = quint64(end - offset);
        }
        if (length < quint64(header) || length > quint64(end - offset))
            return false;
        if (found(QByteArray(data.constData() + offset + 4, 4), offset + header, qsizetype(length) - header))
            return true;
        offset += qsizetype(length);
    }
    return true;
}

ColourBox readColourBox(const QByteArray &data)
{
    ColourBox colourBox;
    forEachBox(data, 0, data.size(), [&](const QByteArray &type, qsizetype offset, qsizetype length) {
        if (type != "jp2h")
            return false;
        forEachBox(data, offset, offset + length, [&](const QByteArray &inner, qsizetype at, qsizetype size) {
            if (inner != "colr")
                return false;
            const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at;
            if (size >= 7 && p[0] == 1)
                colourBox.enumerated = qFromBigEndian<quint32>(p + 3);
            else if (size > 3 && p[0] == 2)
                colourBox.icc = data.mid(at + 3, size - 3);
            return true; // readers take the first colour box only
        });
        return true;
    });
    return colourBox;
}

// The image and its grid of tiles on the reference grid, as the codestream's SIZ segment (which
// follows its first marker) lays them out; no tiles when it cannot be read or lays out no image.
struct ImageGrid
{
    quint64 imageX0 = 0, imageY0 = 0, imageX1 = 0, imageY1 = 0, tileW = 0, tileH = 0, tileX0 = 0, tileY0 = 0;
    quint64 across = 0, down = 0; // tiles

    quint64 width() const { return imageX1 - imageX0; }
    quint64 height() const { return imageY1 - imageY0; }
    quint64 tiles() const { return across * down; }
};

ImageGrid readImageGrid(const QByteArray &data, qsizetype begin, qsizetype end)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(bytes + at); };
    if (end - begin < 42 || qFromBigEndian<quint16>(bytes + begin) != 0xff4f ||
        qFromBigEndian<quint16>(bytes + begin + 2) != 0xff51 || qFromBigEndian<quint16>(bytes + begin + 4) < 38)
        return {};
    const qsizetype at = begin + 2;
    ImageGrid grid;
    grid.imageX1 = u32(at + 6);
    grid.imageY1 = u32(at + 10);
    grid.imageX0 = u32(at + 14);
    grid.imageY0 = u32(at + 18);
    grid.tileW = u32(at + 22);
    grid.tileH = u32(at + 26);
    grid.tileX0 = u32(at + 30);
    grid.tileY0 = u32(at + 34);
    if (grid.tileW == 0 || grid.tileH == 0 || grid.imageX1 <= grid.imageX0 || grid.imageY1 <= grid.imageY0 ||
        grid.tileX0 > grid.imageX0 || grid.tileY0 > grid.imageY0 || grid.imageX1 <= grid.tileX0 ||
        grid.imageY1 <= grid.tileY0)
        return {};
    grid.across = (grid.imageX1 - grid.tileX0 + grid.tileW - 1) / grid.tileW;
    grid.down = (grid.imageY1 - grid.tileY0 + grid.tileH - 1) / grid.tileH;
    return grid;
}

// The tiles of the codestream in data[begin, end) laid out by `grid` (their number and their
// largest sides) when it holds every one of them, each with all its parts and with data enough
// for its pixels and for every packet its coding lays out (see jpeg2000::tilePackets); else a
// count of 0. After the main header each tile-part (SOT) names its tile,
// its length, its index and how many parts its tile has. A tile missing from the codestream
// would decode as blank, and a tile-part running past the end is cut short: either way the file
// is damaged, and openjpeg would have set up its state for every tile, and allocated the whole
// image, before finding out.
struct TileGrid
{
    size_t count = 0;
    quint64 tileWidth = 0, tileHeight = 0;
};

TileGrid codestreamTiles(const QByteArray &data, qsizetype begin, qsizetype end, const ImageGrid &grid)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(bytes + at); };
    auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(bytes + at); };
    // The standard allows at most 65535 tiles (their index is 16 bits).
    if (grid.tiles() == 0 || grid.tiles() > 65535)
        return {};
    // The components' sub-sampling, from the image header (SIZ) that follows the first marker.
    const quint16 componentCount = end - begin >= 42 ? u16(begin + 40) : 0;
    if (componentCount == 0 || end - begin < 42 + 3 * qsizetype(componentCount))
        return {};
    std::vector<jpeg2000::ComponentCoding> components(componentCount);
    for (quint16 c = 0; c < componentCount; ++c) {
        components[c].dx = bytes[begin + 43 + 3 * c];
        components[c].dy = bytes[begin + 44 + 3 * c];
    }
    jpeg2000::CodingReader mainCoding(std::move(components));
    qsizetype at = begin + 2;
    // The main header's marker segments, up to the first tile-part.
    for (;;) {
        if (at + 4 > end)
            return {};
        const quint16 marker = u16(at), length = u16(at + 2);
        if ((marker >> 8) != 0xff || length < 2 || at + 2 + length > end)
            return {};
        if (marker == 0xff90)
            break;
        mainCoding.mainSegment(marker, bytes + at + 4, size_t(length - 2));
        at += 2 + length;
    }
    // Each tile has a part at least as long as its header (SOT, 12 bytes) and the marker that
    // begins its data (SOD): a grid of more tiles than that fills the rest is not there.
    constexpr quint64 kShortestTilePart = 14;
    if (grid.tiles() > quint64(end - at) / kShortestTilePart)
        return {};
    struct Tile
    {
        quint64 bytes = 0;
        unsigned parts = 0, partsDeclared = 0;
        qsizetype header = 0;                           // where its first tile-part begins
        std::vector<std::pair<qsizetype, qsizetype>> data; // its tile-parts' data: offset, length
    };
    std::vector<Tile> tiles(size_t(grid.tiles()));
    // The tile-parts, each SOT segment (12 bytes) followed by its data, up to the end of the
    // codestream (EOC) or of the data.
    while (at + 2 <= end && u16(at) != 0xffd9) {
        if (at + 12 > end || u16(at) != 0xff90 || u16(at + 2) != 10)
            return {};
        const quint16 index = u16(at + 4);
        quint64 length = u32(at + 6);
        const unsigned partsDeclared = bytes[at + 11];
        if (index >= tiles.size())
            return {};
        if (length == 0) // the last tile-part runs to the end of the codestream
            length = quint64(end - at) - (end - at >= 14 && u16(end - 2) == 0xffd9 ? 2 : 0);
        if (length < kShortestTilePart || length > quint64(end - at))
            return {};
        Tile &tile = tiles[index];
        tile.bytes += length;
        if (tile.parts++ == 0)
            tile.header = at;
        // The tile-part's data follows its header's marker segments and the marker that ends
        // them (SOD).
        qsizetype marker = at + 12;
        const qsizetype partEnd = at + qsizetype(length);
        while (marker + 2 <= partEnd && u16(marker) != 0xff93) {
            if (marker + 4 > partEnd || u16(marker + 2) < 2)
                return {};
            marker += 2 + u16(marker + 2);
        }
        if (marker + 2 > partEnd)
            return {};
        tile.data.emplace_back(marker + 2, partEnd - marker - 2);
        if (partsDeclared != 0)
            tile.partsDeclared = partsDeclared;
        at += qsizetype(length);
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile &tile = tiles[i];
        if (tile.parts == 0 || tile.parts < tile.partsDeclared)
            return {};
        // The tile's own pixels, clipped to the image, against its own bytes.
        const quint64 column = i % grid.across, row = i / grid.across;
        const quint64 x0 = std::max(grid.imageX0, grid.tileX0 + column * grid.tileW);
        const quint64 x1 = std::min(grid.imageX1, grid.tileX0 + (column + 1) * grid.tileW);
        const quint64 y0 = std::max(grid.imageY0, grid.tileY0 + row * grid.tileH);
        const quint64 y1 = std::min(grid.imageY1, grid.tileY0 + (row + 1) * grid.tileH);
        const qint64 pixels = x1 > x0 && y1 > y0 ? qint64((x1 - x0) * (y1 - y0)) : 0;
        if (!storedDataCanFill(qint64(tile.bytes), kFlatPixelsPerByte, pixels))
            return {};
        // Every packet of the tile in its data, read through the packets' headers.
        jpeg2000::CodingReader coding = mainCoding;
        for (qsizetype segment = tile.header + 12; u16(segment) != 0xff93; segment += 2 + u16(segment + 2))
            coding.tileSegment(u16(segment), bytes + segment + 4, size_t(u16(segment + 2) - 2));
        QByteArray tileData;
        for (const auto &[offset, length] : tile.data)
            tileData.append(data.constData() + offset, length);
        if (jpeg2000::tilePackets(coding.coding(), x0, y0, x1, y1, tileData) == jpeg2000::TilePackets::Damaged)
            return {};
    }
    return {tiles.size(), std::min(grid.tileW, grid.width()), std::min(grid.tileH, grid.height())};
}

// The codestream of a JP2 file: the contents of its first contiguous codestream box ("jp2c").
// False when there is none, or when its box runs past the end of the data.
bool findCodestream(const QByteArray &data, qsizetype *begin, qsizetype *end)
{
    bool found = false;
    forEachBox(data, 0, data.size(), [&](const QByteArray &type, qsizetype offset, qsizetype length) {
        if (type != "jp2c")
            return false;
        *begin = offset;
        *end = offset + length;
        found = true;
        return true;
    });
    return found;
}

// Whether a JP2 file's components reach the image as the codestream holds them: no palette
// (pclr, cmap) to expand and no channel definition (cdef) that reorders colours or that
// openjpeg would refuse. Where they do not, only openjpeg's whole-image decoding applies them.
// `components` is the codestream's number.
bool channelsAsCoded(const QByteArray &data, OPJ_UINT32 components)
{
    bool asCoded = true;
    forEachBox(data, 0, data.size(), [&](const QByteArray &type, qsizetype offset, qsizetype length) {
        if (type != "jp2h")
            return false;
        forEachBox(data, offset, offset + length, [&](const QByteArray &inner, qsizetype at, qsizetype size) {
            if (inner == "pclr" || inner == "cmap") {
                asCoded = false;
                return true;
            }
            if (inner != "cdef")
                return false;
            const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at;
            const quint32 count = size >= 2 ? qFromBigEndian<quint16>(p) : 0;
            if (count == 0 || size < qsizetype(2 + 6 * count)) {
                asCoded = false;
                return true;
            }
            std::vector<bool> defined(components, false);
            for (quint32 i = 0; i < count; ++i) {
                const quint16 channel = qFromBigEndian<quint16>(p + 2 + 6 * i);
                const quint16 kind = qFromBigEndian<quint16>(p + 4 + 6 * i);
                const quint16 association = qFromBigEndian<quint16>(p + 6 + 6 * i);
                const bool colour = association != 0 && association != 65535;
                if (channel >= components || (colour && association - 1u >= components) ||
                    (colour && kind == 0 && association - 1u != channel)) {
                    asCoded = false;
                    return true;
                }
                defined[channel] = true;
            }
            asCoded = asCoded && std::find(defined.begin(), defined.end(), false) == defined.end();
            return false;
        });
        return true;
    });
    return asCoded;
}

// The colour components of a model.
size_t colourCount(CGColorSpaceModel model)
{
    return model == kCGColorSpaceModelMonochrome ? 1 : model == kCGColorSpaceModelCMYK ? 4 : 3;
}

// Writes samples of `prec` bits into output rows of 8- or 16-bit samples, scaled to the
// output's range; values above the input's range (a damaged stream) are clamped.
struct SampleWriter
{
    SampleWriter(unsigned prec, size_t depth)
        : maxIn((1u << prec) - 1), maxOut(depth == 16 ? 65535 : 255), wide(depth == 16)
    {
    }

    // Sample `index` of `row`.
    void put(uint8_t *row, size_t index, uint32_t v) const
    {
        v = std::min(v, maxIn);
        const uint32_t scaled = maxIn == maxOut ? v : (v * maxOut + maxIn / 2) / maxIn;
        if (wide) {
            const uint16_t s = uint16_t(scaled);
            std::memcpy(row + index * 2, &s, 2);
        } else {
            row[index] = uint8_t(scaled);
        }
    }

    uint32_t maxIn, maxOut;
    bool wide;
};

// One openjpeg decoding session over the bytes, released however it ends.
struct Session
{
    MemoryStream memory{};
    opj_stream_t *stream = nullptr;
    opj_codec_t *codec = nullptr;
    opj_image_t *image = nullptr;

    Session(const QByteArray &data, OPJ_CODEC_FORMAT format, unsigned reduce)
    {
        memory = {reinterpret_cast<const uint8_t *>(data.constData()), OPJ_SIZE_T(data.size()), 0};
        stream = opj_stream_default_create(OPJ_TRUE);
        codec = opj_create_decompress(format);
        if (!stream || !codec) {
            noteOutOfMemory(); // neither fails but for want of memory
            return;
        }
        opj_stream_set_user_data(stream, &memory, nullptr);
        opj_stream_set_user_data_length(stream, OPJ_UINT64(data.size()));
        opj_stream_set_read_function(stream, streamRead);
        opj_stream_set_skip_function(stream, streamSkip);
        opj_stream_set_seek_function(stream, streamSeek);
        opj_set_error_handler(codec, quiet, nullptr);
        opj_set_warning_handler(codec, quiet, nullptr);
        opj_set_info_handler(codec, quiet, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        parameters.cp_reduce = reduce;
        if (!opj_setup_decoder(codec, &parameters) || !opj_read_header(stream, codec, &image))
            image = nullptr;
    }
    ~Session()
    {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }
};

// JPEG 2000 (JP2 files and bare codestreams) through openjpeg; a reduced resolution level is
// decoded when a smaller image is enough.
// A bare codestream or a JP2 file, its image in one tile or in several.
constexpr std::string_view kJpeg2000Codings[] = {"JPEG 2000/codestream", "JPEG 2000/codestream tiled",
                                                 "JPEG 2000/JP2", "JPEG 2000/JP2 tiled"};

class Jpeg2000Decoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("public.jpeg-2000"); }
    std::span<const std::string_view> codings() const override { return kJpeg2000Codings; }
    std::string_view coding(size_t) const override
    {
        if (!m_codingNotRead.empty())
            return m_codingNotRead;
        return kJpeg2000Codings[(m_format == OPJ_CODEC_JP2 ? 2 : 0) + (m_grid.count > 1 ? 1 : 0)];
    }

    bool openFormat(const QByteArray &data) override
    {
        static const char jp2[] = "\x00\x00\x00\x0cjP  \r\n\x87\n";
        static const char j2k[] = "\xff\x4f\xff\x51";
        if (data.startsWith(QByteArray(jp2, 12)))
            m_format = OPJ_CODEC_JP2;
        else if (data.startsWith(QByteArray(j2k, 4)))
            m_format = OPJ_CODEC_J2K;
        else
            return false;
        m_data = data;
        // As openjpeg reads the main header it sets up state for every tile the header lays out
        // (kilobytes each, tens of thousands of tiles in a few bytes); when it decodes, it
        // allocates the whole image and every tile whole (four bytes a sample) before it reads
        // the tiles' data, and it decodes a codestream that leaves tiles out as an image blank
        // there. So before openjpeg reads anything the image is held to the size limits, and
        // the codestream to holding every tile laid out, each with all its parts, with data
        // enough for its pixels (which bounds the whole image by the codestream's bytes too) and
        // with every packet its coding lays out (openjpeg reads a packet missing at the end of a
        // tile's data as an empty one, and makes up the tile's pixels).
        qsizetype begin = 0, end = m_data.size();
        if (m_format == OPJ_CODEC_JP2 && !findCodestream(m_data, &begin, &end))
            return false;
        const ImageGrid grid = readImageGrid(m_data, begin, end);
        if (grid.tiles() == 0 || !dimensionsAllowed(qint64(grid.width()), qint64(grid.height())))
            return false;
        m_grid = codestreamTiles(m_data, begin, end, grid);
        if (m_grid.count == 0)
            return false;
        Session session(m_data, m_format, 0);
        if (!session.image)
            return false;
        // A layout of components the decoder does not read is named, so that open() refuses the
        // file as one of a coding not read rather than as damaged.
        m_codingNotRead = layoutNotRead(session.image);
        if (!m_codingNotRead.empty())
            return true;
        if (!layoutUsable(session.image))
            return false;
        const opj_image_t *image = session.image;
        m_info.width = image->x1 - image->x0;
        m_info.height = image->y1 - image->y0;
        m_info.bitsPerComponent = image->comps[0].prec > 8 ? 16 : 8;
        const ColourBox colourBox = readColourBox(m_data);
        m_info.iccProfile = colourBox.icc;
        m_info.model = modelOf(image->numcomps, colourBox);
        m_info.hasAlpha = image->numcomps > colourCount(m_info.model);
        m_components = image->numcomps;
        // Of several tiles openjpeg holds one at a time when asked for them one by one, instead
        // of the whole image beside ours; one tile is the image either way.
        m_byTiles = m_grid.count > 1 && (m_format == OPJ_CODEC_J2K || channelsAsCoded(m_data, m_components));
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }

    CGImageRef decode(size_t index, size_t minimumSide) override
    {
        if (index != 0)
            return nullptr;
        const TileGrid &grid = m_grid;
        unsigned reduce = 0;
        while (minimumSide > 0 && reduce < 5 && (std::max(m_info.width, m_info.height) >> (reduce + 1)) >= minimumSide)
            ++reduce;
        for (;;) {
            // What openjpeg holds at once, four bytes a sample: a tile, and the whole image
            // besides when a tile is not the image and the tiles do not come one by one.
            quint64 needed = m_components * 4 * (((grid.tileWidth >> reduce) + 1) * ((grid.tileHeight >> reduce) + 1));
            if (!m_byTiles && grid.count > 1)
                needed += m_components * 4 * (((m_info.width >> reduce) + 1) * ((m_info.height >> reduce) + 1));
            CGImageRef image;
            {
                Session session(m_data, m_format, reduce);
                if (session.image && m_byTiles)
                    image = imageByTiles(session, reduce, grid.count);
                else if (session.image && opj_decode(session.codec, session.stream, session.image) &&
                         opj_end_decompress(session.codec, session.stream))
                    image = imageFrom(session.image);
            }
            // Asked once openjpeg has let go of what it held.
            const bool starved = !image && !memoryAvailable(needed);
            if (starved)
                noteOutOfMemory();
            // A file with fewer resolution levels than asked for fails reduced: decode it whole,
            // unless memory ran out already at the reduced size (the whole image needs more).
            if (image || reduce == 0 || starved)
                return image;
            reduce = 0;
        }
    }

private:
    // The model from the enumerated colour space or from the ICC profile's own colour space;
    // a bare codestream says nothing, and its component count decides.
    static CGColorSpaceModel modelOf(OPJ_UINT32 components, const ColourBox &colour)
    {
        constexpr uint32_t kCMYK = 12, kGray = 17;
        const QByteArray signature = colour.icc.mid(16, 4);
        if ((colour.enumerated == kCMYK || signature == "CMYK") && components >= 4)
            return kCGColorSpaceModelCMYK;
        if (colour.enumerated == kGray || signature == "GRAY" || components < 3)
            return kCGColorSpaceModelMonochrome;
        return kCGColorSpaceModelRGB;
    }

    // The coding of a layout of components that the decoder does not read (named as codings
    // are, "JPEG 2000/subsampled components"); empty for one it reads: every component the same
    // size and precision, at most 16 bits, unsigned, in a colour space other than YCC (sYCC,
    // whose chroma comes sub-sampled, is refused rather than shown wrong).
    static std::string_view layoutNotRead(const opj_image_t *image)
    {
        if (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC)
            return "JPEG 2000/YCC";
        if (image->numcomps > 5)
            return "JPEG 2000/more than five components";
        for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
            const opj_image_comp_t &comp = image->comps[c];
            if (comp.dx != 1 || comp.dy != 1)
                return "JPEG 2000/subsampled components";
            if (comp.sgnd)
                return "JPEG 2000/signed samples";
            if (comp.prec > 16)
                return "JPEG 2000/samples of more than 16 bits";
            if (comp.prec != image->comps[0].prec)
                return "JPEG 2000/components of mixed precision";
        }
        return {};
    }

    // A layout the decoder reads (see layoutNotRead), of one component or more.
    static bool layoutUsable(const opj_image_t *image)
    {
        if (image->numcomps < 1 || !layoutNotRead(image).empty())
            return false;
        for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
            if (image->comps[c].prec < 1)
                return false;
        return true;
    }

    // The image decoded tile after tile, at `reduce`, into pixels of our own; `tiles` is the
    // number the codestream lays out, each of which must come, so every pixel is written.
    // nullptr when the data is broken or the memory cannot be had.
    CGImageRef imageByTiles(Session &session, unsigned reduce, size_t tiles) const
    {
        const opj_image_t *header = session.image;
        // Sides at a reduction, as openjpeg gives them: the reference grid's coordinates divided
        // by 2^reduce, rounded up.
        auto reduced = [reduce](OPJ_INT64 v) { return size_t((v + (OPJ_INT64(1) << reduce) - 1) >> reduce); };
        const size_t w = reduced(header->x1) - reduced(header->x0), h = reduced(header->y1) - reduced(header->y0);
        if (!dimensionsAllowed(qint64(w), qint64(h)))
            return nullptr;
        const size_t channels = channelCount();
        const size_t components = header->numcomps;
        if (components < channels)
            return nullptr;
        const size_t depth = m_info.bitsPerComponent;
        const size_t rowBytes = w * channels * (depth / 8);
        const unsigned prec = header->comps[0].prec;
        const size_t sampleBytes = prec > 8 ? 2 : 1;
        const SampleWriter writer(prec, depth);
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * h, true);
        if (!pixels)
            return nullptr;
        std::vector<uint8_t> samples;
        std::vector<bool> decoded(tiles, false);
        size_t count = 0;
        for (;;) {
            OPJ_UINT32 index = 0, size = 0, tileComponents = 0;
            OPJ_INT32 tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
            OPJ_BOOL more = OPJ_FALSE;
            if (!opj_read_tile_header(session.codec, session.stream, &index, &size, &tx0, &ty0, &tx1, &ty1,
                                      &tileComponents, &more))
                return nullptr;
            if (!more)
                break;
            // The tile's place at the reduction; its samples come plane after plane, each
            // component's rows in one or two bytes a sample.
            const size_t left = reduced(tx0) - reduced(header->x0), top = reduced(ty0) - reduced(header->y0);
            const size_t tw = reduced(tx1) - reduced(tx0), th = reduced(ty1) - reduced(ty0);
            if (index >= tiles || decoded[index] || tileComponents != components || left + tw > w || top + th > h ||
                size_t(size) != tw * th * components * sampleBytes)
                return nullptr;
            samples.resize(size);
            if (!opj_decode_tile_data(session.codec, index, samples.data(), size, session.stream))
                return nullptr;
            uint8_t *const out = pixels.get();
            const size_t plane = tw * th;
            for (size_t y = 0; y < th; ++y) {
                uint8_t *row = out + (top + y) * rowBytes + left * channels * (depth / 8);
                for (size_t x = 0; x < tw; ++x)
                    for (size_t c = 0; c < channels; ++c) {
                        const size_t at = c * plane + y * tw + x;
                        uint32_t v = samples[at * sampleBytes];
                        if (sampleBytes == 2) {
                            uint16_t wide;
                            std::memcpy(&wide, samples.data() + at * 2, 2);
                            v = wide;
                        }
                        writer.put(row, x * channels + c, v);
                    }
            }
            decoded[index] = true;
            ++count;
        }
        if (count != tiles || !opj_end_decompress(session.codec, session.stream))
            return nullptr;
        return makeDecodedImage(w, h, depth, false, m_info.hasAlpha, false, rowBytes,
                                colorSpaceFor(m_info.model, m_info.iccProfile), std::move(pixels));
    }

    CGImageRef imageFrom(const opj_image_t *image) const
    {
        if (!layoutUsable(image))
            return nullptr;
        const size_t w = image->comps[0].w, h = image->comps[0].h;
        if (!dimensionsAllowed(qint64(w), qint64(h)))
            return nullptr;
        const size_t channels = channelCount();
        if (image->numcomps < channels)
            return nullptr;
        for (size_t c = 0; c < channels; ++c)
            if (image->comps[c].w != w || image->comps[c].h != h || !image->comps[c].data)
                return nullptr;
        const size_t depth = m_info.bitsPerComponent;
        const size_t rowBytes = w * channels * (depth / 8);
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * h);
        if (!pixels)
            return nullptr;
        const SampleWriter writer(image->comps[0].prec, depth);
        for (size_t y = 0; y < h; ++y) {
            uint8_t *row = pixels.get() + y * rowBytes;
            for (size_t x = 0; x < w; ++x)
                for (size_t c = 0; c < channels; ++c)
                    writer.put(row, x * channels + c, uint32_t(std::max<int32_t>(image->comps[c].data[y * w + x], 0)));
        }
        return makeDecodedImage(w, h, depth, false, m_info.hasAlpha, false, rowBytes,
                                colorSpaceFor(m_info.model, m_info.iccProfile), std::move(pixels));
    }

    // The image's channels: its colour components and, where it has one, alpha.
    size_t channelCount() const { return colourCount(m_info.model) + (m_info.hasAlpha ? 1 : 0); }

    QByteArray m_data;
    OPJ_CODEC_FORMAT m_format = OPJ_CODEC_JP2;
    ImageInfo m_info;
    quint64 m_components = 1; // in the codestream
    TileGrid m_grid;
    bool m_byTiles = false;   // decoded tile by tile
    std::string_view m_codingNotRead; // the layout's, when the decoder does not read it
};

} // namespace

std::unique_ptr<ImageDecoder> createJpeg2000Decoder() { return std::make_unique<Jpeg2000Decoder>(); }

} // namespace platform

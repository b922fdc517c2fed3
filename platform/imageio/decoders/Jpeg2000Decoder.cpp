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

// Calls found(type, contentOffset, contentLength) for each box in data[begin, end) until it
// answers true; false when a box length does not fit. With `cutAtEnd` a box whose length runs
// past `end` is handed as far as `end` goes, and is the last one.
template<typename Found>
bool forEachBox(const QByteArray &data, qsizetype begin, qsizetype end, Found found, bool cutAtEnd = false)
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
        if (cutAtEnd && length > quint64(end - offset))
            return found(QByteArray(data.constData() + offset + 4, 4), offset + header, end - offset - header);
        if (length < quint64(header) || length > quint64(end - offset))
            return false;
        if (found(QByteArray(data.constData() + offset + 4, 4), offset + header, qsizetype(length) - header))
            return true;
        offset += qsizetype(length);
    }
    return true;
}

// What a JP2 file's header box (jp2h) says of the picture beyond its codestream; openjpeg
// applies it only as it decodes the whole image, so it is read here from the boxes. A bare
// codestream has none of it.
// - The colour box: the first one of method 1 (an enumerated colour space) or 2 (a restricted
//   ICC profile); a box of another method is passed over, as openjpeg passes it over.
// - The palette (pclr) and the component mapping (cmap) that sends the codestream's
//   components through it: each channel of the picture is a component as it is (type 0) or
//   the palette column that an index component picks (type 1). A channel's precision and
//   sign are its column's (openjpeg takes them from the palette for every channel).
// - The channel definition (cdef): which channel is which colour, and which is alpha.
struct JP2Header
{
    uint32_t enumerated = 0;
    QByteArray icc;
    bool palette = false, mapping = false; // a pclr box, a cmap box
    std::vector<uint8_t> columnBits;       // the palette's columns: precision in bits
    std::vector<bool> columnSigned;
    struct Mapping
    {
        uint16_t component;
        uint8_t type, column;
    };
    std::vector<Mapping> channels; // from cmap, one for each palette column
    struct Definition
    {
        uint16_t channel, type, association;
    };
    std::vector<Definition> definitions;
    bool broken = false; // a box of these too short for what it says
};

JP2Header readJP2Header(const QByteArray &data)
{
    JP2Header h;
    bool colour = false;
    forEachBox(data, 0, data.size(), [&](const QByteArray &type, qsizetype offset, qsizetype length) {
        if (type != "jp2h")
            return false;
        forEachBox(data, offset, offset + length, [&](const QByteArray &inner, qsizetype at, qsizetype size) {
            const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at;
            if (inner == "colr" && !colour && size >= 3) {
                if (p[0] == 1 && size >= 7) {
                    h.enumerated = qFromBigEndian<quint32>(p + 3);
                    colour = true;
                } else if (p[0] == 2) {
                    h.icc = data.mid(at + 3, size - 3);
                    colour = true;
                }
            } else if (inner == "pclr") {
                const int columns = size >= 3 ? p[2] : 0;
                h.palette = true;
                if (columns == 0 || size < 3 + columns) {
                    h.broken = true;
                    return true;
                }
                for (int c = 0; c < columns; ++c) {
                    h.columnBits.push_back(uint8_t((p[3 + c] & 0x7f) + 1));
                    h.columnSigned.push_back(p[3 + c] & 0x80);
                }
            } else if (inner == "cmap") {
                h.mapping = true;
                for (qsizetype i = 0; i + 4 <= size; i += 4)
                    h.channels.push_back({qFromBigEndian<quint16>(p + i), p[i + 2], p[i + 3]});
            } else if (inner == "cdef") {
                const quint32 count = size >= 2 ? qFromBigEndian<quint16>(p) : 0;
                if (count == 0 || size < qsizetype(2 + 6 * count)) {
                    h.broken = true;
                    return true;
                }
                for (quint32 i = 0; i < count; ++i)
                    h.definitions.push_back({qFromBigEndian<quint16>(p + 2 + 6 * i),
                                             qFromBigEndian<quint16>(p + 4 + 6 * i),
                                             qFromBigEndian<quint16>(p + 6 + 6 * i)});
            }
            return false;
        });
        return true;
    });
    return h;
}

// A component as openjpeg's whole-image decoding hands it out: its sub-sampling on the
// reference grid, its precision and sign.
struct Component
{
    uint32_t dx = 1, dy = 1;
    unsigned prec = 8;
    bool sgnd = false;
    bool operator==(const Component &) const = default;
};

// The components of the picture as openjpeg's whole-image decoding gives them, in order: the
// codestream's `coded` ones, sent through the palette where the header has one, then put in
// colour order by the channel definition as openjpeg puts them (a colour channel is swapped
// into the place of the colour it names). False when the palette boxes cannot apply: one
// without the other, or a mapping that names a component or column that is not there.
bool decodedComponents(const std::vector<Component> &coded, const JP2Header &header, std::vector<Component> *out)
{
    if (header.broken || header.palette != header.mapping)
        return false;
    std::vector<Component> components = coded;
    if (header.palette) {
        const size_t columns = header.columnBits.size();
        if (header.channels.size() < columns)
            return false;
        components.clear();
        for (size_t i = 0; i < columns; ++i) {
            const JP2Header::Mapping &m = header.channels[i];
            if (m.component >= coded.size() || m.type > 1 || (m.type == 1 && m.column >= columns))
                return false;
            Component c = coded[m.component];
            c.prec = header.columnBits[i];
            c.sgnd = header.columnSigned[i];
            components.push_back(c);
        }
    }
    std::vector<JP2Header::Definition> definitions = header.definitions;
    for (size_t i = 0; i < definitions.size(); ++i) {
        const uint16_t channel = definitions[i].channel, association = definitions[i].association;
        if (channel >= components.size() || association == 0 || association == 65535 ||
            association - 1u >= components.size())
            continue;
        const uint16_t target = uint16_t(association - 1);
        if (channel == target || definitions[i].type != 0)
            continue;
        std::swap(components[channel], components[target]);
        for (size_t j = i + 1; j < definitions.size(); ++j) {
            if (definitions[j].channel == channel)
                definitions[j].channel = target;
            else if (definitions[j].channel == target)
                definitions[j].channel = channel;
        }
    }
    *out = std::move(components);
    return true;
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
// image, before finding out. A tile that holds no sample of any component (a sub-sampled
// component's grid can leave a tile at the image's edge empty) has nothing to decode, and
// writers leave it out.
struct TileGrid
{
    size_t count = 0;   // laid out
    size_t present = 0; // in the codestream, each whole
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
    // Whether the tile over [x0, x1) × [y0, y1) of the reference grid holds a sample of some
    // component (one with a sub-sampling of 0 is left to openjpeg to refuse).
    auto holdsSamples = [&components](quint64 x0, quint64 y0, quint64 x1, quint64 y1) {
        return std::any_of(components.begin(), components.end(), [&](const jpeg2000::ComponentCoding &c) {
            return c.dx == 0 || c.dy == 0 ||
                   ((x1 + c.dx - 1) / c.dx > (x0 + c.dx - 1) / c.dx && (y1 + c.dy - 1) / c.dy > (y0 + c.dy - 1) / c.dy);
        });
    };
    jpeg2000::CodingReader mainCoding(components);
    qsizetype at = begin + 2;
    // Markers 0xff30 to 0xff3f stand alone, without a segment (the standard keeps them for
    // that); readers pass over them.
    auto alone = [&](qsizetype marker) { return (u16(marker) & 0xfff0) == 0xff30; };
    // The main header's marker segments, up to the first tile-part.
    for (;;) {
        if (at + 2 <= end && alone(at)) {
            at += 2;
            continue;
        }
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
            if (alone(marker)) {
                marker += 2;
                continue;
            }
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
    size_t present = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile &tile = tiles[i];
        // The tile's own pixels, clipped to the image, against its own bytes.
        const quint64 column = i % grid.across, row = i / grid.across;
        const quint64 x0 = std::max(grid.imageX0, grid.tileX0 + column * grid.tileW);
        const quint64 x1 = std::min(grid.imageX1, grid.tileX0 + (column + 1) * grid.tileW);
        const quint64 y0 = std::max(grid.imageY0, grid.tileY0 + row * grid.tileH);
        const quint64 y1 = std::min(grid.imageY1, grid.tileY0 + (row + 1) * grid.tileH);
        if (tile.parts == 0 && !holdsSamples(x0, y0, x1, y1))
            continue;
        if (tile.parts == 0 || tile.parts < tile.partsDeclared)
            return {};
        ++present;
        const qint64 pixels = x1 > x0 && y1 > y0 ? qint64((x1 - x0) * (y1 - y0)) : 0;
        if (!storedDataCanFill(qint64(tile.bytes), kFlatPixelsPerByte, pixels))
            return {};
        // Every packet of the tile in its data, read through the packets' headers.
        jpeg2000::CodingReader coding = mainCoding;
        for (qsizetype segment = tile.header + 12; u16(segment) != 0xff93;
             segment += alone(segment) ? 2 : 2 + u16(segment + 2))
            if (!alone(segment))
                coding.tileSegment(u16(segment), bytes + segment + 4, size_t(u16(segment + 2) - 2));
        QByteArray tileData;
        for (const auto &[offset, length] : tile.data)
            tileData.append(data.constData() + offset, length);
        // A tile whose later layers are left out at the end is read at the quality of those
        // it holds, as openjpeg reads it; a tile whose data stops anywhere else is damaged.
        const jpeg2000::TilePackets packets = jpeg2000::tilePackets(coding.coding(), x0, y0, x1, y1, tileData);
        if (packets == jpeg2000::TilePackets::Damaged)
            return {};
        // Packets that leave much of the data unread are not the data's, unless the tile's
        // header names a coding of its own over data written as the main header codes it:
        // the data is whole, and openjpeg reads it as the tile's header says.
        if (packets == jpeg2000::TilePackets::Unread &&
            !(coding.tileCoded() &&
              jpeg2000::tilePackets(mainCoding.coding(), x0, y0, x1, y1, tileData) == jpeg2000::TilePackets::Complete))
            return {};
    }
    return {tiles.size(), present, std::min(grid.tileW, grid.width()), std::min(grid.tileH, grid.height())};
}

// The codestream of a JP2 file: the contents of its first contiguous codestream box ("jp2c");
// false when there is none. A codestream box whose length runs past the end of the file (some
// writers count it from the file's start) is read to the file's end, as openjpeg reads it: the
// codestream's own tile-parts then tell whether it is whole.
bool findCodestream(const QByteArray &data, qsizetype *begin, qsizetype *end)
{
    bool found = false;
    forEachBox(
        data, 0, data.size(),
        [&](const QByteArray &type, qsizetype offset, qsizetype length) {
            if (type != "jp2c")
                return false;
            *begin = offset;
            *end = offset + length;
            found = true;
            return true;
        },
        true);
    return found;
}

// Whether a JP2 file's components reach the image as the codestream holds them: no palette
// to expand and no channel definition that reorders colours or that openjpeg would refuse.
// Where they do not, only openjpeg's whole-image decoding applies them. `components` is the
// codestream's number.
bool channelsAsCoded(const JP2Header &header, size_t components)
{
    if (header.palette || header.mapping || header.broken)
        return false;
    if (header.definitions.empty())
        return true;
    std::vector<bool> defined(components, false);
    for (const JP2Header::Definition &d : header.definitions) {
        const bool colour = d.association != 0 && d.association != 65535;
        if (d.channel >= components || (colour && d.association - 1u >= components) ||
            (colour && d.type == 0 && d.association - 1u != d.channel))
            return false;
        defined[d.channel] = true;
    }
    return std::find(defined.begin(), defined.end(), false) == defined.end();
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

// One component's decoded samples over a rectangle of its own grid, and where they lie under
// the picture, whose pixels are those of the first component's grid.
struct Plane
{
    const uint8_t *data = nullptr;
    unsigned bytes = 4; // a sample: 1 or 2 bytes unsigned (a tile's data), 4 (the whole image's ints)
    size_t width = 0, height = 0;
    uint64_t firstColumn = 0, firstRow = 0; // the index of sample (0, 0) in the component's grid
    uint32_t kx = 1, ky = 1;                // the component's sub-sampling over the first one's

    uint32_t sample(size_t x, size_t y) const
    {
        const size_t at = y * width + x;
        if (bytes == 1)
            return data[at];
        if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, data + at * 2, 2);
            return v;
        }
        int32_t v;
        std::memcpy(&v, data + at * 4, 4);
        return uint32_t(std::max(v, 0));
    }
    // The sample under the picture's pixel in column u (or row v) of the first component's
    // grid: a sub-sampled component's sample covers kx pixels (ky rows); at the edges of
    // its data the nearest sample serves.
    size_t column(uint64_t u) const { return size_t(std::clamp<uint64_t>(u / kx, firstColumn, firstColumn + width - 1) - firstColumn); }
    size_t row(uint64_t v) const { return size_t(std::clamp<uint64_t>(v / ky, firstRow, firstRow + height - 1) - firstRow); }
};

// Red, green and blue of one YCC sample (sYCC: chroma offset by half the range) at `prec`
// bits, clamped to the range, computed as openjpeg's own tool computes them so that both
// read a file alike.
void rgbOfYcc(unsigned prec, int y, int cb, int cr, uint32_t rgb[3])
{
    const int offset = 1 << (prec - 1), top = (1 << prec) - 1;
    cb -= offset;
    cr -= offset;
    const int r = y + int(1.402 * float(cr));
    const int g = y - int(0.344 * float(cb) + 0.714 * float(cr));
    const int b = y + int(1.772 * float(cb));
    rgb[0] = uint32_t(std::clamp(r, 0, top));
    rgb[1] = uint32_t(std::clamp(g, 0, top));
    rgb[2] = uint32_t(std::clamp(b, 0, top));
}

// Writes the picture's pixels of columns [left, left + width) and rows [top, top + height)
// into `out` (rows `rowBytes` apart, `channels` samples a pixel) from one plane a channel;
// (u0, v0) is the grid index of the picture's first pixel. With `ycc` the first three planes
// are Y, Cb and Cr, written as red, green and blue.
void placePixels(const std::vector<Plane> &planes, size_t channels, bool ycc, unsigned prec,
                 const SampleWriter &writer, uint8_t *out, size_t rowBytes, uint64_t u0, uint64_t v0, size_t left,
                 size_t top, size_t width, size_t height)
{
    std::vector<std::vector<size_t>> columns(channels, std::vector<size_t>(width));
    for (size_t c = 0; c < channels; ++c)
        for (size_t x = 0; x < width; ++x)
            columns[c][x] = planes[c].column(u0 + left + x);
    const size_t sampleBytes = writer.wide ? 2 : 1;
    std::vector<size_t> rows(channels);
    for (size_t y = 0; y < height; ++y) {
        for (size_t c = 0; c < channels; ++c)
            rows[c] = planes[c].row(v0 + top + y);
        uint8_t *row = out + (top + y) * rowBytes + left * channels * sampleBytes;
        for (size_t x = 0; x < width; ++x) {
            size_t c = 0;
            if (ycc) {
                uint32_t rgb[3];
                rgbOfYcc(prec, int(planes[0].sample(columns[0][x], rows[0])),
                         int(planes[1].sample(columns[1][x], rows[1])), int(planes[2].sample(columns[2][x], rows[2])),
                         rgb);
                for (; c < 3; ++c)
                    writer.put(row, x * channels + c, rgb[c]);
            }
            for (; c < channels; ++c)
                writer.put(row, x * channels + c, planes[c].sample(columns[c][x], rows[c]));
        }
    }
}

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
// decoded when a smaller image is enough. How the codestream's components become the picture:
// - Palettes: a JP2 file's palette (pclr) with its component mapping (cmap) is applied as
//   openjpeg applies it when it decodes the whole image: the picture's channels are the
//   palette's columns (an indexed picture, its colours in full), in the colour space the colour
//   box names. A palette without its mapping, or a mapping without its palette, is damage.
// - Colour profiles: the restricted ICC profile of the first colour box becomes the picture's
//   colour space when it parses and fits the channels' colour model, the pixels staying as
//   stored; the conversion then reads them through it. An enumerated colour space names the
//   model: sRGB, grey, sYCC (read as below), CMYK.
// - Sub-sampled components: the picture is the first component's grid (a component
//   sub-sampled on the reference grid gives a picture of its own samples, as openjpeg's own
//   tool gives it). The other components are sub-sampled alike, except in YCC (a colour box
//   that says sYCC, or, as openjpeg's tool takes them, three components whose second is coarser
//   than the first across, the third sub-sampled as the second): there the chroma may be
//   sub-sampled by whole multiples of the luma's, each chroma sample serving its block of
//   pixels, and the samples become red, green and blue as that tool computes them. Three
//   components whose second and third are sub-sampled apart are not YCC, which that tool does
//   not convert them from: colours as they stand, sub-sampled unequally.
// Not read ("not supported", the coding named): components sub-sampled unequally otherwise,
// signed samples, more than 16 bits, mixed precision, more than five components, e-sYCC and
// CIELab.
// A bare codestream or a JP2 file, its image in one tile or in several; a palette, YCC, or
// components sub-sampled alike, whatever the container and tiles.
constexpr std::string_view kJpeg2000Codings[] = {
    "JPEG 2000/codestream", "JPEG 2000/codestream tiled", "JPEG 2000/JP2", "JPEG 2000/JP2 tiled",
    "JPEG 2000/palette",    "JPEG 2000/YCC",              "JPEG 2000/sub-sampled components"};

class Jpeg2000Decoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("public.jpeg-2000"); }
    std::span<const std::string_view> codings() const override { return kJpeg2000Codings; }
    std::string_view coding(size_t) const override
    {
        if (!m_codingNotRead.empty())
            return m_codingNotRead;
        if (m_palette)
            return kJpeg2000Codings[4];
        if (m_ycc)
            return kJpeg2000Codings[5];
        if (m_decoded[0].dx != 1 || m_decoded[0].dy != 1)
            return kJpeg2000Codings[6];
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
        if (!session.image || session.image->numcomps < 1)
            return false;
        const opj_image_t *image = session.image;
        const JP2Header header = m_format == OPJ_CODEC_JP2 ? readJP2Header(m_data) : JP2Header();
        std::vector<Component> coded;
        for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
            const opj_image_comp_t &comp = image->comps[c];
            if (comp.dx == 0 || comp.dy == 0 || comp.prec < 1)
                return false;
            coded.push_back({comp.dx, comp.dy, comp.prec, comp.sgnd != 0});
        }
        if (!decodedComponents(coded, header, &m_decoded) || m_decoded.empty())
            return false;
        m_palette = header.palette;
        m_ycc = isYcc(header, m_decoded);
        m_area = {image->x0, image->y0, image->x1, image->y1};
        // A layout of components the decoder does not read is named, so that open() refuses the
        // file as one of a coding not read rather than as damaged.
        m_codingNotRead = layoutNotRead(header, m_decoded, m_ycc);
        if (!m_codingNotRead.empty())
            return true;
        m_info.width = extent(0, 0, true);
        m_info.height = extent(0, 0, false);
        if (m_info.width == 0 || m_info.height == 0)
            return false;
        m_info.bitsPerComponent = m_decoded[0].prec > 8 ? 16 : 8;
        m_info.iccProfile = header.icc;
        m_info.model = m_ycc ? kCGColorSpaceModelRGB : modelOf(m_decoded.size(), header);
        m_info.hasAlpha = m_decoded.size() > colourCount(m_info.model);
        m_info.isIndexed = m_palette;
        m_components = image->numcomps;
        // Of several tiles openjpeg holds one at a time when asked for them one by one, instead
        // of the whole image beside ours; one tile is the image either way. Tiles come as the
        // codestream holds them, so only where no palette or channel order applies, and where
        // every component is sub-sampled like the first (each tile's chroma then covers the
        // tile's pixels exactly).
        m_byTiles = m_grid.count > 1 && sampledAlike(m_decoded) &&
                    (m_format == OPJ_CODEC_J2K || channelsAsCoded(header, m_components));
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
            // besides when a tile is not the image and the tiles do not come one by one (its
            // palette's channels too, made beside the indices).
            quint64 needed = m_components * 4 * (((grid.tileWidth >> reduce) + 1) * ((grid.tileHeight >> reduce) + 1));
            if (!m_byTiles && grid.count > 1)
                needed += 4 * samples(m_components, reduce);
            if (m_palette)
                needed += 4 * samples(m_decoded.size(), reduce);
            CGImageRef image;
            {
                Session session(m_data, m_format, reduce);
                if (session.image && m_byTiles)
                    image = imageByTiles(session, reduce, grid.count, grid.present);
                else if (session.image && opj_decode(session.codec, session.stream, session.image) &&
                         opj_end_decompress(session.codec, session.stream))
                    image = imageFrom(session.image, reduce);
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
    // a bare codestream says nothing, and its component count decides. A grey profile over
    // colour components does not make them grey: the profile does not fit, and is set aside.
    static CGColorSpaceModel modelOf(size_t components, const JP2Header &header)
    {
        constexpr uint32_t kCMYK = 12, kGray = 17;
        const QByteArray signature = header.icc.mid(16, 4);
        if ((header.enumerated == kCMYK || signature == "CMYK") && components >= 4)
            return kCGColorSpaceModelCMYK;
        if (header.enumerated == kGray || components < 3)
            return kCGColorSpaceModelMonochrome;
        return kCGColorSpaceModelRGB;
    }

    // Whether every component is sub-sampled as the first one.
    static bool sampledAlike(const std::vector<Component> &decoded)
    {
        return std::all_of(decoded.begin(), decoded.end(), [&](const Component &c) {
            return c.dx == decoded[0].dx && c.dy == decoded[0].dy;
        });
    }

    // Whether the first three components are Y, Cb and Cr: the colour box says sYCC, or, as
    // openjpeg's own tool takes them, there are three whose second is sub-sampled across more
    // than the first, and whose second and third are sub-sampled alike, as chroma is (that
    // tool converts no chroma sub-sampled unequally from YCC).
    static bool isYcc(const JP2Header &header, const std::vector<Component> &decoded)
    {
        constexpr uint32_t kSYCC = 18;
        if (header.palette || decoded.size() < 3)
            return false;
        const Component &y = decoded[0], &cb = decoded[1], &cr = decoded[2];
        return header.enumerated == kSYCC || (decoded.size() == 3 && y.dx == y.dy && cb.dx > y.dx &&
                                              cb.dx == cr.dx && cb.dy == cr.dy);
    }

    // The coding of a layout of components that the decoder does not read (named as codings
    // are, "JPEG 2000/signed samples"); empty for one it reads (see the codings above).
    static std::string_view layoutNotRead(const JP2Header &header, const std::vector<Component> &decoded, bool ycc)
    {
        constexpr uint32_t kCIELab = 14, kESYCC = 24;
        if (header.enumerated == kESYCC)
            return "JPEG 2000/e-sYCC";
        if (header.enumerated == kCIELab)
            return "JPEG 2000/CIELab";
        if (decoded.size() > 5)
            return "JPEG 2000/more than five components";
        const Component &first = decoded[0];
        for (size_t c = 0; c < decoded.size(); ++c) {
            const Component &comp = decoded[c];
            if (comp.sgnd)
                return "JPEG 2000/signed samples";
            if (comp.prec > 16)
                return "JPEG 2000/samples of more than 16 bits";
            if (comp.prec != first.prec)
                return "JPEG 2000/components of mixed precision";
            const bool chroma = ycc && (c == 1 || c == 2);
            if (chroma ? comp.dx % first.dx != 0 || comp.dy % first.dy != 0
                       : comp.dx != first.dx || comp.dy != first.dy)
                return "JPEG 2000/components sub-sampled unequally";
        }
        return {};
    }

    // Sides at a reduction, as openjpeg gives them: a coordinate divided by 2^reduce, rounded up.
    static uint64_t reduced(uint64_t v, unsigned reduce) { return (v + (uint64_t(1) << reduce) - 1) >> reduce; }
    static uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
    // The first index of component c's grid over [from, to) of the reference grid (across or
    // down) at `reduce`, and how many samples it has there.
    uint64_t gridStart(size_t c, uint64_t from, unsigned reduce, bool across) const
    {
        return reduced(ceilDiv(from, across ? m_decoded[c].dx : m_decoded[c].dy), reduce);
    }
    uint64_t gridSamples(size_t c, uint64_t from, uint64_t to, unsigned reduce, bool across) const
    {
        return gridStart(c, to, reduce, across) - gridStart(c, from, reduce, across);
    }
    // Component c's samples across (or down) the whole image.
    size_t extent(size_t c, unsigned reduce, bool across) const
    {
        return size_t(across ? gridSamples(c, m_area.x0, m_area.x1, reduce, true) : gridSamples(c, m_area.y0, m_area.y1, reduce, false));
    }
    // Samples of the first `components` components at `reduce`, each rounded up a row and a column.
    quint64 samples(size_t components, unsigned reduce) const
    {
        quint64 total = 0;
        for (size_t c = 0; c < std::min(components, m_decoded.size()); ++c)
            total += quint64(extent(c, reduce, true) + 1) * (extent(c, reduce, false) + 1);
        return total;
    }

    // The image decoded tile after tile, at `reduce`, into pixels of our own; `tiles` is the
    // number the codestream lays out, and `present` those it holds (the others hold no sample),
    // each of which must come, so every pixel is written. nullptr when the data is broken or the
    // memory cannot be had.
    CGImageRef imageByTiles(Session &session, unsigned reduce, size_t tiles, size_t present) const
    {
        const opj_image_t *header = session.image;
        const size_t w = extent(0, reduce, true), h = extent(0, reduce, false);
        if (!dimensionsAllowed(qint64(w), qint64(h)))
            return nullptr;
        const size_t channels = channelCount();
        const size_t components = header->numcomps;
        if (components < channels || components != m_decoded.size())
            return nullptr;
        const size_t depth = m_info.bitsPerComponent;
        const size_t rowBytes = w * channels * (depth / 8);
        const unsigned prec = m_decoded[0].prec;
        const unsigned sampleBytes = prec > 8 ? 2 : 1;
        const SampleWriter writer(prec, depth);
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * h, true);
        if (!pixels)
            return nullptr;
        const uint64_t u0 = gridStart(0, m_area.x0, reduce, true), v0 = gridStart(0, m_area.y0, reduce, false);
        std::vector<uint8_t> samples;
        std::vector<bool> decoded(tiles, false);
        std::vector<Plane> planes(components);
        size_t done = 0;
        for (;;) {
            OPJ_UINT32 index = 0, size = 0, tileComponents = 0;
            OPJ_INT32 tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
            OPJ_BOOL more = OPJ_FALSE;
            if (!opj_read_tile_header(session.codec, session.stream, &index, &size, &tx0, &ty0, &tx1, &ty1,
                                      &tileComponents, &more))
                return nullptr;
            if (!more)
                break;
            if (index >= tiles || decoded[index] || tileComponents != components || tx0 < 0 || ty0 < 0 ||
                tx1 < tx0 || ty1 < ty0)
                return nullptr;
            // The tile's samples come plane after plane, each component's rows over the tile's
            // part of its grid, in one or two bytes a sample.
            size_t expected = 0;
            for (size_t c = 0; c < components; ++c) {
                Plane &plane = planes[c];
                plane.bytes = sampleBytes;
                plane.width = size_t(gridSamples(c, uint64_t(tx0), uint64_t(tx1), reduce, true));
                plane.height = size_t(gridSamples(c, uint64_t(ty0), uint64_t(ty1), reduce, false));
                plane.firstColumn = gridStart(c, uint64_t(tx0), reduce, true);
                plane.firstRow = gridStart(c, uint64_t(ty0), reduce, false);
                plane.kx = m_decoded[c].dx / m_decoded[0].dx;
                plane.ky = m_decoded[c].dy / m_decoded[0].dy;
                expected += plane.width * plane.height * sampleBytes;
            }
            const size_t left = size_t(planes[0].firstColumn - u0), top = size_t(planes[0].firstRow - v0);
            const size_t tw = planes[0].width, th = planes[0].height;
            if (left + tw > w || top + th > h || size_t(size) != expected)
                return nullptr;
            samples.resize(size);
            if (!opj_decode_tile_data(session.codec, index, samples.data(), size, session.stream))
                return nullptr;
            size_t offset = 0;
            for (Plane &plane : planes) {
                plane.data = samples.data() + offset;
                offset += plane.width * plane.height * sampleBytes;
            }
            if (tw > 0 && th > 0)
                placePixels(planes, channels, m_ycc, prec, writer, pixels.get(), rowBytes, u0, v0, left, top, tw, th);
            decoded[index] = true;
            ++done;
        }
        if (done != present || !opj_end_decompress(session.codec, session.stream))
            return nullptr;
        return makeDecodedImage(w, h, depth, false, m_info.hasAlpha, false, rowBytes,
                                colorSpaceFor(m_info.model, m_info.iccProfile), std::move(pixels));
    }

    // The whole image as openjpeg decoded it at `reduce` (its palette and channel order
    // applied), checked against the components foreseen as the file was opened.
    CGImageRef imageFrom(const opj_image_t *image, unsigned reduce) const
    {
        const size_t channels = channelCount();
        if (image->numcomps != m_decoded.size() || channels > m_decoded.size())
            return nullptr;
        std::vector<Plane> planes(channels);
        for (size_t c = 0; c < channels; ++c) {
            const opj_image_comp_t &comp = image->comps[c];
            const Component &foreseen = m_decoded[c];
            Plane &plane = planes[c];
            plane.width = extent(c, reduce, true);
            plane.height = extent(c, reduce, false);
            if (comp.dx != foreseen.dx || comp.dy != foreseen.dy || comp.prec != foreseen.prec || comp.sgnd ||
                comp.w != plane.width || comp.h != plane.height || plane.width == 0 || plane.height == 0 || !comp.data)
                return nullptr;
            plane.data = reinterpret_cast<const uint8_t *>(comp.data);
            plane.firstColumn = gridStart(c, m_area.x0, reduce, true);
            plane.firstRow = gridStart(c, m_area.y0, reduce, false);
            plane.kx = foreseen.dx / m_decoded[0].dx;
            plane.ky = foreseen.dy / m_decoded[0].dy;
        }
        const size_t w = planes[0].width, h = planes[0].height;
        if (!dimensionsAllowed(qint64(w), qint64(h)))
            return nullptr;
        const size_t depth = m_info.bitsPerComponent;
        const size_t rowBytes = w * channels * (depth / 8);
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * h, true);
        if (!pixels)
            return nullptr;
        const SampleWriter writer(m_decoded[0].prec, depth);
        placePixels(planes, channels, m_ycc, m_decoded[0].prec, writer, pixels.get(), rowBytes, planes[0].firstColumn,
                    planes[0].firstRow, 0, 0, w, h);
        return makeDecodedImage(w, h, depth, false, m_info.hasAlpha, false, rowBytes,
                                colorSpaceFor(m_info.model, m_info.iccProfile), std::move(pixels));
    }

    // The image's channels: its colour components and, where it has one, alpha.
    size_t channelCount() const { return colourCount(m_info.model) + (m_info.hasAlpha ? 1 : 0); }

    QByteArray m_data;
    OPJ_CODEC_FORMAT m_format = OPJ_CODEC_JP2;
    ImageInfo m_info;
    quint64 m_components = 1; // in the codestream
    std::vector<Component> m_decoded{Component()}; // as the whole image's decoding gives them
    struct
    {
        uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    } m_area;                 // the image on the reference grid
    bool m_palette = false;   // its channels come through a palette
    bool m_ycc = false;       // its first three components are Y, Cb and Cr
    TileGrid m_grid;
    bool m_byTiles = false;   // decoded tile by tile
    std::string_view m_codingNotRead; // the layout's, when the decoder does not read it
};

} // namespace

std::unique_ptr<ImageDecoder> createJpeg2000Decoder() { return std::make_unique<Jpeg2000Decoder>(); }

} // namespace platform

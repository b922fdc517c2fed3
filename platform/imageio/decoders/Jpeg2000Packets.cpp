#include "platform/imageio/decoders/Jpeg2000Packets.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace platform::jpeg2000 {

namespace {

constexpr uint16_t kCOD = 0xff52, kCOC = 0xff53, kPOC = 0xff5f, kPPM = 0xff60, kPPT = 0xff61;
constexpr unsigned kMaxLevels = 32;
constexpr std::ptrdiff_t kPaddingAllowance = 64;
// The walk's bounds: code-blocks kept across layers, and code-blocks visited in all. A coding
// beyond them (hundreds of thousands of tiny code-blocks over a large tile) is left unwalked.
constexpr size_t kMaxLiveBlocks = size_t(1) << 21, kMaxBlockVisits = size_t(1) << 25;

int64_t ceilDivPow2(int64_t a, unsigned e) { return (a + (int64_t(1) << e) - 1) >> e; }
int64_t floorDivPow2(int64_t a, unsigned e) { return a >> e; }
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The coding style parameters shared by COD and COC (SPcod, SPcoc), from `at`; false when they
// do not parse or are not walked.
bool readStyle(ComponentCoding &component, const uint8_t *p, size_t length, size_t at, bool precincts)
{
    if (at + 5 > length)
        return false;
    const unsigned levels = p[at], width = p[at + 1] + 2u, height = p[at + 2] + 2u, style = p[at + 3];
    if (levels > kMaxLevels || width > 10 || height > 10 || width + height > 12 || (style & 0x40))
        return false; // beyond the standard's limits, or high-throughput code-blocks
    component.levels = levels;
    component.blockWidth = width;
    component.blockHeight = height;
    component.blockStyle = style;
    component.precinctWidth.assign(levels + 1, 15);
    component.precinctHeight.assign(levels + 1, 15);
    if (precincts) {
        if (at + 5 + levels + 1 > length)
            return false;
        for (unsigned r = 0; r <= levels; ++r) {
            const uint8_t sizes = p[at + 5 + r];
            component.precinctWidth[r] = sizes & 15;
            component.precinctHeight[r] = sizes >> 4;
            if (r > 0 && (component.precinctWidth[r] == 0 || component.precinctHeight[r] == 0))
                return false;
        }
    }
    return true;
}

// The bits of a packet header, read as openjpeg reads them: a byte after 0xff gives 7 bits.
// Reading past the end of the data marks the reader as run out.
class Bits
{
public:
    Bits(const uint8_t *begin, const uint8_t *end) : m_start(begin), m_at(begin), m_end(end) {}
    uint32_t read(unsigned count)
    {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }
    void align()
    {
        if ((m_buffer & 0xff) == 0xff)
            byteIn();
        m_count = 0;
    }
    size_t bytes() const { return size_t(m_at - m_start); }
    bool runOut() const { return m_runOut; }

private:
    uint32_t bit()
    {
        if (m_count == 0)
            byteIn();
        --m_count;
        return (m_buffer >> m_count) & 1;
    }
    void byteIn()
    {
        m_buffer = (m_buffer << 8) & 0xffff;
        m_count = m_buffer == 0xff00 ? 7 : 8;
        if (m_at < m_end)
            m_buffer |= *m_at++;
        else
            m_runOut = true;
    }
    const uint8_t *m_start, *m_at, *m_end;
    uint32_t m_buffer = 0;
    unsigned m_count = 0;
    bool m_runOut = false;
};

// A tag tree over `width` × `height` leaves (B.10.2), its levels one after the other.
class TagTree
{
public:
    TagTree(uint32_t width, uint32_t height)
    {
        do {
            m_levels.push_back({width, height, m_nodes.size()});
            m_nodes.resize(m_nodes.size() + size_t(width) * height);
            width = (width + 1) / 2;
            height = (height + 1) / 2;
        } while (m_levels.back().width * uint64_t(m_levels.back().height) > 1);
    }
    // Whether the leaf's value is below `threshold`, reading what it needs to know.
    bool decode(Bits &bits, uint32_t x, uint32_t y, int threshold)
    {
        Node *path[kMaxLevels * 2];
        size_t depth = 0;
        for (const Level &level : m_levels) {
            path[depth++] = &m_nodes[level.first + size_t(y) * level.width + x];
            x /= 2;
            y /= 2;
        }
        int low = 0;
        Node *node = nullptr;
        while (depth > 0) {
            node = path[--depth];
            if (low > node->low)
                node->low = low;
            else
                low = node->low;
            while (low < threshold && low < node->value) {
                if (bits.runOut())
                    return false;
                if (bits.read(1))
                    node->value = low;
                else
                    ++low;
            }
            node->low = low;
        }
        return node->value < threshold;
    }

private:
    struct Node
    {
        int value = 999, low = 0;
    };
    struct Level
    {
        uint32_t width, height;
        size_t first;
    };
    std::vector<Level> m_levels;
    std::vector<Node> m_nodes;
};

// A code-block's state across the layers.
struct Block
{
    bool included = false;
    uint8_t lengthBits = 3, segmentMax = 0, segmentPasses = 0;
};

// The code-blocks of one band of one precinct.
struct PrecinctBand
{
    uint32_t width = 0, height = 0; // in code-blocks
    TagTree inclusion{1, 1}, zeroPlanes{1, 1};
    std::vector<Block> blocks;
};

struct Rect
{
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// One resolution of one component of the tile.
struct Resolution
{
    Rect area;
    unsigned pdx = 15, pdy = 15; // precinct exponents
    uint64_t across = 0, down = 0; // precincts
    int64_t firstPrecinctX = 0, firstPrecinctY = 0;
    Rect bands[3];
    unsigned bandCount = 1;
};

// How the passes a code-block adds in plain mode (no bypass, no termination on each pass) are
// split into codeword segments, each with a length of its own. The standard keeps them in one
// segment. openjpeg starts a new one after 109 passes (the most a code-block can have by its
// bit-planes), so on a writer that signals more passes than that it reads two lengths where the
// writer wrote one.
enum class PlainSegments
{
    AsOpenjpeg,
    AsStandard,
};

// How many bits a code-block's length takes in a later layer's packet. The standard keeps the
// count it reached (three, raised by every increment signalled) for the rest of the tile, and
// openjpeg reads it so. A writer that counts from three afresh in each packet signals its
// increments from there, so where an earlier layer raised the count, openjpeg reads wider
// lengths than were written, and its reading of the rest of the header goes astray: it takes
// less data than the packets hold, and decodes that without a word.
enum class LengthBits
{
    Kept,
    AfreshEachLayer,
};

class Walker
{
public:
    Walker(const Coding &coding, uint64_t x0, uint64_t y0, uint64_t x1, uint64_t y1, const QByteArray &data,
           PlainSegments plainSegments, LengthBits lengthBits = LengthBits::Kept)
        : m_coding(coding), m_tile{int64_t(x0), int64_t(y0), int64_t(x1), int64_t(y1)},
          m_at(reinterpret_cast<const uint8_t *>(data.constData())), m_end(m_at + data.size()),
          m_plainSegments(plainSegments), m_lengthBits(lengthBits)
    {
        for (const ComponentCoding &c : coding.components) {
            const Rect area{int64_t(ceilDiv(x0, c.dx)), int64_t(ceilDiv(y0, c.dy)), int64_t(ceilDiv(x1, c.dx)),
                            int64_t(ceilDiv(y1, c.dy))};
            std::vector<Resolution> resolutions(c.levels + 1);
            for (unsigned r = 0; r <= c.levels; ++r) {
                Resolution &res = resolutions[r];
                const unsigned level = c.levels - r;
                res.area = {ceilDivPow2(area.x0, level), ceilDivPow2(area.y0, level), ceilDivPow2(area.x1, level),
                            ceilDivPow2(area.y1, level)};
                res.pdx = c.precinctWidth[r];
                res.pdy = c.precinctHeight[r];
                res.firstPrecinctX = floorDivPow2(res.area.x0, res.pdx) << res.pdx;
                res.firstPrecinctY = floorDivPow2(res.area.y0, res.pdy) << res.pdy;
                res.across = res.area.x0 == res.area.x1
                                 ? 0
                                 : uint64_t(((ceilDivPow2(res.area.x1, res.pdx) << res.pdx) - res.firstPrecinctX) >> res.pdx);
                res.down = res.area.y0 == res.area.y1
                               ? 0
                               : uint64_t(((ceilDivPow2(res.area.y1, res.pdy) << res.pdy) - res.firstPrecinctY) >> res.pdy);
                if (r == 0) {
                    res.bands[0] = res.area;
                } else {
                    res.bandCount = 3;
                    for (unsigned b = 1; b <= 3; ++b) {
                        const int64_t bx = b & 1, by = b >> 1;
                        res.bands[b - 1] = {ceilDivPow2(area.x0 - (bx << level), level + 1),
                                            ceilDivPow2(area.y0 - (by << level), level + 1),
                                            ceilDivPow2(area.x1 - (bx << level), level + 1),
                                            ceilDivPow2(area.y1 - (by << level), level + 1)};
                    }
                }
            }
            m_resolutions.push_back(std::move(resolutions));
        }
    }

    TilePackets walk()
    {
        // Every packet takes at least a byte of header: a coding that lays out more packets
        // in a layer than the data has bytes is short at once (and the walk below stays
        // within the data).
        const uint64_t bytes = uint64_t(m_end - m_at);
        uint64_t packets = 0;
        for (const std::vector<Resolution> &resolutions : m_resolutions)
            for (const Resolution &res : resolutions)
                if ((packets += res.across * res.down) > bytes)
                    return TilePackets::Damaged;
        if (!visitPackets()) {
            if (m_beyondBounds)
                return TilePackets::Unwalked;
            // Whole packets left out at the end, after every precinct's packet of the first
            // layer: the later layers of a writer that leaves them out (the standard lets it).
            return m_endedAtPacket && m_firstLayerPackets == packets ? TilePackets::LaterLayersLeftOut
                                                                     : TilePackets::Damaged;
        }
        // The packets end where the data ends: a header read from the wrong sizes (raised
        // over the data of a smaller image, say) leaves much of the data over. A few bytes, or
        // any run of one filler byte, may be an encoder's padding.
        const uint8_t *const rest = m_at;
        const bool padding = m_end - rest <= kPaddingAllowance ||
                             std::all_of(rest, m_end, [rest](uint8_t b) { return b == *rest && (b == 0 || b == 0xff); });
        return padding ? TilePackets::Complete : TilePackets::Unread;
    }

    // Whether openjpeg's cap on a plain-mode segment split one of the code-blocks' passes.
    bool splitPlainSegment() const { return m_splitPlainSegment; }
    // Whether a code-block came again in a later layer with its length bits raised before
    // (where counting them afresh reads otherwise).
    bool keptRaisedLengthBits() const { return m_keptRaisedLengthBits; }

private:
    // Calls packet() for each packet in the progression order; false as soon as one fails.
    bool visitPackets()
    {
        const unsigned layers = m_coding.layers;
        size_t maxResolutions = 0;
        for (const std::vector<Resolution> &resolutions : m_resolutions)
            maxResolutions = std::max(maxResolutions, resolutions.size());
        const size_t components = m_resolutions.size();
        auto precincts = [&](size_t c, size_t r) {
            return r < m_resolutions[c].size() ? m_resolutions[c][r].across * m_resolutions[c][r].down : 0;
        };
        switch (m_coding.order) {
        case 0: // layer, resolution, component, position
            for (unsigned l = 0; l < layers; ++l)
                for (size_t r = 0; r < maxResolutions; ++r)
                    for (size_t c = 0; c < components; ++c)
                        for (uint64_t p = 0; p < precincts(c, r); ++p)
                            if (!packet(c, r, p, l))
                                return false;
            return true;
        case 1: // resolution, layer, component, position
            for (size_t r = 0; r < maxResolutions; ++r)
                for (unsigned l = 0; l < layers; ++l)
                    for (size_t c = 0; c < components; ++c)
                        for (uint64_t p = 0; p < precincts(c, r); ++p)
                            if (!packet(c, r, p, l))
                                return false;
            return true;
        default:
            return visitByPosition(maxResolutions);
        }
    }

    // The orders led by position (RPCL, PCRL, CPRL): a precinct's packets come when the walk
    // over the reference grid reaches its corner, as openjpeg's packet iterator finds them.
    bool visitByPosition(size_t maxResolutions)
    {
        const size_t components = m_resolutions.size();
        uint64_t stepX = 0, stepY = 0;
        for (size_t c = 0; c < components; ++c)
            for (size_t r = 0; r < m_resolutions[c].size(); ++r) {
                const unsigned level = unsigned(m_resolutions[c].size() - 1 - r);
                const Resolution &res = m_resolutions[c][r];
                const uint64_t sx = uint64_t(m_coding.components[c].dx) << std::min(res.pdx + level, 62u);
                const uint64_t sy = uint64_t(m_coding.components[c].dy) << std::min(res.pdy + level, 62u);
                stepX = stepX == 0 ? sx : std::min(stepX, sx);
                stepY = stepY == 0 ? sy : std::min(stepY, sy);
            }
        if (stepX == 0 || stepY == 0)
            return true;
        // Positions the walk passes, bounded by the data (a packet a byte at least).
        const uint64_t positions = ceilDiv(uint64_t(m_tile.x1 - m_tile.x0), stepX) * ceilDiv(uint64_t(m_tile.y1 - m_tile.y0), stepY);
        if (positions > 64 * uint64_t(m_end - m_at) + 4096)
            return false;
        auto at = [&](size_t c, size_t r, uint64_t x, uint64_t y, uint64_t *precinct) {
            if (r >= m_resolutions[c].size())
                return false;
            const ComponentCoding &comp = m_coding.components[c];
            const Resolution &res = m_resolutions[c][r];
            const unsigned level = unsigned(m_resolutions[c].size() - 1 - r);
            if (res.across == 0 || res.down == 0 || res.area.empty() || res.pdx + level > 62 || res.pdy + level > 62)
                return false;
            const uint64_t dx = uint64_t(comp.dx) << level, dy = uint64_t(comp.dy) << level;
            const uint64_t rx0 = ceilDiv(uint64_t(m_tile.x0), dx), ry0 = ceilDiv(uint64_t(m_tile.y0), dy);
            const unsigned rpx = res.pdx + level, rpy = res.pdy + level;
            const bool rowStart = y % (uint64_t(comp.dy) << rpy) == 0 ||
                                  (y == uint64_t(m_tile.y0) && ((ry0 << level) % (uint64_t(1) << rpy)) != 0);
            const bool columnStart = x % (uint64_t(comp.dx) << rpx) == 0 ||
                                     (x == uint64_t(m_tile.x0) && ((rx0 << level) % (uint64_t(1) << rpx)) != 0);
            if (!rowStart || !columnStart)
                return false;
            const uint64_t i = (ceilDiv(x, dx) >> res.pdx) - (rx0 >> res.pdx);
            const uint64_t j = (ceilDiv(y, dy) >> res.pdy) - (ry0 >> res.pdy);
            if (i >= res.across || j >= res.down)
                return false;
            *precinct = i + j * res.across;
            return true;
        };
        auto layersOf = [&](size_t c, size_t r, uint64_t p) {
            for (unsigned l = 0; l < m_coding.layers; ++l)
                if (!packet(c, r, p, l))
                    return false;
            return true;
        };
        auto nextX = [&](uint64_t x) { return x + (stepX - x % stepX); };
        auto nextY = [&](uint64_t y) { return y + (stepY - y % stepY); };
        const uint64_t x0 = uint64_t(m_tile.x0), y0 = uint64_t(m_tile.y0), x1 = uint64_t(m_tile.x1),
                       y1 = uint64_t(m_tile.y1);
        uint64_t p = 0;
        switch (m_coding.order) {
        case 2: // resolution, position, component, layer
            for (size_t r = 0; r < maxResolutions; ++r)
                for (uint64_t y = y0; y < y1; y = nextY(y))
                    for (uint64_t x = x0; x < x1; x = nextX(x))
                        for (size_t c = 0; c < components; ++c)
                            if (at(c, r, x, y, &p) && !layersOf(c, r, p))
                                return false;
            return true;
        case 3: // position, component, resolution, layer
            for (uint64_t y = y0; y < y1; y = nextY(y))
                for (uint64_t x = x0; x < x1; x = nextX(x))
                    for (size_t c = 0; c < components; ++c)
                        for (size_t r = 0; r < maxResolutions; ++r)
                            if (at(c, r, x, y, &p) && !layersOf(c, r, p))
                                return false;
            return true;
        case 4: // component, position, resolution, layer
            for (size_t c = 0; c < components; ++c)
                for (uint64_t y = y0; y < y1; y = nextY(y))
                    for (uint64_t x = x0; x < x1; x = nextX(x))
                        for (size_t r = 0; r < maxResolutions; ++r)
                            if (at(c, r, x, y, &p) && !layersOf(c, r, p))
                                return false;
            return true;
        default:
            return false;
        }
    }

    // The code-blocks of precinct `p` of resolution `r` of component `c`, kept across layers.
    std::vector<PrecinctBand> &precinct(size_t c, size_t r, uint64_t p)
    {
        std::vector<PrecinctBand> &bands = m_precincts[std::make_tuple(c, r, p)];
        if (!bands.empty())
            return bands;
        const ComponentCoding &comp = m_coding.components[c];
        const Resolution &res = m_resolutions[c][r];
        const unsigned groupWidth = r == 0 ? res.pdx : res.pdx - 1, groupHeight = r == 0 ? res.pdy : res.pdy - 1;
        const unsigned blockWidth = std::min(comp.blockWidth, groupWidth);
        const unsigned blockHeight = std::min(comp.blockHeight, groupHeight);
        const int64_t startX = r == 0 ? res.firstPrecinctX : ceilDivPow2(res.firstPrecinctX, 1);
        const int64_t startY = r == 0 ? res.firstPrecinctY : ceilDivPow2(res.firstPrecinctY, 1);
        bands.resize(res.bandCount);
        for (unsigned b = 0; b < res.bandCount; ++b) {
            const Rect &band = res.bands[b];
            if (band.empty())
                continue;
            const int64_t gx0 = startX + int64_t((p % res.across) << groupWidth);
            const int64_t gy0 = startY + int64_t((p / res.across) << groupHeight);
            const Rect area{std::max(gx0, band.x0), std::max(gy0, band.y0),
                            std::min(gx0 + (int64_t(1) << groupWidth), band.x1),
                            std::min(gy0 + (int64_t(1) << groupHeight), band.y1)};
            PrecinctBand &pb = bands[b];
            if (area.x1 < area.x0 || area.y1 < area.y0)
                continue;
            pb.width = uint32_t(((ceilDivPow2(area.x1, blockWidth) << blockWidth) -
                                 (floorDivPow2(area.x0, blockWidth) << blockWidth)) >> blockWidth);
            pb.height = uint32_t(((ceilDivPow2(area.y1, blockHeight) << blockHeight) -
                                  (floorDivPow2(area.y0, blockHeight) << blockHeight)) >> blockHeight);
            if (pb.width > 0 && pb.height > 0) {
                m_liveBlocks += size_t(pb.width) * pb.height;
                if (m_liveBlocks > kMaxLiveBlocks) {
                    m_beyondBounds = true;
                    return bands;
                }
                pb.inclusion = TagTree(pb.width, pb.height);
                pb.zeroPlanes = TagTree(pb.width, pb.height);
                pb.blocks.resize(size_t(pb.width) * pb.height);
            }
        }
        return bands;
    }

    // Reads packet (c, r, p, l) at the current place; false when the data runs out before
    // its header or its data ends, or when the header does not parse.
    bool packet(size_t c, size_t r, uint64_t p, unsigned l)
    {
        if (m_coding.sop && m_end - m_at >= 6 && m_at[0] == 0xff && m_at[1] == 0x91)
            m_at += 6;
        if (m_at >= m_end) {
            m_endedAtPacket = true;
            return false;
        }
        std::vector<PrecinctBand> &bands = precinct(c, r, p);
        if (m_beyondBounds)
            return false;
        const unsigned style = m_coding.components[c].blockStyle;
        Bits bits(m_at, m_end);
        uint64_t dataBytes = 0;
        if (bits.read(1)) {
            for (PrecinctBand &band : bands) {
                m_blockVisits += band.blocks.size();
                if (m_blockVisits > kMaxBlockVisits) {
                    m_beyondBounds = true;
                    return false;
                }
                for (uint32_t i = 0; i < uint32_t(band.blocks.size()); ++i) {
                    Block &block = band.blocks[i];
                    const uint32_t x = i % band.width, y = i / band.width;
                    const bool included = block.included ? bits.read(1) != 0
                                                         : band.inclusion.decode(bits, x, y, int(l) + 1);
                    if (bits.runOut())
                        return false;
                    if (!included)
                        continue;
                    if (!block.included) {
                        int planes = 0;
                        while (!band.zeroPlanes.decode(bits, x, y, planes)) {
                            if (bits.runOut() || ++planes > 74)
                                return false;
                        }
                        block.lengthBits = 3;
                    } else if (block.lengthBits > 3) {
                        m_keptRaisedLengthBits = true;
                        if (m_lengthBits == LengthBits::AfreshEachLayer)
                            block.lengthBits = 3;
                    }
                    unsigned passes = 1;
                    if (bits.read(1)) {
                        passes = 2;
                        if (bits.read(1)) {
                            const uint32_t two = bits.read(2);
                            if (two != 3) {
                                passes = 3 + two;
                            } else {
                                const uint32_t five = bits.read(5);
                                passes = five != 31 ? 6 + five : 37 + bits.read(7);
                            }
                        }
                    }
                    while (bits.read(1)) {
                        if (bits.runOut() || ++block.lengthBits > 32)
                            return false;
                    }
                    // The passes fill segments: every pass its own with termination on each
                    // pass, ten then alternately two and one in bypass mode, else one.
                    auto maxPasses = [style](bool first, uint8_t previous) -> uint8_t {
                        if (style & 0x04)
                            return 1;
                        if (style & 0x01)
                            return first ? 10 : (previous == 1 || previous == 10) ? 2 : 1;
                        return 109;
                    };
                    const bool plain = (style & 0x05) == 0;
                    if (!block.included) {
                        block.segmentMax = maxPasses(true, 0);
                        block.segmentPasses = 0;
                    } else if (block.segmentPasses == block.segmentMax) {
                        block.segmentMax = maxPasses(false, block.segmentMax);
                        block.segmentPasses = 0;
                    }
                    block.included = true;
                    for (unsigned left = passes; left > 0;) {
                        const unsigned taken = plain && m_plainSegments == PlainSegments::AsStandard
                                                   ? left
                                                   : std::min<unsigned>(block.segmentMax - block.segmentPasses, left);
                        unsigned log = 0;
                        while ((2u << log) <= taken)
                            ++log;
                        if (block.lengthBits + log > 32)
                            return false;
                        dataBytes += bits.read(block.lengthBits + log);
                        block.segmentPasses = uint8_t(std::min<unsigned>(block.segmentPasses + taken, block.segmentMax));
                        left -= taken;
                        if (left > 0 && plain)
                            m_splitPlainSegment = true;
                        if (left > 0) {
                            block.segmentMax = maxPasses(false, block.segmentMax);
                            block.segmentPasses = 0;
                        }
                    }
                    if (bits.runOut())
                        return false;
                }
            }
        }
        bits.align();
        if (bits.runOut())
            return false;
        m_at += bits.bytes();
        if (m_coding.eph && m_end - m_at >= 2 && m_at[0] == 0xff && m_at[1] == 0x92)
            m_at += 2;
        if (dataBytes > uint64_t(m_end - m_at))
            return false;
        m_at += dataBytes;
        if (l == 0)
            ++m_firstLayerPackets;
        if (m_coding.layers == 1) { // no later layer reads it
            for (const PrecinctBand &band : bands)
                m_liveBlocks -= band.blocks.size();
            m_precincts.erase(std::make_tuple(c, r, p));
        }
        return true;
    }

    const Coding &m_coding;
    Rect m_tile;
    const uint8_t *m_at, *m_end;
    PlainSegments m_plainSegments;
    LengthBits m_lengthBits;
    bool m_splitPlainSegment = false, m_keptRaisedLengthBits = false;
    bool m_endedAtPacket = false;      // the data ran out where a packet would begin
    uint64_t m_firstLayerPackets = 0; // packets of the first layer read
    std::vector<std::vector<Resolution>> m_resolutions; // by component, then resolution
    std::map<std::tuple<size_t, size_t, uint64_t>, std::vector<PrecinctBand>> m_precincts;
    size_t m_liveBlocks = 0, m_blockVisits = 0;
    bool m_beyondBounds = false;
};

} // namespace

CodingReader::CodingReader(std::vector<ComponentCoding> components) : m_components(std::move(components)) {}

void CodingReader::mainSegment(uint16_t marker, const uint8_t *content, size_t length)
{
    if (marker == kPOC || marker == kPPM)
        m_unwalkable = true;
    else if (marker == kCOD || marker == kCOC)
        m_main.push_back({marker, std::vector<uint8_t>(content, content + length)});
}

void CodingReader::tileSegment(uint16_t marker, const uint8_t *content, size_t length)
{
    if (marker == kPOC || marker == kPPT)
        m_tileUnwalkable = true;
    else if (marker == kCOD || marker == kCOC)
        m_tile.push_back({marker, std::vector<uint8_t>(content, content + length)});
}

Coding CodingReader::coding() const
{
    Coding coding;
    coding.components = m_components;
    bool haveCod = false;
    // COD before COC in each header, the tile's over the main header's.
    for (const std::vector<Segment> *segments : {&m_main, &m_tile}) {
        for (uint16_t kind : {kCOD, kCOC})
            for (const Segment &segment : *segments) {
                if (segment.marker != kind)
                    continue;
                const uint8_t *p = segment.content.data();
                const size_t length = segment.content.size();
                if (kind == kCOD) {
                    if (length < 5) {
                        coding.walkable = false;
                        continue;
                    }
                    coding.order = p[1];
                    coding.layers = unsigned(p[2]) << 8 | p[3];
                    coding.sop = p[0] & 2;
                    coding.eph = p[0] & 4;
                    for (ComponentCoding &component : coding.components)
                        coding.walkable = readStyle(component, p, length, 5, p[0] & 1) && coding.walkable;
                    haveCod = true;
                } else {
                    const size_t indexBytes = m_components.size() < 257 ? 1 : 2;
                    if (length < indexBytes + 1) {
                        coding.walkable = false;
                        continue;
                    }
                    const size_t index = indexBytes == 1 ? p[0] : size_t(p[0]) << 8 | p[1];
                    if (index >= coding.components.size()) {
                        coding.walkable = false;
                        continue;
                    }
                    coding.walkable = readStyle(coding.components[index], p, length, indexBytes + 1, p[indexBytes] & 1) &&
                                      coding.walkable;
                }
            }
    }
    if (!haveCod || coding.layers == 0 || coding.order > 4 || m_unwalkable || m_tileUnwalkable ||
        coding.components.empty())
        coding.walkable = false;
    return coding;
}

TilePackets tilePackets(const Coding &coding, uint64_t x0, uint64_t y0, uint64_t x1, uint64_t y1,
                        const QByteArray &data)
{
    if (!coding.walkable || x1 <= x0 || y1 <= y0)
        return TilePackets::Unwalked;
    for (const ComponentCoding &c : coding.components)
        if (c.dx == 0 || c.dy == 0 || c.precinctWidth.size() != c.levels + 1)
            return TilePackets::Unwalked;
    Walker asOpenjpeg(coding, x0, y0, x1, y1, data, PlainSegments::AsOpenjpeg);
    const TilePackets packets = asOpenjpeg.walk();
    // Packets that leave data over after openjpeg split a segment at its cap are read again
    // as the standard and their writer read them: where that reading takes the data whole,
    // the data is the tile's, and openjpeg decodes it its way (as it does without a word).
    if (packets == TilePackets::Unread && asOpenjpeg.splitPlainSegment() &&
        Walker(coding, x0, y0, x1, y1, data, PlainSegments::AsStandard).walk() == TilePackets::Complete)
        return TilePackets::Complete;
    // Likewise where code-blocks came again in later layers with their length bits raised:
    // read with the count starting afresh in each layer, as their writer wrote them, data that
    // those packets take whole is the tile's.
    if (packets == TilePackets::Unread && asOpenjpeg.keptRaisedLengthBits() &&
        Walker(coding, x0, y0, x1, y1, data, PlainSegments::AsOpenjpeg, LengthBits::AfreshEachLayer).walk() ==
            TilePackets::Complete)
        return TilePackets::Complete;
    return packets;
}

} // namespace platform::jpeg2000

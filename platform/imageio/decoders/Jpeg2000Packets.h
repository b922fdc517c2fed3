#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The packets of a JPEG 2000 tile, walked through their headers without decoding anything:
// whether the tile's data holds every packet that its coding lays out. openjpeg reads a packet
// whose header would lie past the end of the tile's data as an empty one, so a tile whose data
// stops early (or a codestream whose sizes were raised over the data of a smaller image)
// decodes silently to made-up pixels, after the whole tile was allocated.
namespace platform::jpeg2000 {

// How one component is coded, as far as its packets depend on it: its sub-sampling on the
// reference grid, its decomposition levels, its code-block size and style (exponents of 2),
// and its precinct sizes at each resolution (exponents of 2, 15 when the coding names none).
struct ComponentCoding
{
    uint32_t dx = 1, dy = 1;
    unsigned levels = 5, blockWidth = 6, blockHeight = 6, blockStyle = 0;
    std::vector<uint8_t> precinctWidth, precinctHeight; // one for each resolution
};

// The coding of a tile: the progression order (0 LRCP to 4 CPRL), its layers, whether its
// packets carry start (SOP) and end-of-header (EPH) markers, and its components.
// `walkable` is false for a coding whose packets are not walked here: packet headers kept
// apart (PPM, PPT), progression order changes (POC), high-throughput code-blocks, or coding
// segments that do not parse.
struct Coding
{
    unsigned order = 0, layers = 1;
    bool sop = false, eph = false;
    bool walkable = true;
    std::vector<ComponentCoding> components;
};

// Reads the coding of a tile from its marker segments: those of the main header, then those
// of the tile's first tile-part header (which override them). Each segment is given as its
// marker and its content (after its length). `components` come from the image header (SIZ)
// with their sub-sampling set.
class CodingReader
{
public:
    explicit CodingReader(std::vector<ComponentCoding> components);
    // Marker segments of the main header, and of the tile-part header.
    void mainSegment(uint16_t marker, const uint8_t *content, size_t length);
    void tileSegment(uint16_t marker, const uint8_t *content, size_t length);
    // The coding of a tile whose first tile-part header gave the tile segments.
    Coding coding() const;
    // Whether the tile segments hold a coding of the tile's own (COD, COC).
    bool tileCoded() const { return !m_tile.empty(); }

private:
    struct Segment
    {
        uint16_t marker;
        std::vector<uint8_t> content;
    };
    std::vector<ComponentCoding> m_components;
    std::vector<Segment> m_main, m_tile;
    bool m_unwalkable = false, m_tileUnwalkable = false;
};

enum class TilePackets
{
    Complete, // the data holds every packet, and little besides
    Damaged,  // the data ends before the last packet, or a packet's data runs past it
    Unread,   // the data holds every packet, but they leave much of it unread (a header that
              // is not the data's: sizes raised over the data of a smaller image, say)
    Unwalked, // the coding is not walked here (see Coding::walkable)
    LaterLayersLeftOut, // the data ends where a packet would begin, after the first layer's
                        // packet of every precinct: whole packets of later layers left out at
                        // the end, as the standard lets a writer leave them (openjpeg decodes
                        // the layers there are, a picture at their quality)
};

// The packets of the tile on the reference grid [x0, x1) × [y0, y1) coded as `coding`, in
// `data` (the data of its tile-parts, one after the other, without their headers), read as
// openjpeg reads them. Where openjpeg would split a code-block's passes into two segments at
// its cap and leave data over, the data that one segment a contribution reads whole (as the
// standard, and the writer, have it) is Complete. So is data that openjpeg leaves over after
// code-blocks came again in later layers with their length bits raised, where reading each
// layer's length bits counted from three afresh (as a writer wrote them) takes it whole.
TilePackets tilePackets(const Coding &coding, uint64_t x0, uint64_t y0, uint64_t x1, uint64_t y1,
                        const QByteArray &data);

} // namespace platform::jpeg2000

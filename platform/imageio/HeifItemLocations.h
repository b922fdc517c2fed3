#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The boxes of a HEIF (ISO base media) file that say where its items' data lies: the item
// locations (iloc) and the item references (iref) of its meta box. Read with every length
// checked against the data, for the HEIF decoder (whether a picture's data is in the file at
// all) and the HEIC writer (moving the offsets when bytes before them go).
namespace platform::heifitems {

// A box in the data: where it starts, where its content starts (after its size and type, and
// after the version and flags of a full box) and where it ends.
struct Box
{
    qsizetype at = -1, content = -1, end = -1;
    bool found() const { return at >= 0; }
};

// The first box of `type` among the boxes in data[begin, end); `fullBox` for a box with a
// version and flags. Not found when there is none or when a box before it does not fit.
Box findBox(const QByteArray &data, qsizetype begin, qsizetype end, const char *type, bool fullBox = false);

// The meta box among the top-level boxes of a file.
Box metaBox(const QByteArray &file);

// One extent of an item's data: its offset (relative to the item's base offset; the byte and
// size of the field are kept for rewriting it) and its length (0: to the end of the data).
struct Extent
{
    uint64_t offset = 0, length = 0;
    qsizetype offsetAt = 0;
    int offsetSize = 0;
};

// One entry of the item locations: the item's data is its extents, one after the other, at the
// base offset, in this file (construction method 0, data reference 0), in the meta box's item
// data box (method 1), or elsewhere.
struct ItemLocation
{
    uint32_t item = 0;
    int method = 0;
    uint16_t dataReference = 0;
    uint64_t base = 0;
    qsizetype baseAt = 0;
    int baseSize = 0;
    std::vector<Extent> extents;

    bool inThisFile() const { return method == 0 && dataReference == 0; }
};

// The entries of an item location box; false when it cannot be read whole.
bool readItemLocations(const QByteArray &file, const Box &iloc, std::vector<ItemLocation> *locations);

// One reference of the item references: item `from` refers to items `to` by `type` ("dimg":
// the images a derived image such as a grid is made of; "auxl": the image an alpha plane
// belongs to; "thmb": the image a thumbnail shows).
struct ItemReference
{
    QByteArray type;
    uint32_t from = 0;
    std::vector<uint32_t> to;
};

// The references of an item reference box; false when it cannot be read whole.
bool readItemReferences(const QByteArray &file, const Box &iref, std::vector<ItemReference> *references);

} // namespace platform::heifitems

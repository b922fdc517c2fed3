#pragma once

// What a photo holds besides its metadata, as regions of its bytes: an ISO base media file's items
// and tracks' samples read through their tables, a JPEG's picture and what follows it, the images
// its MPF index points at, a phone's trailer blocks and the index that finds them, a PNG's picture
// chunks, a TIFF's strips and tiles, a raw's pictures and raw data, a Minolta raw's blocks, a Canon
// CRW's records and a Sigma X3F's sections of pictures, raw data and camera data. An edit of the
// metadata must leave every region byte for byte (but for what it was asked to change): the plan
// reads the regions before the edit, the layout rules rewrite the file through them, and the check
// compares them after it, by their bytes, never by what a tool lists of the file. Each container's
// reader says what an edit may do to each of its regions (`Held`), and leaves out of them the
// pointers an edit may move (a chunk offset, an MPF offset, a phone's pointer to its clip, a strip
// offset), what they point at being a region read through them.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace MCPhotoContent {

// One stretch of the file: `length` bytes from `offset`.
struct Extent
{
    qint64 offset = 0;
    qint64 length = 0;
    bool operator==(const Extent &) const = default;
};

// What a region holds, and so what an edit may do to it.
enum class Held
{
    Content,  // the photo's content: byte for byte
    Carried,  // content found through an index of the file's own that an edit may take whole (a
              // JPEG's MPF images): byte for byte wherever the edited file's index still lists it
    Metadata, // the photo's metadata (a HEIF's Exif item, a CR3's CMT boxes), the edit's to write
    Dates,    // the dates of the file's own structure (a movie's and its tracks' headers), the
              // edit's where it writes dates
};

struct Region
{
    // Names the region for the photographer and for comparing two readings of a file: "item 1
    // (hvc1)", "picture", "trailer", "block MotionPhoto_Data", … Names are unique in a reading.
    QByteArray name;
    // Where its bytes stand, in order; a region kept inside the file's own metadata (a HEIF item
    // of construction method 1) reads through the box that holds it.
    QList<Extent> extents;
    Held held = Held::Content;
};

// What an edit may change besides the regions that hold metadata: the regions named, and the
// dates of the file's structure where it writes dates.
struct EditScope
{
    QByteArrayList mayChange;
    bool writesDates = false;
};

// Whether the region holds the photo's metadata, which an edit writes anew.
inline bool isMetadata(const Region &region) { return region.held == Held::Metadata; }

// The regions of `file`, each extent within its bytes; nullopt where the file's layout cannot be
// read within them (a box or an item location running past the file). A file of no kind known
// here has no regions. The work is bounded by the file's bytes.
std::optional<QList<Region>> regionsOf(const QByteArray &file);

// Adds `length` bytes from `offset` to `extents`, joined to the last where they follow it; nothing
// for no bytes.
void appendExtent(QList<Extent> *extents, qint64 offset, qint64 length);

// Each region's place in `regions`, by its name (names are unique within one reading).
QHash<QByteArray, qsizetype> byName(const QList<Region> &regions);

// The bytes of `region` in `file`, its extents in order.
QByteArray bytesOf(const QByteArray &file, const Region &region);

// Whether `held` in `before` holds the bytes `kept` holds in `after`. Regions read from the same
// places (items sharing their data) are compared once: `compared` keeps each answer by the places.
bool sameBytes(const QByteArray &before, const Region &held, const QByteArray &after, const Region &kept,
               QHash<QByteArray, bool> *compared);

// The names of the regions of `before` that `after` lacks or holds with other bytes, in the
// order of `before`; the regions named in `mayChange` are not compared. Regions that hold
// nothing in `before` are not judged, nor carried ones that `after`'s index no longer lists.
// nullopt where either file cannot be read.
std::optional<QByteArrayList> changedRegions(const QByteArray &before, const QByteArray &after,
                                            const QByteArrayList &mayChange = {});

// The same for the regions `old` read of `before` and `now` of `after` (none: `after` cannot be
// read, so every region compared differs) under an edit's scope: the regions that hold metadata
// are not compared, nor those of dates where the edit writes dates.
QByteArrayList changedRegions(const QByteArray &before, const QList<Region> &old, const QByteArray &after,
                              const std::optional<QList<Region>> &now, const EditScope &scope);

} // namespace MCPhotoContent

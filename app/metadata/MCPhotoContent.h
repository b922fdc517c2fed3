#pragma once

// What a photo holds besides its metadata, as regions of its bytes: a HEIF's items read through
// their locations, a JPEG's picture and what follows it, a phone's trailer blocks and the index
// that finds them, a PNG's picture chunks. An edit of the metadata must leave every region byte for byte (but for what
// it was asked to change): the plan reads the regions before the edit, the layout rules rewrite
// the file through them, and the check compares them after it, by their bytes, never by what a
// tool lists of the file.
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

struct Region
{
    // Names the region for the photographer and for comparing two readings of a file: "item 1
    // (hvc1)", "picture", "trailer", "block MotionPhoto_Data", … Names are unique in a reading.
    QByteArray name;
    // Where its bytes stand, in order; a region kept inside the file's own metadata (a HEIF item
    // of construction method 1) reads through the box that holds it.
    QList<Extent> extents;
};

// Whether the region holds the photo's metadata (a HEIF's Exif item, or its XMP in an item of
// type "mime"), which an edit writes anew; every other region is the photo's content.
bool isMetadata(const Region &region);

// The regions of `file`, each extent within its bytes; nullopt where the file's layout cannot be
// read within them (a box or an item location running past the file). A file of no kind known
// here has no regions. The work is bounded by the file's bytes.
std::optional<QList<Region>> regionsOf(const QByteArray &file);

// Each region's place in `regions`, by its name (names are unique within one reading).
QHash<QByteArray, qsizetype> byName(const QList<Region> &regions);

// The bytes of `region` in `file`, its extents in order.
QByteArray bytesOf(const QByteArray &file, const Region &region);

// Whether `held` in `before` holds the bytes `kept` holds in `after`. Regions read from the same
// places (items sharing their data) are compared once: `compared` keeps each answer by the places.
bool sameBytes(const QByteArray &before, const Region &held, const QByteArray &after, const Region &kept,
               QHash<QByteArray, bool> *compared);

// The names of the regions of `before` that `after` lacks or holds with other bytes, in the
// order of `before`; the regions named in `mayChange` are not compared. nullopt where either file
// cannot be read.
std::optional<QByteArrayList> changedRegions(const QByteArray &before, const QByteArray &after,
                                            const QByteArrayList &mayChange = {});

} // namespace MCPhotoContent

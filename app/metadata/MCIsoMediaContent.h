#pragma once

// The content regions of an ISO base media file (a HEIF or AVIF still, a Canon CR3 raw, an image
// sequence; see MCPhotoContent), read through the file's own pointers: a HEIF's items through the
// item locations box, every track's samples through its sample tables, the bytes of the media data
// boxes that nothing points at, a CR3's thumbnail and preview, a phone's clip and blocks. Also the
// reading of boxes and item locations that the layout rules rewrite through.
//
// What an edit may change is said here, region by region: the boxes that hold the metadata (a
// HEIF's Exif and XMP items, a CR3's CMT boxes, its XMP box and its offset table, the movie's user
// data) are the edit's; the movie and track headers' dates are the edit's where it writes dates;
// the chunk offsets and a phone's pointer to its clip may take another value, since what they
// point at is compared through them. Every other box is compared whole. A CR3's timed metadata
// keeps the moment in its samples too: those 8 bytes of a sample are dates, the rest of it content.
#include "app/metadata/MCPhotoContent.h"

namespace MCIsoMediaContent {

struct Box
{
    QByteArray type;
    qint64 start = 0;  // of the box's header
    qint64 size = 0;   // header included
    qint64 header = 8; // 16 for a 64-bit size (a uuid box's own type follows it)
};

// The boxes of `data` from `at` to `end`, each within them (a size of 0 runs to `end`); nullopt
// where one runs past them.
std::optional<QList<Box>> boxesIn(const QByteArray &data, qint64 at, qint64 end);

// The top-level boxes of an ISO base media file (its first box the file type box); nullopt for any
// other file.
std::optional<QList<Box>> topLevelBoxes(const QByteArray &file);

// One item's location as the item locations box states it, with where each field stands in the
// bytes read (-1 where the field has no bytes: a size of 0).
struct Location
{
    struct Extent
    {
        quint64 offset = 0;
        quint64 length = 0;
        qint64 offsetAt = -1;
        qint64 lengthAt = -1;
    };
    quint32 item = 0;
    int method = 0;              // 0: in the file, 1: in the meta box's own data, 2: in other items
    quint16 dataReference = 0;   // 0: this file
    quint64 base = 0;
    qint64 baseAt = -1;
    QList<Extent> extents;
};

struct ItemLocations
{
    int offsetSize = 0;
    int lengthSize = 0;
    int baseSize = 0;
    QList<Location> items;
};

// The item locations box whose header starts at `at` in `data` (of `size` bytes, header
// included); nullopt where it runs past them or its field sizes are none the format allows.
std::optional<ItemLocations> itemLocations(const QByteArray &data, const Box &iloc);

// The children of a HEIF's meta box (a full box: its version and flags come first).
std::optional<QList<Box>> metaChildren(const QByteArray &data, const Box &meta);

// One date a movie keeps in its own structure, where its bytes stand in the file: the creation or
// modification time of the movie's header ("mvhd"), of a track's header ("tkhd") or of a track's
// media header ("mdhd"), big-endian seconds since 1904 in 4 bytes (8 in a header of version 1), 0
// for no date; or the timestamp of a CR3's timed metadata: every record of type 1 in the samples of
// a track whose sample entry is Canon's timed metadata ("CTMD") keeps the moment in 8 bytes (the
// year in 16 bits, little-endian, then the month, day, hour, minute, second and hundredths), 14
// bytes into the record.
struct MovieDate
{
    enum class Place { Movie, Track, Media, Timestamp };
    Place place = Place::Movie;
    bool modification = false; // a header's modification time (else its creation time)
    int track = 0;             // numbered from 1 in the movie's order; 0 for the movie's header
    qint64 at = 0;
    int size = 4;
};

// The dates of the file's movie in the order it holds them: each header's creation then
// modification time, the movie's first, then each track's own and its media's, and the track's
// timestamps after its headers'. Empty for a file without a movie; nullopt where the movie's boxes
// cannot be read (as regionsOf()). A track whose samples cannot be read within the file has no
// timestamps, yet its headers' dates count. The work is bounded by the file's bytes.
std::optional<QList<MovieDate>> movieDatesOf(const QByteArray &file);

// The regions of the file:
// - each item of the top-level meta box's item locations as "item N (TYPE)", its extents in the
//   file (base offset plus extent offset; a length of 0 running to the file's end) or in the meta
//   box's own data; items kept in other items or in another file are no regions of their own;
// - of a movie box: "movie" (its boxes but the sample tables' chunk offsets, the headers' dates and
//   the metadata boxes), "movie dates", and per track "track N", "track N dates" and "track N
//   samples" (each sample as its track's tables place it, but for the timestamps of a CR3's timed
//   metadata, which are "track N timestamp", dates like the headers'); a CR3's "thumbnail (THMB)"
//   and its metadata boxes ("box CMT1", …, "box CTBO");
// - "mdat bytes no table points at", the bytes of the media data boxes outside every item and
//   sample;
// - a CR3's "preview (PRVW)" and "XMP (uuid)" boxes;
// - a phone's "box sefd" and clip box "box mpvd" whole but the clip pointer's offset, and its clip
//   block "block MotionPhoto_Data" likewise;
// - every other top-level box but the file type and free boxes whole, as "box TYPE".
// nullopt where the layout cannot be read within the bytes, or where its tables claim more than
// the file holds. The work is bounded by the file's bytes.
std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

} // namespace MCIsoMediaContent

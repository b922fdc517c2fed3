#pragma once

// The content regions of a HEIF's items through the item locations box (see MCPhotoContent), and
// the reading of its boxes and item locations that the layout rules rewrite through.
#include "app/metadata/MCPhotoContent.h"

namespace MCHeifContent {

struct Box
{
    QByteArray type;
    qint64 start = 0;  // of the box's header
    qint64 size = 0;   // header included
    qint64 header = 8; // 16 for a 64-bit size
};

// The boxes of `data` from `at` to `end`, each within them (a size of 0 runs to `end`); nullopt
// where one runs past them.
std::optional<QList<Box>> boxesIn(const QByteArray &data, qint64 at, qint64 end);

// The top-level boxes of a HEIF (its first box the file type box); nullopt for any other file.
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

// Each item of the file's item locations box as "item N (TYPE)", its extents in the file: base
// offset plus extent offset, in the file (a length of 0 running to the file's end) or in the meta
// box's own data (to that data's end). Items kept in other items (construction method 2) or in
// another file are no regions of their own here: the items they are made of are. Each top-level
// box other than the file type, meta, data and free boxes is a region "box TYPE".
std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

} // namespace MCHeifContent

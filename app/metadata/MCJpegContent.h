#pragma once

// The content regions of a JPEG's picture and what follows it: a phone's trailer blocks and their index, a clip (see MCPhotoContent).
#include "app/metadata/MCPhotoContent.h"

namespace MCJpegContent {

std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

// Where the primary picture ends (after its EOI marker); none where it does not end within the
// bytes. What follows is the photo's trailer.
std::optional<qint64> pictureEnd(const QByteArray &file);

// The JPEG of `length` bytes at `at` in `file` (a raw's preview or thumbnail) by its picture: its
// frame and scans, not its own metadata segments, which a writer may rewrite. The whole of its
// bytes where they hold no JPEG that ends within them. `at` and `length` lie within `file`.
QList<MCPhotoContent::Extent> embeddedPicture(const QByteArray &file, qint64 at, qint64 length);

// A field of a JPEG's MPF index that an edit must write again for the index to find its image: the
// field's place in the file and its new four bytes, in the index's byte order.
struct PointerFix
{
    qint64 at = 0;
    QByteArray value;
    bool operator==(const PointerFix &) const = default;
};

// The images the MPF index of the JPEG `before` points at after its picture (a stereo camera's
// second picture, a preview, a gain map), as they stand in `after`, the same photo after an edit:
// the index counts their offsets from its own header, so an edit that resizes a segment between
// that header and the picture's end moves them away from their pointers. The fields of `after`'s
// index to write again; none where every pointer finds its image; std::nullopt where an image is
// neither where its pointer nor where the picture's new end puts it. Images `before` did not
// find after its picture, and an index `after` no longer holds, are not judged. The bytes
// compared are bounded by those of the two files.
std::optional<QList<PointerFix>> mpfPointerFixes(const QByteArray &before, const QByteArray &after);
// The number of entries of the JPEG's MPF index (the primary picture's among them); 0 without one.
qsizetype mpfEntryCount(const QByteArray &file);
// The bytes of the image that entry `entry` of the JPEG's MPF index (0 the primary picture) points
// at after the picture; none where it points at none there.
std::optional<QByteArray> mpfImage(const QByteArray &file, qsizetype entry);
// `file` with that image replaced by `image`, the index's length of it and the offsets of the
// images after it written again; none where the entry points at no image after the picture.
std::optional<QByteArray> withMpfImage(const QByteArray &file, qsizetype entry, const QByteArray &image);

// Whether the JPEG `file` holds an MPF index that points at images after its picture.
bool pointsAtFurtherImages(const QByteArray &file);

} // namespace MCJpegContent

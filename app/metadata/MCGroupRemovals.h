#pragma once

#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataWritePlan.h"

#include <QByteArray>
#include <QList>

// The removals of whole groups the tool offers, and when a removal of private data takes them:
// one set of rules for what the judge of a removal finds (MCMetadataWritePlan::readableRemovals(),
// captureDateShortfall(), the images the photo carries) and the writer can take only whole.
//
//  - A trailer after the image data (a phone maker's names and time stamps, an AFCP or photo
//    manager's IPTC copy) goes whole, "-Trailer:all=", when it holds what the judge still finds.
//  - The previews a JPEG's MPF segment indexes (the "large thumbnail" kinds) go with their index,
//    "-MPF:all=" and "-Trailer:all=", when they hold what the judge still finds.
//  - A maker note goes before the tags that identify it (see makerNoteGoesFirst()).
//
// The main picture never changes. Pictures that are no previews (the second view of a stereo
// MPO, a panorama's parts, a depth map or a video a trailer keeps) are never dropped: a photo
// that holds any of them keeps its trailer and MPF images, and fails if they hold what goes.
namespace MCGroupRemovals {

// Whether the tag sits in a trailer (as the tool's family 5 path tells: "JPEG-Trailer-Samsung").
bool inTrailer(const TagInfo &tag);
// The reading without the tags of its trailers: what a trailer's removal would leave.
QList<TagInfo> withoutTrailers(const QList<TagInfo> &tags);
// Whether the photo's MPF segment indexes images beside the main one.
bool holdsFurtherImages(const QList<TagInfo> &before);
// Whether every image beside the main one the photo holds is a preview: the MPF images are all
// of the "large thumbnail" kinds, and no trailer keeps a picture or a video of its own. True
// for a photo that holds none.
bool onlyPreviewImages(const QList<TagInfo> &before);
// The tool arguments that take the groups: the trailers where `trailerHolds`, the MPF previews
// where `previewsHold`; empty where the photo holds a picture that is no preview.
QByteArray lines(const QList<TagInfo> &before, bool trailerHolds, bool previewsHold);
// Whether `changes` remove the maker note and the make while `before` holds a text maker note the
// tool tells apart by the make alone (an older JVC's or Ricoh's): removed in one command with the
// make, such a note stays as unknown text no command can take. The maker note then goes first,
// in a command of its own. Any other maker note goes in the one command with the make.
bool makerNoteGoesFirst(const QList<MCMetadataWritePlan::Change> &changes, const QList<TagInfo> &before);

} // namespace MCGroupRemovals

#pragma once

// The metadata of the images a photo carries inside it: its EXIF thumbnail (IFD1), a JPEG that
// may hold EXIF of its own, and the images the tool reads as embedded documents (the further
// images a JPEG's MPF segment indexes, as phones and cameras write for previews, depth and gain
// maps; the images of a PDF). A removal reaches them too: the thumbnail is written back without
// its own metadata, and an embedded document that still holds a removed value (the tool cannot
// write those) fails the edit.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataWritePlan.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace MCEmbeddedImageMetadata {

// The options of a reading that lists the tags of every embedded document (not the photo's own),
// each tag with its document (TagInfo::document). `current` is the photo's latest whole
// reading, when there is one: where it shows that the only further images are those a JPEG's MPF
// segment indexes, the tool finds them from that index alone and is told not to scan the
// compressed picture for what may follow it, which for a large photo costs more than all the rest
// of the reading and finds nothing more there.
QByteArray embeddedDocumentsOptions(const QList<TagInfo> *current = nullptr);

// One embedded document of a reading: its name as the tool gives it ("Doc2") and its tags.
struct EmbeddedDocument
{
    QByteArray name;
    QList<TagInfo> tags;
};
// The embedded documents of `reading` (read with embeddedDocumentsOptions()), in the order the
// tool lists them; the photo's own tags are none of them.
QList<EmbeddedDocument> embeddedDocuments(const QList<TagInfo> &reading);
// How a photographer is told which image a document is: "embedded image 2".
QString describeDocument(const QByteArray &name);

// A JPEG without its metadata: the segments of EXIF, XMP, IPTC, comments and any other
// program's data go; JFIF, the ICC profile and Adobe's colour transform stay, as they tell how
// the pixels are to be shown. Empty when it holds no such segment, or is no JPEG whose segments
// can be walked.
QByteArray jpegWithoutMetadata(const QByteArray &jpeg);

// Whether a JPEG (a thumbnail the photo carries) holds no metadata at all: its segments before
// the scan are only the picture's own and JFIF's or Adobe's, and it ends where its picture ends.
// The tool finds no tag in it that an edit writes or removes.
bool holdsNoMetadata(const QByteArray &jpeg);

// What a removal of `changes` (with `datesGo`, the removal of the capture date) leaves readable in
// an image the photo carries, whose own tags, read alone, are `image`, in words for the
// photographer; empty when nothing. The values removed are those the image holds and those the
// photo held before the edit (`photo`), so a copy of the photo's owner under another tag counts.
QString removalsLeftIn(const QList<MCMetadataWritePlan::Change> &changes, const QList<TagInfo> &photo,
                       const QList<TagInfo> &image, bool datesGo);

} // namespace MCEmbeddedImageMetadata

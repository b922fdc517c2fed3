#pragma once

// What follows a photo's picture and stays with it through an edit of its metadata: a motion
// photo's clip, a phone's blocks and the index that finds them. The tool writes a phone's trailer
// of blocks anew with every JPEG it writes, and drops one whose index it cannot follow (or copies
// the whole file into it where an entry points at its first byte): such a trailer is put back
// after the tool's every write, byte for byte, with the blocks the edit wrote in place. A removal
// of the phone's private data blanks those blocks in place and leaves the clip and the index as
// they are: the tool would take the trailer, clip included, or the HEIF's box whole.
#include "app/metadata/ExifTool.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace MCPhotoTrailer {

// Whether a JPEG holds a motion photo's clip after its picture: Google's format appends it and
// names it in the XMP's container directory (or, in the older form, the camera namespace's
// MicroVideo); Samsung's phones keep it among the blocks of their trailer. The clip, and what
// the directory names beside it, is the photo's own content, which the tool counts a trailer.
bool holdsTrailingClip(const QList<TagInfo> &before);

// Whether a removal that takes the maker notes (`takesMakerNotes`) blanks the phone's private
// blocks of the photo at `path` in place rather than letting the tool take them: where they keep
// a motion photo's clip or the only pointer to it. A phone's still goes on losing its blocks whole.
bool blanksPhoneBlocks(bool takesMakerNotes, const QString &path);
// The reading without the tags the tool reads from the phone's blocks where they were blanked
// (`blanked`): what they still show is their names, the clip and empty values, which the judge of
// a removal does not count (the check by bytes finds each blank).
QList<TagInfo> withoutPhoneBlocks(const QList<TagInfo> &tags, bool blanked);

// The trailer of the JPEG `photo` that every write of the tool must leave byte for byte: one that
// holds a motion photo's clip (`holdsClip`, see holdsTrailingClip()) or ends with a phone's blocks
// (whole or damaged); empty for any other photo.
QByteArray trailerToKeep(const QByteArray &photo, bool holdsClip);
// Whether the tool command takes the trailers ("-Trailer:all=").
bool takesTrailer(const QByteArray &command);
// Puts `trailer` back after the picture of the JPEG at `path` in place of what follows it there.
// 1 when the file was written, 0 when it held the trailer already, -1 (with the message) when it
// could not be written or holds no picture that ends within its bytes.
int putBack(const QString &path, const QByteArray &trailer, QString *message);
// Points the MPF index of the JPEG at `path` at the images the photo `before` (the same photo before
// the tool's write) carried after its picture, where the write moved them
// (MCJpegContent::mpfPointerFixes()). 1 when the index was written, 0 when its pointers found their
// images, -1 (with the message) when an image cannot be found or the file cannot be written.
int keepImagePointers(const QString &path, const QByteArray &before, QString *message);

} // namespace MCPhotoTrailer

#pragma once

// The values a rebuild of the metadata must leave as they were. A rebuild ("-all=", then
// "-tagsfromfile @ -all:all") lays the photo's metadata out anew, and may change nothing the
// photo holds: each value is read before it and after it, the whole file and every document it
// embeds, and any value lost, added, moved to another group or changed fails the rebuild. What
// the tool cannot copy back as it was (a rational it approximates anew, a block it drops when it
// copies a maker note, a tag it counts unsafe or protected, a value it reads as empty) is kept by
// keeping the group that holds it out of the deletion and out of the copy: the group then stays
// as stored, and the tool's rewrite of the file still lays it out anew.
#include "app/metadata/ExifTool.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace rebuildvalues {

// The reading (ExifTool::imageInfo()) a rebuild is judged by: every tag, unknown and duplicate
// ones, of the file and of the documents it embeds, each with its document and its place.
QByteArray readingOptions();

// The data that pointers lead to, which a reading gives by its size alone and which no other check
// reads by its bytes: what the tool reads at an offset a maker note holds (a Canon's original
// decision data, family 0 "Composite") and the pictures no other check reads (a Photoshop
// resource's thumbnail, a JFIF extension's, a FlashPix preview). The arguments of the reading
// (ExifTool::imageInfo()) that gives those `reading` holds with their bytes (-b); empty when it
// holds none.
QByteArray dataOptions(const QList<TagInfo> &reading);

// `reading` with each such value given as its data's size and a digest of its bytes, taken from
// `data` (the reading with dataOptions()): the rebuild keeps those bytes, not only their size. A
// value `data` does not give stays as it was read.
QList<TagInfo> withDataDigests(QList<TagInfo> reading, const QList<TagInfo> &data);

// The tags of `before` and of `after` whose values the other reading lacks, each value counted
// as often as its reading holds it in that group of that document: values lost, added, doubled,
// moved to another group or changed. Not compared (see the definition): the file's facts and the
// tool's own, the EXIF block's byte order, values computed from others (but the data a pointer
// leads to), the places of data in the file, and the size alone of a picture whose data another
// check compares; nor are values the rebuild makes readable in a
// directory the tool could not read before (its warning "Bad PreviewIFD directory") added ones.
QList<TagInfo> differences(const QList<TagInfo> &before, const QList<TagInfo> &after);

// The places of `differences` for a photographer, "Group:Name" ("Doc1:ExifIFD:ISO" in an image
// the file embeds), sorted, each once; at most `limit`, then how many more.
QString placesText(const QList<TagInfo> &differences, int limit = 12);

// The groups a rebuild keeps out of its deletion and out of its copy. A group of the deletion is
// one the tool deletes as a whole ("MakerNotes", "NikonCapture", "Trailer", "ExifIFD"); a group of
// the copy is any family 1 group ("IFD2", "Canon").
struct Spared
{
    QList<QByteArray> deletion;
    QList<QByteArray> copy;
    bool isEmpty() const { return deletion.isEmpty() && copy.isEmpty(); }
    // Adds what `other` spares; whether that spares anything new.
    bool add(const Spared &other);
};

// What every attempt at a rebuild of a photo with the reading `reading` spares: its JFIF segment,
// whose version the tool cannot copy (it would write its own in its place).
Spared sparedAlways(const QList<TagInfo> &reading);

// The groups that hold the tags of `differences` (see differences()) in the file whose reading
// before the rebuild is `reading`: each group along a tag's place that the tool deletes as a whole
// (the maker notes, a Nikon Capture block inside them, a phone's blocks behind a HEIF's picture,
// the EXIF directories) with every such group inside it, and the tag's family 1 group; for data
// a pointer leads to, the groups of the pointer (a Canon's maker note). The tool
// copies a maker note as a block and leaves out of that block's copy what it counts too large (a
// Nikon Capture block, a Canon raw's own parameters) and the pictures it points to; a maker note
// kept as stored keeps them all.
Spared sparedFor(const QList<TagInfo> &differences, const QList<TagInfo> &reading);

// The argument lines that keep `spared` out of a rebuild's copy ("--IFD1:all"; the maker notes
// as a block too, "--MakerNotes").
QByteArray copyExclusions(const Spared &spared);

// The groups of `spared.deletion` as the argument ExifTool::sparingFromDeletion() takes for each,
// "MakerNotes:all"; the maker notes as a block too ("MakerNotes").
QStringList deletionExclusions(const Spared &spared);

} // namespace rebuildvalues

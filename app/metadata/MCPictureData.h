#pragma once

#include "app/metadata/ExifTool.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The pictures a photo's EXIF directories hold, as the file's structure tells them: each page
// and sub-image of a TIFF or a raw file (a DNG's previews and its raw data), a JPEG's thumbnail.
// A directory states its picture's size and locates its data by offsets and lengths (strips,
// tiles or one JPEG stream). A rewrite of the metadata (Rebuild Metadata) may move the data but
// must leave each picture as it was: the same size and the same bytes, in its own directory.
namespace MCPictureData {

struct Picture
{
    QByteArray place;  // the directory, as the tool's family 5 path names it ("TIFF-IFD0-SubIFD1")
    // "width x height" as the directory states it for strips or tiles, which cannot be decoded
    // without it; empty for one JPEG stream (a thumbnail), which carries its own size.
    QByteArray size;
    // Of its data: strips or tiles piece after piece from the file, a JPEG stream as the tool reads
    // it; empty where the data cannot be read in full.
    QByteArray digest;
};

// The arguments of a reading (ExifTool::imageInfo()) that lists, for the photo whose whole reading
// is `reading`, the tags that state each directory's size and locate its data, every offset and
// length as a number, and the JPEG streams the tool reads of them. Empty when the photo has no such
// directory.
QByteArray readingOptions(const QList<TagInfo> &reading);

// The pictures of the file at `path` from its reading with readingOptions(), in the order the
// tool lists their directories. A directory that locates no data holds none.
QList<Picture> pictures(const QList<TagInfo> &located, const QString &path);

// The directories whose picture is not as it was in `before` (another size, other data, or none),
// by their names ("IFD0, SubIFD1"); empty when every picture is as it was. A directory that went is
// kept where another of its name holds its picture (a copy of the EXIF in a Photoshop resource).
QString changedPlaces(const QList<Picture> &before, const QList<Picture> &after);

// The arguments that keep a copy of the tags from the photo itself ("-tagsfromfile @") from
// copying one picture over another: the tool copies a picture it reads under the same name in
// more than one directory (a DNG's first page and its larger preview, each a "PreviewImage") as
// one value, and writes the last one read into every such place. Such a picture is left out of
// the copy ("--PreviewImage"): each stays where its directory holds it. Empty when there is none.
QByteArray copyExclusions(const QList<TagInfo> &reading);

} // namespace MCPictureData

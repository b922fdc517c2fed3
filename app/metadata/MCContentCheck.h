#pragma once

// The check by bytes after an edit: the photo's content regions (its picture, its clip, a phone's
// blocks and their index, a HEIF's items) read from the copy as the edit leaves it, compared with
// those of the photo as the edit started from it (with what the edit itself wrote in place).
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace MCContentCheck {

// Why the edited `after` may not replace the photo `before`: the regions it changed or lost, for the
// photographer; empty where every region holds its bytes. The regions that hold the metadata itself
// (a HEIF's Exif and XMP items) are the edit's to write, and the regions named in `mayChange` are not
// compared. A HEIF's box of a phone's blocks ("box sefd", "box mpvd") is compared block by block:
// the bytes beside the blocks, the index and every block byte for byte, but the offset of the clip
// the phone's pointer gives (which follows the clip's box where a new layout moves it). A photo
// whose regions cannot be read before is not judged here.
QString changedContent(const QByteArray &before, const QByteArray &after, const QByteArrayList &mayChange = {});
// The same where only the picture is compared (`onlyPicture`: a JPEG whose trailer the tool may
// write into, or took as asked) or every region.
QString changedContent(const QByteArray &before, const QByteArray &after, bool onlyPicture);

// Whether two readings of a HEIF box holding a phone's blocks (each with its 8-byte header) hold
// the same: the bytes before the blocks (a clip), the index and each block byte for byte, but for
// the offset of the clip the phone's pointer gives ("mpv2", offset, length).
bool sameBlocks(const QByteArray &before, const QByteArray &after);

// The bytes of the file at `path` where it is of a kind whose regions are read (a JPEG, a HEIF, a PNG);
// empty for any other file, or where it cannot be read.
QByteArray contentsOf(const QString &path);

} // namespace MCContentCheck

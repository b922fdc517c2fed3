#pragma once

#include <QByteArray>

namespace platform {

// How many EXIF blocks (APP1 segments beginning "Exif\0") a JPEG holds before its scan. The
// standard gives a JPEG one; some tools leave a second behind the first. 0 for a file that is
// no JPEG.
int jpegExifBlockCount(const QByteArray &jpeg);

} // namespace platform

namespace platform {

// Takes the maker note (tag 0x927c) out of the Exif directory of a JPEG's EXIF blocks or of a
// TIFF, whole: its entry leaves the directory and its bytes are blanked, every other entry and
// value staying where it is. For a note no reader can decode (a phone maker's few bytes), which
// exiftool lists as unknown and cannot remove by any name. False when the file holds no such
// entry or its structure cannot be followed; the bytes are then unchanged.
bool removeExifMakerNote(QByteArray &file);

} // namespace platform

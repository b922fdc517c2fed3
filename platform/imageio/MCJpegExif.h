#pragma once

#include <QByteArray>

namespace platform {

// How many EXIF blocks (APP1 segments beginning "Exif\0") a JPEG holds before its scan. The
// standard gives a JPEG one; some tools leave a second behind the first. 0 for a file that is
// no JPEG.
int jpegExifBlockCount(const QByteArray &jpeg);

} // namespace platform

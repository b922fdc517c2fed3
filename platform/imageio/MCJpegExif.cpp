#include "platform/imageio/MCJpegExif.h"

#include "platform/imageio/MCMetadataBlocks.h"

namespace platform {

int jpegExifBlockCount(const QByteArray &jpeg)
{
    int count = 0;
    forEachJpegSegment(jpeg, [&](uchar marker, QByteArrayView payload) {
        if (marker == 0xe1 && payload.startsWith(QByteArrayView("Exif\0", 5)))
            ++count;
        return true;
    });
    return count;
}

} // namespace platform

#pragma once

// The content regions of a JPEG's picture and what follows it: a phone's trailer blocks and their index, a clip (see MCPhotoContent).
#include "app/metadata/MCPhotoContent.h"

namespace MCJpegContent {

std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

// Where the primary picture ends (after its EOI marker); none where it does not end within the
// bytes. What follows is the photo's trailer.
std::optional<qint64> pictureEnd(const QByteArray &file);

} // namespace MCJpegContent

#pragma once

// The content regions of a PNG: its picture, read through the chunks that make it (see
// MCPhotoContent). An edit writes the text, EXIF and XMP chunks, and may move them (a raw XMP
// profile put into its standard chunk, texts kept in their places): the picture's chunks stay
// byte for byte.
#include "app/metadata/MCPhotoContent.h"

namespace MCPngContent {

// One region, "picture": the type and data of every chunk that makes the image (its header,
// palette, transparency, image data and an animation's frames), in order. nullopt where a chunk
// runs past the bytes or no image data ends the file's chunks.
std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

} // namespace MCPngContent

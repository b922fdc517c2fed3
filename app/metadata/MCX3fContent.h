#pragma once

// The content regions of a Sigma (Foveon) X3F: a header ("FOVb", its version, the picture's
// unique identifier, dimensions and settings), sections, and the directory of the sections
// ("SECd": each entry a section's offset, length and kind) that the file's last four bytes point
// at. See MCPhotoContent.
//
// The sections that hold the photo are its content, read through the directory: each image
// section ("IMA2", "IMAG": its "SECi" header of the image's kind, format and dimensions, then its
// data), the raw data byte for byte and a JPEG preview by its picture, not its own metadata
// segments (where a writer keeps the photo's EXIF); the camera's data ("CAMF") and a section of a
// kind not known here, byte for byte. The properties ("PROP") and the header's fields (the capture
// moment, the serial number) are metadata, the edit's to write. The directory itself is in no
// region: a writer lays the sections out anew and writes it to match.
#include "app/metadata/MCPhotoContent.h"

#include <QByteArrayView>

namespace MCX3fContent {

// Whether a file starting with `start` (its first 4 bytes or more) is an X3F.
bool isOfAKind(QByteArrayView start);

// The regions of an X3F (none for any other file); nullopt where its layout cannot be read within
// its bytes: a directory pointer, a directory or a section that runs past the file, or sections
// that together hold more than twice its bytes (no writer lays one section over another). The
// work is bounded by the file's bytes.
std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

} // namespace MCX3fContent

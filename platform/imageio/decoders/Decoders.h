#pragma once

#include "platform/imageio/ImageDecoder.h"

// Factories of the format decoders (one source file each).
namespace platform {

std::unique_ptr<ImageDecoder> createJpegDecoder();
std::unique_ptr<ImageDecoder> createPngDecoder();
std::unique_ptr<ImageDecoder> createTiffDecoder();
std::unique_ptr<ImageDecoder> createGifDecoder();
std::unique_ptr<ImageDecoder> createBmpDecoder();
std::unique_ptr<ImageDecoder> createPnmDecoder();
std::unique_ptr<ImageDecoder> createIcoDecoder();
std::unique_ptr<ImageDecoder> createTgaDecoder();
std::unique_ptr<ImageDecoder> createSgiDecoder();
std::unique_ptr<ImageDecoder> createWebPDecoder();
std::unique_ptr<ImageDecoder> createHeifDecoder();
std::unique_ptr<ImageDecoder> createJpeg2000Decoder();
std::unique_ptr<ImageDecoder> createRawDecoder();
std::unique_ptr<ImageDecoder> createExrDecoder();
std::unique_ptr<ImageDecoder> createJxlDecoder();

// Whether every image a TIFF-structured file declares (each directory of its chain and the
// sub-directories they name, a DNG's sensor data among them) is within the size limits; one
// beyond them is noted as too large (see dimensionsAllowed). Read from the structure alone, for
// a file that libtiff or libraw would not open: its size is judged before anything else of it.
bool tiffDeclaredSidesAllowed(const QByteArray &data);

// How many of the bytes of `png` (a PNG file) stand before its first chunk other than image
// data whose length claims more bytes than follow its start: all of them when none does.
// libpng takes a chunk's length on trust: it asks for that much memory and clears it before it
// reads a byte of the chunk, so such a chunk is never handed to it. (Image data is read a piece
// at a time, never whole: a file cut inside it still gives the rows its data holds.)
qsizetype pngChunksWithinData(QByteArrayView png);

// The XMP packet a GIF file keeps in its "XMP DataXMP" application extension (the first one,
// wherever it stands among the frames); empty for a file that is no GIF or holds none.
QByteArray gifXmpPacket(const QByteArray &data);

// The GIF file `data` with its XMP application extension moved in front of the first frame
// (before that frame's graphic control extension), where writers put it and look for it first;
// every other byte as it was. Empty when the file's first XMP extension already stands there,
// when it holds none, or when it is no GIF or does not walk to its trailer.
QByteArray gifWithXmpBeforeFrames(const QByteArray &data);

} // namespace platform

#pragma once

// The content regions of a file laid out as TIFF (a TIFF, a DNG, the raws built on TIFF: CR2, NEF,
// NRW, ARW, SR2, ORF, RW2, PEF, SRW, IIQ, 3FR, ERF, DCR, KDC, MOS, …), of a Fujifilm RAF (a JPEG, a
// directory and the raw data, often a TIFF of its own) and of a Minolta MRW (blocks, a TIFF among
// them, then the raw data); see MCPhotoContent. Everything is read through the file's own pointers:
// every directory's strips or tiles (the IFD chain, the SubIFDs nested in them), the JPEG pictures
// a directory points at (a thumbnail, a preview, a JpgFromRaw), the raw data wherever its maker
// keeps it (a Panasonic's raw to the end of the file, a Phase One's raw data block, a Sony's
// encrypted directory of the values a raw developer needs), the previews of maker notes (Nikon's
// and Samsung's PreviewIFD, Olympus's camera settings, Pentax's and Minolta's preview offsets), a
// Minolta raw's blocks and its raw data. The pointers themselves (the offsets and lengths) are in
// no region: an edit that writes the metadata anew moves what they point at and raises them, and
// the check compares what they point at. An embedded JPEG is compared by its picture (its frame
// and scans), not by its own metadata segments, which a writer may rewrite.
//
// The directories' other values are metadata, the edit's to write; every region read here is
// content, kept byte for byte.
//
// A BigTIFF is no kind read here: exiftool writes none, so no edit reaches one.
#include "app/metadata/MCPhotoContent.h"

#include <QByteArrayView>

namespace MCTiffContent {

// Whether a file starting with `start` (its first 16 bytes or more) is of a kind read here.
bool isOfAKind(QByteArrayView start);

// The regions of a file of a kind read here (none for any other file); nullopt where its layout
// cannot be read within its bytes: a directory, a strip, a tile or a picture that runs past the
// file, a directory whose count of entries runs past it, a chain of directories that points back,
// SubIFDs nested deeper or more directories than any writer makes. The previews of a maker note
// are read where the note can be read; a note of a shape not known adds no region. The work is
// bounded by the file's bytes.
std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

// The names of the regions read through a maker note (its previews): an edit that takes the note
// whole takes them with it, and every other edit keeps them.
QByteArrayList makerNotePictures();

} // namespace MCTiffContent

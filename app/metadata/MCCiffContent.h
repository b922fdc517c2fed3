#pragma once

// The content regions of a Canon CRW, a file in CIFF: a header (its byte order, its length,
// "HEAPCCDR"), then the root heap to the end of the file. A heap holds its records' values first
// and its directory after them, the directory's place in the heap's last four bytes; each entry
// names a record (its tag, its size, its value's offset from the heap's start), and a record of a
// heap's type is a heap of its own. See MCPhotoContent.
//
// The records that hold the photo are its content, read through their entries: the raw data
// (0x2005), the JPEG of the raw (0x2007) and the thumbnail (0x2008), each JPEG compared by its
// picture, not its own metadata segments; and the bytes of the root heap before its first record,
// where a camera keeps raw data no entry names, which a writer that lays the records out anew
// would lose. Every other record is metadata, the edit's to write (the capture moment, the owner,
// the serial number), as is what follows the root directory (a Canon VRD block, where a writer
// keeps XMP). The entries themselves are in no region: a writer lays the values out anew and
// writes the offsets to match.
#include "app/metadata/MCPhotoContent.h"

#include <QByteArrayView>

namespace MCCiffContent {

// Whether a file starting with `start` (its first 14 bytes or more) is a CRW.
bool isOfAKind(QByteArrayView start);

// The regions of a CRW (none for any other file); nullopt where its layout cannot be read within
// its bytes: a heap, a record's value or a directory that runs past the file, an entry of no known
// location (which no writer takes), heaps nested deeper than any camera nests them, a heap whose
// directory another heap has (a loop), or pictures and raw data that together hold more than twice
// its bytes (no camera lays one record over another). A value that runs past its heap but not past
// the file is read where it stands. The work is bounded by the file's bytes.
std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file);

} // namespace MCCiffContent

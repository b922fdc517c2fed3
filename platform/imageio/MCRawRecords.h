#pragma once

// Raws of a structure of their own, read by their bytes: the layouts of a Canon CRW (its heaps of
// records) and of a Sigma X3F (its sections), as the check by bytes and the records below walk
// them; and the records these raws keep of themselves outside their EXIF and XMP: the capture
// clocks of the table of makers' clocks that live there (ClockHome::RawRecord: a Canon CRW's time
// stamp in its CIFF heap, a Phase One IIQ's date in the directory of its maker's block, a Sigma
// X3F's "TIME" property) and an X3F's other properties (its serial number, which exiftool neither
// writes nor removes). Every walk is bounded by the file: offsets and lengths are checked against
// its size, counts against the bytes that would hold them, and a CIFF heap's nested heaps are
// followed to a fixed depth.
#include "platform/imageio/MCMakerClocks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>
#include <vector>

namespace platform {

// ---- the layouts of raws of a structure of their own, as their own pointers lead

// One record of a Canon CRW's heaps (CIFF): its tag as its entry names it (with the bits of its
// format; never one of a value kept in the entry itself), where its value stands in the file, and
// how deep its heap is nested (0 for the root heap).
struct CiffRecord
{
    quint16 tag = 0;
    qint64 at = 0;
    qint64 length = 0;
    int depth = 0;
};

// The heaps of a CRW: a header (its byte order, its length, "HEAPCCDR"), then the root heap to
// the end of the file. A heap holds its records' values first and its directory after them, the
// directory's place in the heap's last four bytes; each entry names a record (its tag, its size,
// its value's offset from the heap's start), and a record of a heap's type is a heap of its own.
struct CiffLayout
{
    bool littleEndian = true;
    qint64 root = 0;          // the root heap's first byte
    qint64 rootDirectory = 0; // its directory's
    // Every record stored in a heap's bytes, a heap's records in the order of its directory, a
    // nested heap's right after its own record.
    std::vector<CiffRecord> records;
    // Whether every heap was read whole: no heap, directory or value running past the file, no
    // entry of a location no writer takes, no heap whose directory another heap has (a loop), no
    // heap nested deeper than any camera nests them. What could not be read was passed over.
    bool complete = true;
};

// Whether a file starting with `start` (its first 14 bytes or more) is a CRW.
bool isCiff(QByteArrayView start);
// The heaps of the CRW `file`; none for a file of another kind, or one whose root heap cannot be
// read at all. The walk is bounded by the file: offsets and lengths are checked against its size,
// the entries read over every heap against its bytes, and nesting is followed to a fixed depth.
std::optional<CiffLayout> ciffLayout(QByteArrayView file);

// One section of a Sigma X3F, as its directory names it: its kind ("IMA2", "CAMF", "PROP"), its
// first byte and its length.
struct X3fSection
{
    QByteArray kind;
    qint64 at = 0;
    qint64 length = 0;
};

// The sections of an X3F: a header ("FOVb", its version, the picture's unique identifier,
// dimensions and settings), the sections, and their directory ("SECd": each entry a section's
// offset, length and kind) that the file's last four bytes point at.
struct X3fLayout
{
    std::vector<X3fSection> sections; // each within the file, in the directory's order
    bool complete = true;             // whether every section the directory names lies within the file
};

// Whether a file starting with `start` (its first 4 bytes or more) is an X3F.
bool isX3f(QByteArrayView start);
// The sections of the X3F `file`; none for a file of another kind, or one whose directory cannot
// be read within its bytes.
std::optional<X3fLayout> x3fLayout(QByteArrayView file);

// ---- the records of a raw's own that hold its capture clock and its serial number

// Where a record stands in the file.
struct RawRecordField
{
    const MakerClock *clock = nullptr; // the capture clock it keeps; null for another record
    qsizetype at = 0;                  // its first byte, from the start of the file
    qsizetype length = 0;              // its bytes: a count of seconds (4), a text with the NUL that ends it
    bool littleEndian = true;          // the byte order of its numbers

    // Its bytes in `file` (empty where the file no longer holds them).
    QByteArray bytes(const QByteArray &file) const
    {
        return at >= 0 && length >= 0 && at <= file.size() - length ? file.mid(at, length) : QByteArray();
    }
};

// The capture clocks the raw file `file` keeps in its own records, each with its field; empty for
// a file of another kind, or one whose structure cannot be followed to them.
std::vector<RawRecordField> rawClockFields(const QByteArrayView file);
// The fields of the X3F `file`'s property `name` ("CAMSERIAL"): its text in UTF-16 with the NUL
// that ends it, in each properties section that names it; empty for another file.
std::vector<RawRecordField> x3fPropertyFields(const QByteArrayView file, QByteArrayView name);

// Whether a Phase One raw's picture is enciphered with its clock: its data in the formats "RAW 1"
// and "RAW 2" (and in a file that names no format, which readers take for one of them) is keyed
// to the clock's bytes, which therefore cannot change without spoiling the picture.
bool rawDataKeyedToClock(const QByteArrayView file);

// The clocks of a Phase One maker note `note` (its maker's block, as a photo converted from an IIQ
// carries it whole): their fields, counted from the note's first byte; none for another note.
// `keyed` (optional) tells whether the note's raw data is enciphered with them
// (rawDataKeyedToClock()).
std::vector<RawRecordField> phaseOneNoteClocks(const QByteArrayView note, bool *keyed = nullptr);

// The capture moment the raw `file`'s own record holds, as the wall-clock reading it keeps (a time
// without zone, as Qt::UTC); none where it keeps none (no such record, or the zero of no date).
std::optional<QDateTime> rawCaptureClock(const QByteArrayView file);

} // namespace platform

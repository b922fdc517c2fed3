#pragma once

// The records a camera raw file keeps of itself in its own structure, outside its EXIF and XMP,
// located by their bytes: the capture clocks of the table of makers' clocks that live there
// (ClockHome::RawRecord: a Canon CRW's time stamp in its CIFF heap, a Phase One IIQ's date in the
// directory of its maker's block, a Sigma X3F's "TIME" property) and an X3F's other properties
// (its serial number, which exiftool neither writes nor removes). Every walk is bounded by the
// file: offsets and lengths are checked against its size, counts against the bytes that would
// hold them, and a CIFF heap's nested heaps are followed to a fixed depth.
#include "platform/imageio/MCMakerClocks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>
#include <vector>

namespace platform {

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

// The clock of a Phase One maker note `note` (its maker's block, as a photo converted from an IIQ
// carries it whole): its field, counted from the note's first byte; none for another note. `keyed`
// (optional) tells whether the note's raw data is enciphered with it (rawDataKeyedToClock()).
std::optional<RawRecordField> phaseOneNoteClock(const QByteArrayView note, bool *keyed = nullptr);

// The capture moment the raw `file`'s own record holds, as the wall-clock reading it keeps (a time
// without zone, as Qt::UTC); none where it keeps none (no such record, or the zero of no date).
std::optional<QDateTime> rawCaptureClock(const QByteArrayView file);

} // namespace platform

#pragma once

// A camera's maker note as the Exif block stores it, read and moved without decoding its values:
// the writer carries a note this way where exiv2 would write it anew with other values.
#include <QByteArray>
#include <QByteArrayView>

#include "platform/imageio/MCMakerClocks.h"

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// The maker note (tag 0x927c of the Exif directory) of a TIFF structure: its bytes and where they
// begin, counted from the TIFF header.
struct StoredMakerNote
{
    QByteArray bytes;
    quint32 offset = 0;
};

// The TIFF structure of a file's Exif block: a TIFF file itself, a JPEG's first "Exif" APP1
// segment, a PNG's eXIf chunk; empty for any other file.
QByteArrayView exifTiffOf(const QByteArray &file);
// The maker note of the TIFF structure `tiff`; none when it has none or its directories cannot be
// followed to it.
std::optional<StoredMakerNote> findMakerNote(QByteArrayView tiff);

// A directory a value of a maker note's own directory holds: an older Olympus's equipment and
// camera settings, kept as undefined bytes; a Ricoh's camera information behind its header of 20
// bytes, "[Ricoh Camera Info]" and one more. The value starts with `signature`, the directory
// `start` bytes into it; it reads in the note's byte order or in `littleEndian` (a Ricoh's is
// big-endian in either note), and its offsets count as the note's do: a value that holds what
// reads as a directory only by another reckoning (a Caplio RR1's, counted from the value's start)
// is plain bytes, which move whole.
struct EmbeddedDirectory
{
    quint16 tag = 0;
    QByteArray signature;
    qsizetype start = 0;
    std::optional<bool> littleEndian;
};

// The directories a maker keeps below its note's own in entries of other types than a
// directory's: they are read, and their offsets moved, as a type-13 entry's directory is.
struct MakerDirectories
{
    // Tags of the note's own directory whose plain number (a LONG) is where a directory of the
    // note starts (a Nikon's scan directory, a Ricoh Theta's, a Sony DSLR-A100's Minolta
    // directory); a number of none says there is none.
    std::vector<quint16> offsetTags;
    // Of those, the tags whose directory counts its offsets from its own start (a Kodak's
    // SubIFD1 to SubIFD6, behind a byte order mark of their own): they move with it.
    std::vector<quint16> ownBaseTags;
    // The directories values of the note's own directory hold, by the tags of those values.
    std::vector<EmbeddedDirectory> embedded;
};

// How a maker note made of a directory of entries is laid out: where the directory starts in the
// note, its byte order, and what the offsets of its values count from. Most makers count them from
// the TIFF header of the Exif block (a note moved by d bytes has every value offset moved by d);
// others from the note's start or a TIFF header of the note's own (Nikon, newer Olympus, Apple),
// which move with the note.
struct MakerNoteLayout
{
    qsizetype directory = 0;
    bool littleEndian = true;
    bool fromTiffHeader = false;
    qsizetype base = 0; // where offsets count from in the note, when not from the TIFF header
    // Whether the note's header names its byte order; else it is read in the Exif block's.
    bool ownByteOrder = false;
    // Offsets from the TIFF header that a program which moved the note left counting from its
    // old place: a value stored at o lies at o + shift.
    qint64 shift = 0;
    // The maker's directories below the note's own, which move with it.
    MakerDirectories below;
};

// One entry of a maker note's directory (or of a directory below it): its tag, type and count,
// where the entry stands in the note, and its value's bytes as stored.
struct MakerNoteEntry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    qsizetype entryAt = 0;
    qsizetype directoryAt = 0; // where the directory that holds it starts
    bool littleEndian = true;  // the byte order of that directory
    qsizetype valueAt = -1;    // where its value lies in the note, when not in the entry's own bytes
    QByteArray value;
    std::vector<MakerNoteEntry> directory; // the entries of the directory a type-13 entry points to
};

// The layout of `note`, stored at `offset` from the TIFF header, told from its header and from
// where its values lie: every value must lie inside the note, by one reckoning only, but those of
// the entries of its own directory that `pointsElsewhere` names (a preview kept after the
// picture). The maker's directories below the note's own (`below`) count among its values, the
// directories its plain numbers point to as a type-13 entry's do, and the layout keeps them.
// Offsets from the TIFF header that a program which moved the note left counting from its old
// place are placed as readers place them: by the place a Canon's footer names, else by the shift
// the Exif directory records for them (`recordedShift`, its OffsetSchema tag) where the values do
// not start where cameras start them as stored and the shift puts them there. None for a note
// that is no directory (a text, a block of fixed fields) or whose values cannot be placed.
std::optional<MakerNoteLayout> makerNoteLayout(const QByteArray &note, quint32 offset,
                                               const std::function<bool(quint16 tag)> &pointsElsewhere = {},
                                               qint64 recordedShift = 0, const MakerDirectories &below = {});
// A note some of whose values run past the length the Exif directory gives it (a Nikon D70's last
// value, by a few bytes), with the bytes that follow it in `tiff` up to its furthest value: readers
// read those values from there. Its layout goes to `layout`. None when the note is laid out
// within its bytes, or its values do not end within a few hundred bytes of its end.
std::optional<StoredMakerNote> makerNoteReachingItsValues(QByteArrayView tiff, const StoredMakerNote &note,
                                                          const std::function<bool(quint16 tag)> &pointsElsewhere,
                                                          MakerNoteLayout *layout, qint64 recordedShift = 0,
                                                          const MakerDirectories &below = {});
// Whether a reader that follows every pointer of the note reads no more than twice its bytes (12
// for each entry, and each value that does not fit them): not so where directories point to one
// directory over and over, or in a loop, which no camera writes and which would make a note of a
// few kilobytes cost such a reader without end.
bool makerNoteReadsWithinItsBytes(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout);
// The tags of the note's own directory that lead to a directory of the maker's (`layout.below`)
// whose values the note does not hold: a plain number that points outside it to a directory of
// entries in the Exif block `tiff`, bytes that read as such a directory whose values lie outside
// them by either reckoning. Those values cannot travel with the note.
std::vector<quint16> makerDirectoriesOutside(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout,
                                             QByteArrayView tiff);
// The entries of the note's directory, in their order; a directory that several entries point to
// is read once, under the first of them, and no more than twice the note's bytes are read in all.
std::vector<MakerNoteEntry> makerNoteEntries(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout);

// The note moved from `from` to `to` (offsets from the TIFF header): the offsets that count from
// the TIFF header moved with it, and set right where a program that moved it before left them
// (the layout's shift): the moved note's offsets have no shift.
QByteArray movedMakerNote(QByteArray note, const MakerNoteLayout &layout, quint32 from, quint32 to);
// Takes the entry at `entryAt` out of the directory at `directoryAt`: the later entries and the
// link to the next directory move up, its value's bytes stay where they are, unused.
void removeMakerNoteEntry(QByteArray &note, bool littleEndian, qsizetype directoryAt, qsizetype entryAt);
// The note without the entries of its own directory at `entryAts`: the directory shrinks and
// everything behind it moves up, with the offsets that point there, so that the values still
// begin right behind the directory (where readers look for them to tell what offsets count from).
QByteArray withoutMakerNoteEntries(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout,
                                   const std::vector<qsizetype> &entryAts);
// Gives the entry at `entryAt` the value `value`, of the stored value's size. False, with the note
// unchanged, when the sizes differ or the value lies outside the note.
bool setMakerNoteEntryValue(QByteArray &note, quint32 offset, const MakerNoteLayout &layout, qsizetype entryAt,
                            const QByteArray &value);
// Gives `entry` (makerNoteEntries()) the value `value` where its value lies, in a directory below
// the note's own as in that one. False, with the note unchanged, when the sizes differ.
bool setMakerNoteEntryValue(QByteArray &note, const MakerNoteEntry &entry, const QByteArray &value);
// Whether the value of `entry`, one of `entries` (makerNoteEntries()), lies in bytes another
// entry's value lies in too (two tags a camera points to one field): set in its place, it would
// change the other.
bool makerNoteValueShared(const std::vector<MakerNoteEntry> &entries, const MakerNoteEntry &entry);
// Gives the entry at `entryAt` of the note's own directory the value `value` (whole values of its
// type, in the note's byte order) in bytes of its own: in the entry where it fits there, else
// added at the note's end (before a Canon's footer, which stays last), every other value staying
// where it is. False, with the note unchanged, where the entry is not one of the note's own
// directory or the value is no whole number of values of its type.
bool growMakerNoteEntryValue(QByteArray &note, quint32 offset, const MakerNoteLayout &layout, qsizetype entryAt,
                             const QByteArray &value);

// Gives the clocks the table of makers' clocks finds inside the values of the note's own
// directory (and of those below it) for the camera `make` `model` (a Sony's shot information, a
// Canon's camera information) the change of the capture moment, in their places. False, with the
// note unchanged, where it holds none that takes the change. The clocks that hold a reading but
// cannot take it go to `unchanged` (changedNoteValue()), those that take it to `changedClocks`;
// with `onlyDecodedApart`, only the clocks exiv2 decodes apart from their block.
bool changeNoteClocks(QByteArray &note, quint32 offset, const MakerNoteLayout &layout, const QByteArray &make,
                      const QByteArray &model, const ClockChange &change, QStringList *unchanged = nullptr,
                      bool onlyDecodedApart = false, QStringList *changedClocks = nullptr);

// Moves the maker note of the Exif block in `file` (a JPEG or TIFF as written) so that the offsets
// of `layout` fit where it stands: its bytes must be `note`, as moved from `from`. False when the
// file holds no such note.
bool placeWrittenMakerNote(QByteArray &file, const QByteArray &note, const MakerNoteLayout &layout, quint32 from);

} // namespace platform

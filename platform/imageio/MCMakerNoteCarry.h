#pragma once

// How a camera's maker note travels into a converted file: which of its entries go with it, how a
// value the run sets is given to its bytes, where its offsets point once it is written, and the
// maker's own clocks that follow a capture moment the run set. The writer of the converted file's
// metadata says when each step runs; what the note's bytes allow is said here. Internal to
// platform/imageio: it brings exiv2 along.
#include "platform/imageio/MCMakerNote.h"
#include "platform/imageio/MCMetadataBlocks.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QString>

#include <exiv2/exiv2.hpp>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the writer knows of the source's maker note beside the Exif data it composes.
struct MakerNoteCarry
{
    // The maker note as the source stores it (the run's changes made in its bytes), when exiv2
    // would write it anew with other values: the Exif data hold it undecoded, its offsets as they
    // stood at `from`, and the writer moves them to where it stands in the written block.
    struct StoredNote
    {
        QByteArray bytes;
        MakerNoteLayout layout;
        quint32 from = 0;
    };
    std::optional<StoredNote> storedNote;
    std::vector<Exiv2::Exifdatum> rewrittenNote; // exiv2's, when it reads the same numbers in another byte order
    // The byte order of the source's Exif block, where a maker note exiv2 does not decode travels
    // from it as it stands: it reads in the block's order.
    std::optional<Exiv2::ByteOrder> undecodedNoteOrder;
    std::optional<Exiv2::ByteOrder> sourceExifOrder; // the source's Exif block's, where it has a maker note
    // What the run did to the capture moment (removed it, moved it, set it), which the clocks of the table of makers' clocks inside the note's values take,
    // and the camera whose note it is (IFD0's make and model), by which the table finds them.
    std::optional<ClockChange> clockChange;
    QByteArray make;
    QByteArray model;
    QString sourceName; // the source photo's file name, for the log
};

// Whether a datum is the maker note or a value exiv2 read from it.
bool isMakerNoteDatum(const Exiv2::Exifdatum &datum);
// Whether a datum is a value exiv2 decoded from a maker note (not the note's bytes, nor exiv2's
// notes on where it stood and its byte order).
bool isDecodedMakerNoteDatum(const Exiv2::Exifdatum &datum);
// Whether a maker-note tag of exiv2's `group` locates or flags a preview image of the source,
// which stays behind with the source's pixels.
bool isMakerNotePreviewPointer(const std::string &group, uint16_t tag);
// Takes the maker note and every value read from it out of `exif`.
void eraseMakerNoteData(Exiv2::ExifData &exif);

// The Exif block (its TIFF structure) of the source `file`: where the file keeps it, else the
// one its decoder finds in a container (a HEIF's), kept in `containerBlock`. Empty where it has
// none.
QByteArrayView sourceExifTiff(const QByteArray &file, QByteArray *containerBlock);
// Says in the log which maker data of the source the written file has no place for (a Kodak's
// own directory, a Canon's CIFF segment, a Samsung phone's trailer); nothing when none.
void noteMakerDataLeftBehind(const MetadataBlocks &source, const QByteArray &sourceFile, const QString &sourcePath,
                             const QString &sourceName);

// A Pentax's day or time of day at `key` (DatePart or ClockPart), given the capture moment
// `exifDate` ("2024:05:06 07:08:09") the run set.
void setPentaxClock(Exiv2::ExifData &exif, const std::string &key, MetadataForm form, const QString &exifDate);
// The clocks of the table of makers' clocks inside the note's values (a Sony's shot information
// and enciphered block, a Canon's camera information) where exiv2 decodes the note: written as no
// date for a removed capture date; moved or set as the capture moment was. A note exiv2
// does not decode has the same done in its bytes by settleMakerNote().
void blankNoteDates(Exiv2::ExifData &exif, MakerNoteCarry &carry);
void changeNoteDates(Exiv2::ExifData &exif, MakerNoteCarry &carry, const ClockChange &change);

// Decides how the maker note of `exif` travels: exiv2's rewrite where it holds every value as
// stored, else the note as the source stores it with the run's changes made in its bytes; a note
// neither can carry is left out and said in the log.
void settleMakerNote(Exiv2::ExifData &exif, MakerNoteCarry &carry, const MetadataBlocks &source, const QByteArray &file);

// Whether an Exif block of byte order `littleEndian` reads the stored note as stored.
bool storedNoteReads(const MakerNoteCarry &carry, bool littleEndian);
// The byte order an Exif block that carries a note as stored is written in: the note's.
std::optional<Exiv2::ByteOrder> storedNoteOrder(const MakerNoteCarry &carry);
// The byte order of an Exif block a container carries (HEIF, JPEG 2000).
Exiv2::ByteOrder containerExifOrder(const Exiv2::ExifData &exif, const MakerNoteCarry &carry);
// exiv2's rewrite in place of the stored note, where the written block cannot read the stored one.
void takeRewrittenNote(Exiv2::ExifData &exif, MakerNoteCarry &carry);
// Gives the stored note the offsets of the place exiv2 gives it in a block laid out as
// ExifParser::encode() lays it out (a PNG's), in `order`.
void placeStoredNote(Exiv2::ExifData &exif, MakerNoteCarry &carry, Exiv2::ByteOrder order);
// Moves the offsets of the stored note in the written file (a JPEG or TIFF) or Exif block to where
// the note stands there; a note not found as it was given is taken out again.
void placeWrittenNote(QByteArray &file, Exiv2::ExifData &exif, MakerNoteCarry &carry);

} // namespace platform

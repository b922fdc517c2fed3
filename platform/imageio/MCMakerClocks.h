#pragma once

// The clocks a photo may hold besides its EXIF, XMP and IPTC dates: the makers' own records of
// the capture moment, in a maker note's tag, inside a block of a note, in a phone's blocks after
// the picture or in a HEIF's box of them, and a camera raw file's own record of it in its own
// structure (a CRW's, an IIQ's, an X3F's). One table says where each lives, how it is stored and
// whether it counts in UTC or in the camera's local time; the conversion's writer (exiv2) and
// Edit Metadata (exiftool) both read it, so that a capture date set, moved or removed reaches
// every clock either engine knows.
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Where a clock lives.
enum class ClockHome {
    NoteTag,      // a tag of a maker note of its own
    NoteBlock,    // bytes inside a maker note's tag of other values (shot information, camera information)
    Trailer,      // a phone's block after a JPEG's picture
    HeifBox,      // the same blocks in a HEIF's box of them
    // A camera raw file's own record, outside its EXIF and XMP (platform/imageio/MCRawRecords): a
    // Canon CRW's time stamp in its CIFF heap (no EXIF block holds its moment), a Phase One IIQ's
    // in the directory of its maker's block, a Sigma X3F's "TIME" property. It is the raw's
    // capture moment as much as its EXIF date: a photo whose EXIF holds none takes its capture
    // date from it. A conversion writes no raw: it has no such record to write.
    RawRecord,
};

// How a clock stores its reading.
enum class ClockForm {
    DateText,        // "yyyy:MM:dd HH:mm:ss" and a NUL, as text
    DayBytes,        // the year (big-endian), the month, the day
    TimeBytes,       // the hour, the minute, the second
    PackedDay,       // a 32-bit number: year << 16 | month << 8 | day
    PackedTime,      // a 32-bit number: hour << 16 | minute << 8 | second
    UnixSeconds,     // a 32-bit count of seconds from 1970 in the note's byte order; 0: no date
    SecondsFrom2000, // a 32-bit count of seconds from 2000, little-endian whatever the note's byte order
    EncipheredBytes, // the year less 2000, month, day, hour, minute, second, in a block the maker
                     // enciphers byte by byte; a zero year: no date
    SplitBytes,      // the year (big-endian), month, day, hour, minute, second, hundredths, in an
                     // older Kodak's note (DC240, DC3400) as readers tell it: no header, the year's
                     // high byte 7; a zero month and day: no date
    KodakSplitBytes, // the same in a Kodak's note headed "KDK" (EasyShare, DX, LS, Z models), the year
                     // big-endian after the header "KDK INFO", else little-endian; a zero year: no date
    Milliseconds,    // decimal digits of the milliseconds from 1970
    WordsFromSecond, // six 16-bit numbers, little-endian: the second, minute, hour, month, day, year
    WordsDayFirst,   // the same with the day before the month
    DecimalBytes,    // the year's first two digits, its last two, the month, day, hour, minute and second,
                     // a byte each of two decimal digits (0x20 0x06 for 2006); a zero year: no date
    SecondsText,     // the decimal digits of a count of seconds from 1970 as UTF-16 text (little-endian),
                     // ended by a NUL in a field of its own length (an X3F's property); 0: no date. The
                     // value given is the whole field: a reading of more digits than it holds cannot be
                     // written there.
};

enum class ClockZone { Local, Utc };

// How a clock's reading changes with the capture moment.
enum class ClockWriter {
    Tool,       // exiftool writes it by name and the conversion's writer through the table of places
    InPlace,    // written in its bytes where it stands (neither tool has a name to write it by)
    ToolShift,  // exiftool's own shift moves it; it has no place a date is set into
};

struct MakerClock
{
    // exiftool's family-1 group and name as it lists the clock (-u for a tag it has no name for).
    const char *group;
    const char *name;
    ClockHome home;
    // The maker-note tag (or a phone's block type) that holds it, and where in that value.
    quint16 tag;
    qsizetype at;
    // The models that write it here, as a regular expression over the camera's model; empty for every model.
    const char *models;
    ClockForm form;
    ClockZone zone;
    ClockWriter writer;
    // As a place of the capture date (ClockWriter::Tool): the group exiftool writes it in, the
    // key exiv2 keeps it under (null where exiv2 does not decode it), its form, the value a
    // removal writes in exiftool's numerical form where it cannot leave its block, and whether
    // a removal leaves it (a clock that has no value of no date).
    const char *placeGroup = nullptr;
    const char *exiv2 = nullptr;
    MetadataForm placeForm = MetadataForm::Same;
    const char *noDate = nullptr;
    bool leftByRemoval = false;
    // For a note of fixed fields: how its own first bytes name the camera where IFD0 names no
    // maker (a regular expression over them as Latin-1); null where only IFD0 tells.
    const char *noteHead = nullptr;
};

// Every clock of the table.
std::span<const MakerClock> makerClocks();

// The places of the capture date the table gives, for the table of places.
std::vector<MetadataPlace> makerClockPlaces();

// The clocks that tag `tag` of a maker note holds for the camera `make` `model` (IFD0's), as
// bytes inside its value (ClockHome::NoteBlock). A tag's number means a clock in the note of the
// maker the clock's group names only.
std::vector<const MakerClock *> noteBlockClocks(quint16 tag, const QByteArray &make, const QByteArray &model);
// The clocks a maker note of no directory (fixed fields from its first byte) holds for the
// camera `make` `model`; where IFD0 names no maker, those whose camera the note's own first
// bytes `note` name.
std::vector<const MakerClock *> wholeNoteClocks(const QByteArray &make, const QByteArray &model,
                                                const QByteArray &note = {});
// The clock exiftool lists by that group and name; none for any other.
const MakerClock *clockNamed(const QByteArray &group, const QByteArray &name);
// Whether a maker note's tag (exiftool's family-1 group and name) keeps a date that is no capture
// moment: the day the camera was made (or last serviced), which no date operation moves, sets or
// blanks, and which is no part of a clock.
bool isMakersOtherDate(const QByteArray &group, const QByteArray &name);
// The moment a clock kept in two tags of its own reads (a Pentax's: its day, ClockForm::DayBytes,
// and its time of day, ClockForm::TimeBytes, each as the note stores it); none where either is
// not of its form or the two name no real day and time.
std::optional<QDateTime> splitClockReading(const QByteArray &day, const QByteArray &time);

// A change of the capture moment, as each clock takes it: no date (a removal); the reading moved
// (a shift, on each clock's own reading) by `seconds`, or, where `shifts` holds any, by each of
// them in turn as the shift stages give them (years, months, days, hours, minutes, seconds: the
// calendar's units on the reading, then the time); or the new moment set (Set Capture Date, File
// Creation to Capture Date): `local`, the wall-clock reading (a time without zone, as Qt::UTC),
// on a local clock as it is and on a UTC clock less `utcOffset`, the photo's own offset where it
// states one (utcOffsetFor()).
struct ClockChange
{
    enum Kind { Blank, Move, Set } kind = Blank;
    qint64 seconds = 0;
    QDateTime local;
    int utcOffset = 0;
    std::vector<std::array<qint64, 6>> shifts;

    // Whether it is a move that leaves every reading as it stands.
    bool movesNothing() const;
};
// A clock's `reading` (a time without zone, as Qt::UTC) moved by each of `shifts` in turn (see
// ClockChange); none where it leaves the calendar.
std::optional<QDateTime> shiftedReading(const QDateTime &reading, const std::vector<std::array<qint64, 6>> &shifts);
// The offset a UTC clock takes a set moment with: `stated` ("+02:00", the photo's
// OffsetTimeOriginal) where it reads, else the local zone's at the wall-clock reading `local`.
int utcOffsetFor(const QDateTime &local, const QByteArray &stated);

// The property dictionary's record that the run's capture date change was a shift (true) or a
// set (false), by which the writer moves or sets the clocks.
extern const QString kMCImagePropertyCaptureDateShifted;
// The property dictionary's record of the shifts the clocks take from their own readings: a list
// of the run's shift stages' amounts (each a list of six integers, years to seconds), in order,
// where no stage set a moment before them. The writer moves the clocks by them where the photo's
// EXIF holds no date to tell how far the run moved the moment (a trail camera's note keeping
// the only one).
extern const QString kMCImagePropertyCaptureDateShifts;

// The value of a note's tag `value` (as the note stores it, `littleEndian`) with the clock
// `clock` inside it given the change; none where the value does not hold the clock in its form,
// holds no date (a move keeps no date), or the new reading does not fit it.
std::optional<QByteArray> changedClockValue(const MakerClock &clock, const QByteArray &value, bool littleEndian,
                                            const ClockChange &change);
// The value of tag `tag` of such a note with every clock inside it given the change; none where
// no clock of it takes the change. The names of the clocks that hold a reading but cannot take
// the change in their form go to `unchanged`, those that take it to `changedClocks`. With
// `onlyDecodedApart`, only the clocks decodedApart() says.
std::optional<QByteArray> changedNoteValue(quint16 tag, const QByteArray &make, const QByteArray &model,
                                           const QByteArray &value, bool littleEndian, const ClockChange &change,
                                           QStringList *unchanged = nullptr, bool onlyDecodedApart = false,
                                           QStringList *changedClocks = nullptr);
// A clock's name as the log gives it ("Reconyx:DateTimeOriginal").
QString clockName(const MakerClock &clock);
// Whether exiv2 decodes the clock out of its note's block into a value of its own (a Minolta's
// camera settings), so that a change of that value does not reach the note's stored bytes.
bool decodedApart(const MakerClock &clock);
// The reading the clock holds in `value`, on its own clock (UTC or the camera's local time, as
// a time without zone); none where it holds no date.
std::optional<QDateTime> clockReading(const MakerClock &clock, const QByteArray &value, bool littleEndian);

} // namespace platform

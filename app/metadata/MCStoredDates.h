#pragma once

// How the dates a photo stores are read, moved by a shift and removed: the forms the tool lists
// them in (EXIF, XMP's ISO form, IPTC's date and time apart, a PNG's free text), a date moved in
// the form it has, and the removal of the capture date from every place that keeps it.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataPlaces.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "platform/imageio/MCHeldValueRules.h"
#include "platform/imageio/MCDateText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace metadataplan {

// A date as the tool lists it, read as everything that asks when a photo was taken reads it
// (platform::DateText): "yyyy:MM:dd HH:mm:ss", possibly with a fraction and a zone, or coarser
// ("yyyy:MM:dd HH:mm", "yyyy:MM:dd", "yyyy:MM", "yyyy"), as XMP allows, or the ISO form.
struct StoredDate : platform::DateText
{
    static std::optional<StoredDate> parse(const QByteArray &text);

    // The date in the form it was stored in: the Exif form, or the ISO form it was read from.
    QByteArray storedFormText() const;

    // The local date `exif` ("yyyy:MM:dd HH:mm:ss") in the form of this one: in its zone where it
    // has one, with its precision, as ISO or Exif text as it was; nothing when `exif` is no date.
    std::optional<StoredDate> reading(const QByteArray &exif) const;

    QByteArray text() const;

    // The date in the form the tool writes into EXIF ("yyyy:MM:dd HH:mm:ss": a time without
    // seconds has none, the fraction and the zone belong in tags of their own); nothing for a
    // date without a time, which that form cannot hold without inventing one.
    std::optional<QByteArray> exifText() const;

    // The date moved by the shift's amounts (years, months, days, hours, minutes, seconds) as the
    // shift stage moves a date: years, months and days on the calendar, keeping the time of day
    // (a day the month lacks becomes its last), then the elapsed time. A date with a zone (or
    // `fixedClock`, one whose zone is stored beside it) moves on that zone's clock, a date
    // without on the local one. A coarser date moves as the middle of the span it names and
    // keeps its precision. Nothing when the result leaves four-digit years.
    std::optional<StoredDate> moved(const MCConvertShiftCaptureDate::Amounts &amounts, bool fixedClock) const;
};

// A PNG's "Creation Time" as platform::PngDateText reads it, written back in the same form.
struct PngDateText : platform::PngDateText
{
    StoredDate storedMoment() const { return StoredDate{moment}; }

    static std::optional<PngDateText> parse(const QString &text);

    QString text() const;

    // The text for the local date `exif` set over `stored` (a text that may not be read): in
    // the stored one's form and zone, else as RFC 1123 in the local zone of that moment.
    static std::optional<QString> forDate(const QByteArray &exif, const std::optional<PngDateText> &stored);
};

using platform::exifDateForm;
// A date or date-time value in the tool's EXIF form ("2019:07:01 12:00:00", or the date alone),
// also from the XMP form; empty when it is neither.
QByteArray exifMoment(const QByteArray &xmpOrExif);
// Whether `moment` is a whole moment in EXIF's form ("yyyy:MM:dd HH:mm:ss") of a real day and time.
bool isWholeMoment(const QByteArray &moment);
// Whether a value read back holds `moment` (a date-time: the same moment with or without a
// fraction or zone; a date alone: exactly that date).
bool holdsMoment(const QByteArray &value, const QByteArray &moment);
// The wall-clock reading `date` `time` (whole seconds) in the local zone, as the photo list
// reads an EXIF date; nothing when the local zone has no such time.
std::optional<QDateTime> localDateTime(QDate date, QTime time);
// A zone as IPTC and XMP write it ("+02:00"), from seconds east of UTC.
QByteArray zoneText(int offsetSeconds);

// What a shift of the capture dates gives a place a date goes to.
struct MovedPlace
{
    bool held = false;                // the photo holds a date there (else it takes the stage's)
    std::optional<QByteArray> value;  // that date moved; none: it stays as it is
    bool zoneless = false;            // an IPTC time stored without a zone, to be written without one
    QList<QPair<QByteArray, QByteArray>> beside; // EXIF tags the value's zone and fraction go to
};

// What a shift gives the place of that group and name (of `form`, reached by `route`) of the
// photo whose tags are `before`: its own date moved, in the form it has.
MovedPlace movedPlace(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name, Form form,
                      Route route, const MCConvertShiftCaptureDate::Amounts &amounts);

// The capture date the photo holds, read from `before` in the one order of
// platform::recordedCaptureDate(): an EXIF date with the zone and fraction stored beside it, a
// raw file's own record of the moment (isRawRecordClock(): a CRW's, whose EXIF date the photo list
// reads from it), IPTC's date with its time, the XMP dates, a PNG's "Creation Time", then the PNG
// texts exiftool writes the capture dates into ("create-date", "TimeStamp"), which the photo list
// does not read.
// None when no place holds a day.
std::optional<StoredDate> heldCaptureDate(const QList<TagInfo> &before);

// The moments the makers' clocks of the table (platform/imageio/MCMakerClocks) hold in `before`,
// as the tool lists them, each to the second: a clock it lists whole ("Reconyx:DateTimeOriginal",
// a raw file's own record),
// and one it lists in parts beside the time of day (a Pentax's or Minolta's day; a Kodak's year
// and month-day) read as one moment. A clock reading the zeros of no date holds none.
QList<QByteArray> makerClockMoments(const QList<TagInfo> &before);

// Whether a tag read (its family 1 group and its name) is a camera raw file's own
// record of the capture moment, outside its EXIF and XMP (platform::ClockHome::RawRecord:
// "CanonRaw:DateTimeOriginal", "PhaseOne:DateTimeOriginal", "SigmaRaw:DateTimeOriginal"). It
// dates the photo as its EXIF date does, which a CRW does not hold.
bool isRawRecordClock(const QByteArray &group, const QByteArray &name);

// What a shift gives a tag no place names that holds a copy of the capture moment (a maker
// note's clock, another program's date), whose value read is `value`: that value moved, in the
// form it has (its fraction and zone kept), on the clock of the Exif capture date it copies (the
// zone stored beside that one, else the local clock), as a maker note's date of the table moves.
// Nothing for a value that is no date.
std::optional<QByteArray> movedCopy(const QList<TagInfo> &before, const QByteArray &value,
                                    const MCConvertShiftCaptureDate::Amounts &amounts);

// What a shift gives a moment one group of tags keeps split (platform::splitMoments(): the day,
// or its year and month-day, beside the time of day): each part's new value, read from the moment
// moved as movedCopy() moves it, in the form of that part (its separators, the time's fraction
// and zone kept), so that the parts stay one moment when the day, month or year turns. Empty when
// the moment cannot move.
QList<QPair<platform::HeldTag, QByteArray>> movedSplitMoment(const QList<TagInfo> &before,
                                                             const QList<platform::SplitMomentPart> &parts,
                                                             const MCConvertShiftCaptureDate::Amounts &amounts);

// Whether a tag read (its groups of families 0 and 1 and its name) is one of the dates a movie keeps
// in its own structure: its headers' creation and modification times ("QuickTime:CreateDate",
// "Track1:MediaModifyDate") and a CR3's timestamp of timed metadata ("Track4:TimeStamp"), which an
// edit of the capture date writes where they stand (MCMovieDates), not through the tool.
bool isMovieDate(const QByteArray &family, const QByteArray &group, const QByteArray &name);

// What a shift gives an EXIF date the photo does not hold: a copy of the capture date it holds
// (`followed`), moved from its own value, with its zone and fraction in their own tags; none
// from a date without a time of day, which an EXIF date cannot hold without being given one.
MovedPlace followingPlace(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name,
                          const StoredDate &followed, const MCConvertShiftCaptureDate::Amounts &amounts);

} // namespace metadataplan

#pragma once

// The dates a movie-structured file (a Canon CR3, an AVIF or HEIF image sequence, any ISO base
// media file an edit writes) keeps in its own structure: the creation and modification times of
// its movie's, tracks' and media's headers, and the timestamps of a CR3's timed metadata in the
// samples of its track (MCIsoMediaContent::MovieDate). They record the moment the photo was taken
// as its EXIF dates do, so an edit of the capture date gives them the same change, written where
// they stand (no tool writes the timestamp, and the tool's own writing of the headers' dates
// follows a convention of its own per kind of file): a removal writes the format's "no date" (0; a
// timestamp's zeros), a shift moves each from its own reading, and a date set (Set Capture Date,
// File Creation to Capture Date) writes the new moment. A date that holds none stays so.
//
// The headers keep the moment on one of two clocks. The format counts them in UTC, as Canon's
// cameras and the encoders of sequences write them; some writers store the wall-clock reading of
// the photo's zone instead. Which one a file follows is told by how its headers relate to the
// capture date its EXIF holds, where it holds one; a file with no EXIF date is taken to follow the
// format. The timestamp is the camera's wall clock, as the EXIF date is.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCIsoMediaContent.h"
#include "app/metadata/MCMetadataWritePlan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moviedates {

using MCIsoMediaContent::MovieDate;

enum class HeaderClock
{
    Utc,       // the moment in UTC, as the format defines the headers' times
    WallClock, // the wall-clock reading of the photo's zone, stored as if it were UTC
};

// The clock the headers' dates `dates` of `file` follow: of the two readings of the capture date
// the photo's EXIF holds (in `before`: DateTimeOriginal, else CreateDate), in UTC (in the zone the
// photo states beside it, OffsetTimeOriginal, else the local zone) or as its wall clock, the one
// the first header that holds a date is nearer to. UTC where both readings are the same moment,
// where the EXIF holds no date, or where no header holds one.
HeaderClock headerClock(const QByteArray &file, const QList<MovieDate> &dates, const QList<TagInfo> &before);

// What the edit gives one date of the movie, stored as `stored` (its bytes as the file holds them):
// for a removal (`removes`) no date, for a set (`set`, "yyyy:MM:dd HH:mm:ss") the new moment, for a
// shift (`plan` shifts) its own reading moved. A header's time on `clock`: on UTC moved as a UTC
// clock moves (captureclocks::phoneTime()), on the wall clock as a copy of the EXIF date moves
// (metadataplan::movedCopy()); a timestamp as the EXIF date, its hundredths kept by a shift and
// none after a set. A date that holds none stays so, as does one whose reading names no day under a
// shift. The bytes to store; none where the new moment cannot be held there (a header of 32 bits
// counts to 2040).
std::optional<QByteArray> changedDate(const MovieDate &date, const QByteArray &stored, HeaderClock clock, bool removes,
                                      const std::optional<QByteArray> &set, const MCMetadataWritePlan &plan,
                                      const QList<TagInfo> &before);

// The date as the tool names it ("QuickTime:CreateDate", "Track2:MediaModifyDate", "Track4:TimeStamp").
QByteArray toolName(const MovieDate &date);

// What the movie's dates of a file hold, in the order of MCIsoMediaContent::movieDatesOf(), each
// date's bytes; none where the file's layout cannot be read.
std::optional<QList<QByteArray>> storedDates(const QByteArray &file);

// The bytes each of the movie's dates of `file` (the photo as the edit finds it, before the tool
// wrote anything) takes under the edit (changedDate()), in the order of
// MCIsoMediaContent::movieDatesOf(): nothing changes but the dates. Empty where the edit neither
// removes nor sets the capture date nor shifts it, where the file has no movie whose boxes can be
// read, or where no date changes. None, with `message` naming the dates, where one cannot take the
// change.
std::optional<QList<QByteArray>> changedDates(const QByteArray &file, const MCMetadataWritePlan &plan, bool removes,
                                              const std::optional<QByteArray> &set, const QList<TagInfo> &before,
                                              QString *message);

// Writes `dates` (of changedDates()) into the movie of the file at `path`, each in its own bytes
// wherever the file now keeps it (the tool's commands may have moved the movie, and write the
// headers' dates by conventions of their own: a removal of the dates by name writes a CR3's headers
// a moment in 2040 where the local zone is east of UTC). The number of dates whose bytes changed;
// -1, with `message`, where the file no longer holds as many dates, or cannot be written.
int writeDates(const QString &path, const QList<QByteArray> &dates, QString *message);

// The dates of the movie of `file` (as the tool names them) that do not hold what `dates` (of
// changedDates()) gives them, in order; every date where the file holds another number of them.
// Empty where every one does, or where `dates` is empty.
QStringList datesNotHolding(const QByteArray &file, const QList<QByteArray> &dates);

} // namespace moviedates

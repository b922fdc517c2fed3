#pragma once

// What an edit of the capture date gives the clocks of the table of makers' clocks
// (platform/imageio/MCMakerClocks) that the tool cannot write by name: a Samsung phone's moment
// in UTC, written in its own digits (samsungtrailer), and a maker note's date kept as text inside
// a value of other bytes (a Sony phone's second block of shot information), written where it
// stands. A removal writes no date into them, a shift moves them by its amounts on their own
// clocks, and a date set (Set Capture Date, File Creation to Capture Date) writes the new moment.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataWritePlan.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>

namespace captureclocks {

// The moment a change list sets the capture date to ("yyyy:MM:dd HH:mm:ss", DateTimeOriginal's
// value), where it sets one and moves none; none for a shift, a removal or no date change.
std::optional<QByteArray> setMoment(const QList<MCMetadataWritePlan::Change> &changes, const MCMetadataWritePlan &plan);

// The new milliseconds of a phone's moment in UTC (`milliseconds` as it stands) under the edit:
// the zeros of no date for a removal, the moment moved on the UTC clock for a shift, and for a
// set the new moment read in the photo's own zone (its OffsetTimeOriginal in `before`), else in
// the local zone of that moment. The zeros of no date stay as they are under a shift or a set.
std::optional<qint64> phoneTime(qint64 milliseconds, bool removes, const MCMetadataWritePlan &plan,
                                const std::optional<QByteArray> &set, const QList<TagInfo> &before);

// The texts the capture moments held inside a maker note's values change to: each moment a shift
// moves from, moved as a copy of the capture date (the same length); for a set, each moment the
// photo held before, the new one. None, with the message naming `holders`, where a moment cannot
// be moved within its length.
std::optional<QList<QPair<QByteArray, QByteArray>>> momentChanges(const MCMetadataWritePlan &plan,
                                                                  const std::optional<QByteArray> &set,
                                                                  const QList<TagInfo> &before,
                                                                  const QList<QByteArray> &holders, QString *message);

// Gives the clocks of a maker note of fixed fields (a trail camera's), which the tool writes by
// no name, the edit's change where they stand in the file at `path`: no date for a removal, the
// set moment for a set, and for a shift the moved reading of a clock the tool's own shift does
// not reach. The number of clocks written; -1, with `message`, where a clock cannot take the
// change (the file then unwritten).
int changeFixedFieldClocks(const QString &path, const MCMetadataWritePlan &plan, bool removes,
                           const std::optional<QByteArray> &set, const QList<TagInfo> &before, QString *message);

// Gives a camera raw file's own clocks that the tool does not write (platform/imageio/MCRawRecords:
// a Phase One IIQ's, a Sigma X3F's) the edit's change where they stand in the file at `path`: no
// date (their zero) for a removal, the set moment for a set, and for a shift their own reading
// moved as the EXIF date moves (metadataplan::movedCopy()); a clock of no date stays so. The
// clocks' bytes as written go to `written`, in the order of platform::rawClockFields(); nothing
// where no clock changes. The number of clocks written; -1, with `message` naming them, where a
// clock cannot take the change (a Phase One's raw data enciphered with its clock, a moment its
// field cannot hold): the file then unwritten.
int changeRawRecordClocks(const QString &path, const MCMetadataWritePlan &plan, bool removes,
                          const std::optional<QByteArray> &set, const QList<TagInfo> &before, QList<QByteArray> *written,
                          QString *message);

// The raw file's own clocks in `file` that do not hold what `written` (of changeRawRecordClocks())
// gave them, by the tool's names; every one where the file holds another number of them. Empty
// where each does, or where `written` is empty.
QStringList rawClocksNotHolding(const QByteArray &file, const QList<QByteArray> &written);

// The moments a set replaces: those the photo held with a time of day, other than the new one.
QList<QByteArray> momentsASetReplaces(const MCMetadataWritePlan &plan, const QByteArray &set);

} // namespace captureclocks

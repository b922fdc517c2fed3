#include "app/metadata/MCCaptureClocks.h"

#include "app/metadata/MCSamsungTrailer.h"
#include "app/metadata/MCStoredDates.h"
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCMakerNote.h"
#include "platform/imageio/MCRawRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace captureclocks {

namespace {

QDateTime wallClock(const QByteArray &moment)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(moment.left(10)), QStringLiteral("yyyy:MM:dd")),
                     QTime::fromString(QString::fromLatin1(moment.mid(11, 8)), QStringLiteral("HH:mm:ss")), Qt::LocalTime);
}

// The zone the photo states for its capture date ("+02:00"); empty where it states none.
QByteArray statedZone(const QList<TagInfo> &before)
{
    for (const TagInfo &tag : before)
        if (tag.group[0] == "EXIF" && tag.name == "OffsetTimeOriginal")
            return tag.value.trimmed();
    return {};
}

// A moment ("yyyy:MM:dd HH:mm:ss") as a wall-clock reading (a time without zone, as Qt::UTC);
// invalid for anything else.
QDateTime wallReading(const QByteArray &moment)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(moment.left(10)), QStringLiteral("yyyy:MM:dd")),
                     QTime::fromString(QString::fromLatin1(moment.mid(11, 8)), QStringLiteral("HH:mm:ss")), Qt::UTC);
}

// The raw file's own clocks the tool writes by no name, which the edit writes where they stand.
std::vector<platform::RawRecordField> inPlaceRawClocks(const QByteArray &file)
{
    std::vector<platform::RawRecordField> fields = platform::rawClockFields(file);
    std::erase_if(fields, [](const platform::RawRecordField &field) {
        return field.clock->writer != platform::ClockWriter::InPlace;
    });
    return fields;
}

QByteArray ifd0Text(const QList<TagInfo> &before, const char *name)
{
    for (const TagInfo &tag : before)
        if (tag.group[1] == "IFD0" && tag.name == name)
            return tag.value.trimmed();
    return {};
}

} // namespace

int changeFixedFieldClocks(const QString &path, const MCMetadataWritePlan &plan, bool removes,
                           const std::optional<QByteArray> &set, const QList<TagInfo> &before, QString *message)
{
    using namespace platform;
    if (!removes && !set && !plan.shifts())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return 0;
    const QByteArray bytes = file.readAll();
    const QByteArrayView tiff = exifTiffOf(bytes);
    const std::optional<StoredMakerNote> note = tiff.isEmpty() ? std::nullopt : findMakerNote(tiff);
    const qsizetype noteAt = note ? (tiff.data() - bytes.constData()) + qsizetype(note->offset) : -1;
    if (!note || noteAt < 0 || noteAt + note->bytes.size() > bytes.size())
        return 0;
    const std::vector<const MakerClock *> clocks =
        wholeNoteClocks(ifd0Text(before, "Make"), ifd0Text(before, "Model"), note->bytes);
    if (clocks.empty())
        return 0;
    QByteArray changed = note->bytes;
    QStringList left;
    int written = 0;
    for (const MakerClock *clock : clocks) {
        const std::optional<QDateTime> reading = clockReading(*clock, changed, true);
        if (!reading)
            continue;
        ClockChange change{ClockChange::Blank, 0, {}, 0};
        if (!removes) {
            QDateTime now = set ? QDateTime(wallClock(*set).date(), wallClock(*set).time(), Qt::UTC) : QDateTime();
            if (!set) {
                // The tool's own shift moves a clock it knows by a name it can shift.
                if (clock->writer != ClockWriter::InPlace)
                    continue;
                const std::optional<qint64> moved = samsungtrailer::movedMilliseconds(reading->toMSecsSinceEpoch(), *plan.shiftAmounts());
                now = moved ? QDateTime::fromMSecsSinceEpoch(*moved, Qt::UTC) : QDateTime();
            }
            change = {ClockChange::Set, 0, now, 0};
        }
        const std::optional<QByteArray> next = change.kind == ClockChange::Set && !change.local.isValid()
                                                   ? std::nullopt
                                                   : changedClockValue(*clock, changed, true, change);
        if (!next) {
            left << QStringLiteral("%1:%2").arg(QLatin1String(clock->group), QLatin1String(clock->name));
            continue;
        }
        changed = *next;
        ++written;
    }
    if (!left.isEmpty()) {
        *message = QCoreApplication::translate("MCMetadataManager",
                                               "The maker note keeps the capture date in %1, where the new one cannot be "
                                               "written. The photo was left as it was.")
                       .arg(left.join(QStringLiteral(", ")));
        return -1;
    }
    if (written == 0 || changed == note->bytes)
        return 0;
    if (!file.seek(noteAt) || file.write(changed) != changed.size() || !file.flush()) {
        *message = QCoreApplication::translate("MCMetadataManager", "The photo's copy could not be written: %1.").arg(file.errorString());
        return -1;
    }
    return written;
}

int changeRawRecordClocks(const QString &path, const MCMetadataWritePlan &plan, bool removes,
                          const std::optional<QByteArray> &set, const QList<TagInfo> &before, QList<QByteArray> *written,
                          QString *message)
{
    using namespace platform;
    written->clear();
    // Only a raw whose reading shows such a clock holding a moment is read for it.
    const bool held = std::any_of(before.begin(), before.end(), [](const TagInfo &tag) {
        const MakerClock *clock = clockNamed(tag.group[1], tag.name);
        return clock && clock->home == ClockHome::RawRecord && clock->writer == ClockWriter::InPlace &&
               metadataplan::isWholeMoment(metadataplan::exifMoment(tag.value.trimmed()));
    });
    if ((!removes && !set && !plan.shifts()) || !held)
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return 0;
    const QByteArray bytes = file.readAll();
    const std::vector<RawRecordField> fields = inPlaceRawClocks(bytes);
    QStringList left;
    bool keyed = false;
    QList<QByteArray> changed;
    int count = 0;
    for (const RawRecordField &field : fields) {
        const QByteArray stored = field.bytes(bytes);
        const std::optional<QDateTime> reading = clockReading(*field.clock, stored, field.littleEndian);
        changed << stored;
        if (!reading) // a clock of no date keeps none
            continue;
        ClockChange change{ClockChange::Blank, 0, {}, 0};
        if (!removes) {
            // The new wall-clock reading: the moment set, or the clock's own moved as the EXIF date moves.
            QByteArray moment = set.value_or(QByteArray());
            if (!set) {
                const std::optional<QByteArray> moved =
                    metadataplan::movedCopy(before, reading->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1(),
                                            *plan.shiftAmounts());
                moment = moved ? metadataplan::exifMoment(*moved) : QByteArray();
            }
            change = {ClockChange::Set, 0, wallReading(moment), 0};
        }
        const std::optional<QByteArray> value = change.kind == ClockChange::Set && !change.local.isValid()
                                                    ? std::nullopt
                                                    : changedClockValue(*field.clock, stored, field.littleEndian, change);
        // A Phase One's picture in its older formats is enciphered with its clock's bytes.
        const bool keyedToClock = value && *value != stored && qstrcmp(field.clock->group, "PhaseOne") == 0 &&
                                  rawDataKeyedToClock(bytes);
        if (!value || keyedToClock) {
            keyed = keyed || keyedToClock;
            if (!left.contains(clockName(*field.clock)))
                left << clockName(*field.clock);
            continue;
        }
        if (*value != stored)
            ++count;
        changed.last() = *value;
    }
    if (!left.isEmpty()) {
        *message = keyed ? QCoreApplication::translate("MCMetadataManager",
                                                       "The raw file keeps the capture date in %1, with which its raw data "
                                                       "is enciphered: a new date would spoil the picture. The photo was "
                                                       "left as it was.")
                                 .arg(left.join(QStringLiteral(", ")))
                         : QCoreApplication::translate("MCMetadataManager",
                                                       "The raw file keeps the capture date in %1, where the new one cannot "
                                                       "be written. The photo was left as it was.")
                                 .arg(left.join(QStringLiteral(", ")));
        return -1;
    }
    if (count == 0)
        return 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (changed.at(qsizetype(i)) == fields[i].bytes(bytes))
            continue;
        if (!file.seek(fields[i].at) || file.write(changed.at(qsizetype(i))) != fields[i].length) {
            *message = QCoreApplication::translate("MCMetadataManager", "The photo's copy could not be written: %1.").arg(file.errorString());
            return -1;
        }
    }
    if (!file.flush()) {
        *message = QCoreApplication::translate("MCMetadataManager", "The photo's copy could not be written: %1.").arg(file.errorString());
        return -1;
    }
    *written = changed;
    return count;
}

QStringList rawClocksNotHolding(const QByteArray &file, const QList<QByteArray> &written)
{
    if (written.isEmpty())
        return {};
    const std::vector<platform::RawRecordField> fields = inPlaceRawClocks(file);
    QStringList left;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Where the clock now stands, the bytes written (a text's NULs read as part of its field no more).
        platform::RawRecordField field = fields[i];
        field.length = i < size_t(written.size()) ? written.at(qsizetype(i)).size() : field.length;
        const QString name = platform::clockName(*field.clock);
        if ((qsizetype(fields.size()) != written.size() || field.bytes(file) != written.at(qsizetype(i))) && !left.contains(name))
            left << name;
    }
    if (left.isEmpty() && qsizetype(fields.size()) != written.size())
        left << QCoreApplication::translate("MCMetadataManager", "the raw file's own clock");
    return left;
}

std::optional<QByteArray> setMoment(const QList<MCMetadataWritePlan::Change> &changes, const MCMetadataWritePlan &plan)
{
    if (plan.shifts())
        return std::nullopt;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        if (it->name == "DateTimeOriginal") {
            const QByteArray moment = it->values.isEmpty() ? QByteArray() : metadataplan::exifMoment(it->values.first());
            return moment.size() == 19 ? std::optional(moment) : std::nullopt;
        }
    return std::nullopt;
}

QList<QByteArray> momentsASetReplaces(const MCMetadataWritePlan &plan, const QByteArray &set)
{
    QList<QByteArray> replaced;
    for (const QByteArray &moment : plan.captureMoments())
        if (moment.size() == 19 && moment != set)
            replaced << moment;
    return replaced;
}

std::optional<qint64> phoneTime(qint64 milliseconds, bool removes, const MCMetadataWritePlan &plan,
                                const std::optional<QByteArray> &set, const QList<TagInfo> &before)
{
    if (removes)
        return 0;
    if (milliseconds == 0) // the zeros the tool reads as no date
        return 0;
    if (plan.shifts())
        return samsungtrailer::movedMilliseconds(milliseconds, *plan.shiftAmounts());
    if (!set)
        return milliseconds;
    const QDateTime local = wallClock(*set);
    if (!local.isValid())
        return std::nullopt;
    const int offset = platform::utcOffsetFor(local, statedZone(before));
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, offset).toMSecsSinceEpoch();
}

std::optional<QList<QPair<QByteArray, QByteArray>>> momentChanges(const MCMetadataWritePlan &plan,
                                                                  const std::optional<QByteArray> &set,
                                                                  const QList<TagInfo> &before,
                                                                  const QList<QByteArray> &holders, QString *message)
{
    QList<QPair<QByteArray, QByteArray>> changes;
    if (set) {
        for (const QByteArray &moment : momentsASetReplaces(plan, *set))
            changes.append({moment, *set});
        return changes;
    }
    // Each moment moved as a copy of the capture date is, in the same form: it keeps its place
    // and length.
    for (const QByteArray &moment : plan.shiftedMoments()) {
        const std::optional<QByteArray> moved = metadataplan::movedCopy(before, moment, *plan.shiftAmounts());
        if (!moved || moved->size() != moment.size()) {
            QStringList names;
            for (const QByteArray &name : holders)
                names << QString::fromLatin1(name);
            *message = QCoreApplication::translate("MCMetadataManager",
                                                   "The maker note keeps the capture date inside %1, where it cannot be "
                                                   "moved. The photo was left as it was.")
                           .arg(names.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        changes.append({moment, *moved});
    }
    return changes;
}

} // namespace captureclocks

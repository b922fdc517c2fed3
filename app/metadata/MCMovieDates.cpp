/*
 * Finds each date a movie-structured file keeps (through MCIsoMediaContent::movieDatesOf()), works
 * out the bytes the capture-date edit gives each one, writes those bytes back in place, and checks
 * them afterwards. changedDates() runs on the photo before the tool writes. It picks one clock for
 * all headers (headerClock()) and takes each date's new bytes from changedDate(). writeDates()
 * then finds the dates again in the rewritten copy by their count and sizes, and datesNotHolding()
 * names those whose bytes differ from what was computed. Each date is changed only by overwriting
 * its own bytes, so the file never changes size.
 */
#include "app/metadata/MCMovieDates.h"

#include "app/metadata/MCCaptureClocks.h"
#include "app/metadata/MCMetadataPlaces.h"
#include "app/metadata/MCStoredDates.h"
#include "platform/imageio/MCMakerClocks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace moviedates {

namespace {

using Place = MovieDate::Place;

// Seconds from 1 January 1904 (the headers' time zero) to 1 January 1970.
constexpr quint64 kFrom1904 = quint64(66 * 365 + 17) * 24 * 3600;

// Reads most significant byte first: bytes 00 01 02 give 0x0102 = 258. An empty array gives 0,
// which headerTime() reads as no date.
quint64 bigEndian(const QByteArray &bytes)
{
    quint64 value = 0;
    for (char byte : bytes)
        value = (value << 8) | quint8(byte);
    return value;
}

// Fills from the last byte backward and keeps only the low `size` bytes: 258 with size 4 gives 00
// 00 01 02.
QByteArray bigEndianBytes(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

// A header's time as seconds since 1970, and the zero it counts from: 1904 as the format has it,
// or 1970 for a value below 1970's (a writer that took the wrong zero, as the tool reads it).
// None for 0, no date.
struct HeaderTime
{
    qint64 seconds = 0;
    // Defaults to the format's 1904 zero; headerTime() sets 0 for the 1970 reading.
    quint64 zero = kFrom1904;
};

std::optional<HeaderTime> headerTime(const QByteArray &stored)
{
    const quint64 value = bigEndian(stored);
    // Rejecting values past qint64's maximum keeps the casts below non-negative.
    if (value == 0 || value > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // A stored 1000000000 is below kFrom1904 (2082844800), so it stays 1000000000 seconds with
    // zero 0, and a rewrite counts from 1970 again.
    if (value < kFrom1904)
        return HeaderTime{qint64(value), 0};
    // A stored kFrom1904 + 86400 gives 86400 seconds since 1970, with zero kFrom1904.
    return HeaderTime{qint64(value - kFrom1904), kFrom1904};
}

// The bytes of a header's time `seconds` since 1970, counted from `zero`; none where the field
// cannot hold it (before its zero, or past 2040 in 32 bits), or where it would read as no date.
std::optional<QByteArray> headerBytes(qint64 seconds, quint64 zero, int size)
{
    // With zero 0, any moment before 1970 has no field value.
    if (seconds < -qint64(zero))
        return std::nullopt;
    const quint64 value = quint64(seconds + qint64(zero));
    // In 32 bits the largest is 4294967295; less 2082844800, that leaves 2212122495 seconds since
    // 1970, early in 2040.
    if (value == 0 || (size == 4 && value > 0xffffffffu))
        return std::nullopt;
    return bigEndianBytes(value, size);
}

// A timestamp's moment as the tool reads it ("yyyy:MM:dd HH:mm:ss.hh"); none for the zeros of no
// date, or bytes that name no moment.
std::optional<QByteArray> timestampText(const QByteArray &stored)
{
    // `stored` must hold at least 8 bytes. The year is little-endian: bytes E8 07 give 0x07E8 =
    // 2024.
    const int year = quint8(stored[0]) | quint8(stored[1]) << 8;
    const QDate date{year, quint8(stored[2]), quint8(stored[3])};
    const QTime time{quint8(stored[4]), quint8(stored[5]), quint8(stored[6])};
    // An all-zero stamp has month 0, so its date is invalid and it reads as no date.
    if (!date.isValid() || !time.isValid() || quint8(stored[7]) > 99 || year < 1)
        return std::nullopt;
    // Hundredths are padded to two digits: 4 gives "2024:03:05 14:07:09.04".
    return (date.toString(QStringLiteral("yyyy:MM:dd ")) + time.toString(QStringLiteral("HH:mm:ss"))).toLatin1() + '.' +
           QByteArray::number(quint8(stored[7])).rightJustified(2, '0');
}

// Writes the layout timestampText() reads, the year little-endian in two bytes and the hundredths
// as given.
QByteArray timestampBytes(QDate date, QTime time, int hundredths)
{
    QByteArray bytes(8, '\0');
    bytes[0] = char(date.year() & 0xff);
    bytes[1] = char(date.year() >> 8);
    bytes[2] = char(date.month());
    bytes[3] = char(date.day());
    bytes[4] = char(time.hour());
    bytes[5] = char(time.minute());
    bytes[6] = char(time.second());
    bytes[7] = char(hundredths);
    return bytes;
}

// A date set ("yyyy:MM:dd HH:mm:ss") as a wall-clock reading (a time without zone, as Qt::UTC).
QDateTime wallReading(const QByteArray &moment)
{
    // Only the first 19 characters are read, so any fraction is dropped. An unparsable part gives
    // an invalid QDateTime, which callers check.
    return QDateTime(QDate::fromString(QString::fromLatin1(moment.left(10)), QStringLiteral("yyyy:MM:dd")),
                     QTime::fromString(QString::fromLatin1(moment.mid(11, 8)), QStringLiteral("HH:mm:ss")), Qt::UTC);
}

// The EXIF capture date the photo holds, to the second, with the zone it states beside it.
std::optional<QDateTime> exifCaptureDate(const QList<TagInfo> &before, QByteArray *zone)
{
    // DateTimeOriginal is sought through every tag before CreateDate, and thumbnail (IFD1) values
    // are skipped.
    for (const char *name : {"DateTimeOriginal", "CreateDate"})
        for (const TagInfo &tag : before) {
            if (tag.group[0] != "EXIF" || tag.group[1] == "IFD1" || tag.name != name)
                continue;
            const QByteArray moment = metadataplan::exifMoment(tag.value.trimmed());
            if (!metadataplan::isWholeMoment(moment))
                continue;
            // The zone is the last EXIF OffsetTimeOriginal in `before`, whichever tag gave the
            // date, and `zone` stays untouched where there is none.
            for (const TagInfo &offset : before)
                if (offset.group[0] == "EXIF" && offset.name == "OffsetTimeOriginal")
                    *zone = offset.value.trimmed();
            return wallReading(moment);
        }
    return std::nullopt;
}

} // namespace

HeaderClock headerClock(const QByteArray &file, const QList<MovieDate> &dates, const QList<TagInfo> &before)
{
    QByteArray zone;
    const std::optional<QDateTime> captured = exifCaptureDate(before, &zone);
    if (!captured)
        return HeaderClock::Utc;
    std::optional<HeaderTime> header;
    for (const MovieDate &date : dates)
        if (date.place != Place::Timestamp && (header = headerTime(file.mid(date.at, date.size))))
            break;
    if (!header)
        return HeaderClock::Utc;
    const qint64 wall = captured->toSecsSinceEpoch();
    // With a +02:00 zone and a capture at 12:00, `utc` reads 10:00. A header reading 12:00 is then
    // nearer the wall clock. When the offset is 0 the two distances tie and the strict comparison
    // gives Utc.
    const qint64 utc = wall - platform::utcOffsetFor(*captured, zone);
    return std::llabs(header->seconds - wall) < std::llabs(header->seconds - utc) ? HeaderClock::WallClock : HeaderClock::Utc;
}

std::optional<QByteArray> changedDate(const MovieDate &date, const QByteArray &stored, HeaderClock clock, bool removes,
                                      const std::optional<QByteArray> &set, const MCMetadataWritePlan &plan,
                                      const QList<TagInfo> &before)
{
    // Zeros of the same size are "no date" for both a header and a timestamp.
    if (removes)
        return QByteArray(stored.size(), '\0');
    if (date.place == Place::Timestamp) {
        const std::optional<QByteArray> reading = timestampText(stored);
        // A timestamp that names no moment keeps its bytes under every edit but a removal.
        if (!reading)
            return stored;
        if (set) {
            const QDateTime moment = wallReading(*set);
            // A set writes hundredths 0, and an unparsable set gives none, which changedDates()
            // reports.
            return moment.isValid() ? std::optional(timestampBytes(moment.date(), moment.time(), 0)) : std::nullopt;
        }
        if (!plan.shifts())
            return stored;
        // The shift works on the tool's text reading, so the EXIF date and the timestamp move
        // alike.
        const std::optional<QByteArray> moved = metadataplan::movedCopy(before, *reading, *plan.shiftAmounts());
        const std::optional<metadataplan::StoredDate> read = moved ? metadataplan::StoredDate::parse(*moved) : std::nullopt;
        // Two bytes cannot hold a year past 0xffff.
        if (!read || read->precision != platform::DateText::Second || read->date.year() > 0xffff)
            return std::nullopt;
        // A fraction ".4" becomes "40" hundredths and ".04" becomes "4".
        return timestampBytes(read->date, read->time, read->fraction.mid(1, 2).leftJustified(2, '0').toInt());
    }
    const std::optional<HeaderTime> time = headerTime(stored);
    // A header holding no date, or an edit that neither sets nor shifts, leaves the bytes as they
    // are.
    if (!time || (!set && !plan.shifts()))
        return stored;
    std::optional<qint64> seconds;
    if (clock == HeaderClock::Utc) {
        // phoneTime() counts milliseconds, so the header's seconds go in times 1000 and come back
        // divided.
        const std::optional<qint64> milliseconds = captureclocks::phoneTime(time->seconds * 1000, false, plan, set, before);
        if (milliseconds)
            seconds = *milliseconds / 1000;
    } else if (set) {
        const QDateTime moment = wallReading(*set);
        if (moment.isValid())
            seconds = moment.toSecsSinceEpoch();
    } else {
        // The wall-clock reading is treated as a UTC time so that it shifts as the EXIF text does.
        const QDateTime reading = QDateTime::fromSecsSinceEpoch(time->seconds, Qt::UTC);
        const std::optional<QByteArray> moved =
            reading.date().year() < 1 || reading.date().year() > 9999
                ? std::nullopt
                : metadataplan::movedCopy(before, reading.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1(),
                                          *plan.shiftAmounts());
        const std::optional<metadataplan::StoredDate> read = moved ? metadataplan::StoredDate::parse(*moved) : std::nullopt;
        if (read && read->precision == platform::DateText::Second)
            seconds = QDateTime(read->date, read->time, Qt::UTC).toSecsSinceEpoch();
    }
    // The stored zero is kept, so a file counting from 1970 goes on doing so.
    return seconds ? headerBytes(*seconds, time->zero, date.size) : std::nullopt;
}

QByteArray toolName(const MovieDate &date)
{
    // Track 2 gives the prefix "Track2:".
    const QByteArray track = "Track" + QByteArray::number(date.track) + ':';
    switch (date.place) {
    case Place::Movie:
        return date.modification ? "QuickTime:ModifyDate" : "QuickTime:CreateDate";
    case Place::Track:
        return track + (date.modification ? "TrackModifyDate" : "TrackCreateDate");
    case Place::Media:
        return track + (date.modification ? "MediaModifyDate" : "MediaCreateDate");
    case Place::Timestamp:
        break;
    }
    return track + "TimeStamp";
}

std::optional<QList<QByteArray>> storedDates(const QByteArray &file)
{
    // Unlike changedDates(), this does not first check the file's top-level boxes.
    const std::optional<QList<MovieDate>> dates = MCIsoMediaContent::movieDatesOf(file);
    if (!dates)
        return std::nullopt;
    QList<QByteArray> stored;
    for (const MovieDate &date : *dates)
        stored << file.mid(date.at, date.size);
    return stored;
}

std::optional<QList<QByteArray>> changedDates(const QByteArray &file, const MCMetadataWritePlan &plan, bool removes,
                                              const std::optional<QByteArray> &set, const QList<TagInfo> &before,
                                              QString *message)
{
    // An empty list means nothing to write; none (nullopt) is kept for dates that cannot take the
    // change.
    if (!removes && !set && !plan.shifts())
        return QList<QByteArray>();
    const std::optional<QList<MovieDate>> dates =
        MCIsoMediaContent::topLevelBoxes(file) ? MCIsoMediaContent::movieDatesOf(file) : std::nullopt;
    if (!dates)
        return QList<QByteArray>();
    const HeaderClock clock = headerClock(file, *dates, before);
    QStringList left;
    QList<QByteArray> changed;
    bool changes = false;
    for (const MovieDate &date : *dates) {
        const QByteArray stored = file.mid(date.at, date.size);
        const std::optional<QByteArray> value = changedDate(date, stored, clock, removes, set, plan, before);
        // Every date that cannot take the change is named once, so the message lists them all
        // before the edit is refused.
        if (!value) {
            const QString name = QString::fromLatin1(toolName(date));
            if (!left.contains(name))
                left << name;
            continue;
        }
        changes = changes || *value != stored;
        changed << *value;
    }
    if (!left.isEmpty()) {
        *message = QCoreApplication::translate("MCMetadataManager",
                                               "The movie of the photo keeps the capture date in %1, where the new one cannot "
                                               "be written. The photo was left as it was.")
                       .arg(left.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // When every date keeps its bytes the result is empty, and writeDates() then writes nothing.
    return changes ? changed : QList<QByteArray>();
}

int writeDates(const QString &path, const QList<QByteArray> &dates, QString *message)
{
    if (dates.isEmpty())
        return 0;
    QFile file(path);
    // A file that cannot be opened is read as empty bytes.
    const QByteArray bytes = file.open(QIODevice::ReadWrite) ? file.readAll() : QByteArray();
    const std::optional<QList<MovieDate>> places =
        MCIsoMediaContent::topLevelBoxes(bytes) ? MCIsoMediaContent::movieDatesOf(bytes) : std::nullopt;
    // The tool may have moved the movie, so places are read again from the current bytes and
    // matched to `dates` in order by count and by each date's size.
    const bool found = places && places->size() == dates.size() &&
                       std::equal(places->begin(), places->end(), dates.begin(),
                                  [](const MovieDate &place, const QByteArray &date) { return place.size == date.size(); });
    if (!found) {
        *message = QCoreApplication::translate("MCMetadataManager",
                                               "The movie's dates could not be found again in the photo's copy to write the "
                                               "capture date into them. The photo was left as it was.");
        return -1;
    }
    int written = 0;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const MovieDate &place = places->at(i);
        // A date already holding its bytes, such as one the tool wrote the same, is not rewritten
        // and not counted.
        if (bytes.mid(place.at, place.size) == dates.at(i))
            continue;
        if (!file.seek(place.at) || file.write(dates.at(i)) != place.size) {
            *message = QCoreApplication::translate("MCMetadataManager", "The photo's copy could not be written: %1.").arg(file.errorString());
            return -1;
        }
        ++written;
    }
    // The flush is needed only when something was written. A failure there is reported as a failed
    // write.
    if (written > 0 && !file.flush()) {
        *message = QCoreApplication::translate("MCMetadataManager", "The photo's copy could not be written: %1.").arg(file.errorString());
        return -1;
    }
    return written;
}

QStringList datesNotHolding(const QByteArray &file, const QList<QByteArray> &dates)
{
    if (dates.isEmpty())
        return {};
    const std::optional<QList<MovieDate>> places = MCIsoMediaContent::movieDatesOf(file);
    QStringList left;
    for (qsizetype i = 0; places && i < places->size(); ++i) {
        const QString name = QString::fromLatin1(toolName(places->at(i)));
        // When the counts differ, every date counts as not holding.
        const bool other = places->size() != dates.size() || file.mid(places->at(i).at, places->at(i).size) != dates.at(i);
        if (other && !left.contains(name))
            left << name;
    }
    // When no places can be read, or the counts differ with no date named, a general phrase stands
    // in for the names.
    if (!places || (left.isEmpty() && places->size() != dates.size()))
        left << QCoreApplication::translate("MCMetadataManager", "the movie's dates");
    return left;
}

} // namespace moviedates

#include "app/metadata/MCStoredDates.h"

#include "app/metadata/MCMetadataWritePlan.h"
#include "app/model/MCFileInfo.h"
#include "platform/imageio/MCMakerClocks.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace metadataplan {

namespace {

// The date and the time that go together: IPTC's, and those a camera keeps in its maker note
// (a Pentax's "Date" and "Time", a Minolta's).
QByteArray datePartner(const QByteArray &name)
{
    static const QList<QPair<QByteArray, QByteArray>> pairs = {{"DateCreated", "TimeCreated"},
                                                               {"DigitalCreationDate", "DigitalCreationTime"},
                                                               {"Date", "Time"},
                                                               {"MinoltaDate", "MinoltaTime"}};
    for (const auto &[date, time] : pairs) {
        if (name.compare(date, Qt::CaseInsensitive) == 0)
            return time;
        if (name.compare(time, Qt::CaseInsensitive) == 0)
            return date;
    }
    return {};
}

// The EXIF tags stored beside a date of that name: its zone and its fraction of a second.
struct ExifCompanions
{
    const char *date;
    const char *offset;
    const char *subSeconds;
    // The directory the standard puts the date in: a camera's second copy elsewhere (IFD0's
    // DateTimeOriginal) is a place of its own, moved from its own value.
    const char *directory;
};

const ExifCompanions *exifCompanionsOf(const QByteArray &name)
{
    static const ExifCompanions table[] = {{"DateTimeOriginal", "OffsetTimeOriginal", "SubSecTimeOriginal", "ExifIFD"},
                                           {"CreateDate", "OffsetTimeDigitized", "SubSecTimeDigitized", "ExifIFD"},
                                           {"ModifyDate", "OffsetTime", "SubSecTime", "IFD0"}};
    for (const ExifCompanions &entry : table)
        if (name.compare(entry.date, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

// Whether the photo's EXIF zone tag `offsetName` (OffsetTimeOriginal ...) holds a zone: a date it
// goes with moves on that zone's clock.
bool zoneStoredBeside(const QList<TagInfo> &before, const char *offsetName)
{
    const TagInfo *offset = storedTag(before, "EXIF", offsetName);
    const std::optional<StoredDate> zoned = offset ? StoredDate::parse("2000:01:01 00:00:00" + offset->value.trimmed()) : std::nullopt;
    return zoned && !zoned->zone.isEmpty();
}

// `place` given the EXIF form of `moved` (none for a date without a time of day) and, where
// the date has `companions`, its zone and fraction in their tags, each where the photo has
// none (`offsetHeld`: it has a zone there).
void setExifForm(MovedPlace &place, const QList<TagInfo> &before, const ExifCompanions *companions,
                 const StoredDate &moved, bool offsetHeld)
{
    place.value = moved.exifText();
    if (!place.value || !companions)
        return;
    if (!moved.zone.isEmpty() && !offsetHeld)
        place.beside.append({companions->offset, moved.zone == "Z" ? QByteArray("+00:00") : moved.zone});
    if (!moved.fraction.isEmpty() && moved.precision == StoredDate::Second &&
        !storedTag(before, "EXIF", companions->subSeconds))
        place.beside.append({companions->subSeconds, moved.fraction.mid(1)});
}

} // namespace

QByteArray exifMoment(const QByteArray &xmpOrExif)
{
    const QByteArray value = exifDateForm(xmpOrExif);
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    static const QRegularExpression date(QStringLiteral("^\\d{4}:\\d{2}:\\d{2}$"));
    const QString text = QString::fromLatin1(value);
    if (dateTime.match(text).hasMatch())
        return value.left(19);
    if (date.match(text).hasMatch())
        return value;
    return {};
}

bool holdsMoment(const QByteArray &value, const QByteArray &moment)
{
    const QByteArray read = exifDateForm(value.trimmed());
    if (moment.size() == 10)
        return read == moment;
    return read.startsWith(moment) && (read.size() == moment.size() || QByteArray(".+-Z").contains(read.at(moment.size())));
}

QByteArray zoneText(int offsetSeconds)
{
    const int minutes = offsetSeconds / 60;
    return QString::asprintf("%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60, std::abs(minutes) % 60).toLatin1();
}

std::optional<StoredDate> StoredDate::parse(const QByteArray &text)
{
    const std::optional<platform::DateText> read = platform::DateText::parse(text);
    return read ? std::optional<StoredDate>(StoredDate{*read}) : std::nullopt;
}

QByteArray StoredDate::storedFormText() const
{
    QByteArray exif = text();
    if (!iso)
        return exif;
    if (precision >= Month)
        exif[4] = '-';
    if (precision >= Day)
        exif[7] = '-';
    if (precision >= Minute)
        exif[10] = 'T';
    return exif;
}

std::optional<QDateTime> localDateTime(QDate date, QTime time)
{
    return MCFileInfo::dateFromExifString(QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", date.year(), date.month(),
                                                            date.day(), time.hour(), time.minute(), time.second()));
}

std::optional<StoredDate> StoredDate::reading(const QByteArray &exif) const
{
    const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(QString::fromLatin1(exif.left(19)));
    if (!local)
        return std::nullopt;
    StoredDate result = *this;
    QDateTime moment = *local;
    if (!zone.isEmpty()) {
        const int offset = zone == "Z" ? 0
                                       : (zone.at(0) == '-' ? -1 : 1) *
                                             (zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60);
        moment = local->toOffsetFromUtc(offset);
    }
    result.date = moment.date();
    result.time = moment.time();
    result.fraction.clear();
    return result;
}

QByteArray StoredDate::text() const
{
    QString text = QString::asprintf("%04d", date.year());
    if (precision >= Month)
        text += QString::asprintf(":%02d", date.month());
    if (precision >= Day)
        text += QString::asprintf(":%02d", date.day());
    if (precision >= Minute)
        text += QString::asprintf(" %02d:%02d", time.hour(), time.minute());
    if (precision >= Second)
        text += QString::asprintf(":%02d", time.second());
    return text.toLatin1() + (precision >= Second ? fraction : QByteArray()) + zone;
}

std::optional<QByteArray> StoredDate::exifText() const
{
    if (precision < Minute)
        return std::nullopt;
    return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), precision >= Second ? time.second() : 0)
        .toLatin1();
}

std::optional<StoredDate> StoredDate::moved(const MCConvertShiftCaptureDate::Amounts &amounts, bool fixedClock) const
{
    constexpr qint64 limit = 1000000000;
    for (qint64 amount : amounts)
        if (amount < -limit || amount > limit)
            return std::nullopt;
    const auto [years, months, days, hours, minutes, seconds] = amounts;
    StoredDate result = *this;
    if (precision <= Month) {
        result.date = date.addYears(int(years)).addMonths(int(months));
    } else {
        const QTime middle = precision == Day      ? QTime(12, 0)
                             : precision == Minute ? QTime(time.hour(), time.minute(), 30)
                                                   : time;
        QDateTime moment;
        if (fixedClock || !zone.isEmpty() || precision == Day) {
            moment = QDateTime(date.addYears(int(years)).addMonths(int(months)).addDays(days), middle, Qt::UTC)
                         .addSecs(hours * 3600 + minutes * 60 + seconds);
        } else {
            const std::optional<QDateTime> local = localDateTime(date, middle);
            if (local)
                moment = MCConvertShiftCaptureDate::shiftedDate(*local, amounts).toLocalTime();
        }
        if (!moment.isValid())
            return std::nullopt;
        result.date = moment.date();
        result.time = moment.time();
    }
    if (!result.date.isValid() || result.date.year() < 1 || result.date.year() > 9999)
        return std::nullopt;
    return result;
}

std::optional<PngDateText> PngDateText::parse(const QString &text)
{
    const std::optional<platform::PngDateText> read = platform::PngDateText::parse(text);
    if (!read)
        return std::nullopt;
    PngDateText stored;
    static_cast<platform::PngDateText &>(stored) = *read;
    return stored;
}

QString PngDateText::text() const
{
    if (!rfc)
        return QString::fromLatin1(storedMoment().storedFormText());
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate &date = moment.date;
    QString text = weekday ? QString::fromLatin1(days[date.dayOfWeek() - 1]) + QStringLiteral(", ") : QString();
    text += QString::asprintf(paddedDay ? "%02d %s %04d %02d:%02d" : "%d %s %04d %02d:%02d", date.day(),
                              months[date.month() - 1], date.year(), moment.time.hour(), moment.time.minute());
    if (moment.precision >= StoredDate::Second)
        text += QString::asprintf(":%02d", moment.time.second());
    if (!zoneWritten.isEmpty())
        text += QLatin1Char(' ') + QString::fromLatin1(zoneWritten);
    return text;
}

std::optional<QString> PngDateText::forDate(const QByteArray &exif, const std::optional<PngDateText> &stored)
{
    if (stored) {
        const std::optional<StoredDate> moment = stored->storedMoment().reading(exif);
        if (!moment)
            return std::nullopt;
        PngDateText result = *stored;
        result.moment = *moment;
        return result.text();
    }
    const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(QString::fromLatin1(exif.left(19)));
    if (!local)
        return std::nullopt;
    PngDateText result;
    result.rfc = result.weekday = result.paddedDay = true;
    result.moment.date = local->date();
    result.moment.time = local->time();
    result.zoneWritten = zoneText(local->offsetFromUtc()).replace(":", ""); // "+0200"
    return result.text();
}

MovedPlace movedPlace(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name, Form form,
                      Route route, const MCConvertShiftCaptureDate::Amounts &amounts)
{
    MovedPlace place;
    if (form == Form::DatePart || form == Form::TimePart || form == Form::ClockPart) {
        // A date and its time kept apart (IPTC's, a maker note's) move together (an hour may
        // change the day); a half the photo does not hold is not made up, so a date alone stays
        // a date, and a time alone moves by the time of day.
        const TagInfo *own = storedTag(before, group, name);
        const TagInfo *partner = storedTag(before, group, datePartner(name));
        const TagInfo *date = form == Form::DatePart ? own : partner;
        const TagInfo *time = form == Form::DatePart ? partner : own;
        if (!date && !time)
            return place;
        const QByteArray text = (date ? exifDateForm(date->value.trimmed()) : QByteArray("2000:01:01")) +
                                (time ? ' ' + time->value.trimmed() : QByteArray());
        const std::optional<StoredDate> stored = StoredDate::parse(text);
        if (!stored)
            return place; // no date: it takes the stage's
        place.held = true;
        if (!own)
            return place;
        // IPTC's time has its zone; a maker note's clock moves as the Exif date it copies, on
        // the zone stored beside that one, else on the local clock.
        const bool fixedClock = familyZero(group) == "IPTC" || storedTag(before, "EXIF", "OffsetTimeOriginal");
        if (std::optional<StoredDate> moved = stored->moved(amounts, fixedClock)) {
            // IPTC's time holds whole seconds: a fraction some programs put there is dropped,
            // never the shift.
            if (familyZero(group) == "IPTC")
                moved->fraction.clear();
            const QByteArray movedText = moved->text();
            place.value = form == Form::DatePart ? movedText.left(10) : movedText.mid(11);
            // A time stored without a zone is local time of no known zone: it gets none.
            place.zoneless = form == Form::TimePart && moved->zone.isEmpty();
        }
        return place;
    }
    const ExifCompanions *companions = group == "EXIF" ? exifCompanionsOf(name) : nullptr;
    const TagInfo *own = companions ? storedTag(before, companions->directory, name) : nullptr;
    if (!own)
        own = storedTag(before, group, name);
    if (!own)
        return place;
    const std::optional<StoredDate> stored = StoredDate::parse(own->value);
    if (!stored) {
        // A value without any date (empty, or the zeros and blanks of an unknown one) is no date
        // and takes the stage's; one in a form that cannot be read stays as it was stored.
        place.held = std::any_of(own->value.begin(), own->value.end(), [](char c) { return c >= '1' && c <= '9'; });
        return place;
    }
    place.held = true;
    const bool exif = familyZero(group) == "EXIF";
    // An EXIF date keeps its zone beside it (the thumbnail's IFD has no zone of its own); a
    // maker note's copy of the capture date is in the zone of the Exif one.
    const bool makerNote = group == "MakerNotes" || group == "Canon";
    const char *offsetName = companions ? companions->offset : makerNote ? "OffsetTimeOriginal" : nullptr;
    const TagInfo *offset = offsetName ? storedTag(before, "EXIF", offsetName) : nullptr;
    const std::optional<StoredDate> moved = stored->moved(amounts, form == Form::Utc || (offsetName && zoneStoredBeside(before, offsetName)));
    if (!moved)
        return place;
    if (!exif) {
        // Written into the packet as it is, the date keeps the form it had there; the tool
        // writes the XMP's own form.
        place.value = route == Route::XmpPacket ? moved->storedFormText() : moved->text();
        return place;
    }
    // An EXIF date stored in another form (an ISO date, one without seconds, a zone in the
    // value) is written back in the EXIF form, which is all the tool writes there; its zone and
    // fraction go to their own tags where the photo has none, so that nothing of it is lost.
    setExifForm(place, before, companions, *moved, offset != nullptr);
    return place;
}

bool isWholeMoment(const QByteArray &moment)
{
    return moment.size() == 19 && QDateTime::fromString(QString::fromLatin1(moment), QStringLiteral("yyyy:MM:dd HH:mm:ss")).isValid();
}

QList<QByteArray> makerClockMoments(const QList<TagInfo> &before)
{
    static const QRegularExpression timeOfDay(QStringLiteral("^(\\d{1,2}):(\\d{2}):(\\d{2})(?:\\.\\d+)?$"));
    static const QRegularExpression monthDay(QStringLiteral("^(\\d{2})[:/-](\\d{2})$"));
    QList<QByteArray> moments;
    auto note = [&](const QByteArray &moment) {
        if (isWholeMoment(moment) && !moments.contains(moment))
            moments.append(moment);
    };
    for (const TagInfo &tag : before) {
        if ((tag.group[0] != "MakerNotes" || !platform::clockNamed(tag.group[1], tag.name)) &&
            !isRawRecordClock(tag.group[1], tag.name))
            continue;
        const QByteArray value = tag.value.trimmed();
        const QRegularExpressionMatch time = timeOfDay.match(QString::fromLatin1(value));
        if (!time.hasMatch()) {
            note(exifMoment(value));
            continue;
        }
        // A time of day: its day is another clock of the group, whole or as its year and
        // month-day (a Kodak's); a date the note keeps of something else (the day the camera was
        // made) is none.
        const QByteArray clock = QString::asprintf("%02d:%s:%s", time.captured(1).toInt(), qPrintable(time.captured(2)),
                                                   qPrintable(time.captured(3)))
                                     .toLatin1();
        QByteArray year, month;
        for (const TagInfo &part : before) {
            if (part.group[0] != "MakerNotes" || part.group[1] != tag.group[1])
                continue;
            const QByteArray text = part.value.trimmed();
            const QByteArray lower = part.name.toLower();
            if (const QByteArray day = exifMoment(text); day.size() == 10 && platform::clockNamed(part.group[1], part.name))
                note(day + ' ' + clock);
            else if (lower.contains("year") && text.size() == 4)
                year = text;
            else if (const QRegularExpressionMatch m = monthDay.match(QString::fromLatin1(text)); lower.contains("month") && m.hasMatch())
                month = (m.captured(1) + QLatin1Char(':') + m.captured(2)).toLatin1();
        }
        if (!year.isEmpty() && !month.isEmpty())
            note(year + ':' + month + ' ' + clock);
    }
    return moments;
}

std::optional<StoredDate> heldCaptureDate(const QList<TagInfo> &before)
{
    auto value = [&](const QByteArray &group, const QByteArray &name) {
        const TagInfo *tag = storedTag(before, group, name);
        return tag ? tag->value.trimmed() : QByteArray();
    };
    QList<std::optional<StoredDate>> places;
    for (const char *name : {"DateTimeOriginal", "CreateDate"}) {
        const ExifCompanions *companions = exifCompanionsOf(name);
        std::optional<StoredDate> date = StoredDate::parse(value(companions->directory, name));
        if (!date)
            date = StoredDate::parse(value("EXIF", name));
        const QByteArray subSeconds = value("EXIF", companions->subSeconds);
        if (date && date->precision == StoredDate::Second && !subSeconds.isEmpty() &&
            std::all_of(subSeconds.begin(), subSeconds.end(), [](char c) { return c >= '0' && c <= '9'; }))
            date->fraction = '.' + subSeconds;
        const QByteArray offset = value("EXIF", companions->offset);
        if (const std::optional<StoredDate> zoned = StoredDate::parse("2000:01:01 00:00:00" + offset);
            date && date->zone.isEmpty() && zoned)
            date->zone = zoned->zone;
        places.append(date);
    }
    for (const TagInfo &tag : before)
        if (isRawRecordClock(tag.group[1], tag.name))
            places.append(StoredDate::parse(tag.value.trimmed()));
    for (const auto &[date, time] : {std::pair{"DateCreated", "TimeCreated"}, std::pair{"DigitalCreationDate", "DigitalCreationTime"}}) {
        const QByteArray day = value("IPTC", date);
        const QByteArray clock = value("IPTC", time);
        places.append(day.isEmpty() ? std::nullopt
                                    : StoredDate::parse(exifDateForm(day) + (clock.isEmpty() ? QByteArray() : ' ' + clock)));
    }
    for (const char *property : platform::kXmpCaptureDateProperties) {
        const QByteArray name(property);
        places.append(StoredDate::parse(value("XMP-" + name.left(name.indexOf(':')), name.mid(name.indexOf(':') + 1))));
    }
    // A PNG's "Creation Time", then the texts exiftool writes a PNG's capture dates into.
    for (const char *keyword : {"Creation Time", "create-date", "TimeStamp"})
        for (const TagInfo &tag : before)
            if (isPngText(tag, keyword))
                if (const std::optional<PngDateText> text = PngDateText::parse(QString::fromUtf8(tag.value)))
                    places.append(text->storedMoment());
    for (const std::optional<StoredDate> &date : places)
        if (date && date->namesADay())
            return date;
    return std::nullopt;
}

std::optional<QByteArray> movedCopy(const QList<TagInfo> &before, const QByteArray &value,
                                    const MCConvertShiftCaptureDate::Amounts &amounts)
{
    const std::optional<StoredDate> stored = StoredDate::parse(value.trimmed());
    const std::optional<StoredDate> moved =
        stored ? stored->moved(amounts, zoneStoredBeside(before, "OffsetTimeOriginal")) : std::nullopt;
    return moved ? std::optional(moved->text()) : std::nullopt;
}

QList<QPair<platform::HeldTag, QByteArray>> movedSplitMoment(const QList<TagInfo> &before,
                                                             const QList<platform::SplitMomentPart> &parts,
                                                             const MCConvertShiftCaptureDate::Amounts &amounts)
{
    using Kind = platform::SplitMomentPart::Kind;
    auto partOf = [&](Kind kind) -> const platform::HeldTag * {
        for (const platform::SplitMomentPart &part : parts)
            if (part.kind == kind)
                return &part.tag;
        return nullptr;
    };
    const platform::HeldTag *time = partOf(Kind::Time);
    const platform::HeldTag *day = partOf(Kind::Day);
    const platform::HeldTag *year = partOf(Kind::Year);
    const platform::HeldTag *monthDay = partOf(Kind::MonthDay);
    if (!time || (!day && !(year && monthDay)))
        return {};
    const QByteArray dayText = day ? exifDateForm(day->value.trimmed())
                                   : year->value.trimmed() + ':' + monthDay->value.trimmed().left(2) + ':' +
                                         monthDay->value.trimmed().mid(3, 2);
    // A clock that writes the hour without its leading zero (" 9:05:00") is read with it.
    QByteArray timeText = time->value.trimmed();
    if (timeText.indexOf(':') == 1)
        timeText.prepend('0');
    const std::optional<QByteArray> moved = movedCopy(before, dayText + ' ' + timeText, amounts);
    if (!moved || moved->size() < 19)
        return {};
    QList<QPair<platform::HeldTag, QByteArray>> values;
    for (const platform::SplitMomentPart &part : parts) {
        const QByteArray stored = part.tag.value.trimmed();
        QByteArray value;
        switch (part.kind) {
        case Kind::Time: value = moved->mid(11); break;
        case Kind::Year: value = moved->left(4); break;
        case Kind::Day:
            value = moved->left(10);
            if (stored.size() == 10)
                value[4] = value[7] = stored.at(4);
            break;
        case Kind::MonthDay: value = moved->mid(5, 2) + stored.at(2) + moved->mid(8, 2); break;
        }
        values.append({part.tag, value});
    }
    return values;
}

bool isRawRecordClock(const QByteArray &group, const QByteArray &name)
{
    const platform::MakerClock *clock = platform::clockNamed(group, name);
    return clock && clock->home == platform::ClockHome::RawRecord;
}

bool isMovieDate(const QByteArray &family, const QByteArray &group, const QByteArray &name)
{
    const bool inTrack = group.startsWith("Track") && group.size() > 5 &&
                         std::all_of(group.begin() + 5, group.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (family == "QuickTime" && group == "QuickTime")
        return name == "CreateDate" || name == "ModifyDate";
    if (family == "QuickTime" && inTrack)
        return name == "TrackCreateDate" || name == "TrackModifyDate" || name == "MediaCreateDate" || name == "MediaModifyDate";
    return family == "MakerNotes" && inTrack && name == "TimeStamp";
}

MovedPlace followingPlace(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name,
                          const StoredDate &followed, const MCConvertShiftCaptureDate::Amounts &amounts)
{
    MovedPlace place;
    const std::optional<StoredDate> moved = followed.moved(amounts, false);
    if (!moved)
        return place;
    const ExifCompanions *companions = group == "EXIF" ? exifCompanionsOf(name) : nullptr;
    setExifForm(place, before, companions, *moved, companions && storedTag(before, "EXIF", companions->offset));
    return place;
}

} // namespace metadataplan

using namespace metadataplan;

QByteArray MCMetadataWritePlan::iptcRecordWithoutZones(const QByteArray &record, const QList<QByteArray> &times)
{
    // The datasets of the application record (2) that hold those times.
    QList<int> datasets;
    for (const auto &dataset : {std::pair{"TimeCreated", 60}, std::pair{"DigitalCreationTime", 63}}) {
        const char *name = dataset.first;
        if (std::any_of(times.begin(), times.end(), [&](const QByteArray &time) { return time.compare(name, Qt::CaseInsensitive) == 0; }))
            datasets.append(dataset.second);
    }
    static const QRegularExpression zoned(QStringLiteral("^\\d{6}[+-]\\d{4}$"));
    const auto *bytes = reinterpret_cast<const uchar *>(record.constData());
    QByteArray result;
    bool changed = false;
    for (qsizetype at = 0; at < record.size();) {
        // Each dataset: the tag marker, the record, the dataset number and the length (two bytes,
        // or with the high bit set the number of bytes that hold it); padding may end the record.
        if (bytes[at] != 0x1c) {
            if (std::any_of(bytes + at, bytes + record.size(), [](uchar byte) { return byte != 0; }))
                return {};
            result += record.mid(at);
            break;
        }
        if (at + 5 > record.size())
            return {};
        qsizetype header = 5;
        quint64 length = qFromBigEndian<quint16>(bytes + at + 3);
        if (length & 0x8000) {
            const qsizetype lengthBytes = qsizetype(length & 0x7fff);
            if (lengthBytes > 4 || at + 5 + lengthBytes > record.size())
                return {};
            length = 0;
            for (qsizetype i = 0; i < lengthBytes; ++i)
                length = length << 8 | bytes[at + 5 + i];
            header += lengthBytes;
        }
        if (length > quint64(record.size() - at - header))
            return {};
        const QByteArray value = record.mid(at + header, qsizetype(length));
        if (bytes[at + 1] == 2 && datasets.contains(bytes[at + 2]) && header == 5 &&
            zoned.match(QString::fromLatin1(value)).hasMatch()) {
            result += record.mid(at, 3) + QByteArray("\0\6", 2) + value.left(6);
            changed = true;
        } else {
            result += record.mid(at, header + qsizetype(length));
        }
        at += header + qsizetype(length);
    }
    return changed ? result : QByteArray();
}

bool MCMetadataWritePlan::deletesCaptureDate(const QString &script)
{
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString argument = line.trimmed().toLower();
        if (argument == QLatin1String("-alldates=") || argument == QLatin1String("-datetimeoriginal="))
            return true;
    }
    return false;
}

QString MCMetadataWritePlan::captureDateRemovalScript()
{
    // The tool's date shortcut takes the three dates from every group it finds them in but the
    // thumbnail's IFD and a date that cannot leave its record (a CRW's clock, which the shortcut
    // names but cannot delete); each other place is named, so that the rest of its group stays as
    // stored.
    QString script = QStringLiteral("%s\n-alldates=\n");
    for (const DatePlace &place : datePlaces()) {
        const bool byShortcut =
            place.copyOf && qstrcmp(place.name, place.copyOf) == 0 && qstrcmp(place.group, "IFD1") != 0 && !place.unknown;
        if (place.route != Route::Tool || byShortcut || place.leftByRemoval)
            continue;
        const QString tag = QStringLiteral("-%1:%2").arg(QLatin1String(place.group), QLatin1String(place.name));
        script += place.unknown ? tag + QStringLiteral("#=") + QLatin1String(place.unknown) + QLatin1Char('\n')
                                : tag + QStringLiteral("=\n");
    }
    return script + QStringLiteral("-overwrite_original\n");
}

QStringList MCMetadataWritePlan::captureDateXmpRemovals()
{
    QStringList names;
    for (const DatePlace &place : datePlaces())
        if (place.route == Route::XmpPacket && !place.leftByRemoval)
            names << QStringLiteral("%1:%2").arg(QLatin1String(place.group), QLatin1String(place.name));
    return names;
}

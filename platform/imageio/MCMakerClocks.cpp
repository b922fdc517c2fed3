#include "platform/imageio/MCMakerClocks.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

using Form = MetadataForm;

// The Sony models whose enciphered block (0x9050) keeps a second reading of the moment, in UTC.
constexpr const char *kSonyUtcModels = "^ILCE-(7(R|S|M2)?|[56]000|5100|QX1)\\b";

const std::array kClocks = {
    // A Samsung phone's moment of capture in UTC, in the phone's blocks after a JPEG's picture
    // and in a HEIF's box of them ("Image_UTC_Data").
    MakerClock{"Samsung", "TimeStamp", ClockHome::Trailer, 0x0a01, 0, "", ClockForm::Milliseconds, ClockZone::Utc,
               ClockWriter::InPlace},
    MakerClock{"Samsung", "TimeStamp", ClockHome::HeifBox, 0x0a01, 0, "", ClockForm::Milliseconds, ClockZone::Utc,
               ClockWriter::InPlace},
    // A Sony's shot information, which repeats the camera's date at byte 6, and a phone's second
    // block of the same form, which the tool knows by no name it can write.
    MakerClock{"Sony", "SonyDateTime", ClockHome::NoteBlock, 0x3000, 6, "", ClockForm::DateText, ClockZone::Local,
               ClockWriter::Tool, "MakerNotes", nullptr, Form::Same, "0000:00:00 00:00:00"},
    MakerClock{"Sony", "Sony_0x2024", ClockHome::NoteBlock, 0x2024, 6, "", ClockForm::DateText, ClockZone::Local,
               ClockWriter::InPlace},
    // The moment once more, in UTC, in the block some Sony cameras encipher; six zero bytes
    // where the camera has none.
    MakerClock{"Sony", "SonyDateTime2", ClockHome::NoteBlock, 0x9050, 0x51, kSonyUtcModels, ClockForm::EncipheredBytes,
               ClockZone::Utc, ClockWriter::Tool, "MakerNotes", nullptr, Form::Utc, "2000:00:00 00:00:00"},
    // A Pentax's day and time of day, each a tag of its own; the camera enciphers its shutter
    // count with them, so a removal leaves them.
    MakerClock{"Pentax", "Date", ClockHome::NoteTag, 0x0006, 0, "", ClockForm::DayBytes, ClockZone::Local, ClockWriter::Tool,
               "Pentax", "Exif.Pentax.Date", Form::DatePart, nullptr, true},
    MakerClock{"Pentax", "Time", ClockHome::NoteTag, 0x0007, 0, "", ClockForm::TimeBytes, ClockZone::Local, ClockWriter::Tool,
               "Pentax", "Exif.Pentax.Time", Form::ClockPart, nullptr, true},
    // A Ricoh's image information (its note's 0x1001, where the camera does not keep a number
    // there): the camera's clock at byte 6 in decimal digits.
    MakerClock{"Ricoh", "RicohDate", ClockHome::NoteBlock, 0x1001, 6, "", ClockForm::DecimalBytes, ClockZone::Local,
               ClockWriter::Tool, "MakerNotes", nullptr, Form::Same, "0000:00:00 00:00:00"},
    // A Minolta's camera settings, in the older block (0x0001) or the newer (0x0003), big-endian
    // whatever the note's byte order: numbers 21 and 22 of the block; zero stands for no date.
    MakerClock{"Minolta", "MinoltaDate", ClockHome::NoteBlock, 0x0003, 84, "", ClockForm::PackedDay, ClockZone::Local,
               ClockWriter::Tool, "Minolta", nullptr, Form::DatePart, "0:00:00"},
    MakerClock{"Minolta", "MinoltaTime", ClockHome::NoteBlock, 0x0003, 88, "", ClockForm::PackedTime, ClockZone::Local,
               ClockWriter::Tool, "Minolta", nullptr, Form::ClockPart, "0:00:00"},
    MakerClock{"Minolta", "MinoltaDate", ClockHome::NoteBlock, 0x0001, 84, "", ClockForm::PackedDay, ClockZone::Local,
               ClockWriter::Tool, "Minolta", nullptr, Form::DatePart, "0:00:00"},
    MakerClock{"Minolta", "MinoltaTime", ClockHome::NoteBlock, 0x0001, 88, "", ClockForm::PackedTime, ClockZone::Local,
               ClockWriter::Tool, "Minolta", nullptr, Form::ClockPart, "0:00:00"},
    // A Canon's camera information: the camera's clock in seconds from 1970 as if it were UTC, at
    // a place of each model's; an EOS-1D Mark III keeps a second one by some of its firmware.
    // Zero reads as no date.
    MakerClock{"Canon", "TimeStamp", ClockHome::NoteBlock, 0x000d, 0x11c, "EOS 5D$", ClockForm::UnixSeconds,
               ClockZone::Local, ClockWriter::Tool, "Canon", nullptr, Form::Same, "0000:00:00 00:00:00"},
    MakerClock{"Canon", "TimeStamp", ClockHome::NoteBlock, 0x000d, 0x45e, "\\b1Ds? Mark III$", ClockForm::UnixSeconds,
               ClockZone::Local, ClockWriter::Tool, "Canon", nullptr, Form::Same, "0000:00:00 00:00:00"},
    MakerClock{"Canon", "TimeStamp1", ClockHome::NoteBlock, 0x000d, 0x45a, "\\b1D Mark III$", ClockForm::UnixSeconds,
               ClockZone::Local, ClockWriter::Tool, "Canon", nullptr, Form::Same, "0000:00:00 00:00:00"},
    // A Nintendo's camera information: the camera's clock in seconds from 2000, which has no
    // reading of no date: a removal leaves it.
    MakerClock{"Nintendo", "TimeStamp", ClockHome::NoteBlock, 0x1101, 0x08, "", ClockForm::SecondsFrom2000,
               ClockZone::Local, ClockWriter::Tool, "Nintendo", nullptr, Form::Same, nullptr, true},
    // Kodaks' notes of fixed fields, the clock split, read by exiftool as YearCreated,
    // MonthDayCreated and TimeCreated, which the tool's own shift moves together: an older
    // Kodak's at 0x0c; the later ones' at 0x18, behind a header of eight bytes ("KDK INFO",
    // "KDK0101I").
    MakerClock{"Kodak", "TimeCreated", ClockHome::NoteBlock, 0, 0x0c, "", ClockForm::SplitBytes, ClockZone::Local,
               ClockWriter::ToolShift},
    MakerClock{"Kodak", "TimeCreated", ClockHome::NoteBlock, 0, 0x18, "", ClockForm::KodakSplitBytes, ClockZone::Local,
               ClockWriter::ToolShift},
    // Trail cameras' own records of the moment, in a note of fixed fields: a HyperFire's at 0x16
    // (the tool shifts it), a HyperFire 2's (its note headed "RECONYXH2") at 0x3e. Without a
    // maker in IFD0 the note names its camera by its first bytes as readers tell it: a
    // HyperFire's version 0xf101 with its firmware's major number 2 or 3, the HyperFire 2's header.
    MakerClock{"Reconyx", "DateTimeOriginal", ClockHome::NoteBlock, 0, 0x16, "HYPERFIRE\\b(?! 2)", ClockForm::WordsFromSecond,
               ClockZone::Local, ClockWriter::ToolShift, nullptr, nullptr, Form::Same, nullptr, false,
               "^\\x01\\xf1[\\x02\\x03]\\x00"},
    MakerClock{"Reconyx", "DateTimeOriginal", ClockHome::NoteBlock, 0, 0x3e, "^H[FP]2", ClockForm::WordsDayFirst,
               ClockZone::Local, ClockWriter::InPlace, nullptr, nullptr, Form::Same, nullptr, false, "^RECONYXH2\\x00"},
    // Camera raw files' own records of the moment, each the camera's wall clock in seconds from
    // 1970 as if it were UTC: an IIQ's and an X3F's read as the EXIF date beside them, and exiftool
    // reads a CRW's (which keeps no EXIF) so. A CRW's time zone, recorded beside its clock where
    // the camera knew one, is left as it is. A Canon CRW's time stamp (record 0x180e of its heap),
    // which the tool writes by name but cannot delete: a removal writes its zero, which reads as no
    // date.
    MakerClock{"CanonRaw", "DateTimeOriginal", ClockHome::RawRecord, 0x180e, 0, "", ClockForm::UnixSeconds,
               ClockZone::Local, ClockWriter::Tool, "CanonRaw", nullptr, Form::Same, "0000:00:00 00:00:00"},
    // The same records in a JPEG of an early Canon PowerShot, which keeps them in a segment of its
    // own after the JFIF header (read and written by the tool as CIFF).
    MakerClock{"CIFF", "DateTimeOriginal", ClockHome::RawRecord, 0x180e, 0, "", ClockForm::UnixSeconds, ClockZone::Local,
               ClockWriter::Tool, "CIFF", nullptr, Form::Same, "0000:00:00 00:00:00"},
    // A Phase One IIQ's date (entry 0x0112 of the directory its maker's block keeps), the second
    // moment that directory keeps a second or so after it (0x0212, which exiftool reads only as an
    // unknown date), and a Sigma X3F's "TIME" property, which the tool does not write: written where
    // they stand.
    MakerClock{"PhaseOne", "DateTimeOriginal", ClockHome::RawRecord, 0x0112, 0, "", ClockForm::UnixSeconds,
               ClockZone::Local, ClockWriter::InPlace},
    MakerClock{"PhaseOne", "UnknownDate", ClockHome::RawRecord, 0x0212, 0, "", ClockForm::UnixSeconds,
               ClockZone::Local, ClockWriter::InPlace},
    MakerClock{"SigmaRaw", "DateTimeOriginal", ClockHome::RawRecord, 0, 0, "", ClockForm::SecondsText, ClockZone::Local,
               ClockWriter::InPlace},
};

// The dates makers' notes keep of something else than the capture: when the camera was made.
constexpr std::pair<const char *, const char *> kOtherDates[] = {
    {"Pentax", "ManufactureDate"}, {"Ricoh", "ManufactureDate1"}, {"Ricoh", "ManufactureDate2"}};

bool modelMatches(const MakerClock &clock, const QByteArray &model)
{
    if (!*clock.models)
        return true;
    return QRegularExpression(QString::fromLatin1(clock.models)).match(QString::fromLatin1(model.trimmed())).hasMatch();
}

// Sony's byte substitution: a byte b below 249 is enciphered as b³ mod 249.
uchar enciphered(uchar b) { return b >= 249 ? b : uchar((quint32(b) * b * b) % 249); }
uchar deciphered(uchar c)
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = uchar(b);
        // Bytes that encipher alike (0 and 1, ...) decipher to the first.
        for (int b = 248; b >= 0; --b)
            t[enciphered(uchar(b))] = uchar(b);
        return t;
    }();
    return table[c];
}

quint32 number(const QByteArray &value, qsizetype at, bool little)
{
    const auto *p = reinterpret_cast<const uchar *>(value.constData()) + at;
    return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

void putNumber(QByteArray &value, qsizetype at, quint32 n, bool little)
{
    auto *p = reinterpret_cast<uchar *>(value.data()) + at;
    little ? qToLittleEndian(n, p) : qToBigEndian(n, p);
}

qsizetype widthOf(ClockForm form)
{
    switch (form) {
    case ClockForm::DateText: return 20;
    case ClockForm::DayBytes:
    case ClockForm::PackedDay:
    case ClockForm::PackedTime:
    case ClockForm::UnixSeconds:
    case ClockForm::SecondsFrom2000: return 4;
    case ClockForm::TimeBytes: return 3;
    case ClockForm::EncipheredBytes: return 6;
    case ClockForm::SplitBytes:
    case ClockForm::KodakSplitBytes: return 8;
    case ClockForm::Milliseconds: return 0;
    case ClockForm::WordsFromSecond:
    case ClockForm::WordsDayFirst: return 12;
    case ClockForm::DecimalBytes: return 7;
    case ClockForm::SecondsText: return 0; // the whole field
    }
    return 0;
}

// The byte order of the year of a Kodak's split clock `clock` in `note` (true: little-endian);
// none where the note is not of the clock's form.
std::optional<bool> kodakNoteOrder(const MakerClock &clock, const QByteArray &note)
{
    if (clock.form == ClockForm::KodakSplitBytes)
        return note.startsWith("KDK") ? std::optional(!note.startsWith("KDK INFO")) : std::nullopt;
    for (const char *head : {"MM", "II", "AOC", "KDK"})
        if (note.startsWith(head))
            return std::nullopt;
    return note.size() > clock.at && note.at(clock.at) == '\x07' ? std::optional(false) : std::nullopt;
}

// A byte of two decimal digits (0x26 for 26); none for one that holds another.
std::optional<int> decimalByte(uchar b)
{
    if ((b >> 4) > 9 || (b & 0x0f) > 9)
        return std::nullopt;
    return (b >> 4) * 10 + (b & 0x0f);
}

uchar decimalDigits(int n) { return uchar((n / 10) << 4 | n % 10); }

const QDateTime &epoch2000()
{
    static const QDateTime at(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    return at;
}

// The digits of a count of seconds kept as UTF-16 text in `field` (ClockForm::SecondsText), up to
// the NUL that ends them; none where the field holds anything else or no NUL ends them in it.
std::optional<QByteArray> secondsTextDigits(const QByteArray &field)
{
    if (field.size() % 2 != 0)
        return std::nullopt;
    QByteArray digits;
    for (qsizetype at = 0; at + 1 < field.size(); at += 2) {
        const quint16 c = qFromLittleEndian<quint16>(field.constData() + at);
        if (c == 0)
            return digits.isEmpty() ? std::nullopt : std::optional(digits);
        if (c < '0' || c > '9' || digits.size() >= 18)
            return std::nullopt;
        digits += char(c);
    }
    return std::nullopt;
}

// `field` holding the digits of `seconds` and NULs after them; none where they do not fit before
// the field's last character, which stays the NUL that ends them.
std::optional<QByteArray> secondsTextField(const QByteArray &field, qint64 seconds)
{
    const QByteArray digits = QByteArray::number(seconds);
    if (seconds < 0 || 2 * (digits.size() + 1) > field.size())
        return std::nullopt;
    QByteArray changed(field.size(), '\0');
    for (qsizetype i = 0; i < digits.size(); ++i)
        changed[2 * i] = digits[i];
    return changed;
}

} // namespace

const QString kMCImagePropertyCaptureDateShifted = QStringLiteral("MCCaptureDateShifted");
const QString kMCImagePropertyCaptureDateShifts = QStringLiteral("MCCaptureDateShifts");

bool ClockChange::movesNothing() const
{
    return kind == Move && seconds == 0 && std::all_of(shifts.begin(), shifts.end(), [](const std::array<qint64, 6> &shift) {
               return std::all_of(shift.begin(), shift.end(), [](qint64 amount) { return amount == 0; });
           });
}

std::optional<QDateTime> shiftedReading(const QDateTime &reading, const std::vector<std::array<qint64, 6>> &shifts)
{
    // Amounts no calendar can take (a hand-edited preset's) move the reading nowhere.
    constexpr qint64 limit = 1000000000;
    QDateTime moved = reading;
    for (const auto &[years, months, days, hours, minutes, seconds] : shifts) {
        for (const qint64 amount : {years, months, days, hours, minutes, seconds})
            if (amount < -limit || amount > limit)
                return std::nullopt;
        const QDate day = moved.date().addYears(int(years)).addMonths(int(months)).addDays(days);
        moved = QDateTime(day, moved.time(), Qt::UTC).addSecs(hours * 3600 + minutes * 60 + seconds);
        if (!moved.isValid())
            return std::nullopt;
    }
    return moved;
}

QString clockName(const MakerClock &clock)
{
    return QStringLiteral("%1:%2").arg(QLatin1String(clock.group), QLatin1String(clock.name));
}

std::span<const MakerClock> makerClocks() { return kClocks; }

int utcOffsetFor(const QDateTime &local, const QByteArray &stated)
{
    static const QRegularExpression zone(QStringLiteral("^([+-])(\\d{2}):(\\d{2})$"));
    if (const QRegularExpressionMatch m = zone.match(QString::fromLatin1(stated.trimmed())); m.hasMatch())
        return (m.captured(1) == QLatin1String("-") ? -1 : 1) * (m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60);
    return QDateTime(local.date(), local.time(), Qt::LocalTime).offsetFromUtc();
}

std::vector<MetadataPlace> makerClockPlaces()
{
    std::vector<MetadataPlace> places;
    for (const MakerClock &clock : kClocks) {
        if (clock.writer != ClockWriter::Tool)
            continue;
        const bool known = std::any_of(places.begin(), places.end(), [&](const MetadataPlace &place) {
            return qstrcmp(place.group, clock.placeGroup) == 0 && qstrcmp(place.name, clock.name) == 0;
        });
        if (!known)
            places.push_back({clock.placeGroup, clock.name, clock.exiv2, clock.placeForm, true, false, false, clock.noDate,
                              clock.leftByRemoval});
    }
    return places;
}

std::vector<const MakerClock *> noteBlockClocks(quint16 tag, const QByteArray &make, const QByteArray &model)
{
    std::vector<const MakerClock *> clocks;
    for (const MakerClock &clock : kClocks)
        if (clock.home == ClockHome::NoteBlock && clock.tag != 0 && clock.tag == tag &&
            make.toLower().contains(QByteArray(clock.group).toLower()) && modelMatches(clock, model))
            clocks.push_back(&clock);
    return clocks;
}

std::vector<const MakerClock *> wholeNoteClocks(const QByteArray &make, const QByteArray &model, const QByteArray &note)
{
    const bool noMaker = make.trimmed().isEmpty();
    std::vector<const MakerClock *> clocks;
    for (const MakerClock &clock : kClocks) {
        if (clock.home != ClockHome::NoteBlock || clock.tag != 0 ||
            (clock.form != ClockForm::WordsFromSecond && clock.form != ClockForm::WordsDayFirst &&
             clock.form != ClockForm::SplitBytes && clock.form != ClockForm::KodakSplitBytes))
            continue;
        const bool named = noMaker ? clock.noteHead && QRegularExpression(QString::fromLatin1(clock.noteHead))
                                                           .match(QString::fromLatin1(note.left(16)))
                                                           .hasMatch()
                                   : make.toLower().contains(QByteArray(clock.group).toLower()) && modelMatches(clock, model);
        if (named)
            clocks.push_back(&clock);
    }
    return clocks;
}

const MakerClock *clockNamed(const QByteArray &group, const QByteArray &name)
{
    for (const MakerClock &clock : kClocks)
        if (group.compare(clock.group, Qt::CaseInsensitive) == 0 && name.compare(clock.name, Qt::CaseInsensitive) == 0)
            return &clock;
    return nullptr;
}

bool isMakersOtherDate(const QByteArray &group, const QByteArray &name)
{
    return std::any_of(std::begin(kOtherDates), std::end(kOtherDates), [&](const auto &date) {
        return group.compare(date.first, Qt::CaseInsensitive) == 0 && name.compare(date.second, Qt::CaseInsensitive) == 0;
    });
}

std::optional<QDateTime> splitClockReading(const QByteArray &day, const QByteArray &time)
{
    if (day.size() != widthOf(ClockForm::DayBytes) || time.size() != widthOf(ClockForm::TimeBytes))
        return std::nullopt;
    const auto *d = reinterpret_cast<const uchar *>(day.constData());
    const auto *t = reinterpret_cast<const uchar *>(time.constData());
    const QDateTime reading(QDate(qFromBigEndian<quint16>(d), d[2], d[3]), QTime(t[0], t[1], t[2]), Qt::UTC);
    return reading.isValid() ? std::optional(reading) : std::nullopt;
}

namespace {

// The byte order a clock's numbers are stored in within a note of order `littleEndian`.
bool clockOrder(const MakerClock &clock, bool littleEndian)
{
    if (decodedApart(clock))
        return false;
    return littleEndian || clock.form == ClockForm::SecondsFrom2000 || clock.form == ClockForm::WordsFromSecond ||
           clock.form == ClockForm::WordsDayFirst;
}

} // namespace

bool decodedApart(const MakerClock &clock) { return clock.form == ClockForm::PackedDay || clock.form == ClockForm::PackedTime; }

std::optional<QDateTime> clockReading(const MakerClock &clock, const QByteArray &value, bool littleEndian)
{
    littleEndian = clockOrder(clock, littleEndian);
    if (clock.form == ClockForm::SecondsText) {
        // Seconds past the last day of 9999 name no day a date of ours holds.
        const std::optional<QByteArray> digits = secondsTextDigits(value);
        const qint64 seconds = digits ? digits->toLongLong() : 0;
        if (seconds <= 0 || seconds > 253402300799)
            return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    const qsizetype width = widthOf(clock.form);
    if (width == 0 || clock.at < 0 || clock.at + width > value.size())
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return int(uchar(value.at(clock.at + i))); };
    QDateTime reading;
    switch (clock.form) {
    case ClockForm::DateText: {
        // The text of 19 characters, then its NUL (which a write puts there).
        static const QRegularExpression date(QStringLiteral("^\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
        const QString text = QString::fromLatin1(value.mid(clock.at, width - 1));
        if (!date.match(text).hasMatch() || text.startsWith(QLatin1String("0000")))
            return std::nullopt;
        reading = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        reading.setTimeSpec(Qt::UTC);
        break;
    }
    case ClockForm::UnixSeconds:
        if (const quint32 seconds = number(value, clock.at, littleEndian); seconds != 0)
            reading = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        break;
    case ClockForm::SecondsFrom2000:
        reading = epoch2000().addSecs(number(value, clock.at, littleEndian));
        break;
    case ClockForm::PackedDay:
    case ClockForm::PackedTime: {
        // The day and the time of day are neighbouring numbers: each reads the moment of both.
        const qsizetype dayAt = clock.form == ClockForm::PackedDay ? clock.at : clock.at - 4;
        if (dayAt < 0 || dayAt + 8 > value.size())
            return std::nullopt;
        const quint32 day = number(value, dayAt, littleEndian), time = number(value, dayAt + 4, littleEndian);
        if (day != 0)
            reading = QDateTime(QDate(int(day >> 16), int(day >> 8 & 0xff), int(day & 0xff)),
                                QTime(int(time >> 16), int(time >> 8 & 0xff), int(time & 0xff)), Qt::UTC);
        break;
    }
    case ClockForm::WordsFromSecond:
    case ClockForm::WordsDayFirst: {
        const auto word = [&](int i) { return int(qFromLittleEndian<quint16>(value.constData() + clock.at + 2 * i)); };
        const bool dayFirst = clock.form == ClockForm::WordsDayFirst;
        if (word(5) != 0)
            reading = QDateTime(QDate(word(5), word(dayFirst ? 4 : 3), word(dayFirst ? 3 : 4)), QTime(word(2), word(1), word(0)), Qt::UTC);
        break;
    }
    case ClockForm::SplitBytes:
    case ClockForm::KodakSplitBytes: {
        const std::optional<bool> little = kodakNoteOrder(clock, value);
        if (!little)
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(value.constData()) + clock.at;
        if (const int year = *little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); year != 0)
            reading = QDateTime(QDate(year, byte(2), byte(3)), QTime(byte(4), byte(5), byte(6)), Qt::UTC);
        break;
    }
    case ClockForm::DecimalBytes: {
        int parts[7];
        for (int i = 0; i < 7; ++i) {
            const std::optional<int> part = decimalByte(uchar(byte(i)));
            if (!part)
                return std::nullopt;
            parts[i] = *part;
        }
        if (const int year = parts[0] * 100 + parts[1]; year != 0)
            reading = QDateTime(QDate(year, parts[2], parts[3]), QTime(parts[4], parts[5], parts[6]), Qt::UTC);
        break;
    }
    case ClockForm::EncipheredBytes:
        if (const int year = deciphered(uchar(byte(0))); year != 0)
            reading = QDateTime(QDate(2000 + year, deciphered(uchar(byte(1))), deciphered(uchar(byte(2)))),
                                QTime(deciphered(uchar(byte(3))), deciphered(uchar(byte(4))), deciphered(uchar(byte(5)))), Qt::UTC);
        break;
    default:
        return std::nullopt; // read and written through the table of places, or by the conversion's own writer
    }
    return reading.isValid() ? std::optional(reading) : std::nullopt;
}

std::optional<QByteArray> changedClockValue(const MakerClock &clock, const QByteArray &value, bool littleEndian,
                                            const ClockChange &change)
{
    const std::optional<QDateTime> reading = clockReading(clock, value, littleEndian);
    littleEndian = clockOrder(clock, littleEndian);
    const qsizetype at = clock.at;
    // A packed time of day is blanked by itself once its day is: its own number then still reads.
    const bool packedTimeLeft = change.kind == ClockChange::Blank && clock.form == ClockForm::PackedTime && at >= 0 &&
                                at + 4 <= value.size() && number(value, at, littleEndian) != 0;
    if (!reading && !packedTimeLeft)
        return std::nullopt;
    QByteArray changed = value;
    if (change.kind == ClockChange::Blank) {
        switch (clock.form) {
        case ClockForm::DateText: {
            const QByteArray none("0000:00:00 00:00:00\0", 20);
            std::copy(none.begin(), none.end(), changed.begin() + at);
            return changed;
        }
        case ClockForm::UnixSeconds:
        case ClockForm::PackedDay:
        case ClockForm::PackedTime: putNumber(changed, at, 0, littleEndian); return changed;
        case ClockForm::EncipheredBytes: std::fill(changed.begin() + at, changed.begin() + at + 6, '\0'); return changed;
        case ClockForm::SplitBytes:
        case ClockForm::KodakSplitBytes:
            std::fill(changed.begin() + at, changed.begin() + at + 8, '\0');
            // An older Kodak's note keeps the high byte of its year, by which readers tell it and
            // find its other values: the month and the day of zero stand for no date.
            if (clock.form == ClockForm::SplitBytes)
                changed[at] = '\x07';
            return changed;
        case ClockForm::WordsFromSecond:
        case ClockForm::WordsDayFirst: std::fill(changed.begin() + at, changed.begin() + at + 12, '\0'); return changed;
        case ClockForm::DecimalBytes: std::fill(changed.begin() + at, changed.begin() + at + 7, '\0'); return changed;
        case ClockForm::SecondsText: return secondsTextField(value, 0);
        default: return std::nullopt; // no reading stands for no date
        }
    }
    if (change.movesNothing())
        return std::nullopt;
    const QDateTime wall(change.local.date(), change.local.time(), Qt::UTC);
    const QDateTime moved = change.kind == ClockChange::Move
                                ? (change.shifts.empty() ? reading->addSecs(change.seconds)
                                                         : shiftedReading(*reading, change.shifts).value_or(QDateTime()))
                            : clock.zone == ClockZone::Utc ? wall.addSecs(-change.utcOffset)
                                                           : wall;
    if (!moved.isValid())
        return std::nullopt;
    switch (clock.form) {
    case ClockForm::DateText: {
        if (moved.date().year() < 1 || moved.date().year() > 9999)
            return std::nullopt;
        const QByteArray text = moved.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1() + '\0';
        std::copy(text.begin(), text.end(), changed.begin() + at);
        return changed;
    }
    case ClockForm::UnixSeconds: {
        const qint64 seconds = moved.toSecsSinceEpoch();
        if (seconds <= 0 || seconds > qint64(0xffffffffu))
            return std::nullopt;
        putNumber(changed, at, quint32(seconds), littleEndian);
        return changed;
    }
    case ClockForm::SecondsText: {
        const qint64 seconds = moved.toSecsSinceEpoch();
        return seconds > 0 ? secondsTextField(value, seconds) : std::nullopt;
    }
    case ClockForm::WordsFromSecond:
    case ClockForm::WordsDayFirst: {
        const QDate day = moved.date();
        const QTime time = moved.time();
        if (day.year() < 1 || day.year() > 0xffff)
            return std::nullopt;
        const bool dayFirst = clock.form == ClockForm::WordsDayFirst;
        const int parts[] = {time.second(), time.minute(), time.hour(), dayFirst ? day.day() : day.month(),
                             dayFirst ? day.month() : day.day(), day.year()};
        for (int i = 0; i < 6; ++i)
            qToLittleEndian(quint16(parts[i]), changed.data() + at + 2 * i);
        return changed;
    }
    case ClockForm::PackedDay: {
        const QDate day = moved.date();
        if (day.year() < 1 || day.year() > 0xffff)
            return std::nullopt;
        putNumber(changed, at, quint32(day.year()) << 16 | quint32(day.month()) << 8 | quint32(day.day()), littleEndian);
        return changed;
    }
    case ClockForm::PackedTime: {
        const QTime time = moved.time();
        putNumber(changed, at, quint32(time.hour()) << 16 | quint32(time.minute()) << 8 | quint32(time.second()), littleEndian);
        return changed;
    }
    case ClockForm::SecondsFrom2000: {
        const qint64 seconds = epoch2000().secsTo(moved);
        if (seconds < 0 || seconds > qint64(0xffffffffu))
            return std::nullopt;
        putNumber(changed, at, quint32(seconds), littleEndian);
        return changed;
    }
    case ClockForm::SplitBytes:
    case ClockForm::KodakSplitBytes: {
        const QDate day = moved.date();
        const QTime time = moved.time();
        // An older Kodak's note is told by its year's high byte: a year beyond it would hide the clock.
        const bool older = clock.form == ClockForm::SplitBytes;
        if (day.year() < (older ? 0x700 : 1) || day.year() > (older ? 0x7ff : 0xffff))
            return std::nullopt;
        auto *p = reinterpret_cast<uchar *>(changed.data()) + at;
        *kodakNoteOrder(clock, value) ? qToLittleEndian(quint16(day.year()), p) : qToBigEndian(quint16(day.year()), p);
        const int parts[] = {day.month(), day.day(), time.hour(), time.minute(), time.second()};
        for (int i = 0; i < 5; ++i)
            p[2 + i] = uchar(parts[i]);
        // A moved reading keeps its hundredths; a set one has none.
        if (change.kind == ClockChange::Set)
            p[7] = 0;
        return changed;
    }
    case ClockForm::DecimalBytes: {
        const QDate day = moved.date();
        const QTime time = moved.time();
        if (day.year() < 1 || day.year() > 9999)
            return std::nullopt;
        const int parts[] = {day.year() / 100, day.year() % 100, day.month(), day.day(), time.hour(), time.minute(), time.second()};
        for (int i = 0; i < 7; ++i)
            changed[at + i] = char(decimalDigits(parts[i]));
        return changed;
    }
    case ClockForm::EncipheredBytes: {
        const QDate day = moved.date();
        const QTime time = moved.time();
        if (day.year() <= 2000 || day.year() > 2248) // the year less 2000 must be a byte the cipher keeps apart
            return std::nullopt;
        const int parts[] = {day.year() - 2000, day.month(), day.day(), time.hour(), time.minute(), time.second()};
        for (int i = 0; i < 6; ++i)
            changed[at + i] = char(enciphered(uchar(parts[i])));
        return changed;
    }
    default: return std::nullopt;
    }
}

std::optional<QByteArray> changedNoteValue(quint16 tag, const QByteArray &make, const QByteArray &model,
                                           const QByteArray &value, bool littleEndian, const ClockChange &change,
                                           QStringList *unchanged, bool onlyDecodedApart, QStringList *changedClocks)
{
    std::optional<QByteArray> changed;
    for (const MakerClock *clock : noteBlockClocks(tag, make, model)) {
        if (onlyDecodedApart && !decodedApart(*clock))
            continue;
        if (std::optional<QByteArray> next = changedClockValue(*clock, changed.value_or(value), littleEndian, change)) {
            changed = std::move(next);
            if (changedClocks)
                *changedClocks << clockName(*clock);
        } else if (unchanged && clockReading(*clock, value, littleEndian) && !change.movesNothing()) {
            *unchanged << clockName(*clock);
        }
    }
    return changed;
}

} // namespace platform

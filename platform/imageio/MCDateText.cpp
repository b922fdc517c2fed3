/*
 * Reads the date texts that image metadata stores, and picks an image's capture date from its
 * property dictionary. DateText::parse reads the Exif form, and the ISO form after turning it into
 * the Exif one, to whatever precision the text gives. PngDateText::parse reads a PNG creation time
 * in RFC 1123 form, or else hands it to DateText::parse. recordedCaptureDate tries Exif, IPTC, XMP
 * and PNG entries in turn; dayOf turns each into a RecordedDate, keeping only texts that name a
 * day and turning their fraction into nanoseconds.
 */
#include "platform/imageio/MCDateText.h"

#include "platform/imageio/MCImageProperties.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace platform {

std::optional<DateText> DateText::parse(QByteArrayView text)
{
    QByteArray trimmed = text.toByteArray().trimmed();
    // The ISO form read as the Exif one: the date's dashes as colons, the "T" (or space) before
    // the time as a space.
    static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}(-\\d{2}([T ]|$)|$)"));
    // Only the first 11 characters are tested, enough for "YYYY-MM-DD" and the separator after it;
    // a bare "2003-08" passes too, and is read as a month.
    const bool iso = isoDate.match(QString::fromLatin1(trimmed.left(11))).hasMatch();
    if (iso) {
        trimmed[4] = ':';
        // The size checks keep the writes inside the text when it holds only a year and month (7
        // characters) or only a day (10).
        if (trimmed.size() > 7)
            trimmed[7] = ':';
        if (trimmed.size() > 10)
            trimmed[10] = ' ';
    }
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})(?::(\\d{2})(?::(\\d{2})(?: (\\d{2}):(\\d{2})(?::(\\d{2})([.,]\\d+)?)?)?)?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(trimmed));
    if (!match.hasMatch())
        return std::nullopt;
    // Absent parts default to the first month and day and to zero time, so "2003" reads as 1
    // January 2003 at midnight.
    auto number = [&](int index, int absent) {
        return match.captured(index).isEmpty() ? absent : match.captured(index).toInt();
    };
    DateText read;
    // The most precise part given decides: "2003:08:30 10:20" has captures 4 and 5 but not 6, so
    // it is Minute.
    read.precision = !match.captured(6).isEmpty()   ? Second
                     : !match.captured(5).isEmpty() ? Minute
                     : !match.captured(3).isEmpty() ? Day
                     : !match.captured(2).isEmpty() ? Month
                                                    : Year;
    read.date = QDate(number(1, 1), number(2, 1), number(3, 1));
    read.time = QTime(number(4, 0), number(5, 0), number(6, 0));
    // The fraction keeps its leading '.' or ',', which dayOf drops.
    read.fraction = match.captured(7).toLatin1();
    read.zone = match.captured(8).toLatin1();
    // Worked example: "2003-08-30T10:20:30+0200" becomes "2003:08:30 10:20:30+0200" and reads at
    // Second precision, and its zone becomes "+02:00"; "Z" and "+02:00" are kept as written.
    if (read.zone.size() == 5) // "+0200"
        read.zone.insert(3, ':');
    read.iso = iso;
    // Out-of-range parts fail here rather than in the pattern: an unset Exif "0000:00:00 00:00:00"
    // gives an invalid QDate, so no date.
    if (!read.date.isValid() || !read.time.isValid())
        return std::nullopt;
    return read;
}

std::optional<PngDateText> PngDateText::parse(const QString &text)
{
    static const QRegularExpression rfc1123(
        QStringLiteral("^\\s*(?:(Mon|Tue|Wed|Thu|Fri|Sat|Sun),?\\s*)?(\\d{1,2})\\s+(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                       "Nov|Dec)\\s+(\\d{4})\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\s*([+-]\\d{4}|[A-Za-z]{1,3}))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = rfc1123.match(text);
    // Text that is not RFC 1123 is read as Exif or ISO. Non-ASCII text is refused first, because
    // toLatin1 would not keep its characters.
    if (!match.hasMatch()) {
        if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }))
            return std::nullopt;
        const std::optional<DateText> stored = DateText::parse(text.toLatin1());
        if (!stored)
            return std::nullopt;
        return PngDateText{*stored};
    }
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    PngDateText parsed;
    parsed.rfc = true;
    parsed.weekday = !match.captured(1).isEmpty();
    parsed.paddedDay = match.captured(2).size() == 2;
    parsed.zoneWritten = match.captured(8).toLatin1();
    parsed.moment.precision = match.captured(7).isEmpty() ? DateText::Minute : DateText::Second;
    // The pattern ignores case, so the month is lowered before it is looked up: "Aug" is at index
    // 7, which gives month 8.
    parsed.moment.date =
        QDate(match.captured(4).toInt(), int(months.indexOf(match.captured(3).toLower())) + 1, match.captured(2).toInt());
    parsed.moment.time = QTime(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    if (!parsed.moment.date.isValid() || !parsed.moment.time.isValid())
        return std::nullopt;
    // The zones RFC 822 names, as offsets; one it does not name leaves the date unread.
    static const QList<QPair<QByteArray, QByteArray>> zones = {
        {"UT", "Z"},       {"UTC", "Z"},      {"GMT", "Z"},      {"Z", "Z"},        {"EST", "-05:00"}, {"EDT", "-04:00"},
        {"CST", "-06:00"}, {"CDT", "-05:00"}, {"MST", "-07:00"}, {"MDT", "-06:00"}, {"PST", "-08:00"}, {"PDT", "-07:00"}};
    const QByteArray zone = parsed.zoneWritten.toUpper();
    // A numeric zone "+0200" is written as "+02:00", the form DateText keeps; an empty zone leaves
    // the moment without one.
    if (zone.startsWith('+') || zone.startsWith('-')) {
        parsed.moment.zone = zone.left(3) + ':' + zone.mid(3);
    } else if (!zone.isEmpty()) {
        const auto known = std::find_if(zones.begin(), zones.end(), [&](const auto &entry) { return entry.first == zone; });
        if (known == zones.end())
            return std::nullopt;
        parsed.moment.zone = known->second;
    }
    return parsed;
}

std::optional<qint64> subsecondNanoseconds(QStringView digits)
{
    const QStringView trimmed = digits.trimmed();
    // More than nine digits would go below a nanosecond, so they are refused, as are empty text
    // and any non-digit.
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return std::nullopt;
    qint64 nanoseconds = 0;
    for (QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        nanoseconds = nanoseconds * 10 + (c.unicode() - '0');
    }
    // Scaled to nine places: "5" gives 500000000 and "123" gives 123000000.
    for (qsizetype i = trimmed.size(); i < 9; ++i)
        nanoseconds *= 10;
    return nanoseconds;
}

namespace {

// A date that names a day, on its own clock, with the text's fraction of a second.
std::optional<RecordedDate> dayOf(const std::optional<DateText> &text)
{
    if (!text || !text->namesADay())
        return std::nullopt;
    RecordedDate day{text->date, text->time};
    // Only a text read to the second carries a fraction, and a lone separator gives none. Digits
    // past the ninth are cut off here so that subsecondNanoseconds does not refuse them, and an
    // unreadable fraction counts as zero.
    if (text->precision == DateText::Second && text->fraction.size() > 1)
        day.nanoseconds = subsecondNanoseconds(QString::fromLatin1(text->fraction.mid(1).left(9))).value_or(0);
    return day;
}

// An Exif date with its sub-seconds (which stand for the fraction wherever they can be read).
std::optional<RecordedDate> exifDate(const QVariantMap &exif, const QString &dateKey, const QString &subsecKey)
{
    std::optional<RecordedDate> date = dayOf(DateText::parse(exif.value(dateKey).toString().toLatin1()));
    if (!date)
        return date;
    // A sub-second entry that reads replaces the date text's own fraction; a missing or unreadable
    // one leaves that fraction in place.
    if (const std::optional<qint64> fraction = subsecondNanoseconds(exif.value(subsecKey).toString()))
        date->nanoseconds = *fraction;
    return date;
}

// An IPTC date ("20030830", the reader's form, "2003-08-30" or "2003:08:30") with its time
// ("102030+0200" or "10:20:30+02:00"; midnight without one).
std::optional<RecordedDate> iptcDate(const QVariant &dateValue, const QVariant &timeValue)
{
    QString date = dateValue.toString();
    // Separators are dropped so each accepted date form becomes eight digits. The time keeps only
    // its first six digits, so its zone is lost: "10:20:30+02:00" gives 10:20:30 on the date's own
    // clock, and a time without six leading digits gives midnight.
    date.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    QString time = timeValue.toString();
    time.remove(QLatin1Char(':'));
    static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}"));
    if (!eightDigits.match(date).hasMatch())
        return std::nullopt;
    const QString clock = sixDigits.match(time).hasMatch() ? time.left(6) : QStringLiteral("000000");
    // Rebuilt in the Exif form so that DateText::parse checks the ranges: "20030830" with "102030"
    // becomes "2003:08:30 10:20:30".
    const QString text = QStringLiteral("%1:%2:%3 %4:%5:%6")
                             .arg(date.mid(0, 4), date.mid(4, 2), date.mid(6, 2), clock.mid(0, 2), clock.mid(2, 2),
                                  clock.mid(4, 2));
    return dayOf(DateText::parse(text.toLatin1()));
}

} // namespace

std::optional<RecordedDate> recordedCaptureDate(const QVariantMap &properties)
{
    const QVariantMap exif = properties.value(kCGImagePropertyExifDictionary).toMap();
    const QVariantMap iptc = properties.value(kCGImagePropertyIPTCDictionary).toMap();
    const QVariantMap xmp = properties.value(kMCImagePropertyXMPDates).toMap();
    const QVariantMap png = properties.value(kCGImagePropertyPNGDictionary).toMap();
    // The order told in the header; each place is read only when those before it hold no day.
    const std::function<std::optional<RecordedDate>()> places[] = {
        [&] { return exifDate(exif, kCGImagePropertyExifDateTimeOriginal, kCGImagePropertyExifSubsecTimeOriginal); },
        [&] { return exifDate(exif, kCGImagePropertyExifDateTimeDigitized, kCGImagePropertyExifSubsecTimeDigitized); },
        [&] { return iptcDate(iptc.value(kCGImagePropertyIPTCDateCreated), iptc.value(kCGImagePropertyIPTCTimeCreated)); },
        [&] {
            return iptcDate(iptc.value(kCGImagePropertyIPTCDigitalCreationDate),
                            iptc.value(kCGImagePropertyIPTCDigitalCreationTime));
        },
        [&]() -> std::optional<RecordedDate> {
            // The XMP properties are tried in the order kXmpCaptureDateProperties lists them; the
            // first that names a day wins.
            for (const char *property : kXmpCaptureDateProperties)
                if (std::optional<RecordedDate> date =
                        dayOf(DateText::parse(xmp.value(QLatin1String(property)).toString().toLatin1())))
                    return date;
            return std::nullopt;
        },
        [&]() -> std::optional<RecordedDate> {
            const std::optional<PngDateText> text = PngDateText::parse(png.value(kCGImagePropertyPNGCreationTime).toString());
            // The zone read into the moment is not carried on, since dayOf passes on only the
            // date, the time and the fraction.
            return text ? dayOf(text->moment) : std::nullopt;
        },
    };
    for (const auto &place : places)
        if (std::optional<RecordedDate> date = place())
            return date;
    return std::nullopt;
}

QString recordedCaptureDateText(const QVariantMap &properties)
{
    const std::optional<RecordedDate> date = recordedCaptureDate(properties);
    if (!date)
        return {};
    // Written in the Exif form, zero-padded, without the fraction or any zone.
    return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", date->date.year(), date->date.month(), date->date.day(),
                             date->time.hour(), date->time.minute(), date->time.second());
}

QByteArray exifDateForm(QByteArray value)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}(T|$)"));
    // Unlike DateText::parse, this needs a full day ("YYYY-MM-DD" followed by "T" or the end), so
    // the writes at indexes 4 and 7 stay inside the text. The rest is kept, fraction and zone
    // included: "2003-08-30T10:20:30Z" becomes "2003:08:30 10:20:30Z".
    if (iso.match(QString::fromLatin1(value.left(11))).hasMatch()) {
        value[4] = ':';
        value[7] = ':';
        if (value.size() > 10)
            value[10] = ' ';
    }
    return value;
}

} // namespace platform

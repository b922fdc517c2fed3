#pragma once

// The one reading of the dates metadata keeps as text. Everything that asks when a photo was
// taken reads through it: the capture date the photo list groups and sorts by, which the date
// edits start from, and the dates a shift moves in the photo, each in its own form.
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace platform {

// An IPTC time stored without a zone ("154444"), as the property dictionary keeps it (one with
// a zone reads "154444+0200"): a local time of no known zone, which exiv2 would read as UTC.
// The metadata reader and writer keep it as it was, and a shift moves it without giving it one.
inline bool isZonelessIptcTime(QByteArrayView text)
{
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The zone of an IPTC time as the property dictionary keeps it ("154444+0200" gives "+0200", as
// does "154444.054+0200", with the fraction of a second some programs put there); empty for a
// time without one.
inline QByteArray iptcTimeZone(QByteArrayView text)
{
    const auto digits = [](QByteArrayView part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    qsizetype zone = 6;
    if (text.size() > 7 && text[6] == '.') {
        zone = 7;
        while (zone < text.size() && text[zone] >= '0' && text[zone] <= '9')
            ++zone;
        if (zone == 7)
            return {};
    }
    if (text.size() != zone + 5 || (text[zone] != '+' && text[zone] != '-') || !digits(text.first(6)) ||
        !digits(text.sliced(zone + 1)))
        return {};
    return text.sliced(zone).toByteArray();
}

// A date as metadata stores it: the Exif form "yyyy:MM:dd HH:mm:ss" or the ISO form
// "yyyy-MM-ddTHH:mm:ss" of XMP (a space for the "T" too), either with a fraction of a second
// (".52") and a zone ("Z", "+02:00", "+0200"), or coarser: without seconds ("2014:04:29 14:25"),
// a day, a month or a year alone, as XMP allows. Cameras and programs put either form in any
// place, the ISO one into the EXIF dates too.
struct DateText
{
    enum Precision { Year = 1, Month, Day, Minute, Second };
    Precision precision = Second;
    QDate date;
    QTime time;          // midnight when the text has none
    QByteArray fraction; // ".52"; empty: none
    QByteArray zone;     // "", "Z" or "+02:00" (one written "+0200" is read as "+02:00")
    bool iso = false;    // stored in the ISO form

    // The date `text` holds; none when it is no date in these forms (a day the month lacks, the
    // zeros of an unknown date, free text).
    static std::optional<DateText> parse(QByteArrayView text);

    // Whether it tells the day at least: a capture date (a year or a month alone is none).
    bool namesADay() const { return precision >= Day; }
};

// A PNG's "Creation Time": free text, most often in the form RFC 1123 gives a date, as the PNG
// standard recommends ("Sat, 14 Jul 2012 16:44:44 +0000"), or a date DateText reads. A text
// that is neither, or holds other than ASCII, is no date.
struct PngDateText
{
    DateText moment;
    bool rfc = false;       // RFC 1123 (else `moment` keeps its ISO or Exif form)
    bool weekday = false;   // RFC 1123: begins with the day of the week
    bool paddedDay = false; // RFC 1123: the day of the month in two digits
    QByteArray zoneWritten; // RFC 1123: the zone as written ("+0000", "GMT"); empty: none

    static std::optional<PngDateText> parse(const QString &text);
};

// The fraction of a second Exif sub-seconds hold ("SubSecTimeOriginal"), in nanoseconds. The
// digits are the fraction's own digits, 1 to 9 of them: "7" is .7 s, "70" .70 s, "123456"
// .123456 s. Spaces around them (some cameras pad the field) are no part of it; none for any
// other text (empty, a sign, more than nine digits).
std::optional<qint64> subsecondNanoseconds(QStringView digits);

// The moment a photo was taken as its property dictionary records it, on the clock it was
// written on (the zone left out, as Exif dates have none; midnight for a day alone), with its
// fraction of a second: the Exif sub-seconds stored beside the date, else the date text's own
// fraction ("2012-09-17T15:53:45.25-04:00").
struct RecordedDate
{
    QDate date;
    QTime time;
    qint64 nanoseconds = 0; // the fraction of the second, to the digits stored
};

// The XMP properties that keep the capture date (a copy of the original or the digitised date),
// as "prefix:name", in the order they are read.
inline constexpr const char *kXmpCaptureDateProperties[] = {"exif:DateTimeOriginal", "exif:DateTimeDigitized",
                                                            "photoshop:DateCreated", "xmp:CreateDate", "acdsee:DateTime"};

// The capture date of a photo's property dictionary, read with DateText from every place and
// form the date edits set, shift and remove it in. The first that holds a day, in this order
// (the one order of the whole program, the photo list's as the edits'):
//  1. Exif DateTimeOriginal, with SubSecTimeOriginal;
//  2. Exif DateTimeDigitized (the tool's CreateDate), with SubSecTimeDigitized;
//  3. IPTC DateCreated with TimeCreated;
//  4. IPTC DigitalCreationDate with DigitalCreationTime;
//  5. the XMP dates, in the order of kXmpCaptureDateProperties (kMCImagePropertyXMPDates);
//  6. last, a PNG's "Creation Time" text, where it reads as a date.
// Never the modification date (TIFF DateTime, xmp:ModifyDate): a photo holding only that has
// no capture date. None when the photo records none.
std::optional<RecordedDate> recordedCaptureDate(const QVariantMap &properties);

// The same as EXIF text, "yyyy:MM:dd HH:mm:ss" (no sub-seconds); empty when there is none.
QString recordedCaptureDateText(const QVariantMap &properties);

// A value in XMP's date form ("2019-07-01T12:00:00+02:00", or the date alone) in the EXIF
// form ("2019:07:01 12:00:00+02:00"); any other value as it is.
QByteArray exifDateForm(QByteArray value);

} // namespace platform

/*
 * Turns an image's property dictionary into an immutable snapshot of values, and formats that
 * snapshot as display text. A reload either reads the file through the process-wide reader
 * installed by setImageInfoReader or takes a dictionary already read. swapValues then copies the
 * current snapshot, applies one group's changes (main or extra), bumps its generation and
 * publishes it. Readers take the snapshot once through values() and use it without holding a lock,
 * so a reload never changes a value under them. The string methods map absent values to "Not
 * defined" and coded numbers to translated text, and properties() collects them as labelled rows.
 */
#include "app/model/MCFileInfo.h"

#include "platform/imageio/MCDateText.h"
#include "platform/imageio/MCImageProperties.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// Looks texts up under the "MCFileInfo" context, so the free functions here share the class's
// translations. notDefined and unknown build their text on each call, so they follow whatever
// translator is installed at that moment.
QString tr(const char *text) { return QCoreApplication::translate("MCFileInfo", text); }
QString notDefined() { return tr("Not defined"); }
QString unknown() { return tr("Unknown"); }

// Function-local statics are created on first use, and that initialization is itself thread-safe,
// so the lock and the reader exist before any caller reaches them.
std::mutex &readerLock()
{
    static std::mutex lock;
    return lock;
}
// Holds the reader installed by setImageInfoReader and is empty until one is installed. Read or
// write it only while readerLock() is held.
MCFileInfo::ImageInfoReader &installedReader() // guarded by readerLock()
{
    static MCFileInfo::ImageInfoReader reader;
    return reader;
}

// Copies the installed reader under the lock and calls the copy after releasing it. A slow file
// read then blocks neither setImageInfoReader nor other reads, and a reader replaced meanwhile
// stays alive for this call. With no reader the result is an empty map: a reload turns that into
// absent values, false flags and an unchanged aspect ratio.
QVariantMap readImageInfo(const QString &path)
{
    MCFileInfo::ImageInfoReader reader;
    {
        std::lock_guard guard(readerLock());
        reader = installedReader();
    }
    return reader ? reader(path) : QVariantMap();
}

// Returns the first candidate that is neither invalid nor null, so list order is the order of
// preference. If no candidate is present the result is an invalid QVariant.
QVariant firstPresent(std::initializer_list<QVariant> candidates)
{
    for (const QVariant &value : candidates)
        if (value.isValid() && !value.isNull())
            return value;
    return {};
}

// Both an invalid QVariant (a missing key) and a null one count as absent everywhere in this file.
bool present(const QVariant &value) { return value.isValid() && !value.isNull(); }

// The local date-time of a wall-clock reading. A time the local zone skips (the hour lost when
// daylight saving time begins) is read with the offset in force before the change, as clocks
// that were not yet set forward show it: 02:30 becomes 03:30 summer time.
std::optional<QDateTime> localDateTime(const QDate &calendarDate, const QTime &clockTime)
{
    // If either part is invalid the result is none, never a date at midnight or on some default
    // day.
    if (!calendarDate.isValid() || !clockTime.isValid())
        return std::nullopt;
    const QDateTime date(calendarDate, clockTime, Qt::LocalTime);
    if (date.isValid())
        return date;
    // Reached only when the local date-time is invalid. Trace for a zone at +1 h that moves to +2
    // h: 02:30 read as UTC is 02:30Z, the offset a day earlier is 3600 s, and 02:30Z minus 1 h is
    // 01:30Z, which is 03:30 in local summer time.
    const QDateTime asUTC(calendarDate, clockTime, Qt::UTC);
    const int offsetBefore = asUTC.addDays(-1).toLocalTime().offsetFromUtc();
    const QDateTime shifted = asUTC.addSecs(-offsetBefore).toLocalTime();
    // If even the shifted time is invalid, the result is none rather than an invalid date.
    if (!shifted.isValid())
        return std::nullopt;
    return shifted;
}

// A date-time of the Exif dictionary with its sub-seconds; none without it.
std::optional<QDateTime> exifDate(const QVariantMap &exif, const QString &dateKey, const QString &subsecKey)
{
    // Sub-seconds are added only when the date itself parses. QDateTime keeps whole milliseconds,
    // so nanoseconds are truncated: 123456789 ns adds 123 ms. An unreadable or missing sub-second
    // field leaves the parsed date as it is.
    std::optional<QDateTime> date = MCFileInfo::dateFromExifString(exif.value(dateKey).toString());
    if (date) // the digits are the fraction's: "70" is .70 s
        if (const std::optional<qint64> fraction = platform::subsecondNanoseconds(exif.value(subsecKey).toString()))
            *date = date->addMSecs(*fraction / 1000000);
    return date;
}

// A date-time of the Exif dictionary with its sub-seconds, else the TIFF date-time.
QVariant exifOrTiffDate(const QVariantMap &exif, const QVariantMap &tiff, const QString &dateKey, const QString &subsecKey)
{
    // The Exif field with its sub-seconds wins. The TIFF date-time is the fallback and carries no
    // sub-seconds. If neither is present the result is an invalid QVariant, which present() treats
    // as absent.
    if (std::optional<QDateTime> date = exifDate(exif, dateKey, subsecKey))
        return *date;
    if (std::optional<QDateTime> date = MCFileInfo::dateFromExifString(tiff.value(kCGImagePropertyTIFFDateTime).toString()))
        return *date;
    return {};
}

QString textOrNotDefined(const QVariant &value) { return present(value) ? value.toString() : notDefined(); }

// An absent value gives "Not defined". A present value is converted to a 64-bit integer and
// compared with each key in order: the first match gives its translated text, and no match gives
// `other`. For example, colorSpace 65535 gives "Uncalibrated" and colorSpace 2 gives "Unknown".
QString lookUp(const QVariant &value, std::initializer_list<std::pair<qint64, const char *>> table, const QString &other)
{
    if (!present(value))
        return notDefined();
    const qint64 number = value.toLongLong();
    for (const auto &[key, text] : table)
        if (key == number)
            return tr(text);
    return other;
}

// Splits decimal degrees into whole degrees, whole minutes and fractional seconds, then appends
// the reference text. For 37.7749: 37°, then 0.7749 × 60 = 46.494 gives 46', then 0.494 × 60 =
// 29.64''. Both the value and the reference must be present.
QString degreesMinutesSeconds(const QVariant &value, const QVariant &ref)
{
    if (!present(value) || !present(ref))
        return notDefined();
    const double v = value.toDouble();
    const double d = std::floor(v);
    const double m = std::floor((v - d) * 60.0);
    const double s = 60.0 * ((v - d) * 60.0 - m);
    return QString::asprintf("%.f%s %.f' %.2f'' ", d, "\u00B0", m, s) + ref.toString();
}

// Orientations 5 to 8 swap the two sides, so 4000 × 3000 at orientation 6 becomes 3000 × 4000. Any
// other or absent orientation keeps them, and an absent side becomes 0.
QSizeF rotated(const QVariant &a, const QVariant &b, const QVariant &orientation)
{
    const qint64 o = orientation.toLongLong();
    const double x = a.toDouble(), y = b.toDouble();
    return o >= 5 && o <= 8 ? QSizeF(y, x) : QSizeF(x, y);
}

} // namespace

// Starts with an empty snapshot, so values() never returns null, even before the first reload.
MCFileInfo::MCFileInfo(quint64 fileID) : m_fileID(fileID), m_values(std::make_shared<const Values>()) {}

// An invalid or null ID gives no info object. Any other value is read as an unsigned 64-bit
// number.
std::unique_ptr<MCFileInfo> MCFileInfo::infoWithID(const QVariant &fileID)
{
    if (!present(fileID))
        return nullptr;
    return std::make_unique<MCFileInfo>(fileID.toULongLong());
}

// The lock covers only the copy of the shared pointer. After that the caller holds a reference to
// a snapshot that later swaps never change.
std::shared_ptr<const MCFileInfo::Values> MCFileInfo::values() const
{
    std::lock_guard guard(m_valuesLock);
    return m_values;
}

void MCFileInfo::swapValues(const std::function<void(Values &)> &change)
{
    // Writers take turns, so two reloads of different groups never lose each other's values.
    std::lock_guard writing(m_reloadLock);
    // Builds the next snapshot from a copy of the current one, so fields the change does not set
    // keep their values. This is what lets the main and extra groups be reloaded separately. Each
    // publish raises the generation by exactly one.
    auto next = std::make_shared<Values>(*values());
    change(*next);
    ++next->generation;
    // The values lock is taken only for the pointer swap, so readers never wait while the change
    // runs.
    std::lock_guard guard(m_valuesLock);
    m_values = std::move(next);
}

// Replaces the reader used by every later reload from a path, across the process. A reload already
// under way keeps the copy it took.
void MCFileInfo::setImageInfoReader(ImageInfoReader reader)
{
    std::lock_guard guard(readerLock());
    installedReader() = std::move(reader);
}

// The text is parsed as Latin-1 bytes. An unparsable text, or one whose result fails namesADay,
// gives none; otherwise the date and time are read as local wall-clock time through localDateTime.
std::optional<QDateTime> MCFileInfo::dateFromExifString(const QString &text)
{
    const std::optional<platform::DateText> read = platform::DateText::parse(text.toLatin1());
    if (!read || !read->namesADay())
        return std::nullopt;
    return localDateTime(read->date, read->time);
}

void MCFileInfo::reloadMainPropertiesFromImageInfo(const QVariantMap &info)
{
    const QVariantMap exif = info.value(kCGImagePropertyExifDictionary).toMap();
    const QVariantMap tiff = info.value(kCGImagePropertyTIFFDictionary).toMap();
    const QVariantMap iptc = info.value(kCGImagePropertyIPTCDictionary).toMap();
    // A missing flag is stored as false rather than as absent, so the string methods can test it
    // with toBool.
    auto flag = [&info](const QString &key) { return present(info.value(key)) ? info.value(key) : QVariant(false); };
    swapValues([&](Values &v) {
        v.width = info.value(kCGImagePropertyPixelWidth);
        v.height = info.value(kCGImagePropertyPixelHeight);
        v.resolutionX = info.value(kCGImagePropertyDPIWidth);
        v.resolutionY = info.value(kCGImagePropertyDPIHeight);
        v.colorModel = info.value(kCGImagePropertyColorModel);
        v.colorSpace = exif.value(kCGImagePropertyExifColorSpace);
        v.depth = info.value(kCGImagePropertyDepth);
        v.hasAlpha = flag(kCGImagePropertyHasAlpha);
        v.isFloat = flag(kCGImagePropertyIsFloat);
        v.isIndexed = flag(kCGImagePropertyIsIndexed);
        v.orientation = info.value(kCGImagePropertyOrientation);
        v.profileName = info.value(kCGImagePropertyProfileName);
        // The original and digitized dates both fall back to the same TIFF date-time, so a file
        // with only a TIFF date gets it in both fields.
        v.dateTimeOriginal = exifOrTiffDate(exif, tiff, kCGImagePropertyExifDateTimeOriginal, kCGImagePropertyExifSubsecTimeOriginal);
        v.dateTimeDigitized = exifOrTiffDate(exif, tiff, kCGImagePropertyExifDateTimeDigitized, kCGImagePropertyExifSubsecTimeDigitized);
        // Cleared first, so a reload whose dictionary has no recorded capture date, or one that
        // fails localDateTime, drops the earlier date instead of keeping it.
        v.captureDate = QVariant();
        v.captureNanoseconds = 0;
        if (const std::optional<platform::RecordedDate> recorded = platform::recordedCaptureDate(info)) {
            if (const std::optional<QDateTime> date = localDateTime(recorded->date, recorded->time)) {
                // The date keeps only whole milliseconds, while captureNanoseconds keeps the full
                // count; exactCaptureDate hands out both.
                v.captureDate = date->addMSecs(recorded->nanoseconds / 1000000);
                v.captureNanoseconds = recorded->nanoseconds;
            }
        }
        v.rating = iptc.value(kCGImagePropertyIPTCStarRating);
        v.keywords = iptc.value(kCGImagePropertyIPTCKeywords);
        // Orientation above 4 swaps the sides: 4000 × 3000 gives the fraction 3000/4000 at
        // orientation 6, but 4000/3000 at orientation 1.
        const quint64 w = v.width.toULongLong(), h = v.height.toULongLong();
        if (w != 0 && h != 0) // otherwise the earlier ratio stays
            v.aspectRatioRotated = v.orientation.toLongLong() > 4 ? MCFraction::fractionWithNumerator(h, w)
                                                                   : MCFraction::fractionWithNumerator(w, h);
    });
}

void MCFileInfo::reloadExtraPropertiesFromImageInfo(const QVariantMap &info)
{
    const QVariantMap exif = info.value(kCGImagePropertyExifDictionary).toMap();
    const QVariantMap aux = info.value(kCGImagePropertyExifAuxDictionary).toMap();
    const QVariantMap tiff = info.value(kCGImagePropertyTIFFDictionary).toMap();
    const QVariantMap iptc = info.value(kCGImagePropertyIPTCDictionary).toMap();
    const QVariantMap gps = info.value(kCGImagePropertyGPSDictionary).toMap();
    const QVariantMap png = info.value(kCGImagePropertyPNGDictionary).toMap();
    swapValues([&](Values &v) {
        v.cameraFirmware = aux.value(kCGImagePropertyExifAuxFirmware);
        v.cameraLensModel = aux.value(kCGImagePropertyExifAuxLensModel);
        v.cameraMaker = tiff.value(kCGImagePropertyTIFFMake);
        v.cameraModel = tiff.value(kCGImagePropertyTIFFModel);
        // firstPresent takes the first present candidate, so IPTC is preferred over TIFF, and TIFF
        // over PNG. The owner below follows the same pattern, with the Exif aux owner name first.
        v.copyright = firstPresent({iptc.value(kCGImagePropertyIPTCCopyrightNotice), tiff.value(kCGImagePropertyTIFFCopyright),
                                    png.value(kCGImagePropertyPNGCopyright)});
        v.owner = firstPresent({aux.value(kCGImagePropertyExifAuxOwnerName), tiff.value(kCGImagePropertyTIFFArtist),
                                png.value(kCGImagePropertyPNGAuthor)});
        v.IPTCTitle = iptc.value(kCGImagePropertyIPTCObjectName);
        v.IPTCCaption = iptc.value(kCGImagePropertyIPTCCaptionAbstract);
        v.IPTCCity = iptc.value(kCGImagePropertyIPTCCity);
        v.IPTCCountry = iptc.value(kCGImagePropertyIPTCCountryPrimaryLocationName);
        v.IPTCProvince = iptc.value(kCGImagePropertyIPTCProvinceState);
        v.IPTCLocation = iptc.value(kCGImagePropertyIPTCSubLocation);
        v.digitalZoomRatio = exif.value(kCGImagePropertyExifDigitalZoomRatio);
        v.editingSoftware = tiff.value(kCGImagePropertyTIFFSoftware);
        v.exposureBias = exif.value(kCGImagePropertyExifExposureBiasValue);
        v.exposureIndex = exif.value(kCGImagePropertyExifExposureIndex);
        v.exposureMode = exif.value(kCGImagePropertyExifExposureMode);
        v.exposureProgram = exif.value(kCGImagePropertyExifExposureProgram);
        v.exposureTime = exif.value(kCGImagePropertyExifExposureTime);
        v.flash = exif.value(kCGImagePropertyExifFlash);
        v.FNumber = exif.value(kCGImagePropertyExifFNumber);
        // Without an F-number, the aperture value a is converted with f = 2^(a/2): a = 4 gives
        // f/4, and a = 5 gives about f/5.66. Aperture values not above 0, or not below 10000,
        // leave FNumber absent.
        if (!present(v.FNumber)) {
            const QVariant aperture = exif.value(kCGImagePropertyExifApertureValue);
            const double a = aperture.toDouble();
            if (present(aperture) && a > 0 && a < 10000)
                v.FNumber = std::pow(2.0, a / 2.0);
        }
        v.focalLength = exif.value(kCGImagePropertyExifFocalLength);
        // Only the last entry of the ISO list is kept. An empty or missing list leaves the rating
        // absent.
        const QVariantList iso = exif.value(kCGImagePropertyExifISOSpeedRatings).toList();
        v.ISOSpeedRating = iso.isEmpty() ? QVariant() : iso.last();
        v.lightSource = exif.value(kCGImagePropertyExifLightSource);
        v.meteringMode = exif.value(kCGImagePropertyExifMeteringMode);
        v.sceneCaptureType = exif.value(kCGImagePropertyExifSceneCaptureType);
        v.sensingMethod = exif.value(kCGImagePropertyExifSensingMethod);
        v.GPSAltitude = gps.value(kCGImagePropertyGPSAltitude);
        v.GPSAltitudeRef = gps.value(kCGImagePropertyGPSAltitudeRef);
        v.GPSLatitude = gps.value(kCGImagePropertyGPSLatitude);
        v.GPSLatitudeRef = gps.value(kCGImagePropertyGPSLatitudeRef);
        v.GPSLongitude = gps.value(kCGImagePropertyGPSLongitude);
        v.GPSLongitudeRef = gps.value(kCGImagePropertyGPSLongitudeRef);
    });
}

void MCFileInfo::reloadAllPropertiesFromImageInfo(const QVariantMap &imageInfo)
{
    // These are two separate swaps, so the generation rises by two. A reader between them can see
    // new main values together with old extra ones.
    reloadMainPropertiesFromImageInfo(imageInfo);
    reloadExtraPropertiesFromImageInfo(imageInfo);
}

// Each of these reads the file anew through the installed reader. reloadAllPropertiesFromURL reads
// once and passes the same dictionary to both groups.
void MCFileInfo::reloadMainPropertiesFromURL(const QString &path) { reloadMainPropertiesFromImageInfo(readImageInfo(path)); }
void MCFileInfo::reloadExtraPropertiesFromURL(const QString &path) { reloadExtraPropertiesFromImageInfo(readImageInfo(path)); }
void MCFileInfo::reloadAllPropertiesFromURL(const QString &path) { reloadAllPropertiesFromImageInfo(readImageInfo(path)); }

std::optional<QDateTime> MCFileInfo::dateTimeOriginal() const
{
    // An absent value gives none; a present one is converted with toDateTime.
    const QVariant date = values()->dateTimeOriginal;
    return present(date) ? std::optional<QDateTime>(date.toDateTime()) : std::nullopt;
}

std::optional<QDateTime> MCFileInfo::dateTimeDigitized() const
{
    const QVariant date = values()->dateTimeDigitized;
    return present(date) ? std::optional<QDateTime>(date.toDateTime()) : std::nullopt;
}

std::optional<QDateTime> MCFileInfo::captureDate() const
{
    const QVariant date = values()->captureDate;
    return present(date) ? std::optional<QDateTime>(date.toDateTime()) : std::nullopt;
}

std::optional<MCFileInfo::ExactDate> MCFileInfo::exactCaptureDate() const
{
    // Taking the snapshot once keeps the date and its nanoseconds from the same reload.
    const auto v = values();
    if (!present(v->captureDate))
        return std::nullopt;
    return ExactDate{v->captureDate.toDateTime(), v->captureNanoseconds};
}

QSizeF MCFileInfo::imageSizeRotated() const
{
    // One snapshot is used, so width, height and orientation always come from the same reload.
    const auto v = values();
    return rotated(v->width, v->height, v->orientation);
}

QSizeF MCFileInfo::imageDPIRotated() const
{
    const auto v = values();
    return rotated(v->resolutionX, v->resolutionY, v->orientation);
}

QString MCFileInfo::stringFromDate(const std::optional<QDateTime> &date)
{
    // None, or an invalid date, gives an empty string, not "Not defined".
    if (!date || !date->isValid())
        return {};
    // QLocale formatting is reentrant, so no shared formatter needs guarding.
    const QLocale locale;
    // A short time format without seconds gets them after the minutes: "HH:mm" becomes "HH:mm:ss",
    // and "h:mm AP" becomes "h:mm:ss AP".
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QLatin1String("ss")))
        timeFormat.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return mediumDateString(date->date()) + QLatin1Char(' ') + locale.toString(date->time(), timeFormat);
}

QString MCFileInfo::mediumDateString(const QDate &date)
{
    // Drops the weekday and its separator from the locale's long date format, then shortens the
    // month name. "dddd, MMMM d, yyyy" loses "dddd, " and becomes "MMM d, yyyy". The second
    // alternative removes a trailing weekday such as ", dddd", and trimmed() clears leftover
    // spaces.
    static const QRegularExpression weekday(QStringLiteral("dddd[,.]?\\s*|,?\\s*dddd"));
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return locale.toString(date, format.trimmed());
}

QString MCFileInfo::captureDateString() const
{
    const std::optional<QDateTime> date = captureDate();
    // captureDate() already filters out absent dates, so an empty result from stringFromDate can
    // only come from an invalid one.
    return date ? stringFromDate(date) : notDefined();
}

QString MCFileInfo::imageSizeString() const
{
    const QSizeF size = imageSizeRotated();
    // Only both sides being zero (an absent size) counts as undefined; one zero side still prints,
    // e.g. "0x3000". Sides are rounded to whole pixels.
    if (size.width() == 0 && size.height() == 0)
        return notDefined();
    return QString::asprintf("%.0fx%.0f", size.width(), size.height());
}

QString MCFileInfo::imageDPIString() const
{
    const QSizeF dpi = imageDPIRotated();
    // A zero side is shown as 72, and an absent resolution also converts to zero. So no DPI at all
    // gives "72.0x72.0".
    return QString::asprintf("%.1fx%.1f", dpi.width() == 0 ? 72.0 : dpi.width(), dpi.height() == 0 ? 72.0 : dpi.height());
}

QString MCFileInfo::aspectRatioString() const
{
    const std::optional<MCFraction> ratio = aspectRatioRotated();
    if (!ratio)
        return notDefined();
    return QStringLiteral("%1:%2").arg(ratio->numerator()).arg(ratio->denominator());
}

QString MCFileInfo::colorModelString() const
{
    const auto v = values();
    if (!present(v->colorModel))
        return notDefined();
    QString text = v->colorModel.toString();
    // Only a true alpha flag adds the suffix, e.g. "RGB + Alpha".
    if (v->hasAlpha.toBool())
        text += QStringLiteral(" + ") + tr("Alpha");
    return text;
}

QString MCFileInfo::colorSpaceString() const
{
    return lookUp(values()->colorSpace, {{1, "sRGB"}, {65535, "Uncalibrated"}}, unknown());
}

QString MCFileInfo::depthString() const
{
    const auto v = values();
    if (!present(v->depth))
        return notDefined();
    const quint64 depth = v->depth.toULongLong();
    // Floating point is checked before indexed, so a depth flagged as both shows as floating
    // point.
    if (v->isFloat.toBool())
        return tr("%1 bpc (Floating point)").arg(depth);
    if (v->isIndexed.toBool())
        return tr("%1 bpc (Indexed)").arg(depth);
    return tr("%1 bits per channel").arg(depth);
}

QString MCFileInfo::orientationString() const
{
    return lookUp(values()->orientation,
                  {{1, "1 (Normal)"}, {2, "2 (Normal, Flipped)"}, {3, "3 (Rotated 180°)"}, {4, "4 (Rotated 180°, Flipped)"},
                   {5, "5 (Rotated 90° CCW, Flipped)"}, {6, "6 (Rotated 90° CCW)"}, {7, "7 (Rotated 90° CW, Flipped)"},
                   {8, "8 (Rotated 90° CW)"}},
                  unknown());
}

QString MCFileInfo::ratingString() const
{
    const QVariant rating = values()->rating;
    const qint64 stars = rating.toLongLong();
    // Only ratings 1 to 5 give stars, one U+2605 per star, so 3 gives three stars. A rating of 0,
    // a negative one or anything above 5 counts as undefined.
    if (!present(rating) || stars < 1 || stars > 5)
        return notDefined();
    return QString(stars, QChar(0x2605));
}

QString MCFileInfo::keywordsString() const
{
    const QVariant keywords = values()->keywords;
    // The list is joined with commas: ["sea", "sun"] gives "sea, sun".
    return present(keywords) ? keywords.toStringList().join(QStringLiteral(", ")) : notDefined();
}

QString MCFileInfo::digitalZoomRatioString() const
{
    const QVariant ratio = values()->digitalZoomRatio;
    // A zero or negative ratio is shown as undefined rather than as 0.0.
    return present(ratio) && ratio.toDouble() > 0 ? QString::asprintf("%.1f", ratio.toDouble()) : notDefined();
}

QString MCFileInfo::exposureString() const
{
    const auto v = values();
    QString part;
    if (present(v->exposureTime)) {
        const double t = v->exposureTime.toDouble();
        // Times above a quarter second show as seconds with two decimals, so 0.5 gives "0.50 sec".
        // Shorter times show as a reciprocal, so 0.004 gives "1/250 sec". A zero or negative time
        // gives "Unknown" but is still joined with the F-number.
        if (t > 0.25)
            part = tr("%1 sec").arg(QString::asprintf("%.2f", t));
        else if (t > 0)
            part = tr("1/%1 sec").arg(QString::asprintf("%.0f", 1.0 / t));
        else
            part = unknown();
    }
    // With both parts the result reads like "1/250 sec at f/2.8". An F-number alone gives "f/2.8",
    // and with neither part the result is "Not defined".
    if (present(v->FNumber)) {
        const QString f = QString::asprintf("f/%.1f", v->FNumber.toDouble());
        return part.isEmpty() ? f : tr("%1 at %2").arg(part, f);
    }
    return part.isEmpty() ? notDefined() : part;
}

QString MCFileInfo::exposureTimeString() const
{
    const QVariant time = values()->exposureTime;
    if (!present(time))
        return notDefined();
    const double t = time.toDouble();
    // Uses the same thresholds as exposureString, but puts spaces around the slash ("1 / 250
    // sec"). Zero or negative time gives "Infinity".
    if (t > 0.25)
        return tr("%1 sec").arg(QString::asprintf("%.2f", t));
    if (t > 0)
        return tr("1 / %1 sec").arg(QString::asprintf("%.0f", 1.0 / t));
    return tr("Infinity");
}

QString MCFileInfo::focalLengthString() const
{
    const QVariant length = values()->focalLength;
    if (!present(length))
        return notDefined();
    // A present length of zero or below gives "Unknown" rather than "0.0 mm".
    return length.toDouble() > 0 ? tr("%1 mm").arg(QString::asprintf("%.1f", length.toDouble())) : unknown();
}

QString MCFileInfo::exposureBiasString() const
{
    const QVariant bias = values()->exposureBias;
    return present(bias) ? QString::asprintf("%.1f EV", bias.toDouble()) : notDefined();
}

QString MCFileInfo::exposureIndexString() const
{
    const QVariant index = values()->exposureIndex;
    return present(index) ? QString::asprintf("%.1f", index.toDouble()) : notDefined();
}

QString MCFileInfo::ISOSpeedRatingString() const
{
    const QVariant iso = values()->ISOSpeedRating;
    // The value is shown as its text after "ISO ", so 200 gives "ISO 200".
    return present(iso) ? QStringLiteral("ISO ") + iso.toString() : notDefined();
}

QString MCFileInfo::exposureModeString() const
{
    return lookUp(values()->exposureMode, {{0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}}, unknown());
}

QString MCFileInfo::exposureProgramString() const
{
    return lookUp(values()->exposureProgram,
                  {{0, "Not defined"}, {1, "Manual"}, {2, "Normal program"}, {3, "Aperture priority"}, {4, "Shutter priority"},
                   {5, "Creative program"}, {6, "Action program"}, {7, "Portrait mode"}, {8, "Landscape mode"}},
                  unknown());
}

QString MCFileInfo::meteringModeString() const
{
    return lookUp(values()->meteringMode,
                  {{1, "Average"}, {2, "CenterWeightedAverage"}, {3, "Spot"}, {4, "MultiSpot"}, {5, "Pattern"}, {6, "Partial"},
                   {255, "Other"}},
                  unknown());
}

QString MCFileInfo::lightSourceString() const
{
    return lookUp(values()->lightSource,
                  {{1, "Daylight"}, {2, "Flourescent"}, {3, "Tungsten (incandescent light)"}, {4, "Flash"},
                   {9, "Fine weather"}, {10, "Cloudy weather"}, {11, "Shade"},
                   {12, "Daylight fluorescent (D 5700 – 7100K)"}, {13, "Day white fluorescent (N 4600 – 5400K)"},
                   {14, "Cool white fluorescent (W 3900 – 4500K)"}, {15, "White fluorescent (WW 3200 – 3700K)"},
                   {17, "Standard Light A"}, {18, "Standard Light B"}, {19, "Standard Light C"}, {20, "D55"}, {21, "D65"},
                   {22, "D75"}, {23, "D50"}, {24, "ISO studio tungsten"}, {255, "Other"}},
                  unknown());
}

QString MCFileInfo::sensingMethodString() const
{
    return lookUp(values()->sensingMethod,
                  {{1, "Not defined"}, {2, "One-chip color area sensor"}, {3, "Two-chip color area sensor"},
                   {4, "Three-chip color area sensor"}, {5, "Color sequential area sensor"}, {7, "Trilinear sensor"},
                   {8, "Color sequential linear sensor"}},
                  unknown());
}

QString MCFileInfo::sceneCaptureTypeString() const
{
    return lookUp(values()->sceneCaptureType, {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}},
                  unknown());
}

QString MCFileInfo::flashString() const
{
    // The whole flash value must match a listed combination, and any other number gives "Unknown".
    // The flash methods below instead decode its bit fields one at a time.
    return lookUp(values()->flash,
                  {{0, "Flash did not fire"}, {1, "Flash fired"}, {5, "Strobe return light not detected"},
                   {7, "Strobe return light detected"}, {9, "Flash fired, compulsory flash mode"},
                   {13, "Flash fired, compulsory flash mode, return light not detected"},
                   {15, "Flash fired, compulsory flash mode, return light detected"},
                   {16, "Flash did not fire, compulsory flash mode"}, {24, "Flash did not fire, auto mode"},
                   {25, "Flash fired, auto mode"}, {29, "Flash fired, auto mode, return light not detected"},
                   {31, "Flash fired, auto mode, return light detected"}, {32, "No flash function"},
                   {65, "Flash fired, red-eye reduction mode"},
                   {69, "Flash fired, red-eye reduction mode, return light not detected"},
                   {71, "Flash fired, red-eye reduction mode, return light detected"},
                   {73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
                   {77, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
                   {79, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
                   {89, "Flash fired, auto mode, red-eye reduction mode"},
                   {93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
                   {95, "Flash fired, auto mode, return light detected, red-eye reduction mode"}},
                  unknown());
}

namespace {
// Shifts the flash value right by `shift` and masks it to read one bit field. Flash 25 (binary
// 11001) gives: bit 0 = 1, fired; bits 1–2 = 0, no return detection; bits 3–4 = 3, auto mode; bit
// 5 = 0, function present; bit 6 = 0, no red-eye. Each table below covers every value its mask
// allows, so unknown() is never the result here.
QString flashBits(const QVariant &flash, int shift, qint64 mask, std::initializer_list<std::pair<qint64, const char *>> table)
{
    if (!present(flash))
        return notDefined();
    // The masked number is passed as a present QVariant, so "Not defined" comes only from an
    // absent flash value.
    return lookUp((flash.toLongLong() >> shift) & mask, table, unknown());
}
} // namespace

QString MCFileInfo::flashFiredString() const { return flashBits(values()->flash, 0, 1, {{1, "Yes"}, {0, "No"}}); }

QString MCFileInfo::flashReturnString() const
{
    return flashBits(values()->flash, 1, 3,
                     {{0, "No strobe return detection function"}, {1, "Unknown"}, {2, "Strobe return light not detected"},
                      {3, "Strobe return light detected"}});
}

QString MCFileInfo::flashModeString() const
{
    return flashBits(values()->flash, 3, 3,
                     {{0, "Unknown"}, {1, "Compulsory flash firing"}, {2, "Compulsory flash suppression"}, {3, "Auto mode"}});
}

QString MCFileInfo::flashFunctionString() const
{
    return flashBits(values()->flash, 5, 1, {{1, "No flash function"}, {0, "Flash function present"}});
}

QString MCFileInfo::flashRedEyeModeString() const
{
    return flashBits(values()->flash, 6, 1, {{1, "Red-eye reduction supported"}, {0, "No red-eye reduction mode or unknown"}});
}

QString MCFileInfo::GPSAltitudeString() const
{
    const auto v = values();
    if (!present(v->GPSAltitude) || !present(v->GPSAltitudeRef))
        return notDefined();
    const QString value = QString::asprintf("%.2f", v->GPSAltitude.toDouble());
    // Both the value and the reference are required. A reference of 0 means above sea level and
    // any other number means below, so 12.5 with reference 1 gives "12.50 m below sea level".
    return v->GPSAltitudeRef.toLongLong() != 0 ? tr("%1 m below sea level").arg(value) : tr("%1 m above sea level").arg(value);
}

QString MCFileInfo::GPSLatitudeString() const
{
    const auto v = values();
    // Latitude and longitude share degreesMinutesSeconds, each with its own reference.
    return degreesMinutesSeconds(v->GPSLatitude, v->GPSLatitudeRef);
}

QString MCFileInfo::GPSLongitudeString() const
{
    const auto v = values();
    return degreesMinutesSeconds(v->GPSLongitude, v->GPSLongitudeRef);
}

QString MCFileInfo::profileNameString() const { return textOrNotDefined(values()->profileName); }
QString MCFileInfo::cameraMakerString() const { return textOrNotDefined(values()->cameraMaker); }
QString MCFileInfo::cameraModelString() const { return textOrNotDefined(values()->cameraModel); }
QString MCFileInfo::cameraLensModelString() const { return textOrNotDefined(values()->cameraLensModel); }
QString MCFileInfo::cameraFirmwareString() const { return textOrNotDefined(values()->cameraFirmware); }
QString MCFileInfo::editingSoftwareString() const { return textOrNotDefined(values()->editingSoftware); }
QString MCFileInfo::copyrightString() const { return textOrNotDefined(values()->copyright); }
QString MCFileInfo::ownerString() const { return textOrNotDefined(values()->owner); }
QString MCFileInfo::IPTCTitleString() const { return textOrNotDefined(values()->IPTCTitle); }
QString MCFileInfo::IPTCCaptionString() const { return textOrNotDefined(values()->IPTCCaption); }
QString MCFileInfo::IPTCCityString() const { return textOrNotDefined(values()->IPTCCity); }
QString MCFileInfo::IPTCCountryString() const { return textOrNotDefined(values()->IPTCCountry); }
QString MCFileInfo::IPTCProvinceString() const { return textOrNotDefined(values()->IPTCProvince); }
QString MCFileInfo::IPTCLocationString() const { return textOrNotDefined(values()->IPTCLocation); }

MCMutableOrderedDictionary MCFileInfo::properties() const
{
    // Each display method takes the current snapshot; a reload between two rows may mix
    // groups, which is harmless for a display and keeps the methods simple.
    const std::pair<const char *, QString (MCFileInfo::*)() const> rows[] = {
        {"Image size", &MCFileInfo::imageSizeString},
        {"Image DPI", &MCFileInfo::imageDPIString},
        {"Aspect Ratio", &MCFileInfo::aspectRatioString},
        {"Color model", &MCFileInfo::colorModelString},
        {"Color space", &MCFileInfo::colorSpaceString},
        {"Depth", &MCFileInfo::depthString},
        {"Profile name", &MCFileInfo::profileNameString},
        {"Orientation", &MCFileInfo::orientationString},
        {"Rating", &MCFileInfo::ratingString},
        {"Keywords", &MCFileInfo::keywordsString},
        {"Capture date", &MCFileInfo::captureDateString},
        {"Digital zoom ratio", &MCFileInfo::digitalZoomRatioString},
        {"Exposure", &MCFileInfo::exposureString},
        {"Focal length", &MCFileInfo::focalLengthString},
        {"Exposure bias", &MCFileInfo::exposureBiasString},
        {"ISO speed rating", &MCFileInfo::ISOSpeedRatingString},
        {"Flash fired", &MCFileInfo::flashFiredString},
        {"Exposure mode", &MCFileInfo::exposureModeString},
        {"Exposure program", &MCFileInfo::exposureProgramString},
        {"Metering mode", &MCFileInfo::meteringModeString},
        {"Light source", &MCFileInfo::lightSourceString},
        {"Sensing method", &MCFileInfo::sensingMethodString},
        {"Scene capture type", &MCFileInfo::sceneCaptureTypeString},
        {"Camera maker", &MCFileInfo::cameraMakerString},
        {"Camera model", &MCFileInfo::cameraModelString},
        {"Camera lens model", &MCFileInfo::cameraLensModelString},
        {"Camera firmware", &MCFileInfo::cameraFirmwareString},
        {"Editing software", &MCFileInfo::editingSoftwareString},
        {"Copyright", &MCFileInfo::copyrightString},
        {"Owner", &MCFileInfo::ownerString},
        {"IPTC Title", &MCFileInfo::IPTCTitleString},
        {"IPTC Caption", &MCFileInfo::IPTCCaptionString},
        {"IPTC City", &MCFileInfo::IPTCCityString},
        {"IPTC Country", &MCFileInfo::IPTCCountryString},
        {"IPTC Province/State", &MCFileInfo::IPTCProvinceString},
        {"IPTC Location", &MCFileInfo::IPTCLocationString},
        {"GPS Altitude", &MCFileInfo::GPSAltitudeString},
        {"GPS Latitude", &MCFileInfo::GPSLatitudeString},
        {"GPS Longitude", &MCFileInfo::GPSLongitudeString},
    };
    MCMutableOrderedDictionary dictionary;
    // Rows are added in table order, with the label translated at call time. Each row's text comes
    // from calling its display method through a member-function pointer.
    for (const auto &[label, method] : rows)
        dictionary.addObject((this->*method)(), tr(label));
    return dictionary;
}

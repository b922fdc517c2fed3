/*
 * Checks how MCFileInfo turns an image-properties map into typed values and display strings: the
 * top-level keys plus its Exif, TIFF, IPTC, GPS, PNG and XMP sub-maps. An info is reloaded either
 * whole or by one of two groups: "main", which holds the pixel size and the dates, and "extra",
 * which holds values such as the f-number. values() hands out one snapshot of both groups, which
 * the threaded tests poll while other threads reload. Dates are read through dateFromExifString in
 * several stored forms, with capture-date fallbacks across the metadata blocks. Property rows and
 * coded values are compared with fixed texts, and absent or out-of-range values read as "Not
 * defined" or "Unknown".
 */
#include "app/model/MCFileInfo.h"

#include "platform/imageio/MCImageProperties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace {

// A full photo: 4000x3000 pixels with orientation 6, which the tests expect to read as a rotated
// 3000x4000 image. It has metadata in every sub-dictionary, so most property rows get a value.
QVariantMap photo()
{
    return {
        {kCGImagePropertyPixelWidth, 4000},
        {kCGImagePropertyPixelHeight, 3000},
        {kCGImagePropertyOrientation, 6},
        {kCGImagePropertyDPIWidth, 300},
        {kCGImagePropertyColorModel, "RGB"},
        {kCGImagePropertyDepth, 8},
        {kCGImagePropertyHasAlpha, true},
        {kCGImagePropertyExifDictionary,
         QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2019:12:31 10:00:00"},
                     {kCGImagePropertyExifSubsecTimeOriginal, "50"},
                     {kCGImagePropertyExifExposureTime, 0.004},
                     {kCGImagePropertyExifFNumber, 8.0},
                     {kCGImagePropertyExifISOSpeedRatings, QVariantList{100, 200}},
                     {kCGImagePropertyExifFlash, 0x19},
                     {kCGImagePropertyExifColorSpace, 1}}},
        {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFCopyright, "TIFF (c)"}, {kCGImagePropertyTIFFMake, "Maker"}}},
        {kCGImagePropertyIPTCDictionary, QVariantMap{{kCGImagePropertyIPTCStarRating, 3}, {kCGImagePropertyIPTCKeywords, QStringList{"a", "b"}}}},
        {kCGImagePropertyGPSDictionary,
         QVariantMap{{kCGImagePropertyGPSLatitude, 48.0 + 51.0 / 60 + 30.24 / 3600}, {kCGImagePropertyGPSLatitudeRef, "N"},
                     {kCGImagePropertyGPSAltitude, 35.0}, {kCGImagePropertyGPSAltitudeRef, 1}}},
    };
}

} // namespace

TEST(FileInfo, LoadsBothGroupsWithTheirFallbacks)
{
    // An ID that is an invalid QVariant yields nullptr instead of an object.
    EXPECT_EQ(MCFileInfo::infoWithID(QVariant()), nullptr);
    const auto info = MCFileInfo::infoWithID(42);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->fileID(), 42u);
    info->reloadAllPropertiesFromImageInfo(photo());

    // The 4000x3000 size, swapped by orientation 6, gives 3000x4000. The ratio is then reduced to
    // 3:4 rather than kept as 3000:4000.
    EXPECT_EQ(info->aspectRatioRotated()->numerator(), 3u);
    EXPECT_EQ(info->aspectRatioRotated()->denominator(), 4u);
    EXPECT_EQ(info->imageSizeRotated(), QSizeF(3000, 4000));
    // The sub-second text "50" is the fraction .50, so 10:00:00 gains 500 ms, not 50.
    EXPECT_EQ(info->dateTimeOriginal()->time(), QTime(10, 0, 0, 500));
    // Only an original date was given, and it does not fill in the digitised one.
    EXPECT_FALSE(info->dateTimeDigitized().has_value());
    // The ISO list {100, 200} reads as 200.
    EXPECT_EQ(info->ISOSpeedRating().toInt(), 200);
    EXPECT_EQ(info->copyrightString(), "TIFF (c)");
    // The photo map sets no float flag, yet isFloat reads as a valid false instead of an invalid
    // value.
    EXPECT_EQ(info->values()->isFloat.toBool(), false);
    EXPECT_TRUE(info->values()->isFloat.isValid());

    // Only a TIFF date: both dates; aperture value 4 gives f/4; a zero size keeps the ratio.
    info->reloadAllPropertiesFromImageInfo(
        {{kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFDateTime, "2020:01:02 03:04:05"}}},
         {kCGImagePropertyExifDictionary,
          QVariantMap{{kCGImagePropertyExifApertureValue, 4.0}, {kCGImagePropertyExifSubsecTimeDigitized, "123"}}}});
    // With neither Exif date set, both dates fall back to the TIFF date. The digitised sub-seconds
    // "123" are not added to it, so both read exactly 03:04:05.
    EXPECT_EQ(info->dateTimeOriginal(), info->dateTimeDigitized());
    EXPECT_EQ(info->dateTimeOriginal()->time(), QTime(3, 4, 5));
    EXPECT_DOUBLE_EQ(info->FNumber().toDouble(), 4.0);
    EXPECT_EQ(info->aspectRatioRotated()->numerator(), 3u);
    EXPECT_FALSE(info->width().isValid());
    EXPECT_EQ(info->copyrightString(), "Not defined");

    // Only the extra group is reloaded. An aperture value of 0 leaves the f-number invalid rather
    // than yielding a number.
    info->reloadExtraPropertiesFromImageInfo(
        {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifApertureValue, 0.0}}}});
    EXPECT_FALSE(info->FNumber().isValid());

    // A sub-second string beside an Exif date holds the digits of the fraction.
    info->reloadMainPropertiesFromImageInfo(
        {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeDigitized, "2020:01:02 10:00:00"},
                                                      {kCGImagePropertyExifSubsecTimeDigitized, "123"}}}});
    // "123" is the fraction .123, which adds 123 ms.
    EXPECT_EQ(info->dateTimeDigitized()->time(), QTime(10, 0, 0, 123));

    // All of these must be rejected: empty text, words, an impossible month and day, a zeroed
    // date, and a year or a year and month alone.
    for (const char *bad : {"", "garbage", "2019:13:40 10:00:00", "0000:00:00 00:00:00", "2019", "2019:12"})
        EXPECT_FALSE(MCFileInfo::dateFromExifString(bad).has_value()) << bad;
    // The other forms a date is stored in read as its wall-clock time.
    for (const char *good : {"2019:12:31 10:00:00", "2019-12-31T10:00:00", "2019-12-31T10:00:00.5-05:00",
                             "2019:12:31 10:00:00+0200", "2019:12:31 10:00"})
        EXPECT_EQ(MCFileInfo::dateFromExifString(good), QDateTime(QDate(2019, 12, 31), QTime(10, 0, 0))) << good;
    // A date without a time reads as midnight of that day.
    EXPECT_EQ(MCFileInfo::dateFromExifString("2019:12:31"), QDateTime(QDate(2019, 12, 31), QTime(0, 0, 0)));
}

// The photo's capture date is the one it records: its Exif dates, else its IPTC ones, else its
// XMP one, else a PNG's creation time, each in whatever form it is stored (ISO, with a zone or a
// fraction, without seconds); a TIFF modification date is no capture date (the info panel shows
// none), though the original and digitised date-times fall back to it.
TEST(FileInfo, CaptureDateIsNeverTheModificationDate)
{
    // Exif original with sub-seconds plus a later digitised time. Where both are present, the
    // original wins.
    const QVariantMap exif{{kCGImagePropertyExifDateTimeOriginal, "2019:12:31 10:00:00"},
                           {kCGImagePropertyExifSubsecTimeOriginal, "50"},
                           {kCGImagePropertyExifDateTimeDigitized, "2019:12:31 11:00:00"}};
    const QVariantMap digitizedOnly{{kCGImagePropertyExifDateTimeDigitized, "2019:12:31 11:00:00"}};
    // A TIFF modification date only. It may fill the displayed original date-time but never the
    // capture date.
    const QVariantMap modified{{kCGImagePropertyTIFFDateTime, "2008:05:09 14:03:06"}};
    // IPTC date and time in compact form. The +0200 zone is dropped, so the time reads 10:20:30 on
    // the wall clock.
    const QVariantMap iptc{{kCGImagePropertyIPTCDateCreated, "20030830"}, {kCGImagePropertyIPTCTimeCreated, "102030+0200"},
                           {kCGImagePropertyIPTCDigitalCreationDate, "20040101"}};
    const QVariantMap iptcDateOnly{{kCGImagePropertyIPTCDateCreated, "2003-08-30"}};
    const QVariantMap iptcDigital{{kCGImagePropertyIPTCDigitalCreationDate, "20040101"},
                                  {kCGImagePropertyIPTCDigitalCreationTime, "12:13:14+01:00"}};
    // A year alone is no IPTC date, so its time is ignored too and no capture date results.
    const QVariantMap badIptc{{kCGImagePropertyIPTCDateCreated, "2003"}, {kCGImagePropertyIPTCTimeCreated, "102030"}};
    const QVariant xmp = QStringLiteral("2001:02:03 04:05:06");
    // The forms cameras and programs put into the Exif dates, read on their own clock.
    const QVariantMap isoZoned{{kCGImagePropertyExifDateTimeOriginal, "2014-04-29T14:25:26+02:00"}};
    const QVariantMap isoLocal{{kCGImagePropertyExifDateTimeOriginal, "2014-04-29T14:25:26"}};
    const QVariantMap fraction{{kCGImagePropertyExifDateTimeDigitized, "2014:04:29 14:25:26.52"}};
    const QVariantMap noSeconds{{kCGImagePropertyExifDateTimeOriginal, "2014:04:29 14:25"}};
    // Neither text is a usable date, so the lookup moves on to the IPTC block.
    const QVariantMap noDate{{kCGImagePropertyExifDateTimeOriginal, "0000:00:00 00:00:00"},
                             {kCGImagePropertyExifDateTimeDigitized, "2014:04"}};
    const QDateTime taken(QDate(2014, 4, 29), QTime(14, 25, 26));
    // A PNG's creation time, the last place read.
    const QVariantMap png{{kCGImagePropertyPNGCreationTime, "2009:11:11 11:11:11"}};
    const QVariantMap pngRfc{{kCGImagePropertyPNGCreationTime, "Sat, 14 Jul 2012 16:44:44 +0000"}};
    const QVariantMap pngWords{{kCGImagePropertyPNGCreationTime, "summer 2012"}};
    // One row per case. The PNG map is the last member and has a default, so rows without a PNG
    // block can leave it out.
    const struct
    {
        const char *what;
        QVariantMap exif, tiff, iptc;
        QVariant xmp;
        std::optional<QDateTime> expected;
        QVariantMap png = {};
    } cases[] = {
        {"Exif original in the ISO form, with a zone", isoZoned, modified, {}, {}, taken},
        {"Exif original in the ISO form", isoLocal, {}, {}, {}, taken},
        {"Exif digitised with a fraction", fraction, {}, {}, {}, taken.addMSecs(520)},
        {"Exif original without seconds", noSeconds, {}, {}, {}, QDateTime(QDate(2014, 4, 29), QTime(14, 25, 0))},
        {"Exif texts that are no date, beside IPTC", noDate, {}, iptc, {}, QDateTime(QDate(2003, 8, 30), QTime(10, 20, 30))},
        {"only a PNG creation time", {}, {}, {}, {}, QDateTime(QDate(2009, 11, 11), QTime(11, 11, 11)), png},
        {"a PNG creation time after XMP", {}, {}, {}, xmp, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), png},
        {"a PNG creation time after Exif", isoLocal, {}, {}, {}, taken, png},
        {"a PNG creation time as RFC 1123", {}, {}, {}, {}, QDateTime(QDate(2012, 7, 14), QTime(16, 44, 44)), pngRfc},
        {"a PNG creation time that is no date", {}, modified, {}, {}, std::nullopt, pngWords},
        {"Exif original, with its sub-seconds", exif, modified, iptc, xmp,
         QDateTime(QDate(2019, 12, 31), QTime(10, 0, 0, 500))},
        {"Exif digitised", digitizedOnly, modified, iptc, xmp, QDateTime(QDate(2019, 12, 31), QTime(11, 0, 0))},
        {"IPTC beside a modification date", {}, modified, iptc, xmp, QDateTime(QDate(2003, 8, 30), QTime(10, 20, 30))},
        {"IPTC date alone", {}, modified, iptcDateOnly, {}, QDateTime(QDate(2003, 8, 30), QTime(0, 0, 0))},
        {"IPTC digital creation", {}, {}, iptcDigital, {}, QDateTime(QDate(2004, 1, 1), QTime(12, 13, 14))},
        {"only XMP, beside a modification date", {}, modified, {}, xmp, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))},
        {"only a modification date", {}, modified, {}, {}, std::nullopt},
        {"an IPTC date that is none", {}, modified, badIptc, {}, std::nullopt},
        {"nothing", {}, {}, {}, {}, std::nullopt},
    };
    // One info is reused for every case, so each reload has to clear whatever the previous case
    // set.
    const auto info = MCFileInfo::infoWithID(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case passes all five blocks, empty ones included, so an empty map must count as
        // absent.
        info->reloadMainPropertiesFromImageInfo({{kCGImagePropertyExifDictionary, c.exif},
                                                 {kCGImagePropertyTIFFDictionary, c.tiff},
                                                 {kCGImagePropertyIPTCDictionary, c.iptc},
                                                 {kMCImagePropertyXMPDates, QVariantMap{{"xmp:CreateDate", c.xmp}}},
                                                 {kCGImagePropertyPNGDictionary, c.png}});
        EXPECT_EQ(info->captureDate(), c.expected);
        // The string is the capture date in stringFromDate's form, or "Not defined" when there is
        // none.
        EXPECT_EQ(info->captureDateString(), c.expected ? MCFileInfo::stringFromDate(c.expected) : "Not defined");
        if (c.exif.isEmpty() && !c.tiff.isEmpty()) { // the displayed date still falls back to it
            EXPECT_EQ(info->dateTimeOriginal(), QDateTime(QDate(2008, 5, 9), QTime(14, 3, 6)));
        }
    }
}

namespace {

// Runs with the local time zone set to `zone`, restoring the one before afterwards.
class LocalZone
{
public:
    // Records whether TZ was set and what it held before replacing it. The destructor can then
    // restore an unset TZ as unset rather than as an empty value.
    explicit LocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ"))
    {
        // tzset makes the C library reread TZ. Without it, local-time conversions would keep using
        // the previous zone.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_before;
};

} // namespace

// A wall-clock time in the hour skipped when summer time begins is a real photo's time
// (a camera not yet set forward): it reads as the moment it names by the old offset.
TEST(FileInfo, ExifTimesInTheSpringForwardGapReadShifted)
{
    struct Case
    {
        const char *zone, *text;
        QDateTime local;
    };
    // Berlin jumps from 02:00 to 03:00 on 28 March 2021, so 02:30 and 02:00 read as 03:30 and
    // 03:00. 01:59:59 is before the gap and stays unchanged. 31 October 02:30 lies in a repeated
    // hour, not a gap, so it stays 02:30. New York's gap on 14 March turns 02:15 into 03:15.
    const Case cases[] = {
        {"Europe/Berlin", "2021:03:28 02:30:00", QDateTime(QDate(2021, 3, 28), QTime(3, 30), Qt::LocalTime)},
        {"Europe/Berlin", "2021:03:28 02:00:00", QDateTime(QDate(2021, 3, 28), QTime(3, 0), Qt::LocalTime)},
        {"Europe/Berlin", "2021:03:28 01:59:59", QDateTime(QDate(2021, 3, 28), QTime(1, 59, 59), Qt::LocalTime)},
        {"Europe/Berlin", "2021:10:31 02:30:00", QDateTime(QDate(2021, 10, 31), QTime(2, 30), Qt::LocalTime)},
        {"America/New_York", "2021:03:14 02:15:00", QDateTime(QDate(2021, 3, 14), QTime(3, 15), Qt::LocalTime)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        LocalZone zone(c.zone);
        const std::optional<QDateTime> date = MCFileInfo::dateFromExifString(QString::fromLatin1(c.text));
        ASSERT_TRUE(date.has_value());
        // The expected value must itself be valid, or the UTC comparison below would prove
        // nothing.
        ASSERT_TRUE(c.local.isValid());
        EXPECT_EQ(date->toLocalTime().date(), c.local.date());
        EXPECT_EQ(date->toLocalTime().time(), c.local.time());
        // Both the wall clock and the instant are compared, since matching only one could hide an
        // offset error.
        EXPECT_EQ(date->toUTC(), c.local.toUTC());
    }
    // Berlin's offset before the jump is +01:00, so 02:30 names 01:30 UTC. That same instant is
    // 03:30 under the new +02:00 offset.
    LocalZone zone("Europe/Berlin");
    EXPECT_EQ(MCFileInfo::dateFromExifString("2021:03:28 02:30:00")->toUTC(),
              QDateTime(QDate(2021, 3, 28), QTime(1, 30), Qt::UTC));
}

TEST(FileInfo, PropertyRows)
{
    // An info that was never loaded still lists every row. Each reads "Not defined" except the
    // DPI, which defaults to 72 in both directions.
    MCFileInfo empty(1);
    const MCMutableOrderedDictionary none = empty.properties();
    // The count and the first and last keys pin down the row order as well as the row set.
    ASSERT_EQ(none.count(), 39);
    EXPECT_EQ(none.keyAtIndex(0), "Image size");
    EXPECT_EQ(none.keyAtIndex(38), "GPS Longitude");
    for (qint64 i = 0; i < none.count(); ++i) {
        const QString key = none.keyAtIndex(i);
        const QString value = none.objectAtIndex(i).toString();
        EXPECT_EQ(value, key == "Image DPI" ? "72.0x72.0" : "Not defined") << key.toStdString();
    }

    MCFileInfo info(2);
    info.reloadAllPropertiesFromImageInfo(photo());
    const MCMutableOrderedDictionary rows = info.properties();
    const std::pair<const char *, QString> expected[] = {
        {"Image size", "3000x4000"},
        {"Image DPI", "72.0x300.0"}, // rotated, and the missing vertical resolution reads as 72
        {"Aspect Ratio", "3:4"},
        {"Color model", "RGB + Alpha"},
        {"Color space", "sRGB"},
        {"Depth", "8 bits per channel"},
        {"Orientation", QString::fromUtf8("6 (Rotated 90° CCW)")},
        {"Rating", QString::fromUtf8("★★★")},
        {"Keywords", "a, b"},
        {"Exposure", "1/250 sec at f/8.0"},
        {"ISO speed rating", "ISO 200"},
        {"Flash fired", "Yes"},
        {"Camera maker", "Maker"},
        {"GPS Altitude", "35.00 m below sea level"},
        {"GPS Latitude", QString::fromUtf8("48° 51' 30.24'' N")},
        {"GPS Longitude", "Not defined"},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(rows.objectForKey(key).toString(), value) << key;
    // The flash value 0x19 gives a full description here and only the mode below, while the "Flash
    // fired" row above says just "Yes".
    EXPECT_EQ(info.flashString(), "Flash fired, auto mode");
    EXPECT_EQ(info.flashModeString(), "Auto mode");
    // The separate exposure-time string puts spaces around the slash, unlike the exposure row.
    EXPECT_EQ(info.exposureTimeString(), "1 / 250 sec");
}

TEST(FileInfo, CodedValues)
{
    // Each case sets one Exif key and reads one string accessor. Codes outside an accessor's table
    // read as "Unknown", "Other" or "Not defined" depending on the accessor. An exposure time of 0
    // reads as "Infinity" and a focal length of 0 as "Unknown".
    struct Case
    {
        QString exifKey;
        QVariant value;
        // A pointer to the const accessor under test, so one loop can check every accessor.
        QString (MCFileInfo::*method)() const;
        QString text;
    } cases[] = {
        {kCGImagePropertyExifColorSpace, 65535, &MCFileInfo::colorSpaceString, "Uncalibrated"},
        {kCGImagePropertyExifColorSpace, 2, &MCFileInfo::colorSpaceString, "Unknown"},
        {kCGImagePropertyExifMeteringMode, 0, &MCFileInfo::meteringModeString, "Unknown"},
        {kCGImagePropertyExifMeteringMode, 255, &MCFileInfo::meteringModeString, "Other"},
        {kCGImagePropertyExifLightSource, 2, &MCFileInfo::lightSourceString, "Flourescent"},
        {kCGImagePropertyExifLightSource, 16, &MCFileInfo::lightSourceString, "Unknown"},
        {kCGImagePropertyExifExposureProgram, 0, &MCFileInfo::exposureProgramString, "Not defined"},
        {kCGImagePropertyExifExposureProgram, 3, &MCFileInfo::exposureProgramString, "Aperture priority"},
        {kCGImagePropertyExifSensingMethod, 6, &MCFileInfo::sensingMethodString, "Unknown"},
        {kCGImagePropertyExifSceneCaptureType, 3, &MCFileInfo::sceneCaptureTypeString, "Night scene"},
        {kCGImagePropertyExifExposureTime, 2.0, &MCFileInfo::exposureString, "2.00 sec"},
        {kCGImagePropertyExifExposureTime, 0.0, &MCFileInfo::exposureTimeString, "Infinity"},
        {kCGImagePropertyExifFocalLength, 50, &MCFileInfo::focalLengthString, "50.0 mm"},
        {kCGImagePropertyExifFocalLength, 0, &MCFileInfo::focalLengthString, "Unknown"},
        {kCGImagePropertyExifFlash, 0x10, &MCFileInfo::flashFiredString, "No"},
        {kCGImagePropertyExifFlash, 0x20, &MCFileInfo::flashFunctionString, "No flash function"},
        {kCGImagePropertyExifFlash, 0x07, &MCFileInfo::flashReturnString, "Strobe return light detected"},
        {kCGImagePropertyExifFlash, 0x41, &MCFileInfo::flashRedEyeModeString, "Red-eye reduction supported"},
        {kCGImagePropertyExifFlash, 3, &MCFileInfo::flashString, "Unknown"},
        {kCGImagePropertyExifDigitalZoomRatio, 0, &MCFileInfo::digitalZoomRatioString, "Not defined"},
        {kCGImagePropertyExifExposureBiasValue, -0.7, &MCFileInfo::exposureBiasString, "-0.7 EV"},
    };
    for (const Case &c : cases) {
        // A fresh info for each case, so no value from an earlier case can carry over.
        MCFileInfo info(1);
        info.reloadAllPropertiesFromImageInfo({{kCGImagePropertyExifDictionary, QVariantMap{{c.exifKey, c.value}}}});
        EXPECT_EQ((info.*c.method)(), c.text) << c.exifKey.toStdString() << " " << c.value.toString().toStdString();
    }

    // Cases whose keys sit at the top level or in the IPTC block. They cover the depth suffixes
    // for float and indexed data, orientation 9 and rating 6 out of range, empty keywords as an
    // empty string, and a DPI height of 0 shown as 72.
    struct TopCase
    {
        QVariantMap info;
        QString (MCFileInfo::*method)() const;
        QString text;
    } top[] = {
        {{{kCGImagePropertyDepth, 16}, {kCGImagePropertyIsFloat, true}}, &MCFileInfo::depthString, "16 bpc (Floating point)"},
        {{{kCGImagePropertyDepth, 8}, {kCGImagePropertyIsIndexed, true}}, &MCFileInfo::depthString, "8 bpc (Indexed)"},
        {{{kCGImagePropertyOrientation, 9}}, &MCFileInfo::orientationString, "Unknown"},
        {{{kCGImagePropertyIPTCDictionary, QVariantMap{{kCGImagePropertyIPTCStarRating, 6}}}}, &MCFileInfo::ratingString, "Not defined"},
        {{{kCGImagePropertyIPTCDictionary, QVariantMap{{kCGImagePropertyIPTCKeywords, QStringList{}}}}}, &MCFileInfo::keywordsString, ""},
        {{{kCGImagePropertyDPIWidth, 240}, {kCGImagePropertyDPIHeight, 0}}, &MCFileInfo::imageDPIString, "240.0x72.0"},
    };
    for (const TopCase &c : top) {
        MCFileInfo info(1);
        info.reloadAllPropertiesFromImageInfo(c.info);
        EXPECT_EQ((info.*c.method)(), c.text);
    }
}

TEST(FileInfo, ReloadOnWorkerWhileReading)
{
    MCFileInfo info(7);
    // setImageInfoReader is static, so this reader serves every info; it is reset to nullptr once
    // the worker ends.
    MCFileInfo::setImageInfoReader([](const QString &path) {
        // The two maps differ but always sum to 7000. A snapshot mixing one read's width with the
        // other's height would sum to 6000 or 8000 instead.
        return path == "portrait" ? QVariantMap{{kCGImagePropertyPixelWidth, 3000}, {kCGImagePropertyPixelHeight, 4000}}
                                  : QVariantMap{{kCGImagePropertyPixelWidth, 4000}, {kCGImagePropertyPixelHeight, 3000}};
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i)
            info.reloadAllPropertiesFromURL(i % 2 ? "portrait" : "landscape");
        done = true;
    });
    int mixed = 0;
    // Polls until the worker ends; each values() call is one snapshot.
    while (!done) {
        const auto v = info.values(); // one snapshot: width and height always belong together
        // An invalid width means nothing has been read yet, so it is skipped.
        if (v->width.isValid() && v->width.toInt() + v->height.toInt() != 7000)
            ++mixed;
    }
    worker.join();
    MCFileInfo::setImageInfoReader(nullptr);
    EXPECT_EQ(mixed, 0);
    info.reloadAllPropertiesFromURL("anything");
    EXPECT_FALSE(info.width().isValid()); // no reader: nothing read, the group is cleared
}

TEST(FileInfo, MediumDateAndTimeStyles)
{
    // The default locale is saved and restored, because setDefault changes it for the whole
    // process.
    const QLocale saved;
    const QDateTime date(QDate(2019, 12, 31), QTime(23, 30, 5), Qt::LocalTime);
    struct Case
    {
        const char *locale;
        const char *date;
        const char *time;
    } cases[] = {{"en_US", "Dec 31, 2019", "11:30:05"}, {"de_DE", "31. Dez. 2019", "23:30:05"}, {"en_GB", "31 Dec 2019", "23:30:05"}};
    for (const Case &c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        EXPECT_EQ(MCFileInfo::mediumDateString(date.date()), QString::fromUtf8(c.date)) << c.locale;
        const QString text = MCFileInfo::stringFromDate(date);
        // stringFromDate starts with the medium date and a space, and the time follows.
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.date) + ' ')) << text.toStdString();
        EXPECT_TRUE(text.contains(c.time)) << text.toStdString();
    }
    QLocale::setDefault(saved);
    // A missing date gives an empty string, not "Not defined".
    EXPECT_TRUE(MCFileInfo::stringFromDate(std::nullopt).isEmpty());
}

TEST(FileInfo, ConcurrentReloadsOfTheTwoGroupsKeepBoth)
{
    MCFileInfo info(8);
    constexpr int kRounds = 3000;
    // One thread reloads only the main group with width i; the other reloads only the extra group
    // with f-number i. Each counts up to 3000.
    std::thread main([&] {
        for (int i = 1; i <= kRounds; ++i)
            info.reloadMainPropertiesFromImageInfo({{kCGImagePropertyPixelWidth, i}});
    });
    std::thread extra([&] {
        for (int i = 1; i <= kRounds; ++i)
            info.reloadExtraPropertiesFromImageInfo({{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifFNumber, i}}}});
    });
    // A reload that overwrote the other group with stale values would make a value go back.
    int width = 0, fNumber = 0, wentBack = 0;
    // Polls until both values reach kRounds, capped at 200000 reads so that a slow thread cannot
    // hang the test.
    for (int n = 0; n < 200000 && (width < kRounds || fNumber < kRounds); ++n) {
        const auto v = info.values();
        const int w = v->width.toInt(), f = v->FNumber.toInt();
        // Both values only rise, so any drop counts as a reload that wrote back a stale copy of
        // the group it did not load.
        wentBack += (w < width) + (f < fNumber);
        width = std::max(width, w);
        fNumber = std::max(fNumber, f);
    }
    main.join();
    extra.join();
    EXPECT_EQ(wentBack, 0);
    // Once both threads end, each group holds its own last value.
    EXPECT_EQ(info.width().toInt(), kRounds);
    EXPECT_EQ(info.FNumber().toInt(), kRounds);
}

// Sub-seconds are the digits of the fraction, whatever their count ("70" is .70 s, "123456"
// .123456 s), in the dates the info panel shows, the capture date the photo list sorts by, and
// the exact capture date the file dates are set to.
TEST(FileInfo, SubSecondsAreTheDigitsOfTheFraction)
{
    // Each row gives the sub-second text, the milliseconds the dates keep and the nanoseconds the
    // exact date keeps. Milliseconds are truncated, so "123456" keeps 123 and "999999" keeps 999.
    // "junk" adds nothing.
    const struct
    {
        const char *digits;
        int milliseconds;
        qint64 nanoseconds;
    } cases[] = {{"7", 700, 700000000}, {"70", 700, 700000000}, {"123", 123, 123000000}, {"123456", 123, 123456000},
                 {"999999", 999, 999999000}, {"junk", 0, 0}};
    const auto info = MCFileInfo::infoWithID(8);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.digits);
        info->reloadMainPropertiesFromImageInfo(
            {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2013:05:10 15:21:35"},
                                                          {kCGImagePropertyExifSubsecTimeOriginal, c.digits},
                                                          {kCGImagePropertyExifDateTimeDigitized, "2013:05:10 15:21:35"},
                                                          {kCGImagePropertyExifSubsecTimeDigitized, c.digits}}}});
        const QDateTime expected(QDate(2013, 5, 10), QTime(15, 21, 35, c.milliseconds));
        EXPECT_EQ(info->dateTimeOriginal(), expected);
        EXPECT_EQ(info->dateTimeDigitized(), expected);
        EXPECT_EQ(info->captureDate(), expected);
        // exactCaptureDate pairs the millisecond date with the full fraction in nanoseconds, so
        // "123456" gives 123 ms and 123456000 ns.
        const std::optional<MCFileInfo::ExactDate> exact = info->exactCaptureDate();
        ASSERT_TRUE(exact.has_value());
        EXPECT_EQ(exact->date, expected);
        EXPECT_EQ(exact->nanoseconds, c.nanoseconds);
    }
    // An empty map leaves no capture date, and so no exact date either.
    info->reloadMainPropertiesFromImageInfo({});
    EXPECT_FALSE(info->exactCaptureDate().has_value());
}

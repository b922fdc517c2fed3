#include "platform/imageio/MCDateText.h"
#include "platform/imageio/MCImageProperties.h"

#include <gtest/gtest.h>

#include <optional>

// Exif sub-seconds are the digits of the fraction, however many the camera writes: "70" is
// .70 s, never 70 ms.
TEST(SubSeconds, TheDigitsAreTheFractionsOwn)
{
    const struct
    {
        const char *digits;
        std::optional<qint64> nanoseconds;
    } cases[] = {
        {"7", 700000000},         {"70", 700000000},        {"07", 70000000},       {"123", 123000000},
        {"123456", 123456000},    {"123456789", 123456789}, {" 70 ", 700000000},    {"000", 0},
        {"", std::nullopt},       {"  ", std::nullopt},     {"1234567890", std::nullopt},
        {"-5", std::nullopt},     {"7a", std::nullopt},     {"1 2", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(platform::subsecondNanoseconds(QString::fromLatin1(c.digits)), c.nanoseconds);
    }
}

// The capture date carries its fraction of a second: the Exif sub-seconds beside the date (of
// the date they belong to), else the fraction the date text holds.
TEST(SubSeconds, TheCaptureDateCarriesItsFraction)
{
    auto exif = [](const char *date, const char *subsec) {
        QVariantMap map{{kCGImagePropertyExifDateTimeOriginal, date}};
        if (subsec)
            map.insert(kCGImagePropertyExifSubsecTimeOriginal, subsec);
        return QVariantMap{{kCGImagePropertyExifDictionary, map}};
    };
    const struct
    {
        const char *what;
        QVariantMap properties;
        qint64 nanoseconds;
    } cases[] = {
        {"one digit", exif("2012:12:22 19:40:02", "7"), 700000000},
        {"two digits, as Nikon writes them", exif("2012:12:22 19:40:02", "70"), 700000000},
        {"three digits", exif("2012:12:22 19:40:02", "123"), 123000000},
        {"six digits", exif("2012:12:22 19:40:02", "123456"), 123456000},
        {"none", exif("2012:12:22 19:40:02", nullptr), 0},
        {"sub-seconds that are no digits", exif("2012:12:22 19:40:02", "n/a"), 0},
        {"the text's own fraction", exif("2012:12:22 19:40:02.25", nullptr), 250000000},
        {"the sub-seconds before the text's fraction", exif("2012:12:22 19:40:02.25", "5"), 500000000},
        {"the digitised date's own sub-seconds",
         {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeDigitized, "2012:12:22 19:40:02"},
                                                       {kCGImagePropertyExifSubsecTimeDigitized, "04"},
                                                       {kCGImagePropertyExifSubsecTimeOriginal, "9"}}}},
         40000000},
        {"an XMP date with a fraction and a zone",
         {{kMCImagePropertyXMPDates, QVariantMap{{"exif:DateTimeOriginal", "2012-09-17T15:53:45.25-04:00"}}}},
         250000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<platform::RecordedDate> date = platform::recordedCaptureDate(c.properties);
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(date->nanoseconds, c.nanoseconds);
    }
}

// The zone of an IPTC time as the property dictionary keeps it, also behind a fraction of a
// second some programs store there; none for a time without one or for other text.
TEST(IptcTime, TheZoneIsReadBehindAFraction)
{
    const struct
    {
        const char *stored;
        const char *zone;
    } cases[] = {
        {"154444+0200", "+0200"}, {"135926.054-0600", "-0600"}, {"135926.5+0000", "+0000"}, {"154444", ""},
        {"135926.054", ""},       {"154444+02", ""},            {"1544.4+0200", ""},        {"135926.-0600", ""},
        {"15:44:44+02:00", ""},   {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::iptcTimeZone(c.stored), QByteArray(c.zone)) << c.stored;
}

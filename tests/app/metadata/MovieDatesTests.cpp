// The dates a movie keeps in its own structure under an edit of the capture date, from the bytes of
// made files: the clock the headers follow, told by how they relate to the EXIF date, and what a
// set and a shift write on each; a moment a header of 32 bits cannot hold, and a header counted
// from 1970 by a writer that took the wrong zero.
#include "app/metadata/MCMovieDates.h"

#include "app/metadata/MCMetadataManager.h"

#include "tests/support/MovieShapes.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace testsupport::movieshapes;
using moviedates::HeaderClock;

TagInfo exifTag(const char *name, const QByteArray &value)
{
    TagInfo tag;
    tag.group[0] = "EXIF";
    tag.group[1] = "ExifIFD";
    tag.group[2] = "Time";
    tag.name = name;
    tag.value = tag.num = value;
    return tag;
}

// The photo's reading: its EXIF capture date (none where empty) with the zone it states.
QList<TagInfo> readingWith(const QByteArray &captured, const QByteArray &zone)
{
    QList<TagInfo> tags;
    if (!captured.isEmpty())
        tags << exifTag("DateTimeOriginal", captured);
    if (!zone.isEmpty())
        tags << exifTag("OffsetTimeOriginal", zone);
    return tags;
}

// A sequence whose headers hold `moment` (UTC), counted from 1904 (or from 1970).
MovieShape sequenceAt(const QDateTime &moment, bool from1970 = false)
{
    MovieShape shape = sequenceShape(1);
    shape.created = quint32(moment.toSecsSinceEpoch() + (from1970 ? 0 : 2082844800));
    return shape;
}

quint64 headerValue(const QByteArray &bytes)
{
    quint64 value = 0;
    for (char byte : bytes)
        value = value << 8 | quint8(byte);
    return value;
}

} // namespace

TEST(MovieDatesTest, TheHeadersFollowTheClockTheyAreNearerToTheExifDateOn)
{
    const QDateTime utc(QDate(2018, 2, 21), QTime(11, 8, 56), Qt::UTC);
    const struct
    {
        const char *what;
        QDateTime header;
        QByteArray captured, zone;
        HeaderClock clock;
    } cases[] = {
        {"the EXIF date in UTC", utc, "2018:02:21 12:08:56", "+01:00", HeaderClock::Utc},
        {"the EXIF date's wall clock", utc.addSecs(3600), "2018:02:21 12:08:56", "+01:00", HeaderClock::WallClock},
        {"a moment after it in UTC (the file written later)", utc.addSecs(20), "2018:02:21 12:08:56", "+01:00", HeaderClock::Utc},
        {"a moment after its wall clock", utc.addSecs(3620), "2018:02:21 12:08:56", "+01:00", HeaderClock::WallClock},
        {"a photo taken in UTC", utc, "2018:02:21 11:08:56", "+00:00", HeaderClock::Utc},
        {"no EXIF date", utc.addSecs(3600), "", "", HeaderClock::Utc},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = movieFile(sequenceAt(c.header));
        const QList<MCIsoMediaContent::MovieDate> dates = MCIsoMediaContent::movieDatesOf(file).value_or(QList<MCIsoMediaContent::MovieDate>());
        ASSERT_EQ(dates.size(), 6);
        EXPECT_EQ(moviedates::headerClock(file, dates, readingWith(c.captured, c.zone)), c.clock);
    }
}

TEST(MovieDatesTest, EachHeaderTakesTheEditOnItsOwnClockAndWithinItsField)
{
    const QDateTime utc(QDate(2018, 2, 21), QTime(11, 8, 56), Qt::UTC);
    const QDateTime wall = utc.addSecs(3600);
    const QList<TagInfo> zoned = readingWith("2018:02:21 12:08:56", "+01:00");
    const MCMetadataWritePlan noShift({}, zoned);
    const MCMetadataWritePlan forwards({{kMCMetadataCaptureDateShiftKey.toUtf8(), {"0", "0", "0", "13", "0", "0"}}}, zoned);
    const struct
    {
        const char *what;
        MovieShape shape;
        const MCMetadataWritePlan &plan;
        std::optional<QByteArray> set;
        std::optional<quint64> header; // the headers' value afterwards; none: the edit cannot write it
    } cases[] = {
        {"a set, on UTC: in the zone the photo states", sequenceAt(utc), noShift, QByteArray("2021:06:07 08:09:10"),
         quint64(QDateTime(QDate(2021, 6, 7), QTime(7, 9, 10), Qt::UTC).toSecsSinceEpoch() + 2082844800)},
        {"a set, on the wall clock: as it reads", sequenceAt(wall), noShift, QByteArray("2021:06:07 08:09:10"),
         quint64(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC).toSecsSinceEpoch() + 2082844800)},
        {"a shift across a day, on the wall clock", sequenceAt(wall), forwards, {},
         quint64(wall.addSecs(13 * 3600).toSecsSinceEpoch() + 2082844800)},
        {"a shift, counted from 1970 as the file was", sequenceAt(utc, true), forwards, {},
         quint64(utc.addSecs(13 * 3600).toSecsSinceEpoch())},
        {"a set past what 32 bits count to", sequenceAt(utc), noShift, QByteArray("2041:01:01 00:00:00"), {}},
        {"the same in a header of 64 bits",
         [&] {
             MovieShape shape = sequenceAt(utc);
             shape.version1 = true;
             return shape;
         }(),
         noShift, QByteArray("2041:01:01 00:00:00"),
         quint64(QDateTime(QDate(2040, 12, 31), QTime(23, 0, 0), Qt::UTC).toSecsSinceEpoch() + 2082844800)},
        {"no date, set", sequenceAt(QDateTime::fromSecsSinceEpoch(-2082844800, Qt::UTC)), noShift,
         QByteArray("2021:06:07 08:09:10"), quint64(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = movieFile(c.shape);
        QString message;
        const std::optional<QList<QByteArray>> dates = moviedates::changedDates(file, c.plan, false, c.set, zoned, &message);
        ASSERT_EQ(dates.has_value(), c.header.has_value()) << message.toStdString();
        if (!dates) {
            EXPECT_TRUE(message.contains(QLatin1String("QuickTime:CreateDate"))) << message.toStdString();
            continue;
        }
        // No date changes: nothing to write.
        if (*c.header == 0) {
            EXPECT_TRUE(dates->isEmpty());
            continue;
        }
        ASSERT_EQ(dates->size(), 6);
        for (const QByteArray &date : *dates) {
            EXPECT_EQ(date.size(), c.shape.version1 ? 8 : 4);
            EXPECT_EQ(headerValue(date), *c.header);
        }
    }
}

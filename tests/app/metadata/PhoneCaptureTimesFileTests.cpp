// A phone keeps the moment of capture in places of its own: a Samsung its capture time in UTC in
// a block after the picture (a HEIF: in a box of its own), beside the motion photo's clip and the
// country code; a Sony in two blocks of its maker note. The capture date's removal writes that
// time as no date and a shift moves it with the photo's other dates, in its own bytes: every
// other block stays byte for byte, and where the time cannot be written alone the photo is left
// as it was, the place named.
#include "app/metadata/MCSamsungTrailer.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class PhoneCaptureTimesFileTest : public ExifToolFileTest
{
protected:
    PhoneCaptureTimesFileTest() : ExifToolFileTest(QStringLiteral("phone-times")) {}

    // A small photo named `name` holding the capture date 2024:01:12 21:38:53 and, after the
    // picture or in its own box, `blocks`: a JPEG made here, a HEIF of a Samsung phone's picture.
    QString phonePhoto(const QString &name, const QByteArray &blocks)
    {
        const QString path = name.endsWith(QLatin1String(".heic")) ? m_folder + QLatin1Char('/') + name : makeSmallPhoto(name);
        if (path.isEmpty() || (name.endsWith(QLatin1String(".heic")) &&
                               !writeFile(path, contents(dataPath(QStringLiteral("heif/phone-grid-rot270-one-tile.heic"))))))
            return {};
        bool written = false;
        runTool({"-q", "-overwrite_original", "-AllDates=2024:01:12 21:38:53", path}, &written);
        QFile file(path);
        if (!written || !file.open(QIODevice::Append) || file.write(blocks) != blocks.size())
            return {};
        return path;
    }
};

const QByteArray kClip = QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0isommp42\0\0\0\x10mdat" "clipdata", 40);
const QByteArray kTime = "1705124333853"; // 2024:01:13 05:38:53.853 UTC

SamsungBlock clip() { return {0x0a30, "MotionPhoto_Data", kClip}; }
SamsungBlock utcTime(const QByteArray &digits = kTime) { return {0x0a01, "Image_UTC_Data", digits}; }
SamsungBlock country() { return {0x0aa1, "MCC_Data", "310"}; }

struct Shape
{
    const char *what;
    const char *name;
    QList<SamsungBlock> blocks;
};

QList<Shape> shapes(const QByteArray &time = kTime)
{
    return {
        {"a JPEG motion photo's trailer", "motion.jpg", {clip(), utcTime(time), country()}},
        {"a JPEG still's trailer", "still.jpg", {utcTime(time), country()}},
        {"a HEIF's box", "still.heic", {utcTime(time), country(), {0x0c61, "Camera_Capture_Mode_Info", "1"}}},
    };
}

// The blocks as a JPEG keeps them after the picture, a HEIF in its box.
QByteArray stored(const char *name, const QList<SamsungBlock> &blocks)
{
    return QByteArray(name).endsWith(".heic") ? samsungBox(blocks) : samsungBlocks(blocks);
}

// The photo's blocks with their index, wherever the edit put them; empty where it holds none.
QByteArray blocksHeld(const QByteArray &photo, qsizetype length)
{
    const qsizetype box = photo.indexOf("sefd");
    return box >= 4 ? photo.mid(box - 4, length) : photo.right(length);
}

} // namespace

// The removal writes the time as no date in its own digits; the clip, the country code, every
// other block and the index stay byte for byte.
TEST_F(PhoneCaptureTimesFileTest, TheRemovalWritesASamsungTimeAsNoDateAndKeepsEveryOtherBlock)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.what);
        const QByteArray blocks = stored(shape.name, shape.blocks);
        const QString path = phonePhoto(QLatin1String(shape.name), blocks);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(linesOf(toolListing(path), {"TimeStamp"}).size(), 1) << "fixture";
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, removal(false, false, false, false, true), &error, &changed, true))
            << error.toString().toStdString();
        EXPECT_TRUE(changed);
        QByteArray expected = blocks;
        expected.replace(blocks.indexOf(kTime), kTime.size(), QByteArray(kTime.size(), '0'));
        EXPECT_EQ(blocksHeld(contents(path), blocks.size()), expected);
        const QStringList after = toolListing(path);
        EXPECT_EQ(linesOf(after, {"TimeStamp"}), QStringList{QStringLiteral("Samsung:TimeStamp=0000:00:00 00:00:00")});
        EXPECT_EQ(linesOf(after, {"MCCData"}), QStringList{QStringLiteral("Samsung:MCCData=United States / Guam")});
        EXPECT_TRUE(after.filter(QStringLiteral("2024:01")).isEmpty()) << after.join('\n').toStdString();
        QFile::remove(path);
    }
}

// Every removal at once (the factory preset): the camera's removal may take the phone's blocks
// whole, and the time with them, or (beside a motion photo's clip) blank them in place; either
// way the edit is made and no capture time is left.
TEST_F(PhoneCaptureTimesFileTest, EveryRemovalAtOnceLeavesNoSamsungTime)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.what);
        const QString path = phonePhoto(QLatin1String(shape.name), stored(shape.name, shape.blocks));
        ASSERT_FALSE(path.isEmpty());
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, removal(true, true, true, true, true), &error, &changed, true))
            << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(path);
        EXPECT_TRUE(after.filter(QStringLiteral("2024:01")).isEmpty()) << after.join('\n').toStdString();
        EXPECT_FALSE(contents(path).contains(kTime));
        QFile::remove(path);
    }
}

// A shift moves the time by the same amount, as a time in UTC with its milliseconds, and the
// photo's dates with it; the other blocks stay byte for byte. A photo taken an hour east of UTC
// and shifted by an hour holds its old local moment as its new UTC time, which is no moment left
// behind. The zeros of no time stay no time.
TEST_F(PhoneCaptureTimesFileTest, AShiftMovesASamsungTimeWithThePhotosDates)
{
    struct Amount
    {
        const char *what;
        int months, days, hours;
        QByteArray time;  // the time's digits before
        QByteArray moved; // and afterwards
        const char *date; // the photo's capture date afterwards
    };
    const Amount amounts[] = {
        {"an hour on", 0, 0, 1, kTime, "1705127933853", "2024:01:12 22:38:53"},
        {"a month and a day back", -1, -1, 0, kTime, "1702359533853", "2023:12:11 21:38:53"},
        {"an hour on, taken an hour east of UTC", 0, 0, 1, "1705091933853", "1705095533853", "2024:01:12 22:38:53"},
        {"an hour on, no time", 0, 0, 1, "0000000000000", "0000000000000", "2024:01:12 22:38:53"},
    };
    for (const Amount &amount : amounts)
        for (const Shape &shape : shapes(amount.time)) {
            SCOPED_TRACE(std::string(shape.what) + ", " + amount.what);
            const QByteArray blocks = stored(shape.name, shape.blocks);
            const QString path = phonePhoto(QLatin1String(shape.name), blocks);
            ASSERT_FALSE(path.isEmpty());
            auto shift = make<MCEditMetadataShiftCaptureDate>();
            shift->setMonths(amount.months);
            shift->setDays(amount.days);
            shift->setHours(amount.hours);
            shift->setUsesCreatedDateIfMissing(false);
            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, shift, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            QByteArray expected = blocks;
            expected.replace(blocks.indexOf(amount.time), amount.time.size(), amount.moved);
            EXPECT_EQ(blocksHeld(contents(path), blocks.size()), expected);
            EXPECT_EQ(linesOf(toolListing(path), {"DateTimeOriginal"}),
                      QStringList{QStringLiteral("ExifIFD:DateTimeOriginal=") + QLatin1String(amount.date)});
            QFile::remove(path);
        }
}

// A time block whose data is no moment the edit can write, or one the index cannot place, fails
// the removal and the shift, naming the time; the photo stays as it was.
TEST_F(PhoneCaptureTimesFileTest, ATimeThatCannotBeWrittenAloneLeavesThePhotoAsItWas)
{
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    shift->setUsesCreatedDateIfMissing(false);
    const QByteArray tooLate = "9999999999999"; // 2286: a year on would need a fourteenth digit
    shift->setYears(1);
    const struct
    {
        const char *what;
        QByteArray blocks;
        MCEditMetadataStageRef stage;
    } rows[] = {
        {"digits and a letter, removed", samsungBlocks({utcTime("17051243338x3"), country()}), removal(false, false, false, false, true)},
        {"a moment past the digits, shifted", samsungBlocks({utcTime(tooLate), country()}), shift},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = phonePhoto(QStringLiteral("odd.jpg"), row.blocks);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray before = contents(path);
        ASSERT_EQ(linesOf(toolListing(path), {"TimeStamp"}).size(), 1) << "fixture";
        MCError error;
        bool changed = true;
        EXPECT_FALSE(editPhoto(path, row.stage, &error, &changed, true));
        EXPECT_FALSE(changed);
        EXPECT_TRUE(error.toString().contains(QLatin1String("Samsung:TimeStamp"))) << error.toString().toStdString();
        EXPECT_EQ(contents(path), before);
        QFile::remove(path);
    }
}

// The index is read within the file: blocks it places outside the file, before its start or
// longer than the space they stand in are none; the tool's own reading of such a photo shows no
// time either.
TEST_F(PhoneCaptureTimesFileTest, TheIndexIsReadWithinTheFile)
{
    const QString path = m_folder + QStringLiteral("/index.jpg");
    const QByteArray good = samsungBlocks({utcTime(), country()});
    ASSERT_TRUE(writeFile(path, QByteArray("\xff\xd8\xff\xd9", 4) + good));
    QList<samsungtrailer::Block> blocks = samsungtrailer::blocksOf(path);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks.at(0).type, samsungtrailer::kCaptureTimeType);
    EXPECT_EQ(blocks.at(0).name, "Image_UTC_Data");
    EXPECT_EQ(contents(path).mid(blocks.at(0).dataOffset, blocks.at(0).dataLength), kTime);
    EXPECT_EQ(contents(path).mid(blocks.at(1).dataOffset, blocks.at(1).dataLength), "310");

    const qsizetype index = good.indexOf("SEFH");
    auto withIndexValue = [&](qsizetype at, quint32 value) {
        QByteArray bytes = good;
        bytes.replace(index + at, 4, exifshapes::u32(value));
        return bytes;
    };
    const struct
    {
        const char *what;
        QByteArray trailer;
    } broken[] = {
        {"a count past the index", withIndexValue(8, 1000)},
        {"a block before the file", withIndexValue(16, 100000)},
        {"a block longer than its distance", withIndexValue(20, 1000)},
        {"an index length past the file", good.left(good.size() - 8) + exifshapes::u32(0xfff0) + "SEFT"},
        {"cut short", good.right(20)},
    };
    for (const auto &row : broken) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeFile(path, row.trailer));
        blocks = samsungtrailer::blocksOf(path);
        EXPECT_TRUE(std::none_of(blocks.begin(), blocks.end(), [](const samsungtrailer::Block &block) {
            return block.type == samsungtrailer::kCaptureTimeType;
        }));
    }
    QFile::remove(path);
}

// The time moves on the UTC clock, its milliseconds kept; it keeps the count of its digits, with
// leading zeros where it has fewer.
TEST(SamsungTrailerTimes, MovedOnTheUtcClockInItsOwnDigits)
{
    const qint64 start = 1706745600123; // 2024:02:01 00:00:00.123 UTC
    EXPECT_EQ(samsungtrailer::movedMilliseconds(start, {0, 0, 0, 1, 0, 0}), start + 3600000);
    EXPECT_EQ(samsungtrailer::movedMilliseconds(1706659200123, {0, 1, 0, 0, 0, 0}), 1709164800123); // Jan 31 + 1 month: Feb 29
    EXPECT_EQ(samsungtrailer::movedMilliseconds(start, {-1, 0, 0, 0, 0, 0}), 1675209600123);
    EXPECT_FALSE(samsungtrailer::movedMilliseconds(start, {-60, 0, 0, 0, 0, 0}));
    EXPECT_EQ(samsungtrailer::digitsFor(0, 13), QByteArray(13, '0'));
    EXPECT_EQ(samsungtrailer::digitsFor(999999999999, 13), "0999999999999");
    EXPECT_FALSE(samsungtrailer::digitsFor(10000000000000, 13));
    EXPECT_FALSE(samsungtrailer::millisecondsOf("12 4"));
    EXPECT_FALSE(samsungtrailer::millisecondsOf(""));
    EXPECT_EQ(samsungtrailer::millisecondsOf("0001705124333853"), 1705124333853);
}

// A Sony phone's note keeps the moment in its shot information (which the tool writes) and in a
// block it knows by no name (0x2024): a shift moves both, the note's other values as they were.
TEST_F(PhoneCaptureTimesFileTest, AShiftMovesASonyNotesOwnDates)
{
    const QString path = m_folder + QStringLiteral("/sony.jpg");
    ASSERT_TRUE(writeFile(path, contents(dataPath(QStringLiteral("metadata/phone-sony-shot-date.jpg")))));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList before = toolListing(path);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    shift->setUsesCreatedDateIfMissing(false);
    MCError error;
    bool changed = false;
    ASSERT_TRUE(editPhoto(path, shift, &error, &changed, true)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    const QStringList after = toolListing(path);
    auto note = [](const QStringList &listing) { return listing.filter(QRegularExpression(QStringLiteral("^Sony:"))); };
    EXPECT_TRUE(after.filter(QStringLiteral("2014:09:23 16:38:23")).isEmpty()) << note(after).join('\n').toStdString();
    EXPECT_EQ(linesOf(after, {"SonyDateTime"}), QStringList{QStringLiteral("Sony:SonyDateTime=2014:09:23 17:38:23")});
    const QByteArray bytes = contents(path);
    EXPECT_FALSE(bytes.contains("2014:09:23 16:38:23"));
    QStringList expected = note(before);
    for (QString &line : expected)
        line.replace(QLatin1String("2014:09:23 16:38:23"), QLatin1String("2014:09:23 17:38:23"));
    EXPECT_EQ(note(after), expected);
    QFile::remove(path);
}

// A HEIF motion photo's block "MotionPhoto_Data" says where the clip's box stands; the tool lays
// the file out anew, and the edit puts the clip's box back last and sets the block to its new
// place, the clip byte for byte. A Galaxy S22 keeps its blocks at the end of the clip's box, where the tool does not read them:
// the time there is written as no date and moved all the same.
TEST_F(PhoneCaptureTimesFileTest, AHeifMotionPhotoKeepsItsClipAndItsTimeInEitherPlace)
{
    auto be32 = [](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        return QByteArray(bytes, 4);
    };
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    shift->setUsesCreatedDateIfMissing(false);
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(3);
    const struct
    {
        MCEditMetadataStageRef stage;
        QByteArray time; // the time's digits afterwards
    } edits[] = {
        {removal(false, false, false, false, true), QByteArray(13, '0')},
        {shift, "1705127933853"},
        {rating, kTime},
    };
    const QByteArray picture = contents(dataPath(QStringLiteral("heif/phone-grid-rot270-one-tile.heic")));
    ASSERT_FALSE(picture.isEmpty());
    const QByteArray pointer = "mpv2" + be32(quint32(picture.size() + 8)) + be32(quint32(kClip.size()));
    const QByteArray blocks = samsungBox({utcTime(), country(), {0x0a30, "MotionPhoto_Data", pointer}});
    for (const bool inClipBox : {false, true}) {
        const QByteArray clipBox = inClipBox ? kClip + blocks : kClip;
        const QByteArray photo = picture + be32(quint32(clipBox.size() + 8)) + "mpvd" + clipBox + (inClipBox ? QByteArray() : blocks);
        for (const auto &edit : edits) {
            SCOPED_TRACE(edit.stage->stageName().toStdString() + (inClipBox ? ", in the clip's box" : ", in a box of their own"));
            const QString path = m_folder + QStringLiteral("/motion.heic");
            ASSERT_TRUE(writeFile(path, photo));
            const QStringList listing = toolListing(path);
            ASSERT_EQ(linesOf(listing, {"MotionPhotoVideo"}).size(), 1) << "fixture";
            ASSERT_EQ(linesOf(listing, {"TimeStamp"}).size(), inClipBox ? 0 : 1) << "fixture";
            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, edit.stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QByteArray after = contents(path);
            const qsizetype clip = after.indexOf(kClip);
            const qsizetype block = after.indexOf("MotionPhoto_Datampv2");
            ASSERT_GE(clip, 8);
            ASSERT_GE(block, 0);
            EXPECT_EQ(after.mid(clip - 4, 4), "mpvd");
            EXPECT_EQ(after.mid(block + 16, 12), "mpv2" + be32(quint32(clip)) + be32(quint32(kClip.size())));
            // The clip's box and the blocks stand last again, as the phone wrote them: the file
            // ends with the blocks' index.
            EXPECT_TRUE(after.endsWith("SEFT"));
            EXPECT_EQ(samsungtrailer::captureTimes(path), QList<QByteArray>{edit.time});
            QFile::remove(path);
        }
    }
}

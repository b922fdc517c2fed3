// Every date operation of Edit Metadata reaches every clock of the makers' clocks a photo holds,
// each in the form cameras and phones write it: a set writes the new moment (a UTC clock in UTC),
// a shift moves it on its own clock, the capture date's removal leaves it no date, and no clock
// keeps the old moment, neither as the tool reads it nor as text or digits in the file's bytes.
#include "app/metadata/MCEditMetadataStages.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/MakerNoteClock.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace testsupport;

// Each photo holds the capture date 2004:10:02 23:29:52, taken at +02:00: its UTC clocks read
// 2004:10:02 21:29:52.
const QByteArray kOldUtcDigits = "1096752592000";

class MakersClocksFileTest : public ExifToolFileTest
{
protected:
    MakersClocksFileTest() : ExifToolFileTest(QStringLiteral("makers-clocks")) {}

    // A photo named `name` reshaped by `shape`, or (for the phone's blocks) a photo with the
    // capture date and the blocks after the picture or in a HEIF's box of them.
    QString photo(const QString &name, const std::function<QByteArray(const QByteArray &)> &shape, const QByteArray &blocks)
    {
        const bool heif = name.endsWith(QLatin1String(".heic"));
        const QString path = heif ? m_folder + QLatin1Char('/') + name : makeSmallPhoto(name);
        if (path.isEmpty() || (heif && !writeFile(path, contents(dataPath(QStringLiteral("heif/phone-grid-rot270-one-tile.heic"))))))
            return {};
        if (shape)
            return writeFile(path, shape(contents(path))) ? path : QString();
        bool written = false;
        runTool({"-q", "-overwrite_original", "-AllDates=2004:10:02 23:29:52", path}, &written);
        QFile file(path);
        if (!written || !file.open(QIODevice::Append) || file.write(blocks) != blocks.size())
            return {};
        return path;
    }
};

// The milliseconds of a wall-clock reading in the local zone, as a UTC clock takes a set moment
// of a photo that states no zone.
QByteArray utcDigits(const QDateTime &local) { return QByteArray::number(local.toMSecsSinceEpoch()); }

QString utcText(const QDateTime &local) { return local.toUTC().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")); }

} // namespace

TEST_F(MakersClocksFileTest, EveryDateOperationReachesEveryClock)
{
    using Shape = std::function<QByteArray(const QByteArray &)>;
    const QList<SamsungBlock> samsung = {{0x0a01, "Image_UTC_Data", kOldUtcDigits}, {0x0aa1, "MCC_Data", "310"}};
    const struct
    {
        const char *name;
        Shape shape;
        QByteArray blocks;
        QStringList localClocks, utcClocks; // the tool's names
        const char *statedZone = nullptr;   // the OffsetTimeOriginal the photo states
        // A local clock the tool lists in parts: its day (or year and month:day), then its time of day.
        QStringList splitClock = {};
        const char *splitNoDate = "0:00:00 00:00:00"; // what its parts read after a removal
    } photos[] = {
        {"sony-camera.jpg", [](const QByteArray &jpeg) { return withSonyClock(jpeg, false); }, {}, {"Sony:SonyDateTime"},
         {"Sony:SonyDateTime2"}},
        // A set moment reaches a UTC clock in the zone the photo states, not the local zone.
        {"sony-camera-zone.jpg", [](const QByteArray &jpeg) { return withSonyClock(jpeg, false); }, {}, {"Sony:SonyDateTime"},
         {"Sony:SonyDateTime2"}, "-05:00"},
        {"sony-phone.jpg", [](const QByteArray &jpeg) { return withSonyClock(jpeg, true); }, {}, {"Sony:SonyDateTime"}, {}},
        {"canon-1d-mark-iii.jpg", withCanonMarkIIIClock, {}, {"Canon:TimeStamp", "Canon:TimeStamp1"}, {}},
        {"canon-5d.jpg", withCanonClock, {}, {"Canon:TimeStamp"}, {}},
        {"reconyx.jpg", withReconyxClock, {}, {"Reconyx:DateTimeOriginal"}, {}},
        // An older Kodak's note keeps its year's high byte, by which readers tell it.
        {"kodak-dc240.jpg", withKodakClock, {}, {}, {}, nullptr, {"Kodak:YearCreated", "Kodak:MonthDayCreated", "Kodak:TimeCreated"},
         "1792:00:00 00:00:00"},
        {"kodak-dx.jpg", [](const QByteArray &jpeg) { return withKodakDxClock(jpeg, false); }, {}, {}, {}, nullptr,
         {"Kodak:YearCreated", "Kodak:MonthDayCreated", "Kodak:TimeCreated"}},
        {"kodak-dx-big-endian.jpg", [](const QByteArray &jpeg) { return withKodakDxClock(jpeg, true); }, {}, {}, {}, nullptr,
         {"Kodak:YearCreated", "Kodak:MonthDayCreated", "Kodak:TimeCreated"}},
        {"minolta.jpg", withMinoltaClock, {}, {}, {}, nullptr, {"Minolta:MinoltaDate", "Minolta:MinoltaTime"}},
        // A Pentax enciphers its shutter count with its day and time of day: a removal leaves them.
        {"pentax.jpg", [](const QByteArray &jpeg) { return withPentaxClock(jpeg, 4711); }, {}, {}, {}, nullptr,
         {"Pentax:Date", "Pentax:Time"}, "2004:10:02 23:29:52"},
        {"ricoh.jpg", withRicohClock, {}, {"Ricoh:RicohDate"}, {}},
        {"samsung.jpg", {}, samsungBlocks(samsung), {}, {}},
        {"samsung.heic", {}, samsungBox(samsung), {}, {}},
    };
    const QDateTime setMoment(QDate(2020, 5, 6), QTime(7, 8, 9));
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(setMoment);
    auto created = make<MCEditMetadataSetCaptureDateFromCreated>();
    created->setSetsOnlyIfMissing(false);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    shift->setUsesCreatedDateIfMissing(false);
    const QDateTime shiftedUtc(QDate(2004, 10, 2), QTime(22, 29, 52), Qt::UTC);
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        QString local, utc;   // what the clocks read afterwards; empty: no date
        QByteArray utcDigits; // what a phone's UTC clock holds afterwards; empty: any moment
        bool clocksAlone = false; // the photo's EXIF dates deleted first: its clocks hold the only record of the moment
    } operations[] = {
        {"set", set, "2020:05:06 07:08:09", utcText(setMoment), utcDigits(setMoment)},
        {"shift", shift, "2004:10:03 00:29:52", "2004:10:02 22:29:52", QByteArray::number(shiftedUtc.toMSecsSinceEpoch())},
        {"removal", removal(false, false, false, false, true), "", "", "0000000000000"},
        {"creation date", created, "", "", ""},
        {"shift of the clocks alone", shift, "2004:10:03 00:29:52", "2004:10:02 22:29:52",
         QByteArray::number(shiftedUtc.toMSecsSinceEpoch()), true},
    };
    for (const auto &operation : operations)
        for (const auto &p : photos) {
            SCOPED_TRACE(std::string(operation.what) + " " + p.name);
            const QString path = photo(QLatin1String(p.name), p.shape, p.blocks);
            ASSERT_FALSE(path.isEmpty());
            if (p.statedZone) {
                bool zoned = false;
                runTool({"-q", "-overwrite_original", QStringLiteral("-OffsetTimeOriginal=") + QLatin1String(p.statedZone), path}, &zoned);
                ASSERT_TRUE(zoned);
            }
            if (operation.clocksAlone) {
                bool undated = false;
                runTool({"-q", "-overwrite_original", "-AllDates=", path}, &undated);
                ASSERT_TRUE(undated);
            }
            const QStringList before = toolListing(path);
            // (A clock the tool lists in parts holds the moment's time of day.)
            ASSERT_FALSE(before.filter(QLatin1String(operation.clocksAlone ? ":29:52" : "2004:10:02 23:29:52")).isEmpty()) << "fixture";
            ASSERT_TRUE(!operation.clocksAlone || linesOf(before, {"ExifIFD:DateTimeOriginal"}).isEmpty()) << "fixture";
            MCError error;
            bool changed = false;
            LoggedLines log("default");
            ASSERT_TRUE(editPhoto(path, operation.stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QStringList after = toolListing(path);
            // The shutter count a camera enciphers with its clock reads as it did, and so does the
            // day the camera was made.
            for (const QString &kept : {QStringLiteral("Pentax:ShutterCount"), QStringLiteral("Pentax:ManufactureDate")})
                EXPECT_EQ(linesOf(after, {kept}).join('\n').toStdString(), linesOf(before, {kept}).join('\n').toStdString());
            // The clocks alone move: no EXIF date is made up, and the log names each clock moved.
            const QStringList moved = log.lines().filter(QStringLiteral("holds no capture date"));
            if (operation.clocksAlone) {
                EXPECT_EQ(linesOf(after, {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate", "IFD0:ModifyDate"}).join('\n').toStdString(), "");
                ASSERT_EQ(moved.size(), 1);
                for (const QString &clock : p.localClocks + p.utcClocks + p.splitClock +
                                                (p.blocks.isEmpty() ? QStringList() : QStringList{"Samsung:TimeStamp"}))
                    EXPECT_TRUE(moved.first().contains(clock)) << moved.first().toStdString() << " " << clock.toStdString();
            } else {
                EXPECT_TRUE(moved.isEmpty()) << moved.join('\n').toStdString();
            }
            EXPECT_TRUE(after.filter(QStringLiteral("2004:10:02 23:29")).isEmpty()) << after.join('\n').toStdString();
            EXPECT_TRUE(after.filter(QStringLiteral("2004:10:02 21:29")).isEmpty()) << after.join('\n').toStdString();
            const QByteArray bytes = contents(path);
            EXPECT_FALSE(bytes.contains("2004:10:02 23:29:52"));
            EXPECT_FALSE(bytes.contains(kOldUtcDigits));
            if (!p.blocks.isEmpty() && !operation.utcDigits.isEmpty()) {
                EXPECT_TRUE(bytes.contains(operation.utcDigits)) << bytes.right(p.blocks.size()).toStdString();
            }
            // The creation date is any moment: the local clocks read the new capture date.
            const QString newDate = linesOf(after, {"ExifIFD:DateTimeOriginal"}).value(0).section(QLatin1Char('='), 1);
            const QString local = QString::fromLatin1(operation.what) == QLatin1String("creation date") ? newDate : operation.local;
            for (const QString &clock : p.localClocks) {
                const QString read = linesOf(after, {clock}).value(0).section(QLatin1Char('='), 1);
                // No date reads as zeros, but for a Canon's time stamp, which the tool then does not list.
                const QString noDate = clock.startsWith(QLatin1String("Canon")) ? QString() : QStringLiteral("0000:00:00 00:00:00");
                EXPECT_EQ(read.toStdString(), (local.isEmpty() ? noDate : local).toStdString()) << clock.toStdString();
            }
            if (!p.splitClock.isEmpty()) {
                // The parts read as one moment, without hundredths; zeros for no date.
                QStringList parts;
                for (const QString &part : p.splitClock)
                    parts << linesOf(after, {part}).value(0).section(QLatin1Char('='), 1).trimmed();
                const QString time = parts.last().section(QLatin1Char('.'), 0, 0).rightJustified(8, QLatin1Char('0'));
                const QString read = (parts.size() == 3 ? parts[0] + QLatin1Char(':') + parts[1] : parts[0]) + QLatin1Char(' ') + time;
                EXPECT_EQ(read.toStdString(), (local.isEmpty() ? QString::fromLatin1(p.splitNoDate) : local).toStdString())
                    << after.join('\n').toStdString();
            }
            for (const QString &clock : QString::fromLatin1(operation.what) != QLatin1String("creation date") ? p.utcClocks : QStringList()) {
                const QString utc = p.statedZone && QString::fromLatin1(operation.what) == QLatin1String("set")
                                        ? QStringLiteral("2020:05:06 12:08:09") : operation.utc;
                EXPECT_EQ(linesOf(after, {clock}).value(0).section(QLatin1Char('='), 1).toStdString(), utc.toStdString())
                    << clock.toStdString();
            }
            QFile::remove(path);
        }
}

namespace {

// The cameras whose note may keep the only record of the moment, a test of their own each.
struct ClockCamera
{
    const char *name;
    QByteArray (*shape)(const QByteArray &);
    QStringList clock;  // the tool's names of its parts, read as one moment
    QStringList noDate; // what the tool writes to make it read no date; none: the photo is made without the note
};

void PrintTo(const ClockCamera &camera, std::ostream *out) { *out << camera.name; }

class MakersClocksAloneFileTest : public MakersClocksFileTest, public ::testing::WithParamInterface<ClockCamera>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cameras, MakersClocksAloneFileTest,
    ::testing::Values(ClockCamera{"HyperFire", withHyperFireNoteOnly, {"Reconyx:DateTimeOriginal"}, {}},
                      ClockCamera{"Pentax", [](const QByteArray &jpeg) { return withPentaxClock(jpeg, 4711); },
                                  {"Pentax:Date", "Pentax:Time"}, {"-Pentax:Date=0000:00:00"}},
                      ClockCamera{"Ricoh", withRicohClock, {"Ricoh:RicohDate"}, {"-MakerNotes:RicohDate#=0000:00:00 00:00:00"}}),
    [](const ::testing::TestParamInfo<ClockCamera> &info) { return std::string(info.param.name); });

// A maker's clock moves with a shift also where it is the photo's only record of the moment (a
// trail camera's note: IFD0 names no maker, the EXIF holds no date; a Pentax's day and time of day
// and a Ricoh's clock, the EXIF dates deleted), or where only the XMP holds a date beside it, each
// from its own reading, the day turning with the time, and the log names it; no EXIF date is made
// up for it, a shift by nothing or a clock of no date stays as it is, a whole-day shift leaves the
// time of day, and a photo that holds the moment in its EXIF too has the clock moved once. A date
// set in the same edit is the one the clock takes, as the EXIF does.
TEST_P(MakersClocksAloneFileTest, AShiftMovesAClockThatIsThePhotosOnlyDate)
{
    const ClockCamera &camera = GetParam();
    const auto shift = [](qint64 months, qint64 days, qint64 hours, bool usesCreatedDate) {
        auto stage = make<MCEditMetadataShiftCaptureDate>();
        stage->setMonths(months);
        stage->setDays(days);
        stage->setHours(hours);
        stage->setUsesCreatedDateIfMissing(usesCreatedDate);
        return MCEditMetadataStageRef(stage);
    };
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    const struct
    {
        const char *what;
        QStringList arguments; // what the tool writes into the photo then
        QList<MCEditMetadataStageRef> stages;
        const char *clock;    // the clock afterwards; null: as it read
        const char *exifDate; // the EXIF capture date afterwards (empty: none); null: the file's creation date
        bool changed;
        bool logged;          // the log names the clock the shift moved by itself
        bool noDate = false;  // the clock reads no date
    } cases[] = {
        {"forwards, past midnight", {}, {shift(0, 0, 1, false)}, "2004:10:03 00:29:52", "", true, true},
        {"backwards", {}, {shift(0, 0, -24, false)}, "2004:10:01 23:29:52", "", true, true},
        {"a whole day back", {}, {shift(0, -1, 0, false)}, "2004:10:01 23:29:52", "", true, true},
        {"into the next year", {}, {shift(3, 0, 0, false)}, "2005:01:02 23:29:52", "", true, true},
        // The file's date stands in for the EXIF's, unshifted: the clock still moves from its own reading.
        {"the file's date standing in", {}, {shift(0, 0, 1, true)}, "2004:10:03 00:29:52", nullptr, true, true},
        // The XMP's date moves, and the EXIF takes a copy of it, as a shift gives a photo that holds
        // its date in the XMP alone.
        {"beside the XMP's", {"-XMP-exif:DateTimeOriginal=2004:10:05 10:00:00"}, {shift(0, 0, 1, false)},
         "2004:10:03 00:29:52", "2004:10:05 11:00:00", true, true},
        {"set, then shifted", {}, {set, shift(0, 0, 1, false)}, "2020:05:06 07:08:09", "2020:05:06 07:08:09", true, false},
        {"by nothing", {}, {shift(0, 0, 0, false)}, nullptr, "", false, false},
        {"with the EXIF's", {"-AllDates=2004:10:02 23:29:52"}, {shift(0, 0, 1, false)}, "2004:10:03 00:29:52",
         "2004:10:03 00:29:52", true, false},
        {"no date anywhere", {}, {shift(0, 0, 1, false)}, nullptr, "", false, false, true},
    };
    const auto clockOf = [](const QStringList &listing, const QStringList &parts) {
        QStringList read;
        for (const QString &part : parts)
            read << linesOf(listing, {part}).value(0).section(QLatin1Char('='), 1);
        return read.join(QLatin1Char(' ')).toStdString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool withNote = !c.noDate || !camera.noDate.isEmpty();
        const QString path = makeSmallPhoto(QStringLiteral("%1-%2.jpg").arg(QLatin1String(camera.name)).arg(&c - cases));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(!withNote || writeFile(path, camera.shape(contents(path))));
        bool written = false;
        runTool(QStringList{"-q", "-overwrite_original", "-AllDates="} + (c.noDate ? camera.noDate : QStringList()) +
                    c.arguments + QStringList{path},
                &written);
        ASSERT_TRUE(written);
        const QStringList before = toolListing(path);
        const std::string was = withNote && !c.noDate ? "2004:10:02 23:29:52" : clockOf(before, camera.clock);
        ASSERT_EQ(clockOf(before, camera.clock), was) << "fixture";
        const QDateTime created = QFileInfo(path).birthTime();
        MCError error;
        bool changed = false;
        LoggedLines log("default");
        ASSERT_TRUE(editPhoto(path, c.stages, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_EQ(changed, c.changed);
        const QStringList after = toolListing(path);
        EXPECT_EQ(clockOf(after, camera.clock), c.clock ? std::string(c.clock) : was);
        const QStringList kept = {"Pentax:ShutterCount", "Pentax:ManufactureDate"};
        EXPECT_EQ(linesOf(after, kept).join('\n').toStdString(), linesOf(before, kept).join('\n').toStdString());
        // (A file system that keeps no creation date gives none to stand in.)
        if (c.exifDate || created.isValid()) {
            const QString exifDate = c.exifDate ? QString::fromLatin1(c.exifDate) : created.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            EXPECT_EQ(linesOf(after, {"ExifIFD:DateTimeOriginal"}).join('\n').toStdString(),
                      (exifDate.isEmpty() ? QString() : QStringLiteral("ExifIFD:DateTimeOriginal=") + exifDate).toStdString());
        }
        EXPECT_EQ(log.lines().filter(QStringLiteral("holds no capture date")).join('\n').toStdString(),
                  c.logged ? "The photo's EXIF holds no capture date: the shift moved each of the maker's clocks from its own "
                             "reading: " + camera.clock.join(QStringLiteral(", ")).toStdString() + "."
                           : "");
        QFile::remove(path);
    }
}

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

#include <gtest/gtest.h>

#include <functional>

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
    } operations[] = {
        {"set", set, "2020:05:06 07:08:09", utcText(setMoment), utcDigits(setMoment)},
        {"shift", shift, "2004:10:03 00:29:52", "2004:10:02 22:29:52", QByteArray::number(shiftedUtc.toMSecsSinceEpoch())},
        {"removal", removal(false, false, false, false, true), "", "", "0000000000000"},
        {"creation date", created, "", "", ""},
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
            const QStringList before = toolListing(path);
            ASSERT_FALSE(before.filter(QStringLiteral("2004:10:02 23:29:52")).isEmpty()) << "fixture";
            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, operation.stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QStringList after = toolListing(path);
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
                EXPECT_EQ(read.toStdString(), (local.isEmpty() && (clock.startsWith(QLatin1String("Sony")) || clock.startsWith(QLatin1String("Reconyx")))
                                                   ? QStringLiteral("0000:00:00 00:00:00") : local).toStdString())
                    << clock.toStdString();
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

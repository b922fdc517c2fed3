// A camera raw file's own record of the capture moment (a Canon CRW's time stamp, a Phase One
// IIQ's date and the moment it keeps a second after, a Sigma X3F's TIME property) takes every capture date edit as the EXIF dates do: a
// set writes the moment set, a shift moves it, the capture date's removal leaves it no date, and
// no old moment stays readable; a CRW, which holds no EXIF block, has its capture date there and
// in its XMP. Where the clock cannot take the change, the photo fails untouched naming it. The
// camera's removal leaves no serial number, and the pictures and raw data stay as they were.
#include "app/metadata/MCEditMetadataStages.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class RawClocksFileTest : public ExifToolFileTest
{
protected:
    RawClocksFileTest() : ExifToolFileTest(QStringLiteral("raw-clocks")) {}

    QString copy(const char *fixture, const QByteArray &bytes = {})
    {
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(fixture);
        return writeFile(path, bytes.isEmpty() ? contents(dataPath(QStringLiteral("metadata/") + QLatin1String(fixture))) : bytes)
                   ? path
                   : QString();
    }
};

// The pictures and raw data the raw holds, each binary value the tool reads by its group and name
// (the samples' cut data too): a JPEG's picture from its first scan to its end (its metadata is the
// edit's, and an X3F pads its JPEG to whole words), any other value whole.
QMap<QString, QByteArray> pictures(const QString &path)
{
    QMap<QString, QByteArray> found;
    const QJsonArray read = QJsonDocument::fromJson(runTool({"-j", "-b", "-m", "-a", "-u", "-G1", path})).array();
    const QJsonObject values = read.isEmpty() ? QJsonObject() : read.first().toObject();
    for (const QString &line : QString::fromUtf8(runTool({"-a", "-u", "-G1", "-s", path})).split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("(Binary data")))
            continue;
        const QString tag = line.section(QLatin1Char(']'), 0, 0).mid(1) + QLatin1Char(':') +
                            line.section(QLatin1Char(']'), 1).section(QLatin1Char(':'), 0, 0).trimmed();
        // JSON gives a value that is no text in base64, any other as its text.
        const QString value = values.value(tag).toString();
        QByteArray bytes = value.startsWith(QLatin1String("base64:")) ? QByteArray::fromBase64(value.mid(7).toLatin1())
                                                                       : value.toUtf8();
        if (bytes.startsWith("\xff\xd8")) {
            bytes = bytes.mid(bytes.indexOf("\xff\xda"));
            bytes.truncate(bytes.lastIndexOf("\xff\xd9") + 2);
        }
        found.insert(tag, bytes);
    }
    return found;
}

struct RawPhoto
{
    const char *fixture;
    const char *clock;     // the tool's group and name of its own clock
    const char *moment;    // the capture moment it holds
    const char *exifDate;  // where its capture date reads besides (a CRW's in its XMP once written)
    QStringList serials;   // what its serial numbers read
    const char *second = nullptr;       // a second clock of its own that moves with the first
    const char *secondMoment = nullptr; // what it holds
};

const RawPhoto kRaws[] = {
    {"raw-canon-crw.crw", "CanonRaw:DateTimeOriginal", "2003:11:10 17:39:26", "XMP-exif:DateTimeOriginal", {"0560018150"}},
    {"raw-phaseone.iiq", "PhaseOne:DateTimeOriginal", "2013:06:19 15:44:21", "ExifIFD:DateTimeOriginal", {"LD001055"},
     "PhaseOne:UnknownDate", "2013:06:19 15:44:22"},
    {"raw-sigma-dp2.x3f", "SigmaRaw:DateTimeOriginal", "2009:11:28 13:05:20", "ExifIFD:DateTimeOriginal", {"1008382"}},
};

QString valueOf(const QStringList &listing, const char *tag)
{
    return linesOf(listing, {QLatin1String(tag)}).value(0).section(QLatin1Char('='), 1);
}

} // namespace

// Set, File Creation to Capture Date, Shift by an hour and back by a day, and the capture date's
// removal, on each raw: the clock reads the new moment (no date after the removal, its zeros), no
// tag holds the old one, the capture date the photo holds besides (its EXIF's, a CRW's XMP) reads as
// the clock does, and the pictures and raw data stay byte for byte.
TEST_F(RawClocksFileTest, EveryDateOperationReachesARawsOwnClock)
{
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    auto created = make<MCEditMetadataSetCaptureDateFromCreated>();
    created->setSetsOnlyIfMissing(false);
    auto later = make<MCEditMetadataShiftCaptureDate>();
    later->setHours(1);
    auto earlier = make<MCEditMetadataShiftCaptureDate>();
    earlier->setDays(-1);
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        qint64 moved; // seconds the clock moves by, for a shift
    } operations[] = {
        {"set", set, 0}, {"creation date", created, 0}, {"an hour later", later, 3600},
        {"a day earlier", earlier, -86400}, {"removal", removal(false, false, false, false, true), 0},
    };
    for (const auto &operation : operations)
        for (const RawPhoto &raw : kRaws) {
            SCOPED_TRACE(std::string(operation.what) + " " + raw.fixture);
            const QString path = copy(raw.fixture);
            ASSERT_FALSE(path.isEmpty());
            const QMap<QString, QByteArray> before = pictures(path);
            ASSERT_FALSE(before.isEmpty()) << "fixture";
            for (const QByteArray &picture : before)
                ASSERT_FALSE(picture.isEmpty()) << "fixture";
            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, operation.stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QStringList after = toolListing(path);
            EXPECT_TRUE(after.filter(QLatin1String(raw.moment)).isEmpty()) << after.join('\n').toStdString();
            const QString clock = valueOf(after, raw.clock);
            const QString what = QLatin1String(operation.what);
            if (raw.second) {
                // The second clock moves as the first: the same shift, the same moment set, its zero.
                EXPECT_TRUE(after.filter(QLatin1String(raw.secondMoment)).isEmpty()) << after.join('\n').toStdString();
                const QDateTime old = QDateTime::fromString(QLatin1String(raw.secondMoment), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
                EXPECT_EQ(valueOf(after, raw.second), operation.moved != 0 ? old.addSecs(operation.moved).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                                                                             : clock);
            }
            if (what == QLatin1String("removal")) {
                EXPECT_EQ(clock.toStdString(), "0000:00:00 00:00:00");
            } else if (operation.moved != 0) {
                const QDateTime old = QDateTime::fromString(QLatin1String(raw.moment), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
                EXPECT_EQ(clock, old.addSecs(operation.moved).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
            } else {
                EXPECT_EQ(clock.toStdString(), what == QLatin1String("set") ? "2020:05:06 07:08:09" : valueOf(after, raw.exifDate).toStdString());
                EXPECT_EQ(valueOf(after, raw.exifDate), clock);
            }
            EXPECT_EQ(pictures(path), before);
            QFile::remove(path);
        }
}

// An early Canon PowerShot's JPEG keeps its records in a CIFF heap of its own segment, with no EXIF
// block: its clock there is the capture date as a CRW's is. A set writes it (and the EXIF and XMP
// dates), a shift moves it, the removal leaves it no date; no old moment stays, and the picture
// is untouched.
TEST_F(RawClocksFileTest, AJpegsCiffClockTakesEveryDateOperation)
{
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    auto later = make<MCEditMetadataShiftCaptureDate>();
    later->setHours(1);
    later->setUsesCreatedDateIfMissing(false);
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        const char *clock; // what the clock reads after
    } operations[] = {
        {"set", set, "2020:05:06 07:08:09"},
        {"an hour later", later, "2000:10:27 23:56:26"},
        {"removal", removal(false, false, false, false, true), "0000:00:00 00:00:00"},
    };
    for (const auto &operation : operations) {
        SCOPED_TRACE(operation.what);
        const QString path = copy("camera-canon-ciff-segment.jpg");
        ASSERT_FALSE(path.isEmpty());
        const QByteArray pixels = decodedPixels(path);
        ASSERT_FALSE(pixels.isEmpty()) << "fixture";
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, operation.stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(path);
        EXPECT_TRUE(after.filter(QLatin1String("2000:10:27 22:56:26")).isEmpty()) << after.join('\n').toStdString();
        EXPECT_EQ(valueOf(after, "CIFF:DateTimeOriginal").toStdString(), operation.clock);
        if (QByteArray(operation.what) == "set") {
            EXPECT_EQ(valueOf(after, "ExifIFD:DateTimeOriginal").toStdString(), operation.clock);
        }
        EXPECT_EQ(decodedPixels(path), pixels);
        QFile::remove(path);
    }
}

// Where a raw's own clock cannot take the change, the photo fails untouched, naming it: a Phase
// One's older raw format is enciphered with its clock, an X3F's field holds no more digits than
// it has, and exiftool writes no EXIF into an SD9's or SD10's X3F. A shift moves a CRW, whose
// only record of the moment is its clock, and File Creation to Capture Date leaves a CRW that
// holds one.
TEST_F(RawClocksFileTest, AClockThatCannotTakeTheChangeFailsThePhotoUntouched)
{
    QByteArray keyed = contents(dataPath(QStringLiteral("metadata/raw-phaseone.iiq")));
    const qsizetype format = keyed.indexOf(QByteArray("\x0e\x01\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00\x03", 13));
    ASSERT_GE(format, 0) << "fixture";
    keyed[format + 12] = '\x01'; // "RAW 1"
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    // (An SD10's clock holds the nine digits of a moment of 2001.)
    auto early = make<MCEditMetadataSetCaptureDate>();
    early->setDate(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    auto farAhead = make<MCEditMetadataSetCaptureDate>();
    farAhead->setDate(QDateTime(QDate(2300, 1, 1), QTime(12, 0)));
    const struct
    {
        const char *what;
        const char *fixture;
        QByteArray bytes; // empty: the fixture's
        MCEditMetadataStageRef stage;
        const char *named; // what the message names
    } cases[] = {
        {"a Phase One's clock keyed to its raw data, set", "keyed.iiq", keyed, set, "PhaseOne:DateTimeOriginal"},
        {"... and removed", "keyed.iiq", keyed, removal(false, false, false, false, true), "PhaseOne:DateTimeOriginal"},
        {"an X3F's clock set past its digits", "raw-sigma-dp2.x3f", {}, farAhead, "SigmaRaw:DateTimeOriginal"},
        {"an SD10's X3F, set", "raw-sigma-sd10.x3f", {}, early, "Can't yet write SD9 or SD10 X3F images"},
        {"an SD10's X3F, Remove Private Tags", "raw-sigma-sd10.x3f", {}, factoryRemovePrivateTags(),
         "Can't yet write SD9 or SD10 X3F images"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = copy(c.fixture, c.bytes);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray was = contents(path);
        MCError error;
        bool changed = true;
        EXPECT_FALSE(editPhoto(path, c.stage, &error, &changed, true));
        EXPECT_FALSE(changed);
        EXPECT_TRUE(error.toString().contains(QLatin1String(c.named))) << error.toString().toStdString();
        EXPECT_EQ(contents(path), was);
        QFile::remove(path);
    }

    // A CRW's clock is its capture date: a shift moves it, and a date is not missing there.
    const QString crw = copy("raw-canon-crw.crw");
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(-2);
    shift->setUsesCreatedDateIfMissing(false);
    auto created = make<MCEditMetadataSetCaptureDateFromCreated>();
    MCError error;
    bool changed = false;
    ASSERT_TRUE(editPhoto(crw, created, &error, &changed, true)) << error.toString().toStdString();
    EXPECT_FALSE(changed);
    ASSERT_TRUE(editPhoto(crw, shift, &error, &changed, true)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(valueOf(toolListing(crw), "CanonRaw:DateTimeOriginal").toStdString(), "2003:11:10 15:39:26");
}

// The factory Remove Private Tags edits each raw: its capture date, GPS, owner and camera go, the
// serial numbers the tool cannot write blanked where they stand (an X3F's in its whole property),
// and no serial number stays readable, as text or as the digits of an X3F's.
TEST_F(RawClocksFileTest, TheFactoryRemovalLeavesARawNoSerialNumber)
{
    for (const RawPhoto &raw : kRaws) {
        SCOPED_TRACE(raw.fixture);
        const QString path = copy(raw.fixture);
        ASSERT_FALSE(path.isEmpty());
        const QMap<QString, QByteArray> before = pictures(path);
        for (const QString &serial : raw.serials)
            ASSERT_FALSE(toolListing(path).filter(serial).isEmpty()) << "fixture";
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, factoryRemovePrivateTags(), &error, &changed, true)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(path);
        for (const QString &serial : raw.serials) {
            EXPECT_TRUE(after.filter(serial).isEmpty()) << after.join('\n').toStdString();
            QByteArray wide;
            for (const QChar c : serial)
                wide += char(c.unicode()) + QByteArray(1, '\0');
            EXPECT_FALSE(contents(path).contains(wide));
        }
        EXPECT_TRUE(after.filter(QLatin1String(raw.moment)).isEmpty());
        EXPECT_EQ(valueOf(after, raw.clock).toStdString(), "0000:00:00 00:00:00");
        if (raw.second) {
            EXPECT_EQ(valueOf(after, raw.second).toStdString(), "0000:00:00 00:00:00");
        }
        EXPECT_EQ(pictures(path), before);
        QFile::remove(path);
    }
}

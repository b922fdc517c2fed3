// Photos whose pictures are a movie's samples (a Canon CR3 raw, an AVIF image sequence of one and
// of two tracks), edited with the real `exiftool`: the tool writes the CR3's metadata boxes anew,
// or puts the XMP before the media data, and raises the chunk offsets by as much. Every edit says
// "edited" with every sample, the thumbnail and the preview byte for byte; the camera's removal
// leaves no serial number readable.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCIsoMediaContent.h"
#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCMetadataManager.h"
#include "app/metadata/MCPhotoContent.h"

#include "ExifToolFileTest.h"
#include "tests/support/MovieShapes.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;
using namespace testsupport::movieshapes;

class MovieFilesFileTest : public ExifToolFileTest
{
protected:
    MovieFilesFileTest() : ExifToolFileTest(QStringLiteral("movies")) {}
};

// Every region the edit must keep, by name, with its bytes: the samples, thumbnail, preview, the
// movie's and tracks' boxes but for their dates.
QHash<QByteArray, QByteArray> keptRegions(const QByteArray &file)
{
    QHash<QByteArray, QByteArray> kept;
    for (const MCPhotoContent::Region &region : MCPhotoContent::regionsOf(file).value_or(QList<MCPhotoContent::Region>()))
        if (region.held == MCPhotoContent::Held::Content)
            kept.insert(region.name, MCPhotoContent::bytesOf(file, region));
    return kept;
}

} // namespace

TEST_F(MovieFilesFileTest, EveryEditKeepsEverySampleThumbnailAndPreview)
{
    const MovieShape cr3 = cr3Shape();
    const MovieShape one = sequenceShape(1);
    const QList<std::pair<const char *, MCEditMetadataStageRef>> everyday = everydayEdits();
    struct Edit
    {
        const char *what;
        MCEditMetadataStageRef stage;
    };
    const QList<Edit> cr3Edits = {
        {everyday.at(0).first, everyday.at(0).second},
        {everyday.at(1).first, everyday.at(1).second},
        {"camera removal", removal(false, false, false, true, false)},
        {everyday.at(2).first, everyday.at(2).second},
        {everyday.at(3).first, everyday.at(3).second},
        {"rebuild", make<MCEditMetadataRebuildMetadata>()},
    };
    // A sequence made here holds no EXIF for the tool to write a date, an owner or a camera into,
    // and nothing to rebuild: the edits of its XMP.
    const QList<Edit> sequenceEdits = {cr3Edits.at(0), cr3Edits.at(1)};
    const struct
    {
        const char *what;
        QByteArray file;
        const char *extension;
        QList<Edit> edits;
    } photos[] = {
        {"CR3 of four tracks", movieFile(cr3), "cr3", cr3Edits},
        {"sequence of one track", movieFile(one), "avifs", sequenceEdits},
        {"sequence of two tracks", movieFile(sequenceShape(2)), "avifs", sequenceEdits},
    };
    for (const auto &photo : photos) {
        for (const Edit &edit : photo.edits) {
            SCOPED_TRACE(std::string(photo.what) + ", " + edit.what);
            const QString path = m_folder + QStringLiteral("/photo.") + QLatin1String(photo.extension);
            ASSERT_TRUE(writeFile(path, photo.file));
            MCError error;
            bool changed = false;
            EXPECT_TRUE(editPhoto(path, edit.stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QByteArray edited = contents(path);
            EXPECT_NE(edited, photo.file);
            EXPECT_EQ(keptRegions(edited), keptRegions(photo.file));
            if (QByteArray(edit.what) == "camera removal") {
                const QStringList serials = linesOf(toolListing(path), {QStringLiteral("SerialNumber"),
                                                                        QStringLiteral("InternalSerialNumber")});
                EXPECT_TRUE(serials.isEmpty() || serials.filter(QStringLiteral("234567")).isEmpty())
                    << serials.join(' ').toStdString();
            }
            QFile::remove(path);
        }
    }
}

namespace {

// The headers' dates of a movie-structured file, each as the seconds since 1970 it counts from 1904
// (0 where it holds none), and its timestamps of timed metadata, each as it stands.
struct MovieDates
{
    QList<qint64> headers;
    QList<QByteArray> timestamps;
};

MovieDates movieDatesOf(const QByteArray &file)
{
    MovieDates dates;
    for (const MCIsoMediaContent::MovieDate &date : MCIsoMediaContent::movieDatesOf(file).value_or(QList<MCIsoMediaContent::MovieDate>())) {
        const QByteArray bytes = file.mid(date.at, date.size);
        if (date.place == MCIsoMediaContent::MovieDate::Place::Timestamp) {
            dates.timestamps << bytes;
            continue;
        }
        quint64 value = 0;
        for (char byte : bytes)
            value = value << 8 | quint8(byte);
        dates.headers << (value == 0 ? 0 : qint64(value) - 2082844800);
    }
    return dates;
}

// A timestamp of timed metadata as the shapes lay it out: the moment's wall-clock reading (a time
// without zone, as Qt::UTC) and its hundredths.
QByteArray timestampOf(const QDateTime &reading, int hundredths)
{
    const QDate date = reading.date();
    const QTime time = reading.time();
    return exifshapes::u16(quint16(date.year())) + char(date.month()) + char(date.day()) + char(time.hour()) +
           char(time.minute()) + char(time.second()) + char(hundredths);
}

} // namespace

// Every edit of the capture date gives the moment a movie-structured photo keeps in its own
// structure (its movie's and tracks' headers, a CR3's timed metadata) the same change as its EXIF
// dates: a date set, a shift forwards across a day and back across a year, the capture date's
// removal and the factory Remove Private Tags, and the file's creation date where the photo holds
// no capture date the program reads (a sequence's headers are none). The headers of the CR3 keep
// the moment in UTC (its EXIF date, read in the zone it states, +01:00), the sequence's as the
// format has them (it holds no EXIF date); the timed metadata keeps the camera's wall clock and its
// hundredths. Every other byte of the samples, the thumbnail and the preview stays, and no old
// moment is readable.
TEST_F(MovieFilesFileTest, EveryCaptureDateEditReachesTheMoviesDates)
{
    const MovieShape cr3 = cr3Shape();
    const QDateTime headerTime(QDate(2018, 2, 21), QTime(11, 8, 56), Qt::UTC); // the shapes' headers
    const QDateTime wallClock(QDate(2018, 2, 21), QTime(12, 8, 56), Qt::UTC);  // the CR3's EXIF date and timed metadata
    const QDateTime setDate(QDate(2021, 6, 7), QTime(8, 9, 10));
    const QDateTime setWall(setDate.date(), setDate.time(), Qt::UTC);
    auto set = make<MCEditMetadataSetCaptureDate>();
    set->setDate(setDate);
    auto forwards = make<MCEditMetadataShiftCaptureDate>();
    forwards->setHours(13);
    forwards->setUsesCreatedDateIfMissing(false);
    auto back = make<MCEditMetadataShiftCaptureDate>();
    back->setMonths(-2);
    back->setUsesCreatedDateIfMissing(false);
    auto created = make<MCEditMetadataSetCaptureDateFromCreated>(); // only where the photo has no capture date
    // What each date holds afterwards: the headers' moment in UTC (none: no date), the timed
    // metadata's wall clock (none: no date) and whether its hundredths stay.
    struct Expected
    {
        std::optional<QDateTime> headers;
        std::optional<QDateTime> timestamp;
        bool hundredthsKept = false;
    };
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        Expected cr3, sequence;
    } operations[] = {
        // A date set is local time; the CR3's headers take it in the zone its EXIF states.
        {"set", set, {setWall.addSecs(-3600), setWall, false}, {setDate.toUTC(), {}, false}},
        {"shift forwards across a day", forwards, {headerTime.addSecs(13 * 3600), wallClock.addSecs(13 * 3600), true},
         {headerTime.addSecs(13 * 3600), {}, false}},
        {"shift back across a year", back, {headerTime.addMonths(-2), wallClock.addMonths(-2), true}, {headerTime.addMonths(-2), {}, false}},
        {"removal", removal(false, false, false, false, true), {}, {}},
        {"factory Remove Private Tags", factoryRemovePrivateTags(), {}, {}},
        {"creation date", created, {headerTime, wallClock, true}, {}},
    };
    const struct
    {
        const char *what;
        QByteArray file;
        const char *extension;
        bool cr3;
    } photos[] = {
        {"CR3", movieFile(cr3), "cr3", true},
        {"sequence", movieFile(sequenceShape(2)), "avifs", false},
    };
    for (const auto &operation : operations) {
        for (const auto &photo : photos) {
            SCOPED_TRACE(std::string(operation.what) + ", " + photo.what);
            const QString path = m_folder + QStringLiteral("/photo.") + QLatin1String(photo.extension);
            ASSERT_TRUE(writeFile(path, photo.file));
            // The tool reads the moment where the program writes it.
            const QStringList before = toolListing(path);
            ASSERT_EQ(linesOf(before, {"QuickTime:CreateDate"}).size(), 1) << "fixture";
            ASSERT_EQ(linesOf(before, {"Track4:TimeStamp"}).size(), photo.cr3 ? 5 : 0) << before.join('\n').toStdString();
            Expected expected = photo.cr3 ? operation.cr3 : operation.sequence;
            // The sequence holds no capture date the program reads: it is given the file's, where
            // the file system keeps one.
            const QDateTime birth = QFileInfo(path).birthTime();
            const bool fromCreation = !photo.cr3 && operation.stage == created;
            if (fromCreation && birth.isValid())
                expected.headers = QDateTime::fromSecsSinceEpoch(birth.toSecsSinceEpoch(), Qt::UTC);
            if (fromCreation && !birth.isValid())
                expected.headers = headerTime;
            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, operation.stage, &error, &changed, true)) << error.toString().toStdString();
            const bool unchanged = operation.stage == created && (photo.cr3 || !birth.isValid());
            EXPECT_EQ(changed, !unchanged);
            const QByteArray edited = contents(path);
            const MovieDates dates = movieDatesOf(edited);
            ASSERT_EQ(dates.headers.size(), 2 + 2 * 2 * (photo.cr3 ? 4 : 2));
            for (qint64 header : dates.headers)
                EXPECT_EQ(header, expected.headers ? expected.headers->toSecsSinceEpoch() : 0)
                    << QDateTime::fromSecsSinceEpoch(header, Qt::UTC).toString(Qt::ISODate).toStdString();
            ASSERT_EQ(dates.timestamps.size(), photo.cr3 ? 5 : 0);
            for (qsizetype i = 0; i < dates.timestamps.size(); ++i)
                EXPECT_EQ(dates.timestamps.at(i).toHex(),
                          (expected.timestamp ? timestampOf(*expected.timestamp, expected.hundredthsKept ? 21 + int(i) : 0)
                                              : QByteArray(8, '\0'))
                              .toHex());
            // Nothing else of the samples, the thumbnail, the preview or the movie's boxes changed.
            EXPECT_EQ(keptRegions(edited), keptRegions(photo.file));
            // No reading of the old moment is left: the EXIF date's and the timed metadata's wall
            // clock, the headers' as the tool reads them (a CR3's in the local zone).
            if (!unchanged) {
                const QString header = photo.cr3 ? headerTime.toLocalTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                                                 : headerTime.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
                const QStringList after = toolListing(path);
                for (const QString &old : {QStringLiteral("2018:02:21 12:08:56"), header})
                    EXPECT_TRUE(after.filter(old).isEmpty()) << after.filter(old).join('\n').toStdString();
            }
            QFile::remove(path);
        }
    }
}

// The dates of a sequence's movie and track headers that hold none (0) stay so through a rebuild,
// which does not write dates: copied back by the tool, they would read 1 January 1970, and the
// check by bytes would fail the photo.
TEST_F(MovieFilesFileTest, ARebuildKeepsTheHeadersDatesAsStored)
{
    MovieShape shape = sequenceShape(2);
    shape.created = 0;
    const QString path = m_folder + QStringLiteral("/undated.avifs");
    ASSERT_TRUE(writeFile(path, movieFile(shape)));
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(2);
    MCError error;
    bool changed = false;
    ASSERT_TRUE(editPhoto(path, rating, &error, &changed, true)) << error.toString().toStdString();
    const QByteArray rated = contents(path);
    // Nothing else to rebuild: the photo may stay as it is, but the edit does not fail.
    ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, true)) << error.toString().toStdString();
    const QByteArray rebuilt = contents(path);
    for (const MCPhotoContent::Region &region : MCPhotoContent::regionsOf(rated).value_or(QList<MCPhotoContent::Region>())) {
        if (region.held != MCPhotoContent::Held::Dates)
            continue;
        SCOPED_TRACE(region.name.toStdString());
        EXPECT_EQ(MCPhotoContent::bytesOf(rated, region), QByteArray(MCPhotoContent::bytesOf(rated, region).size(), '\0'));
        const QList<MCPhotoContent::Region> now = MCPhotoContent::regionsOf(rebuilt).value_or(QList<MCPhotoContent::Region>());
        const auto kept = std::find_if(now.begin(), now.end(), [&](const MCPhotoContent::Region &r) { return r.name == region.name; });
        ASSERT_NE(kept, now.end());
        EXPECT_EQ(MCPhotoContent::bytesOf(rebuilt, *kept), MCPhotoContent::bytesOf(rated, region));
    }
    EXPECT_EQ(keptRegions(rebuilt), keptRegions(rated));
    QFile::remove(path);
}

// A copy whose samples the edit moved or damaged is never put in place: the photo stays byte for
// byte, the message naming the track.
TEST_F(MovieFilesFileTest, ACopyWithMovedOrDamagedSamplesFailsThePhotoUntouched)
{
    const QByteArray photo = movieFile(cr3Shape());
    const struct
    {
        const char *what;
        std::function<void(QByteArray &copy)> damage;
        const char *named;
    } damages[] = {
        {"the last track's last sample changed",
         [](QByteArray &copy) { copy[copy.size() - 1] = char(copy.at(copy.size() - 1) ^ 0x55); }, "track 4 samples"},
        {"the media data moved, its offsets not",
         [](QByteArray &copy) {
             const qsizetype media = copy.lastIndexOf("mdat") + 4;
             copy.insert(media, QByteArray(4, 'x'));
             copy.replace(media - 8, 4, be32(quint32(copy.size() - (media - 8))));
         },
         "track 1 samples, track 2 samples, track 3 samples, track 4 samples"},
    };
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.what);
        const QString path = m_folder + QStringLiteral("/photo.cr3");
        ASSERT_TRUE(writeFile(path, photo));
        ExifTool tool(MCExifTool::toolPath());
        MCMetadataEdit edit(tool, path, 30, 60);
        edit.setPlanner([](const MCPhotoHoldings &, MCError *) -> std::optional<MCMetadataValues> {
            return MCMetadataValues{{QStringLiteral("XMP:Rating"), QStringLiteral("3")}};
        });
        using Step = MCMetadataEdit::Step;
        ASSERT_EQ(edit.copyPhoto(), Step::Next);
        ASSERT_EQ(edit.read(), Step::Next);
        ASSERT_EQ(edit.plan(), Step::Next);
        for (Step (MCMetadataEdit::*step)() : {&MCMetadataEdit::write, &MCMetadataEdit::readBack, &MCMetadataEdit::secondPass,
                                               &MCMetadataEdit::removeGroups, &MCMetadataEdit::check})
            ASSERT_EQ((edit.*step)(), Step::Next);
        QByteArray copy = contents(edit.copyPath());
        damage.damage(copy);
        ASSERT_TRUE(writeFile(edit.copyPath(), copy));
        EXPECT_EQ(edit.putInPlace(), Step::Failed);
        EXPECT_TRUE(edit.error().toString().contains(QLatin1String(damage.named))) << edit.error().toString().toStdString();
        EXPECT_EQ(contents(path), photo);
    }
}

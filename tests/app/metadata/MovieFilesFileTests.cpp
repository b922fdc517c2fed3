// Photos whose pictures are a movie's samples (a Canon CR3 raw, an AVIF image sequence of one and
// of two tracks), edited with the real `exiftool`: the tool writes the CR3's metadata boxes anew,
// or puts the XMP before the media data, and raises the chunk offsets by as much. Every edit says
// "edited" with every sample, the thumbnail and the preview byte for byte; the camera's removal
// leaves no serial number readable.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCMetadataManager.h"
#include "app/metadata/MCPhotoContent.h"

#include "ExifToolFileTest.h"
#include "tests/support/MovieShapes.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>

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
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Harbour, Dawn"));
    auto date = make<MCEditMetadataSetCaptureDate>();
    date->setDate(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("© Harbour Photo"));
    owner->setOwner(QStringLiteral("A. Photographer"));
    struct Edit
    {
        const char *what;
        MCEditMetadataStageRef stage;
    };
    const QList<Edit> cr3Edits = {
        {"rating", rating},
        {"keywords", keywords},
        {"camera removal", removal(false, false, false, true, false)},
        {"capture date", date},
        {"copyright and owner", owner},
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

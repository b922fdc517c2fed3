// What the tool leaves out of a photo it rewrites, told to ignore minor errors (a directory it
// cannot read, a maker note's directory it cannot rewrite), is judged by what the photo loses: a
// value read before, outside what the edit removes or changes, that cannot be read after fails
// the edit with the photo left as it was; a directory that read as nothing, or a pointer past the
// EXIF block, loses nothing. A photo whose EXIF block the tool cannot read at all (its IFD0
// placed past the block's end) keeps the block through an edit that writes nothing into EXIF,
// and an edit that would make the tool drop it fails untouched.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataEdit.h"

#include "ExifToolFileTest.h"
#include "MakerNoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::contents;
using testsupport::make;
using testsupport::runTool;

// The warnings that tell of a deletion, against the edit's own deletions: a removal of everything,
// of the group the warning names or of its family asked for it. Where no reading can tell what
// went (data after a file's end, a colour profile, an EXIF block whose first directory cannot be
// read), the warning's words decide; elsewhere the readings do.
TEST(ToolDeletionWarnings, AreALossUnlessTheEditRemovesWhatTheyNameOrTheReadingsShowNone)
{
    const QByteArray badIfd0 = "Warning: Deleted bad IFD0 directory - /tmp/photo.jpg\n";
    const QByteArray keywords = "/tmp/photo.jpg\n-overwrite_original\n-IPTC:Keywords+=Alpha\n-m\n";
    const struct
    {
        const char *what;
        QByteArray said, command;
        const char *lost; // the first warning the command did not ask for
        const char *group;
        bool judgedByReading;
    } rows[] = {
        {"an unreadable IFD0, keywords written", badIfd0, keywords, "Deleted bad IFD0 directory", "IFD0", false},
        {"an unreadable IFD0, GPS removed", badIfd0, keywords + "-GPS:all=\n", "Deleted bad IFD0 directory", "IFD0", false},
        {"an unreadable IFD0, everything removed", badIfd0, keywords + "-all=\n", "", "IFD0", false},
        {"an unreadable IFD0, the EXIF removed", badIfd0, keywords + "-EXIF:all=\n", "", "IFD0", false},
        {"an unreadable IFD0, IFD0 removed", badIfd0, keywords + "-IFD0:all=\n", "", "IFD0", false},
        {"a directory past the block", "Warning: Deleted bad IFD2 directory - /tmp/photo.jpg\n", keywords,
         "Deleted bad IFD2 directory", "IFD2", true},
        {"a maker note's directory dropped", "Warning: Bad format (0) for MakerNotes entry 3. IFD dropped. - /tmp/photo.jpg\n",
         keywords, "Bad format (0) for MakerNotes entry 3. IFD dropped.", "MakerNotes", true},
        {"a maker note's directory dropped, the maker note removed",
         "Warning: Bad format (0) for MakerNotes entry 3. IFD dropped. - /tmp/photo.jpg\n", keywords + "-MakerNotes:all=\n", "",
         "MakerNotes", true},
        {"a second XMP packet deleted", "Warning: Deleting duplicate XMP directory - /tmp/photo.jpg\n", keywords,
         "Deleting duplicate XMP directory", "XMP", true},
        {"a second XMP packet deleted, the XMP removed", "Warning: Deleting duplicate XMP directory - /tmp/photo.jpg\n",
         keywords + "-XMP:all=\n", "", "XMP", true},
        {"data after the end of a file", "Warning: Deleted garbage at end of file (40 bytes) - /tmp/photo.heic\n", keywords,
         "Deleted garbage at end of file (40 bytes)", "", false},
        {"data after the end of a file, a removal of a group", "Warning: Deleted garbage at end of file (40 bytes) - /tmp/photo.heic\n",
         keywords + "-XMP:all=\n", "Deleted garbage at end of file (40 bytes)", "", false},
        {"data after the end of a file, everything removed", "Warning: Deleted garbage at end of file (40 bytes) - /tmp/photo.heic\n",
         keywords + "-all=\n", "", "", false},
        {"a colour profile", "Warning: ICC_Profile deleted. Image colors may be affected - /tmp/photo.jpg\n", keywords,
         "ICC_Profile deleted. Image colors may be affected", "ICC_Profile", false},
        {"a colour profile, removed", "Warning: ICC_Profile deleted. Image colors may be affected - /tmp/photo.jpg\n",
         keywords + "-ICC_Profile:all=\n", "", "ICC_Profile", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QList<MCMetadataToolSupport::ToolDeletion> deletions = MCMetadataToolSupport::toolDeletions(row.said);
        ASSERT_EQ(deletions.size(), 1);
        EXPECT_EQ(deletions.first().group.toStdString(), row.group);
        EXPECT_EQ(deletions.first().judgedByReading, row.judgedByReading);
        const bool asked = MCMetadataToolSupport::askedFor(deletions.first(), MCMetadataToolSupport::deletionArguments(row.command));
        EXPECT_EQ(asked ? std::string() : deletions.first().said.toStdString(), row.lost);
    }
    // A tag a command deletes by its name, its group or a wildcard went as asked.
    const QSet<QByteArray> dateRemoval =
        MCMetadataToolSupport::deletionArguments("%s\n-alldates=\n-EXIF:SubSecTime*=\n-GPS:all=\n-XMP-exif:DateTimeDigitized=\n-IPTC:Keywords+=Alpha\n");
    EXPECT_TRUE(MCMetadataToolSupport::deletesTag(dateRemoval, "IFD0", "ModifyDate"));
    EXPECT_TRUE(MCMetadataToolSupport::deletesTag(dateRemoval, "ExifIFD", "SubSecTimeDigitized"));
    EXPECT_TRUE(MCMetadataToolSupport::deletesTag(dateRemoval, "GPS", "GPSAltitude"));
    EXPECT_TRUE(MCMetadataToolSupport::deletesTag(dateRemoval, "XMP-exif", "DateTimeDigitized"));
    EXPECT_FALSE(MCMetadataToolSupport::deletesTag(dateRemoval, "ExifIFD", "ExposureTime"));
    EXPECT_FALSE(MCMetadataToolSupport::deletesTag(dateRemoval, "IPTC", "Keywords"));
    EXPECT_FALSE(MCMetadataToolSupport::deletesTag(dateRemoval, "PreviewIFD", "Compression"));
    EXPECT_TRUE(MCMetadataToolSupport::toolDeletions(
                    "Warning: [minor] Text/EXIF chunk(s) found after PNG IDAT (fixed) - /tmp/photo.png\n")
                    .isEmpty());
}

class UnreadableExifFileTest : public testsupport::ExifToolFileTest
{
protected:
    UnreadableExifFileTest() : ExifToolFileTest(QStringLiteral("unreadable-exif")) {}

    // A small JPEG's bytes, without metadata; empty when it cannot be made.
    QByteArray plainJpeg() const
    {
        const QString path = m_folder + QStringLiteral("/plain.jpg");
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(qRgb(30, 120, 90));
        const QByteArray bytes = image.save(path, "JPEG") ? contents(path) : QByteArray();
        QFile::remove(path);
        return bytes;
    }

    // What exiftool warns of when it writes the owner into a copy of `photo`, ignoring minor
    // errors as the edit has it do.
    QByteArray writeWarnings(const QByteArray &photo) const
    {
        const QString path = m_folder + QStringLiteral("/probe.jpg"), written = m_folder + QStringLiteral("/probe-written.jpg");
        if (!testsupport::writeFile(path, photo))
            return {};
        QProcess process;
        process.start(QStringLiteral("exiftool"), {"-m", "-Artist=Anne Berg", "-o", written, path});
        process.waitForFinished(60000);
        QFile::remove(path);
        QFile::remove(written);
        return process.readAllStandardError();
    }

    // Edits the photo `bytes` put at `path` with `stage`; false when the edit failed.
    bool edits(const QString &path, const QByteArray &bytes, const MCEditMetadataStageRef &stage, MCError *error)
    {
        bool changed = false;
        return testsupport::writeFile(path, bytes) && editPhoto(path, stage, error, &changed, false);
    }

    // A JPEG with a camera's make and an IPTC keyword whose IFD0 offset points past the EXIF
    // block's end; empty when it cannot be made.
    QByteArray damagedPhoto() const
    {
        const QString path = m_folder + QStringLiteral("/made.jpg");
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(qRgb(30, 120, 90));
        bool ok = image.save(path, "JPEG");
        if (ok)
            runTool({"-q", "-overwrite_original", "-Make=SONY", "-Model=NEX-3N", "-IPTC:Keywords=Harbour", path}, &ok);
        QByteArray bytes = ok ? contents(path) : QByteArray();
        QFile::remove(path);
        const qsizetype tiff = bytes.indexOf(QByteArray("Exif\0\0", 6)) + 6;
        if (tiff < 6 || tiff + 8 > bytes.size())
            return {};
        const bool motorola = bytes.mid(tiff, 2) == "MM";
        const QByteArray past = motorola ? QByteArray("\x7f\xff\xff\xf0", 4) : QByteArray("\xf0\xff\xff\x7f", 4);
        return bytes.replace(tiff + 4, 4, past);
    }
};

// The photo's APP1 EXIF segment, whole.
QByteArray exifSegment(const QByteArray &jpeg)
{
    for (qsizetype at = 2; at + 4 <= jpeg.size() && quint8(jpeg.at(at)) == 0xff && quint8(jpeg.at(at + 1)) != 0xda;) {
        const qsizetype length = (quint8(jpeg.at(at + 2)) << 8) | quint8(jpeg.at(at + 3));
        if (quint8(jpeg.at(at + 1)) == 0xe1 && jpeg.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
            return jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    return {};
}

// Keywords go into IPTC and XMP with the EXIF block as it was; the owner and copyright, which go
// into IFD0, fail the edit, naming what would be lost, and the photo stays byte for byte.
TEST_F(UnreadableExifFileTest, AnEditKeepsTheBlockOrFailsUntouched)
{
    const QByteArray damaged = damagedPhoto();
    ASSERT_FALSE(damaged.isEmpty());
    ASSERT_FALSE(exifSegment(damaged).isEmpty());
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Alpha, Beta"));
    auto copyright = make<MCEditMetadataSetCopyrightAndOwner>();
    copyright->setCopyright(QStringLiteral("(c) Anne Berg"));
    copyright->setOwner(QStringLiteral("Anne Berg"));
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        bool edits;
    } rows[] = {
        {"keywords", keywords, true},
        {"owner and copyright", copyright, false},
    };
    const QString path = m_folder + QStringLiteral("/damaged.jpg");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(testsupport::writeFile(path, damaged));
        MCError error;
        bool changed = false;
        EXPECT_EQ(editPhoto(path, row.stage, &error, &changed, false), row.edits) << error.toString().toStdString();
        if (row.edits) {
            EXPECT_EQ(exifSegment(contents(path)), exifSegment(damaged));
            EXPECT_EQ(runTool({"-s3", "-IPTC:Keywords", path}).trimmed().toStdString(), "Harbour, Alpha, Beta");
        } else {
            EXPECT_EQ(contents(path), damaged);
            EXPECT_TRUE(error.toString().contains(QStringLiteral("Deleted bad IFD0 directory"))) << error.toString().toStdString();
        }
    }
}

// The stages an ordinary photo is edited with, each by its name: factory Remove Private Tags (every
// kind, bursts too), the single removals, the owner and copyright set, keywords added, a shift
// of the capture date, a position set.
QList<QPair<const char *, MCEditMetadataStageRef>> everydayStages()
{
    auto factory = std::static_pointer_cast<MCEditMetadataRemovePrivateTags>(testsupport::removal(true, true, true, true, true));
    factory->setRemovesBurst(true);
    auto copyright = make<MCEditMetadataSetCopyrightAndOwner>();
    copyright->setCopyright(QStringLiteral("(c) Anne Berg"));
    copyright->setOwner(QStringLiteral("Anne Berg"));
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Alpha, Beta"));
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    shift->setUsesCreatedDateIfMissing(false);
    auto position = make<MCEditMetadataSetGPS>();
    position->setLatitude(48.8566);
    position->setLongitude(2.3522);
    position->setSetsOnlyIfMissing(false);
    return {
        {"Remove Private Tags", factory},
        {"camera removed", testsupport::removal(false, false, false, true, false)},
        {"position removed", testsupport::removal(true, false, false, false, false)},
        {"capture date removed", testsupport::removal(false, false, false, false, true)},
        {"owner removed", testsupport::removal(false, false, true, false, false)},
        {"copyright and owner set", copyright},
        {"keywords added", keywords},
        {"capture date shifted", shift},
        {"position set", position},
    };
}

// Whether the stage of everydayStages() named `what` keeps the camera (its make, model and maker note).
bool keepsCamera(const char *what)
{
    return std::strcmp(what, "Remove Private Tags") != 0 && std::strcmp(what, "camera removed") != 0;
}

// A thumbnail directory that reads as nothing, whose pointer to the next directory lies past the
// EXIF block (or IFD0's pointer to that directory itself), loses nothing when the tool deletes
// it: every everyday edit goes on, and what it does not change reads as before.
TEST_F(UnreadableExifFileTest, ADirectoryThatReadsAsNothingIsNoLoss)
{
    const QByteArray plain = plainJpeg();
    ASSERT_FALSE(plain.isEmpty());
    const QString path = m_folder + QStringLiteral("/phone.jpg");
    for (const bool fromIfd0 : {false, true}) {
        SCOPED_TRACE(fromIfd0 ? "IFD1 past the block" : "IFD2 past the block");
        const QByteArray photo = testsupport::withNextDirectoryPastBlock(plain, fromIfd0);
        ASSERT_TRUE(writeWarnings(photo).contains(fromIfd0 ? "Deleted bad IFD1 directory" : "Deleted bad IFD2 directory"));
        ASSERT_TRUE(testsupport::writeFile(path, photo));
        const QStringList camera = testsupport::linesOf(testsupport::toolListing(path), {"IFD0:Make", "IFD0:Model"});
        ASSERT_EQ(camera.size(), 2);
        for (const auto &[what, stage] : everydayStages()) {
            SCOPED_TRACE(what);
            MCError error;
            EXPECT_TRUE(edits(path, photo, stage, &error)) << error.toString().toStdString();
            if (keepsCamera(what)) {
                EXPECT_EQ(testsupport::linesOf(testsupport::toolListing(path), {"IFD0:Make", "IFD0:Model"}), camera);
            }
        }
    }
}

// A Nikon maker note whose preview directory is cut by the note's end reads as nothing there, and
// the tool drops that directory when it writes the note: every edit goes on, the maker note's
// values read as before where the edit keeps them, and Remove Private Tags, whose first command
// rewrites the XMP packet before another takes the maker note, is judged as one edit.
TEST_F(UnreadableExifFileTest, AMakerNoteDirectoryCutByTheNoteIsNoLoss)
{
    const QByteArray plain = plainJpeg();
    ASSERT_FALSE(plain.isEmpty());
    const QString path = m_folder + QStringLiteral("/nikon.jpg");
    ASSERT_TRUE(testsupport::writeFile(path, testsupport::withNikonMakerNote(plain, true)));
    bool ok = false;
    runTool({"-q", "-overwrite_original", "-XMP-dc:Creator=Jane Doe", "-XMP-xmp:CreatorTool=NX Studio", path}, &ok);
    ASSERT_TRUE(ok);
    const QByteArray photo = contents(path);
    ASSERT_TRUE(writeWarnings(photo).contains("Truncated PreviewIFD directory. IFD dropped."));
    const QStringList note = testsupport::linesOf(testsupport::toolListing(path), {"Nikon:Quality", "Nikon:WhiteBalance", "Nikon:SerialNumber"});
    ASSERT_EQ(note.size(), 3);
    QList<QPair<const char *, MCEditMetadataStageRef>> stages = everydayStages();
    stages.append({"metadata rebuilt", make<MCEditMetadataRebuildMetadata>()});
    for (const auto &[what, stage] : stages) {
        SCOPED_TRACE(what);
        MCError error;
        EXPECT_TRUE(edits(path, photo, stage, &error)) << error.toString().toStdString();
        if (keepsCamera(what)) {
            EXPECT_EQ(testsupport::linesOf(testsupport::toolListing(path), {"Nikon:Quality", "Nikon:WhiteBalance", "Nikon:SerialNumber"}),
                      note);
        }
    }
}

// A maker note's preview directory that held values the tool read, and that it drops when it
// writes the note: an edit that keeps the maker note fails, naming what would be lost, with the
// photo left byte for byte; one that removes the maker note whole loses nothing it keeps.
TEST_F(UnreadableExifFileTest, ADroppedDirectoryThatHeldValuesIsALoss)
{
    const QByteArray plain = plainJpeg();
    ASSERT_FALSE(plain.isEmpty());
    const QByteArray photo = testsupport::withNikonMakerNote(plain, false);
    ASSERT_TRUE(writeWarnings(photo).contains("Bad format (99) for PreviewIFD entry 2. IFD dropped."));
    const QString path = m_folder + QStringLiteral("/nikon.jpg");
    ASSERT_TRUE(testsupport::writeFile(path, photo));
    ASSERT_EQ(testsupport::linesOf(testsupport::toolListing(path), {"PreviewIFD:Compression", "PreviewIFD:XResolution"}).size(), 2);
    for (const auto &[what, stage] : everydayStages()) {
        SCOPED_TRACE(what);
        MCError error;
        const bool edited = edits(path, photo, stage, &error);
        if (!keepsCamera(what)) {
            EXPECT_TRUE(edited) << error.toString().toStdString();
            continue;
        }
        // The owner goes into IFD0: the tool rewrites the EXIF block, maker note and all.
        if (std::strcmp(what, "copyright and owner set") == 0) {
            EXPECT_FALSE(edited);
        }
        // An edit that writes no EXIF (or nothing) leaves the maker note as it was.
        if (edited) {
            EXPECT_EQ(testsupport::linesOf(testsupport::toolListing(path), {"PreviewIFD:Compression", "PreviewIFD:XResolution"}).size(), 2);
            continue;
        }
        EXPECT_EQ(contents(path), photo);
        const QString said = error.toString();
        EXPECT_TRUE(said.contains(QStringLiteral("PreviewIFD:Compression")) && said.contains(QStringLiteral("PreviewIFD:XResolution")))
            << said.toStdString();
    }
}

// Data after a file's end, which no reading lists (a phone's appended video may sit there), is a
// loss whenever the tool drops it: an edit that does not remove everything fails, the photo left
// byte for byte.
TEST_F(UnreadableExifFileTest, DataAfterTheEndIsALoss)
{
    QByteArray photo = contents(testsupport::dataPath(QStringLiteral("heif/phone-grid-rot270-one-tile.heic")));
    ASSERT_FALSE(photo.isEmpty());
    photo += QByteArray(100, 'x');
    auto copyright = make<MCEditMetadataSetCopyrightAndOwner>();
    copyright->setCopyright(QStringLiteral("(c) Anne Berg"));
    copyright->setOwner(QStringLiteral("Anne Berg"));
    const QString path = m_folder + QStringLiteral("/phone.heic");
    MCError error;
    EXPECT_FALSE(edits(path, photo, copyright, &error));
    EXPECT_EQ(contents(path), photo);
    EXPECT_TRUE(error.toString().contains(QStringLiteral("Deleted garbage at end of file"))) << error.toString().toStdString();
}

} // namespace

// What an edit asks of the tool: one whole reading of the copy (the plan, the held values and
// the judge's "before"), one command that writes every change of every stage, one reading of the
// written copy (the check, the second pass, the group removals and the judge), and nothing more
// where that reading finds nothing left. The tool starts once for every photo of a run.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCPhotoHoldings.h"
#include "app/model/MCFile.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class ToolCommandsFileTest : public ExifToolFileTest
{
protected:
    ToolCommandsFileTest() : ExifToolFileTest(QStringLiteral("commands")) {}

    // A camera JPEG with a maker note, a capture date and an EXIF thumbnail of its own; the
    // thumbnail is given `thumbnailTags` (tool assignments) first.
    QString cameraPhoto(const QString &name, const QStringList &thumbnailTags = {})
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        const QString thumbnail = m_folder + QStringLiteral("/thumbnail-source.jpg");
        QImage small(16, 12, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        bool ok = QFile::copy(dataPath("metadata/synthetic-makernote.jpg"), path) &&
                  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner) && small.save(thumbnail, "JPEG");
        if (ok && !thumbnailTags.isEmpty())
            runTool(QStringList{"-q", "-overwrite_original"} + thumbnailTags + QStringList{thumbnail}, &ok);
        if (ok)
            runTool({"-q", "-overwrite_original", "-ThumbnailImage<=" + thumbnail, path}, &ok);
        QFile::remove(thumbnail);
        return ok ? path : QString();
    }

    // Edits the photo with `stage` through `tool` as the converter plans it; the commands it took.
    quint64 commandsOfEdit(ExifTool &tool, const QString &path, const QList<MCEditMetadataStageRef> &stages, bool *edited,
                           MCError *error)
    {
        MCMetadataConverter converter(m_defaults.get());
        converter.addStagesFromArray(stages);
        auto file = MCFile::fileWithID(9100);
        file->setFilePath(path);
        file->setFileName(QFileInfo(path).fileName());
        file->reloadFileInfo();
        MCMetadataEdit edit(tool, path, 30, 60);
        edit.setPlanner(converter.plannerForFile(*file));
        const quint64 before = tool.commandCount();
        *edited = edit.run(error) && edit.replaced();
        return tool.commandCount() - before;
    }
};

TEST_F(ToolCommandsFileTest, AnEditReadsOnceWritesOnceAndReadsBackOnce)
{
    // Remove Private Tags with the camera alone, or with every option (the factory preset).
    auto removal = [](bool all) {
        auto stage = make<MCEditMetadataRemovePrivateTags>();
        stage->setRemovesGPS(all);
        stage->setRemovesCaptureDate(all);
        stage->setRemovesOwnerCopyrightInfo(all);
        stage->setRemovesIPTC(all);
        stage->setRemovesBurst(all);
        stage->setRemovesCameraInfo(true);
        return stage;
    };
    const auto camera = removal(false);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Anne Berg"));
    owner->setOwner(QStringLiteral("Anne Berg"));
    const struct
    {
        const char *name;
        QList<MCEditMetadataStageRef> stages;
    } cases[] = {{"camera removal", {camera}},
                 {"shift", {shift}},
                 {"copyright and owner", {owner}},
                 {"remove private tags", {removal(true)}},
                 // A preset for publishing: the owner's copy in the maker note goes with it.
                 {"camera removal with copyright and owner", {camera, owner}}};

    ExifTool tool(MCExifTool::toolPath());
    pid_t child = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two photos through the same tool: the second pays no start-up.
        for (const QString &name : {QStringLiteral("first.jpg"), QStringLiteral("second.jpg")}) {
            const QString path = cameraPhoto(name);
            ASSERT_FALSE(path.isEmpty());
            bool edited = false;
            MCError error;
            EXPECT_EQ(commandsOfEdit(tool, path, c.stages, &edited, &error), 3u)
                << error.localizedRecoverySuggestion().toStdString();
            EXPECT_TRUE(edited) << error.localizedRecoverySuggestion().toStdString();
            if (child < 0)
                child = tool.childPid();
            EXPECT_EQ(tool.childPid(), child);
            QFile::remove(path);
        }
    }
    // The removal took what it was asked to, the thumbnail's own bytes kept.
    const QString path = cameraPhoto(QStringLiteral("check.jpg"));
    bool edited = false;
    MCError error;
    commandsOfEdit(tool, path, {camera}, &edited, &error);
    ASSERT_TRUE(edited);
    const QByteArray listing = runTool({"-a", "-u", "-G1", "-s", path});
    for (const char *gone : {" Make ", " Model ", " SerialNumber ", " OwnerName "})
        EXPECT_FALSE(listing.contains(gone)) << gone << "\n" << listing.constData();
    EXPECT_TRUE(listing.contains(" ThumbnailImage ")) << listing.constData();
}

TEST_F(ToolCommandsFileTest, CameraRemovalWritesCameraPhotosAsTheyComeOnce)
{
    // The shapes camera photos come in: an XMP packet with the camera's values, a thumbnail with
    // EXIF of its own, the camera's description repeated in the comments. Each is taken in the one write;
    // a thumbnail that holds metadata is read alone once, before the write.
    const QStringList xmp = {"-XMP-tiff:Make=Canon", "-XMP-tiff:Model=Canon EOS Test", "-XMP-aux:SerialNumber=4021318",
                             "-XMP-xmp:Rating=3"};
    const QStringList comments = {"-ImageDescription=Canon EOS Test", "-ExifIFD:UserComment=Canon EOS Test",
                                  "-Comment=Canon EOS Test"};
    const QStringList thumbnailExif = {"-Make=Canon", "-Model=Canon EOS Test"};
    const struct
    {
        const char *name;
        QStringList photoTags;
        QStringList thumbnailTags;
        quint64 commands;
    } cases[] = {
        {"camera values in the XMP", xmp, {}, 3},
        {"the camera's description in the comments", comments, {}, 3},
        {"a thumbnail with EXIF of its own", {}, thumbnailExif, 4},
        {"all three", xmp + comments, thumbnailExif, 4},
    };
    auto camera = make<MCEditMetadataRemovePrivateTags>();
    camera->setRemovesGPS(false);
    camera->setRemovesCaptureDate(false);
    camera->setRemovesOwnerCopyrightInfo(false);
    camera->setRemovesIPTC(false);
    camera->setRemovesBurst(false);
    ExifTool tool(MCExifTool::toolPath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = cameraPhoto(QStringLiteral("shape.jpg"), c.thumbnailTags);
        ASSERT_FALSE(path.isEmpty());
        bool ok = true;
        if (!c.photoTags.isEmpty())
            runTool(QStringList{"-q", "-overwrite_original"} + c.photoTags + QStringList{path}, &ok);
        ASSERT_TRUE(ok);
        bool edited = false;
        MCError error;
        EXPECT_EQ(commandsOfEdit(tool, path, {camera}, &edited, &error), c.commands)
            << error.localizedRecoverySuggestion().toStdString();
        EXPECT_TRUE(edited) << error.localizedRecoverySuggestion().toStdString();
        // Gone from the photo, its packet, its comments and its thumbnail; the rating stays.
        const QByteArray listing = runTool({"-a", "-u", "-G1", "-s", path});
        for (const char *gone : {" Make ", " Model ", " SerialNumber ", "EOS Test"})
            EXPECT_FALSE(listing.contains(gone)) << gone << "\n" << listing.constData();
        EXPECT_EQ(listing.contains(" Rating "), c.photoTags.contains(xmp.last())) << listing.constData();
        EXPECT_TRUE(listing.contains(" ThumbnailImage ")) << listing.constData();
        const QString thumbnail = m_folder + QStringLiteral("/thumbnail-out.jpg");
        QFile out(thumbnail);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(runTool({"-b", "-ThumbnailImage", path}));
        out.close();
        EXPECT_FALSE(runTool({"-s", "-Make", thumbnail}).contains("Canon"));
        QFile::remove(thumbnail);
        QFile::remove(path);
    }
}

// A camera raw file keeps its maker note through the camera's removal, since it is developed by
// it: the serial number the note holds is blanked where it stands, in the same one write. Canon's
// is a number the tool cannot delete, written as zero, so that neither its digits nor its stored
// bytes stay; the make, the model and every other value of the note stay as they were.
TEST_F(ToolCommandsFileTest, CameraRemovalBlanksARawsSerialNumberInTheOneWrite)
{
    const QString path = m_folder + QStringLiteral("/canon.cr2");
    ASSERT_TRUE(QFile::copy(dataPath("metadata/raw-canon-serial.cr2"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray stored("\x15\xcd\x5b\x07", 4); // 123456789 as the note stores it
    ASSERT_TRUE(contents(path).contains(stored)) << "fixture";
    // The note's values but the serial number and the owner's name, which the removal takes.
    auto note = [&] {
        QStringList lines = toolListing(path).filter(QRegularExpression(QStringLiteral("^Canon[A-Za-z]*:")));
        lines.removeIf([](const QString &line) { return line.startsWith("Canon:SerialNumber=") || line.startsWith("Canon:OwnerName="); });
        return lines;
    };
    const QStringList noteBefore = note();
    ASSERT_TRUE(toolListing(path).contains(QStringLiteral("Canon:SerialNumber=0123456789"))) << "fixture";

    ExifTool tool(MCExifTool::toolPath());
    bool edited = false;
    MCError error;
    // The reading, its JPEG thumbnail's (read alone before the write and after it), the one write,
    // the reading back and that of the images the raw file carries.
    EXPECT_EQ(commandsOfEdit(tool, path, {removal(false, false, false, true, false)}, &edited, &error), 6u)
        << error.localizedRecoverySuggestion().toStdString();
    ASSERT_TRUE(edited) << error.localizedRecoverySuggestion().toStdString();
    const QStringList after = toolListing(path);
    EXPECT_EQ(linesOf(after, {"IFD0:Make", "IFD0:Model", "Canon:SerialNumber"}),
              (QStringList{"IFD0:Make=Canon", "IFD0:Model=Canon EOS 350D DIGITAL", "Canon:SerialNumber=0000000000"}))
        << after.join('\n').toStdString();
    EXPECT_EQ(note(), noteBefore);
    const QByteArray bytes = contents(path);
    for (const QByteArray &serial : {stored, QByteArray("0123456789"), QByteArray("123456789")})
        EXPECT_FALSE(bytes.contains(serial)) << serial.toHex().toStdString();
}

} // namespace

// The capture date against the real `exiftool`: a date the photo holds, in whatever place and
// form the date edits handle, is the one the photo list shows and the edits move, and is never
// taken for missing and replaced by the file's creation date; removing it takes nothing else.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/model/MCFile.h"
#include "platform/imageio/CGImageSource.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using testsupport::contents;
using testsupport::make;
using testsupport::makePhoto;
using testsupport::runTool;

class CaptureDateFormsFileTest : public testsupport::ExifToolFileTest
{
protected:
    CaptureDateFormsFileTest() : ExifToolFileTest(QStringLiteral("capture-forms")) {}
};

// The library file of `path` with its properties read as the photo list reads them.
std::shared_ptr<MCFile> listedFile(const QString &path)
{
    static quint64 nextID = 9100;
    auto file = MCFile::fileWithID(nextID++);
    file->setFilePath(path);
    file->setFileName(QFileInfo(path).fileName());
    file->reloadFileInfo();
    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    file->fileInfo().reloadAllPropertiesFromImageInfo(source ? source->copyPropertiesAtIndex(0) : QVariantMap());
    file->reloadCaptureDate();
    return file;
}

// Every tag of the photo as "Group:Name=value" (numerical values, unknown and repeated tags
// too), without the file's own facts and the tags the tool works out from others.
QStringList numericalListing(const QString &path)
{
    QStringList lines;
    const QString text = QString::fromUtf8(runTool(
        {"-a", "-u", "-n", "-G1", "-s", "--System:all", "--File:all", "--Composite:all", "--ExifTool:all", path}));
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        const QString group = line.section(']', 0, 0).mid(1).trimmed();
        const QString rest = line.section(']', 1).trimmed();
        lines << group + ':' + rest.section(':', 0, 0).trimmed() + '=' + rest.section(':', 1).trimmed();
    }
    return lines;
}

// A PNG made by Qt holding `creationTime` as its only text, after the header.
QString pngWithCreationTime(const QString &folder, const QString &name, const QByteArray &creationTime)
{
    const QString path = makePhoto(folder, name);
    const QByteArray png = contents(path);
    if (path.isEmpty() || png.size() < 33)
        return {};
    const QByteArray text = testsupport::pngChunk("tEXt", QByteArray("Creation Time\0", 14) + creationTime);
    return testsupport::writeFile(path, png.left(33) + text + png.mid(33)) ? path : QString();
}

} // namespace

// The forms and places the photo list once missed: Shift moves the date where it is (with the
// flag for a missing date on or off), File Creation to Capture Date only where missing leaves
// the photo as it was, and the photo list reads the date before and after.
TEST_F(CaptureDateFormsFileTest, AHeldDateInAnyFormIsShiftedNeverReplacedByTheFileDate)
{
    const QDateTime taken(QDate(2014, 4, 29), QTime(14, 25, 26));
    const struct
    {
        const char *name;
        QStringList written; // exiftool arguments; "#=" stores the text as it is
        QByteArray creationTime; // a PNG's only text, where not empty
        QDateTime listed;        // the capture date the photo list shows
        const char *tag;         // where the moved date is read back, and its text
        const char *moved;
    } rows[] = {
        {"iso-zoned.jpg", {"-DateTimeOriginal#=2014-04-29T14:25:26+02:00"}, {}, taken, "ExifIFD:DateTimeOriginal",
         "2014:04:30 14:25:26"},
        {"iso.jpg", {"-DateTimeOriginal#=2014-04-29T14:25:26"}, {}, taken, "ExifIFD:DateTimeOriginal",
         "2014:04:30 14:25:26"},
        {"fraction.jpg", {"-CreateDate#=2014:04:29 14:25:26.52"}, {}, taken.addMSecs(520), "ExifIFD:CreateDate",
         "2014:04:30 14:25:26"},
        {"no-seconds.jpg", {"-DateTimeOriginal#=2014:04:29 14:25"}, {}, QDateTime(QDate(2014, 4, 29), QTime(14, 25)),
         "ExifIFD:DateTimeOriginal", "2014:04:30 14:25:00"},
        {"creation-time.png", {}, "2009:11:11 11:11:11", QDateTime(QDate(2009, 11, 11), QTime(11, 11, 11)),
         "PNG:CreationTime", "2009:11:12 11:11:11"},
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy:MM:dd"));
    auto fromCreated = make<MCEditMetadataSetCaptureDateFromCreated>();
    fromCreated->setSetsOnlyIfMissing(true);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    for (const auto &row : rows) {
        for (const bool usesCreated : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (usesCreated ? ", creation date if missing" : ""));
            const QString name = QStringLiteral("%1-%2").arg(usesCreated).arg(QLatin1String(row.name));
            const QString path = row.creationTime.isEmpty() ? makePhoto(m_folder, name)
                                                            : pngWithCreationTime(m_folder, name, row.creationTime);
            ASSERT_FALSE(path.isEmpty());
            if (!row.written.isEmpty()) {
                bool written = false;
                runTool(QStringList(row.written) << "-q" << "-overwrite_original" << path, &written);
                ASSERT_TRUE(written);
            }
            EXPECT_EQ(listedFile(path)->captureDate(), row.listed);

            MCError error;
            bool changed = true;
            const QByteArray before = contents(path);
            ASSERT_TRUE(edit(*listedFile(path), {fromCreated}, &error, &changed)) << error.toString().toStdString();
            EXPECT_FALSE(changed);
            EXPECT_EQ(contents(path), before);

            shift->setUsesCreatedDateIfMissing(usesCreated);
            changed = false;
            ASSERT_TRUE(edit(*listedFile(path), {shift}, &error, &changed)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QStringList after = testsupport::toolListing(path);
            EXPECT_EQ(testsupport::linesOf(after, {QString::fromLatin1(row.tag)}),
                      QStringList(QStringLiteral("%1=%2").arg(QLatin1String(row.tag), QLatin1String(row.moved))));
            for (const QString &line : after) {
                EXPECT_FALSE(line.contains(today)) << line.toStdString();
                EXPECT_FALSE(line.contains(QStringLiteral("2014:04:29")) || line.contains(QStringLiteral("2009:11:11")))
                    << line.toStdString();
            }
            EXPECT_EQ(listedFile(path)->captureDate(), row.listed.addDays(1));
        }
    }
}

// The tool drops an EXIF directory that a deletion leaves with only the tags it counts as
// required at their usual values (and IFD0 with it): removing the capture date must leave the
// colour space, the versions and the resolution beside it, every value but the dates as it was.
TEST_F(CaptureDateFormsFileTest, RemovingTheCaptureDateKeepsWhatTheExifBlockHeldBesideIt)
{
    auto remove = make<MCEditMetadataRemovePrivateTags>();
    remove->setRemovesGPS(false);
    remove->setRemovesBurst(false);
    remove->setRemovesIPTC(false);
    remove->setRemovesOwnerCopyrightInfo(false);
    remove->setRemovesCameraInfo(false);
    remove->setRemovesCaptureDate(true);
    const struct
    {
        const char *what;
        QStringList written;
    } rows[] = {
        // The tool adds the Exif version, components and FlashPix version to the directory it makes.
        {"beside the colour space", {"-DateTimeOriginal=2014:04:29 14:25:26", "-ColorSpace=Uncalibrated",
                                     "-XResolution=96", "-YResolution=96", "-ResolutionUnit=inches"}},
        {"alone in its directory, beside the resolution",
         {"-DateTimeOriginal=2014:04:29 14:25:26", "-XResolution=96", "-YResolution=96", "-ResolutionUnit=inches",
          "-ExifVersion=", "-ComponentsConfiguration=", "-FlashpixVersion=", "-ColorSpace="}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = makePhoto(m_folder, QStringLiteral("date-%1.jpg").arg(&row - rows));
        ASSERT_FALSE(path.isEmpty());
        bool written = false;
        runTool(QStringList(row.written) << "-q" << "-overwrite_original" << path, &written);
        ASSERT_TRUE(written);
        QStringList expected;
        for (const QString &line : numericalListing(path))
            if (!line.contains(QStringLiteral("DateTimeOriginal=")))
                expected << line;
        ASSERT_TRUE(expected.contains(QStringLiteral("IFD0:XResolution=96")));

        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*listedFile(path), {remove}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(numericalListing(path), expected);
        EXPECT_FALSE(listedFile(path)->captureDate().has_value());
    }
}

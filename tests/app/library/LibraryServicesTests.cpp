#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/library/MCBatchRenamer.h"
#include "app/library/MCGroupRule.h"
#include "app/library/MCLibraryServices.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/types/UTType.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

// A library file of a real JPEG with Exif, TIFF and GPS data gets its information rows
// through the image loader once the services are installed.
TEST(LibraryServices, FileInformationIsReadThroughTheImageLoader)
{
    const QString path = testsupport::makeTemporaryFolder() + "/photo.jpg";
    {
        QByteArray pixels(40 * 30 * 4, char(200));
        const CGImageRef image = CGImage::create(40, 30, 8, 32, 40 * 4, CGColorSpace::createWithName(kCGColorSpaceSRGB),
                                                 kCGImageAlphaNoneSkipLast, pixels);
        auto destination = MCImageDestination::createWithURL(path, kUTTypeJPEG, 1);
        ASSERT_TRUE(destination);
        destination->addImage(image, {
            {kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2019:12:31 23:30:00"},
                                                         {kCGImagePropertyExifExposureTime, 0.004},
                                                         {kCGImagePropertyExifFNumber, 8.0}}},
            {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFMake, "Quillon"}}},
            {kCGImagePropertyGPSDictionary, QVariantMap{{kCGImagePropertyGPSLatitude, 48.8584},
                                                        {kCGImagePropertyGPSLatitudeRef, "N"}}},
        });
        MCError error;
        ASSERT_TRUE(destination->finalize(&error)) << error.localizedDescription().toStdString();
    }

    quillon::installLibraryServices();
    quillon::installLibraryServices(); // a second call changes nothing
    auto file = MCFileContainer::newFileWithURL(path);
    file->reloadMetadata();

    const MCMutableOrderedDictionary rows = file->fileInfo().properties();
    EXPECT_EQ(rows.objectForKey("Image size").toString(), "40x30");
    EXPECT_EQ(rows.objectForKey("Exposure").toString(), "1/250 sec at f/8.0");
    EXPECT_EQ(rows.objectForKey("Camera maker").toString(), "Quillon");
    EXPECT_EQ(rows.objectForKey("GPS Latitude").toString(), QString::fromUtf8("48° 51' 30.24'' N"));
    EXPECT_EQ(file->captureYear(), 2019);
    EXPECT_EQ(file->captureHour(), 23);
    EXPECT_EQ(file->imageDescriptor()->estimatedPixelSize(), 40u);

    // A file that can no longer be read clears what it had given.
    ASSERT_TRUE(QFile::remove(path));
    file->reloadMetadata();
    EXPECT_EQ(file->fileInfo().properties().objectForKey("Image size").toString(), "Not defined");
    EXPECT_FALSE(file->captureDate().has_value());
}

namespace {

// Runs `program` with `arguments`; true when it ran and succeeded.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The title of each group under `node`, children in braces.
QString groupTitles(const MCTreeNode<MCGroupItemPtr> &node)
{
    QStringList parts;
    for (const auto &child : node.nodes()) {
        const auto *group = dynamic_cast<const MCGroup *>(child.get());
        QString part = group ? group->title() : QStringLiteral("?");
        if (!child->nodes().isEmpty())
            part += "{" + groupTitles(*child) + "}";
        parts << part;
    }
    return parts.join(" | ");
}

} // namespace

// A capture date that only the XMP keeps is the photo's capture date in every format that
// holds XMP, whichever of the three properties holds it: the library file reads it, the photo
// list groups the photo under it, the info panel and the rename tokens show it.
TEST(LibraryServices, ACaptureDateOnlyTheXmpKeepsIsReadInEveryFormat)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty() || QStandardPaths::findExecutable("exiftool").isEmpty())
        GTEST_SKIP() << "convert and exiftool are needed to make the photos";
    quillon::installLibraryServices();
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // for the month's name
    const QString folder = testsupport::makeTemporaryFolder();
    const char *kinds[] = {"jpg", "tif", "png", "gif", "webp", "heic", "jp2"};
    const struct
    {
        const char *tag, *value;
    } properties[] = {
        {"XMP-exif:DateTimeOriginal", "2003:08:30 10:20:30"},
        {"XMP-photoshop:DateCreated", "2003:08:30 10:20:30+02:00"}, // the zone is left out, as Exif dates have none
        {"XMP-xmp:CreateDate", "2003:08:30 10:20:30"},
    };
    const QDateTime expected(QDate(2003, 8, 30), QTime(10, 20, 30));
    QList<MCGroupItemPtr> files;
    for (const char *kind : kinds) {
        for (const auto &property : properties) {
            const QString name = QStringLiteral("%1-%2.%3").arg(files.size()).arg(QString::fromLatin1(property.tag).section(':', 0, 0), kind);
            SCOPED_TRACE(name.toStdString() + " " + property.tag);
            const QString path = folder + "/" + name;
            // PNG and JPEG from Qt, which writes no date of its own (ImageMagick's PNG has two).
            const QString suffix = QString::fromLatin1(kind);
            if (suffix == "png" || suffix == "jpg") {
                QImage image(16, 12, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                ASSERT_TRUE(image.save(path));
            } else {
                ASSERT_TRUE(run(convert, {"-size", "16x12", "xc:teal", path}));
            }
            ASSERT_TRUE(run("exiftool", {"-q", "-overwrite_original", QStringLiteral("-%1=%2").arg(property.tag, property.value), path}));

            auto file = MCFileContainer::newFileWithURL(path);
            file->reloadMetadata();
            EXPECT_EQ(file->fileInfo().captureDate(), expected);
            EXPECT_EQ(file->captureDate(), expected);
            EXPECT_EQ(file->captureYear(), 2003);
            EXPECT_EQ(file->captureDay(), 30);
            EXPECT_EQ(file->browserItemCaptureDate(), expected); // the file dates set from it
            EXPECT_EQ(file->fileInfo().properties().objectForKey("Capture date").toString(),
                      MCFileInfo::stringFromDate(expected));
            EXPECT_EQ(MCBatchRenamer().captureDateForItem(*file), expected);
            files << file;
        }
    }
    // Every photo in the one day, none under "Unknown Capture Date".
    const MCGroupBuilder builder("Photos", {MCGroupRule::ruleGroupByTimeRange(MCGroupRule::Year),
                                            MCGroupRule::ruleGroupByTimeRange(MCGroupRule::Month),
                                            MCGroupRule::ruleGroupByTimeRange(MCGroupRule::Day)});
    EXPECT_EQ(groupTitles(*builder.nodeWithItems(files)).toStdString(), "2003{August{30}}");
    QLocale::setDefault(locale);
}

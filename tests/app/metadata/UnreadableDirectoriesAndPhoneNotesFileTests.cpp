// Edits against the real `exiftool` on shapes it reads only in part or not by name: a GPS
// directory cut short, whose position exiv2 still reads; EXIF tags a camera wrote into IFD0
// beside an IFD1 the tool drops; a phone's HDR+ maker note, kept in its extended XMP under a name
// the tool does not know.
#include "app/metadata/MCEditMetadataStages.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageProperties.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class UnreadableDirectoriesFileTest : public ExifToolFileTest
{
protected:
    UnreadableDirectoriesFileTest() : ExifToolFileTest(QStringLiteral("unreadable-directories")) {}

    // A small JPEG given the EXIF block `tiff`; empty when it cannot be made.
    QString photoWithExif(const QString &name, const QByteArray &tiff)
    {
        const QString path = makeSmallPhoto(name);
        return !path.isEmpty() && writeFile(path, jpegWithExif(contents(path), tiff)) ? path : QString();
    }
};

// What the program's own reader (exiv2) reads of the photo's position.
QVariantMap positionRead(const QString &path)
{
    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    return source ? source->copyPropertiesAtIndex(0).value(kCGImagePropertyGPSDictionary).toMap() : QVariantMap();
}

} // namespace

// A GPS directory cut short: the tool reads no position there and calls it bad, exiv2 (the photo
// list, the conversion) reads the latitude and longitude. Remove GPS takes the directory, so
// that no reader finds a position; the rest of the block stays.
TEST_F(UnreadableDirectoriesFileTest, RemoveGpsTakesAGpsDirectoryTheToolCallsBad)
{
    const QString path = photoWithExif(QStringLiteral("cut-gps.jpg"), exifWithCutGpsDirectory());
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(toolListing(path).filter(QStringLiteral("GPSLatitude")).isEmpty());
    ASSERT_TRUE(QString::fromUtf8(runTool({"-a", "-G1", "-s", "-Warning", path})).contains(QStringLiteral("Bad GPS directory")));
    ASSERT_TRUE(positionRead(path).contains(kCGImagePropertyGPSLatitude));

    MCError error;
    bool changed = false;
    ASSERT_TRUE(editPhoto(path, removal(true, false, false, false, false), &error, &changed, true))
        << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(positionRead(path).isEmpty());
    EXPECT_FALSE(QString::fromUtf8(runTool({"-a", "-G1", "-s", "-Warning", path})).contains(QStringLiteral("GPS")));
    EXPECT_TRUE(toolListing(path).contains(QStringLiteral("IFD0:Make=CamCo")));
    QFile::remove(path);
}

// Copies of EXIF tags in IFD0 beside an IFD1 the tool cannot read and drops: setting the owner
// raises the EXIF directory's version for the owner's name, and the tool, writing the version,
// takes the misplaced copy from IFD0. That copy is the tag the edit writes, no value lost: the edit is
// made, the same as on the photo without the bad IFD1.
TEST_F(UnreadableDirectoriesFileTest, ACopyTheEditWritesIsNoValueLostBesideABadIfd1)
{
    const QString path = photoWithExif(QStringLiteral("ifd0-exif.jpg"), exifWithExifTagsInIfd0AndBadIfd1());
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(toolListing(path).contains(QStringLiteral("IFD0:ExifVersion=0220")));
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("Anne Berg"));
    owner->setCopyright(QStringLiteral("(c) Anne Berg"));
    MCError error;
    bool changed = false;
    ASSERT_TRUE(editPhoto(path, owner, &error, &changed, true)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    const QStringList after = toolListing(path);
    for (const char *line : {"IFD0:Artist=Anne Berg", "IFD0:Copyright=(c) Anne Berg", "ExifIFD:OwnerName=Anne Berg",
                             "ExifIFD:ExifVersion=0230", "IFD0:Model=Body 70", "IFD0:DateTimeOriginal=2021:06:05 14:30:00"})
        EXPECT_TRUE(after.contains(QLatin1String(line))) << line << "\n" << after.join('\n').toStdString();
    QFile::remove(path);

    // The capture date's removal writes ExifVersion again as it is, to keep the EXIF directory
    // it empties: the misplaced copy goes the same way, and the dates go from both directories.
    const QString dated = photoWithExif(QStringLiteral("ifd0-exif-dated.jpg"), exifWithExifTagsInIfd0AndBadIfd1());
    ASSERT_FALSE(dated.isEmpty());
    ASSERT_TRUE(editPhoto(dated, removal(false, false, false, false, true), &error, &changed, true))
        << error.toString().toStdString();
    EXPECT_TRUE(changed);
    const QStringList undated = toolListing(dated);
    EXPECT_TRUE(undated.filter(QStringLiteral("DateTimeOriginal")).isEmpty()) << undated.join('\n').toStdString();
    for (const char *line : {"ExifIFD:ExifVersion=0220", "IFD0:Model=Body 70"})
        EXPECT_TRUE(undated.contains(QLatin1String(line))) << line << "\n" << undated.join('\n').toStdString();
    QFile::remove(dated);
}

// A phone's HDR+ maker note, which the tool reads from the extended XMP but has no name to delete
// by, goes with the camera's removal; the other properties of its namespace stay as they were.
TEST_F(UnreadableDirectoriesFileTest, CameraRemovalTakesAPhonesMakerNoteFromItsExtendedXmp)
{
    // The note in extended XMP, as the phone writes it, beside another property of its namespace.
    const QByteArray note = QByteArray("SERSUAPvZDVtXnAeLOrjTFc6").repeated(3000);
    const QString path = makeSmallPhoto(QStringLiteral("phone.jpg"));
    bool made = !path.isEmpty();
    if (made)
        runTool({"-q", "-overwrite_original", "-IFD0:Make=Google", "-IFD0:Model=Pixel 8 Pro", path}, &made);
    made = made && writeFile(path, jpegWithExtendedXmp(contents(path), "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/'",
                                                       "<GCamera:BurstID>burst-4711</GCamera:BurstID><GCamera:HdrPlusMakernote>" +
                                                           note + "</GCamera:HdrPlusMakernote>"));
    ASSERT_TRUE(made);
    const QStringList before = toolListing(path);
    ASSERT_FALSE(before.filter(QStringLiteral("XMP-GCamera:HdrPlusMakernote=")).isEmpty());
    ASSERT_FALSE(before.filter(QStringLiteral("HasExtendedXMP")).isEmpty());

    for (const auto &[what, stage] : {std::pair{"camera removal", removal(false, false, false, true, false)},
                                      std::pair{"every removal, as the factory preset", removal(true, true, true, true, true)}}) {
        SCOPED_TRACE(what);
        const QString copy = m_folder + QStringLiteral("/phone-edited.jpg");
        ASSERT_TRUE(writeFile(copy, contents(path)));
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(copy, stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(copy);
        EXPECT_TRUE(after.filter(QStringLiteral("HdrPlusMakernote")).isEmpty()) << after.join('\n').toStdString();
        EXPECT_FALSE(contents(copy).contains(note.left(48)));
        if (QLatin1String(what) == QLatin1String("camera removal")) {
            EXPECT_TRUE(after.contains(QStringLiteral("XMP-GCamera:BurstID=burst-4711"))) << after.join('\n').toStdString();
        }
        QFile::remove(copy);
    }
    QFile::remove(path);
}

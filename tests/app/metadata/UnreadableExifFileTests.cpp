// A photo whose EXIF block the tool cannot read (its IFD0 placed past the block's end) keeps the
// block through an edit that writes nothing into EXIF, and an edit that would make the tool drop
// it fails with the photo left as it was: told to ignore minor errors, the tool deletes such a
// directory whenever it rewrites the block, and says so only in a warning.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataEdit.h"

#include "ExifToolFileTest.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using testsupport::contents;
using testsupport::make;
using testsupport::runTool;

// The warnings that tell of a deletion, against the command's own deletions: a removal of
// everything, of the group the warning names or of its family asked for it.
TEST(ToolDeletionWarnings, AreALossUnlessTheCommandRemovesWhatTheyName)
{
    const QByteArray badIfd0 = "Warning: Deleted bad IFD0 directory - /tmp/photo.jpg\n";
    const QByteArray keywords = "/tmp/photo.jpg\n-overwrite_original\n-IPTC:Keywords+=Alpha\n-m\n";
    const struct
    {
        const char *what;
        QByteArray said, command;
        const char *lost;
    } rows[] = {
        {"an unreadable IFD0, keywords written", badIfd0, keywords, "Deleted bad IFD0 directory"},
        {"an unreadable IFD0, GPS removed", badIfd0, keywords + "-GPS:all=\n", "Deleted bad IFD0 directory"},
        {"an unreadable IFD0, everything removed", badIfd0, keywords + "-all=\n", ""},
        {"an unreadable IFD0, the EXIF removed", badIfd0, keywords + "-EXIF:all=\n", ""},
        {"an unreadable IFD0, IFD0 removed", badIfd0, keywords + "-IFD0:all=\n", ""},
        {"a maker note's directory dropped", "Warning: Bad format (0) for MakerNotes entry 3. IFD dropped. - /tmp/photo.jpg\n",
         keywords, "Bad format (0) for MakerNotes entry 3. IFD dropped."},
        {"a maker note's directory dropped, the maker note removed",
         "Warning: Bad format (0) for MakerNotes entry 3. IFD dropped. - /tmp/photo.jpg\n", keywords + "-MakerNotes:all=\n", ""},
        {"a second XMP packet deleted", "Warning: Deleting duplicate XMP directory - /tmp/photo.jpg\n", keywords,
         "Deleting duplicate XMP directory"},
        {"a second XMP packet deleted, the XMP removed", "Warning: Deleting duplicate XMP directory - /tmp/photo.jpg\n",
         keywords + "-XMP:all=\n", ""},
        {"another warning", "Warning: [minor] Text/EXIF chunk(s) found after PNG IDAT (fixed) - /tmp/photo.png\n", keywords, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(MCMetadataToolSupport::unaskedDeletion(row.said, row.command).toStdString(), row.lost);
    }
}

class UnreadableExifFileTest : public testsupport::ExifToolFileTest
{
protected:
    UnreadableExifFileTest() : ExifToolFileTest(QStringLiteral("unreadable-exif")) {}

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

} // namespace

// A GIF whose XMP extension stands behind its frames, as some programs write it, edited with
// the real `exiftool`: every kind of edit leaves one XMP extension with the values asked for,
// and the tool finds nothing to warn of. The tool puts the XMP it writes in front of the first
// frame, so a packet left behind would be read twice.
#include "app/metadata/MCEditMetadataStages.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

const QByteArray kXmpIdentifier("\x21\xff\x0bXMP DataXMP");

class GifXmpFileTest : public ExifToolFileTest
{
protected:
    GifXmpFileTest() : ExifToolFileTest(QStringLiteral("gifxmp")) {}

    // A GIF with an owner, a copyright, two keywords, a capture date and a rating in its XMP
    // extension, which stands behind the image data, just before the trailer.
    QString gifWithXmpBehindTheFrames(const QString &name)
    {
        const QString path = makePhoto(m_folder, name);
        if (path.isEmpty())
            return {};
        bool written = false;
        runTool({"-q", "-overwrite_original", "-XMP-dc:Creator=Old Owner", "-XMP-dc:Rights=(c) Old Owner",
                 "-XMP-dc:Subject=Oldone", "-XMP-dc:Subject=Oldtwo", "-XMP-exif:DateTimeOriginal=2003:08:30 10:20:30",
                 "-XMP-xmp:Rating=3", path},
                &written);
        const QByteArray bytes = contents(path);
        // The extension runs from its introducer to the end of the trailer that closes the packet
        // (1, 255, 254, ..., 1, 0 and the terminating empty block).
        QByteArray trailer(1, '\x01');
        for (int value = 255; value >= 0; --value)
            trailer += char(value);
        trailer += '\0';
        const qsizetype start = bytes.indexOf(kXmpIdentifier);
        const qsizetype end = start < 0 ? -1 : bytes.indexOf(trailer, start);
        if (!written || end < 0 || !bytes.endsWith(';'))
            return {};
        const QByteArray extension = bytes.mid(start, end + trailer.size() - start);
        QByteArray moved = bytes;
        moved.remove(start, extension.size());
        moved.insert(moved.size() - 1, extension);
        return writeFile(path, moved) ? path : QString();
    }
};

} // namespace

TEST_F(GifXmpFileTest, EveryKindOfEditKeepsOneXmpExtension)
{
    const std::string held = "XMP-dc:Creator=Old Owner\n"
                             "XMP-dc:Rights=(c) Old Owner\n"
                             "XMP-dc:Subject=Oldone, Oldtwo\n"
                             "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\n"
                             "XMP-xmp:Rating=3";
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("New Owner"));
    owner->setCopyright(QStringLiteral("(c) New Owner"));
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("sea"));
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setUsesCreatedDateIfMissing(false);
    auto removal = [](bool ownerInfo, bool captureDate) {
        auto stage = make<MCEditMetadataRemovePrivateTags>();
        stage->setRemovesGPS(false);
        stage->setRemovesBurst(false);
        stage->setRemovesIPTC(false);
        stage->setRemovesCameraInfo(false);
        stage->setRemovesOwnerCopyrightInfo(ownerInfo);
        stage->setRemovesCaptureDate(captureDate);
        return stage;
    };
    auto rating = [](qint64 stars) {
        auto stage = make<MCEditMetadataSetRating>();
        stage->setRating(stars);
        return MCEditMetadataStageRef(stage);
    };
    const struct
    {
        const char *name;
        MCEditMetadataStageRef stage;
        bool changes;
        std::string expected;
    } rows[] = {
        {"set copyright and owner", owner, true,
         "XMP-dc:Creator=New Owner\nXMP-dc:Rights=(c) New Owner\nXMP-dc:Subject=Oldone, Oldtwo\n"
         "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\nXMP-xmp:Rating=3"},
        {"add keywords", keywords, true,
         "XMP-dc:Creator=Old Owner\nXMP-dc:Rights=(c) Old Owner\nXMP-dc:Subject=Oldone, Oldtwo, sea\n"
         "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\nXMP-xmp:Rating=3"},
        {"shift capture date", shift, true,
         "XMP-dc:Creator=Old Owner\nXMP-dc:Rights=(c) Old Owner\nXMP-dc:Subject=Oldone, Oldtwo\n"
         "XMP-exif:DateTimeOriginal=2003:08:31 10:20:30\nXMP-xmp:Rating=3"},
        {"remove owner and copyright", removal(true, false), true,
         "XMP-dc:Subject=Oldone, Oldtwo\nXMP-exif:DateTimeOriginal=2003:08:30 10:20:30\nXMP-xmp:Rating=3"},
        {"remove capture date", removal(false, true), true,
         "XMP-dc:Creator=Old Owner\nXMP-dc:Rights=(c) Old Owner\nXMP-dc:Subject=Oldone, Oldtwo\nXMP-xmp:Rating=3"},
        {"set rating", rating(5), true,
         "XMP-dc:Creator=Old Owner\nXMP-dc:Rights=(c) Old Owner\nXMP-dc:Subject=Oldone, Oldtwo\n"
         "XMP-exif:DateTimeOriginal=2003:08:30 10:20:30\nXMP-xmp:Rating=5"},
        // The rating it has: the photo stays as it was, its XMP still behind the frames.
        {"same rating", rating(3), false, held},
    };
    int number = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = gifWithXmpBehindTheFrames(QStringLiteral("behind%1.gif").arg(++number));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(xmpLines(path), held);
        const QByteArray original = contents(path);

        MCError error;
        bool changed = !row.changes;
        ASSERT_TRUE(editPhoto(path, row.stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_EQ(changed, row.changes);
        const QByteArray edited = contents(path);
        EXPECT_EQ(edited.count(kXmpIdentifier), 1);
        EXPECT_EQ(validationWarnings(path).join('\n').toStdString(), "");
        EXPECT_EQ(xmpLines(path), row.expected);
        if (!row.changes) {
            EXPECT_EQ(edited, original);
        }
    }
}

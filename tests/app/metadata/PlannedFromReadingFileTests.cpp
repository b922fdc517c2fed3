// Edit Metadata plans from the tool's own reading of the photo, the one the edit is judged by,
// never from what the photo list read: an append keeps every keyword any copy held, a shift
// finds every date the tool reads. A removal takes what only a whole group holds (a trailer,
// the MPF previews), and a maker note before the make that identifies it; pictures that are no
// previews stay, and their photo fails untouched.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCPhotoHoldings.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"

#include "ExifToolFileTest.h"
#include "MakerNoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;


// The items of one list tag of every copy ("IPTC:Keywords", "XMP-dc:Subject"), read apart.
QStringList listOf(const QString &path, const QString &tag)
{
    QStringList items;
    for (const QString &line : QString::fromUtf8(runTool({"-a", "-s3", "-sep", "|~|", "-" + tag, path})).split('\n'))
        if (!line.isEmpty())
            items += line.split(QStringLiteral("|~|"));
    return items;
}

// A JPEG's bytes with its XMP segment followed by a second one, holding `subjects`.
QByteArray withSecondPacket(const QByteArray &jpeg, const QStringList &subjects)
{
    const QByteArray packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                              "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                              "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag>" +
                              [&] {
                                  QByteArray items;
                                  for (const QString &subject : subjects)
                                      items += "<rdf:li>" + subject.toUtf8() + "</rdf:li>";
                                  return items;
                              }() +
                              "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const QByteArray body = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
    QByteArray segment("\xff\xe1");
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    segment += body;
    // Behind the segments the photo has, in front of the picture's tables.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg.at(at)) == 0xff && uchar(jpeg.at(at + 1)) >= 0xe0 && uchar(jpeg.at(at + 1)) <= 0xef)
        at += 2 + (uchar(jpeg.at(at + 2)) << 8 | uchar(jpeg.at(at + 3)));
    return jpeg.left(at) + segment + jpeg.mid(at);
}

class PlannedFromReadingFileTest : public ExifToolFileTest
{
protected:
    PlannedFromReadingFileTest() : ExifToolFileTest(QStringLiteral("planned")) {}

    // A small photo (its format by the name's extension) with `tags` written by the tool.
    QString photoWith(const QString &name, const QStringList &tags)
    {
        const QString path = makeSmallPhoto(name);
        bool written = !path.isEmpty();
        if (written && !tags.isEmpty())
            runTool(QStringList{"-q", "-overwrite_original"} + tags + QStringList{path}, &written);
        return written ? path : QString();
    }

    std::shared_ptr<MCEditMetadataAddKeyword> append(const QString &keywords)
    {
        auto stage = make<MCEditMetadataAddKeyword>();
        stage->setKeywords(keywords);
        stage->setRemovesExistingKeywords(false);
        return stage;
    }
};

} // namespace

// Each photo holds keywords the photo list's entry does not show (the entry holds its file facts
// alone): the append keeps every one of every copy and adds the new.
TEST_F(PlannedFromReadingFileTest, AnAppendKeepsEveryKeywordAnyCopyHeld)
{
    struct Case
    {
        const char *name;
        std::function<QString()> photo;
        QStringList held;
        QStringList places; // where the list is read back
    };
    const QList<Case> cases = {
        {"an XMP packet in a PNG, a keyword holding a comma",
         [&] { return photoWith("png-xmp.png", {"-XMP-dc:Subject=one", "-XMP-dc:Subject=two, three"}); },
         {"one", "two, three"}, {"XMP-dc:Subject"}},
        {"IPTC, XMP and Windows' lists, each with its own",
         [&] {
             return photoWith("lists.jpg", {"-IPTC:Keywords=iptc", "-XMP-dc:Subject=xmp", "-EXIF:XPKeywords=win1;win2"});
         },
         {"iptc", "xmp", "win1", "win2"}, {"IPTC:Keywords", "XMP-dc:Subject"}},
        {"two XMP packets",
         [&] {
             const QString path = photoWith("two-packets.jpg", {"-XMP-dc:Subject=alpha", "-XMP-dc:Subject=beta"});
             return !path.isEmpty() && writeFile(path, withSecondPacket(contents(path), {"gamma"})) ? path : QString();
         },
         {"alpha", "beta", "gamma"}, {"XMP-dc:Subject"}},
        {"IPTC in an AFCP trailer",
         [&] {
             const QString path = m_folder + QStringLiteral("/afcp.jpg");
             return writeFile(path, contents(dataPath(QStringLiteral("metadata/afcp-iptc-trailer.jpg")))) ? path : QString();
         },
         {"keyword"}, {"IPTC:Keywords"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.photo();
        ASSERT_FALSE(path.isEmpty());
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, append(QStringLiteral("added,one")), &error, &changed, false))
            << error.localizedRecoverySuggestion().toStdString();
        EXPECT_TRUE(changed);
        for (const QString &place : c.places) {
            QStringList got = listOf(path, place);
            got.removeDuplicates();
            QStringList want = c.held;
            want << QStringLiteral("added");
            if (!want.contains(QStringLiteral("one")))
                want << QStringLiteral("one");
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << place.toStdString();
        }
    }
}

// The date only the tool reads (the XMP of a PNG, which the entry does not show) is the one a
// shift moves; the photo is not told unchanged.
TEST_F(PlannedFromReadingFileTest, AShiftMovesTheDateTheToolReads)
{
    const QString path =
        photoWith("xmp-date.png", {"-XMP-exif:DateTimeOriginal=2001:02:03 04:05:06", "-XMP-photoshop:DateCreated=2001:02:03 04:05:06"});
    ASSERT_FALSE(path.isEmpty());
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    MCError error;
    bool changed = false;
    ASSERT_TRUE(editPhoto(path, shift, &error, &changed, false)) << error.localizedRecoverySuggestion().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(runTool({"-s3", "-XMP-exif:DateTimeOriginal", path}).trimmed(), QByteArray("2001:02:03 05:05:06"));
    EXPECT_EQ(runTool({"-s3", "-XMP-photoshop:DateCreated", path}).trimmed(), QByteArray("2001:02:03 05:05:06"));
}

// A file the tool cannot read fails untouched, with the tool's reason.
TEST_F(PlannedFromReadingFileTest, APhotoTheToolCannotReadFailsUntouchedWithTheReason)
{
    const QString path = m_folder + QStringLiteral("/not-a-photo.jpg");
    const QByteArray bytes = QByteArray("\xff\xd8\xff\xe1\x00\x02", 6) + QByteArray(64, 'x');
    ASSERT_TRUE(writeFile(path, bytes));
    MCError error;
    bool changed = true;
    EXPECT_FALSE(editPhoto(path, append(QStringLiteral("added")), &error, &changed, false));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(error.localizedRecoverySuggestion().isEmpty());
    EXPECT_EQ(contents(path), bytes);
}

// The factory removal on photos whose private data only a whole group holds: the MPF previews go
// with their index, a text maker note goes before the make, one no tool decodes from the Exif
// directory itself; the picture is decoded as before. A stereo view is no preview: that photo
// fails untouched.
TEST_F(PlannedFromReadingFileTest, TheRemovalTakesWhatOnlyAWholeGroupHolds)
{
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::darkBlue);
    const QString previewPath = m_folder + QStringLiteral("/preview-source.jpg");
    ASSERT_TRUE(small.save(previewPath, "JPEG"));
    bool ok = false;
    runTool({"-q", "-overwrite_original", "-Make=CamCo", "-Model=Body 1", "-SerialNumber=SN-4711", previewPath}, &ok);
    ASSERT_TRUE(ok);
    const QByteArray preview = contents(previewPath);

    struct Case
    {
        const char *name;
        std::function<QByteArray(const QByteArray &)> shape;
        bool edited;
        QStringList gone; // tags no reading may list after the edit (with -ee)
        QByteArray goneBytes = {}; // bytes the file may not hold after the edit
    };
    const QList<Case> cases = {
        {"an MPF large thumbnail that holds the camera", [&](const QByteArray &jpeg) { return withMpfImage(jpeg, preview, 0x010002); },
         true, {"MPImageType", "SerialNumber", "Make", "Model"}},
        {"an older camera's text maker note", [&](const QByteArray &jpeg) { return withTextMakerNote(jpeg, "JVC", "VER:0100QTY:FINE"); },
         true, {"Make", "Model", "MakerNoteUnknownText", "MakerNoteVersion", "Quality"}},
        // A phone's maker note no tool decodes, which the tool removes under no name.
        {"a phone's unknown maker note", [&](const QByteArray &jpeg) { return withTextMakerNote(jpeg, "BlackBerry", "RIM0RD00\n"); },
         true, {"Make", "Model", "MakerNoteUnknownText"}, "RIM0RD00"},
        {"a stereo view", [&](const QByteArray &jpeg) { return withMpfImage(jpeg, preview, 0x020002); }, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder + QStringLiteral("/removal.jpg");
        QFile::remove(path);
        ASSERT_TRUE(small.save(path, "JPEG"));
        const QByteArray shaped = c.shape(contents(path));
        ASSERT_TRUE(writeFile(path, shaped));
        const QByteArray before = decodedPixels(path);
        ASSERT_FALSE(before.isEmpty());
        MCError error;
        bool changed = false;
        const bool edited = editPhoto(path, make<MCEditMetadataRemovePrivateTags>(), &error, &changed, false);
        EXPECT_EQ(edited, c.edited) << error.localizedRecoverySuggestion().toStdString();
        EXPECT_EQ(changed, c.edited);
        if (!c.edited) {
            EXPECT_EQ(contents(path), shaped);
            continue;
        }
        EXPECT_EQ(decodedPixels(path), before);
        if (!c.goneBytes.isEmpty()) {
            EXPECT_FALSE(contents(path).contains(c.goneBytes));
        }
        const QString listing = QString::fromUtf8(runTool({"-a", "-u", "-ee", "-G1", "-s", path}));
        for (const QString &tag : c.gone)
            EXPECT_FALSE(listing.contains(QStringLiteral(" ") + tag + QStringLiteral(" "))) << tag.toStdString() << "\n"
                                                                                         << listing.toStdString();
    }
}

// The steps one by one: the copy is made and read, a plan that changes nothing ends the edit with
// the photo as it was, and the copy goes with the edit.
TEST_F(PlannedFromReadingFileTest, TheStepsRunAlone)
{
    const QString path = photoWith("steps.jpg", {"-IPTC:Keywords=kept"});
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = contents(path);
    ExifTool tool(MCExifTool::toolPath());
    QString copy;
    {
        MCMetadataEdit edit(tool, path, 30, 60);
        QStringList planned;
        edit.setPlanner([&](const MCPhotoHoldings &holdings, MCError *) -> std::optional<MCMetadataValues> {
            planned = holdings.keywords;
            return MCMetadataValues();
        });
        ASSERT_EQ(edit.copyPhoto(), MCMetadataEdit::Step::Next);
        copy = edit.copyPath();
        EXPECT_EQ(contents(copy), bytes);
        ASSERT_EQ(edit.read(), MCMetadataEdit::Step::Next);
        ASSERT_TRUE(edit.before().has_value());
        EXPECT_EQ(edit.plan(), MCMetadataEdit::Step::Done);
        EXPECT_EQ(planned, QStringList{QStringLiteral("kept")});
    }
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(contents(path), bytes);

    // A planner's failure is the edit's, as it is.
    MCMetadataEdit failing(tool, path, 30, 60);
    failing.setPlanner([](const MCPhotoHoldings &, MCError *error) -> std::optional<MCMetadataValues> {
        MCSetError(error, MCError(MCErrorDomain, 2, QStringLiteral("stage failed")));
        return std::nullopt;
    });
    MCError error;
    EXPECT_FALSE(failing.run(&error));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(contents(path), bytes);
}

// Phones' motion photos, a still with a short clip appended after the picture, edited with the
// real `exiftool`: a Google phone's (the clip named by the XMP's container directory; with the
// HDR+ maker note in extended XMP, without it, and with a depth map appended beside the clip) and
// a Samsung phone's JPEG (the clip among the blocks of its trailer). Every edit keeps the clip
// byte for byte where the directory says it is.
#include "app/metadata/MCPhotoContent.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCIsoMediaContent.h"
#include "app/metadata/MCMotionPhotoDirectory.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/MotionPhotoShapes.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSet>

#include <array>
#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

enum class Shape { GoogleHdrPlus, Google, GoogleDepth, Samsung };

const char *shapeName(Shape shape)
{
    switch (shape) {
    case Shape::GoogleHdrPlus:
        return "Google, HDR+ note in extended XMP";
    case Shape::Google:
        return "Google, no HDR+ note";
    case Shape::GoogleDepth:
        return "Google, depth map beside the clip, HDR+ note";
    case Shape::Samsung:
        return "Samsung JPEG trailer";
    }
    return "";
}

const QByteArray kHdrPlusNote = QByteArray("SERSUAPvZDVtXnAeLOrjTFc6").repeated(3000);

// The motion photo's own XMP lines, sorted (the tool writes a packet's properties in an order of
// its own): the camera namespace's motion-photo properties and the container directory.
std::string motionLines(const QStringList &listing)
{
    QStringList lines;
    for (const QString &line : listing)
        if (line.startsWith(QLatin1String("XMP-Container:")) || line.startsWith(QLatin1String("XMP-GCamera:MotionPhoto")))
            lines << line;
    lines.sort();
    return lines.join('\n').toStdString();
}

// The items after the primary picture as the container directory locates them: at the file's
// end in the directory's order, each of its length, its data the length less its padding. An
// item's properties come together, in any order.
QList<QByteArray> directoryItems(const QString &path)
{
    struct Item
    {
        QStringList named;
        qint64 length = 0;
        qint64 padding = 0;
    };
    QList<Item> items;
    static const QLatin1String prefix("XMP-Container:DirectoryItem");
    for (const QString &line : toolListing(path)) {
        if (!line.startsWith(prefix))
            continue;
        const QString name = line.mid(prefix.size()).section('=', 0, 0);
        if (items.isEmpty() || items.last().named.contains(name))
            items.append(Item());
        items.last().named << name;
        if (name == QLatin1String("Length"))
            items.last().length = line.section('=', 1).toLongLong();
        else if (name == QLatin1String("Padding"))
            items.last().padding = line.section('=', 1).toLongLong();
    }
    QList<std::pair<qint64, qint64>> spans; // length, padding
    for (const Item &item : items)
        spans.append({item.length, item.padding});
    const QByteArray bytes = contents(path);
    qint64 at = bytes.size();
    for (qsizetype i = 1; i < spans.size(); ++i)
        at -= spans.at(i).first;
    QList<QByteArray> located;
    for (qsizetype i = 1; i < spans.size() && at >= 0; ++i) {
        located << bytes.mid(at, spans.at(i).first - spans.at(i).second);
        at += spans.at(i).first;
    }
    return located;
}

class MotionPhotosFileTest : public ExifToolFileTest
{
protected:
    MotionPhotosFileTest() : ExifToolFileTest(QStringLiteral("motion-photos")) {}

    // A phone's motion photo of `shape` with a camera's EXIF (make, model, capture date, position,
    // owner) and IPTC keywords; empty when it cannot be made. `items` receives the items the
    // directory names after the picture (the depth map, the clip).
    QString motionPhoto(Shape shape, QList<QByteArray> *items)
    {
        const QString path = makeSmallPhoto(QStringLiteral("motion.jpg"));
        bool made = !path.isEmpty();
        const bool samsung = shape == Shape::Samsung;
        if (made)
            runTool({"-q", "-overwrite_original", samsung ? "-IFD0:Make=samsung" : "-IFD0:Make=Google",
                     samsung ? "-IFD0:Model=SM-S911B" : "-IFD0:Model=Pixel 8 Pro", "-ExifIFD:DateTimeOriginal=2024:01:12 21:38:53",
                     "-ExifIFD:CreateDate=2024:01:12 21:38:53", "-GPSLatitude=48.8925", "-GPSLatitudeRef=N",
                     "-GPSLongitude=2.2364", "-GPSLongitudeRef=E", "-IFD0:Artist=Anne Berg", "-IPTC:Keywords=harbour", path},
                    &made);
        const QByteArray clip = mp4Clip(40000);
        QByteArray photo;
        switch (shape) {
        case Shape::GoogleHdrPlus:
        case Shape::GoogleDepth: {
            const QByteArray depth = shape == Shape::GoogleDepth ? contents(makeSmallPhoto(QStringLiteral("depth.jpg"))) : QByteArray();
            photo = googleMotionPhoto(contents(path), clip, "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/'",
                                      "<GCamera:HdrPlusMakernote>" + kHdrPlusNote + "</GCamera:HdrPlusMakernote>",
                                      depth.isEmpty() ? QList<MotionItem>() : QList<MotionItem>{{"image/jpeg", "Depth", depth}});
            *items = depth.isEmpty() ? QList<QByteArray>{clip} : QList<QByteArray>{depth, clip};
            break;
        }
        case Shape::Google:
            photo = googleMotionPhoto(contents(path), clip);
            *items = {clip};
            break;
        case Shape::Samsung:
            photo = samsungMotionPhoto(contents(path), clip);
            *items = {clip};
            break;
        }
        return made && writeFile(path, photo) ? path : QString();
    }
};

// The XMP of a HEIF motion photo as a Samsung phone writes it: the motion photo's properties (with
// `attributes` beside them) and a container directory of the primary picture (`primaryLength`,
// then the 8 bytes of the clip box's header) and the clip (its box's data and the phone's blocks
// behind it, those blocks its padding).
QByteArray heifDirectoryXmp(const QByteArray &attributes, const QByteArray &primaryLength, qsizetype clipLength,
                            qsizetype padding)
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:GCamera='http://ns.google.com/photos/1.0/camera/' "
           "xmlns:Container='http://ns.google.com/photos/1.0/container/' "
           "xmlns:Item='http://ns.google.com/photos/1.0/container/item/' GCamera:MotionPhoto='1'" + attributes + ">"
           "<Container:Directory><rdf:Seq><rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='image/heic' "
           "Item:Semantic='Primary' Item:Length='" + primaryLength + "' Item:Padding='8'/></rdf:li><rdf:li "
           "rdf:parseType='Resource'><Container:Item Item:Mime='video/mp4' Item:Semantic='MotionPhoto' Item:Length='" +
           QByteArray::number(clipLength) + "' Item:Padding='" + QByteArray::number(padding) +
           "'/></rdf:li></rdf:Seq></Container:Directory></rdf:Description></rdf:RDF></x:xmpmeta>";
}

} // namespace

// Camera removal and the factory Remove Private Tags preset take a Pixel's HDR+ maker note by the
// name the program tells the tool, and leave the motion photo whole: the camera namespace's
// motion-photo properties, the container directory and the clip where it points.
TEST_F(MotionPhotosFileTest, CameraRemovalTakesTheHdrPlusNoteAndKeepsTheMotionPhoto)
{
    for (Shape shape : {Shape::GoogleHdrPlus, Shape::GoogleDepth, Shape::Google}) {
        for (const auto &[what, stage] : {std::pair{"camera removal", removal(false, false, false, true, false)},
                                          std::pair{"factory Remove Private Tags", factoryRemovePrivateTags()}}) {
            SCOPED_TRACE(std::string(shapeName(shape)) + ", " + what);
            QList<QByteArray> items;
            const QString path = motionPhoto(shape, &items);
            ASSERT_FALSE(path.isEmpty());
            const QStringList before = toolListing(path);
            ASSERT_TRUE(directoryItems(path) == items) << before.join('\n').toStdString();
            ASSERT_EQ(before.filter(QStringLiteral("HdrPlusMakernote")).size(), shape == Shape::Google ? 0 : 1);

            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QStringList after = toolListing(path);
            EXPECT_TRUE(after.filter(QStringLiteral("HdrPlusMakernote")).isEmpty()) << after.join('\n').toStdString();
            EXPECT_FALSE(contents(path).contains(kHdrPlusNote.left(48)));
            EXPECT_TRUE(after.filter(QStringLiteral("IFD0:Model=")).isEmpty());
            EXPECT_EQ(motionLines(after), motionLines(before));
            EXPECT_TRUE(directoryItems(path) == items) << after.join('\n').toStdString();
            QFile::remove(path);
        }
    }
}

// A motion photo's clip is the photo's own content: Rebuild Metadata keeps it byte for byte
// after the picture, with the trailer's other blocks and the XMP that points to it.
TEST_F(MotionPhotosFileTest, RebuildKeepsTheClipAndTheDirectoryPointingToIt)
{
    for (Shape shape : {Shape::GoogleHdrPlus, Shape::Google, Shape::GoogleDepth, Shape::Samsung}) {
        SCOPED_TRACE(shapeName(shape));
        QList<QByteArray> items;
        const QString path = motionPhoto(shape, &items);
        ASSERT_FALSE(path.isEmpty());
        const QStringList before = toolListing(path);
        const QByteArray trailer = runTool({"-b", "-Trailer", path});
        ASSERT_TRUE(trailer.endsWith(items.last()) || shape == Shape::Samsung);

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, true))
            << error.toString().toStdString();
        EXPECT_TRUE(runTool({"-b", "-Trailer", path}) == trailer);
        const QStringList after = toolListing(path);
        EXPECT_TRUE(directoryItems(path) == items) << after.join('\n').toStdString();
        EXPECT_EQ(motionLines(after), motionLines(before));
        QStringList kept = linesOf(after, {"EmbeddedVideoFile", "TimeStamp", "MCCData", "HdrPlusMakernote", "Model"});
        QStringList held = linesOf(before, {"EmbeddedVideoFile", "TimeStamp", "MCCData", "HdrPlusMakernote", "Model"});
        kept.sort();
        held.sort();
        EXPECT_EQ(kept.join('\n').toStdString(), held.join('\n').toStdString());
        QFile::remove(path);
    }
}

// A directory of thousands of items in extended XMP (beside a Pixel's HDR+ note) rebuilds as a
// short one does: the clip after the picture byte for byte, the note and the motion-photo
// properties kept, and the directory carried whole or not at all, as for a directory of three.
TEST_F(MotionPhotosFileTest, RebuildCarriesALongDirectoryAsAShortOne)
{
    std::optional<bool> shortKept;
    for (int count : {3, 2000}) {
        SCOPED_TRACE(count);
        const QByteArray clip = mp4Clip(40000);
        QList<std::array<QByteArray, 3>> items = {{"image/jpeg", "Primary", "0"}};
        for (int i = 2; i < count; ++i)
            items.append({"image/jpeg", "Depth", QByteArray::number(1000 + i)});
        items.append({"video/mp4", "MotionPhoto", QByteArray::number(clip.size())});
        const QString path = makeSmallPhoto(QStringLiteral("long-directory.jpg"));
        ASSERT_FALSE(path.isEmpty());
        const QByteArray extension = motionphoto::packet(" GCamera:HdrPlusMakernote=\"" + kHdrPlusNote.left(4000) + "\"",
                                                         motionphoto::directory(items));
        ASSERT_TRUE(writeFile(path, motionphoto::withSegments(contents(path), motionphoto::extendedXmpSegments(
                                                                                   motionphoto::kMotion, extension)) +
                                        clip));
        const QStringList before = toolListing(path);
        ASSERT_EQ(before.filter(QStringLiteral("HdrPlusMakernote")).size(), 1) << "fixture";

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, true))
            << error.toString().toStdString();
        EXPECT_TRUE(contents(path).endsWith(clip));
        const QStringList after = toolListing(path);
        EXPECT_EQ(linesOf(after, {"HdrPlusMakernote"}), linesOf(before, {"HdrPlusMakernote"}));
        const QStringList container = after.filter(QStringLiteral("XMP-Container:"));
        EXPECT_TRUE(container.isEmpty() || container == before.filter(QStringLiteral("XMP-Container:")));
        auto camera = [](const QStringList &listing) { return motionLines(listing.filter(QStringLiteral("XMP-GCamera:"))); };
        EXPECT_EQ(camera(after), camera(before));
        if (shortKept) {
            EXPECT_EQ(!container.isEmpty(), *shortKept);
        }
        shortKept = !container.isEmpty();
        QFile::remove(path);
    }
}

// Every removal, set and shift leaves the clip where the directory points, as it was.
TEST_F(MotionPhotosFileTest, EveryEditKeepsTheClip)
{
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("Ola Nordmann"));
    owner->setCopyright(QStringLiteral("(c) Ola Nordmann"));
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("sea"));
    auto gps = make<MCEditMetadataSetGPS>();
    gps->setLatitude(-33.5);
    gps->setLongitude(151.25);
    gps->setSetsOnlyIfMissing(false);
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    auto date = make<MCEditMetadataSetCaptureDate>();
    date->setDate(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setUsesCreatedDateIfMissing(false);
    const std::vector<std::pair<const char *, MCEditMetadataStageRef>> edits = {
        {"GPS removal", removal(true, false, false, false, false)},
        {"IPTC removal", removal(false, true, false, false, false)},
        {"owner removal", removal(false, false, true, false, false)},
        {"capture date removal", removal(false, false, false, false, true)},
        {"owner set", owner},
        {"keyword added", keywords},
        {"position set", gps},
        {"rating set", rating},
        {"capture date set", date},
        {"capture date shifted", shift},
    };
    for (Shape shape : {Shape::GoogleHdrPlus, Shape::Google, Shape::GoogleDepth, Shape::Samsung}) {
        for (const auto &[what, stage] : edits) {
            // How a Samsung trailer's capture time in UTC is removed is left to the edit of the
            // trailer's own blocks.
            if (shape == Shape::Samsung && QLatin1String(what) == QLatin1String("capture date removal"))
                continue;
            SCOPED_TRACE(std::string(shapeName(shape)) + ", " + what);
            QList<QByteArray> items;
            const QString path = motionPhoto(shape, &items);
            ASSERT_FALSE(path.isEmpty());
            const QStringList before = toolListing(path);
            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QStringList after = toolListing(path);
            EXPECT_TRUE(directoryItems(path) == items) << after.join('\n').toStdString();
            EXPECT_EQ(motionLines(after), motionLines(before));
            EXPECT_EQ(after.filter(QStringLiteral("HdrPlusMakernote")).join('\n').toStdString(),
                      before.filter(QStringLiteral("HdrPlusMakernote")).join('\n').toStdString());
            QFile::remove(path);
        }
    }
}

// A Samsung phone's motion photo in HEIF keeps its clip in a box of its own at the end, with the
// phone's blocks behind it. The tool writes the picture's data behind them whenever it writes a
// HEIF: each edit puts the clip and the blocks back at the end, where the directory counts the
// clip from and where the blocks say it is, and a rebuild keeps the blocks it cannot copy.
TEST_F(MotionPhotosFileTest, AHeifMotionPhotoKeepsItsClipLast)
{
    const QString plain = makePhoto(m_folder, QStringLiteral("plain.heic"));
    if (plain.isEmpty())
        GTEST_SKIP() << "no HEIF writer here";
    const QByteArray clip = mp4Clip(40000);
    const qsizetype blocks = heifMotionPhoto({}, clip).size() - 8 - clip.size();
    const QString xmp = m_folder + QStringLiteral("/motion.xmp");
    ASSERT_TRUE(writeFile(xmp, heifDirectoryXmp(" GCamera:MotionPhotoVersion='1' GCamera:MotionPhotoPresentationTimestampUs='3000000'",
                                                "0", clip.size() + blocks, blocks)));
    bool made = false;
    runTool({"-q", "-overwrite_original", "-IFD0:Make=samsung", "-IFD0:Model=SM-S911B", "-IFD0:Artist=Anne Berg",
             "-ExifIFD:DateTimeOriginal=2024:01:12 21:38:53", "-XMP<=" + xmp, plain},
            &made);
    ASSERT_TRUE(made);
    const QByteArray photo = heifMotionPhoto(contents(plain), clip);
    const QByteArray phoneBlocks = photo.right(blocks);

    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("Ola Nordmann"));
    owner->setCopyright(QStringLiteral("(c) Ola Nordmann"));
    auto gps = make<MCEditMetadataSetGPS>();
    gps->setLatitude(-33.5);
    gps->setLongitude(151.25);
    gps->setSetsOnlyIfMissing(false);
    for (const auto &[what, stage] : {std::pair{"owner set", MCEditMetadataStageRef(owner)},
                                      std::pair{"position set", MCEditMetadataStageRef(gps)},
                                      std::pair{"Rebuild Metadata", MCEditMetadataStageRef(make<MCEditMetadataRebuildMetadata>())}}) {
        SCOPED_TRACE(what);
        const QString path = m_folder + QStringLiteral("/motion.heic");
        ASSERT_TRUE(writeFile(path, photo));
        const QStringList before = toolListing(path);
        ASSERT_TRUE(directoryItems(path) == QList<QByteArray>{clip}) << before.join('\n').toStdString();
        const QByteArray pixels = decodedPixels(path);
        ASSERT_FALSE(pixels.isEmpty());

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QByteArray edited = contents(path);
        const QStringList after = toolListing(path);
        EXPECT_TRUE(directoryItems(path) == QList<QByteArray>{clip}) << after.join('\n').toStdString();
        EXPECT_EQ(decodedPixels(path), pixels);
        // The phone's blocks last, as they were but for the clip's place, which is where it stands.
        const qsizetype clipAt = edited.size() - blocks - clip.size();
        EXPECT_EQ(edited.mid(clipAt - 4, 4), "mpvd");
        const qsizetype place = phoneBlocks.indexOf("mpv2") + 4;
        EXPECT_EQ(edited.right(blocks).left(place), phoneBlocks.left(place));
        EXPECT_EQ(edited.right(blocks).mid(place + 4), phoneBlocks.mid(place + 4));
        EXPECT_EQ(qFromBigEndian<quint32>(edited.constData() + edited.size() - blocks + place), quint32(clipAt));
        EXPECT_EQ(motionLines(after), motionLines(before));
        EXPECT_EQ(linesOf(after, {"TimeStamp", "MCCData", "Make", "DateTimeOriginal"}).join('\n').toStdString(),
                  linesOf(before, {"TimeStamp", "MCCData", "Make", "DateTimeOriginal"}).join('\n').toStdString());
        QFile::remove(path);
    }
}

namespace {

// `heif` with its picture items located from a base offset of 1, their extents counted from it,
// and the other items at their places in the file, as some phones write them: the item locations
// box written anew with 4-byte fields, the meta box grown by as much, the places behind it moved.
QByteArray withPicturesFromBaseOne(const QByteArray &heif)
{
    const std::optional<QList<MCIsoMediaContent::Box>> boxes = MCIsoMediaContent::topLevelBoxes(heif);
    const std::optional<QList<MCPhotoContent::Region>> regions = MCPhotoContent::regionsOf(heif);
    if (!boxes || !regions)
        return {};
    const auto meta = std::find_if(boxes->begin(), boxes->end(), [](const auto &b) { return b.type == "meta"; });
    const std::optional<QList<MCIsoMediaContent::Box>> children = MCIsoMediaContent::metaChildren(heif, *meta);
    const auto iloc = std::find_if(children->begin(), children->end(), [](const auto &b) { return b.type == "iloc"; });
    if (meta->header != 8 || iloc == children->end())
        return {};
    auto be = [](quint64 value, int size) {
        QByteArray bytes(size, '\0');
        for (int i = size - 1; i >= 0; --i, value >>= 8)
            bytes[i] = char(value & 0xff);
        return bytes;
    };
    const std::optional<MCIsoMediaContent::ItemLocations> locations = MCIsoMediaContent::itemLocations(heif, *iloc);
    if (!locations)
        return {};
    QSet<quint32> pictures;
    for (const MCPhotoContent::Region &region : *regions)
        if (region.name.endsWith("(hvc1)"))
            pictures << region.name.split(' ').at(1).toUInt();
    qint64 extents = 0;
    for (const MCIsoMediaContent::Location &item : locations->items)
        extents += item.extents.size();
    const qint64 grown = 4 + 2 + 2 + locations->items.size() * 12 + extents * 8 + 8 - iloc->size;
    QByteArray payload = QByteArray("\x01\0\0\0\x44\x40", 6) + be(quint64(locations->items.size()), 2);
    for (const MCIsoMediaContent::Location &item : locations->items) {
        const bool inFile = item.method == 0 && item.dataReference == 0;
        const quint64 base = inFile && pictures.contains(item.item) ? 1 : inFile ? 0 : item.base;
        payload += be(item.item, 2) + be(quint64(item.method), 2) + be(item.dataReference, 2) + be(base, 4) +
                   be(quint64(item.extents.size()), 2);
        for (const MCIsoMediaContent::Location::Extent &extent : item.extents) {
            const quint64 place = item.base + extent.offset;
            payload += be(inFile ? place + (place > quint64(meta->start) ? grown : 0) - base : extent.offset, 4) +
                       be(extent.length, 4);
        }
    }
    QByteArray laid = heif.left(iloc->start) + be(quint64(payload.size() + 8), 4) + "iloc" + payload +
                      heif.mid(iloc->start + iloc->size);
    laid.replace(meta->start, 4, be(quint64(meta->size + grown), 4));
    return laid;
}

} // namespace

// A Samsung HEIF motion photo whose container directory gives the primary picture's true length
// (up to the clip's box) and whose picture items count from a base offset apart from the data:
// a rating set and a keyword added (which grows the metadata in front of the clip) leave the
// picture decoding as before, every item but the metadata byte for byte, the clip where the
// directory says and the primary's length ending where the clip's box starts.
TEST_F(MotionPhotosFileTest, AHeifMotionPhotoStaysWholeWithItsDirectoryTrue)
{
    const QString plain = makePhoto(m_folder, QStringLiteral("plain.heic"));
    if (plain.isEmpty())
        GTEST_SKIP() << "no HEIF writer here";
    const QByteArray clip = mp4Clip(40000);
    const qsizetype blocks = heifMotionPhoto({}, clip).size() - 8 - clip.size();
    const QString xmp = m_folder + QStringLiteral("/motion.xmp");
    // The primary's length is set once the picture's file is made: a number of as many digits.
    const QByteArray placeholder = "987654";
    ASSERT_TRUE(writeFile(xmp, heifDirectoryXmp({}, placeholder, clip.size() + blocks, blocks)));
    bool made = false;
    runTool({"-q", "-overwrite_original", "-IFD0:Make=samsung", "-XMP<=" + xmp, plain}, &made);
    ASSERT_TRUE(made);
    QByteArray picture = withPicturesFromBaseOne(contents(plain));
    ASSERT_FALSE(picture.isEmpty());
    const QByteArray primaryLength = QByteArray::number(picture.size()).rightJustified(placeholder.size(), '0');
    ASSERT_EQ(primaryLength.size(), placeholder.size());
    picture.replace("Item:Length='" + placeholder + "'", "Item:Length='" + primaryLength + "'");
    const QByteArray photo = heifMotionPhoto(picture, clip);
    ASSERT_FALSE(MCMotionPhotoDirectory::itemStarts(photo, MCMotionPhotoDirectory::directoryOf(photo)).isEmpty());

    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("sea,harbour,evening light,boats"));
    for (const auto &[what, stage] : {std::pair{"rating set", MCEditMetadataStageRef(rating)},
                                      std::pair{"keywords added", MCEditMetadataStageRef(keywords)}}) {
        SCOPED_TRACE(what);
        const QString path = m_folder + QStringLiteral("/motion.heic");
        ASSERT_TRUE(writeFile(path, photo));
        const QByteArray pixels = decodedPixels(path);
        ASSERT_FALSE(pixels.isEmpty());

        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QByteArray edited = contents(path);
        EXPECT_EQ(decodedPixels(path), pixels);
        QByteArrayList metadata = {"box sefd"};
        const std::optional<QList<MCPhotoContent::Region>> regions = MCPhotoContent::regionsOf(photo);
        ASSERT_TRUE(regions.has_value());
        for (const MCPhotoContent::Region &region : *regions)
            if (region.name.endsWith("(Exif)") || region.name.endsWith("(mime)"))
                metadata << region.name;
        const std::optional<QByteArrayList> changedRegions = MCPhotoContent::changedRegions(photo, edited, metadata);
        EXPECT_EQ(changedRegions, QByteArrayList());
        // The directory finds the clip counting from the end, and the primary ends at its box.
        EXPECT_TRUE(directoryItems(path) == QList<QByteArray>{clip});
        const qsizetype clipAt = edited.size() - blocks - clip.size();
        EXPECT_EQ(edited.mid(clipAt, clip.size()), clip);
        const QList<MCMotionPhotoDirectory::Item> items = MCMotionPhotoDirectory::directoryOf(edited);
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items.first().length + items.first().padding, quint64(clipAt));
        QFile::remove(path);
    }
}

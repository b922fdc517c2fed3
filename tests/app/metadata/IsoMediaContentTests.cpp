// The content regions of ISO base media files whose pictures are a movie's samples (a CR3 raw, an
// image sequence), read through their own pointers, and the check of an edit by them: the samples
// read through each track's tables wherever the chunk offsets put them, the metadata boxes left to
// the edit, the headers' dates left to an edit that writes dates, every other box compared.
#include "app/metadata/MCContentCheck.h"

#include "ContentCheckCases.h"
#include "app/metadata/MCIsoMediaContent.h"
#include "app/metadata/MCPhotoContent.h"

#include "tests/support/ExifShapes.h"
#include "tests/support/MovieShapes.h"

#include <QHash>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace testsupport::movieshapes;
using MCPhotoContent::Held;
using MCPhotoContent::Region;

QHash<QByteArray, Region> regionsByName(const QByteArray &file)
{
    QHash<QByteArray, Region> named;
    for (const Region &region : MCPhotoContent::regionsOf(file).value_or(QList<Region>()))
        named.insert(region.name, region);
    return named;
}

// A track's samples in the order its tables give them, as the shape lays them out: with
// `timestamps`, only the moments its timed metadata keeps, else the rest of its bytes.
QByteArray samplesOfTrack(const MovieShape &shape, int track, bool timestamps = false)
{
    QByteArray samples;
    char next = shape.fill;
    int sample = 0;
    for (int chunk = 0; chunk < kSamplesPerChunk.size(); ++chunk) {
        for (int t = 1; t <= shape.tracks; ++t) {
            for (int s = sample; s < sample + kSamplesPerChunk.at(chunk); ++s) {
                QByteArray bytes = sampleBytes(shape, t, s, next++);
                if (t != track)
                    continue;
                if (isTimedTrack(shape, t))
                    samples += timestamps ? bytes.mid(kTimestampAt, 8) : bytes.remove(kTimestampAt, 8);
                else if (!timestamps)
                    samples += bytes;
            }
        }
        sample += kSamplesPerChunk.at(chunk);
    }
    return samples;
}

} // namespace

TEST(IsoMediaContentTest, EachTracksSamplesAreReadThroughItsTables)
{
    const MovieShape cr3 = cr3Shape();
    const MovieShape one = sequenceShape(1);
    MovieShape wide;
    wide.co64 = true;
    wide.version1 = true;
    for (const MovieShape &shape : {cr3, one, sequenceShape(2), wide}) {
        SCOPED_TRACE((QByteArray::number(shape.tracks) + (shape.cr3 ? " tracks, CR3" : " tracks") + (shape.co64 ? ", co64" : "")).toStdString());
        const QByteArray file = movieFile(shape);
        const std::optional<QList<Region>> regions = MCPhotoContent::regionsOf(file);
        ASSERT_TRUE(regions.has_value());
        for (const Region &region : *regions)
            for (const MCPhotoContent::Extent &extent : region.extents)
                EXPECT_TRUE(extent.offset >= 0 && extent.length >= 0 && extent.offset + extent.length <= file.size());
        const QHash<QByteArray, Region> named = regionsByName(file);
        for (int track = 1; track <= shape.tracks; ++track) {
            const QByteArray name = "track " + QByteArray::number(track);
            ASSERT_TRUE(named.contains(name + " samples"));
            EXPECT_EQ(MCPhotoContent::bytesOf(file, named.value(name + " samples")), samplesOfTrack(shape, track));
            // A CR3's timed metadata keeps the moment apart from the rest of its samples.
            EXPECT_EQ(named.contains(name + " timestamp"), isTimedTrack(shape, track));
            if (isTimedTrack(shape, track)) {
                EXPECT_EQ(named.value(name + " timestamp").held, Held::Dates);
                EXPECT_EQ(MCPhotoContent::bytesOf(file, named.value(name + " timestamp")), samplesOfTrack(shape, track, true));
            }
            EXPECT_EQ(named.value(name + " dates").held, Held::Dates);
            // The track header's and the media header's.
            EXPECT_EQ(MCPhotoContent::bytesOf(file, named.value(name + " dates")).size(), shape.version1 ? 32 : 16);
        }
        EXPECT_EQ(MCPhotoContent::bytesOf(file, named.value("mdat bytes no table points at")), shape.unpointed);
        EXPECT_EQ(named.contains("thumbnail (THMB)"), shape.cr3);
        EXPECT_EQ(named.contains("preview (PRVW)"), shape.cr3);
        if (shape.cr3) {
            EXPECT_TRUE(MCPhotoContent::bytesOf(file, named.value("thumbnail (THMB)")).endsWith(shape.thumbnail));
            EXPECT_TRUE(MCPhotoContent::bytesOf(file, named.value("preview (PRVW)")).endsWith(shape.preview));
            for (const QByteArray name : {"box CMT1", "box CMT2", "box CMT3", "box CMT4", "box CTBO", "XMP (uuid)"})
                EXPECT_EQ(named.value(name).held, Held::Metadata) << name.constData();
        }
    }
}

// What an edit may change of such a file and what it must keep: the tool writes the metadata boxes
// anew (longer or shorter), moves the media data and raises the chunk offsets by as much.
TEST(IsoMediaContentTest, TheCheckKeepsEverySampleWhereverTheOffsetsPutIt)
{
    const MovieShape cr3 = cr3Shape();
    MovieShape sequence = sequenceShape(2);
    sequence.movieBox = box("xtra", "one");
    const auto with = [](MovieShape shape, const std::function<void(MovieShape &)> &change) {
        change(shape);
        return shape;
    };
    const QByteArray longerExif = cr3.cmt.at(1) + QByteArray(100, '\0');
    const struct
    {
        const char *what;
        MovieShape before;
        MovieShape after;
        bool writesDates;
        QString named; // empty: no change
    } cases[] = {
        {"the EXIF written longer", cr3, with(cr3, [&](MovieShape &s) { s.cmt[1] = longerExif; }), false, {}},
        {"the EXIF and XMP written, 64-bit offsets", with(cr3, [](MovieShape &s) { s.co64 = true; }),
         with(cr3, [&](MovieShape &s) { s.co64 = true; s.cmt[1] = longerExif; s.xmp += "<more/>"; }), false, {}},
        {"a box put before the media data", sequence, with(sequence, [](MovieShape &s) { s.beforeData = box("uuid", QByteArray(40, 'u')); }), false, {}},
        {"the media data moved, the offsets not raised", cr3,
         with(cr3, [&](MovieShape &s) { s.cmt[1] = longerExif; s.offsetError = -100; }), false, QStringLiteral("track 1 samples")},
        {"the offsets one byte short", sequence, with(sequence, [](MovieShape &s) { s.offsetError = -1; }), false,
         QStringLiteral("track 1 samples, track 2 samples, mdat bytes no table points at")},
        {"a sample changed", sequence, with(sequence, [](MovieShape &s) { s.fill = 'b'; }), false, QStringLiteral("track 1 samples")},
        {"the thumbnail changed", cr3, with(cr3, [](MovieShape &s) { s.thumbnail[0] = 'T'; }), false, QStringLiteral("thumbnail (THMB)")},
        {"the preview changed", cr3, with(cr3, [](MovieShape &s) { s.preview[3] = 'V'; }), false, QStringLiteral("preview (PRVW)")},
        {"the dates changed", sequence, with(sequence, [](MovieShape &s) { s.created += 3600; }), false,
         QStringLiteral("movie dates, track 1 dates")},
        {"the dates changed by an edit of dates", sequence, with(sequence, [](MovieShape &s) { s.created += 3600; }), true, {}},
        {"a box of the movie changed", sequence, with(sequence, [](MovieShape &s) { s.movieBox = box("xtra", "two"); }), false,
         QStringLiteral("movie")},
        {"a track gone", sequence, with(sequence, [](MovieShape &s) { s.tracks = 1; }), false, QStringLiteral("track 2")},
        {"bytes no table points at changed", sequence, with(sequence, [](MovieShape &s) { s.unpointed[0] = 'B'; }), false,
         QStringLiteral("mdat bytes no table points at")},
    };
    for (const auto &edit : cases) {
        SCOPED_TRACE(edit.what);
        MCPhotoContent::EditScope scope;
        scope.writesDates = edit.writesDates;
        const QString said = MCContentCheck::changedContent(movieFile(edit.before), movieFile(edit.after), scope);
        if (edit.named.isEmpty())
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(edit.named)) << said.toStdString();
    }
}

// The moment a CR3's timed metadata keeps in its samples is a date, as the headers' are: an edit of
// the capture date may write those 8 bytes, no other edit may, and no edit the bytes around them.
TEST(IsoMediaContentTest, ACr3sTimestampIsAllOfItsSamplesADateEditMayWrite)
{
    const QByteArray photo = movieFile(cr3Shape());
    const std::optional<QList<MCIsoMediaContent::MovieDate>> dates = MCIsoMediaContent::movieDatesOf(photo);
    ASSERT_TRUE(dates.has_value());
    QList<qint64> stamps;
    for (const MCIsoMediaContent::MovieDate &date : *dates)
        if (date.place == MCIsoMediaContent::MovieDate::Place::Timestamp)
            stamps << date.at;
    // The movie's header and each track's two, two dates each; then a moment in each of the five samples.
    EXPECT_EQ(dates->size(), 2 + 4 * 4 + 5);
    ASSERT_EQ(stamps.size(), 5);
    const qint64 stamp = stamps.last();
    EXPECT_EQ(photo.mid(stamp, 8), samplesOfTrack(cr3Shape(), 4, true).right(8));
    const auto changed = [&](qint64 at, int length) {
        QByteArray bytes = photo;
        for (qint64 i = at; i < at + length; ++i)
            bytes[i] = char(bytes.at(i) ^ 0x5a);
        return bytes;
    };
    const struct
    {
        const char *what;
        QByteArray after;
        bool writesDates;
        QString named; // empty: no change
    } cases[] = {
        {"the moment changed by an edit of dates", changed(stamp, 8), true, {}},
        {"the moment changed by another edit", changed(stamp, 8), false, QStringLiteral("track 4 timestamp")},
        {"the byte before it, by an edit of dates", changed(stamp - 1, 1), true, QStringLiteral("track 4 samples")},
        {"the byte after it, by an edit of dates", changed(stamp + 8, 1), true, QStringLiteral("track 4 samples")},
        {"its record made one of another kind, by an edit of dates", changed(stamp - kTimestampAt + 4, 1), true,
         QStringLiteral("track 4 samples")},
    };
    for (const auto &edit : cases) {
        SCOPED_TRACE(edit.what);
        MCPhotoContent::EditScope scope;
        scope.writesDates = edit.writesDates;
        const QString said = MCContentCheck::changedContent(photo, edit.after, scope);
        if (edit.named.isEmpty())
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(edit.named)) << said.toStdString();
    }
}

// Tables that place samples past the file, or claim more than it holds, and boxes nested deeper
// than any writer nests them are not read: the work of reading them stays bounded by the file's
// bytes.
TEST(IsoMediaContentTest, TablesThatReadPastTheFileAreNotRead)
{
    MovieShape shape;
    const QByteArray file = movieFile(shape);
    const auto patched = [&](const QByteArray &type, int track, qsizetype field, const QByteArray &value,
                             const QByteArray &from = {}) {
        QByteArray bytes = from.isEmpty() ? file : from;
        qsizetype at = -1;
        for (int t = 0; t < track; ++t)
            at = bytes.indexOf(type, at + 1);
        bytes.replace(at + 4 + field, value.size(), value);
        return bytes;
    };
    MovieShape past = shape;
    past.offsetError = file.size();
    // A movie of edit-list boxes nested 100 000 deep, each the next one's container: no writer
    // nests so, and reading it would take a frame of the stack for each.
    const int depth = 100000;
    QByteArray nested = box("ftyp", QByteArray("avis") + be32(0) + "avis");
    for (int level = 0; level < depth; ++level)
        nested += be32(quint32(8 * (depth + 1 - level))) + (level == 0 ? "moov" : "edts");
    nested += be32(8) + "free";
    const struct
    {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"a chunk past the end", movieFile(past)},
        {"2^32 - 1 samples of one size a chunk",
         patched("stsc", 2, 12, be32(0xffffffffu), patched("stsz", 2, 8, be32(0xffffffffu)))},
        {"more sizes claimed than the table holds", patched("stsz", 1, 8, be32(0x40000000u))},
        {"more chunks claimed than the table holds", patched("stco", 1, 4, be32(0x40000000u))},
        {"a sample-to-chunk entry from chunk 0", patched("stsc", 1, 8, be32(0))},
        {"boxes nested past any writer's", nested},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(MCPhotoContent::regionsOf(c.file).has_value());
    }
}

// A phone's HEIF motion photo: its pointer to the clip ("mpv2", offset, length) follows the clip
// where a layout moves it, and is all of its blocks that may; its clip block stays where the edit
// may take the rest of the box.
TEST(IsoMediaContentTest, APhonesPointerToItsClipIsAllOfItsBlocksThatMayMove)
{
    const QByteArray still = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic") + box("mdat", "pixels");
    const QByteArray clip = QByteArray("clip").repeated(16);
    const QByteArray before = testsupport::heifMotionPhoto(still, clip);
    const qsizetype pointer = before.lastIndexOf("mpv2") + 4;
    QByteArray moved = before;
    moved.replace(pointer, 4, be32(12));
    QByteArray country = before;
    country.replace(country.lastIndexOf("310"), 3, "450");
    const QByteArray noClipBlock =
        before.left(before.indexOf("sefd") - 4) + testsupport::samsungBox({{0x0aa1, "MCC_Data", "310"}});
    QByteArray otherClip = before;
    otherClip[before.indexOf(clip)] = 'C';
    testsupport::expectContentCheck(before, {
        {"the pointer moved", moved, {}, {}},
        {"a block changed", country, {}, QStringLiteral("box sefd")},
        {"a block changed where the box may change", country, {"box sefd"}, {}},
        {"the clip block gone where the box may change", noClipBlock, {"box sefd"}, QStringLiteral("block MotionPhoto_Data")},
        {"the clip changed", otherClip, {}, QStringLiteral("box mpvd")},
    });
}

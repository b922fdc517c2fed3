// What the stages plan from, read from the tool's listing of a photo, and the rules for the
// removals of whole groups: tables of listings as the tool gives them.
#include "app/metadata/MCGroupRemovals.h"
#include "app/metadata/MCPhotoHoldings.h"

#include <gtest/gtest.h>

namespace {

// Builds a listing entry with its family 0 and family 1 groups. copy is the copy number (0 for the
// first, 1 for a second packet) and path is the tool's path for a tag read from a trailer. num is
// the numeric reading; when none is given it takes the printed value, so both fields match for
// tests that ignore it.
TagInfo tag(const QByteArray &group0, const QByteArray &group1, const QByteArray &name, const QByteArray &value,
            int copy = 0, const QByteArray &path = {}, const QByteArray &num = {})
{
    TagInfo t;
    t.group[0] = group0;
    t.group[1] = group1;
    t.name = name;
    t.value = value;
    // Example: tag("EXIF", "IFD0", "Make", "CamCo") has num "CamCo", while the MPF rows below pass
    // a num such as "196608" apart from the printed image type.
    t.num = num.isEmpty() ? value : num;
    t.copyNum = copy;
    t.path = path;
    return t;
}

// A PNG text as the tool lists it: named by the tool, its keyword the identifier.
TagInfo pngText(const QByteArray &keyword, const QByteArray &name, const QByteArray &value)
{
    // The keyword goes in id, and the capture-date case tells texts apart by it: "create-date"
    // yields a capture date, "modify-date" none.
    TagInfo t = tag("PNG", "PNG", name, value);
    t.id = keyword;
    return t;
}

} // namespace

TEST(PhotoHoldings, KeywordsOfEveryCopyInTheListsOrderEachOnce)
{
    // The expected order puts the IPTC lists first (alpha, beta, in trailer), then the first XMP
    // subject, the second packet, and last the Windows list split at ';' with spaces trimmed. The
    // hierarchical path adds nothing.
    const QList<TagInfo> reading = {
        tag("XMP", "XMP-dc", "Subject", "beta, Gamma, Delta"),
        tag("IPTC", "IPTC", "Keywords", "alpha, beta"),
        tag("XMP", "XMP-dc", "Subject", "epsilon", 1),                                 // a second packet
        tag("EXIF", "IFD0", "XPKeywords", "win one;gamma; zeta"),                      // Windows' own list
        tag("IPTC", "IPTC2", "Keywords", "in trailer", 1, "JPEG-Trailer-AFCP-IPTC"), // an AFCP trailer's IPTC
        tag("XMP", "XMP-lr", "HierarchicalSubject", "Places|Town"),                   // a path, no keyword
    };
    // The item reading keeps a keyword's comma: "Gamma, Delta" is one.
    const QList<TagInfo> items = {tag("XMP", "XMP-dc", "Subject", "beta\x1fGamma, Delta")};
    // The item reading stands in for the first XMP subject, so "Gamma, Delta" stays one keyword
    // and the repeated "beta" appears once.
    const MCPhotoHoldings holdings = MCPhotoHoldings::fromReading(reading, items);
    EXPECT_EQ(holdings.keywords, (QStringList{"alpha", "beta", "in trailer", "Gamma, Delta", "epsilon", "win one", "gamma", "zeta"}));
    // A listing counts as holding keyword lists only through a keyword tag; a listing with nothing
    // but a make has none.
    EXPECT_TRUE(MCPhotoHoldings::holdsKeywordLists(reading));
    EXPECT_FALSE(MCPhotoHoldings::holdsKeywordLists({tag("EXIF", "IFD0", "Make", "CamCo")}));
}

TEST(PhotoHoldings, KeywordListsApartFromTheWholeReading)
{
    // Read with the marked separator: every list joins its items with ", " and U+001F.
    QList<TagInfo> reading = {
        tag("XMP", "XMP-dc", "Subject", "beta, \x1fGamma, Delta"),
        tag("IPTC", "IPTC", "Keywords", "alpha"),
        tag("EXIF", "IFD0", "Make", "CamCo"),
        tag("XMP", "XMP-dc", "Creator", "Anne, \x1f" "Bo"), // a list that holds no keyword
    };
    // Takes reading by reference and rewrites it: each value and num loses its U+001F, leaving the
    // plain ", " join. It returns only the keyword lists, split at U+001F alone, so "beta,
    // \x1fGamma, Delta" becomes "beta\x1fGamma, Delta" and the creator list is left out.
    const QList<TagInfo> items = MCPhotoHoldings::takeItemLists(reading);
    // The reading as usual: items joined by ", ".
    QList<QByteArray> values, nums;
    for (const TagInfo &t : reading) {
        values << t.value;
        nums << t.num;
    }
    EXPECT_EQ(values, (QList<QByteArray>{"beta, Gamma, Delta", "alpha", "CamCo", "Anne, Bo"}));
    // The separator is dropped from num as well as value, since the helper started them equal.
    EXPECT_EQ(nums, values);
    // The keyword lists with their items apart, one item kept whole where it holds a comma.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].value, QByteArray("beta\x1fGamma, Delta"));
    EXPECT_EQ(items[1].value, QByteArray("alpha"));
    // With the cleaned reading and the item lists, the IPTC keyword comes first, then the XMP
    // items.
    EXPECT_EQ(MCPhotoHoldings::fromReading(reading, items).keywords, (QStringList{"alpha", "beta", "Gamma, Delta"}));
}

TEST(PhotoHoldings, CaptureDateAndPositionAsTheToolReadsThem)
{
    struct Case
    {
        const char *name;
        QList<TagInfo> reading;
        QString date; // "yyyy-MM-dd HH:mm:ss.zzz"; empty: none
        bool position;
    };
    // Expected dates: SubSecTimeOriginal "25" is a fraction of a second, giving .250; the XMP date
    // keeps its local clock time, so -05:00 is not applied; Composite coordinates are derived and
    // give no position.
    const QList<Case> cases = {
        {"the EXIF date with its fraction",
         {tag("EXIF", "ExifIFD", "DateTimeOriginal", "2020:05:06 07:08:09"), tag("EXIF", "ExifIFD", "SubSecTimeOriginal", "25")},
         "2020-05-06 07:08:09.250", false},
        {"only an XMP date, in its own zone",
         {tag("XMP", "XMP-exif", "DateTimeOriginal", "1988:12:01 18:53:44-05:00")}, "1988-12-01 18:53:44.000", false},
        {"a modification date is no capture date", {tag("EXIF", "IFD0", "ModifyDate", "2020:05:06 07:08:09")}, "", false},
        {"a PNG's date in the text exiftool writes it into",
         {pngText("create-date", "CreateDate", "2020:01:02 03:04:05")}, "2020-01-02 03:04:05.000", false},
        {"a PNG's modification date in its text is none", {pngText("modify-date", "ModDate", "2020:01:02 03:04:05")}, "", false},
        {"a position in the XMP only",
         {tag("XMP", "XMP-exif", "GPSLatitude", "52 deg 30' 0.00\" N"), tag("XMP", "XMP-exif", "GPSLongitude", "13 deg 24' 0.00\" E")},
         "", true},
        {"a position worked out is none", {tag("Composite", "Composite", "GPSLatitude", "52"), tag("Composite", "Composite", "GPSLongitude", "13")}, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MCPhotoHoldings holdings = MCPhotoHoldings::fromReading(c.reading, {});
        // A photo without a capture date compares as an empty string, matching the rows whose date
        // is "".
        EXPECT_EQ(holdings.captureDate ? holdings.captureDate->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString(), c.date);
        EXPECT_EQ(holdings.hasPosition, c.position);
    }
}

TEST(GroupRemovals, OnlyPreviewsAndTrailersWithoutPicturesGo)
{
    const TagInfo primary = tag("MPF", "MPImage1", "MPImageType", "Baseline MP Primary Image", 0, {}, "196608");
    const TagInfo preview = tag("MPF", "MPImage2", "MPImageType", "Large Thumbnail (full HD equivalent)", 0, {}, "65538");
    const TagInfo stereo = tag("MPF", "MPImage2", "MPImageType", "Multi-frame Disparity", 0, {}, "131074");
    // The trailer path marks these tags as the Samsung trailer's; the video tag is what keeps such
    // a trailer.
    const TagInfo trailerName = tag("MakerNotes", "Samsung", "SamsungTrailer_0x0a01Name", "Image_UTC_Data", 0, "JPEG-Trailer-Samsung");
    const TagInfo trailerVideo = tag("MakerNotes", "Samsung", "EmbeddedVideoFile", "(Binary data 1000 bytes, use -b option to extract)",
                                     0, "JPEG-Trailer-Samsung");
    struct Case
    {
        const char *name;
        QList<TagInfo> before;
        bool trailerHolds, previewsHold;
        QByteArray lines;
    };
    // A trailer goes only when it holds something to remove and stands beside no stereo view or
    // video. A large thumbnail that holds such data takes both the trailer and the MPF group;
    // lines end with a newline, and no removal gives "".
    const QList<Case> cases = {
        {"a trailer that holds what goes", {trailerName}, true, false, "-Trailer:all=\n"},
        {"nothing held", {trailerName, primary, preview}, false, false, ""},
        {"a large thumbnail that holds what goes", {primary, preview}, false, true, "-Trailer:all=\n-MPF:all=\n"},
        {"a stereo view is kept", {primary, stereo}, false, true, ""},
        {"a trailer beside a stereo view is kept", {trailerName, primary, stereo}, true, false, ""},
        {"a trailer with a video is kept", {trailerName, trailerVideo}, true, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MCGroupRemovals::lines(c.before, c.trailerHolds, c.previewsHold), c.lines);
    }
    // The tag carrying the trailer path is dropped and the MPF primary is kept, leaving one entry.
    EXPECT_EQ(MCGroupRemovals::withoutTrailers({trailerName, primary}).size(), 1);
}

TEST(GroupRemovals, TheMakerNoteGoesFirstOnlyWithTheMake)
{
    const QList<TagInfo> withNote = {tag("EXIF", "IFD0", "Make", "JVC"), tag("MakerNotes", "JVC", "Quality", "Fine")};
    // The maker note change carries one empty value; the make and model changes carry none.
    const MCMetadataWritePlan::Change note{"MakerNotes:all", {QByteArray()}}, make{"Make", {}}, model{"Model", {}};
    // The maker note goes first only when the make is removed with it and the listing holds maker
    // note tags; removing the model instead, or a listing without a note, gives false.
    EXPECT_TRUE(MCGroupRemovals::makerNoteGoesFirst({make, note}, withNote));
    EXPECT_FALSE(MCGroupRemovals::makerNoteGoesFirst({note, model}, withNote));
    EXPECT_FALSE(MCGroupRemovals::makerNoteGoesFirst({make, note}, {tag("EXIF", "IFD0", "Make", "JVC")}));
}

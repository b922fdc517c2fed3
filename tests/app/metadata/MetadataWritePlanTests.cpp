// Where each value of an edit goes, by the photo's format and what it already holds, and the
// check of the photo read back.
#include "app/metadata/MCMetadataManager.h"
#include "app/metadata/MCMetadataWritePlan.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <tuple>

#include <gtest/gtest.h>

namespace {

TagInfo tag(const char *group0, const char *group1, const char *name, const char *value)
{
    TagInfo info;
    info.group[0] = group0;
    info.group[1] = group1;
    info.name = name;
    info.value = value;
    info.num = value;
    return info;
}

QList<TagInfo> photoOfType(const char *fileType, QList<TagInfo> more = {})
{
    return QList<TagInfo>{tag("File", "File", "FileType", fileType)} + more;
}

// A PNG text chunk as the tool lists it: its keyword as the identifier, a name made of it.
TagInfo pngText(const char *keyword, const char *value)
{
    QByteArray name = QByteArray(keyword).replace(':', "").replace(' ', "").toLower();
    name[0] = char(std::toupper(name[0]));
    TagInfo info = tag("PNG", "PNG", name.constData(), value);
    info.id = keyword;
    return info;
}

// The assignments as "NAME=VALUE" lines.
QStringList assignments(const MCMetadataWritePlan &plan)
{
    QStringList lines;
    for (const TagInfo &info : plan.tags())
        lines << QString::fromUtf8(info.name + '=' + info.value);
    return lines;
}

} // namespace

TEST(MetadataWritePlan, EachValueGoesToTheTwinsTheFormatHolds)
{
    const MCMetadataWritePlan::Change owner{"Artist", {"Ånne"}};
    const MCMetadataWritePlan::Change rating{"XMP:Rating", {"4"}};
    const MCMetadataWritePlan::Change removal{"gps:all", {QByteArray()}};
    struct Case
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QList<TagInfo> before;
        QStringList expected;
        QList<TagInfo> pathLists = {}; // the keyword path lists read with their items apart
    };
    const Case cases[] = {
        {"JPEG: EXIF, IPTC and XMP", {owner}, photoOfType("JPEG"),
         {"EXIF:Artist=Ånne", "IPTC:By-line=Ånne", "XMP-dc:Creator=Ånne"}},
        {"PNG has no standard IPTC", {owner}, photoOfType("PNG"), {"EXIF:Artist=Ånne", "XMP-dc:Creator=Ånne"}},
        {"a PNG that already holds IPTC keeps it in step", {owner},
         photoOfType("PNG", {tag("IPTC", "IPTC", "Keywords", "old")}),
         {"EXIF:Artist=Ånne", "IPTC:By-line=Ånne", "XMP-dc:Creator=Ånne"}},
        {"GIF holds XMP only", {owner}, photoOfType("GIF"), {"XMP-dc:Creator=Ånne"}},
        {"the rating in XMP; its EXIF and percentage twins where the photo has them", {rating},
         photoOfType("JPEG", {tag("XMP", "XMP-microsoft", "RatingPercent", "20")}),
         {"XMP-xmp:Rating=4", "XMP-microsoft:RatingPercent=75"}},
        {"an EXIF rating is kept in step", {rating}, photoOfType("JPEG", {tag("EXIF", "IFD0", "Rating", "1")}),
         {"XMP-xmp:Rating=4", "EXIF:Rating=4"}},
        {"a removal of the position reaches the XMP copies", {removal}, photoOfType("JPEG"),
         {"GPS:all=", "XMP-exif:GPS*="}},
        {"a tag the table does not know goes as named", {{"XMP-dc:Title", {"Bay"}}}, photoOfType("JPEG"),
         {"XMP-dc:Title=Bay"}},
        {"two names of one place: one assignment, the later value", {{"Keywords", {"a", "b"}}, {"XMP-dc:subject", {"c"}}},
         photoOfType("JPEG"), {"IPTC:Keywords=c", "XMP-dc:Subject=c"}},
        {"other programs' copies of the owner follow it; one the tool cannot write goes", {owner},
         photoOfType("JPEG", {tag("XMP", "XMP-tiff", "Artist", "Old"), tag("XMP", "XMP-acdsee", "Author", "Old"),
                              tag("XMP", "XMP-exif", "Artist", "Old")}),
         {"EXIF:Artist=Ånne", "IPTC:By-line=Ånne", "XMP-dc:Creator=Ånne", "XMP-tiff:Artist=Ånne", "XMP-acdsee:Author=Ånne",
          "XMP-exif:Artist="}},
        {"the maker note's owner name follows the owner", {{"OwnerName", {"Ånne"}}},
         photoOfType("JPEG", {tag("MakerNotes", "Canon", "OwnerName", "Old")}),
         {"EXIF:OwnerName=Ånne", "MakerNotes:OwnerName=Ånne"}},
        {"another manager's rating follows the rating", {rating},
         photoOfType("JPEG", {tag("XMP", "XMP-acdsee", "Rating", "1")}), {"XMP-xmp:Rating=4", "XMP-acdsee:Rating=4"}},
        {"other managers' keyword lists follow the keywords, paths kept where their keyword stays",
         {{"Keywords", {"Aarhus", "sea"}}},
         photoOfType("JPEG", {tag("XMP", "XMP-microsoft", "LastKeywordXMP", "Cups, Aarhus"),
                              tag("XMP", "XMP-digiKam", "TagsList", "Things/Cups, Places/Denmark/Aarhus"),
                              tag("XMP", "XMP-lr", "HierarchicalSubject", "Places|Denmark|Aarhus, Things|Cups")}),
         {"IPTC:Keywords=Aarhus", "IPTC:Keywords=sea", "XMP-dc:Subject=Aarhus", "XMP-dc:Subject=sea",
          "XMP-microsoft:LastKeywordXMP=Aarhus", "XMP-microsoft:LastKeywordXMP=sea",
          "XMP-digiKam:TagsList=Places/Denmark/Aarhus", "XMP-digiKam:TagsList=sea",
          "XMP-lr:HierarchicalSubject=Places|Denmark|Aarhus", "XMP-lr:HierarchicalSubject=sea"}},
        {"a path with a comma stays whole while its keyword stays", {{"Keywords", {"Doe, Jane", "sea"}}},
         photoOfType("JPEG", {tag("XMP", "XMP-lr", "HierarchicalSubject", "People|Doe, Jane")}),
         {"IPTC:Keywords=Doe, Jane", "IPTC:Keywords=sea", "XMP-dc:Subject=Doe, Jane", "XMP-dc:Subject=sea",
          "XMP-lr:HierarchicalSubject=People|Doe, Jane", "XMP-lr:HierarchicalSubject=sea"},
         {tag("XMP", "XMP-lr", "HierarchicalSubject", "People|Doe, Jane")}},
        {"keywords that are inner parts of a path kept are no paths of their own",
         {{"Keywords", {"Places", "Denmark", "Aarhus", "sea"}}},
         photoOfType("JPEG", {tag("XMP", "XMP-lr", "HierarchicalSubject", "Places|Denmark|Aarhus")}),
         {"IPTC:Keywords=Places", "IPTC:Keywords=Denmark", "IPTC:Keywords=Aarhus", "IPTC:Keywords=sea",
          "XMP-dc:Subject=Places", "XMP-dc:Subject=Denmark", "XMP-dc:Subject=Aarhus", "XMP-dc:Subject=sea",
          "XMP-lr:HierarchicalSubject=Places|Denmark|Aarhus", "XMP-lr:HierarchicalSubject=sea"}},
        {"keywords removed go from the other lists too", {{"Keywords", {QByteArray()}}},
         photoOfType("JPEG", {tag("XMP", "XMP-digiKam", "TagsList", "Things/Cups")}),
         {"IPTC:Keywords=", "XMP-dc:Subject=", "XMP-digiKam:TagsList="}},
        {"Windows' keywords are one text; ACDSee's categories keep their tree", {{"Keywords", {"Oldone", "New"}}},
         photoOfType("JPEG", {tag("EXIF", "IFD0", "XPKeywords", "Oldone;Oldtwo"),
                              tag("XMP", "XMP-acdsee", "Categories",
                                  R"(<Categories><Category Assigned="0">People<Category Assigned="1">Oldone</Category>)"
                                  R"(<Category Assigned="1">Oldtwo</Category></Category><Category Assigned="1">Oldtwo</Category></Categories>)")}),
         {"IPTC:Keywords=Oldone", "IPTC:Keywords=New", "XMP-dc:Subject=Oldone", "XMP-dc:Subject=New",
          "EXIF:XPKeywords=Oldone;New",
          R"(XMP-acdsee:Categories=<Categories><Category Assigned="0">People<Category Assigned="1">Oldone</Category>)"
          R"(</Category><Category Assigned="1">New</Category></Categories>)"}},
        {"Windows' author follows the owner", {owner}, photoOfType("JPEG", {tag("EXIF", "IFD0", "XPAuthor", "Old")}),
         {"EXIF:Artist=Ånne", "IPTC:By-line=Ånne", "XMP-dc:Creator=Ånne", "EXIF:XPAuthor=Ånne"}},
        {"and goes with it, as ACDSee's author does", {{"Artist", {QByteArray()}}},
         photoOfType("JPEG", {tag("EXIF", "IFD0", "XPAuthor", "Old"), tag("XMP", "XMP-acdsee", "Author", "Old")}),
         {"Artist=", "IPTC:By-line=", "XMP-dc:Creator=", "XMP-acdsee:Author=", "EXIF:XPAuthor="}},
        {"Windows' comment, subject and title follow the caption, headline and title",
         {{"XMP-dc:Description", {"Bay"}}, {"XMP-photoshop:Headline", {"Boats"}}, {"XMP-dc:Title", {QByteArray()}}},
         photoOfType("JPEG", {tag("EXIF", "IFD0", "XPComment", "old"), tag("EXIF", "IFD0", "XPSubject", "old"),
                              tag("EXIF", "IFD0", "XPTitle", "old")}),
         {"XMP-dc:Description=Bay", "EXIF:XPComment=Bay", "XMP-photoshop:Headline=Boats", "EXIF:XPSubject=Boats",
          "XMP-dc:Title=", "EXIF:XPTitle="}},
        {"ACDSee's caption follows the caption", {{"XMP-dc:Description", {"Bay"}}},
         photoOfType("JPEG", {tag("XMP", "XMP-acdsee", "Caption", "old")}), {"XMP-dc:Description=Bay", "XMP-acdsee:Caption=Bay"}},
        {"the publishing and PDF keyword lists follow the keywords; the keyword tree loses the old and gains the new, "
         "its categories kept",
         {{"Keywords", {"Aarhus", "New"}}},
         photoOfType("JPEG", {tag("IPTC", "IPTC", "Keywords", "Old, Aarhus"),
                              tag("XMP", "XMP-prism", "Keyword", "Old, Aarhus"), tag("XMP", "XMP-pdf", "Keywords", "Old, Aarhus"),
                              tag("XMP", "XMP-mwg-kw", "HierarchicalKeywords1", "Places, Old"),
                              tag("XMP", "XMP-mwg-kw", "HierarchicalKeywords2", "Aarhus")}),
         {"IPTC:Keywords=Aarhus", "IPTC:Keywords=New", "XMP-dc:Subject=Aarhus", "XMP-dc:Subject=New",
          "XMP-prism:Keyword=Aarhus", "XMP-prism:Keyword=New", "XMP-pdf:Keywords=Aarhus, New",
          "XMP-mwg-kw:HierarchicalKeywords1-=Old", "XMP-mwg-kw:HierarchicalKeywords1+=New"}},
        {"keywords removed take the keyword tree whole", {{"Keywords", {QByteArray()}}},
         photoOfType("JPEG", {tag("XMP", "XMP-mwg-kw", "HierarchicalKeywords1", "Old")}),
         {"IPTC:Keywords=", "XMP-dc:Subject=", "XMP-mwg-kw:HierarchicalKeywords*="}},
        {"the owner's removal takes the program's XMP name and Windows' comment",
         {{"Software", {QByteArray()}}, {"Comment", {QByteArray()}}, {MCMetadataWritePlan::kRemovedCategoriesKey, {"owner"}}},
         photoOfType("JPEG", {tag("XMP", "XMP-xmp", "CreatorTool", "Editor 3"), tag("EXIF", "IFD0", "XPComment", "Jo")}),
         {"Software=", "Comment=", "XMP-xmp:CreatorTool=", "EXIF:XPComment="}},
        {"removing the IPTC texts takes Windows' copies of them",
         {{"IPTC:all", {QByteArray()}}, {MCMetadataWritePlan::kRemovedCategoriesKey, {"iptc"}}},
         photoOfType("JPEG", {tag("EXIF", "IFD0", "XPKeywords", "a"), tag("EXIF", "IFD0", "XPTitle", "b")}),
         {"IPTC:all=", "EXIF:XPKeywords=", "EXIF:XPTitle="}},
        {"a position removed leaves no location's coordinates",
         {removal, {MCMetadataWritePlan::kRemovedCategoriesKey, {"position", "shown-position"}}},
         photoOfType("JPEG", {tag("XMP", "XMP-iptcExt", "LocationCreatedGPSLatitude", "56.1"),
                              tag("XMP", "XMP-iptcExt", "LocationShownGPSAltitude", "40")}),
         {"GPS:all=", "XMP-exif:GPS*=", "XMP-iptcExt:LocationCreatedGPS*=", "XMP-iptcExt:LocationShownGPS*="}},
        {"a new position leaves the position of what the photo shows",
         {removal, {"GPSLatitude", {"1.5"}}, {MCMetadataWritePlan::kRemovedCategoriesKey, {"position"}}},
         photoOfType("JPEG", {tag("XMP", "XMP-iptcExt", "LocationCreatedGPSLatitude", "56.1"),
                              tag("XMP", "XMP-iptcExt", "LocationShownGPSLatitude", "56.1")}),
         {"GPS:all=", "XMP-exif:GPS*=", "GPS:GPSLatitude=1.5", "XMP-iptcExt:LocationCreatedGPS*=", "GPS:GPSVersionID=2.3.0.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, c.before, c.pathLists);
        EXPECT_EQ(assignments(plan), c.expected);
        EXPECT_EQ(plan.commandOptions(), "-m\n");
    }
}

TEST(MetadataWritePlan, DatesGoToIptcWithTheLocalZoneAndTheDigestIsKeptCurrent)
{
    const QByteArray when = "2021:06:07 08:09:10";
    const MCMetadataWritePlan plan({{"DateTimeOriginal", {when}}},
                                   photoOfType("JPEG", {tag("Photoshop", "Photoshop", "IPTCDigest", "abc")}));
    const int offset = QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)).offsetFromUtc() / 60;
    const QString zone = QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    EXPECT_EQ(assignments(plan), (QStringList{"EXIF:DateTimeOriginal=2021:06:07 08:09:10",
                                              "XMP-exif:DateTimeOriginal=2021:06:07 08:09:10",
                                              "XMP-photoshop:DateCreated=2021:06:07 08:09:10",
                                              "IPTC:DateCreated=2021:06:07", "IPTC:TimeCreated=08:09:10" + zone}));
    EXPECT_EQ(plan.commandOptions(), "-m\n-IPTCDigest-=old\n-IPTCDigest=new\n");
    // The zone is the local one of that very moment, whatever the machine's zone.
    const QByteArray savedZone = qgetenv("TZ");
    const std::tuple<const char *, const char *, const char *> zones[] = {{"America/Los_Angeles", "-08:00", "-07:00"},
                                                                         {"Asia/Kolkata", "+05:30", "+05:30"}};
    for (const auto &[name, winter, summer] : zones) {
        qputenv("TZ", name);
        ::tzset();
        for (const auto &[date, zone] : {std::pair{"2021:01:07 08:09:10", winter}, std::pair{"2021:07:07 08:09:10", summer}})
            EXPECT_TRUE(assignments(MCMetadataWritePlan({{"DateTimeOriginal", {date}}}, photoOfType("JPEG")))
                            .contains(QStringLiteral("IPTC:TimeCreated=08:09:10") + zone))
                << name << ' ' << date;
    }
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    ::tzset();
    // With the IPTC record removed, the digest goes with it.
    const MCMetadataWritePlan removal({{"IPTC:all", {QByteArray()}}},
                                      photoOfType("JPEG", {tag("Photoshop", "Photoshop", "IPTCDigest", "abc")}));
    EXPECT_EQ(removal.commandOptions(), "-m\n-Photoshop:IPTCDigest=\n");
}

// A digest stored beside no IPTC record (all zeros, as some programs write it) is renewed by the
// command that writes the record, and only by that one: a command that writes no record would
// delete it. Beside a record, it is renewed only where it was current.
TEST(MetadataWritePlan, ADigestBesideNoRecordDescribesTheRecordAnEditWrites)
{
    const TagInfo zeros = tag("Photoshop", "Photoshop", "IPTCDigest", "00000000000000000000000000000000");
    const QByteArray conditional = "-m\n-IPTCDigest-=old\n-IPTCDigest=new\n";
    const struct
    {
        const char *what;
        MCMetadataWritePlan::Change change;
        QList<TagInfo> before;
        QByteArray valueOptions;
    } cases[] = {
        {"keywords into a photo without IPTC", {"Keywords", {"sea"}}, photoOfType("JPEG", {zeros}), "-m\n-IPTCDigest=new\n"},
        {"the owner into a photo without IPTC", {"Artist", {"Ånne"}}, photoOfType("JPEG", {zeros}), "-m\n-IPTCDigest=new\n"},
        {"no IPTC written", {"XMP:Rating", {"4"}}, photoOfType("JPEG", {zeros}), conditional},
        {"beside a record", {"Keywords", {"sea"}}, photoOfType("JPEG", {zeros, tag("IPTC", "IPTC", "Keywords", "old")}),
         conditional},
        {"no digest", {"Keywords", {"sea"}}, photoOfType("JPEG"), "-m\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan({c.change}, c.before);
        EXPECT_EQ(plan.valueOptions(), c.valueOptions);
        EXPECT_EQ(plan.commandOptions(), c.before.size() > 1 ? conditional : QByteArray("-m\n"));
    }
}

// An Exif directory that gets a tag a later EXIF version brought is raised to that version,
// never lowered, and one without a version is left so; a GPS directory without its version gets
// one when the edit writes into it.
TEST(MetadataWritePlan, ADirectoryWrittenIntoGetsTheVersionItsTagsNeed)
{
    auto exif = [](const char *version) {
        return photoOfType("JPEG", {tag("EXIF", "IFD0", "Make", "CamCo"), tag("EXIF", "ExifIFD", "ExifVersion", version)});
    };
    const QList<MCMetadataWritePlan::Change> position = {{"GPSLatitude", {"10"}}, {"GPSLatitudeRef", {"N"}}};
    const struct
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QList<TagInfo> before;
        QStringList added; // the assignments beside those of the changes
    } cases[] = {
        {"the owner's name into EXIF 2.2", {{"OwnerName", {"Ånne"}}}, exif("0220"), {"ExifIFD:ExifVersion=0230"}},
        {"a zone into EXIF 2.21, beside the owner's name", {{"OwnerName", {"Ånne"}}, {"OffsetTime", {"+02:00"}}},
         exif("0221"), {"ExifIFD:ExifVersion=0231"}},
        {"EXIF 2.32 stays", {{"OffsetTimeOriginal", {"+02:00"}}}, exif("0232"), {}},
        {"EXIF 3.0 is not lowered", {{"OwnerName", {"Ånne"}}}, exif("0300"), {}},
        {"a tag any version holds", {{"Artist", {"Ånne"}}}, exif("0220"), {}},
        {"a removal", {{"OwnerName", {QByteArray()}}}, exif("0220"), {}},
        {"a directory without a version",
         {{"OwnerName", {"Ånne"}}},
         photoOfType("JPEG", {tag("EXIF", "ExifIFD", "DateTimeOriginal", "2019:07:01 12:00:00")}),
         {}},
        {"a GPS directory without its version", position,
         photoOfType("JPEG", {tag("EXIF", "GPS", "GPSAltitude", "5")}), {"GPS:GPSVersionID=2.3.0.0"}},
        {"a GPS directory with its version", position,
         photoOfType("JPEG", {tag("EXIF", "GPS", "GPSVersionID", "2.2.0.0")}), {}},
        {"a GPS removal", {{"gps:all", {QByteArray()}}}, photoOfType("JPEG", {tag("EXIF", "GPS", "GPSAltitude", "5")}), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, c.before);
        QStringList added;
        for (const QString &line : assignments(plan))
            if (line.contains(QLatin1String("Version")))
                added << line;
        EXPECT_EQ(added, c.added);
    }
}

// A copy the tool cannot write (an IFD0 tag some raw developers put into the XMP exif
// namespace) leaves the packet itself when a new value is set.
TEST(MetadataWritePlan, ACopyTheToolCannotWriteLeavesThePacket)
{
    const QList<TagInfo> before = photoOfType("JPEG", {tag("XMP", "XMP-exif", "Copyright", "(c) Old"),
                                                       tag("XMP", "XMP-exif", "ImageDescription", "Old caption")});
    const MCMetadataWritePlan plan({{"Copyright", {"(c) New"}}, {"ImageDescription", {"New caption"}}}, before);
    const QList<platform::XmpPropertyPattern> removals = plan.xmpRemovals(before);
    ASSERT_EQ(removals.size(), 2);
    EXPECT_EQ(removals[0].namespaceURI, "http://ns.adobe.com/exif/1.0/");
    EXPECT_EQ(removals[0].name, "Copyright");
    EXPECT_EQ(removals[1].name, "ImageDescription");
    const QList<TagInfo> after = {tag("EXIF", "IFD0", "Copyright", "(c) New"), tag("IPTC", "IPTC", "CopyrightNotice", "(c) New"),
                                  tag("XMP", "XMP-dc", "Rights", "(c) New"), tag("EXIF", "IFD0", "ImageDescription", "New caption")};
    EXPECT_EQ(plan.shortfall(after), QString());
    EXPECT_EQ(plan.shortfall(after + QList<TagInfo>{tag("XMP", "XMP-exif", "Copyright", "(c) Old")}),
              "These values are still in the photo: copyright (XMP).");
}

// A shift moves every date the photo holds from its own value, in its own zone and form. Of the
// places without a date only the Exif ones take the stage's (the capture date moved): no copy is
// made in XMP or IPTC, nor half of an IPTC date and time.
TEST(MetadataWritePlan, AShiftMovesEachDateFromItsOwnValue)
{
    struct Case
    {
        const char *what;
        QList<TagInfo> held;
        std::array<int, 6> amounts; // years, months, days, hours, minutes, seconds
        QByteArray moved;           // the stage's date: the capture date moved
        QStringList expected;       // assignments expected among the plan's
        QStringList absent;         // places the plan must not write
        QList<QByteArray> zoneless = {}; // IPTC times to be stored without a zone
    };
    const Case cases[] = {
        {"an editor's dates with a zone, a day on",
         {tag("XMP", "XMP-xmp", "CreateDate", "2017:04:24 17:46:13-07:00"),
          tag("XMP", "XMP-xmp", "ModifyDate", "2017:04:24 17:46:13-07:00"),
          tag("XMP", "XMP-xmp", "MetadataDate", "2017:04:24 17:46:13-07:00")},
         {0, 0, 1, 0, 0, 0},
         "2017:04:25 17:46:13",
         {"XMP-xmp:CreateDate=2017:04:25 17:46:13-07:00", "XMP-xmp:ModifyDate=2017:04:25 17:46:13-07:00",
          "EXIF:DateTimeOriginal=2017:04:25 17:46:13", "EXIF:ModifyDate=2017:04:25 17:46:13"},
         {"XMP-xmp:MetadataDate", "XMP-exif:DateTimeOriginal", "IPTC:DateCreated", "IPTC:TimeCreated"}},
        {"a camera's dates with sub-seconds and zones, two hours on past midnight",
         {tag("EXIF", "ExifIFD", "DateTimeOriginal", "2003:08:30 23:20:30"), tag("EXIF", "ExifIFD", "OffsetTimeOriginal", "+02:00"),
          tag("EXIF", "ExifIFD", "SubSecTimeOriginal", "52"), tag("IPTC", "IPTC", "DateCreated", "2003:08:30"),
          tag("IPTC", "IPTC", "TimeCreated", "23:20:30+02:00"),
          tag("XMP", "XMP-exif", "DateTimeOriginal", "2003:08:30 23:20:30.52+02:00")},
         {0, 0, 0, 2, 0, 0},
         "2003:08:31 01:20:30",
         {"EXIF:DateTimeOriginal=2003:08:31 01:20:30", "XMP-exif:DateTimeOriginal=2003:08:31 01:20:30.52+02:00",
          "IPTC:DateCreated=2003:08:31", "IPTC:TimeCreated=01:20:30+02:00"},
         {}},
        {"a date alone and a minute's precision keep their form, a month on; a capture date without a time of "
         "day gives EXIF no copy, which would need one",
         {tag("IPTC", "IPTC", "DateCreated", "2003:08:30"), tag("XMP", "XMP-xmp", "CreateDate", "2003:09:05 16:30"),
          tag("XMP", "XMP-photoshop", "DateCreated", "2003:08:30")},
         {0, 1, 0, 0, 0, 0},
         "2003:09:30 00:00:00",
         {"IPTC:DateCreated=2003:09:30", "XMP-xmp:CreateDate=2003:10:05 16:30", "XMP-photoshop:DateCreated=2003:09:30"},
         {"IPTC:TimeCreated", "IPTC:DigitalCreationTime", "XMP-exif:DateTimeOriginal", "EXIF:DateTimeOriginal",
          "EXIF:CreateDate", "EXIF:ModifyDate"}},
        {"copies the shift makes follow the capture date they copy, its zone and fraction beside them",
         {tag("XMP", "XMP-exif", "DateTimeOriginal", "2012:09:17 15:53:45.25-04:00")},
         {0, 0, 1, 2, 0, 0},
         "2012:09:18 17:53:45",
         {"XMP-exif:DateTimeOriginal=2012:09:18 17:53:45.25-04:00", "EXIF:DateTimeOriginal=2012:09:18 17:53:45",
          "EXIF:OffsetTimeOriginal=-04:00", "EXIF:SubSecTimeOriginal=25", "EXIF:CreateDate=2012:09:18 17:53:45",
          "EXIF:OffsetTimeDigitized=-04:00", "EXIF:SubSecTimeDigitized=25"},
         {}},
        {"an EXIF date's own sub-seconds and zone go with its copies",
         {tag("EXIF", "ExifIFD", "CreateDate", "2012:09:17 15:53:45"), tag("EXIF", "ExifIFD", "SubSecTimeDigitized", "070"),
          tag("EXIF", "ExifIFD", "OffsetTimeDigitized", "+05:30")},
         {0, 0, 1, 0, 0, 0},
         "2012:09:18 15:53:45",
         {"EXIF:CreateDate=2012:09:18 15:53:45", "EXIF:DateTimeOriginal=2012:09:18 15:53:45",
          "EXIF:OffsetTimeOriginal=+05:30", "EXIF:SubSecTimeOriginal=070"},
         {"EXIF:OffsetTimeDigitized", "EXIF:SubSecTimeDigitized"}},
        {"the last day of a month the next lacks, an hour back",
         {tag("EXIF", "ExifIFD", "DateTimeOriginal", "2020:01:31 00:30:00"),
          tag("XMP", "XMP-photoshop", "DateCreated", "2020:01:31"),
          tag("EXIF", "IFD0", "ModifyDate", "2021:03:31 10:00:00")},
         {0, 1, 0, -1, 0, 0},
         "2020:02:28 23:30:00",
         {"EXIF:DateTimeOriginal=2020:02:28 23:30:00", "XMP-photoshop:DateCreated=2020:02:29",
          "EXIF:ModifyDate=2021:04:30 09:00:00"},
         {}},
        {"the modify date's copies in the XMP tiff namespace and the thumbnail's IFD, an hour on",
         {tag("EXIF", "IFD0", "ModifyDate", "2021:03:31 10:00:00"), tag("EXIF", "IFD1", "ModifyDate", "2021:03:31 10:00:05"),
          tag("XMP", "XMP-tiff", "ModifyDate", "2021:03:31 10:00:00+02:00")},
         {0, 0, 0, 1, 0, 0},
         "2021:03:31 11:00:00",
         {"EXIF:ModifyDate=2021:03:31 11:00:00", "IFD1:ModifyDate=2021:03:31 11:00:05",
          "XMP-tiff:ModifyDate=2021:03:31 11:00:00+02:00"},
         {"XMP-tiff:DateTime"}},
        {"the XMP tiff namespace's modify date under its own name",
         {tag("EXIF", "IFD0", "ModifyDate", "2021:03:31 10:00:00"), tag("XMP", "XMP-tiff", "DateTime", "2021:03:31 10:00:00")},
         {0, 0, 0, 1, 0, 0},
         "2021:03:31 11:00:00",
         {"EXIF:ModifyDate=2021:03:31 11:00:00", "XMP-tiff:DateTime=2021:03:31 11:00:00"},
         {"XMP-tiff:ModifyDate", "IFD1:ModifyDate"}},
        {"IPTC times without a zone stay without one, a time with a zone keeps it",
         {tag("IPTC", "IPTC", "DateCreated", "2020:01:02"), tag("IPTC", "IPTC", "TimeCreated", "15:44:44"),
          tag("IPTC", "IPTC", "DigitalCreationDate", "2020:01:02"), tag("IPTC", "IPTC", "DigitalCreationTime", "15:44:44"),
          tag("EXIF", "ExifIFD", "DateTimeOriginal", "2020:01:02 15:44:44"), tag("EXIF", "ExifIFD", "OffsetTimeOriginal", "-05:00")},
         {0, 0, 0, 9, 0, 0},
         "2020:01:03 00:44:44",
         {"IPTC:DateCreated=2020:01:03", "IPTC:TimeCreated=00:44:44", "IPTC:DigitalCreationDate=2020:01:03",
          "IPTC:DigitalCreationTime=00:44:44", "EXIF:DateTimeOriginal=2020:01:03 00:44:44"},
         {"EXIF:OffsetTimeOriginal"},
         {"TimeCreated", "DigitalCreationTime"}},
        {"EXIF dates in other forms are moved and written in the EXIF form, their zone and fraction beside them",
         {tag("EXIF", "IFD0", "ModifyDate", "2012-09-17T15:53:45-04:00"), tag("XMP", "XMP-xmp", "CreateDate", "2012:06:29 09:29-04:00"),
          tag("EXIF", "ExifIFD", "DateTimeOriginal", "2012:06:29 09:29"),
          tag("EXIF", "ExifIFD", "CreateDate", "2012:06:29 13:29:10.25Z")},
         {0, 0, 1, 0, 0, 0},
         "2012:06:30 13:29:00",
         {"EXIF:ModifyDate=2012:09:18 15:53:45", "EXIF:OffsetTime=-04:00", "XMP-xmp:CreateDate=2012:06:30 09:29-04:00",
          "EXIF:DateTimeOriginal=2012:06:30 09:29:00", "EXIF:CreateDate=2012:06:30 13:29:10",
          "EXIF:OffsetTimeDigitized=+00:00", "EXIF:SubSecTimeDigitized=25"},
         {"EXIF:OffsetTimeOriginal", "EXIF:SubSecTime", "EXIF:SubSecTimeOriginal"}},
        {"an EXIF date that cannot be read stays as stored, an unknown one takes the stage's",
         {tag("EXIF", "IFD0", "ModifyDate", "Monday 17 September"), tag("EXIF", "ExifIFD", "DateTimeOriginal", "0000:00:00 00:00:00"),
          tag("XMP", "XMP-xmp", "CreateDate", "2012:06:29 09:29:00")},
         {0, 0, 1, 0, 0, 0},
         "2012:06:30 09:29:00",
         {"EXIF:DateTimeOriginal=2012:06:30 09:29:00", "XMP-xmp:CreateDate=2012:06:30 09:29:00"},
         {"EXIF:ModifyDate"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> amounts;
        for (int amount : c.amounts)
            amounts << QByteArray::number(amount);
        const MCMetadataWritePlan plan({{"DateTimeOriginal", {c.moved}},
                                        {"CreateDate", {c.moved}},
                                        {"ModifyDate", {c.moved}},
                                        {kMCMetadataCaptureDateShiftKey.toUtf8(), amounts}},
                                       photoOfType("JPEG", c.held));
        const QStringList written = assignments(plan);
        for (const QString &line : c.expected)
            EXPECT_TRUE(written.contains(line)) << line.toStdString() << " in " << written.join(" | ").toStdString();
        for (const QString &place : c.absent)
            for (const QString &line : written)
                EXPECT_FALSE(line.startsWith(place + '=')) << line.toStdString();
        for (const QString &line : written)
            EXPECT_FALSE(line.startsWith(QLatin1String("MCMetadata"))) << "the shift is no tag";
        EXPECT_EQ(plan.zonelessIptcTimes(), c.zoneless);
    }
}

// A record written again with the zone taken off the times stored without one: only those
// datasets change, every other byte (a long dataset, the padding) stays; a record that cannot
// be read is left alone.
TEST(MetadataWritePlan, AnIptcTimeGoesBackWithoutTheZoneTheToolGaveIt)
{
    auto dataset = [](int number, const QByteArray &value) {
        return QByteArray("\x1c\x02", 2) + char(number) + char(value.size() >> 8) + char(value.size() & 0xff) + value;
    };
    const QByteArray longCaption = QByteArray("\x1c\x02\x78\x80\x02\x00\x06", 7) + "words!"; // length in two more bytes
    const QByteArray version = dataset(0, QByteArray("\0\4", 2));
    const QByteArray zoned = version + dataset(55, "20200102") + dataset(60, "164444+0000") + longCaption +
                             dataset(63, "164444+0000") + dataset(35, "101010+0000");
    const QByteArray both = version + dataset(55, "20200102") + dataset(60, "164444") + longCaption + dataset(63, "164444") +
                            dataset(35, "101010+0000");
    struct Case
    {
        const char *what;
        QByteArray record;
        QList<QByteArray> times;
        QByteArray expected; // empty: left alone
    };
    const Case cases[] = {
        {"both times, the release time (no capture time) untouched", zoned, {"TimeCreated", "DigitalCreationTime"}, both},
        {"only the one named",
         zoned,
         {"timecreated"},
         version + dataset(55, "20200102") + dataset(60, "164444") + longCaption + dataset(63, "164444+0000") +
             dataset(35, "101010+0000")},
        {"padding after the last dataset", zoned + QByteArray(1, '\0'), {"TimeCreated", "DigitalCreationTime"},
         both + QByteArray(1, '\0')},
        {"times already without a zone", both, {"TimeCreated", "DigitalCreationTime"}, {}},
        {"a dataset running past the end", zoned.chopped(3), {"TimeCreated"}, {}},
        {"bytes that are no dataset", zoned + "junk", {"TimeCreated"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MCMetadataWritePlan::iptcRecordWithoutZones(c.record, c.times), c.expected);
    }
    // The digest is made current again only where it was.
    auto digest = [](const char *stored, const char *current) {
        TagInfo currentDigest = tag("File", "File", "CurrentIPTCDigest", current);
        return MCMetadataWritePlan({{"Keywords", {"sea"}}},
                                   photoOfType("JPEG", {tag("Photoshop", "Photoshop", "IPTCDigest", stored), currentDigest}))
            .iptcDigestWasCurrent();
    };
    EXPECT_TRUE(digest("abc", "abc"));
    EXPECT_FALSE(digest("abc", "def"));
}

TEST(MetadataWritePlan, TheReadBackTellsWhatIsMissingAndWhatStayed)
{
    const MCMetadataWritePlan plan({{"XMP:Rating", {"4"}}, {"Keywords", {"sea", "Sky"}}, {"gps:all", {QByteArray()}}},
                                   photoOfType("JPEG"));
    const QList<TagInfo> complete = {
        tag("XMP", "XMP-xmp", "Rating", "4"),
        tag("IPTC", "IPTC", "Keywords", "sea, Sky"), tag("XMP", "XMP-dc", "Subject", "sea, Sky"),
        tag("EXIF", "GPS", "GPSVersionID", "2 3 0 0"), // the tool's own, says nothing
        tag("XMP", "XMP-dc", "Creator", "\n   "),      // blank: an empty list left behind
        tag("Composite", "Composite", "ImageSize", "16x12"),
    };
    EXPECT_EQ(plan.shortfall(complete), QString());
    // The tool left the XMP as it was: its rating and keywords are missing there, and its copy
    // of the position stayed.
    QList<TagInfo> partial = complete;
    partial.removeAt(2);
    partial[0] = tag("XMP", "XMP-xmp", "Rating", "1");
    partial << tag("XMP", "XMP-exif", "GPSLatitude", "48.8584");
    EXPECT_EQ(plan.shortfall(partial), "These values did not reach the photo: rating (XMP), keywords (XMP). "
                                       "These values are still in the photo: GPS position (XMP).");
}

// A PNG's texts go with the value they copy: set in their own chunks (not by the tool), removed
// in every language, a date moved in its own form; the read-back of the chunks tells what did
// not arrive or stayed.
TEST(MetadataWritePlan, PngTextsFollowTheirValueAndAreReadBack)
{
    TagInfo copyrightInGerman = pngText("Copyright-de", "(c) Jo");
    const QList<TagInfo> before = photoOfType("PNG", {pngText("Author", "Jo"), copyrightInGerman, pngText("Source", "CamCo X"),
                                                      pngText("Creation Time", "2012:07:14 16:44:44+00:00"),
                                                      tag("EXIF", "ExifIFD", "DateTimeOriginal", "2012:07:14 16:44:44")});
    auto text = [](const char *keyword, const char *value, const char *language = "") {
        platform::PngText chunk;
        chunk.kind = "tEXt";
        chunk.keyword = keyword;
        chunk.language = language;
        chunk.text = QString::fromUtf8(value);
        return chunk;
    };
    const QList<platform::PngText> chunks = {text("Author", "Jo"), text("Copyright", "(c) Jo", "de"), text("Source", "CamCo X"),
                                             text("Creation Time", "Sat, 14 Jul 2012 16:44:44 GMT")};

    const MCMetadataWritePlan owner({{"Artist", {"Ann"}}, {"Copyright", {"(c) Ann"}}}, before);
    EXPECT_TRUE(owner.changesPngTexts());
    EXPECT_EQ(assignments(owner).filter("PNG").join(' ').toStdString(), ""); // not the tool's to write
    EXPECT_EQ(owner.pngTextChange(chunks[0]).text, "Ann");
    EXPECT_EQ(owner.pngTextChange(chunks[1]).text, "(c) Ann");
    EXPECT_EQ(owner.pngTextChange(chunks[2]).kind, platform::PngTextChange::Keep);
    const QList<platform::PngText> changed = {text("Author", "Ann"), text("Copyright", "(c) Ann", "de"), chunks[2], chunks[3]};
    EXPECT_EQ(owner.pngTextShortfall(chunks, changed), QString());
    EXPECT_EQ(owner.pngTextShortfall(chunks, {changed[0], chunks[1], chunks[2], chunks[3]}),
              "These values did not reach the photo: copyright (PNG).");

    const MCMetadataWritePlan camera({{"Model", {QByteArray()}}, {"Copyright", {QByteArray()}}}, before);
    EXPECT_EQ(camera.pngTextChange(chunks[1]).kind, platform::PngTextChange::Remove);
    EXPECT_EQ(camera.pngTextChange(chunks[2]).kind, platform::PngTextChange::Remove);
    EXPECT_EQ(camera.pngTextShortfall(chunks, {chunks[0], chunks[3]}), QString());
    EXPECT_EQ(camera.pngTextShortfall(chunks, chunks), "These values are still in the photo: copyright (PNG), camera (PNG).");

    // A shift by a day and an hour moves each form on its own clock; a text that is no date stays.
    const MCMetadataWritePlan shift({{"DateTimeOriginal", {"2012:07:15 17:44:44"}},
                                     {kMCMetadataCaptureDateShiftKey.toUtf8(), {"0", "0", "1", "1", "0", "0"}}},
                                    before);
    for (const auto &[stored, moved] : {std::pair{"Sat, 14 Jul 2012 16:44:44 GMT", "Sun, 15 Jul 2012 17:44:44 GMT"},
                                        std::pair{"4 Jul 2012 23:44 -0500", "6 Jul 2012 00:44 -0500"},
                                        std::pair{"Tue, 28 Feb 2012 23:30:00 EST", "Thu, 01 Mar 2012 00:30:00 EST"},
                                        std::pair{"2012-07-14T16:44:44.5+02:00", "2012-07-15T17:44:44.5+02:00"},
                                        std::pair{"2012:07:14 16:44:44", "2012:07:15 17:44:44"},
                                        std::pair{"summer 2012", "summer 2012"},
                                        std::pair{"Sat, 14 Jul 2012 16:44:44 XYZ", "Sat, 14 Jul 2012 16:44:44 XYZ"}}) {
        SCOPED_TRACE(stored);
        const platform::PngTextChange change = shift.pngTextChange(text("Creation Time", stored));
        EXPECT_EQ(change.kind == platform::PngTextChange::Replace ? change.text : QString::fromLatin1(stored),
                  QString::fromLatin1(moved));
    }
}

// exiftool writes a PNG's owner and dates into texts of their own ("Artist"; "create-date" and
// "modify-date" in the ISO form; "TimeStamp" as given): a set gives each the new value in its own
// chunk and form, a shift moves each from its own value, the owner's removal takes the owner's.
TEST(MetadataWritePlan, TheTextsTheToolWritesIntoAPngFollowTheirValue)
{
    const QList<TagInfo> before =
        photoOfType("PNG", {pngText("Artist", "Old Owner"), pngText("create-date", "2020:01:02 03:04:05"),
                            pngText("modify-date", "2020:01:02 03:04:05"), pngText("TimeStamp", "2020:01:02 03:04:05")});
    QList<platform::PngText> chunks;
    for (const auto &[keyword, value] : {std::pair{"Artist", "Old Owner"}, std::pair{"create-date", "2020-01-02T03:04:05"},
                                         std::pair{"modify-date", "2020-01-02T03:04:05"},
                                         std::pair{"TimeStamp", "2020:01:02 03:04:05"}}) {
        platform::PngText chunk;
        chunk.kind = "tEXt";
        chunk.keyword = keyword;
        chunk.text = QString::fromLatin1(value);
        chunks << chunk;
    }
    auto dates = [](const char *date) {
        return QList<MCMetadataWritePlan::Change>{{"DateTimeOriginal", {date}}, {"CreateDate", {date}}, {"ModifyDate", {date}}};
    };
    const struct
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QStringList texts; // each chunk's text after the change; "-" where it goes
    } cases[] = {
        {"the owner set", {{"Artist", {"Ånne"}}},
         {"Ånne", "2020-01-02T03:04:05", "2020-01-02T03:04:05", "2020:01:02 03:04:05"}},
        {"the owner removed", {{"Artist", {QByteArray()}}}, {"-", "2020-01-02T03:04:05", "2020-01-02T03:04:05", "2020:01:02 03:04:05"}},
        {"the dates set", dates("2024:05:06 07:08:09"), {"Old Owner", "2024-05-06T07:08:09", "2024-05-06T07:08:09", "2024:05:06 07:08:09"}},
        {"the dates shifted by an hour",
         dates("2020:01:02 04:04:05") + QList<MCMetadataWritePlan::Change>{{kMCMetadataCaptureDateShiftKey.toUtf8(), {"0", "0", "0", "1", "0", "0"}}},
         {"Old Owner", "2020-01-02T04:04:05", "2020-01-02T04:04:05", "2020:01:02 04:04:05"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, before);
        EXPECT_TRUE(plan.changesPngTexts());
        QStringList texts;
        QList<platform::PngText> after;
        for (const platform::PngText &chunk : chunks) {
            const platform::PngTextChange change = plan.pngTextChange(chunk);
            texts << (change.kind == platform::PngTextChange::Remove    ? QStringLiteral("-")
                      : change.kind == platform::PngTextChange::Replace ? change.text
                                                                        : chunk.text);
            if (change.kind != platform::PngTextChange::Remove) {
                after << chunk;
                after.last().text = texts.last();
            }
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(plan.pngTextShortfall(chunks, after), QString());
    }
}

// A camera raw file keeps its maker note through the camera's removal, since it is developed by
// it: each serial number the note holds is blanked where it stands (a number written as zero in
// the tool's numerical form; a text told to go, which the tool leaves empty where the note keeps
// it), the rest of the note left alone; one still readable after fails the edit. A note that goes
// whole takes them with it.
TEST(MetadataWritePlan, AMakerNoteTheCameraRemovalKeepsHasItsSerialNumbersBlanked)
{
    TagInfo canon = tag("MakerNotes", "Canon", "SerialNumber", "0123456789");
    canon.num = "123456789";
    const TagInfo fuji = tag("MakerNotes", "FujiFilm", "InternalSerialNumber", "FPX20017035 Y-1104 2006:04:27 796060110384");
    const TagInfo panasonic = tag("MakerNotes", "Panasonic", "InternalSerialNumber", "(F54) 2010:03:25 no. 0125");
    const QList<TagInfo> before =
        photoOfType("CR2", {tag("EXIF", "IFD0", "Make", "Canon"), canon, fuji, panasonic,
                            tag("MakerNotes", "Canon", "SerialNumberFormat", "Format 2"), // how the number is printed
                            tag("MakerNotes", "Canon", "LensSerialNumber", "0000000000"), // blank already
                            // Two of one name, which one assignment reaches: a number and a text.
                            tag("MakerNotes", "Nikon", "SerialNumber", "3001234"),
                            tag("MakerNotes", "Nikon", "SerialNumber", "No= 3001234")});
    const QByteArray none;
    const QList<MCMetadataWritePlan::Change> camera = {
        {"OwnerName", {none}}, {"SerialNumber", {none}}, {MCMetadataWritePlan::kRemovedCategoriesKey, {"camera"}}};
    auto lines = [](const MCMetadataWritePlan &plan) {
        QStringList written;
        for (const TagInfo &info : plan.tags())
            written << QString::fromUtf8(info.name + (info.value.isNull() && !info.num.isNull() ? "#=" + info.num : '=' + info.value));
        return written;
    };
    const MCMetadataWritePlan raw(camera, before);
    EXPECT_EQ(lines(raw), (QStringList{"OwnerName=", "SerialNumber=", "Canon:SerialNumber#=0", "FujiFilm:InternalSerialNumber=",
                                       "Panasonic:InternalSerialNumber=", "Nikon:SerialNumber="}));
    const MCMetadataWritePlan whole(camera + QList<MCMetadataWritePlan::Change>{{"MakerNotes:all", {none}}}, before);
    EXPECT_EQ(lines(whole), (QStringList{"OwnerName=", "SerialNumber=", "MakerNotes:all="}));

    TagInfo zero = canon;
    zero.value = "0000000000";
    zero.num = "0";
    const TagInfo emptied = tag("MakerNotes", "Panasonic", "InternalSerialNumber", "");
    const QList<TagInfo> blanked = photoOfType("CR2", {zero, tag("MakerNotes", "FujiFilm", "InternalSerialNumber", ""), emptied});
    EXPECT_EQ(raw.shortfall(blanked), QString());
    EXPECT_EQ(raw.readableRemovals(before, blanked), QString());
    const QString left = raw.readableRemovals(before, photoOfType("CR2", {zero, fuji, emptied}));
    EXPECT_TRUE(left.contains("FujiFilm:InternalSerialNumber")) << left.toStdString();
}

// ImageMagick writes every property of a photo as a text of its own, named by the tag
// ("exif:GPSLatitude", "xmp:DateTimeOriginal", "exif:WinXP-Author", "MicrosoftPhoto:Rating"):
// each goes with its tag, takes the tag's new value in its own form, and a text of any other
// tag, or of a prefix no program is known for, stays.
TEST(MetadataWritePlan, TextsThatNameATagFollowThatTag)
{
    const QList<TagInfo> before =
        photoOfType("PNG", {pngText("exif:GPSLatitude", "56/1, 9/1, 10791/500"), pngText("xmp:GPSLatitude", "56,9.3597N"),
                            pngText("exif:Make", "SONY"), pngText("exif:Artist", "Jo"),
                            pngText("exif:WinXP-Author", "74, 0, 111, 0, 0, 0"), pngText("exif:ExposureTime", "1/250"),
                            pngText("exif:DateTimeOriginal", "2014:04:29 14:25:26"),
                            pngText("xmp:DateTimeOriginal", "2014-04-29T14:25:26"), pngText("MicrosoftPhoto:Rating", "50"),
                            pngText("foo:GPSLatitude", "56/1, 9/1, 10791/500")});
    auto change = [](const MCMetadataWritePlan &plan, const char *keyword, const char *text) {
        platform::PngText chunk;
        chunk.kind = "tEXt";
        chunk.keyword = keyword;
        chunk.text = QString::fromUtf8(text);
        const platform::PngTextChange changed = plan.pngTextChange(chunk);
        return changed.kind == platform::PngTextChange::Keep     ? QStringLiteral("kept")
               : changed.kind == platform::PngTextChange::Remove ? QStringLiteral("removed")
                                                                 : changed.text;
    };
    const MCMetadataWritePlan gps({{"gps:all", {QByteArray()}}, {"XMP:GPSLatitude", {QByteArray()}}}, before);
    EXPECT_TRUE(gps.changesPngTexts());
    EXPECT_FALSE(gps.changesNothing());
    EXPECT_EQ(change(gps, "exif:GPSLatitude", "56/1, 9/1, 10791/500"), "removed");
    EXPECT_EQ(change(gps, "xmp:GPSLatitude", "56,9.3597N"), "removed");
    EXPECT_EQ(change(gps, "exif:GPSVersionID", "2, 3, 0, 0"), "removed");
    EXPECT_EQ(change(gps, "exif:Make", "SONY"), "kept");
    EXPECT_EQ(change(gps, "foo:GPSLatitude", "56/1, 9/1, 10791/500"), "kept"); // no known prefix
    // Only a copy in a text, nothing else: the removal still has something to do.
    EXPECT_FALSE(MCMetadataWritePlan({{"gps:all", {QByteArray()}}}, photoOfType("PNG", {pngText("exif:GPSLatitude", "56/1")}))
                     .changesNothing());

    const MCMetadataWritePlan owner({{"Artist", {"Ann"}}, {"XMP:Rating", {"4"}}}, before);
    EXPECT_EQ(change(owner, "exif:Artist", "Jo"), "Ann");
    EXPECT_EQ(change(owner, "exif:WinXP-Author", "74, 0, 111, 0, 0, 0"), "65, 0, 110, 0, 110, 0, 0, 0");
    EXPECT_EQ(change(owner, "MicrosoftPhoto:Rating", "50"), "75");
    EXPECT_EQ(change(owner, "exif:Make", "SONY"), "kept");

    const MCMetadataWritePlan camera({{"Make", {QByteArray()}}, {"MakerNotes:all", {QByteArray()}}}, before);
    EXPECT_EQ(change(camera, "exif:Make", "SONY"), "removed");
    EXPECT_EQ(change(camera, "exif:MakerNote", "83, 79, 78, 89"), "removed");
    EXPECT_EQ(change(camera, "exif:Model", "NEX-3N"), "kept");

    const MCMetadataWritePlan date({{"DateTimeOriginal", {"2020:01:02 03:04:05"}}}, before);
    EXPECT_EQ(change(date, "exif:DateTimeOriginal", "2014:04:29 14:25:26"), "2020:01:02 03:04:05");
    EXPECT_EQ(change(date, "xmp:DateTimeOriginal", "2014-04-29T14:25:26"), "2020-01-02T03:04:05");
    EXPECT_EQ(change(date, "exif:ExposureTime", "1/250"), "kept");

    // The capture date's removal takes the texts of its places, not every name with "Time" in it.
    for (const char *dated : {"exif:DateTimeOriginal", "xmp:DateTimeOriginal", "exif:DateTimeDigitized", "exif:DateTime",
                              "exif:SubSecTimeOriginal", "exif:GPSDateStamp", "date:create", "Creation Time"})
        EXPECT_TRUE(MCMetadataWritePlan::namesADate(dated)) << dated;
    for (const char *undated : {"exif:ExposureTime", "exif:ExposureProgram", "Software"})
        EXPECT_FALSE(MCMetadataWritePlan::namesADate(undated)) << undated;
    EXPECT_EQ(MCMetadataWritePlan::namesATag("exif:thumbnail:Make"), "Make");
    EXPECT_EQ(MCMetadataWritePlan::namesATag("exif:BodySerialNumber"), "SerialNumber");
    EXPECT_EQ(MCMetadataWritePlan::namesATag("date:create"), "");
}

// After a removal the whole reading of the photo is searched: a tag of the kind removed by its
// name in any group, and the position, serial number and owner's name removed as the value of
// any tag but a text the photographer wrote.
TEST(MetadataWritePlan, ARemovedValueStillReadableAnywhereIsTold)
{
    TagInfo copy = tag("PNG", "PNG", "FooGPSLatitude", "56/1, 9/1, 10791/500"); // as the tool names it
    copy.id = "foo:GPSLatitude";
    const QList<TagInfo> before = photoOfType(
        "JPEG", {tag("EXIF", "GPS", "GPSLatitude", "56.155995"), tag("Composite", "Composite", "GPSLongitude", "10.2"),
                 tag("EXIF", "ExifIFD", "SerialNumber", "SN4711"), tag("EXIF", "IFD0", "Artist", "Jo Maker"), copy,
                 pngText("exif:WinXP-Author", "74, 0, 111, 0, 32, 0, 77, 0, 97, 0, 107, 0, 101, 0, 114, 0, 0, 0")});
    const MCMetadataWritePlan plan({{"gps:all", {QByteArray()}},
                                    {"SerialNumber", {QByteArray()}},
                                    {"Artist", {QByteArray()}},
                                    {MCMetadataWritePlan::kRemovedCategoriesKey, {"position", "camera", "owner"}}},
                                   before);
    EXPECT_TRUE(plan.removes());
    const QList<TagInfo> clean = {
        tag("EXIF", "ExifIFD", "ExposureTime", "0.004"),
        tag("IPTC", "IPTC", "Caption-Abstract", "Harbour at 56,9.3597N"), // the photographer's own words
        tag("XMP", "XMP-dc", "Description", "SN4711"),
        tag("XMP", "XMP-acme", "Notice", "(c) Jo Maker"),                  // not the name alone
        tag("XMP", "XMP-x", "XMPToolkit", "Jo Maker"),
        tag("PNG", "PNG", "ImageWidth", "32"), // a byte of Windows' text is no name
    };
    EXPECT_EQ(plan.readableRemovals(before, clean), QString());
    TagInfo author = tag("EXIF", "IFD0", "XPAuthor", "Jo Maker");
    const QList<TagInfo> left = clean + QList<TagInfo>{
        copy,                                                      // the position in a text of an unknown prefix
        tag("XMP", "XMP-xmp", "GPSLatitude", "56.155995"),         // by name, in a namespace the plan did not name
        tag("XMP", "XMP-acme", "Where", "10,12.0E"),               // by value, in XMP's form
        tag("XMP", "XMP-acme", "Body", "SN4711"),
        tag("XMP", "XMP-acme", "Shooter", "jo maker"),
        tag("XMP", "XMP-acme", "Team", "Ann; Jo Maker"),
        tag("XMP", "XMP-dc", "Description", "Jo Maker at 56,9.3597N"), // the owner named in a caption
        author,
    };
    EXPECT_EQ(plan.readableRemovals(before, left).toStdString(),
              "These values are still readable in the photo: GPS position (XMP-xmp:GPSLatitude), GPS position "
              "(PNG:FooGPSLatitude), owner (IFD0:XPAuthor), GPS position (XMP-acme:Where), camera serial number "
              "(XMP-acme:Body), owner (XMP-acme:Shooter), owner (XMP-acme:Team), owner (XMP-dc:Description).");
    // A value set again is no leftover of the removed one.
    const MCMetadataWritePlan reset(
        {{"Artist", {QByteArray()}}, {"Artist", {"Jo Maker"}}, {MCMetadataWritePlan::kRemovedCategoriesKey, {"owner"}}}, before);
    EXPECT_EQ(reset.readableRemovals(before, {tag("EXIF", "IFD0", "Artist", "Jo Maker")}), QString());
}

// A raw photo's camera is judged by what the removal keeps: a removal of the whole XMP takes
// only its copy of the make and model, whose values stay kept, with the models a DNG names in
// tags of its own. And a maker note whose make goes is still read, though the tool then lists
// its tags only as unknown ones: the model or a serial number (bare there, without the zeros its
// decoded form is padded with) is found in it.
TEST(MetadataWritePlan, TheCameraIsJudgedByWhatTheRemovalKeepsAndInAMakerNoteWhoseMakeWent)
{
    const QList<TagInfo> camera = {tag("EXIF", "IFD0", "Make", "Canon"), tag("EXIF", "IFD0", "Model", "Canon EOS 350D DIGITAL"),
                                   tag("EXIF", "IFD0", "UniqueCameraModel", "Canon EOS 350D"),
                                   tag("EXIF", "IFD0", "LocalizedCameraModel", "Canon EOS 350D Digital")};
    const QList<TagInfo> before = photoOfType(
        "DNG", camera + QList<TagInfo>{tag("XMP", "XMP-tiff", "Make", "Canon"), tag("XMP", "XMP-tiff", "Model", "Canon EOS 350D DIGITAL"),
                                       tag("MakerNotes", "Canon", "SerialNumber", "0012345678")});
    const QByteArray none;
    const MCMetadataWritePlan keepsMake({{"XMP:all", {none}},
                                         {"SerialNumber", {none}},
                                         {"MakerNotes:all", {none}},
                                         {MCMetadataWritePlan::kRemovedCategoriesKey, {"camera", "iptc"}}},
                                        before);
    const QList<TagInfo> kept = photoOfType("DNG", camera);
    EXPECT_EQ(keepsMake.readableRemovals(before, kept), QString());
    EXPECT_EQ(keepsMake.sweepOf(before, kept, false).lines, QByteArray());

    const MCMetadataWritePlan takesMake(
        {{"Make", {none}}, {"Model", {none}}, {MCMetadataWritePlan::kRemovedCategoriesKey, {"camera"}}}, before);
    const QList<TagInfo> undecoded = photoOfType("DNG", {tag("MakerNotes", "MakerUnknown", "Unknown_0x0001", "92 2 0 4"),
                                                         tag("MakerNotes", "MakerUnknown", "Unknown_0x0006", "Canon EOS 350D DIGITAL"),
                                                         tag("MakerNotes", "MakerUnknown", "Unknown_0x000c", "12345678")});
    EXPECT_EQ(takesMake.readableRemovals(before, undecoded).toStdString(),
              "These values are still readable in the photo: camera serial number (MakerUnknown:Unknown_0x0006), camera "
              "serial number (MakerUnknown:Unknown_0x000c).");
}

// The read-back checks the kinds the photographer chose, each by its own tags and values, and
// no kind a removed tag's name suggests: the camera's removal takes its owner's name, yet the
// photo's author stays unchecked.
TEST(MetadataWritePlan, TheReadBackChecksTheKindsChosenEachByItsOwnTags)
{
    const char *where = "56 deg 9' 21.58\" N";
    const QList<TagInfo> author = {tag("EXIF", "IFD0", "Artist", "Jo Maker"), tag("IPTC", "IPTC", "By-line", "Jo Maker"),
                                   tag("XMP", "XMP-dc", "Creator", "Jo Maker")};
    const QList<TagInfo> shown = {tag("XMP", "XMP-iptcExt", "LocationShownGPSLatitude", where)};
    const QList<TagInfo> before = photoOfType(
        "JPEG", author + shown +
                    QList<TagInfo>{tag("EXIF", "ExifIFD", "SerialNumber", "SN4711"), tag("EXIF", "ExifIFD", "OwnerName", "Jo Maker"),
                                   tag("EXIF", "GPS", "GPSLatitude", "56.155995"),
                                   tag("XMP", "XMP-iptcExt", "LocationCreatedGPSLatitude", where)});
    const QList<MCMetadataWritePlan::Change> camera = {{"Make", {QByteArray()}}, {"OwnerName", {QByteArray()}},
                                                       {"SerialNumber", {QByteArray()}}};
    auto chosen = [](QList<MCMetadataWritePlan::Change> changes, QList<QByteArray> kinds) {
        return changes << MCMetadataWritePlan::Change{MCMetadataWritePlan::kRemovedCategoriesKey, kinds};
    };
    const TagInfo created = tag("XMP", "XMP-iptcExt", "LocationCreatedGPSLatitude", where);
    const struct
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QList<TagInfo> after;
        const char *left;
    } cases[] = {
        {"the camera alone: the author stays", chosen(camera, {"camera"}), author, ""},
        {"the camera: a serial by name and by value", chosen(camera, {"camera"}),
         author + QList<TagInfo>{tag("XMP", "XMP-exifEX", "BodySerialNumber", "SN4711"), tag("XMP", "XMP-acme", "Body", "SN4711")},
         "BodySerialNumber (XMP-exifEX:BodySerialNumber), camera serial number (XMP-acme:Body)"},
        {"the owner: the name in any tag", chosen({{"Artist", {QByteArray()}}}, {"owner"}),
         {tag("XMP", "XMP-acme", "Shooter", "jo maker"), tag("XMP", "XMP-xmp", "CreatorTool", "Editor 3")},
         "CreatorTool (XMP-xmp:CreatorTool), owner (XMP-acme:Shooter)"},
        {"the position: a location's coordinates by name", chosen({{"gps:all", {QByteArray()}}}, {"position", "shown-position"}),
         {created, tag("XMP", "XMP-iptcExt", "LocationShownGPSAltitude", "40 m")},
         "GPS position (XMP-iptcExt:LocationCreatedGPSLatitude), GPS position (XMP-iptcExt:LocationShownGPSAltitude)"},
        {"the position of what the photo shows, by value", chosen({{"gps:all", {QByteArray()}}}, {"position", "shown-position"}),
         {tag("XMP", "XMP-acme", "Seen", "56,9.3597N")}, "GPS position (XMP-acme:Seen)"},
        {"a new position leaves what the photo shows", chosen({{"gps:all", {QByteArray()}}, {"GPSLatitude", {"1.5"}}}, {"position"}),
         shown + QList<TagInfo>{tag("EXIF", "GPS", "GPSLatitude", "1.5")}, ""},
        {"…but not where it was taken", chosen({{"gps:all", {QByteArray()}}, {"GPSLatitude", {"1.5"}}}, {"position"}),
         shown + QList<TagInfo>{created}, "GPS position (XMP-iptcExt:LocationCreatedGPSLatitude)"},
        {"the IPTC texts: Windows' copies", chosen({{"IPTC:all", {QByteArray()}}}, {"iptc"}),
         {tag("EXIF", "IFD0", "XPKeywords", "Old"), tag("EXIF", "IFD0", "XPComment", "Bay")},
         "keywords (IFD0:XPKeywords), XPComment (IFD0:XPComment)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, before);
        const QString left = plan.readableRemovals(before, c.after);
        EXPECT_EQ(left.toStdString(),
                  *c.left ? "These values are still readable in the photo: " + std::string(c.left) + "." : std::string());
    }
}

// After the capture date was deleted, no tag may still hold the moment the photo was taken, as
// the photo held it (in EXIF, XMP or IPTC form) or as the edit set it.
TEST(MetadataWritePlan, TheCaptureDateLeftAnywhereIsTold)
{
    const QList<TagInfo> before = photoOfType(
        "JPEG", {tag("EXIF", "ExifIFD", "DateTimeOriginal", "2019:07:01 12:00:00"),
                 tag("IPTC", "IPTC", "DateCreated", "2003:08:30"), tag("IPTC", "IPTC", "TimeCreated", "10:20:30+02:00"),
                 tag("XMP", "XMP-photoshop", "DateCreated", "2005:01:02"),
                 tag("EXIF", "IFD0", "ModifyDate", "2008:05:09 14:03:06")});
    const MCMetadataWritePlan plan({{"DateTimeOriginal", {"2021:06:07 08:09:10"}}}, before);
    EXPECT_TRUE(MCMetadataWritePlan::deletesCaptureDate("%s\n-alldates=\n-overwrite_original\n"));
    EXPECT_TRUE(MCMetadataWritePlan::deletesCaptureDate("%s\n-DateTimeOriginal=\n"));
    EXPECT_FALSE(MCMetadataWritePlan::deletesCaptureDate("%s\n-all=\n-tagsfromfile\n@\n-all:all\n"));

    const QList<TagInfo> clean = {
        tag("EXIF", "IFD0", "Software", "2019:07:01 12:00:00 is not a date here"), // a text, not the moment
        tag("ICC_Profile", "ICC-header", "ProfileDateTime", "1998:02:09 06:49:00"),
        tag("EXIF", "IFD0", "ModifyDate", "2008:05:09 14:03:06"),   // a modification is no capture
        tag("Composite", "Composite", "DateTimeCreated", "2003:08:30 10:20:30+02:00"), // worked out
        tag("File", "System", "FileModifyDate", "2019:07:01 12:00:00+00:00"),
        pngText("Software", "Converter 7"), // a PNG text whose keyword names no date
    };
    EXPECT_EQ(plan.captureDateShortfall(clean), QString());
    const QList<TagInfo> left = clean + QList<TagInfo>{
        tag("XMP", "XMP-exif", "DateTime", "2019:07:01 12:00:00"),        // the photo's moment, unknown tag
        tag("XMP", "XMP-xmp", "MetadataDate", "2003-08-30T10:20:30+02:00"), // the IPTC moment in XMP form
        tag("EXIF", "ExifIFD", "CreateDate", "2021:06:07 08:09:10.25"),   // the moment the edit set
        tag("XMP", "XMP-dc", "Date", "2005:01:02"),                        // a date alone, exactly
        pngText("date:modify", "2026-12-13T08:04:49+00:00"),               // a converter's moment of its own
    };
    EXPECT_EQ(plan.captureDateShortfall(left), "The capture date is still in the photo: XMP-exif:DateTime, "
                                               "XMP-xmp:MetadataDate, ExifIFD:CreateDate, XMP-dc:Date, PNG:Datemodify.");
}

// A second reading with the same tags and values is the same metadata, whatever the order and
// whatever the file's own facts or the XMP writer's name; any value changed is not.
TEST(MetadataWritePlan, SameMetadataComparesTagsAndValues)
{
    const QList<TagInfo> before = photoOfType("JPEG", {tag("IPTC", "IPTC", "Keywords", "one"),
                                                       tag("Photoshop", "Photoshop", "IPTCDigest", "abc"),
                                                       tag("XMP", "XMP-x", "XMPToolkit", "XMP Core 4.4.0"),
                                                       tag("File", "System", "FileModifyDate", "2020:01:01 00:00:00")});
    QList<TagInfo> after = {tag("Photoshop", "Photoshop", "IPTCDigest", "abc"), tag("IPTC", "IPTC", "Keywords", "one"),
                            tag("XMP", "XMP-x", "XMPToolkit", "Image::ExifTool 12.57"),
                            tag("File", "System", "FileModifyDate", "2026:01:01 00:00:00"),
                            tag("Composite", "Composite", "ImageSize", "16x12"), tag("File", "File", "FileType", "JPEG")};
    EXPECT_TRUE(MCMetadataWritePlan::sameMetadata(before, after));
    after[1] = tag("IPTC", "IPTC", "Keywords", "two");
    EXPECT_FALSE(MCMetadataWritePlan::sameMetadata(before, after));
    after[1] = tag("IPTC", "IPTC", "Keywords", "one");
    after << tag("XMP", "XMP-exif", "DateTime", "2019:07:01 12:00:00");
    EXPECT_FALSE(MCMetadataWritePlan::sameMetadata(before, after));
}

TEST(MetadataWritePlan, AMakerNoteRemovalLeavesNoneOfItsTags)
{
    const QList<TagInfo> after = {tag("MakerNotes", "Canon", "SerialNumber", "0000004242"),
                                  tag("MakerNotes", "MakerUnknown", "Unknown_0x0009", "Synthetic Owner")};
    // The maker note's own copy of a tag removed by name is not removed one by one…
    EXPECT_EQ(MCMetadataWritePlan({{"SerialNumber", {QByteArray()}}}, photoOfType("JPEG")).shortfall(after), QString());
    // …but with the maker note itself removed, any tag of it left is told.
    const MCMetadataWritePlan removal({{"SerialNumber", {QByteArray()}}, {"MakerNotes:all", {QByteArray()}}},
                                      photoOfType("JPEG"));
    EXPECT_EQ(assignments(removal), (QStringList{"SerialNumber=", "MakerNotes:all="}));
    EXPECT_TRUE(removal.removesMakerNote());
    EXPECT_EQ(removal.shortfall(after),
              "These values are still in the photo: SerialNumber (MakerNotes), Unknown_0x0009 (MakerNotes).");
    EXPECT_EQ(removal.shortfall({tag("EXIF", "IFD0", "Orientation", "1")}), QString());
}

// A value set gets a copy in the maker note where the photo keeps one there, but not when the
// same edit removes the maker note whole: the tool makes none, so the copy could never arrive.
// The maker note's own groups count as it, whatever the maker.
TEST(MetadataWritePlan, NoCopyGoesIntoAMakerNoteTheEditRemoves)
{
    const QByteArray date = "2021:06:07 08:09:10";
    const struct
    {
        const char *what;
        MCMetadataWritePlan::Change set;
        TagInfo held;         // the maker note's copy the photo holds
        QString home;         // an assignment the set makes either way
        QString makerNoteCopy; // the assignment to the maker note without the removal
    } cases[] = {
        {"the owner's name", {"OwnerName", {"Ånne"}}, tag("MakerNotes", "Canon", "OwnerName", ""), "EXIF:OwnerName=Ånne",
         "MakerNotes:OwnerName=Ånne"},
        {"the capture date, in a maker's own group", {"DateTimeOriginal", {date}},
         tag("MakerNotes", "Canon", "TimeStamp", "2020:01:01 00:00:00"), "EXIF:DateTimeOriginal=2021:06:07 08:09:10",
         "Canon:TimeStamp=2021:06:07 08:09:10"},
    };
    const MCMetadataWritePlan::Change makerNote{"MakerNotes:all", {QByteArray()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<TagInfo> before = photoOfType("JPEG", {c.held});
        const QStringList alone = assignments(MCMetadataWritePlan({c.set}, before));
        EXPECT_TRUE(alone.contains(c.home)) << alone.join('\n').toStdString();
        EXPECT_TRUE(alone.contains(c.makerNoteCopy)) << alone.join('\n').toStdString();
        // In either order of the stages.
        for (const auto &changes : {QList{c.set, makerNote}, QList{makerNote, c.set}}) {
            const QStringList together = assignments(MCMetadataWritePlan(changes, before));
            EXPECT_TRUE(together.contains(c.home)) << together.join('\n').toStdString();
            EXPECT_TRUE(together.contains("MakerNotes:all="));
            EXPECT_FALSE(together.contains(c.makerNoteCopy)) << together.join('\n').toStdString();
        }
    }
}

// The values the tool would add of its own to an EXIF directory it creates or rewrites empty
// (IFD0 and the thumbnail's IFD1 included, which a removal rewrites too) are deleted in every
// command, for each one the photo does not hold; nothing else, and nothing where the format
// holds no EXIF. The version a directory needs is never withheld.
TEST(MetadataWritePlan, TheToolsOwnExifTagsAreWithheld)
{
    const QStringList all = {"IFD0:XResolution=",          "IFD0:YResolution=",       "IFD0:ResolutionUnit=",
                             "IFD0:YCbCrPositioning=",     "IFD1:XResolution=",       "IFD1:YResolution=",
                             "IFD1:ResolutionUnit=",       "ExifIFD:ComponentsConfiguration=", "ExifIFD:FlashpixVersion=",
                             "ExifIFD:ColorSpace="};
    const MCMetadataWritePlan::Change owner{"Artist", {"Ånne"}};
    struct Case
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QList<TagInfo> before;
        QStringList expected;
    };
    const Case cases[] = {
        {"a PNG with its resolution in pHYs", {owner},
         photoOfType("PNG", {tag("PNG", "PNG-pHYs", "PixelsPerUnitX", "11811")}), all},
        {"a TIFF with a resolution and a colour space", {owner},
         photoOfType("TIFF", {tag("EXIF", "IFD0", "XResolution", "300"), tag("EXIF", "IFD0", "YResolution", "300"),
                              tag("EXIF", "IFD0", "ResolutionUnit", "2"), tag("EXIF", "ExifIFD", "ColorSpace", "1"),
                              tag("EXIF", "GPS", "GPSVersionID", "2 2 0 0")}),
         all.mid(3, 6)},
        {"a thumbnail's directory with a resolution of its own", {owner},
         photoOfType("JPEG", {tag("EXIF", "IFD1", "XResolution", "72")}), all.mid(0, 4) + all.mid(5)},
        {"a removal of the GPS position", {{"gps:all", {QByteArray()}}}, photoOfType("JPEG"), all},
        {"a removal of the maker note", {{"MakerNotes:all", {QByteArray()}}}, photoOfType("JPEG"), all},
        {"an edit of the XMP alone (scripts beside it may rewrite the EXIF)", {{"XMP:Rating", {"3"}}},
         photoOfType("JPEG"), all},
        {"a GIF holds no EXIF", {owner}, photoOfType("GIF"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, c.before);
        QStringList deletions;
        for (const TagInfo &info : plan.withheldDefaults())
            deletions << QString::fromUtf8(info.name + '=' + info.value);
        EXPECT_EQ(deletions.join(' ').toStdString(), c.expected.join(' ').toStdString());
        for (const TagInfo &info : plan.withheldDefaults())
            EXPECT_TRUE(info.value.isNull());
    }
    // A tag the edit itself sets is not deleted.
    const MCMetadataWritePlan resolution({{"EXIF:XResolution", {"300"}}}, photoOfType("JPEG"));
    EXPECT_FALSE(resolution.withheldDefaults().isEmpty());
    for (const TagInfo &info : resolution.withheldDefaults())
        EXPECT_NE(info.name, "IFD0:XResolution");
}

// The tool drops an EXIF directory a deletion leaves with only its required tags at their usual
// values: those the photo holds go with every command, written again as they are (in their
// numerical form), unless the edit itself sets or removes them.
TEST(MetadataWritePlan, RequiredTagsThePhotoHoldsAreWrittenAsTheyAre)
{
    const QList<TagInfo> held = {tag("EXIF", "IFD0", "XResolution", "96"),    tag("EXIF", "IFD0", "ResolutionUnit", "2"),
                                 tag("EXIF", "ExifIFD", "ExifVersion", "0232"), tag("EXIF", "ExifIFD", "ColorSpace", "65535"),
                                 tag("EXIF", "GPS", "GPSVersionID", "2 3 0 0"), tag("IPTC", "IPTC", "ApplicationRecordVersion", "4"),
                                 tag("EXIF", "ExifIFD", "DateTimeOriginal", "2014:04:29 14:25:26")};
    const QStringList all = {"IFD0:XResolution#=96", "IFD0:ResolutionUnit#=2", "ExifIFD:ExifVersion#=0232",
                             "ExifIFD:ColorSpace#=65535", "GPS:GPSVersionID#=2 3 0 0"};
    const struct
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QList<TagInfo> before;
        QStringList expected;
    } cases[] = {
        {"a removal of the capture date", {{"DateTimeOriginal", {QByteArray()}}}, photoOfType("JPEG", held), all},
        {"the capture date removed by its script", {{MCMetadataWritePlan::kRemovedCategoriesKey, {"capture-date"}}},
         photoOfType("JPEG", held), all},
        // The Exif directory keeps its date: only IFD0 may be left with nothing else.
        {"a removal of the GPS position takes its version", {{"gps:all", {QByteArray()}}}, photoOfType("JPEG", held),
         all.mid(0, 2)},
        {"a resolution set removes nothing", {{"EXIF:XResolution", {"300"}}}, photoOfType("JPEG", held), {}},
        {"a photo without EXIF", {{"DateTimeOriginal", {QByteArray()}}}, photoOfType("JPEG"), {}},
        // A TIFF's IFD0 is its image: the resolution written back would be another fraction.
        {"a TIFF's IFD0 holds the image's layout",
         {{"DateTimeOriginal", {QByteArray()}}, {MCMetadataWritePlan::kRemovedCategoriesKey, {"capture-date"}}},
         photoOfType("TIFF", {tag("EXIF", "IFD0", "ImageWidth", "24"), tag("EXIF", "IFD0", "StripOffsets", "8"),
                              tag("EXIF", "IFD0", "XResolution", "28.34645653"), tag("EXIF", "IFD0", "ResolutionUnit", "3")}),
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, c.before);
        QStringList kept;
        for (const TagInfo &info : plan.keptRequiredTags()) {
            EXPECT_TRUE(info.value.isNull()); // written in the numerical form
            kept << QString::fromUtf8(info.name + "#=" + info.num);
        }
        EXPECT_EQ(kept, c.expected);
    }
}

// A plan of removals only, none of which names a tag the photo holds, has nothing to write.
TEST(MetadataWritePlan, RemovalsOfWhatThePhotoLacksChangeNothing)
{
    const QList<MCMetadataWritePlan::Change> gpsAndBurst = {{"gps:all", {QByteArray()}}, {"BurstUUID", {QByteArray()}}};
    const QList<TagInfo> camera = {tag("EXIF", "IFD0", "Make", "CamCo"), tag("EXIF", "IFD1", "ThumbnailOffset", "312"),
                                   tag("IPTC", "IPTC", "Keywords", "one"),
                                   tag("Composite", "Composite", "ImageSize", "16x12")};
    struct Case
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QList<TagInfo> before;
        bool nothing;
    };
    const Case cases[] = {
        {"no GPS and no burst", gpsAndBurst, photoOfType("JPEG", camera), true},
        {"a position in the GPS directory", gpsAndBurst, photoOfType("JPEG", camera + QList<TagInfo>{tag("EXIF", "GPS", "GPSLatitude", "1")}),
         false},
        {"only its version", gpsAndBurst, photoOfType("JPEG", camera + QList<TagInfo>{tag("EXIF", "GPS", "GPSVersionID", "2 3 0 0")}),
         false},
        {"a position in XMP only", gpsAndBurst,
         photoOfType("JPEG", camera + QList<TagInfo>{tag("XMP", "XMP-exif", "GPSLongitude", "2")}), false},
        {"a burst in the maker note", gpsAndBurst,
         photoOfType("JPEG", camera + QList<TagInfo>{tag("MakerNotes", "Apple", "BurstUUID", "X")}), false},
        {"a JPEG comment is the file's own but still a tag", {{"Comment", {QByteArray()}}},
         photoOfType("JPEG", {tag("File", "File", "Comment", "Ånne")}), false},
        {"a removal of a group the photo lacks", {{"IPTC:all", {QByteArray()}}}, photoOfType("PNG"), true},
        {"a value set", {{"XMP:Rating", {"0"}}}, photoOfType("JPEG"), false},
        {"a removal beside a value set", gpsAndBurst + QList<MCMetadataWritePlan::Change>{{"XMP-dc:Title", {"Bay"}}},
         photoOfType("JPEG"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, c.before);
        EXPECT_EQ(plan.changesNothing(), c.nothing);
        EXPECT_FALSE(plan.removesUnlistedData());
    }
    // A whole maker note goes also where the tool cannot decode it and so lists no tag of it.
    const MCMetadataWritePlan makerNote(
        {{"MakerNotes:all", {QByteArray()}}},
        photoOfType("JPEG", camera + QList<TagInfo>{tag("EXIF", "ExifIFD", "ExposureTime", "1/250")}));
    EXPECT_FALSE(makerNote.changesNothing());
    EXPECT_TRUE(makerNote.removesUnlistedData());
    // A photo without one (a TIFF holding its layout only) loses nothing no tag shows.
    const MCMetadataWritePlan none({{"MakerNotes:all", {QByteArray()}}}, photoOfType("TIFF", camera));
    EXPECT_TRUE(none.changesNothing());
    EXPECT_FALSE(none.removesUnlistedData());
}

// What the tool only lays out anew is the same metadata: a thumbnail or strip moved with the same
// bytes, an IPTC digest computed again, the record versions and EXIF defaults it adds. A value
// changed, a tag removed, a thumbnail with other bytes or a moved one that cannot be compared is
// a change.
TEST(MetadataWritePlan, SameMetadataIgnoresWhatTheToolOnlyLaysOutAnew)
{
    // The bytes of the photo and of its rewritten copy: the thumbnail moved from 100 to 70.
    QByteArray photo(400, 'p');
    photo.replace(100, 4, "THMB");
    QByteArray copy(400, 'c');
    copy.replace(70, 4, "THMB");
    copy.replace(200, 4, "STRP");
    photo.replace(300, 4, "STRP");
    const MCMetadataWritePlan::SameData sameData = [&](qint64 first, qint64 second, qint64 length) {
        return first + length <= photo.size() && second + length <= copy.size() &&
               photo.mid(first, length) == copy.mid(second, length);
    };
    const QList<TagInfo> before = photoOfType(
        "JPEG", {tag("EXIF", "IFD0", "Make", "CamCo"), tag("EXIF", "IFD1", "XResolution", "72"),
                 tag("EXIF", "IFD1", "ThumbnailOffset", "100"), tag("EXIF", "IFD1", "ThumbnailLength", "4"),
                 tag("EXIF", "IFD1", "ThumbnailImage", "(Binary data 4 bytes, use -b option to extract)"),
                 tag("EXIF", "IFD0", "StripOffsets", "300 302"), tag("EXIF", "IFD0", "StripByteCounts", "2 2"),
                 tag("IPTC", "IPTC", "Keywords", "one"), tag("Photoshop", "Photoshop", "IPTCDigest", "aaa")});
    auto changed = [](QList<TagInfo> tags, const char *group, const char *name, const char *value) {
        for (TagInfo &info : tags)
            if (info.group[1] == group && info.name == name)
                info = tag(info.group[0], group, name, value);
        return tags;
    };
    // As the tool writes the same metadata again: the thumbnail and the strips elsewhere, the
    // digest computed over the IPTC as it lays it out.
    const QList<TagInfo> relaid = changed(changed(changed(before, "IFD1", "ThumbnailOffset", "70"), "IFD0", "StripOffsets", "200 202"),
                                          "Photoshop", "IPTCDigest", "bbb");
    auto without = [](QList<TagInfo> tags, const char *name) {
        tags.removeIf([&](const TagInfo &info) { return info.name == name; });
        return tags;
    };
    struct Case
    {
        const char *what;
        QList<TagInfo> after;
        bool same;
        bool withData = true;
    };
    const Case cases[] = {
        {"the thumbnail and strips moved, the digest computed again", relaid, true},
        {"the tool's record versions and EXIF defaults added",
         relaid + QList<TagInfo>{tag("IPTC", "IPTC", "EnvelopeRecordVersion", "4"), tag("IPTC", "IPTC", "ApplicationRecordVersion", "4"),
                        tag("EXIF", "ExifIFD", "ColorSpace", "65535")},
         true},
        {"moved, but the bytes cannot be compared", relaid, false, false},
        {"the thumbnail has other bytes", changed(relaid, "IFD1", "ThumbnailOffset", "71"), false},
        {"the thumbnail's length changed", changed(relaid, "IFD1", "ThumbnailLength", "3"), false},
        {"a neighbour of the offset changed", changed(relaid, "IFD1", "XResolution", "300"), false},
        {"a strip points elsewhere", changed(relaid, "IFD0", "StripOffsets", "200 203"), false},
        {"the thumbnail removed", without(without(without(relaid, "ThumbnailOffset"), "ThumbnailLength"), "ThumbnailImage"),
         false},
        {"the digest removed", without(relaid, "IPTCDigest"), false},
        {"a record version of another value", relaid + QList<TagInfo>{tag("IPTC", "IPTC", "ApplicationRecordVersion", "2")}, false},
        {"a colour space other than the tool's", relaid + QList<TagInfo>{tag("EXIF", "ExifIFD", "ColorSpace", "1")}, false},
        {"an IPTC value changed with its digest", changed(relaid, "IPTC", "Keywords", "two"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MCMetadataWritePlan::sameMetadata(before, c.after, c.withData ? sameData : MCMetadataWritePlan::SameData()),
                  c.same);
    }
    // A default the photo held before and lost is a removal.
    const QList<TagInfo> version = {tag("IPTC", "IPTC", "EnvelopeRecordVersion", "4")};
    EXPECT_FALSE(MCMetadataWritePlan::sameMetadata(before + version, relaid, sameData));
    EXPECT_TRUE(MCMetadataWritePlan::sameMetadata(before + version, relaid + version, sameData));
}

// A removal reaches every copy the photo holds: the thumbnail's IFD (named, as the tool does not
// reach it by the bare name), and in the XMP every property it names in any namespace, known to
// the tool or not, by the property's own name; those of a single namespace are left to the
// packet surgery, not sent to the tool, which cannot name what its schema lacks.
TEST(MetadataWritePlan, ARemovalReachesTheThumbnailAndEveryXmpNamespace)
{
    auto xmp = [](const char *group1, const char *name, const char *id) {
        TagInfo info = tag("XMP", group1, name, "x");
        info.id = id;
        return info;
    };
    const QString exif = QStringLiteral("http://ns.adobe.com/exif/1.0/");
    const QString tiff = QStringLiteral("http://ns.adobe.com/tiff/1.0/");
    using Pattern = QString; // "namespace-or-prefix name"
    struct Case
    {
        const char *what;
        QList<MCMetadataWritePlan::Change> changes;
        QList<TagInfo> before;
        QStringList toTool;          // what the tool is given once the packet took the XMP removals
        QList<Pattern> fromPacket;
    };
    const QByteArray none;
    const Case cases[] = {
        {"a bare name: the tool's groups, the thumbnail, and every namespace of the packet",
         {{"Make", {none}}},
         photoOfType("JPEG", {tag("EXIF", "IFD0", "Make", "CamCo"), tag("EXIF", "IFD1", "Make", "CamCo"),
                              xmp("XMP-exif", "Make", "Make"), xmp("XMP-tiff", "Make", "Make"),
                              xmp("XMP-foo", "Make", "Make"), xmp("XMP-exif", "Model", "Model")}),
         {"Make=", "IFD1:Make="},
         {exif + " Make", tiff + " Make", "prefix:foo Make"}},
        {"no thumbnail named where the photo has none, nothing from the packet where it has no copy",
         {{"Make", {none}}}, photoOfType("JPEG", {tag("EXIF", "IFD0", "Make", "CamCo")}), {"Make="}, {}},
        {"a namespace's property by its name in the packet, not the tool's",
         {{"ModifyDate", {none}}}, photoOfType("JPEG", {xmp("XMP-tiff", "ModifyDate", "DateTime")}),
         {"ModifyDate="}, {tiff + " DateTime"}},
        {"a property the tool has no name for goes from the packet alone",
         {{"XMP-exif:DateTime", {none}}, {"XMP-dc:Title", {"Bay"}}},
         photoOfType("JPEG", {xmp("XMP-exif", "DateTime", "DateTime")}), {"XMP-dc:Title=Bay"}, {exif + " DateTime"}},
        {"the whole XMP is the tool's", {{"XMP:all", {none}}}, photoOfType("JPEG", {xmp("XMP-exif", "Make", "Make")}),
         {"XMP:all="}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, c.before);
        QStringList toTool;
        for (const TagInfo &info : plan.tagsBesideXmpRemovals())
            toTool << QString::fromUtf8(info.name + '=' + info.value);
        EXPECT_EQ(toTool, c.toTool);
        QList<Pattern> fromPacket;
        for (const platform::XmpPropertyPattern &pattern : plan.xmpRemovals(c.before))
            fromPacket << (pattern.namespaceURI.isEmpty() ? "prefix:" + pattern.prefix : pattern.namespaceURI) + ' ' +
                              pattern.name;
        EXPECT_EQ(fromPacket, c.fromPacket);
        // What was taken stays checked in the read-back.
        EXPECT_FALSE(plan.shortfall(c.before).isEmpty());
    }
}

// The file's own comment (a JPEG or GIF comment), which the tool lists among the file's facts,
// is metadata: a removal of it is checked, and an edit that removed it changed the photo.
TEST(MetadataWritePlan, TheFileCommentIsMetadata)
{
    const QList<TagInfo> before = photoOfType("JPEG", {tag("File", "File", "Comment", "Jo Maker, CC BY-NC")});
    const MCMetadataWritePlan plan({{"Comment", {QByteArray()}}}, before);
    EXPECT_EQ(plan.shortfall(before), "These values are still in the photo: Comment (File).");
    EXPECT_EQ(plan.shortfall(photoOfType("JPEG")), QString());
    EXPECT_FALSE(MCMetadataWritePlan::sameMetadata(before, photoOfType("JPEG")));
}

// Edit Metadata and the conversion work from one table of the places that hold each value: a
// place added there reaches both. Every place a photo holds of a value is written when the value
// is set (a copy the tool cannot write goes) and taken when it is removed. A PNG's texts, a
// maker note's dates and the locations' coordinates have checks of their own.
TEST(MetadataWritePlan, EveryPlaceOfTheSharedTableIsReached)
{
    using platform::MetadataValue;
    struct Case
    {
        MetadataValue value;
        QList<QByteArray> keys; // the changes the stages name for it
        bool removalOnly = false;
    };
    const Case cases[] = {
        {MetadataValue::Owner, {"Artist"}},
        {MetadataValue::Copyright, {"Copyright"}},
        {MetadataValue::Copyright, {"CopyrightNotice"}},
        {MetadataValue::CameraOwner, {"OwnerName"}},
        {MetadataValue::Model, {"Model"}},
        {MetadataValue::ImageDescription, {"ImageDescription"}},
        {MetadataValue::Keywords, {"Keywords"}},
        {MetadataValue::Keywords, {"XMP-dc:subject"}},
        {MetadataValue::Caption, {"Caption-Abstract", "XMP-dc:Description"}},
        {MetadataValue::Headline, {"Headline", "XMP-photoshop:Headline"}},
        {MetadataValue::Title, {"ObjectName", "XMP-dc:Title"}},
        {MetadataValue::CaptureDate, {"DateTimeOriginal"}},
        {MetadataValue::DigitizedDate, {"CreateDate"}},
        {MetadataValue::ModifyDate, {"ModifyDate"}},
        {MetadataValue::Position, {"gps:all"}, true},
    };
    // A tag at a place, as the tool lists it (a name with "*" or "all" as one it stands for).
    auto tagAt = [](const platform::MetadataPlace &place) {
        const QByteArray group(place.group);
        QByteArray name(place.name);
        if (name == "all" || name.endsWith('*'))
            name = name == "all" ? QByteArray("GPSLatitude") : name.chopped(1) + (name.startsWith("GPS") ? "Latitude" : "1");
        const bool exif = group == "EXIF" || group == "GPS" || group == "IFD1";
        TagInfo info = tag(exif ? "EXIF" : group.startsWith("XMP-") ? "XMP" : group.constData(),
                           group == "EXIF" ? "IFD0" : group.constData(), name.constData(), "Old");
        return info;
    };
    auto skipped = [](const platform::MetadataPlace &place) {
        return qstrcmp(place.group, "PNG") == 0 || place.noDate ||
               (qstrcmp(place.group, "XMP-iptcExt") == 0 && QByteArray(place.name).startsWith("Location"));
    };
    // Whether an assignment ("GROUP:NAME=VALUE", "NAME=", "GROUP:NAME+=VALUE") is at `held`.
    auto reaches = [](const QString &assignment, const TagInfo &held) {
        QByteArray target = assignment.toUtf8().left(assignment.indexOf(QLatin1Char('=')));
        if (target.endsWith('+') || target.endsWith('-'))
            target.chop(1);
        const qsizetype colon = target.indexOf(':');
        const QByteArray group = colon < 0 ? QByteArray() : target.left(colon);
        const QByteArray name = target.mid(colon + 1);
        const bool inGroup = group.isEmpty() || group.compare(held.group[0], Qt::CaseInsensitive) == 0 ||
                             group.compare(held.group[1], Qt::CaseInsensitive) == 0;
        const bool named = name.endsWith('*') ? held.name.startsWith(name.chopped(1))
                                              : name.compare(held.name, Qt::CaseInsensitive) == 0 || name == "all";
        return inGroup && named;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.join(", ").toStdString());
        QList<TagInfo> held;
        QList<QByteArray> leftByRemoval; // a maker note's clock, which a set reaches and a removal leaves
        for (const platform::MetadataPlace &place : platform::metadataPlaces(c.value)) {
            if (skipped(place))
                continue;
            held.append(tagAt(place));
            if (place.leftByRemoval)
                leftByRemoval.append(QByteArray(place.group) + ':' + place.name);
        }
        const QList<TagInfo> before = photoOfType("JPEG", held);
        QList<MCMetadataWritePlan::Change> removal, set;
        for (const QByteArray &key : c.keys) {
            removal.append({key, {QByteArray()}});
            set.append({key, {c.value == MetadataValue::CaptureDate || c.value == MetadataValue::DigitizedDate ||
                                      c.value == MetadataValue::ModifyDate
                                  ? QByteArray("2024:05:06 07:08:09")
                                  : QByteArray("New")}});
        }
        const QStringList removed = assignments(MCMetadataWritePlan(removal, before));
        const MCMetadataWritePlan setPlan(set, before);
        const QStringList written = assignments(setPlan);
        const QList<platform::XmpPropertyText> replacements = setPlan.xmpReplacements();
        for (const TagInfo &place : held) {
            const std::string where = (place.group[1] + ':' + place.name).toStdString();
            EXPECT_EQ(std::any_of(removed.begin(), removed.end(), [&](const QString &line) { return reaches(line, place); }),
                      !leftByRemoval.contains(place.group[1] + ':' + place.name))
                << where << " is removed by: " << removed.join(QLatin1Char(' ')).toStdString();
            if (c.removalOnly)
                continue;
            const bool inPacket = std::any_of(replacements.begin(), replacements.end(), [&](const platform::XmpPropertyText &text) {
                return text.property.name.toUtf8() == place.name;
            });
            EXPECT_TRUE(inPacket ||
                        std::any_of(written.begin(), written.end(), [&](const QString &line) { return reaches(line, place); }))
                << where << " is not written: " << written.join(QLatin1Char(' ')).toStdString();
        }
    }
}

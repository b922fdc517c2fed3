// Where each value of an edit goes, by the photo's format and what it already holds, and the
// check of the photo read back.
#include "app/metadata/MCMetadataManager.h"
#include "app/metadata/MCMetadataWritePlan.h"

#include <QTimeZone>

#include <array>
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
        {"keywords removed go from the other lists too", {{"Keywords", {QByteArray()}}},
         photoOfType("JPEG", {tag("XMP", "XMP-digiKam", "TagsList", "Things/Cups")}),
         {"IPTC:Keywords=", "XMP-dc:Subject=", "XMP-digiKam:TagsList="}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MCMetadataWritePlan plan(c.changes, c.before);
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
        {"a date alone and a minute's precision keep their form, a month on",
         {tag("IPTC", "IPTC", "DateCreated", "2003:08:30"), tag("XMP", "XMP-xmp", "CreateDate", "2003:09:05 16:30"),
          tag("XMP", "XMP-photoshop", "DateCreated", "2003:08:30")},
         {0, 1, 0, 0, 0, 0},
         "2003:09:30 00:00:00",
         {"IPTC:DateCreated=2003:09:30", "XMP-xmp:CreateDate=2003:10:05 16:30", "XMP-photoshop:DateCreated=2003:09:30",
          "EXIF:DateTimeOriginal=2003:09:30 00:00:00"},
         {"IPTC:TimeCreated", "IPTC:DigitalCreationTime", "XMP-exif:DateTimeOriginal"}},
        {"the last day of a month the next lacks, an hour back",
         {tag("EXIF", "ExifIFD", "DateTimeOriginal", "2020:01:31 00:30:00"),
          tag("XMP", "XMP-photoshop", "DateCreated", "2020:01:31"),
          tag("EXIF", "IFD0", "ModifyDate", "2021:03:31 10:00:00")},
         {0, 1, 0, -1, 0, 0},
         "2020:02:28 23:30:00",
         {"EXIF:DateTimeOriginal=2020:02:28 23:30:00", "XMP-photoshop:DateCreated=2020:02:29",
          "EXIF:ModifyDate=2021:04:30 09:00:00"},
         {}},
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
    }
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
    };
    EXPECT_EQ(plan.captureDateShortfall(clean), QString());
    const QList<TagInfo> left = clean + QList<TagInfo>{
        tag("XMP", "XMP-exif", "DateTime", "2019:07:01 12:00:00"),        // the photo's moment, unknown tag
        tag("XMP", "XMP-xmp", "MetadataDate", "2003-08-30T10:20:30+02:00"), // the IPTC moment in XMP form
        tag("EXIF", "ExifIFD", "CreateDate", "2021:06:07 08:09:10.25"),   // the moment the edit set
        tag("XMP", "XMP-dc", "Date", "2005:01:02"),                        // a date alone, exactly
    };
    EXPECT_EQ(plan.captureDateShortfall(left), "The capture date is still in the photo: XMP-exif:DateTime, "
                                               "XMP-xmp:MetadataDate, ExifIFD:CreateDate, XMP-dc:Date.");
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

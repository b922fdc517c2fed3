// The rules a removal or a set is judged by, shared by Edit Metadata and the conversion: a tag
// counts by a name that says what it holds, or by a value the photo held, wherever it sits; an
// ICC profile's texts and the flags beside a copyright hold no owner.
#include "platform/imageio/MCHeldValueRules.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

HeldKinds kindsOf(bool camera, bool owner, bool position, bool date, bool iptc)
{
    HeldKinds kinds;
    kinds.camera = camera;
    kinds.owner = owner;
    kinds.position = position;
    kinds.captureDate = date;
    kinds.iptc = iptc;
    return kinds;
}

} // namespace

TEST(HeldValueRules, NamesThatSayWhatTheyHold)
{
    const HeldKinds all = kindsOf(true, true, true, true, true);
    const struct
    {
        HeldTag tag;
        bool held;
    } cases[] = {
        {{"FLIR", "FLIR", "CameraSerialNumber", "IR4711"}, true},
        {{"XMP", "XMP-xmpMM", "PantryCreator", "Jane Pantry"}, true},
        {{"XMP", "XMP-xmpMM", "DerivedFromFilePath", "/home/jane/a.psd"}, true},
        {{"Ducky", "Ducky", "Copyright", "(c) Jane"}, true},
        {{"XMP", "XMP-pdf", "Author", "Jane"}, true},
        {{"IPTC", "IPTC", "Byline", "Jane"}, true},
        {{"XML", "XML", "MetadataCreationTime", "2019:07:08 09:10:11"}, true},
        {{"FlashPix", "FlashPix", "ExtensionCreateDate", "2019:07:08 09:10:11"}, true},
        {{"XMP", "XMP-photomech", "TimeCreated", "14:25:26"}, true},
        {{"XMP", "XMP-dwc", "EventEarliestDate", "2014:04:29"}, true},
        {{"XMP", "XMP-iptcExt", "LocationCreatedGPSLatitude", "56.1"}, true},
        // A maker note in the XMP, a phone's among them (exiftool's and exiv2's reading).
        {{"XMP", "XMP-GCamera", "HdrPlusMakernote", "SERSUAPvZDVt"}, true},
        {{"XMP", "XMP-exif", "MakerNote", "QVBQTEU="}, true},
        // The profile's maker, a flag, an empty value, the file's own facts, another moment.
        {{"ICC_Profile", "ICC-header", "ProfileCopyright", "Copyright Maker"}, false},
        {{"ICC_Profile", "ICC_Profile", "ProfileCreator", "Maker"}, false},
        // ImageMagick's PNG texts of the profile ("icc:copyright").
        {{"PNG", "PNG", "Icccopyright", "Copyright (c) 1998 Hewlett-Packard Company"}, false},
        {{"Photoshop", "Photoshop", "CopyrightFlag", "True"}, false},
        {{"XMP", "XMP-plus", "CopyrightStatus", "Protected"}, false},
        {{"EXIF", "IFD0", "Artist", " "}, false},
        {{"File", "System", "FileCreateDate", "2019:07:08 09:10:11"}, false},
        {{"EXIF", "IFD0", "ModifyDate", "2019:07:08 09:10:11"}, false},
        // An artwork's dates are the artwork's, as exiftool and exiv2 name them.
        {{"XMP", "XMP-iptcExt", "ArtworkDateCreated", "1921:10:20 21:01:00+00:00"}, false},
        {{"XMP", "XMP-iptcExt", "ArtworkCircaDateCreated", "between 1550 and 1600"}, false},
        {{"XMP", "XMP-iptcExt", "ArtworkOrObjectAODateCreated", "1921-10-20T21:01:00Z"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.name.toStdString());
        EXPECT_EQ(heldByName(c.tag, all), c.held);
    }
    // Only the kinds chosen count: a serial stays beside an owner's removal.
    EXPECT_FALSE(heldByName({"EXIF", "ExifIFD", "SerialNumber", "SN4711"}, kindsOf(false, true, false, false, false)));
    // The location a photo shows is no position of the photo.
    EXPECT_FALSE(heldByName({"XMP", "XMP-iptcExt", "LocationShownGPSLatitude", "56.1"}, kindsOf(false, false, true, false, false)));
}

// A photo whose only camera is a placed image's (xmpMM:Pantry, read flattened as "PantryMake")
// holds that camera's make and model; a colour profile's texts name no camera and no owner.
TEST(HeldValueRules, APlacedImagesCameraIsACameraValue)
{
    const QList<HeldTag> before = {
        {"XMP", "XMP-xmpMM", "PantryMake", "Canon"},
        {"XMP", "XMP-xmpMM", "PantryModel", "Canon EOS 5D"},
        {"PNG", "PNG", "Iccmodel", "IEC 61966-2.1 Default RGB colour space - sRGB"},
        {"PNG", "PNG", "Icccopyright", "Copyright (c) 1998 Hewlett-Packard Company"},
    };
    const HeldValues held = heldValuesOf(before, kindsOf(true, true, false, false, false));
    EXPECT_EQ(held.camera, (QStringList{"Canon", "Canon EOS 5D"}));
    EXPECT_EQ(held.owners, QStringList());
    EXPECT_EQ(tagsHoldingRemoved(before, kindsOf(true, true, false, false, false), held).size(), 2);
}

TEST(HeldValueRules, ValuesThePhotoHeldAreFoundUnderAnyName)
{
    const QList<HeldTag> before = {
        {"EXIF", "IFD0", "Artist", "Jane Pantry; Bo"},
        {"EXIF", "IFD0", "Copyright", "(c) Jane Pantry 2011"},
        {"EXIF", "ExifIFD", "SerialNumber", "0000004242"},
        {"EXIF", "IFD0", "Make", "Canon"},
        {"EXIF", "GPS", "GPSLatitude", "56 deg 9' 21.58\" N"},
        {"IPTC", "IPTC", "Caption-Abstract", "Aarhus harbour at dawn"},
        {"IPTC", "IPTC", "Keywords", "Sea, Sky"},
        {"ICC_Profile", "ICC-header", "ProfileCopyright", "Copyright Maker"},
    };
    const HeldValues held =
        heldValuesOf(before, kindsOf(true, true, true, true, true), {QStringLiteral("2011:05:06 07:08:09")});
    EXPECT_TRUE(held.owners.contains(QStringLiteral("Jane Pantry")));
    EXPECT_FALSE(held.owners.contains(QStringLiteral("Bo"))); // too short to name anyone
    EXPECT_FALSE(held.owners.contains(QStringLiteral("Copyright Maker")));
    EXPECT_TRUE(held.camera.contains(QStringLiteral("0000004242")));
    const struct
    {
        HeldTag tag;
        bool held;
    } cases[] = {
        {{"XMP", "XMP-xmpMM", "PantryMake", "Canon"}, true},
        {{"MakerNotes", "FLIR", "Unknown0x1234", "0000004242"}, true},
        {{"XMP", "XMP-xmpMM", "PantryRights", "(c) Jane Pantry 2011"}, true},
        {{"XMP", "XMP-exif", "GPSDestLatitude", "56,9.3597N"}, true},
        {{"XMP", "XMP-xmp", "CreateDate", "2011-05-06T07:08:09+02:00"}, true},
        {{"EXIF", "ExifIFD", "UserComment", "Aarhus harbour at dawn"}, true},
        {{"File", "File", "Comment", "Sea"}, false}, // a keyword under four letters names nothing
        // A caption naming the owner is the photographer's text, not a copy of the owner.
        {{"IPTC", "IPTC", "Headline", "Jane Pantry"}, false},
        {{"EXIF", "IFD0", "Software", "Canon Utility"}, false},
        // An artwork's date is the artwork's, whatever moment it reads.
        {{"XMP", "XMP-iptcExt", "ArtworkDateCreated", "2011-05-06T07:08:09+02:00"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.name.toStdString());
        EXPECT_EQ(holdsHeldValue(c.tag, held), c.held);
    }
    // A set: the tags still holding an old value, but not one the set gives again.
    const QList<HeldTag> after = {{"Ducky", "Ducky", "Copyright", "(c) Old 2011"},
                                  {"EXIF", "IFD0", "Copyright", "(c) New 2026"},
                                  {"EXIF", "IFD0", "Artist", "Same Name"}};
    const QList<HeldTag> old = tagsHoldingOld(after, {"(c) Old 2011", "Same Name"}, {"(c) New 2026", "Same Name"});
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old.first().group, "Ducky");
}

// After a shift every tag that still reads the old moment counts, under any name and in any form
// a reader prints it; the records of other moments that may read the same (the GPS clock, the
// metadata's own date, an edit history), a photographer's text, a day alone and another second
// do not.
TEST(HeldValueRules, AShiftsOldMomentIsFoundUnderAnyNameButInRecordsOfOtherMoments)
{
    const struct
    {
        HeldTag tag;
        bool held;
    } cases[] = {
        {{"MakerNotes", "Nintendo", "TimeStamp", "2014:03:02 13:30:00"}, true},
        {{"XMP", "XMP-xmp", "CreateDate", "2014:03:02 13:30:00.12+09:00"}, true},
        {{"XMP", "XMP-dc", "Date", "2014-03-02T13:30:00"}, true},
        {{"EXIF", "ExifIFD", "DateTimeOriginal", "2014:03:02 14:30:00"}, false},
        {{"EXIF", "IFD0", "ModifyDate", "2014:03:02 13:30:01"}, false},
        {{"IPTC", "IPTC", "DateCreated", "2014:03:02"}, false},
        {{"XMP", "XMP-xmp", "MetadataDate", "2014:03:02 13:30:00+09:00"}, false},
        {{"XMP", "XMP-xmpMM", "HistoryWhen", "2014:03:02 13:30:00"}, false},
        {{"XMP", "XMP-exif", "GPSDateTime", "2014:03:02 13:30:00Z"}, false},
        {{"EXIF", "ExifIFD", "UserComment", "2014:03:02 13:30:00"}, false},
        {{"Composite", "Composite", "SubSecDateTimeOriginal", "2014:03:02 13:30:00.12"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.group.toStdString() + ":" + c.tag.name.toStdString());
        EXPECT_EQ(tagsHoldingMoment({c.tag}, {QStringLiteral("2014:03:02 13:30:00")}).size(), c.held ? 1 : 0);
    }
}

// A moment a group keeps split among its tags (a camera's year, month-day and time of day in its
// maker note, IPTC's date and time) is still the old moment where its parts together read it,
// however the hour is written; a group whose parts read another day or time, that lacks a part,
// or whose parts sit in different groups, holds none, nor do the GPS receiver's date and time, nor
// does the day a camera was made.
TEST(HeldValueRules, AShiftsOldMomentSplitAmongTheTagsOfOneGroupIsFound)
{
    const QString moment = QStringLiteral("1999:05:25 21:00:09");
    const HeldTag year{"MakerNotes", "Kodak", "YearCreated", "1999"};
    const HeldTag monthDay{"MakerNotes", "Kodak", "MonthDayCreated", "05:25"};
    const HeldTag time{"MakerNotes", "Kodak", "TimeCreated", "21:00:09.62"};
    const struct
    {
        const char *what;
        QList<HeldTag> tags;
        int found;
    } cases[] = {
        {"year, month-day and time", {year, monthDay, time}, 3},
        {"a day and a time with a zone", {{"IPTC", "IPTC", "DateCreated", "1999:05:25"}, {"IPTC", "IPTC", "TimeCreated", "21:00:09+02:00"}}, 2},
        {"a moved day beside the old time", {year, {"MakerNotes", "Kodak", "MonthDayCreated", "05:26"}, time}, 0},
        {"a moved time beside the old day", {year, monthDay, {"MakerNotes", "Kodak", "TimeCreated", "22:00:09.62"}}, 0},
        {"the time alone", {time}, 0},
        {"no month-day", {year, time}, 0},
        {"the parts in two groups", {year, monthDay, {"MakerNotes", "Other", "TimeCreated", "21:00:09.62"}}, 0},
        {"the GPS receiver's date and time", {{"EXIF", "GPS", "GPSDateStamp", "1999:05:25"}, {"EXIF", "GPS", "GPSTimeStamp", "21:00:09"}}, 0},
        // A whole-day shift leaves a camera's time of day as it reads.
        {"the day the camera was made beside its time",
         {{"MakerNotes", "Pentax", "ManufactureDate", "1999:05:25"}, {"MakerNotes", "Pentax", "Time", "21:00:09"}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tagsHoldingMoment(c.tags, {moment}).size(), c.found);
    }
    // The hour without its leading zero, as some cameras' times read.
    EXPECT_EQ(tagsHoldingMoment({{"MakerNotes", "Cam", "YearMade", "2004"}, {"MakerNotes", "Cam", "MonthDayMade", "10:03"},
                                 {"MakerNotes", "Cam", "TimeMade", " 0:29:52.62"}},
                                {QStringLiteral("2004:10:03 00:29:52")})
                  .size(),
              3);
}

// Coordinates are compared as numbers, whatever their form, each as precise as its form: a
// collection's decimal and noted coordinates, a drone's signed decimal degrees, the forms of
// EXIF, XMP and a reader's print. A bare number is no coordinate unless the tag's name says so.
TEST(HeldValueRules, CoordinatesInEveryForm)
{
    const struct
    {
        const char *value;
        bool named;
        QList<double> degrees;
    } cases[] = {
        {"-41.0983423", false, {41.0983423}},
        {"41.0983423 S", false, {41.0983423}},
        {"S 41.0983423", false, {41.0983423}},
        {"41 05 54.03S", false, {41.0983417}},
        {"41°05'54.03\"S", false, {41.0983417}},
        {"56 deg 9' 21.58\" N", false, {56.1559944}},
        {"41 05 54S 121 05 34W", false, {41.0983333, 121.0927778}},
        {"-41.0983423, -121.1761111", false, {41.0983423, 121.1761111}},
        {"56/1, 9/1, 10791/500", false, {56.1559944}},
        {"56,9.3597N", false, {56.155995}},
        {"+117.10", true, {117.10}},
        {"41 05 54", true, {41.0983333}},
        // No coordinate: too few decimals, a count, a version, a date.
        {"+117.10", false, {}},
        {"41 05 54", false, {}},
        {"2 3 0 0", false, {}},
        {"2021:07:22 10:18:45", true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QList<double> found = coordinatesIn(c.value, c.named);
        ASSERT_EQ(found.size(), c.degrees.size());
        for (qsizetype i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found.at(i), c.degrees.at(i), 1e-6);
    }
    // The position a collection noted to the whole second is the one it rounds; a drone's own
    // and a collection's copies count by name.
    HeldValues held;
    held.coordinates = {41.0983423, 121.1761111};
    EXPECT_TRUE(holdsHeldValue({"XMP", "XMP-dwc", "DCVerbatimLatitude", "41 05 54S"}, held));
    EXPECT_TRUE(holdsHeldValue({"XMP", "XMP-dc", "Source", "S 41°05'54.03\""}, held));
    EXPECT_FALSE(holdsHeldValue({"XMP", "XMP-dwc", "DCVerbatimLatitude", "41 06 54S"}, held));
    for (const char *name : {"DCDecimalLatitude", "DCVerbatimCoordinates", "GPSLatitude", "DCDecimalLongitude"})
        EXPECT_TRUE(heldByName({"XMP", "XMP-dwc", name, "1.5"}, kindsOf(false, false, true, false, false))) << name;
    for (const char *name : {"ISOSpeedLatitudeyyy", "DCVerbatimCoordinateSystem", "DCCoordinatePrecision"})
        EXPECT_FALSE(heldByName({"XMP", "XMP-dwc", name, "UTM"}, kindsOf(false, false, true, false, false))) << name;
}

// A text a removal took is held in any place that repeats it whole, a comment or a caption
// included, as a reader shows it (exiv2's print of a comment names its character set); a
// mention of it in a longer text, or a text too short to name anything, is no copy.
TEST(HeldValueRules, CopiesOfARemovedText)
{
    HeldValues held;
    held.removedTexts = {QStringLiteral("Aarhus harbour, SONY NEX-3N SELP1650"), QStringLiteral("Sea")};
    const struct
    {
        HeldTag tag;
        bool held;
    } cases[] = {
        {{"EXIF", "ExifIFD", "UserComment", "Aarhus harbour, SONY NEX-3N SELP1650"}, true},
        {{"EXIF", "Photo", "UserComment", "charset=Ascii Aarhus harbour, SONY NEX-3N SELP1650"}, true},
        {{"XMP", "XMP-dc", "Description", "lang=\"x-default\" aarhus harbour, sony nex-3n selp1650"}, true},
        {{"File", "File", "Comment", "Aarhus harbour, SONY NEX-3N SELP1650 "}, true},
        {{"IPTC", "IPTC", "Caption-Abstract", "Seen in Aarhus harbour, SONY NEX-3N SELP1650"}, false},
        {{"File", "File", "Comment", "Sea"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.value.toStdString());
        EXPECT_EQ(holdsHeldValue(c.tag, held), c.held);
    }
}

// A text a removal took is taken wherever it is repeated only when it names the camera (make,
// model, lens, serial number) or the owner (the owner's own fields), as whole words: a caption
// that names neither stays, and a caption's author names or a credit line name no owner.
TEST(HeldValueRules, ARemovedTextIsACopyOnlyWhereItNamesTheCameraOrTheOwner)
{
    const QList<HeldTag> before = {
        {"EXIF", "IFD0", "Make", "SONY"},
        {"EXIF", "IFD0", "Model", "NEX-3N"},
        {"EXIF", "ExifIFD", "LensModel", "E 16-50mm F3.5-5.6 OSS"},
        {"EXIF", "ExifIFD", "SerialNumber", "0000004242"},
        {"EXIF", "IFD0", "Artist", "Jane Doe"},
        {"EXIF", "IFD0", "Copyright", "(c) Studio North 2020"},
        {"XMP", "XMP-digiKam", "CaptionsAuthorNames", "x-default"},
        {"XMP", "XMP-photoshop", "Credit", "Agency Press"},
    };
    const HeldValues names = cameraAndOwnerNames(before);
    EXPECT_TRUE(names.owners.contains(QStringLiteral("Jane Doe")));
    EXPECT_FALSE(names.owners.contains(QStringLiteral("x-default")));
    const struct
    {
        const char *text;
        bool named;
    } cases[] = {
        {"Aarhus harbour, SONY NEX-3N, SONY E 16-50mm F3.5-5.6 OSS SELP1650", true},
        {"Shot on a Sony", true},
        {"Lens: E 16-50mm F3.5-5.6 OSS", true},
        {"Body #0000004242", true},
        {"Harbour at dawn. Photo: Jane Doe", true},
        {"(c) Studio North 2020", true},
        {"charset=Ascii NEX-3N", true},
        {"A red boat in the harbour", false},
        {"Created with GIMP", false},
        {"Sonya's birthday", false},
        {"x-default", false},
        {"Agency Press photo", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(namesCameraOrOwner(QString::fromUtf8(c.text), names), c.named);
    }
}

// Under the owner's removal a caption, a description or a comment that names the owner (by a
// name of the owner's own fields) as whole words holds the owner, whatever else it says; one that
// holds the name inside another word, names someone else or repeats only the copyright's words
// does not, nor does a text that is no caption (a credit line, a headline) or a caption's author.
TEST(HeldValueRules, ACaptionNamingTheOwnerHoldsTheOwner)
{
    const HeldValues held = heldValuesOf({{"EXIF", "IFD0", "Artist", "Jane Doe"},
                                          {"XMP", "XMP-dc", "Creator", "Jane Doe"},
                                          {"EXIF", "IFD0", "Copyright", "(c) Studio North 2020"}},
                                         kindsOf(false, true, false, false, false));
    const struct
    {
        HeldTag tag;
        bool held;
    } cases[] = {
        {{"IPTC", "IPTC", "Caption-Abstract", "(c) Jane Doe / Agency"}, true},
        {{"IPTC", "IPTC", "Caption", "Harbour at dawn, by jane doe"}, true}, // exiv2's name
        {{"XMP", "XMP-dc", "Description", "lang=\"x-default\" Photo: Jane Doe"}, true},
        {{"XMP", "XMP-acdsee", "Caption", "Jane Doe's boat"}, true},
        {{"EXIF", "ExifIFD", "UserComment", "charset=Ascii Shot by Jane Doe"}, true},
        {{"IPTC", "IPTC", "Caption-Abstract", "Jane Doering's boat"}, false},
        {{"IPTC", "IPTC", "Caption-Abstract", "MaryJane Doe"}, false},
        {{"IPTC", "IPTC", "Caption-Abstract", "A red boat in the harbour"}, false},
        {{"IPTC", "IPTC", "Caption-Abstract", "Studio North at work"}, false},
        {{"IPTC", "IPTC", "Headline", "Jane Doe at work"}, false},
        {{"XMP", "XMP-photoshop", "Credit", "Jane Doe / Agency"}, false},
        {{"XMP", "XMP-digiKam", "CaptionsAuthorNames", "Jane Doe / Agency"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.value.toStdString());
        EXPECT_EQ(holdsHeldValue(c.tag, held), c.held);
    }
    // Only the owner's removal looks for the owner in the captions.
    const HeldValues camera = heldValuesOf({{"EXIF", "IFD0", "Artist", "Jane Doe"}, {"EXIF", "IFD0", "Model", "Canon EOS 5D"}},
                                           kindsOf(true, false, false, false, false));
    EXPECT_FALSE(holdsHeldValue({"IPTC", "IPTC", "Caption-Abstract", "(c) Jane Doe / Agency"}, camera));
}

// A removed text is followed by the names of the kind chosen that took it: the camera's removal
// follows IFD0's description where it names the camera, not where its credit line names the
// photographer; the owner's follows the description and the comments where they name the owner,
// not where they name the camera alone. A text no kind chosen took (a caption) is followed by none.
TEST(HeldValueRules, ARemovedTextIsFollowedOnlyByTheNamesOfTheKindThatTookIt)
{
    const HeldValues names = cameraAndOwnerNames({{"EXIF", "IFD0", "Make", "Canon"},
                                                  {"EXIF", "IFD0", "Model", "Canon EOS 5D"},
                                                  {"EXIF", "IFD0", "Artist", "Jane Doe"},
                                                  {"IPTC", "IPTC", "By-line", "Jane Doe"}});
    const char *credited = "Harbour at dawn. Photo: Jane Doe/Agency Press";
    const char *namingCamera = "Harbour at dawn, Canon EOS 5D";
    const HeldKinds camera = kindsOf(true, false, false, false, false);
    const HeldKinds owner = kindsOf(false, true, false, false, false);
    const HeldKinds both = kindsOf(true, true, false, false, false);
    const struct
    {
        const char *what;
        const char *text;
        MetadataValue value;
        HeldKinds kinds;
        bool follows;
    } cases[] = {
        {"the camera's removal, a description crediting the photographer", credited, MetadataValue::ImageDescription, camera, false},
        {"the owner's removal, a description crediting the photographer", credited, MetadataValue::ImageDescription, owner, true},
        {"both, a description crediting the photographer", credited, MetadataValue::ImageDescription, both, true},
        {"the camera's removal, a description naming the camera", namingCamera, MetadataValue::ImageDescription, camera, true},
        {"the owner's removal, a description naming the camera", namingCamera, MetadataValue::ImageDescription, owner, false},
        {"both, a user comment naming the camera", namingCamera, MetadataValue::UserComment, both, false},
        {"both, a user comment crediting the photographer", credited, MetadataValue::UserComment, both, true},
        {"the camera's removal, a user comment naming the camera", namingCamera, MetadataValue::UserComment, camera, false},
        {"both, a caption naming both", "Canon EOS 5D, Photo: Jane Doe", MetadataValue::Caption, both, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(followsRemovedText(QString::fromUtf8(c.text), c.value, c.kinds, names), c.follows);
    }
}

#include "app/metadata/MCMetadataWritePlan.h"

#include "app/metadata/MCMetadataManager.h"
#include "app/model/MCFileInfo.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "platform/imageio/MCDateText.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

// What a read-back found amiss, as told to the user: the values that did not reach the photo
// and those still in it; empty when both lists are.
QString shortfallSentences(const QStringList &missing, const QStringList &remaining)
{
    QStringList sentences;
    if (!missing.isEmpty())
        sentences << tr("These values did not reach the photo: %1.").arg(missing.join(QStringLiteral(", ")));
    if (!remaining.isEmpty())
        sentences << tr("These values are still in the photo: %1.").arg(remaining.join(QStringLiteral(", ")));
    return sentences.join(QLatin1Char(' '));
}

// How a twin's value is made from the value asked for.
enum class Form {
    Same,
    DatePart,      // "2024:05:06 07:08:09" -> "2024:05:06"
    TimePart,      // -> "07:08:09+02:00", the local zone of that moment (IPTC times carry a zone)
    RatingPercent, // stars 0..5 -> 0, 1, 25, 50, 75, 99
    Removed,       // a copy the tool cannot write (no part of its namespace's schema): it goes
    // A keyword list of paths ("Places/Denmark/Aarhus"): the paths whose last part is still a
    // keyword stay as they are, and the keywords no path ends in are added as paths of their own.
    SlashPaths,
    BarPaths, // the same with "|" between the parts
    Utc,      // a date kept in UTC ("2024:05:06 05:08:09" for a local "07:08:09" at +02:00)
    // One text holding the whole list, its items parted by ";" (Windows' keywords), or by ", "
    // (the keywords of a PDF's XMP).
    Semicolons,
    Commas,
    // The metadata working group's keyword tree, which the tool reads level by level
    // ("HierarchicalKeywords1", "HierarchicalKeywords2", ...): a keyword of the photo that is no
    // longer one leaves its level, its children staying; a keyword the tree lacks is added at
    // the top.
    MwgLevels,
    // ACDSee's categories, a tree of categories kept as XML text: those that are still keywords
    // stay where they are, those that are no longer are unassigned (or go, when nothing is
    // below them), and the keywords no category names are added at the top.
    AcdseeCategories,
};

using Route = MCMetadataWritePlan::Route;

struct TwinTarget
{
    const char *group; // "": whatever groups the tool finds the tag in
    const char *name;
    Form form = Form::Same;
    bool onlyWherePresent = false; // written only where the photo already has it
    Route route = Route::Tool;
};

// Every place a photo keeps the moment it was taken, and the records of other moments that go
// with it when the capture date is removed: the one list that removing, setting and shifting
// the capture date all work from. Removing the capture date takes every place; setting it
// writes every copy of the three dates (where the photo keeps that copy, for those marked so);
// a shift moves every copy from its own value.
struct DatePlace
{
    const char *group;
    const char *name;   // the tool's name; a PNG text's keyword
    const char *copyOf; // the date it copies; null: a record of another moment, which only goes
    Form form = Form::Same;
    bool onlyWherePresent = false;
    Route route = Route::Tool;
    // A maker note's date cannot leave its block: removing writes the value that stands for no
    // date, in the tool's numerical form.
    const char *unknown = nullptr;
};

const DatePlace kDatePlaces[] = {
    {"EXIF", "DateTimeOriginal", "DateTimeOriginal"},
    {"XMP-exif", "DateTimeOriginal", "DateTimeOriginal"},
    {"XMP-photoshop", "DateCreated", "DateTimeOriginal"},
    {"IPTC", "DateCreated", "DateTimeOriginal", Form::DatePart},
    {"IPTC", "TimeCreated", "DateTimeOriginal", Form::TimePart},
    {"XMP-acdsee", "DateTime", "DateTimeOriginal", Form::Same, true},
    // Free text, "Sat, 14 Jul 2012 16:44:44 +0000" as the PNG standard recommends, or an ISO or
    // Exif date: written in the form it has.
    {"PNG", "Creation Time", "DateTimeOriginal", Form::Same, true, Route::PngText},
    // Sony's camera date (local time) and its second one in the enciphered block (UTC); the
    // camera leaves six zero bytes in the second where it has none.
    {"MakerNotes", "SonyDateTime", "DateTimeOriginal", Form::Same, true, Route::Tool, "0000:00:00 00:00:00"},
    {"MakerNotes", "SonyDateTime2", "DateTimeOriginal", Form::Utc, true, Route::Tool, "2000:00:00 00:00:00"},
    {"EXIF", "CreateDate", "CreateDate"},
    {"XMP-xmp", "CreateDate", "CreateDate"},
    {"XMP-exif", "DateTimeDigitized", "CreateDate", Form::Same, true},
    {"IPTC", "DigitalCreationDate", "CreateDate", Form::DatePart},
    {"IPTC", "DigitalCreationTime", "CreateDate", Form::TimePart},
    // tiff:DateTime: the tool lists it as "DateTime" or, by the name of its EXIF tag, as
    // "ModifyDate", depending on its version; each name is written only where the photo's
    // reading has it. Cameras keep a second copy in the thumbnail's IFD (IFD1), which only that
    // group's name reaches. Some programs write the EXIF tag into the exif namespace instead,
    // where the tool has no name for it.
    {"EXIF", "ModifyDate", "ModifyDate"},
    {"XMP-xmp", "ModifyDate", "ModifyDate"},
    {"XMP-tiff", "DateTime", "ModifyDate", Form::Same, true},
    {"XMP-tiff", "ModifyDate", "ModifyDate", Form::Same, true},
    {"IFD1", "ModifyDate", "ModifyDate", Form::Same, true},
    {"XMP-exif", "DateTime", "ModifyDate", Form::Same, true, Route::XmpPacket},
    // Records of other moments: the zones and fractions of the Exif dates (a shift keeps them
    // beside the dates it moves), the GPS receiver's own UTC clock, the moments the metadata was
    // changed and the photo edited (the XMP edit history, a photo manager's history, which names
    // the moment and the camera's file name, an image editor's history text, each line of which
    // begins with the moment of a step). PNG texts whose keyword names a date go too (see
    // namesADate()).
    {"EXIF", "OffsetTime*", nullptr},
    {"EXIF", "SubSecTime*", nullptr},
    {"GPS", "GPSDateStamp", nullptr},
    {"GPS", "GPSTimeStamp", nullptr},
    {"XMP-exif", "GPSDateTime", nullptr},
    {"XMP-xmp", "MetadataDate", nullptr},
    {"XMP-xmpMM", "HistoryWhen", nullptr},
    {"XMP-xmpMM", "VersionsEventWhen", nullptr},
    {"XMP-xmpMM", "VersionsModifyDate", nullptr},
    {"XMP-digiKam", "ImageHistory", nullptr, Form::Same, false, Route::XmpPacket},
    {"XMP-photoshop", "History", nullptr, Form::Same, false, Route::XmpPacket},
};

// The copies of one of the three dates, as places a value goes to.
std::vector<TwinTarget> dateCopies(const char *date)
{
    std::vector<TwinTarget> places;
    for (const DatePlace &place : kDatePlaces)
        if (place.copyOf && qstrcmp(place.copyOf, date) == 0)
            places.push_back({place.group, place.name, place.form, place.onlyWherePresent, place.route});
    return places;
}

// The places a removal of one of the three dates takes: the date in every group the tool finds
// it in, and each copy under another name. A maker note's copy cannot be removed by name.
std::vector<TwinTarget> dateCopyRemovals(const char *date)
{
    std::vector<TwinTarget> places = {{"", date}};
    for (const DatePlace &place : kDatePlaces)
        if (place.copyOf && qstrcmp(place.copyOf, date) == 0 && !place.unknown &&
            qstrcmp(place.name, date) != 0)
            places.push_back({place.group, place.name, Form::Same, place.onlyWherePresent, place.route});
    return places;
}

struct Twins
{
    const char *key; // as the stages name it, compared without case
    std::vector<TwinTarget> set;
    std::vector<TwinTarget> removal;
};

// `places` followed by `more`.
std::vector<TwinTarget> operator+(std::vector<TwinTarget> places, const std::vector<TwinTarget> &more)
{
    places.insert(places.end(), more.begin(), more.end());
    return places;
}

const std::vector<Twins> &twinTable()
{
    // The keyword lists of other programs, each where the photo has it: Windows' last keywords,
    // other managers' flat lists, and the lists of keyword paths.
    static const std::vector<TwinTarget> keywordCopies = {
        {"XMP-microsoft", "LastKeywordXMP", Form::Same, true}, {"XMP-microsoft", "LastKeywordIPTC", Form::Same, true},
        {"XMP-acdsee", "Keywords", Form::Same, true},          {"XMP-lr", "WeightedFlatSubject", Form::Same, true},
        {"XMP-digiKam", "TagsList", Form::SlashPaths, true},   {"XMP-lr", "HierarchicalSubject", Form::BarPaths, true},
        {"XMP-mediapro", "CatalogSets", Form::BarPaths, true},
        // Windows' keywords (one UCS-2 text in IFD0) and ACDSee's categories.
        {"EXIF", "XPKeywords", Form::Semicolons, true},        {"XMP-acdsee", "Categories", Form::AcdseeCategories, true},
        // The publishing industry's keyword list and a PDF's keywords (one text, in the XMP and
        // in its document information).
        {"XMP-prism", "Keyword", Form::Same, true},            {"XMP-pdf", "Keywords", Form::Commas, true},
        {"PDF", "Keywords", Form::Commas, true},
        {"XMP-mwg-kw", "HierarchicalKeywords1", Form::MwgLevels, true},
    };
    static const std::vector<TwinTarget> keywordCopyRemovals = [] {
        std::vector<TwinTarget> removals = keywordCopies;
        for (TwinTarget &target : removals) {
            // The keyword tree goes whole, with every level.
            if (target.form == Form::MwgLevels)
                target = {"XMP-mwg-kw", "HierarchicalKeywords*", Form::Same, true};
            target.form = Form::Same;
        }
        return removals;
    }();
    // A PNG keeps the owner, the copyright and the camera in text chunks of its own.
    static const TwinTarget pngCopyright = {"PNG", "Copyright", Form::Same, true, Route::PngText};
    static const std::vector<Twins> table = {
        // Other programs keep copies of the owner and the copyright of their own: the IFD0 tags
        // in the XMP tiff namespace, or (some raw developers) in the exif namespace, where the
        // tool cannot write them; the maker's note keeps the camera owner's name.
        {"Artist",
         {{"EXIF", "Artist"},
          {"IPTC", "By-line"},
          {"XMP-dc", "Creator"},
          {"XMP-tiff", "Artist", Form::Same, true},
          {"XMP-acdsee", "Author", Form::Same, true},
          {"XMP-exif", "Artist", Form::Removed, true},
          {"EXIF", "XPAuthor", Form::Same, true},
          {"PNG", "Author", Form::Same, true, Route::PngText},
          {"PDF", "Author", Form::Same, true}},
         {{"", "Artist"},
          {"IPTC", "By-line"},
          {"XMP-dc", "Creator"},
          {"XMP-acdsee", "Author", Form::Same, true},
          {"EXIF", "XPAuthor", Form::Same, true},
          {"PNG", "Author", Form::Same, true, Route::PngText},
          {"PDF", "Author", Form::Same, true}}},
        {"Copyright",
         {{"EXIF", "Copyright"},
          {"IPTC", "CopyrightNotice"},
          {"XMP-dc", "Rights"},
          {"XMP-tiff", "Copyright", Form::Same, true},
          {"XMP-exif", "Copyright", Form::Removed, true},
          pngCopyright},
         {{"", "Copyright"}, {"IPTC", "CopyrightNotice"}, {"XMP-dc", "Rights"}, pngCopyright}},
        {"CopyrightNotice",
         {{"IPTC", "CopyrightNotice"},
          {"EXIF", "Copyright"},
          {"XMP-dc", "Rights"},
          {"XMP-tiff", "Copyright", Form::Same, true},
          {"XMP-exif", "Copyright", Form::Removed, true},
          pngCopyright},
         {{"", "CopyrightNotice"}, {"", "Copyright"}, {"XMP-dc", "Rights"}, pngCopyright}},
        // The camera: a PNG names it in its "Source" text. A camera raw file keeps its model
        // (the stage does not remove it there).
        {"Model", {}, {{"", "Model"}, {"PNG", "Source", Form::Same, true, Route::PngText}}},
        {"OwnerName",
         {{"EXIF", "OwnerName"}, {"XMP-aux", "OwnerName", Form::Same, true}, {"MakerNotes", "OwnerName", Form::Same, true}},
         {{"", "OwnerName"}}},
        // The rating's home is the XMP; the EXIF rating tags (not part of the EXIF standard) and
        // other programs' ratings are kept in step where the photo has them, as a conversion does.
        {"XMP:Rating",
         {{"XMP-xmp", "Rating"},
          {"EXIF", "Rating", Form::Same, true},
          {"EXIF", "RatingPercent", Form::RatingPercent, true},
          {"XMP-microsoft", "RatingPercent", Form::RatingPercent, true},
          {"XMP-acdsee", "Rating", Form::Same, true}},
         {{"", "Rating"}, {"", "RatingPercent"}}},
        // Other photo managers show keyword lists of their own where the photo has them: these
        // follow the keywords, so that no keyword taken out stays readable there.
        {"Keywords",
         std::vector<TwinTarget>{{"IPTC", "Keywords"}, {"XMP-dc", "Subject"}} + keywordCopies,
         std::vector<TwinTarget>{{"IPTC", "Keywords"}, {"XMP-dc", "Subject"}} + keywordCopyRemovals},
        {"XMP-dc:subject",
         std::vector<TwinTarget>{{"XMP-dc", "Subject"}, {"IPTC", "Keywords"}} + keywordCopies,
         std::vector<TwinTarget>{{"XMP-dc", "Subject"}, {"IPTC", "Keywords"}} + keywordCopyRemovals},
        // The capture dates, in every place the photo keeps a copy (kDatePlaces).
        {"DateTimeOriginal", dateCopies("DateTimeOriginal"), dateCopyRemovals("DateTimeOriginal")},
        {"CreateDate", dateCopies("CreateDate"), dateCopyRemovals("CreateDate")},
        {"ModifyDate", dateCopies("ModifyDate"), dateCopyRemovals("ModifyDate")},
        {"ImageDescription",
         {{"EXIF", "ImageDescription"},
          {"XMP-tiff", "ImageDescription", Form::Same, true},
          {"XMP-exif", "ImageDescription", Form::Removed, true}},
         {{"", "ImageDescription"}}},
        {"Caption-Abstract", {{"IPTC", "Caption-Abstract"}}, {{"IPTC", "Caption-Abstract"}}},
        // The caption, the headline and the title as Windows keeps them (its "Comments",
        // "Subject" and "Title", UCS-2 texts in IFD0) and as a PNG names them in its own texts
        // ("Description", "Title"), each where the photo has it: they follow the XMP value the
        // stage names.
        {"XMP-dc:Description",
         {{"XMP-dc", "Description"},
          {"EXIF", "XPComment", Form::Same, true},
          {"XMP-acdsee", "Caption", Form::Same, true},
          {"PNG", "Description", Form::Same, true, Route::PngText}},
         {{"XMP-dc", "Description"},
          {"EXIF", "XPComment", Form::Same, true},
          {"XMP-acdsee", "Caption", Form::Same, true},
          {"PNG", "Description", Form::Same, true, Route::PngText}}},
        {"XMP-photoshop:Headline",
         {{"XMP-photoshop", "Headline"}, {"EXIF", "XPSubject", Form::Same, true}},
         {{"XMP-photoshop", "Headline"}, {"EXIF", "XPSubject", Form::Same, true}}},
        {"XMP-dc:Title",
         {{"XMP-dc", "Title"}, {"EXIF", "XPTitle", Form::Same, true}, {"PNG", "Title", Form::Same, true, Route::PngText}},
         {{"XMP-dc", "Title"}, {"EXIF", "XPTitle", Form::Same, true}, {"PNG", "Title", Form::Same, true, Route::PngText}}},
        {"Headline", {{"IPTC", "Headline"}}, {{"IPTC", "Headline"}}},
        {"ObjectName", {{"IPTC", "ObjectName"}}, {{"IPTC", "ObjectName"}}},
        {"City", {{"IPTC", "City"}}, {{"IPTC", "City"}}},
        {"Country-PrimaryLocationName",
         {{"IPTC", "Country-PrimaryLocationName"}},
         {{"IPTC", "Country-PrimaryLocationName"}}},
        {"Province-State", {{"IPTC", "Province-State"}}, {{"IPTC", "Province-State"}}},
        {"Sub-location", {{"IPTC", "Sub-location"}}, {{"IPTC", "Sub-location"}}},
        {"GPSLatitude", {{"GPS", "GPSLatitude"}}, {{"", "GPSLatitude"}}},
        {"GPSLatitudeRef", {{"GPS", "GPSLatitudeRef"}}, {{"", "GPSLatitudeRef"}}},
        {"GPSLongitude", {{"GPS", "GPSLongitude"}}, {{"", "GPSLongitude"}}},
        {"GPSLongitudeRef", {{"GPS", "GPSLongitudeRef"}}, {{"", "GPSLongitudeRef"}}},
        {"XMP:GPSLatitude", {{"XMP-exif", "GPSLatitude"}}, {{"XMP-exif", "GPSLatitude"}}},
        {"XMP:GPSLongitude", {{"XMP-exif", "GPSLongitude"}}, {{"XMP-exif", "GPSLongitude"}}},
        // The position is kept in the EXIF GPS block and, by many programs, in the XMP.
        {"gps:all", {}, {{"GPS", "all"}, {"XMP-exif", "GPS*"}}},
    };
    return table;
}

const Twins *twinsOf(const QByteArray &key)
{
    for (const Twins &twins : twinTable())
        if (key.compare(twins.key, Qt::CaseInsensitive) == 0)
            return &twins;
    return nullptr;
}

// Whether the twins are those of one of the three dates.
bool twinsOfDate(const Twins *twins)
{
    return twins && (qstrcmp(twins->key, "DateTimeOriginal") == 0 || qstrcmp(twins->key, "CreateDate") == 0 ||
                     qstrcmp(twins->key, "ModifyDate") == 0);
}

// Whether `tag` is a PNG text of that keyword. The tool names a text by its keyword ("Creation
// Time"), one in a language other than the default with the language behind ("Copyright-en").
bool isPngText(const TagInfo &tag, const QByteArray &keyword)
{
    if (tag.group[0] != "PNG" || tag.id.size() < keyword.size())
        return false;
    return tag.id.left(keyword.size()).compare(keyword, Qt::CaseInsensitive) == 0 &&
           (tag.id.size() == keyword.size() || tag.id.at(keyword.size()) == '-');
}

// ---- copies of tags in PNG texts

// The prefixes of the namespaces a PNG text's keyword names a tag of ("exif:GPSLatitude",
// "xmp:DateTimeOriginal", "MicrosoftPhoto:Rating", "exif:thumbnail:Make"), as ImageMagick writes
// every property of the photo it read: whether the prefix is one of the XMP ones.
struct TagPrefix
{
    const char *prefix;
    bool xmp;
};

const TagPrefix kTagPrefixes[] = {
    {"exif", false},         {"tiff", false},        {"iptc", false},           {"xmp", true},
    {"xap", true},           {"exifEX", true},       {"aux", true},             {"photoshop", true},
    {"dc", true},            {"xmpMM", true},        {"xmpRights", true},       {"Iptc4xmpCore", true},
    {"Iptc4xmpExt", true},   {"MicrosoftPhoto", true}, {"crs", true},           {"lr", true},
    {"digiKam", true},       {"acdsee", true},
};

// The names those programs give tags the tool names otherwise.
const std::pair<const char *, const char *> kTagAliases[] = {
    {"WinXP-Author", "XPAuthor"},     {"WinXP-Keywords", "XPKeywords"}, {"WinXP-Title", "XPTitle"},
    {"WinXP-Subject", "XPSubject"},   {"WinXP-Comments", "XPComment"},  {"WinXP-Comment", "XPComment"},
    {"BodySerialNumber", "SerialNumber"}, {"CameraOwnerName", "OwnerName"}, {"LensSpecification", "LensInfo"},
    {"DateTimeDigitized", "CreateDate"}, {"DateTime", "ModifyDate"},     {"ISOSpeedRatings", "ISO"},
};

struct PngTagCopy
{
    QByteArray name; // the tag's name as the tool knows it
    bool xmp = false; // a property of the XMP
    bool iptc = false;
};

// The tag a PNG text's keyword names, when it names one: a known prefix, then the tag's name
// after the last colon. Other keywords ("Author", a converter's "date:create") name none.
std::optional<PngTagCopy> pngTagCopy(QByteArrayView keyword)
{
    const qsizetype colon = keyword.indexOf(':');
    const qsizetype last = keyword.lastIndexOf(':');
    if (colon <= 0 || last + 1 >= keyword.size())
        return std::nullopt;
    const QByteArrayView prefix = keyword.first(colon);
    const auto known = std::find_if(std::begin(kTagPrefixes), std::end(kTagPrefixes), [&](const TagPrefix &entry) {
        return prefix.compare(entry.prefix, Qt::CaseInsensitive) == 0;
    });
    if (known == std::end(kTagPrefixes))
        return std::nullopt;
    PngTagCopy copy;
    copy.name = keyword.sliced(last + 1).toByteArray();
    static const QRegularExpression tagName(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]*$"));
    if (!tagName.match(QString::fromLatin1(copy.name)).hasMatch())
        return std::nullopt;
    for (const auto &[alias, name] : kTagAliases)
        if (copy.name.compare(alias, Qt::CaseInsensitive) == 0)
            copy.name = name;
    if (prefix.compare("MicrosoftPhoto", Qt::CaseInsensitive) == 0 && copy.name.compare("Rating", Qt::CaseInsensitive) == 0)
        copy.name = "RatingPercent"; // the tool's name of Windows' percentage
    copy.xmp = known->xmp;
    copy.iptc = prefix.compare("iptc", Qt::CaseInsensitive) == 0;
    return copy;
}

// A Windows text (UCS-2) as ImageMagick lists it, byte by byte ("74, 0, 111, 0, 0, 0" for
// "Jo"): its text; nothing for any other value.
std::optional<QString> ucs2ByteList(const QByteArray &value)
{
    static const QRegularExpression list(QStringLiteral("^\\d{1,3}(, ?\\d{1,3})+$"));
    if (!list.match(QString::fromLatin1(value.trimmed())).hasMatch())
        return std::nullopt;
    const QList<QByteArray> numbers = value.trimmed().split(',');
    if (numbers.size() % 2 != 0)
        return std::nullopt;
    QString text;
    for (qsizetype i = 0; i + 1 < numbers.size(); i += 2) {
        const int low = numbers.at(i).trimmed().toInt(), high = numbers.at(i + 1).trimmed().toInt();
        if (low > 255 || high > 255)
            return std::nullopt;
        if (low == 0 && high == 0)
            break;
        text += QChar(char16_t(low | high << 8));
    }
    return text;
}

// `text` as such a byte list, with the terminating zero Windows writes.
QString ucs2ByteListOf(const QString &text)
{
    QStringList bytes;
    for (QChar c : text + QChar(0))
        bytes << QString::number(c.unicode() & 0xff) << QString::number(c.unicode() >> 8);
    return bytes.join(QStringLiteral(", "));
}

// The family 0 group a target's group belongs to.
QByteArray familyZero(const QByteArray &group)
{
    const QByteArray lower = group.toLower();
    if (lower.startsWith("xmp"))
        return "XMP";
    if (lower == "iptc")
        return "IPTC";
    if (lower == "exif" || lower == "gps" || lower.startsWith("ifd") || lower == "exififd")
        return "EXIF";
    return group;
}

// A group of one XMP namespace ("XMP-exif"), as against the whole XMP ("XMP").
bool isXmpNamespace(const QByteArray &group)
{
    return group.size() > 4 && group.left(4).compare("XMP-", Qt::CaseInsensitive) == 0;
}

bool inGroup(const TagInfo &tag, const QByteArray &group)
{
    return group.isEmpty() || tag.group[0].compare(group, Qt::CaseInsensitive) == 0 ||
           tag.group[1].compare(group, Qt::CaseInsensitive) == 0;
}

bool namedAs(const TagInfo &tag, const QByteArray &name)
{
    if (name == "all")
        return true;
    if (name.endsWith('*'))
        return tag.name.toLower().startsWith(name.chopped(1).toLower());
    return tag.name.compare(name, Qt::CaseInsensitive) == 0;
}

// Groups that describe the file or are worked out from other tags: never written or removed
// as such. The maker's notes keep their own copies of some tags, which the tool does not
// remove one by one.
bool isDerived(const TagInfo &tag, bool forRemoval)
{
    for (const char *group : {"Composite", "System", "ExifTool"})
        if (tag.group[0] == group)
            return true;
    if (!forRemoval)
        return false;
    // The IPTC envelope (its character set and record versions) and the version of a GPS block
    // the tool makes for a new position say nothing of the photo.
    if (tag.group[0] == "IPTC" && (tag.name == "CodedCharacterSet" || tag.name.endsWith("RecordVersion")))
        return true;
    if (tag.name == "GPSVersionID")
        return true;
    return tag.group[0] == "MakerNotes";
}

// Tags the tool adds to an EXIF directory it creates or rewrites while it holds none of them (the
// ones the standard asks of each, also of an IFD0 that is there but empty and of the thumbnail's
// IFD1) and to an IPTC record it rewrites, with the value it gives them (in its numerical form).
// The EXIF ones it leaves out when told to delete them in the same command; the IPTC record
// versions it always writes.
struct ToolDefault
{
    const char *group; // family 1
    const char *name;
    const char *value;
    // The version of a directory, which tells readers how to read its tags: the tool writes it
    // into a directory it creates (never into one that lacks it), and it stays there.
    bool version = false;
};

const ToolDefault kToolDefaults[] = {
    {"IFD0", "XResolution", "72"},
    {"IFD0", "YResolution", "72"},
    {"IFD0", "ResolutionUnit", "2"},
    {"IFD0", "YCbCrPositioning", "1"},
    {"IFD1", "XResolution", "72"},
    {"IFD1", "YResolution", "72"},
    {"IFD1", "ResolutionUnit", "2"},
    {"ExifIFD", "ExifVersion", "0232", true},
    {"ExifIFD", "ComponentsConfiguration", "1 2 3 0"},
    {"ExifIFD", "FlashpixVersion", "0100"},
    {"ExifIFD", "ColorSpace", "65535"},
    {"GPS", "GPSVersionID", "2 3 0 0", true},
    {"InteropIFD", "InteropVersion", "0100", true},
    {"IPTC", "EnvelopeRecordVersion", "4"},
    {"IPTC", "ApplicationRecordVersion", "4"},
    {"IPTC", "NewsPhotoVersion", "4"},
};

bool isToolDefault(const TagInfo &tag)
{
    return std::any_of(std::begin(kToolDefaults), std::end(kToolDefaults), [&](const ToolDefault &entry) {
        return tag.group[1] == entry.group && tag.name == entry.name && tag.num == entry.value;
    });
}

// Tags of the Exif directory that later versions of the EXIF standard brought (by the tool's
// names), with the ExifVersion that brought them: a directory of an older version that holds
// one claims a standard that has no such tag, which readers and validators flag.
struct ExifVersionTag
{
    const char *name;
    int version; // ExifVersion as a number: 230 for "0230"
};

const ExifVersionTag kExifVersionTags[] = {
    {"SensitivityType", 230}, {"StandardOutputSensitivity", 230}, {"RecommendedExposureIndex", 230},
    {"ISOSpeed", 230},        {"ISOSpeedLatitudeyyy", 230},       {"ISOSpeedLatitudezzz", 230},
    {"OwnerName", 230},       {"SerialNumber", 230},              {"LensInfo", 230},
    {"LensMake", 230},        {"LensModel", 230},                 {"LensSerialNumber", 230},
    {"Gamma", 230},           {"OffsetTime", 231},                {"OffsetTimeOriginal", 231},
    {"OffsetTimeDigitized", 231}, {"AmbientTemperature", 231},    {"Humidity", 231},
    {"Pressure", 231},        {"WaterDepth", 231},                {"Acceleration", 231},
    {"CameraElevationAngle", 231}, {"CompositeImage", 232},       {"CompositeImageCount", 232},
    {"CompositeImageExposureTimes", 232},
};

// The ExifVersion a tag written into the Exif directory needs; 0 when any version holds it.
int exifVersionNeeded(const QByteArray &name)
{
    for (const ExifVersionTag &entry : kExifVersionTags)
        if (name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return entry.version;
    return 0;
}

// The version of the GPS directory the tool writes into a directory it creates.
constexpr const char *kGpsVersion = "2.3.0.0";

// Data the metadata points at by its place in the file (a thumbnail, a preview, the image
// strips): the tag that tells where it starts and the one that tells how long it is, as lists
// where there are several pieces.
struct PlacedData
{
    const char *offset;
    const char *length;
};

const PlacedData kPlacedData[] = {
    {"ThumbnailOffset", "ThumbnailLength"},   {"PreviewImageStart", "PreviewImageLength"},
    {"JpgFromRawStart", "JpgFromRawLength"},   {"OtherImageStart", "OtherImageLength"},
    {"MPImageStart", "MPImageLength"},         {"IDCPreviewStart", "IDCPreviewLength"},
    {"StripOffsets", "StripByteCounts"},       {"TileOffsets", "TileByteCounts"},
};

// The numbers of a tag's value ("8 1160 2312"); empty when any is not a whole number.
QList<qint64> numbersOf(const TagInfo &tag)
{
    QList<qint64> numbers;
    for (const QByteArray &word : tag.num.simplified().split(' ')) {
        bool ok = false;
        const qint64 number = word.toLongLong(&ok);
        if (!ok || number < 0)
            return {};
        numbers.append(number);
    }
    return numbers;
}

// What the tool tells of the file itself (its type, size, image dimensions) rather than its
// metadata; the file's comment (a JPEG or GIF comment), listed among them, is metadata.
bool isFileFact(const TagInfo &tag)
{
    return tag.group[0] == "File" && tag.name != "Comment";
}

bool looksLikeDateOrTime(const QByteArray &value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4}:\\d{2}:\\d{2}|\\d{2}:\\d{2}:\\d{2})"));
    return form.match(QString::fromLatin1(value)).hasMatch();
}

// Whether the value read back is the value written: the same text, the same number, or the
// same date or time with a zone or fraction the tool added.
bool sameValue(const QByteArray &expected, const TagInfo &tag)
{
    if (tag.value == expected || tag.num == expected)
        return true;
    bool okExpected = false, okRead = false;
    const double wanted = expected.toDouble(&okExpected);
    const double read = (tag.num.isEmpty() ? tag.value : tag.num).toDouble(&okRead);
    if (okExpected && okRead && std::fabs(wanted - read) <= 1e-6 * std::max(1.0, std::fabs(wanted)))
        return true;
    if (looksLikeDateOrTime(expected) && tag.value.startsWith(expected) && tag.value.size() > expected.size())
        return QByteArray("+-Z.").contains(tag.value.at(expected.size()));
    return false;
}

// A value in XMP's date form ("2019-07-01T12:00:00+02:00", or the date alone) in the tool's
// EXIF form ("2019:07:01 12:00:00+02:00"); any other value as it is.
QByteArray exifDateForm(QByteArray value)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}(T|$)"));
    if (iso.match(QString::fromLatin1(value.left(11))).hasMatch()) {
        value[4] = ':';
        value[7] = ':';
        if (value.size() > 10)
            value[10] = ' ';
    }
    return value;
}

// A date or date-time value in the tool's EXIF form ("2019:07:01 12:00:00", or the date alone),
// also from the XMP form; empty when it is neither.
QByteArray exifMoment(const QByteArray &xmpOrExif)
{
    const QByteArray value = exifDateForm(xmpOrExif);
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    static const QRegularExpression date(QStringLiteral("^\\d{4}:\\d{2}:\\d{2}$"));
    const QString text = QString::fromLatin1(value);
    if (dateTime.match(text).hasMatch())
        return value.left(19);
    if (date.match(text).hasMatch())
        return value;
    return {};
}

// Whether a value read back holds `moment` (a date-time: the same moment with or without a
// fraction or zone; a date alone: exactly that date).
bool holdsMoment(const QByteArray &value, const QByteArray &moment)
{
    const QByteArray read = exifDateForm(value.trimmed());
    if (moment.size() == 10)
        return read == moment;
    return read.startsWith(moment) && (read.size() == moment.size() || QByteArray(".+-Z").contains(read.at(moment.size())));
}

// A zone as IPTC and XMP write it ("+02:00"), from seconds east of UTC.
QByteArray zoneText(int offsetSeconds)
{
    const int minutes = offsetSeconds / 60;
    return QString::asprintf("%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60, std::abs(minutes) % 60).toLatin1();
}

// `value` in the form of a place (a date as the stages write it, "yyyy:MM:dd HH:mm:ss", for the
// date and the time of IPTC; an IPTC time carries the local zone of that moment). Lists of
// keyword paths are formed whole, and copies that go are removed, by the caller before it asks.
std::optional<QByteArray> formed(const QByteArray &value, Form form)
{
    switch (form) {
    case Form::Same:
    case Form::SlashPaths:
    case Form::BarPaths:
    case Form::Semicolons:
    case Form::Commas:
    case Form::MwgLevels:
    case Form::AcdseeCategories: return value;
    case Form::Removed: return std::nullopt;
    case Form::DatePart: {
        static const QRegularExpression date(QStringLiteral("^\\d{4}:\\d{2}:\\d{2}"));
        if (!date.match(QString::fromLatin1(value)).hasMatch())
            return std::nullopt;
        return value.left(10);
    }
    case Form::TimePart: {
        const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(QString::fromLatin1(value.left(19)));
        if (!local || value.size() < 19)
            return std::nullopt;
        return value.mid(11, 8) + zoneText(local->offsetFromUtc());
    }
    case Form::Utc: {
        const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(QString::fromLatin1(value.left(19)));
        if (!local)
            return std::nullopt;
        return local->toUTC().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
    }
    case Form::RatingPercent: {
        static const int percent[] = {0, 1, 25, 50, 75, 99};
        bool ok = false;
        const int stars = value.toInt(&ok);
        if (!ok || stars < 0 || stars > 5)
            return std::nullopt;
        return QByteArray::number(percent[stars]);
    }
    }
    return std::nullopt;
}

QStringList utf8Texts(const QList<QByteArray> &items)
{
    QStringList texts;
    for (const QByteArray &item : items)
        texts << QString::fromUtf8(item);
    return texts;
}

// The keyword path lists and ACDSee's categories follow the keywords as the conversion's
// writer makes them follow: one reading of each form serves both.
QList<QByteArray> followingPaths(const QList<QByteArray> &items, const QList<QByteArray> &keywords, char separator)
{
    QList<QByteArray> paths;
    for (const QString &path : platform::keywordPathsFollowing(utf8Texts(items), utf8Texts(keywords), QLatin1Char(separator)))
        paths << path.toUtf8();
    return paths;
}

QByteArray followingCategories(const QByteArray &stored, const QList<QByteArray> &keywords)
{
    return platform::acdseeCategoriesFollowing(QString::fromUtf8(stored), utf8Texts(keywords)).toUtf8();
}

// The places of the keyword path lists: where the keywords go with a form of paths.
std::vector<TwinTarget> pathListPlaces()
{
    std::vector<TwinTarget> places;
    for (const TwinTarget &target : twinsOf("Keywords")->set)
        if (target.form == Form::SlashPaths || target.form == Form::BarPaths)
            places.push_back(target);
    return places;
}

// ---- the kinds of private data a photographer removes

// Whether a tag's name holds a coordinate of a position, in whatever structure holds it: the
// GPS block's and the XMP's own ("GPSLatitude"), or a field of a location flattened into the
// name ("LocationCreatedGPSLatitude", as the tool reads the IPTC Extension's locations).
bool holdsCoordinate(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    return lower.contains("gpslatitude") || lower.contains("gpslongitude") || lower.contains("gpsaltitude");
}

// Whether it is a field of the location the photo shows (which is no position of the photo).
bool ofShownLocation(const QByteArray &name) { return name.toLower().startsWith("locationshown"); }

bool namedOneOf(const QByteArray &name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *other) { return name.compare(other, Qt::CaseInsensitive) == 0; });
}

// The serial numbers of the camera and the lens, by the tags that hold them.
bool namesASerial(const QByteArray &name)
{
    return namedOneOf(name, {"SerialNumber", "InternalSerialNumber", "LensSerialNumber", "CameraSerialNumber",
                             "BodySerialNumber"});
}

// The tags that name the photo's author or owner, whose texts are the owner's name.
bool namesTheOwner(const TagInfo &tag, const QByteArray &name)
{
    return namedOneOf(name, {"Artist", "OwnerName", "By-line", "XPAuthor"}) ||
           (tag.group[1] == "XMP-dc" && name == "Creator") ||
           (name == "Author" && (tag.group[0] == "XMP" || tag.group[0] == "PNG" || tag.group[0] == "PDF"));
}

// A kind of private data the photographer chose to remove: the tags that hold it, by name
// (`name`: the tag's name, a PNG text's by the tag its keyword names), wherever they sit, and
// the copies its removal takes beyond those the stages name, where the photo has them.
struct RemovedKind
{
    const char *key;
    bool (*holds)(const TagInfo &tag, const QByteArray &name);
    std::vector<TwinTarget> copies;
};

const std::vector<RemovedKind> &removedKinds()
{
    static const std::vector<RemovedKind> kinds = {
        {MCMetadataWritePlan::kPosition,
         [](const TagInfo &, const QByteArray &name) {
             return (name.toLower().startsWith("gps") || holdsCoordinate(name)) && !ofShownLocation(name);
         },
         {{"XMP-iptcExt", "LocationCreatedGPS*", Form::Same, true}}},
        {MCMetadataWritePlan::kShownPosition,
         [](const TagInfo &, const QByteArray &name) { return ofShownLocation(name) && holdsCoordinate(name); },
         {{"XMP-iptcExt", "LocationShownGPS*", Form::Same, true}}},
        // The camera owner's name is the camera's; the photo's author is no part of it.
        {MCMetadataWritePlan::kCamera,
         [](const TagInfo &, const QByteArray &name) {
             return namesASerial(name) || namedOneOf(name, {"LensMake", "LensModel", "LensInfo", "Lens", "LensID", "OwnerName"});
         },
         {}},
        {MCMetadataWritePlan::kOwner,
         [](const TagInfo &tag, const QByteArray &name) {
             return namesTheOwner(tag, name) || namedOneOf(name, {"Copyright", "CopyrightNotice", "CreatorTool", "XPComment"}) ||
                    (tag.group[1] == "XMP-dc" && name == "Rights");
         },
         // The program that made the photo as the XMP names it, and Windows' copy of the comment.
         {{"XMP-xmp", "CreatorTool", Form::Same, true}, {"EXIF", "XPComment", Form::Same, true}}},
        // Windows keeps the keywords, the headline, the title and the caption as its own copies;
        // a PDF keeps its keywords in its document information too.
        {MCMetadataWritePlan::kIPTC,
         [](const TagInfo &tag, const QByteArray &name) {
             return tag.group[0] == "IPTC" || tag.group[0] == "XMP" || namedOneOf(name, {"XPKeywords", "XPSubject", "XPTitle", "XPComment"}) ||
                    (tag.group[0] == "PDF" && name == "Keywords");
         },
         {{"EXIF", "XPKeywords", Form::Same, true},
          {"EXIF", "XPSubject", Form::Same, true},
          {"EXIF", "XPTitle", Form::Same, true},
          {"EXIF", "XPComment", Form::Same, true},
          {"PDF", "Keywords", Form::Same, true}}},
    };
    return kinds;
}

// A field of a structure the tool reads flattened into one name (a location's coordinate): the
// tool removes it, as the edit of the packet, which takes whole properties, cannot.
bool isStructureField(const QByteArray &group, const QByteArray &name)
{
    return (group.compare("XMP-iptcExt", Qt::CaseInsensitive) == 0 && name.toLower().startsWith("location")) ||
           group.compare("XMP-mwg-kw", Qt::CaseInsensitive) == 0;
}

// ---- moving stored dates

// A date as the tool lists it, read as everything that asks when a photo was taken reads it
// (platform::DateText): "yyyy:MM:dd HH:mm:ss", possibly with a fraction and a zone, or coarser
// ("yyyy:MM:dd HH:mm", "yyyy:MM:dd", "yyyy:MM", "yyyy"), as XMP allows, or the ISO form.
struct StoredDate : platform::DateText
{
    static std::optional<StoredDate> parse(const QByteArray &text)
    {
        const std::optional<platform::DateText> read = platform::DateText::parse(text);
        return read ? std::optional<StoredDate>(StoredDate{*read}) : std::nullopt;
    }

    // The date in the form it was stored in: the Exif form, or the ISO form it was read from.
    QByteArray storedFormText() const
    {
        QByteArray exif = text();
        if (!iso)
            return exif;
        if (precision >= Month)
            exif[4] = '-';
        if (precision >= Day)
            exif[7] = '-';
        if (precision >= Minute)
            exif[10] = 'T';
        return exif;
    }

    // The local date `exif` ("yyyy:MM:dd HH:mm:ss") in the form of this one: in its zone where it
    // has one, with its precision, as ISO or Exif text as it was; nothing when `exif` is no date.
    std::optional<StoredDate> reading(const QByteArray &exif) const
    {
        const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(QString::fromLatin1(exif.left(19)));
        if (!local)
            return std::nullopt;
        StoredDate result = *this;
        QDateTime moment = *local;
        if (!zone.isEmpty()) {
            const int offset = zone == "Z" ? 0
                                           : (zone.at(0) == '-' ? -1 : 1) *
                                                 (zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60);
            moment = local->toOffsetFromUtc(offset);
        }
        result.date = moment.date();
        result.time = moment.time();
        result.fraction.clear();
        return result;
    }

    QByteArray text() const
    {
        QString text = QString::asprintf("%04d", date.year());
        if (precision >= Month)
            text += QString::asprintf(":%02d", date.month());
        if (precision >= Day)
            text += QString::asprintf(":%02d", date.day());
        if (precision >= Minute)
            text += QString::asprintf(" %02d:%02d", time.hour(), time.minute());
        if (precision >= Second)
            text += QString::asprintf(":%02d", time.second());
        return text.toLatin1() + (precision >= Second ? fraction : QByteArray()) + zone;
    }

    // The date in the form the tool writes into EXIF ("yyyy:MM:dd HH:mm:ss": a time without
    // seconds has none, the fraction and the zone belong in tags of their own); nothing for a
    // date without a time, which that form cannot hold without inventing one.
    std::optional<QByteArray> exifText() const
    {
        if (precision < Minute)
            return std::nullopt;
        return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                                 time.minute(), precision >= Second ? time.second() : 0)
            .toLatin1();
    }

    // The date moved by the shift's amounts (years, months, days, hours, minutes, seconds) as the
    // shift stage moves a date: years, months and days on the calendar, keeping the time of day
    // (a day the month lacks becomes its last), then the elapsed time. A date with a zone (or
    // `fixedClock`, one whose zone is stored beside it) moves on that zone's clock, a date
    // without on the local one. A coarser date moves as the middle of the span it names and
    // keeps its precision. Nothing when the result leaves four-digit years.
    std::optional<StoredDate> moved(const MCConvertShiftCaptureDate::Amounts &amounts, bool fixedClock) const
    {
        constexpr qint64 limit = 1000000000;
        for (qint64 amount : amounts)
            if (amount < -limit || amount > limit)
                return std::nullopt;
        const auto [years, months, days, hours, minutes, seconds] = amounts;
        StoredDate result = *this;
        if (precision <= Month) {
            result.date = date.addYears(int(years)).addMonths(int(months));
        } else {
            const QTime middle = precision == Day      ? QTime(12, 0)
                                 : precision == Minute ? QTime(time.hour(), time.minute(), 30)
                                                       : time;
            QDateTime moment;
            if (fixedClock || !zone.isEmpty() || precision == Day) {
                moment = QDateTime(date.addYears(int(years)).addMonths(int(months)).addDays(days), middle, Qt::UTC)
                             .addSecs(hours * 3600 + minutes * 60 + seconds);
            } else {
                const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(
                    QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), middle.hour(),
                                      middle.minute(), middle.second()));
                if (local)
                    moment = MCConvertShiftCaptureDate::shiftedDate(*local, amounts).toLocalTime();
            }
            if (!moment.isValid())
                return std::nullopt;
            result.date = moment.date();
            result.time = moment.time();
        }
        if (!result.date.isValid() || result.date.year() < 1 || result.date.year() > 9999)
            return std::nullopt;
        return result;
    }
};

// A PNG's "Creation Time": free text, most often in the form RFC 1123 gives a date, as the PNG
// standard recommends ("Sat, 14 Jul 2012 16:44:44 +0000"), or an ISO or Exif date. Read in
// whichever of these forms it has and written back in the same one.
struct PngDateText
{
    StoredDate moment;
    bool rfc = false;       // RFC 1123 (else `moment` keeps its ISO or Exif form)
    bool weekday = false;   // RFC 1123: begins with the day of the week
    bool paddedDay = false; // RFC 1123: the day of the month in two digits
    QByteArray zoneWritten; // RFC 1123: the zone as written ("+0000", "GMT"); empty: none

    static std::optional<PngDateText> parse(const QString &text)
    {
        const std::optional<platform::PngDateText> read = platform::PngDateText::parse(text);
        if (!read)
            return std::nullopt;
        return PngDateText{StoredDate{read->moment}, read->rfc, read->weekday, read->paddedDay, read->zoneWritten};
    }

    QString text() const
    {
        if (!rfc)
            return QString::fromLatin1(moment.storedFormText());
        static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const QDate &date = moment.date;
        QString text = weekday ? QString::fromLatin1(days[date.dayOfWeek() - 1]) + QStringLiteral(", ") : QString();
        text += QString::asprintf(paddedDay ? "%02d %s %04d %02d:%02d" : "%d %s %04d %02d:%02d", date.day(),
                                  months[date.month() - 1], date.year(), moment.time.hour(), moment.time.minute());
        if (moment.precision >= StoredDate::Second)
            text += QString::asprintf(":%02d", moment.time.second());
        if (!zoneWritten.isEmpty())
            text += QLatin1Char(' ') + QString::fromLatin1(zoneWritten);
        return text;
    }

    // The text for the local date `exif` set over `stored` (a text that may not be read): in
    // the stored one's form and zone, else as RFC 1123 in the local zone of that moment.
    static std::optional<QString> forDate(const QByteArray &exif, const std::optional<PngDateText> &stored)
    {
        if (stored) {
            const std::optional<StoredDate> moment = stored->moment.reading(exif);
            if (!moment)
                return std::nullopt;
            PngDateText result = *stored;
            result.moment = *moment;
            return result.text();
        }
        const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(QString::fromLatin1(exif.left(19)));
        if (!local)
            return std::nullopt;
        PngDateText result;
        result.rfc = result.weekday = result.paddedDay = true;
        result.moment.date = local->date();
        result.moment.time = local->time();
        result.zoneWritten = zoneText(local->offsetFromUtc()).replace(":", ""); // "+0200"
        return result.text();
    }
};

// The date and the time of IPTC that go together.
QByteArray iptcPartner(const QByteArray &name)
{
    static const QList<QPair<QByteArray, QByteArray>> pairs = {{"DateCreated", "TimeCreated"},
                                                               {"DigitalCreationDate", "DigitalCreationTime"}};
    for (const auto &[date, time] : pairs) {
        if (name.compare(date, Qt::CaseInsensitive) == 0)
            return time;
        if (name.compare(time, Qt::CaseInsensitive) == 0)
            return date;
    }
    return {};
}

// The EXIF tags stored beside a date of that name: its zone and its fraction of a second.
struct ExifCompanions
{
    const char *date;
    const char *offset;
    const char *subSeconds;
};

const ExifCompanions *exifCompanionsOf(const QByteArray &name)
{
    static const ExifCompanions table[] = {{"DateTimeOriginal", "OffsetTimeOriginal", "SubSecTimeOriginal"},
                                           {"CreateDate", "OffsetTimeDigitized", "SubSecTimeDigitized"},
                                           {"ModifyDate", "OffsetTime", "SubSecTime"}};
    for (const ExifCompanions &entry : table)
        if (name.compare(entry.date, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

// Words for a tag in the message a photographer reads.
QString describe(const QByteArray &name, const QByteArray &group)
{
    const QByteArray lower = name.toLower();
    QString what;
    if (lower.contains("rating"))
        what = tr("rating");
    else if (lower == "keywords" || lower == "subject")
        what = tr("keywords");
    else if (lower == "xpkeywords" || lower == "categories")
        what = tr("keywords");
    else if (lower == "artist" || lower == "by-line" || lower == "creator" || lower == "ownername" || lower == "author" ||
             lower == "xpauthor")
        what = tr("owner");
    else if (lower == "source")
        what = tr("camera");
    else if (lower.contains("copyright") || lower == "rights")
        what = tr("copyright");
    else if (lower.startsWith("gps") || holdsCoordinate(name))
        what = tr("GPS position");
    else if (lower.contains("date") || lower.contains("time"))
        what = tr("capture date");
    else
        what = QString::fromUtf8(name);
    const QByteArray family = familyZero(group);
    return family.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, QString::fromUtf8(family));
}

// The tag of that group and name the photo held (the one readers show, not the thumbnail's
// where there is another); null when it held none.
const TagInfo *storedTag(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name)
{
    const TagInfo *found = nullptr;
    for (const TagInfo &tag : before) {
        if (name.isEmpty() || isDerived(tag, false) || !inGroup(tag, group) || tag.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (tag.copyNum == 0 && tag.group[1].compare("IFD1", Qt::CaseInsensitive) != 0)
            return &tag;
        if (!found)
            found = &tag;
    }
    return found;
}

// The levels of the keyword tree a photo holds (see Form::MwgLevels), each as its keywords.
constexpr const char *kMwgLevel = "HierarchicalKeywords";
QList<QList<QByteArray>> mwgLevels(const QList<TagInfo> &before, const QByteArray &group)
{
    QList<QList<QByteArray>> levels;
    while (const TagInfo *level = storedTag(before, group, kMwgLevel + QByteArray::number(levels.size() + 1))) {
        QList<QByteArray> items;
        for (const QByteArray &item : level->value.split(','))
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
        levels << items;
    }
    return levels;
}

// What a shift of the capture dates gives a place a date goes to.
struct MovedPlace
{
    bool held = false;                // the photo holds a date there (else it takes the stage's)
    std::optional<QByteArray> value;  // that date moved; none: it stays as it is
    bool zoneless = false;            // an IPTC time stored without a zone, to be written without one
    QList<QPair<QByteArray, QByteArray>> beside; // EXIF tags the value's zone and fraction go to
};

// `place` given the EXIF form of `moved` (none for a date without a time of day) and, where
// the date has `companions`, its zone and fraction in their tags, each where the photo has
// none (`offsetHeld`: it has a zone there).
void setExifForm(MovedPlace &place, const QList<TagInfo> &before, const ExifCompanions *companions,
                 const StoredDate &moved, bool offsetHeld)
{
    place.value = moved.exifText();
    if (!place.value || !companions)
        return;
    if (!moved.zone.isEmpty() && !offsetHeld)
        place.beside.append({companions->offset, moved.zone == "Z" ? QByteArray("+00:00") : moved.zone});
    if (!moved.fraction.isEmpty() && moved.precision == StoredDate::Second &&
        !storedTag(before, "EXIF", companions->subSeconds))
        place.beside.append({companions->subSeconds, moved.fraction.mid(1)});
}

MovedPlace movedPlace(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name, Form form,
                      Route route, const MCConvertShiftCaptureDate::Amounts &amounts)
{
    MovedPlace place;
    if (form == Form::DatePart || form == Form::TimePart) {
        // An IPTC date and its time move together (an hour may change the day); a half the
        // photo does not hold is not made up, so a date alone stays a date.
        const TagInfo *own = storedTag(before, group, name);
        const TagInfo *partner = storedTag(before, group, iptcPartner(name));
        const TagInfo *date = form == Form::DatePart ? own : partner;
        const TagInfo *time = form == Form::DatePart ? partner : own;
        if (!date && !time)
            return place;
        const QByteArray text = (date ? exifDateForm(date->value.trimmed()) : QByteArray("2000:01:01")) +
                                (time ? ' ' + time->value.trimmed() : QByteArray());
        const std::optional<StoredDate> stored = StoredDate::parse(text);
        if (!stored)
            return place; // no date: it takes the stage's
        place.held = true;
        if (!own)
            return place;
        if (const std::optional<StoredDate> moved = stored->moved(amounts, true)) {
            const QByteArray movedText = moved->text();
            place.value = form == Form::DatePart ? movedText.left(10) : movedText.mid(11);
            // A time stored without a zone is local time of no known zone: it gets none.
            place.zoneless = form == Form::TimePart && moved->zone.isEmpty();
        }
        return place;
    }
    const TagInfo *own = storedTag(before, group, name);
    if (!own)
        return place;
    const std::optional<StoredDate> stored = StoredDate::parse(own->value);
    if (!stored) {
        // A value without any date (empty, or the zeros and blanks of an unknown one) is no date
        // and takes the stage's; one in a form that cannot be read stays as it was stored.
        place.held = std::any_of(own->value.begin(), own->value.end(), [](char c) { return c >= '1' && c <= '9'; });
        return place;
    }
    place.held = true;
    const bool exif = familyZero(group) == "EXIF";
    // An EXIF date keeps its zone beside it (the thumbnail's IFD has no zone of its own); a
    // maker note's copy of the capture date is in the zone of the Exif one.
    const ExifCompanions *companions = group == "EXIF" ? exifCompanionsOf(name) : nullptr;
    const char *offsetName = companions ? companions->offset : group == "MakerNotes" ? "OffsetTimeOriginal" : nullptr;
    const TagInfo *offset = offsetName ? storedTag(before, "EXIF", offsetName) : nullptr;
    const std::optional<StoredDate> zoned = offset ? StoredDate::parse("2000:01:01 00:00:00" + offset->value.trimmed()) : std::nullopt;
    const std::optional<StoredDate> moved = stored->moved(amounts, form == Form::Utc || (zoned && !zoned->zone.isEmpty()));
    if (!moved)
        return place;
    if (!exif) {
        // Written into the packet as it is, the date keeps the form it had there; the tool
        // writes the XMP's own form.
        place.value = route == Route::XmpPacket ? moved->storedFormText() : moved->text();
        return place;
    }
    // An EXIF date stored in another form (an ISO date, one without seconds, a zone in the
    // value) is written back in the EXIF form, which is all the tool writes there; its zone and
    // fraction go to their own tags where the photo has none, so that nothing of it is lost.
    setExifForm(place, before, companions, *moved, offset != nullptr);
    return place;
}

// The capture date the photo holds, read from `before` in the one order of
// platform::recordedCaptureDate(): an EXIF date with the zone and fraction stored beside it,
// IPTC's date with its time, the XMP dates, a PNG's "Creation Time". None when no place holds
// a day.
std::optional<StoredDate> heldCaptureDate(const QList<TagInfo> &before)
{
    auto value = [&](const QByteArray &group, const QByteArray &name) {
        const TagInfo *tag = storedTag(before, group, name);
        return tag ? tag->value.trimmed() : QByteArray();
    };
    QList<std::optional<StoredDate>> places;
    for (const char *name : {"DateTimeOriginal", "CreateDate"}) {
        std::optional<StoredDate> date = StoredDate::parse(value("EXIF", name));
        const ExifCompanions *companions = exifCompanionsOf(name);
        const QByteArray subSeconds = value("EXIF", companions->subSeconds);
        if (date && date->precision == StoredDate::Second && !subSeconds.isEmpty() &&
            std::all_of(subSeconds.begin(), subSeconds.end(), [](char c) { return c >= '0' && c <= '9'; }))
            date->fraction = '.' + subSeconds;
        const QByteArray offset = value("EXIF", companions->offset);
        if (const std::optional<StoredDate> zoned = StoredDate::parse("2000:01:01 00:00:00" + offset);
            date && date->zone.isEmpty() && zoned)
            date->zone = zoned->zone;
        places.append(date);
    }
    for (const auto &[date, time] : {std::pair{"DateCreated", "TimeCreated"}, std::pair{"DigitalCreationDate", "DigitalCreationTime"}}) {
        const QByteArray day = value("IPTC", date);
        const QByteArray clock = value("IPTC", time);
        places.append(day.isEmpty() ? std::nullopt
                                    : StoredDate::parse(exifDateForm(day) + (clock.isEmpty() ? QByteArray() : ' ' + clock)));
    }
    for (const char *property : platform::kXmpCaptureDateProperties) {
        const QByteArray name(property);
        places.append(StoredDate::parse(value("XMP-" + name.left(name.indexOf(':')), name.mid(name.indexOf(':') + 1))));
    }
    for (const TagInfo &tag : before)
        if (isPngText(tag, "Creation Time"))
            if (const std::optional<PngDateText> text = PngDateText::parse(QString::fromUtf8(tag.value)))
                places.append(text->moment);
    for (const std::optional<StoredDate> &date : places)
        if (date && date->namesADay())
            return date;
    return std::nullopt;
}

// What a shift gives an EXIF date the photo does not hold: a copy of the capture date it holds
// (`followed`), moved from its own value, with its zone and fraction in their own tags; none
// from a date without a time of day, which an EXIF date cannot hold without being given one.
MovedPlace followingPlace(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name,
                          const StoredDate &followed, const MCConvertShiftCaptureDate::Amounts &amounts)
{
    MovedPlace place;
    const std::optional<StoredDate> moved = followed.moved(amounts, false);
    if (!moved)
        return place;
    const ExifCompanions *companions = group == "EXIF" ? exifCompanionsOf(name) : nullptr;
    setExifForm(place, before, companions, *moved, companions && storedTag(before, "EXIF", companions->offset));
    return place;
}

} // namespace

bool MCMetadataWritePlan::needsPathLists(const QList<Change> &changes, const QList<TagInfo> &before)
{
    const bool setsKeywords = std::any_of(changes.begin(), changes.end(), [](const Change &change) {
        const Twins *twins = twinsOf(change.name);
        const bool removal = change.values.isEmpty() || (change.values.size() == 1 && change.values.first().isEmpty());
        return twins && !removal && std::any_of(twins->set.begin(), twins->set.end(), [](const TwinTarget &target) {
                   return target.form == Form::SlashPaths || target.form == Form::BarPaths;
               });
    });
    if (!setsKeywords)
        return false;
    const std::vector<TwinTarget> places = pathListPlaces();
    return std::any_of(places.begin(), places.end(),
                       [&](const TwinTarget &place) { return storedTag(before, place.group, place.name) != nullptr; });
}

QByteArray MCMetadataWritePlan::pathListOptions()
{
    QByteArray options = QByteArray("-a\n-sep\n") + kPathItemSeparator + '\n';
    for (const TwinTarget &place : pathListPlaces())
        options += QByteArray("-") + place.group + ':' + place.name + '\n';
    return options;
}

MCMetadataWritePlan::MCMetadataWritePlan(const QList<Change> &changes, const QList<TagInfo> &before,
                                         const QList<TagInfo> &pathLists)
{
    QByteArray fileType;
    bool hasIPTC = false;
    bool hasDigest = false;
    QByteArray storedDigest, currentDigest;
    for (const TagInfo &tag : before) {
        if (tag.name == "FileType" && tag.group[0] == "File")
            fileType = tag.value.toUpper();
        hasIPTC = hasIPTC || tag.group[0] == "IPTC";
        hasDigest = hasDigest || tag.name == "IPTCDigest";
        if (tag.name == "IPTCDigest" && tag.group[0] == "Photoshop")
            storedDigest = tag.value;
        if (tag.name == "CurrentIPTCDigest")
            currentDigest = tag.value;
    }
    m_digestCurrent = !storedDigest.isEmpty() && storedDigest == currentDigest;
    // Where the format has a standard place for the group, or the photo already uses one.
    static const QList<QByteArray> iptcFormats = {"JPEG", "TIFF", "PSD", "PSB", "JP2", "JPX", "DNG", "EPS"};
    auto holds = [&](const QByteArray &group) {
        const QByteArray family = familyZero(group);
        if (family == "IPTC")
            return hasIPTC || iptcFormats.contains(fileType);
        // A GIF has no place for EXIF, nor has a PDF, whose document information and XMP hold
        // what it says of itself.
        if (family == "EXIF")
            return fileType != "GIF" && fileType != "PDF";
        return true;
    };
    auto present = [&](const QByteArray &group, const QByteArray &name, Route route = Route::Tool) {
        return std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
            return route == Route::PngText ? isPngText(tag, name) : inGroup(tag, group) && namedAs(tag, name);
        });
    };

    // A shift of the capture dates: the date changes then stand for the photo's own dates moved.
    const QByteArray shiftName = kMCMetadataCaptureDateShiftKey.toUtf8();
    std::optional<MCConvertShiftCaptureDate::Amounts> shift;
    for (const Change &change : changes) {
        if (change.name != shiftName || change.values.size() != 6)
            continue;
        MCConvertShiftCaptureDate::Amounts amounts {};
        bool valid = true;
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            amounts[size_t(i)] = change.values.at(i).toLongLong(&ok);
            valid = valid && ok;
        }
        shift = valid ? std::optional(amounts) : std::nullopt;
    }
    m_shift = shift;
    const std::optional<StoredDate> followed = shift ? heldCaptureDate(before) : std::nullopt;

    for (const Change &change : changes)
        if (change.name == kRemovedCategoriesKey)
            for (const QByteArray &category : change.values)
                if (!category.isEmpty() && !m_removedCategories.contains(category))
                    m_removedCategories.append(category);

    for (const Change &change : changes) {
        if (change.name == shiftName || change.name == kRemovedCategoriesKey)
            continue;
        const bool removal = change.values.isEmpty() || (change.values.size() == 1 && change.values.first().isEmpty());
        const Twins *twins = twinsOf(change.name);
        const std::vector<TwinTarget> *targets = twins ? (removal ? &twins->removal : &twins->set) : nullptr;
        // Each place that holds a date gets its own date moved, with its zone, fraction and
        // precision. Of the places without one only the Exif date the stage names gets the
        // stage's date (the capture date moved): a shift makes no new copies in XMP or IPTC.
        const bool moves = shift && !removal && twinsOfDate(twins);
        // The PNG texts that copy one of the tags follow it, wherever the photo has them.
        auto copyRule = [&](const QByteArray &group, const QByteArray &name, Form form) {
            CopyRule rule{group, name, {}, twinsOfDate(twins), moves};
            if (!removal && form != Form::Removed)
                for (const QByteArray &value : change.values)
                    rule.values.append(rule.date ? value : formed(value, form).value_or(value));
            m_copyRules.append(rule);
        };
        if (!targets || targets->empty()) {
            const qsizetype colon = change.name.lastIndexOf(':');
            copyRule(colon < 0 ? QByteArray() : change.name.left(colon), change.name.mid(colon + 1), Form::Same);
        } else {
            // A place the tool cannot write is no copy that a set value goes to.
            for (const TwinTarget &target : *targets)
                if (target.route != Route::PngText && (removal || target.form != Form::Removed))
                    copyRule(target.group, target.name, target.form);
        }
        if (!targets || targets->empty()) {
            // A tag the table does not know goes as it was named.
            const qsizetype colon = change.name.lastIndexOf(':');
            add(colon < 0 ? QByteArray() : change.name.left(colon), change.name.mid(colon + 1),
                removal ? QList<QByteArray>() : change.values);
            continue;
        }
        for (const TwinTarget &target : *targets) {
            const QByteArray group(target.group);
            const QByteArray name(target.name);
            if (!holds(group) || (target.onlyWherePresent && !present(group, name, target.route)))
                continue;
            if (removal || target.form == Form::Removed) {
                add(group, name, {}, target.route);
                continue;
            }
            if (target.route == Route::PngText) {
                // Changed chunk by chunk, each from its own text (pngTextChange()).
                add(group, name, change.values, target.route, twinsOfDate(twins), moves);
                continue;
            }
            if (moves) {
                const MovedPlace place = movedPlace(before, group, name, target.form, target.route, *shift);
                if (place.value) {
                    add(group, name, {*place.value}, target.route);
                    for (const auto &[companion, value] : place.beside)
                        add(group, companion, {value});
                    if (place.zoneless && !m_zonelessIptcTimes.contains(name))
                        m_zonelessIptcTimes.append(name);
                } else if (!place.held && familyZero(group) == "EXIF") {
                    // A copy the shift makes follows the capture date the photo holds; without
                    // one (the file's date stands in) it takes the stage's date.
                    if (!followed) {
                        add(group, name, change.values);
                    } else if (const MovedPlace copy = followingPlace(before, group, name, *followed, *shift); copy.value) {
                        add(group, name, {*copy.value});
                        for (const auto &[companion, value] : copy.beside)
                            add(group, companion, {value});
                    }
                }
                continue;
            }
            if (target.form == Form::Semicolons || target.form == Form::Commas) {
                add(group, name, {change.values.join(target.form == Form::Semicolons ? ";" : ", ")});
                continue;
            }
            if (target.form == Form::MwgLevels) {
                // One deletion per keyword of the photo's that is no longer one, from each level
                // that names it, one addition of each keyword the tree lacks (see
                // Form::MwgLevels). A node that was no keyword of the photo (a category above
                // its keywords) stays.
                auto lower = [](const QByteArray &text) { return QString::fromUtf8(text.trimmed()).toLower(); };
                QStringList wanted, held, old;
                for (const QByteArray &keyword : change.values)
                    wanted << lower(keyword);
                for (const TagInfo &tag : before)
                    if ((inGroup(tag, "IPTC") && tag.name == "Keywords") || (inGroup(tag, "XMP-dc") && tag.name == "Subject"))
                        for (const QByteArray &keyword : tag.value.split(','))
                            old << lower(keyword);
                const QList<QList<QByteArray>> levels = mwgLevels(before, group);
                for (qsizetype level = 0; level < levels.size(); ++level) {
                    QList<QByteArray> gone;
                    for (const QByteArray &item : levels.at(level)) {
                        held << lower(item);
                        if (old.contains(lower(item)) && !wanted.contains(lower(item)))
                            gone << item;
                    }
                    if (!gone.isEmpty())
                        add(group, kMwgLevel + QByteArray::number(level + 1) + '-', gone);
                }
                QList<QByteArray> added;
                for (const QByteArray &keyword : change.values)
                    if (!held.contains(lower(keyword)))
                        added << keyword;
                if (!added.isEmpty())
                    add(group, kMwgLevel + QByteArray("1+"), added);
                continue;
            }
            if (target.form == Form::AcdseeCategories) {
                if (const TagInfo *stored = storedTag(before, group, name))
                    add(group, name, {followingCategories(stored->value, change.values)});
                continue;
            }
            if (target.form == Form::SlashPaths || target.form == Form::BarPaths) {
                QList<QByteArray> items;
                if (const TagInfo *listed = storedTag(pathLists, group, name))
                    items = listed->value.split(kPathItemSeparator);
                else if (const TagInfo *stored = storedTag(before, group, name); stored && !stored->value.isEmpty())
                    items = stored->value.split(','); // the items as the usual reading joins them
                add(group, name, followingPaths(items, change.values, target.form == Form::SlashPaths ? '/' : '|'));
                continue;
            }
            QList<QByteArray> values;
            for (const QByteArray &value : change.values)
                if (const std::optional<QByteArray> made = formed(value, target.form))
                    values.append(*made);
            // Written into the packet as it is, a date takes the form of the one it replaces.
            if (target.route == Route::XmpPacket && values.size() == 1)
                if (const TagInfo *stored = storedTag(before, group, name))
                    if (const std::optional<StoredDate> old = StoredDate::parse(stored->value))
                        if (const std::optional<StoredDate> set = old->reading(values.first()))
                            values.first() = set->storedFormText();
            if (values.size() == change.values.size())
                add(group, name, values, target.route);
        }
    }

    // Each kind of private data removed takes the copies only its table knows (a location's
    // coordinates, Windows' copies of the IPTC texts), where the photo has them and no change
    // names the same place.
    for (const RemovedKind &kind : removedKinds()) {
        if (!m_removedCategories.contains(kind.key))
            continue;
        for (const TwinTarget &copy : kind.copies) {
            const bool named = std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
                return target.group.compare(copy.group, Qt::CaseInsensitive) == 0 &&
                       target.name.compare(copy.name, Qt::CaseInsensitive) == 0;
            });
            if (!named && holds(copy.group) && present(copy.group, copy.name))
                add(copy.group, copy.name, {});
        }
    }

    // A tag removed without a group goes from every group the tool finds it in, but the
    // thumbnail's IFD (IFD1), where cameras keep a second make, model, software and date, must
    // be named.
    QList<QByteArray> thumbnailRemovals;
    for (const Target &target : m_targets) {
        if (!target.values.isEmpty() || !target.group.isEmpty() || target.name == "all")
            continue;
        if (present("IFD1", target.name) && holds("IFD1"))
            thumbnailRemovals.append(target.name);
    }
    for (const QByteArray &name : thumbnailRemovals)
        add("IFD1", name, {});

    // A directory the edit writes into keeps telling the truth about what it holds. The tool
    // gives a directory it creates the current versions, but leaves the version of one that is
    // there as it is.
    auto setsTag = [&](const QByteArray &name) {
        return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return !target.values.isEmpty() && target.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    // An Exif directory of an older version that gets a tag a later version of the standard
    // brought (the owner's name of EXIF 2.3, the zones of 2.31) is raised to that version, never
    // lowered. One without a version is left so: it does not claim an older standard.
    int neededVersion = 0;
    for (const Target &target : m_targets) {
        const bool exifDirectory = target.group.isEmpty() || target.group.compare("EXIF", Qt::CaseInsensitive) == 0 ||
                                   target.group.compare("ExifIFD", Qt::CaseInsensitive) == 0;
        if (!target.values.isEmpty() && exifDirectory)
            neededVersion = std::max(neededVersion, exifVersionNeeded(target.name));
    }
    if (const TagInfo *version = storedTag(before, "ExifIFD", "ExifVersion");
        neededVersion > 0 && version && !setsTag("ExifVersion")) {
        bool ok = false;
        const int held = (version->num.isEmpty() ? version->value : version->num).trimmed().toInt(&ok);
        if (ok && held < neededVersion)
            add("ExifIFD", "ExifVersion", {QByteArray::number(neededVersion).rightJustified(4, '0')});
    }
    // A GPS directory without its version (which readers need to read its tags) gets the one the
    // tool gives a new directory when the edit writes into it.
    const bool writesGps = std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
        return !target.values.isEmpty() && target.group.compare("GPS", Qt::CaseInsensitive) == 0;
    });
    if (writesGps && !storedTag(before, "GPS", "GPSVersionID") && !setsTag("GPSVersionID"))
        add("GPS", "GPSVersionID", {kGpsVersion});

    for (const Target &target : m_targets) {
        // A PNG text goes in its own chunk; a value the tool has no name for, in the packet.
        if (target.route == Route::PngText || (target.route == Route::XmpPacket && !target.values.isEmpty()))
            continue;
        const QByteArray name = target.group.isEmpty() ? target.name : target.group + ':' + target.name;
        QList<TagInfo> assignments;
        if (target.values.isEmpty()) {
            TagInfo tag;
            tag.name = name;
            assignments.append(tag);
        }
        for (const QByteArray &value : target.values) {
            TagInfo tag;
            tag.name = name;
            tag.value = value;
            assignments.append(tag);
        }
        m_tags += assignments;
        if (!(target.values.isEmpty() && isXmpNamespace(target.group) && !isStructureField(target.group, target.name)))
            m_tagsBesideXmpRemovals += assignments;
    }
    // A directory the tool creates, or rewrites while it holds nothing (an empty IFD0 beside a
    // thumbnail's IFD1, which any removal in EXIF rewrites), gets the tags the EXIF standard
    // asks of each, with values of the tool's own: a resolution that may contradict the photo's
    // own (a PNG's, the thumbnail's), a colour space "Uncalibrated" that tells readers the
    // colours are not sRGB. Deleted in the same command, they are never written; a deletion of
    // a tag the photo does not hold changes nothing else, so every command on the photo may
    // carry them. The versions stay: a directory without one is not read as EXIF.
    for (const ToolDefault &entry : kToolDefaults) {
        if (entry.version || familyZero(entry.group) == "IPTC" || !holds(entry.group))
            continue;
        const QByteArray group(entry.group);
        const QByteArray name(entry.name);
        const bool held = present(group, name);
        const bool asked = std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return !target.values.isEmpty() && target.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (held || asked)
            continue;
        TagInfo deletion;
        deletion.name = group + ':' + name;
        m_withheldDefaults.append(deletion);
    }
    // The required tags the photo holds, written again as they are so that a deletion beside
    // them never takes their directory (see keptRequiredTags()): only where the edit may leave
    // an EXIF directory with nothing else, since the numerical form is not always the stored
    // value (a resolution of 28.34645653 written back is another fraction). A directory holding
    // anything the edit neither removes nor counts as required, an image's own layout in a
    // TIFF's IFD0, stays as it is.
    auto required = [](const TagInfo &tag) {
        return std::any_of(std::begin(kToolDefaults), std::end(kToolDefaults), [&](const ToolDefault &entry) {
            return tag.group[1].compare(entry.group, Qt::CaseInsensitive) == 0 && tag.name.compare(entry.name, Qt::CaseInsensitive) == 0;
        });
    };
    const bool removesDates = m_removedCategories.contains(kCaptureDate);
    auto removable = [&](const TagInfo &tag) {
        if (removesDates && std::any_of(std::begin(kDatePlaces), std::end(kDatePlaces), [&](const DatePlace &place) {
                return familyZero(place.group) == "EXIF" && inGroup(tag, place.group) && namedAs(tag, place.name);
            }))
            return true;
        return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return target.values.isEmpty() && target.route == Route::Tool && inGroup(tag, target.group) && namedAs(tag, target.name);
        });
    };
    auto exifDirectory = [](const TagInfo &tag) { return tag.group[0] == "EXIF"; };
    const bool removesFromExif = std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
        return exifDirectory(tag) && !isDerived(tag, false) && removable(tag);
    });
    auto atRisk = [&](const QByteArray &directory) {
        return removesFromExif && std::all_of(before.begin(), before.end(), [&](const TagInfo &tag) {
                   return !exifDirectory(tag) || tag.group[1].compare(directory, Qt::CaseInsensitive) != 0 ||
                          required(tag) || removable(tag);
               });
    };
    for (const ToolDefault &entry : kToolDefaults) {
        if (familyZero(entry.group) == "IPTC" || !atRisk(entry.group))
            continue;
        const TagInfo *held = storedTag(before, entry.group, entry.name);
        if (!held || held->num.trimmed().isEmpty())
            continue;
        const bool named = std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return target.route == Route::Tool && inGroup(*held, target.group) && namedAs(*held, target.name);
        });
        if (named)
            continue;
        TagInfo kept;
        kept.name = QByteArray(entry.group) + ':' + entry.name;
        kept.num = held->num.trimmed();
        m_keptRequired.append(kept);
    }
    // The PNG texts that copy a tag the plan changes.
    m_changesPngCopies = fileType == "PNG" && std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
        if (tag.group[0] != "PNG" || namesATag(tag.id).isEmpty())
            return false;
        platform::PngText text;
        text.keyword = tag.id;
        text.text = QString::fromUtf8(tag.value);
        return pngTextChange(text).kind != platform::PngTextChange::Keep;
    });
    // A removal of a whole group the reading may not list in full, where the photo may hold any
    // of it (a maker note, only in an Exif directory): a photo without one loses no data that
    // no tag shows.
    auto listedWhole = [](const QByteArray &group) {
        const QByteArray family = familyZero(group);
        return family == "XMP" || family == "IPTC" || group.compare("GPS", Qt::CaseInsensitive) == 0;
    };
    m_removesUnlistedData = std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
        if (!target.values.isEmpty() || target.name != "all" || listedWhole(target.group))
            return false;
        const bool makerNote = target.group.compare("MakerNotes", Qt::CaseInsensitive) == 0;
        // One the tool cannot decode may show no tag: a maker note lives in the Exif directory.
        return std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
            return inGroup(tag, target.group) || (makerNote && (tag.name.startsWith("MakerNote") || tag.group[1] == "ExifIFD"));
        });
    });
    // Removals of what the photo does not hold: the tool would at most lay the file out anew.
    // Every tag read counts here, the file's own (a JPEG comment) and worked-out ones too.
    m_changesNothing = !removesUnlistedData() && !m_targets.isEmpty() && !m_changesPngCopies &&
                       std::all_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
                           return target.values.isEmpty() && !present(target.group, target.name, target.route);
                       });

    // The moments the photo was taken, as it holds them and as this edit sets them.
    auto noteMoment = [this](const QByteArray &moment) {
        if (!moment.isEmpty() && !m_captureMoments.contains(moment))
            m_captureMoments.append(moment);
    };
    auto valueOf = [&before](const char *group, const char *name) {
        for (const TagInfo &tag : before)
            if (inGroup(tag, group) && tag.name == name)
                return tag.value;
        return QByteArray();
    };
    for (const TagInfo &tag : before) {
        if (isDerived(tag, false) || tag.group[0] == "IPTC")
            continue;
        if (tag.name == "DateTimeOriginal" || tag.name == "CreateDate" || tag.name == "DateTimeDigitized" ||
            (tag.name == "DateCreated" && inGroup(tag, "XMP-photoshop")))
            noteMoment(exifMoment(tag.value));
    }
    for (const auto &[dateTag, timeTag] : {std::pair{"DateCreated", "TimeCreated"},
                                           std::pair{"DigitalCreationDate", "DigitalCreationTime"}}) {
        const QByteArray date = exifMoment(valueOf("IPTC", dateTag));
        const QByteArray time = valueOf("IPTC", timeTag);
        if (date.size() == 10)
            noteMoment(time.size() >= 8 ? exifMoment(date + ' ' + time.left(8)) : date);
    }
    for (const Target &target : m_targets)
        if (!target.values.isEmpty() && (target.name == "DateTimeOriginal" || target.name == "CreateDate"))
            noteMoment(exifMoment(target.values.first()));

    m_options = "-m\n";
    // Replaced only where it matched the photo's IPTC before the command: a digest that was
    // already stale stays as it was, and none is created. With the IPTC record removed (and
    // nothing written to IPTC again) it describes nothing and goes too.
    const bool removesIPTC = std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
        return target.values.isEmpty() && target.name == "all" && familyZero(target.group) == "IPTC";
    });
    // A digest beside no IPTC record (all zeros, as some programs store it) is stale against
    // nothing; once the edit writes a record, it is made to describe that record, so that the
    // photo does not start to claim that its IPTC changed behind the XMP's back. The tool's
    // renewal of a current digest finds no old record to compare it with, so it is renewed outright.
    const bool writesIPTC = std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
        return !target.values.isEmpty() && familyZero(target.group) == "IPTC";
    });
    m_valueOptions = m_options;
    if (hasDigest) {
        const QByteArray digestOptions =
            removesIPTC && !setsIPTC() ? "-Photoshop:IPTCDigest=\n" : "-IPTCDigest-=old\n-IPTCDigest=new\n";
        m_options += digestOptions;
        // Only the command that writes the values: given to a command that writes no record, the
        // tool would delete the digest.
        m_valueOptions += !hasIPTC && writesIPTC ? QByteArray("-IPTCDigest=new\n") : digestOptions;
    }
}

void MCMetadataWritePlan::add(const QByteArray &group, const QByteArray &name, const QList<QByteArray> &values, Route route,
                              bool date, bool shifted)
{
    // One assignment per place: the later value wins and keeps the place's first position
    // (list items assigned twice would be stored twice).
    for (Target &target : m_targets) {
        if (target.group.compare(group, Qt::CaseInsensitive) == 0 && target.name.compare(name, Qt::CaseInsensitive) == 0) {
            target.values = values;
            target.route = route;
            target.date = date;
            target.shifted = shifted;
            return;
        }
    }
    m_targets.append({group, name, values, route, date, shifted});
}

namespace {

// The namespaces of the tool's XMP groups by group name in lower case.
const QList<QPair<QByteArray, QString>> &xmpNamespaces()
{
    // The namespaces of the tool's XMP groups (its group names are not always the prefixes
    // programs write: "xap" for the xmp namespace, "MicrosoftPhoto" for the microsoft one). A
    // namespace the tool does not know it names after the prefix in the packet.
    static const QList<QPair<QByteArray, QString>> namespaces = {
        {"xmp-exif", QStringLiteral("http://ns.adobe.com/exif/1.0/")},
        {"xmp-tiff", QStringLiteral("http://ns.adobe.com/tiff/1.0/")},
        {"xmp-aux", QStringLiteral("http://ns.adobe.com/exif/1.0/aux/")},
        {"xmp-exifex", QStringLiteral("http://cipa.jp/exif/1.0/")},
        {"xmp-dc", QStringLiteral("http://purl.org/dc/elements/1.1/")},
        {"xmp-xmp", QStringLiteral("http://ns.adobe.com/xap/1.0/")},
        {"xmp-xmpmm", QStringLiteral("http://ns.adobe.com/xap/1.0/mm/")},
        {"xmp-xmprights", QStringLiteral("http://ns.adobe.com/xap/1.0/rights/")},
        {"xmp-photoshop", QStringLiteral("http://ns.adobe.com/photoshop/1.0/")},
        {"xmp-iptccore", QStringLiteral("http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/")},
        {"xmp-iptcext", QStringLiteral("http://iptc.org/std/Iptc4xmpExt/2008-02-29/")},
        {"xmp-digikam", QStringLiteral("http://www.digikam.org/ns/1.0/")},
        {"xmp-microsoft", QStringLiteral("http://ns.microsoft.com/photo/1.0/")},
        {"xmp-lr", QStringLiteral("http://ns.adobe.com/lightroom/1.0/")},
        {"xmp-acdsee", QStringLiteral("http://ns.acdsee.com/iptc/1.0/")},
        {"xmp-crs", QStringLiteral("http://ns.adobe.com/camera-raw-settings/1.0/")},
    };
    return namespaces;
}

// The packet's property of a tag of that XMP group and name (the name it has in the packet);
// nothing for a group that is no namespace.
std::optional<platform::XmpPropertyPattern> xmpPropertyOf(const QByteArray &groupName, const QByteArray &property)
{
    platform::XmpPropertyPattern pattern;
    pattern.name = QString::fromUtf8(property);
    const QByteArray group = groupName.toLower();
    const auto &namespaces = xmpNamespaces();
    const auto known = std::find_if(namespaces.begin(), namespaces.end(),
                                    [&](const QPair<QByteArray, QString> &entry) { return entry.first == group; });
    if (known != namespaces.end())
        pattern.namespaceURI = known->second;
    else if (isXmpNamespace(groupName))
        pattern.prefix = QString::fromUtf8(groupName.mid(4));
    else
        return std::nullopt;
    return pattern;
}

} // namespace

QList<platform::XmpPropertyText> MCMetadataWritePlan::xmpReplacements() const
{
    QList<platform::XmpPropertyText> replacements;
    for (const Target &target : m_targets)
        if (target.route == Route::XmpPacket && !target.values.isEmpty())
            if (const std::optional<platform::XmpPropertyPattern> property = xmpPropertyOf(target.group, target.name))
                // A date keeps the form the packet stores it in (see storedFormText()): the
                // tool's reading gives no sign of it.
                replacements.append({*property, QString::fromUtf8(target.values.join(", ")),
                                     target.values.size() == 1 && StoredDate::parse(target.values.first())});
    return replacements;
}

QList<platform::XmpPropertyPattern> MCMetadataWritePlan::xmpRemovals(const QList<TagInfo> &before) const
{
    QList<platform::XmpPropertyPattern> patterns;
    for (const Target &target : m_targets) {
        // The whole XMP goes through the tool, which drops the packet.
        if (!target.values.isEmpty() || (target.name == "all" && !isXmpNamespace(target.group)) ||
            isStructureField(target.group, target.name))
            continue;
        for (const TagInfo &tag : before) {
            // The tool names a property after its own schema ("ModifyDate" for tiff:DateTime);
            // its identifier is the property's name in the packet.
            const QByteArray property = tag.id.isEmpty() ? tag.name : tag.id;
            if (tag.group[0] != "XMP" || !inGroup(tag, target.group) ||
                !(namedAs(tag, target.name) || property.compare(target.name, Qt::CaseInsensitive) == 0))
                continue;
            const std::optional<platform::XmpPropertyPattern> found = xmpPropertyOf(tag.group[1], property);
            if (!found)
                continue;
            const platform::XmpPropertyPattern &pattern = *found;
            const bool listed = std::any_of(patterns.begin(), patterns.end(), [&](const platform::XmpPropertyPattern &p) {
                return p.namespaceURI == pattern.namespaceURI && p.prefix == pattern.prefix &&
                       p.name.compare(pattern.name, Qt::CaseInsensitive) == 0;
            });
            if (!listed)
                patterns.append(pattern);
        }
    }
    return patterns;
}

bool MCMetadataWritePlan::removesMakerNote() const
{
    return std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
        return target.values.isEmpty() && target.group.compare("MakerNotes", Qt::CaseInsensitive) == 0;
    });
}

bool MCMetadataWritePlan::removesUnlistedData() const { return m_removesUnlistedData; }

bool MCMetadataWritePlan::setsIPTC() const
{
    return std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
        return !target.values.isEmpty() && (target.group.isEmpty() || familyZero(target.group) == "IPTC");
    });
}

QString MCMetadataWritePlan::shortfall(const QList<TagInfo> &after) const
{
    QStringList missing;
    QStringList remaining;
    auto note = [](QStringList &list, const QString &text) {
        if (!list.contains(text))
            list.append(text);
    };
    // Whether a later target sets this tag again (after a removal of its group, say).
    auto setLater = [&](qsizetype index, const TagInfo &tag) {
        for (qsizetype j = index + 1; j < m_targets.size(); ++j) {
            const Target &later = m_targets.at(j);
            if (!later.values.isEmpty() && inGroup(tag, later.group) && namedAs(tag, later.name))
                return true;
        }
        return false;
    };
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        const Target &target = m_targets.at(i);
        if (target.route == Route::PngText)
            continue; // read from the chunks themselves
        if (target.values.isEmpty()) {
            // The maker note's own copies of tags are not removed one by one, but a removal of
            // the maker note itself must leave none of its tags.
            const bool removesMakerNote = target.group.compare("MakerNotes", Qt::CaseInsensitive) == 0;
            for (const TagInfo &tag : after) {
                const bool checked = !isDerived(tag, true) || (removesMakerNote && tag.group[0] == "MakerNotes");
                // A blank value (an empty list other programs leave, read as its white space)
                // tells nothing, and the tool cannot remove what it ignores.
                if (!tag.value.trimmed().isEmpty() && checked && !isFileFact(tag) && inGroup(tag, target.group) &&
                    namedAs(tag, target.name) && !setLater(i, tag))
                    note(remaining, describe(tag.name, tag.group[0]));
            }
            continue;
        }
        // A keyword added to a level of a list (name+) must be among its items, one taken out
        // (name-) among none.
        if (target.name.endsWith('+') || target.name.endsWith('-')) {
            const bool adds = target.name.endsWith('+');
            const QByteArray list = target.name.chopped(1);
            QStringList items;
            for (const TagInfo &tag : after)
                if (!isDerived(tag, false) && inGroup(tag, target.group) && namedAs(tag, list))
                    for (const QByteArray &item : tag.value.split(','))
                        items << QString::fromUtf8(item.trimmed()).toLower();
            for (const QByteArray &value : target.values)
                if (items.contains(QString::fromUtf8(value.trimmed()).toLower()) != adds)
                    note(adds ? missing : remaining, describe(list, target.group));
            continue;
        }
        const QByteArray expected = target.values.join(", ");
        // A time kept without a zone must have none (the tool gives every IPTC time it writes one).
        const bool exact = familyZero(target.group) == "IPTC" && m_zonelessIptcTimes.contains(target.name);
        const bool arrived = std::any_of(after.begin(), after.end(), [&](const TagInfo &tag) {
            return !isDerived(tag, false) && inGroup(tag, target.group) && namedAs(tag, target.name) &&
                   (exact ? tag.value == expected : sameValue(expected, tag));
        });
        if (!arrived)
            note(missing, describe(target.name, target.group));
    }
    return shortfallSentences(missing, remaining);
}

namespace {

// Texts a photographer writes, which may name a place or a person without being a copy of the
// position or the owner.
bool isUserText(const QByteArray &name)
{
    static const char *const names[] = {
        "ImageDescription", "Caption-Abstract", "Description", "UserComment",   "Comment",        "XPComment",
        "XPTitle",          "XPSubject",        "XPKeywords",  "Keywords",      "Subject",        "Title",
        "ObjectName",       "Headline",         "Instructions", "SpecialInstructions", "HierarchicalSubject",
        "TagsList",         "CatalogSets",      "LastKeywordXMP", "LastKeywordIPTC", "WeightedFlatSubject",
        "Categories",       "Label",            "PersonInImage", "Caption",      "Notes",           "Event",
    };
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char *userText) { return name.compare(userText, Qt::CaseInsensitive) == 0; });
}

// The name a tag read goes by: a PNG text by the tag its keyword names, where it names one.
QByteArray nameOf(const TagInfo &tag)
{
    if (tag.group[0] == "PNG")
        if (const std::optional<PngTagCopy> copy = pngTagCopy(tag.id))
            return copy->name;
    return tag.name;
}

// The coordinates, in degrees without their sign, that a value gives in the forms programs
// store them: rationals ("56/1, 9/1, 10791/500"), XMP's degrees and minutes with the direction
// ("56,9.3597N"), the tool's print ("56 deg 9' 21.58\" N") or decimal degrees with at least four
// decimals (or any decimals, with `anyDecimal`, for a tag named as a coordinate).
QList<double> coordinatesIn(const QByteArray &value, bool anyDecimal)
{
    static const QRegularExpression rationals(
        QStringLiteral("^(\\d+)/(\\d+),\\s*(\\d+)/(\\d+),\\s*(\\d+)/(\\d+)$"));
    static const QRegularExpression xmp(QStringLiteral("^(\\d+),(\\d+(?:\\.\\d+)?)(?:,(\\d+(?:\\.\\d+)?))?[NSEW]$"));
    static const QRegularExpression printed(QStringLiteral("^(\\d+) deg (\\d+)' (\\d+(?:\\.\\d+)?)\"(?: [NSEW])?$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+\\.(\\d+)$"));
    const QString text = QString::fromLatin1(value.trimmed());
    QList<double> found;
    if (const QRegularExpressionMatch m = rationals.match(text); m.hasMatch()) {
        double parts[3] = {};
        for (int i = 0; i < 3; ++i) {
            const double denominator = m.captured(2 * i + 2).toDouble();
            if (denominator == 0)
                return {};
            parts[i] = m.captured(2 * i + 1).toDouble() / denominator;
        }
        found << parts[0] + parts[1] / 60 + parts[2] / 3600;
    } else if (const QRegularExpressionMatch m = xmp.match(text); m.hasMatch()) {
        found << m.captured(1).toDouble() + m.captured(2).toDouble() / 60 + m.captured(3).toDouble() / 3600;
    } else if (const QRegularExpressionMatch m = printed.match(text); m.hasMatch()) {
        found << m.captured(1).toDouble() + m.captured(2).toDouble() / 60 + m.captured(3).toDouble() / 3600;
    } else if (const QRegularExpressionMatch m = decimal.match(text); m.hasMatch() && (anyDecimal || m.captured(1).size() >= 4)) {
        found << std::fabs(text.toDouble());
    }
    return found;
}

// The texts a value may stand for: itself, its list items, and a Windows text listed byte by byte.
QStringList textsIn(const TagInfo &tag)
{
    if (const std::optional<QString> windows = ucs2ByteList(tag.value))
        return {windows->trimmed()};
    const QString value = QString::fromUtf8(tag.value).trimmed();
    QStringList texts = {value};
    for (const QString &item : value.split(QRegularExpression(QStringLiteral("\\s*[,;]\\s*")), Qt::SkipEmptyParts))
        texts << item;
    return texts;
}

} // namespace

const QByteArray MCMetadataWritePlan::kRemovedCategoriesKey = "MCMetadataRemovedCategoriesKey";

bool MCMetadataWritePlan::removes() const
{
    return std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) { return target.values.isEmpty(); });
}

QString MCMetadataWritePlan::readableRemovals(const QList<TagInfo> &before, const QList<TagInfo> &after) const
{
    // Whether a target sets a tag of that name (after `index`; anywhere with -1): its new value
    // is no copy of the old one (the read-back of each place it goes to checks it arrived).
    auto setLater = [&](qsizetype index, const QByteArray &name) {
        TagInfo named;
        named.name = name;
        for (qsizetype j = index + 1; j < m_targets.size(); ++j)
            if (!m_targets.at(j).values.isEmpty() && namedAs(named, m_targets.at(j).name))
                return true;
        return false;
    };
    const bool makerNoteGoes = removesMakerNote();
    // The tags a reading lists that can hold a copy: not the file's own facts, nor what the tool
    // works out or adds of its own, nor a maker note the plan keeps.
    auto counted = [&](const TagInfo &tag) {
        if (tag.value.trimmed().isEmpty() || isFileFact(tag) || (tag.group[1] == "XMP-x" && tag.name == "XMPToolkit"))
            return false;
        return !isDerived(tag, true) || (makerNoteGoes && tag.group[0] == "MakerNotes");
    };

    QStringList remaining, places;
    auto note = [&](const QString &what, const TagInfo &tag) {
        // Each tag once, named as it was first found.
        const QString place = QString::fromUtf8(tag.group[1] + ':' + tag.name);
        if (places.contains(place))
            return;
        places << place;
        remaining << QStringLiteral("%1 (%2)").arg(what, place);
    };

    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        const Target &target = m_targets.at(i);
        if (!target.values.isEmpty())
            continue;
        const bool gpsGroup = target.name == "all" && target.group.compare("GPS", Qt::CaseInsensitive) == 0;
        // A tag of the kind removed, by its name wherever it sits.
        for (const TagInfo &tag : after) {
            if (!counted(tag))
                continue;
            const QByteArray name = nameOf(tag);
            const std::optional<PngTagCopy> copy = tag.group[0] == "PNG" ? pngTagCopy(tag.id) : std::nullopt;
            bool kind = false;
            if (target.route == Route::PngText) {
                kind = isPngText(tag, target.name);
            } else if (gpsGroup) {
                kind = name.startsWith("GPS");
            } else if (target.name == "all" && target.group.compare("MakerNotes", Qt::CaseInsensitive) == 0) {
                kind = tag.group[0] == "MakerNotes" || name.startsWith("MakerNote");
            } else if (target.name == "all" && familyZero(target.group) == "XMP" && !isXmpNamespace(target.group)) {
                kind = tag.group[0] == "XMP" || (copy && copy->xmp);
            } else if (target.name == "all" && familyZero(target.group) == "IPTC") {
                kind = tag.group[0] == "IPTC" || (copy && copy->iptc);
            } else if (target.name == "all") {
                kind = inGroup(tag, target.group);
            } else {
                TagInfo named;
                named.name = name;
                kind = namedAs(named, target.name);
            }
            if (kind && !setLater(-1, name))
                note(describe(name, {}), tag);
        }
    }

    // The kinds the photographer chose, each by its own table: a tag that holds one, by its
    // name, and the position, the serial numbers and the owner's name the photo held, by their
    // values.
    auto chosen = [&](const char *key) { return m_removedCategories.contains(key); };
    const std::vector<RemovedKind> &kinds = removedKinds();
    auto kindOf = [&](const char *key) {
        return std::find_if(kinds.begin(), kinds.end(), [&](const RemovedKind &kind) { return qstrcmp(kind.key, key) == 0; });
    };
    for (const RemovedKind &kind : kinds) {
        if (!chosen(kind.key))
            continue;
        for (const TagInfo &tag : after) {
            const QByteArray name = nameOf(tag);
            if (counted(tag) && kind.holds(tag, name) && !setLater(-1, name))
                note(describe(name, {}), tag);
        }
    }
    // Where only the photo's own position goes, the position of what it shows stays.
    const bool shownStays = !chosen(kShownPosition);
    auto ofPosition = [&](const TagInfo &tag, const QByteArray &name) {
        const QByteArray lower = name.toLower();
        if (!lower.contains("gpslatitude") && !lower.contains("gpslongitude"))
            return false;
        return (chosen(kPosition) && kindOf(kPosition)->holds(tag, name)) ||
               (chosen(kShownPosition) && kindOf(kShownPosition)->holds(tag, name));
    };
    // The values removed, as the photo held them, but those the plan sets again.
    QList<double> coordinates, coordinatesSet;
    QStringList serials, owners, ownersSet;
    for (const Target &target : m_targets) {
        TagInfo named;
        named.name = target.name;
        if (target.values.isEmpty())
            continue;
        if (target.name.toLower().startsWith("gpsl"))
            for (const QByteArray &value : target.values)
                coordinatesSet << coordinatesIn(value, true);
        if (namesTheOwner(named, target.name) || target.name == "Creator" || target.name == "Author")
            for (const QByteArray &value : target.values)
                ownersSet << QString::fromUtf8(value).trimmed();
    }
    for (const TagInfo &tag : before) {
        const QByteArray name = nameOf(tag);
        if (ofPosition(tag, name)) {
            for (const QList<double> &found : {coordinatesIn(tag.num, true), coordinatesIn(tag.value, true)})
                for (double coordinate : found)
                    if (std::none_of(coordinatesSet.begin(), coordinatesSet.end(),
                                     [&](double set) { return std::fabs(set - coordinate) < 1e-5; }))
                        coordinates << coordinate;
        }
        const QString value = QString::fromUtf8(tag.value).trimmed();
        if (chosen(kCamera) && namesASerial(name) && value.size() >= 4 &&
            value.contains(QRegularExpression(QStringLiteral("[1-9A-Za-z]"))) && !serials.contains(value))
            serials << value;
        if (chosen(kOwner) && namesTheOwner(tag, name))
            for (const QString &text : textsIn(tag))
                if (text.size() >= 2 && text.contains(QRegularExpression(QStringLiteral("[^\\W\\d_]"))) &&
                    !text.contains(QLatin1Char(',')) && !owners.contains(text, Qt::CaseInsensitive) &&
                    !ownersSet.contains(text, Qt::CaseInsensitive))
                    owners << text;
    }
    if (!coordinates.isEmpty() || !serials.isEmpty() || !owners.isEmpty()) {
        for (const TagInfo &tag : after) {
            const QByteArray name = nameOf(tag);
            if (!counted(tag) || tag.group[0] == "Composite" || isUserText(name))
                continue;
            if (!shownStays || !kindOf(kShownPosition)->holds(tag, name)) {
                for (const QByteArray &value : {tag.value, tag.num}) {
                    const QList<double> found = coordinatesIn(value, false);
                    if (std::any_of(found.begin(), found.end(), [&](double coordinate) {
                            return std::any_of(coordinates.begin(), coordinates.end(),
                                               [&](double removed) { return std::fabs(removed - coordinate) < 1e-5; });
                        }))
                        note(tr("GPS position"), tag);
                }
            }
            const QStringList texts = textsIn(tag);
            if (std::any_of(serials.begin(), serials.end(), [&](const QString &serial) { return texts.contains(serial); }))
                note(tr("camera serial number"), tag);
            if (std::any_of(owners.begin(), owners.end(),
                            [&](const QString &owner) { return texts.contains(owner, Qt::CaseInsensitive); }))
                note(tr("owner"), tag);
        }
    }
    if (remaining.isEmpty())
        return {};
    return tr("These values are still readable in the photo: %1.").arg(remaining.join(QStringLiteral(", ")));
}

QByteArray MCMetadataWritePlan::iptcRecordWithoutZones(const QByteArray &record, const QList<QByteArray> &times)
{
    // The datasets of the application record (2) that hold those times.
    QList<int> datasets;
    for (const auto &dataset : {std::pair{"TimeCreated", 60}, std::pair{"DigitalCreationTime", 63}}) {
        const char *name = dataset.first;
        if (std::any_of(times.begin(), times.end(), [&](const QByteArray &time) { return time.compare(name, Qt::CaseInsensitive) == 0; }))
            datasets.append(dataset.second);
    }
    static const QRegularExpression zoned(QStringLiteral("^\\d{6}[+-]\\d{4}$"));
    const auto *bytes = reinterpret_cast<const uchar *>(record.constData());
    QByteArray result;
    bool changed = false;
    for (qsizetype at = 0; at < record.size();) {
        // Each dataset: the tag marker, the record, the dataset number and the length (two bytes,
        // or with the high bit set the number of bytes that hold it); padding may end the record.
        if (bytes[at] != 0x1c) {
            if (std::any_of(bytes + at, bytes + record.size(), [](uchar byte) { return byte != 0; }))
                return {};
            result += record.mid(at);
            break;
        }
        if (at + 5 > record.size())
            return {};
        qsizetype header = 5;
        quint64 length = qFromBigEndian<quint16>(bytes + at + 3);
        if (length & 0x8000) {
            const qsizetype lengthBytes = qsizetype(length & 0x7fff);
            if (lengthBytes > 4 || at + 5 + lengthBytes > record.size())
                return {};
            length = 0;
            for (qsizetype i = 0; i < lengthBytes; ++i)
                length = length << 8 | bytes[at + 5 + i];
            header += lengthBytes;
        }
        if (length > quint64(record.size() - at - header))
            return {};
        const QByteArray value = record.mid(at + header, qsizetype(length));
        if (bytes[at + 1] == 2 && datasets.contains(bytes[at + 2]) && header == 5 &&
            zoned.match(QString::fromLatin1(value)).hasMatch()) {
            result += record.mid(at, 3) + QByteArray("\0\6", 2) + value.left(6);
            changed = true;
        } else {
            result += record.mid(at, header + qsizetype(length));
        }
        at += header + qsizetype(length);
    }
    return changed ? result : QByteArray();
}

bool MCMetadataWritePlan::deletesCaptureDate(const QString &script)
{
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString argument = line.trimmed().toLower();
        if (argument == QLatin1String("-alldates=") || argument == QLatin1String("-datetimeoriginal="))
            return true;
    }
    return false;
}

bool MCMetadataWritePlan::namesADate(QByteArrayView keyword)
{
    if (const std::optional<PngTagCopy> copy = pngTagCopy(keyword)) {
        TagInfo tag;
        tag.name = copy->name;
        return std::any_of(std::begin(kDatePlaces), std::end(kDatePlaces), [&](const DatePlace &place) {
            return place.route != Route::PngText && namedAs(tag, place.name);
        });
    }
    for (const DatePlace &place : kDatePlaces)
        if (place.route == Route::PngText && keyword.compare(place.name, Qt::CaseInsensitive) == 0)
            return true;
    const QByteArray lower = keyword.toByteArray().toLower();
    return lower.contains("date") || lower.contains("time");
}

QString MCMetadataWritePlan::captureDateRemovalScript()
{
    // The tool's date shortcut takes the three dates from every group it finds them in but the
    // thumbnail's IFD; each other place is named, so that the rest of its group stays as stored.
    QString script = QStringLiteral("%s\n-alldates=\n");
    for (const DatePlace &place : kDatePlaces) {
        const bool byShortcut = place.copyOf && qstrcmp(place.name, place.copyOf) == 0 && qstrcmp(place.group, "IFD1") != 0;
        if (place.route != Route::Tool || byShortcut)
            continue;
        const QString tag = QStringLiteral("-%1:%2").arg(QLatin1String(place.group), QLatin1String(place.name));
        script += place.unknown ? tag + QStringLiteral("#=") + QLatin1String(place.unknown) + QLatin1Char('\n')
                                : tag + QStringLiteral("=\n");
    }
    return script + QStringLiteral("-overwrite_original\n");
}

QStringList MCMetadataWritePlan::captureDateXmpRemovals()
{
    QStringList names;
    for (const DatePlace &place : kDatePlaces)
        if (place.route == Route::XmpPacket)
            names << QStringLiteral("%1:%2").arg(QLatin1String(place.group), QLatin1String(place.name));
    return names;
}

bool MCMetadataWritePlan::changesPngTexts() const
{
    return m_changesPngCopies ||
           std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) { return target.route == Route::PngText; });
}

QByteArray MCMetadataWritePlan::namesATag(QByteArrayView keyword)
{
    const std::optional<PngTagCopy> copy = pngTagCopy(keyword);
    return copy ? copy->name : QByteArray();
}

platform::PngTextChange MCMetadataWritePlan::dateTextChange(const QString &text, const QList<QByteArray> &values,
                                                            bool shifted) const
{
    const std::optional<PngDateText> stored = PngDateText::parse(text);
    std::optional<QString> written;
    if (shifted) {
        // Moved on its own clock, from its own value; a text that is no date stays.
        if (stored && m_shift)
            if (const std::optional<StoredDate> moved = stored->moment.moved(*m_shift, false)) {
                PngDateText result = *stored;
                result.moment = *moved;
                written = result.text();
            }
    } else {
        written = PngDateText::forDate(values.value(0), stored);
    }
    if (!written)
        return {};
    return {platform::PngTextChange::Replace, *written};
}

platform::PngTextChange MCMetadataWritePlan::pngTextChange(const platform::PngText &text) const
{
    for (const Target &target : m_targets) {
        if (target.route != Route::PngText || text.keyword.compare(target.name, Qt::CaseInsensitive) != 0)
            continue;
        if (target.values.isEmpty())
            return {platform::PngTextChange::Remove, {}};
        if (!target.date)
            return {platform::PngTextChange::Replace, QString::fromUtf8(target.values.join(", "))};
        return dateTextChange(text.text, target.values, target.shifted);
    }
    const std::optional<PngTagCopy> copy = pngTagCopy(text.keyword);
    if (!copy)
        return {};
    auto takes = [&](const CopyRule &rule) {
        if (rule.name == "all") {
            const QByteArray family = familyZero(rule.group);
            if (rule.group.compare("GPS", Qt::CaseInsensitive) == 0)
                return copy->name.startsWith("GPS");
            if (rule.group.compare("MakerNotes", Qt::CaseInsensitive) == 0)
                return copy->name.startsWith("MakerNote");
            if (family == "XMP" && !isXmpNamespace(rule.group))
                return copy->xmp;
            return family == "IPTC" && copy->iptc;
        }
        if (rule.name.endsWith('*'))
            return copy->name.toLower().startsWith(rule.name.chopped(1).toLower());
        return copy->name.compare(rule.name, Qt::CaseInsensitive) == 0;
    };
    for (auto rule = m_copyRules.crbegin(); rule != m_copyRules.crend(); ++rule) {
        if (!takes(*rule))
            continue;
        // A position's copies keep forms of their own (rationals, degrees and minutes): a
        // position set goes through its removal, and the old copies with it.
        if (rule->values.isEmpty() || copy->name.startsWith("GPS"))
            return {platform::PngTextChange::Remove, {}};
        if (rule->date)
            return dateTextChange(text.text, rule->values, rule->shifted);
        const bool windows = copy->name.startsWith("XP");
        QString value = QString::fromUtf8(rule->values.join(windows && copy->name == "XPKeywords" ? ";" : ", "));
        // A Windows text listed byte by byte stays so.
        if (windows && ucs2ByteList(text.text.toLatin1()))
            value = ucs2ByteListOf(value);
        return {platform::PngTextChange::Replace, value};
    }
    return {};
}

QString MCMetadataWritePlan::pngTextShortfall(const QList<platform::PngText> &before, const QList<platform::PngText> &after) const
{
    QStringList missing, remaining;
    for (const platform::PngText &text : before) {
        const platform::PngTextChange change = pngTextChange(text);
        if (change.kind == platform::PngTextChange::Keep)
            continue;
        const QString where = describe(text.keyword, "PNG");
        auto sameKeyword = [&](const platform::PngText &other) { return other.keyword.compare(text.keyword, Qt::CaseInsensitive) == 0; };
        if (change.kind == platform::PngTextChange::Remove) {
            if (std::any_of(after.begin(), after.end(), sameKeyword) && !remaining.contains(where))
                remaining << where;
        } else if (std::none_of(after.begin(), after.end(), [&](const platform::PngText &other) {
                       return sameKeyword(other) && other.language == text.language && other.text == change.text;
                   }) &&
                   !missing.contains(where)) {
            missing << where;
        }
    }
    return shortfallSentences(missing, remaining);
}

QString MCMetadataWritePlan::captureDateShortfall(const QList<TagInfo> &after) const
{
    QStringList remaining;
    for (const TagInfo &tag : after) {
        if (isDerived(tag, false) || tag.group[0] == "File")
            continue;
        // A PNG text whose keyword names a date goes whatever moment it holds.
        const bool datedText =
            tag.group[0] == "PNG" && namesADate(tag.id.isEmpty() ? tag.name : tag.id) && !tag.value.trimmed().isEmpty();
        const bool holdsCapture = std::any_of(m_captureMoments.begin(), m_captureMoments.end(),
                                              [&](const QByteArray &moment) { return holdsMoment(tag.value, moment); });
        const QString where = QStringLiteral("%1:%2").arg(QString::fromUtf8(tag.group[1]), QString::fromUtf8(tag.name));
        if ((datedText || holdsCapture) && !remaining.contains(where))
            remaining.append(where);
    }
    if (remaining.isEmpty())
        return {};
    return tr("The capture date is still in the photo: %1.").arg(remaining.join(QStringLiteral(", ")));
}

bool MCMetadataWritePlan::sameMetadata(const QList<TagInfo> &before, const QList<TagInfo> &after, const SameData &sameData)
{
    auto counted = [](const TagInfo &tag) {
        return !isDerived(tag, false) && !isFileFact(tag) && !(tag.group[1] == "XMP-x" && tag.name == "XMPToolkit");
    };
    auto placeOf = [](const TagInfo &tag) { return tag.group[1] + ':' + tag.name; };
    QSet<QByteArray> placesBefore;
    for (const TagInfo &tag : before)
        placesBefore.insert(placeOf(tag));
    // The offset tags of data whose length the reading also gives: compared by the data's bytes.
    auto locates = [&](const TagInfo &tag, const QList<TagInfo> &tags) {
        if (!sameData)
            return false;
        return std::any_of(std::begin(kPlacedData), std::end(kPlacedData), [&](const PlacedData &data) {
            return tag.name == data.offset && std::any_of(tags.begin(), tags.end(), [&](const TagInfo &other) {
                       return other.group[1] == tag.group[1] && other.name == data.length;
                   });
        });
    };
    auto facts = [&](const QList<TagInfo> &tags, bool later) {
        QList<QByteArray> lines;
        for (const TagInfo &tag : tags) {
            if (!counted(tag) || locates(tag, tags))
                continue;
            // A digest the tool computes again over the same IPTC values (laid out anew, or
            // with the record versions it adds): whether there is one counts, not its value.
            if (tag.group[0] == "Photoshop" && tag.name == "IPTCDigest") {
                lines.append(placeOf(tag));
                continue;
            }
            if (later && !placesBefore.contains(placeOf(tag)) && isToolDefault(tag))
                continue;
            lines.append(placeOf(tag) + '=' + tag.value);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    if (facts(before, false) != facts(after, true))
        return false;
    if (!sameData)
        return true;
    // Every piece of placed data: the same length (compared above) and the same bytes, wherever
    // the tool put it.
    auto pieces = [&](const QList<TagInfo> &tags, const char *name) {
        QList<QPair<QByteArray, QList<qint64>>> found; // family 1 group, numbers; in reading order
        for (const TagInfo &tag : tags)
            if (tag.name == name && locates(tag, tags))
                found.append({tag.group[1], numbersOf(tag)});
        return found;
    };
    for (const PlacedData &data : kPlacedData) {
        const auto offsetsBefore = pieces(before, data.offset);
        const auto offsetsAfter = pieces(after, data.offset);
        if (offsetsBefore.size() != offsetsAfter.size())
            return false;
        for (qsizetype i = 0; i < offsetsBefore.size(); ++i) {
            const QByteArray &group = offsetsBefore.at(i).first;
            if (offsetsAfter.at(i).first != group)
                return false;
            // The length of the same group and occurrence.
            QList<qint64> lengths;
            qsizetype occurrence = 0;
            for (qsizetype j = 0; j < i; ++j)
                occurrence += offsetsBefore.at(j).first == group;
            for (const TagInfo &tag : before)
                if (tag.group[1] == group && tag.name == data.length && occurrence-- == 0) {
                    lengths = numbersOf(tag);
                    break;
                }
            const QList<qint64> &starts = offsetsBefore.at(i).second;
            const QList<qint64> &moved = offsetsAfter.at(i).second;
            if (starts.isEmpty() || starts.size() != moved.size() || starts.size() != lengths.size())
                return false;
            for (qsizetype k = 0; k < starts.size(); ++k)
                if (!sameData(starts.at(k), moved.at(k), lengths.at(k)))
                    return false;
        }
    }
    return true;
}

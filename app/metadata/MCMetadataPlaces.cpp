#include "app/metadata/MCMetadataPlaces.h"

#include "platform/imageio/MCMetadataValuePlaces.h"

#include <algorithm>
#include <iterator>

namespace metadataplan {

namespace {

using platform::MetadataForm;
using platform::MetadataPlace;
using platform::MetadataValue;

Form formOf(MetadataForm form)
{
    switch (form) {
    case MetadataForm::Same: return Form::Same;
    case MetadataForm::Commas: return Form::Commas;
    case MetadataForm::Semicolons: return Form::Semicolons;
    case MetadataForm::SlashPaths: return Form::SlashPaths;
    case MetadataForm::BarPaths: return Form::BarPaths;
    case MetadataForm::AcdseeCategories: return Form::AcdseeCategories;
    case MetadataForm::KeywordTree: return Form::KeywordTree;
    case MetadataForm::Removed: return Form::Removed;
    case MetadataForm::DatePart: return Form::DatePart;
    case MetadataForm::TimePart: return Form::TimePart;
    case MetadataForm::Utc: return Form::Utc;
    case MetadataForm::ClockPart: return Form::ClockPart;
    }
    return Form::Same;
}

// How the edit reaches a place: a PNG text in its own chunk; a property the tool has no name for
// in the XMP packet itself, where a value goes to it (one that only goes is removed the usual
// way, which takes it out of the packet too).
Route routeOf(const MetadataPlace &place)
{
    if (qstrcmp(place.group, "PNG") == 0)
        return Route::PngText;
    return place.inPacket && place.form != MetadataForm::Removed ? Route::XmpPacket : Route::Tool;
}

TwinTarget targetOf(const MetadataPlace &place)
{
    return {place.group, place.name, formOf(place.form), place.onlyWherePresent, routeOf(place)};
}

bool isPlace(const MetadataPlace &place, const char *groupAndName)
{
    const QByteArray named(groupAndName);
    const qsizetype colon = named.indexOf(':');
    return named.left(colon).compare(place.group, Qt::CaseInsensitive) == 0 &&
           named.mid(colon + 1).compare(place.name, Qt::CaseInsensitive) == 0;
}

// Which of a value's places a change reaches.
enum class Reach {
    Every,           // all of them
    Itself,          // only the home place it names: the other names of the value are changes of their own
    ItselfAndCopies, // the home place it names and the copies of the value other programs keep
};

// A change the stages name, as a value of the shared table.
struct KeyedValue
{
    const char *key;
    MetadataValue value;
    const char *first = nullptr; // "group:name" of the place it names, which comes first
    Reach reach = Reach::Every;
    bool removalOnly = false;    // only ever removed: a value set goes as it is named
};

const KeyedValue kKeyedValues[] = {
    {"Artist", MetadataValue::Owner},
    {"Copyright", MetadataValue::Copyright},
    {"CopyrightNotice", MetadataValue::Copyright, "IPTC:CopyrightNotice"},
    {"Model", MetadataValue::Model},
    {"OwnerName", MetadataValue::CameraOwner},
    {"Keywords", MetadataValue::Keywords},
    {"XMP-dc:subject", MetadataValue::Keywords, "XMP-dc:Subject"},
    {"DateTimeOriginal", MetadataValue::CaptureDate},
    {"CreateDate", MetadataValue::DigitizedDate},
    {"ModifyDate", MetadataValue::ModifyDate},
    {"ImageDescription", MetadataValue::ImageDescription},
    // The caption, the headline and the title are set in IPTC and XMP apart; the copies other
    // programs keep (Windows', ACDSee's, a PNG's texts) follow the XMP value.
    {"Caption-Abstract", MetadataValue::Caption, "IPTC:Caption-Abstract", Reach::Itself},
    {"XMP-dc:Description", MetadataValue::Caption, "XMP-dc:Description", Reach::ItselfAndCopies},
    {"Headline", MetadataValue::Headline, "IPTC:Headline", Reach::Itself},
    {"XMP-photoshop:Headline", MetadataValue::Headline, "XMP-photoshop:Headline", Reach::ItselfAndCopies},
    {"ObjectName", MetadataValue::Title, "IPTC:ObjectName", Reach::Itself},
    {"XMP-dc:Title", MetadataValue::Title, "XMP-dc:Title", Reach::ItselfAndCopies},
    // The position is set coordinate by coordinate (below), after its removal.
    {"gps:all", MetadataValue::Position, nullptr, Reach::Every, true},
};

// The places of the value a change reaches, the one it names first.
std::vector<MetadataPlace> reachedPlaces(const KeyedValue &keyed)
{
    std::vector<MetadataPlace> places;
    for (const MetadataPlace &place : platform::metadataPlaces(keyed.value)) {
        const bool named = keyed.first && isPlace(place, keyed.first);
        if (keyed.reach == Reach::Itself && !named)
            continue;
        if (keyed.reach == Reach::ItselfAndCopies && !named && !place.onlyWherePresent)
            continue;
        // The coordinates of a location go with the kind of position the photographer removes,
        // as the read-back's kinds tell: a new position of the photo leaves what it shows.
        if (qstrcmp(place.group, "XMP-iptcExt") == 0 && isStructureField(place.group, place.name))
            continue;
        if (named)
            places.insert(places.begin(), place);
        else
            places.push_back(place);
    }
    return places;
}

std::vector<TwinTarget> setTargets(const std::vector<MetadataPlace> &places)
{
    std::vector<TwinTarget> targets;
    for (const MetadataPlace &place : places)
        if (!place.removalOnly)
            targets.push_back(targetOf(place));
    return targets;
}

// A removal takes an EXIF home place's name from every group the tool finds it in (the copies
// of the IFD0 tags in the XMP keep their names), and each place under another name or in a PNG
// text, which the tool does not reach by name. A maker note's date cannot be removed by name.
std::vector<TwinTarget> removalTargets(const std::vector<MetadataPlace> &places)
{
    std::vector<TwinTarget> targets;
    QList<QByteArray> everyGroup;
    for (const MetadataPlace &place : places) {
        if (place.noDate || place.leftByRemoval)
            continue;
        if (qstrcmp(place.group, "EXIF") == 0 && !place.onlyWherePresent) {
            targets.push_back({"", place.name});
            everyGroup.append(place.name);
            continue;
        }
        if (routeOf(place) != Route::PngText && std::any_of(everyGroup.begin(), everyGroup.end(),
                        [&](const QByteArray &name) { return name.compare(place.name, Qt::CaseInsensitive) == 0; }))
            continue;
        TwinTarget target = targetOf(place);
        target.form = Form::Same;
        targets.push_back(target);
    }
    return targets;
}

const std::vector<Twins> &twinTable()
{
    static const std::vector<Twins> table = [] {
        std::vector<Twins> twins;
        for (const KeyedValue &keyed : kKeyedValues) {
            const std::vector<MetadataPlace> places = reachedPlaces(keyed);
            twins.push_back({keyed.key, keyed.removalOnly ? std::vector<TwinTarget>() : setTargets(places), removalTargets(places)});
        }
        // The rating's home is the XMP; the EXIF rating tags (not part of the EXIF standard) and
        // other programs' ratings are kept in step where the photo has them, as a conversion does.
        twins.push_back({"XMP:Rating",
                         {{"XMP-xmp", "Rating"},
                          {"EXIF", "Rating", Form::Same, true},
                          {"EXIF", "RatingPercent", Form::RatingPercent, true},
                          {"XMP-microsoft", "RatingPercent", Form::RatingPercent, true},
                          {"XMP-acdsee", "Rating", Form::Same, true}},
                         {{"", "Rating"}, {"", "RatingPercent"}}});
        // IPTC's location fields and the coordinates, each in the one place the stage names.
        for (const auto &[key, group, name] : {
                 std::tuple{"City", "IPTC", "City"},
                 std::tuple{"Country-PrimaryLocationName", "IPTC", "Country-PrimaryLocationName"},
                 std::tuple{"Province-State", "IPTC", "Province-State"},
                 std::tuple{"Sub-location", "IPTC", "Sub-location"},
                 std::tuple{"GPSLatitude", "GPS", "GPSLatitude"},
                 std::tuple{"GPSLatitudeRef", "GPS", "GPSLatitudeRef"},
                 std::tuple{"GPSLongitude", "GPS", "GPSLongitude"},
                 std::tuple{"GPSLongitudeRef", "GPS", "GPSLongitudeRef"},
                 std::tuple{"XMP:GPSLatitude", "XMP-exif", "GPSLatitude"},
                 std::tuple{"XMP:GPSLongitude", "XMP-exif", "GPSLongitude"},
             }) {
            // The coordinates go from every group the tool finds them in.
            const char *removedFrom = qstrcmp(group, "GPS") == 0 ? "" : group;
            twins.push_back({key, {{group, name}}, {{removedFrom, name}}});
        }
        return twins;
    }();
    return table;
}

// The three dates each copy, and the records of other moments that go with the capture date.
const std::pair<MetadataValue, const char *> kDateValues[] = {
    {MetadataValue::CaptureDate, "DateTimeOriginal"},
    {MetadataValue::DigitizedDate, "CreateDate"},
    {MetadataValue::ModifyDate, "ModifyDate"},
    {MetadataValue::DateRecords, nullptr},
    {MetadataValue::EditHistory, nullptr},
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

} // namespace

const Twins *twinsOf(const QByteArray &key)
{
    for (const Twins &twins : twinTable())
        if (key.compare(twins.key, Qt::CaseInsensitive) == 0)
            return &twins;
    return nullptr;
}

bool twinsOfDate(const Twins *twins)
{
    return twins && (qstrcmp(twins->key, "DateTimeOriginal") == 0 || qstrcmp(twins->key, "CreateDate") == 0 ||
                     qstrcmp(twins->key, "ModifyDate") == 0);
}

std::vector<TwinTarget> pathListPlaces()
{
    std::vector<TwinTarget> places;
    for (const TwinTarget &target : twinsOf("Keywords")->set)
        if (target.form == Form::SlashPaths || target.form == Form::BarPaths)
            places.push_back(target);
    return places;
}

std::optional<MetadataValue> valueOfChange(const QByteArray &key)
{
    for (const KeyedValue &keyed : kKeyedValues)
        if (key.compare(keyed.key, Qt::CaseInsensitive) == 0)
            return keyed.value;
    return std::nullopt;
}

std::span<const DatePlace> datePlaces()
{
    static const std::vector<DatePlace> places = [] {
        std::vector<DatePlace> list;
        for (const auto &[value, copyOf] : kDateValues)
            for (const MetadataPlace &place : platform::metadataPlaces(value))
                list.push_back({place.group, place.name, copyOf, formOf(place.form), place.onlyWherePresent,
                                routeOf(place), place.noDate, place.leftByRemoval});
        return list;
    }();
    return places;
}

bool isMakerNoteSerial(const QByteArray &name)
{
    return name.toLower().endsWith("serialnumber") || name.compare("BackSerial", Qt::CaseInsensitive) == 0;
}

bool isBlankSerial(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    return std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == '0'; });
}

std::span<const ToolDefault> toolDefaults() { return kToolDefaults; }

bool isToolDefault(const TagInfo &tag)
{
    return std::any_of(std::begin(kToolDefaults), std::end(kToolDefaults), [&](const ToolDefault &entry) {
        return tag.group[1] == entry.group && tag.name == entry.name && tag.num == entry.value;
    });
}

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

bool isPngText(const TagInfo &tag, const QByteArray &keyword)
{
    if (tag.group[0] != "PNG" || tag.id.size() < keyword.size())
        return false;
    return tag.id.left(keyword.size()).compare(keyword, Qt::CaseInsensitive) == 0 &&
           (tag.id.size() == keyword.size() || tag.id.at(keyword.size()) == '-');
}

bool badDirectoryRead(const QList<TagInfo> &tags, const QByteArray &group)
{
    const QByteArray warning = "Bad " + group + " directory";
    return !group.isEmpty() && std::any_of(tags.begin(), tags.end(), [&](const TagInfo &tag) {
        return tag.group[0] == "ExifTool" && tag.name == "Warning" && tag.value.trimmed().compare(warning, Qt::CaseInsensitive) == 0;
    });
}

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

bool isFileFact(const TagInfo &tag)
{
    return tag.group[0] == "File" && tag.name != "Comment";
}

bool isStructureField(const QByteArray &group, const QByteArray &name)
{
    if ((group.compare("XMP-iptcExt", Qt::CaseInsensitive) == 0 && name.toLower().startsWith("location")) ||
        group.compare("XMP-mwg-kw", Qt::CaseInsensitive) == 0)
        return true;
    // Any place of the table that is a field of a structure (the creator's contact details),
    // other than those edited in the packet itself (packetFieldOf()).
    for (MetadataValue value : platform::allMetadataValues())
        for (const MetadataPlace &place : platform::metadataPlaces(value))
            if (!place.inPacket && place.exiv2 && QByteArray(place.exiv2).contains('/') &&
                group.compare(place.group, Qt::CaseInsensitive) == 0 && name.compare(place.name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

std::optional<std::pair<QString, QString>> packetFieldOf(const QByteArray &group, const QByteArray &name)
{
    for (MetadataValue value : platform::allMetadataValues())
        for (const MetadataPlace &place : platform::metadataPlaces(value)) {
            if (!place.inPacket || !place.exiv2 || group.compare(place.group, Qt::CaseInsensitive) != 0 ||
                name.compare(place.name, Qt::CaseInsensitive) != 0)
                continue;
            // "Xmp.dwc.dctermsLocation/dwc:decimalLatitude"
            const QString key = QString::fromLatin1(place.exiv2);
            const qsizetype dot = key.indexOf(QLatin1Char('.'), 4), slash = key.indexOf(QLatin1Char('/'));
            if (dot < 0 || slash < dot)
                continue;
            return std::pair{key.mid(dot + 1, slash - dot - 1), key.mid(key.lastIndexOf(QLatin1Char(':')) + 1)};
        }
    return std::nullopt;
}

bool inCopiedBlock(const TagInfo &tag)
{
    // A Photoshop document keeps its own EXIF among its resources; any other file keeps there a
    // copy of another image's.
    return tag.group[0] == "EXIF" && tag.path.contains("-Photoshop-") && !tag.path.startsWith("PSD");
}

const TagInfo *storedTag(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name)
{
    const TagInfo *found = nullptr;
    for (const TagInfo &tag : before) {
        if (name.isEmpty() || isDerived(tag, false) || inCopiedBlock(tag) || !inGroup(tag, group) ||
            tag.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (tag.copyNum == 0 && tag.group[1].compare("IFD1", Qt::CaseInsensitive) != 0)
            return &tag;
        if (!found)
            found = &tag;
    }
    return found;
}

} // namespace metadataplan

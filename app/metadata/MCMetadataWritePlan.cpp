#include "app/metadata/MCMetadataWritePlan.h"

#include "app/metadata/MCMetadataManager.h"
#include "app/metadata/MCMetadataPlaces.h"
#include "app/metadata/MCMetadataReadBack.h"
#include "app/metadata/MCPngTextCopies.h"
#include "app/metadata/MCStoredDates.h"
#include "app/model/MCFileInfo.h"
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace metadataplan;

namespace {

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
    case Form::KeywordTree:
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
    case Form::ClockPart: {
        static const QRegularExpression dateTime(QStringLiteral("^\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}"));
        if (!dateTime.match(QString::fromLatin1(value)).hasMatch())
            return std::nullopt;
        return value.mid(11, 8);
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

// `value` as a clock in UTC keeps it: the wall-clock reading less the offset the photo states
// for its capture (OffsetTimeOriginal), where it states one, else the local zone's at that moment.
std::optional<QByteArray> utcFormed(const QByteArray &value, const QList<TagInfo> &before)
{
    const std::optional<QDateTime> local = MCFileInfo::dateFromExifString(QString::fromLatin1(value.left(19)));
    if (!local)
        return std::nullopt;
    QByteArray stated;
    for (const TagInfo &tag : before)
        if (tag.group[0] == "EXIF" && tag.name == "OffsetTimeOriginal")
            stated = tag.value;
    const QDateTime wall(local->date(), local->time(), Qt::UTC);
    return wall.addSecs(-platform::utcOffsetFor(wall, stated)).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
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

// The levels of the keyword tree a photo holds (see Form::KeywordTree), each as its keywords.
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

// What the plan reads of the photo before it plans: its format, whether it keeps IPTC and a
// digest, and the capture date a shift's new copies follow. The steps of the constructor share it.
struct MCMetadataWritePlan::Photo
{
    const QList<TagInfo> &before;
    const QList<TagInfo> &pathLists;
    QByteArray fileType;
    bool hasIPTC = false;
    bool hasEXIF = false;
    bool hasDigest = false;
    std::optional<StoredDate> followed; // with a shift: the capture date the photo holds
    bool makerNoteGoes = false;         // a change removes the maker note whole

    // Whether a place's group is the maker note or one of its own (a maker's, "Canon"), as the
    // photo holds it.
    bool inMakerNote(const QByteArray &group) const
    {
        return group.compare("MakerNotes", Qt::CaseInsensitive) == 0 ||
               std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
                   return tag.group[0] == "MakerNotes" && tag.group[1].compare(group, Qt::CaseInsensitive) == 0;
               });
    }

    // Where the format has a standard place for the group, or the photo already uses one.
    bool holds(const QByteArray &group) const
    {
        static const QList<QByteArray> iptcFormats = {"JPEG", "TIFF", "PSD", "PSB", "JP2", "JPX", "DNG", "EPS"};
        const QByteArray family = familyZero(group);
        if (family == "IPTC")
            return hasIPTC || iptcFormats.contains(fileType);
        // A GIF has no place for EXIF, nor has a PDF, whose document information and XMP hold
        // what it says of itself, nor a Canon CRW, whose heap keeps the camera's records in a form
        // of its own (its capture date in its own clock, MCMakerClocks). An ISO base media file
        // the tool takes for a movie (an AVIF sequence, a HEIF of a brand it does not know for
        // one) gets no new EXIF, only its XMP.
        if (family == "EXIF")
            return fileType != "GIF" && fileType != "PDF" && fileType != "CRW" &&
                   (hasEXIF || (fileType != "MP4" && fileType != "MOV"));
        return true;
    }
    // Whether the photo holds the tag of that group and name (a PNG text by its keyword).
    bool present(const QByteArray &group, const QByteArray &name, Route route = Route::Tool) const
    {
        return std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
            return route == Route::PngText ? isPngText(tag, name) : inGroup(tag, group) && namedAs(tag, name);
        });
    }
};

MCMetadataWritePlan::MCMetadataWritePlan(const QList<Change> &changes, const QList<TagInfo> &before,
                                         const QList<TagInfo> &pathLists)
{
    Photo photo = readPhoto(before, pathLists);
    readShift(changes);
    if (m_shift)
        photo.followed = heldCaptureDate(before);
    photo.makerNoteGoes = std::any_of(changes.begin(), changes.end(), [](const Change &change) {
        const bool removal = change.values.isEmpty() || (change.values.size() == 1 && change.values.first().isEmpty());
        return removal && change.name.compare("MakerNotes:all", Qt::CaseInsensitive) == 0;
    });
    readRemovedCategories(changes);
    readAddedKeywords(changes);
    noteCopiedDates(changes, before);
    noteReplacedTexts(changes, before);
    for (const Change &change : changes)
        planChange(change, photo);
    planShiftedClockPlaces(changes, photo);
    planEncipheredCompanions(photo);
    planKeptMakerNoteSerials(photo);
    planXmpMakerNotes(photo);
    planRemovedKindCopies(photo);
    planThumbnailRemovals(photo);
    planDirectoryVersions(before);
    makeAssignments();
    planWithheldDefaults(photo);
    planKeptRequiredTags(photo);
    notePngCopies(photo);
    noteUnlistedData(before);
    // Removals of what the photo does not hold: the tool would at most lay the file out anew.
    // Every tag read counts here, the file's own (a JPEG comment) and worked-out ones too.
    m_changesNothing = !removesUnlistedData() && !m_targets.isEmpty() && !m_changesPngCopies &&
                       std::all_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
                           // A directory of the group the tool calls bad may hold what other
                           // readers find (a position exiv2 reads in a GPS directory cut short).
                           return target.values.isEmpty() && !photo.present(target.group, target.name, target.route) &&
                                  !(target.name == "all" && badDirectoryRead(before, target.group));
                       });
    noteCaptureMoments(before);
    makeOptions(photo);
}

MCMetadataWritePlan::Photo MCMetadataWritePlan::readPhoto(const QList<TagInfo> &before, const QList<TagInfo> &pathLists)
{
    Photo photo{before, pathLists};
    QByteArray storedDigest, currentDigest;
    for (const TagInfo &tag : before) {
        if (tag.name == "FileType" && tag.group[0] == "File")
            photo.fileType = tag.value.toUpper();
        photo.hasIPTC = photo.hasIPTC || tag.group[0] == "IPTC";
        photo.hasEXIF = photo.hasEXIF || tag.group[0] == "EXIF";
        photo.hasDigest = photo.hasDigest || tag.name == "IPTCDigest";
        if (tag.name == "IPTCDigest" && tag.group[0] == "Photoshop")
            storedDigest = tag.value;
        if (tag.name == "CurrentIPTCDigest")
            currentDigest = tag.value;
    }
    m_digestCurrent = !storedDigest.isEmpty() && storedDigest == currentDigest;
    return photo;
}

void MCMetadataWritePlan::readShift(const QList<Change> &changes)
{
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
}

void MCMetadataWritePlan::readRemovedCategories(const QList<Change> &changes)
{
    for (const Change &change : changes)
        if (change.name == kRemovedCategoriesKey)
            for (const QByteArray &category : change.values)
                if (!category.isEmpty() && !m_removedCategories.contains(category))
                    m_removedCategories.append(category);
}

void MCMetadataWritePlan::readAddedKeywords(const QList<Change> &changes)
{
    // Keywords added to the photo's: the new ones (see kAddedKeywordsKey).
    for (const Change &change : changes)
        if (change.name == kAddedKeywordsKey) {
            m_addedKeywords.emplace();
            for (const QByteArray &keyword : change.values)
                if (!keyword.isEmpty())
                    m_addedKeywords->append(keyword);
        }
}

void MCMetadataWritePlan::noteCopiedDates(const QList<Change> &changes, const QList<TagInfo> &before)
{
    // A copy of another image's dates (in a Photoshop resource) the tool cannot write: a set or
    // shift would leave it beside the photo's own dates, as another capture date.
    const bool changesDates = std::any_of(changes.begin(), changes.end(), [](const Change &change) {
        return twinsOfDate(twinsOf(change.name)) && !change.values.isEmpty() && !change.values.first().isEmpty();
    });
    for (const TagInfo &tag : changesDates ? before : QList<TagInfo>()) {
        const QByteArray place = tag.group[1] + ':' + tag.name;
        const std::optional<StoredDate> date = inCopiedBlock(tag) ? StoredDate::parse(tag.value.trimmed()) : std::nullopt;
        if (date && date->namesADay() && tag.value.contains(':') && !m_copiedDates.contains(place))
            m_copiedDates << place;
    }
}

void MCMetadataWritePlan::noteReplacedTexts(const QList<Change> &changes, const QList<TagInfo> &before)
{
    // The texts a set replaces (names, the copyright, the caption, headline and title): what
    // the photo held at any place of the value, for the read-back to find wherever it stays.
    static const char *const replacedTexts[] = {"Artist", "Copyright", "CopyrightNotice", "OwnerName", "Caption-Abstract",
                                                "XMP-dc:Description", "ImageDescription", "Headline",
                                                "XMP-photoshop:Headline", "ObjectName", "XMP-dc:Title"};
    for (const Change &change : changes) {
        const Twins *twins = twinsOf(change.name);
        if (!twins || change.values.isEmpty() || change.values.first().isEmpty() ||
            std::none_of(std::begin(replacedTexts), std::end(replacedTexts),
                         [&](const char *name) { return change.name.compare(name, Qt::CaseInsensitive) == 0; }))
            continue;
        ReplacedText replaced;
        replaced.value = valueOfChange(change.name);
        for (const QByteArray &value : change.values)
            replaced.values << QString::fromUtf8(value).trimmed();
        for (const std::vector<TwinTarget> *places : {&twins->set, &twins->removal})
            for (const TwinTarget &place : *places)
                if (place.form == Form::Same)
                    replaced.places.append({QByteArray(place.group), QByteArray(place.name)});
        for (const std::vector<TwinTarget> *places : {&twins->set, &twins->removal})
            for (const TwinTarget &place : *places)
                for (const TagInfo &tag : before)
                    if (!isDerived(tag, false) && place.form == Form::Same && inGroup(tag, place.group) && namedAs(tag, place.name) &&
                        !replaced.old.contains(QString::fromUtf8(tag.value).trimmed()))
                        replaced.old << QString::fromUtf8(tag.value).trimmed();
        m_replacedTexts.append(replaced);
    }
}

void MCMetadataWritePlan::planChange(const Change &change, const Photo &photo)
{
    if (change.name == kMCMetadataCaptureDateShiftKey.toUtf8() || change.name == kRemovedCategoriesKey ||
        change.name == kAddedKeywordsKey)
        return;
    const bool removal = change.values.isEmpty() || (change.values.size() == 1 && change.values.first().isEmpty());
    // The keywords set are the photo's with some added: the copies in a form of their own keep
    // what they hold and gain the added ones.
    const QList<QByteArray> *added =
        m_addedKeywords && !removal && valueOfChange(change.name) == platform::MetadataValue::Keywords ? &*m_addedKeywords : nullptr;
    const Twins *twins = twinsOf(change.name);
    const std::vector<TwinTarget> *targets = twins ? (removal ? &twins->removal : &twins->set) : nullptr;
    // Each place that holds a date gets its own date moved, with its zone, fraction and
    // precision. Of the places without one only the Exif date the stage names gets the
    // stage's date (the capture date moved): a shift makes no new copies in XMP or IPTC.
    const bool moves = m_shift && !removal && twinsOfDate(twins);
    planCopyRules(change, targets, removal, twinsOfDate(twins), moves);
    if (!targets || targets->empty()) {
        // A tag the table does not know goes as it was named.
        const qsizetype colon = change.name.lastIndexOf(':');
        add(colon < 0 ? QByteArray() : change.name.left(colon), change.name.mid(colon + 1),
            removal ? QList<QByteArray>() : change.values);
        return;
    }
    for (const TwinTarget &target : *targets) {
        const QByteArray group(target.group);
        const QByteArray name(target.name);
        if (!photo.holds(group) || (target.onlyWherePresent && !photo.present(group, name, target.route)))
            continue;
        // The stages of a preset are one edit: a value needs no copy in a maker note the same
        // edit removes whole (the camera's removal), and could get none, since the tool makes no
        // maker note, not even one for a tag written in the command that deletes it.
        if (!removal && photo.makerNoteGoes && photo.inMakerNote(group))
            continue;
        if (removal || target.form == Form::Removed)
            add(group, name, {}, target.route);
        else if (target.route == Route::PngText)
            // Changed chunk by chunk, each from its own text (pngTextChange()).
            add(group, name, change.values, target.route, twinsOfDate(twins), moves);
        else if (moves)
            planMovedPlace(change, target, photo);
        else if (target.form == Form::Semicolons || target.form == Form::Commas)
            add(group, name, {change.values.join(target.form == Form::Semicolons ? ";" : ", ")});
        else if (target.form == Form::KeywordTree)
            planKeywordTree(change, group, photo.before, added);
        else if (target.form == Form::AcdseeCategories) {
            const TagInfo *stored = storedTag(photo.before, group, name);
            if (stored && added) {
                const QString categories = platform::acdseeCategoriesWith(QString::fromUtf8(stored->value), utf8Texts(*added));
                if (!categories.isNull()) // a text that is no tree of categories stays
                    add(group, name, {categories.toUtf8()});
            } else if (stored) {
                add(group, name, {followingCategories(stored->value, change.values)});
            }
        } else if (target.form == Form::SlashPaths || target.form == Form::BarPaths)
            planPathList(change, target, photo, added);
        else
            planFormedValues(change, target, photo.before);
    }
}

void MCMetadataWritePlan::planCopyRules(const Change &change, const std::vector<TwinTarget> *targets, bool removal, bool date,
                                        bool moves)
{
    // The PNG texts that copy one of the tags follow it, wherever the photo has them.
    auto copyRule = [&](const QByteArray &group, const QByteArray &name, Form form) {
        CopyRule rule{group, name, {}, date, moves};
        if (!removal && form != Form::Removed)
            for (const QByteArray &value : change.values)
                rule.values.append(rule.date ? value : formed(value, form).value_or(value));
        m_copyRules.append(rule);
    };
    if (!targets || targets->empty()) {
        const qsizetype colon = change.name.lastIndexOf(':');
        copyRule(colon < 0 ? QByteArray() : change.name.left(colon), change.name.mid(colon + 1), Form::Same);
        return;
    }
    // A place the tool cannot write is no copy that a set value goes to.
    for (const TwinTarget &target : *targets)
        if (target.route != Route::PngText && (removal || target.form != Form::Removed))
            copyRule(target.group, target.name, target.form);
}

void MCMetadataWritePlan::planMovedPlace(const Change &change, const TwinTarget &target, const Photo &photo)
{
    const QByteArray group(target.group);
    const QByteArray name(target.name);
    const MovedPlace place = movedPlace(photo.before, group, name, target.form, target.route, *m_shift);
    if (place.value) {
        add(group, name, {*place.value}, target.route);
        for (const auto &[companion, value] : place.beside)
            add(group, companion, {value});
        if (place.zoneless && familyZero(group) == "IPTC" && !m_zonelessIptcTimes.contains(name))
            m_zonelessIptcTimes.append(name);
    } else if (!place.held && familyZero(group) == "EXIF") {
        // A copy the shift makes follows the capture date the photo holds; without
        // one (the file's date stands in) it takes the stage's date.
        if (!photo.followed) {
            add(group, name, change.values);
        } else if (const MovedPlace copy = followingPlace(photo.before, group, name, *photo.followed, *m_shift); copy.value) {
            add(group, name, {*copy.value});
            for (const auto &[companion, value] : copy.beside)
                add(group, companion, {value});
        }
    }
}

void MCMetadataWritePlan::planShiftedClockPlaces(const QList<Change> &changes, const Photo &photo)
{
    // Where the shift writes a date (the photo's own moved, or the file's standing in), the
    // clocks are places of that date and move with it.
    if (!m_shift || std::any_of(changes.begin(), changes.end(), [](const Change &change) { return twinsOfDate(twinsOf(change.name)); }))
        return;
    const Change shift{"DateTimeOriginal", {}};
    const std::vector<platform::MetadataPlace> clocks = platform::makerClockPlaces();
    for (const TwinTarget &target : twinsOf(shift.name)->set) {
        const bool clock = std::any_of(clocks.begin(), clocks.end(), [&](const platform::MetadataPlace &place) {
            return qstrcmp(place.group, target.group) == 0 && qstrcmp(place.name, target.name) == 0;
        });
        if (clock && !photo.makerNoteGoes && photo.present(target.group, target.name, target.route))
            planMovedPlace(shift, target, photo);
    }
}

void MCMetadataWritePlan::planKeywordTree(const Change &change, const QByteArray &group, const QList<TagInfo> &before,
                                          const QList<QByteArray> *added)
{
    // One deletion per keyword of the photo's that is no longer one, from each level
    // that names it, one addition of each keyword the tree lacks (see
    // Form::KeywordTree). A node that was no keyword of the photo (a category above
    // its keywords) stays. Keywords `added` to the photo's take nothing from the tree, and
    // only they are added.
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
            if (old.contains(lower(item)) && !wanted.contains(lower(item)) && !added)
                gone << item;
        }
        if (!gone.isEmpty())
            add(group, kMwgLevel + QByteArray::number(level + 1) + '-', gone);
    }
    QList<QByteArray> missing;
    for (const QByteArray &keyword : added ? *added : change.values)
        if (!held.contains(lower(keyword)))
            missing << keyword;
    if (!missing.isEmpty())
        add(group, kMwgLevel + QByteArray("1+"), missing);
}

void MCMetadataWritePlan::planPathList(const Change &change, const TwinTarget &target, const Photo &photo,
                                       const QList<QByteArray> *added)
{
    const QByteArray group(target.group);
    const QByteArray name(target.name);
    QList<QByteArray> items;
    if (const TagInfo *listed = storedTag(photo.pathLists, group, name))
        items = listed->value.split(kPathItemSeparator);
    else if (const TagInfo *stored = storedTag(photo.before, group, name); stored && !stored->value.isEmpty())
        items = stored->value.split(','); // the items as the usual reading joins them
    const char separator = target.form == Form::SlashPaths ? '/' : '|';
    if (!added) {
        add(group, name, followingPaths(items, change.values, separator));
        return;
    }
    QList<QByteArray> paths;
    for (const QString &path : platform::keywordPathsWith(utf8Texts(items), utf8Texts(*added), QLatin1Char(separator)))
        paths << path.toUtf8();
    add(group, name, paths);
}

void MCMetadataWritePlan::planFormedValues(const Change &change, const TwinTarget &target, const QList<TagInfo> &before)
{
    const QByteArray group(target.group);
    const QByteArray name(target.name);
    QList<QByteArray> values;
    for (const QByteArray &value : change.values)
        if (const std::optional<QByteArray> made = target.form == Form::Utc ? utcFormed(value, before) : formed(value, target.form))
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

void MCMetadataWritePlan::planEncipheredCompanions(const Photo &photo)
{
    // A Pentax enciphers its shutter count with the date and time of its maker note: where they
    // change, the count is written again with its own value, enciphered with the new ones.
    const TagInfo *count = storedTag(photo.before, "Pentax", "ShutterCount");
    if (count && !count->num.trimmed().isEmpty() && std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
            return target.group == "Pentax" && !target.values.isEmpty() && (target.name == "Date" || target.name == "Time");
        }))
        add("Pentax", "ShutterCount", {count->num.trimmed()});
}

void MCMetadataWritePlan::planKeptMakerNoteSerials(const Photo &photo)
{
    // The camera's removal from a photo that keeps its maker note (a camera raw file, which is
    // developed by it) takes the serial numbers the note holds and leaves the rest of the note as
    // the camera wrote it. The tool deletes none of the note's own tags that the note must keep
    // (Canon's serial number is "Permanent"): a number is written as zero, in the numerical form,
    // which every camera's print of the number takes; a text is told to go, and the tool leaves it
    // empty where the note keeps it.
    // One assignment reaches every tag of its group and name (a Nikon note keeps two serial
    // numbers of one name): zero only where each of them is a number.
    if (!m_removedCategories.contains(kCamera) || photo.makerNoteGoes)
        return;
    QList<QPair<QByteArray, QByteArray>> places;
    QList<bool> numbers;
    for (const TagInfo &tag : photo.before) {
        if (tag.group[0] != "MakerNotes" || !isMakerNoteSerial(tag.name) || isBlankSerial(tag.value) || inCopiedBlock(tag))
            continue;
        const QByteArray number = tag.num.trimmed();
        const bool numeric =
            !number.isEmpty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        const QPair<QByteArray, QByteArray> place{tag.group[1], tag.name};
        if (const qsizetype known = places.indexOf(place); known >= 0) {
            numbers[known] = numbers[known] && numeric;
            continue;
        }
        places << place;
        numbers << numeric;
    }
    for (qsizetype i = 0; i < places.size(); ++i)
        add(places[i].first, places[i].second, numbers[i] ? QList<QByteArray>{"0"} : QList<QByteArray>()).numerical = numbers[i];
}

void MCMetadataWritePlan::planXmpMakerNotes(const Photo &photo)
{
    // A maker note a phone keeps in its XMP (Google's HDR+ note) goes with the camera, as every
    // maker note does. The tool has no name for some of them and deletes them only with the
    // whole namespace: the namespace's other properties the photo holds are then written again
    // as they are (the lists of Google's camera namespace item by item). The HDR+ note of a Pixel
    // phone is named in the tool's configuration we start it with (as its motion-photo
    // properties are), so that the rest of the namespace stays as the phone wrote it.
    if (!m_removedCategories.contains(kCamera))
        return;
    static const char *const namedNotes[][2] = {
        {"XMP-exif", "MakerNote"}, {"XMP-GCamera", "HDRPMakerNote"}, {"XMP-GCamera", "HdrPlusMakernote"}};
    QList<QByteArray> wholeGroups;
    for (const TagInfo &tag : photo.before) {
        if (tag.group[0] != "XMP" || !tag.name.toLower().contains("makernote") || isDerived(tag, false))
            continue;
        const bool named = std::any_of(std::begin(namedNotes), std::end(namedNotes), [&](const auto &note) {
            return tag.group[1].compare(note[0], Qt::CaseInsensitive) == 0 && tag.name.compare(note[1], Qt::CaseInsensitive) == 0;
        });
        if (named)
            add(tag.group[1], tag.name, {});
        else if (!wholeGroups.contains(tag.group[1]))
            wholeGroups << tag.group[1];
    }
    for (const QByteArray &group : wholeGroups) {
        add(group, "all", {});
        QList<QByteArray> names;
        for (const TagInfo &tag : photo.before)
            if (tag.group[1] == group && !tag.name.toLower().contains("makernote") && !isDerived(tag, false) &&
                !names.contains(tag.name))
                names << tag.name;
        for (const QByteArray &name : names) {
            const bool list = name == "SpecialTypeID" || name == "DisableAutoCreation";
            QList<QByteArray> values;
            for (const TagInfo &tag : photo.before) {
                const QByteArray held = tag.num.isEmpty() ? tag.value : tag.num;
                if (tag.group[1] == group && tag.name == name)
                    for (const QByteArray &item : list ? held.split(',') : QList<QByteArray>{held})
                        if (!item.trimmed().isEmpty())
                            values << item.trimmed();
            }
            if (!values.isEmpty())
                add(group, name, values).numerical = true;
        }
    }
}

void MCMetadataWritePlan::planRemovedKindCopies(const Photo &photo)
{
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
            if (!named && photo.holds(copy.group) && photo.present(copy.group, copy.name))
                add(copy.group, copy.name, {});
        }
    }
}

void MCMetadataWritePlan::planThumbnailRemovals(const Photo &photo)
{
    // A tag removed without a group goes from every group the tool finds it in, but the
    // thumbnail's IFD (IFD1), where cameras keep a second make, model, software and date, must
    // be named.
    QList<QByteArray> thumbnailRemovals;
    for (const Target &target : m_targets) {
        if (!target.values.isEmpty() || !target.group.isEmpty() || target.name == "all")
            continue;
        if (photo.present("IFD1", target.name) && photo.holds("IFD1"))
            thumbnailRemovals.append(target.name);
    }
    for (const QByteArray &name : thumbnailRemovals)
        add("IFD1", name, {});
}

void MCMetadataWritePlan::planDirectoryVersions(const QList<TagInfo> &before)
{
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
}

void MCMetadataWritePlan::makeAssignments()
{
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
            (target.numerical ? tag.num : tag.value) = value;
            assignments.append(tag);
        }
        m_tags += assignments;
        if (!(target.values.isEmpty() && isXmpNamespace(target.group) && !isStructureField(target.group, target.name)))
            m_tagsBesideXmpRemovals += assignments;
    }
}

void MCMetadataWritePlan::planWithheldDefaults(const Photo &photo)
{
    // A directory the tool creates, or rewrites while it holds nothing (an empty IFD0 beside a
    // thumbnail's IFD1, which any removal in EXIF rewrites), gets the tags the EXIF standard
    // asks of each, with values of the tool's own: a resolution that may contradict the photo's
    // own (a PNG's, the thumbnail's), a colour space "Uncalibrated" that tells readers the
    // colours are not sRGB. Deleted in the same command, they are never written; a deletion of
    // a tag the photo does not hold changes nothing else, so every command on the photo may
    // carry them. The versions stay: a directory without one is not read as EXIF.
    // A deletion in an EXIF block makes the tool rewrite it, and one whose directory it cannot read
    // (an IFD0 placed past the end of the block) it drops whole: where the photo holds such a block,
    // none is carried, so that an edit that writes nothing into EXIF leaves the block as it is.
    const bool unreadableExif = std::any_of(photo.before.begin(), photo.before.end(), [](const TagInfo &tag) {
        return tag.group[0] == "ExifTool" && tag.name == "Warning" && tag.value.startsWith("Bad ") &&
               tag.value.endsWith(" directory") && tag.path.contains("IFD");
    });
    for (const ToolDefault &entry : toolDefaults()) {
        if (entry.version || familyZero(entry.group) == "IPTC" || !photo.holds(entry.group) || unreadableExif)
            continue;
        const QByteArray group(entry.group);
        const QByteArray name(entry.name);
        const bool held = photo.present(group, name);
        const bool asked = std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return !target.values.isEmpty() && target.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (held || asked)
            continue;
        TagInfo deletion;
        deletion.name = group + ':' + name;
        m_withheldDefaults.append(deletion);
    }
}

void MCMetadataWritePlan::planKeptRequiredTags(const Photo &photo)
{
    const QList<TagInfo> &before = photo.before;
    // The required tags the photo holds, written again as they are so that a deletion beside
    // them never takes their directory (see keptRequiredTags()): only where the edit may leave
    // an EXIF directory with nothing else, since the numerical form is not always the stored
    // value (a resolution of 28.34645653 written back is another fraction). A directory holding
    // anything the edit neither removes nor counts as required, an image's own layout in a
    // TIFF's IFD0, stays as it is.
    auto required = [](const TagInfo &tag) {
        return std::any_of(toolDefaults().begin(), toolDefaults().end(), [&](const ToolDefault &entry) {
            return tag.group[1].compare(entry.group, Qt::CaseInsensitive) == 0 && tag.name.compare(entry.name, Qt::CaseInsensitive) == 0;
        });
    };
    const bool removesDates = m_removedCategories.contains(kCaptureDate);
    auto removable = [&](const TagInfo &tag) {
        if (removesDates && std::any_of(datePlaces().begin(), datePlaces().end(), [&](const DatePlace &place) {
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
    for (const ToolDefault &entry : toolDefaults()) {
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
}

void MCMetadataWritePlan::notePngCopies(const Photo &photo)
{
    const QList<TagInfo> &before = photo.before;
    // A caption that names the owner goes with the owner, in a text chunk as in any other place.
    if (photo.fileType == "PNG" && m_removedCategories.contains(kOwner))
        m_pngOwnerNames = removedValuesHeldBy(before).ownerNames;
    // The PNG texts that copy a tag the plan changes, or name the owner the plan removes.
    m_changesPngCopies = photo.fileType == "PNG" && std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
        if (tag.group[0] != "PNG" || (namesATag(tag.id).isEmpty() && m_pngOwnerNames.isEmpty()))
            return false;
        platform::PngText text;
        text.keyword = tag.id;
        text.text = QString::fromUtf8(tag.value);
        return pngTextChange(text).kind != platform::PngTextChange::Keep;
    });
}

void MCMetadataWritePlan::noteUnlistedData(const QList<TagInfo> &before)
{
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
}

void MCMetadataWritePlan::noteCaptureMoments(const QList<TagInfo> &before)
{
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
    // A photo whose EXIF holds no date may keep the moment in a maker's clock alone (a trail
    // camera's note): a shift moves each clock from its own reading, as the conversion's writer
    // does. Where the EXIF holds one, the clocks move with the moments above, as they always have;
    // so they do where a raw file's own record dates it (a CRW's, which holds no EXIF).
    const bool exifDated = std::any_of(before.begin(), before.end(), [](const TagInfo &tag) {
        return ((tag.group[0] == "EXIF" && tag.group[1] != "IFD1" &&
                 (tag.name == "DateTimeOriginal" || tag.name == "CreateDate" || tag.name == "ModifyDate")) ||
                isRawRecordClock(tag.group[1], tag.name)) &&
               isWholeMoment(exifMoment(tag.value.trimmed()));
    });
    if (m_shift && !exifDated) {
        const QList<QByteArray> clocks = makerClockMoments(before);
        for (const QByteArray &moment : clocks)
            noteMoment(moment);
        m_shiftsMakerClocksAlone = !clocks.isEmpty();
    }
    // A shift moves the dates away from the moments held with a time of day, but from one it
    // gives a date again (a shift by nothing, or one onto another date's moment).
    for (const QByteArray &moment : m_shift ? m_captureMoments : QList<QByteArray>())
        if (moment.size() == 19 && std::none_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
                return std::any_of(target.values.begin(), target.values.end(),
                                   [&](const QByteArray &value) { return exifMoment(value) == moment; });
            }))
            m_shiftedMoments.append(moment);
    for (const Target &target : m_targets)
        if (!target.values.isEmpty() && (target.name == "DateTimeOriginal" || target.name == "CreateDate"))
            noteMoment(exifMoment(target.values.first()));
}

void MCMetadataWritePlan::makeOptions(const Photo &photo)
{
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
    if (photo.hasDigest) {
        const QByteArray digestOptions =
            removesIPTC && !setsIPTC() ? "-Photoshop:IPTCDigest=\n" : "-IPTCDigest-=old\n-IPTCDigest=new\n";
        m_options += digestOptions;
        // Only the command that writes the values: given to a command that writes no record, the
        // tool would delete the digest.
        m_valueOptions += !photo.hasIPTC && writesIPTC ? QByteArray("-IPTCDigest=new\n") : digestOptions;
    }

    // The pictures a photo keeps in its XMP and their descriptions (a portrait photo's depth map
    // and original picture, the directory of the pictures appended to the photo, an HDR photo's
    // gain map) are no metadata of the photo's: a removal of the whole XMP leaves them, as the
    // tool leaves the groups excluded from it.
    const bool removesXmp = std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
        return target.values.isEmpty() && target.name == "all" && target.group.compare("XMP", Qt::CaseInsensitive) == 0;
    });
    // A group the plan takes whole itself (one holding a maker note, see planXmpMakerNotes()) is
    // written back without the note by values of its own.
    auto takenWhole = [&](const QByteArray &group) {
        return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return target.values.isEmpty() && target.name == "all" && target.group.compare(group, Qt::CaseInsensitive) == 0;
        });
    };
    for (const TagInfo &tag : removesXmp ? photo.before : QList<TagInfo>())
        if (isXmpPicture(tag) && !m_keptXmpGroups.contains(tag.group[1]) && !takenWhole(tag.group[1])) {
            m_keptXmpGroups.append(tag.group[1]);
            m_valueOptions += "--" + tag.group[1] + ":all\n";
        }
}

bool MCMetadataWritePlan::isXmpPicture(const TagInfo &tag)
{
    // The namespaces by the groups the tool gives them: its own name, or the prefix the photo
    // uses where the tool does not know the namespace.
    static const QList<QByteArray> groups = {"XMP-GDepth",     "XMP-GImage", "XMP-GFocus", "XMP-GCamera", "XMP-GContainer",
                                             "XMP-Container", "XMP-hdrgm",  "XMP-HDRGainMap"};
    return tag.group[0] == "XMP" && std::any_of(groups.begin(), groups.end(), [&](const QByteArray &group) {
               return tag.group[1].compare(group, Qt::CaseInsensitive) == 0;
           });
}

bool MCMetadataWritePlan::keepsXmpPicture(const TagInfo &tag) const
{
    // The packet's note that the pictures go on in extended XMP, and the name of the program that
    // wrote it, stay with them.
    // So does the program's name where the plan writes a value into the XMP it removes (a
    // namespace written back without the maker note it held).
    if (tag.group[1] == "XMP-x" && tag.name == "XMPToolkit" &&
        std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
            return !target.values.isEmpty() && familyZero(target.group) == "XMP";
        }))
        return true;
    if ((tag.group[1] == "XMP-xmpNote" && tag.name == "HasExtendedXMP") || (tag.group[1] == "XMP-x" && tag.name == "XMPToolkit"))
        return !m_keptXmpGroups.isEmpty();
    return isXmpPicture(tag) && m_keptXmpGroups.contains(tag.group[1]);
}

MCMetadataWritePlan::Target &MCMetadataWritePlan::add(const QByteArray &group, const QByteArray &name,
                                                      const QList<QByteArray> &values, Route route, bool date, bool shifted)
{
    // One assignment per place: the later value wins and keeps the place's first position
    // (list items assigned twice would be stored twice).
    for (Target &target : m_targets) {
        if (target.group.compare(group, Qt::CaseInsensitive) == 0 && target.name.compare(name, Qt::CaseInsensitive) == 0) {
            target = {target.group, target.name, values, route, date, shifted};
            return target;
        }
    }
    m_targets.append({group, name, values, route, date, shifted});
    return m_targets.last();
}

namespace {

// The packet's property of a tag of that XMP group and name (the name it has in the packet);
// nothing for a group that is no namespace.
std::optional<platform::XmpPropertyPattern> xmpPropertyOf(const QByteArray &groupName, const QByteArray &property)
{
    platform::XmpPropertyPattern pattern;
    pattern.name = QString::fromUtf8(property);
    // The tool's group names are not always the prefixes programs write ("xap" for the xmp
    // namespace, "MicrosoftPhoto" for the microsoft one); a namespace it does not know it names
    // after the prefix in the packet.
    const QString known = platform::xmpNamespaceOfGroup(QString::fromUtf8(groupName));
    if (!known.isEmpty())
        pattern.namespaceURI = known;
    else if (isXmpNamespace(groupName))
        pattern.prefix = QString::fromUtf8(groupName.mid(4));
    else
        return std::nullopt;
    return pattern;
}

// The pattern that takes the field of a structure the table edits in the packet itself (see
// packetFieldOf()); nothing for any other place.
std::optional<platform::XmpPropertyPattern> packetFieldPattern(const QByteArray &group, const QByteArray &name)
{
    const std::optional<std::pair<QString, QString>> field = packetFieldOf(group, name);
    std::optional<platform::XmpPropertyPattern> pattern = field ? xmpPropertyOf(group, field->first.toUtf8()) : std::nullopt;
    if (pattern)
        pattern->field = field->second;
    return pattern;
}

// Whether a tag read is at one of the places of the dates, which the plan moves itself.
bool isDatePlace(const platform::HeldTag &tag)
{
    const std::span<const DatePlace> places = datePlaces();
    return std::any_of(places.begin(), places.end(), [&](const DatePlace &place) {
        return (tag.group.compare(place.group, Qt::CaseInsensitive) == 0 || tag.family.compare(place.group, Qt::CaseInsensitive) == 0) &&
               tag.name.compare(place.name, Qt::CaseInsensitive) == 0;
    });
}

// Whether the edit writes a tag read itself, where it stands in the file, rather than through
// the tool, which cannot: a movie's dates, a raw file's own clock of that kind (a Phase One's, a
// Sigma's) and the serial number an X3F keeps beside it.
bool writtenInPlace(const QByteArray &family, const QByteArray &group, const QByteArray &name)
{
    const platform::MakerClock *clock = isRawRecordClock(group, name) ? platform::clockNamed(group, name) : nullptr;
    return isMovieDate(family, group, name) || (clock && clock->writer == platform::ClockWriter::InPlace) ||
           (family == "SigmaRaw" && name == "SerialNumber");
}

// Adds `pattern` unless `patterns` names the same property (or field) already.
void appendOnce(QList<platform::XmpPropertyPattern> &patterns, const platform::XmpPropertyPattern &pattern)
{
    const bool listed = std::any_of(patterns.begin(), patterns.end(), [&](const platform::XmpPropertyPattern &p) {
        return p.namespaceURI == pattern.namespaceURI && p.prefix == pattern.prefix &&
               p.name.compare(pattern.name, Qt::CaseInsensitive) == 0 && p.field == pattern.field;
    });
    if (!listed)
        patterns.append(pattern);
}

} // namespace

MCMetadataWritePlan::Sweep MCMetadataWritePlan::sweepOf(const QList<TagInfo> &before, const QList<TagInfo> &after,
                                                        bool deletesDate, bool ownValues) const
{
    Sweep sweep;
    auto addLine = [&](const QByteArray &line) {
        if (!sweep.lines.contains(line))
            sweep.lines += line;
    };
    auto remove = [&](const QByteArray &family, const QByteArray &group, const QByteArray &name) {
        if (family == "PNG")
            return; // a PNG text changes in its own chunk
        if (writtenInPlace(family, group, name))
            return; // the edit writes them itself, where they stand
        if (family == "XMP") {
            // A field the table knows goes from its structure alone.
            if (packetFieldOf(group, name)) {
                if (const std::optional<platform::XmpPropertyPattern> pattern = packetFieldPattern(group, name))
                    appendOnce(sweep.xmp, *pattern);
                return;
            }
            // The tool reads a structure's fields flattened into names ("PantryCreator" of the
            // xmpMM:Pantry structure); the property that holds it goes whole, whichever of the
            // name's leading words the packet names it by.
            for (qsizetype end = 1; end <= name.size(); ++end) {
                if (end < name.size() && !(name.at(end) >= 'A' && name.at(end) <= 'Z'))
                    continue;
                if (const std::optional<platform::XmpPropertyPattern> found = xmpPropertyOf(group, name.left(end)))
                    appendOnce(sweep.xmp, *found);
            }
            return;
        }
        // A JPEG's FlashPix extension, which the tool cannot write, goes as a block.
        addLine(family == "FlashPix" ? QByteArray("-FlashPix:all=") + '\n'
                                     : ExifTool::argumentLine('-' + (family == "File" ? QByteArray() : group + ':') + name + '='));
    };
    if (removes())
        for (const platform::HeldTag &tag : removedKindsLeft(before, after))
            remove(tag.family, tag.group, tag.name);
    if (deletesDate)
        for (const TagInfo &tag : captureDateTagsLeft(after))
            remove(tag.group[0], tag.group[1], tag.name);
    // A copy of the moment the photo was taken at that no place names (a maker note's clock),
    // moved from its own value where the tool can write it: one it cannot write stays, and fails
    // the photo. A moment a group keeps split (a maker note's year, month-day and time of day)
    // moves as one, each part read from the moment moved, so that the parts stay one moment
    // where the shift turns the day, month or year; a split moment at places the plan moves
    // itself is left to it (a Pentax's clock, with which the camera enciphers its shutter count).
    if (m_shift && !ownValues) {
        QList<platform::HeldTag> splitParts;
        for (const QList<platform::SplitMomentPart> &parts : splitMomentsLeft(after)) {
            for (const platform::SplitMomentPart &part : parts)
                splitParts << part.tag;
            const bool planned = std::any_of(parts.begin(), parts.end(), [](const platform::SplitMomentPart &part) {
                return isDatePlace(part.tag);
            });
            for (const auto &[tag, moved] : planned ? QList<QPair<platform::HeldTag, QByteArray>>()
                                                    : movedSplitMoment(before, parts, *m_shift))
                addLine(ExifTool::argumentLine('-' + tag.group + ':' + tag.name + '=' + moved));
        }
        for (const platform::HeldTag &tag : shiftedMomentTagsLeft(after)) {
            const bool split = std::any_of(splitParts.begin(), splitParts.end(), [&](const platform::HeldTag &part) {
                return part.group == tag.group && part.name == tag.name && part.value == tag.value;
            });
            const std::optional<QByteArray> moved = split ? std::nullopt : movedCopy(before, tag.value, *m_shift);
            if (moved && tag.family != "PNG" && !writtenInPlace(tag.family, tag.group, tag.name))
                addLine(ExifTool::argumentLine('-' + (tag.family == "File" ? QByteArray() : tag.group + ':') + tag.name + '=' +
                                               *moved));
        }
    }
    const QList<platform::HeldTag> tags = [&] {
        QList<platform::HeldTag> held;
        for (const TagInfo &tag : after)
            if (!isDerived(tag, false) && !isFileFact(tag))
                held << platform::HeldTag{tag.group[0], tag.group[1], tag.name, tag.value};
        return held;
    }();
    for (const ReplacedText &replaced : m_replacedTexts)
        for (const platform::HeldTag &tag : tagsHoldingReplaced(replaced, tags, after, ownValues))
            if (tag.family != "PNG")
                addLine(ExifTool::argumentLine('-' + (tag.family == "File" ? QByteArray() : tag.group + ':') + tag.name + '=' +
                                               replaced.values.join(QStringLiteral(", ")).toUtf8()));
    return sweep;
}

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
        // A field of a structure goes from the structure, which stays.
        if (packetFieldOf(target.group, target.name)) {
            const bool held = std::any_of(before.begin(), before.end(), [&](const TagInfo &tag) {
                return tag.group[0] == "XMP" && inGroup(tag, target.group) && namedAs(tag, target.name);
            });
            if (const std::optional<platform::XmpPropertyPattern> pattern = packetFieldPattern(target.group, target.name); held && pattern)
                appendOnce(patterns, *pattern);
            continue;
        }
        for (const TagInfo &tag : before) {
            // The tool names a property after its own schema ("ModifyDate" for tiff:DateTime);
            // its identifier is the property's name in the packet.
            const QByteArray property = tag.id.isEmpty() ? tag.name : tag.id;
            if (tag.group[0] != "XMP" || !inGroup(tag, target.group) ||
                !(namedAs(tag, target.name) || property.compare(target.name, Qt::CaseInsensitive) == 0))
                continue;
            if (const std::optional<platform::XmpPropertyPattern> found = xmpPropertyOf(tag.group[1], property))
                appendOnce(patterns, *found);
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

bool MCMetadataWritePlan::judgesMakerNote() const
{
    return removesMakerNote() || std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
               return target.values.isEmpty() && target.name.compare("Make", Qt::CaseInsensitive) == 0 &&
                      (target.group.isEmpty() || familyZero(target.group) == "EXIF");
           });
}

QList<TagInfo> MCMetadataWritePlan::makerNoteSerials(const QList<TagInfo> &before) const
{
    QList<TagInfo> serials;
    if (!m_removedCategories.contains(kCamera))
        return serials;
    for (const TagInfo &tag : before)
        if (tag.group[0] == "MakerNotes" && isMakerNoteSerial(tag.name) && !isBlankSerial(tag.value))
            serials << tag;
    return serials;
}

bool MCMetadataWritePlan::removesUnlistedData() const { return m_removesUnlistedData; }

bool MCMetadataWritePlan::setsIPTC() const
{
    return std::any_of(m_targets.begin(), m_targets.end(), [](const Target &target) {
        return !target.values.isEmpty() && (target.group.isEmpty() || familyZero(target.group) == "IPTC");
    });
}

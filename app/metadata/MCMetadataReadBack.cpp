#include "app/metadata/MCMetadataReadBack.h"

#include "app/metadata/MCGroupRemovals.h"
#include "app/metadata/MCMetadataWritePlan.h"
#include "app/metadata/MCPngTextCopies.h"
#include "app/metadata/MCSamsungTrailer.h"
#include "app/metadata/MCStoredDates.h"

#include "platform/imageio/MCHeldValueRules.h"
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace metadataplan {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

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

// The copies the owner's removal takes that no change names: the program that made the photo as
// the XMP names it, Windows' copy of the comment, the creator's contact details, the creators
// and copyright of an artwork the photo shows, the photo's rights expressions and the XMP rights
// namespace's statement (the places of the table the conversion's owner removal takes them from).
std::vector<TwinTarget> ownerCopies()
{
    std::vector<TwinTarget> copies = {{"XMP-xmp", "CreatorTool", Form::Same, true}, {"EXIF", "XPComment", Form::Same, true}};
    for (platform::MetadataValue value : {platform::MetadataValue::CreatorContact, platform::MetadataValue::ArtworkCredit,
                                          platform::MetadataValue::RightsExpression, platform::MetadataValue::RightsStatement})
        for (const platform::MetadataPlace &place : platform::metadataPlaces(value))
            copies.push_back({place.group, place.name, Form::Same, true});
    return copies;
}

} // namespace

QString shortfallSentences(const QStringList &missing, const QStringList &remaining)
{
    QStringList sentences;
    if (!missing.isEmpty())
        sentences << tr("These values did not reach the photo: %1.").arg(missing.join(QStringLiteral(", ")));
    if (!remaining.isEmpty())
        sentences << tr("These values are still in the photo: %1.").arg(remaining.join(QStringLiteral(", ")));
    return sentences.join(QLatin1Char(' '));
}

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
    else if (lower.startsWith("gps") || platform::namesACoordinate(name))
        what = tr("GPS position");
    // A length of time is no date (an exposure time, a motion photo's presentation time stamp
    // in microseconds).
    else if (lower.contains("date") ||
             (lower.contains("time") && !lower.contains("exposuretime") && !lower.contains("presentationtimestamp")))
        what = tr("capture date");
    else
        what = QString::fromUtf8(name);
    const QByteArray family = familyZero(group);
    return family.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, QString::fromUtf8(family));
}

const std::vector<RemovedKind> &removedKinds()
{
    static const std::vector<RemovedKind> kinds = {
        {MCMetadataWritePlan::kPosition,
         [](const TagInfo &, const QByteArray &name) {
             return (name.toLower().startsWith("gps") || platform::namesACoordinate(name)) && !ofShownLocation(name);
         },
         {{"XMP-iptcExt", "LocationCreatedGPS*", Form::Same, true}}},
        {MCMetadataWritePlan::kShownPosition,
         [](const TagInfo &, const QByteArray &name) { return ofShownLocation(name) && platform::namesACoordinate(name); },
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
         ownerCopies()},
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

} // namespace metadataplan

using namespace metadataplan;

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
                    namedAs(tag, target.name) && !setLater(i, tag) && !(target.name == "all" && keepsXmpPicture(tag)))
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

// The name a tag read goes by: a PNG text by the tag its keyword names, where it names one.
QByteArray nameOf(const TagInfo &tag)
{
    if (tag.group[0] == "PNG")
        if (const std::optional<PngTagCopy> copy = pngTagCopy(tag.id))
            return copy->name;
    return tag.name;
}

// A tag as the rules shared with the conversion read it: named as nameOf() names it, a Windows
// text listed byte by byte as its text.
platform::HeldTag heldTagOf(const TagInfo &tag)
{
    const std::optional<QString> windows = ucs2ByteList(tag.value);
    return {tag.group[0], tag.group[1], nameOf(tag), windows ? windows->toUtf8() : tag.value};
}

QList<platform::HeldTag> heldTagsOf(const QList<TagInfo> &tags, const std::function<bool(const TagInfo &)> &counted)
{
    QList<platform::HeldTag> held;
    for (const TagInfo &tag : tags)
        if (counted(tag))
            held << heldTagOf(tag);
    return held;
}

} // namespace

const QByteArray MCMetadataWritePlan::kRemovedCategoriesKey = "MCMetadataRemovedCategoriesKey";
const QByteArray MCMetadataWritePlan::kAddedKeywordsKey = "MCMetadataAddedKeywordsKey";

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
    const bool makerNoteGoes = judgesMakerNote();
    // The tags a reading lists that can hold a copy: not the file's own facts, nor what the tool
    // works out or adds of its own, nor a maker note the plan keeps, but for its serial numbers.
    auto counted = [&](const TagInfo &tag) {
        if (tag.value.trimmed().isEmpty() || isFileFact(tag) || (tag.group[1] == "XMP-x" && tag.name == "XMPToolkit"))
            return false;
        return !isDerived(tag, true) || (makerNoteGoes && tag.group[0] == "MakerNotes") || keptMakerNoteSerial(tag);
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
                kind = (tag.group[0] == "XMP" && !keepsXmpPicture(tag)) || (copy && copy->xmp);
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
        // A directory of the group removed that the tool cannot read (a GPS directory cut short)
        // holds what other readers find in it, a position exiv2 reads: it must be gone too.
        if (target.name == "all" && badDirectoryRead(after, target.group)) {
            TagInfo place;
            place.group[1] = "ExifTool";
            place.name = "Bad " + target.group.toUpper() + " directory";
            note(describe(target.group.toLower() == "gps" ? QByteArray("GPSPosition") : target.group, {}), place);
        }
    }

    // The kinds the photographer chose, each by its own table: a tag that holds one, by its
    // name, and the position, the serial numbers and the owner's name the photo held, by their
    // values.
    auto chosen = [&](const char *key) { return m_removedCategories.contains(key); };
    for (const RemovedKind &kind : removedKinds()) {
        if (!chosen(kind.key))
            continue;
        for (const TagInfo &tag : after) {
            const QByteArray name = nameOf(tag);
            if (counted(tag) && kind.holds(tag, name) && !setLater(-1, name) && !keepsXmpPicture(tag))
                note(describe(name, {}), tag);
        }
    }
    // The tags that say by their names that they hold a kind chosen, and those that hold a value
    // of one the photo held: by the rules the conversion shares.
    const platform::HeldKinds kinds = heldKinds();
    platform::HeldValues values;
    for (const platform::HeldTag &tag : removedKindsLeft(before, after, &values)) {
        TagInfo place;
        place.group[1] = tag.group;
        place.name = tag.name;
        note(platform::heldTagWords(tag, kinds, values), place);
    }
    if (remaining.isEmpty())
        return {};
    return tr("These values are still readable in the photo: %1.").arg(remaining.join(QStringLiteral(", ")));
}

QStringList MCMetadataWritePlan::valuesLost(const QList<TagInfo> &before, const QList<TagInfo> &after, const QByteArray &group,
                                            bool deletesDate) const
{
    const QByteArray family = familyZero(group);
    const bool exifBlock = family == "EXIF" || family.compare("MakerNotes", Qt::CaseInsensitive) == 0;
    auto inBlock = [&](const TagInfo &tag) {
        return tag.group[0].compare(family, Qt::CaseInsensitive) == 0 || tag.group[1].compare(group, Qt::CaseInsensitive) == 0 ||
               (exifBlock && (tag.group[0] == "EXIF" || tag.group[0] == "MakerNotes"));
    };
    auto locatesData = [](const TagInfo &tag) {
        return std::any_of(std::begin(kPlacedData), std::end(kPlacedData),
                           [&](const PlacedData &data) { return tag.name == data.offset || tag.name == data.length; });
    };
    auto placeOf = [](const TagInfo &tag) { return tag.group[1] + ':' + tag.name; };
    // The values each place reads, before and after: a place that reads as many values as before
    // lost none (a value the edit changed is judged by the read-back), and a value it still reads
    // is not lost (a second copy of a directory that held the same).
    QHash<QByteArray, QList<QByteArray>> readBefore, readAfter;
    for (const TagInfo &tag : before)
        readBefore[placeOf(tag)] << tag.value;
    for (const TagInfo &tag : after)
        readAfter[placeOf(tag)] << tag.value;
    // A tag the edit's own command writes, in any directory of the block (a misplaced copy of
    // ExifVersion in IFD0, which the tool moves where it writes the tag), is asked for: the
    // read-back judges its new value. So is a required tag the command writes again as it is.
    auto written = [&](const TagInfo &tag) {
        return std::any_of(m_targets.begin(), m_targets.end(),
                           [&](const Target &target) {
                               return !target.values.isEmpty() && target.name.compare(tag.name, Qt::CaseInsensitive) == 0 &&
                                      (target.group.isEmpty() || familyZero(target.group) == familyZero(tag.group[1]));
                           }) ||
               std::any_of(m_keptRequired.begin(), m_keptRequired.end(), [&](const TagInfo &kept) {
                   const qsizetype colon = kept.name.lastIndexOf(':');
                   return kept.name.mid(colon + 1).compare(tag.name, Qt::CaseInsensitive) == 0 &&
                          familyZero(kept.name.left(std::max<qsizetype>(colon, 0))) == familyZero(tag.group[1]);
               });
    };
    QStringList lost;
    for (const TagInfo &tag : before) {
        if (!inBlock(tag) || isDerived(tag, false) || isFileFact(tag) || locatesData(tag) || tag.value.trimmed().isEmpty() ||
            written(tag))
            continue;
        const QByteArray place = placeOf(tag);
        const QList<QByteArray> now = readAfter.value(place);
        if (now.size() >= readBefore.value(place).size() || now.contains(tag.value))
            continue; // still read there
        // Gone as the edit asked: removed, or a text replaced or a moment moved, which the read-back
        // judges on their own.
        const QList<TagInfo> alone = {tag};
        if (!readableRemovals(before, alone).isEmpty() || !replacedTextsLeft(alone).isEmpty() ||
            !shiftedMomentTagsLeft(alone).isEmpty() || (deletesDate && !captureDateTagsLeft(alone).isEmpty()))
            continue;
        if (!lost.contains(QString::fromUtf8(place)))
            lost << QString::fromUtf8(place);
    }
    return lost;
}

QList<platform::HeldTag> MCMetadataWritePlan::removedKindsLeft(const QList<TagInfo> &before, const QList<TagInfo> &after,
                                                               platform::HeldValues *heldValues) const
{
    // Whether a target sets that tag: its new value is no copy of the old one. A tag of the same
    // name in a place the plan does not write (a drone's own latitude beside the GPS block's) is
    // no new value; a PNG text copying a tag follows the tag.
    auto set = [&](const TagInfo &tag) {
        TagInfo named;
        named.name = nameOf(tag);
        return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return !target.values.isEmpty() && namedAs(named, target.name) && (tag.group[0] == "PNG" || inGroup(tag, target.group));
        });
    };
    const bool makerNoteGoes = judgesMakerNote();
    auto counted = [&](const TagInfo &tag) {
        if (tag.value.trimmed().isEmpty() || isFileFact(tag) || (tag.group[1] == "XMP-x" && tag.name == "XMPToolkit"))
            return false;
        return (!isDerived(tag, true) || (makerNoteGoes && tag.group[0] == "MakerNotes") || keptMakerNoteSerial(tag)) && !set(tag);
    };
    const platform::HeldValues values = removedValuesHeldBy(before);
    if (heldValues)
        *heldValues = values;
    return platform::tagsHoldingRemoved(heldTagsOf(after, counted), heldKinds(), values);
}

bool MCMetadataWritePlan::keptMakerNoteSerial(const TagInfo &tag) const
{
    // A maker note the camera's removal keeps (a camera raw file's) holds no serial number after
    // it: one left there, as the camera wrote it, is the camera's.
    return m_removedCategories.contains(kCamera) && tag.group[0] == "MakerNotes" && isMakerNoteSerial(tag.name) &&
           !isBlankSerial(tag.value);
}

platform::HeldValues MCMetadataWritePlan::removedValuesHeldBy(const QList<TagInfo> &before) const
{
    if (m_heldBefore && m_heldBefore->reading.constData() == before.constData() && m_heldBefore->reading.size() == before.size())
        return m_heldBefore->values;
    // The values removed, as the photo held them, but those the plan sets again.
    QList<double> coordinatesSet;
    QStringList ownersSet;
    for (const Target &target : m_targets) {
        TagInfo named;
        named.name = target.name;
        if (target.values.isEmpty())
            continue;
        if (target.name.toLower().startsWith("gpsl"))
            for (const QByteArray &value : target.values)
                coordinatesSet << platform::coordinatesIn(value, true);
        if (namesTheOwner(named, target.name) || target.name == "Creator" || target.name == "Author")
            for (const QByteArray &value : target.values)
                ownersSet << QString::fromUtf8(value).trimmed();
    }
    // A make or model the plan keeps (a raw photo's, which its developer needs) is no value
    // removed: a tag of that name that no removal takes, in its own group (a removal of the whole
    // XMP takes only the XMP's copy). A DNG names its model in tags of its own as well, which
    // its developers need as much: they stay with the model.
    auto removed = [&](const TagInfo &tag) {
        return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return target.values.isEmpty() && inGroup(tag, target.group) && namedAs(tag, target.name);
        });
    };
    auto keptTag = [&](const QByteArray &name) {
        return std::any_of(before.begin(), before.end(),
                           [&](const TagInfo &tag) { return tag.name == name && !isDerived(tag, false) && !removed(tag); });
    };
    const bool modelKept = keptTag("Model");
    QStringList kept;
    for (const TagInfo &tag : before)
        if (!isDerived(tag, false) && ((tag.name == "Make" && !removed(tag)) || (tag.name == "Model" && !removed(tag)) ||
                                       (modelKept && (tag.name == "UniqueCameraModel" || tag.name == "LocalizedCameraModel"))))
            kept << QString::fromUtf8(tag.value).trimmed();
    const platform::HeldKinds kinds = heldKinds();
    platform::HeldValues values = platform::heldValuesOf(heldTagsOf(before, [](const TagInfo &) { return true; }), kinds);
    values.coordinates.removeIf([&](double coordinate) {
        return std::any_of(coordinatesSet.begin(), coordinatesSet.end(), [&](double set) { return std::fabs(set - coordinate) < 1e-5; });
    });
    values.owners.removeIf([&](const QString &owner) { return ownersSet.contains(owner, Qt::CaseInsensitive); });
    values.ownerNames.removeIf([&](const QString &owner) { return ownersSet.contains(owner, Qt::CaseInsensitive); });
    values.camera.removeIf([&](const QString &value) { return kept.contains(value, Qt::CaseInsensitive); });
    // A serial number the tool prints padded with zeros where it decodes the maker note that
    // holds it is a bare number in the same note it can no longer decode (its make gone).
    for (const QString &value : QStringList(values.camera)) {
        static const QRegularExpression padded(QStringLiteral("^0+([1-9]\\d{3,})$"));
        const QString bare = padded.match(value).captured(1);
        if (!bare.isEmpty() && !values.camera.contains(bare))
            values.camera << bare;
    }
    // The texts a removal of the photographer's choosing took from the places it names that hold
    // a text of one's own (IFD0's description, a comment) and that name what the kind that took
    // them removes (the camera's removal a text naming the camera, the owner's one naming the
    // owner; as the photo held them, less the names the plan writes anew): a place that repeats
    // one whole (a photo manager's user comment, the file's comment, the XMP's description) is a
    // copy of it and goes too, unless the plan writes that text anew. Any other text (a caption,
    // one crediting the photographer under the camera's removal, a program's note) stays where
    // the removal does not name it. A name or a serial number is judged as the kind it is (the
    // camera owner's name goes with the camera, the same name as the author stays), and a place
    // that is another value's too holds that value's text (Windows' comment, which an owner's
    // removal takes, is the caption's copy as well: the caption stays).
    platform::HeldValues names = platform::cameraAndOwnerNames(heldTagsOf(before, [](const TagInfo &) { return true; }));
    names.owners.removeIf([&](const QString &owner) { return ownersSet.contains(owner, Qt::CaseInsensitive); });
    auto setAgain = [&](const QString &text) {
        return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
            return std::any_of(target.values.begin(), target.values.end(),
                               [&](const QByteArray &value) { return QString::fromUtf8(value).trimmed().compare(text, Qt::CaseInsensitive) == 0; });
        });
    };
    for (const Target &target : m_removedCategories.isEmpty() ? QList<Target>() : m_targets) {
        if (!target.values.isEmpty() || target.route == Route::PngText || target.name == "all" || target.name.endsWith('*'))
            continue;
        for (const TagInfo &tag : before) {
            if (isDerived(tag, false) || isFileFact(tag) || !inGroup(tag, target.group) || !namedAs(tag, target.name) ||
                !platform::isUserTextName(tag.name))
                continue;
            const QList<platform::MetadataValue> held = platform::valuesAtPlace(tag.group[0], tag.group[1], tag.name);
            if (held.size() != 1)
                continue;
            const QString text = QString::fromUtf8(heldTagOf(tag).value).trimmed();
            if (!text.isEmpty() && !values.removedTexts.contains(text, Qt::CaseInsensitive) && !setAgain(text) &&
                platform::followsRemovedText(text, held.first(), kinds, names))
                values.removedTexts << text;
        }
    }
    m_heldBefore = HeldBefore{before, values};
    return values;
}

QList<platform::HeldTag> MCMetadataWritePlan::tagsHoldingReplaced(const ReplacedText &replaced,
                                                                  const QList<platform::HeldTag> &tags,
                                                                  const QList<TagInfo> &after, bool ownValues) const
{
    QStringList old = replaced.old;
    for (const auto &[group, name] : ownValues ? replaced.places : QList<QPair<QByteArray, QByteArray>>())
        for (const TagInfo &tag : after)
            if (!isDerived(tag, false) && inGroup(tag, group) && namedAs(tag, name))
                old << QString::fromUtf8(tag.value).trimmed();
    QList<platform::HeldTag> found = platform::tagsHoldingOld(tags, old, replaced.values);
    if (replaced.value)
        found.removeIf([&](const platform::HeldTag &tag) {
            return !platform::holdsTheField(tag.family, tag.group, tag.name, *replaced.value);
        });
    return found;
}

QList<platform::HeldTag> MCMetadataWritePlan::replacedTextsLeft(const QList<TagInfo> &after, bool ownValues) const
{
    QList<platform::HeldTag> left;
    const QList<platform::HeldTag> tags = heldTagsOf(after, [](const TagInfo &tag) { return !isDerived(tag, false) && !isFileFact(tag); });
    for (const ReplacedText &replaced : m_replacedTexts) {
        for (const platform::HeldTag &tag : tagsHoldingReplaced(replaced, tags, after, ownValues))
            if (std::none_of(left.begin(), left.end(),
                             [&](const platform::HeldTag &known) { return known.group == tag.group && known.name == tag.name; }))
                left << tag;
    }
    return left;
}

QString MCMetadataWritePlan::unreachableDateCopies() const
{
    if (m_copiedDates.isEmpty())
        return {};
    return tr("The photo holds a copy of another image's EXIF among its Photoshop resources, with dates exiftool cannot "
              "change: %1. The photo was left as it was.")
        .arg(QString::fromUtf8(m_copiedDates.join(", ")));
}

QString MCMetadataWritePlan::replacedTextsShortfall(const QList<TagInfo> &after, bool ownValues) const
{
    QStringList places;
    for (const platform::HeldTag &tag : replacedTextsLeft(after, ownValues))
        places << QString::fromUtf8(tag.group + ':' + tag.name);
    if (places.isEmpty())
        return {};
    return tr("The old value is still in the photo beside the new one: %1.").arg(places.join(QStringLiteral(", ")));
}

platform::HeldKinds MCMetadataWritePlan::heldKinds() const
{
    platform::HeldKinds kinds;
    kinds.camera = m_removedCategories.contains(kCamera);
    kinds.owner = m_removedCategories.contains(kOwner);
    kinds.position = m_removedCategories.contains(kPosition);
    kinds.shownPosition = m_removedCategories.contains(kShownPosition);
    kinds.iptc = m_removedCategories.contains(kIPTC);
    return kinds;
}

QList<TagInfo> MCMetadataWritePlan::captureDateTagsLeft(const QList<TagInfo> &after) const
{
    QList<TagInfo> left;
    platform::HeldKinds dates;
    dates.captureDate = true;
    for (const TagInfo &tag : after) {
        if (isDerived(tag, false) || tag.group[0] == "File")
            continue;
        // A PNG text whose keyword names a date goes whatever moment it holds.
        const bool datedText =
            tag.group[0] == "PNG" && namesADate(tag.id.isEmpty() ? tag.name : tag.id) && !tag.value.trimmed().isEmpty();
        // A tag of a capture date's name, wherever it sits (a vendor's section, a structure of
        // placed images), whatever moment it holds.
        // A maker's clock of a capture date's name that reads the zeros of no date holds none
        // (a whole moment, or a time of day kept apart from its zero year: a Kodak's).
        // So does a date a movie keeps in its own structure (a header's, whose 0 the tool reads so),
        // and a raw file's own record of the moment (an X3F's, of a group of its own).
        static const QRegularExpression zeros(QStringLiteral("^0[0: .]*$"));
        const bool readsNoDate = (tag.group[0] == "MakerNotes" || isMovieDate(tag.group[0], tag.group[1], tag.name) ||
                                  isRawRecordClock(tag.group[1], tag.name)) &&
                                  (tag.value.trimmed().startsWith("0000:00:00 00:00:00") ||
                                   zeros.match(QString::fromLatin1(tag.value.trimmed())).hasMatch());
        // The day the camera was made is no capture date, whatever day it names.
        const bool holdsCapture = (platform::heldByName(heldTagOf(tag), dates) && !readsNoDate) ||
                                  (!platform::namesArtworkField(tag.name) && !platform::isMakersOtherDate(tag.group[1], tag.name) &&
                                   std::any_of(m_captureMoments.begin(), m_captureMoments.end(),
                                              [&](const QByteArray &moment) { return holdsMoment(tag.value, moment); }));
        // A phone's trailer keeps the moment of capture in time of its own (Samsung's
        // "Image_UTC_Data", in UTC): a full date there is the capture date, which the trailer
        // keeps whatever the photo's other dates say.
        // A HEIF keeps Samsung's blocks in a box of their own ("sefd"), which the tool reads as
        // one of the same kind.
        static const QRegularExpression fullDate(QStringLiteral("^\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}"));
        const bool trailerStamp = (MCGroupRemovals::inTrailer(tag) || samsungtrailer::isCaptureTime(tag)) &&
                                  tag.group[2] == "Time" && fullDate.match(QString::fromLatin1(tag.value.trimmed())).hasMatch() &&
                                  !tag.value.trimmed().startsWith("0000");
        const bool heldInside = tag.group[0] == "MakerNotes" && makerNoteMomentHolders({tag}).contains(tag.name);
        if (datedText || holdsCapture || trailerStamp || heldInside)
            left << tag;
    }
    return left;
}

QList<QByteArray> MCMetadataWritePlan::makerNoteMomentHolders(const QList<TagInfo> &tags) const
{
    return makerNoteMomentHolders(tags, m_captureMoments);
}

QList<QByteArray> MCMetadataWritePlan::makerNoteMomentHolders(const QList<TagInfo> &tags, const QList<QByteArray> &moments)
{
    QList<QByteArray> names;
    for (const TagInfo &tag : tags) {
        if (tag.group[0] != "MakerNotes" || isDerived(tag, false) || names.contains(tag.name))
            continue;
        const QByteArray &held = tag.num.isEmpty() ? tag.value : tag.num;
        const bool inside = std::any_of(moments.begin(), moments.end(), [&](const QByteArray &moment) {
            const qsizetype at = moment.size() == 19 ? held.indexOf(moment) : -1;
            return at >= 0 && held.trimmed() != moment && !holdsMoment(held, moment);
        });
        if (inside)
            names << tag.name;
    }
    return names;
}

QString MCMetadataWritePlan::captureDateShortfall(const QList<TagInfo> &after) const
{
    QStringList remaining;
    for (const TagInfo &tag : captureDateTagsLeft(after)) {
        const QString where = QStringLiteral("%1:%2").arg(QString::fromUtf8(tag.group[1]), QString::fromUtf8(tag.name));
        if (!remaining.contains(where))
            remaining.append(where);
    }
    if (remaining.isEmpty())
        return {};
    return tr("The capture date is still in the photo: %1.").arg(remaining.join(QStringLiteral(", ")));
}

namespace {

// The tags of `after` that hold one of `moments`, by the rules shared with the conversion.
QList<platform::HeldTag> tagsHoldingMoments(const QList<TagInfo> &after, const QList<QByteArray> &moments)
{
    QStringList texts;
    for (const QByteArray &moment : moments)
        texts << QString::fromLatin1(moment);
    if (texts.isEmpty())
        return {};
    // A Samsung phone's capture time is a moment in UTC, which the tool shows on the local clock:
    // it may read as the photo's old local moment once moved (a photo taken an hour east of UTC,
    // shifted by an hour). It is judged by its own value (MCMetadataEdit::checkShiftedDates()).
    return platform::tagsHoldingMoment(heldTagsOf(after, [](const TagInfo &tag) { return !samsungtrailer::isCaptureTime(tag); }),
                                       texts);
}

} // namespace

QList<platform::HeldTag> MCMetadataWritePlan::shiftedMomentTagsLeft(const QList<TagInfo> &after) const
{
    return tagsHoldingMoments(after, m_shiftedMoments);
}

QList<QList<platform::SplitMomentPart>> MCMetadataWritePlan::splitMomentsLeft(const QList<TagInfo> &after) const
{
    QList<QList<platform::SplitMomentPart>> left;
    const QList<platform::HeldTag> held = heldTagsOf(after, [](const TagInfo &) { return true; });
    for (const QByteArray &moment : m_shiftedMoments)
        left << platform::splitMoments(held, QString::fromLatin1(moment));
    return left;
}

QString MCMetadataWritePlan::makerClocksShiftedAlone(const QList<TagInfo> &before) const
{
    if (!m_shiftsMakerClocksAlone || m_shiftedMoments.isEmpty())
        return {};
    // The clocks the shift moved away from the moments, and a Samsung phone's capture time in
    // UTC, which moves with them by its own value (MCMetadataEdit::changePhoneCaptureTimes()).
    QStringList clocks;
    for (const platform::HeldTag &tag : tagsHoldingMoments(before, m_shiftedMoments)) {
        const QString where = QString::fromUtf8(tag.group + ':' + tag.name);
        if (tag.family == "MakerNotes" && !clocks.contains(where))
            clocks.append(where);
    }
    for (const TagInfo &tag : before) {
        const QString where = QString::fromUtf8(tag.group[1] + ':' + tag.name);
        if (samsungtrailer::isCaptureTime(tag) && !clocks.contains(where))
            clocks.append(where);
    }
    if (clocks.isEmpty())
        return {};
    return tr("The photo's EXIF holds no capture date: the shift moved each of the maker's clocks from its own reading: %1.")
        .arg(clocks.join(QStringLiteral(", ")));
}

QString MCMetadataWritePlan::shiftShortfall(const QList<TagInfo> &after) const
{
    const QStringList remaining = momentHolders(after, m_shiftedMoments);
    if (remaining.isEmpty())
        return {};
    return tr("The capture date before the shift is still readable in the photo: %1.").arg(remaining.join(QStringLiteral(", ")));
}

QStringList MCMetadataWritePlan::momentHolders(const QList<TagInfo> &after, const QList<QByteArray> &moments)
{
    QStringList remaining;
    for (const platform::HeldTag &tag : tagsHoldingMoments(after, moments)) {
        const QString where = QString::fromUtf8(tag.group + ':' + tag.name);
        if (!remaining.contains(where))
            remaining.append(where);
    }
    // A maker note's value that keeps the moment inside other bytes (a Sony's block of shot
    // information).
    const QList<QByteArray> holders = makerNoteMomentHolders(after, moments);
    for (const TagInfo &tag : after) {
        const QString where = QString::fromUtf8(tag.group[1] + ':' + tag.name);
        if (tag.group[0] == "MakerNotes" && holders.contains(tag.name) && !remaining.contains(where))
            remaining.append(where);
    }
    return remaining;
}

bool MCMetadataWritePlan::tookBadDirectory(const QList<TagInfo> &before, const QList<TagInfo> &after) const
{
    return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target &target) {
        return target.values.isEmpty() && target.name == "all" && badDirectoryRead(before, target.group) &&
               !badDirectoryRead(after, target.group);
    });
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

#include "platform/imageio/MCHeldValueRules.h"

#include "platform/imageio/MCDateText.h"
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace platform {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCHeldValueRules", text); }

bool containsAny(const QByteArray &lower, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char *word) { return lower.contains(word); });
}

bool namedOneOf(const QByteArray &name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *other) { return name.compare(other, Qt::CaseInsensitive) == 0; });
}

// An ICC profile names its maker and itself; it holds nothing of the photo's owner or camera.
// ImageMagick copies the texts of a photo's profile into PNG texts of their own ("icc:copyright",
// "icc:description", "icc:manufacturer", "icc:model"), which the tool names "Icccopyright" ...
bool ofColourProfile(const HeldTag &tag)
{
    const QByteArray lower = (tag.family + ' ' + tag.group).toLower();
    return lower.contains("icc") || (tag.family == "PNG" && tag.name.toLower().startsWith("icc"));
}

// A tag that names the camera's or the lens's make or model: the EXIF tags and the fields of a
// structure the tool flattens into one name (the make of a placed image, "PantryMake").
bool namesMakeOrModel(const QByteArray &name) { return name.endsWith("Make") || name.endsWith("Model"); }

bool ofShownLocation(const QByteArray &lower) { return lower.startsWith("locationshown"); }

// A name that says it holds the owner's or author's name or the copyright; a flag or a status
// (Photoshop's CopyrightFlag, PLUS's CopyrightStatus, xmpRights:Marked) holds none.
bool namesOwner(const QByteArray &lower)
{
    if (lower.endsWith("flag") || lower.endsWith("status") || lower == "marked")
        return false;
    return containsAny(lower, {"owner", "author", "artist", "creator", "copyright", "rights", "by-line", "byline"});
}

// A field of an artwork or object the photo shows (IPTC Extension's ArtworkOrObject, which
// exiftool flattens into "Artwork..." names and exiv2 keys "ArtworkOrObject[n]/..."): its dates
// say when the artwork was made, not when the photo was taken.
bool ofArtwork(const QByteArray &lower) { return lower.startsWith("artwork"); }

} // namespace

bool namesArtworkField(const QByteArray &name) { return ofArtwork(name.toLower()); }

namespace {

// The capture moment by name: the date of creation or of capture in any of the names programs
// give it; a date of modification or of the metadata is another moment, and so is an artwork's.
bool namesCaptureDate(const QByteArray &lower)
{
    return !ofArtwork(lower) &&
           containsAny(lower, {"datetimeoriginal", "createdate", "creationdate", "datecreated", "creationtime", "timecreated",
                               "capturedate", "datetimedigitized", "digitalcreation", "dateacquired", "subsectimeoriginal",
                               "offsettimeoriginal", "eventdate", "earliestdate", "latestdate"});
}

// Texts that name something: at least four characters with a letter or a digit other than zero
// (a serial, a name), and no generic word.
bool namesSomething(const QString &text)
{
    static const QStringList generic = {QStringLiteral("unknown"), QStringLiteral("none"), QStringLiteral("true"),
                                        QStringLiteral("false"), QStringLiteral("n/a"), QStringLiteral("not set"),
                                        QStringLiteral("default"), QStringLiteral("yes"), QStringLiteral("no")};
    static const QRegularExpression letterOrDigit(QStringLiteral("[1-9\\p{L}]"));
    return text.size() >= 4 && text.contains(letterOrDigit) && !generic.contains(text.toLower());
}

// The texts a value stands for: itself and its list items.
QStringList textsIn(const QByteArray &value)
{
    const QString whole = QString::fromUtf8(value).trimmed();
    QStringList texts = {whole};
    static const QRegularExpression separator(QStringLiteral("\\s*[,;]\\s*"));
    for (const QString &item : whole.split(separator, Qt::SkipEmptyParts))
        if (item != whole)
            texts << item;
    return texts;
}

bool holdsMomentText(const QByteArray &value, const QString &moment)
{
    const QByteArray read = exifDateForm(value.trimmed());
    const QByteArray wanted = moment.toLatin1();
    if (wanted.size() == 10)
        return read == wanted;
    return read.startsWith(wanted) && (read.size() == wanted.size() || QByteArray(".+-Z").contains(read.at(wanted.size())));
}

// Whether a tag is one of the owner's own fields: a place of the owner, the copyright or the
// camera owner's name, or a tag named as one.
bool isOwnerField(const HeldTag &tag)
{
    return holdsTheField(tag.family, tag.group, tag.name, MetadataValue::Owner) ||
           holdsTheField(tag.family, tag.group, tag.name, MetadataValue::Copyright) ||
           holdsTheField(tag.family, tag.group, tag.name, MetadataValue::CameraOwner);
}

// The value as words of a text: "NEX-3N" in "SONY NEX-3N, ...", not "Sony" in "Sonya". The
// same few names are looked for in every tag of a photo, so each pattern is built once a thread.
const QRegularExpression &wordPattern(const QString &value)
{
    thread_local QHash<QString, QRegularExpression> patterns;
    auto found = patterns.constFind(value);
    if (found != patterns.constEnd())
        return *found;
    if (patterns.size() >= 256)
        patterns.clear();
    return *patterns.insert(value, QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(value) +
                                                          QStringLiteral("(?![\\p{L}\\p{N}])"),
                                                      QRegularExpression::CaseInsensitiveOption));
}

void addOnce(QStringList &list, const QString &text)
{
    if (!list.contains(text, Qt::CaseInsensitive))
        list << text;
}

// A text that describes or credits the photo in words of its own: a caption, a description, a
// comment (as exiftool and exiv2 name them), where a photographer credits the owner by name.
bool isCaptionLikeName(const QByteArray &name)
{
    return namedOneOf(name, {"ImageDescription", "Caption-Abstract", "Caption", "Description", "UserComment", "Comment",
                             "XPComment"});
}

// Whether `text` names one of `names` as whole words.
bool namesAnyOf(const QString &text, const QStringList &names)
{
    return std::any_of(names.begin(), names.end(), [&](const QString &name) {
        return namesSomething(name.trimmed()) && wordPattern(name.trimmed()).match(text).hasMatch();
    });
}

} // namespace

QString wholeText(const QByteArray &value)
{
    static const QRegularExpression marker(QStringLiteral("^(?:charset=\\w+|lang=\"[^\"]*\")\\s+"));
    return QString::fromUtf8(value).trimmed().remove(marker);
}

bool namesACoordinate(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    return lower.contains("gpslatitude") || lower.contains("gpslongitude") || lower.contains("gpsaltitude") ||
           lower.contains("gpsposition") || lower.contains("gpscoordinates") || lower.contains("gpsdestlatitude") ||
           lower.contains("gpsdestlongitude") || lower.endsWith("decimallatitude") || lower.endsWith("decimallongitude") ||
           lower.endsWith("verbatimlatitude") || lower.endsWith("verbatimlongitude") || lower.endsWith("verbatimcoordinates");
}

QList<Coordinate> coordinateReadings(const QByteArray &value, bool anyDecimal)
{
    static const QRegularExpression rationals(QStringLiteral("^(\\d+)/(\\d+),?\\s*(\\d+)/(\\d+),?\\s*(\\d+)/(\\d+)$"));
    static const QRegularExpression xmp(QStringLiteral("^(\\d+),(\\d+(?:\\.(\\d+))?)(?:,(\\d+(?:\\.(\\d+))?))?[NSEW]$"));
    // One coordinate as text: signed decimal degrees, or degrees, minutes and seconds, each with
    // its mark or a space ("56 deg 9' 21.58\"", "41°05'54.03\"", "41 05 54.03"), with the
    // hemisphere's letter before or after it.
    static const QString number = QStringLiteral("(\\d+(?:\\.\\d+)?)");
    static const QString one =
        QStringLiteral("([NSEW])?\\s*([+-])?") + number + QStringLiteral("\\s*(°|deg\\b|d\\b)?\\s*(?:") + number +
        QStringLiteral("\\s*('|′|m\\b)?\\s*(?:") + number + QStringLiteral("\\s*(\"|″|''|s\\b)?)?)?\\s*([NSEW])?");
    static const QRegularExpression texts(QStringLiteral("^") + one + QStringLiteral("(?:\\s*[,;/]?\\s+|\\s*[,;/]\\s*)") + one +
                                          QStringLiteral("$"));
    static const QRegularExpression single(QStringLiteral("^") + one + QStringLiteral("$"));
    const QString text = QString::fromUtf8(value.trimmed());
    if (text.size() > 80)
        return {}; // no coordinate's text is that long
    // Half a unit of the last digit of `part`, in degrees when the part counts `unit` degrees.
    auto halfDigit = [](const QString &part, double unit) {
        const qsizetype point = part.indexOf(QLatin1Char('.'));
        return 0.5 * unit * std::pow(10.0, -double(point < 0 ? 0 : part.size() - point - 1));
    };
    QList<Coordinate> found;
    if (const QRegularExpressionMatch m = rationals.match(text); m.hasMatch()) {
        double parts[3] = {};
        for (int i = 0; i < 3; ++i) {
            const double denominator = m.captured(2 * i + 2).toDouble();
            if (denominator == 0)
                return {};
            parts[i] = m.captured(2 * i + 1).toDouble() / denominator;
        }
        found << Coordinate{parts[0] + parts[1] / 60 + parts[2] / 3600, 0};
    } else if (const QRegularExpressionMatch m = xmp.match(text); m.hasMatch()) {
        const bool seconds = m.capturedLength(4) > 0;
        found << Coordinate{m.captured(1).toDouble() + m.captured(2).toDouble() / 60 + m.captured(4).toDouble() / 3600,
                            seconds ? halfDigit(m.captured(4), 1.0 / 3600) : halfDigit(m.captured(2), 1.0 / 60)};
    } else {
        // Each coordinate read from the captures from `at` on: none where it is only a number
        // without a mark, a hemisphere or enough decimals to be more than a count.
        auto read = [&](const QRegularExpressionMatch &m, int at) -> std::optional<Coordinate> {
            const QString degrees = m.captured(at + 2), minutes = m.captured(at + 4), seconds = m.captured(at + 6);
            const bool hemisphere = m.capturedLength(at) > 0 || m.capturedLength(at + 8) > 0;
            const bool marked = m.capturedLength(at + 3) > 0 || m.capturedLength(at + 5) > 0 || m.capturedLength(at + 7) > 0;
            if (m.capturedLength(at) > 0 && m.capturedLength(at + 8) > 0)
                return std::nullopt; // a hemisphere on both sides
            const qsizetype point = degrees.indexOf(QLatin1Char('.'));
            const bool decimal = minutes.isEmpty() && point >= 0 && (anyDecimal || degrees.size() - point - 1 >= 4);
            if (!hemisphere && !marked && !decimal && !(anyDecimal && !minutes.isEmpty()))
                return std::nullopt;
            if (!minutes.isEmpty() && (minutes.toDouble() >= 60 || seconds.toDouble() >= 60))
                return std::nullopt;
            Coordinate coordinate{degrees.toDouble() + minutes.toDouble() / 60 + seconds.toDouble() / 3600, 0};
            coordinate.tolerance = !seconds.isEmpty() ? halfDigit(seconds, 1.0 / 3600)
                                   : !minutes.isEmpty() ? halfDigit(minutes, 1.0 / 60)
                                                        : halfDigit(degrees, 1.0);
            return coordinate;
        };
        if (const QRegularExpressionMatch m = single.match(text); m.hasMatch()) {
            if (const std::optional<Coordinate> coordinate = read(m, 1))
                found << *coordinate;
        } else if (const QRegularExpressionMatch m = texts.match(text); m.hasMatch()) {
            const std::optional<Coordinate> first = read(m, 1), second = read(m, 10);
            if (first && second)
                found << *first << *second;
        }
    }
    return found;
}

QList<double> coordinatesIn(const QByteArray &value, bool anyDecimal)
{
    QList<double> degrees;
    for (const Coordinate &coordinate : coordinateReadings(value, anyDecimal))
        degrees << coordinate.degrees;
    return degrees;
}

bool isUserTextName(const QByteArray &name)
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

bool isReadTagCounted(const HeldTag &tag)
{
    if (tag.value.trimmed().isEmpty())
        return false;
    for (const char *family : {"Composite", "System", "ExifTool"})
        if (tag.family == family)
            return false;
    if (tag.family == "File" && tag.name != "Comment")
        return false;
    return !(tag.group == "XMP-x" && tag.name == "XMPToolkit");
}

bool heldByName(const HeldTag &tag, const HeldKinds &kinds)
{
    if (!isReadTagCounted(tag))
        return false;
    const QByteArray lower = tag.name.toLower();
    if (kinds.camera && lower.contains("serial") && !ofColourProfile(tag))
        return true;
    // A maker note kept in the XMP (the exif namespace's copy, a phone's HDR+ note) is the
    // camera's, whatever namespace keeps it.
    if (kinds.camera && tag.family.compare("XMP", Qt::CaseInsensitive) == 0 && lower.contains("makernote"))
        return true;
    // A file path names the folders of the user who made the photo.
    if (kinds.owner && (namesOwner(lower) || lower.endsWith("filepath")) && !ofColourProfile(tag))
        return true;
    if ((kinds.position || kinds.shownPosition) && namesACoordinate(lower) &&
        (ofShownLocation(lower) ? kinds.shownPosition : kinds.position))
        return true;
    return kinds.captureDate && namesCaptureDate(lower) && !ofColourProfile(tag);
}

HeldValues heldValuesOf(const QList<HeldTag> &tags, const HeldKinds &kinds, const QStringList &moments)
{
    HeldValues held;
    if (kinds.captureDate)
        for (const QString &moment : moments)
            addOnce(held.moments, moment);
    for (const HeldTag &tag : tags) {
        // What a reader works out from the stored values (a composite position) names them too.
        if (tag.value.trimmed().isEmpty() || tag.family == "System" || tag.family == "ExifTool" ||
            (tag.family == "File" && tag.name != "Comment") || ofColourProfile(tag))
            continue;
        const QByteArray lower = tag.name.toLower();
        const bool shown = ofShownLocation(lower);
        if (namesACoordinate(lower) && (shown ? kinds.shownPosition : kinds.position))
            for (double coordinate : coordinatesIn(tag.value, true))
                if (coordinate != 0 && std::none_of(held.coordinates.begin(), held.coordinates.end(),
                                                    [&](double known) { return std::fabs(known - coordinate) < 1e-5; }))
                    held.coordinates << coordinate;
        const QString value = QString::fromUtf8(tag.value).trimmed();
        if (kinds.camera && (lower.contains("serial") || namesMakeOrModel(tag.name)) && namesSomething(value))
            addOnce(held.camera, value);
        // The owner's names: every text of a tag that names the owner (a list of names, item by
        // item), and the copyright text whole; a contact's address or a program's name is none,
        // nor is a tag about the owner's fields that is none of them (a caption's author names).
        if (kinds.owner && namesOwner(lower) && isOwnerField(tag) && !lower.startsWith("creatorcontact") && lower != "creatortool" &&
            !lower.startsWith("creatorwork") && !lower.startsWith("creatoraddress") && !lower.startsWith("creatorcity") &&
            !lower.startsWith("creatorcountry") && !lower.startsWith("creatorpostal") && !lower.startsWith("creatorregion")) {
            const bool copyright = lower.contains("copyright") || lower.contains("rights");
            for (const QString &text : copyright ? QStringList{value} : textsIn(tag.value))
                if (namesSomething(text)) {
                    addOnce(held.owners, text);
                    if (!copyright)
                        addOnce(held.ownerNames, text);
                }
        }
        if (kinds.iptc && namedOneOf(tag.name, {"Caption-Abstract", "Caption", "Description", "Keywords", "Subject"}) &&
            (tag.family == "IPTC" || tag.family == "XMP"))
            for (const QString &text : tag.name.contains("Keyword") || tag.name == "Subject" ? textsIn(tag.value) : QStringList{value})
                if (namesSomething(text))
                    addOnce(held.texts, text);
    }
    return held;
}

HeldValues cameraAndOwnerNames(const QList<HeldTag> &tags)
{
    HeldKinds kinds;
    kinds.camera = kinds.owner = true;
    return heldValuesOf(tags, kinds);
}

bool namesCameraOrOwner(const QString &text, const HeldValues &names)
{
    const QString whole = wholeText(text.toUtf8());
    return namesAnyOf(whole, names.camera) || namesAnyOf(whole, names.owners);
}

bool followsRemovedText(const QString &text, MetadataValue value, const HeldKinds &kinds, const HeldValues &names)
{
    auto takenBy = [&](MetadataCategory category) {
        const std::span<const MetadataValue> values = metadataValuesOf(category);
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    HeldValues named;
    if (kinds.camera && takenBy(MetadataCategory::Camera))
        named.camera = names.camera;
    if (kinds.owner && takenBy(MetadataCategory::OwnerCopyright))
        named.owners = names.owners;
    return namesCameraOrOwner(text, named);
}

bool holdsHeldValue(const HeldTag &tag, const HeldValues &values, bool userTexts)
{
    if (!isReadTagCounted(tag) || ofColourProfile(tag))
        return false;
    // A copy of a text the removal took, wherever it sits: a caption or a comment that repeats
    // it whole is that text, not the photographer's mention of something.
    const QString whole = wholeText(tag.value);
    if (namesSomething(whole) && values.removedTexts.contains(whole, Qt::CaseInsensitive))
        return true;
    const bool userText = isUserTextName(tag.name);
    const QStringList texts = textsIn(tag.value);
    auto holdsOne = [&](const QStringList &held) {
        return std::any_of(held.begin(), held.end(), [&](const QString &one) { return texts.contains(one, Qt::CaseInsensitive); });
    };
    if (userText && holdsOne(values.texts))
        return true;
    if (isCaptionLikeName(tag.name) && namesAnyOf(whole, values.ownerNames))
        return true;
    if (userText && !userTexts)
        return false;
    if (holdsOne(values.camera) || holdsOne(values.owners))
        return true;
    if (!ofArtwork(tag.name.toLower()) &&
        std::any_of(values.moments.begin(), values.moments.end(), [&](const QString &moment) { return holdsMomentText(tag.value, moment); }))
        return true;
    // A coordinate as precise as its form: one noted to the whole second is the position it
    // rounds.
    const QList<Coordinate> found = coordinateReadings(tag.value, namesACoordinate(tag.name));
    return std::any_of(found.begin(), found.end(), [&](const Coordinate &coordinate) {
        return std::any_of(values.coordinates.begin(), values.coordinates.end(), [&](double removed) {
            return std::fabs(removed - coordinate.degrees) < std::max(1e-5, coordinate.tolerance + 1e-9);
        });
    });
}

QString heldTagWords(const HeldTag &tag, const HeldKinds &kinds, const HeldValues &values)
{
    const QByteArray lower = tag.name.toLower();
    if (heldByName(tag, kinds)) {
        if (kinds.camera && lower.contains("serial"))
            return tr("camera serial number");
        if (kinds.camera && lower.contains("makernote"))
            return tr("maker note");
        if (namesACoordinate(lower))
            return tr("GPS position");
        if (namesCaptureDate(lower))
            return tr("capture date");
        return lower.contains("copyright") || lower.contains("rights") ? tr("copyright") : tr("owner");
    }
    // By the value it holds.
    HeldValues one;
    one.coordinates = values.coordinates;
    if (holdsHeldValue(tag, one))
        return tr("GPS position");
    one = {};
    one.owners = values.owners;
    one.ownerNames = values.ownerNames;
    if (holdsHeldValue(tag, one))
        return tr("owner");
    one = {};
    one.camera = values.camera;
    static const QRegularExpression digit(QStringLiteral("\\d"));
    if (holdsHeldValue(tag, one))
        return QString::fromUtf8(tag.value).contains(digit) ? tr("camera serial number") : tr("camera");
    one = {};
    one.moments = values.moments;
    if (holdsHeldValue(tag, one))
        return tr("capture date");
    one = {};
    one.removedTexts = values.removedTexts;
    if (holdsHeldValue(tag, one))
        return tr("copy of a removed text");
    return tr("caption or keyword");
}

QList<HeldTag> tagsHoldingRemoved(const QList<HeldTag> &after, const HeldKinds &kinds, const HeldValues &values)
{
    QList<HeldTag> found;
    for (const HeldTag &tag : after) {
        // The location a photo shows stays where only the photo's own position goes.
        if (!kinds.shownPosition && ofShownLocation(tag.name.toLower()))
            continue;
        if (heldByName(tag, kinds) || holdsHeldValue(tag, values))
            found << tag;
    }
    return found;
}

QList<HeldTag> tagsHoldingOld(const QList<HeldTag> &after, const QStringList &oldValues, const QStringList &newValues)
{
    QStringList old;
    for (const QString &value : oldValues)
        if (namesSomething(value.trimmed()) && !newValues.contains(value.trimmed(), Qt::CaseInsensitive))
            addOnce(old, value.trimmed());
    QList<HeldTag> found;
    if (old.isEmpty())
        return found;
    for (const HeldTag &tag : after) {
        if (!isReadTagCounted(tag) || ofColourProfile(tag))
            continue;
        const QStringList texts = textsIn(tag.value);
        if (std::none_of(old.begin(), old.end(), [&](const QString &one) { return texts.contains(one, Qt::CaseInsensitive); }))
            continue;
        // A tag listed twice in its block, once with the new value, was written: the reader
        // lists the value it shows last.
        const bool written = std::any_of(after.begin(), after.end(), [&](const HeldTag &other) {
            return other.family == tag.family && other.name == tag.name &&
                   newValues.contains(QString::fromUtf8(other.value).trimmed(), Qt::CaseInsensitive);
        });
        if (!written)
            found << tag;
    }
    return found;
}

QList<HeldTag> tagsHoldingMoment(const QList<HeldTag> &after, const QStringList &moments)
{
    HeldValues values;
    values.moments = moments;
    QList<HeldTag> found;
    for (const HeldTag &tag : after)
        if (!holdsTheField(tag.family, tag.group, tag.name, MetadataValue::DateRecords) &&
            !holdsTheField(tag.family, tag.group, tag.name, MetadataValue::EditHistory) && holdsHeldValue(tag, values))
            found << tag;
    auto listed = [&](const HeldTag &tag) {
        return std::any_of(found.begin(), found.end(), [&](const HeldTag &other) {
            return other.family == tag.family && other.group == tag.group && other.name == tag.name && other.value == tag.value;
        });
    };
    for (const QString &moment : moments)
        for (const QList<SplitMomentPart> &parts : splitMoments(after, moment))
            for (const SplitMomentPart &part : parts)
                if (!listed(part.tag))
                    found << part.tag;
    return found;
}

QList<QList<SplitMomentPart>> splitMoments(const QList<HeldTag> &tags, const QString &moment)
{
    static const QRegularExpression dateTime(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2}) (\\d{2}:\\d{2}:\\d{2})$"));
    // A time of day, its hour possibly without the leading zero (as some cameras' clocks read).
    static const QRegularExpression timeOfDay(QStringLiteral("^(\\d{1,2}:\\d{2}:\\d{2})(?:\\.\\d+)?(?:[+-]\\d{2}:?\\d{2}|Z)?$"));
    static const QRegularExpression monthDay(QStringLiteral("^(\\d{2})[:/-](\\d{2})$"));
    const QRegularExpressionMatch wanted = dateTime.match(moment);
    if (!wanted.hasMatch())
        return {};
    using Kind = SplitMomentPart::Kind;
    // The parts each group holds, in the order of the groups.
    QList<QList<SplitMomentPart>> groups;
    for (const HeldTag &tag : tags) {
        // The day a camera was made is no part of its clock, whatever day it names.
        if (!isReadTagCounted(tag) || isUserTextName(tag.name) || isMakersOtherDate(tag.group, tag.name) ||
            holdsTheField(tag.family, tag.group, tag.name, MetadataValue::DateRecords) ||
            holdsTheField(tag.family, tag.group, tag.name, MetadataValue::EditHistory))
            continue;
        const QByteArray value = tag.value.trimmed();
        const QByteArray lower = tag.name.toLower();
        const QString text = QString::fromLatin1(value);
        std::optional<Kind> kind;
        if (const QRegularExpressionMatch m = timeOfDay.match(text);
            m.hasMatch() && m.captured(1).rightJustified(8, QLatin1Char('0')) == wanted.captured(4))
            kind = Kind::Time;
        else if (exifDateForm(value) == moment.left(10).toLatin1())
            kind = Kind::Day;
        else if (lower.contains("year") && text == wanted.captured(1))
            kind = Kind::Year;
        else if (const QRegularExpressionMatch d = monthDay.match(text);
                 lower.contains("month") && d.hasMatch() && d.captured(1) == wanted.captured(2) && d.captured(2) == wanted.captured(3))
            kind = Kind::MonthDay;
        if (!kind)
            continue;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const QList<SplitMomentPart> &parts) {
            return parts.first().tag.family == tag.family && parts.first().tag.group == tag.group;
        });
        if (group == groups.end())
            groups.append({{tag, *kind}});
        else
            group->append({tag, *kind});
    }
    // A group counts where its parts give the time of day and the whole day.
    QList<QList<SplitMomentPart>> found;
    for (const QList<SplitMomentPart> &parts : groups) {
        auto has = [&](Kind kind) {
            return std::any_of(parts.begin(), parts.end(), [&](const SplitMomentPart &part) { return part.kind == kind; });
        };
        if (has(Kind::Time) && (has(Kind::Day) || (has(Kind::Year) && has(Kind::MonthDay))))
            found << parts;
    }
    return found;
}

} // namespace platform

#include "app/metadata/MCPngTextCopies.h"

#include "app/metadata/MCMetadataPlaces.h"
#include "app/metadata/MCMetadataReadBack.h"
#include "app/metadata/MCMetadataWritePlan.h"
#include "app/metadata/MCStoredDates.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace metadataplan {

namespace {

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

// `text` as such a byte list, with the terminating zero Windows writes.
QString ucs2ByteListOf(const QString &text)
{
    QStringList bytes;
    for (QChar c : text + QChar(0))
        bytes << QString::number(c.unicode() & 0xff) << QString::number(c.unicode() >> 8);
    return bytes.join(QStringLiteral(", "));
}

} // namespace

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

} // namespace metadataplan

using namespace metadataplan;

bool MCMetadataWritePlan::namesADate(QByteArrayView keyword)
{
    if (const std::optional<PngTagCopy> copy = pngTagCopy(keyword)) {
        TagInfo tag;
        tag.name = copy->name;
        const std::span<const DatePlace> places = datePlaces();
        return std::any_of(places.begin(), places.end(), [&](const DatePlace &place) {
            return place.route != Route::PngText && namedAs(tag, place.name);
        });
    }
    for (const DatePlace &place : datePlaces())
        if (place.route == Route::PngText && keyword.compare(place.name, Qt::CaseInsensitive) == 0)
            return true;
    const QByteArray lower = keyword.toByteArray().toLower();
    return lower.contains("date") || lower.contains("time");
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
            if (const std::optional<StoredDate> moved = stored->storedMoment().moved(*m_shift, false)) {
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
    platform::HeldValues owner;
    owner.ownerNames = m_pngOwnerNames;
    if (platform::holdsHeldValue({"PNG", "PNG", text.keyword, text.text.toUtf8()}, owner))
        return {platform::PngTextChange::Remove, {}};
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

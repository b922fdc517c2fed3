/*
 * Turns the watermark text's elements, which are literal strings and tokens, into the text drawn
 * on one photo. A token holds a kind and a settings dictionary. itemWithDictionary and
 * dictionaryRepresentation convert one token to and from its stored form, and storedElements and
 * elementsFromStored apply that to a whole element list. compoundText walks the elements in order
 * and asks valueForToken for each token's value from the bitmap, the image property dictionary and
 * the file. It applies the token's case setting except to the numeric kinds and appends the
 * results, so unknown kinds and absent entries add nothing.
 */
#include "app/stages/MCWatermarkTextToken.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCBatchRenameSettings.h"
#include "app/model/MCFile.h"
#include "app/model/MCStringQuillon.h"
#include "halvard/system/MCDateExtensions.h"
#include "platform/imageio/MCImageProperties.h"

#include <QCoreApplication>
#include <QLocale>

#include <array>
#include <cmath>

// Keys of a token's settings: the date and time format IDs feed datePattern, the case kind feeds
// changeCaseIfNeedForString, and the trim flag feeds baseNameText.
const QString kMCWatermarkDateFormatIDKey = QStringLiteral("DateFormatID");
const QString kMCWatermarkTimeFormatIDKey = QStringLiteral("TimeFormatID");
const QString kMCWatermarkCaseKindKey = QStringLiteral("CaseKind");
const QString kMCWatermarkFilenameTrimsIndexKey = QStringLiteral("FilenameTrimsIndex");

namespace {

// Keys of a token's stored dictionary: its kind as a number, and its settings.
const QString kKindKey = QStringLiteral("kind");
const QString kSettingsKey = QStringLiteral("settings");

// Display names by kind, from kind 1 (translated through the string table).
constexpr std::array<const char *, MCWatermarkTextTokenKindLast> kKindNames = {
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Capture Date>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Current Date>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Image Width>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Image Height>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Image DPI>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Color Profile>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Camera Maker>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Camera Model>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Lens Model>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Keywords>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Copyright>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Owner>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<File Name>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Original Name>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<Original Folder>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<IPTC Title>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<IPTC Caption>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<IPTC City>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<IPTC Country>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<IPTC Province>"),
    QT_TRANSLATE_NOOP("MCWatermarkTextToken", "<IPTC Location>"),
};

// This context is the one the table's QT_TRANSLATE_NOOP entries are marked with, so their
// translations are found when looked up.
QString tr(const char *text) { return QCoreApplication::translate("MCWatermarkTextToken", text); }

// Kind 0, which itemWithDictionary gives for an unreadable kind, falls outside this range like any
// kind past the last.
bool isKnownKind(quint64 kind) { return kind >= MCWatermarkTextTokenKindFirst && kind <= MCWatermarkTextTokenKindLast; }

// The kinds whose value is a number or a pixel count keep their case.
bool changesCase(quint64 kind)
{
    return kind != MCWatermarkTextTokenKindImageWidth && kind != MCWatermarkTextTokenKindImageHeight &&
           kind != MCWatermarkTextTokenKindImageDPI;
}

// A metadata value as text: text as it is, a number printed (machine text, the same in every
// locale); anything else (a list, a dictionary, nothing) gives a null string.
QString textValue(const QVariant &value)
{
    // Only text and these number types give text. A bool, a float, a date or any other scalar
    // falls to the default and gives a null string, as a list does.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return {};
    }
}

QVariant entry(const QVariantMap &metadata, const QString &dictionary, const QString &key)
{
    // A missing dictionary, or one that is not a map, becomes an empty map, so the lookup gives an
    // invalid QVariant.
    return metadata.value(dictionary).toMap().value(key);
}

QString entryText(const QVariantMap &metadata, const QString &dictionary, const QString &key)
{
    return textValue(entry(metadata, dictionary, key));
}

// The first of the entries that is present (as text or a number).
QString firstPresent(const QVariantMap &metadata, std::initializer_list<std::pair<const QString &, const QString &>> keys)
{
    // Presence is tested with isNull, not isEmpty. An entry that is missing or is neither text nor
    // a number gives a null string and moves on to the next source, while a non-null empty text
    // ends the search.
    for (const auto &[dictionary, key] : keys) {
        const QString text = entryText(metadata, dictionary, key);
        if (!text.isNull())
            return text;
    }
    return {};
}

QString keywordsText(const QVariant &value)
{
    // One string is the whole keyword text. Any other value is read as a list, and a value that is
    // no list gives an empty list and so an empty text. The list ["sea", "", 3] gives "sea, 3".
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Empty keywords add nothing, not even a separator.
    QString text;
    for (const QVariant &element : value.toList()) {
        const QString keyword = textValue(element);
        if (keyword.isEmpty())
            continue;
        if (!text.isEmpty())
            text.append(QStringLiteral(", "));
        text.append(keyword);
    }
    return text;
}

// The platform's removal of a path extension: the last "." of the last component and what
// follows; a name that only begins with a dot keeps it.
QString deletingPathExtension(const QString &name)
{
    // With dot > 0, ".hidden" (dot at 0) and a name without a dot (−1) stay whole, while
    // "photo.final.jpg" becomes "photo.final".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes are dropped, but a lone "/" is kept. So "/a/b/" gives "b", "/" gives an
    // empty text, and "a" gives "a".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString baseNameText(const QString &name, const MCWatermarkTextToken &token)
{
    const QString base = deletingPathExtension(name);
    if (!token.boolSetting(kMCWatermarkFilenameTrimsIndexKey))
        return base;
    QString withoutIndex;
    // When no index is found (an empty result), the untrimmed base is used and withoutIndex is
    // ignored.
    const QString index = MCStringQuillon::indexStringFromName(base, &withoutIndex);
    return index.isEmpty() ? base : withoutIndex;
}

// The full-size photo's side: the bitmap's side over its scale, rounded, as "%.0f".
QString pixelCountText(double side, double scale)
{
    // A zero, negative or NaN scale gives no text instead of a division. A side of 750 at scale
    // 0.25 gives "3000".
    if (!(scale > 0))
        return {};
    const double count = std::round(side / scale);
    return std::isfinite(count) ? QString::number(count, 'f', 0) : QString();
}

// "%.lu" of the resolution's whole part: 0 prints nothing; no resolution prints 72.
QString resolutionText(const QVariantMap &metadata)
{
    const QVariant value = entry(metadata, kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFXResolution);
    if (!value.isValid())
        return QStringLiteral("72");
    bool ok = false;
    // A number or a numeric string is read; anything else fails ok and prints nothing.
    const double resolution = value.toDouble(&ok);
    // A negative or unreadable resolution is no resolution to show.
    if (!ok || !(resolution >= 1) || !std::isfinite(resolution))
        return {};
    // The clamp keeps the value below the quint64 range, because casting a larger double would be
    // undefined behaviour. The fraction is dropped, so 299.9 prints "299".
    return QString::number(quint64(std::min(resolution, 1.8e19)));
}

} // namespace

// ---------------------------------------------------------------- MCWatermarkTextToken

MCWatermarkTextToken::MCWatermarkTextToken(quint64 kind, const QVariantMap &settings)
    : m_kind(kind), m_settings(settings)
{
}

// A missing, unreadable or non-positive kind becomes 0. isKnownKind refuses 0, so such a token has
// no display name, and valueForToken gives it no value.
MCWatermarkTextToken MCWatermarkTextToken::itemWithDictionary(const QVariantMap &dictionary)
{
    bool ok = false;
    const qint64 kind = dictionary.value(kKindKey).toLongLong(&ok);
    return MCWatermarkTextToken(ok && kind > 0 ? quint64(kind) : 0, dictionary.value(kSettingsKey).toMap());
}

QVariantMap MCWatermarkTextToken::dictionaryRepresentation() const
{
    // The kind is stored as qint64 so that itemWithDictionary's toLongLong reads it back.
    return {{kKindKey, QVariant::fromValue<qint64>(qint64(m_kind))}, {kSettingsKey, m_settings}};
}

// A missing or non-numeric setting reads as 0, and a missing flag reads as false.
qint64 MCWatermarkTextToken::integerSetting(const QString &key) const { return m_settings.value(key).toLongLong(); }

bool MCWatermarkTextToken::boolSetting(const QString &key) const { return m_settings.value(key).toBool(); }

QString MCWatermarkTextToken::datePattern() const
{
    // Negative IDs fall outside the tables like too large ones: the empty pattern.
    return MCDateQuillon::stringFromDateFormat(quint64(integerSetting(kMCWatermarkDateFormatIDKey)),
                                               quint64(integerSetting(kMCWatermarkTimeFormatIDKey)));
}

QString MCWatermarkTextToken::displayTokenName() const
{
    if (!isKnownKind(m_kind))
        return {};
    // Only the two date kinds with settings show their pattern inside the name; every other known
    // kind gets its plain name from the table.
    if (hasSettings() && m_kind == MCWatermarkTextTokenKindCaptureDate)
        return tr("<Capture Date:%1>").arg(datePattern());
    if (hasSettings() && m_kind == MCWatermarkTextTokenKindCurrentDate)
        return tr("<Current Date:%1>").arg(datePattern());
    // The table starts at kind 1, hence kind − 1. The isKnownKind check above keeps the index
    // within the table.
    return tr(kKindNames[m_kind - 1]);
}

// ---------------------------------------------------------------- the text of a photo

namespace MCWatermarkText {

const MCWatermarkTextToken *tokenInElement(const QVariant &element)
{
    // Only a QVariant holding an MCWatermarkTextToken is a token; a stored dictionary is not one
    // until elementsFromStored converts it. The pointer points into element and is valid only
    // while element lives unchanged.
    if (element.metaType() != QMetaType::fromType<MCWatermarkTextToken>())
        return nullptr;
    return static_cast<const MCWatermarkTextToken *>(element.constData());
}

QVariantList storedElements(const QVariantList &elements)
{
    QVariantList stored;
    stored.reserve(elements.size());
    // Literal strings and other values pass through unchanged, so the stored list keeps the length
    // and order of the elements.
    for (const QVariant &element : elements) {
        if (const MCWatermarkTextToken *token = tokenInElement(element))
            stored.append(token->dictionaryRepresentation());
        else
            stored.append(element);
    }
    return stored;
}

QVariantList elementsFromStored(const QVariantList &stored)
{
    QVariantList elements;
    elements.reserve(stored.size());
    for (const QVariant &value : stored) {
        // Every dictionary is read as a token whatever its keys, so one without a kind becomes a
        // token of kind 0.
        if (value.typeId() == QMetaType::QVariantMap)
            elements.append(element(MCWatermarkTextToken::itemWithDictionary(value.toMap())));
        else
            elements.append(value);
    }
    return elements;
}

QString stringFromDate(const QDateTime &date, const QString &pattern)
{
    // The date is formatted in the current default locale.
    return MCDateQuillon::stringFromDate(date, pattern, QLocale());
}

QString changeCaseIfNeedForString(const QString &string, const MCWatermarkTextToken &token)
{
    // The case kind setting is passed as it is, and an absent one reads as 0.
    return MCStringQuillon::changeCase(string, token.integerSetting(kMCWatermarkCaseKindKey));
}

QDateTime captureDate(const QVariantMap &metadata, const MCFile *file)
{
    // Sources in order of preference: the EXIF original date, the EXIF digitized date, then the
    // TIFF date. Only string entries that parse to a valid date count, and the file's creation
    // date is the last resort.
    const std::pair<const QString &, const QString &> sources[] = {
        {kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeOriginal},
        {kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeDigitized},
        {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFDateTime},
    };
    for (const auto &[dictionary, key] : sources) {
        const QVariant value = entry(metadata, dictionary, key);
        if (value.typeId() != QMetaType::QString)
            continue;
        const QDateTime date = MCDateExtensions::dateFromExifString(value.toString());
        if (date.isValid())
            return date;
    }
    if (file) {
        if (const std::optional<QDateTime> created = file->browserItemFileCreatedDate(); created && created->isValid())
            return *created;
    }
    // With no source the date is invalid, and valueForToken formats it as it is.
    return {};
}

QString valueForToken(const MCWatermarkTextToken &token, const MCBitmap *bitmap, const QVariantMap &metadata,
                      const MCFile *file, const QDateTime &now)
{
    switch (token.kind()) {
    case MCWatermarkTextTokenKindCaptureDate:
        return stringFromDate(captureDate(metadata, file), token.datePattern());
    case MCWatermarkTextTokenKindCurrentDate:
        // compoundText passes the same now to every token, so all current-date tokens of one text
        // show one time.
        return stringFromDate(now, token.datePattern());
    case MCWatermarkTextTokenKindImageWidth:
        // Without a bitmap the pixel sizes are empty. With one they are the full-size photo's,
        // rounded: a 600-pixel-wide preview at scale 0.5 gives "1200".
        return bitmap ? pixelCountText(bitmap->size().width(), bitmap->scaleX()) : QString();
    case MCWatermarkTextTokenKindImageHeight:
        return bitmap ? pixelCountText(bitmap->size().height(), bitmap->scaleY()) : QString();
    case MCWatermarkTextTokenKindImageDPI:
        return resolutionText(metadata);
    case MCWatermarkTextTokenKindColorProfile: {
        // A profile name in the property dictionary wins even when it is not text, and then gives
        // a null string. The file is asked only when the entry is absent.
        const QVariant name = metadata.value(kCGImagePropertyProfileName);
        if (name.isValid())
            return textValue(name);
        return file ? textValue(file->browserItemImageColorProfileName()) : QString();
    }
    case MCWatermarkTextTokenKindCameraMaker:
        return entryText(metadata, kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake);
    case MCWatermarkTextTokenKindCameraModel:
        return entryText(metadata, kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFModel);
    case MCWatermarkTextTokenKindLensModel:
        return entryText(metadata, kCGImagePropertyExifDictionary, kCGImagePropertyExifAuxLensModel);
    case MCWatermarkTextTokenKindKeywords:
        return keywordsText(entry(metadata, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCKeywords));
    case MCWatermarkTextTokenKindCopyright:
        return firstPresent(metadata, {{kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCopyrightNotice},
                                       {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFCopyright},
                                       {kCGImagePropertyPNGDictionary, kCGImagePropertyPNGCopyright}});
    case MCWatermarkTextTokenKindOwner:
        return firstPresent(metadata, {{kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxOwnerName},
                                       {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFArtist},
                                       {kCGImagePropertyPNGDictionary, kCGImagePropertyPNGAuthor}});
    case MCWatermarkTextTokenKindFileName: {
        // The name comes from the application's own dictionary in the metadata, not from the file.
        // Its last component is shown without the extension, and without the index when the token
        // asks.
        const QString name = textValue(entry(metadata, kMCQuillonDictionaryKey, kMCQuillonFilenameKey));
        return name.isEmpty() ? QString() : baseNameText(lastPathComponent(name), token);
    }
    case MCWatermarkTextTokenKindOriginalName:
        return file ? baseNameText(lastPathComponent(file->filePath()), token) : QString();
    case MCWatermarkTextTokenKindOriginalFolder: {
        if (!file)
            return {};
        const QString path = file->filePath();
        // With slash > 0, a path without a slash and a file at the root such as "/a.jpg" give
        // nothing. "/x/y/a.jpg" gives "y".
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash > 0 ? lastPathComponent(path.left(slash)) : QString();
    }
    case MCWatermarkTextTokenKindIPTCTitle:
        return entryText(metadata, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCObjectName);
    case MCWatermarkTextTokenKindIPTCCaption:
        return entryText(metadata, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCaptionAbstract);
    case MCWatermarkTextTokenKindIPTCCity:
        return entryText(metadata, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCity);
    case MCWatermarkTextTokenKindIPTCCountry:
        return entryText(metadata, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCountryPrimaryLocationName);
    case MCWatermarkTextTokenKindIPTCProvince:
        return entryText(metadata, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCProvinceState);
    case MCWatermarkTextTokenKindIPTCLocation:
        return entryText(metadata, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSubLocation);
    default:
        return {};
    }
}

QString compoundText(const QVariantList &elements, const MCBitmap *bitmap, const QVariantMap &metadata,
                     const MCFile *file, const QDateTime &now)
{
    // Pieces are joined without separators: "Size: ", an Image Width token and "px" give "Size:
    // 3000px" for a photo 3000 pixels wide.
    QString text;
    for (const QVariant &element : elements) {
        QString piece;
        if (const MCWatermarkTextToken *token = tokenInElement(element)) {
            piece = valueForToken(*token, bitmap, metadata, file, now);
            // Case changes only for known kinds other than width, height and DPI. An unknown
            // kind's empty value is appended as it is.
            if (isKnownKind(token->kind()) && changesCase(token->kind()))
                piece = changeCaseIfNeedForString(piece, *token);
        } else {
            // A literal that is neither text nor a number adds nothing.
            piece = textValue(element);
        }
        text.append(piece);
    }
    return text;
}

} // namespace MCWatermarkText

/*
 * Turns a rename pattern into one safe file name per file. Both public naming calls build a
 * Context once: the converter, the autorotate flag, the target extension and a single "now".
 * nameForItem then snapshots the file as an Item and asks pieceForToken for each token's text. It
 * cleans that text with safeFileNamePiece, applies the token's case, and passes the joined stem to
 * fileNameWithStem. The predicted helpers route size, resolution and profile through the converter
 * when one is given. The only state read is the user-defaults store (which also keeps the copying
 * pattern) and the optional clock.
 */
#include "app/library/MCBatchRenamer.h"

#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCBatchRenamePreset.h"
#include "app/model/MCFile.h"
#include "app/model/MCStringQuillon.h"
#include "platform/core/MCUserDefaults.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

const QString kMCRenameDefaultSettingsForCopyingKey = QStringLiteral("RenameDefaultSettingsForCopying");

namespace {

// The longest file name most Linux file systems take, in bytes.
constexpr qsizetype kMaximumFileNameBytes = 255;

QString unknownName() { return QCoreApplication::translate("MCBatchRenamer", "<Unknown>"); }

// A metadata value as text: text as it is, a number printed; anything else (a list, a
// dictionary, nothing) gives a null string.
QString textValue(const QVariant &value)
{
    // Numbers print through QVariant::toString, so an Int 400 gives "400" and a Double 2.8 gives
    // "2.8". Bool and every other kind fall to the default.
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

// The keywords in order, joined with ", "; entries that are not text are passed over.
QString keywordsText(const QVariant &value)
{
    // A single text value is used whole. Otherwise a list such as ["sea", 3, "sun"] gives "sea,
    // sun", and a value that is neither gives the empty text.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    QStringList words;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString)
            words.append(entry.toString());
    }
    return words.join(QStringLiteral(", "));
}

// A whole number printed as "%.0f" would; nothing for a value that is not finite.
QString wholeNumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    // No decimals, and the value is rounded: 1999.6 gives "2000".
    return QString::number(value, 'f', 0);
}

// The base name and extension of a file name; a leading dot starts no extension.
void splitFileName(const QString &fileName, QString *baseName, QString *extension)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // dot is -1 when there is no dot and 0 for a hidden name. "IMG_1.CR2" gives "IMG_1" and "CR2";
    // ".profile" and "notes" stay whole base names with no extension.
    if (dot <= 0) {
        *baseName = fileName;
        *extension = QString();
        return;
    }
    *baseName = fileName.left(dot);
    *extension = fileName.mid(dot + 1);
}

// The last name of a folder path ("" for the root).
QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // Trailing slashes are skipped first. For "/a/b/" the end is index 4, the previous "/" is at
    // 2, and the result is "b".
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return path.mid(start, end - start);
}

// Shortens `text` by whole characters (never splitting a surrogate pair) until its UTF-8
// form holds at most `bytes` bytes.
QString truncatedToBytes(const QString &text, qsizetype bytes)
{
    // A UTF-16 unit never needs more than three UTF-8 bytes, so text at most a third of the limit
    // long is returned without encoding it.
    if (text.size() * 3 <= bytes || text.toUtf8().size() <= bytes)
        return text;
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate without its partner is taken as its own 16-bit value and counted as three
        // bytes.
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : char32_t(text.at(i).unicode());
        const qsizetype length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // Stops before the first character that would pass the limit. "ééé" with 4 bytes counts 2,
        // then 4, then would reach 6, so "éé" is kept.
        if (used + length > bytes)
            break;
        used += length;
        i += code >= 0x10000 ? 2 : 1;
    }
    return text.left(i);
}

using Values = MCFileInfo::Values;

QSizeF predictedSize(const Values &values, const MCBitmapConverter *converter, bool shouldAutorotate)
{
    const QSizeF size(values.width.toDouble(), values.height.toDouble());
    if (!converter)
        return size;
    return converter->sizeForOriginalSize(size, shouldAutorotate ? values.orientation.toULongLong() : 1);
}

QString predictedProfileName(const Values &values, const MCBitmapConverter *converter)
{
    const QString name = textValue(values.profileName);
    if (!converter)
        return name;
    // The converter chooses the output profile name from the original name and the colour model.
    return converter->colorProfileNameForOriginalName(name, textValue(values.colorModel));
}

quint64 predictedResolution(const Values &values, const MCBitmapConverter *converter)
{
    const double stored = values.resolutionX.toDouble();
    // Negative, not-a-number and absurd values read as missing.
    quint64 resolution = stored >= 1 && stored < 1e15 ? quint64(stored) : 0;
    // A missing value becomes 72. 300.7 reads as 300, while 0, -5 or NaN fail the range test and
    // give 72; a converter may then map it further.
    if (resolution == 0)
        resolution = 72;
    return converter ? converter->resolutionForOriginalResolution(resolution) : resolution;
}

} // namespace

// What every token of one name reads of its file, taken once: one snapshot of the image
// properties (so a reload meanwhile never mixes old and new values in one name) and the
// split file name.
struct MCBatchRenamer::Item
{
    // The values pointer is taken once here, so every token of this name reads the same snapshot.
    // The file is held by reference, so the Item must not outlive the MCFile.
    explicit Item(const MCFile &file) : file(file), values(file.fileInfo().values())
    {
        splitFileName(file.fileName(), &baseName, &extension);
    }
    const MCFile &file;
    std::shared_ptr<const Values> values;
    QString baseName;
    QString extension;
};

struct MCBatchRenamer::Context
{
    const MCBitmapConverter *converter = nullptr;
    bool shouldAutorotate = false;
    // Empty without a converter; each name then keeps its own file's extension.
    QString converterExtension;
    // Taken once per Context, so a whole list shares one current date.
    QDateTime now;
    QLocale locale;
};

MCBatchRenamer &MCBatchRenamer::defaultBatchRenamer()
{
    // Constructed on the first call with no store, so it uses the standard user defaults. C++
    // makes this static's initialization thread-safe.
    static MCBatchRenamer renamer;
    return renamer;
}

QVariantMap MCBatchRenamer::userDefaultsDictionary()
{
    const QList<MCPresetRef> presets = MCPresetManager::defaultPresetsOfClass(MCBatchRenamePreset::presetClass());
    // If the first default preset is not a rename preset, the cast fails and an empty map is
    // returned.
    const auto first = presets.isEmpty() ? nullptr : std::dynamic_pointer_cast<MCBatchRenamePreset>(presets.first());
    if (!first)
        return {};
    return {{kMCRenameDefaultSettingsForCopyingKey, first->renameSettings().dictionaryRepresentation()},
            {kMCRenamePresetsIsDefaultKey, true}};
}

MCBatchRenamer::MCBatchRenamer(MCUserDefaults *defaults)
    : m_defaults(defaults ? defaults : &MCUserDefaults::standardUserDefaults())
{
}

MCBatchRenameSettings MCBatchRenamer::renameSettingsForCopying() const
{
    return MCBatchRenameSettings::settingsWithDictionary(m_defaults->dictionaryForKey(kMCRenameDefaultSettingsForCopyingKey));
}

void MCBatchRenamer::saveRenameSettingsForCopying(const MCBatchRenameSettings &settings)
{
    m_defaults->setObject(settings.dictionaryRepresentation(), kMCRenameDefaultSettingsForCopyingKey);
}

const QList<MCBatchRenameToken> &MCBatchRenamer::predefinedTokens() const
{
    // Built once by a lambda: kinds 0 up to MCBatchRenameTokenKindCount - 1, each constructed from
    // its kind alone.
    static const QList<MCBatchRenameToken> tokens = [] {
        QList<MCBatchRenameToken> list;
        for (quint64 kind = 0; kind < MCBatchRenameTokenKindCount; ++kind)
            list.append(MCBatchRenameToken(kind));
        return list;
    }();
    return tokens;
}

QString MCBatchRenamer::stringFromDate(const std::optional<QDateTime> &date, quint64 dateFormatID,
                                       quint64 timeFormatID)
{
    if (!date || !date->isValid())
        return {};
    const QString pattern = MCDateQuillon::stringFromDateFormat(dateFormatID, timeFormatID);
    // Unlike the null string for a missing date, a missing pattern gives the empty text.
    if (pattern.isEmpty())
        return QStringLiteral("");
    return MCDateQuillon::stringFromDate(*date, pattern, QLocale());
}

QString MCBatchRenamer::stringFromDate(const QDateTime &date, const QString &pattern, const QLocale &locale)
{
    return MCDateQuillon::stringFromDate(date, pattern, locale);
}

QString MCBatchRenamer::changeCaseIfNeedForString(const QString &text, const MCBatchRenameToken &token)
{
    return changeCase(text, token.integerSetting(kMCRenameCaseKindKey));
}

QString MCBatchRenamer::changeCase(const QString &text, qint64 caseKind)
{
    return MCStringQuillon::changeCase(text, caseKind);
}

QSizeF MCBatchRenamer::imageSizeForItem(const MCFile &file, const MCBitmapConverter *converter) const
{
    // The autorotate setting is read only when a converter is given. Without one, the stored sides
    // are returned unchanged.
    return predictedSize(*file.fileInfo().values(), converter,
                         converter && m_defaults->boolForKey(kMCShouldAutorotateKey));
}

std::optional<QDateTime> MCBatchRenamer::captureDateForItem(const MCFile &file, const MCBitmapConverter *converter) const
{
    const std::optional<QDateTime> creation = file.fileCreationDate();
    std::optional<QDateTime> date = file.captureDate();
    // The converter may move or replace the capture date, using the creation date as well. A
    // missing result still falls back to the creation date, which may itself be empty.
    if (converter)
        date = converter->captureDateForOriginalDate(date, creation);
    return date ? date : creation;
}

QString MCBatchRenamer::colorProfileForItem(const MCFile &file, const MCBitmapConverter *converter) const
{
    return predictedProfileName(*file.fileInfo().values(), converter);
}

quint64 MCBatchRenamer::resolutionForItem(const MCFile &file, const MCBitmapConverter *converter) const
{
    return predictedResolution(*file.fileInfo().values(), converter);
}

QString MCBatchRenamer::safeFileNamePiece(const QString &piece)
{
    QString safe = piece;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        // Replaces each "/", each C0 control (NUL included), DEL, each C1 control and the Unicode
        // line and paragraph separators one for one, so the length is kept: "a/b\n" gives "a-b-".
        if (u == u'/' || u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char('-');
    }
    return safe;
}

QString MCBatchRenamer::fileNameWithStem(const QString &stem, const QString &extension)
{
    QString name = stem;
    // An empty stem or a folder entry name becomes the translated unknown name before any cutting.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = unknownName();
    QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + safeFileNamePiece(extension);
    // These are the bytes left for the stem: a "jpeg" extension takes 5 with its dot, leaving 250.
    qsizetype room = kMaximumFileNameBytes - suffix.toUtf8().size();
    if (room < 1) {
        // An extension that leaves no room for a name is dropped rather than the name.
        suffix.clear();
        // A 300-byte extension makes room -46, so the extension is dropped and the name gets all
        // 255 bytes.
        room = kMaximumFileNameBytes;
    }
    name = truncatedToBytes(name, room);
    // A cut may leave only dots: the name must still not be one of the folder entries.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name = unknownName();
    return name + suffix;
}

MCBatchRenamer::Context MCBatchRenamer::contextFor(const MCBitmapConverter *converter) const
{
    Context context;
    context.converter = converter;
    // Read even without a converter; predictedSize ignores the flag when the converter is null.
    context.shouldAutorotate = m_defaults->boolForKey(kMCShouldAutorotateKey);
    context.converterExtension = converter ? converter->imageFileExtension() : QString();
    context.now = m_clock ? m_clock() : QDateTime::currentDateTime();
    return context;
}

QString MCBatchRenamer::provideNameForItem(const MCFile &file, quint64 position, const MCBatchRenameSettings &settings,
                                           const MCBitmapConverter *converter) const
{
    return nameForItem(file, position, settings, contextFor(converter));
}

std::optional<QStringList> MCBatchRenamer::provideNamesForItems(const QList<std::shared_ptr<MCFile>> &files,
                                                                const MCBatchRenameSettings &settings,
                                                                const MCBitmapConverter *converter,
                                                                const std::function<bool()> &isCancelled) const
{
    // One context for the whole selection: one reading of the settings and one "now", so
    // every file of the list sees the same current date.
    const Context context = contextFor(converter);
    QStringList names;
    names.reserve(files.size());
    quint64 position = 0;
    for (const std::shared_ptr<MCFile> &file : files) {
        if (isCancelled && isCancelled())
            return std::nullopt;
        // A null entry ends the whole call with std::invalid_argument instead of giving a name.
        if (!file)
            throw std::invalid_argument("*** provideNamesForItems: object must not be nil");
        // position starts at 0 and advances once per file; it feeds the index token.
        names.append(nameForItem(*file, position++, settings, context));
    }
    return names;
}

QString MCBatchRenamer::nameForItem(const MCFile &file, quint64 position, const MCBatchRenameSettings &settings,
                                    const Context &context) const
{
    const Item item(file);
    QString result;
    result.reserve(64);
    for (const MCBatchRenameElement &element : settings.tokens()) {
        if (const auto *token = std::get_if<MCBatchRenameToken>(&element)) {
            const QString piece = pieceForToken(*token, item, position, context);
            // Only non-empty pieces are added: cleaned first, then case-changed by their token.
            // Literal text below is cleaned but keeps its case.
            if (!piece.isEmpty())
                result.append(changeCaseIfNeedForString(safeFileNamePiece(piece), *token));
        } else {
            // Literal text is a piece too; stored values of any other kind are passed over.
            const QVariant &literal = std::get<QVariant>(element);
            if (literal.typeId() == QMetaType::QString)
                result.append(safeFileNamePiece(literal.toString()));
        }
    }
    // The converter's extension takes precedence over the original one. fileNameWithStem then
    // bounds the stem and checks it.
    return fileNameWithStem(result, context.converterExtension.isEmpty() ? item.extension : context.converterExtension);
}

QString MCBatchRenamer::pieceForToken(const MCBatchRenameToken &token, const Item &item, quint64 position,
                                      const Context &context) const
{
    const MCBitmapConverter *converter = context.converter;
    const Values &values = *item.values;
    switch (token.kind()) {
    case MCBatchRenameTokenKindIndex: {
        // Wraps rather than overflows for a start index near the end of the range.
        const qint64 number = qint64(quint64(token.integerSetting(kMCRenameStartIndexKey)) + position);
        // A start of 5 at position 2 gives 7, printed with the token's number of digits.
        return MCBatchRenameToken::stringFromIndex(number, token.integerSetting(kMCRenameNumberOfDigitsKey));
    }
    case MCBatchRenameTokenKindCaptureDate:
    case MCBatchRenameTokenKindCurrentDate: {
        // The current date comes from the Context, so every file of the list shares it; the
        // capture date is read per file.
        const std::optional<QDateTime> date = token.kind() == MCBatchRenameTokenKindCurrentDate
                                                  ? std::optional<QDateTime>(context.now)
                                                  : captureDateForItem(item.file, converter);
        if (!date || !date->isValid())
            return {};
        const QString pattern = MCDateQuillon::stringFromDateFormat(quint64(token.integerSetting(kMCRenameDateFormatIDKey)),
                                                                    quint64(token.integerSetting(kMCRenameTimeFormatIDKey)));
        // A format pair that gives no pattern yields the empty piece, which nameForItem then
        // skips.
        return pattern.isEmpty() ? QString() : MCDateQuillon::stringFromDate(*date, pattern, context.locale);
    }
    case MCBatchRenameTokenKindOriginalName:
    case MCBatchRenameTokenKindOriginalIndex: {
        QString nameWithoutIndex;
        // indexStringFromName splits the base name into an index and the rest. The index token
        // returns the index; the name token returns either the rest or the untouched base name,
        // depending on its trim setting.
        const QString index = MCStringQuillon::indexStringFromName(item.baseName, &nameWithoutIndex);
        if (token.kind() == MCBatchRenameTokenKindOriginalIndex)
            return index;
        return token.boolSetting(kMCRenameFilenameTrimsIndexKey) ? nameWithoutIndex : item.baseName;
    }
    case MCBatchRenameTokenKindOriginalFolder:
        return lastPathComponent(item.file.folderPath());
    case MCBatchRenameTokenKindFindAndReplace: {
        const QString find = token.stringSetting(kMCRenameFindStringKey);
        // An empty search text leaves the base name unchanged.
        if (find.isEmpty())
            return item.baseName;
        QString replaced = item.baseName;
        // Matches case-insensitively and replaces every match: base "IMG_001", find "img" and
        // replace "Photo" give "Photo_001".
        return replaced.replace(find, token.stringSetting(kMCRenameReplaceStringKey), Qt::CaseInsensitive);
    }
    case MCBatchRenameTokenKindImageWidth:
        return wholeNumberText(predictedSize(values, converter, context.shouldAutorotate).width());
    case MCBatchRenameTokenKindImageHeight:
        return wholeNumberText(predictedSize(values, converter, context.shouldAutorotate).height());
    case MCBatchRenameTokenKindImageDPI: {
        const quint64 resolution = predictedResolution(values, converter);
        // A converter answer of 0 gives no piece; without a converter the value is always at least
        // 1.
        return resolution == 0 ? QString() : QString::number(resolution);
    }
    case MCBatchRenameTokenKindColorProfile:
        return predictedProfileName(values, converter);
    case MCBatchRenameTokenKindCameraMaker:
        return textValue(values.cameraMaker);
    case MCBatchRenameTokenKindCameraModel:
        return textValue(values.cameraModel);
    case MCBatchRenameTokenKindLensModel:
        return textValue(values.cameraLensModel);
    case MCBatchRenameTokenKindKeywords:
        return keywordsText(values.keywords);
    case MCBatchRenameTokenKindCopyright:
        return textValue(values.copyright);
    case MCBatchRenameTokenKindOwner:
        return textValue(values.owner);
    case MCBatchRenameTokenKindIPTCTitle:
        return textValue(values.IPTCTitle);
    case MCBatchRenameTokenKindIPTCCaption:
        return textValue(values.IPTCCaption);
    case MCBatchRenameTokenKindIPTCCity:
        return textValue(values.IPTCCity);
    case MCBatchRenameTokenKindIPTCCountry:
        return textValue(values.IPTCCountry);
    case MCBatchRenameTokenKindIPTCProvince:
        return textValue(values.IPTCProvince);
    case MCBatchRenameTokenKindIPTCLocation:
        return textValue(values.IPTCLocation);
    // Unknown kinds give the empty piece, so they add nothing to the name.
    default:
        return {};
    }
}

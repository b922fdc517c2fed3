/*
 * Holds one conversion recipe: the output settings, optional rename settings and a list of stages,
 * together with their storage in the user defaults and predictions of what a run will produce.
 * Each setter registers an undo that calls the same setter with the old value, and the four target
 * settings (format, colour model, depth, alpha) are pushed to every stage in the list. Stages
 * entering the list through adopt get those targets and the converter's shared undo manager;
 * release takes the manager back only if it is this converter's own. Undo closures hold the
 * converter as a raw pointer and check a weak pointer to m_lifetime before running, so undos
 * outliving the converter do nothing. The prediction methods fold one stage hook over the list in
 * list order.
 */
#include "app/engine/pipeline/MCBitmapConverter.h"

#include "platform/core/MCException.h"
#include "platform/core/MCNotificationCenter.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/types/UTType.h"

#include <algorithm>
#include <mutex>

const QString kMCBitmapConverterWillAddStages = QStringLiteral("kMCBitmapConverterWillAddStages");
const QString kMCBitmapConverterWillRemoveStages = QStringLiteral("kMCBitmapConverterWillRemoveStages");
const QString kMCBitmapConverterDidChangeStages = QStringLiteral("kMCBitmapConverterDidChangeStages");
const QString kMCBitmapConverterStagesKey = QStringLiteral("kMCBitmapConverterStagesKey");

// These strings are the names stored in the user defaults; renaming one makes load no longer find
// values saved under the old name.
const QString kMCConvertEmbedThumbnailKey = QStringLiteral("ConvertEmbedThumbnail");
const QString kMCConvertImageFormatKey = QStringLiteral("ConvertImageFormat");
const QString kMCConvertImageColorModelKey = QStringLiteral("ConvertImageColorModel");
const QString kMCConvertImageColorDepthKey = QStringLiteral("ConvertImageColorDepth");
const QString kMCConvertImageHasAlphaKey = QStringLiteral("ConvertImageHasAlpha");
const QString kMCConvertImageQualityKey = QStringLiteral("ConvertImageQuality");
const QString kMCConvertImageTIFFCompressionKey = QStringLiteral("ConvertImageTIFFCompression");
const QString kMCConvertPresetsIsDefaultKey = QStringLiteral("ConvertPresetsIsDefault");
const QString kMCConvertRenameSettingsKey = QStringLiteral("ConvertRenameSettings");
const QString kMCConvertStagesKey = QStringLiteral("ConvertStages");
const QString kMCShouldAutorotateKey = QStringLiteral("ShouldAutorotate");
const QString kMCKeepOriginalFileCreationDateKey = QStringLiteral("KeepOriginalFileCreationDate");
const QString kMCAlphaColorKey = QStringLiteral("AlphaColor");
const QString kMCQuillonDictionaryKey = QStringLiteral("QuillonDictionary");
const QString kMCQuillonFilenameKey = QStringLiteral("Filename");

namespace {

// Property names for observation and valueForKey/setValueForKey, distinct from the user-defaults
// keys above.
const QString kImageFormat = QStringLiteral("imageFormat");
const QString kImageColorModel = QStringLiteral("imageColorModel");
const QString kImageColorDepth = QStringLiteral("imageColorDepth");
const QString kImageHasAlpha = QStringLiteral("imageHasAlpha");
const QString kImageQuality = QStringLiteral("imageQuality");
const QString kImageTIFFCompression = QStringLiteral("imageTIFFCompression");
const QString kEmbedThumbnail = QStringLiteral("embedThumbnail");
const QString kRenameSettings = QStringLiteral("renameSettings");

// Points at the type-identifier string instead of copying it; the table is a function-local
// static, so it is built on first use.
struct FormatEntry
{
    const QString *type;
    const char *extension;
};

// The index is the MCImageFormat value, so the entries must stay in enum order; any value of 8 or
// more gets the entry of two nulls, e.g. formatEntry(9) yields an empty type and an empty
// extension.
const FormatEntry &formatEntry(quint64 format)
{
    static const FormatEntry entries[] = {
        {&kUTTypeGIF, "gif"}, {&kUTTypeJPEG, "jpg"}, {&kUTTypeJPEG2000, "jp2"}, {&kUTTypePDF, "pdf"},
        {&kUTTypePNG, "png"}, {&kUTTypeTIFF, "tiff"}, {&kUTTypeBMP, "bmp"},    {&kUTTypeHEIC, "heic"},
    };
    static const FormatEntry none{nullptr, nullptr};
    return format < std::size(entries) ? entries[format] : none;
}

// Wraps each stage in a QVariant for the notifications' user info.
QVariantList variantList(const QList<MCConvertStageRef> &stages)
{
    QVariantList list;
    list.reserve(stages.size());
    for (const MCConvertStageRef &stage : stages)
        list.append(QVariant::fromValue(stage));
    return list;
}

} // namespace

// ---------------------------------------------------------------- class methods

MCBitmapConverter &MCBitmapConverter::defaultConvertSettings()
{
    // call_once creates and loads the converter once even when several threads ask at the same
    // time; the object is never deleted.
    static std::once_flag once;
    static MCBitmapConverter *shared = nullptr;
    std::call_once(once, [] {
        shared = new MCBitmapConverter(); // lives for the whole run
        shared->loadFromUserDefaults();
    });
    return *shared;
}

// Format 1 is JPEG and colour model 1 is RGB here; the stage list and rename settings have no
// registered default, so a fresh store loads an empty list and no rename settings.
QVariantMap MCBitmapConverter::userDefaultsDictionary()
{
    return {
        {kMCConvertEmbedThumbnailKey, false},   {kMCConvertImageFormatKey, 1},
        {kMCConvertImageColorModelKey, 1},      {kMCConvertImageColorDepthKey, 0},
        {kMCConvertImageHasAlphaKey, false},    {kMCConvertImageQualityKey, 0.8},
        {kMCConvertImageTIFFCompressionKey, 0}, {kMCConvertPresetsIsDefaultKey, true},
    };
}

bool MCBitmapConverter::supportsImageFormat(quint64 format)
{
    // A format outside 0..7 gives an empty type and answers false before the writable types are
    // asked.
    const QString type = fileTypeForImageFormat(format);
    return !type.isEmpty() && MCImageDestination::copyTypeIdentifiers().contains(type);
}

QString MCBitmapConverter::fileTypeForImageFormat(quint64 format)
{
    const FormatEntry &entry = formatEntry(format);
    return entry.type ? *entry.type : QString();
}

QString MCBitmapConverter::fileExtensionForImageType(quint64 format)
{
    const FormatEntry &entry = formatEntry(format);
    return entry.extension ? QString::fromLatin1(entry.extension) : QString();
}

// Reverse lookup: answers the position whose table entry equals the label, e.g. label 7 gives 1,
// label 0 gives 0 and label 3 gives 5; labels outside 0..7 never match and give none.
std::optional<qint64> MCBitmapConverter::labelNumberForLabel(qint64 label)
{
    static const qint64 table[] = {0, 7, 4, 6, 5, 3, 1, 2};
    for (qint64 position = 0; position < 8; ++position) {
        if (label >= 0 && label < 8 && table[position] == label)
            return position;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- life cycle

MCBitmapConverter::MCBitmapConverter(MCUserDefaults *defaults)
    : MCStageList(kMCBitmapConverterWillAddStages, kMCBitmapConverterWillRemoveStages),
      m_defaults(defaults ? defaults : &MCUserDefaults::standardUserDefaults()),
      m_undoManager(std::make_shared<MCUndoManager>()), m_lifetime(std::make_shared<char>(0))
{
}

// release leaves alone stages whose undo manager belongs to another converter, so destroying a
// copy does not detach the original's stages.
MCBitmapConverter::~MCBitmapConverter()
{
    for (const MCConvertStageRef &stage : std::as_const(m_stages))
        release(stage);
}

// The copy gets a fresh undo manager from its constructor while sharing the stage objects without
// adopting them, so those stages keep registering with this converter's manager.
std::unique_ptr<MCBitmapConverter> MCBitmapConverter::copy() const
{
    auto converter = std::make_unique<MCBitmapConverter>(m_defaults);
    converter->m_renameSettings = m_renameSettings;
    converter->m_imageFormat = m_imageFormat;
    converter->m_imageColorModel = m_imageColorModel;
    converter->m_imageColorDepth = m_imageColorDepth;
    converter->m_imageTIFFCompression = m_imageTIFFCompression;
    converter->m_imageHasAlpha = m_imageHasAlpha;
    converter->m_imageQuality = m_imageQuality;
    converter->m_embedThumbnail = m_embedThumbnail;
    converter->m_stages = m_stages; // the same stage objects
    return converter;
}

void MCBitmapConverter::loadFromUserDefaults()
{
    MCUserDefaults &defaults = *m_defaults;
    // Reset first, so a missing or non-map entry leaves no rename settings.
    m_renameSettings.reset();
    const QVariant rename = defaults.objectForKey(kMCConvertRenameSettingsKey);
    if (rename.typeId() == QMetaType::QVariantMap)
        m_renameSettings = MCBatchRenameSettings::settingsWithDictionary(rename.toMap());
    m_embedThumbnail = defaults.boolForKey(kMCConvertEmbedThumbnailKey);
    m_imageFormat = quint64(defaults.integerForKey(kMCConvertImageFormatKey));
    m_imageColorModel = defaults.integerForKey(kMCConvertImageColorModelKey);
    m_imageColorDepth = defaults.integerForKey(kMCConvertImageColorDepthKey);
    m_imageHasAlpha = defaults.boolForKey(kMCConvertImageHasAlphaKey);
    m_imageQuality = defaults.doubleForKey(kMCConvertImageQualityKey);
    m_imageTIFFCompression = defaults.integerForKey(kMCConvertImageTIFFCompressionKey);

    QList<MCConvertStageRef> stages;
    // Entries that are not maps, or whose dictionary yields no stage, are skipped without error.
    for (const QVariant &entry : defaults.arrayForKey(kMCConvertStagesKey)) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        if (MCConvertStageRef stage = MCConvertStage::stageWithDictionary(entry.toMap()))
            stages.append(stage);
    }
    // The old stages are detached before the list is replaced; the new ones are adopted only after
    // the settings above are read, so they receive the loaded targets rather than the previous
    // ones.
    for (const MCConvertStageRef &stage : std::as_const(m_stages))
        stage->setUndoManager({});
    m_stages = stages;
    for (const MCConvertStageRef &stage : std::as_const(m_stages))
        adopt(stage);
}

void MCBitmapConverter::saveToUserDefaults() const
{
    MCUserDefaults &defaults = *m_defaults;
    defaults.setInteger(qint64(m_imageFormat), kMCConvertImageFormatKey);
    defaults.setInteger(m_imageColorModel, kMCConvertImageColorModelKey);
    defaults.setInteger(m_imageColorDepth, kMCConvertImageColorDepthKey);
    defaults.setBool(m_imageHasAlpha, kMCConvertImageHasAlphaKey);
    defaults.setDouble(m_imageQuality, kMCConvertImageQualityKey);
    defaults.setInteger(m_imageTIFFCompression, kMCConvertImageTIFFCompressionKey);
    defaults.setBool(m_embedThumbnail, kMCConvertEmbedThumbnailKey);
    // An empty list and absent rename settings remove their keys instead of storing empties, which
    // load then reads back as an empty list and no settings.
    if (m_stages.isEmpty()) {
        defaults.removeObjectForKey(kMCConvertStagesKey);
    } else {
        QVariantList stages;
        for (const MCConvertStageRef &stage : m_stages)
            stages.append(stage->dictionaryRepresentation());
        defaults.setObject(stages, kMCConvertStagesKey);
    }
    if (m_renameSettings)
        defaults.setObject(m_renameSettings->dictionaryRepresentation(), kMCConvertRenameSettingsKey);
    else
        defaults.removeObjectForKey(kMCConvertRenameSettingsKey);
}

// ---------------------------------------------------------------- output settings

void MCBitmapConverter::registerUndo(std::function<void(MCBitmapConverter &)> inverse)
{
    // The closure captures this raw; once the converter is destroyed m_lifetime is freed, lock
    // fails and the undo is dropped, even though the shared undo manager may still hold the
    // closure.
    std::weak_ptr<char> alive = m_lifetime;
    m_undoManager->registerUndo(this, [alive, this, inverse = std::move(inverse)] {
        if (alive.lock())
            inverse(*this);
    });
}

template <typename T>
void MCBitmapConverter::setUndoable(const QString &key, T &storage, const T &value, void (MCBitmapConverter::*setter)(T))
{
    if (storage == value)
        return;
    // The inverse calls the public setter with the old value, so an undo repeats the setter's side
    // effects: it notifies observers, pushes targets to stages and registers its own inverse.
    registerUndo([setter, old = storage](MCBitmapConverter &converter) { (converter.*setter)(old); });
    changeValueForKey(key, storage, value);
}

void MCBitmapConverter::setImageFormat(quint64 format)
{
    // Checked here as well as in setUndoable so that the stage loop runs only on a real change.
    if (format == m_imageFormat)
        return;
    setUndoable<quint64>(kImageFormat, m_imageFormat, format, &MCBitmapConverter::setImageFormat);
    // Every stage, active or not, gets the new format as its target; the three setters below
    // follow the same pattern for their targets.
    for (const MCConvertStageRef &stage : std::as_const(m_stages))
        stage->setTargetFormat(format);
}

void MCBitmapConverter::setImageColorModel(qint64 model)
{
    if (model == m_imageColorModel)
        return;
    setUndoable<qint64>(kImageColorModel, m_imageColorModel, model, &MCBitmapConverter::setImageColorModel);
    for (const MCConvertStageRef &stage : std::as_const(m_stages))
        stage->setTargetColorModel(model);
}

void MCBitmapConverter::setImageColorDepth(qint64 depth)
{
    if (depth == m_imageColorDepth)
        return;
    setUndoable<qint64>(kImageColorDepth, m_imageColorDepth, depth, &MCBitmapConverter::setImageColorDepth);
    for (const MCConvertStageRef &stage : std::as_const(m_stages))
        stage->setTargetColorDepth(depth);
}

void MCBitmapConverter::setImageHasAlpha(bool hasAlpha)
{
    if (hasAlpha == m_imageHasAlpha)
        return;
    setUndoable<bool>(kImageHasAlpha, m_imageHasAlpha, hasAlpha, &MCBitmapConverter::setImageHasAlpha);
    for (const MCConvertStageRef &stage : std::as_const(m_stages))
        stage->setTargetHasAlpha(hasAlpha);
}

void MCBitmapConverter::setImageQuality(double quality)
{
    // No stage receives quality, TIFF compression or thumbnail; setUndoable's equality check alone
    // skips unchanged values.
    setUndoable<double>(kImageQuality, m_imageQuality, quality, &MCBitmapConverter::setImageQuality);
}

void MCBitmapConverter::setImageTIFFCompression(qint64 compression)
{
    setUndoable<qint64>(kImageTIFFCompression, m_imageTIFFCompression, compression,
                        &MCBitmapConverter::setImageTIFFCompression);
}

void MCBitmapConverter::setEmbedThumbnail(bool embed)
{
    setUndoable<bool>(kEmbedThumbnail, m_embedThumbnail, embed, &MCBitmapConverter::setEmbedThumbnail);
}

void MCBitmapConverter::setRenameSettings(const std::optional<MCBatchRenameSettings> &settings)
{
    // Only the case where both are empty is skipped; any other call, including one with equal
    // settings, registers an undo and notifies observers.
    if (!settings && !m_renameSettings)
        return;
    registerUndo([old = m_renameSettings](MCBitmapConverter &converter) { converter.setRenameSettings(old); });
    willChangeValueForKey(kRenameSettings);
    m_renameSettings = settings;
    didChangeValueForKey(kRenameSettings);
}

QVariant MCBitmapConverter::valueForKey(const QString &key) const
{
    if (key == kImageFormat)
        return m_imageFormat;
    if (key == kImageColorModel)
        return m_imageColorModel;
    if (key == kImageColorDepth)
        return m_imageColorDepth;
    if (key == kImageHasAlpha)
        return m_imageHasAlpha;
    if (key == kImageQuality)
        return m_imageQuality;
    if (key == kImageTIFFCompression)
        return m_imageTIFFCompression;
    if (key == kEmbedThumbnail)
        return m_embedThumbnail;
    // Rename settings are exposed as their dictionary, or an invalid QVariant when absent.
    if (key == kRenameSettings)
        return m_renameSettings ? QVariant(m_renameSettings->dictionaryRepresentation()) : QVariant();
    return MCObservable::valueForKey(key);
}

void MCBitmapConverter::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == kRenameSettings) {
        // Any value that is not a map, null included, clears the rename settings.
        if (value.typeId() == QMetaType::QVariantMap)
            setRenameSettings(MCBatchRenameSettings::settingsWithDictionary(value.toMap()));
        else
            setRenameSettings(std::nullopt);
        return;
    }
    const bool known = key == kImageFormat || key == kImageColorModel || key == kImageColorDepth ||
                       key == kImageHasAlpha || key == kImageQuality || key == kImageTIFFCompression ||
                       key == kEmbedThumbnail;
    // Keys this class does not own fall through to the base class before any null check.
    if (!known)
        return MCObservable::setValueForKey(key, value);
    // A null value for a known key goes to setNilValueForKey instead of converting to 0 or false.
    if (value.isNull())
        return setNilValueForKey(key);
    if (key == kImageFormat)
        setImageFormat(value.toULongLong());
    else if (key == kImageColorModel)
        setImageColorModel(value.toLongLong());
    else if (key == kImageColorDepth)
        setImageColorDepth(value.toLongLong());
    else if (key == kImageHasAlpha)
        setImageHasAlpha(value.toBool());
    else if (key == kImageQuality)
        setImageQuality(value.toDouble());
    else if (key == kImageTIFFCompression)
        setImageTIFFCompression(value.toLongLong());
    else
        setEmbedThumbnail(value.toBool());
}

// ---------------------------------------------------------------- the stage list

QList<MCConvertStageRef> MCBitmapConverter::sortedStages() const
{
    QList<MCConvertStageRef> sorted = m_stages;
    // stable_sort keeps list order among stages with equal stageOrder, so two runs of the same
    // list process stages in the same order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const MCConvertStageRef &a, const MCConvertStageRef &b) {
        return a->stageOrder() < b->stageOrder();
    });
    return sorted;
}

bool MCBitmapConverter::canInsertStage(const MCConvertStage *stage) const
{
    if (!stage)
        return false;
    // Non-unique stages may appear several times; a unique one is refused when any listed stage
    // has the same stageID.
    if (!stage->isUnique())
        return true;
    return std::none_of(m_stages.begin(), m_stages.end(),
                        [&](const MCConvertStageRef &s) { return s->stageID() == stage->stageID(); });
}

void MCBitmapConverter::adopt(const MCConvertStageRef &stage)
{
    // Mirrors the four target setters; a new target setting must be added both here and in its
    // setter, or stages entering the list will miss it.
    stage->setTargetFormat(m_imageFormat);
    stage->setTargetColorModel(m_imageColorModel);
    stage->setTargetColorDepth(m_imageColorDepth);
    stage->setTargetHasAlpha(m_imageHasAlpha);
    stage->setUndoManager(m_undoManager);
}

void MCBitmapConverter::release(const MCConvertStageRef &stage)
{
    // A copy holds the original's stages without taking them: they keep answering to the
    // original's undo manager whatever the copy does with its list.
    if (stage->undoManager() == m_undoManager)
        stage->setUndoManager({});
}

void MCBitmapConverter::postWill(const QString &name, const QList<MCConvertStageRef> &stages)
{
    // Observers receive the affected stages under kMCBitmapConverterStagesKey before the list
    // changes.
    MCNotificationCenter::defaultCenter().postNotificationName(name, this,
                                                               {{kMCBitmapConverterStagesKey, variantList(stages)}});
}

void MCBitmapConverter::postDidChange()
{
    MCNotificationCenter::defaultCenter().postNotificationName(kMCBitmapConverterDidChangeStages, this);
}

// ---------------------------------------------------------------- predictions

QSizeF MCBitmapConverter::sizeForOriginalSize(const QSizeF &size, quint64 orientation) const
{
    // Only photos that the run turns upright show their sides exchanged.
    QSizeF result = size;
    // Orientations 5 to 8 include a quarter turn, e.g. a 4000×3000 photo stored with orientation 6
    // is predicted as 3000×4000 when autorotation is on; with it off the sides stay as stored.
    if (orientation >= 5 && orientation <= 8 && m_defaults->boolForKey(kMCShouldAutorotateKey))
        result.transpose();
    quint64 current = 1;
    for (const MCConvertStageRef &stage : m_stages)
        result = stage->imageSizeForSize(result, current);
    return result;
}

quint64 MCBitmapConverter::resolutionForOriginalResolution(quint64 resolution) const
{
    // Each stage receives the previous stage's answer, starting from the original resolution.
    for (const MCConvertStageRef &stage : m_stages)
        resolution = stage->resolutionForResolution(resolution);
    return resolution;
}

QString MCBitmapConverter::colorProfileNameForOriginalName(const QString &name, const QString &colorModel) const
{
    // Maps the property word to the converter's model numbers (0 gray, 1 RGB, 2 CMYK, 3 Lab); an
    // unknown word stays -1, which never equals a valid model, so the target profile is named.
    qint64 sourceModel = -1;
    if (colorModel == kCGImagePropertyColorModelRGB)
        sourceModel = 1;
    else if (colorModel == kCGImagePropertyColorModelGray)
        sourceModel = 0;
    else if (colorModel == kCGImagePropertyColorModelCMYK)
        sourceModel = 2;
    else if (colorModel == kCGImagePropertyColorModelLab)
        sourceModel = 3;

    QString result = name;
    // E.g. an RGB photo converted with model 0 reports the description of the sRGB gray space; a
    // model outside 0..3, or a space that cannot be created, leaves the original name.
    if (sourceModel != m_imageColorModel || name.isEmpty()) {
        // The array is indexed by model number, so its order must match the numbering above.
        static const QString *spaces[] = {&kCGColorSpaceSRGBGray, &kCGColorSpaceSRGB,
                                          &kCGColorSpaceGenericCMYK, &kCGColorSpaceGenericLab};
        if (m_imageColorModel >= 0 && m_imageColorModel <= 3) {
            const CGColorSpaceRef space = CGColorSpace::createWithName(*spaces[m_imageColorModel]);
            if (space)
                result = space->profileDescription();
        }
    }
    for (const MCConvertStageRef &stage : m_stages)
        result = stage->colorProfileNameForName(result);
    return result;
}

std::optional<QDateTime> MCBitmapConverter::captureDateForOriginalDate(const std::optional<QDateTime> &date,
                                                                       const std::optional<QDateTime> &fileCreationDate) const
{
    // An absent date stays absent unless a stage supplies one, for instance from the file creation
    // date.
    std::optional<QDateTime> result = date;
    for (const MCConvertStageRef &stage : m_stages)
        result = stage->captureDateForDate(result, fileCreationDate);
    return result;
}

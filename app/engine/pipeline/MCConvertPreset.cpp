/*
 * Turns a conversion preset back and forth between its stored dictionary form and live objects,
 * and moves its settings to and from an MCBitmapConverter. presetClass gives the preset machinery
 * the folder locations, file tag and loader for this kind. presetFromDictionary checks the kind of
 * every stored key before building anything, then reads the stages, the optional rename settings
 * and the scalar fields. dictionaryRepresentation writes the same keys back and leaves out name,
 * stages and rename settings when they are absent. copyPreset and applyToConverter hand out
 * stage->copy() results rather than the preset's own stage references.
 */
#include "app/engine/pipeline/MCConvertPreset.h"

#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCPathManager.h"

namespace {

// These keys are used both for reading and writing, so changing one changes the stored format and
// stops existing preset files from matching.
const QString kName = QStringLiteral("name");
const QString kFormat = QStringLiteral("format");
const QString kColorModel = QStringLiteral("colorModel");
const QString kColorDepth = QStringLiteral("colorDepth");
const QString kHasAlpha = QStringLiteral("hasAlpha");
const QString kQuality = QStringLiteral("quality");
const QString kEmbedThumbnail = QStringLiteral("embedThumbnail");
const QString kTIFFCompression = QStringLiteral("TIFFCompression");
const QString kStages = QStringLiteral("stages");
const QString kRenameSettings = QStringLiteral("renameSettings");

} // namespace

const MCPresetClass &MCConvertPreset::presetClass()
{
    // Built once, on the first call, as a function-local static; the folder lambdas look up paths
    // only when they are invoked.
    static const MCPresetClass presetClass{
        [] { return MCPathManager::defaultManager().convertPresetsFolderURL(); },
        [] { return MCPathManager::defaultManager().convertPresetsInBundleFolderURL(); },
        QStringLiteral("convertpreset"),
        kMCConvertPresetsIsDefaultKey,
        [](const QVariantMap &dictionary, MCError *error) -> MCPresetRef {
            return presetFromDictionary(dictionary, error);
        },
    };
    return presetClass;
}

MCConvertPreset::MCConvertPreset(const QString &name, const std::optional<MCBatchRenameSettings> &renameSettings,
                                 quint64 format, qint64 colorModel, qint64 colorDepth, bool hasAlpha, double quality,
                                 bool embedThumbnail, qint64 TIFFCompression, const QList<MCConvertStageRef> &stages)
    : m_name(name), m_renameSettings(renameSettings), m_format(format), m_colorModel(colorModel),
      m_colorDepth(colorDepth), m_hasAlpha(hasAlpha), m_quality(quality), m_TIFFCompression(TIFFCompression),
      m_stages(stages), m_embedThumbnail(embedThumbnail)
{
}

std::shared_ptr<MCConvertPreset> MCConvertPreset::presetFromDictionary(const QVariantMap &dictionary, MCError *error)
{
    using Kind = MCPropertyListKind;
    const QVariant storedName = dictionary.value(kName);
    // The name is read before validation so that any error can cite it; a missing or non-string
    // name becomes a null QString.
    const QString name = storedName.typeId() == QMetaType::QString ? storedName.toString() : QString();
    // Records a value error tagged with the preset name and returns an empty pointer, so callers
    // only need to test for null.
    const auto refuse = [&](const MCPropertyListMismatch &mismatch) {
        MCSetError(error, MCPresetValueError(name, mismatch));
        return std::shared_ptr<MCConvertPreset>();
    };
    // Numbers of any kind (integer, real, boolean) are numbers; anything else is damage.
    if (std::optional<MCPropertyListMismatch> mismatch =
            platform::propertyListMismatch(dictionary, {{kName, Kind::Text},
                                                        {kFormat, Kind::Number},
                                                        {kColorModel, Kind::Number},
                                                        {kColorDepth, Kind::Number},
                                                        {kHasAlpha, Kind::Number},
                                                        {kQuality, Kind::Number},
                                                        {kEmbedThumbnail, Kind::Number},
                                                        {kTIFFCompression, Kind::Number},
                                                        {kStages, Kind::Array},
                                                        {kRenameSettings, Kind::Dictionary}}))
        return refuse(*mismatch);

    // Fields stay default until every check below has passed, so a failure never returns a
    // half-filled preset.
    auto preset = std::make_shared<MCConvertPreset>();
    // A missing stages key gives an invalid QVariant, and toList() turns that into an empty list.
    if (!MCReadPresetStages(dictionary.value(kStages).toList(), name, &preset->m_stages, error))
        return nullptr;
    const QVariant rename = dictionary.value(kRenameSettings);
    // Rename settings are optional; when the key is absent, m_renameSettings stays empty.
    if (rename.isValid()) {
        if (std::optional<MCPropertyListMismatch> mismatch = MCBatchRenameSettings::storedKindsMismatch(rename.toMap())) {
            // Qualifies the nested key so the error points into the sub-dictionary, for example a
            // bad "mode" is reported as "renameSettings.mode".
            mismatch->key = kRenameSettings + QLatin1Char('.') + mismatch->key;
            return refuse(*mismatch);
        }
        preset->m_renameSettings = MCBatchRenameSettings::settingsWithDictionary(rename.toMap());
    }
    preset->m_name = name;
    // Boolean values also pass the Number check, so a stored true reads here as format 1.
    preset->m_format = dictionary.value(kFormat).toULongLong();
    preset->m_colorModel = dictionary.value(kColorModel).toLongLong();
    preset->m_colorDepth = dictionary.value(kColorDepth).toLongLong();
    // Any nonzero stored number reads as true.
    preset->m_hasAlpha = dictionary.value(kHasAlpha).toBool();
    preset->m_quality = dictionary.value(kQuality).toDouble();
    preset->m_embedThumbnail = dictionary.value(kEmbedThumbnail).toBool();
    preset->m_TIFFCompression = dictionary.value(kTIFFCompression).toLongLong();
    return preset;
}

std::shared_ptr<MCConvertPreset> MCConvertPreset::presetWithConverter(const QString &name,
                                                                      const MCBitmapConverter &converter)
{
    return std::make_shared<MCConvertPreset>(name, converter.renameSettings(), converter.imageFormat(),
                                             converter.imageColorModel(), converter.imageColorDepth(),
                                             converter.imageHasAlpha(), converter.imageQuality(),
                                             converter.embedThumbnail(), converter.imageTIFFCompression(),
                                             converter.allStages());
}

// Scalar fields are always written; only the optional parts below are conditional.
QVariantMap MCConvertPreset::dictionaryRepresentation() const
{
    QVariantMap dictionary{
        {kFormat, m_format},           {kColorModel, m_colorModel},   {kColorDepth, m_colorDepth},
        {kHasAlpha, m_hasAlpha},       {kQuality, m_quality},         {kEmbedThumbnail, m_embedThumbnail},
        {kTIFFCompression, m_TIFFCompression},
    };
    // A null name is left out, but an empty, non-null name is still written.
    if (!m_name.isNull())
        dictionary.insert(kName, m_name);
    // Stages are written only when present; reading back a missing key yields an empty list.
    if (!m_stages.isEmpty()) {
        QVariantList stages;
        for (const MCConvertStageRef &stage : m_stages)
            stages.append(stage->dictionaryRepresentation());
        dictionary.insert(kStages, stages);
    }
    if (m_renameSettings)
        dictionary.insert(kRenameSettings, m_renameSettings->dictionaryRepresentation());
    return dictionary;
}

std::shared_ptr<MCPreset> MCConvertPreset::copyPreset() const
{
    // The copy constructor shares the stage references, so they are replaced below with fresh
    // copies to keep edits to the copy from reaching this preset.
    auto copy = std::make_shared<MCConvertPreset>(*this);
    QList<MCConvertStageRef> stages;
    for (const MCConvertStageRef &stage : m_stages)
        stages.append(stage->copy());
    copy->m_stages = stages;
    return copy;
}

// Pushes every stored field into the converter; the stages are copied so that later converter
// edits leave this preset's stages untouched.
void MCConvertPreset::applyToConverter(MCBitmapConverter &converter) const
{
    converter.setRenameSettings(m_renameSettings);
    converter.setImageFormat(m_format);
    converter.setImageColorModel(m_colorModel);
    converter.setImageColorDepth(m_colorDepth);
    converter.setImageHasAlpha(m_hasAlpha);
    converter.setImageQuality(m_quality);
    converter.setImageTIFFCompression(m_TIFFCompression);
    converter.setEmbedThumbnail(m_embedThumbnail);
    QList<MCConvertStageRef> stages;
    for (const MCConvertStageRef &stage : m_stages)
        stages.append(stage->copy());
    converter.setStagesFromArray(stages);
}

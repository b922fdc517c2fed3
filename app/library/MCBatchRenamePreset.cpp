/*
 * Reads and writes the stored form of a rename preset and registers the preset kind. presetClass()
 * gives the preset manager the folders, file type and first-run key, plus a factory that calls
 * presetFromDictionary(). That function checks every stored kind before it builds a preset.
 * dictionaryRepresentation() writes the form that the factory reads back.
 */
#include "app/library/MCBatchRenamePreset.h"

#include "app/model/MCPathManager.h"

const QString kMCRenamePresetsIsDefaultKey = QStringLiteral("RenamePresetsIsDefault");

namespace {

const QString kNameKey = QStringLiteral("Name");
const QString kSettingsKey = QStringLiteral("Settings");

} // namespace

const MCPresetClass &MCBatchRenamePreset::presetClass()
{
    // Built once on the first call. The folder lambdas ask the path manager each time they run.
    static const MCPresetClass presetClass{
        [] { return MCPathManager::defaultManager().renamePresetsFolderURL(); },
        [] { return MCPathManager::defaultManager().renamePresetsInBundleFolderURL(); },
        QStringLiteral("renamepreset"),
        kMCRenamePresetsIsDefaultKey,
        [](const QVariantMap &dictionary, MCError *error) -> MCPresetRef {
            return presetFromDictionary(dictionary, error);
        },
    };
    return presetClass;
}

std::shared_ptr<MCBatchRenamePreset> MCBatchRenamePreset::presetFromDictionary(const QVariantMap &dictionary,
                                                                               MCError *error)
{
    const QVariant stored = dictionary.value(kNameKey);
    // A "Name" of another kind reads as a null string here. The kind check below then rejects the
    // dictionary, and the error carries that null name.
    const QString name = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    const QVariantMap settings = dictionary.value(kSettingsKey).toMap();
    std::optional<MCPropertyListMismatch> mismatch = platform::propertyListMismatch(
        dictionary, {{kNameKey, MCPropertyListKind::Text}, {kSettingsKey, MCPropertyListKind::Dictionary}});
    // The pattern's own kinds are checked only when the top level passed. A nested mismatch is
    // reported under its full key path, prefixed with "Settings.".
    if (!mismatch) {
        mismatch = MCBatchRenameSettings::storedKindsMismatch(settings);
        if (mismatch)
            mismatch->key = kSettingsKey + QLatin1Char('.') + mismatch->key;
    }
    if (mismatch) {
        MCSetError(error, MCPresetValueError(name, *mismatch));
        return nullptr;
    }
    return presetWithName(name, MCBatchRenameSettings::settingsWithDictionary(settings));
}

QVariantMap MCBatchRenamePreset::dictionaryRepresentation() const
{
    // A null name is stored as the empty text: the file form requires the key.
    return {{kNameKey, m_name.isNull() ? QStringLiteral("") : m_name},
            {kSettingsKey, m_renameSettings.dictionaryRepresentation()}};
}

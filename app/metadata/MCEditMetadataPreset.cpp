#include "app/metadata/MCEditMetadataPreset.h"

#include "app/model/MCPathManager.h"
#include "app/metadata/MCMetadataConverter.h"

namespace {

const QString kName = QStringLiteral("name");
const QString kStages = QStringLiteral("stages");

} // namespace

const MCPresetClass &MCEditMetadataPreset::presetClass()
{
    static const MCPresetClass presetClass{
        [] { return MCPathManager::defaultManager().metadataPresetsFolderURL(); },
        [] { return MCPathManager::defaultManager().metadataPresetsInBundleFolderURL(); },
        QStringLiteral("metadatapreset"),
        kMCEditMetadataPresetsIsDefaultKey,
        [](const QVariantMap &dictionary, MCError *error) -> MCPresetRef {
            return presetFromDictionary(dictionary, error);
        },
    };
    return presetClass;
}

MCEditMetadataPreset::MCEditMetadataPreset(const QString &name, const QList<MCEditMetadataStageRef> &stages)
    : m_name(name), m_stages(stages)
{
}

std::shared_ptr<MCEditMetadataPreset> MCEditMetadataPreset::presetWithName(const QString &name,
                                                                           const QList<MCEditMetadataStageRef> &stages)
{
    return std::make_shared<MCEditMetadataPreset>(name, stages);
}

std::shared_ptr<MCEditMetadataPreset> MCEditMetadataPreset::presetFromDictionary(const QVariantMap &dictionary,
                                                                                  MCError *error)
{
    const QVariant storedName = dictionary.value(kName);
    const QString name = storedName.typeId() == QMetaType::QString ? storedName.toString() : QString();
    if (std::optional<MCPropertyListMismatch> mismatch = platform::propertyListMismatch(
            dictionary, {{kName, MCPropertyListKind::Text}, {kStages, MCPropertyListKind::Array}})) {
        MCSetError(error, MCPresetValueError(name, *mismatch));
        return nullptr;
    }
    QList<MCEditMetadataStageRef> stages;
    if (!MCReadPresetStages(dictionary.value(kStages).toList(), name, &stages, error))
        return nullptr;
    return presetWithName(name, stages);
}

QVariantMap MCEditMetadataPreset::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    if (!m_name.isNull())
        dictionary.insert(kName, m_name);
    if (!m_stages.isEmpty()) {
        QVariantList stages;
        for (const MCEditMetadataStageRef &stage : m_stages)
            stages.append(stage->dictionaryRepresentation());
        dictionary.insert(kStages, stages);
    }
    return dictionary;
}

std::shared_ptr<MCPreset> MCEditMetadataPreset::copyPreset() const
{
    QList<MCEditMetadataStageRef> stages;
    for (const MCEditMetadataStageRef &stage : m_stages)
        stages.append(stage->editCopy());
    return std::make_shared<MCEditMetadataPreset>(m_name, stages);
}

bool MCEditMetadataPreset::hasSameStagesAs(const QList<MCEditMetadataStageRef> &stages) const
{
    if (stages.size() != m_stages.size())
        return false;
    for (qsizetype i = 0; i < stages.size(); ++i) {
        if (!m_stages[i]->isEqual(*stages[i]))
            return false;
    }
    return true;
}

void MCEditMetadataPreset::applyToConverter(MCMetadataConverter &converter) const
{
    QList<MCEditMetadataStageRef> stages;
    for (const MCEditMetadataStageRef &stage : m_stages)
        stages.append(stage->editCopy());
    converter.setStagesFromArray(stages);
}

/*
 * Loads, installs and saves the presets of one kind, and builds the error text for a preset file
 * that holds a value of the wrong kind. The constructor loads at once. presetsInFolder reads each
 * file with the kind's extension, skipping and remembering the ones it cannot read. While the
 * first-run key is set, the shipped presets are merged in by name and everything is saved.
 * savePresets first renames the remembered unreadable files aside, then replaces the kind's files
 * together, and clears the first-run key only when that succeeds, so m_unreadFiles carries state
 * from one load to the next save.
 */
#include "app/engine/pipeline/MCPreset.h"

#include "app/model/MCLogQuillon.h"
#include "app/model/MCPresetFiles.h"
#include "app/model/MCUniqueFileNames.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Turns a property-list kind into the noun phrase used in the reason; a value outside the listed
// kinds gives an empty string.
QString kindText(MCPropertyListKind kind)
{
    switch (kind) {
    case MCPropertyListKind::Number:
        return QCoreApplication::translate("MCPreset", "a number");
    case MCPropertyListKind::Text:
        return QCoreApplication::translate("MCPreset", "text");
    case MCPropertyListKind::Data:
        return QCoreApplication::translate("MCPreset", "data");
    case MCPropertyListKind::Date:
        return QCoreApplication::translate("MCPreset", "a date");
    case MCPropertyListKind::Array:
        return QCoreApplication::translate("MCPreset", "a list");
    case MCPropertyListKind::Dictionary:
        return QCoreApplication::translate("MCPreset", "a dictionary");
    }
    return {};
}

} // namespace

MCError MCPresetValueError(const QString &presetName, const MCPropertyListMismatch &mismatch, qint64 action,
                           const QString &actionName)
{
    const std::optional<MCPropertyListKind> foundKind = platform::propertyListKindOf(mismatch.found);
    // A found value with no property-list kind is described as "no value".
    const QString found = foundKind ? kindText(*foundKind) : QCoreApplication::translate("MCPreset", "no value");
    const QString expected = kindText(mismatch.expected);
    QString reason;
    // Picks one of four reasons. An action of 0 or less means a key of the preset itself. An
    // action with an empty key means the action's entry itself. Otherwise the reason names the key
    // within that action, adding the action's name when it is given. For example, key "quality",
    // action 2, name "Resize", found text and expected number give "“quality” of its action 2
    // (Resize) holds text where a number belongs."
    if (action <= 0)
        reason = QCoreApplication::translate("MCPreset", "Its “%1” holds %2 where %3 belongs.")
                     .arg(mismatch.key, found, expected);
    else if (mismatch.key.isEmpty())
        reason = QCoreApplication::translate("MCPreset", "Its action %1 holds %2 where %3 belongs.")
                     .arg(action)
                     .arg(found, expected);
    else if (actionName.isEmpty())
        reason = QCoreApplication::translate("MCPreset", "“%1” of its action %2 holds %3 where %4 belongs.")
                     .arg(mismatch.key)
                     .arg(action)
                     .arg(found, expected);
    else
        reason = QCoreApplication::translate("MCPreset", "“%1” of its action %2 (%3) holds %4 where %5 belongs.")
                     .arg(mismatch.key)
                     .arg(action)
                     .arg(actionName, found, expected);
    const QString description =
        presetName.isEmpty()
            ? QCoreApplication::translate("MCPreset", "The preset cannot be read.")
            : QCoreApplication::translate("MCPreset", "The preset “%1” cannot be read.").arg(presetName);
    return MCError(MCCocoaErrorDomain, MCFileReadCorruptFileError, description, reason);
}

// A null defaults pointer falls back to the standard store. Because the constructor loads, a first
// run can already write the user's preset files here.
MCPresetManager::MCPresetManager(MCPresetClass presetClass, MCUserDefaults *defaults)
    : m_class(std::move(presetClass)), m_defaults(defaults ? defaults : &MCUserDefaults::standardUserDefaults())
{
    loadPresets();
}

QStringList MCPresetManager::presetFilesInFolder(const MCPresetClass &presetClass, const QString &folder)
{
    QStringList files;
    // An empty path returns nothing, where QDir("") would list the current directory.
    if (folder.isEmpty())
        return files;
    // Plain files of the kind: no hidden files, no sub-folders, the extension exactly.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // suffix() is the text after the last dot and the comparison is case-sensitive, so
        // "Web.ext.damaged" no longer counts as a file of the kind.
        if (entry.suffix() == presetClass.presetFileExtension)
            files.append(entry.absoluteFilePath());
    }
    return files;
}

QList<MCPresetRef> MCPresetManager::presetsInFolder(const MCPresetClass &presetClass, const QString &folder,
                                                    QStringList *unreadFiles)
{
    QList<MCPresetRef> presets;
    MCFinishInterruptedPresetSaves(folder, presetClass.presetFileExtension);
    for (const QString &path : presetFilesInFolder(presetClass, folder)) {
        MCError error;
        const std::optional<QVariantMap> dictionary = platform::readPropertyListDictionary(path, &error);
        // A file that does not read as a dictionary never reaches the factory; either failure
        // leads to the same skip.
        MCPresetRef preset = dictionary ? presetClass.presetFromDictionary(*dictionary, &error) : nullptr;
        if (!preset) {
            // A damaged or foreign file costs only itself.
            MCLogQuillon::application().error(QStringLiteral("Skipped the preset file that could not be read: %1\nError: %2 %3")
                                                  .arg(path, error.localizedDescription(), error.localizedFailureReason())
                                                  .trimmed());
            // Only the load of the user's folder collects these paths; failures in the shipped
            // folder are logged and nothing more.
            if (unreadFiles)
                unreadFiles->append(path);
            continue;
        }
        presets.append(preset);
    }
    return presets;
}

QList<MCPresetRef> MCPresetManager::defaultPresetsOfClass(const MCPresetClass &presetClass)
{
    return presetsInFolder(presetClass,
                           presetClass.defaultPresetsFolderInBundle ? presetClass.defaultPresetsFolderInBundle() : QString());
}

void MCPresetManager::setAsideUnreadFiles()
{
    for (const QString &path : std::as_const(m_unreadFiles)) {
        // A file that has gone since the load needs no setting aside.
        if (!QFileInfo(path).isFile())
            continue;
        const QString aside = MCUniqueFileURLForURL(path + QStringLiteral(".damaged"));
        if (aside.isEmpty() || !QFile::rename(path, aside))
            continue; // the save below will replace it; nothing more can be done for it
        MCLogQuillon::application().error(QStringLiteral("Set the unreadable preset file aside: %1").arg(aside));
    }
    // The list is cleared even when a rename failed, so only the next load fills it again.
    m_unreadFiles.clear();
}

QList<MCPresetRef> MCPresetManager::sortedPresets(const QList<MCPresetRef> &presets)
{
    QList<MCPresetRef> sorted = presets;
    // QString's < compares UTF-16 code units, so "Zip" sorts before "audio". Equal names keep
    // their file-listing order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MCPresetRef &a, const MCPresetRef &b) { return a->name() < b->name(); });
    return sorted;
}

void MCPresetManager::loadPresets()
{
    // The list is cleared first, so it holds only this load's failures.
    m_unreadFiles.clear();
    QList<MCPresetRef> presets = presetsInFolder(m_class, m_class.presetsFolder(), &m_unreadFiles);
    if (m_defaults->boolForKey(m_class.keyIsDefaultPresets)) {
        // Installing the shipped presets only adds: a user's preset is never replaced or lost,
        // also not when the settings were reset and the key reads YES again.
        QSet<QString> names;
        for (const MCPresetRef &preset : std::as_const(presets))
            names.insert(preset->name());
        // A shipped preset whose name is already taken is dropped. For example, a user "Web" plus
        // shipped "Web" and "Mail" gives the user's Web and the shipped Mail.
        for (const MCPresetRef &preset : defaultPresets()) {
            if (!names.contains(preset->name()))
                presets.append(preset);
        }
        m_userPresets = sortedPresets(presets);
        // The save result is ignored. If the save fails, the key stays YES and the next load
        // merges again, which the name check keeps harmless.
        savePresets();
        return;
    }
    m_userPresets = sortedPresets(presets);
}

QString MCPresetManager::fileNameForPreset(const MCPreset &preset, qint64 position) const
{
    return MCPresetFileName(position, preset.name(), m_class.presetFileExtension);
}

bool MCPresetManager::savePresets(MCError *error)
{
    // Replacing the kind's files would take an unreadable one with them.
    setAsideUnreadFiles();
    QList<MCPresetFile> files;
    qint64 position = 1;
    for (const MCPresetRef &preset : std::as_const(m_userPresets))
        files.append({fileNameForPreset(*preset, position++), preset->dictionaryRepresentation()});
    if (!MCReplacePresetFiles(m_class.presetsFolder(), m_class.presetFileExtension, files, error))
        return false; // the kind's earlier files are all still in place
    // The key is cleared only after the files are written, so an interrupted save installs the
    // shipped presets again on the next load.
    m_defaults->setBool(false, m_class.keyIsDefaultPresets);
    return true;
}

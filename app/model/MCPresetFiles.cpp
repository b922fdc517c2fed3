/*
 * Replaces the files of one preset kind in a folder by a new set, and moves files only after every
 * new one has been written. MCReplacePresetFiles checks the names and first settles leftovers
 * through MCFinishInterruptedPresetSaves. It then writes each cleaned dictionary into a staging
 * folder's new/ and writes the manifest. Next it moves the earlier files into previous/ and the
 * new ones into the folder, undoing both moves on a failure. The staging folder is removed on
 * every return, which after success also discards the earlier files. storableText and
 * storableValue clean strings for property lists, and MCPresetFileName builds names that fit in
 * 255 bytes.
 */
#include "app/model/MCPresetFiles.h"

#include "app/model/MCPathManager.h"
#include "platform/core/MCPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// A save works in a hidden staging folder inside the presets folder, named after the saving
// process (".quillonx-presets-<pid>-XXXXXX"):
//   new/        the new files, all written before anything else happens
//   manifest    the new file names, one percent-encoded name a line; written last, it marks
//               the new set as complete
//   previous/   the kind's earlier files, moved aside while the new ones are moved in
// The staging folder is removed when the save ends. One left by a process that died is
// finished from what it holds: without a manifest it is dropped, with one it is carried
// through.

namespace {

// The leading dot hides staging folders; MCFinishInterruptedPresetSaves finds them by this prefix
// followed by '*'.
const QString kStagingPrefix = QStringLiteral(".quillonx-presets-");
const QString kNewFolder = QStringLiteral("new");
const QString kPreviousFolder = QStringLiteral("previous");
const QString kManifest = QStringLiteral("manifest");

QString tr(const char *text) { return QCoreApplication::translate("MCPresetFiles", text); }

QString joined(const QString &folder, const QString &name) { return folder + QLatin1Char('/') + name; }

// POSIX rename replaces an existing target and leaves errno set on failure, which callers read
// right after the call.
bool renamed(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Flushes the folder entry itself so the renames done in it survive a crash; a folder that cannot
// be opened is passed over without a report.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The plain (not hidden) files of the kind in `folder`, by name.
QStringList kindFiles(const QString &folder, const QString &extension)
{
    QStringList names;
    // Without QDir::Hidden, dot names (the staging folders among them) are left out; the suffix is
    // what follows the last dot and is compared case-sensitively, so "a.b.plist" counts for
    // "plist" but "a.PLIST" does not.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() == extension)
            names.append(entry.fileName());
    }
    return names;
}

// The process id in a staging folder's name, or 0.
qint64 ownerOf(const QString &stagingName)
{
    const QString rest = stagingName.mid(kStagingPrefix.size());
    bool ok = false;
    // For ".quillonx-presets-1234-Ab3xYz" the rest is "1234-Ab3xYz" and the digits before the
    // first '-' give 1234; text that is not a number gives 0.
    const qint64 pid = rest.left(rest.indexOf(QLatin1Char('-'))).toLongLong(&ok);
    return ok ? pid : 0;
}

std::optional<QStringList> readManifest(const QString &staging)
{
    QFile file(joined(staging, kManifest));
    // No manifest, or one that cannot be opened, means the new set was never complete.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList names;
    // Each name was percent-encoded, so a line break inside a name cannot split it; blank lines
    // are skipped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            names.append(QString::fromUtf8(QByteArray::fromPercentEncoding(line)));
    }
    return names;
}

bool writeManifest(const QString &staging, const QStringList &names)
{
    // QSaveFile puts the manifest under its name only at commit, so a reader never finds a partial
    // list.
    QSaveFile file(joined(staging, kManifest));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &name : names)
        file.write(name.toUtf8().toPercentEncoding() + '\n');
    return file.commit();
}

// Carries a complete, interrupted save through: the kind's files the new set does not name
// go, the new files still staged move in.
void finishSave(const QString &folder, const QString &extension, const QString &staging, const QStringList &names)
{
    // Earlier files whose names the new set also uses are left for the renames below to replace.
    const QSet<QString> wanted(names.cbegin(), names.cend());
    const QString staged = joined(staging, kNewFolder);
    for (const QString &name : kindFiles(folder, extension)) {
        if (!wanted.contains(name))
            QFile::remove(joined(folder, name));
    }
    for (const QString &name : names) {
        // A name already moved in before the process died is no longer staged and is skipped.
        if (QFileInfo::exists(joined(staged, name)))
            renamed(joined(staged, name), joined(folder, name));
    }
    syncFolder(folder);
}

QString storableText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A high surrogate directly followed by a low one is a valid pair and is copied as it is.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        const bool storable = (u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r') && u != 0xFFFE && u != 0xFFFF &&
                              !c.isSurrogate();
        result += storable ? c : QChar(QChar::ReplacementCharacter);
    }
    return result;
}

QVariant storableValue(const QVariant &value)
{
    // Recurses into lists and dictionaries, a hash becomes a key-ordered map, and every other type
    // passes through unchanged.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return storableText(value.toString());
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString &item : list)
            item = storableText(item);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = storableValue(item);
        return list;
    }
    case QMetaType::QVariantMap:
        return MCStorablePresetDictionary(value.toMap());
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return MCStorablePresetDictionary(map);
    }
    default:
        return value;
    }
}

MCError saveError(const QString &folder, const QString &reason, int code = 0)
{
    // The message names only the folder's last component; the full path goes into the user info,
    // and a nonzero POSIX code is attached as the underlying error.
    MCError error(MCCocoaErrorDomain, MCFileWriteUnknownError,
                  tr("The presets couldn’t be saved in the folder “%1”.").arg(QFileInfo(folder).fileName()), reason);
    error.setUserInfoValue(MCFilePathErrorKey, folder);
    if (code != 0)
        error.setUnderlyingError(MCError::errorWithPOSIXCode(code, folder));
    return error;
}

} // namespace

QString MCPresetFileName(qint64 position, const QString &presetName, const QString &extension)
{
    QString name;
    for (const QChar c : presetName)
        name.append(c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u'_') : c);
    // A leading dot would hide the file from kindFiles and is refused by MCReplacePresetFiles.
    if (name.startsWith(u'.'))
        name[0] = u'_';
    // For position 7, name "a/b" and extension "plist": name "a_b", prefix "007_", suffix
    // ".plist", room 255 - 4 - 6 = 245 bytes, result "007_a_b.plist".
    const QString prefix = QStringLiteral("%1_").arg(position, 3, 10, QLatin1Char('0'));
    const QString suffix = QStringLiteral(".") + extension;
    const qsizetype room = 255 - prefix.toUtf8().size() - suffix.toUtf8().size();
    // Shorten by whole characters (never splitting a surrogate pair) until the bytes fit.
    while (!name.isEmpty() && name.toUtf8().size() > room) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    // An empty preset name gives "007_.plist" for position 7.
    return prefix + name + suffix;
}

QVariantMap MCStorablePresetDictionary(const QVariantMap &dictionary)
{
    QVariantMap result;
    // Two keys that clean to the same text keep the value of the one later in key order.
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        result.insert(storableText(it.key()), storableValue(it.value()));
    return result;
}

void MCFinishInterruptedPresetSaves(const QString &folder, const QString &extension)
{
    if (folder.isEmpty())
        return;
    const QStringList stagings =
        QDir(folder).entryList({kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : stagings) {
        const qint64 owner = ownerOf(name);
        // ownerOf gives 0 for names it cannot parse; a live owner includes this process, whose own
        // staging folder is never touched here.
        if (owner <= 0 || MCPathManager::isProcessRunning(owner))
            continue; // a save under way in another process (or ours), or not one of these
        const QString staging = joined(folder, name);
        // With a manifest the save is carried through; without one only the staging folder goes,
        // since the earlier files had not yet been moved.
        if (const std::optional<QStringList> names = readManifest(staging))
            finishSave(folder, extension, staging, *names);
        // Removed either way, together with any earlier files still in previous/.
        QDir(staging).removeRecursively();
    }
}

bool MCReplacePresetFiles(const QString &folder, const QString &extension, const QList<MCPresetFile> &files,
                          MCError *error)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return MCSetError(error, saveError(folder, tr("The folder could not be made."), errno));
    // Leftovers are settled first so that kindFiles below sees the folder as a finished save left
    // it.
    MCFinishInterruptedPresetSaves(folder, extension);

    QStringList names;
    QSet<QString> seen;
    for (const MCPresetFile &file : files) {
        const QString &name = file.fileName;
        // Every name is checked before anything is written, so a bad or duplicate name changes
        // nothing; an empty list passes and ends with no files of the kind.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) ||
            QFileInfo(name).suffix() != extension || seen.contains(name))
            return MCSetError(error, saveError(folder, tr("“%1” is not a usable preset file name.").arg(name)));
        seen.insert(name);
        names.append(name);
    }

    // 1. Every new file, written where nothing reads it.
    QByteArray pattern = QFile::encodeName(joined(QDir(folder).absolutePath(), kStagingPrefix)) +
                         QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    // mkdtemp fills in XXXXXX in place and creates the folder; the pid in the name is what ownerOf
    // reads back.
    if (!::mkdtemp(pattern.data()))
        return MCSetError(error, saveError(folder, tr("No staging folder could be made."), errno));
    const QString staging = QFile::decodeName(pattern);
    // Its destructor removes the staging folder on every return, successful or not; after success
    // that also deletes the earlier files kept in previous/.
    struct RemoveStaging
    {
        QString path;
        ~RemoveStaging() { QDir(path).removeRecursively(); }
    } removeStaging{staging};
    const QString staged = joined(staging, kNewFolder);
    const QString previous = joined(staging, kPreviousFolder);
    if (!QDir().mkpath(staged) || !QDir().mkpath(previous))
        return MCSetError(error, saveError(folder, tr("No staging folder could be made."), errno));
    for (const MCPresetFile &file : files) {
        // A failed write returns with the folder untouched; writePropertyList was handed error to
        // fill.
        if (!platform::writePropertyList(MCStorablePresetDictionary(file.dictionary), joined(staged, file.fileName), error))
            return false;
    }
    // The manifest comes last: from here on an interrupted save is carried through rather than
    // dropped.
    if (!writeManifest(staging, names))
        return MCSetError(error, saveError(folder, tr("The list of presets could not be written.")));

    // 2. The earlier files set aside; 3. the new ones moved in. A failure undoes both.
    const QStringList earlier = kindFiles(folder, extension);
    QStringList setAside;
    QStringList placed;
    // Removes what was placed, renames the set-aside files back and returns MCSetError's result;
    // errno is read at the call, before this lambda's own calls can change it.
    auto rollBack = [&](int code) {
        for (const QString &name : std::as_const(placed))
            QFile::remove(joined(folder, name));
        for (const QString &name : std::as_const(setAside))
            renamed(joined(previous, name), joined(folder, name));
        syncFolder(folder);
        return MCSetError(error, saveError(folder, tr("The presets could not be moved into place."), code));
    };
    for (const QString &name : earlier) {
        if (!renamed(joined(folder, name), joined(previous, name)))
            return rollBack(errno);
        setAside.append(name);
    }
    // If a new file cannot be moved in, rollBack restores the earlier files, which by then are all
    // in previous/.
    for (const QString &name : std::as_const(names)) {
        if (!renamed(joined(staged, name), joined(folder, name)))
            return rollBack(errno);
        placed.append(name);
    }
    syncFolder(folder);
    return true;
}

/*
 * Keeps a property-list journal of files moved aside to a waiting path, so that files left there
 * by an interrupted operation can be put back under their original names. record and forget
 * rewrite the journal while holding both an in-process mutex and a cross-process file lock. m_held
 * holds the waiting paths this process still claims: record adds them, and forget and release
 * remove them. recover, under the same two locks, leaves alone the entries whose operation is
 * still at work and renames the others back. Its rewritten journal keeps only the entries it could
 * not settle.
 */
#include "app/library/MCSetAsideJournal.h"

#include "app/library/MCFileSystemCalls.h"
#include "app/model/MCLogQuillon.h"
#include "app/model/MCPathManager.h"
#include "platform/core/MCError.h"
#include "platform/core/MCPropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keys of the stored dictionary: a list under kEntriesKey, each item a dictionary with the
// remaining keys.
const QString kEntriesKey = QStringLiteral("SetAsideFiles");
const QString kWaitingPathKey = QStringLiteral("WaitingPath");
const QString kOriginalPathKey = QStringLiteral("OriginalPath");
const QString kDeviceKey = QStringLiteral("Device");
const QString kInodeKey = QStringLiteral("Inode");
const QString kProcessIdentifierKey = QStringLiteral("ProcessIdentifier");
const QString kProcessStartTimeKey = QStringLiteral("ProcessStartTime");

// Caps the names tried for one entry (the original, then a new uniqueName after each EEXIST), so a
// name source that keeps giving taken names cannot loop forever.
constexpr int kMaximumRestoreAttempts = 10000;

// The identity of what has this name (links not followed); false when nothing does.
bool identityOf(const QString &path, quint64 *device, quint64 *inode)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
}

// This process's start time, read once per process (a forked child reads its own).
quint64 ownStartTime()
{
    // readFor holds the process id the cached time belongs to, so a forked child sees a different
    // id and reads its own; an unknown start time is cached as 0.
    static std::atomic<qint64> readFor{0};
    static std::atomic<quint64> startTime{0};
    const qint64 self = qint64(::getpid());
    if (readFor.load() != self) {
        startTime.store(MCPathManager::processStartTime(self).value_or(0));
        readFor.store(self);
    }
    return startTime.load();
}

// An exclusive hold on "SetAsideFiles.lock" beside the journal for the length of one
// read-modify-write, so two running copies of the program never lose each other's entries.
// The lock goes with the descriptor: at close, or when the process ends.
class JournalFileLock
{
public:
    explicit JournalFileLock(const QString &journalPath)
    {
        const QString folder = QFileInfo(journalPath).absolutePath();
        QDir().mkpath(folder);
        const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral("/SetAsideFiles.lock"));
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            MCLogQuillon::fileManager().error(QStringLiteral("The list of photos set aside cannot be locked: %1")
                                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        // A signal interrupting the wait starts it again; the lock is held until the destructor
        // closes the descriptor.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~JournalFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    JournalFileLock(const JournalFileLock &) = delete;
    JournalFileLock &operator=(const JournalFileLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace

MCSetAsideJournal &MCSetAsideJournal::sharedJournal()
{
    static MCSetAsideJournal journal(MCPathManager::defaultManager().applicationSupportURL() +
                                     QStringLiteral("/SetAsideFiles.plist"));
    return journal;
}

MCSetAsideJournal::MCSetAsideJournal(QString path) : m_path(std::move(path)) {}

MCSetAsideJournal::Entry MCSetAsideJournal::entryForSetAside(const QString &original, const QString &waiting)
{
    Entry entry;
    entry.waitingPath = waiting;
    entry.originalPath = original;
    // Read from the original name, so it must come before the move; a rename keeps device and
    // inode, which lets recover tell whether the file at the waiting path is still this one.
    identityOf(original, &entry.device, &entry.inode);
    entry.processIdentifier = qint64(::getpid());
    entry.processStartTime = ownStartTime();
    return entry;
}

QList<MCSetAsideJournal::Entry> MCSetAsideJournal::readEntries() const
{
    // Called under m_lock.
    QList<Entry> entries;
    if (!QFileInfo::exists(m_path))
        return entries;
    MCError error;
    const std::optional<QVariantMap> root = platform::readPropertyListDictionary(m_path, &error);
    if (!root) {
        MCLogQuillon::fileManager().error(
            QStringLiteral("The list of photos set aside cannot be read: %1").arg(error.toString()));
        return entries;
    }
    for (const QVariant &item : root->value(kEntriesKey).toList()) {
        const QVariantMap map = item.toMap();
        Entry entry;
        entry.waitingPath = map.value(kWaitingPathKey).toString();
        entry.originalPath = map.value(kOriginalPathKey).toString();
        entry.device = map.value(kDeviceKey).toULongLong();
        entry.inode = map.value(kInodeKey).toULongLong();
        entry.processIdentifier = map.value(kProcessIdentifierKey).toLongLong();
        entry.processStartTime = map.value(kProcessStartTimeKey).toULongLong();
        // Items without both paths are dropped as unusable.
        if (!entry.waitingPath.isEmpty() && !entry.originalPath.isEmpty())
            entries.append(entry);
    }
    return entries;
}

bool MCSetAsideJournal::writeEntries(const QList<Entry> &entries)
{
    // Called under m_lock.
    if (entries.isEmpty())
        return !QFileInfo::exists(m_path) || QFile::remove(m_path);
    QVariantList list;
    for (const Entry &entry : entries) {
        QVariantMap map{{kWaitingPathKey, entry.waitingPath},
                        {kOriginalPathKey, entry.originalPath},
                        {kDeviceKey, qint64(entry.device)},
                        {kInodeKey, qint64(entry.inode)},
                        {kProcessIdentifierKey, entry.processIdentifier}};
        // A start time of 0 is left out and reads back as 0, which recover matches against any run
        // with the same process id.
        if (entry.processStartTime != 0)
            map.insert(kProcessStartTimeKey, qint64(entry.processStartTime));
        list.append(map);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    MCError error;
    if (!platform::writePropertyList(QVariantMap{{kEntriesKey, list}}, m_path, &error)) {
        MCLogQuillon::fileManager().error(
            QStringLiteral("The list of photos set aside cannot be written: %1").arg(error.toString()));
        return false;
    }
    return true;
}

bool MCSetAsideJournal::record(const QList<Entry> &added)
{
    if (added.isEmpty())
        return true;
    QMutexLocker locker(&m_lock);
    // Taken after the mutex and held across read, change and write, so entries another instance
    // recorded in between are not overwritten.
    const JournalFileLock fileLock(m_path);
    QSet<QString> waiting;
    for (const Entry &entry : added)
        waiting.insert(entry.waitingPath);
    QList<Entry> entries = readEntries();
    // A waiting path recorded again replaces its earlier entry, so each waiting path has one
    // entry.
    entries.removeIf([&waiting](const Entry &entry) { return waiting.contains(entry.waitingPath); });
    entries.append(added);
    // Marks these paths as claimed, so a recover in this process keeps their entries while the
    // operation works.
    m_held.unite(waiting);
    return writeEntries(entries);
}

void MCSetAsideJournal::forget(const QStringList &waitingPaths)
{
    if (waitingPaths.isEmpty())
        return;
    QMutexLocker locker(&m_lock);
    const JournalFileLock fileLock(m_path);
    const QSet<QString> gone(waitingPaths.cbegin(), waitingPaths.cend());
    // The claim is dropped even when the journal has no entry for the path; the file is rewritten
    // only when an entry was removed.
    m_held.subtract(gone);
    QList<Entry> entries = readEntries();
    if (entries.removeIf([&gone](const Entry &entry) { return gone.contains(entry.waitingPath); }) > 0)
        writeEntries(entries);
}

// Drops the claim but keeps the entries, so a later recover in this process treats them as
// abandoned and puts those files back.
void MCSetAsideJournal::release(const QStringList &waitingPaths)
{
    QMutexLocker locker(&m_lock);
    for (const QString &path : waitingPaths)
        m_held.remove(path);
}

QList<MCSetAsideJournal::Entry> MCSetAsideJournal::entries() const
{
    QMutexLocker locker(&m_lock);
    return readEntries();
}

int MCSetAsideJournal::recover(MCFileSystemCalls &calls, const std::function<QString(const QString &)> &uniqueName,
                               QList<Restored> *restoredFiles)
{
    QMutexLocker locker(&m_lock);
    const JournalFileLock fileLock(m_path);
    const QList<Entry> entries = readEntries();
    if (entries.isEmpty())
        return 0;
    const qint64 self = qint64(::getpid());
    QList<Entry> kept;
    int restored = 0;
    for (const Entry &entry : entries) {
        // An operation at work, here or in another running instance, puts its own back. An
        // entry with this process's id but another start time is of an ended run whose id
        // this one was given.
        const bool ours = entry.processIdentifier == self &&
                          (entry.processStartTime == 0 || entry.processStartTime == ownStartTime());
        const bool atWork = ours ? m_held.contains(entry.waitingPath)
                                 : MCPathManager::isProcessRunning(entry.processIdentifier, entry.processStartTime);
        if (atWork) {
            kept.append(entry);
            continue;
        }
        quint64 device = 0;
        quint64 inode = 0;
        // Nothing at the waiting path: the entry is dropped without a move.
        if (!identityOf(entry.waitingPath, &device, &inode))
            continue; // it went on to its destination, or was put back, before the run ended
        // An inode of 0 means no identity was recorded, and then whatever file is at the waiting
        // path is moved.
        if (entry.inode != 0 && (device != entry.device || inode != entry.inode))
            continue; // another file has the name now: not ours to move
        QString target = entry.originalPath;
        bool moved = false;
        // The first attempt uses the original path. Only EEXIST leads to another try, with a name
        // from uniqueName; any other error ends the attempts.
        for (int attempt = 0; attempt < kMaximumRestoreAttempts && !target.isEmpty(); ++attempt) {
            if (calls.renameFile(QFile::encodeName(entry.waitingPath), QFile::encodeName(target), false) == 0) {
                moved = true;
                break;
            }
            if (errno != EEXIST)
                break;
            target = uniqueName(entry.originalPath);
        }
        // A file that could not be moved keeps its entry, so a later recover tries again.
        if (!moved) {
            MCLogQuillon::fileManager().error(QStringLiteral("The photo %1 set aside by an interrupted operation stays at %2")
                                                  .arg(entry.originalPath, entry.waitingPath));
            kept.append(entry);
            continue;
        }
        ++restored;
        if (restoredFiles)
            restoredFiles->append({entry.originalPath, target});
        if (target == entry.originalPath)
            MCLogQuillon::fileManager().info(
                QStringLiteral("The photo %1 set aside by an interrupted operation was put back").arg(target));
        else
            MCLogQuillon::fileManager().info(
                QStringLiteral("The photo %1 set aside by an interrupted operation was put back as %2 (its name was taken)")
                    .arg(entry.originalPath, target));
    }
    // Kept holds the entries still at work and the failed ones; the journal is rewritten only when
    // some entry was restored or dropped, and an empty kept list removes the file.
    if (kept.size() != entries.size())
        writeEntries(kept);
    return restored;
}

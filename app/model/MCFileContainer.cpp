/*
 * Keeps the library's files keyed by path under a read-write lock, alongside weak claims on paths
 * whose import is still under way. New files get their identifier from newFileWithURL(), a path
 * can be claimed with registerPendingFile(), and addFiles() stores the file and settles that
 * claim. isPathHeldOrPending() checks both maps. Additions and removals are posted as
 * notifications carrying the affected files, only after the lock is released, so observers can
 * read the container from their handlers.
 */
#include "app/model/MCFileContainer.h"

#include "platform/core/MCNotificationCenter.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>

const QString kMCFileContainerDidAddFiles = QStringLiteral("kMCFileContainerDidAddFiles");
const QString kMCFileContainerDidRemoveFiles = QStringLiteral("kMCFileContainerDidRemoveFiles");
const QString kMCFileContainerFilesKey = QStringLiteral("kMCFileContainerFilesKey");

// A function-local static: built once, on first use.
MCFileContainer &MCFileContainer::sharedContainer()
{
    static MCFileContainer container;
    return container;
}

MCFileList MCFileContainer::allFiles() const
{
    QReadLocker locker(&m_lock);
    return m_files.values();
}

qint64 MCFileContainer::numberOfFiles() const
{
    QReadLocker locker(&m_lock);
    return m_files.size();
}

std::shared_ptr<MCFile> MCFileContainer::fileWithPath(const QString &path) const
{
    QReadLocker locker(&m_lock);
    return m_files.value(path);
}

bool MCFileContainer::containsFileWithPath(const QString &path) const
{
    QReadLocker locker(&m_lock);
    return m_files.contains(path);
}

void MCFileContainer::addFiles(const MCFileList &files)
{
    if (files.isEmpty())
        return;
    MCFileList added, replaced;
    {
        QWriteLocker locker(&m_lock);
        // A file listed twice in one call is handled once.
        QSet<const MCFile *> seen;
        for (const std::shared_ptr<MCFile> &file : files) {
            if (!file || seen.contains(file.get()))
                continue;
            seen.insert(file.get());
            const QString path = file->filePath();
            // Storing the file settles any pending claim on its path.
            m_pending.remove(path);
            auto it = m_files.find(path);
            if (it != m_files.end()) {
                // Adding an object that is already stored posts nothing.
                if (it.value() == file)
                    continue;
                // Only what was posted as added is posted as removed.
                if (!replaced.contains(it.value()) && !added.contains(it.value()))
                    replaced.append(it.value());
                // Example: A and B share path p, which is empty before the call. A is inserted and
                // added. B then replaces it, but A is in added, so it does not go to replaced and
                // is taken out of added. Observers see only B added and nothing removed.
                added.removeOne(it.value());
                it.value() = file;
            } else {
                m_files.insert(path, file);
            }
            added.append(file);
        }
    }
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    // Removal is posted before addition, so observers drop a replaced object before its successor
    // arrives.
    if (!replaced.isEmpty())
        center.postNotificationName(kMCFileContainerDidRemoveFiles, this,
                                    {{kMCFileContainerFilesKey, QVariant::fromValue(replaced)}});
    if (!added.isEmpty())
        center.postNotificationName(kMCFileContainerDidAddFiles, this,
                                    {{kMCFileContainerFilesKey, QVariant::fromValue(added)}});
}

void MCFileContainer::removeFiles(const MCFileList &files)
{
    if (files.isEmpty())
        return;
    // What was stored is what observers show: post those objects, even when a caller named a
    // file by another object with its path.
    MCFileList removed;
    {
        QWriteLocker locker(&m_lock);
        for (const std::shared_ptr<MCFile> &file : files)
            if (file) {
                // Removing a file also drops any claim on its path.
                m_pending.remove(file->filePath());
                if (std::shared_ptr<MCFile> stored = m_files.take(file->filePath()))
                    removed.append(std::move(stored));
            }
    }
    if (!removed.isEmpty())
        MCNotificationCenter::defaultCenter().postNotificationName(
            kMCFileContainerDidRemoveFiles, this, {{kMCFileContainerFilesKey, QVariant::fromValue(removed)}});
}

void MCFileContainer::registerPendingFile(const std::shared_ptr<MCFile> &file)
{
    if (!file)
        return;
    QWriteLocker locker(&m_lock);
    // Claims of files nobody holds any more are dropped as they are met, so the map stays as
    // small as the imports in flight.
    if (m_pending.size() >= m_pendingPruneSize) {
        // Example: at 1024 claims with 800 still held, the next prune comes at 1600. With 100
        // held, it comes at 1024.
        m_pending.removeIf([](const auto &entry) { return entry.value().expired(); });
        m_pendingPruneSize = std::max<qsizetype>(1024, 2 * m_pending.size());
    }
    // A new claim replaces an earlier one on the same path.
    m_pending.insert(file->filePath(), file);
}

void MCFileContainer::unregisterPendingFiles(const MCFileList &files)
{
    QWriteLocker locker(&m_lock);
    for (const std::shared_ptr<MCFile> &file : files) {
        if (!file)
            continue;
        const auto it = m_pending.find(file->filePath());
        // Only this file's own claim, or one whose holder is gone, is erased, so another import's
        // live claim on the path stays.
        if (it != m_pending.end() && (it.value().expired() || it.value().lock() == file))
            m_pending.erase(it);
    }
}

void MCFileContainer::unregisterAllPendingFiles()
{
    QWriteLocker locker(&m_lock);
    m_pending.clear();
}

bool MCFileContainer::isPathHeldOrPending(const QString &path) const
{
    QReadLocker locker(&m_lock);
    if (m_files.contains(path))
        return true;
    const auto it = m_pending.constFind(path);
    // A claim whose file has been released counts as free.
    return it != m_pending.cend() && !it.value().expired();
}

std::shared_ptr<MCFile> MCFileContainer::newFileWithURL(const QString &path)
{
    // The monotonic clock in nanoseconds, bumped past the last identifier handed out.
    static std::atomic<quint64> last{0};
    const quint64 now = quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
    quint64 previous = last.load();
    quint64 id = 0;
    do {
        // Identifiers strictly increase across threads: two calls in the same nanosecond get now
        // and now+1. On failure, compare_exchange_weak reloads previous and the loop retries.
        id = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, id));

    auto file = MCFile::fileWithID(id);
    const QFileInfo info(path);
    file->setFilePath(path);
    file->setFileName(info.fileName());
    // QFileInfo::path() gives the parent directory. The folder-relative path is not set here.
    file->setFolderPath(info.path());
    return file;
}

MCFileList MCFileContainer::filesFromUserInfo(const QVariantMap &userInfo)
{
    // An empty list when the key is missing or holds another type.
    return userInfo.value(kMCFileContainerFilesKey).value<MCFileList>();
}

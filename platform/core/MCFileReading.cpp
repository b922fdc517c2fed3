#include "platform/core/MCFileReading.h"

#include "platform/accelerate/vImageBuffer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileReadStatus statusOfOpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return FileReadStatus::Missing;
    case EACCES:
    case EPERM:
        return FileReadStatus::NoPermission;
    case EISDIR:
        return FileReadStatus::Folder;
    case ENXIO: // a socket, or a FIFO or device without a partner
    case ENODEV:
        return FileReadStatus::NotRegularFile;
    default:
        return FileReadStatus::Failed;
    }
}

} // namespace

int openRegularFile(const QByteArray &path, int *error)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer; no controlling terminal.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat st {};
    int problem = 0;
    if (::fstat(fd, &st) != 0)
        problem = errno;
    else if (S_ISDIR(st.st_mode))
        problem = EISDIR;
    else if (!S_ISREG(st.st_mode))
        problem = ENODEV;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        problem = errno;
    if (problem) {
        ::close(fd);
        *error = problem;
        return -1;
    }
    return fd;
}

namespace {

std::mutex g_readFaultLock; // guards g_readFault
std::function<int(qint64, qint64)> g_readFault;
std::atomic<bool> g_readFaultSet{false};

// pread, or the failure a test asked for.
ssize_t readAt(int fd, void *buffer, size_t count, off_t offset)
{
    if (g_readFaultSet.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(g_readFaultLock);
        if (const int fault = g_readFault ? g_readFault(qint64(offset), qint64(count)) : 0) {
            errno = fault;
            return -1;
        }
    }
    return ::pread(fd, buffer, count, offset);
}

// Reads [done, wanted) of the file into data, from `done` on; the bytes now in, fewer than
// `wanted` only when the file ended first, or −1 with errno set.
qsizetype readRange(int fd, char *data, qsizetype done, qsizetype wanted)
{
    while (done < wanted) {
        const ssize_t n = readAt(fd, data + done, size_t(wanted - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break; // truncated while we read: what was left is the file
        done += n;
    }
    return done;
}

// Reads the regular file at `path` into `contents`: the first `head(bytes so far)` bytes
// when `head` is given (see readRegularFileHead), else all of them. With `rest`, a head that
// is not the whole file leaves the file open there.
FileContents readFile(const QString &path, const std::function<qsizetype(const QByteArray &)> *head,
                      std::shared_ptr<const OpenedFile> *rest = nullptr)
{
    FileContents contents;
    if (path.isEmpty()) {
        contents.status = FileReadStatus::Missing;
        contents.posixError = ENOENT;
        return contents;
    }
    int openError = 0;
    const int fd = openRegularFile(QFile::encodeName(path), &openError);
    if (fd < 0) {
        contents.posixError = openError;
        contents.status = statusOfOpenError(openError);
        return contents;
    }
    auto fail = [&](FileReadStatus status, int error) {
        ::close(fd);
        contents.status = status;
        contents.posixError = error;
        contents.data.clear();
        return contents;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(FileReadStatus::Failed, errno);
    if (st.st_size < 0 || quint64(st.st_size) > quint64(std::numeric_limits<qsizetype>::max() / 2))
        return fail(FileReadStatus::TooLarge, EFBIG);
    const auto size = qsizetype(st.st_size);
    // A head is read in pieces from 64 kB on, each twice the one before, until it suffices.
    qsizetype wanted = head ? std::min<qsizetype>(size, 64 * 1024) : size;
    try {
        contents.data = QByteArray(wanted, Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return fail(FileReadStatus::TooLarge, ENOMEM);
    }
    // A photo's bytes land in fresh memory: mapped at once, the read takes no page fault for
    // every 4 kB (a quarter of a thumbnail's time for a 9 MB JPEG).
    if (!head)
        MCMapFreshMemory(contents.data.data(), size_t(size));
    qsizetype done = 0;
    for (;;) {
        const qsizetype in = readRange(fd, contents.data.data(), done, wanted);
        if (in < 0)
            return fail(FileReadStatus::Failed, errno);
        const bool ended = in < wanted;
        done = in;
        if (ended || done == size || !head)
            break;
        const qsizetype enough = (*head)(contents.data);
        if (enough > 0) {
            contents.data.truncate(std::min(enough, done));
            if (rest)
                *rest = std::make_shared<const OpenedFile>(fd, size);
            else
                ::close(fd);
            contents.status = FileReadStatus::Read;
            return contents;
        }
        wanted = enough < 0 ? size : std::min(size, 2 * wanted);
        try {
            contents.data.resize(wanted);
        } catch (const std::bad_alloc &) {
            return fail(FileReadStatus::TooLarge, ENOMEM);
        }
        if (enough < 0)
            MCMapFreshMemory(contents.data.data(), size_t(size));
    }
    ::close(fd);
    if (done < wanted) {
        contents.data.truncate(done);
        contents.truncated = true;
    }
    contents.status = FileReadStatus::Read;
    return contents;
}

} // namespace

FileContents readRegularFile(const QString &path)
{
    return readFile(path, nullptr);
}

FileContents readRegularFileHead(const QString &path, const std::function<qsizetype(const QByteArray &)> &enough,
                                 std::shared_ptr<const OpenedFile> *rest)
{
    if (rest)
        rest->reset();
    return readFile(path, &enough, rest);
}

OpenedFile::OpenedFile(int fd, qint64 size) : m_fd(fd), m_size(size) {}

OpenedFile::~OpenedFile()
{
    ::close(m_fd);
}

qint64 OpenedFile::read(qint64 offset, void *buffer, qint64 count) const
{
    count = std::min(count, m_size - offset);
    if (offset < 0 || count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = readAt(m_fd, buffer, size_t(count), off_t(offset));
        if (n >= 0 || errno != EINTR) {
            if (n < 0) {
                int none = 0;
                m_readError.compare_exchange_strong(none, errno, std::memory_order_relaxed);
            }
            return n;
        }
    }
}

FileContents OpenedFile::readAll() const
{
    FileContents contents;
    try {
        contents.data = QByteArray(qsizetype(m_size), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        contents.status = FileReadStatus::TooLarge;
        contents.posixError = ENOMEM;
        return contents;
    }
    MCMapFreshMemory(contents.data.data(), size_t(m_size));
    const qsizetype done = readRange(m_fd, contents.data.data(), 0, qsizetype(m_size));
    if (done < 0) {
        contents.posixError = errno;
        int none = 0;
        m_readError.compare_exchange_strong(none, contents.posixError, std::memory_order_relaxed);
        contents.data.clear();
        return contents;
    }
    if (done < m_size) {
        contents.data.truncate(done);
        contents.truncated = true;
    }
    contents.status = FileReadStatus::Read;
    return contents;
}

void setReadFaultForTesting(std::function<int(qint64 offset, qint64 count)> fault)
{
    std::lock_guard<std::mutex> lock(g_readFaultLock);
    g_readFault = std::move(fault);
    g_readFaultSet.store(bool(g_readFault));
}

bool isRegularFile(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace platform

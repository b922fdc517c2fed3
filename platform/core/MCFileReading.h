#pragma once

// Reading whole files that come from the user (photos, presets, settings) safely: the file is
// read into memory, never mapped, so a file that another program truncates while it is read
// gives short data instead of a SIGBUS; and only regular files are read, so a FIFO named
// "x.jpg" does not block the reader and a link to /dev/zero does not read until memory runs out.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

enum class FileReadStatus {
    Read,           // the whole file is in `data`
    Missing,        // no such file (or a dangling link)
    NoPermission,   // not readable by us
    Folder,         // a folder
    NotRegularFile, // a FIFO, socket or device, after following links
    TooLarge,       // larger than the memory we can have for it
    Failed,         // another error of the system; see posixError
};

struct FileContents
{
    FileReadStatus status = FileReadStatus::Failed;
    int posixError = 0; // the errno value behind the status, 0 when there is none
    QByteArray data;
    // The file grew shorter while it was read: `data` holds what was left of it.
    bool truncated = false;
    bool isRead() const { return status == FileReadStatus::Read; }
};

// The contents of the regular file at `path` (links followed). The file is opened without
// blocking, its type checked on the open descriptor (no race with a rename), and read up to
// the size it had when opened: a file that shrinks meanwhile gives the bytes that were left.
FileContents readRegularFile(const QString &path);

// A regular file kept open, read at any offset: what a decoder reads piece by piece instead of
// holding the whole file in memory. Reads see the file that was opened even when another
// program puts a new one under its name, and never go past the size it had when opened.
class OpenedFile
{
public:
    OpenedFile(int fd, qint64 size); // takes the descriptor over
    ~OpenedFile();
    OpenedFile(const OpenedFile &) = delete;
    OpenedFile &operator=(const OpenedFile &) = delete;

    qint64 size() const { return m_size; } // when it was opened
    // Up to `count` bytes from `offset` into `buffer`: how many were read (0 at the end), or
    // −1 with errno set. Safe from several threads at once.
    qint64 read(qint64 offset, void *buffer, qint64 count) const;
    // The whole file, as readRegularFile reads it.
    FileContents readAll() const;
    // The errno of the first read of this file that the system refused (EIO from a failing
    // disk or network share ...), 0 while none was: a decoder that stops on such a read
    // reports broken data, which the file may well not hold.
    int readError() const { return m_readError.load(std::memory_order_relaxed); }

private:
    int m_fd;
    qint64 m_size;
    mutable std::atomic<int> m_readError{0};
};

// The first bytes of the regular file at `path`, read as readRegularFile reads it but piece
// by piece: after each piece `enough` is asked about the bytes so far and answers how many of
// them are wanted (the reading stops), 0 when more are needed, or a negative number when the
// whole file is. A file that ends first gives all its bytes; `truncated` as for
// readRegularFile. With `rest`, a head that is less than the whole file leaves the file open
// there for reading the rest (null otherwise).
FileContents readRegularFileHead(const QString &path, const std::function<qsizetype(const QByteArray &)> &enough,
                                 std::shared_ptr<const OpenedFile> *rest = nullptr);

// Opens the regular file at `path` (links followed) for reading without ever blocking on a
// FIFO: the descriptor (blocking, close-on-exec; the caller closes it), or -1 with `*error` set
// (EISDIR for a folder, ENODEV for a FIFO, socket or device) and nothing left open.
int openRegularFile(const QByteArray &path, int *error);

// Whether `path` names a regular file, links followed (false for a missing file).
bool isRegularFile(const QString &path);

// For tests: `fault` is asked before every read of the functions above with the offset and
// length of the read, and the errno it answers (0: none) fails that read as the system would,
// so a test can meet a disk that stops answering halfway through a file. Empty: no faults.
void setReadFaultForTesting(std::function<int(qint64 offset, qint64 count)> fault);

} // namespace platform

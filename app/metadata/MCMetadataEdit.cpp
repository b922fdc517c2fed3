#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCCaptureClocks.h"

#include "app/metadata/MCEmbeddedImageMetadata.h"
#include "app/metadata/MCGroupRemovals.h"
#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCTiffContent.h"
#include "app/metadata/MCMetadataPlaces.h"
#include "app/metadata/MCMotionPhotoDirectory.h"
#include "app/metadata/MCMotionPhotoLayout.h"
#include "app/metadata/MCMovieDates.h"
#include "app/metadata/MCPdfRewrite.h"
#include "app/metadata/MCPhotoHoldings.h"
#include "app/metadata/MCContentCheck.h"
#include "app/metadata/MCPhotoTrailer.h"
#include "app/metadata/MCSamsungTrailer.h"
#include "app/metadata/MCStoredDates.h"
#include "platform/core/MCFileReading.h"
#include "platform/imageio/MCJpegExif.h"
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCPngText.h"
#include "platform/imageio/MCWebpHeader.h"
#include "platform/imageio/MCXmpPacket.h"
#include "platform/imageio/decoders/Decoders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace MCMetadataToolSupport {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

QString notFoundText() { return tr("exiftool is not found."); }

MCError metadataError(qint64 code, const QString &path, const QString &recovery, const MCError &underlying)
{
    const char *format = code == 1 ? "Metadata of \"%1\" couldn't be read." : "Metadata of \"%1\" couldn't be edited.";
    MCError error(MCErrorDomain, code, tr(format).arg(QFileInfo(path).fileName()), QString(), recovery);
    if (!underlying.isNull())
        error.setUnderlyingError(underlying);
    return error;
}

QString resultText(int result)
{
    switch (result) {
    case ExifTool::NoAnswer: return tr("exiftool did not answer in time.");
    case ExifTool::NotRunning: return tr("exiftool could not be started or quit unexpectedly.");
    case ExifTool::PipeFailed: return tr("The connection to exiftool failed.");
    case ExifTool::NoErrorMarker: return tr("exiftool did not finish its answer.");
    case ExifTool::Cancelled: return tr("The operation was cancelled.");
    default: return tr("exiftool failed.");
    }
}

void echo(const QByteArray &text)
{
    if (!text.trimmed().isEmpty())
        qInfo().noquote() << QString::fromUtf8(text).trimmed();
}

QString posixText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The photo's extension as plain ASCII letters and digits (so the tool knows the format
// from a generated name), or empty.
QByteArray plainExtension(const QString &path)
{
    QByteArray extension;
    for (QChar c : QFileInfo(path).suffix())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            extension += char(c.unicode());
    return extension;
}

std::unique_ptr<QTemporaryDir> makePlainFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillonx-%1-XXXXXX").arg(qint64(::getpid())));
    if (!folder->isValid() || !ExifTool::isPlainArgument(QFile::encodeName(folder->filePath(QStringLiteral("photo.jpg")))))
        return nullptr;
    return folder;
}

QString plainName(const QString &path)
{
    const QByteArray extension = plainExtension(path);
    return QStringLiteral("photo") + (extension.isEmpty() ? QString() : QLatin1Char('.') + QString::fromLatin1(extension));
}

QList<ToolDeletion> toolDeletions(const QByteArray &errorText)
{
    // The warnings, each with the group it names (none where the regular expression captures
    // none): a directory it cannot read, a second copy of a directory, a maker note's directory
    // it cannot rewrite, a colour profile, data after the end of a movie.
    static const struct
    {
        QRegularExpression pattern;
        const char *group; // where the warning names no group of its own
    } kDeletions[] = {
        {QRegularExpression(QStringLiteral("\\bDeleted bad (\\S+) directory")), nullptr},
        {QRegularExpression(QStringLiteral("\\bDeleting duplicate (\\S+) directory")), nullptr},
        {QRegularExpression(QStringLiteral("\\bIFD dropped\\.")), "MakerNotes"},
        {QRegularExpression(QStringLiteral("^(ICC_Profile) deleted\\b")), nullptr},
        {QRegularExpression(QStringLiteral("\\bDeleted garbage at end of file")), ""},
    };
    QList<ToolDeletion> deletions;
    for (const QByteArray &line : errorText.split('\n')) {
        QByteArray said = line.trimmed();
        if (!said.startsWith("Warning: "))
            continue;
        said = said.mid(9);
        const qsizetype file = said.lastIndexOf(" - ");
        const QString text = QString::fromUtf8(file > 0 ? said.left(file) : said);
        for (const auto &kind : kDeletions) {
            const QRegularExpressionMatch match = kind.pattern.match(text);
            if (!match.hasMatch())
                continue;
            ToolDeletion deletion;
            deletion.said = text.toUtf8();
            deletion.group = kind.group ? QByteArray(kind.group) : match.captured(1).toUtf8();
            const bool unreadBlock =
                deletion.group.compare("IFD0", Qt::CaseInsensitive) == 0 && text.contains(QLatin1String("Deleted bad"));
            deletion.judgedByReading = !deletion.group.isEmpty() && deletion.group != "ICC_Profile" && !unreadBlock;
            deletions << deletion;
            break;
        }
    }
    return deletions;
}

QSet<QByteArray> deletionArguments(const QByteArray &command)
{
    QSet<QByteArray> deletions;
    for (const QByteArray &line : command.split('\n')) {
        const QByteArray argument = line.trimmed().toLower();
        // "-Tag=" deletes; "-Tag+=", "-Tag-=", "-Tag<=file" and "-Tag#=value" do not.
        if (argument.startsWith('-') && argument.endsWith('=') && argument.indexOf('=') == argument.size() - 1 &&
            !argument.endsWith("+=") && !argument.endsWith("-=") && !argument.endsWith("<=") && !argument.endsWith("#="))
            deletions.insert(argument);
    }
    return deletions;
}

bool deletesTag(const QSet<QByteArray> &deletions, const QByteArray &group, const QByteArray &name)
{
    const QByteArray lowerGroup = group.toLower(), family = metadataplan::familyZero(group).toLower(), lowerName = name.toLower();
    static const QList<QByteArray> dates = {"datetimeoriginal", "createdate", "modifydate"};
    for (const QByteArray &deletion : deletions) {
        // "-[group:]name=", the name perhaps "all" or ending in the tool's wildcard ("-EXIF:SubSecTime*=").
        const QByteArray argument = deletion.mid(1, deletion.size() - 2);
        const qsizetype colon = argument.lastIndexOf(':');
        const QByteArray named = argument.mid(colon + 1), in = colon < 0 ? QByteArray() : argument.left(colon);
        if (!in.isEmpty() && in != lowerGroup && in != family && in != "all")
            continue;
        if (named == lowerName || named == "all" || (named.endsWith('*') && lowerName.startsWith(named.chopped(1))) ||
            (named == "alldates" && dates.contains(lowerName)))
            return true;
    }
    return false;
}

bool askedFor(const ToolDeletion &deletion, const QSet<QByteArray> &deletions)
{
    const QByteArray &group = deletion.group;
    const QByteArray lower = group.toLower();
    return deletions.contains("-all=") ||
           (!group.isEmpty() && (deletions.contains('-' + lower + ":all=") || deletions.contains('-' + lower + '=') ||
                                 deletions.contains('-' + metadataplan::familyZero(group).toLower() + ":all=") ||
                                 (lower == "makernotes" && deletions.contains("-exif:all="))));
}

namespace {

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

bool copyContents(const QByteArray &source, int fd, int *failure)
{
    // Only a regular file is copied: a FIFO or device put in the photo's place would block the
    // edit or fill the disk.
    const int in = platform::openRegularFile(source, failure);
    if (in < 0)
        return false;
    // The kernel copies within the file system without passing the bytes through this process;
    // where it cannot (another file system, an old kernel), the rest is read and written here.
    while (true) {
        const ssize_t n = ::copy_file_range(in, nullptr, fd, nullptr, size_t(1) << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break; // the end, which a read below confirms (some file systems end such a copy early)
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            break;
        *failure = errno;
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !writeAll(fd, buffer.data(), size_t(n)))) {
            *failure = errno ? errno : EIO;
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    ::close(in);
    return ok; // flushed to disk only once edited, just before it replaces the photo
}

QByteArray scriptCommand(const QString &script, const QByteArray &path)
{
    QByteArray command;
    for (const QByteArray &line : script.toUtf8().split('\n')) {
        if (line.isEmpty())
            continue;
        if (!line.contains("%s")) {
            command += line + '\n';
            continue;
        }
        QByteArray argument = line;
        argument.replace("%s", path);
        command += ExifTool::argumentLine(argument);
    }
    return command;
}

} // namespace MCMetadataToolSupport

using namespace MCMetadataToolSupport;

namespace {

bool hasErrorLine(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.trimmed().startsWith("Error"))
            return true;
    return false;
}

// What the tool said, for the photographer: without the name of the temporary copy it
// worked on, which means nothing to them.
QString toolText(const QByteArray &text, const QByteArray &copyPath)
{
    QByteArray said = text.trimmed();
    if (!copyPath.isEmpty()) {
        said.replace(" - " + copyPath, "");
        said.replace(copyPath, QFileInfo(QFile::decodeName(copyPath)).fileName().toUtf8());
    }
    return QString::fromUtf8(said);
}

// Warnings the tool marks as affecting what is written when they are ignored ("[Minor]",
// with a capital M): the photo would lose or change data.
bool hasLossWarning(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.trimmed().startsWith("Warning: [Minor]"))
            return true;
    return false;
}

// The whole file at `path`; empty where it cannot be read.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Warnings by which the tool says it cannot write a file of this kind at all (a Sigma SD9's or
// SD10's X3F), which it then leaves as it was: what the edit wrote into the copy itself (a raw's
// own clock) would make a photo edited in part.
bool refusesTheFile(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.trimmed().startsWith("Warning: Can't yet write"))
            return true;
    return false;
}

// A write or script succeeded when the tool answered, printed no error and no warning of
// lost data, and reports the file updated or unchanged (whether the values arrived is
// checked by reading the file again). Fills *message with the reason otherwise.
bool commandSucceeded(ExifTool &tool, const QByteArray &copyPath, QString *message)
{
    const int result = tool.lastResult();
    if (result < 1) {
        qInfo("Error executing exiftool!");
        const QString said = toolText(tool.standardError(), copyPath);
        *message = said.isEmpty() ? resultText(result) : resultText(result) + QLatin1Char('\n') + said;
        return false;
    }
    const QByteArray errorText = tool.standardError();
    echo(errorText);
    const int updated = std::max(tool.summaryCount("image files updated"), 0);
    const int unchanged = std::max(tool.summaryCount("image files unchanged"), 0);
    const int failed = std::max(tool.summaryCount("files weren't updated due to errors"), 0);
    // What the tool left out of the file is judged once the edit is done (see
    // MCMetadataEdit::lostByToolDeletions()).
    if (!hasErrorLine(errorText) && !hasLossWarning(errorText) && !refusesTheFile(errorText) && failed == 0 &&
        updated + unchanged >= 1)
        return true;
    *message = errorText.trimmed().isEmpty()
                   ? tr("exiftool did not update the file.")
                   : tr("exiftool could not edit the photo:") + QLatin1Char('\n') + toolText(errorText, copyPath);
    return false;
}

// Pseudo tags that rename, move or link the file instead of changing its metadata.
bool movesTheFile(const QByteArray &name)
{
    QByteArray bare = name.mid(name.lastIndexOf(':') + 1).toLower();
    while (bare.endsWith('+') || bare.endsWith('-') || bare.endsWith('#'))
        bare.chop(1);
    return bare == "filename" || bare == "directory" || bare == "hardlink" || bare == "symlink" || bare == "testname";
}

// The bytes of one value; none for a type that has no written form.
std::optional<QByteArray> valueBytes(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QByteArray(); // delete the tag
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().toUtf8();
    case QMetaType::QByteArray: return value.toByteArray();
    case QMetaType::Double:
    case QMetaType::Float: return MCExifTool::stringFromNumber(value.toDouble()).toUtf8();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return value.toString().toUtf8(); // QVariant formats numbers locale-free
    default: return std::nullopt; // never guess: a value read as empty would delete the tag
    }
}

// The values written for one entry: one per list item (the tool replaces a list tag by the
// items assigned in one command), a single deletion for an empty list; none when an item has
// no written form.
std::optional<QList<QByteArray>> entryValues(const QVariant &value)
{
    const int type = value.typeId();
    if (type != QMetaType::QStringList && type != QMetaType::QVariantList) {
        std::optional<QByteArray> bytes = valueBytes(value);
        if (!bytes)
            return std::nullopt;
        return QList<QByteArray>{*bytes};
    }
    QList<QByteArray> items;
    for (const QVariant &item : value.toList()) {
        std::optional<QByteArray> bytes = item.isNull() ? std::nullopt : valueBytes(item);
        if (!bytes)
            return std::nullopt;
        if (!bytes->isEmpty()) // an empty item would delete the items before it
            items.append(*bytes);
    }
    if (items.isEmpty())
        items.append(QByteArray());
    return items;
}

// Whether a tool script only removes tags: past the photo, each argument is an option that sets
// no value ("-overwrite_original") or a deletion ("-Tag=", "-GPS:all="), the maker note's dates
// that the capture date's removal writes as the value standing for no date among them. A script
// that copies tags (a rebuild) or gives one a value writes values.
bool onlyRemoves(const QString &script)
{
    static const QStringList noDates = [] {
        QStringList lines;
        for (const QString &line : MCMetadataWritePlan::captureDateRemovalScript().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("#=")) && !line.endsWith(QLatin1Char('=')))
                lines << line;
        return lines;
    }();
    static const QStringList options = {QStringLiteral("-overwrite_original"), QStringLiteral("-overwrite_original_in_place"),
                                        QStringLiteral("-m"), QStringLiteral("-P"), QStringLiteral("-q")};
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString argument = line.trimmed();
        if (argument.isEmpty() || argument.contains(QLatin1String("%s")) || options.contains(argument) || noDates.contains(argument))
            continue;
        const bool deletion = argument.startsWith(QLatin1Char('-')) && argument.endsWith(QLatin1Char('=')) &&
                              !argument.contains(QLatin1Char('<')) && !argument.endsWith(QLatin1String("+="));
        if (!deletion)
            return false;
    }
    return true;
}


// Gives `copy` the original's mode, owner (where allowed) and extended attributes.
bool copyAttributes(const QByteArray &original, const QByteArray &copy, int *failure)
{
    struct stat st {};
    if (::stat(original.constData(), &st) != 0 || ::chmod(copy.constData(), st.st_mode & 07777) != 0) {
        *failure = errno;
        return false;
    }
    [[maybe_unused]] int owned = ::chown(copy.constData(), st.st_uid, st.st_gid); // only root may give away
    const ssize_t listSize = ::listxattr(original.constData(), nullptr, 0);
    if (listSize <= 0)
        return true; // none, or not supported here
    QByteArray names(listSize, '\0');
    const ssize_t got = ::listxattr(original.constData(), names.data(), size_t(names.size()));
    for (const QByteArray &name : names.left(std::max<ssize_t>(got, 0)).split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t size = ::getxattr(original.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, '\0');
        const ssize_t read = ::getxattr(original.constData(), name.constData(), value.data(), size_t(value.size()));
        if (read < 0)
            continue;
        if (::setxattr(copy.constData(), name.constData(), value.constData(), size_t(read), 0) != 0 &&
            errno != ENOTSUP && errno != EPERM && errno != EACCES) {
            *failure = errno;
            return false;
        }
    }
    return true;
}

// Two files open for comparing their bytes, range by range, through one pair of buffers.
class OpenPair
{
public:
    OpenPair(const QByteArray &first, const QByteArray &second)
        : m_one(::open(first.constData(), O_RDONLY | O_CLOEXEC)),
          m_two(m_one < 0 ? -1 : ::open(second.constData(), O_RDONLY | O_CLOEXEC)), m_x(1 << 16), m_y(1 << 16)
    {
    }
    ~OpenPair()
    {
        if (m_one >= 0)
            ::close(m_one);
        if (m_two >= 0)
            ::close(m_two);
    }
    OpenPair(const OpenPair &) = delete;
    OpenPair &operator=(const OpenPair &) = delete;

    // Whether the `length` bytes at `firstOffset` of the first file and at `secondOffset` of the
    // second are the same (false when either cannot be read in full).
    bool sameRange(qint64 firstOffset, qint64 secondOffset, qint64 length)
    {
        if (m_one < 0 || m_two < 0)
            return false;
        auto readAt = [](int fd, char *data, size_t size, off_t offset) {
            size_t done = 0;
            while (done < size) {
                const ssize_t n = ::pread(fd, data + done, size - done, offset + off_t(done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                done += size_t(n);
            }
            return true;
        };
        for (qint64 done = 0; done < length;) {
            const size_t size = size_t(std::min<qint64>(length - done, qint64(m_x.size())));
            if (!readAt(m_one, m_x.data(), size, off_t(firstOffset + done)) ||
                !readAt(m_two, m_y.data(), size, off_t(secondOffset + done)) || std::memcmp(m_x.data(), m_y.data(), size) != 0)
                return false;
            done += qint64(size);
        }
        return true;
    }

private:
    int m_one;
    int m_two;
    std::vector<char> m_x, m_y;
};

// Whether the two files hold the same bytes (false when either cannot be read).
bool sameContents(const QByteArray &first, const QByteArray &second)
{
    struct stat a {}, b {};
    if (::stat(first.constData(), &a) != 0 || ::stat(second.constData(), &b) != 0 || a.st_size != b.st_size)
        return false;
    return OpenPair(first, second).sameRange(0, 0, qint64(a.st_size));
}

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Whether the photo's XMP names a property more than once: the tool lists the repeats as
// copies.
bool repeatsXmpProperties(const QList<TagInfo> &tags)
{
    return std::any_of(tags.begin(), tags.end(), [](const TagInfo &tag) { return tag.group[0] == "XMP" && tag.copyNum > 0; });
}

// Whether the edit may rewrite the photo's XMP packet whole. A packet with an extension
// elsewhere in the file (a large JPEG packet) is left as the tool keeps it: rewritten alone,
// it would lose the tie to its extension.
bool mayRewriteXmpPacket(const QList<TagInfo> &tags)
{
    return std::none_of(tags.begin(), tags.end(), [](const TagInfo &tag) {
        return tag.group[0] == "XMP" && tag.name.compare("HasExtendedXMP", Qt::CaseInsensitive) == 0;
    });
}

// The XMP packet of a JPEG as the tool extracts it: the contents of its one standard XMP
// segment (APP1, "http://ns.adobe.com/xap/1.0/"). None where the segments before the scan
// hold no such segment or several, or cannot be walked.
std::optional<QByteArray> jpegXmpPacket(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != QByteArrayView("\xff\xd8", 2))
        return std::nullopt;
    static const QByteArray signature("http://ns.adobe.com/xap/1.0/\0", 29);
    std::optional<QByteArray> packet;
    while (true) {
        const QByteArray head = file.read(4);
        if (head.size() < 2 || uchar(head[0]) != 0xff)
            return std::nullopt;
        const uchar marker = uchar(head[1]);
        if (marker == 0xda || marker == 0xd9 || head.size() < 4)
            break;
        const qint64 length = (qint64(uchar(head[2])) << 8) | uchar(head[3]);
        if (length < 2)
            return std::nullopt;
        if (marker == 0xe1 && length - 2 >= signature.size()) {
            const QByteArray body = file.read(length - 2);
            if (body.size() != length - 2)
                return std::nullopt;
            if (body.startsWith(signature)) {
                if (packet)
                    return std::nullopt;
                packet = body.mid(signature.size());
            }
        } else if (!file.seek(file.pos() + length - 2)) {
            return std::nullopt;
        }
    }
    return packet;
}

} // namespace

// ---------------------------------------------------------------- MCMetadataEdit

MCMetadataEdit::TemporaryCopy::~TemporaryCopy()
{
    if (path.isEmpty())
        return;
    ::unlink(path.constData());
    ::unlink((path + "_exiftool_tmp").constData());
}

MCMetadataEdit::MCMetadataEdit(ExifTool &tool, const QString &path, double readTimeout, double writeTimeout,
                               MCCancellationCheck isCancelled)
    : m_tool(tool), m_path(path), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout),
      m_isCancelled(std::move(isCancelled))
{
}

MCMetadataEdit::~MCMetadataEdit()
{
    if (m_handlerSet)
        m_tool.setCancellationHandler({});
    if (m_fd >= 0)
        ::close(m_fd);
}

MCMetadataEdit::Step MCMetadataEdit::fail(const QString &recovery, const MCError &underlying)
{
    m_error = metadataError(3, m_path, recovery, underlying);
    return Step::Failed;
}

MCMetadataEdit::Step MCMetadataEdit::failPosix(int code)
{
    return fail(posixText(code), MCError::errorWithPOSIXCode(code, m_path));
}

MCMetadataEdit::Step MCMetadataEdit::cancelled()
{
    m_error = MCError(MCCocoaErrorDomain, MCUserCancelledError,
                      tr("Metadata of \"%1\" couldn't be edited.").arg(QFileInfo(m_path).fileName()), QString(),
                      resultText(ExifTool::Cancelled));
    return Step::Failed;
}

MCMetadataEdit::Step MCMetadataEdit::failed()
{
    return m_tool.lastResult() == ExifTool::Cancelled ? cancelled() : fail(m_message);
}

bool MCMetadataEdit::isCancelledNow() const { return m_isCancelled && m_isCancelled(); }

bool MCMetadataEdit::setValues(const MCMetadataValues &values, const QStringList &preScripts, const QStringList &postScripts)
{
    m_changes.clear();
    m_preScripts = preScripts;
    m_postScripts = postScripts;
    if (values.isEmpty() && preScripts.isEmpty() && postScripts.isEmpty()) {
        fail(tr("There is no metadata change to write."));
        return false;
    }
    // The values to write, checked before anything is touched.
    for (const auto &[key, value] : values) {
        const QByteArray name = key.toUtf8();
        const std::optional<QList<QByteArray>> items = entryValues(value);
        if (!ExifTool::isValidTagName(name) || name.size() > 100 || name == "SourceFile" || movesTheFile(name) || !items) {
            fail(tr("New values cound't be set."));
            return false;
        }
        m_changes.append({name, *items});
    }
    return true;
}

void MCMetadataEdit::splitScripts(const MCMetadataValues &values, MCMetadataValues *tagValues, QStringList *preScripts,
                                  QStringList *postScripts)
{
    for (const auto &entry : values) {
        if (entry.first == kMCMetadataPreScriptsKey)
            *preScripts += entry.second.toStringList();
        else if (entry.first == kMCMetadataPostScriptsKey)
            *postScripts += entry.second.toStringList();
        else
            tagValues->append(entry);
    }
}

bool MCMetadataEdit::run(MCError *error, bool *changed)
{
    if (changed)
        *changed = false;
    if (!m_error.isNull())
        return MCSetError(error, m_error); // the values given could not be written
    using StepFunction = Step (MCMetadataEdit::*)();
    static constexpr StepFunction steps[] = {&MCMetadataEdit::copyPhoto,  &MCMetadataEdit::read,
                                             &MCMetadataEdit::plan,       &MCMetadataEdit::write,
                                             &MCMetadataEdit::readBack,   &MCMetadataEdit::secondPass,
                                             &MCMetadataEdit::removeGroups, &MCMetadataEdit::check,
                                             &MCMetadataEdit::putInPlace};
    for (StepFunction step : steps) {
        const Step outcome = (this->*step)();
        if (outcome == Step::Failed)
            return MCSetError(error, m_error);
        if (outcome == Step::Done)
            break;
    }
    // Which makers' clocks a shift moved by themselves, the EXIF holding no date to move with them.
    if (const QString clocks = m_replaced && m_plan ? m_plan->makerClocksShiftedAlone(*m_before) : QString(); !clocks.isEmpty())
        qInfo().noquote() << clocks;
    if (changed)
        *changed = m_replaced;
    return true;
}

// ---------------------------------------------------------------- copy the photo

MCMetadataEdit::Step MCMetadataEdit::copyPhoto()
{
    // A symbolic link keeps pointing at the photo, whose contents are replaced.
    const QFileInfo given(QFileInfo(m_path).absoluteFilePath());
    m_target = given.isSymLink() ? given.canonicalFilePath() : given.absoluteFilePath();
    m_targetName = QFile::encodeName(m_target);
    if (m_target.isEmpty() || ::stat(m_targetName.constData(), &m_original) != 0)
        return failPosix(m_target.isEmpty() ? ENOENT : errno);
    if (!S_ISREG(m_original.st_mode))
        return failPosix(S_ISDIR(m_original.st_mode) ? EISDIR : EINVAL);
    if ((m_original.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(m_targetName.constData(), W_OK) != 0)
        return failPosix(EACCES); // a read-only photo is left as it is

    // The copy gets a generated name (the photo's extension kept, so the tool knows the
    // format) in a fresh folder of this edit on the photo's file system, removed with
    // whatever is left in it when the edit ends.
    m_editFolder = MCPathManager::defaultManager().makeTemporaryFolderAppropriateForURL(m_target);
    const QString folder = m_editFolder ? m_editFolder->path() : QString();
    struct stat folderStat {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &folderStat) != 0 ||
        folderStat.st_dev != m_original.st_dev)
        return fail(tr("No temporary folder could be made on the photo's volume."));
    const QByteArray extension = plainExtension(m_target);
    QByteArray pattern = QFile::encodeName(folder) + "/quillonx-edit-XXXXXX" + (extension.isEmpty() ? "" : "." + extension);
    m_fd = ::mkstemps(pattern.data(), extension.isEmpty() ? 0 : int(extension.size() + 1));
    if (m_fd < 0)
        return failPosix(errno);
    m_copy.path = pattern;
    // Where the photo's folder cannot be named to the tool, the tool edits a copy in a
    // plain-named private folder instead, which is copied back beside the photo when done.
    int toolFd = m_fd;
    if (!ExifTool::isPlainArgument(m_copy.path)) {
        m_plainFolder = makePlainFolder();
        if (!m_plainFolder)
            return fail(tr("No temporary folder could be made for exiftool."));
        m_toolCopy.path = QFile::encodeName(m_plainFolder->filePath(plainName(m_target)));
        toolFd = ::open(m_toolCopy.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (toolFd < 0)
            return failPosix(errno);
    }
    const bool copied = copyContents(m_targetName, toolFd, &m_problem);
    if (toolFd != m_fd)
        ::close(toolFd);
    if (!copied)
        return failPosix(m_problem);
    m_copyPath = QFile::decodeName(m_toolCopy.path.isEmpty() ? m_copy.path : m_toolCopy.path);
    m_copyName = QFile::encodeName(m_copyPath);

    m_tool.setCancellationHandler(m_isCancelled);
    m_handlerSet = true;
    if (!moveXmpToItsPlace())
        return fail(m_message);
    QFile copyFile(m_copyPath);
    m_isJpeg = copyFile.open(QIODevice::ReadOnly) && copyFile.peek(3) == QByteArrayView("\xff\xd8\xff", 3);
    return Step::Next;
}

// A GIF whose XMP stands behind its frames has it moved in front of them first. The tool
// puts the XMP it writes in front of the first frame: it would make a second packet there,
// with only the values written, and change the one behind as well. So too a PNG whose XMP
// is only in ImageMagick's raw profile text chunk: it is put into the standard XMP chunk
// in its place, where the tool would make a second one. The move alone changes no value,
// so it is no change of the photo.
bool MCMetadataEdit::moveXmpToItsPlace()
{
    QFile photo(m_copyPath);
    QByteArray moved;
    if (photo.open(QIODevice::ReadOnly)) {
        const QByteArray start = photo.peek(8);
        if (start.startsWith("GIF8"))
            moved = platform::gifWithXmpBeforeFrames(photo.readAll());
        else if (start == QByteArrayView("\x89PNG\r\n\x1a\n", 8))
            moved = platform::pngWithStandardXmp(photo.readAll());
    }
    photo.close();
    if (!moved.isEmpty() &&
        (!photo.open(QIODevice::WriteOnly | QIODevice::Truncate) || photo.write(moved) != moved.size() || !photo.flush())) {
        m_message = tr("The photo could not be written: %1").arg(photo.errorString());
        return false;
    }
    return true;
}

// A HEIF motion photo's clip stays at the end of the file, where the XMP's container directory
// counts it from and where the phone's blocks behind it say it is: the tool writes the picture's
// data behind it (see MCMotionPhotoLayout). A rebuild, and the removal of the maker notes, delete
// the phone's blocks, which the tool cannot copy back: they are put back as the photo held them
// (blanked where the removal blanks them). Then the container directory is
// made to describe the file as it now stands (see MCMotionPhotoDirectory).
bool MCMetadataEdit::keepClipLast()
{
    QFile original(QFile::decodeName(m_targetName));
    if (!original.open(QIODevice::ReadOnly) || !MCMotionPhotoDirectory::isOfAKind(original.peek(12)))
        return true;
    const QByteArray before = original.readAll();
    if (m_isJpeg && !MCMotionPhotoDirectory::mayHoldOne(before))
        return true;
    QFile copy(m_copyPath);
    if (!copy.open(QIODevice::ReadOnly)) {
        m_message = tr("The photo could not be read again after writing.");
        return false;
    }
    QByteArray edited = copy.readAll();
    copy.close();
    bool changed = false;
    if (!m_isJpeg) {
        const QByteArray laidOut = MCMotionPhotoLayout::clipLastChecked(
            before, edited, m_rebuilt || m_blanksPhoneBlocks, [this](const QByteArray &box) {
                // The phone's blocks the removal of the maker notes took go back blanked.
                return m_blanksPhoneBlocks ? samsungtrailer::withPrivateBlocksBlanked(box) : box;
            });
        changed = !laidOut.isEmpty();
        if (changed)
            edited = laidOut;
    }
    const std::optional<QByteArray> described = MCMotionPhotoDirectory::madeTrue(before, edited, &m_message);
    if (!described)
        return false;
    if (described->isEmpty() && !changed)
        return true;
    const QByteArray &bytes = described->isEmpty() ? edited : *described;
    noteWritten();
    if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate) && copy.write(bytes) == bytes.size() && copy.flush())
        return true;
    m_message = tr("The photo could not be written: %1").arg(copy.errorString());
    return false;
}

// The copy beside the photo: filled from the tool's copy once the tool is done.
bool MCMetadataEdit::finishCopy()
{
    if (m_toolCopy.path.isEmpty())
        return true;
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        m_problem = errno;
    else if (copyContents(m_toolCopy.path, m_fd, &m_problem))
        return true;
    return false;
}

// ---------------------------------------------------------------- read

namespace {
// Read with unknown and duplicate tags too: the photo's metadata is compared with what the
// edit leaves of it in full.
const QByteArray kEveryTag = "-a\n-u\n";
} // namespace

namespace {
// A JPEG's embedded documents are the further images of its MPF segment, the streams of a
// FlashPix extension and what a trailer may carry: one whose reading shows none of them holds none.
bool mayEmbedDocuments(const QList<TagInfo> &reading)
{
    return std::any_of(reading.begin(), reading.end(), [](const TagInfo &tag) {
        return tag.group[0] == "MPF" || tag.group[0] == "FlashPix" ||
               (MCGroupRemovals::inTrailer(tag) &&
                (!tag.path.startsWith("JPEG-Trailer-Samsung") || tag.value.startsWith("(Binary data")));
    });
}
} // namespace

MCMetadataEdit::Step MCMetadataEdit::read()
{
    // The tool must be able to read the copy before anything is written into it; what it
    // holds tells which places each value goes to.
    // The keyword lists with their items apart (a keyword, or a path of the lists of paths other
    // programs keep, may hold a comma), from the same reading: a plan that starts from the
    // photo's keywords keeps each whole.
    m_before = readWhole(m_planner ? MCPhotoHoldings::markedListOptions() : QByteArray());
    m_pathLists = QList<TagInfo>();
    if (m_before && m_planner)
        m_pathLists = MCPhotoHoldings::takeItemLists(*m_before);
    m_holdsNoDocuments = m_before && m_isJpeg && !mayEmbedDocuments(*m_before);
    if (!m_before)
        return failedReading();
    // A photo whose metadata the tool cannot read is not planned from what it could: an edit
    // that starts from the keywords or dates it holds would take those it could not read for none.
    if (m_planner)
        for (const TagInfo &tag : *m_before)
            if (tag.group[0] == "ExifTool" && tag.name == "Error") {
                const QString reason = tr("exiftool cannot read the photo's metadata: %1").arg(QString::fromUtf8(tag.value));
                qInfo().noquote() << reason;
                return fail(reason);
            }
    return Step::Next;
}

std::optional<QList<TagInfo>> MCMetadataEdit::readWhole(const QByteArray &options)
{
    std::optional<QList<TagInfo>> reading = m_tool.imageInfo(m_copyPath, kEveryTag + options, m_readTimeout);
    if (reading)
        m_readAtWrites = m_writes;
    return reading;
}

const QList<TagInfo> *MCMetadataEdit::currentReading() const
{
    if (m_readAtWrites != m_writes)
        return nullptr;
    if (m_edited)
        return &*m_edited;
    return m_before ? &*m_before : nullptr;
}

MCMetadataEdit::Step MCMetadataEdit::failedReading()
{
    if (m_tool.lastResult() == ExifTool::Cancelled)
        return cancelled();
    const QByteArray said = m_tool.standardError().trimmed();
    echo(said);
    return fail(said.isEmpty() ? resultText(m_tool.lastResult()) : toolText(said, m_copyName));
}

// ---------------------------------------------------------------- plan

MCMetadataEdit::Step MCMetadataEdit::plan()
{
    if (m_planner) {
        MCError planned;
        const std::optional<MCMetadataValues> values = m_planner(MCPhotoHoldings::fromReading(*m_before, *m_pathLists), &planned);
        if (!values) {
            m_error = planned.isNull() ? metadataError(3, m_path, tr("The changes could not be planned.")) : planned;
            return Step::Failed;
        }
        if (values->isEmpty())
            return Step::Done; // nothing to change in this photo
        MCMetadataValues tagValues;
        QStringList preScripts, postScripts;
        splitScripts(*values, &tagValues, &preScripts, &postScripts);
        if (!setValues(tagValues, preScripts, postScripts))
            return Step::Failed;
    } else if (MCMetadataWritePlan::needsPathLists(m_changes, *m_before)) {
        // The lists of keyword paths the keywords change, read with their items apart.
        m_pathLists = m_tool.imageInfo(m_copyPath, MCMetadataWritePlan::pathListOptions(), m_readTimeout);
        if (!m_pathLists)
            return failedReading();
    }
    m_plan.emplace(m_changes, *m_before, *m_pathLists);
    const MCMetadataWritePlan &plan = *m_plan;
    if (const QString unreachable = plan.unreachableDateCopies(); !unreachable.isEmpty()) {
        qInfo().noquote() << unreachable;
        return fail(unreachable);
    }
    m_deletesDate = std::any_of(m_postScripts.begin(), m_postScripts.end(), &MCMetadataWritePlan::deletesCaptureDate);
    m_removes = plan.removes() || m_deletesDate;
    m_blanksPhoneBlocks = MCPhotoTrailer::blanksPhoneBlocks(plan.removesMakerNote(), m_copyPath);
    // A removal reaches the images the photo carries. The EXIF thumbnail may hold metadata of its
    // own, which no program shows: where it holds what goes, it is written back without it.
    if (m_removes) {
        QByteArray thumbnail;
        const std::optional<QList<TagInfo>> tags = readThumbnail(&thumbnail);
        if (!tags)
            return failed();
        if (!MCEmbeddedImageMetadata::removalsLeftIn(m_changes, *m_before, *tags, m_deletesDate).isEmpty()) {
            m_cleanThumbnail = MCEmbeddedImageMetadata::jpegWithoutMetadata(thumbnail);
            if (m_cleanThumbnail.isEmpty())
                return fail(tr("The photo's thumbnail holds what is to be removed, and it cannot be written without "
                               "its metadata."));
        }
    }
    // Only removals, of tags the photo does not hold: there is nothing to write, and the tool
    // would at most lay the same metadata out anew.
    if (plan.changesNothing() && m_preScripts.isEmpty() && m_postScripts.isEmpty() && m_cleanThumbnail.isEmpty() &&
        !m_blanksPhoneBlocks && plan.sweepOf(*m_before, *m_before, false).isEmpty()) {
        // Yet a copy the plan does not know may hold what it removes, in the photo or in an image
        // it carries: the photo is not told clean while the value can still be read.
        const std::optional<QString> carried = leftInCarriedImages();
        if (!carried)
            return failed();
        QString left = plan.readableRemovals(*m_before, *m_before);
        // Only the previews hold it: they go whole, as removeGroups() takes them.
        const bool previewsGo = left.isEmpty() && !carried->isEmpty() && MCGroupRemovals::holdsFurtherImages(*m_before) &&
                                !MCGroupRemovals::lines(*m_before, false, true).isEmpty();
        left += (left.isEmpty() || carried->isEmpty() ? QString() : QStringLiteral(" ")) + *carried;
        if (!previewsGo && !left.isEmpty()) {
            qInfo().noquote() << left;
            return fail(left);
        }
        if (!previewsGo)
            return Step::Done;
    }
    // A JPEG with more than one EXIF block (some tools leave a second behind the first): the
    // tool writes a value into every block alike, so each block's own date, version and other
    // values would be replaced by one block's. Such a photo is edited only where the edit
    // writes no value into its EXIF, and then without the required tags the plan keeps. A
    // removal writes none: it takes the tags from every block, and each keeps the rest.
    m_severalExifBlocks = [&] {
        const bool jpeg = std::any_of(m_before->begin(), m_before->end(), [](const TagInfo &tag) {
            return tag.group[0] == "File" && tag.name == "FileType" && tag.value == "JPEG";
        });
        QFile photo(m_copyPath);
        return jpeg && photo.open(QIODevice::ReadOnly) && platform::jpegExifBlockCount(photo.readAll()) > 1;
    }();
    if (m_severalExifBlocks) {
        static const QList<QByteArray> exifGroups = {"", "exif", "ifd0", "ifd1", "exififd", "gps", "interopifd",
                                                     "subifd", "makernotes", "all"};
        // A thumbnail written back without its metadata is a value too.
        const bool writesExif = !m_cleanThumbnail.isEmpty() ||
                                !std::all_of(m_preScripts.begin(), m_preScripts.end(), &onlyRemoves) ||
                                !std::all_of(m_postScripts.begin(), m_postScripts.end(), &onlyRemoves) ||
                                std::any_of(plan.tags().begin(), plan.tags().end(), [](const TagInfo &tag) {
                                    const qsizetype colon = tag.name.lastIndexOf(':');
                                    return !tag.value.isEmpty() &&
                                           exifGroups.contains(colon < 0 ? QByteArray() : tag.name.left(colon).toLower());
                                });
        if (writesExif) {
            const QString reason = tr("The photo holds two or more EXIF blocks, and exiftool would write the same "
                                      "values into each of them. The photo was left as it was.");
            qInfo().noquote() << reason;
            return fail(reason);
        }
    }
    // The deletions that keep the tool's own values out of an EXIF directory a command creates
    // or rewrites empty, and the required tags the photo holds written again as they are, which
    // keep a directory a deletion leaves with only them: a script's removals and rebuilds
    // rewrite the EXIF block too.
    for (const TagInfo &deletion : m_severalExifBlocks ? QList<TagInfo>() : plan.withheldDefaults())
        m_withheld += ExifTool::argumentLine('-' + deletion.name + '=');
    for (const TagInfo &kept : m_severalExifBlocks ? QList<TagInfo>() : plan.keptRequiredTags())
        m_withheld += ExifTool::argumentLine('-' + kept.name + "#=" + kept.num);
    // An XMP packet that names a property more than once (in several descriptions, or once as
    // a Bag and once as a Seq) is made whole before anything else is written: the tool
    // removes one occurrence of a repeated property per command, and rewriting such a packet
    // it merges the repeats into properties the XMP toolkit refuses, so other programs (and
    // this one) would read none of the photo's XMP. The first occurrence, the one readers
    // show, stands. The XMP properties the plan removes leave the packet at the same time, in
    // whatever namespace: the tool cannot remove those that are no part of the namespace's
    // schema (a GPS reference some programs write beside the position, the EXIF make another
    // program put into the exif namespace), and every other property stays as stored. The
    // repair of repeats alone does not count as a change of the photo.
    m_xmpRemovals = plan.xmpRemovals(*m_before);
    // Properties the tool has no name for are set in the packet at the same time.
    m_xmpReplacements = plan.xmpReplacements();
    // What a trailer or the MPF previews keep of a removal goes with them (removeGroups()). The
    // values change neither, so the first reading tells it, and the groups go in the command
    // that writes the values; the judge of the read-back decides again.
    if (m_removes) {
        auto judged = [&](const QList<TagInfo> &tags) {
            return (plan.removes() ? plan.readableRemovals(*m_before, tags) : QString()) +
                   (m_deletesDate ? plan.captureDateShortfall(tags) : QString());
        };
        // A Samsung phone's capture time is written as no date in its own block, and a motion
        // photo's private blocks are blanked in theirs (blankStoredValues()): the trailer does not
        // go for them.
        QList<TagInfo> trailers;
        for (const TagInfo &tag : MCPhotoTrailer::withoutPhoneBlocks(*m_before, m_blanksPhoneBlocks))
            if (MCGroupRemovals::inTrailer(tag) && !(m_deletesDate && samsungtrailer::isCaptureTime(tag)))
                trailers << tag;
        const bool trailerHolds = !trailers.isEmpty() && !judged(trailers).isEmpty();
        bool previewsHold = false;
        // The thumbnail keeps nothing once written: it held nothing, or goes back without it.
        if (MCGroupRemovals::onlyPreviewImages(*m_before) && MCGroupRemovals::holdsFurtherImages(*m_before)) {
            const std::optional<QString> carried = leftInCarriedImages(false);
            if (!carried)
                return failed();
            previewsHold = !carried->isEmpty();
        }
        m_groupLines = MCGroupRemovals::lines(*m_before, trailerHolds, previewsHold);
        // The copies of a removed value in places the plan does not know (a description's in the
        // comments) go with the values where the tool takes them by name; the read-back decides
        // again whether the second pass has anything left to take (in the XMP packet, say).
        m_earlySweep = plan.sweepOf(*m_before, *m_before, m_deletesDate).lines;
    }
    return Step::Next;
}

// ---------------------------------------------------------------- what the steps share

// A block of the copy's metadata ("XMP", "IPTC", "IFD1:ThumbnailImage") as the tool extracts it.
std::optional<QByteArray> MCMetadataEdit::extractBlock(const QByteArray &group)
{
    const int asked = m_tool.sendCommand(ExifTool::fileArgumentLine(m_copyPath) + '-' + group + "\n-b\n");
    if (asked > 0)
        m_tool.waitForCompletion(m_readTimeout);
    if (m_tool.lastResult() < 1) {
        m_message = resultText(m_tool.lastResult());
        return std::nullopt;
    }
    return m_tool.standardOutput();
}

// A block for the tool to write, in a file of a private folder whose name the tool takes as
// written (no "%" codes); empty, with the message, when none can be written.
QByteArray MCMetadataEdit::blockFile(const QString &name, const QByteArray &block)
{
    if (!m_blockFolder)
        m_blockFolder = makePlainFolder();
    const QString filePath = m_blockFolder ? m_blockFolder->filePath(name) : QString();
    QFile file(filePath);
    if (filePath.isEmpty() || filePath.contains(QLatin1Char('%')) || !file.open(QIODevice::WriteOnly) ||
        file.write(block) != block.size() || !file.flush()) {
        m_message = tr("No temporary folder could be made for exiftool.");
        return {};
    }
    return QFile::encodeName(filePath);
}

// The tags of an image the photo carries (its thumbnail), written out and read alone: none
// where the tool finds none (bytes it cannot read hold nothing a reader shows).
std::optional<QList<TagInfo>> MCMetadataEdit::tagsOfImage(const QByteArray &image, const QString &which)
{
    const QByteArray imagePath = blockFile(QStringLiteral("thumbnail.jpg"), image);
    if (imagePath.isEmpty())
        return std::nullopt;
    const std::optional<QList<TagInfo>> tags = m_tool.imageInfo(QFile::decodeName(imagePath), kEveryTag, m_readTimeout);
    if (tags || m_tool.lastResult() >= 1)
        return tags.value_or(QList<TagInfo>());
    m_message = tr("%1 could not be read.").arg(which.isEmpty() ? tr("The photo's thumbnail") : which);
    return std::nullopt;
}

// The thumbnail's bytes and its own tags read alone; null, with the message, when they cannot be read.
// While the copy's latest reading is current it tells whether the copy holds a thumbnail and
// where its bytes lie (the tool extracts the same bytes), and a thumbnail that holds no metadata
// needs no reading of its own: the tool is asked only to read one that may hold some.
std::optional<QList<TagInfo>> MCMetadataEdit::readThumbnail(QByteArray *bytes)
{
    if (const QList<TagInfo> *reading = currentReading()) {
        // One thumbnail: where a second EXIF block holds another, the tool tells which it takes.
        auto ifd1 = [&](const char *name) -> const TagInfo * {
            const TagInfo *found = nullptr;
            for (const TagInfo &tag : *reading)
                if (tag.group[1] == "IFD1" && tag.name == name) {
                    if (found)
                        return nullptr;
                    found = &tag;
                }
            return found;
        };
        const bool holdsThumbnail = std::any_of(reading->begin(), reading->end(), [](const TagInfo &tag) {
            return tag.group[1] == "IFD1" && tag.name == "ThumbnailImage";
        });
        if (!holdsThumbnail) {
            bytes->clear();
            return QList<TagInfo>();
        }
        const TagInfo *offset = ifd1("ThumbnailOffset");
        const TagInfo *length = ifd1("ThumbnailLength");
        bool offsetOk = false, lengthOk = false;
        const qint64 at = offset ? offset->num.trimmed().toLongLong(&offsetOk) : 0;
        const qint64 size = length ? length->num.trimmed().toLongLong(&lengthOk) : 0;
        QFile copy(m_copyPath);
        if (offsetOk && lengthOk && at > 0 && size > 0 && copy.open(QIODevice::ReadOnly) && copy.seek(at)) {
            const QByteArray data = copy.read(size);
            if (data.size() == size) {
                *bytes = data;
                return MCEmbeddedImageMetadata::holdsNoMetadata(data) ? std::optional<QList<TagInfo>>(QList<TagInfo>())
                                                                       : tagsOfImage(data);
            }
        }
    }
    const std::optional<QByteArray> thumbnail = extractBlock("IFD1:ThumbnailImage");
    if (!thumbnail)
        return std::nullopt;
    *bytes = *thumbnail;
    return thumbnail->isEmpty() ? std::optional<QList<TagInfo>>(QList<TagInfo>()) : tagsOfImage(*thumbnail);
}

// After a removal: what of it the images the photo carries still hold, in words (empty when
// nothing), the thumbnail read alone and every embedded document the tool reads (the further
// images of a JPEG's MPF segment, a PDF's images), which the tool cannot write. Null, with the
// message, when they could not be read.
std::optional<QString> MCMetadataEdit::leftInCarriedImages(bool withThumbnail)
{
    QStringList left;
    QByteArray thumbnail;
    const std::optional<QList<TagInfo>> tags = withThumbnail ? readThumbnail(&thumbnail) : QList<TagInfo>();
    if (!tags)
        return std::nullopt;
    if (!thumbnail.isEmpty()) {
        const QString held = MCEmbeddedImageMetadata::removalsLeftIn(m_changes, *m_before, *tags, m_deletesDate);
        if (!held.isEmpty())
            left << tr("The photo's thumbnail keeps what was to be removed. %1").arg(held);
    }
    const std::optional<QList<TagInfo>> reading = embeddedDocumentTags();
    if (!reading)
        return std::nullopt;
    for (const MCEmbeddedImageMetadata::EmbeddedDocument &document : MCEmbeddedImageMetadata::embeddedDocuments(*reading)) {
        const QString held = MCEmbeddedImageMetadata::removalsLeftIn(m_changes, *m_before, document.tags, m_deletesDate);
        if (!held.isEmpty())
            left << tr("The photo's %1, which exiftool cannot edit, keeps what was to be removed. %2")
                        .arg(MCEmbeddedImageMetadata::describeDocument(document.name), held);
    }
    return left.join(QLatin1Char(' '));
}

// The tags of the embedded documents the copy holds, read with every tag of the copy (none for a
// JPEG that holds none). Null, with the message, when they could not be read.
std::optional<QList<TagInfo>> MCMetadataEdit::embeddedDocumentTags()
{
    if (m_holdsNoDocuments)
        return QList<TagInfo>();
    // The same of the copy as it is now (its MPF previews and trailers removed, say).
    const QList<TagInfo> *current = currentReading();
    if (m_isJpeg && current && !mayEmbedDocuments(*current))
        return QList<TagInfo>();
    const std::optional<QList<TagInfo>> reading = m_tool.imageInfo(
        m_copyPath, MCEmbeddedImageMetadata::embeddedDocumentsOptions(m_isJpeg ? current : nullptr), m_writeTimeout);
    if (!reading)
        m_message = tr("The photo could not be read again after writing.") + QLatin1Char('\n') +
                    toolText(m_tool.standardError(), m_copyName);
    return reading;
}

void MCMetadataEdit::noteToolDeletions()
{
    // Only a command on the copy: one on an image written out of it (its thumbnail) tells nothing
    // of the copy's directories.
    const QByteArray &command = m_tool.lastCommand();
    const QList<QByteArray> lines = command.split('\n');
    if (m_tool.lastResult() < 1 ||
        (!lines.contains(m_copyName) && !lines.contains(QFile::encodeName(QFileInfo(m_copyPath).absoluteFilePath()))))
        return;
    m_toolDeletions += toolDeletions(m_tool.standardError());
    m_deletions.unite(deletionArguments(command));
}

bool MCMetadataEdit::runCommand(int sent)
{
    noteWritten();
    if (sent > 0)
        m_tool.waitForCompletion(m_writeTimeout);
    noteToolDeletions();
    if (!commandSucceeded(m_tool, m_copyName, &m_message))
        return false;
    const QString said = toolText(m_tool.standardError(), m_copyName);
    if (!said.isEmpty())
        m_toolWarnings += (m_toolWarnings.isEmpty() ? QString() : QStringLiteral("\n")) + said;
    m_updatedCount += std::max(m_tool.summaryCount("image files updated"), 0);
    return keepTrailer() && keepImagePointers();
}

// The tool counts a JPEG's MPF images a trailer it carries along, but leaves the index that finds
// them as it was: a segment it resizes between the index and the picture's end would move them away
// from their pointers, and readers would find a second picture no more.
bool MCMetadataEdit::keepImagePointers()
{
    if (!m_pointsAtFurtherImages || MCPhotoTrailer::keepImagePointers(m_copyPath, m_contentBefore, &m_message) >= 0)
        return true;
    qInfo().noquote() << m_message;
    return false;
}

bool MCMetadataEdit::keepTrailer()
{
    if (MCPhotoTrailer::takesTrailer(m_tool.lastCommand())) {
        m_keptTrailer.clear();
        return true;
    }
    // A phone's trailer the tool dropped that is not kept here (not at the file's end) is lost.
    if (m_keptTrailer.isEmpty() && m_tool.standardError().contains("rewriting Samsung trailer")) {
        m_message = tr("exiftool cannot rewrite the phone's blocks after the picture and would drop them. The photo was "
                       "left as it was.");
        qInfo().noquote() << m_message;
        return false;
    }
    if (m_keptTrailer.isEmpty())
        return true;
    if (MCPhotoTrailer::putBack(m_copyPath, m_keptTrailer, &m_message) < 0) {
        qInfo().noquote() << m_message;
        return false;
    }
    return true;
}

bool MCMetadataEdit::runScripts(const QStringList &scripts)
{
    for (const QString &script : scripts) {
        const QByteArray completion = MCMetadataRebuild::completion(script);
        if (completion.isEmpty()) {
            if (!runCommand(m_tool.sendCommand(scriptCommand(script, m_copyName) + m_plan->commandOptions() + m_withheld)))
                return false;
            continue;
        }
        m_rebuilt = true;
        MCMetadataRebuild rebuild(*this);
        if (!rebuild.run(script, completion))
            return false;
        if (const QString kept = rebuild.keptAsStored(); !kept.isEmpty() && !m_keptAsStored.contains(kept))
            m_keptAsStored << kept;
    }
    return true;
}

bool MCMetadataEdit::runCommand(const QByteArray &arguments)
{
    return runCommand(m_tool.sendCommand(arguments + m_plan->commandOptions() + m_withheld));
}

QString MCMetadataEdit::folder() const { return m_editFolder ? m_editFolder->path() : QString(); }

void MCMetadataEdit::keepToolNotes()
{
    m_keptToolNotes = {m_toolDeletions, m_deletions, m_toolWarnings};
}

void MCMetadataEdit::restoreToolNotes()
{
    m_toolDeletions = m_keptToolNotes.deletions;
    m_deletions = m_keptToolNotes.asked;
    m_toolWarnings = m_keptToolNotes.warnings;
}

QByteArray MCMetadataEdit::postScriptRemovals() const
{
    // Only beside removals alone, in a JPEG, where the order of the commands tells nothing: a
    // value set and then removed by a script, or a PNG's texts the edit changes itself between
    // the commands, keep their two commands.
    const QList<TagInfo> &tags = m_plan->tags();
    if (m_postScripts.isEmpty() || !m_isJpeg || m_plan->changesPngTexts() || !m_xmpReplacements.isEmpty() ||
        !m_plan->zonelessIptcTimes().isEmpty() ||
        !std::all_of(tags.begin(), tags.end(), [](const TagInfo &tag) { return tag.value.isEmpty() && tag.num.isEmpty(); }))
        return {};
    QByteArray lines;
    for (const QString &script : m_postScripts) {
        if (!onlyRemoves(script) || !MCMetadataRebuild::completion(script).isEmpty())
            return {};
        for (const QString &line : script.split(QLatin1Char('\n'))) {
            const QString argument = line.trimmed();
            if (argument.isEmpty() || argument == QLatin1String("-overwrite_original") || argument.contains(QLatin1String("%s")))
                continue;
            if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-P") || argument == QLatin1String("-q") ||
                argument == QLatin1String("-m") || argument == QLatin1String("-overwrite_original_in_place"))
                return {}; // an option of the script's own
            lines += line.toUtf8() + '\n'; // as the script's own command passes it
        }
    }
    return lines;
}

// The copy read once more, as it would replace the photo.
bool MCMetadataEdit::readAgain()
{
    m_edited = readWhole();
    if (m_edited)
        return true;
    m_message = m_tool.lastResult() == ExifTool::Cancelled ? QString()
                                                           : tr("The photo could not be read again after writing.") +
                                                                 QLatin1Char('\n') + toolText(m_tool.standardError(), m_copyName);
    return false;
}

// ---------------------------------------------------------------- write

bool MCMetadataEdit::mendXmp(bool folds)
{
    if (!mayRewriteXmpPacket(*m_before) ||
        (!repeatsXmpProperties(*m_before) && m_xmpRemovals.isEmpty() && m_xmpReplacements.isEmpty()))
        return true;
    // A JPEG's packet is taken from its bytes, as the tool would extract it.
    std::optional<QByteArray> packet = m_isJpeg ? jpegXmpPacket(m_copyPath) : std::nullopt;
    if (!packet)
        packet = extractBlock("XMP");
    if (!packet)
        return false;
    const QByteArray mended = platform::xmpPacketEdited(*packet, m_xmpRemovals, m_xmpReplacements);
    if (mended.isEmpty())
        return true; // nothing to take out, or a packet no repair can help: written as before
    const QByteArray packetPath = blockFile(QStringLiteral("packet.xmp"), mended);
    if (packetPath.isEmpty())
        return false;
    // Where the values' command writes nothing into the XMP, the packet goes with it: the tool
    // takes a packet written whole in place of the one it holds and lays no value of the same
    // command into it, so the photo gets what two commands would give it. Only properties taken
    // out or set: a repair of repeats alone is told apart by a reading of its own below.
    if (folds && (!m_xmpRemovals.isEmpty() || !m_xmpReplacements.isEmpty()) && !valuesReachXmp()) {
        m_foldedLines += ExifTool::argumentLine("-XMP<=" + packetPath);
        m_tookOutXmpRemovals = !m_xmpRemovals.isEmpty();
        return true;
    }
    const QByteArray command = ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n" +
                               ExifTool::argumentLine("-XMP<=" + packetPath) + m_plan->commandOptions();
    noteWritten();
    const int sent = m_tool.sendCommand(command);
    if (sent > 0)
        m_tool.waitForCompletion(m_writeTimeout);
    noteToolDeletions();
    if (!commandSucceeded(m_tool, m_copyName, &m_message) || !keepImagePointers())
        return false;
    // Properties taken out or set are a change asked for, even when nothing else changes.
    if (!m_xmpRemovals.isEmpty() || !m_xmpReplacements.isEmpty()) {
        m_tookOutXmpRemovals = !m_xmpRemovals.isEmpty();
        m_updatedCount += std::max(m_tool.summaryCount("image files updated"), 0);
        return true;
    }
    // What the copy holds as repaired, to tell at the end whether anything else changed.
    // The tool lays a packet it rewrites out in its own way, so the bytes cannot tell.
    // Read as the copy is read back after the values, so that the two compare.
    if (m_preScripts.isEmpty() && m_postScripts.isEmpty())
        m_repairedTags = m_tool.imageInfo(m_copyPath, kEveryTag, m_readTimeout);
    return true;
}

// IPTC times the photo stores without a zone keep none: the record the tool wrote, which
// gave them the local zone, is written again with those times as they were stored.
bool MCMetadataEdit::keepZonelessTimes()
{
    if (m_plan->zonelessIptcTimes().isEmpty())
        return true;
    const std::optional<QByteArray> record = extractBlock("IPTC");
    if (!record)
        return false;
    const QByteArray mended = MCMetadataWritePlan::iptcRecordWithoutZones(*record, m_plan->zonelessIptcTimes());
    if (mended.isEmpty())
        return true; // the read-back tells where a zone stayed
    const QByteArray recordPath = blockFile(QStringLiteral("record.iptc"), mended);
    const QByteArray command = ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n-m\n";
    if (recordPath.isEmpty() || !runCommand(m_tool.sendCommand(command + ExifTool::argumentLine("-IPTC<=" + recordPath))))
        return false;
    // A record written whole gets no digest from the tool: one that was current is made again.
    return !m_plan->iptcDigestWasCurrent() || runCommand(m_tool.sendCommand(command + "-IPTCDigest=new\n"));
}

// A PNG's text chunks whose keyword names a date (a converter's "date:create" and
// "date:modify") go with the capture date (m_deletesDate); the tool has no names for them.
bool MCMetadataEdit::removeDatedPngTexts()
{
    const bool png = std::any_of(m_before->begin(), m_before->end(), [](const TagInfo &tag) {
        return tag.group[0] == "File" && tag.name == "FileType" && tag.value == "PNG";
    });
    if (!m_deletesDate || !png)
        return true;
    QFile file(m_copyPath);
    const QByteArray kept =
        file.open(QIODevice::ReadOnly) ? platform::pngWithoutTextChunks(file.readAll(), &MCMetadataWritePlan::namesADate) : QByteArray();
    file.close();
    if (kept.isEmpty())
        return true; // none, or a file that cannot be walked: the read-back tells
    noteWritten();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(kept) != kept.size() || !file.flush()) {
        m_message = tr("The photo could not be written: %1").arg(file.errorString());
        return false;
    }
    ++m_updatedCount;
    return true;
}

// A PNG's text chunks that hold a value the plan changes (its owner, copyright, camera or
// capture date) change in their own chunks, each kept in its kind, language and place; the
// chunks are read again to check they did. Empty, with the message, when they could not.
std::optional<QString> MCMetadataEdit::changePngTexts()
{
    if (!m_plan->changesPngTexts())
        return QString();
    QFile file(m_copyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_message = tr("The photo could not be read again after writing.");
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    file.close();
    const QList<platform::PngText> texts = platform::pngTexts(bytes);
    QByteArray changedBytes =
        platform::pngWithChangedTexts(bytes, [&](const platform::PngText &text) { return m_plan->pngTextChange(text); });
    bytes.clear(); // a large photo is held twice at most
    if (!changedBytes.isEmpty()) {
        noteWritten();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(changedBytes) != changedBytes.size() ||
            !file.flush()) {
            m_message = tr("The photo could not be written: %1").arg(file.errorString());
            return std::nullopt;
        }
        file.close();
        changedBytes.clear();
        ++m_updatedCount;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_message = tr("The photo could not be read again after writing.");
        return std::nullopt;
    }
    return m_plan->pngTextShortfall(texts, platform::pngTexts(file.readAll()));
}

// A PNG's texts behind its image data stay there: the tool moves every text in front of it
// when it writes the file.
bool MCMetadataEdit::keepPngTextPlaces()
{
    QFile photo(m_target);
    QFile file(m_copyPath);
    if (!photo.open(QIODevice::ReadOnly) || photo.peek(8) != QByteArrayView("\x89PNG\r\n\x1a\n", 8) ||
        !file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray placed = platform::pngWithTextsPlacedAs(file.readAll(), photo.readAll());
    file.close();
    if (placed.isEmpty())
        return true;
    noteWritten();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(placed) != placed.size() || !file.flush()) {
        m_message = tr("The photo could not be written: %1").arg(file.errorString());
        return false;
    }
    return true;
}

// The tag values, and the checks that they arrived in every place they were written to.
MCMetadataEdit::Step MCMetadataEdit::writeValues()
{
    const MCMetadataWritePlan &plan = *m_plan;
    if (plan.isEmpty())
        return Step::Next;
    // The removals from an XMP namespace are done once the packet was written without
    // them (or where the photo had none of them): the tool would refuse those of
    // properties its schema lacks.
    const bool xmpRemovalsDone = m_xmpRemovals.isEmpty() || m_tookOutXmpRemovals;
    const QList<TagInfo> &tags = xmpRemovalsDone ? plan.tagsBesideXmpRemovals() : plan.tags();
    // The IPTC character set is named only where IPTC values are written: alone it would
    // bring back an IPTC record that was removed.
    const QByteArray options =
        QByteArray("-overwrite_original\n") + (plan.setsIPTC() ? "-codedcharacterset=utf8\n" : "") + plan.valueOptions();
    // With the deletions that keep the tool's own defaults out of an EXIF directory it creates,
    // and the required tags that keep a directory a deletion would leave with only them.
    const QList<TagInfo> sent = m_severalExifBlocks ? tags : tags + plan.withheldDefaults() + plan.keptRequiredTags();
    // Post-scripts that only remove tags (the capture date's removal) go with the plan's
    // removals: one command writes every change.
    const QByteArray scriptRemovals = tags.isEmpty() ? QByteArray() : postScriptRemovals();
    m_postScriptsWritten = !scriptRemovals.isEmpty();
    // A maker note the tool tells apart by the make beside it (an older JVC's or Ricoh's text
    // note) goes first, in a command of its own: removed together with the make, it is no longer
    // known for one, stays as unknown text, and no command can take it after.
    if (!tags.isEmpty() && MCGroupRemovals::makerNoteGoesFirst(m_changes, *m_before) &&
        !runCommand(m_tool.sendCommand(ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n-MakerNotes:all=\n" +
                                       plan.commandOptions() + m_withheld)))
        return failed();
    if (!tags.isEmpty() &&
        !runCommand(m_tool.writeTagList(m_copyPath, options + scriptRemovals + m_groupLines + m_foldedLines, &sent)))
        return failed();
    if (!keepZonelessTimes())
        return failed();
    const std::optional<QString> pngShortfall = changePngTexts();
    if (!pngShortfall)
        return failed();
    // Every value asked for must be in the copy now, in every place it was written to,
    // whatever the tool reported: a photo it left without them is not edited. The copy read
    // whole serves this check and every step after, unless one writes it again.
    auto readFailed = [&] {
        if (m_tool.lastResult() == ExifTool::Cancelled)
            return cancelled();
        return fail(tr("The photo could not be read again after writing.") + QLatin1Char('\n') +
                    toolText(m_tool.standardError(), m_copyName));
    };
    m_edited = readWhole();
    if (!m_edited)
        return readFailed();
    auto shortfallOf = [&](const QList<TagInfo> &reading) {
        const QList<TagInfo> after = MCPhotoTrailer::withoutPhoneBlocks(reading, m_blanksPhoneBlocks);
        const QString shortfall = plan.shortfall(after);
        // What a trailer keeps of a removal goes with the trailer (removeGroups()), where it may go.
        if (!shortfall.isEmpty() && m_removes && !MCGroupRemovals::lines(*m_before, true, false).isEmpty())
            return plan.shortfall(MCGroupRemovals::withoutTrailers(after));
        return shortfall;
    };
    QString shortfall = shortfallOf(*m_edited);
    if (!shortfall.isEmpty()) {
        // Judged on the reading that lists each tag once, as the tool shows it: a duplicate
        // the whole reading lists beside it does not fail the values here (the judge of the
        // removals reads every copy).
        const std::optional<QList<TagInfo>> after =
            m_tool.imageInfo(m_copyPath, plan.removesMakerNote() ? QByteArray("-u\n") : QByteArray(), m_readTimeout);
        if (!after)
            return readFailed();
        shortfall = shortfallOf(*after);
    }
    if (!pngShortfall->isEmpty())
        shortfall += (shortfall.isEmpty() ? QString() : QStringLiteral(" ")) + *pngShortfall;
    if (!shortfall.isEmpty()) {
        qInfo().noquote() << shortfall;
        return fail(m_toolWarnings.isEmpty() ? shortfall
                                             : shortfall + QLatin1Char('\n') + tr("exiftool said: %1").arg(m_toolWarnings));
    }
    // Only the repair of the XMP changed the copy: the photo has every value asked for.
    if (m_repairedTags && MCMetadataWritePlan::sameMetadata(*m_repairedTags, *m_edited))
        m_updatedCount = 0;
    return Step::Next;
}

bool MCMetadataEdit::foldsIntoValues() const
{
    // The values' command is sent, nothing runs before it (a rebuild, the maker note that goes
    // first), and it only removes: the removals the first reading tells may go with it.
    const QList<TagInfo> &tags = m_plan->tagsBesideXmpRemovals();
    return m_preScripts.isEmpty() && !tags.isEmpty() && !MCGroupRemovals::makerNoteGoesFirst(m_changes, *m_before) &&
           std::all_of(tags.begin(), tags.end(), [](const TagInfo &tag) { return tag.value.isEmpty() && tag.num.isEmpty(); });
}

bool MCMetadataEdit::valuesReachXmp() const
{
    // Deletions by bare name reach the packet's properties of that name, which xmpRemovals()
    // takes out of it; a removal named by an XMP group, and the post-scripts' removals, are left
    // to the tool.
    const QList<TagInfo> &tags = m_plan->tagsBesideXmpRemovals();
    return !postScriptRemovals().isEmpty() || std::any_of(tags.begin(), tags.end(), [](const TagInfo &tag) {
               const qsizetype colon = tag.name.lastIndexOf(':');
               const QByteArray group = tag.name.left(std::max<qsizetype>(colon, 0)).toLower();
               return group.contains("xmp") || group == "all" ||
                      (colon < 0 && tag.name.compare("all", Qt::CaseInsensitive) == 0);
           });
}

// A serial number the camera's removal takes goes with every byte of its field: a camera may keep
// more in it than the readable text (a camera back's "Digital Camera Back", a NUL, then its serial
// number), and the tool, which takes the value as it reads it, may leave those bytes in the file
// (where it keeps what follows the image data as it stood). The fields are blanked in the copy
// first, where the tool's listing places them in a file laid out as TIFF; check() then searches
// the written copy for what any field held behind its text.
// The capture date's removal likewise writes as no date a moment of capture that a maker note
// keeps inside a value of other bytes (a Sony's block of shot information), which the tool knows
// by no name it can write, and a shift or a date set moves it there; a Samsung phone's capture
// time in UTC, which the tool reads from the phone's own blocks but cannot write, is written in
// its own digits: as no date, moved, or set as a time in UTC (see captureclocks); a camera raw
// file's own clock that the tool does not write (a Phase One's, a Sigma's) in its own bytes, and
// the serial number a Sigma keeps beside it blanked in its whole field; and a movie's dates in
// theirs (planMovieDates()).
bool MCMetadataEdit::blankStoredValues()
{
    if (!changePhoneCaptureTimes())
        return false;
    const std::optional<QByteArray> setDate = m_deletesDate ? std::nullopt : captureclocks::setMoment(m_changes, *m_plan);
    const int fixedClocks =
        captureclocks::changeFixedFieldClocks(m_copyPath, *m_plan, m_deletesDate, setDate, *m_before, &m_message);
    if (fixedClocks < 0)
        return false;
    if (fixedClocks > 0)
        noteWritten();
    m_updatedCount += fixedClocks;
    const int rawClocks =
        captureclocks::changeRawRecordClocks(m_copyPath, *m_plan, m_deletesDate, setDate, *m_before, &m_rawClocks, &m_message);
    if (rawClocks < 0)
        return false;
    if (rawClocks > 0)
        noteWritten();
    m_updatedCount += rawClocks;
    const bool rawSerialHeld = std::any_of(m_before->begin(), m_before->end(), [](const TagInfo &tag) {
        return tag.group[1] == "SigmaRaw" && tag.name == "SerialNumber" && !metadataplan::isBlankSerial(tag.value);
    });
    if (m_plan->heldKinds().camera && rawSerialHeld) {
        const QList<metadataplan::StoredField> rawSerials = metadataplan::rawSerialFields(bytesOf(m_copyPath));
        const int blanked = rawSerials.isEmpty() ? 0 : metadataplan::blankStoredFields(m_copyPath, rawSerials, &m_message);
        if (blanked < 0)
            return false;
        if (blanked > 0)
            noteWritten();
        m_updatedCount += blanked;
    }
    if (!planMovieDates())
        return false;
    const int phoneBlocks = m_blanksPhoneBlocks ? samsungtrailer::blankPrivateBlocks(m_copyPath, &m_message) : 0;
    if (m_blanksPhoneBlocks)
        noteWritten();
    if (phoneBlocks < 0)
        return false;
    m_updatedCount += phoneBlocks;
    // Only a serial number stored as text can keep more behind it: one whose text the copy holds
    // with a NUL after it (a number stored as such, a Canon's, is written as zero in its place).
    QList<QByteArray> serials;
    {
        QFile copy(m_copyPath);
        const QByteArray start = copy.open(QIODevice::ReadOnly) ? copy.peek(2) : QByteArray();
        const QList<TagInfo> held = start == "II" || start == "MM" ? m_plan->makerNoteSerials(*m_before) : QList<TagInfo>();
        const uchar *mapped = held.isEmpty() || copy.size() <= 0 ? nullptr : copy.map(0, copy.size());
        const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), mapped ? copy.size() : 0);
        for (const TagInfo &serial : held)
            if (mapped && !serials.contains(serial.name) && bytes.indexOf(serial.value + '\0') >= 0)
                serials << serial.name;
    }
    const bool shiftsInside = !m_deletesDate && m_plan->movesCaptureMoments();
    const std::optional<QByteArray> set = m_deletesDate ? std::nullopt : captureclocks::setMoment(m_changes, *m_plan);
    const QList<QByteArray> moments =
        m_deletesDate  ? m_plan->makerNoteMomentHolders(*m_before)
        : shiftsInside ? MCMetadataWritePlan::makerNoteMomentHolders(*m_before, m_plan->shiftedMoments())
        : set          ? MCMetadataWritePlan::makerNoteMomentHolders(*m_before, captureclocks::momentsASetReplaces(*m_plan, *set))
                       : QList<QByteArray>();
    if (serials.isEmpty() && moments.isEmpty())
        return true;
    const int asked = m_tool.sendCommand(ExifTool::fileArgumentLine(m_copyPath) + "-v3\n");
    if (asked > 0)
        m_tool.waitForCompletion(m_readTimeout);
    if (m_tool.lastResult() < 1) {
        m_message = resultText(m_tool.lastResult());
        return false;
    }
    const QByteArray listing = m_tool.standardOutput();
    m_storedSerials = metadataplan::storedTextFields(listing, serials);
    const QList<metadataplan::StoredField> holders = metadataplan::storedFields(listing, moments, false);
    if (m_storedSerials.isEmpty() && holders.isEmpty())
        return true;
    noteWritten();
    const int blanked = metadataplan::blankStoredFields(m_copyPath, m_storedSerials, &m_message);
    int undated = 0;
    if (blanked < 0) {
        undated = -1;
    } else if (shiftsInside || set) {
        QList<QByteArray> names;
        for (const metadataplan::StoredField &field : holders)
            names << field.name;
        const auto changes = captureclocks::momentChanges(*m_plan, set, *m_before, names, &m_message);
        if (!changes)
            return false;
        undated = metadataplan::rewriteMomentsInFields(m_copyPath, holders, *changes, &m_message);
    } else {
        undated = metadataplan::blankMomentsInFields(m_copyPath, holders, m_plan->captureMoments(), &m_message);
    }
    if (undated < 0)
        return false;
    m_updatedCount += blanked + undated;
    return true;
}

// A movie's own dates (its headers', a CR3's timestamp of timed metadata) are written in their own
// bytes too: the tool writes the timestamp by no name, and the headers' dates by conventions of its
// own for each kind of file. What each takes is told from the photo as found; they are written
// after the tool's last command, which may have written them by such a convention.
bool MCMetadataEdit::planMovieDates()
{
    const std::optional<QByteArray> set = m_deletesDate ? std::nullopt : captureclocks::setMoment(m_changes, *m_plan);
    if (!m_deletesDate && !set && !m_plan->shifts())
        return true;
    QFile copy(m_copyPath);
    if (!copy.open(QIODevice::ReadOnly) || copy.peek(8).mid(4) != "ftyp")
        return true;
    const std::optional<QList<QByteArray>> dates =
        moviedates::changedDates(copy.readAll(), *m_plan, m_deletesDate, set, *m_before, &m_message);
    if (!dates)
        return false;
    m_movieDates = *dates;
    return true;
}

bool MCMetadataEdit::writeMovieDates()
{
    const int written = moviedates::writeDates(m_copyPath, m_movieDates, &m_message);
    if (written < 0)
        return false;
    if (written > 0)
        noteWritten();
    m_updatedCount += written;
    return true;
}

bool MCMetadataEdit::changePhoneCaptureTimes()
{
    const bool deletes = m_deletesDate;
    const std::optional<QByteArray> set = deletes ? std::nullopt : captureclocks::setMoment(m_changes, *m_plan);
    if (!deletes && !set && !m_plan->movesCaptureMoments())
        return true;
    const int held = int(std::count_if(m_before->begin(), m_before->end(), [](const TagInfo &tag) {
        return samsungtrailer::isCaptureTime(tag);
    }));
    // Also a time the tool does not read (in the blocks at the end of a HEIF's clip box).
    if (held == 0 && samsungtrailer::captureTimes(m_copyPath).isEmpty())
        return true;
    noteWritten();
    const samsungtrailer::Rewrite rewrite = samsungtrailer::rewriteCaptureTimes(m_copyPath, held, [&](qint64 milliseconds) {
        return captureclocks::phoneTime(milliseconds, deletes, *m_plan, set, *m_before);
    });
    if (!rewrite.failure.isEmpty()) {
        m_message = rewrite.failure;
        qInfo().noquote() << m_message;
        return false;
    }
    m_updatedCount += rewrite.written;
    m_phoneTimes = rewrite.digits;
    return true;
}

MCMetadataEdit::Step MCMetadataEdit::write()
{
    if (!blankStoredValues())
        return failed();
    // What the photo holds besides its metadata, as the tool's commands find it; a JPEG's trailer
    // of a clip or a phone's blocks stays through every one of them.
    m_contentBefore = MCContentCheck::contentsOf(m_copyPath);
    if (m_isJpeg) {
        m_keptTrailer = MCPhotoTrailer::trailerToKeep(m_contentBefore, MCPhotoTrailer::holdsTrailingClip(*m_before));
        m_pointsAtFurtherImages = MCJpegContent::pointsAtFurtherImages(m_contentBefore);
    }
    // A camera photo's usual removals take one command: the thumbnail without its metadata, the
    // packet without what goes and the copies the first reading shows of a removed value are
    // written with the values.
    const bool folds = foldsIntoValues();
    if (folds)
        m_foldedLines = m_earlySweep;
    if (!m_cleanThumbnail.isEmpty()) {
        const QByteArray thumbnailPath = blockFile(QStringLiteral("thumbnail.jpg"), m_cleanThumbnail);
        if (thumbnailPath.isEmpty())
            return failed();
        const QByteArray line = ExifTool::argumentLine("-IFD1:ThumbnailImage<=" + thumbnailPath);
        if (folds)
            m_foldedLines += line;
        else if (!runCommand(m_tool.sendCommand(ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n" + line +
                                                m_plan->commandOptions() + m_withheld)))
            return failed();
    }
    if (!mendXmp(folds))
        return failed();
    if (!runScripts(m_preScripts))
        return failed();
    if (const Step values = writeValues(); values != Step::Next)
        return values;
    if ((!m_postScriptsWritten && !runScripts(m_postScripts)) || !removeDatedPngTexts() || !keepPngTextPlaces() ||
        !writeMovieDates())
        return failed();
    // The tool edits a PDF by appending a revision, which leaves what a removal took in the
    // earlier one: the PDF is written anew with only what its current revision holds, and its
    // bytes are searched for the removed values by check().
    m_rewritesPdf = m_removes && m_updatedCount > 0 && MCPdfRewrite::isPdf(m_copyPath);
    if (m_rewritesPdf)
        noteWritten();
    if (m_rewritesPdf && !MCPdfRewrite::writeAnew(m_copyPath, &m_message)) {
        qInfo().noquote() << m_message;
        return fail(m_message);
    }
    if (isCancelledNow())
        return cancelled();
    return Step::Next;
}

// ---------------------------------------------------------------- read back

MCMetadataEdit::Step MCMetadataEdit::readBack()
{
    // The tool changed nothing (it rewrites a file given the values it already holds into the
    // same bytes): the photo keeps its contents, dates and identity. Yet a shift of a photo whose
    // only record of the moment is a maker's clock has the second pass move it.
    m_untouched = m_updatedCount == 0 || sameContents(m_copyName, m_targetName);
    if (m_untouched && !m_deletesDate && !m_plan->removes() && !m_plan->replacesTexts() && !m_plan->movesCaptureMoments())
        return Step::Done;
    // The reading after the values, when nothing was written since.
    if (m_edited && currentReading() == &*m_edited)
        return Step::Next;
    // The copy read once more, as it would replace the photo.
    m_edited = readWhole();
    if (!m_edited) {
        if (m_tool.lastResult() == ExifTool::Cancelled)
            return cancelled();
        return fail(tr("The photo could not be read again after writing.") + QLatin1Char('\n') +
                    toolText(m_tool.standardError(), m_copyName));
    }
    return Step::Next;
}

// ---------------------------------------------------------------- second pass

// What was removed or replaced may still be read in places the plan did not know (a
// program's own section, a structure of placed images, a comment holding the caption): a
// second pass removes it there, or gives it the new text, where the tool can write it. What
// it cannot write stays, and check() fails the photo for it.
MCMetadataEdit::Step MCMetadataEdit::secondPass()
{
    const MCMetadataWritePlan::Sweep sweep = m_plan->sweepOf(*m_before, *m_edited, m_deletesDate);
    if (sweep.isEmpty())
        return Step::Next;
    const QByteArray command = ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n-m\n";
    if (!sweep.xmp.isEmpty() && mayRewriteXmpPacket(*m_edited)) {
        const std::optional<QByteArray> packet = extractBlock("XMP");
        if (!packet)
            return failed();
        const QByteArray kept = platform::xmpPacketWithout(*packet, sweep.xmp);
        if (!kept.isEmpty()) {
            const QByteArray packetPath = blockFile(QStringLiteral("swept.xmp"), kept);
            if (packetPath.isEmpty() ||
                !runCommand(m_tool.sendCommand(command + ExifTool::argumentLine("-XMP<=" + packetPath) +
                                               m_plan->commandOptions())))
                return failed();
        }
    }
    if (!sweep.lines.isEmpty()) {
        // A tag the tool cannot write leaves the command with nothing to do: the read-back
        // tells what stayed.
        noteWritten();
        const int sent = m_tool.sendCommand(command + sweep.lines + m_plan->commandOptions());
        if (sent > 0)
            m_tool.waitForCompletion(m_writeTimeout);
        noteToolDeletions();
        if (m_tool.lastResult() == ExifTool::Cancelled)
            return cancelled();
        if (!keepTrailer() || !keepImagePointers())
            return failed();
    }
    m_untouched = sameContents(m_copyName, m_targetName);
    if (!readAgain())
        return failed();
    return Step::Next;
}

namespace {

// Whether the reading lists a maker note the tool cannot decode (an unknown maker's note, which
// it shows as one tag of the Exif directory).
bool holdsUndecodedMakerNote(const QList<TagInfo> &tags)
{
    return std::any_of(tags.begin(), tags.end(), [](const TagInfo &tag) {
        return tag.group[0] == "EXIF" && tag.name.startsWith("MakerNoteUnknown");
    });
}

// Takes such a maker note out of the copy, whole (platform::removeExifMakerNote()): no command
// of the tool removes it. Empty when it went; else why not.
QString removeUndecodedMakerNote(const QString &copyPath)
{
    QFile copy(copyPath);
    if (!copy.open(QIODevice::ReadWrite))
        return tr("The edited copy could not be read: %1").arg(copy.errorString());
    QByteArray bytes = copy.readAll();
    if (!platform::removeExifMakerNote(bytes))
        return tr("The photo's maker note could not be removed.");
    if (!copy.seek(0) || copy.write(bytes) != bytes.size() || !copy.flush())
        return tr("The edited copy could not be written: %1").arg(copy.errorString());
    return {};
}

} // namespace

// What the judge still finds after the sweep, where only a whole group can take it: the group
// goes, as far as the tool can remove it (see MCGroupRemovals). What stays fails the photo in check().
MCMetadataEdit::Step MCMetadataEdit::removeGroups()
{
    if (!m_removes)
        return Step::Next;
    const MCMetadataWritePlan &plan = *m_plan;
    // A maker note the tool cannot decode stays under every name it offers for the note: it
    // goes with the make, whole, from the Exif directory itself.
    if (plan.removesMakerNote() && holdsUndecodedMakerNote(*m_edited)) {
        if (const QString kept = removeUndecodedMakerNote(m_copyPath); !kept.isEmpty()) {
            qInfo().noquote() << kept;
            return fail(kept);
        }
        m_untouched = sameContents(m_copyName, m_targetName);
        if (!readAgain())
            return failed();
    }
    auto judged = [&](const QList<TagInfo> &reading) {
        const QList<TagInfo> after = MCPhotoTrailer::withoutPhoneBlocks(reading, m_blanksPhoneBlocks);
        return (plan.removes() ? plan.readableRemovals(*m_before, after) : QString()) +
               (m_deletesDate ? plan.captureDateShortfall(after) : QString());
    };
    const QString left = judged(*m_edited);
    bool carriedLeft = false;
    if (MCGroupRemovals::onlyPreviewImages(*m_before) && MCGroupRemovals::holdsFurtherImages(*m_before)) {
        const std::optional<QString> carried = leftInCarriedImages();
        if (!carried)
            return failed();
        carriedLeft = !carried->isEmpty();
    }
    if (left.isEmpty() && !carriedLeft)
        return Step::Next;
    const bool trailerHolds = !left.isEmpty() && left != judged(MCGroupRemovals::withoutTrailers(*m_edited));
    const QByteArray lines = MCGroupRemovals::lines(*m_before, trailerHolds, carriedLeft);
    if (lines.isEmpty())
        return Step::Next;
    if (!runCommand(m_tool.sendCommand(ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n" + lines +
                                       plan.commandOptions() + m_withheld)))
        return failed();
    m_untouched = sameContents(m_copyName, m_targetName);
    if (!readAgain())
        return failed();
    return Step::Next;
}

// ---------------------------------------------------------------- check

// A text set reaches the images the photo carries: the thumbnail's own EXIF is given the new
// text, also where it held a value of its own.
MCMetadataEdit::Step MCMetadataEdit::checkThumbnailTexts()
{
    const MCMetadataWritePlan &plan = *m_plan;
    QByteArray thumbnail;
    const std::optional<QList<TagInfo>> tags = readThumbnail(&thumbnail);
    if (!tags)
        return failed();
    const QByteArray lines = plan.sweepOf({}, *tags, false, true).lines;
    if (lines.isEmpty())
        return Step::Next;
    const QByteArray imagePath = blockFile(QStringLiteral("thumbnail-set.jpg"), thumbnail);
    if (imagePath.isEmpty() ||
        !runCommand(m_tool.sendCommand(ExifTool::fileArgumentLine(QFile::decodeName(imagePath)) + "-overwrite_original\n-m\n" +
                                       lines + plan.commandOptions())) ||
        !runCommand(m_tool.sendCommand(ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n" +
                                       ExifTool::argumentLine("-IFD1:ThumbnailImage<=" + imagePath) + plan.commandOptions())))
        return failed();
    const std::optional<QList<TagInfo>> writtenTags = readThumbnail(&thumbnail);
    if (!writtenTags)
        return failed();
    if (const QString left = plan.replacedTextsShortfall(*writtenTags, true); !left.isEmpty()) {
        const QString reason = tr("The photo's thumbnail keeps the old value. %1").arg(left);
        qInfo().noquote() << reason;
        return fail(reason);
    }
    m_untouched = false;
    if (!readAgain())
        return failed();
    return Step::Next;
}

// An embedded document the tool cannot write that keeps the old text fails the photo.
MCMetadataEdit::Step MCMetadataEdit::checkEmbeddedDocumentTexts()
{
    const std::optional<QList<TagInfo>> reading = embeddedDocumentTags();
    if (!reading)
        return failed();
    for (const MCEmbeddedImageMetadata::EmbeddedDocument &document : MCEmbeddedImageMetadata::embeddedDocuments(*reading))
        if (const QString left = m_plan->replacedTextsShortfall(document.tags, true); !left.isEmpty()) {
            const QString reason = tr("The photo's %1, which exiftool cannot edit, keeps the old value. %2")
                                       .arg(MCEmbeddedImageMetadata::describeDocument(document.name), left);
            qInfo().noquote() << reason;
            return fail(reason);
        }
    return Step::Next;
}

// A shift moves the dates the thumbnail's own EXIF holds, each from its own value, as it moves
// the photo's.
MCMetadataEdit::Step MCMetadataEdit::shiftThumbnailDates()
{
    QByteArray thumbnail;
    const std::optional<QList<TagInfo>> tags = readThumbnail(&thumbnail);
    if (!tags)
        return failed();
    const bool dated = std::any_of(tags->begin(), tags->end(), [](const TagInfo &tag) {
        return tag.group[0] == "EXIF" && (tag.name == "DateTimeOriginal" || tag.name == "CreateDate" || tag.name == "ModifyDate");
    });
    QList<MCMetadataWritePlan::Change> dateChanges;
    for (const MCMetadataWritePlan::Change &change : m_changes)
        if (change.name == kMCMetadataCaptureDateShiftKey.toUtf8() || change.name == "DateTimeOriginal" ||
            change.name == "CreateDate" || change.name == "ModifyDate")
            dateChanges << change;
    const MCMetadataWritePlan thumbnailPlan(dateChanges, dated ? *tags : QList<TagInfo>());
    if (!dated || thumbnailPlan.tags().isEmpty())
        return Step::Next;
    const QByteArray imagePath = blockFile(QStringLiteral("thumbnail-shift.jpg"), thumbnail);
    if (imagePath.isEmpty() ||
        !runCommand(m_tool.writeTagList(QFile::decodeName(imagePath), QByteArray("-overwrite_original\n") + thumbnailPlan.valueOptions(),
                                        &thumbnailPlan.tags())) ||
        !runCommand(m_tool.sendCommand(ExifTool::fileArgumentLine(m_copyPath) + "-overwrite_original\n" +
                                       ExifTool::argumentLine("-IFD1:ThumbnailImage<=" + imagePath) + m_plan->commandOptions())))
        return failed();
    m_untouched = false;
    if (!readAgain())
        return failed();
    return Step::Next;
}

// A shift leaves the moment the photo was taken at in no tag: not in the photo, not in its
// thumbnail's own EXIF, not in an image it carries that the tool cannot write (a stereo camera's
// second picture, a preview its MPF segment indexes). What the plan and the second pass could
// not move fails the photo, each tag named.
MCMetadataEdit::Step MCMetadataEdit::checkShiftedDates(bool thumbnail, bool documents)
{
    const MCMetadataWritePlan &plan = *m_plan;
    QStringList left = {plan.shiftShortfall(*m_edited)};
    // A Samsung phone's capture time in UTC holds another moment than the photo's dates: it
    // counts as left behind where it reads as before.
    const bool stampLeft = std::any_of(m_before->begin(), m_before->end(), [&](const TagInfo &before) {
        return samsungtrailer::isCaptureTime(before) && std::any_of(m_edited->begin(), m_edited->end(), [&](const TagInfo &after) {
                   return samsungtrailer::isCaptureTime(after) && after.value == before.value;
               });
    });
    if (stampLeft)
        left << tr("The capture date before the shift is still readable in the photo: Samsung:TimeStamp.");
    if (thumbnail) {
        QByteArray bytes;
        const std::optional<QList<TagInfo>> tags = readThumbnail(&bytes);
        if (!tags)
            return failed();
        if (const QString held = plan.shiftShortfall(*tags); !held.isEmpty())
            left << tr("The photo's thumbnail keeps the capture date before the shift. %1").arg(held);
    }
    if (documents) {
        const std::optional<QList<TagInfo>> reading = embeddedDocumentTags();
        if (!reading)
            return failed();
        for (const MCEmbeddedImageMetadata::EmbeddedDocument &document : MCEmbeddedImageMetadata::embeddedDocuments(*reading))
            if (const QString held = plan.shiftShortfall(document.tags); !held.isEmpty())
                left << tr("The photo's %1, which exiftool cannot edit, keeps the capture date before the shift. %2")
                            .arg(MCEmbeddedImageMetadata::describeDocument(document.name), held);
    }
    left.removeAll(QString());
    if (left.isEmpty())
        return Step::Next;
    const QString reason = left.join(QLatin1Char(' '));
    qInfo().noquote() << reason;
    return fail(reason);
}

// The images a JPEG's MPF index points at (a stereo camera's second picture) are no part of the
// photo the tool writes. Each that holds a moment the set replaces takes the new one as a photo of
// its own: written out, given the set moment in the tags that held an old one (only those: nothing
// is added to it), found to show the same picture, and put back where it stood, the index's
// length of it and the offsets of the images after it written again. What the set could not reach
// (a clock on UTC, a value the tool has no name for, an image no index points at) would date the
// photo twice: it fails the photo, each tag named, as a shift does.
MCMetadataEdit::Step MCMetadataEdit::setDatesInCarriedImages(const QByteArray &set)
{
    const QList<QByteArray> replaced = captureclocks::momentsASetReplaces(*m_plan, set);
    if (replaced.isEmpty())
        return Step::Next;
    auto holding = [&](const QList<TagInfo> &reading) {
        QStringList left;
        for (const MCEmbeddedImageMetadata::EmbeddedDocument &document : MCEmbeddedImageMetadata::embeddedDocuments(reading))
            if (const QStringList held = MCMetadataWritePlan::momentHolders(document.tags, replaced); !held.isEmpty())
                left << tr("The photo's %1, which exiftool cannot edit, keeps the capture date the edit replaces: %2.")
                            .arg(MCEmbeddedImageMetadata::describeDocument(document.name), held.join(QStringLiteral(", ")));
        return left;
    };
    std::optional<QList<TagInfo>> reading = embeddedDocumentTags();
    if (!reading)
        return failed();
    if (holding(*reading).isEmpty())
        return Step::Next;
    if (m_pointsAtFurtherImages) {
        QFile copy(m_copyPath);
        QByteArray bytes = copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
        copy.close();
        // Each image the index points at is read alone: the tool's numbers of the documents it
        // reads need not be the index's.
        QSet<QByteArray> seen;
        for (qsizetype entry = 1; entry < MCJpegContent::mpfEntryCount(bytes); ++entry) {
            const std::optional<QByteArray> image = MCJpegContent::mpfImage(bytes, entry);
            if (!image || seen.contains(*image))
                continue;
            seen.insert(*image);
            const std::optional<QList<TagInfo>> tags = tagsOfImage(*image, tr("One of the photo's further images"));
            if (!tags)
                return failed();
            QByteArray lines;
            for (const QString &place : MCMetadataWritePlan::momentHolders(*tags, replaced)) {
                const QByteArray tag = place.toUtf8();
                const qsizetype colon = tag.indexOf(':');
                const platform::MakerClock *clock = platform::clockNamed(tag.left(colon), tag.mid(colon + 1));
                if (!clock || clock->zone == platform::ClockZone::Local)
                    lines += ExifTool::argumentLine('-' + tag + '=' + set);
            }
            if (lines.isEmpty())
                continue;
            const QByteArray imagePath = blockFile(QStringLiteral("carried-image.jpg"), *image);
            if (imagePath.isEmpty() ||
                !runCommand(m_tool.sendCommand(ExifTool::fileArgumentLine(imagePath) + "-overwrite_original\n-m\n-wm\nw\n" + lines)))
                return failed();
            QFile imageFile(QFile::decodeName(imagePath));
            const QByteArray written = imageFile.open(QIODevice::ReadOnly) ? imageFile.readAll() : QByteArray();
            const std::optional<QByteArray> placed = MCJpegContent::withMpfImage(bytes, entry, written);
            const std::optional<QByteArray> kept = MCJpegContent::withMpfImage(m_contentBefore, entry, written);
            if (written.isEmpty() || !MCContentCheck::changedContent(*image, written, true).isEmpty() || !placed || !kept) {
                const QString reason = tr("The photo's further image %1 could not be given the new capture date: exiftool "
                                          "did not write it as it was. The photo was left as it was.")
                                           .arg(entry + 1);
                qInfo().noquote() << reason;
                return fail(reason);
            }
            noteWritten();
            if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(*placed) != placed->size() || !copy.flush())
                return fail(tr("The edited copy could not be written: %1").arg(copy.errorString()));
            copy.close();
            bytes = *placed;
            m_contentBefore = *kept;
            m_untouched = false;
        }
        reading = embeddedDocumentTags();
        if (!reading)
            return failed();
    }
    const QStringList left = holding(*reading);
    if (left.isEmpty())
        return Step::Next;
    const QString reason = left.join(QLatin1Char(' ')) + QLatin1Char(' ') + tr("The photo was left as it was.");
    qInfo().noquote() << reason;
    return fail(reason);
}

namespace {

// The edited copy of a WebP gives the picture the photo gave, its transparency included: a
// header the tool rewrote as an extended one without the alpha flag (as it does to a simple
// lossless WebP) gets the flag back from the bitstream. Empty when the copy is right (or is
// no WebP); else why it cannot be made so.
QString keepWebpAlpha(const QByteArray &photoPath, const QString &copyPath)
{
    QFile copy(copyPath);
    if (!copy.open(QIODevice::ReadWrite))
        return tr("The edited copy could not be read: %1").arg(copy.errorString());
    if (!copy.peek(12).startsWith("RIFF") || copy.peek(12).mid(8) != "WEBP")
        return {};
    QFile photo(QFile::decodeName(photoPath));
    if (!photo.open(QIODevice::ReadOnly))
        return tr("The photo could not be read: %1").arg(photo.errorString());
    const std::optional<platform::WebpAlpha> was = platform::webpAlpha(photo.readAll());
    QByteArray bytes = copy.readAll();
    const std::optional<platform::WebpAlpha> is = platform::webpAlpha(bytes);
    if (!was || !was->shown() || (is && is->shown()))
        return {};
    if (!platform::setWebpAlphaFlag(bytes) || !platform::webpAlpha(bytes)->shown())
        return tr("exiftool's copy of the photo lost its transparency.");
    if (!copy.seek(0) || copy.write(bytes) != bytes.size() || !copy.flush())
        return tr("The edited copy could not be written: %1").arg(copy.errorString());
    return {};
}

} // namespace

// What the tool left out of the copy is judged by what the photo loses, not by the tool's words:
// a value read before, outside what the edit removes or changes, that the copy no longer reads.
// A directory that read as nothing, or a pointer past the block's end, loses nothing. Where no
// reading can tell (see ToolDeletion::judgedByReading), what went is a loss, unless the edit, as
// one edit, removes that group.
QString MCMetadataEdit::lostByToolDeletions() const
{
    for (const ToolDeletion &deletion : m_toolDeletions) {
        if (askedFor(deletion, m_deletions))
            continue;
        if (!deletion.judgedByReading)
            return tr("Writing the photo would lose part of what it holds, which the edit does not remove: exiftool says "
                      "\"%1\". The photo was left as it was.")
                .arg(QString::fromUtf8(deletion.said));
        QStringList lost = m_plan->valuesLost(*m_before, *m_edited, deletion.group, m_deletesDate);
        // A tag a command deleted by name went as asked (the capture date's removal takes the
        // sub-second times beside the dates).
        lost.removeIf([&](const QString &place) {
            return deletesTag(m_deletions, place.section(QLatin1Char(':'), 0, 0).toUtf8(), place.section(QLatin1Char(':'), 1).toUtf8());
        });
        if (!lost.isEmpty())
            return tr("Writing the photo would lose values it holds, which the edit does not remove: %1 (exiftool says "
                      "\"%2\"). The photo was left as it was.")
                .arg(lost.join(QStringLiteral(", ")), QString::fromUtf8(deletion.said));
    }
    return {};
}

MCMetadataEdit::Step MCMetadataEdit::check()
{
    const MCMetadataWritePlan &plan = *m_plan;
    // A capture date deleted is gone from every place, in every form the photo held it.
    const QList<TagInfo> judged = MCPhotoTrailer::withoutPhoneBlocks(*m_edited, m_blanksPhoneBlocks);
    if (m_deletesDate) {
        const QString left = plan.captureDateShortfall(judged);
        if (!left.isEmpty()) {
            qInfo().noquote() << left;
            return fail(left);
        }
    }
    // Whatever else was removed is gone from the whole photo, also from places the plan did not
    // write: a copy it does not know fails the edit rather than passing as removed.
    if (plan.removes()) {
        const QString left = plan.readableRemovals(*m_before, judged);
        if (!left.isEmpty()) {
            qInfo().noquote() << left;
            return fail(left);
        }
    }
    // Whether the photo carries a thumbnail, or further images the tool reads as embedded
    // documents (a JPEG's MPF images, a PDF's), as its first reading lists them.
    const bool hasThumbnail = std::any_of(m_before->begin(), m_before->end(), [](const TagInfo &tag) {
        return tag.group[1] == "IFD1" && (tag.name == "ThumbnailImage" || tag.name == "ThumbnailOffset");
    });
    const bool hasDocuments = std::any_of(m_before->begin(), m_before->end(), [](const TagInfo &tag) {
        return tag.group[0] == "MPF" || (tag.group[0] == "File" && tag.name == "FileType" && tag.value == "PDF");
    });
    if (plan.replacesTexts() && hasThumbnail)
        if (const Step step = checkThumbnailTexts(); step != Step::Next)
            return step;
    if (plan.replacesTexts() && hasDocuments)
        if (const Step step = checkEmbeddedDocumentTexts(); step != Step::Next)
            return step;
    if (plan.shifts() && hasThumbnail)
        if (const Step step = shiftThumbnailDates(); step != Step::Next)
            return step;
    if (plan.movesCaptureMoments())
        if (const Step step = checkShiftedDates(hasThumbnail, hasDocuments); step != Step::Next)
            return step;
    if (const std::optional<QByteArray> set = m_deletesDate ? std::nullopt : captureclocks::setMoment(m_changes, plan);
        set && hasDocuments)
        if (const Step step = setDatesInCarriedImages(*set); step != Step::Next)
            return step;
    // A text set is in no place beside its new value.
    if (const QString left = plan.replacedTextsShortfall(*m_edited); !left.isEmpty()) {
        qInfo().noquote() << left;
        return fail(left);
    }
    if (m_removes) {
        const std::optional<QString> left = leftInCarriedImages();
        if (!left)
            return failed();
        if (!left->isEmpty()) {
            qInfo().noquote() << *left;
            return fail(*left);
        }
    }
    if (const QString lost = keepWebpAlpha(m_targetName, m_copyPath); !lost.isEmpty()) {
        qInfo().noquote() << lost;
        return fail(lost);
    }
    if (const QString lost = lostByToolDeletions(); !lost.isEmpty()) {
        qInfo().noquote() << lost;
        return fail(lost);
    }
    // The phone's capture times hold what was written, also those the tool does not read. Where
    // another removal of the same edit took the phone's blocks whole (the camera's), the time went
    // with them, which is what the capture date's removal asks.
    const QList<QByteArray> phoneTimes = m_phoneTimes.isEmpty() ? QList<QByteArray>() : samsungtrailer::captureTimes(m_copyPath);
    if (!m_phoneTimes.isEmpty() && phoneTimes != m_phoneTimes && !(m_deletesDate && phoneTimes.isEmpty())) {
        const QString left = m_deletesDate ? tr("The capture date is still in the photo: Samsung:TimeStamp.")
                                           : tr("The capture date before the shift is still readable in the photo: "
                                                "Samsung:TimeStamp.");
        qInfo().noquote() << left;
        return fail(left);
    }
    // The movie's dates hold what the edit wrote into them, whatever the tool's commands did since.
    if (const QStringList left = moviedates::datesNotHolding(MCContentCheck::contentsOf(m_copyPath), m_movieDates);
        !left.isEmpty()) {
        const QString reason = tr("The movie's dates do not hold the capture date the edit wrote into them: %1. The photo "
                                  "was left as it was.")
                                   .arg(left.join(QStringLiteral(", ")));
        qInfo().noquote() << reason;
        return fail(reason);
    }
    // A raw file's own clocks hold what the edit wrote into them.
    if (const QStringList left =
            m_rawClocks.isEmpty() ? QStringList() : captureclocks::rawClocksNotHolding(bytesOf(m_copyPath), m_rawClocks);
        !left.isEmpty()) {
        const QString reason = tr("The raw file's own clock does not hold the capture date the edit wrote into it: %1. The "
                                  "photo was left as it was.")
                                   .arg(left.join(QStringLiteral(", ")));
        qInfo().noquote() << reason;
        return fail(reason);
    }
    if (!m_storedSerials.isEmpty()) {
        const std::optional<QList<metadataplan::StoredField>> held =
            metadataplan::fieldsStillHeld(m_copyPath, m_storedSerials, &m_message);
        if (!held)
            return fail(m_message);
        if (!held->isEmpty()) {
            QStringList names;
            for (const metadataplan::StoredField &field : *held)
                names << QString::fromLatin1(field.name);
            const QString left = tr("The photo still holds in its bytes what the field of its %1 keeps behind the "
                                    "readable text. The photo was left as it was.")
                                     .arg(names.join(QStringLiteral(", ")));
            qInfo().noquote() << left;
            return fail(left);
        }
    }
    if (m_rewritesPdf) {
        const std::optional<QStringList> held =
            MCPdfRewrite::tagsStillHeld(m_copyPath, MCPdfRewrite::removedValues(*m_before, *m_edited), &m_message);
        if (!held)
            return fail(m_message);
        if (!held->isEmpty()) {
            const QString left = tr("The PDF still holds removed values in its bytes: %1.").arg(held->join(QStringLiteral(", ")));
            qInfo().noquote() << left;
            return fail(left);
        }
    }
    return Step::Next;
}

// ---------------------------------------------------------------- put in place

MCMetadataEdit::Step MCMetadataEdit::putInPlace()
{
    if (m_untouched)
        return Step::Done;
    // Where no change asked for applied, the tool may still have laid the same metadata out
    // anew (an IPTC digest stored again, an XMP packet rewritten, a thumbnail moved): the photo
    // is left as it was. A rebuild (a pre-script) asks for the new layout itself. Where a
    // removal may have taken data no tag shows, data that moved counts as a change.
    std::optional<OpenPair> photoAndCopy; // opened at the first comparison, for all of them
    const auto sameData = [&](qint64 photoOffset, qint64 copyOffset, qint64 length) {
        if (!photoAndCopy)
            photoAndCopy.emplace(m_targetName, m_copyName);
        return photoAndCopy->sameRange(photoOffset, copyOffset, length);
    };
    if (m_preScripts.isEmpty() && !m_plan->tookBadDirectory(*m_before, *m_edited) &&
        MCMetadataWritePlan::sameMetadata(*m_before, *m_edited,
                                          m_plan->removesUnlistedData() ? MCMetadataWritePlan::SameData() : sameData))
        return Step::Done;

    if (!keepClipLast())
        return fail(m_message);
    // A Samsung motion photo in HEIF says where its clip stands, which the tool's new layout of
    // the file moved.
    if (samsungtrailer::placeClip(m_copyPath, &m_message) < 0) {
        qInfo().noquote() << m_message;
        return fail(m_message);
    }
    // What the photo holds besides its metadata is as the tool's first command found it: only a
    // trailer the edit does not keep (one the tool writes into, or takes as asked) may differ, and
    // a HEIF's box of the phone's blocks that a removal of the maker notes or a rebuild takes
    // where no clip needs it.
    // A movie's and its tracks' headers keep dates that an edit of the capture date writes.
    const bool takesPhoneBox = !m_isJpeg && !m_blanksPhoneBlocks && (m_rebuilt || (m_plan && m_plan->removesMakerNote()));
    MCPhotoContent::EditScope scope;
    if (takesPhoneBox)
        scope.mayChange << "box sefd";
    // A removal that takes the maker note whole takes the previews it points at.
    if (m_plan && m_plan->removesMakerNote())
        scope.mayChange << MCTiffContent::makerNotePictures();
    scope.writesDates = m_plan && (m_deletesDate || m_plan->shifts() || captureclocks::setMoment(m_changes, *m_plan).has_value());
    if (const QString changed =
            m_isJpeg ? MCContentCheck::changedContent(m_contentBefore, MCContentCheck::contentsOf(m_copyPath),
                                                      m_keptTrailer.isEmpty())
                     : MCContentCheck::changedContent(m_contentBefore, MCContentCheck::contentsOf(m_copyPath), scope);
        !changed.isEmpty()) {
        qInfo().noquote() << changed;
        return fail(changed);
    }
    if (!finishCopy())
        return failPosix(m_problem);
    if (!copyAttributes(m_targetName, m_copy.path, &m_problem))
        return failPosix(m_problem);
    const int copyFd = ::open(m_copy.path.constData(), O_RDONLY | O_CLOEXEC);
    if (copyFd >= 0) {
        ::fsync(copyFd);
        ::close(copyFd);
    }
    if (::rename(m_copy.path.constData(), m_targetName.constData()) != 0)
        return failPosix(errno);
    m_copy.path.clear();
    syncFolder(QFile::encodeName(QFileInfo(m_target).absolutePath()));
    m_replaced = true;
    return Step::Done;
}

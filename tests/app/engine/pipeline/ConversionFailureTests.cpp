// What a user is told when a photo cannot be loaded or its result cannot be written: each
// cause made real on disk, and the message telling it apart from the others.
#include "PipelineTestSupport.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "platform/core/MCFileReading.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageDestination.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <string_view>

#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace pipelinetest;

namespace {

constexpr uid_t kNobody = 65534;

// A `width` × `height` photo of noise (so it does not compress away) written as `type`.
QByteArray encodedPhoto(const QString &folder, const QString &type, size_t width = 64, size_t height = 48)
{
    QByteArray data(qsizetype(width * height * 4), Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = (i % 4 == 3) ? char(255) : char(random.bounded(256));
    auto bitmap = MCBitmap::createWithCGImage(CGImage::create(
        width, height, 8, 32, width * 4, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaLast, data));
    const QString path = QDir(folder).filePath(QStringLiteral("encoded"));
    EXPECT_TRUE(bitmap->convertToBitmapInfo(kCGImageAlphaNone, 8, {1, 1, 1}));
    EXPECT_TRUE(bitmap->saveAtURL(path, type, {}));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

// A JPEG whose frame header claims `width` × `height` pixels.
QByteArray jpegClaiming(QByteArray jpeg, quint16 width, quint16 height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header in the JPEG";
    return jpeg;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::shared_ptr<MCFile> libraryFile(const QString &path)
{
    auto file = MCFile::fileWithID(11);
    file->setFilePath(path);
    file->setFileName(QFileInfo(path).fileName());
    return file;
}

// Root passes every permission check. For as long as it lives, this thread reads and writes
// as the user "nobody" instead (the file-system user id is the thread's own), so permission
// faults are real as root too. Nothing to do for other users.
class AsNobody
{
public:
    AsNobody()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kNobody);
        setfsuid(kNobody);
        m_active = true;
    }
    ~AsNobody()
    {
        if (m_active) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    // Whether the thread really acts as someone other than root now.
    bool works() const { return !m_active || uid_t(setfsuid(uid_t(-1))) == kNobody; }

private:
    bool m_active = false;
};

// A small tmpfs of our own at `folder` (root only). The mount lives in a mount namespace of
// this thread alone, private from the start, so nothing of it is seen outside the test.
class ScratchFileSystem
{
public:
    ScratchFileSystem(const QString &folder, bool readOnly) : m_folder(QFile::encodeName(folder))
    {
        static thread_local bool isolated = false;
        if (!isolated) {
            if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                m_why = QStringLiteral("a mount namespace of its own, refused: %1")
                            .arg(QString::fromLocal8Bit(strerror(errno)));
                return;
            }
            isolated = true;
        }
        const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        if (mount("quillonx-test", m_folder.constData(), "tmpfs", flags, "size=64k,mode=0777") != 0)
            m_why = QStringLiteral("a tmpfs, refused: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        else
            m_mounted = true;
    }
    ~ScratchFileSystem()
    {
        if (m_mounted)
            umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_why; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_why;
};

// Fills the file system holding `folder` until the system refuses more.
void fill(const QString &folder)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 1024 && filler.write(block) == block.size(); ++i) {
    }
}

// The errno at the bottom of an error's chain, or 0.
qint64 systemCode(const MCError &error)
{
    for (const MCError *e = &error; e; e = e->underlyingError())
        if (e->domain() == MCPOSIXErrorDomain)
            return e->code();
    return 0;
}

class ConversionFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Under /tmp and open to all, so the thread acting as "nobody" can reach it.
        ASSERT_TRUE(m_root.isValid());
        QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        folder = m_root.path();
        photo = QDir(folder).filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(writeFile(photo, encodedPhoto(folder, QStringLiteral("public.jpeg"))));
    }

    QString path(const QString &name) const { return QDir(folder).filePath(name); }

    std::unique_ptr<MCUserDefaults> defaults = makeDefaults();
    MCBitmapConverter converter{defaults.get()};
    QString folder;
    QString photo;

private:
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/quillonx-faults-XXXXXX")};
};

} // namespace

TEST_F(ConversionFailure, EachLoadingFailureSaysWhatWentWrong)
{
    const QByteArray jpeg = encodedPhoto(folder, QStringLiteral("public.jpeg"));
    const QByteArray png = encodedPhoto(folder, QStringLiteral("public.png"));

    ASSERT_TRUE(writeFile(path("locked.jpg"), jpeg));
    ASSERT_TRUE(QFile::setPermissions(path("locked.jpg"), QFileDevice::WriteOwner));
    ASSERT_TRUE(QDir(folder).mkdir("album.jpg"));
    ASSERT_TRUE(writeFile(path("notes.txt"), "shopping list: film, lens cloth\n"));
    ASSERT_TRUE(writeFile(path("huge.jpg"), jpegClaiming(jpeg, 60000, 60000)));
    ASSERT_TRUE(writeFile(path("cut.png"), png.left(png.size() * 3 / 5)));
    ASSERT_TRUE(writeFile(path("broken.png"), png.left(16) + QByteArray(200, '\x5A')));
    ASSERT_TRUE(writeFile(path("empty.jpg"), QByteArray()));
    // A JPEG whose frame says it is of the lossless process, which libjpeg does not decode.
    QByteArray lossless = jpeg;
    const qsizetype frame = lossless.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    lossless[frame + 1] = char(0xC3);
    ASSERT_TRUE(writeFile(path("lossless.jpg"), lossless));

    struct Case
    {
        const char *name;
        qint64 code;            // in the file-system domain
        QString causeDomain;    // the loader's reason, kept as the underlying error
        qint64 causeCode;
        const char *kind;       // cases of one kind share their message
    };
    const Case cases[] = {
        {"gone.jpg", MCFileReadNoSuchFileError, MCPOSIXErrorDomain, ENOENT, "missing"},
        {"locked.jpg", MCFileReadNoPermissionError, MCPOSIXErrorDomain, EACCES, "no permission"},
        {"album.jpg", MCFileReadUnknownError, MCPOSIXErrorDomain, EISDIR, "folder"},
        {"notes.txt", MCFileReadCorruptFileError, MCImageSourceErrorDomain, kMCImageSourceUnknownFormat, "format"},
        {"huge.jpg", MCFileReadTooLargeError, MCImageSourceErrorDomain, kMCImageSourceTooLarge, "too large"},
        {"cut.png", MCFileReadCorruptFileError, MCImageSourceErrorDomain, kMCImageSourceDamaged, "damaged"},
        {"broken.png", MCFileReadCorruptFileError, MCImageSourceErrorDomain, kMCImageSourceDamaged, "damaged"},
        {"empty.jpg", MCFileReadCorruptFileError, MCImageSourceErrorDomain, kMCImageSourceDamaged, "damaged"},
        {"lossless.jpg", MCFileReadCorruptFileError, MCImageSourceErrorDomain, kMCImageSourceUnknownFormat, "coding"},
    };
    QMap<QString, QString> reasonOfKind;
    const AsNobody nobody;
    ASSERT_TRUE(nobody.works());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MCError error;
        EXPECT_FALSE(MCBitmapConverter::newImageAtURL(path(c.name), nullptr, &error));
        EXPECT_TRUE(error.is(MCCocoaErrorDomain, c.code)) << error.toString().toStdString();
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not load an image from “%1”.").arg(c.name));
        EXPECT_EQ(error.userInfo().value(MCFilePathErrorKey).toString(), path(c.name));
        ASSERT_TRUE(error.underlyingError());
        EXPECT_TRUE(error.underlyingError()->is(c.causeDomain, c.causeCode)) << error.toString().toStdString();
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
        // A Linux desktop has an image viewer, not the other platform's applications.
        EXPECT_FALSE(error.localizedRecoverySuggestion().isEmpty());
        EXPECT_FALSE(error.localizedRecoverySuggestion().contains("Preview"));
        const QString message = error.localizedFailureReason() + error.localizedRecoverySuggestion();
        EXPECT_EQ(reasonOfKind.value(c.kind, message), message) << "one kind, one message";
        // A format read in a coding that is not: the coding is named.
        if (std::string_view(c.kind) == "coding") {
            EXPECT_TRUE(error.localizedFailureReason().contains("JPEG/lossless")) << error.toString().toStdString();
        }
        reasonOfKind.insert(c.kind, message);
    }
    // Every kind reads differently.
    EXPECT_EQ(QSet<QString>(reasonOfKind.cbegin(), reasonOfKind.cend()).size(), reasonOfKind.size());
}

// A disk or network share that fails a read (EIO) says so: the file may be fine, and calling
// it damaged would send the user to a backup for nothing. The failure comes at the first read
// or in the middle of a JPEG's scan, which the decoder reads from the file as it goes.
TEST_F(ConversionFailure, ReadErrorsAreNamedNotCalledDamage)
{
    ASSERT_TRUE(writeFile(path("large.jpg"), encodedPhoto(folder, QStringLiteral("public.jpeg"), 480, 360)));
    ASSERT_GT(QFileInfo(path("large.jpg")).size(), 200 * 1024) << "the scan must lie past the first read";
    struct Case
    {
        const char *name;
        qint64 failingFrom; // reads reaching past this offset fail
    } cases[] = {{"photo.jpg", 0}, {"large.jpg", 150 * 1024}};
    struct Faults
    {
        ~Faults() { platform::setReadFaultForTesting({}); }
    } faults;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MCBitmapConverter::newImageAtURL(path(c.name), nullptr, nullptr)) << "readable without the fault";
        platform::setReadFaultForTesting([&](qint64 offset, qint64 count) { return offset + count > c.failingFrom ? EIO : 0; });
        MCError error;
        EXPECT_FALSE(MCBitmapConverter::newImageAtURL(path(c.name), nullptr, &error));
        platform::setReadFaultForTesting({});
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not load an image from “%1”.").arg(c.name));
        ASSERT_TRUE(error.underlyingError());
        EXPECT_TRUE(error.underlyingError()->is(MCPOSIXErrorDomain, EIO)) << error.toString().toStdString();
        EXPECT_TRUE(error.localizedFailureReason().contains("input/output error")) << error.toString().toStdString();
        EXPECT_FALSE(error.localizedFailureReason().contains("damaged")) << error.toString().toStdString();
        EXPECT_FALSE(error.localizedRecoverySuggestion().contains("backup")) << error.toString().toStdString();
    }
}

// A photo decoded ahead of its turn and deleted before it is written is reported as missing,
// as it is when it goes before it is read, not as metadata the convert settings failed on.
TEST_F(ConversionFailure, SourceDeletedAfterDecodingIsReportedMissing)
{
    auto file = libraryFile(photo);
    MCBitmapConverter::DecodedFile decoded;
    MCError error;
    ASSERT_TRUE(converter.decodeFile(*file, QStringLiteral("out.jpg"), &decoded, &error)) << error.toString().toStdString();
    ASSERT_TRUE(QFile::remove(photo));
    EXPECT_FALSE(converter.convertDecodedFile(*file, std::move(decoded), path("out.jpg"), &error));
    EXPECT_FALSE(QFileInfo::exists(path("out.jpg")));
    EXPECT_TRUE(error.is(MCCocoaErrorDomain, MCFileReadNoSuchFileError)) << error.toString().toStdString();
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("The file doesn’t exist."));
    EXPECT_EQ(systemCode(error), ENOENT);
}

// The writer reads the source's metadata again to carry it into the output. A read the system
// refuses then (a network share that drops) is named as it is while decoding, not blamed on the
// file; a source cut short while it is read again is still told as damaged or changed.
TEST_F(ConversionFailure, ReadErrorWhileCarryingMetadataIsNamedNotCalledDamage)
{
    QFile original(photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray jpeg = original.readAll();
    original.close();
    struct Case
    {
        const char *name;
        bool refused;         // every read fails with EIO; else the file shrinks as it is first read
        qint64 systemCode;    // at the bottom of the error's chain
        const char *reason;   // in the failure reason
        const char *notSaid;  // nowhere in the failure reason
    } cases[] = {
        {"read refused", true, EIO, "input/output error", "damaged"},
        {"cut short", false, 0, "damaged or was changed while it was read", "input/output"},
    };
    struct Faults
    {
        ~Faults() { platform::setReadFaultForTesting({}); }
    } faults;
    auto file = libraryFile(photo);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(photo, jpeg));
        MCBitmapConverter::DecodedFile decoded;
        MCError error;
        ASSERT_TRUE(converter.decodeFile(*file, path("out.jpg"), &decoded, &error)) << error.toString().toStdString();
        int reads = 0;
        platform::setReadFaultForTesting([&](qint64, qint64) {
            if (c.refused)
                return EIO;
            if (reads++ == 0) {
                EXPECT_EQ(::truncate(QFile::encodeName(photo).constData(), 100), 0);
            }
            return 0;
        });
        EXPECT_FALSE(converter.convertDecodedFile(*file, std::move(decoded), path("out.jpg"), &error));
        platform::setReadFaultForTesting({});
        EXPECT_FALSE(QFileInfo::exists(path("out.jpg")));
        EXPECT_TRUE(error.localizedFailureReason().contains(c.reason)) << error.toString().toStdString();
        EXPECT_FALSE(error.localizedFailureReason().contains(c.notSaid)) << error.toString().toStdString();
        EXPECT_EQ(systemCode(error), c.systemCode) << error.toString().toStdString();
        if (c.refused) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not load an image from “photo.jpg”."));
            EXPECT_FALSE(error.localizedRecoverySuggestion().contains("backup")) << error.toString().toStdString();
        }
    }
}

// A color model or depth out of range (a preset edited by hand, a settings file from
// elsewhere) is named, with its value, instead of a bare "check the settings".
TEST_F(ConversionFailure, UnknownColorModelOrDepthIsNamed)
{
    struct Case
    {
        qint64 model, depth;
        const char *named; // in the failure reason
        const char *key;   // the preset's key, in the suggestion
    } cases[] = {
        {1, 7, "color depth in the convert settings is 7", "colorDepth"},
        {1, -1, "color depth in the convert settings is -1", "colorDepth"},
        {9, 0, "color model in the convert settings is 9", "colorModel"},
        {-2, 0, "color model in the convert settings is -2", "colorModel"},
    };
    auto file = libraryFile(photo);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        converter.setImageColorModel(c.model);
        converter.setImageColorDepth(c.depth);
        MCError error;
        EXPECT_FALSE(converter.convertFile(*file, path("out.jpg"), &error));
        EXPECT_TRUE(error.is(MCErrorDomain, 1)) << error.toString().toStdString();
        EXPECT_TRUE(error.localizedFailureReason().contains(c.named)) << error.toString().toStdString();
        EXPECT_TRUE(error.localizedRecoverySuggestion().contains(c.key)) << error.toString().toStdString();
    }
}

TEST_F(ConversionFailure, EachWritingFailureGivesTheSystemsReason)
{
    const QString destinationName = QStringLiteral("out.jpg");
    ASSERT_TRUE(writeFile(path("plain-file"), "not a folder"));
    ASSERT_TRUE(QDir(folder).mkdir("locked"));
    ASSERT_TRUE(QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_TRUE(QDir(folder).mkdir("full"));
    ASSERT_TRUE(QDir(folder).mkdir("read-only"));

    struct Case
    {
        const char *folder;
        int errnoValue;
        const char *reason; // the system's own words
        const char *suggestion;
    };
    // The last two need a file system of their own, which only root can mount.
    const Case cases[] = {
        {"gone", ENOENT, "No such file or directory", "The output folder doesn’t exist. Choose another output folder."},
        {"plain-file", ENOTDIR, "Not a directory", "The output folder doesn’t exist. Choose another output folder."},
        {"locked", EACCES, "Permission denied",
         "Choose an output folder you may write to, or change the folder’s permissions."},
        {"full", ENOSPC, "No space left on device",
         "Free some space on the disk, or choose an output folder on another disk."},
        {"read-only", EROFS, "Read-only file system",
         "The output folder is on a disk that can only be read. Choose another output folder."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const QString outputFolder = path(c.folder);
        std::optional<ScratchFileSystem> scratch;
        if (c.errnoValue == ENOSPC || c.errnoValue == EROFS) {
            scratch.emplace(outputFolder, c.errnoValue == EROFS);
            if (!scratch->mounted())
                GTEST_SKIP() << "the cases before ran; \"" << c.folder << "\" needs " << scratch->whyNot().toStdString();
            if (c.errnoValue == ENOSPC)
                fill(outputFolder);
        }
        const QStringList before = QDir(outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        MCError error;
        {
            const AsNobody nobody;
            ASSERT_TRUE(nobody.works());
            EXPECT_FALSE(converter.convertFile(*libraryFile(photo), QDir(outputFolder).filePath(destinationName), &error));
        }
        EXPECT_TRUE(error.is(MCErrorDomain, 1)) << error.toString().toStdString();
        EXPECT_EQ(error.localizedDescription(), "“out.jpg” could not be converted.");
        EXPECT_EQ(error.localizedFailureReason(), c.reason);
        EXPECT_EQ(error.localizedRecoverySuggestion(), QString::fromUtf8(c.suggestion));
        EXPECT_EQ(systemCode(error), c.errnoValue) << error.toString().toStdString();
        ASSERT_TRUE(error.underlyingError());
        EXPECT_TRUE(error.underlyingError()->is(MCImageDestinationErrorDomain, kMCImageDestinationWriteFailed));
        // Nothing half-written is left behind.
        if (c.errnoValue != ENOTDIR && c.errnoValue != ENOENT) {
            EXPECT_EQ(QDir(outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        }
    }
}

// Motion photos converted: a phone's still with a video clip after it (Google's motion photo
// format and its older MicroVideo form, Samsung's trailer and HEIF box), shaped after the
// published formats on a small picture. The written file holds the picture alone, so nothing
// in it may say it holds a clip, or give the source file's layout of items it lacks; every other
// XMP property (a camera's HDR+ note, a depth map kept in the XMP itself) travels as before.
#include "platform/imageio/MCImageDestination.h"
#include "platform/types/UTType.h"
#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/support/MotionPhotoShapes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <array>
#include <tuple>

using namespace motionphoto;

namespace {

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) ? process.readAllStandardOutput() : QByteArray();
}

// exiftool's reading of a file, embedded documents and trailers included.
QJsonObject tagsOf(const QString &path)
{
    const QJsonDocument doc = QJsonDocument::fromJson(runTool("exiftool", {"-j", "-n", "-a", "-G1", "-ee", "-b", path}));
    return doc.array().isEmpty() ? QJsonObject() : doc.array().first().toObject();
}

// The tags that say a file holds a clip or other items beside its picture, by name.
std::string clipClaims(const QJsonObject &tags)
{
    QStringList claims;
    for (const QString &name : tags.keys())
        if (name.startsWith("XMP-GCamera:MotionPhoto") || name.startsWith("XMP-GCamera:MicroVideo") ||
            name.startsWith("XMP-Container:") || name.contains("EmbeddedVideo") || name.contains("MotionPhotoVideo"))
            claims << name;
    return claims.join(", ").toStdString();
}

QStringList g_lines; // what the metadata log category said

void keepLines(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QLatin1String(context.category) == QLatin1String("quillonx.platform.imageio.metadata"))
        g_lines << text;
}

class MotionPhotoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_IMAGE_TOOLS();
        m_folder = testsupport::makeTemporaryFolder(QStringLiteral("motion"));
        const QString base = fixtures::make(m_folder, "base.jpg", {"-size", "64x48", "gradient:red-blue"});
        ASSERT_FALSE(base.isEmpty());
        m_base = fixtures::read(base);
    }

    QString save(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_folder).filePath(name);
        EXPECT_TRUE(fixtures::write(path, bytes));
        return path;
    }

    // Converts `source` into `type`; the output's tags, with the log lines it gave in `lines`.
    QJsonObject convert(const QString &source, const QString &type, const QString &extension, QStringList *lines)
    {
        const QString path = QDir(m_folder).filePath(QFileInfo(source).completeBaseName() + "-out." + extension);
        QString why;
        g_lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepLines);
        const bool written = fixtures::convertCarryingMetadata(source, path, type, &why);
        qInstallMessageHandler(previous);
        *lines = g_lines;
        EXPECT_TRUE(written) << why.toStdString();
        return written ? tagsOf(path) : QJsonObject();
    }

    QString m_folder;
    QByteArray m_base;
};

const std::pair<const QString &, const char *> kFormats[] = {{kUTTypeJPEG, "jpg"},
                                                             {kUTTypePNG, "png"},
                                                             {kUTTypeTIFF, "tif"},
                                                             {kUTTypeHEIC, "heic"},
                                                             {kUTTypeJPEG2000, "jp2"}};

} // namespace

// Every shape of motion photo, into every format that holds XMP: the output claims no clip and
// no directory of items, the log says once what was left out, and the rest of the XMP is there.
TEST_F(MotionPhotoTest, ConvertedFileClaimsNoClipAndKeepsTheRestOfItsXmp)
{
    const QByteArray video = clip(40000);
    const QByteArray videoLength = QByteArray::number(video.size());
    const QByteArray depth = QByteArray(90000, 'D').toBase64(); // larger than one JPEG segment
    const QByteArray samsungClip = samsungTrailer({{0x0a01, "Image_UTC_Data", "1705124333853"},
                                                   {0x0a30, "MotionPhoto_Data", video}});
    // From the clip's first byte to the file's end: the clip follows the time stamp's block and its own header.
    const QByteArray samsungLength = QByteArray::number(samsungClip.size() - (8 + 14 + 13) - (8 + 16));
    // A directory of thousands of items, as long as its extension holds (each of its own length).
    QList<std::array<QByteArray, 3>> longDirectory = {{"image/jpeg", "Primary", "0"}};
    for (int i = 0; i < 2000; ++i)
        longDirectory.append({"image/jpeg", "Depth", QByteArray::number(1000 + i)});
    longDirectory.append({"video/mp4", "MotionPhoto", videoLength});
    const struct
    {
        const char *what;
        QByteArray file;
        QStringList logged; // what the log line names
    } shapes[] = {
        // As a Pixel 3a writes it: the container's namespaces bound to prefixes of their own alone
        // (first, while this process knows no other prefix for them).
        {"container namespaces under other prefixes",
         withSegments(m_base, xmpSegment(packet(kMotion + QByteArray(R"( xmlns:GContainer="http://ns.google.com/photos/1.0/container/")"
                                                                     R"( xmlns:GContainerItem="http://ns.google.com/photos/1.0/container/item/")"),
                                                directory({{"image/jpeg", "Primary", "0"},
                                                           {"video/mp4", "MotionPhoto", videoLength}})
                                                    .replace("Container:", "GContainer:")
                                                    .replace(" Item:", " GContainerItem:"))
                                             .replace(R"( xmlns:Container="http://ns.google.com/photos/1.0/container/")", "")
                                             .replace(R"( xmlns:Item="http://ns.google.com/photos/1.0/container/item/")", ""))) +
             video,
         {"the motion photo's clip (video/mp4) of source.jpg", "Container:Directory"}},
        {"Google motion photo",
         withSegments(m_base, xmpSegment(packet(kMotion, directory({{"image/jpeg", "Primary", "0"},
                                                                    {"video/mp4", "MotionPhoto", videoLength}})))) +
             video,
         {"the motion photo's clip (video/mp4) of source.jpg", "GCamera:MotionPhoto",
          "GCamera:MotionPhotoVersion", "GCamera:MotionPhotoPresentationTimestampUs", "Container:Directory"}},
        {"with an HDR+ note and a gain map",
         withSegments(m_base, xmpSegment(packet(kMotion + QByteArray(" GCamera:HdrPlusMakernote=\"") + kHdrPlusNote + "\"",
                                                directory({{"image/jpeg", "Primary", "0"},
                                                           {"image/jpeg", "GainMap", "52666"},
                                                           {"video/mp4", "MotionPhoto", videoLength}})))) +
             video,
         {"the gain map (image/jpeg) and the motion photo's clip (video/mp4) of source.jpg are left out",
          "Container:Directory"}},
        {"with extended XMP holding a depth map, and a depth item beside the clip",
         withSegments(m_base,
                      extendedXmpSegments(kMotion + QByteArray(" GDepth:Mime=\"image/png\""),
                                          packet(" GDepth:Data=\"" + depth + "\"",
                                                 directory({{"image/jpeg", "Primary", "0"},
                                                            {"image/jpeg", "Depth", "31337"},
                                                            {"video/mp4", "MotionPhoto", videoLength}})))) +
             video,
         {"the depth map (image/jpeg) and the motion photo's clip (video/mp4)", "GCamera:MotionPhoto", "Container:Directory"}},
        {"a directory of 2,000 items in extended XMP",
         withSegments(m_base, extendedXmpSegments(kMotion, packet("", directory(longDirectory)))) + video,
         {"the depth map (image/jpeg), the depth map (image/jpeg)", "the motion photo's clip (video/mp4)",
          "GCamera:MotionPhoto", "Container:Directory"}},
        {"older MicroVideo form",
         withSegments(m_base, xmpSegment(packet(R"( GCamera:MicroVideo="1" GCamera:MicroVideoVersion="1")"
                                                R"( GCamera:MicroVideoOffset=")" + videoLength +
                                                R"(" GCamera:MicroVideoPresentationTimestampUs="933000")"))) +
             video,
         {"the motion photo's clip of source.jpg is left out", "GCamera:MicroVideo", "GCamera:MicroVideoVersion",
          "GCamera:MicroVideoOffset", "GCamera:MicroVideoPresentationTimestampUs"}},
        {"Samsung trailer with the clip",
         withSegments(m_base, xmpSegment(packet(kMotion, directory({{"image/jpeg", "Primary", "0"},
                                                                    {"video/mp4", "MotionPhoto", samsungLength}})))) +
             samsungClip,
         {"the motion photo's clip", "GCamera:MotionPhoto", "Container:Directory"}},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.what);
        const QString source = save("source.jpg", shape.file);
        const QJsonObject before = tagsOf(source);
        ASSERT_EQ(before.value("XMP-GCamera:MotionPhoto").toInt() + before.value("XMP-GCamera:MicroVideo").toInt(), 1)
            << "fixture";
        // (The tool reads the first 1,000 items of a long directory and says so.)
        const QString warning = before.value("ExifTool:Warning").toString();
        ASSERT_TRUE(warning.isEmpty() || warning.startsWith("[Minor] Extracted only 1000")) << warning.toStdString();
        for (const auto &[type, extension] : kFormats) {
            SCOPED_TRACE(extension);
            QStringList lines;
            const QJsonObject after = convert(source, type, extension, &lines);
            EXPECT_EQ(clipClaims(after), "");
            EXPECT_EQ(after.value("XMP-dc:Creator").toString(), "Ana Lind");
            EXPECT_EQ(after.value("XMP-xmp:Label").toString(), "Red");
            for (const char *kept : {"XMP-GCamera:HdrPlusMakernote", "XMP-GDepth:Data", "XMP-GDepth:Mime"})
                EXPECT_EQ(after.value(kept), before.value(kept)) << kept;
            ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
            EXPECT_TRUE(lines[0].contains("source.jpg")) << lines[0].toStdString();
            for (const QString &named : shape.logged)
                EXPECT_TRUE(lines[0].contains(named, Qt::CaseInsensitive)) << lines[0].toStdString() << "\nlacks "
                                                                          << named.toStdString();
        }
    }
}

// A Samsung phone's HEIF: its clip in a box of its own after the picture, told by the same XMP.
TEST_F(MotionPhotoTest, HeifMotionPhotoConvertsWithoutItsClaims)
{
    QStringList lines;
    const QString plain = save("plain.jpg", m_base);
    const QString heic = QDir(m_folder).filePath("samsung.heic");
    QString why;
    ASSERT_TRUE(fixtures::convertCarryingMetadata(plain, heic, kUTTypeHEIC, &why)) << why.toStdString();
    const QString packetFile = save("motion.xmp", packet(kMotion, directory({{"image/heic", "Primary", "452276"},
                                                                             {"video/mp4", "MotionPhoto", "40199"}})));
    ASSERT_TRUE(fixtures::run("exiftool", {"-q", "-overwrite_original", "-XMP<=" + packetFile, heic}));
    QByteArray box(8, '\0');
    qToBigEndian(quint32(8 + 40000), box.data());
    box.replace(4, 4, "mpvd");
    QFile file(heic);
    ASSERT_TRUE(file.open(QIODevice::Append) && file.write(box + clip(40000)) > 0);
    file.close();
    ASSERT_EQ(tagsOf(heic).value("XMP-GCamera:MotionPhoto").toInt(), 1) << "fixture";
    for (const auto &[type, extension] : kFormats) {
        SCOPED_TRACE(extension);
        const QJsonObject after = convert(heic, type, extension, &lines);
        EXPECT_EQ(clipClaims(after), "");
        EXPECT_EQ(after.value("XMP-dc:Creator").toString(), "Ana Lind");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains("samsung.heic") && lines[0].contains("motion photo's clip (video/mp4) of samsung.heic"))
            << lines[0].toStdString();
    }
}

// What says there is no clip stays true and stays: a motion photo whose phone kept the still
// alone (MotionPhoto 0), a photo with no motion-photo XMP at all. Neither is logged.
TEST_F(MotionPhotoTest, XmpThatClaimsNoClipStays)
{
    const QString still = save("still.jpg", withSegments(m_base, xmpSegment(packet(R"( GCamera:MotionPhoto="0")"))));
    const QString plain = save("plain.jpg", withSegments(m_base, xmpSegment(packet(""))));
    for (const auto &[type, extension] : kFormats) {
        SCOPED_TRACE(extension);
        QStringList lines;
        EXPECT_EQ(convert(still, type, extension, &lines).value("XMP-GCamera:MotionPhoto").toInt(-1), 0);
        EXPECT_EQ(lines, QStringList());
        EXPECT_EQ(convert(plain, type, extension, &lines).value("XMP-dc:Creator").toString(), "Ana Lind");
        EXPECT_EQ(lines, QStringList());
    }
}

// A packet the XMP toolkit refuses (literal XML inside a property) travels as it stands: the
// motion-photo properties leave it as text. One that is no XML at all stays behind whole.
TEST_F(MotionPhotoTest, UndecodedPacketLosesItsClaimsOrStaysBehind)
{
    const QByteArray literal = R"(<dc:format rdf:parseType="Literal"><b>raw</b></dc:format>)";
    const QByteArray video = clip(30000);
    const QString refused = save(
        "refused.jpg",
        withSegments(m_base, xmpSegment(packet(kMotion, literal + directory({{"image/jpeg", "Primary", "0"},
                                                                             {"video/mp4", "MotionPhoto", "30000"}})))) +
            video);
    QByteArray broken = packet(kMotion, "<dc:format>x</dc:fmt>");
    const QString malformed = save("malformed.jpg", withSegments(m_base, xmpSegment(broken)) + video);
    for (const auto &[type, extension] : {std::pair{kUTTypeJPEG, "jpg"}, std::pair{kUTTypePNG, "png"},
                                          std::pair{kUTTypeHEIC, "heic"}}) {
        SCOPED_TRACE(extension);
        QStringList lines;
        const QJsonObject edited = convert(refused, type, extension, &lines);
        EXPECT_EQ(clipClaims(edited), "");
        EXPECT_EQ(edited.value("XMP-xmp:Label").toString(), "Red");
        EXPECT_EQ(edited.value("XMP-dc:Creator").toString(), "Ana Lind");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains("refused.jpg") && lines[0].contains("properties")) << lines[0].toStdString();

        const QJsonObject behind = convert(malformed, type, extension, &lines);
        EXPECT_EQ(clipClaims(behind), "");
        EXPECT_FALSE(behind.contains("XMP-xmp:Label"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains("malformed.jpg") && lines[0].contains("XMP packet")) << lines[0].toStdString();
    }
}

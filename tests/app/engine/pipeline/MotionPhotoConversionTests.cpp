// A phone's motion photo (Google's format: the clip after the picture, told by the XMP) run
// through the converter, plain and with each metadata stage: no output says it holds a clip,
// and what the stages write is there.
#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/app/engine/pipeline/PipelineTestSupport.h"
#include "tests/support/MotionPhotoShapes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Runs exiftool with JSON output (-j), numeric values (-n), duplicate tags kept (-a), family-1
// group prefixes such as "XMP-GCamera:" (-G1) and embedded data extracted (-ee), waiting up to 60
// seconds. The JSON array holds one object per file, so the first is returned. If the tool fails
// or prints nothing parseable, the array is empty and an empty object comes back, so every later
// lookup reads as missing.
QJsonObject tagsOf(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {"-j", "-n", "-a", "-G1", "-ee", path});
    process.waitForFinished(60000);
    const QJsonArray all = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// Collects every tag name that would tell a reader the file still carries a clip: MotionPhoto and
// MicroVideo tags in the camera namespace, any Container directory tag, and any tag exiftool
// reports as embedded video. An empty list is what the test expects of every output.
QStringList clipClaims(const QJsonObject &tags)
{
    QStringList claims;
    for (const QString &name : tags.keys())
        if (name.startsWith("XMP-GCamera:MotionPhoto") || name.startsWith("XMP-GCamera:MicroVideo") ||
            name.startsWith("XMP-Container:") || name.contains("EmbeddedVideo"))
            claims << name;
    return claims;
}

} // namespace

TEST(MotionPhotoConversion, NoStageBringsBackTheClaimOfAClip)
{
    // Skips rather than fails when exiftool is absent, since both the fixture checks and the
    // output checks rest on its readings.
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const auto defaults = pipelinetest::makeDefaults();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("motion-run"));

    // A 16 × 12 photo with a capture date, a position and keywords for the stages to act on.
    QByteArray pixels(16 * 12 * 4, char(120));
    // The image is 16 wide and 12 high, 8 bits a component and 32 a pixel, so a row is 16 × 4 = 64
    // bytes. That matches the 768-byte buffer holding the value 120 in every channel, alpha
    // included.
    auto bitmap = MCBitmap::createWithCGImage(
        CGImage::create(16, 12, 8, 32, 64, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaLast, pixels));
    // Moves to a layout without alpha at 8 bits a component before the JPEG save.
    ASSERT_TRUE(bitmap->convertToBitmapInfo(kCGImageAlphaNone, 8, {1, 1, 1}));
    const QString plain = QDir(folder).filePath("plain.jpg");
    // The dictionaries give the stages an original capture time, a camera make, one IPTC keyword
    // and a GPS position of 60.39 N, 5.32 E to read or change.
    ASSERT_TRUE(bitmap->saveAtURL(
        plain, "public.jpeg",
        {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2024:01:12 21:38:53"}}},
         {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFMake, "Google"}}},
         {kCGImagePropertyIPTCDictionary, QVariantMap{{kCGImagePropertyIPTCKeywords, QVariantList{"harbour"}}}},
         {kCGImagePropertyGPSDictionary,
          QVariantMap{{kCGImagePropertyGPSLatitude, 60.39}, {kCGImagePropertyGPSLatitudeRef, "N"},
                      {kCGImagePropertyGPSLongitude, 5.32}, {kCGImagePropertyGPSLongitudeRef, "E"}}}}));
    // The plain JPEG's bytes are the base that the XMP segment is inserted into.
    QFile read(plain);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    using namespace motionphoto;
    // The clip's byte count goes into the container directory, so the MP4 item's length matches
    // the bytes appended after the picture.
    const QByteArray video = clip(20000);
    // The XMP packet carries the motion markers, an HdrPlusMakernote attribute and a directory
    // listing the primary JPEG and the MP4. The clip bytes are concatenated after the whole JPEG.
    const QByteArray motion =
        withSegments(read.readAll(),
                     xmpSegment(packet(kMotion + QByteArray(" GCamera:HdrPlusMakernote=\"") + kHdrPlusNote + "\"",
                                       directory({{"image/jpeg", "Primary", "0"},
                                                  {"video/mp4", "MotionPhoto", QByteArray::number(video.size())}})))) +
        video;
    const QString source = QDir(folder).filePath("PXL_motion.jpg");
    QFile write(source);
    ASSERT_TRUE(write.open(QIODevice::WriteOnly) && write.write(motion) == motion.size());
    write.close();
    // Fixture check. Joining the two keyword readings accepts the word from either the XMP subject
    // or the IPTC keywords, but only from one: if both held it, the join would read
    // "harbourharbour".
    const QJsonObject held = tagsOf(source);
    ASSERT_EQ(held.value("XMP-GCamera:MotionPhoto").toInt(), 1) << "fixture";
    ASSERT_EQ(held.value("XMP-dc:Subject").toString() + held.value("IPTC:Keywords").toString(), "harbour") << "fixture";

    auto file = MCFile::fileWithID(3);
    file->setFilePath(source);
    file->setFileName(QFileInfo(source).fileName());
    // Twelve runs: one with no stages, one for each of the ten IDs alone, and one with all ten in
    // this order. Each run is converted to five formats, giving 60 conversions.
    const qint64 metadataStages[] = {3, 30, 40, 26, 29, 28, 31, 32, 401, 402};
    QList<QList<qint64>> runs = {{}};
    for (qint64 id : metadataStages)
        runs << QList<qint64>{id};
    runs << QList<qint64>(std::begin(metadataStages), std::end(metadataStages));
    const std::pair<quint64, const char *> formats[] = {{MCImageFormatJPEG, "jpg"},
                                                        {MCImageFormatPNG, "png"},
                                                        {MCImageFormatTIFF, "tiff"},
                                                        {MCImageFormatHEIC, "heic"},
                                                        {MCImageFormatJPEG2000, "jp2"}};
    for (const QList<qint64> &ids : runs) {
        QStringList names;
        for (qint64 id : ids)
            names << QString::number(id);
        SCOPED_TRACE("stages: " + names.join(' ').toStdString());
        for (const auto &[format, extension] : formats) {
            SCOPED_TRACE(extension);
            // A new converter for each conversion, so no format or stage set for one output stays
            // on the next.
            MCBitmapConverter converter(defaults.get());
            converter.setImageFormat(format);
            QList<MCConvertStageRef> stages;
            for (qint64 id : ids)
                stages << MCConvertStage::convertStageWithID(id);
            converter.setStagesFromArray(stages);
            // Stage IDs are joined with '-', e.g. "out-30.jpg". The run without stages has an
            // empty join and writes "out-.jpg".
            const QString output = QDir(folder).filePath(QStringLiteral("out-%1.%2").arg(names.join('-'), extension));
            MCError error;
            ASSERT_TRUE(converter.convertFile(*file, output, &error)) << error.toString().toStdString();
            const QJsonObject tags = tagsOf(output);
            // Compared as one joined string, so a failure prints the tag names still found.
            EXPECT_EQ(clipClaims(tags).join(", ").toStdString(), "");
            // With no stages, XMP the fixture packet brings is expected to survive unchanged (the
            // maker note and the creator) while the clip claims are gone.
            if (ids.isEmpty()) {
                EXPECT_EQ(tags.value("XMP-GCamera:HdrPlusMakernote").toString(), kHdrPlusNote);
                EXPECT_EQ(tags.value("XMP-dc:Creator").toString(), "Ana Lind");
            }
            // toStringList covers either shape exiftool gives: a single keyword as a string, or
            // several as an array.
            if (ids == QList<qint64>{30}) { // Add Keywords' own default word joins the photo's
                EXPECT_TRUE(tags.value("XMP-dc:Subject").toVariant().toStringList().contains("harbour") ||
                            tags.value("IPTC:Keywords").toVariant().toStringList().contains("harbour"));
            }
        }
    }
}

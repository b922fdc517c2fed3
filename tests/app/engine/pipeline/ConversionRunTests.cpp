/*
 * Exercises MCBitmapConverter from end to end. Each test builds a converter over fresh defaults
 * and its own temporary folder, writes a small source image (a JPEG, an OpenEXR file, a PNG with
 * EXIF, or a multi-picture JPEG), and runs it through convertFile, convertBitmap, previewBitmap or
 * newPreviewBitmapForFile. Output files are read back through MCImageLoader to check size, pixel
 * values and metadata. ScriptedStage instances record whether they ran, in what order and what
 * metadata they saw. Converter settings persist on the fixture between the steps of one test, so
 * later steps reset whatever an earlier step changed.
 */
#include "PipelineTestSupport.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/stages/MCConvertBorder.h"
#include "halvard/imageio/MCImageLoader.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/color/ColorSyncProfile.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <tuple>
#include <vector>
#include <sys/stat.h>

using namespace pipelinetest;
using testsupport::pngChunk;

namespace {

// A 6 × 4 photo (left half red, right half blue; the other way round when `mirrored`)
// written as a JPEG with `properties`.
QString writePhoto(const QString &folder, const QVariantMap &properties, const QString &name = "photo.jpg",
                   bool mirrored = false)
{
    // Four bytes per pixel, all zero, so every pixel starts black and transparent until the loop
    // sets one colour channel and alpha.
    QByteArray data(6 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Rows are 6 × 4 = 24 bytes apart, the same bytes-per-row value passed to
            // CGImage::create below.
            char *p = data.data() + (y * 6 + x) * 4;
            // Picks channel 0 (red) or 2 (blue). Unmirrored, x = 1 gives true != false, which is
            // red, and x = 4 gives false != false, which is blue; mirrored swaps the two halves.
            p[(x < 3) != mirrored ? 0 : 2] = char(255);
            p[3] = char(255);
        }
    // Width 6, height 4, 8 bits per component, 32 bits per pixel, 24 bytes per row, in sRGB with
    // alpha last, matching the buffer built above.
    auto bitmap = MCBitmap::createWithCGImage(
        CGImage::create(6, 4, 8, 32, 24, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaLast, data));
    const QString path = QDir(folder).filePath(name);
    // Drops the alpha channel before the JPEG save. EXPECT is used rather than ASSERT because
    // gtest's ASSERT macros only compile in functions returning void.
    EXPECT_TRUE(bitmap->convertToBitmapInfo(kCGImageAlphaNone, 8, {1, 1, 1}));
    EXPECT_TRUE(bitmap->saveAtURL(path, "public.jpeg", properties));
    return path;
}

// Every file gets ID 7. The file name is set from the path's last component, and the converter's
// error messages are expected to quote it (for example “photo.jpg”).
std::shared_ptr<MCFile> libraryFile(const QString &path)
{
    auto file = MCFile::fileWithID(7);
    file->setFilePath(path);
    file->setFileName(QFileInfo(path).fileName());
    return file;
}

// What a converted file reads back as: the decoded image and the properties the loader reports for
// it.
struct Written
{
    // Null when the loader could not decode the file, which the tests check with ASSERT_TRUE
    // before use.
    CGImageRef image;
    QVariantMap properties;
};

// Fills both members in one call; the loader writes the metadata through the properties pointer.
Written readBack(const QString &path)
{
    Written written;
    written.image = MCImageLoader::newImageWithURL(path, &written.properties);
    return written;
}

// A bitmap in the working format for runs without a file.
std::unique_ptr<MCBitmap> workingBitmap()
{
    // 4 × 2 pixels, every byte 128, so colour and alpha are all mid-level. Rows are 16 bytes
    // apart, as passed below.
    QByteArray data(4 * 2 * 4, char(128));
    return MCBitmap::createWithCGImage(
        CGImage::create(4, 2, 8, 32, 16, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaLast, data));
}

// Each test gets a new converter, new defaults and a new folder, so settings from one test never
// reach another.
class ConversionRun : public ::testing::Test
{
protected:
    // Declared before converter on purpose: members are initialised in declaration order, and the
    // converter takes this pointer in its constructor.
    std::unique_ptr<MCUserDefaults> defaults = makeDefaults();
    MCBitmapConverter converter{defaults.get()};
    // Each test writes its sources and outputs into this folder, so outputs from different tests
    // never collide.
    QString folder = testsupport::makeTemporaryFolder("run");
};

} // namespace

// Autorotation is on by default, so orientation 6 is baked into the pixels and the written file
// says orientation 1.
TEST_F(ConversionRun, TurnsPhotosUprightAndWritesOrientationOne)
{
    // The IPTC dictionary rides along with the orientation, so the run has more than one metadata
    // dictionary to carry through.
    const QString source = writePhoto(folder, {{kCGImagePropertyOrientation, 6},
                                               {kCGImagePropertyIPTCDictionary, QVariantMap{{"Keywords", QVariantList{"a"}}}}});
    auto file = libraryFile(source);
    const QString destination = QDir(folder).filePath("out.jpg");
    MCError error;
    ASSERT_TRUE(converter.convertFile(*file, destination, &error)) << error.toString().toStdString();
    EXPECT_TRUE(error.isNull());
    const Written written = readBack(destination);
    ASSERT_TRUE(written.image);
    // A 6 × 4 photo tagged with orientation 6 is 4 wide and 6 high once turned upright.
    EXPECT_EQ(written.image->width(), 4u);
    EXPECT_EQ(written.image->height(), 6u);
    EXPECT_EQ(written.properties.value(kCGImagePropertyOrientation).toInt(), 1);
    // Orientation is checked both at the top level and inside the TIFF dictionary, because either
    // one could make a reader turn the picture again.
    EXPECT_EQ(written.properties.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFOrientation).toInt(), 1);
    // The converter's private dictionary, which stages see during the run, must not reach the
    // written file.
    EXPECT_FALSE(written.properties.contains(kMCQuillonDictionaryKey));
    EXPECT_TRUE(written.properties.value(kCGImagePropertyTIFFDictionary)
                    .toMap()
                    .value(kCGImagePropertyTIFFSoftware)
                    .toString()
                    .startsWith("Quillon X "));
}

// Left as stored, the pixels keep their layout and the file keeps the orientation that shows
// them right; orientation 1 on unturned pixels would show the photo sideways.
TEST_F(ConversionRun, WithoutAutorotateKeepsPixelsAndOrientation)
{
    // The default is changed after the converter was built, and the expectations below depend on
    // it. The setting therefore has to be read at run time, not when the converter is constructed.
    defaults->setBool(false, kMCShouldAutorotateKey);
    const QString source = writePhoto(folder, {{kCGImagePropertyOrientation, 6}});
    const QString destination = QDir(folder).filePath("kept.jpg");
    MCError error;
    ASSERT_TRUE(converter.convertFile(*libraryFile(source), destination, &error)) << error.toString().toStdString();
    const Written written = readBack(destination);
    ASSERT_TRUE(written.image);
    EXPECT_EQ(written.image->width(), 6u);
    EXPECT_EQ(written.image->height(), 4u);
    EXPECT_EQ(written.properties.value(kCGImagePropertyOrientation).toInt(), 6);
}

// Stages are given out of order: the 8 stage comes first in the array and the -1 stage second. The
// run is expected to call the -1 stage first, so the order comes from that constructor number and
// not from the array position.
TEST_F(ConversionRun, StagesSeeTheOutputNameAndRunInStageOrder)
{
    QStringList order;
    QString seenName;
    auto last = std::make_shared<ScriptedStage>(8, [&](MCBitmap *, QVariantMap &, MCError *) {
        order << "profile";
        return true;
    });
    // Records the file name the stage is shown. It also writes a TIFF artist into the metadata,
    // showing that a stage may edit the map it is given.
    auto first = std::make_shared<ScriptedStage>(-1, [&](MCBitmap *, QVariantMap &metadata, MCError *) {
        order << "first";
        seenName = metadata.value(kMCQuillonDictionaryKey).toMap().value(kMCQuillonFilenameKey).toString();
        metadata.insert(kCGImagePropertyTIFFDictionary,
                        QVariantMap{{kCGImagePropertyTIFFArtist, QStringLiteral("Ann")}});
        return true;
    });
    // A stage that is not active is skipped entirely; its call counter must stay at zero.
    auto inactive = std::make_shared<ScriptedStage>(-1);
    inactive->setActive(false);
    converter.setStagesFromArray({last, first, inactive});
    converter.setImageFormat(MCImageFormatPNG);
    // Model 0 gives monochrome output, as checked below on the written image, even though no stage
    // converts the pixels.
    converter.setImageColorModel(0); // no stage changes the model: the run still does

    const QString destination = QDir(folder).filePath("named.png");
    MCError error;
    ASSERT_TRUE(converter.convertFile(*libraryFile(writePhoto(folder, {})), destination, &error))
        << error.toString().toStdString();
    EXPECT_EQ(order, (QStringList{"first", "profile"}));
    EXPECT_EQ(inactive->calls, 0);
    // Stages see the destination's name (“named.png”), not the source's (“photo.jpg”).
    EXPECT_EQ(seenName, "named.png");
    const Written written = readBack(destination);
    ASSERT_TRUE(written.image);
    EXPECT_EQ(written.image->colorSpace()->model(), kCGColorSpaceModelMonochrome);
    EXPECT_FALSE(written.properties.contains(kMCQuillonDictionaryKey));
}

// Every step in this test uses the same destination. Because every conversion here fails, nothing
// may ever be written there, which the last check confirms.
TEST_F(ConversionRun, EveryFailureComesWithAnError)
{
    auto file = libraryFile(writePhoto(folder, {}));
    const QString destination = QDir(folder).filePath("fail.jpg");

    // A stage's own error passes through unchanged; a bare NO becomes "MCErrorDomain" 2.
    const MCError own(MCErrorDomain, 42, "own");
    // MCSetError stores the error and its result is returned as the stage's answer. The run fails
    // with exactly that error, showing the converter does not wrap it.
    converter.setStagesFromArray({std::make_shared<ScriptedStage>(-1, [&](MCBitmap *, QVariantMap &, MCError *e) {
        return MCSetError(e, own);
    })});
    MCError error;
    EXPECT_FALSE(converter.convertFile(*file, destination, &error));
    EXPECT_EQ(error, own);

    // This stage answers false without filling the error. Stage `never` follows it and shows that
    // the run stops at the first failure.
    auto bare = std::make_shared<ScriptedStage>(9, [](MCBitmap *, QVariantMap &, MCError *) { return false; });
    auto never = std::make_shared<ScriptedStage>(-1);
    converter.setStagesFromArray({bare, never});
    // A stale error is planted first so the check proves that convertFile overwrites it rather
    // than leaving it untouched.
    error = MCError(MCErrorDomain, 99, "stale");
    EXPECT_FALSE(converter.convertFile(*file, destination, &error));
    EXPECT_TRUE(error.is(MCErrorDomain, 2));
    // The message names the failing stage as the converter describes it, and the source file by
    // its library name.
    EXPECT_EQ(error.localizedDescription(), "Action “Gamma” failed on image “photo.jpg”.");
    EXPECT_EQ(never->calls, 0);

    // The preview hands a stage's NO back as it is.
    auto bitmap = workingBitmap();
    QVariantMap properties;
    error = MCError();
    // The stages are still bare and never. Unlike convertFile, the preview returns the stage's
    // false without putting an error in its place, so the error stays null after being cleared.
    EXPECT_FALSE(converter.previewBitmap(bitmap.get(), &properties, file.get(), &error));
    EXPECT_TRUE(error.isNull());

    // A final conversion that cannot be done names the file.
    converter.setStagesFromArray({});
    // Model 9 leaves the final conversion impossible even with no stages, which is reported as
    // code 1 with the file name in the message.
    converter.setImageColorModel(9);
    EXPECT_FALSE(converter.convertFile(*file, destination, &error));
    EXPECT_TRUE(error.is(MCErrorDomain, 1));
    EXPECT_TRUE(error.localizedDescription().contains("photo.jpg"));

    // A file that is not an image.
    converter.setImageColorModel(1);
    const QString junk = QDir(folder).filePath("junk.jpg");
    QFile out(junk);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not a photo");
    out.close();
    EXPECT_FALSE(converter.convertFile(*libraryFile(junk), destination, &error));
    // A file that cannot be decoded is reported in MCCocoaErrorDomain with code 259. The error
    // message quotes the library name of the file.
    EXPECT_TRUE(error.is(MCCocoaErrorDomain, 259));
    EXPECT_EQ(error.localizedDescription(), "Could not load an image from “junk.jpg”.");
    EXPECT_FALSE(QFile::exists(destination));
}

// A photo whose embedded profile the colour engine cannot use (its connection space unknown
// here, or its description's tag past its end, for which other readers refuse the whole
// profile) converts, read in sRGB as if it had none, to 8 and 16 bits, and no output carries
// that profile. A sound profile is carried byte for byte.
TEST_F(ConversionRun, DamagedEmbeddedProfileConvertsInTheDefaultSpace)
{
    const QString source = writePhoto(folder, {});
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray photo = file.readAll();
    file.close();
    // The exact sRGB profile bytes, which the saved JPEG is expected to embed unchanged so that
    // they can be located and patched in place.
    const QByteArray srgb = CGColorSpace::createWithName(kCGColorSpaceSRGB)->iccData();
    // Position of the embedded copy inside the JPEG bytes; each patched profile is written over
    // it.
    const qsizetype at = photo.indexOf(srgb);
    ASSERT_GE(at, 0) << "the photo carries no sRGB profile to damage";
    // ICC profiles have a 128-byte header. A big-endian tag count sits at byte 128, then 12-byte
    // entries start at 132, each holding a signature, an offset and a size.
    qsizetype description = -1; // the description's entry in the tag table
    // Walks every entry in the table. If "desc" appeared twice, the last match would win.
    for (qsizetype entry = 132; entry + 12 <= 132 + 12 * qsizetype(qFromBigEndian<quint32>(srgb.constData() + 128));
         entry += 12)
        if (srgb.mid(entry, 4) == "desc")
            description = entry;
    ASSERT_GT(description, 0);
    const struct
    {
        const char *name;
        std::function<void(QByteArray &)> patch;
        bool sound;
    } profiles[] = {
        {"unknown connection space", [](QByteArray &icc) { icc.replace(20, 4, "ABCD"); }, false},
        {"description past the end",
         [description](QByteArray &icc) { qToBigEndian<quint32>(quint32(icc.size() + 4), icc.data() + description + 4); },
         false},
        {"sound, of another date", [](QByteArray &icc) { qToBigEndian<quint16>(2001, icc.data() + 24); }, true},
    };
    for (const auto &profile : profiles) {
        // Each patch keeps the size unchanged, so the replace below overwrites in place and the
        // JPEG's segment lengths stay valid.
        QByteArray icc = srgb;
        profile.patch(icc);
        QByteArray bytes = photo;
        bytes.replace(at, icc.size(), icc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        // Depth 0 writes 8-bit JPEG and depth 1 writes deeper TIFF, so both the 8-bit and the
        // 16-bit paths meet each profile.
        for (const auto &[format, depth, extension] : {std::tuple{MCImageFormatJPEG, 0, "jpg"},
                                                       std::tuple{MCImageFormatTIFF, 1, "tiff"}}) {
            SCOPED_TRACE(std::string(profile.name) + ", " + extension);
            converter.setImageFormat(quint64(format));
            converter.setImageColorDepth(depth);
            const QString destination = QDir(folder).filePath(QStringLiteral("%1.%2").arg(profile.name, extension));
            MCError error;
            ASSERT_TRUE(converter.convertFile(*libraryFile(source), destination, &error)) << error.toString().toStdString();
            const Written written = readBack(destination);
            ASSERT_TRUE(written.image);
            EXPECT_EQ(written.image->width(), 6u);
            // Rescales to 8 bits per component so the same thresholds apply whatever depth the
            // output has.
            const CGImageRef eight = platform::createScaledImage8(written.image, 0);
            // Reads row 1 at pixel 0 and pixel 5. With 24 bits per pixel, pixel 5 starts 5 × 3 =
            // 15 bytes in.
            const uint8_t *left = eight->row(1), *right = left + 5 * eight->bitsPerPixel() / 8;
            EXPECT_GT(left[0], 200);   // red as stored
            EXPECT_LT(left[2], 60);
            EXPECT_GT(right[2], 200);  // blue
            EXPECT_LT(right[0], 60);
            QFile output(destination);
            ASSERT_TRUE(output.open(QIODevice::ReadOnly));
            // The patched bytes must appear in the output only for the sound profile; a damaged
            // one must not be copied.
            EXPECT_EQ(output.readAll().contains(icc), profile.sound);
        }
    }
}

// Converts a working bitmap directly, with no file, and checks how the finished properties follow
// each output format.
TEST_F(ConversionRun, FinishedPropertiesFollowTheOutputFormat)
{
    // One output format and its expected finished properties; a null QVariant means the key must
    // be absent.
    struct Case
    {
        quint64 format;
        qint64 tiffCompression;
        QVariant quality;   // null: no entry
        QVariant thumbnail; // null: no entry
        QVariant compression;
    };
    // The lossy formats get quality 0.8, and only JPEG and HEIC get the thumbnail entry. For TIFF
    // the setting is mapped to a compression value; setting 7 gives the same value as setting 0.
    const Case cases[] = {
        {MCImageFormatJPEG, 0, 0.8, true, {}},
        {MCImageFormatHEIC, 0, 0.8, true, {}},
        {MCImageFormatJPEG2000, 0, 0.8, {}, {}},
        {MCImageFormatPNG, 0, {}, {}, {}},
        {MCImageFormatTIFF, 0, {}, {}, 1},
        {MCImageFormatTIFF, 1, {}, {}, 5},
        {MCImageFormatTIFF, 2, {}, {}, 32773},
        {MCImageFormatTIFF, 7, {}, {}, 1},
    };
    // Requested for every case, so its absence for JPEG 2000, PNG and TIFF shows that the
    // converter drops it per format.
    converter.setEmbedThumbnail(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.tiffCompression);
        converter.setImageFormat(c.format);
        converter.setImageTIFFCompression(c.tiffCompression);
        auto bitmap = workingBitmap();
        // Orientation 8 and the colour model and profile name are planted to show that they are
        // rewritten or removed. The IPTC dictionary starts empty so that its orientation entry
        // must be added.
        QVariantMap properties{{kCGImagePropertyOrientation, 8},
                               {kCGImagePropertyColorModel, "RGB"},
                               {kCGImagePropertyProfileName, "sRGB"},
                               {kCGImagePropertyIPTCDictionary, QVariantMap{}}};
        MCError error;
        ASSERT_TRUE(converter.convertBitmap(bitmap.get(), &properties, nullptr, &error));
        EXPECT_EQ(properties.value(kCGImageDestinationLossyCompressionQuality), c.quality);
        EXPECT_EQ(properties.value(kCGImageDestinationEmbedThumbnail), c.thumbnail);
        const QVariantMap tiff = properties.value(kCGImagePropertyTIFFDictionary).toMap();
        // The stored compression may be of another numeric type, so it is compared as an int. An
        // absent entry stays invalid, to match a null expected value.
        EXPECT_EQ(tiff.value(kCGImagePropertyTIFFCompression).isValid() ? QVariant(tiff.value(kCGImagePropertyTIFFCompression).toInt()) : QVariant(),
                  c.compression);
        EXPECT_EQ(properties.value(kCGImagePropertyOrientation).toInt(), 1);
        EXPECT_EQ(tiff.value(kCGImagePropertyTIFFOrientation).toInt(), 1);
        EXPECT_EQ(properties.value(kCGImagePropertyIPTCDictionary).toMap().value(kCGImagePropertyIPTCImageOrientation).toInt(), 1);
        EXPECT_FALSE(properties.contains(kCGImagePropertyColorModel));
        EXPECT_FALSE(properties.contains(kCGImagePropertyProfileName));
        // The 32-bit working bitmap with alpha comes out at 24 bits per pixel, because alpha is
        // not requested in this fixture.
        EXPECT_EQ(bitmap->bitsPerPixel(), 24u);
    }
}

TEST_F(ConversionRun, PreviewRendersEightBitsAndKeepsOrientation)
{
    // Deep output with alpha is requested, yet the preview still renders in 8 bits; the stage's
    // answer depends on that.
    converter.setImageColorDepth(1);
    converter.setImageHasAlpha(true);
    int previews = 0;
    converter.addStage(std::make_shared<ScriptedStage>(-1, [&](MCBitmap *bitmap, QVariantMap &, MCError *) {
        ++previews;
        // The stage fails on anything but 8 bits per component, so the preview succeeding also
        // proves the depth the stage saw.
        return bitmap->bitsPerComponent() == 8;
    }));
    auto bitmap = workingBitmap();
    QVariantMap properties{{kCGImagePropertyOrientation, 6}};
    ASSERT_TRUE(converter.previewBitmap(bitmap.get(), &properties, nullptr, nullptr));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(bitmap->bitsPerComponent(), 8u);
    EXPECT_EQ(bitmap->bitsPerPixel(), 32u);
    // Unlike convertFile, the preview leaves orientation in the metadata instead of baking it into
    // the pixels.
    EXPECT_EQ(properties.value(kCGImagePropertyOrientation).toInt(), 6);
    EXPECT_FALSE(properties.contains(kCGImageDestinationEmbedThumbnail));
}

TEST_F(ConversionRun, GrayOutputKeepsNeutralLevels)
{
    // Gray output without a profile of its own takes sRGB's tone curve: the neutral sRGB colour
    // (v, v, v) becomes level v (gamma 1.8 or 2.2 gray would lift or sink the shadows).
    converter.setImageColorModel(0);
    // Shadow, mid and highlight levels. A tone curve that differs from sRGB's would move 10 and 20
    // far more than the ±1 allowed below.
    const int levels[] = {10, 20, 128, 250};
    QByteArray data;
    for (int v : levels)
        data.append(char(v)).append(char(v)).append(char(v)).append(char(255));
    auto bitmap = MCBitmap::createWithCGImage(
        CGImage::create(4, 1, 8, 32, 16, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaLast, data));
    QVariantMap properties;
    ASSERT_TRUE(converter.previewBitmap(bitmap.get(), &properties, nullptr, nullptr));
    // Eight bits per pixel means one gray byte per pixel: the colour collapses to gray and alpha
    // is dropped.
    ASSERT_EQ(bitmap->bitsPerPixel(), 8u);
    EXPECT_TRUE(CGColorSpaceEqualToColorSpace(bitmap->colorSpace(), CGColorSpace::createWithName(kCGColorSpaceSRGBGray)));
    // Must succeed before imageBuffer() is read, since the gray bytes are read straight from it.
    ASSERT_TRUE(bitmap->useImageBuffer());
    const auto *gray = static_cast<const uint8_t *>(bitmap->imageBuffer().data);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(gray[i], levels[i], 1) << levels[i];
    // Even when asked with an RGB original model, the profile name follows the output model 0 and
    // matches sRGB gray's own description.
    EXPECT_EQ(converter.colorProfileNameForOriginalName(QString(), kCGImagePropertyColorModelRGB),
              CGColorSpace::createWithName(kCGColorSpaceSRGBGray)->profileDescription());
}

// A 64 × 2 OpenEXR photo in linear light: a ramp through the shadows, 0 to 0.05 from left to
// right, on the given primaries (none named: Rec. 709).
QString writeLinearExr(const QString &path, const std::optional<Imf::Chromaticities> &primaries)
{
    // A pixel's value is 0.05 × x / 63: x = 0 gives 0 and x = 63 gives 0.05.
    constexpr int width = 64, height = 2;
    Imf::Header header(width, height);
    for (const char *channel : {"R", "G", "B"})
        header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
    // Without this attribute, the header carries no chromaticities at all.
    if (primaries)
        Imf::addChromaticities(header, *primaries);
    // One buffer serves all three channels, so every pixel is a neutral gray.
    std::vector<float> ramp(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ramp[size_t(y * width + x)] = 0.05f * float(x) / float(width - 1);
    Imf::FrameBuffer frame;
    for (const char *channel : {"R", "G", "B"})
        frame.insert(channel, Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(ramp.data()), sizeof(float),
                                         sizeof(float) * width));
    Imf::OutputFile out(QFile::encodeName(path).constData(), header);
    out.setFrameBuffer(frame);
    // Writes every row of the frame buffer in one call.
    out.writePixels(height);
    return path;
}

// The sRGB transfer function: linear below 0.0031308, a power curve above. For example, 0.01 gives
// 1.055 × 0.01^(1/2.4) − 0.055 ≈ 0.0998, which is level 25 of 255.
double srgbEncoded(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Linear light written in 8 bits would leave the shadows a few levels: an OpenEXR photo
// converted to 8 bits gets sRGB's tone curve (on its own primaries), so its profile describes
// pixels that keep their shades. Deeper output keeps linear light and its profile.
TEST_F(ConversionRun, LinearLightSourceIsToneEncodedForEightBits)
{
    // Primaries far from Rec. 709, so the tone-encoded profile must keep them and cannot simply be
    // sRGB.
    const Imf::Chromaticities aces(Imath::V2f(0.7347f, 0.2653f), Imath::V2f(0.0f, 1.0f), Imath::V2f(0.0001f, -0.077f),
                                   Imath::V2f(0.32168f, 0.33767f));
    struct Case
    {
        const char *name;
        std::optional<Imf::Chromaticities> primaries;
        qint64 depth;
        quint64 format;
        const char *extension;
        bool toneEncoded;
    } cases[] = {
        {"rec709", std::nullopt, 0, MCImageFormatPNG, "png", true},
        {"aces", aces, 0, MCImageFormatTIFF, "tif", true},
        {"rec709-jpeg", std::nullopt, 0, MCImageFormatJPEG, "jpg", true},
        {"rec709-16", std::nullopt, 1, MCImageFormatTIFF, "tif", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        converter.setImageFormat(c.format);
        converter.setImageColorDepth(c.depth);
        // Highest JPEG quality keeps the lossy case within 3 levels of the expected encoding.
        converter.setImageQuality(1.0);
        auto file = libraryFile(writeLinearExr(QDir(folder).filePath(QStringLiteral("%1.exr").arg(c.name)), c.primaries));
        const QString destination = QDir(folder).filePath(QStringLiteral("%1.%2").arg(c.name, c.extension));
        MCError error;
        ASSERT_TRUE(converter.convertFile(*file, destination, &error)) << error.toString().toStdString();
        const Written written = readBack(destination);
        ASSERT_TRUE(written.image);
        // The estimate comes from the written profile alone. A value near 1 means the output
        // stayed in linear light; above 2 means sRGB's curve was applied.
        const double gamma = ColorSyncProfileEstimateGamma(written.image->colorSpace()->iccData());
        if (!c.toneEncoded) {
            EXPECT_NEAR(gamma, 1.0, 0.05);
            continue;
        }
        EXPECT_GT(gamma, 2.0);
        if (!c.primaries) {
            EXPECT_EQ(written.image->colorSpace()->profileDescription(), "sRGB IEC61966-2.1");
            // Each pixel is the sRGB encoding of its linear value (0.01 is level 25, not 3).
            const size_t channels = written.image->bitsPerPixel() / 8;
            // Spot checks along the ramp. For x = 13 the linear value is 0.05 × 13 / 63 ≈ 0.0103,
            // which encodes to about level 26.
            for (int x : {0, 8, 13, 32, 63}) {
                const double expected = 255.0 * srgbEncoded(0.05 * x / 63.0);
                // JPEG is lossy and gets 3 levels of tolerance; the lossless formats get just over
                // 1, allowing for rounding.
                EXPECT_NEAR(written.image->row(0)[size_t(x) * channels], expected, c.format == MCImageFormatJPEG ? 3 : 1.01)
                    << x;
            }
        } else {
            // With other primaries the profile keeps them and is described with this suffix
            // instead of being called sRGB.
            EXPECT_TRUE(written.image->colorSpace()->profileDescription().endsWith(", sRGB tone curve"))
                << written.image->colorSpace()->profileDescription().toStdString();
        }
    }
}

// A width × height OpenEXR photo of half RGBA channels, uncompressed, as renderers write
// small ones: mid grey (0.18 of linear light), half transparent, premultiplied as the format
// stores colour.
QString writeHalfRgbaExr(const QString &path, int width, int height)
{
    Imf::Header header(width, height);
    // Uncompressed on purpose, as the existing comment describes, so that this layout gets read.
    header.compression() = Imf::NO_COMPRESSION;
    const char *names[] = {"R", "G", "B", "A"};
    for (const char *channel : names)
        header.channels().insert(channel, Imf::Channel(Imf::HALF));
    std::vector<half> planes[4];
    Imf::FrameBuffer frame;
    for (int c = 0; c < 4; ++c) {
        // Premultiplied storage: colour 0.09 with alpha 0.5 stands for a straight value of 0.09 /
        // 0.5 = 0.18.
        planes[c].assign(size_t(width * height), half(c == 3 ? 0.5f : 0.09f));
        // Each channel has its own plane, with a stride of one half value per pixel and one row
        // per width.
        frame.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char *>(planes[c].data()), sizeof(half),
                                          sizeof(half) * size_t(width)));
    }
    Imf::OutputFile out(QFile::encodeName(path).constData(), header);
    out.setFrameBuffer(frame);
    out.writePixels(height);
    return path;
}

// Small and tiny OpenEXR photos convert to every output format at every depth the format
// takes, alpha kept where asked.
TEST_F(ConversionRun, SmallHalfFloatExrConvertsToEveryFormat)
{
    struct Output
    {
        quint64 format;
        const char *extension;
        qint64 depth;
        bool alpha;
    } outputs[] = {
        {MCImageFormatGIF, "gif", 0, false},      {MCImageFormatJPEG, "jpg", 0, false},
        {MCImageFormatJPEG2000, "jp2", 0, false}, {MCImageFormatPDF, "pdf", 0, false},
        {MCImageFormatPNG, "png", 0, false},      {MCImageFormatPNG, "png", 0, true},
        {MCImageFormatPNG, "png", 1, true},       {MCImageFormatTIFF, "tif", 0, false},
        {MCImageFormatTIFF, "tif", 2, true},      {MCImageFormatBMP, "bmp", 0, false},
        {MCImageFormatHEIC, "heic", 0, false},
    };
    // Sizes include 1 × 1 and the odd 2 × 3, which leave nothing to subsample.
    const QSize sizes[] = {{16, 16}, {1, 1}, {2, 3}};
    for (const QSize &size : sizes) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        auto file = libraryFile(writeHalfRgbaExr(QDir(folder).filePath(name + ".exr"), size.width(), size.height()));
        for (const Output &o : outputs) {
            SCOPED_TRACE(name.toStdString() + "." + o.extension + " depth " + std::to_string(o.depth) +
                         (o.alpha ? " alpha" : ""));
            converter.setImageFormat(o.format);
            converter.setImageColorDepth(o.depth);
            converter.setImageHasAlpha(o.alpha);
            const QString destination =
                QDir(folder).filePath(QStringLiteral("%1-%2-%3.%4").arg(name).arg(o.depth).arg(o.alpha).arg(o.extension));
            MCError error;
            ASSERT_TRUE(converter.convertFile(*file, destination, &error)) << error.toString().toStdString();
            // A PDF is not read back as an image; a non-empty file is the only check.
            if (o.format == MCImageFormatPDF) {
                EXPECT_TRUE(QFileInfo(destination).size() > 0);
                continue;
            }
            const Written written = readBack(destination);
            ASSERT_TRUE(written.image);
            EXPECT_EQ(written.image->width(), size_t(size.width()));
            EXPECT_EQ(written.image->height(), size_t(size.height()));
            // Only this case is checked pixel by pixel: straight alpha in 8 bits. The colour
            // should be 255 × srgbEncoded(0.18) ≈ 118 and alpha 0.5 should be level 128.
            if (o.format == MCImageFormatPNG && o.depth == 0 && o.alpha) {
                // Straight alpha, the colour in sRGB's tone curve: 0.18 of linear light is level 118.
                ASSERT_EQ(written.image->bitsPerPixel(), 32u);
                const uint8_t *pixel = written.image->row(0);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(pixel[c], 255.0 * srgbEncoded(0.18), 1.5) << c;
                EXPECT_NEAR(pixel[3], 128, 1);
            }
        }
    }
}

TEST(ConversionPixelFormats, EditingAndFinalFormatsFollowTheSettings)
{
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    // Fresh defaults edit in 32 bits per pixel with alpha last, and finish in 24 bits per pixel
    // with no alpha.
    EXPECT_EQ(converter.editingBitmapInfoForPreview(false), CGBitmapInfo(kCGImageAlphaLast));
    EXPECT_EQ(converter.editingBitsPerPixelForPreview(false), 32u);
    EXPECT_EQ(converter.finalBitsPerPixelForPreview(false), 24u);
    converter.setImageColorDepth(1);
    converter.setImageHasAlpha(true);
    // With depth 1 and alpha, exact bitmap-info values are pinned for both editing and final
    // formats; editing runs at 32 bits per component while the final image has 64 bits per pixel.
    EXPECT_EQ(converter.editingBitmapInfoForPreview(false), CGBitmapInfo(0x2103));
    EXPECT_EQ(converter.editingBitsPerComponentForPreview(false), 32u);
    // Passing true gives 8 bits per component, the same value the preview path renders at.
    EXPECT_EQ(converter.editingBitsPerComponentForPreview(true), 8u);
    EXPECT_EQ(converter.finalBitmapInfoForPreview(false), CGBitmapInfo(0x1003));
    EXPECT_EQ(converter.finalBitsPerPixelForPreview(false), 64u);
    converter.setImageColorModel(2);
    converter.setImageColorDepth(2);
    EXPECT_EQ(converter.finalBitmapInfoForPreview(false), CGBitmapInfo(0x2103));
    EXPECT_EQ(converter.finalBitsPerPixelForPreview(false), 160u);
    // With true the final size is a quarter of the false size, 40 against 160.
    EXPECT_EQ(converter.finalBitsPerPixelForPreview(true), 40u);
    converter.setImageColorModel(5);
    // Model 5 yields no pixel size and no colour space, so callers have to handle zero and null.
    EXPECT_EQ(converter.finalBitsPerPixelForPreview(false), 0u);
    EXPECT_EQ(converter.finalColorSpaceForPreview(false, CGColorSpace::createWithName(kCGColorSpaceSRGB)), nullptr);

    const auto gray = CGColorSpace::createWithName(kCGColorSpaceGenericGray);
    // Against a gray space the background is a single component near 1.
    const auto white = converter.finalBackgroundColorForPreview(false, gray);
    ASSERT_TRUE(white);
    ASSERT_EQ(white->size(), 1u);
    EXPECT_NEAR((*white)[0], 1.0, 0.01);
}

TEST(ConversionLabels, LibraryLabelsMapToLabelNumbers)
{
    // Labels 0 through 7 map to fixed numbers; 8 and −1 lie outside the table and give no number.
    const std::pair<qint64, std::optional<qint64>> cases[] = {
        {0, 0}, {1, 6}, {2, 7}, {3, 5}, {4, 2}, {5, 4}, {6, 3}, {7, 1}, {8, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto &[label, number] : cases)
        EXPECT_EQ(MCBitmapConverter::labelNumberForLabel(label), number) << label;
}

// Unlike previewBitmap, a file preview is turned upright, scaled down and given the output name
// before the stages see it.
TEST_F(ConversionRun, PreviewOfAFileIsScaledUprightAndRunThroughTheStages)
{
    const QString source = writePhoto(folder, {{kCGImagePropertyOrientation, 6}});
    QSizeF seenSize;
    double seenScale = 0;
    QString seenName;
    converter.addStage(std::make_shared<ScriptedStage>(-1, [&](MCBitmap *bitmap, QVariantMap &metadata, MCError *) {
        seenSize = bitmap->size();
        seenScale = bitmap->scaleX();
        seenName = metadata.value(kMCQuillonDictionaryKey).toMap().value(kMCQuillonFilenameKey).toString();
        return true;
    }));
    QVariantMap properties;
    MCError error;
    auto preview = converter.newPreviewBitmapForFile(*libraryFile(source), QSizeF(2, 3), "out.jpg", &properties, &error);
    ASSERT_TRUE(preview) << error.toString().toStdString();
    // The photo is 6 × 4 as stored, 4 × 6 once turned, and fitting that into 2 × 3 halves each
    // side, which is also where the 0.5 scale below comes from.
    EXPECT_EQ(seenSize, QSizeF(2, 3)); // 6 × 4 stored, shown 4 × 6, fitted into 2 × 3
    EXPECT_DOUBLE_EQ(seenScale, 0.5);
    EXPECT_EQ(seenName, "out.jpg");
    // The preview is 8 bits per component, as in the bitmap preview test above.
    EXPECT_EQ(preview->bitsPerComponent(), 8u);
    EXPECT_EQ(properties.value(kCGImagePropertyOrientation).toInt(), 1);

    // Adding a stage that fails makes the preview return null, and null out-parameters are
    // accepted.
    converter.addStage(std::make_shared<ScriptedStage>(-1, [](MCBitmap *, QVariantMap &, MCError *) { return false; }));
    EXPECT_FALSE(converter.newPreviewBitmapForFile(*libraryFile(source), QSizeF(2, 3), "out.jpg", nullptr, nullptr));
}

namespace {

// A scripted stage with one number in its parameter table, as a preset may fill it.
class NumberedStage : public ScriptedStage
{
public:
    using ScriptedStage::ScriptedStage;
    // The table is static, so the same entry is returned on every call: one Double "amount" with
    // default 0.5 and range 0 to 1.
    const MCStageParameters &parameters() const override
    {
        static const MCStageParameters table = {
            {.name = "amount", .type = MCStageParameterType::Double, .defaultValue = 0.5, .minimum = 0.0, .maximum = 1.0}};
        return table;
    }
};

} // namespace

// Hostile settings and files fail the one file with an error; the next file converts.
TEST_F(ConversionRun, HostileSettingsFailTheFileAndTheBatchGoesOn)
{
    auto file = libraryFile(writePhoto(folder, {}));
    const QString destination = QDir(folder).filePath("out.jpg");
    // After each hostile step, this clears the stages, restores quality and checks that the same
    // file converts again, so no failure leaves state behind.
    auto convertsAgain = [&] {
        converter.setStagesFromArray({});
        converter.setImageQuality(0.8);
        MCError error;
        EXPECT_TRUE(converter.convertFile(*file, destination, &error)) << error.toString().toStdString();
    };

    // Memory running out inside a stage, thrown or refused to a bitmap operation (which notes
    // it and answers NO), is told as memory, not as the stage's settings.
    MCError error;
    for (bool thrown : {true, false}) {
        // Both paths are covered: an exception thrown out of the stage, and a noted out-of-memory
        // followed by false. Either one must be reported as ENOMEM.
        converter.setStagesFromArray({std::make_shared<ScriptedStage>(9, [thrown](MCBitmap *, QVariantMap &, MCError *) -> bool {
            if (thrown)
                throw std::bad_alloc();
            platform::noteOutOfMemory();
            return false;
        })});
        error = MCError();
        EXPECT_FALSE(converter.convertFile(*file, destination, &error)) << thrown;
        EXPECT_TRUE(error.is(MCPOSIXErrorDomain, ENOMEM)) << error.toString().toStdString();
        // The reason and the suggestion are checked joined together, to pin both texts at once.
        EXPECT_EQ(error.localizedFailureReason() + " " + error.localizedRecoverySuggestion(),
                  "There is not enough memory to convert the image. Close other applications, then try again.");
        convertsAgain();
    }

    // A number that is no number never reaches the stage's work.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        auto stage = std::make_shared<NumberedStage>(9);
        stage->setValueForKey("amount", bad);
        converter.setStagesFromArray({stage});
        error = MCError();
        EXPECT_FALSE(converter.convertFile(*file, destination, &error)) << bad;
        EXPECT_TRUE(error.is(MCErrorDomain, 2)) << bad;
        EXPECT_EQ(stage->calls, 0) << bad;
        auto bitmap = workingBitmap();
        EXPECT_FALSE(converter.previewBitmap(bitmap.get(), nullptr, file.get(), nullptr)) << bad;
        convertsAgain();
    }

    // A lossy quality that is no number is refused, not written as the best quality.
    for (double bad : {std::nan(""), HUGE_VAL}) {
        converter.setImageQuality(bad);
        error = MCError();
        EXPECT_FALSE(converter.convertFile(*file, destination, &error)) << bad;
        EXPECT_TRUE(error.is(MCErrorDomain, 1)) << bad;
        convertsAgain();
    }

    // An inner border wider than any picture.
    auto border = std::make_shared<MCConvertAddBorder>();
    border->setBorderPosition(MCConvertAddBorder::Inner);
    border->setValueForKey(MCConvertAddBorder::kBorderLeftInPixelsKey, quint64(1000000000000));
    converter.setStagesFromArray({border});
    error = MCError();
    EXPECT_FALSE(converter.convertFile(*file, destination, &error));
    EXPECT_TRUE(error.is(MCErrorDomain, 2)) << error.toString().toStdString();
    convertsAgain();
}

namespace {

// An EXIF block (a little-endian TIFF structure) whose first directory holds the camera make.
QByteArray exifWithMake(const QByteArray &make)
{
    // TIFF header: "II" marks little-endian, then 42, then the offset 8 of the first directory.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // One directory holds a 2-byte count, one 12-byte entry and a 4-byte next-directory offset,
    // left 0 to mark the last directory.
    QByteArray directory(2 + 12 + 4, '\0');
    qToLittleEndian(quint16(1), directory.data());
    qToLittleEndian(quint16(0x010f), directory.data() + 2); // Make, ASCII
    qToLittleEndian(quint16(2), directory.data() + 4);
    // Count includes the trailing NUL: "First Camera" is 12 characters, so the count is 13.
    qToLittleEndian(quint32(make.size() + 1), directory.data() + 6);
    // The string is placed right after the directory, at 8 + 18 = 26 bytes from the header,
    // because it is longer than four bytes and cannot sit inline.
    qToLittleEndian(quint32(tiff.size() + directory.size()), directory.data() + 10);
    return tiff + directory + make + '\0';
}

} // namespace

// A PNG that carries its EXIF twice in eXIf chunks, before and after its image data (as some
// tools write it), converts to every format with the EXIF of the first chunk.
TEST_F(ConversionRun, PngWithTwoExifChunksTakesTheFirst)
{
    QByteArray pixels(6 * 4 * 3, char(90));
    auto bitmap = MCBitmap::createWithCGImage(
        CGImage::create(6, 4, 8, 24, 18, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaNone, pixels));
    const QString plainPath = QDir(folder).filePath("plain.png");
    ASSERT_TRUE(bitmap->saveAtURL(plainPath, "public.png", {}));
    QFile plainFile(plainPath);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray plain = plainFile.readAll();
    // Backs up from the IEND type to that chunk's length field, so the second eXIf chunk goes just
    // before IEND.
    const qsizetype end = plain.lastIndexOf("IEND") - 4;
    // 33 bytes are the 8-byte PNG signature plus the 25-byte IHDR chunk, so the image data must
    // start after them.
    ASSERT_GT(end, 33);
    const struct
    {
        const char *name;
        QByteArray second; // the make in the second chunk
    } sources[] = {{"same", "First Camera"}, {"different", "Second Camera"}};
    const struct
    {
        quint64 format;
        const char *extension;
    } outputs[] = {{MCImageFormatPNG, "png"}, {MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tif"}};
    for (const auto &s : sources) {
        // The first chunk after the header, the second after the image data.
        const QByteArray png = plain.left(33) + pngChunk("eXIf", exifWithMake("First Camera")) +
                               plain.mid(33, end - 33) + pngChunk("eXIf", exifWithMake(s.second)) + plain.mid(end);
        const QString source = QDir(folder).filePath(QStringLiteral("%1.png").arg(s.name));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        file.close();
        for (const auto &o : outputs) {
            SCOPED_TRACE(testing::Message() << s.name << " to " << o.extension);
            converter.setImageFormat(o.format);
            const QString destination = QDir(folder).filePath(QStringLiteral("%1-out.%2").arg(s.name, o.extension));
            MCError error;
            ASSERT_TRUE(converter.convertFile(*libraryFile(source), destination, &error)) << error.toString().toStdString();
            const Written written = readBack(destination);
            ASSERT_TRUE(written.image);
            EXPECT_EQ(written.image->width(), 6u);
            // The make of the first chunk wins, even when the second names another camera.
            EXPECT_EQ(
                written.properties.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFMake).toString(),
                "First Camera");
            // Each tag once (a PNG holds its EXIF compressed, so it is not counted in its bytes).
            if (o.format != MCImageFormatPNG) {
                QFile out(destination);
                ASSERT_TRUE(out.open(QIODevice::ReadOnly));
                // The make is counted with its NUL, 13 bytes, and must appear exactly once; a
                // second copy would mean both chunks were written.
                EXPECT_EQ(out.readAll().count(QByteArray("First Camera\0", 13)), 1);
            }
        }
    }
}

namespace {

// Returns an empty array when the file cannot be opened, which the callers check.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A multi-picture object as stereo cameras write it: `first` with an APP2 "MPF" segment after
// its APP1 that indexes both pictures (their sizes, and their offsets from the index's own TIFF
// header; the first's is 0), then `second` behind the first's end.
QByteArray multiPictureObject(const QByteArray &first, const QByteArray &second)
{
    // Skips the APP1 segment when there is one: 2 bytes of SOI, 2 of marker and its big-endian
    // length, which includes the length field itself.
    qsizetype at = 2; // after SOI and the APP1 segment when it is there
    if (uchar(first[2]) == 0xFF && uchar(first[3]) == 0xE1)
        at = 4 + qFromBigEndian<quint16>(first.constData() + 4);
    QByteArray index("II*\0\x08\0\0\0", 8);
    // Three 12-byte entries plus count and next offset come to 42 bytes.
    QByteArray directory(2 + 3 * 12 + 4, '\0');
    const auto entry = [&](int i, quint16 tag, quint16 type, quint32 count, quint32 value) {
        qToLittleEndian(tag, directory.data() + 2 + 12 * i);
        qToLittleEndian(type, directory.data() + 4 + 12 * i);
        qToLittleEndian(count, directory.data() + 6 + 12 * i);
        qToLittleEndian(value, directory.data() + 10 + 12 * i);
    };
    qToLittleEndian(quint16(3), directory.data());
    // The four ASCII characters are read as one value so that they are stored inline in their own
    // order.
    entry(0, 0xB000, 7, 4, qFromLittleEndian<quint32>("0100")); // MPFVersion
    entry(1, 0xB001, 4, 1, 2);                                   // NumberOfImages
    // The entry table starts 8 + 42 = 50 bytes from the index's TIFF header and holds 2 × 16
    // bytes.
    entry(2, 0xB002, 7, 32, quint32(8 + directory.size()));      // MPEntry, after the directory
    // Marker 2, length 2, "MPF\0" 4, header 8, directory 42 and entries 32 add up to 90 bytes.
    const qsizetype segment = 2 + 2 + 4 + index.size() + directory.size() + 32;
    // The first picture grows by the inserted segment, so its recorded size includes it.
    const quint32 firstSize = quint32(first.size() + segment);
    // The TIFF header sits at + 8 in the combined file, and the second picture starts at
    // firstSize, so its offset is measured from there.
    const quint32 secondOffset = firstSize - quint32(at + 2 + 2 + 4); // from the index's TIFF header
    QByteArray entries(32, '\0');
    // Each entry is 16 bytes: attribute, size and offset. The first picture's offset stays 0.
    qToLittleEndian(quint32(0x20030000), entries.data()); // representative, baseline primary picture
    qToLittleEndian(firstSize, entries.data() + 4);
    qToLittleEndian(quint32(0x00020002), entries.data() + 16); // a disparity view
    qToLittleEndian(quint32(second.size()), entries.data() + 20);
    qToLittleEndian(secondOffset, entries.data() + 24);
    QByteArray app2("\xFF\xE2\0\0MPF\0", 8);
    // The segment length excludes the 2-byte marker.
    qToBigEndian(quint16(segment - 2), app2.data() + 2);
    app2 += index + directory + entries;
    return first.left(at) + app2 + first.mid(at) + second;
}

} // namespace

// A JPEG saved under a browser's name for it (JFIF), and a stereo camera's multi-picture object
// (MPO), are read, shown, described and converted as JPEGs are: the MPO as its first picture,
// with that picture's metadata, never its second's.
TEST_F(ConversionRun, JpegsUnderOtherNamesConvertAsJpegs)
{
    // Builds metadata with only a camera make, which tells the two pictures apart after
    // conversion.
    const auto made = [](const char *make) {
        return QVariantMap{{kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFMake, make}}}};
    };
    const QByteArray left = contentsOf(writePhoto(folder, made("Left Eye"), "left.jpg"));
    // The mirrored picture has blue on the left, so any pixels from the second picture would fail
    // the colour checks below.
    const QByteArray right = contentsOf(writePhoto(folder, made("Right Eye"), "right.jpg", true));
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    // The JFIF source is the left JPEG byte for byte; only its name differs.
    const std::pair<const char *, QByteArray> sources[] = {{"stereo.mpo", multiPictureObject(left, right)},
                                                           {"saved.jfif", left}};
    converter.setImageFormat(MCImageFormatPNG);
    for (const auto &[name, bytes] : sources) {
        SCOPED_TRACE(name);
        const QString source = QDir(folder).filePath(name);
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const auto makeOf = [](const QVariantMap &properties) {
            return properties.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFMake).toString();
        };
        // Described (the info panel's properties) and shown (a thumbnail made from the picture).
        EXPECT_EQ(makeOf(MCImageLoader::metadataFromImageAtURL(source).value_or(QVariantMap())), "Left Eye");
        MCThumbnailReadingOptions options;
        options.createThumbnailFromImageAlways = true;
        // Forces a thumbnail to be made from the picture itself, at most 3 pixels on its long
        // side.
        options.thumbnailMaxPixelSize = 3;
        EXPECT_TRUE(MCImageLoader::newThumbnailWithURL(source, &options, nullptr));
        // Converted: red on the left as in the first picture, with its make.
        const QString destination = QDir(folder).filePath(QStringLiteral("%1.png").arg(name));
        MCError error;
        ASSERT_TRUE(converter.convertFile(*libraryFile(source), destination, &error)) << error.toString().toStdString();
        const Written written = readBack(destination);
        ASSERT_TRUE(written.image);
        ASSERT_EQ(written.image->width(), 6u);
        const size_t channels = written.image->bitsPerPixel() / 8;
        const uint8_t *row = written.image->row(1);
        // Pixel 0 of row 1 must be red and pixel 5 blue, as in the first picture.
        EXPECT_GT(row[0], 200);
        EXPECT_LT(row[2], 60);
        EXPECT_LT(row[5 * channels], 60);
        EXPECT_GT(row[5 * channels + 2], 200);
        EXPECT_EQ(makeOf(written.properties), "Left Eye");
    }
}

// A FIFO named like a photo and a link to an endless device are refused at once, with an
// error that says why, instead of blocking the worker or reading until memory runs out.
TEST_F(ConversionRun, FilesThatAreNotRegularAreRefused)
{
    const QString fifo = QDir(folder).filePath("pipe.jpg");
    // A FIFO named like a JPEG. Opening it for reading could wait for a writer, so the converter
    // has to refuse it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = QDir(folder).filePath("zero.jpg");
    // A symbolic link to a device that never ends, also named like a JPEG.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    for (const QString &path : {fifo, zero}) {
        MCError error;
        EXPECT_FALSE(converter.convertFile(*libraryFile(path), QDir(folder).filePath("out.jpg"), &error));
        // Both are reported with MCFileReadUnknownError and a failure reason saying that the path
        // is not a regular file.
        EXPECT_TRUE(error.is(MCCocoaErrorDomain, MCFileReadUnknownError)) << error.toString().toStdString();
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("Could not load an image from “%1”.").arg(QFileInfo(path).fileName()));
        EXPECT_TRUE(error.localizedFailureReason().contains("not a regular file")) << error.toString().toStdString();
    }
}

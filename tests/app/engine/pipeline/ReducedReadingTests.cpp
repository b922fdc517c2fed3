// A run whose stages make the photo smaller may decode it at reduced size: what the stage list
// allows, and that the result has exactly the predicted size and the pixels of the full-size
// path.
#include "PipelineTestSupport.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/stages/MCConvertResolution.h"
#include "app/stages/MCConvertScale.h"
#include "app/stages/MCConvertSharpness.h"
#include "halvard/imageio/MCImage.h"
#include "halvard/imageio/MCImageLoader.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

using namespace pipelinetest;

namespace {

// A stage that only looks: it edits no pixels, so a run may read reduced before it.
class ProbeStage : public ScriptedStage
{
public:
    using ScriptedStage::ScriptedStage;
    PixelNeed pixelNeed() const override { return PixelNeed::LeavesPixels; }
};

std::shared_ptr<MCConvertScale> scaleStage(MCConvertScale::Mode mode, double value)
{
    auto stage = std::make_shared<MCConvertScale>();
    stage->parameterValues();
    stage->setScaleMode(mode);
    if (mode == MCConvertScale::ByPercent)
        stage->setScaleInPercentage(value);
    else if (mode == MCConvertScale::Megapixels)
        stage->setScaleToMegapixels(value);
    else
        stage->setScaleToEdge(value);
    return stage;
}

std::shared_ptr<MCConvertScaleToSize> boxStage(quint64 side1, quint64 side2, quint64 behavior)
{
    auto stage = std::make_shared<MCConvertScaleToSize>();
    stage->parameterValues();
    stage->setSide1(side1);
    stage->setSide2(side2);
    stage->setScaleToSizeBehavior(behavior);
    return stage;
}

std::shared_ptr<MCConvertSharpness> sharpnessStage(double amount, bool active = true)
{
    auto stage = std::make_shared<MCConvertSharpness>();
    stage->parameterValues();
    stage->setSharpness(amount);
    stage->setActive(active);
    return stage;
}

// A photo with detail at every scale: smooth gradients, fine stripes that a careless reduction
// would alias, and hard edges; written as a high-quality JPEG with the orientation given.
QString writeDetailedPhoto(const QString &path, int width, int height, int orientation)
{
    QByteArray data(width * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar *p = reinterpret_cast<uchar *>(data.data()) + (y * width + x) * 4;
            const double stripes = 0.5 + 0.5 * std::sin(x * 0.9 + y * 0.35);
            const bool block = ((x / 97) + (y / 61)) % 2 == 0;
            p[0] = uchar(std::lround(255.0 * x / width * 0.7 + 60 * stripes));
            p[1] = uchar(block ? 200 : 40);
            p[2] = uchar(std::lround(255.0 * y / height * 0.6 + 90 * std::sin(x * 0.02) * std::sin(x * 0.02)));
            p[3] = 255;
        }
    auto bitmap = MCBitmap::createWithCGImage(CGImage::create(size_t(width), size_t(height), 8, 32, size_t(width) * 4,
                                                              CGColorSpace::createWithName(kCGColorSpaceSRGB),
                                                              kCGImageAlphaLast, data));
    EXPECT_TRUE(bitmap->convertToBitmapInfo(kCGImageAlphaNone, 8, {1, 1, 1}));
    EXPECT_TRUE(bitmap->saveAtURL(
        path, "public.jpeg",
        {{kCGImagePropertyOrientation, orientation}, {kCGImageDestinationLossyCompressionQuality, 0.95}}));
    return path;
}

std::shared_ptr<MCFile> libraryFile(const QString &path)
{
    auto file = MCFile::fileWithID(11);
    file->setFilePath(path);
    file->setFileName(QFileInfo(path).fileName());
    return file;
}

// Peak signal-to-noise ratio of two 8-bit images of one size and layout, in dB.
double psnr(const CGImageRef &a, const CGImageRef &b)
{
    double sum = 0;
    size_t count = 0;
    const size_t bytes = a->width() * (a->bitsPerPixel() / 8);
    for (size_t y = 0; y < a->height(); ++y) {
        const uint8_t *p = a->row(y), *q = b->row(y);
        for (size_t i = 0; i < bytes; ++i, ++count) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

} // namespace

// The side a run reads follows the first stage that touches the pixels.
TEST(ReducedReading, TheFirstStageThatTouchesThePixelsDecidesTheSide)
{
    auto defaults = makeDefaults();
    const QVariantMap landscape{{kCGImagePropertyPixelWidth, 5184}, {kCGImagePropertyPixelHeight, 3456}};
    QVariantMap turned = landscape;
    turned.insert(kCGImagePropertyOrientation, 6);
    auto resolution = std::make_shared<MCConvertResolution>();
    resolution->parameterValues();
    struct Case
    {
        const char *name;
        QList<MCConvertStageRef> stages;
        QVariantMap properties;
        bool upright;
        quint64 side;
    };
    const std::vector<Case> cases = {
        {"no stages", {}, landscape, true, 0},
        // 1600 × 1067: the height's rounding asks for a little more than 1600 / 5184 of the photo.
        {"fit the longer side", {scaleStage(MCConvertScale::LongerSide, 1600)}, landscape, true, 3201},
        {"a metadata stage first", {resolution, scaleStage(MCConvertScale::LongerSide, 1600)}, landscape, true, 3201},
        {"sharpened first", {sharpnessStage(0.5), scaleStage(MCConvertScale::LongerSide, 1600)}, landscape, true, 0},
        {"inactive stage first", {sharpnessStage(0.5, false), scaleStage(MCConvertScale::LongerSide, 1600)}, landscape,
         true, 3201},
        {"enlarged", {scaleStage(MCConvertScale::ByPercent, 200)}, landscape, true, 0},
        {"no smaller", {scaleStage(MCConvertScale::ByPercent, 100)}, landscape, true, 0},
        // Twice what the resampler makes. Upright 3456 × 5184: the shorter side 3456 becomes
        // 1000, so the longer 1500.
        {"turned upright", {scaleStage(MCConvertScale::ShorterSide, 1000)}, turned, true, 3000},
        {"left as stored", {scaleStage(MCConvertScale::ShorterSide, 1000)}, turned, false, 3000},
        // Filling a box scales by the larger ratio, 1000 / 3456.
        {"filling a box", {boxStage(1000, 1000, 1)}, landscape, true, 3000},
        {"no pixel size", {scaleStage(MCConvertScale::LongerSide, 1600)}, QVariantMap(), true, 0},
    };
    for (const Case &c : cases) {
        MCBitmapConverter converter(defaults.get());
        converter.setStagesFromArray(c.stages);
        EXPECT_EQ(converter.reducedReadingSideForProperties(c.properties, c.upright), c.side) << c.name;
    }
}

// The reduced path gives exactly the predicted size and the full-size path's pixels: each case
// runs once as it is (read reduced) and once behind a stage that needs the full size.
TEST(ReducedReading, ResultMatchesTheFullSizePath)
{
    auto defaults = makeDefaults();
    const QString folder = testsupport::makeTemporaryFolder("reduced");
    struct Case
    {
        const char *name;
        int width, height, orientation;
        std::function<MCConvertStageRef()> resize;
        bool reduced; // whether the decoder can reduce the photo onto whole pixels
    };
    const std::vector<Case> cases = {
        {"longer side", 1536, 1024, 1, [] { return scaleStage(MCConvertScale::LongerSide, 300); }, true},
        {"turned, shorter side", 1536, 1024, 6, [] { return scaleStage(MCConvertScale::ShorterSide, 250); }, true},
        {"megapixels", 1528, 1020, 3, [] { return scaleStage(MCConvertScale::Megapixels, 0.07); }, true},
        {"box filled", 1536, 1024, 8, [] { return boxStage(320, 200, 1); }, true},
        {"box fitted", 1536, 1016, 1, [] { return boxStage(333, 301, 0); }, true},
        // Odd sides: no eighth maps them onto whole pixels, so the photo is read in full.
        {"odd sides", 1531, 1021, 1, [] { return scaleStage(MCConvertScale::LongerSide, 300); }, false},
    };
    for (const Case &c : cases) {
        const int width = c.width, height = c.height;
        const QString source = writeDetailedPhoto(QDir(folder).filePath(QStringLiteral("%1.jpg").arg(c.name)), width,
                                                  height, c.orientation);
        CGImageRef results[2];
        QSizeF seen[2];
        bool seenReduced[2] = {false, false};
        for (int full = 0; full < 2; ++full) {
            MCBitmapConverter converter(defaults.get());
            converter.setImageFormat(4); // PNG: the pixels as the stages left them
            QList<MCConvertStageRef> stages;
            if (full)
                stages << std::make_shared<ScriptedStage>(); // needs the full size
            stages << std::make_shared<ProbeStage>(-1, [&](MCBitmap *bitmap, QVariantMap &, MCError *) {
                seen[full] = bitmap->size();
                seenReduced[full] = bitmap->isReducedForRun();
                return true;
            });
            stages << c.resize() << sharpnessStage(0.25);
            converter.setStagesFromArray(stages);
            const QString output = QDir(folder).filePath(QStringLiteral("%1 %2.png").arg(c.name).arg(full));
            MCError error;
            ASSERT_TRUE(converter.convertFile(*libraryFile(source), output, &error)) << error.toString().toStdString();
            results[full] = MCImageLoader::newImageWithURL(output);
            ASSERT_TRUE(results[full]) << c.name;
            const QSizeF predicted = converter.sizeForOriginalSize(QSizeF(width, height), quint64(c.orientation));
            EXPECT_EQ(QSizeF(results[full]->width(), results[full]->height()), predicted) << c.name << " " << full;
        }
        EXPECT_EQ(seenReduced[0], c.reduced) << c.name;
        EXPECT_FALSE(seenReduced[1]) << c.name;
        if (c.reduced) {
            EXPECT_LT(seen[0].width() * seen[0].height(), 0.5 * seen[1].width() * seen[1].height()) << c.name;
        }
        EXPECT_GE(psnr(results[0], results[1]), 40.0) << c.name;
    }
}

// An upright photo going into 8-bit planes is decoded a band of rows at a time straight into
// them: the planes hold the very bytes the whole decode places, at full and at reduced size.
// Rows that turn out truncated give no bitmap, and a run on such a file fails with the same
// message as one that reads the photo whole.
TEST(ReducedReading, RowsArePlacedAsTheWholeDecodePlacesThem)
{
    const QString folder = testsupport::makeTemporaryFolder("rows");
    const QString path = writeDetailedPhoto(QDir(folder).filePath(QStringLiteral("photo.jpg")), 1536, 1024, 1);
    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    for (const qint64 side : {qint64(0), qint64(700), qint64(300)}) {
        SCOPED_TRACE(side);
        QVariantMap options;
        if (side > 0)
            options.insert(kMCImageSourceDecodeMinimumPixelSize, side);
        const CGImageRef image = source->createImageAtIndex(0, options);
        const std::unique_ptr<platform::ImageRowReader> rows = source->createReducedRowReaderAtIndex(0, size_t(side));
        ASSERT_TRUE(image && rows);
        EXPECT_EQ(rows->width(), image->width());
        EXPECT_EQ(rows->height(), image->height());
        auto whole = MCBitmap::create(MCImage::create(image), image->colorSpace(), kCGImageAlphaLast, 8, 32,
                                      QSizeF(0, 0), 0, false, false, true);
        auto placed = MCBitmap::createWithRows(*rows, image->colorSpace(), kCGImageAlphaLast, 8, 32, true);
        ASSERT_TRUE(whole && placed);
        for (size_t k = 0; k < 4; ++k) {
            const vImage_Buffer &a = whole->imageChannels()[k], &b = placed->imageChannels()[k];
            ASSERT_TRUE(a.data && b.data) << k;
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            for (size_t y = 0; y < a.height; ++y)
                ASSERT_EQ(std::memcmp(static_cast<const uint8_t *>(a.data) + y * a.rowBytes,
                                      static_cast<const uint8_t *>(b.data) + y * b.rowBytes, a.width),
                          0)
                    << "plane " << k << " row " << y;
        }
    }

    // Cut off halfway: the header reads, the rows do not.
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = QDir(folder).filePath(QStringLiteral("cut.jpg"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    const CGImageSourceRef cutSource = CGImageSource::createWithURL(cut);
    ASSERT_TRUE(cutSource);
    const std::unique_ptr<platform::ImageRowReader> cutRows = cutSource->createReducedRowReaderAtIndex(0, 300);
    ASSERT_TRUE(cutRows);
    EXPECT_FALSE(MCBitmap::createWithRows(*cutRows, cutRows->colorSpace(), kCGImageAlphaLast, 8, 32, true));
    auto defaults = makeDefaults();
    QString messages[2];
    for (int planes = 0; planes < 2; ++planes) {
        MCBitmapConverter converter(defaults.get());
        QList<MCConvertStageRef> stages;
        if (planes)
            stages << scaleStage(MCConvertScale::LongerSide, 300);
        converter.setStagesFromArray(stages);
        MCError error;
        EXPECT_FALSE(converter.convertFile(*libraryFile(cut), QDir(folder).filePath(QStringLiteral("out %1.jpg").arg(planes)),
                                           &error));
        messages[planes] = error.toString();
    }
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_EQ(messages[1], messages[0]);
}

// A run whose first stage only resamples makes its bitmap at that stage's size while the rows
// are decoded: the bitmap is the one the stage makes of the decoded planes, bit for bit, and
// the written photo the one of a run where a stage before it keeps the rows from being
// resampled as they come.
TEST(ReducedReading, ResamplingWhileDecodingGivesTheStagesPixels)
{
    auto defaults = makeDefaults();
    const QString folder = testsupport::makeTemporaryFolder("resampled");
    struct Case
    {
        const char *name;
        int width, height, orientation;
        bool upright; // the run turns the pixels by the orientation
        std::function<MCConvertStageRef()> resize;
        bool streams = true; // the rows are resampled as they come
    };
    const std::vector<Case> cases = {
        {"longer side", 1536, 1024, 1, true, [] { return scaleStage(MCConvertScale::LongerSide, 300); }},
        {"percent", 1536, 1024, 1, true, [] { return scaleStage(MCConvertScale::ByPercent, 37); }},
        {"megapixels, left as stored", 1528, 1020, 6, false,
         [] { return scaleStage(MCConvertScale::Megapixels, 0.07); }},
        // Odd sides: read in full, then resampled as the rows come.
        {"odd sides", 1531, 1021, 1, true, [] { return scaleStage(MCConvertScale::LongerSide, 700); }},
        {"enlarged", 301, 203, 1, true, [] { return scaleStage(MCConvertScale::ByPercent, 160); }},
        // Too large a reduction to stream: the rows are placed whole and the stage resamples.
        {"odd sides, to under a quarter", 1531, 1021, 1, true,
         [] { return scaleStage(MCConvertScale::LongerSide, 100); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setBool(c.upright, kMCShouldAutorotateKey);
        const QString source = writeDetailedPhoto(QDir(folder).filePath(QStringLiteral("%1.jpg").arg(c.name)),
                                                  c.width, c.height, c.orientation);
        const std::shared_ptr<MCFile> file = libraryFile(source);
        CGImageRef results[2];
        for (int behind = 0; behind < 2; ++behind) {
            MCBitmapConverter converter(defaults.get());
            converter.setImageFormat(4); // PNG: the pixels as the stages left them
            QList<MCConvertStageRef> stages;
            if (behind)
                stages << std::make_shared<ProbeStage>(); // looks only, yet runs first
            stages << c.resize() << sharpnessStage(0.25);
            converter.setStagesFromArray(stages);

            MCBitmapConverter::DecodedFile decoded;
            MCError error;
            ASSERT_TRUE(converter.decodeFile(*file, QStringLiteral("out.png"), &decoded, &error));
            EXPECT_EQ(decoded.bitmap->isResampledForRun(), !behind && c.streams);
            if (!behind && c.streams) {
                // The bitmap is what the stage makes of the planes the rows give.
                MCBitmapConverter planesOnly(defaults.get());
                planesOnly.setStagesFromArray({std::make_shared<ProbeStage>(), c.resize()});
                MCBitmapConverter::DecodedFile planes;
                ASSERT_TRUE(planesOnly.decodeFile(*file, QStringLiteral("out.png"), &planes, &error));
                ASSERT_FALSE(planes.bitmap->isResampledForRun());
                QVariantMap properties = planes.properties;
                ASSERT_TRUE(c.resize()->convertBitmap(planes.bitmap.get(), properties, file.get(), &error));
                ASSERT_EQ(planes.bitmap->size(), decoded.bitmap->size());
                for (size_t k = 0; k < 4; ++k) {
                    const vImage_Buffer &a = planes.bitmap->imageChannels()[k];
                    const vImage_Buffer &b = decoded.bitmap->imageChannels()[k];
                    for (size_t y = 0; y < a.height; ++y)
                        ASSERT_EQ(std::memcmp(static_cast<const uint8_t *>(a.data) + y * a.rowBytes,
                                              static_cast<const uint8_t *>(b.data) + y * b.rowBytes, a.width),
                                  0)
                            << "plane " << k << " row " << y;
                }
            }
            const QString output = QDir(folder).filePath(QStringLiteral("%1 %2.png").arg(c.name).arg(behind));
            ASSERT_TRUE(converter.convertDecodedFile(*file, std::move(decoded), output, &error))
                << error.toString().toStdString();
            results[behind] = MCImageLoader::newImageWithURL(output);
            ASSERT_TRUE(results[behind]);
        }
        ASSERT_EQ(results[0]->width(), results[1]->width());
        ASSERT_EQ(results[0]->height(), results[1]->height());
        EXPECT_EQ(psnr(results[0], results[1]), 99.0); // identical
    }
    defaults->setBool(true, kMCShouldAutorotateKey);
}

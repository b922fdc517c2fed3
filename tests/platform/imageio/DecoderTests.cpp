#include "tests/platform/imageio/DecoderFixtures.h"
#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/platform/imageio/LargestAllocation.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageProperties.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>

#include <libheif/heif.h>

#include <sys/stat.h>
#include <tiff.h>

#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using fixtures::pixel8;

struct FormatCase
{
    const char *name;           // file name; its extension tells convert the format
    QStringList arguments;      // convert arguments before the output name
    const char *type;
    const char *model;
    int depth;
    bool alpha;
    bool isFloat;
    std::vector<int> firstPixel; // 8-bit components at (0, 0), colour then alpha
    int tolerance;
};

const QStringList kOrange = {"-size", "24x16", "xc:rgb(200,100,50)", "-depth", "8"};
const QStringList kHalfOrange = {"-size", "24x16", "xc:rgba(200,100,50,0.5)", "-depth", "8"};

QStringList with(const QStringList &base, const QStringList &more) { return base + more; }

// How a case reads in test names and failures: its file, colour model and depth.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name << ", " << c.model << ' ' << c.depth << "-bit" << (c.isFloat ? " float" : "")
        << (c.alpha ? " with alpha" : "");
}

class DecoderFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(DecoderFormats, DecodesInTheFilesOwnModelAndDepth)
{
    REQUIRE_IMAGE_TOOLS();
    const FormatCase &c = GetParam();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("formats"));
    const QString path = fixtures::make(folder, QString::fromLatin1(c.name), c.arguments);
    ASSERT_FALSE(path.isEmpty()) << "convert could not write " << c.name;

    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->status(), kCGImageStatusComplete);
    EXPECT_EQ(source->type(), QString::fromLatin1(c.type));
    ASSERT_GE(source->count(), 1u);

    const QVariantMap properties = source->copyPropertiesAtIndex(0);
    EXPECT_EQ(properties.value(kCGImagePropertyPixelWidth).toInt(), 24);
    EXPECT_EQ(properties.value(kCGImagePropertyPixelHeight).toInt(), 16);
    EXPECT_EQ(properties.value(kCGImagePropertyDepth).toInt(), c.depth);
    EXPECT_EQ(properties.value(kCGImagePropertyColorModel).toString(), QString::fromLatin1(c.model));
    EXPECT_EQ(properties.value(kCGImagePropertyHasAlpha).toBool(), c.alpha);
    EXPECT_EQ(properties.value(kCGImagePropertyIsFloat).toBool(), c.isFloat);

    const CGImageRef image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 24u);
    EXPECT_EQ(image->height(), 16u);
    EXPECT_EQ(image->bitsPerComponent(), size_t(c.depth));
    EXPECT_EQ(image->isFloat(), c.isFloat);
    EXPECT_EQ(CGImageAlphaInfoHasAlpha(image->alphaInfo()), c.alpha);
    const auto got = pixel8(image, 0, 0);
    ASSERT_EQ(got.size(), c.firstPixel.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.firstPixel[i], c.tolerance) << "component " << i;

    // Another look at the same bytes, through memory instead of the file.
    const CGImageSourceRef fromData = CGImageSource::createWithData(fixtures::read(path));
    ASSERT_TRUE(fromData->createImageAtIndex(0));
}

// The CMYK values are ImageMagick's naive separation of (200, 100, 50): no cyan, half magenta,
// three quarters yellow, 22% black. ImageMagick's Lab for it is L 53.7, a +36, b +45.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecoderFormats,
    ::testing::Values(
        FormatCase{"rgb.jpg", kOrange, "public.jpeg", "RGB", 8, false, false, {200, 100, 50}, 6},
        FormatCase{"gray.jpg", with(kOrange, {"-colorspace", "Gray"}), "public.jpeg", "Gray", 8, false, false, {120}, 10},
        FormatCase{"cmyk.jpg", with(kOrange, {"-colorspace", "CMYK"}), "public.jpeg", "CMYK", 8, false, false,
                   {0, 128, 191, 55}, 6},
        FormatCase{"rgb.png", kOrange, "public.png", "RGB", 8, false, false, {200, 100, 50}, 0},
        FormatCase{"rgb16.png", with(kOrange, {"-depth", "16", "-define", "png:bit-depth=16"}), "public.png", "RGB", 16, false, false, {200, 100, 50}, 0},
        FormatCase{"alpha.png", kHalfOrange, "public.png", "RGB", 8, true, false, {200, 100, 50, 128}, 1},
        FormatCase{"palette.png", with(kOrange, {"-colors", "4"}), "public.png", "RGB", 8, false, false, {200, 100, 50}, 0},
        FormatCase{"rgb.tif", with(kOrange, {"-compress", "lzw"}), "public.tiff", "RGB", 8, false, false, {200, 100, 50}, 0},
        FormatCase{"rgb16.tif", with(kOrange, {"-depth", "16", "-compress", "zip"}), "public.tiff", "RGB", 16, false,
                   false, {200, 100, 50}, 0},
        FormatCase{"cmyk.tif", with(kOrange, {"-colorspace", "CMYK"}), "public.tiff", "CMYK", 8, false, false,
                   {0, 128, 191, 55}, 2},
        FormatCase{"lab.tif", with(kOrange, {"-colorspace", "Lab"}), "public.tiff", "Lab", 8, false, false,
                   {137, 164, 173}, 2},
        FormatCase{"alpha.tif", kHalfOrange, "public.tiff", "RGB", 8, true, false, {200, 100, 50, 128}, 1},
        // Stored as ink (0 is white): the samples are inverted, not taken as they are (ImageMagick
        // stores gray 118 as 118 under this tag, which means 255 - 118).
        FormatCase{"miniswhite16.tif", with(kOrange, {"-colorspace", "Gray", "-depth", "16", "-define",
                                                      "quantum:polarity=min-is-white"}),
                   "public.tiff", "Gray", 16, false, false, {137}, 2},
        FormatCase{"planar-tiled.tif", with(kOrange, {"-interlace", "plane", "-define", "tiff:tile-geometry=16x16"}),
                   "public.tiff", "RGB", 8, false, false, {200, 100, 50}, 0},
        FormatCase{"jpeg.tif", with(kOrange, {"-compress", "jpeg"}), "public.tiff", "RGB", 8, false, false,
                   {200, 100, 50}, 6},
        FormatCase{"image.gif", kOrange, "com.compuserve.gif", "RGB", 8, false, false, {200, 100, 50}, 0},
        FormatCase{"image.bmp", with(kOrange, {"-type", "TrueColor"}), "com.microsoft.bmp", "RGB", 8, false, false,
                   {200, 100, 50}, 0},
        FormatCase{"image.webp", with(kOrange, {"-quality", "95"}), "org.webmproject.webp", "RGB", 8, false, false,
                   {200, 100, 50}, 8},
        FormatCase{"alpha.webp", with(kHalfOrange, {"-define", "webp:lossless=true"}), "org.webmproject.webp", "RGB", 8,
                   true, false, {200, 100, 50, 128}, 1},
        FormatCase{"image.heic", with(kOrange, {"-quality", "95"}), "public.heic", "RGB", 8, false, false,
                   {200, 100, 50}, 10},
        FormatCase{"image.avif", with(kOrange, {"-quality", "95"}), "public.avif", "RGB", 8, false, false,
                   {200, 100, 50}, 10},
        FormatCase{"image.jp2", with(kOrange, {"-quality", "0"}), "public.jpeg-2000", "RGB", 8, false, false,
                   {200, 100, 50}, 2},
        FormatCase{"image16.jp2", with(kOrange, {"-depth", "16"}), "public.jpeg-2000", "RGB", 16, false, false,
                   {200, 100, 50}, 2},
        // Through Qt's readers and image plug-ins.
        FormatCase{"image.ppm", kOrange, "public.pbm", "RGB", 8, false, false, {200, 100, 50}, 0},
        FormatCase{"gray.pgm", with(kOrange, {"-colorspace", "Gray"}), "public.pbm", "Gray", 8, false, false, {120},
                   10},
        FormatCase{"image.ico", kOrange, "com.microsoft.ico", "RGB", 8, true, false, {200, 100, 50, 255}, 0},
        // Targa, read by our own decoder.
        FormatCase{"image.tga", kOrange, "com.truevision.tga-image", "RGB", 8, false, false, {200, 100, 50}, 0},
        FormatCase{"rle.tga", with(kOrange, {"-compress", "RLE"}), "com.truevision.tga-image", "RGB", 8, false, false,
                   {200, 100, 50}, 0},
        FormatCase{"alpha.tga", kHalfOrange, "com.truevision.tga-image", "RGB", 8, true, false,
                   {200, 100, 50, 128}, 1},
        FormatCase{"gray.tga", with(kOrange, {"-colorspace", "Gray"}), "com.truevision.tga-image", "Gray", 8, false,
                   false, {120}, 10},
        FormatCase{"palette.tga", with(kOrange, {"-type", "Palette"}), "com.truevision.tga-image", "RGB", 8, false,
                   false, {200, 100, 50}, 0},
        // SGI, read by our own decoder: stored as is and run-length encoded, 8 and 16 bits.
        FormatCase{"image.sgi", with(kOrange, {"-compress", "None"}), "com.sgi.sgi-image", "RGB", 8, false, false,
                   {200, 100, 50}, 0},
        FormatCase{"rle.sgi", with(kOrange, {"-compress", "RLE"}), "com.sgi.sgi-image", "RGB", 8, false, false,
                   {200, 100, 50}, 0},
        FormatCase{"alpha.sgi", with(kHalfOrange, {"-compress", "RLE"}), "com.sgi.sgi-image", "RGB", 8, true, false,
                   {200, 100, 50, 128}, 1},
        FormatCase{"gray.sgi", with(kOrange, {"-colorspace", "Gray"}), "com.sgi.sgi-image", "Gray", 8, false, false,
                   {120}, 10},
        FormatCase{"rgb16.sgi", with(kOrange, {"-depth", "16", "-compress", "RLE"}), "com.sgi.sgi-image", "RGB", 16,
                   false, false, {200, 100, 50}, 0}),
    [](const ::testing::TestParamInfo<FormatCase> &info) {
        QString name = QString::fromLatin1(info.param.name);
        return name.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
    });

TEST(DecoderContent, FormatComesFromContentNotName)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("content"));
    const QString png = fixtures::make(folder, QStringLiteral("image.png"), kOrange);
    const QString misnamed = folder + QStringLiteral("/actually-png.jpg");
    ASSERT_TRUE(QFile::copy(png, misnamed));
    const CGImageSourceRef source = CGImageSource::createWithURL(misnamed);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), QStringLiteral("public.png"));
    EXPECT_TRUE(source->createImageAtIndex(0));
}

TEST(DecoderContent, UnreadablePathsGiveNoSource)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("missing"));
    EXPECT_FALSE(CGImageSource::createWithURL(folder + QStringLiteral("/nothing.jpg")));
    EXPECT_FALSE(CGImageSource::createWithURL(folder));
    EXPECT_FALSE(CGImageSource::createWithURL(QString()));
}

// A PNG source holds its own copy of the file: another program truncating the photo while it
// is decoded leaves the decoded image intact (a mapped file would end the process with SIGBUS).
TEST(DecoderContent, FileTruncatedAfterOpeningStillDecodes)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("truncated-later"));
    const QString path = folder + QStringLiteral("/photo.png");
    QImage picture(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, y, (x * y) & 255)); // little to compress: several pages
    ASSERT_TRUE(picture.save(path));
    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    QFile file(path);
    ASSERT_TRUE(file.resize(0));
    const CGImageRef image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 256u);
}

// The rows of `image` packed, for comparing two decodes byte for byte.
QByteArray packedRows(const CGImageRef &image)
{
    QByteArray packed;
    if (!image)
        return packed;
    const size_t rowBytes = image->width() * image->bitsPerPixel() / 8;
    for (size_t y = 0; y < image->height(); ++y)
        packed.append(reinterpret_cast<const char *>(image->row(y)), qsizetype(rowBytes));
    return packed;
}

QByteArray packedRows(platform::ImageRowReader &rows)
{
    QByteArray packed(qsizetype(rows.width() * rows.components() * rows.height()), '\0');
    if (!rows.readRows(reinterpret_cast<uint8_t *>(packed.data()), rows.width() * rows.components(), rows.height()))
        return {};
    return packed;
}

// A JPEG of `width` × `height` pixels that hardly compresses: its scan is many times the
// piece the decoder reads from the file at once.
QString noisyJpeg(const QString &path, int width, int height, quint32 seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            picture.setPixel(x, y, qRgb(x & 255, int(state >> 24), (y + int(state >> 16)) & 255));
        }
    return picture.save(path, "JPEG", 95) ? path : QString();
}

// Of a JPEG file only the segments before the scan are held in memory; the decoder reads the
// scan from the file as it goes. What it decodes, whole, reduced or row by row, is what the
// whole file in memory gives; the file it reads is the one that was opened, even when another
// takes its name meanwhile; and one cut short meanwhile is damaged, never a crash.
TEST(DecoderContent, AJpegIsDecodedFromItsFileAsItIsRead)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("jpeg-from-file"));
    const QString path = noisyJpeg(folder + QStringLiteral("/photo.jpg"), 800, 600, 1);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = fixtures::read(path);
    ASSERT_GT(bytes.size(), 4 * 64 * 1024);
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size(); };
    const qsizetype filesOpenBefore = openFiles();
    {
        const CGImageSourceRef inMemory = CGImageSource::createWithData(bytes);
        const CGImageSourceRef fromFile = CGImageSource::createWithURL(path);
        ASSERT_TRUE(inMemory && fromFile);
        EXPECT_EQ(fromFile->copyProperties().value(kCGImagePropertyFileSize).toLongLong(), bytes.size());

        const QVariantMap reduced{{kMCImageSourceDecodeMinimumPixelSize, 400}};
        const QByteArray whole = packedRows(inMemory->createImageAtIndex(0));
        const QByteArray half = packedRows(inMemory->createImageAtIndex(0, reduced));
        ASSERT_EQ(whole.size(), 800 * 600 * 3);
        ASSERT_EQ(half.size(), 400 * 300 * 3);
        EXPECT_EQ(packedRows(fromFile->createImageAtIndex(0)), whole);
        EXPECT_EQ(packedRows(fromFile->createImageAtIndex(0, reduced)), half);
        std::unique_ptr<platform::ImageRowReader> rows = fromFile->createReducedRowReaderAtIndex(0, 400);
        ASSERT_TRUE(rows);
        EXPECT_EQ(packedRows(*rows), half);

        // Another photo put under the name, as an editor that saves safely does.
        const QString other = noisyJpeg(folder + QStringLiteral("/other.jpg"), 800, 600, 2);
        ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        EXPECT_EQ(packedRows(fromFile->createImageAtIndex(0)), whole);

        // The file cut short while it is open: from a new source, and while a row reader reads.
        const CGImageSourceRef cut = CGImageSource::createWithURL(path);
        ASSERT_TRUE(cut);
        std::unique_ptr<platform::ImageRowReader> cutRows = cut->createReducedRowReaderAtIndex(0, 0);
        ASSERT_TRUE(cutRows);
        QFile file(path);
        ASSERT_TRUE(file.resize(file.size() / 2));
        EXPECT_FALSE(cut->createImageAtIndex(0));
        EXPECT_TRUE(cut->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged));
        EXPECT_TRUE(packedRows(*cutRows).isEmpty());
    }
    // The file stays open only while a source or a reader of it lives.
    EXPECT_EQ(openFiles(), filesOpenBefore);
}

// A FIFO under a photo's name gives no source at once instead of blocking until a writer comes;
// a link to an endless device gives none instead of reading until memory runs out. A link to
// a photo is followed.
TEST(DecoderContent, OnlyRegularFilesAreRead)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("not-regular"));
    const QString fifo = folder + QStringLiteral("/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = folder + QStringLiteral("/zero.jpg");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString photo = folder + QStringLiteral("/photo.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(photo));
    const QString link = folder + QStringLiteral("/link.png");
    ASSERT_TRUE(QFile::link(photo, link));

    EXPECT_FALSE(CGImageSource::createWithURL(fifo));
    EXPECT_FALSE(CGImageSource::createWithURL(zero));
    EXPECT_FALSE(CGImageSource::createWithURL(QStringLiteral("/dev/null")));
    const CGImageSourceRef linked = CGImageSource::createWithURL(link);
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->createImageAtIndex(0));
}

TEST(DecoderContent, MultiPageTiffCountsEveryPage)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("pages"));
    const QString path = fixtures::make(folder, QStringLiteral("pages.tif"),
                                        {"-size", "24x16", "xc:red", "-size", "10x8", "xc:blue"});
    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    ASSERT_EQ(source->count(), 2u);
    EXPECT_EQ(source->copyPropertiesAtIndex(1).value(kCGImagePropertyPixelWidth).toInt(), 10);
    const CGImageRef second = source->createImageAtIndex(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(pixel8(second, 0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_FALSE(source->createImageAtIndex(2));
    EXPECT_TRUE(source->copyPropertiesAtIndex(2).isEmpty());
}

TEST(DecoderContent, EmbeddedProfileBecomesTheColourSpace)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("icc"));
    const CGColorSpaceRef adobe = CGColorSpace::createWithName(kCGColorSpaceAdobeRGB1998);
    ASSERT_TRUE(adobe);
    const QString icc = folder + QStringLiteral("/adobe.icc");
    ASSERT_TRUE(fixtures::write(icc, adobe->iccData()));
    for (const char *name : {"tagged.jpg", "tagged.png", "tagged.tif", "tagged.webp"}) {
        SCOPED_TRACE(name);
        const QString path = fixtures::make(folder, QString::fromLatin1(name), with(kOrange, {"-profile", icc}));
        ASSERT_FALSE(path.isEmpty());
        const CGImageSourceRef source = CGImageSource::createWithURL(path);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image);
        EXPECT_TRUE(CGColorSpaceEqualToColorSpace(image->colorSpace(), adobe));
        EXPECT_EQ(source->copyPropertiesAtIndex(0).value(kCGImagePropertyProfileName).toString(),
                  adobe->profileDescription());
    }
    // Without a profile: sRGB, and no profile name claimed.
    const CGImageSourceRef plain = CGImageSource::createWithURL(fixtures::make(folder, QStringLiteral("plain.png"), kOrange));
    EXPECT_TRUE(CGColorSpaceEqualToColorSpace(plain->createImageAtIndex(0)->colorSpace(), CGColorSpace::createDeviceRGB()));
    EXPECT_FALSE(plain->copyPropertiesAtIndex(0).contains(kCGImagePropertyProfileName));
}

TEST(DecoderContent, UntaggedGrayTakesSRGBToneCurve)
{
    // Gray without a profile is read with sRGB's tone curve, as browsers and viewers show it:
    // level v becomes the neutral sRGB colour (v, v, v). As gamma 2.2 the shadows sank
    // (10 became 3, 20 became 12).
    const int levels[] = {10, 20, 128, 250};
    QImage gray(4, 1, QImage::Format_Grayscale8);
    for (int x = 0; x < 4; ++x)
        gray.scanLine(0)[x] = uchar(levels[x]);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && gray.save(&buffer, "PNG"));
    const CGImageSourceRef source = CGImageSource::createWithData(png);
    ASSERT_TRUE(source);
    const CGImageRef image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->colorSpace()->model(), kCGColorSpaceModelMonochrome);
    std::vector<uint8_t> rgba(16, 0);
    const CGContextRef context = CGContext::createBitmap(rgba.data(), 4, 1, 8, 16, CGColorSpace::createDeviceRGB(),
                                                         kCGImageAlphaNoneSkipLast);
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->drawImage(QRectF(0, 0, 4, 1), image));
    for (size_t x = 0; x < 4; ++x)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(rgba[4 * x + c], levels[x], 1) << levels[x] << " channel " << c;
}

namespace {

// A 2 × 1 RGB TIFF of IEEE samples of `bits` bits (32 or 64), one uncompressed strip: written
// by hand because the image tools cannot write float TIFF here.
QByteArray floatTiff(uint16_t bits, const std::vector<double> &values)
{
    QByteArray tiff("II*\0", 4);
    auto u16 = [&](uint16_t v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xffff)); u16(uint16_t(v >> 16)); };
    const uint32_t bytes = uint32_t(values.size()) * bits / 8;
    const uint32_t pixelOffset = 8, bpsOffset = pixelOffset + bytes, ifdOffset = bpsOffset + 6;
    u32(ifdOffset);
    for (double v : values) {
        if (bits == 64) {
            tiff.append(reinterpret_cast<const char *>(&v), 8);
        } else {
            const float f = float(v);
            tiff.append(reinterpret_cast<const char *>(&f), 4);
        }
    }
    u16(bits); u16(bits); u16(bits);
    const uint32_t entries[][4] = {{256, 3, 1, 2},   {257, 3, 1, 1}, {258, 3, 3, 0}, {259, 3, 1, 1}, {262, 3, 1, 2},
                                   {273, 4, 1, 0},   {277, 3, 1, 3}, {278, 3, 1, 1}, {279, 4, 1, bytes}, {284, 3, 1, 1},
                                   {339, 3, 1, 3}};
    u16(uint16_t(std::size(entries)));
    for (const auto &e : entries) {
        u16(uint16_t(e[0])); u16(uint16_t(e[1])); u32(e[2]);
        const uint32_t value = e[0] == 258 ? bpsOffset : e[0] == 273 ? pixelOffset : e[3];
        if (e[1] == 3 && e[0] != 258) { u16(uint16_t(value)); u16(0); } else { u32(value); }
    }
    u32(0);
    return tiff;
}

} // namespace

TEST(DecoderContent, FloatTiffStaysFloat)
{
    const std::vector<float> samples = {0.25f, 0.5f, 1.0f, 2.0f, -1.0f, 0.0f};
    const QByteArray tiff = floatTiff(32, std::vector<double>(samples.begin(), samples.end()));
    const CGImageSourceRef source = CGImageSource::createWithData(tiff);
    const QVariantMap properties = source->copyPropertiesAtIndex(0);
    EXPECT_TRUE(properties.value(kCGImagePropertyIsFloat).toBool());
    EXPECT_EQ(properties.value(kCGImagePropertyDepth).toInt(), 32);
    const CGImageRef image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->isFloat());
    const float *row = reinterpret_cast<const float *>(image->row(0));
    // Values beyond 0..1 are kept as stored: float files carry them on purpose.
    EXPECT_EQ(std::vector<float>(row, row + 6), samples);
}

TEST(DecoderContent, DoubleTiffBecomesFloat)
{
    // 64-bit IEEE samples are valid TIFF; they are read as 32-bit floats, values kept.
    const std::vector<double> samples = {0.25, 0.5, 1.0, 2.0, -1.0, 1.0 / 3.0};
    const CGImageSourceRef source = CGImageSource::createWithData(floatTiff(64, samples));
    ASSERT_TRUE(source);
    const QVariantMap properties = source->copyPropertiesAtIndex(0);
    EXPECT_TRUE(properties.value(kCGImagePropertyIsFloat).toBool());
    EXPECT_EQ(properties.value(kCGImagePropertyDepth).toInt(), 32);
    const CGImageRef image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->isFloat());
    ASSERT_EQ(image->bitsPerPixel(), 96u);
    const float *row = reinterpret_cast<const float *>(image->row(0));
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(row[i], float(samples[i])) << i;
}

namespace {

// The samples of a binary PNM file (8 or 16 bits, as its largest value says) as numbers, row
// by row; empty when the file is not one.
std::vector<int> pnmSamples(const QByteArray &pnm, size_t *width = nullptr)
{
    const QList<QByteArray> header = pnm.left(64).simplified().split(' ');
    if (header.size() < 4 || (header[0] != "P5" && header[0] != "P6"))
        return {};
    const int largest = header[3].toInt();
    qsizetype at = 0;
    for (int field = 0; field < 4; ++field) { // each field, then the one white space after it
        while (at < pnm.size() && std::isspace(uchar(pnm[at])))
            ++at;
        while (at < pnm.size() && !std::isspace(uchar(pnm[at])))
            ++at;
    }
    const QByteArray data = pnm.mid(at + 1);
    std::vector<int> samples;
    for (qsizetype i = 0; i < data.size(); i += largest > 255 ? 2 : 1)
        samples.push_back(largest > 255 ? qFromBigEndian<quint16>(data.constData() + i) : uchar(data[i]));
    if (width)
        *width = size_t(header[1].toInt());
    return samples;
}

} // namespace

// Samples of depths between whole bytes (the 12 bits of scanners and scientific cameras, RGB
// of 2 or 4 bits, and rarer ones) widen to 8 or 16 bits over their whole range, in strips and in tiles that
// overhang the picture, chunky and planar, stored or coded, white-is-zero inverted: every
// sample as its value says, and as ImageMagick reads it (within 1 in 8 bits, which it reaches
// through 16).
TEST(DecoderContent, PackedTiffSamplesWidenToTheirWholeRange)
{
    const auto noise = [](int bits) {
        return [bits](int x, int y, int c) { return int((quint32(x * 131 + y * 71 + c * 977) * 2654435761u >> 9) % (1u << bits)); };
    };
    struct Case
    {
        const char *name;
        decoderfixtures::PackedTiffPicture picture;
        size_t depth; // of the decoded image
    };
    const Case cases[] = {
        {"12-bit gray in strips", {40, 24, 12, 1, 1, 1, false, false, false, noise(12)}, 16},
        {"12-bit gray in tiles over the edges, LZW", {40, 24, 12, 1, 1, 5, true, false, false, noise(12)}, 16},
        {"10-bit RGB planar, deflate", {40, 24, 10, 3, 2, 8, false, true, false, noise(10)}, 16},
        {"14-bit gray with alpha, PackBits", {40, 24, 14, 2, 1, 32773, false, false, true, noise(14)}, 16},
        {"6-bit gray, white is zero", {40, 24, 6, 1, 0, 1, false, false, false, noise(6)}, 8},
        {"3-bit RGB in planar tiles", {40, 24, 3, 3, 2, 1, true, true, false, noise(3)}, 8},
        // Below a byte, samples of more than one a pixel: libtiff's RGBA reader unpacks 1, 2
        // and 4 bits of one gray sample or a palette index only.
        {"2-bit RGB in strips", {41, 24, 2, 3, 2, 1, false, false, false, noise(2)}, 8},
        {"4-bit RGB in strips, LZW", {41, 24, 4, 3, 2, 5, false, false, false, noise(4)}, 8},
        {"4-bit RGB in planar tiles", {41, 24, 4, 3, 2, 1, true, true, false, noise(4)}, 8},
        {"1-bit RGB in strips", {41, 24, 1, 3, 2, 1, false, false, false, noise(1)}, 8},
        {"2-bit gray with alpha", {41, 24, 2, 2, 1, 1, false, false, true, noise(2)}, 8},
    };
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("packed"));
    const bool haveConvert = fixtures::haveTools();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const decoderfixtures::PackedTiffPicture &p = c.picture;
        const QByteArray tiff = decoderfixtures::packedTiff(p);
        ASSERT_FALSE(tiff.isEmpty());
        const CGImageSourceRef source = CGImageSource::createWithData(tiff);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        ASSERT_EQ(image->bitsPerComponent(), c.depth);
        ASSERT_EQ(image->bitsPerPixel(), c.depth * size_t(p.spp));
        EXPECT_EQ(source->copyPropertiesAtIndex(0).value(kCGImagePropertyDepth).toInt(), int(c.depth));
        const int largest = (1 << p.bits) - 1, widest = (1 << c.depth) - 1;
        const auto decoded = [&](int x, int y, int s) {
            const uint8_t *at = image->row(size_t(y)) + (size_t(x) * size_t(p.spp) + size_t(s)) * c.depth / 8;
            return c.depth == 8 ? int(*at) : int(*reinterpret_cast<const quint16 *>(at));
        };
        int wrong = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                for (int s = 0; s < p.spp; ++s) {
                    int expected = (p.value(x, y, s) * widest + largest / 2) / largest;
                    if (p.photometric == PHOTOMETRIC_MINISWHITE && !(p.alpha && s == p.spp - 1))
                        expected = widest - expected;
                    wrong += decoded(x, y, s) != expected;
                }
        EXPECT_EQ(wrong, 0);
        // ImageMagick 6 leaves white-is-zero samples uninverted at depths other than 8 (vips,
        // which reads 4-bit ones, inverts them as libtiff's RGBA reader and this decoder do).
        if (!haveConvert || p.alpha || p.photometric == PHOTOMETRIC_MINISWHITE)
            continue;
        // ImageMagick widens to its 16 bits, then narrows to 8 by its own rounding.
        const QString path = folder + QStringLiteral("/packed.tif"), output = folder + QStringLiteral("/packed.pnm");
        ASSERT_TRUE(fixtures::write(path, tiff));
        ASSERT_TRUE(fixtures::run(QStringLiteral("convert"),
                                  {path, QStringLiteral("-depth"), QString::number(c.depth), output}));
        size_t width = 0;
        const std::vector<int> reference = pnmSamples(fixtures::read(output), &width);
        ASSERT_EQ(width, size_t(p.width));
        const size_t channels = reference.size() / size_t(p.width * p.height);
        ASSERT_EQ(channels, size_t(p.spp));
        int differing = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                for (int s = 0; s < p.spp; ++s)
                    differing += std::abs(decoded(x, y, s) - reference[size_t((y * p.width + x) * p.spp + s)]) > (c.depth == 8 ? 1 : 0);
        EXPECT_EQ(differing, 0);
    }
}

namespace {

// One frame of a hand-made GIF: its rectangle, one palette index per pixel, the transparent
// index (-1 for none) and the disposal method.
struct GifFrame
{
    uint16_t left, top, width, height;
    std::vector<uint8_t> indices;
    int transparent = -1;
    int disposal = 0;
};

// A GIF89a of the given canvas with a four-colour global palette (black, red, green, blue)
// and background index 0. The image data is valid LZW that sends a clear code before every
// pixel, so the code size never grows; `breakData` cuts each frame's data after its first
// sub-block byte.
QByteArray gifOf(uint16_t width, uint16_t height, const std::vector<GifFrame> &frames, bool breakData = false)
{
    QByteArray gif("GIF89a");
    auto u16 = [&](uint16_t v) { gif.append(char(v & 0xff)).append(char(v >> 8)); };
    u16(width);
    u16(height);
    gif.append(char(0xf1)).append(char(0)).append(char(0)); // global table of 4, background 0
    const uint8_t palette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    gif.append(reinterpret_cast<const char *>(palette), sizeof palette);
    for (const GifFrame &frame : frames) {
        gif.append("\x21\xf9\x04", 3);
        gif.append(char((frame.disposal << 2) | (frame.transparent >= 0 ? 1 : 0)));
        u16(10);
        gif.append(char(frame.transparent >= 0 ? frame.transparent : 0)).append(char(0));
        gif.append(char(0x2c));
        u16(frame.left);
        u16(frame.top);
        u16(frame.width);
        u16(frame.height);
        gif.append(char(0));
        // Codes of 3 bits: clear (4), the index, ..., end (5).
        std::vector<int> codes;
        for (uint8_t index : frame.indices)
            codes.insert(codes.end(), {4, index});
        codes.push_back(5);
        QByteArray packed;
        uint32_t bits = 0, count = 0;
        for (int code : codes) {
            bits |= uint32_t(code) << count;
            count += 3;
            for (; count >= 8; count -= 8, bits >>= 8)
                packed.append(char(bits & 0xff));
        }
        if (count)
            packed.append(char(bits & 0xff));
        if (breakData)
            packed = packed.left(1);
        gif.append(char(2)); // minimum code size
        for (qsizetype at = 0; at < packed.size(); at += 255) {
            const QByteArray block = packed.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        if (!breakData)
            gif.append(char(0));
    }
    return gif.append(char(0x3b));
}

// The RGBA of every pixel of the image at `index` (alpha 255 where the image has none).
std::vector<std::array<int, 4>> gifPixels(const QByteArray &gif, size_t index)
{
    std::vector<std::array<int, 4>> pixels;
    const CGImageSourceRef source = CGImageSource::createWithData(gif);
    const CGImageRef image = source ? source->createImageAtIndex(index) : nullptr;
    const size_t step = image ? image->bitsPerPixel() / 8 : 0;
    if (!image || image->bitsPerComponent() != 8 || (step != 3 && step != 4))
        return pixels;
    for (size_t y = 0; y < image->height(); ++y)
        for (size_t x = 0; x < image->width(); ++x) {
            const uint8_t *p = image->row(y) + step * x;
            pixels.push_back({p[0], p[1], p[2], step == 4 ? p[3] : 255});
        }
    return pixels;
}

using Rgba = std::array<int, 4>;
const Rgba kClear{0, 0, 0, 0}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

} // namespace

TEST(DecoderGif, UncoveredCanvasStaysTransparent)
{
    // A 2 × 2 red frame in the middle of a 4 × 3 canvas: the rest is transparent, not the
    // opaque background colour (black).
    const QByteArray gif = gifOf(4, 3, {{1, 1, 2, 2, {1, 1, 1, 1}}});
    const std::vector<Rgba> pixels = gifPixels(gif, 0);
    ASSERT_EQ(pixels.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        const bool covered = i % 4 >= 1 && i % 4 <= 2 && i / 4 >= 1;
        EXPECT_EQ(pixels[i], covered ? kRed : kClear) << i;
    }
    EXPECT_TRUE(CGImageSource::createWithData(gif)->copyPropertiesAtIndex(0).value(kCGImagePropertyHasAlpha).toBool());
}

TEST(DecoderGif, FramesComposeWithTheirDisposal)
{
    // Frame 0 fills the 3 × 1 canvas green, frame 1 draws red over its middle (its transparent
    // index lets the left show through), frame 2 blue at the right. Disposal of frame 1:
    // 1 keeps it, 2 clears its rectangle to transparent, 3 restores what was before it.
    const struct
    {
        int disposal;
        std::vector<Rgba> third;
    } cases[] = {
        {1, {kGreen, kRed, kBlue}},
        {2, {kClear, kClear, kBlue}},
        {3, {kGreen, kGreen, kBlue}},
    };
    for (const auto &c : cases) {
        const QByteArray gif = gifOf(3, 1, {{0, 0, 3, 1, {2, 2, 2}},
                                            {0, 0, 2, 1, {3, 1}, 3, c.disposal},
                                            {2, 0, 1, 1, {3}}});
        ASSERT_EQ(CGImageSource::createWithData(gif)->count(), 3u);
        EXPECT_EQ(gifPixels(gif, 0), (std::vector<Rgba>{kGreen, kGreen, kGreen})) << c.disposal;
        EXPECT_EQ(gifPixels(gif, 1), (std::vector<Rgba>{kGreen, kRed, kGreen})) << c.disposal;
        EXPECT_EQ(gifPixels(gif, 2), c.third) << c.disposal;
    }
}

TEST(DecoderGif, NoValidImageDataGivesNoImage)
{
    // A screen without any frame, and a frame whose data breaks off.
    const QByteArray empty = gifOf(4, 4, {});
    const QByteArray broken = gifOf(4, 4, {{0, 0, 4, 4, std::vector<uint8_t>(16, 1)}}, true);
    for (const QByteArray &gif : {empty, broken}) {
        const CGImageSourceRef source = CGImageSource::createWithData(gif);
        EXPECT_FALSE(source && source->createImageAtIndex(0));
    }
}

// A photo on a logical screen larger than itself, past 4 megapixels: the image is the whole
// screen with the frame in its place and the part no frame covers transparent. Checked at
// every pixel.
TEST(DecoderGif, ScreenLargerThanItsFrameIsReadWhole)
{
    const struct
    {
        uint16_t screenWidth, screenHeight, left, top, width, height;
    } cases[] = {
        {2600, 2000, 0, 0, 2600, 1500},     // a landscape photo on a taller screen
        {2048, 2049, 0, 0, 2048, 2048},     // one row uncovered
        {3000, 2200, 500, 300, 2000, 1600}, // a frame in the middle, uncovered all round
    };
    // Past what a screen may leave blank, the image is the frames' extent: a small picture on a
    // vast screen is still read, at the memory of the picture.
    const struct
    {
        uint16_t screenWidth, screenHeight, left, top, width, height;
    } extents[] = {
        {5000, 5000, 4000, 3000, 64, 48},
        {20000, 20000, 0, 0, 300, 200},
    };
    const Rgba colours[] = {kClear, kRed, kGreen, kBlue};
    const auto indexAt = [](size_t x, size_t y) { return uint8_t(1 + (x / 7 + y / 5) % 3); };
    // The first image of a GIF whose one frame, placed and sized as `c` says, is painted by
    // indexAt.
    const auto decodedFrame = [&](const auto &c) {
        GifFrame frame{c.left, c.top, c.width, c.height, {}};
        frame.indices.reserve(size_t(c.width) * c.height);
        for (size_t y = 0; y < c.height; ++y)
            for (size_t x = 0; x < c.width; ++x)
                frame.indices.push_back(indexAt(x, y));
        return CGImageSource::createWithData(gifOf(c.screenWidth, c.screenHeight, {frame}))->createImageAtIndex(0);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.screenWidth << " x "
                                        << c.screenHeight);
        const CGImageRef image = decodedFrame(c);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), c.screenWidth);
        ASSERT_EQ(image->height(), c.screenHeight);
        ASSERT_EQ(image->bitsPerPixel(), 32u);
        size_t wrong = 0;
        for (size_t y = 0; y < c.screenHeight; ++y)
            for (size_t x = 0; x < c.screenWidth; ++x) {
                const bool covered = x >= c.left && x < size_t(c.left) + c.width && y >= c.top &&
                                     y < size_t(c.top) + c.height;
                const Rgba expected = covered ? colours[indexAt(x - c.left, y - c.top)] : kClear;
                const uint8_t *p = image->row(y) + 4 * x;
                wrong += Rgba{p[0], p[1], p[2], p[3]} != expected;
            }
        EXPECT_EQ(wrong, 0u);
    }
    for (const auto &c : extents) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.left << ", " << c.top << " on "
                                        << c.screenWidth << " x " << c.screenHeight);
        const CGImageRef image = decodedFrame(c);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), c.width);
        ASSERT_EQ(image->height(), c.height);
        size_t wrong = 0;
        for (size_t y = 0; y < c.height; ++y)
            for (size_t x = 0; x < c.width; ++x) {
                const uint8_t *p = image->row(y) + (image->bitsPerPixel() / 8) * x;
                const Rgba expected = colours[indexAt(x, y)];
                wrong += p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2];
            }
        EXPECT_EQ(wrong, 0u);
    }
}

namespace {

// LZW codes with the width each is written at, packed least significant bit first.
QByteArray packCodes(const std::vector<std::pair<int, int>> &codes)
{
    QByteArray packed;
    uint32_t bits = 0;
    int count = 0;
    for (const auto &[code, width] : codes) {
        bits |= uint32_t(code) << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8)
            packed.append(char(bits & 0xff));
    }
    if (count)
        packed.append(char(bits & 0xff));
    return packed;
}

// The LZW image data of `indices` as a plain encoder writes it: a clear code first, codes
// growing from (minimum code size + 1) to 12 bits, the end code last. When the table reaches
// its 4096 codes the encoder either sends a clear code and starts over (`clearWhenFull`) or
// keeps the table and goes on at 12 bits. `filledTable` tells whether the table filled up.
QByteArray lzwOf(const std::vector<int> &indices, int minimumCodeSize, bool clearWhenFull, bool *filledTable)
{
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    std::map<std::vector<int>, int> table;
    int next = 0, width = minimumCodeSize + 1;
    std::vector<std::pair<int, int>> codes;
    const auto reset = [&] { // the clear code goes at the width reached
        codes.emplace_back(clear, width);
        table.clear();
        for (int i = 0; i < clear; ++i)
            table[{i}] = i;
        next = end + 1;
        width = minimumCodeSize + 1;
    };
    // A new entry; the decoder makes it one code later and widens its codes when its next
    // entry would not fit, so the encoder widens when it has made that entry itself.
    const auto add = [&](const std::vector<int> &string) {
        if (!string.empty())
            table[string] = next;
        if (++next > 1 << width && width < 12)
            ++width;
    };
    reset();
    *filledTable = false;
    std::vector<int> current{indices.front()};
    for (size_t i = 1; i < indices.size(); ++i) {
        std::vector<int> longer = current;
        longer.push_back(indices[i]);
        if (table.count(longer)) {
            current = longer;
            continue;
        }
        codes.emplace_back(table[current], width);
        if (next < 4096) {
            add(longer);
        } else {
            *filledTable = true;
            if (clearWhenFull)
                reset();
        }
        current = {indices[i]};
    }
    codes.emplace_back(table[current], width);
    if (next < 4096)
        add({}); // the entry the decoder makes on reading the last code sets the end code's width
    codes.emplace_back(end, width);
    return packCodes(codes);
}

using Palette = std::vector<Rgba>;

// A GIF89a of one frame covering the canvas, with the global colour table `global` (2 to 256
// entries, a power of two), the frame's own `local` one when given, and `lzw` as its image
// data after the minimum code size.
QByteArray oneFrameGif(uint16_t width, uint16_t height, const Palette &global, int minimumCodeSize,
                       const QByteArray &lzw, bool interlaced = false, const Palette &local = {})
{
    auto u16 = [](QByteArray &to, uint16_t v) { to.append(char(v & 0xff)).append(char(v >> 8)); };
    auto table = [](QByteArray &to, const Palette &palette) {
        for (const Rgba &colour : palette)
            to.append(char(colour[0])).append(char(colour[1])).append(char(colour[2]));
    };
    auto sizeBits = [](const Palette &palette) { return std::countr_zero(palette.size()) - 1; };
    QByteArray gif("GIF89a");
    u16(gif, width);
    u16(gif, height);
    gif.append(char(0x80 | sizeBits(global))).append(char(0)).append(char(0));
    table(gif, global);
    gif.append(char(0x2c));
    u16(gif, 0);
    u16(gif, 0);
    u16(gif, width);
    u16(gif, height);
    gif.append(char((interlaced ? 0x40 : 0) | (local.empty() ? 0 : 0x80 | sizeBits(local))));
    table(gif, local);
    gif.append(char(minimumCodeSize));
    for (qsizetype at = 0; at < lzw.size(); at += 255) {
        const QByteArray block = lzw.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    return gif.append(char(0)).append(char(0x3b));
}

// A palette of `size` distinct colours.
Palette paletteOf(size_t size)
{
    Palette palette;
    for (size_t i = 0; i < size; ++i)
        palette.push_back({int(i), int((i * 7) & 255), int(255 - i), 255});
    return palette;
}

// 100 × 100 indices below `colours` from a linear congruential generator: noise, so the LZW
// table fills up well before the image ends.
std::vector<int> noiseOf(int colours)
{
    std::vector<int> indices;
    uint64_t seed = 1;
    for (int i = 0; i < 100 * 100; ++i) {
        seed = (1103515245 * seed + 12345) % (uint64_t(1) << 32);
        indices.push_back(int(seed * uint64_t(colours) >> 32));
    }
    return indices;
}

} // namespace

TEST(DecoderGif, FullCodeTableGoesOnWithOrWithoutAClearCode)
{
    // 100 × 100 pixels of noise whose LZW data fills the 4096-code table. An encoder may then
    // send a clear code, or keep the table and go on at 12 bits until the end (the format's
    // deferred clear). Minimum code size 11 leaves 2046 entries (codes are 12 bits from the
    // start, as in the test suite's max-codes.gif); 4 and 8 fill it as the codes widen.
    const struct
    {
        int colours;
        int minimumCodeSize;
    } cases[] = {{16, 11}, {16, 4}, {256, 8}};
    for (const auto &c : cases) {
        const std::vector<int> indices = noiseOf(c.colours);
        const Palette palette = paletteOf(size_t(c.colours));
        for (bool clearWhenFull : {false, true}) {
            SCOPED_TRACE("minimum code size " + std::to_string(c.minimumCodeSize) +
                         (clearWhenFull ? ", clear when full" : ", deferred clear"));
            bool filled = false;
            const QByteArray lzw = lzwOf(indices, c.minimumCodeSize, clearWhenFull, &filled);
            ASSERT_TRUE(filled);
            const std::vector<Rgba> pixels = gifPixels(oneFrameGif(100, 100, palette, c.minimumCodeSize, lzw), 0);
            ASSERT_EQ(pixels.size(), indices.size());
            size_t wrong = 0;
            for (size_t i = 0; i < indices.size(); ++i)
                wrong += pixels[i] != palette[size_t(indices[i])];
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST(DecoderGif, CodesOfRepeatsInterlaceAndLocalColours)
{
    // One colour throughout: every code after the first is the entry being made (the string
    // of the code before plus its own first index).
    const Palette four = paletteOf(4);
    bool filled = false;
    const std::vector<int> uniform(64 * 64, 2);
    EXPECT_EQ(gifPixels(oneFrameGif(64, 64, four, 2, lzwOf(uniform, 2, false, &filled)), 0),
              std::vector<Rgba>(uniform.size(), four[2]));

    // Interlaced rows come in four passes (0, 8, …; 4, 12, …; 2, 6, …; 1, 3, …); a local
    // colour table replaces the global one.
    const int rows = 11, starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    std::vector<int> stored;
    for (int pass = 0; pass < 4; ++pass)
        for (int row = starts[pass]; row < rows; row += steps[pass])
            stored.insert(stored.end(), 3, row % 4);
    Palette local = paletteOf(8);
    std::reverse(local.begin(), local.end());
    std::vector<Rgba> expected;
    for (int row = 0; row < rows; ++row)
        expected.insert(expected.end(), 3, local[size_t(row % 4)]);
    EXPECT_EQ(gifPixels(oneFrameGif(3, rows, four, 3, lzwOf(stored, 3, false, &filled), true, local), 0), expected);
}

TEST(DecoderGif, CorruptImageDataGivesNoImage)
{
    // 2 × 2 images, minimum code size 2: clear 4, end 5, first entry 6, codes of 3 bits until
    // the decoder has made entry 7, then of 4. Minimum code size 1 (clear 2, end 3, first entry
    // 4) widens to 3 bits after the first code, as encoders of two-colour images write it.
    const Palette four = paletteOf(4);
    const struct
    {
        const char *what;
        int minimumCodeSize;
        std::vector<std::pair<int, int>> codes;
        std::vector<Rgba> pixels; // none: refused
    } cases[] = {
        {"valid", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}, {four[1], four[2], four[3], four[0]}},
        {"valid, minimum code size 1", 1, {{2, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 3}, {3, 3}},
         {four[1], four[0], four[1], four[0]}},
        {"a code beyond the next entry", 2, {{4, 3}, {1, 3}, {7, 3}, {0, 3}, {5, 3}}, {}},
        {"an entry right after a clear code", 2, {{4, 3}, {6, 3}, {1, 3}, {1, 3}, {5, 3}}, {}},
        {"the end code before the last pixel", 2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}}, {}},
        {"the data ends before the last pixel", 2, {{4, 3}, {1, 3}}, {}},
        {"minimum code size 12, leaving no room for entries", 12,
         {{4096, 13}, {1, 13}, {2, 13}, {3, 13}, {0, 13}, {4097, 13}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gifPixels(oneFrameGif(2, 2, four, c.minimumCodeSize, packCodes(c.codes)), 0), c.pixels);
    }
}

namespace {

// A BMP of one column of pixels (stored values of `bits` bits), bottom-up unless `topDown`,
// with an info header of `header` bytes; the masks sit in the header from 52 bytes on, else
// after it (three, or four for BI_ALPHABITFIELDS).
QByteArray bmpOf(uint32_t header, uint16_t bits, uint32_t compression, std::array<uint32_t, 4> masks,
                 const std::vector<uint32_t> &pixels, bool topDown = false)
{
    QByteArray info;
    auto put = [](QByteArray &to, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to.append(char(i < 4 ? (v >> (8 * i)) & 0xff : 0));
    };
    const uint32_t stride = (bits + 31) / 32 * 4, rows = uint32_t(pixels.size());
    put(info, header, 4);
    put(info, 1, 4);
    put(info, topDown ? uint32_t(-int32_t(rows)) : rows, 4);
    put(info, 1, 2);
    put(info, bits, 2);
    put(info, compression, 4);
    put(info, stride * rows, 4);
    put(info, 2835, 4);
    put(info, 2835, 4);
    put(info, 0, 8);
    QByteArray after;
    const size_t maskCount = compression == 6 ? 4 : compression == 3 ? 3 : 0;
    for (size_t k = 0; k < 4 && info.size() < qsizetype(header); ++k)
        put(info, masks[k], 4);
    info.append(QByteArray(qsizetype(header) - info.size(), '\0'));
    if (header == 40)
        for (size_t k = 0; k < maskCount; ++k)
            put(after, masks[k], 4);
    QByteArray rowsData;
    for (size_t i = 0; i < rows; ++i) {
        const uint32_t v = pixels[topDown ? i : rows - 1 - i];
        put(rowsData, v, bits / 8);
        rowsData.append(QByteArray(qsizetype(stride - bits / 8), '\0'));
    }
    QByteArray file("BM");
    const uint32_t offset = uint32_t(14 + info.size() + after.size());
    put(file, offset + uint32_t(rowsData.size()), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    return file + info + after + rowsData;
}

// A run-length BMP of `width` × `height` pixels (RLE8 when `bits` is 8, RLE4 when 4) whose
// stream is `stream`, bottom row first; colour i of its 16-colour palette is (16 i, 255 - 16 i, 8 i).
QByteArray runLengthBmp(uint16_t bits, int32_t width, int32_t height, const QByteArray &stream)
{
    QByteArray bmp(14 + 40 + 16 * 4, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(quint32(bmp.size() + stream.size()), bmp.data() + 2);
    qToLittleEndian<quint32>(quint32(bmp.size()), bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(width, bmp.data() + 18);
    qToLittleEndian<qint32>(height, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(bits, bmp.data() + 28);
    qToLittleEndian<quint32>(bits == 4 ? 2 : 1, bmp.data() + 30);
    qToLittleEndian<quint32>(quint32(stream.size()), bmp.data() + 34);
    qToLittleEndian<quint32>(16, bmp.data() + 46);
    for (int i = 0; i < 16; ++i) {
        char *entry = bmp.data() + 54 + 4 * i; // blue, green, red, reserved
        entry[0] = char(8 * i);
        entry[1] = char(255 - 16 * i);
        entry[2] = char(16 * i);
    }
    return bmp + stream;
}

// The stream of a picture of `width` × `height` in runs of six pixels of one colour index,
// changing along each row and from row to row; every row ends with an end of line, and the
// stream with the end of bitmap.
QByteArray runsOfSix(uint16_t bits, int width, int height)
{
    QByteArray stream;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 6) {
            const int index = (x / 6 + y) % 16;
            stream.append(char(std::min(6, width - x)));
            stream.append(char(bits == 4 ? index * 17 : index));
        }
        stream.append(QByteArray("\0\0", 2));
    }
    stream.chop(2);
    return stream + QByteArray("\0\1", 2);
}

} // namespace

namespace {

// The rows of an image, byte for byte (empty when there is none).
QByteArray pixelBytes(const CGImageRef &image)
{
    QByteArray bytes;
    if (image)
        for (size_t y = 0; y < image->height(); ++y)
            bytes.append(reinterpret_cast<const char *>(image->row(y)), qsizetype(image->width() * image->bitsPerPixel() / 8));
    return bytes;
}

CGImageRef decodedImage(const QByteArray &file)
{
    const CGImageSourceRef source = CGImageSource::createWithData(file);
    return source ? source->createImageAtIndex(0) : nullptr;
}

} // namespace

// Comments may stand anywhere in a portable any-map's header, several in a row: straight after
// the magic number, between the numbers, and after the last one, whose line end then ends the
// header. Each file reads as the same one without comments; the rasters begin with bytes that
// look like white space and "#", which must be read as pixels.
TEST(DecoderPnm, CommentsAnywhereInTheHeader)
{
    QByteArray rgb, rgb16, gray;
    for (int i = 0; i < 18; ++i)
        rgb.append(char(i == 0 ? '\n' : i == 1 ? '#' : 13 * i));
    for (int i = 0; i < 36; ++i)
        rgb16.append(char(i == 0 ? ' ' : 7 * i));
    for (int i = 0; i < 6; ++i)
        gray.append(char(i == 0 ? '\t' : 40 * i));
    const QByteArray bits("\x0a\xc0", 2); // 3 × 2 black and white, rows padded to a byte
    const QByteArray plainRgb("10 20 30 40 50 60 70 80 90\n100 110 120 130 140 150 160 170 180\n");
    const struct
    {
        const char *header;   // of a 3 × 2 image
        const char *plain;    // the same header without comments
        const QByteArray &raster;
    } cases[] = {
        {"P6#straight after the magic number\n3 2\n255\n", "P6\n3 2\n255\n", rgb},
        {"P6\n# a line of its own\n3 2\n255\n", "P6\n3 2\n255\n", rgb},
        {"P6 3#between width\n2#and height\n255\n", "P6\n3 2\n255\n", rgb},
        {"P6 3 2\n#before the largest value\n255\n", "P6\n3 2\n255\n", rgb},
        {"P6 3 2 255#after the largest value\n", "P6\n3 2\n255\n", rgb},
        {"P6#one\n#two\r\n  # three\n\n3 2 255\n", "P6\n3 2\n255\n", rgb},
        {"P6#a comment longer than a line buffer " "................................................................"
         "................................................................\n3 2 255\n",
         "P6\n3 2\n255\n", rgb},
        {"P6#sixteen bits\n3 2 65535#\n", "P6\n3 2\n65535\n", rgb16},
        {"P5#gray\n3#\n2#\n255#\n", "P5\n3 2\n255\n", gray},
        {"P4#bitmap\n3 2#\n", "P4\n3 2\n", bits},
        {"P3#plain\n3 2#\n255\n", "P3\n3 2\n255\n", plainRgb},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        const QByteArray expected = pixelBytes(decodedImage(c.plain + c.raster));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(pixelBytes(decodedImage(c.header + c.raster)), expected);
    }
}

// A plain bitmap's bits are "0"s and "1"s that white space may separate or not ("0110" is four
// pixels) and comments may stand between: each file reads as the binary bitmap of the same bits.
// Another character among them, or a bit too few, is damage.
TEST(DecoderPnm, PlainBitmapBitsMayRunTogether)
{
    const QByteArray expected = pixelBytes(decodedImage(QByteArray("P4\n3 2\n\x40\xc0", 9)));
    ASSERT_FALSE(expected.isEmpty());
    for (const char *file : {"P1\n3 2\n0 1 0\n1 1 0\n", "P1\n3 2\n010110", "P1\n3 2\n010\n110\n",
                             "P1 3 2 01#a comment\n0 11\t0", "P1\n3 2\n010110111"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(pixelBytes(decodedImage(file)), expected);
    }
    for (const char *file : {"P1\n3 2\n01011", "P1\n3 2\n010210", "P1\n3 2\n01 0x110"}) {
        SCOPED_TRACE(file);
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
            << source->error().localizedFailureReason().toStdString();
    }
}

// A PNG whose every row is there but whose closing chunks are not (cut right after its last
// image data chunk) is read whole, with its metadata; one cut inside its image data is refused.
TEST(DecoderPng, MissingEndChunkKeepsACompleteImage)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("pngend"));
    const QStringList plasma = {"-size", "96x64", "plasma:fractal", "-seed", "3"};
    const struct
    {
        const char *name;
        QStringList options;
    } cases[] = {
        {"rgb.png", {}},
        {"rgb16.png", {"-depth", "16"}},
        {"interlaced.png", {"-interlace", "PNG"}},
        {"palette.png", {"-colors", "16", "-type", "palette"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fixtures::make(folder, QString::fromLatin1(c.name), plasma + c.options);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(fixtures::tag(path, {"-EXIF:Make=Maker"}));
        const QByteArray whole = fixtures::read(path);
        // Where the last image data chunk begins and ends (with its check sum).
        qsizetype idat = 0, end = 0;
        for (qsizetype at = 8; at + 12 <= whole.size();) {
            const qsizetype next = at + 12 + qFromBigEndian<quint32>(whole.constData() + at);
            if (whole.mid(at + 4, 4) == "IDAT")
                std::tie(idat, end) = std::pair(at, next);
            at = next;
        }
        ASSERT_GT(idat, 8);
        ASSERT_LT(end, whole.size());
        const QByteArray expected = pixelBytes(decodedImage(whole));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(pixelBytes(decodedImage(whole.left(end))), expected);
        for (const QByteArray &file : {whole, whole.left(end)}) {
            const QVariantMap tiff = CGImageSource::createWithData(file)
                                         ->copyPropertiesAtIndex(0)
                                         .value(kCGImagePropertyTIFFDictionary)
                                         .toMap();
            EXPECT_EQ(tiff.value(kCGImagePropertyTIFFMake).toString(), "Maker") << file.size() << " bytes";
        }
        EXPECT_FALSE(decodedImage(whole.left(end - 16)));
        EXPECT_FALSE(decodedImage(whole.left((idat + end) / 2)));
    }
}


TEST(DecoderBmp, ChannelMasksOfEveryHeaderVersion)
{
    // Pixels of one column, top first, read as 8-bit RGBA (alpha 255 where the file has none).
    const std::array<uint32_t, 4> argb{0xff0000, 0xff00, 0xff, 0xff000000};
    const struct
    {
        const char *what;
        QByteArray file;
        std::vector<std::array<int, 4>> expected;
    } cases[] = {
        {"32-bit masks after a 40-byte header", bmpOf(40, 32, 3, argb, {0x80ff0000, 0x0000ff00}),
         {{255, 0, 0, 255}, {0, 255, 0, 255}}},
        {"32-bit, V2 header (no alpha mask)", bmpOf(52, 32, 3, argb, {0x80ff0000, 0x000000ff}),
         {{255, 0, 0, 255}, {0, 0, 255, 255}}},
        {"32-bit, V3 header with alpha", bmpOf(56, 32, 3, argb, {0x80ff0000, 0xff00ff00}),
         {{255, 0, 0, 128}, {0, 255, 0, 255}}},
        {"32-bit BI_ALPHABITFIELDS", bmpOf(40, 32, 6, argb, {0x40ff0000, 0xff0000ff}),
         {{255, 0, 0, 64}, {0, 0, 255, 255}}},
        {"32-bit, V5 header, red in the low byte, top-down",
         bmpOf(124, 32, 3, {0xff, 0xff00, 0xff0000, 0xff000000}, {0xff0000ff, 0xffff0000}, true),
         {{255, 0, 0, 255}, {0, 0, 255, 255}}},
        {"32-bit alpha all zero is opaque", bmpOf(124, 32, 3, argb, {0x00ff0000, 0x0000ff00}),
         {{255, 0, 0, 255}, {0, 255, 0, 255}}},
        {"16-bit 5-6-5", bmpOf(40, 16, 3, {0xf800, 0x07e0, 0x001f, 0}, {0xf800, 0x0400}),
         {{255, 0, 0, 255}, {0, 130, 0, 255}}},
        {"16-bit without masks is 5-5-5", bmpOf(40, 16, 0, {}, {0x7c00, 0x001f}),
         {{255, 0, 0, 255}, {0, 0, 255, 255}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), "com.microsoft.bmp");
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->height(), c.expected.size());
        const size_t channels = image->bitsPerPixel() / 8;
        for (size_t y = 0; y < c.expected.size(); ++y) {
            const uint8_t *p = image->row(y);
            const std::array<int, 4> seen{p[0], p[1], p[2], channels == 4 ? p[3] : 255};
            EXPECT_EQ(seen, c.expected[y]) << "row " << y;
        }
    }
    // A mask of scattered bits, and rows beyond the end of the file, are refused.
    const CGImageSourceRef scattered = CGImageSource::createWithData(bmpOf(40, 32, 3, {0xff00ff, 0xff00, 0xff, 0}, {0}));
    EXPECT_FALSE(scattered && scattered->createImageAtIndex(0));
    QByteArray cut = bmpOf(56, 32, 3, argb, {1, 2, 3});
    cut.chop(4);
    const CGImageSourceRef truncated = CGImageSource::createWithData(cut);
    EXPECT_FALSE(truncated && truncated->createImageAtIndex(0));
}

// Run-length streams that leave pixels out still decode: rows ended early by an end of line,
// pixels jumped over by a delta, rows left out by an early end of bitmap, and a stream that
// fills every row without an end-of-bitmap marker. The pixels the stream gives are there.
TEST(DecoderBmp, RunLengthSkipsAndEndsDecode)
{
    // 8 × 4, bottom row first: a run of 8 of index 1; four indices 2 to 5 as they are, then a
    // run of 4 of index 6; a run of 2 of index 7 and a delta 3 right and 1 up; a run of 3 of
    // index 8, and the end of the bitmap.
    const QByteArray rle8("\x08\x01\0\0"
                          "\0\x04\x02\x03\x04\x05\x04\x06\0\0"
                          "\x02\x07\0\x02\x03\x01"
                          "\x03\x08\0\x01",
                          24);
    const QByteArray rle4("\x08\x11\0\0"
                          "\0\x04\x23\x45\x04\x66\0\0"
                          "\x02\x77\0\x02\x03\x01"
                          "\x03\x88\0\x01",
                          22);
    // index at (x, y) from the top, -1 where the stream leaves the pixel out
    const int skipped[4][8] = {{-1, -1, -1, -1, -1, 8, 8, 8},
                               {7, 7, -1, -1, -1, -1, -1, -1},
                               {2, 3, 4, 5, 6, 6, 6, 6},
                               {1, 1, 1, 1, 1, 1, 1, 1}};
    int filled[4][8];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            filled[y][x] = (x / 6 + (3 - y)) % 16;
    QByteArray noEnd = runsOfSix(8, 8, 4);
    noEnd.chop(2);
    noEnd += QByteArray("\0\0", 2);
    const struct
    {
        const char *what;
        QByteArray file;
        const int (*indices)[8];
    } cases[] = {
        {"RLE8, end of line, delta and an early end of bitmap", runLengthBmp(8, 8, 4, rle8), skipped},
        {"RLE4, end of line, delta and an early end of bitmap", runLengthBmp(4, 8, 4, rle4), skipped},
        {"RLE8, every row without an end of bitmap", runLengthBmp(8, 8, 4, noEnd), filled},
        {"RLE4, every row", runLengthBmp(4, 8, 4, runsOfSix(4, 8, 4)), filled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CGImageRef image = CGImageSource::createWithData(c.file)->createImageAtIndex(0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), 8u);
        ASSERT_EQ(image->height(), 4u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const int index = c.indices[y][x];
                if (index >= 0) {
                    EXPECT_EQ(fixtures::pixel8(image, size_t(x), size_t(y)), (std::vector<int>{16 * index, 255 - 16 * index, 8 * index}))
                        << x << ", " << y;
                }
            }
    }
}

namespace {

// Colour i of the pictures below: the corners of the RGB cube, which every stored depth holds
// exactly (0 and 255 a channel).
std::array<int, 3> cubeCorner(int i) { return {i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0}; }

// The colour indices of a 5 × 3 picture, top row first: no row the same as another, or as
// another read backwards, at one bit a pixel too (index & 1).
constexpr int kRowOrder[3][5] = {{1, 2, 3, 4, 5}, {6, 7, 0, 1, 2}, {0, 0, 7, 7, 3}};

// The palette entries of a BMP of `bits` a pixel that holds `entries` (0: all its depth
// allows), and the colour index of the picture's pixel (x, y) in it: the picture's own, modulo
// the entries.
uint32_t paletteEntries(uint16_t bits, uint32_t entries) { return entries ? entries : bits <= 8 ? 1u << bits : 0; }
int rowOrderIndex(uint16_t bits, uint32_t entries, int x, int y)
{
    return bits <= 8 ? kRowOrder[y][x] % int(paletteEntries(bits, entries)) : kRowOrder[y][x];
}

// That picture as a BMP stored as it is (compression 0) or with masks (3), `bits` a pixel,
// its rows top first (a negative height) or bottom first. Up to 8 bits the pixels are indices
// into a palette of the cube's corners (see rowOrderIndex); 16 bits are 5-5-5 stored as they
// are or 5-6-5 by masks; 32 bits are blue, green, red and a byte unused, or by masks red, green,
// blue and an opaque alpha in a V5 header. With `header` 12, under OS/2's first header (16-bit
// sides, three bytes a palette entry); with `entries`, a palette of that many entries that the
// header does not name (OS/2's first header cannot), shorter than the depth allows.
QByteArray rowOrderBmp(uint16_t bits, uint32_t compression, bool topDown, uint32_t header = 0, uint32_t entries = 0)
{
    const int width = 5, height = 3;
    const uint32_t colours = paletteEntries(bits, entries);
    const std::array<uint32_t, 4> masks = bits == 16 ? std::array<uint32_t, 4>{0xf800, 0x07e0, 0x001f, 0}
                                                     : std::array<uint32_t, 4>{0xff0000, 0xff00, 0xff, 0xff000000};
    if (!header)
        header = compression == 3 && bits == 32 ? 124 : 40;
    QByteArray rows;
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        QByteArray row;
        uint32_t packed = 0;
        int filled = 0;
        for (int x = 0; x < width; ++x) {
            const int index = rowOrderIndex(bits, entries, x, y);
            if (bits <= 8) {
                packed = packed << bits | uint32_t(index);
                filled += bits;
                if (filled == 8 || x == width - 1) {
                    row.append(char(packed << (8 - filled)));
                    packed = 0;
                    filled = 0;
                }
                continue;
            }
            const auto [red, green, blue] = cubeCorner(index);
            uint32_t v = 0;
            if (bits == 16)
                v = compression == 3 ? uint32_t(red >> 3) << 11 | uint32_t(green >> 2) << 5 | uint32_t(blue >> 3)
                                     : uint32_t(red >> 3) << 10 | uint32_t(green >> 3) << 5 | uint32_t(blue >> 3);
            else
                v = uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue) | (compression == 3 ? 0xff000000u : 0);
            for (int k = 0; k < bits / 8; ++k)
                row.append(char(v >> (8 * k)));
        }
        rows += row + QByteArray((4 - row.size() % 4) % 4, '\0');
    }
    QByteArray info(qsizetype(header), '\0');
    qToLittleEndian<quint32>(header, info.data());
    if (header == 12) {
        qToLittleEndian<quint16>(width, info.data() + 4);
        qToLittleEndian<quint16>(height, info.data() + 6);
        qToLittleEndian<quint16>(1, info.data() + 8);
        qToLittleEndian<quint16>(bits, info.data() + 10);
    } else {
        qToLittleEndian<qint32>(width, info.data() + 4);
        qToLittleEndian<qint32>(topDown ? -height : height, info.data() + 8);
        qToLittleEndian<quint16>(1, info.data() + 12);
        qToLittleEndian<quint16>(bits, info.data() + 14);
        qToLittleEndian<quint32>(compression, info.data() + 16);
        qToLittleEndian<quint32>(quint32(rows.size()), info.data() + 20);
        qToLittleEndian<quint32>(entries ? 0 : colours, info.data() + 32);
    }
    QByteArray after; // the masks: in a V5 header, else after the 40 bytes
    if (compression == 3)
        for (int k = 0; k < (header == 124 ? 4 : 3); ++k) {
            QByteArray mask(4, '\0');
            qToLittleEndian<quint32>(masks[size_t(k)], mask.data());
            if (header == 124)
                std::memcpy(info.data() + 40 + 4 * k, mask.constData(), 4);
            else
                after += mask;
        }
    for (uint32_t i = 0; i < colours; ++i) {
        const auto [red, green, blue] = cubeCorner(int(i % 8));
        after += QByteArray(1, char(blue)) + char(green) + char(red);
        if (header != 12)
            after += '\0';
    }
    QByteArray file("BM");
    file.append(QByteArray(12, '\0'));
    const quint32 offset = quint32(14 + info.size() + after.size());
    qToLittleEndian<quint32>(offset + quint32(rows.size()), file.data() + 2);
    qToLittleEndian<quint32>(offset, file.data() + 10);
    return file + info + after + rows;
}

} // namespace

// Every stored BMP coding reads with its rows in place whether they are stored bottom first or,
// under a negative height, top first (as screen captures and Windows' own bitmaps are). A
// run-length BMP cannot be stored top first: one that says so is damaged. The pixels begin at
// the header's data offset, also where the palette before them is shorter than the depth allows
// (as OS/2's writers store one); OS/2's first header cannot store rows top first.
TEST(DecoderBmp, EveryStoredCodingReadsTopDownAsBottomUp)
{
    const struct
    {
        const char *what;
        uint16_t bits;
        uint32_t compression;
        uint32_t header = 0, entries = 0; // see rowOrderBmp
    } codings[] = {
        {"1 bit, palette", 1, 0},  {"4 bits, palette", 4, 0}, {"8 bits, palette", 8, 0},
        {"16 bits, 5-5-5", 16, 0}, {"16 bits, bit fields 5-6-5", 16, 3},
        {"24 bits", 24, 0},        {"32 bits", 32, 0},        {"32 bits, bit fields with alpha", 32, 3},
        {"8 bits, OS/2's first header, 16 colours", 8, 0, 12, 16},
        {"8 bits, OS/2's first header, 2 colours", 8, 0, 12, 2},
        {"8 bits, OS/2's first header, 256 colours", 8, 0, 12},
        {"4 bits, OS/2's first header, 8 colours", 4, 0, 12, 8},
        {"8 bits, 16 colours the header does not name", 8, 0, 40, 16},
    };
    for (const auto &c : codings)
        for (const bool topDown : {false, true}) {
            if (topDown && c.header == 12)
                continue;
            SCOPED_TRACE(testing::Message() << c.what << (topDown ? ", top-down" : ", bottom-up"));
            const CGImageSourceRef source =
                CGImageSource::createWithData(rowOrderBmp(c.bits, c.compression, topDown, c.header, c.entries));
            const CGImageRef image = source->createImageAtIndex(0);
            ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
            ASSERT_EQ(image->width(), 5u);
            ASSERT_EQ(image->height(), 3u);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const auto [red, green, blue] = cubeCorner(rowOrderIndex(c.bits, c.entries, x, y));
                    const std::vector<int> seen = fixtures::pixel8(image, size_t(x), size_t(y));
                    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{red, green, blue}))
                        << x << ", " << y;
                }
        }
    for (const uint16_t bits : {uint16_t(8), uint16_t(4)}) {
        SCOPED_TRACE(bits == 8 ? "RLE8, top-down" : "RLE4, top-down");
        const CGImageSourceRef source = CGImageSource::createWithData(runLengthBmp(bits, 8, -4, runsOfSix(bits, 8, 4)));
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
            << source->error().localizedFailureReason().toStdString();
    }
}

// Pixels of a run-length BMP that go past the end of their row (a run, or pixels stored as they
// are), and a pixel of any coding that names an entry its palette lacks, are damage: other
// readers carry such a run on into the next row or cut it short, and draw such an index black
// or refuse it; a run that a delta placed above the picture's top row is damage too.
TEST(DecoderBmp, RunsPastTheirRowAndIndicesPastThePaletteAreDamage)
{
    // 8 × 4 with a palette of 16 colours (of 8 when `named` says so), bottom row first.
    const auto runLength = [](uint16_t bits, const char *stream, int size, uint32_t named = 16) {
        QByteArray bmp = runLengthBmp(bits, 8, 4, QByteArray(stream, size));
        qToLittleEndian<quint32>(named, bmp.data() + 46);
        return bmp;
    };
    // A stored BMP (see rowOrderBmp) whose palette of `entries` the header names (but OS/2's
    // first, which cannot), with the bits of its first stored byte set by `mask`.
    const auto stored = [](uint16_t bits, uint32_t header, uint32_t entries, uint8_t mask) {
        QByteArray bmp = rowOrderBmp(bits, 0, false, header, entries);
        if (header != 12)
            qToLittleEndian<quint32>(entries, bmp.data() + 46);
        const quint32 offset = qFromLittleEndian<quint32>(bmp.constData() + 10);
        bmp[offset] = char(uchar(bmp[offset]) | mask);
        return bmp;
    };
    const struct
    {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"RLE8, a run of 9 in a row of 8", runLength(8, "\x09\x01\0\x01", 4)},
        {"RLE8, a run past its row after a delta", runLength(8, "\0\x02\x05\x00\x04\x01\0\x01", 8)},
        {"RLE8, stored pixels past their row", runLength(8, "\x06\x01\0\x03\x01\x02\x03\x00\0\x01", 10)},
        {"RLE8, a run above the top row", runLength(8, "\0\x02\x00\x04\x01\x01\0\x01", 8)},
        {"RLE4, a run of 9 in a row of 8", runLength(4, "\x09\x11\0\x01", 4)},
        {"RLE8, a run of 9 in a row of 5, past its padding to 8",
         runLengthBmp(8, 5, 4, QByteArray("\x09\x01\0\x01", 4))},
        {"RLE4, stored pixels past a row of 3 and its padding to 8",
         runLengthBmp(4, 3, 4, QByteArray("\0\x09\x11\x11\x11\x11\x10\0\0\x01", 10))},
        {"RLE8, a run of an index past the palette", runLength(8, "\x08\x10\0\x01", 4)},
        {"RLE8, a stored index past the palette", runLength(8, "\0\x03\x01\x02\x20\x00\0\x01", 8)},
        {"RLE4, a run's second index past the palette", runLength(4, "\x02\x19\0\x01", 4, 8)},
        {"RLE4, a stored index past the palette", runLength(4, "\0\x04\x12\x3a\0\x01", 6, 8)},
        {"8 bits stored, an index past a palette of 16", stored(8, 40, 16, 0x10)},
        {"8 bits stored, an index past OS/2's palette of 2", stored(8, 12, 2, 0x02)},
        {"4 bits stored, an index past a palette of 8", stored(4, 40, 8, 0x80)},
        {"1 bit stored, an index past a palette of 1", stored(1, 40, 1, 0x80)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
            << source->error().localizedFailureReason().toStdString();
    }
    // A run of one pixel under RLE4 leaves its colour byte's second index unused: it may name
    // anything.
    EXPECT_TRUE(CGImageSource::createWithData(runLength(4, "\x01\x19\0\x01", 4, 8))->createImageAtIndex(0));
}

// A sound BMP of more pixels than Qt's reader takes (16384 × 16384), within the size limits, is
// of a coding not read rather than damaged, run-length of 8 bits or of 4.
TEST(DecoderBmp, PicturesBeyondQtsReaderAreNotSupported)
{
    constexpr int kSide = 16400;
    for (const uint16_t bits : {8, 4}) {
        SCOPED_TRACE(bits == 8 ? "RLE8" : "RLE4");
        QByteArray row;
        for (int x = 0; x < kSide; x += 250)
            row += char(std::min(250, kSide - x)) + QByteArray(1, char(bits == 4 ? 0x22 : 2));
        QByteArray stream = (row + QByteArray("\0\0", 2)).repeated(kSide);
        stream.chop(2);
        const CGImageSourceRef source = CGImageSource::createWithData(runLengthBmp(bits, kSide, kSide, stream + QByteArray("\0\1", 2)));
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceUnknownFormat))
            << source->error().localizedFailureReason().toStdString();
        EXPECT_EQ(source->error().userInfo().value(kMCImageSourceCodingKey).toString(),
                  QStringLiteral("BMP/more than 268 megapixels"));
    }
}

// A stored BMP row is padded to a whole number of 4 bytes, and writers that code each row out to
// its padding (ImageMagick does) have their runs, and pixels stored as they are, reach into it.
// Those pixels are no part of the picture, whatever palette entry they name; the picture's are
// read as the stream gives them, and ImageMagick's own files read as ImageMagick reads them.
TEST(DecoderBmp, RunsIntoTheRowPaddingAreNoDamage)
{
    // 5 × 2 under RLE8 (rows padded to 8 pixels), bottom row first: a run of 8 of index 1; then
    // eight pixels as they are, 2 to 6 and three in the padding (one past the palette of 16).
    // Under RLE4 (rows of 5 padded to 8 as well): a run of 8 of indices 1 and 2 in turn; then
    // eight pixels as they are, 3 to 7 and 0, 15, 0 in the padding.
    const QByteArray rle8("\x08\x01\0\0"
                          "\0\x08\x02\x03\x04\x05\x06\x00\x30\x00\0\x01",
                          16);
    const QByteArray rle4("\x08\x12\0\0"
                          "\0\x08\x34\x56\x70\xf0\0\x01",
                          12);
    const struct
    {
        const char *what;
        QByteArray file;
        int indices[2][5]; // top row first
    } cases[] = {
        {"RLE8", runLengthBmp(8, 5, 2, rle8), {{2, 3, 4, 5, 6}, {1, 1, 1, 1, 1}}},
        {"RLE4", runLengthBmp(4, 5, 2, rle4), {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        ASSERT_EQ(image->width(), 5u);
        ASSERT_EQ(image->height(), 2u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
                const int index = c.indices[y][x];
                EXPECT_EQ(fixtures::pixel8(image, size_t(x), size_t(y)), (std::vector<int>{16 * index, 255 - 16 * index, 8 * index}))
                    << x << ", " << y;
            }
    }
    // ImageMagick's RLE8 files of widths one, two and three pixels short of a multiple of 4.
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("rle-padding"));
    for (const int width : {97, 98, 99}) {
        SCOPED_TRACE(width);
        const QString path = folder + QStringLiteral("/rle.bmp"), reference = folder + QStringLiteral("/rle.ppm");
        ASSERT_TRUE(fixtures::run(QStringLiteral("convert"),
                                  {"-size", QStringLiteral("%1x61").arg(width), "plasma:red-blue", "-colors", "200",
                                   "-compress", "RLE", "BMP3:" + path}));
        const QByteArray file = fixtures::read(path);
        ASSERT_EQ(qFromLittleEndian<quint32>(file.constData() + 30), 1u); // RLE8
        ASSERT_TRUE(fixtures::run(QStringLiteral("convert"), {path, reference}));
        size_t referenceWidth = 0;
        const std::vector<int> expected = pnmSamples(fixtures::read(reference), &referenceWidth);
        ASSERT_EQ(referenceWidth, size_t(width));
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        ASSERT_EQ(expected.size(), size_t(width) * 61 * 3);
        int differing = 0;
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < width; ++x) {
                const std::vector<int> seen = fixtures::pixel8(image, size_t(x), size_t(y));
                for (int c = 0; c < 3; ++c)
                    differing += seen[size_t(c)] != expected[size_t((y * width + x) * 3 + c)];
            }
        EXPECT_EQ(differing, 0);
    }
}

// A HEIF grid's tiles are placed side by side and the picture cut to the size it declares; a
// grid that declares more than its tiles can cover is damaged (libheif would make the whole
// declared picture first, however large, before it places a tile). The tiles cover the stored
// picture: a grid turned for display (a phone's portrait photo) is measured before the turn.
TEST(DecoderHeif, GridTilesMustCoverThePictureTheyDeclare)
{
    const auto pattern = [](int x, int y, int c) { return (x * 3 + y * 5 + c * 70) % 256; };
    const QByteArray tile = decoderfixtures::heifOfTile(64, pattern);
    ASSERT_FALSE(tile.isEmpty());
    const CGImageRef alone = CGImageSource::createWithData(tile)->createImageAtIndex(0);
    ASSERT_TRUE(alone);
    const struct
    {
        const char *what;
        int rows, columns;
        quint32 width, height;
        int quarterTurns; // anticlockwise
        bool covered;
    } cases[] = {
        {"2 × 2 tiles, their whole extent", 2, 2, 128, 128, 0, true},
        {"2 × 3 tiles cut at the right and at the bottom", 2, 3, 150, 100, 0, true},
        {"2 × 3 tiles, cut, turned 90°", 2, 3, 150, 100, 1, true},
        {"2 × 3 tiles, cut, turned 180°", 2, 3, 150, 100, 2, true},
        {"2 × 3 tiles, cut, turned 270° (a portrait photo)", 2, 3, 150, 100, 3, true},
        {"3 × 2 tiles, cut, turned 90°", 3, 2, 100, 150, 1, true},
        {"2 × 2 tiles declaring a column more", 2, 2, 129, 128, 0, false},
        {"2 × 2 tiles declaring a row more", 2, 2, 128, 129, 0, false},
        {"2 × 2 tiles declaring a column more, turned 90°", 2, 2, 129, 128, 1, false},
        {"2 × 3 tiles declaring a row more, turned 270°", 2, 3, 150, 129, 3, false},
        {"2 × 2 tiles declaring 4000 × 3000", 2, 2, 4000, 3000, 0, false},
        {"2 × 2 tiles declaring 4000 × 3000, turned 270°", 2, 2, 4000, 3000, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray grid = decoderfixtures::heifGrid(tile, c.rows, c.columns, c.width, c.height, c.quarterTurns);
        ASSERT_FALSE(grid.isEmpty());
        const CGImageSourceRef source = CGImageSource::createWithData(grid);
        ASSERT_TRUE(source);
        const CGImageRef image = source->createImageAtIndex(0);
        if (!c.covered) {
            EXPECT_FALSE(image);
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << source->error().localizedFailureReason().toStdString();
            continue;
        }
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        const bool across = c.quarterTurns % 2 == 1;
        ASSERT_EQ(image->width(), size_t(across ? c.height : c.width));
        ASSERT_EQ(image->height(), size_t(across ? c.width : c.height));
        // Every pixel is the tile's at its place in the stored picture (within the little that
        // chroma interpolated across a tile's edge changes), turned anticlockwise.
        int differing = 0;
        for (quint32 y = 0; y < image->height(); ++y)
            for (quint32 x = 0; x < image->width(); ++x) {
                const quint32 sx = c.quarterTurns == 1 ? c.width - 1 - y : c.quarterTurns == 2 ? c.width - 1 - x
                                   : c.quarterTurns == 3 ? y : x;
                const quint32 sy = c.quarterTurns == 1 ? x : c.quarterTurns == 2 ? c.height - 1 - y
                                   : c.quarterTurns == 3 ? c.height - 1 - x : y;
                const std::vector<int> seen = fixtures::pixel8(image, x, y), own = fixtures::pixel8(alone, sx % 64, sy % 64);
                for (size_t k = 0; k < 3; ++k)
                    differing += std::abs(seen[k] - own[k]) > 12;
            }
        EXPECT_EQ(differing, 0);
    }
}

// libheif's own reading of a HEIF file's primary image, upright, as 8-bit RGB: what
// heif-convert writes.
std::vector<uint8_t> libheifPixels(const QByteArray &file, int *width, int *height)
{
    std::vector<uint8_t> rgb;
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.constData(), size_t(file.size()), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok) {
        *width = heif_image_get_width(image, heif_channel_interleaved);
        *height = heif_image_get_height(image, heif_channel_interleaved);
        int stride = 0;
        const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < *height; ++y)
            rgb.insert(rgb.end(), plane + size_t(y) * size_t(stride), plane + size_t(y) * size_t(stride) + size_t(*width) * 3);
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return rgb;
}

// A phone's portrait photo, its boxes as the phone wrote them (tests/data/heif: a grid of 8 × 6
// tiles of 512², declared 4032 × 3024, turned 270°, with its thumbnail and EXIF block), every
// tile there pointing at the data of the same one of its tiles so the file stays small: read
// upright at 3024 × 4032 with libheif's pixels (heif-convert's), as are the same boxes turned
// by 90° and by 180°.
TEST(DecoderHeif, PhonePortraitGridReadsAsLibheifReadsIt)
{
    const QByteArray phone = fixtures::read(testsupport::dataPath(QStringLiteral("heif/phone-grid-rot270-one-tile.heic")));
    ASSERT_FALSE(phone.isEmpty());
    const qsizetype rotation = phone.indexOf("irot");
    ASSERT_GT(rotation, 0);
    for (const int quarters : {3, 1, 2}) {
        SCOPED_TRACE(testing::Message() << quarters * 90 << "°");
        QByteArray file = phone;
        file[rotation + 4] = char(quarters);
        int width = 0, height = 0;
        const std::vector<uint8_t> expected = libheifPixels(file, &width, &height);
        ASSERT_EQ(width, quarters == 2 ? 4032 : 3024);
        ASSERT_EQ(height, quarters == 2 ? 3024 : 4032);
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        ASSERT_EQ(image->width(), size_t(width));
        ASSERT_EQ(image->height(), size_t(height));
        ASSERT_EQ(image->bitsPerPixel(), 24u);
        size_t differing = 0;
        for (size_t y = 0; y < size_t(height); ++y)
            differing += std::memcmp(image->row(y), expected.data() + y * size_t(width) * 3, size_t(width) * 3) != 0;
        EXPECT_EQ(differing, 0u) << "rows differ";
        EXPECT_EQ(source->copyPropertiesAtIndex(0).value(kCGImagePropertyOrientation).toInt(), 1);
    }
}

// A HEIF overlay is its canvas filled with its colour, each image placed over it in turn and cut
// at the canvas's edges, then turned and mirrored for display: libheif's picture, pixel for
// pixel, in 8 bits (libheif composes the canvas so, whatever the depth of its images). Where an
// image starts left of the canvas or above it, libheif (1.15) writes beyond its canvas: there
// the picture is the model's (the fill, and the image as libheif decodes it alone), and such an
// overlay cropped for display, which is left to libheif, is not read.
TEST(DecoderHeif, OverlayIsItsCanvasWithItsImagesPlaced)
{
    const auto pattern = [](int x, int y, int c) { return (x * 5 + y * 3 + c * 80) % 256; };
    const QByteArray tile = decoderfixtures::heifOfTile(64, pattern);
    const QByteArray deepTile = decoderfixtures::heifOfTile(64, [&](int x, int y, int c) { return pattern(x, y, c) * 4 + 1; }, 10);
    ASSERT_FALSE(tile.isEmpty());
    ASSERT_FALSE(deepTile.isEmpty());
    int tileSide = 0;
    const std::vector<uint8_t> tilePixels = libheifPixels(tile, &tileSide, &tileSide);
    ASSERT_EQ(tileSide, 64);
    using decoderfixtures::HeifOverlay;
    constexpr std::array<quint16, 4> kFill = {0x2000, 0x8000, 0xc000, 0xffff};
    const struct
    {
        const char *what;
        HeifOverlay overlay;
        bool deep = false;
        bool libheifReads = true;
    } cases[] = {
        {"one image inside the canvas", {300, 200, {{10, 20}}}},
        {"two images overlapping, the later on top", {300, 200, {{0, 0}, {32, 16}}}},
        {"images cut at the right and at the bottom", {300, 200, {{270, 0}, {0, 180}, {250, 150}}}},
        {"images cut at the left and at the top", {300, 200, {{-20, -10}, {100, -60}, {-63, 100}}}, false, false},
        {"an image wholly beside the canvas", {300, 200, {{400, 0}, {5, 5}, {0, 200}}}},
        {"a transparent fill", {300, 200, {{10, 20}}, {0xffff, 0x1000, 0, 0}}},
        {"images not hidden", {300, 200, {{10, 20}}, kFill, false}},
        {"32-bit fields", {300, 200, {{10, 20}, {40000, 0}}}},
        {"a 10-bit image", {300, 200, {{10, 20}, {100, 150}}}, true},
        {"turned 90° for display", {300, 200, {{10, 20}}, kFill, true, 0, 0, 1}},
        {"turned 180°", {300, 200, {{10, 20}}, kFill, true, 0, 0, 2}},
        {"a 10-bit image, turned 270°", {300, 200, {{250, 20}}, kFill, true, 0, 0, 3}, true},
        {"mirrored about its vertical axis", {300, 200, {{10, 20}}, kFill, true, 0, 0, 0, 0}},
        {"mirrored about its horizontal axis", {300, 200, {{10, 20}}, kFill, true, 0, 0, 0, 1}},
        {"turned 90°, then mirrored about its vertical axis", {300, 200, {{10, 20}}, kFill, true, 0, 0, 1, 0}},
        {"cropped for display (left to libheif)", {300, 200, {{10, 20}, {280, 190}}, kFill, true, 0, 0, 0, -1, true}},
        {"a 10-bit image, cropped", {300, 200, {{10, 20}}, kFill, true, 0, 0, 0, -1, true}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = decoderfixtures::heifOverlay(c.deep ? deepTile : tile, c.overlay);
        ASSERT_FALSE(file.isEmpty());
        int width = int(c.overlay.width), height = int(c.overlay.height);
        std::vector<uint8_t> expected;
        if (c.libheifReads) {
            expected = libheifPixels(file, &width, &height);
        } else {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < 3; ++k)
                        expected.push_back(uint8_t(c.overlay.fill[size_t(k)] >> 8));
            for (const auto &[left, top] : c.overlay.places)
                for (int y = std::max(top, 0); y < std::min(top + 64, height); ++y)
                    for (int x = std::max(left, 0); x < std::min(left + 64, width); ++x)
                        std::memcpy(&expected[size_t(y * width + x) * 3], &tilePixels[size_t((y - top) * 64 + x - left) * 3], 3);
        }
        ASSERT_FALSE(expected.empty());
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().localizedFailureReason().toStdString();
        ASSERT_EQ(image->width(), size_t(width));
        ASSERT_EQ(image->height(), size_t(height));
        ASSERT_EQ(image->bitsPerPixel(), 24u);
        EXPECT_EQ(source->copyPropertiesAtIndex(0).value(kCGImagePropertyDepth).toInt(), 8);
        size_t differing = 0;
        for (size_t y = 0; y < size_t(height); ++y)
            differing += std::memcmp(image->row(y), expected.data() + y * size_t(width) * 3, size_t(width) * 3) != 0;
        EXPECT_EQ(differing, 0u) << "rows differ";
    }
    // Cropped, with an image beyond the canvas's left edge: a coding not read, not damage.
    const QByteArray cropped = decoderfixtures::heifOverlay(tile, {300, 200, {{-20, 10}}, kFill, true, 0, 0, 0, -1, true});
    const CGImageSourceRef source = CGImageSource::createWithData(cropped);
    EXPECT_FALSE(source->createImageAtIndex(0));
    EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceUnknownFormat))
        << source->error().localizedFailureReason().toStdString();
}

TEST(DecoderOrientation, TurnsPixelsUprightForEveryOrientation)
{
    // Source 3 × 2:  1 2 3 / 4 5 6 (one gray byte per pixel).
    const QByteArray bytes("\x01\x02\x03\x04\x05\x06", 6);
    const CGImageRef image = CGImage::create(3, 2, 8, 8, 3, CGColorSpace::createDeviceGray(), kCGImageAlphaNone, bytes);
    ASSERT_TRUE(image);
    const struct { int orientation; size_t width; std::vector<int> pixels; } cases[] = {
        {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}},
        {4, 3, {4, 5, 6, 1, 2, 3}}, {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}},
        {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
    };
    for (const auto &c : cases) {
        const CGImageRef turned = platform::createImageWithOrientation(image, c.orientation);
        ASSERT_TRUE(turned);
        ASSERT_EQ(turned->width(), c.width) << "orientation " << c.orientation;
        std::vector<int> got;
        for (size_t y = 0; y < turned->height(); ++y)
            for (size_t x = 0; x < turned->width(); ++x)
                got.push_back(turned->row(y)[x]);
        EXPECT_EQ(got, c.pixels) << "orientation " << c.orientation;
    }
    EXPECT_EQ(platform::createImageWithOrientation(image, 0), image);
    EXPECT_EQ(platform::createImageWithOrientation(image, 9), image);
}

TEST(DecoderScaling, AreaAverageKeepsAspectAndColour)
{
    // 4 × 2 RGB, left half black, right half white, 16 bits: scaled to 2 × 1 at 8 bits.
    std::vector<uint16_t> pixels(4 * 2 * 3, 0);
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 2; x < 4; ++x)
            for (size_t c = 0; c < 3; ++c)
                pixels[(y * 4 + x) * 3 + c] = 65535;
    const QByteArray bytes(reinterpret_cast<const char *>(pixels.data()), int(pixels.size() * 2));
    const CGImageRef image = CGImage::create(4, 2, 16, 48, 24, CGColorSpace::createDeviceRGB(), kCGImageAlphaNone, bytes);
    const CGImageRef scaled = platform::createScaledImage8(image, 2);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width(), 2u);
    EXPECT_EQ(scaled->height(), 1u);
    EXPECT_EQ(scaled->bitsPerComponent(), 8u);
    EXPECT_EQ(pixel8(scaled, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pixel8(scaled, 1, 0), (std::vector<int>{255, 255, 255}));
}

// Every file of tests/data/broken through every decoder and through the image source: no
// crash, no image, no read outside the data (run under the sanitizers in CI), and no request
// for memory out of all proportion to the file, which would fail the run where memory is
// short even though the file is refused in the end.
TEST(DecoderBrokenInput, CorpusGivesNoImage)
{
    constexpr size_t kLargestRequest = size_t(100) << 20;
    const QDir corpus(testsupport::dataPath(QStringLiteral("broken")));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        // A private copy, so a decoder reading past the end meets the sanitizer's red zone.
        const QByteArray file = fixtures::read(corpus.filePath(name));
        const QByteArray data(file.constData(), file.size());
        largestallocation::reset();
        for (auto &decoder : platform::createAllDecoders()) {
            if (!decoder->open(data))
                continue;
            for (size_t i = 0; i < decoder->count(); ++i) {
                EXPECT_FALSE(decoder->decode(i, 0)) << decoder->typeIdentifier().toStdString();
                EXPECT_FALSE(decoderfixtures::readsEveryRow(*decoder, i)) << decoder->typeIdentifier().toStdString();
                decoder->embeddedThumbnail(i, 0);
                decoder->formatProperties(i);
            }
        }
        const CGImageSourceRef source = CGImageSource::createWithData(data);
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_FALSE(source->createThumbnailAtIndex(0, {{kCGImageSourceCreateThumbnailFromImageAlways, true}}));
        source->copyPropertiesAtIndex(0);
        EXPECT_LT(largestallocation::largest(), kLargestRequest);
    }
}

TEST(DecoderBrokenInput, TruncatedFilesOfEveryFormatGiveNoImage)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("truncated"));
    for (const char *name : {"t.jpg", "t.png", "t.tif", "t.webp", "t.heic", "t.avif", "t16.png"}) {
        SCOPED_TRACE(name);
        const QString path = fixtures::make(folder, QString::fromLatin1(name),
                                            {"-size", "96x64", "plasma:fractal", "-seed", "3"});
        ASSERT_FALSE(path.isEmpty());
        const QByteArray whole = fixtures::read(path);
        ASSERT_TRUE(CGImageSource::createWithData(whole)->createImageAtIndex(0));
        for (int percent : {90, 50, 10}) {
            const QByteArray part = whole.left(whole.size() * percent / 100);
            EXPECT_FALSE(CGImageSource::createWithData(part)->createImageAtIndex(0)) << percent << "%";
            if (auto decoder = platform::createDecoder(part)) {
                EXPECT_FALSE(decoderfixtures::readsEveryRow(*decoder, 0)) << percent << "%";
            }
        }
    }
    // Run-length BMPs, whose reader would leave the rows after the cut blank: RLE8 as convert
    // writes it, RLE4 (which convert does not write) by hand. Cut even in the last row, before
    // the end of the bitmap, the stream is incomplete.
    ASSERT_TRUE(fixtures::run(QStringLiteral("convert"), {"-size", "96x64", "plasma:fractal", "-seed", "3", "-type",
                                                          "palette", "-compress", "RLE", "BMP3:" + folder + "/rle8.bmp"}));
    const QByteArray rle8File = fixtures::read(folder + "/rle8.bmp");
    ASSERT_EQ(qFromLittleEndian<quint32>(rle8File.constData() + 30), 1u) << "RLE8 from convert";
    for (const QByteArray &whole : {rle8File, runLengthBmp(4, 96, 64, runsOfSix(4, 96, 64))}) {
        const bool four = whole[28] == 4;
        SCOPED_TRACE(four ? "RLE4" : "RLE8");
        ASSERT_TRUE(CGImageSource::createWithData(whole)->createImageAtIndex(0));
        for (int percent : {99, 90, 50, 10}) {
            const CGImageSourceRef source = CGImageSource::createWithData(whole.left(whole.size() * percent / 100));
            EXPECT_FALSE(source->createImageAtIndex(0)) << percent << "%";
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged)) << percent << "%";
        }
    }
    // Codings whose pixels the decoders put together themselves: a JP2's palette, sYCC with its
    // chroma sub-sampled, a component sub-sampled across, packed RGB and CMYK in strips and tiles.
    using namespace decoderfixtures;
    const auto value = [](int x, int y, int c) { return (x * 7 + y * 13 + c * 50) % 256; };
    const auto bit = [](int x, int y, int c) { return (x + y + c) % 2; };
    const auto nibble = [](int x, int y, int c) { return (x * 3 + y + c * 5) % 16; };
    std::vector<std::array<int, 4>> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back({i, 255 - i, (i * 5) & 0xff, 255});
    const std::pair<const char *, QByteArray> codings[] = {
        {"JP2 of a palette", jp2Around(jpeg2000({96, 64, 1, 8, 0, false, value}), jp2EnumeratedColour(16) + jp2Palette(entries, 3, 8))},
        {"JP2 of sYCC", jpeg2000({96, 64, 3, 8, 0, true, value, 2, {}, true})},
        {"JPEG 2000 sub-sampled across", jpeg2000({96, 64, 1, 8, 0, false, value, 1, {{2, 1}}})},
        {"JPEG 2000 of sub-sampled chroma in tiles", jpeg2000({96, 64, 3, 8, 32, false, value, 2})},
        {"TIFF of 1-bit RGB in strips", packedTiff({96, 64, 1, 3, 2, 8, false, false, false, bit})},
        {"TIFF of 4-bit CMYK in tiles", packedTiff({96, 64, 4, 4, 5, 8, true, false, false, nibble})},
    };
    for (const auto &[name, whole] : codings) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(whole.isEmpty());
        ASSERT_TRUE(CGImageSource::createWithData(whole)->createImageAtIndex(0));
        for (int percent : {90, 50, 10})
            EXPECT_FALSE(CGImageSource::createWithData(whole.left(whole.size() * percent / 100))->createImageAtIndex(0))
                << percent << "%";
    }
}

} // namespace

// Reading reduced for editing takes the smallest eighth that maps both sides onto whole
// pixels and keeps the larger side at least the asked one; the full image when none does.
TEST(DecoderScaling, ReducedJpegKeepsWholePixels)
{
    struct Case
    {
        int width, height;
        qint64 minimumSide;
        size_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {1536, 1024, 400, 576, 384},  // 3/8: every eighth is whole
        {1532, 1020, 400, 766, 510},  // sides of 4 × k: only even eighths, 4/8
        {1532, 1020, 800, 1149, 765}, // 6/8
        {1531, 1021, 300, 1531, 1021}, // odd sides: no eighth is whole
        {1536, 1024, 1536, 1536, 1024}, // nothing to spare
    };
    for (const Case &c : cases) {
        QImage picture(c.width, c.height, QImage::Format_RGB888);
        picture.fill(QColor(200, 100, 50));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG", 90));
        const CGImageSourceRef source = CGImageSource::createWithData(jpeg);
        ASSERT_TRUE(source);
        const CGImageRef image = source->createImageAtIndex(0, {{kMCImageSourceDecodeMinimumPixelSize, c.minimumSide}});
        ASSERT_TRUE(image) << c.width << " " << c.minimumSide;
        EXPECT_EQ(image->width(), c.expectedWidth) << c.width << " " << c.minimumSide;
        EXPECT_EQ(image->height(), c.expectedHeight) << c.width << " " << c.minimumSide;
    }
}

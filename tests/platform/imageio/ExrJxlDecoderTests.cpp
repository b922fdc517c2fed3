// OpenEXR and JPEG XL photos read as image sources like every other format. The test images
// are written here with the formats' own libraries, since the image tools cannot write them.
#include "tests/platform/imageio/DecoderFixtures.h"
#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/platform/imageio/LargestAllocation.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageTypes.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/types/UTType.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfOpaqueAttribute.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <jxl/encode.h>

#include <QDir>
#include <QProcess>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// ---- OpenEXR

enum class ExrLayout { Rgb, Rgba, Luminance, Tiled, AcesPrimaries };

// A kWidth × kHeight OpenEXR file of half channels, every pixel `value` (alpha 0.5 where the
// layout has it), its data window shifted off the origin as renderers often write it.
// `decorate` adds attributes of its own to the header.
QString writeExr(const QString &folder, const QString &name, ExrLayout layout, float value,
                 const std::function<void(Imf::Header &)> &decorate = {})
{
    const QString path = folder + QLatin1Char('/') + name;
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(kWidth - 1, kHeight - 1));
    const Imath::Box2i data(Imath::V2i(5, -3), Imath::V2i(5 + kWidth - 1, -3 + kHeight - 1));
    Imf::Header header(display, data);
    if (decorate)
        decorate(header);
    const bool luminance = layout == ExrLayout::Luminance;
    const bool alpha = layout == ExrLayout::Rgba;
    const std::vector<const char *> names = luminance ? std::vector<const char *>{"Y"}
                                            : alpha   ? std::vector<const char *>{"R", "G", "B", "A"}
                                                      : std::vector<const char *>{"R", "G", "B"};
    for (const char *channel : names)
        header.channels().insert(channel, Imf::Channel(Imf::HALF));
    if (layout == ExrLayout::AcesPrimaries)
        Imf::addChromaticities(header, Imf::Chromaticities(Imath::V2f(0.7347f, 0.2653f), Imath::V2f(0.0f, 1.0f),
                                                           Imath::V2f(0.0001f, -0.077f), Imath::V2f(0.32168f, 0.33767f)));
    std::vector<half> planes(names.size() * size_t(kWidth * kHeight));
    for (size_t c = 0; c < names.size(); ++c)
        std::fill_n(planes.begin() + std::ptrdiff_t(c * kWidth * kHeight), kWidth * kHeight,
                    half(std::strcmp(names[c], "A") == 0 ? 0.5f : value));
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < names.size(); ++c) {
        half *origin = planes.data() + c * kWidth * kHeight - data.min.x - ptrdiff_t(data.min.y) * kWidth;
        frame.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char *>(origin), sizeof(half),
                                          sizeof(half) * kWidth));
    }
    const std::string file = QFile::encodeName(path).toStdString();
    if (layout == ExrLayout::Tiled) {
        header.setTileDescription(Imf::TileDescription(8, 8, Imf::ONE_LEVEL));
        Imf::TiledOutputFile out(file.c_str(), header);
        out.setFrameBuffer(frame);
        out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
    } else {
        Imf::OutputFile out(file.c_str(), header);
        out.setFrameBuffer(frame);
        out.writePixels(kHeight);
    }
    return path;
}

// Bytes as the OpenEXR library's input stream, to give an attribute of a type the library
// does not know (as other programs write them) its value.
class BytesStream final : public Imf::IStream
{
public:
    explicit BytesStream(const QByteArray &bytes) : Imf::IStream("bytes"), m_bytes(bytes) {}
    bool read(char c[], int n) override
    {
        std::memcpy(c, m_bytes.constData() + m_at, size_t(n));
        m_at += uint64_t(n);
        return m_at < uint64_t(m_bytes.size());
    }
    uint64_t tellg() override { return m_at; }
    void seekg(uint64_t position) override { m_at = position; }

private:
    QByteArray m_bytes;
    uint64_t m_at = 0;
};

// ---- JPEG XL

struct JxlFixture
{
    uint32_t colourChannels = 3;
    bool alpha = false;
    uint32_t bits = 8;   // 8 or 16 integer bits, or 32 for float
    uint32_t orientation = 1;
    QByteArray exif;     // a TIFF structure, boxed as "Exif"
    QByteArray xmp;      // boxed as "xml "
    bool compressBoxes = false; // "brob" boxes, as cjxl writes metadata by default
};

// A lossless kWidth × kHeight JPEG XL file whose pixels are all `value` (0..1), alpha 0.5.
QByteArray encodeJxl(const JxlFixture &fixture, float value)
{
    std::unique_ptr<JxlEncoder, void (*)(JxlEncoder *)> encoder(JxlEncoderCreate(nullptr), JxlEncoderDestroy);
    JxlBasicInfo basic;
    JxlEncoderInitBasicInfo(&basic);
    basic.xsize = kWidth;
    basic.ysize = kHeight;
    basic.num_color_channels = fixture.colourChannels;
    basic.bits_per_sample = fixture.bits;
    basic.exponent_bits_per_sample = fixture.bits == 32 ? 8 : 0;
    basic.alpha_bits = fixture.alpha ? (fixture.bits == 32 ? 32 : fixture.bits) : 0;
    basic.alpha_exponent_bits = fixture.alpha && fixture.bits == 32 ? 8 : 0;
    basic.num_extra_channels = fixture.alpha ? 1 : 0;
    basic.uses_original_profile = JXL_TRUE;
    basic.orientation = JxlOrientation(fixture.orientation);
    const bool boxes = !fixture.exif.isEmpty() || !fixture.xmp.isEmpty();
    if (boxes && (JxlEncoderUseContainer(encoder.get(), JXL_TRUE) != JXL_ENC_SUCCESS ||
                  JxlEncoderUseBoxes(encoder.get()) != JXL_ENC_SUCCESS))
        return {};
    if (JxlEncoderSetBasicInfo(encoder.get(), &basic) != JXL_ENC_SUCCESS)
        return {};
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, fixture.colourChannels == 1);
    if (fixture.bits == 32)
        colour.transfer_function = JXL_TRANSFER_FUNCTION_LINEAR;
    if (JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS)
        return {};
    if (!fixture.exif.isEmpty()) {
        const QByteArray box = QByteArray(4, '\0') + fixture.exif; // no offset to the TIFF header
        if (JxlEncoderAddBox(encoder.get(), "Exif", reinterpret_cast<const uint8_t *>(box.constData()),
                             size_t(box.size()), fixture.compressBoxes) != JXL_ENC_SUCCESS)
            return {};
    }
    if (!fixture.xmp.isEmpty() &&
        JxlEncoderAddBox(encoder.get(), "xml ", reinterpret_cast<const uint8_t *>(fixture.xmp.constData()),
                         size_t(fixture.xmp.size()), fixture.compressBoxes) != JXL_ENC_SUCCESS)
        return {};
    if (boxes)
        JxlEncoderCloseBoxes(encoder.get());
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    const uint32_t channels = fixture.colourChannels + (fixture.alpha ? 1 : 0);
    const size_t samples = size_t(kWidth) * kHeight * channels;
    QByteArray pixels;
    JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    auto sample = [&](uint32_t i) { return fixture.alpha && i % channels == channels - 1 ? 0.5f : value; };
    if (fixture.bits == 32) {
        format.data_type = JXL_TYPE_FLOAT;
        std::vector<float> v(samples);
        for (size_t i = 0; i < samples; ++i)
            v[i] = sample(uint32_t(i));
        pixels = QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(samples * 4));
    } else if (fixture.bits == 16) {
        format.data_type = JXL_TYPE_UINT16;
        std::vector<uint16_t> v(samples);
        for (size_t i = 0; i < samples; ++i)
            v[i] = uint16_t(std::lround(sample(uint32_t(i)) * 65535.0f));
        pixels = QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(samples * 2));
    } else {
        for (size_t i = 0; i < samples; ++i)
            pixels.append(char(std::lround(sample(uint32_t(i)) * 255.0f)));
    }
    if (JxlEncoderAddImageFrame(settings, &format, pixels.constData(), size_t(pixels.size())) != JXL_ENC_SUCCESS)
        return {};
    JxlEncoderCloseInput(encoder.get());
    QByteArray out(4096, Qt::Uninitialized);
    size_t written = 0;
    for (;;) {
        uint8_t *next = reinterpret_cast<uint8_t *>(out.data()) + written;
        size_t available = size_t(out.size()) - written;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &available);
        written = size_t(next - reinterpret_cast<uint8_t *>(out.data()));
        if (status == JXL_ENC_SUCCESS)
            break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            return {};
        out.resize(out.size() * 2);
    }
    out.resize(qsizetype(written));
    return out;
}

using fixtures::pixel8;

// The first pixel's components as floats (32-bit float images).
std::vector<float> floats(const CGImageRef &image)
{
    const size_t channels = image->bitsPerPixel() / 32;
    std::vector<float> values(channels);
    std::memcpy(values.data(), image->row(0), channels * 4);
    return values;
}

struct Case
{
    const char *name;
    std::function<QString(const QString &folder)> make;
    const char *type;
    const char *model;
    int depth;
    bool alpha;
    bool isFloat;
    std::vector<float> firstPixel; // components at (0, 0): floats as stored, integers on 0..255
};

QString saveJxl(const QString &folder, const char *name, const JxlFixture &fixture, float value)
{
    const QByteArray bytes = encodeJxl(fixture, value);
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    return !bytes.isEmpty() && fixtures::write(path, bytes) ? path : QString();
}

const Case kCases[] = {
    {"rgb.exr", [](const QString &f) { return writeExr(f, "rgb.exr", ExrLayout::Rgb, 0.25f); }, "com.ilm.openexr-image",
     "RGB", 32, false, true, {0.25f, 0.25f, 0.25f}},
    {"rgba.exr", [](const QString &f) { return writeExr(f, "rgba.exr", ExrLayout::Rgba, 0.25f); },
     "com.ilm.openexr-image", "RGB", 32, true, true, {0.25f, 0.25f, 0.25f, 0.5f}},
    {"gray.exr", [](const QString &f) { return writeExr(f, "gray.exr", ExrLayout::Luminance, 2.0f); },
     "com.ilm.openexr-image", "Gray", 32, false, true, {2.0f}},
    {"tiled.exr", [](const QString &f) { return writeExr(f, "tiled.exr", ExrLayout::Tiled, 0.75f); },
     "com.ilm.openexr-image", "RGB", 32, false, true, {0.75f, 0.75f, 0.75f}},
    {"rgb.jxl", [](const QString &f) { return saveJxl(f, "rgb.jxl", {}, 0.8f); }, "public.jpeg-xl", "RGB", 8, false,
     false, {204, 204, 204}},
    {"rgba16.jxl", [](const QString &f) { return saveJxl(f, "rgba16.jxl", {3, true, 16}, 0.8f); }, "public.jpeg-xl",
     "RGB", 16, true, false, {204, 204, 204, 128}},
    {"gray.jxl", [](const QString &f) { return saveJxl(f, "gray.jxl", {1}, 0.4f); }, "public.jpeg-xl", "Gray", 8,
     false, false, {102}},
    {"float.jxl", [](const QString &f) { return saveJxl(f, "float.jxl", {3, false, 32}, 0.5f); }, "public.jpeg-xl",
     "RGB", 32, false, true, {0.5f, 0.5f, 0.5f}},
};

// How a case reads in test names and failures: its file, colour model and depth.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name << ", " << c.model << ' ' << c.depth << "-bit" << (c.isFloat ? " float" : "")
        << (c.alpha ? " with alpha" : "");
}

class ExrJxlFormats : public ::testing::TestWithParam<Case>
{
};

TEST_P(ExrJxlFormats, ReadLikeEveryOtherFormat)
{
    const Case &c = GetParam();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("exr-jxl"));
    const QString path = c.make(folder);
    ASSERT_FALSE(path.isEmpty());

    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->status(), kCGImageStatusComplete);
    EXPECT_EQ(source->type(), QString::fromLatin1(c.type));
    EXPECT_TRUE(platform::CGImageSourceCopyTypeIdentifiers().contains(source->type()));
    const QVariantMap properties = source->copyPropertiesAtIndex(0);
    EXPECT_EQ(properties.value(kCGImagePropertyPixelWidth).toInt(), kWidth);
    EXPECT_EQ(properties.value(kCGImagePropertyPixelHeight).toInt(), kHeight);
    EXPECT_EQ(properties.value(kCGImagePropertyDepth).toInt(), c.depth);
    EXPECT_EQ(properties.value(kCGImagePropertyColorModel).toString(), QString::fromLatin1(c.model));
    EXPECT_EQ(properties.value(kCGImagePropertyHasAlpha).toBool(), c.alpha);
    EXPECT_EQ(properties.value(kCGImagePropertyIsFloat).toBool(), c.isFloat);

    const CGImageRef image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), size_t(kWidth));
    EXPECT_EQ(image->height(), size_t(kHeight));
    EXPECT_EQ(image->bitsPerComponent(), size_t(c.depth));
    EXPECT_EQ(image->isFloat(), c.isFloat);
    EXPECT_EQ(CGImageAlphaInfoHasAlpha(image->alphaInfo()), c.alpha);
    if (c.isFloat) {
        const std::vector<float> got = floats(image);
        ASSERT_EQ(got.size(), c.firstPixel.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.firstPixel[i], 1e-3) << "component " << i;
    } else {
        const std::vector<int> got = pixel8(image, 0, 0);
        ASSERT_EQ(got.size(), c.firstPixel.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.firstPixel[i], 1) << "component " << i;
    }
    // A thumbnail, as the browser asks for one.
    const CGImageRef thumbnail = source->createThumbnailAtIndex(
        0, {{kCGImageSourceCreateThumbnailFromImageAlways, true}, {kCGImageSourceThumbnailMaxPixelSize, 12}});
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 12u);

    // Cut short or with its middle overwritten, the file gives no image and is called damaged,
    // not a format that cannot be read.
    const QByteArray whole = fixtures::read(path);
    std::vector<std::pair<const char *, QByteArray>> broken;
    for (int percent : {90, 50, 10})
        broken.emplace_back("cut", whole.left(whole.size() * percent / 100));
    QByteArray scrambled = whole;
    for (qsizetype i = scrambled.size() / 3; i < scrambled.size(); i += 3)
        scrambled[i] = char(0xA5);
    broken.emplace_back("scrambled", scrambled);
    for (const auto &[what, bytes] : broken) {
        SCOPED_TRACE(std::string(what) + " to " + std::to_string(bytes.size()) + " bytes");
        const QByteArray copy(bytes.constData(), bytes.size()); // reads past the end meet the sanitizer
        const CGImageSourceRef damaged = CGImageSource::createWithData(copy);
        const CGImageRef none = damaged->createImageAtIndex(0);
        if (none && std::strcmp(what, "scrambled") == 0)
            continue; // a scrambled lossless stream can still decode to some pixels
        EXPECT_FALSE(none);
        EXPECT_TRUE(damaged->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
            << damaged->error().toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExrJxlFormats, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return QString::fromLatin1(info.param.name).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// Without chromaticities an OpenEXR file is linear Rec. 709; with its own primaries (here
// ACES) the colour space is theirs, so a neutral stays neutral but a colour is not taken as
// Rec. 709's.
TEST(ExrColour, ChromaticitiesGiveTheColourSpace)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("exr-primaries"));
    const CGImageRef plain = CGImageSource::createWithURL(writeExr(folder, "plain.exr", ExrLayout::Rgb, 0.18f))
                                 ->createImageAtIndex(0);
    const CGImageRef aces = CGImageSource::createWithURL(writeExr(folder, "aces.exr", ExrLayout::AcesPrimaries, 0.18f))
                                ->createImageAtIndex(0);
    ASSERT_TRUE(plain && aces);
    EXPECT_TRUE(CGColorSpaceEqualToColorSpace(plain->colorSpace(), CGColorSpace::createWithName(kCGColorSpaceLinearSRGB)));
    EXPECT_FALSE(CGColorSpaceEqualToColorSpace(aces->colorSpace(), plain->colorSpace()));
    // 0.18 linear is sRGB level 118; drawn into sRGB both stay a neutral grey.
    for (const CGImageRef &image : {plain, aces}) {
        std::vector<uint8_t> rgba(4, 0);
        const CGContextRef context = CGContext::createBitmap(rgba.data(), 1, 1, 8, 4, CGColorSpace::createDeviceRGB(),
                                                             kCGImageAlphaNoneSkipLast);
        ASSERT_TRUE(context && context->drawImage(QRectF(0, 0, 1, 1), image));
        EXPECT_NEAR(rgba[0], 118, 3);
        EXPECT_NEAR(rgba[1], rgba[0], 3);
        EXPECT_NEAR(rgba[2], rgba[0], 3);
    }
}

// An Exif block and an XMP packet as a tagged JPEG holds them (written with exiftool).
struct TaggedBlocks
{
    QByteArray exif; // the TIFF structure
    QByteArray xmp;
};

TaggedBlocks taggedBlocks(const QString &folder, const QStringList &tags)
{
    TaggedBlocks blocks;
    const QString jpeg = fixtures::make(folder, QStringLiteral("tagged.jpg"), {"-size", "8x8", "xc:gray"});
    if (!fixtures::tag(jpeg, tags))
        return blocks;
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-Exif"), jpeg});
    exiftool.waitForFinished(60000);
    blocks.exif = exiftool.readAllStandardOutput();
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), jpeg});
    exiftool.waitForFinished(60000);
    blocks.xmp = exiftool.readAllStandardOutput();
    return blocks;
}

// Writes `image` as a JPEG carrying the metadata of `source`; exiftool's -s3 lines of `tags`.
QStringList convertedTags(const CGImageRef &image, const QString &source, const QString &out, const QStringList &tags)
{
    QVariantMap properties = CGImageSource::createWithURL(source)->copyPropertiesAtIndex(0);
    properties.insert(kMCImageDestinationMetadataSource, source);
    auto destination = MCImageDestination::createWithURL(out, kUTTypeJPEG, 1);
    MCError error;
    if (!destination)
        return {};
    destination->addImage(image, properties);
    if (!destination->finalize(&error))
        return {QStringLiteral("failed: ") + error.toString()};
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-s3")} + tags + QStringList{out});
    exiftool.waitForFinished(60000);
    return QString::fromUtf8(exiftool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// OpenEXR has no place for Exif or XMP of its own; programs that keep them write an "xmp"
// text attribute and an "exif" attribute of type "blob" (a length, then "Exif\0\0" and the
// block). They are read like a JPEG's metadata and carried into a converted photo.
TEST(ExrMetadata, ExifAndXmpAttributesAreReadAndCarried)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("exr-metadata"));
    const TaggedBlocks blocks =
        taggedBlocks(folder, {"-Exif:Make=Quillon Test", "-XMP-dc:Title=Fjord", "-XMP-xmp:Rating=4"});
    ASSERT_TRUE(blocks.exif.startsWith("MM") || blocks.exif.startsWith("II")) << "fixture";
    ASSERT_FALSE(blocks.xmp.isEmpty()) << "fixture";
    const QString exr = writeExr(folder, "tagged.exr", ExrLayout::Rgb, 0.18f, [&](Imf::Header &header) {
        header.insert("xmp", Imf::StringAttribute(blocks.xmp.toStdString()));
        const QByteArray block = QByteArray("Exif\0\0", 6) + blocks.exif;
        QByteArray value(4, '\0');
        qToLittleEndian(quint32(block.size()), value.data());
        value += block;
        Imf::OpaqueAttribute blob("blob");
        BytesStream stream(value);
        blob.readValueFrom(stream, int(value.size()), 2);
        header.insert("exif", blob);
    });

    const CGImageSourceRef source = CGImageSource::createWithURL(exr);
    ASSERT_TRUE(source);
    const QVariantMap properties = source->copyPropertiesAtIndex(0);
    EXPECT_EQ(properties.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFMake).toString(),
              QStringLiteral("Quillon Test"));
    EXPECT_EQ(properties.value(kCGImagePropertyIPTCDictionary).toMap().value(kCGImagePropertyIPTCStarRating).toInt(), 4);

    const CGImageRef image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    const CGContextRef context = CGContext::createBitmap(nullptr, kWidth, kHeight, 8, 0, CGColorSpace::createDeviceRGB(),
                                                         kCGImageAlphaNoneSkipLast);
    ASSERT_TRUE(context && context->drawImage(QRectF(0, 0, kWidth, kHeight), image));
    EXPECT_EQ(convertedTags(context->createImage(), exr, QDir(folder).filePath(QStringLiteral("out.jpg")),
                            {"-Exif:Make", "-XMP-dc:Title", "-XMP-xmp:Rating"}),
              QStringList({QStringLiteral("Quillon Test"), QStringLiteral("Fjord"), QStringLiteral("4")}));
}

// A JPEG XL photo's orientation is applied while decoding; its Exif and XMP boxes, plain or
// Brotli-compressed, are read like a JPEG's metadata and carried into a converted photo.
TEST(JxlMetadata, TurnedUprightWithItsExifAndXmp)
{
    REQUIRE_IMAGE_TOOLS();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("jxl-metadata"));
    const TaggedBlocks blocks = taggedBlocks(
        folder, {"-Exif:Make=Quillon Test", "-Exif:Orientation=6", "-XMP-dc:Title=Fjord", "-XMP-xmp:Rating=4"});
    ASSERT_TRUE(blocks.exif.startsWith("MM") || blocks.exif.startsWith("II")) << "fixture";
    ASSERT_FALSE(blocks.xmp.isEmpty()) << "fixture";
    JxlFixture fixture;
    fixture.orientation = 6; // the picture is turned a quarter clockwise to be seen
    fixture.exif = blocks.exif;
    fixture.xmp = blocks.xmp;

    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed boxes" : "plain boxes");
        fixture.compressBoxes = compressed;
        const QByteArray encoded = encodeJxl(fixture, 0.5f);
        ASSERT_EQ(encoded.contains("brob"), compressed) << "fixture";
        const QString jxl = QDir(folder).filePath(QStringLiteral("tagged.jxl"));
        QFile file(jxl);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(encoded);
        file.close();
        const CGImageSourceRef source = CGImageSource::createWithURL(jxl);
        ASSERT_TRUE(source);
        const QVariantMap properties = source->copyPropertiesAtIndex(0);
        EXPECT_EQ(properties.value(kCGImagePropertyPixelWidth).toInt(), kHeight);
        EXPECT_EQ(properties.value(kCGImagePropertyPixelHeight).toInt(), kWidth);
        EXPECT_EQ(properties.value(kCGImagePropertyOrientation).toInt(), 1);
        EXPECT_EQ(properties.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFMake).toString(),
                  QStringLiteral("Quillon Test"));
        EXPECT_EQ(properties.value(kCGImagePropertyIPTCDictionary).toMap().value(kCGImagePropertyIPTCStarRating).toInt(),
                  4);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), size_t(kHeight));
        EXPECT_EQ(image->height(), size_t(kWidth));
        EXPECT_EQ(convertedTags(image, jxl, QDir(folder).filePath(QStringLiteral("out.jpg")),
                                {"-Exif:Make", "-XMP-dc:Title", "-XMP-xmp:Rating"}),
                  QStringList({QStringLiteral("Quillon Test"), QStringLiteral("Fjord"), QStringLiteral("4")}));
    }
}

} // namespace

// A damaged JPEG XL file is refused without the library printing its own findings to the
// terminal ("./lib/jxl/...: JXL_FAILURE: ..."); what others print afterwards still shows.
TEST(JxlDamaged, LibraryPrintsNothing)
{
    const QByteArray whole = encodeJxl(JxlFixture{}, 0.5f);
    ASSERT_FALSE(whole.isEmpty());
    QByteArray scrambled = whole;
    for (qsizetype i = 20; i < scrambled.size(); i += 3)
        scrambled[i] = char(0xA5);
    const QByteArray damaged[] = {whole.left(whole.size() / 2), whole.left(14), scrambled};

    QByteArray text;
    ASSERT_TRUE(decoderfixtures::printedOnStandardError(
        [&] {
            for (const QByteArray &bytes : damaged) {
                const QByteArray copy(bytes.constData(), bytes.size());
                if (const CGImageSourceRef source = CGImageSource::createWithData(copy))
                    source->createImageAtIndex(0);
            }
            std::fprintf(stderr, "after the decoders\n");
        },
        &text));
    EXPECT_FALSE(text.contains("jxl/")) << text.toStdString();
    EXPECT_FALSE(text.contains("JXL_")) << text.toStdString();
    EXPECT_EQ(text, QByteArray("after the decoders\n"));
}

// The headers are checked against the file before the library reads them: files that list
// several headers (a multi-part file, as compositing programs write layers), tiles, or a
// large data window in a small file still read when they are sound, and a header whose
// window needs a larger table of rows than the file holds is refused as damaged.
TEST(ExrHeaders, SoundHeadersOfEveryLayoutRead)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("exr-headers"));
    const std::string twoParts = QFile::encodeName(QDir(folder).filePath("parts.exr")).toStdString();
    {
        std::vector<Imf::Header> headers;
        for (const char *name : {"beauty", "shadow"}) {
            Imf::Header header(kWidth, kHeight);
            header.setName(name);
            header.setType(Imf::SCANLINEIMAGE);
            for (const char *channel : {"R", "G", "B"})
                header.channels().insert(channel, Imf::Channel(Imf::HALF));
            headers.push_back(header);
        }
        Imf::MultiPartOutputFile out(twoParts.c_str(), headers.data(), int(headers.size()));
        std::vector<half> plane(size_t(kWidth * kHeight), half(0.25f));
        for (int part = 0; part < 2; ++part) {
            Imf::OutputPart writer(out, part);
            Imf::FrameBuffer frame;
            for (const char *channel : {"R", "G", "B"})
                frame.insert(channel, Imf::Slice(Imf::HALF, reinterpret_cast<char *>(plane.data()), sizeof(half),
                                                 sizeof(half) * kWidth));
            writer.setFrameBuffer(frame);
            writer.writePixels(kHeight);
        }
    }
    const QString tiled = writeExr(folder, "tiled.exr", ExrLayout::Tiled, 0.25f);
    // Tiles over every level of a mip-map or rip-map, the sides halved rounding down or up
    // (37 × 23: odd sides, so the two differ), whose table lists the tiles of every level.
    QStringList levels;
    const struct
    {
        const char *name;
        Imf::LevelMode mode;
        Imf::LevelRoundingMode rounding;
    } levelLayouts[] = {{"mipmap-down.exr", Imf::MIPMAP_LEVELS, Imf::ROUND_DOWN},
                        {"mipmap-up.exr", Imf::MIPMAP_LEVELS, Imf::ROUND_UP},
                        {"ripmap-down.exr", Imf::RIPMAP_LEVELS, Imf::ROUND_DOWN},
                        {"ripmap-up.exr", Imf::RIPMAP_LEVELS, Imf::ROUND_UP}};
    for (const auto &layout : levelLayouts) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(layout.name));
        Imf::Header header(37, 23);
        for (const char *channel : {"R", "G", "B"})
            header.channels().insert(channel, Imf::Channel(Imf::HALF));
        header.setTileDescription(Imf::TileDescription(8, 8, layout.mode, layout.rounding));
        Imf::TiledOutputFile out(QFile::encodeName(path).constData(), header);
        // Every level's window starts at the origin and lies within the full one.
        std::vector<half> plane(37 * 23, half(0.25f));
        Imf::FrameBuffer frame;
        for (const char *channel : {"R", "G", "B"})
            frame.insert(channel, Imf::Slice(Imf::HALF, reinterpret_cast<char *>(plane.data()), sizeof(half), sizeof(half) * 37));
        out.setFrameBuffer(frame);
        for (int ly = 0; ly < out.numYLevels(); ++ly)
            for (int lx = 0; lx < out.numXLevels(); ++lx)
                if (layout.mode == Imf::RIPMAP_LEVELS || lx == ly)
                    out.writeTiles(0, out.numXTiles(lx) - 1, 0, out.numYTiles(ly) - 1, lx, ly);
        levels << path;
    }
    // Luminance with chroma stored at half the resolution each way (even sides, as it needs).
    const QString chroma = QDir(folder).filePath("chroma.exr");
    {
        Imf::RgbaOutputFile out(QFile::encodeName(chroma).constData(), 38, 24, Imf::WRITE_YC);
        std::vector<Imf::Rgba> pixels(38 * 24, Imf::Rgba(0.25f, 0.25f, 0.25f));
        out.setFrameBuffer(pixels.data(), 1, 38);
        out.writePixels(24);
    }
    std::vector<std::tuple<QString, int, int>> sound = {{QString::fromStdString(twoParts), kWidth, kHeight},
                                                        {tiled, kWidth, kHeight},
                                                        {chroma, 38, 24}};
    for (const QString &path : levels)
        sound.emplace_back(path, 37, 23);
    for (const auto &[path, width, height] : sound) {
        SCOPED_TRACE(path.toStdString());
        const CGImageRef image = CGImageSource::createWithURL(path)->createImageAtIndex(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), size_t(width));
        EXPECT_EQ(image->height(), size_t(height));
    }

    // The data window's height raised to a million rows: the table of rows would be larger
    // than the whole file.
    QByteArray tall = fixtures::read(writeExr(folder, "plain.exr", ExrLayout::Rgb, 0.25f));
    const qsizetype window = tall.indexOf(QByteArray("dataWindow\0box2i\0", 17));
    ASSERT_GT(window, 0);
    qToLittleEndian<qint32>(1000000, tall.data() + window + 17 + 4 + 12);
    const CGImageSourceRef source = CGImageSource::createWithData(tall);
    EXPECT_FALSE(source->createImageAtIndex(0));
    EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged)) << source->error().toString().toStdString();

    // A file of 24 × 2048 pixels whose window then says 200000 × 2048: its table of row blocks
    // is whole, its pixels (4.9 GB as floats) are not there. Rows are given memory only as
    // they arrive, and none does.
    const std::string rows = QFile::encodeName(QDir(folder).filePath("rows.exr")).toStdString();
    {
        Imf::Header header(24, 2048);
        for (const char *channel : {"R", "G", "B"})
            header.channels().insert(channel, Imf::Channel(Imf::HALF));
        Imf::OutputFile out(rows.c_str(), header);
        std::vector<half> plane(size_t(24) * 2048, half(0.25f));
        Imf::FrameBuffer frame;
        for (const char *channel : {"R", "G", "B"})
            frame.insert(channel, Imf::Slice(Imf::HALF, reinterpret_cast<char *>(plane.data()), sizeof(half),
                                             sizeof(half) * 24));
        out.setFrameBuffer(frame);
        out.writePixels(2048);
    }
    QByteArray wide = fixtures::read(QString::fromStdString(rows));
    const qsizetype wideWindow = wide.indexOf(QByteArray("dataWindow\0box2i\0", 17));
    ASSERT_GT(wideWindow, 0);
    qToLittleEndian<qint32>(199999, wide.data() + wideWindow + 17 + 4 + 8);
    largestallocation::reset();
    const CGImageSourceRef wideSource = CGImageSource::createWithData(wide);
    EXPECT_FALSE(wideSource->createImageAtIndex(0));
    EXPECT_LT(largestallocation::largest(), size_t(100) << 20);
    EXPECT_TRUE(wideSource->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
        << wideSource->error().toString().toStdString();

    // A tiled file cut into tiles of one pixel over a window of 16000 × 16000: its table of
    // 256 million tiles (2 GB) would be larger than the whole file as well, and is refused
    // before anything asks for it.
    QByteArray tiny = fixtures::read(tiled);
    const qsizetype tiles = tiny.indexOf(QByteArray("tiles\0tiledesc\0", 15));
    const qsizetype tiledWindow = tiny.indexOf(QByteArray("dataWindow\0box2i\0", 17));
    ASSERT_GT(tiles, 0);
    ASSERT_GT(tiledWindow, 0);
    qToLittleEndian<quint32>(1, tiny.data() + tiles + 15 + 4);
    qToLittleEndian<quint32>(1, tiny.data() + tiles + 15 + 8);
    qToLittleEndian<qint32>(15999, tiny.data() + tiledWindow + 17 + 4 + 8);
    qToLittleEndian<qint32>(15999, tiny.data() + tiledWindow + 17 + 4 + 12);
    largestallocation::reset();
    const CGImageSourceRef tiledSource = CGImageSource::createWithData(tiny);
    EXPECT_FALSE(tiledSource->createImageAtIndex(0));
    EXPECT_LT(largestallocation::largest(), size_t(100) << 20);
    EXPECT_TRUE(tiledSource->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
        << tiledSource->error().toString().toStdString();
}

// The library reads a value of a known type by its own measure and the next attribute from
// where it stopped. A value whose stated size disagrees with that measure is refused as
// damaged before the library reads it: otherwise the bytes after it would be read as an
// attribute whose size (here 2 GB) the library allocates, and a preview's sides alone make it
// allocate 3.6 GB.
TEST(ExrHeaders, AValueStatedLongerOrShorterThanItReadsIsRefused)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("exr-measures"));
    const QByteArray plain = fixtures::read(writeExr(folder, "plain.exr", ExrLayout::Rgb, 0.25f));
    // An attribute named "junk" of an unknown type, stating 2 GB.
    QByteArray junk("junk\0blob\0\0\0\0\0", 14);
    qToLittleEndian<qint32>(0x7ffffff0, junk.data() + 10);
    // Grows the value of the attribute `marker` names by `bytes`, put at its end.
    auto grown = [&plain](const QByteArray &marker, const QByteArray &bytes) {
        QByteArray file = plain;
        const qsizetype at = file.indexOf(marker);
        if (at < 0)
            return QByteArray();
        const qsizetype sizeAt = at + marker.size();
        const qint32 size = qFromLittleEndian<qint32>(file.constData() + sizeAt);
        qToLittleEndian<qint32>(size + qint32(bytes.size()), file.data() + sizeAt);
        file.insert(sizeAt + 4 + size, bytes);
        return file;
    };
    QByteArray preview("preview\0preview\0", 16);
    preview += QByteArray(12, '\0');
    qToLittleEndian<qint32>(8, preview.data() + 16);
    qToLittleEndian<quint32>(30000, preview.data() + 20);
    qToLittleEndian<quint32>(30000, preview.data() + 24);
    QByteArray withPreview = plain;
    withPreview.insert(withPreview.indexOf(QByteArray("dataWindow\0box2i\0", 17)), preview);
    const struct
    {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"a channel list shorter than its size", grown(QByteArray("channels\0chlist\0", 16), junk)},
        {"a window shorter than its size", grown(QByteArray("displayWindow\0box2i\0", 20), junk)},
        {"a preview whose sides its value lacks", withPreview},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.file.size(), plain.size()) << "fixture";
        largestallocation::reset();
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_LT(largestallocation::largest(), size_t(100) << 20);
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
            << source->error().toString().toStdString();
    }
}

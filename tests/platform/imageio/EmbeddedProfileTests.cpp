// Embedded colour profiles that parse but that the colour engine cannot use, in each kind of
// file that carries one: the picture reads in its model's default space, its pixels as stored
// (as vips, ImageMagick and djpeg read them, passing over the profile), and the log says so. A
// sound profile stays the picture's colour space.
#include "tests/platform/imageio/DecoderFixtures.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageProperties.h"

#include <QBuffer>
#include <QImage>
#include <QLoggingCategory>
#include <QStringList>
#include <QtEndian>

#include <webp/encode.h>

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace decoderfixtures;

namespace {

QStringList g_profileLines; // what the profiles' log category said

void keepProfileLines(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QLatin1String(context.category) == QLatin1String("quillonx.platform.imageio.profiles"))
        g_profileLines << text;
}

constexpr int kWidth = 48, kHeight = 32;
int sample(int x, int y, int c) { return (x * 5 + y * 3 + c * 70) & 0xff; }

// Where the data of a profile's tag lies, and the table entry that says so.
qsizetype tagEntry(const QByteArray &icc, const char *signature)
{
    const quint32 count = qFromBigEndian<quint32>(icc.constData() + 128);
    for (quint32 i = 0; i < count; ++i)
        if (std::memcmp(icc.constData() + 132 + 12 * i, signature, 4) == 0)
            return qsizetype(132 + 12 * i);
    return -1;
}

QByteArray srgbProfile() { return CGColorSpace::createWithName(kCGColorSpaceSRGB)->iccData(); }

struct Damage
{
    const char *name;
    std::function<QByteArray()> profile;
};

// lcms's own sRGB profile (as cmsSaveProfileToMem writes it), patched.
std::vector<Damage> damages()
{
    auto patched = [](const std::function<void(QByteArray &)> &patch) {
        return [patch] {
            QByteArray icc = srgbProfile();
            patch(icc);
            return icc;
        };
    };
    return {
        {"red curve of 0x40000000 entries", patched([](QByteArray &icc) {
             const qsizetype entry = tagEntry(icc, "rTRC");
             const quint32 at = qFromBigEndian<quint32>(icc.constData() + entry + 4);
             ASSERT_GE(qFromBigEndian<quint32>(icc.constData() + entry + 8), 14u);
             icc.replace(at, 14, QByteArray("curv\0\0\0\0\x40\0\0\0\x02\x33", 14));
         })},
        {"red colorant's offset past the end",
         patched([](QByteArray &icc) { putBE32(icc, tagEntry(icc, "rXYZ") + 4, 0x10000); })},
        {"red colorant's size past the end",
         patched([](QByteArray &icc) { putBE32(icc, tagEntry(icc, "rXYZ") + 8, 0x10000); })},
        // A tag no colour is read through: lcms passes over it, other readers refuse the profile.
        {"description's offset past the end",
         patched([](QByteArray &icc) { putBE32(icc, tagEntry(icc, "desc") + 4, quint32(icc.size()) + 4); })},
        {"unknown connection space", patched([](QByteArray &icc) { icc.replace(20, 4, "ABCD"); })},
        {"grey profile over RGB pixels",
         [] { return CGColorSpace::createWithName(kCGColorSpaceGenericGrayGamma2_2)->iccData(); }},
    };
}

quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

struct Kind
{
    const char *name;
    std::function<QByteArray(const QByteArray &icc)> file; // without a profile when `icc` is empty
};

std::vector<Kind> kinds()
{
    const QByteArray codestream = jpeg2000({kWidth, kHeight, 3, 8, 0, false, sample});
    return {
        {"JPEG",
         [](const QByteArray &icc) {
             JpegPicture picture{kWidth, kHeight, 3, false, false, 0, sample};
             picture.fullChroma = true;
             QByteArray jpeg = jpegOf(picture);
             if (icc.isEmpty())
                 return jpeg;
             QByteArray segment("\xff\xe2\0\0ICC_PROFILE\0\1\1", 18);
             putBE16(segment, 2, quint16(16 + icc.size()));
             return jpeg.insert(2, segment + icc);
         }},
        {"PNG",
         [](const QByteArray &icc) {
             QImage image(kWidth, kHeight, QImage::Format_RGB888);
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth; ++x)
                     image.setPixel(x, y, qRgb(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)));
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             image.save(&buffer, "PNG");
             if (icc.isEmpty())
                 return png;
             // After the header chunk: name, compression method 0, the zlib stream.
             const QByteArray chunk = QByteArray("iCCP") + QByteArray("icc\0\0", 5) + qCompress(icc).mid(4);
             QByteArray whole(4, '\0');
             putBE32(whole, 0, quint32(chunk.size() - 4));
             whole += chunk + QByteArray(4, '\0');
             putBE32(whole, whole.size() - 4, crc32Of(chunk));
             return png.insert(33, whole);
         }},
        {"TIFF",
         [](const QByteArray &icc) {
             QByteArray pixels;
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth; ++x)
                     for (int c = 0; c < 3; ++c)
                         pixels.append(char(sample(x, y, c)));
             std::vector<TiffEntry> entries = {
                 {256, 3, {kWidth}}, {257, 3, {kHeight}}, {258, 3, {8, 8, 8}}, {259, 3, {1}}, {262, 3, {2}},
                 {273, 4, {kData}}, {277, 3, {3}}, {278, 3, {kHeight}}, {279, 4, {quint32(pixels.size())}}};
             if (!icc.isEmpty()) {
                 std::vector<quint32> bytes;
                 for (const char byte : icc)
                     bytes.push_back(quint8(byte));
                 entries.push_back({34675, 1, bytes}); // the ICC profile
             }
             return tiffByHand(entries, pixels);
         }},
        {"JP2",
         [codestream](const QByteArray &icc) {
             return jp2Around(codestream, icc.isEmpty() ? jp2EnumeratedColour(16)
                                                        : jp2Box("colr", QByteArray("\2\0\0", 3) + icc));
         }},
        {"WebP",
         [](const QByteArray &icc) {
             QByteArray rgb;
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth; ++x)
                     for (int c = 0; c < 3; ++c)
                         rgb.append(char(sample(x, y, c)));
             uint8_t *encoded = nullptr;
             const size_t size = WebPEncodeLosslessRGB(reinterpret_cast<const uint8_t *>(rgb.constData()), kWidth,
                                                       kHeight, kWidth * 3, &encoded);
             const QByteArray simple(reinterpret_cast<const char *>(encoded), qsizetype(size));
             WebPFree(encoded);
             if (icc.isEmpty() || simple.size() < 12)
                 return simple;
             // The extended form: a VP8X chunk that says a profile follows (flag 0x20) and gives
             // the canvas's sides less one, the ICCP chunk, then the image's chunk as it was.
             const auto chunk = [](const char *type, QByteArray body) {
                 QByteArray head = QByteArray(type, 4) + QByteArray(4, '\0');
                 putLE32(head, 4, quint32(body.size()));
                 if (body.size() % 2)
                     body += '\0';
                 return head + body;
             };
             QByteArray canvas(11, '\0');
             canvas[0] = char(0x20);
             putLE32(canvas, 4, kWidth - 1); // 24 bits each: the height's first byte lands on the width's fourth
             putLE32(canvas, 7, kHeight - 1);
             canvas.chop(1);
             QByteArray riff = QByteArray("RIFF\0\0\0\0WEBP", 12) + chunk("VP8X", canvas) + chunk("ICCP", icc) +
                               simple.mid(12);
             putLE32(riff, 4, quint32(riff.size() - 8));
             return riff;
         }},
        {"HEIF", [](const QByteArray &icc) { return heifOfTile(kHeight, sample, 8, icc); }},
    };
}

// What reading a file gave: the image, its properties and the log's profile lines.
struct Read
{
    CGImageRef image;
    QVariantMap properties;
    QStringList lines;
};

Read readFile(const QByteArray &file)
{
    g_profileLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepProfileLines);
    const CGImageSourceRef source = CGImageSource::createWithData(file);
    Read read{source ? source->createImageAtIndex(0) : nullptr, source ? source->copyPropertiesAtIndex(0) : QVariantMap(),
              {}};
    qInstallMessageHandler(previous);
    read.lines = g_profileLines;
    return read;
}

bool samePixels(const CGImageRef &a, const CGImageRef &b)
{
    if (a->width() != b->width() || a->height() != b->height() || a->bitsPerPixel() != b->bitsPerPixel())
        return false;
    const size_t rowBytes = a->width() * a->bitsPerPixel() / 8;
    for (size_t y = 0; y < a->height(); ++y)
        if (std::memcmp(a->row(y), b->row(y), rowBytes) != 0)
            return false;
    return true;
}

TEST(DecoderEmbeddedProfiles, ProfilesTheEngineCannotUseAreSetAsideAndSaidInTheLog)
{
    for (const Kind &kind : kinds()) {
        const QByteArray plain = kind.file({});
        ASSERT_FALSE(plain.isEmpty()) << kind.name;
        const Read stored = readFile(plain);
        ASSERT_TRUE(stored.image) << kind.name;
        for (const Damage &damage : damages()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + damage.name);
            const Read read = readFile(kind.file(damage.profile()));
            ASSERT_TRUE(read.image);
            EXPECT_TRUE(CGColorSpaceEqualToColorSpace(read.image->colorSpace(), CGColorSpace::createDeviceRGB()));
            EXPECT_FALSE(read.properties.contains(kCGImagePropertyProfileName));
            EXPECT_TRUE(samePixels(read.image, stored.image));
            EXPECT_EQ(read.lines.size(), 1) << read.lines.join('\n').toStdString();
        }
        SCOPED_TRACE(std::string(kind.name) + ", sound sRGB profile");
        const Read sound = readFile(kind.file(srgbProfile()));
        ASSERT_TRUE(sound.image);
        EXPECT_TRUE(CGColorSpaceEqualToColorSpace(sound.image->colorSpace(), CGColorSpace::createWithICCData(srgbProfile())));
        EXPECT_TRUE(sound.properties.contains(kCGImagePropertyProfileName));
        EXPECT_TRUE(samePixels(sound.image, stored.image));
        EXPECT_TRUE(sound.lines.isEmpty()) << sound.lines.join('\n').toStdString();
    }
}

// The damaged profiles are no colour space of their own, and a curve's count is not taken on
// trust (lcms would allocate what it names before reading it).
TEST(DecoderEmbeddedProfiles, DamagedProfilesMakeNoColourSpace)
{
    ASSERT_TRUE(CGColorSpace::createWithICCData(srgbProfile()));
    for (const Damage &damage : damages()) {
        SCOPED_TRACE(damage.name);
        const CGColorSpaceRef space = CGColorSpace::createWithICCData(damage.profile());
        if (std::string(damage.name).starts_with("grey"))
            EXPECT_TRUE(space && space->model() == kCGColorSpaceModelMonochrome); // sound, of another model
        else
            EXPECT_FALSE(space);
    }
}

} // namespace

// JPEG 2000 pictures whose channels are not the codestream's components one to one: palettes,
// YCC with sub-sampled chroma, components sub-sampled on the reference grid. Each is read as
// openjpeg's own tool reads it; layouts not read are "not supported", broken palettes damaged.
#include "tests/platform/imageio/DecoderFixtures.h"
#include "tests/platform/imageio/LargestAllocation.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/support/TestProfiles.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <openjpeg.h>

using namespace decoderfixtures;

namespace {

using Pixel = std::array<int, 4>;

// A channel definition box: (channel, type, association) for each channel.
QByteArray channelDefinition(const std::vector<std::array<quint16, 3>> &definitions)
{
    QByteArray content(2 + 6 * qsizetype(definitions.size()), '\0');
    putBE16(content, 0, quint16(definitions.size()));
    for (size_t i = 0; i < definitions.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            putBE16(content, 2 + 6 * qsizetype(i) + 2 * qsizetype(k), definitions[i][k]);
    return jp2Box("cdef", content);
}

// Sixteen colours, and which one each pixel takes.
std::vector<Pixel> paletteColours(int bits)
{
    std::vector<Pixel> colours;
    const int top = (1 << bits) - 1;
    for (int i = 0; i < 16; ++i)
        colours.push_back({(i * 37 + 4) * top / 600, (i * 53 + 124) % 256 * top / 255, top - i * top / 16, i * 16 * top / 255});
    return colours;
}
int paletteIndex(int x, int y) { return (x / 3 + y / 2) % 16; }

// Y, Cb and Cr of the YCC pictures, each in its own component's samples.
int yccValue(int x, int y, int c)
{
    switch (c) {
    case 0:
        return 40 + (x * 3 + y * 2) % 180;
    case 1:
        return 98 + (x * 5 + y) % 60;
    default:
        return 103 + (y * 7 + x) % 50;
    }
}

// The red, green and blue of a YCC sample as openjpeg's own tool computes them.
Pixel rgbOf(int y, int cb, int cr)
{
    cb -= 128;
    cr -= 128;
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    return {clamp(y + int(1.402 * float(cr))), clamp(y - int(0.344 * float(cb) + 0.714 * float(cr))),
            clamp(y + int(1.772 * float(cb))), 255};
}

// The YCC picture's pixel (x, y) when its chroma is sub-sampled by kx across and ky down.
Pixel yccPixel(int x, int y, int kx, int ky)
{
    return rgbOf(yccValue(x, y, 0), yccValue(x / kx, y / ky, 1), yccValue(x / kx, y / ky, 2));
}

// A codestream without the tile-parts of the tiles whose index is in `left` (its tile-parts
// follow its main header, each beginning with its SOT segment and as long as that says).
QByteArray withoutTiles(const QByteArray &codestream, const std::vector<int> &left)
{
    const auto *b = reinterpret_cast<const uchar *>(codestream.constData());
    qsizetype at = codestream.indexOf(QByteArray("\xff\x90", 2));
    QByteArray kept = codestream.left(at);
    while (at + 12 <= codestream.size() && qFromBigEndian<quint16>(b + at) == 0xff90) {
        const qsizetype length = qFromBigEndian<quint32>(b + at + 6);
        if (std::find(left.begin(), left.end(), int(qFromBigEndian<quint16>(b + at + 4))) == left.end())
            kept += codestream.mid(at, length);
        at += length;
    }
    return kept + codestream.mid(at);
}

// The codestream with its sides raised to `width` × `height` where its components gain no
// sample (a component sub-sampled 5 × 3 from 92 × 46 to 94 × 47): the tiles laid out over the
// edge added hold no sample, and are not in the codestream, as writers leave them out
// (openjpeg's own writer cannot write such a tile). Its tiles are renumbered for the wider grid.
QByteArray withEmptyEdgeTiles(QByteArray codestream, quint32 width, quint32 height)
{
    const qsizetype siz = codestream.indexOf(QByteArray("\xff\x51", 2));
    const auto *b = reinterpret_cast<const uchar *>(codestream.constData());
    const quint32 tileWidth = qFromBigEndian<quint32>(b + siz + 22);
    const quint32 across = (qFromBigEndian<quint32>(b + siz + 6) + tileWidth - 1) / tileWidth;
    const quint32 wider = (width + tileWidth - 1) / tileWidth;
    putBE32(codestream, siz + 6, width);
    putBE32(codestream, siz + 10, height);
    for (qsizetype at = codestream.indexOf(QByteArray("\xff\x90", 2)); at + 12 <= codestream.size();) {
        const quint16 index = qFromBigEndian<quint16>(codestream.constData() + at + 4);
        putBE16(codestream, at + 4, quint16(index / across * wider + index % across));
        at += qFromBigEndian<quint32>(codestream.constData() + at + 6);
        if (at + 2 > codestream.size() || qFromBigEndian<quint16>(codestream.constData() + at) != 0xff90)
            break;
    }
    return codestream;
}

// One component sub-sampled 5 × 3, tiles of 23 × 23 laid over 94 × 47, those of the last
// column (x from 92) and row (y from 46) holding no sample and left out.
const auto kCoarse = [](int x, int y, int) { return (x * 11 + y * 7) & 0xff; };
QByteArray coarseOnTiles()
{
    return withEmptyEdgeTiles(jpeg2000({92, 46, 1, 8, 23, false, kCoarse, 1, {{5, 3}}, false, 2}), 94, 47);
}

// The picture's pixel (x, y) in 8-bit components: gray, gray and alpha, RGB or RGBA.
Pixel pixelOf(const CGImageRef &image, size_t x, size_t y)
{
    const size_t channels = image->bitsPerPixel() / image->bitsPerComponent();
    const size_t bytes = image->bitsPerComponent() / 8;
    Pixel p{0, 0, 0, 255};
    for (size_t c = 0; c < channels; ++c) {
        const uint8_t *at = image->row(y) + (x * channels + c) * bytes;
        int v = at[0];
        if (bytes == 2) {
            uint16_t wide;
            std::memcpy(&wide, at, 2);
            v = wide;
        }
        const size_t place = channels <= 2 && c == 1 ? 3 : c;
        p[place] = v;
    }
    if (channels <= 2)
        p[1] = p[2] = p[0];
    return p;
}

struct Shape
{
    const char *name;
    QByteArray file;
    const char *coding;
    size_t width, height;
    CGColorSpaceModel model;
    bool alpha;
    std::function<Pixel(int x, int y)> expected;
};

std::vector<Shape> shapes()
{
    const std::vector<Pixel> colours = paletteColours(8), deep = paletteColours(12);
    auto index = [](int x, int y, int) { return paletteIndex(x, y); };
    const QByteArray indices = jpeg2000({90, 60, 1, 8, 0, false, index});
    const QByteArray tiledIndices = jpeg2000({90, 60, 1, 8, 32, false, index});
    // A codestream whose three components are Cr, Cb and Y, in that order.
    const QByteArray reversed = jpeg2000({48, 40, 3, 8, 0, false, [](int x, int y, int c) { return yccValue(x, y, 2 - c); }});
    const auto gray = [](int x, int y, int c) { return (x * 7 + y * 3 + c * 90) & 0xff; };
    return {
        {"palette of three 8-bit columns", jp2Around(indices, jp2EnumeratedColour(16) + jp2Palette(colours, 3, 8)),
         "JPEG 2000/palette", 90, 60, kCGColorSpaceModelRGB, false,
         [=](int x, int y) {
             Pixel p = colours[size_t(paletteIndex(x, y))];
             p[3] = 255;
             return p;
         }},
        {"palette of four 12-bit columns, the fourth alpha, in tiles",
         jp2Around(tiledIndices, jp2EnumeratedColour(16) + jp2Palette(deep, 4, 12) +
                                     channelDefinition({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}})),
         "JPEG 2000/palette", 90, 60, kCGColorSpaceModelRGB, true,
         [=](int x, int y) {
             Pixel p = deep[size_t(paletteIndex(x, y))];
             for (int &v : p)
                 v = (v * 65535 + 2047) / 4095; // widened to 16 bits
             return p;
         }},
        {"sYCC 4:4:4, its channels in reverse order",
         jp2Around(reversed, jp2EnumeratedColour(18) + channelDefinition({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}})),
         "JPEG 2000/YCC", 48, 40, kCGColorSpaceModelRGB, false, [](int x, int y) { return yccPixel(x, y, 1, 1); }},
        {"sYCC 4:2:2", jpeg2000({51, 40, 3, 8, 0, true, yccValue, 1, {{1, 1}, {2, 1}, {2, 1}}, true}), "JPEG 2000/YCC",
         51, 40, kCGColorSpaceModelRGB, false, [](int x, int y) { return yccPixel(x, y, 2, 1); }},
        {"sYCC 4:2:0 of odd sides, in tiles",
         jpeg2000({75, 67, 3, 8, 32, true, yccValue, 1, {{1, 1}, {2, 2}, {2, 2}}, true}), "JPEG 2000/YCC", 75, 67,
         kCGColorSpaceModelRGB, false, [](int x, int y) { return yccPixel(x, y, 2, 2); }},
        {"three components whose chroma is sub-sampled, in a bare codestream",
         jpeg2000({48, 40, 3, 8, 0, false, yccValue, 2}), "JPEG 2000/YCC", 48, 40, kCGColorSpaceModelRGB, false,
         [](int x, int y) { return yccPixel(x, y, 2, 2); }},
        {"one component sub-sampled across",
         jpeg2000({127, 40, 1, 8, 0, false, gray, 1, {{2, 1}}}), "JPEG 2000/sub-sampled components", 64, 40,
         kCGColorSpaceModelMonochrome, false,
         [=](int x, int y) {
             const int v = gray(x, y, 0);
             return Pixel{v, v, v, 255};
         }},
        {"one component sub-sampled 5 × 3 on tiles, those without a sample left out",
         coarseOnTiles(), "JPEG 2000/sub-sampled components", 19, 16,
         kCGColorSpaceModelMonochrome, false,
         [](int x, int y) {
             const int v = kCoarse(x, y, 0);
             return Pixel{v, v, v, 255};
         }},
        {"gray and alpha sub-sampled alike, in tiles",
         jpeg2000({200, 150, 2, 8, 64, true, gray, 1, {{2, 2}, {2, 2}}}), "JPEG 2000/sub-sampled components", 100, 75,
         kCGColorSpaceModelMonochrome, true,
         [=](int x, int y) {
             const int v = gray(x, y, 0);
             return Pixel{v, v, v, gray(x, y, 1)};
         }},
    };
}

// Every shape opens in its coding and gives the picture openjpeg's own tool gives, whole and
// at half size.
TEST(DecoderJpeg2000, ComponentShapesGiveTheirPictures)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        ASSERT_FALSE(shape.file.isEmpty());
        const std::unique_ptr<platform::ImageDecoder> decoder = platform::createDecoder(shape.file);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->coding(0), shape.coding);
        const platform::ImageInfo info = decoder->info(0);
        EXPECT_EQ(info.width, shape.width);
        EXPECT_EQ(info.height, shape.height);
        EXPECT_EQ(info.model, shape.model);
        EXPECT_EQ(info.hasAlpha, shape.alpha);
        EXPECT_EQ(info.isIndexed, std::string(shape.coding) == "JPEG 2000/palette");
        const CGImageRef image = CGImageSource::createWithData(shape.file)->createImageAtIndex(0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), shape.width);
        ASSERT_EQ(image->height(), shape.height);
        EXPECT_EQ(image->colorSpace()->model(), shape.model);
        int wrong = 0;
        for (size_t y = 0; y < shape.height; ++y)
            for (size_t x = 0; x < shape.width; ++x) {
                const Pixel got = pixelOf(image, x, y);
                if (got != shape.expected(int(x), int(y)) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << got[0] << " " << got[1] << " " << got[2]
                                  << " " << got[3];
            }
        EXPECT_EQ(wrong, 0);
        const CGImageRef half = decoder->decode(0, std::max(shape.width, shape.height) / 2);
        ASSERT_TRUE(half);
        EXPECT_EQ(half->width(), (shape.width + 1) / 2);
        EXPECT_EQ(half->height(), (shape.height + 1) / 2);
    }
}

// Palette boxes that cannot apply make the file damaged; a layout of components the decoder
// does not read is not supported, its coding named.
TEST(DecoderJpeg2000, BrokenPalettesAreDamageAndOtherLayoutsNotSupported)
{
    const std::vector<Pixel> colours = paletteColours(8);
    const QByteArray indices = jpeg2000({32, 32, 1, 8, 0, false, [](int x, int y, int) { return paletteIndex(x, y); }});
    const QByteArray palette = jp2Palette(colours, 3, 8);
    auto any = [](int x, int y, int c) { return (x * 5 + y * 3 + c * 70) & 0xff; };
    const qsizetype cmap = palette.indexOf("cmap") - 4;
    QByteArray columnBeyond = palette;
    columnBeyond[cmap + 8 + 4 * 2 + 3] = char(7); // the third channel names column 7 of 3
    const struct
    {
        const char *name;
        QByteArray file;
        const char *coding; // empty: damaged
    } files[] = {
        {"palette without its mapping", jp2Around(indices, jp2EnumeratedColour(16) + palette.left(cmap)), ""},
        {"mapping that names a column the palette lacks", jp2Around(indices, jp2EnumeratedColour(16) + columnBeyond), ""},
        {"RGB whose blue alone is sub-sampled", jpeg2000({32, 32, 3, 8, 0, true, any, 1, {{1, 1}, {1, 1}, {2, 2}}}),
         "JPEG 2000/components sub-sampled unequally"},
        // Not YCC, whose chroma is sub-sampled alike: openjpeg's tool leaves it as it stands.
        {"sRGB sub-sampled 1 × 1, 3 × 2 and 2 × 3",
         jpeg2000({96, 96, 3, 8, 0, true, any, 1, {{1, 1}, {3, 2}, {2, 3}}}),
         "JPEG 2000/components sub-sampled unequally"},
        {"a tile that holds samples left out", withoutTiles(coarseOnTiles(), {0}), ""},
        {"e-sYCC", jp2Around(jpeg2000({32, 32, 3, 8, 0, false, any}), jp2EnumeratedColour(24)), "JPEG 2000/e-sYCC"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.file.isEmpty());
        const CGImageSourceRef source = CGImageSource::createWithData(f.file);
        EXPECT_FALSE(source->createImageAtIndex(0));
        if (*f.coding) {
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceUnknownFormat));
            EXPECT_EQ(source->error().userInfo().value(kMCImageSourceCodingKey).toString(), QString::fromLatin1(f.coding));
        } else {
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << source->error().localizedFailureReason().toStdString();
        }
    }
}

// A JP2's restricted ICC profile is the picture's colour space, the pixels kept as stored; one
// the colour engine cannot use (its colorants make no colour space, as a camera once wrote
// them) leaves the picture in sRGB, no profile named, where it was refused before.
TEST(DecoderJpeg2000, RestrictedProfileIsTheColourSpaceUnlessUnusable)
{
    const CGColorSpaceRef adobe = CGColorSpace::createWithName(kCGColorSpaceAdobeRGB1998);
    const QByteArray degenerate = testsupport::withColorant(
        testsupport::withColorant(adobe->iccData(), "rXYZ", {0, 0, 0}), "bXYZ", {0, 0, 0});
    auto value = [](int x, int y, int c) { return (x * 4 + y * 3 + c * 80) & 0xff; };
    const QByteArray codestream = jpeg2000({40, 32, 3, 8, 0, false, value});
    auto restricted = [&](const QByteArray &icc) { return jp2Around(codestream, jp2Box("colr", QByteArray("\2\0\0", 3) + icc)); };
    for (const auto &[name, file, usable] : {std::tuple{"Adobe RGB", restricted(adobe->iccData()), true},
                                             std::tuple{"degenerate colorants", restricted(degenerate), false}}) {
        SCOPED_TRACE(name);
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image);
        EXPECT_TRUE(CGColorSpaceEqualToColorSpace(image->colorSpace(),
                                                  usable ? CGColorSpace::createWithICCData(adobe->iccData())
                                                         : CGColorSpace::createDeviceRGB()));
        EXPECT_EQ(source->copyPropertiesAtIndex(0).contains(kCGImagePropertyProfileName), usable);
        EXPECT_EQ(pixelOf(image, 7, 5), (Pixel{value(7, 5, 0), value(7, 5, 1), value(7, 5, 2), 255}));
    }
}

// The samples openjpeg itself decodes from `file` (a bare codestream or a JP2 file), component
// after component; empty when it fails.
std::vector<std::vector<int>> openjpegSamples(const QByteArray &file)
{
    struct Memory
    {
        const QByteArray *data;
        OPJ_SIZE_T at = 0;
    } memory{&file};
    const bool jp2 = !file.startsWith(QByteArray("\xff\x4f", 2));
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t *)> codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K),
                                                                 opj_destroy_codec);
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t *)> stream(opj_stream_default_create(OPJ_TRUE), opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(file.size()));
    opj_stream_set_read_function(stream.get(), [](void *buffer, OPJ_SIZE_T length, void *user) -> OPJ_SIZE_T {
        auto *m = static_cast<Memory *>(user);
        const OPJ_SIZE_T left = OPJ_SIZE_T(m->data->size()) - m->at, n = std::min(length, left);
        if (n == 0)
            return OPJ_SIZE_T(-1);
        std::memcpy(buffer, m->data->constData() + m->at, n);
        m->at += n;
        return n;
    });
    opj_stream_set_skip_function(stream.get(), [](OPJ_OFF_T count, void *user) -> OPJ_OFF_T {
        auto *m = static_cast<Memory *>(user);
        m->at = OPJ_SIZE_T(std::clamp<OPJ_OFF_T>(OPJ_OFF_T(m->at) + count, 0, m->data->size()));
        return count;
    });
    opj_stream_set_seek_function(stream.get(), [](OPJ_OFF_T position, void *user) -> OPJ_BOOL {
        auto *m = static_cast<Memory *>(user);
        m->at = OPJ_SIZE_T(std::clamp<OPJ_OFF_T>(position, 0, m->data->size()));
        return OPJ_TRUE;
    });
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t *raw = nullptr;
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_read_header(stream.get(), codec.get(), &raw))
        return {};
    std::unique_ptr<opj_image_t, void (*)(opj_image_t *)> image(raw, opj_image_destroy);
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return {};
    std::vector<std::vector<int>> samples;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
        samples.emplace_back(image->comps[c].data, image->comps[c].data + size_t(image->comps[c].w) * image->comps[c].h);
    return samples;
}

// The codestream with a coding segment (COD) of its own in the first tile-part header of tile
// `tile`: `layers` layers of `levels` decomposition levels, where its data was written with the
// main header's coding.
QByteArray withTileCoding(QByteArray codestream, quint16 tile, quint16 layers, quint8 levels)
{
    QByteArray cod = QByteArray::fromHex("ff52 000c 00 00 0000 00 00 04 04 00 01");
    putBE16(cod, 6, layers);
    cod[9] = char(levels);
    const auto *b = reinterpret_cast<const uchar *>(codestream.constData());
    for (qsizetype at = codestream.indexOf(QByteArray("\xff\x90", 2)); at > 0 && at + 12 <= codestream.size();
         at += qFromBigEndian<quint32>(b + at + 6)) {
        if (qFromBigEndian<quint16>(b + at + 4) != tile)
            continue;
        putBE32(codestream, at + 6, qFromBigEndian<quint32>(b + at + 6) + quint32(cod.size()));
        codestream.insert(at + 12, cod);
        return codestream;
    }
    return {};
}

// Bits of a packet header, most significant first; after a byte of 0xff the next holds seven.
class HeaderBits
{
public:
    void put(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = quint8(m_byte << 1 | ((value >> i) & 1));
            if (++m_used == m_room)
                flush();
        }
    }
    // The header so far, filled out to whole bytes.
    QByteArray bytes()
    {
        while (m_used != 0)
            put(0, 1);
        return m_bytes;
    }

private:
    void flush()
    {
        m_bytes.append(char(m_byte));
        m_room = m_byte == 0xff ? 7 : 8;
        m_byte = 0;
        m_used = 0;
    }
    QByteArray m_bytes;
    quint8 m_byte = 0;
    int m_used = 0, m_room = 8;
};

// A 64 × 64 grey codestream of one code-block in two layers whose writer signals 100 coding
// passes, then 72 more: more than its bit-planes hold, and more than the 109 after which
// openjpeg starts a second segment with a length of its own. Each layer's passes come with
// one length, as the standard reads them, so openjpeg's reading leaves most of the second
// layer's data over.
QByteArray passesPastOneSegment()
{
    QByteArray main = QByteArray::fromHex("ff4f"
                                          "ff51 0029 0000 00000040 00000040 00000000 00000000"
                                          " 00000040 00000040 00000000 00000000 0001 07 01 01"
                                          "ff52 000c 00 00 0002 00 00 04 04 00 01"
                                          "ff5c 0004 40 40");
    const int lengths[] = {300, 400};
    quint32 noise = 12345;
    QByteArray data;
    for (int layer = 0; layer < 2; ++layer) {
        HeaderBits bits;
        bits.put(1, 1); // not empty
        bits.put(1, 1); // included (first: the inclusion tree's one node, at 0)
        if (layer == 0)
            bits.put(1, 1); // no missing bit-planes
        const quint32 passes = layer == 0 ? 100 : 72;
        bits.put(0x1ff, 9); // 37 passes or more
        bits.put(passes - 37, 7);
        bits.put(0, 1); // length bits unchanged: 3 + floor(log2(passes))
        bits.put(quint32(lengths[layer]), 9);
        data.append(bits.bytes());
        for (int i = 0; i < lengths[layer]; ++i) {
            noise = noise * 1103515245u + 12345u;
            data.append(char((noise >> 16) % 0xfe)); // never 0xff
        }
    }
    QByteArray tile = QByteArray::fromHex("ff90 000a 0000 00000000 00 01 ff93");
    putBE32(tile, 6, quint32(tile.size() + data.size()));
    return main + tile + data + QByteArray::fromHex("ffd9");
}

// A 64 × 32 grey codestream of two code-blocks in two layers whose writer counts each layer's
// length bits from three afresh. The first layer raises the first block's to four (12 bytes);
// in the second, that block adds a pass of no bytes in three bits, and the second block 200
// bytes in eight. openjpeg keeps the first block's four bits: its length takes the second
// block's first header bit, and the second block reads as left out, 200 bytes over.
QByteArray lengthBitsAfreshEachLayer()
{
    QByteArray main = QByteArray::fromHex("ff4f"
                                          "ff51 0029 0000 00000040 00000020 00000000 00000000"
                                          " 00000040 00000020 00000000 00000000 0001 07 01 01"
                                          "ff52 000c 00 00 0002 00 00 03 03 00 01"
                                          "ff5c 0004 40 40");
    quint32 noise = 12345;
    auto bytes = [&noise](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            noise = noise * 1103515245u + 12345u;
            out.append(char((noise >> 16) % 0xfe)); // never 0xff
        }
        return out;
    };
    HeaderBits first;
    first.put(1, 1);    // not empty
    first.put(0b11, 2); // the first block included: the inclusion tree's root, then its leaf
    first.put(0b11, 2); // no missing bit-planes: root, leaf
    first.put(0, 1);    // one pass
    first.put(0b10, 2); // length bits raised from 3 to 4
    first.put(12, 4);
    first.put(1, 1); // the second block included (its leaf; the root is known)
    first.put(1, 1); // no missing bit-planes
    first.put(0, 1); // one pass
    first.put(0, 1); // length bits unchanged
    first.put(5, 3);
    HeaderBits second;
    second.put(1, 1);        // not empty
    second.put(1, 1);        // the first block again
    second.put(0, 1);        // one pass
    second.put(0, 1);        // no increment: three bits, as this writer counts them
    second.put(0, 3);        // no bytes
    second.put(1, 1);        // the second block again
    second.put(0, 1);        // one pass
    second.put(0b111110, 6); // five increments: eight bits
    second.put(200, 8);
    const QByteArray data = first.bytes() + bytes(12 + 5) + second.bytes() + bytes(200);
    QByteArray tile = QByteArray::fromHex("ff90 000a 0000 00000000 00 01 ff93");
    putBE32(tile, 6, quint32(tile.size() + data.size()));
    return main + tile + data + QByteArray::fromHex("ffd9");
}

// The codestream of one tile-part with the last `bytes` of its data cut, its length told so.
QByteArray cutInItsTilePart(const QByteArray &codestream, int bytes)
{
    QByteArray out = codestream.left(codestream.size() - 2 - bytes) + QByteArray("\xff\xd9", 2);
    const qsizetype at = out.indexOf(QByteArray("\xff\x90", 2));
    putBE32(out, at + 6, qFromBigEndian<quint32>(out.constData() + at + 6) - quint32(bytes));
    return out;
}

// Headers that disagree with data that is whole: a JP2 whose codestream box counts its length
// from the file's start, sub-sampled chroma on tiles of two widths inside; a tile whose header
// names a coding of its own (seven layers of one level, as a writer once put it) over data
// coded as the main header says; a 12-bit picture of two quality layers in layer order. Each
// gives the picture openjpeg gives; the same files cut short are damaged.
TEST(DecoderJpeg2000, HeadersAtOddsWithWholeDataGiveOpenjpegsPicture)
{
    const auto gray = [](int x, int y, int c) { return (x * 7 + y * 3 + c * 90) & 0xff; };
    QByteArray boxCountedFromStart = jpeg2000({96, 40, 3, 8, 64, true, yccValue, 1, {{1, 1}, {2, 2}, {2, 2}}, true});
    putBE32(boxCountedFromStart, boxCountedFromStart.indexOf("jp2c") - 4, quint32(boxCountedFromStart.size()));
    const QByteArray tiles = jpeg2000({96, 64, 1, 8, 32, false, gray, 1, {}, false, 0, 4});
    const struct
    {
        const char *name;
        QByteArray file;
        size_t width, height;
    } cases[] = {
        {"a codestream box counted from the file's start", boxCountedFromStart, 96, 40},
        {"a tile's own coding over data coded as the main header says", withTileCoding(tiles, 4, 7, 1), 96, 64},
        {"a code-block whose passes run past openjpeg's segment", passesPastOneSegment(), 64, 64},
        {"length bits counted afresh in each layer", lengthBitsAfreshEachLayer(), 64, 32},
        {"12 bits in two layers", jpeg2000({80, 48, 3, 12, 0, false, [](int x, int y, int c) { return (x * 41 + y * 29 + c * 1000) & 0xfff; },
                                            1, {}, false, 0, 2}),
         80, 48},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        const std::vector<std::vector<int>> reference = openjpegSamples(c.file);
        ASSERT_FALSE(reference.empty());
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        const CGImageRef image = source->createImageAtIndex(0);
        ASSERT_TRUE(image) << source->error().toString().toStdString();
        ASSERT_EQ(image->width(), c.width);
        ASSERT_EQ(image->height(), c.height);
        const bool ycc = reference.size() == 3 && reference[1].size() < reference[0].size();
        const bool wide = image->bitsPerComponent() == 16;
        int wrong = 0;
        for (size_t y = 0; y < c.height; ++y)
            for (size_t x = 0; x < c.width; ++x) {
                Pixel expected{0, 0, 0, 255};
                const size_t at = y * c.width + x, chroma = (y / 2) * ((c.width + 1) / 2) + x / 2;
                if (ycc)
                    expected = rgbOf(reference[0][at], reference[1][chroma], reference[2][chroma]);
                else
                    for (size_t k = 0; k < 3; ++k)
                        expected[k] = reference[std::min(k, reference.size() - 1)][at];
                if (wide) // 12 bits widened to 16, rounded
                    for (size_t k = 0; k < 3; ++k)
                        expected[k] = (expected[k] * 65535 + 2047) / 4095;
                wrong += pixelOf(image, x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
        // Cut within the data of its last tile.
        const CGImageSourceRef cut = CGImageSource::createWithData(c.file.left(c.file.size() - 40));
        EXPECT_FALSE(cut->createImageAtIndex(0));
        EXPECT_TRUE(cut->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged)) << cut->error().toString().toStdString();
    }
    // Length bits counted afresh take the data whole only as it is: told short in its
    // tile-part's length within the second layer's data, or with its sides raised as far as its
    // bytes could fill by the flat-picture allowance (60 megapixels), it is damaged, before
    // openjpeg allocates the picture.
    QByteArray raised = lengthBitsAfreshEachLayer();
    ASSERT_TRUE(raiseJ2kSidesTo(raised, 7800));
    for (const QByteArray &file :
         {cutInItsTilePart(lengthBitsAfreshEachLayer(), 1), cutInItsTilePart(lengthBitsAfreshEachLayer(), 100), raised}) {
        largestallocation::reset();
        const CGImageSourceRef source = CGImageSource::createWithData(file);
        EXPECT_FALSE(source->createImageAtIndex(0));
        EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
            << source->error().toString().toStdString();
        EXPECT_LT(largestallocation::largest(), size_t(16) << 20);
    }
}

// The codestream of one tile (or a JP2 file of it) with only its first `keep` tile-parts, each
// now counting them.
QByteArray firstParts(const QByteArray &codestream, int keep)
{
    if (!codestream.startsWith(QByteArray("\xff\x4f", 2))) { // a JP2 file, its codestream box last
        const qsizetype box = codestream.indexOf("jp2c") - 4;
        return codestream.left(box) + jp2Box("jp2c", firstParts(codestream.mid(box + 8), keep));
    }
    const qsizetype first = codestream.indexOf(QByteArray("\xff\x90", 2));
    QByteArray out = codestream.left(first);
    qsizetype at = first;
    for (int part = 0; part < keep && at > 0 && at + 12 <= codestream.size(); ++part) {
        QByteArray tilePart = codestream.mid(at, qFromBigEndian<quint32>(codestream.constData() + at + 6));
        tilePart[11] = char(keep);
        out += tilePart;
        at += tilePart.size();
    }
    return out + QByteArray("\xff\xd9", 2);
}

// Whole packets may be left out at a tile's end: a writer that stops at a size leaves out its
// later quality layers, and openjpeg decodes the layers there are. A tile that holds the first
// layer of every precinct gives that picture; one whose data stops anywhere else (within the
// first layer's packets, or without its highest resolution) is damaged.
TEST(DecoderJpeg2000, LaterLayersLeftOutGiveThePictureOfTheLayersThere)
{
    const auto gray = [](int x, int y, int) { return ((x * 7 + y * 3) ^ (x * y)) & 0xff; };
    const auto colour = [](int x, int y, int c) { return (x * 5 + y * 9 + c * 70 + (x * y) % 31) & 0xff; };
    const QByteArray grayLayers = jpeg2000({96, 64, 1, 8, 0, false, gray, 1, {}, false, 0, 2, 'L'});
    const QByteArray colourLayers = jpeg2000({80, 48, 3, 8, 0, true, colour, 1, {}, false, 0, 3, 'L'});
    const QByteArray grayResolutions = jpeg2000({96, 64, 1, 8, 0, false, gray, 1, {}, false, 3, 1, 'R'});
    ASSERT_FALSE(grayLayers.isEmpty());
    ASSERT_FALSE(colourLayers.isEmpty());
    ASSERT_FALSE(grayResolutions.isEmpty());
    const QByteArray firstLayer = firstParts(grayLayers, 1);
    const struct
    {
        const char *name;
        QByteArray file;
        bool read;
    } cases[] = {
        {"grey, its second layer left out", firstLayer, true},
        {"colour in a JP2 file, its third layer left out", firstParts(colourLayers, 2), true},
        {"cut within the first layer's packets", cutInItsTilePart(firstLayer, 40), false},
        {"its highest resolution left out", firstParts(grayResolutions, 2), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CGImageSourceRef source = CGImageSource::createWithData(c.file);
        const CGImageRef image = source->createImageAtIndex(0);
        if (!c.read) {
            EXPECT_FALSE(image);
            EXPECT_TRUE(source->error().is(MCImageSourceErrorDomain, kMCImageSourceDamaged))
                << source->error().toString().toStdString();
            continue;
        }
        ASSERT_TRUE(image) << source->error().toString().toStdString();
        const std::vector<std::vector<int>> reference = openjpegSamples(c.file);
        ASSERT_FALSE(reference.empty());
        int wrong = 0;
        for (size_t y = 0; y < image->height(); ++y)
            for (size_t x = 0; x < image->width(); ++x) {
                const size_t at = y * image->width() + x;
                const Pixel pixel = pixelOf(image, x, y);
                for (size_t k = 0; k < 3; ++k)
                    wrong += pixel[k] != reference[std::min(k, reference.size() - 1)][at];
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace

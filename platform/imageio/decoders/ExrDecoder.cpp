#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"

#include <OpenEXR/ImfChromaticities.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOpaqueAttribute.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/Iex.h>

#include <lcms2.h>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// OpenEXR images through the OpenEXR library: scan-line or tiled, any compression, half,
// float or integer channels, read as RGBA (or luminance) halves and given out as 32-bit float
// components in linear light, premultiplied alpha as the format stores it. The pixels are
// the data window; the primaries are the file's chromaticities, Rec. 709 (linear sRGB) when
// it names none. Exif and XMP come from the header attributes other programs write them to.
// The library reports broken data by throwing; every call is guarded, so a damaged file gives
// no image instead of ending the process.
namespace platform {
namespace {

// The file's bytes as the library's input stream. Reads past the end throw, as the library
// expects of a file that ends early.
class MemoryStream final : public Imf::IStream
{
public:
    explicit MemoryStream(const QByteArray &data) : Imf::IStream("memory"), m_data(data) {}

    bool read(char c[], int n) override
    {
        const uint64_t size = uint64_t(m_data.size());
        if (n < 0 || m_at > size || uint64_t(n) > size - m_at)
            throw Iex::InputExc("The file ends early.");
        std::memcpy(c, m_data.constData() + m_at, size_t(n));
        m_at += uint64_t(n);
        return m_at < size;
    }

    uint64_t tellg() override { return m_at; }
    void seekg(uint64_t position) override { m_at = position; }

private:
    const QByteArray &m_data;
    uint64_t m_at = 0;
};

bool hasExrSignature(const QByteArray &data)
{
    return data.size() >= 8 && std::memcmp(data.constData(), "\x76\x2f\x31\x01", 4) == 0;
}

// The most bytes of decoded floats a stored byte can give with OpenEXR's lossless codecs:
// deflate's 1032 to 1 (a 258-byte match in two bits; the others expand less), twice over for
// half samples widened to floats and twice again for chroma stored at a quarter of the size.
// (DWA, lossy, may code a flat block in next to nothing.)
constexpr size_t kFloatExpansion = kDeflateExpansion * 2 * 2;

// Whether an attribute's value takes exactly the bytes its size states when the library reads
// it. The library reads a value of a known type by its own measure (a fixed size, a channel
// list up to its empty name, a preview by its width and height), not by the stated size, and
// reads the next attribute from where it stopped; so a value whose measure and size disagree
// would have the library read attributes, and allocate their sizes, from the middle of the
// file's bytes. Sound writers state the measure; types read by their size always agree.
bool valueReadsAsSized(std::string_view type, const uint8_t *value, size_t length)
{
    static constexpr std::pair<std::string_view, size_t> kFixed[] = {
        {"box2i", 16},      {"box2f", 16}, {"compression", 1}, {"lineOrder", 1}, {"envmap", 1},
        {"deepImageState", 1}, {"tiledesc", 9}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12},
        {"v3f", 12},        {"v3d", 24},   {"float", 4},       {"double", 8},    {"int", 4},
        {"rational", 8},    {"timecode", 8}, {"keycode", 28},  {"chromaticities", 32}, {"m33f", 36},
        {"m33d", 72},       {"m44f", 64},  {"m44d", 128},
    };
    for (const auto &[name, size] : kFixed)
        if (type == name)
            return length == size;
    if (type == "chlist") {
        // Entries of a name (255 characters at most) ending in a zero byte and 16 bytes of
        // description, then an empty name.
        for (size_t at = 0; at < length;) {
            if (value[at] == 0)
                return at + 1 == length;
            const void *end = std::memchr(value + at, 0, std::min<size_t>(length - at, 256));
            if (!end)
                return false;
            at = size_t(static_cast<const uint8_t *>(end) - value) + 1 + 16;
        }
        return false;
    }
    if (type == "preview") {
        if (length < 8)
            return false;
        const quint64 pixels = quint64(qFromLittleEndian<quint32>(value)) * qFromLittleEndian<quint32>(value + 4);
        return pixels <= (length - 8) / 4 && 8 + pixels * 4 == length;
    }
    if (type == "stringvector") {
        // Texts, each after its 32-bit size, filling the value.
        size_t at = 0;
        while (at < length) {
            if (length - at < 4)
                return false;
            const qint32 size = qFromLittleEndian<qint32>(value + at);
            at += 4;
            if (size < 0 || size_t(size) > length - at)
                return false;
            at += size_t(size);
        }
        return true;
    }
    return true;
}

// Whether the file's headers can be handed to the library: every attribute's value lies
// within the file and is read as long as its size says, and each data window (and tile) has a size the decoders allow and rows the
// file has room to list. The library allocates an attribute's value, and a table entry per
// block of rows, at the size the header states before it reads a byte of them, so a few
// damaged bytes would make it ask for gigabytes. The headers follow the magic number and
// version: attributes (name and type as zero-terminated texts, a 32-bit little-endian size,
// the value), each header ending in a zero byte; a multi-part file lists headers up to an
// empty one. A window too large for the decoders counts as a refusal for size.
bool headersFitFile(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const size_t size = size_t(data.size());
    if (size < 8)
        return false;
    const bool multiPart = qFromLittleEndian<quint32>(bytes + 4) & 0x1000;
    size_t at = 8;
    // The text at `at`, moving past its zero byte; false when the file ends first.
    auto text = [&](std::string_view *out) {
        const void *end = std::memchr(bytes + at, 0, size - at);
        if (!end)
            return false;
        const size_t length = size_t(static_cast<const uint8_t *>(end) - (bytes + at));
        *out = std::string_view(reinterpret_cast<const char *>(bytes + at), length);
        at += length + 1;
        return true;
    };
    struct Header
    {
        bool any = false; // an attribute was read
        qint64 width = 0, height = 0;
        bool tiled = false;
        qint64 tileWidth = 0, tileHeight = 0;
    } header;
    // The sizes of a header that ended. Each block of rows (256 at most, whatever the
    // compression) of a scan-line image has an 8-byte entry in the table after the headers.
    auto sizesFit = [&](const Header &h) {
        if (h.width <= 0 || h.height <= 0)
            return false;
        if (!h.tiled && quint64(h.height + 255) / 256 > size / 8)
            return false;
        return dimensionsAllowed(h.width, h.height) && (!h.tiled || dimensionsAllowed(h.tileWidth, h.tileHeight));
    };
    for (;;) {
        if (at >= size)
            return false;
        if (bytes[at] == 0) {
            ++at;
            if (!header.any)
                return multiPart; // the empty header that ends a multi-part file's list
            if (!sizesFit(header))
                return false;
            if (!multiPart)
                return true;
            header = Header();
            continue;
        }
        std::string_view name, type;
        if (!text(&name) || !text(&type) || size - at < 4)
            return false;
        const qint32 length = qFromLittleEndian<qint32>(bytes + at);
        at += 4;
        if (length < 0 || size_t(length) > size - at)
            return false;
        const uint8_t *value = bytes + at;
        if (!valueReadsAsSized(type, value, size_t(length)))
            return false;
        at += size_t(length);
        header.any = true;
        if (name == "dataWindow" && type == "box2i" && length == 16) {
            header.width = qint64(qFromLittleEndian<qint32>(value + 8)) - qFromLittleEndian<qint32>(value) + 1;
            header.height = qint64(qFromLittleEndian<qint32>(value + 12)) - qFromLittleEndian<qint32>(value + 4) + 1;
        } else if (name == "tiles" && type == "tiledesc" && length >= 8) {
            header.tiled = true;
            header.tileWidth = qFromLittleEndian<quint32>(value);
            header.tileHeight = qFromLittleEndian<quint32>(value + 4);
        }
    }
}

// A linear RGB profile with the file's primaries and white point, or nothing where they are
// Rec. 709's (the default colour space serves) or do not make a profile.
QByteArray profileForChromaticities(const Imf::Chromaticities &c)
{
    const Imf::Chromaticities rec709;
    auto near = [](const Imath::V2f &a, const Imath::V2f &b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
    if (near(c.red, rec709.red) && near(c.green, rec709.green) && near(c.blue, rec709.blue) &&
        near(c.white, rec709.white))
        return {};
    // Primaries may lie outside the visible colours (ACES puts blue below y = 0), but not on y = 0.
    for (const Imath::V2f &p : {c.red, c.green, c.blue, c.white})
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.y) < 1e-6f)
            return {};
    if (c.white.y <= 0.0f || c.white.x <= 0.0f)
        return {};
    const cmsCIExyY white{c.white.x, c.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{{c.red.x, c.red.y, 1.0}, {c.green.x, c.green.y, 1.0}, {c.blue.x, c.blue.y, 1.0}};
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = linear ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    if (linear)
        cmsFreeToneCurve(linear);
    if (!profile)
        return {};
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    if (description) {
        cmsMLUsetASCII(description, "en", "US", "Linear RGB (OpenEXR chromaticities)");
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
    }
    cmsUInt32Number size = 0;
    QByteArray icc;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        icc.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, icc.data(), &size))
            icc.clear();
    }
    cmsCloseProfile(profile);
    return icc;
}

// The photo's metadata where other programs keep it in an OpenEXR header, which has no place
// of its own for it: an "xmp" text attribute holding the XMP packet, and an "exif" attribute of
// type "blob" (a 32-bit little-endian length, then the Exif block, "Exif\0\0" first or not).
void readMetadataAttributes(const Imf::Header &header, QByteArray *exif, QByteArray *xmp)
{
    if (const auto *packet = header.findTypedAttribute<Imf::StringAttribute>("xmp"))
        *xmp = QByteArray::fromStdString(packet->value());
    const auto *blob = header.findTypedAttribute<Imf::OpaqueAttribute>("exif");
    if (!blob || std::strcmp(blob->typeName(), "blob") != 0 || blob->dataSize() < 4)
        return;
    const char *bytes = blob->data();
    const quint32 length = qFromLittleEndian<quint32>(bytes);
    if (length > quint32(blob->dataSize() - 4))
        return;
    QByteArray block(bytes + 4, qsizetype(length));
    if (block.startsWith(QByteArray("Exif\0\0", 6)))
        block.remove(0, 6);
    if (block.startsWith(QByteArray("II*\0", 4)) || block.startsWith(QByteArray("MM\0*", 4)))
        *exif = block;
}

// A component as the pipeline takes it: NaN as black, infinities as the largest half.
float finite(half value)
{
    const float v = float(value);
    if (std::isnan(v))
        return 0.0f;
    return std::isinf(v) ? std::copysign(65504.0f, v) : v;
}

// Every compression of the library, in scan lines and in tiles.
constexpr std::string_view kExrCodings[] = {
    "EXR/NONE scanline",  "EXR/NONE tiled",  "EXR/RLE scanline",  "EXR/RLE tiled",   "EXR/ZIPS scanline",
    "EXR/ZIPS tiled",     "EXR/ZIP scanline", "EXR/ZIP tiled",    "EXR/PIZ scanline", "EXR/PIZ tiled",
    "EXR/PXR24 scanline", "EXR/PXR24 tiled", "EXR/B44 scanline",  "EXR/B44 tiled",    "EXR/B44A scanline",
    "EXR/B44A tiled",     "EXR/DWAA scanline", "EXR/DWAA tiled",  "EXR/DWAB scanline", "EXR/DWAB tiled",
};

// The coding of a header: its compression, in scan lines or tiles.
std::string_view exrCoding(const Imf::Header &header)
{
    const bool tiled = header.hasTileDescription();
    const auto pick = [&](size_t at) { return kExrCodings[at + (tiled ? 1 : 0)]; };
    switch (header.compression()) {
    case Imf::NO_COMPRESSION: return pick(0);
    case Imf::RLE_COMPRESSION: return pick(2);
    case Imf::ZIPS_COMPRESSION: return pick(4);
    case Imf::ZIP_COMPRESSION: return pick(6);
    case Imf::PIZ_COMPRESSION: return pick(8);
    case Imf::PXR24_COMPRESSION: return pick(10);
    case Imf::B44_COMPRESSION: return pick(12);
    case Imf::B44A_COMPRESSION: return pick(14);
    case Imf::DWAA_COMPRESSION: return pick(16);
    case Imf::DWAB_COMPRESSION: return pick(18);
    default: return {};
    }
}

class ExrDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("com.ilm.openexr-image"); }
    std::span<const std::string_view> codings() const override { return kExrCodings; }
    std::string_view coding(size_t) const override { return m_coding; }

    bool openFormat(const QByteArray &data) override
    {
        if (!hasExrSignature(data) || !headersFitFile(data))
            return false;
        try {
            MemoryStream stream(data);
            Imf::RgbaInputFile file(stream, 1);
            const Imath::Box2i window = file.dataWindow();
            const qint64 width = qint64(window.max.x) - window.min.x + 1;
            const qint64 height = qint64(window.max.y) - window.min.y + 1;
            if (!dimensionsAllowed(width, height))
                return false;
            const Imf::RgbaChannels channels = file.channels();
            if (!(channels & (Imf::WRITE_RGB | Imf::WRITE_Y)))
                return false; // no colour at all (depth or data channels only)
            m_info.width = size_t(width);
            m_info.height = size_t(height);
            m_info.bitsPerComponent = 32;
            m_info.isFloat = true;
            m_info.hasAlpha = channels & Imf::WRITE_A;
            m_info.model = (channels & Imf::WRITE_Y) && !(channels & Imf::WRITE_C) && !(channels & Imf::WRITE_RGB)
                               ? kCGColorSpaceModelMonochrome
                               : kCGColorSpaceModelRGB;
            if (m_info.model == kCGColorSpaceModelRGB && Imf::hasChromaticities(file.header()))
                m_info.iccProfile = profileForChromaticities(Imf::chromaticities(file.header()));
            readMetadataAttributes(file.header(), &m_exif, &m_xmp);
            m_coding = exrCoding(file.header());
        } catch (...) {
            return false;
        }
        m_data = data;
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }
    QByteArray exifBlock() const override { return m_exif; }
    QByteArray xmpPacket() const override { return m_xmp; }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index != 0 || m_data.isEmpty())
            return nullptr;
        const bool gray = m_info.model == kCGColorSpaceModelMonochrome;
        const bool alpha = m_info.hasAlpha;
        const size_t channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
        const size_t width = m_info.width, height = m_info.height;
        const size_t rowBytes = width * channels * sizeof(float);
        // Memory for the rows as their bands arrive, at first only what the file can fill.
        GrowingPixels rowMemory(rowBytes, height, size_t(m_data.size()) * kFloatExpansion);
        std::shared_ptr<uint8_t> pixels;
        try {
            MemoryStream stream(m_data);
            Imf::RgbaInputFile file(stream, 1);
            const Imath::Box2i window = file.dataWindow();
            if (size_t(qint64(window.max.x) - window.min.x + 1) != width ||
                size_t(qint64(window.max.y) - window.min.y + 1) != height)
                return nullptr;
            // The library makes up rows whose data is missing or short, so a window far larger
            // than the file's data would decode, at full size: such a file is damaged.
            const Imf::Compression compression = file.header().compression();
            const bool lossy = compression == Imf::DWAA_COMPRESSION || compression == Imf::DWAB_COMPRESSION;
            if (lossy ? !storedDataCanFill(m_data.size(), kFlatPixelsPerByte, qint64(width) * qint64(height))
                      : !storedDataCanFill(m_data.size(), kFloatExpansion, qint64(rowBytes) * qint64(height)))
                return nullptr;
            // A band of rows at a time, so the halves never take the whole image's memory: 32
            // rows, fewer when rows are very wide.
            const size_t kBand = std::clamp<size_t>((size_t(4) << 20) / (width * sizeof(Imf::Rgba)), 1, 32);
            std::vector<Imf::Rgba> band(width * std::min(kBand, height));
            for (size_t top = 0; top < height; top += kBand) {
                const size_t rows = std::min(kBand, height - top);
                const int y0 = window.min.y + int(top);
                // The library addresses pixel (x, y) at base + x + y * width, and the band holds
                // the rows from y0 on: the base lies before the band, so it is computed as an
                // address, never dereferenced.
                const ptrdiff_t origin = -ptrdiff_t(window.min.x) - ptrdiff_t(y0) * ptrdiff_t(width);
                const auto base = reinterpret_cast<Imf::Rgba *>(reinterpret_cast<uintptr_t>(band.data()) +
                                                                uintptr_t(origin * ptrdiff_t(sizeof(Imf::Rgba))));
                file.setFrameBuffer(base, 1, width);
                file.readPixels(y0, y0 + int(rows) - 1);
                uint8_t *memory = rowMemory.reach(top + rows);
                if (!memory)
                    return nullptr;
                for (size_t r = 0; r < rows; ++r) {
                    auto *out = reinterpret_cast<float *>(memory + (top + r) * rowBytes);
                    const Imf::Rgba *in = band.data() + r * width;
                    for (size_t x = 0; x < width; ++x, ++in) {
                        *out++ = finite(in->r);
                        if (!gray) {
                            *out++ = finite(in->g);
                            *out++ = finite(in->b);
                        }
                        if (alpha)
                            *out++ = finite(in->a);
                    }
                }
            }
            pixels = rowMemory.take();
        } catch (...) {
            return nullptr;
        }
        if (!pixels)
            return nullptr;
        const CGColorSpaceRef space =
            !m_info.iccProfile.isEmpty()
                ? colorSpaceFor(m_info.model, m_info.iccProfile)
                : CGColorSpace::createWithName(gray ? kCGColorSpaceLinearGray : kCGColorSpaceLinearSRGB);
        return makeDecodedImage(width, height, 32, true, alpha, alpha, rowBytes, space, std::move(pixels));
    }

private:
    QByteArray m_data;
    ImageInfo m_info;
    QByteArray m_exif;
    QByteArray m_xmp;
    std::string_view m_coding;
};

} // namespace

std::unique_ptr<ImageDecoder> createExrDecoder() { return std::make_unique<ExrDecoder>(); }

} // namespace platform

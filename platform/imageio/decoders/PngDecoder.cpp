#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCPngText.h"
#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGImage.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <png.h>

namespace platform {

namespace {

struct MemoryReader
{
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto *reader = static_cast<MemoryReader *>(png_get_io_ptr(png));
    if (length > reader->size - reader->offset)
        png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// libpng takes a chunk's length on trust and asks for a buffer that size before it reads the
// chunk (a 400-byte file naming a 1.6 GB text chunk asks for 1.6 GB). No request it makes for
// a sound file exceeds what the file's bytes can inflate to, or a few rows of the widest image;
// larger ones are refused, which libpng reports as an error (or skips an ancillary chunk, whose
// bytes then run past the end of the data).
png_voidp boundedMalloc(png_structp png, png_alloc_size_t size)
{
    const auto *limit = static_cast<const size_t *>(png_get_mem_ptr(png));
    return limit && size > *limit ? nullptr : std::malloc(size);
}
void boundedFree(png_structp, png_voidp pointer) { std::free(pointer); }

// One libpng read struct with its info, destroyed however the decoder leaves.
struct PngReader
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemoryReader reader;
    size_t allocationLimit = 0;

    explicit PngReader(const QByteArray &data)
    {
        reader.data = reinterpret_cast<const uint8_t *>(data.constData());
        // A chunk claiming more than the file holds is cut off with the rest: the file ends for
        // libpng where the chunk begins, as a file cut short does (see pngChunksWithinData).
        reader.size = size_t(pngChunksWithinData(data));
        constexpr size_t kFloor = size_t(8) << 20; // rows of the widest image, zlib's state
        allocationLimit = std::max(kFloor, size_t(data.size()) * size_t(kDeflateExpansion));
        png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, &allocationLimit,
                                       boundedMalloc, boundedFree);
        if (png)
            info = png_create_info_struct(png);
        if (info) {
            png_set_read_fn(png, &reader, readFromMemory);
            png_set_user_limits(png, CGImage::kMaximumSide, CGImage::kMaximumSide);
            png_set_chunk_malloc_max(png, 64u << 20);
        }
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    bool valid() const { return png && info; }
};

// The bytes of compressed image data the file holds: its IDAT chunks, as far as they are
// present.
qint64 imageDataBytes(const QByteArray &data)
{
    qint64 total = 0;
    for (qsizetype at = 8; at + 8 <= data.size();) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at;
        const qint64 length = qint64(p[0]) << 24 | qint64(p[1]) << 16 | qint64(p[2]) << 8 | qint64(p[3]);
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            total += std::min<qint64>(length, data.size() - at - 8);
        at += 12 + length;
    }
    return total;
}

// Whether a chunk of `type` stands before the image data.
bool hasChunkBeforeImageData(const QByteArray &data, const char *type)
{
    for (qsizetype at = 8; at + 8 <= data.size();) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at;
        const qint64 length = qint64(p[0]) << 24 | qint64(p[1]) << 16 | qint64(p[2]) << 8 | qint64(p[3]);
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            return false;
        if (std::memcmp(p + 4, type, 4) == 0)
            return true;
        at += 12 + length;
    }
    return false;
}

// Every bit depth of the format, its rows in order or interlaced (Adam7).
constexpr std::string_view kPngCodings[] = {
    "PNG/1-bit", "PNG/1-bit interlaced", "PNG/2-bit",  "PNG/2-bit interlaced",  "PNG/4-bit",
    "PNG/4-bit interlaced", "PNG/8-bit", "PNG/8-bit interlaced", "PNG/16-bit", "PNG/16-bit interlaced",
};

std::string_view pngCoding(int depth, int interlace)
{
    const size_t interlaced = interlace == PNG_INTERLACE_ADAM7 ? 1 : interlace == PNG_INTERLACE_NONE ? 0 : 2;
    const int depths[] = {1, 2, 4, 8, 16};
    for (size_t i = 0; i < std::size(depths); ++i)
        if (depth == depths[i] && interlaced < 2)
            return kPngCodings[2 * i + interlaced];
    return {};
}

class PngDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("public.png"); }
    std::span<const std::string_view> codings() const override { return kPngCodings; }
    std::string_view coding(size_t) const override { return m_coding; }

    bool openFormat(const QByteArray &data) override
    {
        if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8) != 0)
            return false;
        m_data = data;
        PngReader r(m_data);
        if (!r.valid())
            return false;
        if (setjmp(png_jmpbuf(r.png)))
            return false;
        png_read_info(r.png, r.info);
        png_uint_32 width = 0, height = 0;
        int depth = 0, colorType = 0, interlace = 0;
        png_get_IHDR(r.png, r.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
        if (!dimensionsAllowed(width, height))
            return false;
        m_coding = pngCoding(depth, interlace);
        m_info.width = width;
        m_info.height = height;
        m_info.bitsPerComponent = depth == 16 ? 16 : 8;
        m_info.isIndexed = colorType == PNG_COLOR_TYPE_PALETTE;
        m_info.model = (colorType & PNG_COLOR_MASK_COLOR) ? kCGColorSpaceModelRGB : kCGColorSpaceModelMonochrome;
        m_info.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
        png_charp name = nullptr;
        png_bytep profile = nullptr;
        png_uint_32 profileLength = 0;
        int compression = 0;
        if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &profileLength) && profile)
            m_info.iccProfile = QByteArray(reinterpret_cast<const char *>(profile), int(profileLength));
        else
            m_profileDropped = hasChunkBeforeImageData(m_data, "iCCP"); // libpng found it damaged

        QVariantMap dict;
        dict.insert(kCGImagePropertyPNGInterlaceType, interlace);
        double gamma = 0;
        if (png_get_gAMA(r.png, r.info, &gamma))
            dict.insert(kCGImagePropertyPNGGamma, int(gamma * 100000 + 0.5));
        int intent = 0;
        if (png_get_sRGB(r.png, r.info, &intent))
            dict.insert(kCGImagePropertyPNGsRGBIntent, intent);
        png_uint_32 xppm = 0, yppm = 0;
        int unit = 0;
        if (png_get_pHYs(r.png, r.info, &xppm, &yppm, &unit)) {
            if (unit == PNG_RESOLUTION_METER) {
                dict.insert(kCGImagePropertyPNGXPixelsPerMeter, qint64(xppm));
                dict.insert(kCGImagePropertyPNGYPixelsPerMeter, qint64(yppm));
                m_info.dpiWidth = xppm * 0.0254;
                m_info.dpiHeight = yppm * 0.0254;
            } else if (xppm > 0 && yppm > 0) { // the aspect only: no size, so no dots per inch
                dict.insert(kMCImagePropertyPNGXPixelAspect, qint64(xppm));
                dict.insert(kMCImagePropertyPNGYPixelAspect, qint64(yppm));
            }
        }
        // Each text as stored: "Creation Time" too, which is free text (RFC 1123, ISO or Exif
        // dates, or words), read as a date where it is one by platform::PngDateText. Texts are
        // read wherever they stand, behind the image data too, which libpng reads only once
        // the image is decoded.
        static const struct { const char *keyword; const QString *key; } kTextKeys[] = {
            {"Author", &kCGImagePropertyPNGAuthor},
            {"Copyright", &kCGImagePropertyPNGCopyright},
            {"Creation Time", &kCGImagePropertyPNGCreationTime},
            {"Description", &kCGImagePropertyPNGDescription},
            {"Software", &kCGImagePropertyPNGSoftware},
            {"Title", &kCGImagePropertyPNGTitle},
            {"Comment", &kCGImagePropertyPNGComment},
            {"Disclaimer", &kCGImagePropertyPNGDisclaimer},
            {"Source", &kCGImagePropertyPNGSource},
            {"Warning", &kCGImagePropertyPNGWarning},
        };
        for (const PngText &text : pngTexts(m_data)) {
            for (const auto &entry : kTextKeys) {
                if (text.keyword != entry.keyword)
                    continue;
                // A Latin-1 text's bytes read as UTF-8, as many writers put it there.
                dict.insert(*entry.key, text.kind == "iTXt" ? text.text : QString::fromUtf8(text.text.toLatin1()));
            }
        }
        png_timep modified = nullptr;
        if (png_get_tIME(r.png, r.info, &modified) && modified)
            dict.insert(kCGImagePropertyPNGModificationTime,
                        QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", modified->year, modified->month,
                                          modified->day, modified->hour, modified->minute, modified->second));
        m_dictionary = dict;
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }

    QVariantMap formatProperties(size_t) const override { return {{kCGImagePropertyPNGDictionary, m_dictionary}}; }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index != 0)
            return nullptr;
        PngReader r(m_data);
        if (!r.valid())
            return nullptr;
        Decoded decoded;
        if (!readImage(r, &decoded))
            return nullptr;
        const bool alpha = decoded.channels == 2 || decoded.channels == 4;
        if (m_profileDropped) // said once for each decoded image, as colorSpaceFor says it
            noteUnusableProfile();
        return makeDecodedImage(m_info.width, m_info.height, m_info.bitsPerComponent, false, alpha, false,
                                decoded.rowBytes, colorSpaceFor(m_info.model, m_info.iccProfile), decoded.pixels);
    }

private:
    // What readImage decoded. It lives outside the function that libpng may leave by
    // longjmp, so what was set before the jump is still there after it.
    struct Decoded
    {
        std::shared_ptr<uint8_t> pixels;
        std::vector<png_bytep> rows; // into pixels, for libpng
        size_t rowBytes = 0, channels = 0;
        bool rowsComplete = false;
    };

    // Decodes every row into `decoded`. True when every row is there: what follows the image
    // data (text chunks, the closing IEND chunk) may then be missing or broken, as in a file
    // cut short right after its image or written by a careless tool, and the image is kept.
    // False when the data is broken or cut inside its image data.
    bool readImage(PngReader &r, Decoded *decoded) const
    {
        if (setjmp(png_jmpbuf(r.png)))
            return decoded->rowsComplete;
        png_read_info(r.png, r.info);
        // The filtered rows as stored (a filter byte each) must fit what the compressed data
        // can give, or the header promises an image the file cannot hold.
        const qint64 storedRows = qint64(png_get_rowbytes(r.png, r.info) + 1) * qint64(m_info.height);
        if (!storedDataCanFill(imageDataBytes(m_data), kDeflateExpansion, storedRows))
            return false;
        // Palette and low-depth gray expand to 8 bits, transparency to an alpha channel;
        // 16-bit samples come in host order.
        png_set_expand(r.png);
        if (m_info.bitsPerComponent == 16 && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            png_set_swap(r.png);
        png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);
        decoded->rowBytes = png_get_rowbytes(r.png, r.info);
        decoded->channels = png_get_channels(r.png, r.info);
        if (decoded->rowBytes != m_info.width * decoded->channels * (m_info.bitsPerComponent / 8))
            return false;
        decoded->pixels = allocatePixels(decoded->rowBytes * m_info.height);
        if (!decoded->pixels)
            return false;
        decoded->rows.resize(m_info.height);
        for (size_t y = 0; y < m_info.height; ++y)
            decoded->rows[y] = decoded->pixels.get() + y * decoded->rowBytes;
        png_read_image(r.png, decoded->rows.data());
        decoded->rowsComplete = true;
        png_read_end(r.png, nullptr);
        return true;
    }

    QByteArray m_data;
    ImageInfo m_info;
    bool m_profileDropped = false; // an iCCP chunk that libpng set aside as damaged
    std::string_view m_coding;
    QVariantMap m_dictionary;
};

} // namespace

qsizetype pngChunksWithinData(QByteArrayView png)
{
    const auto *bytes = reinterpret_cast<const uchar *>(png.data());
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const qint64 length = qFromBigEndian<quint32>(bytes + at);
        if (length > png.size() - at - 12 && std::memcmp(bytes + at + 4, "IDAT", 4) != 0)
            return at;
        at += 12 + length;
    }
    return png.size();
}

std::unique_ptr<ImageDecoder> createPngDecoder() { return std::make_unique<PngDecoder>(); }

} // namespace platform

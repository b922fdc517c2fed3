#include "platform/imageio/ImageDecoder.h"

#include "platform/accelerate/vImageBuffer.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/decoders/Decoders.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcColourProfiles, "quillonx.platform.imageio.profiles")

// The refusals of this thread (bits of Refusal), read by DecodeRefusals.
enum Refusal : unsigned { kRefusedSize = 1, kRefusedMemory = 2, kRefusedCoding = 4 };
thread_local unsigned t_refusals = 0;
// The coding named with the first kRefusedCoding of this thread's scope.
thread_local std::string t_codingNotRead;

} // namespace

bool dimensionsAllowed(qint64 width, qint64 height)
{
    // Zero or negative sizes are broken headers, not large images.
    if (width <= 0 || height <= 0)
        return false;
    if (width <= CGImage::kMaximumSide && height <= CGImage::kMaximumSide &&
        width * height <= CGImage::kMaximumPixelCount)
        return true;
    t_refusals |= kRefusedSize;
    return false;
}

void noteOutOfMemory() { t_refusals |= kRefusedMemory; }

std::shared_ptr<uint8_t> allocatePixels(size_t bytes, bool uncleared)
{
    if (bytes == 0)
        return nullptr;
    auto *memory = static_cast<uint8_t *>(uncleared ? MCAllocatePixelMemory(bytes) : std::calloc(bytes, 1));
    if (!memory) {
        noteOutOfMemory();
        return nullptr;
    }
    return std::shared_ptr<uint8_t>(memory, [](uint8_t *p) { MCReleasePixelMemory(p); });
}

bool storedDataCanFill(qint64 stored, qint64 expansion, qint64 needed)
{
    if (stored <= 0 || expansion <= 0)
        return needed <= 0;
    // Divided rather than multiplied: both come from the file.
    return needed / expansion < stored || (needed / expansion == stored && needed % expansion == 0);
}

GrowingPixels::GrowingPixels(size_t rowBytes, size_t rows, size_t firstBytes) : m_rowBytes(rowBytes), m_rows(rows)
{
    // At least one row, so a decoder that fails on its first row costs one row.
    m_capacity = rowBytes ? std::clamp<size_t>(firstBytes / rowBytes, 1, rows) : rows;
}

uint8_t *GrowingPixels::reach(size_t end)
{
    if (end > m_rows)
        return nullptr;
    if (!m_pixels || end > m_capacity) {
        size_t capacity = m_capacity;
        if (m_pixels) // doubled, so the rows are copied a few times at most
            while (capacity < end)
                capacity = std::min(m_rows, std::max(capacity * 2, capacity + 1));
        capacity = std::max(capacity, end);
        auto *memory = static_cast<uint8_t *>(MCReservePixelMemory(capacity * m_rowBytes));
        if (!memory)
            return nullptr; // noted by the allocation
        std::shared_ptr<uint8_t> grown(memory, [](uint8_t *p) { MCReleasePixelMemory(p); });
        m_mapped = 0;
        if (m_pixels) {
            std::memcpy(grown.get(), m_pixels.get(), m_capacity * m_rowBytes);
            m_mapped = m_capacity * m_rowBytes; // the copy wrote those pages
        }
        m_pixels = std::move(grown);
        m_capacity = capacity;
    }
    // The pages of the rows reached, and a step beyond them, mapped in one call each step
    // rather than a fault at a time.
    constexpr size_t kMapStep = size_t(8) << 20;
    const size_t needed = end * m_rowBytes;
    if (needed > m_mapped) {
        const size_t mapped = std::min(m_capacity * m_rowBytes, std::max(needed, m_mapped + kMapStep));
        MCMapFreshMemory(m_pixels.get() + m_mapped, mapped - m_mapped);
        m_mapped = mapped;
    }
    return m_pixels.get();
}

std::shared_ptr<uint8_t> GrowingPixels::take()
{
    if (!reach(m_rows))
        return nullptr;
    return std::move(m_pixels);
}

DecodeRefusals::DecodeRefusals() : m_savedFlags(t_refusals), m_savedCoding(std::move(t_codingNotRead))
{
    t_refusals = 0;
    t_codingNotRead.clear();
}

DecodeRefusals::~DecodeRefusals()
{
    // The outer scope keeps the name it had; it takes this one's only when it had none.
    if (!m_savedCoding.empty())
        t_codingNotRead = std::move(m_savedCoding);
    t_refusals |= m_savedFlags;
}

bool DecodeRefusals::tooLarge() const { return t_refusals & kRefusedSize; }

bool DecodeRefusals::outOfMemory() const { return t_refusals & kRefusedMemory; }

bool DecodeRefusals::codingNotRead() const { return t_refusals & kRefusedCoding; }

std::string DecodeRefusals::codingNotReadName() const { return codingNotRead() ? t_codingNotRead : std::string(); }

void noteCodingNotRead(std::string_view coding)
{
    if (!(t_refusals & kRefusedCoding) || t_codingNotRead.empty())
        t_codingNotRead = std::string(coding);
    t_refusals |= kRefusedCoding;
}

bool hasImageSignature(const QByteArray &data)
{
    auto at = [&](qsizetype offset, const char *bytes, qsizetype length) {
        return data.size() >= offset + length && std::memcmp(data.constData() + offset, bytes, size_t(length)) == 0;
    };
    return at(0, "\xFF\xD8\xFF", 3)                                  // JPEG
           || at(0, "\x89PNG\r\n\x1A\n", 8)                          // PNG
           || at(0, "GIF87a", 6) || at(0, "GIF89a", 6)                  // GIF
           || at(0, "BM", 2)                                            // BMP
           || (at(0, "RIFF", 4) && at(8, "WEBP", 4))                    // WebP
           || at(4, "ftyp", 4)                                          // HEIF, AVIF, CR3
           || at(0, "\0\0\0\x0CjP  \r\n\x87\n", 12)                    // JPEG 2000 (JP2)
           || at(0, "\xFF\x4F\xFF\x51", 4)                              // JPEG 2000 codestream
           || at(0, "II*\0", 4) || at(0, "MM\0*", 4)                    // TIFF, DNG, most RAW
           || at(0, "II+\0", 4) || at(0, "MM\0+", 4)                    // BigTIFF
           || at(0, "IIRO", 4) || at(0, "IIRS", 4) || at(0, "IIU\0", 4)  // ORF, RW2
           || at(0, "FUJIFILMCCD-RAW", 15)                              // RAF
           || (at(0, "P", 1) && data.size() > 2 && data[1] >= '1' && data[1] <= '6') // PNM
           || at(0, "\0\0\1\0", 4)                                     // ICO
           || at(0, "\x01\xDA", 2)                                       // SGI
           || at(0, "\x76\x2F\x31\x01", 4)                              // OpenEXR
           || at(0, "\xFF\x0A", 2)                                        // JPEG XL codestream
           || at(0, "\0\0\0\x0CJXL ", 8);                                 // JPEG XL container
}

void noteUnusableProfile()
{
    qCWarning(lcColourProfiles).noquote()
        << QStringLiteral("An image's embedded colour profile cannot be used (it is damaged, or its colorants make "
                          "no colour space); the image is read without it, in the default space (sRGB for colour).");
}

CGColorSpaceRef colorSpaceFor(CGColorSpaceModel model, const QByteArray &iccProfile)
{
    if (!iccProfile.isEmpty()) {
        CGColorSpaceRef space = CGColorSpace::createWithICCData(iccProfile);
        if (space && space->model() == model)
            return space;
        // Said once for each decoded image: its pixels are read as if it had no profile.
        if (space)
            qCWarning(lcColourProfiles).noquote()
                << QStringLiteral("An image's embedded colour profile does not fit its pixels (%1 colour "
                                  "components); the image is read without it, in the default space.")
                       .arg(model == kCGColorSpaceModelMonochrome ? 1 : model == kCGColorSpaceModelCMYK ? 4 : 3);
        else
            noteUnusableProfile();
    }
    switch (model) {
    case kCGColorSpaceModelMonochrome:
        return CGColorSpace::createDeviceGray();
    case kCGColorSpaceModelCMYK:
        return CGColorSpace::createDeviceCMYK();
    case kCGColorSpaceModelLab:
        return CGColorSpace::createWithName(kCGColorSpaceGenericLab);
    default:
        return CGColorSpace::createDeviceRGB();
    }
}

CGImageRef makeDecodedImage(size_t width, size_t height, size_t bitsPerComponent, bool isFloat, bool hasAlpha,
                            bool premultiplied, size_t bytesPerRow, const CGColorSpaceRef &space,
                            std::shared_ptr<uint8_t> pixels)
{
    if (!space || !pixels)
        return nullptr;
    const size_t components = space->numberOfComponents() + (hasAlpha ? 1 : 0);
    CGBitmapInfo info = hasAlpha ? (premultiplied ? kCGImageAlphaPremultipliedLast : kCGImageAlphaLast)
                                 : kCGImageAlphaNone;
    if (isFloat)
        info |= kCGBitmapFloatComponents;
    const size_t size = bytesPerRow * height;
    return CGImage::create(width, height, bitsPerComponent, components * bitsPerComponent, bytesPerRow, space, info,
                           std::shared_ptr<const uint8_t>(std::move(pixels)), size);
}

bool ImageDecoder::open(const QByteArray &data)
{
    if (!openFormat(data) || count() == 0)
        return false;
    const std::span<const std::string_view> stated = codings();
    for (size_t index = 0; index < count(); ++index)
        if (std::find(stated.begin(), stated.end(), coding(index)) == stated.end()) {
            // A coding the data names; an empty one is the data's failing to say.
            if (!coding(index).empty())
                noteCodingNotRead(coding(index));
            return false;
        }
    return true;
}

namespace {

using Factory = std::unique_ptr<ImageDecoder> (*)();

// Content sniffing order: cheap, unambiguous signatures first; RAW after TIFF because libraw
// accepts many TIFF-like files that the TIFF decoder reads better; Targa, which has no
// signature, last.
const Factory kFactories[] = {
    createJpegDecoder, createPngDecoder,  createGifDecoder,       createBmpDecoder,  createWebPDecoder,
    createHeifDecoder, createJpeg2000Decoder, createExrDecoder, createJxlDecoder, createPnmDecoder,
    createIcoDecoder,  createSgiDecoder,  createTiffDecoder,      createRawDecoder,  createTgaDecoder,
};

} // namespace

std::unique_ptr<ImageDecoder> createDecoder(const QByteArray &data, const QString &preferredType)
{
    if (data.size() < 8)
        return nullptr;
    if (!preferredType.isEmpty()) {
        for (Factory factory : kFactories) {
            std::unique_ptr<ImageDecoder> decoder = factory();
            if (decoder && decoder->handlesType(preferredType) && decoder->open(data))
                return decoder;
        }
    }
    for (Factory factory : kFactories) {
        std::unique_ptr<ImageDecoder> decoder = factory();
        if (decoder && decoder->open(data))
            return decoder;
    }
    return nullptr;
}

std::vector<std::unique_ptr<ImageDecoder>> createAllDecoders()
{
    std::vector<std::unique_ptr<ImageDecoder>> all;
    for (Factory factory : kFactories)
        all.push_back(factory());
    return all;
}

} // namespace platform

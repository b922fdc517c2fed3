/*
 * Builds an image source from a file or from bytes, choosing its decoder once at creation. Images,
 * reduced row readers, thumbnails and properties are then drawn from that decoder by index. Each
 * decode runs inside decodingWithin with a DecodeRefusals alive on the stack. A failure therefore
 * becomes an MCError in m_error that tells an image too large, memory running out, an unreadable
 * coding, damaged data and an unknown format apart. Metadata is read once and cached, then
 * combined with each index's own facts. The helpers at the end turn or mirror an image by its EXIF
 * orientation and box-average any 8-, 16- or 32-bit image down to 8 bits.
 */
#include "platform/imageio/CGImageSource.h"

#include "platform/core/MCFileReading.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataBlocks.h"
#include "platform/imageio/MCMetadataReader.h"


#include <cmath>
#include <cstring>
#include <new>
#include <vector>

const QString kCGImageSourceTypeIdentifierHint = QStringLiteral("kCGImageSourceTypeIdentifierHint");
const QString kCGImageSourceShouldCache = QStringLiteral("kCGImageSourceShouldCache");
const QString kCGImageSourceShouldAllowFloat = QStringLiteral("kCGImageSourceShouldAllowFloat");
const QString kCGImageSourceCreateThumbnailFromImageIfAbsent =
    QStringLiteral("kCGImageSourceCreateThumbnailFromImageIfAbsent");
const QString kCGImageSourceCreateThumbnailFromImageAlways =
    QStringLiteral("kCGImageSourceCreateThumbnailFromImageAlways");
const QString kCGImageSourceThumbnailMaxPixelSize = QStringLiteral("kCGImageSourceThumbnailMaxPixelSize");
const QString kCGImageSourceCreateThumbnailWithTransform =
    QStringLiteral("kCGImageSourceCreateThumbnailWithTransform");

// Read by createImageAtIndex; absent, zero or negative means a full-size decode.
const QString kMCImageSourceDecodeMinimumPixelSize = QStringLiteral("kMCImageSourceDecodeMinimumPixelSize");

const QString MCImageSourceErrorDomain = QStringLiteral("MCImageSourceErrorDomain");
const QString kMCImageSourceCodingKey = QStringLiteral("MCImageSourceCoding");

namespace {

// The reason serves as both the description and the failure reason.
MCError sourceError(MCImageSourceErrorCode code, const QString &reason)
{
    MCError error(MCImageSourceErrorDomain, code, reason, reason);
    return error;
}

// Why the decoders gave nothing, from what they refused on this thread and the data. Memory
// that ran out names the image's size (`width` × `height`, 0 when not known yet), also kept
// under the pixel width and height keys of the error's information.
MCError decodingError(const platform::DecodeRefusals &refusals, const QByteArray &data, bool recognised,
                      size_t width = 0, size_t height = 0)
{
    // The order of the checks decides the answer: size limits, then memory, then empty data, then
    // an unread coding, then a signature. The megapixel figure uses integer division.
    if (refusals.tooLarge())
        return sourceError(kMCImageSourceTooLarge,
                           QStringLiteral("The image is larger than %1 megapixels or %2 pixels on a side.")
                               .arg(CGImage::kMaximumPixelCount / 1000000)
                               .arg(CGImage::kMaximumSide));
    if (refusals.outOfMemory()) {
        // The sizes are 0 when no image information was had, as when decoding fails while a
        // decoder is being created.
        if (width == 0 || height == 0)
            return sourceError(kMCImageSourceOutOfMemory, QStringLiteral("There is not enough memory for the image."));
        MCError error = sourceError(kMCImageSourceOutOfMemory,
                                    QStringLiteral("There is not enough memory for an image of %1 × %2 pixels.")
                                        .arg(width)
                                        .arg(height));
        error.setUserInfoValue(kCGImagePropertyPixelWidth, qint64(width));
        error.setUserInfoValue(kCGImagePropertyPixelHeight, qint64(height));
        return error;
    }
    if (data.isEmpty())
        return sourceError(kMCImageSourceDamaged, QStringLiteral("The file is empty."));
    // A file whose coding no decoder reads is told apart from a damaged one: the file may be
    // whole, and another program may read it.
    if (!recognised && refusals.codingNotRead()) {
        // Only create passes `recognised` false, so an unread coding can become this error only
        // when the source is made, never on a later decode.
        const QString coding = QString::fromStdString(refusals.codingNotReadName());
        if (coding.isEmpty())
            return sourceError(kMCImageSourceUnknownFormat,
                               QStringLiteral("The image is stored in a coding that cannot be read."));
        MCError error = sourceError(kMCImageSourceUnknownFormat,
                                    QStringLiteral("The image is stored in a coding that cannot be read (%1).").arg(coding));
        error.setUserInfoValue(kMCImageSourceCodingKey, coding);
        return error;
    }
    // Without a decoder or a known signature the data is an unknown format, which status() answers
    // as kCGImageStatusUnknownType.
    if (recognised || platform::hasImageSignature(data))
        return sourceError(kMCImageSourceDamaged, QStringLiteral("The image data is damaged or incomplete."));
    return sourceError(kMCImageSourceUnknownFormat, QStringLiteral("The data is not in an image format that can be read."));
}

// The name stored under the colour-model property; every other model, XYZ and unknown included,
// reads as RGB.
const char *modelName(CGColorSpaceModel model)
{
    switch (model) {
    case kCGColorSpaceModelMonochrome:
        return "Gray";
    case kCGColorSpaceModelCMYK:
        return "CMYK";
    case kCGColorSpaceModelLab:
        return "Lab";
    default:
        return "RGB";
    }
}

// What `decode` gives (a decoder, an image, a row reader), or nothing when the memory it asked
// for of the library (rather than of the decoders' own allocation) could not be had: noted as
// memory running out, so this file fails as such and the next one is read.
template<typename Decode> auto decodingWithin(Decode decode) -> decltype(decode())
{
    try {
        return decode();
    } catch (const std::bad_alloc &) {
        platform::noteOutOfMemory();
        // Gives the empty value of the return type, a null pointer for the decoder, image and row
        // reader, so callers only test the result.
        return {};
    }
}

} // namespace

CGImageSource::~CGImageSource() = default;

CGImageSourceRef CGImageSource::createWithURL(const QString &path, const QVariantMap &options)
{
    // Read, not mapped: a mapped photo that another program truncates while we decode it
    // kills the process with SIGBUS. Only regular files are read (see readRegularFile).
    // Of a JPEG only the segments before the scan are read here, which hold what the
    // properties need; its decoder reads the scan from the file, kept open, a piece at a time,
    // so the compressed photo never lies in memory beside its pixels.
    std::shared_ptr<const platform::OpenedFile> rest;
    // Reads the head of the file; `rest` is set when the file is left open for further reading.
    platform::FileContents contents = platform::readRegularFileHead(path, platform::metadataLengthOfFileHead, &rest);
    if (rest && contents.isRead()) {
        CGImageSourceRef source = create(contents.data, options);
        // `source` is never null here, since create always answers one; the open file is kept only
        // when the decoder accepts it for its pixels.
        if (source->m_decoder && source->m_decoder->readPixelsFromFile(rest)) {
            source->m_file = rest;
            return source;
        }
        // Otherwise the whole file is read and decoded from memory, as are files that no decoder
        // recognised.
        contents = rest->readAll();
    }
    // Only a failure carrying a POSIX code gives a source; it has no decoder and an error outside
    // the image domain, so status() answers kCGImageStatusInvalidData. Any other unread outcome
    // gives null.
    if (contents.status == platform::FileReadStatus::Failed && contents.posixError != 0) {
        // The system would not give the bytes (a failing disk or network share): a source that
        // says so, since the file itself may be fine.
        CGImageSourceRef source(new CGImageSource);
        source->m_error = MCError::errorWithPOSIXCode(contents.posixError, path);
        return source;
    }
    if (!contents.isRead())
        return nullptr;
    return create(contents.data, options);
}

CGImageSourceRef CGImageSource::createWithData(const QByteArray &data, const QVariantMap &options)
{
    return create(data, options);
}

CGImageSourceRef CGImageSource::create(const QByteArray &data, const QVariantMap &options)
{
    CGImageSourceRef source(new CGImageSource);
    source->m_data = data;
    // Constructed before createDecoder, so it holds whatever the decoders refuse during that call.
    const platform::DecodeRefusals refusals;
    source->m_decoder = decodingWithin([&] {
        return platform::createDecoder(source->m_data, options.value(kCGImageSourceTypeIdentifierHint).toString());
    });
    // create always answers a source; a failure shows only in status() and m_error.
    if (!source->m_decoder)
        source->m_error = decodingError(refusals, source->m_data, false);
    return source;
}

MCError CGImageSource::failureOfDecoding(const platform::DecodeRefusals &refusals, size_t index) const
{
    // A read of the file's rest that the system refused stopped the decoder, not the data.
    if (m_file && m_file->readError() != 0)
        return MCError::errorWithPOSIXCode(m_file->readError(), QString());
    const platform::ImageInfo info = m_decoder ? m_decoder->info(index) : platform::ImageInfo();
    // `recognised` is true because a decoder exists, so a failed decode is never reported as an
    // unknown format.
    return decodingError(refusals, m_data, true, info.width, info.height);
}

QString CGImageSource::type() const { return m_decoder ? m_decoder->typeIdentifier() : QString(); }

size_t CGImageSource::count() const { return m_decoder ? m_decoder->count() : 0; }

CGImageSourceStatus CGImageSource::status() const
{
    // Complete whenever a decoder exists, even when a later decode failed.
    if (m_decoder)
        return kCGImageStatusComplete;
    return m_error.is(MCImageSourceErrorDomain, kMCImageSourceUnknownFormat) ? kCGImageStatusUnknownType
                                                                               : kCGImageStatusInvalidData;
}

CGImageRef CGImageSource::createImageAtIndex(size_t index, const QVariantMap &options) const
{
    // An index out of range answers null and leaves m_error as it was.
    if (!m_decoder || index >= m_decoder->count())
        return nullptr;
    const size_t minimumSide =
        size_t(std::max<qint64>(0, options.value(kMCImageSourceDecodeMinimumPixelSize).toLongLong()));
    const platform::DecodeRefusals refusals;
    CGImageRef image = decodingWithin([&] {
        return minimumSide > 0 ? m_decoder->decodeReduced(index, minimumSide) : m_decoder->decode(index, 0);
    });
    // A success clears the error left by an earlier call.
    m_error = image ? MCError() : failureOfDecoding(refusals, index);
    return image;
}

std::unique_ptr<platform::ImageRowReader> CGImageSource::createReducedRowReaderAtIndex(size_t index,
                                                                                     size_t minimumSide) const
{
    if (!m_decoder || index >= m_decoder->count())
        return nullptr;
    // A row reader that could not be made records no error.
    return decodingWithin([&] { return m_decoder->reducedRowReader(index, minimumSide); });
}

CGImageRef CGImageSource::createThumbnailAtIndex(size_t index, const QVariantMap &options) const
{
    if (!m_decoder || index >= m_decoder->count())
        return nullptr;
    // Zero, absent or negative means no limit.
    const size_t maxSize = size_t(std::max<qint64>(0, options.value(kCGImageSourceThumbnailMaxPixelSize).toLongLong()));
    const bool always = options.value(kCGImageSourceCreateThumbnailFromImageAlways).toBool();
    const bool ifAbsent = options.value(kCGImageSourceCreateThumbnailFromImageIfAbsent).toBool();
    const platform::ImageInfo info = m_decoder->info(index);
    // An embedded thumbnail is "large enough" when it reaches the asked size, or the image's
    // own size when none was asked.
    const size_t wanted = std::min(maxSize ? maxSize : SIZE_MAX, std::max(info.width, info.height));

    CGImageRef thumbnail;
    if (!always) {
        // A large preview (a camera's, often full size) is decoded no larger than the
        // thumbnail needs where its format reduces cheaply.
        CGImageRef embedded = decodingWithin([&] { return m_decoder->embeddedThumbnail(index, wanted); });
        // Only the first image falls back to a preview stored in the data, which a decoder of its
        // own decodes at the wanted size.
        if (!embedded && index == 0) {
            const QByteArray preview = platform::embeddedPreview(m_data, 0);
            if (!preview.isEmpty()) {
                embedded = decodingWithin([&] {
                    const auto decoder = platform::createDecoder(preview);
                    return decoder ? decoder->decode(0, wanted) : CGImageRef();
                });
            }
        }
        // Without "if absent" any embedded thumbnail is used, whatever its size, and having none
        // answers null without touching m_error. With it, one too small falls through to a full
        // decode.
        if (embedded && (std::max(embedded->width(), embedded->height()) >= wanted || !ifAbsent))
            thumbnail = embedded;
        else if (!embedded && !ifAbsent)
            return nullptr;
    }
    if (!thumbnail) {
        const platform::DecodeRefusals refusals;
        // Decoding at the limit lets the decoder reduce while it decodes; only this path records
        // an error.
        thumbnail = decodingWithin([&] { return m_decoder->decode(index, maxSize); });
        m_error = thumbnail ? MCError() : failureOfDecoding(refusals, index);
    }
    if (!thumbnail)
        return nullptr;
    // Brings the result to 8 bits with its longer side at most maxSize; it answers null for
    // component sizes it cannot read.
    thumbnail = platform::createScaledImage8(thumbnail, maxSize);
    if (thumbnail && options.value(kCGImageSourceCreateThumbnailWithTransform).toBool()) {
        // Orientation 0 or 1 leaves the thumbnail as it is.
        const int orientation = copyPropertiesAtIndex(index).value(kCGImagePropertyOrientation).toInt();
        thumbnail = platform::createImageWithOrientation(thumbnail, orientation);
    }
    return thumbnail;
}

QVariantMap CGImageSource::copyProperties(const QVariantMap &) const
{
    QVariantMap properties;
    // With an open file, m_data holds only the head, so the file's own size is given.
    properties.insert(kCGImagePropertyFileSize, m_file ? m_file->size() : qint64(m_data.size()));
    if (m_decoder) {
        properties.insert(kCGImagePropertyImageCount, qint64(m_decoder->count()));
        const QVariantMap format = m_decoder->formatProperties(0);
        for (auto it = format.begin(); it != format.end(); ++it)
            properties.insert(it.key(), it.value());
    }
    return properties;
}

QVariantMap CGImageSource::copyPropertiesAtIndex(size_t index, const QVariantMap &) const
{
    if (!m_decoder || index >= m_decoder->count())
        return {};
    // Read on first call and cached in mutable members. The decoder's EXIF and XMP blocks are used
    // when it gives either; otherwise the data itself is scanned.
    if (!m_metadataRead) {
        const QByteArray exif = m_decoder->exifBlock();
        const QByteArray xmp = m_decoder->xmpPacket();
        m_metadata = exif.isEmpty() && xmp.isEmpty() ? platform::readImageMetadata(m_data)
                                                     : platform::readImageMetadataFromBlocks(exif, xmp);
        m_metadataRead = true;
    }
    const platform::ImageInfo info = m_decoder->info(index);
    // Metadata blocks describe the file's first image; later pages of a TIFF have only their own facts.
    QVariantMap properties = index == 0 ? m_metadata : QVariantMap();
    properties.insert(kCGImagePropertyPixelWidth, qint64(info.width));
    properties.insert(kCGImagePropertyPixelHeight, qint64(info.height));
    properties.insert(kCGImagePropertyDepth, qint64(info.bitsPerComponent));
    properties.insert(kCGImagePropertyColorModel, QString::fromLatin1(modelName(info.model)));
    properties.insert(kCGImagePropertyHasAlpha, info.hasAlpha);
    if (info.isFloat)
        properties.insert(kCGImagePropertyIsFloat, true);
    if (info.isIndexed)
        properties.insert(kCGImagePropertyIsIndexed, true);
    if (!info.iccProfile.isEmpty()) {
        // Named only when it is the picture's colour space: one of another model is set aside.
        if (CGColorSpaceRef space = CGColorSpace::createWithICCData(info.iccProfile); space && space->model() == info.model) {
            const QString name = space->profileDescription();
            if (!name.isEmpty())
                properties.insert(kCGImagePropertyProfileName, name);
        }
    }
    // Pixels the decoder has already turned upright report orientation 1 over the metadata's
    // value. Otherwise the decoder's own value counts only when the metadata gives none and it
    // lies in 1..8.
    if (info.pixelsUpright)
        properties.insert(kCGImagePropertyOrientation, 1);
    else if (!properties.contains(kCGImagePropertyOrientation) && info.orientation >= 1 && info.orientation <= 8)
        properties.insert(kCGImagePropertyOrientation, info.orientation);
    // The EXIF/TIFF resolution is what editors set; a container's own (JFIF, pHYs) only
    // when the file has none.
    const QVariantMap tiff = properties.value(kCGImagePropertyTIFFDictionary).toMap();
    // An absent unit counts as inches (2); unit 3 is per centimetre, so 118.11 × 2.54 gives 300
    // dpi. Any other unit gives 0, which falls back to the container's resolution.
    const int unit = tiff.value(kCGImagePropertyTIFFResolutionUnit, 2).toInt();
    const double perInch = unit == 3 ? 2.54 : unit == 2 ? 1.0 : 0.0;
    double dpiX = tiff.value(kCGImagePropertyTIFFXResolution).toDouble() * perInch;
    double dpiY = tiff.value(kCGImagePropertyTIFFYResolution).toDouble() * perInch;
    if (dpiX <= 0 || dpiY <= 0) {
        dpiX = info.dpiWidth;
        dpiY = info.dpiHeight;
    }
    // Written only when both values are positive and finite.
    if (dpiX > 0 && dpiY > 0 && std::isfinite(dpiX) && std::isfinite(dpiY)) {
        properties.insert(kCGImagePropertyDPIWidth, dpiX);
        properties.insert(kCGImagePropertyDPIHeight, dpiY);
    }
    const QVariantMap format = m_decoder->formatProperties(index);
    for (auto it = format.begin(); it != format.end(); ++it) {
        // A format's sub-dictionary is merged into what the metadata reader found.
        QVariantMap merged = properties.value(it.key()).toMap();
        const QVariantMap add = it.value().toMap();
        // A value that is not a dictionary, or an empty one, replaces what was there. Otherwise
        // the format's entries overlay the metadata's, so {A:1} with {A:3, B:2} added becomes
        // {A:3, B:2}.
        if (add.isEmpty()) {
            properties.insert(it.key(), it.value());
            continue;
        }
        for (auto a = add.begin(); a != add.end(); ++a)
            merged.insert(a.key(), a.value());
        properties.insert(it.key(), merged);
    }
    return properties;
}

namespace platform {

CGImageRef createImageWithOrientation(const CGImageRef &image, int orientation)
{
    // Orientations 1 and out of range answer the same image; pixels smaller than a byte answer
    // null.
    if (!image || orientation < 2 || orientation > 8)
        return image;
    if (image->bitsPerPixel() % 8 != 0)
        return nullptr;
    const size_t w = image->width(), h = image->height();
    // Orientations 5 to 8 transpose the image, so its width and height swap.
    const bool swap = orientation >= 5;
    const size_t ow = swap ? h : w, oh = swap ? w : h;
    const size_t bpp = image->bitsPerPixel() / 8;
    // Output rows are packed with no padding; source rows are read through row(), so the source's
    // stride is respected.
    const size_t rowBytes = ow * bpp;
    std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * oh);
    if (!pixels)
        return nullptr;
    for (size_t dy = 0; dy < oh; ++dy) {
        uint8_t *out = pixels.get() + dy * rowBytes;
        for (size_t dx = 0; dx < ow; ++dx) {
            size_t sx = dx, sy = dy;
            switch (orientation) {
            case 2: sx = w - 1 - dx; sy = dy; break;
            case 3: sx = w - 1 - dx; sy = h - 1 - dy; break;
            case 4: sx = dx; sy = h - 1 - dy; break;
            case 5: sx = dy; sy = dx; break;
            // Orientation 6 turns the image clockwise: output (dx, dy) takes source (dy, h − 1 −
            // dx), so a 4 × 2 image becomes 2 × 4 and its bottom-left pixel becomes the top-left.
            case 6: sx = dy; sy = h - 1 - dx; break;
            case 7: sx = w - 1 - dy; sy = h - 1 - dx; break;
            case 8: sx = w - 1 - dy; sy = dx; break;
            }
            std::memcpy(out + dx * bpp, image->row(sy) + sx * bpp, bpp);
        }
    }
    // The colour space, bitmap info and rendering intent are carried over unchanged.
    return CGImage::create(ow, oh, image->bitsPerComponent(), image->bitsPerPixel(), rowBytes, image->colorSpace(),
                           image->bitmapInfo(), std::shared_ptr<const uint8_t>(std::move(pixels)), rowBytes * oh,
                           image->renderingIntent());
}

namespace {

// One row of any byte-aligned component format as floats on the 0..255 scale.
void rowToUnit255(const CGImageRef &image, size_t y, size_t channels, float *out)
{
    // Counts the row's components, not its pixels.
    const size_t n = image->width() * channels;
    const uint8_t *row = image->row(y);
    const bool isLab = image->colorSpace() && image->colorSpace()->model() == kCGColorSpaceModelLab;
    const size_t colourChannels = image->colorSpace() ? image->colorSpace()->numberOfComponents() : channels;
    switch (image->bitsPerComponent()) {
    case 8:
        for (size_t i = 0; i < n; ++i)
            out[i] = row[i];
        break;
    case 16: {
        const auto order = image->bitmapInfo() & kCGBitmapByteOrderMask;
        // Swaps the bytes only when the stored order differs from the host's, then scales 65535 to
        // 255.
        const bool swapBytes = (QSysInfo::ByteOrder == QSysInfo::LittleEndian) ? order == kCGBitmapByteOrder16Big
                                                                              : order == kCGBitmapByteOrder16Little;
        for (size_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            if (swapBytes)
                v = uint16_t((v >> 8) | (v << 8));
            out[i] = float(v) * (255.0f / 65535.0f);
        }
        break;
    }
    case 32:
        for (size_t i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, row + 4 * i, 4);
            // Floats are taken to span 0..1, except Lab's colour channels: L, on 0..100, is
            // divided by 100, and a and b, on −128..127, map through (v + 128) / 255. So L 50
            // gives 127.5 and a 0 gives 128. Alpha is left as it is.
            if (isLab && i % channels < size_t(colourChannels))
                v = (i % channels == 0) ? v / 100.0f : (v + 128.0f) / 255.0f;
            // NaN and infinity read as 0.
            out[i] = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) * 255.0f : 0.0f;
        }
        break;
    }
}

} // namespace

CGImageRef createScaledImage8(const CGImageRef &image, size_t maxPixelSize)
{
    if (!image)
        return nullptr;
    const size_t bpc = image->bitsPerComponent();
    // Pixels must be whole components, since channels is found by division.
    if ((bpc != 8 && bpc != 16 && bpc != 32) || image->bitsPerPixel() % bpc != 0)
        return nullptr;
    const size_t w = image->width(), h = image->height();
    const size_t side = std::max(w, h);
    // An 8-bit image already within the limit is answered as it is, the same object.
    if (bpc == 8 && (maxPixelSize == 0 || side <= maxPixelSize))
        return image;
    // With no limit, or an image already within it, the scale is 1 and only the depth changes.
    // 4000 × 3000 at a limit of 1000 becomes 1000 × 750.
    const double scale = (maxPixelSize && side > maxPixelSize) ? double(maxPixelSize) / double(side) : 1.0;
    const size_t ow = std::max<size_t>(1, size_t(std::lround(double(w) * scale)));
    const size_t oh = std::max<size_t>(1, size_t(std::lround(double(h) * scale)));
    const size_t channels = image->bitsPerPixel() / bpc;
    const size_t rowBytes = ow * channels;
    std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * oh);
    if (!pixels)
        return nullptr;
    std::vector<float> source(w * channels);
    std::vector<float> sums(ow * channels);
    std::vector<size_t> x0(ow + 1);
    for (size_t ox = 0; ox <= ow; ++ox)
        x0[ox] = std::min(w, ox * w / ow);
    for (size_t oy = 0; oy < oh; ++oy) {
        const size_t sy0 = oy * h / oh;
        // Rows split the same way, with at least one source row for each output row.
        const size_t sy1 = std::max(sy0 + 1, std::min(h, (oy + 1) * h / oh));
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (size_t sy = sy0; sy < sy1; ++sy) {
            rowToUnit255(image, sy, channels, source.data());
            for (size_t ox = 0; ox < ow; ++ox) {
                const size_t end = std::max(x0[ox] + 1, x0[ox + 1]);
                for (size_t sx = x0[ox]; sx < end && sx < w; ++sx)
                    for (size_t c = 0; c < channels; ++c)
                        sums[ox * channels + c] += source[sx * channels + c];
            }
        }
        uint8_t *out = pixels.get() + oy * rowBytes;
        for (size_t ox = 0; ox < ow; ++ox) {
            // The same span width as in the summing loop; adding 0.5 rounds the average.
            const size_t cols = std::max<size_t>(1, std::min(w, std::max(x0[ox] + 1, x0[ox + 1])) - x0[ox]);
            const float count = float(cols * (sy1 - sy0));
            for (size_t c = 0; c < channels; ++c)
                out[ox * channels + c] = uint8_t(std::clamp(sums[ox * channels + c] / count + 0.5f, 0.0f, 255.0f));
        }
    }
    // Only the alpha layout is kept; the byte-order and float bits do not apply to 8-bit output.
    const CGBitmapInfo info = image->bitmapInfo() & kCGBitmapAlphaInfoMask;
    return CGImage::create(ow, oh, 8, channels * 8, rowBytes, image->colorSpace(), info,
                           std::shared_ptr<const uint8_t>(std::move(pixels)), rowBytes * oh, image->renderingIntent());
}

} // namespace platform

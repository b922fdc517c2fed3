/*
 * Writes one image to a file of a chosen type. createWithURL checks the type, the image count and
 * the path; addImage stores the image and its properties; finalize encodes and then writes the
 * file. encode wraps encodeChecked so that a failed allocation is reported as lack of memory.
 * encodeChecked checks the image against the format's entry in kRules, converts it for GIF and
 * JPEG 2000 where needed, reads the options from the properties and hands the pixels to
 * encodeFormat, which calls the format's codec and, for JPEG, PNG and TIFF, adds the metadata
 * blocks afterwards.
 */
#include "platform/imageio/MCImageDestination.h"

#include "platform/core/MCFileAccess.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCImageWriters.h"
#include "platform/types/UTType.h"

#include <QFileInfo>
#include <QRectF>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include <lcms2.h>

// Keys of the properties map given to addImage: readWriterOptions reads the quality, thumbnail and
// orientation ones.
const QString kCGImageDestinationLossyCompressionQuality = QStringLiteral("kCGImageDestinationLossyCompressionQuality");
const QString kCGImageDestinationEmbedThumbnail = QStringLiteral("kCGImageDestinationEmbedThumbnail");
const QString kCGImageDestinationOrientation = QStringLiteral("kCGImageDestinationOrientation");
const QString kMCImageDestinationMetadataSource = QStringLiteral("MCImageDestinationMetadataSource");
const QString MCImageDestinationErrorDomain = QStringLiteral("MCImageDestinationErrorDomain");

namespace {

// Each depth is one bit, so a rule's `depths` is a mask of every depth it takes; checkImage maps a
// pixel layout to exactly one of these bits, or to 0 when none fits.
enum Depth : unsigned { D8 = 1, D16 = 2, DFloat = 4 };
// A model of value n becomes bit 1 << n, so a rule's set of models fits in one unsigned;
// checkImage limits the model to 0..kCGColorSpaceModelLab before shifting, which keeps the shift
// in range.
constexpr unsigned modelBit(CGColorSpaceModel model) { return 1u << unsigned(model); }
constexpr unsigned Gray = modelBit(kCGColorSpaceModelMonochrome);
constexpr unsigned RGB = modelBit(kCGColorSpaceModelRGB);
constexpr unsigned CMYK = modelBit(kCGColorSpaceModelCMYK);
constexpr unsigned Lab = modelBit(kCGColorSpaceModelLab);

enum class Format { GIF, JPEG, JPEG2000, PDF, PNG, TIFF, BMP, HEIC };

// One writable format: its type identifier (a reference to the global kUTType constant), the name
// used in error messages, and the models, depths and alpha it can store.
struct FormatRule
{
    Format format;
    const QString &type;
    const char *name;
    unsigned models;
    unsigned depths;
    bool alpha;
};

// What each format can store; the table in MCImageDestination.h explains the choices.
const FormatRule kRules[] = {
    {Format::GIF, kUTTypeGIF, "GIF", Gray | RGB, D8, true},
    {Format::JPEG, kUTTypeJPEG, "JPEG", Gray | RGB | CMYK, D8, false},
    {Format::JPEG2000, kUTTypeJPEG2000, "JPEG 2000", Gray | RGB | CMYK, D8 | D16, true},
    {Format::PDF, kUTTypePDF, "PDF", Gray | RGB | CMYK | Lab, D8 | D16, true},
    {Format::PNG, kUTTypePNG, "PNG", Gray | RGB, D8 | D16, true},
    {Format::TIFF, kUTTypeTIFF, "TIFF", Gray | RGB | CMYK | Lab, D8 | D16 | DFloat, true},
    {Format::BMP, kUTTypeBMP, "BMP", Gray | RGB, D8, true},
    {Format::HEIC, kUTTypeHEIC, "HEIC", Gray | RGB, D8, true},
};

// A linear search of kRules with a case-insensitive comparison; an unknown type gives null, which
// callers report as an unsupported type.
const FormatRule *ruleForType(const QString &type)
{
    for (const FormatRule &rule : kRules)
        if (type.compare(rule.type, Qt::CaseInsensitive) == 0)
            return &rule;
    return nullptr;
}

// Text for error messages; the default reads into "%1 cannot store %2 images." as "PNG cannot
// store this colour model's images.".
QString modelName(CGColorSpaceModel model)
{
    switch (model) {
    case kCGColorSpaceModelMonochrome:
        return QStringLiteral("gray");
    case kCGColorSpaceModelRGB:
        return QStringLiteral("RGB");
    case kCGColorSpaceModelCMYK:
        return QStringLiteral("CMYK");
    case kCGColorSpaceModelLab:
        return QStringLiteral("Lab");
    default:
        return QStringLiteral("this colour model's");
    }
}

// Checks the image against the rule and describes its memory layout.
bool checkImage(const FormatRule &rule, const CGImageRef &image, platform::CGPixelLayout *layout, MCError *error)
{
    using platform::writerError;
    // A null image or one without a colour space is refused first, so every later call may
    // dereference both.
    if (!image || !image->colorSpace())
        return MCSetError(error, writerError(kMCImageDestinationInvalidImage, QStringLiteral("There is no image to write.")));
    const CGColorSpaceModel model = image->colorSpace()->model();
    // Fills `layout` with the component order, alpha, padding, byte order and premultiplication
    // that the codecs' row copying relies on.
    if (!platform::describePixelLayout(image->colorSpace()->numberOfComponents(), image->bitsPerComponent(),
                                       image->bitsPerPixel(), image->bitmapInfo(), layout))
        return MCSetError(error, writerError(kMCImageDestinationInvalidImage,
                                             QStringLiteral("The image's pixel layout cannot be read.")));
    const QString format = QString::fromLatin1(rule.name);
    // Negative or out-of-range models are refused before modelBit(), which would otherwise shift
    // out of range.
    if (model < 0 || model > kCGColorSpaceModelLab || !(rule.models & modelBit(model)))
        return MCSetError(error, writerError(kMCImageDestinationUnsupportedPixelFormat,
                                             QStringLiteral("%1 cannot store %2 images.").arg(format, modelName(model))));
    // Any other combination, such as 32-bit integers, leaves depth at 0, which matches no rule's
    // mask. For example, a 16-bit layout for GIF gives D16 & D8 == 0 and the message "GIF cannot
    // store 16-bit images.".
    unsigned depth = 0;
    if (layout->bitsPerComponent == 8 && !layout->isFloat)
        depth = D8;
    else if (layout->bitsPerComponent == 16 && !layout->isFloat)
        depth = D16;
    else if (layout->bitsPerComponent == 32 && layout->isFloat)
        depth = DFloat;
    if (!(rule.depths & depth)) {
        const QString what = layout->isFloat ? QStringLiteral("32-bit float")
                                             : QStringLiteral("%1-bit").arg(layout->bitsPerComponent);
        return MCSetError(error, writerError(kMCImageDestinationUnsupportedPixelFormat,
                                             QStringLiteral("%1 cannot store %2 images.").arg(format, what)));
    }
    // A non-negative alpha index means the layout has an alpha channel; JPEG is the only rule
    // without alpha.
    if (layout->alpha >= 0 && !rule.alpha)
        return MCSetError(error, writerError(kMCImageDestinationUnsupportedPixelFormat,
                                             QStringLiteral("%1 cannot store images with alpha.").arg(format)));
    return true;
}

// Reverses the bytes of 16-bit and float components; a single byte has no order to reverse.
template<typename T> T swapped(T v)
{
    if constexpr (sizeof(T) == 1)
        return v;
    else
        return qbswap(v);
}

// Divides a premultiplied component by its alpha and rounds to nearest: for 8 bits, c=64 and a=128
// give (64*255+64)/128 = 128. The clamp covers c > a, and zero alpha gives 0. For 16 bits,
// 65535*65535+32767 still fits in 32 bits.
template<typename T> T unpremultiply(T c, T a)
{
    if constexpr (std::is_same_v<T, float>) {
        return a > 0.f ? c / a : 0.f;
    } else {
        constexpr uint32_t max = std::numeric_limits<T>::max();
        if (a == 0)
            return 0;
        const uint32_t v = (uint32_t(c) * max + a / 2) / a;
        return T(std::min(v, max));
    }
}

// Writes each pixel's colours in model order, followed by alpha when `withAlpha` is set and the
// image has one, so `out` must hold width*(colours+1) components.
template<typename T>
void copyRowT(const platform::CGPixelLayout &layout, const uint8_t *src, size_t width, T *out, bool withAlpha)
{
    const T *in = reinterpret_cast<const T *>(src);
    const size_t channels = layout.channels;
    const bool alpha = withAlpha && layout.alpha >= 0;
    const size_t colours = layout.colours;
    // Components already in the order the encoders take, with nothing to drop, swap or
    // divide (an 8-bit RGB photo, the usual case): the row as it is.
    bool inOrder = channels == colours && layout.alpha < 0 && layout.padding < 0 && !layout.swapBytes &&
                   !layout.premultiplied;
    // The fast path also needs each colour to sit at its own index, so no reordering is needed.
    for (size_t c = 0; inOrder && c < colours; ++c)
        inOrder = layout.colour[c] == int(c);
    if (inOrder) {
        std::memcpy(out, in, width * channels * sizeof(T));
        return;
    }
    // The general path reads only the colour and alpha indices, so padding components are skipped;
    // alpha is byte-swapped before it is used as a divisor.
    for (size_t x = 0; x < width; ++x, in += channels) {
        // Without an alpha channel `a` is 0; it is then neither divided by nor written.
        T a = layout.alpha >= 0 ? in[layout.alpha] : T(0);
        if (layout.swapBytes)
            a = swapped(a);
        for (size_t c = 0; c < colours; ++c) {
            T v = in[layout.colour[c]];
            if (layout.swapBytes)
                v = swapped(v);
            *out++ = layout.premultiplied ? unpremultiply(v, a) : v;
        }
        if (alpha)
            *out++ = a;
    }
}

} // namespace

namespace platform {

// The same text serves as the error's message and as its localized failure reason.
MCError writerError(qint64 code, const QString &reason)
{
    MCError error(MCImageDestinationErrorDomain, code, reason);
    error.setLocalizedFailureReason(reason);
    return error;
}

CGColorSpaceModel WriterPixels::model() const
{
    // checkImage has already confirmed that the image and its colour space exist before any
    // WriterPixels is built.
    return m_image->colorSpace()->model();
}

QByteArray WriterPixels::iccData() const
{
    return m_image->colorSpace()->iccData();
}

void WriterPixels::copyRow(size_t y, void *out, bool withAlpha) const
{
    const uint8_t *src = m_image->row(y);
    // checkImage allows only 8, 16 or 32-bit float components, so the default case is the float
    // one.
    switch (m_layout.bitsPerComponent) {
    case 8:
        copyRowT(m_layout, src, width(), static_cast<uint8_t *>(out), withAlpha);
        break;
    case 16:
        copyRowT(m_layout, src, width(), static_cast<uint16_t *>(out), withAlpha);
        break;
    default:
        copyRowT(m_layout, src, width(), static_cast<float *>(out), withAlpha);
        break;
    }
}

WriterOptions readWriterOptions(const QVariantMap &properties)
{
    WriterOptions options;
    bool ok = false;
    // A value that is not a number, or is NaN or infinite, leaves the default quality; 1.5 is
    // clamped to 1.0.
    const double quality = properties.value(kCGImageDestinationLossyCompressionQuality).toDouble(&ok);
    if (ok && std::isfinite(quality))
        options.quality = std::clamp(quality, 0.0, 1.0);
    options.embedThumbnail = properties.value(kCGImageDestinationEmbedThumbnail).toBool();

    // The TIFF dictionary supplies the fallback orientation, resolution, chromaticities and
    // compression.
    const QVariantMap tiff = properties.value(kCGImagePropertyTIFFDictionary).toMap();
    // The top-level orientation is the image's; the option and the TIFF entry stand in for it.
    for (const QVariant &value : {properties.value(kCGImagePropertyOrientation),
                                  properties.value(kCGImageDestinationOrientation),
                                  tiff.value(kCGImagePropertyTIFFOrientation)}) {
        // The first candidate in the order shown that holds an orientation from 1 to 8 wins; 0, 9
        // or a missing value moves on to the next.
        const int orientation = value.toInt(&ok);
        if (ok && orientation >= 1 && orientation <= 8) {
            options.orientation = orientation;
            break;
        }
    }

    // A resolution as the writers take one: positive, finite and below a million.
    const auto usable = [](const QVariant &value) {
        bool valid = false;
        const double number = value.toDouble(&valid);
        return valid && number > 0 && std::isfinite(number) && number < 1e6 ? std::optional<double>(number)
                                                                           : std::nullopt;
    };
    // A TIFF resolution per centimetre is turned into dots per inch: 118.11 per cm times 2.54
    // gives about 300.
    const double unitScale = tiff.value(kCGImagePropertyTIFFResolutionUnit).toInt() == 3 ? 2.54 : 1.0; // 3: per cm
    const std::optional<double> dpiX = usable(properties.value(kCGImagePropertyDPIWidth));
    const std::optional<double> dpiY = usable(properties.value(kCGImagePropertyDPIHeight));
    // The top-level DPI keys come first; a missing TIFF resolution reads as 0, is not usable, and
    // keeps the writer's default.
    options.dpiX =
        dpiX ? *dpiX : usable(tiff.value(kCGImagePropertyTIFFXResolution).toDouble() * unitScale).value_or(options.dpiX);
    options.dpiY =
        dpiY ? *dpiY : usable(tiff.value(kCGImagePropertyTIFFYResolution).toDouble() * unitScale).value_or(options.dpiY);
    // A resolution without a unit stays without one, unless the dictionary gives dots per
    // inch (a stage that sets the resolution does). The Exif resolution speaks for the photo
    // when there is one; else the container's own: a JFIF density or a PNG pHYs chunk whose
    // unit is unknown.
    if (!dpiX && !dpiY) {
        const QVariantMap jfif = properties.value(kCGImagePropertyJFIFDictionary).toMap();
        const QVariantMap png = properties.value(kCGImagePropertyPNGDictionary).toMap();
        std::optional<double> x, y;
        // When the TIFF dictionary holds a resolution, only its unit 1 counts as unitless, and
        // JFIF and PNG are not consulted; otherwise JFIF density unit 0 is tried, then the PNG
        // pixel aspect. Both x and y must be usable.
        if (tiff.contains(kCGImagePropertyTIFFXResolution) || tiff.contains(kCGImagePropertyTIFFYResolution)) {
            if (tiff.value(kCGImagePropertyTIFFResolutionUnit).toInt() == 1) {
                x = usable(tiff.value(kCGImagePropertyTIFFXResolution));
                y = usable(tiff.value(kCGImagePropertyTIFFYResolution));
            }
        } else if (jfif.contains(kCGImagePropertyJFIFDensityUnit) &&
                   jfif.value(kCGImagePropertyJFIFDensityUnit).toInt() == 0) {
            x = usable(jfif.value(kCGImagePropertyJFIFXDensity));
            y = usable(jfif.value(kCGImagePropertyJFIFYDensity));
        } else if (png.contains(kMCImagePropertyPNGXPixelAspect) && png.contains(kMCImagePropertyPNGYPixelAspect)) {
            x = usable(png.value(kMCImagePropertyPNGXPixelAspect));
            y = usable(png.value(kMCImagePropertyPNGYPixelAspect));
        }
        if (x && y)
            options.unitlessResolution = std::make_pair(*x, *y);
    }

    // All or nothing: every entry must be a number from 0 to 1 and the count must be exact, so a
    // white point of three numbers, or one holding 1.2, leaves the option empty.
    auto chromaticities = [&](const QString &key, size_t count, std::vector<double> *out) {
        const QVariantList list = tiff.value(key).toList();
        std::vector<double> values;
        for (const QVariant &v : list) {
            bool valid = false;
            const double value = v.toDouble(&valid);
            if (valid && std::isfinite(value) && value >= 0 && value <= 1)
                values.push_back(value);
        }
        if (values.size() == count && size_t(list.size()) == count)
            *out = std::move(values);
    };
    chromaticities(kCGImagePropertyTIFFWhitePoint, 2, &options.whitePoint);
    chromaticities(kCGImagePropertyTIFFPrimaryChromaticities, 6, &options.primaryChromaticities);

    const int compression = tiff.value(kCGImagePropertyTIFFCompression).toInt();
    // TIFF compression codes 5 (LZW) and 32773 (PackBits) are kept; any other, including a missing
    // 0, becomes 1, no compression.
    options.tiffCompression = (compression == 5 || compression == 32773) ? compression : 1;
    return options;
}

} // namespace platform

// The types in kRules order, each of which createWithURL accepts.
QStringList MCImageDestination::copyTypeIdentifiers()
{
    QStringList types;
    for (const FormatRule &rule : kRules)
        types << rule.type;
    return types;
}

// The checks run in order: type, then count (exactly one image), then a non-empty path. The file
// itself is not touched until finalize().
std::unique_ptr<MCImageDestination> MCImageDestination::createWithURL(const QString &path, const QString &type,
                                                                      size_t count, MCError *error)
{
    if (!ruleForType(type)) {
        MCSetError(error, platform::writerError(kMCImageDestinationUnsupportedType,
                                                QStringLiteral("Images of type “%1” cannot be written.").arg(type)));
        return nullptr;
    }
    if (count != 1) {
        MCSetError(error, platform::writerError(kMCImageDestinationUnsupportedType,
                                                QStringLiteral("A file holds exactly one image.")));
        return nullptr;
    }
    if (path.isEmpty()) {
        MCSetError(error, platform::writerError(kMCImageDestinationWriteFailed, QStringLiteral("No file was named.")));
        return nullptr;
    }
    std::unique_ptr<MCImageDestination> destination(new MCImageDestination);
    destination->m_path = path;
    destination->m_type = type;
    return destination;
}

// Runs the same check as encodeChecked() without encoding anything; the layout it fills is
// discarded.
bool MCImageDestination::canWriteImage(const QString &type, const CGImageRef &image, MCError *error)
{
    const FormatRule *rule = ruleForType(type);
    if (!rule)
        return MCSetError(error, platform::writerError(kMCImageDestinationUnsupportedType,
                                                       QStringLiteral("Images of type “%1” cannot be written.").arg(type)));
    platform::CGPixelLayout layout;
    return checkImage(*rule, image, &layout, error);
}

// Replaces any earlier image and properties; nothing is checked until finalize(), and with no
// image added the encoding fails with "There is no image to write.".
void MCImageDestination::addImage(const CGImageRef &image, const QVariantMap &properties)
{
    m_image = image;
    m_properties = properties;
}

namespace {

// A colour image in a format that cannot carry its profile is shown by every reader as sRGB:
// it is converted to sRGB first, so a wide-gamut photo does not come out with shifted colours.
CGImageRef imageForProfileLessFormat(const CGImageRef &image)
{
    // Only RGB images are converted; gray and other models, and images already equivalent to sRGB,
    // are returned as they are.
    if (!image || !image->colorSpace() || image->colorSpace()->model() != kCGColorSpaceModelRGB)
        return image;
    const CGColorSpaceRef sRGB = CGColorSpace::createWithName(kCGColorSpaceSRGB);
    if (image->colorSpace()->isEquivalent(*sRGB))
        return image;
    // "Skip" alpha infos mark padding rather than alpha, so only a real alpha channel keeps one in
    // the result.
    const bool alpha = image->alphaInfo() != kCGImageAlphaNone && image->alphaInfo() != kCGImageAlphaNoneSkipLast &&
                       image->alphaInfo() != kCGImageAlphaNoneSkipFirst;
    // Always 8 bits per component, the only depth GIF takes. A null result is reported by
    // encodeChecked as a failed conversion to sRGB.
    CGContextRef context = CGContext::createBitmap(nullptr, image->width(), image->height(), 8, 0, sRGB,
                                                   alpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast);
    if (!context)
        return nullptr;
    // Copy mode makes each drawn pixel replace the bitmap's initial content instead of blending
    // with it, so alpha survives as it was.
    context->setBlendMode(kCGBlendModeCopy);
    if (!context->drawImage(QRectF(0, 0, double(image->width()), double(image->height())), image))
        return nullptr;
    return context->createImage();
}

// Plain JP2 readers know sRGB, gray and ICC profiles of the restricted kind (a gray curve, or
// three curves and a matrix); CMYK and profiles built of lookup tables are JPX only. Such an
// image is written as sRGB in its own depth (colour-converted through its profile), which every
// JP2 reader shows as it looks.
CGImageRef imageForPlainJP2(const CGImageRef &image)
{
    if (!image || !image->colorSpace())
        return image;
    const CGColorSpaceRef space = image->colorSpace();
    // Kept when the model is not CMYK and the space has either no ICC data or a matrix-shaper
    // profile as lcms judges it.
    const bool restricted = space->model() != kCGColorSpaceModelCMYK &&
                            (space->iccData().isEmpty() ||
                             (space->lcmsProfile() && cmsIsMatrixShaper(static_cast<cmsHPROFILE>(space->lcmsProfile()))));
    if (restricted)
        return image;
    const CGColorSpaceRef sRGB = CGColorSpace::createWithName(kCGColorSpaceSRGB);
    const bool alpha = image->alphaInfo() != kCGImageAlphaNone && image->alphaInfo() != kCGImageAlphaNoneSkipLast &&
                       image->alphaInfo() != kCGImageAlphaNoneSkipFirst;
    // 8-bit images stay 8-bit; any other depth, including float, becomes 16-bit.
    const size_t bits = image->bitsPerComponent() == 8 ? 8 : 16;
    const CGBitmapInfo info = alpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast;
    CGContextRef context = CGContext::createBitmap(nullptr, image->width(), image->height(), bits, 0, sRGB, info);
    if (!context)
        return nullptr;
    context->setBlendMode(kCGBlendModeCopy);
    if (!context->drawImage(QRectF(0, 0, double(image->width()), double(image->height())), image))
        return nullptr;
    return context->createImage();
}

} // namespace

namespace {

// The bytes of a file of `format`: the codec's, with the metadata blocks the format carries.
bool encodeFormat(Format format, const platform::WriterPixels &pixels, const platform::WriterOptions &options,
                  const QVariantMap &properties, QByteArray *bytes, MCError *error)
{
    using namespace platform;
    QByteArray out;
    QByteArray thumbnail;
    bool ok = false;
    switch (format) {
    case Format::GIF:
        ok = encodeGIF(pixels, &out, error);
        break;
    case Format::JPEG:
        ok = encodeJPEG(pixels, options, &out, error);
        // Only JPEG embeds a thumbnail, 160 in size, and only when the option asks for one; a
        // failed encoding skips it.
        if (ok && options.embedThumbnail)
            thumbnail = makeThumbnailJPEG(pixels, 160);
        // JPEG, PNG and TIFF receive their metadata after encoding. JPEG 2000, PDF and HEIC take
        // the properties in their encoders, while GIF and BMP are given none.
        ok = ok && writeImageMetadata(&out, pixels, options, properties, thumbnail, error);
        break;
    case Format::JPEG2000:
        ok = encodeJPEG2000(pixels, options, properties, &out, error);
        break;
    case Format::PDF:
        ok = encodePDF(pixels, options, properties, &out, error);
        break;
    case Format::PNG:
        ok = encodePNG(pixels, options, properties, &out, error) &&
             writeImageMetadata(&out, pixels, options, properties, {}, error);
        break;
    case Format::TIFF: {
        WriterOptions tiffOptions = options;
        // The TIFF byte order follows a maker note in the properties that needs big-endian; the
        // metadata writer still gets the unchanged options.
        tiffOptions.tiffBigEndian = carriesBigEndianMakerNote(properties);
        ok = encodeTIFF(pixels, tiffOptions, &out, error) &&
             writeImageMetadata(&out, pixels, options, properties, {}, error);
        break;
    }
    case Format::BMP:
        ok = encodeBMP(pixels, options, &out, error);
        break;
    case Format::HEIC:
        ok = encodeHEIC(pixels, options, properties, &out, error);
        break;
    }
    // `bytes` is left untouched unless every step succeeded.
    if (ok)
        *bytes = std::move(out);
    return ok;
}

} // namespace

bool MCImageDestination::encode(QByteArray *bytes, MCError *error) const
{
    using namespace platform;
    // Memory running out is told by the allocation that failed, never by a codec's words: our
    // own buffers note it (DecodeRefusals), C++ code throws, and the C allocator under the
    // codec libraries leaves ENOMEM.
    const DecodeRefusals refusals;
    // Reset so that an ENOMEM left by earlier work is not taken for this encoding's.
    errno = 0;
    MCError failure;
    bool ok = false;
    try {
        ok = encodeChecked(bytes, &failure);
    } catch (const std::bad_alloc &) {
        // Noted so that the check below reports lack of memory; `ok` stays false.
        noteOutOfMemory();
    }
    // The codec's own failure, if any, is kept as the underlying error of the memory error.
    if (!ok && (refusals.outOfMemory() || errno == ENOMEM)) {
        MCError memory = writerError(kMCImageDestinationOutOfMemory,
                                     QStringLiteral("There is not enough memory for the image."));
        if (!failure.isNull())
            memory.setUnderlyingError(failure);
        failure = memory;
    }
    // On success `error` is left as it was.
    return ok || MCSetError(error, failure);
}

bool MCImageDestination::encodeChecked(QByteArray *bytes, MCError *error) const
{
    using namespace platform;
    // createWithURL has already refused unknown types, but a null rule is still treated as
    // failure.
    const FormatRule *rule = ruleForType(m_type);
    CGPixelLayout layout;
    if (!rule || !checkImage(*rule, m_image, &layout, error))
        return false;
    // Only GIF and JPEG 2000 images may be replaced by a converted copy; the other formats take
    // m_image unchanged.
    const CGImageRef image = rule->format == Format::GIF        ? imageForProfileLessFormat(m_image)
                             : rule->format == Format::JPEG2000 ? imageForPlainJP2(m_image)
                                                                : m_image;
    // A converted image is checked again to get its own layout; a null conversion fails here.
    if (!image || (image != m_image && !checkImage(*rule, image, &layout, error)))
        return MCSetError(error, writerError(kMCImageDestinationEncodingFailed,
                                             QStringLiteral("The image could not be converted to sRGB.")));
    // The options are read from the properties at encoding time, so the latest addImage() call
    // decides them.
    return encodeFormat(rule->format, WriterPixels(image, layout), readWriterOptions(m_properties), m_properties, bytes,
                        error);
}

bool MCImageDestination::finalize(MCError *error)
{
    QByteArray bytes;
    // Nothing is written when encoding fails, so an existing file at the path stays as it was.
    if (!encode(&bytes, error))
        return false;
    // Written beside the destination and renamed only when every byte is down; the system's
    // reason for a failure (no space, read-only, no permission) stays the underlying error.
    MCError systemError;
    if (platform::writeFileAtomically(m_path, bytes, &systemError))
        return true;
    // The message names only the file name; the full path goes in MCFilePathErrorKey, and the
    // system's error stays reachable as the underlying error.
    MCError failure = platform::writerError(kMCImageDestinationWriteFailed,
                                            QStringLiteral("“%1” could not be written: %2")
                                                .arg(QFileInfo(m_path).fileName(), systemError.localizedFailureReason()));
    failure.setLocalizedFailureReason(systemError.localizedFailureReason());
    failure.setUserInfoValue(MCFilePathErrorKey, m_path);
    failure.setUnderlyingError(systemError);
    return MCSetError(error, failure);
}

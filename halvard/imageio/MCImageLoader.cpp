/*
 * Reads images, thumbnails and metadata from files by trying plug-ins in turn.
 * typeIdentifierOfFile picks a type identifier, and the extension manager lists the plug-ins for
 * that type. readWithCandidates asks each plug-in for a source and a read until one succeeds, then
 * fills the metadata from the winning source; if all fail, it reports an error chosen by
 * failureOfReading. imageFromCGImage turns the resulting platform image into a QImage: 8-bit RGB
 * layouts are copied directly with their ICC profile, and other layouts are converted to sRGB
 * through a colour transform.
 */
#include "halvard/imageio/MCImageLoader.h"

#include "halvard/imageio/MCImageLoaderExtensionManager.h"
#include "platform/color/ColorSyncTransform.h"
#include "platform/core/MCFileAccess.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/types/UTType.h"

#include <QColorSpace>
#include <QFileInfo>

namespace {

// Why nothing could be read: the file itself (missing, a folder, no permission) first, since
// it explains why every plug-in declined; then what the first plug-in that tried said; else
// no plug-in reads the file's type or content.
MCError failureOfReading(const QString &path, const MCError &sourceError)
{
    const MCError fileError = platform::errorOfReadingFile(path);
    if (!fileError.isNull())
        return fileError;
    if (!sourceError.isNull())
        return sourceError;
    const QString reason = QStringLiteral("No image loader reads files of this type.");
    MCError error(MCImageSourceErrorDomain, kMCImageSourceUnknownFormat, reason, reason);
    error.setUserInfoValue(MCFilePathErrorKey, path);
    return error;
}

// Asks each candidate plug-in for a source and `read` on it; the first read that succeeds wins.
template <typename Read>
bool readWithCandidates(const QString &path, QVariantMap *metadata, MCError *error, Read read)
{
    MCError sourceError;
    const QString type = MCImageLoader::typeIdentifierOfFile(path);
    // An empty type (empty path or missing file) gives an empty candidate list, so the loop is
    // skipped and the error comes from failureOfReading, normally the file error.
    const auto candidates = type.isEmpty() ? MCImageLoaderExtensionManager::ExtensionList()
                                           : MCImageLoaderExtensionManager::sharedInstance().extensionsForUTI(type);
    for (const auto &extension : candidates) {
        std::unique_ptr<MCImageSource> source = extension->imageSourceWithURL(path, type);
        if (!source)
            continue;
        if (!read(*source)) {
            // Only the first failing plug-in's error is kept; later failures do not overwrite it.
            if (sourceError.isNull())
                sourceError = source->error();
            continue;
        }
        // Metadata comes from the source that succeeded; if it has none, an empty map is stored.
        if (metadata)
            *metadata = source->metadata().value_or(QVariantMap());
        return true;
    }
    if (error)
        *error = failureOfReading(path, sourceError);
    return false;
}

// The image `read` answers from the first plug-in that gives one.
template <typename Read>
CGImageRef imageWithCandidates(const QString &path, QVariantMap *metadata, MCError *error, Read read)
{
    CGImageRef image;
    // The lambda stores the image and reports success by whether it is non-null, so a null image
    // moves on to the next plug-in.
    readWithCandidates(path, metadata, error, [&](MCImageSource &source) { return bool(image = read(source)); });
    return image;
}

} // namespace

QString MCImageLoader::typeIdentifierOfFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    // A "cot" suffix, in any letter case, is treated as JPEG without asking the platform.
    if (info.suffix().compare(QLatin1String("cot"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("public.jpeg");
    return platform::UTTypeOfFileAtPath(path);
}

CGImageRef MCImageLoader::newImageWithURL(const QString &path, QVariantMap *metadata, MCError *error)
{
    return imageWithCandidates(path, metadata, error, [](MCImageSource &source) { return source.newImage(); });
}

CGImageRef MCImageLoader::newImageWithURL(const QString &path,
                                          const std::function<quint64(const QVariantMap &)> &minimumSideFor,
                                          QVariantMap *metadata, MCError *error,
                                          const std::function<bool(const QVariantMap &)> &wantsRows,
                                          std::unique_ptr<platform::ImageRowReader> *rows)
{
    CGImageRef image;
    readWithCandidates(path, metadata, error, [&](MCImageSource &source) {
        quint64 minimumSide = 0;
        std::optional<QVariantMap> properties;
        // Properties are fetched only when a callback needs them, once per candidate source.
        if (minimumSideFor || (rows && wantsRows))
            properties = source.metadata();
        if (minimumSideFor && properties)
            minimumSide = minimumSideFor(*properties);
        // Rows are used only when the caller supplies both the out-pointer and the predicate, the
        // source has properties, and the predicate accepts them. If no row reader can be made,
        // this falls through to decoding a whole image at the same minimum side.
        if (rows && wantsRows && properties && wantsRows(*properties)) {
            if ((*rows = source.newRowReaderWithMinimumSide(minimumSide)))
                return true;
        }
        // For example, if minimumSideFor returns 512, the image is decoded with a minimum pixel
        // size of 512; if it returns 0, a full image is read.
        image = minimumSide > 0 ? source.newImageWithMinimumSide(minimumSide) : source.newImage();
        return bool(image);
    });
    return image;
}

CGImageRef MCImageLoader::newThumbnailWithURL(const QString &path, const MCThumbnailReadingOptions *options,
                                              QVariantMap *metadata)
{
    // Without options no plug-in is asked, and metadata is left untouched.
    if (!options)
        return nullptr;
    // A null error pointer is passed, so thumbnail failures produce no error.
    return imageWithCandidates(path, metadata, nullptr,
                               [options](MCImageSource &source) { return source.newThumbnailWithOptions(*options); });
}

QImage MCImageLoader::readImageWithURL(const QString &path, QVariantMap *metadata)
{
    return imageFromCGImage(newImageWithURL(path, metadata));
}

QImage MCImageLoader::readThumbnailWithURL(const QString &path, const MCThumbnailReadingOptions *options,
                                           QVariantMap *metadata)
{
    return imageFromCGImage(newThumbnailWithURL(path, options, metadata));
}

std::optional<QVariantMap> MCImageLoader::metadataFromImageAtURL(const QString &path)
{
    const QString type = typeIdentifierOfFile(path);
    if (type.isEmpty())
        return std::nullopt;
    // Unlike the read path, an empty type returns nothing at once. Sources that give no properties
    // are skipped, and the first source that gives properties wins.
    const auto candidates = MCImageLoaderExtensionManager::sharedInstance().extensionsForUTI(type);
    for (const auto &extension : candidates) {
        std::unique_ptr<MCImageSource> source = extension->imageSourceWithURL(path, type);
        if (!source)
            continue;
        if (std::optional<QVariantMap> properties = source->metadata())
            return properties;
    }
    return std::nullopt;
}

QImage MCImageLoader::imageFromCGImage(const CGImageRef &cgImage)
{
    const CGImageRef image = platform::createScaledImage8(cgImage, 0);
    // An image without a colour space cannot be tagged or converted, so it gives an empty QImage.
    if (!image || !image->colorSpace())
        return {};
    const size_t w = image->width(), h = image->height();
    const CGImageAlphaInfo alpha = image->alphaInfo();
    const CGColorSpaceRef &space = image->colorSpace();
    // The direct path takes only RGB at 24 or 32 bits per pixel with alpha absent or last. For
    // example, 32 bits with kCGImageAlphaNoneSkipLast maps to RGBX8888, while 24 bits maps to
    // RGB888 whatever the alpha value.
    if (space->model() == kCGColorSpaceModelRGB && (image->bitsPerPixel() == 24 || image->bitsPerPixel() == 32) &&
        (alpha == kCGImageAlphaNone || alpha == kCGImageAlphaLast || alpha == kCGImageAlphaPremultipliedLast ||
         alpha == kCGImageAlphaNoneSkipLast)) {
        const QImage::Format format = image->bitsPerPixel() == 24        ? QImage::Format_RGB888
                                      : alpha == kCGImageAlphaLast         ? QImage::Format_RGBA8888
                                      : alpha == kCGImageAlphaNoneSkipLast ? QImage::Format_RGBX8888
                                                                           : QImage::Format_RGBA8888_Premultiplied;
        QImage result(image->bytes(), int(w), int(h), qsizetype(image->bytesPerRow()), format);
        // A QImage built over external bytes does not own them, so it is copied before the
        // platform image goes out of scope.
        result = result.copy(); // own the pixels
        result.setColorSpace(QColorSpace::fromIccProfile(space->iccData()));
        return result;
    }
    // Gray, CMYK, Lab and other layouts: converted to sRGB.
    const CGColorSpaceRef srgb = CGColorSpace::createDeviceRGB();
    const ColorSyncTransformRef transform =
        ColorSyncTransform::create(space, srgb, kCGRenderingIntentPerceptual, true);
    if (!transform)
        return {};
    QImage result(int(w), int(h), QImage::Format_RGBA8888);
    if (result.isNull())
        return {};
    // The source layout bits from bitmapInfo tell the transform how the input bytes are ordered.
    // The output is non-premultiplied with alpha last, which matches Format_RGBA8888.
    if (!transform->convert(w, h, result.bits(), kColorSync8BitInteger, kCGImageAlphaLast,
                            size_t(result.bytesPerLine()), image->bytes(), kColorSync8BitInteger,
                            image->bitmapInfo() & kColorSyncDataLayoutMask, image->bytesPerRow()))
        return {};
    // The pixels are now in sRGB, so the image is tagged with sRGB rather than the source profile.
    result.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return result;
}

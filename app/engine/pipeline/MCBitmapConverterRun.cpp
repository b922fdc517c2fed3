// The conversion of one photo: load, turn upright, run the stages, convert to the output's
// pixel format and colour space, finish the properties and write.
#include "app/model/QuillonVersion.h"
#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "halvard/imageio/MCImage.h"
#include "halvard/imageio/MCImageLoader.h"
#include "halvard/system/MCDataExtensions.h"
#include "platform/color/ColorSyncProfile.h"
#include "platform/core/MCFileAccess.h"
#include "platform/core/MCFileReading.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <lcms2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCBitmapConverter", text); }

// "“name” could not be converted." in the system's own domain: what the run reports when the
// working bitmap cannot be made or its final conversion fails.
MCError conversionError(const QString &path)
{
    return MCError(MCErrorDomain, 1, tr("“%1” could not be converted.").arg(QFileInfo(path).fileName()), QString(),
                   tr("Make sure that the convert settings are proper."));
}

// "Could not load an image from “name”." with what went wrong and what the user can do about
// it, told apart by the loader's reason (`cause`, kept as the underlying error): the file is
// missing, unreadable or a folder, its format is unknown, the image is too large, or the file
// is damaged.
MCError loadingError(const QString &path, const MCError &cause)
{
    qint64 code = MCFileReadUnknownError;
    QString reason = cause.localizedFailureReason();
    QString suggestion = tr("Check the disk the file is on, then try again.");
    if (cause.domain() == MCPOSIXErrorDomain) {
        switch (cause.code()) {
        case ENOENT:
        case ENOTDIR:
            code = MCFileReadNoSuchFileError;
            reason = tr("The file doesn’t exist.");
            suggestion = tr("It may have been moved, renamed or deleted. Add it again from where it is now.");
            break;
        case EACCES:
        case EPERM:
            code = MCFileReadNoPermissionError;
            reason = tr("You don’t have permission to read the file.");
            suggestion = tr("Change the file’s permissions in your file manager, or ask its owner for access.");
            break;
        case EISDIR:
            reason = tr("It is a folder, not an image file.");
            suggestion = tr("Add the images inside the folder instead.");
            break;
        case EIO:
            reason = tr("The disk or network share the file is on reported an error while it was read "
                        "(input/output error). The file itself may be fine.");
            suggestion = tr("Check the disk or the network connection, then try again.");
            break;
        default:
            // Another refusal of the system, named as the system names it.
            reason = tr("The file could not be read: %1.").arg(QString::fromLocal8Bit(std::strerror(int(cause.code()))));
            break;
        }
    } else if (cause.domain() == MCImageSourceErrorDomain) {
        switch (cause.code()) {
        case kMCImageSourceTooLarge:
            code = MCFileReadTooLargeError;
            reason = tr("The image is larger than Quillon X opens: at most %1 megapixels, and %2 pixels on a side.")
                         .arg(CGImage::kMaximumPixelCount / 1000000)
                         .arg(CGImage::kMaximumSide);
            suggestion = tr("Make a smaller copy of it in an image editor and convert that.");
            break;
        case kMCImageSourceOutOfMemory: {
            const qint64 width = cause.userInfo().value(kCGImagePropertyPixelWidth).toLongLong();
            const qint64 height = cause.userInfo().value(kCGImagePropertyPixelHeight).toLongLong();
            reason = width > 0 && height > 0
                         ? tr("There is not enough memory to open an image of %1 × %2 pixels.").arg(width).arg(height)
                         : tr("There is not enough memory to open the image.");
            suggestion = tr("Close other applications, then try again.");
            break;
        }
        case kMCImageSourceDamaged:
            code = MCFileReadCorruptFileError;
            reason = tr("The file is damaged or incomplete.");
            suggestion = tr("Try to open it in an image viewer. If it does not open there either, use a copy from "
                            "a backup.");
            break;
        default:
            code = MCFileReadCorruptFileError;
            if (const QString coding = cause.userInfo().value(kMCImageSourceCodingKey).toString(); !coding.isEmpty())
                // A format read, in a coding that is not: naming the format alone would puzzle.
                reason = tr("Its format is not supported: the image is stored in a coding Quillon X doesn’t read "
                            "(%1).")
                             .arg(coding);
            else
                reason = tr("Its format is not supported: Quillon X reads JPEG, PNG, TIFF, GIF, BMP, WebP, HEIF, "
                            "AVIF, JPEG 2000, JPEG XL, OpenEXR, Targa, SGI, Windows icon, PBM/PGM/PPM and camera "
                            "RAW files.");
            suggestion = tr("Try to open it in an image viewer; if it shows the image, save a copy as JPEG, PNG or "
                            "TIFF there and convert that.");
            break;
        }
    }
    MCError error(MCCocoaErrorDomain, code, tr("Could not load an image from “%1”.").arg(QFileInfo(path).fileName()),
                  reason, suggestion);
    error.setUserInfoValue(MCFilePathErrorKey, path);
    error.setUnderlyingError(cause);
    return error;
}

// The loading error of a photo of `width` × `height` pixels whose working bitmap could not be
// had for want of memory: told as the decoders tell it, so the user closes other applications
// rather than checks the convert settings.
MCError outOfMemoryError(const QString &path, qint64 width, qint64 height)
{
    MCError cause(MCImageSourceErrorDomain, kMCImageSourceOutOfMemory);
    cause.setUserInfoValue(kCGImagePropertyPixelWidth, width);
    cause.setUserInfoValue(kCGImagePropertyPixelHeight, height);
    return loadingError(path, cause);
}

// The system's reason why the source at `path` could not be read again as `writing` (the
// failure of writing the output) was made: the source is gone or unreadable now, or the
// writer's read of its metadata was refused (an input/output error ...). Null when the
// writing failed for another reason.
MCError sourceReadingFailure(const QString &path, const MCError &writing)
{
    if (MCError gone = platform::errorOfReadingFile(path); !gone.isNull())
        return gone;
    for (const MCError *e = &writing; e; e = e->underlyingError()) {
        if (e->is(MCImageDestinationErrorDomain, kMCImageDestinationMetadataFailed)) {
            const MCError *cause = e->underlyingError();
            if (cause && cause->domain() == MCPOSIXErrorDomain)
                return *cause;
        }
    }
    return {};
}

// Why the final conversion failed, where the settings (a preset's or the settings file's)
// name a color model or depth that no output has: the setting, its value and the ones there
// are. Otherwise the general conversion error.
MCError finalConversionError(const QString &path, qint64 model, qint64 depth, bool preview)
{
    MCError error = conversionError(path);
    if (model < 0 || model > 3) {
        error.setUserInfoValue(MCLocalizedFailureReasonErrorKey,
                               tr("The color model in the convert settings is %1, which Quillon X doesn’t know: "
                                  "it writes 0 (Gray), 1 (RGB), 2 (CMYK) and 3 (Lab).")
                                   .arg(model));
        error.setUserInfoValue(MCLocalizedRecoverySuggestionErrorKey,
                               tr("Choose the color again in the Convert screen, or correct “colorModel” in the "
                                  "preset."));
    } else if (!preview && (depth < 0 || depth > 2)) {
        error.setUserInfoValue(MCLocalizedFailureReasonErrorKey,
                               tr("The color depth in the convert settings is %1, which Quillon X doesn’t know: "
                                  "it writes 0 (8 bits), 1 (16 bits) and 2 (32 bits float).")
                                   .arg(depth));
        error.setUserInfoValue(MCLocalizedRecoverySuggestionErrorKey,
                               tr("Choose the depth again in the Convert screen, or correct “colorDepth” in the "
                                  "preset."));
    }
    return error;
}

QVariantMap mapValue(const QVariantMap &map, const QString &key)
{
    return map.value(key).toMap();
}

// Whether every number of a stage's parameter table is finite. Stages keep what a preset or
// saved stage list gives them, and a NaN or infinite value would reach the bitmap operations
// as a size of nothing or of everything; such a stage fails with its own error instead.
bool parametersAreFinite(const MCConvertStage &stage)
{
    const MCStageParameters &table = stage.parameters();
    const std::vector<QVariant> &values = stage.parameterValues();
    for (size_t i = 0; i < std::min(table.size(), values.size()); ++i) {
        if (table[i].type == MCStageParameterType::Double && !std::isfinite(values[i].toDouble()))
            return false;
    }
    return true;
}

quint64 orientationOf(const QVariantMap &properties)
{
    bool ok = false;
    const qint64 value = properties.value(kCGImagePropertyOrientation).toLongLong(&ok);
    return ok && value >= 1 && value <= 8 ? quint64(value) : 1;
}

// Whether an RGB space holds linear light: its tone curves are (about) straight.
bool isLinearLight(const CGColorSpaceRef &space)
{
    const double gamma = ColorSyncProfileEstimateGamma(space->iccData());
    return gamma > 0 && gamma < 1.2;
}

// A linear RGB space with sRGB's tone curve in place of its own, primaries and white point
// kept: sRGB itself for linear sRGB, else the same profile with new curves. sRGB when the
// profile has no curves to replace.
CGColorSpaceRef toneEncodedSpace(const CGColorSpaceRef &linear)
{
    const CGColorSpaceRef sRGB = CGColorSpace::createWithName(kCGColorSpaceSRGB);
    if (linear->name() == kCGColorSpaceLinearSRGB)
        return sRGB;
    // A profile of its own, so the space's shared one is only ever read.
    const QByteArray icc = linear->iccData();
    std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(
        cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())), cmsCloseProfile);
    if (!profile || !cmsIsMatrixShaper(profile.get()))
        return sRGB;
    // A profile from a file that is linear sRGB under another name.
    const CGColorSpaceRef linearSRGB = CGColorSpace::createWithName(kCGColorSpaceLinearSRGB);
    std::unique_ptr<void, decltype(&cmsCloseProfile)> reference(
        linearSRGB ? cmsOpenProfileFromMem(linearSRGB->iccData().constData(),
                                           cmsUInt32Number(linearSRGB->iccData().size()))
                   : nullptr,
        cmsCloseProfile);
    bool same = bool(reference);
    for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto *a = same ? static_cast<const cmsCIEXYZ *>(cmsReadTag(profile.get(), tag)) : nullptr;
        const auto *b = same ? static_cast<const cmsCIEXYZ *>(cmsReadTag(reference.get(), tag)) : nullptr;
        same = a && b && std::abs(a->X - b->X) < 2e-3 && std::abs(a->Y - b->Y) < 2e-3 && std::abs(a->Z - b->Z) < 2e-3;
    }
    if (same)
        return sRGB;

    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> curve(cmsBuildParametricToneCurve(nullptr, 4, params),
                                                                      cmsFreeToneCurve);
    bool written = bool(curve);
    for (cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        written = written && cmsWriteTag(profile.get(), tag, curve.get());
    if (!written)
        return sRGB;
    const QString name = linear->profileDescription().isEmpty()
                             ? QStringLiteral("RGB with the sRGB tone curve")
                             : linear->profileDescription() + QStringLiteral(", sRGB tone curve");
    if (cmsMLU *description = cmsMLUalloc(nullptr, 1)) {
        cmsMLUsetWide(description, "en", "US", name.toStdWString().c_str());
        cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
    }
    QByteArray encoded;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile.get(), nullptr, &size) && size > 0) {
        encoded.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile.get(), encoded.data(), &size))
            encoded.clear();
    }
    const CGColorSpaceRef space = encoded.isEmpty() ? nullptr : CGColorSpace::createWithICCData(encoded);
    return space ? space : sRGB;
}

} // namespace

MCError MCBitmapConverter::runOutOfMemoryError(const QString &path, RunStep step, const MCError &cause)
{
    QString reason;
    switch (step) {
    case RunStep::Opening:
        reason = tr("There is not enough memory to open the image.");
        break;
    case RunStep::Converting:
        reason = tr("There is not enough memory to convert the image.");
        break;
    case RunStep::Writing:
        reason = tr("There is not enough memory to write the image.");
        break;
    }
    MCError error(MCPOSIXErrorDomain, ENOMEM, tr("“%1” could not be converted.").arg(QFileInfo(path).fileName()),
                  reason, tr("Close other applications, then try again."));
    error.setUserInfoValue(MCFilePathErrorKey, path);
    if (!cause.isNull())
        error.setUnderlyingError(cause);
    return error;
}

bool MCBitmapConverter::isOutOfMemoryError(const MCError &error)
{
    for (const MCError *e = &error; e && !e->isNull(); e = e->underlyingError()) {
        if (e->is(MCImageSourceErrorDomain, kMCImageSourceOutOfMemory) ||
            e->is(MCImageDestinationErrorDomain, kMCImageDestinationOutOfMemory) || e->is(MCPOSIXErrorDomain, ENOMEM))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- pixel formats

CGImageAlphaInfo MCBitmapConverter::editingAlphaInfoForPreview(bool) const { return kCGImageAlphaLast; }

CGBitmapInfo MCBitmapConverter::editingBitmapInfoForPreview(bool preview) const
{
    CGBitmapInfo info = editingAlphaInfoForPreview(preview);
    if (!preview && m_imageColorDepth != 0)
        info |= kCGBitmapFloatComponents | kCGBitmapByteOrder32Little;
    return info;
}

quint64 MCBitmapConverter::editingBitsPerComponentForPreview(bool preview) const
{
    return preview || m_imageColorDepth == 0 ? 8 : 32;
}

quint64 MCBitmapConverter::editingBitsPerPixelForPreview(bool preview) const
{
    return 4 * editingBitsPerComponentForPreview(preview);
}

CGColorSpaceModel MCBitmapConverter::editingColorSpaceModelForPreview(bool) const { return kCGColorSpaceModelRGB; }

CGColorSpaceRef MCBitmapConverter::editingColorSpaceForPreview(bool preview, const CGColorSpaceRef &proposed) const
{
    if (proposed && proposed->model() == kCGColorSpaceModelRGB) {
        // Linear light (an OpenEXR photo's) in 8 bits leaves the shadows a handful of levels,
        // which band; such a photo is edited, and written, with sRGB's tone curve instead.
        if (editingBitsPerComponentForPreview(preview) == 8 && isLinearLight(proposed))
            return toneEncodedSpace(proposed);
        return proposed;
    }
    return CGColorSpace::createWithName(kCGColorSpaceSRGB);
}

CGImageAlphaInfo MCBitmapConverter::finalAlphaInfoForPreview(bool) const
{
    if (m_imageColorModel < 0 || m_imageColorModel > 3)
        return kCGImageAlphaNone;
    return m_imageHasAlpha ? kCGImageAlphaLast : kCGImageAlphaNone;
}

CGBitmapInfo MCBitmapConverter::finalBitmapInfoForPreview(bool preview) const
{
    const CGBitmapInfo alpha = finalAlphaInfoForPreview(preview);
    if (preview)
        return alpha;
    switch (m_imageColorDepth) {
    case 0: return alpha;
    case 1: return alpha | kCGBitmapByteOrder16Little;
    case 2: return alpha | kCGBitmapFloatComponents | kCGBitmapByteOrder32Little;
    default: return 0;
    }
}

quint64 MCBitmapConverter::finalBitsPerComponentForPreview(bool preview) const
{
    if (preview)
        return 8;
    switch (m_imageColorDepth) {
    case 0: return 8;
    case 1: return 16;
    case 2: return 32;
    default: return 0;
    }
}

quint64 MCBitmapConverter::finalBitsPerPixelForPreview(bool preview) const
{
    static const quint64 components[] = {1, 3, 4, 3};
    if (m_imageColorModel < 0 || m_imageColorModel > 3)
        return 0;
    const quint64 alpha = finalAlphaInfoForPreview(preview) == kCGImageAlphaNone ? 0 : 1;
    return finalBitsPerComponentForPreview(preview) * (components[m_imageColorModel] + alpha);
}

CGColorSpaceModel MCBitmapConverter::finalColorSpaceModelForPreview(bool) const
{
    return m_imageColorModel >= 0 && m_imageColorModel <= 3 ? CGColorSpaceModel(m_imageColorModel)
                                                            : kCGColorSpaceModelUnknown;
}

CGColorSpaceRef MCBitmapConverter::finalColorSpaceForPreview(bool preview, const CGColorSpaceRef &proposed) const
{
    const CGColorSpaceModel model = finalColorSpaceModelForPreview(preview);
    if (model == kCGColorSpaceModelUnknown)
        return nullptr;
    if (proposed && proposed->model() == model)
        return proposed;
    // Gray takes sRGB's tone curve, so neutral sRGB colours keep their levels.
    switch (model) {
    case kCGColorSpaceModelMonochrome: return CGColorSpace::createWithName(kCGColorSpaceSRGBGray);
    case kCGColorSpaceModelRGB: return CGColorSpace::createWithName(kCGColorSpaceSRGB);
    case kCGColorSpaceModelCMYK: return CGColorSpace::createWithName(kCGColorSpaceGenericCMYK);
    case kCGColorSpaceModelLab: return CGColorSpace::createWithName(kCGColorSpaceGenericLab);
    default: return nullptr;
    }
}

std::optional<std::vector<double>> MCBitmapConverter::finalBackgroundColorForPreview(bool,
                                                                                      const CGColorSpaceRef &space) const
{
    QColor stored(Qt::white);
    const QByteArray archived = m_defaults->dataForKey(kMCAlphaColorKey);
    if (!archived.isEmpty()) {
        const QVariant color = MCKeyedUnarchiver::unarchivedRootObject(archived);
        if (color.typeId() == QMetaType::QColor && color.value<QColor>().isValid())
            stored = color.value<QColor>().toRgb();
    }
    const std::vector<double> rgb{stored.redF(), stored.greenF(), stored.blueF()};
    const CGColorSpaceRef sRGB = CGColorSpace::createWithName(kCGColorSpaceSRGB);
    if (!space || !sRGB || !space->lcmsProfile() || space == sRGB)
        return rgb; // a space that cannot take colours keeps the colour as stored

    cmsUInt32Number format = 0;
    switch (space->model()) {
    case kCGColorSpaceModelMonochrome: format = TYPE_GRAY_DBL; break;
    case kCGColorSpaceModelRGB: format = TYPE_RGB_DBL; break;
    case kCGColorSpaceModelCMYK: format = TYPE_CMYK_DBL; break;
    case kCGColorSpaceModelLab: format = TYPE_Lab_DBL; break;
    default: return rgb;
    }
    cmsHTRANSFORM transform = cmsCreateTransform(sRGB->lcmsProfile(), TYPE_RGB_DBL, space->lcmsProfile(), format,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!transform)
        return std::nullopt;
    double out[4] = {0, 0, 0, 0};
    cmsDoTransform(transform, rgb.data(), out, 1);
    cmsDeleteTransform(transform);
    switch (space->model()) {
    case kCGColorSpaceModelMonochrome: return std::vector<double>{out[0]};
    case kCGColorSpaceModelRGB: return std::vector<double>{out[0], out[1], out[2]};
    case kCGColorSpaceModelCMYK: // lcms counts ink in percent
        return std::vector<double>{out[0] / 100.0, out[1] / 100.0, out[2] / 100.0, out[3] / 100.0};
    default: // Lab as the 0..1 encoding of its components
        return std::vector<double>{out[0] / 100.0, (out[1] + 128.0) / 255.0, (out[2] + 128.0) / 255.0};
    }
}

// ---------------------------------------------------------------- loading

std::shared_ptr<MCImage> MCBitmapConverter::newImageAtURL(const QString &path, QVariantMap *metadata, MCError *error)
{
    return newImageAtURL(path, nullptr, metadata, error);
}

std::shared_ptr<MCImage> MCBitmapConverter::newImageAtURL(const QString &path,
                                                          const std::function<quint64(const QVariantMap &)> &minimumSideFor,
                                                          QVariantMap *metadata, MCError *error,
                                                          const std::function<bool(const QVariantMap &)> &wantsRows,
                                                          std::unique_ptr<platform::ImageRowReader> *rows)
{
    if (path.isEmpty())
        return nullptr;
    QVariantMap properties;
    MCError failure;
    MCError cause;
    std::shared_ptr<MCImage> image;
    if (CGImageRef decoded = MCImageLoader::newImageWithURL(path, minimumSideFor, &properties, &cause, wantsRows, rows))
        image = MCImage::create(decoded, &failure);
    if (image || (rows && *rows)) {
        if (metadata)
            *metadata = properties;
        return image;
    }
    if (failure.isNull() && QFileInfo::exists(path) && !QFileInfo(path).isDir() && !platform::isRegularFile(path)) {
        // A FIFO, socket or device under a photo's name: never read, and not "damaged" either.
        failure = MCError(MCCocoaErrorDomain, MCFileReadUnknownError,
                          tr("Could not load an image from “%1”.").arg(QFileInfo(path).fileName()),
                          tr("It is not a regular file but a pipe, a socket or a device."));
        failure.setUserInfoValue(MCFilePathErrorKey, path);
    }
    if (failure.isNull())
        failure = loadingError(path, cause);
    MCSetError(error, failure);
    return nullptr;
}

// ---------------------------------------------------------------- reduced reading

quint64 MCBitmapConverter::reducedReadingSideForProperties(const QVariantMap &properties, bool turnedUpright) const
{
    // The decoder's reduction (JPEG's scaled inverse DCT works block by block) lets detail
    // near its own limit through as aliasing; the resampler's filter removes that band when
    // it makes at most half the pixels it reads on each axis.
    constexpr double kResamplingMargin = 2.0;
    const double width = properties.value(kCGImagePropertyPixelWidth).toDouble();
    const double height = properties.value(kCGImagePropertyPixelHeight).toDouble();
    if (!(width >= 1 && height >= 1) || !std::isfinite(width) || !std::isfinite(height))
        return 0;
    quint64 orientation = orientationOf(properties);
    QSizeF size(width, height);
    if (turnedUpright) {
        size = MCBitmap::rotatedSize(size, orientation);
        orientation = 1;
    }
    for (const MCConvertStageRef &stage : sortedStages()) {
        if (!stage->isActive())
            continue;
        switch (stage->pixelNeed()) {
        case MCConvertStage::PixelNeed::LeavesPixels:
            continue;
        case MCConvertStage::PixelNeed::NeedsFullSize:
            return 0;
        case MCConvertStage::PixelNeed::ResamplesFirst: {
            const QSizeF target = stage->imageSizeForSize(size, orientation);
            const double ratio = std::max(target.width() / size.width(), target.height() / size.height());
            if (!std::isfinite(ratio) || !(ratio > 0))
                return 0;
            const double longer = std::max(width, height);
            // The stage rounds its size to whole pixels; a ratio's last bit never asks for one more.
            const double side = std::ceil(kResamplingMargin * ratio * longer - 1e-6);
            return side < longer ? quint64(side) : 0;
        }
        }
    }
    return 0;
}

namespace {

// The first active stage of `stages` when it only resamples, its parameters numbers (a stage
// whose parameters are none fails in the run, as it would without this); else null.
MCConvertStageRef firstOnlyResamplingStage(const QList<MCConvertStageRef> &stages)
{
    for (const MCConvertStageRef &stage : stages) {
        if (stage->isActive())
            return stage->onlyResamples() && parametersAreFinite(*stage) ? stage : nullptr;
    }
    return nullptr;
}

} // namespace

bool MCBitmapConverter::firstStageOnlyResamples() const
{
    return firstOnlyResamplingStage(sortedStages()) != nullptr;
}

std::optional<QSizeF> MCBitmapConverter::firstResamplingSizeForSize(const QSizeF &fullSize) const
{
    if (const MCConvertStageRef stage = firstOnlyResamplingStage(sortedStages())) {
        quint64 orientation = 1;
        const QSizeF target = stage->imageSizeForSize(fullSize, orientation);
        if (!(target.width() >= 1 && target.height() >= 1) || !std::isfinite(target.width()) ||
            !std::isfinite(target.height()))
            return std::nullopt;
        return target;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- one file

namespace {

// The photo's stored size when it was decoded at `decoded`, smaller than that (read reduced);
// nothing when it was read at its own size or the properties give no size.
std::optional<QSizeF> storedSizeWhenReduced(const QVariantMap &properties, const QSizeF &decoded)
{
    const QSizeF stored(properties.value(kCGImagePropertyPixelWidth).toDouble(),
                        properties.value(kCGImagePropertyPixelHeight).toDouble());
    if (stored.width() >= 1 && stored.height() >= 1 &&
        (decoded.width() < stored.width() || decoded.height() < stored.height()))
        return stored;
    return std::nullopt;
}

} // namespace

std::unique_ptr<MCBitmap> MCBitmapConverter::workingBitmapForFile(const MCFile &file, bool preview,
                                                                const QSizeF &fitSize, const QString &outputName,
                                                                QVariantMap &properties, bool &turnedUpright,
                                                                MCError *error) const
{
    const QString source = file.filePath();
    // Turning the pixels upright makes the stored orientation 1; photos left as stored keep
    // their orientation, or a viewer would show them turned.
    turnedUpright = m_defaults->boolForKey(kMCShouldAutorotateKey);
    // A run whose stages make the photo smaller anyway may read it at reduced size; the
    // preview is read fitted into its view instead.
    std::function<quint64(const QVariantMap &)> reducedSide;
    if (!preview) {
        reducedSide = [this, upright = turnedUpright](const QVariantMap &stored) {
            return reducedReadingSideForProperties(stored, upright);
        };
    }
    // The pixel stages work on the bitmap's channels: a run with any starts with them, so the
    // decoded pixels go straight into the planes; one without keeps the interleaved buffer the
    // writer takes. (A stage that draws merges the planes again, at the cost the split would
    // have had.)
    bool planar = false;
    if (!preview) {
        for (const MCConvertStageRef &stage : sortedStages())
            planar = planar || (stage->isActive() && stage->pixelNeed() != MCConvertStage::PixelNeed::LeavesPixels);
    }
    std::unique_ptr<MCBitmap> bitmap;
    QSizeF decodedSize;
    // An upright photo going into 8-bit planes is decoded a band of rows at a time straight
    // into them; the whole decoded photo then never sits beside its planes.
    std::function<bool(const QVariantMap &)> wantsRows;
    if (planar && fitSize == QSizeF(0, 0) && editingBitsPerComponentForPreview(false) == 8) {
        wantsRows = [turnedUpright](const QVariantMap &stored) {
            const quint64 orientation = orientationOf(stored);
            return !turnedUpright || (!MCBitmap::flipsHorizontallyFromOrientation(orientation) &&
                                      !MCBitmap::flipsVerticallyFromOrientation(orientation) &&
                                      MCBitmap::rotationAngleInRadiansFromOrientation(orientation) == 0.0);
        };
    }
    std::unique_ptr<platform::ImageRowReader> rows;
    std::shared_ptr<MCImage> image = newImageAtURL(source, reducedSide, &properties, error, wantsRows, &rows);
    if (rows) {
        const CGColorSpaceRef space = editingColorSpaceForPreview(false, rows->colorSpace());
        decodedSize = QSizeF(double(rows->width()), double(rows->height()));
        // A run whose first stage only resamples gets its bitmap at that stage's size, resampled
        // band by band as the rows are decoded; the stage then has nothing left to do. The full
        // size is the one the stage would reckon from the bitmap's scales. A reduction too
        // large to stream is left to the stage.
        const QSizeF fullSize = storedSizeWhenReduced(properties, decodedSize).value_or(decodedSize);
        const std::optional<QSizeF> resampled = firstResamplingSizeForSize(fullSize);
        const platform::DecodeRefusals refusals;
        if (resampled && MCBitmap::resamplesRowsToSize(*rows, *resampled)) {
            bitmap = MCBitmap::createResampledWithRows(*rows, space, editingBitmapInfoForPreview(false),
                                                       editingBitsPerComponentForPreview(false),
                                                       editingBitsPerPixelForPreview(false), *resampled);
        } else {
            bitmap = MCBitmap::createWithRows(*rows, space, editingBitmapInfoForPreview(false),
                                              editingBitsPerComponentForPreview(false),
                                              editingBitsPerPixelForPreview(false), planar);
        }
        // Memory that ran out for the bitmap would run out again for the whole photo beside it.
        if (!bitmap && refusals.outOfMemory()) {
            MCSetError(error, outOfMemoryError(source, rows->width(), rows->height()));
            return nullptr;
        }
        // Rows that turn out broken: the photo is read as a whole, which says what is wrong.
        if (!bitmap) {
            properties.clear();
            image = newImageAtURL(source, reducedSide, &properties, error);
        }
    }
    if (!bitmap) {
        if (!image)
            return nullptr;
        const quint64 orientation = orientationOf(properties);
        const bool flipH = turnedUpright && MCBitmap::flipsHorizontallyFromOrientation(orientation);
        const bool flipV = turnedUpright && MCBitmap::flipsVerticallyFromOrientation(orientation);
        const double angle = turnedUpright ? MCBitmap::rotationAngleInRadiansFromOrientation(orientation) : 0.0;
        const platform::DecodeRefusals refusals;
        try {
            bitmap = MCBitmap::create(image, editingColorSpaceForPreview(preview, image->colorSpace()),
                                      editingBitmapInfoForPreview(preview), editingBitsPerComponentForPreview(preview),
                                      editingBitsPerPixelForPreview(preview), fitSize, angle, flipH, flipV, planar);
        } catch (const std::bad_alloc &) {
            platform::noteOutOfMemory();
        }
        if (!bitmap) {
            MCSetError(error, refusals.outOfMemory()
                                  ? outOfMemoryError(source, image->width(), image->height())
                                  : conversionError(source));
            return nullptr;
        }
        decodedSize = QSizeF(double(image->width()), double(image->height()));
    }
    const quint64 orientation = orientationOf(properties);
    // Decoded at reduced size: the scales relate the bitmap to the full-size photo, as for a
    // preview, until the first resampling stage makes it the full-size result's size.
    const std::optional<QSizeF> stored = storedSizeWhenReduced(properties, decodedSize);
    if (!preview && !bitmap->isResampledForRun() && stored) {
        const QSizeF full = turnedUpright ? MCBitmap::rotatedSize(*stored, orientation) : *stored;
        const QSizeF read = bitmap->size();
        bitmap->setScaleX(read.width() / full.width());
        bitmap->setScaleY(read.height() / full.height());
        bitmap->setReducedForRun(true);
    }
    properties.insert(kMCQuillonDictionaryKey, QVariantMap{{kMCQuillonFilenameKey, outputName}});
    if (turnedUpright)
        properties.insert(kCGImagePropertyOrientation, 1);
    return bitmap;
}

std::unique_ptr<MCBitmap> MCBitmapConverter::newPreviewBitmapForFile(const MCFile &file, const QSizeF &fitSize,
                                                                     const QString &outputName,
                                                                     QVariantMap *metadata, MCError *error) const
{
    QVariantMap properties;
    bool turnedUpright = false;
    std::unique_ptr<MCBitmap> bitmap =
        workingBitmapForFile(file, true, fitSize, outputName, properties, turnedUpright, error);
    if (!bitmap || !previewBitmap(bitmap.get(), &properties, &file, error))
        return nullptr;
    if (metadata)
        *metadata = properties;
    return bitmap;
}

MCBitmapConverter::DecodedFile::DecodedFile() = default;
MCBitmapConverter::DecodedFile::~DecodedFile() = default;
MCBitmapConverter::DecodedFile::DecodedFile(DecodedFile &&) noexcept = default;
MCBitmapConverter::DecodedFile &MCBitmapConverter::DecodedFile::operator=(DecodedFile &&) noexcept = default;

bool MCBitmapConverter::convertFile(const MCFile &file, const QString &destination, MCError *error)
{
    DecodedFile decoded;
    if (!decodeFile(file, QFileInfo(destination).fileName(), &decoded, error))
        return false;
    return convertDecodedFile(file, std::move(decoded), destination, error);
}

bool MCBitmapConverter::decodeFile(const MCFile &file, const QString &outputName, DecodedFile *decoded,
                                   MCError *error) const
{
    DecodedFile result;
    try {
        result.bitmap = workingBitmapForFile(file, false, QSizeF(0, 0), outputName, result.properties,
                                             result.turnedUpright, error);
    } catch (const std::bad_alloc &) {
        // What the decoding held is freed by now; the photo fails, the batch goes on.
        return MCSetError(error, outOfMemoryError(file.filePath(), 0, 0));
    }
    if (!result.bitmap)
        return false;
    if (decoded)
        *decoded = std::move(result);
    return true;
}

bool MCBitmapConverter::convertDecodedFile(const MCFile &file, DecodedFile decoded, const QString &destination,
                                           MCError *error)
{
    // Memory that runs out anywhere in the run fails this photo alone: what it holds is freed
    // on the way out, and the batch goes on with the next one.
    RunStep step = RunStep::Converting;
    try {
        return runDecodedFile(file, std::move(decoded), destination, error, step);
    } catch (const std::bad_alloc &) {
        return MCSetError(error, runOutOfMemoryError(file.filePath(), step));
    }
}

bool MCBitmapConverter::runDecodedFile(const MCFile &file, DecodedFile decoded, const QString &destination,
                                       MCError *error, RunStep &step)
{
    MCError failure;
    auto fail = [&] { return MCSetError(error, failure); };
    QVariantMap properties = std::move(decoded.properties);
    const bool turnedUpright = decoded.turnedUpright;
    std::unique_ptr<MCBitmap> bitmap = std::move(decoded.bitmap);
    if (!bitmap) {
        failure = conversionError(file.filePath());
        return fail();
    }
    if (!run(bitmap.get(), &properties, &file, &failure, false, !turnedUpright))
        return fail();

    properties.remove(kMCQuillonDictionaryKey);
    // The source's own metadata blocks travel with the dictionary applied over them.
    properties.insert(kMCImageDestinationMetadataSource, file.filePath());
    step = RunStep::Writing;
    const platform::DecodeRefusals refusals;
    if (!bitmap->saveAtURL(destination, imageFileType(), properties, &failure)) {
        // Memory the encoder or the writing could not have is not the settings' fault.
        if (refusals.outOfMemory() || isOutOfMemoryError(failure)) {
            failure = runOutOfMemoryError(file.filePath(), RunStep::Writing, failure);
            return fail();
        }
        // The writer reads the source's metadata again: a source that went away after it was
        // decoded (ahead of its turn), or whose read the system refused then, is reported as it
        // would be had that happened while it was decoded.
        if (const MCError cause = sourceReadingFailure(file.filePath(), failure); !cause.isNull())
            failure = loadingError(file.filePath(), cause);
        return fail();
    }

    if (m_defaults->boolForKey(kMCKeepOriginalFileCreationDateKey)) {
        // Where the file system keeps a settable birth time; elsewhere this quietly fails.
        if (const std::optional<QDateTime> created = file.fileCreationDate()) {
            QFile written(destination);
            if (written.open(QIODevice::ReadWrite))
                written.setFileTime(*created, QFileDevice::FileBirthTime);
        }
    }
    if (error)
        *error = MCError();
    return true;
}

bool MCBitmapConverter::convertBitmap(MCBitmap *bitmap, QVariantMap *metadata, const MCFile *file, MCError *error) const
{
    return run(bitmap, metadata, file, error, false, false);
}

bool MCBitmapConverter::previewBitmap(MCBitmap *bitmap, QVariantMap *metadata, const MCFile *file, MCError *error) const
{
    return run(bitmap, metadata, file, error, true, true);
}

bool MCBitmapConverter::run(MCBitmap *bitmap, QVariantMap *metadata, const MCFile *file, MCError *error, bool preview,
                            bool keepOrientation) const
{
    const QString path = file ? file->filePath() : QString();
    if (!bitmap)
        return MCSetError(error, conversionError(path));

    QVariantMap properties = metadata ? *metadata : QVariantMap();
    if (properties.value(kCGImagePropertyTIFFDictionary).typeId() != QMetaType::QVariantMap)
        properties.insert(kCGImagePropertyTIFFDictionary, QVariantMap());

    for (const MCConvertStageRef &stage : sortedStages()) {
        if (!stage->isActive())
            continue;
        MCError stageError;
        bool done = false;
        if (!parametersAreFinite(*stage)) {
            if (preview)
                return false;
            return MCSetError(error, stage->stageFailureError(file));
        }
        const platform::DecodeRefusals refusals;
        try {
            done = preview ? stage->previewBitmap(bitmap, properties, file, &stageError)
                           : stage->convertBitmap(bitmap, properties, file, &stageError);
        } catch (const std::bad_alloc &) {
            platform::noteOutOfMemory();
        }
        if (done)
            continue;
        // Memory for this photo ran out (a huge canvas or kernel), thrown or refused to a
        // bitmap operation: this file fails as memory running out, not as the stage's settings.
        if (refusals.outOfMemory())
            return error ? MCSetError(error, runOutOfMemoryError(path, RunStep::Converting,
                                                                 stageError.isNull() ? stage->stageFailureError(file)
                                                                                     : stageError))
                         : false;
        if (preview)
            return error && !stageError.isNull() ? MCSetError(error, stageError) : false;
        return MCSetError(error, stageError.isNull() ? stage->stageFailureError(file) : stageError);
    }

    {
        const platform::DecodeRefusals refusals;
        bool converted = false;
        try {
            const std::optional<std::vector<double>> background =
                finalBackgroundColorForPreview(preview, bitmap->colorSpace());
            const CGColorSpaceRef finalSpace = finalColorSpaceForPreview(preview, bitmap->colorSpace());
            converted = finalSpace && background &&
                        bitmap->convertToFinalColorSpace(finalSpace, finalBitmapInfoForPreview(preview),
                                                         finalBitsPerComponentForPreview(preview), *background);
            if (!converted && !refusals.outOfMemory())
                return MCSetError(error, finalConversionError(path, m_imageColorModel, m_imageColorDepth, preview));
            converted = converted &&
                        (!bitmap->assignedColorSpace() || bitmap->assignColorSpace(bitmap->assignedColorSpace()));
        } catch (const std::bad_alloc &) {
            platform::noteOutOfMemory();
        }
        if (!converted)
            return MCSetError(error, refusals.outOfMemory() ? runOutOfMemoryError(path, RunStep::Converting)
                                                                : conversionError(path));
    }

    if (!keepOrientation) {
        properties.insert(kCGImageDestinationOrientation, 1);
        properties.insert(kCGImagePropertyOrientation, 1);
        if (properties.value(kCGImagePropertyIPTCDictionary).typeId() == QMetaType::QVariantMap) {
            QVariantMap iptc = mapValue(properties, kCGImagePropertyIPTCDictionary);
            iptc.insert(kCGImagePropertyIPTCImageOrientation, 1);
            properties.insert(kCGImagePropertyIPTCDictionary, iptc);
        }
        QVariantMap tiff = mapValue(properties, kCGImagePropertyTIFFDictionary);
        tiff.insert(kCGImagePropertyTIFFOrientation, 1);
        properties.insert(kCGImagePropertyTIFFDictionary, tiff);
    } else if (!preview) {
        // The pixels stay as stored: every orientation entry names the stored one.
        const quint64 orientation = orientationOf(properties);
        properties.insert(kCGImageDestinationOrientation, orientation);
        properties.insert(kCGImagePropertyOrientation, orientation);
        QVariantMap tiff = mapValue(properties, kCGImagePropertyTIFFDictionary);
        tiff.insert(kCGImagePropertyTIFFOrientation, orientation);
        properties.insert(kCGImagePropertyTIFFDictionary, tiff);
    }

    QVariantMap tiff = mapValue(properties, kCGImagePropertyTIFFDictionary);
    switch (m_imageFormat) {
    case MCImageFormatJPEG:
    case MCImageFormatHEIC:
    case MCImageFormatJPEG2000:
        // A quality that is no number (from a preset or the settings file) would be written
        // as the best quality without a word.
        if (!std::isfinite(m_imageQuality))
            return MCSetError(error, conversionError(path));
        break;
    default:
        break;
    }
    switch (m_imageFormat) {
    case MCImageFormatJPEG:
    case MCImageFormatHEIC:
        if (!preview)
            properties.insert(kCGImageDestinationEmbedThumbnail, m_embedThumbnail);
        [[fallthrough]];
    case MCImageFormatJPEG2000:
        properties.insert(kCGImageDestinationLossyCompressionQuality, m_imageQuality);
        break;
    case MCImageFormatTIFF:
        tiff.insert(kCGImagePropertyTIFFCompression,
                    m_imageTIFFCompression == 1 ? 5 : m_imageTIFFCompression == 2 ? 32773 : 1);
        break;
    default:
        break;
    }
    const QString name = quillon::applicationName(), version = quillon::applicationVersion();
    if (!name.isEmpty() && !version.isEmpty())
        tiff.insert(kCGImagePropertyTIFFSoftware, QStringLiteral("%1 %2").arg(name, version));
    properties.insert(kCGImagePropertyTIFFDictionary, tiff);

    for (const QString *key : {&kCGImagePropertyColorModel, &kCGImagePropertyDepth, &kCGImagePropertyHasAlpha,
                               &kCGImagePropertyIsFloat, &kCGImagePropertyIsIndexed, &kCGImagePropertyProfileName})
        properties.remove(*key);

    if (metadata)
        *metadata = properties;
    return true;
}

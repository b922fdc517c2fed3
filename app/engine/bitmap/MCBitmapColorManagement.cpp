// Colour management of MCBitmap: assigning, converting and proofing with ColorSync
// transforms (lcms2 underneath; transforms are cached by the colour layer).
#include "app/engine/bitmap/MCBitmap.h"

#include "platform/accelerate/vImageBuffer.h"
#include "platform/graphics/CGColorSpace.h"

#include <cstdlib>

namespace {

// The space itself when its profile is usable, else the generic space of its model.
CGColorSpaceRef profileSpace(const CGColorSpaceRef &space)
{
    // A null space has no profile and no model to fall back on.
    if (!space)
        return nullptr;
    // The ICC bytes are parsed into a new space only to test them; that new space is discarded and
    // the original is returned.
    if (!space->iccData().isEmpty() && CGColorSpace::createWithICCData(space->iccData()))
        return space;
    // Only these four models have a generic fallback. Any other model gives null, which makes both
    // callers return false.
    switch (space->model()) {
    case kCGColorSpaceModelMonochrome: return CGColorSpace::createWithName(kCGColorSpaceSRGBGray);
    case kCGColorSpaceModelRGB: return CGColorSpace::createWithName(kCGColorSpaceSRGB);
    case kCGColorSpaceModelCMYK: return CGColorSpace::createWithName(kCGColorSpaceGenericCMYK);
    case kCGColorSpaceModelLab: return CGColorSpace::createWithName(kCGColorSpaceGenericLab);
    default: return nullptr;
    }
}

bool isKnownIntent(CGColorRenderingIntent intent)
{
    // This range covers exactly the five intents that the string mapping below names.
    return intent >= kCGRenderingIntentDefault && intent <= kCGRenderingIntentSaturation;
}

} // namespace

QString MCBitmap::colorSyncRenderingIntentFromCGRenderingIntent(CGColorRenderingIntent intent)
{
    // The default intent defers to the intent in the profile header. Values outside the five give
    // an empty string.
    switch (intent) {
    case kCGRenderingIntentDefault: return QStringLiteral("kColorSyncRenderingIntentUseProfileHeader");
    case kCGRenderingIntentAbsoluteColorimetric: return QStringLiteral("kColorSyncRenderingIntentAbsolute");
    case kCGRenderingIntentRelativeColorimetric: return QStringLiteral("kColorSyncRenderingIntentRelative");
    case kCGRenderingIntentPerceptual: return QStringLiteral("kColorSyncRenderingIntentPerceptual");
    case kCGRenderingIntentSaturation: return QStringLiteral("kColorSyncRenderingIntentSaturation");
    default: return QString();
    }
}

bool MCBitmap::assignColorSpace(const CGColorSpaceRef &space, MCError *)
{
    // Refs that compare equal succeed with nothing changed.
    if (space == colorSpace())
        return true;
    // Assigning only retags the pixels without touching them, so the new space must have the
    // current space's model.
    if (!space || !colorSpace() || space->model() != colorSpace()->model())
        return false;
    m_imageFormat.colorSpace = space;
    return true;
}

vImage_Error MCBitmap::convertToColorSpace(const CGColorSpaceRef &space, const ColorSyncTransformRef &transform)
{
    if (!space || !transform)
        return kvImageNullPointerArgument;
    const CGBitmapInfo info = m_imageFormat.bitmapInfo;
    const CGImageAlphaInfo alpha = CGBitmapAlphaInfo(info);
    // One extra component is counted for any alpha or skip layout, from premultiplied-last through
    // none-skip-first. For example, converting to RGB with alpha last at 8 bits gives (3 + 1) × 8
    // = 32 bits per pixel.
    const size_t components = space->numberOfComponents() +
                              (alpha >= kCGImageAlphaPremultipliedLast && alpha <= kCGImageAlphaNoneSkipFirst ? 1 : 0);
    const uint32_t bitsPerPixel = uint32_t(components * m_imageFormat.bitsPerComponent);
    // The target starts as the current buffer, so when the pixel size is unchanged the transform
    // writes in place.
    vImage_Buffer target = m_imageBuffer;
    if (bitsPerPixel != m_imageFormat.bitsPerPixel) {
        // If allocation fails, its status is returned and the bitmap is left unchanged.
        if (vImage_Error status = vImageBuffer_Init(&target, m_imageBuffer.height, m_imageBuffer.width, bitsPerPixel, 0))
            return status;
    }
    const ColorSyncDataDepth depth = platform::colorSyncDepth(m_imageFormat.bitsPerComponent, info);
    // Both sides use the bitmap's own depth and layout; only the component count differs.
    const ColorSyncDataLayout layout = info & kColorSyncDataLayoutMask;
    if (!transform->convert(std::min(target.width, m_imageBuffer.width), std::min(target.height, m_imageBuffer.height),
                            target.data, depth, layout, target.rowBytes, m_imageBuffer.data, depth, layout,
                            m_imageBuffer.rowBytes)) {
        // Only a buffer allocated here is freed; the bitmap's own buffer stays.
        if (target.data != m_imageBuffer.data)
            MCReleasePixelMemory(target.data);
        return kvImageInternalError;
    }
    // The space and pixel size are updated only after a successful conversion, together with the
    // buffer.
    replaceBuffer(target);
    m_imageFormat.colorSpace = space;
    m_imageFormat.bitsPerPixel = bitsPerPixel;
    return kvImageNoError;
}

bool MCBitmap::convertToColorSpace(const CGColorSpaceRef &space, CGColorRenderingIntent intent, bool bpc, MCError *)
{
    if (!useImageBuffer() || !isKnownIntent(intent))
        return false;
    // Both ends go through the fallback, so a space whose profile is unusable converts through the
    // generic space of its model.
    const CGColorSpaceRef source = profileSpace(colorSpace());
    const CGColorSpaceRef target = profileSpace(space);
    if (!source || !target)
        return false;
    // Pixels go from the source device to the profile connection space and then out to the target
    // device, using the same intent and black-point compensation on both steps.
    const ColorSyncTransformRef transform = ColorSyncTransform::create({
        {source, intent, kColorSyncTransformDeviceToPCS, bpc},
        {target, intent, kColorSyncTransformPCSToDevice, bpc},
    });
    // The bitmap takes the space it was asked for; its pixels follow the profile used for it.
    return transform && convertToColorSpace(space, transform) == kvImageNoError;
}

vImage_Error MCBitmap::proofWithColorSpace(const CGColorSpaceRef &, const ColorSyncTransformRef &transform)
{
    if (!transform)
        return kvImageNullPointerArgument;
    const CGBitmapInfo info = m_imageFormat.bitmapInfo;
    // The depth follows the samples as they are: reading 16-bit samples as floats would
    // write garbage over the photo.
    const ColorSyncDataDepth depth = platform::colorSyncDepth(m_imageFormat.bitsPerComponent, info);
    const ColorSyncDataLayout layout = info & kColorSyncDataLayoutMask;
    // The output is written over the input with the same depth, layout and row bytes, so the
    // format and space stay as they are and only the values change.
    return transform->convert(m_imageBuffer.width, m_imageBuffer.height, m_imageBuffer.data, depth, layout,
                              m_imageBuffer.rowBytes, m_imageBuffer.data, depth, layout, m_imageBuffer.rowBytes)
               ? kvImageNoError
               : kvImageInternalError;
}

bool MCBitmap::proofWithColorSpace(const CGColorSpaceRef &space, CGColorRenderingIntent intent, bool bpc, MCError *)
{
    if (!useImageBuffer() || !isKnownIntent(intent) || !space || !colorSpace())
        return false;
    // Unlike conversion, proofing has no generic fallback: both spaces must carry ICC data.
    if (space->iccData().isEmpty() || colorSpace()->iccData().isEmpty())
        return false;
    // The proof transform runs from the bitmap's current space through the given space.
    const ColorSyncTransformRef transform = ColorSyncTransform::createProof(colorSpace(), space, intent, bpc);
    return transform && proofWithColorSpace(space, transform) == kvImageNoError;
}

/*
 * Classifies a vImage format into one of two working layouts, reads a colour as four 0..1
 * components, and bounds the size of a new plane by the system's limits.
 */
#include "app/engine/bitmap/MCBitmapOperations.h"

#include "platform/graphics/CGImage.h"

namespace mcbitmap {

WorkingLayout workingLayoutOf(const vImage_CGImageFormat &format)
{
    // Only the bit sizes are checked, so four components are implied: 32/8 and 128/32; every other
    // pair answers None.
    if (format.bitsPerComponent == 8 && format.bitsPerPixel == 32)
        return WorkingLayout::RGBA8;
    if (format.bitsPerComponent == 32 && format.bitsPerPixel == 128)
        return WorkingLayout::RGBAF;
    return WorkingLayout::None;
}

std::array<double, 4> rgbaOf(const QColor &color)
{
    if (!color.isValid())
        return {0, 0, 0, 0};
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

bool isSaneSize(double width, double height)
{
    return width >= 1 && height >= 1 && width <= double(CGImage::kMaximumSide) &&
           height <= double(CGImage::kMaximumSide) && width * height <= double(CGImage::kMaximumPixelCount);
}

} // namespace mcbitmap

/*
 * Runs pixel work over planar vImage buffers. A plane's blocks are split across the processors.
 * Per-pixel callbacks see up to three planes, with 8-bit samples scaled to 0–1 and rounded back.
 * Lookup tables are applied in place, and out-of-place filters cycle one spare plane. Two entry
 * points convert an RGB image with 8-bit, 16-bit or float components into four-component RGBA with
 * alpha last, through a vImage converter, after checking that both formats agree.
 */
#include "app/engine/bitmap/MCBitmapKernels.h"

#include "platform/accelerate/vImageBuffer.h"
#include "platform/accelerate/vImageConverter.h"
#include "platform/accelerate/vImageTable.h"
#include "platform/core/MCDispatch.h"
#include "platform/graphics/CGColorSpace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mcbitmap {

// Each piece gets blocks/pieces blocks and the last piece also takes the remainder. For example,
// 10 blocks on 4 processors gives chunk 2 and the ranges 0–2, 2–4, 4–6 and 6–10. With fewer blocks
// than processors, chunk is 0 and only the last piece does any work, covering every block.
void splitPlane(size_t blocks, const std::function<void(size_t, size_t)> &body)
{
    const size_t pieces = std::max<size_t>(1, platform::processorCount());
    const size_t chunk = blocks / pieces;
    // The parallel loop hands out ranges of piece indices, and each index is turned into its own
    // block range here.
    platform::parallelFor(pieces, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            const size_t from = chunk * i;
            const size_t to = i == pieces - 1 ? blocks : chunk * (i + 1);
            // Pieces whose range is empty are skipped, so body never sees from == to.
            if (from < to)
                body(from, to);
        }
    });
}

namespace {

template<typename T>
void forEachPixel(vImage_Buffer *planes, size_t count, const std::function<void(float *rgb)> &pixel)
{
    // A block holds this many samples of each plane. The same block index must address the same
    // pixels in every plane, so all planes need the layout of planes[0].
    constexpr size_t lanes = kBlockBytes / sizeof(T);
    splitPlane(blocksOfPlane(planes[0]), [&](size_t first, size_t end) {
        float values[3];
        for (size_t block = first; block < end; ++block) {
            T *samples[3];
            for (size_t k = 0; k < count; ++k)
                samples[k] = static_cast<T *>(planes[k].data) + block * lanes;
            // Each lane is one pixel: its samples are gathered from the planes, passed to the
            // callback and written back in place.
            for (size_t lane = 0; lane < lanes; ++lane) {
                for (size_t k = 0; k < count; ++k) {
                    if constexpr (sizeof(T) == 1)
                        values[k] = float(samples[k][lane]) * kByteToUnit;
                    else
                        values[k] = samples[k][lane];
                }
                pixel(values);
                for (size_t k = 0; k < count; ++k) {
                    if constexpr (sizeof(T) == 1)
                        samples[k][lane] = roundToByte(values[k] * 255.0f);
                    else
                        samples[k][lane] = values[k];
                }
            }
        }
    });
}

} // namespace

void forEachPixel8(vImage_Buffer *planes, size_t count, const std::function<void(float *rgb)> &pixel)
{
    // The count is capped at 3 because the pixel array holds three values, so a fourth (alpha)
    // plane is never passed to the callback.
    forEachPixel<uint8_t>(planes, std::min<size_t>(count, 3), pixel);
}

void forEachPixelF(vImage_Buffer *planes, size_t count, const std::function<void(float *rgb)> &pixel)
{
    forEachPixel<float>(planes, std::min<size_t>(count, 3), pixel);
}

vImage_Error applyTable8(vImage_Buffer *planes, size_t count, const uint8_t table[256])
{
    if (!planes || !table)
        return kvImageNullPointerArgument;
    // Planes are mapped in place one after another. On a failure the earlier planes stay mapped
    // and the rest are untouched.
    for (size_t k = 0; k < count; ++k) {
        if (vImage_Error status = vImageTableLookUp_Planar8(&planes[k], &planes[k], table, kvImageNoFlags))
            return status;
    }
    return kvImageNoError;
}

vImage_Error applyTableF(vImage_Buffer *planes, size_t count, const float *table, size_t entries, float maxFloat,
                         float minFloat)
{
    if (!planes || !table)
        return kvImageNullPointerArgument;
    // The bitmap's tables always span an ascending range with two entries at least.
    if (entries < 2 || !(maxFloat > minFloat))
        return kvImageInvalidParameter;
    for (size_t k = 0; k < count; ++k) {
        if (vImage_Error status = vImageInterpolatedLookupTable_PlanarF(&planes[k], &planes[k], table, entries,
                                                                        maxFloat, minFloat, kvImageNoFlags))
            return status;
    }
    return kvImageNoError;
}

vImage_Error filterOutOfPlace(vImage_Buffer *planes, size_t count, uint32_t bitsPerComponent,
                              const std::function<vImage_Error(const vImage_Buffer &, const vImage_Buffer &)> &filter)
{
    // One spare plane at a time: each filtered plane takes the spare's place and its old
    // memory becomes the spare of the next, so a full-size photo never holds more than one
    // plane beside its own.
    vImage_Buffer spare;
    vImage_Error status = kvImageNoError;
    for (size_t k = 0; k < count && status == kvImageNoError; ++k) {
        const vImage_Buffer &plane = planes[k];
        // A new spare is allocated only for the first plane or when the size or row bytes differ.
        // For equal planes, the previous plane's old memory is reused.
        if (!spare.data || spare.width != plane.width || spare.height != plane.height ||
            spare.rowBytes != plane.rowBytes) {
            MCReleasePixelMemory(spare.data);
            spare = vImage_Buffer();
            status = vImageBuffer_Init(&spare, plane.height, plane.width, bitsPerComponent, kvImageNoFlags);
        }
        if (status == kvImageNoError)
            status = filter(plane, spare);
        // A failing plane keeps its old data, while planes already filtered keep their results.
        if (status == kvImageNoError)
            std::swap(planes[k], spare);
    }
    // This frees the last replaced plane's old memory, or a spare that was never used.
    MCReleasePixelMemory(spare.data);
    return status;
}

} // namespace mcbitmap

namespace {

vImage_Error normalize(const vImage_Buffer *source, const vImage_CGImageFormat *sourceFormat,
                       const vImage_Buffer *destination, const vImage_CGImageFormat *destinationFormat,
                       uint32_t bitsPerComponent)
{
    if (!source || !sourceFormat || !destination || !destinationFormat)
        return kvImageInvalidParameter;
    const CGColorSpaceRef &space = sourceFormat->colorSpace;
    // Conversion only reorders and rescales components: both formats must share one RGB colour
    // space.
    if (!space || !destinationFormat->colorSpace || !CGColorSpaceEqualToColorSpace(space, destinationFormat->colorSpace) ||
        space->model() != kCGColorSpaceModelRGB || destinationFormat->colorSpace->model() != kCGColorSpaceModelRGB)
        return kvImageInvalidParameter;
    // The source may have any standard alpha layout up to skip-first, but the destination must
    // carry straight alpha last.
    if (CGBitmapAlphaInfo(sourceFormat->bitmapInfo) > kCGImageAlphaNoneSkipFirst ||
        CGBitmapAlphaInfo(destinationFormat->bitmapInfo) != kCGImageAlphaLast)
        return kvImageInvalidParameter;
    const uint32_t bpc = sourceFormat->bitsPerComponent;
    // Source components must be 8-bit or 16-bit integers, or 32-bit only when flagged as floats.
    if (bpc != 8 && bpc != 16 && !(bpc == 32 && (sourceFormat->bitmapInfo & kCGBitmapFloatComponents)))
        return kvImageInvalidParameter;
    // The destination must be exactly four components of the requested depth, for example 4 × 8 =
    // 32 bits per pixel.
    if (destinationFormat->bitsPerComponent != bitsPerComponent || destinationFormat->bitsPerPixel != 4 * bitsPerComponent)
        return kvImageInvalidParameter;
    const vImageConverterRef converter =
        vImageConverter_CreateWithCGImageFormat(sourceFormat, destinationFormat, nullptr, kvImageNoFlags, nullptr);
    // A format pair the converter cannot handle is reported as an invalid parameter.
    if (!converter)
        return kvImageInvalidParameter;
    return vImageConvert_AnyToAny(converter, source, destination, nullptr, kvImageNoFlags);
}

} // namespace

vImage_Error MCNormalizeToRGBA8888(const vImage_Buffer *source, const vImage_CGImageFormat *sourceFormat,
                                   const vImage_Buffer *destination, const vImage_CGImageFormat *destinationFormat,
                                   vImage_Flags)
{
    // The destination has 8-bit components, and the flags argument is not used.
    return normalize(source, sourceFormat, destination, destinationFormat, 8);
}

vImage_Error MCNormalizeToRGBAFFFF(const vImage_Buffer *source, const vImage_CGImageFormat *sourceFormat,
                                   const vImage_Buffer *destination, const vImage_CGImageFormat *destinationFormat,
                                   vImage_Flags)
{
    // The destination has 32-bit components, which the shared check compares against its bits per
    // component.
    return normalize(source, sourceFormat, destination, destinationFormat, 32);
}

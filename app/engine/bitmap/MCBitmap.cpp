/*
 * Builds bitmaps of working pixels from a decoded image or from streamed photo rows and keeps
 * their pixels in one of two stores: an interleaved buffer (edit mode 0) or four component planes
 * (edit mode 1). create() mirrors, turns and fits an image. It places opaque pixels directly when
 * they map one to one, reads shrinking quarter turns from a Lanczos-reduced source, and draws in
 * any other case. Pixel operations go through runKernels, which calls useImageChannels first;
 * drawing, conversion and saving call useImageBuffer first. A switch between the stores frees the
 * one left behind.
 */
#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/bitmap/MCBitmapOperations.h"

#include "halvard/imageio/MCImage.h"
#include "platform/accelerate/MCAlphaKernels.h"
#include "platform/accelerate/MCGeometryKernels.h"
#include "platform/accelerate/MCLayoutKernels.h"
#include "platform/accelerate/vImageAlpha.h"
#include "platform/accelerate/vImageBuffer.h"
#include "platform/accelerate/vImageConverter.h"
#include "platform/accelerate/vImageGeometry.h"
#include "platform/accelerate/vImagePlanar.h"
#include "platform/color/ColorSyncProfile.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGPixelLayout.h"
#include "platform/graphics/CGRowLoop.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageDestination.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

namespace {

// Flips and counter-clockwise quarter turns that bring one EXIF orientation upright; the
// orientation accessors below read only this table.
struct OrientationEntry
{
    bool flipsHorizontally;
    bool flipsVertically;
    uint64_t quarterTurns; // counter-clockwise
};

// EXIF orientations 1 to 8 as flips and quarter turns that make the photo upright.
constexpr OrientationEntry kOrientations[8] = {
    {false, false, 0}, {true, false, 0}, {false, false, 2}, {false, true, 0},
    {false, true, 3},  {false, false, 3}, {false, true, 1}, {false, false, 1},
};

// Orientations outside 1 to 8 (0 included) fall back to entry 1: no flip and no turn. For example,
// orientation 6 reads index 5, {false, false, 3}: three quarter turns, 270 degrees.
const OrientationEntry &orientationEntry(uint64_t orientation)
{
    return kOrientations[(orientation >= 1 && orientation <= 8) ? orientation - 1 : 0];
}

// Resets every field as well, so width, height and rowBytes read zero afterwards; the store code
// tests `data` to see whether a store exists.
void freeBuffer(vImage_Buffer &buffer)
{
    MCReleasePixelMemory(buffer.data);
    buffer = vImage_Buffer();
}

// The two interleaved layouts of four components (8-bit or float) that the premultiply and
// unpremultiply calls in beginContext and endContext accept.
bool isFourComponentWorkingLayout(const vImage_CGImageFormat &format)
{
    return (format.bitsPerComponent == 8 && format.bitsPerPixel == 32) ||
           (format.bitsPerComponent == 32 && format.bitsPerPixel == 128);
}

// Sines and cosines of quarter turns leave residues like 3000.0000000000005 in the box of a
// rotated image; sides that are whole numbers to within this stay whole.
double snapped(double value)
{
    // Example: 3000.0000000000005 rounds to 3000 and differs by less than 1e-6, so 3000 is
    // returned; 2999.5 differs by 0.5 and is returned unchanged.
    const double whole = std::round(value);
    return std::abs(value - whole) < 1e-6 ? whole : value;
}

// An image over the buffer's memory without copying; valid while the buffer is.
CGImageRef imageOverBuffer(const vImage_Buffer &buffer, const vImage_CGImageFormat &format)
{
    // A bitmap whose buffer has no memory (for example one working in planes) gives no image, and
    // callers test for nullptr.
    if (!buffer.data)
        return nullptr;
    // The memory stays the bitmap's: the image must not free it.
    std::shared_ptr<const uint8_t> data(static_cast<const uint8_t *>(buffer.data), [](const uint8_t *) {});
    // The deleter does nothing, so the image must not outlive the buffer, and the buffer must not
    // be freed or replaced while the image is drawn.
    return CGImage::create(buffer.width, buffer.height, format.bitsPerComponent, format.bitsPerPixel, buffer.rowBytes,
                           format.colorSpace, format.bitmapInfo, data, buffer.rowBytes * buffer.height,
                           format.renderingIntent, false);
}

// Writes `image` with its properties in the format of the type identifier through the image
// destination, which writes the file whole or not at all. The one place the bitmap hands its
// pixels to an image writer; the writer's own error becomes the underlying error.
bool writeImage(const CGImageRef &image, const QString &path, const QString &type, const QVariantMap &properties,
                MCError *error)
{
    // The destination is made for exactly one image; if it cannot be created, nothing is written
    // and false is returned.
    std::unique_ptr<MCImageDestination> destination = MCImageDestination::createWithURL(path, type, 1, error);
    if (!destination)
        return false;
    destination->addImage(image, properties);
    // Only the result of finalize decides success; addImage reports nothing of its own.
    return destination->finalize(error);
}

// What the user can do about a failed save: a file-system failure (the system's errno deep in
// the writer's error) asks for space or another output folder; anything else is the output
// settings' business.
QString savingSuggestion(const MCError &writerError)
{
    // Walks the chain of underlying errors down to the first one in the POSIX domain, whose code
    // is an errno value.
    const MCError *systemError = &writerError;
    while (systemError && systemError->domain() != MCPOSIXErrorDomain)
        systemError = systemError->underlyingError();
    auto tr = [](const char *text) { return QCoreApplication::translate("MCBitmap", text); };
    // No errno anywhere in the chain means the writer refused the data or the format rather than
    // the disk.
    if (!systemError)
        return tr("Make sure that the convert settings are proper.");
    // Full disk and exceeded quota share one suggestion, as do the two permission codes and the
    // two missing-path codes.
    switch (systemError->code()) {
    case ENOSPC:
    case EDQUOT:
        return tr("Free some space on the disk, or choose an output folder on another disk.");
    case EROFS:
        return tr("The output folder is on a disk that can only be read. Choose another output folder.");
    case EACCES:
    case EPERM:
        return tr("Choose an output folder you may write to, or change the folder’s permissions.");
    case ENOENT:
    case ENOTDIR:
        return tr("The output folder doesn’t exist. Choose another output folder.");
    default:
        return tr("Check the output folder and its disk, then try again.");
    }
}

// MARK: Reduced reading

// Whether the angle is a whole number of quarter turns, which map pixels onto pixels.
bool isQuarterTurn(double angle)
{
    // Angle in quarter turns: π gives 2.0 and π/2 gives 1.0, while 0.3 rad gives about 0.19 and
    // fails the 1e-9 test.
    const double turns = angle / (std::numbers::pi / 2);
    return std::abs(turns - std::round(turns)) < 1e-9;
}

// A buffer of its own memory, freed with it.
struct OwnedBuffer
{
    // Zero-initialised so that the destructor and allocate() can release `data` safely before
    // anything has been allocated.
    vImage_Buffer buffer{};
    ~OwnedBuffer() { MCReleasePixelMemory(buffer.data); }
    bool allocate(size_t width, size_t height, uint32_t bitsPerPixel)
    {
        // Releases earlier memory first, so one OwnedBuffer can be allocated again; the result is
        // true only when vImageBuffer_Init succeeds.
        MCReleasePixelMemory(buffer.data);
        buffer.data = nullptr;
        return vImageBuffer_Init(&buffer, height, width, bitsPerPixel, kvImageNoFlags) == kvImageNoError;
    }
    // An image over the memory, which passes to the image.
    CGImageRef release(uint32_t bitsPerComponent, uint32_t bitsPerPixel, const CGColorSpaceRef &space,
                       CGBitmapInfo info, CGColorRenderingIntent intent)
    {
        // This deleter releases the pixel memory once the last owner of the image lets go, so the
        // memory now belongs to the image.
        std::shared_ptr<const uint8_t> data(static_cast<const uint8_t *>(buffer.data),
                                            [](const uint8_t *p) { MCReleasePixelMemory(const_cast<uint8_t *>(p)); });
        const size_t size = buffer.rowBytes * buffer.height;
        const vImage_Buffer described = buffer;
        // Clearing `data` keeps the destructor from freeing memory that the image now owns.
        buffer.data = nullptr;
        return CGImage::create(described.width, described.height, bitsPerComponent, bitsPerPixel, described.rowBytes,
                               space, info, data, size, intent, false);
    }
};

// Pixels of 8-bit components in a form the resampler takes, with their format: four
// components (any order, alpha premultiplied or none) or one gray component as they are;
// three components widened to four in `scratch`; straight alpha last premultiplied into
// `scratch`, so that transparent pixels lend no colour to their neighbours.
bool resamplable8(const MCImage &image, OwnedBuffer *scratch, vImage_Buffer *pixels, vImage_CGImageFormat *format)
{
    *format = image.imageFormat();
    // Needs a colour space and a pixel layout that describePixelLayout accepts with 8-bit
    // components; anything else falls back to drawing in resampledImage.
    platform::CGPixelLayout layout;
    if (!format->colorSpace ||
        !platform::describePixelLayout(format->colorSpace->numberOfComponents(), format->bitsPerComponent,
                                       format->bitsPerPixel, format->bitmapInfo, &layout) ||
        layout.bitsPerComponent != 8)
        return false;
    *pixels = image.imageBuffer();
    // Keeps the bitmap-info flags other than alpha and byte order; the widened pixels get a new
    // alpha setting, and the order is byte by byte as copied.
    const CGBitmapInfo otherBits = format->bitmapInfo & ~(kCGBitmapAlphaInfoMask | kCGBitmapByteOrderMask);
    // Three colour channels with no alpha: each pixel is widened to four bytes with the fourth set
    // to 0xff and marked as skipped, because the ARGB8888 scaler needs four channels.
    if (layout.channels == 3 && layout.alpha < 0) {
        if (!scratch->allocate(pixels->width, pixels->height, 32))
            return false;
        const vImage_Buffer source = *pixels, &target = scratch->buffer;
        // forEachRowRange splits the rows into ranges that are handled by the lambda; each range
        // writes only its own target rows.
        platform::forEachRowRange(source.height, source.width * 4, [&](size_t first, size_t end) {
            for (size_t y = first; y < end; ++y) {
                const auto *in = static_cast<const uint8_t *>(source.data) + y * source.rowBytes;
                auto *out = static_cast<uint8_t *>(target.data) + y * target.rowBytes;
                for (size_t x = 0; x < source.width; ++x, in += 3, out += 4) {
                    // The bytes are copied in source order, so the colour order of the image is
                    // kept and only the padding byte is added.
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    out[3] = 0xff;
                }
            }
        });
        *pixels = scratch->buffer;
        format->bitsPerPixel = 32;
        format->bitmapInfo = otherBits | kCGImageAlphaNoneSkipLast;
        return true;
    }
    // Two-channel layouts and others are refused here and drawn into the bitmap's format instead.
    if (layout.channels != 4 && layout.channels != 1)
        return false;
    // Opaque or already premultiplied pixels resample as they are, without a copy into `scratch`.
    if (layout.alpha < 0 || layout.premultiplied)
        return true;
    // Straight alpha is only handled in the fourth position, the layout that
    // vImagePremultiplyData_RGBA8888 expects; straight alpha in another position returns false.
    if (layout.alpha != 3 || !scratch->allocate(pixels->width, pixels->height, 32) ||
        vImagePremultiplyData_RGBA8888(pixels, &scratch->buffer, kvImageNoFlags) != kvImageNoError)
        return false;
    *pixels = scratch->buffer;
    // Only the alpha setting changes, to the premultiplied form on the same side; the other flags
    // stay as they are.
    const CGImageAlphaInfo alpha = CGBitmapAlphaInfo(format->bitmapInfo);
    format->bitmapInfo = (format->bitmapInfo & ~kCGBitmapAlphaInfoMask) |
                         (alpha == kCGImageAlphaFirst ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaPremultipliedLast);
    return true;
}

// The image resampled to width × height with the Lanczos filter, for reading a reduced
// bitmap: 8-bit pixels are resampled in their own colour space; other formats are first drawn
// into the bitmap's 8-bit format (alpha premultiplied) at full size. nullptr when neither
// applies (a float bitmap from a deeper image), and the caller draws the image as it is.
std::shared_ptr<const MCImage> resampledImage(const MCImage &image, size_t width, size_t height,
                                              const vImage_CGImageFormat &bitmapFormat)
{
    // Holds any widened, premultiplied or drawn copy until the function returns; only `reduced`
    // passes its memory on to the result.
    OwnedBuffer scratch;
    vImage_Buffer pixels;
    vImage_CGImageFormat format;
    if (!resamplable8(image, &scratch, &pixels, &format)) {
        // The fallback draws into the bitmap's own format, which only works for 8-bit components
        // of 32 bits a pixel; deeper bitmaps get nullptr.
        if (bitmapFormat.bitsPerComponent != 8 || bitmapFormat.bitsPerPixel != 32)
            return nullptr;
        format = bitmapFormat;
        // Straight alpha last becomes premultiplied for the draw, so that transparent pixels carry
        // no colour into the filter.
        if (CGBitmapAlphaInfo(format.bitmapInfo) == kCGImageAlphaLast)
            format.bitmapInfo = (format.bitmapInfo & ~kCGBitmapAlphaInfoMask) | kCGImageAlphaPremultipliedLast;
        if (!scratch.allocate(image.width(), image.height(), 32))
            return nullptr;
        // Cleared first so that the drawing starts over transparent black at full size.
        std::memset(scratch.buffer.data, 0, scratch.buffer.rowBytes * scratch.buffer.height);
        const QTransform identity;
        if (image.drawInBuffer(&scratch.buffer, &format, &identity) != kvImageNoError)
            return nullptr;
        pixels = scratch.buffer;
    }
    OwnedBuffer reduced;
    // The reduced store has the pixel size of the working format: 8 bits for one gray plane, 32
    // for four channels.
    if (!reduced.allocate(width, height, format.bitsPerPixel))
        return nullptr;
    // One gray plane goes through the Planar8 scaler; four 8-bit channels go through the ARGB8888
    // scaler, which filters each of the four channels the same way whatever their order.
    const vImage_Error status = format.bitsPerPixel == 8
                                    ? vImageScale_Planar8(&pixels, &reduced.buffer, nullptr, kvImageNoFlags)
                                    : vImageScale_ARGB8888(&pixels, &reduced.buffer, nullptr, kvImageNoFlags);
    if (status != kvImageNoError)
        return nullptr;
    // release() hands the reduced memory to the image, so it lives as long as the MCImage does.
    const CGImageRef result = reduced.release(format.bitsPerComponent, format.bitsPerPixel, format.colorSpace,
                                              format.bitmapInfo, format.renderingIntent);
    return result ? MCImage::create(result) : nullptr;
}

// The bitmap side of placesDirectly below: opaque RGB pixels in `space` into `format`.
bool takesOpaqueRGBDirectly(const CGColorSpaceRef &space, const vImage_CGImageFormat &format)
{
    // The image's space must be an RGB space of three components that equals the bitmap's own
    // space, so that no colour conversion is needed.
    if (!space || !format.colorSpace || format.colorSpace->model() != kCGColorSpaceModelRGB ||
        format.colorSpace->numberOfComponents() != 3 || !CGColorSpaceEqualToColorSpace(space, format.colorSpace))
        return false;
    platform::CGPixelLayout out;
    // The bitmap must keep its fourth component last (alpha, premultiplied alpha or padding), in
    // native byte order, with float components exactly when they are 32 bits.
    const CGImageAlphaInfo alpha = CGBitmapAlphaInfo(format.bitmapInfo);
    if ((alpha != kCGImageAlphaLast && alpha != kCGImageAlphaPremultipliedLast && alpha != kCGImageAlphaNoneSkipLast) ||
        !isFourComponentWorkingLayout(format) ||
        !platform::describePixelLayout(3, format.bitsPerComponent, format.bitsPerPixel, format.bitmapInfo, &out) ||
        out.swapBytes || out.channels != 4 || (out.isFloat != (format.bitsPerComponent == 32)))
        return false;
    // Red, green and blue at positions 0, 1 and 2, and the fourth slot at 3.
    return out.colour[0] == 0 && out.colour[1] == 1 && out.colour[2] == 2 && (out.alpha == 3 || out.padding == 3);
}

// Whether the image's pixels can be placed into a bitmap of `format` directly: opaque 8- or
// 16-bit RGB (alpha none or skipped) in the bitmap's own colour space, into an RGB working
// format of 8-bit or float components with the fourth component last (the drawing then only
// copies or widens each sample, and the fourth comes out at full scale).
bool placesDirectly(const MCImage &image, const vImage_CGImageFormat &format, platform::CGPixelLayout *layout)
{
    // A decode array remaps sample values, which a plain copy would not reproduce, so such images
    // take the drawing path.
    const vImage_CGImageFormat &in = image.imageFormat();
    if (in.decode || !takesOpaqueRGBDirectly(in.colorSpace, format))
        return false;
    // The source side: three integer colour components in native byte order and no alpha channel.
    return platform::describePixelLayout(3, in.bitsPerComponent, in.bitsPerPixel, in.bitmapInfo, layout) &&
           !layout->isFloat && !layout->swapBytes && layout->alpha < 0;
}

// The pixel placement of `toMemory` (image pixels, rows from the top, to bitmap memory) when it
// maps the image's pixels one to one onto a width × height bitmap: whole-pixel steps of a
// quarter turn or mirror, pixel centres onto pixel centres. Nothing otherwise.
std::optional<MCPixelPlacement> exactPlacement(const QTransform &toMemory, size_t sourceWidth, size_t sourceHeight,
                                               size_t width, size_t height)
{
    // A one-to-one map keeps the pixel count, even when a turn swaps the sides: 4000×3000 into
    // 3000×4000 passes, 4000×3000 into 2000×1500 does not.
    if (sourceWidth * sourceHeight != width * height)
        return std::nullopt;
    bool invertible = false;
    // `back` maps bitmap memory coordinates to image pixel coordinates, the direction in which
    // each bitmap pixel looks up its source.
    const QTransform back = toMemory.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    // The centre of the first bitmap pixel, mapped back, plus the source steps for one pixel right
    // and one pixel down.
    const QPointF origin = back.map(QPointF(0.5, 0.5));
    const QPointF alongX = back.map(QPointF(1.5, 0.5)) - origin, alongY = back.map(QPointF(0.5, 1.5)) - origin;
    // A value counts as whole when it lies within 1e-6 of an integer whose magnitude does not
    // exceed `limit`.
    auto whole = [](double value, long limit, long *result) {
        const double rounded = std::round(value);
        if (std::abs(value - rounded) > 1e-6 || std::abs(rounded) > double(limit))
            return false;
        *result = long(rounded);
        return true;
    };
    long dux, dvx, duy, dvy, u0, v0;
    // Each step must move exactly one pixel along one axis, and the two steps must be
    // perpendicular. Example for a quarter turn: alongX (0, 1) and alongY (-1, 0) give sums of 1
    // and 0·(-1) + 1·0 = 0.
    if (!whole(alongX.x(), 1, &dux) || !whole(alongX.y(), 1, &dvx) || !whole(alongY.x(), 1, &duy) ||
        !whole(alongY.y(), 1, &dvy) || std::abs(dux) + std::abs(dvx) != 1 || std::abs(duy) + std::abs(dvy) != 1 ||
        dux * duy + dvx * dvy != 0)
        return std::nullopt;
    // The first pixel's centre must fall on a pixel centre, so u0 and v0 are whole pixel indexes.
    if (!whole(origin.x() - 0.5, long(sourceWidth), &u0) || !whole(origin.y() - 0.5, long(sourceHeight), &v0))
        return std::nullopt;
    MCPixelPlacement placement;
    placement.u0 = u0;
    placement.v0 = v0;
    placement.dux = int(dux);
    placement.dvx = int(dvx);
    placement.duy = int(duy);
    placement.dvy = int(dvy);
    // Every bitmap pixel reads inside the image (MCPlaceOpaquePixels checks the corners too).
    const long lastX = long(width) - 1, lastY = long(height) - 1;
    // The placement is affine, so if the four corner pixels read inside the image, every pixel
    // between them does too.
    for (long y : {0L, lastY})
        for (long x : {0L, lastX}) {
            const long u = u0 + x * dux + y * duy, v = v0 + x * dvx + y * dvy;
            if (u < 0 || v < 0 || u >= long(sourceWidth) || v >= long(sourceHeight))
                return std::nullopt;
        }
    return placement;
}

} // namespace

// MARK: - Creation

std::unique_ptr<MCBitmap> MCBitmap::create(const std::shared_ptr<const MCImage> &image, const CGColorSpaceRef &colorSpace,
                                           CGBitmapInfo bitmapInfo, uint64_t bitsPerComponent, uint64_t bitsPerPixel,
                                           const QSizeF &fitSize, double angle, bool flippedHorizontally,
                                           bool flippedVertically, bool planar)
{
    // Without an image or a target colour space there is nothing to build.
    if (!image || !colorSpace)
        return nullptr;
    const double sx = flippedHorizontally ? -1.0 : 1.0;
    const double sy = flippedVertically ? -1.0 : 1.0;
    // Points are mirrored first and then turned; `box` is the image rectangle's bounds after both.
    QTransform t1;
    t1.rotateRadians(angle);
    t1.scale(sx, sy);
    const QRectF box = t1.mapRect(QRectF(0, 0, double(image->width()), double(image->height())));
    // The snapped edges give whole sides for quarter turns: 4000×3000 turned by π/2 gives a box of
    // 3000×4000, not 3000.0000000000005 wide.
    const double minX = snapped(box.left()), minY = snapped(box.top());
    const double W = snapped(box.right()) - minX, H = snapped(box.bottom()) - minY;
    // The negated tests also refuse NaN sides.
    if (!(W >= 1.0) || !(H >= 1.0))
        return nullptr;

    double kx = 1.0, ky = 1.0, w = W, h = H;
    // A 0×0 fit size means no fitting; a NaN side leaves that side unbounded. tw and th never
    // exceed the box, so the bitmap is never enlarged. Example: box 4000×3000 in a 1000×1000 fit
    // gives rw 0.25 and rh 0.333, so w is 1000, h is 750, and kx = ky = 0.25.
    if (!(fitSize.width() == 0 && fitSize.height() == 0)) {
        const double tw = std::isnan(fitSize.width()) ? W : std::min(W, fitSize.width());
        const double th = std::isnan(fitSize.height()) ? H : std::min(H, fitSize.height());
        const double rw = tw / W, rh = th / H;
        if (rw > rh) {
            w = rh * W;
            h = th;
        } else {
            w = tw;
            h = rw * H;
        }
        // Rounding to whole pixels can make kx and ky differ slightly; both are kept as the
        // bitmap's scale.
        w = std::round(w);
        h = std::round(h);
        kx = w / W;
        ky = h / H;
    }
    // Also refuses sides that round to zero, and sides above the largest image side CGImage
    // accepts.
    if (!(w >= 1.0) || !(h >= 1.0) || w > double(CGImage::kMaximumSide) || h > double(CGImage::kMaximumSide))
        return nullptr;

    std::unique_ptr<MCBitmap> bitmap(new MCBitmap);

    // A reduced bitmap is read from the image resampled to the size it needs before the turn
    // (a Lanczos filter rather than one source pixel per bitmap pixel); quarter turns and flips
    // then place its pixels exactly.
    std::shared_ptr<const MCImage> source = image;
    double dx = kx, dy = ky, x0 = minX, y0 = minY;
    // Only reductions by whole quarter turns use the resampled source, because only then can the
    // reduced pixels be placed exactly afterwards.
    if ((kx < 1.0 || ky < 1.0) && isQuarterTurn(angle)) {
        // An odd number of turns swaps the sides, so the source is reduced to its size before the
        // turn. Example: angle π/2 with w 750 and h 1000 reduces the image to 1000×750.
        const bool swapped = std::lround(angle / (std::numbers::pi / 2)) % 2 != 0;
        const size_t rw = size_t(swapped ? h : w), rh = size_t(swapped ? w : h);
        vImage_CGImageFormat bitmapFormat{uint32_t(bitsPerComponent), uint32_t(bitsPerPixel), colorSpace, bitmapInfo,
                                          0, nullptr, image->renderingIntent()};
        if (auto reduced = resampledImage(*image, rw, rh, bitmapFormat)) {
            source = reduced;
            // The reduced image's own turned box gives the new origin; its pixels already have the
            // target size, so the scale becomes 1.
            const QRectF turned = t1.mapRect(QRectF(0, 0, double(rw), double(rh)));
            dx = dy = 1.0;
            x0 = snapped(turned.left());
            y0 = snapped(turned.top());
        }
    }
    // t2 maps source pixel coordinates into the bitmap: mirror, turn, move the box's corner to the
    // origin, then scale by the fit.
    QTransform t2;
    t2.scale(dx, dy);
    t2.translate(-x0, -y0);
    t2.rotateRadians(angle);
    t2.scale(sx, sy);

    vImage_CGImageFormat &format = bitmap->m_imageFormat;
    format.bitsPerComponent = uint32_t(bitsPerComponent);
    format.bitsPerPixel = uint32_t(bitsPerPixel);
    format.colorSpace = colorSpace;
    format.bitmapInfo = bitmapInfo;
    format.renderingIntent = image->renderingIntent();
    // w and h are whole numbers here, so the conversion to size_t loses nothing.
    const size_t width = size_t(w), height = size_t(h);
    // Opaque pixels in the bitmap's own space that land one to one (the photo's size, turned or
    // mirrored) are placed straight into the store the bitmap starts with, the same values the
    // drawing below would give, without clearing or compositing anything first.
    platform::CGPixelLayout layout;
    std::optional<MCPixelPlacement> placement;
    // The flips on either side make t2 work on image rows and memory rows counted from the top;
    // the direct path is taken only when the pixels match and land one to one.
    if (placesDirectly(*source, format, &layout) &&
        (placement = exactPlacement(QTransform(1, 0, 0, -1, 0, double(source->height())) * t2 *
                                        QTransform(1, 0, 0, -1, 0, double(height)),
                                    source->width(), source->height(), width, height))) {
        // Planar output fills four stores of one component each; otherwise a single interleaved
        // buffer is filled.
        vImage_Buffer *targets = planar ? bitmap->m_imageChannels.data() : &bitmap->m_imageBuffer;
        for (size_t k = 0; k < (planar ? 4u : 1u); ++k)
            if (vImageBuffer_Init(&targets[k], height, width, planar ? format.bitsPerComponent : format.bitsPerPixel,
                                  kvImageNoFlags))
                return nullptr; // the destructor frees what was had
        // The source's colour positions tell MCPlaceOpaquePixels where red, green and blue sit in
        // each source pixel.
        const int offsets[3] = {layout.colour[0], layout.colour[1], layout.colour[2]};
        if (MCPlaceOpaquePixels(source->imageBuffer(), layout.bitsPerComponent, layout.channels, offsets, *placement,
                                targets, planar, format.bitsPerComponent == 32) != kvImageNoError)
            return nullptr;
        // The edit mode matches the store that was filled, so the next operation needs no split or
        // merge.
        bitmap->m_editMode = planar ? 1 : 0;
    } else {
        vImage_Buffer &buffer = bitmap->m_imageBuffer;
        if (vImageBuffer_Init(&buffer, height, width, uint32_t(bitsPerPixel), kvImageNoFlags))
            return nullptr;
        // Cleared so that any part of the bitmap the turned image does not cover (angles that are
        // not quarter turns) stays zero.
        std::memset(buffer.data, 0, buffer.rowBytes * buffer.height);
        if (source->drawInBuffer(&buffer, &format, &t2) != kvImageNoError)
            return nullptr; // the destructor frees the buffer
    }
    // The scale records the fit against the turned box, even when the pixels came from a reduced
    // source.
    bitmap->m_scaleX = kx;
    bitmap->m_scaleY = ky;
    bitmap->m_originalColorSpace = colorSpace;
    return bitmap;
}

namespace {

// Whether rows of `rows` go one to one into an 8-bit working format: opaque 8-bit RGB in a
// space the bitmap takes as it is.
bool takesRowsDirectly(const platform::ImageRowReader &rows, const vImage_CGImageFormat &format)
{
    // Rows qualify only as opaque 8-bit RGB, of non-zero sides no larger than the maximum, going
    // into an 8-bit working format in the same RGB space.
    const size_t width = rows.width(), height = rows.height();
    return rows.bitsPerComponent() == 8 && rows.components() == 3 && !rows.hasAlpha() &&
           format.bitsPerComponent == 8 && width > 0 && height > 0 && width <= size_t(CGImage::kMaximumSide) &&
           height <= size_t(CGImage::kMaximumSide) && takesOpaqueRGBDirectly(rows.colorSpace(), format);
}

// Reads the RGB rows a band at a time and hands each band to `place` while it is still in the
// cache: the decoded photo never exists whole. False when the rows turn out broken or `place`
// fails.
bool readRowBands(platform::ImageRowReader &rows,
                  const std::function<bool(size_t firstRow, size_t count, const uint8_t *band, size_t rowBytes)> &place)
{
    const size_t width = rows.width(), height = rows.height();
    const size_t rowBytes = width * 3;
    // Bands of about 256 KiB, clamped to 1 to 64 rows. Example: width 4000 gives rowBytes 12000
    // and 262144 / 12000 = 21 rows a band.
    const size_t bandRows = std::clamp<size_t>((256 * 1024) / rowBytes, 1, 64);
    std::vector<uint8_t> band(bandRows * rowBytes);
    for (size_t y = 0; y < height; y += bandRows) {
        // The last band holds the rows that remain, for example 3000 rows in bands of 21 end with
        // a band of 18.
        const size_t count = std::min(bandRows, height - y);
        if (!rows.readRows(band.data(), rowBytes, count) || !place(y, count, band.data(), rowBytes))
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<MCBitmap> MCBitmap::createWithRows(platform::ImageRowReader &rows, const CGColorSpaceRef &colorSpace,
                                                   CGBitmapInfo bitmapInfo, uint64_t bitsPerComponent,
                                                   uint64_t bitsPerPixel, bool planar)
{
    // The rows carry no rendering intent, so the default one is used.
    const size_t width = rows.width(), height = rows.height();
    vImage_CGImageFormat format{uint32_t(bitsPerComponent), uint32_t(bitsPerPixel), colorSpace, bitmapInfo, 0,
                                nullptr, kCGRenderingIntentDefault};
    if (!takesRowsDirectly(rows, format))
        return nullptr;
    std::unique_ptr<MCBitmap> bitmap(new MCBitmap);
    bitmap->m_imageFormat = format;
    // Planar targets are four stores of one component each; the fourth is filled by
    // MCPlaceOpaquePixels together with the colours.
    vImage_Buffer *targets = planar ? bitmap->m_imageChannels.data() : &bitmap->m_imageBuffer;
    const size_t stores = planar ? 4 : 1;
    for (size_t k = 0; k < stores; ++k)
        if (vImageBuffer_Init(&targets[k], height, width, planar ? format.bitsPerComponent : format.bitsPerPixel,
                              kvImageNoFlags))
            return nullptr; // the destructor frees what was had
    // The rows arrive as plain RGB, so the colours are at positions 0, 1 and 2.
    const int offsets[3] = {0, 1, 2};
    const bool read = readRowBands(rows, [&](size_t y, size_t count, const uint8_t *band, size_t rowBytes) {
        // Describes the band as a buffer of `count` rows with the band's own row length.
        const vImage_Buffer source{const_cast<uint8_t *>(band), count, width, rowBytes};
        // Each destination views `count` rows of its store starting at row y, so a band lands at
        // its place in the bitmap.
        vImage_Buffer destinations[4];
        for (size_t k = 0; k < stores; ++k)
            destinations[k] = {static_cast<uint8_t *>(targets[k].data) + y * targets[k].rowBytes, count, width,
                               targets[k].rowBytes};
        // A default placement copies pixels one to one, without a turn or mirror.
        return MCPlaceOpaquePixels(source, 8, 3, offsets, MCPixelPlacement{}, destinations, planar, false, true) ==
               kvImageNoError;
    });
    if (!read)
        return nullptr;
    bitmap->m_editMode = planar ? 1 : 0;
    bitmap->m_scaleX = 1.0;
    bitmap->m_scaleY = 1.0;
    bitmap->m_originalColorSpace = colorSpace;
    return bitmap;
}

// Rounds the size as createResampledWithRows does, so both agree on whether a row-resampled bitmap
// can be made.
bool MCBitmap::resamplesRowsToSize(const platform::ImageRowReader &rows, const QSizeF &size)
{
    const double w = std::round(size.width()), h = std::round(size.height());
    return mcbitmap::isSaneSize(w, h) && MCRowScaler_Planar8::resamples(rows.width(), rows.height(), size_t(w), size_t(h));
}

std::unique_ptr<MCBitmap> MCBitmap::createResampledWithRows(platform::ImageRowReader &rows,
                                                            const CGColorSpaceRef &colorSpace, CGBitmapInfo bitmapInfo,
                                                            uint64_t bitsPerComponent, uint64_t bitsPerPixel,
                                                            const QSizeF &size)
{
    // The same rounding as resamplesRowsToSize.
    const double w = std::round(size.width()), h = std::round(size.height());
    vImage_CGImageFormat format{uint32_t(bitsPerComponent), uint32_t(bitsPerPixel), colorSpace, bitmapInfo, 0,
                                nullptr, kCGRenderingIntentDefault};
    // Four planes, the working layout scaleToSize() resamples.
    if (!takesRowsDirectly(rows, format) || format.bitsPerPixel != 32 || !mcbitmap::isSaneSize(w, h))
        return nullptr;
    const size_t width = size_t(w), height = size_t(h);
    std::unique_ptr<MCBitmap> bitmap(new MCBitmap);
    bitmap->m_imageFormat = format;
    // The bitmap starts in planes; the interleaved buffer is never allocated here.
    std::array<vImage_Buffer, 4> &planes = bitmap->m_imageChannels;
    for (vImage_Buffer &plane : planes)
        if (vImageBuffer_Init(&plane, height, width, 8, kvImageNoFlags))
            return nullptr; // the destructor frees what was had
    // The colour planes are filtered from the rows as they come; the alpha plane of an opaque
    // photo resamples to 255 everywhere, as scaleToSize() fills it.
    std::unique_ptr<MCRowScaler_Planar8> scaler =
        MCRowScaler_Planar8::create(rows.width(), rows.height(), planes.data(), 3);
    // Filling outside an empty rectangle fills the whole alpha plane with 255, since the rows
    // carry no alpha to filter.
    if (!scaler || MCFillOutsideRectPlanar8(&planes[3], 0, 0, 0, 0, 255) != kvImageNoError)
        return nullptr;
    const size_t offsets[3] = {0, 1, 2};
    // The band's first row is not needed, because the scaler takes the rows in the order they are
    // read.
    const bool read = readRowBands(rows, [&](size_t, size_t count, const uint8_t *band, size_t rowBytes) {
        return scaler->addRows(band, rowBytes, count, 3, offsets) == kvImageNoError;
    });
    // isComplete() also catches rows that end early, before every output row has been filtered.
    if (!read || !scaler->isComplete())
        return nullptr;
    bitmap->m_editMode = 1;
    bitmap->m_scaleX = 1.0;
    bitmap->m_scaleY = 1.0;
    // Marks the bitmap as already resampled from the rows.
    bitmap->m_resampledForRun = true;
    bitmap->m_originalColorSpace = colorSpace;
    return bitmap;
}

// The format is taken from the image itself, and vImageBuffer_InitWithCGImage allocates the buffer
// and fills it with the image's pixels.
std::unique_ptr<MCBitmap> MCBitmap::createWithCGImage(const CGImageRef &image, MCError *)
{
    if (!image)
        return nullptr;
    std::unique_ptr<MCBitmap> bitmap(new MCBitmap);
    bitmap->m_imageFormat = vImageFormatOfImage(*image);
    if (vImageBuffer_InitWithCGImage(&bitmap->m_imageBuffer, &bitmap->m_imageFormat, nullptr, image, kvImageNoFlags))
        return nullptr;
    bitmap->m_originalColorSpace = bitmap->m_imageFormat.colorSpace;
    return bitmap;
}

MCBitmap::~MCBitmap()
{
    freeStores();
}

// Counts every store that has memory, whichever edit mode is current.
size_t MCBitmap::pixelByteCount() const
{
    size_t bytes = m_imageBuffer.data ? m_imageBuffer.rowBytes * m_imageBuffer.height : 0;
    for (const vImage_Buffer &channel : m_imageChannels)
        bytes += channel.data ? channel.rowBytes * channel.height : 0;
    return bytes;
}

// Frees both the interleaved buffer and all four planes.
void MCBitmap::freeStores()
{
    freeBuffer(m_imageBuffer);
    freeChannels();
}

void MCBitmap::freeChannels()
{
    for (vImage_Buffer &channel : m_imageChannels)
        freeBuffer(channel);
}

// Copies the flags, the format and only the current store's pixels; a failed allocation returns
// nullptr, and the partial copy is freed with the new bitmap.
std::unique_ptr<MCBitmap> MCBitmap::copy() const
{
    std::unique_ptr<MCBitmap> bitmap(new MCBitmap);
    bitmap->m_scaleX = m_scaleX;
    bitmap->m_scaleY = m_scaleY;
    bitmap->m_reducedForRun = m_reducedForRun;
    bitmap->m_resampledForRun = m_resampledForRun;
    bitmap->m_assignedColorSpace = m_assignedColorSpace;
    bitmap->m_originalColorSpace = m_originalColorSpace;
    bitmap->m_imageFormat = m_imageFormat;
    bitmap->m_editMode = m_editMode;
    // The copy keeps the source's row length, width and height; only `data` points to the new
    // memory. A store without memory is skipped and counts as success.
    auto copyBuffer = [](const vImage_Buffer &from, vImage_Buffer &to) {
        if (!from.data)
            return true;
        const size_t bytes = from.rowBytes * from.height;
        void *data = MCAllocatePixelMemory(bytes);
        if (!data)
            return false;
        std::memcpy(data, from.data, bytes);
        to = from;
        to.data = data;
        return true;
    };
    if (m_editMode == 0)
        return copyBuffer(m_imageBuffer, bitmap->m_imageBuffer) ? std::move(bitmap) : nullptr;
    for (size_t k = 0; k < 4; ++k)
        if (!copyBuffer(m_imageChannels[k], bitmap->m_imageChannels[k]))
            return nullptr;
    return bitmap;
}

// MARK: - Orientation

bool MCBitmap::flipsHorizontallyFromOrientation(uint64_t orientation)
{
    // See kOrientations: only orientation 2 flips horizontally.
    return orientationEntry(orientation).flipsHorizontally;
}

bool MCBitmap::flipsVerticallyFromOrientation(uint64_t orientation)
{
    return orientationEntry(orientation).flipsVertically;
}

double MCBitmap::rotationAngleInDegreesFromOrientation(uint64_t orientation)
{
    // Example: orientation 8 has one quarter turn, which gives 90 degrees.
    return 90.0 * double(orientationEntry(orientation).quarterTurns);
}

double MCBitmap::rotationAngleInRadiansFromOrientation(uint64_t orientation)
{
    // The same angle as above, in radians.
    return std::numbers::pi / 2 * double(orientationEntry(orientation).quarterTurns);
}

uint64_t MCBitmap::bitmapRotationFromOrientation(uint64_t orientation)
{
    // The count of counter-clockwise quarter turns, 0 to 3.
    return orientationEntry(orientation).quarterTurns;
}

QSizeF MCBitmap::rotatedSize(const QSizeF &size, uint64_t orientation)
{
    // Odd turns swap width and height: orientation 6 (three turns) turns 4000×3000 into 3000×4000.
    return orientationEntry(orientation).quarterTurns % 2 ? size.transposed() : size;
}

// MARK: - Accessors

QSizeF MCBitmap::size() const
{
    // In planes, plane 0 has the bitmap's size; every plane is allocated with the same sides.
    const vImage_Buffer &current = m_editMode == 0 ? m_imageBuffer : m_imageChannels[0];
    return QSizeF(double(current.width), double(current.height));
}

double MCBitmap::profileGamma() const
{
    const CGColorSpaceRef &space = colorSpace();
    // The gamma is estimated from the space's ICC data; a missing space or a non-positive estimate
    // gives 2.2.
    const double gamma = space ? ColorSyncProfileEstimateGamma(space->iccData()) : 0.0;
    return gamma > 0 ? gamma : 2.2;
}

bool MCBitmap::isAlphaUsed() const
{
    const CGImageAlphaInfo alpha = CGBitmapAlphaInfo(bitmapInfo());
    // PremultipliedLast through First are the four CGImageAlphaInfo values that carry a real alpha
    // channel; None and the skip values carry none.
    return alpha >= kCGImageAlphaPremultipliedLast && alpha <= kCGImageAlphaFirst;
}

bool MCBitmap::isAlphaPremultiplied() const
{
    const CGImageAlphaInfo alpha = CGBitmapAlphaInfo(bitmapInfo());
    return alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaPremultipliedFirst;
}

// MARK: - Stores

bool MCBitmap::allocateChannels()
{
    // Without a buffer there is no size to follow, so nothing is allocated and the call counts as
    // success.
    if (!m_imageBuffer.data)
        return true;
    for (vImage_Buffer &channel : m_imageChannels) {
        // A plane of the right size is kept; if any allocation fails, every plane is freed, so no
        // half-set of planes remains.
        if (channel.data && channel.width == m_imageBuffer.width && channel.height == m_imageBuffer.height)
            continue;
        freeBuffer(channel);
        if (vImageBuffer_Init(&channel, m_imageBuffer.height, m_imageBuffer.width, m_imageFormat.bitsPerComponent,
                              kvImageNoFlags)) {
            for (vImage_Buffer &each : m_imageChannels)
                freeBuffer(each);
            return false;
        }
    }
    return true;
}

bool MCBitmap::allocateBuffer()
{
    // The buffer follows plane 0's size; without planes there is nothing to size it by.
    const vImage_Buffer &channel = m_imageChannels[0];
    if (!channel.data)
        return true;
    if (m_imageBuffer.data && m_imageBuffer.width == channel.width && m_imageBuffer.height == channel.height)
        return true;
    freeBuffer(m_imageBuffer);
    return vImageBuffer_Init(&m_imageBuffer, channel.height, channel.width, m_imageFormat.bitsPerPixel,
                             kvImageNoFlags) == kvImageNoError;
}

bool MCBitmap::useImageChannels()
{
    // Already in planes: nothing to do.
    if (m_editMode == 1)
        return true;
    const uint32_t bpc = m_imageFormat.bitsPerComponent, bpp = m_imageFormat.bitsPerPixel;
    // A one-component buffer already is a single plane: the swap moves it into plane 0 without a
    // copy, and the old plane 0, now in m_imageBuffer, is freed.
    if (bpc == bpp && (bpc == 8 || bpc == 32)) {
        std::swap(m_imageBuffer, m_imageChannels[0]);
        freeBuffer(m_imageBuffer);
        m_editMode = 1;
        return true;
    }
    // Only the four interleaved layouts that the split calls below handle; others return false and
    // stay in the buffer.
    const bool known = (bpc == 8 && (bpp == 32 || bpp == 24)) || (bpc == 32 && (bpp == 128 || bpp == 96));
    if (!known || !allocateChannels())
        return false;
    vImage_Buffer *c = m_imageChannels.data();
    vImage_Error status;
    // 128 and 32 bits split into four planes (float or 8-bit); 96 and 24 bits split into three,
    // leaving plane 3 empty.
    switch (bpp) {
    case 128: status = vImageConvert_ARGBFFFFtoPlanarF(&m_imageBuffer, &c[0], &c[1], &c[2], &c[3], 0); break;
    case 96: status = vImageConvert_RGBFFFtoPlanarF(&m_imageBuffer, &c[0], &c[1], &c[2], 0); break;
    case 32: status = vImageConvert_ARGB8888toPlanar8(&m_imageBuffer, &c[0], &c[1], &c[2], &c[3], 0); break;
    default: status = vImageConvert_RGB888toPlanar8(&m_imageBuffer, &c[0], &c[1], &c[2], 0); break;
    }
    // A failed split keeps the buffer current: switching anyway would let the next merge
    // write stale planes over good pixels.
    if (status != kvImageNoError)
        return false;
    // The store left behind is freed: holding both would keep two working copies of a
    // full-size photo for the rest of its run.
    freeBuffer(m_imageBuffer);
    m_editMode = 1;
    return true;
}

bool MCBitmap::useImageBuffer()
{
    if (m_editMode == 0)
        return true;
    const uint32_t bpc = m_imageFormat.bitsPerComponent, bpp = m_imageFormat.bitsPerPixel;
    // A one-component format swaps plane 0 back into the buffer without a copy.
    if (bpc == bpp) {
        std::swap(m_imageBuffer, m_imageChannels[0]);
        freeChannels();
        m_editMode = 0;
        return true;
    }
    // The buffer is merged from the planes starting at row 0; the planes are freed only after the
    // merge succeeds.
    if (!allocateBuffer() || mergeChannelRows(0, m_imageBuffer) != kvImageNoError)
        return false;
    freeChannels();
    m_editMode = 0;
    return true;
}

vImage_Error MCBitmap::mergeChannelRows(size_t firstRow, const vImage_Buffer &destination) const
{
    // Works on copies of the plane descriptors, moved to `firstRow` and cut to the destination's
    // height, so a band can be merged. Example: firstRow 100 with a 21-row band needs planes of at
    // least 121 rows. Empty planes (plane 3 of three-component formats) are skipped.
    std::array<vImage_Buffer, 4> c = m_imageChannels;
    for (vImage_Buffer &plane : c) {
        if (!plane.data)
            continue;
        if (firstRow + destination.height > plane.height)
            return kvImageRoiLargerThanInputBuffer;
        plane.data = static_cast<uint8_t *>(plane.data) + firstRow * plane.rowBytes;
        plane.height = destination.height;
    }
    // The interleaved layout is chosen by pixel size, matching the splits in useImageChannels.
    switch (m_imageFormat.bitsPerPixel) {
    case 128: return vImageConvert_PlanarFtoARGBFFFF(&c[0], &c[1], &c[2], &c[3], &destination, 0);
    case 96: return vImageConvert_PlanarFtoRGBFFF(&c[0], &c[1], &c[2], &destination, 0);
    case 32: return vImageConvert_Planar8toARGB8888(&c[0], &c[1], &c[2], &c[3], &destination, 0);
    case 24: return vImageConvert_Planar8toRGB888(&c[0], &c[1], &c[2], &destination, 0);
    default: return kvImageInvalidImageFormat;
    }
}

bool MCBitmap::replaceBuffer(const vImage_Buffer &buffer)
{
    // The old memory is freed unless the new buffer reuses it, as an in-place conversion does.
    if (buffer.data != m_imageBuffer.data)
        MCReleasePixelMemory(m_imageBuffer.data);
    m_imageBuffer = buffer;
    return true;
}

// MARK: - Drawing

CGContextRef MCBitmap::beginContext(uint64_t orientation)
{
    // The context draws into the interleaved buffer, so the bitmap switches to it first.
    if (!useImageBuffer())
        return nullptr;
    vImage_CGImageFormat &format = m_imageFormat;
    // Straight alpha last is premultiplied in place for the bitmap context; endContext turns it
    // back into straight alpha.
    if (CGBitmapAlphaInfo(format.bitmapInfo) == kCGImageAlphaLast && isFourComponentWorkingLayout(format)) {
        const vImage_Error status = format.bitsPerComponent == 8
                                        ? vImagePremultiplyData_RGBA8888(&m_imageBuffer, &m_imageBuffer, 0)
                                        : vImagePremultiplyData_RGBAFFFF(&m_imageBuffer, &m_imageBuffer, 0);
        // If premultiplying fails, the format stays straight, and the check below then refuses a
        // four-component bitmap.
        if (status == kvImageNoError)
            format.bitmapInfo = (format.bitmapInfo & ~kCGBitmapAlphaInfoMask) | kCGImageAlphaPremultipliedLast;
    }
    const CGImageAlphaInfo alpha = CGBitmapAlphaInfo(format.bitmapInfo);
    // A context is made only for premultiplied alpha last, skipped alpha last, or a one-component
    // format.
    if (alpha != kCGImageAlphaPremultipliedLast && alpha != kCGImageAlphaNoneSkipLast &&
        format.bitsPerPixel != format.bitsPerComponent)
        return nullptr;
    // The context draws straight into the bitmap's memory, so whatever the caller draws is the
    // bitmap's pixels.
    CGContextRef context = CGContext::createBitmap(m_imageBuffer.data, m_imageBuffer.width, m_imageBuffer.height,
                                                   format.bitsPerComponent, m_imageBuffer.rowBytes, format.colorSpace,
                                                   format.bitmapInfo);
    if (!context)
        return nullptr;
    const double width = double(m_imageBuffer.width), height = double(m_imageBuffer.height);
    // The CTM steps follow the orientation: vertical flip, horizontal flip, then a turn about the
    // centre by the negative of the orientation's quarter turns.
    if (flipsVerticallyFromOrientation(orientation)) {
        context->translateCTM(0, height);
        context->scaleCTM(1, -1);
    }
    if (flipsHorizontallyFromOrientation(orientation)) {
        context->translateCTM(width, 0);
        context->scaleCTM(-1, 1);
    }
    if (const uint64_t turns = bitmapRotationFromOrientation(orientation)) {
        context->translateCTM(width / 2, height / 2);
        context->rotateCTM(-double(turns) * std::numbers::pi / 2);
        context->translateCTM(-width / 2, -height / 2);
    }
    return context;
}

bool MCBitmap::endContext(const CGContextRef &)
{
    // Any planes are merged back first, and a failed switch fails the call.
    if (!useImageBuffer())
        return false;
    vImage_CGImageFormat &format = m_imageFormat;
    // Only four-component bitmaps with premultiplied alpha last are unpremultiplied; every other
    // format is left as it is and counts as success.
    if (CGBitmapAlphaInfo(format.bitmapInfo) != kCGImageAlphaPremultipliedLast || !isFourComponentWorkingLayout(format))
        return true;
    const vImage_Error status = format.bitsPerComponent == 8
                                    ? vImageUnpremultiplyData_RGBA8888(&m_imageBuffer, &m_imageBuffer, 0)
                                    : vImageUnpremultiplyData_RGBAFFFF(&m_imageBuffer, &m_imageBuffer, 0);
    if (status != kvImageNoError)
        return false;
    // Marks the buffer as straight alpha again, only after the unpremultiply succeeds.
    format.bitmapInfo = (format.bitmapInfo & ~kCGBitmapAlphaInfoMask) | kCGImageAlphaLast;
    return true;
}

void MCBitmap::drawInRect(const QRectF &rect, const QRectF &fromRect, CGContext &context)
{
    // An empty target or a failed switch to the buffer draws nothing.
    if (rect.isEmpty() || !useImageBuffer())
        return;
    CGImageRef image = imageOverBuffer(m_imageBuffer, m_imageFormat);
    // A null fromRect draws the whole bitmap; otherwise only the cropped part is drawn.
    if (image && !fromRect.isNull())
        image = CGImage::createWithImageInRect(image, fromRect);
    if (image)
        context.drawImage(rect, image);
}

std::optional<MCBitmapColor> MCBitmap::colorAtPoint(const QPointF &point) const
{
    // Reads whichever store is current, so no switch is needed and the const method changes
    // nothing.
    const bool planar = m_editMode == 1;
    const vImage_Buffer &store = planar ? m_imageChannels[0] : m_imageBuffer;
    // Negated comparisons also refuse NaN coordinates; fractional points are truncated to the
    // pixel they fall in.
    if (!store.data || !(point.x() >= 0) || !(point.y() >= 0) || point.x() >= double(store.width) ||
        point.y() >= double(store.height))
        return std::nullopt;
    const size_t x = size_t(point.x()), y = size_t(point.y());
    const uint32_t bpc = m_imageFormat.bitsPerComponent, bpp = m_imageFormat.bitsPerPixel;
    const size_t count = bpp / bpc;
    // Only one or four components of 8 or 32 bits each; three-component formats give no colour.
    if (!((bpc == 8 || bpc == 32) && bpp == bpc * count && (count == 1 || count == 4)))
        return std::nullopt;
    if (planar)
        for (size_t k = 0; k < count; ++k)
            if (!m_imageChannels[k].data)
                return std::nullopt;
    // In planes the pixel is at index x of plane k; interleaved, component k is at x·count + k.
    // 8-bit values scale to 0...1 (128 gives about 0.502); floats are returned as stored.
    auto sample = [&](size_t k) -> double {
        const vImage_Buffer &source = planar ? m_imageChannels[k] : m_imageBuffer;
        const size_t index = planar ? x : x * count + k;
        const uint8_t *row = static_cast<const uint8_t *>(source.data) + y * source.rowBytes;
        if (bpc == 8)
            return row[index] / 255.0;
        float value;
        // memcpy reads the float without an unaligned or type-punned access.
        std::memcpy(&value, row + 4 * index, 4);
        return value;
    };
    MCBitmapColor color{colorSpace(), {}};
    for (size_t k = 0; k < count; ++k)
        color.components.push_back(sample(k));
    // A gray pixel gets a full alpha of 1.0, so the colour always carries an alpha component last.
    if (count == 1)
        color.components.push_back(1.0);
    return color;
}

vImage_Error MCBitmap::drawInBuffer(const vImage_Buffer *buffer, const vImage_CGImageFormat *format,
                                    const QTransform *transform) const
{
    // Uses the buffer only; while the bitmap is in planes the buffer has no memory, and
    // kvImageInvalidImageObject is returned.
    const CGImageRef image = imageOverBuffer(m_imageBuffer, m_imageFormat);
    if (!image)
        return kvImageInvalidImageObject;
    const std::shared_ptr<MCImage> drawn = MCImage::create(image);
    return drawn ? drawn->drawInBuffer(buffer, format, transform) : kvImageInvalidImageObject;
}

// MARK: - Conversion and saving

bool MCBitmap::convertToBitmapInfo(CGBitmapInfo bitmapInfo, uint64_t bitsPerComponent,
                                   const std::vector<double> &backgroundColor, MCError *)
{
    // Planes of a multi-component format convert straight into the new format; the others
    // switch to the buffer first (one-component formats switch without copying).
    const bool fromChannels = m_editMode == 1 && m_imageFormat.bitsPerPixel != m_imageFormat.bitsPerComponent;
    // Planar bitmaps with several components convert straight from their planes; others switch to
    // the buffer first.
    if ((!fromChannels && !useImageBuffer()) || !colorSpace())
        return false;
    vImage_CGImageFormat destination = m_imageFormat;
    destination.bitsPerComponent = uint32_t(bitsPerComponent);
    destination.bitmapInfo = bitmapInfo;
    const CGImageAlphaInfo alpha = CGBitmapAlphaInfo(bitmapInfo);
    // Colour components plus one for any alpha or skipped component (PremultipliedLast through
    // NoneSkipFirst). Example: RGB with NoneSkipLast at 8 bits gives 32 bits a pixel; with alpha
    // None, 24.
    const size_t components = colorSpace()->numberOfComponents() +
                              (alpha >= kCGImageAlphaPremultipliedLast && alpha <= kCGImageAlphaNoneSkipFirst ? 1 : 0);
    destination.bitsPerPixel = uint32_t(components * bitsPerComponent);
    // The background needs a value for each colour component; the converter uses it where alpha is
    // removed.
    if (backgroundColor.size() < colorSpace()->numberOfComponents())
        return false;
    const vImageConverterRef converter = vImageConverter_CreateWithCGImageFormat(
        &m_imageFormat, &destination, backgroundColor.data(), kvImageNoFlags, nullptr);
    if (!converter)
        return false;
    if (fromChannels)
        return convertChannelsToFormat(destination, converter);
    vImage_Buffer target = m_imageBuffer;
    // Converts in place when the converter allows it, otherwise into a new buffer of the
    // destination's pixel size.
    const vImage_Error placement = vImageConverter_MustOperateOutOfPlace(converter, &m_imageBuffer, &m_imageBuffer, 0);
    if (placement == kvImageOutOfPlaceOperationRequired) {
        if (vImageBuffer_Init(&target, m_imageBuffer.height, m_imageBuffer.width, destination.bitsPerPixel, 0))
            return false;
    } else if (placement != kvImageNoError) {
        return false;
    }
    // On failure only a new target is freed; in place, the bitmap keeps its partly converted
    // memory.
    if (vImageConvert_AnyToAny(converter, &m_imageBuffer, &target, nullptr, 0) != kvImageNoError) {
        if (target.data != m_imageBuffer.data)
            MCReleasePixelMemory(target.data);
        return false;
    }
    // replaceBuffer frees the old memory when the target is a new buffer.
    replaceBuffer(target);
    m_imageFormat = destination;
    return true;
}

bool MCBitmap::convertChannelsToFormat(const vImage_CGImageFormat &destination, const vImageConverterRef &converter)
{
    // The target gets the planes' size, the same for all planes.
    const vImage_Buffer &first = m_imageChannels[0];
    const size_t width = first.width, height = first.height;
    vImage_Buffer target;
    if (vImageBuffer_Init(&target, height, width, destination.bitsPerPixel, kvImageNoFlags) != kvImageNoError)
        return false;
    // The common last step of a photo without transparency, 8-bit RGBA planes to 8-bit RGB:
    // the colour planes are interleaved as they are, which is what the conversion of opaque
    // pixels gives. Any other change goes through the converter a few rows at a time.
    vImage_Error status;
    // Opaque 8-bit RGBA planes into plain 8-bit RGB: the colour planes are interleaved directly,
    // skipping the converter, and only when MCIsOpaquePlanar8 accepts the alpha plane.
    if (m_imageFormat.bitsPerComponent == 8 && m_imageFormat.bitsPerPixel == 32 &&
        CGBitmapAlphaInfo(m_imageFormat.bitmapInfo) == kCGImageAlphaLast && destination.bitsPerComponent == 8 &&
        destination.bitsPerPixel == 24 && destination.bitmapInfo == kCGImageAlphaNone &&
        MCIsOpaquePlanar8(m_imageChannels[3])) {
        status = vImageConvert_Planar8toRGB888(&m_imageChannels[0], &m_imageChannels[1], &m_imageChannels[2], &target, 0);
    } else {
        status = convertChannelRows(converter, target);
    }
    // On failure the planes are untouched and the bitmap is as it was.
    if (status != kvImageNoError) {
        MCReleasePixelMemory(target.data);
        return false;
    }
    // Both stores go; the converted buffer becomes the only store, in edit mode 0.
    freeStores();
    m_imageBuffer = target;
    m_imageFormat = destination;
    m_editMode = 0;
    return true;
}

vImage_Error MCBitmap::convertChannelRows(const vImageConverterRef &converter, const vImage_Buffer &target) const
{
    const size_t width = target.width;
    // A band row holds one merged interleaved row, rounded up to 16 bytes so that aligned_alloc
    // gets a size that is a multiple of its alignment. Example: width 1000 at 32 bits gives 4000
    // bytes and bands of 65536 / 4000 = 16 rows.
    const size_t workingBytes = m_imageFormat.bitsPerPixel / 8;
    const size_t rowBytes = (width * workingBytes + 15) / 16 * 16;
    // Bands small enough that merging and converting them stay on the band's own thread.
    const size_t bandRows = std::max<size_t>(1, 64 * 1024 / std::max<size_t>(rowBytes, 1));
    // Shared by all row ranges: the first failure stops the loops of every range and becomes the
    // result.
    std::atomic<vImage_Error> failure{kvImageNoError};
    platform::forEachRowRange(target.height, width * (2 * workingBytes + target.rowBytes / std::max<size_t>(width, 1)),
                              [&](size_t begin, size_t end) {
        // Each range has its own band memory, so ranges merge and convert at the same time without
        // sharing a buffer.
        void *rows = std::aligned_alloc(16, bandRows * rowBytes);
        if (!rows) {
            failure = kvImageMemoryAllocationError;
            return;
        }
        for (size_t y = begin; y < end && failure == kvImageNoError; y += bandRows) {
            const size_t count = std::min(bandRows, end - y);
            const vImage_Buffer band{rows, count, width, rowBytes};
            const vImage_Buffer out{static_cast<uint8_t *>(target.data) + y * target.rowBytes, count, width,
                                    target.rowBytes};
            // Merges rows y up to y + count from the planes into the band, then converts the band
            // into the same rows of the target.
            vImage_Error status = mergeChannelRows(y, band);
            if (status == kvImageNoError)
                status = vImageConvert_AnyToAny(converter, &band, &out, nullptr, kvImageNoFlags);
            if (status != kvImageNoError)
                failure = status;
        }
        std::free(rows);
    });
    return failure;
}

bool MCBitmap::convertToFinalColorSpace(const CGColorSpaceRef &space, CGBitmapInfo bitmapInfo, uint64_t bitsPerComponent,
                                        const std::vector<double> &backgroundColor, MCError *error)
{
    // A format change reads the planes themselves, so the interleaved working copy is never
    // made beside them.
    if (bitmapInfo != m_imageFormat.bitmapInfo || bitsPerComponent != m_imageFormat.bitsPerComponent) {
        // A format change converts first; the colour-space change below then runs on the converted
        // buffer.
        if (!convertToBitmapInfo(bitmapInfo, bitsPerComponent, backgroundColor, error))
            return false;
    } else if (!useImageBuffer()) {
        return false;
    }
    // Only a different space is converted, with the bitmap's own rendering intent.
    if (space != colorSpace())
        return convertToColorSpace(space, m_imageFormat.renderingIntent, false, error);
    return true;
}

bool MCBitmap::saveAtURL(const QString &path, const QString &type, const QVariantMap &metadata, MCError *error)
{
    CGImageRef image;
    if (useImageBuffer())
        image = imageOverBuffer(m_imageBuffer, m_imageFormat);
    MCError writerError;
    // The image views the bitmap's memory, so it is written while the buffer is unchanged.
    if (image && writeImage(image, path, type, metadata, &writerError))
        return true;
    const QString name = QFileInfo(path).fileName();
    // The failure names the file, passes on the writer's reason, adds a suggestion from the errno
    // found in the writer's error, and keeps the writer's error as its underlying error.
    MCError failure(MCErrorDomain, 1, QCoreApplication::translate("MCBitmap", "“%1” could not be converted.").arg(name),
                    writerError.localizedFailureReason(), savingSuggestion(writerError));
    failure.setUnderlyingError(writerError);
    return MCSetError(error, failure);
}

// MARK: - Pixel-operation frame

bool MCBitmap::runKernels(const Kernels &kernels)
{
    // Not being able to work on planes means the operation did not happen: say so, rather
    // than answering success over unchanged pixels.
    if (!useImageChannels())
        return false;
    // Kernels get the planes and how many to change: one for gray, three colour planes for
    // four-component formats, leaving the alpha plane untouched.
    const uint32_t bpc = m_imageFormat.bitsPerComponent, bpp = m_imageFormat.bitsPerPixel;
    vImage_Error status = kvImageNoError;
    if (bpc == 8 && bpp == 8 && kernels.planar8)
        status = kernels.planar8(m_imageChannels.data(), 1);
    else if (bpc == 32 && bpp == 32 && kernels.planarF)
        status = kernels.planarF(m_imageChannels.data(), 1);
    else if (bpc == 8 && bpp == 32 && kernels.planar8)
        status = kernels.planar8(m_imageChannels.data(), 3);
    else if (bpc == 32 && bpp == 128 && kernels.planarF)
        status = kernels.planarF(m_imageChannels.data(), 3);
    return status == kvImageNoError;
}

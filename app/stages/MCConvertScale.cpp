/*
 * Two resizing stages. MCConvertScale derives one uniform factor from the photo's full-size
 * dimensions under its mode and resamples to the rounded product. MCConvertScaleToSize scales to
 * fit or fill a box, then adds a coloured border or trims the overflow so the result is the box
 * size. For a bitmap read at reduced size, both compute the target from the full size, scale, then
 * restore full scale. Both rewrite the pixel size in the metadata after changing the bitmap.
 */
#include "app/stages/MCConvertScale.h"

#include "app/engine/bitmap/MCBitmap.h"

#include <cmath>

const QString MCConvertScale::kScaleModeKey = QStringLiteral("scaleMode");
const QString MCConvertScale::kScaleInPercentageKey = QStringLiteral("scaleInPercentage");
const QString MCConvertScale::kScaleToEdgeKey = QStringLiteral("scaleToEdge");
const QString MCConvertScale::kScaleToEdge2Key = QStringLiteral("scaleToEdge2");
const QString MCConvertScale::kScaleToMegapixelsKey = QStringLiteral("scaleToMegapixels");

const QString MCConvertScaleToSize::kScaleToSizeMethodKey = QStringLiteral("scaleToSizeMethod");
const QString MCConvertScaleToSize::kSide1Key = QStringLiteral("side1");
const QString MCConvertScaleToSize::kSide2Key = QStringLiteral("side2");
const QString MCConvertScaleToSize::kAnchorKey = QStringLiteral("anchor");
const QString MCConvertScaleToSize::kScaleToSizeBehaviorKey = QStringLiteral("scaleToSizeBehavior");
const QString MCConvertScaleToSize::kFillColorKey = QStringLiteral("fillColor");

namespace {

// A target size the bitmap can be scaled to: at least one pixel a side (NaN never is).
bool isUsableSize(const QSizeF &size)
{
    // This also rejects the 0×0 that an unknown mode or behaviour produces, and the infinities
    // that come from dividing by a zero dimension.
    return size.width() >= 1 && size.height() >= 1 && std::isfinite(size.width()) && std::isfinite(size.height());
}

QSizeF scaledSize(const QSizeF &size, double factor)
{
    // The factor applies to both sides, so the aspect ratio is kept up to rounding: 3000×2000 at
    // 0.5 gives 1500×1000, and 1001×1 at 0.5 gives 501×1.
    return QSizeF(std::round(size.width() * factor), std::round(size.height() * factor));
}

} // namespace

// ---------------------------------------------------------------- Scale

const MCStageParameters &MCConvertScale::parameters() const
{
    using T = MCStageParameterType;
    // Only scaleMode carries hashFactor and resizes here, and it has no range, so an out-of-table
    // mode can reach the switches below.
    static const MCStageParameters table = {
        {.name = kScaleModeKey, .type = T::Unsigned, .defaultValue = 0, .hashFactor = 1, .resizes = true},
        // The panel's steps: whole percents and pixels (edges by the hundred), megapixels by
        // the tenth.
        {.name = kScaleInPercentageKey, .type = T::Double, .defaultValue = 50.0, .minimum = 1.0, .maximum = 1000.0,
         .step = 1.0},
        {.name = kScaleToEdgeKey, .type = T::Double, .defaultValue = 2048.0, .minimum = 1.0, .maximum = 30000.0,
         .step = 100.0},
        {.name = kScaleToEdge2Key, .type = T::Double, .defaultValue = 2048.0, .minimum = 1.0, .maximum = 30000.0,
         .step = 100.0},
        {.name = kScaleToMegapixelsKey, .type = T::Double, .defaultValue = 5.0, .minimum = 0.1, .maximum = 1000.0,
         .step = 0.1},
    };
    return table;
}

bool MCConvertScale::parametersEqual(const MCConvertStage &other) const
{
    if (!parameterEquals(other, kScaleModeKey))
        return false;
    // Both stages share the mode at this point, so switching on this one's mode picks the fields
    // to compare; the two box modes need both edges.
    switch (scaleMode()) {
    case ByPercent:
        return parameterEquals(other, kScaleInPercentageKey);
    case LongerSide:
    case ShorterSide:
        return parameterEquals(other, kScaleToEdgeKey);
    case Megapixels:
        return parameterEquals(other, kScaleToMegapixelsKey);
    case FitTurningBox:
    case FitBox:
        return parameterEquals(other, kScaleToEdgeKey) && parameterEquals(other, kScaleToEdge2Key);
    default:
        return false;
    }
}

double MCConvertScale::scaleFactorForBitmapSize(const QSizeF &size, double scaleX, double scaleY) const
{
    const double W = size.width(), H = size.height();
    // Here w and h are the full-size dimensions: a 1000×750 preview at scale 0.25 stands for
    // 4000×3000. The factor is computed against those and later applied to the bitmap's own size.
    const double w = W / scaleX, h = H / scaleY;
    const double a = w / h;
    const double edge = scaleToEdge(), edge2 = scaleToEdge2();
    switch (scaleMode()) {
    case ByPercent:
        return scaleInPercentage() / 100.0;
    case LongerSide:
        // The side test uses the bitmap's W and H, while the division uses full-size w and h; a
        // square photo takes the h branch. For 4000×3000 with edge 2048 the factor is 0.512.
        return H < W ? edge / w : edge / h;
    case ShorterSide:
        return W < H ? edge / w : edge / h;
    case Megapixels:
        // Area grows with the square of the factor, so 5 MP on a 12 MP 4000×3000 photo gives
        // sqrt(5/12) ≈ 0.645, about 2582×1936.
        return std::sqrt(scaleToMegapixels() * 1000000.0 / (w * h));
    case FitTurningBox: {
        // For a portrait bitmap the box turns, putting edge along the height and edge2 along the
        // width.
        const double bw = H > W ? edge2 : edge;
        const double bh = H > W ? edge : edge2;
        // The two expressions reduce to bw/w and bh/h, so the smaller factor wins. 4000×2000 into
        // 2048×1536 has a = 2; since 2·1536 = 3072 > 2048, the factor is 2048/4000 = 0.512, giving
        // 2048×1024.
        if (a * bh > bw)
            return (bh - (bh - bw / a)) / h;
        return (bw - (bw - a * bh)) / w;
    }
    case FitBox:
        // The box never turns here, so edge is always the width. For 3000×4000 into 2048×1536,
        // 0.75·1536 = 1152 is not over 2048, so the factor is 1536/4000 = 0.384, giving 1152×1536.
        return a * edge2 > edge ? edge / w : edge2 / h;
    default:
        // The zero factor becomes a 0×0 target, which convertBitmap treats as a failure.
        return 0.0;
    }
}

QSizeF MCConvertScale::scaledImageSizeForBitmapSize(const QSizeF &size, double scaleX, double scaleY) const
{
    return scaledSize(size, scaleFactorForBitmapSize(size, scaleX, scaleY));
}

QSizeF MCConvertScale::imageSizeForSize(const QSizeF &size, quint64 &) const
{
    // A scale of 1 treats the given size as full size, and the orientation argument is left
    // untouched.
    return isActive() ? scaledImageSizeForBitmapSize(size, 1.0, 1.0) : size;
}

bool MCConvertScale::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *, MCError *error)
{
    if (!isActive())
        return true;
    if (!bitmap)
        return false;
    // The bitmap already has this stage's size, so only the flag is cleared and the metadata
    // updated.
    if (bitmap->isResampledForRun()) {
        // Already made at this stage's size while the photo was decoded.
        bitmap->setResampledForRun(false);
        MCStageGeometry::writePixelSize(metadata, *bitmap);
        return true;
    }
    // A photo read at reduced size for speed becomes exactly what the full-size photo would.
    const bool reduced = bitmap->isReducedForRun();
    // A reduced bitmap is sized from its full size at scale 1, so the target is the final
    // full-size result. Otherwise the bitmap's own size and scale give a target in proportion to
    // it.
    const QSizeF target = reduced ? scaledImageSizeForBitmapSize(MCStageGeometry::fullSizeOfBitmap(*bitmap), 1.0, 1.0)
                                  : scaledImageSizeForBitmapSize(bitmap->size(), bitmap->scaleX(), bitmap->scaleY());
    if (!isUsableSize(target))
        return false;
    if (!MCStageGeometry::scaleBitmap(*bitmap, target, error))
        return false;
    // This runs only after a successful scale; on failure the bitmap keeps its reduced state.
    if (reduced)
        bitmap->restoreFullScale();
    // The properties tell the new size, as after every other stage that changes it.
    MCStageGeometry::writePixelSize(metadata, *bitmap);
    return true;
}

// ---------------------------------------------------------------- Scale to Size

const MCStageParameters &MCConvertScaleToSize::parameters() const
{
    using T = MCStageParameterType;
    // Method, anchor and behaviour have no range, so the code below handles unknown values itself.
    // fillColor takes no part in hashing.
    static const MCStageParameters table = {
        {.name = kScaleToSizeMethodKey, .type = T::Unsigned, .defaultValue = 0, .hashFactor = 7},
        {.name = kSide1Key, .type = T::Unsigned, .defaultValue = 2048, .minimum = 1.0, .maximum = 30000.0,
         .hashFactor = 11},
        {.name = kSide2Key, .type = T::Unsigned, .defaultValue = 1536, .minimum = 1.0, .maximum = 30000.0,
         .hashFactor = 17},
        {.name = kAnchorKey, .type = T::Unsigned, .defaultValue = 0, .hashFactor = 19},
        {.name = kScaleToSizeBehaviorKey, .type = T::Unsigned, .defaultValue = 0, .hashFactor = 23, .resizes = true},
        {.name = kFillColorKey, .type = T::Color, .defaultValue = QColor(Qt::white)},
    };
    return table;
}

QSizeF MCConvertScaleToSize::scaledImageSizeForBitmapSize(const QSizeF &size, double scaleX, double scaleY) const
{
    const double W = size.width(), H = size.height();
    // These are full-size dimensions, as in MCConvertScale, while the result is applied to the
    // given size.
    const double w = W / scaleX, h = H / scaleY;
    const double a = w / h;
    double tw = double(side1()), th = double(side2());
    // With method 0 only portrait bitmaps swap the box; a square bitmap keeps side1 as its width.
    if (H > W && scaleToSizeMethod() == 0)
        std::swap(tw, th);
    double f = 0.0;
    switch (scaleToSizeBehavior()) {
    case 0: // fit
        // This reduces to the smaller of tw/w and th/h, so the photo fits inside the box. For
        // 4000×2000 into 2048×1536, 2·1536 > 2048 gives 2048/2/2000 = 0.512, so the target is
        // 2048×1024 and 512 rows of border follow.
        f = a * th > tw ? (th - (th - tw / a)) / h : (tw - (tw - a * th)) / w;
        break;
    case 1: // fill
        // This reduces to the larger of tw/w and th/h, so the photo covers the box. For 4000×2000,
        // 2048 is not over 3072, so f = 3072/4000 = 0.768, giving 3072×1536 with 1024 columns to
        // trim.
        f = tw > th * a ? tw / a / h : th * a / w;
        break;
    default:
        // Behaviours other than 0 and 1 give 0×0, which convertBitmap rejects before any border or
        // trim.
        return QSizeF(0, 0);
    }
    // A NaN factor, such as 0/0 from an empty size, also fails f > 0 and yields 0×0.
    return f > 0 ? scaledSize(size, f) : QSizeF(0, 0);
}

MCEdgeInsets MCConvertScaleToSize::boxInsetsForSize(const QSizeF &size, quint64 orientation, double scaleX,
                                                    double scaleY, bool border) const
{
    // The portrait test here uses the displayed size after orientation, whereas
    // scaledImageSizeForBitmapSize tests the stored W and H.
    const QSizeF displayed = MCStageGeometry::displaySize(size, orientation);
    const double dw = displayed.width(), dh = displayed.height();
    double bw = double(side1()), bh = double(side2());
    if (dh > dw && scaleToSizeMethod() == 0)
        std::swap(bw, bh);
    // When bordering, the excess is how far the box (times the scale) outgrows the image; when
    // trimming, it is how far the image outgrows the box. For the fill example, excessX is 3072 −
    // 2048 = 1024 and excessY is 0.
    const double excessX = border ? bw * scaleX - dw : dw - bw * scaleX;
    const double excessY = border ? bh * scaleY - dh : dh - bh * scaleY;
    MCEdgeInsets insets;
    // A side whose excess is zero or negative keeps zero insets. splitExcess divides a positive
    // excess between the two opposite sides.
    if (excessX > 0)
        std::tie(insets.left, insets.right) = MCStageGeometry::splitExcess(excessX);
    if (excessY > 0)
        std::tie(insets.top, insets.bottom) = MCStageGeometry::splitExcess(excessY);
    // The insets are built in displayed orientation, shifted by the anchor bits, then converted to
    // the stored bitmap's sides, where the border or trim is applied.
    return insetsForInsets(MCStageGeometry::anchoredInsets(insets, anchor()), orientation);
}

MCEdgeInsets MCConvertScaleToSize::outerBorderInsetsForSize(const QSizeF &size, quint64 orientation, double scaleX,
                                                            double scaleY) const
{
    return boxInsetsForSize(size, orientation, scaleX, scaleY, true);
}

MCEdgeInsets MCConvertScaleToSize::trimBorderInsetsForSize(const QSizeF &size, quint64 orientation, double scaleX,
                                                           double scaleY) const
{
    return boxInsetsForSize(size, orientation, scaleX, scaleY, false);
}

MCEdgeInsets MCConvertScaleToSize::insetsForInsets(const MCEdgeInsets &insets, quint64 orientation)
{
    return MCStageGeometry::storedInsets(insets, orientation);
}

QSizeF MCConvertScaleToSize::imageSizeForSize(const QSizeF &size, quint64 &) const
{
    if (!isActive())
        return size;
    // Both fitting with a border and filling with a trim end at exactly the box. The portrait test
    // uses the incoming size.
    const QSizeF box{double(side1()), double(side2())};
    return size.height() > size.width() && scaleToSizeMethod() == 0 ? box.transposed() : box;
}

bool MCConvertScaleToSize::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *, MCError *error)
{
    if (!isActive())
        return true;
    if (!bitmap)
        return false;
    // The orientation is read before scaling so that the insets follow the displayed layout.
    const quint64 orientation = MCStageGeometry::orientationOfMetadata(metadata);
    // A photo read at reduced size for speed becomes exactly what the full-size photo would.
    const bool reduced = bitmap->isReducedForRun();
    // A reduced bitmap is sized at full size, so scale 1 serves both the target and the insets
    // below.
    const double scaleX = reduced ? 1.0 : bitmap->scaleX(), scaleY = reduced ? 1.0 : bitmap->scaleY();
    const QSizeF target = scaledImageSizeForBitmapSize(
        reduced ? MCStageGeometry::fullSizeOfBitmap(*bitmap) : bitmap->size(), scaleX, scaleY);
    if (!isUsableSize(target))
        return false;
    if (!MCStageGeometry::scaleBitmap(*bitmap, target, error))
        return false;
    if (reduced)
        bitmap->restoreFullScale();
    // Only behaviour 0 gets this far besides 1, because other values already failed as a 0×0
    // target.
    const bool fill = scaleToSizeBehavior() == 1;
    const MCEdgeInsets insets = fill ? trimBorderInsetsForSize(target, orientation, scaleX, scaleY)
                                     : outerBorderInsetsForSize(target, orientation, scaleX, scaleY);
    // Insets under a whole pixel, such as leftovers from rounding, skip the border or trim, but
    // the pixel size is still written.
    if (MCStageGeometry::hasWholePixelInset(insets)) {
        const bool done = fill ? MCStageGeometry::trimBitmap(*bitmap, insets, error)
                               : MCStageGeometry::addBorderToBitmap(*bitmap, true, insets, fillColor(), error);
        if (!done)
            return false;
    }
    MCStageGeometry::writePixelSize(metadata, *bitmap);
    return true;
}

/*
 * Builds the parameter declarations the watermark stages use and the geometry they share: the
 * full-size photo's size, a drop shadow from an angle and a distance, and the orientation entry. A
 * watermark is rendered into a canvas before it is drawn. canvasSize grows the element by the tile
 * gap and the shadow, canvasFits checks that result against the image limits, and
 * failWithOversizedCanvas turns a size that does not fit into the stage's error.
 */
#include "app/stages/MCWatermarkStage.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/MCImageProperties.h"

#include <QCoreApplication>

#include <cmath>
#include <numbers>

namespace MCWatermarkStage {

MCStageParameter number(const QString &name, MCStageParameterType type, const QVariant &value, double minimum,
                        double maximum, std::optional<double> nilValue)
{
    return {.name = name, .type = type, .defaultValue = value, .minimum = minimum, .maximum = maximum,
            .nilValue = nilValue};
}

MCStageParameter stepped(MCStageParameter parameter, double step)
{
    parameter.step = step;
    return parameter;
}

MCStageParameter flag(const QString &name, bool value)
{
    return {.name = name, .type = MCStageParameterType::Bool, .defaultValue = value};
}

MCStageParameter foldedGroup(const QString &name, bool value)
{
    return {.name = name, .type = MCStageParameterType::Bool, .defaultValue = value, .compared = false,
            .observed = false, .resizes = true, .undoable = false};
}

QSizeF truncatedFullSize(const MCBitmap &bitmap)
{
    // A scale that is zero, negative or NaN counts as 1, so the bitmap's own size is used; a
    // 500×300 preview at scale 0.5 gives 1000×600.
    const double sx = bitmap.scaleX() > 0 ? bitmap.scaleX() : 1.0;
    const double sy = bitmap.scaleY() > 0 ? bitmap.scaleY() : 1.0;
    return QSizeF(std::trunc(bitmap.size().width() / sx), std::trunc(bitmap.size().height() / sy));
}

MCShadow shadow(const QColor &color, double blurPercent, double distancePercent, double angle, double base)
{
    // Degrees become radians, and cosine and sine split the distance into x and y. With
    // distancePercent 5 and base 200 the distance is 10, so angle 0 gives the offset (10, 0) and
    // angle 90 gives (0, 10); blurPercent 2 gives a radius of 4.
    const double a = angle * std::numbers::pi / 180.0;
    const double distance = distancePercent * base / 100.0;
    MCShadow result;
    result.shadowColor = color;
    result.shadowBlurRadius = blurPercent * base / 100.0;
    result.shadowOffset = QSizeF(std::cos(a) * distance, std::sin(a) * distance);
    return result;
}

quint64 orientation(const QVariantMap &metadata)
{
    bool ok = false;
    // Only a positive integer counts, so a missing, unreadable, zero or negative entry gives 0.
    const qint64 value = metadata.value(kCGImagePropertyOrientation).toLongLong(&ok);
    return ok && value > 0 ? quint64(value) : 0;
}

QSizeF canvasSize(const QSizeF &element, const std::optional<MCShadow> &shadow, const QPointF &gap)
{
    // The shadow adds its blur on both sides plus the absolute size of its offset on each axis. An
    // element of 100×40 with blur 3, offset (4, −5) and no gap gives 110×51.
    QSizeF size = element + QSizeF(gap.x(), gap.y());
    if (shadow) {
        const double blur = 2 * shadow->shadowBlurRadius;
        size += QSizeF(std::fabs(shadow->shadowOffset.width()) + blur, std::fabs(shadow->shadowOffset.height()) + blur);
    }
    return size;
}

bool canvasFits(const QSizeF &size)
{
    // One pixel more on each side for the rounding outward.
    const double width = std::ceil(size.width()) + 1, height = std::ceil(size.height()) + 1;
    // An infinite or NaN size stays infinite or NaN through ceil and is refused here. A finite
    // size of 99.2 becomes 101 before it is compared with the limits.
    if (!std::isfinite(width) || !std::isfinite(height))
        return false;
    const double side = double(CGImage::kMaximumSide);
    return width <= side && height <= side && width * height <= double(CGImage::kMaximumPixelCount);
}

bool failWithOversizedCanvas(const MCConvertStage &stage, const MCFile *file, const QSizeF &size, MCError *error)
{
    MCError failure = stage.stageFailureError(file);
    // A side that is not finite is shown as ∞, because it cannot be printed as a number.
    failure.setLocalizedFailureReason(
        QCoreApplication::translate("MCConvertStage", "The watermark needs %1 × %2 pixels, more than a picture may have.")
            .arg(std::isfinite(size.width()) ? QString::number(std::ceil(size.width()), 'f', 0) : QStringLiteral("∞"),
                 std::isfinite(size.height()) ? QString::number(std::ceil(size.height()), 'f', 0) : QStringLiteral("∞")));
    failure.setLocalizedRecoverySuggestion(QCoreApplication::translate(
        "MCConvertStage", "Make the watermark, its shadow or the space between its tiles smaller, and then try again."));
    return MCSetError(error, failure);
}

} // namespace MCWatermarkStage

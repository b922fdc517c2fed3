/*
 * Draws a filled rectangle on each bitmap, optionally stroked and with rounded corners. Length,
 * thickness and corner radius each choose a sizing rule: fixed pixels, or a percent of width,
 * height, longer side or shorter side. sizeOfKind applies that rule to the displayed size, which
 * displayedSize derives from the bitmap's pixel size, scale and orientation. parametersEqual
 * compares only the settings the current choices use, and hashMix mixes a few settings into a hash
 * part. convertBitmap uses no file and sets no error itself.
 */
#include "app/stages/MCConvertWatermarkRect.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/stages/MCWatermarkStage.h"

#include <algorithm>
#include <cmath>

// Each key names one parameter in the table below and is the name parametersEqual passes to
// parameterEquals.
const QString MCConvertWatermarkRect::kRectPositionMaskKey = QStringLiteral("rectPositionMask");
const QString MCConvertWatermarkRect::kRectOffsetXCalculatesInPercentKey = QStringLiteral("rectOffsetXCalculatesInPercent");
const QString MCConvertWatermarkRect::kRectOffsetXInPercentKey = QStringLiteral("rectOffsetXInPercent");
const QString MCConvertWatermarkRect::kRectOffsetXInPixelsKey = QStringLiteral("rectOffsetXInPixels");
const QString MCConvertWatermarkRect::kRectOffsetYCalculatesInPercentKey = QStringLiteral("rectOffsetYCalculatesInPercent");
const QString MCConvertWatermarkRect::kRectOffsetYInPercentKey = QStringLiteral("rectOffsetYInPercent");
const QString MCConvertWatermarkRect::kRectOffsetYInPixelsKey = QStringLiteral("rectOffsetYInPixels");
const QString MCConvertWatermarkRect::kRectRotationKey = QStringLiteral("rectRotation");
const QString MCConvertWatermarkRect::kRectLengthValueKey = QStringLiteral("rectLengthValue");
const QString MCConvertWatermarkRect::kRectLengthFixedKey = QStringLiteral("rectLengthFixed");
const QString MCConvertWatermarkRect::kRectLengthInPercentKey = QStringLiteral("rectLengthInPercent");
const QString MCConvertWatermarkRect::kRectThicknessValueKey = QStringLiteral("rectThicknessValue");
const QString MCConvertWatermarkRect::kRectThicknessFixedKey = QStringLiteral("rectThicknessFixed");
const QString MCConvertWatermarkRect::kRectThicknessInPercentKey = QStringLiteral("rectThicknessInPercent");
const QString MCConvertWatermarkRect::kFillColorKey = QStringLiteral("fillColor");
const QString MCConvertWatermarkRect::kHasStrokeKey = QStringLiteral("hasStroke");
const QString MCConvertWatermarkRect::kStrokeThicknessKey = QStringLiteral("strokeThickness");
const QString MCConvertWatermarkRect::kStrokeColorKey = QStringLiteral("strokeColor");
const QString MCConvertWatermarkRect::kIsRoundedKey = QStringLiteral("isRounded");
const QString MCConvertWatermarkRect::kRectRadiusValueKey = QStringLiteral("rectRadiusValue");
const QString MCConvertWatermarkRect::kRectRadiusFixedKey = QStringLiteral("rectRadiusFixed");
const QString MCConvertWatermarkRect::kRectRadiusInPercentKey = QStringLiteral("rectRadiusInPercent");
const QString MCConvertWatermarkRect::kOpacityKey = QStringLiteral("opacity");
const QString MCConvertWatermarkRect::kCollapsedPositionGroupKey = QStringLiteral("collapsedPositionGroup");
const QString MCConvertWatermarkRect::kCollapsedStrokeGroupKey = QStringLiteral("collapsedStrokeGroup");
const QString MCConvertWatermarkRect::kCollapsedRoundedGroupKey = QStringLiteral("collapsedRoundedGroup");
const QString MCConvertWatermarkRect::kCollapsedOpacityGroupKey = QStringLiteral("collapsedOpacityGroup");

namespace {

using T = MCStageParameterType;
using MCWatermarkStage::flag;
using MCWatermarkStage::foldedGroup;
using MCWatermarkStage::number;
using MCWatermarkStage::stepped;

// A size of the kind's rule; `other` for a kind outside 0 to 4.
double sizeOfKind(quint64 kind, double fixed, double percent, const QSizeF &displayed, double other)
{
    // Percent rules measure against the displayed sides. For example, with 4000 × 3000 displayed,
    // PercentOfShorterSide at 10 gives 10 × 3000 / 100 = 300, and PercentOfLongerSide at 10 gives
    // 400.
    const double d = displayed.width(), e = displayed.height();
    switch (kind) {
    case MCConvertWatermarkRect::FixedPixels:
        return fixed;
    case MCConvertWatermarkRect::PercentOfWidth:
        return percent * d / 100.0;
    case MCConvertWatermarkRect::PercentOfHeight:
        return percent * e / 100.0;
    case MCConvertWatermarkRect::PercentOfLongerSide:
        return percent * std::max(d, e) / 100.0;
    case MCConvertWatermarkRect::PercentOfShorterSide:
        return percent * std::min(d, e) / 100.0;
    default:
        return other;
    }
}

} // namespace

// The table is a function-local static, so it is built once and every instance returns the same
// object.
const MCStageParameters &MCConvertWatermarkRect::parameters() const
{
    static const MCStageParameters table = {
        {.name = kRectPositionMaskKey, .type = T::Unsigned, .defaultValue = quint64(8)},
        flag(kRectOffsetXCalculatesInPercentKey, false),
        stepped(number(kRectOffsetXInPercentKey, T::Double, 0.0, -100, 100, 0.0), 1),
        stepped(number(kRectOffsetXInPixelsKey, T::Double, 0.0, -10000, 10000, 0.0), 10),
        flag(kRectOffsetYCalculatesInPercentKey, false),
        stepped(number(kRectOffsetYInPercentKey, T::Double, 0.0, -100, 100, 0.0), 1),
        stepped(number(kRectOffsetYInPixelsKey, T::Double, 0.0, -10000, 10000, 0.0), 10),
        stepped(number(kRectRotationKey, T::Double, 0.0, 0, 359), 1),
        {.name = kRectLengthValueKey, .type = T::Unsigned, .defaultValue = quint64(PercentOfWidth)},
        stepped(number(kRectLengthFixedKey, T::Double, 250.0, 1, 30000), 10),
        stepped(number(kRectLengthInPercentKey, T::Double, 100.0, 0.1, 100), 1),
        {.name = kRectThicknessValueKey, .type = T::Unsigned, .defaultValue = quint64(PercentOfShorterSide)},
        stepped(number(kRectThicknessFixedKey, T::Double, 250.0, 1, 30000), 10),
        stepped(number(kRectThicknessInPercentKey, T::Double, 10.0, 0.1, 100), 1),
        {.name = kFillColorKey, .type = T::Color, .defaultValue = QColor::fromRgbF(0, 0, 0, 0.5f)},
        flag(kHasStrokeKey, false),
        stepped(number(kStrokeThicknessKey, T::Double, 10.0, 1, 1000), 1),
        {.name = kStrokeColorKey, .type = T::Color, .defaultValue = QColor(Qt::white)},
        flag(kIsRoundedKey, false),
        {.name = kRectRadiusValueKey, .type = T::Unsigned, .defaultValue = quint64(FixedPixels)},
        stepped(number(kRectRadiusFixedKey, T::Double, 50.0, 0, 30000), 10),
        stepped(number(kRectRadiusInPercentKey, T::Double, 2.0, 0, 100), 0.1),
        // A fraction 0..1; the limits are those of the panel's percent field.
        stepped(number(kOpacityKey, T::Double, 1.0, 0, 100), 1),
        foldedGroup(kCollapsedPositionGroupKey, true),
        foldedGroup(kCollapsedStrokeGroupKey, true),
        foldedGroup(kCollapsedRoundedGroupKey, true),
        foldedGroup(kCollapsedOpacityGroupKey, false),
    };
    return table;
}

// The fill colour is always compared. Length and thickness each compare exactly one of their fixed
// or percent values, according to their rule. The X offset flag picks the unit compared for both
// axes.
bool MCConvertWatermarkRect::parametersEqual(const MCConvertStage &other) const
{
    QStringList keys = {kRectPositionMaskKey, kRectOffsetXCalculatesInPercentKey, kRectOffsetYCalculatesInPercentKey,
                        kRectRotationKey,     kRectLengthValueKey,                kRectThicknessValueKey,
                        kOpacityKey,          kHasStrokeKey,                      kIsRoundedKey,
                        kFillColorKey};
    keys << (rectLengthValue() != FixedPixels ? kRectLengthInPercentKey : kRectLengthFixedKey);
    keys << (rectThicknessValue() != FixedPixels ? kRectThicknessInPercentKey : kRectThicknessFixedKey);
    if (rectOffsetXCalculatesInPercent())
        keys << kRectOffsetXInPercentKey << kRectOffsetYInPercentKey;
    else
        keys << kRectOffsetXInPixelsKey << kRectOffsetYInPixelsKey;
    // Stroke colour and thickness matter only while a stroke is drawn.
    if (hasStroke())
        keys << kStrokeColorKey << kStrokeThicknessKey;
    // The radius rule and its chosen value matter only for rounded corners.
    if (isRounded())
        keys << kRectRadiusValueKey << (rectRadiusValue() != FixedPixels ? kRectRadiusInPercentKey : kRectRadiusFixedKey);
    return std::all_of(keys.begin(), keys.end(), [&](const QString &key) { return parameterEquals(other, key); });
}

// Opacity is folded in as a whole percent, so 0.75 becomes 75 and contributes 75 × 11 = 825. Zero,
// negative, NaN and huge values all become 0, which keeps the conversion to quint64 in range.
quint64 MCConvertWatermarkRect::hashMix() const
{
    const double percent = std::trunc(opacity() * 100.0);
    const quint64 opacityPart = percent > 0 && percent < 1e18 ? quint64(percent) : 0;
    return (rectLengthValue() * 17) ^ (rectPositionMask() * 7) ^ (opacityPart * 11);
}

// Pixel sides are divided by the bitmap's scale, with a non-positive scale treated as 1, and then
// rounded. For example, 6000 × 4000 at scale 2 gives 3000 × 2000. When
// bitmapRotationFromOrientation answers 1 or 3, the sides are swapped to 2000 × 3000, so percent
// rules measure the photo as it is shown.
QSizeF MCConvertWatermarkRect::displayedSize(const MCBitmap &bitmap, quint64 orientation)
{
    const double sx = bitmap.scaleX() > 0 ? bitmap.scaleX() : 1.0;
    const double sy = bitmap.scaleY() > 0 ? bitmap.scaleY() : 1.0;
    const double width = std::round(bitmap.size().width() / sx), height = std::round(bitmap.size().height() / sy);
    const quint64 turns = MCBitmap::bitmapRotationFromOrientation(orientation);
    return turns == 1 || turns == 3 ? QSizeF(height, width) : QSizeF(width, height);
}

// A length or thickness rule outside the five known kinds gives a side of 0.
QSizeF MCConvertWatermarkRect::rectSizeForPhoto(const QSizeF &displayed) const
{
    return QSizeF(sizeOfKind(rectLengthValue(), rectLengthFixed(), rectLengthInPercent(), displayed, 0.0),
                  sizeOfKind(rectThicknessValue(), rectThicknessFixed(), rectThicknessInPercent(), displayed, 0.0));
}

// Corners without rounding get radius 0. An unknown radius rule falls back to the fixed radius
// rather than to 0, unlike length and thickness.
double MCConvertWatermarkRect::radiusForPhoto(const QSizeF &displayed) const
{
    if (!isRounded())
        return 0.0;
    return sizeOfKind(rectRadiusValue(), rectRadiusFixed(), rectRadiusInPercent(), displayed, rectRadiusFixed());
}

// An inactive stage succeeds without drawing; a missing bitmap fails without setting an error.
bool MCConvertWatermarkRect::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *, MCError *)
{
    if (!isActive())
        return true;
    if (!bitmap)
        return false;
    // The orientation is read once and used both for measuring the displayed size and for drawing,
    // so sizes and placement agree.
    const quint64 orientation = MCWatermarkStage::orientation(metadata);
    const QSizeF displayed = displayedSize(*bitmap, orientation);
    using MCWatermarkStage::length;
    const QPointF offset(
        length(rectOffsetXCalculatesInPercent(), rectOffsetXInPercent(), rectOffsetXInPixels(), displayed.width()),
        length(rectOffsetYCalculatesInPercent(), rectOffsetYInPercent(), rectOffsetYInPixels(), displayed.height()));
    // The stroke colour is passed only when a stroke is on. strokeThickness is passed either way.
    std::optional<QColor> stroke;
    if (hasStroke())
        stroke = strokeColor();
    return bitmap->drawRectWithSize(rectSizeForPhoto(displayed), fillColor(), opacity(), rectPositionMask(), offset,
                                    rectRotation(), radiusForPhoto(displayed), stroke, strokeThickness(), orientation);
}

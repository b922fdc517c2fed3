/*
 * Defines the Add Border stage, which gives each side's width either in pixels or in percent,
 * along with a position (Outer or not) and a colour. borderInsetsForOrientation turns the sides of
 * the chosen unit into insets through MCStageGeometry. Both imageSizeForSize and convertBitmap
 * build on those insets, so the size a preview predicts and the bitmap a run produces come from
 * the same numbers. parametersEqual and hashMix look only at the sides of the unit in use, so
 * edits to the other unit's sides leave them unchanged.
 */
#include "app/stages/MCConvertBorder.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "platform/graphics/CGImage.h"

#include <algorithm>
#include <cmath>

const QString MCConvertAddBorder::kAddsInPercentKey = QStringLiteral("addsInPercent");
const QString MCConvertAddBorder::kBorderPositionKey = QStringLiteral("borderPosition");
const QString MCConvertAddBorder::kBorderColorKey = QStringLiteral("borderColor");
const QString MCConvertAddBorder::kBorderLeftInPixelsKey = QStringLiteral("borderLeftInPixels");
const QString MCConvertAddBorder::kBorderRightInPixelsKey = QStringLiteral("borderRightInPixels");
const QString MCConvertAddBorder::kBorderTopInPixelsKey = QStringLiteral("borderTopInPixels");
const QString MCConvertAddBorder::kBorderBottomInPixelsKey = QStringLiteral("borderBottomInPixels");
const QString MCConvertAddBorder::kBorderLeftInPercentKey = QStringLiteral("borderLeftInPercent");
const QString MCConvertAddBorder::kBorderRightInPercentKey = QStringLiteral("borderRightInPercent");
const QString MCConvertAddBorder::kBorderTopInPercentKey = QStringLiteral("borderTopInPercent");
const QString MCConvertAddBorder::kBorderBottomInPercentKey = QStringLiteral("borderBottomInPercent");

const MCStageParameters &MCConvertAddBorder::parameters() const
{
    using T = MCStageParameterType;
    // In the order reset restores them: unit, position, pixel sides, percent sides, colour.
    static const MCStageParameters table = {
        {.name = kAddsInPercentKey, .type = T::Bool, .defaultValue = false},
        {.name = kBorderPositionKey, .type = T::Unsigned, .defaultValue = 0},
        {.name = kBorderLeftInPixelsKey, .type = T::Unsigned, .defaultValue = 20, .minimum = 0.0, .maximum = 10000.0},
        {.name = kBorderRightInPixelsKey, .type = T::Unsigned, .defaultValue = 20, .minimum = 0.0, .maximum = 10000.0},
        {.name = kBorderTopInPixelsKey, .type = T::Unsigned, .defaultValue = 20, .minimum = 0.0, .maximum = 10000.0},
        {.name = kBorderBottomInPixelsKey, .type = T::Unsigned, .defaultValue = 20, .minimum = 0.0, .maximum = 10000.0},
        {.name = kBorderLeftInPercentKey, .type = T::Double, .defaultValue = 2.0, .minimum = 0.0, .maximum = 100.0, .step = 0.5},
        {.name = kBorderRightInPercentKey, .type = T::Double, .defaultValue = 2.0, .minimum = 0.0, .maximum = 100.0, .step = 0.5},
        {.name = kBorderTopInPercentKey, .type = T::Double, .defaultValue = 2.0, .minimum = 0.0, .maximum = 100.0, .step = 0.5},
        {.name = kBorderBottomInPercentKey, .type = T::Double, .defaultValue = 2.0, .minimum = 0.0, .maximum = 100.0, .step = 0.5},
        {.name = kBorderColorKey, .type = T::Color, .defaultValue = QColor(Qt::white)},
    };
    return table;
}

// Returns the percent sides when addsInPercent is on and the pixel sides otherwise, in left,
// right, top, bottom order in both cases.
QStringList MCConvertAddBorder::chosenSideKeys() const
{
    if (addsInPercent())
        return {kBorderLeftInPercentKey, kBorderRightInPercentKey, kBorderTopInPercentKey, kBorderBottomInPercentKey};
    return {kBorderLeftInPixelsKey, kBorderRightInPixelsKey, kBorderTopInPixelsKey, kBorderBottomInPixelsKey};
}

// Two stages are equal when their unit, position, colour and the four sides of this stage's unit
// match; the sides of the unused unit are never compared.
bool MCConvertAddBorder::parametersEqual(const MCConvertStage &other) const
{
    QStringList keys = chosenSideKeys();
    keys << kAddsInPercentKey << kBorderPositionKey << kBorderColorKey;
    return std::all_of(keys.begin(), keys.end(), [&](const QString &key) { return parameterEquals(other, key); });
}

// Pixel sides enter the mix only in pixel mode, and percent sides and the colour never do.
// Example: pixel mode, position 0 and 20 on every side give 0 ^ 220 ^ 340 ^ 380 ^ 460 = 312.
quint64 MCConvertAddBorder::hashMix() const
{
    quint64 mix = (5 * quint64(addsInPercent())) ^ (7 * borderPosition());
    if (!addsInPercent())
        mix ^= (11 * borderLeftInPixels()) ^ (17 * borderRightInPixels()) ^ (19 * borderTopInPixels()) ^
               (23 * borderBottomInPixels());
    return mix;
}

// The position is stored as a bool, so 0 is written as false and any other value as true.
QVariant MCConvertAddBorder::encodeParameter(const MCStageParameter &parameter, const QVariant &value) const
{
    if (parameter.name == kBorderPositionKey)
        return QVariant(value.toULongLong() != 0);
    return MCConvertStage::encodeParameter(parameter, value);
}

MCEdgeInsets MCConvertAddBorder::borderInsetsForOrientation(quint64 orientation, const QSizeF &size) const
{
    if (addsInPercent())
        return MCStageGeometry::placedSideInsets(borderLeftInPercent(), borderRightInPercent(), borderTopInPercent(),
                                                 borderBottomInPercent(), orientation, true, size);
    return MCStageGeometry::placedSideInsets(double(borderLeftInPixels()), double(borderRightInPixels()),
                                             double(borderTopInPixels()), double(borderBottomInPixels()),
                                             orientation, false, size);
}

// Only an active Outer border changes the size; any other position returns the size as given. If
// the insets come back as 20 on each side, 1000×800 becomes 1040×840.
QSizeF MCConvertAddBorder::imageSizeForSize(const QSizeF &size, quint64 &orientation) const
{
    if (!isActive() || borderPosition() != Outer)
        return size;
    const MCEdgeInsets insets = borderInsetsForOrientation(orientation, size);
    return QSizeF(size.width() + insets.left + insets.right, size.height() + insets.top + insets.bottom);
}

// An inactive stage passes the bitmap through untouched and succeeds. A null bitmap fails. When
// bitmapInsets yields no insets, nothing is drawn and the stage still succeeds.
bool MCConvertAddBorder::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *, MCError *error)
{
    if (!isActive())
        return true;
    if (!bitmap)
        return false;
    // bitmapInsets calls the lambda with an orientation and size, so the insets are worked out the
    // same way as for imageSizeForSize.
    const auto scaled = MCStageGeometry::bitmapInsets(
        *bitmap, metadata, [this](quint64 orientation, const QSizeF &size) { return borderInsetsForOrientation(orientation, size); });
    if (!scaled)
        return true;
    const MCEdgeInsets &insets = *scaled;
    // A side wider than any picture may be (a hand-edited preset's 10^12 pixels) is refused,
    // not drawn as a border that covers the whole photo.
    for (double side : {insets.left, insets.right, insets.top, insets.bottom}) {
        // The test is written as a negated <= so that a NaN side, which fails every comparison, is
        // refused as well.
        if (!(std::fabs(side) <= double(CGImage::kMaximumSide)))
            return false; // the run reports the stage's error
    }
    const bool outer = borderPosition() == Outer;
    if (!MCStageGeometry::addBorderToBitmap(*bitmap, outer, insets, borderColor(), error))
        return false;
    // An Outer border has just enlarged the bitmap, so the pixel size in the metadata is rewritten
    // to match it.
    if (outer)
        MCStageGeometry::writePixelSize(metadata, *bitmap);
    return true;
}

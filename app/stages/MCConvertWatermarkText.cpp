/*
 * Draws text built from tokens on each bitmap. The tokens are stored through
 * MCWatermarkText::storedElements, read back with elementsFromStored, and expanded for each bitmap
 * by compoundTextForBitmap. installedFontFamily and fontWithFamily resolve an installed font, and
 * textAttributesWithSize adds the colour, alignment and an outline scaled to the point size.
 * fontSizeForText either keeps the fixed size or fits the text's height to a percent of a photo
 * side. convertBitmap then refuses oversized results and hands the styled string to the bitmap.
 * The BoundsToGlyphs user setting is passed to the final measuring and to the drawing.
 */
#include "app/stages/MCConvertWatermarkText.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/stages/MCWatermarkStage.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/graphics/CGImage.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <limits>

// The name of a user setting, read afresh on every convertBitmap call, not a stage parameter.
const QString MCConvertWatermarkText::kBoundsToGlyphsSettingKey = QStringLiteral("BoundsToGlyphs");

// Each key names one parameter in the table below and is the name used by parameterEquals and the
// encode and decode overrides.
const QString MCConvertWatermarkText::kTokensKey = QStringLiteral("tokens");
const QString MCConvertWatermarkText::kTextPositionMaskKey = QStringLiteral("textPositionMask");
const QString MCConvertWatermarkText::kTextOffsetXCalculatesInPercentKey = QStringLiteral("textOffsetXCalculatesInPercent");
const QString MCConvertWatermarkText::kTextOffsetXInPercentKey = QStringLiteral("textOffsetXInPercent");
const QString MCConvertWatermarkText::kTextOffsetXInPixelsKey = QStringLiteral("textOffsetXInPixels");
const QString MCConvertWatermarkText::kTextOffsetYCalculatesInPercentKey = QStringLiteral("textOffsetYCalculatesInPercent");
const QString MCConvertWatermarkText::kTextOffsetYInPercentKey = QStringLiteral("textOffsetYInPercent");
const QString MCConvertWatermarkText::kTextOffsetYInPixelsKey = QStringLiteral("textOffsetYInPixels");
const QString MCConvertWatermarkText::kTextRotationKey = QStringLiteral("textRotation");
const QString MCConvertWatermarkText::kFontFamilyNameKey = QStringLiteral("fontFamilyName");
const QString MCConvertWatermarkText::kFontTypefaceKey = QStringLiteral("fontTypeface");
const QString MCConvertWatermarkText::kFontSizeMethodKey = QStringLiteral("fontSizeMethod");
const QString MCConvertWatermarkText::kFontSizeFixedKey = QStringLiteral("fontSizeFixed");
const QString MCConvertWatermarkText::kFontSizeInPercentKey = QStringLiteral("fontSizeInPercent");
const QString MCConvertWatermarkText::kColorKey = QStringLiteral("color");
const QString MCConvertWatermarkText::kTextAlignmentKey = QStringLiteral("textAlignment");
const QString MCConvertWatermarkText::kHasOutlineKey = QStringLiteral("hasOutline");
const QString MCConvertWatermarkText::kOutlineWidthKey = QStringLiteral("outlineWidth");
const QString MCConvertWatermarkText::kOutlineColorKey = QStringLiteral("outlineColor");
const QString MCConvertWatermarkText::kCollapsedOutlineGroupKey = QStringLiteral("collapsedOutlineGroup");

namespace {

using T = MCStageParameterType;
using MCWatermarkStage::flag;
using MCWatermarkStage::number;
using MCWatermarkStage::stepped;

// The size the relative methods measure the text at before fitting it.
constexpr double kMeasuringSize = 96.0;

} // namespace

// The table is a function-local static, built once and shared. The default text is a single
// capture-date token. Three entries carry a hashFactor, which the other two stages do not use in
// their tables.
const MCStageParameters &MCConvertWatermarkText::parameters() const
{
    static const MCStageParameters table = {
        {.name = kTokensKey, .type = T::Custom,
         .defaultValue = QVariantList{MCWatermarkText::element(MCWatermarkTextToken::itemWithKind(
             MCWatermarkTextTokenKindCaptureDate, {{kMCWatermarkDateFormatIDKey, 1}, {kMCWatermarkTimeFormatIDKey, 0}}))},
         .storedKind = MCPropertyListKind::Array},
        {.name = kTextPositionMaskKey, .type = T::Unsigned, .defaultValue = quint64(10), .hashFactor = 11},
        flag(kTextOffsetXCalculatesInPercentKey, true),
        stepped(number(kTextOffsetXInPercentKey, T::Double, 2.0, -100, 100, 0.0), 1),
        stepped(number(kTextOffsetXInPixelsKey, T::Double, 20.0, -10000, 10000, 0.0), 10),
        flag(kTextOffsetYCalculatesInPercentKey, true),
        stepped(number(kTextOffsetYInPercentKey, T::Double, 2.0, -100, 100, 0.0), 1),
        stepped(number(kTextOffsetYInPixelsKey, T::Double, 20.0, -10000, 10000, 0.0), 10),
        stepped(number(kTextRotationKey, T::Double, 0.0, 0, 359), 1),
        flag(kTilesKey, false),
        flag(kTileOffsetXCalculatesInPercentKey, true),
        stepped(number(kTileOffsetXInPercentKey, T::Double, 2.0, 0, 100), 1),
        stepped(number(kTileOffsetXInPixelsKey, T::Double, 20.0, 0, 10000), 10),
        flag(kTileOffsetYCalculatesInPercentKey, true),
        stepped(number(kTileOffsetYInPercentKey, T::Double, 2.0, 0, 100), 1),
        stepped(number(kTileOffsetYInPixelsKey, T::Double, 20.0, 0, 10000), 10),
        {.name = kFontFamilyNameKey, .type = T::String, .defaultValue = QStringLiteral("Helvetica")},
        {.name = kFontTypefaceKey, .type = T::String, .defaultValue = QString()},
        {.name = kFontSizeMethodKey, .type = T::Unsigned, .defaultValue = quint64(PercentOfShorterSide),
         .hashFactor = 17},
        stepped(number(kFontSizeFixedKey, T::Double, 96.0, 8, 10000), 1),
        stepped(number(kFontSizeInPercentKey, T::Double, 7.0, 0.5, 200), 1),
        {.name = kColorKey, .type = T::Color, .defaultValue = QColor(Qt::white)},
        {.name = kTextAlignmentKey, .type = T::Unsigned, .defaultValue = quint64(0), .hashFactor = 7},
        flag(kHasOutlineKey, false),
        stepped(number(kOutlineWidthKey, T::Double, 3.0, 0, 100), 0.1),
        {.name = kOutlineColorKey, .type = T::Color, .defaultValue = QColor(Qt::black)},
        flag(kHasShadowKey, true),
        {.name = kShadowColorKey, .type = T::Color, .defaultValue = QColor::fromRgbF(0, 0, 0, 0.75f)},
        stepped(number(kShadowBlurKey, T::Double, 3.0, 0, 100), 0.1),
        stepped(number(kShadowDistanceKey, T::Double, 4.0, 0, 100), 0.1),
        stepped(number(kShadowAngleKey, T::Double, 300.0, 0, 359), 1),
        // A fraction 0..1; the limits are those of the panel's percent field.
        stepped(number(kOpacityKey, T::Double, 0.75, 0, 100), 1),
        MCWatermarkStage::foldedGroup(kCollapsedPositionGroupKey, false),
        MCWatermarkStage::foldedGroup(kCollapsedOpacityGroupKey, false),
        MCWatermarkStage::foldedGroup(kCollapsedOutlineGroupKey, true),
        MCWatermarkStage::foldedGroup(kCollapsedShadowGroupKey, true),
        MCWatermarkStage::foldedGroup(kCollapsedTileGroupKey, true),
    };
    return table;
}

// Tokens, font family, typeface and colour are always compared. The size value compared follows
// the method, and the X offset flag picks the unit for both axes. The outline width is always
// compared, but the outline colour only while an outline is on.
bool MCConvertWatermarkText::parametersEqual(const MCConvertStage &other) const
{
    QStringList keys = {kTextAlignmentKey,  kTextPositionMaskKey, kTextRotationKey,
                        kFontSizeMethodKey, kOpacityKey,          kHasOutlineKey,
                        kOutlineWidthKey,   kTilesKey,            kTextOffsetXCalculatesInPercentKey,
                        kTextOffsetYCalculatesInPercentKey,       kHasShadowKey,
                        kShadowBlurKey,     kShadowDistanceKey,   kShadowAngleKey,
                        kFontFamilyNameKey, kFontTypefaceKey,     kColorKey,
                        kTokensKey};
    keys << (fontSizeMethod() != FixedSize ? kFontSizeInPercentKey : kFontSizeFixedKey);
    if (textOffsetXCalculatesInPercent())
        keys << kTextOffsetXInPercentKey << kTextOffsetYInPercentKey;
    else
        keys << kTextOffsetXInPixelsKey << kTextOffsetYInPixelsKey;
    // Tile gaps count only while tiling is on.
    if (tiles()) {
        if (tileOffsetXCalculatesInPercent())
            keys << kTileOffsetXInPercentKey << kTileOffsetYInPercentKey;
        else
            keys << kTileOffsetXInPixelsKey << kTileOffsetYInPixelsKey;
    }
    if (hasOutline())
        keys << kOutlineColorKey;
    if (hasShadow())
        keys << kShadowColorKey;
    return std::all_of(keys.begin(), keys.end(), [&](const QString &key) { return parameterEquals(other, key); });
}

// Tokens go through MCWatermarkText's stored form; every other parameter uses the base encoding.
QVariant MCConvertWatermarkText::encodeParameter(const MCStageParameter &parameter, const QVariant &value) const
{
    if (parameter.name == kTokensKey)
        return MCWatermarkText::storedElements(value.toList());
    return MCConvertStage::encodeParameter(parameter, value);
}

std::optional<QVariant> MCConvertWatermarkText::decodeParameter(const MCStageParameter &parameter,
                                                                const QVariant &stored) const
{
    if (parameter.name != kTokensKey)
        return MCConvertStage::decodeParameter(parameter, stored);
    // Both a variant list and a string list are accepted, and either is converted with toList
    // before the elements are rebuilt.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return std::nullopt; // no text stored: the default stays
    return QVariant(MCWatermarkText::elementsFromStored(stored.toList()));
}

// The text is rebuilt for every bitmap, because it is computed from that bitmap, its metadata and
// its file.
QString MCConvertWatermarkText::compoundTextForBitmap(const MCBitmap *bitmap, const QVariantMap &metadata,
                                                      const MCFile *file) const
{
    return MCWatermarkText::compoundText(tokens(), bitmap, metadata, file);
}

// Three steps are tried in order: the family itself, then the font matcher's substitute if that
// one is installed, then the system's general font. An empty family goes straight to the last
// step.
QString MCConvertWatermarkText::installedFontFamily(const QString &family)
{
    if (!family.isEmpty()) {
        if (QFontDatabase::hasFamily(family))
            return family;
        // A family the system lacks (the default "Helvetica", a preset from another machine):
        // the closest family the font matcher finds among those installed.
        const QString matched = QFontInfo(QFont(family)).family();
        if (!matched.isEmpty() && QFontDatabase::hasFamily(matched))
            return matched;
    }
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

// A typeface is applied only when the installed family lists that style. The 12 passed to
// QFontDatabase::font is replaced whenever the requested size is positive and finite. Otherwise a
// matched typeface keeps 12 and an unmatched one keeps QFont's default size.
QFont MCConvertWatermarkText::fontWithFamily(const QString &family, const QString &typeface, double size)
{
    const QString installed = installedFontFamily(family);
    QFont font(installed);
    if (!typeface.isEmpty() && QFontDatabase::styles(installed).contains(typeface))
        font = QFontDatabase::font(installed, typeface, 12);
    if (size > 0 && std::isfinite(size))
        font.setPointSizeF(size);
    return font;
}

// Invalid colours fall back to black.
MCTextAttributes MCConvertWatermarkText::textAttributesWithSize(double size) const
{
    MCTextAttributes attributes;
    attributes.font = fontWithFamily(fontFamilyName(), fontTypeface(), size);
    const QColor letters = color();
    attributes.foregroundColor = letters.isValid() ? letters : QColor(Qt::black);
    MCParagraphStyle paragraph;
    paragraph.alignment = textAlignment();
    attributes.paragraphStyle = paragraph;
    if (hasOutline()) {
        // The outline width is a percent of the point size. For example, an outline of 3 at 96
        // points gives a stroke width of 3 × 96 / 100 = 2.88.
        attributes.strokeWidth = outlineWidth() * size / 100.0;
        const QColor outline = outlineColor();
        attributes.strokeColor = outline.isValid() ? outline : QColor(Qt::black);
    }
    return attributes;
}

// Returns 0 when there is nothing to draw, the fixed size for FixedSize, and otherwise the fitted
// size. A non-positive or non-finite fixed size also gives 0.
double MCConvertWatermarkText::fontSizeForText(const QString &text, const MCBitmap &bitmap, bool boundsToGlyphs) const
{
    // A method the panel never offers (a hand-edited preset) is the default, not a size of 0.
    const quint64 method = std::min<quint64>(fontSizeMethod(), PercentOfShorterSide);
    // The percent methods first measure at kMeasuringSize and then fit from there. FixedSize
    // measures at its own size.
    const double base = method == FixedSize ? fontSizeFixed() : kMeasuringSize;
    if (!(base > 0) || !std::isfinite(base))
        return 0;
    // A size beyond any picture is answered unmeasured; the caller refuses it.
    if (base > double(CGImage::kMaximumSide))
        return base;
    const MCTextAttributes attributes = textAttributesWithSize(base);
    MCAttributedString measured;
    measured.append(text, attributes);
    // Text of blanks and line breaks only has no ink: nothing to fit, place or draw (its
    // typographic box alone would still have a height).
    if (!(bitmap.boundsOfText(measured, true).height() > 0))
        return 0;
    if (method == FixedSize)
        return base;
    const QSizeF photo = MCWatermarkStage::truncatedFullSize(bitmap);
    double side = photo.width();
    if (method == PercentOfHeight)
        side = photo.height();
    else if (method == PercentOfLongerSide)
        side = std::max(photo.width(), photo.height());
    else if (method == PercentOfShorterSide)
        side = std::min(photo.width(), photo.height());
    // The target is a height in pixels; the available width is unbounded. For example, with a 4000
    // × 3000 photo, PercentOfShorterSide at 7 gives 7 × 3000 / 100 = 210. fontSizeWithString
    // answers the size for that box, allowing for the outline width when an outline is on.
    const double target = fontSizeInPercent() * side / 100.0;
    return bitmap.fontSizeWithString(text, attributes, QSizeF(std::numeric_limits<double>::max(), target),
                                     boundsToGlyphs, hasOutline() ? outlineWidth() : 0.0);
}

// The steps run in order, and each early return succeeds without drawing: an inactive stage, empty
// text, then a size of 0.
bool MCConvertWatermarkText::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *file,
                                           MCError *error)
{
    if (!isActive())
        return true;
    if (!bitmap)
        return false;
    const QString text = compoundTextForBitmap(bitmap, metadata, file);
    if (text.isEmpty())
        return true;
    const bool boundsToGlyphs = MCUserDefaults::standardUserDefaults().boolForKey(kBoundsToGlyphsSettingKey);
    const double size = fontSizeForText(text, *bitmap, boundsToGlyphs);
    if (!(size > 0))
        return true;
    // A size beyond the largest picture side is refused as a square canvas of that size, before
    // any attributes are built.
    if (size > double(CGImage::kMaximumSide))
        return MCWatermarkStage::failWithOversizedCanvas(*this, file, QSizeF(size, size), error);

    MCAttributedString string;
    // The attributes are rebuilt at the final size, so the outline width scales with it.
    string.append(text, textAttributesWithSize(size));
    std::optional<MCShadow> shadow;
    // The shadow is computed from the point size.
    if (hasShadow())
        shadow = MCWatermarkStage::shadow(shadowColor(), shadowBlur(), shadowDistance(), shadowAngle(), size);
    const QSizeF photo = MCWatermarkStage::truncatedFullSize(*bitmap);
    using MCWatermarkStage::length;
    const QPointF offset(
        length(textOffsetXCalculatesInPercent(), textOffsetXInPercent(), textOffsetXInPixels(), photo.width()),
        length(textOffsetYCalculatesInPercent(), textOffsetYInPercent(), textOffsetYInPixels(), photo.height()));
    const QPointF gap(
        length(tileOffsetXCalculatesInPercent(), tileOffsetXInPercent(), tileOffsetXInPixels(), photo.width()),
        length(tileOffsetYCalculatesInPercent(), tileOffsetYInPercent(), tileOffsetYInPixels(), photo.height()));

    // The text is rendered into one canvas of its box (with outline, shadow and tile gap)
    // before it is drawn; one beyond any picture's size is refused before anything is drawn.
    const QRectF box = bitmap->boundsOfText(string, boundsToGlyphs);
    // The outline width is computed as in textAttributesWithSize, and its absolute value is added
    // once to each side of the measured box.
    const double stroke = hasOutline() ? std::fabs(outlineWidth() * size / 100.0) : 0.0;
    // The tile gap enlarges the canvas only while tiling. A gap is still passed to drawText either
    // way.
    const QSizeF canvas = MCWatermarkStage::canvasSize(box.size() + QSizeF(stroke, stroke), shadow,
                                                       tiles() ? gap : QPointF());
    if (!MCWatermarkStage::canvasFits(canvas))
        return MCWatermarkStage::failWithOversizedCanvas(*this, file, canvas, error);

    // The same boundsToGlyphs choice used for the box is passed to drawing, so the measured canvas
    // and the drawn text agree.
    return bitmap->drawText(string, opacity(), shadow, textPositionMask(), offset, textRotation(), tiles(), gap,
                            boundsToGlyphs, MCWatermarkStage::orientation(metadata));
}

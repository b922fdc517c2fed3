/*
 * Adds a chosen picture as a watermark to each converted bitmap. The parameter table declares
 * every setting, and parametersEqual compares only the settings that the current size, offset,
 * shadow and tile choices use. When the imageURL parameter changes, its path is copied into m_path
 * and the cached picture is dropped. The picture is decoded lazily into m_image, and both members
 * are guarded by m_lock. The path is stored as the bookmark data from securityScopedBookmark and
 * read back as a path. convertBitmap loads the picture, sizes and places it against the photo,
 * refuses an oversized canvas and leaves the drawing to the bitmap.
 */
#include "app/stages/MCConvertWatermarkImage.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/stages/MCWatermarkStage.h"
#include "halvard/imageio/MCImageFunctions.h"
#include "halvard/system/MCSandboxHelper.h"
#include "platform/graphics/CGImage.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

// Each key names one parameter in the table below and is the name that parameterEquals,
// encodeParameter and decodeParameter match against, so renaming one changes how stored settings
// are found.
const QString MCConvertWatermarkImage::kImageURLKey = QStringLiteral("imageURL");
const QString MCConvertWatermarkImage::kImageSizeMethodKey = QStringLiteral("imageSizeMethod");
const QString MCConvertWatermarkImage::kImageWidthKey = QStringLiteral("imageWidth");
const QString MCConvertWatermarkImage::kImageHeightKey = QStringLiteral("imageHeight");
const QString MCConvertWatermarkImage::kImageWidthInPercentKey = QStringLiteral("imageWidthInPercent");
const QString MCConvertWatermarkImage::kImageHeightInPercentKey = QStringLiteral("imageHeightInPercent");
const QString MCConvertWatermarkImage::kImagePositionMaskKey = QStringLiteral("imagePositionMask");
const QString MCConvertWatermarkImage::kImageOffsetXCalculatesInPercentKey = QStringLiteral("imageOffsetXCalculatesInPercent");
const QString MCConvertWatermarkImage::kImageOffsetXInPercentKey = QStringLiteral("imageOffsetXInPercent");
const QString MCConvertWatermarkImage::kImageOffsetXInPixelsKey = QStringLiteral("imageOffsetXInPixels");
const QString MCConvertWatermarkImage::kImageOffsetYCalculatesInPercentKey = QStringLiteral("imageOffsetYCalculatesInPercent");
const QString MCConvertWatermarkImage::kImageOffsetYInPercentKey = QStringLiteral("imageOffsetYInPercent");
const QString MCConvertWatermarkImage::kImageOffsetYInPixelsKey = QStringLiteral("imageOffsetYInPixels");
const QString MCConvertWatermarkImage::kImageRotationKey = QStringLiteral("imageRotation");

namespace {

using T = MCStageParameterType;
using MCWatermarkStage::flag;
using MCWatermarkStage::foldedGroup;
using MCWatermarkStage::number;
using MCWatermarkStage::stepped;

} // namespace

// The table is a function-local static, so it is built once on first use and every instance
// returns the same object.
const MCStageParameters &MCConvertWatermarkImage::parameters() const
{
    static const MCStageParameters table = {
        // Compared as a path; stored as a bookmark (encodeParameter).
        {.name = kImageURLKey, .type = T::String, .defaultValue = QString(), .storedKind = MCPropertyListKind::Data}, // a bookmark
        {.name = kImageSizeMethodKey, .type = T::Unsigned, .defaultValue = quint64(PercentOfShorterSide)},
        stepped(number(kImageWidthKey, T::Unsigned, quint64(0), 1, 10000), 100),
        stepped(number(kImageHeightKey, T::Unsigned, quint64(0), 1, 10000), 100),
        stepped(number(kImageWidthInPercentKey, T::Double, 10.0, 0.5, 200), 1),
        stepped(number(kImageHeightInPercentKey, T::Double, 10.0, 0.5, 200), 1),
        {.name = kImagePositionMaskKey, .type = T::Unsigned, .defaultValue = quint64(10)},
        flag(kImageOffsetXCalculatesInPercentKey, false),
        stepped(number(kImageOffsetXInPercentKey, T::Double, 1.0, -100, 100, 0.0), 1),
        stepped(number(kImageOffsetXInPixelsKey, T::Double, 20.0, -10000, 10000, 0.0), 10),
        flag(kImageOffsetYCalculatesInPercentKey, false),
        stepped(number(kImageOffsetYInPercentKey, T::Double, 1.0, -100, 100, 0.0), 1),
        stepped(number(kImageOffsetYInPixelsKey, T::Double, 20.0, -10000, 10000, 0.0), 10),
        stepped(number(kImageRotationKey, T::Double, 0.0, 0, 359), 1),
        flag(kHasShadowKey, false),
        {.name = kShadowColorKey, .type = T::Color, .defaultValue = QColor::fromRgbF(0, 0, 0, 0.75f)},
        stepped(number(kShadowBlurKey, T::Double, 3.0, 0, 100), 0.1),
        stepped(number(kShadowDistanceKey, T::Double, 4.0, 0, 100), 0.1),
        stepped(number(kShadowAngleKey, T::Double, 300.0, 0, 359), 1),
        // A fraction 0..1; the limits are those of the panel's percent field.
        stepped(number(kOpacityKey, T::Double, 0.8, 0, 100), 1),
        flag(kTilesKey, false),
        flag(kTileOffsetXCalculatesInPercentKey, false),
        stepped(number(kTileOffsetXInPercentKey, T::Double, 2.0, 0, 100, 0.0), 1),
        stepped(number(kTileOffsetXInPixelsKey, T::Double, 50.0, 0, 10000, 0.0), 10),
        flag(kTileOffsetYCalculatesInPercentKey, false),
        stepped(number(kTileOffsetYInPercentKey, T::Double, 2.0, 0, 100, 0.0), 1),
        stepped(number(kTileOffsetYInPixelsKey, T::Double, 50.0, 0, 10000, 0.0), 10),
        foldedGroup(kCollapsedPositionGroupKey, true),
        foldedGroup(kCollapsedOpacityGroupKey, true),
        foldedGroup(kCollapsedShadowGroupKey, true),
        foldedGroup(kCollapsedTileGroupKey, true),
    };
    return table;
}

// Only settings that affect the current drawing are compared. The X offset flag alone decides
// whether both axes' offsets are compared as percent or as pixels. The Y flag is still compared as
// a key of its own.
bool MCConvertWatermarkImage::parametersEqual(const MCConvertStage &other) const
{
    QStringList keys = {kImageSizeMethodKey, kImagePositionMaskKey, kImageOffsetXCalculatesInPercentKey,
                        kImageOffsetYCalculatesInPercentKey, kImageRotationKey, kOpacityKey, kTilesKey, kHasShadowKey,
                        kShadowBlurKey, kShadowDistanceKey, kShadowAngleKey, kImageURLKey};
    // Every method except FixedSize compares the percent values, matching imageSizeForPhoto, which
    // reads imageWidth and imageHeight only for FixedSize.
    if (imageSizeMethod() != FixedSize)
        keys << kImageWidthInPercentKey << kImageHeightInPercentKey;
    else
        keys << kImageWidthKey << kImageHeightKey;
    if (imageOffsetXCalculatesInPercent())
        keys << kImageOffsetXInPercentKey << kImageOffsetYInPercentKey;
    else
        keys << kImageOffsetXInPixelsKey << kImageOffsetYInPixelsKey;
    // Blur, distance and angle are always in the list above; only the shadow colour depends on the
    // shadow being on.
    if (hasShadow())
        keys << kShadowColorKey;
    // Tile gaps count only while tiling is on, whichever unit they are in.
    if (tiles()) {
        if (tileOffsetXCalculatesInPercent())
            keys << kTileOffsetXInPercentKey << kTileOffsetYInPercentKey;
        else
            keys << kTileOffsetXInPixelsKey << kTileOffsetYInPixelsKey;
    }
    // all_of stops at the first key whose values differ.
    return std::all_of(keys.begin(), keys.end(), [&](const QString &key) { return parameterEquals(other, key); });
}

// Rotation is folded in as whole degrees. A non-finite value or one of magnitude 1e18 or more
// becomes 0, so the conversion to qint64 stays in range. For example, 45.7 degrees gives 45 and
// contributes 45 × 11 = 495 to the XOR.
quint64 MCConvertWatermarkImage::hashMix() const
{
    const double degrees = std::trunc(imageRotation());
    const qint64 whole = std::isfinite(degrees) && std::fabs(degrees) < 1e18 ? qint64(degrees) : 0;
    return (imagePositionMask() * 17) ^ (imageSizeMethod() * 7) ^ (quint64(whole) * 11);
}

// ---------------------------------------------------------------- the picture

CGImageRef MCConvertWatermarkImage::imageLocked() const
{
    // The caller must already hold m_lock. Decoding is attempted only while nothing is cached and
    // a path is set. A picture with zero width or height is not kept, so the next call decodes
    // again.
    if (!m_image && !m_path.isEmpty()) {
        CGImageRef image = MCCreateImageWithURL(m_path);
        if (image && image->width() > 0 && image->height() > 0)
            m_image = std::move(image); // a failure keeps nothing and is tried again
    }
    return m_image;
}

// std::mutex is not recursive, so code that already holds m_lock calls imageLocked directly
// instead of this.
CGImageRef MCConvertWatermarkImage::image() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return imageLocked();
}

// Only the decoded picture is dropped; m_path stays, so the next image() or convertBitmap decodes
// the same file again.
void MCConvertWatermarkImage::releaseImage()
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_image.reset();
}

// Only an already cached picture is read, never decoded here. Without one, both fixed sides become
// 0 and the height percent copies the width percent.
void MCConvertWatermarkImage::resetSizeToImageSize()
{
    CGImageRef picture;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // The reference is taken under the lock so that releaseImage or a path change cannot reset
        // m_image while it is read.
        picture = m_image;
    }
    const quint64 w = picture ? quint64(picture->width()) : 0;
    const quint64 h = picture ? quint64(picture->height()) : 0;
    setImageWidth(w);
    setImageHeight(h);
    // The height percent keeps the picture's aspect ratio. For example, an 800 × 400 picture with
    // a width percent of 10 gives a height percent of 10 × 400 / 800 = 5.
    setImageHeightInPercent(w > 0 ? imageWidthInPercent() * double(h) / double(w) : imageWidthInPercent());
}

// Only a change of the picture's path matters here. Clearing m_image makes the next imageLocked
// decode the new file instead of drawing the old one.
void MCConvertWatermarkImage::parameterDidChange(const QString &name)
{
    if (name != kImageURLKey)
        return;
    // The path is read before m_lock is taken, so the lock is held only for the two assignments.
    const QString path = imageURL();
    std::lock_guard<std::mutex> locked(m_lock);
    m_path = path;
    m_image.reset();
}

// An empty path, and a path for which no bookmark can be made, are both stored as an invalid
// QVariant rather than as empty data.
QVariant MCConvertWatermarkImage::encodeParameter(const MCStageParameter &parameter, const QVariant &value) const
{
    if (parameter.name != kImageURLKey)
        return MCConvertStage::encodeParameter(parameter, value);
    const QString path = value.toString();
    if (path.isEmpty())
        return {};
    const QByteArray bookmark = MCURLExtensions::securityScopedBookmark(path);
    return bookmark.isEmpty() ? QVariant() : QVariant(bookmark);
}

// Other parameters use the base decoding. For the picture, any stored value that is not a byte
// array leaves the parameter undecoded.
std::optional<QVariant> MCConvertWatermarkImage::decodeParameter(const MCStageParameter &parameter,
                                                                 const QVariant &stored) const
{
    if (parameter.name != kImageURLKey)
        return MCConvertStage::decodeParameter(parameter, stored);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt; // no picture stored
    // The path of a file that is gone is kept, so converting fails and names it instead of
    // leaving the watermark out unnoticed.
    return QVariant(MCURLExtensions::URLPathFromSecurityScopedBookmark(stored.toByteArray()));
}

// The static_cast assumes that the base copy has this stage's dynamic type. scoped_lock takes both
// mutexes together, avoiding deadlock even when two copies are made in opposite directions at
// once.
std::shared_ptr<MCConvertStage> MCConvertWatermarkImage::copy() const
{
    std::shared_ptr<MCConvertStage> stage = MCConvertStage::copy();
    auto &copied = static_cast<MCConvertWatermarkImage &>(*stage);
    std::scoped_lock locked(m_lock, copied.m_lock);
    copied.m_image = m_image; // one more reference, not decoded again
    return stage;
}

// ---------------------------------------------------------------- drawing

QSizeF MCConvertWatermarkImage::imageSizeForPhoto(const QSizeF &photo, const QSizeF &picture) const
{
    // FixedSize returns the stored pixel sizes unchanged. A method beyond PercentOfShorterSide, or
    // a picture whose width is zero or NaN, yields 0 × 0, which convertBitmap treats as nothing to
    // draw.
    const quint64 method = imageSizeMethod();
    if (method == FixedSize)
        return QSizeF(double(imageWidth()), double(imageHeight()));
    if (method > PercentOfShorterSide || !(picture.width() > 0))
        return QSizeF(0, 0);
    double base = photo.width();
    if (method == PercentOfHeight)
        base = photo.height();
    else if (method == PercentOfLongerSide)
        base = std::max(photo.width(), photo.height());
    else if (method == PercentOfShorterSide)
        base = std::min(photo.width(), photo.height());
    // The width is truncated, and the height follows the picture's aspect ratio. For example, with
    // a 4000 × 3000 photo, PercentOfShorterSide at 10 gives 300, so an 800 × 400 picture becomes
    // 300 × 150.
    const double width = std::trunc(imageWidthInPercent() * base / 100.0);
    return QSizeF(width, width * picture.height() / picture.width());
}

bool MCConvertWatermarkImage::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *file,
                                            MCError *error)
{
    // An inactive stage leaves the bitmap untouched and reports success.
    if (!isActive())
        return true;
    // The picture is decoded here when no panel has shown the stage yet (a preset, a default);
    // the run keeps its own reference to it.
    QString path;
    // The path and the picture are read under one lock, so the error below names the same file
    // that failed to load.
    CGImageRef picture;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        path = m_path;
        picture = imageLocked();
    }
    if (path.isEmpty())
        return true; // no picture chosen
    // A chosen picture that cannot be decoded fails the whole conversion with an error naming the
    // path, rather than silently skipping the watermark.
    if (!picture) {
        MCError failure = stageFailureError(file);
        failure.setLocalizedFailureReason(
            QCoreApplication::translate("MCConvertStage", "The watermark picture “%1” cannot be read.").arg(path));
        failure.setLocalizedRecoverySuggestion(
            QCoreApplication::translate("MCConvertStage", "Choose another picture in the action, and then try again."));
        failure.setUserInfoValue(MCFilePathErrorKey, path);
        return MCSetError(error, failure);
    }
    // A missing bitmap is checked only after the picture, so an unreadable picture is reported
    // even then.
    if (!bitmap)
        return false;

    const QSizeF photo = MCWatermarkStage::truncatedFullSize(*bitmap);
    // The picture's own pixel size supplies the aspect ratio for the percent methods.
    const QSizeF size = imageSizeForPhoto(photo, QSizeF(double(picture->width()), double(picture->height())));
    // A size that is zero, negative or NaN draws nothing and still succeeds.
    if (!(size.width() > 0 && size.height() > 0))
        return true;
    using MCWatermarkStage::length;
    // Each axis passes its own flag, percent, pixel value and matching photo side to length.
    const QPointF offset(
        length(imageOffsetXCalculatesInPercent(), imageOffsetXInPercent(), imageOffsetXInPixels(), photo.width()),
        length(imageOffsetYCalculatesInPercent(), imageOffsetYInPercent(), imageOffsetYInPixels(), photo.height()));
    const QPointF gap(
        length(tileOffsetXCalculatesInPercent(), tileOffsetXInPercent(), tileOffsetXInPixels(), photo.width()),
        length(tileOffsetYCalculatesInPercent(), tileOffsetYInPercent(), tileOffsetYInPixels(), photo.height()));
    // The shadow is computed from the drawn height of the picture, not from its pixel height.
    std::optional<MCShadow> shadow;
    if (hasShadow())
        shadow = MCWatermarkStage::shadow(shadowColor(), shadowBlur(), shadowDistance(), shadowAngle(), size.height());

    // The picture is rendered into one canvas (with its shadow and the gap between tiles)
    // before it is drawn; one beyond any picture's size is refused before anything is drawn.
    const QSizeF canvas = MCWatermarkStage::canvasSize(size, shadow, gap);
    if (!MCWatermarkStage::canvasFits(canvas))
        return MCWatermarkStage::failWithOversizedCanvas(*this, file, canvas, error);

    // The picture, opacity, shadow, position mask, offset, rotation, tiling and gap are handed
    // over together with the orientation read from the metadata.
    return bitmap->drawImage(picture, size, opacity(), shadow, imagePositionMask(), offset, imageRotation(), tiles(),
                             gap, MCWatermarkStage::orientation(metadata));
}

/*
 * Draws the thumbnail cells of a photo grid in two styles, plus the header cells of its groups.
 * prepareToShowBrowserItem fills an MCBrowserItemCell from a file and its thumbnail. drawWithFrame
 * then derives each part's rectangle from the cell's frame through the geometry helpers and paints
 * the background, selection, picture part and title strip with their badges. The marked flag
 * chooses between the default and alternate background and text styles, and the show-flags choose
 * which parts and badges are laid out and drawn. MCMediaBrowserItemCell keeps that flow but fits
 * its picture part to the image's aspect, frames it with nine pieces and shows no subtitle;
 * MCBrowserHeaderCell lays up to three captions over a filled band.
 */
#include "app/browser/MCBrowserItemCell.h"

#include "app/browser/MCBrowserImages.h"
#include "app/model/MCFile.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"
#include "halvard/imageio/MCResourceLoader.h"
#include "halvard/ui/MCViewGeometry.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace {

// The subtitle's pieces: capture date, pixel size and file size.
constexpr quint64 kSubtitleMask = 42;

// Loads a badge or placeholder picture by resource name; a name without a picture yields a null
// image, which drawBadge skips and the width checks below treat as taking no room.
QImage badgeNamed(const char *name)
{
    return MCBrowserImages::imageNamed(QString::fromLatin1(name));
}

// The size a picture is placed and drawn at; drawBadge draws at exactly this size, whatever the
// image's pixel size.
QSizeF pointSize(const QImage &image)
{
    return MCBrowserImages::pointSize(image);
}

// Bundles a text style; the font comes from the control size, so Regular and Small here are what
// set the title and subtitle sizes.
MCCellTextAttributes attributes(const QColor &color, MCControlSize size, Qt::Alignment alignment,
                            Qt::TextElideMode elide)
{
    return MCCellTextAttributes{color, MCControlFont(size), alignment, elide};
}

// HSV colour with each component in 0..1 and full opacity; the doubles are narrowed to float for
// fromHsvF.
QColor hsb(double hue, double saturation, double brightness)
{
    return QColor::fromHsvF(float(hue), float(saturation), float(brightness), 1.0f);
}

} // namespace

// Draws a single line fitted to the rect's width by elision, top-aligned on top of the style's
// horizontal alignment. Empty text or an empty rect draws nothing, and the painter's font and pen
// are restored afterwards, so callers may draw several texts in any order.
void MCDrawTextInRect(QPainter *painter, const QString &text, const QRectF &rect, const MCCellTextAttributes &attributes)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    painter->save();
    painter->setFont(attributes.font);
    painter->setPen(attributes.color);
    const QFontMetricsF metrics(attributes.font);
    // Middle elision, used for titles, keeps both ends of the text; right elision, used for
    // subtitles, keeps its start.
    const QString shown = metrics.elidedText(text, attributes.elideMode, rect.width());
    painter->drawText(rect, int(attributes.alignment | Qt::AlignTop) | Qt::TextSingleLine, shown);
    painter->restore();
}

// One line's height rounded up to whole points, with one extra point below the descent. Example:
// ascent 11.2, descent 2.9 and leading 0 give 15.1, which rounds up to 16.
double MCTextLineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading() + 1.0);
}

// ---- item cell ------------------------------------------------------------------------------

MCBrowserItemCell::MCBrowserItemCell(QWidget *controlView) : MCBrowserViewCell(controlView)
{
    // These run while the object is still only an MCBrowserItemCell, so they always install this
    // class's own styles first; derived constructors replace what they need afterwards.
    setupDefaultBackgroundImage();
    setupAlternateBackgroundImage();
    setupDefaultTitleAttributes();
    setupAlternateTitleAttributes();
    setupDefaultSubtitleAttributes();
    setupAlternateSubtitleAttributes();
}

MCBrowserItemCell::~MCBrowserItemCell() = default;

std::unique_ptr<MCBrowserItemCell> MCBrowserItemCell::copy() const
{
    // The copy takes every field from the source except the placeholder picture, which
    // prepareToShowBrowserItem picks again when the copy is given a file without a thumbnail.
    auto cell = std::make_unique<MCBrowserItemCell>(*this);
    cell->m_alternateImage = QImage();
    return cell;
}

void MCBrowserItemCell::setupDefaultBackgroundImage()
{
    // Corners and edges only: the artwork's centre is transparent.
    m_defaultBackgroundImage = MCStretchableImage(badgeNamed("CellBackground"), QMarginsF(6, 6, 6, 6));
}

// Marked cells use this frame; it comes from the same artwork and margins as the default one, so
// both look alike until one of the two setups changes.
void MCBrowserItemCell::setupAlternateBackgroundImage()
{
    m_alternateBackgroundImage = MCStretchableImage(badgeNamed("CellBackground"), QMarginsF(6, 6, 6, 6));
}

void MCBrowserItemCell::setupDefaultTitleAttributes()
{
    // Titles are white on the coloured title strip; both title styles are identical, as are both
    // subtitle styles below.
    m_defaultTitleAttributes = attributes(Qt::white, MCControlSize::Regular, Qt::AlignHCenter, Qt::ElideMiddle);
}

void MCBrowserItemCell::setupAlternateTitleAttributes()
{
    m_alternateTitleAttributes = attributes(Qt::white, MCControlSize::Regular, Qt::AlignHCenter, Qt::ElideMiddle);
}

void MCBrowserItemCell::setupDefaultSubtitleAttributes()
{
    m_defaultSubtitleAttributes = attributes(Qt::white, MCControlSize::Small, Qt::AlignHCenter, Qt::ElideRight);
}

void MCBrowserItemCell::setupAlternateSubtitleAttributes()
{
    m_alternateSubtitleAttributes = attributes(Qt::white, MCControlSize::Small, Qt::AlignHCenter, Qt::ElideRight);
}

// Only the marked flag chooses the alternate styles; every other state, selection included, uses
// the defaults.
const MCStretchableImage &MCBrowserItemCell::actualBackgroundImage() const
{
    return m_marked ? m_alternateBackgroundImage : m_defaultBackgroundImage;
}

const MCCellTextAttributes &MCBrowserItemCell::actualTitleAttributes() const
{
    return m_marked ? m_alternateTitleAttributes : m_defaultTitleAttributes;
}

const MCCellTextAttributes &MCBrowserItemCell::actualSubtitleAttributes() const
{
    return m_marked ? m_alternateSubtitleAttributes : m_defaultSubtitleAttributes;
}

// Maps label colours 1 to 7 onto the seven circle badges, e.g. 3 to CircleYellow; 0 and anything
// above 7 give a null image and so draw nothing.
QImage MCBrowserItemCell::labelColorBadgeImage() const
{
    static const char *const names[] = {"CircleRed",  "CircleOrange", "CircleYellow", "CircleGreen",
                                        "CircleBlue", "CircleViolet", "CircleGray"};
    if (m_labelColor < 1 || m_labelColor > 7)
        return QImage();
    return badgeNamed(names[m_labelColor - 1]);
}

// A locked item shows the lock badge in the marked badge's place, so the two are never shown
// together.
QImage MCBrowserItemCell::markedBadgeImage() const { return badgeNamed(m_locked ? "LockedBadge" : "MarkedBadge"); }
QImage MCBrowserItemCell::flaggedBadgeImage() const { return badgeNamed("Flagged"); }

QImage MCBrowserItemCell::mediaSourceBadgeImage() const
{
    // The libraries a photo can be picked from, each with a badge of our own.
    static const char *const names[] = {"SourceBadgeAlbum", "SourceBadgeDarkroom", "SourceBadgeCatalog",
                                        "SourceBadgeGallery", "SourceBadgeStudio"};
    // Sources 1 to 5 index the list, e.g. 2 picks SourceBadgeDarkroom; 0 and values above 5 give
    // no badge.
    if (m_mediaSource < 1 || m_mediaSource > 5)
        return QImage();
    return badgeNamed(names[m_mediaSource - 1]);
}

QImage MCBrowserItemCell::movieBadgeImage() const { return badgeNamed("VideoBadge"); }
QImage MCBrowserItemCell::missingBadgeImage() const { return badgeNamed("BadgeMissing"); }
QImage MCBrowserItemCell::favoriteBadgeImage() const { return badgeNamed("Favorite"); }
QImage MCBrowserItemCell::cloudBadgeImage() const { return badgeNamed("Cloud"); }
QImage MCBrowserItemCell::referencedBadgeImage() const { return badgeNamed("Referenced"); }
QImage MCBrowserItemCell::hiddenBadgeImage() const { return badgeNamed("Hidden"); }
QImage MCBrowserItemCell::rejectedBadgeImage() const { return badgeNamed("Rejected"); }
QImage MCBrowserItemCell::ratingStarImage() const { return badgeNamed("RatingStar"); }

// The picture that is both drawn and measured: the thumbnail when one is set, otherwise the
// empty-photo placeholder, so an empty cell still has an aspect for layout.
QImage MCBrowserItemCell::displayedImage() const
{
    return image().isNull() ? badgeNamed("EmptyPhoto") : image();
}

// Both heights depend only on the fonts, never on the text shown, so every cell of this class gets
// the same strip height.
double MCBrowserItemCell::defaultTitleHeight() const
{
    return MCTextLineHeight(MCControlFont(MCControlSize::Regular));
}

double MCBrowserItemCell::defaultSubtitleHeight() const
{
    return MCTextLineHeight(MCControlFont(MCControlSize::Small));
}

MCItemCellText MCBrowserItemCell::textLayout() const
{
    // Packs what the geometry helpers need to know about the text strip: which lines are shown and
    // how tall each one is.
    return MCItemCellText{m_shouldShowTitle, m_shouldShowSubtitle, defaultTitleHeight(), defaultSubtitleHeight()};
}

// Fills the cell for one file. A null thumbnail pointer means nothing is cached and picks the
// empty placeholder; a thumbnail whose image is null picks the missing-file placeholder. Fields of
// lines and badges that are switched off keep their previous values, while the four state flags at
// the end are refreshed on every call.
void MCBrowserItemCell::prepareToShowBrowserItem(const MCFile &item, const MCThumbnail *thumbnail)
{
    setImage(thumbnail ? thumbnail->image() : QImage());
    if (image().isNull())
        m_alternateImage = badgeNamed(thumbnail ? "MissingFileLandscape" : "EmptyPhoto");
    if (m_shouldShowTitle)
        m_title = item.browserItemTitle();
    if (m_shouldShowSubtitle)
        m_subtitle = item.browserItemSubtitleWithMask(kSubtitleMask);
    if (m_shouldShowBadgeFlagged)
        m_flagged = item.isBrowserItemFlagged();
    if (m_shouldShowBadgeLabel)
        m_labelColor = quint64(std::max<qint64>(0, item.browserItemLabel().value_or(0)));
    if (m_shouldShowBadgeFlags)
        m_starRating = quint64(std::max<qint64>(0, item.browserItemRating().toLongLong()));
    m_marked = item.isBrowserItemMarked();
    m_rejected = item.isBrowserItemRejected();
    m_hidden = item.isBrowserItemHidden();
    m_locked = item.isBrowserItemLocked();
}

// ---- geometry

QSizeF MCBrowserItemCell::cellSizeForBounds(const QRectF &bounds, double scale)
{
    // The size depends on the bounds, the zoom scale and the text strip only, not on the file
    // shown.
    return MCItemCellSizeForBounds(bounds, scale, textLayout());
}

QRectF MCBrowserItemCell::backgroundRectForBounds(const QRectF &bounds) const { return MCItemCellBackgroundRect(bounds); }
QRectF MCBrowserItemCell::selectionRectForBounds(const QRectF &bounds) const { return MCItemCellSelectionRect(bounds); }

// Both the title strip and the picture part are carved out of the background rect, not the raw
// bounds, so overriding backgroundRectForBounds moves them too.
QRectF MCBrowserItemCell::titlePartRectForBounds(const QRectF &bounds) const
{
    return MCItemCellTitlePartRect(backgroundRectForBounds(bounds), textLayout());
}

QRectF MCBrowserItemCell::imagePartRectForBounds(const QRectF &bounds) const
{
    return MCItemCellImagePartRect(backgroundRectForBounds(bounds), textLayout());
}

QRectF MCBrowserItemCell::imageRectForImagePartRect(const QRectF &part) const
{
    // The last argument is true when no text strip is drawn, so the picture may use the whole
    // part.
    return MCItemCellImageRect(part, pointSize(displayedImage()), !m_shouldShowTitle && !m_shouldShowSubtitle);
}

QRectF MCBrowserItemCell::titleRectForTitlePartRect(const QRectF &strip) const
{
    return MCItemCellTitleRect(strip, textLayout());
}

QRectF MCBrowserItemCell::subtitleRectForTitlePartRect(const QRectF &strip) const
{
    // Each side stays at -1 unless its badge is shown and its picture exists; then it holds that
    // badge's width in points. The marked or lock badge gives the right value and the flag badge
    // the left one.
    double right = -1, left = -1;
    // A badge whose picture is missing is not drawn and takes no room.
    if ((m_marked || m_locked) && !markedBadgeImage().isNull())
        right = pointSize(markedBadgeImage()).width();
    if (m_shouldShowBadgeFlagged && m_flagged && !flaggedBadgeImage().isNull())
        left = pointSize(flaggedBadgeImage()).width();
    return MCItemCellSubtitleRect(strip, textLayout(), right, left);
}

QRectF MCBrowserItemCell::badgeLabelColorRectForImageRect(const QRectF &image) const
{
    return MCBadgeLabelColorRect(image, pointSize(labelColorBadgeImage()));
}

QRectF MCBrowserItemCell::badgeMediaSourceRectForImagePartRect(const QRectF &part) const
{
    return MCBadgeMediaSourceRect(part, pointSize(mediaSourceBadgeImage()));
}

QRectF MCBrowserItemCell::badgeMissingRectForImageRect(const QRectF &image) const
{
    return MCBadgeMissingRect(image, pointSize(missingBadgeImage()));
}

QRectF MCBrowserItemCell::badgeMovieRectForImageRect(const QRectF &image) const
{
    return MCBadgeMovieRect(image, pointSize(movieBadgeImage()));
}

// Collects the pictures of the set flags in the fixed order favourite, cloud, referenced, hidden,
// rejected; drawBadgeFlagsInRect walks the same order, so layout and drawing agree.
QList<QImage> MCBrowserItemCell::flagBadgeImages() const
{
    QList<QImage> badges;
    const std::pair<bool, QImage> flags[] = {
        {m_favorite, m_favorite ? favoriteBadgeImage() : QImage()},
        {m_storedOnCloud, m_storedOnCloud ? cloudBadgeImage() : QImage()},
        {m_referenced, m_referenced ? referencedBadgeImage() : QImage()},
        {m_hidden, m_hidden ? hiddenBadgeImage() : QImage()},
        {m_rejected, m_rejected ? rejectedBadgeImage() : QImage()},
    };
    for (const auto &[set, badge] : flags)
        if (set)
            badges.append(badge); // a null picture keeps its place in the order but takes no room
    return badges;
}

QRectF MCBrowserItemCell::badgeFlagsRectForImageRect(const QRectF &image) const
{
    // Only loaded badge pictures contribute widths; the star count is zero when the star picture
    // is missing and otherwise capped at 6 before it goes to the layout helper.
    QList<double> widths;
    for (const QImage &badge : flagBadgeImages())
        if (!badge.isNull())
            widths.append(pointSize(badge).width());
    const QImage star = ratingStarImage();
    const qint64 rating = star.isNull() ? 0 : qint64(std::min<quint64>(m_starRating, 6));
    return MCBadgeFlagsRect(image, widths, rating, pointSize(star).width());
}

QRectF MCBrowserItemCell::badgeMarkedRectForTitlePartRect(const QRectF &strip) const
{
    return MCBadgeMarkedRect(strip, pointSize(markedBadgeImage()));
}

QRectF MCBrowserItemCell::badgeFlaggedRectForTitlePartRect(const QRectF &strip) const
{
    return MCBadgeFlaggedRect(strip, pointSize(flaggedBadgeImage()));
}

// Whether the dark badge strip over the picture is drawn: never for missing files, whose own badge
// takes its place, nor when flags are switched off. Ratings count only from 1 to 5; 0 and anything
// above 5 open no strip.
bool MCBrowserItemCell::showsBadgeFlags() const
{
    if (m_missing || !m_shouldShowBadgeFlags)
        return false;
    return m_favorite || m_storedOnCloud || m_referenced || m_hidden || m_rejected
        || (m_starRating >= 1 && m_starRating <= 5);
}

// Returns which part holds the point: 1 the picture, 2 the title, 3 the subtitle, 0 none. The
// picture is tested first and so wins where rectangles overlap; the const_cast is there because
// imageRectForBounds is called through a non-const pointer.
quint64 MCBrowserItemCell::hitTestAtPoint(const QPointF &point, const QRectF &frame) const
{
    auto *self = const_cast<MCBrowserItemCell *>(this);
    if (self->imageRectForBounds(frame).contains(point))
        return 1;
    if (titleRectForBounds(frame).contains(point))
        return 2;
    if (subtitleRectForBounds(frame).contains(point))
        return 3;
    return 0;
}

// Locked wins over marked: grey for locked, dark red (hue 0) for marked and dark green (hue one
// third) for every other cell.
QColor MCBrowserItemCell::titlePartBackgroundColor() const
{
    if (m_locked)
        return MCColorQuillon::colorWithWhite(0.37);
    if (m_marked)
        return hsb(0.0, 0.5, 0.45);
    return hsb(1.0 / 3.0, 0.5, 0.45);
}

// ---- drawing

bool MCBrowserItemCell::needsToDrawRect(QPainter *painter, QWidget *view, const QRectF &rect)
{
    // Without a view or a clip everything counts as needing drawing; otherwise only rects meeting
    // the clip's bounding box do, which skips cells outside the dirty area.
    if (!view || !painter->hasClipping())
        return true;
    return painter->clipBoundingRect().intersects(rect);
}

// Draws a badge at its point size with its top-left corner at origin; a null badge draws nothing,
// which is how missing artwork takes no room.
void MCBrowserItemCell::drawBadge(QPainter *painter, const QImage &badge, const QPointF &origin)
{
    if (badge.isNull())
        return;
    painter->drawImage(QRectF(origin, pointSize(badge)), badge);
}

void MCBrowserItemCell::drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view)
{
    const QRectF background = backgroundRectForBounds(frame);
    // The background is tested grown by 3 points on every side because its frame artwork is drawn
    // past the rect's sides.
    if (!needsToDrawRect(painter, view, background.adjusted(-3, -3, 3, 3)))
        return;
    painter->save();
    drawBackgroundInRect(painter, background);
    if (isSelected() || isSelectedAlternate()) {
        const QRectF selection = selectionRectForBounds(frame);
        // The selection's 2-point pen reaches 1 point outside its rect, hence the 1-point margin
        // in this test.
        if (needsToDrawRect(painter, view, selection.adjusted(-1, -1, 1, 1)))
            drawSelectionInBounds(painter, selection);
    }
    const QRectF part = imagePartRectForBounds(frame);
    if (needsToDrawRect(painter, view, part))
        drawImagePartInRect(painter, part);
    // The strip is laid out and drawn only when a title or a subtitle is shown.
    if (m_shouldShowTitle || m_shouldShowSubtitle) {
        const QRectF strip = titlePartRectForBounds(frame);
        if (needsToDrawRect(painter, view, strip))
            drawTitlePartInRect(painter, strip);
    }
    painter->restore();
}

void MCBrowserItemCell::drawBackgroundInRect(QPainter *painter, const QRectF &rect)
{
    const MCStretchableImage &background = actualBackgroundImage();
    // A null frame draws nothing. Otherwise, for example, a rect at (10, 10) sized 100 by 80 is
    // drawn as (7, 9) sized 106 by 86: 3 past each side, 1 above and 5 below.
    if (background.isNull())
        return;
    // The frame reaches 3 beyond the sides and 5 below: room for its shadow.
    background.draw(painter, QRectF(rect.left() - 3.0, rect.top() - 1.0, rect.width() + 6.0, rect.height() + 6.0));
}

void MCBrowserItemCell::drawSelectionInBounds(QPainter *painter, const QRectF &rect)
{
    // Selected cells get the main stroke colour; otherwise the cell is only alternately selected,
    // the one other case in which drawWithFrame calls this.
    const QColor stroke = isSelected() ? MCColorQuillon::browserCellSelectionStrokeColor()
                                       : MCColorQuillon::browserAlternateCellSelectionStrokeColor();
    painter->save();
    painter->setPen(QPen(stroke, 2.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}

// The order matters: grey backdrop, picture, its frame, then the badges on top. The frame is drawn
// only around a real thumbnail, not a placeholder, and the missing badge replaces the flag strip
// instead of joining it.
void MCBrowserItemCell::drawImagePartInRect(QPainter *painter, const QRectF &part)
{
    drawImagePartBackgroundInRect(painter, part);
    const QRectF imageRect = imageRectForImagePartRect(part);
    drawImageInRect(painter, imageRect);
    if (m_shouldFrameImage && !image().isNull())
        drawImageFrameInRect(painter, imageRect);
    // Label and source badges need both their show-flag and a non-zero value; the badge functions
    // still return nothing for out-of-range values.
    if (m_shouldShowBadgeLabel && m_labelColor != 0)
        drawBadgeLabelColorInRect(painter, badgeLabelColorRectForImageRect(imageRect));
    if (m_shouldShowBadgeSource && m_mediaSource != 0)
        drawBadgeMediaSourceInRect(painter, badgeMediaSourceRectForImagePartRect(part));
    if (m_movie)
        drawBadgeMovieInRect(painter, badgeMovieRectForImageRect(imageRect));
    if (m_missing)
        drawBadgeMissingInRect(painter, badgeMissingRectForImageRect(imageRect));
    else if (showsBadgeFlags())
        drawBadgeFlagsInRect(painter, badgeFlagsRectForImageRect(imageRect));
}

void MCBrowserItemCell::drawImagePartBackgroundInRect(QPainter *painter, const QRectF &part)
{
    painter->fillRect(part, MCColorQuillon::colorWithWhite(0.87));
}

void MCBrowserItemCell::drawImageInRect(QPainter *painter, const QRectF &rect)
{
    // Smooth scaling, because the picture is stretched to the computed rect, whose size need not
    // match its pixels.
    const QImage shown = displayedImage();
    if (shown.isNull() || rect.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, shown);
    painter->restore();
}

void MCBrowserItemCell::drawImageFrameInRect(QPainter *painter, const QRectF &rect)
{
    painter->save();
    painter->setPen(QPen(MCColorQuillon::colorWithWhite(0.0, 0.65), 1.0));
    painter->setBrush(Qt::NoBrush);
    // Insetting by half a point puts the 1-point line on pixel centres just inside the rect, so it
    // neither blurs across two pixels nor spills outside.
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

void MCBrowserItemCell::drawBadgeLabelColorInRect(QPainter *painter, const QRectF &rect)
{
    drawBadge(painter, labelColorBadgeImage(), rect.topLeft());
}

void MCBrowserItemCell::drawBadgeMediaSourceInRect(QPainter *painter, const QRectF &rect)
{
    drawBadge(painter, mediaSourceBadgeImage(), rect.topLeft());
}

void MCBrowserItemCell::drawBadgeMovieInRect(QPainter *painter, const QRectF &rect)
{
    drawBadge(painter, movieBadgeImage(), rect.topLeft());
}

void MCBrowserItemCell::drawBadgeMissingInRect(QPainter *painter, const QRectF &rect)
{
    drawBadge(painter, missingBadgeImage(), rect.topLeft());
}

// Fills the strip with 67% black, then lays the set badges left to right, each 2 points after the
// previous one's right edge, and the stars after them. Example: with the strip's left at 10 and a
// 12-point favourite badge, that badge starts at 12 and the next at 26.
void MCBrowserItemCell::drawBadgeFlagsInRect(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, MCColorQuillon::colorWithWhite(0.0, 0.67));
    double pen = rect.left();
    const std::pair<bool, QImage> flags[] = {
        {m_favorite, favoriteBadgeImage()}, {m_storedOnCloud, cloudBadgeImage()},
        {m_referenced, referencedBadgeImage()}, {m_hidden, hiddenBadgeImage()},
        {m_rejected, rejectedBadgeImage()},
    };
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        const auto &[set, badge] = flags[i];
        if (!set || badge.isNull())
            continue;
        // Index 2 is the referenced entry of the list above; reordering the list means moving this
        // test along with it.
        const bool referenced = i == 2; // sits one point lower
        const QPointF origin(pen + 2.0, rect.top() + (referenced ? 2.0 : 1.0));
        drawBadge(painter, badge, origin);
        pen = origin.x() + pointSize(badge).width();
    }
    const QImage star = ratingStarImage();
    // Stars only for ratings 1 to 5, the range showsBadgeFlags accepts; each star starts 2 points
    // after the previous one's right edge, so three 8-point stars start at pen plus 2, 12 and 22.
    if (star.isNull() || m_starRating < 1 || m_starRating > 5)
        return;
    QPointF origin(pen + 2.0, rect.top() + 2.0);
    for (quint64 i = 0; i < m_starRating; ++i) {
        drawBadge(painter, star, origin);
        origin.rx() += pointSize(star).width() + 2.0;
    }
}

// The strip's colour goes down first, then the text and the two badges over it.
void MCBrowserItemCell::drawTitlePartInRect(QPainter *painter, const QRectF &strip)
{
    drawTitlePartBackgroundInRect(painter, strip);
    if (m_shouldShowTitle)
        drawTitleInRect(painter, titleRectForTitlePartRect(strip));
    if (m_shouldShowSubtitle)
        drawSubtitleInRect(painter, subtitleRectForTitlePartRect(strip));
    if (m_marked || m_locked)
        drawBadgeMarkedInRect(painter, badgeMarkedRectForTitlePartRect(strip));
    if (m_shouldShowBadgeFlagged && m_flagged)
        drawBadgeFlaggedInRect(painter, badgeFlaggedRectForTitlePartRect(strip));
}

void MCBrowserItemCell::drawTitlePartBackgroundInRect(QPainter *painter, const QRectF &strip)
{
    painter->fillRect(strip, titlePartBackgroundColor());
}

void MCBrowserItemCell::drawTitleInRect(QPainter *painter, const QRectF &rect)
{
    MCDrawTextInRect(painter, m_title, rect, actualTitleAttributes());
}

void MCBrowserItemCell::drawSubtitleInRect(QPainter *painter, const QRectF &rect)
{
    MCDrawTextInRect(painter, m_subtitle, rect, actualSubtitleAttributes());
}

void MCBrowserItemCell::drawBadgeMarkedInRect(QPainter *painter, const QRectF &rect)
{
    drawBadge(painter, markedBadgeImage(), rect.topLeft());
}

void MCBrowserItemCell::drawBadgeFlaggedInRect(QPainter *painter, const QRectF &rect)
{
    drawBadge(painter, flaggedBadgeImage(), rect.topLeft());
}

// ---- media cell -----------------------------------------------------------------------------

MCMediaBrowserItemCell::MCMediaBrowserItemCell(QWidget *controlView) : MCBrowserItemCell(controlView)
{
    // The subtitle is switched off before anything is laid out, so textLayout reports a title-only
    // strip.
    setShouldShowSubtitle(false);
    // During the base constructor the object is still an MCBrowserItemCell, so its setup calls
    // install the white title styles; repeating them here installs this class's palette colours.
    setupDefaultTitleAttributes();
    setupAlternateTitleAttributes();
}

// Built as a media cell so its overrides carry over to the copy; the placeholder is cleared
// through the setter as in the base copy.
std::unique_ptr<MCBrowserItemCell> MCMediaBrowserItemCell::copy() const
{
    auto cell = std::make_unique<MCMediaBrowserItemCell>(*this);
    cell->setAlternateImage(QImage());
    return cell;
}

void MCMediaBrowserItemCell::setupDefaultTitleAttributes()
{
    // The system's label text colour (the window text of the palette).
    setDefaultTitleAttributes(attributes(QPalette().color(QPalette::WindowText), MCControlSize::Regular,
                                         Qt::AlignHCenter, Qt::ElideMiddle));
}

// The palette is read when the setup runs, so a later palette change reaches the titles only when
// these setups run again.
void MCMediaBrowserItemCell::setupAlternateTitleAttributes()
{
    setAlternateTitleAttributes(attributes(QPalette().color(QPalette::WindowText), MCControlSize::Regular,
                                           Qt::AlignHCenter, Qt::ElideMiddle));
}

// Here selection, not marking, chooses the alternate styles.
const MCCellTextAttributes &MCMediaBrowserItemCell::actualTitleAttributes() const
{
    return isSelected() ? alternateTitleAttributes() : defaultTitleAttributes();
}

const MCCellTextAttributes &MCMediaBrowserItemCell::actualSubtitleAttributes() const
{
    return isSelected() ? alternateSubtitleAttributes() : defaultSubtitleAttributes();
}

QRectF MCMediaBrowserItemCell::backgroundRectForBounds(const QRectF &bounds) const
{
    // The background is the bounds inset by 5 on every side and snapped to whole points.
    return MCIntegralRect(bounds.adjusted(5, 5, -5, -5));
}

QRectF MCMediaBrowserItemCell::selectionRectForBounds(const QRectF &bounds) const
{
    // The selection covers both parts grown by 5 points, the same margin the picture part leaves
    // around its picture.
    return titlePartRectForBounds(bounds).united(imagePartRectForBounds(bounds)).adjusted(-5, -5, 5, 5);
}

QRectF MCMediaBrowserItemCell::imagePartRectForBounds(const QRectF &bounds) const
{
    // The part hugs the picture, which sits at the bottom, next to the title.
    const QRectF p = MCBrowserItemCell::imagePartRectForBounds(bounds);
    // The picture's room: 5 points in at the left, right and top and 7 at the bottom, the same
    // margins imageRectForImagePartRect and the frame pieces use.
    QRectF inner(p.left() + 5, p.top() + 5, p.width() - 10, p.height() - 12);
    const QSizeF size = pointSize(displayedImage());
    // Both the picture and its room must have a positive size; otherwise the room stays as it is
    // and no division by zero happens.
    if (size.width() > 0 && size.height() > 0 && inner.width() > 0 && inner.height() > 0) {
        const double aspect = size.width() / size.height();
        // A picture wider than the room keeps the full width and a shorter height against the
        // bottom; otherwise it keeps the full height, narrower and centred. Example: a 100 by 80
        // room and a 200 by 100 picture (aspect 2) give 160 > 100, so height 50 up from the
        // bottom; a 100 by 200 picture gives width 40, moved right by 30.
        if (inner.height() * aspect > inner.width()) {
            const double height = inner.width() / aspect;
            inner.setTop(inner.bottom() - height);
        } else {
            const double width = inner.height() * aspect;
            inner.moveLeft(inner.left() + (inner.width() - width) / 2);
            inner.setWidth(width);
        }
    }
    // Grows back by the same margins, so the part closely frames the fitted picture.
    return MCIntegralRect(inner.adjusted(-5, -5, 5, 7));
}

QRectF MCMediaBrowserItemCell::imageRectForImagePartRect(const QRectF &part) const
{
    // Undoes the part's margins, giving back the fitted picture's rect.
    return QRectF(part.left() + 5, part.top() + 5, part.width() - 10, part.height() - 12);
}

QRectF MCMediaBrowserItemCell::badgeFlaggedRectForImageRect(const QRectF &image) const
{
    // The flag badge sits 3 points in from the picture's left and 2 down from its top, on the
    // picture instead of in a strip.
    return QRectF(QPointF(image.left() + 3.0, image.top() + 2.0), pointSize(flaggedBadgeImage()));
}

bool MCMediaBrowserItemCell::showsBadgeFlags() const
{
    // Stored on the cloud alone opens no strip here.
    if (isMissing() || !shouldShowBadgeFlags())
        return false;
    return isFavorite() || isReferenced() || isHidden() || isRejected() || (starRating() >= 1 && starRating() <= 5);
}

// No background frame: this style draws only the selection, picture and title.
void MCMediaBrowserItemCell::drawBackgroundInRect(QPainter *, const QRectF &) {}

void MCMediaBrowserItemCell::drawSelectionInBounds(QPainter *painter, const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, 3.0, 3.0);
    // The selection is a rounded rect filled with 21% black, drawn before the picture part and so
    // under it.
    painter->fillPath(path, MCColorQuillon::colorWithWhite(0.0, 0.21));
}

// Unlike the base cell there is no grey backdrop and no source badge; the flag badge sits on the
// picture and the frame surrounds the whole part.
void MCMediaBrowserItemCell::drawImagePartInRect(QPainter *painter, const QRectF &part)
{
    const QRectF imageRect = imageRectForImagePartRect(part);
    drawImageInRect(painter, imageRect);
    if (shouldFrameImage() && !image().isNull())
        drawImageFrameInRect(painter, part);
    if (shouldShowBadgeLabel() && labelColor() != 0)
        drawBadgeLabelColorInRect(painter, badgeLabelColorRectForImageRect(imageRect));
    if (isMovie())
        drawBadgeMovieInRect(painter, badgeMovieRectForImageRect(imageRect));
    if (isFlagged())
        drawBadge(painter, flaggedBadgeImage(), badgeFlaggedRectForImageRect(imageRect).topLeft());
    if (isMissing())
        drawBadgeMissingInRect(painter, badgeMissingRectForImageRect(imageRect));
    else if (showsBadgeFlags())
        drawBadgeFlagsInRect(painter, badgeFlagsRectForImageRect(imageRect));
}

// Builds the frame from eight edge and corner pictures stretched over the part; the centre slot is
// null so the picture shows through, and the 5, 5, 5, 7 margins match the room
// imagePartRectForBounds leaves around the picture.
void MCMediaBrowserItemCell::drawImageFrameInRect(QPainter *painter, const QRectF &rect)
{
    if (!shouldFrameImage())
        return;
    static const char *const pieces[9] = {"MB_B_Left_Top",    "MB_B_Middle_Top",    "MB_B_Right_Top",
                                          "MB_B_Middle_Left", nullptr,              "MB_B_Middle_Right",
                                          "MB_B_Left_Bottom", "MB_B_Middle_Bottom", "MB_B_Right_Bottom"};
    const QList<QRectF> targets = MCNinePartTargetRects(rect, QMarginsF(5, 5, 5, 7));
    // Pieces are listed row by row in the order of the target rects; the loop also stops if fewer
    // than nine targets come back.
    for (int i = 0; i < 9 && i < targets.size(); ++i) {
        if (!pieces[i])
            continue; // no centre
        const QImage piece = badgeNamed(pieces[i]);
        if (!piece.isNull() && !targets[i].isEmpty())
            painter->drawImage(targets[i], piece);
    }
}

// Only the title is drawn: no strip colour, subtitle or badges.
void MCMediaBrowserItemCell::drawTitlePartInRect(QPainter *painter, const QRectF &strip)
{
    if (shouldShowTitle())
        drawTitleInRect(painter, titleRectForTitlePartRect(strip));
}

// The base drag image is rendered with an empty title and subtitle, which MCDrawTextInRect skips,
// so the drag picture carries no text; both are restored afterwards.
QImage MCMediaBrowserItemCell::dragImageWithSize(const QSizeF &size, QPointF *offset)
{
    const QString title = this->title(), subtitle = this->subtitle();
    setTitle(QString());
    setSubtitle(QString());
    QImage image = MCBrowserItemCell::dragImageWithSize(size, offset);
    setTitle(title);
    setSubtitle(subtitle);
    return image;
}

// ---- header cell ----------------------------------------------------------------------------

MCBrowserHeaderCell::MCBrowserHeaderCell(QWidget *controlView) : MCBrowserViewCell(controlView)
{
    // All captions are small and grey; the middle caption is centred in its default style and
    // right-aligned in its alternate one, while the other two keep one style in both states.
    const QColor grey = MCColorQuillon::colorWithWhite(0.5);
    defaultTitleAttributes = attributes(grey, MCControlSize::Small, Qt::AlignLeft, Qt::ElideRight);
    alternateTitleAttributes = defaultTitleAttributes;
    defaultSubtitleAttributes = attributes(grey, MCControlSize::Small, Qt::AlignRight, Qt::ElideRight);
    alternateSubtitleAttributes = defaultSubtitleAttributes;
    defaultMiddleTitleAttributes = attributes(grey, MCControlSize::Small, Qt::AlignHCenter, Qt::ElideRight);
    alternateMiddleTitleAttributes = attributes(grey, MCControlSize::Small, Qt::AlignRight, Qt::ElideRight);
    m_backgroundFillColor = MCColorQuillon::browserHeaderCellFillColor();
    m_backgroundStrokeColor = MCColorQuillon::browserHeaderCellStrokeColor();
}

// Header titles use the small font, so the line height is that of Small.
double MCBrowserHeaderCell::defaultTitleHeight() const
{
    return MCTextLineHeight(MCControlFont(MCControlSize::Small));
}

QSizeF MCBrowserHeaderCell::cellSizeForBounds(const QRectF &bounds, double)
{
    // The full width of the bounds at a fixed height, whatever the scale.
    return QSizeF(bounds.width(), kMCHeaderCellHeight);
}

QRectF MCBrowserHeaderCell::titleRectForBounds(const QRectF &bounds) const
{
    // A hidden caption gets an empty rect; the middle and subtitle rects below follow the same
    // rule.
    return m_shouldShowTitle ? MCHeaderCellTitleRect(backgroundRectForBounds(bounds), defaultTitleHeight()) : QRectF();
}

QRectF MCBrowserHeaderCell::subtitleRectForBounds(const QRectF &bounds) const
{
    return m_shouldShowSubtitle ? MCHeaderCellSubtitleRect(backgroundRectForBounds(bounds), defaultSubtitleHeight())
                                : QRectF();
}

QRectF MCBrowserHeaderCell::middleTitleRectForBounds(const QRectF &bounds) const
{
    return m_shouldShowMiddleTitle
               ? MCHeaderCellMiddleTitleRect(backgroundRectForBounds(bounds), defaultMiddleTitleHeight())
               : QRectF();
}

// Background first, then each shown caption; the view is not used and no clip test is made.
void MCBrowserHeaderCell::drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *)
{
    painter->save();
    drawBackgroundInRect(painter, backgroundRectForBounds(frame));
    if (m_shouldShowTitle)
        drawTitleInRect(painter, titleRectForBounds(frame));
    if (m_shouldShowSubtitle)
        drawSubtitleInRect(painter, subtitleRectForBounds(frame));
    if (m_shouldShowMiddleTitle)
        drawMiddleTitleInRect(painter, middleTitleRectForBounds(frame));
    painter->restore();
}

void MCBrowserHeaderCell::drawBackgroundInRect(QPainter *painter, const QRectF &r)
{
    painter->save();
    painter->fillRect(r, m_backgroundFillColor);
    // Antialiasing is off so the 1-point lines stay crisp.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(m_backgroundStrokeColor, 1.0));
    // One line along the top and one along the bottom, on pixel centres.
    painter->drawLine(QPointF(r.left() - 0.5, r.top() + 0.5), QPointF(r.right() + 0.5, r.top() + 0.5));
    // For QRectF, bottom() is top plus height, so bottom minus 0.5 is the centre of the last row
    // inside; both lines run half a point past each side.
    painter->drawLine(QPointF(r.left() - 0.5, r.bottom() - 0.5), QPointF(r.right() + 0.5, r.bottom() - 0.5));
    painter->restore();
}

void MCBrowserHeaderCell::drawTitleInRect(QPainter *painter, const QRectF &rect)
{
    MCDrawTextInRect(painter, m_title, rect, actualTitleAttributes());
}

void MCBrowserHeaderCell::drawSubtitleInRect(QPainter *painter, const QRectF &rect)
{
    MCDrawTextInRect(painter, m_subtitle, rect, actualSubtitleAttributes());
}

void MCBrowserHeaderCell::drawMiddleTitleInRect(QPainter *painter, const QRectF &rect)
{
    MCDrawTextInRect(painter, m_middleTitle, rect, actualMiddleTitleAttributes());
}

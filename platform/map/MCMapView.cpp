/*
 * The widget side of the offline map: m_viewport holds what the map will show once animations end,
 * and displayedViewport() derives the eased picture on the way there from m_animationStart. Every
 * change of view goes through setViewport(), which takes the widget's current size and schedules a
 * repaint. One 16 ms timer drives both the centring glide and the pins' drops, and stops once
 * neither is running. A pin drag passes through Starting on press, Dragging on first move, then
 * Ending or Canceling, then None. Each state reaches the delegate before the view, and after each
 * callback the code checks the pin still exists.
 */
#include "platform/map/MCMapView.h"

#include "platform/map/MCWorldMap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The height a dropped pin falls from, in pixels.
constexpr double kDropHeight = 48.0;
// One wheel notch (120 units of angle) zooms by half a level; the keys by a whole one.
constexpr double kZoomPerNotch = 0.5;
// How far one arrow key moves the map, in pixels.
constexpr double kArrowPanDistance = 48.0;
// The room left around a found country.
constexpr double kPlaceMargin = 16.0;

// 0 → 1 over the animation, easing out.
double easedProgress(const QElapsedTimer &clock)
{
    // An invalid clock means nothing is animating, so the caller gets the end state.
    if (!clock.isValid())
        return 1.0;
    // Quadratic ease-out: at 125 ms of 250, t = 0.5 gives 1 - 0.25 = 0.75, so three quarters of
    // the way is covered in half the time; after 250 ms the result stays at 1.
    const double t = std::min(1.0, double(clock.elapsed()) / MCMapView::kAnimationDuration);
    return 1.0 - (1.0 - t) * (1.0 - t);
}

} // namespace

// The defaults do nothing; returning null makes addAnnotation() build a plain view itself.
std::unique_ptr<MCMapPinAnnotationView> MCMapViewDelegate::mapViewViewForAnnotation(
    MCMapView *, const std::shared_ptr<MCMapPinAnnotation> &)
{
    return nullptr;
}
void MCMapViewDelegate::mapViewUserDidRightClickAtCoordinate(MCMapView *, const CLLocationCoordinate2D &) {}
void MCMapViewDelegate::mapViewUserDidDoubleClickAtCoordinate(MCMapView *, const CLLocationCoordinate2D &) {}
void MCMapViewDelegate::mapViewAnnotationViewWillChangeDragState(MCMapView *, MCMapPinAnnotationView *, qint64) {}
void MCMapViewDelegate::mapViewDidFinishLoadingMap(MCMapView *) {}
void MCMapViewDelegate::mapViewDidShowAddress(MCMapView *, const QString &, const std::optional<MCMapPlace> &) {}

MCMapPinAnnotationView::MCMapPinAnnotationView(std::shared_ptr<MCMapPinAnnotation> annotation)
    : m_annotation(std::move(annotation))
{
}

MCMapView::MCMapView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Map"));
    // Qt does not erase the background before paintEvent(), which therefore has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_viewport.size = frame.size();
    // About sixty frames a second, for the glide and the pin drops alike.
    m_animationTimer.setInterval(16);
    connect(&m_animationTimer, &QTimer::timeout, this, &MCMapView::stepAnimations);
    // Loading finishes on the next pass of the event loop, as a map that reads its data in the
    // background would: whoever made the map has set its delegate by then.
    QMetaObject::invokeMethod(this, &MCMapView::loadMap, Qt::QueuedConnection);
}

MCMapView::~MCMapView() = default;

void MCMapView::loadMap()
{
    // A map closed before its queued load ran stays unloaded and tells nobody.
    if (m_closed)
        return;
    m_world = MCWorldMap::sharedWorld();
    m_loaded = true;
    update();
    if (m_delegate)
        m_delegate->mapViewDidFinishLoadingMap(this);
}

void MCMapView::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Every callback in this file is guarded by m_delegate, so clearing it here silences them all.
    m_delegate = nullptr;
    m_tracking = Tracking::None;
    // The dragged view is owned by a pin, so the pointer is cleared before the pins are destroyed.
    m_draggedView = nullptr;
    m_pins.clear();
    m_animationTimer.stop();
    m_centerClock.invalidate();
    QWidget::close();
}

namespace {

// NaN or infinity in either part counts as no coordinate.
bool isFinite(const CLLocationCoordinate2D &coordinate)
{
    return std::isfinite(coordinate.latitude) && std::isfinite(coordinate.longitude);
}

} // namespace

void MCMapView::initMapType(qint64 mapType, const CLLocationCoordinate2D &center, qint64 zoom, bool scrollToZoom)
{
    m_mapType = mapType;
    m_scrollToZoom = scrollToZoom;
    MCMapViewport viewport = m_viewport;
    viewport.zoom = MCMapClampedZoom(double(zoom));
    // Any running glide is stopped, so the new view shows at once.
    m_centerClock.invalidate();
    // A centre that is not a number leaves the map where it was.
    setViewport(isFinite(center) ? MCMapViewportCenteredAt(viewport, center) : viewport);
}

void MCMapView::setCenterCoordinate(const CLLocationCoordinate2D &center, bool animated)
{
    if (!isFinite(center))
        return;
    // The glide starts from what is on screen now, which may be partway through an earlier glide,
    // so a new centre set mid-animation does not jump.
    const CLLocationCoordinate2D shown = displayedViewport().center;
    // A hidden or closed map has no frames to show, so it moves straight to the new centre.
    if (animated && isVisible() && !m_closed) {
        m_animationStart = shown;
        m_centerClock.start();
        m_animationTimer.start();
    } else {
        m_centerClock.invalidate();
    }
    setViewport(MCMapViewportCenteredAt(m_viewport, center));
}

void MCMapView::setZoom(double zoom)
{
    // Zooms about the widget's middle, since keyboard zoom has no pointer to follow.
    setViewport(MCMapViewportZoomedAt(m_viewport, zoom, QPointF(width() / 2.0, height() / 2.0)));
}

void MCMapView::setMapType(qint64 mapType)
{
    if (m_mapType == mapType)
        return;
    m_mapType = mapType;
    update();
}

MCMapViewport MCMapView::viewport() const
{
    // The widget's own size: a hidden widget is resized without a resize event.
    MCMapViewport viewport = m_viewport;
    viewport.size = size();
    return viewport;
}

void MCMapView::setViewport(const MCMapViewport &viewport)
{
    // Every change of view passes here, taking the widget's current size and scheduling a repaint.
    m_viewport = viewport;
    m_viewport.size = size();
    update();
}

MCMapViewport MCMapView::displayedViewport() const
{
    MCMapViewport shown = m_viewport;
    shown.size = size();
    if (!m_centerClock.isValid())
        return shown;
    // Glide in the projected world along the shorter way round.
    const double t = easedProgress(m_centerClock);
    const QPointF from = MCMapWorldPointForCoordinate(m_animationStart);
    const QPointF to = MCMapWorldPointForCoordinate(m_viewport.center);
    double dx = to.x() - from.x();
    // Whole units are removed from dx, leaving a step of at most half a unit: from x 0.9 to 0.1,
    // dx = -0.8 becomes 0.2, so the glide crosses the seam instead of travelling 0.8 back.
    dx -= std::round(dx);
    shown.center = MCMapCoordinateForWorldPoint(QPointF(from.x() + dx * t, from.y() + (to.y() - from.y()) * t));
    return shown;
}

bool MCMapView::isAnimating() const
{
    // Elapsed time is checked, not just validity, because the clocks stay valid after an animation
    // until stepAnimations() clears them.
    if (m_centerClock.isValid() && m_centerClock.elapsed() < kAnimationDuration)
        return true;
    return std::any_of(m_pins.begin(), m_pins.end(), [](const Pin &pin) {
        return pin.dropClock.isValid() && pin.dropClock.elapsed() < kAnimationDuration;
    });
}

void MCMapView::stepAnimations()
{
    // Once both kinds have finished, the timer stops and the clocks are invalidated so drawing
    // takes the end-state path; the update below still draws that last frame.
    if (!isAnimating()) {
        m_animationTimer.stop();
        m_centerClock.invalidate();
        for (Pin &pin : m_pins)
            pin.dropClock.invalidate();
    }
    update();
}

void MCMapView::addAnnotation(const std::shared_ptr<MCMapPinAnnotation> &annotation)
{
    if (!annotation || m_closed)
        return;
    // Identity is the shared pointer, so two annotations at the same coordinate make two pins.
    if (std::any_of(m_pins.begin(), m_pins.end(), [&](const Pin &pin) { return pin.annotation == annotation; }))
        return;
    std::unique_ptr<MCMapPinAnnotationView> view;
    if (m_delegate)
        view = m_delegate->mapViewViewForAnnotation(this, annotation);
    // A delegate returning null, as the default does, gets a view that neither drags nor falls.
    if (!view)
        view = std::make_unique<MCMapPinAnnotationView>(annotation);
    // The delegate may have added or removed pins meanwhile; add this one only once.
    if (std::any_of(m_pins.begin(), m_pins.end(), [&](const Pin &pin) { return pin.annotation == annotation; }))
        return;
    Pin pin{annotation, std::move(view), {}};
    // A pin added while the map is hidden appears in place without falling.
    if (pin.view->animatesDrop() && isVisible()) {
        pin.dropClock.start();
        m_animationTimer.start();
    }
    m_pins.push_back(std::move(pin));
    update();
}

void MCMapView::removeAnnotation(const std::shared_ptr<MCMapPinAnnotation> &annotation)
{
    const auto it = std::find_if(m_pins.begin(), m_pins.end(),
                                 [&](const Pin &pin) { return pin.annotation == annotation; });
    if (it == m_pins.end())
        return;
    // Removing the pin being dragged ends the drag with no callback; its view is destroyed with
    // the pin.
    if (it->view.get() == m_draggedView) {
        m_draggedView = nullptr;
        m_tracking = Tracking::None;
    }
    m_pins.erase(it);
    update();
}

std::vector<std::shared_ptr<MCMapPinAnnotation>> MCMapView::annotations() const
{
    std::vector<std::shared_ptr<MCMapPinAnnotation>> result;
    // Insertion order, which is also the drawing order.
    for (const Pin &pin : m_pins)
        result.push_back(pin.annotation);
    return result;
}

MCMapPinAnnotationView *MCMapView::viewForAnnotation(const std::shared_ptr<MCMapPinAnnotation> &annotation) const
{
    for (const Pin &pin : m_pins) {
        if (pin.annotation == annotation)
            return pin.view.get();
    }
    return nullptr;
}

QPointF MCMapView::pointForAnnotation(const std::shared_ptr<MCMapPinAnnotation> &annotation) const
{
    const MCMapPinAnnotationView *view = viewForAnnotation(annotation);
    // The dragged pin follows the pointer, not its coordinate, until the drag ends.
    if (view && view == m_draggedView)
        return m_dragTip;
    // The displayed viewport is used so pins move with the glide.
    return MCMapViewPointForCoordinate(displayedViewport(), annotation->coordinate());
}

void MCMapView::showAddress(const QString &address)
{
    if (m_closed || address.trimmed().isEmpty())
        return;
    const MCMapPlaceFinder &finder = m_placeFinder ? *m_placeFinder : MCMapPlaceFinder::sharedFinder();
    const std::optional<MCMapPlace> place = finder.placeForText(address);
    if (place) {
        // A point has no area, so it gets the closest zoom.
        const QRectF shown = place->bounds.isEmpty()
                                 ? QRectF(MCMapWorldPointForCoordinate(place->coordinate), QSizeF(0, 0))
                                 : place->bounds;
        // The place is shown at once, stopping any glide; the delegate is told afterwards, and
        // also when nothing was found.
        m_centerClock.invalidate();
        setViewport(MCMapViewportShowingWorldRect(viewport(), shown, kPlaceMargin));
    }
    if (m_delegate)
        m_delegate->mapViewDidShowAddress(this, address, place);
}

MCMapView::Pin *MCMapView::pinAt(const QPointF &point)
{
    // The pin drawn last lies on top.
    for (auto it = m_pins.rbegin(); it != m_pins.rend(); ++it) {
        // Pins without a finite coordinate are skipped, as in paintPin(), so a pin that is not
        // drawn cannot be grabbed.
        if (isFinite(it->annotation->coordinate()) && MCMapPinContainsPoint(pointForAnnotation(it->annotation), point))
            return &*it;
    }
    return nullptr;
}

MCMapView::Pin *MCMapView::pinFor(const MCMapPinAnnotationView *view)
{
    // Compares addresses only and never dereferences the view, so it can be asked about a view a
    // delegate may have destroyed.
    for (Pin &pin : m_pins) {
        if (pin.view.get() == view)
            return &pin;
    }
    return nullptr;
}

void MCMapView::changeDragState(MCMapPinAnnotationView *view, qint64 state)
{
    if (m_delegate)
        m_delegate->mapViewAnnotationViewWillChangeDragState(this, view, state);
    // The delegate may have removed the pin (and with it its view).
    if (pinFor(view))
        view->setDragState(state);
}

void MCMapView::endPinDrag(bool cancelled)
{
    MCMapPinAnnotationView *view = m_draggedView;
    // Tracking ends before any callback, so the map is idle while the delegate hears of the end.
    m_tracking = Tracking::None;
    // The pin may already be gone, for instance removed by the delegate during the Dragging
    // callback.
    if (!view || !pinFor(view)) {
        m_draggedView = nullptr;
        return;
    }
    // A press with no move counts as cancelled and leaves the coordinate untouched.
    if (cancelled || !m_dragMoved) {
        // Cleared before the callbacks so pointForAnnotation() already puts the pin back at its
        // coordinate.
        m_draggedView = nullptr;
        changeDragState(view, MCMapPinDragStateCanceling);
        if (pinFor(view))
            changeDragState(view, MCMapPinDragStateNone);
    } else {
        // Read before m_draggedView is cleared; afterwards the delegate sees the pin at the new
        // coordinate's point.
        const CLLocationCoordinate2D dropped = MCMapCoordinateForViewPoint(displayedViewport(), m_dragTip);
        m_draggedView = nullptr;
        view->annotation()->setCoordinate(dropped);
        changeDragState(view, MCMapPinDragStateEnding);
        if (pinFor(view))
            changeDragState(view, MCMapPinDragStateNone);
    }
    update();
}

void MCMapView::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    if (event->button() == Qt::RightButton) {
        if (m_delegate)
            m_delegate->mapViewUserDidRightClickAtCoordinate(this, MCMapCoordinateForViewPoint(displayedViewport(), point));
        return;
    }
    // A press while a drag or pan is tracked is ignored.
    if (event->button() != Qt::LeftButton || m_tracking != Tracking::None)
        return;
    m_lastMousePoint = point;
    Pin *pin = pinAt(point);
    if (pin && pin->view->isDraggable()) {
        m_dragTip = pointForAnnotation(pin->annotation); // before the pin counts as dragged
        m_tracking = Tracking::DraggingPin;
        m_draggedView = pin->view.get();
        // The offset keeps the tip where it was relative to the pointer: pressing 10 px above the
        // tip keeps the tip 10 px below the pointer throughout.
        m_dragGrab = point - m_dragTip;
        m_dragMoved = false;
        // A pin grabbed mid-fall stops falling at once.
        pin->dropClock.invalidate();
        changeDragState(m_draggedView, MCMapPinDragStateStarting);
        return;
    }
    m_tracking = Tracking::Panning;
}

void MCMapView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    if (m_tracking == Tracking::Panning) {
        m_centerClock.invalidate();
        // The map follows the pointer by the distance moved since the last event.
        setViewport(MCMapViewportPanned(m_viewport, point - m_lastMousePoint));
        m_lastMousePoint = point;
    } else if (m_tracking == Tracking::DraggingPin && m_draggedView) {
        // Dragging is announced only on the first move; a press and release without a move ends as
        // Canceling.
        if (!m_dragMoved) {
            m_dragMoved = true;
            changeDragState(m_draggedView, MCMapPinDragStateDragging);
            // The delegate may have removed the pin or closed the map, either of which clears
            // m_draggedView.
            if (!m_draggedView || !pinFor(m_draggedView))
                return;
        }
        m_dragTip = point - m_dragGrab;
        update();
    }
}

void MCMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_tracking == Tracking::DraggingPin)
        endPinDrag(false);
    // A release of another button returns above and leaves a drag or pan running.
    m_tracking = Tracking::None;
}

void MCMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_delegate)
        m_delegate->mapViewUserDidDoubleClickAtCoordinate(this,
                                                          MCMapCoordinateForViewPoint(displayedViewport(), event->position()));
}

void MCMapView::wheelEvent(QWheelEvent *event)
{
    // An ignored event goes on to the parent, so an enclosing scroll area scrolls instead.
    if (!m_scrollToZoom && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // One notch of 120 gives 0.5 zoom levels; a touchpad's delta of 30 gives 0.125.
    const double notches = event->angleDelta().y() / 120.0;
    // Purely horizontal scrolling has a y of 0 and is passed on.
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    m_centerClock.invalidate();
    setViewport(MCMapViewportZoomedAt(m_viewport, m_viewport.zoom + notches * kZoomPerNotch, event->position()));
    event->accept();
}

void MCMapView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape outside a drag falls through to QWidget.
        if (m_tracking == Tracking::DraggingPin) {
            endPinDrag(true);
            return;
        }
        break;
    case Qt::Key_Left:
        // The same as dragging the map 48 px to the right, which brings in what lies to the west.
        setViewport(MCMapViewportPanned(m_viewport, QPointF(kArrowPanDistance, 0)));
        return;
    case Qt::Key_Right:
        setViewport(MCMapViewportPanned(m_viewport, QPointF(-kArrowPanDistance, 0)));
        return;
    case Qt::Key_Up:
        setViewport(MCMapViewportPanned(m_viewport, QPointF(0, kArrowPanDistance)));
        return;
    case Qt::Key_Down:
        setViewport(MCMapViewportPanned(m_viewport, QPointF(0, -kArrowPanDistance)));
        return;
    case Qt::Key_Plus:
    // Also accepted as the key that + shares on many keyboards, so no Shift is needed.
    case Qt::Key_Equal:
        setZoom(m_viewport.zoom + 1.0);
        return;
    case Qt::Key_Minus:
        setZoom(m_viewport.zoom - 1.0);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void MCMapView::focusInEvent(QFocusEvent *event)
{
    // The repaint draws or removes the focus frame that paintEvent() adds.
    QWidget::focusInEvent(event);
    update();
}

void MCMapView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void MCMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // viewport() and setViewport() read size() too, since a hidden widget is resized without this
    // event.
    m_viewport.size = size();
}

void MCMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MCWorldMapDraw(painter, m_world.get(), displayedViewport(), MCMapStyleForMapType(m_mapType));
    painter.setRenderHint(QPainter::Antialiasing);
    // Later pins overlap earlier ones, which is why pinAt() searches from the end.
    for (const Pin &pin : m_pins)
        paintPin(painter, pin);
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 2.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 px so the 2 px pen lies within the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void MCMapView::paintPin(QPainter &painter, const Pin &pin) const
{
    // A pin whose coordinate is not a number has no place on the map.
    if (!isFinite(pin.annotation->coordinate()))
        return;
    QPointF tip = pointForAnnotation(pin.annotation);
    // A grabbed pin lifts only once it has actually moved.
    const bool lifted = pin.view.get() == m_draggedView && m_dragMoved;
    // The shadow stays on the ground while the pin falls or is carried.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawEllipse(tip + QPointF(3.0, 0.0), 6.0, 2.5);
    // At 125 ms the eased progress is 0.75, leaving the pin (1 - 0.75) × 48 = 12 px above its
    // place.
    if (pin.dropClock.isValid())
        tip.ry() -= (1.0 - easedProgress(pin.dropClock)) * kDropHeight;
    if (lifted)
        tip.ry() -= 4.0;
    const QPointF head = MCMapPinHeadCenter(tip);
    painter.setPen(QPen(QColor(70, 70, 70), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(head, tip);
    // The gradient's centre sits up and left of the head's centre, so the head is lit from that
    // side.
    QRadialGradient gradient(head - QPointF(2.5, 2.5), kMCMapPinHeadRadius * 1.6);
    gradient.setColorAt(0.0, QColor(255, 140, 130));
    gradient.setColorAt(0.45, QColor(222, 36, 30));
    gradient.setColorAt(1.0, QColor(140, 10, 10));
    painter.setPen(QPen(QColor(110, 0, 0), 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(head, kMCMapPinHeadRadius, kMCMapPinHeadRadius);
}

/*
 * Computes the map geometry as pure functions over unit world points. Coordinates map to world
 * points through the spherical Mercator formulas and back. View points are world points scaled by
 * the world size at the viewport's zoom, measured from the view's middle, where the centre sits.
 * The viewport functions move the centre in world units and convert it back, so its longitude
 * wraps and its latitude stays inside the world.
 */
#include "platform/map/MCMapGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// x wrapped into [0, 1).
double wrappedUnit(double x)
{
    x -= std::floor(x);
    // For a tiny negative x, x - floor(x) can round to exactly 1.0; folding that to 0 keeps the
    // result below 1.
    return x >= 1.0 ? 0.0 : x;
}

// The world point of the viewport's centre.
QPointF centerPoint(const MCMapViewport &viewport)
{
    return MCMapWorldPointForCoordinate(viewport.center);
}

} // namespace

QPointF MCMapWorldPointForCoordinate(const CLLocationCoordinate2D &coordinate)
{
    // Clamping first keeps tan finite: at ±90° the log below would be infinite.
    const double latitude = std::clamp(coordinate.latitude, -kMCMapMaximumLatitude, kMCMapMaximumLatitude);
    const double phi = latitude * std::numbers::pi / 180.0;
    const double x = (coordinate.longitude + 180.0) / 360.0;
    const double y = 0.5 - std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0)) / (2.0 * std::numbers::pi);
    return QPointF(x, std::clamp(y, 0.0, 1.0));
}

CLLocationCoordinate2D MCMapCoordinateForWorldPoint(const QPointF &point)
{
    // x = 1.25 wraps to 0.25, giving longitude -90°; y = 0.5 gives sinh(0) = 0, so latitude 0.
    const double longitude = wrappedUnit(point.x()) * 360.0 - 180.0;
    const double y = std::clamp(point.y(), 0.0, 1.0);
    const double latitude =
        std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * 180.0 / std::numbers::pi;
    return CLLocationCoordinate2DMake(latitude, longitude);
}

double MCMapClampedZoom(double zoom)
{
    // A NaN would pass through std::clamp unchanged, since every comparison with it is false.
    if (!std::isfinite(zoom))
        return kMCMapMinimumZoom;
    return std::clamp(zoom, kMCMapMinimumZoom, kMCMapMaximumZoom);
}

double MCMapWorldSize(double zoom)
{
    // Zoom 0 gives 256 pixels and zoom 3 gives 2048.
    return kMCMapTileSize * std::exp2(MCMapClampedZoom(zoom));
}

QPointF MCMapViewPointForCoordinate(const MCMapViewport &viewport, const CLLocationCoordinate2D &coordinate)
{
    const double size = MCMapWorldSize(viewport.zoom);
    const QPointF center = centerPoint(viewport), point = MCMapWorldPointForCoordinate(coordinate);
    // The copy nearest the centre: the sideways distance wrapped into half a world each way.
    const double dx = wrappedUnit(point.x() - center.x() + 0.5) - 0.5;
    // With the centre at x 0.95 and the point at 0.05, dx = wrap(-0.4) - 0.5 = 0.1, so the point
    // shows a tenth of a world to the right, not nine tenths to the left.
    return QPointF(viewport.size.width() / 2.0 + dx * size,
                   viewport.size.height() / 2.0 + (point.y() - center.y()) * size);
}

CLLocationCoordinate2D MCMapCoordinateForViewPoint(const MCMapViewport &viewport, const QPointF &point)
{
    const double size = MCMapWorldSize(viewport.zoom);
    const QPointF center = centerPoint(viewport);
    // No wrapping here: a point beyond the world's right edge is wrapped inside
    // MCMapCoordinateForWorldPoint.
    return MCMapCoordinateForWorldPoint(
        QPointF(center.x() + (point.x() - viewport.size.width() / 2.0) / size,
                center.y() + (point.y() - viewport.size.height() / 2.0) / size));
}

MCMapViewport MCMapViewportCenteredAt(const MCMapViewport &viewport, const CLLocationCoordinate2D &center)
{
    MCMapViewport result = viewport;
    // Through the projection and back: wraps the longitude and holds the latitude inside.
    result.center = MCMapCoordinateForWorldPoint(MCMapWorldPointForCoordinate(center));
    result.zoom = MCMapClampedZoom(viewport.zoom);
    return result;
}

MCMapViewport MCMapViewportShowingWorldRect(const MCMapViewport &viewport, const QRectF &rect, double margin)
{
    MCMapViewport result = viewport;
    result.center = MCMapCoordinateForWorldPoint(rect.center());
    // A margin over half the view leaves one pixel rather than zero or less, so the zoom stays
    // finite.
    const double width = std::max(1.0, viewport.size.width() - 2 * margin);
    const double height = std::max(1.0, viewport.size.height() - 2 * margin);
    // The world size at which the rectangle fills the room it has, in the tighter direction.
    double worldSize = std::numeric_limits<double>::infinity();
    if (rect.width() > 0)
        worldSize = width / rect.width();
    if (rect.height() > 0)
        worldSize = std::min(worldSize, height / rect.height());
    // For a room 800 pixels wide and a rectangle half the world wide, worldSize is 1600 and the
    // zoom is log2(1600 / 256) ≈ 2.64, not rounded to a whole level.
    result.zoom = std::isinf(worldSize) ? kMCMapMaximumZoom : MCMapClampedZoom(std::log2(worldSize / kMCMapTileSize));
    return result;
}

MCMapViewport MCMapViewportZoomedAt(const MCMapViewport &viewport, double zoom, const QPointF &anchor)
{
    const double before = MCMapWorldSize(viewport.zoom), after = MCMapWorldSize(zoom);
    const QPointF offset = anchor - QPointF(viewport.size.width() / 2.0, viewport.size.height() / 2.0);
    // The world point under the anchor stays under it. From zoom 1 to zoom 2 with the anchor 100
    // pixels right of the middle, the centre moves right by 100/512 - 100/1024 of a world.
    const QPointF anchored = centerPoint(viewport) + offset / before;
    MCMapViewport result = viewport;
    result.zoom = MCMapClampedZoom(zoom);
    result.center = MCMapCoordinateForWorldPoint(anchored - offset / after);
    return result;
}

MCMapViewport MCMapViewportPanned(const MCMapViewport &viewport, const QPointF &delta)
{
    MCMapViewport result = viewport;
    // A drag to the right (positive delta.x) moves the centre west.
    result.center = MCMapCoordinateForWorldPoint(centerPoint(viewport) - delta / MCMapWorldSize(viewport.zoom));
    return result;
}

QPointF MCMapWorldOrigin(const MCMapViewport &viewport)
{
    const double size = MCMapWorldSize(viewport.zoom);
    const QPointF center = centerPoint(viewport);
    // With the centre at x 0.5, world size 256 and a view 800 wide, the origin is 400 - 128 = 272.
    return QPointF(viewport.size.width() / 2.0 - center.x() * size, viewport.size.height() / 2.0 - center.y() * size);
}

std::vector<double> MCMapWorldCopyOrigins(const MCMapViewport &viewport)
{
    const double size = MCMapWorldSize(viewport.zoom), width = viewport.size.width();
    const double origin = MCMapWorldOrigin(viewport).x();
    std::vector<double> origins;
    // The first copy whose right edge lies right of the view's left edge, then every copy that
    // starts left of the view's right edge.
    for (double left = origin - std::ceil(origin / size) * size; left < width; left += size) {
        if (left + size > 0.0)
            origins.push_back(left);
    }
    return origins;
}

QRectF MCMapVisibleWorldRect(const MCMapViewport &viewport, const QPointF &origin)
{
    const double size = MCMapWorldSize(viewport.zoom);
    // The rectangle may reach outside the unit square where the view shows beyond that copy.
    return QRectF(-origin.x() / size, -origin.y() / size, viewport.size.width() / size,
                  viewport.size.height() / size);
}

QPointF MCMapPinHeadCenter(const QPointF &tip)
{
    return tip - QPointF(0.0, kMCMapPinHeight - kMCMapPinHeadRadius);
}

// The bounds span from 8 pixels left of the tip to 18 right of it, and from 31 above it to 3
// below.
QRectF MCMapPinBounds(const QPointF &tip)
{
    // The head, and the shadow that falls to the right of the tip.
    return QRectF(tip.x() - kMCMapPinHeadRadius - 1.0, tip.y() - kMCMapPinHeight - 1.0,
                  2.0 * kMCMapPinHeadRadius + 12.0, kMCMapPinHeight + 4.0);
}

bool MCMapPinContainsPoint(const QPointF &tip, const QPointF &point)
{
    const QPointF head = point - MCMapPinHeadCenter(tip);
    const double reach = kMCMapPinHeadRadius + 2.0;
    // The head counts out to 9 pixels from its centre.
    if (head.x() * head.x() + head.y() * head.y() <= reach * reach)
        return true;
    // The needle: within 2 pixels sideways of the tip, between the head's centre and the tip.
    return std::abs(point.x() - tip.x()) <= 2.0 && point.y() <= tip.y() &&
           point.y() >= MCMapPinHeadCenter(tip).y();
}

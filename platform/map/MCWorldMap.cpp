/*
 * Loads the world outlines from a little-endian binary buffer and paints them with QPainter.
 * mapWithData checks an eight-byte signature and a layer count, then hands each layer to
 * readLayer. readLayer either fills one detail's path list with delta-encoded points or, for the
 * countries layer, reads names and bounds through readCountries. Every read goes through Reader,
 * and any failure discards the whole map. sharedWorld parses the bundled resource once per
 * process. MCWorldMapDraw fills the sea, then for each copy of the world across the view fills
 * land, lakes and islands, draws the graticule and strokes borders and coastlines, culling each
 * path by its bounds.
 */
#include "platform/map/MCWorldMap.h"

#include "platform/core/MCBundle.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr char kMagic[8] = {'Q', 'X', 'W', 'M', 'A', 'P', '0', '1'};
// Each layer header holds the kind and detail bytes, two reserved bytes, the four transform
// doubles and the 32-bit path count: 40 bytes, as read by readLayer. mapWithData uses it to reject
// a layer count the file cannot hold.
constexpr qsizetype kLayerHeaderSize = 1 + 1 + 2 + 4 * 8 + 4;
// An upper bound on the header's layer count, checked before any layer is read.
constexpr quint32 kMaximumLayerCount = 64;

// The values are the on-disk kind byte. The first five index the list array in readLayer in this
// order, so renumbering them changes which list a layer fills.
enum LayerKind : quint8 { Land = 0, Coast = 1, Borders = 2, Lakes = 3, LandAroundLakes = 4, Countries = 5 };

// Reads the file front to back; every read checks what is left, so a short or damaged file
// ends in an error and never in a read past its end.
class Reader
{
public:
    // Holds a reference, not a copy, so the byte array must outlive the reader.
    explicit Reader(const QByteArray &data) : m_data(data) {}

    qsizetype remaining() const { return m_data.size() - m_offset; }
    // Copies count bytes and advances. On a short buffer it copies nothing and leaves the offset
    // unchanged.
    bool bytes(void *out, qsizetype count)
    {
        if (count > remaining())
            return false;
        std::memcpy(out, m_data.constData() + m_offset, size_t(count));
        m_offset += count;
        return true;
    }
    // Reads sizeof(T) bytes stored little-endian and converts them to host order.
    template <typename T> bool little(T *out)
    {
        T raw;
        if (!bytes(&raw, sizeof raw))
            return false;
        *out = qFromLittleEndian(raw);
        return true;
    }
    // The double's bits are read as a little-endian 64-bit integer and then copied into the
    // double, so the byte order is right on any host.
    bool float64(double *out)
    {
        quint64 bits;
        if (!little(&bits))
            return false;
        std::memcpy(out, &bits, sizeof bits);
        return true;
    }
    // An unsigned number of at most 35 bits in 7-bit groups, low group first.
    bool varint(quint64 *out)
    {
        // Example: bytes 0xAC 0x02 give 0x2C | (0x02 << 7) = 300. A fifth byte with its high bit
        // set fails, as does running out of bytes, and bytes already consumed are not given back.
        quint64 value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (remaining() < 1)
                return false;
            const quint8 byte = quint8(m_data[m_offset++]);
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80)) {
                *out = value;
                return true;
            }
        }
        return false;
    }
    // Undoes zigzag encoding: even values are non-negative (4 → 2) and odd ones negative (1 → -1,
    // 3 → -2).
    bool zigzag(qint64 *out)
    {
        quint64 value;
        if (!varint(&value))
            return false;
        *out = (value & 1) ? -qint64(value >> 1) - 1 : qint64(value >> 1);
        return true;
    }

private:
    const QByteArray &m_data;
    qsizetype m_offset = 0;
};

// Stores the reason when a string was supplied and returns false, so callers can write return
// fail(...).
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// A point of the world from the layer's grid.
QPointF worldPoint(qint64 x, qint64 y, double scaleX, double scaleY, double translateX, double translateY)
{
    // The layer stores integers, and scale and translate turn them into degrees. Longitude then
    // maps linearly to x (-180 → 0, 90 → 0.75), while the y for the latitude comes from the shared
    // projection.
    const double longitude = double(x) * scaleX + translateX, latitude = double(y) * scaleY + translateY;
    // Not wrapped: the east edge stays at x = 1, and outlines that cross the 180th meridian
    // reach a little beyond the world's sides, where the next copy continues.
    QPointF point = MCMapWorldPointForCoordinate(CLLocationCoordinate2DMake(latitude, 0.0));
    point.setX((longitude + 180.0) / 360.0);
    return point;
}

// Reads count countries. Each is a name count, that many length-prefixed UTF-8 names, and four
// zigzag bounds in the order west, south, east, north.
bool readCountries(Reader &reader, quint32 count, double scaleX, double scaleY, double translateX, double translateY,
                   std::vector<MCWorldMapCountry> &countries, QString *error)
{
    // Every country takes at least five bytes.
    if (count > quint64(reader.remaining()) / 5)
        return fail(error, QStringLiteral("the countries claim more than the file holds"));
    countries.reserve(countries.size() + count);
    for (quint32 c = 0; c < count; ++c) {
        MCWorldMapCountry country;
        quint64 nameCount = 0;
        // Each name takes at least its length byte, so more names than remaining bytes must be
        // damage. The check bounds the loop before anything is allocated.
        if (!reader.varint(&nameCount) || nameCount > quint64(reader.remaining()))
            return fail(error, QStringLiteral("a country's names are cut short"));
        for (quint64 n = 0; n < nameCount; ++n) {
            quint64 length = 0;
            if (!reader.varint(&length) || length > quint64(reader.remaining()))
                return fail(error, QStringLiteral("a country's name is cut short"));
            QByteArray name(qsizetype(length), Qt::Uninitialized);
            // This read cannot fall short, because length was checked against the remaining bytes
            // just above.
            reader.bytes(name.data(), name.size());
            country.names.append(QString::fromUtf8(name));
        }
        qint64 west = 0, south = 0, east = 0, north = 0;
        if (!reader.zigzag(&west) || !reader.zigzag(&south) || !reader.zigzag(&east) || !reader.zigzag(&north))
            return fail(error, QStringLiteral("a country's bounds are cut short"));
        // The north-west and south-east corners are projected separately. normalized() then gives
        // a positive width and height whichever corner the projection puts on top.
        country.bounds = QRectF(worldPoint(west, north, scaleX, scaleY, translateX, translateY),
                                worldPoint(east, south, scaleX, scaleY, translateX, translateY))
                             .normalized();
        // A country with no names is still read in full, which keeps the reader aligned, and is
        // then dropped.
        if (!country.names.isEmpty())
            countries.push_back(std::move(country));
    }
    return true;
}

// Reads one layer header and its body. Layers of the same kind and detail append to the same list.
// A failure may leave earlier paths in details, and mapWithData then discards the whole map.
bool readLayer(Reader &reader, std::array<MCWorldMapDetail, MCWorldMap::kDetailCount> &details,
               std::vector<MCWorldMapCountry> &countries, QString *error)
{
    quint8 kind = 0, detail = 0;
    quint16 reserved = 0;
    double scaleX = 0, scaleY = 0, translateX = 0, translateY = 0;
    quint32 pathCount = 0;
    if (!reader.little(&kind) || !reader.little(&detail) || !reader.little(&reserved) || !reader.float64(&scaleX) ||
        !reader.float64(&scaleY) || !reader.float64(&translateX) || !reader.float64(&translateY) ||
        !reader.little(&pathCount))
        return fail(error, QStringLiteral("a layer header is cut short"));
    // Rejects a kind past the last enum value and a detail index the array cannot hold, before
    // either is used as an index.
    if (kind > Countries || detail >= MCWorldMap::kDetailCount)
        return fail(error, QStringLiteral("a layer of unknown kind %1 or detail %2").arg(kind).arg(detail));
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || !std::isfinite(translateX) || !std::isfinite(translateY))
        return fail(error, QStringLiteral("a layer's transform is not a number"));
    // For the countries layer the path count is the country count, the detail byte is not used,
    // and the transform applies to the bounds.
    if (kind == Countries)
        return readCountries(reader, pathCount, scaleX, scaleY, translateX, translateY, countries, error);
    // Every path takes at least one byte.
    if (pathCount > quint64(reader.remaining()))
        return fail(error, QStringLiteral("a layer claims more paths than the file holds"));

    MCWorldMapDetail &target = details[detail];
    // Ordered as the LayerKind values 0 to 4, so kind indexes it directly; Countries has already
    // returned above.
    std::vector<MCWorldMapPath> *const layers[] = {&target.land, &target.coast, &target.borders, &target.lakes,
                                                   &target.landAroundLakes};
    std::vector<MCWorldMapPath> &paths = *layers[kind];
    paths.reserve(paths.size() + pathCount);
    for (quint32 p = 0; p < pathCount; ++p) {
        quint64 pointCount = 0;
        if (!reader.varint(&pointCount))
            return fail(error, QStringLiteral("a path is cut short"));
        // Every point takes at least two bytes.
        if (pointCount > quint64(reader.remaining()) / 2)
            return fail(error, QStringLiteral("a path claims more points than the file holds"));
        MCWorldMapPath path;
        path.points.reserve(qsizetype(pointCount));
        // Points are deltas from the previous point, starting from 0, 0 for each path: deltas (10,
        // 5) and (2, -1) give the points (10, 5) and (12, 4).
        qint64 x = 0, y = 0;
        for (quint64 i = 0; i < pointCount; ++i) {
            qint64 dx = 0, dy = 0;
            if (!reader.zigzag(&dx) || !reader.zigzag(&dy))
                return fail(error, QStringLiteral("a point is cut short"));
            x += dx;
            y += dy;
            path.points.append(worldPoint(x, y, scaleX, scaleY, translateX, translateY));
        }
        // A path of fewer than two points is still consumed, so the reader stays aligned, but it
        // is not stored.
        if (path.points.size() < 2)
            continue;
        path.bounds = path.points.boundingRect();
        paths.push_back(std::move(path));
    }
    return true;
}

// Whether two rectangles share any point; unlike QRectF::intersects, a line with no height
// (a stretch of a parallel) counts.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The spacing of the graticule in degrees: about one line per hundred pixels or more.
double graticuleStep(double zoom)
{
    // Example: zoom 2 gives 15° steps and zoom 7 gives 0.5°.
    if (zoom < 1.5)
        return 30.0;
    if (zoom < 3.0)
        return 15.0;
    if (zoom < 4.5)
        return 5.0;
    if (zoom < 6.5)
        return 1.0;
    return 0.5;
}

void drawGraticule(QPainter &painter, const MCMapViewport &viewport, const QRectF &visible, const QTransform &toView,
                   const QColor &color)
{
    const double step = graticuleStep(viewport.zoom);
    painter.setPen(QPen(color, 1.0));
    // Lines stop at the world's top and bottom edges even when the view reaches past them.
    const double top = std::max(0.0, visible.top()), bottom = std::min(1.0, visible.bottom());
    // Rounds the view's west edge down to a multiple of step. With left 0.3 and 30° steps this
    // gives -72°, floored to -90°. Its x of 0.25 is skipped, and the first line drawn is -60° at x
    // ≈ 0.333.
    const double firstLongitude = std::floor((visible.left() * 360.0 - 180.0) / step) * step;
    // The loop stops before 180°, whose x of 1 is the next copy's -180° line, so that line is not
    // drawn twice.
    for (double longitude = std::max(-180.0, firstLongitude); longitude < 180.0; longitude += step) {
        const double x = (longitude + 180.0) / 360.0;
        if (x > visible.right())
            break;
        if (x >= visible.left())
            painter.drawLine(toView.map(QLineF(x, top, x, bottom)));
    }
    // The latitudes of the clamped top and bottom edges bound the parallels.
    const CLLocationCoordinate2D north = MCMapCoordinateForWorldPoint(QPointF(0, top));
    const CLLocationCoordinate2D south = MCMapCoordinateForWorldPoint(QPointF(0, bottom));
    const double left = std::max(0.0, visible.left()), right = std::min(1.0, visible.right());
    // Starts at the first multiple of step at or north of the south edge: a south edge of -47°
    // with 15° steps gives -45°.
    for (double latitude = std::ceil(south.latitude / step) * step; latitude <= north.latitude; latitude += step) {
        const double y = MCMapWorldPointForCoordinate(CLLocationCoordinate2DMake(latitude, 0)).y();
        painter.drawLine(toView.map(QLineF(left, y, right, y)));
    }
}

// Outlines are mapped to view pixels here rather than through the painter's transform: the
// rasteriser's fast paths for polygons and thin lines then apply.
void fillRings(QPainter &painter, const std::vector<MCWorldMapPath> &rings, const QRectF &visible,
               const QTransform &toView, const QColor &color)
{
    // Rings are filled with no outline, in the colour the caller passes.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const MCWorldMapPath &ring : rings) {
        // Culls by the ring's precomputed bounds in world units before any point is mapped.
        if (overlaps(ring.bounds, visible))
            painter.drawPolygon(toView.map(ring.points));
    }
}

void drawLines(QPainter &painter, const std::vector<MCWorldMapPath> &lines, const QRectF &visible,
               const QTransform &toView, const QColor &color, double width)
{
    QPen pen(color, width);
    // Round joins and caps give the polylines' corners and ends a rounded shape.
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    for (const MCWorldMapPath &line : lines) {
        if (overlaps(line.bounds, visible))
            painter.drawPolyline(toView.map(line.points));
    }
}

} // namespace

// Only a buffer that is read exactly to its end produces a map, and the error text says which
// check failed.
std::optional<MCWorldMap> MCWorldMap::mapWithData(const QByteArray &data, QString *error)
{
    Reader reader(data);
    char magic[sizeof kMagic];
    quint32 layerCount = 0;
    // The first eight bytes must match the signature exactly.
    if (!reader.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        fail(error, QStringLiteral("not a world map file"));
        return std::nullopt;
    }
    // Every layer needs at least its 40-byte header. Three layers after the 12-byte preamble
    // therefore need 120 more bytes, and fewer means the count is damaged.
    if (!reader.little(&layerCount) || layerCount > kMaximumLayerCount ||
        qint64(layerCount) * kLayerHeaderSize > reader.remaining()) {
        fail(error, QStringLiteral("the layer count is damaged"));
        return std::nullopt;
    }
    MCWorldMap map;
    for (quint32 layer = 0; layer < layerCount; ++layer) {
        if (!readLayer(reader, map.m_details, map.m_countries, error))
            return std::nullopt;
    }
    // Trailing bytes are an error rather than being ignored.
    if (reader.remaining() != 0) {
        fail(error, QStringLiteral("%1 bytes follow the last layer").arg(reader.remaining()));
        return std::nullopt;
    }
    return map;
}

std::shared_ptr<const MCWorldMap> MCWorldMap::sharedWorld()
{
    // call_once runs the loader once, even when several threads ask at the same time. A failed
    // load is not retried, so world stays null for the life of the process.
    static std::once_flag once;
    static std::shared_ptr<const MCWorldMap> world;
    std::call_once(once, [] {
        const QString path = platform::pathForResource(QStringLiteral("Map/World.qxmap"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("The world map %s cannot be read: %s", qPrintable(path), qPrintable(file.errorString()));
            return;
        }
        QString error;
        if (std::optional<MCWorldMap> map = mapWithData(file.readAll(), &error))
            world = std::make_shared<const MCWorldMap>(std::move(*map));
        else
            qWarning("The world map %s is damaged: %s", qPrintable(path), qPrintable(error));
    });
    // Each caller gets its own reference to the one shared map.
    return world;
}

MCMapStyle MCMapStyleForMapType(qint64 mapType)
{
    // Only 0 selects this style; any other value, negative ones included, falls through to the
    // darker style.
    if (mapType == 0) {
        return MCMapStyle{.sea = QColor(167, 201, 222),
                          .land = QColor(239, 235, 224),
                          .coast = QColor(104, 128, 142),
                          .border = QColor(176, 140, 150),
                          .graticule = QColor(120, 160, 190, 90)};
    }
    return MCMapStyle{.sea = QColor(14, 32, 56),
                      .land = QColor(66, 86, 52),
                      .coast = QColor(156, 170, 128),
                      .border = QColor(232, 226, 196, 130),
                      .graticule = QColor(255, 255, 255, 28)};
}

void MCWorldMapDraw(QPainter &painter, const MCWorldMap *world, const MCMapViewport &viewport, const MCMapStyle &style)
{
    // save and restore stop the antialiasing hint and the pens and brushes set below from leaking
    // to the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), viewport.size), style.sea);
    // The side of one world copy in pixels. toView below scales unit world points by it and shifts
    // them by the copy's origin.
    const double size = MCMapWorldSize(viewport.zoom);
    const double originY = MCMapWorldOrigin(viewport).y();
    // A null world still gets sea and graticule. The detail is chosen once for all copies.
    const MCWorldMapDetail *detail = world ? &world->detail(MCWorldMap::detailForZoom(viewport.zoom)) : nullptr;
    // One copy more on each side: outlines that cross the 180th meridian reach into the
    // neighbouring copy's place (culling drops everything else of those copies).
    std::vector<double> origins = MCMapWorldCopyOrigins(viewport);
    // One origin is added at each end only when there is at least one copy to extend from.
    if (!origins.empty()) {
        origins.insert(origins.begin(), origins.front() - size);
        origins.push_back(origins.back() + size);
    }
    for (const double originX : origins) {
        const QPointF origin(originX, originY);
        const QRectF visible = MCMapVisibleWorldRect(viewport, origin);
        const QTransform toView(size, 0, 0, size, origin.x(), origin.y());
        if (detail) {
            // The order matters. Lakes are painted in sea colour over their surrounding land, then
            // the other land, islands in those lakes included, is painted over the lakes.
            fillRings(painter, detail->landAroundLakes, visible, toView, style.land);
            fillRings(painter, detail->lakes, visible, toView, style.sea);
            fillRings(painter, detail->land, visible, toView, style.land);
        }
        // The graticule is drawn over the land and below the outlines.
        drawGraticule(painter, viewport, visible, toView, style.graticule);
        if (detail) {
            drawLines(painter, detail->borders, visible, toView, style.border, 0.8);
            // Coastlines come last, so they lie over borders that meet the shore.
            drawLines(painter, detail->coast, visible, toView, style.coast, 1.0);
        }
    }
    painter.restore();
}

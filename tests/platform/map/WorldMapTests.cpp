// The world the map draws: the shipped file reads and holds the continents where they belong;
// damaged files are refused without reading past their end; the two map styles draw the same
// land and sea in their own colours.
#include "platform/map/MCWorldMap.h"

#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Writes value seven bits at a time, lowest first, setting the top bit on every byte but the last:
// 300 becomes 0xAC 0x02, and 0 becomes one zero byte because the loop body runs once.
void appendVarint(QByteArray &out, quint64 value)
{
    do {
        const quint8 byte = value & 0x7F;
        value >>= 7;
        out.append(char(value ? byte | 0x80 : byte));
    } while (value);
}

// Appends sizeof(T) bytes in little-endian order whatever the host's order.
template <typename T> void appendLittle(QByteArray &out, T value)
{
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// The double's bit pattern is copied into a 64-bit integer with memcpy and written through the
// little-endian writer.
void appendDouble(QByteArray &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittle(out, bits);
}

// One layer in the file's form: grid points on a one-degree grid from 180° W, 90° S.
QByteArray layer(quint8 kind, quint8 detail, const std::vector<std::vector<std::pair<qint64, qint64>>> &paths)
{
    QByteArray out;
    appendLittle<quint8>(out, kind);
    appendLittle<quint8>(out, detail);
    // Two zero bytes round the header to four, so in a file whose first layer starts at byte 12
    // the first double begins at byte 16.
    appendLittle<quint16>(out, 0);
    // The four doubles are the grid the comment above names: one-degree steps from an origin at
    // 180° W, 90° S.
    for (const double value : {1.0, 1.0, -180.0, -90.0})
        appendDouble(out, value);
    // With no paths this count is the layer's last four bytes, which countriesLayer and the
    // damaged-file test overwrite.
    appendLittle<quint32>(out, quint32(paths.size()));
    for (const auto &path : paths) {
        appendVarint(out, path.size());
        qint64 px = 0, py = 0;
        for (const auto &[x, y] : path) {
            // Each point is stored as its offset from the one before, starting from (0, 0), zigzag
            // coded so small negatives stay short: 3 becomes 6 and −3 becomes 5; the square's
            // (170, 80) goes out as 340, 160 and the next point (190, 80) as 40, 0.
            const qint64 dx = x - px, dy = y - py;
            appendVarint(out, dx >= 0 ? quint64(dx) << 1 : (quint64(-dx) << 1) - 1);
            appendVarint(out, dy >= 0 ? quint64(dy) << 1 : (quint64(-dy) << 1) - 1);
            px = x;
            py = y;
        }
    }
    return out;
}

// The countries layer: each country's names and its grid bounds (west, south, east, north).
QByteArray countriesLayer(const std::vector<std::pair<QStringList, std::array<qint64, 4>>> &countries)
{
    // Starts from an empty kind-5 layer in detail 1; chop drops its zero path count so the country
    // count takes those four bytes.
    QByteArray out = layer(5, 1, {});
    out.chop(4);
    appendLittle<quint32>(out, quint32(countries.size()));
    for (const auto &[names, bounds] : countries) {
        // Each country: the number of names, then each name as its UTF-8 byte length and bytes.
        appendVarint(out, quint64(names.size()));
        for (const QString &name : names) {
            const QByteArray utf8 = name.toUtf8();
            appendVarint(out, quint64(utf8.size()));
            out += utf8;
        }
        // Bounds use the same zigzag code as points but are absolute, not offsets.
        for (const qint64 value : bounds)
            appendVarint(out, value >= 0 ? quint64(value) << 1 : (quint64(-value) << 1) - 1);
    }
    return out;
}

QByteArray file(const std::vector<QByteArray> &layers)
{
    // Eight magic bytes, then the layer count at offset 8, so the first layer begins at byte 12.
    QByteArray out("QXWMAP01");
    appendLittle<quint32>(out, quint32(layers.size()));
    for (const QByteArray &l : layers)
        out += l;
    return out;
}

// A square island from 10° W to 10° E and 10° S to 10° N, with its coast, a lake, one border
// in the other detail and the country "Ísland" on it.
QByteArray smallWorld()
{
    // On the one-degree grid from −180, −90, columns 170 to 190 and rows 80 to 100 are 10° W to
    // 10° E and 10° S to 10° N; the ring repeats its first point to close.
    const std::vector<std::pair<qint64, qint64>> square = {{170, 80}, {190, 80}, {190, 100}, {170, 100}, {170, 80}};
    const std::vector<std::pair<qint64, qint64>> lake = {{175, 85}, {185, 85}, {185, 95}, {175, 85}};
    // The read test finds these layers, in order, in detail 0's landAroundLakes, lakes and coast,
    // in detail 1's borders, and in the countries.
    return file({layer(4, 0, {square}), layer(3, 0, {lake}), layer(1, 0, {square}),
                 layer(2, 1, {{{180, 80}, {180, 100}}}),
                 countriesLayer({{{QStringLiteral("\u00cdsland"), QStringLiteral("Republic of the Square")},
                                  {170, 80, 190, 100}}})});
}

// Whether a coordinate lies on land as the map paints it.
bool isLand(const MCWorldMapDetail &detail, double latitude, double longitude)
{
    const QPointF point = MCMapWorldPointForCoordinate(CLLocationCoordinate2DMake(latitude, longitude));
    // An outline across the 180th meridian lies on one side of it, reaching past the world's
    // edge: the point is looked for there too.
    const auto inAny = [&](const std::vector<MCWorldMapPath> &rings) {
        return std::any_of(rings.begin(), rings.end(), [&](const MCWorldMapPath &ring) {
            for (const double shift : {0.0, 1.0, -1.0}) {
                const QPointF p = point + QPointF(shift, 0);
                // The bounds check runs before the polygon test; odd-even fill counts a point
                // inside two nested rings as outside.
                if (ring.bounds.contains(p) && ring.points.containsPoint(p, Qt::OddEvenFill))
                    return true;
            }
            return false;
        });
    };
    // Land is inside some landAroundLakes ring and outside every lake, or inside any plain land
    // ring; a point in the Caspian is inside Asia's ring yet reads as sea.
    return (inAny(detail.landAroundLakes) && !inAny(detail.lakes)) || inAny(detail.land);
}

} // namespace

TEST(MCWorldMap, ReadsAFileIntoProjectedPaths)
{
    QString error;
    // On failure error holds the reason, which the next assertion prints.
    const std::optional<MCWorldMap> map = MCWorldMap::mapWithData(smallWorld(), &error);
    ASSERT_TRUE(map) << error.toStdString();
    ASSERT_EQ(map->detail(0).landAroundLakes.size(), 1u);
    ASSERT_EQ(map->detail(0).lakes.size(), 1u);
    ASSERT_EQ(map->detail(0).coast.size(), 1u);
    EXPECT_TRUE(map->detail(0).land.empty());
    EXPECT_TRUE(map->detail(0).borders.empty());
    ASSERT_EQ(map->detail(1).borders.size(), 1u);
    const MCWorldMapPath &island = map->detail(0).landAroundLakes[0];
    // Five points: the closing repeat of the first is kept.
    EXPECT_EQ(island.points.size(), 5);
    const QPointF southWest = MCMapWorldPointForCoordinate(CLLocationCoordinate2DMake(-10, -10));
    const QPointF northEast = MCMapWorldPointForCoordinate(CLLocationCoordinate2DMake(10, 10));
    EXPECT_NEAR(island.bounds.left(), southWest.x(), 1e-12);
    EXPECT_NEAR(island.bounds.right(), northEast.x(), 1e-12);
    // World y grows southward, so the north-east corner gives the top edge and the south-west
    // corner the bottom.
    EXPECT_NEAR(island.bounds.top(), northEast.y(), 1e-12);
    EXPECT_NEAR(island.bounds.bottom(), southWest.y(), 1e-12);
    ASSERT_EQ(map->countries().size(), 1u);
    EXPECT_EQ(map->countries()[0].names,
              QStringList({QStringLiteral("\u00cdsland"), QStringLiteral("Republic of the Square")}));
    // The country's grid bounds (170, 80)–(190, 100) must project to the same rectangle as the
    // island.
    EXPECT_EQ(map->countries()[0].bounds, island.bounds);
    // Out-of-range details read as the nearest one.
    EXPECT_EQ(&map->detail(-1), &map->detail(0));
    EXPECT_EQ(&map->detail(7), &map->detail(1));
}

TEST(MCWorldMap, RefusesDamagedFiles)
{
    const QByteArray good = smallWorld();
    // Every cut of a good file is refused: no read runs past the end.
    for (qsizetype length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        QString error;
        EXPECT_FALSE(MCWorldMap::mapWithData(good.left(length), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QByteArray badMagic = good;
    // One byte of the magic changed.
    badMagic[3] = 'X';
    // One extra byte after the last layer.
    QByteArray trailing = good + QByteArray(1, '\0');
    QByteArray manyLayers = good;
    // The layer count at offset 8 raised to 1000, far more layers than the data holds.
    qToLittleEndian<quint32>(1000, manyLayers.data() + 8);
    QByteArray unknownKind = good;
    // The first layer's kind byte, at offset 12, set to 6.
    unknownKind[12] = char(6);
    QByteArray unknownDetail = good;
    // The first layer's detail byte, at offset 13, set to 2.
    unknownDetail[13] = char(2);
    QByteArray hugePath = file({layer(0, 0, {})});
    // A layer with no paths whose path count, its last four bytes, now claims 0xFFFFFFFF paths
    // with no bytes after it.
    qToLittleEndian<quint32>(0xFFFFFFFF, hugePath.data() + hugePath.size() - 4);
    QByteArray notANumber = good;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first grid double, at offset 16, replaced by NaN.
    std::memcpy(notANumber.data() + 16, &nan, sizeof nan);
    // A varint that never ends.
    QByteArray endlessPoint = file({layer(0, 0, {})});
    qToLittleEndian<quint32>(1, endlessPoint.data() + endlessPoint.size() - 4);
    // A path count of 1, a point count of 2, then twelve 0xFF bytes, each with the continuation
    // bit set, so the first offset never ends; its 84 bits would not fit in 64.
    endlessPoint += QByteArray(1, char(2)) + QByteArray(12, char(0xFF));
    for (const auto &[name, data] : {std::pair{"magic", badMagic}, {"trailing bytes", trailing},
                                     {"layer count", manyLayers}, {"kind", unknownKind}, {"detail", unknownDetail},
                                     {"path count", hugePath}, {"transform", notANumber}, {"endless number", endlessPoint}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(MCWorldMap::mapWithData(data));
    }
}

TEST(MCWorldMap, TheShippedWorldHasItsContinents)
{
    const std::shared_ptr<const MCWorldMap> world = MCWorldMap::sharedWorld();
    ASSERT_TRUE(world);
    // A second call returns the same pointer, so the file is read once.
    EXPECT_EQ(MCWorldMap::sharedWorld(), world); // read once
    const struct {
        const char *place;
        double latitude, longitude;
        bool land;
    } places[] = {
        {"Paris", 48.85, 2.35, true},           {"Sahara", 23, 12, true},
        {"Brasília", -15.8, -47.9, true},        {"Sydney's hinterland", -33.7, 150.5, true},
        {"Mid-Atlantic", 30, -40, false},        {"Pacific", 0, -150, false},
        {"Caspian Sea (a hole in Asia)", 42, 50.5, false}, {"Fiji's Vanua Levu, by the date line", -16.5, 179.2, true},
        {"Chukotka, across the date line", 66, -178, true}, {"Bering Sea", 60, -178, false},
    };
    for (int detail = 0; detail < MCWorldMap::kDetailCount; ++detail) {
        const MCWorldMapDetail &d = world->detail(detail);
        EXPECT_GT(d.land.size(), 100u);
        // Exactly one lake in every detail.
        EXPECT_EQ(d.lakes.size(), 1u); // the Caspian Sea
        EXPECT_GT(d.coast.size(), 100u);
        EXPECT_GT(d.borders.size(), 100u);
        for (const auto &p : places) {
            if (detail == 0 && std::string(p.place).starts_with("Fiji"))
                continue; // too small for the coarse scale
            SCOPED_TRACE(testing::Message() << p.place << " in detail " << detail);
            EXPECT_EQ(isLand(d, p.latitude, p.longitude), p.land);
        }
        // Outlines that cross the 180th meridian reach only a little past the world's sides.
        for (const MCWorldMapPath &path : d.coast) {
            EXPECT_GE(path.bounds.left(), -0.05);
            EXPECT_LE(path.bounds.right(), 1.05);
        }
    }
    // The countries, under the map data's names and their ISO names, around their main land.
    EXPECT_GT(world->countries().size(), 200u);
    const struct {
        const char *name;
        double latitude, longitude;
    } countries[] = {{"Denmark", 56, 9.5}, {"United States", 40, -100}, {"Russian Federation", 60, 90}, {"Chile", -35, -71}};
    for (const auto &c : countries) {
        SCOPED_TRACE(c.name);
        const auto found = std::find_if(world->countries().begin(), world->countries().end(),
                                        [&](const MCWorldMapCountry &country) { return country.names.contains(c.name); });
        ASSERT_NE(found, world->countries().end());
        // Country bounds are in world points, so the city's coordinate is projected before the
        // check.
        EXPECT_TRUE(found->bounds.contains(
            MCMapWorldPointForCoordinate(CLLocationCoordinate2DMake(c.latitude, c.longitude))));
    }
    // Detail 0 serves zooms up to and including kCoarseDetailMaximumZoom; zoom 8 gets detail 1.
    EXPECT_EQ(MCWorldMap::detailForZoom(0), 0);
    EXPECT_EQ(MCWorldMap::detailForZoom(MCWorldMap::kCoarseDetailMaximumZoom), 0);
    EXPECT_EQ(MCWorldMap::detailForZoom(8), 1);
}

TEST(MCWorldMap, BothStylesDrawLandAndSea)
{
    const std::shared_ptr<const MCWorldMap> world = MCWorldMap::sharedWorld();
    ASSERT_TRUE(world);
    // Centred on 0, 0 at zoom 2 in a 400 by 300 view, so central Africa and the South Atlantic
    // both fall inside it.
    const MCMapViewport viewport{CLLocationCoordinate2DMake(0, 0), 2, QSizeF(400, 300)};
    for (const qint64 mapType : {0, 1}) {
        SCOPED_TRACE(mapType);
        const MCMapStyle style = MCMapStyleForMapType(mapType);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        // Cleared to transparent so a pixel the draw left alone matches neither colour.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            MCWorldMapDraw(painter, world.get(), viewport, style);
        }
        const auto colourAt = [&](double latitude, double longitude) {
            const QPoint p = MCMapViewPointForCoordinate(viewport, CLLocationCoordinate2DMake(latitude, longitude)).toPoint();
            return image.pixelColor(p);
        };
        const auto near = [](const QColor &a, const QColor &b) {
            // Colours count as equal when the red, green and blue differences sum to under 24.
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        EXPECT_TRUE(near(colourAt(8, 20), style.land));       // central Africa
        EXPECT_TRUE(near(colourAt(-25, -20), style.sea));     // the South Atlantic
    }
    EXPECT_NE(MCMapStyleForMapType(0).land, MCMapStyleForMapType(1).land);
    // Type 5 draws the same sea as type 1.
    EXPECT_EQ(MCMapStyleForMapType(1).sea, MCMapStyleForMapType(5).sea);
    // Without data the view is sea.
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        // The image is never filled, so the checked pixel's colour can only come from the draw
        // with no map.
        MCWorldMapDraw(painter, nullptr, MCMapViewport{{}, 0, QSizeF(50, 50)}, MCMapStyleForMapType(0));
    }
    EXPECT_EQ(image.pixelColor(10, 10), MCMapStyleForMapType(0).sea);
}

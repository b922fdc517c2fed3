// The map's offline search: coordinates in the usual notations, names compared without case and
// accents, the cities of a time-zone table and the countries of the map's data, and the map
// that shows what was found and says when nothing was.
#include "platform/map/MCMapPlaceFinder.h"
#include "platform/map/MCMapView.h"
#include "platform/map/MCWorldMap.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A time-zone table as the system ships it, cut down: comments, ±DDMM and ±DDMMSS coordinates.
const QByteArray kZoneTable = "# tzdb timezone descriptions\n"
                              "#country-\n"
                              "#code\tcoordinates\tTZ\t\t\tcomments\n"
                              "DK\t+5540+01235\tEurope/Copenhagen\n"
                              "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
                              "BR\t-2332-04637\tAmerica/Sao_Paulo\tBrazil (southeast: GO, DF, MG, ES, RJ, SP, PR, SC, RS)\n"
                              "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tBuenos Aires (BA, CF)\n"
                              "CA\t+4734-05243\tAmerica/St_Johns\tNewfoundland; Labrador (southeast)\n"
                              "LU\t+4936+00609\tEurope/Luxembourg\n"
                              "XX\t+9999+99999\tBroken/Coordinate\n"
                              "XX\tnot a line\n";

// Builds the finder shared by the tests below from two countries given as world-map rectangles and
// the six usable cities of kZoneTable.
MCMapPlaceFinder testFinder()
{
    // Luxembourg has two names and is also a city in kZoneTable, so lookups by its name show which
    // of the two wins.
    MCWorldMapCountry luxembourg{{QStringLiteral("Luxembourg"), QStringLiteral("Grand Duchy of Luxembourg")},
                                 QRectF(0.51, 0.33, 0.002, 0.002)};
    MCWorldMapCountry ivory{{QStringLiteral("C\u00f4te d'Ivoire")}, QRectF(0.47, 0.47, 0.02, 0.02)};
    // The countries go in first and the zone-table cities are appended after them.
    std::vector<MCMapPlace> places = MCMapPlacesFromCountries({luxembourg, ivory});
    for (MCMapPlace &city : MCMapPlacesFromZoneTable(kZoneTable))
        places.push_back(std::move(city));
    return MCMapPlaceFinder(std::move(places));
}

// Marks "no coordinate" in the case tables; a NaN cannot be mistaken for a real latitude such as
// 0.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Each text goes through MCMapCoordinateFromText alone; the first group must give the stated
// latitude and longitude, the second nothing at all.
TEST(MCMapPlaceFinder, ReadsCoordinatesInTheUsualNotations)
{
    const struct
    {
        const char *text;
        // Both fields are set to kNone together for a text that must not yield a coordinate.
        double latitude, longitude; // kNone: no coordinate
    } cases[] = {
        {"55.676, 12.568", 55.676, 12.568},
        {"55.676,12.568", 55.676, 12.568},
        {"55.676 12.568", 55.676, 12.568},
        {"  -33.8688; 151.2093 ", -33.8688, 151.2093},
        {"+40.7128 / -74.006", 40.7128, -74.006},
        {"\u221233.8688, 151.2093", -33.8688, 151.2093}, // a typographic minus
        {"55,676 12,568", 55.676, 12.568},               // decimal commas
        {"55,676, 12,568", 55.676, 12.568},
        {"55,12", 55, 12},
        {"55.676\u00b0 N, 12.568\u00b0 E", 55.676, 12.568},
        {"55.676N 12.568E", 55.676, 12.568},
        {"12.568 E 55.676 N", 55.676, 12.568}, // letters put the longitude first
        {"33.8688 s 151.2093 e", -33.8688, 151.2093},
        {"40.7128, 74.006 W", 40.7128, -74.006},
        {"N 55\u00b0 40.56', E 12\u00b0 34.08'", 55.676, 12.568},
        {"55\u00b040'33.6\"N 12\u00b034'4.8\"E", 55.676, 12.568},
        {"55\u00b0 40\u2032 33.6\u2033 N, 12\u00b0 34\u2032 4.8\u2033 E", 55.676, 12.568},
        {"S33\u00b052'7.68\" E151\u00b012'33.48\"", -33.8688, 151.2093},
        {"22\u00ba54'30''S 43\u00ba10'22''W", -22.908333, -43.172778},
        {"S 22\u00b0 54' 30\", W 43\u00b0 10' 22\"", -22.908333, -43.172778}, // letters before, with spaces
        {"0, 0", 0, 0},
        {"90, 180", 90, 180},
        // Not coordinates, or not on the earth.
        {"55.676", kNone, kNone},
        {"91, 12", kNone, kNone},
        {"45, 181", kNone, kNone},
        {"55.676 N 12.568 N", kNone, kNone},
        {"-55.676 S, 12 E", kNone, kNone},
        {"55\u00b0 61' N, 12\u00b0 E", kNone, kNone},
        {"55.5\u00b0 30' N, 12\u00b0 E", kNone, kNone},
        {"55.676 12.568 7", kNone, kNone},
        {"5512", kNone, kNone},
        {"Copenhagen", kNone, kNone},
        {"Nairobi 1 2", kNone, kNone},
        {"", kNone, kNone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<CLLocationCoordinate2D> coordinate = MCMapCoordinateFromText(QString::fromUtf8(c.text));
        // NaN never compares equal to itself, so the rejected cases are recognised with std::isnan
        // rather than ==.
        if (std::isnan(c.latitude)) {
            EXPECT_FALSE(coordinate);
            continue;
        }
        // ASSERT stops this case before the dereferences below if no coordinate came back.
        ASSERT_TRUE(coordinate);
        // The tolerance covers expectations written to six places: 22°54'30" is 22 + 54/60 +
        // 30/3600 = 22.9083333…, within 1e-6 of the 22.908333 in the table.
        EXPECT_NEAR(coordinate->latitude, c.latitude, 1e-6);
        EXPECT_NEAR(coordinate->longitude, c.longitude, 1e-6);
    }
}

TEST(MCMapPlaceFinder, FindsCitiesAndCountriesWhateverTheirCaseAndAccents)
{
    // Case, accents, the typographic apostrophe, the "!" and the outer spaces all vanish; the
    // apostrophe joins "d" and "Ivoire" without a space.
    EXPECT_EQ(MCMapPlaceKey(QStringLiteral("  C\u00f4te d\u2019Ivoire! ")), QStringLiteral("cote divoire"));
    // The hyphen, unlike the apostrophe above, turns into a space.
    EXPECT_EQ(MCMapPlaceKey(QStringLiteral("S\u00c3O-PAULO")), QStringLiteral("sao paulo"));
    const std::vector<MCMapPlace> cities = MCMapPlacesFromZoneTable(kZoneTable);
    // The table has eight data lines; the two XX lines, one with an impossible coordinate and one
    // without a zone, yield no city.
    ASSERT_EQ(cities.size(), 6u); // the broken lines are left out

    const MCMapPlaceFinder finder = testFinder();
    const struct
    {
        const char *text;
        // An empty name means the place is a bare coordinate; nullptr means no place is expected.
        const char *name; // the place found; none: nothing
        double latitude, longitude;
    } cases[] = {
        {"Copenhagen", "Copenhagen", 55 + 40 / 60.0, 12 + 35 / 60.0},
        {"copenhagen", "Copenhagen", 55 + 40 / 60.0, 12 + 35 / 60.0},
        {"COPENH", "Copenhagen", 55 + 40 / 60.0, 12 + 35 / 60.0},
        {"Copenhagen, Denmark", "Copenhagen", 55 + 40 / 60.0, 12 + 35 / 60.0},
        {"new york", "New York", 40 + 42 / 60.0 + 51 / 3600.0, -(74 + 0 / 60.0 + 23 / 3600.0)},
        {"America/New_York", "New York", 40 + 42 / 60.0 + 51 / 3600.0, -(74 + 0 / 60.0 + 23 / 3600.0)},
        {"S\u00e3o Paulo", "Sao Paulo", -(23 + 32 / 60.0), -(46 + 37 / 60.0)},
        {"Buenos Aires", "Buenos Aires", -(34 + 36 / 60.0), -(58 + 27 / 60.0)},
        {"St. John's", "St Johns", 47 + 34 / 60.0, -(52 + 43 / 60.0)},
        {"Cote d'Ivoire", "C\u00f4te d'Ivoire", kNone, kNone},
        // A country before a city of the same name, under any of its names.
        {"Luxembourg", "Luxembourg", kNone, kNone},
        {"grand duchy of luxembourg", "Luxembourg", kNone, kNone},
        {"55.676, 12.568", "", 55.676, 12.568},
        {"Atlantis", nullptr, 0, 0},
        {"Co", nullptr, 0, 0}, // too short to stand for the beginning of a name
        {"   ", nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<MCMapPlace> place = finder.placeForText(QString::fromUtf8(c.text));
        if (!c.name) {
            EXPECT_FALSE(place);
            continue;
        }
        ASSERT_TRUE(place);
        // QList::value(0) returns an empty string when the list is empty, which is what the
        // bare-coordinate case compares against.
        EXPECT_EQ(place->names.value(0), QString::fromUtf8(c.name));
        if (!std::isnan(c.latitude)) {
            // Cities and coordinates are points, so they carry empty bounds; only countries carry
            // a rectangle.
            EXPECT_TRUE(place->bounds.isEmpty());
            // The expectations are computed from the same degrees, minutes and seconds as the
            // finder's, so a much tighter tolerance applies here than in the parsing test.
            EXPECT_NEAR(place->coordinate.latitude, c.latitude, 1e-9);
            EXPECT_NEAR(place->coordinate.longitude, c.longitude, 1e-9);
        } else {
            EXPECT_FALSE(place->bounds.isEmpty()); // a country, shown whole
        }
    }
}

TEST(MCMapPlaceFinder, TheMapShowsWhatItFindsAndSaysWhenItFindsNothing)
{
    // Records every report the map makes, with its text and result, so the test can check how many
    // were made and in what order.
    struct Recorder : MCMapViewDelegate
    {
        std::vector<std::pair<QString, std::optional<MCMapPlace>>> shown;
        void mapViewDidShowAddress(MCMapView *, const QString &address, const std::optional<MCMapPlace> &place) override
        {
            shown.emplace_back(address, place);
        }
    } recorder;
    const MCMapPlaceFinder finder = testFinder();
    MCMapView map(QRect(0, 0, 400, 300));
    map.setPlaceFinder(&finder);
    map.setDelegate(&recorder);
    // Waits until the map reports itself loaded before any call that moves it.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return map.isLoaded(); }));
    map.initMapType(0, CLLocationCoordinate2DMake(0, 0), 2, true);

    // A city at the closest zoom, centred.
    map.showAddress(QStringLiteral("Copenhagen"));
    EXPECT_NEAR(map.centerCoordinate().latitude, 55 + 40 / 60.0, 1e-6);
    EXPECT_NEAR(map.centerCoordinate().longitude, 12 + 35 / 60.0, 1e-6);
    // A city has no extent, so it is shown at the closest zoom.
    EXPECT_EQ(map.zoom(), kMCMapMaximumZoom);
    // A country whole: its bounds fit inside the view.
    map.showAddress(QStringLiteral("C\u00f4te d'Ivoire"));
    const MCMapViewport viewport = map.viewport();
    const QRectF country(0.47, 0.47, 0.02, 0.02);
    // A country is framed as a whole rather than zoomed in to the full.
    EXPECT_LT(map.zoom(), kMCMapMaximumZoom);
    const double worldSize = MCMapWorldSize(viewport.zoom);
    EXPECT_LE(country.width() * worldSize, 400);
    EXPECT_LE(country.height() * worldSize, 300);
    // The country is square and the view is wider than it is tall, so the height limits the zoom:
    // with a 16-pixel margin on each side, the country must take more than 267 of the 300 pixels.
    EXPECT_GT(country.height() * worldSize, 300 - 2 * 16 - 1); // as close as fits, with its margin
    // The centre is the middle of the country's rectangle: 0.47 + 0.02 / 2 = 0.48.
    EXPECT_NEAR(MCMapWorldPointForCoordinate(map.centerCoordinate()).x(), 0.48, 1e-9);
    // Nothing found: the map stays, the delegate hears it. An empty text says nothing.
    map.showAddress(QStringLiteral("Atlantis"));
    // The viewport saved after framing the country is compared whole, so a failed search must
    // leave both centre and zoom untouched.
    EXPECT_EQ(map.viewport(), viewport);
    map.showAddress(QString());
    // Copenhagen, Côte d'Ivoire and Atlantis each make one report; the empty text makes none.
    ASSERT_EQ(recorder.shown.size(), 3u);
    EXPECT_TRUE(recorder.shown[0].second);
    EXPECT_EQ(recorder.shown[2].first, QStringLiteral("Atlantis"));
    // A search that finds nothing is still reported, with its text and no place.
    EXPECT_FALSE(recorder.shown[2].second);
}

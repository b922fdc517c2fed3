/*
 * Turns search text into a place, first as a written coordinate and then as a place name. A
 * coordinate has its marks normalized, then AngleScanner reads one angle at a time and
 * coordinateFromNormalizedText pairs two angles into a latitude and a longitude. Names are
 * compared as keys from MCMapPlaceKey. The finder computes every place's keys once, in a list that
 * shares indexes with its places. The shared finder is built once from the world map's countries
 * followed by the time-zone table's cities, and that order decides which place an equal key finds
 * first.
 */
#include "platform/map/MCMapPlaceFinder.h"

#include "platform/map/MCMapGeometry.h"
#include "platform/map/MCWorldMap.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// ---- coordinates

// One written angle: its degrees, minutes and seconds, a sign, and a hemisphere letter.
struct Angle
{
    // The magnitude only; the sign lives in negative.
    double value = 0;
    bool negative = false;
    // Null when the text gives none.
    QChar hemisphere; // 'N', 'S', 'E', 'W' or none
};

// Reads "[H] [±] D [°] [M '] [S "] [H]" from `text` at `at`, moving `at` past it. Only one
// hemisphere letter: one before the number leaves the letter after it to the next angle.
class AngleScanner
{
public:
    explicit AngleScanner(const QString &text) : m_text(text) {}

    qsizetype position() const { return m_at; }
    bool atEnd() const { return m_at >= m_text.size(); }
    // Skips spaces; whether there were any.
    bool skipSpaces()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
        // The caller uses this to tell spaced angles from touching ones.
        return m_at > start;
    }
    bool take(QChar c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool takeAny(QStringView chars)
    {
        if (m_at < m_text.size() && chars.contains(m_text[m_at])) {
            ++m_at;
            return true;
        }
        return false;
    }

    // The angle and whether it ended in a mark or a letter, which may touch what follows.
    std::optional<Angle> angle(bool *endsInMark)
    {
        Angle angle;
        skipSpaces();
        // This is a letter before the number, as in "N 48".
        angle.hemisphere = hemisphere();
        skipSpaces();
        if (take(QLatin1Char('-')))
            angle.negative = true;
        else
            take(QLatin1Char('+'));
        skipSpaces();
        const std::optional<QString> degrees = number();
        if (!degrees)
            return std::nullopt;
        *endsInMark = false;
        // Spaces after the degrees are given back when no ° follows, so the caller still sees them
        // as the separator.
        const qsizetype afterDegrees = m_at;
        skipSpaces();
        if (take(QChar(0x00B0)))
            *endsInMark = true;
        else
            m_at = afterDegrees;
        // Minutes and seconds only with their marks.
        std::optional<QString> minutes, seconds;
        // A number without its ' mark belongs to the next angle: in "48 2" the 2 is read and then
        // given back.
        const qsizetype beforeMinutes = m_at;
        skipSpaces();
        minutes = number();
        skipSpaces();
        if (minutes && take(QLatin1Char('\''))) {
            *endsInMark = true;
            const qsizetype beforeSeconds = m_at;
            skipSpaces();
            seconds = number();
            skipSpaces();
            if (seconds && take(QLatin1Char('"')))
                *endsInMark = true;
            else {
                seconds.reset();
                m_at = beforeSeconds;
            }
        } else {
            minutes.reset();
            m_at = beforeMinutes;
        }
        // A trailing letter is read only when there is no leading one, so in "N 48 E 2" the E
        // starts the second angle.
        if (angle.hemisphere.isNull()) {
            const qsizetype beforeLetter = m_at;
            skipSpaces();
            // A letter counts as a mark, so "48N2E" needs no space between the angles.
            angle.hemisphere = hemisphere();
            if (angle.hemisphere.isNull())
                m_at = beforeLetter;
            else
                *endsInMark = true;
        }
        // Minutes follow whole degrees and seconds whole minutes, each under 60.
        const double d = degrees->toDouble(), m = minutes ? minutes->toDouble() : 0, s = seconds ? seconds->toDouble() : 0;
        // This rejects "12.5° 30'" and "48° 75'".
        if ((minutes && (degrees->contains(QLatin1Char('.')) || m >= 60)) ||
            (seconds && (minutes->contains(QLatin1Char('.')) || s >= 60)))
            return std::nullopt;
        // A minus sign and a hemisphere letter say the same thing twice, perhaps differently.
        if (angle.negative && !angle.hemisphere.isNull())
            return std::nullopt;
        // 48° 51' 24" gives 48 + 0.85 + 0.0067 ≈ 48.857.
        angle.value = d + m / 60.0 + s / 3600.0;
        if (angle.hemisphere == QLatin1Char('S') || angle.hemisphere == QLatin1Char('W'))
            angle.negative = true;
        return angle;
    }

private:
    std::optional<QString> number()
    {
        const qsizetype start = m_at;
        // Only ASCII digits count here, though QChar::isDigit also accepts digits of other
        // scripts.
        while (m_at < m_text.size() && m_text[m_at].isDigit() && m_text[m_at].unicode() < 128)
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        // A dot counts only with a digit after it: "12." stops before the dot.
        if (m_at + 1 < m_text.size() && m_text[m_at] == QLatin1Char('.') && m_text[m_at + 1].isDigit()) {
            ++m_at;
            while (m_at < m_text.size() && m_text[m_at].isDigit() && m_text[m_at].unicode() < 128)
                ++m_at;
        }
        return m_text.mid(start, m_at - start);
    }
    // A hemisphere letter standing alone (the "N" of "Nairobi" is none).
    QChar hemisphere()
    {
        if (m_at >= m_text.size())
            return QChar();
        // The match ignores case, so "n" reads as N.
        const QChar letter = m_text[m_at].toUpper();
        if (!QStringView(u"NSEW").contains(letter))
            return QChar();
        if (m_at + 1 < m_text.size() && m_text[m_at + 1].isLetter())
            return QChar();
        ++m_at;
        return letter;
    }

    const QString &m_text;
    qsizetype m_at = 0;
};

// An angle without a letter is neither.
bool isLatitude(const Angle &angle) { return angle.hemisphere == QLatin1Char('N') || angle.hemisphere == QLatin1Char('S'); }
bool isLongitude(const Angle &angle) { return angle.hemisphere == QLatin1Char('E') || angle.hemisphere == QLatin1Char('W'); }

std::optional<CLLocationCoordinate2D> coordinateFromNormalizedText(const QString &text)
{
    AngleScanner scanner(text);
    bool firstEndsInMark = false, secondEndsInMark = false;
    const std::optional<Angle> first = scanner.angle(&firstEndsInMark);
    if (!first)
        return std::nullopt;
    // Between the two: a comma, a semicolon or a slash, or spaces, or nothing after a mark.
    const bool spaced = scanner.skipSpaces();
    const bool separated = scanner.takeAny(u",;/");
    // So "48-2" fails, while "48°-2" reads as 48 and -2.
    if (!spaced && !separated && !firstEndsInMark)
        return std::nullopt;
    const std::optional<Angle> second = scanner.angle(&secondEndsInMark);
    scanner.skipSpaces();
    // The text must hold two angles and nothing else.
    if (!second || !scanner.atEnd())
        return std::nullopt;
    // Letters say which is which; without them the latitude comes first.
    const Angle *latitude = &*first, *longitude = &*second;
    // Only the letters swap the pair: "2E 48N" becomes latitude 48, longitude 2.
    if (isLongitude(*first) || isLatitude(*second))
        std::swap(latitude, longitude);
    // Two letters of one kind, as in "10N 20N", leave a latitude where the longitude belongs.
    if (isLongitude(*latitude) || isLatitude(*longitude))
        return std::nullopt;
    const CLLocationCoordinate2D coordinate = CLLocationCoordinate2DMake(
        latitude->negative ? -latitude->value : latitude->value, longitude->negative ? -longitude->value : longitude->value);
    // Out-of-range values, such as latitude 95, are turned down here.
    if (!CLLocationCoordinate2DIsValid(coordinate))
        return std::nullopt;
    return coordinate;
}

// ---- names

// The sign of an ISO 6709 coordinate part and its digits: ±DDMM[SS] or ±DDDMM[SS].
std::optional<double> isoAngle(QStringView part, int degreeDigits)
{
    // The part needs at least a sign plus its degree and minute digits.
    if (part.size() < 1 + degreeDigits + 2 || (part[0] != QLatin1Char('+') && part[0] != QLatin1Char('-')))
        return std::nullopt;
    const QStringView digits = part.mid(1);
    // Seconds come as a whole pair or not at all.
    if (digits.size() != degreeDigits + 2 && digits.size() != degreeDigits + 4)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // "+4043" gives 40 + 43/60 ≈ 40.717; "-07400" gives -74.
    double value = digits.mid(0, degreeDigits).toInt() + digits.mid(degreeDigits, 2).toInt() / 60.0;
    if (digits.size() == degreeDigits + 4)
        value += digits.mid(degreeDigits + 2, 2).toInt() / 3600.0;
    return part[0] == QLatin1Char('-') ? -value : value;
}

} // namespace

std::optional<CLLocationCoordinate2D> MCMapCoordinateFromText(const QString &text)
{
    QString normalized = text;
    // The marks in their plain forms: ′ and ″ (and the quotes a keyboard may put in) as ' and ",
    // two primes as a double one, ordinal and ring signs as degrees, dashes as minus.
    for (const QChar c : {QChar(0x2032), QChar(0x2019), QChar(0x2018), QChar(0x00B4)})
        normalized.replace(c, QLatin1Char('\''));
    for (const QChar c : {QChar(0x2033), QChar(0x201C), QChar(0x201D)})
        normalized.replace(c, QLatin1Char('"'));
    // This runs after the prime replacements, so two ′ in a row end as one ".
    normalized.replace(QStringLiteral("''"), QStringLiteral("\""));
    normalized.replace(QChar(0x00BA), QChar(0x00B0));
    normalized.replace(QChar(0x02DA), QChar(0x00B0));
    normalized.replace(QChar(0x2212), QLatin1Char('-'));
    normalized.replace(QChar(0x2013), QLatin1Char('-'));
    // The text as it is comes first, so "12,45" reads as two angles split by a comma.
    if (std::optional<CLLocationCoordinate2D> coordinate = coordinateFromNormalizedText(normalized))
        return coordinate;
    // Decimal commas: a comma between digits, in a text without a decimal point.
    if (normalized.contains(QLatin1Char('.')))
        return std::nullopt;
    static const QRegularExpression decimalComma(QStringLiteral("(\\d),(\\d)"));
    // "48,85 2,35" becomes "48.85 2.35".
    normalized.replace(decimalComma, QStringLiteral("\\1.\\2"));
    return coordinateFromNormalizedText(normalized);
}

QString MCMapPlaceKey(const QString &name)
{
    // Compatibility decomposition splits "É" into "E" and a non-spacing accent, which the loop
    // drops.
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    bool space = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c == QLatin1Char('\'') || c == QChar(0x2019) ||
            c == QChar(0x02BC) || c == QLatin1Char('`'))
            continue;
        if (c.isLetterOrNumber()) {
            // Any run of other characters becomes one space, with none at either end:
            // "Saint-Étienne" keys as "saint etienne" and "O'Brien" as "obrien".
            if (space && !key.isEmpty())
                key += QLatin1Char(' ');
            space = false;
            key += c.toCaseFolded();
        } else {
            space = true;
        }
    }
    return key;
}

std::vector<MCMapPlace> MCMapPlacesFromZoneTable(const QByteArray &table)
{
    std::vector<MCMapPlace> places;
    // Lines are tab-separated fields; one starting with # is a comment.
    for (const QByteArray &line : table.split('\n')) {
        if (line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // A line needs the country code, coordinates and zone fields; shorter lines, the empty
        // last one included, are skipped.
        if (fields.size() < 3)
            continue;
        const QString coordinate = QString::fromLatin1(fields[1]);
        const QString zone = QString::fromUtf8(fields[2]).trimmed();
        // The longitude begins at the second sign.
        qsizetype split = -1;
        // Starting at 1 skips the latitude's own sign: "+4043-07400" splits before "-07400".
        for (qsizetype i = 1; i < coordinate.size(); ++i) {
            if (coordinate[i] == QLatin1Char('+') || coordinate[i] == QLatin1Char('-')) {
                split = i;
                break;
            }
        }
        if (split < 0 || zone.isEmpty())
            continue;
        const std::optional<double> latitude = isoAngle(QStringView(coordinate).left(split), 2);
        const std::optional<double> longitude = isoAngle(QStringView(coordinate).mid(split), 3);
        if (!latitude || !longitude)
            continue;
        MCMapPlace place;
        place.coordinate = CLLocationCoordinate2DMake(*latitude, *longitude);
        if (!CLLocationCoordinate2DIsValid(place.coordinate))
            continue;
        // "America/New_York" is found both as "New York" and as itself.
        QString city = zone.section(QLatin1Char('/'), -1);
        city.replace(QLatin1Char('_'), QLatin1Char(' '));
        place.names = {city, zone};
        places.push_back(std::move(place));
    }
    return places;
}

std::vector<MCMapPlace> MCMapPlacesFromCountries(const std::vector<MCWorldMapCountry> &countries)
{
    std::vector<MCMapPlace> places;
    places.reserve(countries.size());
    for (const MCWorldMapCountry &country : countries) {
        MCMapPlace place;
        place.names = country.names;
        place.bounds = country.bounds;
        // A country stands at the middle of its bounding rectangle.
        place.coordinate = MCMapCoordinateForWorldPoint(country.bounds.center());
        places.push_back(std::move(place));
    }
    return places;
}

MCMapPlaceFinder::MCMapPlaceFinder(std::vector<MCMapPlace> places) : m_places(std::move(places))
{
    // m_keys[i] holds the keys of m_places[i].
    m_keys.reserve(m_places.size());
    for (const MCMapPlace &place : m_places) {
        QStringList keys;
        for (const QString &name : place.names)
            keys.append(MCMapPlaceKey(name));
        m_keys.push_back(std::move(keys));
    }
}

std::optional<MCMapPlace> MCMapPlaceFinder::placeForName(const QString &key) const
{
    // An empty key, from text with no letters or digits, finds nothing.
    if (key.isEmpty())
        return std::nullopt;
    for (size_t i = 0; i < m_places.size(); ++i) {
        // An exact key wins, taking the first place in order.
        if (m_keys[i].contains(key))
            return m_places[i];
    }
    // Prefixes need three characters, so "pa" finds only a key that is exactly "pa".
    if (key.size() < 3)
        return std::nullopt;
    qsizetype shortest = -1;
    size_t found = 0;
    for (size_t i = 0; i < m_places.size(); ++i) {
        for (const QString &name : m_keys[i]) {
            // Of all keys that begin with the text, the shortest wins, and on a tie the earliest
            // place.
            if (name.startsWith(key) && (shortest < 0 || name.size() < shortest)) {
                shortest = name.size();
                found = i;
            }
        }
    }
    if (shortest < 0)
        return std::nullopt;
    return m_places[found];
}

std::optional<MCMapPlace> MCMapPlaceFinder::placeForText(const QString &text) const
{
    // A coordinate makes a place without names or bounds.
    if (std::optional<CLLocationCoordinate2D> coordinate = MCMapCoordinateFromText(text))
        return MCMapPlace{.names = {}, .coordinate = *coordinate, .bounds = QRectF()};
    if (std::optional<MCMapPlace> place = placeForName(MCMapPlaceKey(text)))
        return place;
    // Then the part before the first comma is tried: "Paris, France" finds "paris". A leading
    // comma does not count.
    if (const qsizetype comma = text.indexOf(QLatin1Char(',')); comma > 0)
        return placeForName(MCMapPlaceKey(text.left(comma)));
    return std::nullopt;
}

const MCMapPlaceFinder &MCMapPlaceFinder::sharedFinder()
{
    // The finder is built once, on first use, as a function-local static.
    static const MCMapPlaceFinder finder = [] {
        std::vector<MCMapPlace> places;
        // Countries come first, so when a city and a country share a key, the country is found.
        if (const std::shared_ptr<const MCWorldMap> world = MCWorldMap::sharedWorld())
            places = MCMapPlacesFromCountries(world->countries());
        // TZDIR overrides the zone table's folder.
        const QString folder = qEnvironmentVariable("TZDIR", QStringLiteral("/usr/share/zoneinfo"));
        QFile table(folder + QStringLiteral("/zone.tab"));
        if (table.open(QIODevice::ReadOnly)) {
            std::vector<MCMapPlace> cities = MCMapPlacesFromZoneTable(table.readAll());
            places.insert(places.end(), std::make_move_iterator(cities.begin()), std::make_move_iterator(cities.end()));
        } else {
            qWarning("The map's search finds no cities: %s cannot be read (%s)", qPrintable(table.fileName()),
                     qPrintable(table.errorString()));
        }
        return MCMapPlaceFinder(std::move(places));
    }();
    return finder;
}

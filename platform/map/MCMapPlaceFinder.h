#pragma once

// What the map's search finds without a network: a coordinate written in one of the usual
// notations, a country of the map's own data, or a city of the system's time-zone table.
//
//     if (std::optional<MCMapPlace> place = MCMapPlaceFinder::sharedFinder().placeForText(text))
//         ... centre the map on place->coordinate, showing place->bounds when it has any ...
//
// Names match whatever their case and accents ("sao paulo" finds "São Paulo", "Côte d'Ivoire"
// is found as "Cote dIvoire"). Streets, addresses and towns without a time zone of their own
// are not known.
#include "platform/location/CLLocation.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct MCWorldMapCountry;

struct MCMapPlace
{
    // The place's names, the one to show first; none for a typed coordinate.
    QStringList names;
    CLLocationCoordinate2D coordinate;
    // What to show whole, in world points (a country's main land); empty for a point.
    QRectF bounds;
};

// The coordinate a text writes, latitude first unless letters say otherwise; none when the text
// is no coordinate or lies outside ±90°, ±180°. Read are decimal degrees, signed or with N, S,
// E, W before or after each ("55.676, 12.568", "55.676 12.568", "-33.8688; 151.2093",
// "55,676 12,568" with decimal commas, "12.568 E 55.676 N"), degrees and decimal minutes
// ("N 55° 40.56', E 12° 34.08'") and degrees, minutes and seconds ("55°40'33.6"N 12°34'4.8"E",
// with ′ and ″ too).
std::optional<CLLocationCoordinate2D> MCMapCoordinateFromText(const QString &text);

// A name as the search compares it: without accents, case folded, apostrophes dropped and any
// other run of punctuation or spaces one space ("Côte d'Ivoire" → "cote divoire").
QString MCMapPlaceKey(const QString &name);

// The cities of a time-zone table in the form of zone.tab (country code, ISO 6709 coordinate,
// zone name, comment, separated by tabs; lines beginning with "#" are comments). A city is
// named after the last part of its zone with spaces for underscores ("America/New_York" →
// "New York"), and found by the zone's whole name too.
std::vector<MCMapPlace> MCMapPlacesFromZoneTable(const QByteArray &table);
// The countries of the map's data as places, centred on their main land.
std::vector<MCMapPlace> MCMapPlacesFromCountries(const std::vector<MCWorldMapCountry> &countries);

class MCMapPlaceFinder
{
public:
    // Where names are alike, the places first in the list win.
    explicit MCMapPlaceFinder(std::vector<MCMapPlace> places);

    // In this order: a coordinate; the first place one of whose names is the text; the place
    // with the shortest name that begins with the text (three letters at least); the same for
    // the text before its first comma ("Paris, France"). None for an empty text.
    std::optional<MCMapPlace> placeForText(const QString &text) const;

    // The countries of the shipped world, then the cities of the system's time-zone table
    // ($TZDIR/zone.tab, else /usr/share/zoneinfo/zone.tab), read on first use.
    static const MCMapPlaceFinder &sharedFinder();

private:
    std::optional<MCMapPlace> placeForName(const QString &key) const;

    std::vector<MCMapPlace> m_places;
    std::vector<QStringList> m_keys; // the keys of each place's names
};

#pragma once

// The rules by which a photo is judged after a removal or a set, read back in full: beside the
// table of places (MCMetadataValuePlaces), which names the copies the writers know, these find
// the copies no table can list (a vendor's section, a structure of placed images, an embedded
// picture) by the values the photo held before the edit and by names that say what they hold.
// Edit Metadata (exiftool's reading) and the conversion (exiv2's reading) both judge by them.
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// One tag as a reader lists it: exiftool's family 0 and 1 groups ("EXIF", "IFD0"; "XMP",
// "XMP-dc") and name, or exiv2's key parted the same way ("Xmp", "Xmp.pdf", "Author").
struct HeldTag
{
    QByteArray family;
    QByteArray group;
    QByteArray name;
    QByteArray value; // printable value; list items parted by ", " or ";"
};

// The kinds of private data a removal names.
struct HeldKinds
{
    bool camera = false;        // make, model and serial numbers of the camera and lens
    bool owner = false;         // the author's and owner's names and the copyright
    bool position = false;      // where the photo was taken
    bool shownPosition = false; // where what it shows is (IPTC's LocationShown)
    bool captureDate = false;
    bool iptc = false;          // keywords and caption
};

// The values of those kinds a photo holds, taken from a whole reading before the edit: only
// values that name something (names, serial numbers, coordinates, moments, texts of a few
// letters), never a short generic word. The owner's are those of the owner's own fields
// (holdsTheField() of MCMetadataValuePlaces), not of a tag about them (a caption's author names).
struct HeldValues
{
    QStringList camera;   // serial numbers, make and model
    QStringList owners;   // names and copyright texts
    // The owner's names alone (no copyright text): a caption, a description or a comment that
    // names one as whole words credits the owner, and goes with the owner's removal.
    QStringList ownerNames;
    QStringList texts;    // old keywords and caption
    QStringList moments;  // the capture moment, "2014:04:29 14:25:26" (or a day "2014:04:29")
    QList<double> coordinates; // degrees, without sign
    // The whole texts a removal took from the places it named that hold a text of one's own (a
    // description, a comment) and that name what the removal that took them removes
    // (followsRemovedText()): any other place that repeats one whole is a copy of it, whatever
    // its name.
    QStringList removedTexts;
};

// A coordinate a value gives, in degrees without its sign, and how far the true one may lie
// from it by the precision of its form (half its last digit: 1/7200 of a degree for whole
// seconds; 0 for exact fractions).
struct Coordinate
{
    double degrees = 0;
    double tolerance = 0;
};

// A tag that says what it holds by its name alone (a "*Serial*", "*Owner*", "*Copyright*" ... a
// coordinate, a capture date name), for the kinds chosen. An ICC profile's copyright and
// description and flags such as "CopyrightFlag" hold none of the owner's values.
bool heldByName(const HeldTag &tag, const HeldKinds &kinds);

// The values of the chosen kinds that `tags` hold. `moments` are the capture moments the caller
// read (a date may be stored in many forms; the caller knows which one is the photo's own).
HeldValues heldValuesOf(const QList<HeldTag> &tags, const HeldKinds &kinds, const QStringList &moments = {});

// The camera's and the owner's values a photo holds, by which a text a removal took is judged
// (followsRemovedText()): the make, model, lens and serial numbers, and the names and copyright of
// the owner's own fields (its places, or tags named as an author, artist, creator, by-line or
// copyright), in `camera` and `owners`. A caption's author names are no owner's.
HeldValues cameraAndOwnerNames(const QList<HeldTag> &tags);

// Whether a text a removal took from a place it names (IFD0's description, a comment) names the
// camera or the owner: one of `names` (cameraAndOwnerNames()) as whole words.
bool namesCameraOrOwner(const QString &text, const HeldValues &names);

// Whether a text a removal took from a place of `value` is taken wherever it is repeated: each
// kind chosen (`kinds`) whose removal takes the value follows the text only where it names what
// that kind removes, the camera's removal where it names the camera (its make, model, lens or
// serial numbers), the owner's where it names the owner (namesCameraOrOwner() with those of
// `names` alone). A caption that credits the photographer stays under the camera's removal, one
// that names the camera under the owner's; IFD0's description, which both take, follows by the
// names of either kind chosen. Any other text (a caption or a program's note that names neither)
// stays in the places the removal does not name (IPTC's caption, the XMP's description, the
// comments).
bool followsRemovedText(const QString &text, MetadataValue value, const HeldKinds &kinds, const HeldValues &names);

// Whether `tag` holds one of `values`: the whole value, an item of a list, a coordinate or a
// capture moment in any of the forms programs store them. `userTexts` tells whether a text a
// photographer writes (a caption, a comment) may be judged by the owner's, camera's or
// position's values: a caption that names a place is no copy of the position. A caption, a
// description or a comment that names one of the owner's names (`ownerNames`) as whole words
// holds it whatever else it says ("(c) Jane Doe / Agency"); one that holds the name only as
// part of another word does not.
bool holdsHeldValue(const HeldTag &tag, const HeldValues &values, bool userTexts = false);

// The coordinates, in degrees without their sign, that a value gives in the forms programs
// store them: rationals ("56/1, 9/1, 10791/500"), XMP's degrees and minutes with the direction
// ("56,9.3597N"), a reader's print ("56 deg 9' 21.58\" N") or decimal degrees with at least four
// decimals (or any decimals, with `anyDecimal`, for a tag named as a coordinate).
QList<double> coordinatesIn(const QByteArray &value, bool anyDecimal);
// The same with the precision of each, also from the forms collections and drones note them in:
// signed decimal degrees, degrees with the hemisphere's letter before or after them, degrees,
// minutes and seconds with marks ("41°05'54\"S") or spaces ("41 05 54.03S"); a value may hold two
// ("41 05 54S 121 05 34W"). A bare number counts only with four decimals, or, with `anyDecimal`,
// as any decimal or as degrees, minutes and seconds parted by spaces.
QList<Coordinate> coordinateReadings(const QByteArray &value, bool anyDecimal);

// A value's text as a reader shows it, without the character set or language exiv2 prints
// before a comment or a language alternative ("charset=Ascii ", "lang=\"x-default\" ").
QString wholeText(const QByteArray &value);

// Whether a tag's name says it holds a coordinate of a position, in whatever structure holds it:
// the GPS block's and the XMP's own ("GPSLatitude"), a field of a location flattened into the
// name ("LocationCreatedGPSLatitude"), a drone's, a collection's decimal and verbatim ones.
bool namesACoordinate(const QByteArray &name);

// Whether a tag's name is of a field of an artwork or object the photo shows (IPTC Extension's
// ArtworkOrObject, "ArtworkDateCreated" as exiftool reads it): its dates are the artwork's, no
// capture date of the photo.
bool namesArtworkField(const QByteArray &name);

// Whether a name is of a text a photographer writes (a caption, a comment, keywords, a title).
bool isUserTextName(const QByteArray &name);

// What a tag found holds, in the words of a message ("owner", "camera serial number"): by its
// name, or by the value of `values` it holds.
QString heldTagWords(const HeldTag &tag, const HeldKinds &kinds, const HeldValues &values);

// Whether a reading's tag counts at all: not the file's own facts, nor what a reader works out.
bool isReadTagCounted(const HeldTag &tag);

// The tags of `after` that still hold what was removed, by name or by value.
QList<HeldTag> tagsHoldingRemoved(const QList<HeldTag> &after, const HeldKinds &kinds, const HeldValues &values);

// The tags of `after` that still hold one of `oldValues` after a set gave that value
// `newValues` (an old value the set gives again is no old one).
QList<HeldTag> tagsHoldingOld(const QList<HeldTag> &after, const QStringList &oldValues, const QStringList &newValues);

// The tags of `after` that still hold one of `moments` (capture moments, "2014:03:02 13:30:00")
// after a shift moved the photo's dates away from them, wherever they sit and in any form a
// reader prints a moment (with a fraction or a zone). The records of other moments that may read
// the same (the GPS receiver's clock, the metadata's own date, an edit history) do not count,
// nor do the texts a photographer writes.
// A moment held split among several tags of one group (splitMomentParts()) counts too: each of
// its tags is found.
QList<HeldTag> tagsHoldingMoment(const QList<HeldTag> &after, const QStringList &moments);

// One part of a moment a group keeps split among tags of its own, as IPTC keeps its date and
// time apart and cameras keep their clocks in their maker notes: the day ("2014:03:02"), or its
// year ("2014") and its month and day ("03:02"), beside the time of day ("13:30:00", possibly
// with a fraction or a zone).
struct SplitMomentPart
{
    enum class Kind { Day, Year, MonthDay, Time };
    HeldTag tag;
    Kind kind;
};
// The groups of `tags` whose parts together read `moment` ("2014:03:02 13:30:00", to the
// second): a time of day with the day, whole or as its year and month-day; each group's parts in
// one list. The records of other moments, the day a camera was made (isMakersOtherDate() of
// MCMakerClocks) and the texts a photographer writes hold no part.
QList<QList<SplitMomentPart>> splitMoments(const QList<HeldTag> &tags, const QString &moment);

} // namespace platform

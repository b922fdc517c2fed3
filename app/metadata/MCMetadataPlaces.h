#pragma once

// The places of a photo that the write plan's changes go to, as the tool names them, and how a
// tag the tool lists is matched against a place.
//
// The places of each value come from the one table the conversion's writer uses too
// (platform::metadataPlaces): a change named as the stages name it ("Artist", "Keywords",
// "XMP-dc:Description") stands for one value of that table, and goes to its places in the forms
// they keep. A few changes the table has no value for (the rating, IPTC's location fields, the
// GPS coordinates one by one) keep places of their own here.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataWritePlan.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace metadataplan {

using Route = MCMetadataWritePlan::Route;

// How a place's value is made from the value asked for.
enum class Form {
    Same,
    DatePart,      // "2024:05:06 07:08:09" -> "2024:05:06"
    TimePart,      // -> "07:08:09+02:00", the local zone of that moment (IPTC times carry a zone)
    RatingPercent, // stars 0..5 -> 0, 1, 25, 50, 75, 99
    Removed,       // a copy the tool cannot write (no part of its namespace's schema): it goes
    // A keyword list of paths ("Places/Denmark/Aarhus"): the paths whose last part is still a
    // keyword stay as they are, and the keywords no path ends in are added as paths of their own.
    SlashPaths,
    BarPaths, // the same with "|" between the parts
    Utc,      // a date kept in UTC ("2024:05:06 05:08:09" for a local "07:08:09" at +02:00)
    ClockPart, // a maker note's time of day, without a zone: "07:08:09"
    // One text holding the whole list, its items parted by ";" (Windows' keywords), or by ", "
    // (the keywords of a PDF's XMP).
    Semicolons,
    Commas,
    // The metadata working group's keyword tree, which the tool reads level by level
    // ("HierarchicalKeywords1", "HierarchicalKeywords2", ...): a keyword of the photo that is no
    // longer one leaves its level, its children staying; a keyword the tree lacks is added at
    // the top.
    KeywordTree,
    // ACDSee's categories, a tree of categories kept as XML text: those that are still keywords
    // stay where they are, those that are no longer are unassigned (or go, when nothing is
    // below them), and the keywords no category names are added at the top.
    AcdseeCategories,
};

// One place a change goes to.
struct TwinTarget
{
    const char *group; // "": whatever groups the tool finds the tag in
    const char *name;
    Form form = Form::Same;
    bool onlyWherePresent = false; // written only where the photo already has it
    Route route = Route::Tool;
};

// The places of a change, as the stages name it (compared without case): those a value set goes
// to, and those its removal takes.
struct Twins
{
    const char *key;
    std::vector<TwinTarget> set;
    std::vector<TwinTarget> removal;
};
// Null for a change the table does not know: it goes as it is named.
const Twins *twinsOf(const QByteArray &key);
// Whether the twins are those of one of the three dates.
bool twinsOfDate(const Twins *twins);
// The places of the keyword path lists: where the keywords go with a form of paths.
std::vector<TwinTarget> pathListPlaces();
// The value of the shared table a change names ("Headline" and "XMP-photoshop:Headline" the
// headline); nothing for a change that names none.
std::optional<platform::MetadataValue> valueOfChange(const QByteArray &key);

// Every place a photo keeps the moment it was taken, and the records of other moments that go
// with it when the capture date is removed: the one list that removing, setting and shifting
// the capture date all work from. Removing the capture date takes every place; setting it
// writes every copy of the three dates (where the photo keeps that copy, for those marked so);
// a shift moves every copy from its own value.
struct DatePlace
{
    const char *group;
    const char *name;   // the tool's name; a PNG text's keyword
    const char *copyOf; // the date it copies; null: a record of another moment, which only goes
    Form form = Form::Same;
    bool onlyWherePresent = false;
    Route route = Route::Tool;
    // A maker note's date cannot leave its block: removing writes the value that stands for no
    // date, in the tool's numerical form.
    const char *unknown = nullptr;
    // Moved and set, but left by a removal (see platform::MetadataPlace::leftByRemoval).
    bool leftByRemoval = false;
};
std::span<const DatePlace> datePlaces();

// The tags a maker note keeps a serial number in, by the tool's names: the camera's own
// ("SerialNumber"), one holding it beside the model and the day the camera was made
// ("InternalSerialNumber", Fujifilm's and Panasonic's), the lens's, a flash's, an extender's or an
// accessory's ("LensSerialNumber", "AccessorySerialNumber"), a digital back's ("BackSerial"). A
// tag that tells how the number is printed ("SerialNumberFormat") holds none.
bool isMakerNoteSerial(const QByteArray &name);
// Whether a serial number read names nothing: empty, or zeros (a number blanked where it stands).
bool isBlankSerial(const QByteArray &value);

// Tags the tool adds to an EXIF directory it creates or rewrites while it holds none of them (the
// ones the standard asks of each, also of an IFD0 that is there but empty and of the thumbnail's
// IFD1) and to an IPTC record it rewrites, with the value it gives them (in its numerical form).
// The EXIF ones it leaves out when told to delete them in the same command; the IPTC record
// versions it always writes.
struct ToolDefault
{
    const char *group; // family 1
    const char *name;
    const char *value;
    // The version of a directory, which tells readers how to read its tags: the tool writes it
    // into a directory it creates (never into one that lacks it), and it stays there.
    bool version = false;
};
std::span<const ToolDefault> toolDefaults();
// Whether `tag` is one of those, with the tool's value.
bool isToolDefault(const TagInfo &tag);

// ---- tags as the tool lists them

// The family 0 group a place's group belongs to.
QByteArray familyZero(const QByteArray &group);
// A group of one XMP namespace ("XMP-exif"), as against the whole XMP ("XMP").
bool isXmpNamespace(const QByteArray &group);
// Whether `tag` is in `group` (of family 0 or 1; any group when it is empty).
bool inGroup(const TagInfo &tag, const QByteArray &group);
// Whether `tag` goes by `name`: "all" names every tag, a name ending in "*" every name that
// begins with the rest.
bool namedAs(const TagInfo &tag, const QByteArray &name);
// Whether `tag` is a PNG text of that keyword. The tool names a text by its keyword ("Creation
// Time"), one in a language other than the default with the language behind ("Copyright-en").
bool isPngText(const TagInfo &tag, const QByteArray &keyword);
// Groups that describe the file or are worked out from other tags: never written or removed
// as such. The maker's notes keep their own copies of some tags, which the tool does not
// remove one by one (`forRemoval`).
bool isDerived(const TagInfo &tag, bool forRemoval);

// Whether a reading of the tool's warns that a directory of `group` ("GPS", "IFD1") is bad: it
// could not read it (a directory cut short, one placed past the end of its block), which other
// readers may still read values from.
bool badDirectoryRead(const QList<TagInfo> &tags, const QByteArray &group);
// What the tool tells of the file itself (its type, size, image dimensions) rather than its
// metadata; the file's comment (a JPEG or GIF comment), listed among them, is metadata.
bool isFileFact(const TagInfo &tag);
// A field of a structure the tool reads flattened into one name (a location's coordinate, the
// creator's city): the tool removes it, as the edit of the packet, which takes whole properties,
// cannot.
bool isStructureField(const QByteArray &group, const QByteArray &name);
// A field of a structure that the edit takes out of the XMP packet itself (a collection's
// coordinate among the fields of its location, which the tool does not reach in every packet):
// the structure's top-level property and the field's local name ("dctermsLocation",
// "decimalLatitude"), as the table of places names them. None for any other place.
std::optional<std::pair<QString, QString>> packetFieldOf(const QByteArray &group, const QByteArray &name);
// Whether `tag` sits in a block that copies another image's metadata (the EXIF a Photoshop
// resource holds in a JPEG or TIFF): never the photo's own value.
bool inCopiedBlock(const TagInfo &tag);
// The tag of that group and name the photo held (the one readers show, not the thumbnail's
// where there is another); null when it held none.
const TagInfo *storedTag(const QList<TagInfo> &before, const QByteArray &group, const QByteArray &name);

} // namespace metadataplan

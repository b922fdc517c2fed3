#pragma once

// Which places of a photo hold each value of its metadata: the one table that the conversion's
// metadata writer (exiv2, MCImageMetadataWriter) and Edit Metadata's write plan (exiftool) both
// work from, so that a value removed or set reaches every copy other programs keep of it.
//
// A value (the owner's name, the keywords, the position ...) is kept in its home places (EXIF
// Artist, IPTC By-line, XMP dc:creator) and in copies other programs write where they read it
// (Windows' XPAuthor, ACDSee's author, a raw developer's exif:Artist). Each place is named as
// exiftool names it (group and tag) and as exiv2 keys it, side by side, and the values the
// property dictionary keeps are listed by their dictionary keys. A removal takes every place;
// a set value goes to every copy the photo has, in the copy's own form, and a copy that cannot
// take it (a structure, a property outside its namespace's schema) goes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <span>

namespace platform {

// A value that several places of a photo keep.
enum class MetadataValue {
    Owner,            // the author's name
    Copyright,
    CameraOwner,      // the name of the camera's owner, as the camera records it
    CreatorContact,   // the creator's contact details: address, telephone, e-mail, web address
    ArtworkCredit,    // the creators and the copyright of an artwork or object the photo shows
    RightsExpression, // the photo's rights in a machine-readable expression, embedded or linked
    RightsStatement,  // the XMP rights namespace's statement: the rights holders' page, terms, marking
    Software,         // the program that wrote the photo
    Make,
    Model,
    SerialNumber,     // the camera body's
    Lens,             // the lens: make, model, focal lengths and apertures, serial number
    Firmware,
    DocumentName,     // the name of the file the photo was scanned or taken as
    ImageDescription, // IFD0's description, which cameras and programs fill with the place and the camera
    HostComputer,
    UserComment,
    Comment,          // the file's own comment (JPEG, PNG) and Windows' comment
    Position,         // the GPS position, in every structure that holds coordinates
    Keywords,
    Caption,
    Headline,
    Title,
    CaptureDate,      // the moment the photo was taken
    DigitizedDate,
    ModifyDate,
    DateRecords,      // records of other moments that go with the capture date (zones, fractions, GPS clock, metadata dates)
    EditHistory,      // edit histories, which name moments, file paths and user names
    IptcRecord,       // the IPTC record and the XMP namespaces that mirror it
    MakerNote,
};

// The values in the order of MetadataValue.
std::span<const MetadataValue> allMetadataValues();
// A value's name ("owner", "keywords"), as it is stored where a run records its edits.
QString metadataValueName(MetadataValue value);

// How a copy holds the value.
enum class MetadataForm {
    Same,             // the value as it is: a text, or the items of a list
    Commas,           // a list as one text, its items parted by ", " (pdf:Keywords)
    Semicolons,       // a list as one text, its items parted by ";" (Windows' XPKeywords)
    SlashPaths,       // keyword paths, "Places/Denmark/Aarhus" (keywordPathsFollowing; Windows' and digiKam's lists)
    BarPaths,         // the same with "|" between the parts
    AcdseeCategories, // ACDSee's category tree as XML text (acdseeCategoriesFollowing)
    // The metadata working group's keyword tree, a structure of keywords and their children.
    // exiftool reads and edits it level by level ("HierarchicalKeywords1", "HierarchicalKeywords2"
    // ...): a keyword that is no longer one leaves its level, a new one is added at the top.
    // exiv2 cannot write the structure: the conversion's writer leaves it as it was, and takes it
    // out only where it names a keyword the photo no longer has.
    KeywordTree,
    Removed,          // a copy no writer makes (a structure; a name outside its namespace's schema): it goes when the value changes
    DatePart,         // of a date-time "2024:05:06 07:08:09": "2024:05:06"
    TimePart,         // ... its time with the local zone of that moment, "07:08:09+02:00" (IPTC times carry a zone)
    Utc,              // ... the same moment in UTC (a camera's second clock)
    ClockPart,        // ... its time of day alone, "07:08:09", as a camera's clock in its maker note reads it
};

// One place that holds a value.
struct MetadataPlace
{
    // exiftool's group (family 0 or 1: "EXIF", "IFD1", "XMP-acdsee", "IPTC", "PNG", "File",
    // "MakerNotes") and tag name, or a PNG text's keyword; "all" for every tag of the group, a
    // name ending in "*" for every name that begins with the rest.
    const char *group;
    const char *name;
    // exiv2's key: "Exif.Image.XPAuthor", "Iptc.Application2.Byline", "Xmp.acdsee.author"; a
    // field of a structure as the structure's key, "/" and the field ("Xmp.iptcExt.LocationCreated/
    // exif:GPSLatitude", any item of the structure's array); a key ending in "*" for every key
    // that begins with the rest. Null where exiv2 keeps the place under no key of its own (a PNG
    // text, a PDF's document information, the file's comment, a maker note's date).
    const char *exiv2;
    MetadataForm form = MetadataForm::Same;
    // A copy: written only where the photo already has it. A home place (false) is written
    // whenever the value is.
    bool onlyWherePresent = true;
    // exiftool has no name for it (a property outside its namespace's schema, an XML text it
    // holds whole): it is edited in the XMP packet itself.
    bool inPacket = false;
    // A set value leaves it: it goes with a removal only (LocationShown names what the photo
    // shows, not where it was taken).
    bool removalOnly = false;
    // A maker note's date cannot leave its block: a removal writes this value, which stands for
    // no date, in exiftool's numerical form.
    const char *noDate = nullptr;
    // A copy a set or shifted value reaches that a removal of the value leaves: a maker note's
    // date that stands for no date by no value of its own, where the camera may encipher other
    // values with it (a Pentax's shutter count).
    bool leftByRemoval = false;
};

// Every place of `value`, home places first.
std::span<const MetadataPlace> metadataPlaces(MetadataValue value);

// A place of the platform's property dictionary: a key of a sub-dictionary, or (key null) the
// whole sub-dictionary.
struct MetadataDictionaryPlace
{
    const QString *dictionary;
    const QString *key;
};
// The values of the table that list a place (exiftool's family 0 or 1 group and name), and how
// many list one by exiv2's key: Windows' comment is a place of the file's comment and of the
// caption alike.
QList<MetadataValue> valuesAtPlace(const QByteArray &family, const QByteArray &group, const QByteArray &name);
int valuesAtKey(const char *exiv2);

// The places of `value` in the property dictionary.
std::span<const MetadataDictionaryPlace> metadataDictionaryPlaces(MetadataValue value);

// The groups of private information a removal names.
enum class MetadataCategory { CaptureDate, Position, Camera, OwnerCopyright, IPTC };
// The values each group holds.
std::span<const MetadataValue> metadataValuesOf(MetadataCategory category);

// The XMP namespace of an exiftool XMP group ("XMP-acdsee") or of an exiv2 prefix ("acdsee"),
// compared without case; empty when the table does not know it.
QString xmpNamespaceOfGroup(const QString &group);
QString xmpNamespaceOfPrefix(const QString &prefix);

// ---- the fields a photographer edits

// Whether a tag read (exiftool's family 0 and 1 groups and name: "IPTC", "IPTC", "ObjectName";
// or an exiv2 XMP property parted the same way: "XMP", "XMP-dc", "Title") is at a place of
// another field a photographer edits than `value` (the owner, the copyright, the camera owner's
// name, IFD0's description, the caption, the headline, the title). A set of one field reaches
// the copies of that field; a title that held the same words as the old headline is the title.
bool atPlaceOfAnotherField(const QByteArray &family, const QByteArray &group, const QByteArray &name, MetadataValue value);
// Whether a tag read (named as above) is a copy of the field `value` a photographer sets, which
// the set gives the new value where it held the old one: one of the field's places, or a tag
// whose name says it holds that field (another namespace's author for the owner, a Ducky
// segment's copyright, a comment for the caption, as photo managers keep it), and no place of
// another field. A caption's author or time stamps, a source, a credit line or instructions are
// no copy of any field, whatever words they hold.
bool holdsTheField(const QByteArray &family, const QByteArray &group, const QByteArray &name, MetadataValue value);

// ---- what a run did to the values, for the writer

// The property dictionary's record of the values a conversion's stages removed or set, each by
// metadataValueName(): {"removed": [names], "set": {name: new value}}. The last edit of a value
// stands. The writer takes the value out of, or gives it to, every place in the file.
extern const QString kMCImagePropertyMetadataValueEdits;

// Removes `value` from every place of the property dictionary (its sub-dictionaries stay, even
// emptied, where the value is one key of them) and records the removal.
void removeMetadataValue(QVariantMap &properties, MetadataValue value);
// Records that `value` was set to `newValue` (a text, or a list of texts for the keywords): the
// stage has written its home places in the dictionary; the writer gives the copies the value.
void recordMetadataValueSet(QVariantMap &properties, MetadataValue value, const QVariant &newValue);

// Records that keywords were added to the photo's (Add Keywords without removing the existing
// ones): `keywords` is the photo's list with them, `added` those of them that are new. The
// copies that keep the keywords in a form of their own (the lists of keyword paths, ACDSee's
// categories, Windows' list) then keep every entry they hold and gain the added keywords, instead
// of following the list. Added after a removal or a set of the whole list in the same run, the
// keywords are a set of that list as recordMetadataValueSet() records it.
void recordKeywordsAdded(QVariantMap &properties, const QStringList &keywords, const QStringList &added);

struct MetadataValueEdit
{
    bool removed = false;
    QVariant value; // when set
    // The keywords were added to the photo's (see recordKeywordsAdded()): these are the new ones.
    bool appends = false;
    QStringList added;
};
// What the run recorded for `value`; nothing when it recorded no edit of it.
std::optional<MetadataValueEdit> metadataValueEdit(const QVariantMap &properties, MetadataValue value);

// ---- copies that hold a list of keywords in a form of their own

// A list of keyword paths made to follow `keywords`: the stored paths whose last part is one of
// them (compared without case) stay, in their order; each keyword that is no part of a path kept
// is added as a path of its own.
QStringList keywordPathsFollowing(const QStringList &paths, const QStringList &keywords, QChar separator);
// ACDSee's categories (`stored`, its XML text: <Categories><Category Assigned="1">Name<Category
// ...>...</Category></Category></Categories>) made to follow `keywords`: a category named as a
// keyword (compared without case) is assigned, one that is not is unassigned, or goes when no
// category is below it; each keyword no category names is added at the top level. A text that
// is no such tree is replaced by the keywords as categories of their own.
QString acdseeCategoriesFollowing(const QString &stored, const QStringList &keywords);

// A list of keyword paths given the keywords `added` to the photo's: every stored path stays, in
// its order; each added keyword that no part of a stored path names (compared without case) is
// added as a path of its own.
QStringList keywordPathsWith(const QStringList &paths, const QStringList &added, QChar separator);
// ACDSee's categories given the keywords `added`: every category stays as it is, one named as an
// added keyword is assigned, and each added keyword no category names is added at the top level.
// A text that is no such tree stays as it is (null is returned).
QString acdseeCategoriesWith(const QString &stored, const QStringList &added);
// A flat list of keywords given the keywords `added`: every stored item stays; each added keyword
// it lacks (compared without case) goes at its end.
QStringList keywordListWith(const QStringList &items, const QStringList &added);

} // namespace platform

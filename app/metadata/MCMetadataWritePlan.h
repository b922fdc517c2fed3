#pragma once

#include "app/metadata/ExifTool.h"
#include "platform/imageio/MCHeldValueRules.h"
#include "platform/imageio/MCMetadataValuePlaces.h"
#include "platform/imageio/MCPngText.h"
#include "platform/imageio/MCXmpPacket.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace metadataplan {
struct TwinTarget;
}

// What one edit writes into a photo, group by group, and the check of the photo afterwards.
//
// A value that a photo holds in several places (the owner as EXIF Artist, IPTC By-line and
// XMP dc:creator; the keywords in IPTC and XMP; the rating, the capture dates) is written to
// all of them, so that no program reading another place sees the old value; a removal
// removes it from all of them. Copies other programs keep where the photo has them (their own
// keyword and rating lists, the maker's note, IFD0 tags in the XMP) follow the new value, or go
// where the tool cannot write them. Places a format cannot hold are left out: no IPTC is created
// where the format has no standard place for it, no EXIF in a GIF. Where the photo keeps an
// IPTC digest, every command keeps a current digest current, and one beside no record comes to
// describe the record the edit writes. A directory written into keeps a version that holds what
// it is given: an Exif directory of an older version that gets a later version's tag is raised
// to that version, a GPS directory without its version gets one.
//
// After writing, the photo is read again and every value asked for must be there, in every
// group it was written to, and every removed tag must be gone from every group.
//
// The plan works from MCMetadataPlaces (which places hold each value, from the table the
// conversion shares), MCStoredDates (how stored dates are read, moved and removed) and
// MCPngTextCopies (the PNG texts that copy tags); MCMetadataReadBack holds the check afterwards.
class MCMetadataWritePlan
{
public:
    // One change as the caller names it: a tag name as the tool takes it, with or without a
    // group ("Artist", "XMP:Rating", "XMP-dc:subject", "gps:all"), and its values: one value,
    // the items of a list, or one empty value to delete the tag.
    struct Change
    {
        QByteArray name;
        QList<QByteArray> values;
    };

    // `before`: the photo's tags as the tool lists them before the edit. A change named
    // kMCMetadataCaptureDateShiftKey is no tag: it tells that the capture date changes move the
    // dates `before` holds, each from its own value. `pathLists`: the lists of keyword paths of
    // the photo read with pathListOptions(); a list not among them is taken apart at its commas.
    MCMetadataWritePlan(const QList<Change> &changes, const QList<TagInfo> &before, const QList<TagInfo> &pathLists = {});

    // The kinds of private data an edit removes, as the photographer chose them (the options of
    // Remove Private Tags, a position replaced). A change named kRemovedCategoriesKey is no
    // tag: its values name the kinds (kPosition ...). Each kind has its own table of the tags
    // that hold it, wherever they sit: the removal takes the copies only that table knows, and
    // readableRemovals() checks each kind chosen, by those tags' names and by the values they
    // held, and no other. A tag the plan removes tells no kind: the camera owner's name goes
    // with the camera, yet the photo's author stays.
    static const QByteArray kRemovedCategoriesKey; // "MCMetadataRemovedCategoriesKey"
    // A change named kAddedKeywordsKey is no tag either: it tells that the keywords set were
    // added to the photo's (Add Keywords without removing them), its values being the new ones.
    // The copies that keep the keywords in a form of their own (the lists of keyword paths,
    // ACDSee's categories, the metadata working group's tree) then keep every entry they hold and
    // gain the new keywords, instead of following the list.
    static const QByteArray kAddedKeywordsKey; // "MCMetadataAddedKeywordsKey"
    // The position where the photo was taken (the GPS block, the XMP copy, the IPTC Extension's
    // LocationCreated); the position of what it shows (LocationShown), which a new position of
    // the photo leaves; the camera (its serial numbers, lens, owner's name); the owner and
    // copyright; the IPTC texts and their copies.
    static constexpr const char *kPosition = "position";
    static constexpr const char *kShownPosition = "shown-position";
    static constexpr const char *kCamera = "camera";
    static constexpr const char *kOwner = "owner";
    static constexpr const char *kIPTC = "iptc";
    // The capture date (its removal is a script of its own, checked by captureDateShortfall()).
    static constexpr const char *kCaptureDate = "capture-date";

    // The lists of keyword paths other programs keep (digiKam's, Lightroom's, MediaPro's) follow
    // the keywords path by path. A path may hold a comma ("People|Doe, Jane"), so the usual
    // reading, which joins a list's items with ", ", cannot tell its items apart. Whether the
    // plan of `changes` needs those lists read apart (the photo holds one and the keywords are
    // set), and the reading options that list just them, their items joined by
    // kPathItemSeparator (U+001F, which XML text cannot hold).
    static bool needsPathLists(const QList<Change> &changes, const QList<TagInfo> &before);
    static QByteArray pathListOptions();
    static constexpr char kPathItemSeparator = '\x1f';

    // The assignments to send, in order (one per list item; a null value deletes).
    const QList<TagInfo> &tags() const { return m_tags; }
    // Deletions sent with every command that writes the photo (the assignments and the
    // scripts): the tags the tool adds of its own accord to an EXIF directory it creates or
    // rewrites empty (a resolution, a colour space, a positioning), for each such tag the photo
    // does not hold and the plan does not set, so that an edit adds no value it was not asked
    // for. The version a new directory needs (ExifVersion, GPSVersionID) is not withheld.
    const QList<TagInfo> &withheldDefaults() const { return m_withheldDefaults; }
    // Assignments sent with every command that writes the photo, beside withheldDefaults(): each
    // tag the tool counts as required in an EXIF directory (IFD0's resolution and positioning,
    // the Exif directory's version, components, FlashPix version and colour space, the GPS and
    // interoperability versions) that the photo holds and the plan neither sets nor removes,
    // written again with its own value (in its numerical form), in a directory the edit's
    // removals (the capture date's among them, where kCaptureDate is chosen) may leave with
    // nothing but such tags. The tool drops a directory that
    // a deletion leaves with nothing but such tags at their usual values, and the whole EXIF
    // block with an IFD0 left so, taking values outside what was asked (an "Uncalibrated"
    // colour space, a resolution); a tag written by name keeps its directory.
    const QList<TagInfo> &keptRequiredTags() const { return m_keptRequired; }
    // Whether the plan only removes tags and the photo (`before`, as given to the constructor)
    // holds none of them: writing it could change nothing but the layout of the file.
    bool changesNothing() const { return m_changesNothing; }
    // Whether a removal takes a whole group the reading may not list in full (a maker note
    // the tool cannot decode shows no tag, yet goes with its group) from a photo that holds
    // any of it: what such a removal changes cannot be told from the tags alone.
    bool removesUnlistedData() const;
    // The same without the removals from a single XMP namespace ("XMP-exif:DateTime", a
    // top-level property of the packet): for a photo whose packet already had xmpRemovals()
    // taken out of it, or held none of them, where the tool, which cannot name a property its
    // schema lacks, would refuse them.
    const QList<TagInfo> &tagsBesideXmpRemovals() const { return m_tagsBesideXmpRemovals; }
    // Whether the plan holds any change (also one that goes only into the XMP packet).
    bool isEmpty() const { return m_targets.isEmpty(); }
    // Options every command on this photo takes: the tool's minor errors handled as it
    // documents (-m), and the IPTC digest kept current where the photo has one.
    const QByteArray &commandOptions() const { return m_options; }
    // The options of the command that writes tags(): commandOptions(), but a digest of a photo
    // without an IPTC record, which describes nothing yet, is made to describe the record the
    // values create.
    const QByteArray &valueOptions() const { return m_valueOptions; }
    // Whether a tag is part of a picture the photo keeps in its XMP, or of its description: a
    // portrait photo's depth map and original picture and their focus (Google's GDepth, GImage,
    // GFocus), the directory of the pictures and video appended to the photo (GContainer,
    // GCamera), an HDR photo's gain map (hdrgm, Apple's HDRGainMap). A removal of the whole XMP
    // keeps these namespaces (the tool is told to leave them), and the read-back does not count
    // them as left.
    static bool isXmpPicture(const TagInfo &tag);
    // The groups of such pictures the photo holds that this plan's removal of the XMP keeps.
    const QList<QByteArray> &keptXmpPictures() const { return m_keptXmpGroups; }
    // Whether any value may go to IPTC (which then needs its character set named).
    bool setsIPTC() const;
    // Whether the maker note goes whole: its read-back then also lists the tags the tool cannot
    // decode (a maker note whose make is gone), so that none hides there.
    bool removesMakerNote() const;
    // Whether the judge of the removals reads the maker note's tags as well: the note goes whole,
    // or the make the tool decodes it by goes, after which the tool lists the tags of a note
    // that stays as unknown ones, where a serial number or the model may still be.
    bool judgesMakerNote() const;
    // The serial numbers a maker note of `before` holds that the camera's removal takes, whether
    // the note stays (a camera raw file's) or goes.
    QList<TagInfo> makerNoteSerials(const QList<TagInfo> &before) const;
    // The moments the photo was taken ("yyyy:MM:dd HH:mm:ss"), as it holds them and as the edit
    // sets them.
    const QList<QByteArray> &captureMoments() const { return m_captureMoments; }
    // The names of the maker note's values of `tags` that keep a moment of captureMoments() inside
    // other bytes (a Sony's block of shot information), which no tool writes by name.
    QList<QByteArray> makerNoteMomentHolders(const QList<TagInfo> &tags) const;
    // The same for the moments `moments` (those a shift moves the dates away from, say).
    static QList<QByteArray> makerNoteMomentHolders(const QList<TagInfo> &tags, const QList<QByteArray> &moments);
    // The moments a shift moves the dates away from (see movesCaptureMoments()), and its amounts
    // (years, months, days, hours, minutes, seconds); none for a plan that does not shift.
    const QList<QByteArray> &shiftedMoments() const { return m_shiftedMoments; }
    const std::optional<std::array<qint64, 6>> &shiftAmounts() const { return m_shift; }
    // Where the EXIF of the photo `before` holds no date and the shift moves makers' clocks from
    // their own readings (a trail camera's note may keep the only record of the moment): the
    // log's words naming them; empty otherwise.
    QString makerClocksShiftedAlone(const QList<TagInfo> &before) const;

    // The XMP properties this plan removes, as far as the photo had them before (`before`, as
    // given to the constructor), whatever their namespace: every top-level property that a
    // removal names, with or without its group ("Make" takes another program's exif:Make as
    // well as tiff:Make), matched by the name the property has in the packet. The edit takes
    // them out of the packet itself, since the tool cannot remove a property that is no part of
    // its namespace's schema.
    QList<platform::XmpPropertyPattern> xmpRemovals(const QList<TagInfo> &before) const;

    // The XMP properties this plan sets that the tool has no name for (another program's Exif
    // modification date in the exif namespace), with their new texts: the edit writes them into
    // the packet itself, as it takes out xmpRemovals().
    QList<platform::XmpPropertyText> xmpReplacements() const;

    // Whether the plan changes text chunks of a PNG (its owner, copyright, camera or capture
    // date, which a PNG keeps as "Author", "Copyright", "Source" and "Creation Time" texts, and
    // exiftool as "Artist", "create-date", "modify-date" and "TimeStamp" ones; its caption and
    // title as "Description" and "Title"; a copy of any tag the plan changes, in a
    // text whose keyword names the tag, as ImageMagick writes every property of a photo:
    // "exif:GPSLatitude", "xmp:DateTimeOriginal", "MicrosoftPhoto:Rating"). A copy goes with
    // its tag, takes its new value (a position, whose copies keep a form of their own, goes
    // whenever it changes), and a copy of any other tag stays.
    // The tool would write them anew as plain text in a form of its own; the edit changes each
    // in its own chunk, with pngTextChange().
    bool changesPngTexts() const;
    // What becomes of one text chunk of the photo: removed with the value, given the new value,
    // or, for a date, moved by a shift (or given the date set) in the form it is stored in. A
    // date a shift cannot read stays as it is.
    platform::PngTextChange pngTextChange(const platform::PngText &text) const;
    // What of the plan the text chunks `after` lack, those before the change being `before`, in
    // words for the photographer (as shortfall()): empty when every one arrived or went.
    QString pngTextShortfall(const QList<platform::PngText> &before, const QList<platform::PngText> &after) const;

    // What of the plan `after` (the photo's tags read back) lacks, in words for the
    // photographer: empty when every value arrived and every removed tag is gone. The PNG
    // texts are checked by pngTextShortfall().
    QString shortfall(const QList<TagInfo> &after) const;

    // Whether the plan removes any tag.
    bool removes() const;
    // After an edit that removes tags: what of the removed values `after` (the whole reading of
    // the photo, every group with unknown and duplicate tags) still holds, each with the tag
    // that holds it, in words for the photographer; empty when nothing does. A tag the plan
    // removes, and a tag of a kind chosen (see kRemovedCategoriesKey), counts by its name in
    // whatever group it sits (a PNG text by the tag its keyword names); of the kinds chosen, the
    // position, the camera's serial numbers and the owner's name that `before` held count as
    // the value of any tag but the texts a photographer writes (a caption or a comment may name
    // a place or a person) and the tags of a kind kept (what the photo shows, where only its
    // own position goes). What the plan sets again does not count. A maker note the camera's
    // removal keeps (a raw file's) counts by its serial numbers that are not blank. A copy the
    // plan does not know is found here, so that it fails the edit instead of staying.
    QString readableRemovals(const QList<TagInfo> &before, const QList<TagInfo> &after) const;
    // After an edit in which the tool left a directory of the photo out of the file it wrote (one
    // it could not read or rewrite, a second copy), naming its group (`group`: "IFD2",
    // "MakerNotes"): the values `before` read in that directory's block (its family; an EXIF
    // directory's block holds the maker note, and a maker note's directories are read in groups
    // of their own) that `after` reads no more, each as "Group:Name". What the plan removes,
    // replaces or moves does not count (the capture date too, where `deletesDate`), nor a tag of
    // a name the plan writes into the block (the read-back judges it), nor the places of data in
    // the file (offsets and lengths, which a rewrite changes), nor a tag that holds nothing.
    // Empty when the photo loses nothing there: a directory that read as nothing, a pointer past
    // the block's end.
    QStringList valuesLost(const QList<TagInfo> &before, const QList<TagInfo> &after, const QByteArray &group,
                           bool deletesDate) const;

    // The IPTC times (TimeCreated, DigitalCreationTime) a shift moves that the photo stores
    // without a zone. The tool gives every IPTC time it writes a zone (the local one), which
    // would make a local time of no known zone into one of this machine's: after the values are
    // written, the record is written again through iptcRecordWithoutZones().
    const QList<QByteArray> &zonelessIptcTimes() const { return m_zonelessIptcTimes; }
    // An IPTC record (the datasets as the tool extracts them) with the zone taken off the values
    // of `times` ("164444+0000" -> "164444"); empty when it holds none with a zone, or when it
    // cannot be read.
    static QByteArray iptcRecordWithoutZones(const QByteArray &record, const QList<QByteArray> &times);
    // Whether the photo's IPTC digest matched its IPTC before the edit: written again whole, the
    // record needs a new digest, which the tool does not make in the same command.
    bool iptcDigestWasCurrent() const { return m_digestCurrent; }

    // The removal of the capture date from every place the photo may keep it (the one list of
    // those places that setting and shifting the date use too): the tool script ("%s" for the
    // photo) that takes the places the tool can name, and the XMP properties it has no name
    // for, to be removed with the other tag changes. A PNG's dated texts go by namesADate().
    static QString captureDateRemovalScript();
    static QStringList captureDateXmpRemovals();
    // Whether a tool script deletes the photo's capture date ("-alldates=" or
    // "-DateTimeOriginal=" among its lines).
    static bool deletesCaptureDate(const QString &script);
    // Whether a keyword (of a PNG text) names a date or a time ("date:create", "Creation Time").
    // A keyword that names a tag ("exif:DateTimeOriginal", but not "exif:ExposureTime") names
    // one when the tag is one of the places of the capture date or of a moment that goes with it.
    static bool namesADate(QByteArrayView keyword);
    // The tag a PNG text's keyword names ("exif:GPSLatitude" -> "GPSLatitude", "exif:WinXP-Author"
    // -> "XPAuthor"): a prefix of the EXIF or of a known XMP namespace, then the tag's name; empty
    // for any other keyword ("Author", "date:create", one of a prefix no program is known for).
    static QByteArray namesATag(QByteArrayView keyword);
    // After the capture date was deleted: which tags of `after` (read with unknown and
    // duplicate tags) still hold the moment the photo was taken, as it was before the edit or
    // as the edit set it, or is a PNG text whose keyword names a date, in words for the
    // photographer; empty when none does. File-system dates and tags the tool works out from
    // others do not count.
    QString captureDateShortfall(const QList<TagInfo> &after) const;
    // The kinds chosen, as the rules shared with the conversion take them (without the capture
    // date, which captureDateShortfall() judges).
    platform::HeldKinds heldKinds() const;
    // After an edit that sets a text (a name, the copyright, the caption, headline or title):
    // the tags of `after` that still hold the text it replaces, wherever they sit (a section of
    // a program's own, a comment, the thumbnail's EXIF). Empty when none does.
    // An image the photo carries (`ownValues`) counts its own values at the value's places as old
    // ones too: it keeps them beside the photo's new one.
    QList<platform::HeldTag> replacedTextsLeft(const QList<TagInfo> &after, bool ownValues = false) const;
    // The same, in words for the photographer.
    QString replacedTextsShortfall(const QList<TagInfo> &after, bool ownValues = false) const;
    // The dates a set or shift of the capture date cannot reach, in words for the photographer:
    // those of a block that copies another image's metadata (a Photoshop resource's EXIF), which
    // the tool cannot write. Empty when there are none.
    QString unreachableDateCopies() const;
    // Whether the plan moves the capture dates by a shift.
    bool shifts() const { return m_shift.has_value(); }
    // After a shift: the tags of `after` (a whole reading, every group with unknown and duplicate
    // tags, or an image the photo carries) that still hold the moment the photo was taken at as
    // it held it before, wherever they sit (a maker note's clock, another program's date), by the
    // rules shared with the conversion (platform::tagsHoldingMoment()). A moment the shift gives
    // a date again (a shift by nothing) is no old one. Empty for a plan that does not shift.
    QList<platform::HeldTag> shiftedMomentTagsLeft(const QList<TagInfo> &after) const;
    // Those of them that hold the moment split among the tags of one group
    // (platform::splitMoments()), each group's parts in one list.
    QList<QList<platform::SplitMomentPart>> splitMomentsLeft(const QList<TagInfo> &after) const;
    // The same in words for the photographer, naming each tag; empty when none holds it.
    QString shiftShortfall(const QList<TagInfo> &after) const;
    // The tags of `after` that hold one of `moments` ("yyyy:MM:dd HH:mm:ss"), by the same rules
    // and with the maker note's values that keep one inside other bytes, each named once
    // ("IFD0:ModifyDate", "Nintendo:TimeStamp"); empty when none does.
    static QStringList momentHolders(const QList<TagInfo> &after, const QList<QByteArray> &moments);
    // Whether the plan shifts the dates away from a moment the photo held: only then can a tag be
    // left holding it.
    bool movesCaptureMoments() const { return !m_shiftedMoments.isEmpty(); }
    // Whether the plan sets such a text.
    bool replacesTexts() const { return !m_replacedTexts.isEmpty(); }
    // After an edit that removes: the tags of `after` that still hold a kind chosen, by the rules
    // shared with the conversion (by name, or by a value `before` held).
    // `heldValues` (optional) receives the values they were judged by.
    QList<platform::HeldTag> removedKindsLeft(const QList<TagInfo> &before, const QList<TagInfo> &after,
                                              platform::HeldValues *heldValues = nullptr) const;
    // The tags of `after` that still hold the capture date (see captureDateShortfall()).
    QList<TagInfo> captureDateTagsLeft(const QList<TagInfo> &after) const;
    // What a second pass writes after an edit whose read-back finds a removed value, or a
    // replaced text, still in places the plan did not know (a program's own section, a
    // structure of placed images, a comment): each such tag removed, or given the new text,
    // where the tool can write it; after a shift, each tag that still holds the moment the photo
    // was taken at (shiftedMomentTagsLeft()) given its own value moved (movedCopy()), a moment
    // held split moved as one (movedSplitMoment()). The XMP
    // properties go from the packet itself (the tool has no name for a structure of any
    // namespace); the rest are tool arguments.
    struct Sweep
    {
        QList<platform::XmpPropertyPattern> xmp;
        QByteArray lines;
        bool isEmpty() const { return xmp.isEmpty() && lines.isEmpty(); }
    };
    // An image the photo carries (`ownValues`, its thumbnail read alone) has its own values at
    // the places of a text set given the new text too, as replacedTextsLeft() counts them; its
    // dates a shift moves by a plan of their own.
    Sweep sweepOf(const QList<TagInfo> &before, const QList<TagInfo> &after, bool deletesDate, bool ownValues = false) const;

    // Whether a removal of a whole group took a directory of it that the tool could not read (a
    // GPS directory cut short, whose position other readers find): `before` warns of it, `after`
    // no more. The readings list the same tags, yet the photo changed.
    bool tookBadDirectory(const QList<TagInfo> &before, const QList<TagInfo> &after) const;

    // Whether the `length` bytes at `beforeOffset` of the file read first and those at
    // `afterOffset` of the file read second are the same.
    using SameData = std::function<bool(qint64 beforeOffset, qint64 afterOffset, qint64 length)>;
    // Whether two readings of a photo hold the same metadata: the same tags with the same
    // values, apart from the file's own facts (size, dates), tags the tool works out from
    // others, the name of the program that last wrote the XMP, and what the tool only lays out
    // anew when it rewrites the same metadata: an IPTC digest it computes again, the record
    // versions it adds to an IPTC record and the defaults it adds to an EXIF directory (where
    // the first reading lacks them), and, given `sameData`, where a thumbnail, preview or
    // strip lies, as long as its bytes are the same.
    static bool sameMetadata(const QList<TagInfo> &before, const QList<TagInfo> &after, const SameData &sameData = {});

    // How a place is written: by the tool, in the XMP packet itself (a property the tool has no
    // name for), or in a PNG text chunk (named by its keyword).
    enum class Route { Tool, XmpPacket, PngText };

private:
    struct Target
    {
        QByteArray group; // family 0 or 1 group name; empty: any group
        QByteArray name;  // "all": every tag of the group; may end in "*"; a PNG text's keyword
        QList<QByteArray> values; // empty: removed
        Route route = Route::Tool;
        bool date = false;    // a PNG text holding a date: `values` is the date set (Exif text)
        bool shifted = false; // ... or, with a shift, the date the stage moved to, the text's own moved instead
        bool numerical = false; // the values are in the tool's numerical form
    };
    Target &add(const QByteArray &group, const QByteArray &name, const QList<QByteArray> &values, Route route = Route::Tool,
                bool date = false, bool shifted = false);

    // The constructor's steps, in the order it takes them: what it reads of the photo and of the
    // changes, then one step per kind of change planned, then what the command needs beside
    // them and what the checks afterwards need to know.
    struct Photo;
    Photo readPhoto(const QList<TagInfo> &before, const QList<TagInfo> &pathLists);
    void readShift(const QList<Change> &changes);
    void readRemovedCategories(const QList<Change> &changes);
    void readAddedKeywords(const QList<Change> &changes);
    void noteCopiedDates(const QList<Change> &changes, const QList<TagInfo> &before);
    void noteReplacedTexts(const QList<Change> &changes, const QList<TagInfo> &before);
    // One change, place by place, each by the form the place keeps.
    void planChange(const Change &change, const Photo &photo);
    void planCopyRules(const Change &change, const std::vector<metadataplan::TwinTarget> *targets, bool removal, bool date,
                       bool moves);
    void planMovedPlace(const Change &change, const metadataplan::TwinTarget &target, const Photo &photo);
    // A shift with no date of its own to write: the makers' clocks among the capture date's
    // places, each moved from its own reading as a shift of the dates moves it.
    void planShiftedClockPlaces(const QList<Change> &changes, const Photo &photo);
    // `added`: the keywords added to the photo's (see kAddedKeywordsKey), or null.
    void planKeywordTree(const Change &change, const QByteArray &group, const QList<TagInfo> &before,
                         const QList<QByteArray> *added);
    void planPathList(const Change &change, const metadataplan::TwinTarget &target, const Photo &photo,
                      const QList<QByteArray> *added);
    void planFormedValues(const Change &change, const metadataplan::TwinTarget &target, const QList<TagInfo> &before);
    // Values a camera enciphers with a date the plan changes, written again with their own.
    void planEncipheredCompanions(const Photo &photo);
    // The serial numbers of a maker note the camera's removal keeps, blanked where they stand.
    void planKeptMakerNoteSerials(const Photo &photo);
    void planXmpMakerNotes(const Photo &photo);
    void planRemovedKindCopies(const Photo &photo);
    void planThumbnailRemovals(const Photo &photo);
    void planDirectoryVersions(const QList<TagInfo> &before);
    void makeAssignments();
    void planWithheldDefaults(const Photo &photo);
    void planKeptRequiredTags(const Photo &photo);
    void notePngCopies(const Photo &photo);
    void noteUnlistedData(const QList<TagInfo> &before);
    void noteCaptureMoments(const QList<TagInfo> &before);
    void makeOptions(const Photo &photo);

    // A change as the PNG texts that copy a tag ("exif:Artist", see namesATag()) follow it: the
    // tag's group and name as the change names them, and its new values (none: removed).
    struct CopyRule
    {
        QByteArray group;
        QByteArray name;
        QList<QByteArray> values;
        bool date = false;    // one of the capture dates (the values: the date set)
        bool shifted = false; // ... moved by a shift: a text's own date is moved instead
    };
    // What becomes of a date text: the date set in its form, or its own date moved.
    platform::PngTextChange dateTextChange(const QString &text, const QList<QByteArray> &values, bool shifted) const;

    // Whether `tag` is of a picture group the plan keeps (see isXmpPicture()).
    bool keepsXmpPicture(const TagInfo &tag) const;
    // Whether `tag` is a serial number, not blank, in a maker note the camera's removal keeps:
    // judged as any other tag of the camera.
    bool keptMakerNoteSerial(const TagInfo &tag) const;
    QList<QByteArray> m_keptXmpGroups;
    std::optional<QList<QByteArray>> m_addedKeywords; // see kAddedKeywordsKey

    QList<Target> m_targets;
    QList<CopyRule> m_copyRules; // in the order of the changes: the last that takes a text wins
    bool m_changesPngCopies = false; // a PNG text of the photo copies a tag the plan changes
    // Under the owner's removal of a PNG: the owner's names the photo held, by which a PNG text of
    // a caption that names the owner goes (pngTextChange()).
    QStringList m_pngOwnerNames;
    QList<TagInfo> m_tags;
    QList<TagInfo> m_withheldDefaults;
    QList<TagInfo> m_keptRequired;
    bool m_changesNothing = false;
    bool m_removesUnlistedData = false;
    QList<TagInfo> m_tagsBesideXmpRemovals;
    QByteArray m_options;
    QByteArray m_valueOptions;
    QList<QByteArray> m_zonelessIptcTimes;
    bool m_digestCurrent = false;
    QList<QByteArray> m_removedCategories; // the kinds chosen (kPosition ...)
    struct ReplacedText
    {
        QStringList old;    // as the photo held it, at any place of the value
        QStringList values; // the new one
        QList<QPair<QByteArray, QByteArray>> places; // the value's places, group and name
        std::optional<platform::MetadataValue> value; // the field of the shared table it sets
    };
    QList<ReplacedText> m_replacedTexts;
    // The tags of `tags` (read as `after`) that still hold the text `replaced` replaces; with
    // `ownValues`, what `after` holds at the value's places counts as old too. Only a copy of the
    // field counts (platform::holdsTheField): a place of another field, or a tag about the field
    // (a caption's author, a source, a credit line), that holds the same words stays.
    QList<platform::HeldTag> tagsHoldingReplaced(const ReplacedText &replaced, const QList<platform::HeldTag> &tags,
                                                 const QList<TagInfo> &after, bool ownValues) const;
    QList<QByteArray> m_copiedDates; // "ExifIFD:DateTimeOriginal" of a copied block
    QList<QByteArray> m_captureMoments; // "yyyy:MM:dd HH:mm:ss", as the photo held them or as set
    QList<QByteArray> m_shiftedMoments; // those the photo held that a shift moves its dates away from
    bool m_shiftsMakerClocksAlone = false; // ... a maker's clocks' too, the photo's EXIF holding no date
    std::optional<std::array<qint64, 6>> m_shift; // the amounts of a shift of the capture dates
    // The values removed as a reading held them (removedKindsLeft()), worked out once for the
    // reading an edit judges every later one against. The list is kept, shared, so its data
    // cannot be another list's while it is held here.
    struct HeldBefore
    {
        QList<TagInfo> reading;
        platform::HeldValues values;
    };
    mutable std::optional<HeldBefore> m_heldBefore;
    platform::HeldValues removedValuesHeldBy(const QList<TagInfo> &before) const;
};

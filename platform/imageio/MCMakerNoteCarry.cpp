#include "platform/imageio/MCMakerNoteCarry.h"

#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCJpegExif.h"
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCRawRecords.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcMakerNotes, "quillonx.platform.imageio.makernotes")

// The groups of the directories a maker keeps for its preview, every tag of which belongs to it.
bool isMakerPreviewDirectory(const std::string &group)
{
    return group == "NikonPreview" || group == "SamsungPreview";
}

// The bytes of a datum as a maker note of that byte order stores them.
QByteArray storedBytes(const Exiv2::Exifdatum &datum, bool littleEndian)
{
    QByteArray bytes(qsizetype(datum.size()), '\0');
    if (!bytes.isEmpty())
        datum.copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), littleEndian ? Exiv2::littleEndian : Exiv2::bigEndian);
    return bytes;
}

} // namespace

bool isMakerNoteDatum(const Exiv2::Exifdatum &datum)
{
    return Exiv2::ExifTags::isMakerGroup(datum.groupName()) ||
           (datum.groupName() == "Photo" && datum.tag() == 0x927c);
}

// A value exiv2 decoded from a maker note (not the note's bytes, nor exiv2's notes on where the
// note stood and its byte order).
bool isDecodedMakerNoteDatum(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    return group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group);
}

// Maker-note tags that locate a preview image of the source kept outside the maker note's
// own entries (in the rest of the Exif block, or after the picture), or say whether it is
// there. The preview shows the source's pixels, not the written ones, and exiv2 lays the
// maker note out anew, where some of these offsets would keep their old value: so the
// preview stays behind with every pointer to it, and a maker note never points at bytes that
// are not its preview. Previews held inside their tag (Olympus ThumbnailImage, Casio
// PreviewImage) are values like any other and travel.
bool isMakerNotePreviewPointer(const std::string &group, uint16_t tag)
{
    static const struct
    {
        const char *group;
        uint16_t tags[5]; // the unused ones 0, which no pointer is
    } kPointers[] = {
        // Older models: start and length; later ones: valid flag, start and length.
        {"Olympus", {0x0088, 0x0089, 0x1035, 0x1036, 0x1037}},
        {"Olympus2", {0x0088, 0x0089, 0x1035, 0x1036, 0x1037}},
        {"OlympusCs", {0x0100, 0x0101, 0x0102}}, // camera settings: valid, start, length
        {"Minolta", {0x0088, 0x0089}},
        {"SonyMinolta", {0x0088, 0x0089}},
        {"Sony1", {0x2001}}, // in a JPEG, the preview lies after the picture
        {"Sony2", {0x2001}},
        {"Pentax", {0x0002, 0x0003, 0x0004}}, // size, length, start
        {"PentaxDng", {0x0002, 0x0003, 0x0004}},
        {"Casio2", {0x0002, 0x0003, 0x0004}},
        {"Canon", {0x00b6}},  // preview image information, with its start
        {"Nikon3", {0x0011}}, // the preview's directory
        {"Nikon1", {0x0011}}, // the same in the Coolpix compacts' note (E885, E995, E5000)
        {"Samsung2", {0x0035}},
    };
    if (isMakerPreviewDirectory(group))
        return true;
    for (const auto &entry : kPointers)
        if (group == entry.group)
            return tag != 0 && std::find(std::begin(entry.tags), std::end(entry.tags), tag) != std::end(entry.tags);
    return false;
}

void eraseMakerNoteData(Exiv2::ExifData &exif)
{
    for (auto it = exif.begin(); it != exif.end();)
        it = isMakerNoteDatum(*it) || it->groupName() == "MakerNote" ? exif.erase(it) : std::next(it);
}

namespace {

// What becomes of one entry of the source's maker note: it stays as stored, or the run removed
// or changed the value exiv2 read from it, or it points to the preview, which stays behind. The
// entries of a directory below it have fates of their own.
struct NoteEntryFate
{
    enum Kind { Kept, Removed, Changed } kind = Kept;
    QByteArray value; // the changed value, as the note stores it
    std::vector<NoteEntryFate> directory;
};

// The fate of each entry of a directory of the note: an entry is a value exiv2 read when a datum
// of the directory's group (the one most of its entries are read into) has its tag and bytes; the
// composed data tell what the run did with it.
std::vector<NoteEntryFate> noteEntryFates(const std::vector<MakerNoteEntry> &entries, bool littleEndian,
                                          const Exiv2::ExifData &source, const Exiv2::ExifData &composed)
{
    auto matches = [&](const Exiv2::Exifdatum &datum, const MakerNoteEntry &entry) {
        return datum.tag() == entry.tag && qsizetype(datum.size()) == entry.value.size() &&
               isDecodedMakerNoteDatum(datum) && storedBytes(datum, littleEndian) == entry.value;
    };
    std::map<std::string, int> groups;
    for (const MakerNoteEntry &entry : entries)
        for (const Exiv2::Exifdatum &datum : source)
            if (matches(datum, entry)) {
                ++groups[datum.groupName()];
                break;
            }
    const auto most = std::max_element(groups.begin(), groups.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    const std::string group = most == groups.end() ? std::string() : most->first;
    // A directory may hold a tag more than once (a Canon compact's two 0x0000 entries): the n-th
    // entry of a tag is the n-th datum exiv2 read of it, in the source as in the composed data.
    auto nth = [&](const Exiv2::ExifData &data, quint16 tag, int n) -> const Exiv2::Exifdatum * {
        for (const Exiv2::Exifdatum &datum : data)
            if (datum.tag() == tag && datum.groupName() == group && n-- == 0)
                return &datum;
        return nullptr;
    };
    std::map<quint16, int> seen;
    std::vector<NoteEntryFate> fates(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const MakerNoteEntry &entry = entries[i];
        const int occurrence = seen[entry.tag]++;
        if (!group.empty() && isMakerNotePreviewPointer(group, entry.tag)) {
            fates[i].kind = NoteEntryFate::Removed;
            continue;
        }
        if (!entry.directory.empty()) {
            fates[i].directory = noteEntryFates(entry.directory, littleEndian, source, composed);
            continue;
        }
        const Exiv2::Exifdatum *was = nth(source, entry.tag, occurrence);
        if (!was || !matches(*was, entry))
            continue;
        const Exiv2::Exifdatum *now = nth(composed, entry.tag, occurrence);
        if (!now) {
            fates[i].kind = NoteEntryFate::Removed;
        } else if (QByteArray value = storedBytes(*now, littleEndian); value != entry.value) {
            // A shorter text fills the field the camera keeps for it (an owner's name), the
            // rest NULs, as cameras write it.
            if (entry.type == 2 && value.size() < entry.value.size())
                value = value.leftJustified(entry.value.size(), '\0');
            fates[i].kind = NoteEntryFate::Changed;
            fates[i].value = value;
        }
    }
    return fates;
}

// Whether two stored values of `type` hold the same: the same bytes, or with `swapped` byte
// orders the same numbers (bytes, texts and undefined values then the same bytes).
bool sameValue(const QByteArray &a, const QByteArray &b, quint16 type, bool swapped)
{
    if (!swapped || a.size() != b.size())
        return a == b;
    const qsizetype unit = type == 3 || type == 8 ? 2 : type == 4 || type == 9 || type == 11 || type == 13 || type == 5 || type == 10 ? 4
                           : type == 12 || type >= 16                                                                          ? 8
                                                                                                                               : 0;
    if (unit == 0)
        return a == b;
    for (qsizetype at = 0; at + unit <= a.size(); at += unit)
        for (qsizetype i = 0; i < unit; ++i)
            if (a[at + i] != b[at + unit - 1 - i])
                return false;
    return true;
}

// Whether a rewritten directory `b` holds the values of `a` its fates keep, in tag order (the
// ones the run touched aside): tag, type, count and value, the directories below them entry by
// entry (their offsets aside).
bool sameEntries(const std::vector<MakerNoteEntry> &a, const std::vector<NoteEntryFate> &fates,
                 std::vector<MakerNoteEntry> b, bool swapped)
{
    std::set<quint16> touched;
    std::vector<size_t> kept;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i < fates.size() && fates[i].kind != NoteEntryFate::Kept)
            touched.insert(a[i].tag);
        else
            kept.push_back(i);
    }
    b.erase(std::remove_if(b.begin(), b.end(), [&](const MakerNoteEntry &e) { return touched.count(e.tag) != 0; }), b.end());
    if (kept.size() != b.size())
        return false;
    std::stable_sort(kept.begin(), kept.end(), [&](size_t x, size_t y) { return a[x].tag < a[y].tag; });
    std::stable_sort(b.begin(), b.end(), [](const MakerNoteEntry &x, const MakerNoteEntry &y) { return x.tag < y.tag; });
    static const std::vector<NoteEntryFate> none;
    for (size_t k = 0; k < kept.size(); ++k) {
        const MakerNoteEntry &x = a[kept[k]], &y = b[k];
        if (x.tag != y.tag || x.type != y.type || x.count != y.count)
            return false;
        const std::vector<NoteEntryFate> &below = kept[k] < fates.size() ? fates[kept[k]].directory : none;
        if (!x.directory.empty() || !y.directory.empty() ? !sameEntries(x.directory, below, y.directory, swapped)
                                                         : !sameValue(x.value, y.value, x.type, swapped))
            return false;
    }
    return true;
}

// The directories a maker keeps below its note in entries of other types than a directory's: a
// plain number that says where one starts (a Nikon's scan directory, a Ricoh Theta's, the Minolta
// directory of a Sony DSLR-A100, a Kodak's SubIFD0 to SubIFD6 and camera information, the
// SubIFD1 to SubIFD6 counting their offsets from their own start); undefined bytes that hold one
// (an older Olympus's equipment, camera settings and the like; a Ricoh's camera information
// behind its header, big-endian in either note). The maker is told by exiv2's groups of the
// note's values, or by IFD0's `make` where exiv2 does not decode the note (a Ricoh's, a Kodak's).
MakerDirectories makerDirectories(const std::set<std::string> &groups, const QByteArray &make)
{
    auto made = [&](const char *maker) {
        return std::any_of(groups.begin(), groups.end(), [&](const std::string &group) { return group.rfind(maker, 0) == 0; });
    };
    MakerDirectories below;
    if (made("Nikon"))
        below.offsetTags = {0x0e10};
    if (made("Sony"))
        below.offsetTags = {0xb028};
    if (made("Olympus"))
        for (const quint16 tag : {0x2010, 0x2020, 0x2030, 0x2031, 0x2040, 0x2050, 0x3000, 0x4000, 0x5000})
            below.embedded.push_back({tag, {}, 0, std::nullopt});
    const QByteArray maker = make.trimmed().toUpper();
    if (maker.startsWith("RICOH") || maker.startsWith("PENTAX RICOH")) {
        below.offsetTags = {0x4001};
        below.embedded = {{0x2001, QByteArray("[Ricoh Camera Info]"), 20, false}};
    }
    if (maker.contains("KODAK")) {
        below.offsetTags = {0xfc00, 0xfc01, 0xfc02, 0xfc03, 0xfc04, 0xfc05, 0xfc06, 0xff00};
        below.ownBaseTags = {0xfc01, 0xfc02, 0xfc03, 0xfc04, 0xfc05, 0xfc06};
    }
    return below;
}

// How exiv2's rewrite of the note, as it lays it out in a little-endian Exif block of `exif`,
// holds the values of the source's entries the run leaves as they are.
enum class Rewrite { AsStored, SameNumbers, Other };

Rewrite rewriteOf(const Exiv2::ExifData &exif, const MakerNoteLayout &stored, const std::vector<MakerNoteEntry> &entries,
                  const std::vector<NoteEntryFate> &fates, const std::function<bool(quint16)> &pointsElsewhere)
{
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    const std::optional<StoredMakerNote> written =
        findMakerNote(QByteArrayView(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size())));
    std::optional<MakerNoteLayout> layout =
        written ? makerNoteLayout(written->bytes, written->offset, pointsElsewhere, 0, stored.below) : std::nullopt;
    if (!layout)
        return Rewrite::Other;
    const bool swapped = layout->littleEndian != stored.littleEndian;
    const std::vector<MakerNoteEntry> rewritten = makerNoteEntries(written->bytes, written->offset, *layout);
    if (!sameEntries(entries, fates, rewritten, swapped))
        return Rewrite::Other;
    // Numbers of another byte order read as stored, but a maker's numbers kept in bytes would not.
    return swapped ? Rewrite::SameNumbers : Rewrite::AsStored;
}

// Gives the changed value of `entry` (of the note's directory at `depth`) to the note's bytes: in
// its place where it fits there alone, else in bytes of its own (growMakerNoteEntryValue()), which
// a value of the note's own directory can have. False where neither way keeps the other values.
bool giveChangedValue(QByteArray &bytes, quint32 offset, const MakerNoteLayout &layout,
                      const std::vector<MakerNoteEntry> &all, const MakerNoteEntry &entry, const QByteArray &value, int depth)
{
    if (entry.littleEndian != layout.littleEndian) // in a directory of a byte order of its own
        return false;
    if (value.size() == entry.value.size() && !makerNoteValueShared(all, entry) && setMakerNoteEntryValue(bytes, entry, value))
        return true;
    return depth == 0 && growMakerNoteEntryValue(bytes, offset, layout, entry.entryAt, value);
}

// Applies the fates to the note's bytes; a removed value leaves its directory. Where the note's
// offsets count from the TIFF header, its own directory shrinks with what is behind it moving up
// (withoutMakerNoteEntries()): readers tell where those offsets count from by where that
// directory ends. Elsewhere nothing moves, so that an offset kept in a plain number (a Nikon's
// pointer to its scan directory) still points where it did. A changed value that can be given
// no bytes without moving another keeps its stored value, its tag going to `unchanged`. From the
// last entry back, so that taking one out leaves the earlier ones where they are.
void applyFates(QByteArray &bytes, quint32 offset, const MakerNoteLayout &layout, const std::vector<MakerNoteEntry> &all,
                const std::vector<MakerNoteEntry> &entries, const std::vector<NoteEntryFate> &fates,
                std::vector<quint16> *unchanged, int depth = 0)
{
    std::vector<qsizetype> removed; // of the note's own directory
    for (size_t i = std::min(entries.size(), fates.size()); i-- > 0;) {
        if (fates[i].kind == NoteEntryFate::Removed && (depth > 0 || !layout.fromTiffHeader))
            removeMakerNoteEntry(bytes, entries[i].littleEndian, entries[i].directoryAt, entries[i].entryAt);
        else if (fates[i].kind == NoteEntryFate::Removed)
            removed.push_back(entries[i].entryAt);
        else if (fates[i].kind == NoteEntryFate::Changed) {
            if (!giveChangedValue(bytes, offset, layout, all, entries[i], fates[i].value, depth))
                unchanged->push_back(entries[i].tag);
        } else
            applyFates(bytes, offset, layout, all, entries[i].directory, fates[i].directory, unchanged, depth + 1);
    }
    if (!removed.empty())
        bytes = withoutMakerNoteEntries(bytes, offset, layout, removed);
}

// The Exif directory's record of how far a program moved the maker note without its offsets
// (OffsetSchema, 0xea1d), which readers add to them.
bool isRecordedNoteShift(const Exiv2::Exifdatum &datum)
{
    return datum.groupName() == "Photo" && datum.tag() == 0xea1d;
}

// The note is written with its offsets where it stands: the recorded shift is none.
void clearRecordedNoteShift(Exiv2::ExifData &exif)
{
    for (Exiv2::Exifdatum &datum : exif)
        if (isRecordedNoteShift(datum) && datum.count() == 1 && datum.toLong() != 0)
            datum.setValue("0");
}

// Leaves the maker note out of the written file, and says so in the log.
void leaveOutMakerNote(Exiv2::ExifData &exif, MakerNoteCarry &carry, const QString &why)
{
    eraseMakerNoteData(exif);
    carry.storedNote.reset();
    qCWarning(lcMakerNotes).noquote()
        << QStringLiteral("The maker note of %1 is left out of the converted file: %2").arg(carry.sourceName, why);
}

// Whether a JPEG holds a segment of a maker's camera data in its own form, outside the Exif
// block: `marker` its APPn, `holds` what its payload begins with.
bool holdsMakerSegment(const QByteArray &jpeg, uchar marker, const std::function<bool(QByteArrayView)> &holds)
{
    bool found = false;
    forEachJpegSegment(jpeg, [&](uchar segmentMarker, QByteArrayView payload) {
        found = segmentMarker == marker && holds(payload);
        return !found;
    });
    return found;
}

// Canon's camera data in its own form (CIFF: a heap of records behind "II" or "MM", its header
// length and "HEAPJPGM"), in APP0, as older PowerShots write it beside or instead of an Exif block.
bool holdsCanonCiff(const QByteArray &jpeg)
{
    return holdsMakerSegment(jpeg, 0xe0, [](QByteArrayView payload) {
        return payload.size() >= 14 && (payload.startsWith("II") || payload.startsWith("MM")) &&
               payload.sliced(6, 8) == "HEAPJPGM";
    });
}

// Casio's camera information (its model, dates and settings behind "QVCI" and a zero), in APP1
// beside the Exif block, as Casio's QV compacts write it.
bool holdsCasioQvci(const QByteArray &jpeg)
{
    return holdsMakerSegment(jpeg, 0xe1,
                             [](QByteArrayView payload) { return payload.startsWith(QByteArrayView("QVCI\0", 5)); });
}

} // namespace

// The Exif block (its TIFF structure) of the source `file`: where the file keeps it, else the
// one its decoder finds in a container (a HEIF's), kept in `containerBlock`. Empty where it has
// none.
QByteArrayView sourceExifTiff(const QByteArray &file, QByteArray *containerBlock)
{
    const QByteArrayView tiff = exifTiffOf(file);
    if (!tiff.isEmpty())
        return tiff;
    if (const std::unique_ptr<ImageDecoder> decoder = createDecoder(file))
        *containerBlock = decoder->exifBlock();
    return *containerBlock;
}

// Maker data a source keeps outside its maker note, which the written file has no place for:
// a Kodak's own directory that IFD0 points to (tag 0x8290: the camera back, its settings and
// the host software), a Canon's CIFF segment (its settings, dates and owner, which the run's
// stages would not reach there), a Casio's QVCI segment (its model, dates and settings), and the
// trailer a Samsung phone writes after the picture (its time stamp and names). None is carried;
// the log says so, where the run keeps the camera's data.
void noteMakerDataLeftBehind(const MetadataBlocks &source, const QByteArray &sourceFile, const QString &sourcePath,
                             const QString &sourceName)
{
    QStringList left;
    if (source.exif.findKey(Exiv2::ExifKey("Exif.Image.0x8290")) != source.exif.end())
        left << QStringLiteral("the Kodak directory of its IFD0");
    if (holdsCanonCiff(sourceFile))
        left << QStringLiteral("the Canon CIFF segment of its APP0");
    if (holdsCasioQvci(sourceFile))
        left << QStringLiteral("the Casio QVCI segment of its APP1");
    QFile file(sourcePath);
    if (file.open(QIODevice::ReadOnly) && file.size() > 8 && file.seek(file.size() - 4) && file.read(4) == "SEFT")
        left << QStringLiteral("the Samsung trailer after its picture");
    if (!left.isEmpty())
        qCWarning(lcMakerNotes).noquote() << QStringLiteral("The maker data of %1 in %2 is left out of the converted file.")
                                                 .arg(sourceName, left.join(QStringLiteral(" and ")));
}

namespace {

std::vector<Exiv2::byte> bigEndianBytesOf(const Exiv2::Exifdatum &datum)
{
    std::vector<Exiv2::byte> bytes(datum.size());
    if (!bytes.empty())
        datum.copy(bytes.data(), Exiv2::bigEndian);
    return bytes;
}

// A Pentax's date and time as its shutter count's cipher reads them (big-endian numbers, the time
// padded with a zero byte); none where either is not the camera's form.
std::optional<std::pair<quint32, quint32>> pentaxCipherClock(const Exiv2::ExifData &exif, const std::string &group)
{
    const auto date = exif.findKey(Exiv2::ExifKey(group + "Date")), time = exif.findKey(Exiv2::ExifKey(group + "Time"));
    if (date == exif.end() || time == exif.end())
        return std::nullopt;
    const std::vector<Exiv2::byte> d = bigEndianBytesOf(*date), t = bigEndianBytesOf(*time);
    if (d.size() != 4 || t.size() < 3)
        return std::nullopt;
    return std::pair{quint32(d[0]) << 24 | quint32(d[1]) << 16 | quint32(d[2]) << 8 | d[3],
                     quint32(t[0]) << 24 | quint32(t[1]) << 16 | quint32(t[2]) << 8};
}

// Enciphers a Pentax's shutter count anew with the clock `now` where it was enciphered with `was`,
// so that it reads as the count it was.
void reencipherPentaxShutterCount(Exiv2::ExifData &exif, const std::string &group, const std::pair<quint32, quint32> &was,
                                  const std::pair<quint32, quint32> &now)
{
    const auto count = exif.findKey(Exiv2::ExifKey(group + "ShutterCount"));
    if (count == exif.end())
        return;
    const std::vector<Exiv2::byte> stored = bigEndianBytesOf(*count);
    if (stored.size() != 4)
        return;
    const quint32 plain = (quint32(stored[0]) << 24 | quint32(stored[1]) << 16 | quint32(stored[2]) << 8 | stored[3]) ^
                          was.first ^ (0xffffffffu - was.second);
    const quint32 enciphered = plain ^ now.first ^ (0xffffffffu - now.second);
    const Exiv2::byte out[4] = {Exiv2::byte(enciphered >> 24), Exiv2::byte(enciphered >> 16), Exiv2::byte(enciphered >> 8),
                                Exiv2::byte(enciphered)};
    Exiv2::DataValue countValue(out, 4, Exiv2::invalidByteOrder, Exiv2::undefined);
    count->setValue(&countValue);
}

} // namespace

// The day and the time of day a Pentax keeps in its maker note, as bytes: the year (big-endian)
// with the month and the day; the hour, the minute and the second. The camera enciphers its
// shutter count with both: where either changes, the count is enciphered anew.
void setPentaxClock(Exiv2::ExifData &exif, const std::string &key, MetadataForm form, const QString &exifDate)
{
    const QDateTime moment = QDateTime::fromString(exifDate.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    const std::string group = key.substr(0, key.rfind('.') + 1); // "Exif.Pentax."
    const auto it = std::find_if(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum &datum) { return datum.key() == key; });
    if (it == exif.end() || !moment.isValid() || (form != MetadataForm::DatePart && form != MetadataForm::ClockPart))
        return;
    const std::optional<std::pair<quint32, quint32>> was = pentaxCipherClock(exif, group);
    const QDate day = moment.date();
    const QTime time = moment.time();
    const std::vector<Exiv2::byte> bytes =
        form == MetadataForm::DatePart
            ? std::vector<Exiv2::byte>{Exiv2::byte(day.year() >> 8), Exiv2::byte(day.year() & 0xff), Exiv2::byte(day.month()),
                                       Exiv2::byte(day.day())}
            : std::vector<Exiv2::byte>{Exiv2::byte(time.hour()), Exiv2::byte(time.minute()), Exiv2::byte(time.second())};
    if (bigEndianBytesOf(*it).size() != bytes.size())
        return; // not the camera's form: left as it was
    Exiv2::DataValue value(bytes.data(), long(bytes.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
    it->setValue(&value);
    if (const std::optional<std::pair<quint32, quint32>> now = pentaxCipherClock(exif, group); was && now)
        reencipherPentaxShutterCount(exif, group, *was, *now);
}

namespace {

QByteArray imageText(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? QByteArray() : QByteArray::fromStdString(it->toString());
}

// Gives the change to the clocks of a note's block that exiv2 decodes into values of their own (a
// Minolta's camera settings: "Exif.MinoltaCsNew.MinoltaDate"): the block's numbers that hold
// clocks are put back at their places of the table (big-endian, as the block keeps them),
// changed as the block's bytes, and taken out again.
void changeDecodedBlockClocks(Exiv2::ExifData &exif, const MakerNoteCarry &carry, const ClockChange &change,
                              QStringList &unchanged, QStringList &changedClocks)
{
    std::map<std::string, std::vector<std::pair<const MakerClock *, Exiv2::Exifdatum *>>> blocks;
    for (Exiv2::Exifdatum &datum : exif) {
        const QByteArray group = QByteArray::fromStdString(datum.groupName());
        if (!Exiv2::ExifTags::isMakerGroup(datum.groupName()) || datum.count() != 1 || datum.typeSize() != 4)
            continue;
        for (const MakerClock &clock : makerClocks())
            if (clock.home == ClockHome::NoteBlock && group.startsWith(clock.group) && group.size() > qsizetype(qstrlen(clock.group)) &&
                carry.make.toLower().contains(QByteArray(clock.group).toLower()) &&
                datum.tagName() == clock.name && decodedApart(clock)) {
                blocks[datum.groupName()].emplace_back(&clock, &datum);
                break; // the block's other form keeps it at the same place
            }
    }
    for (auto &[group, clocks] : blocks) {
        QByteArray block;
        for (const auto &[clock, datum] : clocks) {
            block.resize(std::max(block.size(), clock->at + 8), '\0');
            qToBigEndian(quint32(datum->toLong()), block.data() + clock->at);
        }
        QByteArray changed = block;
        for (const auto &[clock, datum] : clocks) {
            if (const std::optional<QByteArray> next = changedClockValue(*clock, changed, false, change)) {
                changed = *next;
                changedClocks << clockName(*clock);
            } else if (clockReading(*clock, block, false) && !change.movesNothing()) {
                unchanged << clockName(*clock);
            }
        }
        for (const auto &[clock, datum] : clocks) {
            const auto *p = reinterpret_cast<const uchar *>(changed.constData()) + clock->at;
            if (changed != block)
                datum->setValue(std::to_string(qFromBigEndian<quint32>(p)));
        }
    }
}

// Gives the change to the clocks of a note of fixed fields that exiv2 carries as bytes (a trail
// camera's), where they stand; so too to the clock of a Phase One's block, which a photo converted
// from an IIQ carries as its note, but where the block's raw data is enciphered with it (the clock
// then keeps its reading, as one whose form cannot take the change).
void changeWholeNoteClocks(Exiv2::ExifData &exif, const MakerNoteCarry &carry, const ClockChange &change,
                           QStringList &unchanged, QStringList &changedClocks)
{
    const auto raw = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    if (raw == exif.end() || std::any_of(exif.begin(), exif.end(), isDecodedMakerNoteDatum))
        return;
    const QByteArray note = storedBytes(*raw, false);
    const std::vector<const MakerClock *> clocks = wholeNoteClocks(carry.make, carry.model, note);
    std::optional<QByteArray> changed;
    for (const MakerClock *clock : clocks) {
        if (std::optional<QByteArray> next = changedClockValue(*clock, changed.value_or(note), true, change)) {
            changed = std::move(next);
            changedClocks << clockName(*clock);
        } else if (clockReading(*clock, note, true) && !change.movesNothing()) {
            unchanged << clockName(*clock);
        }
    }
    bool keyed = false;
    for (const RawRecordField &phaseOne : phaseOneNoteClocks(note, &keyed)) {
        const QByteArray stored = note.mid(phaseOne.at, phaseOne.length);
        const std::optional<QByteArray> next =
            keyed ? std::nullopt : changedClockValue(*phaseOne.clock, stored, phaseOne.littleEndian, change);
        if (next) {
            changed = changed.value_or(note);
            changed->replace(phaseOne.at, phaseOne.length, *next);
            changedClocks << clockName(*phaseOne.clock);
        } else if (clockReading(*phaseOne.clock, stored, phaseOne.littleEndian) && !change.movesNothing()) {
            unchanged << clockName(*phaseOne.clock);
        }
    }
    if (changed) {
        const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte *>(changed->constData()), long(changed->size()),
                                     Exiv2::invalidByteOrder, Exiv2::undefined);
        raw->setValue(&value);
    }
}

// Moves a clock a note keeps as its day and its time of day in tags of their own (a Pentax's),
// where the run moves the clocks from their own readings (the photo's EXIF holding no date to
// tell how far): as one moment, so that the day turns with the time, its shutter count enciphered
// anew with it (setPentaxClock()). Where the EXIF holds a date, the table of places gives the
// clock the capture date's new moment.
void moveSplitTagClocks(Exiv2::ExifData &exif, const ClockChange &change, QStringList &unchanged, QStringList &changedClocks)
{
    if (change.kind != ClockChange::Move || change.shifts.empty() || change.movesNothing())
        return;
    for (const MakerClock &day : makerClocks()) {
        if (day.home != ClockHome::NoteTag || day.form != ClockForm::DayBytes || !day.exiv2)
            continue;
        const auto time = std::find_if(makerClocks().begin(), makerClocks().end(), [&](const MakerClock &clock) {
            return clock.home == ClockHome::NoteTag && clock.form == ClockForm::TimeBytes && clock.exiv2 &&
                   qstrcmp(clock.group, day.group) == 0;
        });
        const auto dayValue = exif.findKey(Exiv2::ExifKey(day.exiv2));
        const auto timeValue = time == makerClocks().end() ? exif.end() : exif.findKey(Exiv2::ExifKey(time->exiv2));
        if (dayValue == exif.end() || timeValue == exif.end())
            continue;
        const auto bytes = [](const Exiv2::Exifdatum &datum) {
            const std::vector<Exiv2::byte> stored = bigEndianBytesOf(datum);
            return QByteArray(reinterpret_cast<const char *>(stored.data()), qsizetype(stored.size()));
        };
        const std::optional<QDateTime> reading = splitClockReading(bytes(*dayValue), bytes(*timeValue));
        if (!reading)
            continue;
        const std::optional<QDateTime> moved = shiftedReading(*reading, change.shifts);
        if (!moved || moved->date().year() < 1 || moved->date().year() > 9999) {
            unchanged << clockName(day) << clockName(*time);
            continue;
        }
        const QString text = moved->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        setPentaxClock(exif, day.exiv2, day.placeForm, text);
        setPentaxClock(exif, time->exiv2, time->placeForm, text);
        changedClocks << clockName(day) << clockName(*time);
    }
}

// Says in the log which of the makers' clocks in the note keep the old capture moment: their form
// cannot take the change (a clock with no reading of no date, a moment out of its range).
void logClocksLeft(const MakerNoteCarry &carry, const QStringList &clocks)
{
    if (!clocks.isEmpty())
        qCWarning(lcMakerNotes).noquote()
            << QStringLiteral("The maker note of %1 keeps the capture date before the conversion in %2: its form cannot "
                              "take the new one.")
                   .arg(carry.sourceName, clocks.join(QStringLiteral(", ")));
}

// Says in the log which of the makers' clocks in the note a shift moved from their own readings,
// where the photo's EXIF held no date to tell how far (a trail camera's note keeping the only
// record of the moment).
void logClocksMovedAlone(const MakerNoteCarry &carry, const QStringList &clocks)
{
    if (!clocks.isEmpty() && carry.clockChange && carry.clockChange->kind == ClockChange::Move &&
        !carry.clockChange->shifts.empty())
        qCInfo(lcMakerNotes).noquote()
            << QStringLiteral("The EXIF of %1 holds no capture date: the shift moved each of the maker's clocks from its own "
                              "reading: %2.")
                   .arg(carry.sourceName, clocks.join(QStringLiteral(", ")));
}

} // namespace

// Gives each clock of the table of makers' clocks that a value exiv2 decoded from the note holds
// (its bytes as the note stores them) the change.
void changeNoteDates(Exiv2::ExifData &exif, MakerNoteCarry &carry, const ClockChange &change)
{
    carry.make = imageText(exif, "Exif.Image.Make");
    carry.model = imageText(exif, "Exif.Image.Model");
    carry.clockChange = change;
    // The note's values in its own byte order, as exiv2 records it beside a note it decodes.
    const bool little = imageText(exif, "Exif.MakerNote.ByteOrder") != "MM";
    QStringList unchanged, changedClocks;
    for (Exiv2::Exifdatum &datum : exif) {
        // Only the note's own directories ("Sony1", "Canon"), not those exiv2 decodes from a value.
        QByteArray group = QByteArray::fromStdString(datum.groupName());
        while (!group.isEmpty() && std::isdigit(uchar(group.back())))
            group.chop(1);
        if (!Exiv2::ExifTags::isMakerGroup(datum.groupName()) || !carry.make.toLower().startsWith(group.toLower()))
            continue;
        QStringList taken;
        if (const std::optional<QByteArray> changed = changedNoteValue(datum.tag(), carry.make, carry.model, storedBytes(datum, little),
                                                                       little, change, &unchanged, false, &taken)) {
            const Exiv2::Value::AutoPtr value = Exiv2::Value::create(datum.typeId());
            if (value->read(reinterpret_cast<const Exiv2::byte *>(changed->constData()), long(changed->size()),
                            little ? Exiv2::littleEndian : Exiv2::bigEndian) == 0) {
                datum.setValue(value.get());
                changedClocks += taken;
            }
        }
    }
    changeDecodedBlockClocks(exif, carry, change, unchanged, changedClocks);
    changeWholeNoteClocks(exif, carry, change, unchanged, changedClocks);
    moveSplitTagClocks(exif, change, unchanged, changedClocks);
    logClocksLeft(carry, unchanged);
    logClocksMovedAlone(carry, changedClocks);
}

void blankNoteDates(Exiv2::ExifData &exif, MakerNoteCarry &carry)
{
    changeNoteDates(exif, carry, {ClockChange::Blank, 0, {}, 0});
}

namespace {

// The source's maker note as stored, how it is laid out, and what of it points elsewhere.
struct SourceNote
{
    StoredMakerNote stored;
    MakerNoteLayout layout;
    qsizetype declaredSize = 0; // its length as the Exif directory gives it
    std::set<std::string> groups; // exiv2's groups of its values
    std::function<bool(quint16)> pointsElsewhere;
};

// The maker note of the source's Exif block `tiff` and its layout; none where it has none or its
// entries cannot be told (a text, fixed fields).
std::optional<SourceNote> sourceNoteOf(const Exiv2::ExifData &exif, const MetadataBlocks &source, QByteArrayView tiff)
{
    SourceNote note;
    // The maker's pointers to its preview, which may point past the note: entries of the note's
    // own directory (a preview's own directory, whose group names every tag of it, is not that).
    for (const Exiv2::Exifdatum &datum : source.exif)
        if (Exiv2::ExifTags::isMakerGroup(datum.groupName()) && !isMakerPreviewDirectory(datum.groupName()))
            note.groups.insert(datum.groupName());
    note.pointsElsewhere = [groups = note.groups](quint16 tag) {
        return std::any_of(groups.begin(), groups.end(), [&](const std::string &group) { return isMakerNotePreviewPointer(group, tag); });
    };
    // The shift a program that moved the note without its offsets recorded (OffsetSchema).
    const auto recorded = std::find_if(exif.begin(), exif.end(), isRecordedNoteShift);
    const qint64 recordedShift = recorded != exif.end() && recorded->count() == 1 ? qint64(recorded->toLong()) : 0;
    std::optional<StoredMakerNote> stored = findMakerNote(tiff);
    if (!stored)
        return std::nullopt;
    note.declaredSize = stored->bytes.size();
    const MakerDirectories below = makerDirectories(note.groups, imageText(source.exif, "Exif.Image.Make"));
    std::optional<MakerNoteLayout> layout = makerNoteLayout(stored->bytes, stored->offset, note.pointsElsewhere, recordedShift, below);
    if (!layout) {
        // A note the camera counted short travels with the bytes its last values lie in.
        MakerNoteLayout longerLayout;
        if (std::optional<StoredMakerNote> longer =
                makerNoteReachingItsValues(tiff, *stored, note.pointsElsewhere, &longerLayout, recordedShift, below)) {
            stored = std::move(longer);
            layout = longerLayout;
        }
    }
    if (!layout)
        return std::nullopt;
    note.stored = std::move(*stored);
    note.layout = *layout;
    return note;
}

// Gives the clocks in the note's bytes what the run did to the capture moment: no date for a
// removal, the same move for a shift or a set; with `onlyDecodedApart`, only the clocks whose
// change exiv2's values do not carry into the bytes. False where it holds none.
bool moveNoteDates(QByteArray &bytes, quint32 offset, const MakerNoteLayout &layout, const MakerNoteCarry &carry,
                   bool onlyDecodedApart = false)
{
    QStringList unchanged, changedClocks;
    const bool changed = carry.clockChange && changeNoteClocks(bytes, offset, layout, carry.make, carry.model, *carry.clockChange,
                                                               &unchanged, onlyDecodedApart, &changedClocks);
    // The values of the clocks exiv2 decodes were told already.
    if (!onlyDecodedApart) {
        logClocksLeft(carry, unchanged);
        logClocksMovedAlone(carry, changedClocks);
    }
    return changed;
}

// A note exiv2 does not decode whose offsets move with it travels as it stands (with the bytes its
// last values lie in, where the camera counted it short), with the run's change of the capture
// moment made to its own dates in their places.
void settleUndecodedNote(Exiv2::ExifData &exif, const MakerNoteCarry &carry, const SourceNote &note)
{
    const auto raw = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    if (raw == exif.end())
        return;
    QByteArray bytes = storedBytes(*raw, note.layout.littleEndian);
    const bool reaching = note.declaredSize < note.stored.bytes.size() && bytes == note.stored.bytes.left(note.declaredSize);
    if (reaching)
        bytes = note.stored.bytes;
    if (bytes == note.stored.bytes && (moveNoteDates(bytes, note.stored.offset, note.layout, carry) || reaching)) {
        const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()),
                                     Exiv2::invalidByteOrder, Exiv2::undefined);
        raw->setValue(&value);
    }
}

// Why the note cannot travel as stored with the fates of its entries; empty where it can.
QString whyNotAsStored(const SourceNote &note, const std::vector<MakerNoteEntry> &entries, const std::vector<NoteEntryFate> &fates,
                       const QByteArray &bytes)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (fates[i].kind != NoteEntryFate::Removed &&
            quint64(entries[i].value.size()) != quint64(Exiv2::TypeInfo::typeSize(Exiv2::TypeId(entries[i].type))) * entries[i].count)
            return QStringLiteral("a value of it lies outside it.");
    if (bytes.size() != note.stored.bytes.size())
        return QStringLiteral("its stored form changed size.");
    return QString();
}

// The note as the source stores it, with the run's changes made in its bytes, in place of what
// exiv2 would write; exiv2's rewrite stays at hand where it reads the same numbers (`rewrite`).
void carryAsStored(Exiv2::ExifData &exif, MakerNoteCarry &carry, const SourceNote &note, bool undecoded,
                   const std::vector<MakerNoteEntry> &entries, const std::vector<NoteEntryFate> &fates, Rewrite rewrite)
{
    const auto raw = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    QByteArray bytes = undecoded && raw != exif.end() ? storedBytes(*raw, note.layout.littleEndian) : note.stored.bytes;
    if (bytes.size() == note.declaredSize && note.declaredSize < note.stored.bytes.size())
        bytes += note.stored.bytes.mid(note.declaredSize);
    if (const QString why = whyNotAsStored(note, entries, fates, bytes); !why.isEmpty())
        return leaveOutMakerNote(exif, carry, why);
    std::vector<quint16> unchanged;
    applyFates(bytes, note.stored.offset, note.layout, entries, entries, fates, &unchanged);
    for (const quint16 tag : unchanged)
        qCWarning(lcMakerNotes).noquote()
            << QStringLiteral("The maker note of %1 keeps its stored value of tag 0x%2: the value the conversion sets does "
                              "not fit its place, and no other place keeps the note's other values as they are.")
                   .arg(carry.sourceName)
                   .arg(tag, 4, 16, QLatin1Char('0'));
    moveNoteDates(bytes, note.stored.offset, note.layout, carry, !undecoded);
    // A written block that cannot read the stored note in its byte order (a PNG's, a TIFF's)
    // takes exiv2's rewrite where it reads the same numbers.
    if (rewrite == Rewrite::SameNumbers)
        for (const Exiv2::Exifdatum &datum : exif)
            if (isMakerNoteDatum(datum) || datum.groupName() == "MakerNote")
                carry.rewrittenNote.push_back(datum);
    eraseMakerNoteData(exif);
    const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()),
                                 Exiv2::invalidByteOrder, Exiv2::undefined);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    carry.storedNote = MakerNoteCarry::StoredNote{bytes, note.layout, note.stored.offset};
    clearRecordedNoteShift(exif);
}

} // namespace

// exiv2 writes a note it decodes anew, and for some makers with other values than the camera's
// (another byte order for values it keeps as bytes, fields it reads at the wrong place); a note it
// does not decode it carries as bytes, moved elsewhere in the block with offsets that then point
// to other bytes. Where exiv2's rewrite holds every value as stored, it is written; otherwise the
// note travels as the source stores it, with the run's changes made in its bytes, and its offsets
// are moved with it when it is written. A note whose entries cannot be told is carried as exiv2
// carries it (a text, fixed fields: nothing in it points elsewhere).
void settleMakerNote(Exiv2::ExifData &exif, MakerNoteCarry &carry, const MetadataBlocks &source, const QByteArray &file)
{
    if (std::none_of(exif.begin(), exif.end(), isMakerNoteDatum))
        return;
    QByteArray containerBlock;
    const QByteArrayView tiff = sourceExifTiff(file, &containerBlock);
    if (tiff.startsWith("II") || tiff.startsWith("MM"))
        carry.sourceExifOrder = tiff.startsWith("II") ? Exiv2::littleEndian : Exiv2::bigEndian;
    const std::optional<SourceNote> note = sourceNoteOf(exif, source, tiff);
    if (!note)
        return;
    if (!makerNoteReadsWithinItsBytes(note->stored.bytes, note->stored.offset, note->layout))
        return leaveOutMakerNote(exif, carry, QStringLiteral("its directories point to one another over and over, which a "
                                                             "reader would follow far past its bytes."));
    for (const quint16 tag : makerDirectoriesOutside(note->stored.bytes, note->stored.offset, note->layout, tiff))
        qCWarning(lcMakerNotes).noquote()
            << QStringLiteral("The maker note of %1 is carried without the directory its tag 0x%2 leads to: it lies outside "
                              "the note, and its values do not travel with it.")
                   .arg(carry.sourceName)
                   .arg(tag, 4, 16, QLatin1Char('0'));
    // exiv2 keeps the note's bytes beside the values it decodes, and writes the values.
    const bool undecoded = std::none_of(exif.begin(), exif.end(), isDecodedMakerNoteDatum);
    if (undecoded && !note->layout.fromTiffHeader)
        return settleUndecodedNote(exif, carry, *note);
    const std::vector<MakerNoteEntry> entries = makerNoteEntries(note->stored.bytes, note->stored.offset, note->layout);
    std::vector<NoteEntryFate> fates(entries.size());
    Rewrite rewrite = Rewrite::Other;
    if (!undecoded) {
        fates = noteEntryFates(entries, note->layout.littleEndian, source.exif, exif);
        rewrite = rewriteOf(exif, note->layout, entries, fates, note->pointsElsewhere);
        if (rewrite == Rewrite::AsStored)
            return clearRecordedNoteShift(exif);
    }
    carryAsStored(exif, carry, *note, undecoded, entries, fates, rewrite);
}

// Whether an Exif block of byte order `littleEndian` reads the stored note as stored.
bool storedNoteReads(const MakerNoteCarry &carry, bool littleEndian)
{
    return !carry.storedNote || carry.storedNote->layout.ownByteOrder ||
           carry.storedNote->layout.littleEndian == littleEndian;
}

// The byte order an Exif block that carries a maker note as stored is written in, where the
// format lets the writer choose: the note's. exiftool reads a note whose header names its byte
// order (Pentax's, Olympus's) in that one, but exiv2, and with it this program's own reader,
// reads every note but a Nikon's and a Fujifilm's in the block's, whatever its header names.
std::optional<Exiv2::ByteOrder> storedNoteOrder(const MakerNoteCarry &carry)
{
    if (!carry.storedNote)
        return std::nullopt;
    return carry.storedNote->layout.littleEndian ? Exiv2::littleEndian : Exiv2::bigEndian;
}

// The note as exiv2 writes it, where the stored one cannot be read in the written block's byte
// order; left out where exiv2's rewrite reads other numbers.
void takeRewrittenNote(Exiv2::ExifData &exif, MakerNoteCarry &carry)
{
    if (carry.rewrittenNote.empty())
        return leaveOutMakerNote(exif, carry, QStringLiteral("its values read in the other byte order than the file's."));
    eraseMakerNoteData(exif);
    for (const Exiv2::Exifdatum &datum : carry.rewrittenNote)
        exif.add(datum);
    carry.storedNote.reset();
}

// Gives the stored note the offsets of the place exiv2 gives it in an Exif block laid out as
// ExifParser::encode() lays it out (a PNG's).
void placeStoredNote(Exiv2::ExifData &exif, MakerNoteCarry &carry, Exiv2::ByteOrder order)
{
    MakerNoteCarry::StoredNote &note = *carry.storedNote;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    const std::optional<StoredMakerNote> written =
        findMakerNote(QByteArrayView(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size())));
    if (!written || written->bytes != note.bytes)
        return leaveOutMakerNote(exif, carry, QStringLiteral("the Exif block has no room for it."));
    note.bytes = movedMakerNote(note.bytes, note.layout, note.from, written->offset);
    note.from = written->offset;
    note.layout.shift = 0;
    Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte *>(note.bytes.constData()), long(note.bytes.size()),
                           Exiv2::invalidByteOrder, Exiv2::undefined);
    exif["Exif.Photo.MakerNote"] = value;
}

// Moves the offsets of the stored note in the written file (a JPEG or TIFF) or Exif block to
// where the note stands there; a note not found as it was given is taken out again.
void placeWrittenNote(QByteArray &file, Exiv2::ExifData &exif, MakerNoteCarry &carry)
{
    if (!carry.storedNote)
        return;
    const MakerNoteCarry::StoredNote &note = *carry.storedNote;
    if (placeWrittenMakerNote(file, note.bytes, note.layout, note.from))
        return;
    removeExifMakerNote(file);
    leaveOutMakerNote(exif, carry, QStringLiteral("the Exif block has no room for it."));
}

// The byte order of an Exif block a container carries (HEIF, JPEG 2000): big-endian, or where a
// maker note goes, the order it reads in. A note carried as stored is written in its own
// (storedNoteOrder()); exiv2 writes a note it decodes in the block's order, and settleMakerNote()
// judged that rewrite in a little-endian block, as a JPEG's is written; a note it does not decode
// travels as it stands and reads in the order of the block it came from.
Exiv2::ByteOrder containerExifOrder(const Exiv2::ExifData &exif, const MakerNoteCarry &carry)
{
    if (const std::optional<Exiv2::ByteOrder> order = storedNoteOrder(carry))
        return *order;
    if (std::any_of(exif.begin(), exif.end(), isDecodedMakerNoteDatum))
        return Exiv2::littleEndian;
    return carry.undecodedNoteOrder.value_or(Exiv2::bigEndian);
}

} // namespace platform

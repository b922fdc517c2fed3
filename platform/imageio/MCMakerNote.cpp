#include "platform/imageio/MCMakerNote.h"

#include "platform/imageio/MCMetadataBlocks.h"

#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_set>

namespace platform {

namespace {

// The size of one value of a TIFF type; 0 for a type of unknown size.
quint32 typeSize(quint16 type)
{
    static const quint8 sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < std::size(sizes) ? sizes[type] : 0;
}

// Reads the numbers of a block of bytes in one byte order: a directory of the note, in its own
// where it has one.
struct Numbers
{
    const uchar *bytes;
    qsizetype size;
    bool little;
    // Where the directory's offsets count from in the note, where it counts them from a place of
    // its own (a Kodak's SubIFD1 to SubIFD6, from their own start); −1 where they count as the
    // layout says.
    qsizetype ownBase = -1;
    quint16 u16(qsizetype at) const { return little ? qFromLittleEndian<quint16>(bytes + at) : qFromBigEndian<quint16>(bytes + at); }
    quint32 u32(qsizetype at) const { return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at); }
};

Numbers numbersOf(QByteArrayView bytes, bool little)
{
    return {reinterpret_cast<const uchar *>(bytes.data()), bytes.size(), little};
}

// Directories below a note's own (type-13 entries) are followed this deep at most.
constexpr int kDeepestDirectory = 3;

// Whether a directory of plausible entries stands at `at`: a count of 1 to 512 entries that lie
// inside the note, each of a known type.
bool plausibleDirectory(const Numbers &n, qsizetype at)
{
    if (at < 0 || at + 2 > n.size)
        return false;
    const qsizetype count = n.u16(at);
    if (count < 1 || count > 512 || at + 2 + count * 12 > n.size)
        return false;
    for (qsizetype i = 0; i < count; ++i)
        if (typeSize(n.u16(at + 2 + i * 12 + 2)) == 0)
            return false;
    return true;
}

// Where the value of the entry at `entry` lies in the note: its own bytes when it fits them, else
// where its offset points under `layout`; −1 when that is outside the note.
qsizetype valuePlace(const Numbers &n, qsizetype entry, const MakerNoteLayout &layout, quint32 offset, quint64 *length)
{
    *length = quint64(typeSize(n.u16(entry + 2))) * n.u32(entry + 4);
    if (*length <= 4)
        return entry + 8;
    const qint64 at = n.ownBase >= 0            ? n.ownBase + qint64(n.u32(entry + 8))
                      : layout.fromTiffHeader ? qint64(n.u32(entry + 8)) + layout.shift - qint64(offset)
                                              : layout.base + qint64(n.u32(entry + 8));
    return at >= 0 && quint64(at) + *length <= quint64(n.size) ? qsizetype(at) : -1;
}

// Where the directory a type-13 entry points to lies in the note; −1 when outside it.
qsizetype directoryPlace(const Numbers &n, qsizetype entry, const MakerNoteLayout &layout, quint32 offset)
{
    const qint64 at = n.ownBase >= 0            ? n.ownBase + qint64(n.u32(entry + 8))
                      : layout.fromTiffHeader ? qint64(n.u32(entry + 8)) + layout.shift - qint64(offset)
                                              : layout.base + qint64(n.u32(entry + 8));
    return at >= 0 && at < n.size ? qsizetype(at) : -1;
}

// Whether the entry at `entry`, in a directory `depth` below the note's own, points to a
// directory: its type says so, or it is one of the layout's plain numbers that do.
bool isDirectoryEntry(const Numbers &n, qsizetype entry, const MakerNoteLayout &layout, int depth)
{
    if (n.u32(entry + 4) != 1)
        return false;
    // A plain number of none says there is no such directory (a Sony that names no Minolta one).
    const quint16 type = n.u16(entry + 2);
    const std::vector<quint16> &tags = layout.below.offsetTags;
    return type == 13 ||
           (type == 4 && depth == 0 && n.u32(entry + 8) != 0 && std::find(tags.begin(), tags.end(), n.u16(entry)) != tags.end());
}

// The directory below an entry: where it starts in the note (−1 where a pointer names a place
// outside it, kNoDirectory where the entry is a plain value) and the byte order it reads in.
constexpr qsizetype kNoDirectory = -2;
struct Below
{
    qsizetype at;
    Numbers n;
};

// Whether the directory at `at`, read in `n`, lies inside the value at `begin`..`end` of the note
// with every value of it that does not fit its entry, its offsets counted as `layout` counts them.
bool directoryWithin(const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset, qsizetype begin, qsizetype end)
{
    if (!plausibleDirectory(n, at) || at + 2 + n.u16(at) * 12 > end)
        return false;
    for (qsizetype i = 0, count = n.u16(at); i < count; ++i) {
        quint64 length = 0;
        const qsizetype place = valuePlace(n, at + 2 + i * 12, layout, offset, &length);
        if (place < begin || quint64(place) + length > quint64(end))
            return false;
    }
    return true;
}

// The directory below the entry at `entry`, in a directory `depth` below the note's own: the one a
// pointer names, or the one a value of the layout's embedded directories holds.
Below subDirectoryOf(const Numbers &n, qsizetype entry, const MakerNoteLayout &layout, quint32 offset, int depth)
{
    const quint16 tag = n.u16(entry);
    if (isDirectoryEntry(n, entry, layout, depth)) {
        const qsizetype at = directoryPlace(n, entry, layout, offset);
        const std::vector<quint16> &own = layout.below.ownBaseTags;
        if (at < 0 || depth != 0 || n.u16(entry + 2) != 4 || std::find(own.begin(), own.end(), tag) == own.end())
            return {at, n};
        // A directory of such a tag may start with a byte order mark of its own, which its
        // offsets count from as well.
        const QByteArrayView mark(n.bytes + at, std::min<qsizetype>(2, n.size - at));
        if (mark == "II" || mark == "MM")
            return {at + 2, Numbers{n.bytes, n.size, mark == "II", at}};
        return {at, Numbers{n.bytes, n.size, n.little, at}};
    }
    const std::vector<EmbeddedDirectory> &held = layout.below.embedded;
    const auto embedded = std::find_if(held.begin(), held.end(), [&](const EmbeddedDirectory &e) { return e.tag == tag; });
    if (depth != 0 || n.u16(entry + 2) != 7 || embedded == held.end())
        return {kNoDirectory, n};
    quint64 length = 0;
    const qsizetype at = valuePlace(n, entry, layout, offset, &length);
    const qsizetype start = std::max(embedded->start, embedded->signature.size());
    if (at < 0 || length <= 4 || quint64(start) + 2 > length ||
        QByteArrayView(n.bytes + at, embedded->signature.size()) != QByteArrayView(embedded->signature))
        return {kNoDirectory, n};
    const Numbers own{n.bytes, n.size, embedded->littleEndian.value_or(n.little), n.ownBase};
    if (!directoryWithin(own, at + start, layout, offset, at, at + qsizetype(length)))
        return {kNoDirectory, n};
    return {at + start, own};
}

// What reading an entry costs: its 12 bytes, and its value where that lies elsewhere in the note.
qint64 entryCost(const Numbers &n, qsizetype entry, const MakerNoteLayout &layout, quint32 offset, int depth)
{
    quint64 length = 0;
    const qsizetype place = valuePlace(n, entry, layout, offset, &length);
    return 12 + (length > 4 && place >= 0 && subDirectoryOf(n, entry, layout, offset, depth).at == kNoDirectory ? qint64(length) : 0);
}

// A walk through the directories of a note that reads each directory once, however many entries
// point to it (a loop included), and reads no more than twice the note's bytes in all: a camera's
// directories and values each take bytes of their own, but directories made to overlap would
// make a small note cost as much as its size squared.
class DirectoryWalk
{
public:
    explicit DirectoryWalk(const Numbers &n) : m_bytesLeft(2 * qint64(n.size)) {}

    enum Visit { Read, ReadBefore, PastBound };
    // Whether the plausible directory at `at` is read now: not when it was read before, nor when
    // its entries and values come past the bound.
    Visit enter(const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset, int depth)
    {
        if (!m_read.insert(at).second)
            return ReadBefore;
        for (qsizetype i = 0, count = n.u16(at); i < count && m_bytesLeft >= 0; ++i)
            m_bytesLeft -= entryCost(n, at + 2 + i * 12, layout, offset, depth);
        return m_bytesLeft >= 0 ? Read : PastBound;
    }

private:
    std::unordered_set<qsizetype> m_read;
    qint64 m_bytesLeft;
};

// Whether every value of the directory at `at` (and of those below it) lies inside the note
// under `layout`.
bool valuesInside(const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset, int depth,
                  DirectoryWalk &walk, const std::function<bool(quint16)> &pointsElsewhere = {})
{
    if (!plausibleDirectory(n, at))
        return false;
    if (const DirectoryWalk::Visit visit = walk.enter(n, at, layout, offset, depth); visit != DirectoryWalk::Read)
        return visit == DirectoryWalk::ReadBefore;
    const qsizetype count = n.u16(at);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = at + 2 + i * 12;
        if (depth == 0 && pointsElsewhere && pointsElsewhere(n.u16(entry)))
            continue;
        quint64 length = 0;
        if (valuePlace(n, entry, layout, offset, &length) < 0)
            return false;
        if (isDirectoryEntry(n, entry, layout, depth)) {
            const Below below = subDirectoryOf(n, entry, layout, offset, depth);
            // A plain number that leads to no directory in the note (a Nikon's scan directory of
            // no entries) stays a number.
            if (n.u16(entry + 2) != 13 && (below.at < 0 || !plausibleDirectory(below.n, below.at)))
                continue;
            if (depth >= kDeepestDirectory || below.at < 0 || !valuesInside(below.n, below.at, layout, offset, depth + 1, walk))
                return false;
        }
    }
    return true;
}

// The layout of a directory at `directory`, its offsets counting from `base` in the note or,
// without one, from where its values lie (the maker's directories `below` among them).
std::optional<MakerNoteLayout> layoutAt(const Numbers &n, qsizetype directory, std::optional<qsizetype> base, quint32 offset,
                                        const std::function<bool(quint16)> &pointsElsewhere, const MakerDirectories &below,
                                        qint64 recordedShift = 0)
{
    if (!plausibleDirectory(n, directory))
        return std::nullopt;
    std::optional<DirectoryWalk> walk;
    const auto fresh = [&]() -> DirectoryWalk & { return walk.emplace(n); };
    MakerNoteLayout layout;
    layout.below = below;
    layout.directory = directory;
    layout.littleEndian = n.little;
    if (base) {
        layout.base = *base;
        return valuesInside(n, directory, layout, offset, 0, fresh(), pointsElsewhere) ? std::optional(layout) : std::nullopt;
    }
    // The lowest value offset, which a camera puts right behind the directory (and the link to
    // the next one) whichever it counts from.
    const qsizetype count = n.u16(directory);
    std::optional<quint32> lowest;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = directory + 2 + i * 12;
        if (pointsElsewhere && pointsElsewhere(n.u16(entry)))
            continue;
        // A plain number of the maker's counts where it leads to a directory in the note by one
        // reckoning or the other: a number that leads nowhere tells nothing.
        const quint32 stored = n.u32(entry + 8);
        const bool pointer = isDirectoryEntry(n, entry, layout, 0) &&
                             (n.u16(entry + 2) == 13 || plausibleDirectory(n, qint64(stored) - qint64(offset)) ||
                              plausibleDirectory(n, qsizetype(stored)));
        if (quint64(typeSize(n.u16(entry + 2))) * n.u32(entry + 4) > 4 || pointer)
            lowest = std::min(lowest.value_or(stored), stored);
    }
    MakerNoteLayout fromTiff = layout, fromNote = layout;
    fromTiff.fromTiffHeader = true;
    if (!lowest)
        return valuesInside(n, directory, fromNote, offset, 0, fresh(), pointsElsewhere) ? std::optional(fromNote) : std::nullopt;
    const qint64 end = directory + 2 + count * 12;
    auto behind = [&](qint64 at) { return at >= end && at <= end + 4; };
    // Where a program that moved the note left its offsets counting from its old place, they
    // are placed as readers place them: by the place a Canon's footer names (unless the values
    // end right at the footer, which such a program left behind while it set the offsets right),
    // else by the shift the Exif directory records (OffsetSchema), where the values do not start
    // where a camera starts them as stored and that puts them there.
    MakerNoteLayout shifted = fromTiff;
    const qsizetype footer = n.size - 8;
    if (footer >= end && std::equal(n.bytes + footer, n.bytes + footer + 4,
                                    reinterpret_cast<const uchar *>(n.little ? "II*\0" : "MM\0*"))) {
        qint64 valuesEnd = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype entry = directory + 2 + i * 12;
            const quint64 length = quint64(typeSize(n.u16(entry + 2))) * n.u32(entry + 4);
            if (length > 4)
                valuesEnd = std::max(valuesEnd, qint64(n.u32(entry + 8)) - qint64(offset) + qint64(length));
        }
        shifted.shift = qint64(offset) - qint64(n.u32(footer + 4));
        if (shifted.shift != 0 && footer - valuesEnd != 0 && footer - valuesEnd != 1 &&
            valuesInside(n, directory, shifted, offset, 0, fresh(), pointsElsewhere))
            return shifted;
    }
    // A note whose values start where cameras start them (right behind the directory, behind the
    // link to the next one, or behind the few spare bytes some Canon models leave) reads right as
    // stored, as exiftool reads it, which never takes the recorded shift: a shift of a few bytes
    // recorded beside a note that never moved would move every value off its place.
    const bool tiffFits = valuesInside(n, directory, fromTiff, offset, 0, fresh(), pointsElsewhere);
    const qint64 storedGap = qint64(*lowest) - qint64(offset) - end;
    if (recordedShift != 0 && tiffFits && (storedGap == 0 || storedGap == 4 || storedGap == 6 || storedGap == 16))
        return fromTiff;
    shifted.shift = recordedShift;
    if (recordedShift != 0 && behind(qint64(*lowest) + recordedShift - qint64(offset)) &&
        valuesInside(n, directory, shifted, offset, 0, fresh(), pointsElsewhere))
        return shifted;
    const bool noteFits = valuesInside(n, directory, fromNote, offset, 0, fresh(), pointsElsewhere);
    if (tiffFits != noteFits)
        return tiffFits ? fromTiff : fromNote;
    if (!tiffFits)
        return std::nullopt;
    if (behind(qint64(*lowest) - qint64(offset)))
        return fromTiff;
    if (behind(qint64(*lowest)))
        return fromNote;
    return std::nullopt; // both reckonings fit and neither is told: the note is not moved
}

std::optional<MakerNoteLayout> withOwnByteOrder(std::optional<MakerNoteLayout> layout)
{
    if (layout)
        layout->ownByteOrder = true;
    return layout;
}

// Where the furthest value of the directory at `at` (and of those below it) ends in the note.
qsizetype valuesEnd(const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset, int depth,
                    DirectoryWalk &walk, const std::function<bool(quint16)> &pointsElsewhere)
{
    if (!plausibleDirectory(n, at) || walk.enter(n, at, layout, offset, depth) != DirectoryWalk::Read)
        return 0;
    const qsizetype count = n.u16(at);
    qsizetype end = at + 2 + count * 12;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = at + 2 + i * 12;
        if (depth == 0 && pointsElsewhere && pointsElsewhere(n.u16(entry)))
            continue;
        quint64 length = 0;
        const qsizetype place = valuePlace(n, entry, layout, offset, &length);
        if (place >= 0)
            end = std::max(end, place + qsizetype(length));
        if (const Below below = subDirectoryOf(n, entry, layout, offset, depth); below.at >= 0 && depth < kDeepestDirectory)
            end = std::max(end, valuesEnd(below.n, below.at, layout, offset, depth + 1, walk, pointsElsewhere));
    }
    return end;
}

// Reads the entries of the directory at `at` and of those below it; a directory that an entry read
// before points to too is read under that entry only.
void readEntries(const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset, int depth,
                 DirectoryWalk &walk, std::vector<MakerNoteEntry> *entries)
{
    if (!plausibleDirectory(n, at) || walk.enter(n, at, layout, offset, depth) != DirectoryWalk::Read)
        return;
    const qsizetype count = n.u16(at);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = at + 2 + i * 12;
        MakerNoteEntry e;
        e.tag = n.u16(entry);
        e.type = n.u16(entry + 2);
        e.count = n.u32(entry + 4);
        e.entryAt = entry;
        e.directoryAt = at;
        e.littleEndian = n.little;
        quint64 length = 0;
        const qsizetype place = valuePlace(n, entry, layout, offset, &length);
        if (place >= 0)
            e.value = QByteArray(reinterpret_cast<const char *>(n.bytes + place), qsizetype(length));
        if (length > 4)
            e.valueAt = place;
        if (const Below below = subDirectoryOf(n, entry, layout, offset, depth); below.at >= 0 && depth < kDeepestDirectory)
            readEntries(below.n, below.at, layout, offset, depth + 1, walk, &e.directory);
        entries->push_back(std::move(e));
    }
}

// Adds `delta` to every value offset of the directory at `at` and of those below it.
void moveOffsets(QByteArray &note, const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset,
                 qint64 delta, int depth, DirectoryWalk &walk)
{
    if (!plausibleDirectory(n, at) || walk.enter(n, at, layout, offset, depth) != DirectoryWalk::Read)
        return;
    const qsizetype count = n.u16(at);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = at + 2 + i * 12;
        const bool directory = isDirectoryEntry(n, entry, layout, depth);
        if (const Below below = subDirectoryOf(n, entry, layout, offset, depth); below.at >= 0 && depth < kDeepestDirectory)
            moveOffsets(note, below.n, below.at, layout, offset, delta, depth + 1, walk);
        // Offsets that count from their directory's own start move with it.
        if ((quint64(typeSize(n.u16(entry + 2))) * n.u32(entry + 4) <= 4 && !directory) || n.ownBase >= 0)
            continue;
        const quint32 moved = quint32(qint64(n.u32(entry + 8)) + delta);
        auto *to = reinterpret_cast<uchar *>(note.data()) + entry + 8;
        n.little ? qToLittleEndian(moved, to) : qToBigEndian(moved, to);
    }
}

// What a reader that follows every pointer reads from the directory at `at` down (entryCost() for
// each entry), a directory as often as entries point to it. Each directory is walked once, what
// it came to kept in `costs` (−1 while it is walked, so that a loop comes to more than any
// bound); the walk stops once it comes past `limit`.
qint64 readingCost(const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset, int depth, qint64 limit,
                   std::map<qsizetype, qint64> &costs)
{
    if (const auto known = costs.find(at); known != costs.end())
        return known->second < 0 ? limit + 1 : known->second;
    if (!plausibleDirectory(n, at))
        return 0;
    costs[at] = -1;
    qint64 cost = 0;
    for (qsizetype i = 0, count = n.u16(at); i < count && cost <= limit; ++i) {
        const qsizetype entry = at + 2 + i * 12;
        cost += entryCost(n, entry, layout, offset, depth);
        if (const Below below = subDirectoryOf(n, entry, layout, offset, depth); below.at >= 0 && depth < kDeepestDirectory)
                cost += readingCost(below.n, below.at, layout, offset, depth + 1, limit, costs);
    }
    costs[at] = cost;
    return cost;
}

} // namespace

bool makerNoteReadsWithinItsBytes(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout)
{
    const Numbers n = numbersOf(note, layout.littleEndian);
    const qint64 limit = 2 * qint64(note.size());
    std::map<qsizetype, qint64> costs;
    return readingCost(n, layout.directory, layout, offset, 0, limit, costs) <= limit;
}

std::vector<quint16> makerDirectoriesOutside(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout,
                                             QByteArrayView tiff)
{
    std::vector<quint16> outside;
    const Numbers n = numbersOf(note, layout.littleEndian);
    if (!plausibleDirectory(n, layout.directory))
        return outside;
    for (qsizetype i = 0, count = n.u16(layout.directory); i < count; ++i) {
        const qsizetype entry = layout.directory + 2 + i * 12;
        const quint16 tag = n.u16(entry);
        if (isDirectoryEntry(n, entry, layout, 0)) {
            // Where it points in the Exif block: a directory of entries there (not one of none,
            // as a Nikon's scan directory may be, nor bytes past the block) holds values.
            const qint64 inNote = layout.fromTiffHeader ? qint64(n.u32(entry + 8)) + layout.shift - qint64(offset)
                                                        : layout.base + qint64(n.u32(entry + 8));
            const qint64 inBlock = inNote + qint64(offset);
            if (subDirectoryOf(n, entry, layout, offset, 0).at < 0 && inBlock >= 0 && inBlock < tiff.size() &&
                plausibleDirectory(numbersOf(tiff, n.little), qsizetype(inBlock)))
                outside.push_back(tag);
            continue;
        }
        const auto embedded = std::find_if(layout.below.embedded.begin(), layout.below.embedded.end(),
                                           [&](const EmbeddedDirectory &e) { return e.tag == tag; });
        quint64 length = 0;
        const qsizetype at = valuePlace(n, entry, layout, offset, &length);
        if (embedded == layout.below.embedded.end() || n.u16(entry + 2) != 7 || at < 0 || length <= 4 ||
            subDirectoryOf(n, entry, layout, offset, 0).at != kNoDirectory)
            continue;
        // Bytes that read as such a directory whose values lie in them neither by the note's
        // reckoning nor counted from the value's start (a Caplio RR1's, which move with it).
        const qsizetype start = std::max(embedded->start, embedded->signature.size());
        if (quint64(start) + 2 > length || QByteArrayView(n.bytes + at, embedded->signature.size()) != QByteArrayView(embedded->signature))
            continue;
        const Numbers own{n.bytes, n.size, embedded->littleEndian.value_or(n.little), at};
        if (plausibleDirectory(own, at + start) && !directoryWithin(own, at + start, layout, offset, at, at + qsizetype(length)))
            outside.push_back(tag);
    }
    return outside;
}

QByteArrayView exifTiffOf(const QByteArray &file)
{
    if (file.startsWith("II*\0") || file.startsWith(QByteArrayView("MM\0*", 4)))
        return file;
    QByteArrayView tiff;
    forEachJpegSegment(file, [&](uchar marker, QByteArrayView payload) {
        if (marker == 0xe1 && payload.startsWith(QByteArrayView("Exif\0\0", 6))) {
            tiff = payload.sliced(6);
            return false;
        }
        return true;
    });
    forEachPngChunk(file, [&](qsizetype, QByteArrayView kind, QByteArrayView data) {
        if (kind == "eXIf")
            tiff = data;
        return kind != "eXIf" && kind != "IDAT";
    });
    return tiff;
}

std::optional<StoredMakerNote> findMakerNote(QByteArrayView tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return std::nullopt;
    const Numbers n = numbersOf(tiff, little);
    if (n.u16(2) != 42)
        return std::nullopt;
    auto entries = [&](qsizetype at) -> qsizetype {
        if (at < 8 || at + 2 > n.size)
            return -1;
        const qsizetype count = n.u16(at);
        return at + 2 + count * 12 <= n.size ? count : -1;
    };
    const qsizetype ifd0 = n.u32(4);
    qsizetype exif = -1;
    for (qsizetype i = 0, count = entries(ifd0); i < count; ++i) {
        const qsizetype entry = ifd0 + 2 + i * 12;
        if (n.u16(entry) == 0x8769 && (n.u16(entry + 2) == 4 || n.u16(entry + 2) == 13) && n.u32(entry + 4) == 1)
            exif = n.u32(entry + 8);
    }
    for (qsizetype i = 0, count = entries(exif); i < count; ++i) {
        const qsizetype entry = exif + 2 + i * 12;
        if (n.u16(entry) != 0x927c)
            continue;
        const quint64 length = quint64(typeSize(n.u16(entry + 2))) * n.u32(entry + 4);
        if (length <= 4 || typeSize(n.u16(entry + 2)) != 1)
            return std::nullopt;
        const quint32 at = n.u32(entry + 8);
        if (at < 8 || quint64(at) + length > quint64(n.size))
            return std::nullopt;
        return StoredMakerNote{QByteArray(tiff.data() + at, qsizetype(length)), at};
    }
    return std::nullopt;
}

std::optional<MakerNoteLayout> makerNoteLayout(const QByteArray &note, quint32 offset,
                                               const std::function<bool(quint16 tag)> &pointsElsewhere, qint64 recordedShift,
                                               const MakerDirectories &below)
{
    const QByteArrayView v(note);
    auto orderAt = [&](qsizetype at) -> std::optional<bool> {
        if (v.size() >= at + 2 && v.sliced(at, 2) == "II")
            return true;
        if (v.size() >= at + 2 && v.sliced(at, 2) == "MM")
            return false;
        return std::nullopt;
    };
    // A TIFF header of the note's own (Nikon's third form): the offsets count from it.
    for (qsizetype h = 0; h + 8 <= v.size() && h <= 16; ++h) {
        if (v.sliced(h, 4) != QByteArrayView("II*\0", 4) && v.sliced(h, 4) != QByteArrayView("MM\0*", 4))
            continue;
        const Numbers n = numbersOf(v, v[h] == 'I');
        return withOwnByteOrder(layoutAt(n, h + qsizetype(n.u32(h + 4)), h, offset, pointsElsewhere, below));
    }
    // Headers that name the byte order, with offsets that count from the note's start.
    static const struct
    {
        QByteArrayView signature;
        qsizetype order, directory;
    } kFromNote[] = {
        {QByteArrayView("OLYMPUS\0", 8), 8, 12},
        {QByteArrayView("OM SYSTEM\0\0\0", 12), 12, 16},
        {QByteArrayView("PENTAX \0", 8), 8, 10},
        {QByteArrayView("Apple iOS\0", 10), 12, 14},
    };
    for (const auto &form : kFromNote) {
        if (!v.startsWith(form.signature))
            continue;
        const std::optional<bool> little = orderAt(form.order);
        if (!little)
            return std::nullopt;
        return withOwnByteOrder(layoutAt(numbersOf(v, *little), form.directory, 0, offset, pointsElsewhere, below));
    }
    if (v.startsWith("FUJIFILM") && v.size() >= 12)
        return withOwnByteOrder(layoutAt(numbersOf(v, true), qFromLittleEndian<quint32>(v.data() + 8), 0, offset, pointsElsewhere, below));
    // Pentax's older header names the byte order; its offsets count from the TIFF header or the note.
    if (v.startsWith(QByteArrayView("AOC\0", 4))) {
        const std::optional<bool> little = orderAt(4);
        return little ? withOwnByteOrder(layoutAt(numbersOf(v, *little), 6, std::nullopt, offset, pointsElsewhere, below, recordedShift)) : std::nullopt;
    }
    // Any other: a directory straight away or behind a maker's signature of up to 26 bytes (a
    // Kodak's byte order, JVC's "JVC ", Casio's "QVC\0\0\0", Sanyo's "SANYO\0\1\0", …). Each
    // place one may start is tried, nearest first: the bytes a little past a directory's start
    // may read as a directory of a few entries as well (a JVC's from its sixth byte), whose layout
    // would leave the real directory's offsets where they were.
    for (qsizetype directory = 0; directory <= 26; directory += 2)
        for (const bool little : {true, false})
            if (plausibleDirectory(numbersOf(v, little), directory))
                if (auto layout = layoutAt(numbersOf(v, little), directory, std::nullopt, offset, pointsElsewhere, below, recordedShift))
                    return layout;
    return std::nullopt;
}

std::optional<StoredMakerNote> makerNoteReachingItsValues(QByteArrayView tiff, const StoredMakerNote &note,
                                                          const std::function<bool(quint16 tag)> &pointsElsewhere,
                                                          MakerNoteLayout *layout, qint64 recordedShift,
                                                          const MakerDirectories &below)
{
    // How far past its end a value of a note may run: a camera that counts its note short does so
    // by a few bytes; values further out belong to something else.
    constexpr qsizetype kReach = 256;
    const qsizetype end = qsizetype(note.offset) + note.bytes.size();
    if (end >= tiff.size() || makerNoteLayout(note.bytes, note.offset, pointsElsewhere, recordedShift, below))
        return std::nullopt;
    QByteArray longer(tiff.data() + note.offset, note.bytes.size() + std::min(kReach, tiff.size() - end));
    const std::optional<MakerNoteLayout> found = makerNoteLayout(longer, note.offset, pointsElsewhere, recordedShift, below);
    if (!found)
        return std::nullopt;
    const Numbers n = numbersOf(longer, found->littleEndian);
    DirectoryWalk walk(n);
    const qsizetype reached = valuesEnd(n, found->directory, *found, note.offset, 0, walk, pointsElsewhere);
    if (reached <= note.bytes.size())
        return std::nullopt;
    longer.truncate(reached);
    const std::optional<MakerNoteLayout> trimmed = makerNoteLayout(longer, note.offset, pointsElsewhere, recordedShift, below);
    if (!trimmed)
        return std::nullopt;
    *layout = *trimmed;
    return StoredMakerNote{longer, note.offset};
}

std::vector<MakerNoteEntry> makerNoteEntries(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout)
{
    std::vector<MakerNoteEntry> entries;
    const Numbers n = numbersOf(note, layout.littleEndian);
    DirectoryWalk walk(n);
    readEntries(n, layout.directory, layout, offset, 0, walk, &entries);
    return entries;
}

QByteArray movedMakerNote(QByteArray note, const MakerNoteLayout &layout, quint32 from, quint32 to)
{
    if (!layout.fromTiffHeader || (from == to && layout.shift == 0))
        return note;
    const QByteArray stored = note;
    const Numbers n = numbersOf(stored, layout.littleEndian);
    DirectoryWalk walk(n);
    moveOffsets(note, n, layout.directory, layout, from, qint64(to) - qint64(from) + layout.shift, 0, walk);
    // A Canon ends its note with a footer of a TIFF header's form and the place the note stood
    // when its offsets were written, by which readers place them: it follows the note.
    const qsizetype footer = stored.size() - 8;
    if (footer > layout.directory && QByteArrayView(stored).sliced(footer, 4) == (n.little ? QByteArrayView("II*\0", 4) : QByteArrayView("MM\0*", 4)) &&
        qint64(n.u32(footer + 4)) == qint64(from) - layout.shift) {
        auto *place = reinterpret_cast<uchar *>(note.data()) + footer + 4;
        n.little ? qToLittleEndian(to, place) : qToBigEndian(to, place);
    }
    return note;
}

void removeMakerNoteEntry(QByteArray &note, bool littleEndian, qsizetype directoryAt, qsizetype entryAt)
{
    const Numbers n = numbersOf(note, littleEndian);
    if (directoryAt < 0 || directoryAt + 2 > n.size)
        return;
    const qsizetype count = n.u16(directoryAt);
    const qsizetype first = directoryAt + 2, end = first + count * 12;
    if (entryAt < first || entryAt >= end || (entryAt - first) % 12 != 0 || end > n.size)
        return;
    const qsizetype tail = std::min<qsizetype>(end + 4, n.size);
    auto *bytes = reinterpret_cast<uchar *>(note.data());
    std::copy(bytes + entryAt + 12, bytes + tail, bytes + entryAt);
    std::fill(bytes + tail - 12, bytes + tail, uchar(0));
    const quint16 fewer = quint16(count - 1);
    littleEndian ? qToLittleEndian(fewer, bytes + directoryAt) : qToBigEndian(fewer, bytes + directoryAt);
}

namespace {

// Moves the offsets of the directory at `at` (and below) that point at or past `from` by `delta`,
// read in `n`, written into `out`.
void moveOffsetsPast(QByteArray &out, const Numbers &n, qsizetype at, const MakerNoteLayout &layout, quint32 offset,
                     qsizetype from, qint64 delta, int depth, DirectoryWalk &walk)
{
    if (!plausibleDirectory(n, at) || walk.enter(n, at, layout, offset, depth) != DirectoryWalk::Read)
        return;
    for (qsizetype i = 0, count = n.u16(at); i < count; ++i) {
        const qsizetype entry = at + 2 + i * 12;
        const bool directory = isDirectoryEntry(n, entry, layout, depth);
        quint64 length = 0;
        const qsizetype place = directory ? directoryPlace(n, entry, layout, offset) : valuePlace(n, entry, layout, offset, &length);
        if (!directory && length <= 4)
            continue;
        // An offset that counts from its directory's own start changes where the value moves
        // and the directory does not.
        if (const qint64 change = (place >= from ? delta : 0) - (n.ownBase >= from ? delta : 0); change != 0) {
            const quint32 moved = quint32(qint64(n.u32(entry + 8)) + change);
            auto *to = reinterpret_cast<uchar *>(out.data()) + entry + 8;
            n.little ? qToLittleEndian(moved, to) : qToBigEndian(moved, to);
        }
        if (const Below below = subDirectoryOf(n, entry, layout, offset, depth); below.at >= 0 && depth < kDeepestDirectory)
            moveOffsetsPast(out, below.n, below.at, layout, offset, from, delta, depth + 1, walk);
    }
}

} // namespace

QByteArray withoutMakerNoteEntries(const QByteArray &note, quint32 offset, const MakerNoteLayout &layout,
                                   const std::vector<qsizetype> &entryAts)
{
    const Numbers n = numbersOf(note, layout.littleEndian);
    const qsizetype at = layout.directory;
    if (entryAts.empty() || !plausibleDirectory(n, at))
        return note;
    const qsizetype count = n.u16(at), end = at + 2 + count * 12;
    QByteArray fixed = note;
    const qsizetype removed = qsizetype(std::count_if(entryAts.begin(), entryAts.end(), [&](qsizetype e) {
        return e >= at + 2 && e < end && (e - at - 2) % 12 == 0;
    }));
    DirectoryWalk walk(n);
    moveOffsetsPast(fixed, n, at, layout, offset, end, -12 * qint64(removed), 0, walk);
    QByteArray out = fixed.left(at);
    char counted[2];
    const quint16 kept = quint16(count - removed);
    layout.littleEndian ? qToLittleEndian(kept, counted) : qToBigEndian(kept, counted);
    out += QByteArray(counted, 2);
    for (qsizetype entry = at + 2; entry < end; entry += 12)
        if (std::find(entryAts.begin(), entryAts.end(), entry) == entryAts.end())
            out += fixed.mid(entry, 12);
    return out + fixed.mid(end);
}

bool setMakerNoteEntryValue(QByteArray &note, quint32 offset, const MakerNoteLayout &layout, qsizetype entryAt,
                            const QByteArray &value)
{
    const Numbers n = numbersOf(note, layout.littleEndian);
    quint64 length = 0;
    const qsizetype place = valuePlace(n, entryAt, layout, offset, &length);
    if (place < 0 || length != quint64(value.size()))
        return false;
    std::copy(value.begin(), value.end(), note.begin() + place);
    return true;
}

bool setMakerNoteEntryValue(QByteArray &note, const MakerNoteEntry &entry, const QByteArray &value)
{
    const qsizetype place = entry.valueAt >= 0 ? entry.valueAt : entry.entryAt + 8;
    if (value.size() != entry.value.size() || (entry.valueAt < 0 && value.size() > 4) || place < 0 ||
        place + value.size() > note.size())
        return false;
    std::copy(value.begin(), value.end(), note.begin() + place);
    return true;
}

bool makerNoteValueShared(const std::vector<MakerNoteEntry> &entries, const MakerNoteEntry &entry)
{
    if (entry.valueAt < 0)
        return false;
    const qsizetype begin = entry.valueAt, end = begin + entry.value.size();
    const std::function<bool(const std::vector<MakerNoteEntry> &)> shares = [&](const std::vector<MakerNoteEntry> &list) {
        return std::any_of(list.begin(), list.end(), [&](const MakerNoteEntry &other) {
            // A value that holds a directory of its own (an older Olympus's equipment) holds its
            // entries' values: no other field.
            if (!other.directory.empty())
                return shares(other.directory);
            return other.entryAt != entry.entryAt && other.valueAt >= 0 && other.valueAt < end &&
                   other.valueAt + other.value.size() > begin;
        });
    };
    return shares(entries);
}

bool growMakerNoteEntryValue(QByteArray &note, quint32 offset, const MakerNoteLayout &layout, qsizetype entryAt,
                             const QByteArray &value)
{
    const Numbers n = numbersOf(note, layout.littleEndian);
    const qsizetype at = layout.directory;
    if (!plausibleDirectory(n, at) || entryAt < at + 2 || entryAt >= at + 2 + n.u16(at) * 12 || (entryAt - at - 2) % 12 != 0)
        return false;
    const quint32 unit = typeSize(n.u16(entryAt + 2));
    if (unit == 0 || value.size() % unit != 0)
        return false;
    QByteArray grown = note;
    auto put32 = [&](qsizetype where, quint32 number) {
        auto *to = reinterpret_cast<uchar *>(grown.data()) + where;
        layout.littleEndian ? qToLittleEndian(number, to) : qToBigEndian(number, to);
    };
    if (value.size() <= 4) {
        std::copy(value.begin(), value.end(), grown.begin() + entryAt + 8);
        std::fill(grown.begin() + entryAt + 8 + value.size(), grown.begin() + entryAt + 12, '\0');
    } else {
        // A Canon ends its note with a footer by which readers place its offsets: it stays last.
        const qsizetype footer = note.size() - 8;
        const bool hasFooter = footer >= at + 2 + n.u16(at) * 12 &&
                               QByteArrayView(note).sliced(footer, 4) ==
                                   (layout.littleEndian ? QByteArrayView("II*\0", 4) : QByteArrayView("MM\0*", 4));
        const qsizetype insertAt = hasFooter ? footer : note.size();
        QByteArray added(insertAt % 2, '\0'); // values start on a word
        const qsizetype place = insertAt + added.size();
        added += value;
        added += QByteArray(added.size() % 2, '\0');
        const qint64 stored = layout.fromTiffHeader ? qint64(place) + qint64(offset) - layout.shift : qint64(place) - layout.base;
        if (stored < 0 || stored > qint64(0xffffffffu))
            return false;
        grown.insert(insertAt, added);
        put32(entryAt + 8, quint32(stored));
    }
    put32(entryAt + 4, quint32(value.size() / unit));
    note = grown;
    return true;
}

bool changeNoteClocks(QByteArray &note, quint32 offset, const MakerNoteLayout &layout, const QByteArray &make,
                      const QByteArray &model, const ClockChange &change, QStringList *unchanged, bool onlyDecodedApart,
                      QStringList *changedClocks)
{
    bool changed = false;
    const std::function<void(const std::vector<MakerNoteEntry> &)> visit = [&](const std::vector<MakerNoteEntry> &entries) {
        for (const MakerNoteEntry &entry : entries) {
            visit(entry.directory);
            // A directory of another byte order than the note's (a Ricoh's camera information)
            // holds no clock of the table.
            if (entry.valueAt < 0 || !entry.directory.empty() || entry.littleEndian != layout.littleEndian ||
                makerNoteValueShared(entries, entry))
                continue;
            QStringList taken;
            if (const std::optional<QByteArray> value =
                    changedNoteValue(entry.tag, make, model, entry.value, layout.littleEndian, change, unchanged, onlyDecodedApart,
                                     &taken);
                value && setMakerNoteEntryValue(note, entry, *value)) {
                changed = true;
                if (changedClocks)
                    *changedClocks += taken;
            }
        }
    };
    visit(makerNoteEntries(note, offset, layout));
    return changed;
}

bool placeWrittenMakerNote(QByteArray &file, const QByteArray &note, const MakerNoteLayout &layout, quint32 from)
{
    const QByteArrayView tiff = exifTiffOf(file);
    const std::optional<StoredMakerNote> written = findMakerNote(tiff);
    if (!written || written->bytes != note)
        return false;
    if (written->offset != from || layout.shift != 0) {
        const qsizetype at = (tiff.data() - file.constData()) + written->offset;
        const QByteArray moved = movedMakerNote(note, layout, from, written->offset);
        std::copy(moved.begin(), moved.end(), file.begin() + at);
    }
    return true;
}

} // namespace platform

#include "platform/imageio/MCRawRecords.h"

#include "platform/imageio/MCMakerNote.h"

#include <QtEndian>

#include <algorithm>
#include <functional>

namespace platform {

namespace {

const MakerClock *rawClock(const char *group)
{
    for (const MakerClock &clock : makerClocks())
        if (clock.home == ClockHome::RawRecord && qstrcmp(clock.group, group) == 0)
            return &clock;
    return nullptr;
}

// Numbers of the file in one byte order; none past its end.
struct Numbers
{
    QByteArrayView file;
    bool little = true;

    bool within(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= file.size() - length; }
    std::optional<quint32> u32(qint64 at) const
    {
        if (!within(at, 4))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(file.data()) + at;
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }
    std::optional<quint16> u16(qint64 at) const
    {
        if (!within(at, 2))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(file.data()) + at;
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }
};

// ---- a Canon CRW: a heap of records behind its header, its directory at the heap's end

// Walks the heap of `size` bytes at `start` and the heaps nested in it, giving `visit` each record
// stored in a heap's data (its tag without the bits of where it is stored, its place and length)
// until a visit answers true. A record outside the data ahead of its directory is passed over, and
// a heap whose directory lies outside it is not read; `budget` bounds the entries read over the
// whole walk, and nesting is followed to a fixed depth.
void walkCiff(const Numbers &n, qint64 start, qint64 size, int depth, int *budget,
              const std::function<bool(quint16, qint64, qint64)> &visit, bool *done)
{
    if (depth > 8 || size < 6 || !n.within(start, size))
        return;
    // The directory: its offset in the heap's last four bytes, a count, then entries of ten bytes
    // (tag, size, offset into the heap), ahead of those last four bytes.
    const std::optional<quint32> directory = n.u32(start + size - 4);
    if (!directory || *directory > quint64(size - 6))
        return;
    const quint16 count = n.u16(start + *directory).value_or(0);
    if (qint64(*directory) + 2 + 10 * qint64(count) > size - 4 || (*budget -= count) < 0)
        return;
    for (quint16 i = 0; i < count && !*done; ++i) {
        const qint64 entry = start + *directory + 2 + 10 * qint64(i);
        const quint16 tag = *n.u16(entry);
        const quint32 length = *n.u32(entry + 2), offset = *n.u32(entry + 6);
        // Stored in the heap's data (not in the entry itself), within the data ahead of the directory.
        if ((tag & 0xc000) != 0 || offset > *directory || length > *directory - offset)
            continue;
        if (visit(tag & 0x3fff, start + offset, length)) {
            *done = true;
            return;
        }
        const quint16 format = tag & 0x3800;
        if (format == 0x2800 || format == 0x3000)
            walkCiff(n, start + offset, length, depth + 1, budget, visit, done);
    }
}

// The CRW `file`'s root heap (behind its header, to the end of the file) and its byte order; none
// for a file of another kind.
std::optional<std::pair<Numbers, qint64>> ciffRoot(QByteArrayView file)
{
    const bool little = file.startsWith("II");
    if (file.size() < 26 || !(little || file.startsWith("MM")) || file.sliced(6, 8) != "HEAPCCDR")
        return std::nullopt;
    const Numbers n{file, little};
    const quint32 header = n.u32(2).value_or(0);
    if (header < 14 || header >= quint64(file.size()))
        return std::nullopt;
    return std::pair{n, qint64(header)};
}

std::vector<RawRecordField> ciffClockFields(QByteArrayView file)
{
    const std::optional<std::pair<Numbers, qint64>> root = ciffRoot(file);
    if (!root)
        return {};
    const auto &[n, header] = *root;
    // The time stamp: the clock's seconds, then the time zone and what the camera knew of it.
    std::optional<std::pair<qint64, qint64>> stamp;
    int budget = 4096;
    bool done = false;
    walkCiff(n, header, file.size() - header, 0, &budget,
             [&](quint16 id, qint64 at, qint64 length) {
                 if (id == 0x180e)
                     stamp = {at, length};
                 return stamp.has_value();
             },
             &done);
    if (!stamp || stamp->second < 4)
        return {};
    return {RawRecordField{rawClock("CanonRaw"), stamp->first, 4, n.little}};
}

// ---- a Phase One IIQ: a TIFF whose maker note is the maker's block of 16-byte entries

struct PhaseOneDirectory
{
    Numbers n;
    qint64 note = 0;    // the block's first byte in the file
    qint64 entries = 0; // its first entry's
    quint32 count = 0;

    // The value of entry `tag` held in the entry itself, a number of four bytes: its place in the file.
    std::optional<qint64> inlineValue(quint32 tag) const
    {
        for (quint32 i = 0; i < count; ++i) {
            const qint64 entry = entries + 16 * qint64(i);
            if (n.u32(entry) == tag)
                return n.u32(entry + 8) == 4u ? std::optional(entry + 12) : std::nullopt;
        }
        return std::nullopt;
    }
};

// The directory of the Phase One block of `length` bytes at `note` in `data` (a file, or the note
// alone); none where no such block stands there.
std::optional<PhaseOneDirectory> phaseOneDirectoryAt(QByteArrayView data, qint64 note, qint64 length)
{
    if (length < 16 || note < 0 || note > data.size() - length)
        return std::nullopt;
    const QByteArrayView bytes = data.sliced(note, length);
    const bool little = bytes.startsWith("IIII") && bytes.sliced(5, 3) == "waR";
    if (!little && !(bytes.startsWith("MMMM") && bytes.sliced(4, 3) == "Raw"))
        return std::nullopt;
    const Numbers n{data, little};
    PhaseOneDirectory directory{n, note};
    const std::optional<quint32> start = n.u32(note + 8);
    const std::optional<quint32> count = start && *start <= quint64(length) ? n.u32(note + *start) : std::nullopt;
    if (!count || *count < 2 || *count > 300 || qint64(*start) + 8 + 16 * qint64(*count) > length)
        return std::nullopt;
    directory.entries = note + *start + 8;
    directory.count = *count;
    return directory;
}

// The directory of the Phase One block an IIQ (a TIFF) keeps as its maker note.
std::optional<PhaseOneDirectory> phaseOneDirectory(QByteArrayView file)
{
    if (!(file.startsWith("II*\0") || file.startsWith("MM\0*")))
        return std::nullopt;
    const std::optional<StoredMakerNote> note = findMakerNote(file);
    return note ? phaseOneDirectoryAt(file, note->offset, note->bytes.size()) : std::nullopt;
}

// Whether the block's raw data is enciphered with its clock (see rawDataKeyedToClock()).
bool keyedToClock(const PhaseOneDirectory &directory)
{
    const std::optional<qint64> format = directory.inlineValue(0x010e);
    return !format || directory.n.u32(*format).value_or(0) < 3;
}

std::vector<RawRecordField> phaseOneClockFields(QByteArrayView file)
{
    const std::optional<PhaseOneDirectory> directory = phaseOneDirectory(file);
    const std::optional<qint64> date = directory ? directory->inlineValue(0x0112) : std::nullopt;
    if (!date)
        return {};
    return {RawRecordField{rawClock("PhaseOne"), *date, 4, directory->n.little}};
}

// ---- a Sigma X3F: sections named by a directory at the file's end; properties as UTF-16 text

// The fields of the value of property `name` in every properties section of the X3F `file`.
std::vector<RawRecordField> x3fProperties(QByteArrayView file, QByteArrayView name)
{
    std::vector<RawRecordField> fields;
    if (!file.startsWith("FOVb") || file.size() < 44 || name.isEmpty())
        return fields;
    const Numbers n{file, true};
    const std::optional<quint32> directory = n.u32(file.size() - 4);
    if (!directory || !n.within(*directory, 12) || file.sliced(*directory, 4) != "SECd")
        return fields;
    const quint32 sections = *n.u32(*directory + 8);
    if (sections > 256 || !n.within(*directory + 12, 12 * qint64(sections)))
        return fields;
    // The characters read over every value, whatever a damaged file's properties repeat.
    qint64 budget = 1 << 20;
    for (quint32 s = 0; s < sections; ++s) {
        const qint64 entry = *directory + 12 + 12 * qint64(s);
        const quint32 at = *n.u32(entry), length = *n.u32(entry + 4);
        if (file.sliced(entry + 8, 4) != "PROP" || length < 24 || !n.within(at, length) || file.sliced(at, 4) != "SECp")
            continue;
        // A header of six numbers (the signature, the version, the count of properties, the
        // coding of their text, 0 for UTF-16, a reserved one and the count of characters), the
        // properties' pairs of places of their name and value, then the characters.
        const quint32 count = *n.u32(at + 8), coding = *n.u32(at + 12), characters = *n.u32(at + 20);
        const qint64 text = at + 24 + 8 * qint64(count);
        if (coding != 0 || count > length / 8 || characters > length / 2 || text + 2 * qint64(characters) > at + qint64(length))
            continue;
        // Whether the name at `position` is `name`, read no further than its length and NUL.
        const auto named = [&](quint32 position) {
            if (position >= characters || characters - position <= quint32(name.size()))
                return false;
            for (qsizetype c = 0; c < name.size(); ++c)
                if (*n.u16(text + 2 * (qint64(position) + c)) != quint16(uchar(name[c])))
                    return false;
            return *n.u16(text + 2 * (qint64(position) + name.size())) == 0;
        };
        for (quint32 p = 0; p < count && budget > 0; ++p) {
            const quint32 namePosition = *n.u32(at + 24 + 8 * qint64(p)), valuePosition = *n.u32(at + 28 + 8 * qint64(p));
            if (!named(namePosition) || valuePosition >= characters)
                continue;
            // The value's characters up to its NUL; none where no NUL ends it.
            for (quint32 c = valuePosition; c < characters && --budget > 0; ++c)
                if (*n.u16(text + 2 * qint64(c)) == 0) {
                    fields.push_back({nullptr, text + 2 * qint64(valuePosition), 2 * (qint64(c - valuePosition) + 1), true});
                    break;
                }
        }
    }
    return fields;
}

} // namespace

std::vector<RawRecordField> rawClockFields(const QByteArrayView file)
{
    if (file.startsWith("FOVb")) {
        std::vector<RawRecordField> fields = x3fProperties(file, "TIME");
        for (RawRecordField &field : fields)
            field.clock = rawClock("SigmaRaw");
        return fields;
    }
    if (file.size() >= 14 && file.sliced(6, 8) == "HEAPCCDR")
        return ciffClockFields(file);
    return phaseOneClockFields(file);
}

std::vector<RawRecordField> x3fPropertyFields(const QByteArrayView file, QByteArrayView name)
{
    return x3fProperties(file, name);
}

bool rawDataKeyedToClock(const QByteArrayView file)
{
    const std::optional<PhaseOneDirectory> directory = phaseOneDirectory(file);
    return directory && keyedToClock(*directory);
}

std::optional<RawRecordField> phaseOneNoteClock(const QByteArrayView note, bool *keyed)
{
    const std::optional<PhaseOneDirectory> directory = phaseOneDirectoryAt(note, 0, note.size());
    const std::optional<qint64> date = directory ? directory->inlineValue(0x0112) : std::nullopt;
    if (!date)
        return std::nullopt;
    if (keyed)
        *keyed = keyedToClock(*directory);
    return RawRecordField{rawClock("PhaseOne"), *date, 4, directory->n.little};
}

std::optional<QDateTime> rawCaptureClock(const QByteArrayView file)
{
    for (const RawRecordField &field : rawClockFields(file)) {
        const QByteArray bytes = file.sliced(field.at, field.length).toByteArray();
        if (const std::optional<QDateTime> reading = clockReading(*field.clock, bytes, field.littleEndian))
            return reading;
    }
    return std::nullopt;
}

} // namespace platform

#include "platform/imageio/MCRawRecords.h"

#include "platform/imageio/MCMakerNote.h"

#include <QSet>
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

// Heaps nested deeper than any camera nests them (a CRW's go three deep).
constexpr int kDeepestCiffNesting = 8;

// Reads every heap of a CRW once, passing over what cannot be read (and so marking the layout
// incomplete); the entries and heaps read over the whole walk are counted against the file's
// bytes.
class CiffWalk
{
public:
    CiffWalk(QByteArrayView file, bool little) : m_n{file, little}, m_budget(file.size() + 4096) {}

    CiffLayout layout;

    // Reads the heap of `length` bytes at `start` and the heaps in it.
    void readHeap(qint64 start, qint64 length, int depth)
    {
        if (depth > kDeepestCiffNesting || length < 4 || !m_n.within(start, length) || !spend(1))
            return incomplete();
        const qint64 directory = start + *m_n.u32(start + length - 4);
        if (!m_n.within(directory, 2) || m_directories.contains(directory))
            return incomplete();
        m_directories.insert(directory);
        if (depth == 0)
            layout.rootDirectory = directory;
        const quint16 count = *m_n.u16(directory);
        if (!m_n.within(directory + 2, 10 * qint64(count)) || !spend(count))
            return incomplete();
        for (quint16 i = 0; i < count; ++i) {
            const qint64 entry = directory + 2 + 10 * qint64(i);
            const quint16 tag = *m_n.u16(entry);
            // The location bits: 0 for a value in the heap, 0x4000 for one in the entry itself;
            // no writer takes the others.
            if (tag & 0x8000) {
                incomplete();
                continue;
            }
            if (tag & 0x4000)
                continue;
            // A value past its heap but within the file is read where it stands: writers leave such.
            const qint64 size = *m_n.u32(entry + 2), at = start + *m_n.u32(entry + 6);
            if (!m_n.within(at, size)) {
                incomplete();
                continue;
            }
            layout.records.push_back({tag, at, size, depth});
            const quint16 format = tag & 0x3800;
            if (format == 0x2800 || format == 0x3000)
                readHeap(at, size, depth + 1);
        }
    }

private:
    void incomplete() { layout.complete = false; }
    bool spend(qint64 reads)
    {
        m_budget -= std::max<qint64>(reads, 1);
        return m_budget >= 0;
    }

    const Numbers m_n;
    qint64 m_budget;
    QSet<qint64> m_directories; // of the heaps read, to find a loop
};

std::vector<RawRecordField> ciffClockFields(QByteArrayView file)
{
    const std::optional<CiffLayout> layout = ciffLayout(file);
    if (!layout)
        return {};
    // The time stamp: the clock's seconds, then the time zone and what the camera knew of it.
    for (const CiffRecord &record : layout->records)
        if ((record.tag & 0x3fff) == 0x180e)
            return record.length < 4 ? std::vector<RawRecordField>()
                                     : std::vector<RawRecordField>{{rawClock("CanonRaw"), record.at, 4, layout->littleEndian}};
    return {};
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

// The clocks of a Phase One directory: its date (0x0112) and the second moment it keeps a second
// or so after it (0x0212), both counted from where the directory's offsets count; none without
// the date.
std::vector<RawRecordField> phaseOneClocksOf(const std::optional<PhaseOneDirectory> &directory)
{
    const std::optional<qint64> date = directory ? directory->inlineValue(0x0112) : std::nullopt;
    if (!date)
        return {};
    std::vector<RawRecordField> fields{RawRecordField{rawClock("PhaseOne"), *date, 4, directory->n.little}};
    if (const std::optional<qint64> second = directory->inlineValue(0x0212))
        fields.push_back(RawRecordField{clockNamed("PhaseOne", "UnknownDate"), *second, 4, directory->n.little});
    return fields;
}

std::vector<RawRecordField> phaseOneClockFields(QByteArrayView file)
{
    return phaseOneClocksOf(phaseOneDirectory(file));
}

// ---- a Sigma X3F: sections named by a directory at the file's end; properties as UTF-16 text

// The fields of the value of property `name` in every properties section of the X3F `file`.
std::vector<RawRecordField> x3fProperties(QByteArrayView file, QByteArrayView name)
{
    std::vector<RawRecordField> fields;
    const std::optional<X3fLayout> layout = name.isEmpty() ? std::nullopt : x3fLayout(file);
    if (!layout)
        return fields;
    const Numbers n{file, true};
    // The characters read over every value, whatever a damaged file's properties repeat.
    qint64 budget = 1 << 20;
    for (const X3fSection &section : layout->sections) {
        const qint64 at = section.at, length = section.length;
        if (section.kind != "PROP" || length < 24 || file.sliced(at, 4) != "SECp")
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

bool isCiff(QByteArrayView start)
{
    return start.size() >= 14 && (start.startsWith("II") || start.startsWith("MM")) && start.sliced(6, 8) == "HEAPCCDR";
}

std::optional<CiffLayout> ciffLayout(QByteArrayView file)
{
    if (!isCiff(file))
        return std::nullopt;
    const bool little = file.startsWith("II");
    // The root heap runs from the end of the header to the end of the file.
    const quint32 root = *Numbers{file, little}.u32(2);
    if (root < 14 || root >= quint64(file.size()))
        return std::nullopt;
    CiffWalk walk(file, little);
    walk.layout.littleEndian = little;
    walk.layout.root = root;
    walk.readHeap(root, file.size() - root, 0);
    if (walk.layout.rootDirectory == 0)
        return std::nullopt; // not even the root heap's directory could be read
    return walk.layout;
}

bool isX3f(QByteArrayView start) { return start.startsWith("FOVb"); }

std::optional<X3fLayout> x3fLayout(QByteArrayView file)
{
    if (!isX3f(file) || file.size() < 12)
        return std::nullopt;
    const Numbers n{file, true};
    const qint64 directory = *n.u32(file.size() - 4);
    if (!n.within(directory, 12) || file.sliced(directory, 4) != "SECd")
        return std::nullopt;
    const qint64 count = *n.u32(directory + 8);
    if (count > (file.size() - directory - 12) / 12)
        return std::nullopt;
    X3fLayout layout;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = directory + 12 + 12 * i;
        const qint64 at = *n.u32(entry), length = *n.u32(entry + 4);
        if (n.within(at, length))
            layout.sections.push_back({file.sliced(entry + 8, 4).toByteArray(), at, length});
        else
            layout.complete = false;
    }
    return layout;
}

std::vector<RawRecordField> rawClockFields(const QByteArrayView file)
{
    if (isX3f(file)) {
        std::vector<RawRecordField> fields = x3fProperties(file, "TIME");
        for (RawRecordField &field : fields)
            field.clock = rawClock("SigmaRaw");
        return fields;
    }
    if (isCiff(file))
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

std::vector<RawRecordField> phaseOneNoteClocks(const QByteArrayView note, bool *keyed)
{
    const std::optional<PhaseOneDirectory> directory = phaseOneDirectoryAt(note, 0, note.size());
    std::vector<RawRecordField> fields = phaseOneClocksOf(directory);
    if (keyed && !fields.empty())
        *keyed = keyedToClock(*directory);
    return fields;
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

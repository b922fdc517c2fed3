#include "app/metadata/MCTiffContent.h"

#include "app/metadata/MCJpegContent.h"

#include <QSet>

namespace MCTiffContent {

namespace {

using MCPhotoContent::Extent;
using MCPhotoContent::Region;

// More directories than any camera or program writes into one file (a scanned document of many
// pages stays well within it), and SubIFDs nested deeper than any writer nests them.
constexpr int kMostDirectories = 10000;
constexpr int kDeepestNesting = 8;

const QByteArrayView kRafSignature("FUJIFILMCCD-RAW ");
const QByteArrayView kMrwSignature("\0MRM", 4);

// The kinds of TIFF structure whose directories are read apart from the others.
enum class Kind
{
    Tiff,
    Panasonic, // RW2: the raw data runs from its offset to the end of the file
};

// One entry of a directory: its tag, type and count, and where its value's four bytes stand.
struct Entry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    qint64 field = 0;
};

struct Directory
{
    QList<Entry> entries;
    quint32 next = 0; // the next directory's offset as stored; 0 for none

    const Entry *find(quint16 tag) const
    {
        for (const Entry &entry : entries)
            if (entry.tag == tag)
                return &entry;
        return nullptr;
    }
};

int typeSize(quint16 type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

// Reads the regions of one file: every directory once, every read counted against a budget of the
// file's own size.
class Reader
{
public:
    explicit Reader(const QByteArray &file) : m_file(file), m_size(file.size()), m_budget(2 * file.size() + 4096) {}

    QList<Region> regions;
    // Set where the reading cannot go on within the file's bytes (a directory too many, the budget
    // spent): no region read is of use then.
    bool exhausted = false;

    bool within(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= m_size && length <= m_size - at; }

    std::optional<quint32> u16(qint64 at, bool little) const
    {
        if (!within(at, 2))
            return std::nullopt;
        const quint32 a = quint8(m_file.at(at)), b = quint8(m_file.at(at + 1));
        return little ? a | b << 8 : a << 8 | b;
    }

    std::optional<quint32> u32(qint64 at, bool little) const
    {
        const std::optional<quint32> a = u16(at, little), b = u16(at + 2, little);
        if (!a || !b)
            return std::nullopt;
        return little ? *a | *b << 16 : *a << 16 | *b;
    }

    bool spend(qint64 reads)
    {
        m_budget -= std::max<qint64>(reads, 1);
        if (m_budget < 0)
            exhausted = true;
        return !exhausted;
    }

    // The directory at `at`: none where it runs past the file or was read before (a chain that
    // points back); one too many ends the reading.
    std::optional<Directory> directoryAt(qint64 at, bool little)
    {
        if (exhausted || !within(at, 2) || m_visited.contains(at))
            return std::nullopt;
        if (++m_directories > kMostDirectories) {
            exhausted = true;
            return std::nullopt;
        }
        m_visited.insert(at);
        const quint32 count = *u16(at, little);
        if (!within(at + 2, 12 * qint64(count)) || !spend(count))
            return std::nullopt;
        Directory directory;
        directory.entries.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            const qint64 entry = at + 2 + 12 * qint64(i);
            directory.entries.append({quint16(*u16(entry, little)), quint16(*u16(entry + 2, little)), *u32(entry + 4, little), entry + 8});
        }
        // A maker's directory may end without the next directory's offset.
        directory.next = u32(at + 2 + 12 * qint64(count), little).value_or(0);
        return directory;
    }

    // Where an entry's value stands: in its field where it fits, else where the field points from
    // `base`; none where it does not lie within the file.
    std::optional<Extent> valueOf(const Entry &entry, bool little, qint64 base) const
    {
        const qint64 length = qint64(entry.count) * typeSize(entry.type);
        if (typeSize(entry.type) == 0)
            return std::nullopt;
        const qint64 at = length <= 4 ? entry.field : base + *u32(entry.field, little);
        if (!within(at, length))
            return std::nullopt;
        return Extent{at, length};
    }

    // An entry's values as numbers (of a SHORT, LONG or IFD entry); none for another type or where
    // they do not lie within the file.
    std::optional<QList<quint32>> numbers(const Entry &entry, bool little, qint64 base)
    {
        if (entry.type != 3 && entry.type != 4 && entry.type != 9 && entry.type != 13)
            return std::nullopt;
        const std::optional<Extent> value = valueOf(entry, little, base);
        if (!value || !spend(entry.count))
            return std::nullopt;
        QList<quint32> values;
        values.reserve(entry.count);
        const int size = typeSize(entry.type);
        for (quint32 i = 0; i < entry.count; ++i)
            values.append(size == 2 ? *u16(value->offset + 2 * qint64(i), little) : *u32(value->offset + 4 * qint64(i), little));
        return values;
    }

    std::optional<quint32> number(const Directory &directory, quint16 tag, bool little, qint64 base)
    {
        const Entry *entry = directory.find(tag);
        if (!entry || entry->count != 1)
            return std::nullopt;
        const std::optional<QList<quint32>> values = numbers(*entry, little, base);
        return values ? std::optional<quint32>(values->first()) : std::nullopt;
    }

    // A region of its own name: a name read twice takes a number.
    void add(const QByteArray &name, const QList<Extent> &extents)
    {
        if (extents.isEmpty())
            return;
        QByteArray unique = name;
        for (int n = 2; m_names.contains(unique); ++n)
            unique = name + " (" + QByteArray::number(n) + ')';
        m_names.insert(unique);
        regions.append({unique, extents});
    }

    // The JPEG of `length` bytes at `at` by its picture (MCJpegContent::embeddedPicture).
    QList<Extent> pictureAt(qint64 at, qint64 length) const { return MCJpegContent::embeddedPicture(m_file, at, length); }

    bool isJpegAt(qint64 at, qint64 length) const
    {
        return length > 3 && within(at, length) && QByteArrayView(m_file).sliced(at, 3) == QByteArrayView("\xff\xd8\xff", 3);
    }

    // The pieces a directory's offsets and byte counts point at (strips or tiles) as one region; an
    // offset without its counts, counts of another number or a piece past the file is no layout.
    bool readPieces(const Directory &directory, quint16 offsetsTag, quint16 countsTag, bool little, qint64 base,
                    const QByteArray &name)
    {
        const Entry *offsets = directory.find(offsetsTag), *counts = directory.find(countsTag);
        if (!offsets && !counts)
            return true;
        if (!offsets || !counts)
            return false;
        const std::optional<QList<quint32>> at = numbers(*offsets, little, base);
        const std::optional<QList<quint32>> lengths = at ? numbers(*counts, little, base) : std::nullopt;
        if (!lengths || at->size() != lengths->size())
            return false;
        QList<Extent> extents;
        for (qsizetype i = 0; i < at->size(); ++i) {
            if (lengths->at(i) == 0)
                continue;
            if (!within(base + at->at(i), lengths->at(i)))
                return false;
            MCPhotoContent::appendExtent(&extents, base + at->at(i), lengths->at(i));
        }
        add(name, extents);
        return true;
    }

    // The JPEG picture a directory points at (JPEGInterchangeFormat and its length).
    bool readPicture(const Directory &directory, bool little, qint64 base, const QByteArray &name)
    {
        const std::optional<quint32> at = number(directory, 0x0201, little, base);
        const std::optional<quint32> length = at ? number(directory, 0x0202, little, base) : std::nullopt;
        if (!at || !length || *at == 0 || *length == 0)
            return !exhausted;
        if (!within(base + *at, *length))
            return false;
        add(name, pictureAt(base + *at, *length));
        return true;
    }

    // A preview a maker note points at, where it finds a JPEG from one of the bases its maker's
    // offsets may count from.
    void readPreview(const Directory &directory, quint16 startTag, quint16 lengthTag, bool little,
                     const QList<qint64> &bases, const QByteArray &name)
    {
        for (const qint64 base : bases) {
            const std::optional<quint32> at = number(directory, startTag, little, base);
            const std::optional<quint32> length = at ? number(directory, lengthTag, little, base) : std::nullopt;
            if (!at || !length)
                return;
            if (isJpegAt(base + *at, *length)) {
                add(name, pictureAt(base + *at, *length));
                return;
            }
        }
    }

    static QByteArray subIfdName(const QByteArray &parent, qsizetype index)
    {
        const QByteArray own = index == 0 ? QByteArray("SubIFD") : "SubIFD" + QByteArray::number(index);
        return parent == "IFD0" ? own : parent + ' ' + own;
    }

    static QByteArray pictureName(const QByteArray &directory)
    {
        if (directory == "IFD1")
            return "thumbnail image (IFD1)";
        if (directory.contains("SubIFD"))
            return "JpgFromRaw (" + directory + ')';
        return "preview image (" + directory + ')';
    }

    // A directory of images and what it points at; `next` takes the next directory's offset.
    bool readImageDirectory(qint64 base, qint64 at, bool little, const QByteArray &name, int depth, Kind kind,
                            quint32 *next = nullptr)
    {
        if (depth > kDeepestNesting)
            return false;
        const std::optional<Directory> directory = directoryAt(at, little);
        if (!directory)
            return false;
        if (next)
            *next = directory->next;
        if (name == "IFD0")
            if (const Entry *make = directory->find(0x010f); make && make->type == 2)
                if (const std::optional<Extent> value = valueOf(*make, little, base))
                    m_make = m_file.mid(value->offset, value->length).toUpper();
        if (kind == Kind::Panasonic && name == "IFD0") {
            if (!readPanasonicRaw(*directory, little, base))
                return false;
        } else if (!readPieces(*directory, 0x0111, 0x0117, little, base, name + " strips")) {
            return false;
        }
        if (!readPieces(*directory, 0x0144, 0x0145, little, base, name + " tiles") ||
            !readPicture(*directory, little, base, pictureName(name)))
            return false;
        // A DNG's original raw file, kept whole among the directory's values.
        if (const Entry *original = directory->find(0xc68c))
            if (const std::optional<Extent> value = valueOf(*original, little, base))
                add("OriginalRawFileData", {*value});
        if (const Entry *subIfds = directory->find(0x014a)) {
            const std::optional<QList<quint32>> offsets = numbers(*subIfds, little, base);
            if (!offsets)
                return false;
            for (qsizetype i = 0; i < offsets->size(); ++i)
                if (offsets->at(i) != 0 && !readImageDirectory(base, base + offsets->at(i), little, subIfdName(name, i), depth + 1, Kind::Tiff))
                    return false;
        }
        if (const std::optional<quint32> exif = number(*directory, 0x8769, little, base))
            readExif(base, base + *exif, little);
        if (name == "IFD0" && m_make.startsWith("SONY"))
            if (const std::optional<quint32> sr2 = number(*directory, 0xc634, little, base))
                readSonyPrivate(base, base + *sr2, little);
        return !exhausted;
    }

    // A Panasonic raw's data runs from its offset (RawDataOffset, else the strip's offset where it
    // holds one) to the end of the file: its byte count is not its length. Its JPEG of the raw
    // image is a value of the directory.
    bool readPanasonicRaw(const Directory &directory, bool little, qint64 base)
    {
        if (const Entry *jpeg = directory.find(0x002e))
            if (const std::optional<Extent> value = valueOf(*jpeg, little, base))
                add("JpgFromRaw", pictureAt(value->offset, value->length));
        std::optional<quint32> raw = number(directory, 0x0118, little, base);
        if (!raw)
            if (const std::optional<quint32> strip = number(directory, 0x0111, little, base); strip && *strip != 0xffffffffu)
                raw = strip;
        if (!raw)
            return readPieces(directory, 0x0111, 0x0117, little, base, "IFD0 strips");
        if (!within(base + *raw, 0))
            return false;
        add("raw data", {{base + *raw, m_size - base - *raw}});
        return true;
    }

    // The EXIF directory, read for the maker note it holds; one that cannot be read holds none.
    void readExif(qint64 base, qint64 at, bool little)
    {
        const std::optional<Directory> directory = directoryAt(at, little);
        const Entry *note = directory ? directory->find(0x927c) : nullptr;
        if (!note)
            return;
        if (const std::optional<Extent> value = valueOf(*note, little, base); value && value->length >= 8)
            readMakerNote(base, value->offset, value->length, little);
    }

    // A Sony's private directory (its DNGPrivateData) points at the encrypted directory of the
    // values a raw developer needs (its black and white levels), which no writer opens.
    void readSonyPrivate(qint64 base, qint64 at, bool little)
    {
        const std::optional<Directory> directory = directoryAt(at, little);
        if (!directory)
            return;
        const std::optional<quint32> start = number(*directory, 0x7200, little, base);
        const std::optional<quint32> length = start ? number(*directory, 0x7201, little, base) : std::nullopt;
        if (start && length && within(base + *start, *length))
            add("SR2SubIFD", {{base + *start, *length}});
    }

    // The byte order a maker's header names at `at`; `fallback` where it names none.
    bool orderAt(qint64 at, bool fallback) const
    {
        const QByteArrayView order = within(at, 2) ? QByteArrayView(m_file).sliced(at, 2) : QByteArrayView();
        return order == "II" ? true : order == "MM" ? false : fallback;
    }

    // The previews a maker note points at, for the makers whose notes are known here: the note
    // itself is metadata, which an edit writes anew.
    void readMakerNote(qint64 base, qint64 at, qint64 length, bool little)
    {
        const QByteArrayView note = QByteArrayView(m_file).sliced(at, length);
        if (note.startsWith(QByteArrayView("Nikon\0\x02", 7)) && length >= 18) {
            // A TIFF header of its own after the signature: the offsets count from it.
            const qint64 own = at + 10;
            const bool order = orderAt(own, little);
            const std::optional<quint32> first = u32(own + 4, order);
            const std::optional<Directory> directory = first ? directoryAt(own + *first, order) : std::nullopt;
            const std::optional<quint32> preview = directory ? number(*directory, 0x0011, order, own) : std::nullopt;
            if (const std::optional<Directory> previewIfd = preview ? directoryAt(own + *preview, order) : std::nullopt)
                readPreview(*previewIfd, 0x0201, 0x0202, order, {own}, "preview image (PreviewIFD)");
            return;
        }
        if (note.startsWith(QByteArrayView("OLYMPUS\0", 8)) || note.startsWith(QByteArrayView("OM SYSTEM\0", 10)) ||
            note.startsWith(QByteArrayView("OLYMP\0", 6)) || note.startsWith(QByteArrayView("EPSON\0", 6))) {
            // The newer notes count from their own start and name their byte order; the older from
            // the TIFF header's.
            const bool om = note.startsWith("OM SYSTEM");
            const bool newer = om || note.startsWith(QByteArrayView("OLYMPUS\0", 8));
            const bool order = newer ? orderAt(at + (om ? 12 : 8), little) : little;
            const qint64 own = newer ? at : base;
            const std::optional<Directory> directory = directoryAt(at + (om ? 16 : newer ? 12 : 8), order);
            if (!directory)
                return;
            readPreview(*directory, 0x0088, 0x0089, order, {own, base, at}, "preview image (Olympus)");
            readPreview(*directory, 0x1036, 0x1037, order, {own, base, at}, "preview image (Olympus)");
            // The camera settings: a directory of their own, or one kept as the entry's value.
            if (const Entry *settings = directory->find(0x2020))
                if (const std::optional<quint32> offset = u32(settings->field, order))
                    if (const std::optional<Directory> inner = directoryAt(own + *offset, order))
                        readPreview(*inner, 0x0101, 0x0102, order, {own, base, at}, "preview image (CameraSettings)");
            return;
        }
        if (note.startsWith(QByteArrayView("AOC\0", 4)) || note.startsWith(QByteArrayView("PENTAX \0", 8))) {
            const bool aoc = note.startsWith(QByteArrayView("AOC\0", 4));
            const bool order = orderAt(at + (aoc ? 4 : 8), little);
            if (const std::optional<Directory> directory = directoryAt(at + (aoc ? 6 : 10), order))
                readPreview(*directory, 0x0004, 0x0003, order, aoc ? QList<qint64>{base, at} : QList<qint64>{at, base},
                            "preview image (Pentax)");
            return;
        }
        if (note.startsWith("IIII") || note.startsWith("MMMM")) {
            readPhaseOne(at, length);
            return;
        }
        if (m_make.startsWith("SAMSUNG")) {
            // Its offsets count from the TIFF header or from the note, as the model has it.
            const std::optional<Directory> directory = directoryAt(at, little);
            const Entry *previewIfd = directory ? directory->find(0x0035) : nullptr;
            if (!previewIfd)
                return;
            for (const qint64 from : {base, at}) {
                const std::optional<quint32> offset = u32(previewIfd->field, little);
                if (const std::optional<Directory> inner = offset ? directoryAt(from + *offset, little) : std::nullopt) {
                    readPreview(*inner, 0x0201, 0x0202, little, {from}, "preview image (PreviewIFD)");
                    return;
                }
            }
            return;
        }
        if (m_make.startsWith("MINOLTA") || m_make.startsWith("KONICA MINOLTA")) {
            if (const std::optional<Directory> directory = directoryAt(at, little))
                readPreview(*directory, 0x0088, 0x0089, little, {base, at}, "preview image (Minolta)");
        }
    }

    // A Phase One note (an IIQ's): a directory of 16-byte entries whose RawData value is the raw
    // image, inside the note.
    void readPhaseOne(qint64 at, qint64 length)
    {
        const QByteArrayView note = QByteArrayView(m_file).sliced(at, length);
        if (length < 16 || !(note.sliced(0, 4) == "IIII" || note.sliced(0, 4) == "MMMM") ||
            !(note.sliced(5, 3) == "waR" || note.sliced(4, 3) == "Raw"))
            return;
        const bool little = note.startsWith("IIII");
        const qint64 start = *u32(at + 8, little);
        if (start > length - 8)
            return;
        const quint32 count = *u32(at + start, little);
        if (count > 300 || (length - start - 8) / 16 < qint64(count) || !spend(count))
            return;
        for (quint32 i = 0; i < count; ++i) {
            const qint64 entry = at + start + 8 + 16 * qint64(i);
            if (*u32(entry, little) != 0x010f)
                continue;
            const quint32 size = *u32(entry + 8, little);
            const quint32 offset = *u32(entry + 12, little);
            if (size > 4 && offset <= length && size <= length - offset)
                add("raw data", {{at + offset, size}});
            return;
        }
    }

    // A TIFF structure whose header stands at `base`: its chain of directories and what they
    // point at.
    bool readTiff(qint64 base, Kind kind)
    {
        const QByteArrayView order = within(base, 8) ? QByteArrayView(m_file).sliced(base, 2) : QByteArrayView();
        if (order != "II" && order != "MM")
            return false;
        const bool little = order == "II";
        std::optional<quint32> offset = u32(base + 4, little);
        if (!offset)
            return false;
        for (int index = 0; *offset != 0; ++index) {
            quint32 next = 0;
            if (!readImageDirectory(base, base + *offset, little, "IFD" + QByteArray::number(index), 0, kind, &next))
                return false;
            offset = next;
        }
        return !exhausted;
    }

    // A Fujifilm RAF: a header of big-endian pointers to its JPEG, its directory and its raw data
    // (a TIFF of the maker's for some models), and to a second pair for others. A writer rewrites the
    // JPEG and moves the rest as it stands.
    bool readRaf()
    {
        const std::optional<quint32> jpegAt = u32(84, false), jpegLength = u32(88, false);
        if (!jpegAt || !jpegLength || !within(*jpegAt, *jpegLength))
            return false;
        add("preview image", pictureAt(*jpegAt, *jpegLength));
        const struct
        {
            qint64 field;
            const char *name;
        } blocks[] = {{0x5c, "RAF directory"}, {0x64, "raw data"}, {0x78, "RAF directory 2"}, {0x80, "raw data 2"}};
        for (const auto &block : blocks) {
            if (block.field >= *jpegAt)
                break;
            const std::optional<quint32> at = u32(block.field, false), length = u32(block.field + 4, false);
            if (!at || !length)
                return false;
            if (*at == 0)
                continue;
            if (!within(*at, *length))
                return false;
            add(block.name, {{*at, *length}});
        }
        return true;
    }

    // A Minolta MRW: blocks (the picture's dimensions, a TIFF, the white balance, the image's
    // settings, padding) within the first, then the raw data to the end of the file.
    bool readMrw()
    {
        const std::optional<quint32> length = u32(4, false);
        if (!length || !within(8, *length))
            return false;
        const qint64 data = 8 + qint64(*length);
        qint64 at = 8;
        while (at < data) {
            const std::optional<quint32> blockLength = u32(at + 4, false);
            if (!blockLength || *blockLength > data - at - 8 || !spend(1))
                return false;
            const QByteArray name = m_file.mid(at + 1, 3);
            if (name == "TTW") {
                if (*blockLength < 8 || !readTiff(at + 8, Kind::Tiff))
                    return false;
            } else if (name != "PAD") {
                // A writer pads a block it writes anew to four bytes with NULs: the block is its
                // bytes up to the last that is not one.
                qint64 kept = *blockLength;
                while (kept > 0 && m_file.at(at + 8 + kept - 1) == '\0')
                    --kept;
                add("block " + name, {{at + 8, kept}});
            }
            at += 8 + *blockLength;
        }
        add("raw data", {{data, m_size - data}});
        return true;
    }

private:
    const QByteArray &m_file;
    const qint64 m_size;
    qint64 m_budget;
    int m_directories = 0;
    QSet<qint64> m_visited;
    QSet<QByteArray> m_names;
    QByteArray m_make;
};

// The kind of TIFF structure a file's first bytes name: a TIFF or a raw built on it (II*\0, MM\0*),
// an Olympus ORF (IIRO, IIRS, MMOR), a Panasonic RW2 (IIU\0).
std::optional<Kind> tiffKind(QByteArrayView start)
{
    if (start.size() < 8)
        return std::nullopt;
    const QByteArrayView head = start.first(4);
    if (head == QByteArrayView("II*\0", 4) || head == QByteArrayView("MM\0*", 4) || head == "IIRO" || head == "IIRS" ||
        head == "MMOR")
        return Kind::Tiff;
    if (head == QByteArrayView("IIU\0", 4))
        return Kind::Panasonic;
    return std::nullopt;
}

} // namespace

QByteArrayList makerNotePictures()
{
    return {"preview image (PreviewIFD)", "preview image (Olympus)", "preview image (CameraSettings)",
            "preview image (Pentax)", "preview image (Minolta)"};
}

bool isOfAKind(QByteArrayView start)
{
    return tiffKind(start).has_value() || start.startsWith(kRafSignature) || start.startsWith(kMrwSignature);
}

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    Reader reader(file);
    bool read = false;
    if (const std::optional<Kind> kind = tiffKind(file))
        read = reader.readTiff(0, *kind);
    else if (file.startsWith(kRafSignature))
        read = file.size() >= 0x94 && reader.readRaf();
    else if (file.startsWith(kMrwSignature))
        read = reader.readMrw();
    else
        return QList<Region>();
    if (!read || reader.exhausted)
        return std::nullopt;
    return reader.regions;
}

} // namespace MCTiffContent

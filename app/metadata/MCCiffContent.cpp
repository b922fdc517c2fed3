#include "app/metadata/MCCiffContent.h"

#include "app/metadata/MCJpegContent.h"

#include <QHash>
#include <QSet>

namespace MCCiffContent {

namespace {

using MCPhotoContent::Extent;
using MCPhotoContent::Region;

// Heaps nested deeper than any camera nests them (a CRW's go three deep).
constexpr int kDeepestNesting = 8;

const QByteArrayView kSignature("HEAPCCDR");

// Reads the regions of one file: every heap once, every entry and the bytes of every record read
// as content counted against a budget of twice the file's size (no camera lays one record over
// another).
class Reader
{
public:
    Reader(const QByteArray &file, bool little) : m_file(file), m_size(file.size()), m_little(little), m_budget(2 * file.size() + 4096) {}

    QList<Region> regions;

    bool within(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= m_size && length <= m_size - at; }

    // A number of the file's byte order at `at`, which lies within the file.
    quint32 number(qint64 at, int size) const
    {
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value |= quint32(quint8(m_file.at(at + i))) << 8 * (m_little ? i : size - 1 - i);
        return value;
    }

    // Reads the heap of `length` bytes at `start` and the heaps in it; `firstValue` takes the
    // lowest place a value of its own stands at, or its directory's where that comes first.
    bool readHeap(qint64 start, qint64 length, int depth, qint64 *firstValue = nullptr)
    {
        if (depth > kDeepestNesting || length < 4 || !within(start, length) || !spend(1))
            return false;
        const qint64 directory = start + number(start + length - 4, 4);
        if (!within(directory, 2) || m_directories.contains(directory))
            return false;
        m_directories.insert(directory);
        const quint32 count = number(directory, 2);
        if (!within(directory + 2, 10 * qint64(count)) || !spend(count))
            return false;
        if (firstValue)
            *firstValue = std::min(*firstValue, directory);
        for (quint32 i = 0; i < count; ++i) {
            const qint64 entry = directory + 2 + 10 * qint64(i);
            const quint32 tag = number(entry, 2);
            // The location bits: 0 for a value in the heap, 0x4000 for one in the entry itself.
            if (tag & 0x8000)
                return false;
            if (tag & 0x4000)
                continue;
            const qint64 size = number(entry + 2, 4), at = start + number(entry + 6, 4);
            if (!within(at, size))
                return false;
            if (firstValue && size > 0)
                *firstValue = std::min(*firstValue, at);
            const quint32 format = tag & 0x3800;
            if (format == 0x2800 || format == 0x3000) {
                if (!readHeap(at, size, depth + 1))
                    return false;
                continue;
            }
            const quint32 id = tag & 0x3fff;
            if ((id == 0x2005 || id == 0x2007 || id == 0x2008) && !spend(size))
                return false;
            switch (id) {
            case 0x2005:
                add("raw data", {{at, size}});
                break;
            case 0x2007:
                add("JpgFromRaw", MCJpegContent::embeddedPicture(m_file, at, size));
                break;
            case 0x2008:
                add("thumbnail image", MCJpegContent::embeddedPicture(m_file, at, size));
                break;
            default:
                break;
            }
        }
        return true;
    }

    // A region of its own name: a name read again takes a number ("raw data (2)"). `at` puts it
    // there in the list.
    void add(const QByteArray &name, const QList<Extent> &extents, qsizetype at = -1)
    {
        if (extents.isEmpty() || extents.first().length == 0)
            return;
        const int n = ++m_times[name];
        regions.insert(at < 0 ? regions.size() : at, {n == 1 ? name : name + " (" + QByteArray::number(n) + ')', extents});
    }

private:
    bool spend(qint64 reads)
    {
        m_budget -= std::max<qint64>(reads, 1);
        return m_budget >= 0;
    }

    const QByteArray &m_file;
    const qint64 m_size;
    const bool m_little;
    qint64 m_budget;
    QSet<qint64> m_directories;
    QHash<QByteArray, int> m_times;
};

} // namespace

bool isOfAKind(QByteArrayView start)
{
    return start.size() >= 14 && (start.first(2) == "II" || start.first(2) == "MM") && start.sliced(6, 8) == kSignature;
}

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    if (!isOfAKind(file))
        return QList<Region>();
    Reader reader(file, file.startsWith("II"));
    // The root heap runs from the end of the header to the end of the file.
    const qint64 root = reader.number(2, 4);
    qint64 firstValue = file.size();
    if (root > file.size() || !reader.readHeap(root, file.size() - root, 0, &firstValue))
        return std::nullopt;
    reader.add("raw data (outside the records)", {{root, firstValue - root}}, 0);
    return reader.regions;
}

} // namespace MCCiffContent

#include "app/metadata/MCCiffContent.h"

#include "app/metadata/MCJpegContent.h"
#include "platform/imageio/MCRawRecords.h"

#include <QHash>

namespace MCCiffContent {

namespace {

using MCPhotoContent::Extent;
using MCPhotoContent::Region;

// The regions of a CRW's records, a name read again taking a number ("raw data (2)").
class Regions
{
public:
    QList<Region> list;

    // `at` puts the region there in the list.
    void add(const QByteArray &name, const QList<Extent> &extents, qsizetype at = -1)
    {
        if (extents.isEmpty() || extents.first().length == 0)
            return;
        const int n = ++m_times[name];
        list.insert(at < 0 ? list.size() : at, {n == 1 ? name : name + " (" + QByteArray::number(n) + ')', extents});
    }

private:
    QHash<QByteArray, int> m_times;
};

} // namespace

bool isOfAKind(QByteArrayView start) { return platform::isCiff(start); }

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    if (!isOfAKind(file))
        return QList<Region>();
    const std::optional<platform::CiffLayout> layout = platform::ciffLayout(file);
    if (!layout || !layout->complete)
        return std::nullopt;
    Regions regions;
    // The bytes read as content, against a budget of twice the file's (no camera lays one record
    // over another).
    qint64 budget = 2 * qint64(file.size()) + 4096;
    // The lowest place a value of the root heap, or its directory, stands at.
    qint64 firstValue = layout->rootDirectory;
    for (const platform::CiffRecord &record : layout->records) {
        if (record.depth == 0 && record.length > 0)
            firstValue = std::min(firstValue, record.at);
        const quint16 format = record.tag & 0x3800;
        if (format == 0x2800 || format == 0x3000)
            continue; // a heap of its own, whose records follow
        const char *name = nullptr;
        switch (record.tag & 0x3fff) {
        case 0x2005:
            name = "raw data";
            break;
        case 0x2007:
            name = "JpgFromRaw";
            break;
        case 0x2008:
            name = "thumbnail image";
            break;
        default:
            continue;
        }
        budget -= std::max<qint64>(record.length, 1);
        if (budget < 0)
            return std::nullopt;
        if ((record.tag & 0x3fff) == 0x2005)
            regions.add(name, {{record.at, record.length}});
        else
            regions.add(name, MCJpegContent::embeddedPicture(file, record.at, record.length));
    }
    regions.add("raw data (outside the records)", {{layout->root, firstValue - layout->root}}, 0);
    return regions.list;
}

} // namespace MCCiffContent

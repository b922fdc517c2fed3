#include "app/metadata/MCX3fContent.h"

#include "app/metadata/MCJpegContent.h"
#include "platform/imageio/MCRawRecords.h"

#include <QHash>
#include <QtEndian>

namespace MCX3fContent {

namespace {

using MCPhotoContent::Extent;
using MCPhotoContent::Region;

// An image section's header: "SECi", its version, the image's kind, its format, its columns, rows
// and row length, each a little-endian number of four bytes.
constexpr qint64 kImageHeader = 28;

// What an image section holds, by the kind its header names.
QByteArray imageName(quint32 kind)
{
    switch (kind) {
    case 2:
        return "preview image";
    case 3:
        return "raw data";
    default:
        return "image data";
    }
}

} // namespace

bool isOfAKind(QByteArrayView start) { return platform::isX3f(start); }

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    if (!isOfAKind(file))
        return QList<Region>();
    const std::optional<platform::X3fLayout> layout = platform::x3fLayout(file);
    if (!layout || !layout->complete)
        return std::nullopt;
    // The bytes of the sections read and compared, against a budget of the file's own.
    qint64 budget = 2 * qint64(file.size()) + 4096 - qint64(layout->sections.size());
    QList<Region> regions;
    // A name read again takes a number: "preview image (2)".
    QHash<QByteArray, int> times;
    const auto add = [&](const QByteArray &name, const QList<Extent> &extents) {
        const int n = ++times[name];
        regions.append({n == 1 ? name : name + " (" + QByteArray::number(n) + ')', extents});
    };
    for (const platform::X3fSection &section : layout->sections) {
        const qint64 at = section.at, length = section.length;
        const QByteArray &kind = section.kind;
        if (length == 0 || kind == "PROP")
            continue;
        budget -= length;
        if (budget < 0)
            return std::nullopt;
        if (kind == "CAMF") {
            add("camera data (CAMF)", {{at, length}});
        } else if (kind != "IMA2" && kind != "IMAG") {
            add("section " + kind.toPercentEncoding(), {{at, length}});
        } else if (length < kImageHeader || QByteArrayView(file).sliced(at, 4) != "SECi") {
            add("image data", {{at, length}});
        } else {
            // The header, then the data: a JPEG by its picture.
            QList<Extent> extents{{at, kImageHeader}};
            for (const Extent &extent : MCJpegContent::embeddedPicture(file, at + kImageHeader, length - kImageHeader))
                MCPhotoContent::appendExtent(&extents, extent.offset, extent.length);
            add(imageName(qFromLittleEndian<quint32>(file.constData() + at + 8)), extents);
        }
    }
    return regions;
}

} // namespace MCX3fContent

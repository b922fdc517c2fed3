#include "app/metadata/MCX3fContent.h"

#include "app/metadata/MCJpegContent.h"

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

bool isOfAKind(QByteArrayView start) { return start.startsWith("FOVb"); }

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    if (!isOfAKind(file))
        return QList<Region>();
    const qint64 size = file.size();
    const auto within = [&](qint64 at, qint64 length) { return at >= 0 && length >= 0 && at <= size && length <= size - at; };
    const auto number = [&](qint64 at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    if (size < 12)
        return std::nullopt;
    const qint64 directory = number(size - 4);
    if (!within(directory, 12) || QByteArrayView(file).sliced(directory, 4) != "SECd")
        return std::nullopt;
    const qint64 count = number(directory + 8);
    if (count > (size - directory - 12) / 12)
        return std::nullopt;
    // The bytes of the sections read and compared, against a budget of the file's own.
    qint64 budget = 2 * size + 4096 - count;
    QList<Region> regions;
    // A name read again takes a number: "preview image (2)".
    QHash<QByteArray, int> times;
    const auto add = [&](const QByteArray &name, const QList<Extent> &extents) {
        const int n = ++times[name];
        regions.append({n == 1 ? name : name + " (" + QByteArray::number(n) + ')', extents});
    };
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = directory + 12 + 12 * i;
        const qint64 at = number(entry), length = number(entry + 4);
        const QByteArrayView kind = QByteArrayView(file).sliced(entry + 8, 4);
        if (!within(at, length))
            return std::nullopt;
        if (length == 0 || kind == "PROP")
            continue;
        budget -= length;
        if (budget < 0)
            return std::nullopt;
        if (kind == "CAMF") {
            add("camera data (CAMF)", {{at, length}});
        } else if (kind != "IMA2" && kind != "IMAG") {
            add("section " + kind.toByteArray().toPercentEncoding(), {{at, length}});
        } else if (length < kImageHeader || QByteArrayView(file).sliced(at, 4) != "SECi") {
            add("image data", {{at, length}});
        } else {
            // The header, then the data: a JPEG by its picture.
            QList<Extent> extents{{at, kImageHeader}};
            for (const Extent &extent : MCJpegContent::embeddedPicture(file, at + kImageHeader, length - kImageHeader))
                MCPhotoContent::appendExtent(&extents, extent.offset, extent.length);
            add(imageName(number(at + 8)), extents);
        }
    }
    return regions;
}

} // namespace MCX3fContent

#include "app/metadata/MCPhotoContent.h"

#include "app/metadata/MCHeifContent.h"
#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCPngContent.h"

namespace MCPhotoContent {

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    if (file.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return MCJpegContent::regionsOf(file);
    if (file.size() >= 12 && file.mid(4, 4) == "ftyp")
        return MCHeifContent::regionsOf(file);
    if (file.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return MCPngContent::regionsOf(file);
    return QList<Region>();
}

bool isMetadata(const Region &region)
{
    return region.name.startsWith("item ") && (region.name.endsWith(" (Exif)") || region.name.endsWith(" (mime)"));
}

QByteArray bytesOf(const QByteArray &file, const Region &region)
{
    QByteArray bytes;
    for (const Extent &extent : region.extents)
        if (extent.offset >= 0 && extent.length >= 0 && extent.offset <= file.size() &&
            extent.length <= file.size() - extent.offset)
            bytes += QByteArrayView(file).sliced(extent.offset, extent.length);
    return bytes;
}

std::optional<QByteArrayList> changedRegions(const QByteArray &before, const QByteArray &after, const QByteArrayList &mayChange)
{
    const std::optional<QList<Region>> old = regionsOf(before);
    const std::optional<QList<Region>> now = regionsOf(after);
    if (!old || !now)
        return std::nullopt;
    QByteArrayList changed;
    for (const Region &region : *old) {
        if (mayChange.contains(region.name))
            continue;
        const auto match = std::find_if(now->begin(), now->end(), [&](const Region &p) { return p.name == region.name; });
        if (match == now->end() || bytesOf(after, *match) != bytesOf(before, region))
            changed << region.name;
    }
    return changed;
}

} // namespace MCPhotoContent

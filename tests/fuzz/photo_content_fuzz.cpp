// Feeds arbitrary bytes to the reading of a photo's content regions and to the laying out of a
// HEIF motion photo with its clip last: every read stays within the bytes, and a file laid out
// reads every region as before.
#include "app/metadata/MCPhotoContent.h"
#include "app/metadata/MCMotionPhotoDirectory.h"
#include "app/metadata/MCMotionPhotoLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QList<MCPhotoContent::Region>> regions = MCPhotoContent::regionsOf(bytes);
    if (regions)
        for (const MCPhotoContent::Region &region : *regions)
            for (const MCPhotoContent::Extent &extent : region.extents)
                if (extent.offset < 0 || extent.length < 0 || extent.offset + extent.length > bytes.size())
                    std::abort();
    const QByteArrayList types = {"mpvd", "sefd"};
    const QByteArray laid = MCMotionPhotoLayout::withClipLast(bytes, types);
    if (!laid.isEmpty()) {
        const QByteArrayList behind = {"box sefd"};
        const std::optional<QByteArrayList> changed = MCPhotoContent::changedRegions(bytes, laid, behind);
        if (!changed || !changed->isEmpty())
            std::abort();
    }
    MCMotionPhotoLayout::clipLastChecked(bytes, bytes, true);
    QString message;
    MCMotionPhotoDirectory::madeTrue(bytes, bytes.left(bytes.size() / 2) + bytes, &message);
    return 0;
}

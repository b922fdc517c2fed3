// Feeds arbitrary bytes to the reading of a photo's content regions (a JPEG's, a PNG's, an ISO base
// media file's items and tracks' samples, a TIFF's or a raw's pictures, a RAF's and an MRW's blocks,
// a CRW's records through its heaps, an X3F's sections) and their check, to the reading of a
// movie's dates (its headers', a CR3's timestamps in its samples), to the laying out of a HEIF
// motion photo with its clip last, and to the pointers of a JPEG's MPF index: every read stays
// within the bytes, a file laid out reads every region as before, and every pointer written again
// lies within the file.
#include "app/metadata/MCContentCheck.h"
#include "app/metadata/MCIsoMediaContent.h"
#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCPhotoContent.h"
#include "app/metadata/MCMotionPhotoDirectory.h"
#include "app/metadata/MCMotionPhotoLayout.h"

#include <algorithm>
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
    if (const std::optional<QList<MCIsoMediaContent::MovieDate>> dates = MCIsoMediaContent::movieDatesOf(bytes))
        for (const MCIsoMediaContent::MovieDate &date : *dates)
            if (date.at < 0 || date.size <= 0 || date.at + date.size > bytes.size())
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
    // The same file with a segment's worth of bytes more after its first ones, as an edit that
    // resized a segment would leave it.
    const QByteArray grown = bytes.left(bytes.size() / 3) + QByteArray(bytes.size() % 97 + 1, '\x20') + bytes.mid(bytes.size() / 3);
    // A file compared with itself keeps every region; compared with the grown one, every region is
    // read through its own pointers within the bytes.
    if (regions && !MCContentCheck::changedContent(bytes, bytes, MCPhotoContent::EditScope()).isEmpty())
        std::abort();
    MCContentCheck::changedContent(bytes, grown, MCPhotoContent::EditScope());
    if (const std::optional<QList<MCJpegContent::PointerFix>> fixes = MCJpegContent::mpfPointerFixes(bytes, grown))
        for (const MCJpegContent::PointerFix &fix : *fixes)
            if (fix.at < 0 || fix.at + fix.value.size() > grown.size() || fix.value.size() != 4)
                std::abort();
    MCJpegContent::pointsAtFurtherImages(bytes);
    // An image the index points at, replaced by a shorter one, is found again where it was put.
    for (qsizetype entry = 1; entry < std::min<qsizetype>(MCJpegContent::mpfEntryCount(bytes), 4); ++entry)
        if (const std::optional<QByteArray> image = MCJpegContent::mpfImage(bytes, entry); image && image->size() > 1)
            if (const std::optional<QByteArray> replaced = MCJpegContent::withMpfImage(bytes, entry, image->chopped(1));
                replaced && MCJpegContent::mpfImage(*replaced, entry) != image->chopped(1))
                std::abort();
    QString message;
    MCMotionPhotoDirectory::madeTrue(bytes, bytes.left(bytes.size() / 2) + bytes, &message);
    return 0;
}

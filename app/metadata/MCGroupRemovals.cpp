#include "app/metadata/MCGroupRemovals.h"

#include <algorithm>

namespace MCGroupRemovals {

namespace {

// The MPF image types of the "large thumbnail" kinds (VGA, full HD, 4K, 8K and 16K equivalents).
bool isLargeThumbnail(const TagInfo &tag)
{
    bool ok = false;
    const qint64 type = tag.num.trimmed().toLongLong(&ok);
    if (ok && type >= 0x010001 && type <= 0x010005)
        return true;
    return tag.value.startsWith("Large Thumbnail");
}

// An image the MPF segment indexes beside the main one.
bool isFurtherMpfImage(const TagInfo &tag)
{
    return tag.group[0] == "MPF" && tag.name == "MPImageType" && tag.group[1] != "MPImage1";
}

bool isRemoval(const MCMetadataWritePlan::Change &change)
{
    return change.values.isEmpty() || (change.values.size() == 1 && change.values.first().isEmpty());
}

} // namespace

bool inTrailer(const TagInfo &tag) { return tag.path.startsWith("Trailer") || tag.path.contains("-Trailer"); }

QList<TagInfo> withoutTrailers(const QList<TagInfo> &tags)
{
    QList<TagInfo> kept;
    for (const TagInfo &tag : tags)
        if (!inTrailer(tag))
            kept << tag;
    return kept;
}

bool holdsFurtherImages(const QList<TagInfo> &before)
{
    return std::any_of(before.begin(), before.end(), isFurtherMpfImage);
}

bool onlyPreviewImages(const QList<TagInfo> &before)
{
    return std::none_of(before.begin(), before.end(), [](const TagInfo &tag) {
        // An MPF image beside the main one that is no preview: a second view, a panorama's part.
        if (isFurtherMpfImage(tag))
            return !isLargeThumbnail(tag);
        // A trailer's picture or video (a depth map, a motion photo's clip).
        return inTrailer(tag) && tag.value.startsWith("(Binary data");
    });
}

QByteArray lines(const QList<TagInfo> &before, bool trailerHolds, bool previewsHold)
{
    if ((!trailerHolds && !previewsHold) || !onlyPreviewImages(before))
        return {};
    // The previews' data stand behind the main picture, where the tool counts them among the
    // trailers: the index goes with them, and with a trailer's removal, which takes them too.
    QByteArray lines = "-Trailer:all=\n";
    if (holdsFurtherImages(before))
        lines += "-MPF:all=\n";
    return lines;
}

bool makerNoteGoesFirst(const QList<MCMetadataWritePlan::Change> &changes, const QList<TagInfo> &before)
{
    auto removes = [&](const char *name) {
        return std::any_of(changes.begin(), changes.end(), [&](const MCMetadataWritePlan::Change &change) {
            return isRemoval(change) && change.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    // The text notes the tool knows by the make alone are JVC's and Ricoh's: any other note it
    // knows by its own header, or keeps as a note of an unknown make that the removal still takes.
    const bool holdsNote = std::any_of(before.begin(), before.end(), [](const TagInfo &tag) {
        return tag.group[0] == "MakerNotes" && !inTrailer(tag) && (tag.group[1] == "JVC" || tag.group[1] == "Ricoh");
    });
    return holdsNote && removes("MakerNotes:all") && removes("Make");
}

} // namespace MCGroupRemovals

#include "app/metadata/MCPhotoContent.h"

#include "app/metadata/MCCiffContent.h"
#include "app/metadata/MCIsoMediaContent.h"
#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCPngContent.h"
#include "app/metadata/MCTiffContent.h"
#include "app/metadata/MCX3fContent.h"

#include <QSet>

#include <algorithm>

#include <functional>

namespace MCPhotoContent {

std::optional<QList<Region>> regionsOf(const QByteArray &file)
{
    if (file.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return MCJpegContent::regionsOf(file);
    if (file.size() >= 12 && file.mid(4, 4) == "ftyp")
        return MCIsoMediaContent::regionsOf(file);
    if (file.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return MCPngContent::regionsOf(file);
    // A CRW's header may begin as a TIFF's does ("II*\0" where it is 42 bytes long).
    if (MCCiffContent::isOfAKind(file))
        return MCCiffContent::regionsOf(file);
    if (MCTiffContent::isOfAKind(file))
        return MCTiffContent::regionsOf(file);
    if (MCX3fContent::isOfAKind(file))
        return MCX3fContent::regionsOf(file);
    return QList<Region>();
}

void appendExtent(QList<Extent> *extents, qint64 offset, qint64 length)
{
    if (length <= 0)
        return;
    if (!extents->isEmpty() && extents->last().offset + extents->last().length == offset)
        extents->last().length += length;
    else
        extents->append({offset, length});
}

QHash<QByteArray, qsizetype> byName(const QList<Region> &regions)
{
    QHash<QByteArray, qsizetype> index;
    index.reserve(regions.size());
    for (qsizetype i = 0; i < regions.size(); ++i)
        index.insert(regions.at(i).name, i);
    return index;
}

namespace {

// The stretches of `region` that lie within `file`, in order.
QList<QByteArrayView> piecesOf(const QByteArray &file, const Region &region)
{
    QList<QByteArrayView> pieces;
    for (const Extent &extent : region.extents)
        if (extent.offset >= 0 && extent.length > 0 && extent.offset <= file.size() &&
            extent.length <= file.size() - extent.offset)
            pieces.append(QByteArrayView(file).sliced(extent.offset, extent.length));
    return pieces;
}

// Whether two lists of stretches hold the same bytes, compared piece against piece in place: a
// track's samples or a clip may be most of the file, and are not copied to be compared.
bool samePieces(const QList<QByteArrayView> &one, const QList<QByteArrayView> &other)
{
    qsizetype i = 0, j = 0, at = 0, otherAt = 0;
    while (i < one.size() && j < other.size()) {
        const qsizetype length = std::min(one.at(i).size() - at, other.at(j).size() - otherAt);
        if (one.at(i).sliced(at, length) != other.at(j).sliced(otherAt, length))
            return false;
        at += length;
        otherAt += length;
        if (at == one.at(i).size())
            ++i, at = 0;
        if (otherAt == other.at(j).size())
            ++j, otherAt = 0;
    }
    return i == one.size() && j == other.size();
}

} // namespace

QByteArray bytesOf(const QByteArray &file, const Region &region)
{
    QByteArray bytes;
    for (const QByteArrayView piece : piecesOf(file, region))
        bytes += piece;
    return bytes;
}

bool sameBytes(const QByteArray &before, const Region &held, const QByteArray &after, const Region &kept,
               QHash<QByteArray, bool> *compared)
{
    QByteArray key;
    for (const QList<Extent> *extents : {&held.extents, &kept.extents}) {
        for (const Extent &extent : *extents)
            key += QByteArray::number(extent.offset) + '+' + QByteArray::number(extent.length) + ',';
        key += '|';
    }
    const auto known = compared->constFind(key);
    if (known != compared->constEnd())
        return *known;
    const bool same = samePieces(piecesOf(before, held), piecesOf(after, kept));
    compared->insert(key, same);
    return same;
}

namespace {

QByteArrayList compared(const QByteArray &before, const QList<Region> &old, const QByteArray &after,
                        const std::optional<QList<Region>> &now, const QByteArrayList &mayChange,
                        const std::function<bool(const Region &)> &isTheEdits)
{
    const QHash<QByteArray, qsizetype> written = now ? byName(*now) : QHash<QByteArray, qsizetype>();
    const QSet<QByteArray> mayNotCompare(mayChange.begin(), mayChange.end());
    QHash<QByteArray, bool> compared;
    QByteArrayList changed;
    for (const Region &region : old) {
        if (mayNotCompare.contains(region.name) || region.extents.isEmpty() || isTheEdits(region))
            continue;
        const qsizetype match = written.value(region.name, -1);
        if (match < 0 && now && region.held == Held::Carried)
            continue;
        if (match < 0 || !sameBytes(before, region, after, now->at(match), &compared))
            changed << region.name;
    }
    return changed;
}

} // namespace

std::optional<QByteArrayList> changedRegions(const QByteArray &before, const QByteArray &after, const QByteArrayList &mayChange)
{
    const std::optional<QList<Region>> old = regionsOf(before);
    const std::optional<QList<Region>> now = regionsOf(after);
    if (!old || !now)
        return std::nullopt;
    return compared(before, *old, after, now, mayChange, [](const Region &) { return false; });
}

QByteArrayList changedRegions(const QByteArray &before, const QList<Region> &old, const QByteArray &after,
                              const std::optional<QList<Region>> &now, const EditScope &scope)
{
    return compared(before, old, after, now, scope.mayChange, [&](const Region &region) {
        return region.held == Held::Metadata || (region.held == Held::Dates && scope.writesDates);
    });
}

} // namespace MCPhotoContent

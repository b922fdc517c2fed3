#include "app/metadata/MCContentPieces.h"

#include "app/metadata/MCHeifContent.h"
#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCPngContent.h"

namespace MCContentPieces {

std::optional<QList<Piece>> piecesOf(const QByteArray &file)
{
    if (file.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return MCJpegContent::piecesOf(file);
    if (file.size() >= 12 && file.mid(4, 4) == "ftyp")
        return MCHeifContent::piecesOf(file);
    if (file.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return MCPngContent::piecesOf(file);
    return QList<Piece>();
}

bool isMetadata(const Piece &piece)
{
    return piece.name.startsWith("item ") && (piece.name.endsWith(" (Exif)") || piece.name.endsWith(" (mime)"));
}

QByteArray bytesOf(const QByteArray &file, const Piece &piece)
{
    QByteArray bytes;
    for (const Extent &extent : piece.extents)
        if (extent.offset >= 0 && extent.length >= 0 && extent.offset <= file.size() &&
            extent.length <= file.size() - extent.offset)
            bytes += QByteArrayView(file).sliced(extent.offset, extent.length);
    return bytes;
}

std::optional<QByteArrayList> changedPieces(const QByteArray &before, const QByteArray &after, const QByteArrayList &mayChange)
{
    const std::optional<QList<Piece>> old = piecesOf(before);
    const std::optional<QList<Piece>> now = piecesOf(after);
    if (!old || !now)
        return std::nullopt;
    QByteArrayList changed;
    for (const Piece &piece : *old) {
        if (mayChange.contains(piece.name))
            continue;
        const auto match = std::find_if(now->begin(), now->end(), [&](const Piece &p) { return p.name == piece.name; });
        if (match == now->end() || bytesOf(after, *match) != bytesOf(before, piece))
            changed << piece.name;
    }
    return changed;
}

} // namespace MCContentPieces

#include "app/metadata/MCHeifContent.h"

namespace MCHeifContent {

std::optional<QList<MCContentPieces::Piece>> piecesOf(const QByteArray &file)
{
    Q_UNUSED(file);
    return QList<MCContentPieces::Piece>();
}

} // namespace MCHeifContent

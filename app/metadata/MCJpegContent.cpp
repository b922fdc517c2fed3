#include "app/metadata/MCJpegContent.h"

namespace MCJpegContent {

std::optional<QList<MCContentPieces::Piece>> piecesOf(const QByteArray &file)
{
    Q_UNUSED(file);
    return QList<MCContentPieces::Piece>();
}

} // namespace MCJpegContent

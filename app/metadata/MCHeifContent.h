#pragma once

// The content pieces of a HEIF's items through the item locations box (see MCContentPieces).
#include "app/metadata/MCContentPieces.h"

namespace MCHeifContent {

std::optional<QList<MCContentPieces::Piece>> piecesOf(const QByteArray &file);

} // namespace MCHeifContent

#pragma once

// The content pieces of a JPEG's picture and what follows it: a phone's trailer blocks and their index, a clip (see MCContentPieces).
#include "app/metadata/MCContentPieces.h"

namespace MCJpegContent {

std::optional<QList<MCContentPieces::Piece>> piecesOf(const QByteArray &file);

} // namespace MCJpegContent

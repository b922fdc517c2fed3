#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace platform {

// The metadata of a PDF document as a property dictionary, as readImageMetadata() reads a
// photo's: what its XMP packet holds (the last one, which an incremental update that changed
// it appended), with the keywords of every place the document keeps them: the XMP's dc:subject
// and pdf:Keywords, and the document information's /Keywords (one text, the keywords separated
// by commas or semicolons). An object compressed into a stream is not read. Empty for data
// that is no PDF or holds none of these.
QVariantMap readPdfMetadata(const QByteArray &pdf);

} // namespace platform

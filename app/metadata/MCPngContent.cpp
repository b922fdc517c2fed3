#include "app/metadata/MCPngContent.h"

#include <QtEndian>

namespace MCPngContent {

namespace {

// The chunks that make the picture: what a viewer draws, and nothing an edit of the metadata
// writes.
bool makesThePicture(QByteArrayView type)
{
    return type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "acTL" || type == "fcTL" ||
           type == "fdAT";
}

} // namespace

std::optional<QList<MCPhotoContent::Region>> regionsOf(const QByteArray &file)
{
    static const QByteArrayView signature("\x89PNG\r\n\x1a\n", 8);
    if (!file.startsWith(signature))
        return QList<MCPhotoContent::Region>();
    MCPhotoContent::Region picture{"picture", {}};
    bool ended = false, hasData = false;
    qint64 at = signature.size();
    while (!ended) {
        // Length, type, data, CRC: 12 bytes besides the data.
        if (file.size() - at < 12)
            return std::nullopt;
        const qint64 length = qFromBigEndian<quint32>(file.constData() + at);
        if (length > file.size() - at - 12)
            return std::nullopt;
        const QByteArrayView type = QByteArrayView(file).sliced(at + 4, 4);
        if (makesThePicture(type)) {
            // The type goes with the data: a chunk made another kind is another picture.
            picture.extents.append({at + 4, length + 4});
            hasData = hasData || type == "IDAT";
        }
        ended = type == "IEND";
        at += length + 12;
    }
    if (!hasData)
        return std::nullopt;
    return QList<MCPhotoContent::Region>{picture};
}

} // namespace MCPngContent

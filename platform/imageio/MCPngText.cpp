#include "platform/imageio/MCPngText.h"

#include "platform/imageio/MCMetadataBlocks.h"

namespace platform {

QByteArray pngWithoutTextChunks(const QByteArray &png, const std::function<bool(QByteArrayView keyword)> &removes)
{
    QByteArray kept = png.left(8); // the signature
    qsizetype end = -1; // where the end chunk ends
    bool removed = false;
    forEachPngChunk(png, [&](qsizetype at, QByteArrayView kind, QByteArrayView data) {
        const qsizetype next = at + 12 + data.size(); // length, type, data and check sum
        if (kind == "IEND")
            end = next;
        if (kind == "tEXt" || kind == "zTXt" || kind == "iTXt") {
            const qsizetype nul = data.indexOf('\0');
            if (removes(nul < 0 ? data : data.first(nul))) {
                removed = true;
                return true;
            }
        }
        kept += QByteArrayView(png).sliced(at, next - at);
        return true;
    });
    if (end < 0 || !removed)
        return {};
    return kept + png.mid(end); // whatever follows the image stays too
}

} // namespace platform

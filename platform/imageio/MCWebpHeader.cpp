#include "platform/imageio/MCWebpHeader.h"

#include <QtEndian>

namespace platform {

namespace {

constexpr quint8 kAlphaFlag = 0x10; // of the VP8X flags byte
constexpr qsizetype kRiffHeader = 12; // "RIFF", the size, "WEBP"
constexpr qsizetype kChunkHeader = 8; // the chunk's name and its size

// Calls `visit(name, offset of the payload, payload size)` for each chunk; false when the
// bytes are no RIFF WebP or a chunk runs past their end.
template <typename Visit> bool walkChunks(QByteArrayView bytes, Visit visit)
{
    if (bytes.size() < kRiffHeader || bytes.first(4) != "RIFF" || bytes.sliced(8, 4) != "WEBP")
        return false;
    // The RIFF size may claim less than the file holds (bytes after it are no chunk of the
    // picture), never more.
    const qsizetype end = std::min<qsizetype>(bytes.size(), qsizetype(qFromLittleEndian<quint32>(bytes.data() + 4)) + 8);
    qsizetype at = kRiffHeader;
    while (at + kChunkHeader <= end) {
        const quint32 size = qFromLittleEndian<quint32>(bytes.data() + at + 4);
        if (size > quint32(end - at - kChunkHeader))
            return false;
        visit(bytes.sliced(at, 4), at + kChunkHeader, qsizetype(size));
        at += kChunkHeader + qsizetype(size) + qsizetype(size & 1);
    }
    return true;
}

} // namespace

std::optional<WebpAlpha> webpAlpha(QByteArrayView bytes)
{
    WebpAlpha alpha;
    bool picture = false;
    const bool walked = walkChunks(bytes, [&](QByteArrayView name, qsizetype at, qsizetype size) {
        if (name == "VP8X" && size >= 10) {
            alpha.extended = true;
            alpha.flagged = (quint8(bytes.at(at)) & kAlphaFlag) != 0;
        } else if (name == "ALPH") {
            alpha.inBitstream = true;
        } else if (name == "VP8L" && size >= 5 && quint8(bytes.at(at)) == 0x2f) {
            // The signature, then 14 bits of width - 1, 14 of height - 1 and the alpha_is_used bit.
            const quint32 header = qFromLittleEndian<quint32>(bytes.data() + at + 1);
            alpha.inBitstream = alpha.inBitstream || (header >> 28 & 1) != 0;
            picture = true;
        } else if (name == "VP8 " || name == "ANMF") {
            picture = true;
        }
    });
    if (!walked || !picture)
        return std::nullopt;
    return alpha;
}

bool setWebpAlphaFlag(QByteArray &bytes)
{
    const std::optional<WebpAlpha> alpha = webpAlpha(bytes);
    if (!alpha || !alpha->extended || !alpha->inBitstream)
        return false;
    if (alpha->flagged)
        return true;
    qsizetype flags = -1;
    walkChunks(bytes, [&](QByteArrayView name, qsizetype at, qsizetype) {
        if (name == "VP8X" && flags < 0)
            flags = at;
    });
    if (flags < 0)
        return false;
    bytes[flags] = char(quint8(bytes.at(flags)) | kAlphaFlag);
    return true;
}

} // namespace platform

#include "platform/imageio/MCPngText.h"

#include "platform/imageio/MCMetadataBlocks.h"

#include <QtEndian>

#include <algorithm>
#include <optional>
#include <zlib.h>

namespace platform {
namespace {

bool isTextChunk(QByteArrayView kind) { return kind == "tEXt" || kind == "zTXt" || kind == "iTXt"; }

// The most a text chunk may inflate to: far beyond any text a person writes.
constexpr qsizetype kTextLimit = 16 << 20;

std::optional<QByteArray> deflated(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return std::nullopt;
    out.resize(qsizetype(size));
    return out;
}

// One chunk's data read as text; nothing when it is damaged.
std::optional<PngText> readText(QByteArrayView kind, QByteArrayView data)
{
    PngText text;
    text.kind = kind.toByteArray();
    qsizetype at = data.indexOf('\0');
    if (at <= 0)
        return std::nullopt;
    text.keyword = data.first(at).toByteArray();
    ++at;
    if (kind == "zTXt") {
        if (at >= data.size())
            return std::nullopt;
        text.compressed = true;
        ++at; // the compression method
    } else if (kind == "iTXt") {
        if (at + 2 > data.size())
            return std::nullopt;
        text.compressed = data[at] != 0;
        at += 2;
        const qsizetype languageEnd = data.indexOf('\0', at);
        const qsizetype translatedEnd = languageEnd < 0 ? -1 : data.indexOf('\0', languageEnd + 1);
        if (translatedEnd < 0)
            return std::nullopt;
        text.language = data.sliced(at, languageEnd - at).toByteArray();
        text.translatedKeyword = QString::fromUtf8(data.sliced(languageEnd + 1, translatedEnd - languageEnd - 1));
        at = translatedEnd + 1;
    }
    QByteArray bytes = data.sliced(at).toByteArray();
    if (text.compressed) {
        const std::optional<QByteArray> plain = inflatedZlib(bytes, kTextLimit);
        if (!plain)
            return std::nullopt;
        bytes = *plain;
    }
    text.text = kind == "iTXt" ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    return text;
}

bool fitsLatin1(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
}

// The chunk (length, kind, data, check sum) holding `text` in the form of `stored`.
std::optional<QByteArray> textChunk(const PngText &stored, const QString &text)
{
    QByteArray kind = stored.kind;
    if (kind != "iTXt" && !fitsLatin1(text))
        kind = "iTXt";
    QByteArray data = stored.keyword + '\0';
    QByteArray bytes = kind == "iTXt" ? text.toUtf8() : text.toLatin1();
    if (stored.compressed) {
        const std::optional<QByteArray> packed = deflated(bytes);
        if (!packed)
            return std::nullopt;
        bytes = *packed;
    }
    if (kind == "zTXt")
        data += '\0'; // deflate
    else if (kind == "iTXt")
        data += QByteArray(1, stored.compressed ? '\1' : '\0') + '\0' + stored.language + '\0' +
                stored.translatedKeyword.toUtf8() + '\0';
    data += bytes;
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += kind + data;
    const QByteArray checked = kind + data;
    const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(checked.constData()), uInt(checked.size())));
    QByteArray sum(4, '\0');
    qToBigEndian<quint32>(crc, sum.data());
    return chunk + sum;
}

} // namespace

std::optional<QByteArray> inflatedZlib(QByteArrayView stream, qsizetype limit)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data()));
    z.avail_in = uInt(stream.size());
    int status = Z_OK;
    while (status == Z_OK && out.size() < limit) {
        const qsizetype had = out.size();
        out.resize(std::min(limit, had + std::max<qsizetype>(4096, had)));
        z.next_out = reinterpret_cast<Bytef *>(out.data() + had);
        z.avail_out = uInt(out.size() - had);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - qsizetype(z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? std::optional<QByteArray>(out) : std::nullopt;
}

QByteArray pngWithoutTextChunks(const QByteArray &png, const std::function<bool(QByteArrayView keyword)> &removes)
{
    QByteArray kept = png.left(8); // the signature
    qsizetype end = -1; // where the end chunk ends
    bool removed = false;
    forEachPngChunk(png, [&](qsizetype at, QByteArrayView kind, QByteArrayView data) {
        const qsizetype next = at + 12 + data.size(); // length, type, data and check sum
        if (kind == "IEND")
            end = next;
        if (isTextChunk(kind)) {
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

QList<PngText> pngTexts(const QByteArray &png)
{
    QList<PngText> texts;
    forEachPngChunk(png, [&](qsizetype, QByteArrayView kind, QByteArrayView data) {
        if (isTextChunk(kind))
            if (std::optional<PngText> text = readText(kind, data))
                texts.append(*text);
        return true;
    });
    return texts;
}

QByteArray pngWithChangedTexts(const QByteArray &png, const std::function<PngTextChange(const PngText &)> &change)
{
    QByteArray result = png.left(8); // the signature
    qsizetype end = -1;
    bool changed = false;
    bool failed = false;
    forEachPngChunk(png, [&](qsizetype at, QByteArrayView kind, QByteArrayView data) {
        const qsizetype next = at + 12 + data.size();
        if (kind == "IEND")
            end = next;
        if (isTextChunk(kind)) {
            if (const std::optional<PngText> text = readText(kind, data)) {
                const PngTextChange what = change(*text);
                if (what.kind == PngTextChange::Remove) {
                    changed = true;
                    return true;
                }
                if (what.kind == PngTextChange::Replace && what.text != text->text) {
                    const std::optional<QByteArray> chunk = textChunk(*text, what.text);
                    if (!chunk) {
                        failed = true;
                        return false;
                    }
                    result += *chunk;
                    changed = true;
                    return true;
                }
            }
        }
        result += QByteArrayView(png).sliced(at, next - at);
        return true;
    });
    if (failed || end < 0 || !changed)
        return {};
    return result + png.mid(end);
}

} // namespace platform

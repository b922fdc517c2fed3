/*
 * Reads and rewrites the text chunks (tEXt, zTXt, iTXt) of PNG bytes in memory, walking chunks
 * with forEachPngChunk. readText and textChunk decode and encode one chunk's data, inflatedZlib
 * and deflated handle compressed text, and rawProfileBytes decodes a hex raw-profile text. The
 * editing functions rebuild or splice the file and return an empty array when there is nothing to
 * change or the edit cannot be made, so an empty result means the input stands.
 */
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

// A zlib stream at best compression, written into a buffer sized by compressBound and then shrunk
// to what compress2 wrote.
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
    // The keyword runs to the first NUL; no NUL, or a NUL at offset 0 (an empty keyword), makes
    // the chunk unreadable.
    qsizetype at = data.indexOf('\0');
    if (at <= 0)
        return std::nullopt;
    text.keyword = data.first(at).toByteArray();
    ++at;
    if (kind == "zTXt") {
        if (at >= data.size())
            return std::nullopt;
        text.compressed = true;
        // The method byte is skipped unchecked.
        ++at; // the compression method
    } else if (kind == "iTXt") {
        // A compression flag and a method byte come next, then a language tag and a translated
        // keyword, each ended by NUL; if either NUL is missing, the chunk is unreadable.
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
        // kTextLimit is 16 << 20, that is 16,777,216 bytes; text that would inflate past it counts
        // as damaged.
        const std::optional<QByteArray> plain = inflatedZlib(bytes, kTextLimit);
        if (!plain)
            return std::nullopt;
        bytes = *plain;
    }
    // tEXt and zTXt hold Latin-1; only iTXt holds UTF-8.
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
    // The stored form is kept where it can hold the text; a character beyond Latin-1 promotes the
    // chunk to iTXt, which keeps the stored compression choice.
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
    // The chunk is a 4-byte big-endian data length, the type, the data, then a CRC-32 over type
    // and data. "Title" with "Hi" as tEXt has 8 data bytes and makes a 20-byte chunk.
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
    // The buffer grows by 4096 bytes, then doubles (4096, 8192, 16384 and so on), capped at
    // `limit`; the loop stops at the stream's end, on any error, or once `limit` bytes are out.
    while (status == Z_OK && out.size() < limit) {
        const qsizetype had = out.size();
        out.resize(std::min(limit, had + std::max<qsizetype>(4096, had)));
        z.next_out = reinterpret_cast<Bytef *>(out.data() + had);
        z.avail_out = uInt(out.size() - had);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - qsizetype(z.avail_out));
    }
    inflateEnd(&z);
    // Only a stream that reached its end counts: output cut off at the limit, or input that runs
    // out first, gives nothing.
    return status == Z_STREAM_END ? std::optional<QByteArray>(out) : std::nullopt;
}

std::optional<QByteArray> rawProfileBytes(QByteArrayView text)
{
    // The expected layout is an optional leading newline, a name line, a line holding the byte
    // count, then hex digits with whitespace allowed between them.
    const qsizetype name = text.startsWith('\n') ? 1 : 0;
    const qsizetype lengthLine = text.indexOf('\n', name) + 1;
    const qsizetype digits = lengthLine > 0 ? text.indexOf('\n', lengthLine) + 1 : 0;
    if (digits <= 0)
        return std::nullopt;
    bool valid = false;
    const qlonglong length = text.sliced(lengthLine, digits - lengthLine).trimmed().toLongLong(&valid);
    // Each byte takes two digits, so the count must be positive and at most half the characters
    // that remain; a count of 4 needs at least 8.
    if (!valid || length <= 0 || length > (text.size() - digits) / 2)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(length));
    int high = -1; // the first digit of a byte, while its second is to come
    for (const char c : text.sliced(digits)) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // A non-hex character, or a digit that starts a byte beyond the count, rejects the text; a
        // dangling half byte or too few bytes are rejected after the loop.
        if (digit < 0 || (high < 0 && bytes.size() == length))
            return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes += char(high << 4 | digit);
            high = -1;
        }
    }
    return bytes.size() == length && high < 0 ? std::optional<QByteArray>(bytes) : std::nullopt;
}

QByteArray pngWithoutTextChunks(const QByteArray &png, const std::function<bool(QByteArrayView keyword)> &removes)
{
    QByteArray kept = png.left(8); // the signature
    qsizetype end = -1; // where the end chunk ends
    bool removed = false;
    forEachPngChunk(png, [&](qsizetype at, QByteArrayView kind, QByteArrayView data) {
        // The 12 bytes are the length field, the type and the CRC around the data.
        const qsizetype next = at + 12 + data.size(); // length, type, data and check sum
        if (kind == "IEND")
            end = next;
        if (isTextChunk(kind)) {
            const qsizetype nul = data.indexOf('\0');
            // The keyword is the data before the first NUL, or all of the data if there is none.
            if (removes(nul < 0 ? data : data.first(nul))) {
                removed = true;
                return true;
            }
        }
        kept += QByteArrayView(png).sliced(at, next - at);
        return true;
    });
    // No IEND chunk gives no end to append from; nothing removed gives nothing to write.
    if (end < 0 || !removed)
        return {};
    return kept + png.mid(end); // whatever follows the image stays too
}

QList<PngText> pngTexts(const QByteArray &png)
{
    QList<PngText> texts;
    // Unreadable text chunks are skipped, so the list holds readable texts in file order.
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
            // An unreadable text chunk is copied unchanged, like any other chunk.
            if (const std::optional<PngText> text = readText(kind, data)) {
                const PngTextChange what = change(*text);
                if (what.kind == PngTextChange::Remove) {
                    changed = true;
                    return true;
                }
                // A replacement equal to the current text keeps the original bytes and type; a
                // different one is re-encoded through textChunk.
                if (what.kind == PngTextChange::Replace && what.text != text->text) {
                    const std::optional<QByteArray> chunk = textChunk(*text, what.text);
                    // A text that cannot be encoded stops the walk and fails the whole edit rather
                    // than losing that text.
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

QByteArray pngWithStandardXmp(const QByteArray &png)
{
    // The keyword exiftool reads as XMP, with or without its capital (ImageMagick writes it so).
    const auto isRawXmp = [](QByteArrayView keyword) {
        return keyword == "Raw profile type xmp" || keyword == "raw profile type xmp";
    };
    qsizetype end = -1;
    qsizetype profileAt = -1, profileNext = -1; // the raw profile's chunk
    std::optional<PngText> profile;
    int profiles = 0;
    bool standard = false;
    forEachPngChunk(png, [&](qsizetype at, QByteArrayView kind, QByteArrayView data) {
        const qsizetype next = at + 12 + data.size();
        if (kind == "IEND")
            end = next;
        if (!isTextChunk(kind))
            return true;
        const qsizetype nul = data.indexOf('\0');
        const QByteArrayView keyword = nul < 0 ? data : data.first(nul);
        if (keyword == "XML:com.adobe.xmp")
            standard = true;
        // Only the first raw XMP chunk is kept, but all are counted; more than one, or an existing
        // standard XMP chunk, means no edit.
        if (isRawXmp(keyword) && ++profiles == 1) {
            profileAt = at;
            profileNext = next;
            profile = readText(kind, data);
        }
        return true;
    });
    if (end < 0 || standard || profiles != 1 || !profile)
        return {};
    // tEXt and zTXt were read as Latin-1, so encoding back to Latin-1 restores the chunk's bytes.
    const std::optional<QByteArray> packet =
        rawProfileBytes(profile->kind == "iTXt" ? profile->text.toUtf8() : profile->text.toLatin1());
    if (!packet || packet->contains('\0'))
        return {};
    const QString text = QString::fromUtf8(*packet);
    // Only valid UTF-8 decodes and re-encodes to the same bytes.
    if (text.toUtf8() != *packet)
        return {}; // no UTF-8: an international text chunk cannot hold it as it is
    PngText standardXmp;
    standardXmp.kind = "iTXt";
    standardXmp.keyword = "XML:com.adobe.xmp";
    // The new iTXt chunk takes the raw profile's exact place, so the other chunks keep their
    // order.
    const std::optional<QByteArray> chunk = textChunk(standardXmp, text);
    if (!chunk)
        return {};
    return png.first(profileAt) + *chunk + png.sliced(profileNext);
}

QByteArray pngWithTextsPlacedAs(const QByteArray &edited, const QByteArray &original)
{
    auto keywordOf = [](QByteArrayView data) {
        const qsizetype nul = data.indexOf('\0');
        return (nul < 0 ? data : data.first(nul)).toByteArray();
    };
    // The keywords of the original's texts on each side of its image data.
    QList<QByteArray> inFront, behind;
    bool imageData = false, ended = false;
    // Keywords seen before the first IDAT go to `inFront` and later ones to `behind`; a keyword
    // found on both sides is then dropped from `behind`.
    forEachPngChunk(original, [&](qsizetype, QByteArrayView kind, QByteArrayView data) {
        if (kind == "IDAT")
            imageData = true;
        else if (kind == "IEND")
            ended = true;
        else if (isTextChunk(kind))
            (imageData ? behind : inFront).append(keywordOf(data));
        return true;
    });
    behind.removeIf([&](const QByteArray &keyword) { return inFront.contains(keyword); });
    // No edit is made if the original has no IEND or has no text to place after the image data.
    if (!ended || behind.isEmpty())
        return {};
    // The edited file's chunks, those to move taken out of the part in front of the image data.
    QByteArray front = edited.left(8), moved, rest;
    qsizetype end = -1;
    bool inImage = false, pastImage = false;
    forEachPngChunk(edited, [&](qsizetype at, QByteArrayView kind, QByteArrayView data) {
        const qsizetype next = at + 12 + data.size();
        const QByteArrayView whole = QByteArrayView(edited).sliced(at, next - at);
        if (kind == "IEND")
            end = next;
        // The first run of IDAT chunks stays in `front`; the first other chunk after it switches
        // to `rest`, which keeps IEND and everything later in order.
        if (kind == "IDAT" && !pastImage) {
            inImage = true;
            front += whole;
            return true;
        }
        pastImage = pastImage || inImage;
        if (pastImage)
            rest += whole;
        else if (isTextChunk(kind) && behind.contains(keywordOf(data)))
            moved += whole;
        else
            front += whole;
        return true;
    });
    if (end < 0 || !inImage || moved.isEmpty())
        return {};
    // The moved texts land right after the first IDAT run. For example, a "Comment" text that the
    // original kept after the image data and the edited file put before it goes back behind the
    // image data.
    return front + moved + rest + edited.mid(end);
}

} // namespace platform

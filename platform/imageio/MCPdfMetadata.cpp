/*
 * Reads a PDF's metadata by searching its bytes rather than parsing its object structure. The last
 * XMP packet goes to the image metadata reader. More keywords come from that packet's pdf:Keywords
 * and from the last /Keywords string in the file, and join the IPTC keyword list with
 * case-insensitive duplicates left out. PDF string objects are decoded here from their literal or
 * hexadecimal form.
 */
#include "platform/imageio/MCPdfMetadata.h"

#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataReader.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <optional>

namespace platform {
namespace {

// The last XMP packet of the document, from its header to its trailer.
QByteArray lastXmpPacket(const QByteArray &pdf)
{
    // Searching from the end picks the packet written last; its end marker and closing "?>" are
    // then sought after that header, and if either is missing the result is empty.
    const qsizetype begin = pdf.lastIndexOf("<?xpacket begin");
    if (begin < 0)
        return {};
    const qsizetype end = pdf.indexOf("<?xpacket end", begin);
    const qsizetype close = end < 0 ? -1 : pdf.indexOf("?>", end);
    return close < 0 ? QByteArray() : pdf.mid(begin, close + 2 - begin);
}

// A PDF string object's text: a literal "(...)" with its escapes, or hexadecimal "<...>";
// UTF-16 behind its byte order mark, else PDFDocEncoding (read as Latin-1, which it matches
// in the characters text uses).
std::optional<QString> pdfString(const QByteArray &pdf, qsizetype at)
{
    QByteArray bytes;
    if (at < pdf.size() && pdf.at(at) == '(') {
        int depth = 1;
        for (++at; at < pdf.size(); ++at) {
            char c = pdf.at(at);
            // An escape works as follows: a listed letter maps to its control byte, and up to
            // three octal digits give one byte (\101 is 65; \777 keeps only its low 8 bits, 0xff);
            // a backslash before a line break is dropped; any other character, such as an escaped
            // parenthesis, is kept as itself and leaves the depth alone.
            if (c == '\\' && at + 1 < pdf.size()) {
                c = pdf.at(++at);
                static const QByteArray from = "nrtbf", to = "\n\r\t\b\f";
                if (from.contains(c)) {
                    bytes += to.at(from.indexOf(c));
                } else if (c >= '0' && c <= '7') {
                    int value = 0;
                    for (int digits = 0; digits < 3 && at < pdf.size() && pdf.at(at) >= '0' && pdf.at(at) <= '7';
                         ++digits, ++at)
                        value = value * 8 + (pdf.at(at) - '0');
                    // The digit loop stops on the first non-digit; stepping back lets the outer
                    // loop's increment land on it.
                    --at;
                    bytes += char(value & 0xff);
                } else if (c != '\n' && c != '\r') { // a line break behind a backslash continues the line
                    bytes += c;
                }
                continue;
            }
            // Unescaped parentheses nest, so "(a(b)c)" gives "a(b)c"; data that ends before the
            // depth returns to 0 gives nothing.
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                break;
            bytes += c;
        }
        if (depth != 0)
            return std::nullopt;
    } else if (at < pdf.size() && pdf.at(at) == '<') {
        const qsizetype end = pdf.indexOf('>', at);
        if (end < 0)
            return std::nullopt;
        bytes = QByteArray::fromHex(pdf.mid(at + 1, end - at - 1));
    } else {
        return std::nullopt;
    }
    // UTF-16BE: each byte pair after the mark is one code unit, and an odd last byte is dropped.
    if (bytes.startsWith("\xfe\xff")) {
        QString text;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            text += QChar(ushort(uchar(bytes.at(i)) << 8 | uchar(bytes.at(i + 1))));
        return text;
    }
    return QString::fromLatin1(bytes);
}

// The keywords of one text that holds several, separated by commas or semicolons.
QStringList keywordsOf(const QString &text)
{
    // "a, b;;c" gives a, b and c: pieces are trimmed and empty ones dropped.
    QStringList keywords;
    for (const QString &piece : text.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!piece.trimmed().isEmpty())
            keywords << piece.trimmed();
    return keywords;
}

} // namespace

QVariantMap readPdfMetadata(const QByteArray &pdf)
{
    if (!pdf.startsWith("%PDF-"))
        return {};
    const QByteArray packet = lastXmpPacket(pdf);
    QVariantMap properties = packet.isEmpty() ? QVariantMap() : readImageMetadataFromBlocks({}, packet);
    QVariantMap iptc = properties.value(kCGImagePropertyIPTCDictionary).toMap();
    QVariantList keywords = iptc.value(kCGImagePropertyIPTCKeywords).toList();
    // Keywords already read from the XMP are noted in lower case, so later sources add only new
    // ones and the first spelling met wins.
    QSet<QString> seen;
    for (const QVariant &keyword : std::as_const(keywords))
        seen.insert(keyword.toString().toLower());
    QStringList more;
    // Matches pdf:Keywords as an attribute or as element text; each match fills only one of the
    // two groups, so joining them yields that one.
    static const QRegularExpression xmpKeywords(
        QStringLiteral("pdf:Keywords\\s*(?:=\\s*\"([^\"]*)\"|>([^<]*)<)"));
    QRegularExpressionMatchIterator found = xmpKeywords.globalMatch(QString::fromUtf8(packet));
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        more += keywordsOf(match.captured(1) + match.captured(2));
    }
    // The document information's, the last one written (an update appends a new dictionary).
    qsizetype at = -1;
    // The value is sought past whitespace after the 9-character name; only a name followed by a
    // string object counts, and the last such one wins.
    for (qsizetype name = pdf.indexOf("/Keywords"); name >= 0; name = pdf.indexOf("/Keywords", name + 1)) {
        qsizetype value = name + 9;
        while (value < pdf.size() && QByteArrayView(" \t\r\n").contains(pdf.at(value)))
            ++value;
        if (value < pdf.size() && (pdf.at(value) == '(' || pdf.at(value) == '<'))
            at = value;
    }
    if (at >= 0)
        if (const std::optional<QString> text = pdfString(pdf, at))
            more += keywordsOf(*text);
    for (const QString &keyword : std::as_const(more))
        if (!seen.contains(keyword.toLower())) {
            seen.insert(keyword.toLower());
            keywords.append(keyword);
        }
    // With no keywords at all, the map is returned as read rather than given an empty list.
    if (keywords.isEmpty())
        return properties;
    iptc.insert(kCGImagePropertyIPTCKeywords, keywords);
    properties.insert(kCGImagePropertyIPTCDictionary, iptc);
    return properties;
}

} // namespace platform

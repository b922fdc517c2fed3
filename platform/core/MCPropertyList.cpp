/*
 * Reads and writes XML property lists as trees of QVariant values, and loads and saves them as
 * files. Reader walks the tokens of a QXmlStreamReader with one method per element kind, signals
 * any failure with an invalid QVariant, and keeps the first error message with its line and
 * column. Writer turns a QVariant tree into an indented UTF-8 document and refuses types and
 * characters a property list cannot hold. Both use firstCharacterAPropertyListCannotHold, so the
 * reader refuses exactly what the writer could not write back. The public functions wrap the two
 * in MCError reporting; readPropertyList reads through readRegularFile and turns each
 * FileReadStatus into its own error, writePropertyList saves through QSaveFile, and the remaining
 * functions classify QVariant values by property list kind.
 */
#include "platform/core/MCPropertyList.h"

#include "platform/core/MCFileReading.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Containers nest this deep at most; deeper input is refused instead of exhausting the stack.
constexpr int kMaximumDepth = 512;

// Dates are always written in UTC to whole seconds with a literal Z, so a time of 12:00:00.750 at
// UTC+2 is written as 10:00:00Z.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// Where `text` holds a character a property list cannot hold (XML 1.0 carries no control
// character but tab, line feed and carriage return, no U+FFFE or U+FFFF and no half of a
// surrogate pair), or -1. The reader refuses what the writer could not write back.
qsizetype firstCharacterAPropertyListCannotHold(QStringView text)
{
    // Walks UTF-16 code units. A valid pair is stepped over as one character, so "a" followed by a
    // paired emoji and then U+0001 answers 3.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A high surrogate is accepted only when a low one follows it; a high surrogate at the end
        // of the text answers its own index.
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return i;
        }
        // A low surrogate reached here has no high one before it, because pairs were skipped
        // above.
        if (c.isLowSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            return i;
    }
    return -1;
}

// Quotes at most 40 characters of the text and gives the code unit as four lowercase hex digits:
// an escape character, 0x1B, shows as U+001b.
QString cannotHoldMessage(QStringView text, qsizetype at)
{
    return QStringLiteral("The text “%1” holds the character U+%2, which a property list cannot hold.")
        .arg(text.left(40).toString())
        .arg(text.at(at).unicode(), 4, 16, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------------
// Reading

class Reader
{
public:
    // The reader holds its own copy of the bytes, so `data` need not outlive the Reader.
    explicit Reader(const QByteArray &data) : m_xml(data) {}

    // Expects exactly <plist> holding one value. Declarations, the DTD and comments before <plist>
    // are skipped by nextMeaningful. Every early return leaves the message in m_error.
    QVariant parse()
    {
        if (!nextMeaningful())
            return {};
        // nextMeaningful answers true only at a start or an end element, so this catches a
        // document whose first element token is an end tag.
        if (m_xml.tokenType() != QXmlStreamReader::StartElement)
            return fail(QStringLiteral("The document is empty."));
        if (m_xml.name() != QLatin1String("plist"))
            return fail(QStringLiteral("The root element is <%1>, not <plist>.").arg(m_xml.name()));
        // After <plist> the next token must start the value; `<plist></plist>` fails here.
        if (!nextMeaningful())
            return {};
        if (m_xml.tokenType() != QXmlStreamReader::StartElement)
            return fail(QStringLiteral("The <plist> element holds no value."));
        // The root value is at depth 0, and each container passes depth + 1 to its children.
        QVariant root = parseValue(0);
        if (!root.isValid())
            return {};
        // After the root value the next token must be </plist>; a second value fails here.
        if (!nextMeaningful())
            return {};
        if (m_xml.tokenType() != QXmlStreamReader::EndElement)
            return fail(QStringLiteral("The <plist> element holds more than one value."));
        // Only comments and white space may follow; the reader reports anything else.
        while (!m_xml.atEnd()) {
            // A second root element after </plist> is not well-formed XML, so QXmlStreamReader
            // reports it as Invalid here.
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid)
                return failFromReader();
            if (token == QXmlStreamReader::EndDocument)
                break;
        }
        return root;
    }

    QString errorText() const { return m_error; }

private:
    // Keeps only the first message, with the position the XML reader had when the failure was
    // found. A later call, such as one from an outer method unwinding, cannot replace the real
    // cause. Always returns an invalid QVariant, the signal every parse method passes up.
    QVariant fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 (line %2, column %3)")
                          .arg(message)
                          .arg(m_xml.lineNumber())
                          .arg(m_xml.columnNumber());
        return {};
    }

    // Gives a running-out document the same wording that nextMeaningful and readText use for
    // EndDocument.
    QVariant failFromReader()
    {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(QStringLiteral("The document ends unexpectedly."));
        return fail(m_xml.errorString());
    }

    // Advances to the next start or end element, skipping declarations, comments and white
    // space. Text between elements, unresolved entities and XML errors fail.
    bool nextMeaningful()
    {
        // Loops until a token decides. Only white space text is skipped, so text between elements,
        // such as "x" inside <dict>, fails.
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                if (m_xml.isWhitespace())
                    continue;
                fail(QStringLiteral("Unexpected text “%1”.").arg(m_xml.text().left(40)));
                return false;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("The entity “&%1;” is not defined.").arg(m_xml.name()));
                return false;
            case QXmlStreamReader::EndDocument:
                fail(QStringLiteral("The document ends unexpectedly."));
                return false;
            case QXmlStreamReader::Invalid:
                failFromReader();
                return false;
            // Skipping these also skips the DTD, so an internal subset cannot declare entities; a
            // reference to one fails in the EntityReference case.
            default: // StartDocument, DTD, Comment, ProcessingInstruction, NoToken
                continue;
            }
        }
    }

    // The text content of the current leaf element, up to its end tag. Child elements fail.
    std::optional<QString> readText()
    {
        // Copies the name because the view into the reader's buffer changes with readNext.
        const QString element = m_xml.name().toString();
        QString text(QLatin1String(""));
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                text += m_xml.text();
                continue;
            // Text arrives in several Characters tokens (around CDATA sections, for example), so
            // the check runs once on the joined text.
            case QXmlStreamReader::EndElement:
                // The declared encoding may decode to text XML cannot carry (UTF-7 to a lone
                // surrogate); such a list could never be written back.
                if (const qsizetype at = firstCharacterAPropertyListCannotHold(text); at >= 0) {
                    fail(cannotHoldMessage(text, at));
                    return std::nullopt;
                }
                return text;
            case QXmlStreamReader::StartElement:
                fail(QStringLiteral("Unexpected element <%1> inside <%2>.").arg(m_xml.name(), element));
                return std::nullopt;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("The entity “&%1;” is not defined.").arg(m_xml.name()));
                return std::nullopt;
            case QXmlStreamReader::Invalid:
                failFromReader();
                return std::nullopt;
            case QXmlStreamReader::EndDocument:
                fail(QStringLiteral("The document ends unexpectedly."));
                return std::nullopt;
            default:
                continue;
            }
        }
    }

    // Called with the reader on a start element and returns with it on that element's end tag, so
    // callers continue with nextMeaningful.
    QVariant parseValue(int depth)
    {
        // With the root at depth 0, a value at depth 513 fails, so a document holds at most 513
        // levels of containers.
        if (depth > kMaximumDepth)
            return fail(QStringLiteral("Containers are nested too deeply."));
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict"))
            return parseDictionary(depth);
        if (name == QLatin1String("array"))
            return parseArray(depth);
        // The value is taken from the name before readText moves the reader on and the name view
        // no longer holds it.
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool value = name == QLatin1String("true");
            const auto text = readText();
            if (!text)
                return {};
            // Both `<true/>` and `<true> </true>` are accepted; any other text fails.
            if (!text->trimmed().isEmpty())
                return fail(QStringLiteral("A boolean element must be empty."));
            return value;
        }
        // The element kind is checked before its text is read, so an unknown element fails at its
        // own start tag.
        const QString element = name.toString();
        if (element != QLatin1String("string") && element != QLatin1String("integer") &&
            element != QLatin1String("real") && element != QLatin1String("date") && element != QLatin1String("data"))
            return fail(QStringLiteral("Unknown element <%1>.").arg(element));
        const auto text = readText();
        if (!text)
            return {};
        // String text is kept exactly, white space included; numbers and dates are trimmed first.
        if (element == QLatin1String("string"))
            return *text;
        if (element == QLatin1String("integer"))
            return parseInteger(text->trimmed());
        if (element == QLatin1String("real"))
            return parseReal(text->trimmed());
        if (element == QLatin1String("date"))
            return parseDate(text->trimmed());
        return parseData(*text);
    }

    // Alternates <key> and a value until </dict>. XML well-formedness guarantees the end tag met
    // here is this dict's own.
    QVariant parseDictionary(int depth)
    {
        QVariantMap map;
        for (;;) {
            if (!nextMeaningful())
                return {};
            if (m_xml.tokenType() == QXmlStreamReader::EndElement)
                return map;
            // A start element other than <key> fails here, so `<dict><string/></dict>` is refused.
            if (m_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("Expected <key> in <dict>, found <%1>.").arg(m_xml.name()));
            const auto key = readText();
            if (!key)
                return {};
            if (!nextMeaningful())
                return {};
            // Catches a key followed by </dict> or by another <key>.
            if (m_xml.tokenType() != QXmlStreamReader::StartElement || m_xml.name() == QLatin1String("key"))
                return fail(QStringLiteral("The key “%1” has no value.").arg(*key));
            QVariant value = parseValue(depth + 1);
            if (!value.isValid())
                return {};
            map.insert(*key, value); // a repeated key keeps its last value
        }
    }

    // Items keep their document order. Every item is a valid QVariant, so an empty array returns
    // an empty list and not the failure signal.
    QVariant parseArray(int depth)
    {
        QVariantList list;
        for (;;) {
            if (!nextMeaningful())
                return {};
            if (m_xml.tokenType() == QXmlStreamReader::EndElement)
                return list;
            QVariant value = parseValue(depth + 1);
            if (!value.isValid())
                return {};
            list.append(value);
        }
    }

    // Answers qint64 where the value fits and quint64 only above qint64's range.
    // "18446744073709551615" gives a quint64, while "9223372036854775807" and "-5" give a qint64.
    QVariant parseInteger(const QString &text)
    {
        bool ok = false;
        if (text.startsWith(QLatin1Char('-'))) {
            const qint64 value = text.toLongLong(&ok);
            if (ok)
                return value;
        } else {
            // One leading plus sign is allowed, for symmetry with the minus.
            const QString digits = text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
            // Keeps "+-5" from reaching toULongLong and makes it fail.
            const quint64 value = digits.startsWith(QLatin1Char('-')) ? 0 : digits.toULongLong(&ok);
            if (ok) {
                // Values that fit are narrowed, so a reader gets one type for ordinary numbers
                // whatever the writer's unsigned type was.
                if (value <= quint64(std::numeric_limits<qint64>::max()))
                    return qint64(value);
                return value;
            }
        }
        return fail(QStringLiteral("“%1” is not an integer in the range of 64 bits.").arg(text.left(40)));
    }

    QVariant parseReal(const QString &text)
    {
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") || lower == QLatin1String("infinity") ||
            lower == QLatin1String("+infinity"))
            return std::numeric_limits<double>::infinity();
        if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("“%1” is not a real number.").arg(text.left(40)));
        return value;
    }

    // Accepts what Qt::ISODate accepts, provided it carries a zone. "2020-01-02T03:04:05+02:00" is
    // converted to 01:04:05 UTC, and a time without a zone is refused.
    QVariant parseDate(const QString &text)
    {
        QDateTime date = QDateTime::fromString(text, Qt::ISODate);
        // A time with no Z or offset parses as local time, which would change meaning from one
        // machine to the next.
        if (!date.isValid() || date.timeSpec() == Qt::LocalTime)
            return fail(QStringLiteral("“%1” is not a date of the form yyyy-MM-ddTHH:mm:ssZ.").arg(text.left(40)));
        return date.toUTC();
    }

    // White space anywhere is dropped first, so the line breaks and tabs writeData adds read back
    // to the same bytes.
    QVariant parseData(const QString &text)
    {
        QByteArray compact;
        compact.reserve(text.size());
        for (const QChar c : text) {
            if (!c.isSpace())
                compact.append(c.toLatin1());
        }
        // Invalid characters make decoding fail rather than being skipped.
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(QStringLiteral("The <data> element is not valid base64."));
        return decoded.decoded;
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

// ---------------------------------------------------------------------------------------------
// Writing

class Writer
{
public:
    // The root is written at depth 0 without indentation. On failure m_out keeps a partial
    // document, which dataFromPropertyList does not use.
    bool write(const QVariant &plist)
    {
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                 "<plist version=\"1.0\">\n";
        // Stops at the first value that cannot be written, so m_error holds that value's message.
        if (!writeValue(plist, 0))
            return false;
        m_out += "</plist>\n";
        return true;
    }

    QByteArray data() const { return m_out; }
    QString errorText() const { return m_error; }

private:
    // Writing stops at the first failure, so there is only ever one message to keep.
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    // Each depth adds one tab; a value at depth 2 starts with two tabs.
    void indent(int depth) { m_out.append(QByteArray(depth, '\t')); }

    // Escapes the XML specials; a carriage return becomes a character reference because
    // parsers turn a literal one into a line feed. Characters XML cannot carry fail.
    bool escape(const QString &text, QByteArray &out)
    {
        // Checked on the raw text before escaping, so the message quotes the caller's text.
        if (const qsizetype at = firstCharacterAPropertyListCannotHold(text); at >= 0)
            return fail(cannotHoldMessage(text, at));
        QString escaped;
        escaped.reserve(text.size());
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '&':
                escaped += QLatin1String("&amp;");
                break;
            case '<':
                escaped += QLatin1String("&lt;");
                break;
            case '>':
                escaped += QLatin1String("&gt;");
                break;
            case '\r':
                escaped += QLatin1String("&#13;");
                break;
            default:
                escaped += c;
                break;
            }
        }
        out = escaped.toUtf8();
        return true;
    }

    // Writes `text` as it is; callers escape or build it. Always succeeds, so it can end a chain
    // of && calls.
    bool writeLeaf(const char *element, const QByteArray &text, int depth)
    {
        indent(depth);
        m_out += '<';
        m_out += element;
        m_out += '>';
        m_out += text;
        m_out += "</";
        m_out += element;
        m_out += ">\n";
        return true;
    }

    // The escaped text is written only if escaping succeeded, because && stops at the first false.
    bool writeString(const char *element, const QString &text, int depth)
    {
        QByteArray escaped;
        return escape(text, escaped) && writeLeaf(element, escaped, depth);
    }

    // An empty container is written as one empty element, as the platform does.
    void openElement(const char *element, bool empty, int depth)
    {
        indent(depth);
        m_out += '<';
        m_out += element;
        m_out += empty ? "/>\n" : ">\n";
    }

    void closeElement(const char *element, int depth)
    {
        indent(depth);
        m_out += "</";
        m_out += element;
        m_out += ">\n";
    }

    // Works for both QVariantMap and QVariantHash. An empty map becomes `<dict/>` and returns
    // before closeElement, which would add a second closing tag.
    template <typename Map> bool writeDictionary(const Map &map, int depth)
    {
        openElement("dict", map.isEmpty(), depth);
        if (map.isEmpty())
            return true;
        // Keys are sorted (case-sensitively, as QStringList::sort does) so a QVariantHash, which
        // has no order, writes the same bytes each time.
        QStringList keys = map.keys();
        keys.sort();
        for (const QString &key : keys) {
            if (!writeString("key", key, depth + 1) || !writeValue(map.value(key), depth + 1))
                return false;
        }
        closeElement("dict", depth);
        return true;
    }

    // Serves QVariantList and QStringList. QStringList items are wrapped back into QVariant and so
    // written as <string>.
    template <typename List> bool writeArray(const List &list, int depth)
    {
        openElement("array", list.isEmpty(), depth);
        if (list.isEmpty())
            return true;
        for (const auto &item : list) {
            // The first item that fails ends the array, and the error passes up through every
            // enclosing container.
            if (!writeValue(QVariant(item), depth + 1))
                return false;
        }
        closeElement("array", depth);
        return true;
    }

    // Shortest form that reads back as the same double: 0.1 is written as "0.1", not
    // "0.10000000000000001".
    bool writeReal(double value, int depth)
    {
        QByteArray text;
        if (std::isnan(value))
            text = "nan";
        else if (std::isinf(value))
            text = value > 0 ? "+infinity" : "-infinity";
        else
            text = QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
        return writeLeaf("real", text, depth);
    }

    // Empty data gives `<data></data>`, which parseData decodes to an empty array.
    bool writeData(const QByteArray &data, int depth)
    {
        if (data.isEmpty())
            return writeLeaf("data", QByteArray(), depth);
        // Lines of 76 characters, indented like the element, as the platform writes them.
        const QByteArray base64 = data.toBase64();
        // The base64 text starts on its own line, so the element uses openElement and closeElement
        // rather than writeLeaf.
        openElement("data", false, depth);
        // 100 bytes make 136 base64 characters, written as lines of 76 and 60.
        for (qsizetype at = 0; at < base64.size(); at += 76) {
            indent(depth);
            m_out += base64.mid(at, 76);
            m_out += '\n';
        }
        closeElement("data", depth);
        return true;
    }

    // Dispatches on the exact stored type, with no conversion. A value that could be converted to
    // a string but is stored as another type falls through to the default and fails.
    bool writeValue(const QVariant &value, int depth)
    {
        switch (value.metaType().id()) {
        case QMetaType::QVariantMap:
            return writeDictionary(value.toMap(), depth);
        case QMetaType::QVariantHash:
            return writeDictionary(value.toHash(), depth);
        case QMetaType::QVariantList:
            return writeArray(value.toList(), depth);
        case QMetaType::QStringList:
            return writeArray(value.toStringList(), depth);
        case QMetaType::QString:
            return writeString("string", value.toString(), depth);
        // Written as an empty element, which the reader's boolean case accepts.
        case QMetaType::Bool:
            indent(depth);
            m_out += value.toBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Char:
            // Read back, every integer becomes qint64 or quint64, so a stored int comes back as
            // qint64.
            return writeLeaf("integer", QByteArray::number(value.toLongLong()), depth);
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return writeLeaf("integer", QByteArray::number(value.toULongLong()), depth);
        case QMetaType::Double:
        case QMetaType::Float:
            return writeReal(value.toDouble(), depth);
        // An invalid date has no text form; a valid one loses its milliseconds and zone, as
        // kDateFormat shows.
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid())
                return fail(QStringLiteral("An invalid date cannot be stored in a property list."));
            return writeLeaf("date", date.toUTC().toString(kDateFormat).toLatin1(), depth);
        }
        case QMetaType::QByteArray:
            return writeData(value.toByteArray(), depth);
        // An invalid QVariant has no element; the reader also uses it as its own failure signal.
        case QMetaType::UnknownType:
            return fail(QStringLiteral("A null value cannot be stored in a property list."));
        default:
            return fail(QStringLiteral("A value of type %1 cannot be stored in a property list.")
                            .arg(QLatin1String(value.metaType().name())));
        }
    }

    QByteArray m_out;
    QString m_error;
};

// The message names only the file; the full path goes to the MCFilePathErrorKey user info.
MCError readError(qint64 code, const QString &path, const QString &format)
{
    MCError error(MCCocoaErrorDomain, code, format.arg(fileName(path)));
    error.setUserInfoValue(MCFilePathErrorKey, path);
    return error;
}

// Sets the caller's error and returns the invalid QVariant that readPropertyList uses to report
// failure.
QVariant failRead(MCError *error, const MCError &failure)
{
    MCSetError(error, failure);
    return {};
}

// Chooses the error by checking the folder and the file itself as well as QSaveFile's error code.
// The first test that matches wins: missing folder, then ResourceError, then permissions, then an
// unknown error.
MCError writeError(const QString &path, const QSaveFile &file)
{
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    MCError error;
    // Checked first: a missing folder makes permission checks on it meaningless.
    if (!folder.isDir()) {
        error = MCError(MCCocoaErrorDomain, MCFileNoSuchFileError,
                        QStringLiteral("The file “%1” couldn’t be saved because the folder “%2” doesn’t exist.")
                            .arg(info.fileName(), folder.fileName()));
    } else if (file.error() == QFileDevice::ResourceError) {
        error = MCError(MCCocoaErrorDomain, MCFileWriteOutOfSpaceError,
                        QStringLiteral("The file “%1” couldn’t be saved because the volume is out of space.")
                            .arg(info.fileName()));
    } else if (!folder.isWritable() || (info.exists() && !info.isWritable()) ||
               file.error() == QFileDevice::PermissionsError) {
        error = MCError(MCCocoaErrorDomain, MCFileWriteNoPermissionError,
                        QStringLiteral("You don’t have permission to save the file “%1” in the folder “%2”.")
                            .arg(info.fileName(), folder.fileName()));
    } else {
        error = MCError(MCCocoaErrorDomain, MCFileWriteUnknownError,
                        QStringLiteral("The file “%1” couldn’t be saved.").arg(info.fileName()));
    }
    // QSaveFile's own text goes along as the failure reason for every kind of error.
    error.setLocalizedFailureReason(file.errorString());
    error.setUserInfoValue(MCFilePathErrorKey, path);
    return error;
}

} // namespace

namespace platform {

// Bool counts as a number, so propertyListKindOf reports it as Number.
bool isPropertyListNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Numbers are tested first so that Bool gets the Number kind. Any other type, and an invalid
// QVariant, answers nullopt.
std::optional<MCPropertyListKind> propertyListKindOf(const QVariant &value)
{
    if (isPropertyListNumber(value))
        return MCPropertyListKind::Number;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return MCPropertyListKind::Text;
    case QMetaType::QByteArray:
        return MCPropertyListKind::Data;
    case QMetaType::QDateTime:
        return MCPropertyListKind::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return MCPropertyListKind::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return MCPropertyListKind::Dictionary;
    default:
        return std::nullopt;
    }
}

// Only keys present in `dictionary` are checked; a missing key is not a mismatch. The first pair
// in `kinds` that disagrees is answered.
std::optional<MCPropertyListMismatch>
propertyListMismatch(const QVariantMap &dictionary, const QList<std::pair<QString, MCPropertyListKind>> &kinds)
{
    for (const auto &[key, kind] : kinds) {
        const auto found = dictionary.constFind(key);
        // An optional that holds no kind never equals `kind`, so a value of a type that is not a
        // property list counts as a mismatch.
        if (found != dictionary.cend() && propertyListKindOf(*found) != kind)
            return MCPropertyListMismatch{key, kind, *found};
    }
    return std::nullopt;
}

// Recurses through containers, and any item that fails makes the whole value fail. Dates must be
// valid, as the writer requires.
bool isPropertyList(const QVariant &value)
{
    if (isPropertyListNumber(value))
        return true;
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), [](const QVariant &item) { return isPropertyList(item); });
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        return std::all_of(hash.cbegin(), hash.cend(), [](const QVariant &item) { return isPropertyList(item); });
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), [](const QVariant &item) { return isPropertyList(item); });
    }
    case QMetaType::QDateTime:
        return value.toDateTime().isValid();
    case QMetaType::QStringList:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

// The reader's own message, with line and column, becomes the failure reason under the general
// format error.
QVariant propertyListFromData(const QByteArray &data, MCError *error)
{
    Reader reader(data);
    QVariant result = reader.parse();
    if (!result.isValid()) {
        MCSetError(error, MCError(MCCocoaErrorDomain, MCPropertyListReadCorruptError,
                                  QStringLiteral("The data couldn’t be read because it isn’t in the correct format."),
                                  reader.errorText()));
        return {};
    }
    return result;
}

// On failure the answer is empty, so callers can test isEmpty; a successful document is never
// empty because it always starts with the XML declaration.
QByteArray dataFromPropertyList(const QVariant &plist, MCError *error)
{
    Writer writer;
    if (!writer.write(plist)) {
        MCSetError(error, MCError(MCCocoaErrorDomain, MCPropertyListWriteInvalidError,
                                  QStringLiteral("The data couldn’t be written because it isn’t in the correct format."),
                                  writer.errorText()));
        return {};
    }
    return writer.data();
}

// Reads the whole file into memory through readRegularFile, then parses it. Each status that is
// not Read returns from the switch, so only Read reaches the parsing below.
QVariant readPropertyList(const QString &path, MCError *error)
{
    const FileContents contents = readRegularFile(path);
    switch (contents.status) {
    case FileReadStatus::Read:
        break;
    case FileReadStatus::Folder:
        return failRead(error, readError(MCFileReadUnknownError, path,
                                         QStringLiteral("The file “%1” couldn’t be opened because it is a folder.")));
    case FileReadStatus::Missing: {
        MCError failure = readError(MCFileReadNoSuchFileError, path,
                                    QStringLiteral("The file “%1” couldn’t be opened because there is no such file."));
        failure.setUnderlyingError(MCError::errorWithPOSIXCode(ENOENT, path));
        return failRead(error, failure);
    }
    case FileReadStatus::NoPermission:
        return failRead(error, readError(MCFileReadNoPermissionError, path,
                                         QStringLiteral("The file “%1” couldn’t be opened because you don’t "
                                                        "have permission to view it.")));
    case FileReadStatus::NotRegularFile:
        return failRead(error, readError(MCFileReadUnknownError, path,
                                         QStringLiteral("The file “%1” couldn’t be opened because it isn’t a "
                                                        "regular file.")));
    case FileReadStatus::TooLarge:
    case FileReadStatus::Failed: {
        MCError failure = readError(MCFileReadUnknownError, path, QStringLiteral("The file “%1” couldn’t be read."));
        // A zero posixError, which is possible for TooLarge, gives the error without a system
        // reason.
        if (contents.posixError != 0) {
            failure.setLocalizedFailureReason(QString::fromLocal8Bit(std::strerror(contents.posixError)));
            failure.setUnderlyingError(MCError::errorWithPOSIXCode(contents.posixError, path));
        }
        return failRead(error, failure);
    }
    }
    const QByteArray &data = contents.data;
    MCError parseError;
    // The parser's detail becomes both the failure reason and the underlying error, so the
    // top-level message can name the file and still keep the position.
    QVariant result = propertyListFromData(data, &parseError);
    if (!result.isValid()) {
        MCError failure = readError(MCFileReadCorruptFileError, path,
                                    QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct "
                                                   "format."));
        failure.setLocalizedFailureReason(parseError.localizedFailureReason());
        failure.setUnderlyingError(parseError);
        return failRead(error, failure);
    }
    return result;
}

// readPropertyList has already set `error` when it fails, so only the wrong-root case sets it
// here.
std::optional<QVariantMap> readPropertyListDictionary(const QString &path, MCError *error)
{
    const QVariant plist = readPropertyList(path, error);
    if (!plist.isValid())
        return std::nullopt;
    // An array or a single value at the root is a valid property list, but it is refused here.
    if (plist.metaType().id() != QMetaType::QVariantMap) {
        MCError failure = readError(MCFileReadCorruptFileError, path,
                                    QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct "
                                                   "format."));
        failure.setLocalizedFailureReason(QStringLiteral("The property list does not hold a dictionary."));
        MCSetError(error, failure);
        return std::nullopt;
    }
    return plist.toMap();
}

// Writes to a temporary file through QSaveFile, and the target is replaced only when commit
// succeeds, so a failed save leaves the old file in place.
bool writePropertyList(const QVariant &plist, const QString &path, MCError *error)
{
    const QByteArray data = dataFromPropertyList(plist, error);
    // dataFromPropertyList has already set `error`.
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        const MCError failure = writeError(path, file);
        // The error is built before cancelWriting so that it reads the file's state as the failing
        // step left it.
        file.cancelWriting();
        return MCSetError(error, failure);
    }
    return true;
}

} // namespace platform

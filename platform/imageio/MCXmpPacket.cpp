#include "platform/imageio/MCXmpPacket.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace platform {
namespace {

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

bool isRdf(const QDomNode &node, const char *localName)
{
    return node.namespaceURI() == kRdf && node.localName() == QLatin1String(localName);
}

// An attribute that is a property (or a field of a structure) rather than RDF syntax, a
// language tag or a namespace declaration.
bool isPropertyAttribute(const QDomAttr &attribute)
{
    const QString ns = attribute.namespaceURI();
    return !ns.isEmpty() && ns != kRdf && ns != kXmlNamespace && !attribute.name().startsWith(QLatin1String("xmlns"));
}

// Walks the RDF tree node by node, noting every property a node names a second time.
class Mender
{
public:
    QList<QDomAttr> repeatedAttributes;
    QList<QDomElement> repeatedElements; // property elements, and values beyond a property's first

    // The properties of one node: its property attributes, then its property elements.
    void node(const QDomElement &element, QSet<QString> &seen)
    {
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            if (!isPropertyAttribute(attribute))
                continue;
            const QString name = attribute.namespaceURI() + attribute.localName();
            if (seen.contains(name))
                repeatedAttributes << attribute;
            else
                seen.insert(name);
        }
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.namespaceURI() == kRdf)
                continue;
            const QString name = child.namespaceURI() + child.localName();
            if (seen.contains(name)) {
                repeatedElements << child;
            } else {
                seen.insert(name);
                value(child);
            }
        }
    }

    // The value of one property element: a structure (its fields form a node of their own),
    // an array whose items are values, or plain text.
    void value(const QDomElement &property)
    {
        QSet<QString> fields;
        if (property.attributeNS(kRdf, QStringLiteral("parseType")) == QLatin1String("Resource")) {
            node(property, fields);
            return;
        }
        // Fields written as attributes of the property element itself.
        const QDomNamedNodeMap attributes = property.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            if (isPropertyAttribute(attribute))
                fields.insert(attribute.namespaceURI() + attribute.localName());
        }
        // A property holds one value: a property that was repeated, once as a Bag and once as a
        // Seq, and merged by a tool into one element holds two, which the toolkit refuses too.
        bool hasValue = false;
        for (QDomElement child = property.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const bool isArray = isRdf(child, "Bag") || isRdf(child, "Seq") || isRdf(child, "Alt");
            if (!isArray && !isRdf(child, "Description"))
                continue;
            if (hasValue) {
                repeatedElements << child;
                continue;
            }
            hasValue = true;
            if (isArray) {
                for (QDomElement item = child.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
                    if (isRdf(item, "li"))
                        value(item);
            } else {
                node(child, fields);
            }
        }
    }
};

// Whether the packet nests its elements deeper than any metadata does (a damaged or a hostile
// packet), read as a stream without namespaces, in one pass: the walks of the tree below go
// element by element down the stack, and building the tree of such a packet takes time that
// grows with the square of its depth.
bool nestsTooDeep(const QByteArray &packet)
{
    constexpr int kDeepest = 256;
    QXmlStreamReader reader(packet);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kDeepest)
            return true;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return false;
}

QDomElement findRdf(const QDomElement &element)
{
    if (isRdf(element, "RDF"))
        return element;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QDomElement found = findRdf(child);
        if (!found.isNull())
            return found;
    }
    return {};
}

QStringView withoutTrailingSlash(const QString &uri)
{
    return uri.endsWith(QLatin1Char('/')) ? QStringView(uri).chopped(1) : QStringView(uri);
}

bool matchesPattern(const QDomNode &node, const XmpPropertyPattern &pattern)
{
    if (pattern.namespaceURI.isEmpty() ? pattern.prefix.isEmpty() || pattern.prefix != node.prefix()
                                       : withoutTrailingSlash(pattern.namespaceURI) != withoutTrailingSlash(node.namespaceURI()))
        return false;
    const QString name = node.localName();
    return pattern.name.endsWith(QLatin1Char('*')) ? name.startsWith(pattern.name.chopped(1), Qt::CaseInsensitive)
                                                   : name.compare(pattern.name, Qt::CaseInsensitive) == 0;
}

// Whether `node` is a whole property one of `patterns` names (not one whose fields they name).
bool matches(const QDomNode &node, const QList<XmpPropertyPattern> &patterns)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const XmpPropertyPattern &pattern) {
        return pattern.field.isEmpty() && matchesPattern(node, pattern);
    });
}

// Takes the fields named `field` out of the value of `element` (a structure, an array of them,
// a description), at any depth; answers whether there were any.
bool removeFields(QDomElement &element, const QString &field)
{
    QList<QDomAttr> attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        if (isPropertyAttribute(attribute) && attribute.localName().compare(field, Qt::CaseInsensitive) == 0)
            attributes << attribute;
    }
    bool removed = !attributes.isEmpty();
    for (QDomAttr &attribute : attributes)
        element.removeAttributeNode(attribute);
    QList<QDomElement> elements;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.namespaceURI() != kRdf && child.localName().compare(field, Qt::CaseInsensitive) == 0)
            elements << child;
        else
            removed = removeFields(child, field) || removed;
    }
    for (QDomElement &child : elements)
        element.removeChild(child);
    return removed || !elements.isEmpty();
}

// Takes the top-level properties that match `patterns` out of `description`, and the fields the
// patterns name out of the structures they match; answers whether there were any.
bool removeMatching(QDomElement &description, const QList<XmpPropertyPattern> &patterns)
{
    QList<QDomAttr> attributes;
    const QDomNamedNodeMap map = description.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        if (isPropertyAttribute(attribute) && matches(attribute, patterns))
            attributes << attribute;
    }
    QList<QDomElement> elements;
    bool removedFields = false;
    for (QDomElement child = description.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.namespaceURI() == kRdf)
            continue;
        if (matches(child, patterns)) {
            elements << child;
            continue;
        }
        for (const XmpPropertyPattern &pattern : patterns)
            if (!pattern.field.isEmpty() && matchesPattern(child, pattern))
                removedFields = removeFields(child, pattern.field) || removedFields;
    }
    for (QDomAttr &attribute : attributes)
        description.removeAttributeNode(attribute);
    for (QDomElement &element : elements)
        description.removeChild(element);
    return !attributes.isEmpty() || !elements.isEmpty() || removedFields;
}

// `text`, an Exif date, in the form of `stored`: the ISO form where `stored` has it.
QString inStoredDateForm(const QString &text, const QString &stored)
{
    static const QRegularExpression isoDate(QStringLiteral("^\\s*\\d{4}-"));
    static const QRegularExpression exifDate(QStringLiteral("^\\d{4}(:\\d{2}(:\\d{2}( \\d{2}:\\d{2})?)?)?"));
    if (!isoDate.match(stored).hasMatch())
        return text;
    const QRegularExpressionMatch match = exifDate.match(text);
    if (!match.hasMatch())
        return text;
    QString iso = text;
    if (match.capturedLength(1) > 0)
        iso[4] = QLatin1Char('-');
    if (match.capturedLength(2) > 0)
        iso[7] = QLatin1Char('-');
    if (match.capturedLength(3) > 0)
        iso[10] = QLatin1Char('T');
    return iso;
}

// Gives the simple top-level properties of `description` that match one of `replaced` their new
// text; answers whether any text changed.
bool replaceMatching(QDomElement &description, const QList<XmpPropertyText> &replaced)
{
    bool changed = false;
    for (const XmpPropertyText &replacement : replaced) {
        const QList<XmpPropertyPattern> pattern{replacement.property};
        const QDomNamedNodeMap map = description.attributes();
        for (int i = 0; i < map.count(); ++i) {
            QDomAttr attribute = map.item(i).toAttr();
            if (!isPropertyAttribute(attribute) || !matches(attribute, pattern))
                continue;
            const QString text =
                replacement.isDate ? inStoredDateForm(replacement.text, attribute.value()) : replacement.text;
            if (attribute.value() != text) {
                attribute.setValue(text);
                changed = true;
            }
        }
        for (QDomElement child = description.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.namespaceURI() == kRdf || !matches(child, pattern) || !child.firstChildElement().isNull())
                continue;
            const QString text = replacement.isDate ? inStoredDateForm(replacement.text, child.text()) : replacement.text;
            if (child.text() == text)
                continue;
            while (!child.firstChild().isNull())
                child.removeChild(child.firstChild());
            child.appendChild(child.ownerDocument().createTextNode(text));
            changed = true;
        }
    }
    return changed;
}

// The document model drops text that is only white space, but in XMP such text before an end
// tag can be a value (a caption a camera filled with spaces), which must stay as stored. Each
// white-space byte of such text is carried through the model as a character of the private
// use area, and put back in the written packet.
const char kSpaceStandIns[][4] = {{' ', '\xee', '\x80', '\xa0'},
                                  {'\t', '\xee', '\x80', '\x89'},
                                  {'\n', '\xee', '\x80', '\x8a'},
                                  {'\r', '\xee', '\x80', '\x8d'}};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The packet with white space that stands alone between a tag and an end tag carried in stand-ins;
// empty when the packet holds stand-ins already.
QByteArray withSpaceStandIns(const QByteArray &packet)
{
    if (packet.contains("\xee\x80"))
        return {};
    QByteArray carried;
    carried.reserve(packet.size());
    for (qsizetype i = 0; i < packet.size();) {
        if (packet.at(i) != '>' || i + 1 >= packet.size() || !isSpace(packet.at(i + 1))) {
            carried += packet.at(i++);
            continue;
        }
        qsizetype end = i + 1;
        while (end < packet.size() && isSpace(packet.at(end)))
            ++end;
        carried += '>';
        const bool beforeEndTag = end + 1 < packet.size() && packet.at(end) == '<' && packet.at(end + 1) == '/';
        for (qsizetype j = i + 1; j < end; ++j) {
            if (!beforeEndTag) {
                carried += packet.at(j);
                continue;
            }
            for (const auto &standIn : kSpaceStandIns)
                if (standIn[0] == packet.at(j))
                    carried.append(standIn + 1, 3);
        }
        i = end;
    }
    return carried;
}

QByteArray withoutSpaceStandIns(QByteArray packet)
{
    for (const auto &standIn : kSpaceStandIns)
        packet.replace(QByteArray(standIn + 1, 3), QByteArray(1, standIn[0]));
    return packet;
}

} // namespace

QByteArray xmpPacketWithoutRepeatedProperties(const QByteArray &packet) { return xmpPacketWithout(packet, {}); }

QByteArray xmpPacketWithout(const QByteArray &packet, const QList<XmpPropertyPattern> &removed)
{
    return xmpPacketEdited(packet, removed, {});
}

QByteArray xmpPacketEdited(const QByteArray &packet, const QList<XmpPropertyPattern> &removed,
                           const QList<XmpPropertyText> &replaced)
{
    if (nestsTooDeep(packet))
        return {};
    QDomDocument document;
    const QByteArray carried = withSpaceStandIns(packet);
    if (!document.setContent(carried.isEmpty() ? packet : carried, true))
        return {};
    const QDomElement rdf = findRdf(document.documentElement());
    if (rdf.isNull())
        return {};
    bool edited = false;
    if (!removed.isEmpty()) {
        for (QDomElement description = rdf.firstChildElement(); !description.isNull();
             description = description.nextSiblingElement())
            if (isRdf(description, "Description"))
                edited = removeMatching(description, removed) || edited;
    }
    if (!replaced.isEmpty()) {
        for (QDomElement description = rdf.firstChildElement(); !description.isNull();
             description = description.nextSiblingElement())
            if (isRdf(description, "Description"))
                edited = replaceMatching(description, replaced) || edited;
    }
    // Every top-level description describes the same resource: their properties are one set.
    Mender mender;
    QSet<QString> seen;
    for (QDomElement description = rdf.firstChildElement(); !description.isNull();
         description = description.nextSiblingElement())
        if (isRdf(description, "Description"))
            mender.node(description, seen);
    if (!edited && mender.repeatedAttributes.isEmpty() && mender.repeatedElements.isEmpty())
        return {};
    for (QDomAttr &attribute : mender.repeatedAttributes)
        attribute.ownerElement().removeAttributeNode(attribute);
    for (QDomElement &element : mender.repeatedElements)
        element.parentNode().removeChild(element);
    const QByteArray written = document.toByteArray(-1);
    return carried.isEmpty() ? written : withoutSpaceStandIns(written);
}

} // namespace platform

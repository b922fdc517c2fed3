#include "platform/imageio/MCXmpPacket.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QList>
#include <QSet>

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

bool matches(const QString &namespaceURI, const QString &name, const QList<XmpPropertyPattern> &patterns)
{
    for (const XmpPropertyPattern &pattern : patterns) {
        if (pattern.namespaceURI != namespaceURI)
            continue;
        if (pattern.name.endsWith(QLatin1Char('*')) ? name.startsWith(pattern.name.chopped(1), Qt::CaseInsensitive)
                                                    : name.compare(pattern.name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Takes the top-level properties that match `patterns` out of `description`; answers whether
// there were any.
bool removeMatching(QDomElement &description, const QList<XmpPropertyPattern> &patterns)
{
    QList<QDomAttr> attributes;
    const QDomNamedNodeMap map = description.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        if (isPropertyAttribute(attribute) && matches(attribute.namespaceURI(), attribute.localName(), patterns))
            attributes << attribute;
    }
    QList<QDomElement> elements;
    for (QDomElement child = description.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.namespaceURI() != kRdf && matches(child.namespaceURI(), child.localName(), patterns))
            elements << child;
    for (QDomAttr &attribute : attributes)
        description.removeAttributeNode(attribute);
    for (QDomElement &element : elements)
        description.removeChild(element);
    return !attributes.isEmpty() || !elements.isEmpty();
}

} // namespace

QByteArray xmpPacketWithoutRepeatedProperties(const QByteArray &packet) { return xmpPacketWithout(packet, {}); }

QByteArray xmpPacketWithout(const QByteArray &packet, const QList<XmpPropertyPattern> &removed)
{
    QDomDocument document;
    if (!document.setContent(packet, true))
        return {};
    const QDomElement rdf = findRdf(document.documentElement());
    if (rdf.isNull())
        return {};
    bool tookOut = false;
    if (!removed.isEmpty()) {
        for (QDomElement description = rdf.firstChildElement(); !description.isNull();
             description = description.nextSiblingElement())
            if (isRdf(description, "Description"))
                tookOut = removeMatching(description, removed) || tookOut;
    }
    // Every top-level description describes the same resource: their properties are one set.
    Mender mender;
    QSet<QString> seen;
    for (QDomElement description = rdf.firstChildElement(); !description.isNull();
         description = description.nextSiblingElement())
        if (isRdf(description, "Description"))
            mender.node(description, seen);
    if (!tookOut && mender.repeatedAttributes.isEmpty() && mender.repeatedElements.isEmpty())
        return {};
    for (QDomAttr &attribute : mender.repeatedAttributes)
        attribute.ownerElement().removeAttributeNode(attribute);
    for (QDomElement &element : mender.repeatedElements)
        element.parentNode().removeChild(element);
    return document.toByteArray(-1);
}

} // namespace platform

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Mending an XMP packet the XMP toolkit refuses whole. Cameras and older tools write packets
// in which one node names the same property twice (as an attribute and an element, or in two
// descriptions of the same resource, or once as a Bag and once as a Seq); some tools merge such
// a pair into one property holding two arrays. The toolkit rejects every property of such a
// packet.
namespace platform {

// The packet with the later of each repeated property (and the later values of a property
// holding more than one) left out: the first one, the one readers show, stands; everything
// else as it was. Empty when the packet is not well-formed XML or holds no
// repeated property, so the caller knows a repair cannot help.
QByteArray xmpPacketWithoutRepeatedProperties(const QByteArray &packet);

// A top-level property of a packet: its namespace and name; a name ending in "*" stands for
// every name that begins with the rest. Names compare without case, namespace URIs without a
// trailing "/" (which some programs add or leave out). A namespace whose URI the caller does not
// know is named by the prefix the packet declares it with instead (namespaceURI empty).
struct XmpPropertyPattern
{
    QString namespaceURI;
    QString name;
    QString prefix;
    // A field of the structure the property holds (its local name, in any item, at any depth):
    // only that field goes, the rest of the structure stays. Empty: the whole property.
    QString field;
};

// The same, and every top-level property that matches one of `removed` left out as well (for
// an edit that removes properties the metadata tool cannot remove itself, such as names that
// are no part of their namespace's schema). Empty when nothing was left out, or when the packet
// is not well-formed XML.
QByteArray xmpPacketWithout(const QByteArray &packet, const QList<XmpPropertyPattern> &removed);

// A new text for the top-level properties that match `property` (for an edit that sets
// properties the metadata tool has no name for). Only a simple value changes: a property that
// holds an array or a structure stays as it is.
struct XmpPropertyText
{
    XmpPropertyPattern property;
    QString text;
    // A date given in the Exif form ("2016:03:14 09:26:53", with any fraction and zone) takes
    // the ISO form ("2016-03-14T09:26:53") where the text it replaces has that form: the tool
    // lists both forms alike, so only the packet tells which one was stored.
    bool isDate = false;
};

// The same as xmpPacketWithout(), and every simple top-level property that matches one of
// `replaced` given its new text, in place (an attribute stays an attribute). Empty when nothing
// changed, or when the packet is not well-formed XML.
QByteArray xmpPacketEdited(const QByteArray &packet, const QList<XmpPropertyPattern> &removed,
                           const QList<XmpPropertyText> &replaced);

} // namespace platform

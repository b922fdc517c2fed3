// What a converted file keeps of a motion photo's clip and of the other items a container
// directory lists: see MCMotionPhoto.h.
#include "platform/imageio/MCMotionPhoto.h"

#include "platform/imageio/MCMetadataBlocks.h"
#include "platform/imageio/MCXmpPacket.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <vector>

namespace platform {
namespace {

// The log category of the metadata blocks a converted file leaves behind (the reader's).
Q_LOGGING_CATEGORY(lcMetadataLeftOut, "quillonx.platform.imageio.metadata")

// Google's namespaces (the motion photo format; also written by Samsung phones).
const QString kCameraNamespace = QStringLiteral("http://ns.google.com/photos/1.0/camera");
const QString kContainerNamespace = QStringLiteral("http://ns.google.com/photos/1.0/container");

// The groups of GCamera properties that say the file holds a clip: the first of each says
// whether it does, the others describe the clip.
const QStringList kClipGroups[] = {
    {QStringLiteral("MotionPhoto"), QStringLiteral("MotionPhotoVersion"),
     QStringLiteral("MotionPhotoPresentationTimestampUs")},
    {QStringLiteral("MicroVideo"), QStringLiteral("MicroVideoVersion"), QStringLiteral("MicroVideoOffset"),
     QStringLiteral("MicroVideoPresentationTimestampUs")},
};

// The path of a datum after its prefix ("Directory[2]/Container:Item/Item:Length") and its
// top-level property ("Directory").
QString pathOf(const Exiv2::Xmpdatum &datum) { return QString::fromStdString(datum.tagName()); }

// One item of a container directory, as its fields give it.
struct DirectoryItem
{
    QString semantic, mime;
};

QString describe(const DirectoryItem &item)
{
    QString what;
    if (item.semantic.compare(QLatin1String("MotionPhoto"), Qt::CaseInsensitive) == 0)
        what = QStringLiteral("the motion photo's clip");
    else if (item.semantic.compare(QLatin1String("GainMap"), Qt::CaseInsensitive) == 0)
        what = QStringLiteral("the gain map");
    else if (item.semantic.compare(QLatin1String("Depth"), Qt::CaseInsensitive) == 0)
        what = QStringLiteral("the depth map");
    else
        what = QStringLiteral("the item \"%1\"").arg(item.semantic.isEmpty() ? QStringLiteral("(unnamed)") : item.semantic);
    // Its type; not its length, which not every phone gives as the item's size.
    return item.mime.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, item.mime);
}

// Whether a packet's text speaks of a clip or a container directory in Google's namespaces.
bool packetDescribesItems(const std::string &packet)
{
    const QByteArrayView text(packet.data(), qsizetype(packet.size()));
    return (text.contains(kCameraNamespace.toLatin1()) && (text.contains("MotionPhoto") || text.contains("MicroVideo"))) ||
           text.contains(kContainerNamespace.toLatin1());
}

} // namespace

UncarriedItems uncarriedItemsOf(const Exiv2::XmpData &xmp)
{
    // The stated value of each GCamera property of the two groups, and the directory's items.
    std::map<QString, QString> camera;
    std::map<int, DirectoryItem> items;
    bool directory = false;
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const QString uri = xmpNamespaceKnownByPrefix(datum.groupName());
        const QString path = pathOf(datum);
        if (uri == kCameraNamespace && !path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('[')))
            camera[path] = QString::fromStdString(datum.toString()).trimmed();
        if (uri != kContainerNamespace || xmpTopLevelOf(path) != QLatin1String("Directory"))
            continue;
        directory = true;
        // "Directory[2]/Container:Item/Item:Semantic": the item's number and its field.
        const qsizetype open = path.indexOf(QLatin1Char('[')), close = path.indexOf(QLatin1Char(']'));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (open < 0 || close < open || slash < close)
            continue;
        bool ok = false;
        const int number = path.mid(open + 1, close - open - 1).toInt(&ok);
        if (!ok)
            continue;
        const QString field = path.mid(path.indexOf(QLatin1Char(':'), slash) + 1);
        const QString value = QString::fromStdString(datum.toString()).trimmed();
        DirectoryItem &item = items[number];
        if (field == QLatin1String("Semantic"))
            item.semantic = value;
        else if (field == QLatin1String("Mime"))
            item.mime = value;
    }

    UncarriedItems found;
    bool clip = false;
    for (const QStringList &group : kClipGroups) {
        // A group whose first property says 0 says there is no clip, which stays true.
        const auto stated = camera.find(group.first());
        if (stated != camera.end() && stated->second == QLatin1String("0"))
            continue;
        for (const QString &name : group)
            if (camera.count(name)) {
                found.properties << QStringLiteral("GCamera:") + name;
                clip = true;
            }
    }
    bool clipInDirectory = false;
    for (const auto &[number, item] : items) {
        if (item.semantic.compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0)
            continue;
        clipInDirectory = clipInDirectory || item.semantic.compare(QLatin1String("MotionPhoto"), Qt::CaseInsensitive) == 0;
        found.items << describe(item);
    }
    if (clip && !clipInDirectory)
        found.items.prepend(QStringLiteral("the motion photo's clip"));
    if (directory) {
        found.properties << QStringLiteral("Container:Directory");
        if (found.items.isEmpty()) // a directory of the primary picture alone: its layout is the source file's
            found.items << QStringLiteral("the directory of the source file's parts");
    }
    return found;
}

void leaveOutUncarriedItems(Exiv2::XmpData &xmp, std::string &packet, const QString &sourceName)
{
    if (!packet.empty()) {
        if (!packetDescribesItems(packet))
            return;
        // A packet that did not decode loses the same properties as text; where that cannot be
        // done, it stays behind rather than tell of a clip the file does not hold.
        const QList<XmpPropertyPattern> patterns = {{kCameraNamespace, QStringLiteral("MotionPhoto*"), {}, {}},
                                                    {kCameraNamespace, QStringLiteral("MicroVideo*"), {}, {}},
                                                    {kContainerNamespace, QStringLiteral("Directory"), {}, {}}};
        const QByteArray edited = xmpPacketWithout(QByteArray::fromStdString(packet), patterns);
        const bool whole = edited.isEmpty() || packetDescribesItems(edited.toStdString());
        packet = whole ? std::string() : edited.toStdString();
        qCWarning(lcMetadataLeftOut).noquote()
            << (whole ? QStringLiteral("The XMP packet of %1, which does not decode, is left out of the converted file: it "
                                       "describes a motion photo's clip or other items beside the picture, which the "
                                       "converted file does not hold.")
                      : QStringLiteral("The motion-photo and container-directory properties of the XMP packet of %1 "
                                       "(which does not decode) are left out of the converted file: they describe items "
                                       "beside the picture, which the converted file does not hold."))
                   .arg(sourceName);
        return;
    }
    const UncarriedItems found = uncarriedItemsOf(xmp);
    if (found.isEmpty())
        return;
    // The rest is kept in one pass: erasing each datum in place moves every datum after it, and a
    // directory of thousands of items would cost the square of its length.
    std::vector<Exiv2::Xmpdatum> kept;
    kept.reserve(xmp.count());
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const QString uri = xmpNamespaceKnownByPrefix(datum.groupName());
        const QString top = xmpTopLevelOf(pathOf(datum));
        const bool goes = (uri == kCameraNamespace && found.properties.contains(QStringLiteral("GCamera:") + top)) ||
                          (uri == kContainerNamespace && top == QLatin1String("Directory"));
        if (!goes)
            kept.push_back(datum);
    }
    xmp.clear(); // the datums alone: the packet the data came with stays
    for (const Exiv2::Xmpdatum &datum : kept)
        xmp.add(datum);
    QString items = found.items.size() == 1
                        ? found.items.first()
                        : QStringList(found.items.mid(0, found.items.size() - 1)).join(QStringLiteral(", ")) +
                              QStringLiteral(" and ") + found.items.last();
    items[0] = items[0].toUpper();
    const bool several = found.items.size() > 1;
    qCWarning(lcMetadataLeftOut).noquote()
        << QStringLiteral("%1 of %2 %3 left out of the converted file, which holds the picture alone, and so is the XMP "
                          "that describes %4: %5.")
               .arg(items, sourceName, several ? QStringLiteral("are") : QStringLiteral("is"),
                    several ? QStringLiteral("them") : QStringLiteral("it"), found.properties.join(QStringLiteral(", ")));
}

} // namespace platform

#include "app/metadata/MCContentCheck.h"

#include "app/metadata/MCCiffContent.h"
#include "app/metadata/MCTiffContent.h"
#include "app/metadata/MCX3fContent.h"
#include "platform/imageio/MCRawRecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace MCContentCheck {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

using MCPhotoContent::Held;
using MCPhotoContent::Region;

} // namespace

namespace {

// The check against the regions `old` read of `before`.
QString changedContent(const QByteArray &before, const QList<Region> &old, const QByteArray &after,
                       const MCPhotoContent::EditScope &scope)
{
    const QByteArrayList changed = MCPhotoContent::changedRegions(before, old, after, MCPhotoContent::regionsOf(after), scope);
    if (changed.isEmpty())
        return {};
    QStringList names;
    for (const QByteArray &name : changed)
        names << QString::fromUtf8(name);
    return tr("The edit would change what the photo holds besides its metadata (%1). The photo was left as it was.")
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace

QString changedContent(const QByteArray &before, const QByteArray &after, const MCPhotoContent::EditScope &scope)
{
    const std::optional<QList<Region>> old = MCPhotoContent::regionsOf(before);
    if (old)
        return changedContent(before, *old, after, scope);
    // A raw of a structure of its own (a CRW, an X3F, a Phase One IIQ) keeps its raw data and
    // pictures where only its own pointers find them: where they cannot be followed, nothing tells
    // that the edit kept them.
    if (platform::isCiff(before) || platform::isX3f(before) || !platform::rawClockFields(before).empty())
        return tr("The photo's own layout could not be followed to its pictures and raw data, so nothing could tell "
                  "that the edit keeps them. The photo was left as it was.");
    return {};
}

QString changedContent(const QByteArray &before, const QByteArray &after, bool onlyPicture)
{
    const std::optional<QList<Region>> old = MCPhotoContent::regionsOf(before);
    if (!old)
        return {};
    MCPhotoContent::EditScope scope;
    if (onlyPicture)
        for (const Region &region : *old)
            if (region.name != "picture" && region.held == Held::Content)
                scope.mayChange << region.name;
    return changedContent(before, *old, after, scope);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = file.peek(16);
    return start.startsWith(QByteArrayView("\xff\xd8\xff", 3)) || start.mid(4, 4) == "ftyp" ||
                   start.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)) || MCTiffContent::isOfAKind(start) ||
                   MCCiffContent::isOfAKind(start) || MCX3fContent::isOfAKind(start)
               ? file.readAll()
               : QByteArray();
}

} // namespace MCContentCheck

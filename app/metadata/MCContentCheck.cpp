#include "app/metadata/MCContentCheck.h"

#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCPhotoContent.h"
#include "app/metadata/MCSamsungTrailer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace MCContentCheck {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

using MCPhotoContent::Region;

} // namespace

bool sameBlocks(const QByteArray &before, const QByteArray &after)
{
    if (before == after)
        return true;
    if (before.size() != after.size() || before.size() < 8)
        return false;
    const std::optional<samsungtrailer::Structure> old = samsungtrailer::structureIn(before, 8, before.size());
    const std::optional<samsungtrailer::Structure> now = samsungtrailer::structureIn(after, 8, after.size());
    if (!old || !now || old->blocks.size() != now->blocks.size() || old->start != now->start)
        return false;
    QByteArray expected = before;
    for (qsizetype i = 0; i < old->blocks.size(); ++i) {
        const samsungtrailer::Block &block = old->blocks.at(i);
        const samsungtrailer::Block &moved = now->blocks.at(i);
        if (block.offset != moved.offset || block.length != moved.length)
            return false;
        if (block.type == samsungtrailer::kClipType && block.dataLength == 12 && before.mid(block.dataOffset, 4) == "mpv2")
            expected.replace(block.dataOffset + 4, 4, after.mid(block.dataOffset + 4, 4));
    }
    return expected.mid(4) == after.mid(4);
}

QString changedContent(const QByteArray &before, const QByteArray &after, const QByteArrayList &mayChange)
{
    const std::optional<QList<Region>> old = MCPhotoContent::regionsOf(before);
    if (!old)
        return {};
    const std::optional<QList<Region>> now = MCPhotoContent::regionsOf(after);
    const QHash<QByteArray, qsizetype> written = now ? MCPhotoContent::byName(*now) : QHash<QByteArray, qsizetype>();
    const QSet<QByteArray> mayNotCompare(mayChange.begin(), mayChange.end());
    QHash<QByteArray, bool> compared;
    QStringList changed;
    for (const Region &region : *old) {
        if (mayNotCompare.contains(region.name) || MCPhotoContent::isMetadata(region))
            continue;
        bool same = false;
        if (now) {
            const qsizetype match = written.value(region.name, -1);
            if (match < 0)
                same = false;
            else if (region.name == "box sefd" || region.name == "box mpvd")
                same = sameBlocks(MCPhotoContent::bytesOf(before, region), MCPhotoContent::bytesOf(after, now->at(match)));
            else
                same = MCPhotoContent::sameBytes(before, region, after, now->at(match), &compared);
        }
        if (!same)
            changed << QString::fromUtf8(region.name);
    }
    // The phone's own pointer to its clip (or the clip among its blocks) stays in every layout,
    // also where the file's kind has no regions read here yet.
    if (!mayChange.contains("block MotionPhoto_Data") && !changed.contains(QStringLiteral("block MotionPhoto_Data")) &&
        samsungtrailer::holdsClip(before) && !samsungtrailer::holdsClip(after))
        changed << QStringLiteral("block MotionPhoto_Data");
    // The images a JPEG's MPF index points at after its picture are where it points.
    if (const std::optional<QList<MCJpegContent::PointerFix>> fixes = MCJpegContent::mpfPointerFixes(before, after);
        !fixes || !fixes->isEmpty())
        changed << QStringLiteral("MPF images");
    if (changed.isEmpty())
        return {};
    return tr("The edit would change what the photo holds besides its metadata (%1). The photo was left as it was.")
        .arg(changed.join(QStringLiteral(", ")));
}

QString changedContent(const QByteArray &before, const QByteArray &after, bool onlyPicture)
{
    QByteArrayList mayChange;
    if (onlyPicture)
        for (const Region &region : MCPhotoContent::regionsOf(before).value_or(QList<Region>()))
            if (region.name != "picture")
                mayChange << region.name;
    return changedContent(before, after, mayChange);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = file.peek(8);
    return start.startsWith(QByteArrayView("\xff\xd8\xff", 3)) || start.mid(4) == "ftyp" ||
                   start == QByteArrayView("\x89PNG\r\n\x1a\n", 8)
               ? file.readAll()
               : QByteArray();
}

} // namespace MCContentCheck

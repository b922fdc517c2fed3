#include "app/metadata/MCPhotoTrailer.h"

#include "app/metadata/MCGroupRemovals.h"
#include "app/metadata/MCJpegContent.h"
#include "app/metadata/MCSamsungTrailer.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace MCPhotoTrailer {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

} // namespace

bool holdsTrailingClip(const QList<TagInfo> &before)
{
    return std::any_of(before.begin(), before.end(), [](const TagInfo &tag) {
        const QByteArray value = tag.value.trimmed();
        if (tag.group[0] == "XMP")
            return (tag.name == "DirectoryItemSemantic" && value == "MotionPhoto") ||
                   (tag.group[1] == "XMP-GCamera" && (tag.name == "MotionPhoto" || tag.name == "MicroVideo") && value == "1");
        return MCGroupRemovals::inTrailer(tag) && (tag.name == "EmbeddedVideoFile" || tag.name == "EmbeddedVideo");
    });
}

bool blanksPhoneBlocks(bool takesMakerNotes, const QString &path)
{
    QFile file(path);
    return takesMakerNotes && file.open(QIODevice::ReadOnly) && samsungtrailer::holdsClip(file.readAll());
}

QList<TagInfo> withoutPhoneBlocks(const QList<TagInfo> &tags, bool blanked)
{
    if (!blanked)
        return tags;
    QList<TagInfo> kept;
    for (const TagInfo &tag : tags)
        if (!samsungtrailer::isBlockTag(tag))
            kept << tag;
    return kept;
}

QByteArray trailerToKeep(const QByteArray &photo, bool holdsClip)
{
    const std::optional<qint64> end = MCJpegContent::pictureEnd(photo);
    if (!end || *end >= photo.size())
        return {};
    const QByteArray trailer = photo.mid(*end);
    // The blocks' structure ends with its index's length and "SEFT", or with blocks of other
    // kinds behind it, the last "BS".
    if (holdsClip || trailer.endsWith("SEFT") || trailer.endsWith("QDIOBS"))
        return trailer;
    return {};
}

bool takesTrailer(const QByteArray &command)
{
    for (const QByteArray &line : command.split('\n'))
        if (line.trimmed().compare("-Trailer:all=", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int putBack(const QString &path, const QByteArray &trailer, QString *message)
{
    QFile file(path);
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    const std::optional<qint64> end = MCJpegContent::pictureEnd(written);
    if (!end) {
        *message = tr("The photo's picture cannot be read after exiftool wrote it. The photo was left as it was.");
        return -1;
    }
    if (QByteArrayView(written).sliced(*end) == trailer)
        return 0;
    const QByteArray restored = written.left(*end) + trailer;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(restored) != restored.size() || !file.flush()) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    return 1;
}

int keepImagePointers(const QString &path, const QByteArray &before, QString *message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    const std::optional<QList<MCJpegContent::PointerFix>> fixes = MCJpegContent::mpfPointerFixes(before, file.readAll());
    if (!fixes) {
        *message = tr("exiftool moved the further images the photo carries (a second picture, a preview) away from the "
                      "index that finds them. The photo was left as it was.");
        return -1;
    }
    for (const MCJpegContent::PointerFix &fix : *fixes)
        if (!file.seek(fix.at) || file.write(fix.value) != fix.value.size()) {
            *message = tr("The photo could not be written: %1").arg(file.errorString());
            return -1;
        }
    if (!file.flush()) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    return fixes->isEmpty() ? 0 : 1;
}

} // namespace MCPhotoTrailer

// Rebuild Metadata inside an edit: see MCMetadataRebuild.h.
#include "app/metadata/MCMetadataRebuild.h"

#include "app/metadata/MCMetadataEdit.h"
#include "app/metadata/MCMotionPhotoDirectory.h"
#include "app/metadata/MCRebuildXmpProperties.h"

#include <QDebug>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace MCMetadataToolSupport;

namespace {

const int kRebuildAttempts = 4;

// A file of the rebuild's own, removed when it goes.
struct OwnFile
{
    QByteArray path;
    ~OwnFile()
    {
        if (!path.isEmpty())
            ::unlink(path.constData());
    }
};

// Whether a tag is a picture a maker note keeps (a Minolta's preview, a camera's JPEG of the
// raw image), which the tool reads from outside the maker note's own bytes.
bool isMakerNotePicture(const TagInfo &tag)
{
    return tag.group[0] == "MakerNotes" && !tag.group[1].isEmpty() &&
           (tag.name.endsWith("Image") || tag.name == "JpgFromRaw") && tag.value.startsWith("(Binary data");
}

// The reading of the XMP properties a rebuild keeps (see rebuildxmp::propertyLines()).
const QByteArray kXmpProperties = "-a\n-u\n-XMP:all\n";

} // namespace

// What a rebuild (a script that deletes every tag, "-all=", and copies them back from the photo
// itself, "-tagsfromfile", "@", "-all:all") needs beside it to keep every value the photo held:
// "all" leaves out the tags the tool counts unsafe to copy (IFD0's YCbCr positioning, the Exif
// components configuration, the interoperability directory, whose related file format not even
// "unsafe" names), a JPEG's ICC profile and a PNG's
// gamma and sRGB rendering chunks (which "all" deletes but never copies back), and the tool
// would give the directories it makes its own values of the first in place of the photo's, and
// lose the colours the profile and the chunks describe. The values are copied as stored (-n):
// copied as the tool prints them, they would be rounded (an exposure time of 0.7692 s printed
// as 0.8, an aperture of 2.83 as 2.8). The dates of a movie's and its tracks' headers (a CR3's, an
// image sequence's), which "-all=" leaves where they stand, are not copied: the tool would write
// a date of none (0) back as 1 January 1970. Nor are the values the tool computes from others
// (family "Composite"): it would write a computed position into the GPS directory again, its
// coordinates approximated anew. Empty for any other script.
QByteArray MCMetadataRebuild::completion(const QString &script)
{
    QStringList arguments;
    for (const QString &line : script.split(QLatin1Char('\n')))
        arguments << line.trimmed().toLower();
    const qsizetype copy = arguments.indexOf(QLatin1String("-tagsfromfile"));
    const bool rebuilds = arguments.contains(QLatin1String("-all=")) && copy >= 0 &&
                          arguments.value(copy + 1) == QLatin1String("@") &&
                          (arguments.contains(QLatin1String("-all:all")) || arguments.contains(QLatin1String("-all")));
    return rebuilds ? QByteArray("-unsafe\n-icc_profile\n-PNG:Gamma\n-PNG:SRGBRendering\n-InteropIFD:RelatedImageFileFormat\n-n\n"
                                 "--QuickTime:CreateDate\n--QuickTime:ModifyDate\n--TrackCreateDate\n--TrackModifyDate\n"
                                 "--MediaCreateDate\n--MediaModifyDate\n--Composite:all\n")
                    : QByteArray();
}

MCMetadataRebuild::MCMetadataRebuild(Edit &edit) : m_edit(edit) {}

// A rebuild lays the metadata out anew and keeps every value where the photo held it (see
// MCRebuildValues): the copy is read whole before it and after it. Where a value would be lost,
// added, moved or changed, the rebuild runs once more from the copy as it was, with the groups
// holding those values kept out of its deletion and its copy; what still differs at last fails the
// edit, naming it, and the photo stays as it was.
bool MCMetadataRebuild::run(const QString &script, const QByteArray &completion)
{
    const std::optional<Keeps> keeps = keep();
    if (!keeps)
        return false;
    ExifTool &tool = m_edit.tool();
    const QString copyPath = m_edit.copyPath();
    const QByteArray copyName = QFile::encodeName(copyPath);
    QString &message = m_edit.message();
    std::optional<QList<TagInfo>> held = tool.imageInfo(copyPath, rebuildvalues::readingOptions(), m_edit.readTimeout());
    // The data pointers lead to, which the readings give by their bytes.
    const QByteArray dataOptions = held ? rebuildvalues::dataOptions(*held) : QByteArray();
    if (held && !dataOptions.isEmpty())
        held = withData(*held, dataOptions);
    if (!held) {
        message = tr("The photo could not be read.");
        return false;
    }
    // The copy as the rebuild finds it, for a second attempt, beside the copy on the photo's volume.
    OwnFile start;
    start.path = QFile::encodeName(m_edit.folder()) + "/quillonx-rebuild-XXXXXX";
    const int startFd = ::mkstemp(start.path.data());
    if (startFd < 0) {
        start.path.clear();
        message = posixText(errno);
        return false;
    }
    int problem = 0;
    const bool saved = copyContents(copyName, startFd, &problem);
    ::close(startFd);
    if (!saved) {
        message = posixText(problem);
        return false;
    }
    // What the tool said in an attempt that is undone is no part of the edit.
    m_edit.keepToolNotes();
    // The first attempt is the plain rebuild (but for what every attempt keeps out): a group the
    // tool cannot rewrite as it stands (a damaged maker note) it may still delete and copy. A group
    // kept out may leave another that the tool writes through it to be lost (a preview's own print
    // settings, once its directory is kept): each further attempt keeps out what the last lost, as
    // long as there is a group left to keep out, a few times at most.
    m_always = rebuildvalues::sparedAlways(*held);
    m_spared = m_always;
    QList<TagInfo> differences; // the values the last attempt would lose or change
    auto valuesChanged = [&] {
        message = tr("Rebuilding the metadata would lose or change values the photo holds (%1): exiftool cannot copy "
                     "each back as it was. The photo was left as it was.")
                      .arg(rebuildvalues::placesText(differences));
        qInfo().noquote() << message;
        return false;
    };
    for (int attempt = 1;; ++attempt) {
        if (!runOnce(script, completion, m_spared) || !restore(*keeps) || !keptPages(*keeps)) {
            // A group kept as stored may be one the tool cannot rewrite (a damaged directory that
            // the plain rebuild deleted): the values that rebuild would change are the reason.
            if (attempt == 1 || tool.lastResult() == ExifTool::Cancelled)
                return false;
            return valuesChanged();
        }
        std::optional<QList<TagInfo>> rebuilt = tool.imageInfo(copyPath, rebuildvalues::readingOptions(), m_edit.readTimeout());
        if (rebuilt && !dataOptions.isEmpty())
            rebuilt = withData(*rebuilt, dataOptions);
        if (!rebuilt) {
            message = tr("The photo could not be read again after writing.");
            return false;
        }
        differences = rebuildvalues::differences(*held, *rebuilt);
        if (differences.isEmpty())
            return true;
        if (attempt == kRebuildAttempts || !m_spared.add(rebuildvalues::sparedFor(differences, *held)))
            return valuesChanged();
        m_reasons += differences;
        m_edit.noteWritten();
        m_edit.restoreToolNotes();
        const int fd = ::open(copyName.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const bool restored = fd >= 0 && copyContents(start.path, fd, &problem);
        if (fd < 0)
            problem = errno;
        else
            ::close(fd);
        if (!restored) {
            message = tr("The photo could not be written: %1").arg(posixText(problem));
            return false;
        }
    }
}

std::optional<QList<TagInfo>> MCMetadataRebuild::withData(const QList<TagInfo> &reading, const QByteArray &options)
{
    const std::optional<QList<TagInfo>> data = m_edit.tool().imageInfo(m_edit.copyPath(), options, m_edit.readTimeout());
    if (!data)
        return std::nullopt;
    return rebuildvalues::withDataDigests(reading, *data);
}

QString MCMetadataRebuild::keptAsStored() const
{
    // The groups an attempt kept out of the rebuild for the values it would lose or change, not
    // those every rebuild keeps.
    QStringList groups;
    for (const QList<QByteArray> *list : {&m_spared.deletion, &m_spared.copy})
        for (const QByteArray &group : *list)
            if (!m_always.deletion.contains(group) && !m_always.copy.contains(group) &&
                !groups.contains(QString::fromUtf8(group)))
                groups << QString::fromUtf8(group);
    if (groups.isEmpty())
        return {};
    // In the order the photo holds them (as the tool lists its tags; a block such as the maker
    // notes before the maker's group within it), whatever order the attempts found them in, so
    // that a photo is told of alike each time.
    const QList<TagInfo> &reading = m_edit.firstReading();
    const auto placeOf = [&](const QString &group) {
        const QByteArray name = group.toUtf8();
        const auto found = std::find_if(reading.begin(), reading.end(),
                                        [&](const TagInfo &tag) { return tag.group[1] == name || tag.group[0] == name; });
        return 2 * (found - reading.begin()) + (found != reading.end() && found->group[0] == name ? 0 : 1);
    };
    std::stable_sort(groups.begin(), groups.end(), [&](const QString &a, const QString &b) {
        const qsizetype at = placeOf(a), bt = placeOf(b);
        return at != bt ? at < bt : a.compare(b, Qt::CaseInsensitive) < 0;
    });
    const QString text =
        groups.size() == 1 ? tr("Rebuild Metadata kept %1 as stored: rewriting it would lose or change values the photo holds (%2).")
                           : tr("Rebuild Metadata kept %1 as stored: rewriting them would lose or change values the photo "
                                "holds (%2).");
    return text.arg(groups.join(QStringLiteral(", ")), rebuildvalues::placesText(m_reasons));
}

// One run of a rebuild's script with its completion, keeping `spared` out of its deletion and
// its copy.
bool MCMetadataRebuild::runOnce(const QString &script, const QByteArray &completion, const rebuildvalues::Spared &spared)
{
    // A rebuild keeps the trailer after the picture, with the images an MPF index points at there
    // (a stereo camera's second picture, a camera's preview) and the index itself, which the tool
    // would delete with the tags and never copy back; and in a file of boxes (a HEIF, an AVIF)
    // every item's colour profile where it stands: the tool deletes each item's profile with the
    // other tags but copies back the primary picture's alone.
    const bool keepsImages = m_edit.pointsAtFurtherImages();
    QString command = m_edit.keepsTrailer() || keepsImages ? ExifTool::sparingFromDeletion(script, QStringLiteral("Trailer:all"))
                                                           : script;
    if (keepsImages)
        command = ExifTool::sparingFromDeletion(command, QStringLiteral("MPF:all"));
    QFile copy(m_edit.copyPath());
    if (!m_edit.isJpeg() && copy.open(QIODevice::ReadOnly) && MCMotionPhotoDirectory::isOfAKind(copy.peek(12)))
        command = ExifTool::sparingFromDeletion(command, QStringLiteral("icc_profile:all"));
    for (const QString &group : rebuildvalues::deletionExclusions(spared))
        command = ExifTool::sparingFromDeletion(command, group);
    return m_edit.runCommand(scriptCommand(command, QFile::encodeName(m_edit.copyPath())) + completion +
                             MCPictureData::copyExclusions(m_edit.firstReading()) + rebuildvalues::copyExclusions(spared));
}

std::optional<MCMetadataRebuild::Keeps> MCMetadataRebuild::keep()
{
    ExifTool &tool = m_edit.tool();
    const QList<TagInfo> &before = m_edit.firstReading();
    Keeps keeps;
    for (const TagInfo &tag : before) {
        if (!isMakerNotePicture(tag) || tag.copyNum != 0)
            continue;
        const QByteArray place = tag.group[1] + ':' + tag.name;
        const std::optional<QByteArray> bytes = m_edit.extractBlock(place);
        if (!bytes)
            return std::nullopt;
        if (!bytes->isEmpty())
            keeps.pictures.append({place, *bytes});
    }
    QFile copy(m_edit.copyPath());
    if (copy.open(QIODevice::ReadOnly) && copy.peek(8) == QByteArrayView("\x89PNG\r\n\x1a\n", 8))
        keeps.pngTexts = platform::pngTexts(copy.readAll());
    // The XMP packet and its properties as they are before the rebuild.
    if (std::any_of(before.begin(), before.end(), [](const TagInfo &tag) { return tag.group[0] == "XMP"; })) {
        const std::optional<QByteArray> packet = m_edit.extractBlock("XMP");
        if (!packet)
            return std::nullopt;
        keeps.xmpPacket = *packet;
        const std::optional<QList<TagInfo>> properties = tool.imageInfo(m_edit.copyPath(), kXmpProperties, m_edit.readTimeout());
        if (!properties) {
            m_edit.message() = tr("The photo could not be read.");
            return std::nullopt;
        }
        keeps.xmpProperties = rebuildxmp::propertyLines(*properties);
        keeps.xmpUndefined = rebuildxmp::undefinedPlaces(*properties);
    }
    // The pictures of the photo's directories (its pages, a raw file's previews and raw data, the
    // thumbnail), each with its size and a digest of its data.
    keeps.pageOptions = MCPictureData::readingOptions(before);
    if (!keeps.pageOptions.isEmpty()) {
        const std::optional<QList<TagInfo>> located = tool.imageInfo(m_edit.copyPath(), keeps.pageOptions, m_edit.readTimeout());
        if (!located) {
            m_edit.message() = tr("The photo could not be read.");
            return std::nullopt;
        }
        keeps.pages = MCPictureData::pictures(*located, m_edit.copyPath());
    }
    return keeps;
}

// The rebuilt copy's directories hold the pictures the photo's held, each of its size and with its
// own data: the tool copies a picture it reads in several directories as one value (see
// MCPictureData::copyExclusions()), and a picture it could not copy back would be lost. Where one
// is not as it was, the edit fails and the photo stays as it was.
bool MCMetadataRebuild::keptPages(const Keeps &keeps)
{
    if (keeps.pageOptions.isEmpty())
        return true;
    const std::optional<QList<TagInfo>> located = m_edit.tool().imageInfo(m_edit.copyPath(), keeps.pageOptions, m_edit.readTimeout());
    if (!located) {
        m_edit.message() = tr("The photo could not be read again after writing.");
        return false;
    }
    const QString changed = MCPictureData::changedPlaces(keeps.pages, MCPictureData::pictures(*located, m_edit.copyPath()));
    if (changed.isEmpty())
        return true;
    m_edit.message() = tr("Rebuilding the metadata would damage the photo's pictures (%1): exiftool does not copy each "
                          "back with its own size and data. The photo was left as it was.")
                           .arg(changed);
    qInfo().noquote() << m_edit.message();
    return false;
}

// The packet put back whole is the standard one: the properties the photo kept in extended XMP
// (a phone's maker note) are copied from the photo again, by name, where the tool knows them.
bool MCMetadataRebuild::restoreExtendedXmp(const Keeps &keeps)
{
    const std::optional<QList<TagInfo>> now = m_edit.tool().imageInfo(m_edit.copyPath(), kXmpProperties, m_edit.readTimeout());
    if (!now) {
        m_edit.message() = tr("The photo could not be read again after writing.");
        return false;
    }
    const QByteArray names =
        rebuildxmp::copyArguments(rebuildxmp::linesLost(keeps.xmpProperties, rebuildxmp::propertyLines(*now)),
                                  keeps.xmpUndefined);
    const QByteArray source = ExifTool::fileArgumentLine(m_edit.photoPath());
    if (names.isEmpty() || source.isEmpty())
        return true;
    return m_edit.runCommand(ExifTool::fileArgumentLine(m_edit.copyPath()) + "-overwrite_original\n-tagsfromfile\n" + source +
                             names);
}

// The tool copies a maker note whole, but not the pictures it points to outside itself, and it
// copies a PNG's texts as it reads them, a date in its own form: each is put back as the photo
// held it. A picture that cannot be put back fails the edit.
bool MCMetadataRebuild::restore(const Keeps &keeps)
{
    const QString copyPath = m_edit.copyPath();
    for (const auto &[place, bytes] : keeps.pictures) {
        const std::optional<QByteArray> now = m_edit.extractBlock(place);
        if (!now)
            return false;
        if (*now == bytes)
            continue;
        const QByteArray picturePath = m_edit.blockFile(QStringLiteral("maker-note-picture.jpg"), bytes);
        if (picturePath.isEmpty() ||
            !m_edit.runCommand(ExifTool::fileArgumentLine(copyPath) + "-overwrite_original\n" +
                               // written through the maker note's family, which the tool writes it by
                               ExifTool::argumentLine("-MakerNotes:" + place.mid(place.indexOf(':') + 1) + "<=" + picturePath)))
            return false;
        const std::optional<QByteArray> back = m_edit.extractBlock(place);
        if (!back)
            return false;
        if (*back != bytes) {
            m_edit.message() = tr("Rebuilding the metadata would lose the maker note's picture (%1), which exiftool cannot "
                                  "write back. The photo was left as it was.")
                                   .arg(QString::fromUtf8(place));
            qInfo().noquote() << m_edit.message();
            return false;
        }
    }
    // The tool copies only the XMP properties it knows: where the rebuilt packet lacks any the
    // photo held (another program's namespace, a drone's calibration), the packet is put back whole.
    if (!keeps.xmpPacket.isEmpty()) {
        const std::optional<QList<TagInfo>> rebuilt = m_edit.tool().imageInfo(copyPath, kXmpProperties, m_edit.readTimeout());
        if (!rebuilt) {
            m_edit.message() = tr("The photo could not be read again after writing.");
            return false;
        }
        if (!rebuildxmp::linesLost(keeps.xmpProperties, rebuildxmp::propertyLines(*rebuilt)).isEmpty()) {
            const QByteArray packetPath = m_edit.blockFile(QStringLiteral("rebuilt.xmp"), keeps.xmpPacket);
            if (packetPath.isEmpty() ||
                !m_edit.runCommand(ExifTool::fileArgumentLine(copyPath) + "-overwrite_original\n" +
                                   ExifTool::argumentLine("-XMP<=" + packetPath)))
                return false;
            if (!restoreExtendedXmp(keeps))
                return false;
        }
    }
    if (keeps.pngTexts.isEmpty())
        return true;
    QFile file(copyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_edit.message() = tr("The photo could not be read again after writing.");
        return false;
    }
    // Each text the rebuild wrote anew takes the text the photo held under its keyword, in the
    // order the keyword's texts came.
    QHash<QByteArray, QStringList> held;
    for (const platform::PngText &text : keeps.pngTexts)
        held[text.keyword] << text.text;
    QHash<QByteArray, qsizetype> seen;
    const QByteArray restored = platform::pngWithChangedTexts(file.readAll(), [&](const platform::PngText &text) {
        const qsizetype index = seen[text.keyword]++;
        const QStringList texts = held.value(text.keyword);
        if (index >= texts.size() || texts.at(index) == text.text)
            return platform::PngTextChange{};
        return platform::PngTextChange{platform::PngTextChange::Replace, texts.at(index)};
    });
    file.close();
    if (restored.isEmpty())
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(restored) != restored.size() || !file.flush()) {
        m_edit.message() = tr("The photo could not be written: %1").arg(file.errorString());
        return false;
    }
    return true;
}

#include "app/metadata/MCPictureData.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace MCPictureData {

namespace {

// The TIFF tags of a directory's picture: its size, and each kind of data it may locate as a
// pair of offsets and lengths (strips, tiles, one JPEG stream).
constexpr int kWidth = 256, kHeight = 257, kStrips = 273, kTiles = 324, kJpegStream = 513;
constexpr struct
{
    int offsets, lengths;
} kDataPairs[] = {{kStrips, 279}, {kTiles, 325}, {kJpegStream, 514}};

int idOf(const TagInfo &tag)
{
    bool ok = false;
    const int id = tag.id.toInt(&ok);
    return ok ? id : -1;
}

bool isPictureTag(const TagInfo &tag)
{
    if (tag.group[0] != "EXIF" || tag.path.isEmpty())
        return false;
    const int id = idOf(tag);
    return id == kWidth || id == kHeight ||
           std::any_of(std::begin(kDataPairs), std::end(kDataPairs),
                       [id](const auto &pair) { return id == pair.offsets || id == pair.lengths; });
}

// The numbers of a value listed as numbers ("203486 245646"), in order.
QList<qint64> numbersOf(const QByteArray &value)
{
    QList<qint64> numbers;
    for (const QByteArray &piece : value.simplified().replace(',', ' ').split(' ')) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        if (!piece.isEmpty() && ok)
            numbers << number;
    }
    return numbers;
}

// The digest of the pieces of `file` at `offsets` with `lengths`; empty when any cannot be read in full.
QByteArray digestOf(QFile &file, const QList<qint64> &offsets, const QList<qint64> &lengths)
{
    if (offsets.isEmpty() || offsets.size() != lengths.size())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        if (offsets.at(i) < 0 || lengths.at(i) < 0 || lengths.at(i) > file.size() - offsets.at(i) || !file.seek(offsets.at(i)))
            return {};
        for (qint64 left = lengths.at(i); left > 0;) {
            buffer = file.read(std::min<qint64>(left, qint64(1) << 20));
            if (buffer.isEmpty())
                return {};
            hash.addData(buffer);
            left -= buffer.size();
        }
    }
    return hash.result();
}

// The directory's name for a photographer: the last part of its path ("SubIFD1").
QByteArray nameOf(const QByteArray &place) { return place.mid(place.lastIndexOf('-') + 1); }

// Whether a tag is the picture the tool makes of a directory's data ("ThumbnailImage",
// "PreviewImage", "JpgFromRaw"), read in the directory its family 1 group names.
bool isMadePicture(const TagInfo &tag)
{
    return tag.group[0] == "EXIF" && tag.group[2] == "Preview" && !tag.group[1].isEmpty() && !isPictureTag(tag);
}

} // namespace

QByteArray readingOptions(const QList<TagInfo> &reading)
{
    QByteArray options;
    QSet<QByteArray> asked, jpegStreams;
    for (const TagInfo &tag : reading) {
        const QByteArray line = '-' + tag.group[1] + ':' + tag.name + '\n';
        if (isPictureTag(tag) && !asked.contains(line)) {
            asked.insert(line);
            options += line;
        }
        if (isPictureTag(tag) && idOf(tag) == kJpegStream)
            jpegStreams.insert(tag.group[1]);
    }
    // A JPEG stream's data as the tool reads it, where its directory locates it: its offset counts
    // from the start of the EXIF block, which is a place in the file only where the block is read
    // from the file itself (a JPEG's APP1 segment, a TIFF); a PNG's EXIF chunk or a copy of the EXIF
    // in a Photoshop resource is read from a block of its own.
    for (const TagInfo &tag : reading) {
        const QByteArray line = '-' + tag.group[1] + ':' + tag.name + '\n';
        if (isMadePicture(tag) && jpegStreams.contains(tag.group[1]) && !asked.contains(line)) {
            asked.insert(line);
            options += line;
        }
    }
    // Every copy of each, the offsets as numbers however many there are ("-b" lists a long list
    // of tile offsets in full where the reading gives only its length).
    return options.isEmpty() ? QByteArray() : "-a\n-u\n-n\n-b\n" + options;
}

QList<Picture> pictures(const QList<TagInfo> &located, const QString &path)
{
    QList<QByteArray> places;
    QHash<QByteArray, QHash<int, QByteArray>> values; // by place, the first value of each tag
    QHash<QByteArray, QByteArray> made;               // by directory name, the picture the tool made of it
    for (const TagInfo &tag : located) {
        if (isMadePicture(tag) && !made.contains(tag.group[1]))
            made.insert(tag.group[1], tag.value);
        if (!isPictureTag(tag))
            continue;
        if (!values.contains(tag.path))
            places << tag.path;
        QHash<int, QByteArray> &inPlace = values[tag.path];
        if (!inPlace.contains(idOf(tag)))
            inPlace.insert(idOf(tag), tag.num);
    }
    QFile file(path);
    const bool readable = file.open(QIODevice::ReadOnly);
    QList<Picture> found;
    for (const QByteArray &place : places) {
        const QHash<int, QByteArray> &inPlace = values[place];
        // A directory that locates no data (the IFD0 of a JPEG's EXIF, which describes the main
        // picture) holds no picture.
        const bool stripsOrTiles = inPlace.contains(kStrips) || inPlace.contains(kTiles);
        if (!stripsOrTiles && !inPlace.contains(kJpegStream))
            continue;
        Picture picture{place, {}, {}};
        if (!stripsOrTiles) {
            // One JPEG stream: the bytes the tool reads for the directory, whichever block holds
            // them; none when it reads no picture there (data that is not a JPEG stream, or
            // that lies past the block's end).
            const auto stream = made.constFind(nameOf(place));
            if (stream != made.cend() && !stream->isEmpty())
                picture.digest = QCryptographicHash::hash(*stream, QCryptographicHash::Sha256);
            found << picture;
            continue;
        }
        picture.size = inPlace.value(kWidth) + " x " + inPlace.value(kHeight);
        QList<qint64> offsets, lengths;
        for (const auto &pair : kDataPairs) {
            offsets += numbersOf(inPlace.value(pair.offsets));
            lengths += numbersOf(inPlace.value(pair.lengths));
        }
        if (readable)
            picture.digest = digestOf(file, offsets, lengths);
        found << picture;
    }
    return found;
}

QString changedPlaces(const QList<Picture> &before, const QList<Picture> &after)
{
    QStringList changed;
    for (const Picture &was : before) {
        // Data that could not be read before is not judged: the photo had no such picture to lose.
        auto holds = [&](const Picture &p) { return p.size == was.size && (was.digest.isEmpty() || p.digest == was.digest); };
        const auto now = std::find_if(after.begin(), after.end(), [&](const Picture &p) { return p.place == was.place; });
        // A directory that went is kept where one of its name holds its picture: a copy of the
        // EXIF in another block (a Photoshop resource's), folded into the photo's own.
        const bool kept = now != after.end() ? holds(*now) : std::any_of(after.begin(), after.end(), [&](const Picture &p) {
            return nameOf(p.place) == nameOf(was.place) && holds(p);
        });
        if (!kept)
            changed << QString::fromUtf8(nameOf(was.place));
    }
    changed.removeDuplicates();
    return changed.join(QStringLiteral(", "));
}

QByteArray copyExclusions(const QList<TagInfo> &reading)
{
    // The pictures the tool makes of a directory's data (family 2 "Preview"), by name, with the
    // directories they are read in.
    QHash<QByteArray, QSet<QByteArray>> placesOf;
    QList<QByteArray> names;
    for (const TagInfo &tag : reading) {
        if (tag.group[0] != "EXIF" || tag.group[2] != "Preview" || !tag.value.startsWith("(Binary data"))
            continue;
        if (!placesOf.contains(tag.name))
            names << tag.name;
        placesOf[tag.name].insert(tag.group[1]);
    }
    QByteArray lines;
    for (const QByteArray &name : names)
        if (placesOf.value(name).size() > 1)
            lines += "--" + name + '\n';
    return lines;
}

} // namespace MCPictureData

// The values a rebuild of the metadata keeps: see MCRebuildValues.h.
#include "app/metadata/MCRebuildValues.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace rebuildvalues {

namespace {

// The start of a value given as its data's size and digest (see withDataDigests()).
const QByteArray kDataValue = QByteArrayLiteral("(data ");

// Whether a tag is data a pointer leads to, which the reading gives by its size alone and which no
// other check reads by its bytes (see pointedData()).
bool isPointedData(const TagInfo &tag)
{
    if (!tag.value.startsWith("(Binary data") && !tag.value.startsWith(kDataValue))
        return false;
    if (tag.group[0] == "Composite")
        return true;
    // The pictures of the EXIF directories (MCPictureData), of the maker notes (kept byte for byte),
    // of the MPF index, of a trailer, of a file of boxes and of a raw's own structure (the check by
    // bytes): each is read as a picture, which may hold metadata of its own that the rebuild lays
    // out anew.
    static const QSet<QByteArray> readAsPictures = {"EXIF", "MakerNotes", "MPF", "QuickTime", "File", "SigmaRaw", "Trailer"};
    return tag.group[2] == "Preview" && !readAsPictures.contains(tag.group[0]) && !tag.path.startsWith("Trailer") &&
           !tag.path.contains("-Trailer");
}

// What the comparison leaves out, each for its reason:
// - the file system's facts (its size, dates and permissions) and the tool's own (its version, its
//   warnings about the file as it found it): no value the photo holds;
// - the byte order of the EXIF block, a fact of its layout like the offsets below: the values
//   inside the block are compared, and a block that holds none (an IFD0 of no entry, as image
//   editors write it, or one the tool cannot read) is no loss where the rebuild drops it;
// - the values the tool computes from others (family 0 "Composite"): each of those is compared;
//   but not the data it reads where a pointer leads (see isPointedData()), which is a value the
//   photo holds;
// - the digest the tool computes of the IPTC record's bytes, which follow the record's layout: the
//   record's values are compared;
// - the name of the program that wrote the XMP packet, which the rebuild writes anew by what it
//   is, and the digest of the packet's extended part, which follows its layout;
// - the places of data in the file (the offsets below, a file of boxes' media data box with its
//   place and size: it holds the pictures, which the check by bytes compares, and the metadata
//   items, whose values are compared here). A new layout moves data; what a place points at is
//   compared as a value or as a picture;
// - the size alone of a picture (family 2 "Preview") the file holds in both readings: the reading
//   gives no picture's data, and a picture that holds metadata itself (a raw's JPEG preview holding
//   the photo's EXIF, a preview's own EXIF) changes its size with that metadata's layout. The
//   pictures' data are judged elsewhere: the directories' pictures by their data
//   (MCPictureData), a maker note's pictures byte for byte, those of the MPF index, a trailer, a
//   file of boxes or a raw's structure by the check by bytes, and every other here, by a digest of
//   its bytes (withDataDigests()). A picture that goes is a value lost.
bool compared(const TagInfo &tag)
{
    // The tags the tool marks as offsets into the file (its tag tables' "IsOffset"), and the
    // start of an image an MPF index points at.
    static const QSet<QByteArray> offsets = {
        "A100DataOffset", "AlphaOffset",    "FreeOffsets",     "IDCPreviewStart",   "ImageOffset",
        "JPEGACTables",   "JPEGDCTables",   "JPEGQTables",     "JpgFromRawStart",   "OriginalDecisionDataOffset",
        "OtherImageStart", "PreviewImageStart", "RawDataOffset", "SamsungRawPointersOffset", "SharedData",
        "StripOffsets",   "ThumbnailOffset", "TileOffsets",     "MPImageStart"};
    if (tag.group[0] == "Composite")
        return isPointedData(tag);
    if (tag.group[0] == "ExifTool" || tag.group[1] == "System")
        return false;
    if (tag.group[0] == "File" && (tag.name == "CurrentIPTCDigest" || tag.name == "ExifByteOrder"))
        return false;
    if (tag.group[0] == "XMP" && (tag.name == "XMPToolkit" || tag.name == "HasExtendedXMP"))
        return false;
    if (tag.group[0] == "QuickTime" && (tag.name == "MediaData" || tag.name == "MediaDataOffset" || tag.name == "MediaDataSize"))
        return false;
    return !offsets.contains(tag.name);
}

QByteArray keyOf(const TagInfo &tag)
{
    return tag.document + '\0' + tag.group[1] + '\0' + tag.name;
}

QByteArray valueOf(const TagInfo &tag)
{
    const QByteArray &value = tag.num.isNull() ? tag.value : tag.num;
    if (value.startsWith(kDataValue))
        return value;
    if (tag.group[2] == "Preview" && value.startsWith("(Binary data"))
        return QByteArrayLiteral("(picture)");
    return value;
}

// The groups the tool deletes as a whole, as the places of tags name them. The application
// segments ("APP1") and the boxes of a file of boxes ("Meta") are left out: they hold far more
// than the tags of any one group, and the groups inside them are named on their own.
const QSet<QByteArray> &deletableGroups()
{
    static const QSet<QByteArray> groups = {
        "IFD0",       "IFD1",       "SubIFD",   "ExifIFD",     "GPS",       "InteropIFD", "PrintIM",     "MakerNotes",
        "NikonCapture", "NikonApp", "CanonVRD", "XMP",         "IPTC",      "Photoshop",  "ICC_Profile", "Trailer",
        "JFIF",       "PNG",        "MPF",      "AFCP",        "FlashPix",  "FotoStation", "PhotoMechanic", "Ducky",
        "MIE",        "Jpeg2000",   "Microsoft", "RMETA",      "RSRC",      "XML",        "PDF",         "CIFF",
        "Insta360",   "QuickTime",  "MetaIFD",   "PNG-pHYs"};
    return groups;
}

// The segments of a tag's place by the groups they are: the block of a phone's trailer
// ("SamsungTrailer") as the trailer, and the maker note as "MakerNotes" however the tool names its
// directory (once it has read another maker's note, "MakerNoteCanon").
QList<QByteArray> placeSegments(const TagInfo &tag)
{
    QList<QByteArray> segments = tag.path.split('-');
    for (QByteArray &segment : segments)
        if (segment.endsWith("Trailer"))
            segment = QByteArrayLiteral("Trailer");
        else if (segment.startsWith("MakerNote"))
            segment = QByteArrayLiteral("MakerNotes");
    return segments;
}

// The groups the tool deletes as a whole that hold a tag: each segment of its place that is one
// (see placeSegments()), its family 1 group where it is one, else its family 0 group (an
// application segment's by its number, "APP6").
QList<QByteArray> deletableGroupsOf(const TagInfo &tag)
{
    QList<QByteArray> groups;
    for (const QByteArray &group : placeSegments(tag)) {
        if (deletableGroups().contains(group) && !groups.contains(group))
            groups << group;
    }
    // A group whose name holds the separator of the place's segments ("PNG-pHYs").
    if (deletableGroups().contains(tag.group[1]) && !groups.contains(tag.group[1]))
        groups << tag.group[1];
    // An application segment the tool knows by its number alone (a GoPro's APP6), where nothing
    // inside it is a group of its own.
    const bool segment = tag.group[0].startsWith("APP") && tag.group[0].mid(3).toInt() > 1;
    if (groups.isEmpty() && (deletableGroups().contains(tag.group[0]) || segment))
        groups << tag.group[0];
    return groups;
}

void append(QList<QByteArray> &list, const QByteArray &name)
{
    if (!name.isEmpty() && !list.contains(name))
        list << name;
}

} // namespace

QByteArray readingOptions() { return QByteArrayLiteral("-a\n-u\n-ee\n-G:0:1:2:3:4:5\n"); }

QByteArray dataOptions(const QList<TagInfo> &reading)
{
    QByteArray names;
    QSet<QByteArray> asked;
    for (const TagInfo &tag : reading) {
        const QByteArray line = '-' + tag.group[1] + ':' + tag.name + '\n';
        if (isPointedData(tag) && !asked.contains(line)) {
            asked.insert(line);
            names += line;
        }
    }
    return names.isEmpty() ? QByteArray() : readingOptions() + "-b\n" + names;
}

QList<TagInfo> withDataDigests(QList<TagInfo> reading, const QList<TagInfo> &data)
{
    // The data of each place in the order the readings list its copies.
    QHash<QByteArray, QList<QByteArray>> bytesOf;
    for (const TagInfo &tag : data)
        bytesOf[keyOf(tag)] << tag.value;
    QHash<QByteArray, qsizetype> taken;
    for (TagInfo &tag : reading) {
        if (!isPointedData(tag))
            continue;
        const QByteArray key = keyOf(tag);
        const qsizetype index = taken[key]++;
        const QList<QByteArray> &found = bytesOf[key];
        if (index >= found.size())
            continue; // not read: judged by its size, as the reading gives it
        const QByteArray &bytes = found.at(index);
        tag.value = tag.num = kDataValue + QByteArray::number(bytes.size()) + " bytes, " +
                              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ')';
    }
    return reading;
}

QList<TagInfo> differences(const QList<TagInfo> &before, const QList<TagInfo> &after)
{
    // Each reading's values by group and name, compared as sorted lists: a value of one list takes
    // away one equal value of the other.
    using Values = QList<QPair<QByteArray, qsizetype>>;
    auto byPlace = [](const QList<TagInfo> &reading) {
        QHash<QByteArray, Values> places;
        for (qsizetype i = 0; i < reading.size(); ++i)
            if (compared(reading.at(i)))
                places[keyOf(reading.at(i))] << qMakePair(valueOf(reading.at(i)), i);
        for (Values &values : places)
            std::sort(values.begin(), values.end());
        return places;
    };
    const QHash<QByteArray, Values> was = byPlace(before), is = byPlace(after);
    // The directories the tool could not read before ("Bad PreviewIFD directory"): values the
    // rebuild makes readable there were in the photo's bytes, and reading them again is what a
    // rebuild is for; they count as no values added.
    static const QRegularExpression bad(QStringLiteral("\\bBad (\\S+) directory\\b"));
    QSet<QByteArray> unreadable;
    for (const TagInfo &tag : before)
        if (tag.group[0] == "ExifTool" && tag.name == "Warning")
            if (const QRegularExpressionMatch m = bad.match(QString::fromUtf8(tag.value)); m.hasMatch())
                unreadable.insert(m.captured(1).toUtf8());
    QList<TagInfo> found;
    auto unmatched = [&](const QList<TagInfo> &reading, const QHash<QByteArray, Values> &own,
                         const QHash<QByteArray, Values> &other) {
        for (auto place = own.cbegin(); place != own.cend(); ++place) {
            const Values others = other.value(place.key());
            qsizetype at = 0;
            for (const auto &[value, index] : *place) {
                while (at < others.size() && others.at(at).first < value)
                    ++at;
                if (at < others.size() && others.at(at).first == value)
                    ++at;
                else
                    found << reading.at(index);
            }
        }
    };
    unmatched(before, was, is);
    const qsizetype lost = found.size();
    unmatched(after, is, was);
    found.erase(std::remove_if(found.begin() + lost, found.end(), [&](const TagInfo &tag) { return unreadable.contains(tag.group[1]); }),
                found.end());
    return found;
}

QString placesText(const QList<TagInfo> &differences, int limit)
{
    QStringList places;
    for (const TagInfo &tag : differences) {
        const QByteArray document = tag.document.isEmpty() || tag.document == "Main" ? QByteArray() : tag.document + ':';
        places << QString::fromUtf8(document + tag.group[1] + ':' + tag.name);
    }
    places.sort();
    places.removeDuplicates();
    const qsizetype more = places.size() - limit;
    if (more > 0) {
        places.resize(limit);
        places << QStringLiteral("%1 more").arg(more);
    }
    return places.join(QStringLiteral(", "));
}

bool Spared::add(const Spared &other)
{
    const qsizetype size = deletion.size() + copy.size();
    for (const QByteArray &group : other.deletion)
        append(deletion, group);
    for (const QByteArray &group : other.copy)
        append(copy, group);
    return deletion.size() + copy.size() > size;
}

Spared sparedAlways(const QList<TagInfo> &reading)
{
    Spared spared;
    if (std::any_of(reading.begin(), reading.end(), [](const TagInfo &tag) { return tag.group[0] == "JFIF"; })) {
        append(spared.deletion, "JFIF");
        append(spared.copy, "JFIF");
    }
    return spared;
}

Spared sparedFor(const QList<TagInfo> &differences, const QList<TagInfo> &reading)
{
    Spared spared;
    auto spare = [&](const TagInfo &tag) {
        QList<QByteArray> groups = deletableGroupsOf(tag);
        // A maker's block outside the maker note proper (a Minolta raw's, a phone's) goes with it.
        if (tag.group[0] == "MakerNotes")
            groups << QByteArrayLiteral("MakerNotes");
        // A JPEG 2000's colour box ("colr") holds the colour profile itself: copying the profile
        // back writes that box anew, so the box's values follow the profile's group.
        if (tag.path.contains("ColorSpecification"))
            groups << QByteArrayLiteral("ICC_Profile");
        for (const QByteArray &group : groups) {
            append(spared.deletion, group);
            append(spared.copy, group);
        }
    };
    // The pointers that lead to data the tool reads as a value of its own (family 0 "Composite"):
    // the innermost group the tool deletes as a whole that holds the pointer (a Canon's maker
    // note) keeps the data where it points, and the directories around it are laid out anew.
    static const QHash<QByteArray, QByteArray> pointers = {{"OriginalDecisionData", "OriginalDecisionDataOffset"}};
    for (const TagInfo &tag : differences) {
        if (tag.group[0] == "File")
            continue; // the file's own structure, which no group of the tool holds
        if (tag.group[0] == "Composite") {
            const QByteArray pointer = pointers.value(tag.name);
            for (const TagInfo &held : reading) {
                const QList<QByteArray> groups = pointer.isEmpty() || held.name != pointer || held.document != tag.document
                                                     ? QList<QByteArray>()
                                                     : deletableGroupsOf(held);
                if (groups.isEmpty())
                    continue;
                append(spared.deletion, groups.last());
                append(spared.copy, groups.last());
                append(spared.copy, held.group[1]);
            }
            continue;
        }
        spare(tag);
        append(spared.copy, tag.group[1]);
    }
    // A group kept out keeps what it holds: a maker note left to the deletion inside an Exif
    // directory kept as stored would lose the pictures it points to. What it holds alone, from
    // the group on: the directories around it stay the rebuild's.
    for (const TagInfo &tag : reading) {
        const QList<QByteArray> segments = placeSegments(tag);
        const auto kept = std::find_if(segments.begin(), segments.end(),
                                       [&](const QByteArray &segment) { return spared.deletion.contains(segment); });
        if (kept == segments.end())
            continue;
        TagInfo inside = tag;
        inside.path = QList<QByteArray>(kept, segments.end()).join('-');
        spare(inside);
    }
    return spared;
}

QByteArray copyExclusions(const Spared &spared)
{
    QByteArray lines;
    for (const QByteArray &group : spared.copy)
        lines += "--" + group + ":all\n" + (group == "MakerNotes" ? "--MakerNotes\n" : "");
    return lines;
}

QStringList deletionExclusions(const Spared &spared)
{
    QStringList arguments;
    for (const QByteArray &group : spared.deletion) {
        arguments << QString::fromLatin1(group + ":all");
        if (group == "MakerNotes")
            arguments << QStringLiteral("MakerNotes");
    }
    return arguments;
}

} // namespace rebuildvalues

// The XMP properties a rebuild of the metadata keeps: see MCRebuildXmpProperties.h.
#include "app/metadata/MCRebuildXmpProperties.h"

namespace rebuildxmp {

QStringList propertyLines(const QList<TagInfo> &tags)
{
    QStringList lines;
    for (const TagInfo &tag : tags)
        if (tag.group[0] == "XMP" && tag.name != "XMPToolkit" && tag.name != "HasExtendedXMP")
            lines << QString::fromUtf8(tag.group[1] + ':' + tag.name + '=' + tag.value);
    lines.sort();
    return lines;
}

QSet<QByteArray> undefinedPlaces(const QList<TagInfo> &tags)
{
    // The tool files an XMP property it finds in none of its tables under the group "Unknown"
    // of family 2; the properties it defines carry a group of their own ("Camera", "Author").
    QSet<QByteArray> places;
    for (const TagInfo &tag : tags)
        if (tag.group[0] == "XMP" && tag.group[2] == "Unknown")
            places.insert(tag.group[1] + ':' + tag.name);
    return places;
}

QStringList linesLost(const QStringList &held, const QStringList &now)
{
    // One walk along both: a line of `now` takes away one equal line of `held`.
    QStringList lost;
    qsizetype at = 0;
    for (const QString &line : held) {
        while (at < now.size() && now.at(at) < line)
            ++at;
        if (at < now.size() && now.at(at) == line)
            ++at;
        else
            lost << line;
    }
    return lost;
}

QByteArray copyArguments(const QStringList &lost, const QSet<QByteArray> &undefined)
{
    QByteArray names;
    QSet<QByteArray> named;
    for (const QString &line : lost) {
        const QByteArray place = line.section(QLatin1Char('='), 0, 0).toUtf8();
        if (ExifTool::isValidTagName(place) && !undefined.contains(place) && !named.contains(place)) {
            named.insert(place);
            names += "-" + place + "\n";
        }
    }
    return names;
}

} // namespace rebuildxmp

// The XMP properties a rebuild compares before and after it and copies back by name: the lines
// lost are counted as often as they were held, and no name is given that the tool cannot write.
#include "app/metadata/MCRebuildXmpProperties.h"

#include <gtest/gtest.h>

namespace {

TagInfo xmpTag(const QByteArray &group1, const QByteArray &group2, const QByteArray &name, const QByteArray &value)
{
    TagInfo tag;
    tag.group[0] = "XMP";
    tag.group[1] = group1;
    tag.group[2] = group2;
    tag.name = name;
    tag.value = value;
    return tag;
}

} // namespace

TEST(RebuildXmpProperties, LinesLostCountRepeatedLines)
{
    const struct
    {
        const char *what;
        QStringList held, now, lost;
    } cases[] = {
        {"nothing lost", {"a=1", "b=2"}, {"a=1", "b=2"}, {}},
        {"a repeated line kept once of twice", {"a=1", "a=1", "b=2"}, {"a=1", "b=2"}, {"a=1"}},
        {"lines only after the rebuild count for nothing", {"b=2", "d=4"}, {"a=1", "c=3", "d=4", "e=5"}, {"b=2"}},
        {"everything lost, in order", {"a=1", "b=2", "b=2"}, {}, {"a=1", "b=2", "b=2"}},
        {"a line twice after it covers one held twice", {"a=1", "a=1"}, {"a=1", "a=1", "a=1"}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rebuildxmp::linesLost(c.held, c.now), c.lost) << c.what;
}

// A directory's items read as unknown properties are never named; the names the tool can write
// are named once each, however many items they have.
TEST(RebuildXmpProperties, CopyNamesOnlyWhatTheToolDefines)
{
    const QList<TagInfo> reading = {
        xmpTag("XMP-GCamera", "Camera", "HdrPlusMakernote", "note"),
        xmpTag("XMP-Container", "Unknown", "DirectoryItemMime", "image/jpeg"),
        xmpTag("XMP-Container", "Unknown", "DirectoryItemMime", "video/mp4"),
        xmpTag("XMP-dc", "Author", "Creator", "Ana Lind"),
        xmpTag("XMP-dc", "Author", "Creator", "Ola Nordmann"),
        xmpTag("XMP-x", "Unknown", "XMPToolkit", "Image::ExifTool 12.57"),
    };
    const QStringList lines = rebuildxmp::propertyLines(reading);
    EXPECT_EQ(lines, QStringList({"XMP-Container:DirectoryItemMime=image/jpeg", "XMP-Container:DirectoryItemMime=video/mp4",
                                  "XMP-GCamera:HdrPlusMakernote=note", "XMP-dc:Creator=Ana Lind",
                                  "XMP-dc:Creator=Ola Nordmann"}));
    EXPECT_EQ(rebuildxmp::copyArguments(lines, rebuildxmp::undefinedPlaces(reading)),
              QByteArray("-XMP-GCamera:HdrPlusMakernote\n-XMP-dc:Creator\n"));
}

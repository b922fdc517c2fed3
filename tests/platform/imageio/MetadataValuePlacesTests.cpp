// The table of places that hold each metadata value: its two namings agree, the keyword lists
// in forms of their own follow the keywords, and a run's record of its edits keeps the last one.
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

// The exiv2 prefix of an XMP key ("Xmp.acdsee.author" -> "acdsee").
QString prefixOf(const QString &key) { return key.section(QLatin1Char('.'), 1, 1); }

} // namespace

TEST(MetadataValuePlaces, ExifToolAndExiv2NamesOfEachPlaceAgree)
{
    for (MetadataValue value : allMetadataValues()) {
        SCOPED_TRACE(metadataValueName(value).toStdString());
        EXPECT_FALSE(metadataPlaces(value).empty());
        for (const MetadataPlace &place : metadataPlaces(value)) {
            const QString group = QString::fromLatin1(place.group);
            const QString key = place.exiv2 ? QString::fromLatin1(place.exiv2) : QString();
            SCOPED_TRACE(group.toStdString() + ":" + place.name);
            if (group.startsWith(QLatin1String("XMP-"))) {
                // The same namespace by exiftool's group and by exiv2's prefix.
                ASSERT_TRUE(key.startsWith(QLatin1String("Xmp."))) << key.toStdString();
                EXPECT_FALSE(xmpNamespaceOfGroup(group).isEmpty());
                EXPECT_EQ(xmpNamespaceOfGroup(group), xmpNamespaceOfPrefix(prefixOf(key)));
            } else if (group == QLatin1String("IPTC")) {
                EXPECT_TRUE(key.startsWith(QLatin1String("Iptc."))) << key.toStdString();
            } else if (group == QLatin1String("EXIF") || group == QLatin1String("GPS") || group == QLatin1String("IFD1")) {
                EXPECT_TRUE(key.startsWith(QLatin1String("Exif."))) << key.toStdString();
            } else {
                // A PNG text, the file's comment, a maker note: no exiv2 key, or a maker's own.
                EXPECT_TRUE(key.isEmpty() || key.startsWith(QLatin1String("Exif."))) << key.toStdString();
            }
            // Only copies can be left out where the photo lacks them or taken on removal alone.
            EXPECT_TRUE(place.onlyWherePresent || !place.removalOnly);
        }
    }
}

TEST(MetadataValuePlaces, EachRemovalNamesItsValuesOnce)
{
    for (MetadataCategory category : {MetadataCategory::CaptureDate, MetadataCategory::Position, MetadataCategory::Camera,
                                      MetadataCategory::OwnerCopyright, MetadataCategory::IPTC}) {
        const std::span<const MetadataValue> values = metadataValuesOf(category);
        EXPECT_FALSE(values.empty());
        for (size_t i = 0; i < values.size(); ++i)
            for (size_t j = i + 1; j < values.size(); ++j)
                EXPECT_NE(values[i], values[j]);
    }
    // The camera's removal leaves the author alone; the owner's leaves the camera.
    const auto has = [](MetadataCategory category, MetadataValue value) {
        const std::span<const MetadataValue> values = metadataValuesOf(category);
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    EXPECT_FALSE(has(MetadataCategory::Camera, MetadataValue::Owner));
    EXPECT_FALSE(has(MetadataCategory::Camera, MetadataValue::CameraOwner));
    EXPECT_FALSE(has(MetadataCategory::OwnerCopyright, MetadataValue::Make));
    EXPECT_TRUE(has(MetadataCategory::IPTC, MetadataValue::Keywords));
}

TEST(MetadataValuePlaces, KeywordPathsFollowTheKeywords)
{
    struct Case
    {
        const char *label;
        QStringList paths, keywords, expected;
        QChar separator;
    };
    const Case cases[] = {
        {"a path whose leaf stays is kept whole", {"Places|Denmark|Aarhus", "Old"}, {"aarhus"}, {"Places|Denmark|Aarhus"}, '|'},
        {"a keyword no path ends in becomes a path", {"Places/Aarhus"}, {"Aarhus", "sea"}, {"Places/Aarhus", "sea"}, '/'},
        {"a part of a kept path is covered by it", {"Places|Denmark|Aarhus"}, {"Aarhus", "Denmark"}, {"Places|Denmark|Aarhus"}, '|'},
        {"no keywords leave no paths", {"Places/Aarhus"}, {}, {}, '/'},
        {"a path holding a comma stays one path", {"People|Doe, Jane"}, {"Doe, Jane"}, {"People|Doe, Jane"}, '|'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keywordPathsFollowing(c.paths, c.keywords, c.separator), c.expected) << c.label;
}

// Keywords added to the photo's: each list keeps every entry it holds and gains the added
// keywords it does not name yet.
TEST(MetadataValuePlaces, KeywordListsTakeAddedKeywords)
{
    struct Case
    {
        const char *label;
        QStringList paths, added, expected;
        QChar separator;
    };
    const Case cases[] = {
        {"every path stays, whatever its leaf", {"Parent|LrOnly", "Old"}, {"Alpha"}, {"Parent|LrOnly", "Old", "Alpha"}, '|'},
        {"a part of a path names an added keyword", {"Greek/Alpha"}, {"alpha", "Beta"}, {"Greek/Alpha", "Beta"}, '/'},
        {"an empty entry goes, an added keyword comes once", {"", "Trips/Rome"}, {"Sea", "sea"}, {"Trips/Rome", "Sea"}, '/'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keywordPathsWith(c.paths, c.added, c.separator), c.expected) << c.label;
    EXPECT_EQ(keywordListWith({"Win1", "kwa"}, {"KwA", "Alpha"}), (QStringList{"Win1", "kwa", "Alpha"}));

    // Categories stay as they are; one named as an added keyword is assigned; the others come at
    // the top level. A text that is no tree stays (null).
    const QString stored = QStringLiteral("<Categories><Category Assigned=\"0\">Places<Category Assigned=\"1\">Oslo"
                                          "</Category><Category Assigned=\"0\">Aarhus</Category></Category></Categories>");
    EXPECT_EQ(acdseeCategoriesWith(stored, {"aarhus", "sea"}),
              QStringLiteral("<Categories><Category Assigned=\"0\">Places<Category Assigned=\"1\">Oslo</Category>"
                             "<Category Assigned=\"1\">Aarhus</Category></Category><Category Assigned=\"1\">sea</Category>"
                             "</Categories>"));
    EXPECT_TRUE(acdseeCategoriesWith(QStringLiteral("not xml <"), {"sea"}).isNull());
    EXPECT_EQ(acdseeCategoriesWith(QString(), {"sea"}), QStringLiteral("<Categories><Category Assigned=\"1\">sea</Category></Categories>"));
}

// An addition of keywords is recorded with the keywords added, which later additions join; after
// a removal or a set of the whole list (and before a later set) it is a set of the list.
TEST(MetadataValuePlaces, ARunRecordsKeywordsAdded)
{
    QVariantMap properties;
    recordKeywordsAdded(properties, {"a", "b"}, {"b"});
    recordKeywordsAdded(properties, {"a", "b", "c"}, {"c"});
    std::optional<MetadataValueEdit> edit = metadataValueEdit(properties, MetadataValue::Keywords);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->appends);
    EXPECT_EQ(edit->added, (QStringList{"b", "c"}));
    EXPECT_EQ(edit->value.toStringList(), (QStringList{"a", "b", "c"}));
    recordMetadataValueSet(properties, MetadataValue::Keywords, QStringList{"x"});
    EXPECT_FALSE(metadataValueEdit(properties, MetadataValue::Keywords)->appends);
    recordKeywordsAdded(properties, {"x", "y"}, {"y"});
    edit = metadataValueEdit(properties, MetadataValue::Keywords);
    EXPECT_FALSE(edit->appends);
    EXPECT_EQ(edit->value.toStringList(), (QStringList{"x", "y"}));
    removeMetadataValue(properties, MetadataValue::Keywords);
    recordKeywordsAdded(properties, {"z"}, {"z"});
    EXPECT_FALSE(metadataValueEdit(properties, MetadataValue::Keywords)->appends);
}

TEST(MetadataValuePlaces, AcdseeCategoriesFollowTheKeywords)
{
    const QString stored = QStringLiteral("<Categories><Category Assigned=\"0\">Places<Category Assigned=\"1\">Aarhus"
                                          "</Category><Category Assigned=\"1\">Oslo</Category></Category></Categories>");
    // Oslo, no longer a keyword and a leaf, goes; Aarhus stays assigned; sea is added at the top.
    EXPECT_EQ(acdseeCategoriesFollowing(stored, {"aarhus", "sea"}),
              QStringLiteral("<Categories><Category Assigned=\"0\">Places<Category Assigned=\"1\">Aarhus</Category>"
                             "</Category><Category Assigned=\"1\">sea</Category></Categories>"));
    // A text that is no tree is replaced by the keywords.
    EXPECT_EQ(acdseeCategoriesFollowing(QStringLiteral("not xml <"), {"sea"}),
              QStringLiteral("<Categories><Category Assigned=\"1\">sea</Category></Categories>"));
}

TEST(MetadataValuePlaces, ARunRecordsTheLastEditOfEachValue)
{
    QVariantMap properties = {
        {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFArtist, "Ann"}, {kCGImagePropertyTIFFMake, "M"}}},
        {kCGImagePropertyPNGDictionary, QVariantMap{{kCGImagePropertyPNGAuthor, "Ann"}}},
        {kCGImagePropertyGPSDictionary, QVariantMap{{kCGImagePropertyGPSLatitude, 1.0}}},
    };
    EXPECT_FALSE(metadataValueEdit(properties, MetadataValue::Owner));
    removeMetadataValue(properties, MetadataValue::Owner);
    removeMetadataValue(properties, MetadataValue::Position);
    // Every dictionary place goes; a sub-dictionary that holds more stays, even emptied.
    EXPECT_EQ(properties.value(kCGImagePropertyTIFFDictionary).toMap(), (QVariantMap{{kCGImagePropertyTIFFMake, "M"}}));
    EXPECT_EQ(properties.value(kCGImagePropertyPNGDictionary).toMap(), QVariantMap());
    EXPECT_TRUE(properties.contains(kCGImagePropertyPNGDictionary));
    EXPECT_FALSE(properties.contains(kCGImagePropertyGPSDictionary));
    ASSERT_TRUE(metadataValueEdit(properties, MetadataValue::Owner));
    EXPECT_TRUE(metadataValueEdit(properties, MetadataValue::Owner)->removed);

    // A later stage that sets the owner stands, and a later removal again.
    recordMetadataValueSet(properties, MetadataValue::Owner, QStringLiteral("Bo"));
    ASSERT_TRUE(metadataValueEdit(properties, MetadataValue::Owner));
    EXPECT_FALSE(metadataValueEdit(properties, MetadataValue::Owner)->removed);
    EXPECT_EQ(metadataValueEdit(properties, MetadataValue::Owner)->value, QStringLiteral("Bo"));
    removeMetadataValue(properties, MetadataValue::Owner);
    EXPECT_TRUE(metadataValueEdit(properties, MetadataValue::Owner)->removed);
    EXPECT_TRUE(metadataValueEdit(properties, MetadataValue::Position)->removed);
    EXPECT_FALSE(metadataValueEdit(properties, MetadataValue::Keywords));
}

// A set reaches the copies of the field it edits: a place of another field a photographer edits
// (the title beside the headline, the camera owner beside the author) is that field's, however
// the reader names it; a copy of no field (a comment, another program's own tag) is none.
TEST(MetadataValuePlaces, APlaceOfAnotherFieldIsThatFieldsOwn)
{
    const struct
    {
        const char *family, *group, *name;
        MetadataValue set;
        bool another;
    } cases[] = {
        {"IPTC", "IPTC", "ObjectName", MetadataValue::Headline, true},
        {"XMP", "XMP-dc", "Title", MetadataValue::Headline, true},
        {"EXIF", "IFD0", "XPTitle", MetadataValue::Headline, true},
        {"PNG", "PNG", "Title", MetadataValue::Headline, true},
        {"EXIF", "ExifIFD", "OwnerName", MetadataValue::Owner, true},
        {"XMP", "XMP-dc", "Description", MetadataValue::Title, true},
        // The field's own places and copies, and places of no field.
        {"IPTC", "IPTC", "Headline", MetadataValue::Headline, false},
        {"EXIF", "IFD0", "XPSubject", MetadataValue::Headline, false},
        {"XMP", "XMP-dc", "Title", MetadataValue::Title, false},
        {"File", "File", "Comment", MetadataValue::Caption, false},
        {"EXIF", "ExifIFD", "UserComment", MetadataValue::Caption, false},
        {"Ducky", "Ducky", "Copyright", MetadataValue::Copyright, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.group) + ":" + c.name);
        EXPECT_EQ(atPlaceOfAnotherField(c.family, c.group, c.name, c.set), c.another);
    }
}

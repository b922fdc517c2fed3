/*
 * Tests of metadata presets. The fixture copies the shipped preset class, points its folder at a
 * private temporary folder and registers the converter's defaults. A manager built on that copy
 * installs the shipped presets on first use, saves user presets as numbered property-list files
 * and reads them back. The other tests build presets from dictionaries directly. They check which
 * stages survive reading, that copies hold new stage objects, that applying a preset is one
 * undoable change, and which wrongly typed values make a preset unreadable with a named reason.
 */
#include "app/metadata/MCEditMetadataPreset.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"

#include "tests/app/metadata/ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// Keeps the presets' list order, so a comparison checks the names and their order together.
QStringList namesOf(const QList<MCPresetRef> &presets)
{
    QStringList names;
    for (const MCPresetRef &preset : presets)
        names << preset->name();
    return names;
}

using testsupport::make;

// Metadata presets in a private user folder; the shipped ones are the application's own.
class MetadataPresets : public ::testing::Test
{
protected:
    // Only the folder of the copied class is replaced. The lambda captures this and returns
    // userFolder on each call. The defaults must be registered before any manager is built, so
    // that the "is default" flag reads true at the start of each test.
    void SetUp() override
    {
        presetClass = MCEditMetadataPreset::presetClass();
        presetClass.presetsFolder = [this] { return userFolder; };
        defaults->registerDefaults(MCMetadataConverter::userDefaultsDictionary());
    }
    // Lists plain files only, sorted by name, so the numbered prefixes fix the expected order.
    QStringList filesIn(const QString &folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Members are initialised in declaration order, so root exists before defaults and userFolder
    // are built from it.
    QString root = testsupport::makeTemporaryFolder("metadata-presets");
    std::unique_ptr<MCUserDefaults> defaults = std::make_unique<MCUserDefaults>(root + "/Preferences.plist");
    QString userFolder = root + "/Presets/Metadata";
    MCPresetClass presetClass;
};

} // namespace

TEST_F(MetadataPresets, FirstUseInstallsTheShippedPresetsAndSavingRoundTrips)
{
    EXPECT_EQ(presetClass.presetFileExtension, "metadatapreset");
    EXPECT_EQ(presetClass.keyIsDefaultPresets, "EditMetadataPresetsIsDefault");
    // No manager exists yet. Building the one below installs the shipped presets and clears this
    // flag.
    EXPECT_TRUE(defaults->boolForKey(kMCEditMetadataPresetsIsDefaultKey));
    MCPresetManager manager(presetClass, defaults.get());
    EXPECT_EQ(namesOf(manager.userPresets()), (QStringList{"Rebuild Metadata", "Remove Private Tags"}));
    EXPECT_EQ(filesIn(userFolder),
              (QStringList{"001_Rebuild Metadata.metadatapreset", "002_Remove Private Tags.metadatapreset"}));
    EXPECT_FALSE(defaults->boolForKey(kMCEditMetadataPresetsIsDefaultKey));
    // Index 1 is "Remove Private Tags", by the order checked just above.
    auto shipped = std::static_pointer_cast<MCEditMetadataPreset>(manager.userPresets()[1]);
    ASSERT_EQ(shipped->stages().size(), 1);
    EXPECT_TRUE(shipped->stages()[0]->isEqual(*make<MCEditMetadataRemovePrivateTags>()));

    // A user preset whose name cannot be a file name as it is; an empty one.
    auto gps = make<MCEditMetadataSetGPS>();
    gps->setLatitude(12.5);
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords("Smith, John");
    QList<MCPresetRef> presets = manager.userPresets();
    // The slash in "Trip/2024" becomes an underscore in the file name, as the listing after saving
    // shows. The name stored inside the file keeps the slash.
    presets << MCEditMetadataPreset::presetWithName("Trip/2024", {gps, keywords})
            << MCEditMetadataPreset::presetWithName("Empty", {});
    // The presets are sorted by name, so saving renumbers the files 001 to 004: Empty, Rebuild
    // Metadata, Remove Private Tags, Trip_2024.
    manager.setUserPresets(MCPresetManager::sortedPresets(presets));
    ASSERT_TRUE(manager.savePresets());
    EXPECT_EQ(filesIn(userFolder),
              (QStringList{"001_Empty.metadatapreset", "002_Rebuild Metadata.metadatapreset",
                           "003_Remove Private Tags.metadatapreset", "004_Trip_2024.metadatapreset"}));
    const QVariantMap emptyFile = platform::readPropertyList(userFolder + "/001_Empty.metadatapreset").toMap();
    EXPECT_EQ(emptyFile, (QVariantMap{{"name", "Empty"}})); // no "stages" entry

    // A fresh manager reads the saved files in their numbered order, so index 0 is Empty and index
    // 3 is the trip preset.
    MCPresetManager again(presetClass, defaults.get());
    ASSERT_EQ(again.userPresets().size(), 4);
    auto trip = std::static_pointer_cast<MCEditMetadataPreset>(again.userPresets()[3]);
    EXPECT_EQ(trip->name(), "Trip/2024"); // the name inside the file is kept as it is
    EXPECT_TRUE(trip->hasSameStagesAs({gps, keywords}));
    EXPECT_TRUE(std::static_pointer_cast<MCEditMetadataPreset>(again.userPresets()[0])->stages().isEmpty());
}

TEST_F(MetadataPresets, UnknownStagesAreDroppedAndCopiesShareNoStage)
{
    // Stage ID 42 matches no stage and is dropped. Of three entries two remain: the rating stage
    // (6) with rating 2, and the GPS stage (7) with no options.
    const QVariantMap file{
        {"name", "Mixed"},
        {"stages", QVariantList{QVariantMap{{"stageID", 6}, {"rating", 2}}, QVariantMap{{"stageID", 42}},
                                QVariantMap{{"stageID", 7}}}},
    };
    auto preset = MCEditMetadataPreset::presetFromDictionary(file);
    ASSERT_EQ(preset->stages().size(), 2);
    EXPECT_EQ(preset->stages()[0]->stageID(), 6);
    EXPECT_EQ(std::static_pointer_cast<MCEditMetadataSetRating>(preset->stages()[0])->rating(), 2);
    // A missing option reads as zero, not as the default.
    EXPECT_FALSE(std::static_pointer_cast<MCEditMetadataSetGPS>(preset->stages()[1])->setsOnlyIfMissing());

    // A copy must not share stages: each pointer differs while each stage still compares equal.
    auto copy = std::static_pointer_cast<MCEditMetadataPreset>(preset->copyPreset());
    EXPECT_EQ(copy->name(), "Mixed");
    ASSERT_EQ(copy->stages().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->stages()[i], preset->stages()[i]);
        EXPECT_TRUE(copy->stages()[i]->isEqual(*preset->stages()[i]));
    }
    // Made from a list, a preset holds those very stages.
    auto rating = make<MCEditMetadataSetRating>();
    EXPECT_EQ(MCEditMetadataPreset::presetWithName("R", {rating})->stages()[0], rating);

    // Applying sets copies as the converter's list, one undoable change.
    MCMetadataConverter converter(defaults.get());
    converter.addStage(make<MCEditMetadataRebuildMetadata>());
    QCoreApplication::processEvents();
    preset->applyToConverter(converter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(preset->hasSameStagesAs(converter.allStages()));
    EXPECT_NE(converter.stageAtIndex(0), preset->stages()[0]);
    // A single undo brings back the one Rebuild Metadata stage added before, so the whole
    // replacement was recorded as one step.
    converter.undoManager()->undo();
    EXPECT_EQ(converter.numberOfStages(), 1);
    EXPECT_EQ(converter.stageAtIndex(0)->stageID(), MCEditMetadataRebuildMetadata::StageID);
}

// As a convert preset: a value of the wrong kind makes the preset unreadable, naming the
// preset and the key, instead of dropping the stage or reading another value; numbers of
// every kind stay numbers.
TEST(MetadataPreset, AValueOfTheWrongKindMakesThePresetUnreadable)
{
    const QVariantMap rating{{"stageID", 6}, {"rating", 2}};
    // Each entry pairs a damaged dictionary with the failure reason it must give. Actions are
    // counted from 1, so "junk" in the second list slot is action 2.
    const std::pair<QVariantMap, const char *> damaged[] = {
        {{{"name", "Stars"}, {"stages", "rating"}}, "Its “stages” holds text where a list belongs."},
        {{{"name", "Stars"}, {"stages", QVariantList{rating, "junk"}}},
         "Its action 2 holds text where a dictionary belongs."},
        {{{"name", "Stars"}, {"stages", QVariantList{QVariantMap{{"stageID", "6"}}}}},
         "“stageID” of its action 1 holds text where a number belongs."},
        {{{"name", "Stars"}, {"stages", QVariantList{QVariantMap{{"stageID", 6}, {"rating", "2"}}}}},
         "“rating” of its action 1 (Set Rating) holds text where a number belongs."},
    };
    for (const auto &[dictionary, reason] : damaged) {
        MCError error;
        // The streamed reason names the failing case in the test output.
        EXPECT_FALSE(MCEditMetadataPreset::presetFromDictionary(dictionary, &error)) << reason;
        EXPECT_EQ(error.localizedDescription(), "The preset “Stars” cannot be read.");
        EXPECT_EQ(error.localizedFailureReason(), QString::fromUtf8(reason));
    }
    MCError error;
    // A name that is not text fails as well, with a reason naming the "name" key.
    EXPECT_FALSE(MCEditMetadataPreset::presetFromDictionary({{"name", 5}}, &error));
    EXPECT_EQ(error.localizedFailureReason(), "Its “name” holds a number where text belongs.");

    // A double and a 64-bit integer both read as rating 2, whereas the text "2" above is refused.
    for (const QVariant &stars : {QVariant(2.0), QVariant(qint64(2))}) {
        auto read = MCEditMetadataPreset::presetFromDictionary(
            {{"name", "Stars"}, {"stages", QVariantList{QVariantMap{{"stageID", 6}, {"rating", stars}}}}});
        ASSERT_TRUE(read);
        EXPECT_EQ(std::static_pointer_cast<MCEditMetadataSetRating>(read->stages()[0])->rating(), 2);
    }
}

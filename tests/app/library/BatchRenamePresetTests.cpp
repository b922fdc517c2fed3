/*
 * Tests for rename presets: their dictionary form, how strictly that form is read, and how the
 * preset manager installs shipped presets and names files in a user folder. The round-trip tests
 * build presets with the pattern helper, write them with dictionaryRepresentation and read them
 * back with presetFromDictionary, sometimes through property-list data. The fixture tests point a
 * copy of the rename preset class at a temporary folder and back the manager with temporary user
 * defaults, so saving, installing and rereading touch only those folders. The flag under
 * kMCRenamePresetsIsDefaultKey decides whether a new manager installs the shipped presets, so each
 * fixture test sets it before building a manager.
 */
#include "app/library/MCBatchRenamePreset.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Builds a two-element pattern: the literal text, then an index token padded to 3 digits, so two
// patterns differ only by their literal.
MCBatchRenameSettings pattern(const QString &literal)
{
    return MCBatchRenameSettings({QVariant(literal), MCBatchRenameToken(MCBatchRenameTokenKindIndex,
                                                                        {{kMCRenameNumberOfDigitsKey, 3}})});
}

// Collects preset names in list order, so comparing them also checks the order the manager keeps.
QStringList namesOf(const QList<MCPresetRef> &presets)
{
    QStringList names;
    for (const MCPresetRef &p : presets)
        names << p->name();
    return names;
}

// Rename presets kept in a private user folder, the shipped ones read from the resources.
class RenamePresets : public ::testing::Test
{
protected:
    // Works on a copy of the class so the shared one is left untouched; the lambda captures this,
    // so the copy must not outlive the fixture.
    void SetUp() override
    {
        presetClass = MCBatchRenamePreset::presetClass();
        presetClass.presetsFolder = [this] { return userFolder; };
    }
    QStringList filesIn(const QString &folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Members initialise in declaration order before SetUp runs, and each test gets its own
    // preferences file in a fresh temporary folder.
    std::unique_ptr<MCUserDefaults> defaults = std::make_unique<MCUserDefaults>(
        QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist"));
    // Only the parent temporary folder is made here; Presets/Rename below it is just a path.
    QString userFolder = QDir(testsupport::makeTemporaryFolder("user")).filePath("Presets/Rename");
    MCPresetClass presetClass;
};

} // namespace

TEST(RenamePreset, FileFormRoundTripAndLenientReading)
{
    const MCBatchRenamePreset original(QStringLiteral("Trip: a/b"), pattern(QStringLiteral("Trip_")));
    const QVariantMap dictionary = original.dictionaryRepresentation();
    // QVariantMap returns its keys sorted, so this checks that exactly these two keys are written.
    EXPECT_EQ(dictionary.keys(), (QStringList{"Name", "Settings"}));
    EXPECT_EQ(dictionary.value("Settings").toMap(), original.renameSettings().dictionaryRepresentation());

    // Passing through property-list data checks that the dictionary survives the file encoding,
    // not just the in-memory form.
    const auto read = MCBatchRenamePreset::presetFromDictionary(
        platform::propertyListFromData(platform::dataFromPropertyList(dictionary)).toMap());
    EXPECT_EQ(read->name(), original.name());
    EXPECT_EQ(read->renameSettings(), original.renameSettings());

    // Copies share nothing mutable.
    const auto copy = std::static_pointer_cast<MCBatchRenamePreset>(original.copyPreset());
    MCBatchRenameSettings changed = copy->renameSettings();
    // Index 1 is the index token made by pattern; changing its settings on the copy must leave the
    // original's settings as they were.
    std::get<MCBatchRenameToken>(changed.tokens()[1]).settings().insert(kMCRenameStartIndexKey, 5);
    copy->setRenameSettings(changed);
    EXPECT_NE(copy->renameSettings(), original.renameSettings());

    // Missing "Tokens" gives an empty pattern; a missing "Name" the empty name, which still
    // saves with both keys.
    const auto bare = MCBatchRenamePreset::presetFromDictionary({{"Settings", QVariantMap{{"x", 1}}}});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->renameSettings().tokens().isEmpty());
    EXPECT_TRUE(bare->name().isEmpty());
    const QVariantMap stored = bare->dictionaryRepresentation();
    // The empty name is still stored as a QString, which keeps the dictionary a valid property
    // list.
    EXPECT_EQ(stored.value("Name").typeId(), QMetaType::QString);
    EXPECT_TRUE(platform::isPropertyList(stored));
}

// A value of the wrong kind makes a rename preset unreadable, naming the preset and the key,
// where it used to read as an empty name, an empty pattern or token kind 0.
TEST(RenamePreset, AValueOfTheWrongKindMakesThePresetUnreadable)
{
    const QVariantMap token{{"kind", 1}, {"settings", QVariantMap{{"StartIndex", 1}}}};
    // Each entry pairs a damaged dictionary with the exact failure reason; nested keys are joined
    // with dots, and a position inside the Tokens list is not named.
    const std::pair<QVariantMap, const char *> damaged[] = {
        {{{"Name", 12}}, "Its “Name” holds a number where text belongs."},
        {{{"Name", "Trip"}, {"Settings", "Trip_"}}, "Its “Settings” holds text where a dictionary belongs."},
        {{{"Name", "Trip"}, {"Settings", QVariantMap{{"Tokens", "Trip_"}}}},
         "Its “Settings.Tokens” holds text where a list belongs."},
        {{{"Name", "Trip"}, {"Settings", QVariantMap{{"Tokens", QVariantList{"Trip_", 3}}}}},
         "Its “Settings.Tokens” holds a number where text belongs."},
        {{{"Name", "Trip"}, {"Settings", QVariantMap{{"Tokens", QVariantList{QVariantMap{{"kind", "index"}}}}}}},
         "Its “Settings.Tokens.kind” holds text where a number belongs."},
        {{{"Name", "Trip"}, {"Settings", QVariantMap{{"Tokens", QVariantList{QVariantMap{{"kind", 1}, {"settings", 1}}}}}}},
         "Its “Settings.Tokens.settings” holds a number where a dictionary belongs."},
    };
    for (const auto &[dictionary, reason] : damaged) {
        MCError error;
        // The reason is streamed as the failure message so a failing entry can be told apart from
        // the others.
        EXPECT_FALSE(MCBatchRenamePreset::presetFromDictionary(dictionary, &error)) << reason;
        EXPECT_EQ(error.localizedFailureReason(), QString::fromUtf8(reason));
    }
    // A real or boolean token kind is a number.
    for (const QVariant &kind : {QVariant(1.0), QVariant(true)}) {
        // Starts from a well-formed token and swaps only its kind, so any failure would come from
        // the kind alone.
        QVariantMap numbered = token;
        numbered.insert("kind", kind);
        const auto read = MCBatchRenamePreset::presetFromDictionary(
            {{"Name", "Trip"}, {"Settings", QVariantMap{{"Tokens", QVariantList{"Trip_", numbered}}}}});
        ASSERT_TRUE(read);
        EXPECT_EQ(read->renameSettings().tokens().size(), 2);
    }
}

TEST_F(RenamePresets, FirstUseInstallsTheShippedPresetsAndOnlyAdds)
{
    const QList<MCPresetRef> shipped = MCPresetManager::defaultPresetsOfClass(presetClass);
    ASSERT_GE(shipped.size(), 2);
    for (const MCPresetRef &preset : shipped)
        EXPECT_FALSE(std::static_pointer_cast<MCBatchRenamePreset>(preset)->renameSettings().tokens().isEmpty());

    // The user already has a preset named like a shipped one, with a pattern of their own.
    const QString takenName = shipped.first()->name();
    // With the flag false the first manager installs nothing and only saves the user's own preset
    // under a shipped name.
    defaults->setBool(false, kMCRenamePresetsIsDefaultKey);
    {
        // Scoped so this manager is destroyed before the second one reads the folder.
        MCPresetManager manager(presetClass, defaults.get());
        manager.setUserPresets({MCBatchRenamePreset::presetWithName(takenName, pattern("mine"))});
        ASSERT_TRUE(manager.savePresets());
    }
    defaults->setBool(true, kMCRenamePresetsIsDefaultKey);
    MCPresetManager manager(presetClass, defaults.get());
    // Building a manager with the flag set installs the shipped presets and clears the flag, so
    // later managers do not install them again.
    EXPECT_FALSE(defaults->boolForKey(kMCRenamePresetsIsDefaultKey));
    // A count equal to the shipped one means the preset under the taken name was not duplicated;
    // the loop checks it kept the user's pattern.
    ASSERT_EQ(manager.userPresets().size(), shipped.size());
    for (const MCPresetRef &preset : manager.userPresets()) {
        if (preset->name() == takenName) {
            EXPECT_EQ(std::static_pointer_cast<MCBatchRenamePreset>(preset)->renameSettings(), pattern("mine"));
        }
    }
    const QStringList files = filesIn(userFolder);
    ASSERT_EQ(files.size(), shipped.size());
    // Files are listed sorted by name and must follow the manager's order: the position from 1
    // padded to 3 digits, an underscore, then the name, as in 001_<name>.renamepreset.
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i], QStringLiteral("%1_%2.renamepreset")
                                .arg(i + 1, 3, 10, QLatin1Char('0'))
                                .arg(manager.userPresets()[i]->name()));
}

TEST_F(RenamePresets, SafeFileNamesKeepTheUsersName)
{
    defaults->setBool(false, kMCRenamePresetsIsDefaultKey);
    // A path separator, a parent-folder name, a tab, 200 three-byte characters (600 bytes of
    // UTF-8) and the empty name.
    const QStringList names{"a/b", "..", "tab\there", QString(200, QChar(u'日')), ""};
    {
        MCPresetManager manager(presetClass, defaults.get());
        QList<MCPresetRef> presets;
        for (const QString &name : names)
            presets << MCBatchRenamePreset::presetWithName(name, pattern(name));
        manager.setUserPresets(MCPresetManager::sortedPresets(presets));
        ASSERT_TRUE(manager.savePresets());
    }
    for (const QString &file : filesIn(userFolder)) {
        // Each file name must fit in 255 bytes even though one preset name alone takes 600.
        EXPECT_LE(file.toUtf8().size(), 255);
        EXPECT_TRUE(file.endsWith(".renamepreset"));
    }
    MCPresetManager reread(presetClass, defaults.get());
    QStringList expected = names;
    std::sort(expected.begin(), expected.end());
    // Rereading gives back the names exactly, so they are kept inside the files rather than taken
    // from the altered file names.
    EXPECT_EQ(namesOf(reread.userPresets()), expected);
}

/*
 * Tests how convert presets are stored in a folder of numbered property-list files and read back.
 * The fixture points a copy of the convert preset class at temporary user and shipped folders;
 * each MCPresetManager built on it reads the user folder, installing the shipped presets when the
 * first-run key allows. savePresets writes the whole list as one set: failed saves leave the
 * earlier files, and interrupted saves are finished or dropped by the next reader from a staging
 * folder. Further tests cover file names made from odd preset names, damaged files set aside,
 * dictionary round trips and type checks, applying a preset with undo, and the shipped presets'
 * names.
 */
#include "PipelineTestSupport.h"

#include "app/engine/pipeline/MCConvertPreset.h"
#include "app/engine/pipeline/MCPreset.h"
#include "app/model/MCPathManager.h"
#include "app/stages/MCConvertGamma.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUndoManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>

#include <functional>
#include <tuple>

using namespace pipelinetest;

namespace {

// Going by the argument order at the round-trip test, the fixed fields are: no rename settings,
// format 1, colour model 1, depth 0, no alpha, quality 0.8, no thumbnail, TIFF compression 0.
std::shared_ptr<MCConvertPreset> preset(const QString &name, QList<MCConvertStageRef> stages = {})
{
    return std::make_shared<MCConvertPreset>(name, std::nullopt, 1, 1, 0, false, 0.8, false, 0, stages);
}

// Keeps list order, so comparisons check the manager's ordering as well as its contents.
QStringList namesOf(const QList<MCPresetRef> &presets)
{
    QStringList names;
    for (const MCPresetRef &p : presets)
        names << p->name();
    return names;
}

// Convert presets kept in private user and shipped folders.
class Presets : public ::testing::Test
{
protected:
    // Copies the class description and swaps both folder callbacks. The lambdas capture this, so
    // they return the fixture's fields when the manager calls them. The user folder is a path
    // inside a fresh temporary folder that nothing here creates; tests that write into it
    // themselves call mkpath first.
    void SetUp() override
    {
        presetClass = MCConvertPreset::presetClass();
        presetClass.presetsFolder = [this] { return userFolder; };
        presetClass.defaultPresetsFolderInBundle = [this] { return shippedFolder; };
    }
    QStringList filesIn(const QString &folder) const
    {
        // Files only, hidden ones included, sorted by name. Staging folders, being directories,
        // never appear in these lists.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The file name and the preset name are set apart, so tests can check that installing orders
    // and numbers presets by name, not by shipped file.
    void writeShipped(const QString &file, const QString &name) const
    {
        ASSERT_TRUE(platform::writePropertyList(preset(name)->dictionaryRepresentation(),
                                                QDir(shippedFolder).filePath(file)));
    }

    std::unique_ptr<MCUserDefaults> defaults = makeDefaults();
    QString userFolder = QDir(testsupport::makeTemporaryFolder("user")).filePath("Presets/Convert");
    QString shippedFolder = testsupport::makeTemporaryFolder("shipped");
    MCPresetClass presetClass;
};

} // namespace

TEST_F(Presets, FirstUseInstallsTheShippedPresetsSortedAndNumbered)
{
    // Only lower-case ".convertpreset" files count. The upper-case extension and the rename preset
    // are skipped.
    writeShipped("a.convertpreset", "b");
    writeShipped("b.convertpreset", "B");
    writeShipped("c.convertpreset", "Web");
    writeShipped("d.CONVERTPRESET", "Upper");
    writeShipped("e.renamepreset", "Other");
    MCPresetManager manager(presetClass, defaults.get());
    // Sorting is by code point, so "B" and "Web" come before "b". The numbers 001 to 003 follow
    // that order.
    EXPECT_EQ(namesOf(manager.userPresets()), (QStringList{"B", "Web", "b"}));
    EXPECT_EQ(filesIn(userFolder),
              (QStringList{"001_B.convertpreset", "002_Web.convertpreset", "003_b.convertpreset"}));
    // The first-run key is cleared once the install has run; this is what keeps the second manager
    // from installing "Late".
    EXPECT_FALSE(defaults->boolForKey(kMCConvertPresetsIsDefaultKey));

    // A second manager reads the user's folder only.
    writeShipped("f.convertpreset", "Late");
    MCPresetManager again(presetClass, defaults.get());
    EXPECT_EQ(namesOf(again.userPresets()), (QStringList{"B", "Web", "b"}));
}

// A reset of the settings sets the first-run key again: installing then only adds.
TEST_F(Presets, InstallingShippedPresetsNeverRemovesTheUsersOwn)
{
    writeShipped("a.convertpreset", "Web");
    writeShipped("b.convertpreset", "Print");
    // A false key means the first manager installs nothing, so only the user's own two presets get
    // saved.
    defaults->setBool(false, kMCConvertPresetsIsDefaultKey);
    {
        MCPresetManager manager(presetClass, defaults.get());
        auto mine = preset("Web");
        mine->setQuality(0.3);
        manager.setUserPresets({mine, preset("Mine")});
        ASSERT_TRUE(manager.savePresets());
    }
    // Removing the key is the reset. The next manager installs again, adds the shipped "Print",
    // and keeps the user's "Web" (quality 0.3, third after sorting) instead of the shipped one.
    // That leaves three files, not four.
    defaults->removeObjectForKey(kMCConvertPresetsIsDefaultKey);
    MCPresetManager manager(presetClass, defaults.get());
    EXPECT_EQ(namesOf(manager.userPresets()), (QStringList{"Mine", "Print", "Web"}));
    EXPECT_EQ(std::static_pointer_cast<MCConvertPreset>(manager.userPresets()[2])->quality(), 0.3);
    EXPECT_EQ(filesIn(userFolder).size(), 3);
}

TEST_F(Presets, SavingReplacesTheKindsFilesOnly)
{
    MCPresetManager manager(presetClass, defaults.get());
    manager.setUserPresets({preset("A"), preset("B"), preset("C")});
    ASSERT_TRUE(manager.savePresets());
    // A foreign file and an upper-case extension the manager does not count as its own. Both must
    // survive the next save.
    for (const char *other : {"notes.txt", "x.CONVERTPRESET"}) {
        QFile file(QDir(userFolder).filePath(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QList<MCPresetRef> presets = manager.userPresets();
    presets.removeAt(1);
    manager.setUserPresets(presets);
    ASSERT_TRUE(manager.savePresets());
    // After "B" is removed, "C" is renumbered to 002, and the old 003 file is gone.
    EXPECT_EQ(filesIn(userFolder),
              (QStringList{"001_A.convertpreset", "002_C.convertpreset", "notes.txt", "x.CONVERTPRESET"}));
    MCPresetManager reread(presetClass, defaults.get());
    EXPECT_EQ(namesOf(reread.userPresets()), (QStringList{"A", "C"}));
}

TEST_F(Presets, AFailedWriteRemovesNothing)
{
    MCPresetManager manager(presetClass, defaults.get());
    manager.setUserPresets({preset("A"), preset("B")});
    ASSERT_TRUE(manager.savePresets());
    // The second file's place is taken by a folder, so its write fails.
    manager.setUserPresets({preset("A"), preset("Blocked"), preset("B")});
    ASSERT_TRUE(QDir().mkpath(QDir(userFolder).filePath("002_Blocked.convertpreset")));
    MCError error;
    EXPECT_FALSE(manager.savePresets(&error));
    EXPECT_FALSE(error.isNull());
    // The earlier set is kept whole: the old 002_B file is still there, and a new manager reads
    // "A" and "B" again.
    EXPECT_TRUE(QFile::exists(QDir(userFolder).filePath("002_B.convertpreset")));
    MCPresetManager reread(presetClass, defaults.get());
    EXPECT_EQ(namesOf(reread.userPresets()), (QStringList{"A", "B"}));
}

namespace {

// A preset whose file dictionary a property list cannot hold, so writing it fails.
class UnwritablePreset : public MCPreset
{
public:
    QString name() const override { return QStringLiteral("Unwritable"); }
    void setName(const QString &) override {}
    QVariantMap dictionaryRepresentation() const override { return {{"name", name()}, {"where", QPoint(1, 2)}}; }
    MCPresetRef copyPreset() const override { return std::make_shared<UnwritablePreset>(); }
};

QStringList stagingFoldersIn(const QString &folder)
{
    // Staging folders are hidden directories whose names start with this prefix.
    return QDir(folder).entryList({".quillonx-presets-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// A save that fails part-way changes nothing: the earlier files are all there, no new one is,
// and the next start reads every preset once.
TEST_F(Presets, AFailedSaveLeavesTheEarlierSetExactly)
{
    MCPresetManager manager(presetClass, defaults.get());
    manager.setUserPresets({preset("A"), preset("B")});
    ASSERT_TRUE(manager.savePresets());
    // "New" comes first, so a successful save would renumber every earlier file. The unwritable
    // preset comes last, so the failure comes after the other three were written.
    manager.setUserPresets({preset("New"), preset("A"), preset("B"), std::make_shared<UnwritablePreset>()});
    MCError error;
    EXPECT_FALSE(manager.savePresets(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(filesIn(userFolder), (QStringList{"001_A.convertpreset", "002_B.convertpreset"}));
    // No staging folder is left behind after the failure.
    EXPECT_TRUE(stagingFoldersIn(userFolder).isEmpty());
    MCPresetManager reread(presetClass, defaults.get());
    EXPECT_EQ(namesOf(reread.userPresets()), (QStringList{"A", "B"}));
}

// A name a file can hold only in part (a control character, "/") never makes saves fail:
// the file name is made safe and the name inside the file keeps everything storable.
TEST_F(Presets, OddNamesNeverBlockLaterSaves)
{
    MCPresetManager manager(presetClass, defaults.get());
    // The control character and the '/' each become '_' in the file name: "bad", '_', '_', "x"
    // gives "bad__x".
    const QString odd = QStringLiteral("bad") + QChar(1) + QStringLiteral("/x");
    manager.setUserPresets({preset("New"), preset("A"), preset("B"), preset(odd)});
    ASSERT_TRUE(manager.savePresets());
    EXPECT_EQ(filesIn(userFolder), (QStringList{"001_New.convertpreset", "002_A.convertpreset", "003_B.convertpreset",
                                                "004_bad__x.convertpreset"}));
    manager.setUserPresets({preset("A"), preset(odd)});
    ASSERT_TRUE(manager.savePresets());
    MCPresetManager reread(presetClass, defaults.get());
    // On reading back, the control character has become U+FFFD and the '/' is kept, since only the
    // file name needed it replaced.
    EXPECT_EQ(namesOf(reread.userPresets()), (QStringList{"A", QStringLiteral("bad\uFFFD/x")}));
    EXPECT_TRUE(stagingFoldersIn(userFolder).isEmpty());
}

// A save whose process died part-way is finished by the next reader: carried through when
// every new file had been written (the list of them exists), dropped otherwise.
TEST_F(Presets, AnInterruptedSaveIsFinishedFromWhatItLeft)
{
    // Waiting for "true" to end yields a process ID whose owner has exited, so a staging folder
    // named with it looks as if a dead save left it.
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    // Each pass starts from an empty user folder and a fresh two-preset save.
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "incomplete");
        QDir(userFolder).removeRecursively();
        {
            MCPresetManager manager(presetClass, defaults.get());
            manager.setUserPresets({preset("A"), preset("B")});
            ASSERT_TRUE(manager.savePresets());
        }
        // As a killed save leaves it: the new set staged, one earlier file already set aside.
        const QString staging = QDir(userFolder).filePath(QStringLiteral(".quillonx-presets-%1-abcdef").arg(deadPid));
        ASSERT_TRUE(QDir().mkpath(staging + "/new") && QDir().mkpath(staging + "/previous"));
        ASSERT_TRUE(platform::writePropertyList(preset("C")->dictionaryRepresentation(), staging + "/new/001_C.convertpreset"));
        ASSERT_TRUE(QFile::rename(QDir(userFolder).filePath("001_A.convertpreset"), staging + "/previous/001_A.convertpreset"));
        // The manifest lists the new set's file names, one per line. When it exists the reader
        // carries the save through, and the result is only "C": "B", though never moved, is
        // dropped along with "A".
        if (complete) {
            QFile manifest(staging + "/manifest");
            ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
            manifest.write("001_C.convertpreset\n");
        } else {
            // Without a manifest, "A" is put back first, and the reader discards the staged set,
            // leaving the earlier "A" and "B".
            ASSERT_TRUE(QFile::rename(staging + "/previous/001_A.convertpreset", QDir(userFolder).filePath("001_A.convertpreset")));
        }
        MCPresetManager reread(presetClass, defaults.get());
        EXPECT_EQ(namesOf(reread.userPresets()), (complete ? QStringList{"C"} : QStringList{"A", "B"}));
        EXPECT_TRUE(stagingFoldersIn(userFolder).isEmpty());
    }
}

TEST_F(Presets, NamesAreMadeSafeForFileNamesAndReadBackIntact)
{
    // 300 copies of 'é' are 600 bytes of UTF-8, so this name must be shortened to fit the 255-byte
    // file name limit.
    const QString longName = QString(300, QChar(u'é'));
    const QStringList names{"a/b", ".hidden", "tab\tin", "..", longName, "", "Ok"};
    MCPresetManager manager(presetClass, defaults.get());
    QList<MCPresetRef> presets;
    for (const QString &name : names)
        presets << preset(name);
    manager.setUserPresets(presets);
    ASSERT_TRUE(manager.savePresets());
    const QStringList files = filesIn(userFolder);
    // As many files as names, so no two names collapse into the same file and none are dropped,
    // not even "" or "..".
    ASSERT_EQ(files.size(), names.size());
    for (const QString &file : files) {
        EXPECT_FALSE(file.startsWith('.'));
        EXPECT_LE(file.toUtf8().size(), 255);
        EXPECT_TRUE(file.endsWith(".convertpreset"));
    }
    // The number is padded to three digits. '/', a leading '.' and NUL each become '_', so
    // ".hidden" at 12 gives "012_" plus "_hidden".
    EXPECT_EQ(manager.fileNameForPreset(*preset("a/b"), 1), "001_a_b.convertpreset");
    EXPECT_EQ(manager.fileNameForPreset(*preset(".hidden"), 12), "012__hidden.convertpreset");
    EXPECT_EQ(manager.fileNameForPreset(*preset(QString("nul") + QChar(0) + "in"), 3), "003_nul_in.convertpreset");
    MCPresetManager reread(presetClass, defaults.get());
    QStringList expected = names;
    // Sorted names, not saved order, because the manager's read order matches std::sort on the
    // names, as in the earlier tests.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesOf(reread.userPresets()), expected);
}

TEST(ConvertPreset, FileDictionaryRoundTripAndDroppedStages)
{
    auto g = std::make_shared<MCConvertGamma>();
    g->setGamma(1.7);
    // Arguments are name, rename settings, format 5, colour model 2, depth 1, alpha, quality 0.65,
    // thumbnail, TIFF compression 2, and two gamma stages, one at 1.7 and one at its default.
    MCConvertPreset original("Web", MCBatchRenameSettings(), 5, 2, 1, true, 0.65, true, 2,
                             {g, std::make_shared<MCConvertGamma>()});
    QVariantMap dictionary = original.dictionaryRepresentation();
    EXPECT_EQ(dictionary.value("format").toInt(), 5);
    EXPECT_EQ(dictionary.value("TIFFCompression").toInt(), 2);
    EXPECT_TRUE(dictionary.contains("renameSettings"));
    QVariantList stages = dictionary.value("stages").toList();
    // An entry with an unknown stage ID, 1000, is inserted between the two stages. Reading drops
    // it and keeps the other two, as the size check shows.
    stages.insert(1, QVariantMap{{"stageID", 1000}});
    dictionary.insert("stages", stages);

    // Passing through property-list data checks that the dictionary survives serialising, not only
    // the in-memory form.
    auto read = MCConvertPreset::presetFromDictionary(
        platform::propertyListFromData(platform::dataFromPropertyList(dictionary)).toMap());
    EXPECT_EQ(read->name(), "Web");
    EXPECT_EQ(read->format(), 5u);
    EXPECT_EQ(read->colorModel(), 2);
    EXPECT_EQ(read->colorDepth(), 1);
    EXPECT_TRUE(read->hasAlpha());
    EXPECT_EQ(read->quality(), 0.65);
    EXPECT_TRUE(read->embedThumbnail());
    EXPECT_EQ(read->TIFFCompression(), 2);
    EXPECT_TRUE(read->renameSettings());
    ASSERT_EQ(read->stages().size(), 2);
    EXPECT_TRUE(read->stages()[0]->isEqual(*g));

    // No stages: no key, and an empty list back. Missing values read 0.
    const QVariantMap bare = preset("Empty")->dictionaryRepresentation();
    EXPECT_FALSE(bare.contains("stages"));
    EXPECT_FALSE(bare.contains("renameSettings"));
    // An empty dictionary still gives a preset, with zero, empty and stageless values.
    auto empty = MCConvertPreset::presetFromDictionary({});
    EXPECT_TRUE(empty->stages().isEmpty());
    EXPECT_EQ(empty->quality(), 0.0);
    EXPECT_TRUE(empty->name().isEmpty());

    // Copies carry copies of the stages.
    auto copy = std::static_pointer_cast<MCConvertPreset>(original.copyPreset());
    EXPECT_NE(copy->stages()[0], g);
    EXPECT_TRUE(copy->stages()[0]->isEqual(*g));
    EXPECT_NE(copy->stages()[0]->uuid(), g->uuid());
}

TEST(ConvertPreset, ApplyingToAConverterIsOneUndoableChange)
{
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    MCConvertPreset web("Web", std::nullopt, 4, 0, 1, true, 0.5, false, 1, {std::make_shared<MCConvertGamma>()});
    // Sets format 4 and colour model 0, and the converter gets its own copy of the stage, not the
    // preset's object.
    web.applyToConverter(converter);
    EXPECT_EQ(converter.imageFormat(), 4u);
    EXPECT_EQ(converter.imageColorModel(), 0);
    ASSERT_EQ(converter.numberOfStages(), 1);
    EXPECT_NE(converter.stageAtIndex(0), web.stages()[0]);
    QCoreApplication::processEvents();
    // A single undo restores the default format 1 and the empty stage list, and leaves nothing
    // else to undo.
    converter.undoManager()->undo();
    EXPECT_EQ(converter.imageFormat(), 1u);
    EXPECT_EQ(converter.numberOfStages(), 0);
    EXPECT_FALSE(converter.undoManager()->canUndo());
}

TEST(ConvertPreset, ShippedPresetsRead)
{
    auto defaults = makeDefaults();
    // Only the user folder is redirected, so this reads the real shipped presets into an empty
    // folder. At least three are expected, and every one is installed with a name.
    MCPresetClass shipped = MCConvertPreset::presetClass();
    const QString user = testsupport::makeTemporaryFolder("shipped-user");
    shipped.presetsFolder = [user] { return user; };
    MCPresetManager manager(shipped, defaults.get());
    EXPECT_GE(manager.userPresets().size(), 3);
    EXPECT_EQ(manager.defaultPresets().size(), manager.userPresets().size());
    for (const MCPresetRef &p : manager.userPresets())
        EXPECT_FALSE(p->name().isEmpty());
}

// A file that is not a preset is skipped on reading, and a save (also the one that installs
// the shipped presets) sets it aside intact instead of replacing it with the kind's files.
TEST_F(Presets, DamagedFilesAreSkippedAndSetAside)
{
    // The user folder has not seen a first run, so the shipped "Web" is installed next to the two
    // damaged files.
    writeShipped("a.convertpreset", "Web");
    ASSERT_TRUE(QDir().mkpath(userFolder));
    // An XML property list cut off mid-dictionary, and a well-formed list that is not a
    // dictionary; both are read as not being presets.
    const QByteArray half = "<?xml version=\"1.0\"?><plist><dict><key>name</key>";
    const QByteArray list = platform::dataFromPropertyList(QVariantList{1});
    const auto write = [this](const char *name, const QByteArray &data) {
        QFile file(QDir(userFolder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write("000_Half.convertpreset", half);
    write("009_List.convertpreset", list);
    MCPresetManager manager(presetClass, defaults.get());
    EXPECT_EQ(namesOf(manager.userPresets()), (QStringList{"Web"}));
    manager.setUserPresets({preset("A"), preset("B")});
    ASSERT_TRUE(manager.savePresets());
    // Each damaged file keeps its name with ".damaged" appended. The new presets take 001 and 002,
    // which 000 and 009 never collide with.
    EXPECT_EQ(filesIn(userFolder), (QStringList{"000_Half.convertpreset.damaged", "001_A.convertpreset",
                                                "002_B.convertpreset", "009_List.convertpreset.damaged"}));
    QFile kept(QDir(userFolder).filePath("000_Half.convertpreset.damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), half);

    // A damaged file appearing again next to an earlier one set aside gets a free name.
    write("000_Half.convertpreset", half);
    MCPresetManager again(presetClass, defaults.get());
    EXPECT_EQ(namesOf(again.userPresets()), (QStringList{"A", "B"}));
    ASSERT_TRUE(again.savePresets());
    // With ".damaged" already taken, the second copy gets " 2" before the suffix, and the original
    // name no longer exists.
    EXPECT_TRUE(QFile::exists(QDir(userFolder).filePath("000_Half.convertpreset 2.damaged")));
    EXPECT_FALSE(QFile::exists(QDir(userFolder).filePath("000_Half.convertpreset")));
}

TEST(ConvertPreset, ShippedNamesPromiseOnlyWhatApplyingAPresetSets)
{
    // Applying a preset sets the format, colour model and depth, alpha and quality; it leaves
    // the TIFF compression and the embedded thumbnail alone, so no shipped name may promise them.
    struct Word
    {
        QString word;
        std::function<bool(const MCConvertPreset &)> holds;
    };
    // Format numbers JPEG 1, PNG 4 and TIFF 5, colour models 0 and 1, and depth 1 for 16-bit are
    // what each word must match when a name contains it.
    const Word promises[] = {
        {"JPEG", [](const MCConvertPreset &p) { return p.format() == 1; }},
        {"PNG", [](const MCConvertPreset &p) { return p.format() == 4; }},
        {"TIFF", [](const MCConvertPreset &p) { return p.format() == 5; }},
        {"Grayscale", [](const MCConvertPreset &p) { return p.colorModel() == 0; }},
        {"RGB", [](const MCConvertPreset &p) { return p.colorModel() == 1; }},
        {"16-bit", [](const MCConvertPreset &p) { return p.colorDepth() == 1; }},
        {"Transparency", [](const MCConvertPreset &p) { return p.hasAlpha(); }},
        {"High Quality", [](const MCConvertPreset &p) { return p.quality() >= 0.9; }},
    };
    // Checked case-insensitively, so even "lzw" or "thumbnail" in a name fails.
    const QStringList notApplied = {"LZW", "PackBits", "Compress", "Thumbnail"};

    const QList<MCPresetRef> shipped = MCPresetManager::defaultPresetsOfClass(MCConvertPreset::presetClass());
    ASSERT_FALSE(shipped.isEmpty());
    for (const MCPresetRef &ref : shipped) {
        const auto &preset = static_cast<const MCConvertPreset &>(*ref);
        SCOPED_TRACE(preset.name().toStdString());
        for (const Word &promise : promises) {
            if (preset.name().contains(promise.word)) {
                EXPECT_TRUE(promise.holds(preset)) << promise.word.toStdString();
            }
        }
        for (const QString &word : notApplied)
            EXPECT_FALSE(preset.name().contains(word, Qt::CaseInsensitive)) << word.toStdString();
    }
}

// A value of the wrong kind anywhere in a convert preset makes it unreadable, with an error
// that names the preset and the key, where it used to be read as another value (text
// "jpeg" as format 0, GIF; a text quality as 0; a text stage ID as stage 0; text stages as
// none). Numbers of every kind keep being read as numbers.
TEST(ConvertPreset, AValueOfTheWrongKindMakesThePresetUnreadable)
{
    const QVariantMap scale{{"stageID", 5}, {"stageIsActive", true}, {"scaleMode", 1}, {"scaleToEdge", 1600.0}};
    const QVariantMap good{{"name", "Web"},  {"format", 1},       {"colorModel", 1},     {"colorDepth", 0},
                           {"hasAlpha", false}, {"quality", 0.85}, {"embedThumbnail", false},
                           {"TIFFCompression", 0}, {"stages", QVariantList{scale}},
                           {"renameSettings", QVariantMap{{"Tokens", QVariantList{"Trip_"}}}}};
    // Builds a two-action list: a stage with ID 9 first, then the scale stage with one key
    // replaced. The faulty action is therefore the second, and error reasons number actions from
    // 1.
    const auto withStage = [&](const char *key, const QVariant &value) {
        QVariantMap stage = scale;
        stage.insert(key, value);
        return QVariantList{QVariantMap{{"stageID", 9}, {"gamma", 2.0}}, stage};
    };
    struct Case
    {
        const char *key;
        QVariant value;
        const char *reason;
    };
    // Each case replaces one key of the good dictionary. Once the stage ID can be read, the reason
    // names the stage, as in "(Scale)". When the name itself is faulty, the description leaves it
    // out.
    const Case damaged[] = {
        {"format", "jpeg", "Its “format” holds text where a number belongs."},
        {"quality", "high", "Its “quality” holds text where a number belongs."},
        {"quality", QVariantMap{{"a", 1}}, "Its “quality” holds a dictionary where a number belongs."},
        {"colorDepth", QVariantList{1}, "Its “colorDepth” holds a list where a number belongs."},
        {"hasAlpha", QByteArray("1"), "Its “hasAlpha” holds data where a number belongs."},
        {"stages", "none", "Its “stages” holds text where a list belongs."},
        {"stages", scale, "Its “stages” holds a dictionary where a list belongs."},
        {"stages", QVariantList{scale, "Scale"}, "Its action 2 holds text where a dictionary belongs."},
        {"stages", withStage("stageID", "Scale"), "“stageID” of its action 2 holds text where a number belongs."},
        {"stages", withStage("scaleToEdge", "1600"),
         "“scaleToEdge” of its action 2 (Scale) holds text where a number belongs."},
        {"stages", withStage("stageIsActive", "YES"),
         "“stageIsActive” of its action 2 (Scale) holds text where a number belongs."},
        {"renameSettings", QVariantMap{{"Tokens", "Trip_"}},
         "Its “renameSettings.Tokens” holds text where a list belongs."},
        {"renameSettings", QVariantMap{{"Tokens", QVariantList{QVariantMap{{"kind", "index"}}}}},
         "Its “renameSettings.Tokens.kind” holds text where a number belongs."},
        {"name", 7, "Its “name” holds a number where text belongs."},
    };
    for (const Case &c : damaged) {
        SCOPED_TRACE(c.reason);
        QVariantMap dictionary = good;
        dictionary.insert(c.key, c.value);
        MCError error;
        EXPECT_FALSE(MCConvertPreset::presetFromDictionary(dictionary, &error));
        // Every case must give the corrupt-file read error in the Cocoa domain, whatever key is at
        // fault.
        EXPECT_TRUE(error.is(MCCocoaErrorDomain, MCFileReadCorruptFileError));
        EXPECT_EQ(error.localizedDescription(),
                  QString(c.key) == "name" ? "The preset cannot be read." : "The preset “Web” cannot be read.");
        EXPECT_EQ(error.localizedFailureReason(), QString::fromUtf8(c.reason));
    }

    // Integers, reals and booleans are all numbers; a missing key reads 0.
    const std::tuple<const char *, QVariant, std::function<double(const MCConvertPreset &)>> numbers[] = {
        {"format", 4.0, [](const MCConvertPreset &p) { return double(p.format()); }},
        {"format", true, [](const MCConvertPreset &p) { return double(p.format()); }},
        {"quality", qint64(1), [](const MCConvertPreset &p) { return p.quality(); }},
        {"hasAlpha", 1, [](const MCConvertPreset &p) { return double(p.hasAlpha()); }},
        {"TIFFCompression", 2.0, [](const MCConvertPreset &p) { return double(p.TIFFCompression()); }},
    };
    for (const auto &[key, value, read] : numbers) {
        QVariantMap dictionary = good;
        dictionary.insert(key, value);
        auto preset = MCConvertPreset::presetFromDictionary(dictionary);
        ASSERT_TRUE(preset) << key;
        EXPECT_EQ(read(*preset), value.toDouble()) << key;
        EXPECT_EQ(preset->stages().size(), 1);
    }
    // A missing key is not a wrong kind: the preset reads, with quality 0.
    QVariantMap missing = good;
    missing.remove("quality");
    ASSERT_TRUE(MCConvertPreset::presetFromDictionary(missing));
    EXPECT_EQ(MCConvertPreset::presetFromDictionary(missing)->quality(), 0.0);
}

namespace {

// The lines the application's log channels print while it lives.
class LogLines
{
public:
    // Every Qt message goes into one static list until the destructor restores the previous
    // handler and clears the list. So only one instance should be alive at a time.
    LogLines() { m_previous = qInstallMessageHandler(&handler); }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        lines().clear();
    }
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; }
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// The preset lists (the Convert screen's, the driver's) pass over such a file as over any
// unreadable one, with a line that names the file, the preset and the key, and keep it aside.
TEST_F(Presets, ADamagedPresetIsLeftOutWithItsKeyNamed)
{
    // A false first-run key keeps the install from running, so only the two hand-written files are
    // read.
    defaults->setBool(false, kMCConvertPresetsIsDefaultKey);
    ASSERT_TRUE(QDir().mkpath(userFolder));
    QVariantMap damaged = preset("Web")->dictionaryRepresentation();
    damaged.insert("format", "jpeg");
    const QString path = QDir(userFolder).filePath("001_Web.convertpreset");
    ASSERT_TRUE(platform::writePropertyList(damaged, path));
    ASSERT_TRUE(platform::writePropertyList(preset("Print")->dictionaryRepresentation(),
                                            QDir(userFolder).filePath("002_Print.convertpreset")));
    LogLines log;
    MCPresetManager manager(presetClass, defaults.get());
    EXPECT_EQ(namesOf(manager.userPresets()), (QStringList{"Print"}));
    // Exactly one log line: the damaged file's path and the full description and reason. The good
    // "Print" file logs nothing.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains(path));
    EXPECT_TRUE(log.lines()[0].contains("The preset “Web” cannot be read. Its “format” holds text where a number belongs."))
        << log.lines()[0].toStdString();
    ASSERT_TRUE(manager.savePresets());
    // The save sets the damaged file aside under a ".damaged" suffix instead of deleting it.
    EXPECT_TRUE(QFile::exists(path + ".damaged"));
}

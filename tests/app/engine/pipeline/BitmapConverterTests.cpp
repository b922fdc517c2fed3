/*
 * Checks MCBitmapConverter's settings, stage list and predictions against a fresh defaults store
 * from makeDefaults. The settings tests cover the first-run defaults, a save and reload round
 * trip, and setters that record undo steps and pass their values to the stages as targets. The
 * stage tests cover list edits with their notifications and undo, lookups and uniqueness, and how
 * copies share stage objects. The prediction test covers size, profile name, resolution and
 * capture date. endEvent is called between edits so that each edit closes as its own undo group
 * before the next one starts.
 */
#include "PipelineTestSupport.h"

#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/stages/MCConvertGamma.h"
#include "platform/core/MCUndoManager.h"
#include "platform/graphics/CGColorSpace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace pipelinetest;

namespace {

// Gamma stages tell stages apart in these tests: the gamma value each one is given is what
// gammas() reads back to show the list order.
std::shared_ptr<MCConvertGamma> gammaStage(double value)
{
    auto stage = std::make_shared<MCConvertGamma>();
    stage->setGamma(value);
    return stage;
}

// Closes the undo manager's event group, as returning to the event loop does.
void endEvent() { QCoreApplication::processEvents(); }

// Casts each stage to MCConvertGamma without checking its type, so it is only called on converters
// whose stages are all gamma stages.
QList<double> gammas(const MCBitmapConverter &converter)
{
    QList<double> values;
    for (const MCConvertStageRef &stage : converter.allStages())
        values << std::static_pointer_cast<MCConvertGamma>(stage)->gamma();
    return values;
}

} // namespace

// On a first run, format 1 pairs with "public.jpeg" and "jpg", which is index 1 of the extension
// table below.
TEST(BitmapConverterSettings, FirstRunUsesTheRegisteredDefaults)
{
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    converter.loadFromUserDefaults();
    EXPECT_EQ(converter.imageFormat(), 1u);
    EXPECT_EQ(converter.imageColorModel(), 1);
    EXPECT_EQ(converter.imageColorDepth(), 0);
    EXPECT_FALSE(converter.imageHasAlpha());
    EXPECT_EQ(converter.imageQuality(), 0.8);
    EXPECT_EQ(converter.imageTIFFCompression(), 0);
    EXPECT_FALSE(converter.embedThumbnail());
    EXPECT_FALSE(converter.renameSettings());
    EXPECT_EQ(converter.numberOfStages(), 0);
    EXPECT_TRUE(defaults->boolForKey(kMCConvertPresetsIsDefaultKey));
    EXPECT_EQ(converter.imageFileType(), "public.jpeg");
    EXPECT_EQ(converter.imageFileExtension(), "jpg");

    // The formats run from 0 to 7 in this order, so 8 is the first unsupported format. quint64(-1)
    // wraps to the largest value and also gets an empty extension.
    const QStringList extensions{"gif", "jpg", "jp2", "pdf", "png", "tiff", "bmp", "heic"};
    for (quint64 format = 0; format < 8; ++format) {
        EXPECT_EQ(MCBitmapConverter::fileExtensionForImageType(format), extensions[int(format)]);
        EXPECT_FALSE(MCBitmapConverter::fileTypeForImageFormat(format).isEmpty());
    }
    EXPECT_TRUE(MCBitmapConverter::fileTypeForImageFormat(8).isEmpty());
    EXPECT_TRUE(MCBitmapConverter::fileExtensionForImageType(quint64(-1)).isEmpty());
    EXPECT_TRUE(MCBitmapConverter::supportsImageFormat(MCImageFormatJPEG));
    EXPECT_FALSE(MCBitmapConverter::supportsImageFormat(8));
}

// TIFF is index 5 in the table above, so the reloaded converter and each of its stages report
// format 5.
TEST(BitmapConverterSettings, SavingAndLoadingKeepsSettingsAndStageOrder)
{
    auto defaults = makeDefaults();
    {
        MCBitmapConverter converter(defaults.get());
        converter.loadFromUserDefaults();
        converter.saveToUserDefaults();
        // The rename settings are unset at this point, so their key is not written either.
        EXPECT_FALSE(defaults->objectForKey(kMCConvertStagesKey).isValid()); // an empty list is removed
        EXPECT_FALSE(defaults->objectForKey(kMCConvertRenameSettingsKey).isValid());

        converter.setImageFormat(MCImageFormatTIFF);
        converter.setImageQuality(0.5);
        converter.setImageTIFFCompression(2);
        converter.setEmbedThumbnail(true);
        converter.setRenameSettings(MCBatchRenameSettings());
        converter.addStagesFromArray({gammaStage(1.5), gammaStage(3.0)});
        converter.saveToUserDefaults();
    }
    // An unknown stage ID in the stored list is dropped; the others keep their order.
    QVariantList stored = defaults->arrayForKey(kMCConvertStagesKey);
    ASSERT_EQ(stored.size(), 2);
    // The stage with ID 4 is placed between the two gamma stages, and a string is appended at the
    // end. Reloading must skip both and still give gammas 1.5 then 3.0.
    stored.insert(1, QVariantMap{{"stageID", 4}, {"stageIsActive", true}});
    stored.append(QString("not a stage"));
    defaults->setObject(stored, kMCConvertStagesKey);

    MCBitmapConverter loaded(defaults.get());
    loaded.loadFromUserDefaults();
    EXPECT_EQ(loaded.imageFormat(), 5u);
    EXPECT_EQ(loaded.imageQuality(), 0.5);
    EXPECT_EQ(loaded.imageTIFFCompression(), 2);
    EXPECT_TRUE(loaded.embedThumbnail());
    EXPECT_TRUE(loaded.renameSettings());
    EXPECT_EQ(gammas(loaded), (QList<double>{1.5, 3.0}));
    // Loaded stages are attached to the new converter's undo manager and receive its target
    // format.
    for (const MCConvertStageRef &stage : loaded.allStages()) {
        EXPECT_EQ(stage->undoManager(), loaded.undoManager());
        EXPECT_EQ(stage->targetFormat(), 5u);
    }
    EXPECT_FALSE(loaded.undoManager()->canUndo()); // loading is not an edit
}

TEST(BitmapConverterSettings, SettersAreUndoableAndPushTargetsToStages)
{
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    auto stage = gammaStage(2.2);
    converter.addStage(stage);
    endEvent();
    // Clears the record of addStage so that canUndo below can only reflect the setters.
    converter.undoManager()->removeAllActions();

    // Color model 1 and quality 0.8 are the registered defaults, so these calls change no value.
    converter.setImageColorModel(1); // unchanged: nothing recorded, targets untouched
    converter.setImageQuality(0.8);
    EXPECT_FALSE(converter.undoManager()->canUndo());

    // PNG is format 4 in the extension table.
    converter.setImageFormat(MCImageFormatPNG);
    converter.setImageColorModel(2);
    converter.setImageColorDepth(1);
    converter.setImageHasAlpha(true);
    EXPECT_EQ(stage->targetFormat(), 4u);
    EXPECT_EQ(stage->targetColorModel(), 2);
    EXPECT_EQ(stage->targetColorDepth(), 1);
    EXPECT_TRUE(stage->targetHasAlpha());
    // Closes the group holding all four setters, so the single undo below restores format 1, model
    // 1 and no alpha, both on the converter and on the stage.
    endEvent();
    converter.undoManager()->undo();
    EXPECT_EQ(converter.imageFormat(), 1u);
    EXPECT_EQ(converter.imageColorModel(), 1);
    EXPECT_EQ(stage->targetColorModel(), 1);
    EXPECT_FALSE(stage->targetHasAlpha());

    // A stage's own edits land on the converter's undo manager.
    stage->setGamma(3.0);
    // The stage shares the converter's undo manager, so undoing there restores gamma 2.2.
    endEvent();
    converter.undoManager()->undo();
    EXPECT_EQ(stage->gamma(), 2.2);

    // Panels set the output settings by key and observe them.
    int notices = 0;
    auto token = converter.observe("imageQuality", [&](MCObservable &, const QString &, const MCKeyValueChange &) {
        ++notices;
    });
    // Setting the value by key goes through the same setter, so the observer is notified exactly
    // once.
    converter.setValueForKey("imageQuality", 0.3);
    EXPECT_EQ(converter.imageQuality(), 0.3);
    EXPECT_EQ(notices, 1);
}

TEST(BitmapConverterStages, ChangesPostTheirNotificationsAndUndo)
{
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    NotificationRecorder recorder(converter);
    const QString add = kMCBitmapConverterWillAddStages, remove = kMCBitmapConverterWillRemoveStages,
                  did = kMCBitmapConverterDidChangeStages;

    struct Step
    {
        const char *label;
        std::function<void()> change;
        QList<double> after;
        QStringList notices;
    };
    // Each notice is the will-add or will-remove name followed by ":" and the number of stages
    // involved. In "insert set", the indexes {1, 5} are positions in the resulting list: 5 goes in
    // at 1, giving {4,5,1,2,3}, then 6 goes in at 5. "remove set" {0, 4} drops stages 4 and 6.
    // "move" takes stage 5 from index 0 to index 2.
    const std::vector<Step> steps = {
        {"add", [&] { converter.addStage(gammaStage(1)); }, {1}, {add + ":1", did}},
        {"add array", [&] { converter.addStagesFromArray({gammaStage(2), gammaStage(3)}); }, {1, 2, 3}, {add + ":2", did}},
        {"insert", [&] { converter.insertStage(gammaStage(4), 0); }, {4, 1, 2, 3}, {add + ":1", did}},
        {"insert set", [&] { converter.insertStages({gammaStage(5), gammaStage(6)}, MCIndexSet{1, 5}); }, {4, 5, 1, 2, 3, 6},
         {add + ":2", did}},
        {"remove", [&] { converter.removeStageAtIndex(2); }, {4, 5, 2, 3, 6}, {remove + ":1", did}},
        {"remove set", [&] { converter.removeStagesAtIndexes(MCIndexSet{0, 4}); }, {5, 2, 3}, {remove + ":2", did}},
        {"move", [&] { converter.moveStagesAtIndexes(MCIndexSet{0}, MCIndexSet{2}); }, {2, 3, 5}, {did}},
        {"replace", [&] { converter.setStagesFromArray({gammaStage(7)}); }, {7}, {remove + ":3", add + ":1", did}},
    };
    // Starts with the empty list, which is the state before the first step, so that undoing the
    // first step can be checked against it.
    QList<QList<double>> history{{}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        recorder.names.clear();
        step.change();
        endEvent();
        EXPECT_EQ(gammas(converter), step.after);
        EXPECT_EQ(recorder.names, step.notices);
        history << step.after;
    }
    // Keeps the gamma 7 stage so the test can check that it is detached after its step is undone.
    const QList<MCConvertStageRef> replaced = converter.allStages();
    // Every step undoes to the list before it, the same stage objects included.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        SCOPED_TRACE(step->label);
        history.removeLast();
        recorder.names.clear();
        converter.undoManager()->undo();
        EXPECT_EQ(gammas(converter), history.last());
        EXPECT_EQ(recorder.names.last(), did);
        // Undoing the replace runs the edit in reverse: the one new stage is removed and the three
        // earlier stages are added back.
        if (QString(step->label) == "replace") {
            EXPECT_EQ(recorder.names, (QStringList{remove + ":1", add + ":3", did}));
        }
    }
    EXPECT_FALSE(converter.undoManager()->canUndo());
    EXPECT_EQ(replaced.first()->undoManager(), nullptr); // it left the list
    // After every step is undone the list is empty, so index 0 is out of range for removal. Index
    // 1 is past the end for insertion.
    EXPECT_THROW(converter.removeStageAtIndex(0), std::out_of_range);
    EXPECT_THROW(converter.insertStage(gammaStage(1), 1), std::out_of_range);
}

TEST(BitmapConverterStages, QueriesOrderAndUniqueness)
{
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    auto late = std::make_shared<ScriptedStage>(8); // "Convert to Profile": runs last, unique
    auto first = gammaStage(1.0), second = gammaStage(2.0);
    converter.setStagesFromArray({late, first, second});
    // sortedStages moves the scripted stage 8 to the end and keeps the gamma stages in their
    // relative order.
    EXPECT_EQ(converter.sortedStages(), (QList<MCConvertStageRef>{first, second, late}));
    // indexOfStage compares by value, so a new gamma 2.0 stage matches index 2.
    // indexOfStagePointer compares identity, so the same new object is not found.
    EXPECT_EQ(converter.indexOfStage(*gammaStage(2.0)), 2);
    EXPECT_EQ(converter.indexOfStagePointer(gammaStage(2.0).get()), MCNotFound);
    EXPECT_EQ(converter.indexOfStagePointer(second.get()), 2);
    EXPECT_EQ(converter.stagesAtIndexes(MCIndexSet{0, 2}), (QList<MCConvertStageRef>{late, second}));

    EXPECT_FALSE(converter.canInsertStage(nullptr));
    EXPECT_TRUE(converter.canInsertStage(gammaStage(3).get()));
    // A second stage of kind 8 is refused because one is already in the list. Kind 7 is accepted
    // only until one has been added.
    EXPECT_FALSE(converter.canInsertStage(std::make_shared<ScriptedStage>(8).get()));
    EXPECT_TRUE(converter.canInsertStage(std::make_shared<ScriptedStage>(7).get()));
    converter.addStage(std::make_shared<ScriptedStage>(7));
    EXPECT_FALSE(converter.canInsertStage(std::make_shared<ScriptedStage>(7).get()));

    // A copy shares the stage objects but not the undo manager.
    auto copy = converter.copy();
    EXPECT_EQ(copy->allStages(), converter.allStages());
    EXPECT_NE(copy->undoManager(), converter.undoManager());
}

TEST(BitmapConverterStages, ACopyGoingAwayOrReplacingItsListLeavesTheSharedStagesUndoable)
{
    // A copy shares the stages (the rename sheet's converter, a run's converter that then takes
    // copies of them): whatever it does with its list, the stages still register their edits
    // with the original's undo manager.
    enum Road { CopyDestroyed, CopyReplacesItsList, CopyRemovesAStage };
    // Each road makes the copy let go of the shared stage in a different way before the copy is
    // destroyed at the end of the block.
    for (Road road : {CopyDestroyed, CopyReplacesItsList, CopyRemovesAStage}) {
        SCOPED_TRACE(road);
        auto defaults = makeDefaults();
        MCBitmapConverter converter(defaults.get());
        auto gamma = gammaStage(1.0);
        converter.addStage(gamma);
        {
            auto copy = converter.copy();
            if (road == CopyReplacesItsList)
                copy->setStagesFromArray({gamma->copy()});
            else if (road == CopyRemovesAStage)
                copy->removeStageAtIndex(0);
        }
        // Whatever the copy did, the stage still answers to the original converter's undo manager.
        EXPECT_EQ(gamma->undoManager(), converter.undoManager());
        converter.undoManager()->removeAllActions();
        // An edit made by key must land in the original's undo manager and be undone there, taking
        // the gamma back from 2.0 to 1.0.
        gamma->setValueForKey(MCConvertGamma::kGammaKey, 2.0);
        EXPECT_TRUE(converter.undoManager()->canUndo());
        converter.undoManager()->undo();
        EXPECT_DOUBLE_EQ(gamma->valueForKey(MCConvertGamma::kGammaKey).toDouble(), 1.0);
    }
    // The stages a converter took and let go no longer answer to it.
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    auto gamma = gammaStage(1.0);
    converter.addStage(gamma);
    // Removing the stage from the converter that added it detaches the stage's undo manager.
    converter.removeStageAtIndex(0);
    EXPECT_EQ(gamma->undoManager(), nullptr);
}

TEST(BitmapConverterPredictions, SizeProfileNameAndFolds)
{
    auto defaults = makeDefaults();
    MCBitmapConverter converter(defaults.get());
    // With autorotate on, orientation 6 swaps the sides, turning 4000×3000 into 3000×4000.
    // Orientation 3 keeps them.
    EXPECT_EQ(converter.sizeForOriginalSize(QSizeF(4000, 3000), 6), QSizeF(3000, 4000));
    EXPECT_EQ(converter.sizeForOriginalSize(QSizeF(4000, 3000), 3), QSizeF(4000, 3000));
    // Photos left as stored keep their sides.
    defaults->setBool(false, kMCShouldAutorotateKey);
    EXPECT_EQ(converter.sizeForOriginalSize(QSizeF(4000, 3000), 6), QSizeF(4000, 3000));

    // Under color model 1, a named RGB profile is kept. An empty name, or a profile from a Gray
    // source, is reported as sRGB.
    EXPECT_EQ(converter.colorProfileNameForOriginalName("Camera RGB", "RGB"), "Camera RGB");
    const QString sRGBName = CGColorSpace::createWithName(kCGColorSpaceSRGB)->profileDescription();
    EXPECT_EQ(converter.colorProfileNameForOriginalName("", "RGB"), sRGBName);
    EXPECT_EQ(converter.colorProfileNameForOriginalName("Dot Gain 20%", "Gray"), sRGBName);
    // Model 2 reports the generic CMYK profile even for an sRGB source.
    converter.setImageColorModel(2);
    const auto cmyk = CGColorSpace::createWithName(kCGColorSpaceGenericCMYK);
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(converter.colorProfileNameForOriginalName("sRGB IEC61966-2.1", "RGB"), cmyk->profileDescription());
    // Under model 7 the original name passes through unchanged.
    converter.setImageColorModel(7);
    EXPECT_EQ(converter.colorProfileNameForOriginalName("Camera RGB", "RGB"), "Camera RGB");

    converter.addStage(gammaStage(2.0));
    // A gamma stage does not change resolution, so 240 stays 240. With no second value, the
    // capture date is returned as given.
    EXPECT_EQ(converter.resolutionForOriginalResolution(240), 240u);
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1600000000);
    EXPECT_EQ(converter.captureDateForOriginalDate(date, std::nullopt), date);
}

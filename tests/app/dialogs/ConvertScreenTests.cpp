// The Convert screen: its texts, buttons and the Alt key, the output format with its defaults
// and option views, presets, the rename pop-up, and runs started from it (a recording file
// manager for the destinations, and one real conversion into a folder).
#include "app/dialogs/MCConvertOptionsPreviewTableViewModel.h"
#include "app/dialogs/MCConvertOptionsScreen.h"
#include "app/dialogs/MCPreviewViewController.h"
#include "app/dialogs/MCRenameOptionsViewController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/engine/pipeline/MCConvertPreset.h"
#include "app/library/MCBatchRenamePreset.h"
#include "app/library/MCFileOperationKinds.h"
#include "app/library/MCLibraryServices.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/panels/MCStagePanels.h"
#include "app/panels/MCStageTableCellView.h"
#include "app/panels/MCWatermarkTextPanel.h"
#include "app/shell/MCOperationPrompts.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/shell/MCStatisticsManager.h"
#include "app/uikit/MCTableView.h"
#include "app/stages/MCConvertGamma.h"
#include "app/stages/MCConvertWatermarkText.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCDesktopBus.h"
#include "platform/desktop/MCUserNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"
#include "tests/app/dialogs/PresetPopupTestSupport.h"
#include "tests/app/panels/StagePanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Stage IDs passed to MCConvertStage::convertStageWithID; the tests and their comments treat them
// as the Gamma and Scale stages.
constexpr qint64 kGamma = 9;
constexpr qint64 kScale = 5;

class RecordingBus : public MCDesktopBus
{
public:
    bool isConnected() override { return true; }
    void call(const MCDesktopBusCall &call, ReplyHandler reply) override
    {
        calls << call;
        if (reply)
            reply(MCDesktopBusReply{true, {}, {}, {}});
    }
    QList<MCDesktopBusCall> calls;
};

// The strings a desktop call carries, joined.
QString callText(const MCDesktopBusCall &call)
{
    QStringList texts;
    // String-list arguments are joined with spaces; any other argument goes through toString().
    for (const QVariant &argument : call.arguments)
        texts << (argument.canConvert<QStringList>() ? argument.toStringList().join(' ') : argument.toString());
    return texts.join(' ');
}

// One run the screen started: where each photo was to go.
struct StartedRun
{
    QStringList destinations;
    MCFileOperationCompletion completion;
    std::shared_ptr<MCBitmapConverter> converter;
    MCFileList items;
};

class ConvertScreen : public ::testing::Test
{
protected:
    // Library services, stage panels and registered defaults are set up before any screen exists.
    // The shared workspace and notification centre point at members of this fixture, so TearDown
    // has to clear them before the members are destroyed.
    void SetUp() override
    {
        quillon::installLibraryServices();
        MCRegisterStagePanels();
        MCRegisteredDefaults::registerDefaults(defaults);
        MCWorkspace::setSharedWorkspace(&workspace);
        MCUserNotificationCenter::setDefaultUserNotificationCenter(&notifications);
    }
    void TearDown() override
    {
        // The loader's work for the screen ends before the screen (and, after the last test,
        // the process) goes.
        if (screen && screen->isViewLoaded())
            testsupport::processEventsUntil([&] {
                return screen->previewTableViewController()->pendingThumbnailRequestCount() == 0 &&
                       !screen->previewViewController()->isLoading();
            });
        screen.reset();
        MCWorkspace::setSharedWorkspace(nullptr);
        MCUserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
    }

    MCFileList photos(const QStringList &names)
    {
        // Each call writes into a new "src" folder. Every photo is a 48×32 image filled with one
        // colour and saved as JPEG, and its file info is reloaded once the file exists.
        const QString folder = testsupport::makeTemporaryFolder("src");
        MCFileList files;
        for (const QString &name : names) {
            const QString path = folder + "/" + name;
            QImage image(48, 32, QImage::Format_RGB32);
            image.fill(QColor(40, 120, 200));
            // EXPECT rather than ASSERT, so a failed save is reported and the file object is still
            // returned.
            EXPECT_TRUE(image.save(path, "JPEG"));
            auto file = MCFileContainer::newFileWithURL(path);
            file->reloadFileInfo();
            files.append(file);
        }
        return files;
    }

    // A screen over the photos, shown in a window, the file manager replaced by a recorder.
    MCConvertOptionsScreen &open(const MCFileList &files)
    {
        // Replaces any earlier screen. The starter it installs performs no conversion: it records
        // folder joined with each name, keeps the completion, the converter copy and the items,
        // and returns an empty operation.
        screen = std::make_unique<MCConvertOptionsScreen>(nullptr, files, converter);
        screen->setConversionStarter([this](const MCFileList &items, const QString &folder, const QStringList &names,
                                            std::shared_ptr<MCBitmapConverter> copy, MCFileOperationCompletion done) {
            StartedRun started;
            for (const QString &name : names)
                started.destinations << QDir(folder).filePath(name);
            started.completion = std::move(done);
            started.converter = std::move(copy);
            started.items = items;
            runs << started;
            return std::make_shared<MCConvertOperation>();
        });
        // The view is put into a 1100×700 window and shown, and viewControllerDidAppear(false) is
        // called by hand because nothing else calls it here.
        window.resize(1100, 700);
        screen->view()->setParent(&window);
        screen->view()->resize(window.size());
        window.show();
        screen->viewControllerDidAppear(false);
        return *screen;
    }

    // Runs `command` with the folder panel answering `folder` (null: cancelled) and alerts
    // answered by `answer` (or the first button).
    void run(const std::function<void()> &command, const QString &folder,
             std::function<MCAlertAnswer(const MCAlertRequest &)> answer = {}, const std::function<bool()> &done = {})
    {
        // Both responders last only for this call. A null folder answers the panel with false and
        // no paths; otherwise the single chosen folder is returned. Every request is recorded.
        MCScopedOpenPanelResponder panel([&](const MCOpenPanelRequest &request) {
            panels << request;
            return MCOpenPanelAnswer{!folder.isNull(), folder.isNull() ? QStringList() : QStringList{folder}};
        });
        MCScopedAlertResponder alertResponder([&](const MCAlertRequest &request) {
            alerts << request;
            // With no answer function each alert gets a default-constructed answer, which the
            // tests treat as the first button.
            return answer ? answer(request) : MCAlertAnswer{};
        });
        command();
        // When done is given, events are processed until it holds, with 30000 as the limit; the
        // slow, real runs use this.
        if (done) {
            EXPECT_TRUE(testsupport::processEventsUntil(done, 30000));
        }
    }
    // Ends the last run as the file manager would, with the first `count` photos processed.
    void finishLastRun(qint64 count, std::function<MCAlertAnswer(const MCAlertRequest &)> answer = {})
    {
        ASSERT_FALSE(runs.isEmpty());
        // The responders installed by run() have already gone, so this one answers the completion
        // alert.
        MCScopedAlertResponder alertResponder([&](const MCAlertRequest &request) {
            alerts << request;
            return answer ? answer(request) : MCAlertAnswer{};
        });
        MCConvertOperation operation;
        // items.mid(0, count) passes the first count photos as processed: 0 gives an empty list
        // and a count above the size gives all of them.
        runs.last().completion(operation, false, runs.last().items.mid(0, count), std::nullopt);
    }

    // A preset of the converter's settings but for the format, quality and stages given.
    std::shared_ptr<MCConvertPreset> presetOf(const QString &name, quint64 format, double quality,
                                              const QList<qint64> &stageIDs)
    {
        // Every field except name, format, quality and stages is copied from the converter; alpha
        // is turned on only for PNG.
        QList<MCConvertStageRef> stages;
        for (qint64 id : stageIDs)
            stages << MCConvertStage::convertStageWithID(id);
        return std::make_shared<MCConvertPreset>(name, converter.renameSettings(), format,
                                                 converter.imageColorModel(), converter.imageColorDepth(),
                                                 format == MCImageFormatPNG, quality, converter.embedThumbnail(),
                                                 converter.imageTIFFCompression(), stages);
    }
    // Stores the user's convert presets as the program keeps them; the files go with the test.
    void saveUserPresets(const QList<MCPresetRef> &presets)
    {
        const MCPresetClass &presetClass = MCConvertPreset::presetClass();
        // The presets folder is recorded in presetFiles before saving, so it is removed when the
        // fixture is destroyed even if the save assertion fails.
        presetFiles.folders << presetClass.presetsFolder();
        MCPresetManager manager(presetClass, &defaults);
        manager.setUserPresets(presets);
        ASSERT_TRUE(manager.savePresets());
    }
    // Removes every listed folder recursively when destroyed, in the order they were added.
    struct RemovedAfterwards {
        QStringList folders;
        ~RemovedAfterwards()
        {
            for (const QString &folder : folders)
                QDir(folder).removeRecursively();
        }
    };
    // The stage IDs of the pipeline, in order.
    QList<qint64> stageIDs() const
    {
        QList<qint64> ids;
        for (const MCConvertStageRef &stage : converter.allStages())
            ids << stage->stageID();
        return ids;
    }

    // Declared first so it is destroyed last, after the screen and the converter are gone.
    RemovedAfterwards presetFiles;
    QString folder = testsupport::makeTemporaryFolder("out");
    // Each fixture gets a fresh preferences file and an output folder of its own, so the defaults
    // and files written by one test are not seen by the next.
    MCUserDefaults defaults{QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist")};
    MCBitmapConverter converter{&defaults};
    RecordingBus bus;
    // The workspace and the notification centre both send through bus, which is declared before
    // them so it is built first and destroyed last.
    MCWorkspace workspace{&bus};
    MCUserNotificationCenter notifications{&bus};
    QWidget window;
    std::unique_ptr<MCConvertOptionsScreen> screen;
    QList<StartedRun> runs;
    QList<MCOpenPanelRequest> panels;
    QList<MCAlertRequest> alerts;
};

} // namespace

// The completion message offers one button when nothing was converted and two otherwise, and the
// notification subtitle names the count with singular or plural.
TEST(ConvertScreenTexts, TitlesWarningsMessagesAndNotifications)
{
    EXPECT_EQ(MCConvertScreenTitleForCount(0), "Quillon - Convert (0 photos)");
    EXPECT_EQ(MCConvertScreenTitleForCount(1), "Quillon - Convert (1 photo)");
    EXPECT_EQ(MCConvertScreenTitleForCount(12), "Quillon - Convert (12 photos)");

    EXPECT_EQ(MCConvertWarningText(true, true), "Image sizes are too small or too large; not unique file names");
    EXPECT_EQ(MCConvertWarningText(true, false), "Image sizes are too small or too large");
    EXPECT_EQ(MCConvertWarningText(false, true), "Not unique file names");
    EXPECT_EQ(MCConvertWarningText(false, false), "");

    const struct
    {
        qint64 count;
        QString message, informative, notification;
        int buttons;
    } cases[] = {
        {0, "No photos were converted", "", "No images were converted", 1},
        {1, "1 photo was converted.", "The photo was successfully converted to \"Out\" folder.",
         "Successfully converted 1 image", 2},
        {3, "3 photos were converted.", "The photos were successfully converted to  \"Out\" folder.",
         "Successfully converted 3 images", 2},
    };
    for (const auto &c : cases) {
        const MCConvertCompletionMessage message = MCConvertCompletionMessageFor(c.count, "Out");
        EXPECT_EQ(message.messageText, c.message);
        EXPECT_EQ(message.informativeText, c.informative);
        EXPECT_EQ(message.buttonTitles.size(), c.buttons);
        EXPECT_EQ(MCConvertNotificationSubtitleFor(c.count), c.notification);
    }
    EXPECT_EQ(MCConvertCompletionMessageFor(2, "Out").buttonTitles, (QStringList{"OK", "Show in File Manager"}));

    // A run that left photos undone keeps the count and says what was left, before the rest.
    const struct
    {
        qint64 count;
        MCFileOperationOutcome outcome;
        QString message, informative;
    } undone[] = {
        {8, {12, 8, 0, 0, true}, "8 photos were converted.",
         "The operation was stopped: 8 of 12 photos were converted. The photos were successfully converted to  "
         "\"Out\" folder."},
        {1, {12, 1, 0, 0, true}, "1 photo was converted.",
         "The operation was stopped: 1 of 12 photos was converted. The photo was successfully converted to \"Out\" "
         "folder."},
        {0, {12, 0, 0, 0, true}, "No photos were converted", "The operation was stopped: 0 of 12 photos were converted."},
        {3, {5, 3, 2, 0, false}, "3 photos were converted.",
         "2 photos were skipped. The photos were successfully converted to  \"Out\" folder."},
    };
    for (const auto &c : undone) {
        const MCConvertCompletionMessage message = MCConvertCompletionMessageFor(c.count, "Out", c.outcome);
        EXPECT_EQ(message.messageText, c.message);
        EXPECT_EQ(message.informativeText, c.informative);
        EXPECT_FALSE(message.complete);
    }
    // An outcome with nothing left undone makes the message complete.
    EXPECT_TRUE(MCConvertCompletionMessageFor(3, "Out", {3, 3, 0, 0, false}).complete);
}

TEST(ConvertScreenMenu, EveryStageKindIsOfferedOnceInTheAddStageMenu)
{
    QList<qint64> offered;
    for (const MCStageMenuGroup &group : MCConvertOptionsScreen::addStageMenuGroups())
        offered += group.stageIDs;
    QList<qint64> catalogue;
    // Only catalogue entries with a non-negative ID and a create function count as stage kinds
    // that can be added.
    for (const MCConvertStageClass &entry : MCConvertStage::stageCatalogue()) {
        if (entry.stageID >= 0 && entry.create)
            catalogue << entry.stageID;
    }
    // Both lists are sorted before comparing, so order does not matter, while a kind offered twice
    // or left out still makes them differ.
    std::sort(offered.begin(), offered.end());
    std::sort(catalogue.begin(), catalogue.end());
    EXPECT_EQ(offered, catalogue);
    EXPECT_EQ(MCConvertOptionsScreen::addStageMenuGroups().size(), 8);
}

TEST_F(ConvertScreen, TitleAndButtonsFollowThePhotoCount)
{
    const MCFileList files = photos({"a.jpg", "b.jpg"});
    open(files);
    EXPECT_EQ(screen->windowTitle(), "Quillon - Convert (2 photos)");
    EXPECT_TRUE(screen->convertButton()->isEnabled());
    EXPECT_TRUE(screen->twoImagesModeButton()->isEnabled());

    // The user removes every photo from the preview table.
    screen->previewTableViewModel()->removeItemsAtIndexes(MCIndexSet(MCRange{0, 2}));
    screen->itemsDidChangeInController(screen->previewTableViewController());
    EXPECT_EQ(screen->windowTitle(), "Quillon - Convert (0 photos)");
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(screen->convertButton()), screen->quickLookButton(),
                                    screen->twoImagesModeButton()})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    // With no photos, Start opens no folder panel and starts no run.
    run([&] { screen->convertAllItems(); }, folder);
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(ConvertScreen, AltAloneTurnsStartIntoSelectedOnly)
{
    open(photos({"a.jpg", "b.jpg", "c.jpg"}));
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        QString title;
    } cases[] = {
        {Qt::AltModifier, "Selected Only"},
        {Qt::AltModifier | Qt::ShiftModifier, "Start"},
        {Qt::AltModifier | Qt::KeypadModifier, "Selected Only"},
        {Qt::ControlModifier, "Start"},
        {Qt::NoModifier, "Start"},
    };
    for (const auto &c : cases) {
        screen->flagsChanged(c.modifiers);
        EXPECT_EQ(screen->convertButton()->text(), c.title) << int(c.modifiers);
    }
    screen->flagsChanged(Qt::AltModifier);
    // The window losing focus while Alt is held puts the title back to "Start".
    screen->windowDidResignKey();
    EXPECT_EQ(screen->convertButton()->text(), "Start");

    // The real key on the window does the same. The window system reports the modifiers held
    // before the key changed them (none on pressing Alt, Alt on releasing it); the event
    // answers the state after.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(screen->view()->window(), &press);
    EXPECT_EQ(screen->convertButton()->text(), "Selected Only");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(screen->view()->window(), &release);
    EXPECT_EQ(screen->convertButton()->text(), "Start");
}

TEST_F(ConvertScreen, FormatPopupOffersWritableFormatsAndAChangeSetsTheFormatsDefaults)
{
    open(photos({"a.jpg"}));
    QComboBox *formats = screen->formatPopup();
    QList<qint64> tags;
    for (int i = 0; i < formats->count(); ++i)
        tags << formats->itemData(i, MCConvertOptionsScreen::kTagRole).toLongLong();
    // A format is offered exactly when the converter can write it, checked for HEIC and for tags 0
    // to 6.
    EXPECT_EQ(tags.contains(MCImageFormatHEIC), MCBitmapConverter::supportsImageFormat(MCImageFormatHEIC));
    for (qint64 format : {0, 1, 2, 3, 4, 5, 6})
        EXPECT_EQ(tags.contains(format), MCBitmapConverter::supportsImageFormat(format)) << format;

    const int fullHeight = screen->formatContainerView()->parentWidget()->height();
    Q_UNUSED(fullHeight);
    // The converter is given non-default values before each change, so the defaults that
    // formatDidChange sets are seen to be set: colour model 1, depth 0, quality 0.8, compression
    // 0. Alpha ends on only for tags 4, 5 and 7.
    for (qint64 format : tags) {
        // Odd values first, so that the defaults are seen to be set.
        converter.setImageColorModel(2);
        converter.setImageColorDepth(1);
        converter.setImageQuality(0.3);
        converter.setImageTIFFCompression(2);
        // Alpha starts as the opposite of what each format's default should be, so the check below
        // sees it change.
        converter.setImageHasAlpha(format != 4 && format != 5 && format != 7);
        screen->formatDidChange(formats->findData(format, MCConvertOptionsScreen::kTagRole));
        EXPECT_EQ(converter.imageFormat(), quint64(format));
        EXPECT_EQ(converter.imageColorModel(), 1) << format;
        EXPECT_EQ(converter.imageColorDepth(), 0) << format;
        EXPECT_DOUBLE_EQ(converter.imageQuality(), 0.8) << format;
        EXPECT_EQ(converter.imageTIFFCompression(), 0) << format;
        EXPECT_EQ(converter.imageHasAlpha(), format == 4 || format == 5 || format == 7) << format;
        EXPECT_EQ(formats->currentData(MCConvertOptionsScreen::kTagRole).toLongLong(), format);
        ASSERT_TRUE(screen->formatOptionView()) << format;
        // Every offered format has an option view named "formatOptions" followed by its tag.
        EXPECT_EQ(screen->formatOptionView()->objectName(), QStringLiteral("formatOptions%1").arg(format));
    }
}

TEST_F(ConvertScreen, ATallerOptionViewTakesItsHeightFromTheStageArea)
{
    open(photos({"a.jpg"}));
    QWidget *stages = screen->stageTable()->tableView();
    QWidget *options = screen->formatContainerView();
    // Events are processed and both layouts activated before reading, so the heights reflect the
    // option view just shown.
    auto heights = [&] {
        QApplication::processEvents();
        screen->view()->layout()->activate();
        options->parentWidget()->layout()->activate();
        return std::pair{stages->height(), options->height()};
    };
    screen->formatDidChange(screen->formatPopup()->findData(qint64(MCImageFormatGIF), MCConvertOptionsScreen::kTagRole));
    const auto [stagesGIF, optionsGIF] = heights();
    screen->formatDidChange(screen->formatPopup()->findData(qint64(MCImageFormatTIFF), MCConvertOptionsScreen::kTagRole));
    const auto [stagesTIFF, optionsTIFF] = heights();
    EXPECT_GT(optionsTIFF, optionsGIF);
    // The stage table loses exactly as much height as the option view gains between the GIF and
    // TIFF options.
    EXPECT_EQ(stagesGIF - stagesTIFF, optionsTIFF - optionsGIF);
}

TEST_F(ConvertScreen, OptionControlsEditTheConverterAndFollowIt)
{
    open(photos({"a.jpg"}));
    screen->formatDidChange(screen->formatPopup()->findData(qint64(MCImageFormatTIFF), MCConvertOptionsScreen::kTagRole));
    QWidget *view = screen->formatOptionView();
    ASSERT_TRUE(view);
    auto *compression = view->findChild<QComboBox *>("option4");
    ASSERT_TRUE(compression);
    compression->setCurrentIndex(1);
    // activated is emitted by hand because setCurrentIndex alone does not emit it, and activated
    // is the signal the screen reacts to.
    emit compression->activated(1);
    EXPECT_EQ(converter.imageTIFFCompression(), 1);
    // Undo (the screen's keys) puts it back, and the control follows.
    converter.undoManager()->undo();
    EXPECT_EQ(converter.imageTIFFCompression(), 0);
    EXPECT_EQ(compression->currentIndex(), 0);
    // A change made on the converter directly also reaches the option view's checkbox.
    converter.setImageHasAlpha(false);
    EXPECT_FALSE(view->findChild<QCheckBox *>("alphaCheckbox")->isChecked());
}

TEST_F(ConvertScreen, PresetsCompareWithoutCompressionAndThumbnailAndApplyAsOneStep)
{
    open(photos({"a.jpg"}));
    converter.addStage(MCConvertStage::convertStageWithID(kGamma));
    // The preset is made from the converter's current settings, including the Gamma stage just
    // added, so it compares equal.
    const auto same = std::dynamic_pointer_cast<MCConvertPreset>(screen->createPresetForController(nullptr, "Same"));
    ASSERT_TRUE(same);
    EXPECT_TRUE(screen->presetControllerIsSettingsEqualToPreset(nullptr, same));

    const struct
    {
        const char *what;
        std::function<void(MCConvertPreset &)> change;
        bool equal;
    } cases[] = {
        {"TIFF compression", [](MCConvertPreset &p) { p.setTIFFCompression(2); }, true},
        {"thumbnail", [](MCConvertPreset &p) { p.setEmbedThumbnail(!p.embedThumbnail()); }, true},
        {"format", [](MCConvertPreset &p) { p.setFormat(MCImageFormatPNG); }, false},
        {"colour model", [](MCConvertPreset &p) { p.setColorModel(0); }, false},
        {"depth", [](MCConvertPreset &p) { p.setColorDepth(1); }, false},
        {"alpha", [](MCConvertPreset &p) { p.setHasAlpha(!p.hasAlpha()); }, false},
        {"quality", [](MCConvertPreset &p) { p.setQuality(0.81); }, false},
        {"NaN quality", [](MCConvertPreset &p) { p.setQuality(std::numeric_limits<double>::quiet_NaN()); }, false},
        {"rename", [](MCConvertPreset &p) { p.setRenameSettings(MCBatchRenameSettings::settingsWithTokens({QVariant(QStringLiteral("x"))})); },
         false},
        {"stages", [](MCConvertPreset &p) { p.setStages({}); }, false},
        {"stage options",
         [](MCConvertPreset &p) {
             auto stage = MCConvertStage::convertStageWithID(kGamma);
             stage->setValueForKey(MCConvertGamma::kGammaKey, 2.5);
             p.setStages({stage});
         },
         false},
    };
    // Each case changes one field of a fresh copy. TIFF compression and thumbnail are left out of
    // the comparison; any other field, including a NaN quality, which equals no number, makes the
    // preset differ.
    for (const auto &c : cases) {
        auto preset = std::static_pointer_cast<MCConvertPreset>(same->copyPreset());
        c.change(*preset);
        EXPECT_EQ(screen->presetControllerIsSettingsEqualToPreset(nullptr, preset), c.equal) << c.what;
    }

    // Applying: the preset's settings and copies of its stages; compression and thumbnail stay.
    auto preset = std::static_pointer_cast<MCConvertPreset>(same->copyPreset());
    preset->setFormat(MCImageFormatPNG);
    preset->setHasAlpha(true);
    preset->setQuality(0.5);
    preset->setTIFFCompression(2);
    preset->setEmbedThumbnail(!converter.embedThumbnail());
    preset->setStages({MCConvertStage::convertStageWithID(kScale), MCConvertStage::convertStageWithID(kGamma)});
    const bool thumbnail = converter.embedThumbnail();
    // Clearing the undo stack makes the single undo below take back only the applied preset.
    converter.undoManager()->removeAllActions();
    // The format, alpha, quality and stages come from the preset. TIFF compression and thumbnail
    // keep the converter's values, and the stages are copies that compare equal without being the
    // same objects.
    screen->presetControllerApplyPreset(nullptr, preset);
    EXPECT_EQ(converter.imageFormat(), quint64(MCImageFormatPNG));
    EXPECT_DOUBLE_EQ(converter.imageQuality(), 0.5);
    EXPECT_EQ(converter.imageTIFFCompression(), 0);
    EXPECT_EQ(converter.embedThumbnail(), thumbnail);
    ASSERT_EQ(converter.numberOfStages(), 2);
    EXPECT_NE(converter.stageAtIndex(0), preset->stages()[0]);
    EXPECT_TRUE(converter.stageAtIndex(0)->isEqual(*preset->stages()[0]));
    EXPECT_TRUE(screen->presetControllerIsSettingsEqualToPreset(nullptr, preset));
    EXPECT_EQ(screen->formatPopup()->currentData(MCConvertOptionsScreen::kTagRole).toLongLong(), MCImageFormatPNG);
    EXPECT_EQ(screen->stageTable()->tableView()->numberOfRows(), 2);
    // One undo step takes it all back.
    converter.undoManager()->undo();
    EXPECT_EQ(converter.numberOfStages(), 1);
    EXPECT_EQ(converter.imageFormat(), quint64(MCImageFormatJPEG));
}

TEST_F(ConvertScreen, RenamePopupShowsOriginalCustomOrTheMatchingPresetAndIsRestoredOnCancel)
{
    const MCBatchRenameSettings saved = MCBatchRenameSettings::settingsWithTokens({QVariant(QStringLiteral("trip-"))});
    {
        // The rename presets are saved in their own scope so that manager is gone before the
        // screen reads them.
        MCPresetManager renamePresets(MCBatchRenamePreset::presetClass(), &defaults);
        renamePresets.setUserPresets({MCBatchRenamePreset::presetWithName("Trip", saved)});
        ASSERT_TRUE(renamePresets.savePresets());
    }
    open(photos({"a.jpg"}));
    QComboBox *popup = screen->renamePopup();
    auto selectedTag = [&] { return popup->currentData(MCConvertOptionsScreen::kTagRole).toInt(); };
    EXPECT_EQ(popup->currentText(), "Original");
    // Preset entries are indented with four spaces under a "Presets" header, and the header is not
    // enabled so it cannot be chosen.
    ASSERT_GE(popup->findText("    Trip"), 0);
    EXPECT_GE(popup->findText("Edit…"), 0);
    const int header = popup->findText("Presets");
    ASSERT_GE(header, 0);
    EXPECT_FALSE(popup->model()->flags(popup->model()->index(header, 0)) & Qt::ItemIsEnabled);

    // Settings equal to a saved preset show that preset; any other settings show the Custom tag.
    converter.setRenameSettings(saved);
    EXPECT_EQ(popup->currentText(), "    Trip");
    converter.setRenameSettings(MCBatchRenameSettings::settingsWithTokens({QVariant(QStringLiteral("other-"))}));
    EXPECT_EQ(selectedTag(), MCConvertOptionsScreen::RenameCustom);
    // "Custom settings" changes nothing.
    screen->renameSettingsDidChange(popup->currentIndex());
    EXPECT_EQ(converter.renameSettings(), MCBatchRenameSettings::settingsWithTokens({QVariant(QStringLiteral("other-"))}));

    // The user picks "Original" and cancels the rename sheet: the pop-up shows the settings again.
    popup->setCurrentIndex(popup->findText("Edit…"));
    // The second button leaves the rename settings unchanged and shows the pop-up's choice for
    // them again (Custom). The first button applies the sheet's settings, which match "Trip".
    screen->renameSheetDidEnd(MCAlertSecondButtonReturn, saved);
    EXPECT_EQ(selectedTag(), MCConvertOptionsScreen::RenameCustom);
    EXPECT_EQ(converter.renameSettings(), MCBatchRenameSettings::settingsWithTokens({QVariant(QStringLiteral("other-"))}));
    screen->renameSheetDidEnd(MCAlertFirstButtonReturn, saved);
    EXPECT_EQ(converter.renameSettings(), saved);
    EXPECT_EQ(popup->currentText(), "    Trip");
    // "Original" clears the rename settings, so converter.renameSettings() holds no value.
    screen->renameSettingsDidChange(popup->findText("Original"));
    EXPECT_FALSE(converter.renameSettings().has_value());
}

TEST_F(ConvertScreen, RenameAndDeleteChosenInThePresetsPopupActOnTheSelectedPresetAndItsFile)
{
    // The user's presets as the program keeps them: "Mine" holds the screen's settings.
    const MCPresetClass &presetClass = MCConvertPreset::presetClass();
    ASSERT_EQ(converter.numberOfStages(), 0);
    // No stages are added first, so "Mine", built from the converter's format and quality with no
    // stages, equals the screen's settings and is the one shown.
    saveUserPresets({presetOf("Mine", converter.imageFormat(), converter.imageQuality(), {}),
                     presetOf("Other", MCImageFormatPNG, converter.imageQuality(), {})});
    open(photos({"a.jpg"}));
    QComboBox *popup = screen->presetsPopup();
    ASSERT_EQ(popup->currentText(), "Mine");

    // The lambda reads the saved user presets afresh from the preferences each time the helper
    // asks, and checks that "Other" is still there.
    presettest::renameAndDeleteTheShownPreset(*popup, "Mine for the Web", [&] {
        QStringList names;
        for (const MCPresetRef &preset : MCPresetManager(presetClass, &defaults).userPresets())
            names << preset->name();
        EXPECT_TRUE(names.contains("Other"));
        return names;
    });
    EXPECT_EQ(converter.imageFormat(), quint64(MCImageFormatJPEG)); // the settings are untouched
}

TEST_F(ConvertScreen, RenamePopupShowsTheSettingsInUseWhileItsEditSheetIsOpen)
{
    // The rename dialog is installed as the program installs it, for this test only.
    struct Installed {
        // Records whether a rename dialog was available before installing one. On destruction the
        // factory is cleared only when none was available before, so an earlier installation
        // stays.
        bool before = MCRenameDialog::isAvailable();
        Installed() { MCRenameOptionsDialog::install(); }
        ~Installed()
        {
            if (!before)
                MCRenameDialog::setFactory({});
        }
    } installed;
    open(photos({"a.jpg"}));
    QComboBox *popup = screen->renamePopup();
    ASSERT_EQ(popup->currentText(), "Original");

    ASSERT_TRUE(presettest::chooseEntry(*popup, "Edit…"));
    // Choosing "Edit…" opens the rename sheet on the screen's window. While it is open, and after
    // it ends with the alternate return, the pop-up still shows "Original" and no rename settings
    // are set.
    MCDialogController *sheet = MCDialogController::sheetOnWindow(screen->view()->window());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(popup->currentText(), "Original");
    sheet->finishWithResultCode(MCDialogAlternateReturn);
    QApplication::processEvents();
    EXPECT_EQ(popup->currentText(), "Original");
    EXPECT_FALSE(converter.renameSettings().has_value());
}

TEST_F(ConvertScreen, StartConvertsEveryPhotoUnderThePreviewedNamesIntoTheChosenFolder)
{
    const MCFileList files = photos({"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"});
    open(files);
    converter.setImageFormat(MCImageFormatPNG);
    converter.addStage(MCConvertStage::convertStageWithID(kGamma));

    // The first run opens the panel in Pictures, or at home while there is no such folder; the
    // screen is left as it was (no main window).
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // rmdir removes only an empty folder, so the assertion after it requires Pictures to be absent
    // or empty before the test.
    QDir().rmdir(pictures);
    ASSERT_FALSE(QFileInfo::exists(pictures));
    run([&] { screen->convertAllItems(); }, folder);
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].title, "Convert Photos to Folder");
    EXPECT_EQ(panels[0].message, "Choose a folder where the photos will be converted to.");
    EXPECT_EQ(panels[0].prompt, "Choose");
    EXPECT_TRUE(panels[0].canChooseDirectories);
    EXPECT_FALSE(panels[0].canChooseFiles);
    // With no Pictures folder the first panel starts at the home folder.
    EXPECT_EQ(panels[0].directory, QDir::homePath());
    ASSERT_EQ(runs.size(), 1);
    const QString png = "." + converter.imageFileExtension();
    // Destinations are the chosen folder, each photo's base name and the extension of the chosen
    // format.
    EXPECT_EQ(runs[0].destinations, (QStringList{folder + "/IMG_1" + png, folder + "/IMG_2" + png, folder + "/IMG_3" + png}));
    // The run has its own converter: the same recipe, other objects.
    ASSERT_TRUE(runs[0].converter);
    // The run gets its own converter: a different object and different stage objects, though the
    // stage compares equal and the format matches.
    EXPECT_NE(runs[0].converter.get(), &converter);
    ASSERT_EQ(runs[0].converter->numberOfStages(), 1);
    EXPECT_NE(runs[0].converter->stageAtIndex(0), converter.stageAtIndex(0));
    EXPECT_TRUE(runs[0].converter->stageAtIndex(0)->isEqual(*converter.stageAtIndex(0)));
    EXPECT_EQ(runs[0].converter->imageFormat(), quint64(MCImageFormatPNG));
    // The preview table names them alike.
    screen->previewTableViewModel()->waitUntilCalculated();
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return !screen->previewTableViewModel()->fileNameForItem(*files[1]).isEmpty(); }));
    // The preview table's computed name for the second photo matches the second destination of the
    // run.
    EXPECT_EQ(folder + "/" + screen->previewTableViewModel()->fileNameForItem(*files[1]), runs[0].destinations[1]);

    // The next panel opens in the folder the last one chose; cancelling starts nothing.
    run([&] { screen->convertAllItems(); }, QString());
    EXPECT_EQ(panels[1].directory, QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(runs.size(), 1);
    // Where that folder is gone, in Pictures again (which exists this time).
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString gone = testsupport::makeTemporaryFolder("gone") + "/sub";
    QDir().mkpath(gone);
    // The chosen folder does not exist, so an alert is shown and no run starts.
    run([&] { screen->convertAllItems(); }, gone + "/x");
    EXPECT_EQ(alerts.last().messageText, "The selected folder couldn't be accessed.");
    EXPECT_EQ(runs.size(), 1);
    // Once the remembered folder is gone, the panel falls back to Pictures, which now exists.
    // Pictures is removed again at the end.
    QDir(gone).removeRecursively();
    run([&] { screen->convertAllItems(); }, QString());
    EXPECT_EQ(panels.last().directory, pictures);
    QDir().rmdir(pictures);
}

TEST_F(ConvertScreen, SelectedOnlyAndClickedRowsKeepTheirNamesFromTheWholeList)
{
    const MCFileList files = photos({"a.jpg", "b.jpg", "c.jpg"});
    open(files);
    // A counter in the name: the position in the whole list counts.
    MCBatchRenameSettings settings = MCBatchRenameSettings::settingsWithTokens(
        {QVariant(QStringLiteral("p")), MCBatchRenameToken::itemWithKind(MCBatchRenameTokenKindIndex)});
    converter.setRenameSettings(settings);
    const QStringList all = screen->convertedNames();
    ASSERT_EQ(all.size(), 3);
    EXPECT_NE(all[0], all[2]);

    // Nothing selected (the screen opened on the first photo; the selection is cleared):
    // nothing happens.
    MCTableView *table = screen->previewTableViewController()->previewTableView();
    table->clearSelection();
    // With nothing selected, converting the selection opens no panel.
    run([&] { screen->convertSelectedItems(); }, folder);
    EXPECT_TRUE(panels.isEmpty());

    table->selectRow(2);
    screen->flagsChanged(Qt::AltModifier);
    // Alt turns the button into "Selected Only". The third photo keeps the name it has in the
    // whole list, all[2], rather than being numbered as the first of one.
    run([&] { screen->convertButton()->click(); }, folder);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].destinations, QStringList{folder + "/" + all[2]});

    // The clicked row alone is converted, under its whole-list name all[1].
    screen->previewTableViewController()->setClickedRow(1);
    run([&] { screen->convertClicked(); }, folder);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].destinations, QStringList{folder + "/" + all[1]});
}

TEST_F(ConvertScreen, NamesNoFolderCanHoldAreRefusedBeforeAnythingStarts)
{
    const MCFileList files = photos({"a.jpg", "b.jpg"});
    open(files);
    // A rename pattern of a slash becomes ":"; one of "." or nothing cannot be a file name.
    converter.setRenameSettings(MCBatchRenameSettings::settingsWithTokens({QVariant(QStringLiteral("a/b"))}));
    EXPECT_FALSE(screen->convertedNames()[0].contains(QLatin1Char('/')));
    alerts.clear();
    // Names are checked before the folder panel opens: ".." is refused with one alert that quotes
    // it, and an empty name is refused as well.
    run([&] { screen->convertItems(files, {"good.jpg", ".."}, 0); }, folder);
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].informativeText.contains("“..”"));
    run([&] { screen->convertItems(files, {"", "b.jpg"}, 0); }, folder);
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(alerts.size(), 2);
}

TEST_F(ConvertScreen, CompletionNotifiesCountsAndShowsTheMessageOnce)
{
    const MCFileList files = photos({"a.jpg", "b.jpg", "c.jpg"});
    open(files);
    // Called only for its effect, so the shared statistics manager exists before the runs finish.
    MCStatisticsManager::sharedInstance();
    const struct
    {
        qint64 processed;
        QString message;
        QString subtitle;
    } cases[] = {
        {3, "3 photos were converted.", "Successfully converted 3 images"},
        {1, "1 photo was converted.", "Successfully converted 1 image"},
        {0, "No photos were converted", "No images were converted"},
    };
    // The cases share one screen: each starts a new run, and finishLastRun ends the newest one
    // with the given count.
    for (const auto &c : cases) {
        alerts.clear();
        bus.calls.clear();
        run([&] { screen->convertAllItems(); }, folder);
        finishLastRun(c.processed);
        ASSERT_EQ(alerts.size(), 1) << c.processed;
        EXPECT_EQ(alerts[0].messageText, c.message);
        EXPECT_TRUE(alerts[0].showsSuppressionButton);
        EXPECT_EQ(alerts[0].alertStyle, MCAlertStyleInformational);
        // The first bus call is the notification, and it carries the subtitle for that count.
        ASSERT_FALSE(bus.calls.isEmpty());
        EXPECT_TRUE(callText(bus.calls[0]).contains(c.subtitle)) << c.processed;
    }

    // "Show in File Manager" reveals the folder; "Don't show again" turns the message off.
    alerts.clear();
    bus.calls.clear();
    run([&] { screen->convertAllItems(); }, folder);
    // The second button together with the suppression box reveals the output folder, a bus call
    // whose first argument names it, and turns off the message shown after converting.
    finishLastRun(2, [](const MCAlertRequest &) { return MCAlertAnswer{MCAlertSecondButtonReturn, true}; });
    EXPECT_FALSE(defaults.boolForKey(kMCShowMessageAfterConvertingKey));
    bool revealed = false;
    for (const MCDesktopBusCall &call : bus.calls)
        revealed = revealed || call.arguments.value(0).toStringList().join("").contains(QFileInfo(folder).fileName());
    EXPECT_TRUE(revealed);
    alerts.clear();
    bus.calls.clear();
    run([&] { screen->convertAllItems(); }, folder);
    finishLastRun(2);
    // With the message turned off no alert appears, but the notification is still sent.
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_FALSE(bus.calls.isEmpty()); // the notification still comes
    // With notifications turned off, finishing a run sends nothing over the bus.
    defaults.setBool(false, kMCUseNotificationCenterKey);
    bus.calls.clear();
    run([&] { screen->convertAllItems(); }, folder);
    finishLastRun(2);
    EXPECT_TRUE(bus.calls.isEmpty());
}

TEST_F(ConvertScreen, ConvertsRealPhotosIntoAFolder)
{
    const MCFileList files = photos({"one.jpg", "two.jpg"});
    open(files);
    screen->setConversionStarter({}); // the file manager itself
    screen->formatDidChange(screen->formatPopup()->findData(qint64(MCImageFormatPNG), MCConvertOptionsScreen::kTagRole));
    ASSERT_TRUE(screen->stageTable()->addStageWithID(kScale));
    auto scale = converter.stageAtIndex(0);
    // scaleMode is set to 0 on the added Scale stage before the run starts.
    scale->setValueForKey("scaleMode", 0);
    // Waits until the completion alert arrives, the end of a real conversion.
    run([&] { screen->convertAllItems(); }, folder, {}, [&] { return !alerts.isEmpty(); });
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts.last().messageText, "2 photos were converted.");
    const QString ext = converter.imageFileExtension();
    for (const QString &name : {QStringLiteral("one"), QStringLiteral("two")}) {
        QImageReader reader(QDir(folder).filePath(name + "." + ext));
        EXPECT_EQ(reader.format(), "png") << name.toStdString();
        EXPECT_TRUE(reader.read().width() > 0);
    }
    // Nothing else was left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(ConvertScreen, AStoppedRunSaysSoAndHowManyOfHowManyWereConverted)
{
    // The second of four photos vanished after it was listed; Stop is the answer to its alert.
    const MCFileList files = photos({"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"});
    // The second photo is deleted after its file object is made, so the run meets a missing file.
    ASSERT_TRUE(QFile::remove(files[1]->filePath()));
    open(files);
    screen->setConversionStarter({}); // the file manager itself
    run([&] { screen->convertAllItems(); }, folder,
        [](const MCAlertRequest &request) {
            // Picks the "Stop" button by position: if "Stop" is the second title the answer is
            // MCAlertFirstButtonReturn + 1. When it is absent, indexOf gives -1, which max turns
            // into 0, the first button.
            const qsizetype stop = request.buttonTitles.indexOf("Stop");
            return MCAlertAnswer{MCAlertFirstButtonReturn + int(std::max<qsizetype>(stop, 0)), false};
        },
        [&] { return !alerts.isEmpty() && alerts.last().buttonTitles.value(0) == "OK"; });
    ASSERT_GE(alerts.size(), 2);
    EXPECT_TRUE(alerts[0].buttonTitles.contains("Stop"));
    EXPECT_EQ(alerts.last().messageText, "1 photo was converted.");
    EXPECT_EQ(alerts.last().informativeText,
              QString("The operation was stopped: 1 of 4 photos was converted. The photo was successfully converted to "
                      "\"%1\" folder.")
                  .arg(QFileInfo(folder).fileName()));
    // Of the four photos, the first was converted before the missing one stopped the run, so one
    // file is in the folder and the message and notification both say "1 of 4".
    EXPECT_EQ(alerts.last().alertStyle, MCAlertStyleWarning);
    ASSERT_FALSE(bus.calls.isEmpty());
    EXPECT_TRUE(callText(bus.calls[0]).contains("The operation was stopped: 1 of 4 photos was converted."));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST_F(ConvertScreen, ShowsTheFirstPhotoWhenOpenedAndTheAfterFollowsAStageEdit)
{
    const MCFileList files = photos({"one.jpg", "two.jpg"});
    open(files);
    MCPreviewViewController *preview = screen->previewViewController();
    // Nothing was selected: the first photo is selected and shown.
    EXPECT_EQ(screen->previewTableViewController()->selectedItems(), MCFileList{files[0]});
    ASSERT_EQ(preview->previewItem(), files[0]);
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return !preview->isLoading() && preview->bitmapView()->bitmap() != nullptr; }, 10000));
    EXPECT_TRUE(preview->bitmapView()->isVisible());

    // Before and after: both sides show, and a stage edit re-makes the after.
    screen->toggleTwoImagesMode();
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        return preview->bitmapBeforeView()->bitmap() != nullptr && preview->bitmapAfterView()->bitmap() != nullptr;
    }));
    EXPECT_TRUE(preview->bitmapBeforeView()->isVisible());
    EXPECT_TRUE(preview->bitmapAfterView()->isVisible());
    const int runs = preview->previewRunCount();
    ASSERT_TRUE(screen->stageTable()->addStageWithID(kGamma));
    // Adding a stage makes the preview run again, and the after side keeps a bitmap.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return preview->previewRunCount() > runs; }));
    EXPECT_NE(preview->bitmapAfterView()->bitmap(), nullptr);

    // Another row selected: that photo is shown.
    screen->previewTableViewController()->previewTableView()->selectRow(1);
    EXPECT_EQ(preview->previewItem(), files[1]);
}

// A user's steps: the preset "JPEG for Web"; Gamma, Gamma and Watermark Text added; the second
// Gamma closed with its ✕. Then an Alt-drag copy and its undo, and a duplicated Gamma closed.
// After each, the Watermark Text panel shows its own stage (text, font, typeface, the size row
// of its size method) and what is typed into it adds to the stage's text.
TEST_F(ConvertScreen, TheWatermarkTextPanelShowsItsStageAfterRowsAboveItChange)
{
    open(photos({"one.jpg"}));
    QComboBox *presets = screen->presetsPopup();
    // "JPEG for Web" is looked up by text; it has to be among the presets the screen lists.
    const int web = presets->findText("JPEG for Web");
    ASSERT_GE(web, 0);
    presets->setCurrentIndex(web);
    emit presets->activated(web);
    QApplication::processEvents();
    ASSERT_EQ(converter.imageFormat(), quint64(MCImageFormatJPEG));
    const auto menuEntry = [&](qint64 stageID) {
        // Top-level entries with a submenu are searched through that submenu; an entry without one
        // is checked itself. Returns null when no entry has the ID.
        for (QAction *group : screen->addStageButton()->menu()->actions())
            for (QAction *entry : group->menu() ? group->menu()->actions() : QList<QAction *>{group})
                if (entry->data().isValid() && entry->data().toLongLong() == stageID)
                    return entry;
        return static_cast<QAction *>(nullptr);
    };
    for (qint64 stageID : {kGamma, kGamma, MCConvertWatermarkText::StageID}) {
        QAction *entry = menuEntry(stageID);
        ASSERT_TRUE(entry) << stageID;
        entry->trigger();
        // Events are processed after each addition so that each addition closes its own undo step.
        QApplication::processEvents(); // the event's undo step closes
    }
    // The preset's own stages come first, so the three added ones are the last three: Gamma at
    // first, Gamma at first + 1, Watermark Text at first + 2.
    const int first = converter.numberOfStages() - 3;
    ASSERT_GE(first, 0);
    const auto stage = std::dynamic_pointer_cast<MCConvertWatermarkText>(converter.stageAtIndex(first + 2));
    ASSERT_TRUE(stage);
    MCStageTableController *table = screen->stageTable();
    auto *panel = qobject_cast<MCConvertStageWatermarkTextViewController *>(table->viewControllerForStage(stage));
    ASSERT_TRUE(panel);
    // Snapshot of every control's state in the panel, compared after each change below.
    const std::string shown = paneltest::controlStates(panel->view()).join('\n').toStdString();

    const auto expectShowsItsStage = [&](const char *after) {
        SCOPED_TRACE(after);
        // The stage's row is looked up again each time, since closing and dropping rows above it
        // move it.
        const qint64 row = converter.indexOfStagePointer(stage.get());
        ASSERT_GE(row, 0);
        ASSERT_EQ(table->viewControllerForStage(stage), panel);
        // The same panel must still serve the stage and sit inside the cell at the stage's current
        // row.
        EXPECT_TRUE(table->cellAtRow(row)->contentView()->isAncestorOf(panel->view()));
        QWidget *view = panel->view();
        QStringList stageNames, fieldNames;
        // The token field's display strings must equal those of the stage's tokens, joined in the
        // same way.
        for (const QVariant &element : MCWatermarkTokenJoinedObjects(stage->tokens()))
            stageNames << panel->tokenFieldDisplayStringForRepresentedObject(panel->tokenField(), element);
        for (const QVariant &object : panel->tokenField()->objectValue())
            fieldNames << panel->tokenFieldDisplayStringForRepresentedObject(panel->tokenField(), object);
        EXPECT_FALSE(stageNames.isEmpty());
        EXPECT_EQ(fieldNames.join('|').toStdString(), stageNames.join('|').toStdString());
        EXPECT_GT(panel->fontFamilyPopup()->count(), 0);
        EXPECT_EQ(panel->fontFamilyPopup()->currentData().toString().toStdString(),
                  MCConvertWatermarkText::installedFontFamily(stage->fontFamilyName()).toStdString());
        EXPECT_GT(panel->fontTypefacePopup()->count(), 0);
        EXPECT_GE(panel->fontTypefacePopup()->currentIndex(), 0);
        // Only the size row of the stage's size method is visible.
        const bool fixed = stage->fontSizeMethod() == MCConvertWatermarkText::FixedSize;
        EXPECT_EQ(panel->textFixedFontSizeView()->isVisibleTo(view), fixed);
        EXPECT_EQ(panel->textRelativeFontSizeView()->isVisibleTo(view), !fixed);
        EXPECT_EQ(paneltest::controlStates(view).join('\n').toStdString(), shown);
    };
    const auto closeRow = [&](qint64 row) {
        table->cellAtRow(row)->closeButton()->click();
        QApplication::processEvents();
    };

    closeRow(first + 1);
    ASSERT_EQ(converter.numberOfStages(), first + 2);
    expectShowsItsStage("closing the second Gamma");

    // What is typed goes after the capture date, which stays.
    const QVariantList tokens = stage->tokens();
    MCTokenField *field = panel->tokenField();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral(" ©"));
    // Typing at the end appends one text token. The earlier tokens, the capture date among them,
    // stay in front.
    ASSERT_EQ(stage->tokens().size(), tokens.size() + 1);
    EXPECT_EQ(stage->tokens().mid(0, tokens.size()), tokens);
    EXPECT_EQ(stage->tokens().last(), QVariant(QStringLiteral(" ©")));
    QApplication::processEvents();
    // The tokens are restored so the panel matches the snapshot taken before typing.
    stage->setTokens(tokens);
    QApplication::processEvents();

    // An Alt-drag copy of the Gamma above it, and Undo Copy Stage.
    ASSERT_TRUE(table->acceptDrop(*table->newMimeDataForRows(MCIndexSet(first)), first, true));
    QApplication::processEvents();
    ASSERT_EQ(converter.numberOfStages(), first + 3);
    EXPECT_EQ(converter.undoManager()->undoActionName(), "Copy Stage");
    converter.undoManager()->undo();
    QApplication::processEvents();
    ASSERT_EQ(converter.numberOfStages(), first + 2);
    expectShowsItsStage("Undo Copy Stage");

    // A duplicated Gamma closed.
    ASSERT_TRUE(table->acceptDrop(*table->newMimeDataForRows(MCIndexSet(first)), first + 1, true));
    QApplication::processEvents();
    ASSERT_EQ(converter.numberOfStages(), first + 3);
    closeRow(first + 1);
    ASSERT_EQ(converter.numberOfStages(), first + 2);
    expectShowsItsStage("closing the duplicated Gamma");
}

TEST_F(ConvertScreen, TabReachesTheStagePanelsAndTheFormatOptions)
{
    const MCFileList files = photos({"one.jpg"});
    open(files);
    screen->formatDidChange(screen->formatPopup()->findData(qint64(MCImageFormatJPEG), MCConvertOptionsScreen::kTagRole));
    ASSERT_TRUE(screen->stageTable()->addStageWithID(kGamma));
    QApplication::processEvents();
    QWidget *panel = screen->stageTable()->cellAtRow(0)->contentView();
    QWidget *options = screen->formatOptionView();
    ASSERT_NE(options, nullptr);
    window.activateWindow();
    screen->backButton()->setFocus();
    QApplication::processEvents();
    bool reachedPanel = false, reachedOptions = false;
    QStringList walked;
    // Presses Tab at most 200 times from the Back button, recording each focused widget's class
    // and accessible name for the failure message, and stops once both areas have had the focus.
    for (int i = 0; i < 200 && !(reachedPanel && reachedOptions); ++i) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        walked << focused->metaObject()->className() + QString(":") + focused->accessibleName();
        reachedPanel |= panel->isAncestorOf(focused);
        reachedOptions |= options->isAncestorOf(focused);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focused, &tab);
        QApplication::processEvents();
    }
    EXPECT_TRUE(reachedPanel) << walked.join(", ").toStdString();
    EXPECT_TRUE(reachedOptions) << walked.join(", ").toStdString();
}

TEST_F(ConvertScreen, RedoFromTheKeyboardBringsBackAStageWhoseUndoTookTheFocusAway)
{
    open(photos({"one.jpg"}));
    window.activateWindow();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == &window; }));

    // Gamma added through the Add Action menu, then the keyboard put into its panel (as a click
    // on its slider does).
    QAction *gamma = nullptr;
    // Only submenu entries are searched here; a top-level action without a submenu is skipped.
    for (QAction *group : screen->addStageButton()->menu()->actions())
        for (QAction *entry : group->menu() ? group->menu()->actions() : QList<QAction *>{})
            if (entry->data().toLongLong() == kGamma)
                gamma = entry;
    ASSERT_TRUE(gamma);
    gamma->trigger();
    QApplication::processEvents(); // the event's undo group ends
    ASSERT_EQ(converter.numberOfStages(), 1);
    QWidget *panel = screen->stageTable()->cellAtRow(0)->contentView();
    QWidget *control = nullptr;
    // The first widget in the panel that takes focus on click and has no focus proxy, as a click
    // on the slider would focus.
    for (QWidget *widget : panel->findChildren<QWidget *>())
        if (!control && (widget->focusPolicy() & Qt::ClickFocus) && !widget->focusProxy())
            control = widget;
    ASSERT_TRUE(control);
    control->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);

    // Undo takes the stage away with the control that had the keyboard; redo, pressed wherever
    // the keyboard is now, brings it back, and undo takes it away again.
    QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(converter.numberOfStages(), 0);
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QWidget *focused = QApplication::focusWidget();
        // The key goes to whatever has the focus now, or to the window when nothing has it.
        QTest::keyClick(focused ? focused : &window, Qt::Key_Z, modifiers);
        QApplication::processEvents();
    };
    press(Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(converter.numberOfStages(), 1);
    EXPECT_EQ(converter.stageAtIndex(0)->stageID(), kGamma);
    press(Qt::ControlModifier);
    EXPECT_EQ(converter.numberOfStages(), 0);
}

TEST_F(ConvertScreen, ApplyingPresetsIsUndoneAndRedoneStepByStepWithThePopupsTitle)
{
    // Both presets share every setting but format, quality and stages, so choosing one changes
    // only those.
    saveUserPresets({presetOf("Gray", MCImageFormatJPEG, 0.7, {kScale}),
                     presetOf("Web", MCImageFormatPNG, 0.8, {kGamma, kScale})});
    open(photos({"a.jpg"}));
    QComboBox *popup = screen->presetsPopup();
    MCUndoManager &undo = *converter.undoManager();
    // An empty stack makes the steps below the only undo history.
    undo.removeAllActions();
    const QString before = popup->currentText();
    const QList<qint64> stagesBefore = stageIDs();

    // Web, then a Gamma added to it, then Gray.
    ASSERT_TRUE(presettest::chooseEntry(*popup, "Web"));
    ASSERT_EQ(popup->currentText(), "Web");
    converter.addStage(MCConvertStage::convertStageWithID(kGamma));
    QApplication::processEvents(); // the event's undo step ends
    ASSERT_EQ(popup->currentText(), "Web (Edited)");
    ASSERT_TRUE(presettest::chooseEntry(*popup, "Gray"));
    ASSERT_EQ(popup->currentText(), "Gray");
    EXPECT_EQ(undo.undoActionName(), "Apply Preset");

    const struct
    {
        bool undoes;
        QString title;
        QList<qint64> stages;
        quint64 format;
    } steps[] = {
        {true, "Web (Edited)", {kGamma, kScale, kGamma}, MCImageFormatPNG},
        {true, "Web", {kGamma, kScale}, MCImageFormatPNG},
        {true, before, stagesBefore, MCImageFormatJPEG},
        {false, "Web", {kGamma, kScale}, MCImageFormatPNG},
        {false, "Web (Edited)", {kGamma, kScale, kGamma}, MCImageFormatPNG},
        {false, "Gray", {kScale}, MCImageFormatJPEG},
    };
    int step = 0;
    for (const auto &s : steps) {
        s.undoes ? undo.undo() : undo.redo();
        QApplication::processEvents();
        EXPECT_EQ(popup->currentText().toStdString(), s.title.toStdString()) << "step " << step;
        EXPECT_EQ(stageIDs(), s.stages) << "step " << step;
        EXPECT_EQ(screen->stageTable()->tableView()->numberOfRows(), s.stages.size()) << "step " << step;
        EXPECT_EQ(converter.imageFormat(), s.format) << "step " << step;
        EXPECT_EQ(screen->formatPopup()->currentData(MCConvertOptionsScreen::kTagRole).toULongLong(), s.format)
            << "step " << step;
        // "Save Current Preset" is offered exactly while the title says the settings changed.
        EXPECT_EQ(popup->findText("Save Current Preset") >= 0, s.title.endsWith(" (Edited)")) << "step " << step;
        ++step;
    }
    // After the last redo nothing is left to redo.
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(ConvertScreen, TheWheelOverItsPopupsSlidersAndPanelsChangesNothingAndGoesOnToTheScreen)
{
    // A rename preset, so the rename pop-up has an entry the wheel could move to.
    const MCPresetClass &renameClass = MCBatchRenamePreset::presetClass();
    // The rename presets folder is registered for removal as well.
    presetFiles.folders << renameClass.presetsFolder();
    {
        MCPresetManager manager(renameClass, &defaults);
        manager.setUserPresets({std::make_shared<MCBatchRenamePreset>(
            "Camera", MCBatchRenameSettings::settingsWithTokens({QVariant(QStringLiteral("x"))}))});
        ASSERT_TRUE(manager.savePresets());
    }
    saveUserPresets({presetOf("Gray", MCImageFormatJPEG, 0.7, {kScale}),
                     presetOf("Web", MCImageFormatJPEG, 0.8, {kGamma, kScale})});
    open(photos({"a.jpg"}));
    QComboBox *presets = screen->presetsPopup();
    ASSERT_TRUE(presettest::chooseEntry(*presets, "Web"));
    converter.addStage(MCConvertStage::convertStageWithID(kGamma));
    QApplication::processEvents();
    ASSERT_EQ(presets->currentText(), "Web (Edited)");

    // Whatever the wheel reaches of the screen itself.
    struct WheelCounter : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Counts wheel events reaching the screen's view and returns false, so they go on to
            // be handled.
            count += event->type() == QEvent::Wheel;
            return false;
        }
    } reachedScreen;
    screen->view()->installEventFilter(&reachedScreen);

    // Every pop-up's text and every slider's value except scroll bars, plus the converter's
    // settings and the undo state, so that any change made by the wheel shows up.
    const auto settings = [&] {
        QStringList shown;
        for (QComboBox *popup : screen->view()->findChildren<QComboBox *>())
            shown << popup->objectName() + "=" + popup->currentText();
        for (QAbstractSlider *slider : screen->view()->findChildren<QAbstractSlider *>())
            if (!qobject_cast<QScrollBar *>(slider))
                shown << slider->objectName() + "=" + QString::number(slider->value());
        return QStringList{shown.join('|'), QString::number(converter.imageFormat()),
                           QString::number(converter.imageQuality()), QString::number(converter.imageColorModel()),
                           QString::number(converter.imageColorDepth()), QString::number(converter.imageHasAlpha()),
                           QString::number(converter.imageTIFFCompression()),
                           QString::number(converter.renameSettings().has_value()),
                           converter.undoManager()->undoActionName(), QString::number(converter.undoManager()->canRedo())};
    };

    // The JPEG options (a quality slider), then TIFF's (colour, depth, compression pop-ups).
    for (const quint64 format : {quint64(MCImageFormatJPEG), quint64(MCImageFormatTIFF)}) {
        screen->formatDidChange(screen->formatPopup()->findData(qint64(format), MCConvertOptionsScreen::kTagRole));
        QApplication::processEvents();
        QList<QWidget *> controls;
        for (QComboBox *popup : screen->view()->findChildren<QComboBox *>())
            controls << popup;
        for (QAbstractSlider *slider : screen->view()->findChildren<QAbstractSlider *>())
            if (!qobject_cast<QScrollBar *>(slider))
                controls << slider;
        const QStringList before = settings();
        // The stages are copied so their options can be compared after the wheel, not just their
        // pointers.
        QList<MCConvertStageRef> stagesBefore;
        for (const MCConvertStageRef &stage : converter.allStages())
            stagesBefore << stage->copy();
        const auto sameStages = [&] {
            const QList<MCConvertStageRef> now = converter.allStages();
            if (now.size() != stagesBefore.size())
                return false;
            for (qsizetype i = 0; i < now.size(); ++i)
                if (!now[i]->isEqual(*stagesBefore[i]))
                    return false;
            return true;
        };
        int outsideTheActions = 0;
        for (QWidget *control : controls) {
            if (!control->isVisible())
                continue;
            SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
            const int reached = reachedScreen.count;
            // Five notches, two down and three up, so a control that moved would not end where it
            // started.
            for (const int notches : {-1, -1, 1, 1, 1})
                testsupport::turnWheel(control, notches);
            QApplication::processEvents();
            EXPECT_EQ(settings(), before);
            EXPECT_TRUE(sameStages());
            // Only controls outside the stage table are checked for passing all five wheel events
            // on to the screen.
            if (!screen->stageTable()->tableView()->isAncestorOf(control)) {
                ++outsideTheActions;
                EXPECT_EQ(reachedScreen.count, reached + 5);
            }
        }
        // The preset, format and rename pop-ups and at least one format option.
        EXPECT_GE(outsideTheActions, 4) << format;
    }
    // The newest undo step is still the format chosen last.
    converter.undoManager()->undo();
    EXPECT_EQ(converter.imageFormat(), quint64(MCImageFormatJPEG));
    EXPECT_EQ(presets->currentText(), "Web (Edited)");
}

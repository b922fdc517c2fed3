// From the photo list through the Convert screen into a folder and back: the whole road a
// photographer takes, with real photos, the real file manager and the real screen; and the
// window's menus while the screen is in front: which items it takes, that the photo list's
// commands cannot reach the photos under it, and Undo and Redo of its pipeline.
#include "app/browser/MCBrowserViewController.h"
#include "app/browser/MCPhotoListFileOperations.h"
#include "app/browser/MCPhotoListViewController.h"
#include "app/dialogs/MCConvertOptionsScreen.h"
#include "app/dialogs/MCPreviewTableViewController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCLibraryServices.h"
#include "app/model/MCResourceManager.h"
#include "app/panels/MCStagePanels.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/stages/MCConvertScale.h"
#include "app/uikit/MCTableView.h"
#include "halvard/browser/MCBrowserView.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/ui/MCNavigationController.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCDesktopBus.h"
#include "platform/desktop/MCUserNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop bus under the workspace and the notification center. It reports itself
// connected and answers each call at once with a reply built from true and empty fields.
class SilentBus : public MCDesktopBus
{
public:
    bool isConnected() override { return true; }
    void call(const MCDesktopBusCall &, ReplyHandler reply) override
    {
        // The reply handler can be empty, and then there is no one to answer.
        if (reply)
            reply(MCDesktopBusReply{true, {}, {}, {}});
    }
};

// These are stage IDs for addStageWithID in the Undo test. 5 is the same ID the first test adds
// before it finds an MCConvertScale at index 0 of the converter.
constexpr qint64 kGamma = 9;
constexpr qint64 kScale = 5;

// The main window over three photos in a folder, the photo list in front with all of them
// selected, then the Convert screen pushed over it by the Convert… command.
class ConvertScreenMenus : public ::testing::Test
{
protected:
    // The globals are set before the window controller is made: services, stage panels, the shared
    // workspace and notification center pointing at this fixture's members, the defaults, and
    // every file type made available. Both screen factories are installed first as well, so that
    // any photo list or Convert screen the controller creates comes from them.
    void SetUp() override
    {
        quillon::installLibraryServices();
        MCRegisterStagePanels();
        MCWorkspace::setSharedWorkspace(&workspace);
        MCUserNotificationCenter::setDefaultUserNotificationCenter(&notifications);
        defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
        for (const auto &type : MCResourceManager::availableFileTypes())
            type->setIsAvailable(true);
        shelltest::emptyLibrary();
        // The factory keeps a raw pointer to the photo list it makes in list. The controller owns
        // the screen through the returned shared_ptr.
        MCPhotoListScreen::setFactory([this](MCMainWindowController *owner) {
            auto screen = std::make_shared<MCPhotoListViewController>(owner, &defaults);
            list = screen.get();
            return screen;
        });
        // Every Convert screen works on the fixture's one converter, so the tests can read stages
        // and undo history straight from converter.
        MCConvertOptionsViewController::setFactory([this](MCMainWindowController *main, const MCFileList &items) {
            return std::make_shared<MCConvertOptionsScreen>(main, items, converter);
        });
        controller = std::make_unique<MCMainWindowController>(defaults);
        controller->window()->resize(1200, 760);
        controller->showWindow();
    }
    void TearDown() override
    {
        // Outstanding preview thumbnail requests are waited out before the controller, and the
        // screen with it, is destroyed.
        if (auto *screen = convertScreen())
            testsupport::processEventsUntil([&] {
                return screen->previewTableViewController()->pendingThumbnailRequestCount() == 0;
            });
        controller.reset();
        // The factories capture this and the globals point at members, so all of them are reset
        // before the fixture's members go away.
        MCPhotoListScreen::setFactory({});
        MCConvertOptionsViewController::setFactory({});
        shelltest::emptyLibrary();
        MCWorkspace::setSharedWorkspace(nullptr);
        MCUserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
    }

    MCConvertOptionsScreen *convertScreen() const
    {
        // Returns null when the controller is gone or the screen on top is not a Convert screen.
        return controller ? dynamic_cast<MCConvertOptionsScreen *>(controller->topViewController()) : nullptr;
    }

    // The photos read in and selected, then Convert… from the menu.
    MCConvertOptionsScreen *openConvertScreen()
    {
        // The import is asynchronous. The wait below needs the factory to have run, loading to be
        // over and the list on top, all within ten seconds. On a timeout this returns null, which
        // the tests catch with ASSERT_NE.
        controller->importItemsAtURLs({photos});
        if (!testsupport::processEventsUntil(
                [&] { return list && !list->isLoading() && controller->topViewController() == list; }, 10000))
            return nullptr;
        // Ends the push animation at once, so topViewController no longer changes under the steps
        // that follow.
        controller->navigationController()->finishTransition();
        // Loading can finish before the items are all in, so the three photos are waited for
        // separately.
        if (!testsupport::processEventsUntil([&] { return list->allItems().size() == 3; }, 10000))
            return nullptr;
        list->browserViewController()->browserView()->setSelectionIndexes(MCIndexSet(MCRange{0, 3}), false);
        // Validation enables Convert… for the selection. A disabled QAction ignores trigger(), so
        // without this step the screen would never be pushed.
        controller->validateMenuItems();
        controller->commandAction(MCPhotoListCommand::ShowConvertSettingsForAllItems)->trigger();
        controller->navigationController()->finishTransition();
        return convertScreen();
    }

    // Members are built in declaration order. The defaults come before the converter that is given
    // their address, and the bus comes before the workspace and notification center built on it.
    QString photos = shelltest::folderWithPhotos(3, QStringLiteral("menus"));
    MCUserDefaults defaults{testsupport::makeTemporaryFolder("defaults") + "/Preferences.plist"};
    MCBitmapConverter converter{&defaults};
    SilentBus bus;
    MCWorkspace workspace{&bus};
    MCUserNotificationCenter notifications{&bus};
    std::unique_ptr<MCMainWindowController> controller;
    // This is a non-owning pointer filled in by the photo list factory.
    MCPhotoListViewController *list = nullptr;
};

} // namespace

// Builds the same setup as the fixture, but in local variables captured by reference in the
// factories.
TEST(ConvertFromPhotoList, PhotosGoThroughTheScreenIntoAFolderAndTheListComesBack)
{
    quillon::installLibraryServices();
    MCRegisterStagePanels();
    SilentBus bus;
    MCWorkspace workspace(&bus);
    MCUserNotificationCenter notifications(&bus);
    MCWorkspace::setSharedWorkspace(&workspace);
    MCUserNotificationCenter::setDefaultUserNotificationCenter(&notifications);
    MCUserDefaults defaults(testsupport::makeTemporaryFolder("defaults") + "/Preferences.plist");
    defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
    for (const auto &type : MCResourceManager::availableFileTypes())
        type->setIsAvailable(true);
    shelltest::emptyLibrary();
    MCPhotoListViewController *list = nullptr;
    MCPhotoListScreen::setFactory([&](MCMainWindowController *owner) {
        auto screen = std::make_shared<MCPhotoListViewController>(owner, &defaults);
        list = screen.get();
        return screen;
    });
    MCBitmapConverter converter(&defaults);
    MCConvertOptionsViewController::setFactory([&](MCMainWindowController *main, const MCFileList &items) {
        return std::make_shared<MCConvertOptionsScreen>(main, items, converter);
    });
    {
        // The inner scope destroys the controller before the factories that capture locals are
        // cleared and the globals are reset below.
        MCMainWindowController controller(defaults);
        controller.window()->resize(1200, 760);
        controller.showWindow();
        controller.importItemsAtURLs({shelltest::folderWithPhotos(3, "trip")});
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return list && !list->isLoading() && controller.topViewController() == list; }, 10000));
        controller.navigationController()->finishTransition();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return list->allItems().size() == 3; }, 10000));

        // Convert, from the photo list's command.
        controller.validateMenuItems();
        QAction *convert = controller.commandAction(MCPhotoListCommand::ShowConvertSettingsForAllItems);
        ASSERT_TRUE(convert);
        EXPECT_TRUE(convert->isEnabled());
        convert->trigger();
        controller.navigationController()->finishTransition();
        auto *screen = dynamic_cast<MCConvertOptionsScreen *>(controller.topViewController());
        ASSERT_TRUE(screen);
        // The title counts the photos the screen was opened with: three, all of them.
        EXPECT_EQ(controller.window()->windowTitle(), "Quillon - Convert (3 photos)");

        // PNG, half the size.
        screen->formatDidChange(
            screen->formatPopup()->findData(qint64(MCImageFormatPNG), MCConvertOptionsScreen::kTagRole));
        ASSERT_TRUE(screen->stageTable()->addStageWithID(5));
        // The cast checks that the stage at index 0 of the shared converter is the scale stage
        // that was just added.
        auto scale = std::dynamic_pointer_cast<MCConvertScale>(converter.stageAtIndex(0));
        ASSERT_TRUE(scale);
        // At 50 percent each side is halved. The size check below expects 32 by 24, so the sources
        // are 64 by 48.
        scale->setScaleMode(MCConvertScale::ByPercent);
        scale->setScaleInPercentage(50);

        const QString out = testsupport::makeTemporaryFolder("converted");
        QStringList messages;
        // The destination folder is asked for with an open panel, which this responder answers
        // with out.
        MCScopedOpenPanelResponder panel(
            [&](const MCOpenPanelRequest &) { return MCOpenPanelAnswer{true, {out}}; });
        // The end of the run is reported as an alert. Its text is collected and serves as the
        // signal to stop waiting.
        MCScopedAlertResponder alerts([&](const MCAlertRequest &request) {
            messages << request.messageText;
            return MCAlertAnswer{};
        });
        screen->convertButton()->click();
        // The conversion runs in the background, so events are pumped for up to 30 seconds until
        // the alert arrives.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !messages.isEmpty(); }, 30000));
        EXPECT_EQ(messages, QStringList{"3 photos were converted."});
        // "CompletionAction" 1: back to the photo list.
        controller.navigationController()->finishTransition();
        EXPECT_EQ(controller.topViewController(), list);
        const QStringList written = QDir(out).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 3);
        for (const QString &name : written) {
            // Each written file carries the converter's current extension and reads back as PNG at
            // half size.
            EXPECT_TRUE(name.endsWith("." + converter.imageFileExtension()));
            QImageReader reader(QDir(out).filePath(name));
            EXPECT_EQ(reader.format(), "png");
            const QImage image = reader.read();
            EXPECT_EQ(image.size(), QSize(32, 24)) << name.toStdString();
        }
    }
    MCPhotoListScreen::setFactory({});
    MCConvertOptionsViewController::setFactory({});
    shelltest::emptyLibrary();
    MCWorkspace::setSharedWorkspace(nullptr);
    MCUserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
}


TEST_F(ConvertScreenMenus, TheScreenInFrontTakesItsItemsAndThePhotoListUnderItNone)
{
    MCConvertOptionsScreen *screen = openConvertScreen();
    ASSERT_NE(screen, nullptr);
    // With photos selected, the photo list would enable its selection commands if it were still
    // asked. The disabled entries below show it is not.
    ASSERT_TRUE(list->hasSelectedItems()); // the photo list would take its commands
    // The preview table has a selection too, so Convert Selected Only… has something to start on.
    ASSERT_FALSE(screen->previewTableViewController()->selectedItems().isEmpty());

    using C = MCPhotoListCommand;
    // An item holds a command with its expected title, enabled state and check mark. A null title
    // skips the text check.
    struct Item
    {
        C command;
        const char *title;
        bool enabled, checked;
    };
    // Only the four navigation and Convert items are on, and Convert Settings is checked because
    // its screen is in front. Every photo list command is off.
    const Item items[] = {
        {C::ShowPhotoList, "Photo List", true, false},
        {C::ShowConvertSettings, "Convert Settings", true, true},
        {C::ShowConvertSettingsForAllItems, "Convert…", true, false},
        {C::ShowConvertSettingsForSelectedItems, "Convert Selected Only…", true, false},
        {C::RemovePhotosFromList, "Remove from Photo List…", false, false},
        {C::CopySelectedItemsToFolder, "Copy to Folder…", false, false},
        {C::CopySelectedItemsToFolderAndRename, "Copy to Folder and Rename…", false, false},
        {C::MoveSelectedItemsToFolder, "Move to Folder…", false, false},
        {C::MoveSelectedItemsToFolderAndRename, "Move to Folder and Rename…", false, false},
        {C::RenameSelectedItems, "Rename…", false, false},
        {C::EditMetadataForSelectedItems, "Edit Metadata…", false, false},
        {C::SetCreationDateFromCaptureDateForSelectedItems, "Set Creation Date to Capture Date", false, false},
        {C::SetCreationAndModificationDateFromCaptureDateForSelectedItems,
         "Set Creation and Modification Dates to Capture Date", false, false},
        {C::PasteGPSLocation, "Paste GPS Location", false, false},
        {C::QuickLook, "Quick Look", false, false},
        {C::OpenWith, "Open With", false, false},
        {C::ToggleFilterPanel, "Filter", false, false},
        {C::ToggleImageInfo, nullptr, false, false},
        {C::ToggleGroupsPanel, nullptr, false, false},
    };
    MCCopyGPSLocationToPasteboard(55.676, 12.568); // Paste GPS Location would be on in the list
    controller->validateMenuItems();
    for (const Item &item : items) {
        QAction *action = controller->commandAction(item.command);
        // The enum value is streamed so that a missing action names its command.
        ASSERT_NE(action, nullptr) << int(item.command);
        if (item.title) {
            EXPECT_EQ(action->text(), item.title);
        }
        EXPECT_EQ(action->isEnabled(), item.enabled) << action->text().toStdString();
        EXPECT_EQ(action->isChecked(), item.checked) << action->text().toStdString();
    }
    // Add Photos is off while the screen is in front, but clearing the list stays available.
    EXPECT_FALSE(controller->addPhotosAction()->isEnabled()) << "the screen adds no photos";
    EXPECT_TRUE(controller->clearPhotosListAction()->isEnabled());

    // An item left enabled from before (a menu validated under the photo list, a key) still does
    // nothing to the photos under the screen: no folder asked for, no dialog, nothing moved.
    QList<MCOpenPanelRequest> panels;
    QList<MCAlertRequest> alerts;
    // These responders record any folder panel or alert the forced commands might raise. The panel
    // would even be answered, so a command that got through would go on to act.
    MCScopedOpenPanelResponder panelResponder([&](const MCOpenPanelRequest &request) {
        panels << request;
        return MCOpenPanelAnswer{true, {testsupport::makeTemporaryFolder("elsewhere")}};
    });
    MCScopedAlertResponder alertResponder([&](const MCAlertRequest &request) {
        alerts << request;
        return MCAlertAnswer{};
    });
    // Snapshots of the photo folder and of the top-level window count. Together with the panels
    // and alerts, these show that nothing was moved, opened or asked.
    const QStringList before = QDir(photos).entryList(QDir::Files);
    const int windows = QApplication::topLevelWidgets().size();
    // Only the items expected to be off are forced.
    for (const Item &item : items) {
        if (item.enabled)
            continue;
        QAction *action = controller->commandAction(item.command);
        // They are enabled by hand first, because trigger() does nothing on a disabled QAction.
        action->setEnabled(true);
        action->trigger();
        QApplication::processEvents();
        // After the trigger the item is disabled again, so it is refused and left off.
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(QDir(photos).entryList(QDir::Files), before);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(list->allItems().size(), 3);
    EXPECT_EQ(controller->topViewController(), screen);

    // Convert Settings is where the user is; Photo List goes back, and the check marks follow.
    controller->commandAction(C::ShowConvertSettings)->trigger();
    EXPECT_EQ(controller->topViewController(), screen);
    EXPECT_TRUE(controller->commandAction(C::ShowConvertSettings)->isChecked());
    controller->commandAction(C::ShowPhotoList)->trigger();
    controller->navigationController()->finishTransition();
    EXPECT_EQ(controller->topViewController(), list);
    EXPECT_TRUE(controller->commandAction(C::ShowPhotoList)->isChecked());
    EXPECT_FALSE(controller->commandAction(C::ShowConvertSettings)->isChecked());
    // Back on the list, with its selection intact, the list's own commands and Add Photos are
    // enabled again.
    EXPECT_TRUE(controller->commandAction(C::MoveSelectedItemsToFolder)->isEnabled());
    EXPECT_TRUE(controller->addPhotosAction()->isEnabled());
}

TEST_F(ConvertScreenMenus, ConvertFromTheMenuStartsTheRunOfTheScreen)
{
    MCConvertOptionsScreen *screen = openConvertScreen();
    ASSERT_NE(screen, nullptr);
    // The starter is replaced so that nothing is converted. It records how many items each run was
    // started with and returns nullptr.
    QStringList started;
    screen->setConversionStarter([&](const MCFileList &items, const QString &, const QStringList &,
                                     std::shared_ptr<MCBitmapConverter>, MCFileOperationCompletion) {
        started << QString::number(items.size());
        return nullptr;
    });
    const QString out = testsupport::makeTemporaryFolder("out");
    MCScopedOpenPanelResponder panel([&](const MCOpenPanelRequest &) { return MCOpenPanelAnswer{true, {out}}; });
    MCScopedAlertResponder alerts([](const MCAlertRequest &) { return MCAlertAnswer{}; });
    // Selecting row 1 of the preview makes Convert Selected Only… start on one photo.
    screen->previewTableViewController()->previewTableView()->selectRow(1);
    controller->validateMenuItems();
    controller->commandAction(MCPhotoListCommand::ShowConvertSettingsForSelectedItems)->trigger();
    // Both menu commands reach the screen in front, giving the counts 1 and then 3, each started
    // without another push.
    controller->commandAction(MCPhotoListCommand::ShowConvertSettingsForAllItems)->trigger();
    EXPECT_EQ(started, (QStringList{"1", "3"}));
}

TEST_F(ConvertScreenMenus, UndoAndRedoInTheEditMenuActOnThePipelineOnce)
{
    MCConvertOptionsScreen *screen = openConvertScreen();
    ASSERT_NE(screen, nullptr);
    QWidget *window = controller->window();
    // Window shortcuts fire only in the active window, so the test waits until the window is
    // active before sending keys.
    window->activateWindow();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == window; }));
    QAction *undo = controller->undoAction(), *redo = controller->redoAction();
    // A snapshot of both menu items' text and enabled state, compared as one list.
    const auto state = [&] {
        return QStringList{undo->text(), undo->isEnabled() ? "on" : "off", redo->text(),
                           redo->isEnabled() ? "on" : "off"};
    };
    // Empties the pipeline and its undo history so that every state below counts from zero.
    converter.setStagesFromArray({});
    converter.undoManager()->removeAllActions();
    EXPECT_EQ(state(), (QStringList{"Undo", "off", "Redo", "off"}));

    // Two stages added, each its own step; the items follow without the menu being opened.
    ASSERT_TRUE(screen->stageTable()->addStageWithID(kGamma));
    EXPECT_EQ(state(), (QStringList{"Undo Add Stage", "on", "Redo", "off"}));
    // Lets the Edit menu items update from the undo manager's change, with no menu shown.
    QApplication::processEvents();
    ASSERT_TRUE(screen->stageTable()->addStageWithID(kScale));
    QApplication::processEvents();

    // One press, one step: the menu's key and the screen's do not both act, nor cancel out.
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window, Qt::Key_Z, modifiers);
        QApplication::processEvents();
    };
    const Qt::KeyboardModifiers undoKey = Qt::ControlModifier, redoKey = Qt::ControlModifier | Qt::ShiftModifier;
    // With two stages, one Undo must leave 1. If both the menu's key and the screen's acted, 0
    // would be left; if they cancelled out, 2.
    press(undoKey);
    ASSERT_EQ(converter.numberOfStages(), 1);
    EXPECT_EQ(state(), (QStringList{"Undo Add Stage", "on", "Redo Add Stage", "on"}));
    // Redo puts the second stage back: 2.
    press(redoKey);
    EXPECT_EQ(converter.numberOfStages(), 2);
    // Two menu Undos remove both stages. Undo then turns off and Redo stays available.
    undo->trigger();
    undo->trigger();
    EXPECT_EQ(converter.numberOfStages(), 0);
    EXPECT_EQ(state(), (QStringList{"Undo", "off", "Redo Add Stage", "on"}));

    // Back on the photo list nothing is undone from the menu or the keys.
    screen->showPhotoList();
    controller->navigationController()->finishTransition();
    ASSERT_EQ(controller->topViewController(), list);
    EXPECT_EQ(state(), (QStringList{"Undo", "off", "Redo", "off"}));
    // Redo from the keyboard there leaves the pipeline at 0 stages, even though the converter
    // still has a step to redo.
    press(redoKey);
    EXPECT_EQ(converter.numberOfStages(), 0);
}

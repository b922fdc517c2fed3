/*
 * Drives MCMainWindowController through its window state, screen routing, menu items, sheets and
 * quit path. Each fixture test builds a controller on an MCUserDefaults store backed by a plist in
 * a fresh temporary folder, with the registered defaults loaded, so window and path-bar state
 * persist only within that store. The shared file container is emptied before and after each test.
 * ScopedRecordingPhotoList exposes the photo lists made during the test through made and last(),
 * so their updates, imports and clears can be checked. Animated screen changes are completed with
 * finishTransition before the top screen is checked.
 */
#include "app/shell/MCMainWindowController.h"

#include "app/shell/MCDialogController.h"
#include "app/shell/MCOperationDialogs.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/shell/MCStartViewController.h"
#include "halvard/ui/MCNavigationController.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// Member order matters: folder is initialized before defaults, whose plist path is built from it.
struct MainWindowFixture : ::testing::Test {
    QString folder = testsupport::makeTemporaryFolder(QStringLiteral("defaults"));
    MCUserDefaults defaults{folder + QStringLiteral("/Preferences.plist")};
    // Lives for the whole test, so photo lists made during it can be reached through last() and
    // made.
    shelltest::ScopedRecordingPhotoList photoLists;

    void SetUp() override
    {
        // Registered defaults are loaded before any controller reads keys, so a key not yet
        // written falls back to its registered value.
        defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
        // The container is shared, so it is emptied on both sides of each test to keep counts like
        // numberOfFiles independent between tests.
        shelltest::emptyLibrary();
    }
    void TearDown() override { shelltest::emptyLibrary(); }

    // Relies on the folder made by folderWithPhotos(1) holding a file named IMG_1000.jpg.
    static void addOnePhotoToLibrary()
    {
        const QString photos = shelltest::folderWithPhotos(1);
        MCFileContainer::sharedContainer().addFiles({MCFileContainer::newFileWithURL(photos + "/IMG_1000.jpg")});
    }
};

} // namespace

// The first controller on a fresh store maximizes the window and sets the launch flag.
// prepareToTerminate then saves the user's unmaximized frame, so a second controller on the same
// store restores that frame instead of maximizing.
TEST_F(MainWindowFixture, FirstLaunchFillsTheScreenAndLaterOnesDoNot)
{
    {
        MCMainWindowController first(defaults);
        EXPECT_TRUE(first.window()->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(defaults.boolForKey(kMCMainWindowLaunchMoreThanOnceKey));
        // The user made it smaller; that frame is kept.
        first.window()->setWindowState(Qt::WindowNoState);
        // Runs before the inner scope ends, so the non-maximized state is written before the
        // second controller reads the store.
        first.prepareToTerminate();
    }
    MCMainWindowController second(defaults);
    EXPECT_FALSE(second.window()->windowState() & Qt::WindowMaximized);
}

// After showWindow alone, the navigation stack holds only the start screen, and no photo list has
// been made yet.
TEST_F(MainWindowFixture, StartsWithTheStartScreenAndItsTitle)
{
    MCMainWindowController controller(defaults);
    controller.showWindow();
    ASSERT_EQ(controller.topViewController(), controller.startViewController());
    EXPECT_EQ(controller.navigationController()->numberOfChildViewControllers(), 1);
    EXPECT_EQ(controller.window()->windowTitle(), "Welcome to Quillon");
    EXPECT_EQ(controller.startViewController()->overlayWelcomeLabel()->text(),
              "drag and drop photos or folders with photos here");
    EXPECT_EQ(controller.photoListViewController(), nullptr);
}

// Where an import goes depends on the screen shown.
TEST_F(MainWindowFixture, RoutesImportsToTheScreenShown)
{
    MCMainWindowController controller(defaults);
    controller.showWindow();

    // The start screen imports while it is on top (an empty list is passed on and ignored).
    controller.importItemsAtURLs({});
    // With an empty URL list the start screen does not enter its importing state, and no photo
    // list is made.
    EXPECT_FALSE(controller.startViewController()->isImporting());
    EXPECT_EQ(controller.photoListViewController(), nullptr);

    // Makes the photo list and pushes it, which gives the list one update call; the push completes
    // only at finishTransition.
    controller.showPhotoListUpdatingFiles({});
    shelltest::RecordingPhotoList *list = photoLists.last();
    ASSERT_NE(list, nullptr);
    controller.navigationController()->finishTransition();
    EXPECT_EQ(controller.topViewController(), list);
    EXPECT_EQ(list->updates.size(), 1);

    // With the photo list on top, the URLs reach its imports record unchanged.
    controller.importItemsAtURLs({"/a.jpg"});
    ASSERT_EQ(list->imports.size(), 1);
    EXPECT_EQ(list->imports.last(), QStringList{"/a.jpg"});

    // A screen above the photo list (the Convert screen) gives way to it.
    auto convert = std::make_shared<MCViewController>();
    // A plain screen above the photo list. The import that follows pops back to the list, which
    // needs finishTransition before the top changes.
    controller.pushScreen(convert, false);
    controller.importItemsAtURLs({"/b.jpg"});
    controller.navigationController()->finishTransition();
    EXPECT_EQ(controller.topViewController(), list);
    EXPECT_EQ(list->imports.last(), QStringList{"/b.jpg"});

    // The photo list is made once for the run.
    controller.showPhotoListUpdatingFiles({});
    // A second request reuses the existing list: made stays at 1 while updates goes from 1 to 2.
    EXPECT_EQ(photoLists.made.size(), 1);
    EXPECT_EQ(list->updates.size(), 2);
}

// Clear is enabled only once the container has a file. The alert is answered through
// MCScopedAlertResponder: the first button (Clear) empties both the list and the container, and
// the second (Cancel) changes nothing.
TEST_F(MainWindowFixture, ClearPhotoListAsksAndClearsOnlyOnClear)
{
    MCMainWindowController controller(defaults);
    EXPECT_FALSE(controller.canClearPhotosList());
    // validateMenuItems refreshes the action's enabled state, so it is called after each change
    // before isEnabled is checked.
    controller.validateMenuItems();
    EXPECT_FALSE(controller.clearPhotosListAction()->isEnabled());

    controller.showPhotoListUpdatingFiles({});
    controller.navigationController()->finishTransition();
    shelltest::RecordingPhotoList *list = photoLists.last();
    addOnePhotoToLibrary();
    controller.validateMenuItems();
    EXPECT_TRUE(controller.clearPhotosListAction()->isEnabled());

    QList<MCAlertRequest> asked;
    // answer is captured by reference, so setting it later changes what the responder returns for
    // the next alert.
    int answer = MCAlertSecondButtonReturn;
    MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
        asked.append(request);
        return MCAlertAnswer{answer, false};
    });
    controller.clearPhotosList();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].messageText, "Are you sure you want to clear the photo list?");
    EXPECT_EQ(asked[0].informativeText,
              "Click Clear button if you want to clear the photo list and start from scratch.");
    EXPECT_EQ(asked[0].buttonTitles, (QStringList{"Clear", "Cancel"}));
    EXPECT_EQ(asked[0].alertStyle, MCAlertStyleCritical);
    // Cancel leaves the list's clears count at 0 and the single file in the container.
    EXPECT_EQ(list->clears, 0);
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 1);

    // On the Convert screen, Clear returns to the photo list at once and empties it.
    controller.pushScreen(std::make_shared<MCViewController>(), false);
    answer = MCAlertFirstButtonReturn;
    controller.clearPhotosList();
    EXPECT_EQ(list->clears, 1);
    // Unlike an import, the return to the list is immediate: no finishTransition is needed before
    // the list is on top again.
    EXPECT_FALSE(controller.navigationController()->isTransitioning());
    EXPECT_EQ(controller.topViewController(), list);
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 0);
}

// The item's title names the next action. It reads Hide while the bar shows, and each toggle flips
// both the title and the stored kMCPathBarIsHiddenKey.
TEST_F(MainWindowFixture, PathBarItemNamesWhatItWillDo)
{
    MCMainWindowController controller(defaults);
    EXPECT_EQ(controller.pathBarAction()->text(), "Hide Path Bar");
    controller.showHidePathBar();
    EXPECT_TRUE(defaults.boolForKey(kMCPathBarIsHiddenKey));
    EXPECT_EQ(controller.pathBarAction()->text(), "Show Path Bar");
    controller.showHidePathBar();
    EXPECT_FALSE(defaults.boolForKey(kMCPathBarIsHiddenKey));
    EXPECT_EQ(controller.pathBarAction()->text(), "Hide Path Bar");
}

// hasAttachedSheet follows the visibility of a window-modal child dialog: true while it is shown,
// false again once it is hidden.
TEST_F(MainWindowFixture, AWindowModalDialogCountsAsASheet)
{
    MCMainWindowController controller(defaults);
    controller.showWindow();
    EXPECT_FALSE(controller.hasAttachedSheet());
    auto *sheet = new QDialog(controller.window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    EXPECT_TRUE(controller.hasAttachedSheet());
    sheet->hide();
    EXPECT_FALSE(controller.hasAttachedSheet());
    // The dialog is parented to the window, so deleting it here removes it before the controller's
    // window goes.
    delete sheet;
}

// Closing the window emits windowShouldClose and is refused until prepareToTerminate has run.
// prepareToTerminate tells the top screen viewControllerWillDisappear(false) once and saves the
// frame; calling it a second time does not notify the screen again.
TEST_F(MainWindowFixture, QuittingTellsTheTopScreenItWillDisappear)
{
    struct Screen : MCViewController {
        int willDisappear = 0;
        void viewControllerWillDisappear(bool animated) override
        {
            EXPECT_FALSE(animated);
            ++willDisappear;
        }
    };
    MCMainWindowController controller(defaults);
    auto screen = std::make_shared<Screen>();
    controller.pushScreen(screen, false);
    controller.showWindow();
    // The close button asks the application and the window stays open...
    int asked = 0;
    QObject::connect(&controller, &MCMainWindowController::windowShouldClose, [&] { ++asked; });
    // close() returns false because the controller only emits windowShouldClose and keeps the
    // window open.
    EXPECT_FALSE(controller.window()->close());
    EXPECT_EQ(asked, 1);
    controller.prepareToTerminate();
    EXPECT_EQ(screen->willDisappear, 1);
    // The frame is kept for the next run.
    EXPECT_FALSE(defaults.stringForKey(kMCMainWindowFrameKey).isEmpty());
    // ...until the application has agreed to end: then it closes without asking again.
    EXPECT_TRUE(controller.window()->close());
    // No second signal: after prepareToTerminate, the close goes through without asking.
    EXPECT_EQ(asked, 1);
    controller.prepareToTerminate();
    EXPECT_EQ(screen->willDisappear, 1) << "told once";
}

// Undo and Redo name the step and act on the sheet in front, else on the Convert screen in
// front; with neither they are off. They follow changes without the menu being opened, since
// their keys work only while they are enabled.
TEST_F(MainWindowFixture, UndoAndRedoFollowTheSheetOrTheConvertScreenInFront)
{
    // Overrides undoManager so the controller's lookup finds this screen's own manager.
    struct ConvertScreen : MCConvertOptionsViewController {
        MCUndoManager undo;
        MCUndoManager *undoManager() override { return &undo; }
    };
    // Supplies its own undo manager and a bare QDialog as its window, so beginSheetModalForWindow
    // has a window to show.
    struct Sheet : MCDialogController {
        MCUndoManager undo;
        MCUndoManager *windowWillReturnUndoManager() override { return &undo; }
        QDialog *loadWindow() override { return new QDialog; }
    };
    MCMainWindowController controller(defaults);
    controller.showWindow();
    QAction *undo = controller.undoAction(), *redo = controller.redoAction();
    ASSERT_TRUE(undo && redo);
    // The standard keys, none of them shared with another item (a shared key works for neither).
    EXPECT_TRUE(undo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    // Maps each key sequence's text to the first item that claimed it. A second claim fails with
    // both item titles in the message.
    QMap<QString, QString> owners;
    for (QAction *menu : controller.window()->menuBar()->actions())
        for (QAction *item : menu->menu()->actions())
            for (const QKeySequence &key : item->shortcuts()) {
                EXPECT_FALSE(owners.contains(key.toString())) << key.toString().toStdString() << ": "
                                                               << owners.value(key.toString()).toStdString()
                                                               << " and " << item->text().toStdString();
                owners.insert(key.toString(), item->text());
            }
    // Snapshot of both items' titles and enabled flags, e.g. {"Undo Add Stage", "on", "Redo",
    // "off"}.
    const auto state = [&] {
        return QStringList{undo->text(), undo->isEnabled() ? "on" : "off", redo->text(),
                           redo->isEnabled() ? "on" : "off"};
    };
    int value = 0;
    // Registers an undo that restores old and, when run, registers a redo that restores the value
    // it replaced. It then names the step and sets value to to. For change(screen->undo, 1, ...)
    // from 0, undo sets value back to 0, and the redo would set it to 1.
    const auto change = [&](MCUndoManager &manager, int to, const QString &name) {
        const int old = value;
        manager.registerUndo(&value, [&value, &manager, old, name] {
            const int current = value;
            manager.registerUndo(&value, [&value, current] { value = current; });
            value = old;
        });
        manager.setActionName(name);
        value = to;
        QCoreApplication::processEvents(); // the event's group closes
    };
    const QStringList off{"Undo", "off", "Redo", "off"};
    EXPECT_EQ(state(), off) << "start screen";
    // On the start screen no manager is returned, which is why both items read off.
    EXPECT_EQ(controller.windowWillReturnUndoManager(), nullptr);
    controller.showPhotoListUpdatingFiles({});
    controller.navigationController()->finishTransition();
    EXPECT_EQ(state(), off) << "photo list";

    auto screen = std::make_shared<ConvertScreen>();
    controller.pushScreen(screen, false);
    // With the Convert screen on top, the controller returns that screen's manager.
    EXPECT_EQ(controller.windowWillReturnUndoManager(), &screen->undo);
    change(screen->undo, 1, "Add Stage");
    EXPECT_EQ(state(), (QStringList{"Undo Add Stage", "on", "Redo", "off"}));
    // Triggering the QAction goes to the screen's manager: value returns to 0 and the step moves
    // to Redo.
    undo->trigger();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(state(), (QStringList{"Undo", "off", "Redo Add Stage", "on"}));

    Sheet sheet;
    // Once the sheet is up, its manager takes precedence over the screen's, whose pending redo is
    // left in place.
    sheet.beginSheetModalForWindow(controller.window());
    EXPECT_EQ(MCDialogController::sheetOnWindow(controller.window()), &sheet);
    EXPECT_EQ(controller.windowWillReturnUndoManager(), &sheet.undo);
    change(sheet.undo, 5, "Rate");
    EXPECT_EQ(state(), (QStringList{"Undo Rate", "on", "Redo", "off"}));
    controller.undo();
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(sheet.undo.canRedo());
    EXPECT_TRUE(screen->undo.canRedo()) << "the screen's step is left alone";
    // A new change after the undo clears the sheet's redo, so Redo goes back to plain and off.
    change(sheet.undo, 6, "Rate");
    EXPECT_EQ(state(), (QStringList{"Undo Rate", "on", "Redo", "off"}));
    // Ending the sheet with the alternate code detaches it. The items fall back to the screen's
    // manager, whose Add Stage redo is still there.
    sheet.finishWithResultCode(MCDialogAlternateReturn);
    EXPECT_EQ(MCDialogController::sheetOnWindow(controller.window()), nullptr);
    EXPECT_EQ(state(), (QStringList{"Undo", "off", "Redo Add Stage", "on"})) << "the closed sheet's step is gone";
    // An explicit validation gives the same result, so the items were already updated when the
    // sheet closed.
    controller.validateMenuItems();
    EXPECT_EQ(state(), (QStringList{"Undo", "off", "Redo Add Stage", "on"}));

    // Popping the Convert screen leaves the photo list on top. The list supplies no manager, so
    // both items go off.
    controller.navigationController()->popViewControllerAnimated(false);
    EXPECT_EQ(state(), off) << "back on the photo list";
}

// The separator is a strip one unit tall, spanning the full width, 21 below the bounds' top edge:
// a top of 0 gives y 21, and a top of 5 gives y 26.
TEST(MCMainWindow, TitleBarStripIsTheLastLineOfTheTitleBar)
{
    EXPECT_EQ(MCMainWindow::separatorFrameForBounds(QRectF(0, 0, 800, 600)), QRectF(0, 21, 800, 1));
    EXPECT_EQ(MCMainWindow::separatorFrameForBounds(QRectF(10, 5, 300, 40)), QRectF(10, 26, 300, 1));
}

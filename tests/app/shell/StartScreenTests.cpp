/*
 * Tests for the main window's start screen: the drop overlay's fill and highlight, how import
 * support turns drops into paths and picks the open panel's first folder, and how the start view
 * controller hands the photos an import finds to a photo list screen. The list screen comes from a
 * factory that ScopedRecordingPhotoList swaps for a recorder, so tests can read what reached it.
 * The fixture gives each test a fresh defaults file, marks each file type available, and empties
 * the shared library before and after. Imports finish asynchronously, so tests poll the event loop
 * with processEventsUntil and sometimes pump it a little longer.
 */
#include "app/shell/MCStartViewController.h"

#include "app/model/MCResourceManager.h"
#include "app/shell/MCImportSupport.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCOverlayDroppableView.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/uikit/MCColorQuillon.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/ui/MCNavigationController.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Sets each type from availableFileTypes to available, so what these tests import does not depend
// on flags left by other tests.
void makeEveryTypeAvailable()
{
    for (const auto &type : MCResourceManager::availableFileTypes())
        type->setIsAvailable(true);
}

struct StartScreenFixture : ::testing::Test {
    // `folder` is declared before `defaults` so it is already built when the defaults' initializer
    // reads it; swapping the two would pass an empty path.
    QString folder = testsupport::makeTemporaryFolder(QStringLiteral("defaults"));
    MCUserDefaults defaults{folder + QStringLiteral("/Preferences.plist")};
    void SetUp() override
    {
        // Registered values are installed before any controller is built on these defaults.
        defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
        makeEveryTypeAvailable();
        shelltest::emptyLibrary();
    }
    // The library is one shared container, so each test also empties it on the way out for the
    // tests after it.
    void TearDown() override { shelltest::emptyLibrary(); }
};

} // namespace

TEST(MCOverlayDroppableView, FillsByState)
{
    // Four combinations of the two flags. Both false gives an invalid QColor rather than a colour.
    EXPECT_EQ(MCOverlayDroppableViewFillColor(true, true), MCColorQuillon::colorWithBrightness(0.3, 1.0));
    EXPECT_EQ(MCOverlayDroppableViewFillColor(true, false), MCColorQuillon::colorWithBrightness(0.2, 1.0));
    EXPECT_EQ(MCOverlayDroppableViewFillColor(false, true), MCColorQuillon::colorWithWhite(0.0, 0.67));
    EXPECT_FALSE(MCOverlayDroppableViewFillColor(false, false).isValid());
}

// The highlight shows only while the delegate accepts the drag, and goes when it leaves or drops.
TEST(MCOverlayDroppableView, HighlightsOnlyForAnAcceptedDrag)
{
    struct Delegate : MCOverlayDroppableViewDelegate {
        Qt::DropAction answer = Qt::IgnoreAction;
        int drops = 0;
        QStringList draggedTypesForOverlayView(MCOverlayDroppableView *) override { return {"text/uri-list"}; }
        // The view's answer on entry is whatever `answer` holds, which lets the test flip between
        // refused and accepted drags.
        Qt::DropAction overlayViewDraggingEntered(MCOverlayDroppableView *, const QMimeData *) override { return answer; }
        // The comma expression counts the drop, then reports it as performed.
        bool overlayViewPerformDragOperation(MCOverlayDroppableView *, const QMimeData *) override { return ++drops, true; }
    } delegate;
    MCOverlayDroppableView view;
    // Drops are accepted only while a delegate is set; the registered types are the ones that
    // delegate lists.
    EXPECT_FALSE(view.acceptDrops());
    view.setDelegate(&delegate);
    EXPECT_TRUE(view.acceptDrops());
    EXPECT_EQ(view.registeredDraggedTypes(), QStringList{"text/uri-list"});

    QMimeData data;
    EXPECT_EQ(view.draggingEntered(&data), Qt::IgnoreAction);
    EXPECT_FALSE(view.isHighlighted());
    delegate.answer = Qt::CopyAction;
    EXPECT_EQ(view.draggingEntered(&data), Qt::CopyAction);
    EXPECT_TRUE(view.isHighlighted());
    view.draggingExited();
    EXPECT_FALSE(view.isHighlighted());
    view.draggingEntered(&data);
    // Performing the drop clears the highlight and reaches the delegate exactly once.
    EXPECT_TRUE(view.performDragOperation(&data));
    EXPECT_FALSE(view.isHighlighted());
    EXPECT_EQ(delegate.drops, 1);

    view.setDelegate(nullptr);
    EXPECT_FALSE(view.acceptDrops());
    // With no delegate, a drop is refused.
    EXPECT_FALSE(view.performDragOperation(&data));
}

TEST(MCImportSupport, DroppedLinksAreResolvedAndForeignItemsSkipped)
{
    const QString photos = shelltest::folderWithPhotos(1);
    const QString links = testsupport::makeTemporaryFolder(QStringLiteral("links"));
    const QString link = links + QStringLiteral("/to-photos");
    // The link points at the photo folder; the drop should yield that folder's canonical path, not
    // the link's.
    ASSERT_TRUE(QFile::link(photos, link));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(link), QUrl(QStringLiteral("https://example.org/a.jpg")),
                  QUrl::fromLocalFile(links + QStringLiteral("/missing.jpg"))});
    // Of three URLs only the link survives: the web URL is not a local file and missing.jpg does
    // not exist.
    EXPECT_EQ(MCImportSupport::pathsFromDrop(&data), QStringList{QFileInfo(photos).canonicalFilePath()});
    QMimeData text;
    text.setText(QStringLiteral("/tmp"));
    // Plain text with no URLs yields no paths, even when the text looks like a path.
    EXPECT_TRUE(MCImportSupport::pathsFromDrop(&text).isEmpty());
}

TEST(MCImportSupport, OpenPanelStartsInTheLastFolderWhileItExists)
{
    MCUserDefaults &defaults = MCUserDefaults::standardUserDefaults();
    const QString last = testsupport::makeTemporaryFolder(QStringLiteral("last"));
    defaults.setObject(last, kMCLastFolderImportedKey);
    EXPECT_EQ(MCImportSupport::startFolderForOpenPanel(), last);
    // Gone: the Pictures folder, or the home folder while there is none.
    QDir(last).removeRecursively();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Pictures is removed afterwards only if this test created it, so a real folder on the machine
    // is left alone.
    const bool hadPictures = QFileInfo(pictures).isDir();
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(MCImportSupport::startFolderForOpenPanel(), pictures);
    EXPECT_EQ(MCImportSupport::addPhotosPanelRequest().directory, pictures);
    if (!hadPictures) {
        QDir(pictures).removeRecursively();
        // With both the last folder and Pictures gone, the panel falls back to the home folder.
        EXPECT_EQ(MCImportSupport::startFolderForOpenPanel(), QDir::homePath());
    }
    // Removed so the remembered folder does not leak into later tests.
    defaults.removeObjectForKey(kMCLastFolderImportedKey);
}

TEST_F(StartScreenFixture, DropOfAFolderShowsThePhotoListWithItsPhotos)
{
    shelltest::ScopedRecordingPhotoList photoLists;
    MCMainWindowController controller(defaults);
    controller.showWindow();
    MCStartViewController *start = controller.startViewController();
    const QString photos = shelltest::folderWithPhotos(3);
    std::unique_ptr<QMimeData> data(shelltest::dropOf({photos}));
    // Entering with file URLs is answered with a copy, which is what lets the drop proceed.
    EXPECT_EQ(start->overlayDroppableView()->draggingEntered(data.get()), Qt::CopyAction);
    EXPECT_TRUE(start->overlayDroppableView()->performDragOperation(data.get()));
    // The import runs asynchronously. A list screen exists only once the factory has been called,
    // which happens after photos are found.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return photoLists.last() != nullptr; }));
    // Completes the navigation push at once so the top view controller can be checked.
    controller.navigationController()->finishTransition();
    EXPECT_EQ(controller.topViewController(), photoLists.last());
    ASSERT_EQ(photoLists.last()->updates.size(), 1);
    // One update holding all 3 photos from the folder.
    EXPECT_EQ(photoLists.last()->updates[0].size(), 3);
    EXPECT_TRUE(start->overlayProgress()->isHidden());
    EXPECT_TRUE(start->overlayCancelButton()->isHidden());
}

TEST_F(StartScreenFixture, AnImportWithoutPhotosSaysSoAndStays)
{
    shelltest::ScopedRecordingPhotoList photoLists;
    MCMainWindowController controller(defaults);
    controller.showWindow();
    MCStartViewController *start = controller.startViewController();
    const QString empty = testsupport::makeTemporaryFolder(QStringLiteral("empty"));
    QFile text(empty + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no photo");
    text.close();
    // An empty path list is refused outright. A folder is accepted even though it only holds a
    // text file.
    EXPECT_FALSE(start->importItemsAtURLs({}));
    EXPECT_TRUE(start->importItemsAtURLs({empty}));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !start->isImporting(); }));
    // The predicate is always false, so this only pumps events for 50 ms, giving the label time to
    // change after importing ends.
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(start->overlayWelcomeLabel()->text(), "no photos were found, try to add other photos or folders");
    EXPECT_EQ(controller.topViewController(), start);
    EXPECT_EQ(photoLists.last(), nullptr);
}

// The add command runs the open panel through the prompt layer; OK imports and remembers the
// folder, Cancel does nothing.
TEST_F(StartScreenFixture, OpenPanelImportsWhatWasChosen)
{
    shelltest::ScopedRecordingPhotoList photoLists;
    MCMainWindowController controller(defaults);
    controller.showWindow();
    const QString photos = shelltest::folderWithPhotos(2);
    QList<MCOpenPanelRequest> asked;
    // The first answer is a refusal, so the first add must not start an import.
    MCOpenPanelAnswer answer{false, {}, {}};
    MCScopedOpenPanelResponder responder([&](const MCOpenPanelRequest &request) {
        asked.append(request);
        return answer;
    });
    controller.addPhotosToList();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].canChooseFiles);
    EXPECT_TRUE(asked[0].canChooseDirectories);
    EXPECT_TRUE(asked[0].allowsMultipleSelection);
    EXPECT_TRUE(asked[0].allowedFileTypes.contains(QStringLiteral("public.jpeg")));
    // Compared as sets, so the test does not depend on order or duplicates in the request's list.
    EXPECT_EQ(QSet<QString>(asked[0].allowedFileTypes.cbegin(), asked[0].allowedFileTypes.cend()),
              MCUTType::allowedTypeIdentifiers());
    EXPECT_FALSE(controller.startViewController()->isImporting());

    answer = MCOpenPanelAnswer{true, {photos + "/IMG_1000.jpg", photos + "/IMG_1001.jpg"}, {}};
    // The add button asks the same open panel as addPhotosToList, which makes the second request.
    controller.startViewController()->addButton()->click();
    ASSERT_EQ(asked.size(), 2);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return photoLists.last() != nullptr; }));
    EXPECT_EQ(photoLists.last()->updates.at(0).size(), 2);
    // With the answer's third field empty, the folder remembered is the one holding the chosen
    // files.
    EXPECT_EQ(MCUserDefaults::standardUserDefaults().stringForKey(kMCLastFolderImportedKey), photos);
    MCUserDefaults::standardUserDefaults().removeObjectForKey(kMCLastFolderImportedKey);
}

// A folder and a file chosen together are both imported, and the folder the panel showed is
// the one remembered.
TEST_F(StartScreenFixture, OpenPanelTakesFoldersAndFilesTogether)
{
    shelltest::ScopedRecordingPhotoList photoLists;
    MCMainWindowController controller(defaults);
    controller.showWindow();
    const QString trip = shelltest::folderWithPhotos(2, QStringLiteral("trip"));
    const QString single = shelltest::folderWithPhotos(1, QStringLiteral("single"));
    // The parent of both temporary folders is given as the folder the panel showed.
    const QString shown = QFileInfo(trip).absolutePath();
    MCScopedOpenPanelResponder responder([&](const MCOpenPanelRequest &) {
        return MCOpenPanelAnswer{true, {trip, single + "/IMG_1000.jpg"}, shown};
    });
    controller.startViewController()->addButton()->click();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return photoLists.last() != nullptr; }, 10000));
    // Two photos from the chosen folder plus the single chosen file make 3.
    EXPECT_EQ(photoLists.last()->updates.at(0).size(), 3);
    EXPECT_EQ(MCUserDefaults::standardUserDefaults().stringForKey(kMCLastFolderImportedKey), shown);
    MCUserDefaults::standardUserDefaults().removeObjectForKey(kMCLastFolderImportedKey);
}

// The photos an import finds reach the photo list screen, which the window then shows; later
// imports and Clear go to that screen.
TEST_F(StartScreenFixture, ThePhotoListScreenTakesTheFoundPhotosAndLaterImports)
{
    shelltest::ScopedRecordingPhotoList photoLists;
    MCMainWindowController controller(defaults);
    controller.showWindow();
    const QString photos = shelltest::folderWithPhotos(4);
    controller.importItemsAtURLs({photos});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return photoLists.last() != nullptr; }, 10000));
    shelltest::RecordingPhotoList *list = photoLists.last();
    controller.navigationController()->finishTransition();
    EXPECT_EQ(controller.photoListViewController(), list);
    EXPECT_EQ(controller.topViewController(), list);
    ASSERT_EQ(list->updates.size(), 1);
    QStringList names;
    for (const auto &file : list->updates[0])
        names << file->fileName();
    // Sorted so the check does not depend on the order the import reports files in.
    names.sort();
    EXPECT_EQ(names, (QStringList{"IMG_1000.jpg", "IMG_1001.jpg", "IMG_1002.jpg", "IMG_1003.jpg"}));

    // With the list shown, the next import is the list's; the start screen does not run it.
    const QString more = shelltest::folderWithPhotos(1, QStringLiteral("more"));
    // Once the list screen is on top, the import goes to it: it is recorded in `imports` and the
    // start screen stays idle.
    controller.importItemsAtURLs({more});
    EXPECT_FALSE(controller.startViewController()->isImporting());
    ASSERT_EQ(list->imports.size(), 1);
    EXPECT_EQ(list->imports[0], QStringList{more});

    // Once the list has read the photos in, Clear is offered and empties it.
    MCFileContainer::sharedContainer().addFiles(list->updates[0]);
    controller.validateMenuItems();
    EXPECT_TRUE(controller.clearPhotosListAction()->isEnabled());
    // Clear reaches the recorder, whose clearPhotosList empties the library; no second screen is
    // made for it.
    controller.performClearPhotoList();
    EXPECT_EQ(list->clears, 1);
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 0);
    EXPECT_EQ(photoLists.made.size(), 1);
}

// With no photo list screen installed, an import finds its photos but nothing shows them: the
// window stays on the start screen, greeting again, and every command that needs the list
// stays off.
TEST_F(StartScreenFixture, WithoutAPhotoListScreenTheWindowStaysOnTheStartScreen)
{
    // An empty factory means no photo list screen can be made.
    MCPhotoListScreen::setFactory({});
    MCMainWindowController controller(defaults);
    controller.showWindow();
    MCStartViewController *start = controller.startViewController();
    controller.importItemsAtURLs({shelltest::folderWithPhotos(2)});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !start->isImporting(); }, 10000));
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(controller.photoListViewController(), nullptr);
    EXPECT_EQ(controller.topViewController(), start);
    // The start screen is still the only child of the navigation controller.
    EXPECT_EQ(controller.navigationController()->numberOfChildViewControllers(), 1);
    EXPECT_EQ(start->overlayWelcomeLabel()->text(), "drag and drop photos or folders with photos here");
    EXPECT_TRUE(start->overlayProgress()->isHidden());
    EXPECT_FALSE(start->addButton()->isHidden());
    // The found photos never reach the library without a list to take them.
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 0);

    // Photos in the library (put there by someone else) cannot be cleared without a list.
    MCFileContainer::sharedContainer().addFiles(
        {MCFileContainer::newFileWithURL(shelltest::folderWithPhotos(1, QStringLiteral("other")) + "/IMG_1000.jpg")});
    controller.validateMenuItems();
    EXPECT_FALSE(controller.canClearPhotosList());
    EXPECT_FALSE(controller.clearPhotosListAction()->isEnabled());
    EXPECT_FALSE(controller.commandAction(MCPhotoListCommand::ShowConvertSettingsForAllItems)->isEnabled());
    controller.performClearPhotoList();
    // Clear is refused, so the photos someone else added remain.
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 1);

    // The add command is still the start screen's, and a second import runs there again.
    int asked = 0;
    MCScopedOpenPanelResponder responder([&](const MCOpenPanelRequest &) {
        ++asked;
        // A default answer is not OK, so nothing is imported; the count only proves the start
        // screen still handles the add command.
        return MCOpenPanelAnswer{};
    });
    controller.addPhotosToList();
    EXPECT_EQ(asked, 1);
    controller.importItemsAtURLs({shelltest::folderWithPhotos(1, QStringLiteral("again"))});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !start->isImporting(); }, 10000));
    testsupport::processEventsUntil([] { return false; }, 50);
    // The second import also ends on the start screen, as no list can be made.
    EXPECT_EQ(controller.topViewController(), start);
}

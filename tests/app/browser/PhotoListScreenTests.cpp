// The photo list screen end to end in the main window, offscreen, with photos on disk: the size
// filters and pane limits (tables), adding photos by drops, the "nothing added" road back to
// the start screen, clearing during an import, the panes and their settings, the commands'
// validation and the toolbar, removing with "Don't show again", photos deleted on disk.
#include "app/browser/MCPhotoListViewController.h"

#include "app/browser/MCInfoPanelViewController.h"
#include "app/browser/MCSearchPanelController.h"
#include "app/browser/MCTreePanelViewController.h"
#include "app/dialogs/MCEditMetadataViewController.h"
#include "app/dialogs/MCRenameOptionsViewController.h"
#include "app/library/MCLibraryServices.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCFileContainer.h"
#include "app/shell/MCOperationDialogs.h"
#include "app/model/MCResourceManager.h"
#include "app/panels/MCStagePanels.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/shell/MCStartViewController.h"
#include "app/shell/MCWizardDialog.h"
#include "halvard/browser/MCBrowserViewPreviewPanel.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/ui/MCImageExtensions.h"
#include "halvard/ui/MCNavigationController.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/types/UTType.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(PhotoListFilters, minimumImageAndFileSizes)
{
    EXPECT_EQ(MCMinimumImageSideForSetting(0.5), 2512.0); // ceil(156.25) × 16
    EXPECT_EQ(MCMinimumImageSideForSetting(0.0), 0.0);
    struct ImageCase {
        double setting, width, height;
        bool fits;
    };
    const ImageCase images[] = {
        {0.0, 10, 10, true},    {-1.0, 10, 10, true},     {0.5, 4000, 2000, false},
        {0.5, 3000, 2600, true}, {0.5, 2512, 2512, true}, {0.5, 2511, 4000, false},
    };
    for (const ImageCase &c : images)
        EXPECT_EQ(MCIsImageSizeFit(c.setting, c.width, c.height), c.fits) << c.setting << " " << c.width << "x" << c.height;

    struct FileCase {
        double size;
        qint64 unit;
        quint64 bytes;
        bool fits;
    };
    const FileCase files[] = {
        {0.0, 2, 1, true},                 // no minimum
        {1.5, 2, 1499999, false},          {1.5, 2, 1500000, true}, // 1.5 MB = 1,500,000 bytes
        {1.5, 1, 1499, false},             {1.5, 1, 1500, true},    // 1.5 KB
        {1.5, 0, 1, false},                {1.5, 0, 2, true},       // bytes, rounded half away from zero
        {1.5, 5, 0, true},                 {1.5, -1, 0, true},      // an unknown unit lets everything through
        {2.0, 3, 1999999999, false},       {2.0, 4, 2000000000000, true},
        {1e30, 4, ~quint64(0), false}, // a minimum beyond any file
    };
    for (const FileCase &c : files)
        EXPECT_EQ(MCIsFileSizeFit(c.size, c.unit, c.bytes), c.fits) << c.size << " unit " << c.unit << " " << c.bytes;
}

TEST(PhotoListPanes, dividerLimits)
{
    struct Case {
        double proposed, width;
        int divider;
        double min, max;
    };
    const Case cases[] = {
        {150, 1000, 0, 200, 150}, {250, 1000, 0, 250, 250}, {400, 1000, 0, 400, 300},
        {600, 1000, 1, 655, 600}, {700, 1000, 1, 700, 700}, {800, 1000, 1, 800, 736},
        {50, 1000, 2, 50, 50},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MCPhotoListConstrainMinCoordinate(c.proposed, c.width, c.divider), c.min) << c.proposed;
        EXPECT_EQ(MCPhotoListConstrainMaxCoordinate(c.proposed, c.width, c.divider), c.max) << c.proposed;
    }
}

// A Convert screen that only records what it was made with.
class RecordingConvertScreen : public MCConvertOptionsViewController
{
public:
    MCUndoManager *undoManager() override { return &m_undo; }
    MCFileList items;

private:
    MCUndoManager m_undo;
};

class PhotoListScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
        for (const auto &type : MCResourceManager::availableFileTypes())
            type->setIsAvailable(true);
        shelltest::emptyLibrary();
        MCPhotoListScreen::setFactory([this](MCMainWindowController *owner) {
            auto screen = std::make_shared<MCPhotoListViewController>(owner, &defaults);
            made = screen.get();
            return screen;
        });
        controller = std::make_unique<MCMainWindowController>(defaults);
        controller->window()->resize(1200, 760);
        controller->showWindow();
    }
    void TearDown() override
    {
        controller.reset();
        MCPhotoListScreen::setFactory({});
        MCConvertOptionsViewController::setFactory({});
        shelltest::emptyLibrary();
    }

    // Drops `paths` where the user would (the start screen first, then the list) and waits
    // until the list has read them in.
    MCPhotoListViewController *addPhotos(const QStringList &paths)
    {
        controller->importItemsAtURLs(paths);
        if (!testsupport::processEventsUntil([&] { return made && !made->isLoading() && controller->topViewController() == made; },
                                             10000))
            return nullptr;
        controller->navigationController()->finishTransition();
        testsupport::processEventsUntil([&] { return !made->isLoading(); }, 10000);
        return made;
    }

    QString folder = testsupport::makeTemporaryFolder(QStringLiteral("listdefaults"));
    MCUserDefaults defaults{folder + QStringLiteral("/Preferences.plist")};
    std::unique_ptr<MCMainWindowController> controller;
    MCPhotoListViewController *made = nullptr;
};

TEST_F(PhotoListScreen, dropsAreReadInGroupedAndShown)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(3, QStringLiteral("first"))});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 3);
    EXPECT_EQ(list->allItems().size(), 3);
    EXPECT_EQ(controller->window()->windowTitle(), "Quillon - Photo Browser");
    ASSERT_FALSE(list->treePanelViewController()->selectedGroups().isEmpty());

    // Two drops in a row: loading stays on until the second has been read, then all are shown.
    std::unique_ptr<QMimeData> second(shelltest::dropOf({shelltest::folderWithPhotos(2, QStringLiteral("second"))}));
    std::unique_ptr<QMimeData> third(shelltest::dropOf({shelltest::folderWithPhotos(4, QStringLiteral("third"))}));
    EXPECT_EQ(list->overlayViewDraggingEntered(list->overlayView(), second.get()), Qt::CopyAction);
    EXPECT_TRUE(list->overlayViewPerformDragOperation(list->overlayView(), second.get()));
    EXPECT_TRUE(list->overlayViewPerformDragOperation(list->overlayView(), third.get()));
    EXPECT_TRUE(list->isLoading());
    bool endedEarly = false;
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            if (!list->isLoading() && MCFileContainer::sharedContainer().numberOfFiles() < 9)
                endedEarly = true;
            return !list->isLoading();
        },
        10000));
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(list->allItems().size(), 9);
    EXPECT_EQ(list->browserViewController()->numberOfPhotosLabel()->text(), "9 photos");

    // An empty drop adds nothing.
    std::unique_ptr<QMimeData> nothing(shelltest::dropOf({}));
    EXPECT_FALSE(list->overlayViewPerformDragOperation(list->overlayView(), nothing.get()));
    EXPECT_FALSE(list->importItemsAtURLs({}));
}

TEST_F(PhotoListScreen, tooSmallPhotosAreLeftOutAndNothingAddedLeadsBackToTheStart)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(2, QStringLiteral("kept"))});
    ASSERT_NE(list, nullptr);
    QStringList asked;
    MCScopedAlertResponder answers([&](const MCAlertRequest &request) {
        asked.append(request.messageText);
        return MCAlertAnswer{request.messageText == "No photos were added." ? MCAlertSecondButtonReturn
                                                                             : MCAlertFirstButtonReturn};
    });
    controller->performClearPhotoList();
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 0);

    // The generated photos are 64 × 48: any minimum photo size leaves them out.
    defaults.setDouble(0.1, kMCMinImageSizeKey); // 160 pixels a side
    QSignalSpy preferences(controller.get(), &MCMainWindowController::preferencesWithFilteringRequested);
    list->importItemsAtURLs({shelltest::folderWithPhotos(3, QStringLiteral("small"))});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return asked.contains("No photos were added."); }, 10000));
    controller->navigationController()->finishTransition();
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 0);
    EXPECT_EQ(preferences.count(), 1); // "Show Preferences"
    EXPECT_EQ(controller->topViewController(), controller->startViewController());
}

TEST_F(PhotoListScreen, clearingDuringAnImportBringsNothingBack)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(1, QStringLiteral("one"))});
    ASSERT_NE(list, nullptr);
    int alerts = 0;
    MCScopedAlertResponder answers([&](const MCAlertRequest &) {
        ++alerts;
        return MCAlertAnswer{};
    });
    // Clear at once, and again after the first progress arrived: whatever the cancelled
    // operations still report must not refill the list.
    const QString many = shelltest::folderWithPhotos(40, QStringLiteral("many"));
    list->importItemsAtURLs({many});
    list->clearPhotosList();
    list->importItemsAtURLs({many});
    testsupport::processEventsUntil([] { return MCFileContainer::sharedContainer().numberOfFiles() > 0; }, 10000);
    list->clearPhotosList();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !list->isLoading(); }, 10000));
    testsupport::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 0);
    EXPECT_FALSE(list->isUpdatingOperation());
    EXPECT_EQ(alerts, 0); // a cleared list is not "nothing added"

    // The list takes photos again afterwards.
    list->importItemsAtURLs({shelltest::folderWithPhotos(2, QStringLiteral("after"))});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !list->isLoading(); }, 10000));
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 2);
}

TEST_F(PhotoListScreen, theSameFolderDroppedRightAfterClearingIsAddedInFull)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(1, QStringLiteral("first"))});
    ASSERT_NE(list, nullptr);
    int alerts = 0;
    MCScopedAlertResponder answers([&](const MCAlertRequest &) {
        ++alerts;
        return MCAlertAnswer{};
    });
    // An import of this folder that finished on its queue but whose files were not handed over
    // yet when the list was cleared: its files still claim their paths.
    const QString again = shelltest::folderWithPhotos(3, QStringLiteral("again"));
    MCFileList stale;
    for (const QString &name : QDir(again).entryList(QDir::Files)) {
        stale.append(MCFileContainer::newFileWithURL(again + QLatin1Char('/') + name));
        MCFileContainer::sharedContainer().registerPendingFile(stale.last());
    }
    ASSERT_EQ(stale.size(), 3);
    list->clearPhotosList();
    list->importItemsAtURLs({again});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !list->isLoading(); }, 10000));
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 3);
    EXPECT_EQ(alerts, 0);
}

TEST_F(PhotoListScreen, panesFollowTheirSettingsAndTheHand)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(1, QStringLiteral("pane"))});
    ASSERT_NE(list, nullptr);
    QSplitter *split = list->splitView();
    // The side panes get their widths once the window has its size.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return split->sizes()[0] == 250; }));
    EXPECT_GT(split->sizes()[0], 0);
    EXPECT_GT(split->sizes()[2], 0);
    EXPECT_TRUE(list->infoButton()->isChecked());
    const int infoWidth = split->sizes()[2];
    EXPECT_GE(infoWidth, 264);
    EXPECT_LE(infoWidth, 345);

    list->toggleImageInfo();
    EXPECT_FALSE(defaults.boolForKey(kMCInfoPanelIsVisibleKey));
    EXPECT_EQ(split->sizes()[2], 0);
    EXPECT_FALSE(list->infoButton()->isChecked());
    list->toggleImageInfo(); // opens as wide as it was
    EXPECT_EQ(split->sizes()[2], infoWidth);

    list->toggleGroupsPanel();
    EXPECT_FALSE(defaults.boolForKey(kMCTreePanelIsVisibleKey));
    EXPECT_EQ(split->sizes()[0], 0);
    QAction *groups = controller->commandAction(MCPhotoListCommand::ToggleGroupsPanel);
    controller->validateMenuItems();
    EXPECT_EQ(groups->text(), "Show Groups");
    list->toggleGroupsPanel();
    controller->validateMenuItems();
    EXPECT_EQ(groups->text(), "Hide Groups");

    // Dragged shut by hand: the setting and the button follow; the grid cannot be shut.
    QList<int> sizes = split->sizes();
    sizes[1] += sizes[2];
    sizes[2] = 0;
    split->setSizes(sizes);
    list->splitViewDidResizeSubviews();
    EXPECT_FALSE(defaults.boolForKey(kMCInfoPanelIsVisibleKey));
    EXPECT_FALSE(list->infoButton()->isChecked());
    EXPECT_FALSE(split->isCollapsible(1));

    // The next start applies the stored state.
    list->restoreSplitViewState();
    EXPECT_EQ(split->sizes()[2], 0);
}

TEST_F(PhotoListScreen, commandsFollowSelectionLoadingAndTheAltKey)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(3, QStringLiteral("cmd"))});
    ASSERT_NE(list, nullptr);
    auto enabled = [&](MCPhotoListCommand command) {
        controller->validateMenuItems();
        return controller->commandAction(command)->isEnabled();
    };
    // Nothing selected: selection commands off, list commands on. No Convert screen: convert off.
    EXPECT_FALSE(list->hasSelectedItems());
    EXPECT_FALSE(enabled(MCPhotoListCommand::RemovePhotosFromList));
    EXPECT_FALSE(enabled(MCPhotoListCommand::CopySelectedItemsToFolder));
    EXPECT_FALSE(enabled(MCPhotoListCommand::PasteGPSLocation));
    EXPECT_TRUE(enabled(MCPhotoListCommand::ToggleFilterPanel));
    EXPECT_FALSE(enabled(MCPhotoListCommand::ShowConvertSettingsForAllItems));
    EXPECT_FALSE(list->convertButton()->isEnabled());
    EXPECT_FALSE(enabled(MCPhotoListCommand::EditMetadataForSelectedItems)); // no dialog yet
    EXPECT_TRUE(controller->commandAction(MCPhotoListCommand::ShowPhotoList)->isChecked());

    // With a Convert screen the convert commands come on; Alt alone asks for the selection.
    MCConvertOptionsViewController::setFactory([](MCMainWindowController *, const MCFileList &items) {
        auto screen = std::make_shared<RecordingConvertScreen>();
        screen->items = items;
        return screen;
    });
    list->updateToolbarButtons();
    EXPECT_TRUE(enabled(MCPhotoListCommand::ShowConvertSettingsForAllItems));
    EXPECT_TRUE(list->convertButton()->isEnabled());
    EXPECT_EQ(list->convertButton()->text(), "Convert");
    list->flagsChanged(Qt::AltModifier);
    EXPECT_EQ(list->convertButton()->text(), "Selected Only");
    EXPECT_FALSE(list->convertButton()->isEnabled()); // nothing selected
    list->flagsChanged(Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(list->convertButton()->text(), "Convert");
    list->flagsChanged(Qt::AltModifier);
    list->windowDidResignKey();
    EXPECT_EQ(list->convertButton()->text(), "Convert");

    // A selection turns the selection commands on.
    list->browserViewController()->browserView()->setSelectionIndexes(MCIndexSet{0, 1}, false);
    EXPECT_TRUE(list->hasSelectedItems());
    EXPECT_TRUE(enabled(MCPhotoListCommand::RemovePhotosFromList));
    EXPECT_TRUE(enabled(MCPhotoListCommand::MoveSelectedItemsToFolderAndRename));
    EXPECT_TRUE(list->renameButton()->isEnabled());
    // This system sets no creation dates: that item stays off and says why; both dates are on.
    EXPECT_TRUE(enabled(MCPhotoListCommand::SetCreationAndModificationDateFromCaptureDateForSelectedItems));
    EXPECT_FALSE(enabled(MCPhotoListCommand::SetCreationDateFromCaptureDateForSelectedItems));
    EXPECT_EQ(controller->commandAction(MCPhotoListCommand::SetCreationDateFromCaptureDateForSelectedItems)->toolTip(),
              "This system cannot set a file's creation date.");
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(enabled(MCPhotoListCommand::PasteGPSLocation)); // no location on the clipboard
    MCCopyGPSLocationToPasteboard(48.85, 2.35);
    EXPECT_TRUE(enabled(MCPhotoListCommand::PasteGPSLocation));
    // The window's Open With submenu is filled for the selection as it opens (at least "<NONE>").
    QMenu *openWith = controller->commandAction(MCPhotoListCommand::OpenWith)->menu();
    ASSERT_NE(openWith, nullptr);
    EXPECT_TRUE(enabled(MCPhotoListCommand::OpenWith));
    emit openWith->aboutToShow();
    EXPECT_FALSE(openWith->actions().isEmpty());

    // Convert all: the Convert screen gets the shown photos in display order.
    controller->commandAction(MCPhotoListCommand::ShowConvertSettingsForAllItems)->trigger();
    controller->navigationController()->finishTransition();
    auto *convert = dynamic_cast<RecordingConvertScreen *>(controller->topViewController());
    ASSERT_NE(convert, nullptr);
    EXPECT_EQ(convert->items, list->allItems());
    // Under the Convert screen the list takes no menu commands, and its own convert does nothing.
    EXPECT_TRUE(list->skipsActions());
    list->convertItems();
    EXPECT_EQ(controller->topViewController(), convert);
}

TEST_F(PhotoListScreen, aFilterThatHidesEverythingTurnsConvertOffButNotTheListCommands)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(2, QStringLiteral("filter"))});
    ASSERT_NE(list, nullptr);
    MCConvertOptionsViewController::setFactory(
        [](MCMainWindowController *, const MCFileList &) { return std::make_shared<RecordingConvertScreen>(); });
    list->browserViewController()->setFilterPredicate(
        std::make_shared<MCSmartGroup::Predicate>([](const MCSmartGroup::Item &) { return false; }));
    EXPECT_FALSE(list->hasItems());
    EXPECT_FALSE(list->convertButton()->isEnabled());
    EXPECT_TRUE(list->filterButton()->isEnabled());
    EXPECT_TRUE(list->clearListButton()->isEnabled());
}

TEST_F(PhotoListScreen, removingAsksUnlessToldNotTo)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(3, QStringLiteral("remove"))});
    ASSERT_NE(list, nullptr);
    MCBrowserView *grid = list->browserViewController()->browserView();

    // Cancelled with the box checked: nothing removed, but no more questions.
    grid->setSelectionIndexes(MCIndexSet{0}, false);
    QList<MCAlertRequest> asked;
    int response = MCAlertSecondButtonReturn;
    MCScopedAlertResponder answers([&](const MCAlertRequest &request) {
        asked.append(request);
        return MCAlertAnswer{response, true};
    });
    list->removePhotosFromList();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].messageText, "Would you like to remove the selected photos from the Photo List?");
    EXPECT_EQ(asked[0].buttonTitles, QStringList({"Remove", "Cancel"}));
    EXPECT_TRUE(asked[0].showsSuppressionButton);
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 3);
    EXPECT_FALSE(defaults.boolForKey(kMCShowMessageBeforeRemovingPhotosFromListKey));

    // Now removed at once; the files stay on disk.
    const QString path = list->selectedItems().first()->filePath();
    list->removePhotosFromList();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(MCFileContainer::sharedContainer().numberOfFiles(), 2);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(list->allItems().size(), 2);
}

TEST_F(PhotoListScreen, photosDeletedOnDiskLeaveTheList)
{
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(3, QStringLiteral("gone"))});
    ASSERT_NE(list, nullptr);
    const QString path = MCFileContainer::sharedContainer().allFiles().first()->filePath();
    ASSERT_TRUE(QFile::remove(path));
    // The folder watch notices (or, at the latest, the window's next activation).
    ASSERT_TRUE(testsupport::processEventsUntil(
        [] { return MCFileContainer::sharedContainer().numberOfFiles() == 2; }, 5000));
    EXPECT_FALSE(MCFileContainer::sharedContainer().containsFileWithPath(path));
    EXPECT_EQ(list->allItems().size(), 2);
}

// Photos with these capture dates (one a file, named in the order given) in a new folder.
QString folderWithDatedPhotos(const QList<QDateTime> &dates, const QString &prefix)
{
    const QString folder = testsupport::makeTemporaryFolder(prefix);
    for (qsizetype i = 0; i < dates.size(); ++i) {
        QImage pixels(64, 48, QImage::Format_RGB32);
        pixels.fill(QColor::fromHsv(int(i * 37 % 360), 160, 200));
        auto destination =
            MCImageDestination::createWithURL(QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(1000 + i)), kUTTypeJPEG, 1);
        EXPECT_TRUE(destination);
        destination->addImage(MCCGImageFromQImage(pixels),
                              {{kCGImagePropertyExifDictionary,
                                QVariantMap{{kCGImagePropertyExifDateTimeOriginal,
                                             dates.at(i).toString(QStringLiteral("yyyy:MM:dd hh:mm:ss"))}}}});
        EXPECT_TRUE(destination->finalize());
    }
    return folder;
}

// The capture months of photos, as "yyyy-MM", in order.
std::string monthsOf(const MCFileList &files)
{
    QStringList months;
    for (const auto &file : files)
        months << (file->captureDate() ? file->captureDate()->toString(QStringLiteral("yyyy-MM")) : QStringLiteral("none"));
    return months.join(QLatin1Char(' ')).toStdString();
}

TEST_F(PhotoListScreen, photosWhoseCaptureDatesAreEditedTakeTheirPlaceInTheSortedGrid)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    quillon::installLibraryServices(); // capture dates are read as in the application
    // Sorted by date, oldest first. Two selected photos get their capture dates shifted by
    // five years and a month through Edit Metadata; the grid shows them at their new places
    // (and, through a filter, hides the one that no longer passes and shows the one that now
    // does), keeps them selected, and a photo added afterwards lands at its place.
    MCUserDefaults &sorting = MCUserDefaults::standardUserDefaults();
    sorting.setInteger(3, kMCSortKindKey);
    sorting.setInteger(100, kMCSortDirectionKey);
    struct Restore {
        MCUserDefaults &sorting;
        ~Restore()
        {
            sorting.removeObjectForKey(kMCSortKindKey);
            sorting.removeObjectForKey(kMCSortDirectionKey);
        }
    } restore{sorting};
    // Capture dates March 2010 to March 2019, listed newest first so that names do not sort them.
    QList<QDateTime> dates;
    for (int year = 2019; year >= 2010; --year)
        dates << QDateTime(QDate(year, 3, 1), QTime(12, 0));
    const struct
    {
        const char *name;
        MCSmartGroup::PredicatePtr filter;
        std::string before, after, withAdded, selectedAfter;
    } cases[] = {
        {"every photo", nullptr, "2010-03 2011-03 2012-03 2013-03 2014-03 2015-03 2016-03 2017-03 2018-03 2019-03",
         "2010-03 2012-03 2013-03 2014-03 2015-03 2016-04 2017-03 2018-03 2019-03 2021-04",
         "2010-03 2012-03 2013-03 2014-03 2014-09 2015-03 2016-04 2017-03 2018-03 2019-03 2021-04",
         "2016-04 2021-04"},
        {"taken before 2017",
         std::make_shared<MCSmartGroup::Predicate>(
             [](const MCSmartGroup::Item &file) { return file->captureYear() && *file->captureYear() <= 2016; }),
         "2010-03 2011-03 2012-03 2013-03 2014-03 2015-03 2016-03",
         "2010-03 2012-03 2013-03 2014-03 2015-03 2016-04",
         "2010-03 2012-03 2013-03 2014-03 2014-09 2015-03 2016-04", "2016-04"},
    };
    auto shift = std::static_pointer_cast<MCEditMetadataShiftCaptureDate>(
        MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataShiftCaptureDate::StageID));
    shift->setYears(5);
    shift->setMonths(1);
    auto converter = std::make_shared<MCMetadataConverter>(&defaults);
    converter->addStage(shift);
    QList<MCAlertRequest> alerts;
    MCScopedAlertResponder answers([&](const MCAlertRequest &request) {
        alerts << request;
        return MCAlertAnswer{};
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::emptyLibrary();
        MCPhotoListViewController *list = addPhotos({folderWithDatedPhotos(dates, QStringLiteral("dated"))});
        ASSERT_NE(list, nullptr);
        list->browserViewController()->setFilterPredicate(c.filter);
        ASSERT_EQ(monthsOf(list->allItems()), c.before);

        // The photos of 2011 and 2016 are selected; the sheet hands them on.
        MCIndexSet selection;
        const QStringList shown = QString::fromStdString(c.before).split(QLatin1Char(' '));
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown.at(i) == "2011-03" || shown.at(i) == "2016-03")
                selection.addIndex(i);
        list->browserViewController()->browserView()->setSelectionIndexes(selection, false);
        list->fileOperations()->setEditMetadataDialogRunner(
            [&](const MCFileList &items, QWidget *) { return std::make_optional(std::make_pair(items, converter)); });
        alerts.clear();
        list->fileOperations()->editMetadataForSelectedItems();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !alerts.isEmpty(); }, 30000));
        EXPECT_EQ(alerts.last().messageText, "2 photos were edited.");
        EXPECT_EQ(monthsOf(list->allItems()), c.after);
        EXPECT_EQ(monthsOf(list->selectedItems()), c.selectedAfter);

        const QString more = folderWithDatedPhotos({QDateTime(QDate(2014, 9, 1), QTime(12, 0))}, QStringLiteral("more"));
        list->importItemsAtURLs({more});
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return !list->isLoading() && MCFileContainer::sharedContainer().numberOfFiles() == 11; }, 10000));
        EXPECT_EQ(monthsOf(list->allItems()), c.withAdded);
        list->browserViewController()->setFilterPredicate(nullptr);
    }
}

TEST_F(PhotoListScreen, theInfoPanelShowsTheModificationDateSetFromTheCaptureDate)
{
    // The creation date cannot be set here, so the modification date alone is set, and that is
    // said once at the end: the panel shows the new date, also after the photo was chosen again.
    quillon::installLibraryServices(); // capture dates are read as in the application
    const QDateTime captured(QDate(2015, 6, 21), QTime(2, 5, 56));
    MCPhotoListViewController *list = addPhotos({folderWithDatedPhotos({captured, captured.addYears(1)}, QStringLiteral("mtime"))});
    ASSERT_NE(list, nullptr);
    list->setInfoPanelVisible(true);
    MCBrowserView *grid = list->browserViewController()->browserView();
    MCInfoPanelViewController *panel = list->infoPanelViewController();
    const auto modification = [&] { return panel->previewInfo().objectForKey(QStringLiteral("File modification")).toString(); };
    const MCFileList shown = list->allItems();
    ASSERT_EQ(shown.size(), 2);
    const qint64 index = shown.at(0)->fileName() == QStringLiteral("IMG_1000.jpg") ? 0 : 1;
    grid->setSelectionIndexes(MCIndexSet{index}, false);
    const auto photo = list->selectedItems().value(0);
    ASSERT_TRUE(photo && photo->captureDate() == captured) << photo->captureDate()->toString().toStdString();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !modification().isEmpty(); }));
    const QString expected = MCFile::stringFromDate(captured);
    ASSERT_NE(modification(), expected);

    QList<MCAlertRequest> alerts;
    MCScopedAlertResponder answers([&](const MCAlertRequest &request) {
        alerts << request;
        return MCAlertAnswer{}; // "Change", then "OK" to the closing message
    });
    list->fileOperations()->setCreationAndModificationDateFromCaptureDateForSelectedItems();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return modification() == expected; }, 10000)) << modification().toStdString();
    EXPECT_EQ(QFileInfo(photo->filePath()).lastModified(), captured);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return alerts.size() == 2; }));
    EXPECT_EQ(alerts[1].messageText, "The modification date of 1 photo was set to its capture date.");

    grid->setSelectionIndexes(MCIndexSet{1 - index}, false);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !modification().isEmpty() && modification() != expected; }));
    grid->setSelectionIndexes(MCIndexSet{index}, false);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return modification() == expected; })) << modification().toStdString();
}

} // namespace

namespace {

// What a widget is, for messages: its accessible name and class.
std::string describe(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *widget : widgets)
        names << (widget ? widget->accessibleName() + QLatin1Char('/') + QLatin1String(widget->metaObject()->className())
                         : QStringLiteral("nothing"));
    return names.join(QStringLiteral(", ")).toStdString();
}

// Presses Tab (or Shift+Tab, as the keyboard sends it) `times` times where the keyboard is, and
// notes which widget has it after each press.
QList<QWidget *> pressTab(bool forward, qsizetype times)
{
    QList<QWidget *> visited;
    for (qsizetype i = 0; i < times; ++i) {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            break;
        if (forward)
            QTest::keyClick(target, Qt::Key_Tab);
        else
            QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::processEvents();
        visited << QApplication::focusWidget();
    }
    return visited;
}

// Twice round `order` from the control after `from`, forward or backward.
QList<QWidget *> twiceRound(QList<QWidget *> order, QWidget *from, bool forward)
{
    if (!forward)
        std::reverse(order.begin(), order.end());
    const qsizetype at = order.indexOf(from);
    QList<QWidget *> expected;
    for (qsizetype i = 1; i <= 2 * order.size(); ++i)
        expected << order.at((at + i) % order.size());
    return expected;
}

TEST_F(PhotoListScreen, TabOrderVisitsEveryControlOnceEachWayAndNoPanelKeepsTheKeyboard)
{
    // Real Tab and Shift+Tab presses, twice round: every enabled control once a round, in the
    // order the screen shows them, and each press moves on (no panel keeps the keyboard).
    // With a Convert screen and the Edit Metadata dialog every tool-bar button is enabled.
    MCConvertOptionsViewController::setFactory(
        [](MCMainWindowController *, const MCFileList &) { return std::make_shared<RecordingConvertScreen>(); });
    MCEditMetadataOptionsDialog::install();
    struct Uninstall {
        ~Uninstall() { MCEditMetadataDialog::setFactory(nullptr); }
    } uninstall;
    MCPhotoListViewController *list = addPhotos({shelltest::folderWithPhotos(3, QStringLiteral("tab"))});
    ASSERT_NE(list, nullptr);
    QWidget *window = controller->window();
    MCBrowserViewController *browser = list->browserViewController();
    MCBrowserView *grid = browser->browserView();
    grid->setSelectionIndexes(MCIndexSet{0}, false);
    list->updateToolbarButtons();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::focusWidget() == grid; }));

    const QList<QWidget *> toolbar = {list->addButton(),      list->groupsButton(),   list->filterButton(),
                                      list->clearListButton(), list->zoomSlider(),     list->editEXIFButton(),
                                      list->renameButton(),    list->infoButton(),     list->convertButton()};
    const QList<QWidget *> tree = {list->treePanelViewController()->rulePresetsPopup(),
                                   list->treePanelViewController()->outlineView()};
    const QList<QWidget *> belowTheGrid = {browser->pathControl(), browser->sortPopup(),
                                           list->infoPanelViewController()->exifTableView()};
    const QList<QWidget *> order = toolbar + tree + QList<QWidget *>{grid} + belowTheGrid;
    for (QWidget *control : order) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isEnabled() && control->isVisible()) << describe({control});
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    }
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        const QList<QWidget *> visited = pressTab(forward, 2 * order.size());
        EXPECT_TRUE(visited == twiceRound(order, grid, forward))
            << describe(visited) << "\n  expected " << describe(twiceRound(order, grid, forward));
        ASSERT_EQ(QApplication::focusWidget(), grid);
    }

    // The group tree shut and the filter panel open with three rows, the last added in the
    // middle: Tab passes over the shut pane and runs through the rows, top to bottom and each
    // from left to right, between the tool bar and the grid.
    list->toggleGroupsPanel();
    list->toggleFilterPanel();
    ASSERT_TRUE(browser->isFilterPanelVisible());
    MCPredicateEditor *editor = browser->searchPanelController()->predicateEditor();
    ASSERT_EQ(editor->numberOfRows(), 1);
    QTest::mouseClick(editor->rowAtIndex(0)->addButton(), Qt::LeftButton);
    QTest::mouseClick(editor->rowAtIndex(0)->addButton(), Qt::LeftButton);
    ASSERT_EQ(editor->numberOfRows(), 3);
    QApplication::processEvents();
    QList<QWidget *> filter;
    for (qint64 i = 0; i < editor->numberOfRows(); ++i) {
        QList<QWidget *> row;
        for (QWidget *control : editor->rowAtIndex(i)->findChildren<QWidget *>())
            if ((control->focusPolicy() & Qt::TabFocus) && control->isVisible() && control->window() == window)
                row << control;
        std::sort(row.begin(), row.end(),
                  [&](QWidget *a, QWidget *b) { return a->mapTo(window, QPoint()).x() < b->mapTo(window, QPoint()).x(); });
        ASSERT_GE(row.size(), 4); // key, operator, value, remove, add
        filter += row;
    }
    grid->setFocus(Qt::OtherFocusReason);
    // The filter may have let go of the selection, and with it of the commands that need one:
    // Tab passes over those buttons.
    QList<QWidget *> enabledToolbar;
    for (QWidget *button : toolbar)
        if (button->isEnabled())
            enabledToolbar << button;
        else
            EXPECT_TRUE(button == list->editEXIFButton() || button == list->renameButton()) << describe({button});
    const QList<QWidget *> filtering = enabledToolbar + filter + QList<QWidget *>{grid} + belowTheGrid;
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab, filtering" : "Shift+Tab, filtering");
        const QList<QWidget *> visited = pressTab(forward, 2 * filtering.size());
        EXPECT_TRUE(visited == twiceRound(filtering, grid, forward))
            << describe(visited) << "\n  expected " << describe(twiceRound(filtering, grid, forward));
    }
}

} // namespace

namespace {

// Each photo's file: its name, modification time and bytes.
QStringList filesOf(const QString &folder)
{
    QStringList files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        files << info.fileName() + QLatin1Char(' ') + info.lastModified().toString(Qt::ISODateWithMs) +
                     QLatin1Char(' ') + QString::fromLatin1(file.readAll().toHex());
    }
    return files;
}

bool previewIsShown()
{
    return MCBrowserViewPreviewPanel::sharedPreviewPanelExists() &&
           MCBrowserViewPreviewPanel::sharedPreviewPanel()->isVisible();
}

TEST_F(PhotoListScreen, KeyboardFocusStaysWithTheGridSoSpaceAndReturnRunNoToolbarCommandAgain)
{
    // Each tool-bar button is clicked, and what it opened closed as a user would; then Space
    // over the grid opens the preview (and closes it), and Return does nothing: no question,
    // panel or sheet opens again, no pane or filter changes, and the photos' files stay as
    // they were.
    MCRegisterStagePanels();
    MCRenameOptionsDialog::install();
    MCEditMetadataOptionsDialog::install();
    struct Uninstall {
        ~Uninstall()
        {
            MCRenameDialog::setFactory(nullptr);
            MCEditMetadataDialog::setFactory(nullptr);
        }
    } uninstall;
    const QString photos = shelltest::folderWithPhotos(3, QStringLiteral("keys"));
    MCPhotoListViewController *list = addPhotos({photos});
    ASSERT_NE(list, nullptr);
    QWidget *window = controller->window();
    MCBrowserView *grid = list->browserViewController()->browserView();
    grid->setSelectionIndexes(MCIndexSet{0}, false);
    const QStringList files = filesOf(photos);
    ASSERT_EQ(files.size(), 3);
    window->activateWindow();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::focusWidget() == grid; }));

    // Every question and panel is answered Cancel; a sheet is closed the way the step says.
    int opened = 0;
    MCScopedAlertResponder alerts([&](const MCAlertRequest &) {
        ++opened;
        return MCAlertAnswer{MCAlertSecondButtonReturn, false};
    });
    MCScopedOpenPanelResponder panels([&](const MCOpenPanelRequest &) {
        ++opened;
        return MCOpenPanelAnswer{};
    });
    const auto pressEscape = [](MCWizardDialog &sheet) { QTest::keyClick(sheet.window(), Qt::Key_Escape); };
    const auto clickCancel = [](MCWizardDialog &sheet) { QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton); };
    std::function<void(MCWizardDialog &)> closeSheet;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *sheet = qobject_cast<MCWizardDialog *>(MCDialogController::sheetOnWindow(window));
        if (!sheet || !sheet->window()->isVisible())
            return;
        ++opened;
        (closeSheet ? closeSheet : pressEscape)(*sheet);
    });
    closer.start();

    // A key goes where the keyboard is: the focused control, else the active window.
    const auto press = [&](Qt::Key key) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target ? target : window, key);
        QApplication::processEvents();
    };
    const auto toggle = [](QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); };
    const struct Step {
        const char *name;
        QAbstractButton *button;
        std::function<void(MCWizardDialog &)> closeSheet; // its sheet
        bool toggles;                                     // clicked again to close what it opened
        int opens;                                        // questions, panels or sheets it opens
    } steps[] = {
        {"Add", list->addButton(), {}, false, 1},
        {"Groups", list->groupsButton(), {}, true, 0},
        {"Filter", list->filterButton(), {}, true, 0},
        {"Clear List", list->clearListButton(), {}, false, 1},
        {"Edit Metadata", list->editEXIFButton(), pressEscape, false, 1},
        {"Rename", list->renameButton(), clickCancel, false, 1},
        {"Info", list->infoButton(), {}, true, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.button->isEnabled());
        closeSheet = step.closeSheet;
        const int before = opened;
        toggle(step.button);
        if (step.toggles)
            toggle(step.button);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !MCDialogController::sheetOnWindow(window); }));
        EXPECT_EQ(opened - before, step.opens);
        EXPECT_FALSE(step.button->hasFocus());
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::focusWidget() == grid; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");

        // Space: the preview, and again to close it; Return over the grid: nothing. (Closing the
        // filter panel may have let go of the photo it had hidden: it is selected again.)
        grid->setSelectionIndexes(MCIndexSet{0}, false);
        closeSheet = {};
        const int afterClosing = opened;
        press(Qt::Key_Space);
        EXPECT_TRUE(previewIsShown());
        press(Qt::Key_Space);
        EXPECT_TRUE(testsupport::processEventsUntil([] { return !previewIsShown(); }));
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return QApplication::focusWidget() == grid; }));
        press(Qt::Key_Return);
        testsupport::processEventsUntil([] { return false; }, 100); // a sheet opened by the key would show by now
        EXPECT_EQ(opened, afterClosing);
        EXPECT_TRUE(list->isTreePanelVisible());
        EXPECT_TRUE(list->isInfoPanelVisible());
        EXPECT_FALSE(list->browserViewController()->isFilterPanelVisible());
        EXPECT_EQ(list->allItems().size(), 3);
        EXPECT_EQ(grid->selectionIndexes(), MCIndexSet{0});
    }
    closer.stop();
    EXPECT_EQ(filesOf(photos), files);
}

} // namespace

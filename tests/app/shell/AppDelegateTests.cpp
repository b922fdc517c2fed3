/*
 * Drives the application delegate against the real shared objects: user defaults, the statistics
 * manager, the file manager and the set-aside journal. The fixture empties the photo library and
 * removes the stored unwanted-file-types default both before and after each test, so no test
 * inherits another's state. Tests replace the quit and beep handlers with lambdas, so they can
 * count quits and beeps without ending the process. Imports, quits, palette closing and recovery
 * alerts finish after the current event, so several checks pump the event loop until the expected
 * state appears.
 */
#include "app/shell/MCAppDelegate.h"

#include "app/library/MCFileManager.h"
#include "app/model/MCResourceManager.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/shell/MCStartViewController.h"
#include "app/shell/MCStatisticsManager.h"
#include "app/shell/MCTipsPaletteController.h"
#include "app/uikit/MCColorQuillon.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Every test reads and writes the process-wide defaults through this helper, so a value stays set
// across tests unless a fixture or test removes it.
MCUserDefaults &standardDefaults()
{
    return MCUserDefaults::standardUserDefaults();
}

struct AppDelegateFixture : ::testing::Test {
    // Records the photo lists created while the fixture lives; the import test inspects the last
    // one to see which files reached it.
    shelltest::ScopedRecordingPhotoList photoLists;
    void SetUp() override
    {
        shelltest::emptyLibrary();
        // Removing the key, rather than storing an empty list, starts each test from the never-set
        // case, which is the filter test's first row.
        standardDefaults().removeObjectForKey(kMCUndesirableFileTypesKey);
    }
    void TearDown() override
    {
        // Cleanup repeats setup so that a test that fails partway leaves nothing for the next one.
        shelltest::emptyLibrary();
        standardDefaults().removeObjectForKey(kMCUndesirableFileTypesKey);
    }
};

} // namespace

TEST_F(AppDelegateFixture, StartsUpInOrder)
{
    MCAppDelegate delegate;
    QStringList steps;
    // The delegate emits one signal per launch step, naming the step; collecting the names gives
    // the order checked below.
    QObject::connect(&delegate, &MCAppDelegate::launchStepDidRun, [&](const QString &step) { steps << step; });
    // An empty quit handler means nothing during launch can end the test process.
    delegate.setQuitHandler([] {});
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(steps, (QStringList{"applyDarkAppearance", "startStatisticsSession", "registerDefaults",
                                  "applyFileTypeFilter", "showWindowsAfterLaunch"}));
    // What each step left behind.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgb(), MCColorQuillon::colorWithBrightness(0.2).rgb());
    EXPECT_TRUE(MCStatisticsManager::sharedInstance().currentSession().sessionStartDate.has_value());
    // The test expects 3 under this key once registerDefaults has run.
    EXPECT_EQ(standardDefaults().integerForKey(QStringLiteral("SortKind")), 3);
    EXPECT_FALSE(MCUTType::allowedTypeIdentifiers().isEmpty());
    ASSERT_NE(delegate.mainWindowController(), nullptr);
    // showWindowsAfterLaunch must have created the main window controller and made its window
    // visible.
    EXPECT_TRUE(delegate.mainWindowController()->window()->isVisible());
}

// The stored list of unwanted types is applied exactly: every type is touched.
TEST_F(AppDelegateFixture, FileTypeFilterMakesExactlyTheStoredTypesUnavailable)
{
    const auto types = MCResourceManager::availableFileTypes();
    // With at least three types, at least one is neither jpeg nor png, so every case also checks
    // that types off the list stay available.
    ASSERT_GE(types.size(), 3);
    const QString jpeg = QStringLiteral("public.jpeg");
    const QString png = QStringLiteral("public.png");
    MCAppDelegate delegate;

    struct Case {
        QVariant stored;
        QSet<QString> unavailable;
    };
    // The cases run in order on one delegate, so each also checks what the previous one undid:
    // after the third row only jpeg is off, the fourth adds png, and the fifth must make jpeg
    // available again. The unknown identifier in the fourth row matches no type and must change
    // nothing.
    const Case cases[] = {
        {QVariant(), {}},
        {QVariantList{}, {}},
        {QVariantList{jpeg}, {jpeg}},
        {QVariantList{jpeg, png, QStringLiteral("no.such.type")}, {jpeg, png}},
        {QVariantList{png}, {png}}, // the jpeg of the case before comes back
    };
    for (const Case &c : cases) {
        // An invalid stored value means the key is removed, so an absent key and an empty list are
        // tested separately.
        if (c.stored.isValid())
            standardDefaults().setObject(c.stored, kMCUndesirableFileTypesKey);
        else
            standardDefaults().removeObjectForKey(kMCUndesirableFileTypesKey);
        // The filter is expected to set availability on every type, not only on the listed ones,
        // which the loop below checks.
        delegate.applyFileTypeFilter();
        for (const auto &type : types)
            EXPECT_EQ(type->isAvailable(), !c.unavailable.contains(type->typeIdentifier()))
                << type->typeIdentifier().toStdString() << " with " << c.stored.toStringList().join(',').toStdString();
    }
}

TEST_F(AppDelegateFixture, FilesOpenedBeforeTheWindowAreImportedOnceItIsShown)
{
    // The folders hold different numbers of photos, so the count received below shows which folder
    // was imported.
    const QString first = shelltest::folderWithPhotos(1);
    const QString second = shelltest::folderWithPhotos(2);
    MCAppDelegate delegate;
    delegate.setQuitHandler([] {});
    // Before any window exists the paths are only stored, and a second call replaces them instead
    // of appending.
    delegate.openFiles({first});
    delegate.openFiles({second}); // replaces the first list
    EXPECT_EQ(delegate.urlsToAdd(), QStringList{second});

    // The filter runs before the window is shown, in the same order as the launch steps in the
    // first test.
    delegate.applyFileTypeFilter();
    // Showing the windows hands the stored paths to the start screen and empties the stored list.
    delegate.showWindowsAfterLaunch();
    EXPECT_TRUE(delegate.urlsToAdd().isEmpty());
    // The start screen imported the second folder and handed its two photos to the photo list.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return photoLists.last() != nullptr; }));
    shelltest::RecordingPhotoList *list = photoLists.last();
    // Exactly one update must arrive, holding both photos of the second folder and nothing from
    // the first.
    ASSERT_EQ(list->updates.size(), 1);
    EXPECT_EQ(list->updates[0].size(), 2);
    for (const auto &file : list->updates[0])
        EXPECT_TRUE(file->filePath().startsWith(second));
}

TEST_F(AppDelegateFixture, OpenEventsWhileASheetIsOpenBeepAndAreDropped)
{
    MCAppDelegate delegate;
    int beeps = 0;
    delegate.setBeepHandler([&] { ++beeps; });
    delegate.setQuitHandler([] {});
    delegate.showWindowsAfterLaunch();
    // A window-modal dialog parented to the main window acts as the open sheet.
    auto *sheet = new QDialog(delegate.mainWindowController()->window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    // With the sheet up, an open request must beep once and start no import.
    delegate.openFiles({shelltest::folderWithPhotos(1)});
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(delegate.mainWindowController()->startViewController()->isImporting());
    // Deleting the sheet ends the modal state before the delegate and its window are destroyed.
    delete sheet;
}

TEST_F(AppDelegateFixture, QuitIsRefusedWhileASheetIsOpenAndEndsTheSessionOtherwise)
{
    MCAppDelegate delegate;
    int beeps = 0;
    int quits = 0;
    delegate.setBeepHandler([&] { ++beeps; });
    delegate.setQuitHandler([&] { ++quits; });
    // The session is started first so that an end date appearing later can only come from the
    // quit.
    delegate.startStatisticsSession();
    delegate.showWindowsAfterLaunch();

    auto *sheet = new QDialog(delegate.mainWindowController()->window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    // While a sheet is open, termination is cancelled and the user hears exactly one beep.
    EXPECT_EQ(delegate.applicationShouldTerminate(), MCTerminateCancel);
    EXPECT_EQ(beeps, 1);
    delete sheet;

    // With no sheet, the answer is to terminate later: the quit handler and the session end run
    // only after control returns to the event loop.
    EXPECT_EQ(delegate.applicationShouldTerminate(), MCTerminateLater);
    // The answer comes after the current event.
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(MCStatisticsManager::sharedInstance().currentSession().sessionEndDate.has_value());
    // Events are pumped until the deferred quit runs; the session end date must then be set, with
    // no additional beep.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return quits == 1; }));
    EXPECT_TRUE(MCStatisticsManager::sharedInstance().currentSession().sessionEndDate.has_value());
    EXPECT_EQ(beeps, 1);
}

// The palette opens at launch until it was closed once for this tips version; the command
// toggles it.
TEST_F(AppDelegateFixture, TipsOpenAtLaunchWhenDueAndTheCommandTogglesThem)
{
    // With no stored tips version, the palette is due at launch.
    standardDefaults().removeObjectForKey(kMCLastShownTipsVersionKey);
    {
        MCAppDelegate delegate;
        delegate.setQuitHandler([] {});
        delegate.showWindowsAfterLaunch();
        ASSERT_NE(delegate.tipsController(), nullptr);
        // Toggling an open palette closes it; its controller is released after the current event,
        // so the test waits for it to become null.
        delegate.showHideTipsPalette();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return delegate.tipsController() == nullptr; }));
        // Closing the palette stores the tips version it showed; the test expects 1.
        EXPECT_EQ(standardDefaults().integerForKey(kMCLastShownTipsVersionKey), 1);
        // The second toggle reopens the palette and the third closes it again before the scope
        // ends.
        delegate.showHideTipsPalette();
        EXPECT_NE(delegate.tipsController(), nullptr);
        delegate.showHideTipsPalette();
    }
    MCAppDelegate later;
    later.setQuitHandler([] {});
    later.showWindowsAfterLaunch();
    // Once the version is recorded, launching no longer opens the palette.
    EXPECT_EQ(later.tipsController(), nullptr);
}

// Photos a recovery puts back while the program runs are reported once the window is up: how
// many, and each that had to take another name.
TEST_F(AppDelegateFixture, PhotosPutBackByARecoveryAreReported)
{
    QList<MCAlertRequest> alerts;
    // Each alert is captured and given a default answer, so no alert waits for a user.
    MCPromptLayer::setAlertResponder([&](const MCAlertRequest &request) {
        alerts << request;
        return MCAlertAnswer{};
    });
    // Getting the manager here runs its first recovery now, so the journal entries made below are
    // found only by the later explicit call.
    MCFileManager &manager = MCFileManager::defaultManager(); // its first recovery is done
    const QString folder = testsupport::makeTemporaryFolder("putback");
    MCSetAsideJournal &journal = MCSetAsideJournal::sharedJournal();
    // The child exits at once and is reaped, so its pid names a process that no longer runs; the
    // entries below carry that pid with a start time of 0.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    QList<MCSetAsideJournal::Entry> entries;
    // For each name, an empty photo is created and then renamed to its waiting path, leaving a
    // half-done rename on disk.
    for (const char *name : {"a", "b"}) {
        const QString original = folder + "/" + name + ".jpg";
        QFile file(original);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        MCSetAsideJournal::Entry entry = MCSetAsideJournal::entryForSetAside(original, folder + "/" + name + " (moving).jpg");
        entry.processIdentifier = ended;
        entry.processStartTime = 0;
        ASSERT_TRUE(QFile::rename(entry.originalPath, entry.waitingPath));
        entries << entry;
    }
    // Recreating b.jpg occupies b's original path, so recovery has to put b back under another
    // name, which the checks expect to be b 2.jpg.
    QFile taken(folder + "/b.jpg"); // b's name went to another photo meanwhile
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // Recording and then releasing the waiting paths leaves journal entries whose owner is the
    // ended child.
    ASSERT_TRUE(journal.record(entries));
    journal.release({entries[0].waitingPath, entries[1].waitingPath});

    MCAppDelegate delegate;
    delegate.setQuitHandler([] {});
    // The delegate is launched first because recovered photos are reported only once the window is
    // up.
    delegate.applicationDidFinishLaunching();
    manager.recoverSetAsideFiles(); // as when the window becomes active
    // A few event-loop passes give the delegate time to pick up the recovery result and raise its
    // alert.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // The responder captures local variables by reference, so it is removed before they go out of
    // scope.
    MCPromptLayer::setAlertResponder(nullptr);

    // One alert covers both photos; its informative text names only the photo that had to take
    // another name.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].messageText, "2 photos that were being renamed when Quillon X stopped were put back.");
    EXPECT_EQ(alerts[0].informativeText, "“b.jpg” is now “b 2.jpg”: its name had been taken.");
    EXPECT_TRUE(QFileInfo::exists(folder + "/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/b 2.jpg"));
    // The delegate must already have taken the recovered list, leaving nothing to report a second
    // time.
    EXPECT_TRUE(manager.takeRecoveredSetAsideFiles().isEmpty());
}

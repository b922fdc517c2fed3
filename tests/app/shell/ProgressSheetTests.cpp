// The progress sheet of a file operation, driven by real operations whose items are let through
// one at a time.
#include "app/model/MCFile.h"
#include "app/shell/MCFileOperationProgressWindowController.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <optional>

namespace {

// An operation in place whose items each wait for a permit (none needed when `gated` is false).
class SteppedOperation : public MCFileOperation
{
public:
    // With `gated` false, processItem never touches the semaphore, so every item ends at once and
    // the operation runs to completion without the test releasing anything.
    explicit SteppedOperation(bool gated) : m_gated(gated) {}
    // A default QSemaphore starts with zero permits, so the first gated item blocks its worker
    // thread until the test releases one.
    QSemaphore permits;

    void release(int items = 1) { permits.release(items); }

protected:
    bool hasDestinations() const override { return false; }
    // Each gated item takes one permit before reporting success. Items therefore end in order, one
    // per released permit: after release(2) on ten items, items 1 and 2 end and item 3 waits.
    bool processItem(MCFileOperationContext &, qsizetype, QString &, MCError *) override
    {
        if (m_gated)
            permits.acquire();
        return true;
    }

private:
    bool m_gated;
};

// Filled in by the completion handler: `cancelled` stays empty and `processed` stays -1 until the
// operation has finished, which lets tests tell whether completion has run yet.
struct Run {
    std::shared_ptr<SteppedOperation> operation;
    std::optional<bool> cancelled;
    qsizetype processed = -1;
};

// An operation over `count` photos under /photos/shoot, reporting every item.
std::shared_ptr<Run> makeRun(int count, bool gated)
{
    auto run = std::make_shared<Run>();
    run->operation = std::make_shared<SteppedOperation>(gated);
    MCFileList files;
    for (int i = 0; i < count; ++i) {
        // IDs start at 1000 so each file is distinct. Names count from 1, so the item at index i
        // is shown as IMG_{i+1}.jpg.
        auto file = MCFile::fileWithID(quint64(1000 + i));
        file->setFilePath(QStringLiteral("/photos/shoot/IMG_%1.jpg").arg(i + 1));
        file->setFileName(QStringLiteral("IMG_%1.jpg").arg(i + 1));
        files << file;
    }
    run->operation->setAllItems(files);
    run->operation->setProgressTimeInterval(0);
    // The handler is stored in the operation, which the Run owns. Capturing the Run strongly would
    // make a cycle that keeps both alive. Once the Run is gone, lock() fails and a late completion
    // writes nothing.
    std::weak_ptr<Run> weak = run;
    run->operation->setCompletionHandler(
        [weak](MCFileOperation &, bool cancelled, const MCFileList &processed, const std::optional<QStringList> &) {
            if (auto r = weak.lock()) {
                r->cancelled = cancelled;
                r->processed = processed.size();
            }
        });
    return run;
}

// Members are destroyed in reverse order: queue, then sheet, then host, and all of them only after
// the destructor body below has drained the queue.
struct SheetFixture {
    QWidget host;
    MCFileOperationProgressWindowController sheet;
    MCOperationQueue queue;
    SheetFixture()
    {
        host.resize(800, 600);
        host.show();
        // Only one operation runs at a time, so an operation queued later starts only once the
        // earlier one has ended.
        queue.setMaxConcurrentOperationCount(1);
    }
    ~SheetFixture()
    {
        // A cancelled gated item is still blocked in acquire(). Releasing 1000 permits, more than
        // any run here has items, wakes it; without that, waitUntilAllOperationsAreFinished would
        // hang.
        queue.cancelAllOperations();
        for (const auto &operation : queue.operations())
            if (auto stepped = std::dynamic_pointer_cast<SteppedOperation>(operation))
                stepped->release(1000);
        queue.waitUntilAllOperationsAreFinished();
    }
    // The sheet is begun before the operation is queued, so it is already the operation's delegate
    // when the first item starts.
    void start(const std::shared_ptr<Run> &run, const QString &stage = QStringLiteral("Copying files"))
    {
        sheet.stageLabel()->setText(stage);
        sheet.beginSheetForHostWindow(&host, run->operation);
        queue.addOperation(run->operation);
    }
    // The bar moves toward targetProgress over several event-loop turns rather than jumping there,
    // so a single read right after a report can lag. This polls until the bar arrives or
    // processEventsUntil gives up, and returns false in that case.
    bool barAt(int value)
    {
        return testsupport::processEventsUntil([&] { return sheet.progressIndicator()->value() == value; });
    }
};

} // namespace

TEST(ProgressSheet, OneFileShowsMaximumOneAndClosesWhenDone)
{
    SheetFixture f;
    auto run = makeRun(1, true);
    f.start(run);
    ASSERT_TRUE(f.sheet.isSheet());
    EXPECT_EQ(f.sheet.sheetParent(), &f.host);
    EXPECT_EQ(f.sheet.window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(f.sheet.progressIndicator()->minimum(), 0);
    EXPECT_EQ(f.sheet.progressIndicator()->maximum(), 1);
    EXPECT_EQ(f.sheet.progressIndicator()->value(), 0);
    EXPECT_EQ(f.sheet.stageLabel()->text(), "Copying files");
    EXPECT_EQ(f.sheet.fileOperation(), run->operation);
    EXPECT_EQ(run->operation->delegate(), &f.sheet);

    // The file's name (not its path) appears while it is worked on.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !f.sheet.fileLabel()->text().isEmpty(); }));
    EXPECT_EQ(f.sheet.fileLabel()->text(), "IMG_1.jpg");
    // The target counts the item being worked on, not the items already finished: it is 1.0 during
    // item 1, and 3.0 during item 3 below.
    EXPECT_EQ(f.sheet.targetProgress(), 1.0);
    EXPECT_TRUE(f.barAt(1)) << "the bar glides to the item count";

    // The one permit lets the item end. Completion then closes the sheet and detaches it from the
    // operation.
    run->operation->release();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !f.sheet.isShown(); }));
    EXPECT_EQ(run->cancelled, false);
    EXPECT_EQ(run->processed, 1);
    EXPECT_EQ(f.sheet.fileOperation(), nullptr);
    EXPECT_EQ(run->operation->delegate(), nullptr);
    EXPECT_FALSE(f.sheet.window()->isVisible());
}

TEST(ProgressSheet, StopDuringTheThirdOfTenClosesAtOnceAndTheOperationReportsCancellation)
{
    SheetFixture f;
    auto run = makeRun(10, true);
    f.start(run);
    // Two permits end items 1 and 2; item 3 then blocks, with its name on the label.
    run->operation->release(2);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return f.sheet.fileLabel()->text() == "IMG_3.jpg"; }));
    EXPECT_EQ(f.sheet.targetProgress(), 3.0);

    // Stop acts synchronously: it cancels, hides the sheet and drops the delegate, all while item
    // 3 still holds the worker thread.
    f.sheet.stopButton()->click();
    EXPECT_FALSE(f.sheet.isShown()) << "the sheet closes before the item ends";
    EXPECT_FALSE(f.sheet.window()->isVisible());
    EXPECT_TRUE(run->operation->isCancelled());
    EXPECT_EQ(run->operation->delegate(), nullptr);
    EXPECT_FALSE(run->cancelled) << "the current item is still being worked on";

    // Only once the blocked item ends does the operation notice the cancellation. It completes
    // with 3 processed, and items 4 to 10 never run.
    run->operation->release(); // the third item ends
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return run->cancelled.has_value(); }));
    EXPECT_EQ(run->cancelled, true);
    EXPECT_EQ(run->processed, 3);
    EXPECT_FALSE(f.sheet.isShown());
}

TEST(ProgressSheet, EscapeStopsToo)
{
    SheetFixture f;
    auto run = makeRun(4, true);
    f.start(run);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key press goes straight to the dialog, with the same result as the Stop button.
    QCoreApplication::sendEvent(f.sheet.window(), &escape);
    EXPECT_FALSE(f.sheet.isShown());
    EXPECT_TRUE(run->operation->isCancelled());
    run->operation->release(4);
}

TEST(ProgressSheet, TheNextOperationReusesTheSheetFromZero)
{
    SheetFixture f;
    // Ungated, so all 3 items end without permits. The label keeps the last item's name after the
    // sheet closes.
    auto first = makeRun(3, false);
    f.start(first);
    QDialog *window = f.sheet.window();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return first->cancelled.has_value() && !f.sheet.isShown(); }));
    EXPECT_EQ(f.sheet.fileLabel()->text(), "IMG_3.jpg");

    auto second = makeRun(5, true);
    // Beginning again reuses the same dialog but resets it to the new run: the maximum becomes 5,
    // value and target go back to 0, and the label is cleared.
    f.start(second, QStringLiteral("Moving files"));
    EXPECT_TRUE(f.sheet.isSheet());
    EXPECT_EQ(f.sheet.window(), window);
    EXPECT_EQ(f.sheet.progressIndicator()->maximum(), 5);
    EXPECT_EQ(f.sheet.progressIndicator()->value(), 0);
    EXPECT_EQ(f.sheet.targetProgress(), 0.0);
    EXPECT_TRUE(f.sheet.fileLabel()->text().isEmpty());
    EXPECT_EQ(f.sheet.stageLabel()->text(), "Moving files");
    second->operation->release(5);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return second->cancelled.has_value() && !f.sheet.isShown(); }));
    EXPECT_EQ(second->cancelled, false);
}

TEST(ProgressSheet, NothingToDoShowsNothingAndOtherOperationsAreIgnored)
{
    SheetFixture f;
    auto empty = makeRun(0, false);
    // With zero items, beginning shows nothing and never becomes the operation's delegate.
    f.sheet.beginSheetForHostWindow(&f.host, empty->operation);
    EXPECT_FALSE(f.sheet.isShown());
    EXPECT_EQ(f.sheet.fileOperation(), nullptr);
    EXPECT_EQ(empty->operation->delegate(), nullptr);

    auto shown = makeRun(2, true);
    f.start(shown);
    auto other = makeRun(2, true);
    auto stranger = MCFile::fileWithID(9);
    stranger->setFilePath("/elsewhere/other.jpg");
    // Reports from an operation other than the one shown, and reports with a null file, leave the
    // label untouched. A finish from that other operation does not close the sheet.
    f.sheet.fileOperationWillProcessFile(*other->operation, stranger);
    EXPECT_TRUE(f.sheet.fileLabel()->text().isEmpty());
    f.sheet.fileOperationWillProcessFile(*shown->operation, nullptr);
    EXPECT_TRUE(f.sheet.fileLabel()->text().isEmpty());
    f.sheet.fileOperationDidFinish(*other->operation);
    EXPECT_TRUE(f.sheet.isShown());
    shown->operation->release(2);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !f.sheet.isShown(); }));
}

TEST(ProgressSheet, ACompletionThatClosesTheSheetFirstLeavesTheFinishNothingToDo)
{
    SheetFixture f;
    auto run = makeRun(1, false);
    int handlers = 0;
    // This handler replaces the one makeRun installed, so run->cancelled is never set here;
    // `handlers` counts completions instead.
    run->operation->setCompletionHandler([&](MCFileOperation &, bool, const MCFileList &, const std::optional<QStringList> &) {
        // A message is about to be shown: the sheet goes first.
        EXPECT_TRUE(f.sheet.isShown());
        // The handler closes the sheet itself while it is still shown. The sheet's own finish
        // step, run after this, must then find nothing left to close.
        f.sheet.defaultButtonClick();
        ++handlers;
    });
    f.start(run);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return handlers == 1; }));
    // One more event turn, so any finish work queued after the handler runs before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.sheet.isShown());
}

TEST(ProgressSheet, ReleasingTheControllerCancelsTheOperationShown)
{
    QWidget host;
    host.show();
    auto run = makeRun(3, true);
    MCOperationQueue queue;
    {
        // The controller is destroyed at the end of this scope while its operation is still queued
        // and blocked.
        MCFileOperationProgressWindowController sheet;
        sheet.beginSheetForHostWindow(&host, run->operation);
        queue.addOperation(run->operation);
    }
    EXPECT_TRUE(run->operation->isCancelled());
    EXPECT_EQ(run->operation->delegate(), nullptr);
    // The gated items still wait for permits, so they are released here; completion then reports
    // the cancellation the destructor made.
    run->operation->release(3);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return run->cancelled.has_value(); }));
    EXPECT_EQ(run->cancelled, true);
    // There is no fixture here to drain the queue, so the test waits for it itself.
    queue.waitUntilAllOperationsAreFinished();
}

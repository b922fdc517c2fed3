// The stage table shared by the Convert and Edit Metadata screens: drop destinations and row
// geometry, adding with the uniqueness alert, moving and Alt-copying rows, the panel cache by
// stage identity, the cells' reset and close, row heights that follow the stages, notices and
// undo.
#include "app/dialogs/MCConvertOptionsScreen.h"
#include "app/dialogs/MCStageTableController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/panels/MCStagePanels.h"
#include "app/panels/MCStageTableCellView.h"
#include "app/stages/MCConvertGamma.h"
#include "app/stages/MCConvertScale.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/panels/StagePanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
// Mouse events through the window, as the window system delivers them (the widget under the
// press keeps the moves and the release).
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 kGamma = 9;
constexpr qint64 kScale = 5;
constexpr qint64 kRotate = 33;
constexpr qint64 kSharpness = 13;
constexpr qint64 kConvertToProfile = 8; // may occur once
constexpr qint64 kEditAddKeywords = 0;
constexpr qint64 kEditSetGPS = 7; // may occur once

QList<qint64> ids(const MCStageTableAdapter &adapter)
{
    QList<qint64> list;
    for (qint64 i = 0; i < adapter.numberOfStages(); ++i)
        list.append(adapter.stageAtIndex(i)->stageID());
    return list;
}

// Records what the screen hears and answers every alert with OK.
struct Screen : MCStageTableDelegate
{
    QStringList alerts;
    QStringList values;
    int didChange = 0;
    MCScopedAlertResponder responder{[this](const MCAlertRequest &request) {
        alerts << request.messageText + " | " + request.informativeText + " | " + request.buttonTitles.join(',');
        return MCAlertAnswer{};
    }};
    void stageTableStageValueDidChange(MCStageTableController *, MCConvertStage &, const QString &key) override
    {
        values << key;
    }
    void stageTableStagesDidChange(MCStageTableController *) override { ++didChange; }
};

// A conversion table over a converter of its own, shown in a window of 360 by 600.
struct ConvertTable
{
    MCUserDefaults defaults{testsupport::makeTemporaryFolder() + "/defaults.plist"};
    MCBitmapConverter converter{&defaults};
    Screen screen;
    std::unique_ptr<MCStageTableController> table;
    QWidget window;

    explicit ConvertTable(const QList<qint64> &stageIDs = {})
    {
        MCRegisterStagePanels();
        for (qint64 id : stageIDs)
            converter.addStage(MCConvertStage::convertStageWithID(id));
        converter.undoManager()->removeAllActions();
        table = std::make_unique<MCStageTableController>(MCStageTableAdapter::forConverter(converter), &screen);
        table->tableView()->setParent(&window);
        table->tableView()->resize(360, 600);
        window.resize(360, 600);
        window.show();
        table->startObserving();
    }
    MCStageTableAdapter &adapter() { return table->adapter(); }
    bool drop(const MCIndexSet &rows, qint64 dropRow, bool copy)
    {
        return table->acceptDrop(*table->newMimeDataForRows(rows), dropRow, copy);
    }
};

} // namespace

TEST(StageTableGeometry, RowTopsAndTheDropRowOfAPoint)
{
    const QList<double> heights{23, 100, 50};
    EXPECT_EQ(MCStageTableRowTops(heights), (QList<double>{0, 23, 123, 173}));
    EXPECT_EQ(MCStageTableRowTops({}), QList<double>{0});
    struct Case
    {
        double y;
        qint64 row;
    } cases[] = {{-5, 0}, {0, 0}, {11, 0}, {12, 1}, {72, 1}, {73, 2}, {147, 2}, {148, 3}, {500, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(MCStageTableDropRowForY(heights, c.y), c.row) << c.y;
    EXPECT_EQ(MCStageTableDropRowForY({}, 10), 0);
}

TEST(StageTable, AddsStagesByIDAndRefusesASecondUniqueOneWithTheAlert)
{
    ConvertTable t;
    EXPECT_TRUE(t.table->addStageWithID(kGamma));
    EXPECT_TRUE(t.table->addStageWithID(kGamma)); // not unique: twice is fine
    EXPECT_TRUE(t.table->addStageWithID(kConvertToProfile));
    EXPECT_TRUE(t.screen.alerts.isEmpty());
    for (qint64 unknown : {qint64(4), qint64(-1), qint64(99999)})
        EXPECT_FALSE(t.table->addStageWithID(unknown)) << unknown;
    EXPECT_TRUE(t.screen.alerts.isEmpty());

    EXPECT_FALSE(t.table->addStageWithID(kConvertToProfile));
    ASSERT_EQ(t.screen.alerts.size(), 1);
    EXPECT_EQ(t.screen.alerts[0], "“Convert to Profile” is already added. | This action can be added just once. | OK");
    EXPECT_EQ(ids(t.adapter()), (QList<qint64>{kGamma, kGamma, kConvertToProfile}));
    // The table shows a row per stage.
    EXPECT_EQ(t.table->tableView()->numberOfRows(), 3);
}

TEST(StageTable, AddStageMenuListsTheGroupsEntriesAndAddsTheChosenStage)
{
    ConvertTable t;
    QMenu menu;
    t.table->fillAddStageMenu(&menu, {{"", {kGamma}}, {"Size", {kScale, 4 /* no class */, kRotate}}, {"Empty", {4}}},
                              [&](qint64 id) { t.table->addStageWithID(id); });
    const QList<QAction *> entries = menu.actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), "Gamma");
    ASSERT_TRUE(entries[1]->menu());
    EXPECT_EQ(entries[1]->text(), "Size");
    ASSERT_EQ(entries[1]->menu()->actions().size(), 2);
    EXPECT_EQ(entries[1]->menu()->actions()[0]->text(), "Scale");
    // A name with "&" shows it, rather than taking it for a keyboard mnemonic.
    EXPECT_EQ(entries[1]->menu()->actions()[1]->iconText(), "Rotate & Flip");
    EXPECT_FALSE(entries[2]->isVisible()); // a group without entries is not offered
    entries[1]->menu()->actions()[0]->trigger();
    entries[0]->trigger();
    EXPECT_EQ(ids(t.adapter()), (QList<qint64>{kScale, kGamma}));
}

TEST(StageTable, DraggedRowsMoveAndAltCopiesTheFirstDraggedStageOnce)
{
    ConvertTable t({kGamma, kScale, kSharpness, kConvertToProfile, kGamma});
    const QList<MCConvertStageRef> before = t.converter.allStages();

    // Rows 0 and 1 dropped below row 3 become rows 2 and 3; the same objects move.
    EXPECT_TRUE(t.drop({0, 1}, 4, false));
    EXPECT_EQ(t.converter.allStages(), (QList<MCConvertStageRef>{before[2], before[3], before[0], before[1], before[4]}));
    t.converter.undoManager()->undo();
    EXPECT_EQ(t.converter.allStages(), before);

    // Alt-dragging rows 2 and 3 inserts one copy of stage 2 at the drop row.
    EXPECT_TRUE(t.drop({2, 3}, 1, true));
    ASSERT_EQ(t.converter.numberOfStages(), 6);
    const MCConvertStageRef copy = t.converter.stageAtIndex(1);
    EXPECT_NE(copy, before[2]);
    EXPECT_NE(copy->uuid(), before[2]->uuid());
    EXPECT_TRUE(copy->isEqual(*before[2]));
    EXPECT_EQ(t.converter.stageAtIndex(3), before[2]);
    t.converter.undoManager()->undo();
    EXPECT_EQ(t.converter.allStages(), before);

    // A copy of a stage that may occur once is refused with the alert.
    EXPECT_TRUE(t.drop({3}, 0, true));
    EXPECT_EQ(t.screen.alerts.size(), 1);
    EXPECT_EQ(t.converter.allStages(), before);

    // Data without the drag type, or rows out of range, are refused.
    QMimeData foreign;
    foreign.setText("2");
    EXPECT_FALSE(t.table->acceptDrop(foreign, 0, false));
    EXPECT_FALSE(t.drop({7}, 0, false));
    EXPECT_FALSE(t.drop({0}, 9, false));
    EXPECT_EQ(t.converter.allStages(), before);
    // A drop of the right data from another source (here: none) is refused by the view.
    {
        std::unique_ptr<QMimeData> data = t.table->newMimeDataForRows({0});
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.table->tableView()->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    EXPECT_EQ(t.converter.allStages(), before);
    // The edit-metadata table's type is not the conversion table's.
    MCMetadataConverter metadata;
    MCStageTableController other(MCStageTableAdapter::forConverter(metadata), nullptr);
    EXPECT_FALSE(other.rowsFromMimeData(*t.table->newMimeDataForRows({0})));
}

TEST(StageTable, ARowDraggedByItsHeaderWithTheMouseMovesAndAltCopies)
{
    ConvertTable t({kGamma, kScale, kSharpness, kRotate});
    const QList<MCConvertStageRef> before = t.converter.allStages();
    for (const MCConvertStageRef &stage : before)
        stage->setExpanded(false); // all rows in sight
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !t.table->tableView()->isAnimating(); }));
    MCStageTableView *view = t.table->tableView();
    const auto A = before[0], B = before[1], C = before[2], D = before[3];

    enum class Grip { Title, Blank, Button };
    enum class End { Release, ReleaseOutside, Escape };
    struct Case
    {
        const char *what;
        qint64 row;
        Grip grip;
        qint64 dropRow; // the row the pointer ends in the upper half of (the count: below the last)
        Qt::KeyboardModifiers modifiers;
        End end;
        QList<MCConvertStageRef> expected; // empty: a copy of `row`'s stage at `dropRow`
    };
    const Case cases[] = {
        {"title, down below a row", 0, Grip::Title, 3, Qt::NoModifier, End::Release, {B, C, A, D}},
        {"blank part, up to the top", 3, Grip::Blank, 0, Qt::NoModifier, End::Release, {D, A, B, C}},
        {"title, below the last row", 1, Grip::Title, 4, Qt::NoModifier, End::Release, {A, C, D, B}},
        {"Alt at the release copies", 2, Grip::Title, 0, Qt::AltModifier, End::Release, {}},
        {"released outside the table", 0, Grip::Title, 3, Qt::NoModifier, End::ReleaseOutside, {A, B, C, D}},
        {"Escape gives up", 0, Grip::Title, 3, Qt::NoModifier, End::Escape, {A, B, C, D}},
        {"a header button is no grip", 0, Grip::Button, 3, Qt::NoModifier, End::Release, {A, B, C, D}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MCStageTableCellView *cell = view->cellAtRow(c.row);
        ASSERT_TRUE(cell);
        QWidget *header = cell->headerView();
        QWidget *grip = c.grip == Grip::Title ? static_cast<QWidget *>(cell->titleTextField()) : header;
        QPoint press = c.grip == Grip::Title ? cell->titleTextField()->rect().center() : QPoint(2, header->height() / 2);
        if (c.grip == Grip::Button) {
            grip = header->childAt(header->width() - 10, header->height() / 2); // the close button
            ASSERT_TRUE(qobject_cast<QAbstractButton *>(grip));
            press = grip->rect().center();
        }
        QWidget *under = header->childAt(grip->mapTo(header, press));
        ASSERT_EQ(under ? under : header, grip);
        // The pointer's way in the viewport: from the press, in steps, to the upper half of the
        // drop row (or under the last row), or out above the table.
        const QList<double> heights = [&] {
            QList<double> list;
            for (qint64 i = 0; i < view->numberOfRows(); ++i)
                list << view->shownHeightOfRow(i);
            return list;
        }();
        const QList<double> tops = MCStageTableRowTops(heights);
        const QPoint start = grip->mapTo(view->viewport(), press);
        const int y = c.end == End::ReleaseOutside ? -30 : int(tops[qsizetype(c.dropRow)]) + 3;
        const QPoint target(start.x(), y);
        const auto inGrip = [&](QPoint viewportPoint) { return grip->mapFrom(view->viewport(), viewportPoint); };

        // Every event goes through the window, as the system delivers it: the window picks the
        // widget under the pointer and keeps the one pressed for the moves and the release.
        QWindow *window = view->window()->windowHandle();
        ASSERT_TRUE(window);
        const auto inWindow = [&](QPoint gripPoint) { return grip->mapTo(view->window(), gripPoint); };
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow(press));
        // Within the drag distance nothing happens yet.
        QTest::mouseMove(window, inWindow(press + QPoint(0, 1)));
        EXPECT_EQ(view->draggedRow(), -1);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(window, inWindow(inGrip(start + (target - start) * step / 6)));
        if (c.grip == Grip::Button) {
            EXPECT_EQ(view->draggedRow(), -1);
            EXPECT_FALSE(view->dragImage());
        } else {
            // While held: the header's image follows the pointer, the line shows the landing.
            EXPECT_EQ(view->draggedRow(), c.row);
            ASSERT_TRUE(view->dragImage());
            EXPECT_TRUE(view->dragImage()->isVisible());
            EXPECT_NEAR(view->dragImage()->geometry().top(), target.y() - grip->mapTo(header, press).y(), 1);
            EXPECT_EQ(view->dropRow(), c.end == End::ReleaseOutside ? -1 : c.dropRow);
        }
        if (c.end == End::Escape)
            QTest::keyClick(view->window(), Qt::Key_Escape);
        QTest::mouseRelease(window, Qt::LeftButton, c.modifiers, inWindow(inGrip(target)));
        EXPECT_EQ(view->draggedRow(), -1);
        EXPECT_FALSE(view->dragImage());
        EXPECT_EQ(view->dropRow(), -1);
        if (c.expected.isEmpty()) {
            ASSERT_EQ(t.converter.numberOfStages(), before.size() + 1);
            const MCConvertStageRef copy = t.converter.stageAtIndex(c.dropRow);
            EXPECT_NE(copy, before[size_t(c.row)]);
            EXPECT_TRUE(copy->isEqual(*before[size_t(c.row)]));
            EXPECT_EQ(t.converter.stageAtIndex(c.row + 1), before[size_t(c.row)]);
        } else {
            EXPECT_EQ(t.converter.allStages(), c.expected);
        }
        EXPECT_EQ(view->numberOfRows(), t.converter.numberOfStages());
        // One undo step puts the list back.
        if (t.converter.undoManager()->canUndo())
            t.converter.undoManager()->undo();
        EXPECT_FALSE(t.converter.undoManager()->canUndo());
        EXPECT_EQ(t.converter.allStages(), before);
        for (const MCConvertStageRef &stage : before)
            EXPECT_TRUE(stage->isActive());
    }
}

TEST(StageTable, ARowDragGivenUpByAMoveWithNoButtonHeldLeavesNothingBehind)
{
    // The release went elsewhere (another window took the pointer): the next move arrives with
    // no button held and ends the drag as given up.
    ConvertTable t({kGamma, kScale, kSharpness});
    const QList<MCConvertStageRef> before = t.converter.allStages();
    for (const MCConvertStageRef &stage : before)
        stage->setExpanded(false);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !t.table->tableView()->isAnimating(); }));
    MCStageTableView *view = t.table->tableView();
    MCStageTableCellView *cell = view->cellAtRow(0);
    ASSERT_TRUE(cell);
    QWidget *grip = cell->titleTextField();
    const QPoint press = grip->rect().center();
    const auto inWindow = [&](QPoint gripPoint) { return grip->mapTo(view->window(), gripPoint); };
    QWindow *window = view->window()->windowHandle();
    ASSERT_TRUE(window);

    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow(press));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, inWindow(press + QPoint(0, 10 * step)));
    ASSERT_EQ(view->draggedRow(), 0);
    ASSERT_TRUE(view->dragImage());
    ASSERT_TRUE(QApplication::overrideCursor());

    QTestPrivate::qtestMouseButtons = Qt::NoButton; // released over another window
    QTest::mouseMove(window, inWindow(press + QPoint(0, 45)));
    EXPECT_FALSE(view->dragImage());
    EXPECT_FALSE(view->viewport()->findChild<QWidget *>(QStringLiteral("stageDragImage")));
    EXPECT_EQ(view->draggedRow(), -1);
    EXPECT_EQ(view->dropRow(), -1);
    EXPECT_EQ(t.converter.allStages(), before);
    EXPECT_FALSE(QApplication::overrideCursor());
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TEST(StageTable, ARowDragLeavesACursorSetBeforeItInPlace)
{
    ConvertTable t({kGamma, kScale, kSharpness});
    for (const MCConvertStageRef &stage : t.converter.allStages())
        stage->setExpanded(false);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !t.table->tableView()->isAnimating(); }));
    MCStageTableView *view = t.table->tableView();
    QWidget *grip = view->cellAtRow(0)->titleTextField();
    const QPoint press = grip->rect().center();
    const auto inWindow = [&](QPoint gripPoint) { return grip->mapTo(view->window(), gripPoint); };
    QWindow *window = view->window()->windowHandle();
    ASSERT_TRUE(window);

    QApplication::setOverrideCursor(Qt::WaitCursor); // some other work's cursor
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow(press));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, inWindow(press + QPoint(0, 10 * step)));
    ASSERT_EQ(view->draggedRow(), 0);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_NE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow(press + QPoint(0, 40)));
    EXPECT_EQ(view->draggedRow(), -1);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_FALSE(QApplication::overrideCursor());
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TEST(StageTable, PanelsAreCachedByStageAndDroppedWhenTheirStageLeaves)
{
    ConvertTable t({kGamma, kScale});
    const MCConvertStageRef gamma = t.converter.stageAtIndex(0);
    MCStagePanelController *panel = t.table->viewControllerForStage(gamma);
    ASSERT_TRUE(panel);
    EXPECT_EQ(t.table->viewControllerForStage(gamma), panel);
    // The cell of row 0 shows that panel's view.
    ASSERT_TRUE(t.table->cellAtRow(0));
    EXPECT_TRUE(t.table->cellAtRow(0)->contentView()->isAncestorOf(panel->view()));

    // Moving keeps the panel (now in the cell of row 1).
    t.converter.moveStagesAtIndexes({0}, {1});
    QApplication::processEvents(); // ends the event's undo group
    EXPECT_EQ(t.table->viewControllerForStage(gamma), panel);
    EXPECT_TRUE(t.table->cellAtRow(1)->contentView()->isAncestorOf(panel->view()));

    // Closing the row removes the stage and drops its panel; undo brings the stage back with a
    // new panel.
    QPointer<MCStagePanelController> watched = panel;
    t.table->removeStageOfCell(t.table->cellAtRow(1));
    EXPECT_EQ(ids(t.adapter()), QList<qint64>{kScale});
    EXPECT_FALSE(t.table->hasCachedPanelForStage(*gamma));
    EXPECT_TRUE(watched.isNull());
    t.table->undo();
    EXPECT_EQ(t.converter.stageAtIndex(1), gamma);
    MCStagePanelController *again = t.table->viewControllerForStage(gamma);
    ASSERT_TRUE(again);
    EXPECT_TRUE(t.table->cellAtRow(1)->contentView()->isAncestorOf(again->view()));
    t.table->redo();
    EXPECT_EQ(t.converter.numberOfStages(), 1);
}

TEST(StageTable, ResetReturnsTheRowsStageToItsDefaults)
{
    ConvertTable t({kScale, kGamma});
    auto gamma = std::static_pointer_cast<MCConvertGamma>(t.converter.stageAtIndex(1));
    const double initial = gamma->valueForKey(MCConvertGamma::kGammaKey).toDouble();
    gamma->setValueForKey(MCConvertGamma::kGammaKey, initial + 0.5);
    t.table->resetStageOfCell(t.table->cellAtRow(1));
    EXPECT_DOUBLE_EQ(gamma->valueForKey(MCConvertGamma::kGammaKey).toDouble(), initial);
    EXPECT_EQ(t.converter.numberOfStages(), 2);
}

TEST(StageTable, RowHeightsFollowTheStagesExpandingAnimatesOtherKeysAtOnce)
{
    ConvertTable t({kGamma, kScale});
    MCStageTableView *view = t.table->tableView();
    const double expanded = t.table->heightOfRow(0);
    EXPECT_GT(expanded, MCStageTableCellView::kHeaderHeight);
    EXPECT_DOUBLE_EQ(view->shownHeightOfRow(0), expanded);

    // Collapsing animates down to the header.
    t.converter.stageAtIndex(0)->setExpanded(false);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_DOUBLE_EQ(t.table->heightOfRow(0), MCStageTableCellView::kHeaderHeight);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !view->isAnimating(); }));
    EXPECT_DOUBLE_EQ(view->shownHeightOfRow(0), MCStageTableCellView::kHeaderHeight);
    EXPECT_EQ(view->cellAtRow(0)->height(), int(MCStageTableCellView::kHeaderHeight));
    EXPECT_EQ(view->cellAtRow(1)->y(), int(MCStageTableCellView::kHeaderHeight));

    // Another key the panel's height depends on changes the row at once.
    auto scale = std::static_pointer_cast<MCConvertScale>(t.converter.stageAtIndex(1));
    const double before = view->shownHeightOfRow(1);
    scale->setScaleMode(scale->scaleMode() == 0 ? 1 : 0);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_DOUBLE_EQ(view->shownHeightOfRow(1), t.table->heightOfRow(1));
    scale->setScaleMode(scale->scaleMode() == 0 ? 1 : 0);
    EXPECT_DOUBLE_EQ(view->shownHeightOfRow(1), before);
    // Value keys reach the screen, the view-state key does not.
    EXPECT_TRUE(t.screen.values.contains(MCConvertScale::kScaleModeKey));
    EXPECT_FALSE(t.screen.values.contains(kMCConvertStageExpandedKey));
}

TEST(StageTable, NoticesReloadAndReachTheScreenOnlyWhileObserving)
{
    ConvertTable t({kGamma});
    t.table->addStageWithID(kScale);
    EXPECT_EQ(t.screen.didChange, 1);
    EXPECT_EQ(t.table->tableView()->numberOfRows(), 2);
    // A stage added through the converter is observed.
    t.converter.stageAtIndex(1)->setActive(false);
    EXPECT_TRUE(t.screen.values.contains(kMCConvertStageActiveKey));

    t.table->stopObserving();
    t.screen.values.clear();
    t.converter.stageAtIndex(0)->setActive(false);
    t.converter.addStage(MCConvertStage::convertStageWithID(kSharpness));
    EXPECT_TRUE(t.screen.values.isEmpty());
    EXPECT_EQ(t.screen.didChange, 1);
    // Observing again shows what changed meanwhile.
    t.table->startObserving();
    EXPECT_EQ(t.table->tableView()->numberOfRows(), 3);
}

TEST(StageTable, UndoAndRedoOfStageEditsThroughTheKeys)
{
    ConvertTable t({kGamma});
    t.table->installUndoActions(&t.window);
    auto gamma = t.converter.stageAtIndex(0);
    const QVariant initial = gamma->valueForKey(MCConvertGamma::kGammaKey);
    gamma->setValueForKey(MCConvertGamma::kGammaKey, initial.toDouble() + 1.0);
    t.converter.undoManager()->endUndoGrouping();
    QApplication::processEvents(); // closes the event's undo group
    t.table->addStageWithID(kScale);
    QApplication::processEvents();

    QList<QAction *> actions = t.window.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->shortcuts().contains(QKeySequence(QKeySequence::Undo)));
    actions[0]->trigger();
    EXPECT_EQ(t.converter.numberOfStages(), 1);
    actions[0]->trigger();
    EXPECT_EQ(gamma->valueForKey(MCConvertGamma::kGammaKey), initial);
    actions[1]->trigger();
    actions[1]->trigger();
    EXPECT_EQ(t.converter.numberOfStages(), 2);
    EXPECT_NE(gamma->valueForKey(MCConvertGamma::kGammaKey), initial);
}

TEST(StageTable, ServesTheEditMetadataListWithItsOwnCellsAndAlert)
{
    MCUserDefaults defaults(testsupport::makeTemporaryFolder() + "/defaults.plist");
    MCMetadataConverter converter(&defaults);
    Screen screen;
    MCRegisterStagePanels();
    MCStageTableController table(MCStageTableAdapter::forConverter(converter), &screen);
    table.startObserving();
    EXPECT_TRUE(table.addStageWithID(kEditAddKeywords));
    EXPECT_TRUE(table.addStageWithID(kEditSetGPS));
    EXPECT_FALSE(table.addStageWithID(kEditSetGPS));
    ASSERT_EQ(screen.alerts.size(), 1);
    EXPECT_TRUE(screen.alerts[0].startsWith("“Set GPS Location” is already added."));
    EXPECT_FALSE(table.addStageWithID(-1));
    EXPECT_EQ(ids(table.adapter()), (QList<qint64>{kEditAddKeywords, kEditSetGPS}));

    ASSERT_TRUE(qobject_cast<MCEditMetadataStageTableCellView *>(table.cellAtRow(0)));
    EXPECT_EQ(table.cellAtRow(0)->titleTextField()->text(), "Add Keywords");
    QApplication::processEvents(); // ends the event's undo group
    EXPECT_FALSE(table.adapter().animatesExpanding());
    // Its close action removes the stage; undo brings it back.
    static_cast<MCEditMetadataStageTableCellView *>(table.cellAtRow(0))->actionClose();
    EXPECT_EQ(ids(table.adapter()), QList<qint64>{kEditSetGPS});
    table.undo();
    EXPECT_EQ(ids(table.adapter()), (QList<qint64>{kEditAddKeywords, kEditSetGPS}));
    // Rows move as on the conversion table.
    EXPECT_TRUE(table.acceptDrop(*table.newMimeDataForRows({0}), 2, false));
    EXPECT_EQ(ids(table.adapter()), (QList<qint64>{kEditSetGPS, kEditAddKeywords}));
}

namespace {

// Changes the rows around `stage` (the last row, under two stages of the ID `filler`) in every
// way the table offers, each followed by its undo or redo, and checks after each that the
// stage's panel is still its own, shown in the stage's row, showing what it showed at first.
void checkPanelKeepsItsStage(MCStageTableController &table, MCUndoManager &undo, const MCConvertStageRef &stage,
                             qint64 filler)
{
    MCStageTableAdapter &adapter = table.adapter();
    QApplication::processEvents(); // the rows' set-up is no undo step of the user's
    undo.removeAllActions();
    MCStagePanelController *panel = table.viewControllerForStage(stage);
    ASSERT_TRUE(panel);
    const QPointer<QWidget> view = panel->view();
    const std::string shown = paneltest::controlStates(view).join('\n').toStdString();
    ASSERT_FALSE(shown.empty());
    const auto row = [&] { return adapter.indexOfStagePointer(stage.get()); };
    const auto closeRow = [&](qint64 index) {
        MCStageTableCellView *cell = table.cellAtRow(index);
        ASSERT_TRUE(cell);
        cell->closeButton()->click();
    };
    struct Step
    {
        const char *what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"close the row right above it", [&] { closeRow(row() - 1); }},
        {"undo the close", [&] { undo.undo(); }},
        {"redo the close", [&] { undo.redo(); }},
        {"undo it again", [&] { undo.undo(); }},
        {"close the first row", [&] { closeRow(0); }},
        {"undo that close", [&] { undo.undo(); }},
        {"Alt-drag a copy of the first row to the top", [&] { table.acceptDrop(*table.newMimeDataForRows({0}), 0, true); }},
        {"undo the copy", [&] { undo.undo(); }},
        {"redo the copy", [&] { undo.redo(); }},
        {"undo the copy again", [&] { undo.undo(); }},
        {"move the first row below it",
         [&] { table.acceptDrop(*table.newMimeDataForRows({0}), adapter.numberOfStages(), false); }},
        {"undo the move", [&] { undo.undo(); }},
        {"move its own row to the top", [&] { table.acceptDrop(*table.newMimeDataForRows(MCIndexSet(row())), 0, false); }},
        {"undo that move", [&] { undo.undo(); }},
        {"add a row below it", [&] { table.addStageWithID(filler); }},
        {"undo the addition", [&] { undo.undo(); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const auto list = [&] {
            QList<MCConvertStageRef> stages;
            for (qint64 i = 0; i < adapter.numberOfStages(); ++i)
                stages << adapter.stageAtIndex(i);
            return stages;
        };
        const QList<MCConvertStageRef> before = list();
        step.run();
        QApplication::processEvents(); // the event's undo step closes
        ASSERT_NE(list(), before) << "the step changed no row";
        ASSERT_NE(row(), MCNotFound);
        EXPECT_EQ(table.viewControllerForStage(stage), panel);
        ASSERT_FALSE(view.isNull()) << "the panel's view was deleted";
        EXPECT_EQ(panel->view(), view.data());
        MCStageTableCellView *cell = table.cellAtRow(row());
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->contentView()->isAncestorOf(view));
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(cell->titleTextField()->text().toStdString(), adapter.stageNameForID(stage->stageID()).toStdString());
        EXPECT_EQ(paneltest::controlStates(view).join('\n').toStdString(), shown);
        // No other row shows it.
        for (qint64 other = 0; other < adapter.numberOfStages(); ++other) {
            if (other == row())
                continue;
            EXPECT_FALSE(table.cellAtRow(other)->isAncestorOf(view)) << other;
        }
    }
    EXPECT_EQ(adapter.numberOfStages(), 3);
    EXPECT_EQ(row(), 2);
}

} // namespace

// Rows added, closed, copied and moved around a stage, and their undo and redo: the stage's
// panel stays the same panel in the stage's row and shows the same values, for every kind of
// panel of both tables (those with pop-ups, token fields and image wells above all: their
// contents are filled by the panel, not by bindings).
TEST(StageTable, EveryPanelShowsItsOwnStageWhateverHappensToTheRowsAroundIt)
{
    QList<qint64> convertIDs;
    for (const MCStageMenuGroup &group : MCConvertOptionsScreen::addStageMenuGroups())
        convertIDs << group.stageIDs;
    ASSERT_GE(convertIDs.size(), 44);
    for (qint64 id : convertIDs) {
        ConvertTable t({kGamma, kGamma, id});
        SCOPED_TRACE(t.converter.stageAtIndex(2)->stageName().toStdString());
        checkPanelKeepsItsStage(*t.table, *t.converter.undoManager(), t.converter.stageAtIndex(2), kGamma);
    }

    for (qint64 id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}) {
        MCUserDefaults defaults(testsupport::makeTemporaryFolder() + "/defaults.plist");
        MCMetadataConverter converter(&defaults);
        Screen screen;
        MCRegisterStagePanels();
        for (qint64 stageID : {kEditAddKeywords, kEditAddKeywords, id})
            converter.addStage(MCEditMetadataStage::editMetadataStageWithID(stageID));
        ASSERT_EQ(converter.numberOfStages(), 3);
        QWidget window;
        MCStageTableController table(MCStageTableAdapter::forConverter(converter), &screen);
        table.tableView()->setParent(&window);
        table.tableView()->resize(360, 900);
        window.resize(360, 900);
        window.show();
        table.startObserving();
        SCOPED_TRACE(table.adapter().stageNameForID(id).toStdString());
        checkPanelKeepsItsStage(table, *converter.undoManager(), converter.stageAtIndex(2), kEditAddKeywords);
    }
}

// Every change of the list through the table is one undo step with the name the Edit menu
// shows ("Undo Add Stage"); a drop that changes nothing names nothing.
TEST(StageTable, EachChangeIsAnUndoStepNamedForTheEditMenu)
{
    ConvertTable t({kScale, kGamma});
    MCUndoManager *undo = t.converter.undoManager().get();
    const auto gammaRow = [&] {
        for (qint64 i = 0; i < t.converter.numberOfStages(); ++i)
            if (t.converter.stageAtIndex(i)->stageID() == kGamma)
                return i;
        return qint64(-1);
    };
    struct Step
    {
        const char *name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"Add Stage", [&] { t.table->addStageWithID(kRotate); }},
        {"Move Stage", [&] { t.drop(MCIndexSet(0), 3, false); }},
        {"Move Stages", [&] { t.drop(MCIndexSet{0, 1}, 3, false); }},
        {"Copy Stage", [&] { t.drop(MCIndexSet(0), 0, true); }},
        {"Reset Stage",
         [&] {
             auto gamma = t.converter.stageAtIndex(gammaRow());
             gamma->setValueForKey(MCConvertGamma::kGammaKey, gamma->valueForKey(MCConvertGamma::kGammaKey).toDouble() + 0.5);
             QApplication::processEvents();
             t.table->resetStageOfCell(t.table->cellAtRow(gammaRow()));
         }},
        {"Remove Stage", [&] { t.table->removeStageOfCell(t.table->cellAtRow(0)); }},
        {"Remove Stage", [&] { t.drop(MCIndexSet(1), 1, false); }}, // onto its own place
    };
    for (const Step &step : steps) {
        step.run();
        QApplication::processEvents(); // the event's step closes
        EXPECT_EQ(undo->undoActionName(), step.name);
    }
    undo->undo();
    EXPECT_EQ(undo->redoActionName(), "Remove Stage");
    EXPECT_EQ(undo->undoActionName(), "Reset Stage");
}

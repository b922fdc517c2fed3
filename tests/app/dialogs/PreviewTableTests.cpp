// The preview table: its rules, selection across reloads, the context menu, removal,
// reordering by drag and thumbnails.
#include <QAbstractButton> // whole, for MCTableView.h
#include "app/dialogs/MCPreviewTableImages.h"
#include "app/dialogs/MCPreviewTableViewController.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/uikit/MCTableView.h"
#include "halvard/ui/MCMenuExtensions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

// A model of the rename layout that predicts nothing: "Old" is the name, "New" the name in
// capitals, and names beginning with "bad" carry the badge.
class ListModel : public MCPreviewTableViewModel
{
public:
    QString filePreviewColumnIdentifier() const override { return QStringLiteral("Old"); }
    // Only counts, so tests can see when the controller asks for a recalculation.
    void recalculateInfo() override { ++recalculations; }
    QString stringValueForFile(const MCFile &file, const QString &column) const override
    {
        if (column == QLatin1String("Old"))
            return file.fileName();
        // An empty newText falls back to the name in capitals, e.g. C.jpg becomes C.JPG.
        if (column == QLatin1String("New"))
            return newText.isEmpty() ? file.fileName().toUpper() : newText;
        return QString();
    }
    // Only the Icon column of a file whose name starts with bad gets the badge. The tooltip is
    // written only when a slot is given, so other rows leave it as the caller set it.
    QImage imageValueForFile(const MCFile &file, QString *tooltip, const QString &column) const override
    {
        if (column != QLatin1String("Icon") || !file.fileName().startsWith(QLatin1String("bad")))
            return QImage();
        if (tooltip)
            *tooltip = QStringLiteral("Not unique name");
        return MCPreviewTableImages::imageNamed(QStringLiteral("BadgeMissing"));
    }
    int recalculations = 0;
    QString newText; // when set, what the "New" column shows
};

// Counts each kind of delegate callback the controller makes.
class Recorder : public MCPreviewTableDelegate
{
public:
    void itemsDidChangeInController(MCPreviewTableViewController *) override { ++itemsChanged; }
    void selectionDidChangeInController(MCPreviewTableViewController *) override { ++selectionChanged; }
    void infoDidChangeInController(MCPreviewTableViewController *) override { ++infoChanged; }
    int itemsChanged = 0, selectionChanged = 0, infoChanged = 0;
};

QString names(const MCFileList &files)
{
    QString text;
    for (const auto &file : files)
        text += file->fileName().left(1);
    return text;
}

class PreviewTable : public ::testing::Test
{
protected:
    // Files A.jpg to F.jpg are named inside the temporary folder but never written, so every
    // thumbnail load fails. The model holds them before the controller is built, and reordering
    // and removal are on.
    explicit PreviewTable(int count = 6)
    {
        for (int i = 0; i < count; ++i)
            files << MCFileContainer::newFileWithURL(folder.filePath(QString(QChar('A' + i)) + ".jpg"));
        model->setItems(files);
        controller = std::make_unique<MCPreviewTableViewController>(QStringLiteral("MCRenameOptionsTablePreviewVC"),
                                                                    model, &recorder);
        controller->setReordering(true);
        controller->setCanRemove(true);
        controller->view()->resize(600, 300);
    }

    // Selects whole rows across every column and replaces any earlier selection, which reaches the
    // delegate as a user's selection would.
    void select(const MCIndexSet &rows)
    {
        QItemSelection selection;
        auto *itemModel = controller->previewTableView()->model();
        rows.forEachIndex([&](qint64 row) {
            selection.select(itemModel->index(int(row), 0), itemModel->index(int(row), itemModel->columnCount() - 1));
        });
        controller->previewTableView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    QTemporaryDir folder;
    MCFileList files;
    std::shared_ptr<ListModel> model = std::make_shared<ListModel>();
    Recorder recorder;
    // Declared last, so it is destroyed first, while the recorder it reports to still exists.
    std::unique_ptr<MCPreviewTableViewController> controller;
};

// Turns an index set into a list so EXPECT_EQ can compare and print it.
QList<qint64> list(const MCIndexSet &set) { return set.toList(); }

} // namespace

TEST(PreviewTableRules, ClickedRowsDropDestinationsAndTheRowAfterRemoval)
{
    using namespace MCPreviewTableRules;
    // A click inside the selection acts on the whole selection, and a click outside it only on
    // that row. No row means nothing; with no selection the clicked row alone counts.
    EXPECT_EQ(list(clickedIndexes(3, MCIndexSet{1, 2})), QList<qint64>({3}));
    EXPECT_EQ(list(clickedIndexes(2, MCIndexSet{1, 2})), QList<qint64>({1, 2}));
    EXPECT_EQ(list(clickedIndexes(-1, MCIndexSet{1, 2})), QList<qint64>());
    EXPECT_EQ(list(clickedIndexes(0, MCIndexSet())), QList<qint64>({0}));

    // Moved rows go above the drop row, and the destination is where they stand afterwards. {0, 1}
    // dropped at 4 leaves two rows above 4, so 2 and 3. {1, 4} at 3 has only row 1 above, so 2 and
    // 3 again. A drop past the end puts row 0 last, at 5.
    const struct
    {
        MCIndexSet source;
        qint64 drop;
        QList<qint64> destination;
    } drops[] = {
        {{0, 1}, 4, {2, 3}}, {{4, 5}, 0, {0, 1}}, {{1, 4}, 3, {2, 3}}, {{2}, 2, {2}}, {{0}, 6, {5}}, {{}, 3, {}},
    };
    for (const auto &d : drops)
        EXPECT_EQ(list(dropDestination(d.source, d.drop)), d.destination) << d.drop;

    // Each case equals the smaller of the first removed row and the last remaining row, or -1 when
    // nothing remains. Removing 3 and 4 with three left selects 2; removing row 1 with four left
    // selects 1.
    const struct
    {
        MCIndexSet removed;
        qint64 remaining, next;
    } removals[] = {
        {{1}, 4, 1}, {{3, 4}, 3, 2}, {{4}, 4, 3}, {{0, 1, 2}, 0, -1}, {{0}, 4, 0},
    };
    for (const auto &r : removals)
        EXPECT_EQ(rowToSelectAfterRemoving(r.removed, r.remaining), r.next) << r.remaining;
}

TEST(PreviewTableRules, AChangeLosesItsOldPartFirstThenItsNewPart)
{
    using MCPreviewTableRules::elidedChangeText;
    // Widths are measured with the application font, the same metrics the function is given.
    const QFontMetricsF metrics(QApplication::font());
    const auto width = [&](const QString &text) { return metrics.horizontalAdvance(text); };
    const QString ellipsis = QStringLiteral("\u2026");
    const QString oldName = QStringLiteral("IMG_20240612_183455_0001.CR2");
    const QString newName = QStringLiteral("Copenhagen harbour at dusk.jpg");
    const QString change = oldName + QStringLiteral(" \u2192 ") + newName;
    const QString tail = QStringLiteral(" \u2192 ") + newName;
    // The first case fits and comes back whole. The later budgets are built from measured widths
    // so each forces one more stage of cutting.
    const struct
    {
        QString text;
        double width;
        QString starts, ends; // what the result begins and ends with
        bool cut;             // whether an ellipsis was put in
    } cases[] = {
        {change, width(change), oldName, tail, false},
        // The old part keeps its start and end, the new part stays whole.
        {change, width(tail) + width(QStringLiteral("IMG_2\u2026.CR2")) + 2, QStringLiteral("IMG_"), tail, true},
        {change, width(tail) + width(ellipsis) + 1, ellipsis, tail, true},
        // No room for the new part whole: the old part is a lone ellipsis, the new part cut.
        {change, width(tail) - 4, ellipsis + QStringLiteral(" \u2192 Cop"), QStringLiteral(".jpg"), true},
        {newName, width(newName) - 10, QStringLiteral("Cop"), QStringLiteral(".jpg"), true},
        {QStringLiteral("cr2 \u2192 jpeg"), 200, QStringLiteral("cr2 \u2192 jpeg"), QStringLiteral("jpeg"), false},
    };
    // For any budget the result must begin and end as listed, hold an ellipsis only when cut, and
    // never exceed the width.
    for (const auto &c : cases) {
        const QString shown = elidedChangeText(c.text, metrics, c.width);
        EXPECT_TRUE(shown.startsWith(c.starts)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.ends)) << shown.toStdString();
        EXPECT_EQ(shown.contains(ellipsis), c.cut) << shown.toStdString();
        EXPECT_LE(width(shown), c.width) << shown.toStdString();
    }
}

TEST_F(PreviewTable, ANarrowNameColumnShowsTheNewNameWhole)
{
    // A change text too long for the narrow New column to show whole.
    model->newText = QStringLiteral("IMG_20240612_183455_0001.CR2 \u2192 Harbour.jpg");
    controller->reloadData();
    auto *table = controller->previewTableView();
    controller->view()->resize(24 + 170 + 150, 300); // the last column stretches to 150
    controller->view()->show();
    QApplication::processEvents();
    // displayedText gives the text as the delegate would draw it in the cell, so elision is
    // checked without reading pixels.
    auto *cells = dynamic_cast<MCPreviewTableCellDelegate *>(table->itemDelegate());
    ASSERT_NE(cells, nullptr);
    const QModelIndex index = table->model()->index(0, 2);
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.widget = table;
    // The option carries the cell's real rectangle and the table's font, so the width budget is
    // the column's own.
    option.rect = table->visualRect(index);
    option.font = table->font();
    // Column 2 is New: its old part is cut with an ellipsis, while the new part stays whole.
    const QString shown = cells->displayedText(option, index);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("IMG_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" \u2192 Harbour.jpg"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2026"))) << shown.toStdString();
}

TEST_F(PreviewTable, ShowsTheModelAndReloadsKeepingTheSelectionSilently)
{
    EXPECT_EQ(model->recalculations, 1); // asked once when the table was made
    auto *table = controller->previewTableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 6);
    // Three columns: the icon column, Old and New.
    EXPECT_EQ(table->model()->columnCount(), 3);
    EXPECT_EQ(table->model()->index(2, 1).data().toString(), "C.jpg");
    EXPECT_EQ(table->model()->index(2, 2).data().toString(), "C.JPG");
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), "New Name");

    select(MCIndexSet{1, 3});
    EXPECT_EQ(recorder.selectionChanged, 1);
    EXPECT_EQ(names(controller->selectedItems()), "BD");

    // A finished recalculation tells the delegate the info changed and keeps rows 1 and 3 selected
    // without a selection notice.
    model->postRecalculationDidFinish();
    EXPECT_EQ(recorder.infoChanged, 1);
    EXPECT_EQ(recorder.selectionChanged, 1);
    EXPECT_EQ(list(controller->selectedRowIndexes()), QList<qint64>({1, 3}));

    // Fewer rows after a reload: the rows that still exist stay selected.
    model->setItems(files.mid(0, 2));
    // Row 3 no longer exists and drops out; row 1 stays selected, still without a notice.
    controller->reloadData();
    EXPECT_EQ(list(controller->selectedRowIndexes()), QList<qint64>({1}));
    EXPECT_EQ(recorder.selectionChanged, 1);
}

TEST_F(PreviewTable, RightClickActsOnTheClickedRowOrTheSelectionAndBelowTheRowsOnNothing)
{
    select(MCIndexSet{1, 2});
    auto visibleTags = [&] {
        QList<int> tags;
        for (QAction *item : controller->menu()->actions())
            if (item->isVisible())
                tags << MCMenuExtensions::tag(item);
        return tags;
    };
    // Row 3 is outside the selection, so only D is clicked.
    controller->setClickedRow(3);
    EXPECT_EQ(names(controller->clickedItems()), "D");
    // The last two tags appear only while removal is allowed, as the case after
    // setCanRemove(false) shows.
    EXPECT_EQ(visibleTags(), QList<int>({200, 202, 201, 101, 100}));
    // Row 2 is inside the selection of rows 1 and 2, so the click covers both.
    controller->setClickedRow(2);
    EXPECT_EQ(names(controller->clickedItems()), "BC");
    EXPECT_EQ(controller->filePathsAtIndexes(controller->clickedItemIndexes()),
              QStringList({files[1]->filePath(), files[2]->filePath()}));
    EXPECT_EQ(controller->fileURLsAtIndexes(MCIndexSet(0)), QList<QUrl>({QUrl::fromLocalFile(files[0]->filePath())}));
    // A click below the rows clicks nothing and leaves no menu item visible.
    controller->setClickedRow(-1);
    EXPECT_TRUE(controller->clickedItems().isEmpty());
    EXPECT_EQ(visibleTags(), QList<int>());
    controller->setCanRemove(false);
    controller->setClickedRow(0);
    EXPECT_EQ(visibleTags(), QList<int>({200, 202, 201}));
    // Nothing clicked: the commands do nothing.
    controller->setClickedRow(-1);
    // With nothing clicked the remove command leaves all six items.
    controller->removeClickedFromList();
    EXPECT_EQ(model->items().size(), 6);
}

TEST_F(PreviewTable, RemovingSelectsTheNextRowTheLastRowOrNone)
{
    // With no selection only B is removed; C moves into row 1 and is selected. The removal adds
    // one recalculation to the one made at creation.
    controller->setClickedRow(1);
    controller->removeClickedFromList();
    EXPECT_EQ(names(model->items()), "ACDEF");
    EXPECT_EQ(names(controller->selectedItems()), "C");
    EXPECT_EQ(model->recalculations, 2);
    EXPECT_EQ(recorder.itemsChanged, 1);

    // A click inside the selection of E and F removes both; three rows remain, so the row to
    // select is the last one, D.
    select(MCIndexSet{3, 4});
    controller->setClickedRow(4);
    controller->removeClickedFromList();
    EXPECT_EQ(names(model->items()), "ACD");
    EXPECT_EQ(names(controller->selectedItems()), "D");
    EXPECT_EQ(controller->previewTableView()->model()->rowCount(), 3);

    // Removing everything leaves no row to select and an empty table; each of the three removals
    // notified the delegate once.
    select(MCIndexSet(MCRange{0, 3}));
    controller->setClickedRow(0);
    controller->removeClickedFromList();
    EXPECT_TRUE(model->items().isEmpty());
    EXPECT_TRUE(controller->selectedRowIndexes().isEmpty());
    EXPECT_EQ(controller->previewTableView()->model()->rowCount(), 0);
    EXPECT_EQ(recorder.itemsChanged, 3);
}

TEST_F(PreviewTable, DraggingRowsMovesThemAboveTheDropRowAndSelectsThem)
{
    // Dropping A and B at row 4 puts them at 2 and 3, selects them and updates the table's order.
    const std::unique_ptr<QMimeData> data = controller->writeRowsWithIndexes(MCIndexSet{0, 1});
    ASSERT_TRUE(data->hasFormat(kMCPhotoTableIndexDragType));
    ASSERT_TRUE(controller->acceptDrop(data.get(), 4));
    EXPECT_EQ(names(model->items()), "CDABEF");
    EXPECT_EQ(names(controller->allItems()), "CDABEF");
    EXPECT_EQ(list(controller->selectedRowIndexes()), QList<qint64>({2, 3}));
    EXPECT_EQ(recorder.itemsChanged, 1);
    EXPECT_EQ(controller->previewTableView()->model()->index(0, 1).data().toString(), "C.jpg");

    // Through the table: a drop onto row 1 lands above it.
    auto *itemModel = controller->previewTableView()->model();
    const std::unique_ptr<QMimeData> last = controller->writeRowsWithIndexes(MCIndexSet(5));
    // A drop onto an item comes with row -1 and that item as parent; the dropped row lands above
    // it, so F goes to index 1.
    ASSERT_TRUE(itemModel->canDropMimeData(last.get(), Qt::MoveAction, -1, -1, itemModel->index(1, 0)));
    ASSERT_TRUE(itemModel->dropMimeData(last.get(), Qt::MoveAction, -1, -1, itemModel->index(1, 0)));
    EXPECT_EQ(names(model->items()), "CFDABE");

    // Refused: no drag data, another table's rows, rows that do not exist.
    QMimeData plain;
    plain.setText(QStringLiteral("1"));
    EXPECT_FALSE(controller->acceptDrop(&plain, 2));
    EXPECT_FALSE(itemModel->canDropMimeData(&plain, Qt::MoveAction, 2, 0, QModelIndex()));
    // Same model and reordering on, yet its drag data is refused by this controller.
    MCPreviewTableViewController other(QStringLiteral("MCRenameOptionsTablePreviewVC"), model, nullptr);
    other.setReordering(true);
    EXPECT_FALSE(controller->acceptDrop(other.writeRowsWithIndexes(MCIndexSet(0)).get(), 2));
    // Row 9 does not exist among six rows.
    EXPECT_FALSE(controller->acceptDrop(controller->writeRowsWithIndexes(MCIndexSet(9)).get(), 2));
    EXPECT_EQ(names(model->items()), "CFDABE");
    // Only the two accepted drops notified the delegate.
    EXPECT_EQ(recorder.itemsChanged, 2);

    // A table that does not reorder takes no drop.
    controller->setReordering(false);
    EXPECT_FALSE(controller->acceptDrop(controller->writeRowsWithIndexes(MCIndexSet(0)).get(), 2));
}

TEST_F(PreviewTable, AFailedThumbnailIsCachedAsTheEmptyPhotoAndALateOneStillCached)
{
    auto *table = controller->previewTableView();
    // Drawing a row asks for its thumbnail; the files do not exist, so each load fails.
    EXPECT_EQ(table->model()->index(0, 1).data(Qt::DecorationRole).value<QImage>(),
              MCPreviewTableImages::imageNamed(QStringLiteral("EmptyPhotoLandscapeSmall")));
    // Asking for the decoration returns the placeholder at once and starts one request.
    EXPECT_EQ(controller->pendingThumbnailRequestCount(), 1);
    table->model()->index(0, 1).data(Qt::DecorationRole); // drawn again: no second request
    // Drawing the row again while its request is pending adds no request.
    EXPECT_EQ(controller->pendingThumbnailRequestCount(), 1);
    // The failed load is cached as the placeholder, so later draws use the cache.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return controller->hasImageForItem(files[0].get()); }));
    EXPECT_EQ(controller->imageForItem(files[0].get()),
              MCPreviewTableImages::imageNamed(QStringLiteral("EmptyPhotoLandscapeSmall")));

    // A row removed before its thumbnail arrives: the picture is kept for the file all the same.
    table->model()->index(5, 1).data(Qt::DecorationRole);
    // Row 5's request is already pending when F is removed; the answer is still stored for the
    // file, and the pending count falls to zero.
    controller->setClickedRow(5);
    controller->removeClickedFromList();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return controller->hasImageForItem(files[5].get()); }));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return controller->pendingThumbnailRequestCount() == 0; }));

    // An answer nobody asked for is ignored.
    controller->receiveThumbnail(QImage(4, 4, QImage::Format_RGB32), QUuid::createUuid());
    // An identifier with no matching request stores nothing.
    EXPECT_FALSE(controller->hasImageForItem(files[3].get()));
    // The decoration now comes from the cache.
    EXPECT_EQ(table->model()->index(0, 1).data(Qt::DecorationRole).value<QImage>(),
              controller->imageForItem(files[0].get()));
}

TEST_F(PreviewTable, DrawsBadgesWithTheirTooltipsInTheIconColumn)
{
    model->setItems({MCFileContainer::newFileWithURL(folder.filePath("good.jpg")),
                     MCFileContainer::newFileWithURL(folder.filePath("bad.jpg"))});
    controller->reloadData();
    auto *table = controller->previewTableView();
    // The tooltip role carries the model's badge tooltip; a row without a badge has none.
    EXPECT_EQ(table->model()->index(1, 0).data(Qt::ToolTipRole).toString(), "Not unique name");
    EXPECT_FALSE(table->model()->index(0, 0).data(Qt::ToolTipRole).isValid());
    controller->view()->show();
    QApplication::processEvents();
    // The grabbed picture may have a higher device pixel ratio than the cell coordinates.
    const QImage picture = table->viewport()->grab().toImage();
    // Look for the badge's red in the first column of each row.
    auto hasRed = [&](int row) {
        // Cell coordinates are logical, so each is scaled by the picture's device pixel ratio to
        // find its pixel.
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        const double ratio = picture.devicePixelRatio();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = picture.pixelColor(int(x * ratio), int(y * ratio));
                // A pixel counts as the badge's red when red is high and green and blue are low.
                if (c.red() > 170 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        return false;
    };
    EXPECT_FALSE(hasRed(0));
    EXPECT_TRUE(hasRed(1));
}

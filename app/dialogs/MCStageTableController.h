#pragma once

// The stage table of the operation screens: one row per stage of a converter's list, each row a
// stage table cell holding the stage's editor panel. One component serves the Convert screen
// (MCBitmapConverter, conversion panels and cells) and the Edit Metadata screen
// (MCMetadataConverter, edit-metadata panels and cells); an adapter made by
// MCStageTableAdapter::forConverter() tells them apart.
//
// What it does for its screen:
// - rows and their heights: a panel per stage from the family's registry, cached by the
//   stage's uuid (a stage without a panel, or whose panel has no view, gets a row of
//   kStandardRowHeight and is asked for again next time);
// - the cells' actions: reset (conversion cells) sends reset() to the panel, close removes the
//   stage (undoable);
// - adding a stage by ID (addStageWithID, the add-stage menu's action), refusing a second
//   stage of a kind that may occur once with the "“%@” is already added." alert;
// - rows dragged to a new place; with Alt held, one copy of the first dragged stage is inserted
//   at the drop row instead (also refused for a second unique stage);
// - the converter's notifications while observing (startObserving/stopObserving): will-add
//   observes the new stages, will-remove drops their panels and stops observing them,
//   did-change reloads the table; each hides the map palette and is passed on to the delegate;
// - stage values: a change of a key the stage lists for observers goes to the delegate; a
//   change of a key its panel's height depends on re-measures the row (expanding and
//   collapsing animate on the conversion table, other keys change the height at once);
// - Undo and Redo of the converter's undo manager (installUndoActions).
//
// Use (a screen):
//     m_stageTable = std::make_unique<MCStageTableController>(
//         MCStageTableAdapter::forConverter(converter), this /* MCStageTableDelegate */);
//     layout->addWidget(m_stageTable->tableView());
//     MCStageTableController::fillAddStageMenu(menu, groups, [this](qint64 id) { m_stageTable->addStageWithID(id); });
//     m_stageTable->installUndoActions(view());
//     // appear: m_stageTable->startObserving();   disappear: m_stageTable->stopObserving();
//
// Main thread only.
#include "app/engine/pipeline/MCConvertStage.h"
#include "platform/core/MCIndexSet.h"
#include "platform/core/MCNotificationCenter.h"
#include "platform/core/MCObservable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MCBitmapConverter;
class MCMetadataConverter;
class MCStagePanelController;
class MCStageTableCellView;
class MCStageTableController;
class MCUndoManager;
class QMenu;
class QMimeData;
class QVariantAnimation;
class QWidget;

// What the table needs of one converter, its panel family and its cells. Stages travel as
// MCConvertStageRef (edit-metadata stages derive from it).
class MCStageTableAdapter
{
public:
    virtual ~MCStageTableAdapter() = default;

    static std::unique_ptr<MCStageTableAdapter> forConverter(MCBitmapConverter &converter);
    static std::unique_ptr<MCStageTableAdapter> forConverter(MCMetadataConverter &converter);

    // The list (the converter's own operations; the changes are undoable there).
    virtual qint64 numberOfStages() const = 0;
    virtual MCConvertStageRef stageAtIndex(qint64 index) const = 0;
    virtual qint64 indexOfStagePointer(const MCConvertStage *stage) const = 0;
    virtual bool canInsertStage(const MCConvertStage *stage) const = 0;
    virtual void insertStage(const MCConvertStageRef &stage, qint64 index) = 0;
    virtual void removeStageAtIndex(qint64 index) = 0;
    virtual void moveStagesAtIndexes(const MCIndexSet &from, const MCIndexSet &to) = 0;
    // A new stage of the family's class for the ID; nullptr for an ID without one.
    virtual MCConvertStageRef newStageWithID(qint64 stageID) const = 0;
    // The class's localized name for an ID ("" for none).
    virtual QString stageNameForID(qint64 stageID) const = 0;
    virtual MCUndoManager *undoManager() const = 0;

    // The converter's notices: the object they are posted for, their names, and the stages a
    // "will" notice carries.
    virtual const void *notificationObject() const = 0;
    virtual QString willAddStagesName() const = 0;
    virtual QString willRemoveStagesName() const = 0;
    virtual QString didChangeStagesName() const = 0;
    virtual QList<MCConvertStageRef> stagesOfNotification(const MCNotification &notification) const = 0;

    // A new panel of the family's registry for the stage; nullptr without one.
    virtual std::unique_ptr<MCStagePanelController> newPanelForStage(const MCConvertStageRef &stage) const = 0;
    // A new cell of the family whose reset and close reach `table`.
    virtual MCStageTableCellView *newCell(MCStageTableController *table, QWidget *parent) const = 0;
    // Shows the stage and its panel (may be null) in a cell made by newCell().
    virtual void configureCell(MCStageTableCellView *cell, const MCConvertStageRef &stage,
                               MCStagePanelController *panel, bool lastRow) const = 0;
    // The row height of a stage with this panel (not null).
    virtual double preferredHeightForPanel(MCStagePanelController *panel) const = 0;
    // The drag type of the family's rows ("MCConvertStageTableIndexDragType").
    virtual QString dragType() const = 0;
    // Whether expanding or collapsing a row animates (the conversion table).
    virtual bool animatesExpanding() const = 0;
    // Whether the cells have a reset action.
    virtual bool hasReset() const = 0;
};

// What a screen hears from its stage table. Every method has an empty default.
class MCStageTableDelegate
{
public:
    virtual ~MCStageTableDelegate() = default;
    // A key of the stage's keyPathsForObserver() changed (a stage in the list).
    virtual void stageTableStageValueDidChange(MCStageTableController *table, MCConvertStage &stage,
                                               const QString &key)
    {
        Q_UNUSED(table);
        Q_UNUSED(stage);
        Q_UNUSED(key);
    }
    // After the converter's did-change notice, once the table has reloaded.
    virtual void stageTableStagesDidChange(MCStageTableController *table) { Q_UNUSED(table); }
    // The parent of the table's alerts.
    virtual QWidget *stageTableAlertParent(MCStageTableController *table)
    {
        Q_UNUSED(table);
        return nullptr;
    }
};

// One submenu of the add-stage menu: its title ("" puts the entries in the menu itself) and
// the stage IDs of its entries in order.
struct MCStageMenuGroup
{
    QString title;
    QList<qint64> stageIDs;
};

// Row geometry: the top of each row from the row heights (and the total at the end); the row a
// drop above which the point y (from the top of the rows) proposes: the row whose upper half
// holds y, the next one for its lower half, the row count below the last row.
QList<double> MCStageTableRowTops(const QList<double> &heights);
qint64 MCStageTableDropRowForY(const QList<double> &heights, double y);

class MCStageTableView;

class MCStageTableController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kStandardRowHeight = 23.0;
    // How long expanding or collapsing a row takes.
    static constexpr int kExpandAnimationMilliseconds = 200;

    MCStageTableController(std::unique_ptr<MCStageTableAdapter> adapter, MCStageTableDelegate *delegate,
                           QObject *parent = nullptr);
    ~MCStageTableController() override;

    MCStageTableAdapter &adapter() const { return *m_adapter; }
    // The table's widget (a scroll area of the rows), owned by its parent once placed.
    MCStageTableView *tableView() const { return m_tableView; }

    // ---- rows
    qint64 numberOfRows() const { return m_adapter->numberOfStages(); }
    // The cached panel of the stage, or a new one from the registry, cached only when it has a
    // view; nullptr when the family has none for the stage.
    MCStagePanelController *viewControllerForStage(const MCConvertStageRef &stage);
    // Whether the stage's panel is in the cache (tests).
    bool hasCachedPanelForStage(const MCConvertStage &stage) const;
    // The row's height: the cell's preferred height for its panel, or kStandardRowHeight.
    double heightOfRow(qint64 row);
    // Rebuilds every row from the list.
    void reloadData();
    // Measures the row again; `animated` moves to the new height over
    // kExpandAnimationMilliseconds.
    void noteHeightOfRowChanged(qint64 row, bool animated);
    // The cell showing a row (nullptr when out of range).
    MCStageTableCellView *cellAtRow(qint64 row) const;

    // ---- cell actions
    void resetStageOfCell(MCStageTableCellView *cell);
    void removeStageOfCell(MCStageTableCellView *cell);

    // ---- adding
    // Makes the stage of the ID and appends it when allowed; false for an unknown ID or a
    // refused stage.
    bool addStageWithID(qint64 stageID);
    // Whether the converter takes the stage; when not, the "already added" alert.
    bool canAddStage(const MCConvertStage &stage);
    // Fills `menu` with the groups' entries (titles from the adapter); `action` receives the
    // chosen entry's stage ID. IDs without a class are left out.
    void fillAddStageMenu(QMenu *menu, const QList<MCStageMenuGroup> &groups,
                          const std::function<void(qint64)> &action) const;

    // ---- drag and drop
    // Data of the drag type holding the row indexes.
    std::unique_ptr<QMimeData> newMimeDataForRows(const MCIndexSet &rows) const;
    // The rows held by data of the drag type; none when the data has no such entry.
    std::optional<MCIndexSet> rowsFromMimeData(const QMimeData &data) const;
    // Moves the rows above `dropRow`, or with `copy` inserts one copy of the first row's stage
    // there (when allowed). False for data without the drag type or with rows out of range.
    bool acceptDrop(const QMimeData &data, qint64 dropRow, bool copy);

    // ---- observation
    // Observes the converter's notices and every stage in the list; stopObserving ends it all.
    void startObserving();
    void stopObserving();
    bool isObserving() const { return m_observing; }

    // ---- undo
    // Undo and Redo (the platform's keys) on the converter's undo manager, for the whole window
    // while `scope` (the screen's view) is shown in it: the window's undo manager is the
    // screen's, wherever the keyboard is (a text field's own undo comes first).
    void installUndoActions(QWidget *scope);
    void undo();
    void redo();
    // Names the undo step the current event is building ("Add Stage": the Edit menu shows
    // "Undo Add Stage"); nothing when the event changed nothing undoable.
    void nameUndoStep(const QString &name);

private:
    friend class MCStageTableView;
    void registerObserverForStage(const MCConvertStageRef &stage);
    void unregisterObserverForStage(const MCConvertStage &stage);
    void stageValueDidChange(MCConvertStage &stage, const QString &key, bool resize);
    void hideMapPalette();

    std::unique_ptr<MCStageTableAdapter> m_adapter;
    MCStageTableDelegate *m_delegate;
    QPointer<MCStageTableView> m_tableView;
    std::map<QUuid, std::unique_ptr<MCStagePanelController>> m_panels;
    std::map<const MCConvertStage *, std::vector<MCObservation>> m_stageObservations;
    std::vector<MCNotificationToken> m_notificationTokens;
    bool m_observing = false;
};

// The rows stacked in a scroll area, each a cell of the adapter's family. Dragging a row by its
// header (title or blank part, not its buttons) moves it; holding Alt at the release copies
// its stage. The drag is the table's own: while the button is held an image of the header
// follows the pointer and a line shows where the row will land, so it needs nothing of the
// window system (no drag-and-drop protocol, no window manager); Escape or a release outside
// the table leaves the list as it was. The rows are laid out from their heights; a row being
// expanded or collapsed changes height over a short animation.
class MCStageTableView : public QScrollArea
{
    Q_OBJECT
public:
    explicit MCStageTableView(MCStageTableController *controller, QWidget *parent = nullptr);
    ~MCStageTableView() override;

    qint64 numberOfRows() const { return qint64(m_rows.size()); }
    MCStageTableCellView *cellAtRow(qint64 row) const;
    // The height a row has now (during an animation: the height shown).
    double shownHeightOfRow(qint64 row) const;
    bool isAnimating() const;
    // The row a drop is shown above while a drag is over the table; -1 otherwise.
    qint64 dropRow() const { return m_dropRow; }
    // The row being dragged by its header; -1 while none is.
    qint64 draggedRow() const { return m_rowDrag.active ? m_rowDrag.row : -1; }
    // The image of the dragged row's header that follows the pointer (nullptr while none is).
    QWidget *dragImage() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class MCStageTableController;
    struct Row
    {
        QPointer<MCStageTableCellView> cell;
        std::weak_ptr<MCConvertStage> stage; // the stage the cell shows
        double height = 0.0;
        QPointer<QVariantAnimation> animation;
    };
    void reload();
    void setRowHeight(qint64 row, double height, bool animated);
    void layoutRows();
    // Puts the rows' controls in the window's Tab order right after the control before the table.
    void chainRowsForKeyboard();
    QList<double> shownHeights() const;
    qint64 dropRowForPosition(const QPoint &viewportPosition) const;
    void showDropIndicator(qint64 row);
    void hideDropIndicator();
    bool acceptsDrag(const QDropEvent *event) const;
    // The row drag: a press on a header, a move past the drag distance, the release.
    bool rowDragMouseEvent(QWidget *widget, QMouseEvent *event);
    void beginRowDrag();
    void moveRowDrag(const QPoint &globalPosition, Qt::KeyboardModifiers modifiers);
    void endRowDrag(const QPoint &globalPosition, Qt::KeyboardModifiers modifiers, bool drop);

    MCStageTableController *m_controller;
    QWidget *m_rowsView;
    class DropIndicator;
    DropIndicator *m_dropIndicator;
    // Scrolls a control reached by Tab into sight; cut before the rows go.
    QMetaObject::Connection m_focusFollowing;
    std::vector<Row> m_rows;
    qint64 m_dropRow = -1;
    struct RowDrag
    {
        qint64 row = -1;          // the row pressed on, then dragged
        QPoint pressPosition;     // global
        QPoint hotSpot;           // the press in the header's coordinates
        bool active = false;      // moved past the drag distance
        QPointer<QWidget> image;  // follows the pointer
    };
    RowDrag m_rowDrag;
};

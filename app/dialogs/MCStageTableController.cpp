/*
 * Shows the stages of a bitmap converter or a metadata converter as a scrolling column of rows,
 * one cell and one settings panel per stage, and lets the user add, remove, reset, reorder and
 * copy them. An adapter picked by converter type hides the two families' differences; the
 * controller asks it for stages, panels, cells and notification names, and caches one panel per
 * stage uuid. After startObserving, the controller follows the converter's will-add, will-remove
 * and did-change notifications and each stage's key changes, reloading or resizing rows to match.
 * MCStageTableView owns the row widgets, keeps each stage's cell across reloads, and runs two
 * drags: a header drag made from filtered mouse events, and a Qt drag-and-drop path, both ending
 * in acceptDrop.
 */
#include "app/dialogs/MCStageTableController.h"

#include "app/dialogs/MCPreviewTableViewController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/panels/MCMapPaletteController.h"
#include "app/panels/MCStageTableCellView.h"
#include "app/panels/MCStageViewController.h"
#include "app/uikit/MCColorQuillon.h"
#include "halvard/ui/MCMenuExtensions.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUndoManager.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

// ---------------------------------------------------------------- adapters

namespace {

// The list operations are the same on both converters (MCStageList); the families differ in
// their stage factory, notices, panels and cells.
template <class Converter, class Stage> class StageListAdapter : public MCStageTableAdapter
{
public:
    // Only a reference is kept, so the converter must outlive this adapter and the controller that
    // owns it.
    explicit StageListAdapter(Converter &converter) : m_converter(converter) {}

    qint64 numberOfStages() const override { return m_converter.numberOfStages(); }
    MCConvertStageRef stageAtIndex(qint64 index) const override { return m_converter.stageAtIndex(index); }
    // Forwarded as this family's stage type without a check; the callers in this file pass stages
    // taken from this same converter, either by stageAtIndex or from its notifications.
    qint64 indexOfStagePointer(const MCConvertStage *stage) const override
    {
        return m_converter.indexOfStagePointer(static_cast<const Stage *>(stage));
    }
    // A stage of the other family reaches the converter as null through typed().
    bool canInsertStage(const MCConvertStage *stage) const override
    {
        return m_converter.canInsertStage(typed(stage));
    }
    void insertStage(const MCConvertStageRef &stage, qint64 index) override
    {
        // dynamic_pointer_cast gives an empty pointer when the stage is not of this family's type.
        m_converter.insertStage(std::dynamic_pointer_cast<Stage>(stage), index);
    }
    void removeStageAtIndex(qint64 index) override { m_converter.removeStageAtIndex(index); }
    void moveStagesAtIndexes(const MCIndexSet &from, const MCIndexSet &to) override
    {
        m_converter.moveStagesAtIndexes(from, to);
    }
    // May be null; every caller in the controller checks before use.
    MCUndoManager *undoManager() const override { return m_converter.undoManager().get(); }
    // The converter's address is the sender that startObserving filters its three notifications
    // by, so a table hears only its own converter.
    const void *notificationObject() const override { return &m_converter; }
    QList<MCConvertStageRef> stagesOfNotification(const MCNotification &notification) const override
    {
        QList<MCConvertStageRef> stages;
        // Entries that are not this family's shared pointer type convert to an empty pointer and
        // are skipped, as are null stages, so the list holds only live stages of this family.
        for (const QVariant &value : notification.userInfo.value(stagesKey()).toList()) {
            if (auto stage = value.value<std::shared_ptr<Stage>>())
                stages.append(stage);
        }
        return stages;
    }

protected:
    // The userInfo key under which each family's converter lists the stages a notification is
    // about.
    virtual QString stagesKey() const = 0;
    // Null for a stage of another type, never a bad cast.
    static const Stage *typed(const MCConvertStage *stage) { return dynamic_cast<const Stage *>(stage); }

    Converter &m_converter;
};

// Forwards a cell's actions to the table.
class CellActions : public MCConvertStageTableCellViewDelegate, public MCEditMetadataStageTableCellViewDelegate
{
public:
    // The raw table pointer stays valid because the controller deletes its view, and with it every
    // cell, before anything else of its own goes.
    explicit CellActions(MCStageTableController *table) : m_table(table) {}
    void convertStageCellView(MCConvertStageTableCellView *cell, quint64 action) override
    {
        // Reset and close are the only actions handled; any other action number is ignored.
        if (action == MCConvertStageTableCellView::ActionReset)
            m_table->resetStageOfCell(cell);
        else if (action == MCConvertStageTableCellView::ActionClose)
            m_table->removeStageOfCell(cell);
    }
    void editMetadataStageCellView(MCEditMetadataStageTableCellView *cell, quint64 action) override
    {
        // Edit-metadata cells are only ever closed here: this family has no reset.
        if (action == MCEditMetadataStageTableCellView::ActionClose)
            m_table->removeStageOfCell(cell);
    }

private:
    MCStageTableController *m_table;
};

// A cell that owns the forwarder it reports to.
template <class Cell> class ForwardingCell : public Cell
{
public:
    // m_actions is built before the body runs, so the delegate address handed to the cell is
    // valid, and since the forwarder is a member it lives exactly as long as the cell that reports
    // to it.
    ForwardingCell(MCStageTableController *table, QWidget *parent) : Cell(parent), m_actions(table)
    {
        Cell::setDelegate(&m_actions);
    }

private:
    CellActions m_actions;
};

// The bitmap-conversion family: convert stages, translated stage names, expand animation and a
// reset action.
class ConvertAdapter final : public StageListAdapter<MCBitmapConverter, MCConvertStage>
{
public:
    using StageListAdapter::StageListAdapter;

    MCConvertStageRef newStageWithID(qint64 stageID) const override
    {
        // A negative ID gives no stage; addStageWithID and fillAddStageMenu treat the null result
        // as "nothing to add".
        return stageID < 0 ? nullptr : MCConvertStage::convertStageWithID(stageID);
    }
    QString stageNameForID(qint64 stageID) const override
    {
        // The English name from the stage class table is translated in the "MCConvertStage"
        // context; an unknown or negative ID gives an empty string, which hides it from the add
        // menu.
        const MCConvertStageClass *entry = MCConvertStage::stageClass(stageID);
        return entry && stageID >= 0 ? QCoreApplication::translate("MCConvertStage", entry->englishName) : QString();
    }
    QString willAddStagesName() const override { return kMCBitmapConverterWillAddStages; }
    QString willRemoveStagesName() const override { return kMCBitmapConverterWillRemoveStages; }
    QString didChangeStagesName() const override { return kMCBitmapConverterDidChangeStages; }
    std::unique_ptr<MCStagePanelController> newPanelForStage(const MCConvertStageRef &stage) const override
    {
        // May return null; viewControllerForStage then caches nothing and the row keeps the
        // standard height.
        return MCConvertStageViewController::viewControllerForStage(stage);
    }
    MCStageTableCellView *newCell(MCStageTableController *table, QWidget *parent) const override
    {
        // Parented to the rows widget passed in, so Qt deletes it with that widget if reload has
        // not already.
        return new ForwardingCell<MCConvertStageTableCellView>(table, parent);
    }
    void configureCell(MCStageTableCellView *cell, const MCConvertStageRef &stage, MCStagePanelController *panel,
                       bool lastRow) const override
    {
        // Both casts rely on the table passing a cell from this adapter's newCell and a panel from
        // its newPanelForStage, which reload always does.
        auto *convertCell = static_cast<MCConvertStageTableCellView *>(cell);
        convertCell->setObjectValue(stage);
        convertCell->setStageViewController(static_cast<MCConvertStageViewController *>(panel));
        // lastRow is true only for the final row, which lets the cell draw the end of the column
        // differently.
        convertCell->setLastRow(lastRow);
        convertCell->update();
    }
    double preferredHeightForPanel(MCStagePanelController *panel) const override
    {
        return MCConvertStageTableCellView::preferredHeightForStageViewController(
            static_cast<MCConvertStageViewController *>(panel));
    }
    // Each family has its own drag type, so a drag carrying one family's rows is never taken as
    // the other's.
    QString dragType() const override { return QStringLiteral("MCConvertStageTableIndexDragType"); }
    // Read in stageValueDidChange: only a change of the expanded key in this family animates the
    // row's new height.
    bool animatesExpanding() const override { return true; }
    bool hasReset() const override { return true; }

protected:
    // The key stagesOfNotification reads the affected stages from.
    QString stagesKey() const override { return kMCBitmapConverterStagesKey; }
};

// The metadata-editing family: the same list operations over MCMetadataConverter, with
// edit-metadata stages, no expand animation and no reset.
class EditMetadataAdapter final : public StageListAdapter<MCMetadataConverter, MCEditMetadataStage>
{
public:
    using StageListAdapter::StageListAdapter;

    MCConvertStageRef newStageWithID(qint64 stageID) const override
    {
        return stageID < 0 ? nullptr : MCEditMetadataStage::editMetadataStageWithID(stageID);
    }
    QString stageNameForID(qint64 stageID) const override
    {
        // Empty for an ID with no stage class or a negative ID, matching the bitmap family's rule.
        return MCEditMetadataStage::stageClass(stageID) && stageID >= 0 ? MCEditMetadataStage::stageNameForID(stageID)
                                                                        : QString();
    }
    QString willAddStagesName() const override { return kMCMetadataConverterWillAddStages; }
    QString willRemoveStagesName() const override { return kMCMetadataConverterWillRemoveStages; }
    QString didChangeStagesName() const override { return kMCMetadataConverterDidChangeStages; }
    std::unique_ptr<MCStagePanelController> newPanelForStage(const MCConvertStageRef &stage) const override
    {
        // A stage of another type casts to null, which the panel factory receives as is.
        return MCEditMetadataStageViewController::viewControllerForStage(
            std::dynamic_pointer_cast<MCEditMetadataStage>(stage));
    }
    MCStageTableCellView *newCell(MCStageTableController *table, QWidget *parent) const override
    {
        return new ForwardingCell<MCEditMetadataStageTableCellView>(table, parent);
    }
    void configureCell(MCStageTableCellView *cell, const MCConvertStageRef &stage, MCStagePanelController *panel,
                       bool lastRow) const override
    {
        auto *editCell = static_cast<MCEditMetadataStageTableCellView *>(cell);
        // The cell takes the typed stage; a mismatch would give it an empty pointer.
        editCell->setObjectValue(std::dynamic_pointer_cast<MCEditMetadataStage>(stage));
        editCell->setStageViewController(static_cast<MCEditMetadataStageViewController *>(panel));
        editCell->setLastRow(lastRow);
        editCell->update();
    }
    double preferredHeightForPanel(MCStagePanelController *panel) const override
    {
        return MCEditMetadataStageTableCellView::preferredHeightForStageViewController(
            static_cast<MCEditMetadataStageViewController *>(panel));
    }
    QString dragType() const override { return QStringLiteral("MCEditMetadataStageTableIndexDragType"); }
    bool animatesExpanding() const override { return false; }
    bool hasReset() const override { return false; }

protected:
    QString stagesKey() const override { return kMCMetadataConverterStagesKey; }
};

} // namespace

// The overload chosen by the converter's static type decides the family for the whole table.
std::unique_ptr<MCStageTableAdapter> MCStageTableAdapter::forConverter(MCBitmapConverter &converter)
{
    return std::make_unique<ConvertAdapter>(converter);
}

std::unique_ptr<MCStageTableAdapter> MCStageTableAdapter::forConverter(MCMetadataConverter &converter)
{
    return std::make_unique<EditMetadataAdapter>(converter);
}

// ---------------------------------------------------------------- geometry

QList<double> MCStageTableRowTops(const QList<double> &heights)
{
    // Returns one top per row plus the bottom edge of the last row; heights {40, 60, 30} give {0,
    // 40, 100, 130}, and no rows give {0}, so tops[row] and tops[row + 1] are always both valid
    // for a row in range.
    QList<double> tops;
    tops.reserve(heights.size() + 1);
    double y = 0.0;
    for (double height : heights) {
        tops.append(y);
        y += height;
    }
    tops.append(y);
    return tops;
}

// A pointer above the middle of a row drops before that row. Heights {40, 60}: y 19 gives 0; y 20
// gives 1 (20 is not below 0 + 20); y 69 gives 1; y 70 and beyond give 2, past the end. Negative y
// gives 0.
qint64 MCStageTableDropRowForY(const QList<double> &heights, double y)
{
    double top = 0.0;
    for (qint64 row = 0; row < heights.size(); ++row) {
        if (y < top + heights[row] / 2.0)
            return row;
        top += heights[row];
    }
    return heights.size();
}

// ---------------------------------------------------------------- controller

MCStageTableController::MCStageTableController(std::unique_ptr<MCStageTableAdapter> adapter,
                                               MCStageTableDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_adapter(std::move(adapter))
    , m_delegate(delegate)
    , m_tableView(new MCStageTableView(this))
{
    // The view is filled from the adapter at once, but converter changes reach the table only
    // after startObserving.
    reloadData();
}

MCStageTableController::~MCStageTableController()
{
    // Observers go first, so no notification or stage callback runs into a half-destroyed
    // controller.
    stopObserving();
    // The rows go first: they show the panels' views, which go with the panels.
    delete m_tableView.data();
    // Panels are released last, after every cell that showed their views is gone.
    m_panels.clear();
}

MCStagePanelController *MCStageTableController::viewControllerForStage(const MCConvertStageRef &stage)
{
    if (!stage)
        return nullptr;
    // Keyed by the stage's uuid, so one stage keeps the same panel across reloads and moves until
    // a will-remove notification erases it.
    const auto cached = m_panels.find(stage->uuid());
    if (cached != m_panels.end())
        return cached->second.get();
    // A panel is built lazily here, so heightOfRow and reload may create one as a side effect.
    std::unique_ptr<MCStagePanelController> panel = m_adapter->newPanelForStage(stage);
    if (!panel)
        return nullptr;
    if (!panel->view()) {
        // Never cached: asked again next time. Kept until the next reload replaces the row.
        panel->deleteLater();
        // The raw pointer stays usable for the rest of the current event; deleteLater frees it
        // when the event loop next runs.
        return panel.release();
    }
    MCStagePanelController *raw = panel.get();
    m_panels[stage->uuid()] = std::move(panel);
    return raw;
}

bool MCStageTableController::hasCachedPanelForStage(const MCConvertStage &stage) const
{
    return m_panels.count(stage.uuid()) > 0;
}

double MCStageTableController::heightOfRow(qint64 row)
{
    // Out-of-range rows and rows whose panel has not loaded its view get kStandardRowHeight.
    if (row < 0 || row >= numberOfRows())
        return kStandardRowHeight;
    MCStagePanelController *panel = viewControllerForStage(m_adapter->stageAtIndex(row));
    return panel && panel->isViewLoaded() ? m_adapter->preferredHeightForPanel(panel) : kStandardRowHeight;
}

void MCStageTableController::reloadData()
{
    // The view is held weakly and may already be gone during teardown.
    if (m_tableView)
        m_tableView->reload();
}

void MCStageTableController::noteHeightOfRowChanged(qint64 row, bool animated)
{
    // Checked against the view's rows, which can differ from the adapter's count until the next
    // reload.
    if (m_tableView && row >= 0 && row < m_tableView->numberOfRows())
        m_tableView->setRowHeight(row, heightOfRow(row), animated);
}

MCStageTableCellView *MCStageTableController::cellAtRow(qint64 row) const
{
    return m_tableView ? m_tableView->cellAtRow(row) : nullptr;
}

void MCStageTableController::resetStageOfCell(MCStageTableCellView *cell)
{
    if (!m_tableView)
        return;
    // The cell's row is found by scanning the view; a row the adapter no longer has is skipped,
    // which happens between a removal and the reload after it.
    for (qint64 row = 0; row < m_tableView->numberOfRows(); ++row) {
        if (m_tableView->cellAtRow(row) != cell || row >= numberOfRows())
            continue;
        MCStagePanelController *panel = viewControllerForStage(m_adapter->stageAtIndex(row));
        // Only bitmap-conversion panels can reset; for any other panel the call does nothing and
        // names no step.
        if (auto *convertPanel = qobject_cast<MCConvertStageViewController *>(panel)) {
            convertPanel->reset();
            nameUndoStep(tr("Reset Stage"));
        }
        return;
    }
}

void MCStageTableController::removeStageOfCell(MCStageTableCellView *cell)
{
    if (!m_tableView)
        return;
    // Same search as resetStageOfCell: the cell's row in the view, only if the adapter still has
    // that row.
    for (qint64 row = 0; row < m_tableView->numberOfRows(); ++row) {
        if (m_tableView->cellAtRow(row) != cell || row >= numberOfRows())
            continue;
        // By identity: the stage the cell shows, wherever it is now.
        const qint64 index = m_adapter->indexOfStagePointer(m_adapter->stageAtIndex(row).get());
        // An unknown stage removes nothing and names no undo step.
        if (index != MCNotFound) {
            m_adapter->removeStageAtIndex(index);
            nameUndoStep(tr("Remove Stage"));
        }
        return;
    }
}

bool MCStageTableController::addStageWithID(qint64 stageID)
{
    // Returns false without change for an ID that yields no stage or for a stage that may not be
    // added twice (after the alert in canAddStage).
    const MCConvertStageRef stage = m_adapter->newStageWithID(stageID);
    if (!stage || !canAddStage(*stage))
        return false;
    // Always appended after the last stage.
    m_adapter->insertStage(stage, m_adapter->numberOfStages());
    nameUndoStep(tr("Add Stage"));
    return true;
}

bool MCStageTableController::canAddStage(const MCConvertStage &stage)
{
    // When insertion is refused, an alert names the stage and false is returned, so callers need
    // not warn again.
    if (m_adapter->canInsertStage(&stage))
        return true;
    MCAlertRequest alert;
    alert.messageText = tr("“%1” is already added.").arg(m_adapter->stageNameForID(stage.stageID()));
    alert.informativeText = tr("This action can be added just once.");
    alert.buttonTitles = {tr("OK")};
    // The delegate may give the alert a parent; otherwise it goes to the table's window, or none
    // when the view is gone.
    QWidget *parent = m_delegate ? m_delegate->stageTableAlertParent(this) : nullptr;
    MCPromptLayer::runAlert(alert, parent ? parent : (m_tableView ? m_tableView->window() : nullptr));
    return false;
}

void MCStageTableController::fillAddStageMenu(QMenu *menu, const QList<MCStageMenuGroup> &groups,
                                              const std::function<void(qint64)> &action) const
{
    for (const MCStageMenuGroup &group : groups) {
        // A group with an empty title adds its entries to the menu itself; any other group gets a
        // submenu of that title.
        QMenu *target = group.title.isEmpty() ? menu : menu->addMenu(group.title);
        for (qint64 stageID : group.stageIDs) {
            const QString name = m_adapter->stageNameForID(stageID);
            // IDs with no name or no stage are left out, so a menu never offers a stage that
            // addStageWithID would refuse to build.
            if (name.isEmpty() || !m_adapter->newStageWithID(stageID))
                continue;
            QAction *entry = target->addAction(MCMenuExtensions::titleForName(name));
            entry->setData(stageID);
            // The menu is the connection's context, so the handlers go when the menu does; each
            // handler holds its own copy of action and its stage ID.
            QObject::connect(entry, &QAction::triggered, menu, [action, stageID] { action(stageID); });
        }
        // A titled group whose entries were all skipped leaves no empty submenu in sight.
        if (target != menu && target->isEmpty())
            target->menuAction()->setVisible(false);
    }
}

// The rows are written as a list of integers under the adapter's drag type; rowsFromMimeData reads
// the same format back.
std::unique_ptr<QMimeData> MCStageTableController::newMimeDataForRows(const MCIndexSet &rows) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << rows.toList();
    auto data = std::make_unique<QMimeData>();
    data->setData(m_adapter->dragType(), bytes);
    return data;
}

std::optional<MCIndexSet> MCStageTableController::rowsFromMimeData(const QMimeData &data) const
{
    // Data of another drag type, or data that does not read as a whole list, gives no rows.
    if (!data.hasFormat(m_adapter->dragType()))
        return std::nullopt;
    QByteArray bytes = data.data(m_adapter->dragType());
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    QList<qint64> rows;
    stream >> rows;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return MCIndexSet::fromList(rows);
}

bool MCStageTableController::acceptDrop(const QMimeData &data, qint64 dropRow, bool copy)
{
    const std::optional<MCIndexSet> rows = rowsFromMimeData(data);
    const qint64 count = m_adapter->numberOfStages();
    // Refused unless there is at least one row, every row is an existing stage and dropRow lies in
    // 0…count, count itself meaning after the last stage.
    if (!rows || rows->isEmpty() || rows->firstIndex() < 0 || rows->lastIndex() >= count || dropRow < 0 ||
        dropRow > count)
        return false;
    if (copy) {
        // One copy of the first dragged stage, however many rows were dragged.
        const MCConvertStageRef stage = m_adapter->stageAtIndex(rows->firstIndex())->copy();
        if (stage && canAddStage(*stage)) {
            m_adapter->insertStage(stage, dropRow);
            nameUndoStep(tr("Copy Stage"));
        }
        return true;
    }
    // The destination rows come from the preview table's drop rules for the same set of rows and
    // drop row.
    const MCIndexSet destination = MCPreviewTableRules::dropDestination(*rows, dropRow);
    // A drop that leaves every row where it was changes nothing, so no empty undo step is named.
    if (destination.toList() != rows->toList()) {
        m_adapter->moveStagesAtIndexes(*rows, destination);
        nameUndoStep(rows->count() == 1 ? tr("Move Stage") : tr("Move Stages"));
    }
    // True whenever the data was valid, whether or not anything moved.
    return true;
}

void MCStageTableController::startObserving()
{
    // Calling it twice registers nothing twice.
    if (m_observing)
        return;
    m_observing = true;
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    const void *object = m_adapter->notificationObject();
    m_notificationTokens.push_back(
        center.addObserver(this, m_adapter->willAddStagesName(), object, [this](const MCNotification &note) {
            for (const MCConvertStageRef &stage : m_adapter->stagesOfNotification(note))
                registerObserverForStage(stage);
            // Each change to the stage list also closes the shared map palette.
            hideMapPalette();
        }));
    m_notificationTokens.push_back(
        center.addObserver(this, m_adapter->willRemoveStagesName(), object, [this](const MCNotification &note) {
            for (const MCConvertStageRef &stage : m_adapter->stagesOfNotification(note)) {
                // Its view leaves the row first: the cell stays until the reload.
                m_panels.erase(stage->uuid());
                unregisterObserverForStage(*stage);
            }
            hideMapPalette();
        }));
    m_notificationTokens.push_back(
        center.addObserver(this, m_adapter->didChangeStagesName(), object, [this](const MCNotification &) {
            // The did-change notification is the one that rebuilds the rows; the delegate hears of
            // it after the reload.
            reloadData();
            hideMapPalette();
            if (m_delegate)
                m_delegate->stageTableStagesDidChange(this);
        }));
    // Stages already in the converter are observed from the start.
    for (qint64 i = 0; i < m_adapter->numberOfStages(); ++i)
        registerObserverForStage(m_adapter->stageAtIndex(i));
    // Changes made while not observing.
    reloadData();
}

void MCStageTableController::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    // The converter notifications end here; the stage observations are dropped with the map while
    // cached panels stay.
    for (MCNotificationToken token : m_notificationTokens)
        MCNotificationCenter::defaultCenter().removeObserver(token);
    m_notificationTokens.clear();
    m_stageObservations.clear();
}

void MCStageTableController::registerObserverForStage(const MCConvertStageRef &stage)
{
    if (!stage)
        return;
    // Keyed by the stage's address; clearing first leaves a stage registered again with a single
    // set of observations.
    std::vector<MCObservation> &tokens = m_stageObservations[stage.get()];
    tokens.clear();
    MCConvertStage *raw = stage.get();
    for (MCObservation &token :
         stage->registerNotificationsForObserver([this, raw](MCObservable &, const QString &key, const MCKeyValueChange &) {
             stageValueDidChange(*raw, key, false);
         }))
        tokens.push_back(std::move(token));
    // A second set of keys marks changes that alter the stage's row height.
    for (MCObservation &token : stage->registerResizeNotificationsForObserver(
             [this, raw](MCObservable &, const QString &key, const MCKeyValueChange &) {
                 stageValueDidChange(*raw, key, true);
             }))
        tokens.push_back(std::move(token));
}

void MCStageTableController::unregisterObserverForStage(const MCConvertStage &stage)
{
    // Erasing the entry drops every observation stored for that stage.
    m_stageObservations.erase(&stage);
}

void MCStageTableController::stageValueDidChange(MCConvertStage &stage, const QString &key, bool resize)
{
    // Non-resizing changes only inform the delegate; the table itself is untouched.
    if (!resize) {
        if (m_delegate)
            m_delegate->stageTableStageValueDidChange(this, stage, key);
        return;
    }
    // The row is looked up now, since the stage may have moved since it was observed; a stage no
    // longer in the list changes nothing.
    const qint64 row = m_adapter->indexOfStagePointer(&stage);
    if (row == MCNotFound)
        return;
    // Only a change of the expanded key in a family that animates gets an animation; every other
    // resize is applied at once.
    const bool animated = key == kMCConvertStageExpandedKey && m_adapter->animatesExpanding();
    noteHeightOfRowChanged(row, animated);
}

void MCStageTableController::hideMapPalette()
{
    if (MCMapPaletteController *palette = MCMapPaletteController::sharedInstanceIfExists())
        palette->hidePalette();
}

void MCStageTableController::installUndoActions(QWidget *scope)
{
    // Window-wide, not only while the keyboard is inside `scope`: undoing the addition of a
    // stage whose panel had the keyboard deletes that panel, which leaves the keyboard with
    // the window alone, and Redo must still reach the screen then.
    auto *undoAction = new QAction(tr("Undo"), scope);
    // The platform's standard Undo and Redo keys; the actions belong to scope and go with it.
    undoAction->setShortcuts(QKeySequence::Undo);
    undoAction->setShortcutContext(Qt::WindowShortcut);
    connect(undoAction, &QAction::triggered, this, &MCStageTableController::undo);
    auto *redoAction = new QAction(tr("Redo"), scope);
    redoAction->setShortcuts(QKeySequence::Redo);
    redoAction->setShortcutContext(Qt::WindowShortcut);
    connect(redoAction, &QAction::triggered, this, &MCStageTableController::redo);
    scope->addAction(undoAction);
    scope->addAction(redoAction);
}

void MCStageTableController::nameUndoStep(const QString &name)
{
    // Only a step being built takes the name; with none open the newest older step would.
    if (MCUndoManager *manager = m_adapter->undoManager(); manager && manager->groupingLevel() > 0)
        manager->setActionName(name);
}

void MCStageTableController::undo()
{
    // Each does nothing without an undo manager or without a step to undo or redo.
    if (MCUndoManager *manager = m_adapter->undoManager(); manager && manager->canUndo())
        manager->undo();
}

void MCStageTableController::redo()
{
    if (MCUndoManager *manager = m_adapter->undoManager(); manager && manager->canRedo())
        manager->redo();
}

// ---------------------------------------------------------------- view

// The line a drop would land on.
class MCStageTableView::DropIndicator : public QWidget
{
public:
    // Transparent for the mouse so the line never takes a press or a drag from the rows under it;
    // hidden until a drag shows it.
    explicit DropIndicator(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The whole widget is the line, so its geometry alone sets where and how thick it is.
        painter.fillRect(rect(), QColor::fromHsvF(210.0 / 360.0, 0.6, 0.95));
    }
};

MCStageTableView::MCStageTableView(MCStageTableController *controller, QWidget *parent)
    : QScrollArea(parent)
    , m_controller(controller)
    , m_rowsView(new QWidget)
{
    setObjectName(QStringLiteral("stagesTableView"));
    setAccessibleName(tr("Actions"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows widget is not stretched to the viewport; layoutRows sizes it itself.
    setWidgetResizable(false);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    // The theme's dark background, behind the rows too.
    QPalette palette = this->palette();
    // The same colour on the area, the viewport and the rows widget, each filling its own
    // background.
    palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.3));
    palette.setColor(QPalette::Base, MCColorQuillon::colorWithBrightness(0.3));
    setPalette(palette);
    setAutoFillBackground(true);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    m_rowsView->setPalette(palette);
    m_rowsView->setAutoFillBackground(true);
    setWidget(m_rowsView);
    // A child of the rows widget, so it scrolls with the rows and is placed in row coordinates.
    m_dropIndicator = new DropIndicator(m_rowsView);
    // A control reached by Tab is scrolled into sight.
    m_focusFollowing = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_rowsView->isAncestorOf(now))
            ensureWidgetVisible(now);
    });
}

MCStageTableView::~MCStageTableView()
{
    // Deleting the rows moves the focus; by then this is no longer a table view, so the
    // focus must no longer reach it.
    disconnect(m_focusFollowing);
    // A screen closed while a row is dragged leaves no drag cursor behind (and takes only its
    // own: a cursor set before the drag stays).
    if (m_rowDrag.active)
        QGuiApplication::restoreOverrideCursor();
    // Running animations are stopped, since their updates call layoutRows on this view.
    for (Row &row : m_rows) {
        if (row.animation)
            row.animation->stop();
    }
}

MCStageTableCellView *MCStageTableView::cellAtRow(qint64 row) const
{
    // Null for a row out of range or for a cell already deleted.
    return row >= 0 && row < numberOfRows() ? m_rows[size_t(row)].cell.data() : nullptr;
}

double MCStageTableView::shownHeightOfRow(qint64 row) const
{
    // The height as shown now, which during an animation lies between the old and the new height.
    return row >= 0 && row < numberOfRows() ? m_rows[size_t(row)].height : 0.0;
}

bool MCStageTableView::isAnimating() const
{
    for (const Row &row : m_rows) {
        if (row.animation && row.animation->state() == QAbstractAnimation::Running)
            return true;
    }
    return false;
}

void MCStageTableView::reload()
{
    const qint64 count = m_controller->numberOfRows();
    // Animations stop first, so none keeps writing a height into a row that is about to move.
    for (Row &row : m_rows) {
        if (row.animation)
            row.animation->stop();
    }
    // Each stage keeps the cell that shows it, wherever its row goes, so a panel stays in its
    // cell while rows around it are added, removed or moved. A new stage takes a cell whose
    // stage has left, else a new one; cells left over go (a panel's view never goes with a
    // cell: it belongs to the panel).
    std::vector<MCConvertStageRef> stages;
    stages.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        stages.push_back(m_controller->adapter().stageAtIndex(i));
    // Old rows are kept aside; a row used below is replaced by an empty Row, so no cell is taken
    // twice. Example: old rows show A, B, C, new stages are B, D. B keeps its own cell; D takes
    // A's cell, the first one left; C's cell is deleted.
    std::vector<Row> old = std::move(m_rows);
    m_rows.clear();
    std::vector<std::optional<Row>> rows(stages.size());
    for (size_t i = 0; i < stages.size(); ++i) {
        for (Row &row : old) {
            // Matched by the stage itself, through the weak pointer; a stage that is gone matches
            // nothing.
            if (row.cell && stages[i] && row.stage.lock() == stages[i]) {
                rows[i] = std::move(row);
                row = Row();
                break;
            }
        }
    }
    auto spare = old.begin();
    for (std::optional<Row> &row : rows) {
        if (row)
            continue;
        // Old rows whose cell was already taken, or was deleted, are passed over.
        while (spare != old.end() && !spare->cell)
            ++spare;
        if (spare != old.end()) {
            row = std::move(*spare);
            *spare = Row();
            continue;
        }
        Row made;
        made.cell = m_controller->adapter().newCell(m_controller, m_rowsView);
        // The header and the title field report their mouse events to eventFilter, which starts
        // and runs a row drag from them.
        made.cell->headerView()->installEventFilter(this);
        made.cell->titleTextField()->installEventFilter(this);
        made.cell->show();
        row = std::move(made);
    }
    // Whatever old rows still hold a cell are left over.
    for (Row &row : old) {
        // Later, not now: the cell's own close button may be what removed its stage.
        if (row.cell) {
            row.cell->hide();
            row.cell->deleteLater();
        }
    }
    for (size_t i = 0; i < stages.size(); ++i) {
        Row row = std::move(*rows[i]);
        // A reused spare cell still pointed at its old stage until here.
        row.stage = stages[i];
        MCStagePanelController *panel = m_controller->viewControllerForStage(stages[i]);
        // The final row is flagged as last, so a cell that was last before is flagged false when
        // rows follow it.
        m_controller->adapter().configureCell(row.cell, stages[i], panel, i + 1 == stages.size());
        m_rows.push_back(std::move(row));
        // Heights are measured fresh for every row; with animations stopped above, each row shows
        // its final height.
        m_rows.back().height = m_controller->heightOfRow(qint64(i));
    }
    layoutRows();
    chainRowsForKeyboard();
}

void MCStageTableView::chainRowsForKeyboard()
{
    // Rows and panels are made after the screen's own controls, so the window's Tab order would
    // reach them last, or never when a control before the end keeps Tab. They go right after
    // the control that comes before the table, row by row, each row keeping its own order.
    QWidget *previous = previousInFocusChain();
    // Walks back past the table's own widgets and widgets that take no Tab, to the control the
    // user reaches just before the table.
    while (previous != this && (isAncestorOf(previous) || !(previous->focusPolicy() & Qt::TabFocus)))
        previous = previous->previousInFocusChain();
    // Back at the table means there is no such control, and the order is left as it is.
    if (previous == this)
        return;
    for (const Row &row : m_rows) {
        MCStageTableCellView *cell = row.cell;
        if (!cell)
            continue;
        QList<QWidget *> controls;
        // Walks the whole chain from the cell round to it again, keeping the cell's own controls
        // in their existing order.
        for (QWidget *widget = cell->nextInFocusChain(); widget != cell; widget = widget->nextInFocusChain()) {
            // A widget that hands its focus to another is reached through that one.
            if (cell->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
                controls.append(widget);
        }
        for (QWidget *control : controls) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

void MCStageTableView::setRowHeight(qint64 row, double height, bool animated)
{
    // No bounds check here; noteHeightOfRowChanged checks the row before calling.
    Row &entry = m_rows[size_t(row)];
    if (entry.animation) {
        entry.animation->stop();
        entry.animation->deleteLater();
    }
    // Without animation, or with no change worth animating, the height is set and the rows laid
    // out at once.
    if (!animated || qFuzzyCompare(entry.height, height)) {
        entry.height = height;
        layoutRows();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(entry.height);
    animation->setEndValue(height);
    animation->setDuration(MCStageTableController::kExpandAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The row is found again by its cell on every step, since a reload may move it while the
    // animation runs.
    QPointer<MCStageTableCellView> cell = entry.cell;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, cell](const QVariant &value) {
        for (Row &r : m_rows) {
            if (r.cell == cell) {
                r.height = value.toDouble();
                break;
            }
        }
        layoutRows();
    });
    entry.animation = animation;
    // The animation deletes itself when it ends or is stopped.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QList<double> MCStageTableView::shownHeights() const
{
    QList<double> heights;
    for (const Row &row : m_rows)
        heights.append(row.height);
    return heights;
}

void MCStageTableView::layoutRows()
{
    // Rows are placed from rounded tops, each height being the difference of two rounded tops, so
    // rows tile without gaps: heights {10.4, 10.4} give tops 0, 10, 21 and rows of 10 and 11.
    const QList<double> tops = MCStageTableRowTops(shownHeights());
    const int width = viewport()->width();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (MCStageTableCellView *cell = m_rows[i].cell)
            cell->setGeometry(0, qRound(tops[qsizetype(i)]), width,
                              qRound(tops[qsizetype(i) + 1]) - qRound(tops[qsizetype(i)]));
    }
    // At least as tall as the viewport, so the dark background fills it below short lists.
    m_rowsView->resize(width, qMax(qRound(tops.last()), viewport()->height()));
    // The width may have changed with the scroller's arrival.
    if (viewport()->width() != width)
        layoutRows();
}

void MCStageTableView::resizeEvent(QResizeEvent *event)
{
    // Rows not animating are measured again, since a panel may be as tall as its width requires.
    QScrollArea::resizeEvent(event);
    // Panels whose height follows the width measure again.
    for (qint64 i = 0; i < numberOfRows(); ++i) {
        if (!m_rows[size_t(i)].animation)
            m_rows[size_t(i)].height = m_controller->heightOfRow(i);
    }
    layoutRows();
}

qint64 MCStageTableView::dropRowForPosition(const QPoint &viewportPosition) const
{
    // Mapped into the rows widget, so the scroll position counts.
    const QPoint inRows = m_rowsView->mapFrom(viewport(), viewportPosition);
    return MCStageTableDropRowForY(shownHeights(), inRows.y());
}

bool MCStageTableView::acceptsDrag(const QDropEvent *event) const
{
    // Only rows dragged from this table.
    return event->source() == this && event->mimeData() &&
           event->mimeData()->hasFormat(m_controller->adapter().dragType());
}

void MCStageTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    // Alt chooses copy, anything else a move, the same rule acceptDrop and the header drag follow.
    event->setDropAction(event->modifiers() & Qt::AltModifier ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void MCStageTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    // The line follows the pointer while the drag stays over the table.
    showDropIndicator(dropRowForPosition(event->position().toPoint()));
    event->setDropAction(event->modifiers() & Qt::AltModifier ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void MCStageTableView::showDropIndicator(qint64 row)
{
    // row may run from 0 to the row count; the count puts the line at the bottom of the last row.
    m_dropRow = row;
    const QList<double> tops = MCStageTableRowTops(shownHeights());
    // A 2-pixel line centred on the row's top edge, kept from going above the rows' top.
    m_dropIndicator->setGeometry(0, qMax(0, qRound(tops[qsizetype(row)]) - 1), m_rowsView->width(), 2);
    m_dropIndicator->show();
    m_dropIndicator->raise();
}

void MCStageTableView::hideDropIndicator()
{
    // -1 means no drop row is shown.
    m_dropRow = -1;
    m_dropIndicator->hide();
}

void MCStageTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    hideDropIndicator();
    QScrollArea::dragLeaveEvent(event);
}

void MCStageTableView::dropEvent(QDropEvent *event)
{
    // The line goes in any case, accepted drop or not.
    hideDropIndicator();
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    const qint64 row = dropRowForPosition(event->position().toPoint());
    const bool copy = event->modifiers() & Qt::AltModifier;
    // Accepted only when acceptDrop took the data; a refused copy still counts as accepted.
    if (m_controller->acceptDrop(*event->mimeData(), row, copy)) {
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool MCStageTableView::eventFilter(QObject *watched, QEvent *event)
{
    // Filters the headers and title fields from reload, and during a header drag the whole
    // application as well.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // The headers' own events, and while a row is dragged, the pointer wherever it goes.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && m_rowsView->isAncestorOf(widget))
            return rowDragMouseEvent(widget, static_cast<QMouseEvent *>(event));
        break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        // Escape gives the drag up (Alt shows in the cursor at the next move of the pointer).
        if (m_rowDrag.active) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                // ShortcutOverride is accepted too, so no shortcut takes Escape first; only the
                // key press ends the drag, given up.
                if (event->type() == QEvent::KeyPress)
                    endRowDrag(QCursor::pos(), key->modifiers(), false);
                event->accept();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

bool MCStageTableView::rowDragMouseEvent(QWidget *widget, QMouseEvent *event)
{
    // Everything works in screen coordinates, since the widget that sees the event changes as the
    // pointer moves.
    const QPoint global = event->globalPosition().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        // A press on a header: the drag starts once the pointer moves far enough. The press
        // itself goes on (the row's controls and the window see it as before). The same press
        // passes here again on its way up to the rows' own widget, which is no header: it
        // leaves the row found alone.
        if (event->button() != Qt::LeftButton)
            return false;
        for (qint64 i = 0; i < numberOfRows(); ++i) {
            MCStageTableCellView *cell = m_rows[size_t(i)].cell;
            // Any widget inside a header counts as the header.
            if (cell && cell->headerView()->isAncestorOf(widget)) {
                // A new press during a drag gives that drag up before arming another.
                if (m_rowDrag.active)
                    endRowDrag(global, event->modifiers(), false);
                m_rowDrag = RowDrag();
                m_rowDrag.row = i;
                m_rowDrag.pressPosition = global;
                m_rowDrag.hotSpot = cell->headerView()->mapFromGlobal(global);
                break;
            }
        }
        return false;
    }
    // No header was pressed: nothing to track.
    if (m_rowDrag.row < 0)
        return false;
    if (event->type() == QEvent::MouseMove) {
        if (!(event->buttons() & Qt::LeftButton)) {
            // The release went elsewhere (another window took the pointer, or the header that
            // held it went away): a drag under way is given up, with its image, cursor and line.
            if (m_rowDrag.active)
                endRowDrag(global, event->modifiers(), false);
            else
                m_rowDrag = RowDrag();
            return false;
        }
        if (!m_rowDrag.active) {
            // The drag starts only past the platform's drag distance, so a plain click on the
            // header stays a click.
            if ((global - m_rowDrag.pressPosition).manhattanLength() < QApplication::startDragDistance())
                return false;
            beginRowDrag();
            // beginRowDrag fails when the pressed row's cell is gone.
            if (!m_rowDrag.active)
                return false;
        }
        moveRowDrag(global, event->modifiers());
        // Moves during a drag are consumed, so the controls under the pointer do not react to
        // them.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
        const bool wasDragging = m_rowDrag.active;
        if (wasDragging)
            endRowDrag(global, event->modifiers(), true);
        m_rowDrag = RowDrag();
        // A release is consumed only when it ends a drag, so a click on a header control still
        // reaches that control.
        return wasDragging;
    }
    return false;
}

QWidget *MCStageTableView::dragImage() const
{
    // The floating header image while a drag runs, else null.
    return m_rowDrag.image;
}

void MCStageTableView::beginRowDrag()
{
    MCStageTableCellView *cell = cellAtRow(m_rowDrag.row);
    if (!cell)
        return;
    // Set before anything else, since every ending path checks active.
    m_rowDrag.active = true;
    // The header as it looks, a little transparent, floating over the rows.
    const QPixmap header = cell->headerView()->grab();
    QPixmap faded(header.size());
    faded.setDevicePixelRatio(header.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setOpacity(0.75);
        painter.drawPixmap(0, 0, header);
    }
    // A child of the viewport, so it floats over the visible rows and does not scroll with them.
    auto *image = new QLabel(viewport());
    image->setObjectName(QStringLiteral("stageDragImage"));
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setPixmap(faded);
    image->resize(cell->headerView()->size());
    image->show();
    image->raise();
    m_rowDrag.image = image;
    // The drag's own cursor, over any set before; moves change it, the end takes it off again.
    QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
    // Escape reaches the table wherever the keyboard is.
    qApp->installEventFilter(this);
}

void MCStageTableView::moveRowDrag(const QPoint &globalPosition, Qt::KeyboardModifiers modifiers)
{
    // Near the edge the scroll step equals the depth into the edge band; with a viewport 200 tall
    // the band is 24, and a pointer at y 10 scrolls up 14 pixels on that move.
    QPoint position = viewport()->mapFromGlobal(globalPosition);
    // Near the top or bottom edge the rows scroll towards the pointer.
    const int edge = qMin(24, viewport()->height() / 4);
    if (position.y() < edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (edge - position.y()));
    else if (position.y() > viewport()->height() - edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (position.y() - viewport()->height() + edge));
    position = viewport()->mapFromGlobal(globalPosition);
    if (m_rowDrag.image) {
        // The image stays at the left and keeps the pressed point under the pointer vertically.
        m_rowDrag.image->move(0, position.y() - m_rowDrag.hotSpot.y());
        m_rowDrag.image->raise();
    }
    // Outside the viewport there is no drop line and the cursor shows the drop would be refused.
    const bool inside = viewport()->rect().contains(position);
    if (inside)
        showDropIndicator(dropRowForPosition(position));
    else
        hideDropIndicator();
    const Qt::CursorShape shape = !inside ? Qt::ForbiddenCursor
                                  : modifiers & Qt::AltModifier ? Qt::DragCopyCursor
                                                                : Qt::DragMoveCursor;
    QGuiApplication::changeOverrideCursor(shape);
}

void MCStageTableView::endRowDrag(const QPoint &globalPosition, Qt::KeyboardModifiers modifiers, bool drop)
{
    const qint64 row = m_rowDrag.row;
    // Called only with a drag active, so this pops exactly the cursor beginRowDrag pushed and
    // removes the filter it installed.
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
    delete m_rowDrag.image.data();
    // The drag state is cleared before dropping, since the drop can reload the rows.
    m_rowDrag = RowDrag();
    hideDropIndicator();
    const QPoint position = viewport()->mapFromGlobal(globalPosition);
    // Given-up drags, rows gone meanwhile and releases outside the viewport end with no change.
    if (!drop || row < 0 || row >= numberOfRows() || !viewport()->rect().contains(position))
        return;
    // The same road as a drop of the rows' data: move, or with Alt one copy.
    const std::unique_ptr<QMimeData> data = m_controller->newMimeDataForRows(MCIndexSet(row));
    // One row, to the drop row under the release; Alt at the release asks for a copy.
    m_controller->acceptDrop(*data, dropRowForPosition(position), modifiers & Qt::AltModifier);
}

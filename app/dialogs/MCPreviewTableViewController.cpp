/*
 * Drives the photo preview table of the operation screens. Column layout is chosen by nib name. An
 * item model reads each cell's text, picture and tooltip live from a shared preview view model.
 * Thumbnails are fetched asynchronously from the resource loader and cached by file ID. A context
 * menu and the Delete key act on rows, and rows can be reordered by dragging within the same
 * table. When the view model recalculates, the table is reset with its selection kept by row
 * number, and the delegate is told. Most table work returns early until loadView has created the
 * table, so settings made before that (such as reordering) are stored and applied once the view
 * loads.
 */
#include "app/dialogs/MCPreviewTableViewController.h"

#include "app/dialogs/MCPreviewTableImages.h"
#include "app/model/MCFile.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCTableView.h"
#include "halvard/system/MCDataExtensions.h"
#include "halvard/ui/MCMenuExtensions.h"
#include "halvard/ui/MCWorkspaceExtensions.h"
#include "platform/core/MCNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

// The drag format; its data is a keyed archive of the dragged row numbers (see
// writeRowsWithIndexes).
const QString kMCPhotoTableIndexDragType = QStringLiteral("MCPhotoTableIndexDragType");

namespace {

// Marks drag data with the table it came from: only rows of the same table are dropped.
const char *const kDragOwnerProperty = "MCPreviewTableOwner";
// Edge of a thumbnail in points: the icon size, the pixel size asked of the loader (24 × scale
// factor) and the ratio set on cached images all derive from it.
constexpr double kThumbnailPoints = 24.0;
// Fixed row height, two more than the thumbnail.
constexpr int kRowHeight = 26;

// Shown while a thumbnail is pending, and cached in place of a null thumbnail the loader answers
// with.
QImage emptyPhoto() { return MCPreviewTableImages::imageNamed(QStringLiteral("EmptyPhotoLandscapeSmall")); }

} // namespace

// ---------------------------------------------------------------- rules

namespace MCPreviewTableRules {

// A right-click on a selected row acts on the whole selection, elsewhere on that row alone. With
// selection {2,3,5}: clicked 3 gives {2,3,5}, clicked 4 gives {4}; no row (-1) gives an empty set.
MCIndexSet clickedIndexes(qint64 clickedRow, const MCIndexSet &selection)
{
    if (clickedRow < 0)
        return MCIndexSet();
    if (selection.containsIndex(clickedRow))
        return selection;
    return MCIndexSet(clickedRow);
}

// The moved rows land as one contiguous block starting where dropRow ends up once the source rows
// are taken out. Example: source {1,2,6}, dropRow 5: two source rows lie above, so the block is
// 3…5. An empty source gives an empty set.
MCIndexSet dropDestination(const MCIndexSet &source, qint64 dropRow)
{
    qint64 above = 0;
    source.forEachIndex([&](qint64 index) { above += index < dropRow ? 1 : 0; });
    if (source.isEmpty())
        return MCIndexSet();
    return MCIndexSet(MCRange{dropRow - above, source.count()});
}

// Selects the row that took the first removed row's place, else the new last row, else -1. Removed
// {1} of 6 rows (5 remain) gives 1; removed {3,4} of 5 rows (3 remain) gives 2; nothing left gives
// -1.
qint64 rowToSelectAfterRemoving(const MCIndexSet &removed, qint64 remainingCount)
{
    const qint64 first = removed.firstIndex();
    if (!removed.isEmpty() && first < remainingCount)
        return first;
    return remainingCount > 0 ? remainingCount - 1 : -1;
}

// Fits a change text "old → new" into `width`, sparing the new part: first only the old part is
// elided; when not even an ellipsis fits for it, the result is "… → " plus the elided new part.
// Text without the arrow, or where nothing of the new part fits, is elided in the middle as a
// whole.
QString elidedChangeText(const QString &text, const QFontMetricsF &metrics, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    static const QString arrow = QStringLiteral(" \u2192 ");
    static const QString ellipsis = QStringLiteral("\u2026");
    const qsizetype arrowAt = text.indexOf(arrow);
    if (arrowAt < 0)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    // The parts are measured apart, so a pixel is kept in hand for what joining them changes.
    const QString tail = text.mid(arrowAt);
    // Room left for the old part after the arrow and the new part.
    const double oldWidth = width - metrics.horizontalAdvance(tail) - 1.0;
    if (oldWidth >= metrics.horizontalAdvance(ellipsis)) {
        const QString old = metrics.elidedText(text.left(arrowAt), Qt::ElideMiddle, oldWidth);
        // An old part elided to nothing is still shown as an ellipsis, so the arrow keeps a left
        // side.
        return (old.isEmpty() ? ellipsis : old) + tail;
    }
    // The old part is dropped to a bare ellipsis, and the new part gets the rest.
    const QString head = ellipsis + arrow;
    const QString newPart = metrics.elidedText(text.mid(arrowAt + arrow.size()), Qt::ElideMiddle,
                                               width - metrics.horizontalAdvance(head) - 1.0);
    // Even the new part has no room: fall back to plain middle elision.
    if (newPart.isEmpty())
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    return head + newPart;
}

} // namespace MCPreviewTableRules

// ---------------------------------------------------------------- cells

QString MCPreviewTableCellDelegate::displayedText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Fills the copy through the base class's initStyleOption, not this delegate's override, which
    // calls back here; so item.text is the model's full text.
    QStyleOptionViewItem item(option);
    MCGraySelectionTableRowView::initStyleOption(&item, index);
    if (!(item.features & QStyleOptionViewItem::HasDisplay))
        return QString();
    // Where the style draws the text: its text rectangle less a margin on each side.
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The style's focus-frame margin plus one pixel, taken off both sides of the text rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const double width = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width() - 2 * margin;
    return MCPreviewTableRules::elidedChangeText(item.text, QFontMetricsF(item.font), width);
}

// Hands the style text that is already shortened by elidedChangeText, so the arrow and the new
// name survive the table's own middle elision.
void MCPreviewTableCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    MCGraySelectionTableRowView::initStyleOption(option, index);
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = displayedText(*option, index);
}

// ---------------------------------------------------------------- item model

// The table's view of the preview model: one row per item, one column per layout column;
// the text, picture and tooltip of a cell come from the controller.
class MCPreviewTableViewController::ItemModel : public QAbstractTableModel
{
public:
    // Keeps a plain pointer to the controller; it is parented to the table, which lives in the
    // controller's view.
    ItemModel(MCPreviewTableViewController *controller, QObject *parent)
        : QAbstractTableModel(parent), m_controller(controller)
    {
    }

    // Nothing is cached here, so a reset just makes the view read everything again; it also drops
    // the selection, which is why reloadData saves and restores it.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Only the picture role is announced: it serves thumbnails that arrive later.
    void cellChanged(int row, int column) { emit dataChanged(index(row, column), index(row, column), {Qt::DecorationRole}); }

    int rowCount(const QModelIndex &parent) const override
    {
        // Rows are read from the view model on each call, so its item list must not change without
        // a reset.
        return parent.isValid() ? 0 : int(m_controller->m_viewModel->items().size());
    }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_controller->m_columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        // The column is within m_columns, since columnCount reports its size.
        const QString &identifier = m_controller->m_columns[index.column()].identifier;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return m_controller->textForCell(index.row(), identifier);
        case Qt::DecorationRole: {
            const QImage image = m_controller->imageForCell(index.row(), identifier);
            // A null image becomes no decoration at all, so no empty icon space is drawn.
            return image.isNull() ? QVariant() : QVariant(image);
        }
        case Qt::ToolTipRole: {
            const QString tooltip = m_controller->tooltipForCell(index.row(), identifier);
            return tooltip.isEmpty() ? QVariant() : QVariant(tooltip);
        }
        default:
            return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Bounds the section, since the header may ask beyond the layout's columns.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_controller->m_columns.size())
            return m_controller->m_columns[section].title;
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The invalid index stands for the empty area of the table; while reordering it accepts
        // drops, so rows can be dropped past the last row.
        if (!index.isValid())
            return m_controller->m_reordering ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_controller->m_reordering)
            flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        return flags;
    }
    QStringList mimeTypes() const override { return {kMCPhotoTableIndexDragType}; }
    // The view passes one index per selected cell, so each row comes several times; the rows are
    // gathered by row number.
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        MCIndexSet rows;
        for (const QModelIndex &index : indexes)
            rows.addIndex(index.row());
        // Ownership of the data passes to Qt's drag machinery.
        return m_controller->writeRowsWithIndexes(rows).release();
    }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const override
    {
        // Only this table's own drags are allowed while reordering.
        return m_controller->canAcceptDrop(data);
    }
    bool dropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) override
    {
        // A drop onto a row goes above it; a drop past the last row appends.
        if (row < 0)
            row = parent.isValid() ? parent.row() : rowCount(QModelIndex());
        // `row` is now an insertion position between 0 and the row count; acceptDrop checks it
        // again.
        return m_controller->acceptDrop(data, row);
    }

private:
    MCPreviewTableViewController *m_controller;
};

// ---------------------------------------------------------------- thumbnails

// Hands thumbnails to the controller while it exists (the loader keeps its receiver alive
// until it has answered).
class MCPreviewTableViewController::ThumbnailReceiver : public MCResourceThumbnailReceiver
{
public:
    // Shared between the controller and the loader; the QPointer turns null once the controller is
    // destroyed, so a late answer is dropped.
    explicit ThumbnailReceiver(MCPreviewTableViewController *controller) : m_controller(controller) {}
    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override
    {
        if (m_controller)
            m_controller->receiveThumbnail(thumbnail, uuid);
    }

private:
    QPointer<MCPreviewTableViewController> m_controller;
};

// The table with the controller's context menu.
namespace {
// A table that passes context-menu requests and removal keys to the controller.
class MCPreviewTableView : public MCTableView
{
public:
    MCPreviewTableView(std::function<void(const QPoint &)> showMenu, std::function<void()> removeSelected,
                       QWidget *parent)
        : MCTableView(parent), m_showMenu(std::move(showMenu)), m_removeSelected(std::move(removeSelected))
    {
    }

protected:
    // The position is in viewport coordinates, as rowAt and the viewport's mapToGlobal in
    // showContextMenu expect.
    void contextMenuEvent(QContextMenuEvent *event) override { m_showMenu(event->pos()); }
    // The keyboard's way to the context menu's removal: Delete or Backspace on the selection.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
            m_removeSelected();
            event->accept();
            return;
        }
        // All other keys, including the arrows that walk the rows, keep the table's behaviour.
        MCTableView::keyPressEvent(event);
    }

private:
    std::function<void(const QPoint &)> m_showMenu;
    std::function<void()> m_removeSelected;
};
} // namespace

// ---------------------------------------------------------------- controller

QList<MCPreviewTableViewController::Column> MCPreviewTableViewController::columnsForNibName(const QString &nibName)
{
    // Column 0 holds the badge and column 1 the thumbnail in the predicting tables.
    if (nibName == QLatin1String("MCConvertOptionsPreviewTableVC"))
        return {{QStringLiteral("Icon"), QString(), 24},
                {QStringLiteral("FileName"), tr("Name"), 300},
                {QStringLiteral("Format"), tr("Format"), 90},
                {QStringLiteral("ImageSize"), tr("Size"), 200},
                {QStringLiteral("Resolution"), tr("Resolution"), 90},
                {QStringLiteral("ColorProfile"), tr("Color Profile"), 260}};
    // The rename preview: badge, then the original and the new name.
    if (nibName == QLatin1String("MCRenameOptionsTablePreviewVC"))
        return {{QStringLiteral("Icon"), QString(), 24},
                {QStringLiteral("Old"), tr("Original Name"), 170},
                {QStringLiteral("New"), tr("New Name"), 260}};
    // The metadata preview has no badge column; identifiers are passed as they stand to the view
    // model for each cell.
    if (nibName == QLatin1String("MCEditMetadataPreviewTableVC"))
        return {{QStringLiteral("FileName"), tr("Name"), 220},
                {QStringLiteral("CaptureDate"), tr("Capture Date"), 170},
                {QStringLiteral("Rating"), tr("Rating"), 80},
                {QStringLiteral("Keywords"), tr("Keywords"), 160},
                {QStringLiteral("Copyright"), tr("Copyright"), 140},
                {QStringLiteral("Owner"), tr("Owner"), 110},
                {QStringLiteral("CameraMaker"), tr("Camera Maker"), 110},
                {QStringLiteral("CameraModel"), tr("Camera Model"), 120},
                {QStringLiteral("GPSLatitude"), tr("Latitude"), 130},
                {QStringLiteral("GPSLongutude"), tr("Longitude"), 130}};
    // Any other nib name gives no columns: the table shows no cells and no thumbnail is ever
    // placed.
    return {};
}

// The widths are the initial column widths, applied in loadView.
MCPreviewTableViewController::MCPreviewTableViewController(const QString &nibName,
                                                           std::shared_ptr<MCPreviewTableViewModel> viewModel,
                                                           MCPreviewTableDelegate *delegate, QObject *parent)
    : MCViewController(parent), m_viewModel(std::move(viewModel)), m_delegate(delegate),
      m_columns(columnsForNibName(nibName)), m_receiver(std::make_shared<ThumbnailReceiver>(this))
{
    // A view model is required; every cell and action reads from it.
    if (!m_viewModel)
        platform::throwNilArgument("initWithNibName:viewModel:delegate:");
    setNibName(nibName);
    // Listens only to this view model's recalculations.
    MCNotificationCenter::defaultCenter().addObserver(this, kMCPreviewTableViewModelDidRecalculateNotification,
                                                      m_viewModel.get(),
                                                      [this](const MCNotification &) { viewModelDidRecalculate(); });
    // Recalculation starts before any view exists; reloadData returns early until the table is
    // made, and the delegate is still told.
    m_viewModel->recalculateInfo();
}

// Cancels every pending thumbnail request. The menu has no parent and is deleted here.
MCPreviewTableViewController::~MCPreviewTableViewController()
{
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        MCResourceLoader::sharedInstance().cancelRequestWithID(it.key());
    if (m_menu)
        delete m_menu;
}

MCTableView *MCPreviewTableViewController::previewTableView()
{
    // Called for its effect: loading the view creates m_table, so the result is never null after
    // the view loads.
    view();
    return m_table;
}

QWidget *MCPreviewTableViewController::loadView()
{
    // The container is the view; the table belongs to it, and the model and delegate belong to the
    // table.
    auto *container = new QWidget;
    container->setObjectName(nibName());
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks capture the controller, which outlives the table it owns.
    m_table = new MCPreviewTableView([this](const QPoint &position) { showContextMenu(position); },
                                     [this] { removeSelectedFromList(); }, container);
    m_table->setAccessibleName(tr("Photos"));
    m_itemModel = new ItemModel(this, m_table);
    m_table->setModel(m_itemModel);
    m_table->setItemDelegate(new MCPreviewTableCellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the table for the next control instead of moving between its cells (the rows
    // are walked with the arrow keys).
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    // Icons take a 24-point square, matching the thumbnail scaling in setImageForItem.
    m_table->setIconSize(QSize(int(kThumbnailPoints), int(kThumbnailPoints)));
    for (int i = 0; i < m_columns.size(); ++i)
        m_table->setColumnWidth(i, m_columns[i].width);
    // The selection model only exists after setModel, so this connection must follow it.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });

    layout->addWidget(m_table);
    return container;
}

void MCPreviewTableViewController::viewControllerDidLoad()
{
    // Gives the table its colours, then renews them on each theme change.
    updateAppearance();
    // After the table's own answer to a theme change, which resets its background.
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, this,
            &MCPreviewTableViewController::updateAppearance);
    // Applies a reordering flag that was set before the view existed.
    setReordering(m_reordering);
}

void MCPreviewTableViewController::setReordering(bool reordering)
{
    // Stored first: the item model's flags read it at once, and it is applied from
    // viewControllerDidLoad if no table exists yet.
    m_reordering = reordering;
    if (!m_table)
        return;
    m_table->setDragEnabled(reordering);
    m_table->setAcceptDrops(reordering);
    // Drops land on the viewport, which must accept them as well as the table.
    m_table->viewport()->setAcceptDrops(reordering);
    m_table->setDragDropMode(reordering ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    m_table->setDefaultDropAction(Qt::MoveAction);
    m_table->setDragDropOverwriteMode(false);
    m_table->setDropIndicatorShown(reordering);
}

void MCPreviewTableViewController::updateAppearance()
{
    if (!m_table)
        return;
    QPalette palette = m_table->palette();
    // Base and Window get the same brightness, so rows and the empty area below them match.
    palette.setColor(QPalette::Base, MCColorQuillon::colorWithBrightness(0.3, 1.0));
    palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.3, 1.0));
    m_table->setPalette(palette);
    // Makes the viewport paint its background with the palette just set.
    m_table->viewport()->setAutoFillBackground(true);
}

// Stops a recalculation in progress when the screen closes.
void MCPreviewTableViewController::prepareToClose() { m_viewModel->cancelRecalculation(); }

// ---- rows and selection

MCFileList MCPreviewTableViewController::itemsAtIndexes(const MCIndexSet &indexes) const
{
    // Out-of-range indexes are skipped, so the result may be shorter than `indexes`.
    const MCFileList &items = m_viewModel->items();
    MCFileList result;
    indexes.forEachIndex([&](qint64 index) {
        if (index >= 0 && index < items.size())
            result.append(items[index]);
    });
    return result;
}

MCIndexSet MCPreviewTableViewController::selectedRowIndexes() const
{
    MCIndexSet rows;
    if (m_table) {
        // selectedRows reports only fully selected rows; with row selection that is each selected
        // row.
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
            rows.addIndex(index.row());
    }
    return rows;
}

MCFileList MCPreviewTableViewController::selectedItems() const { return itemsAtIndexes(selectedRowIndexes()); }

MCIndexSet MCPreviewTableViewController::clickedItemIndexes() const
{
    // m_clickedRow is set only while the context menu is open, so outside it this is empty.
    return MCPreviewTableRules::clickedIndexes(m_clickedRow, selectedRowIndexes());
}

QStringList MCPreviewTableViewController::filePathsAtIndexes(const MCIndexSet &indexes) const
{
    QStringList paths;
    for (const std::shared_ptr<MCFile> &file : itemsAtIndexes(indexes))
        paths.append(file->filePath());
    return paths;
}

QList<QUrl> MCPreviewTableViewController::fileURLsAtIndexes(const MCIndexSet &indexes) const
{
    QList<QUrl> urls;
    for (const QString &path : filePathsAtIndexes(indexes))
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

// Replaces the selection. Rows at or past the row count are skipped; each row is selected across
// all columns so selectedRowIndexes reports it.
void MCPreviewTableViewController::selectRows(const MCIndexSet &rows)
{
    if (!m_table)
        return;
    QItemSelection selection;
    const int columns = m_itemModel->columnCount(QModelIndex());
    const int count = m_itemModel->rowCount(QModelIndex());
    rows.forEachIndex([&](qint64 row) {
        if (row < count && columns > 0)
            selection.select(m_itemModel->index(int(row), 0), m_itemModel->index(int(row), columns - 1));
    });
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void MCPreviewTableViewController::selectionDidChange()
{
    // Quiet while reloadData rebuilds the selection, so the delegate sees no passing change.
    if (!m_skipsSelectionUpdate && m_delegate)
        m_delegate->selectionDidChangeInController(this);
}

void MCPreviewTableViewController::reloadData()
{
    if (!m_table)
        return;
    // The reset below clears the selection, which is restored by row number, not by file.
    m_skipsSelectionUpdate = true;
    const MCIndexSet selected = selectedRowIndexes();
    m_itemModel->reset();
    if (!selected.isEmpty())
        selectRows(selected);
    m_skipsSelectionUpdate = false;
}

void MCPreviewTableViewController::selectFirstRowIfNoneSelected()
{
    // Selects row 0 only when the table exists, nothing is selected and there are items.
    if (m_table && selectedRowIndexes().isEmpty() && !allItems().isEmpty())
        m_table->selectRow(0);
}

void MCPreviewTableViewController::viewModelDidRecalculate()
{
    // Reloads the rows, then tells the delegate that the info changed.
    reloadData();
    if (m_delegate)
        m_delegate->infoDidChangeInController(this);
}

// ---- cells

QString MCPreviewTableViewController::textForCell(qint64 row, const QString &identifier) const
{
    const MCFileList &items = m_viewModel->items();
    if (row < 0 || row >= items.size())
        return QString();
    // Rows out of range give empty text.
    return m_viewModel->stringValueForFile(*items[row], identifier);
}

QImage MCPreviewTableViewController::imageForCell(qint64 row, const QString &identifier)
{
    const MCFileList &items = m_viewModel->items();
    if (row < 0 || row >= items.size())
        return QImage();
    const std::shared_ptr<MCFile> &file = items[row];
    // The preview column shows the cached thumbnail, or the placeholder while one is asked for.
    if (identifier == m_viewModel->filePreviewColumnIdentifier()) {
        if (hasImageForItem(file.get()))
            return imageForItem(file.get());
        // Asked only for the rows the table draws.
        requestThumbnail(file);
        return emptyPhoto();
    }
    // Other columns' pictures come from the view model; no tooltip is wanted here.
    return m_viewModel->imageValueForFile(*file, nullptr, identifier);
}

QString MCPreviewTableViewController::tooltipForCell(qint64 row, const QString &identifier) const
{
    const MCFileList &items = m_viewModel->items();
    if (row < 0 || row >= items.size())
        return QString();
    QString tooltip;
    // The tooltip is the side output of imageValueForFile; its picture is ignored.
    m_viewModel->imageValueForFile(*items[row], &tooltip, identifier);
    return tooltip;
}

double MCPreviewTableViewController::backingScaleFactor() const
{
    // Never below 1, nor taken from a missing table.
    return m_table ? std::max(1.0, m_table->devicePixelRatioF()) : 1.0;
}

void MCPreviewTableViewController::requestThumbnail(const std::shared_ptr<MCFile> &file)
{
    // One request per file at a time, however often its row is drawn meanwhile.
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
        if (it.value() == file)
            return;
    }
    // E.g. 24 points at a scale of 2.0 asks for 48 pixels, at 1.5 for 36.
    const quint64 pixels = quint64(kThumbnailPoints * backingScaleFactor());
    const QUuid uuid = MCResourceLoader::sharedInstance().requestThumbnail(file->imageDescriptor(), pixels, m_receiver);
    // A null ID records nothing, so the next drawing asks again.
    if (!uuid.isNull())
        m_requests.insert(uuid, file);
}

bool MCPreviewTableViewController::hasImageForItem(const MCFile *file) const
{
    // The cache is keyed by file ID, so a file object with the same ID finds the picture.
    return file && m_cache.containsKey(file->fileID());
}

QImage MCPreviewTableViewController::imageForItem(const MCFile *file)
{
    return file ? m_cache.objectForKey(file->fileID()) : QImage();
}

void MCPreviewTableViewController::setImageForItem(const QImage &image, const MCFile *file)
{
    if (!file || image.isNull())
        return;
    // Shown at most 24 points large whatever its pixels.
    QImage scaled = image;
    // A 96×64 thumbnail gets ratio 4 and shows as 24×16 points; a 16-pixel one keeps ratio 1 and
    // shows at 16 points.
    scaled.setDevicePixelRatio(std::max(1.0, std::max(image.width(), image.height()) / kThumbnailPoints));
    m_cache.setObject(scaled, file->fileID());
}

void MCPreviewTableViewController::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid)
{
    // Removes the request; an unknown ID yields null and nothing happens.
    const std::shared_ptr<MCFile> file = m_requests.take(uuid);
    if (!file)
        return;
    // A null answer caches the placeholder, so hasImageForItem becomes true and the row is not
    // asked for again.
    setImageForItem(thumbnail.isNull() ? emptyPhoto() : thumbnail, file.get());
    if (!m_table)
        return;
    // Only the rows on screen that still show this very file get the picture.
    const int column = int(std::find_if(m_columns.cbegin(), m_columns.cend(),
                                        [&](const Column &c) {
                                            return c.identifier == m_viewModel->filePreviewColumnIdentifier();
                                        }) -
                           m_columns.cbegin());
    // The index equals the column count when no column is the preview column.
    if (column >= m_columns.size())
        return;
    const MCFileList &items = m_viewModel->items();
    // rowAt gives -1 above any rows, hence the floor of 0.
    const int first = std::max(0, m_table->rowAt(0));
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    // -1 at the bottom means the rows end above it, so the scan runs to the last item; e.g. 3 rows
    // in a tall viewport give rows 0…2.
    if (last < 0)
        last = int(items.size()) - 1;
    for (int row = first; row <= last && row < items.size(); ++row) {
        // Matched by pointer, so each row on screen showing this file is refreshed.
        if (items[row] == file)
            m_itemModel->cellChanged(row, column);
    }
}

// ---- menu

QMenu *MCPreviewTableViewController::menu()
{
    // Made once, without a parent; the tags let menuNeedsUpdate find the items.
    if (!m_menu) {
        m_menu = new QMenu();
        m_menu->setAccessibleName(tr("Photo"));
        auto tagged = [&](QAction *action, int tag) {
            MCMenuExtensions::setTag(action, tag);
            return action;
        };
        tagged(m_menu->addAction(tr("Open"), this, [this] { openClicked(); }), MenuTagOpen);
        auto *openWith = new QMenu(tr("Open With"), m_menu);
        tagged(m_menu->addMenu(openWith), MenuTagOpenWith);
        tagged(m_menu->addAction(tr("Show in File Manager"), this, [this] { revealClickedInFinder(); }), MenuTagReveal);
        tagged(m_menu->addSeparator(), MenuTagRemoveSeparator);
        tagged(m_menu->addAction(tr("Remove from List"), this, [this] { removeClickedFromList(); }), MenuTagRemove);
    }
    // Brought up to date on each call, for the row just clicked.
    menuNeedsUpdate();
    return m_menu;
}

void MCPreviewTableViewController::menuNeedsUpdate()
{
    if (!m_menu)
        return;
    // Without a clicked row all items are hidden; removal and its separator also need m_canRemove.
    const bool clicked = m_clickedRow >= 0;
    for (QAction *item : m_menu->actions()) {
        const int tag = MCMenuExtensions::tag(item);
        bool visible = clicked;
        if (tag == MenuTagRemove || tag == MenuTagRemoveSeparator)
            visible = visible && m_canRemove;
        item->setVisible(visible);
        if (tag == MenuTagOpenWith && item->menu()) {
            // The callback runs only while the controller still exists.
            const QPointer<MCPreviewTableViewController> self(this);
            // The Open With submenu is rebuilt from the clicked paths each time.
            MCMenuExtensions::buildOpenWithMenuForPaths(item->menu(), filePathsAtIndexes(clickedItemIndexes()),
                                                        [self](const QString &desktopID) {
                                                            if (self)
                                                                self->openClickedWith(desktopID);
                                                        });
        }
    }
}

void MCPreviewTableViewController::showContextMenu(const QPoint &position)
{
    // Must be set before menu(), whose update reads it. A click below the rows gives -1 and no
    // menu.
    m_clickedRow = m_table ? m_table->rowAt(position.y()) : -1;
    QMenu *contextMenu = menu();
    // exec blocks until the menu closes; the chosen action runs inside it while m_clickedRow is
    // still set.
    if (m_clickedRow >= 0)
        contextMenu->exec(m_table->viewport()->mapToGlobal(position));
    // Cleared afterwards, so clickedItemIndexes is empty outside the menu.
    m_clickedRow = -1;
}

void MCPreviewTableViewController::openClicked()
{
    const QStringList paths = filePathsAtIndexes(clickedItemIndexes());
    // Nothing is opened for an empty set.
    if (!paths.isEmpty())
        MCWorkspace::sharedWorkspace().openFiles(paths);
}

void MCPreviewTableViewController::openClickedWith(const QString &desktopID)
{
    // The window parents whatever the workspace call shows.
    MCWorkspaceExtensions::openFilesWithApplication(filePathsAtIndexes(clickedItemIndexes()), desktopID,
                                                    m_table ? m_table->window() : nullptr);
}

void MCPreviewTableViewController::revealClickedInFinder()
{
    const QStringList paths = filePathsAtIndexes(clickedItemIndexes());
    if (!paths.isEmpty())
        MCWorkspace::sharedWorkspace().activateFileViewerSelectingURLs(paths);
}

// No m_canRemove check: the item is hidden when removal is not allowed.
void MCPreviewTableViewController::removeClickedFromList() { removeRowsFromList(clickedItemIndexes()); }

void MCPreviewTableViewController::removeSelectedFromList()
{
    // The keyboard path honours m_canRemove itself.
    if (m_canRemove)
        removeRowsFromList(selectedRowIndexes());
}

void MCPreviewTableViewController::removeRowsFromList(const MCIndexSet &removed)
{
    if (removed.isEmpty())
        return;
    // The view model changes first; the reset then reads the new list.
    m_viewModel->removeItemsAtIndexes(removed);
    if (m_table) {
        m_itemModel->reset();
        // E.g. removing rows {3,4} of 5 leaves 3 and selects row 2.
        const qint64 next = MCPreviewTableRules::rowToSelectAfterRemoving(removed, m_viewModel->items().size());
        if (next >= 0)
            selectRows(MCIndexSet(next));
        else
            m_table->selectionModel()->clearSelection();
    }
    if (m_delegate)
        m_delegate->itemsDidChangeInController(this);
}

// ---- dragging

std::unique_ptr<QMimeData> MCPreviewTableViewController::writeRowsWithIndexes(const MCIndexSet &rows) const
{
    // Rows are stored as a QVariantList of numbers; the property ties the data to this controller.
    auto data = std::make_unique<QMimeData>();
    QVariantList list;
    for (qint64 row : rows.toList())
        list.append(row);
    data->setData(kMCPhotoTableIndexDragType, MCKeyedArchiver::archivedRootObject(list));
    data->setProperty(kDragOwnerProperty, QVariant::fromValue(quintptr(this)));
    return data;
}

bool MCPreviewTableViewController::canAcceptDrop(const QMimeData *data) const
{
    // Another table's drag carries a different owner, or none, and is refused, as is any drag when
    // reordering is off.
    return m_reordering && data && data->hasFormat(kMCPhotoTableIndexDragType) &&
           data->property(kDragOwnerProperty).value<quintptr>() == quintptr(this);
}

bool MCPreviewTableViewController::acceptDrop(const QMimeData *data, qint64 row)
{
    if (!canAcceptDrop(data))
        return false;
    // Drag data is read strictly: only a list of rows of this table.
    const QVariant archived = MCKeyedUnarchiver::unarchivedRootObject(data->data(kMCPhotoTableIndexDragType));
    const qint64 count = m_viewModel->items().size();
    MCIndexSet source;
    for (const QVariant &value : archived.toList()) {
        bool ok = false;
        // One non-number or out-of-range row refuses the whole drop.
        const qint64 index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= count)
            return false;
        source.addIndex(index);
    }
    // `row` may equal the count, which appends.
    if (source.isEmpty() || row < 0 || row > count)
        return false;
    // E.g. source {1,2,6} dropped at 5 moves to {3,4,5}.
    const MCIndexSet destination = MCPreviewTableRules::dropDestination(source, row);
    m_viewModel->moveItemsAtIndexes(source, destination);
    if (m_table) {
        m_itemModel->reset();
        // The moved block is selected at its new place.
        selectRows(destination);
    }
    // The delegate learns of the new order after the table shows it.
    if (m_delegate)
        m_delegate->itemsDidChangeInController(this);
    return true;
}

// The thumbnail grid as a drag source and destination, with copy and paste through the clipboard
// and the preview window.
#include "halvard/browser/MCBrowserView.h"

#include "halvard/browser/MCBrowserViewPreviewPanel.h"

#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>

// Maps a drag context to the operations the grid offers as a drag source: copy or delete for other
// programs, copy alone within the application, and none for any other context.
quint64 MCBrowserViewSourceOperationMask(qint64 context)
{
    switch (context) {
    case MCDraggingContextOutsideApplication:
        return MCDragOperationCopy | MCDragOperationDelete;
    case MCDraggingContextWithinApplication:
        return MCDragOperationCopy;
    default:
        return MCDragOperationNone;
    }
}

// ---- dragging source ------------------------------------------------------------------------

bool MCBrowserView::canBeginDragging(const QPointF &point)
{
    if (!m_delegate)
        return false;
    // A drag starts only from a selected cell under the point whose item the delegate gives a
    // non-empty URL for, so pressing an unselected cell or empty space returns false.
    const qint64 item = m_contentLayout.itemIndexAtPoint(point);
    if (item == MCNotFound || !m_selection.containsIndex(item))
        return false;
    return !m_delegate->browserViewPasteboardWriterForItemAtIndexPath(this, *pathOrNone(item)).isEmpty();
}

QList<MCBrowserViewDraggingItem> MCBrowserView::draggingItems()
{
    QList<MCBrowserViewDraggingItem> items;
    if (!m_delegate)
        return items;
    // Builds one entry per selected item, skipping items without an index path or with an empty
    // URL, so the list can be shorter than the selection or empty.
    m_selection.forEachIndex([&](qint64 item) {
        const std::optional<MCIndexPath> path = pathOrNone(item);
        if (!path)
            return;
        const QUrl url = m_delegate->browserViewPasteboardWriterForItemAtIndexPath(this, *path);
        // The cell frame is kept so beginDragging can size the drag image and work out where the
        // pointer grabbed it.
        if (!url.isEmpty())
            items.append({*path, url, m_contentLayout.cellFrameAtItemIndex(item)});
    });
    return items;
}

QMimeData *MCBrowserView::newDraggingData(const QList<MCBrowserViewDraggingItem> &items)
{
    // The caller owns the new data; beginDragging passes it straight to QDrag, which takes
    // ownership.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    urls.reserve(items.size());
    for (const MCBrowserViewDraggingItem &item : items)
        urls.append(item.url);
    data->setUrls(urls); // text/uri-list, which file managers and other programs accept
    return data;
}

QImage MCBrowserView::dragImageAtIndexPath(const MCIndexPath &path, const QSizeF &size, QPointF *offset)
{
    MCBrowserViewCell *cell = preparedItemCellAtIndexPath(path);
    // With no prepared cell for the path the image is null, and beginDragging then drags without a
    // picture.
    return cell ? cell->dragImageWithSize(size, offset) : QImage();
}

void MCBrowserView::beginDragging(const QPointF &point)
{
    const QList<MCBrowserViewDraggingItem> items = draggingItems();
    if (items.isEmpty())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(newDraggingData(items));
    // One picture stands for the drag: the cell under the pointer, held where it was grabbed.
    const qint64 pressed = m_contentLayout.itemIndexAtPoint(point);
    // Starts from the first entry; if the pressed cell is among the entries it replaces that. For
    // a selection of items 3, 7 and 9 pressed on 7, item 7 is shown, but if 7 had an empty URL the
    // picture is item 3's.
    const MCBrowserViewDraggingItem *shown = &items.first();
    for (const MCBrowserViewDraggingItem &item : items)
        if (m_contentLayout.itemIndexFromIndexPath(item.indexPath) == pressed)
            shown = &item;
    const QImage image = dragImageAtIndexPath(shown->indexPath, shown->draggingFrame.size());
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        // The hot spot is the pointer's offset in the frame: pointer (120, 80) on a frame at (100,
        // 50) gives (20, 30), so the picture stays where it was grabbed.
        drag->setHotSpot((point - shown->draggingFrame.topLeft()).toPoint());
    }
    if (m_delegate)
        m_delegate->browserViewDraggingSessionWillBegin(this, drag, point);
    // Copy only: a move would let another program take the files away from under the library.
    m_activeDrag = drag;
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    m_activeDrag = nullptr;
    if (m_delegate)
        m_delegate->browserViewDraggingSessionEnded(this, drag, action);
    // Deleted later, after the delegate's ended call, so the pointer passed there stays valid for
    // that call.
    drag->deleteLater();
}

bool MCBrowserView::isDraggingSource(const QMimeData *data) const
{
    // Compares the data object itself, not its contents: equal data from another drag does not
    // count as the grid's own.
    return data && m_activeDrag && m_activeDrag->mimeData() == data;
}

// ---- dragging destination -------------------------------------------------------------------

void MCBrowserView::registerForDraggedTypes(const QStringList &types)
{
    // The stored types are the ones drag enter and paste check; an empty list turns drops off on
    // both the view and its viewport.
    m_registeredDraggedTypes = types;
    viewport()->setAcceptDrops(!types.isEmpty());
    setAcceptDrops(!types.isEmpty());
}

namespace {

bool carriesRegisteredType(const QMimeData *data, const QStringList &types)
{
    // Null data never matches, nor does any data against an empty list; one registered format is
    // enough.
    if (!data)
        return false;
    for (const QString &type : types)
        if (data->hasFormat(type))
            return true;
    return false;
}

} // namespace

void MCBrowserView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_delegate || !carriesRegisteredType(event->mimeData(), m_registeredDraggedTypes)) {
        event->ignore();
        return;
    }
    // The delegate picks one of the actions the source offers; IgnoreAction refuses the drag,
    // otherwise the pick becomes the drop action.
    const Qt::DropAction action = m_delegate->browserViewValidateDrop(this, event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// The check is made once at enter, so every move inside the view is accepted.
void MCBrowserView::dragMoveEvent(QDragMoveEvent *event) { event->accept(); }

void MCBrowserView::dropEvent(QDropEvent *event)
{
    // A false answer from the delegate, or no delegate, ignores the event so the source sees no
    // drop.
    if (m_delegate && m_delegate->browserViewAcceptDrop(this, event->mimeData(), event->dropAction()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- pasteboard -----------------------------------------------------------------------------

bool MCBrowserView::canReadItemsFromPasteboard(const QMimeData *pasteboard) const
{
    // Pasting uses the same test as a drag entering: a delegate and at least one registered type.
    return m_delegate && carriesRegisteredType(pasteboard, m_registeredDraggedTypes);
}

bool MCBrowserView::readItemsFromPasteboard(const QMimeData *pasteboard)
{
    return canReadItemsFromPasteboard(pasteboard) && m_delegate->browserViewReadItemsFromPasteboard(this, pasteboard);
}

bool MCBrowserView::canWriteSelectedItemsToPasteboard() const { return m_delegate && hasSelection(); }

bool MCBrowserView::writeSelectedItemsToPasteboard(QMimeData *pasteboard)
{
    return canWriteSelectedItemsToPasteboard() &&
           m_delegate->browserViewWriteItemsToPasteboard(this, selectionIndexPaths(), pasteboard);
}

void MCBrowserView::copy()
{
    // The data stays owned here until the delegate has written it; the clipboard takes it only on
    // success, and on failure it is freed and the clipboard keeps its contents.
    auto data = std::make_unique<QMimeData>();
    if (writeSelectedItemsToPasteboard(data.get()))
        QGuiApplication::clipboard()->setMimeData(data.release());
}

bool MCBrowserView::canPaste() const { return canReadItemsFromPasteboard(QGuiApplication::clipboard()->mimeData()); }

void MCBrowserView::paste() { readItemsFromPasteboard(QGuiApplication::clipboard()->mimeData()); }

// ---- preview window -------------------------------------------------------------------------

std::optional<MCBrowserViewPreviewItem> MCBrowserView::previewItemAtIndex(qint64 index)
{
    // The index counts selected items, not grid items: index 2 is the third selected item.
    if (!m_delegate || index < 0 || index >= selectionCount())
        return std::nullopt;
    const qint64 item = halvard::indexAtIndex(m_selection, index);
    const std::optional<MCIndexPath> path = pathOrNone(item);
    if (!path)
        return std::nullopt;
    std::optional<MCPreviewItem> preview = m_delegate->browserViewPreviewItemAtIndexPath(this, *path);
    if (!preview)
        return std::nullopt;
    return MCBrowserViewPreviewItem(std::move(*preview), *path);
}

MCBrowserViewPreviewPanel *MCBrowserView::previewPanel() const
{
    // Checking existence first keeps this query from making the shared window; it is returned only
    // while this grid controls it.
    if (!MCBrowserViewPreviewPanel::sharedPreviewPanelExists())
        return nullptr;
    MCBrowserViewPreviewPanel *panel = MCBrowserViewPreviewPanel::sharedPreviewPanel();
    return panel->controller() == this ? panel : nullptr;
}

void MCBrowserView::togglePreviewPanel(bool fullScreen)
{
    if (!m_allowsPreviewPanel)
        return;
    // A visible window this grid controls is hidden and the grid's window activated; a window
    // controlled by another grid is taken over below instead.
    if (MCBrowserViewPreviewPanel *shown = previewPanel(); shown && shown->isVisible()) {
        shown->hide();
        activateWindow();
        return;
    }
    // Nothing selected, nothing to show: no empty window opens.
    if (numberOfPreviewItems() == 0)
        return;
    MCBrowserViewPreviewPanel *panel = MCBrowserViewPreviewPanel::sharedPreviewPanel();
    // Control is taken before showing, so the window comes up with this grid's first selected
    // item.
    panel->beginControl(this);
    if (fullScreen) {
        panel->showFullScreen();
    } else {
        panel->showNormal();
        panel->raise();
        panel->activateWindow();
    }
}

bool MCBrowserView::handlePreviewPanelKeyEvent(QKeyEvent *event)
{
    // Escape is the window's own key: it closes the preview as Space does, and the selection
    // stays (in the grid it deselects).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (MCBrowserViewPreviewPanel *panel = previewPanel(); panel && panel->isVisible())
            togglePreviewPanel();
        // Escape is consumed even when no preview is visible.
        return true;
    }
    // Every other key goes to the grid, so the arrows move the selection; the key always counts as
    // handled.
    keyPressEvent(event);
    return true;
}

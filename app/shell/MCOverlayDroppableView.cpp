/*
 * Implements a drop area whose drag handling is answered by a delegate, plus two small window
 * helpers. The area accepts drags only for the MIME types its delegate names when it is set. Qt's
 * drag events pass through draggingEntered, draggingUpdated, performDragOperation and
 * draggingExited, which ask the delegate and switch the highlight; paintEvent fills with
 * MCOverlayDroppableViewFillColor. MCOverlayWindow reparents itself as a tool child of another
 * window and, through event filters on that window and a view, keeps its geometry over the view.
 * MCTransparentWindow only sets translucent-background attributes.
 */
#include "app/shell/MCOverlayDroppableView.h"

#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCTabOrder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

MCOverlayDroppableViewDelegate::~MCOverlayDroppableViewDelegate() = default;

// Each default answer refuses: no types, IgnoreAction, false. A delegate overrides only what it
// accepts.
QStringList MCOverlayDroppableViewDelegate::draggedTypesForOverlayView(MCOverlayDroppableView *)
{
    return {};
}

Qt::DropAction MCOverlayDroppableViewDelegate::overlayViewDraggingEntered(MCOverlayDroppableView *, const QMimeData *)
{
    return Qt::IgnoreAction;
}

Qt::DropAction MCOverlayDroppableViewDelegate::overlayViewDraggingUpdated(MCOverlayDroppableView *, const QMimeData *)
{
    return Qt::IgnoreAction;
}

bool MCOverlayDroppableViewDelegate::overlayViewPerformDragOperation(MCOverlayDroppableView *, const QMimeData *)
{
    return false;
}

QColor MCOverlayDroppableViewFillColor(bool solid, bool highlighted)
{
    if (solid)
        return MCColorQuillon::colorWithBrightness(highlighted ? 0.3 : 0.2, 1.0);
    if (highlighted)
        return MCColorQuillon::colorWithWhite(0.0, 0.67);
    return {};
}

MCOverlayDroppableView::MCOverlayDroppableView(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(tr("Drop area"));
    // Only the area takes the keyboard: its owner makes it the first responder.
    setFocusPolicy(Qt::ClickFocus);
}

MCOverlayDroppableView::~MCOverlayDroppableView() = default;

void MCOverlayDroppableView::setDelegate(MCOverlayDroppableViewDelegate *delegate)
{
    // Types are read from the delegate only here, when the delegate changes. To reread them from
    // the same delegate, it has to be replaced first, for example by null.
    if (delegate == m_delegate)
        return;
    m_draggedTypes.clear();
    m_delegate = delegate;
    if (m_delegate)
        m_draggedTypes = m_delegate->draggedTypesForOverlayView(this);
    // Without drops accepted, Qt sends the widget no drag events at all. A null delegate or an
    // empty type list therefore turns the area off as a drop target.
    setAcceptDrops(!m_draggedTypes.isEmpty());
}

void MCOverlayDroppableView::setSolid(bool solid)
{
    // Repaints only on a real change, so repeated calls from every drag step cost nothing.
    if (solid == m_solid)
        return;
    m_solid = solid;
    update();
}

void MCOverlayDroppableView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

bool MCOverlayDroppableView::focusNextPrevChild(bool next)
{
    // Every Tab and Shift+Tab inside the area reaches here, passed up from the control that has
    // the keyboard (or from one being hidden while it has it).
    if (m_tabStops) {
        // MCNextTabStop picks, from the owner's list, the stop after or before the widget that has
        // focus. When it finds none, the standard focus chain below takes over.
        if (QWidget *stop = MCNextTabStop(m_tabStops(), window()->focusWidget(), next)) {
            stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

bool MCOverlayDroppableView::carriesRegisteredType(const QMimeData *data) const
{
    // Null MIME data matches no type.
    if (!data)
        return false;
    // Any single registered format is enough. For example, types {"text/uri-list"} accept a file
    // drag that also carries plain text.
    for (const QString &type : m_draggedTypes)
        if (data->hasFormat(type))
            return true;
    return false;
}

Qt::DropAction MCOverlayDroppableView::draggingEntered(const QMimeData *data)
{
    // The highlight turns on only when the delegate offers an action, so a refused drag leaves the
    // area unmarked.
    const Qt::DropAction action = m_delegate ? m_delegate->overlayViewDraggingEntered(this, data) : Qt::IgnoreAction;
    if (action != Qt::IgnoreAction)
        setHighlighted(true);
    return action;
}

Qt::DropAction MCOverlayDroppableView::draggingUpdated(const QMimeData *data)
{
    // Updates never touch the highlight. It stays as entry set it until exit or drop.
    return m_delegate ? m_delegate->overlayViewDraggingUpdated(this, data) : Qt::IgnoreAction;
}

bool MCOverlayDroppableView::performDragOperation(const QMimeData *data)
{
    // The drag ends here whatever the answer.
    setHighlighted(false);
    // With no delegate, the drop is reported as not taken.
    return m_delegate && m_delegate->overlayViewPerformDragOperation(this, data);
}

void MCOverlayDroppableView::draggingExited()
{
    setHighlighted(false);
}

void MCOverlayDroppableView::paintEvent(QPaintEvent *)
{
    const QColor fill = MCOverlayDroppableViewFillColor(m_solid, m_highlighted);
    if (!fill.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), fill);
}

void MCOverlayDroppableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Types are checked before the delegate is asked, so the delegate only sees drags that carry a
    // registered type.
    if (!carriesRegisteredType(event->mimeData())) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = draggingEntered(event->mimeData());
    // The delegate's action must also be one the drag source allows. For example, MoveAction
    // offered for a copy-only drag is refused. Ignoring the enter event means Qt sends no move or
    // drop events for this drag.
    if (action == Qt::IgnoreAction || !(event->possibleActions() & action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MCOverlayDroppableView::dragMoveEvent(QDragMoveEvent *event)
{
    const Qt::DropAction action = draggingUpdated(event->mimeData());
    if (action == Qt::IgnoreAction || !(event->possibleActions() & action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MCOverlayDroppableView::dragLeaveEvent(QDragLeaveEvent *)
{
    draggingExited();
}

void MCOverlayDroppableView::dropEvent(QDropEvent *event)
{
    // On success the drop is accepted with the action the drag proposed. Otherwise it is ignored,
    // which the source sees as no drop.
    if (performDragOperation(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// A clear area passes clicks on to the view it lies in.
void MCOverlayDroppableView::mousePressEvent(QMouseEvent *event)
{
    if (m_solid)
        QWidget::mousePressEvent(event);
    else
        event->ignore();
}

// Same rule as the press: an ignored event goes on to the parent widget.
void MCOverlayDroppableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_solid)
        QWidget::mouseReleaseEvent(event);
    else
        event->ignore();
}

void MCOverlayDroppableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_solid)
        QWidget::mouseDoubleClickEvent(event);
    else
        event->ignore();
}

// ---------------------------------------------------------------- overlay windows

MCOverlayWindow *MCOverlayWindow::overlayWindowWithContentView(QWidget *view)
{
    // The new window has no parent, so the caller owns it until attachToWindow reparents it.
    return view ? new MCOverlayWindow(view) : nullptr;
}

MCOverlayWindow::MCOverlayWindow(QWidget *contentView)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    if (contentView) {
        // The window starts at the content view's size, and the zero-margin layout makes the view
        // fill it.
        resize(contentView->size());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(contentView);
    }
}

MCOverlayWindow::~MCOverlayWindow()
{
    if (m_parentView)
        m_parentView->removeEventFilter(this);
}

void MCOverlayWindow::attachToWindow(QWidget *window, QWidget *view)
{
    if (!window || !view)
        return;
    // Detaching first removes the filters and parent of any earlier attachment. Attaching again
    // therefore moves the window rather than following two views.
    detach();
    // A child window of the given window stays above it and moves between desktops with it.
    setParent(window, windowFlags());
    m_parentView = view;
    view->installEventFilter(this);
    // When the view is itself the window, only one filter is installed, so each event is handled
    // once.
    if (window != view)
        window->installEventFilter(this);
    // The geometry is set before show, so the window appears already in place over the view.
    parentViewDidChangeFrame();
    show();
    raise();
}

void MCOverlayWindow::detach()
{
    if (m_parentView) {
        m_parentView->removeEventFilter(this);
        // The window filter is found through the view's current window(). This is the window given
        // to attachToWindow as long as the view has not been reparented since.
        if (QWidget *window = m_parentView->window())
            window->removeEventFilter(this);
    }
    m_parentView = nullptr;
    hide();
    // Reparenting to null with the same flags turns it back into a hidden top-level tool window.
    setParent(nullptr, windowFlags());
}

void MCOverlayWindow::parentViewDidChangeFrame()
{
    if (!m_parentView)
        return;
    // Uses the view's top-left corner in screen coordinates plus its size. For example, a 200×100
    // view at global (40, 60) gives geometry (40, 60, 200, 100), since this tool window is placed
    // in screen coordinates.
    setGeometry(QRect(m_parentView->mapToGlobal(QPoint(0, 0)), m_parentView->size()));
}

bool MCOverlayWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A move of the outer window does not change the view's own geometry, so the window is watched
    // as well as the view. The base call's answer is returned, so the event is not consumed.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        parentViewDidChangeFrame();
    return QWidget::eventFilter(watched, event);
}

MCTransparentWindow::MCTransparentWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // With both attributes, only what the content paints is visible; the rest of the window is
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

/*
 * Implements the image well. It paints a framed background whose colours depend on the enabled
 * state and hovering, a fitted placeholder when no image is set, and a focus ring, and then lets
 * MCImageView draw over them. Clicks and Space, Return or Enter all go through sendAction, which
 * emits clicked and clears the hover state. A drag is accepted only when
 * MCEditableImageViewDroppedFile finds a local file and the drag has no source. On drop, the file
 * goes to the delegate, which alone decides whether it is taken. m_dragAccepted ties the highlight
 * to an accepted drag, so leave and drop clear only a highlight they set.
 */
#include "app/panels/MCEditableImageView.h"

#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCDrawnImage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using MCColorQuillon::colorWithBrightness;

MCFillStroke MCEditableImageViewColors(bool enabled, bool mouseInside)
{
    // Hovered or disabled wells get the lighter pair: fill 0.53 and stroke 0.59, against 0.43 and
    // 0.49 otherwise.
    const bool light = mouseInside || !enabled;
    return {colorWithBrightness(light ? 0.53 : 0.43, 1.0), colorWithBrightness(light ? 0.59 : 0.49, 1.0)};
}

std::optional<QString> MCEditableImageViewDroppedFile(const QMimeData *data, bool hasDraggingSource)
{
    // A drag with a source, null data or data without URLs gives nothing.
    if (hasDraggingSource || !data || !data->hasUrls())
        return std::nullopt;
    // The first URL that is a local file with a non-empty path wins, and non-local URLs are passed
    // over.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return std::nullopt;
}

QImage MCEditableImageView::dropAreaImage()
{
    // A dashed frame round a picture sign with an arrow pointing into it.
    return MCDrawnImage(QSizeF(64, 64), [](QPainter &painter) {
        const QColor ink = QColor::fromRgbF(1, 1, 1, 0.55);
        QPen dashed(ink, 1.5, Qt::DashLine);
        dashed.setDashPattern({3, 2});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        // The frame is inset by 4.75 on every side: 4.75 + 54.5 = 59.25, which leaves 4.75 at the
        // far edges of the 64-point canvas as well.
        painter.drawRoundedRect(QRectF(4.75, 4.75, 54.5, 54.5), 6, 6);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shaft runs down x = 32 to the arrowhead's tip at y = 41, above a base line at y =
        // 47.
        painter.drawLine(QPointF(32, 16), QPointF(32, 40));
        QPainterPath head;
        head.moveTo(23, 32);
        head.lineTo(32, 41);
        head.lineTo(41, 32);
        painter.drawPath(head);
        painter.drawLine(QPointF(20, 47), QPointF(44, 47));
    });
}

MCEditableImageView::MCEditableImageView(QWidget *parent)
    : MCImageView(parent)
    , m_placeholderImage(dropAreaImage())
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Hover events are turned on so that enter and leave arrive without a button pressed.
    setAttribute(Qt::WA_Hover);
    setImageScaling(MCImageScaling::ProportionallyUpOrDown);
    setAccessibleName(tr("Picture"));
    setToolTip(tr("Click to choose a picture, or drop a picture file here"));
}

void MCEditableImageView::setWellEnabled(bool enabled)
{
    // Repaints only on a real change.
    if (m_wellEnabled == enabled)
        return;
    m_wellEnabled = enabled;
    update();
}

void MCEditableImageView::setPlaceholderImage(const QImage &image)
{
    // Images are compared by cacheKey, so assigning the same image, or a copy sharing its data,
    // skips the repaint, while an equal-looking image with other data still repaints.
    if (m_placeholderImage.cacheKey() == image.cacheKey())
        return;
    m_placeholderImage = image;
    update();
}

void MCEditableImageView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        const MCFillStroke colors = currentColors();
        painter.fillRect(rect(), colors.fill);
        painter.setPen(QPen(colors.stroke, 1.0));
        painter.setBrush(Qt::NoBrush);
        // A half-pixel inset puts the one-pixel border on whole pixels inside the rect.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (image().isNull() && !m_placeholderImage.isNull()) {
            // The placeholder fitted into the well, its aspect kept, centred.
            const QSizeF size = m_placeholderImage.deviceIndependentSize().scaled(QSizeF(rect().size()) - QSizeF(8, 8),
                                                                                 Qt::KeepAspectRatio);
            QRectF target(QPointF(), size);
            target.moveCenter(QRectF(rect()).center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_placeholderImage);
        }
        // The ring sits one pixel inside the border.
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRect(QRectF(rect()).adjusted(1, 1, -1, -1));
            MCDrawFocusRing(painter, ring);
        }
    }
    MCImageView::paintEvent(event);
}

void MCEditableImageView::sendAction()
{
    // The action may open a sheet or a popover: the pointer is then no longer over the well.
    emit clicked();
    // Clearing the hover here avoids a lit well left behind when no leave event follows.
    setMouseInside(false);
}

void MCEditableImageView::mousePressEvent(QMouseEvent *event)
{
    // Buttons other than the left one go to the base class unhandled.
    if (event->button() != Qt::LeftButton) {
        MCImageView::mousePressEvent(event);
        return;
    }
    event->accept();
    sendAction();
}

void MCEditableImageView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        sendAction();
        return;
    }
    MCImageView::keyPressEvent(event);
}

void MCEditableImageView::setMouseInside(bool inside)
{
    if (m_mouseInside == inside)
        return;
    m_mouseInside = inside;
    update();
}

void MCEditableImageView::enterEvent(QEnterEvent *event)
{
    MCImageView::enterEvent(event);
    setMouseInside(true);
}

void MCEditableImageView::leaveEvent(QEvent *event)
{
    MCImageView::leaveEvent(event);
    setMouseInside(false);
}

void MCEditableImageView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only files from other applications: a drag out of our own views has a source.
    if (!MCEditableImageViewDroppedFile(event->mimeData(), event->source() != nullptr)) {
        event->ignore();
        return;
    }
    // Accepted as a copy, and the well lights up while the drag is over it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_dragAccepted = true;
    setMouseInside(true);
}

void MCEditableImageView::dragLeaveEvent(QDragLeaveEvent *event)
{
    MCImageView::dragLeaveEvent(event);
    // Only a highlight set by an accepted drag-enter is cleared here.
    if (m_dragAccepted) {
        m_dragAccepted = false;
        setMouseInside(false);
    }
}

void MCEditableImageView::dropEvent(QDropEvent *event)
{
    // The flag and the highlight are cleared before the result is known, so they reset whether the
    // drop is taken or not.
    const bool wasAccepted = m_dragAccepted;
    m_dragAccepted = false;
    if (wasAccepted)
        setMouseInside(false);
    // The data is checked again at drop time.
    const std::optional<QString> file = MCEditableImageViewDroppedFile(event->mimeData(), event->source() != nullptr);
    // With no delegate, or a delegate that refuses the file, the drop is ignored.
    if (file && m_delegate && m_delegate->imageViewSetItemWithURL(this, *file)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

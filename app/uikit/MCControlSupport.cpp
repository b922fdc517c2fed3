/*
 * Helpers shared by the themed controls: choosing a look from the enabled, pressed and hover
 * flags, sizing fonts, filling and stroking paths, and drawing shadowed text and the focus ring.
 * Each painting helper wraps its work in save() and restore(), so the caller's pen, brush and
 * hints come back unchanged. Two event filters become children of the control they watch. One
 * hands wheel events to the parent chain; the other keeps a mouse-over flag and repaints the
 * control when it changes. Every tracker reads one process-wide flag that can make all windows
 * count as active.
 */
#include "app/uikit/MCControlSupport.h"

#include "app/uikit/MCColorQuillon.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

MCControlState MCControlStateFor(bool enabled, bool pressed, bool mouseOver)
{
    // The checks run in priority order, so a disabled control never shows pressed or hover:
    // enabled false with pressed true gives Disabled.
    if (!enabled)
        return MCControlState::Disabled;
    if (pressed)
        return MCControlState::Pressed;
    if (mouseOver)
        return MCControlState::MouseOver;
    return MCControlState::Default;
}

const char *MCControlStateName(MCControlState state)
{
    switch (state) {
    case MCControlState::Disabled: return "disabled";
    case MCControlState::Pressed: return "pressed";
    case MCControlState::MouseOver: return "mouseover";
    case MCControlState::Default: break;
    }
    return "default";
}

QFont MCControlFont(MCControlSize size)
{
    // Starts from the application font, so family and weight follow it; only the pixel size
    // changes, and any size other than Regular or Small gets 9.
    QFont font = QApplication::font();
    font.setPixelSize(size == MCControlSize::Regular ? 13 : size == MCControlSize::Small ? 11 : 9);
    return font;
}

void MCFillAndStroke(QPainter &painter, const QPainterPath &path, const MCFillStroke &colors, qreal lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (colors.fill.isValid())
        painter.fillPath(path, colors.fill);
    if (colors.stroke.isValid())
        painter.strokePath(path, QPen(colors.stroke, lineWidth));
    painter.restore();
}

void MCDrawShadowedText(QPainter &painter, const QRectF &rect, int flags, const QString &text, const QColor &color,
                        const std::optional<MCTextShadow> &shadow)
{
    painter.save();
    // A shadow with an invalid or fully transparent colour is skipped; a visible one is painted
    // first so the text covers it.
    if (shadow && shadow->color.isValid() && shadow->color.alpha() > 0) {
        painter.setPen(shadow->color);
        painter.drawText(rect.translated(shadow->offset), flags, text);
    }
    // No colour: the platform's default text colour, black.
    painter.setPen(color.isValid() ? color : QColor(Qt::black));
    painter.drawText(rect, flags, text);
    painter.restore();
}

void MCDrawFocusRing(QPainter &painter, const QPainterPath &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(MCColorQuillon::colorWithSaturation(0.6, 1.0, 0.85), 2.0));
    painter.drawPath(shape);
    painter.restore();
}

namespace {

// Ignores every wheel event of the control it belongs to; an ignored wheel event goes on to
// the control's parent, and so up to the nearest view that scrolls.
class MCWheelPassing : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // Returning true keeps the control's own wheel handler from running, and because the event
        // stays ignored, delivery goes on to the parent.
        event->ignore();
        return true;
    }
};

} // namespace

void MCPassWheelToEnclosingView(QWidget *control)
{
    // The filter is a child of the control and is destroyed with it; a null control is ignored.
    if (control)
        control->installEventFilter(new MCWheelPassing(control));
}

MCMouseOverTracking::MCMouseOverTracking(QWidget *control)
    : QObject(control)
    , m_control(control)
{
    // The tracker is a child of the control, so m_control stays valid for the tracker's whole
    // life; control must not be null.
    control->installEventFilter(this);
}

void MCMouseOverTracking::setShowsMouseOverState(bool shows)
{
    // Switching tracking off also clears m_over, and setMouseOver ignores Enter and Leave while it
    // is off.
    if (shows == m_shows)
        return;
    m_shows = shows;
    // A pointer already inside counts at once.
    m_over = shows && m_control->isVisible() && m_control->underMouse();
    m_control->update();
}

namespace {
bool assumesActiveWindow = false;
}

bool MCMouseOverTracking::assumesActiveWindow()
{
    // The global scope qualifier picks the file-scope variable rather than the static member
    // function of the same name.
    return ::assumesActiveWindow;
}

void MCMouseOverTracking::setAssumesActiveWindow(bool assumes)
{
    ::assumesActiveWindow = assumes;
}

bool MCMouseOverTracking::isWindowActive(const QWidget *control)
{
    return ::assumesActiveWindow || (control && control->isActiveWindow());
}

bool MCMouseOverTracking::isMouseOver() const
{
    return m_shows && m_over && isWindowActive(m_control);
}

void MCMouseOverTracking::setMouseOver(bool over)
{
    if (!m_shows || over == m_over)
        return;
    m_over = over;
    m_control->update();
}

bool MCMouseOverTracking::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Enter: setMouseOver(true); break;
        case QEvent::Leave:
        case QEvent::Hide: setMouseOver(false); break;
        case QEvent::ActivationChange:
            // isMouseOver() depends on the window being active, so a control under the pointer
            // repaints when its window gains or loses activation.
            if (m_over)
                m_control->update();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

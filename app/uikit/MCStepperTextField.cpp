/*
 * Shows a value in a centred line edit with an arrow strip at each end. Pressing an arrow steps
 * the value by the increment, clamping or wrapping at the limits, and holding it keeps stepping on
 * a timer that waits once before it repeats. The value is held as a variant and is replaced either
 * by a step or by typed text when editing finishes. Every left press on the field, on an arrow or
 * on the text, is bracketed by pressWillStart and pressDidFinish; MCStepperTextField turns these
 * into start and finish calls on its delegate. MCDarkStepperCell is a separate vertical slider
 * control drawn as a rounded body with two chevrons; pressing its upper or lower half steps the
 * value up or down, repeating with the field's delay and interval until release.
 */
#include "app/uikit/MCStepperTextField.h"

#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlTransformers.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace MCColorQuillon;

// Stepper field ------------------------------------------------------------------------------

MCStepperTextFieldCell::MCStepperTextFieldCell(QWidget *parent)
    : MCDarkTextFieldCell(parent)
{
    QLineEdit::setAlignment(Qt::AlignCenter);
    // Text is laid out, edited and selected only between the arrow strips.
    setTextMargins(int(kArrowWidth), 1, int(kArrowWidth), 0);
    // Move events arrive with no button held, so the cursor can switch between I-beam and arrow as
    // the pointer crosses the strips.
    setMouseTracking(true);
    // The timer keeps firing after its first timeout; repeatStep shortens the interval after the
    // first delay.
    m_repeat.setSingleShot(false);
    m_repeat.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&m_repeat, &QTimer::timeout, this, &MCStepperTextFieldCell::repeatStep);
    // Typed text reaches m_value only here, when editing finishes; until then doubleValue reads
    // the text.
    connect(this, &QLineEdit::editingFinished, this, &MCStepperTextFieldCell::commitEditedText);
}

// A small triangle pointing left: its tip is 6 px inside the strip's left edge and its base is 4
// px further in. Example: a strip at y 0 that is 20 high gives midY 10 and the points (x+6, 10.5),
// (x+10, 13.5), (x+10, 7.5).
QPolygonF MCStepperTextFieldCell::leftArrow(const QRectF &l)
{
    const double midY = l.y() + l.height() / 2;
    return QPolygonF({QPointF(l.x() + 6.0, midY + 0.5), QPointF(l.x() + 10.0, midY + 3.5),
                      QPointF(l.x() + 10.0, midY - 2.5)});
}

// The mirror of leftArrow, measured inward from the strip's right edge so that it points right.
QPolygonF MCStepperTextFieldCell::rightArrow(const QRectF &r)
{
    const double midY = r.y() + r.height() / 2;
    const double maxX = r.x() + r.width();
    return QPolygonF({QPointF(maxX - 6.0, midY + 0.5), QPointF(maxX - 10.0, midY + 3.5),
                      QPointF(maxX - 10.0, midY - 2.5)});
}

double MCStepperTextFieldCell::steppedValue(double value, double increment, double minValue, double maxValue,
                                            bool wraps, bool up)
{
    // Wrapping jumps to the opposite limit; the remainder is not carried over.
    if (up) {
        // A sum landing exactly on the limit is kept. Example: value 9.5, increment 1, max 10
        // gives 10.5, which becomes 10, or the minimum when wrapping.
        const double v = value + increment;
        return v > maxValue ? (wraps ? minValue : maxValue) : v;
    }
    const double v = value - increment;
    return v < minValue ? (wraps ? maxValue : minValue) : v;
}

namespace {

QString shownText(const QVariant &value)
{
    // Up to 15 significant digits without trailing zeros, so a stored 0.1 shows as "0.1"; other
    // types use their own string form.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace

// Stores the value, shows it, clears the modified flag so doubleValue reads m_value again, and
// notifies listeners.
void MCStepperTextFieldCell::setObjectValue(const QVariant &value)
{
    m_value = value;
    setText(shownText(value));
    setModified(false);
    emit objectValueChanged();
}

double MCStepperTextFieldCell::doubleValue() const
{
    // Typed text counts once it differs from what the field was given.
    return isModified() ? MCDoubleValue(text()) : MCDoubleValue(m_value);
}

void MCStepperTextFieldCell::commitEditedText()
{
    // Losing focus with nothing typed since the last setObjectValue leaves the value alone and
    // emits nothing.
    if (!isModified())
        return;
    // A number when the text is one, else the text as typed.
    bool isNumber = false;
    // Surrounding spaces are ignored, so " 2.5 " is stored as the number 2.5; "abc" is stored as
    // the string "abc".
    const double number = text().trimmed().toDouble(&isNumber);
    m_value = isNumber ? QVariant(number) : QVariant(text());
    setModified(false);
    emit objectValueChanged();
}

void MCStepperTextFieldCell::increaseValue()
{
    // Stepping starts from doubleValue, so text typed but not yet committed is the base. Example:
    // type 7, then press the right arrow with increment 1, and the value becomes 8.
    changeDoubleValue(steppedValue(doubleValue(), m_increment, m_minValue, m_maxValue, m_valueWraps, true));
}

void MCStepperTextFieldCell::decreaseValue()
{
    changeDoubleValue(steppedValue(doubleValue(), m_increment, m_minValue, m_maxValue, m_valueWraps, false));
}

void MCStepperTextFieldCell::changeDoubleValue(double value)
{
    // A bound field hands the number to its binding, which writes the model through the
    // transformer in reverse and shows the model's value again.
    setObjectValue(value);
    // The replaced text is left unselected.
    deselect();
}

void MCStepperTextFieldCell::paintEvent(QPaintEvent *event)
{
    // The arrows are drawn over the base field's frame, white when enabled and dimmer when
    // disabled.
    MCDarkTextFieldCell::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorWithWhite(isEnabled() ? 1.0 : 0.75));
    painter.drawPolygon(leftArrow(leftArrowRectFromRect(rect())));
    painter.drawPolygon(rightArrow(rightArrowRectFromRect(rect())));
}

void MCStepperTextFieldCell::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the line edit and open no press for the delegate.
    if (event->button() != Qt::LeftButton) {
        MCDarkTextFieldCell::mousePressEvent(event);
        return;
    }
    if (m_pressing) // a press that was never released
        endArrowPress();
    // Every left press, on text or on an arrow, opens a press here; release, a double click or
    // hiding the field closes it.
    m_pressing = true;
    pressWillStart();
    const QPointF point = event->position();
    // -1 is the left strip, 1 the right strip, 0 the text.
    const int arrow = leftArrowRectFromRect(rect()).contains(point)    ? -1
                      : rightArrowRectFromRect(rect()).contains(point) ? 1
                                                                        : 0;
    // On the text, or on a disabled field, the line edit handles the press; the open press is
    // still closed by the release.
    if (arrow == 0 || !isEnabled()) {
        MCDarkTextFieldCell::mousePressEvent(event);
        return;
    }
    // Accepted and kept from the line edit, so a press on an arrow neither moves the cursor nor
    // starts a selection.
    event->accept();
    m_pressedArrow = arrow;
    m_pointer = point;
    // The first step happens at once; the timer only adds the repeats.
    if (arrow < 0)
        decreaseValue();
    else
        increaseValue();
    // The first repeat comes after kRepeatDelay, and repeatStep then switches to kRepeatInterval.
    m_repeat.start(kRepeatDelay);
}

void MCStepperTextFieldCell::repeatStep()
{
    // Only the first timeout finds the start delay still set.
    if (m_repeat.interval() != kRepeatInterval)
        m_repeat.setInterval(kRepeatInterval);
    // Only while the pointer is on the arrow first pressed: off it the press pauses.
    const QRectF strip = m_pressedArrow < 0 ? leftArrowRectFromRect(rect()) : rightArrowRectFromRect(rect());
    // The timer keeps running while the pointer is off the strip, so moving back onto it resumes
    // stepping at the repeat pace with no new delay.
    if (m_pressedArrow == 0 || !strip.contains(m_pointer))
        return;
    if (m_pressedArrow < 0)
        decreaseValue();
    else
        increaseValue();
}

void MCStepperTextFieldCell::mouseMoveEvent(QMouseEvent *event)
{
    // During an arrow press, only the pointer position is recorded for repeatStep; the line edit
    // never sees the drag, so nothing gets selected.
    if (m_pressedArrow != 0) {
        m_pointer = event->position();
        return;
    }
    // The I-beam only over the text; the arrow strips keep the arrow pointer.
    setCursor(textFieldRectFromRect(rect()).contains(event->position()) ? Qt::IBeamCursor : Qt::ArrowCursor);
    MCDarkTextFieldCell::mouseMoveEvent(event);
}

void MCStepperTextFieldCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with no open press, for example of a right click, belongs to the line edit alone.
    if (event->button() != Qt::LeftButton || !m_pressing) {
        MCDarkTextFieldCell::mouseReleaseEvent(event);
        return;
    }
    const bool onArrow = m_pressedArrow != 0;
    // A text press's release reaches the line edit before the delegate hears the finish. An arrow
    // press's release is withheld, as its press was.
    if (!onArrow)
        MCDarkTextFieldCell::mouseReleaseEvent(event);
    endArrowPress();
}

void MCStepperTextFieldCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click on an arrow is one more step; on the text it selects
    // a word, and is a press of its own for the delegate as well.
    const QPointF point = event->position();
    if (event->button() == Qt::LeftButton &&
        (leftArrowRectFromRect(rect()).contains(point) || rightArrowRectFromRect(rect()).contains(point))) {
        // The first click's release has already closed its press, so this opens a new one with its
        // own step and repeat timer.
        mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Any press still open is closed first, so the delegate hears each start paired with one
        // finish.
        if (m_pressing)
            endArrowPress();
        m_pressing = true;
        pressWillStart();
    }
    MCDarkTextFieldCell::mouseDoubleClickEvent(event);
}

void MCStepperTextFieldCell::endArrowPress()
{
    // The timer and the pressed arrow are always reset, but the finish is reported only for an
    // open press, so a release followed by a hide reports it once.
    m_repeat.stop();
    m_pressedArrow = 0;
    if (m_pressing) {
        m_pressing = false;
        pressDidFinish();
    }
}

void MCStepperTextFieldCell::hideEvent(QHideEvent *event)
{
    // A field hidden in the middle of a press gets no release: the press ends here.
    endArrowPress();
    MCDarkTextFieldCell::hideEvent(event);
}

MCStepperTextField::MCStepperTextField(QWidget *parent)
    : MCStepperTextFieldCell(parent)
{
}

void MCStepperTextField::pressWillStart()
{
    // The delegate at press time is remembered for the finish; with none set, neither call reaches
    // anyone.
    m_tracking = m_delegate;
    if (m_tracking)
        m_tracking->stepperTextFieldWillStartTracking(this);
}

void MCStepperTextField::pressDidFinish()
{
    // The delegate told of the start hears the end, even if it was replaced meanwhile.
    MCStepperTextFieldDelegate *delegate = m_tracking;
    m_tracking = nullptr;
    if (delegate)
        delegate->stepperTextFieldDidFinishTracking(this);
}

// Dark stepper ------------------------------------------------------------------------------

MCDarkStepperCell::MCDarkStepperCell(QWidget *parent)
    : QAbstractSlider(parent)
    , m_tracking(new MCMouseOverTracking(this))
{
    // The body is drawn lighter while the pointer is over an enabled stepper.
    m_tracking->setShowsMouseOverState(true);
    setOrientation(Qt::Vertical);
    // The stepper takes focus by Tab and by click, and paintEvent draws a focus ring while it has
    // focus.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Stepper"));
    MCPassWheelToEnclosingView(this);
    MCAppearanceObserver::sharedObserver();
}

void MCDarkStepperCell::setControlSize(MCControlSize size)
{
    m_controlSize = size;
    updateGeometry();
    update();
}

void MCDarkStepperCell::setHighlighted(bool highlighted, bool topArrow)
{
    m_highlighted = highlighted;
    m_topArrowPressed = topArrow;
    update();
}

QRectF MCDarkStepperCell::bodyRect(const QRectF &frame, MCControlSize size)
{
    // Example: a regular 19 by 27 frame is inset by 3.5 on every side, giving a 12 by 20 body at
    // (3.5, 3.5).
    const double inset = size == MCControlSize::Regular ? 3.5 : 2.5;
    return frame.adjusted(inset, inset, -inset, -inset);
}

QPainterPath MCDarkStepperCell::chevrons(const QRectF &r)
{
    // The upper chevron's apex is 4 px below the top, with its arms 3 px lower and 2.5 px to each
    // side; the lower chevron mirrors it from the bottom.
    const double midX = r.x() + r.width() / 2;
    const double maxY = r.y() + r.height();
    QPainterPath path;
    path.moveTo(midX - 2.5, r.y() + 7.0);
    path.lineTo(midX, r.y() + 4.0);
    path.lineTo(midX + 2.5, r.y() + 7.0);
    path.moveTo(midX - 2.5, maxY - 7.0);
    path.lineTo(midX, maxY - 4.0);
    path.lineTo(midX + 2.5, maxY - 7.0);
    return path;
}

double MCDarkStepperCell::splitY(const QRectF &r, bool topArrowPressed)
{
    // The line between the halves moves half a pixel toward the unpressed half. Example: a body at
    // y 3.5 that is 20 high has its middle at 13.5, so the split is at 14 with the top pressed and
    // 13 otherwise.
    return r.y() + r.height() / 2 + (topArrowPressed ? 0.5 : -0.5);
}

MCDarkStepperCell::Colors MCDarkStepperCell::colors(bool enabled, bool mouseOver)
{
    // The disabled set leaves one colour invalid; paintEvent falls back to a plain fill when
    // pressedHalf is invalid.
    if (!enabled)
        return {colorWithBrightness(0.4), QColor(), colorWithBrightness(0.55), colorWithWhite(1.0, 0.8)};
    if (mouseOver)
        return {colorWithBrightness(0.35), colorWithBrightness(0.3), colorWithBrightness(0.5), colorWithWhite(1.0)};
    return {colorWithBrightness(0.25), colorWithBrightness(0.3), colorWithBrightness(0.4), colorWithWhite(1.0)};
}

QSize MCDarkStepperCell::sizeHint() const
{
    // The small and mini sizes share the same hint.
    return m_controlSize == MCControlSize::Regular ? QSize(19, 27) : QSize(15, 22);
}

void MCDarkStepperCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = bodyRect(rect(), m_controlSize);
    const Colors c = colors(isEnabled(), isMouseOver());
    QPainterPath body;
    body.addRoundedRect(r, 3.0, 3.0);
    // The body is split only while highlighted and when a pressed colour exists.
    if (!m_highlighted || !c.pressedHalf.isValid()) {
        painter.fillPath(body, c.body);
    } else {
        const double split = splitY(r, m_topArrowPressed);
        const QRectF top(r.x(), r.y(), r.width(), split - r.y());
        const QRectF bottom(r.x(), split, r.width(), r.bottom() - split);
        // Each half keeps the body's rounded corners on its outer side.
        QPainterPath topHalf = body.intersected([&] {
            QPainterPath p;
            p.addRect(top);
            return p;
        }());
        QPainterPath bottomHalf = body.intersected([&] {
            QPainterPath p;
            p.addRect(bottom);
            return p;
        }());
        // The pressed half gets its own colour; the other half gets the body colour.
        painter.fillPath(m_topArrowPressed ? topHalf : bottomHalf, c.pressedHalf);
        painter.fillPath(m_topArrowPressed ? bottomHalf : topHalf, c.body);
    }
    // The outline and chevrons are drawn over the fill, so they stay visible on both halves.
    painter.strokePath(body, QPen(c.outline, 1.0));
    painter.strokePath(chevrons(r), QPen(c.chevrons, 1.0));
    if (hasFocus())
        MCDrawFocusRing(painter, body);
}

void MCDarkStepperCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        // Ignored, so the event can go on to the parent.
        event->ignore();
        return;
    }
    event->accept();
    // The upper half steps up.
    setHighlighted(true, event->position().y() < height() / 2.0);
    // The upper half adds a single step, the lower half subtracts one; triggerAction keeps the
    // value within the range.
    const SliderAction action = m_topArrowPressed ? SliderSingleStepAdd : SliderSingleStepSub;
    triggerAction(action);
    // Holding repeats the same action after the field's start delay, then at its repeat interval,
    // like the field's arrows.
    setRepeatAction(action, MCStepperTextFieldCell::kRepeatDelay, MCStepperTextFieldCell::kRepeatInterval);
}

void MCDarkStepperCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Stops the repeat; the half that was pressed is remembered, but the highlight is removed.
    setRepeatAction(SliderNoAction);
    setHighlighted(false, m_topArrowPressed);
}

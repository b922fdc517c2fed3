/*
 * Paints a family of dark controls on top of Qt widgets: a frameless line edit with a rounded
 * bezel and focus ring, a variant with a menu arrow strip, two labels that draw their own single
 * line of text, a date editor, and a colour well that opens a colour dialog. The line edit and
 * date editor share one palette routine that makes their backgrounds transparent, so the bezel
 * each paints first shows through what the Qt base class paints on top. Both apply that palette
 * again whenever the shared appearance observer reports a change of appearance kind. The bezel
 * rectangle and colour functions are free functions, so other fields can draw the same bezel.
 */
#include "app/uikit/MCTextFieldCell.h"

#include "app/uikit/MCColorQuillon.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace MCColorQuillon;

// Insets half a pixel at the sides and one pixel at the top and bottom, then shifts down half a
// pixel: a 100×22 frame at the origin gives x 0.5 to 99.5 and y 1.5 to 21.5.
QRectF MCDarkTextFieldBezelRect(const QRectF &frame)
{
    return frame.adjusted(0.5, 1.0, -0.5, -1.0).translated(0, 0.5);
}

// The fill changes only when the field is both disabled and not being edited; the stroke is the
// same in every state.
MCFillStroke MCDarkTextFieldBezelColors(bool enabled, bool editing)
{
    const QColor fill = editing || enabled ? colorWithBrightness(0.0, 0.2) : colorWithBrightness(1.0, 0.2);
    return {fill, colorWithBrightness(1.0, 0.3)};
}

namespace {

// Text in white on a transparent base, selections in the theme's light colour.
void applyFieldPalette(QWidget *field)
{
    QPalette palette = field->palette();
    // Active and Inactive get the same text and selection colours, so the field looks the same
    // whether or not its window is active.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, Qt::white);
        palette.setColor(group, QPalette::Highlight, colorWithBrightness(0.8, 1.0));
        palette.setColor(group, QPalette::HighlightedText, colorWithBrightness(0.2, 1.0));
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, colorWithWhite(1.0, 0.5));
    // Base and Window are set to transparent for every group, which lets the bezel painted beneath
    // the text show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, colorWithWhite(1.0, 0.35));
    field->setPalette(palette);
}

} // namespace

MCDarkTextFieldCell::MCDarkTextFieldCell(QWidget *parent)
    : MCDarkTextFieldCell(QString(), parent)
{
}

MCDarkTextFieldCell::MCDarkTextFieldCell(const QString &text, QWidget *parent)
    : QLineEdit(text, parent)
{
    // The native frame is turned off, so the only outline is the bezel drawn in paintEvent.
    setFrame(false);
    setFont(MCControlFont(MCControlSize::Regular));
    setTextMargins(4, 1, 4, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Applied now and again on each appearance-kind change from the shared observer, so the fixed
    // colours are recomputed for the new appearance.
    applyTheme();
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, this,
            &MCDarkTextFieldCell::applyTheme);
}

void MCDarkTextFieldCell::applyTheme()
{
    applyFieldPalette(this);
}

void MCDarkTextFieldCell::setBezeled(bool bezeled)
{
    // Only the flag changes here; the bezel appears or disappears at the next paint, which
    // update() schedules.
    m_bezeled = bezeled;
    update();
}

QSize MCDarkTextFieldCell::sizeHint() const
{
    // Keeps QLineEdit's width and sets the height to the font height plus 8, never below 22: a
    // 16-pixel font gives 24, and a 13-pixel one gives 22.
    return {QLineEdit::sizeHint().width(), qMax(22, fontMetrics().height() + 8)};
}

void MCDarkTextFieldCell::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // Enabling or disabling changes the bezel fill, so the widget is repainted.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void MCDarkTextFieldCell::drawBezel(QPainter &painter, const QRectF &frame)
{
    QPainterPath bezel;
    const double radius = bezelRadius();
    bezel.addRoundedRect(MCDarkTextFieldBezelRect(frame), radius, radius);
    MCFillAndStroke(painter, bezel, MCDarkTextFieldBezelColors(isEnabled(), isEditing()));
}

void MCDarkTextFieldCell::paintEvent(QPaintEvent *event)
{
    {
        // This painter lives in its own scope so that it ends before QLineEdit::paintEvent opens
        // its own painter on the same widget; a widget takes one active painter at a time.
        QPainter painter(this);
        if (m_bezeled)
            drawBezel(painter, rect());
    }
    // The base class draws the text and caret over the bezel; the focus ring is drawn afterwards
    // so it lies on top of both.
    QLineEdit::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QPainterPath ring;
        const double radius = bezelRadius();
        ring.addRoundedRect(focusRingRect(rect()).adjusted(1, 0.5, -1, -1), radius, radius);
        MCDrawFocusRing(painter, ring);
    }
}

// Field with menu ------------------------------------------------------------------------

MCDarkTextFieldWithMenuCell::MCDarkTextFieldWithMenuCell(QWidget *parent)
    : MCDarkTextFieldCell(parent)
{
    // The right margin of 16 keeps the text clear of the strip where the arrow is drawn.
    setTextMargins(6, 1, 14 + 2, 0);
    // Mouse tracking makes mouseMoveEvent arrive without a button held, so the cursor can change
    // as the pointer crosses the arrow strip.
    setMouseTracking(true);
}

QPolygonF MCDarkTextFieldWithMenuCell::arrow(const QRectF &a)
{
    const double midY = a.y() + a.height() * 0.5;
    // A downward-pointing triangle 6 wide and 5 tall, with its left point 1 in from a's left edge,
    // its top edge 1.5 above a's vertical middle and its tip 3.5 below it.
    return QPolygonF({QPointF(a.x() + 1.0, midY - 1.5), QPointF(a.x() + 4.0, midY + 3.5), QPointF(a.x() + 7.0, midY - 1.5)});
}

void MCDarkTextFieldWithMenuCell::paintEvent(QPaintEvent *event)
{
    MCDarkTextFieldCell::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The arrow is drawn after the whole field, so it sits above the text, bezel and focus ring,
    // and it dims when the field is disabled.
    painter.setBrush(colorWithWhite(isEnabled() ? 1.0 : 0.75));
    painter.drawPolygon(arrow(arrowRectFromRect(rect())));
}

void MCDarkTextFieldWithMenuCell::showMenu()
{
    // Any selection is dropped first; the menu opens below the field's bottom-left corner in
    // global coordinates, and nothing opens when no menu is set.
    deselect();
    if (m_menu)
        m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void MCDarkTextFieldWithMenuCell::mousePressEvent(QMouseEvent *event)
{
    // A left press in the arrow strip takes focus if needed and opens the menu, and it is not
    // passed on, so QLineEdit neither moves the caret nor starts a selection.
    if (event->button() == Qt::LeftButton && arrowRectFromRect(rect()).contains(event->position())) {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        showMenu();
        event->accept();
        return;
    }
    MCDarkTextFieldCell::mousePressEvent(event);
}

void MCDarkTextFieldWithMenuCell::mouseMoveEvent(QMouseEvent *event)
{
    // The I-beam only over the text; the arrow strip keeps the arrow pointer.
    setCursor(arrowRectFromRect(rect()).contains(event->position()) ? Qt::ArrowCursor : Qt::IBeamCursor);
    MCDarkTextFieldCell::mouseMoveEvent(event);
}

void MCDarkTextFieldWithMenuCell::keyPressEvent(QKeyEvent *event)
{
    // Alt+Down opens the menu from the keyboard and is consumed; every other key goes to the line
    // edit.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        showMenu();
        return;
    }
    MCDarkTextFieldCell::keyPressEvent(event);
}

// Vertically centred label ------------------------------------------------------------------

MCVerticalCenteredTextFieldCell::MCVerticalCenteredTextFieldCell(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

QRectF MCVerticalCenteredTextFieldCell::drawingRectForBounds(const QRectF &bounds, double cellHeight)
{
    // Centres a line of cellHeight in bounds and truncates the top: bounds at y 0 with height 20
    // and a cellHeight of 15 give 10 − 7.5 = 2.5, truncated to 2.
    return QRectF(bounds.x(), std::trunc(bounds.y() + bounds.height() * 0.5 - cellHeight * 0.5), bounds.width(),
                  cellHeight);
}

void MCVerticalCenteredTextFieldCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF rect = drawingRectForBounds(contentsRect(), fontMetrics().height());
    painter.setFont(font());
    // The text colour comes from the foreground role in the Active or the Disabled group, chosen
    // by whether the label is enabled.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Only the horizontal part of the alignment is kept, because the vertical place comes from
    // drawingRectForBounds.
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    // The text is drawn as one line, elided at the right to fit the width of the centred rect.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, int(rect.width()));
    painter.drawText(rect, horizontal | Qt::AlignTop | Qt::TextSingleLine, shown);
}

// Tool-bar label ------------------------------------------------------------------------------

MCToolbarTextLabel::MCToolbarTextLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

void MCToolbarTextLabel::paintEvent(QPaintEvent *)
{
    // Nothing is painted while the text is null.
    if (text().isNull())
        return;
    QPainter painter(this);
    painter.setFont(font());
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    const int flags = horizontal | Qt::AlignTop | Qt::TextSingleLine;
    // The line centred, and its dark copy one pixel higher.
    const double top = std::floor((height() - fontMetrics().height()) / 2.0);
    const QRectF white(0, top, width(), height() - top);
    // The translucent dark copy is drawn first, so the white line drawn afterwards covers all of
    // it except the row it sticks out above.
    painter.setPen(colorWithWhite(0.0, 0.5));
    painter.drawText(white.translated(0, -1), flags, text());
    painter.setPen(Qt::white);
    painter.drawText(white, flags, text());
}

// Date field --------------------------------------------------------------------------------

MCDarkDatePickerCell::MCDarkDatePickerCell(QWidget *parent)
    : QDateTimeEdit(parent)
{
    // No native frame and no step buttons, so the control shows only its text and the bezel
    // painted in paintEvent.
    setFrame(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setFont(MCControlFont(MCControlSize::Regular));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The wheel neither steps the date nor takes the keyboard on its way past.
    setFocusPolicy(Qt::StrongFocus);
    MCPassWheelToEnclosingView(this);
    // The text two pixels in from the platform's place, clear of the bezel's rounded ends.
    lineEdit()->setTextMargins(4, 1, 4, 0);
    applyTheme();
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, this,
            &MCDarkDatePickerCell::applyTheme);
}

void MCDarkDatePickerCell::applyTheme()
{
    applyFieldPalette(this);
    // The palette goes on the spin box and on its inner line edit, which draws the text.
    applyFieldPalette(lineEdit());
}

MCFillStroke MCDarkDatePickerCell::bezelColors(bool enabled)
{
    // The same colours as the line edit's bezel when it is not being edited: only the enabled
    // state chooses the fill.
    return {enabled ? colorWithBrightness(0.0, 0.2) : colorWithBrightness(1.0, 0.2), colorWithBrightness(1.0, 0.3)};
}

QSize MCDarkDatePickerCell::sizeHint() const
{
    const QSize size = QDateTimeEdit::sizeHint();
    // Widens the platform's hint by 4 + 8 = 12 pixels and keeps the height at least 22, so a hint
    // of 80×20 becomes 92×22.
    return {size.width() + 4 + 8, qMax(22, size.height())};
}

void MCDarkDatePickerCell::changeEvent(QEvent *event)
{
    QDateTimeEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void MCDarkDatePickerCell::paintEvent(QPaintEvent *event)
{
    {
        // The bezel is painted in its own painter scope, closed before QDateTimeEdit paints, with
        // a fixed corner radius of 3.
        QPainter painter(this);
        QPainterPath bezel;
        bezel.addRoundedRect(MCDarkTextFieldBezelRect(rect()), 3.0, 3.0);
        MCFillAndStroke(painter, bezel, bezelColors(isEnabled()));
    }
    QDateTimeEdit::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QPainterPath ring;
        // The ring is inset 1 at the sides and bottom of the widget rect, and 1.5 at the top.
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1.5, -1, -1), 3.0, 3.0);
        MCDrawFocusRing(painter, ring);
    }
}

// Colour well -------------------------------------------------------------------------------

MCDarkColorWell::MCDarkColorWell(QWidget *parent)
    : QAbstractButton(parent)
    , m_tracking(new MCMouseOverTracking(this))
{
    m_tracking->setShowsMouseOverState(true);
    // With TabFocus, the well takes keyboard focus only by Tab and not by a click.
    setFocusPolicy(Qt::TabFocus);
    // A click opens the colour panel or brings it forward.
    connect(this, &QAbstractButton::clicked, this, &MCDarkColorWell::openPanel);
    MCAppearanceObserver::sharedObserver();
}

void MCDarkColorWell::setColor(const QColor &color)
{
    // An equal colour returns early, so colorChanged is emitted only on a real change, with one
    // repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

void MCDarkColorWell::setActive(bool active)
{
    m_active = active;
    update();
}

MCFillStroke MCDarkColorWell::wellColors(bool enabled, bool active, bool mouseOver)
{
    // Precedence runs disabled, then active, then mouse-over, then normal; the disabled and
    // mouse-over states share one pair of colours.
    if (!enabled)
        return {colorWithBrightness(0.53), colorWithBrightness(0.59)};
    if (active)
        return {colorWithBrightness(0.37), colorWithBrightness(0.43)};
    if (mouseOver)
        return {colorWithBrightness(0.53), colorWithBrightness(0.59)};
    return {colorWithBrightness(0.43), colorWithBrightness(0.49)};
}

void MCDarkColorWell::openPanel()
{
    // The panel is created on first use and reused while it exists; it deletes itself when closed.
    if (!m_panel) {
        m_panel = new QColorDialog(m_color, this);
        m_panel->setAttribute(Qt::WA_DeleteOnClose);
        m_panel->setOption(QColorDialog::NoButtons);
        // With no buttons, each colour picked in the panel goes straight to setColor, so the well
        // and its listeners follow the panel live.
        connect(m_panel, &QColorDialog::currentColorChanged, this, &MCDarkColorWell::setColor);
        // When the panel is destroyed on close, the well leaves its active look.
        connect(m_panel, &QObject::destroyed, this, [this] { setActive(false); });
    }
    // The well looks active while the panel is open; show and raise also bring an existing panel
    // forward.
    setActive(true);
    m_panel->show();
    m_panel->raise();
}

void MCDarkColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const MCFillStroke colors = wellColors(isEnabled(), m_active, isMouseOver());
    // a is the widget rect less 1 at the top and bottom; the colour fills a band inset 4 from the
    // top and bottom, and the frames drawn next cover its edges: a 3-pixel band in the fill colour
    // 2.5 inside a, then a 1-pixel outline 0.5 inside a.
    const QRectF a = QRectF(rect()).adjusted(0, 1, 0, -1);
    painter.fillRect(QRectF(rect()).adjusted(0, 4, 0, -4), m_color);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.fill, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(a.adjusted(2.5, 2.5, -2.5, -2.5));
    painter.setPen(QPen(colors.stroke, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(a.adjusted(0.5, 0.5, -0.5, -0.5));
    // The focus ring is a plain rectangle 1 pixel inside a.
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRect(a.adjusted(1, 1, -1, -1));
        MCDrawFocusRing(painter, ring);
    }
}

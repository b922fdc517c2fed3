/*
 * Implements the rows of the stage tables. A small round header button paints its own glyph. A
 * shared cell base splits itself into a header strip and a content area and hosts a panel's view,
 * and the conversion and edit-metadata cells fill that header with their own buttons. showPanel
 * reparents the panel's view into the content area, and releasePanelView takes it out again when
 * the cell changes panel or is destroyed, so the view outlives the cell. Reset and close clicks go
 * to the delegate, while the active and collapse switches are bound to the stage through the
 * header binder.
 */
#include "app/panels/MCStageTableCellView.h"

#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace MCColorQuillon;

// ---------------------------------------------------------------- header button

MCStageHeaderButton::MCStageHeaderButton(Glyph glyph, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    // Tab-only focus: a click does not take the focus from the panel's controls, but the keyboard
    // still reaches the button.
    setFocusPolicy(Qt::TabFocus);
    // Only the Active glyph is checkable, so its checked state is what paintEvent reads to choose
    // dot or ring.
    setCheckable(glyph == Glyph::Active);
    // Fixed at sizeHint's 17 by 17 so the header layout never stretches the circle.
    setFixedSize(sizeHint());
    setCursor(Qt::ArrowCursor);
}

void MCStageHeaderButton::enterEvent(QEnterEvent *event)
{
    // The hover flag feeds the "lit" colours; update() repaints with them.
    m_over = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MCStageHeaderButton::leaveEvent(QEvent *event)
{
    m_over = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MCStageHeaderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1.5 so the anti-aliased circle and the focus ring stay inside the widget: at 17 by
    // 17 the body is 14 by 14.
    const QRectF body = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool lit = isEnabled() && (m_over || isDown());
    // The ink is white at 0.35 alpha when disabled, 0.7 while pressed, 1.0 when lit and 0.85
    // otherwise.
    const QColor ink = !isEnabled() ? colorWithWhite(1.0, 0.35) : isDown() ? colorWithWhite(0.7) : colorWithWhite(lit ? 1.0 : 0.85);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorWithBrightness(lit ? 0.4 : 0.3));
    painter.drawEllipse(body);
    const QPointF c = body.center();
    QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (m_glyph) {
    case Glyph::Active:
        // A dot that lights up while the stage is active, a ring while it is not.
        if (isChecked()) {
            // The pen is still NoPen here, so the dot is filled with no outline.
            painter.setBrush(QColor::fromHsvF(0.33, 0.6, lit ? 0.95 : 0.85));
            painter.drawEllipse(c, 4.0, 4.0);
        } else {
            painter.setPen(QPen(ink, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, 3.5, 3.5);
        }
        break;
    case Glyph::Reset: {
        // An open circle with an arrow head: back to the start.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF arc(c.x() - 4, c.y() - 4, 8, 8);
        // Qt angles are in sixteenths of a degree, counter-clockwise. Starting at 90° (top) and
        // sweeping 270° ends at 0°, leaving the upper-right quarter open. The arrow head at the
        // arc's top points into that gap.
        painter.drawArc(arc, 90 * 16, 270 * 16);
        painter.setBrush(ink);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({QPointF(c.x() + 0.5, c.y() - 6.5), QPointF(c.x() + 3.5, c.y() - 4),
                                       QPointF(c.x() + 0.5, c.y() - 1.5)}));
        break;
    }
    case Glyph::Close:
        painter.setPen(pen);
        painter.drawLine(QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() + 3, c.y() + 3));
        painter.drawLine(QPointF(c.x() + 3, c.y() - 3), QPointF(c.x() - 3, c.y() + 3));
        break;
    }
    // The focus ring follows the round body, not the square widget.
    if (hasFocus()) {
        QPainterPath ring;
        ring.addEllipse(body);
        MCDrawFocusRing(painter, ring);
    }
}

// ---------------------------------------------------------------- shared cell

MCStageTableCellView::MCStageTableCellView(QWidget *parent)
    : QWidget(parent)
    , m_headerView(new QWidget(this))
    , m_contentView(new QWidget(this))
    , m_headerLayout(new QHBoxLayout(m_headerView))
    , m_titleTextField(new QLabel(m_headerView))
    , m_closeButton(new MCStageHeaderButton(MCStageHeaderButton::Glyph::Close, m_headerView))
{
    m_headerView->setObjectName(QStringLiteral("headerView"));
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_headerLayout->setContentsMargins(6, 0, 5, 0);
    m_headerLayout->setSpacing(4);
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    QFont font = MCControlFont(MCControlSize::Small);
    font.setBold(true);
    m_titleTextField->setFont(font);
    QPalette palette = m_titleTextField->palette();
    palette.setColor(QPalette::WindowText, colorWithWhite(0.9));
    m_titleTextField->setPalette(palette);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAccessibleName(tr("Remove"));
    m_closeButton->setToolTip(tr("Remove"));
}

MCStageTableCellView::Drawing MCStageTableCellView::drawingForBounds(const QRectF &bounds, bool drawsBoundary,
                                                                     bool lastRow)
{
    Drawing drawing;
    // The header is clipped to the bounds, and content never goes negative. For bounds
    // (0,0,200,100) the header is y 0–23 and the content is 23–100, with lines at y 0.5, 22.5 and
    // 99.5. A 10-high bounds gives a 10-high header and an empty content.
    drawing.header = QRectF(bounds.x(), bounds.y(), bounds.width(), qMin(kHeaderHeight, bounds.height()));
    drawing.content = QRectF(bounds.x(), drawing.header.bottom(), bounds.width(),
                             qMax(0.0, bounds.height() - drawing.header.height()));
    const double left = drawing.header.left(), right = drawing.header.right();
    // The lines lie half a point inside the edges they mark.
    drawing.lines.append(QLineF(left, drawing.header.top() + 0.5, right, drawing.header.top() + 0.5));
    if (drawsBoundary)
        drawing.lines.append(QLineF(left, drawing.header.bottom() - 0.5, right, drawing.header.bottom() - 0.5));
    if (lastRow)
        drawing.lines.append(QLineF(drawing.content.left(), drawing.content.bottom() - 0.5, drawing.content.right(),
                                    drawing.content.bottom() - 0.5));
    return drawing;
}

void MCStageTableCellView::paintEvent(QPaintEvent *)
{
    const Drawing drawing = drawingForBounds(rect(), drawsBoundary(), m_lastRow);
    QPainter painter(this);
    painter.fillRect(drawing.content, colorWithBrightness(0.25));
    painter.fillRect(drawing.header, colorWithBrightness(0.2));
    // Lines half a point inside an edge cover exactly the row of pixels along it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colorWithBrightness(0.1), 1.0));
    painter.drawLines(drawing.lines);
}

void MCStageTableCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The 23.0 header height becomes the integer 23 for widget geometry.
    const int header = int(kHeaderHeight);
    m_headerView->setGeometry(0, 0, width(), header);
    // Clamped at 0 so a cell shorter than its header gets an empty content area.
    m_contentView->setGeometry(0, header, width(), qMax(0, height() - header));
    layoutPanel();
}

void MCStageTableCellView::layoutPanel()
{
    // Does nothing without a panel or before its view is loaded, so layout never forces a view to
    // load.
    if (!m_panel || !m_panel->isViewLoaded())
        return;
    QWidget *view = m_panel->view();
    // Positions the view only while this cell holds it. The height is the panel's preferred
    // height, not the content's.
    if (view->parentWidget() == m_contentView)
        view->setGeometry(0, 0, m_contentView->width(), int(m_panel->preferredHeight()));
}

// Detaching the view first keeps Qt from deleting it as a descendant of m_contentView.
MCStageTableCellView::~MCStageTableCellView() { releasePanelView(); }

void MCStageTableCellView::releasePanelView()
{
    // Only while this cell holds it: another cell may have taken it by now.
    if (m_panel && m_panel->isViewLoaded() && m_panel->view()->parentWidget() == m_contentView) {
        m_panel->view()->hide();
        m_panel->view()->setParent(nullptr);
    }
}

void MCStageTableCellView::showPanel(MCStagePanelController *panel)
{
    // A new panel (or null) first releases the old panel's view. m_panel is a QPointer and reads
    // as null if the controller is deleted.
    if (panel != m_panel) {
        releasePanelView();
        m_panel = panel;
    }
    // A null panel leaves the content area empty.
    if (!panel)
        return;
    QWidget *view = panel->view();
    // A missing view, or one already in this content area, is left as it is. Showing the same
    // panel twice therefore reparents nothing.
    if (!view || view->parentWidget() == m_contentView)
        return;
    // Taken from whatever holds it (a reused cell may still have it).
    view->setParent(m_contentView);
    // Laid out before show() so the view first appears at its final geometry.
    layoutPanel();
    view->show();
}

// ---------------------------------------------------------------- conversion cell

MCConvertStageTableCellView::MCConvertStageTableCellView(QWidget *parent)
    : MCStageTableCellView(parent)
    , m_collapseButton(new MCDarkDisclosureButtonCell(headerView()))
    , m_activityButton(new MCStageHeaderButton(MCStageHeaderButton::Glyph::Active, headerView()))
    , m_resetButton(new MCStageHeaderButton(MCStageHeaderButton::Glyph::Reset, headerView()))
{
    setObjectName(QStringLiteral("CellView"));
    m_collapseButton->setObjectName(QStringLiteral("collapseButton"));
    m_collapseButton->setAccessibleName(tr("Show Settings"));
    m_collapseButton->setFocusPolicy(Qt::TabFocus);
    m_activityButton->setObjectName(QStringLiteral("activityButton"));
    m_activityButton->setAccessibleName(tr("Active"));
    m_activityButton->setToolTip(tr("Turns the action on or off"));
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setAccessibleName(tr("Reset"));
    m_resetButton->setToolTip(tr("Reset to the default settings"));
    m_resetButton->hide();
    QHBoxLayout *header = headerLayout();
    header->addWidget(m_collapseButton);
    header->addWidget(m_activityButton);
    header->addWidget(titleTextField(), 1);
    header->addWidget(m_resetButton);
    header->addWidget(closeButton());
    // Tab runs through the header from left to right; the reset button is skipped while hidden.
    setTabOrder(m_collapseButton, m_activityButton);
    setTabOrder(m_activityButton, m_resetButton);
    setTabOrder(m_resetButton, closeButton());

    // The header controls follow the row's stage.
    headerBinder().bind(m_activityButton, "checked", kMCConvertStageActiveKey);
    headerBinder().bind(m_collapseButton, "checked", kMCConvertStageExpandedKey);
    connect(m_resetButton, &QAbstractButton::clicked, this, &MCConvertStageTableCellView::actionReset);
    connect(closeButton(), &QAbstractButton::clicked, this, &MCConvertStageTableCellView::actionClose);
}

double MCConvertStageTableCellView::preferredHeightForStageViewController(MCConvertStageViewController *panel)
{
    // Header alone when there is no panel or stage, or the stage is collapsed. An expanded stage
    // with a preferred height of 120 gives 143.
    if (!panel || !panel->stage() || !panel->stage()->isExpanded())
        return kHeaderHeight;
    return panel->preferredHeight() + kHeaderHeight;
}

void MCConvertStageTableCellView::setObjectValue(std::shared_ptr<MCConvertStage> stage)
{
    m_stage = std::move(stage);
    // Re-points the header bindings at the new stage, so the switches show its state.
    headerBinder().setStage(m_stage);
    titleTextField()->setText(m_stage ? m_stage->stageName() : QString());
    // The reset button is shown only for a stage that can be reset.
    m_resetButton->setVisible(m_stage && m_stage->isResettable());
    update();
}

MCConvertStageViewController *MCConvertStageTableCellView::stageViewController() const
{
    // The static_cast holds because this cell only receives panels through setStageViewController,
    // which takes conversion controllers.
    return static_cast<MCConvertStageViewController *>(panel());
}

void MCConvertStageTableCellView::setStageViewController(MCConvertStageViewController *panel)
{
    showPanel(panel);
}

// With no content height, as in a row sized to its header, no boundary line is drawn under the
// header.
bool MCConvertStageTableCellView::drawsBoundary() const { return contentView()->height() > 0; }

void MCConvertStageTableCellView::actionReset()
{
    // Without a delegate, the click is dropped.
    if (m_delegate)
        m_delegate->convertStageCellView(this, ActionReset);
}

void MCConvertStageTableCellView::actionClose()
{
    if (m_delegate)
        m_delegate->convertStageCellView(this, ActionClose);
}

// ---------------------------------------------------------------- edit-metadata cell

MCEditMetadataStageTableCellView::MCEditMetadataStageTableCellView(QWidget *parent)
    : MCStageTableCellView(parent)
{
    setObjectName(QStringLiteral("CellView"));
    // Title first with stretch 1, so the close button sits at the right edge.
    headerLayout()->addWidget(titleTextField(), 1);
    headerLayout()->addWidget(closeButton());
    connect(closeButton(), &QAbstractButton::clicked, this, &MCEditMetadataStageTableCellView::actionClose);
}

double MCEditMetadataStageTableCellView::preferredHeightForStageViewController(MCEditMetadataStageViewController *panel)
{
    // Always adds the header. With no panel the row is 23 high.
    return (panel ? panel->preferredHeight() : 0.0) + kHeaderHeight;
}

void MCEditMetadataStageTableCellView::setObjectValue(std::shared_ptr<MCEditMetadataStage> stage)
{
    m_stage = std::move(stage);
    // Only the title follows the stage: this cell has no bound header controls.
    titleTextField()->setText(m_stage ? m_stage->stageName() : QString());
    update();
}

MCEditMetadataStageViewController *MCEditMetadataStageTableCellView::stageViewController() const
{
    // Valid for the same reason as the conversion cell: only setStageViewController passes panels
    // in.
    return static_cast<MCEditMetadataStageViewController *>(panel());
}

void MCEditMetadataStageTableCellView::setStageViewController(MCEditMetadataStageViewController *panel)
{
    showPanel(panel);
}

void MCEditMetadataStageTableCellView::actionClose()
{
    // Reports close with this cell's ActionClose value, 0, not the conversion cell's 1.
    if (m_delegate)
        m_delegate->editMetadataStageCellView(this, ActionClose);
}

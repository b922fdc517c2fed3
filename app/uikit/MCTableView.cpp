/*
 * Draws a dark-themed table. One static routine paints header cells, and it is shared by the
 * header view, for the column sections and the empty area after them, and by the corner view above
 * the vertical scroller. A row delegate fills selected rows itself and strips the style's own
 * highlight and focus frame. The table swaps in its own header, scrollers and delegate at
 * construction and reapplies its palette whenever the appearance changes. Two small cell views put
 * labels, and optionally a button, in a horizontal row.
 */
#include "app/uikit/MCTableView.h"

#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"
#include "app/uikit/MCScroller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

using namespace MCColorQuillon;

// Header cell -------------------------------------------------------------------------------

QRectF MCTableHeaderCell::titleDrawingRect(const QRectF &t, double textHeight)
{
    // Example: a 100 by 22 frame at the origin with a text height of 14 gives a title rect of (4,
    // 4, 92, 22).
    return QRectF(std::trunc(t.x() + 4.0), std::trunc(t.y() + t.height() / 2 - textHeight / 2), std::ceil(t.width() - 8.0),
                  std::ceil(t.height()));
}

QColor MCTableHeaderCell::backgroundColor() { return colorWithBrightness(0.22); }
QColor MCTableHeaderCell::separatorColor() { return colorWithBrightness(0.15); }
QColor MCTableHeaderCell::bottomLineColor() { return colorWithBrightness(0.12); }

void MCTableHeaderCell::drawWithFrame(QPainter &painter, const QRectF &frame, const QString &title, const QFont &font,
                                      bool inColumn)
{
    // Font, pen and render hints are restored afterwards, because the header view paints many
    // sections with one painter.
    painter.save();
    painter.fillRect(frame, backgroundColor());
    if (!title.isEmpty()) {
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const QRectF rect = titleDrawingRect(frame, metrics.height());
        painter.setPen(colorWithWhite(0.9, 1.0));
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(title, Qt::ElideRight, rect.width()));
    }
    // With antialiasing off, the 1 px lines on half-pixel coordinates stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Only column sections get the right-hand separator, inset 2 px from the top and 3 px from the
    // bottom; the filler area after the last column has none.
    if (inColumn) {
        painter.setPen(QPen(separatorColor(), 1.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(frame.right() - 0.5, frame.top() + 2.0), QPointF(frame.right() - 0.5, frame.bottom() - 3.0));
    }
    painter.setPen(QPen(bottomLineColor(), 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(frame.left(), frame.bottom() - 0.5), QPointF(frame.right(), frame.bottom() - 0.5));
    painter.restore();
}

namespace {

// The table's header: every column's header cell, and the empty area right of the last.
class HeaderView : public QHeaderView
{
public:
    explicit HeaderView(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setFont(MCControlFont(MCControlSize::Small));
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setHighlightSections(false);
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QHeaderView::paintEvent(event);
        // The platform's empty area gives way to ours.
        QPainter painter(viewport());
        int right = 0;
        // The right edge of the last visible section in visual order; if no section is visible,
        // right stays 0 and the filler covers the whole viewport.
        for (int i = count() - 1; i >= 0; --i) {
            const int logical = logicalIndex(i);
            if (!isSectionHidden(logical)) {
                right = sectionViewportPosition(logical) + sectionSize(logical);
                break;
            }
        }
        if (right < viewport()->width())
            MCTableHeaderCell::drawWithFrame(painter, QRectF(right, 0, viewport()->width() - right, viewport()->height()),
                                             QString(), font(), false);
    }

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // With no model, the section is drawn without a title.
        const QString title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                      : QString();
        MCTableHeaderCell::drawWithFrame(*painter, rect, title, font(), true);
    }
};

} // namespace

// Corner view -------------------------------------------------------------------------------

MCTableCornerView::MCTableCornerView(QWidget *parent)
    : QWidget(parent)
{
}

void MCTableCornerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRectF dirty = event->rect();
    painter.fillRect(dirty, MCTableHeaderCell::backgroundColor());
    const double y = height() - 0.5; // the bottom row, level with the header's line
    painter.setPen(QPen(MCTableHeaderCell::bottomLineColor(), 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(dirty.left(), y), QPointF(dirty.right() + 1, y));
}

// Row selection -----------------------------------------------------------------------------

MCTableRowView::MCTableRowView(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QColor MCTableRowView::selectionColor(bool emphasized) const
{
    return colorWithBrightness(emphasized ? 0.35 : 0.3);
}

QColor MCGraySelectionTableRowView::selectionColor(bool emphasized) const
{
    return colorWithBrightness(emphasized ? 0.5 : 0.45);
}

void MCTableRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // The selection is filled here and the flag cleared, so the style paints the text without its
    // own highlight.
    if (item.state & QStyle::State_Selected) {
        const QWidget *view = option.widget;
        // Selected rows are emphasized only while the view has focus in the active window.
        const bool emphasized = view && view->hasFocus() && view->isActiveWindow();
        painter->fillRect(option.rect, selectionColor(emphasized));
        item.state &= ~QStyle::State_Selected;
    }
    // Also cleared so the style draws no focus frame, and an item background would not cover the
    // selection fill.
    item.state &= ~QStyle::State_HasFocus;
    item.palette.setColor(QPalette::Text, Qt::white);
    item.backgroundBrush = Qt::NoBrush;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);
}

// Table view ------------------------------------------------------------------------------

MCTableView::MCTableView(QWidget *parent)
    : QTableView(parent)
    , m_cornerView(new MCTableCornerView)
{
    // The themed header replaces the default one, and the row-number header is hidden.
    setHorizontalHeader(new HeaderView(this));
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab and Shift+Tab leave the table for the next control, as they entered it; the arrow
    // keys move inside it.
    setTabKeyNavigation(false);
    setItemDelegate(new MCTableRowView(this));
    setVerticalScrollBar(new MCBaseScroller(Qt::Vertical));
    setHorizontalScrollBar(new MCBaseScroller(Qt::Horizontal));
    // The corner view sits above the vertical scroller, right of the header.
    addScrollBarWidget(m_cornerView, Qt::AlignTop);
    // The palette is set now and again on every appearance change.
    applyTheme();
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, this,
            &MCTableView::applyTheme);
}

void MCTableView::applyTheme()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, backgroundLightColor());
    // The colour used for alternating rows, the same shade as the header background.
    palette.setColor(QPalette::AlternateBase, colorWithBrightness(0.22));
    palette.setColor(QPalette::Text, Qt::white);
    setPalette(palette);
}

QColor MCTableView::dropHighlightColor()
{
    return QColor::fromHsvF(float(210.0 / 360.0), 0.1f, 0.7f, 1.0f);
}

void MCTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The corner view matches the header's height, or shrinks to nothing while the header is
    // hidden.
    m_cornerView->setFixedHeight(horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0);
}

MCNoResponderTableView::MCNoResponderTableView(QWidget *parent)
    : MCTableView(parent)
{
    // Never taking focus also means its selected rows are always drawn in the unemphasized colour.
    setFocusPolicy(Qt::NoFocus);
}

// Cell views --------------------------------------------------------------------------------

namespace {
QLabel *cellLabel()
{
    auto *label = new QLabel;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}
} // namespace

MCButtonTableCellView::MCButtonTableCellView(QWidget *parent)
    : QWidget(parent)
    , m_textField(cellLabel())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_textField, 1);
}

void MCButtonTableCellView::setButton(QAbstractButton *button)
{
    if (m_button == button)
        return;
    // The previous button is deleted when replaced, giving the same button again does nothing, and
    // null just removes the current one.
    delete m_button;
    m_button = button;
    if (button)
        layout()->addWidget(button);
}

MCTwoTextFieldsTableCellView::MCTwoTextFieldsTableCellView(QWidget *parent)
    : QWidget(parent)
    , m_textField(cellLabel())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_textField, 1);
    setSecondTextField(cellLabel());
}

void MCTwoTextFieldsTableCellView::setSecondTextField(QLabel *field)
{
    if (m_secondTextField == field)
        return;
    // The same replacement rules as setButton; the new label is right-aligned after the first.
    delete m_secondTextField;
    m_secondTextField = field;
    if (field) {
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout()->addWidget(field);
    }
}

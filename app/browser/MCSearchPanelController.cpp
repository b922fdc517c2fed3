/*
 * Builds a filter editor whose rows each combine a key pop-up, a comparison pop-up and a value
 * control, and hosts it in a panel controller. The key pop-up lists every template's left
 * expressions, so picking a key from another template swaps the rest of the row to that template's
 * controls. Any control change flows row → changed → MCPredicateEditor::predicateEditorChanged →
 * the controller, which resizes its view to rows × rowHeight and tells its delegate. The editor
 * ANDs the rows' predicates. When the last row is removed, the controller stops listening and asks
 * its delegate to close the panel.
 */
#include "app/browser/MCSearchPanelController.h"

#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCTabOrder.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QVBoxLayout>

using namespace MCColorQuillon;

// Row ------------------------------------------------------------------------------------------

MCPredicateEditorRow::MCPredicateEditorRow(MCPredicateEditor *editor, const MCPredicateEditorRowTemplatePtr &rowTemplate,
                                           int leftIndex)
    : QWidget(editor)
    , m_editor(editor)
    , m_template(rowTemplate)
    , m_leftPopUp(new MCPredicatePopupCell(this))
    , m_templateArea(new QWidget(this))
    , m_removeButton(new MCPredicateCircleButtonCell(QStringLiteral("-"), this))
    , m_addButton(new MCPredicateCircleButtonCell(QStringLiteral("+"), this))
{
    // The row height must equal the editor's rowHeight, because paintEvent draws its line pairs at
    // multiples of that height.
    setFixedHeight(int(editor->rowHeight()));
    m_leftPopUp->setControlSize(MCControlSize::Small);
    m_leftPopUp->setAccessibleName(tr("Property"));
    // Every template's keys, so a row can turn into any kind of row.
    const QList<MCPredicateEditorRowTemplatePtr> &templates = editor->rowTemplates();
    // Popup position of the entry for (rowTemplate, leftIndex), left at 0 if none matches.
    // Example: template A has 2 keys and template B has 3; for B with leftIndex 1 the entries are
    // A0, A1, B0, B1, B2, so current = 3.
    int current = 0;
    for (qsizetype t = 0; t < templates.size(); ++t) {
        for (qsizetype k = 0; k < templates[t]->leftExpressions().size(); ++k) {
            if (templates[t] == rowTemplate && k == leftIndex)
                current = m_leftPopUp->count();
            // Each entry's data is [template index, key index]; leftChanged and leftKeyPath read
            // this pair back.
            m_leftPopUp->addItem(templates[t]->leftExpressions()[k].title, QVariantList{qint64(t), qint64(k)});
        }
    }
    // This is set before currentIndexChanged is connected below, so building the row never runs
    // leftChanged.
    m_leftPopUp->setCurrentIndex(current);
    // 17 px tall, the same as the circle buttons, so the row's controls line up.
    m_leftPopUp->setFixedSize(m_leftPopUp->sizeHint().width(), 17);
    m_removeButton->setFixedSize(17, 17);
    m_addButton->setFixedSize(17, 17);
    m_removeButton->setAccessibleName(tr("Remove this filter"));
    m_addButton->setAccessibleName(tr("Add a filter"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(6);
    layout->addWidget(m_leftPopUp);
    layout->addWidget(m_templateArea);
    layout->addStretch(1);
    layout->addWidget(m_removeButton);
    layout->addWidget(m_addButton);
    // The area needs its layout before buildTemplateViews, which empties and fills
    // m_templateArea->layout().
    auto *area = new QHBoxLayout(m_templateArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(6);
    buildTemplateViews();

    connect(m_leftPopUp, &QComboBox::currentIndexChanged, this, &MCPredicateEditorRow::leftChanged);
    // removeRow hides the row and deletes it later, so it is not destroyed inside its own button's
    // click handler.
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] { m_editor->removeRow(this); });
    // The new row is inserted directly below this one.
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { m_editor->addRow(this); });
}

// Replaces everything in the template area with controls for m_template: the operator pop-up, a
// text field or a pop-up for the value depending on valueKind, then the template's own views. It
// then redoes the Tab chain. It is run by the constructor and again whenever leftChanged switches
// templates.
void MCPredicateEditorRow::buildTemplateViews()
{
    QLayout *area = m_templateArea->layout();
    // This also deletes the previous operator pop-up and value view; both members are reassigned
    // below.
    while (QLayoutItem *item = area->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_templateViews.clear();

    m_operatorPopUp = new MCPredicatePopupCell(m_templateArea);
    m_operatorPopUp->setControlSize(MCControlSize::Small);
    m_operatorPopUp->setAccessibleName(tr("Comparison"));
    for (const MCPredicateRowItem &item : m_template->operators())
        m_operatorPopUp->addItem(item.title, item.value);
    m_operatorPopUp->setFixedSize(m_operatorPopUp->sizeHint().width(), 17);
    area->addWidget(m_operatorPopUp);
    // All value-side edits go through valuesChanged, so the template sees them before the editor
    // is told.
    connect(m_operatorPopUp, &QComboBox::currentIndexChanged, this, &MCPredicateEditorRow::valuesChanged);

    if (m_template->valueKind() == MCPredicateEditorRowTemplate::ValueKind::TextField) {
        auto *field = new MCPredicateTextFieldCell(m_templateArea);
        field->setFont(MCControlFont(MCControlSize::Small));
        field->setFixedSize(96, 18);
        field->setAccessibleName(tr("Value"));
        connect(field, &QLineEdit::textChanged, this, &MCPredicateEditorRow::valuesChanged);
        m_valueView = field;
    } else {
        auto *popup = new MCPredicatePopupCell(m_templateArea);
        popup->setControlSize(MCControlSize::Small);
        popup->setAccessibleName(tr("Value"));
        for (const MCPredicateRowItem &item : m_template->values())
            popup->addItem(item.title, item.value);
        popup->setFixedSize(popup->sizeHint().width(), 17);
        connect(popup, &QComboBox::currentIndexChanged, this, &MCPredicateEditorRow::valuesChanged);
        m_valueView = popup;
    }
    area->addWidget(m_valueView);
    // The template builds its views against this row; they are then reparented into the area so
    // the next rebuild deletes them.
    m_templateViews = m_template->makeTemplateViews(this);
    for (QWidget *view : m_templateViews) {
        view->setParent(m_templateArea);
        area->addWidget(view);
    }
    // Lets the template see the freshly built controls once, before any change signal.
    m_template->rowValuesChanged(this);
    // Tab runs left to right through the row.
    QWidget *previous = m_leftPopUp;
    // Each call links the previous widget to the next one, so the order of the calls below is the
    // Tab order.
    auto chain = [&previous](QWidget *next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    chain(m_operatorPopUp);
    chain(m_valueView);
    for (QWidget *view : m_templateViews)
        for (QWidget *control : view->findChildren<QWidget *>())
            // Only the row's own controls, not the lists that pop-ups open in windows of their own.
            if ((control->focusPolicy() & Qt::TabFocus) && control->window() == m_leftPopUp->window())
                chain(control);
    chain(m_removeButton);
    chain(m_addButton);
}

// If the chosen key belongs to another template, the row's controls are rebuilt for it. Another
// key of the same template keeps the current controls. Either way the change is reported.
void MCPredicateEditorRow::leftChanged()
{
    const QVariantList path = m_leftPopUp->currentData().toList();
    const QList<MCPredicateEditorRowTemplatePtr> &templates = m_editor->rowTemplates();
    // Popup data that is not a two-element pair, or whose template index is past the list, leaves
    // the template unchanged.
    if (path.size() == 2 && path[0].toLongLong() < templates.size()) {
        const MCPredicateEditorRowTemplatePtr chosen = templates[path[0].toLongLong()];
        if (chosen != m_template) {
            m_template = chosen;
            buildTemplateViews();
        }
    }
    valuesChanged();
}

QString MCPredicateEditorRow::leftKeyPath() const
{
    const QVariantList path = m_leftPopUp->currentData().toList();
    // Falls back to key 0 when the popup data is not a pair. An index past the template's keys
    // gives an empty string.
    const qint64 index = path.size() == 2 ? path[1].toLongLong() : 0;
    return index < m_template->leftExpressions().size() ? m_template->leftExpressions()[index].value.toString()
                                                        : QString();
}

unsigned MCPredicateEditorRow::operatorType() const
{
    // Before the first build there is no operator pop-up, so equal-to is reported.
    return m_operatorPopUp ? m_operatorPopUp->currentData().toUInt() : unsigned(MCEqualToPredicateOperatorType);
}

// Empty when the value control is a pop-up.
QString MCPredicateEditorRow::valueText() const
{
    const auto *field = qobject_cast<const QLineEdit *>(m_valueView);
    return field ? field->text() : QString();
}

QVariant MCPredicateEditorRow::selectedValue() const
{
    const auto *popup = qobject_cast<const QComboBox *>(m_valueView);
    // A null QVariant when the value control is a text field.
    return popup ? popup->currentData() : QVariant();
}

void MCPredicateEditorRow::valuesChanged()
{
    m_template->rowValuesChanged(this);
    emit changed();
}

// Editor --------------------------------------------------------------------------------------

MCPredicateEditor::MCPredicateEditor(QWidget *parent)
    : QWidget(parent)
{
    // The trailing stretch keeps the rows packed at the top. Rows occupy layout positions 0..n-1
    // ahead of it, so a row's index in m_rows is also its layout index.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    setAccessibleName(tr("Filter"));
}

void MCPredicateEditor::setRowTemplates(const QList<MCPredicateEditorRowTemplatePtr> &templates)
{
    m_templates = templates;
}

// Adds a row using the first template's first key, either directly after `after` or at the end. It
// returns nullptr and does nothing when there are no templates.
MCPredicateEditorRow *MCPredicateEditor::addRow(MCPredicateEditorRow *after)
{
    if (m_templates.isEmpty())
        return nullptr;
    auto *row = new MCPredicateEditorRow(this, m_templates.first(), 0);
    // A row not in m_rows gives indexOf -1, so the new row goes to the top.
    const qsizetype at = after ? m_rows.indexOf(after) + 1 : m_rows.size();
    m_rows.insert(at, row);
    static_cast<QVBoxLayout *>(layout())->insertWidget(int(at), row);
    connect(row, &MCPredicateEditorRow::changed, this, &MCPredicateEditor::predicateEditorChanged);
    row->show();
    // A new row's controls join the end of the window's Tab chain: Tab runs through the rows
    // from top to bottom again.
    QList<QWidget *> controls;
    // Controls are gathered row by row from the top, so the rebuilt chain runs through the rows in
    // display order.
    for (MCPredicateEditorRow *each : std::as_const(m_rows))
        controls += MCTabControls(each);
    MCChainTabOrder(controls);
    relayout();
    emit predicateEditorChanged();
    return row;
}

// Rows not held by the editor are ignored. Hiding takes the row out of the layout now; the
// deletion itself waits for the event loop.
void MCPredicateEditor::removeRow(MCPredicateEditorRow *row)
{
    if (!m_rows.removeOne(row))
        return;
    row->hide();
    row->deleteLater();
    relayout();
    emit predicateEditorChanged();
}

void MCPredicateEditor::relayout()
{
    updateGeometry();
    updateCells();
    update();
}

// No rows gives the true predicate, and one row gives that row's own predicate. Two or more are
// combined with AND, in row order.
MCFilterPredicatePtr MCPredicateEditor::predicate() const
{
    if (m_rows.isEmpty())
        return MCFilterPredicate::truePredicate();
    if (m_rows.size() == 1)
        return m_rows.first()->predicate();
    QList<MCFilterPredicatePtr> rows;
    for (const MCPredicateEditorRow *row : m_rows)
        rows.append(row->predicate());
    return MCFilterPredicate::andPredicate(rows);
}

void MCPredicateEditor::updateCells()
{
    // The rows are built from the kit's controls; what remains is the softer text of values.
    for (MCPredicateTextFieldCell *field : findChildren<MCPredicateTextFieldCell *>()) {
        QPalette palette = field->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Text, colorWithWhite(0.85, 1.0));
        field->setPalette(palette);
    }
}

QColor MCPredicateEditor::backgroundColor() const
{
    return backgroundDarkColor();
}

QSize MCPredicateEditor::sizeHint() const
{
    // Height is rows × rowHeight, which is 0 with no rows.
    return {600, int(m_rows.size() * rowHeight())};
}

void MCPredicateEditor::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor());
    // Each row: a light line along its top edge, a dark one along its bottom edge.
    const QRectF bounds = rect();
    const double h = rowHeight();
    // Bands repeat over the whole widget, even below the last row. Example with rowHeight 20 and
    // height 60: light lines at y 0.5, 20.5 and 40.5, dark lines at 19.5, 39.5 and 59.5. The
    // half-pixel offsets put each 1 px line on a single pixel row.
    for (double y = bounds.top(); y < bounds.bottom(); ) {
        painter.setPen(QPen(colorWithBrightness(0.21), 1.0));
        painter.drawLine(QPointF(bounds.left(), y + 0.5), QPointF(bounds.right(), y + 0.5));
        y += h;
        painter.setPen(QPen(colorWithBrightness(0.07), 1.0));
        painter.drawLine(QPointF(bounds.left(), y - 0.5), QPointF(bounds.right(), y - 0.5));
    }
}

// Controller ----------------------------------------------------------------------------------

MCSearchPanelController::MCSearchPanelController(QObject *parent)
    : MCViewController(parent)
{
}

// The editor starts with no rows; rows appear only through addRow.
QWidget *MCSearchPanelController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_predicateEditor = new MCPredicateEditor(view);
    m_predicateEditor->setRowTemplates(MCDefaultPredicateRowTemplates());
    layout->addWidget(m_predicateEditor);
    connect(m_predicateEditor, &MCPredicateEditor::predicateEditorChanged, this,
            &MCSearchPanelController::predicateEditorChanged);
    return view;
}

MCPredicateEditor *MCSearchPanelController::predicateEditor()
{
    // view() makes sure loadView has run, so m_predicateEditor is set.
    view();
    return m_predicateEditor;
}

double MCSearchPanelController::preferredHeight()
{
    // The same height the editor's sizeHint gives.
    return double(predicateEditor()->numberOfRows()) * predicateEditor()->rowHeight();
}

// Runs on every editor change. It resizes the panel, then either reports the new predicate or,
// when no row is left, stops listening and asks to be closed.
void MCSearchPanelController::predicateEditorChanged()
{
    QWidget *panel = view();
    panel->resize(panel->width(), int(preferredHeight()));
    if (predicateEditor()->numberOfRows() > 0) {
        if (m_delegate)
            m_delegate->searchControllerDidChangePredicate(this);
        return;
    }
    // No row left: report nothing more, and ask to be closed.
    disconnect(m_predicateEditor, &MCPredicateEditor::predicateEditorChanged, this,
               &MCSearchPanelController::predicateEditorChanged);
    if (m_delegate)
        m_delegate->searchControllerShouldBeClosed(this);
}

/*
 * Lays out a stage panel's rows on a view in a three-column grid and binds each control to a stage
 * key through the given binder. Captions go in column 0, controls in column 1, and a number row's
 * field in column 2. Each row goes at nextRow(), and m_lastControl keeps the last focusable
 * control, so the tab order follows the order in which rows are added. Add rows top to bottom.
 * When the binder gets a new stage it binds these controls again.
 */
#include "app/panels/MCStagePanelForm.h"

#include "app/panels/MCStagePanelBinder.h"
#include "app/uikit/MCCheckboxCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTextFieldCell.h"

#include <QGridLayout>
#include <QLabel>

// The grid is installed on the view. Only column 1 stretches, so the caption column keeps at least
// kLabelWidth and the field column keeps its field's width.
MCStagePanelForm::MCStagePanelForm(QWidget *view, MCStagePanelBinder &binder)
    : m_view(view)
    , m_binder(binder)
    , m_layout(new QGridLayout(view))
{
    m_layout->setContentsMargins(kMargin, kTopMargin, kMargin, kTopMargin);
    m_layout->setHorizontalSpacing(6);
    m_layout->setVerticalSpacing(kRowSpacing);
    m_layout->setColumnMinimumWidth(0, kLabelWidth);
    m_layout->setColumnStretch(1, 1);
}

// An empty QGridLayout still reports rowCount() 1. So row 0 is answered only while cells (0,0) and
// (0,1) are empty; otherwise rowCount() is one past the last row used. For example, an empty grid
// gives 0, and after one row gives 1. A full-width block at row 0 also occupies (0,0).
int MCStagePanelForm::nextRow() { return m_layout->rowCount() == 1 && !m_layout->itemAtPosition(0, 0) && !m_layout->itemAtPosition(0, 1) ? 0 : m_layout->rowCount(); }

QLabel *MCStagePanelForm::makeLabel(const QString &text)
{
    auto *label = new QLabel(text, m_view);
    label->setFont(MCControlFont(MCControlSize::Small));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.85));
    label->setPalette(palette);
    label->setFixedHeight(kRowHeight);
    return label;
}

// A null label adds no caption, but an empty non-null one still makes a QLabel. A wide control
// spans columns 1–2. Answers the row used.
int MCStagePanelForm::addRow(const QString &label, QWidget *control, bool wide)
{
    const int row = nextRow();
    if (!label.isNull()) {
        QLabel *title = makeLabel(label);
        title->setBuddy(control);
        m_layout->addWidget(title, row, 0);
        if (control->accessibleName().isEmpty())
            // The caption without its colon ("Unit:" names the control "Unit").
            control->setAccessibleName(label.endsWith(QLatin1Char(':')) ? label.chopped(1) : label);
    }
    control->setParent(m_view);
    // A narrow control keeps to the left of its column instead of holding the column to its width.
    m_layout->addWidget(control, row, 1, 1, wide ? 2 : 1, wide ? Qt::Alignment() : Qt::AlignLeft);
    // Controls that take no focus stay out of the tab chain, so Tab never stops on them.
    if (control->focusPolicy() != Qt::NoFocus)
        addToTabOrder(control);
    return row;
}

void MCStagePanelForm::addToTabOrder(QWidget *control)
{
    if (m_lastControl)
        QWidget::setTabOrder(m_lastControl, control);
    m_lastControl = control;
}

// The field is bound first, so its limits, step and digits come from the declaration. Its
// accessible name is given as is, colon included.
MCStepperTextField *MCStagePanelForm::makeNumberField(const QString &key, const QString &accessibleName,
                                                      const MCNumberFieldOptions &options)
{
    MCStepperTextField *field = m_binder.bindNumberField(new MCStepperTextField(m_view), key, options);
    field->setFixedSize(kFieldWidth, kRowHeight);
    field->setFont(MCControlFont(MCControlSize::Small));
    field->setAccessibleName(accessibleName);
    return field;
}

// The block spans all three columns. `first` and `last` link its own focusable children into the
// chain. Without `last`, the next row tabs on from the control before the block.
int MCStagePanelForm::addFullWidthRow(QWidget *block, QWidget *first, QWidget *last)
{
    const int row = nextRow();
    block->setParent(m_view);
    m_layout->addWidget(block, row, 0, 1, 3);
    if (m_lastControl && first)
        QWidget::setTabOrder(m_lastControl, first);
    if (last)
        m_lastControl = last;
    return row;
}

MCStagePanelForm::NumberRow MCStagePanelForm::addNumberRow(const QString &label, const QString &key)
{
    return addNumberRow(label, key, MCNumberFieldOptions{});
}

// The slider and the field are bound to the same key with the same options, so both show one
// value. The slider is added as narrow, which aligns it left; that alignment is then cleared so it
// stretches. The field goes in column 2 and is tabbed to right after the slider.
MCStagePanelForm::NumberRow MCStagePanelForm::addNumberRow(const QString &label, const QString &key,
                                                           const MCNumberFieldOptions &options)
{
    NumberRow row;
    row.slider = m_binder.bindSlider(new MCSlider(m_view), key, options);
    row.slider->setControlSize(MCControlSize::Small);
    row.slider->setFixedHeight(kRowHeight);
    row.field = makeNumberField(key, label, options);
    const int index = addRow(label, row.slider, false);
    // The slider fills its column up to the field.
    m_layout->itemAtPosition(index, 1)->setAlignment(Qt::Alignment());
    m_layout->addWidget(row.field, index, 2);
    QWidget::setTabOrder(row.slider, row.field);
    m_lastControl = row.field;
    return row;
}

// Without a caption the box sits in column 1 and carries its own title. It is bound after it is
// placed.
QAbstractButton *MCStagePanelForm::addCheckBox(const QString &title, const QString &key)
{
    auto *box = new MCDarkCheckboxCell(title, m_view);
    box->setControlSize(MCControlSize::Small);
    box->setAccessibleName(title);
    addRow(QString(), box);
    return m_binder.bindCheckBox(box, key);
}

QLineEdit *MCStagePanelForm::addTextRow(const QString &label, const QString &key, const QString &placeholder)
{
    auto *field = new MCDarkTextFieldCell(m_view);
    field->setFont(MCControlFont(MCControlSize::Small));
    field->setFixedHeight(kRowHeight);
    field->setPlaceholderText(placeholder);
    addRow(label, field);
    return m_binder.bindTextField(field, key);
}

// The box takes the caption column and the field spans columns 1–2. Both are chained into the tab
// order by hand because addRow is not used.
std::pair<QAbstractButton *, QLineEdit *> MCStagePanelForm::addCheckedTextRow(const QString &title,
                                                                              const QString &flagKey,
                                                                              const QString &textKey)
{
    auto *box = new MCDarkCheckboxCell(title, m_view);
    box->setControlSize(MCControlSize::Small);
    box->setAccessibleName(title);
    auto *field = new MCDarkTextFieldCell(m_view);
    field->setFont(MCControlFont(MCControlSize::Small));
    field->setFixedHeight(kRowHeight);
    field->setAccessibleName(title);
    const int row = nextRow();
    m_layout->addWidget(box, row, 0);
    m_layout->addWidget(field, row, 1, 1, 2);
    if (m_lastControl)
        QWidget::setTabOrder(m_lastControl, box);
    QWidget::setTabOrder(box, field);
    m_lastControl = field;
    m_binder.bindCheckBox(box, flagKey);
    m_binder.bindTextField(field, textKey);
    // The text is edited only while its flag is set.
    m_binder.bind(field, "enabled", flagKey, {.readOnly = true});
    return {box, field};
}

// Items are added in order, so item i of the pop-up stands for values[i], as bindPopup requires.
QComboBox *MCStagePanelForm::addPopupRow(const QString &label, const QString &key, const Items &items)
{
    auto *popup = new MCDarkPopupCell(m_view);
    popup->setControlSize(MCControlSize::Small);
    QVariantList values;
    for (const auto &[title, value] : items) {
        popup->addItem(title);
        values.append(value);
    }
    addRow(label, popup);
    return m_binder.bindPopup(popup, key, values);
}

// The well is bound through its "color" property; bind() answers nothing, so the well itself is
// returned.
MCDarkColorWell *MCStagePanelForm::addColorRow(const QString &label, const QString &key)
{
    auto *well = new MCDarkColorWell(m_view);
    well->setFixedSize(well->sizeHint().width(), kRowHeight);
    addRow(label, well, false);
    m_binder.bind(well, "color", key);
    return well;
}

// Unlike makeLabel's fixed height, the note may grow so that wrapped lines show. It spans all
// columns and is never added to the tab order.
QLabel *MCStagePanelForm::addNote(const QString &text)
{
    QLabel *note = makeLabel(text);
    note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    note->setWordWrap(true);
    note->setMinimumHeight(kRowHeight);
    note->setMaximumHeight(QWIDGETSIZE_MAX);
    m_layout->addWidget(note, nextRow(), 0, 1, 3);
    return note;
}

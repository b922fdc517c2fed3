/*
 * Builds the form rows of the geometry stages' panels: trim and add-border (four side fields),
 * scale, crop, scale-to-size and resolution. Each buildView asks the MCStagePanelForm for fields,
 * labels and popups bound to the stage's keys, then adds them as rows and to the tab order. Rows
 * with several controls are grouped by rowOf. Scale observes its mode key and rebinds its value
 * field and captions to the mode's property. Scale-to-size shows its fill colour row only for one
 * behaviour, and resolution adds a menu of preset values to its text field.
 */
#include "app/panels/MCGeometryPanels.h"

#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStagePanelForm.h"
#include "app/panels/MCStagePanelLayouts.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTextFieldCell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

// Width in pixels fixed on the caption between the two fields of a four-side row, "Right:" or
// "Bottom:".
constexpr int kSecondCaptionWidth = 56;

// A row of controls side by side, for one row of a form.
QWidget *rowOf(QWidget *parent, const QList<QWidget *> &controls)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    // Zero margins let the row line up with single-control rows of the form; the trailing stretch
    // keeps the controls packed to the left instead of spread over the row.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget *control : controls)
        layout->addWidget(control);
    layout->addStretch(1);
    return row;
}

// Shows a control while the stage's value of a key is `shown`.
class MCEqualsTransformer : public MCValueTransformer
{
public:
    // m_shown is the one value of the key that makes the bound control visible.
    explicit MCEqualsTransformer(quint64 shown)
        : m_shown(shown)
    {
    }
    // Answers a bool in the QVariant; a value that does not convert to an unsigned number reads as
    // 0, so for a transformer made with 0 it counts as shown.
    QVariant transformedValue(const QVariant &value) const override { return value.toULongLong() == m_shown; }

private:
    quint64 m_shown;
};

} // namespace

// ---------------------------------------------------------------- four sides

void MCFourSideFields::build(MCStagePanelForm &form, const MCFourSideKeys &keys, const QString &prefix)
{
    // The unit key holds a bool: Pixels stores false and Percent stores true, which is the switch
    // the fields below read to pick their percent keys.
    form.addPopupRow(QCoreApplication::translate("MCFourSideFields", "Unit:"), keys.unitKey,
                     {{QCoreApplication::translate("MCFourSideFields", "Pixels"), false},
                      {QCoreApplication::translate("MCFourSideFields", "Percent"), true}});
    // Both arrays run Left, Right, Top, Bottom, the same order as keys.pixelKeys and
    // keys.percentKeys, so one index picks matching names, captions and keys.
    static const char *const names[] = {"Left", "Right", "Top", "Bottom"};
    // QT_TRANSLATE_NOOP only marks the strings for extraction; they are translated where used,
    // with the same context.
    static const char *const captions[] = {QT_TRANSLATE_NOOP("MCFourSideFields", "Left:"),
                                           QT_TRANSLATE_NOOP("MCFourSideFields", "Right:"),
                                           QT_TRANSLATE_NOOP("MCFourSideFields", "Top:"),
                                           QT_TRANSLATE_NOOP("MCFourSideFields", "Bottom:")};
    for (size_t side = 0; side < 4; ++side) {
        const QString caption = QCoreApplication::translate("MCFourSideFields", captions[side]);
        // Bound to the side's pixel key, or to its percent key while the unit key is on;
        // chopped(1) drops the colon, so "Left:" gives the field the name "Left".
        MCStepperTextField *field = form.makeNumberField(
            keys.pixelKeys[side], caption.chopped(1), {.switchKey = keys.unitKey, .keyWhenOn = keys.percentKeys[side]});
        // For example prefix "trim" and side 0 give "trimLeftTextField".
        field->setObjectName(prefix + QLatin1String(names[side]) + QStringLiteral("TextField"));
        m_fields[side] = field;
    }
    // Left and right on one row, top and bottom on the next.
    for (qsizetype pair : {0, 2}) {
        // The second captions share one width, so the right-hand fields line up.
        QLabel *second = form.makeLabel(QCoreApplication::translate("MCFourSideFields", captions[pair + 1]));
        second->setFixedWidth(kSecondCaptionWidth);
        // The buddy is the row's second field, so the second caption's mnemonic focuses the Right
        // or Bottom field.
        second->setBuddy(m_fields[size_t(pair + 1)]);
        // pair 0 puts Left, "Right:", Right on one row, captioned "Left:"; pair 2 does the same
        // for Top and Bottom.
        QWidget *row = rowOf(form.view(), {m_fields[size_t(pair)], second, m_fields[size_t(pair + 1)]});
        form.addRow(QCoreApplication::translate("MCFourSideFields", captions[pair]), row);
        // Tab order follows Left, Right, Top, Bottom, row by row.
        form.addToTabOrder(m_fields[size_t(pair)]);
        form.addToTabOrder(m_fields[size_t(pair + 1)]);
    }
}

MCStepperTextField *MCFourSideFields::field(qsizetype side) const
{
    // Any side outside 0 to 3 answers nullptr instead of indexing past the array.
    return side >= 0 && side < 4 ? m_fields[size_t(side)].data() : nullptr;
}

MCConvertStageTrimViewController::MCConvertStageTrimViewController(std::shared_ptr<MCConvertTrim> stage)
    : MCConvertStageFourSidePanel(std::move(stage), keys())
{
}

const MCFourSideKeys &MCConvertStageTrimViewController::keys()
{
    // Built once and shared by every trim panel; the unit key comes first, then pixel and percent
    // keys in the side order the fields expect.
    static const MCFourSideKeys keys = {
        MCConvertTrim::kTrimsInPercentKey,
        {MCConvertTrim::kTrimLeftInPixelsKey, MCConvertTrim::kTrimRightInPixelsKey, MCConvertTrim::kTrimTopInPixelsKey,
         MCConvertTrim::kTrimBottomInPixelsKey},
        {MCConvertTrim::kTrimLeftInPercentKey, MCConvertTrim::kTrimRightInPercentKey,
         MCConvertTrim::kTrimTopInPercentKey, MCConvertTrim::kTrimBottomInPercentKey},
    };
    return keys;
}

void MCConvertStageTrimViewController::buildView(MCStagePanelForm &form) { buildSides(form, QStringLiteral("trim")); }

MCConvertStageAddBorderViewController::MCConvertStageAddBorderViewController(std::shared_ptr<MCConvertAddBorder> stage)
    : MCConvertStageFourSidePanel(std::move(stage), keys())
{
}

const MCFourSideKeys &MCConvertStageAddBorderViewController::keys()
{
    // Same layout as the trim keys: unit switch, then Left, Right, Top, Bottom in pixels and in
    // percent.
    static const MCFourSideKeys keys = {
        MCConvertAddBorder::kAddsInPercentKey,
        {MCConvertAddBorder::kBorderLeftInPixelsKey, MCConvertAddBorder::kBorderRightInPixelsKey,
         MCConvertAddBorder::kBorderTopInPixelsKey, MCConvertAddBorder::kBorderBottomInPixelsKey},
        {MCConvertAddBorder::kBorderLeftInPercentKey, MCConvertAddBorder::kBorderRightInPercentKey,
         MCConvertAddBorder::kBorderTopInPercentKey, MCConvertAddBorder::kBorderBottomInPercentKey},
    };
    return keys;
}

void MCConvertStageAddBorderViewController::buildView(MCStagePanelForm &form)
{
    buildSides(form, QStringLiteral("border"));
    // The popup stores the Inner and Outer values as quint64 in the border position key.
    form.addPopupRow(tr("Position:"), MCConvertAddBorder::kBorderPositionKey,
                     {{tr("Over the Edges"), quint64(MCConvertAddBorder::Inner)},
                      {tr("Around the Photo"), quint64(MCConvertAddBorder::Outer)}});
    form.addColorRow(tr("Color:"), MCConvertAddBorder::kBorderColorKey)->setObjectName(QStringLiteral("borderColorWell"));
}

// ---------------------------------------------------------------- scale

MCConvertStageScaleViewController::MCConvertStageScaleViewController(std::shared_ptr<MCConvertScale> stage)
    : MCConvertStagePanel(std::move(stage))
{
    // Before buildView the controls do not exist, so a mode change then only updates the stage;
    // once the view is loaded the fields are rebound at once.
    m_observation = this->stage()->observe(MCConvertScale::kScaleModeKey,
                                           [this](MCObservable &, const QString &, const MCKeyValueChange &) {
                                               if (isViewLoaded())
                                                   updateScaleControls();
                                           });
}

double MCConvertStageScaleViewController::preferredHeight()
{
    // Called only for its effect; the result is unused before the height is read from the stage's
    // scale mode.
    view();
    return MCScalePanelPreferredHeight(stage()->scaleMode());
}

void MCConvertStageScaleViewController::buildView(MCStagePanelForm &form)
{
    form.addPopupRow(tr("Mode:"), MCConvertScale::kScaleModeKey,
                     {{tr("Percentage"), quint64(MCConvertScale::ByPercent)},
                      {tr("Long Edge"), quint64(MCConvertScale::LongerSide)},
                      {tr("Short Edge"), quint64(MCConvertScale::ShorterSide)},
                      {tr("Megapixels"), quint64(MCConvertScale::Megapixels)},
                      {tr("Long and Short Edge"), quint64(MCConvertScale::FitTurningBox)},
                      {tr("Width and Height"), quint64(MCConvertScale::FitBox)}});

    // The first row starts on the property of mode 0; updateScaleControls() binds it to the
    // stage's mode.
    const MCScalePanelLayout initial = *MCScalePanelLayoutForMode(0);
    // Built from the mode 0 layout, whose optional is dereferenced without a check;
    // updateScaleControls at the end switches it to the stage's real mode.
    m_valueField = form.makeNumberField(initial.key, initial.caption);
    m_valueField->setObjectName(QStringLiteral("scaleValueTextField"));
    m_unitLabel = form.makeLabel(initial.unit);
    m_unitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_unitLabel->setObjectName(QStringLiteral("scaleValueUnitLabel"));
    int row = form.addRow(initial.caption, rowOf(form.view(), {m_valueField, m_unitLabel}));
    // The form put the row's caption label in column 0; it is kept so updateScaleControls can
    // retitle it when the mode changes.
    m_valueLabel = qobject_cast<QLabel *>(form.layout()->itemAtPosition(row, 0)->widget());
    m_valueLabel->setObjectName(QStringLiteral("scaleValueLabel"));
    form.addToTabOrder(m_valueField);

    // Starts bound to the second edge key with the "Short Edge:" caption; updateScaleControls
    // hides or retitles this row per mode.
    m_value2Field = form.makeNumberField(MCConvertScale::kScaleToEdge2Key, tr("Short Edge:"));
    m_value2Field->setObjectName(QStringLiteral("scaleValue2TextField"));
    m_unit2Label = form.makeLabel(tr("pixels"));
    m_unit2Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_unit2Label->setObjectName(QStringLiteral("scaleValue2UnitLabel"));
    m_secondRow = rowOf(form.view(), {m_value2Field, m_unit2Label});
    row = form.addRow(tr("Short Edge:"), m_secondRow);
    m_value2Label = qobject_cast<QLabel *>(form.layout()->itemAtPosition(row, 0)->widget());
    m_value2Label->setObjectName(QStringLiteral("scaleValue2Label"));
    form.addToTabOrder(m_value2Field);
    // A stretch below the last row keeps the rows at the top when the panel is taller than the
    // form.
    form.layout()->setRowStretch(row + 1, 1);

    // Applies the stage's current mode to the captions, bindings and second row right away.
    updateScaleControls();
}

void MCConvertStageScaleViewController::updateScaleControls()
{
    const std::optional<MCScalePanelLayout> layout = MCScalePanelLayoutForMode(stage()->scaleMode());
    // A mode with no layout, or a view not built yet, leaves the controls as they are.
    if (!layout || !m_valueField)
        return;
    m_valueLabel->setText(layout->caption);
    m_unitLabel->setText(layout->unit);
    m_valueField->setAccessibleName(layout->caption.chopped(1));
    // The same field moves to another stage property; for example switching from Percentage to
    // Long Edge makes it edit the long-edge key instead of the percent key.
    binder().rebindToKey(m_valueField, layout->key);
    m_value2Label->setVisible(layout->showsSecondRow);
    m_secondRow->setVisible(layout->showsSecondRow);
    // The second field is rebound only while its row is shown; a hidden row keeps its last
    // binding.
    if (layout->showsSecondRow) {
        m_value2Label->setText(layout->secondCaption);
        m_value2Field->setAccessibleName(layout->secondCaption.chopped(1));
        binder().rebindToKey(m_value2Field, MCConvertScale::kScaleToEdge2Key);
    }
}

// ---------------------------------------------------------------- crop and scale to size

MCSidesAndAnchor MCAddSidesAndAnchorRows(MCStagePanelForm &form, const QString &label, const QString &side1Key,
                                         const QString &separator, const QString &side2Key, const QString &anchorKey)
{
    MCSidesAndAnchor controls;
    // Accessible names come from the row label without its colon, e.g. "Sides:" gives "Sides 1"
    // and "Sides 2".
    controls.side1 = form.makeNumberField(side1Key, label.chopped(1) + QStringLiteral(" 1"));
    controls.side2 = form.makeNumberField(side2Key, label.chopped(1) + QStringLiteral(" 2"));
    QLabel *between = form.makeLabel(separator);
    between->setAlignment(Qt::AlignCenter);
    form.addRow(label, rowOf(form.view(), {controls.side1, between, controls.side2}));
    form.addToTabOrder(controls.side1);
    form.addToTabOrder(controls.side2);

    controls.positionControl = new MCPositionControl(form.view());
    controls.positionControl->setObjectName(QStringLiteral("positionControl"));
    // Fixed to its size hint so the row layout cannot stretch or squeeze the picker.
    controls.positionControl->setFixedSize(controls.positionControl->sizeHint());
    // The picker's mask is the stage's anchor: a click is one undo step through the stage's
    // setter, and an undo, reset or preset moves the picker.
    form.binder().bind(controls.positionControl, "positionMask", anchorKey);
    const int row = form.addRow(QCoreApplication::translate("MCSidesAndAnchor", "Anchor:"),
                                rowOf(form.view(), {controls.positionControl}));
    form.addToTabOrder(controls.positionControl);
    // The anchor caption is aligned to the top of the taller picker; the item is checked because
    // itemAtPosition may answer null.
    if (QLayoutItem *item = form.layout()->itemAtPosition(row, 0))
        item->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return controls;
}

void MCConvertStageCropViewController::buildView(MCStagePanelForm &form)
{
    // The popup stores 0 or 1 in the crop method key.
    form.addPopupRow(tr("Ratio:"), MCConvertCrop::kCropMethodKey,
                     {{tr("Turn with the Photo"), quint64(0)}, {tr("Width to Height"), quint64(1)}});
    m_controls = MCAddSidesAndAnchorRows(form, tr("Sides:"), MCConvertCrop::kCropSide1Key, QStringLiteral(":"),
                                         MCConvertCrop::kCropSide2Key, MCConvertCrop::kAnchorKey);
    m_controls.side1->setObjectName(QStringLiteral("cropSide1TextField"));
    m_controls.side2->setObjectName(QStringLiteral("cropSide2TextField"));
}

double MCConvertStageScaleToSizeViewController::preferredHeight()
{
    view();
    return MCScaleToSizePanelPreferredHeight(stage()->scaleToSizeBehavior());
}

void MCConvertStageScaleToSizeViewController::buildView(MCStagePanelForm &form)
{
    form.addPopupRow(tr("Box:"), MCConvertScaleToSize::kScaleToSizeMethodKey,
                     {{tr("Turn with the Photo"), quint64(0)}, {tr("Width by Height"), quint64(1)}});
    form.addPopupRow(tr("Behavior:"), MCConvertScaleToSize::kScaleToSizeBehaviorKey,
                     {{tr("Fit and Pad with Color"), quint64(0)},
                      {tr("Fill and Cut the Overflow"), quint64(1)},
                      {tr("Fit Only"), quint64(2)}});
    m_controls = MCAddSidesAndAnchorRows(form, tr("Size:"), MCConvertScaleToSize::kSide1Key,
                                         QStringLiteral("\u00d7"), MCConvertScaleToSize::kSide2Key,
                                         MCConvertScaleToSize::kAnchorKey);
    m_controls.side1->setObjectName(QStringLiteral("side1TextField"));
    m_controls.side2->setObjectName(QStringLiteral("side2TextField"));

    m_fillColorWell = form.addColorRow(tr("Fill Color:"), MCConvertScaleToSize::kFillColorKey);
    m_fillColorWell->setObjectName(QStringLiteral("fillColorWell"));
    // addColorRow has just added the last row, so rowCount() - 1 is the fill colour row.
    const int row = form.layout()->rowCount() - 1;
    m_fillColorLabel = qobject_cast<QLabel *>(form.layout()->itemAtPosition(row, 0)->widget());
    m_fillColorLabel->setObjectName(QStringLiteral("fillColorLabel"));
    form.layout()->setRowStretch(row + 1, 1);
    // The fill colour only means something while the behaviour pads the box.
    const auto showsFill = std::make_shared<MCEqualsTransformer>(0);
    for (QWidget *control : {static_cast<QWidget *>(m_fillColorLabel.data()), static_cast<QWidget *>(m_fillColorWell.data())})
        binder().bind(control, "visible", MCConvertScaleToSize::kScaleToSizeBehaviorKey,
                      {.transformer = showsFill, .readOnly = true});
}

// ---------------------------------------------------------------- resolution

MCConvertStageResolutionViewController::~MCConvertStageResolutionViewController() { delete m_menu; }

void MCConvertStageResolutionViewController::buildView(MCStagePanelForm &form)
{
    m_field = new MCDarkTextFieldWithMenuCell(form.view());
    m_field->setObjectName(QStringLiteral("resolutionTextField"));
    m_field->setAccessibleName(tr("Resolution"));
    m_field->setFont(MCControlFont(MCControlSize::Small));
    m_field->setFixedSize(MCStagePanelForm::kFieldWidth + 14, MCStagePanelForm::kRowHeight);
    // An emptied field keeps the resolution; typed values outside 1 to 65535 are refused.
    binder().bindNumberText(m_field, MCConvertResolution::kResolutionDPIKey, {.emptyKeepsValue = true});

    // The menu has no parent, so it is not deleted with the view; the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("resolutionMenu"));
    // Each item keeps its DPI as data, read back in menuNeedsUpdate; choosing one calls the
    // stage's setter directly.
    for (const quint64 dpi : MCResolutionMenuValues()) {
        QAction *item = m_menu->addAction(QString::number(dpi));
        item->setData(dpi);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, dpi] { stage()->setResolutionDPI(dpi); });
    }
    // Check marks are recomputed each time the menu opens, so they follow typed values, undo and
    // presets.
    connect(m_menu, &QMenu::aboutToShow, this, &MCConvertStageResolutionViewController::menuNeedsUpdate);
    m_field->setMenu(m_menu);

    QLabel *unit = form.makeLabel(tr("pixels per inch"));
    unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form.addRow(tr("Resolution:"), rowOf(form.view(), {m_field, unit}));
    form.addToTabOrder(m_field);
}

void MCConvertStageResolutionViewController::menuNeedsUpdate()
{
    if (!m_menu)
        return;
    const QList<QAction *> items = m_menu->actions();
    QList<quint64> tags;
    for (const QAction *item : items)
        tags.append(item->data().toULongLong());
    // The tags are collected in menu order, and the answer is applied to the items by the same
    // positions; each item's check is the bool for its own tag against the current DPI.
    const QList<bool> checks = MCResolutionMenuCheckStates(tags, stage()->resolutionDPI());
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setChecked(checks[i]);
}

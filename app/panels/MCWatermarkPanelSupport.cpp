/*
 * Shared pieces for the watermark panels. A disclosure stack holds a head form followed by folding
 * groups whose folded state lives in stage keys, and row builders cover number fields with unit
 * popups, angles, colours and opacity. On top of these sit the position, shadow, tile and opacity
 * groups. MCDisclosureStackLayoutFor holds the pure arithmetic, MCDisclosureStack::layout collects
 * its inputs from the stage and the widgets, and place applies the result. place has to run again
 * whenever a group folds or its contents change height. Groups are stacked in the order addGroup
 * is called, and the first one gets a shorter title row.
 */
#include "app/panels/MCWatermarkPanelSupport.h"

#include "app/panels/MCPositionControl.h"
#include "app/panels/MCRotationControl.h"
#include "app/panels/MCStagePanelForm.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTextFieldCell.h"
#include "app/stages/MCTiledWatermarkStage.h"
#include "platform/core/MCValueTransformer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

// ---------------------------------------------------------------- the stack

namespace {

// The first group's title row is two points shorter than the others.
constexpr double kFirstTitleHeight = 21.0;
constexpr double kTitleHeight = 23.0;
// The whole height of a folded group, title included.
constexpr double kFoldedHeight = 23.0;
// What a folded group adds to the preferred height beyond a title row.
constexpr double kFoldedPart = 2.0;

} // namespace

// Example: a head of 100, then groups open with 80, folded, and open with 40. Preferred starts at
// 100 + 4 + 21 = 125, then becomes 205, 230 (2 + 23) and 293 (40 + 23). The heights are 101, 23
// and 63, with tops at headTop + 100, + 201 and + 224. Without a head, preferred starts at 25.
MCDisclosureStackLayout MCDisclosureStackLayoutFor(std::optional<double> headHeight,
                                                   const QList<MCDisclosureGroupState> &groups)
{
    MCDisclosureStackLayout layout;
    double y = layout.headTop + headHeight.value_or(0.0);
    // The first group's title is counted here, so the loop adds only its container height.
    layout.preferredHeight = headHeight ? *headHeight + 4.0 + kFirstTitleHeight : 25.0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const MCDisclosureGroupState &group = groups[i];
        const double title = i == 0 ? kFirstTitleHeight : kTitleHeight;
        const double height = group.collapsed ? kFoldedHeight : group.containerHeight + title;
        layout.groupTops.append(y);
        layout.groupHeights.append(height);
        y += height;
        layout.preferredHeight += (group.collapsed ? kFoldedPart : group.containerHeight) + (i > 0 ? kTitleHeight : 0.0);
    }
    return layout;
}

MCDisclosureGroupView::MCDisclosureGroupView(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_button(new MCDarkDisclosureButtonCell(this))
    , m_title(new QLabel(title, this))
    , m_container(new QWidget(this))
{
    // The button is checked while the group is open; addGroup binds this state to the stage's
    // negated folded key.
    m_button->setCheckable(true);
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->setAccessibleName(tr("Show %1").arg(title));
    m_button->setToolTip(tr("Shows or hides the %1 settings").arg(title.toLower()));
    QFont bold = MCControlFont(MCControlSize::Small);
    bold.setBold(true);
    m_title->setFont(bold);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.85));
    m_title->setPalette(palette);
    // The title's buddy is the button, so the title label moves focus to the button.
    m_title->setBuddy(m_button);
}

double MCDisclosureGroupView::containerHeight() const
{
    const QLayout *layout = m_container->layout();
    // The layout's size hint gives the content's wanted height; a container without a layout
    // reports its current height.
    return layout ? double(layout->sizeHint().height()) : double(m_container->height());
}

void MCDisclosureGroupView::setCollapsed(bool collapsed, double titleHeight)
{
    m_titleHeight = titleHeight;
    m_button->setChecked(!collapsed);
    m_container->setVisible(!collapsed);
    // This re-places the children at once with the new title height; the event argument is not
    // used.
    resizeEvent(nullptr);
}

void MCDisclosureGroupView::resizeEvent(QResizeEvent *)
{
    // The title row is capped at 23 and the button is centred in it, 2 points lower: with a row of
    // 21 and a button 15 high, it sits at y = 5. The container fills everything below the title,
    // never less than zero.
    const int row = int(std::min(m_titleHeight, 23.0));
    const QSize button = m_button->sizeHint();
    m_button->setGeometry(MCStagePanelForm::kMargin, (row - button.height()) / 2 + 2, button.width(), button.height());
    const int titleX = m_button->geometry().right() + 5;
    m_title->setGeometry(titleX, 2, std::max(0, width() - titleX - MCStagePanelForm::kMargin), row - 2);
    m_container->setGeometry(0, int(m_titleHeight), width(), std::max(0, height() - int(m_titleHeight)));
}

MCDisclosureStack::MCDisclosureStack(QWidget *view, MCStagePanelBinder &binder)
    : m_view(view)
    , m_binder(binder)
{
}

// The head is made on the first call, and later calls return the same form.
MCStagePanelForm &MCDisclosureStack::head()
{
    if (!m_headForm) {
        m_head = new QWidget(m_view);
        m_head->setObjectName(QStringLiteral("headGroupView"));
        m_headForm = std::make_shared<MCStagePanelForm>(m_head, m_binder);
    }
    return *m_headForm;
}

// The form is held by a shared_ptr, so the reference returned here stays valid when m_groups
// grows.
MCStagePanelForm &MCDisclosureStack::addGroup(const QString &title, const QString &collapsedKey,
                                              const QString &objectName)
{
    Group group;
    group.view = new MCDisclosureGroupView(title, m_view);
    group.view->setObjectName(objectName);
    group.collapsedKey = collapsedKey;
    group.form = std::make_shared<MCStagePanelForm>(group.view->containerView(), m_binder);
    // The button folds the group: on while it is open.
    MCBindingOptions negated;
    negated.transformer = MCValueTransformer::valueTransformerForName(kMCNegateBooleanTransformerName);
    // With negation, a folded key of true shows the button unchecked, and checking the button
    // writes false.
    m_binder.bind(group.view->disclosureButton(), "checked", collapsedKey, negated);
    m_groups.append(group);
    return *m_groups.last().form;
}

bool MCDisclosureStack::isCollapsed(const Group &group) const
{
    const std::shared_ptr<MCConvertStage> &stage = m_binder.stage();
    // Without a stage, every group counts as open.
    return stage && stage->valueForKey(group.collapsedKey).toBool();
}

MCDisclosureStackLayout MCDisclosureStack::layout() const
{
    QList<MCDisclosureGroupState> states;
    for (const Group &group : m_groups)
        states.append({isCollapsed(group), group.view->containerHeight()});
    std::optional<double> headHeight;
    // A head without a layout counts as absent, which gives the headless starting height of 25.
    if (m_head && m_head->layout())
        headHeight = double(m_head->layout()->sizeHint().height());
    return MCDisclosureStackLayoutFor(headHeight, states);
}

void MCDisclosureStack::place()
{
    // Each group gets its folded state and title height before its geometry, so its children are
    // laid out for the new state.
    const MCDisclosureStackLayout stack = layout();
    const int width = m_view->width();
    if (m_head && m_head->layout())
        m_head->setGeometry(0, int(stack.headTop), width, m_head->layout()->sizeHint().height());
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        MCDisclosureGroupView *view = m_groups[i].view;
        view->setCollapsed(isCollapsed(m_groups[i]), i == 0 ? kFirstTitleHeight : kTitleHeight);
        view->setGeometry(0, int(stack.groupTops[i]), width, int(stack.groupHeights[i]));
    }
}

// ---------------------------------------------------------------- rows

QLabel *MCNewUnitLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(MCControlFont(MCControlSize::Small));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.85));
    label->setPalette(palette);
    return label;
}

MCStepperTextField *MCNewNumberField(QWidget *parent, const QString &accessibleName)
{
    auto *field = new MCStepperTextField(parent);
    // Every number field has the form's field width and row height.
    field->setFixedSize(MCStagePanelForm::kFieldWidth, MCStagePanelForm::kRowHeight);
    field->setFont(MCControlFont(MCControlSize::Small));
    field->setAccessibleName(accessibleName);
    return field;
}

namespace {

// A row widget holding controls side by side.
QWidget *newRowWidget(QWidget *parent, QHBoxLayout **layout)
{
    // The row itself takes no focus; the layout comes back through the out-parameter.
    auto *row = new QWidget(parent);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(6);
    row->setFocusPolicy(Qt::NoFocus);
    return row;
}

} // namespace

// The label without its colon is used as the accessible name. The field shows key, or keyWhenOn
// with one decimal according to switchKey, and the popup writes the value of the chosen unit to
// switchKey. The units' order fixes the order of the popup's items. Tab goes from the field to the
// popup.
MCUnitNumberRow MCAddUnitNumberRow(MCStagePanelForm &form, const QString &label, const QString &key,
                                   const QString &switchKey, const QString &keyWhenOn,
                                   const QList<std::pair<QString, QVariant>> &units, const QString &objectName)
{
    MCUnitNumberRow result;
    QHBoxLayout *layout = nullptr;
    QWidget *row = newRowWidget(form.view(), &layout);
    QString name = label;
    name.remove(QLatin1Char(':'));
    result.field = MCNewNumberField(row, name);
    result.field->setObjectName(objectName);
    MCNumberFieldOptions options;
    options.switchKey = switchKey;
    options.keyWhenOn = keyWhenOn;
    options.digits = 0;
    options.digitsWhenOn = 1;
    form.binder().bindNumberField(result.field, key, std::move(options));
    layout->addWidget(result.field);
    if (!units.isEmpty()) {
        auto *popup = new MCDarkPopupCell(row);
        popup->setControlSize(MCControlSize::Small);
        popup->setAccessibleName(QObject::tr("%1 unit").arg(name));
        popup->setFocusPolicy(Qt::StrongFocus);
        QVariantList values;
        for (const auto &[title, value] : units) {
            popup->addItem(title);
            values.append(value);
        }
        form.binder().bindPopup(popup, switchKey, values);
        result.unitPopup = popup;
        layout->addWidget(popup);
        QWidget::setTabOrder(result.field, popup);
    }
    layout->addStretch(1);
    form.addRow(label, row);
    QWidget::setTabOrder(result.field, result.unitPopup ? static_cast<QWidget *>(result.unitPopup) : result.field);
    return result;
}

// The knob and the field are bound to the same key, so turning one updates the other; the field
// wraps its value.
MCAngleRow MCAddAngleRow(MCStagePanelForm &form, const QString &label, const QString &key, const QString &objectName)
{
    MCAngleRow result;
    QHBoxLayout *layout = nullptr;
    QWidget *row = newRowWidget(form.view(), &layout);
    QString name = label;
    name.remove(QLatin1Char(':'));
    result.knob = new MCRotationControl(row);
    result.knob->setObjectName(objectName + QStringLiteral("Control"));
    result.knob->setAccessibleName(name);
    result.knob->setFixedSize(32, 32);
    form.binder().bindRotationControl(result.knob, key);
    result.field = MCNewNumberField(row, name);
    result.field->setObjectName(objectName + QStringLiteral("TextField"));
    result.field->setValueWraps(true);
    form.binder().bindNumberField(result.field, key);
    layout->addWidget(result.knob);
    layout->addWidget(result.field);
    layout->addWidget(MCNewUnitLabel(QStringLiteral("°"), row));
    layout->addStretch(1);
    form.addRow(label, row);
    QWidget::setTabOrder(result.knob, result.field);
    return result;
}

MCDarkColorWell *MCAddColorRow(MCStagePanelForm &form, const QString &label, const QString &key,
                               const QString &objectName)
{
    // The well is 44 wide, a row high, and stores its colour in key.
    auto *well = new MCDarkColorWell(form.view());
    well->setObjectName(objectName);
    well->setFixedSize(44, MCStagePanelForm::kRowHeight);
    well->setFocusPolicy(Qt::StrongFocus);
    QString name = label;
    name.remove(QLatin1Char(':'));
    well->setAccessibleName(name);
    form.addRow(label, well, false);
    form.binder().bind(well, "color", key);
    return well;
}

void MCAddOpacityRow(MCStagePanelForm &form, const QString &key)
{
    // Shown with a scale of 100 and no decimals, in the form's number row with a slider.
    MCNumberFieldOptions percent;
    percent.scale = 100.0;
    percent.digits = 0;
    const MCStagePanelForm::NumberRow row = form.addNumberRow(QObject::tr("Opacity:"), key, percent);
    row.slider->setObjectName(QStringLiteral("opacitySlider"));
    row.field->setObjectName(QStringLiteral("opacityTextField"));
    row.field->setAccessibleName(QObject::tr("Opacity"));
    row.slider->setAccessibleName(QObject::tr("Opacity"));
}

MCStepperTextField *MCAddNumberFieldRow(MCStagePanelForm &form, const QString &label, const QString &key,
                                        const QString &objectName, bool withSlider)
{
    QString name = label;
    name.remove(QLatin1Char(':'));
    // With a slider the form's number row is used; without one, a bare field gets its own row.
    if (withSlider) {
        const MCStagePanelForm::NumberRow row = form.addNumberRow(label, key);
        row.field->setObjectName(objectName);
        row.field->setAccessibleName(name);
        row.slider->setAccessibleName(name);
        return row.field;
    }
    MCStepperTextField *field = MCNewNumberField(form.view(), name);
    field->setObjectName(objectName);
    form.binder().bindNumberField(field, key);
    form.addRow(label, field, false);
    return field;
}

// ---------------------------------------------------------------- shared groups

namespace {

QList<std::pair<QString, QVariant>> offsetUnits()
{
    // false is pixels and true is percent, matching the offset keys that say whether an offset is
    // in percent.
    return {{QObject::tr("pixels"), false}, {QObject::tr("%"), true}};
}

} // namespace

MCWatermarkPositionGroup MCAddPositionGroup(MCDisclosureStack &stack, const MCWatermarkPositionKeys &keys,
                                            const QString &collapsedKey)
{
    MCWatermarkPositionGroup group;
    // The group holds the anchor control bound to the position mask, two offset rows with unit
    // popups, and the rotation row.
    MCStagePanelForm &position = stack.addGroup(QObject::tr("Position"), collapsedKey, QStringLiteral("positionGroupView"));
    group.positionControl = new MCPositionControl(position.view());
    group.positionControl->setObjectName(QStringLiteral("positionControl"));
    group.positionControl->setFixedSize(78, 78);
    position.addRow(QObject::tr("Anchor:"), group.positionControl, false);
    position.binder().bind(group.positionControl, "positionMask", keys.positionMask);
    MCAddUnitNumberRow(position, QObject::tr("Offset X:"), keys.offsetXInPixels, keys.offsetXCalculatesInPercent,
                       keys.offsetXInPercent, offsetUnits(), keys.objectPrefix + QStringLiteral("OffsetXTextField"));
    MCAddUnitNumberRow(position, QObject::tr("Offset Y:"), keys.offsetYInPixels, keys.offsetYCalculatesInPercent,
                       keys.offsetYInPercent, offsetUnits(), keys.objectPrefix + QStringLiteral("OffsetYTextField"));
    group.rotation = MCAddAngleRow(position, QObject::tr("Rotation:"), keys.rotation, keys.rotationName);
    return group;
}

MCAngleRow MCAddShadowGroup(MCDisclosureStack &stack)
{
    using Stage = MCTiledWatermarkStage;
    MCStagePanelForm &shadow =
        stack.addGroup(QObject::tr("Shadow"), Stage::kCollapsedShadowGroupKey, QStringLiteral("shadowGroupView"));
    shadow.addCheckBox(QObject::tr("Draw a shadow"), Stage::kHasShadowKey);
    MCAddColorRow(shadow, QObject::tr("Colour:"), Stage::kShadowColorKey, QStringLiteral("shadowColorWell"));
    MCAddNumberFieldRow(shadow, QObject::tr("Distance:"), Stage::kShadowDistanceKey,
                        QStringLiteral("shadowDistanceTextField"), false);
    MCAddNumberFieldRow(shadow, QObject::tr("Blur:"), Stage::kShadowBlurKey, QStringLiteral("shadowBlurTextField"), true);
    const MCAngleRow angle =
        MCAddAngleRow(shadow, QObject::tr("Angle:"), Stage::kShadowAngleKey, QStringLiteral("shadowRotation"));
    // Only the knob follows kHasShadowKey; the binding is read-only, so the knob never writes the
    // key.
    shadow.binder().bind(angle.knob, "enabled", Stage::kHasShadowKey, {.readOnly = true});
    return angle;
}

void MCAddTileGroup(MCDisclosureStack &stack)
{
    using Stage = MCTiledWatermarkStage;
    // Uses the tiling stage's own keys: a repeat switch and the spacing between tiles, in pixels
    // or percent.
    MCStagePanelForm &tile = stack.addGroup(QObject::tr("Tile"), Stage::kCollapsedTileGroupKey, QStringLiteral("tileGroupView"));
    tile.addCheckBox(QObject::tr("Repeat over the photo"), Stage::kTilesKey);
    MCAddUnitNumberRow(tile, QObject::tr("Space X:"), Stage::kTileOffsetXInPixelsKey,
                       Stage::kTileOffsetXCalculatesInPercentKey, Stage::kTileOffsetXInPercentKey, offsetUnits(),
                       QStringLiteral("tileOffsetXTextField"));
    MCAddUnitNumberRow(tile, QObject::tr("Space Y:"), Stage::kTileOffsetYInPixelsKey,
                       Stage::kTileOffsetYCalculatesInPercentKey, Stage::kTileOffsetYInPercentKey, offsetUnits(),
                       QStringLiteral("tileOffsetYTextField"));
}

void MCAddOpacityGroup(MCDisclosureStack &stack, const QString &opacityKey, const QString &collapsedKey)
{
    // The group contains just the opacity row, on the caller's keys.
    MCStagePanelForm &opacity = stack.addGroup(QObject::tr("Opacity"), collapsedKey, QStringLiteral("opacityGroupView"));
    MCAddOpacityRow(opacity, opacityKey);
}

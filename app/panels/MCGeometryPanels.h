#pragma once

// The geometry panels: Trim and Add Border (four sides, each in pixels or in percent), Scale
// (six modes over two rows), Crop and Scale to Size (two sides and an anchor), and Change
// Resolution (a number with a menu of common values).
//
// Every field is bound through the panel's binder, which takes its limits, step and digits from
// the stage's declaration and makes a press on its arrows one undo step. A field that shows one
// of two properties (pixels or percent, one per scale mode) is bound again whenever the
// selecting property changes: typing in progress is dropped and the field takes the other
// property's limits, digits and step.
#include "app/panels/MCStageViewController.h"
#include "app/stages/MCConvertBorder.h"
#include "app/stages/MCConvertCrop.h"
#include "app/stages/MCConvertResolution.h"
#include "app/stages/MCConvertScale.h"
#include "app/stages/MCConvertTrim.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <array>
#include <vector>

class MCDarkColorWell;
class MCDarkTextFieldWithMenuCell;
class MCPositionControl;
class MCStepperTextField;
class QLabel;
class QMenu;

// ---------------------------------------------------------------- four sides

// The keys of a four-side stage, sides in the order left, right, top, bottom.
struct MCFourSideKeys
{
    QString unitKey; // the flag: true for percent
    std::array<QString, 4> pixelKeys;
    std::array<QString, 4> percentKeys;
};

// The four side fields of Trim and Add Border. Each follows the unit flag: a change of it
// (the unit pop-up, an undo, a reset) drops typing in progress and binds the field to the other
// set, with that set's limits, digits and step; the other set keeps its values.
class MCFourSideFields
{
public:
    // The unit pop-up and the two rows of side fields, named `prefix` + "LeftTextField" and so on.
    void build(MCStagePanelForm &form, const MCFourSideKeys &keys, const QString &prefix);
    MCStepperTextField *field(qsizetype side) const;

private:
    std::array<QPointer<MCStepperTextField>, 4> m_fields;
};

template <class StageClass>
class MCConvertStageFourSidePanel : public MCConvertStagePanel<StageClass>
{
public:
    MCConvertStageFourSidePanel(std::shared_ptr<StageClass> stage, const MCFourSideKeys &keys)
        : MCConvertStagePanel<StageClass>(std::move(stage))
        , m_keys(keys)
    {
    }

    // The field of a side (0 left, 1 right, 2 top, 3 bottom), loading the view.
    MCStepperTextField *sideTextField(qsizetype side) { return (this->view(), m_sides.field(side)); }

protected:
    void buildSides(MCStagePanelForm &form, const QString &prefix) { m_sides.build(form, m_keys, prefix); }

private:
    MCFourSideKeys m_keys;
    MCFourSideFields m_sides;
};

class MCConvertStageTrimViewController : public MCConvertStageFourSidePanel<MCConvertTrim>
{
    Q_OBJECT
public:
    explicit MCConvertStageTrimViewController(std::shared_ptr<MCConvertTrim> stage);
    static const MCFourSideKeys &keys();

protected:
    void buildView(MCStagePanelForm &form) override;
};

class MCConvertStageAddBorderViewController : public MCConvertStageFourSidePanel<MCConvertAddBorder>
{
    Q_OBJECT
public:
    explicit MCConvertStageAddBorderViewController(std::shared_ptr<MCConvertAddBorder> stage);
    static const MCFourSideKeys &keys();

protected:
    void buildView(MCStagePanelForm &form) override;
};

// ---------------------------------------------------------------- scale

class MCConvertStageScaleViewController : public MCConvertStagePanel<MCConvertScale>
{
    Q_OBJECT
public:
    explicit MCConvertStageScaleViewController(std::shared_ptr<MCConvertScale> stage);

    // 92 points with two rows (modes 4 and 5), otherwise 67.
    double preferredHeight() override;
    // Applies the stage's mode: captions, the first field's property, the second row.
    void updateScaleControls();

    QLabel *scaleValueLabel() { return (view(), m_valueLabel.data()); }
    MCStepperTextField *scaleValueTextField() { return (view(), m_valueField.data()); }
    QLabel *scaleValueUnitLabel() { return (view(), m_unitLabel.data()); }
    QLabel *scaleValue2Label() { return (view(), m_value2Label.data()); }
    MCStepperTextField *scaleValue2TextField() { return (view(), m_value2Field.data()); }
    QLabel *scaleValue2UnitLabel() { return (view(), m_unit2Label.data()); }

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    QPointer<QLabel> m_valueLabel, m_unitLabel, m_value2Label, m_unit2Label;
    QPointer<MCStepperTextField> m_valueField, m_value2Field;
    QPointer<QWidget> m_secondRow;
    MCObservation m_observation;
};

// ---------------------------------------------------------------- crop and scale to size

// The two side fields ("3 : 2", "2048 × 1536") and the anchor picker of Crop and Scale to Size.
struct MCSidesAndAnchor
{
    MCStepperTextField *side1 = nullptr;
    MCStepperTextField *side2 = nullptr;
    MCPositionControl *positionControl = nullptr;
};
MCSidesAndAnchor MCAddSidesAndAnchorRows(MCStagePanelForm &form, const QString &label, const QString &side1Key,
                                         const QString &separator, const QString &side2Key,
                                         const QString &anchorKey);

class MCConvertStageCropViewController : public MCConvertStagePanel<MCConvertCrop>
{
    Q_OBJECT
public:
    using MCConvertStagePanel::MCConvertStagePanel;

    MCPositionControl *positionControl() { return (view(), m_controls.positionControl); }
    MCStepperTextField *cropSide1TextField() { return (view(), m_controls.side1); }
    MCStepperTextField *cropSide2TextField() { return (view(), m_controls.side2); }

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    MCSidesAndAnchor m_controls;
};

class MCConvertStageScaleToSizeViewController : public MCConvertStagePanel<MCConvertScaleToSize>
{
    Q_OBJECT
public:
    using MCConvertStagePanel::MCConvertStagePanel;

    // 212 points while the behaviour pads with the fill colour (0), otherwise 182.
    double preferredHeight() override;

    MCPositionControl *positionControl() { return (view(), m_controls.positionControl); }
    MCStepperTextField *side1TextField() { return (view(), m_controls.side1); }
    MCStepperTextField *side2TextField() { return (view(), m_controls.side2); }
    QLabel *fillColorLabel() { return (view(), m_fillColorLabel.data()); }
    MCDarkColorWell *fillColorWell() { return (view(), m_fillColorWell.data()); }

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    MCSidesAndAnchor m_controls;
    QPointer<QLabel> m_fillColorLabel;
    QPointer<MCDarkColorWell> m_fillColorWell;
};

// ---------------------------------------------------------------- resolution

class MCConvertStageResolutionViewController : public MCConvertStagePanel<MCConvertResolution>
{
    Q_OBJECT
public:
    using MCConvertStagePanel::MCConvertStagePanel;
    ~MCConvertStageResolutionViewController() override;

    MCDarkTextFieldWithMenuCell *resolutionTextField() { return (view(), m_field.data()); }
    // The field's menu of common values; each item's data is its resolution.
    QMenu *resolutionMenu() { return (view(), m_menu.data()); }
    // Checks the items whose value is the stage's resolution (done each time the menu opens).
    void menuNeedsUpdate();

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    QPointer<MCDarkTextFieldWithMenuCell> m_field;
    QPointer<QMenu> m_menu;
};

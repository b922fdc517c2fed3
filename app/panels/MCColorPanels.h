#pragma once

// The colour panels: the three colour-profile panels (Convert to Profile, Assign Profile, Proof
// with Profile), a pop-up of the profiles the stage offers kept in step with the stage's chosen
// profile, and the two colour-alpha panels (Color to Alpha, Alpha to Color), a colour well and a
// slider and field for each of red, green and blue, the well and the components following each
// other both ways.
#include "app/panels/MCSliderPanels.h"
#include "app/panels/MCStageViewController.h"
#include "app/stages/MCConvertAlpha.h"
#include "app/stages/MCConvertColorProfile.h"

#include <QPointer>

#include <type_traits>
#include <vector>

class MCDarkColorWell;
class QComboBox;

// ---------------------------------------------------------------- colour profiles

// The pop-up of a colour-profile stage: an item per profile the stage offers (titled with its
// name, carrying its file), the stage's profile selected. Rebuilt whenever the stage announces a
// new profile or name (undo, a preset, a new output colour model that changes the list); a pick
// writes the item's file into the stage through its undoable setter.
class MCColorProfilePopup : public QObject
{
    Q_OBJECT
public:
    MCColorProfilePopup(std::shared_ptr<MCColorProfileStage> stage, QObject *parent);

    QComboBox *popup() const { return m_popup; }
    // Makes the pop-up and fills it.
    QComboBox *build(QWidget *parent);
    // Fills the pop-up from the stage's list and selects the stage's profile (or the first).
    void updateColorProfilePopup();
    // The pop-up's action: the selected item's profile goes into the stage.
    void colorProfileDidChange();

private:
    std::shared_ptr<MCColorProfileStage> m_stage;
    QPointer<QComboBox> m_popup;
    bool m_skipsUpdate = false;
    std::vector<MCObservation> m_observations;
};

template <class StageClass>
class MCConvertStageColorProfilePanel : public MCConvertStagePanel<StageClass>
{
public:
    explicit MCConvertStageColorProfilePanel(std::shared_ptr<StageClass> stage)
        : MCConvertStagePanel<StageClass>(stage)
        , m_profiles(new MCColorProfilePopup(stage, this))
    {
    }

    QComboBox *colorProfilePopup() { return (this->view(), m_profiles->popup()); }
    void updateColorProfilePopup() { m_profiles->updateColorProfilePopup(); }

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    MCColorProfilePopup *m_profiles;
};

class MCConvertStageColorProfileViewController : public MCConvertStageColorProfilePanel<MCConvertColorProfile>
{
    Q_OBJECT
public:
    using MCConvertStageColorProfilePanel::MCConvertStageColorProfilePanel;
};

class MCConvertStageAssignProfileViewController : public MCConvertStageColorProfilePanel<MCConvertAssignProfile>
{
    Q_OBJECT
public:
    using MCConvertStageColorProfilePanel::MCConvertStageColorProfilePanel;
};

class MCConvertStageProofProfileViewController : public MCConvertStageColorProfilePanel<MCConvertProofProfile>
{
    Q_OBJECT
public:
    using MCConvertStageColorProfilePanel::MCConvertStageColorProfilePanel;
};

// The rows of a colour-profile panel: the pop-up, and for stages with a rendering intent the
// intent and the black-point compensation.
void MCBuildColorProfileRows(MCStagePanelForm &form, MCColorProfilePopup &profiles, bool hasIntent);

template <class StageClass>
void MCConvertStageColorProfilePanel<StageClass>::buildView(MCStagePanelForm &form)
{
    MCBuildColorProfileRows(form, *m_profiles, std::is_base_of_v<MCColorProfileIntentStage, StageClass>);
}

// ---------------------------------------------------------------- colour to alpha, alpha to colour

// The colour well of a colour-alpha stage: shows the stage's red, green and blue, opaque, after
// every change of them; a colour picked in it sets the three components (each through its
// undoable setter) and comes back opaque.
class MCAlphaColorWell : public QObject
{
    Q_OBJECT
public:
    MCAlphaColorWell(std::shared_ptr<MCAlphaColorStage> stage, QObject *parent);

    MCDarkColorWell *colorWell() const { return m_well; }
    MCDarkColorWell *build(QWidget *parent);
    // The well's action.
    void colorDidChange();
    // Shows the stage's colour.
    void updateColorWell();

private:
    std::shared_ptr<MCAlphaColorStage> m_stage;
    QPointer<MCDarkColorWell> m_well;
    bool m_skipsUpdate = false;
    std::vector<MCObservation> m_observations;
};

template <class StageClass>
class MCConvertStageAlphaColorPanel : public MCConvertStagePanel<StageClass>
{
public:
    explicit MCConvertStageAlphaColorPanel(std::shared_ptr<StageClass> stage)
        : MCConvertStagePanel<StageClass>(stage)
        , m_well(new MCAlphaColorWell(stage, this))
    {
    }

    MCDarkColorWell *colorWell() { return (this->view(), m_well->colorWell()); }
    // The slider of a tag (0 red, 1 green, 2 blue) and the field of a key.
    MCSlider *sliderWithTag(qsizetype tag) { return (this->view(), m_rows.sliderWithTag(tag)); }
    MCStepperTextField *textField(const QString &key) { return (this->view(), m_rows.textField(key)); }

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    MCAlphaColorWell *m_well;
    MCSliderPanelRows m_rows;
};

class MCConvertStageColorToAlphaViewController : public MCConvertStageAlphaColorPanel<MCConvertColorToAlpha>
{
    Q_OBJECT
public:
    using MCConvertStageAlphaColorPanel::MCConvertStageAlphaColorPanel;
};

class MCConvertStageAlphaToColorViewController : public MCConvertStageAlphaColorPanel<MCConvertAlphaToColor>
{
    Q_OBJECT
public:
    using MCConvertStageAlphaColorPanel::MCConvertStageAlphaColorPanel;
};

// The rows of a colour-alpha panel: the well, then a slider and field per component (tags 0
// red, 1 green, 2 blue).
void MCBuildAlphaColorRows(MCStagePanelForm &form, MCAlphaColorWell &well, MCSliderPanelRows &rows);

template <class StageClass>
void MCConvertStageAlphaColorPanel<StageClass>::buildView(MCStagePanelForm &form)
{
    MCBuildAlphaColorRows(form, *m_well, m_rows);
}

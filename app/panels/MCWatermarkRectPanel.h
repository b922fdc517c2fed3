#pragma once

// The editor of the Watermark Rectangle stage: the rectangle's length and thickness, each a
// fixed size or a share of a side of the photo, and its fill; then the folding groups position,
// stroke, rounded corners and opacity.
#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStageViewController.h"
#include "app/panels/MCWatermarkPanelSupport.h"
#include "app/stages/MCConvertWatermarkRect.h"

#include <QPointer>



class MCConvertStageWatermarkRectViewController : public MCConvertStagePanel<MCConvertWatermarkRect>
{
    Q_OBJECT
public:
    using MCConvertStagePanel::MCConvertStagePanel;

    double preferredHeight() override;
    void layoutControls() override;

    MCDisclosureStack *stack() const { return m_stack.get(); }
    MCPositionControl *positionControl() const { return m_positionControl; }

protected:
    void buildView(MCStagePanelForm &form) override;
    void viewControllerDidLoad() override;

private:
    std::unique_ptr<MCDisclosureStack> m_stack;
    QPointer<MCPositionControl> m_positionControl;
};

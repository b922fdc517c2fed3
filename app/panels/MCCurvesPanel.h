#pragma once

// The Curves panel: a channel pop-up (the master curve, red, green, blue) over one curves view
// showing the chosen channel's points in the channel's colour. A drag writes the view's points
// into the stage at every mouse event, so the previews follow, and the whole drag is one undo
// step; a change of the stage (undo, a reset, a preset, another channel) shows in the view.
#include "app/panels/MCCurvesView.h"
#include "app/panels/MCStageViewController.h"
#include "app/stages/MCConvertCurves.h"

#include <QPointer>

#include <vector>

class MCConvertStageCurvesViewController : public MCConvertStagePanel<MCConvertCurves>, public MCCurvesViewDeleate
{
    Q_OBJECT
public:
    explicit MCConvertStageCurvesViewController(std::shared_ptr<MCConvertCurves> stage);
    ~MCConvertStageCurvesViewController() override;

    MCCurvesView *curvesView() { return (view(), m_curvesView.data()); }

    // MCCurvesViewDeleate.
    void curvesViewDidUpdate(MCCurvesView *view) override;
    void curvesViewWillStartTracking(MCCurvesView *view) override;
    void curvesViewDidFinishTracking(MCCurvesView *view) override;

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    // Shows the current channel's points; with `channelChanged`, also its colour.
    void updateCurvesView(bool channelChanged);

    QPointer<MCCurvesView> m_curvesView;
    bool m_skipsUpdate = false;
    std::vector<MCObservation> m_observations;
};

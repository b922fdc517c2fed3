/*
 * Binds the Curves stage to a channel pop-up and a curves view. The view shows the control points
 * stored under the current channel's key and acts as the view's delegate, so drags write points
 * back. Notifications for any channel's points, or for the channel itself, refresh the view; its
 * colours are reset only when the channel changed. A drag opens and closes a tracking span on the
 * binder around the per-event writes, and m_skipsUpdate mutes the refresh that the panel's own
 * writes would cause.
 */
#include "app/panels/MCCurvesPanel.h"

#include "app/panels/MCStagePanelForm.h"
#include "app/panels/MCStagePanelLayouts.h"

#include <QGridLayout>
#include <QHBoxLayout>

MCConvertStageCurvesViewController::MCConvertStageCurvesViewController(std::shared_ptr<MCConvertCurves> stage)
    : MCConvertStagePanel(std::move(stage))
{
    m_observations = this->stage()->observeKeys(
        {MCConvertCurves::kPointsAKey, MCConvertCurves::kPointsRKey, MCConvertCurves::kPointsGKey,
         MCConvertCurves::kPointsBKey, MCConvertCurves::kCurrentChannelKey},
        [this](MCObservable &, const QString &key, const MCKeyValueChange &) {
            // Only the channel key counts as a channel change, which also repaints the colours.
            if (!m_skipsUpdate)
                updateCurvesView(key == MCConvertCurves::kCurrentChannelKey);
        });
}

MCConvertStageCurvesViewController::~MCConvertStageCurvesViewController()
{
    // Observations are dropped first so no notification reaches a half-destroyed panel, and then
    // the view stops calling back into it.
    m_observations.clear();
    if (m_curvesView)
        m_curvesView->setDelegate(nullptr);
}

void MCConvertStageCurvesViewController::buildView(MCStagePanelForm &form)
{
    form.addPopupRow(tr("Channel:"), MCConvertCurves::kCurrentChannelKey,
                     {{tr("RGB"), quint64(0)}, {tr("Red"), quint64(1)}, {tr("Green"), quint64(2)}, {tr("Blue"), quint64(3)}})
        ->setObjectName(QStringLiteral("channelPopup"));
    m_curvesView = new MCCurvesView(form.view());
    m_curvesView->setObjectName(QStringLiteral("curvesView"));
    m_curvesView->setAccessibleName(tr("Curve"));
    m_curvesView->setFixedSize(m_curvesView->sizeHint());
    m_curvesView->setDelegate(this);
    // The view keeps its fixed geometry: centred under the pop-up.
    auto *row = new QWidget(form.view());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(m_curvesView);
    layout->addStretch(1);
    // Appended below the existing rows, spanning all three columns.
    const int index = form.layout()->rowCount();
    form.layout()->addWidget(row, index, 0, 1, 3);
    form.addToTabOrder(m_curvesView);
    // The first fill passes true so the colours are set as well as the points.
    updateCurvesView(true);
}

void MCConvertStageCurvesViewController::updateCurvesView(bool channelChanged)
{
    if (!m_curvesView)
        return;
    const quint64 channel = stage()->currentChannel();
    if (channelChanged) {
        m_curvesView->setForegroundColor(MCCurvesPanelForegroundColorForChannel(channel));
        m_curvesView->setBackgroundColor(Qt::black);
    }
    // A parameter that does not hold a QList<QPointF> gives a default-constructed, empty list.
    m_curvesView->setControlPoints(
        stage()->parameterValue(MCCurvesPanelPointsKeyForChannel(channel)).value<QList<QPointF>>());
}

void MCConvertStageCurvesViewController::curvesViewWillStartTracking(MCCurvesView *view)
{
    // The key is chosen from the channel current when the drag starts.
    binder().beginTracking(MCCurvesPanelPointsKeyForChannel(stage()->currentChannel()), view);
}

void MCConvertStageCurvesViewController::curvesViewDidUpdate(MCCurvesView *view)
{
    // The write notifies the observer, which is skipped because the view already shows these
    // points.
    m_skipsUpdate = true;
    stage()->setParameterValue(MCCurvesPanelPointsKeyForChannel(stage()->currentChannel()),
                            QVariant::fromValue(view->controlPoints()));
    m_skipsUpdate = false;
}

void MCConvertStageCurvesViewController::curvesViewDidFinishTracking(MCCurvesView *)
{
    binder().endTracking();
}

// The Curves panel on a real stage: the channel it shows, drags with the mouse written into the
// stage and undone one drag at a time, and what a change of the stage does to the view.
#include "app/panels/MCCurvesPanel.h"
#include "app/panels/MCStagePanelLayouts.h"
#include "tests/app/panels/StagePanelTestSupport.h"

#include <QComboBox>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

const QList<QPointF> kDiagonal = {{0, 0}, {255, 255}};

struct CurvesPanel : ConvertPanel
{
    CurvesPanel()
        : ConvertPanel(MCConvertCurves::StageID)
    {
    }
    MCConvertCurves &curves() const { return typed<MCConvertCurves>(); }
    MCCurvesView &view() const
    {
        return *static_cast<MCConvertStageCurvesViewController *>(panel.get())->curvesView();
    }
};

} // namespace

TEST(CurvesPanel, TheViewShowsTheChannelsPointsInItsColour)
{
    CurvesPanel p;
    MCConvertCurves &curves = p.curves();
    const QList<QPointF> a = {{0, 10}, {128, 140}, {255, 250}}, r = {{0, 0}, {60, 90}, {255, 255}},
                         g = {{20, 0}, {255, 235}}, b = {{0, 40}, {100, 100}, {200, 190}, {255, 255}};
    curves.setPointsA(a);
    curves.setPointsR(r);
    curves.setPointsG(g);
    curves.setPointsB(b);
    const struct
    {
        quint64 channel;
        const QList<QPointF> &points;
        QColor colour;
    } cases[] = {
        {1, r, QColor::fromHsvF(0.0f, 0.5f, 0.5f)},
        {2, g, QColor::fromHsvF(0.25f, 0.5f, 0.5f)},
        {3, b, QColor::fromHsvF(float(7.0 / 12.0), 0.5f, 0.5f)},
        {0, a, QColor::fromHsvF(0.0f, 0.0f, 0.75f)},
        {7, a, QColor::fromHsvF(0.0f, 0.0f, 0.75f)}, // any other value: the master curve, light grey
    };
    for (const auto &c : cases) {
        p.view().setControlPoints(kDiagonal);
        curves.setCurrentChannel(c.channel);
        EXPECT_EQ(p.view().controlPoints(), c.points) << c.channel;
        EXPECT_EQ(p.view().foregroundColor(), c.colour) << c.channel;
        EXPECT_EQ(p.view().backgroundColor(), QColor(Qt::black)) << c.channel;
        EXPECT_EQ(p.view().selectedPointIndex(), 0) << c.channel;
    }
    // The channel pop-up edits the stage's channel.
    auto *channels = p.control<QComboBox>(QStringLiteral("channelPopup"));
    ASSERT_TRUE(channels);
    channels->setCurrentIndex(2);
    EXPECT_EQ(curves.currentChannel(), 2u);
    EXPECT_EQ(p.view().controlPoints(), g);
    EXPECT_FALSE(p.view().accessibleName().isEmpty());
    EXPECT_NE(p.view().focusPolicy(), Qt::NoFocus);
}

TEST(CurvesPanel, DragsReachTheStageLiveAndAreUndoneOneAtATime)
{
    CurvesPanel p;
    MCConvertCurves &curves = p.curves();
    curves.setCurrentChannel(1);
    QApplication::processEvents();
    p.undo->removeAllActions();

    // The stage follows every mouse event of the drag.
    std::vector<QList<QPointF>> seen;
    MCObservation token = curves.observe(MCConvertCurves::kPointsRKey,
                                         [&](MCObservable &, const QString &, const MCKeyValueChange &) {
                                             seen.push_back(curves.pointsR());
                                         });
    dragCurve(p.view(), {100, 100}, {100, 140}); // adds the point (100, 100) on the curve and lifts it
    const QList<QPointF> first = {{0, 0}, {100, 140}, {255, 255}};
    EXPECT_EQ(curves.pointsR(), first);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], (QList<QPointF>{{0, 0}, {100, 120}, {255, 255}})); // the middle of the drag
    token.invalidate();

    dragCurve(p.view(), {100, 140}, {120, 150});
    const QList<QPointF> second = {{0, 0}, {120, 150}, {255, 255}};
    EXPECT_EQ(curves.pointsR(), second);
    dragCurve(p.view(), {255, 255}, {255, 200});
    const QList<QPointF> third = {{0, 0}, {120, 150}, {255, 200}};
    EXPECT_EQ(curves.pointsR(), third);
    // A click on a knob without a move is a whole drag that changes nothing: no step.
    dragCurve(p.view(), {120, 150}, {120, 150});
    EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());

    // The other channels are untouched.
    EXPECT_EQ(curves.pointsA(), kDiagonal);
    EXPECT_EQ(curves.pointsG(), kDiagonal);

    for (const QList<QPointF> &before : {second, first, kDiagonal}) {
        ASSERT_TRUE(p.undo->canUndo());
        p.undo->undo();
        EXPECT_EQ(curves.pointsR(), before);
        EXPECT_EQ(p.view().controlPoints(), before);
    }
    EXPECT_FALSE(p.undo->canUndo());
    p.undo->redo();
    EXPECT_EQ(p.view().controlPoints(), first);
}

TEST(CurvesPanel, AnotherChannelKeepsThePointsAndAResetStraightensTheCurve)
{
    CurvesPanel p;
    MCConvertCurves &curves = p.curves();
    curves.setCurrentChannel(2);
    dragCurve(p.view(), {60, 60}, {60, 30}); // a point added on the curve and pulled down
    const QList<QPointF> edited = {{0, 0}, {60, 30}, {255, 255}};
    EXPECT_EQ(curves.pointsG(), edited);

    // Shift locks the drag to an axis, Alt moves every point.
    dragCurve(p.view(), {60, 30}, {90, 33}, Qt::ShiftModifier);
    EXPECT_EQ(curves.pointsG(), (QList<QPointF>{{0, 0}, {90, 30}, {255, 255}}));
    dragCurve(p.view(), {90, 30}, {80, 40}, Qt::AltModifier);
    EXPECT_EQ(curves.pointsG(), (QList<QPointF>{{0, 10}, {80, 40}, {245, 255}}));

    curves.setCurrentChannel(3);
    EXPECT_EQ(p.view().controlPoints(), kDiagonal);
    curves.setCurrentChannel(2);
    EXPECT_EQ(p.view().controlPoints(), (QList<QPointF>{{0, 10}, {80, 40}, {245, 255}}));
    EXPECT_EQ(p.view().selectedPointIndex(), 0);

    p.panel->reset();
    EXPECT_EQ(p.view().controlPoints(), kDiagonal);
    EXPECT_EQ(curves.pointsG(), kDiagonal);
}

TEST(CurvesPanel, ADamagedStoredCurveIsShownMendedAndTheFirstDragStoresTheMendedPoints)
{
    CurvesPanel p;
    MCConvertCurves &curves = p.curves();
    curves.setPointsA({{300, 255}, {128, 128}, {128.5, 90}, {-10, -4}});
    EXPECT_EQ(p.view().controlPoints(), (QList<QPointF>{{0, 0}, {128, 128}, {255, 255}}));
    dragCurve(p.view(), {128, 128}, {128, 160});
    EXPECT_EQ(curves.pointsA(), (QList<QPointF>{{0, 0}, {128, 160}, {255, 255}}));
}

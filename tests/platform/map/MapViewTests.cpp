// The map widget with a recording delegate: loading on the next pass of the event loop, pins
// and their views, clicks, pin drags with their drag states, panning, zooming by wheel and
// keys, and closing.
#include "platform/map/MCMapView.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Delegate that records every callback the map makes, so each test can check what was reported and
// in what order; only draggable changes how the map behaves, through the pin views it hands out.
struct Recorder : MCMapViewDelegate
{
    // Read each time a pin view is made, so a test must set it before addPin to get a fixed pin.
    bool draggable = true;
    // Counts mapViewDidFinishLoadingMap calls; the load test expects exactly one once the map is
    // loaded.
    int loads = 0;
    std::vector<CLLocationCoordinate2D> rightClicks, doubleClicks;
    // Each drag-state change: the state before, the new one and the pin's coordinate then.
    struct Change
    {
        qint64 from, to;
        CLLocationCoordinate2D coordinate;
    };
    std::vector<Change> changes;

    std::unique_ptr<MCMapPinAnnotationView> mapViewViewForAnnotation(
        MCMapView *, const std::shared_ptr<MCMapPinAnnotation> &annotation) override
    {
        // The view keeps the annotation it was made for; the pin test checks that
        // viewForAnnotation returns this view with the same pin.
        auto view = std::make_unique<MCMapPinAnnotationView>(annotation);
        view->setDraggable(draggable);
        return view;
    }
    void mapViewUserDidRightClickAtCoordinate(MCMapView *, const CLLocationCoordinate2D &c) override
    {
        rightClicks.push_back(c);
    }
    void mapViewUserDidDoubleClickAtCoordinate(MCMapView *, const CLLocationCoordinate2D &c) override
    {
        doubleClicks.push_back(c);
    }
    void mapViewAnnotationViewWillChangeDragState(MCMapView *, MCMapPinAnnotationView *view, qint64 state) override
    {
        // The view's own dragState() and the pin's coordinate are read when the callback runs, so
        // from is the old state and coordinate the pin's place at that moment; the drag test finds
        // the dropped place in the third entry this way.
        changes.push_back({view->dragState(), state, view->annotation()->coordinate()});
    }
    void mapViewDidFinishLoadingMap(MCMapView *) override { ++loads; }
};

// Builds the event Qt would deliver for one button: a move reports no button but keeps it held, a
// release reports the button with none held, and a press or double click reports it both ways.
void sendMouse(QWidget &widget, QEvent::Type type, QPointF point, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButton eventButton = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, point, widget.mapToGlobal(point), eventButton, buttons, {});
    QApplication::sendEvent(&widget, &event);
}

// Sends a vertical turn of 120 angle units per notch, Qt's unit for one standard notch, negative
// notches turning the other way; the result tells whether the map accepted the event, since an
// ignored wheel event goes on to the parent widget.
bool sendWheel(QWidget &widget, QPointF point, int notches, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent event(point, widget.mapToGlobal(point), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

// Only a press is sent, with no modifiers and no release.
void sendKey(QWidget &widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, {});
    QApplication::sendEvent(&widget, &event);
}

class MapViewTest : public testing::Test
{
protected:
    // Each fixture test starts from a shown 300 by 200 map, waited on until loaded, then set to
    // type 0 centred on 48.85, 2.35 at zoom 5 with scroll-to-zoom on.
    void SetUp() override
    {
        map = std::make_unique<MCMapView>(QRect(0, 0, 300, 200));
        map->setDelegate(&recorder);
        map->show();
        // A fatal failure in SetUp keeps the test body from running on a map that never loaded.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return map->isLoaded(); }));
        map->initMapType(0, CLLocationCoordinate2DMake(48.85, 2.35), 5, true);
    }
    // A pin at the centre of the view: its tip at (150, 100).
    std::shared_ptr<MCMapPinAnnotation> addPin()
    {
        auto pin = std::make_shared<MCMapPinAnnotation>(CLLocationCoordinate2DMake(48.85, 2.35));
        map->addAnnotation(pin);
        return pin;
    }

    Recorder recorder;
    std::unique_ptr<MCMapView> map;
};

} // namespace

TEST(MCMapView, LoadsOnTheNextPassAndTellsItsDelegateOnce)
{
    // Not the fixture: this test needs a map that is neither shown nor loaded yet.
    Recorder recorder;
    MCMapView map(QRect(0, 0, 200, 100));
    map.setDelegate(&recorder);
    // Before loading: pins and the centre may be set, nothing is told.
    auto pin = std::make_shared<MCMapPinAnnotation>(CLLocationCoordinate2DMake(10, 20));
    map.addAnnotation(pin);
    EXPECT_FALSE(map.isLoaded());
    EXPECT_EQ(recorder.loads, 0);
    // Loading only happens once the event loop runs.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return map.isLoaded(); }));
    // One more pass before counting, so a second load call queued behind the first would show as
    // 2.
    QApplication::processEvents();
    EXPECT_EQ(recorder.loads, 1);
    EXPECT_EQ(map.annotations().size(), 1u);

    // The closest zoom the data serves stands in for a closer one.
    map.initMapType(1, CLLocationCoordinate2DMake(-33.86, 151.2), 14, false);
    EXPECT_EQ(map.zoom(), kMCMapMaximumZoom);
    EXPECT_EQ(map.mapType(), 1);
    EXPECT_FALSE(map.scrollToZoom());
    EXPECT_NEAR(map.centerCoordinate().latitude, -33.86, 1e-9);
    EXPECT_NEAR(map.centerCoordinate().longitude, 151.2, 1e-9);
    map.setMapType(0);
    EXPECT_EQ(map.mapType(), 0);
    map.showAddress(QStringLiteral("Atlantis")); // found nowhere: nothing moves
    EXPECT_NEAR(map.centerCoordinate().longitude, 151.2, 1e-9);
}

TEST(MCMapView, ClosingEndsEveryCallback)
{
    Recorder recorder;
    MCMapView map(QRect(0, 0, 200, 100));
    map.setDelegate(&recorder);
    map.addAnnotation(std::make_shared<MCMapPinAnnotation>());
    // Closed before any pass of the event loop, so the pending load must never happen.
    map.close();
    // Two passes give any queued load or delegate call room to run before the checks.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(map.isClosed());
    EXPECT_FALSE(map.isLoaded());
    EXPECT_EQ(recorder.loads, 0);
    EXPECT_TRUE(map.annotations().empty());
    // After closing, a right press reports nothing and a new pin is dropped.
    sendMouse(map, QEvent::MouseButtonPress, QPointF(50, 50), Qt::RightButton);
    EXPECT_TRUE(recorder.rightClicks.empty());
    map.addAnnotation(std::make_shared<MCMapPinAnnotation>());
    EXPECT_TRUE(map.annotations().empty());
}

TEST_F(MapViewTest, PinsGetTheirViewsFromTheDelegate)
{
    auto pin = addPin();
    ASSERT_NE(map->viewForAnnotation(pin), nullptr);
    EXPECT_TRUE(map->viewForAnnotation(pin)->isDraggable());
    EXPECT_EQ(map->viewForAnnotation(pin)->annotation(), pin);
    map->addAnnotation(pin); // once only
    EXPECT_EQ(map->annotations().size(), 1u);
    // The pin sits at the map's centre, so its tip is the middle of the 300 by 200 view.
    EXPECT_NEAR(map->pointForAnnotation(pin).x(), 150, 1e-6);
    EXPECT_NEAR(map->pointForAnnotation(pin).y(), 100, 1e-6);
    map->removeAnnotation(pin);
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_EQ(map->viewForAnnotation(pin), nullptr);
    // Without a delegate's view the pin stays put.
    map->setDelegate(nullptr);
    map->addAnnotation(pin);
    EXPECT_FALSE(map->viewForAnnotation(pin)->isDraggable());
}

TEST_F(MapViewTest, ClicksReportTheirCoordinates)
{
    const QPointF point(40, 170);
    // The expected coordinate comes from the viewport's own projection, so the test checks which
    // point is reported, not the projection.
    const CLLocationCoordinate2D expected = MCMapCoordinateForViewPoint(map->viewport(), point);
    sendMouse(*map, QEvent::MouseButtonPress, point, Qt::RightButton);
    sendMouse(*map, QEvent::MouseButtonRelease, point, Qt::RightButton);
    // A double click arrives as its own event type followed by a release; it must give one
    // double-click report and no further right click.
    sendMouse(*map, QEvent::MouseButtonDblClick, point);
    sendMouse(*map, QEvent::MouseButtonRelease, point);
    ASSERT_EQ(recorder.rightClicks.size(), 1u);
    ASSERT_EQ(recorder.doubleClicks.size(), 1u);
    for (const CLLocationCoordinate2D &c : {recorder.rightClicks[0], recorder.doubleClicks[0]}) {
        EXPECT_NEAR(c.latitude, expected.latitude, 1e-9);
        EXPECT_NEAR(c.longitude, expected.longitude, 1e-9);
    }
    EXPECT_NEAR(map->centerCoordinate().latitude, 48.85, 1e-9); // nothing moved
}

TEST_F(MapViewTest, DraggingAPinGoesThroughItsStatesAndDropsItThere)
{
    auto pin = addPin();
    // 20 pixels above the pin's tip at (150, 100).
    sendMouse(*map, QEvent::MouseButtonPress, QPointF(150, 80)); // on the head
    sendMouse(*map, QEvent::MouseMove, QPointF(170, 90));
    sendMouse(*map, QEvent::MouseMove, QPointF(200, 120));
    sendMouse(*map, QEvent::MouseButtonRelease, QPointF(200, 120));
    // The pin keeps the grab offset: pressed at (150, 80) over a tip at (150, 100), released at
    // (200, 120), so the tip lands at (200, 140).
    const CLLocationCoordinate2D dropped = MCMapCoordinateForViewPoint(map->viewport(), QPointF(200, 140));
    ASSERT_EQ(recorder.changes.size(), 4u);
    // Each change starts where the one before ended, leaving 0 and returning to it through 1, 2
    // and 3.
    const qint64 expected[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.changes[i].from, expected[i][0]);
        EXPECT_EQ(recorder.changes[i].to, expected[i][1]);
    }
    // The pin had its new place when the drag ended, and the map stayed.
    EXPECT_NEAR(recorder.changes[2].coordinate.latitude, dropped.latitude, 1e-9);
    EXPECT_NEAR(recorder.changes[2].coordinate.longitude, dropped.longitude, 1e-9);
    EXPECT_NEAR(recorder.changes[0].coordinate.latitude, 48.85, 1e-9);
    EXPECT_NEAR(pin->coordinate().longitude, dropped.longitude, 1e-9);
    // The last change went to 0, which is MCMapPinDragStateNone.
    EXPECT_EQ(map->viewForAnnotation(pin)->dragState(), MCMapPinDragStateNone);
    EXPECT_NEAR(map->centerCoordinate().latitude, 48.85, 1e-9);
}

TEST_F(MapViewTest, APressThatMovesNothingOrEscapeCancelsTheDrag)
{
    auto pin = addPin();
    // The first press and release share a point, with no move between them.
    sendMouse(*map, QEvent::MouseButtonPress, QPointF(150, 80));
    sendMouse(*map, QEvent::MouseButtonRelease, QPointF(150, 80));
    sendMouse(*map, QEvent::MouseButtonPress, QPointF(150, 80));
    sendMouse(*map, QEvent::MouseMove, QPointF(190, 60));
    // Escape arrives mid-drag; the release after it adds no change.
    sendKey(*map, Qt::Key_Escape);
    sendMouse(*map, QEvent::MouseButtonRelease, QPointF(190, 60));
    // The still click runs 0, 1, 4, 0 and never reaches 2 or 3; the escaped drag runs 0, 1, 2, 4,
    // 0; 4 shows up only in these runs where no drop happens.
    const qint64 expected[][2] = {{0, 1}, {1, 4}, {4, 0}, {0, 1}, {1, 2}, {2, 4}, {4, 0}};
    ASSERT_EQ(recorder.changes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.changes[i].from, expected[i][0]);
        EXPECT_EQ(recorder.changes[i].to, expected[i][1]);
    }
    // The pin stays where it began although the pointer moved 40 pixels right and 20 up.
    EXPECT_NEAR(pin->coordinate().latitude, 48.85, 1e-9);
    EXPECT_NEAR(pin->coordinate().longitude, 2.35, 1e-9);
}

TEST_F(MapViewTest, AFixedPinIsNotDraggedTheMapIs)
{
    // Set before addPin so the view the delegate makes for this pin is fixed.
    recorder.draggable = false;
    auto pin = addPin();
    sendMouse(*map, QEvent::MouseButtonPress, QPointF(150, 80));
    sendMouse(*map, QEvent::MouseMove, QPointF(250, 80));
    sendMouse(*map, QEvent::MouseButtonRelease, QPointF(250, 80));
    // A fixed pin gets no drag-state calls at all, not even the first from 0 to 1.
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_NEAR(pin->coordinate().longitude, 2.35, 1e-9);
    // The map moved 100 pixels right, so the centre lies further west; the pin moved along.
    EXPECT_NEAR(map->centerCoordinate().longitude, 2.35 - 100.0 / MCMapWorldSize(5) * 360.0, 1e-9);
    // The pin's coordinate did not move but the map did, so its tip is drawn at 150 + 100 = 250.
    EXPECT_NEAR(map->pointForAnnotation(pin).x(), 250, 1e-6);
}

TEST_F(MapViewTest, WheelAndKeysZoom)
{
    // With scroll-to-zoom the wheel zooms about the pointer.
    const QPointF anchor(60, 50);
    const CLLocationCoordinate2D under = MCMapCoordinateForViewPoint(map->viewport(), anchor);
    // Two notches raise the zoom one level, from 5 to 6.
    EXPECT_TRUE(sendWheel(*map, anchor, 2));
    EXPECT_DOUBLE_EQ(map->zoom(), 6.0);
    // Zooming about the pointer keeps the coordinate that was under (60, 50) at (60, 50).
    const QPointF after = MCMapViewPointForCoordinate(map->viewport(), under);
    EXPECT_NEAR(after.x(), anchor.x(), 1e-6);
    EXPECT_NEAR(after.y(), anchor.y(), 1e-6);
    sendKey(*map, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(map->zoom(), 5.0);
    sendKey(*map, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(map->zoom(), 6.0);
    const double longitude = map->centerCoordinate().longitude;
    // The right arrow pans east, raising the centre's longitude.
    sendKey(*map, Qt::Key_Right);
    EXPECT_GT(map->centerCoordinate().longitude, longitude);

    // Without it the wheel passes to the list around the map, unless Control is held.
    map->initMapType(0, CLLocationCoordinate2DMake(0, 0), 3, false);
    // With scroll-to-zoom off the event is left unaccepted for the parent and the zoom stays 3.
    EXPECT_FALSE(sendWheel(*map, anchor, 1));
    EXPECT_DOUBLE_EQ(map->zoom(), 3.0);
    // Control makes the wheel zoom anyway: two notches the other way lower it from 3 to 2.
    EXPECT_TRUE(sendWheel(*map, anchor, -2, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(map->zoom(), 2.0);
}

TEST_F(MapViewTest, AnAnimatedCentreIsTheNewCentreAtOnce)
{
    // Even animated, centerCoordinate reports the target as soon as the call returns.
    map->setCenterCoordinate(CLLocationCoordinate2DMake(-33.86, 151.2), true);
    EXPECT_NEAR(map->centerCoordinate().latitude, -33.86, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().longitude, 151.2, 1e-9);
    // Longitude 200 comes back as 200 − 360 = −160.
    map->setCenterCoordinate(CLLocationCoordinate2DMake(10, 200), false); // wrapped
    EXPECT_NEAR(map->centerCoordinate().longitude, -160, 1e-9);
}

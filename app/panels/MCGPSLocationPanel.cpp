/*
 * Drives a location editor bound through a panel binder to a GPS stage's latitude and longitude
 * keys. It offers a map with a draggable pin, two number fields, Show Pin and Larger Map buttons,
 * and an only-if-missing checkbox. Stage changes move the pin on the map, and on the shared map
 * palette while that is visible. Pin drags, right or double clicks on the map and palette pin
 * moves write a normalized coordinate back. m_skipsUpdate mutes the observer entirely around
 * writes whose pin is already placed, and m_skipsCenteringMap only stops it recentring the map.
 * The map exists only after loadView, and pin placement on it waits for its first load.
 */
#include "app/panels/MCGPSLocationPanel.h"

#include "app/panels/MCStagePanelForm.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCCheckboxCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString &latitudeKey()
{
    return MCConvertSetGPS::kLatitudeKey;
}

const QString &longitudeKey()
{
    return MCConvertSetGPS::kLongitudeKey;
}

MCGPSLocationPanel::MapViewFactory &mapViewFactory()
{
    // A function-local static is created on first use, which avoids any dependency on static
    // initialisation order. It stays empty until setMapViewFactory assigns a factory, and while it
    // is empty loadView builds a plain MCMapView.
    static MCGPSLocationPanel::MapViewFactory factory;
    return factory;
}

constexpr int kMapHeight = 150;

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(MCControlFont(MCControlSize::Small));
    QPalette palette = label->palette();
    // Field labels use the small control font in a light grey (white 0.8).
    palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.8));
    label->setPalette(palette);
    return label;
}

} // namespace

// Replaces the factory for every later loadView across all panels, not just one.
void MCGPSLocationPanel::setMapViewFactory(MapViewFactory factory) { mapViewFactory() = std::move(factory); }

MCGPSLocationPanel::MCGPSLocationPanel(MCStagePanelBinder &binder, QObject *parent)
    : QObject(parent), m_binder(binder)
{
    // The binder must hold a stage at construction, though a later stageDidChange may find none.
    if (!m_binder.stage())
        throw std::invalid_argument("*** MCGPSLocationPanel: stage must not be nil");
    observeStage();
}

MCGPSLocationPanel::~MCGPSLocationPanel()
{
    // The observations are dropped and the map is detached from this delegate and closed before
    // the members are destroyed.
    m_observations.clear();
    if (m_mapView) {
        m_mapView->setDelegate(nullptr);
        m_mapView->close();
    }
}

void MCGPSLocationPanel::observeStage()
{
    // Old observations are dropped before re-subscribing, and m_stage caches whichever stage the
    // binder holds now.
    m_observations.clear();
    m_stage = m_binder.stage();
    if (!m_stage)
        return;
    m_observations = m_stage->observeKeys({latitudeKey(), longitudeKey()},
                                          [this](MCObservable &object, const QString &, const MCKeyValueChange &) {
                                              // Only notifications from the cached stage move the
                                              // pin.
                                              if (&object == m_stage.get())
                                                  stageCoordinateDidChange();
                                          });
}

void MCGPSLocationPanel::stageDidChange()
{
    // The same stage again needs nothing. A new one is re-observed and its coordinate is pushed to
    // the pin.
    if (m_binder.stage() == m_stage)
        return;
    observeStage();
    if (m_stage)
        stageCoordinateDidChange();
}

double MCGPSLocationPanel::latitude() const
{
    return m_stage->doubleValue(latitudeKey());
}

double MCGPSLocationPanel::longitude() const
{
    return m_stage->doubleValue(longitudeKey());
}

QWidget *MCGPSLocationPanel::loadView(QWidget *parent)
{
    // Built once. Later calls return the same view, whatever parent they are given.
    if (m_view)
        return m_view;
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("MCGPSLocationPanel"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *container = new QWidget(view);
    // The container holds the map and is kept at least kMapHeight tall.
    container->setMinimumHeight(kMapHeight);
    container->setAccessibleName(tr("Map"));
    layout->addWidget(container);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(4);
    auto *latitudeField = new MCStepperTextField(view);
    auto *longitudeField = new MCStepperTextField(view);
    latitudeField->setAccessibleName(tr("Latitude"));
    longitudeField->setAccessibleName(tr("Longitude"));
    fields->addWidget(fieldLabel(tr("Latitude"), view), 0, 0);
    fields->addWidget(fieldLabel(tr("Longitude"), view), 0, 1);
    fields->addWidget(latitudeField, 1, 0);
    fields->addWidget(longitudeField, 1, 1);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    auto *showPin = new MCDarkButtonCell(tr("Show Pin"), view);
    auto *largerMap = new MCDarkButtonCell(tr("Larger Map…"), view);
    showPin->setAccessibleName(tr("Show Pin"));
    largerMap->setAccessibleName(tr("Larger Map"));
    auto *onlyIfMissing = new MCDarkCheckboxCell(tr("Only if missing"), view);
    onlyIfMissing->setAccessibleName(tr("Only if the photo has no location"));
    buttons->addWidget(showPin);
    buttons->addWidget(largerMap);
    buttons->addStretch(1);
    buttons->addWidget(onlyIfMissing);
    layout->addLayout(buttons);

    m_view = view;
    m_mapViewContainer = container;
    m_latitudeTextField = latitudeField;
    m_longitudeTextField = longitudeField;
    m_showPinButton = showPin;
    m_largerMapButton = largerMap;

    connect(showPin, &QAbstractButton::clicked, this, &MCGPSLocationPanel::showPinDidClick);
    connect(largerMap, &QAbstractButton::clicked, this, &MCGPSLocationPanel::showLargerMap);

    // The stage's limits and step (a tenth of a degree); six decimals shown and kept (about a
    // tenth of a metre); one undo step per press.
    m_binder.bindNumberField(latitudeField, latitudeKey(), MCNumberFieldOptions{.digits = kFractionDigits});
    m_binder.bindNumberField(longitudeField, longitudeKey(), MCNumberFieldOptions{.digits = kFractionDigits});
    m_binder.bindCheckBox(onlyIfMissing, MCConvertSetGPS::kSetsOnlyIfMissingKey);

    // The map fills its container; the pin waits for the map to load.
    container->resize(MCStagePanelController::kDefaultWidth, kMapHeight);
    // Uses the installed factory when there is one, and otherwise a plain MCMapView, both sized to
    // the container's rect.
    MCMapView *map = mapViewFactory() ? mapViewFactory()(container->rect(), container)
                                      : new MCMapView(container->rect(), container);
    map->setAccessibleName(tr("Map"));
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(map);
    map->setDelegate(this);
    m_mapView = map;
    // The pin is created here from the stage's coordinate but not yet added, because
    // mapViewDidFinishLoadingMap adds it. Until then stageCoordinateDidChange only moves the
    // annotation's coordinate.
    m_pinAnnotation = std::make_shared<MCMapPinAnnotation>(CLLocationCoordinate2DMake(latitude(), longitude()));
    return view;
}

MCMapPaletteController *MCGPSLocationPanel::visiblePalette()
{
    // Looks for an existing palette without creating one, and returns it only when its window is
    // loaded and the palette is visible.
    MCMapPaletteController *palette = MCMapPaletteController::sharedInstanceIfExists();
    return palette && palette->isWindowLoaded() && palette->isPaletteVisible() ? palette : nullptr;
}

void MCGPSLocationPanel::stageCoordinateDidChange()
{
    // Before loadView there is no pin to move.
    if (m_skipsUpdate || !m_pinAnnotation)
        return;
    m_pinAnnotation->setCoordinate(CLLocationCoordinate2DMake(latitude(), longitude()));
    // On a loaded map the pin is removed and added again at its new coordinate, and the map is
    // recentred without animation unless a click set the coordinate.
    if (m_isMapInitialized && m_mapView) {
        m_mapView->removeAnnotation(m_pinAnnotation);
        m_mapView->addAnnotation(m_pinAnnotation);
        if (!m_skipsCenteringMap)
            m_mapView->setCenterCoordinate(m_pinAnnotation->coordinate(), false);
    }
    if (MCMapPaletteController *palette = visiblePalette())
        palette->setPinToPoint(m_pinAnnotation->coordinate());
}

bool MCGPSLocationPanel::setStageCoordinate(const CLLocationCoordinate2D &coordinate)
{
    // A coordinate the normalization rejects writes nothing. Otherwise the two writes send two
    // notifications: after the first, the observer reads the new latitude with the old longitude,
    // and the second brings the pin to its final place.
    const std::optional<CLLocationCoordinate2D> stored = MCNormalizedCoordinate(coordinate);
    if (!stored)
        return false;
    m_stage->setValueForKey(latitudeKey(), stored->latitude);
    m_stage->setValueForKey(longitudeKey(), stored->longitude);
    return true;
}

void MCGPSLocationPanel::mapViewDidFinishLoadingMap(MCMapView *)
{
    if (!m_mapView)
        return;
    if (!m_isMapInitialized) {
        // The first load sets up the map, centred on the pin at kInitialZoom, and adds the pin.
        // Later loads recentre the map and add the pin again.
        m_mapView->initMapType(0, m_pinAnnotation->coordinate(), kInitialZoom, false);
        m_mapView->addAnnotation(m_pinAnnotation);
    } else {
        m_mapView->setCenterCoordinate(m_pinAnnotation->coordinate(), false);
        m_mapView->removeAnnotation(m_pinAnnotation);
        m_mapView->addAnnotation(m_pinAnnotation);
    }
    m_isMapInitialized = true;
}

std::unique_ptr<MCMapPinAnnotationView> MCGPSLocationPanel::mapViewViewForAnnotation(
    MCMapView *, const std::shared_ptr<MCMapPinAnnotation> &annotation)
{
    // Every annotation gets a new view that animates its drop and can be dragged.
    auto view = std::make_unique<MCMapPinAnnotationView>(annotation);
    view->setAnimatesDrop(true);
    view->setDraggable(true);
    return view;
}

void MCGPSLocationPanel::mapViewUserDidRightClickAtCoordinate(MCMapView *, const CLLocationCoordinate2D &coordinate)
{
    // The observer moves the pin (and the palette's) but leaves the map where it is.
    m_skipsCenteringMap = true;
    setStageCoordinate(coordinate);
    m_skipsCenteringMap = false;
}

void MCGPSLocationPanel::mapViewUserDidDoubleClickAtCoordinate(MCMapView *mapView,
                                                               const CLLocationCoordinate2D &coordinate)
{
    // A double click sets the location exactly as a right click does.
    mapViewUserDidRightClickAtCoordinate(mapView, coordinate);
}

void MCGPSLocationPanel::mapViewAnnotationViewWillChangeDragState(MCMapView *, MCMapPinAnnotationView *view,
                                                                  qint64 newState)
{
    // Acts only when a drag ends, that is, when the view leaves the ending state for no drag
    // state.
    if (newState != MCMapPinDragStateNone || view->dragState() != MCMapPinDragStateEnding)
        return;
    // The pin already stands where it was dropped: the observer has nothing to move.
    m_skipsUpdate = true;
    const bool stored = setStageCoordinate(view->annotation()->coordinate());
    m_skipsUpdate = false;
    if (!stored)
        return;
    // What the stage holds (wrapped and clamped) is where the pin stands.
    m_pinAnnotation->setCoordinate(CLLocationCoordinate2DMake(latitude(), longitude()));
    if (MCMapPaletteController *palette = visiblePalette())
        palette->setPinToPoint(m_pinAnnotation->coordinate());
}

// Recentres the map on the stage's coordinate with animation and leaves the pin alone.
void MCGPSLocationPanel::showPinDidClick()
{
    if (m_mapView)
        m_mapView->setCenterCoordinate(CLLocationCoordinate2DMake(latitude(), longitude()), true);
}

void MCGPSLocationPanel::showLargerMap()
{
    MCMapPaletteController &palette = MCMapPaletteController::sharedInstance();
    // The target first: the pin view the palette makes for the pin is then draggable.
    palette.showPaletteWithTarget(this, [this](MCMapPaletteController *sender) { mapPaletteDidChangePin(sender); });
    // The palette's pin is placed at the stage's coordinate.
    palette.setPinToPoint(CLLocationCoordinate2DMake(latitude(), longitude()));
}

void MCGPSLocationPanel::mapPaletteDidChangePin(MCMapPaletteController *)
{
    // The point is read from the shared palette rather than from the sender, and an invalid point
    // is ignored.
    const CLLocationCoordinate2D point = MCMapPaletteController::sharedInstance().pinPoint();
    if (!CLLocationCoordinate2DIsValid(point))
        return;
    m_skipsUpdate = true;
    const bool stored = setStageCoordinate(point);
    m_skipsUpdate = false;
    if (!stored)
        return;
    // What the stage holds (wrapped and clamped) is where the pin stands.
    const CLLocationCoordinate2D held = CLLocationCoordinate2DMake(latitude(), longitude());
    m_pinAnnotation->setCoordinate(held);
    if (m_mapView) {
        // Unlike a drag on the panel's own map, a pin moved on the palette also recentres the
        // panel's map.
        m_mapView->setCenterCoordinate(held, false);
        m_mapView->removeAnnotation(m_pinAnnotation);
        m_mapView->addAnnotation(m_pinAnnotation);
    }
}

// ---------------------------------------------------------------- the registered panels

namespace {

void buildLocationView(MCStagePanelForm &form, MCGPSLocationPanel &location)
{
    // The whole width: the map is the panel.
    form.layout()->addWidget(location.loadView(form.view()), form.layout()->rowCount(), 0, 1, 3);
}

} // namespace

MCConvertStageSetGPSViewController::MCConvertStageSetGPSViewController(std::shared_ptr<MCConvertSetGPS> stage)
    : MCConvertStagePanel(std::move(stage)), m_location(std::make_unique<MCGPSLocationPanel>(binder()))
{
}

// The location panel (and with it the map) goes before the view it lives in.
MCConvertStageSetGPSViewController::~MCConvertStageSetGPSViewController() { m_location.reset(); }

void MCConvertStageSetGPSViewController::buildView(MCStagePanelForm &form) { buildLocationView(form, *m_location); }

MCEditMetadataStageSetGPSViewController::MCEditMetadataStageSetGPSViewController(
    std::shared_ptr<MCEditMetadataSetGPS> stage)
    : MCEditMetadataStagePanel(std::move(stage)), m_location(std::make_unique<MCGPSLocationPanel>(binder()))
{
}

// The location panel, and with it the map, is destroyed before the view that contains it.
MCEditMetadataStageSetGPSViewController::~MCEditMetadataStageSetGPSViewController() { m_location.reset(); }

void MCEditMetadataStageSetGPSViewController::buildView(MCStagePanelForm &form)
{
    buildLocationView(form, *m_location);
}

// Forwards a stage replacement to the location panel, which re-subscribes and moves the pin only
// when the binder now holds a different stage.
void MCEditMetadataStageSetGPSViewController::stageDidChange() { m_location->stageDidChange(); }

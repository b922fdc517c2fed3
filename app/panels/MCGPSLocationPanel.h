#pragma once

// The editor of a "Set GPS Location" stage, conversion (MCConvertSetGPS, ID 401) and metadata
// editing (MCEditMetadataSetGPS, ID 7) alike: a small map with one draggable pin at the stage's
// position, a latitude and a longitude field with stepping arrows, a button that centres the
// map on the pin, one that opens the larger map palette, and the stage's "only if missing"
// switch.
//
// Whatever the user does ends in the stage's "latitude" and "longitude" (through the stage's
// undoable setters), and every change of those two moves the pin on the small map and in the
// visible palette:
// - typing or stepping a field sets the value; the small map follows the pin;
// - a right click or a double click on the small map, or a drop of its pin, sets both values
//   where the map says; the map stays where it is;
// - a pin moved in the palette (opened from here) sets both values and centres the small map.
// Coordinates from the map or the palette are wrapped into ±180° of longitude and clamped to
// ±90° of latitude first; a coordinate that is not a number is ignored. The fields and the
// switch are bound through the panel's MCStagePanelBinder, which takes their limits from the
// stage's declaration, refuses typed values outside them and makes one press on a field
// (however long an arrow is held) at most one undo step.
//
// The registered panel classes of both registries (below) own one of these and put its view
// into theirs; they differ in nothing but their base, registry, stage ID and stage class.
//
// Main thread only.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/panels/MCMapPaletteController.h"
#include "app/panels/MCStageViewController.h"
#include "app/stages/MCConvertOwnerInfo.h"
#include "app/uikit/MCStepperTextField.h"
#include "platform/core/MCObservable.h"
#include "platform/map/MCMapView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;

class MCGPSLocationPanel : public QObject, public MCMapViewDelegate
{
    Q_OBJECT
public:
    // The fraction digits the fields show and keep (a tenth of a metre; they step by tenths).
    static constexpr int kFractionDigits = 6;
    // The zoom the small map opens at (the closest the offline map has stands in for it).
    static constexpr qint64 kInitialZoom = 14;

    // Makes the small map. By default a plain MCMapView; a test answers one that records what
    // it is told (and sets nullptr again afterwards).
    using MapViewFactory = std::function<MCMapView *(const QRect &frame, QWidget *parent)>;
    static void setMapViewFactory(MapViewFactory factory);

    // The binder's stage holds "latitude" and "longitude" (degrees) and "setsOnlyIfMissing".
    // Observing starts here; the binder (the owning panel's) must outlive this.
    explicit MCGPSLocationPanel(MCStagePanelBinder &binder, QObject *parent = nullptr);
    // Stops observing and closes the map.
    ~MCGPSLocationPanel() override;

    // Builds the view once (later calls answer the same one): the map container, the bound
    // fields and switch, the buttons; then makes the map and the pin (not yet on the map,
    // which adds it when it has loaded).
    QWidget *loadView(QWidget *parent = nullptr);
    // The owning panel was given another stage (the binder already shows it): observe that
    // one and put the pin at its position.
    void stageDidChange();
    QWidget *view() const { return m_view; }

    const std::shared_ptr<MCConvertStage> &stage() const { return m_stage; }
    MCMapView *mapView() const { return m_mapView; }
    QWidget *mapViewContainer() const { return m_mapViewContainer; }
    const std::shared_ptr<MCMapPinAnnotation> &pinAnnotation() const { return m_pinAnnotation; }
    MCStepperTextField *latitudeTextField() const { return m_latitudeTextField; }
    MCStepperTextField *longitudeTextField() const { return m_longitudeTextField; }
    QAbstractButton *showPinButton() const { return m_showPinButton; }
    QAbstractButton *largerMapButton() const { return m_largerMapButton; }
    bool isMapInitialized() const { return m_isMapInitialized; }

    // Actions.
    void showPinDidClick();
    void showLargerMap();
    void mapPaletteDidChangePin(MCMapPaletteController *sender);

    // MCMapViewDelegate
    std::unique_ptr<MCMapPinAnnotationView> mapViewViewForAnnotation(
        MCMapView *mapView, const std::shared_ptr<MCMapPinAnnotation> &annotation) override;
    void mapViewUserDidRightClickAtCoordinate(MCMapView *mapView, const CLLocationCoordinate2D &coordinate) override;
    void mapViewUserDidDoubleClickAtCoordinate(MCMapView *mapView, const CLLocationCoordinate2D &coordinate) override;
    void mapViewAnnotationViewWillChangeDragState(MCMapView *mapView, MCMapPinAnnotationView *view,
                                                  qint64 newState) override;
    void mapViewDidFinishLoadingMap(MCMapView *mapView) override;

private:
    double latitude() const;
    double longitude() const;
    // Writes a coordinate from the map or the palette into the stage, latitude first;
    // false (nothing written) when it is not a number.
    bool setStageCoordinate(const CLLocationCoordinate2D &coordinate);
    void observeStage();
    void stageCoordinateDidChange();
    static MCMapPaletteController *visiblePalette();

    MCStagePanelBinder &m_binder;
    std::shared_ptr<MCConvertStage> m_stage; // the one observed
    std::vector<MCObservation> m_observations;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_mapViewContainer;
    QPointer<MCMapView> m_mapView;
    QPointer<MCStepperTextField> m_latitudeTextField;
    QPointer<MCStepperTextField> m_longitudeTextField;
    QPointer<QAbstractButton> m_showPinButton;
    QPointer<QAbstractButton> m_largerMapButton;
    std::shared_ptr<MCMapPinAnnotation> m_pinAnnotation;
    bool m_skipsUpdate = false;
    bool m_skipsCenteringMap = false;
    bool m_isMapInitialized = false;
};

// The panel of a "Set GPS Location" conversion stage (ID 401).
class MCConvertStageSetGPSViewController : public MCConvertStagePanel<MCConvertSetGPS>
{
    Q_OBJECT
public:
    explicit MCConvertStageSetGPSViewController(std::shared_ptr<MCConvertSetGPS> stage);
    ~MCConvertStageSetGPSViewController() override;
    MCGPSLocationPanel *locationPanel() const { return m_location.get(); }

protected:
    void buildView(MCStagePanelForm &form) override;

private:
    std::unique_ptr<MCGPSLocationPanel> m_location;
};

// The panel of a "Set GPS Location" edit-metadata stage (ID 7).
class MCEditMetadataStageSetGPSViewController : public MCEditMetadataStagePanel<MCEditMetadataSetGPS>
{
    Q_OBJECT
public:
    explicit MCEditMetadataStageSetGPSViewController(std::shared_ptr<MCEditMetadataSetGPS> stage);
    ~MCEditMetadataStageSetGPSViewController() override;
    MCGPSLocationPanel *locationPanel() const { return m_location.get(); }

protected:
    void buildView(MCStagePanelForm &form) override;
    void stageDidChange() override;

private:
    std::unique_ptr<MCGPSLocationPanel> m_location;
};

/*
 * The one map palette: makes its window on first use, keeps a single pin annotation apart from the
 * window, and turns the user's pin moves into calls of the caller's action. Each accessor goes
 * through window(), which runs loadWindow once; loadWindow builds the controls, connects them to
 * this controller and makes it the map's delegate. The pin may be set before the map exists:
 * setPinToPoint records it, and mapViewDidFinishLoadingMap puts it on the map. Right clicks,
 * double clicks and finished drags change the pin only while canDragAnnotation holds, and then
 * each calls sendAction.
 */
#include "app/panels/MCMapPaletteController.h"

#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"
#include "app/uikit/MCPaletteWindow.h"
#include "app/uikit/MCSegmentedControl.h"
#include "app/uikit/MCTextFieldCell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Translations are looked up under the "MCMapPaletteController" context, the same one the class's
// own strings would use.
QString tr(const char *text)
{
    return QCoreApplication::translate("MCMapPaletteController", text);
}

// The QPointer becomes null if the controller is destroyed, so sharedInstance then makes a fresh
// one instead of handing out a dangling pointer.
QPointer<MCMapPaletteController> &sharedPalette()
{
    static QPointer<MCMapPaletteController> palette;
    return palette;
}

// The window's first size; loadWindow also sets a minimum of 320 × 260.
constexpr QSize kPaletteSize(520, 440);
// The zoom the map opens at: a town's streets, or the closest view the offline data has.
constexpr qint64 kInitialZoom = 14;

} // namespace

// Example: latitude -33.5 and longitude 151.25 give "33.500000° S, 151.250000° E", since the sign
// moves into the letter and the number is written as its absolute value.
QString MCMapPaletteCoordinateText(const std::optional<CLLocationCoordinate2D> &pin)
{
    if (!pin)
        return tr("No location");
    if (!CLLocationCoordinate2DIsValid(*pin))
        return tr("Invalid location");
    const double latitude = pin->latitude, longitude = pin->longitude;
    // The hemisphere letters carry the sign; a coordinate of zero counts as north or east.
    return tr("%1° %2, %3° %4")
        .arg(QString::number(std::abs(latitude), 'f', 6), latitude < 0 ? tr("S") : tr("N"),
             QString::number(std::abs(longitude), 'f', 6), longitude < 0 ? tr("W") : tr("E"));
}

MCMapPaletteController &MCMapPaletteController::sharedInstance()
{
    // Parented to qApp, so it is deleted with the application object, and sharedPalette() then
    // reads null.
    if (!sharedPalette())
        sharedPalette() = new MCMapPaletteController(qApp);
    return *sharedPalette();
}

MCMapPaletteController *MCMapPaletteController::sharedInstanceIfExists()
{
    return sharedPalette();
}

MCMapPaletteController::MCMapPaletteController(QObject *parent) : QObject(parent) {}

MCMapPaletteController::~MCMapPaletteController()
{
    // The map view is closed before the window that contains it is deleted; either may already be
    // gone, because both are QPointers.
    if (m_mapView)
        m_mapView->close();
    delete m_window;
}

QWidget *MCMapPaletteController::window()
{
    if (!m_window)
        loadWindow();
    return m_window;
}

MCMapView *MCMapPaletteController::mapView()
{
    // Called only to load the window; its result is not needed here.
    window();
    return m_mapView;
}

QLabel *MCMapPaletteController::coordinateLabel()
{
    window();
    return m_coordinateLabel;
}

QLineEdit *MCMapPaletteController::searchField()
{
    window();
    return m_searchField;
}

QLabel *MCMapPaletteController::searchMessageLabel()
{
    window();
    return m_searchMessageLabel;
}

MCSegmentedControl *MCMapPaletteController::mapTypeControl()
{
    window();
    return m_mapTypeControl;
}

QAbstractButton *MCMapPaletteController::closeButton()
{
    // The cast holds because loadWindow only ever makes an MCPaletteWindow.
    return static_cast<MCPaletteWindow *>(window())->closeButton();
}

void MCMapPaletteController::loadWindow()
{
    // The close callback holds a QPointer, so a window that outlives the controller does not call
    // windowWillClose on a deleted object.
    auto *window = new MCPaletteWindow([controller = QPointer<MCMapPaletteController>(this)] {
        if (controller)
            controller->windowWillClose();
    });
    window->setObjectName(QStringLiteral("MCMapPaletteController"));
    window->setWindowTitle(tr("Location"));
    window->setAccessibleName(tr("Location"));
    window->resize(kPaletteSize);
    window->setMinimumSize(320, 260);
    window->setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->setSpacing(6);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto *search = new MCDarkTextFieldCell(window);
    search->setPlaceholderText(tr("Search"));
    search->setAccessibleName(tr("Search address"));
    search->setClearButtonEnabled(true);
    bar->addWidget(search, 1);
    auto *mapType = new MCBlackSegmentCell(window);
    mapType->setSegmentCount(2);
    mapType->setLabel(tr("Map"), 0);
    mapType->setLabel(tr("Satellite"), 1);
    mapType->setSelectedSegment(0);
    mapType->setAccessibleName(tr("Map type"));
    bar->addWidget(mapType);
    auto *showPin = new MCDarkButtonCell(tr("Show Pin"), window);
    showPin->setAccessibleName(tr("Show Pin"));
    bar->addWidget(showPin);
    // The palette's own close button, at the bar's right end: a window manager's frame may be
    // missing.
    auto *close = new MCDarkButtonCell(QStringLiteral("\u00d7"), window);
    window->setCloseButton(close);
    // Width set equal to the height, which makes the button square.
    close->setFixedWidth(close->sizeHint().height());
    bar->addWidget(close);
    layout->addLayout(bar);

    auto *message = new QLabel(window);
    message->setFont(MCControlFont(MCControlSize::Small));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setAccessibleName(tr("Search result"));
    message->hide();
    layout->addWidget(message);

    auto *map = new MCMapView(window);
    map->setAccessibleName(tr("Map"));
    map->setDelegate(this);
    layout->addWidget(map, 1);

    auto *label = new QLabel(window);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(MCControlFont(MCControlSize::Small));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleName(tr("Pin location"));
    layout->addWidget(label);
    // Puts the close button right after the coordinate label in the Tab order, which makes it the
    // last stop.
    QWidget::setTabOrder(label, close);

    m_window = window;
    m_mapView = map;
    // A new window has a new map, which its first load configures.
    m_isMapInitialized = false;
    m_coordinateLabel = label;
    m_searchField = search;
    m_searchMessageLabel = message;
    m_mapTypeControl = mapType;

    // The search text goes to the map when it is entered, and when it is cleared; what the last
    // search found is forgotten as soon as the text changes.
    connect(search, &QLineEdit::returnPressed, this, [this, search] { searchDidChange(search->text()); });
    // Typing does not search on each keystroke: only an emptied field is passed on, so the map
    // gets an empty text when the user clears the search.
    connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
        setSearchMessage(QString());
        if (text.isEmpty())
            searchDidChange(text);
    });
    connect(mapType, &MCSegmentedControl::selectedSegmentChanged, this, &MCMapPaletteController::switchMapSatelite);
    connect(showPin, &QAbstractButton::clicked, this, &MCMapPaletteController::showPin);

    // The connection's context is the window, so the lambda's raw pointers to the window, label
    // and message are used only while the window exists.
    const auto applyColors = [window, label, message] {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, MCColorQuillon::backgroundDarkColor());
        palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.9));
        window->setPalette(palette);
        label->setPalette(palette);
        message->setPalette(palette);
    };
    applyColors();
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, window, applyColors);
    // Shows "No location", or a pin that was set before the window was loaded.
    updateCoordinateLabel();
}

void MCMapPaletteController::showPaletteWithTarget(QObject *target, Action action)
{
    // Each call replaces the previous target and action, so the earlier caller is no longer told
    // of pin moves.
    m_target = target;
    m_action = std::move(action);
    auto *palette = static_cast<MCPaletteWindow *>(window());
    // Centred on the screen the user works on.
    QScreen *screen = nullptr;
    // The palette itself is skipped as the active window; without another active window it is
    // centred on the primary screen.
    if (QWidget *active = QApplication::activeWindow(); active && active != palette)
        screen = active->screen();
    palette->showCentred(screen ? screen : QGuiApplication::primaryScreen());
}

void MCMapPaletteController::hidePalette()
{
    // After this, clicks no longer move the pin, and sendAction does nothing until the palette is
    // shown again with a target.
    m_target = nullptr;
    m_action = nullptr;
    if (m_window)
        m_window->hide();
}

void MCMapPaletteController::windowWillClose()
{
    m_target = nullptr;
    m_action = nullptr;
}

bool MCMapPaletteController::canDragAnnotation() const
{
    return m_target && m_action;
}

bool MCMapPaletteController::isPaletteVisible() const
{
    return m_window && m_window->isVisible();
}

void MCMapPaletteController::setPinToPoint(const CLLocationCoordinate2D &point)
{
    // Before the map's first load only the coordinate is kept; mapViewDidFinishLoadingMap later
    // centres on it and adds the annotation.
    if (!m_pinAnnotation)
        m_pinAnnotation = std::make_shared<MCMapPinAnnotation>();
    m_pinAnnotation->setCoordinate(point);
    if (m_isMapInitialized && m_mapView) {
        m_mapView->setCenterCoordinate(point, false);
        // Added afresh, so the map asks for a view that reflects the current target.
        m_mapView->removeAnnotation(m_pinAnnotation);
        m_mapView->addAnnotation(m_pinAnnotation);
    }
    updateCoordinateLabel();
}

CLLocationCoordinate2D MCMapPaletteController::pinPoint() const
{
    // An invalid coordinate marks "no pin", so callers cannot confuse it with a real point.
    return m_pinAnnotation ? m_pinAnnotation->coordinate() : kCLLocationCoordinate2DInvalid;
}

void MCMapPaletteController::searchDidChange(const QString &text)
{
    // Cleared before the lookup; mapViewDidShowAddress writes the result once the map reports it.
    setSearchMessage(QString());
    if (m_mapView)
        m_mapView->showAddress(text);
}

void MCMapPaletteController::mapViewDidShowAddress(MCMapView *, const QString &address,
                                                   const std::optional<MCMapPlace> &place)
{
    // Three outcomes: nothing found gives a message quoting the trimmed text, a place without
    // names gives its coordinate, and otherwise the first name is shown.
    if (!place)
        setSearchMessage(tr("No place found for \u201c%1\u201d.").arg(address.trimmed()));
    else if (place->names.isEmpty())
        setSearchMessage(MCMapPaletteCoordinateText(place->coordinate));
    else
        setSearchMessage(place->names.first());
}

void MCMapPaletteController::setSearchMessage(const QString &message)
{
    if (!m_searchMessageLabel)
        return;
    m_searchMessageLabel->setText(message);
    // Hiding an empty label keeps it from taking space in the layout.
    m_searchMessageLabel->setVisible(!message.isEmpty());
}

void MCMapPaletteController::switchMapSatelite(qint64 selectedSegment)
{
    if (m_mapView)
        m_mapView->setMapType(selectedSegment == 0 ? 0 : 1);
}

void MCMapPaletteController::showPin()
{
    // Animated, unlike the jump made by setPinToPoint.
    if (m_pinAnnotation && m_mapView)
        m_mapView->setCenterCoordinate(m_pinAnnotation->coordinate(), true);
}

std::unique_ptr<MCMapPinAnnotationView> MCMapPaletteController::mapViewViewForAnnotation(
    MCMapView *, const std::shared_ptr<MCMapPinAnnotation> &annotation)
{
    auto view = std::make_unique<MCMapPinAnnotationView>(annotation);
    // Draggability is fixed when the view is made, which is why a changed target needs the pin
    // removed and added again.
    view->setAnimatesDrop(true);
    view->setDraggable(canDragAnnotation());
    return view;
}

void MCMapPaletteController::placePinOnMap(const CLLocationCoordinate2D &coordinate)
{
    // Requires the pin to exist; its one caller creates it first.
    m_pinAnnotation->setCoordinate(coordinate);
    if (m_mapView) {
        m_mapView->removeAnnotation(m_pinAnnotation);
        m_mapView->addAnnotation(m_pinAnnotation);
    }
}

void MCMapPaletteController::mapViewUserDidRightClickAtCoordinate(MCMapView *, const CLLocationCoordinate2D &coordinate)
{
    // Without both a target and an action the click is ignored and the pin stays put.
    if (!canDragAnnotation())
        return;
    if (!m_pinAnnotation)
        m_pinAnnotation = std::make_shared<MCMapPinAnnotation>();
    placePinOnMap(coordinate);
    updateCoordinateLabel();
    sendAction();
}

void MCMapPaletteController::mapViewUserDidDoubleClickAtCoordinate(MCMapView *mapView,
                                                                   const CLLocationCoordinate2D &coordinate)
{
    mapViewUserDidRightClickAtCoordinate(mapView, coordinate);
}

void MCMapPaletteController::mapViewAnnotationViewWillChangeDragState(MCMapView *, MCMapPinAnnotationView *view,
                                                                      qint64 newState)
{
    // Only the step from Ending to None counts as a finished drag; every other state change is
    // ignored, as is a drag without a target or without a pin.
    if (newState != MCMapPinDragStateNone || view->dragState() != MCMapPinDragStateEnding || !canDragAnnotation() ||
        !m_pinAnnotation)
        return;
    m_pinAnnotation->setCoordinate(view->annotation()->coordinate());
    updateCoordinateLabel();
    sendAction();
}

void MCMapPaletteController::mapViewDidFinishLoadingMap(MCMapView *)
{
    if (!m_mapView)
        return;
    if (!m_isMapInitialized) {
        // Without a pin, the map opens on a value-initialized coordinate.
        const CLLocationCoordinate2D center = m_pinAnnotation ? m_pinAnnotation->coordinate() : CLLocationCoordinate2D{};
        m_mapView->initMapType(0, center, kInitialZoom, true);
        if (m_pinAnnotation)
            m_mapView->addAnnotation(m_pinAnnotation);
    } else if (m_pinAnnotation) {
        m_mapView->setCenterCoordinate(m_pinAnnotation->coordinate(), false);
        m_mapView->removeAnnotation(m_pinAnnotation);
        m_mapView->addAnnotation(m_pinAnnotation);
    }
    // Set after either branch, so only the first load runs initMapType.
    m_isMapInitialized = true;
}

void MCMapPaletteController::sendAction()
{
    // A copy: the action may show the palette for another target.
    if (Action action = m_action; action && m_target)
        action(this);
}

void MCMapPaletteController::updateCoordinateLabel()
{
    // The label does not exist until the window is loaded; the text is then set when loadWindow
    // calls this again.
    if (m_coordinateLabel)
        m_coordinateLabel->setText(MCMapPaletteCoordinateText(
            m_pinAnnotation ? std::optional(m_pinAnnotation->coordinate()) : std::nullopt));
}

/*
 * Builds the photo list screen: a tool bar above a split view holding the group tree, the
 * thumbnail grid and the info panel, and carries commands, selection changes and drops between
 * these parts and the shared file container. Photos come in through an import operation, which
 * then queues an update operation, and both run one at a time on the loading queue. Their
 * notifications are keyed by the operation's address and checked against a generation counter, so
 * reports that arrive after the list was cleared change nothing. A count of pending operations
 * decides when the loading indicator goes away. A folder watcher and window activation start a
 * check on a worker that drops photos whose files are gone. loadView must run before
 * viewControllerDidLoad, which fills the panes that loadView created empty.
 */
#include "app/browser/MCPhotoListViewController.h"

#include "app/browser/MCBrowserItemCell.h"
#include "app/browser/MCInfoPanelViewController.h"
#include "app/shell/MCOperationDialogs.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/library/MCImportOperation.h"
#include "app/library/MCUpdateOperation.h"
#include "app/shell/MCImportSupport.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/uikit/MCBackgroundView.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCTabOrder.h"
#include "app/uikit/MCSlider.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/system/MCSandboxHelper.h"
#include "halvard/ui/MCAlert.h"
#include "halvard/ui/MCNavigationController.h"
#include "platform/core/MCDispatch.h"
#include "platform/core/MCNotificationCenter.h"
#include "platform/core/MCOperationQueue.h"
#include "platform/core/MCUserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------- size filters and limits

double MCMinimumImageSideForSetting(double m)
{
    // Zero, negative and NaN settings all give 0, which callers read as no minimum; the negated
    // comparison is what lets NaN through to this branch.
    if (!(m > 0))
        return 0;
    // Squares the setting, scales it by 10000/16, rounds up and multiplies by 16, so the result is
    // always a multiple of 16: m = 1 gives ceil(625) × 16 = 10000, and m = 0.5 gives ceil(156.25)
    // = 157, times 16 = 2512.
    return std::ceil(m * m * 10000.0 / 16.0) * 16.0;
}

// Accepts an image when both of its sides reach the threshold that MCMinimumImageSideForSetting
// derives from the setting.
bool MCIsImageSizeFit(double minImageSize, double width, double height)
{
    const double threshold = MCMinimumImageSideForSetting(minImageSize);
    // A threshold of 0, meaning no usable setting, accepts every image whatever its size.
    if (threshold <= 0)
        return true;
    // Each side must reach the threshold on its own. With setting 1 (threshold 10000), an image
    // 12000 wide and 9000 high fails on its height.
    return threshold <= width && threshold <= height;
}

// Compares a byte count with a minimum given as a value and a unit index from 0 to 4, and returns
// true when the file passes.
bool MCIsFileSizeFit(double minFileSize, qint64 unit, quint64 fileSize)
{
    // A minimum that is not positive (NaN included) applies no filter, and neither does a unit
    // outside 0–4. The unsigned cast turns a negative unit into a huge number, so the same test
    // catches it.
    if (!(minFileSize > 0) || quint64(unit) > 4)
        return true;
    // Rounded half away from zero, in thousandths of the unit for every unit above bytes.
    const long double base = unit == 0 ? std::round((long double)minFileSize)
                                       : std::round((long double)minFileSize * 1000.0L);
    // Indices 0 and 1 share the factor 1. Unit 0 counts the rounded setting itself, so 1.5 gives
    // 2. Unit 1 counts its thousandths, so 1.5 gives 1500. Units 2, 3 and 4 give 1,500,000, 1.5e9
    // and 1.5e12 for the same setting.
    static const long double factors[] = {1.0L, 1.0L, 1000.0L, 1e6L, 1e9L};
    // The base is already a whole number and every factor is whole, so the minimum is whole too,
    // and the conversion below drops no fraction.
    const long double minimum = base * factors[unit];
    // A setting that rounds to zero lets every file through. For example, 0.0004 under unit 1
    // gives round(0.4) = 0.
    if (minimum <= 0)
        return true;
    // A minimum beyond any file size lets nothing through.
    if (minimum >= (long double)std::numeric_limits<quint64>::max())
        return false;
    // A file whose size is unknown arrives here as 0 (see isFileSizeFit), so it fails any positive
    // minimum.
    return fileSize >= quint64(minimum);
}

// Bounds a dragged divider from the left. Divider 0 stops at 200 or beyond. Divider 1 stops at
// width − 345 or beyond, which keeps the pane on its right at most 345 wide. In a 1000-wide view,
// divider 1 cannot go left of 655. Other dividers pass unchanged.
double MCPhotoListConstrainMinCoordinate(double proposed, double width, int divider)
{
    if (divider == 0)
        return std::max(proposed, 200.0);
    if (divider == 1)
        return std::max(proposed, width - 345.0);
    return proposed;
}

// The matching bound from the right. Divider 0 stops at 300 at most. Divider 1 stops at width −
// 264 at most, so the right pane keeps at least 264 (736 in a 1000-wide view). These agree with
// the widths loadView sets on the containers.
double MCPhotoListConstrainMaxCoordinate(double proposed, double width, int divider)
{
    if (divider == 0)
        return std::min(proposed, 300.0);
    if (divider == 1)
        return std::min(proposed, width - 264.0);
    return proposed;
}

namespace {

// Indices of the split view's children, in the order loadView adds them. setPaneCollapsed,
// applyPaneWidths and splitViewDidResizeSubviews index sizes() with them.
enum Pane { TreePane = 0, BrowserPane = 1, InfoPane = 2 };

// The tool bar's pictures, drawn in white so they take the button's look.
enum class ToolbarImage { Add, Groups, Filter, Clear, Metadata, Rename, Info, Convert };

// Draws the same 20-unit picture twice, on a 20×20 pixmap and on a 40×40 pixmap with device pixel
// ratio 2, so the icon carries a sharp bitmap for both ordinary and double-density screens.
QIcon toolbarIcon(ToolbarImage kind)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(20 * scale, 20 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Every case strokes white outlines with no fill. Info alone switches the brush to white,
        // after its outline, to fill its dot.
        switch (kind) {
        case ToolbarImage::Add:
            p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
            p.drawLine(QPointF(10, 6), QPointF(10, 14));
            p.drawLine(QPointF(6, 10), QPointF(14, 10));
            break;
        case ToolbarImage::Groups:
            p.drawRoundedRect(QRectF(2.5, 3.5, 15, 13), 2, 2);
            p.drawLine(QPointF(7.5, 3.5), QPointF(7.5, 16.5));
            break;
        case ToolbarImage::Filter: {
            QPainterPath funnel;
            funnel.moveTo(3, 4);
            funnel.lineTo(17, 4);
            funnel.lineTo(11.5, 10.5);
            funnel.lineTo(11.5, 16);
            funnel.lineTo(8.5, 14.5);
            funnel.lineTo(8.5, 10.5);
            funnel.closeSubpath();
            p.drawPath(funnel);
            break;
        }
        case ToolbarImage::Clear:
            p.drawLine(QPointF(3.5, 5.5), QPointF(16.5, 5.5));
            p.drawLine(QPointF(8, 3.5), QPointF(12, 3.5));
            p.drawRoundedRect(QRectF(5, 5.5, 10, 11.5), 1.5, 1.5);
            p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 14));
            p.drawLine(QPointF(11.5, 8.5), QPointF(11.5, 14));
            break;
        case ToolbarImage::Metadata: {
            QPainterPath tag;
            tag.moveTo(3, 3);
            tag.lineTo(10, 3);
            tag.lineTo(17, 10);
            tag.lineTo(10, 17);
            tag.lineTo(3, 10);
            tag.closeSubpath();
            p.drawPath(tag);
            p.drawEllipse(QPointF(6.8, 6.8), 1.3, 1.3);
            break;
        }
        case ToolbarImage::Rename:
            p.drawRoundedRect(QRectF(2.5, 6, 15, 8), 1.5, 1.5);
            p.drawLine(QPointF(12.5, 3), QPointF(12.5, 17));
            p.drawLine(QPointF(10.5, 3), QPointF(14.5, 3));
            p.drawLine(QPointF(10.5, 17), QPointF(14.5, 17));
            break;
        case ToolbarImage::Info:
            p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
            p.drawLine(QPointF(10, 9), QPointF(10, 14));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(10, 6.2), 0.6, 0.6);
            break;
        case ToolbarImage::Convert:
            p.drawRoundedRect(QRectF(2.5, 4.5, 9, 11), 1.5, 1.5);
            p.drawLine(QPointF(11.5, 10), QPointF(17.5, 10));
            p.drawLine(QPointF(14.5, 7), QPointF(17.5, 10));
            p.drawLine(QPointF(14.5, 13), QPointF(17.5, 10));
            break;
        }
        // Painting is ended before the pixmap is handed to the icon, so the icon takes the
        // finished picture.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A container pane that paints its background (the panes' own views fill it).
QWidget *paneContainer(const QString &name, QWidget *content = nullptr)
{
    // Zero margins and spacing let a pane's one view fill it. The content is optional because
    // viewControllerDidLoad adds the panel views to these layouts later.
    auto *container = new MCDarkBackgroundView;
    container->setObjectName(name);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    return container;
}


} // namespace

// ---------------------------------------------------------------- file operations' host

class MCPhotoListViewController::FileOperationsHost : public MCPhotoListFileOperationsHost
{
public:
    // Adapter through which MCPhotoListFileOperations reaches the screen. It keeps a reference to
    // the screen that creates and owns it in m_fileOperationsHost.
    explicit FileOperationsHost(MCPhotoListViewController &screen) : m_screen(screen) {}
    QWidget *hostWindow() override { return m_screen.view()->window(); }
    MCFileList selectedItems() override { return m_screen.selectedItems(); }
    // Removal goes straight to the shared container. The screen hears of it through the
    // container's removal notification, like any other removal.
    void removeFiles(const MCFileList &files) override { MCFileContainer::sharedContainer().removeFiles(files); }
    void importItemsAtURLs(const QStringList &paths) override { m_screen.importItemsAtURLs(paths); }
    void noteItemsWereUpdated(const MCFileList &files) override
    {
        m_screen.treePanelViewController()->noteItemsWereUpdated(files);
    }
    // Paths with no file in the container are skipped, so the result can be shorter than the list
    // of paths.
    MCFileList itemsAtPaths(const QStringList &paths) override
    {
        const MCFileContainer &container = MCFileContainer::sharedContainer();
        MCFileList files;
        for (const QString &path : paths)
            if (auto file = container.fileWithPath(path))
                files << file;
        return files;
    }
    void reloadInfoPanel() override { m_screen.reloadInfoPanel(); }
    // Repaints the grid's viewport without reloading its data.
    void redisplayBrowser() override
    {
        if (MCBrowserView *grid = m_screen.browserViewController()->browserView())
            grid->viewport()->update();
    }
    bool skipsActions() const override { return m_screen.skipsActions(); }

private:
    MCPhotoListViewController &m_screen;
};

// ---------------------------------------------------------------- set-up

MCPhotoListViewController::MCPhotoListViewController(MCMainWindowController *mainController, MCUserDefaults *defaults,
                                                     QObject *parent)
    : MCPhotoListScreen(parent),
      m_mainController(mainController),
      m_defaults(defaults ? *defaults : MCUserDefaults::standardUserDefaults()),
      m_observer(std::make_unique<QObject>())
{
    // The host is made first because the file operations take a reference to it. m_defaults is the
    // given defaults object or, when none is given, the standard one.
    m_fileOperationsHost = std::make_unique<FileOperationsHost>(*this);
    m_fileOperations = std::make_unique<MCPhotoListFileOperations>(*m_fileOperationsHost, &m_defaults);
    // The runner is set only when the edit-metadata dialog is available. Otherwise the file
    // operations keep whatever they do without one.
    if (MCEditMetadataDialog::isAvailable()) {
        m_fileOperations->setEditMetadataDialogRunner(
            [](const MCFileList &items,
               QWidget *window) -> std::optional<std::pair<MCFileList, std::shared_ptr<MCMetadataConverter>>> {
                // The dialog has no parent and runs as a sheet on the window. Only a return of
                // 1000 goes on; a dialog that could not be made, or any other return, gives
                // nullopt and nothing is edited.
                std::unique_ptr<MCEditMetadataDialog> dialog = MCEditMetadataDialog::dialogWithItems(items, nullptr);
                if (!dialog || MCPhotoListFileOperations::runSheetAndWait(*dialog, window) != 1000)
                    return std::nullopt;
                // The edit runs on copies of the stages: the dialog's converter (the shared one)
                // may be edited again in a new dialog while the files are still being written.
                auto snapshot = std::make_shared<MCMetadataConverter>(&dialog->converter()->userDefaults());
                QList<MCEditMetadataStageRef> stages;
                // Each stage is copied with editCopy. The snapshot shares only the defaults object
                // with the dialog's converter, not its stages.
                for (const MCEditMetadataStageRef &stage : dialog->converter()->allStages())
                    stages.append(stage->editCopy());
                snapshot->setStagesFromArray(stages);
                // The items and the snapshot are taken out before the dialog is destroyed at the
                // end of the lambda.
                return std::make_pair(dialog->items(), snapshot);
            });
    }
}

// Teardown runs in this order. The observers go first, so no notification reaches a screen being
// destroyed. Next comes the missing-files worker, then the loading operations. Last, the back
// pointers that the panels and the overlay keep to this screen are cleared.
MCPhotoListViewController::~MCPhotoListViewController()
{
    MCNotificationCenter::defaultCenter().removeObserver(m_observer.get());
    // The running check is waited for, after the queued ones are cancelled, so no worker block is
    // left running once the screen is gone.
    if (m_missingCheckQueue) {
        m_missingCheckQueue->cancelAllOperations();
        m_missingCheckQueue->waitUntilAllOperationsAreFinished();
    }
    cancelLoadingOperations();
    m_loadingOperationQueue.reset();
    // The child controllers are shared and may outlive the screen. Clearing their parent and
    // delegate keeps them from calling into it afterwards.
    if (m_browserViewController)
        m_browserViewController->setParentController(nullptr);
    if (m_treePanelViewController)
        m_treePanelViewController->setDelegate(nullptr);
    if (m_overlayView) {
        m_overlayView->setDelegate(nullptr);
        // The tab-stop lambda captures this, so it is replaced by an empty one.
        m_overlayView->setTabStops({});
    }
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
}

// Registers a factory through which MCPhotoListScreen creates this class. The lambda passes only
// the owner, so the other constructor arguments take their declared defaults.
void MCPhotoListViewController::installAsPhotoListScreen()
{
    MCPhotoListScreen::setFactory(
        [](MCMainWindowController *owner) { return std::make_shared<MCPhotoListViewController>(owner); });
}

MCMainWindowController *MCPhotoListViewController::mainController() const { return m_mainController.data(); }

// Builds the overlay, the tool bar and a three-pane split view whose panes are still empty.
// Stretch factors 0, 1, 0 give every change of the window's width to the grid.
QWidget *MCPhotoListViewController::loadView()
{
    m_overlayView = new MCOverlayDroppableView;
    m_overlayView->setObjectName(nibName());
    m_overlayView->setAutoFillBackground(true);
    QPalette palette = m_overlayView->palette();
    palette.setColor(QPalette::Window, MCColorQuillon::browserViewBackgroundColor());
    m_overlayView->setPalette(palette);
    auto *layout = new QVBoxLayout(m_overlayView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tool bar is added first, so it sits above the split view in the vertical layout.
    m_toolbarContainerView = buildToolbar();
    layout->addWidget(m_toolbarContainerView);

    auto *split = new MCDarkSplitView(Qt::Horizontal);
    split->setObjectName(QStringLiteral("splitView"));
    split->setHandleWidth(1);
    split->setChildrenCollapsible(true);
    m_treeContainerView = paneContainer(QStringLiteral("treeContainerView"));
    m_browserContainerView = paneContainer(QStringLiteral("browserContainerView"));
    m_infoContainerView = paneContainer(QStringLiteral("infoContainerView"));
    // The tree pane 200 to 300 points, the info pane 264 to 345; the grid takes the rest and
    // every change of the window's width.
    m_treeContainerView->setMinimumWidth(200);
    m_treeContainerView->setMaximumWidth(300);
    m_infoContainerView->setMinimumWidth(264);
    m_infoContainerView->setMaximumWidth(345);
    // The grid has a minimum width of its own and cannot collapse, so the side panes give way to
    // it and not the other way round.
    m_browserContainerView->setMinimumWidth(200);
    split->addWidget(m_treeContainerView);
    split->addWidget(m_browserContainerView);
    split->addWidget(m_infoContainerView);
    // Only the tree and info panes may be dragged shut, and a shut pane reports size 0, which
    // isPaneCollapsed tests for.
    split->setCollapsible(TreePane, true);
    split->setCollapsible(BrowserPane, false);
    split->setCollapsible(InfoPane, true);
    split->setStretchFactor(TreePane, 0);
    split->setStretchFactor(BrowserPane, 1);
    split->setStretchFactor(InfoPane, 0);
    // 600 is only a starting width for the grid. applyPaneWidths sets the remembered side widths
    // again once the screen has appeared at its size.
    split->setSizes({int(m_treePaneWidth), 600, int(m_infoPaneWidth)});
    // Every drag of a divider goes through splitViewDidResizeSubviews, which records the widths
    // and brings the visibility defaults and buttons into line.
    connect(split, &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });
    m_splitView = split;
    // Stretch 1 gives the split view all the height below the tool bar.
    layout->addWidget(split, 1);
    return m_overlayView;
}

QWidget *MCPhotoListViewController::buildToolbar()
{
    auto *toolbar = new MCToolbarBackgroundView;
    toolbar->setObjectName(QStringLiteral("toolbarContainerView"));
    auto *layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(4);
    // The buttons take the keyboard by Tab only, never by a click (the tool-bar button's own
    // policy), so Space and Return pressed after a click still reach the grid. A button pressed
    // from the keyboard hands the keyboard to the grid before its command runs: what the command
    // opens gives it back there when it closes.
    auto button = [&](const QString &title, ToolbarImage image, auto slot, bool checkable = false) {
        auto *b = new MCToolbarButtonCell(title);
        b->setIcon(toolbarIcon(image));
        b->setAccessibleName(title);
        b->setCheckable(checkable);
        // The slot is copied into the connection. The focus check runs before the slot, so the
        // grid already has the keyboard when the command opens anything.
        connect(b, &QAbstractButton::clicked, this, [this, b, slot] {
            if (b->hasFocus())
                focusBrowserView();
            slot();
        });
        layout->addWidget(b);
        return b;
    };
    m_addButton = button(tr("Add"), ToolbarImage::Add, [this] { addPhotosToList(); });
    m_addButton->setToolTip(tr("Add photos or folders to the list"));
    // Groups and Info are checkable. Their checked state is set from the panes' state by
    // restoreSplitViewState, the toggles and splitViewDidResizeSubviews.
    m_groupsButton = button(tr("Groups"), ToolbarImage::Groups, [this] { toggleGroupsPanel(); }, true);
    layout->addSpacing(12);
    m_filterButton = button(tr("Filter"), ToolbarImage::Filter, [this] { toggleFilterPanel(); });
    m_clearListButton = button(tr("Clear List"), ToolbarImage::Clear, [this] { clearPhotosListDidClick(); });
    layout->addStretch(1);
    // The range comes from zoomMin and zoomMax, and the starting value from the stored scale.
    // viewControllerDidLoad later sets the slider to the value the grid reports.
    m_zoomSlider = new MCSlider;
    m_zoomSlider->setCell(std::make_unique<MCZoomSliderCell>());
    m_zoomSlider->setMinValue(zoomMin());
    m_zoomSlider->setMaxValue(zoomMax());
    m_zoomSlider->setDoubleValue(m_defaults.doubleForKey(kMCPhotoListScaleKey));
    m_zoomSlider->setFixedWidth(120);
    m_zoomSlider->setAccessibleName(tr("Thumbnail size"));
    m_zoomSlider->setFocusPolicy(Qt::TabFocus); // as the buttons: dragged, it leaves the keyboard to the grid
    // The slider and the grid feed values to each other (zoomDidChangeTo moves the slider). The
    // 1e-9 test stops a value already in place from being sent back, which ends the round trip.
    connect(m_zoomSlider, &MCSlider::doubleValueChanged, this, [this](double value) {
        if (m_browserViewController && std::abs(zoomValue() - value) > 1e-9)
            setZoomValue(value);
    });
    layout->addWidget(m_zoomSlider);
    layout->addStretch(1);
    // Edit and Rename go through performCommand, the same path the menu uses, so they end with
    // updateToolbarButtons.
    m_editEXIFButton = button(tr("Edit Metadata"), ToolbarImage::Metadata,
                              [this] { performCommand(MCPhotoListCommand::EditMetadataForSelectedItems); });
    m_renameButton =
        button(tr("Rename"), ToolbarImage::Rename, [this] { performCommand(MCPhotoListCommand::RenameSelectedItems); });
    layout->addSpacing(12);
    m_infoButton = button(tr("Info"), ToolbarImage::Info, [this] { toggleImageInfo(); }, true);
    // The button's label and action change with the Alt key; updateToolbarButtons sets
    // m_convertsSelectedOnly, which convertButtonClicked reads.
    m_convertButton = button(tr("Convert"), ToolbarImage::Convert, [this] { convertButtonClicked(); });
    m_convertButton->setToolTip(tr("Hold Alt to convert the selected photos only"));
    return toolbar;
}

void MCPhotoListViewController::viewControllerDidLoad()
{
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    const void *container = &MCFileContainer::sharedContainer();
    // The container's address is the sender key, so only additions and removals from the shared
    // container arrive here. The destructor removes these observers through m_observer.
    center.addObserver(m_observer.get(), kMCFileContainerDidAddFiles, container,
                       [this](const MCNotification &notification) {
                           fileContainerDidAddFiles(MCFileContainer::filesFromUserInfo(notification.userInfo));
                       });
    center.addObserver(m_observer.get(), kMCFileContainerDidRemoveFiles, container,
                       [this](const MCNotification &notification) {
                           fileContainerDidRemoveFiles(MCFileContainer::filesFromUserInfo(notification.userInfo));
                       });
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, this,
            &MCPhotoListViewController::applyTheme);

    // One operation at a time, so the update that an import queues runs only after that import and
    // any work queued before it.
    m_loadingOperationQueue = std::make_unique<MCOperationQueue>();
    m_loadingOperationQueue->setName(QStringLiteral("Photo list loading"));
    m_loadingOperationQueue->setMaxConcurrentOperationCount(1);

    // The tree panel is made before the grid because the grid starts with the tree's selected
    // groups. Tree callbacks that come before the grid exists return early.
    m_treePanelViewController = std::make_shared<MCTreePanelViewController>();
    m_treePanelViewController->setDelegate(this);
    m_treeContainerView->layout()->addWidget(m_treePanelViewController->view());
    // The request to show the grouping presets is passed on only when a main controller exists to
    // take it.
    if (m_mainController)
        connect(m_treePanelViewController.get(), &MCTreePanelViewController::showPreferencesWithGroupingPresets,
                m_mainController.data(), &MCMainWindowController::preferencesWithGroupingPresetsRequested);

    m_infoPanelViewController = std::make_shared<MCInfoPanelViewController>();
    m_infoContainerView->layout()->addWidget(m_infoPanelViewController->view());

    m_browserViewController = std::make_shared<MCBrowserViewController>();
    m_browserViewController->setHasFilterPanel(true);
    m_browserViewController->setZoomMin(zoomMin());
    m_browserViewController->setZoomMax(zoomMax());
    m_browserViewController->setZoomValue(0.5);
    // Makes this screen the grid's parent controller; the destructor clears it again.
    m_browserViewController->setParentController(this);
    m_browserViewController->setGroups(m_treePanelViewController->selectedGroups());
    m_browserContainerView->layout()->addWidget(m_browserViewController->view());
    // A click in the tool bar, on a button or between them, leaves the keyboard with the grid,
    // not with the screen around it (which takes it on a click so the start screen can). The
    // tool bar takes the click's focus and hands it on (see eventFilter); Tab never stops there.
    m_toolbarContainerView->setFocusPolicy(Qt::ClickFocus);
    m_toolbarContainerView->installEventFilter(this);
    // Tab runs as the screen reads: the tool bar from left to right, the group tree, the grid
    // with the filter panel above it and the path and status bars below, then the info panel;
    // Shift+Tab runs back, and neither leaves the screen.
    m_overlayView->setTabStops([this] {
        // The lambda runs each time the overlay asks, so the order reflects the controls present
        // at that moment.
        return MCTabControls(m_toolbarContainerView) + MCTabControls(m_treeContainerView) +
               m_browserViewController->tabStops() + MCTabControls(m_infoContainerView);
    });
    // applyTheme needs the grid, which exists only from here on.
    applyTheme();
    m_browserViewController->browserView()->setShowsGroupHeaders(true);
    m_browserViewController->browserView()->reloadData();
    // The slider takes the value the grid reports after setup rather than the one it was built
    // with.
    if (m_zoomSlider)
        m_zoomSlider->setDoubleValue(zoomValue());

    m_overlayView->setDelegate(this);

    // The buttons' enabled state and the panes' stored visibility are applied last, once every
    // panel exists.
    updateToolbarButtons();
    restoreSplitViewState();
}

// Called at load and on every appearance change. It is a no-op until the grid exists.
void MCPhotoListViewController::applyTheme()
{
    if (!m_browserViewController)
        return;
    MCBrowserView *grid = m_browserViewController->browserView();
    // The palette is set on both the grid and its viewport, because the viewport paints the
    // background behind the cells.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, MCColorQuillon::browserViewBackgroundColor());
    grid->setPalette(palette);
    grid->viewport()->setPalette(palette);
    grid->setSelectionFillColor(MCColorQuillon::browserSelectingRectFillColor());
    grid->setSelectionStrokeColor(MCColorQuillon::browserSelectingRectStrokeColor());
    // The header colours are set only when the header cell is an MCBrowserHeaderCell.
    if (auto *header = dynamic_cast<MCBrowserHeaderCell *>(grid->headerCell())) {
        header->setBackgroundFillColor(MCColorQuillon::browserHeaderCellFillColor());
        header->setBackgroundStrokeColor(MCColorQuillon::browserHeaderCellStrokeColor());
    }
    grid->viewport()->update();
}

// ---------------------------------------------------------------- appearing

void MCPhotoListViewController::viewControllerWillAppear(bool animated)
{
    MCPhotoListScreen::viewControllerWillAppear(animated);
    m_browserViewController->viewControllerWillAppear(animated);
    // Refreshes the buttons, since the list may have changed while the screen was away.
    updateToolbarButtons();
}

// Gives the keyboard to the grid when it exists; the tool bar and the screen's appearance both
// hand focus over this way.
void MCPhotoListViewController::focusBrowserView()
{
    if (m_browserViewController && m_browserViewController->browserView())
        m_browserViewController->browserView()->setFocus(Qt::OtherFocusReason);
}

void MCPhotoListViewController::viewControllerDidAppear(bool animated)
{
    MCPhotoListScreen::viewControllerDidAppear(animated);
    focusBrowserView();
    QWidget *window = view()->window();
    // The filter is moved only when the window changed, so it is never installed twice on one
    // window.
    if (window && window != view()) {
        window->setWindowTitle(tr("Quillon - Photo Browser"));
        if (m_observedWindow != window) {
            if (m_observedWindow)
                m_observedWindow->removeEventFilter(this);
            m_observedWindow = window;
            window->installEventFilter(this);
        }
    }
    // Commands act again now that the screen is shown; viewControllerWillDisappear sets the flag.
    m_skipsActions = false;
    // The stored pane widths are applied on the first appearance only; after that the user's drags
    // keep them.
    if (!m_paneWidthsApplied)
        applyPaneWidths();
    m_browserViewController->viewControllerDidAppear(animated);
    // Lets menus and other listeners revalidate the commands for the shown screen.
    emit commandsChanged();
}

void MCPhotoListViewController::viewControllerWillDisappear(bool animated)
{
    MCPhotoListScreen::viewControllerWillDisappear(animated);
    // Key and activation events from the window stop reaching the screen while it is away. Alt is
    // reset because its release might never be seen, and commands are skipped.
    if (m_observedWindow) {
        m_observedWindow->removeEventFilter(this);
        m_observedWindow = nullptr;
    }
    m_isOptionKeyPressed = false;
    m_skipsActions = true;
    m_browserViewController->viewControllerWillDisappear(animated);
}

void MCPhotoListViewController::viewControllerDidDisappear(bool animated)
{
    MCPhotoListScreen::viewControllerDidDisappear(animated);
    m_browserViewController->viewControllerDidDisappear(animated);
    emit commandsChanged();
}

bool MCPhotoListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A focus change on the tool bar hands the keyboard to the grid. Returning false still lets
    // the tool bar handle the event.
    if (watched == m_toolbarContainerView && event->type() == QEvent::FocusIn) {
        focusBrowserView();
        return false;
    }
    if (watched == m_observedWindow) {
        switch (event->type()) {
        // Every key press or release in the window recomputes the modifiers, not only the Alt
        // key's own events.
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            Qt::KeyboardModifiers modifiers = key->modifiers();
            // The event of the Alt key itself carries the state before it changed.
            if (key->key() == Qt::Key_Alt)
                modifiers = event->type() == QEvent::KeyPress ? (modifiers | Qt::AltModifier)
                                                              : (modifiers & ~Qt::AltModifier);
            flagsChanged(modifiers);
            break;
        }
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        case QEvent::WindowActivate:
            // Photos deleted elsewhere while we were away leave the list.
            removeMissingPhotos();
            break;
        default:
            break;
        }
    }
    // Every event, filtered or not, also passes to the base class filter.
    return MCPhotoListScreen::eventFilter(watched, event);
}

// ---------------------------------------------------------------- panes

bool MCPhotoListViewController::isInfoPanelVisible() const { return m_defaults.boolForKey(kMCInfoPanelIsVisibleKey); }

// Writes the stored flag and refreshes the preview; it does not move the panes, which callers do
// with expand or collapse.
void MCPhotoListViewController::setInfoPanelVisible(bool visible)
{
    m_defaults.setBool(visible, kMCInfoPanelIsVisibleKey);
    updateInfoPanel();
}

bool MCPhotoListViewController::isTreePanelVisible() const { return m_defaults.boolForKey(kMCTreePanelIsVisibleKey); }

// Only writes the stored flag; callers move the pane and the Groups button.
void MCPhotoListViewController::setTreePanelVisible(bool visible) { m_defaults.setBool(visible, kMCTreePanelIsVisibleKey); }

// Reads both flags before writing them back unchanged, then opens or shuts each pane to match. At
// load m_paneWidthsApplied is still false, so a pane shut here does not overwrite its remembered
// width.
void MCPhotoListViewController::restoreSplitViewState()
{
    const bool info = isInfoPanelVisible();
    const bool tree = isTreePanelVisible();
    setInfoPanelVisible(info);
    setTreePanelVisible(tree);
    info ? expandInfoPanel() : collapseInfoPanel();
    setInfoButtonState(info);
    tree ? expandTreePanel() : collapseTreePanel();
    if (m_groupsButton)
        m_groupsButton->setChecked(tree);
    emit commandsChanged();
}

// The flag is written before the pane moves, so updateInfoPanel, run by setInfoPanelVisible,
// already sees the new state.
void MCPhotoListViewController::toggleImageInfo()
{
    const bool visible = !isInfoPanelVisible();
    setInfoPanelVisible(visible);
    visible ? expandInfoPanel() : collapseInfoPanel();
    setInfoButtonState(visible);
    emit commandsChanged();
}

void MCPhotoListViewController::toggleGroupsPanel()
{
    const bool visible = !isTreePanelVisible();
    setTreePanelVisible(visible);
    visible ? expandTreePanel() : collapseTreePanel();
    if (m_groupsButton)
        m_groupsButton->setChecked(visible);
    emit commandsChanged();
}

void MCPhotoListViewController::setInfoButtonState(bool on)
{
    if (m_infoButton)
        m_infoButton->setChecked(on);
}

// With no split view, or an index past its children, the pane counts as collapsed.
bool MCPhotoListViewController::isPaneCollapsed(int index) const
{
    if (!m_splitView)
        return true;
    const QList<int> sizes = m_splitView->sizes();
    return index >= sizes.size() || sizes.at(index) <= 0;
}

// Trace, with sizes [250, 700, 300] and total 1250: shutting the info pane stores 300, sets it to
// 0 and gives the grid 1250 − 250 = 1000; opening it again gives 300 back and the grid 700.
void MCPhotoListViewController::setPaneCollapsed(int index, bool collapsed)
{
    if (!m_splitView)
        return;
    QList<int> sizes = m_splitView->sizes();
    // Only the three-pane layout from loadView is handled; anything else is left alone.
    if (sizes.size() != 3)
        return;
    const int total = sizes[0] + sizes[1] + sizes[2];
    // Any index other than TreePane uses the info pane's width; callers pass only TreePane or
    // InfoPane.
    double &width = index == TreePane ? m_treePaneWidth : m_infoPaneWidth;
    // A pane remembers its width while it is shut, so it opens as wide as it was.
    if (collapsed && sizes[index] > 0 && m_paneWidthsApplied)
        width = sizes[index];
    sizes[index] = collapsed ? 0 : int(width);
    // The grid takes what is left and never goes below 0, even if the side widths exceed the
    // total.
    sizes[BrowserPane] = std::max(0, total - sizes[TreePane] - sizes[InfoPane]);
    m_splitView->setSizes(sizes);
    showPaneContents(index, !collapsed);
}

void MCPhotoListViewController::showPaneContents(int index, bool shown)
{
    // A shut pane keeps its place in the split view, which only moves it out of sight: its
    // panel is hidden as well, so Tab passes over the controls nobody can see.
    MCViewController *panel = index == TreePane ? static_cast<MCViewController *>(m_treePanelViewController.get())
                                                : m_infoPanelViewController.get();
    // A panel whose view was never loaded is left alone, so this does not force its view to be
    // built.
    if (panel && panel->isViewLoaded())
        panel->view()->setVisible(shown);
}

// Sets the remembered widths on the panes that are open; a pane at 0 stays shut. The flag is set
// before the size check, so this runs at most once, even if the check fails.
void MCPhotoListViewController::applyPaneWidths()
{
    // Until the screen is shown at its size, the layout squeezes the side panes to their least;
    // their widths are given once it is.
    m_paneWidthsApplied = true;
    QList<int> sizes = m_splitView->sizes();
    if (sizes.size() != 3)
        return;
    const int total = sizes[0] + sizes[1] + sizes[2];
    if (sizes[TreePane] > 0)
        sizes[TreePane] = int(m_treePaneWidth);
    // Trace, with sizes [200, 1100, 264], total 1564 and remembered widths 250 and 300: the result
    // is [250, 1014, 300].
    if (sizes[InfoPane] > 0)
        sizes[InfoPane] = int(m_infoPaneWidth);
    sizes[BrowserPane] = std::max(0, total - sizes[TreePane] - sizes[InfoPane]);
    m_splitView->setSizes(sizes);
}

// The four wrappers all go through setPaneCollapsed, which also shows or hides the pane's panel.
void MCPhotoListViewController::expandInfoPanel() { setPaneCollapsed(InfoPane, false); }
void MCPhotoListViewController::collapseInfoPanel() { setPaneCollapsed(InfoPane, true); }
void MCPhotoListViewController::expandTreePanel() { setPaneCollapsed(TreePane, false); }
void MCPhotoListViewController::collapseTreePanel() { setPaneCollapsed(TreePane, true); }

// Widths are recorded only after applyPaneWidths, because before that the layout squeezes the side
// panes to their least. A pane at 0 keeps its previous width.
void MCPhotoListViewController::splitViewDidResizeSubviews()
{
    // The widths the user gave the open panes are the ones they reopen with.
    if (m_splitView && m_paneWidthsApplied) {
        const QList<int> sizes = m_splitView->sizes();
        if (sizes.size() == 3 && sizes[TreePane] > 0)
            m_treePaneWidth = sizes[TreePane];
        if (sizes.size() == 3 && sizes[InfoPane] > 0)
            m_infoPaneWidth = sizes[InfoPane];
    }
    const bool infoShown = !isPaneCollapsed(InfoPane);
    // The defaults are written only when the shown state differs, so a drag that changes widths
    // alone writes nothing there.
    if (infoShown != isInfoPanelVisible())
        m_defaults.setBool(infoShown, kMCInfoPanelIsVisibleKey);
    const bool treeShown = !isPaneCollapsed(TreePane);
    if (treeShown != isTreePanelVisible())
        m_defaults.setBool(treeShown, kMCTreePanelIsVisibleKey);
    showPaneContents(InfoPane, infoShown);
    showPaneContents(TreePane, treeShown);
    setInfoButtonState(infoShown);
    if (m_groupsButton)
        m_groupsButton->setChecked(treeShown);
    emit commandsChanged();
}

// A hidden info panel is not updated. The preview becomes the grid's first selected item, whatever
// firstSelectedItem gives when nothing is selected.
void MCPhotoListViewController::updateInfoPanel()
{
    if (!isInfoPanelVisible() || !m_infoPanelViewController || !m_browserViewController)
        return;
    m_infoPanelViewController->setPreviewItem(m_browserViewController->firstSelectedItem());
}

// Clears the preview first, then sets it again only when the panel is visible, so a hidden panel
// is left empty.
void MCPhotoListViewController::reloadInfoPanel()
{
    if (!m_infoPanelViewController)
        return;
    m_infoPanelViewController->setPreviewItem(nullptr);
    updateInfoPanel();
}

// ---------------------------------------------------------------- selection and contents

bool MCPhotoListViewController::hasSelectedItems() const
{
    // Before the grid exists there is no selection and no items, and the zoom falls back to the
    // stored scale.
    return m_browserViewController && m_browserViewController->hasSelectedItems();
}

MCFileList MCPhotoListViewController::selectedItems() const
{
    return m_browserViewController ? m_browserViewController->selectedItems() : MCFileList();
}

bool MCPhotoListViewController::hasItems() const
{
    return m_browserViewController && m_browserViewController->numberOfItems() != 0;
}

// Concatenates the items of each of the grid's filtered groups, in group order; this is the set
// that convertItems hands on.
MCFileList MCPhotoListViewController::allItems() const
{
    MCFileList items;
    if (!m_browserViewController)
        return items;
    for (const auto &group : m_browserViewController->filteredGroups())
        items.append(group->items());
    return items;
}

// True when isDescendantOf holds against any group the grid shows; a null group or a missing grid
// gives false.
bool MCPhotoListViewController::isGroupSelected(const MCGroupPtr &group) const
{
    if (!group || !m_browserViewController)
        return false;
    for (const MCGroupPtr &shown : m_browserViewController->groups())
        if (group->isDescendantOf(shown.get()))
            return true;
    return false;
}

double MCPhotoListViewController::zoomValue() const
{
    return m_browserViewController ? m_browserViewController->zoomValue() : m_defaults.doubleForKey(kMCPhotoListScaleKey);
}

void MCPhotoListViewController::setZoomValue(double value)
{
    if (m_browserViewController)
        m_browserViewController->setZoomValue(value);
}

// ---------------------------------------------------------------- adding photos

void MCPhotoListViewController::addPhotosToList()
{
    // The chooser runs on the screen's window. An empty answer, as when it is cancelled, imports
    // nothing.
    const QStringList paths = MCImportSupport::choosePhotosToAdd(view()->window());
    if (!paths.isEmpty())
        importItemsAtURLs(paths);
}

// Returns false only for an empty list. Otherwise the operation is queued and true is returned,
// whatever the import finds.
bool MCPhotoListViewController::importItemsAtURLs(const QStringList &paths)
{
    if (paths.isEmpty())
        return false;
    // The loading queue and the grid are created while the view loads, so the view is forced to
    // exist first.
    view(); // the queue and the grid come with the view
    auto operation = std::make_shared<MCImportOperation>();
    operation->setImportTypes(MCUTType::allowedTypeIdentifiers());
    // Duplicate paths are dropped through a set, which also loses their order: ["a", "b", "a"]
    // becomes two paths in no set order.
    operation->setImportURLs(QStringList(QSet<QString>(paths.begin(), paths.end()).values()));
    const void *key = operation.get();
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    // The operation's address is the sender key, so each handler hears only its own operation.
    // importOperationDidFinish removes both observers.
    center.addObserver(m_observer.get(), kMCImportOperationDidStartNotification, key,
                       [this](const MCNotification &n) { importOperationDidStart(n.object); });
    center.addObserver(m_observer.get(), kMCImportOperationDidFinishNotification, key,
                       [this](const MCNotification &n) { importOperationDidFinish(n.object, n.userInfo); });
    // The map keeps the operation alive, so its address stays unique until
    // loadingOperationFinished erases the entry. The entry also records the generation at queueing
    // time.
    m_loadingOperations[key] = {operation, m_generation};
    ++m_loadingOperationCount;
    m_loadingOperationQueue->addOperation(operation);
    return true;
}

// False for an operation that is not in the map (already finished) or that was queued before the
// last clear.
bool MCPhotoListViewController::isCurrent(const void *operation) const
{
    const auto it = m_loadingOperations.find(operation);
    return it != m_loadingOperations.end() && it->second.generation == m_generation;
}

void MCPhotoListViewController::importOperationDidStart(const void *operation)
{
    if (isCurrent(operation))
        m_browserViewController->showLoadingProgress(true);
}

// Observers are removed and the count is reduced even for a stale operation, so the loading
// indicator still ends after a clear.
void MCPhotoListViewController::importOperationDidFinish(const void *operation, const QVariantMap &userInfo)
{
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    center.removeObserver(m_observer.get(), kMCImportOperationDidStartNotification, operation);
    center.removeObserver(m_observer.get(), kMCImportOperationDidFinishNotification, operation);
    // An import of a list cleared since hands nothing on.
    if (isCurrent(operation)) {
        const QStringList folders = userInfo.value(kMCImportOperationCreatedFolderURLsKey).toStringList();
        if (!folders.isEmpty())
            MCSandboxHelper::sharedInstance().addSecurityScopedURLs(folders);
        // The update is queued before the import's count goes, so loading never ends between.
        updatePhotos(MCImportOperation::createdFilesFromUserInfo(userInfo));
    }
    if (loadingOperationFinished(operation))
        m_browserViewController->hideLoadingProgress();
}

// Like an import, it is keyed by its address and stamped with the current generation; its three
// observers are removed in updateOperationDidFinish.
void MCPhotoListViewController::updatePhotos(const MCFileList &files)
{
    view();
    auto operation = std::make_shared<MCUpdateOperation>();
    operation->setFiles(files);
    const void *key = operation.get();
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    center.addObserver(m_observer.get(), kMCUpdateOperationNotificationDidStart, key,
                       [this](const MCNotification &n) { updateOperationDidStart(n.object); });
    center.addObserver(m_observer.get(), kMCUpdateOperationNotificationDidProgress, key,
                       [this](const MCNotification &n) { updateOperationDidProgress(n.object, n.userInfo); });
    center.addObserver(m_observer.get(), kMCUpdateOperationNotificationDidFinish, key,
                       [this](const MCNotification &n) { updateOperationDidFinish(n.object, n.userInfo); });
    m_loadingOperations[key] = {operation, m_generation};
    ++m_loadingOperationCount;
    m_loadingOperationQueue->addOperation(operation);
}

void MCPhotoListViewController::updateOperationDidStart(const void *operation)
{
    if (!isCurrent(operation))
        return;
    // While an update runs, m_isUpdatingOperation disables conversion in the tool bar and the
    // menus.
    m_browserViewController->showLoadingProgress(false);
    m_isUpdatingOperation = true;
    updateToolbarButtons();
}

void MCPhotoListViewController::updateOperationDidProgress(const void *operation, const QVariantMap &userInfo)
{
    // Progress that was on its way when the list was cleared adds nothing.
    if (!isCurrent(operation))
        return;
    m_browserViewController->updateProgressWithValue(userInfo.value(kMCUpdateOperationProgressKey).toDouble());
    // Only files that pass both size filters reach the container. Its add notification then feeds
    // the tree through fileContainerDidAddFiles.
    MCFileList fitting;
    for (const auto &file : MCUpdateOperation::filesFromUserInfo(userInfo))
        if (file && isImageSizeFit(*file) && isFileSizeFit(*file))
            fitting.append(file);
    if (!fitting.isEmpty())
        MCFileContainer::sharedContainer().addFiles(fitting);
}

void MCPhotoListViewController::updateOperationDidFinish(const void *operation, const QVariantMap &userInfo)
{
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    center.removeObserver(m_observer.get(), kMCUpdateOperationNotificationDidStart, operation);
    center.removeObserver(m_observer.get(), kMCUpdateOperationNotificationDidProgress, operation);
    center.removeObserver(m_observer.get(), kMCUpdateOperationNotificationDidFinish, operation);
    // Read before loadingOperationFinished erases the entry, since isCurrent needs it.
    const bool current = isCurrent(operation);
    // Nothing more happens until the last pending operation finishes. The indicator, the reload
    // and the empty-list alert all wait for it.
    if (!loadingOperationFinished(operation))
        return;
    m_isUpdatingOperation = false;
    m_browserViewController->hideLoadingProgress();
    m_browserViewController->reloadBrowserDataKeepingSelection();
    updateToolbarButtons();
    if (current && MCFileContainer::sharedContainer().numberOfFiles() == 0 &&
        !userInfo.value(kMCUpdateOperationIsCancelledKey).toBool()) {
        // Asked after this notification has been delivered, not inside it.
        QTimer::singleShot(0, this, &MCPhotoListViewController::showNothingAddedAlert);
    }
}

// True only when this removal brings the count to 0. An operation that is not in the map, or a
// count already at 0, gives false and leaves the count alone.
bool MCPhotoListViewController::loadingOperationFinished(const void *operation)
{
    if (m_loadingOperations.erase(operation) == 0 || m_loadingOperationCount <= 0)
        return false;
    --m_loadingOperationCount;
    return m_loadingOperationCount == 0;
}

void MCPhotoListViewController::cancelLoadingOperations()
{
    // Cancels both the imports and the updates still queued. Their finish handlers still run and
    // lower the count.
    if (m_loadingOperationQueue && m_loadingOperationQueue->operationCount() > 0)
        m_loadingOperationQueue->cancelAllOperations();
}

void MCPhotoListViewController::showNothingAddedAlert()
{
    // Something may have arrived meanwhile (another drop).
    if (MCFileContainer::sharedContainer().numberOfFiles() != 0 || isLoading())
        return;
    MCAlert alert = MCAlert::alertWithMessageText(
        tr("No photos were added."),
        tr("Check “Minumum File Size” and “Minumum Photo Size” settings in the Preferences window."), tr("OK"),
        tr("Show Preferences"));
    QWidget *window = m_mainController ? m_mainController->window() : view()->window();
    // The second button asks the main controller for the filtering preferences, if there is one.
    const int answer = alert.runModal(window);
    if (answer == MCAlertSecondButtonReturn && m_mainController)
        emit m_mainController->preferencesWithFilteringRequested();
    // Whatever the answer, the screen leaves the navigation stack if it is on top.
    if (MCNavigationController *navigation = navigationController();
        navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
}

bool MCPhotoListViewController::isImageSizeFit(const MCFile &file) const
{
    // With no positive setting, every image passes without its size being read.
    const double m = m_defaults.doubleForKey(kMCMinImageSizeKey);
    if (!(m > 0))
        return true;
    return MCIsImageSizeFit(m, file.fileInfo().width().toDouble(), file.fileInfo().height().toDouble());
}

bool MCPhotoListViewController::isFileSizeFit(const MCFile &file) const
{
    // The stored minimum and its unit go to MCIsFileSizeFit. An unknown file size counts as 0.
    return MCIsFileSizeFit(m_defaults.doubleForKey(kMCMinFileSizeKey), m_defaults.integerForKey(kMCMinFileSizeUnitKey),
                           file.fileSize().value_or(0));
}

// ---------------------------------------------------------------- library changes

void MCPhotoListViewController::fileContainerDidAddFiles(const MCFileList &files)
{
    m_treePanelViewController->noteItemsWereAdded(files);
    // New files' folders are watched, so deletions there are noticed while the window stays
    // active.
    watchFolders(files);
}

void MCPhotoListViewController::fileContainerDidRemoveFiles(const MCFileList &files)
{
    m_treePanelViewController->noteItemsWereRemoved(files);
    // Once the list is empty, every watched folder is dropped.
    if (MCFileContainer::sharedContainer().numberOfFiles() == 0 && m_folderWatcher) {
        const QStringList folders = m_folderWatcher->directories();
        if (!folders.isEmpty())
            m_folderWatcher->removePaths(folders);
    }
    emit commandsChanged();
}

void MCPhotoListViewController::watchFolders(const MCFileList &files)
{
    // The watcher and its timer are made once, with the first files. Each folder change restarts
    // the 500 ms single-shot timer, so a burst of changes ends in one check of every folder
    // collected.
    if (!m_folderWatcher) {
        m_folderWatcher = new QFileSystemWatcher(this);
        m_missingCheckTimer = new QTimer(this);
        m_missingCheckTimer->setSingleShot(true);
        m_missingCheckTimer->setInterval(500);
        connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &folder) {
            m_changedFolders.insert(folder);
            m_missingCheckTimer->start();
        });
        connect(m_missingCheckTimer, &QTimer::timeout, this, [this] {
            const QStringList folders(m_changedFolders.begin(), m_changedFolders.end());
            m_changedFolders.clear();
            removeMissingPhotos(folders);
        });
    }
    // Folders are few beside photos; the system caps how many can be watched, and the window's
    // activation checks the rest.
    constexpr qsizetype kMaximumWatchedFolders = 2000;
    QSet<QString> folders;
    for (const auto &file : files)
        folders.insert(QFileInfo(file->filePath()).absolutePath());
    const QStringList watched = m_folderWatcher->directories();
    const QSet<QString> already(watched.begin(), watched.end());
    QStringList added;
    for (const QString &folder : folders)
        if (!already.contains(folder) && watched.size() + added.size() < kMaximumWatchedFolders)
            added.append(folder);
    if (!added.isEmpty())
        m_folderWatcher->addPaths(added);
}

// An empty folder list, the default, checks every photo; otherwise only photos directly in the
// given folders are checked. Paths are gathered on the main thread, and only the existence tests
// run on the worker.
void MCPhotoListViewController::removeMissingPhotos(const QStringList &folders)
{
    // The files are looked at on a worker (a slow or gone network folder must not stall the
    // window); the answer comes back to the main thread, where the list may have changed since.
    const QSet<QString> inFolders(folders.begin(), folders.end());
    QStringList paths;
    for (const auto &file : MCFileContainer::sharedContainer().allFiles()) {
        const QString path = file->filePath();
        if (inFolders.isEmpty() || inFolders.contains(QFileInfo(path).absolutePath()))
            paths.append(path);
    }
    if (paths.isEmpty())
        return;
    // The queue is made on first use and runs one check at a time.
    if (!m_missingCheckQueue) {
        m_missingCheckQueue = std::make_unique<MCOperationQueue>();
        m_missingCheckQueue->setName(QStringLiteral("Photo list missing files"));
        m_missingCheckQueue->setMaxConcurrentOperationCount(1);
    }
    // The QPointer is read only in the block sent back to the main thread, and that block does
    // nothing once the screen is gone.
    QPointer<MCPhotoListViewController> screen(this);
    m_missingCheckQueue->addOperation(std::make_shared<MCBlockOperation>([paths, screen] {
        QStringList missing;
        for (const QString &path : paths)
            if (!QFileInfo::exists(path))
                missing.append(path);
        if (missing.isEmpty())
            return;
        platform::dispatchMain([missing, screen] {
            if (!screen)
                return;
            MCFileContainer &container = MCFileContainer::sharedContainer();
            MCFileList gone;
            for (const QString &path : missing)
                if (auto file = container.fileWithPath(path); file && !QFileInfo::exists(path))
                    gone.append(file);
            if (!gone.isEmpty())
                container.removeFiles(gone);
        });
    }));
}

// ---------------------------------------------------------------- tree panel and grid

void MCPhotoListViewController::treeViewControllerDidUpdateContentInGroup(MCTreePanelViewController *,
                                                                          const MCGroupPtr &group)
{
    // Before the grid exists the update is ignored; the grid starts from the tree's state when it
    // is made.
    if (!m_browserViewController)
        return; // still setting up
    // Photos show as their batches arrive, not only once loading ends; the selected photos
    // stay selected wherever they now stand.
    if (isGroupSelected(group))
        m_browserViewController->reloadBrowserDataKeepingSelection();
    updateInfoPanel();
    updateToolbarButtons();
}

void MCPhotoListViewController::treeViewControllerDidChangeSelection(MCTreePanelViewController *panel)
{
    if (!m_browserViewController)
        return; // still setting up: the grid starts with the panel's selection
    // The grid shows exactly the groups the tree has selected.
    m_browserViewController->setGroups(panel->selectedGroups());
    updateToolbarButtons();
}

void MCPhotoListViewController::treeViewControllerDidInsertItems(MCTreePanelViewController *, const MCGroupPtr &group,
                                                                 const QList<MCGroupItemPtr> &items)
{
    // Insertions, removals and updates pass to the grid as they are, once the grid exists.
    if (m_browserViewController)
        m_browserViewController->groupDidInsertItems(group.get(), items);
}

void MCPhotoListViewController::treeViewControllerDidRemoveItems(MCTreePanelViewController *, const MCGroupPtr &group,
                                                                 const QList<MCGroupItemPtr> &items)
{
    if (m_browserViewController)
        m_browserViewController->groupDidRemoveItems(group.get(), items);
}

void MCPhotoListViewController::treeViewControllerDidUpdateItems(MCTreePanelViewController *, const MCGroupPtr &group,
                                                                 const QList<MCGroupItemPtr> &items)
{
    if (m_browserViewController)
        m_browserViewController->groupDidUpdateItems(group.get(), items);
}

double MCPhotoListViewController::defaultZoomValue() { return m_defaults.doubleForKey(kMCPhotoListScaleKey); }

// The new scale is stored, so the next launch and zoomValue before the grid exists use it. The
// slider is moved only when it differs by more than 1e-9.
void MCPhotoListViewController::zoomDidChangeTo(double scale)
{
    m_defaults.setDouble(scale, kMCPhotoListScaleKey);
    if (m_zoomSlider && std::abs(m_zoomSlider->doubleValue() - scale) > 1e-9)
        m_zoomSlider->setDoubleValue(scale);
}

// Folders dropped on the grid take the same import path as the Add button.
bool MCPhotoListViewController::asyncAddFilesWithFolderURLs(const QStringList &paths, MCBrowserViewController *)
{
    return importItemsAtURLs(paths);
}

bool MCPhotoListViewController::cancelAdditingForController(MCBrowserViewController *)
{
    // Cancels every queued loading operation and always reports true.
    cancelLoadingOperations();
    return true;
}

void MCPhotoListViewController::updateControlsForController(MCBrowserViewController *)
{
    updateInfoPanel();
    updateToolbarButtons();
}

// ---------------------------------------------------------------- drops outside the grid

QStringList MCPhotoListViewController::draggedTypesForOverlayView(MCOverlayDroppableView *)
{
    // The overlay accepts only the file-name drag type.
    return {MCImportSupport::filenamesPasteboardType()};
}

// Copy for any drag that does not start from the grid itself; the same test serves entering,
// updating and dropping.
Qt::DropAction MCPhotoListViewController::dragOperationForInfo(const QMimeData *data) const
{
    // The grid's own photos dragged out and back are no new photos.
    if (m_browserViewController && m_browserViewController->browserView() &&
        m_browserViewController->browserView()->isDraggingSource(data))
        return Qt::IgnoreAction;
    return Qt::CopyAction;
}

Qt::DropAction MCPhotoListViewController::overlayViewDraggingEntered(MCOverlayDroppableView *, const QMimeData *data)
{
    return dragOperationForInfo(data);
}

Qt::DropAction MCPhotoListViewController::overlayViewDraggingUpdated(MCOverlayDroppableView *, const QMimeData *data)
{
    return dragOperationForInfo(data);
}

bool MCPhotoListViewController::overlayViewPerformDragOperation(MCOverlayDroppableView *, const QMimeData *data)
{
    // A drop refused by the drag test, or one with no paths, reports false. Otherwise the import
    // is queued and the drop counts as done.
    if (dragOperationForInfo(data) == Qt::IgnoreAction)
        return false;
    const QStringList paths = MCImportSupport::pathsFromDrop(data);
    if (paths.isEmpty())
        return false;
    importItemsAtURLs(paths);
    return true;
}

// ---------------------------------------------------------------- commands

void MCPhotoListViewController::removePhotosFromList()
{
    // With the confirmation turned off, the selection is removed at once.
    if (!m_defaults.boolForKey(kMCShowMessageBeforeRemovingPhotosFromListKey)) {
        MCFileContainer::sharedContainer().removeFiles(selectedItems());
        return;
    }
    MCAlert alert = MCAlert::alertWithMessageText(
        tr("Would you like to remove the selected photos from the Photo List?"),
        tr("The photos will be removed from the Photo List, but they will stay on your hard drive."), tr("Remove"),
        tr("Cancel"));
    alert.setCritical(true);
    alert.setShowsSuppressionButton(true);
    const int answer = alert.runModal(view()->window());
    if (answer == MCAlertFirstButtonReturn)
        MCFileContainer::sharedContainer().removeFiles(selectedItems());
    // A checked suppression box turns the confirmation off even when the user chose Cancel.
    if (alert.suppressionButtonChecked())
        m_defaults.setBool(false, kMCShowMessageBeforeRemovingPhotosFromListKey);
}

void MCPhotoListViewController::clearPhotosListDidClick()
{
    // Nothing happens while the screen is away. The clear is asked of the main controller rather
    // than done here.
    if (!m_skipsActions && m_mainController)
        m_mainController->clearPhotosList();
}

void MCPhotoListViewController::clearPhotosList()
{
    // Whatever the cancelled operations still report belongs to the list as it was.
    ++m_generation;
    cancelLoadingOperations();
    MCFileContainer &container = MCFileContainer::sharedContainer();
    // Every file is removed through the container, whose removal notification then updates the
    // tree and the folder watcher.
    container.removeFiles(container.allFiles());
    // Files of an import that finished on its queue but was not handed over yet would keep
    // their paths claimed, and the same folder dropped again at once would add nothing.
    container.unregisterAllPendingFiles();
    updateToolbarButtons();
}

void MCPhotoListViewController::cancelImportPreparing() { cancelLoadingOperations(); }

void MCPhotoListViewController::toggleFilterPanel()
{
    m_browserViewController->toggleFilterPanel();
    updateToolbarButtons();
}

void MCPhotoListViewController::convertSelectedItems()
{
    // Nothing happens while the screen is away, without a main controller, or when nothing is
    // selected.
    if (m_skipsActions || !m_mainController)
        return;
    const MCFileList items = selectedItems();
    if (!items.isEmpty())
        m_mainController->showConvertOptionsForItems(items);
}

void MCPhotoListViewController::convertItems()
{
    if (m_skipsActions || !m_mainController)
        return;
    // Converts the items of the grid's filtered groups; unlike the selected-only path, an empty
    // list is passed on too.
    m_mainController->showConvertOptionsForItems(allItems());
}

void MCPhotoListViewController::convertButtonClicked()
{
    // m_convertsSelectedOnly was set with the label in updateToolbarButtons, so the click does
    // what the button says.
    m_convertsSelectedOnly ? convertSelectedItems() : convertItems();
}

void MCPhotoListViewController::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Alt counts only when it is the only modifier held among Shift, Control, Alt and Meta.
    // Alt+Shift leaves the button at Convert.
    m_isOptionKeyPressed = relevant == Qt::AltModifier;
    updateToolbarButtons();
}

void MCPhotoListViewController::windowDidResignKey()
{
    // Alt released in another window is never seen here, so the mode is reset when the window
    // stops being key.
    m_isOptionKeyPressed = false;
    updateToolbarButtons();
}

bool MCPhotoListViewController::canEditMetadata() const { return m_fileOperations->canEditMetadata(); }

void MCPhotoListViewController::updateToolbarButtons()
{
    // Filter and Clear depend on the shared container holding files. Convert-all depends on the
    // grid having items.
    const bool listHoldsFiles = MCFileContainer::sharedContainer().numberOfFiles() > 0;
    const bool selection = hasSelectedItems();
    const bool canConvert = MCConvertOptionsViewController::isAvailable() && !m_isUpdatingOperation;
    if (m_filterButton)
        m_filterButton->setEnabled(listHoldsFiles);
    if (m_clearListButton)
        m_clearListButton->setEnabled(listHoldsFiles);
    if (m_editEXIFButton)
        m_editEXIFButton->setEnabled(selection && canEditMetadata());
    if (m_renameButton)
        m_renameButton->setEnabled(selection);
    if (m_convertButton) {
        // The mode is taken from the key state every time the buttons are updated, so the label
        // and the click always agree.
        m_convertsSelectedOnly = m_isOptionKeyPressed;
        if (m_isOptionKeyPressed) {
            m_convertButton->setText(tr("Selected Only"));
            m_convertButton->setEnabled(canConvert && selection);
        } else {
            m_convertButton->setText(tr("Convert"));
            m_convertButton->setEnabled(canConvert && hasItems());
        }
        // The accessible name follows the visible label.
        m_convertButton->setAccessibleName(m_convertButton->text());
    }
    emit commandsChanged();
}

bool MCPhotoListViewController::validateMenuItem(MCPhotoListCommand command, QAction *item)
{
    using C = MCPhotoListCommand;
    // Conversion of all items is offered only when the convert options exist and no update
    // operation is running.
    const bool canConvert = MCConvertOptionsViewController::isAvailable() && !m_isUpdatingOperation;
    switch (command) {
    case C::ShowConvertSettingsForSelectedItems:
        return MCConvertOptionsViewController::isAvailable() && hasSelectedItems();
    case C::EditMetadataForSelectedItems:
        return hasSelectedItems() && canEditMetadata();
    case C::MoveSelectedItemsToFolder:
    case C::MoveSelectedItemsToFolderAndRename:
    case C::CopySelectedItemsToFolder:
    case C::CopySelectedItemsToFolderAndRename:
    case C::SetCreationAndModificationDateFromCaptureDateForSelectedItems:
    case C::RemovePhotosFromList:
    case C::RenameSelectedItems:
    case C::QuickLook:
    case C::OpenWith:
        return hasSelectedItems();
    case C::SetCreationDateFromCaptureDateForSelectedItems: {
        // Offered only where the system can set a file's creation date; the item says why not.
        const bool settable = MCPhotoListFileOperations::canSetCreationDates();
        // item may be null; every text, tooltip or check change is applied only to a given item.
        if (item)
            item->setToolTip(settable ? QString() : tr("This system cannot set a file's creation date."));
        return settable && hasSelectedItems();
    }
    case C::ToggleFilterPanel:
        return MCFileContainer::sharedContainer().numberOfFiles() > 0;
    case C::ToggleImageInfo:
        if (item)
            item->setText(isInfoPanelVisible() ? tr("Hide Image Info") : tr("Show Image Info"));
        return true;
    case C::ToggleGroupsPanel:
        if (item)
            item->setText(isTreePanelVisible() ? tr("Hide Groups") : tr("Show Groups"));
        return true;
    case C::ShowConvertSettingsForAllItems:
        return canConvert && hasItems();
    case C::ShowPhotoList:
        if (item) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        return true;
    case C::ShowConvertSettings:
        if (item)
            item->setChecked(false);
        return canConvert && hasItems();
    case C::PasteGPSLocation:
        return hasSelectedItems() && MCPastedGPSLocation().has_value();
    }
    // Any command value not listed above is enabled.
    return true;
}

void MCPhotoListViewController::performCommand(MCPhotoListCommand command)
{
    using C = MCPhotoListCommand;
    // ShowPhotoList and OpenWith do nothing here. Open With works through the menu built in
    // buildOpenWithMenu.
    switch (command) {
    case C::RemovePhotosFromList:
        removePhotosFromList();
        break;
    case C::ToggleFilterPanel:
        toggleFilterPanel();
        break;
    case C::ToggleImageInfo:
        toggleImageInfo();
        break;
    case C::ToggleGroupsPanel:
        toggleGroupsPanel();
        break;
    case C::ShowPhotoList:
        break;
    case C::ShowConvertSettings:
    case C::ShowConvertSettingsForAllItems:
        convertItems();
        break;
    case C::ShowConvertSettingsForSelectedItems:
        convertSelectedItems();
        break;
    case C::CopySelectedItemsToFolder:
        m_fileOperations->copySelectedItemsToFolder();
        break;
    case C::CopySelectedItemsToFolderAndRename:
        m_fileOperations->copySelectedItemsToFolderAndRename();
        break;
    case C::MoveSelectedItemsToFolder:
        m_fileOperations->moveSelectedItemsToFolder();
        break;
    case C::MoveSelectedItemsToFolderAndRename:
        m_fileOperations->moveSelectedItemsToFolderAndRename();
        break;
    case C::RenameSelectedItems:
        m_fileOperations->renameSelectedItems();
        break;
    case C::EditMetadataForSelectedItems:
        m_fileOperations->editMetadataForSelectedItems();
        break;
    case C::SetCreationDateFromCaptureDateForSelectedItems:
        m_fileOperations->setCreationDateFromCaptureDateForSelectedItems();
        break;
    case C::SetCreationAndModificationDateFromCaptureDateForSelectedItems:
        m_fileOperations->setCreationAndModificationDateFromCaptureDateForSelectedItems();
        break;
    case C::PasteGPSLocation:
        m_fileOperations->pasteGPSLocation();
        break;
    case C::QuickLook:
        m_browserViewController->quickLook();
        break;
    case C::OpenWith:
        break;
    }
    // Every command, even one that did nothing, ends with the buttons updated, and that emits
    // commandsChanged.
    updateToolbarButtons();
}

void MCPhotoListViewController::buildOpenWithMenu(QMenu *menu)
{
    // The menu is built by the grid; without a grid it is left as it is.
    if (m_browserViewController)
        m_browserViewController->buildOpenWithMenu(menu);
}

/*
 * Builds the Edit Metadata sheet: a wizard dialog with one page, showing a thumbnail of the
 * selected photo over a preview table on the left and, on the right, a preset pop-up, an
 * add-action menu and a stage table that edits the metadata converter's stages. loadView lays out
 * the containers, viewControllerDidLoad fills them with the preview table, preset controller and
 * image view, and prepareToShow and prepareToClose start and stop stage observing. Changing the
 * selection asks the shared resource loader for a thumbnail, and only the answer whose ID matches
 * the latest request is shown. Presets are listed, compared, applied and edited through the preset
 * manager. A strip at the top of the preview table's header can be dragged to move the divider
 * above it.
 */
#include "app/dialogs/MCEditMetadataViewController.h"

#include "app/dialogs/MCEditMetadataPreviewTableViewModel.h"
#include "app/metadata/MCEditMetadataPreset.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCFile.h"
#include "app/panels/MCMapPaletteController.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCTableView.h"
#include "halvard/imageio/MCResourceLoader.h"
#include "halvard/ui/MCImageView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The preview's thumbnails: 1024 pixels on the longer side.
constexpr quint64 kThumbnailPixelSize = 1024;

// The shared converter, held by the process: a handle that owns nothing.
std::shared_ptr<MCMetadataConverter> sharedConverter()
{
    // The aliasing constructor with an empty owner yields a pointer to the process-wide default
    // converter that shares no ownership, so releasing the last handle never deletes it.
    return std::shared_ptr<MCMetadataConverter>(std::shared_ptr<void>(), &MCMetadataConverter::defaultConverter());
}

// Sets both the window and base colors to brightness 0.3; autoFillBackground makes the widget
// actually paint its palette's window color behind its children.
void paintBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.3, 1.0));
    palette.setColor(QPalette::Base, MCColorQuillon::colorWithBrightness(0.3, 1.0));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Only a palette the accessor returns is hidden; when it returns null nothing happens.
void hideMapPalette()
{
    if (MCMapPaletteController *palette = MCMapPaletteController::sharedInstanceIfExists())
        palette->hidePalette();
}

} // namespace

// The table gets the space below the divider, clamped to its minimum and maximum, but never more
// than the split minus the divider. Example: a 600-high split with a 1-pixel divider at y 300
// leaves 299 below, which is used if it lies within the limits; room is 599. A split shorter than
// its divider gives room 0, not a negative height.
double MCEditMetadataSplit::previewTableHeight(double splitHeight, double dividerY, double dividerThickness)
{
    const double below = splitHeight - dividerY - dividerThickness;
    const double room = std::max(0.0, splitHeight - dividerThickness);
    return std::min(room, std::clamp(below, kPreviewTableMinimumHeight, kPreviewTableMaximumHeight));
}

// Hands the loader's answers to the screen while it lives.
class MCEditMetadataViewController::ThumbnailReceiver : public MCResourceThumbnailReceiver
{
public:
    explicit ThumbnailReceiver(MCEditMetadataViewController *screen)
        : m_screen(screen)
    {
    }
    // The QPointer turns null once the screen is destroyed, so a thumbnail that arrives later is
    // dropped rather than delivered to a deleted object.
    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override
    {
        if (m_screen)
            m_screen->receiveThumbnail(thumbnail, uuid);
    }

private:
    QPointer<MCEditMetadataViewController> m_screen;
};

// ---------------------------------------------------------------- the screen

MCEditMetadataViewController::MCEditMetadataViewController(MCWizardDialog *parentDialog, const MCFileList &items,
                                                           std::shared_ptr<MCMetadataConverter> converter,
                                                           std::shared_ptr<MCPresetManager> presetManager)
    : m_parentDialog(parentDialog),
      m_initialItems(items),
      m_converter(converter ? std::move(converter) : sharedConverter()),
      m_presetManager(std::move(presetManager)),
      m_receiver(std::make_shared<ThumbnailReceiver>(this))
{
    // The converter likewise falls back to the shared one when none is given, so both m_converter
    // and m_presetManager are non-null after construction.
    if (!m_presetManager)
        m_presetManager = std::make_shared<MCPresetManager>(MCEditMetadataPreset::presetClass());
}

// Cancels a pending thumbnail request and clears the preview table's delegate so that neither
// delivers to the screen after it is gone.
MCEditMetadataViewController::~MCEditMetadataViewController()
{
    cancelRequest();
    if (m_stageTable)
        m_stageTable->stopObserving();
    if (m_previewTableViewController)
        m_previewTableViewController->setDelegate(nullptr);
}

// Returns a raw pointer to the converter's undo manager; the caller gets no ownership.
MCUndoManager *MCEditMetadataViewController::undoManager() const { return m_converter->undoManager().get(); }

MCFileList MCEditMetadataViewController::items() const
{
    // Before the view loads there is no preview table, so the list given at construction is
    // returned; afterwards the table's list, which reflects removed rows, is used.
    return m_previewTableViewController ? m_previewTableViewController->allItems() : m_initialItems;
}

QList<qint64> MCEditMetadataViewController::addStageMenuIDs()
{
    // Keywords, dates, rating and owner, location and IPTC, then removing and rebuilding.
    return {MCEditMetadataAddKeyword::StageID,
            MCEditMetadataReplaceKeyword::StageID,
            MCEditMetadataSetCaptureDate::StageID,
            MCEditMetadataShiftCaptureDate::StageID,
            MCEditMetadataSetCaptureDateFromCreated::StageID,
            MCEditMetadataSetRating::StageID,
            MCEditMetadataSetCopyrightAndOwner::StageID,
            MCEditMetadataSetGPS::StageID,
            8, // IPTC information
            MCEditMetadataRemovePrivateTags::StageID,
            MCEditMetadataRebuildMetadata::StageID};
}

// Builds only the widget tree and the stage table; the preview table and the image view are placed
// later in viewControllerDidLoad, inside the containers created here.
QWidget *MCEditMetadataViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);

    m_mainSplitView = new QSplitter(Qt::Horizontal, view);
    m_mainSplitView->setObjectName(QStringLiteral("mainSplitView"));
    m_mainSplitView->setChildrenCollapsible(false);
    m_mainSplitView->setHandleWidth(1);
    layout->addWidget(m_mainSplitView);

    // Left: the thumbnail over the preview table.
    m_previewSplitView = new QSplitter(Qt::Vertical, m_mainSplitView);
    m_previewSplitView->setObjectName(QStringLiteral("previewSplitView"));
    m_previewSplitView->setChildrenCollapsible(false);
    m_previewContainerView = new QWidget(m_previewSplitView);
    m_previewContainerView->setObjectName(QStringLiteral("previewContainerView"));
    m_previewContainerView->setMinimumSize(200, 120);
    m_previewTableContainerView = new QWidget(m_previewSplitView);
    m_previewTableContainerView->setObjectName(QStringLiteral("previewTableContainerView"));
    // The table pane's height limits are the same constants previewTableHeight clamps to, so the
    // splitter and the header drag keep to one range.
    m_previewTableContainerView->setMinimumHeight(int(MCEditMetadataSplit::kPreviewTableMinimumHeight));
    m_previewTableContainerView->setMaximumHeight(int(MCEditMetadataSplit::kPreviewTableMaximumHeight));
    m_previewTableContainerView->setFocusPolicy(Qt::StrongFocus);
    auto *tableLayout = new QVBoxLayout(m_previewTableContainerView);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    m_previewSplitView->addWidget(m_previewContainerView);
    m_previewSplitView->addWidget(m_previewTableContainerView);
    // Only the first pane absorbs resizing.
    m_previewSplitView->setStretchFactor(0, 1);
    m_previewSplitView->setStretchFactor(1, 0);
    m_previewSplitView->setSizes({360, 200});

    // Right: presets and the add-stage button over the stage table.
    auto *stagesPane = new QWidget(m_mainSplitView);
    stagesPane->setObjectName(QStringLiteral("stagesPane"));
    stagesPane->setMinimumWidth(int(MCEditMetadataSplit::kStagesMinimumWidth));
    paintBackground(stagesPane);
    auto *stagesLayout = new QVBoxLayout(stagesPane);
    stagesLayout->setContentsMargins(0, 6, 0, 0);
    stagesLayout->setSpacing(6);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    m_presetsPopup = new MCDarkPopupCell(stagesPane);
    m_presetsPopup->setObjectName(QStringLiteral("presetsPopup"));
    m_presetsPopup->setAccessibleName(tr("Metadata preset"));
    m_presetsPopup->setFocusPolicy(Qt::StrongFocus);
    m_presetsPopup->setMinimumWidth(180);
    bar->addWidget(m_presetsPopup, 1);
    m_addStageButton = new MCDarkButtonCell(tr("Add Action"), stagesPane);
    m_addStageButton->setObjectName(QStringLiteral("addStageButton"));
    m_addStageButton->setAccessibleName(tr("Add Action"));
    m_addStageButton->setFocusPolicy(Qt::StrongFocus);
    bar->addWidget(m_addStageButton);
    stagesLayout->addLayout(bar);

    // Created here rather than in viewControllerDidLoad because the add-stage menu and undo
    // actions just below need it.
    m_stageTable = std::make_unique<MCStageTableController>(MCStageTableAdapter::forConverter(*m_converter), this);
    QWidget *table = m_stageTable->tableView();
    table->setObjectName(QStringLiteral("editMetadataStagesTableView"));
    table->setAccessibleName(tr("Actions"));
    paintBackground(table);
    stagesLayout->addWidget(table, 1);
    m_addStageMenu = new QMenu(m_addStageButton);
    m_addStageMenu->setObjectName(QStringLiteral("addStageMenu"));
    // One untitled group holding every ID from addStageMenuIDs, in that order; choosing an entry
    // adds a stage of that ID to the table.
    m_stageTable->fillAddStageMenu(m_addStageMenu, {{QString(), addStageMenuIDs()}},
                                   [this](qint64 stageID) { m_stageTable->addStageWithID(stageID); });
    // The menu pops up just under the button's bottom-left corner.
    connect(m_addStageButton, &QAbstractButton::clicked, this, [this] {
        m_addStageMenu->popup(m_addStageButton->mapToGlobal(QPoint(0, m_addStageButton->height())));
    });
    m_stageTable->installUndoActions(view);

    m_mainSplitView->addWidget(m_previewSplitView);
    m_mainSplitView->addWidget(stagesPane);
    m_mainSplitView->setStretchFactor(0, 1);
    m_mainSplitView->setStretchFactor(1, 0);
    // The stage side keeps its width: the divider does not move.
    m_mainSplitView->handle(1)->setEnabled(false);
    // The stage pane starts 21 pixels wider than its minimum width, and the disabled handle keeps
    // it there.
    m_mainSplitView->setSizes({560, int(MCEditMetadataSplit::kStagesMinimumWidth) + 21});

    // Tab runs from the table pane to the preset pop-up, then to the add button; the table itself
    // is linked into this order once it exists.
    QWidget::setTabOrder(m_previewTableContainerView, m_presetsPopup);
    QWidget::setTabOrder(m_presetsPopup, m_addStageButton);
    return view;
}

void MCEditMetadataViewController::viewControllerDidLoad()
{
    // The model is made only once the view exists and starts with the photos given at
    // construction; from here on items() reads the table instead.
    m_previewModel = std::make_shared<MCEditMetadataPreviewTableViewModel>();
    m_previewModel->setItems(m_initialItems);
    m_previewTableViewController = new MCPreviewTableViewController(QStringLiteral("MCEditMetadataPreviewTableVC"),
                                                                    m_previewModel, this, this);
    // Rows can be removed but not reordered; a removal arrives through itemsDidChangeInController,
    // which updates Start and the thumbnail.
    m_previewTableViewController->setReordering(false);
    m_previewTableViewController->setCanRemove(true);
    QWidget *tableView = m_previewTableViewController->view();
    m_previewTableContainerView->layout()->addWidget(tableView);
    // Focus given to the container, as prepareToShow does, passes through to the table view
    // itself.
    m_previewTableContainerView->setFocusProxy(m_previewTableViewController->previewTableView());
    // Tab leaves the table for the next control instead of moving between its cells.
    m_previewTableViewController->previewTableView()->setTabKeyNavigation(false);
    QWidget::setTabOrder(m_previewTableViewController->previewTableView(), m_presetsPopup);
    // The header viewport's mouse events now go through eventFilter, which makes its top strip a
    // divider handle.
    if (QHeaderView *header = m_previewTableViewController->previewTableView()->horizontalHeader())
        header->viewport()->installEventFilter(this);

    m_presetPopupController = new MCPresetPopupController(m_presetsPopup, this, this);

    m_imageView = new MCImageView(m_previewContainerView);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setGeometry(m_previewContainerView->rect());
    auto *previewLayout = new QVBoxLayout(m_previewContainerView);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(m_imageView);
    // The image view stays hidden until receiveThumbnail gets an image that is not null.
    m_imageView->hide();
    paintBackground(m_previewContainerView);
    updatePreview();
}

// ---- thumbnail

void MCEditMetadataViewController::cancelRequest()
{
    // A null ID means nothing is pending; after cancelling, the ID is cleared so a late answer to
    // it fails the match in receiveThumbnail.
    if (m_requestID.isNull())
        return;
    MCResourceLoader::sharedInstance().cancelRequestWithID(m_requestID);
    m_requestID = QUuid();
}

void MCEditMetadataViewController::hidePreview()
{
    // Before viewControllerDidLoad there is no image view to clear.
    if (!m_imageView)
        return;
    m_imageView->setImage(QImage());
    m_imageView->hide();
}

void MCEditMetadataViewController::setPreviewItem(const std::shared_ptr<MCFile> &item)
{
    // The same photo pointer, null included, keeps the current request or image; otherwise the old
    // request is cancelled first, so at most one request is pending.
    if (item == m_previewItem)
        return;
    cancelRequest();
    m_previewItem = item;
    const std::shared_ptr<MCImageDescriptor> descriptor = item ? item->imageDescriptor() : nullptr;
    // A missing photo, or one without an image descriptor, hides the preview instead of making a
    // request.
    if (!descriptor) {
        hidePreview();
        return;
    }
    // The loader gets the receiver, not the screen, so an answer that comes after the screen is
    // destroyed is dropped.
    m_requestID = MCResourceLoader::sharedInstance().requestThumbnail(descriptor, kThumbnailPixelSize, m_receiver);
}

void MCEditMetadataViewController::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid)
{
    if (uuid.isNull() || uuid != m_requestID)
        return; // an earlier request's answer
    // Clearing the ID once answered makes any repeated answer with that ID fail the match above.
    m_requestID = QUuid();
    if (!m_imageView)
        return;
    m_imageView->setImage(thumbnail);
    // A photo that could not be read shows nothing rather than an empty frame.
    m_imageView->setVisible(!thumbnail.isNull());
}

void MCEditMetadataViewController::updatePreview()
{
    const MCFileList selected =
        m_previewTableViewController ? m_previewTableViewController->selectedItems() : MCFileList();
    // Only the first selected photo is previewed; an empty selection, or no table yet, clears the
    // preview.
    setPreviewItem(selected.isEmpty() ? nullptr : selected.first());
}

void MCEditMetadataViewController::updateControls()
{
    // Start is enabled only while there are photos, so removing the last row disables it.
    if (QAbstractButton *start = m_parentDialog ? m_parentDialog->okButton() : nullptr)
        start->setEnabled(!items().isEmpty());
}

// ---- lifecycle

void MCEditMetadataViewController::prepareToShow()
{
    // Calling view() loads the view if needed, which creates the stage table and preview table
    // used below; without it those pointers would be null.
    view();
    m_stageTable->startObserving();
    if (m_presetPopupController)
        m_presetPopupController->updatePopup();
    updateControls();
    m_previewTableViewController->prepareToShow();
    // The thumbnail shows the first photo when the sheet opens with none selected.
    m_previewTableViewController->selectFirstRowIfNoneSelected();
    updatePreview();
    m_previewTableContainerView->setFocus();
}

void MCEditMetadataViewController::prepareToClose()
{
    if (m_previewTableViewController)
        m_previewTableViewController->prepareToClose();
    if (m_stageTable)
        m_stageTable->stopObserving();
    // Closing writes the converter's stages to user defaults and hides the map palette.
    m_converter->saveToUserDefaults();
    hideMapPalette();
}

// ---- presets

QList<MCPresetRef> MCEditMetadataViewController::presetsForController(MCPresetPopupController *)
{
    return m_presetManager->userPresets();
}

bool MCEditMetadataViewController::presetControllerIsSettingsEqualToPreset(MCPresetPopupController *,
                                                                          const MCPresetRef &preset)
{
    // A preset of any other class never matches.
    const auto *metadata = dynamic_cast<const MCEditMetadataPreset *>(preset.get());
    if (!metadata)
        return false;
    const QList<MCEditMetadataStageRef> presetStages = metadata->stages();
    const QList<MCEditMetadataStageRef> stages = m_converter->allStages();
    // Stages are compared position by position: a preset of [A, B] against a list of [B, A] does
    // not match, and a null stage on either side counts as a difference.
    if (presetStages.size() != stages.size())
        return false;
    for (qsizetype i = 0; i < stages.size(); ++i)
        if (!stages[i] || !presetStages[i] || !stages[i]->isEqual(*presetStages[i]))
            return false;
    return true;
}

void MCEditMetadataViewController::presetControllerApplyPreset(MCPresetPopupController *, const MCPresetRef &preset)
{
    const auto *metadata = dynamic_cast<const MCEditMetadataPreset *>(preset.get());
    if (!metadata)
        return;
    // Copies, so editing the list never changes the preset; always one undo step, even when
    // the list already equals the preset. The converter's notices do the rest.
    QList<MCEditMetadataStageRef> copies;
    for (const MCEditMetadataStageRef &stage : metadata->stages())
        if (stage)
            copies.append(stage->editCopy());
    // Null stages in the preset are skipped, so the list can end up shorter than the preset.
    m_converter->setStagesFromArray(copies);
    if (m_stageTable)
        m_stageTable->nameUndoStep(tr("Apply Preset"));
}

void MCEditMetadataViewController::restoreDefaultPresetsForController(MCPresetPopupController *)
{
    // Each preset-list edit goes through the shared editing helpers, given this screen's preset
    // manager and "Metadata".
    MCPresetListEditing::restoreDefaultPresets(*m_presetManager, "Metadata");
}

MCPresetRef MCEditMetadataViewController::createPresetForController(MCPresetPopupController *, const QString &name)
{
    // The new preset takes the converter's current stage list.
    return MCEditMetadataPreset::presetWithName(name, m_converter->allStages());
}

void MCEditMetadataViewController::presetControllerAddPreset(MCPresetPopupController *, const MCPresetRef &preset)
{
    MCPresetListEditing::addPreset(*m_presetManager, preset, "Metadata");
}

void MCEditMetadataViewController::presetControllerReplacePresetAtIndex(MCPresetPopupController *, qint64 index,
                                                                        const MCPresetRef &preset)
{
    MCPresetListEditing::replacePresetAtIndex(*m_presetManager, index, preset, "Metadata");
}

void MCEditMetadataViewController::presetControllerDeletePresetAtIndex(MCPresetPopupController *, qint64 index)
{
    MCPresetListEditing::deletePresetAtIndex(*m_presetManager, index, "Metadata");
}

// ---- preview table and stage table

void MCEditMetadataViewController::itemsDidChangeInController(MCPreviewTableViewController *)
{
    updateControls();
    updatePreview();
}

void MCEditMetadataViewController::selectionDidChangeInController(MCPreviewTableViewController *)
{
    updatePreview();
}

void MCEditMetadataViewController::stageTableStageValueDidChange(MCStageTableController *, MCConvertStage &,
                                                                 const QString &)
{
    // Refreshing the pop-up lets it reflect whether the edited stages still equal a preset.
    if (m_presetPopupController)
        m_presetPopupController->updatePopup();
}

void MCEditMetadataViewController::stageTableStagesDidChange(MCStageTableController *)
{
    if (m_presetPopupController)
        m_presetPopupController->updatePopup();
    // A change to the stage list also hides the map palette if one exists.
    hideMapPalette();
}

QWidget *MCEditMetadataViewController::stageTableAlertParent(MCStageTableController *)
{
    // Alerts need the sheet's window; before the view loads there is none, so nullptr is returned.
    return isViewLoaded() ? view()->window() : nullptr;
}

// The top strip of the preview table's header drags the divider above the table.
bool MCEditMetadataViewController::eventFilter(QObject *watched, QEvent *event)
{
    auto *viewport = qobject_cast<QWidget *>(watched);
    // Events from anything that is not a widget, or that come before the splitter exists, go
    // straight to the base class.
    if (!viewport || !m_previewSplitView)
        return MCViewController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && mouse->position().y() < MCEditMetadataSplit::kHeaderDragStripHeight) {
            // Where in the strip it was taken: the divider keeps that distance to the pointer.
            m_draggingDivider = true;
            // Example: a press at y 365 in the splitter with a 360-high top pane gives an offset
            // of 5, so later moves place the divider 5 pixels above the pointer.
            m_dividerGrabOffset = m_previewSplitView->mapFromGlobal(mouse->globalPosition()).y() -
                                  m_previewContainerView->height();
            // Returning true consumes the press, so the header does not also treat it as a click
            // on a column.
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_draggingDivider) {
            // Without a drag in progress, the cursor shows whether the pointer is over the strip.
            viewport->setCursor(mouse->position().y() < MCEditMetadataSplit::kHeaderDragStripHeight
                                    ? Qt::SplitVCursor
                                    : Qt::ArrowCursor);
            break;
        }
        const double y = m_previewSplitView->mapFromGlobal(mouse->globalPosition()).y() - m_dividerGrabOffset;
        const int split = m_previewSplitView->height();
        const int divider = m_previewSplitView->handleWidth();
        // The table's height comes from previewTableHeight and the top pane gets the rest, so the
        // two panes plus the divider fill the splitter. Example: split 600, divider 1, table 240
        // gives sizes 359 and 240.
        const int lower = int(MCEditMetadataSplit::previewTableHeight(split, y, divider));
        m_previewSplitView->setSizes({split - divider - lower, lower});
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_draggingDivider) {
            // The release ends the drag and is consumed like the press was.
            m_draggingDivider = false;
            return true;
        }
        break;
    default:
        break;
    }
    return MCViewController::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the dialog

MCEditMetadataOptionsDialog::MCEditMetadataOptionsDialog(const MCFileList &items,
                                                         std::shared_ptr<MCMetadataConverter> converter,
                                                         std::shared_ptr<MCPresetManager> presetManager)
    : m_page(std::make_shared<MCEditMetadataViewController>(this, items, std::move(converter),
                                                            std::move(presetManager)))
{
    // The wizard holds a single page, this screen.
    setControllers({m_page});
}

MCEditMetadataOptionsDialog::~MCEditMetadataOptionsDialog() = default;

void MCEditMetadataOptionsDialog::install()
{
    // From now on the Edit Metadata dialog is built through this factory; no preset manager is
    // passed, so each page creates its own.
    MCEditMetadataDialog::setFactory(
        [](const MCFileList &items, const std::shared_ptr<MCMetadataConverter> &converter) {
            return std::make_unique<MCEditMetadataOptionsDialog>(items, converter);
        });
}

QDialog *MCEditMetadataOptionsDialog::loadWindow()
{
    // Sets the window title, a minimum size for the page area, hides Back (there is only one page)
    // and renames the OK button Start.
    QDialog *dialog = MCWizardDialog::loadWindow();
    dialog->setWindowTitle(tr("Edit Metadata"));
    if (QWidget *container = containerView())
        container->setMinimumSize(900, 560);
    if (QAbstractButton *back = backButton())
        back->hide();
    if (QAbstractButton *start = okButton()) {
        start->setText(tr("Start"));
        start->setAccessibleName(tr("Start"));
    }
    return dialog;
}

#pragma once

// The Edit Metadata screen and its dialog.
//
// The screen edits a metadata converter (by default the shared one): its stages as rows of the
// stage table, each with its edit-metadata panel, an add-stage menu and presets of stage lists.
// On the left, a thumbnail of the selected photo above the preview table of the photos with
// their metadata as it is now; photos can be removed from the list. It runs nothing: the photo
// list starts the edit when the dialog ends with Start (1000), with the photos left in the list
// and the converter.
//
// The dialog is a wizard dialog with this one page; Start is enabled exactly while the list
// holds photos, and Undo and Redo in the sheet act on the converter's stage list.
//
// Layout: the main split puts the stages on the right, at least 329 points wide, with a divider
// the user cannot drag; the left split keeps the preview table between 55 and 400 points tall,
// and the top 3 points of the table's header drag its divider too.
#include "app/dialogs/MCPresetPopupController.h"
#include "app/dialogs/MCPreviewTableViewController.h"
#include "app/dialogs/MCStageTableController.h"
#include "app/shell/MCOperationDialogs.h"
#include "app/shell/MCWizardDialog.h"
#include "app/uikit/MCButtonCell.h"
#include "halvard/ui/MCImageView.h"
#include "halvard/ui/MCViewController.h"

#include <QComboBox>
#include <QMenu>
#include <QSplitter>

#include <QPointer>
#include <QUuid>

#include <memory>

class MCEditMetadataPreviewTableViewModel;
class MCMetadataConverter;
class MCPresetManager;

// The split rules, for the pure geometry and its tests.
namespace MCEditMetadataSplit {
constexpr double kStagesMinimumWidth = 329.0;  // the stage side of the main split
constexpr double kPreviewTableMinimumHeight = 55.0;
constexpr double kPreviewTableMaximumHeight = 400.0;
constexpr double kHeaderDragStripHeight = 3.0; // the top of the table's header that drags the divider
// The preview table's height when the divider is dragged to `dividerY` in a split `splitHeight`
// high with a divider `dividerThickness` thick: the space below the divider, kept within the
// limits (and never more than the split leaves).
double previewTableHeight(double splitHeight, double dividerY, double dividerThickness);
} // namespace MCEditMetadataSplit

class MCEditMetadataViewController : public MCViewController,
                                     public MCWizardViewController,
                                     public MCPresetControllerDataSource,
                                     public MCPreviewTableDelegate,
                                     public MCStageTableDelegate
{
    Q_OBJECT
public:
    // `converter` null: the shared one. `presetManager` (metadata presets) may be given for
    // tests; by default the user's.
    MCEditMetadataViewController(MCWizardDialog *parentDialog, const MCFileList &items,
                                 std::shared_ptr<MCMetadataConverter> converter,
                                 std::shared_ptr<MCPresetManager> presetManager = nullptr);
    ~MCEditMetadataViewController() override;

    MCWizardDialog *parentDialog() const { return m_parentDialog; }
    const std::shared_ptr<MCMetadataConverter> &converter() const { return m_converter; }
    MCUndoManager *undoManager() const;
    // The photos now in the list (the initial ones before the view exists).
    MCFileList items() const;

    // Outlets (made with the view).
    QSplitter *mainSplitView() const { return m_mainSplitView; }
    QSplitter *previewSplitView() const { return m_previewSplitView; }
    QWidget *previewTableContainerView() const { return m_previewTableContainerView; }
    QWidget *previewContainerView() const { return m_previewContainerView; }
    QComboBox *presetsPopup() const { return m_presetsPopup; }
    MCDarkButtonCell *addStageButton() const { return m_addStageButton; }
    QMenu *addStageMenu() const { return m_addStageMenu; }
    MCImageView *imageView() const { return m_imageView; }
    MCStageTableController *stageTable() const { return m_stageTable.get(); }
    MCPreviewTableViewController *previewTableViewController() const { return m_previewTableViewController; }
    MCPresetPopupController *presetPopupController() const { return m_presetPopupController; }

    // The stage IDs of the add-stage menu, in order.
    static QList<qint64> addStageMenuIDs();

    // The thumbnail shown: the photo, and the pending request of the resource loader.
    const std::shared_ptr<MCFile> &previewItem() const { return m_previewItem; }
    QUuid requestID() const { return m_requestID; }
    void setPreviewItem(const std::shared_ptr<MCFile> &item);
    // A thumbnail from the loader: shown only when it answers the pending request.
    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid);

    void updateControls();
    void updatePreview();

    // MCWizardViewController
    void prepareToShow() override;
    void prepareToClose() override;

    // MCPresetControllerDataSource
    QList<MCPresetRef> presetsForController(MCPresetPopupController *controller) override;
    bool presetControllerIsSettingsEqualToPreset(MCPresetPopupController *controller, const MCPresetRef &preset) override;
    void presetControllerApplyPreset(MCPresetPopupController *controller, const MCPresetRef &preset) override;
    void restoreDefaultPresetsForController(MCPresetPopupController *controller) override;
    MCPresetRef createPresetForController(MCPresetPopupController *controller, const QString &name) override;
    void presetControllerAddPreset(MCPresetPopupController *controller, const MCPresetRef &preset) override;
    void presetControllerReplacePresetAtIndex(MCPresetPopupController *controller, qint64 index,
                                              const MCPresetRef &preset) override;
    void presetControllerDeletePresetAtIndex(MCPresetPopupController *controller, qint64 index) override;
    MCUndoManager *undoManagerForController(MCPresetPopupController *) override { return undoManager(); }

    // MCPreviewTableDelegate
    void itemsDidChangeInController(MCPreviewTableViewController *controller) override;
    void selectionDidChangeInController(MCPreviewTableViewController *controller) override;

    // MCStageTableDelegate
    void stageTableStageValueDidChange(MCStageTableController *table, MCConvertStage &stage,
                                       const QString &key) override;
    void stageTableStagesDidChange(MCStageTableController *table) override;
    QWidget *stageTableAlertParent(MCStageTableController *table) override;

protected:
    QWidget *loadView() override;
    void viewControllerDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ThumbnailReceiver;
    void cancelRequest();
    void hidePreview();

    QPointer<MCWizardDialog> m_parentDialog;
    MCFileList m_initialItems;
    std::shared_ptr<MCMetadataConverter> m_converter;
    std::shared_ptr<MCPresetManager> m_presetManager;
    std::shared_ptr<MCEditMetadataPreviewTableViewModel> m_previewModel;
    std::unique_ptr<MCStageTableController> m_stageTable;
    std::shared_ptr<ThumbnailReceiver> m_receiver;
    std::shared_ptr<MCFile> m_previewItem;
    QUuid m_requestID;
    bool m_draggingDivider = false;
    double m_dividerGrabOffset = 0.0;

    QPointer<MCPreviewTableViewController> m_previewTableViewController;
    QPointer<MCPresetPopupController> m_presetPopupController;
    QPointer<QSplitter> m_mainSplitView;
    QPointer<QSplitter> m_previewSplitView;
    QPointer<QWidget> m_previewTableContainerView;
    QPointer<QWidget> m_previewContainerView;
    QPointer<QComboBox> m_presetsPopup;
    QPointer<MCDarkButtonCell> m_addStageButton;
    QPointer<QMenu> m_addStageMenu;
    QPointer<MCImageView> m_imageView;
};

// The dialog around the screen (installed as the program's edit-metadata dialog by install()).
class MCEditMetadataOptionsDialog : public MCEditMetadataDialog
{
    Q_OBJECT
public:
    MCEditMetadataOptionsDialog(const MCFileList &items, std::shared_ptr<MCMetadataConverter> converter,
                                std::shared_ptr<MCPresetManager> presetManager = nullptr);
    ~MCEditMetadataOptionsDialog() override;

    // Makes this the dialog MCEditMetadataDialog::dialogWithItems() answers.
    static void install();

    MCEditMetadataViewController *page() const { return m_page.get(); }
    MCFileList items() const override { return m_page->items(); }
    std::shared_ptr<MCMetadataConverter> converter() const override { return m_page->converter(); }
    MCUndoManager *undoManager() const { return m_page->undoManager(); }
    // Undo and Redo in the sheet act on the metadata pipeline.
    MCUndoManager *windowWillReturnUndoManager() override { return undoManager(); }

protected:
    QDialog *loadWindow() override;

private:
    std::shared_ptr<MCEditMetadataViewController> m_page;
};

#pragma once

// The Convert screen: what the main window pushes over the photo list when the user chooses
// Convert. It edits the one shared conversion pipeline (MCBitmapConverter
// defaultConvertSettings): its stages in the stage table, each with its editor panel; the
// output format with the option view of that format; renaming on conversion; presets. Beside
// them the preview table predicts every photo's result and the before-and-after preview shows
// the selected photo. Start asks for a folder and converts the photos there on the file
// manager's queue under the names the preview table shows, then tells the user, counts the run
// and goes back, stays or clears the photo list as "CompletionAction" says.
//
// install() makes it the program's Convert screen (MCConvertOptionsViewController::setFactory).
// Main thread only.
#include "app/dialogs/MCPresetPopupController.h"
#include "app/dialogs/MCPreviewTableViewController.h"
#include "app/dialogs/MCStageTableController.h"
#include "app/engine/pipeline/MCPreset.h"
#include "app/library/MCFileOperation.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCOperationDialogs.h"

#include <QComboBox> // whole, for the preset controller's pointer
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MCBitmapConverter;
class MCConvertOptionsPreviewTableViewModel;
class MCFileOperationProgressWindowController;
class MCMainWindowController;
class MCPreviewViewController;
class MCUserDefaults;
class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

// One control of a format's option view: which converter setting it edits and the values it
// offers (title, value). The option views are built from these.
struct MCFormatOption
{
    enum Kind { ColorModel, ColorDepth, Quality, Alpha, TIFFCompression, EmbedThumbnail };
    Kind kind;
    QList<QPair<QString, qint64>> choices; // for the pop-ups
};

// The controls of each output format's option view (0 GIF … 7 HEIC); none for other values.
QList<MCFormatOption> MCFormatOptionsForImageFormat(quint64 format);

// The title the main window shows for a number of photos: "Quillon - Convert (1 photo)",
// else "Quillon - Convert (%ld photos)" (0 included).
QString MCConvertScreenTitleForCount(qint64 count);
// The warning under the preview for a recalculation's findings; "" for neither.
QString MCConvertWarningText(bool badSizes, bool badNames);
// The message after a conversion of `count` photos into `folderName`: message, informative
// text and buttons. A run that left photos undone (`outcome`) says so before the rest.
struct MCConvertCompletionMessage
{
    QString messageText;
    QString informativeText;
    QStringList buttonTitles;
    bool complete = true; // every photo was converted
};
MCConvertCompletionMessage MCConvertCompletionMessageFor(qint64 count, const QString &folderName,
                                                         const MCFileOperationOutcome &outcome = {});
// The notification's subtitle for a number of converted photos.
QString MCConvertNotificationSubtitleFor(qint64 count);

class MCConvertOptionsScreen : public MCConvertOptionsViewController,
                               public MCStageTableDelegate,
                               public MCPresetControllerDataSource,
                               public MCPreviewTableDelegate
{
    Q_OBJECT
public:
    // What to do after a conversion ("CompletionAction").
    enum CompletionAction : quint64 { CompletionStay = 0, CompletionGoBack = 1, CompletionClearPhotoList = 2 };
    // Rename pop-up entry tags.
    enum RenameTag : int { RenameOriginal = 0, RenameCustom = 1, RenameHeader = -1, RenamePreset = 2, RenameEdit = 3 };
    static constexpr int kTagRole = Qt::UserRole + 1;

    // How a run is started: the file manager's asyncConvertFiles with the names (tests record
    // the destinations instead).
    using ConversionStarter = std::function<std::shared_ptr<MCFileOperation>(
        const MCFileList &items, const QString &folder, const QStringList &names,
        std::shared_ptr<MCBitmapConverter> converter, MCFileOperationCompletion completion)>;

    // Edits `converter` (not owned; the shared one in the program), whose user-defaults store
    // holds the screen's settings too.
    MCConvertOptionsScreen(MCMainWindowController *mainController, const MCFileList &items,
                           MCBitmapConverter &converter, QObject *parent = nullptr);
    ~MCConvertOptionsScreen() override;

    // Installs the screen as the program's Convert screen, on the shared converter.
    static void install();

    MCUndoManager *undoManager() override;
    MCBitmapConverter &converter() const { return m_converter; }
    MCUserDefaults &userDefaults() const;
    MCMainWindowController *mainController() const { return m_mainController; }
    // The photos in the preview table, in its order.
    MCFileList items() const;
    void setConversionStarter(ConversionStarter starter) { m_starter = std::move(starter); }

    // ---- parts (the view is loaded on first use)
    MCStageTableController *stageTable();
    MCPreviewTableViewController *previewTableViewController();
    MCConvertOptionsPreviewTableViewModel *previewTableViewModel() const { return m_previewModel.get(); }
    MCPreviewViewController *previewViewController();
    MCPresetPopupController *presetPopupController();
    QComboBox *formatPopup();
    QComboBox *renamePopup();
    QComboBox *presetsPopup();
    QToolButton *addStageButton();
    QPushButton *convertButton();
    QAbstractButton *backButton();
    QAbstractButton *quickLookButton();
    QAbstractButton *twoImagesModeButton();
    QWidget *warningView();
    QLabel *warningLabel();
    // The option view shown for the current format (nullptr for none) and the stack holding
    // every format's view.
    QWidget *formatOptionView();
    QWidget *formatContainerView();
    QString windowTitle() const { return m_windowTitle; }

    // ---- stage list, preview and buttons
    void updatePreviewItem();
    void updatePreviewView();
    void updateWindowTitle();
    void updateToolbarButtons();
    void updateWarningView();
    // The modifier keys now held: Alt alone turns Start into "Selected Only".
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    bool isOptionKeyPressed() const { return m_optionKeyPressed; }
    void windowDidResignKey();
    void toggleTwoImagesMode();
    // The show-original button: pressed shows the original; a release after half a second
    // shows the result again, a shorter click keeps the original up for the half second.
    void quickLookPressed();
    void quickLookReleased();
    void showPhotoList() { goBack(); }

    // ---- output settings
    void formatDidChange(int popupIndex);
    void updateFormatControls();
    void updateRenameControls();
    void renameSettingsDidChange(int popupIndex);
    void editRenameSettings();
    // The end of the rename sheet: 1000 takes its settings, anything else puts the pop-up's
    // selection back.
    void renameSheetDidEnd(int code, const MCBatchRenameSettings &settings);

    // ---- the run
    void convertAllItems();
    void convertSelectedItems();
    void convertClicked();
    // For every preview item at its place in the whole list: the output name.
    QStringList convertedNames() const;
    void convertItems(const MCFileList &items, const QStringList &names, quint64 completionAction);
    void goBack();
    MCFileOperationProgressWindowController *fileOperationProgressController();

    // ---- MCStageTableDelegate
    void stageTableStageValueDidChange(MCStageTableController *table, MCConvertStage &stage,
                                       const QString &key) override;
    void stageTableStagesDidChange(MCStageTableController *table) override;
    QWidget *stageTableAlertParent(MCStageTableController *table) override;

    // ---- MCPresetControllerDataSource
    QList<MCPresetRef> presetsForController(MCPresetPopupController *controller) override;
    bool presetControllerIsSettingsEqualToPreset(MCPresetPopupController *controller,
                                                 const MCPresetRef &preset) override;
    void presetControllerApplyPreset(MCPresetPopupController *controller, const MCPresetRef &preset) override;
    void restoreDefaultPresetsForController(MCPresetPopupController *controller) override;
    MCPresetRef createPresetForController(MCPresetPopupController *controller, const QString &name) override;
    void presetControllerAddPreset(MCPresetPopupController *controller, const MCPresetRef &preset) override;
    void presetControllerReplacePresetAtIndex(MCPresetPopupController *controller, qint64 index,
                                              const MCPresetRef &preset) override;
    void presetControllerDeletePresetAtIndex(MCPresetPopupController *controller, qint64 index) override;
    MCUndoManager *undoManagerForController(MCPresetPopupController *) override { return undoManager(); }

    // ---- MCPreviewTableDelegate
    void itemsDidChangeInController(MCPreviewTableViewController *controller) override;
    void selectionDidChangeInController(MCPreviewTableViewController *controller) override;
    void infoDidChangeInController(MCPreviewTableViewController *controller) override;

    // ---- the window's menu commands while the screen is in front: View ▸ Photo List goes back,
    // View ▸ Convert Settings is checked, Convert… and Convert Selected Only… start the run;
    // every other command is off (it belongs to the photo list under the screen)
    bool validateMenuItem(MCPhotoListCommand command, QAction *item) override;
    void performCommand(MCPhotoListCommand command) override;

    void viewControllerDidAppear(bool animated) override;
    void viewControllerWillDisappear(bool animated) override;

    // The stage IDs of the add-stage menu, by group.
    static QList<MCStageMenuGroup> addStageMenuGroups();

protected:
    QWidget *loadView() override;
    void viewControllerDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Impl;
    void converterValueDidChange(const QString &key);
    void recalculateInfo();
    void conversionDidFinish(const QString &folder, quint64 completionAction, const MCFileList &processed,
                             const MCFileOperationOutcome &outcome = {});
    std::shared_ptr<MCFileOperation> startConversion(const MCFileList &items, const QString &folder,
                                                     const QStringList &names, MCFileOperationCompletion completion);
    bool refuseUnusableNames(const QStringList &names);
    void buildFormatOptionViews();
    void updateFormatOptionControls();
    void saveUserPresets(const QList<MCPresetRef> &presets);

    QPointer<MCMainWindowController> m_mainController;
    MCBitmapConverter &m_converter;
    std::unique_ptr<class MCPresetManager> m_presetManager;
    MCFileList m_initialItems;
    std::shared_ptr<MCConvertOptionsPreviewTableViewModel> m_previewModel;
    std::unique_ptr<Impl> d;
    ConversionStarter m_starter;
    QString m_windowTitle;
    bool m_skipsActions = true;
    bool m_skipsUpdating = false;
    bool m_optionKeyPressed = false;
    bool m_showingOriginalTimeOut = false;
    bool m_updatingControls = false;  // the option controls are being set from the converter
    double m_dragStartQuality = 0.0;  // the quality before a drag of its slider
};

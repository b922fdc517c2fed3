/*
 * Builds and runs the conversion settings screen: a toolbar, the preview over the preview table,
 * and a settings column of presets, stages, per-format options and renaming, all bound to one
 * shared MCBitmapConverter. Controls write through the converter's setters. While the screen is
 * shown, observations of the converter's keys and of a few user defaults refresh the controls and
 * ask the preview model to recalculate names and sizes. m_skipsUpdating mutes that echo while the
 * screen changes several values in a row and then refreshes once itself, and m_updatingControls
 * keeps programmatic control updates from writing back. A run checks the predicted names, asks for
 * a folder and hands a copied converter to the file manager; when it finishes, a notification, a
 * message and the chosen completion action follow.
 */
#include "app/dialogs/MCConvertOptionsScreen.h"

#include "app/dialogs/MCConvertOptionsPreviewTableViewModel.h"
#include "app/dialogs/MCPreviewViewController.h"
#include "app/dialogs/MCRenameOptionsViewController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/engine/pipeline/MCConvertPreset.h"
#include "app/library/MCBatchRenamePreset.h"
#include "app/library/MCConvertOutputNames.h"
#include "app/library/MCFileManager.h"
#include "app/library/MCFileOperationKinds.h"
#include "app/model/MCFile.h"
#include "app/panels/MCMapPaletteController.h"
#include "app/shell/MCFileOperationProgressWindowController.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCOperationPrompts.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/shell/MCStatisticsManager.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"
#include "halvard/ui/MCNavigationController.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCDispatch.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCUserNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// The converter keys observed while the screen is shown. converterValueDidChange handles
// renameSettings and imageFormat on their own; every other key only refreshes the option controls.
const QStringList kSettingKeys{QStringLiteral("renameSettings"),        QStringLiteral("imageFormat"),
                               QStringLiteral("imageColorModel"),       QStringLiteral("imageColorDepth"),
                               QStringLiteral("imageHasAlpha"),         QStringLiteral("imageQuality"),
                               QStringLiteral("imageTIFFCompression"),  QStringLiteral("embedThumbnail")};

// Strings are translated in the screen's own context, apart from those of the preview model.
QString tr(const char *text) { return QCoreApplication::translate("MCConvertOptionsScreen", text); }

// The pop-up entries of the output formats, tagged with the format numbers.
const QList<QPair<const char *, quint64>> kFormats{
    {"JPEG", MCImageFormatJPEG}, {"PNG", MCImageFormatPNG},   {"TIFF", MCImageFormatTIFF},
    {"HEIC", MCImageFormatHEIC}, {"JPEG 2000", MCImageFormatJPEG2000}, {"GIF", MCImageFormatGIF},
    {"BMP", MCImageFormatBMP},   {"PDF", MCImageFormatPDF}};

// Returns the first item whose kTagRole data equals the tag, or -1 when there is none (separators
// carry no tag). Passing -1 to setCurrentIndex leaves the pop-up with no current item.
int indexOfTag(const QComboBox *popup, qint64 tag)
{
    for (int i = 0; i < popup->count(); ++i) {
        const QVariant value = popup->itemData(i, MCConvertOptionsScreen::kTagRole);
        if (value.isValid() && value.toLongLong() == tag)
            return i;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------- pure parts

QList<MCFormatOption> MCFormatOptionsForImageFormat(quint64 format)
{
    using O = MCFormatOption;
    // The second value of each pair is the number the converter's setter takes: Gray 0, RGB 1,
    // CMYK 2, Lab 3, and depths 8, 16 and 32-bit float as 0, 1, 2.
    const QPair<QString, qint64> gray{tr("Gray"), 0}, rgb{tr("RGB"), 1}, cmyk{tr("CMYK"), 2}, lab{tr("Lab"), 3};
    const QPair<QString, qint64> bits8{tr("8 bits"), 0}, bits16{tr("16 bits"), 1}, bits32{tr("32 bits float"), 2};
    // The order of options in each list is the order of rows on the format's page and of the
    // keyboard focus through them. GIF, BMP and unknown formats get no options and show a "no
    // options" label.
    switch (format) {
    case MCImageFormatGIF:
    case MCImageFormatBMP:
        return {};
    case MCImageFormatJPEG:
        return {{O::ColorModel, {gray, rgb, cmyk}}, {O::Quality, {}}, {O::EmbedThumbnail, {}}};
    case MCImageFormatJPEG2000:
        return {{O::ColorModel, {gray, rgb}}, {O::ColorDepth, {bits8, bits16}}, {O::Quality, {}}};
    case MCImageFormatPDF:
        return {{O::ColorModel, {gray, rgb, cmyk}}};
    case MCImageFormatPNG:
        return {{O::ColorModel, {gray, rgb}}, {O::ColorDepth, {bits8, bits16}}, {O::Alpha, {}}};
    case MCImageFormatTIFF:
        return {{O::ColorModel, {gray, rgb, cmyk, lab}},
                {O::ColorDepth, {bits8, bits16, bits32}},
                {O::Alpha, {}},
                {O::TIFFCompression, {{tr("None"), 0}, {tr("LZW"), 1}, {tr("PackBits"), 2}}}};
    case MCImageFormatHEIC:
        return {{O::Quality, {}}, {O::Alpha, {}}, {O::EmbedThumbnail, {}}};
    default:
        return {};
    }
}

// 1 gives "(1 photo)"; every other count, 0 included, gives "(N photos)".
QString MCConvertScreenTitleForCount(qint64 count)
{
    const QString base = tr("Quillon - Convert");
    return count == 1 ? base + tr(" (1 photo)") : base + tr(" (%1 photos)").arg(count);
}

// Empty when both flags are false, which updateWarningView takes as the signal to hide the
// warning.
QString MCConvertWarningText(bool badSizes, bool badNames)
{
    if (badSizes && badNames)
        return tr("Image sizes are too small or too large; not unique file names");
    if (badSizes)
        return tr("Image sizes are too small or too large");
    if (badNames)
        return tr("Not unique file names");
    return QString();
}

// Builds the completion message for a finished run.
MCConvertCompletionMessage MCConvertCompletionMessageFor(qint64 count, const QString &folderName,
                                                         const MCFileOperationOutcome &outcome)
{
    MCConvertCompletionMessage message;
    const QString converted = tr("converted");
    message.complete = outcome.isComplete();
    // With nothing converted there is one OK button and, before the outcome text is added, no
    // informative text. Otherwise a second button offers to reveal the folder, and
    // conversionDidFinish acts on it as MCAlertSecondButtonReturn.
    if (count <= 0) {
        message.messageText = tr("No photos were converted");
        message.buttonTitles = {tr("OK")};
    } else {
        message.buttonTitles = {tr("OK"), tr("Show in File Manager")};
        message.messageText = count == 1 ? tr("1 photo was converted.") : tr("%1 photos were converted.").arg(count);
        message.informativeText = count == 1
                                      ? tr("The photo was successfully converted to \"%1\" folder.").arg(folderName)
                                      : tr("The photos were successfully converted to  \"%1\" folder.").arg(folderName);
    }
    // Whatever the outcome says about work left undone is merged into the informative text in
    // every case, including a count of 0.
    message.informativeText = MCOperationPrompts::textWithOutcome(outcome, converted, message.informativeText);
    return message;
}

// Subtitle for the completion notification: 2 or more use the plural with the number, 1 the
// singular, and 0 or less "No images were converted".
QString MCConvertNotificationSubtitleFor(qint64 count)
{
    if (count >= 2)
        return tr("Successfully converted %1 images").arg(count);
    if (count == 1)
        return tr("Successfully converted 1 image");
    return tr("No images were converted");
}

// ---------------------------------------------------------------- the views

class MCConvertOptionsScreen::Impl
{
public:
    // Owned by the screen. The destructor and viewControllerWillDisappear stop its observing.
    std::unique_ptr<MCStageTableController> stageTable;
    // Guarded pointers: items() and updatePreviewItem fall back or return early while these are
    // null, before the view has loaded.
    QPointer<MCPreviewTableViewController> previewTable;
    QPointer<MCPreviewViewController> preview;
    QPointer<MCPresetPopupController> presetPopupController;
    // Created on first use by fileOperationProgressController.
    std::unique_ptr<MCFileOperationProgressWindowController> progress;

    QWidget *mainSplitView = nullptr; // the preview beside the settings; not resizable
    QSplitter *previewSplitView = nullptr;
    QWidget *previewTableContainerView = nullptr;
    QWidget *previewContainerView = nullptr;
    QWidget *stageContainerView = nullptr;
    QWidget *formatContainerView = nullptr;
    QStackedWidget *formatStack = nullptr;
    // Filled by buildFormatOptionViews for format numbers 0 through 7. A format outside that range
    // has no page, and its container is hidden.
    std::vector<QWidget *> formatViews; // by format number; empty pages for formats without options
    QWidget *warningView = nullptr;
    QLabel *warningLabel = nullptr;
    QAbstractButton *backButton = nullptr;
    QAbstractButton *quickLookButton = nullptr;
    QAbstractButton *twoImagesModeButton = nullptr;
    QPushButton *convertButton = nullptr;
    QComboBox *presetsPopup = nullptr;
    QComboBox *renamePopup = nullptr;
    QComboBox *formatPopup = nullptr;
    QToolButton *addStageButton = nullptr;
    QMenu *addStageMenu = nullptr;

    // The option controls, per format, by kind.
    struct OptionControl
    {
        // Decides how the widget is cast and refreshed in updateFormatOptionControls.
        MCFormatOption::Kind kind;
        QWidget *widget;
        // Only quality rows set this; the other kinds leave it null.
        QLabel *valueLabel = nullptr; // the quality's number
    };
    // Indexed by format number, each list in the order of MCFormatOptionsForImageFormat.
    // viewControllerDidLoad also walks it to chain the tab order.
    std::vector<std::vector<OptionControl>> optionControls;

    // Rebuilt in viewControllerDidAppear, emptied on disappearing and in the destructor.
    std::vector<MCObservation> converterObservations;
    std::vector<MCObservation> defaultsObservations;
    // The window that received the event filter, kept so the filter comes off the same window it
    // was put on.
    QPointer<QWidget> observedWindow;
};

// The preset manager keeps convert presets in the converter's user defaults. m_initialItems serves
// until the preview table exists.
MCConvertOptionsScreen::MCConvertOptionsScreen(MCMainWindowController *mainController, const MCFileList &items,
                                               MCBitmapConverter &converter, QObject *parent)
    : MCConvertOptionsViewController(parent)
    , m_mainController(mainController)
    , m_converter(converter)
    , m_presetManager(std::make_unique<MCPresetManager>(MCConvertPreset::presetClass(), &converter.userDefaults()))
    , m_initialItems(items)
    , d(std::make_unique<Impl>())
{
    // loadView names the root widget after this value.
    setNibName(QStringLiteral("MCConvertOptionsViewController"));
}

// The preview table loses its delegate before it is told to close, so nothing it does while
// closing calls back into a screen being destroyed.
MCConvertOptionsScreen::~MCConvertOptionsScreen()
{
    if (d->stageTable)
        d->stageTable->stopObserving();
    if (d->previewTable) {
        d->previewTable->setDelegate(nullptr);
        d->previewTable->prepareToClose();
    }
    d->converterObservations.clear();
    d->defaultsObservations.clear();
    if (d->observedWindow)
        d->observedWindow->removeEventFilter(this);
    // The progress sheet's window goes with its controller, before the screen's view.
    d->progress.reset();
}

// Registers this class with the base class's factory, so screens made through it use the default
// convert settings.
void MCConvertOptionsScreen::install()
{
    MCConvertOptionsViewController::setFactory([](MCMainWindowController *main, const MCFileList &items) {
        return std::make_shared<MCConvertOptionsScreen>(main, items, MCBitmapConverter::defaultConvertSettings());
    });
}

MCUndoManager *MCConvertOptionsScreen::undoManager() { return m_converter.undoManager().get(); }

MCUserDefaults &MCConvertOptionsScreen::userDefaults() const { return m_converter.userDefaults(); }

MCFileList MCConvertOptionsScreen::items() const
{
    // Once the table exists, its list counts: reordering and removals made in the table change
    // what converts.
    return d->previewTable ? d->previewTable->allItems() : m_initialItems;
}

MCStageTableController *MCConvertOptionsScreen::stageTable()
{
    // Calling view() first loads the view when needed, so the pointer returned below is filled.
    // The one-line accessors that follow rely on the same step.
    view();
    return d->stageTable.get();
}

MCPreviewTableViewController *MCConvertOptionsScreen::previewTableViewController()
{
    view();
    return d->previewTable;
}

MCPreviewViewController *MCConvertOptionsScreen::previewViewController()
{
    view();
    return d->preview;
}

MCPresetPopupController *MCConvertOptionsScreen::presetPopupController()
{
    view();
    return d->presetPopupController;
}

QComboBox *MCConvertOptionsScreen::formatPopup() { view(); return d->formatPopup; }
QComboBox *MCConvertOptionsScreen::renamePopup() { view(); return d->renamePopup; }
QComboBox *MCConvertOptionsScreen::presetsPopup() { view(); return d->presetsPopup; }
QToolButton *MCConvertOptionsScreen::addStageButton() { view(); return d->addStageButton; }
QPushButton *MCConvertOptionsScreen::convertButton() { view(); return d->convertButton; }
QAbstractButton *MCConvertOptionsScreen::backButton() { view(); return d->backButton; }
QAbstractButton *MCConvertOptionsScreen::quickLookButton() { view(); return d->quickLookButton; }
QAbstractButton *MCConvertOptionsScreen::twoImagesModeButton() { view(); return d->twoImagesModeButton; }
QWidget *MCConvertOptionsScreen::warningView() { view(); return d->warningView; }
QLabel *MCConvertOptionsScreen::warningLabel() { view(); return d->warningLabel; }
QWidget *MCConvertOptionsScreen::formatContainerView() { view(); return d->formatContainerView; }

// Returns null when the converter's format has no page or its page isn't the one the stack shows.
// For example, format 9 is past the eight pages and gives null.
QWidget *MCConvertOptionsScreen::formatOptionView()
{
    view();
    const quint64 format = m_converter.imageFormat();
    if (format >= d->formatViews.size() || !d->formatViews[format] ||
        d->formatStack->currentWidget() != d->formatViews[format])
        return nullptr;
    return d->formatViews[format];
}

// Each list holds the stage identifiers offered under that menu title, in menu order.
// fillAddStageMenu builds the menu from them, and a choice reaches addStageWithID.
QList<MCStageMenuGroup> MCConvertOptionsScreen::addStageMenuGroups()
{
    return {
        {tr("Size"), {5, 101, 1, 6, 27, 36, 7, 33}},
        {tr("Tone"), {0, 20, 10, 9, 39, 2}},
        {tr("Color"), {17, 18, 11, 12, 19, 21, 16, 22}},
        {tr("Effects"), {13, 38, 201}},
        {tr("Watermark"), {14, 15, 37}},
        {tr("Alpha"), {23, 24, 25}},
        {tr("Color Profile"), {8, 34, 35}},
        {tr("Metadata"), {30, 40, 31, 32, 26, 28, 29, 401, 402, 3}},
    };
}

namespace {

// Strong focus lets the toolbar buttons take keyboard focus by tab as well as by click.
QPushButton *toolbarButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// AdjustToContents sizes each pop-up to its longest entry.
QComboBox *popup(const QString &name, const QString &accessibleName, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(accessibleName);
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    MCPassWheelToEnclosingView(combo);
    return combo;
}

// Section titles are drawn in a fixed light gray, whatever the theme.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.85));
    label->setPalette(palette);
    return label;
}

} // namespace

// Builds the whole widget tree in code. The remaining views (preview, tables, format pages) are
// inserted into the containers made here by viewControllerDidLoad.
QWidget *MCConvertOptionsScreen::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(nibName());
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.22));
    palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.9));
    root->setPalette(palette);
    root->setAutoFillBackground(true);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    // The bar along the top: back, the preview's two buttons, the warning, Start.
    auto *bar = new QWidget(root);
    bar->setObjectName(QStringLiteral("toolbar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    d->backButton = toolbarButton(tr("Photo List"), QStringLiteral("backButton"), bar);
    d->backButton->setToolTip(tr("Back to the photo list"));
    d->quickLookButton = toolbarButton(tr("Original"), QStringLiteral("quickLookButton"), bar);
    d->quickLookButton->setToolTip(tr("Hold to show the original photo"));
    d->twoImagesModeButton = toolbarButton(tr("Before and After"), QStringLiteral("twoImagesModeButton"), bar);
    d->twoImagesModeButton->setCheckable(true);
    d->twoImagesModeButton->setToolTip(tr("Show the photo before and after side by side"));
    d->warningView = new QWidget(bar);
    d->warningView->setObjectName(QStringLiteral("warningView"));
    auto *warningLayout = new QHBoxLayout(d->warningView);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    auto *warningIcon = new QLabel(QStringLiteral("⚠"), d->warningView);
    d->warningLabel = new QLabel(d->warningView);
    d->warningLabel->setObjectName(QStringLiteral("warningLabel"));
    QPalette warningPalette = d->warningLabel->palette();
    warningPalette.setColor(QPalette::WindowText, QColor::fromHsvF(0.11, 0.7, 1.0));
    d->warningLabel->setPalette(warningPalette);
    warningIcon->setPalette(warningPalette);
    warningLayout->addWidget(warningIcon);
    warningLayout->addWidget(d->warningLabel);
    // Hidden until updateWarningView has text to show.
    d->warningView->hide();
    d->convertButton = toolbarButton(tr("Start"), QStringLiteral("convertButton"), bar);
    // Makes Start the button that Enter presses.
    d->convertButton->setDefault(true);
    barLayout->addWidget(d->backButton);
    barLayout->addSpacing(12);
    barLayout->addWidget(d->quickLookButton);
    barLayout->addWidget(d->twoImagesModeButton);
    // Equal stretch on both sides keeps the warning centred between the preview buttons and Start.
    barLayout->addStretch(1);
    barLayout->addWidget(d->warningView);
    barLayout->addStretch(1);
    barLayout->addWidget(d->convertButton);
    rootLayout->addWidget(bar);

    // Left: the preview over the preview table; right: presets, stages, format and renaming.
    d->mainSplitView = new QWidget(root);
    d->mainSplitView->setObjectName(QStringLiteral("mainSplitView"));
    auto *mainLayout = new QHBoxLayout(d->mainSplitView);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    d->previewSplitView = new QSplitter(Qt::Vertical, d->mainSplitView);
    d->previewSplitView->setObjectName(QStringLiteral("previewSplitView"));
    // Neither the preview nor the table can be dragged away to nothing.
    d->previewSplitView->setChildrenCollapsible(false);
    d->previewContainerView = new QWidget(d->previewSplitView);
    d->previewContainerView->setObjectName(QStringLiteral("previewContainerView"));
    new QVBoxLayout(d->previewContainerView);
    d->previewContainerView->layout()->setContentsMargins(0, 0, 0, 0);
    d->previewTableContainerView = new QWidget(d->previewSplitView);
    d->previewTableContainerView->setObjectName(QStringLiteral("previewTableContainerView"));
    // The table's height stays between 55 and 400 however the splitter is dragged.
    d->previewTableContainerView->setMinimumHeight(55);
    d->previewTableContainerView->setMaximumHeight(400);
    new QVBoxLayout(d->previewTableContainerView);
    d->previewTableContainerView->layout()->setContentsMargins(0, 0, 0, 0);
    // Extra height goes to the preview, not the table.
    d->previewSplitView->setStretchFactor(0, 1);
    d->previewSplitView->setStretchFactor(1, 0);

    auto *side = new QWidget(d->mainSplitView);
    side->setObjectName(QStringLiteral("settingsView"));
    // The settings column keeps a fixed width of 372.
    side->setFixedWidth(372);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(6, 6, 6, 6);
    sideLayout->setSpacing(6);
    auto *presetsRow = new QHBoxLayout;
    d->presetsPopup = popup(QStringLiteral("presetsPopup"), tr("Presets"), side);
    presetsRow->addWidget(sectionLabel(tr("Preset:"), side));
    presetsRow->addWidget(d->presetsPopup, 1);
    sideLayout->addLayout(presetsRow);

    d->stageContainerView = new QWidget(side);
    d->stageContainerView->setObjectName(QStringLiteral("stageContainerView"));
    auto *stageLayout = new QVBoxLayout(d->stageContainerView);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    stageLayout->setSpacing(4);
    auto *stagesRow = new QHBoxLayout;
    stagesRow->addWidget(sectionLabel(tr("Actions"), d->stageContainerView), 1);
    d->addStageButton = new QToolButton(d->stageContainerView);
    d->addStageButton->setObjectName(QStringLiteral("addStageButton"));
    d->addStageButton->setText(tr("Add Action"));
    d->addStageButton->setAccessibleName(tr("Add Action"));
    d->addStageButton->setPopupMode(QToolButton::InstantPopup);
    d->addStageButton->setFocusPolicy(Qt::StrongFocus);
    d->addStageMenu = new QMenu(d->addStageButton);
    d->addStageButton->setMenu(d->addStageMenu);
    stagesRow->addWidget(d->addStageButton);
    stageLayout->addLayout(stagesRow);
    // The menu's callback uses d->stageTable, so the table has to exist before the menu is filled.
    d->stageTable = std::make_unique<MCStageTableController>(MCStageTableAdapter::forConverter(m_converter), this);
    d->stageTable->fillAddStageMenu(d->addStageMenu, addStageMenuGroups(),
                                    [this](qint64 stageID) { d->stageTable->addStageWithID(stageID); });
    // Stretch 1 lets the stage list take whatever height the format page leaves.
    stageLayout->addWidget(d->stageTable->tableView(), 1);
    sideLayout->addWidget(d->stageContainerView, 1);

    auto *formatRow = new QHBoxLayout;
    d->formatPopup = popup(QStringLiteral("formatPopup"), tr("Format"), side);
    formatRow->addWidget(sectionLabel(tr("Format:"), side));
    formatRow->addWidget(d->formatPopup, 1);
    sideLayout->addLayout(formatRow);
    d->formatContainerView = new QWidget(side);
    d->formatContainerView->setObjectName(QStringLiteral("formatContainerView"));
    auto *formatLayout = new QVBoxLayout(d->formatContainerView);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    d->formatStack = new QStackedWidget(d->formatContainerView);
    formatLayout->addWidget(d->formatStack);
    // Stretch 0: with the height fixed in updateFormatControls, the format page takes only what it
    // needs.
    sideLayout->addWidget(d->formatContainerView, 0);

    auto *renameRow = new QHBoxLayout;
    d->renamePopup = popup(QStringLiteral("renamePopup"), tr("Rename"), side);
    renameRow->addWidget(sectionLabel(tr("Rename:"), side));
    renameRow->addWidget(d->renamePopup, 1);
    sideLayout->addLayout(renameRow);

    mainLayout->addWidget(d->previewSplitView, 1);
    mainLayout->addWidget(side, 0);
    rootLayout->addWidget(d->mainSplitView, 1);

    // Keyboard order: the bar, then the settings from the top, then the photos.
    QWidget::setTabOrder(d->backButton, d->quickLookButton);
    QWidget::setTabOrder(d->quickLookButton, d->twoImagesModeButton);
    QWidget::setTabOrder(d->twoImagesModeButton, d->convertButton);
    QWidget::setTabOrder(d->convertButton, d->presetsPopup);
    QWidget::setTabOrder(d->presetsPopup, d->addStageButton);
    return root;
}

// Fills the built views in one order: the preview model and table, the context menu, the format
// pop-up, the option pages and their tab order, the preview, the preset pop-up, then the signal
// connections and the first refresh.
void MCConvertOptionsScreen::viewControllerDidLoad()
{
    // The preview table of the photos.
    m_previewModel = std::make_shared<MCConvertOptionsPreviewTableViewModel>(m_converter);
    // The model starts with the items the screen was opened with; the table takes over the list
    // from here.
    m_previewModel->setItems(m_initialItems);
    d->previewTable = new MCPreviewTableViewController(QStringLiteral("MCConvertOptionsPreviewTableVC"), m_previewModel,
                                                       this, this);
    // Rows can be reordered and removed, and items() follows.
    d->previewTable->setReordering(true);
    d->previewTable->setCanRemove(true);
    d->previewTableContainerView->layout()->addWidget(d->previewTable->view());
    // The context menu converts the rows it was opened on.
    if (QMenu *menu = d->previewTable->menu()) {
        // value(0) is null when the menu is empty, and inserting before null appends, so "Convert"
        // then ends up last.
        QAction *first = menu->actions().value(0);
        auto *convert = new QAction(tr("Convert"), menu);
        connect(convert, &QAction::triggered, this, &MCConvertOptionsScreen::convertClicked);
        menu->insertAction(first, convert);
        menu->insertSeparator(first);
    }

    // The formats the platform can write.
    for (const auto &[title, format] : kFormats) {
        // Formats the platform can't write get no entry, so indexOfTag can return -1 for a
        // converter still set to one of them.
        if (!MCBitmapConverter::supportsImageFormat(format))
            continue;
        d->formatPopup->addItem(QString::fromLatin1(title));
        // Tagged as qint64, which formatDidChange reads back with toULongLong.
        d->formatPopup->setItemData(d->formatPopup->count() - 1, qint64(format), kTagRole);
    }
    buildFormatOptionViews();
    // Keyboard order: the format pop-up, the option controls of the shown format (those of the
    // hidden formats are skipped), then the rename pop-up. Made after the views exist, which
    // would otherwise come last in the window's order.
    QWidget *previous = d->formatPopup;
    for (const std::vector<Impl::OptionControl> &controls : d->optionControls) {
        for (const Impl::OptionControl &control : controls) {
            QWidget::setTabOrder(previous, control.widget);
            previous = control.widget;
        }
    }
    QWidget::setTabOrder(previous, d->renamePopup);

    d->preview = new MCPreviewViewController(this);
    d->preview->setConverter(&m_converter);
    d->previewContainerView->layout()->addWidget(d->preview->view());

    d->presetPopupController = new MCPresetPopupController(d->presetsPopup, this, this);

    connect(d->formatPopup, &QComboBox::activated, this, &MCConvertOptionsScreen::formatDidChange);
    // Picking a preset or "Original" applies it; picking "Edit…" opens the rename sheet.
    connect(d->renamePopup, &QComboBox::activated, this, [this](int index) {
        if (d->renamePopup->itemData(index, kTagRole).toInt() == RenameEdit) {
            // "Edit…" is a command, never the choice shown: while its sheet is open the pop-up
            // shows the rename settings in use.
            updateRenameControls();
            editRenameSettings();
        } else {
            renameSettingsDidChange(index);
        }
    });
    connect(d->backButton, &QAbstractButton::clicked, this, &MCConvertOptionsScreen::showPhotoList);
    // With only Alt held, Start converts the selected rows, otherwise every row. flagsChanged
    // keeps the flag current.
    connect(d->convertButton, &QAbstractButton::clicked, this, [this] {
        m_optionKeyPressed ? convertSelectedItems() : convertAllItems();
    });
    connect(d->twoImagesModeButton, &QAbstractButton::clicked, this, &MCConvertOptionsScreen::toggleTwoImagesMode);
    // Press and release drive the original-photo view separately; see quickLookPressed.
    connect(d->quickLookButton, &QAbstractButton::pressed, this, &MCConvertOptionsScreen::quickLookPressed);
    connect(d->quickLookButton, &QAbstractButton::released, this, &MCConvertOptionsScreen::quickLookReleased);

    // In the main window, its Edit menu's Undo and Redo (and their keys) act on the converter;
    // the screen brings its own keys only where it is shown without that window.
    if (!m_mainController)
        d->stageTable->installUndoActions(view());
    // Syncs every control with the converter before the screen is first shown.
    updateFormatControls();
    updateRenameControls();
    updateWindowTitle();
    updateToolbarButtons();
}

// Makes one page per format number 0 through 7 in the stack, including pages that only carry the
// "no options" label, so d->formatViews has an entry for each of those numbers.
void MCConvertOptionsScreen::buildFormatOptionViews()
{
    d->formatViews.assign(8, nullptr);
    d->optionControls.assign(8, {});
    for (quint64 format = 0; format < 8; ++format) {
        const QList<MCFormatOption> options = MCFormatOptionsForImageFormat(format);
        auto *page = new QWidget(d->formatStack);
        page->setObjectName(QStringLiteral("formatOptions%1").arg(format));
        auto *form = new QFormLayout(page);
        form->setContentsMargins(0, 2, 0, 2);
        if (options.isEmpty())
            form->addRow(sectionLabel(tr("This format has no options."), page));
        for (const MCFormatOption &option : options) {
            // The widget is filled in by the case below; valueLabel stays null except for quality
            // rows.
            Impl::OptionControl control{option.kind, nullptr};
            QString title;
            switch (option.kind) {
            case MCFormatOption::ColorModel:
            case MCFormatOption::ColorDepth:
            case MCFormatOption::TIFFCompression: {
                title = option.kind == MCFormatOption::ColorModel   ? tr("Color:")
                        : option.kind == MCFormatOption::ColorDepth ? tr("Depth:")
                                                                    : tr("Compression:");
                // The accessible name is the title without its trailing colon, so "Color:" becomes
                // "Color".
                auto *combo = popup(QStringLiteral("option%1").arg(int(option.kind)), title.chopped(1), page);
                for (const auto &[choice, value] : option.choices) {
                    combo->addItem(choice);
                    combo->setItemData(combo->count() - 1, value, kTagRole);
                }
                const MCFormatOption::Kind kind = option.kind;
                // activated fires only when the user picks an item, so setCurrentIndex in
                // updateFormatOptionControls doesn't write back to the converter.
                connect(combo, &QComboBox::activated, this, [this, combo, kind](int index) {
                    const qint64 value = combo->itemData(index, kTagRole).toLongLong();
                    if (kind == MCFormatOption::ColorModel)
                        m_converter.setImageColorModel(value);
                    else if (kind == MCFormatOption::ColorDepth)
                        m_converter.setImageColorDepth(value);
                    else
                        m_converter.setImageTIFFCompression(value);
                });
                control.widget = combo;
                break;
            }
            case MCFormatOption::Quality: {
                title = tr("Quality:");
                auto *row = new QWidget(page);
                auto *rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                auto *slider = new QSlider(Qt::Horizontal, row);
                slider->setObjectName(QStringLiteral("qualitySlider"));
                slider->setAccessibleName(tr("Quality"));
                // The slider runs 0 to 100 and the converter 0 to 1: 80 on the slider is a quality
                // of 0.8.
                slider->setRange(0, 100);
                slider->setFocusPolicy(Qt::StrongFocus);
                MCPassWheelToEnclosingView(slider);
                auto *value = new QLabel(row);
                value->setMinimumWidth(32);
                rowLayout->addWidget(slider, 1);
                rowLayout->addWidget(value);
                // One undo step per drag: the value goes in unrecorded while the slider moves.
                connect(slider, &QSlider::sliderPressed, this, [this] {
                    m_converter.undoManager()->disableUndoRegistration();
                    m_dragStartQuality = m_converter.imageQuality();
                });
                // The label always follows the slider. The converter is written only for user
                // moves, not while updateFormatOptionControls sets the value.
                connect(slider, &QSlider::valueChanged, this, [this, value](int v) {
                    value->setText(QString::number(v));
                    if (!m_updatingControls)
                        m_converter.setImageQuality(v / 100.0);
                });
                // Example: the drag starts at 0.8 and ends at 0.5. The steps in between were
                // unrecorded, so 0.8 is put back silently and then 0.5 is set with recording on,
                // giving one undo step back to 0.8. A drag that ends where it began records
                // nothing.
                connect(slider, &QSlider::sliderReleased, this, [this] {
                    m_converter.undoManager()->enableUndoRegistration();
                    const double now = m_converter.imageQuality();
                    if (now != m_dragStartQuality) {
                        // Recorded once, from the value before the drag.
                        m_converter.undoManager()->disableUndoRegistration();
                        m_converter.setImageQuality(m_dragStartQuality);
                        m_converter.undoManager()->enableUndoRegistration();
                        m_converter.setImageQuality(now);
                    }
                });
                control.widget = slider;
                control.valueLabel = value;
                form->addRow(sectionLabel(title, page), row);
                d->optionControls[format].push_back(control);
                // The row widget, not the slider, went into the form, so the shared addRow below
                // is skipped.
                continue;
            }
            case MCFormatOption::Alpha:
            case MCFormatOption::EmbedThumbnail: {
                const bool alpha = option.kind == MCFormatOption::Alpha;
                auto *box = new QCheckBox(alpha ? tr("Alpha channel") : tr("Embed thumbnail"), page);
                box->setObjectName(alpha ? QStringLiteral("alphaCheckbox") : QStringLiteral("thumbnailCheckbox"));
                box->setAccessibleName(box->text());
                box->setFocusPolicy(Qt::StrongFocus);
                connect(box, &QCheckBox::clicked, this, [this, alpha](bool checked) {
                    alpha ? m_converter.setImageHasAlpha(checked) : m_converter.setEmbedThumbnail(checked);
                });
                control.widget = box;
                // The box carries its own text, so the form's label column stays empty.
                form->addRow(QString(), box);
                d->optionControls[format].push_back(control);
                continue;
            }
            }
            // Only the pop-up kinds reach here, after their break.
            form->addRow(sectionLabel(title, page), control.widget);
            d->optionControls[format].push_back(control);
        }
        // The page goes into the stack even when it has no options, so switching to such a format
        // still shows its label.
        d->formatStack->addWidget(page);
        d->formatViews[format] = page;
    }
}

// Refreshes only the current format's controls. The other pages catch up when their format becomes
// current, through updateFormatControls.
void MCConvertOptionsScreen::updateFormatOptionControls()
{
    const quint64 format = m_converter.imageFormat();
    if (format >= d->optionControls.size())
        return;
    // Set for the whole pass, so the slider's valueChanged handler doesn't write the value back.
    m_updatingControls = true;
    for (const Impl::OptionControl &control : d->optionControls[format]) {
        switch (control.kind) {
        case MCFormatOption::ColorModel:
        case MCFormatOption::ColorDepth:
        case MCFormatOption::TIFFCompression: {
            auto *combo = static_cast<QComboBox *>(control.widget);
            const qint64 value = control.kind == MCFormatOption::ColorModel   ? m_converter.imageColorModel()
                                 : control.kind == MCFormatOption::ColorDepth ? m_converter.imageColorDepth()
                                                                               : m_converter.imageTIFFCompression();
            // A converter value that no choice carries gives -1, and the pop-up shows nothing.
            combo->setCurrentIndex(indexOfTag(combo, value));
            break;
        }
        case MCFormatOption::Quality: {
            auto *slider = static_cast<QSlider *>(control.widget);
            // A slider being dragged isn't moved under the user's hand; the label still shows the
            // slider's own value.
            if (!slider->isSliderDown())
                slider->setValue(qRound(m_converter.imageQuality() * 100.0));
            control.valueLabel->setText(QString::number(slider->value()));
            break;
        }
        case MCFormatOption::Alpha:
            static_cast<QCheckBox *>(control.widget)->setChecked(m_converter.imageHasAlpha());
            break;
        case MCFormatOption::EmbedThumbnail:
            static_cast<QCheckBox *>(control.widget)->setChecked(m_converter.embedThumbnail());
            break;
        }
    }
    m_updatingControls = false;
}

// ---------------------------------------------------------------- appearing

void MCConvertOptionsScreen::viewControllerDidAppear(bool animated)
{
    // Each time the screen appears it sets up its observations and window filter again and
    // refreshes every control, because viewControllerWillDisappear dropped them.
    MCConvertOptionsViewController::viewControllerDidAppear(animated);
    view();
    MCUserDefaults &defaults = userDefaults();
    // Emptied first, so appearing twice doesn't leave two observations of the same key.
    d->defaultsObservations.clear();
    // A change of the autorotation setting changes predicted sizes, so the model recalculates.
    d->defaultsObservations.push_back(defaults.observe(kMCShouldAutorotateKey, [this](MCObservable &, const QString &,
                                                                                       const MCKeyValueChange &) {
        recalculateInfo();
    }));
    d->defaultsObservations.push_back(
        defaults.observe(kMCAperanceKindKey, [this](MCObservable &, const QString &, const MCKeyValueChange &) {
            d->previewTable->updateAppearance();
            if (MCStageTableView *table = d->stageTable->tableView()) {
                QPalette palette = table->palette();
                palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.3));
                table->setPalette(palette);
            }
        }));
    d->converterObservations.clear();
    d->converterObservations = m_converter.observeKeys(
        kSettingKeys, [this](MCObservable &, const QString &key, const MCKeyValueChange &) { converterValueDidChange(key); });
    // Started here and stopped on disappearing, so the stage table doesn't react while another
    // screen is shown.
    d->stageTable->startObserving();
    // The filter goes only on a window other than the view itself, where the modifier keys and
    // deactivation are watched.
    if (QWidget *window = view()->window(); window && window != view()) {
        d->observedWindow = window;
        window->installEventFilter(this);
    }
    // Makes sure the preview has a photo to show when the list isn't empty.
    d->previewTable->selectFirstRowIfNoneSelected();
    updatePreviewItem();
    updateWindowTitle();
    updateToolbarButtons();
    updateFormatControls();
    updateRenameControls();
    d->presetPopupController->updatePopup();
    d->previewTable->prepareToShow();
    d->previewTableContainerView->setFocus();
    // Allows goBack again; viewControllerWillDisappear set it.
    m_skipsActions = false;
}

void MCConvertOptionsScreen::viewControllerWillDisappear(bool animated)
{
    MCConvertOptionsViewController::viewControllerWillDisappear(animated);
    // From here on, a run that finishes late won't pop the navigation stack through goBack.
    m_skipsActions = true;
    // Alt may be released while another screen is shown, so the Start title is reset now.
    m_optionKeyPressed = false;
    if (d->previewTable)
        d->previewTable->prepareToClose();
    d->defaultsObservations.clear();
    d->converterObservations.clear();
    if (d->stageTable)
        d->stageTable->stopObserving();
    if (d->observedWindow)
        d->observedWindow->removeEventFilter(this);
    d->observedWindow = nullptr;
    // The converter's settings are stored each time the screen goes away.
    m_converter.saveToUserDefaults();
    // Hides the map palette only if one was already made; this doesn't create it.
    if (MCMapPaletteController *palette = MCMapPaletteController::sharedInstanceIfExists())
        palette->hidePalette();
}

bool MCConvertOptionsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only the observed window's events are read, and none are consumed: the base class's answer
    // is returned for all of them.
    if (watched == d->observedWindow) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            // Only modifier keys reach flagsChanged; other keys pass untouched.
            if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                key->key() == Qt::Key_Meta)
                flagsChanged(key->modifiers());
            break;
        }
        // A release of Alt while another window is active never reaches the filter, so losing
        // activation clears the flag.
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        default:
            break;
        }
    }
    return MCConvertOptionsViewController::eventFilter(watched, event);
}

// ---------------------------------------------------------------- observation

void MCConvertOptionsScreen::converterValueDidChange(const QString &key)
{
    // Set while the screen itself changes several values in a row and refreshes once afterwards.
    if (m_skipsUpdating)
        return;
    // New rename settings or a new format change the predicted names and sizes, so the model
    // recalculates. Other keys only change the option controls.
    if (key == QLatin1String("renameSettings")) {
        updateRenameControls();
        recalculateInfo();
    } else if (key == QLatin1String("imageFormat")) {
        updateFormatControls();
        recalculateInfo();
    } else {
        updateFormatOptionControls();
    }
    // Any change may make the settings match or stop matching a preset, so the preset pop-up is
    // refreshed every time.
    d->presetPopupController->updatePopup();
}

// Unlike stagesDidChange, this one isn't muted by m_skipsUpdating.
void MCConvertOptionsScreen::stageTableStageValueDidChange(MCStageTableController *, MCConvertStage &, const QString &)
{
    recalculateInfo();
    updatePreviewView();
    d->presetPopupController->updatePopup();
}

void MCConvertOptionsScreen::stageTableStagesDidChange(MCStageTableController *)
{
    // presetControllerApplyPreset replaces the stages while this is set and refreshes once itself
    // afterwards.
    if (m_skipsUpdating)
        return;
    updatePreviewView();
    d->presetPopupController->updatePopup();
    recalculateInfo();
}

// Before the view loads there is no window to attach alerts to.
QWidget *MCConvertOptionsScreen::stageTableAlertParent(MCStageTableController *)
{
    return isViewLoaded() ? view()->window() : nullptr;
}

void MCConvertOptionsScreen::recalculateInfo()
{
    // Nothing to recalculate before viewControllerDidLoad has made the model.
    if (m_previewModel)
        m_previewModel->recalculateInfo();
}

// ---------------------------------------------------------------- preview and buttons

void MCConvertOptionsScreen::itemsDidChangeInController(MCPreviewTableViewController *)
{
    // The number of rows changed, so the title's count and the enabled buttons change with it.
    // commandsChanged lets menus revalidate.
    updateWindowTitle();
    updateToolbarButtons();
    updatePreviewItem();
    emit commandsChanged();
}

void MCConvertOptionsScreen::selectionDidChangeInController(MCPreviewTableViewController *)
{
    updatePreviewItem();
    emit commandsChanged();
}

// The check marks show which screen is current. The convert commands are enabled only when there
// are rows, or selected rows, to convert.
bool MCConvertOptionsScreen::validateMenuItem(MCPhotoListCommand command, QAction *item)
{
    using C = MCPhotoListCommand;
    switch (command) {
    case C::ShowPhotoList:
        if (item)
            item->setChecked(false);
        return true;
    case C::ShowConvertSettings:
        if (item)
            item->setChecked(true);
        return true;
    // Convert… and Convert Selected Only… start the run here, as Start and Selected Only do.
    case C::ShowConvertSettingsForAllItems:
        return !items().isEmpty();
    case C::ShowConvertSettingsForSelectedItems:
        // Going through the accessor loads the view first, so the table exists here.
        return !previewTableViewController()->selectedItems().isEmpty();
    default:
        // The photo list's own commands (its selection, its panes) do not reach under the screen.
        return false;
    }
}

// ShowConvertSettings and every other command fall to default and do nothing here.
void MCConvertOptionsScreen::performCommand(MCPhotoListCommand command)
{
    using C = MCPhotoListCommand;
    switch (command) {
    case C::ShowPhotoList:
        showPhotoList();
        break;
    case C::ShowConvertSettingsForAllItems:
        convertAllItems();
        break;
    case C::ShowConvertSettingsForSelectedItems:
        convertSelectedItems();
        break;
    default:
        break;
    }
}

// Called after a recalculation: the preview takes its new name, and the warning follows the
// model's flags.
void MCConvertOptionsScreen::infoDidChangeInController(MCPreviewTableViewController *)
{
    updatePreviewItem();
    updateWarningView();
}

// The preview shows the first selected row under its predicted name, or nothing when no row is
// selected.
void MCConvertOptionsScreen::updatePreviewItem()
{
    if (!d->preview || !d->previewTable)
        return;
    const MCFileList selected = d->previewTable->selectedItems();
    if (selected.isEmpty()) {
        d->preview->setPreviewItem(nullptr, QString());
        return;
    }
    d->preview->setPreviewItem(selected.first(), m_previewModel->fileNameForItem(*selected.first()));
}

void MCConvertOptionsScreen::updatePreviewView()
{
    if (d->preview)
        d->preview->updatePreviewAfterDelay(0);
}

void MCConvertOptionsScreen::updateWindowTitle()
{
    // The title is always stored; it reaches the window only when the view is loaded, the main
    // window exists and this screen is on top of its stack.
    m_windowTitle = MCConvertScreenTitleForCount(items().size());
    if (isViewLoaded() && m_mainController && m_mainController->window() &&
        m_mainController->topViewController() == this)
        m_mainController->window()->setWindowTitle(m_windowTitle);
}

void MCConvertOptionsScreen::updateToolbarButtons()
{
    if (!isViewLoaded())
        return;
    const bool hasItems = !items().isEmpty();
    // "Original" is disabled while before and after are shown side by side.
    d->quickLookButton->setEnabled(hasItems && !(d->preview && d->preview->showsBeforeAfter()));
    d->twoImagesModeButton->setEnabled(hasItems);
    d->convertButton->setEnabled(hasItems);
    // Start reads "Selected Only" while only Alt is held, matching what the button does.
    const QString title = m_optionKeyPressed ? tr("Selected Only") : tr("Start");
    d->convertButton->setText(title);
    d->convertButton->setAccessibleName(title);
}

void MCConvertOptionsScreen::updateWarningView()
{
    if (!isViewLoaded() || !m_previewModel)
        return;
    // Empty text hides the whole warning, icon included.
    const QString text = MCConvertWarningText(m_previewModel->containsBadSizes(), m_previewModel->containsBadNames());
    d->warningLabel->setText(text);
    d->warningView->setVisible(!text.isEmpty());
}

void MCConvertOptionsScreen::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    // Only Alt alone counts: Alt+Shift masks to Alt|Shift, which isn't Alt, so the flag is false.
    const Qt::KeyboardModifiers mask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    m_optionKeyPressed = (modifiers & mask) == Qt::AltModifier;
    updateToolbarButtons();
}

void MCConvertOptionsScreen::windowDidResignKey()
{
    m_optionKeyPressed = false;
    updateToolbarButtons();
}

void MCConvertOptionsScreen::toggleTwoImagesMode()
{
    if (!d->preview)
        return;
    d->preview->setShowsBeforeAfter(!d->preview->showsBeforeAfter());
    // The button's check mark is set from the preview's state, not toggled by itself.
    d->twoImagesModeButton->setChecked(d->preview->showsBeforeAfter());
    updateToolbarButtons();
}

// A quick click shows the original for about half a second: after 500 ms the timer hides it if the
// button is no longer down. A longer hold shows it until release, because the timer has set
// m_showingOriginalTimeOut and the release then hides it.
void MCConvertOptionsScreen::quickLookPressed()
{
    if (!d->preview)
        return;
    d->preview->setShowsOriginalImage(true);
    m_showingOriginalTimeOut = false;
    QPointer<MCConvertOptionsScreen> self(this);
    // The guarded pointer stops the timer from touching a screen destroyed in the meantime.
    platform::dispatchMainAfter(500, [self] {
        if (!self || !self->d->preview)
            return;
        if (!self->d->quickLookButton->isDown())
            self->d->preview->setShowsOriginalImage(false);
        self->m_showingOriginalTimeOut = true;
    });
}

void MCConvertOptionsScreen::quickLookReleased()
{
    // A release before the timeout does nothing here; the timer hides the original.
    if (d->preview && m_showingOriginalTimeOut)
        d->preview->setShowsOriginalImage(false);
}

// ---------------------------------------------------------------- output format

void MCConvertOptionsScreen::formatDidChange(int popupIndex)
{
    const QVariant tag = d->formatPopup->itemData(popupIndex, kTagRole);
    // Items without a tag are ignored.
    if (!tag.isValid())
        return;
    const quint64 format = tag.toULongLong();
    // Each option is reset to its starting value: color model 1 (RGB), depth 0 (8 bits), alpha
    // off, quality 0.8 and compression 0 (None). PNG, TIFF and HEIC then get alpha on. Muted, so
    // the observers don't refresh after each setter; one refresh and one recalculation follow.
    m_skipsUpdating = true;
    m_converter.setImageFormat(format);
    m_converter.setImageColorModel(1);
    m_converter.setImageColorDepth(0);
    m_converter.setImageHasAlpha(false);
    m_converter.setImageQuality(0.8);
    m_converter.setImageTIFFCompression(0);
    if (format == MCImageFormatPNG || format == MCImageFormatTIFF || format == MCImageFormatHEIC)
        m_converter.setImageHasAlpha(true);
    m_skipsUpdating = false;
    updateFormatControls();
    d->presetPopupController->updatePopup();
    recalculateInfo();
}

// Shows the page for the converter's format, or hides the whole container when there is none, then
// selects the format in the pop-up.
void MCConvertOptionsScreen::updateFormatControls()
{
    if (!isViewLoaded())
        return;
    const quint64 format = m_converter.imageFormat();
    QWidget *page = format < d->formatViews.size() ? d->formatViews[format] : nullptr;
    if (page) {
        d->formatStack->setCurrentWidget(page);
        // The container is as tall as the shown view; the stage area takes the rest.
        d->formatStack->setFixedHeight(page->sizeHint().height());
        d->formatContainerView->show();
    } else {
        d->formatContainerView->hide();
    }
    // A format missing from the pop-up gives -1 and leaves it blank.
    d->formatPopup->setCurrentIndex(indexOfTag(d->formatPopup, qint64(format)));
    updateFormatOptionControls();
}

// ---------------------------------------------------------------- renaming

void MCConvertOptionsScreen::updateRenameControls()
{
    // Rebuilds the rename pop-up: "Original" (no rename settings), "Custom settings" only when the
    // settings match no preset, a disabled "Presets" header over the indented preset names, and
    // "Edit…". The entry for the settings in use is selected. For example, settings equal to those
    // of the third preset select that entry, and there is no custom item.
    if (!isViewLoaded())
        return;
    QComboBox *popup = d->renamePopup;
    popup->clear();
    // Read from the user defaults each time, so presets edited elsewhere show up.
    MCPresetManager renamePresets(MCBatchRenamePreset::presetClass(), &userDefaults());
    const QList<MCPresetRef> presets = renamePresets.userPresets();
    const std::optional<MCBatchRenameSettings> &settings = m_converter.renameSettings();
    // The first preset with equal settings wins when two presets match.
    int match = -1;
    if (settings) {
        for (int i = 0; i < presets.size(); ++i) {
            auto preset = std::dynamic_pointer_cast<MCBatchRenamePreset>(presets[i]);
            if (preset && preset->renameSettings() == *settings) {
                match = i;
                break;
            }
        }
    }
    // The preset's position in the list goes under Qt::UserRole, where renameSettingsDidChange
    // finds it again.
    auto add = [popup](const QString &title, int tag, const QVariant &preset = {}) {
        popup->addItem(title);
        popup->setItemData(popup->count() - 1, tag, kTagRole);
        if (preset.isValid())
            popup->setItemData(popup->count() - 1, preset, Qt::UserRole);
        return popup->count() - 1;
    };
    int selected = add(tr("Original"), RenameOriginal);
    if (settings && match < 0) {
        popup->insertSeparator(popup->count());
        selected = add(tr("Custom settings"), RenameCustom);
    }
    if (!presets.isEmpty()) {
        popup->insertSeparator(popup->count());
        const int header = add(tr("Presets"), RenameHeader);
        // Disabled only when the pop-up's model is a QStandardItemModel, which is the default
        // model of a QComboBox.
        if (auto *model = qobject_cast<QStandardItemModel *>(popup->model()))
            model->item(header)->setEnabled(false);
        for (int i = 0; i < presets.size(); ++i) {
            const int entry = add(QStringLiteral("    ") + presets[i]->name(), RenamePreset, i);
            if (i == match)
                selected = entry;
        }
    }
    popup->insertSeparator(popup->count());
    add(tr("Edit…"), RenameEdit);
    popup->setCurrentIndex(selected);
}

// "Original" clears the rename settings, and a preset entry applies that preset's settings. The
// custom, header and "Edit…" entries change nothing here.
void MCConvertOptionsScreen::renameSettingsDidChange(int popupIndex)
{
    const int tag = d->renamePopup->itemData(popupIndex, kTagRole).toInt();
    if (tag == RenameCustom || tag == RenameHeader || tag == RenameEdit)
        return;
    std::optional<MCBatchRenameSettings> settings;
    if (tag == RenamePreset) {
        MCPresetManager renamePresets(MCBatchRenamePreset::presetClass(), &userDefaults());
        const QList<MCPresetRef> presets = renamePresets.userPresets();
        const int index = d->renamePopup->itemData(popupIndex, Qt::UserRole).toInt();
        // The list is read again and looked up by the stored position. value() gives null past the
        // end, so a preset removed in the meantime changes nothing.
        auto preset = std::dynamic_pointer_cast<MCBatchRenamePreset>(presets.value(index));
        if (!preset)
            return;
        settings = preset->renameSettings();
    }
    // Muted while setting; one refresh and one recalculation follow.
    m_skipsUpdating = true;
    m_converter.setRenameSettings(settings);
    m_skipsUpdating = false;
    updateRenameControls();
    updatePreviewView();
    d->presetPopupController->updatePopup();
    recalculateInfo();
}

void MCConvertOptionsScreen::editRenameSettings()
{
    // Without rename settings, the sheet starts from default settings.
    const MCBatchRenameSettings settings = m_converter.renameSettings().value_or(MCBatchRenameSettings());
    std::unique_ptr<MCRenameDialog> dialog = MCRenameDialog::dialogWithRenameSettings(
        settings, items(), tr("Rename Settings"), tr("OK"), false);
    // When no dialog could be made, the pop-up returns to the settings in use.
    if (!dialog) {
        updateRenameControls();
        return;
    }
    if (auto *renameDialog = dynamic_cast<MCRenameOptionsDialog *>(dialog.get()))
        renameDialog->setConverter(std::shared_ptr<MCBitmapConverter>(m_converter.copy()));
    // Released from the unique pointer; the sheet's callback reads the settings, then schedules
    // the dialog's deletion.
    MCRenameDialog *raw = dialog.release();
    QPointer<MCConvertOptionsScreen> self(this);
    raw->beginSheetModalForWindow(view()->window(), [self, raw](int code) {
        // The chosen settings are copied before deleteLater, so they outlive the dialog.
        const MCBatchRenameSettings chosen = raw->renameSettings();
        raw->deleteLater();
        if (self)
            self->renameSheetDidEnd(code, chosen);
    });
}

void MCConvertOptionsScreen::renameSheetDidEnd(int code, const MCBatchRenameSettings &settings)
{
    // Only the first button applies the sheet's settings.
    if (code != MCAlertFirstButtonReturn) {
        // Cancelled: the pop-up shows what it showed before.
        updateRenameControls();
        return;
    }
    m_skipsUpdating = true;
    m_converter.setRenameSettings(settings);
    m_skipsUpdating = false;
    updateRenameControls();
    updatePreviewView();
    d->presetPopupController->updatePopup();
    recalculateInfo();
}

// ---------------------------------------------------------------- presets

QList<MCPresetRef> MCConvertOptionsScreen::presetsForController(MCPresetPopupController *)
{
    return m_presetManager->userPresets();
}

// Compares stage count, format, color model, depth, alpha and quality, then each stage in order,
// then the rename settings. TIFF compression and thumbnail embedding take no part in the
// comparison.
bool MCConvertOptionsScreen::presetControllerIsSettingsEqualToPreset(MCPresetPopupController *,
                                                                     const MCPresetRef &presetRef)
{
    auto preset = std::dynamic_pointer_cast<MCConvertPreset>(presetRef);
    if (!preset)
        return false;
    const QList<MCConvertStageRef> stages = preset->stages();
    if (m_converter.numberOfStages() != stages.size() || m_converter.imageFormat() != preset->format() ||
        m_converter.imageColorModel() != preset->colorModel() || m_converter.imageColorDepth() != preset->colorDepth() ||
        m_converter.imageHasAlpha() != preset->hasAlpha() || !(m_converter.imageQuality() == preset->quality()))
        return false;
    for (qint64 i = 0; i < stages.size(); ++i) {
        // A null stage in the preset makes it unequal.
        if (!stages[i] || !m_converter.stageAtIndex(i)->isEqual(*stages[i]))
            return false;
    }
    return m_converter.renameSettings() == preset->renameSettings();
}

void MCConvertOptionsScreen::presetControllerApplyPreset(MCPresetPopupController *, const MCPresetRef &presetRef)
{
    auto preset = std::dynamic_pointer_cast<MCConvertPreset>(presetRef);
    if (!preset)
        return;
    // Muted while the preset's values go in one by one; one refresh and one recalculation follow.
    // Thumbnail embedding and TIFF compression keep their values.
    m_skipsUpdating = true;
    m_converter.setRenameSettings(preset->renameSettings());
    m_converter.setImageFormat(preset->format());
    m_converter.setImageColorModel(preset->colorModel());
    m_converter.setImageColorDepth(preset->colorDepth());
    m_converter.setImageHasAlpha(preset->hasAlpha());
    m_converter.setImageQuality(preset->quality());
    QList<MCConvertStageRef> copies;
    // The converter gets copies, so editing stages afterwards leaves the stored preset unchanged.
    for (const MCConvertStageRef &stage : preset->stages()) {
        if (stage)
            copies.append(stage->copy());
    }
    m_converter.setStagesFromArray(copies);
    // Gives the undo step for this change the name "Apply Preset".
    if (d->stageTable)
        d->stageTable->nameUndoStep(tr("Apply Preset"));
    m_skipsUpdating = false;
    updateFormatControls();
    updateRenameControls();
    updatePreviewView();
    recalculateInfo();
}

MCPresetRef MCConvertOptionsScreen::createPresetForController(MCPresetPopupController *, const QString &name)
{
    // A new preset takes every current value, thumbnail embedding and TIFF compression included.
    return std::make_shared<MCConvertPreset>(name, m_converter.renameSettings(), m_converter.imageFormat(),
                                             m_converter.imageColorModel(), m_converter.imageColorDepth(),
                                             m_converter.imageHasAlpha(), m_converter.imageQuality(),
                                             m_converter.embedThumbnail(), m_converter.imageTIFFCompression(),
                                             m_converter.allStages());
}

void MCConvertOptionsScreen::saveUserPresets(const QList<MCPresetRef> &presets)
{
    // The manager's list is replaced before saving. When saving fails, a critical alert shows the
    // error, and the replaced list stays in memory.
    m_presetManager->setUserPresets(presets);
    MCError error;
    if (!m_presetManager->savePresets(&error)) {
        MCAlertRequest alert;
        alert.messageText = error.localizedDescription();
        alert.informativeText = error.localizedRecoverySuggestion();
        alert.alertStyle = MCAlertStyleCritical;
        MCPromptLayer::runAlert(alert, isViewLoaded() ? view()->window() : nullptr);
    }
}

void MCConvertOptionsScreen::presetControllerAddPreset(MCPresetPopupController *, const MCPresetRef &preset)
{
    QList<MCPresetRef> presets = m_presetManager->userPresets();
    presets.append(preset);
    // Adding and replacing both re-sort the list before it is saved.
    saveUserPresets(MCPresetManager::sortedPresets(presets));
}

void MCConvertOptionsScreen::presetControllerReplacePresetAtIndex(MCPresetPopupController *, qint64 index,
                                                                  const MCPresetRef &preset)
{
    QList<MCPresetRef> presets = m_presetManager->userPresets();
    if (index < 0 || index >= presets.size())
        return;
    presets[index] = preset;
    saveUserPresets(MCPresetManager::sortedPresets(presets));
}

void MCConvertOptionsScreen::presetControllerDeletePresetAtIndex(MCPresetPopupController *, qint64 index)
{
    QList<MCPresetRef> presets = m_presetManager->userPresets();
    if (index < 0 || index >= presets.size())
        return;
    // Removing an entry doesn't change the order of the rest, so there is no re-sort.
    presets.removeAt(index);
    saveUserPresets(presets);
}

void MCConvertOptionsScreen::restoreDefaultPresetsForController(MCPresetPopupController *)
{
    // The defaults replace the user's presets entirely.
    saveUserPresets(MCPresetManager::sortedPresets(m_presetManager->defaultPresets()));
}

// ---------------------------------------------------------------- the run

QStringList MCConvertOptionsScreen::convertedNames() const
{
    // One name per item, in the order of items().
    return MCConvertOutputNames(items(), m_converter);
}

namespace {
// The names of `chosen` at their places in `all` (whose names are `names`).
QStringList namesOfItems(const MCFileList &chosen, const MCFileList &all, const QStringList &names)
{
    QStringList result;
    for (const std::shared_ptr<MCFile> &file : chosen) {
        const qsizetype index = all.indexOf(file);
        result.append(index >= 0 ? names.value(index) : QString());
    }
    return result;
}
} // namespace

void MCConvertOptionsScreen::convertAllItems()
{
    const MCFileList all = items();
    if (all.isEmpty())
        return;
    // Converting every row applies the completion action from the defaults; the selected and
    // clicked forms always stay on the screen.
    convertItems(all, convertedNames(), userDefaults().integerForKey(kMCCompletionActionKey));
}

void MCConvertOptionsScreen::convertSelectedItems()
{
    const MCFileList selected = previewTableViewController()->selectedItems();
    if (selected.isEmpty())
        return;
    // Named as the whole list names them, so the counter of a rename pattern is what the
    // preview table shows.
    convertItems(selected, namesOfItems(selected, items(), convertedNames()), CompletionStay);
}

// Converts the rows the context menu was opened on, named as in the full list.
void MCConvertOptionsScreen::convertClicked()
{
    const MCFileList clicked = previewTableViewController()->clickedItems();
    if (clicked.isEmpty())
        return;
    convertItems(clicked, namesOfItems(clicked, items(), convertedNames()), CompletionStay);
}

// Returns true after an alert when some names can't be used, so the caller stops. Each bad name is
// listed once; empty names show as "(empty)".
bool MCConvertOptionsScreen::refuseUnusableNames(const QStringList &names)
{
    QStringList bad;
    for (const QString &name : names) {
        if (!MCIsUsableOutputFileName(name))
            bad.append(name.isEmpty() ? tr("(empty)") : name);
    }
    if (bad.isEmpty())
        return false;
    bad.removeDuplicates();
    MCAlertRequest alert;
    alert.messageText = bad.size() == names.size() || names.size() == 1
                            ? tr("The photos can't be converted under the names the rename settings give them.")
                            : tr("Some photos can't be converted under the names the rename settings give them.");
    alert.informativeText = tr("A file can't be named “%1”. Change the rename settings so that every photo gets a "
                               "name, then start again.")
                                .arg(bad.join(tr("”, “")));
    alert.buttonTitles = {tr("OK")};
    alert.alertStyle = MCAlertStyleCritical;
    MCPromptLayer::runAlert(alert, isViewLoaded() ? view()->window() : nullptr);
    return true;
}

void MCConvertOptionsScreen::convertItems(const MCFileList &items, const QStringList &names, quint64 completionAction)
{
    // Names must pair one to one with the items; any mismatch ends the run before it starts.
    if (items.isEmpty() || names.size() != items.size())
        return;
    // Names no folder can hold are refused before anything is asked or written.
    if (refuseUnusableNames(names))
        return;
    QWidget *window = isViewLoaded() ? view()->window() : nullptr;
    const std::optional<QString> folder = MCOperationPrompts::chooseDestinationFolder(
        tr("Convert Photos to Folder"), tr("Choose a folder where the photos will be converted to."), userDefaults(),
        window);
    // No folder means the user cancelled the chooser.
    if (!folder)
        return;
    // The completion reaches the screen only if it still exists when the run ends.
    QPointer<MCConvertOptionsScreen> self(this);
    const QString destination = *folder;
    std::shared_ptr<MCFileOperation> operation = startConversion(
        items, destination, names,
        [self, destination, completionAction](MCFileOperation &operation, bool, const MCFileList &processed,
                                              const std::optional<QStringList> &) {
            if (self)
                self->conversionDidFinish(destination, completionAction, processed, operation.outcome());
        });
    // When no operation started, no progress sheet is shown.
    if (!operation)
        return;
    MCFileOperationProgressWindowController *progress = fileOperationProgressController();
    progress->stageLabel()->setText(tr("Converting photos…"));
    progress->stopButton()->setToolTip(tr("Stop converting"));
    progress->beginSheetForHostWindow(window, operation);
}

// Makes the run's converter: the copy receives fresh copies of every stage and an empty undo
// history. m_starter, when set, takes the place of the file manager.
std::shared_ptr<MCFileOperation> MCConvertOptionsScreen::startConversion(const MCFileList &items, const QString &folder,
                                                                         const QStringList &names,
                                                                         MCFileOperationCompletion completion)
{
    // The run gets a converter of its own, stages included, so nothing the user does
    // meanwhile reaches it.
    std::shared_ptr<MCBitmapConverter> copy(m_converter.copy());
    QList<MCConvertStageRef> stages;
    for (const MCConvertStageRef &stage : m_converter.allStages())
        stages.append(stage->copy());
    copy->setStagesFromArray(stages);
    copy->undoManager()->removeAllActions();
    if (m_starter)
        return m_starter(items, folder, names, std::move(copy), std::move(completion));
    return MCFileManager::defaultManager().asyncConvertFiles(
        items, folder, names, std::make_shared<MCBitmapConverterRole>(std::move(copy)), std::move(completion));
}

MCFileOperationProgressWindowController *MCConvertOptionsScreen::fileOperationProgressController()
{
    // Created on first use; calling window() builds its window before the sheet needs it.
    if (!d->progress) {
        d->progress = std::make_unique<MCFileOperationProgressWindowController>();
        d->progress->window();
    }
    return d->progress.get();
}

// Shows the notification when enabled, records the run in the statistics, shows the result message
// when enabled, then carries out the completion action.
void MCConvertOptionsScreen::conversionDidFinish(const QString &folder, quint64 completionAction,
                                                 const MCFileList &processed, const MCFileOperationOutcome &outcome)
{
    MCUserDefaults &defaults = userDefaults();
    if (defaults.boolForKey(kMCUseNotificationCenterKey)) {
        MCUserNotification notification;
        notification.title = tr("Converting complete");
        notification.subtitle = MCConvertNotificationSubtitleFor(processed.size());
        // What the run left undone, on a line of its own.
        notification.informativeText = MCOperationPrompts::outcomeText(outcome, tr("converted"));
        MCUserNotificationCenter::defaultUserNotificationCenter().deliverNotification(notification);
    }
    MCStatisticsManager &statistics = MCStatisticsManager::sharedInstance();
    statistics.noteItemsWereConverted(std::vector<std::shared_ptr<MCFile>>(processed.begin(), processed.end()));
    // The message's count comes from the statistics after recording, not from processed directly.
    const qint64 count = qint64(statistics.lastConvertedCount());
    if (defaults.boolForKey(kMCShowMessageAfterConvertingKey)) {
        // A progress sheet still shown is closed by its default button before the result message
        // appears.
        if (d->progress && d->progress->isShown())
            d->progress->defaultButtonClick();
        const MCConvertCompletionMessage message =
            MCConvertCompletionMessageFor(count, QFileInfo(QDir::cleanPath(folder)).fileName(), outcome);
        const int answer = MCOperationPrompts::showOperationResult(
            kMCShowMessageAfterConvertingKey, message.messageText, message.informativeText, message.buttonTitles,
            defaults, isViewLoaded() ? view()->window() : nullptr, message.complete);
        // The second button, "Show in File Manager", reveals the destination folder.
        if (answer == MCAlertSecondButtonReturn)
            MCWorkspace::sharedWorkspace().activateFileViewerSelectingURLs({folder});
    }
    // Going back or clearing the list happens whether or not a message was shown.
    if (completionAction == CompletionGoBack)
        goBack();
    else if (completionAction == CompletionClearPhotoList && m_mainController)
        m_mainController->performClearPhotoList();
}

void MCConvertOptionsScreen::goBack()
{
    // Does nothing while the screen is going away or has no navigation controller to pop.
    if (m_skipsActions || !m_mainController || !m_mainController->navigationController())
        return;
    m_mainController->navigationController()->popViewControllerAnimated(true);
}

/*
 * Builds the rename dialog's editor: a token field holding the file name pattern, a table of token
 * buttons that insert into it, a preset popup and a live preview of the new names. Tokens travel
 * as QVariants: fieldObjects turns the settings' elements into field objects, elements turns them
 * back, and joinedStrings merges adjacent text. pasteboardList and objectsFromPasteboardList carry
 * tokens through the clipboard, and the second rejects a whole list if any token in it is unsound.
 * Each edit stores the field into m_settings and then recalculates the preview model, whose result
 * drives the duplicate warning and the OK button through updateControls. Photo information not yet
 * read is loaded on a background queue, and OK stays disabled until that ends;
 * MCRenameOptionsDialog wraps the editor as a one-page wizard.
 */
#include "app/dialogs/MCRenameOptionsViewController.h"

#include "app/dialogs/MCRenameTokenPopovers.h"
#include "app/library/MCBatchRenamePreset.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCTableView.h"
#include "platform/core/MCDispatch.h"
#include "platform/core/MCUserDefaults.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace MCColorQuillon;

// The family under which tokens are written to and read from the pasteboard, so a property list of
// another family is not read as rename tokens.
const QString kMCRenameTokenFamily = QStringLiteral("Rename");

// Tokens -----------------------------------------------------------------------------------------

namespace MCRenameTokens {

// Empty text elements are dropped, and the result is joined, so [token, "a", "", "b"] becomes
// [token, "ab"].
QVariantList fieldObjects(const QList<MCBatchRenameElement> &elements)
{
    QVariantList objects;
    for (const MCBatchRenameElement &element : elements) {
        if (const auto *token = std::get_if<MCBatchRenameToken>(&element))
            objects.append(QVariant::fromValue(*token));
        else if (const QString text = std::get<QVariant>(element).toString(); !text.isEmpty())
            objects.append(text);
    }
    return joinedStrings(objects);
}

// Only a variant whose meta type is exactly MCBatchRenameToken counts; strings and anything else
// give nullopt.
std::optional<MCBatchRenameToken> tokenInObject(const QVariant &object)
{
    if (object.metaType() == QMetaType::fromType<MCBatchRenameToken>())
        return object.value<MCBatchRenameToken>();
    return std::nullopt;
}

QList<MCBatchRenameElement> elements(const QVariantList &objects)
{
    QList<MCBatchRenameElement> list;
    // Joining first means adjacent text objects become a single text element.
    for (const QVariant &object : joinedStrings(objects)) {
        if (const auto token = tokenInObject(object))
            list.append(*token);
        else
            list.append(QVariant(object.toString()));
    }
    return list;
}

// Example: ["a", "b", T, "c"] gives ["ab", T, "c"]. Text is flushed only when non-empty, so empty
// strings vanish, and two tokens in a row stay separate.
QVariantList joinedStrings(const QVariantList &objects)
{
    QVariantList joined;
    QString text;
    for (const QVariant &object : objects) {
        if (tokenInObject(object)) {
            if (!text.isEmpty())
                joined.append(text);
            text.clear();
            joined.append(object);
        } else {
            text += object.toString();
        }
    }
    if (!text.isEmpty())
        joined.append(text);
    return joined;
}

// These are the settings a token gets when inserted from the palette. Index: no padding, counting
// from 1. Dates: format IDs 2 and 0, which isSoundSetting checks as indexes into the MCDateQuillon
// format lists. Find and replace: empty strings. Any other kind below the count gets case kind 0,
// and kinds at or past the count get an empty map.
QVariantMap insertionSettings(quint64 kind)
{
    switch (kind) {
    case MCBatchRenameTokenKindIndex:
        return {{kMCRenameNumberOfDigitsKey, qint64(0)}, {kMCRenameStartIndexKey, qint64(1)}};
    case MCBatchRenameTokenKindCaptureDate:
    case MCBatchRenameTokenKindCurrentDate:
        return {{kMCRenameDateFormatIDKey, qint64(2)}, {kMCRenameTimeFormatIDKey, qint64(0)}};
    case MCBatchRenameTokenKindFindAndReplace:
        return {{kMCRenameFindStringKey, QString("")}, {kMCRenameReplaceStringKey, QString("")}};
    case MCBatchRenameTokenKindOriginalIndex:
    case MCBatchRenameTokenKindImageWidth:
    case MCBatchRenameTokenKindImageHeight:
    case MCBatchRenameTokenKindImageDPI:
        // These four kinds carry no settings and so, through hasPopover, have no popover.
        return {};
    default:
        return kind < MCBatchRenameTokenKindCount ? QVariantMap{{kMCRenameCaseKindKey, qint64(0)}} : QVariantMap();
    }
}

// A popover exists exactly when the kind has non-empty insertion settings.
bool hasPopover(quint64 kind)
{
    return kind < MCBatchRenameTokenKindCount && !insertionSettings(kind).isEmpty();
}

// Only these four open their popover as soon as they are inserted; the rest are inserted without
// one.
bool opensPopoverOnInsertion(quint64 kind)
{
    return kind == MCBatchRenameTokenKindIndex || kind == MCBatchRenameTokenKindCaptureDate ||
           kind == MCBatchRenameTokenKindCurrentDate || kind == MCBatchRenameTokenKindFindAndReplace;
}

// Tokens become their dictionary representation and everything else a string, so the list is a
// plain property list.
QVariantList pasteboardList(const QVariantList &objects)
{
    QVariantList list;
    for (const QVariant &object : objects) {
        if (const auto token = tokenInObject(object))
            list.append(token->dictionaryRepresentation());
        else
            list.append(object.toString());
    }
    return list;
}

namespace {

// A whole number stored in a property list (integer, or a real without a fraction).
std::optional<qint64> wholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The 9.0e15 bound stays inside the range where a double holds every integer exactly, so
        // the cast is exact. Examples: 3.0 gives 3, while 3.5, NaN and infinity give nullopt.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return qint64(number);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Checks one setting of a pasted token against the values the editor itself produces; an unknown
// key gives false, which rejects the whole paste.
bool isSoundSetting(const QString &key, const QVariant &value)
{
    if (key == kMCRenameFindStringKey || key == kMCRenameReplaceStringKey)
        return value.typeId() == QMetaType::QString;
    // The trims-index flag is accepted as a bool or as a whole number.
    if (key == kMCRenameFilenameTrimsIndexKey)
        return value.typeId() == QMetaType::Bool || wholeNumber(value).has_value();
    // Every remaining known key needs a whole number.
    const std::optional<qint64> number = wholeNumber(value);
    if (!number)
        return false;
    if (key == kMCRenameStartIndexKey)
        return *number >= 0;
    // Example: with a digit limit of N, any count from 0 to N passes, and -1 or N+1 rejects the
    // paste.
    if (key == kMCRenameNumberOfDigitsKey)
        return *number >= 0 && *number <= MCRenameTokenIndexPopoverBase::kMaxNumberOfDigits;
    if (key == kMCRenameDateFormatIDKey)
        return *number >= 0 && *number < MCDateQuillon::dateFormats().size();
    if (key == kMCRenameTimeFormatIDKey)
        return *number >= 0 && *number < MCDateQuillon::timeFormats().size();
    // Case kinds run from 0 to 3.
    if (key == kMCRenameCaseKindKey)
        return *number >= 0 && *number <= 3;
    return false;
}

} // namespace

// Returns nullopt if any element is neither a string nor a map, if a map's kind is not a whole
// number in [0, count), if its settings are not a map, or if any setting is unsound. Nothing is
// kept partially, so the caller falls back to the plain text.
std::optional<QVariantList> objectsFromPasteboardList(const QVariantList &plist)
{
    QVariantList objects;
    for (const QVariant &element : plist) {
        if (element.typeId() == QMetaType::QString) {
            objects.append(element);
            continue;
        }
        if (element.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap dictionary = element.toMap();
        const std::optional<qint64> kind = wholeNumber(dictionary.value(QStringLiteral("kind")));
        // A dictionary without "settings" is treated as having an empty map and is accepted.
        const QVariant settings = dictionary.value(QStringLiteral("settings"), QVariantMap());
        if (!kind || *kind < 0 || quint64(*kind) >= MCBatchRenameTokenKindCount ||
            settings.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = settings.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isSoundSetting(it.key(), it.value()))
                return std::nullopt;
        // The token is built from the whole dictionary only after every check has passed.
        objects.append(QVariant::fromValue(MCBatchRenameToken::itemWithDictionary(dictionary)));
    }
    return objects;
}

// Draws a token capsule for the palette at twice its logical size. Width is the title's advance
// rounded up plus 29: a 40.2 advance gives 70 logical points, 140×34 pixels. Text is inset by
// trunc(8.5 + 6) = 14 on each side and elided on the right. The pressed variant uses darker fill
// and stroke.
QImage tokenImageForString(const QString &title, const QFont &font, bool pressed)
{
    constexpr double height = 17.0;
    constexpr double radius = height / 2;
    const QFontMetricsF metrics(font);
    const double width = std::ceil(metrics.horizontalAdvance(title)) + 29.0;
    QImage image(QSize(int(width), int(height)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width, height);
    // A capsule from 3 after the left edge to 3 before the right edge, over the full height.
    QPainterPath capsule;
    capsule.addRoundedRect(bounds.adjusted(3, 0, -3, 0), radius, radius);
    // With the clip set to the capsule, only the inner half of the 2-wide stroke is drawn, so the
    // border stays inside the fill.
    painter.setClipPath(capsule);
    painter.fillPath(capsule, colorWithBrightness(pressed ? 0.3 : 0.43, 1.0));
    painter.setPen(QPen(colorWithBrightness(pressed ? 0.35 : 0.49, 1.0), 2.0));
    painter.drawPath(capsule);
    // The text is drawn without the capsule clip.
    painter.setClipping(false);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const double inset = std::trunc(0.5 * height + 6);
    const QRectF textRect = bounds.adjusted(inset, 1, -inset, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title, Qt::ElideRight, textRect.width()));
    return image;
}

} // namespace MCRenameTokens

using namespace MCRenameTokens;

// Editor -----------------------------------------------------------------------------------------

MCRenameOptionsViewController::MCRenameOptionsViewController(MCRenameOptionsDialog *parentDialog,
                                                             const MCFileList &items,
                                                             const MCBatchRenameSettings &renameSettings,
                                                             const QString &label, bool reordering,
                                                             std::shared_ptr<MCPresetManager> presetManager)
    : m_parentDialog(parentDialog),
      m_initialItems(items),
      m_settings(renameSettings),
      m_label(label),
      m_canReorder(reordering),
      m_presetManager(std::move(presetManager)),
      m_batchRenamer(MCBatchRenamer::defaultBatchRenamer()),
      m_popovers(this,
                 {.tokenInObject = [](const QVariant &object) -> std::optional<MCTokenFieldPopovers::TokenData> {
                      // The popovers work with (kind, settings) pairs and get tokens back from
                      // such pairs through objectForToken.
                      if (const std::optional<MCBatchRenameToken> token = tokenInObject(object))
                          return std::pair(token->kind(), token->settings());
                      return std::nullopt;
                  },
                  .objectForToken =
                      [](const MCTokenFieldPopovers::TokenData &token) {
                          return QVariant::fromValue(MCBatchRenameToken(token.first, token.second));
                      },
                  .controllerForKind = [this](quint64 kind) { return popoverControllerForKind(kind); },
                  .tokenDidChange =
                      [this] {
                          // A token edited in its popover is stored and previewed in the same way
                          // as a typed edit.
                          storeTokens();
                          tokensDidChange();
                      }},
                 MCPopoverArrowLeft)
{
    // Without a shared preset manager, the editor makes its own for the rename preset class.
    if (!m_presetManager)
        m_presetManager = std::make_shared<MCPresetManager>(MCBatchRenamePreset::presetClass());
}

MCRenameOptionsViewController::~MCRenameOptionsViewController()
{
    // The reading stops after its current photo; the queue's destruction waits for that.
    m_stopsReading->store(true);
    if (m_previewTable) {
        // Clearing the delegates keeps the table and the token field from calling back into the
        // editor while it is destroyed.
        m_previewTable->setDelegate(nullptr);
        m_previewTable->prepareToClose();
    }
    // The popovers and their controllers are this editor's children and go with it.
    if (m_tokenField)
        m_tokenField->setDelegate(nullptr);
}

void MCRenameOptionsViewController::setRenameSettings(const MCBatchRenameSettings &settings)
{
    // Before the view is loaded, the settings are only stored; loadView reads them later.
    m_settings = settings;
    if (isViewLoaded()) {
        updateTokenField();
        tokensDidChange();
    }
}

void MCRenameOptionsViewController::setConverter(std::shared_ptr<MCBitmapConverter> converter)
{
    // The editor's shared pointer keeps the converter alive for the model, which holds only a raw
    // pointer.
    m_converter = std::move(converter);
    if (isViewLoaded())
        recalculatePreview();
}

QWidget *MCRenameOptionsViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 14, 16, 0);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    m_labelTextField = new QLabel(m_label, view);
    QFont bold = m_labelTextField->font();
    bold.setBold(true);
    m_labelTextField->setFont(bold);
    top->addWidget(m_labelTextField);
    top->addStretch(1);
    auto *presetLabel = new QLabel(tr("Preset:"), view);
    auto *presets = new MCDarkPopupCell(view);
    presets->setAccessibleName(tr("Rename preset"));
    presets->setFocusPolicy(Qt::StrongFocus);
    presets->setMinimumWidth(200);
    presetLabel->setBuddy(presets);
    m_presetsPopup = presets;
    top->addWidget(presetLabel);
    top->addWidget(presets);
    layout->addLayout(top);

    // The token field reports its display strings, settings and pasteboard work to this editor as
    // delegate; the popovers attach to it.
    m_tokenField = new MCTokenField(view);
    m_tokenField->setDelegate(this);
    m_popovers.setTokenField(m_tokenField);
    m_tokenField->setAccessibleName(tr("File name pattern"));
    m_tokenField->setMinimumHeight(26);
    layout->addWidget(m_tokenField);
    connect(m_tokenField, &MCTokenField::objectValueChanged, this, [this] {
        // Ignored while updateTokenField sets the value, and while a popover replaces a token,
        // which reports through tokenDidChange instead.
        if (m_skipsUpdating || m_popovers.isReplacingToken())
            return;
        // Text typed or removed around the edited token moves it: its popover goes.
        m_popovers.closePopover();
        storeTokens();
        tokensDidChange();
    });

    auto *middle = new QHBoxLayout;
    middle->setSpacing(10);
    // There is one row per predefined token, in palette order; each button inserts its own kind
    // through addToken.
    m_tokensTableView = new QTableWidget(int(m_batchRenamer.predefinedTokens().size()), 2, view);
    m_tokensTableView->setAccessibleName(tr("Tokens"));
    m_tokensTableView->setHorizontalHeaderLabels({tr("Token"), tr("Description")});
    m_tokensTableView->verticalHeader()->hide();
    m_tokensTableView->horizontalHeader()->setStretchLastSection(true);
    m_tokensTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tokensTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tokensTableView->setShowGrid(false);
    m_tokensTableView->verticalHeader()->setDefaultSectionSize(22);
    const QFont tokenFont = MCControlFont(MCControlSize::Small);
    int tokenColumnWidth = 0;
    for (int row = 0; row < m_tokensTableView->rowCount(); ++row) {
        const MCBatchRenameToken &token = m_batchRenamer.predefinedTokens()[row];
        auto *button = new QToolButton;
        const QImage normal = tokenImageForString(token.displayTokenName(), tokenFont, false);
        QIcon icon(QPixmap::fromImage(normal));
        // The pressed image is registered as the Active mode, so the button shows the darker
        // capsule.
        icon.addPixmap(QPixmap::fromImage(tokenImageForString(token.displayTokenName(), tokenFont, true)),
                       QIcon::Active);
        button->setIcon(icon);
        button->setIconSize(normal.deviceIndependentSize().toSize());
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        button->setAccessibleName(tr("Insert %1").arg(token.displayTokenName()));
        button->setToolTip(token.displayTokenDescription());
        button->setFocusPolicy(Qt::StrongFocus);
        const quint64 kind = token.kind();
        connect(button, &QAbstractButton::clicked, this, [this, kind] { addToken(kind); });
        m_tokensTableView->setCellWidget(row, 0, button);
        // The token column is as wide as the widest capsule plus 8.
        tokenColumnWidth = std::max(tokenColumnWidth, button->iconSize().width() + 8);
        auto *description = new QTableWidgetItem(token.displayTokenDescription());
        m_tokensTableView->setItem(row, 1, description);
    }
    m_tokensTableView->setColumnWidth(0, tokenColumnWidth);
    m_tokensTableView->setMinimumWidth(tokenColumnWidth + 200);
    middle->addWidget(m_tokensTableView, 2);

    // The preview: each photo's name now and the one it will get, with a badge where two
    // photos would get the same; rows reordered and removed as the caller allows.
    m_previewModel = std::make_shared<MCRenameOptionsPreviewTableViewModel>(&m_batchRenamer);
    m_previewModel->setItems(m_initialItems);
    m_previewModel->setRenameSettings(m_settings);
    // The raw converter pointer is set again before every recalculation.
    m_previewModel->setConverter(m_converter.get());
    m_previewTable = new MCPreviewTableViewController(QStringLiteral("MCRenameOptionsTablePreviewVC"), m_previewModel,
                                                      this, this);
    m_previewTable->setReordering(m_canReorder);
    m_previewTable->setCanRemove(m_canReorder);
    m_previewTable->previewTableView()->setAccessibleName(tr("New names"));
    middle->addWidget(m_previewTable->view(), 3);
    layout->addLayout(middle, 1);

    // The dialog's warning, shown in its bottom strip beside the buttons.
    m_bottomView = new QWidget;
    auto *bottomLayout = new QHBoxLayout(m_bottomView);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_warningView = new QLabel(tr("Some photos would get the same name."), m_bottomView);
    m_warningView->setAccessibleName(tr("Duplicate names"));
    QPalette warningPalette = m_warningView->palette();
    warningPalette.setColor(QPalette::WindowText, QColor(0xd0, 0x8a, 0x1e));
    m_warningView->setPalette(warningPalette);
    m_warningView->hide();
    bottomLayout->addWidget(m_warningView);
    bottomLayout->addStretch(1);
    connect(view, &QObject::destroyed, m_bottomView, [bottom = m_bottomView] { delete bottom.data(); });

    // Re-applied on every appearance change; the guard covers a table that no longer exists.
    auto applyTheme = [this] {
        if (!m_tokensTableView)
            return;
        QPalette palette = m_tokensTableView->palette();
        palette.setColor(QPalette::Base, colorWithBrightness(0.3, 1.0));
        palette.setColor(QPalette::Text, Qt::white);
        m_tokensTableView->setPalette(palette);
    };
    applyTheme();
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, this, applyTheme);

    // The preset popup is created after the other controls, then the field is filled and the first
    // prediction starts.
    m_presetPopupController = new MCPresetPopupController(presets, this, this);
    updateTokenField();
    recalculatePreview();
    return view;
}

void MCRenameOptionsViewController::prepareToShow()
{
    // view() loads the view if needed, so the calls below find their controls.
    view();
    updateTokenField();
    if (m_presetPopupController)
        m_presetPopupController->updatePopup();
    if (m_tokenField)
        m_tokenField->setFocus();
    // Reading starts before the preview recalculates, so OK is already disabled if any photo lacks
    // its information.
    readMissingInformation();
    recalculatePreview();
    if (m_previewTable)
        m_previewTable->prepareToShow();
}

void MCRenameOptionsViewController::prepareToClose()
{
    // A calculation still running is cancelled.
    if (m_previewTable)
        m_previewTable->prepareToClose();
    m_popovers.closePopover();
}

void MCRenameOptionsViewController::viewControllerDidAppear(bool)
{
    if (m_tokenField)
        m_tokenField->setFocus();
}

void MCRenameOptionsViewController::updateTokenField()
{
    if (!m_tokenField)
        return;
    // The flag makes the field's change handler skip this programmatic change, so it is not stored
    // back or recalculated again.
    m_skipsUpdating = true;
    m_tokenField->setObjectValue(fieldObjects(m_settings.tokens()));
    m_skipsUpdating = false;
}

void MCRenameOptionsViewController::storeTokens()
{
    // Before the view is loaded there is no field, and the settings stay unchanged.
    if (m_tokenField)
        m_settings.setTokens(elements(m_tokenField->objectValue()));
}

void MCRenameOptionsViewController::tokensDidChange()
{
    if (m_presetPopupController)
        m_presetPopupController->updatePopup();
    recalculatePreview();
}

MCFileList MCRenameOptionsViewController::items() const
{
    // Once the view is loaded, the preview's list is authoritative, including the rows the user
    // reordered or removed.
    return m_previewModel ? m_previewModel->items() : m_initialItems;
}

// Computed synchronously on the calling thread with no cancellation; nullopt gives an empty list.
// Each '/' becomes ':', so "a/b" returns "a:b".
QStringList MCRenameOptionsViewController::resultNames() const
{
    // The whole list in one go, as the preview names it: one "now" for every photo.
    QStringList names = m_batchRenamer.provideNamesForItems(items(), m_settings, m_converter.get()).value_or(QStringList());
    for (QString &name : names)
        name.replace(QLatin1Char('/'), QLatin1Char(':'));
    return names;
}

void MCRenameOptionsViewController::recalculatePreview()
{
    if (!m_previewModel)
        return;
    // The model predicts on its own queue; the table reloads and tells infoDidChange.
    m_previewModel->setRenameSettings(m_settings);
    m_previewModel->setConverter(m_converter.get());
    m_previewModel->recalculateInfo();
    // This runs against the previous results; infoDidChangeInController updates the controls again
    // once the new ones are published.
    updateControls();
}

void MCRenameOptionsViewController::readMissingInformation()
{
    MCFileList missing;
    // Only the initial items are scanned, and null entries are skipped.
    for (const std::shared_ptr<MCFile> &file : std::as_const(m_initialItems))
        if (file && !file->isMetadataLoaded())
            missing.append(file);
    // Nothing starts when every photo is read or a reading is already under way.
    if (missing.isEmpty() || m_readingInformation)
        return;
    m_readingInformation = true;
    // The queue is created once and runs one operation at a time.
    if (!m_readingQueue) {
        m_readingQueue = std::make_unique<MCOperationQueue>();
        m_readingQueue->setName(QStringLiteral("Rename information"));
        m_readingQueue->setMaxConcurrentOperationCount(1);
    }
    // The guarded pointer lets callbacks sent to the main thread do nothing once the editor is
    // destroyed.
    QPointer<MCRenameOptionsViewController> self(this);
    m_readingQueue->addOperationWithBlock([self, missing, stop = m_stopsReading] {
        // The preview follows at most four times a second, then once at the end.
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        for (const std::shared_ptr<MCFile> &file : missing) {
            // A stop returns without the final callback, so missingInformationDidArrive does not
            // run.
            if (stop->load())
                return;
            file->loadMetadataIfNeeded(); // the update operation may have been quicker
            // A refresh is sent only when more than 250 ms have passed since the last one; a
            // two-second read gives at most about eight refreshes, then the final one.
            if (Clock::now() - last > std::chrono::milliseconds(250)) {
                last = Clock::now();
                platform::dispatchMain([self] {
                    if (self)
                        self->recalculatePreview();
                });
            }
        }
        platform::dispatchMain([self] {
            if (self)
                self->missingInformationDidArrive();
        });
    });
    updateControls();
}

void MCRenameOptionsViewController::loadMissingInformation() const
{
    // This loads synchronously on the calling thread for every current item, so resultNames sees
    // all the information.
    for (const std::shared_ptr<MCFile> &file : items())
        file->loadMetadataIfNeeded();
}

void MCRenameOptionsViewController::missingInformationDidArrive()
{
    m_readingInformation = false;
    // Clearing the flag before recalculating lets updateControls enable OK.
    recalculatePreview();
}

void MCRenameOptionsViewController::updateControls()
{
    // This reads the model's published result through containsBadNames.
    const bool badNames = containsBadNames();
    if (m_warningView)
        m_warningView->setVisible(badNames);
    if (m_parentDialog) {
        // Names are made from the photos' own information: OK waits until it is read.
        if (QAbstractButton *ok = m_parentDialog->okButton())
            ok->setEnabled(m_previewModel && !m_previewModel->items().isEmpty() && !m_readingInformation);
        // The warning also goes to the dialog, which stores it and shows the editor's label.
        m_parentDialog->setWarningVisible(badNames);
    }
}

void MCRenameOptionsViewController::itemsDidChangeInController(MCPreviewTableViewController *)
{
    updateControls();
}

void MCRenameOptionsViewController::infoDidChangeInController(MCPreviewTableViewController *)
{
    updateControls();
    // This runs after the model has published, so listeners see the new names.
    emit previewDidChange();
}

// Inserting tokens ---------------------------------------------------------------------------------

void MCRenameOptionsViewController::addToken(quint64 kind)
{
    const QList<MCBatchRenameToken> &palette = m_batchRenamer.predefinedTokens();
    // The kind is an index into the palette; any kind past its end is ignored.
    if (kind >= quint64(palette.size()))
        return;
    insertToken(MCBatchRenameToken::itemWithKind(kind, insertionSettings(kind)));
}

void MCRenameOptionsViewController::insertToken(const MCBatchRenameToken &token)
{
    // Loading the view first ensures the popovers have a token field to insert into.
    view();
    m_popovers.insertToken(QVariant::fromValue(token), opensPopoverOnInsertion(token.kind()));
}

// Popovers --------------------------------------------------------------------------------------

MCTokenPopoverController *MCRenameOptionsViewController::openPopoverController() const
{
    return m_popovers.openController();
}

MCTokenPopoverController *MCRenameOptionsViewController::popoverControllerForKind(quint64 kind)
{
    switch (kind) {
    case MCBatchRenameTokenKindIndex:
        return m_popovers.controller<MCRenameTokenIndexPopover>(m_indexSettingsPopover);
    case MCBatchRenameTokenKindCaptureDate:
    case MCBatchRenameTokenKindCurrentDate:
        // Both date kinds share one date-format popover.
        return m_popovers.controller<MCRenameTokenDateFormatPopover>(m_dateFormatPopover);
    case MCBatchRenameTokenKindOriginalName:
        return m_popovers.controller<MCRenameTokenFilenamePopover>(m_filenamePopover);
    case MCBatchRenameTokenKindFindAndReplace:
        return m_popovers.controller<MCRenameTokenFindAndReplacePopover>(m_findAndReplacePopover);
    default:
        // Kinds without insertion settings get no popover; every other kind falls back to the
        // change-case popover.
        if (!hasPopover(kind))
            return nullptr;
        return m_popovers.controller<MCRenameTokenChangeCasePopover>(m_changeCasePopover);
    }
}

void MCRenameOptionsViewController::showSettingsForTokenIfNeed(int position, const QRectF &anchor)
{
    m_popovers.showSettingsForToken(position, anchor);
}

// Token field delegate ------------------------------------------------------------------------------

QString MCRenameOptionsViewController::tokenFieldDisplayStringForRepresentedObject(MCTokenField *,
                                                                                  const QVariant &object)
{
    const auto token = tokenInObject(object);
    // A token shows its display name, and text shows itself.
    return token ? token->displayTokenName() : object.toString();
}

bool MCRenameOptionsViewController::tokenFieldRepresentedObjectHasSettings(MCTokenField *, const QVariant &object)
{
    const auto token = tokenInObject(object);
    // The settings affordance needs both settings on the token and a popover for its kind.
    return token && token->hasSettings() && hasPopover(token->kind());
}

bool MCRenameOptionsViewController::tokenFieldShowSettingsForRepresentedObject(MCTokenField *,
                                                                              const QVariant &,
                                                                              const QRectF &cellFrame)
{
    return m_popovers.showSettingsForTokenInFrame(cellFrame);
}

QVariantList MCRenameOptionsViewController::tokenFieldShouldAddObjectsAtIndex(MCTokenField *,
                                                                              const QVariantList &objects, qint64)
{
    // Objects dropped or typed in are joined, so new text merges with adjacent text.
    return joinedStrings(objects);
}

bool MCRenameOptionsViewController::tokenFieldWriteRepresentedObjectsToPasteboard(MCTokenField *field,
                                                                                  const QVariantList &objects,
                                                                                  QMimeData *pasteboard)
{
    // Tokens go out as a property list under the rename family, and plain text of the display
    // names goes alongside for other readers; the method always reports success.
    MCTokenField::writeTokenPropertyList(pasteboard, pasteboardList(objects), kMCRenameTokenFamily);
    QString text;
    for (const QVariant &object : objects)
        text += tokenFieldDisplayStringForRepresentedObject(field, object);
    pasteboard->setText(text);
    return true;
}

QVariantList MCRenameOptionsViewController::tokenFieldReadFromPasteboard(MCTokenField *,
                                                                         const QMimeData *pasteboard)
{
    const QVariantList plist = MCTokenField::readTokenPropertyList(pasteboard, kMCRenameTokenFamily);
    // The property list is preferred; when it is missing or rejected, the pasteboard text is
    // inserted as one string, and empty text inserts nothing.
    if (!plist.isEmpty()) {
        if (const std::optional<QVariantList> objects = objectsFromPasteboardList(plist))
            return *objects;
    }
    const QString text = pasteboard->text();
    return text.isEmpty() ? QVariantList() : QVariantList{text};
}

// Presets --------------------------------------------------------------------------------------------

QList<MCPresetRef> MCRenameOptionsViewController::presetsForController(MCPresetPopupController *)
{
    return m_presetManager->userPresets();
}

bool MCRenameOptionsViewController::presetControllerIsSettingsEqualToPreset(MCPresetPopupController *,
                                                                           const MCPresetRef &preset)
{
    // A preset of another class never counts as equal to the current settings.
    const auto *rename = dynamic_cast<const MCBatchRenamePreset *>(preset.get());
    return rename && rename->renameSettings() == m_settings;
}

void MCRenameOptionsViewController::presetControllerApplyPreset(MCPresetPopupController *, const MCPresetRef &preset)
{
    const auto *rename = dynamic_cast<const MCBatchRenamePreset *>(preset.get());
    if (!rename)
        return;
    // The popover is closed first because the tokens it edits are replaced.
    m_popovers.closePopover();
    m_settings = rename->renameSettings();
    updateTokenField();
    if (m_tokenField)
        m_tokenField->selectText();
    recalculatePreview();
}

void MCRenameOptionsViewController::restoreDefaultPresetsForController(MCPresetPopupController *)
{
    // "Rename" is passed to every preset list edit below as well.
    MCPresetListEditing::restoreDefaultPresets(*m_presetManager, "Rename");
}

MCPresetRef MCRenameOptionsViewController::createPresetForController(MCPresetPopupController *, const QString &name)
{
    // The new preset holds a snapshot of the current settings.
    return MCBatchRenamePreset::presetWithName(name, m_settings);
}

void MCRenameOptionsViewController::presetControllerAddPreset(MCPresetPopupController *, const MCPresetRef &preset)
{
    MCPresetListEditing::addPreset(*m_presetManager, preset, "Rename");
}

void MCRenameOptionsViewController::presetControllerReplacePresetAtIndex(MCPresetPopupController *, qint64 index,
                                                                         const MCPresetRef &preset)
{
    MCPresetListEditing::replacePresetAtIndex(*m_presetManager, index, preset, "Rename");
}

void MCRenameOptionsViewController::presetControllerDeletePresetAtIndex(MCPresetPopupController *, qint64 index)
{
    MCPresetListEditing::deletePresetAtIndex(*m_presetManager, index, "Rename");
}

// Dialog ----------------------------------------------------------------------------------------------

MCRenameOptionsDialog::MCRenameOptionsDialog(const MCBatchRenameSettings &settings, const MCFileList &items,
                                             const QString &label, const QString &buttonLabel, bool reordering,
                                             std::shared_ptr<MCPresetManager> presetManager)
    : m_editor(std::make_shared<MCRenameOptionsViewController>(this, items, settings, label, reordering,
                                                               std::move(presetManager))),
      m_buttonLabel(buttonLabel)
{
    // The editor is the dialog's only page.
    setControllers({m_editor});
}

MCRenameOptionsDialog::~MCRenameOptionsDialog() = default;

void MCRenameOptionsDialog::install()
{
    // After install, the rename dialog factory builds this dialog, always with the default preset
    // manager.
    MCRenameDialog::setFactory([](const MCBatchRenameSettings &settings, const MCFileList &items,
                                  const QString &label, const QString &buttonLabel, bool reordering) {
        return std::make_unique<MCRenameOptionsDialog>(settings, items, label, buttonLabel, reordering);
    });
}

QDialog *MCRenameOptionsDialog::loadWindow()
{
    QDialog *dialog = MCWizardDialog::loadWindow();
    dialog->setWindowTitle(tr("Rename"));
    if (QWidget *container = containerView())
        container->setMinimumSize(760, 440);
    if (QAbstractButton *back = backButton())
        back->hide();
    if (QAbstractButton *ok = okButton()) {
        // The caller's label names the OK button, both visibly and for accessibility.
        ok->setText(m_buttonLabel);
        ok->setAccessibleName(m_buttonLabel);
    }
    return dialog;
}

MCBatchRenameSettings MCRenameOptionsDialog::renameSettings() const { return m_editor->renameSettings(); }
MCFileList MCRenameOptionsDialog::items() const { return m_editor->items(); }
QStringList MCRenameOptionsDialog::convertedNames() const
{
    // OK waits for the reading; this is for names asked before it ended.
    m_editor->loadMissingInformation();
    return m_editor->resultNames();
}
std::shared_ptr<MCBitmapConverter> MCRenameOptionsDialog::converter() const { return m_editor->converter(); }
void MCRenameOptionsDialog::setConverter(std::shared_ptr<MCBitmapConverter> converter)
{
    m_editor->setConverter(std::move(converter));
}

void MCRenameOptionsDialog::setWarningVisible(bool visible)
{
    // The state is stored even when the editor's label does not exist yet.
    m_warningVisible = visible;
    if (QLabel *warning = warningView())
        warning->setVisible(visible);
}

QLabel *MCRenameOptionsDialog::warningView() const { return m_editor->warningView(); }

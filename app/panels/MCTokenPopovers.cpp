/*
 * Builds the token settings popovers and links them to a token field. Each popover controller
 * holds a copy of one token's kind and settings. It lays out themed pop-ups and check boxes in a
 * form, and stores each user choice in that copy before announcing it. MCTokenFieldPopovers opens
 * the right controller for the token at a document position and records that position. It replaces
 * the token there with a new one after every change. When the popover closes, it clears the
 * controller's token and puts the caret back after the token. A controller holding a token counts
 * as the open one, so clearing the token is what marks a popover as closed.
 */
#include "app/panels/MCTokenPopovers.h"

#include "app/model/MCBatchRenameSettings.h"
#include "app/uikit/MCCheckboxCell.h"
#include "app/uikit/MCPopover.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCTokenField.h"

#include <QFormLayout>
#include <QLabel>
#include <QTextCursor>

#include <algorithm>

// Base ----------------------------------------------------------------------------------------

MCTokenPopoverController::MCTokenPopoverController(QObject *parent) : MCViewController(parent) {}

MCTokenPopoverController::~MCTokenPopoverController() = default;

// Made on first call. The parent is read before the controller is handed to the popover and put
// back if that call moved it, so the owner keeps owning this controller while the popover,
// parented here, dies with it.
MCPopover *MCTokenPopoverController::popover()
{
    if (!m_popover) {
        m_popover = new MCPopover(this);
        QObject *owner = parent();
        m_popover->setContentViewController(this);
        // The popover is this controller's (it goes with it), never the other way round.
        if (parent() != owner)
            setParent(owner);
        m_popover->awakeFromNib();
    }
    return m_popover;
}

qint64 MCTokenPopoverController::integerSetting(const QString &key) const
{
    // A missing key gives an invalid QVariant, which converts to 0; a stored string such as "5"
    // converts to 5.
    return m_settings.value(key).toLongLong();
}

bool MCTokenPopoverController::boolSetting(const QString &key) const
{
    return m_settings.value(key).toBool();
}

QString MCTokenPopoverController::stringSetting(const QString &key) const
{
    return m_settings.value(key).toString();
}

void MCTokenPopoverController::setSetting(const QString &key, const QVariant &value)
{
    if (!m_hasToken)
        return;
    const auto it = m_settings.constFind(key);
    // The type must match as well as the value, so a stored int 1 replaced by a qint64 1 from a
    // pop-up counts as a change and is stored again as qint64.
    if (it != m_settings.cend() && it->typeId() == value.typeId() && *it == value)
        return;
    m_settings.insert(key, value);
    // Controls exist only once the view is loaded. The signal follows the store, so listeners
    // reading tokenSettings() see the new value.
    if (isViewLoaded())
        updateControls();
    emit tokenSettingsChanged();
}

void MCTokenPopoverController::setTokenData(const std::optional<std::pair<quint64, QVariantMap>> &token)
{
    // Clearing updates no control and announces nothing; the controls keep showing the last token
    // until another arrives.
    if (!token) {
        m_hasToken = false;
        m_kind = 0;
        m_settings.clear();
        return;
    }
    if (m_hasToken && m_kind == token->first && m_settings == token->second)
        return;
    m_hasToken = true;
    m_kind = token->first;
    m_settings = token->second;
    // Controls are refreshed before the properties are announced, so observers see pop-ups that
    // already match.
    if (isViewLoaded())
        updateControls();
    for (const QString &name : propertyNames())
        emit propertyDidChange(name);
}

QWidget *MCTokenPopoverController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName());
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    view->setPalette(palette);
    auto *form = new QFormLayout(view);
    // The margins and spacings are in the form's own units; the label column is right-aligned
    // against the controls.
    form->setContentsMargins(8, 8, 8, 8);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buildControls(form);
    // Runs after buildControls so a view loaded while a token is already set shows its values at
    // once. adjustSize then fits the view to the form.
    updateControls();
    view->adjustSize();
    return view;
}

QComboBox *MCTokenPopoverController::newTagPopup(const QList<std::pair<QString, int>> &entries, const QString &key,
                                                 const QString &accessibleName)
{
    auto *popup = new MCDarkPopupCell;
    popup->setControlSize(MCControlSize::Small);
    popup->setAccessibleName(accessibleName);
    popup->setFocusPolicy(Qt::StrongFocus);
    for (const auto &[title, tag] : entries)
        popup->addItem(title, tag);
    // activated fires only on a user choice, not on setCurrentIndex, so selectTag in
    // updateControls never writes back into the settings.
    connect(popup, &QComboBox::activated, this, [this, popup, key](int index) {
        setSetting(key, popup->itemData(index).toLongLong());
    });
    return popup;
}

void MCTokenPopoverController::selectTag(QComboBox *popup, qint64 tag)
{
    // An unknown tag makes findData return -1, which leaves the pop-up with no selection.
    if (popup)
        popup->setCurrentIndex(popup->findData(tag));
}

QList<std::pair<QString, int>> MCTokenPopoverController::caseEntries()
{
    return {{tr("Unchanged"), 0}, {tr("UPPERCASE"), 1}, {tr("lowercase"), 2}, {tr("Capitalized"), 3}};
}

// Date format ---------------------------------------------------------------------------------

MCTokenDateFormatPopover::MCTokenDateFormatPopover(const MCTokenSettingsKeys &keys, QObject *parent)
    : MCTokenPopoverController(parent), m_keys(keys)
{
}

QStringList MCTokenDateFormatPopover::propertyNames() const
{
    return {QStringLiteral("dateFormat"), QStringLiteral("timeFormat"), QStringLiteral("caseKind")};
}

QString MCTokenDateFormatPopover::titleWithSample(const QString &title, const QString &pattern, const QDateTime &now)
{
    const QString sample = MCWatermarkText::stringFromDate(now, pattern);
    return sample.isEmpty() ? title : title + QStringLiteral(" (%1)").arg(sample);
}

void MCTokenDateFormatPopover::buildControls(QFormLayout *form)
{
    // Each entry's tag is its row in the shared pattern tables; the title names the pattern.
    QList<std::pair<QString, int>> dates{{tr("No Date"), 0}};
    const QStringList &datePatterns = MCDateQuillon::dateFormats();
    for (int i = 1; i < datePatterns.size(); ++i)
        dates.append({datePatterns[i], i});
    QList<std::pair<QString, int>> times{{tr("No Time"), 0}};
    const QStringList &timePatterns = MCDateQuillon::timeFormats();
    for (int i = 1; i < timePatterns.size(); ++i)
        times.append({timePatterns[i], i});
    m_dateFormatsPopup = newTagPopup(dates, m_keys.dateFormat, tr("Date format"));
    m_timeFormatsPopup = newTagPopup(times, m_keys.timeFormat, tr("Time format"));
    m_casePopup = newTagPopup(caseEntries(), m_keys.caseKind, tr("Case"));
    form->addRow(tr("Date:"), m_dateFormatsPopup);
    form->addRow(tr("Time:"), m_timeFormatsPopup);
    form->addRow(tr("Case:"), m_casePopup);
}

void MCTokenDateFormatPopover::viewControllerDidLoad()
{
    MCTokenPopoverController::viewControllerDidLoad();
    // One "now" serves every entry so all samples show the same moment. Tags outside the table are
    // left untitled rather than indexing past it.
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList &datePatterns = MCDateQuillon::dateFormats();
    const QStringList &timePatterns = MCDateQuillon::timeFormats();
    for (auto [popup, patterns] : {std::pair(m_dateFormatsPopup.data(), &datePatterns),
                                   std::pair(m_timeFormatsPopup.data(), &timePatterns)}) {
        for (int i = 0; popup && i < popup->count(); ++i) {
            const qint64 tag = popup->itemData(i).toLongLong();
            if (tag >= 0 && tag < patterns->size())
                popup->setItemText(i, titleWithSample(popup->itemText(i), patterns->at(tag), now));
        }
    }
}

void MCTokenDateFormatPopover::updateControls()
{
    selectTag(m_dateFormatsPopup, dateFormat());
    selectTag(m_timeFormatsPopup, timeFormat());
    selectTag(m_casePopup, caseKind());
}

// Change case ---------------------------------------------------------------------------------

MCTokenChangeCasePopover::MCTokenChangeCasePopover(const MCTokenSettingsKeys &keys, QObject *parent)
    : MCTokenPopoverController(parent), m_keys(keys)
{
}

void MCTokenChangeCasePopover::buildControls(QFormLayout *form)
{
    m_casePopup = newTagPopup(caseEntries(), m_keys.caseKind, tr("Case"));
    form->addRow(tr("Case:"), m_casePopup);
}

void MCTokenChangeCasePopover::updateControls() { selectTag(m_casePopup, caseKind()); }

// File name -----------------------------------------------------------------------------------

MCTokenFilenamePopover::MCTokenFilenamePopover(const MCTokenSettingsKeys &keys, QObject *parent)
    : MCTokenPopoverController(parent), m_keys(keys)
{
}

void MCTokenFilenamePopover::buildControls(QFormLayout *form)
{
    m_casePopup = newTagPopup(caseEntries(), m_keys.caseKind, tr("Case"));
    form->addRow(tr("Case:"), m_casePopup);
    m_trimsIndex = new MCDarkCheckboxCell(tr("Remove trailing number"));
    m_trimsIndex->setAccessibleName(tr("Remove trailing number"));
    m_trimsIndex->setFocusPolicy(Qt::StrongFocus);
    // clicked is user-only, like activated, so setChecked in updateControls does not loop back.
    // The row has no label.
    connect(m_trimsIndex, &QAbstractButton::clicked, this, [this](bool checked) { setTrimsIndex(checked); });
    form->addRow(QString(), m_trimsIndex);
}

void MCTokenFilenamePopover::updateControls()
{
    selectTag(m_casePopup, caseKind());
    if (m_trimsIndex)
        m_trimsIndex->setChecked(trimsIndex());
}

// Watermark family ----------------------------------------------------------------------------

const MCTokenSettingsKeys &MCWatermarkTokenSettingsKeys()
{
    // Built once on first use; the rename family supplies its own keys elsewhere.
    static const MCTokenSettingsKeys keys{kMCWatermarkDateFormatIDKey, kMCWatermarkTimeFormatIDKey,
                                          kMCWatermarkCaseKindKey, kMCWatermarkFilenameTrimsIndexKey};
    return keys;
}

// A token field's popovers -------------------------------------------------------------------

MCTokenFieldPopovers::MCTokenFieldPopovers(QObject *owner, Family family, unsigned arrowDirection)
    : m_owner(owner), m_family(std::move(family)), m_arrowDirection(arrowDirection)
{
}

MCTokenFieldPopovers::~MCTokenFieldPopovers()
{
    // The controllers and their popovers are the owner's and may outlive this object.
    for (const QPointer<MCTokenPopoverController> &controller : m_controllers)
        if (controller)
            controller->popover()->setDelegate(nullptr);
}

void MCTokenFieldPopovers::setTokenField(MCTokenField *field)
{
    m_tokenField = field;
}

void MCTokenFieldPopovers::adopt(MCTokenPopoverController *controller)
{
    // Loads the view now so the controls exist before the first token. The connection has this
    // object as its context and ends with it.
    controller->view();
    connect(controller, &MCTokenPopoverController::tokenSettingsChanged, this,
            [this, controller] { tokenSettingsDidChange(controller); });
    m_controllers.append(controller);
}

MCTokenPopoverController *MCTokenFieldPopovers::openController() const
{
    // Only the open controller holds a token, because every close path clears it; the first one
    // found is returned.
    for (const QPointer<MCTokenPopoverController> &controller : m_controllers)
        if (controller && controller->hasToken())
            return controller;
    return nullptr;
}

void MCTokenFieldPopovers::showSettingsForToken(int position, const QRectF &anchor)
{
    if (!m_tokenField)
        return;
    // A token takes one character, so the range [position, position + 1) holds just that token's
    // object.
    const QVariantList objects = m_tokenField->objectsInRange(position, position + 1);
    const std::optional<TokenData> token =
        objects.isEmpty() ? std::nullopt : m_family.tokenInObject(objects.first());
    if (!token || token->second.isEmpty())
        return;
    // A click while any popover is open only closes it, even a click on another token.
    if (MCTokenPopoverController *open = openController()) {
        closePopover(open);
        return;
    }
    MCTokenPopoverController *controller = m_family.controllerForKind(token->first);
    if (!controller)
        return;
    // The token goes in before showing, and the delegate is set, so popoverDidClose can find this
    // controller by its token.
    controller->setTokenData(*token);
    m_editedTokenPosition = position;
    controller->popover()->setDelegate(this);
    controller->popover()->showRelativeToRect(anchor, m_tokenField, m_arrowDirection);
}

bool MCTokenFieldPopovers::showSettingsForTokenInFrame(const QRectF &cellFrame)
{
    // The token is looked up at the frame's centre, which lies inside the cell.
    const std::optional<int> position = m_tokenField ? m_tokenField->tokenAtPoint(cellFrame.center()) : std::nullopt;
    if (!position)
        return false;
    showSettingsForToken(*position, cellFrame);
    return true;
}

QRectF MCTokenFieldPopovers::anchorBeforeCaret() const
{
    // The anchor spans the character before the caret, the token just inserted. With the caret at
    // 5, it unites the rects at 4 and 5 and is then moved from viewport to field coordinates. A
    // zero width becomes 2 so the arrow has a target.
    const QTextCursor cursor = m_tokenField->textCursor();
    QTextCursor before = cursor;
    before.setPosition(std::max(0, cursor.position() - 1));
    QRectF anchor = QRectF(m_tokenField->cursorRect(before)).united(QRectF(m_tokenField->cursorRect(cursor)));
    anchor.translate(m_tokenField->viewport()->pos());
    if (anchor.width() < 1)
        anchor.setWidth(2);
    return anchor;
}

void MCTokenFieldPopovers::insertToken(const QVariant &object, bool opensPopover)
{
    if (!m_tokenField)
        return;
    // Focus comes first and the open popover closes before the insert, since its edited position
    // would be stale afterwards.
    if (!m_tokenField->hasFocus())
        m_tokenField->setFocus();
    closePopover();
    m_tokenField->insertObjects({object});
    // After the insert the caret sits just past the token. A caret at 3 becomes 4, so the token is
    // at 3.
    const int position = m_tokenField->textCursor().position() - 1;
    const QRectF anchor = anchorBeforeCaret();
    placeCaretAfterToken(position);
    if (opensPopover)
        showSettingsForToken(position, anchor);
}

void MCTokenFieldPopovers::placeCaretAfterToken(int position)
{
    if (!m_tokenField || position < 0)
        return;
    QTextCursor cursor = m_tokenField->textCursor();
    // A document's character count includes its final paragraph separator, so count − 1 is the
    // last valid caret position.
    cursor.setPosition(std::min(position + 1, m_tokenField->document()->characterCount() - 1));
    m_tokenField->setTextCursor(cursor);
}

void MCTokenFieldPopovers::tokenSettingsDidChange(MCTokenPopoverController *controller)
{
    // Only a change from the controller that is editing a recorded position is written back.
    if (!m_tokenField || !controller->hasToken() || m_editedTokenPosition < 0)
        return;
    // A new token in place of the old one, as one step of the field's undo, so Undo puts the
    // old settings back.
    m_replacingToken = true;
    m_tokenField->replaceTokenAtPosition(m_editedTokenPosition,
                                         m_family.objectForToken({controller->tokenKind(), controller->tokenSettings()}));
    m_replacingToken = false;
    if (m_family.tokenDidChange)
        m_family.tokenDidChange();
}

void MCTokenFieldPopovers::closePopover()
{
    if (MCTokenPopoverController *open = openController())
        closePopover(open);
}

void MCTokenFieldPopovers::closePopover(MCTokenPopoverController *controller)
{
    // The token is cleared before the close, so popoverDidClose skips this controller and does not
    // move focus or the caret.
    controller->setTokenData(std::nullopt);
    m_editedTokenPosition = -1;
    controller->popover()->performClose();
}

void MCTokenFieldPopovers::popoverDidClose(MCPopover *popover)
{
    for (const QPointer<MCTokenPopoverController> &controller : m_controllers) {
        if (!controller || controller->popover() != popover || !controller->hasToken())
            continue;
        // The position is saved before it is reset, because it places the caret after the edited
        // token once focus returns to the field.
        const int position = m_editedTokenPosition;
        controller->setTokenData(std::nullopt);
        m_editedTokenPosition = -1;
        if (m_tokenField) {
            m_tokenField->setFocus();
            placeCaretAfterToken(position);
        }
    }
}

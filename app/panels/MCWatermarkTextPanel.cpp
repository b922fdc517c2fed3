/*
 * Edits the Watermark Text stage: a token field mixing plain text with tokens for values of the
 * photo, the font's family, typeface and size, colour and alignment, then position, outline,
 * shadow, tile and opacity groups in a disclosure stack. Text flows both ways. updateTokenField
 * puts the stage's list into the field, and storeTokens puts the field's list back. Both go
 * through MCWatermarkTokenJoinedObjects, and the flags m_skipsUpdate and m_storingTokens stop each
 * direction from echoing back. Stage changes to the tokens, font and size method reach the view
 * through stageDidChange. m_popovers handles token settings and asks popoverControllerForKind for
 * each kind's popover.
 */
#include "app/panels/MCWatermarkTextPanel.h"

#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStagePanelForm.h"
#include "app/uikit/MCCheckboxCell.h"
#include "app/uikit/MCDrawnImage.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCSegmentedControl.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTextFieldCell.h"
#include "platform/core/MCUserDefaults.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>

// The token family both pasteboard methods below use. Writing and reading must name the same
// family for tokens to come back as tokens rather than plain text.
const QString kMCWatermarkTokenFamily = QStringLiteral("Watermark");

using Stage = MCConvertWatermarkText;

namespace {

// Copies the token out of an element and gives nullopt for plain text. Callers use the result both
// as a test and to read the token's kind and settings.
std::optional<MCWatermarkTextToken> tokenInObject(const QVariant &object)
{
    if (const MCWatermarkTextToken *token = MCWatermarkText::tokenInElement(object))
        return *token;
    return std::nullopt;
}

bool isDateKind(quint64 kind)
{
    return kind == MCWatermarkTextTokenKindCaptureDate || kind == MCWatermarkTextTokenKindCurrentDate;
}

bool isFileNameKind(quint64 kind)
{
    return kind == MCWatermarkTextTokenKindFileName || kind == MCWatermarkTextTokenKindOriginalName;
}

// Relies on the order of the kind constants: two inclusive ranges, ColorProfile through Owner and
// OriginalFolder through the last kind. Kinds between Owner and OriginalFolder are not case kinds.
bool isCaseKind(quint64 kind)
{
    return (kind >= MCWatermarkTextTokenKindColorProfile && kind <= MCWatermarkTextTokenKindOwner) ||
           (kind >= MCWatermarkTextTokenKindOriginalFolder && kind <= MCWatermarkTextTokenKindLast);
}

// The sizes the fixed-size menu offers, in points.
const QVariantList &fontSizeMenuValues()
{
    // Built once, on the first call. Sizes are stored as doubles. The same list gives the menu its
    // titles (as whole numbers) and gives bindPopup each item's value, so both follow one order.
    static const QVariantList sizes = [] {
        QVariantList list;
        for (const int size : {8, 9, 10, 11, 12, 14, 18, 24, 36, 48, 64, 72, 96, 144, 288})
            list.append(double(size));
        return list;
    }();
    return sizes;
}

// The picture of an alignment segment: four lines of text set left (0), centred (1), right (2)
// or justified (3).
QImage alignmentImage(int kind)
{
    // Worked example: centred (1), second line: length 9, x = (14 − 9) / 2 = 2.5, y = 4, drawn
    // from 2.5 to 10.9. Right (2), last line: length 7, x = 14 − 7 − 0.6 = 6.4, y = 10, ends at
    // 12.8. Justified draws every line from 0.6 to 14.
    return MCDrawnImage(QSizeF(14, 11), [kind](QPainter &painter) {
        painter.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
        const double lengths[] = {14, 9, 12, 7};
        for (int line = 0; line < 4; ++line) {
            const double length = kind == 3 ? 14 : lengths[line];
            const double x = kind == 0 || kind == 3 ? 0.6 : kind == 1 ? (14 - length) / 2 : 14 - length - 0.6;
            const double y = 1 + line * 3;
            painter.drawLine(QPointF(x, y), QPointF(x + length - 0.6, y));
        }
    });
}

} // namespace

// A new token starts with these settings: dates get date format ID 2 and time format ID 0, file
// names get case 0 without index trimming, case kinds get case 0, and every other kind gets none.
// Tests run in this order, so a kind takes the first group it matches.
QVariantMap MCWatermarkTokenInsertionSettings(quint64 kind)
{
    if (isDateKind(kind))
        return {{kMCWatermarkDateFormatIDKey, qint64(2)}, {kMCWatermarkTimeFormatIDKey, qint64(0)}};
    if (isFileNameKind(kind))
        return {{kMCWatermarkCaseKindKey, qint64(0)}, {kMCWatermarkFilenameTrimsIndexKey, false}};
    if (isCaseKind(kind))
        return {{kMCWatermarkCaseKindKey, qint64(0)}};
    return {};
}

// Merges each run of adjacent non-token objects into one string, keeps tokens in place and drops
// empty runs. Example: ["a", "b", T, "", "c"] gives ["ab", T, "c"]; [T] stays [T]; an empty list
// stays empty. Non-token objects are turned into text with toString.
QVariantList MCWatermarkTokenJoinedObjects(const QVariantList &objects)
{
    QVariantList joined;
    QString text;
    for (const QVariant &object : objects) {
        if (tokenInObject(object)) {
            // The pending text is flushed before the token is appended, so text and tokens keep
            // their order.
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

// ---------------------------------------------------------------- set-up

MCConvertStageWatermarkTextViewController::MCConvertStageWatermarkTextViewController(std::shared_ptr<Stage> stage)
    : MCConvertStagePanel(std::move(stage)),
      m_popovers(this,
                 {.tokenInObject = [](const QVariant &object) -> std::optional<MCTokenFieldPopovers::TokenData> {
                      // The popovers see a token as a pair of its kind and settings; plain text
                      // gives nullopt, so no popover opens for it.
                      if (const std::optional<MCWatermarkTextToken> token = tokenInObject(object))
                          return std::pair(token->kind(), token->settings());
                      return std::nullopt;
                  },
                  .objectForToken =
                      [](const MCTokenFieldPopovers::TokenData &token) {
                          // Builds a new element from the edited pair rather than changing the old
                          // element.
                          return MCWatermarkText::element(MCWatermarkTextToken(token.first, token.second));
                      },
                  .controllerForKind = [this](quint64 kind) { return popoverControllerForKind(kind); },
                  // The stage gets the list at once and the token shows its new name.
                  .tokenDidChange = [this] { storeTokens(); }},
                 MCPopoverArrowRight)
{
    // Observing starts here, before the view exists. stageDidChange drops changes until the view
    // is loaded, and viewControllerDidLoad catches up.
    observeStage();
}

MCConvertStageWatermarkTextViewController::~MCConvertStageWatermarkTextViewController()
{
    // The observations are dropped first, so no stage or settings callback reaches this object
    // while it is being destroyed.
    m_observations.clear();
    m_boundsToGlyphsObservation = {};
    // Detaches this controller from the field as its delegate in case the field is still alive.
    if (m_tokenField)
        m_tokenField->setDelegate(nullptr);
}

void MCConvertStageWatermarkTextViewController::observeStage()
{
    // With no stage nothing is observed, so stageDidChange is never called.
    if (!stage())
        return;
    const QStringList keys = {Stage::kTokensKey, Stage::kFontFamilyNameKey, Stage::kFontTypefaceKey,
                              Stage::kFontSizeMethodKey};
    // Only these four keys need code in the view. The other controls are bound through the binder.
    m_observations = stage()->observeKeys(
        keys, [this](MCObservable &, const QString &key, const MCKeyValueChange &) { stageDidChange(key); },
        MCKeyValueObservingOptionNew);
    // The box of the text follows this setting: every preview of the stage redraws.
    m_boundsToGlyphsObservation = MCUserDefaults::standardUserDefaults().observe(
        Stage::kBoundsToGlyphsSettingKey,
        [this](MCObservable &, const QString &, const MCKeyValueChange &) {
            // The setting is not a stage key, so a will/did pair on the font family key stands in
            // as the announcement of a change. This controller observes that key too, so
            // stageDidChange reselects the family and rebuilds the typefaces.
            if (m_skipsUpdate || !stage())
                return;
            stage()->willChangeValueForKey(Stage::kFontFamilyNameKey);
            stage()->didChangeValueForKey(Stage::kFontFamilyNameKey);
        },
        MCKeyValueObservingOptionNew);
}

void MCConvertStageWatermarkTextViewController::stageDidChange(const QString &key)
{
    // Changes this controller makes itself (under m_skipsUpdate) and changes before the view is
    // loaded are dropped.
    if (m_skipsUpdate || !isViewLoaded())
        return;
    if (key == Stage::kTokensKey) {
        // While storeTokens is writing, the stage's echo would set the field back to the list it
        // just gave, so that echo is skipped.
        if (!m_storingTokens)
            updateTokenField();
    } else if (key == Stage::kFontFamilyNameKey) {
        selectFontFamily(stage()->fontFamilyName());
        // The typeface list depends on the family, so it is rebuilt after every family change.
        updateFontTypefaceControl();
    } else if (key == Stage::kFontTypefaceKey) {
        if (!m_fontTypefacePopup)
            return;
        // A face that is not in the list leaves the pop-up as it is. The blocker keeps the
        // selection from being signalled as a change.
        const int index = m_fontTypefacePopup->findData(stage()->fontTypeface());
        if (index >= 0) {
            const QSignalBlocker blocker(m_fontTypefacePopup);
            m_fontTypefacePopup->setCurrentIndex(index);
        }
    } else if (key == Stage::kFontSizeMethodKey) {
        updateTextSizeControls();
    }
}

void MCConvertStageWatermarkTextViewController::buildView(MCStagePanelForm &form)
{
    // Every group and row below goes into this stack, which also gives the panel its height.
    m_stack = std::make_unique<MCDisclosureStack>(form.view(), binder());
    MCStagePanelBinder &bind = binder();

    // ---- the text and its font
    MCStagePanelForm &text = m_stack->head();
    auto *tokenRow = new QWidget(text.view());
    auto *tokenLayout = new QHBoxLayout(tokenRow);
    tokenLayout->setContentsMargins(0, 0, 0, 0);
    tokenLayout->setSpacing(4);
    m_tokenField = new MCTokenField(tokenRow);
    m_tokenField->setObjectName(QStringLiteral("tokenField"));
    m_tokenField->setAccessibleName(tr("Watermark text"));
    m_tokenField->setToolTip(tr("The text of the watermark; Return starts a new line"));
    // The field holds line breaks, so the stage's text can span several lines.
    m_tokenField->setAcceptsLineBreaks(true);
    m_tokenField->setFixedHeight(52);
    // This controller answers the field's display, settings, add and pasteboard questions; see the
    // delegate methods below.
    m_tokenField->setDelegate(this);
    // The popovers need the field to place themselves and to replace the token being edited.
    m_popovers.setTokenField(m_tokenField);
    tokenLayout->addWidget(m_tokenField, 1);
    auto *insert = new MCDarkAddPopupCell(tokenRow);
    insert->setObjectName(QStringLiteral("insertTokenPopup"));
    insert->setAccessibleName(tr("Insert token"));
    insert->setToolTip(tr("Inserts a value of the photo into the text"));
    insert->setPullsDown(true);
    insert->setFocusPolicy(Qt::StrongFocus);
    // Item 0 is the pull-down's title. The handler below ignores index 0, so choosing it inserts
    // nothing.
    insert->addItem(tr("Insert"));
    // One item per kind in the constants' order, each carrying its kind as data for
    // insertTokenOfKind.
    for (quint64 kind = MCWatermarkTextTokenKindFirst; kind <= MCWatermarkTextTokenKindLast; ++kind) {
        QString title = MCWatermarkTextToken(kind).displayTokenName();
        // A name in angle brackets loses them in the menu: "<X>" becomes "X".
        if (title.startsWith(QLatin1Char('<')) && title.endsWith(QLatin1Char('>')))
            title = title.mid(1, title.size() - 2);
        insert->addItem(title, kind);
    }
    connect(insert, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_insertTokenPopup && index > 0)
            insertTokenOfKind(m_insertTokenPopup->itemData(index).toULongLong());
    });
    m_insertTokenPopup = insert;
    tokenLayout->addWidget(insert, 0, Qt::AlignTop);
    // The text takes the group's whole width: it is the watermark.
    text.layout()->addWidget(tokenRow, 0, 0, 1, 3);
    QWidget::setTabOrder(m_tokenField, insert);
    connect(m_tokenField, &MCTokenField::objectValueChanged, this, [this] {
        // Skipped when the field is set from the stage (updateTokenField sets m_skipsUpdate) and
        // while the popovers replace a token, whose store comes through tokenDidChange instead.
        if (m_skipsUpdate || m_popovers.isReplacingToken())
            return;
        // Text typed or removed around the edited token moves it: its popover goes.
        m_popovers.closePopover();
        // Each edit of the field reaches the stage at once.
        storeTokens();
    });

    // The family pop-up is filled in fillFontFamilyPopup after load, not here.
    auto *family = new MCDarkPopupCell(text.view());
    family->setObjectName(QStringLiteral("fontFamilyPopup"));
    family->setControlSize(MCControlSize::Small);
    family->setFocusPolicy(Qt::StrongFocus);
    family->setAccessibleName(tr("Font"));
    family->setMaxVisibleItems(20);
    m_fontFamilyPopup = family;
    text.addRow(tr("Font:"), family);
    QWidget::setTabOrder(insert, family);
    // activated is sent only for the user's choice, so refilling or reselecting in code does not
    // write to the stage.
    connect(family, qOverload<int>(&QComboBox::activated), this, [this](int index) { fontFamilyPopupDidChange(index); });
    auto *typeface = new MCDarkPopupCell(text.view());
    typeface->setObjectName(QStringLiteral("fontTypefacePopup"));
    typeface->setControlSize(MCControlSize::Small);
    typeface->setFocusPolicy(Qt::StrongFocus);
    typeface->setAccessibleName(tr("Typeface"));
    m_fontTypefacePopup = typeface;
    text.addRow(tr("Typeface:"), typeface);
    connect(typeface, qOverload<int>(&QComboBox::activated), this, [this](int index) { fontTypefaceDidChange(index); });

    // The size method is bound directly. Its stage key is also observed, and its changes swap the
    // size views in updateTextSizeControls.
    QComboBox *method = text.addPopupRow(tr("Size:"), Stage::kFontSizeMethodKey,
                                         {{tr("Fixed size"), quint64(Stage::FixedSize)},
                                          {tr("Percent of width"), quint64(Stage::PercentOfWidth)},
                                          {tr("Percent of height"), quint64(Stage::PercentOfHeight)},
                                          {tr("Percent of longer side"), quint64(Stage::PercentOfLongerSide)},
                                          {tr("Percent of shorter side"), quint64(Stage::PercentOfShorterSide)}});
    method->setObjectName(QStringLiteral("fontSizeMethodPopup"));
    method->setAccessibleName(tr("Size method"));
    method->setFocusPolicy(Qt::StrongFocus);
    // The fixed size: points, with a menu of common sizes; or a percentage of a side.
    auto *sizeContainer = new QWidget(text.view());
    sizeContainer->setObjectName(QStringLiteral("textFontSizeContainerView"));
    auto *sizeLayout = new QHBoxLayout(sizeContainer);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    m_fixedSizeView = new QWidget(sizeContainer);
    m_fixedSizeView->setObjectName(QStringLiteral("textFixedFontSizeView"));
    auto *fixedLayout = new QHBoxLayout(m_fixedSizeView);
    fixedLayout->setContentsMargins(0, 0, 0, 0);
    fixedLayout->setSpacing(6);
    MCStepperTextField *fixed = MCNewNumberField(m_fixedSizeView, tr("Font size in points"));
    fixed->setObjectName(QStringLiteral("fontSizeTextField"));
    bind.bindNumberField(fixed, Stage::kFontSizeFixedKey);
    fixedLayout->addWidget(fixed);
    auto *sizes = new MCDarkPopupCell(m_fixedSizeView);
    sizes->setObjectName(QStringLiteral("fontSizeMenu"));
    sizes->setControlSize(MCControlSize::Small);
    sizes->setFocusPolicy(Qt::StrongFocus);
    sizes->setAccessibleName(tr("Common font sizes"));
    for (const QVariant &size : fontSizeMenuValues())
        sizes->addItem(QString::number(size.toInt()));
    // The menu and the field share kFontSizeFixedKey, so picking a common size puts it in the
    // field too.
    bind.bindPopup(sizes, Stage::kFontSizeFixedKey, fontSizeMenuValues());
    fixedLayout->addWidget(sizes);
    fixedLayout->addWidget(MCNewUnitLabel(tr("pt"), m_fixedSizeView));
    fixedLayout->addStretch(1);
    QWidget::setTabOrder(fixed, sizes);
    m_relativeSizeView = new QWidget(sizeContainer);
    m_relativeSizeView->setObjectName(QStringLiteral("textRelativeFontSizeView"));
    auto *relativeLayout = new QHBoxLayout(m_relativeSizeView);
    relativeLayout->setContentsMargins(0, 0, 0, 0);
    relativeLayout->setSpacing(6);
    MCStepperTextField *relative = MCNewNumberField(m_relativeSizeView, tr("Font size in percent"));
    relative->setObjectName(QStringLiteral("fontSizeInPercentTextField"));
    // The percentage keeps one fraction digit; the point size uses the field's own format.
    bind.bindNumberField(relative, Stage::kFontSizeInPercentKey, {.digits = 1});
    relativeLayout->addWidget(relative);
    relativeLayout->addWidget(MCNewUnitLabel(tr("%"), m_relativeSizeView));
    relativeLayout->addStretch(1);
    sizeLayout->addWidget(m_fixedSizeView);
    sizeLayout->addWidget(m_relativeSizeView);
    // The empty label keeps the size views in the field column, under the method pop-up.
    text.addRow(QString(), sizeContainer);

    MCAddColorRow(text, tr("Colour:"), Stage::kColorKey, QStringLiteral("colorWell"));
    auto *alignment = new MCDarkSegmentedControl(text.view());
    alignment->setObjectName(QStringLiteral("textAlignmentSegmentedControl"));
    alignment->setAccessibleName(tr("Alignment"));
    alignment->setFocusPolicy(Qt::StrongFocus);
    alignment->setControlSize(MCControlSize::Small);
    alignment->setSegmentCount(4);
    const QStringList alignments = {tr("Left"), tr("Centre"), tr("Right"), tr("Justified")};
    for (int i = 0; i < alignments.size(); ++i) {
        alignment->setImage(QIcon(QPixmap::fromImage(alignmentImage(i))), i);
        alignment->setToolTip(alignments[i], i);
    }
    // A fixed width keeps the four segments at their own size instead of stretching across the
    // row.
    alignment->setFixedWidth(alignment->sizeHint().width());
    // The platform's numbers: 0 left, 2 centre, 1 right, 3 justified.
    bind.bindSegments(alignment, Stage::kTextAlignmentKey, {quint64(0), quint64(2), quint64(1), quint64(3)});
    text.addRow(tr("Alignment:"), alignment);

    // ---- position
    const MCWatermarkPositionGroup position = MCAddPositionGroup(
        *m_stack, {Stage::kTextPositionMaskKey, Stage::kTextOffsetXInPixelsKey, Stage::kTextOffsetXCalculatesInPercentKey,
                   Stage::kTextOffsetXInPercentKey, Stage::kTextOffsetYInPixelsKey,
                   Stage::kTextOffsetYCalculatesInPercentKey, Stage::kTextOffsetYInPercentKey, Stage::kTextRotationKey,
                   QStringLiteral("text"), QStringLiteral("rotation")}, Stage::kCollapsedPositionGroupKey);
    // The position control and the rotation row are kept for the accessors.
    m_positionControl = position.positionControl;
    m_rotation = position.rotation;

    // ---- outline
    MCStagePanelForm &outline = m_stack->addGroup(tr("Outline"), Stage::kCollapsedOutlineGroupKey,
                                                  QStringLiteral("outlineGroupView"));
    outline.addCheckBox(tr("Draw an outline"), Stage::kHasOutlineKey);
    MCAddNumberFieldRow(outline, tr("Width:"), Stage::kOutlineWidthKey, QStringLiteral("outlineWidthTextField"), false);
    MCAddColorRow(outline, tr("Colour:"), Stage::kOutlineColorKey, QStringLiteral("outlineColorWell"));

    // Only the shadow's angle row is kept; the tile and opacity groups need no handles.
    m_shadowRotation = MCAddShadowGroup(*m_stack);
    MCAddTileGroup(*m_stack);
    MCAddOpacityGroup(*m_stack, Stage::kOpacityKey, Stage::kCollapsedOpacityGroupKey);
}

void MCConvertStageWatermarkTextViewController::viewControllerDidLoad()
{
    MCConvertStagePanel::viewControllerDidLoad();
    // Fills the controls the binder does not cover from the stage, since stageDidChange dropped
    // every change made before load. The family list is filled before the typeface list is built.
    updateTokenField();
    fillFontFamilyPopup();
    updateFontTypefaceControl();
    updateTextSizeControls();
    // Places the groups last, once every row is in place.
    layoutControls();
}

double MCConvertStageWatermarkTextViewController::preferredHeight()
{
    // view() is asked first so that, if it is what builds the panel, m_stack exists before the
    // test below.
    view();
    return m_stack ? m_stack->preferredHeight() : MCConvertStagePanel::preferredHeight();
}

void MCConvertStageWatermarkTextViewController::layoutControls()
{
    if (m_stack)
        m_stack->place();
}

// ---------------------------------------------------------------- font

void MCConvertStageWatermarkTextViewController::fillFontFamilyPopup()
{
    if (!m_fontFamilyPopup)
        return;
    // Clearing and refilling would otherwise signal a series of index changes.
    const QSignalBlocker blocker(m_fontFamilyPopup);
    m_fontFamilyPopup->clear();
    const QFont small = MCControlFont(MCControlSize::Small);
    // Each item's data is the family name, which selectFontFamily matches with findData.
    for (const QString &family : QFontDatabase::families()) {
        m_fontFamilyPopup->addItem(family, family);
        // Each family shown in its own letters, at the pop-up's size.
        QFont font = small;
        font.setFamilies({family});
        // The item's font is set through Qt::FontRole, so each family's item is drawn in that
        // family.
        m_fontFamilyPopup->setItemData(m_fontFamilyPopup->count() - 1, font, Qt::FontRole);
    }
    selectFontFamily(stage() ? stage()->fontFamilyName() : QString());
}

void MCConvertStageWatermarkTextViewController::selectFontFamily(const QString &family)
{
    if (!m_fontFamilyPopup)
        return;
    const QSignalBlocker blocker(m_fontFamilyPopup);
    // A family this system lacks shows the installed one it is drawn with.
    const int index = m_fontFamilyPopup->findData(Stage::installedFontFamily(family));
    m_fontFamilyPopup->setCurrentIndex(index);
    // A family this system lacks (a preset from another machine) is named, not left blank.
    m_fontFamilyPopup->setPlaceholderText(index < 0 && !family.isEmpty() ? tr("%1 (not installed)").arg(family)
                                                                         : QString());
}

void MCConvertStageWatermarkTextViewController::updateFontTypefaceControl()
{
    if (!m_fontTypefacePopup || !stage())
        return;
    const QSignalBlocker blocker(m_fontTypefacePopup);
    m_fontTypefacePopup->clear();
    // Faces are listed for the installed family the text is drawn with, not for the name the stage
    // holds.
    const QString family = Stage::installedFontFamily(stage()->fontFamilyName());
    if (QFontDatabase::hasFamily(family)) {
        // The face the family is drawn in while none is chosen comes first, so the first item
        // (what a family without a chosen face shows) is what the text looks like.
        QStringList styles = QFontDatabase::styles(family);
        // Asks the font system which style a 12-point font of the family resolves to when no face
        // is chosen.
        const QString own = QFontDatabase::styleString(QFontInfo(Stage::fontWithFamily(family, QString(), 12)));
        // That style moves to the front only if it is one of the family's own styles.
        if (styles.removeOne(own))
            styles.prepend(own);
        for (const QString &style : std::as_const(styles))
            if (!style.isEmpty())
                m_fontTypefacePopup->addItem(style, style);
    }
    const int index = m_fontTypefacePopup->findData(stage()->fontTypeface());
    // A face from the stage that is not in the list selects the first item, or nothing when the
    // list is empty (the family is not available).
    m_fontTypefacePopup->setCurrentIndex(index >= 0 ? index : (m_fontTypefacePopup->count() > 0 ? 0 : -1));
}

void MCConvertStageWatermarkTextViewController::fontFamilyPopupDidChange(int index)
{
    if (!m_fontFamilyPopup || !stage())
        return;
    // An index with no data, such as −1, gives an invalid variant, so the stage is left unchanged.
    const QVariant family = m_fontFamilyPopup->itemData(index);
    if (family.isValid()) {
        // One choice: the family and its own typeface, announced once the two agree.
        m_skipsUpdate = true;
        stage()->setFontFamilyName(family.toString());
        stage()->setFontTypeface(QString());
        m_skipsUpdate = false;
    }
    // Rebuilt even when nothing was stored, so the pop-up matches the stage again.
    updateFontTypefaceControl();
}

void MCConvertStageWatermarkTextViewController::fontTypefaceDidChange(int index)
{
    if (!m_fontTypefacePopup || !stage())
        return;
    // The flag keeps stageDidChange from rebuilding this pop-up while the user's choice is being
    // stored.
    m_skipsUpdate = true;
    // The face belongs to the family shown, which the stage then names (it may have named
    // one this system lacks).
    const QString family = Stage::installedFontFamily(stage()->fontFamilyName());
    // The family is rewritten only when the stage named one this system lacks, so the face belongs
    // to the family that is shown.
    if (family != stage()->fontFamilyName())
        stage()->setFontFamilyName(family);
    // An index with no data stores an empty face.
    stage()->setFontTypeface(m_fontTypefacePopup->itemData(index).toString());
    m_skipsUpdate = false;
}

void MCConvertStageWatermarkTextViewController::updateTextSizeControls()
{
    if (!m_fixedSizeView || !m_relativeSizeView || !stage())
        return;
    // Any method other than FixedSize shows the percentage field.
    const bool fixed = stage()->fontSizeMethod() == Stage::FixedSize;
    m_fixedSizeView->setVisible(fixed);
    m_relativeSizeView->setVisible(!fixed);
}

// ---------------------------------------------------------------- tokens

void MCConvertStageWatermarkTextViewController::updateTokenField()
{
    if (!m_tokenField || !stage())
        return;
    // The flag stops the field's objectValueChanged handler from storing this list straight back.
    m_skipsUpdate = true;
    // Joined, so adjacent strings from the stage show as one run of text.
    m_tokenField->setObjectValue(MCWatermarkTokenJoinedObjects(stage()->tokens()));
    m_skipsUpdate = false;
}

void MCConvertStageWatermarkTextViewController::storeTokens()
{
    if (!m_tokenField || !stage())
        return;
    // The flag stops stageDidChange from setting the field back to the list being stored.
    m_storingTokens = true;
    stage()->setTokens(MCWatermarkTokenJoinedObjects(m_tokenField->objectValue()));
    m_storingTokens = false;
}

void MCConvertStageWatermarkTextViewController::insertTokenOfKind(quint64 kind)
{
    // Kinds outside the range, such as the pull-down's title item, insert nothing.
    if (kind < MCWatermarkTextTokenKindFirst || kind > MCWatermarkTextTokenKindLast)
        return;
    // The token starts with the settings for its kind from MCWatermarkTokenInsertionSettings.
    insertToken(MCWatermarkTextToken::itemWithKind(kind, MCWatermarkTokenInsertionSettings(kind)));
}

void MCConvertStageWatermarkTextViewController::insertToken(const MCWatermarkTextToken &token)
{
    // view() is asked first so that, if it is what builds the panel, the token field is there to
    // insert into.
    view();
    m_popovers.insertToken(MCWatermarkText::element(token), isDateKind(token.kind()));
}

MCTokenPopoverController *MCConvertStageWatermarkTextViewController::openPopoverController() const
{
    return m_popovers.openController();
}

MCTokenPopoverController *MCConvertStageWatermarkTextViewController::popoverControllerForKind(quint64 kind)
{
    // Each group of kinds has its own popover kept in a member. Other kinds get nullptr, matching
    // tokenFieldRepresentedObjectHasSettings.
    if (isDateKind(kind))
        return m_popovers.controller<MCWatermarkTextTokenDateFormatPopover>(m_dateFormatPopover);
    if (isFileNameKind(kind))
        return m_popovers.controller<MCWatermarkTextTokenFilenamePopover>(m_filenamePopover);
    if (isCaseKind(kind))
        return m_popovers.controller<MCWatermarkTextTokenChangeCasePopover>(m_changeCasePopover);
    return nullptr;
}

void MCConvertStageWatermarkTextViewController::showSettingsForTokenIfNeed(int position, const QRectF &rect)
{
    m_popovers.showSettingsForToken(position, rect);
}

// ---------------------------------------------------------------- token field delegate

QString MCConvertStageWatermarkTextViewController::tokenFieldDisplayStringForRepresentedObject(MCTokenField *,
                                                                                              const QVariant &object)
{
    const std::optional<MCWatermarkTextToken> token = tokenInObject(object);
    // A token shows its display name; plain text shows as itself.
    return token ? token->displayTokenName() : object.toString();
}

bool MCConvertStageWatermarkTextViewController::tokenFieldRepresentedObjectHasSettings(MCTokenField *,
                                                                                      const QVariant &object)
{
    const std::optional<MCWatermarkTextToken> token = tokenInObject(object);
    // A token offers settings only if it has some and its kind is one that
    // popoverControllerForKind serves.
    return token && token->hasSettings() && (isDateKind(token->kind()) || isFileNameKind(token->kind()) ||
                                             isCaseKind(token->kind()));
}

bool MCConvertStageWatermarkTextViewController::tokenFieldShowSettingsForRepresentedObject(MCTokenField *,
                                                                                          const QVariant &,
                                                                                          const QRectF &cellFrame)
{
    return m_popovers.showSettingsForTokenInFrame(cellFrame);
}

QVariantList MCConvertStageWatermarkTextViewController::tokenFieldShouldAddObjectsAtIndex(MCTokenField *,
                                                                                         const QVariantList &objects,
                                                                                         qint64)
{
    // Objects about to be added are merged the same way, so adjacent strings enter the field as
    // one.
    return MCWatermarkTokenJoinedObjects(objects);
}

bool MCConvertStageWatermarkTextViewController::tokenFieldWriteRepresentedObjectsToPasteboard(
    MCTokenField *field, const QVariantList &objects, QMimeData *pasteboard)
{
    // Writes two forms: the stored tokens under the token family, and plain text made of the
    // display strings.
    MCTokenField::writeTokenPropertyList(pasteboard, MCWatermarkText::storedElements(objects), kMCWatermarkTokenFamily);
    QString text;
    for (const QVariant &object : objects)
        text += tokenFieldDisplayStringForRepresentedObject(field, object);
    pasteboard->setText(text);
    return true;
}

QVariantList MCConvertStageWatermarkTextViewController::tokenFieldReadFromPasteboard(MCTokenField *,
                                                                                    const QMimeData *pasteboard)
{
    // Stored tokens are read in preference. Otherwise the pasteboard's text comes in as one
    // string, and empty text adds nothing.
    const QVariantList stored = MCTokenField::readTokenPropertyList(pasteboard, kMCWatermarkTokenFamily);
    if (!stored.isEmpty())
        return MCWatermarkText::elementsFromStored(stored);
    const QString text = pasteboard->text();
    return text.isEmpty() ? QVariantList() : QVariantList{text};
}

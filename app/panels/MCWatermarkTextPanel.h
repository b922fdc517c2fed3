#pragma once

// The editor of the Watermark Text stage: the text, typed and mixed with tokens (capture date,
// pixel size, camera, file name …) in a token field whose tokens open a settings popover; the
// font (family, typeface, a fixed size or a size relative to the photo), colour and alignment;
// then the folding groups position (anchor, offsets, rotation), outline, shadow, tile and
// opacity. Plain values are bound through the binder; the panel's own logic is the token
// field, the font pop-ups and the size rows.
#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStageViewController.h"
#include "app/panels/MCTokenPopovers.h"
#include "app/panels/MCWatermarkPanelSupport.h"
#include "app/stages/MCConvertWatermarkText.h"
#include "app/uikit/MCPopover.h"
#include "app/uikit/MCTokenField.h"

#include <QPointer>


class QComboBox;

// The clipboard family of watermark tokens.
extern const QString kMCWatermarkTokenFamily; // "Watermark"

// The settings a new token of `kind` starts with: the date formats 2 and 0 for the dates
// (1, 2), case 0 for the text kinds (6 to 12, 15 to 21), case 0 and no trimming for the file
// names (13, 14), none for the pixel size and resolution (3, 4, 5).
QVariantMap MCWatermarkTokenInsertionSettings(quint64 kind);
// The field's objects normalised: consecutive strings joined, empty strings dropped.
QVariantList MCWatermarkTokenJoinedObjects(const QVariantList &objects);

class MCConvertStageWatermarkTextViewController : public MCConvertStagePanel<MCConvertWatermarkText>,
                                                  public MCDarkTokenFieldDelegate
{
    Q_OBJECT
public:
    explicit MCConvertStageWatermarkTextViewController(std::shared_ptr<MCConvertWatermarkText> stage);
    ~MCConvertStageWatermarkTextViewController() override;

    double preferredHeight() override;
    void layoutControls() override;

    // ---- tokens
    MCTokenField *tokenField() const { return m_tokenField; }
    QComboBox *insertTokenPopup() const { return m_insertTokenPopup; }
    // A new token of the kind with its first settings, inserted at the caret.
    void insertTokenOfKind(quint64 kind);
    // Inserts the token at the caret (replacing the selection), puts the caret after it and,
    // for a date, opens its settings at once.
    void insertToken(const MCWatermarkTextToken &token);
    // Opens the settings of the token at the document position beside `rect` (field
    // coordinates); while a popover is open it only closes that one.
    void showSettingsForTokenIfNeed(int position, const QRectF &rect);
    void updateTokenField();
    void storeTokens();
    // The open token popover, if any.
    MCTokenPopoverController *openPopoverController() const;
    MCWatermarkTextTokenDateFormatPopover *dateFormatPopover() const { return m_dateFormatPopover; }
    MCWatermarkTextTokenChangeCasePopover *changeCasePopover() const { return m_changeCasePopover; }
    MCWatermarkTextTokenFilenamePopover *filenamePopover() const { return m_filenamePopover; }

    // ---- font
    QComboBox *fontFamilyPopup() const { return m_fontFamilyPopup; }
    QComboBox *fontTypefacePopup() const { return m_fontTypefacePopup; }
    // The typefaces of the stage's family; the stage's selected, else the first (the stage is
    // not written).
    void updateFontTypefaceControl();
    // The user chose a family: it becomes the stage's, with the family's own typeface ("").
    void fontFamilyPopupDidChange(int index);
    void fontTypefaceDidChange(int index);
    // Shows the fixed or the relative size row by the stage's size method.
    void updateTextSizeControls();
    QWidget *textFixedFontSizeView() const { return m_fixedSizeView; }
    QWidget *textRelativeFontSizeView() const { return m_relativeSizeView; }

    MCDisclosureStack *stack() const { return m_stack.get(); }
    MCPositionControl *positionControl() const { return m_positionControl; }
    MCRotationControl *rotationControl() const { return m_rotation.knob; }
    MCRotationControl *shadowRotationControl() const { return m_shadowRotation.knob; }

    // MCDarkTokenFieldDelegate
    QString tokenFieldDisplayStringForRepresentedObject(MCTokenField *field, const QVariant &object) override;
    bool tokenFieldRepresentedObjectHasSettings(MCTokenField *field, const QVariant &object) override;
    bool tokenFieldShowSettingsForRepresentedObject(MCTokenField *field, const QVariant &object,
                                                   const QRectF &cellFrame) override;
    QVariantList tokenFieldShouldAddObjectsAtIndex(MCTokenField *field, const QVariantList &objects,
                                                   qint64 index) override;
    bool tokenFieldWriteRepresentedObjectsToPasteboard(MCTokenField *field, const QVariantList &objects,
                                                       QMimeData *pasteboard) override;
    QVariantList tokenFieldReadFromPasteboard(MCTokenField *field, const QMimeData *pasteboard) override;

protected:
    void buildView(MCStagePanelForm &form) override;
    void viewControllerDidLoad() override;

private:
    void observeStage();
    void stageDidChange(const QString &key);
    MCTokenPopoverController *popoverControllerForKind(quint64 kind);
    void fillFontFamilyPopup();
    void selectFontFamily(const QString &family);

    std::unique_ptr<MCDisclosureStack> m_stack;
    QPointer<MCTokenField> m_tokenField;
    QPointer<QComboBox> m_insertTokenPopup;
    QPointer<QComboBox> m_fontFamilyPopup;
    QPointer<QComboBox> m_fontTypefacePopup;
    QPointer<QWidget> m_fixedSizeView;
    QPointer<QWidget> m_relativeSizeView;
    QPointer<MCPositionControl> m_positionControl;
    MCAngleRow m_rotation;
    MCAngleRow m_shadowRotation;
    MCWatermarkTextTokenDateFormatPopover *m_dateFormatPopover = nullptr;
    MCWatermarkTextTokenChangeCasePopover *m_changeCasePopover = nullptr;
    MCWatermarkTextTokenFilenamePopover *m_filenamePopover = nullptr;
    MCTokenFieldPopovers m_popovers;
    bool m_skipsUpdate = false;
    bool m_storingTokens = false;
    std::vector<MCObservation> m_observations;
    MCObservation m_boundsToGlyphsObservation;
};

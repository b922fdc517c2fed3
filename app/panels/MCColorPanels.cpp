/*
 * Keeps two kinds of panel controls in step with their stages: a profile pop-up filled from a
 * colour-profile stage's list with the stage's profile selected, and a colour well that mirrors a
 * colour-alpha stage's red, green and blue. Each object observes its stage's keys and refreshes
 * its widget on a change, and user edits go back through the stage's setters. A flag set around
 * each programmatic write stops the notification or signal it causes from echoing back. Both
 * update methods do nothing until build has created the widget. The two Build…Rows functions add
 * these widgets and the remaining rows to a panel form.
 */
#include "app/panels/MCColorPanels.h"

#include "app/panels/MCStagePanelForm.h"
#include "app/panels/MCStagePanelLayouts.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCTextFieldCell.h"

#include <QComboBox>

#include <stdexcept>

// ---------------------------------------------------------------- colour profiles

MCColorProfilePopup::MCColorProfilePopup(std::shared_ptr<MCColorProfileStage> stage, QObject *parent)
    : QObject(parent)
    , m_stage(std::move(stage))
{
    // A null stage is refused up front because every method uses m_stage without checking it.
    if (!m_stage)
        throw std::invalid_argument("*** MCColorProfilePopup: stage must not be nil");
    // The same answer to either key, whatever the change: the list or the choice may be new.
    m_observations = m_stage->observeKeys({MCColorProfileStage::kColorProfileURLKey,
                                           MCColorProfileStage::kColorProfileNameKey},
                                          [this](MCObservable &, const QString &, const MCKeyValueChange &) {
                                              // While colorProfileDidChange writes the pick into
                                              // the stage, this observer is skipped, and that
                                              // method rebuilds once itself afterwards.
                                              if (!m_skipsUpdate)
                                                  updateColorProfilePopup();
                                          });
}

// Creates the pop-up under parent, keeps a guarded pointer to it, and fills it at once so it shows
// the stage's state before any notification arrives.
QComboBox *MCColorProfilePopup::build(QWidget *parent)
{
    auto *popup = new MCDarkPopupCell(parent);
    popup->setControlSize(MCControlSize::Small);
    popup->setObjectName(QStringLiteral("colorProfilePopup"));
    // Shown while the list is empty.
    popup->setPlaceholderText(tr("No Profile Installed"));
    m_popup = popup;
    // activated is emitted only for a user's choice, not for the setCurrentIndex done in
    // updateColorProfilePopup.
    connect(popup, &QComboBox::activated, this, &MCColorProfilePopup::colorProfileDidChange);
    updateColorProfilePopup();
    return popup;
}

void MCColorProfilePopup::updateColorProfilePopup()
{
    // Before the view is loaded there is no pop-up to fill.
    if (!m_popup)
        return;
    // One entry per stage index, pairing the profile name with its URL.
    QList<MCColorProfileMenuItem> entries;
    const quint64 count = m_stage->numberOfProfiles();
    for (quint64 i = 0; i < count; ++i)
        entries.append({m_stage->profileNameAtIndex(i), m_stage->profileURLAtIndex(i)});
    // The menu items are derived from the raw entries, and the selection is then looked up among
    // these items, not among the entries.
    const QList<MCColorProfileMenuItem> items = MCColorProfileMenuItems(entries);
    // Signals stay blocked while the pop-up is cleared and refilled, so the intermediate index
    // changes reach no slot.
    const QSignalBlocker blocker(m_popup);
    m_popup->clear();
    for (const MCColorProfileMenuItem &item : items)
        m_popup->addItem(item.title, item.url);
    m_popup->setCurrentIndex(int(MCColorProfileMenuSelection(items, m_stage->colorProfileURL())));
}

void MCColorProfilePopup::colorProfileDidChange()
{
    // There is nothing to write without a pop-up or with no selected item (index -1, as when the
    // list is empty and the placeholder shows).
    if (!m_popup || m_popup->currentIndex() < 0)
        return;
    // Mutes the key observer for the duration of the write.
    m_skipsUpdate = true;
    m_stage->setColorProfileURL(m_popup->currentData().toString());
    m_skipsUpdate = false;
    // A single rebuild after the write, so the list and the selection show what the stage kept.
    updateColorProfilePopup();
}

void MCBuildColorProfileRows(MCStagePanelForm &form, MCColorProfilePopup &profiles, bool hasIntent)
{
    // Row labels are translated in the MCColorProfilePanel context, not in a class context.
    const auto tr = [](const char *text) { return QCoreApplication::translate("MCColorProfilePanel", text); };
    form.addRow(tr("Profile:"), profiles.build(form.view()));
    // Stages without a rendering intent get only the profile row.
    if (!hasIntent)
        return;
    // Each intent item pairs a title with a qint64 value from 0 to 4 for kRenderingIntentKey.
    form.addPopupRow(tr("Intent:"), MCColorProfileStage::kRenderingIntentKey,
                     {{tr("Default"), qint64(0)},
                      {tr("Absolute Colorimetric"), qint64(1)},
                      {tr("Relative Colorimetric"), qint64(2)},
                      {tr("Perceptual"), qint64(3)},
                      {tr("Saturation"), qint64(4)}})
        ->setObjectName(QStringLiteral("renderingIntentPopup"));
    form.addCheckBox(tr("Black Point Compensation"), MCColorProfileStage::kBlackPointCompensationKey)
        ->setObjectName(QStringLiteral("blackPointCompensationCheckbox"));
}

// ---------------------------------------------------------------- colour to alpha, alpha to colour

MCAlphaColorWell::MCAlphaColorWell(std::shared_ptr<MCAlphaColorStage> stage, QObject *parent)
    : QObject(parent)
    , m_stage(std::move(stage))
{
    // A null stage is refused because the observer and the update methods use it unchecked.
    if (!m_stage)
        throw std::invalid_argument("*** MCAlphaColorWell: stage must not be nil");
    // Any component change refreshes the well. This path has no skip flag, so each of the three
    // setters in colorDidChange also causes a refresh.
    m_observations = m_stage->observeKeys(
        {MCAlphaColorStage::kRedKey, MCAlphaColorStage::kGreenKey, MCAlphaColorStage::kBlueKey},
        [this](MCObservable &, const QString &, const MCKeyValueChange &) { updateColorWell(); });
}

MCDarkColorWell *MCAlphaColorWell::build(QWidget *parent)
{
    m_well = new MCDarkColorWell(parent);
    m_well->setObjectName(QStringLiteral("colorWell"));
    // The well is fixed at its size hint.
    m_well->setFixedSize(m_well->sizeHint());
    connect(m_well, &MCDarkColorWell::colorChanged, this, &MCAlphaColorWell::colorDidChange);
    updateColorWell();
    return m_well;
}

void MCAlphaColorWell::updateColorWell()
{
    if (!m_well)
        return;
    const std::optional<QColor> color = m_stage->color();
    // A stage with no colour to show leaves the well as it is.
    if (!color)
        return;
    // Makes colorDidChange ignore any colorChanged the well emits for this programmatic set.
    m_skipsUpdate = true;
    m_well->setColor(*color);
    m_skipsUpdate = false;
}

void MCAlphaColorWell::colorDidChange()
{
    // Ignores the well's echo of its own setColor calls, and any call made after the well is gone.
    if (m_skipsUpdate || !m_well)
        return;
    // The picked colour is converted first, and when the conversion gives no colour nothing is
    // written.
    const std::optional<QColor> color = MCOpaqueDeviceRGBColor(m_well->color());
    if (!color)
        return;
    // The components are written one at a time, so the stage sends three notifications.
    m_stage->setRed(color->redF());
    m_stage->setGreen(color->greenF());
    m_stage->setBlue(color->blueF());
    // The well keeps the pick, opaque.
    m_skipsUpdate = true;
    m_well->setColor(*color);
    m_skipsUpdate = false;
}

void MCBuildAlphaColorRows(MCStagePanelForm &form, MCAlphaColorWell &well, MCSliderPanelRows &rows)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("MCAlphaColorPanel", text); };
    form.addRow(tr("Color:"), well.build(form.view()), false);
    // The rows are listed in the order red, green, blue.
    rows.build(form, {{tr("Red"), MCAlphaColorStage::kRedKey},
                      {tr("Green"), MCAlphaColorStage::kGreenKey},
                      {tr("Blue"), MCAlphaColorStage::kBlueKey}});
}

/*
 * Tests a preset pop-up controller against a fake screen that holds one integer setting and a
 * name-sorted list of presets, plus the name dialog the controller opens. Each test builds a
 * Screen with screenWith, attaches an MCPresetPopupController to a QComboBox, then drives it
 * either by emitting activated directly or by choosing entries through the list with
 * presettest::chooseEntry. The pop-up is read back through entries(). Screen logs every
 * data-source callback that changes data in calls, so tests can check which index the controller
 * passed. Name dialogs are answered by a zero-delay timer that answerNameDialog sets before the
 * command is chosen. Alerts are answered by an MCScopedAlertResponder that returns a chosen
 * button.
 */
#include "app/dialogs/MCChooseNameDialog.h"
#include "app/dialogs/MCPresetPopupController.h"
#include "halvard/ui/MCPromptLayer.h"
#include "tests/app/dialogs/PresetPopupTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A preset whose whole content is one integer. It matches the screen when value equals
// Screen::settings. copyPreset returns a new object, so presets restored from the factory list are
// separate from the factory entries.
struct ValuePreset : MCPreset {
    ValuePreset(QString n, int v) : presetName(std::move(n)), value(v) {}
    QString name() const override { return presetName; }
    void setName(const QString &name) override { presetName = name; }
    QVariantMap dictionaryRepresentation() const override { return {{"Name", presetName}, {"Value", value}}; }
    MCPresetRef copyPreset() const override { return std::make_shared<ValuePreset>(*this); }
    QString presetName;
    int value;
};

// The static_cast relies on every preset in these tests being a ValuePreset. screenWith, the
// factory lists and createPresetForController are the only places presets are made here, and each
// makes a ValuePreset.
int valueOf(const MCPresetRef &preset) { return static_cast<const ValuePreset &>(*preset).value; }

// The screen's side: one integer setting and a sorted list of presets.
struct Screen : MCPresetControllerDataSource {
    // The screen's one setting. A preset is "equal" when its value matches: settings 5 against
    // Web's 1 shows "Web (Edited)".
    int settings = 0;
    QList<MCPresetRef> presets;
    QList<MCPresetRef> factory;
    // Calls that apply or change presets, in order, such as "replace 0 A". Tests compare these to
    // check the indexes the controller used.
    QStringList calls;

    // stable_sort keeps presets with equal names in their existing order. So after Beta is renamed
    // to Alpha, the old Alpha stays first. Indexes change after each sort, so the controller must
    // look up its preset again.
    void sort()
    {
        std::stable_sort(presets.begin(), presets.end(),
                         [](const MCPresetRef &a, const MCPresetRef &b) { return a->name() < b->name(); });
    }
    // The controller's indexes refer to positions in this list, and replace and delete receive
    // those same positions.
    QList<MCPresetRef> presetsForController(MCPresetPopupController *) override { return presets; }
    bool presetControllerIsSettingsEqualToPreset(MCPresetPopupController *, const MCPresetRef &p) override
    {
        return valueOf(p) == settings;
    }
    void presetControllerApplyPreset(MCPresetPopupController *, const MCPresetRef &p) override
    {
        calls << "apply " + p->name();
        settings = valueOf(p);
    }
    // Replaces the whole list with fresh copies of factory, sorted, so later edits never touch the
    // factory presets.
    void restoreDefaultPresetsForController(MCPresetPopupController *) override
    {
        calls << "restore";
        presets.clear();
        for (const MCPresetRef &p : factory)
            presets.append(p->copyPreset());
        sort();
    }
    // Only builds the preset from the current settings. It joins the list only when
    // presetControllerAddPreset is called.
    MCPresetRef createPresetForController(MCPresetPopupController *, const QString &name) override
    {
        return std::make_shared<ValuePreset>(name, settings);
    }
    // Because of the sort, the new preset ends up at its sorted position, not at the end.
    void presetControllerAddPreset(MCPresetPopupController *, const MCPresetRef &p) override
    {
        calls << "add " + p->name();
        presets.append(p);
        sort();
    }
    // The replaced preset can move after sorting: "replace 1 Aardvark" leaves it at index 0.
    void presetControllerReplacePresetAtIndex(MCPresetPopupController *, qint64 i, const MCPresetRef &p) override
    {
        calls << QStringLiteral("replace %1 %2").arg(i).arg(p->name());
        presets[i] = p;
        sort();
    }
    // No sort here, since removing an element keeps the remaining order.
    void presetControllerDeletePresetAtIndex(MCPresetPopupController *, qint64 i) override
    {
        calls << QStringLiteral("delete %1").arg(i);
        presets.removeAt(i);
    }
};

// The list is sorted before the controller sees it: {Web, Print} becomes Print, Web, so Print is
// index 0.
Screen screenWith(std::initializer_list<std::pair<const char *, int>> list, int settings)
{
    Screen screen;
    for (const auto &[name, value] : list)
        screen.presets.append(std::make_shared<ValuePreset>(QString::fromUtf8(name), value));
    screen.sort();
    screen.settings = settings;
    return screen;
}

// The pop-up as the user sees it: titles, "-" for separators, "(off)" after disabled entries,
// "*" before the selected one.
QStringList entries(const QComboBox &popup)
{
    QStringList out;
    // Enabled state can be read only from a QStandardItemModel. With any other model, no "(off)"
    // marks appear.
    auto *model = qobject_cast<QStandardItemModel *>(popup.model());
    for (int i = 0; i < popup.count(); ++i) {
        // Separators are recognised by the "separator" value that QComboBox::insertSeparator
        // stores in Qt::AccessibleDescriptionRole.
        QString text = popup.itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator"
                           ? QStringLiteral("-")
                           : popup.itemText(i);
        // The "*" is added before " (off)", so a selected disabled entry would read "*Title
        // (off)".
        if (i == popup.currentIndex())
            text.prepend('*');
        if (model && text != "-" && !model->item(i)->isEnabled())
            text += " (off)";
        out << text;
    }
    return out;
}

// Returns -1 when no entry has that title.
int entryTitled(const QComboBox &popup, const QString &title) { return popup.findText(title); }

// Returns names in storage order, which is sorted order after every add, replace or restore.
QStringList presetNamesOf(const Screen &screen)
{
    QStringList names;
    for (const MCPresetRef &preset : screen.presets)
        names << preset->name();
    return names;
}

using presettest::answerNameDialog;
using presettest::NameDialogScript;

} // namespace

TEST(MCPresetPopupController, StatesFollowTheSettings)
{
    // Settings 7 match neither preset, so "Custom" is selected and Delete and Rename are disabled.
    Screen screen = screenWith({{"Web", 1}, {"Print", 2}}, 7);
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);
    EXPECT_EQ(entries(popup), QStringList({"*Custom", "-", "Print", "Web", "-", "Save as New Preset…",
                                           "Delete Current Preset… (off)", "Rename Current Preset… (off)",
                                           "Restore Default Presets…"}));

    // Choosing a preset applies it and selects its own entry.
    popup.activated(entryTitled(popup, "Web"));
    // Web sits at index 1 of the sorted list (Print, Web). Once a preset is selected, the Custom
    // entry and its separator are gone.
    EXPECT_EQ(screen.settings, 1);
    EXPECT_EQ(controller.currentPresetIndex(), 1);
    EXPECT_EQ(entries(popup), QStringList({"Print", "*Web", "-", "Save as New Preset…", "Delete Current Preset…",
                                           "Rename Current Preset…", "Restore Default Presets…"}));

    // A change of the settings: edited, with the save command; changed back: plain again.
    screen.settings = 5;
    // The controller is told about the change only through updatePopup. Settings 5 no longer match
    // Web's 1, so the edited entry and "Save Current Preset" appear.
    controller.updatePopup();
    EXPECT_EQ(entries(popup), QStringList({"*Web (Edited)", "-", "Print", "Web", "-", "Save Current Preset",
                                           "Save as New Preset…", "Delete Current Preset… (off)",
                                           "Rename Current Preset… (off)", "Restore Default Presets…"}));
    screen.settings = 1;
    // Settings back at 1 match Web again, so the plain title returns.
    controller.updatePopup();
    EXPECT_EQ(popup.currentText(), "Web");

    // A screen whose settings match a preset starts on it.
    Screen matching = screenWith({{"Web", 1}, {"Print", 2}}, 2);
    QComboBox other;
    // Settings 2 match Print, which sorts to index 0.
    MCPresetPopupController second(&other, &matching);
    EXPECT_EQ(other.currentText(), "Print");
    EXPECT_EQ(second.currentPresetIndex(), 0);
}

TEST(MCPresetPopupController, APresetsNameIsShownAsTyped)
{
    // The pop-up's list shows its entries' texts as they are: a name with "&" is not escaped
    // (which would show "&&"), alone or with " (Edited)".
    Screen screen = screenWith({{"Sea & Sand", 1}, {"&Print", 2}}, 1);
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);
    // "&Print" sorts before "Sea & Sand" because '&' comes before 'S'. No Custom entry leads the
    // list since a preset is selected.
    EXPECT_EQ(entries(popup).mid(0, 2), QStringList({"&Print", "*Sea & Sand"}));
    screen.settings = 5;
    controller.updatePopup();
    EXPECT_EQ(popup.currentText(), "Sea & Sand (Edited)");
}

TEST(MCPresetPopupController, ChoosingCustomOrTheEditedEntryChangesNothing)
{
    Screen screen = screenWith({{"Web", 1}}, 7);
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);
    // Nothing is applied, and there is still no current preset.
    popup.activated(entryTitled(popup, "Custom"));
    EXPECT_EQ(screen.settings, 7);
    EXPECT_EQ(controller.currentPreset(), nullptr);

    popup.activated(entryTitled(popup, "Web"));
    screen.settings = 9;
    controller.updatePopup();
    // Choosing the edited entry must not apply Web's value 1 again, so calls holds only the first
    // apply.
    popup.activated(entryTitled(popup, "Web (Edited)"));
    EXPECT_EQ(screen.settings, 9);
    EXPECT_EQ(screen.calls, QStringList({"apply Web"}));
    EXPECT_EQ(popup.currentText(), "Web (Edited)");
}

TEST(MCPresetPopupController, SaveCurrentPresetReplacesItAndFindsItAgain)
{
    Screen screen = screenWith({{"A", 1}, {"B", 2}}, 1);
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);
    screen.settings = 3;
    controller.updatePopup();
    // Settings 3 edit A. Saving replaces index 0 under A's own name, with the new value.
    popup.activated(entryTitled(popup, "Save Current Preset"));
    EXPECT_EQ(screen.calls, QStringList({"replace 0 A"}));
    EXPECT_EQ(valueOf(screen.presets[0]), 3);
    EXPECT_EQ(popup.currentText(), "A");
    // After the replace the controller finds A again, and it now matches settings 3.
    EXPECT_FALSE(controller.isEdited());
}

TEST(MCPresetPopupController, ProposedNamesCountOnFromTwo)
{
    const struct {
        QStringList used;
        QString proposed;
    } cases[] = {
        {{}, "My Preset"},
        {{"Other"}, "My Preset"},
        {{"My Preset"}, "My Preset 2"},
        {{"My Preset", "My Preset 2"}, "My Preset 3"},
        {{"My Preset 2"}, "My Preset"},
    };
    // Numbering starts at 2 and takes the first unused name. "My Preset 2" alone does not stop the
    // plain name from being offered.
    for (const auto &c : cases)
        EXPECT_EQ(MCPresetPopupController::proposedName("My Preset", c.used), c.proposed) << c.used.join(",").toStdString();
}

TEST(MCPresetPopupController, SaveAsNewRunsTheNameDialog)
{
    Screen screen = screenWith({{"My Preset", 1}, {"My Preset 2", 2}}, 5);
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);

    NameDialogScript cancelled;
    // The answer is set before the command is chosen, because its timer fires while the command's
    // dialog is shown.
    answerNameDialog(cancelled, "Nope", false);
    popup.activated(entryTitled(popup, "Save as New Preset…"));
    EXPECT_TRUE(cancelled.found);
    // "My Preset" and "My Preset 2" are taken, so 3 is proposed.
    EXPECT_EQ(cancelled.shownName, "My Preset 3");
    EXPECT_FALSE(cancelled.warningShown);
    EXPECT_EQ(screen.presets.size(), 2);
    EXPECT_EQ(popup.currentText(), "Custom");

    // A used name warns but is accepted.
    NameDialogScript taken;
    // A duplicate is allowed. The stable sort places the new "My Preset" after the old one, and
    // the test finds it through value 5 rather than by name.
    answerNameDialog(taken, "My Preset", true);
    popup.activated(entryTitled(popup, "Save as New Preset…"));
    EXPECT_TRUE(taken.warningAfterTyping);
    ASSERT_EQ(screen.presets.size(), 3);
    EXPECT_EQ(screen.calls.last(), "add My Preset");
    EXPECT_EQ(valueOf(screen.presets[controller.currentPresetIndex()]), 5);
    // The selected entry carries the controller's preset index under kPresetIndexRole.
    EXPECT_EQ(popup.currentIndex(), popup.findData(controller.currentPresetIndex(),
                                                   MCPresetPopupController::kPresetIndexRole));
}

TEST(MCPresetPopupController, RenameWarnsOnlyForAnotherPresetsName)
{
    Screen screen = screenWith({{"Alpha", 1}, {"Beta", 2}}, 2);
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);
    ASSERT_EQ(popup.currentText(), "Beta");

    NameDialogScript own;
    // Keeping the preset's own name is not a clash, so no warning appears before or after typing.
    answerNameDialog(own, "Beta", true);
    popup.activated(entryTitled(popup, "Rename Current Preset…"));
    EXPECT_EQ(own.shownName, "Beta");
    EXPECT_FALSE(own.warningShown);
    EXPECT_FALSE(own.warningAfterTyping);

    NameDialogScript other;
    // Renaming Beta (index 1) to Alpha warns but goes ahead. Both presets are then named Alpha,
    // and value 2 tells which is current.
    answerNameDialog(other, "Alpha", true);
    popup.activated(entryTitled(popup, "Rename Current Preset…"));
    EXPECT_TRUE(other.warningAfterTyping);
    EXPECT_EQ(screen.calls.last(), "replace 1 Alpha");
    EXPECT_EQ(screen.presets[0]->name(), "Alpha");
    EXPECT_EQ(screen.presets[1]->name(), "Alpha");
    EXPECT_EQ(valueOf(screen.presets[controller.currentPresetIndex()]), 2);
    EXPECT_EQ(popup.currentIndex(), popup.findData(controller.currentPresetIndex(),
                                                   MCPresetPopupController::kPresetIndexRole));
}

TEST(MCPresetPopupController, DeleteAndRestoreAskFirst)
{
    Screen screen = screenWith({{"A", 1}, {"B", 2}}, 2);
    // Factory has value 2, equal to the settings, so it will be selected after a restore.
    screen.factory = {std::make_shared<ValuePreset>("Factory", 2), std::make_shared<ValuePreset>("Z", 9)};
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);

    QList<MCAlertRequest> asked;
    // The second button is Cancel, so the first Delete and Restore change nothing.
    int answer = MCAlertSecondButtonReturn;
    MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
        asked << request;
        return MCAlertAnswer{answer, false};
    });

    popup.activated(entryTitled(popup, "Delete Current Preset…"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].messageText, "Do you want to delete the preset “B”? ");
    EXPECT_EQ(asked[0].informativeText, "You cannot undo this operation.");
    EXPECT_EQ(asked[0].buttonTitles, QStringList({"Delete", "Cancel"}));
    EXPECT_EQ(screen.presets.size(), 2); // cancelled
    EXPECT_EQ(popup.currentText(), "B");

    answer = MCAlertFirstButtonReturn;
    popup.activated(entryTitled(popup, "Delete Current Preset…"));
    // B was index 1 in (A, B).
    EXPECT_EQ(screen.calls.last(), "delete 1");
    EXPECT_EQ(controller.currentPreset(), nullptr);
    EXPECT_EQ(popup.currentText(), "Custom");

    answer = MCAlertSecondButtonReturn;
    popup.activated(entryTitled(popup, "Restore Default Presets…"));
    EXPECT_EQ(asked.last().messageText, "Are you sure you want to restore to initial presets? ");
    EXPECT_EQ(asked.last().informativeText, "You cannot undo this operation.");
    EXPECT_EQ(asked.last().buttonTitles, QStringList({"Restore", "Cancel"}));
    // Only A is left after the delete, and the cancelled restore keeps it that way.
    EXPECT_EQ(screen.presets.size(), 1);

    // Restored: the factory preset equal to the settings is selected at once.
    answer = MCAlertFirstButtonReturn;
    popup.activated(entryTitled(popup, "Restore Default Presets…"));
    EXPECT_EQ(screen.presets.size(), 2);
    EXPECT_EQ(popup.currentText(), "Factory");
    // Restored list is Factory, Z. Factory matches settings 2 at index 0.
    EXPECT_EQ(controller.currentPresetIndex(), 0);
}

TEST(MCPresetPopupController, CommandsChosenInTheListActOnTheShownPresetAndNeverShowThemselves)
{
    // Chosen through the list, a command is the combo box's current entry when it is reported.
    // The command still acts on the preset shown, and the pop-up goes on showing that preset
    // while the command's dialog or alert is open, and after it.
    Screen screen = screenWith({{"Alpha", 1}, {"Beta", 2}}, 2);
    QComboBox popup;
    MCPresetPopupController controller(&popup, &screen);
    ASSERT_EQ(popup.currentText(), "Beta");

    QStringList shownDuringAlerts;
    int answer = MCAlertSecondButtonReturn;
    MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
        shownDuringAlerts << popup.currentText() + ": " + request.messageText;
        return MCAlertAnswer{answer, false};
    });

    // Cancelled commands change nothing and leave the preset shown.
    for (const QString command : {"Save as New Preset…", "Rename Current Preset…"}) {
        SCOPED_TRACE(command.toStdString());
        presettest::NameDialogScript cancelled;
        presettest::answerNameDialog(cancelled, "Nope", false, &popup);
        ASSERT_TRUE(presettest::chooseEntry(popup, command));
        EXPECT_TRUE(cancelled.found);
        EXPECT_EQ(cancelled.popupTitle, "Beta");
        EXPECT_EQ(popup.currentText(), "Beta");
    }
    for (const QString command : {"Delete Current Preset…", "Restore Default Presets…"})
        ASSERT_TRUE(presettest::chooseEntry(popup, command));
    EXPECT_EQ(shownDuringAlerts, QStringList({"Beta: Do you want to delete the preset “Beta”? ",
                                              "Beta: Are you sure you want to restore to initial presets? "}));
    // Every command so far was cancelled, so no callback ran.
    EXPECT_TRUE(screen.calls.isEmpty());
    EXPECT_EQ(popup.currentText(), "Beta");

    // Rename: the dialog starts with the preset's name; the preset takes the new one, moves to
    // its sorted place and stays current.
    presettest::NameDialogScript renamed;
    presettest::answerNameDialog(renamed, "Aardvark", true, &popup);
    ASSERT_TRUE(presettest::chooseEntry(popup, "Rename Current Preset…"));
    EXPECT_EQ(renamed.shownName, "Beta");
    EXPECT_EQ(renamed.popupTitle, "Beta");
    // Beta was index 1. After sorting, Aardvark moves to index 0 and stays current.
    EXPECT_EQ(screen.calls, QStringList({"replace 1 Aardvark"}));
    EXPECT_EQ(presetNamesOf(screen), QStringList({"Aardvark", "Alpha"}));
    EXPECT_EQ(controller.currentPresetIndex(), 0);
    EXPECT_EQ(controller.currentPreset()->name(), "Aardvark");
    EXPECT_EQ(popup.currentText(), "Aardvark");

    // Delete, answered Delete: the preset shown goes, and "Custom" is shown.
    answer = MCAlertFirstButtonReturn;
    shownDuringAlerts.clear();
    ASSERT_TRUE(presettest::chooseEntry(popup, "Delete Current Preset…"));
    EXPECT_EQ(shownDuringAlerts, QStringList({"Aardvark: Do you want to delete the preset “Aardvark”? "}));
    EXPECT_EQ(presetNamesOf(screen), QStringList({"Alpha"}));
    EXPECT_EQ(controller.currentPreset(), nullptr);
    EXPECT_EQ(popup.currentText(), "Custom");

    // Save as New from "Custom" and from the edited state: the state entry stays shown while
    // the dialog is open.
    presettest::NameDialogScript fromCustom;
    presettest::answerNameDialog(fromCustom, "Nope", false, &popup);
    ASSERT_TRUE(presettest::chooseEntry(popup, "Save as New Preset…"));
    EXPECT_EQ(fromCustom.popupTitle, "Custom");
    // Selecting Alpha (value 1) and then setting 4 gives the edited state.
    popup.activated(entryTitled(popup, "Alpha"));
    screen.settings = 4;
    controller.updatePopup();
    presettest::NameDialogScript fromEdited;
    presettest::answerNameDialog(fromEdited, "Four", true, &popup);
    ASSERT_TRUE(presettest::chooseEntry(popup, "Save as New Preset…"));
    EXPECT_EQ(fromEdited.popupTitle, "Alpha (Edited)");
    // Saved with value 4, the new preset "Four" matches the settings and is shown.
    EXPECT_EQ(popup.currentText(), "Four");
}

TEST(MCChooseNameDialog, WarningShowsExactlyForUsedNames)
{
    MCChooseNameDialog dialog;
    dialog.setUsedNames({"Web", "Print"});
    // "Web" is in the used list, so the warning is shown at once.
    dialog.setName("Web");
    ASSERT_NE(dialog.window(), nullptr);
    EXPECT_EQ(dialog.nameField()->text(), "Web");
    EXPECT_FALSE(dialog.warningView()->isHidden());
    dialog.nameField()->setText("Web 2");
    EXPECT_EQ(dialog.name(), "Web 2");
    // "Web 2" is not used, so the warning hides as soon as the text changes.
    EXPECT_TRUE(dialog.warningView()->isHidden());
    dialog.nameField()->setText("Print");
    EXPECT_FALSE(dialog.warningView()->isHidden());
    EXPECT_FALSE(dialog.nameField()->accessibleName().isEmpty());
}

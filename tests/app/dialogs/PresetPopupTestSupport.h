#pragma once

// What the preset pop-up tests of the screens share: choosing an entry of a pop-up as a user
// does (through its list), answering the name dialog that opens, and renaming and deleting the
// preset a screen shows.
#include "app/dialogs/MCPresetPopupController.h"
#include "halvard/ui/MCPromptLayer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace presettest {

// Chooses the entry titled `title` as a user does with the keyboard: opens the pop-up's list,
// moves to the entry and presses Return. The combo box makes the entry current before it
// reports the choice (activated), as it does for a click. The event loop then turns once (a
// dialog answerer the choice did not call for goes unused). False when there is no such entry.
inline bool chooseEntry(QComboBox &popup, const QString &title)
{
    const int entry = popup.findText(title);
    if (entry < 0)
        return false;
    popup.showPopup();
    QAbstractItemView *view = popup.view();
    view->setCurrentIndex(popup.model()->index(entry, popup.modelColumn(), popup.rootModelIndex()));
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();
    return true;
}

// What the next name dialog showed, and what the pop-up showed while it was open.
struct NameDialogScript {
    QString shownName;
    QString popupTitle;
    bool warningShown = false;
    bool warningAfterTyping = false;
    bool found = false;
};

// Answers the next name dialog: notes what it and `popup` (when given) show, types `name` and
// presses OK or Cancel.
inline void answerNameDialog(NameDialogScript &script, const QString &name, bool ok, QComboBox *popup = nullptr)
{
    QPointer<QComboBox> shown(popup);
    QTimer::singleShot(0, [&script, name, ok, shown] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != "MCChooseNameDialog")
                continue;
            script.found = true;
            if (shown)
                script.popupTitle = shown->currentText();
            auto *field = dialog->findChild<QLineEdit *>();
            script.shownName = field->text();
            const auto labels = dialog->findChildren<QLabel *>();
            auto warning = std::find_if(labels.begin(), labels.end(),
                                        [](QLabel *l) { return l->accessibleName() == "Name in use"; });
            script.warningShown = (*warning)->isVisibleTo(dialog);
            field->setText(name);
            script.warningAfterTyping = (*warning)->isVisibleTo(dialog);
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                if (button->text() == (ok ? "OK" : "Cancel"))
                    button->click();
        }
    });
}

// Renames the preset `popup` shows to `newName`, then deletes it, both chosen in the list as a
// user does. Checks that the name dialog starts with the preset's name, that the pop-up shows
// the preset (never the command) while the dialog or alert is open, that the renamed preset
// stays selected, and that `storedNames` (the names read back from the preset files) follows.
inline void renameAndDeleteTheShownPreset(QComboBox &popup, const QString &newName,
                                          const std::function<QStringList()> &storedNames)
{
    const QString oldName = popup.currentText();
    ASSERT_EQ(popup.currentData(MCPresetPopupController::kPresetTagRole).toInt(), MCPresetPopupController::PresetTag)
        << "no preset is selected";

    NameDialogScript rename;
    answerNameDialog(rename, newName, true, &popup);
    ASSERT_TRUE(chooseEntry(popup, "Rename Current Preset…"));
    EXPECT_TRUE(rename.found) << "no name dialog opened";
    EXPECT_EQ(rename.shownName, oldName);
    EXPECT_EQ(rename.popupTitle, oldName);
    EXPECT_EQ(popup.currentText(), newName);
    EXPECT_EQ(popup.currentData(MCPresetPopupController::kPresetTagRole).toInt(), MCPresetPopupController::PresetTag);
    QStringList stored = storedNames();
    EXPECT_TRUE(stored.contains(newName)) << stored.join(", ").toStdString();
    EXPECT_FALSE(stored.contains(oldName)) << stored.join(", ").toStdString();

    QStringList asked;
    {
        MCScopedAlertResponder answer([&](const MCAlertRequest &request) {
            asked << popup.currentText() + ": " + request.messageText;
            return MCAlertAnswer{MCAlertFirstButtonReturn, false};
        });
        ASSERT_TRUE(chooseEntry(popup, "Delete Current Preset…"));
    }
    EXPECT_EQ(asked, QStringList({newName + ": Do you want to delete the preset “" + newName + "”? "}));
    EXPECT_EQ(popup.currentText(), "Custom");
    stored = storedNames();
    EXPECT_FALSE(stored.contains(newName)) << stored.join(", ").toStdString();
}

} // namespace presettest

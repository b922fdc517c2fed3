/*
 * Tests MCAlert and MCPromptLayer: how an alert's button titles map to response codes, how a
 * suppressible alert stores its answer in MCUserDefaults, and how the prompt layer shows a real
 * dialog when no responder is set. MCScopedAlertResponder installs a scripted answer for its
 * lifetime, so most of these tests never show a window. The last two tests run real dialogs and
 * close them from a polling timer, which has to be started before the call that blocks.
 */
#include "halvard/ui/MCAlert.h"
#include "halvard/ui/MCPromptLayer.h"

#include "platform/core/MCUserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

TEST(MCAlert, ButtonsAnswerByPosition)
{
    // Each case pairs an alert with the titles it should end up with.
    struct Case { MCAlert alert; QStringList titles; };
    const Case cases[] = {
        {MCAlert::alertWithMessageText("m", "i", "OK"), {"OK"}},
        {MCAlert::alertWithMessageText("m", "i", "Replace", "Cancel"), {"Replace", "Cancel"}},
        {MCAlert::alertWithMessageText("m", "i", "Save", "", ""), {"Save"}}, // missing titles skipped
        {MCAlert::alertWithMessageText("m", "i", "A", "B", "C"), {"A", "B", "C"}},
        {MCAlert::alertWithMessageText("m", "i", "A", "B", "C", "D"), {"A", "B", "C", "D"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.alert.buttonTitles(), c.titles);
        for (int position = 0; position < c.titles.size(); ++position) {
            // Scripted to answer the button at this position, and to check that both texts reach
            // the request.
            MCScopedAlertResponder script([&](const MCAlertRequest &request) {
                EXPECT_EQ(request.messageText, "m");
                EXPECT_EQ(request.informativeText, "i");
                return MCAlertAnswer{MCAlertFirstButtonReturn + position, false};
            });
            MCAlert alert = c.alert;
            // The response is the first button's code plus the position.
            EXPECT_EQ(alert.runModal(), 1000 + position) << c.titles.join(",").toStdString();
        }
    }
}

TEST(MCAlert, TextsOnlyWhenGivenAndAnswersOutsideTheButtonsFallBackToTheFirst)
{
    MCAlert alert = MCAlert::alertWithMessageText("", "", "");
    EXPECT_TRUE(alert.buttonTitles().isEmpty());
    MCAlertRequest seen;
    MCScopedAlertResponder script([&](const MCAlertRequest &request) {
        seen = request;
        // Answers with a third button the alert lacks and reports the box as checked.
        return MCAlertAnswer{MCAlertThirdButtonReturn, true};
    });
    EXPECT_EQ(alert.runModal(), MCAlertFirstButtonReturn);
    EXPECT_EQ(seen.buttonTitles, QStringList{"OK"}); // an alert always has a button
    EXPECT_FALSE(seen.showsSuppressionButton);
    EXPECT_FALSE(alert.suppressionButtonChecked()); // no box, so nothing can be checked
}

TEST(MCAlert, SuppressibleAlertRemembersTheAnswerOnlyWhenAskedTo)
{
    // The defaults live in a file in a fresh temporary folder, so runs do not share remembered
    // answers.
    MCUserDefaults defaults(testsupport::makeTemporaryFolder() + "/defaults.plist");
    MCAlert alert = MCAlert::alertWithMessageText("Overwrite?", "", "Overwrite", "Skip");
    int asked = 0;
    bool check = false;
    MCScopedAlertResponder script([&](const MCAlertRequest &request) {
        ++asked;
        EXPECT_TRUE(request.showsSuppressionButton);
        EXPECT_EQ(request.suppressionButtonTitle, "Don't show again");
        // Always answers with the second button; check decides whether the suppression box counts
        // as checked.
        return MCAlertAnswer{MCAlertSecondButtonReturn, check};
    });
    EXPECT_EQ(alert.runSuppressible(defaults, "OverwriteWarning"), MCAlertSecondButtonReturn);
    EXPECT_EQ(asked, 1);
    // The box was unchecked, so nothing is stored and the next run asks again.
    EXPECT_FALSE(defaults.objectForKey("OverwriteWarning").isValid());

    check = true;
    // The box is checked, so this answer is stored under the key and the following run returns it
    // without asking.
    EXPECT_EQ(alert.runSuppressible(defaults, "OverwriteWarning"), MCAlertSecondButtonReturn);
    EXPECT_EQ(alert.runSuppressible(defaults, "OverwriteWarning"), MCAlertSecondButtonReturn);
    EXPECT_EQ(asked, 2); // the third time is answered from the defaults

    // A remembered answer this alert cannot give is ignored and the user is asked again.
    defaults.setInteger(1003, "OverwriteWarning");
    EXPECT_EQ(alert.runSuppressible(defaults, "OverwriteWarning"), MCAlertSecondButtonReturn);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(alert.showsSuppressionButton()); // the alert itself is left as it was
}

TEST(MCPromptLayer, ScopedResponderRestoresThePreviousOne)
{
    EXPECT_FALSE(MCPromptLayer::hasAlertResponder());
    {
        // The inner responder lives only in its block, and leaving that block restores the outer
        // one, whose 1001 runAlert then returns.
        MCScopedAlertResponder outer([](const MCAlertRequest &) { return MCAlertAnswer{1001, false}; });
        {
            MCScopedAlertResponder inner([](const MCAlertRequest &) { return MCAlertAnswer{1000, false}; });
        }
        MCAlertRequest request;
        request.buttonTitles = QStringList{"A", "B"};
        EXPECT_EQ(MCPromptLayer::runAlert(request).response, 1001);
    }
    EXPECT_FALSE(MCPromptLayer::hasAlertResponder());
}

// Without a responder the alert is a message box: its icon follows the style, and a box that
// ends without a click (the program ending under it) answers its Cancel button, never its
// first one.
TEST(MCPromptLayer, MessageBoxIconFollowsTheStyleAndAnUnansweredBoxCancels)
{
    struct Case {
        MCAlertStyle style;
        QMessageBox::Icon icon;
    };
    for (const Case &c : {Case{MCAlertStyleWarning, QMessageBox::Warning},
                          Case{MCAlertStyleInformational, QMessageBox::Information},
                          Case{MCAlertStyleCritical, QMessageBox::Critical}}) {
        MCAlertRequest request;
        request.messageText = QStringLiteral("Replace the photo?");
        request.buttonTitles = QStringList{"Replace", "Cancel"};
        request.alertStyle = c.style;
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        // runAlert blocks in the box's own event loop. The timer, started beforehand, finds the
        // visible box, records its icon and ends it with done(0), which clicks no button.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (box && box->isVisible()) {
                    shown = box->icon();
                    // Stopped before closing the box, so no later tick looks for it.
                    poll.stop();
                    box->done(0);
                    return;
                }
            }
        });
        poll.start();
        // Ending without a click gives the Cancel button, second in the titles.
        EXPECT_EQ(MCPromptLayer::runAlert(request).response, MCAlertSecondButtonReturn) << int(c.style);
        EXPECT_EQ(shown, c.icon) << int(c.style);
    }
}

// When an alert or a folder panel closes, the keyboard goes back to the window it was opened
// over: without a window manager to hand it back nothing had it, and the window's shortcuts
// (Quit among them) went dead until it was clicked.
TEST(MCPromptLayer, TheWindowUnderAPromptHasTheKeyboardAgainWhenItCloses)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    // The check after each prompt depends on the window holding the keyboard before that prompt
    // opens.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == &window; }));

    // Arms a heap timer that closes the next visible dialog. It must outlive this lambda, and it
    // deletes itself once it has closed one.
    const auto closeTheDialogShown = [] {
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->isVisible()) {
                    // deleteLater only takes effect back in the event loop, so the timer is also
                    // stopped here so that it closes no second dialog.
                    poll->deleteLater();
                    poll->stop();
                    dialog->done(0);
                    return;
                }
            }
        });
        poll->start();
    };
    MCAlertRequest alert;
    alert.messageText = QStringLiteral("3 photos were converted.");
    alert.buttonTitles = QStringList{"OK"};
    // Armed before the call, since runAlert and runOpenPanel block until the dialog closes.
    closeTheDialogShown();
    MCPromptLayer::runAlert(alert, &window);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == &window; })) << "alert";

    MCOpenPanelRequest panel;
    // A folder-only open panel, the second kind of prompt checked.
    panel.canChooseDirectories = true;
    panel.canChooseFiles = false;
    closeTheDialogShown();
    MCPromptLayer::runOpenPanel(panel, &window);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == &window; })) << "panel";
}

// The dialog base: hook order for sheet and modal shows, result codes, a controller without a
// window, keys, and the wizard's pages.
#include "app/shell/MCDialogController.h"
#include "app/shell/MCWizardDialog.h"
#include "app/uikit/MCTokenField.h"
#include "halvard/ui/MCNavigationController.h"
#include "halvard/ui/MCViewController.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Records every hook; its window has three buttons wired to the three actions.
class RecordingDialog : public MCDialogController
{
public:
    // Passing false makes loadWindow return no window, for the test of a controller without one.
    explicit RecordingDialog(bool hasWindow = true) : m_hasWindow(hasWindow) {}
    QStringList events;
    // Exposed so tests can click or focus these buttons; they stay null until the window has been
    // loaded.
    QPushButton *ok = nullptr;
    QPushButton *other = nullptr;
    // Counts loadWindow calls; the sheet test expects one, because the window is made once and
    // reused.
    int loads = 0;
    int updates = 0;

protected:
    QDialog *loadWindow() override
    {
        // The counter and the log entry come before the window check, so every load attempt is
        // recorded even when no window is made.
        ++loads;
        events << "load";
        if (!m_hasWindow)
            return nullptr;
        auto *dialog = new QDialog;
        auto *layout = new QVBoxLayout(dialog);
        ok = new QPushButton("OK", dialog);
        auto *cancel = new QPushButton("Cancel", dialog);
        other = new QPushButton("Other", dialog);
        // With auto-default off, a focused button does not take Return for itself; Return still
        // reaches OK, which the Return test expects even with Other focused.
        for (QPushButton *button : {ok, cancel, other}) {
            button->setAutoDefault(false);
            layout->addWidget(button);
        }
        // Each button calls the controller's entry point for its role, which runs the matching
        // handle hook and ends the dialog with 1000, 1001 or 1002.
        QObject::connect(ok, &QPushButton::clicked, this, [this] { defaultButtonClick(); });
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { alternateButtonClick(); });
        QObject::connect(other, &QPushButton::clicked, this, [this] { otherButtonClick(); });
        setDefaultButton(ok);
        return dialog;
    }
    void windowDidLoad() override
    {
        events << "windowDidLoad";
        // The base implementation still runs after logging, so the log shows load, then
        // windowDidLoad, then the base's own work.
        MCDialogController::windowDidLoad();
    }
    void initializeWindow() override { events << "initializeWindow"; }
    void prepareToShow() override { events << "prepareToShow"; }
    void handleDefaultButtonClick() override { events << "default"; }
    void handleAlternateButtonClick() override { events << "alternate"; }
    void handleOtherButtonClick() override { events << "other"; }
    void updateItems() override { ++updates; }
    void prepareToClose() override
    {
        // Logging visibility shows that this hook runs while the window is still on screen; the
        // tests expect visible=true.
        events << QStringLiteral("prepareToClose visible=%1").arg(window() && window()->isVisible() ? "true" : "false");
    }

private:
    bool m_hasWindow;
};

} // namespace

TEST(DialogController, SheetHookOrderAndEveryResultCode)
{
    struct Case {
        int code;
        const char *hook; // nullptr: none
    };
    // Codes 1000 to 1002 run their hook; any other code, such as 7 or -1, runs no hook but still
    // reaches the handler unchanged.
    const Case cases[] = {{1000, "default"}, {1001, "alternate"}, {1002, "other"}, {7, nullptr}, {-1, nullptr}};
    QWidget host;
    host.resize(600, 400);
    host.show();
    RecordingDialog dialog;
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        dialog.events.clear();
        std::optional<int> result;
        // The same controller is shown again in every pass, so only the first pass loads the
        // window.
        dialog.beginSheetModalForWindow(&host, [&](int code) {
            dialog.events << "handler";
            result = code;
        });
        ASSERT_TRUE(dialog.isSheet());
        EXPECT_EQ(dialog.sheetParent(), &host);
        EXPECT_EQ(dialog.window()->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog.window()->isVisible());
        EXPECT_FALSE(result) << "a sheet returns at once";
        dialog.finishWithResultCode(c.code);
        QStringList expected;
        // For the first case the expected log is load, windowDidLoad, initializeWindow,
        // prepareToShow, default, prepareToClose visible=true, handler; later passes start at
        // prepareToShow.
        if (first)
            expected << "load" << "windowDidLoad" << "initializeWindow";
        expected << "prepareToShow";
        if (c.hook)
            expected << c.hook;
        expected << "prepareToClose visible=true" << "handler";
        EXPECT_EQ(dialog.events, expected);
        EXPECT_EQ(result, c.code);
        EXPECT_FALSE(dialog.window()->isVisible());
        EXPECT_FALSE(dialog.isShown());
        first = false;
    }
    EXPECT_EQ(dialog.loads, 1) << "the window is made once and reused";
}

TEST(DialogController, ButtonsKeysAndCloseEndTheSheet)
{
    QWidget host;
    host.resize(600, 400);
    host.show();
    RecordingDialog dialog;
    int result = 0;
    // Resetting result before each show means every check sees only the code from its own show.
    auto begin = [&] {
        result = 0;
        dialog.beginSheetModalForWindow(&host, [&](int code) { result = code; });
    };
    begin();
    dialog.ok->click();
    EXPECT_EQ(result, 1000);
    begin();
    QTest::keyClick(dialog.window(), Qt::Key_Return);
    EXPECT_EQ(result, 1000) << "Return clicks the default button";
    begin();
    QTest::keyClick(dialog.window(), Qt::Key_Escape);
    EXPECT_EQ(result, 1001) << "Escape is the alternate button";
    begin();
    // Closing the window is treated as cancel, and the window is detached from its host
    // afterwards.
    dialog.window()->close();
    EXPECT_EQ(result, 1001) << "closing the window cancels";
    EXPECT_FALSE(dialog.window()->isVisible());
    EXPECT_EQ(dialog.window()->parentWidget(), nullptr) << "the window is let go of its host";
}

TEST(DialogController, ReturnInATextFieldEndsTheTypingWhereTheDialogAsksSo)
{
    // The fields a user types one line into, and a button: with the rule on Return only ends
    // the typing in a field (the field still finishes its editing); off, it is OK's as ever.
    QWidget host;
    host.resize(600, 400);
    host.show();
    RecordingDialog dialog;
    QDialog *window = dialog.window();
    auto *line = new QLineEdit(window);
    auto *spin = new QSpinBox(window);
    auto *combo = new QComboBox(window);
    combo->setEditable(true);
    auto *tokens = new MCTokenField(window);
    auto *readOnly = new QLineEdit(window);
    readOnly->setReadOnly(true);
    for (QWidget *widget : std::initializer_list<QWidget *>{line, spin, combo, tokens, readOnly})
        window->layout()->addWidget(widget);
    int finished = 0;
    QObject::connect(line, &QLineEdit::editingFinished, [&] { ++finished; });
    // Each case gives the focused widget, whether Return ends typing, and whether Return is
    // expected to end the sheet with 1000. With the rule on, the four editable one-line fields
    // keep Return, while the read-only line edit and the Other button pass it on to OK.
    const struct
    {
        QWidget *focus;
        bool rule;
        bool starts;
    } cases[] = {
        {line, true, false},   {spin, true, false},    {combo, true, false},    {tokens, true, false},
        {readOnly, true, true}, {dialog.other, true, true}, {line, false, true}, {spin, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.focus->metaObject()->className() + QString(c.rule ? " rule" : " no rule")).toStdString());
        dialog.setReturnEndsTyping(c.rule);
        int result = 0;
        dialog.beginSheetModalForWindow(&host, [&](int code) { result = code; });
        c.focus->setFocus();
        // The counter is reset after moving focus, because focus leaving the line edit in an
        // earlier case can also emit editingFinished.
        finished = 0;
        QTest::keyClick(c.focus, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(result, c.starts ? 1000 : 0);
        if (c.focus == line) {
            EXPECT_EQ(finished, 1) << "the field finished its editing";
        }
        // When Return did not end the sheet, it is ended with 1001 here so that the next case can
        // show it again.
        if (!c.starts)
            dialog.finishWithResultCode(1001);
    }
}

TEST(DialogController, WithoutAWindowNothingIsShownAndTheHandlerNeverRuns)
{
    QWidget host;
    RecordingDialog dialog(false);
    bool called = false;
    dialog.beginSheetModalForWindow(&host, [&](int) { called = true; });
    EXPECT_FALSE(dialog.isShown());
    // With no window, finishing still runs the default hook but never the handler; runModal then
    // tries to load once more and returns 0, giving the log load, default, load.
    dialog.finishWithResultCode(1000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(dialog.runModal(), 0);
    EXPECT_EQ(dialog.events, QStringList({"load", "default", "load"}));
    EXPECT_EQ(dialog.windowNibName(), "MCTestDialog");
}

TEST(DialogController, RunModalAnswersTheCodeThatStoppedIt)
{
    for (int code : {1000, 1001, 1002, 42}) {
        SCOPED_TRACE(code);
        RecordingDialog dialog;
        // The timer fires inside runModal's event loop, so the checks see the dialog while it is
        // shown application-modal, and then end it with the case's code.
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(dialog.window()->isVisible());
            EXPECT_EQ(dialog.window()->windowModality(), Qt::ApplicationModal);
            dialog.finishWithResultCode(code);
        });
        EXPECT_EQ(dialog.runModal(), code);
        EXPECT_FALSE(dialog.window()->isVisible());
        // A modal run has no handler to log, so prepareToClose is the last event.
        EXPECT_EQ(dialog.events.last(), "prepareToClose visible=true");
        EXPECT_EQ(dialog.events.count("prepareToShow"), 1);
    }
}

TEST(DialogController, ReleasedDuringItsModalRunAnswersZero)
{
    auto *dialog = new RecordingDialog;
    // The deferred delete happens inside the modal loop; runModal is expected to notice this and
    // return 0.
    QTimer::singleShot(0, [dialog] { dialog->deleteLater(); });
    EXPECT_EQ(dialog->runModal(), 0);
}

TEST(DialogController, OwnedByItsOwnWindowItGoesWithIt)
{
    auto *dialog = new RecordingDialog;
    QPointer<QDialog> window = dialog->window();
    ASSERT_NE(window, nullptr);
    // Parenting the controller to its own window makes the window own it, reversing the usual
    // ownership.
    dialog->setParent(window);
    QPointer<RecordingDialog> controller(dialog);
    delete window.data(); // deletes the controller, which must not delete the window again
    EXPECT_TRUE(controller.isNull());
}

TEST(DialogController, AHandlerMayShowTheDialogAgain)
{
    QWidget host;
    host.show();
    RecordingDialog dialog;
    int shows = 0;
    // Held in a std::function so that the lambda can pass itself back in when it reopens the
    // sheet; it does so after the first two results only.
    std::function<void(int)> again = [&](int) {
        if (++shows < 3)
            dialog.beginSheetModalForWindow(&host, again);
    };
    dialog.beginSheetModalForWindow(&host, again);
    dialog.finishWithResultCode(1000);
    // After the first finish, the handler has already shown the sheet again.
    EXPECT_TRUE(dialog.isSheet());
    dialog.finishWithResultCode(1000);
    dialog.finishWithResultCode(1000);
    EXPECT_EQ(shows, 3);
    // After the third result the handler does not reopen the sheet, so nothing is shown.
    EXPECT_FALSE(dialog.isShown());
}

TEST(DialogController, ControlsAreUpdatedWhenShownAndAfterInput)
{
    QWidget host;
    host.resize(600, 400);
    host.show();
    RecordingDialog dialog;
    auto *box = new QPushButton("Toggle", nullptr);
    dialog.beginSheetModalForWindow(&host);
    // The toggle is added after the sheet is up, so its clicks and key presses count as input to
    // the dialog.
    box->setParent(dialog.window());
    box->setCheckable(true);
    box->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.updates, 1) << "once when shown, however many events that took";
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A);
    QCoreApplication::processEvents();
    // A click and a key press handled in the same pass are merged into a single update.
    EXPECT_EQ(dialog.updates, 2) << "input in one event-loop pass gives one update";
    QTest::mouseClick(&host, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.updates, 2) << "input elsewhere is not the dialog's";
    dialog.finishWithResultCode(1001);
    QTest::mouseClick(box, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.updates, 2) << "nothing once closed";
}

TEST(DialogController, SheetsHangCentredFromTheHostsTop)
{
    struct Case {
        QRect host;
        QSize sheet;
        QPoint origin;
    };
    const Case cases[] = {
        {{100, 50, 800, 600}, {400, 120}, {300, 50}},
        {{0, 0, 801, 600}, {400, 120}, {200, 0}},
        {{100, 50, 300, 200}, {400, 120}, {100, 50}}, // wider than the host
        {{-500, 20, 400, 300}, {400, 100}, {-500, 20}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MCSheetOrigin(c.host, c.sheet), c.origin);
}

// ------------------------------------------------------------------------------------------------

namespace {

// The pages and the wizard log through this pointer; it is set only while a fixture or test runs,
// because their hooks write through it.
QStringList *gLog = nullptr;

class TestPage : public MCViewController, public MCWizardViewController
{
public:
    // A page made with withBottom gets a strip named after it, so the tests can tell whose strip
    // sits in the wizard's bottom container.
    TestPage(QString name, bool withBottom) : m_name(std::move(name))
    {
        if (withBottom) {
            m_bottom = new QWidget;
            m_bottom->setObjectName(m_name + " strip");
        }
    }
    // The guarded pointer becomes null if the strip is destroyed elsewhere, so this delete then
    // does nothing.
    ~TestPage() override { delete m_bottom.data(); }
    void prepareToShow() override { *gLog << m_name + " prepareToShow"; }
    void prepareToClose() override { *gLog << m_name + " prepareToClose"; }
    QWidget *bottomView() const override { return m_bottom; }

private:
    QString m_name;
    QPointer<QWidget> m_bottom;
};

class RecordingWizard : public MCWizardDialog
{
protected:
    void wizardPageWillBeShown(MCViewController *page) override
    {
        *gLog << QStringLiteral("willBeShown %1").arg(controllers().indexOf(findPage(page)));
        MCWizardDialog::wizardPageWillBeShown(page);
    }
    void handleDefaultButtonClick() override { *gLog << "default"; }
    void handleAlternateButtonClick() override { *gLog << "alternate"; }
    void handleOtherButtonClick() override { *gLog << "other"; }
    void prepareToClose() override { *gLog << "dialog prepareToClose"; }

private:
    // Looks up the shared entry whose object is the given page, or an empty entry when none
    // matches.
    Page findPage(MCViewController *page) const
    {
        for (const auto &p : controllers())
            if (p.get() == page)
                return p;
        return nullptr;
    }
};

struct WizardFixture {
    QStringList log;
    QWidget host;
    RecordingWizard wizard;
    std::optional<int> result;
    // p0 and p2 get strips when bottoms is true and p1 never does, so the bottom container changes
    // as the wizard moves between pages.
    WizardFixture(bool bottoms = true)
    {
        gLog = &log;
        wizard.setControllers({std::make_shared<TestPage>("p0", bottoms), std::make_shared<TestPage>("p1", false),
                               std::make_shared<TestPage>("p2", bottoms)});
        host.resize(700, 500);
        host.show();
        // The sheet is shown from the constructor, so each test starts with willBeShown 0 and p0
        // prepareToShow already logged.
        wizard.beginSheetModalForWindow(&host, [this](int code) { result = code; });
    }
    ~WizardFixture() { gLog = nullptr; }
    // Index of the current page among the controllers, or -1 when no page is current.
    int current() const
    {
        for (qsizetype i = 0; i < wizard.controllers().size(); ++i)
            if (wizard.controllers()[i].get() == wizard.currentController())
                return int(i);
        return -1;
    }
    QList<QWidget *> strip() const
    {
        // Only direct children count, so the result is exactly the strip widgets placed in the
        // container.
        return wizard.bottomContainerView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    }
};

} // namespace

TEST(WizardDialog, NextWalksThePagesAndTheLastFinishesWith1000)
{
    WizardFixture f;
    EXPECT_EQ(f.log, QStringList({"willBeShown 0", "p0 prepareToShow"}));
    EXPECT_EQ(f.current(), 0);
    ASSERT_EQ(f.strip().size(), 1);
    EXPECT_EQ(f.strip().first()->objectName(), "p0 strip");
    EXPECT_FALSE(f.wizard.backButton()->isEnabled());

    f.log.clear();
    // On any page but the last, OK acts as Next: it closes the current page, then announces and
    // shows the next one.
    f.wizard.okButton()->click();
    EXPECT_EQ(f.log, QStringList({"p0 prepareToClose", "willBeShown 1", "p1 prepareToShow"}));
    EXPECT_EQ(f.current(), 1);
    EXPECT_TRUE(f.strip().isEmpty()) << "a page without a strip leaves the bottom empty";
    EXPECT_TRUE(f.wizard.backButton()->isEnabled());

    f.wizard.okButton()->click();
    EXPECT_EQ(f.current(), 2);
    ASSERT_EQ(f.strip().size(), 1);
    EXPECT_EQ(f.strip().first()->objectName(), "p2 strip");
    EXPECT_FALSE(f.result);

    f.log.clear();
    // On the last page, OK ends the wizard: the page closes, the default hook runs, the dialog
    // closes, the result is 1000, and the strip is removed.
    f.wizard.okButton()->click();
    EXPECT_EQ(f.log, QStringList({"p2 prepareToClose", "default", "dialog prepareToClose"}));
    EXPECT_EQ(f.result, 1000);
    EXPECT_TRUE(f.strip().isEmpty());
}

TEST(WizardDialog, BackReturnsAndTheFirstPageStays)
{
    WizardFixture f;
    f.wizard.okButton()->click();
    // The page change is finished explicitly before Back is pressed.
    f.wizard.navigationController()->finishTransition();
    f.log.clear();
    f.wizard.backButton()->click();
    EXPECT_EQ(f.log, QStringList({"p1 prepareToClose", "willBeShown 0", "p0 prepareToShow"}));
    EXPECT_EQ(f.current(), 0);
    ASSERT_EQ(f.strip().size(), 1);
    EXPECT_EQ(f.strip().first()->objectName(), "p0 strip");

    f.log.clear();
    // On the first page, Back must do nothing: no hooks run and the dialog stays shown.
    f.wizard.backButtonClick(); // on the first page: nowhere to go
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_EQ(f.current(), 0);
    EXPECT_EQ(f.strip().size(), 1);
    EXPECT_TRUE(f.wizard.isShown());
}

TEST(WizardDialog, CancelAndSecondAlternateLeaveFromAnyPage)
{
    {
        WizardFixture f;
        f.wizard.okButton()->click();
        f.log.clear();
        // Cancel from the second page closes that page before the alternate hook, giving 1001.
        f.wizard.cancelButton()->click();
        EXPECT_EQ(f.log, QStringList({"p1 prepareToClose", "alternate", "dialog prepareToClose"}));
        EXPECT_EQ(f.result, 1001);
    }
    {
        WizardFixture f;
        f.log.clear();
        // Second alternate from the first page runs the other hook and gives 1002, also removing
        // the strip.
        f.wizard.secondAlternateButtonClick();
        EXPECT_EQ(f.log, QStringList({"p0 prepareToClose", "other", "dialog prepareToClose"}));
        EXPECT_EQ(f.result, 1002);
        EXPECT_TRUE(f.strip().isEmpty());
    }
}

TEST(WizardDialog, PagesThatAreNotWizardPagesAndAnEmptyList)
{
    QStringList log;
    gLog = &log;
    QWidget host;
    host.show();
    {
        // A wizard with no pages has no current page, and OK finishes it at once with 1000.
        RecordingWizard wizard;
        std::optional<int> result;
        wizard.beginSheetModalForWindow(&host, [&](int code) { result = code; });
        EXPECT_EQ(wizard.currentController(), nullptr);
        wizard.okButton()->click();
        EXPECT_EQ(result, 1000) << "with no page Next finishes";
    }
    {
        RecordingWizard wizard;
        // A plain view controller is not a wizard page, so it has no strip, yet OK still advances
        // past it to the next page.
        wizard.setControllers({std::make_shared<MCViewController>(), std::make_shared<TestPage>("p1", true)});
        wizard.beginSheetModalForWindow(&host);
        wizard.okButton()->click();
        EXPECT_EQ(MCWizardDialog::bottomViewForPage(wizard.controllers()[0].get()), nullptr);
        EXPECT_EQ(wizard.currentController(), wizard.controllers()[1].get());
    }
    // The pointer is cleared before log goes out of scope.
    gLog = nullptr;
}

// The capture-date and rating panels of both families, driven with real mouse and key events
// on real stages: a held arrow is one undo step, typed amounts are checked, the calendar follows
// undo and records no change for the same day, and a drag over the stars is one change.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/panels/MCCaptureDatePanels.h"
#include "app/panels/MCStagePanels.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "app/stages/MCConvertOwnerInfo.h"
#include "app/uikit/MCRatingMatrix.h"
#include "app/uikit/MCStepperTextField.h"
#include "platform/core/MCUndoManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QAbstractButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a left-button mouse event at a widget-local point and delivers it with sendEvent, so the
// widget has handled it before the call returns. The tests rely on this to check state between
// press, move and release.
void sendMouse(QWidget &widget, QEvent::Type type, QPointF point)
{
    // A move names no triggering button but reports the left button held, as during a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // After a release no button is held, which is how the widget learns the drag ended.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget.mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Replaces a field's whole text the way a user would: focus, select all, Backspace over the
// selection, type, then Return to commit.
void typeInto(QLineEdit &field, const QString &text)
{
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    // Nothing is typed for an empty text, so Return commits an emptied field, which the shift
    // tests expect to read as 0.
    if (!text.isEmpty())
        QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
}

// One family of panels: conversion (`edit` false) or metadata editing.
struct Family
{
    // True makes Panel use the metadata-editing stage factory and registry; false uses the
    // conversion ones.
    bool edit;
    // Passed to the family's stage factory and to classForStageID.
    qint64 stageID;
    // The expected Qt class name of the controller, checked against both the registry's answer and
    // the built object's metaObject.
    const char *className;
};

// A stage of the family with an undo manager, and its panel from the registry, shown at the
// top left of the screen.
struct Panel
{
    // A fresh manager per Panel, so each case starts with an empty history.
    std::shared_ptr<MCUndoManager> undo = std::make_shared<MCUndoManager>();
    // Held as the base type for both families; the editing stage is stored here once its factory
    // returns.
    std::shared_ptr<MCConvertStage> stage;
    // Stays null when no controller is found, which is why tests assert on it first.
    std::unique_ptr<MCStagePanelController> panel;

    // Builds the stage with the family's factory and asks the matching registry for its
    // controller. It then attaches the undo manager and shows the view at the default width and
    // the controller's preferred height.
    explicit Panel(const Family &family)
    {
        // Registration runs on every construction, so any test can build a Panel without its own
        // setup.
        MCRegisterStagePanels();
        if (family.edit) {
            auto editStage = MCEditMetadataStage::editMetadataStageWithID(family.stageID);
            stage = editStage;
            // The editing registry is given the typed edit stage, not the base pointer.
            panel = MCEditMetadataStageViewController::viewControllerForStage(editStage);
        } else {
            stage = MCConvertStage::convertStageWithID(family.stageID);
            panel = MCConvertStageViewController::viewControllerForStage(stage);
        }
        // On a failed lookup the Panel is left half built, with no undo manager attached and no
        // view shown.
        if (!stage || !panel)
            return;
        // Attached before any value changes, so every later change lands in this Panel's history.
        stage->setUndoManager(undo);
        QWidget *view = panel->view();
        view->resize(MCStagePanelController::kDefaultWidth, int(panel->preferredHeight()));
        view->move(0, 0);
        view->show();
        // Lets show and layout finish, so the arrow rects and star cells the tests aim at have
        // real geometry.
        QApplication::processEvents();
    }
    ~Panel()
    {
        // Nothing may stay open after a test.
        if (auto *menu = panel ? panel->view()->findChild<QMenu *>() : nullptr)
            menu->hide();
    }
    // Finds a child of the view by type and object name, or null if either does not match.
    template <class T> T *control(const QString &name) const { return panel->view()->findChild<T *>(name); }
    // Counts steps by undoing them all. This is destructive: afterwards the stage is back at the
    // start of its history, which tests then check; in the typed-amounts test it returns 3.
    int undoDepth() const
    {
        int depth = 0;
        while (undo->canUndo()) {
            undo->undo();
            ++depth;
        }
        return depth;
    }
};

// Each table holds the conversion family at index 0 and the editing family at index 1; the
// registry test reads exactly two entries.
const Family kShift[] = {{false, MCConvertShiftCaptureDate::StageID, "MCConvertStageShiftCaptureDateViewController"},
                         {true, MCEditMetadataShiftCaptureDate::StageID,
                          "MCEditMetadataStageShiftCaptureDateViewController"}};
const Family kSetDate[] = {{false, MCConvertSetCaptureDate::StageID, "MCConvertStageSetCaptureDateViewController"},
                           {true, MCEditMetadataSetCaptureDate::StageID,
                            "MCEditMetadataStageSetCaptureDateViewController"}};
const Family kRating[] = {{false, MCConvertSetRating::StageID, "MCConvertStageSetRatingViewController"},
                          {true, MCEditMetadataSetRating::StageID, "MCEditMetadataStageSetRatingViewController"}};

} // namespace

// For every panel kind and both families, the registry's name for the stage ID and the class
// actually built must both match.
TEST(CaptureDateRatingPanels, EachFamilyFindsItsOwnPanelUnderItsStageId)
{
    MCRegisterStagePanels();
    for (const auto *table : {kShift, kSetDate, kRating}) {
        for (int i = 0; i < 2; ++i) {
            const Family &family = table[i];
            SCOPED_TRACE(family.className);
            const std::optional<QString> className =
                family.edit ? MCEditMetadataStageViewController::classForStageID(family.stageID)->className
                            : MCConvertStageViewController::classForStageID(family.stageID)->className;
            EXPECT_EQ(className, QString::fromLatin1(family.className));
            Panel p(family);
            ASSERT_TRUE(p.panel);
            EXPECT_STREQ(p.panel->metaObject()->className(), family.className);
        }
    }
}

// ---------------------------------------------------------------- shift capture date

TEST(ShiftCaptureDatePanels, HoldingAnArrowIsOneUndoStepAndAPlainClickNone)
{
    for (const Family &family : kShift) {
        SCOPED_TRACE(family.className);
        Panel p(family);
        ASSERT_TRUE(p.panel);
        auto *days = p.control<MCStepperTextField>(QStringLiteral("daysTextField"));
        ASSERT_TRUE(days);
        // These limits drive the typed-amount test, where 1001 is refused and -1000 accepted.
        EXPECT_EQ(days->minValue(), -1000.0);
        EXPECT_EQ(days->maxValue(), 1000.0);
        EXPECT_EQ(days->increment(), 1.0);

        // A click into the text passes through both tracking calls and records nothing.
        const QPointF text = MCStepperTextFieldCell::textFieldRectFromRect(days->rect()).center();
        sendMouse(*days, QEvent::MouseButtonPress, text);
        // The press turns undo registration off; it must be back on after release or later edits
        // would go unrecorded.
        EXPECT_FALSE(p.undo->isUndoRegistrationEnabled());
        sendMouse(*days, QEvent::MouseButtonRelease, text);
        EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
        EXPECT_FALSE(p.undo->canUndo());

        // Held from 0 to 5: every value reaches the stage, one step undoes them all.
        const QPointF up = MCStepperTextFieldCell::rightArrowRectFromRect(days->rect()).center();
        sendMouse(*days, QEvent::MouseButtonPress, up);
        // The arrow repeats while held, so events are pumped until the stage reaches 5, climbing
        // one increment at a time from 0.
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return p.stage->valueForKey(QStringLiteral("days")).toLongLong() == 5; }));
        sendMouse(*days, QEvent::MouseButtonRelease, up);
        EXPECT_EQ(days->text(), QStringLiteral("5"));
        EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
        // One undo takes the stage from 5 straight back to 0, which shows the repeats were grouped
        // into a single action.
        p.undo->undo();
        EXPECT_EQ(p.stage->valueForKey(QStringLiteral("days")).toLongLong(), 0);
        EXPECT_EQ(days->text(), QStringLiteral("0"));
        EXPECT_FALSE(p.undo->canUndo());
    }
}

TEST(ShiftCaptureDatePanels, TypedAmountsKeepTheLimitsAndAnEmptiedFieldIsZero)
{
    for (const Family &family : kShift) {
        SCOPED_TRACE(family.className);
        Panel p(family);
        ASSERT_TRUE(p.panel);
        auto *years = p.control<MCStepperTextField>(QStringLiteral("yearsTextField"));
        auto *seconds = p.control<MCStepperTextField>(QStringLiteral("secondsTextField"));
        ASSERT_TRUE(years && seconds);
        const QString yearsKey = MCConvertShiftCaptureDate::kYearsKey;

        // 1001 is past the maximum of 1000, so the field reverts to 0 and nothing enters the
        // history.
        typeInto(*years, QStringLiteral("1001"));
        QApplication::processEvents();
        EXPECT_EQ(p.stage->valueForKey(yearsKey).toLongLong(), 0);
        EXPECT_EQ(years->text(), QStringLiteral("0"));
        EXPECT_FALSE(p.undo->canUndo());

        // -1000 is exactly the minimum, so it is accepted and recorded.
        typeInto(*years, QStringLiteral("-1000"));
        QApplication::processEvents(); // each edit its own step
        EXPECT_EQ(p.stage->valueForKey(yearsKey).toLongLong(), -1000);

        // Emptied: no shift (0), not the lowest amount, and the field says so.
        typeInto(*seconds, QStringLiteral("42"));
        QApplication::processEvents();
        // An emptied field commits 0, not the minimum -1000. The text can update after the commit,
        // hence the polling.
        typeInto(*seconds, QString());
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return seconds->text() == QStringLiteral("0"); }));
        EXPECT_EQ(p.stage->valueForKey(MCConvertShiftCaptureDate::kSecondsKey).toLongLong(), 0);
        // -1000 years, 42 seconds, 0 seconds: three steps back to nothing.
        EXPECT_EQ(p.undoDepth(), 3);
        // After all three undos the years are back at their initial 0.
        EXPECT_EQ(p.stage->valueForKey(yearsKey).toLongLong(), 0);
    }
}

TEST(ShiftCaptureDatePanels, EveryFieldIsReachedByTabInOrder)
{
    // Only the editing family is checked. Seven Tab presses must visit the six amount fields in
    // order, then the checkbox.
    Panel p(kShift[1]);
    ASSERT_TRUE(p.panel);
    QWidget *view = p.panel->view();
    // The window must be active for focus and Tab navigation to take effect.
    view->activateWindow();
    auto *years = p.control<MCStepperTextField>(QStringLiteral("yearsTextField"));
    years->setFocus();
    QStringList reached;
    for (int i = 0; i < 7; ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        reached << focus->accessibleName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QStringList{QStringLiteral("Years"), QStringLiteral("Months"), QStringLiteral("Days"),
                                    QStringLiteral("Hours"), QStringLiteral("Minutes"), QStringLiteral("Seconds"),
                                    QStringLiteral("Use creation date if missing")}));
}

// ---------------------------------------------------------------- set capture date

namespace {

// The calendar's own view, which takes the keys.
QWidget *calendarView(QCalendarWidget *picker)
{
    // Found by Qt's own object name for the calendar's table; the tests assert it is non-null
    // before sending keys to it.
    return picker->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
}

} // namespace

TEST(SetCaptureDatePanels, TheCalendarOpensBelowTheButtonOnTheStagesCurrentDate)
{
    for (const Family &family : kSetDate) {
        SCOPED_TRACE(family.className);
        Panel p(family);
        ASSERT_TRUE(p.panel);
        const QString key = MCConvertSetCaptureDate::kDateKey;
        const QDateTime first(QDate(2021, 3, 14), QTime(15, 9, 26));
        // Events are processed between the two sets so they become separate undo actions, and one
        // undo restores the first date.
        p.stage->setValueForKey(key, first);
        QApplication::processEvents(); // two steps
        p.stage->setValueForKey(key, QDateTime(QDate(2024, 7, 1), QTime(8, 0)));
        auto *button = p.control<QAbstractButton>(QStringLiteral("pickerButton"));
        ASSERT_TRUE(button);
        // The button shows the date in the default locale's short format.
        EXPECT_EQ(button->text(), QLocale().toString(QDateTime(QDate(2024, 7, 1), QTime(8, 0)), QLocale::ShortFormat));
        // Undone: the button and the next opening show the restored date.
        p.undo->undo();
        EXPECT_EQ(button->text(), QLocale().toString(first, QLocale::ShortFormat));

        // Clicked near its right edge, the menu still opens 4 points under its lower left corner.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(button->width() - 2, button->height() / 2));
        auto *menu = p.panel->view()->findChild<QMenu *>(QStringLiteral("pickerMenu"));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return menu->isVisible(); }));
        // The menu's top left is the button's bottom left plus 4 pixels, whatever the click's x.
        EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height() + 4)));
        auto *picker = menu->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
        ASSERT_TRUE(picker);
        // The calendar opens on the restored date, not on the one that was undone.
        EXPECT_EQ(picker->selectedDate(), first.date());
        menu->hide();
    }
}

TEST(SetCaptureDatePanels, PickingADayOrATypedYearKeepsTheTimeOfDayAndTheSameDayRecordsNothing)
{
    for (const Family &family : kSetDate) {
        SCOPED_TRACE(family.className);
        Panel p(family);
        ASSERT_TRUE(p.panel);
        const QString key = MCConvertSetCaptureDate::kDateKey;
        const QDateTime start(QDate(2022, 5, 10), QTime(17, 45, 30));
        p.stage->setValueForKey(key, start);
        // The setup value is cleared from the history, so only the picks below are counted.
        p.undo->removeAllActions();
        auto *button = p.control<QAbstractButton>(QStringLiteral("pickerButton"));
        auto *menu = p.panel->view()->findChild<QMenu *>(QStringLiteral("pickerMenu"));
        auto *picker = menu->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
        ASSERT_TRUE(button && menu && picker && calendarView(picker));

        // Opened by the keyboard; Return on the day it shows picks the same day.
        button->setFocus();
        // Space activates the focused button, which opens the menu.
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return menu->isVisible(); }));
        // Return on the day already shown closes the menu, but an unchanged date adds no undo
        // step.
        QTest::keyClick(calendarView(picker), Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(p.stage->valueForKey(key).toDateTime(), start);
        EXPECT_FALSE(p.undo->canUndo());

        // The arrow moves to the next day without closing; Return picks it.
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return menu->isVisible(); }));
        // Right moves the selection from the 10th to the 11th while the menu stays open.
        QTest::keyClick(calendarView(picker), Qt::Key_Right);
        EXPECT_TRUE(menu->isVisible());
        QTest::keyClick(calendarView(picker), Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(p.stage->valueForKey(key).toDateTime(), QDateTime(QDate(2022, 5, 11), QTime(17, 45, 30)));
        // The pick is one step; undoing it restores 2022-05-10 17:45:30.
        EXPECT_EQ(p.undoDepth(), 1);
        EXPECT_EQ(p.stage->valueForKey(key).toDateTime(), start);

        // The year shown is clicked, typed over and confirmed with Return: that date is picked.
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return menu->isVisible(); }));
        // Qt's own object names for the calendar's year button and its year spin box.
        auto *yearButton = picker->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
        auto *yearEdit = picker->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(yearButton && yearEdit);
        QTest::mouseClick(yearButton, Qt::LeftButton);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return yearEdit->isVisible(); }));
        // Select all, then type, replaces the shown year. Return commits 2019-05-10 and keeps
        // 17:45:30.
        yearEdit->selectAll();
        QTest::keyClicks(yearEdit, QStringLiteral("2019"));
        QTest::keyClick(yearEdit, Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(p.stage->valueForKey(key).toDateTime(), QDateTime(QDate(2019, 5, 10), QTime(17, 45, 30)));
        EXPECT_EQ(p.undoDepth(), 1);
    }
}

// Keys typed into the calendar never give the stage a day an EXIF date cannot hold, whatever
// the locale whose date form the calendar would read them in: typed dates are no pick, and the
// date stays as it was. A year typed over the year shown stays within years 1 to 9999.
TEST(SetCaptureDatePanels, TypingIntoTheCalendarNeverGivesTheStageAnInvalidDate)
{
    // Captures the default locale at the start and restores it when the test exits, even through
    // an ASSERT return, so later tests do not run under de_DE or en_US.
    struct RestoreLocale
    {
        QLocale locale;
        ~RestoreLocale() { QLocale::setDefault(locale); }
    } restore{QLocale()};
    const QString key = MCConvertSetCaptureDate::kDateKey;
    const QDateTime start(QDate(2022, 5, 10), QTime(17, 45, 30));
    // Three locales, two families and four typed strings give 24 separate panels.
    for (const char *locale : {"C", "de_DE", "en_US"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const Family &family : kSetDate) {
            // Digit and separator strings that some locale's date form could read, including a
            // zero day or month.
            for (const char *typed : {"2001", "20.01.2001", "0", "1/0/99"}) {
                SCOPED_TRACE(std::string(locale) + " " + family.className + " typed " + typed);
                Panel p(family);
                ASSERT_TRUE(p.panel);
                p.stage->setValueForKey(key, start);
                auto *button = p.control<QAbstractButton>(QStringLiteral("pickerButton"));
                auto *menu = p.panel->view()->findChild<QMenu *>(QStringLiteral("pickerMenu"));
                auto *picker = menu->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
                ASSERT_TRUE(button && picker && calendarView(picker));
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
                ASSERT_TRUE(testsupport::processEventsUntil([&] { return menu->isVisible(); }));
                QTest::keyClicks(calendarView(picker), QString::fromLatin1(typed));
                QTest::keyClick(calendarView(picker), Qt::Key_Return);
                const QDateTime date = p.stage->valueForKey(key).toDateTime();
                EXPECT_TRUE(date.isValid());
                // A typed string is never taken as a pick, so the stage keeps the start date
                // exactly.
                EXPECT_EQ(date, start) << date.date().year();
                EXPECT_FALSE(menu->isVisible());
                // Hidden in case an expectation failed with the menu still open.
                menu->hide();
            }
        }
    }

    // The year shown, typed over with years no EXIF date holds.
    for (const char *typed : {"0", "10000"}) {
        SCOPED_TRACE(typed);
        // Only the editing family is used for the year edit.
        Panel p(kSetDate[1]);
        ASSERT_TRUE(p.panel);
        p.stage->setValueForKey(key, start);
        auto *button = p.control<QAbstractButton>(QStringLiteral("pickerButton"));
        auto *menu = p.panel->view()->findChild<QMenu *>(QStringLiteral("pickerMenu"));
        auto *picker = menu->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return menu->isVisible(); }));
        auto *yearButton = picker->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
        auto *yearEdit = picker->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(yearButton && yearEdit);
        QTest::mouseClick(yearButton, Qt::LeftButton);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return yearEdit->isVisible(); }));
        yearEdit->selectAll();
        QTest::keyClicks(yearEdit, QString::fromLatin1(typed));
        // 0 and 10000 lie outside years 1 to 9999. Whatever the spin box makes of them, the
        // stage's year must stay in range and the time stay at 17:45:30.
        QTest::keyClick(yearEdit, Qt::Key_Return);
        const QDateTime date = p.stage->valueForKey(key).toDateTime();
        EXPECT_TRUE(date.isValid());
        EXPECT_GE(date.date().year(), 1);
        EXPECT_LE(date.date().year(), 9999);
        EXPECT_EQ(date.time(), start.time());
        menu->hide();
    }
}

// ---------------------------------------------------------------- rating

namespace {

// Stars are numbered from 1 but cells from 0, so star 4 reads cellFrame(3).
double starCentre(const MCRatingMatrix &matrix, int star) { return matrix.cellFrame(star - 1).center().x(); }

} // namespace

TEST(RatingPanels, ADragAcrossTheStarsSetsTheStageOnceAtTheRelease)
{
    for (const Family &family : kRating) {
        SCOPED_TRACE(family.className);
        Panel p(family);
        ASSERT_TRUE(p.panel);
        const QString key = MCConvertSetRating::kRatingKey;
        p.stage->setValueForKey(key, 1);
        // The history is cleared after setting 1, so later undo counts start from a rating of 1.
        p.undo->removeAllActions();
        auto *stars = p.control<MCRatingMatrix>(QStringLiteral("ratingMatrix"));
        ASSERT_TRUE(stars);
        // Five stars, used below as targets 1 to 4 and the clear at x 0.
        EXPECT_EQ(stars->numberOfColumns(), 5);
        EXPECT_EQ(stars->rating(), 1);

        QList<qint64> seen;
        // Every change notification for the key appends the stage's current value. The observation
        // is kept in a local so it stays active through the drag.
        const MCObservation watch = p.stage->observe(
            key, [&seen](MCObservable &object, const QString &k, const MCKeyValueChange &) {
                seen << object.valueForKey(k).toLongLong();
            });
        const double y = stars->height() / 2.0;
        sendMouse(*stars, QEvent::MouseButtonPress, {starCentre(*stars, 1), y});
        for (int star : {2, 3, 4})
            sendMouse(*stars, QEvent::MouseMove, {starCentre(*stars, star), y});
        // Moving over stars 2 to 4 while the button is held must not reach the stage.
        EXPECT_TRUE(seen.isEmpty());
        sendMouse(*stars, QEvent::MouseButtonRelease, {starCentre(*stars, 4), y});
        // The release writes the stage once, with the star under the pointer.
        EXPECT_EQ(seen, QList<qint64>{4});
        EXPECT_EQ(p.stage->valueForKey(key).toLongLong(), 4);

        // Undone: the stars are redrawn with the restored rating.
        const QImage four = stars->grab().toImage();
        p.undo->undo();
        EXPECT_EQ(stars->rating(), 1);
        const QImage one = stars->grab().toImage();
        EXPECT_NE(four, one);
        // Scaled by the device pixel ratio because the grabbed image is in device pixels. Star 3
        // lies inside a rating of 4 but above a rating of 1, so its pixel must differ.
        const int star3 = int(starCentre(*stars, 3) * stars->devicePixelRatioF());
        EXPECT_NE(four.pixel(star3, int(y)), one.pixel(star3, int(y)));
        EXPECT_FALSE(p.undo->canUndo());

        // The very left edge of the first star clears the rating; the arrow keys step it.
        sendMouse(*stars, QEvent::MouseButtonPress, {0.0, y});
        sendMouse(*stars, QEvent::MouseButtonRelease, {0.0, y});
        EXPECT_EQ(p.stage->valueForKey(key).toLongLong(), 0);
        // Pending events are processed before the key test.
        QApplication::processEvents();
        stars->setFocus();
        // Right steps the rating from 0 to 1.
        QTest::keyClick(stars, Qt::Key_Right);
        EXPECT_EQ(p.stage->valueForKey(key).toLongLong(), 1);
        // The clear and the key press are two steps; undoing both returns to the rating of 1 set
        // at the start.
        EXPECT_EQ(p.undoDepth(), 2);
        EXPECT_EQ(p.stage->valueForKey(key).toLongLong(), 1);
    }
}

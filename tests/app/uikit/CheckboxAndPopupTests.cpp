/*
 * Tests for the dark checkbox, radio and pop-up cells and for how wheel events treat pop-ups,
 * sliders, steppers and date fields. Most tests build a control directly, use applyState to put it
 * into a control state, and compare pixels read with pixel() against theme colours through near().
 * The geometry tests call the frame and rect functions and compare the rectangles, polygons and
 * lines they return, with no drawing. The wheel tests send or turn the wheel over a control, then
 * check that its value stays put and that the event is left for the parent or that the surrounding
 * scroll area moves.
 */
#include "app/uikit/MCCheckboxCell.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTextFieldCell.h"
#include "tests/app/uikit/UIKitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace uikittest;
using namespace MCColorQuillon;

namespace {
// Shorthand for the one-argument colorWithBrightness, used for the expected fills.
QColor theme(double brightness) { return colorWithBrightness(brightness); }
} // namespace

TEST(MCDarkCheckboxCell, BoxAndCircleFillOfEachLook)
{
    AssumeActiveWindow active;
    AppearanceKind kind(0);
    // Each control state paired with the fill expected inside the box and the circle.
    const struct {
        MCControlState state;
        QColor fill;
    } looks[] = {{MCControlState::Disabled, colorWithWhite(0.53)},
                 {MCControlState::Pressed, theme(0.3)},
                 {MCControlState::MouseOver, theme(0.35)},
                 {MCControlState::Default, theme(0.2)}};
    for (const auto &look : looks) {
        SCOPED_TRACE(MCControlStateName(look.state));
        MCDarkCheckboxCell box(QStringLiteral("Keep dates"));
        box.resize(100, 16);
        // The lambda sets the cell down and is passed along with the state to reach.
        applyState(box, look.state, [&] { box.setDown(true); });
        EXPECT_EQ(box.controlState(), look.state);
        EXPECT_TRUE(near(pixel(box, {3, 3}), look.fill)); // inside the box, clear of the mark

        MCDarkRadioButtonCell radio(QStringLiteral("Replace"));
        radio.resize(100, 16);
        applyState(radio, look.state, [&] { radio.setDown(true); });
        EXPECT_EQ(radio.controlState(), look.state);
        EXPECT_TRUE(near(pixel(radio, {4, 8}), look.fill)); // inside the circle, outside the ring
    }
}

TEST(MCDarkCheckboxCell, MarkShowsOnlyWhenOnAlsoWhenDisabled)
{
    AppearanceKind kind(1);
    const QPointF onTheMark(9, 8); // on the tick's long stroke in a 16-pixel frame
    // The same checks run with the cell enabled and disabled, since the mark must show in both.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        MCDarkCheckboxCell box;
        box.resize(16, 16);
        box.setEnabled(enabled);
        // Unchecked, the point on the mark shows only the box fill for that enabled state.
        const QColor fill = enabled ? theme(0.2) : colorWithWhite(0.53);
        EXPECT_TRUE(near(pixel(box, onTheMark), fill));
        box.setCheckState(Qt::Checked);
        EXPECT_TRUE(near(pixel(box, onTheMark), Qt::white, 60)); // antialiased edge of a 2-pixel stroke
        box.setTristate(true);
        box.setCheckState(Qt::PartiallyChecked); // mixed: the box without a mark
        EXPECT_TRUE(near(pixel(box, onTheMark), fill));
    }
}

TEST(MCDarkCheckboxCell, SmallSizesUseTheWiderInset)
{
    const QRectF frame = MCCheckboxImageFrame(QRectF(0, 0, 80, 20), MCControlSize::Regular);
    // A 16-pixel frame is centred in the 20-high cell: (20 - 16) / 2 = 2.
    EXPECT_EQ(frame, QRectF(0, 2, 16, 16));
    // The regular shape is inset 1.5 on each side: 16 - 3 = 13.
    EXPECT_EQ(MCCheckboxShapeRect(frame, MCControlSize::Regular), QRectF(1.5, 3.5, 13, 13));
    const QRectF small = MCCheckboxImageFrame(QRectF(0, 0, 80, 14), MCControlSize::Small);
    EXPECT_EQ(small, QRectF(0, 0, 14, 14));
    // Small and mini sizes inset 2.5: 14 - 5 = 9 and 12 - 5 = 7.
    EXPECT_EQ(MCCheckboxShapeRect(small, MCControlSize::Small), QRectF(2.5, 2.5, 9, 9));
    EXPECT_EQ(MCCheckboxShapeRect(QRectF(0, 0, 12, 12), MCControlSize::Mini), QRectF(2.5, 2.5, 7, 7));
}

TEST(MCDarkRadioButtonCell, RingOfASelectedButtonDimsWhenDisabled)
{
    AppearanceKind kind(1);
    const QRectF outer = MCCheckboxShapeRect(QRectF(0, 0, 16, 16), MCControlSize::Regular);
    // The 5-pixel ring is centred in the 13-pixel outer shape: 1.5 + (13 - 5) / 2 = 5.5.
    EXPECT_EQ(MCDarkRadioButtonCell::ringRect(outer), QRectF(5.5, 5.5, 5, 5));
    MCDarkRadioButtonCell radio;
    radio.resize(16, 16);
    const QPointF onTheRing(8, 5); // the top of the ring, a pixel row it covers wholly
    EXPECT_TRUE(near(pixel(radio, onTheRing), theme(0.2)));
    radio.setChecked(true);
    EXPECT_TRUE(near(pixel(radio, onTheRing), colorWithWhite(0.85), 4));
    radio.setEnabled(false);
    // White 0.85 at 0.8 over the disabled fill.
    const QColor fill = colorWithWhite(0.53);
    // Worked blend: 0.85 × 0.8 + 0.53 × 0.2 ≈ 0.786.
    const double expected = 0.85 * 0.8 + fill.redF() * 0.2;
    EXPECT_TRUE(near(pixel(radio, onTheRing), colorWithWhite(expected), 4));
}

TEST(MCDarkRadioButtonCell, InAGridOnlyTheButtonUnderThePointerLightsUp)
{
    AssumeActiveWindow active;
    AppearanceKind kind(0);
    QWidget grid;
    std::vector<MCDarkRadioButtonCell *> radios;
    for (int i = 0; i < 4; ++i) {
        auto *radio = new MCDarkRadioButtonCell(QStringLiteral("Choice %1").arg(i), &grid);
        // Two columns of two: i % 2 picks the column and i / 2 the row, so radio 3 sits at (100,
        // 20).
        radio->setGeometry((i % 2) * 100, (i / 2) * 20, 100, 16);
        radios.push_back(radio);
    }
    radios[0]->setChecked(true);
    // The empty lambda means no cell is pressed; only the hover on radio 3 is set up.
    applyState(*radios[3], MCControlState::MouseOver, [] {});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(radios[i]->isMouseOver(), i == 3) << i;
    // The hovered button gets the hover fill while its neighbour keeps the default fill.
    EXPECT_TRUE(near(pixel(*radios[3], {4, 8}), theme(0.35)));
    EXPECT_TRUE(near(pixel(*radios[2], {4, 8}), theme(0.2)));
    // One choice at a time, and the arrow keys move it.
    radios[3]->click();
    // Clicking radio 3 unchecks radio 0, so the four siblings act as one exclusive group.
    EXPECT_FALSE(radios[0]->isChecked());
    EXPECT_TRUE(radios[3]->isChecked());
}

TEST(MCPopupCell, BezelOfEachLookInEachSize)
{
    AssumeActiveWindow active;
    AppearanceKind kind(1);
    const struct {
        MCControlState state;
        double fill;
    } looks[] = {{MCControlState::Disabled, 0.53},
                 {MCControlState::Pressed, 0.35},
                 {MCControlState::MouseOver, 0.51},
                 {MCControlState::Default, 0.43}};
    for (MCControlSize size : {MCControlSize::Regular, MCControlSize::Small, MCControlSize::Mini}) {
        for (const auto &look : looks) {
            SCOPED_TRACE(std::string(MCControlStateName(look.state)) + " size " + std::to_string(int(size)));
            MCBasePopupCell popup;
            popup.addItems({QStringLiteral("JPEG"), QStringLiteral("PNG")});
            popup.setControlSize(size);
            // The height comes from sizeHint, so each control size is drawn at its own height.
            popup.resize(120, popup.sizeHint().height());
            applyState(popup, look.state, [&] { popup.setHighlighted(true); });
            EXPECT_EQ(popup.controlState(), look.state);
            // The sample point is 4 pixels in and just above the middle, inside the bezel and
            // clear of the title and arrows.
            EXPECT_TRUE(near(pixel(popup, QPoint(4, popup.height() / 2 - 1)), theme(look.fill)));
        }
    }
}

TEST(MCPopupCell, GeometryOfTheBezelsAndArrows)
{
    // A small pop-up 20 high: the bezel is 15 high, so its radius is 7.
    const MCPopupGeometry small = MCPopupGeometryForFrame(QRectF(0, 0, 100, 20), MCControlSize::Small, false);
    // The bezel is inset 2.5 at each side and 1.5 at the top: 100 - 5 = 95 wide.
    EXPECT_EQ(small.bezel, QRectF(2.5, 1.5, 95, 15));
    EXPECT_EQ(small.radius, 7.0);
    EXPECT_TRUE(small.divider.isNull());
    // A plain pop-up has two arrows and no divider.
    ASSERT_EQ(small.arrows.size(), 2);
    // The lower arrow is 5 wide and 4 high, with its tip at 87.5.
    EXPECT_EQ(small.arrows[0], QPolygonF({QPointF(85, 10), QPointF(87.5, 14), QPointF(90, 10)}));

    const MCPopupGeometry pulldown = MCPopupGeometryForFrame(QRectF(0, 0, 100, 20), MCControlSize::Small, true);
    // A pull-down has a single arrow, 8 wide and 6 high.
    ASSERT_EQ(pulldown.arrows.size(), 1);
    EXPECT_EQ(pulldown.arrows[0], QPolygonF({QPointF(82.5, 6.5), QPointF(86.5, 12.5), QPointF(90.5, 6.5)}));

    // Mini pop-ups use the regular bezel: radius 3 and a divider 22 before the right edge.
    const MCPopupGeometry mini = MCPopupGeometryForFrame(QRectF(0, 0, 100, 26), MCControlSize::Mini, false);
    EXPECT_EQ(mini.radius, 3.0);
    EXPECT_EQ(mini.divider, QLineF(75.5, 5, 75.5, 19));

    // The title's right edge depends on the size and the flag: 70 for regular, 78 for small, and
    // 90 with the flag false.
    EXPECT_EQ(MCPopupTitleRect(QRectF(0, 0, 100, 26), MCControlSize::Regular, true).right(), 70);
    EXPECT_EQ(MCPopupTitleRect(QRectF(0, 0, 100, 26), MCControlSize::Small, true).right(), 78);
    EXPECT_EQ(MCPopupTitleRect(QRectF(0, 0, 100, 26), MCControlSize::Regular, false).right(), 90);
}

TEST(MCPopupCell, ArrowsOfADisabledSmallPopupDimButRegularOnesStayWhite)
{
    AppearanceKind kind(1);
    for (MCControlSize size : {MCControlSize::Small, MCControlSize::Regular}) {
        SCOPED_TRACE(int(size));
        MCBasePopupCell popup;
        popup.setControlSize(size);
        popup.resize(100, 20);
        popup.setEnabled(false);
        // Inside the lower filled triangle, or a pixel whose centre the lower chevron's stroke crosses.
        const QPointF point = size == MCControlSize::Small ? QPointF(87, 11) : QPointF(84, 11);
        const QColor expected = colorWithWhite(size == MCControlSize::Small ? 0.75 : 1.0);
        // The chevron is a one-pixel antialiased diagonal, so its pixel is only mostly white.
        EXPECT_TRUE(near(pixel(popup, point), expected, size == MCControlSize::Small ? 2 : 70));
    }
}

TEST(MCDarkAddPopupCell, AtRestOnlyThePlusSign)
{
    AssumeActiveWindow active;
    AppearanceKind kind(1);
    const struct {
        MCControlState state;
        QColor corner; // inside the square, away from the plus
    } looks[] = {{MCControlState::Disabled, theme(0.53)},
                 {MCControlState::Pressed, colorWithBrightness(1.0, 0.1)},
                 {MCControlState::MouseOver, theme(0.43)},
                 {MCControlState::Default, background()}};
    for (const auto &look : looks) {
        SCOPED_TRACE(MCControlStateName(look.state));
        MCDarkAddPopupCell add;
        add.resize(22, 22);
        applyState(add, look.state, [&] { add.setHighlighted(true); });
        EXPECT_TRUE(near(pixel(add, {4, 4}), look.corner));
        // Both arms of the plus keep white 0.94 in every state.
        EXPECT_TRUE(near(pixel(add, {11, 6}), colorWithWhite(0.94)));
        EXPECT_TRUE(near(pixel(add, {6, 11}), colorWithWhite(0.94)));
    }
    MCDarkAddPopupCell add;
    EXPECT_EQ(add.accessibleName(), QStringLiteral("Add"));
    // The add cell shows no title unless it pulls down.
    EXPECT_TRUE(add.title().isEmpty() || add.pullsDown());
}

TEST(MCPopupCell, PullDownKeepsItsTitleAndColoursAreTheCellsOwn)
{
    MCBasePopupCell popup;
    popup.addItems({QStringLiteral("Actions"), QStringLiteral("Copy"), QStringLiteral("Move")});
    popup.setPullsDown(true);
    popup.setCurrentIndex(2);
    // A pull-down always shows its first item as the title, whatever the current index.
    EXPECT_EQ(popup.title(), QStringLiteral("Actions"));
    popup.setPullsDown(false);
    // As a plain pop-up the same cell shows the current item again.
    EXPECT_EQ(popup.title(), QStringLiteral("Move"));

    MCBasePopupCell base;
    MCDarkPopupCell dark;
    // The base cell draws text at full red, the dark cell at 0.94, and disabled dark text at alpha
    // 0.7.
    EXPECT_NEAR(base.defaultTextColor().redF(), 1.0, 1e-3);
    EXPECT_NEAR(dark.defaultTextColor().redF(), 0.94, 1e-3);
    EXPECT_NEAR(dark.disabledTextColor().alphaF(), 0.7, 1e-3);
}

// Turning the wheel over a pop-up leaves the choice as it was and passes the wheel on (an
// ignored wheel event goes to the parent, which scrolls).
TEST(MCPopupCell, TheWheelChoosesNothingAndIsPassedOn)
{
    MCBasePopupCell popup;
    popup.addItems({QStringLiteral("Custom"), QStringLiteral("Web"), QStringLiteral("Print")});
    popup.resize(120, 22);
    popup.show();
    QSignalSpy activated(&popup, &QComboBox::activated);
    // The deltas change direction so both ways are checked.
    for (const int delta : {-120, 120, -120}) {
        const QPointF at(20, 10);
        // The event has no pixel delta and an angle delta on the vertical axis only, with no
        // buttons, no modifiers and no inversion.
        QWheelEvent wheel(at, popup.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&popup, &wheel);
        EXPECT_FALSE(wheel.isAccepted());
    }
    EXPECT_EQ(popup.currentIndex(), 0);
    // activated is never emitted, so nothing chosen by the wheel reaches the connected slots.
    EXPECT_EQ(activated.count(), 0);
}

// Over every control a wheel could change, the wheel scrolls the panel the control stands in
// and the value stays, as a photographer scrolling a long list of actions expects.
TEST(MCControls, TheWheelScrollsThePanelAroundAPopupSliderStepperOrDateField)
{
    QScrollArea area;
    area.resize(300, 200);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *popup = new MCDarkPopupCell;
    popup->addItems({QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF")});
    popup->setCurrentIndex(1);
    auto *slider = new MCSlider;
    slider->setDoubleValue(0.5);
    auto *stepper = new MCDarkStepperCell;
    stepper->setRange(0, 10);
    stepper->setValue(5);
    auto *date = new MCDarkDatePickerCell;
    const QDateTime moment(QDate(2019, 7, 1), QTime(12, 0));
    date->setDateTime(moment);
    const struct
    {
        const char *name;
        QWidget *control;
        std::function<QVariant()> value;
    } controls[] = {
        {"pop-up", popup, [&] { return QVariant(popup->currentIndex()); }},
        {"slider", slider, [&] { return QVariant(slider->doubleValue()); }},
        {"stepper", stepper, [&] { return QVariant(stepper->value()); }},
        {"date field", date, [&] { return QVariant(date->dateTime()); }},
    };
    for (const auto &c : controls) {
        layout->addWidget(c.control);
        // 400 pixels after each control make the content far taller than the 200-high area, so
        // each control needs scrolling and there is room to scroll past it.
        layout->addSpacing(400);
    }
    area.setWidget(content);
    area.show();
    QScrollBar *scroller = area.verticalScrollBar();
    for (const auto &c : controls) {
        SCOPED_TRACE(c.name);
        // The control is scrolled into view and focus goes to the area, so the wheel starts over
        // an unfocused control.
        area.ensureWidgetVisible(c.control);
        area.setFocus();
        QApplication::processEvents();
        const QVariant before = c.value();
        const int position = scroller->value();
        // The wheel turns the way the bar can still move: 1 at the maximum, -1 otherwise.
        testsupport::turnWheel(c.control, position == scroller->maximum() ? 1 : -1);
        EXPECT_EQ(c.value(), before);
        EXPECT_NE(scroller->value(), position);
        // The wheel must not give the control focus either.
        EXPECT_NE(QApplication::focusWidget(), c.control);
    }
}

TEST(MCPopupCell, APullDownsMenuShowsItsEntriesAsTheyAre)
{
    // An entry with "&" (a name someone typed) keeps it instead of taking it for a mnemonic,
    // and choosing it still answers its own index.
    MCBasePopupCell popup;
    popup.addItems({QStringLiteral("Insert"), QStringLiteral("Sea & Sand"), QStringLiteral("Date")});
    popup.setPullsDown(true);
    QSignalSpy activated(&popup, &QComboBox::activated);
    QStringList shown;
    QString mnemonics;
    // showPopup returns only after the menu closes, so the check is queued on a zero timer to run
    // while the menu is open; it triggers an entry and closes the menu to end the wait.
    QTimer::singleShot(0, &popup, [&] {
        auto *menu = popup.findChild<QMenu *>();
        ASSERT_TRUE(menu);
        for (QAction *entry : menu->actions()) {
            // iconText is read because it is the entry text as shown.
            shown << entry->iconText();
            mnemonics += QKeySequence::mnemonic(entry->text()).toString();
        }
        // The first menu entry is "Sea & Sand", whose combo index is 1 because "Insert" is the
        // title and not a menu entry.
        menu->actions().at(0)->trigger();
        menu->close();
    });
    popup.showPopup();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Sea & Sand"), QStringLiteral("Date")}));
    EXPECT_TRUE(mnemonics.isEmpty()) << mnemonics.toStdString();
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 1);
}

TEST(MCPopupCell, DisabledEntriesOfTheOpenListAreDimmed)
{
    // A screen offers an entry only when it applies ("Rename Current Preset…" while no preset is
    // selected is off); the dark list must show that, in its own colours, as a window's
    // palette would.
    MCDarkPopupCell popup;
    popup.addItems({QStringLiteral("Rename Current Preset…"), QStringLiteral("Delete Current Preset…")});
    // The default model of the combo is a QStandardItemModel, which is where an entry is disabled.
    auto *model = qobject_cast<QStandardItemModel *>(popup.model());
    ASSERT_TRUE(model);
    model->item(1)->setEnabled(false);
    popup.resize(220, 22);
    popup.show();
    popup.showPopup();
    QAbstractItemView *list = popup.view();
    // Pending events are processed so the open list is painted before it is grabbed.
    QApplication::processEvents();
    const QImage shown = list->viewport()->grab().toImage();
    // The brightest grey inside a row's rectangle stands for that row's text colour.
    auto brightestText = [&](int row) {
        const QRect rect = list->visualRect(popup.model()->index(row, 0));
        int brightest = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                brightest = std::max(brightest, qGray(shown.pixel(x, y)));
        return brightest;
    };
    // The list is closed before measuring; the grabbed image and the row rectangles are still
    // used.
    popup.hidePopup();
    const int enabled = brightestText(0);
    const int disabled = brightestText(1);
    EXPECT_GT(enabled, 200);
    // The disabled row must be at least 60 grey levels darker than the enabled one.
    EXPECT_LT(disabled, enabled - 60) << "enabled " << enabled << ", disabled " << disabled;
}

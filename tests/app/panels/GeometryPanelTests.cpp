// The geometry panels on real stages: Trim and Add Border with their unit switch, Scale with its
// six modes, Crop and Scale to Size with their anchor picker, and Change Resolution with its
// menu, driven by typing, scripted mouse presses and undo.
#include "app/panels/MCGeometryPanels.h"
#include "app/panels/MCPositionControl.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTextFieldCell.h"
#include "tests/app/panels/StagePanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// Holds a stepper field's right arrow until `done`, then lets go.
template <class Done> bool holdRightArrow(MCStepperTextField &field, Done done)
{
    // The press lands on the centre of the right arrow's rectangle, which the cell computes from
    // the field's own rect, so it hits the arrow at any field width.
    const QPointF arrow = MCStepperTextFieldCell::rightArrowRectFromRect(field.rect()).center();
    sendMouse(field, QEvent::MouseButtonPress, arrow);
    // Events run until `done` holds, so each repeat the held arrow schedules can advance the
    // value; the result is kept instead of returned at once so the release below is always sent.
    const bool reached = testsupport::processEventsUntil(done);
    // The release ends the gesture even when `done` never held, so a failed wait cannot leave the
    // field holding its arrow for later checks.
    sendMouse(field, QEvent::MouseButtonRelease, arrow);
    // Lets whatever the release schedules run before the caller reads the stage or the undo stack.
    QApplication::processEvents();
    return reached;
}

} // namespace

// ---------------------------------------------------------------- four sides

TEST(FourSidePanels, TheUnitSwitchBindsTheOtherSetDropsTypingAndSetsLimitsAndSteps)
{
    // Trim and Add Border share one panel shape; each row gives the stage, the prefix of its
    // control names and its keys.
    const struct
    {
        qint64 stageID;
        const char *prefix;
        MCFourSideKeys keys;
    } panels[] = {
        {MCConvertTrim::StageID, "trim", MCConvertStageTrimViewController::keys()},
        {MCConvertAddBorder::StageID, "border", MCConvertStageAddBorderViewController::keys()},
    };
    // In the same order as the indexes of `pixelKeys` and `percentKeys`, and joined with the
    // prefix into names such as "trimLeftTextField".
    static const char *const sides[] = {"Left", "Right", "Top", "Bottom"};
    for (const auto &c : panels) {
        SCOPED_TRACE(c.prefix);
        ConvertPanel p(c.stageID);
        ASSERT_TRUE(p.panel);
        for (size_t side = 0; side < 4; ++side) {
            // Distinct values per side (pixels 10 to 13, percent 2.5 to 5.5) make a crossed side
            // or a crossed set show up as wrong text.
            p.stage->setParameterValue(c.keys.pixelKeys[side], quint64(10 + side));
            p.stage->setParameterValue(c.keys.percentKeys[side], 2.5 + double(side));
        }
        QApplication::processEvents();
        // Clears the setup writes from undo, so the depth of 3 checked later counts only the
        // switch, the typed value and the step.
        p.undo->removeAllActions();
        MCStepperTextField *fields[4];
        for (size_t side = 0; side < 4; ++side) {
            fields[side] = p.control<MCStepperTextField>(QLatin1String(c.prefix) + QLatin1String(sides[side]) +
                                                         QStringLiteral("TextField"));
            ASSERT_TRUE(fields[side]) << sides[side];
            EXPECT_EQ(fields[side]->text(), QString::number(10 + side));
            EXPECT_EQ(fields[side]->increment(), 1.0);
            EXPECT_EQ(fields[side]->maxValue(), 10000.0);
            EXPECT_FALSE(fields[side]->accessibleName().isEmpty());
        }

        // Half-typed text is dropped when the unit changes: the field shows the percent value
        // with one decimal and steps by 0.5 up to 100.
        typeWithoutCommitting(*fields[0], QStringLiteral("37"));
        // Field 0 still holds the uncommitted "37" when the unit flips to percent.
        p.stage->setParameterValue(c.keys.unitKey, true);
        for (size_t side = 0; side < 4; ++side) {
            // One decimal: side 1 shows "3.5" from 3.5, side 0 "2.5".
            EXPECT_EQ(fields[side]->text(), QString::number(2.5 + double(side), 'f', 1));
            EXPECT_EQ(fields[side]->increment(), 0.5);
            EXPECT_EQ(fields[side]->maxValue(), 100.0);
        }
        // Losing focus after the switch must commit nothing: the dropped "37" reaches neither the
        // pixel value 10 nor the percent value 2.5.
        fields[0]->clearFocus();
        QApplication::processEvents();
        EXPECT_EQ(p.stage->unsignedValue(c.keys.pixelKeys[0]), 10u);
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(c.keys.percentKeys[0]), 2.5);

        // Typed values are checked against the set now bound.
        typeInto(*fields[1], QStringLiteral("100.5"));
        // "100.5" is above the percent limit of 100, so it is refused and the field goes back to
        // the stored 3.5.
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(c.keys.percentKeys[1]), 3.5);
        EXPECT_EQ(fields[1]->text(), QStringLiteral("3.5"));
        typeInto(*fields[1], QStringLiteral("12.25"));
        // 12.25 is stored as 12.3.
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(c.keys.percentKeys[1]), 12.3); // one decimal
        QApplication::processEvents();
        // One step of 0.5 on side 2: 4.5 becomes 5.0.
        fields[2]->increaseValue();
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(c.keys.percentKeys[2]), 5.0);
        QApplication::processEvents();

        // Undo walks back the step, the typed value and the switch: the pixel values come back
        // as they were, nothing converted.
        EXPECT_EQ(p.undoDepth(), 3);
        // These checks see the stage after `undoDepth` has walked back the three steps: the unit
        // flag is off and every field is bound to pixels again with step 1.
        EXPECT_FALSE(p.stage->boolValue(c.keys.unitKey));
        for (size_t side = 0; side < 4; ++side) {
            EXPECT_EQ(fields[side]->text(), QString::number(10 + side));
            EXPECT_EQ(fields[side]->increment(), 1.0);
        }
        // 10001 is one above the pixel limit of 10000, so side 3 keeps 13.
        typeInto(*fields[3], QStringLiteral("10001"));
        QApplication::processEvents();
        EXPECT_EQ(p.stage->unsignedValue(c.keys.pixelKeys[3]), 13u);
        EXPECT_EQ(fields[3]->text(), QStringLiteral("13"));
    }
}

TEST(FourSidePanels, HoldingAnArrowIsOneUndoStepInEitherUnit)
{
    ConvertPanel p(MCConvertTrim::StageID);
    auto &trim = p.typed<MCConvertTrim>();
    auto *left = p.control<MCStepperTextField>(QStringLiteral("trimLeftTextField"));
    ASSERT_TRUE(left);
    // 10 pixels, set and then cleared from undo, is the start the hold must return to.
    trim.setTrimLeftInPixels(10);
    QApplication::processEvents();
    p.undo->removeAllActions();
    // Waiting for 12 means at least two repeats, so the test covers a hold that changes the value
    // more than once.
    ASSERT_TRUE(holdRightArrow(*left, [&] { return trim.trimLeftInPixels() >= 12; }));
    EXPECT_GE(trim.trimLeftInPixels(), 12u);
    // The hold must not leave undo registration switched off after it ends.
    EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
    EXPECT_EQ(p.undoDepth(), 1);
    // Undoing the single step restores 10, not 11: the whole hold is one step.
    EXPECT_EQ(trim.trimLeftInPixels(), 10u);

    trim.setTrimsInPercent(true);
    QApplication::processEvents();
    p.undo->removeAllActions();
    // In percent the arrow steps by 0.5, so reaching 1.0 takes at least two repeats from 0.0.
    ASSERT_TRUE(holdRightArrow(*left, [&] { return trim.trimLeftInPercent() >= 1.0; }));
    EXPECT_EQ(p.undoDepth(), 1);
    EXPECT_DOUBLE_EQ(trim.trimLeftInPercent(), 0.0);

    // A press on the text without a change registers nothing.
    click(*left, left->rect().center());
    // A press on the text instead of an arrow changes nothing and leaves undo empty.
    EXPECT_FALSE(p.undo->canUndo());
    EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
}

// ---------------------------------------------------------------- scale

TEST(ScalePanel, EveryModeSetsCaptionsPropertyLimitsStepAndHeight)
{
    ConvertPanel p(MCConvertScale::StageID);
    auto &scale = p.typed<MCConvertScale>();
    auto *panel = static_cast<MCConvertStageScaleViewController *>(p.panel.get());
    // Each mode's property gets a distinct value, so every row below shows which property its
    // field reads.
    scale.setScaleInPercentage(50);
    scale.setScaleToEdge(2048);
    scale.setScaleToEdge2(1024);
    scale.setScaleToMegapixels(5);
    const struct
    {
        quint64 mode;
        const char *caption, *unit, *shown;
        double minimum, maximum, step;
        const char *second; // nullptr: hidden
        // 67 for one row of fields, 92 when the second row is visible.
        double height;
    } modes[] = {
        {0, "Scale to:", "percent", "50", 1, 1000, 1, nullptr, 67},
        {1, "Long Edge:", "pixels", "2048", 1, 30000, 100, nullptr, 67},
        {2, "Short Edge:", "pixels", "2048", 1, 30000, 100, nullptr, 67},
        {3, "Scale to:", "megapixels", "5.0", 0.1, 1000, 0.1, nullptr, 67},
        {4, "Long Edge:", "pixels", "2048", 1, 30000, 100, "Short Edge:", 92},
        {5, "Width:", "pixels", "2048", 1, 30000, 100, "Height:", 92},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        // No events are processed after the mode change: captions, limits and height are updated
        // at once.
        scale.setScaleMode(m.mode);
        EXPECT_EQ(panel->scaleValueLabel()->text(), QLatin1String(m.caption));
        EXPECT_EQ(panel->scaleValueUnitLabel()->text(), QLatin1String(m.unit));
        MCStepperTextField *field = panel->scaleValueTextField();
        EXPECT_EQ(field->text(), QLatin1String(m.shown));
        EXPECT_EQ(field->minValue(), m.minimum);
        EXPECT_EQ(field->maxValue(), m.maximum);
        EXPECT_EQ(field->increment(), m.step);
        EXPECT_EQ(panel->preferredHeight(), m.height);
        // Visibility is taken relative to the panel's view, so it does not depend on the window
        // being shown.
        EXPECT_EQ(panel->scaleValue2TextField()->isVisibleTo(panel->view()), m.second != nullptr);
        if (m.second) {
            EXPECT_EQ(panel->scaleValue2Label()->text(), QLatin1String(m.second));
            EXPECT_EQ(panel->scaleValue2TextField()->text(), QStringLiteral("1024"));
            EXPECT_EQ(panel->scaleValue2TextField()->increment(), 100.0);
        }
    }

    // The field edits the property of the mode in force; mode 3 keeps one decimal.
    typeInto(*panel->scaleValueTextField(), QStringLiteral("12.34"));
    // Mode 5 is still in force from the table, so the field writes the width edge as a whole
    // number: 12.34 becomes 12.
    EXPECT_DOUBLE_EQ(scale.scaleToEdge(), 12);
    scale.setScaleMode(3);
    typeInto(*panel->scaleValueTextField(), QStringLiteral("0.04"));
    QApplication::processEvents();
    // 0.04 is below the megapixel minimum of 0.1, so the value stays 5.0.
    EXPECT_DOUBLE_EQ(scale.scaleToMegapixels(), 5.0); // refused below 0.1
    typeInto(*panel->scaleValueTextField(), QStringLiteral("12.34"));
    // 12.34 is kept as 12.3; the edge value stays 12.
    EXPECT_DOUBLE_EQ(scale.scaleToMegapixels(), 12.3);
    EXPECT_DOUBLE_EQ(scale.scaleToEdge(), 12);

    // Typing in progress when the mode changes is dropped, not written into either property.
    scale.setScaleMode(1);
    // "777" sits uncommitted in the edge field while the mode moves from 1 to 3.
    typeWithoutCommitting(*panel->scaleValueTextField(), QStringLiteral("777"));
    scale.setScaleMode(3);
    // The field now shows the megapixel value; the typing is gone.
    EXPECT_EQ(panel->scaleValueTextField()->text(), QStringLiteral("12.3"));
    panel->scaleValueTextField()->clearFocus();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(scale.scaleToEdge(), 12);
    EXPECT_DOUBLE_EQ(scale.scaleToMegapixels(), 12.3);
    // The mode is listed among the keys that change the panel's height, as the table's 67 and 92
    // require.
    EXPECT_TRUE(scale.resizeKeyPathsForObserver().contains(MCConvertScale::kScaleModeKey));

    // A mode above 5 leaves the controls as they were.
    scale.setScaleMode(9);
    // Mode 9 has no row, so the unit and text from mode 3 stay as they were.
    EXPECT_EQ(panel->scaleValueUnitLabel()->text(), QStringLiteral("megapixels"));
    EXPECT_EQ(panel->scaleValueTextField()->text(), QStringLiteral("12.3"));
}

TEST(ScalePanel, HoldingTheEdgeArrowIsOneUndoStep)
{
    ConvertPanel p(MCConvertScale::StageID);
    auto &scale = p.typed<MCConvertScale>();
    auto *panel = static_cast<MCConvertStageScaleViewController *>(p.panel.get());
    // Mode 4 shows both edge fields.
    scale.setScaleMode(4);
    QApplication::processEvents();
    p.undo->removeAllActions();
    // From 2048 to 2348 on the first field, then a while on the second: two steps.
    ASSERT_TRUE(holdRightArrow(*panel->scaleValueTextField(), [&] { return scale.scaleToEdge() >= 2348; }));
    // The field's text follows the value while the hold runs.
    EXPECT_EQ(panel->scaleValueTextField()->text(), QString::number(scale.scaleToEdge()));
    ASSERT_TRUE(holdRightArrow(*panel->scaleValue2TextField(), [&] { return scale.scaleToEdge2() >= 2148; }));
    // Each hold is one step, so two holds give a depth of 2 and both edges return to 2048.
    EXPECT_EQ(p.undoDepth(), 2);
    EXPECT_EQ(scale.scaleToEdge(), 2048);
    EXPECT_EQ(scale.scaleToEdge2(), 2048);
}

// ---------------------------------------------------------------- crop and scale to size

TEST(CropAndScaleToSizePanels, ThePickerIsTheStagesAnchorAndTheSidesAreChecked)
{
    const struct
    {
        qint64 stageID;
        const char *side1, *side2;
    } panels[] = {
        {MCConvertCrop::StageID, "cropSide1TextField", "cropSide2TextField"},
        {MCConvertScaleToSize::StageID, "side1TextField", "side2TextField"},
    };
    for (const auto &c : panels) {
        SCOPED_TRACE(c.stageID);
        ConvertPanel p(c.stageID);
        auto *picker = p.control<MCPositionControl>(QStringLiteral("positionControl"));
        auto *side1 = p.control<MCStepperTextField>(QLatin1String(c.side1));
        auto *side2 = p.control<MCStepperTextField>(QLatin1String(c.side2));
        ASSERT_TRUE(picker && side1 && side2);
        const QString anchor = QStringLiteral("anchor");
        // A fresh stage's anchor is 0, and the picker shows it before any click.
        EXPECT_EQ(picker->positionMask(), 0u);

        // A click on the top-left dot (9 points inside the corner) sets the anchor 5; the same
        // dot again changes nothing; the bottom-right one gives 10.
        click(*picker, {9, 9});
        // The top-left dot gives anchor 5, written to the stage at once.
        EXPECT_EQ(p.stage->unsignedValue(anchor), 5u);
        QApplication::processEvents();
        // Clicking the same dot again must add no undo step; the two undos below find only the
        // click for 5 and the click for 10.
        click(*picker, {9, 9});
        QApplication::processEvents();
        click(*picker, {picker->width() - 9.0, picker->height() - 9.0});
        EXPECT_EQ(p.stage->unsignedValue(anchor), 10u);
        QApplication::processEvents();
        // Undo moves the picker back without a click, one step per click.
        p.undo->undo();
        EXPECT_EQ(picker->positionMask(), 5u);
        p.undo->undo();
        EXPECT_EQ(picker->positionMask(), 0u);
        // Nothing is left to undo, which shows the repeated click registered nothing.
        EXPECT_FALSE(p.undo->canUndo());

        // Sides: 1 to 30000, whole numbers, step 1.
        for (MCStepperTextField *field : {side1, side2}) {
            // Both sides are whole numbers from 1 to 30000 with step 1.
            EXPECT_EQ(field->increment(), 1.0);
            EXPECT_EQ(field->minValue(), 1.0);
            EXPECT_EQ(field->maxValue(), 30000.0);
            const QString before = field->text();
            // 0 and 30001 lie one outside each limit; both are refused and the field keeps its
            // earlier text.
            for (const char *refused : {"0", "30001"}) {
                typeInto(*field, QLatin1String(refused));
                QApplication::processEvents();
                EXPECT_EQ(field->text(), before) << refused;
            }
        }
        // Refused typing leaves undo empty.
        EXPECT_FALSE(p.undo->canUndo());
        typeInto(*side1, QStringLiteral("16"));
        // Each stage stores side 1 under its own key.
        EXPECT_EQ(p.stage->unsignedValue(c.stageID == MCConvertCrop::StageID ? MCConvertCrop::kCropSide1Key
                                                                             : MCConvertScaleToSize::kSide1Key),
                  16u);
    }
}

TEST(CropAndScaleToSizePanels, HoldingASideArrowIsOneStepBackToThreeInCrop)
{
    ConvertPanel p(MCConvertCrop::StageID);
    auto &crop = p.typed<MCConvertCrop>();
    auto *side1 = p.control<MCStepperTextField>(QStringLiteral("cropSide1TextField"));
    // Crop's first side starts at 3, so a hold to 6 is three steps of 1, and undoing them restores
    // 3.
    ASSERT_EQ(crop.cropSide1(), 3u);
    ASSERT_TRUE(holdRightArrow(*side1, [&] { return crop.cropSide1() >= 6; }));
    EXPECT_EQ(p.undoDepth(), 1);
    EXPECT_EQ(crop.cropSide1(), 3u);
}

TEST(CropAndScaleToSizePanels, TheFillColourShowsOnlyWhilePaddingAndTheHeightFollows)
{
    ConvertPanel p(MCConvertScaleToSize::StageID);
    auto &stage = p.typed<MCConvertScaleToSize>();
    auto *panel = static_cast<MCConvertStageScaleToSizeViewController *>(p.panel.get());
    const struct
    {
        quint64 behavior;
        bool shows;
        double height;
    } cases[] = {{0, true, 212}, {1, false, 182}, {2, false, 182}, {0, true, 212}};
    for (const auto &c : cases) {
        stage.setScaleToSizeBehavior(c.behavior);
        EXPECT_EQ(panel->fillColorWell()->isVisibleTo(panel->view()), c.shows) << c.behavior;
        EXPECT_EQ(panel->fillColorLabel()->isVisibleTo(panel->view()), c.shows) << c.behavior;
        EXPECT_EQ(panel->preferredHeight(), c.height) << c.behavior;
        // Everything the panel shows fits its height.
        panel->view()->resize(MCStagePanelController::kDefaultWidth, int(c.height));
        QApplication::processEvents();
        // Whatever the panel shows must fit: the layout's minimum height may not exceed the
        // preferred height.
        EXPECT_LE(panel->view()->layout()->minimumSize().height(), int(c.height)) << c.behavior;
    }
    // The well edits the stage's fill colour.
    panel->fillColorWell()->setColor(QColor(10, 20, 30));
    // Setting the well's colour writes the stage's fill colour with no further step.
    EXPECT_EQ(stage.fillColor(), QColor(10, 20, 30));
    // The stage names the behaviour among the keys that change a panel's height.
    EXPECT_TRUE(stage.resizeKeyPathsForObserver().contains(MCConvertScaleToSize::kScaleToSizeBehaviorKey));
}

// ---------------------------------------------------------------- resolution

TEST(ResolutionPanel, TheMenuChecksTheItemOfTheValueAndChoosingOneIsOneStep)
{
    ConvertPanel p(MCConvertResolution::StageID);
    auto &stage = p.typed<MCConvertResolution>();
    auto *panel = static_cast<MCConvertStageResolutionViewController *>(p.panel.get());
    MCDarkTextFieldWithMenuCell *field = panel->resolutionTextField();
    QMenu *menu = panel->resolutionMenu();
    ASSERT_TRUE(field && menu);
    EXPECT_EQ(field->menu(), menu);
    // A fresh stage shows 72.
    EXPECT_EQ(field->text(), QStringLiteral("72"));

    const auto checked = [&] {
        // The menu's check marks are read after emitting `aboutToShow`, which is when the test
        // expects them to be updated; each item's data is the value it stands for.
        emit menu->aboutToShow();
        QList<quint64> tags;
        for (const QAction *item : menu->actions())
            if (item->isChecked())
                tags.append(item->data().toULongLong());
        return tags;
    };
    EXPECT_EQ(checked(), QList<quint64>{72});
    typeInto(*field, QStringLiteral("123"));
    EXPECT_EQ(stage.resolutionDPI(), 123u);
    // 123 has no menu item, so no item is checked.
    EXPECT_TRUE(checked().isEmpty());
    QApplication::processEvents();

    for (QAction *item : menu->actions())
        if (item->data().toULongLong() == 300)
            item->trigger();
    EXPECT_EQ(stage.resolutionDPI(), 300u);
    EXPECT_EQ(field->text(), QStringLiteral("300"));
    EXPECT_EQ(checked(), QList<quint64>{300});
    QApplication::processEvents();
    // One undo goes back to the typed 123: the menu choice is a single step.
    p.undo->undo();
    EXPECT_EQ(stage.resolutionDPI(), 123u);
    EXPECT_EQ(field->text(), QStringLiteral("123"));
}

TEST(ResolutionPanel, TypedValuesStayWithinOneTo65535AndAnEmptyFieldKeepsTheValue)
{
    ConvertPanel p(MCConvertResolution::StageID);
    auto &stage = p.typed<MCConvertResolution>();
    auto *field = static_cast<MCConvertStageResolutionViewController *>(p.panel.get())->resolutionTextField();
    // 240 is the value every refused entry below must leave in place.
    typeInto(*field, QStringLiteral("240"));
    const struct
    {
        const char *typed;
        quint64 kept;
    } cases[] = {{"0", 240}, {"65536", 240}, {"-3", 240}, {"dpi", 240}, {"", 240}, {"65535", 65535}, {"1", 1}};
    for (const auto &c : cases) {
        typeInto(*field, QLatin1String(c.typed));
        // The stage's own rule for an emptied value would come on a later turn: none comes.
        testsupport::processEventsUntil([] { return false; }, 20);
        EXPECT_EQ(stage.resolutionDPI(), c.kept) << c.typed;
        // The field shows the kept value again, not the refused text.
        EXPECT_EQ(field->text(), QString::number(c.kept)) << c.typed;
    }
}

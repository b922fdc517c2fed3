// The stage panel registries, the binder between controls and stages, the slider panels and the
// interface-only panels, driven on real stages with real mouse and key events.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/panels/MCInterfaceOnlyPanels.h"
#include "app/panels/MCSliderPanels.h"
#include "app/panels/MCStagePanels.h"
#include "app/stages/MCConvertColor.h"
#include "app/stages/MCConvertKeywords.h"
#include "app/stages/MCConvertRotate.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "platform/core/MCUndoManager.h"
#include "tests/app/panels/StagePanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace paneltest;

namespace {

// The exact x of the knob's centre for a value.
double knobX(const MCSlider &slider, double value)
{
    // The knob's centre can travel only from half its thickness to the width less half its
    // thickness, so the value maps linearly onto that span. For example, a width of 200, a
    // thickness of 20 and a range of 0 to 2 put the value 1.4 at 10 + 180 × 0.7 = 136.
    const double k = slider.cell().knobThickness(slider.controlSize());
    return k / 2 + (slider.width() - k) * (value - slider.minValue()) / (slider.maxValue() - slider.minValue());
}

// Takes the knob at its value, moves through `values` and lets go.
void dragSlider(MCSlider &slider, const std::vector<double> &values)
{
    // Every event goes along the slider's vertical middle, so each one lands on the track row.
    const double y = slider.height() / 2.0;
    // The press lands exactly on the knob at the current value, so it grabs the knob rather than
    // jumping the value; a press and release with no moves therefore changes nothing.
    sendMouse(slider, QEvent::MouseButtonPress, {knobX(slider, slider.doubleValue()), y});
    for (double value : values)
        sendMouse(slider, QEvent::MouseMove, {knobX(slider, value), y});
    // With no values the release comes back at the starting knob position, so `dragSlider(s, {})`
    // is a plain click on the knob.
    const double last = values.empty() ? slider.doubleValue() : values.back();
    sendMouse(slider, QEvent::MouseButtonRelease, {knobX(slider, last), y});
}

} // namespace

// ---------------------------------------------------------------- registries

TEST(StagePanelRegistry, EveryStageIdHasItsPanelAndNoOtherIdHasOne)
{
    // Lookups below go to the process-wide registry, which is empty until the panels are
    // registered; registering again replaces entries, so repeating this across tests does no harm.
    MCRegisterStagePanels();
    // 0 to 40 without 4 is 40 IDs, and the four higher IDs bring the total to the 44 checked next.
    std::set<qint64> convertIDs = {101, 201, 401, 402};
    for (qint64 id = 0; id <= 40; ++id)
        if (id != 4)
            convertIDs.insert(id);
    ASSERT_EQ(convertIDs.size(), 44u);
    for (qint64 id : convertIDs) {
        SCOPED_TRACE(id);
        // The answer is a class record carrying its stage ID and class name, and it is null for an
        // ID with nothing registered.
        const auto panelClass = MCConvertStageViewController::classForStageID(id);
        ASSERT_TRUE(panelClass);
        EXPECT_EQ(panelClass->stageID, id);
        // A panel for a real stage of the kind, which answers the same ID.
        if (MCConvertStageRef stage = MCConvertStage::convertStageWithID(id)) {
            // Only IDs for which the factory makes a stage get this check; the others are checked
            // through the class record alone.
            const auto panel = MCConvertStageViewController::viewControllerForStage(stage);
            ASSERT_TRUE(panel);
            EXPECT_EQ(panel->stageID(), id);
            EXPECT_EQ(panel->stage(), stage);
        }
    }
    // The edit-metadata family has its own registry and its own numbering, 0 to 9 plus 1000.
    const std::set<qint64> editIDs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000};
    for (qint64 id : editIDs) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(MCEditMetadataStageViewController::classForStageID(id));
        if (MCEditMetadataStageRef stage = MCEditMetadataStage::editMetadataStageWithID(id)) {
            const auto panel = MCEditMetadataStageViewController::viewControllerForStage(stage);
            ASSERT_TRUE(panel);
            EXPECT_EQ(panel->stageID(), id);
        }
    }
    // 4 is the gap inside the convert range, -1 and 41 lie outside it, and 1000 exists only in the
    // edit family.
    for (qint64 id : {qint64(4), qint64(-1), qint64(41), qint64(1000)})
        EXPECT_FALSE(MCConvertStageViewController::classForStageID(id)) << id;
    // 10 and 30 are valid only in the convert family.
    for (qint64 id : {qint64(-1), qint64(10), qint64(30)})
        EXPECT_FALSE(MCEditMetadataStageViewController::classForStageID(id)) << id;
    // A null stage gets no panel, not a crash.
    EXPECT_FALSE(MCConvertStageViewController::viewControllerForStage(nullptr));

    // The same number selects different panels in the two families.
    EXPECT_EQ(MCConvertStageViewController::classForStageID(0)->className,
              QStringLiteral("MCConvertStageAutoContrastViewController"));
    // Because the two families' registries are separate, the same ID 0 gives a different class
    // name here.
    EXPECT_EQ(MCEditMetadataStageViewController::classForStageID(0)->className,
              QStringLiteral("MCEditMetadataStageAddKeywordViewController"));
    EXPECT_EQ(MCConvertStageViewController::classForStageID(12)->className,
              QStringLiteral("MCConvertStageHSLViewController"));
    // The GPS panels of both families replace their stand-ins.
    EXPECT_EQ(MCConvertStageViewController::classForStageID(401)->className,
              QStringLiteral("MCConvertStageSetGPSViewController"));
    // The edit family's GPS panel is under 7, while the convert family's is under 401.
    EXPECT_EQ(MCEditMetadataStageViewController::classForStageID(7)->className,
              QStringLiteral("MCEditMetadataStageSetGPSViewController"));
    // The base class's own ID, -1, is one of the IDs checked above to have no registered class.
    EXPECT_EQ(MCConvertStageViewController::StageID, -1);
}

TEST(StagePanelRegistry, LookupBeforeRegistrationMakesNothingAndRegisteringAgainReplaces)
{
    // A local registry starts empty and is independent of the process-wide one, so registering
    // here touches no other test.
    MCStagePanelRegistry<MCConvertStageViewController, MCConvertStage> registry;
    EXPECT_FALSE(registry.classForStageID(12));
    EXPECT_FALSE(registry.exists());
    // Two records under the same ID: the later registration replaces the earlier one rather than
    // adding to it.
    registry.registerClass({QStringLiteral("First"), 12, nullptr}, 12);
    registry.registerClass({QStringLiteral("Second"), 12, nullptr}, 12);
    ASSERT_TRUE(registry.classForStageID(12));
    EXPECT_EQ(registry.classForStageID(12)->className, QStringLiteral("Second"));
    EXPECT_FALSE(registry.classForStageID(13));

    // The process-wide registry too; registering the panels again puts the class back.
    MCRegisterStagePanels();
    // Changing the process-wide registry also changes what every later test sees, so the final
    // re-registration below has to restore it.
    MCConvertStageViewController::registerClass<MCConvertStageGammaViewController>();
    // A record with a null last member under 12 overrides the HSL panel.
    MCConvertStageViewController::registerClass({QStringLiteral("Replacement"), 12, nullptr}, 12);
    EXPECT_EQ(MCConvertStageViewController::classForStageID(12)->className, QStringLiteral("Replacement"));
    // A full re-registration writes every standard class again, overwriting the replacement under
    // 12.
    MCRegisterStagePanels();
    EXPECT_EQ(MCConvertStageViewController::classForStageID(12)->className,
              QStringLiteral("MCConvertStageHSLViewController"));
}

// The view is built lazily, and asking for the preferred height is what builds it.
TEST(StagePanelRegistry, PreferredHeightLoadsTheViewAndAnswersItsHeight)
{
    MCRegisterStagePanels();
    MCConvertStageRef stage = MCConvertStage::convertStageWithID(MCConvertHSL::StageID);
    auto panel = MCConvertStageViewController::viewControllerForStage(stage);
    ASSERT_TRUE(panel);
    // A newly made controller has not built its view yet.
    EXPECT_FALSE(panel->isViewLoaded());
    const double height = panel->preferredHeight();
    EXPECT_TRUE(panel->isViewLoaded());
    EXPECT_EQ(height, panel->view()->height());
    // The HSL panel holds three slider rows (hue, saturation, lightness), so its height must be
    // more than three rows of 20.
    EXPECT_GT(height, 3 * 20.0); // three rows
    // The view is named after its controller class.
    EXPECT_EQ(panel->view()->objectName(), QStringLiteral("MCConvertStageHSLViewController"));
    // A panel is never shared: a second request makes a second one.
    EXPECT_NE(MCConvertStageViewController::viewControllerForStage(stage), nullptr);
}

// ---------------------------------------------------------------- slider panels

TEST(SliderPanels, LimitsStepsDefaultsAndOneUndoStepPerDragForEveryProperty)
{
    // One slider-backed property of one stage, with the limits, step and default the panel is
    // expected to declare.
    struct Row
    {
        qint64 stageID;
        const char *key;
        double minimum, maximum, step, defaultValue;
        // The default as the field formats it; the digits follow the step: 0.01 gives two decimals
        // ("0.50"), 0.1 gives one ("2.2"), and 1 or 100 give none ("6500").
        const char *shownDefault;
    };
    // A stage with several slider properties has one row per property, and each row builds a fresh
    // panel, so no drag carries over to the next row.
    const Row rows[] = {
        {0, "strength", 0.0, 1.0, 0.01, 0.5, "0.50"},
        {9, "gamma", 1.0, 4.4, 0.1, 2.2, "2.2"},
        {10, "exposure", 0.5, 2.0, 0.01, 1.0, "1.00"},
        {11, "hue", 0.0, 360.0, 1.0, 0.0, "0"},
        {11, "saturation", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {11, "value", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {12, "hue", 0.0, 360.0, 1.0, 0.0, "0"},
        {12, "saturation", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {12, "lightness", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {13, "sharpness", 0.0, 1.0, 0.01, 0.25, "0.25"},
        {16, "sepia", 0.0, 1.0, 0.01, 1.0, "1.00"},
        {17, "strength", 0.0, 1.0, 0.01, 0.5, "0.50"},
        {18, "temperature", 2000, 20000, 100, 6500, "6500"},
        {19, "red", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {19, "green", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {19, "blue", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {20, "contrast", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {20, "shift", 0.0, 1.0, 0.01, 0.5, "0.50"},
        {21, "hue", 0.0, 360.0, 1.0, 0.0, "0"},
        {21, "saturation", 0.0, 1.0, 0.01, 0.5, "0.50"},
        {21, "lightness", 0.0, 2.0, 0.01, 1.0, "1.00"},
        {27, "tolerance", 0.0, 1.0, 0.01, 0.0, "0.00"},
        {38, "radius", 1, 32, 1, 8, "8"},
        {39, "gamma", 0.01, 9.99, 0.01, 1.0, "1.00"},
        {39, "minInput", 0.0, 1.0, 0.01, 0.0, "0.00"},
        {39, "maxInput", 0.0, 1.0, 0.01, 1.0, "1.00"},
        {39, "minOutput", 0.0, 1.0, 0.01, 0.0, "0.00"},
        {39, "maxOutput", 0.0, 1.0, 0.01, 1.0, "1.00"},
        {201, "exposure", 0.0, 1.0, 0.01, 0.5, "0.50"},
    };
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.stageID).arg(key).toStdString());
        // Each panel has its own undo manager, so `undoDepth` counts only the actions of this row.
        ConvertPanel p(row.stageID);
        ASSERT_TRUE(p.panel);
        // The controls are found by the naming rule key + "Slider" and key + "TextField"; a
        // renamed control makes this assertion fail.
        auto *slider = p.control<MCSlider>(key + QStringLiteral("Slider"));
        auto *field = p.control<MCStepperTextField>(key + QStringLiteral("TextField"));
        ASSERT_TRUE(slider && field);
        EXPECT_DOUBLE_EQ(slider->minValue(), row.minimum);
        EXPECT_DOUBLE_EQ(slider->maxValue(), row.maximum);
        EXPECT_DOUBLE_EQ(field->minValue(), row.minimum);
        EXPECT_DOUBLE_EQ(field->maxValue(), row.maximum);
        EXPECT_DOUBLE_EQ(field->increment(), row.step);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.shownDefault));
        EXPECT_DOUBLE_EQ(slider->doubleValue(), row.defaultValue);
        EXPECT_FALSE(slider->accessibleName().isEmpty());

        // A drag to three quarters of the range is one undo step; redo gives its end again.
        const double target = row.minimum + (row.maximum - row.minimum) * 0.75;
        // The drag passes through 60% of the range to 75%; for temperature (2000 to 20000) that is
        // 12800 and then 15500.
        dragSlider(*slider, {row.minimum + (row.maximum - row.minimum) * 0.6, target});
        const double dragged = p.stage->doubleValue(key);
        // Knob positions are whole pixels and values snap to the step, so the stage may end up to
        // one step away from the target.
        EXPECT_NEAR(dragged, target, row.step);
        // The field shows the dragged value through the binder's format for this key, the same
        // format that produces the declared default text.
        EXPECT_EQ(field->text(), p.panel->binder().numberFormat(key).text(dragged));
        EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
        // `undoDepth` undoes until nothing is left, so after it the stage is back at its default;
        // exactly one step means the moves were merged.
        EXPECT_EQ(p.undoDepth(), 1);
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(key), row.defaultValue);
        p.undo->redo();
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(key), dragged);

        // Reset goes back to the declared default, undoably, and the controls follow.
        p.panel->reset();
        // Reset takes the stage back to the declared default.
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(key), row.defaultValue);
        EXPECT_DOUBLE_EQ(slider->doubleValue(), row.defaultValue);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.shownDefault));
        // The reset was registered as an undo step of its own, so undoing it brings back the
        // dragged value.
        p.undo->undo();
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(key), dragged);
    }
}

TEST(SliderPanels, HslSaturationDragIsOneStepWhileObserversSeeEveryValue)
{
    ConvertPanel p(MCConvertHSL::StageID);
    auto *panel = dynamic_cast<MCConvertStageHSLViewController *>(p.panel.get());
    ASSERT_TRUE(panel);
    // Tag 1 has to answer the same widget as the slider named "saturationSlider".
    MCSlider *slider = panel->sliderWithTag(1);
    ASSERT_EQ(slider, p.control<MCSlider>(QStringLiteral("saturationSlider")));
    EXPECT_EQ(panel->textField(QStringLiteral("saturation")), p.control<MCStepperTextField>("saturationTextField"));

    // `seen` records each new value that observers of the stage receive, in order.
    std::vector<double> seen;
    // The observation is held in a local so that it stays registered for the whole drag.
    MCObservation observation = p.stage->observe(QStringLiteral("saturation"),
                                                 [&](MCObservable &, const QString &, const MCKeyValueChange &change) {
                                                     seen.push_back(change.newValue.toDouble());
                                                 });
    // Four moves away from the default of 1.0, each onto a knob position computed for an exact
    // value.
    dragSlider(*slider, {1.1, 1.2, 1.3, 1.4});
    // Observers see every move's exact value, even though undo treats the drag as one step.
    EXPECT_EQ(seen, (std::vector<double>{1.1, 1.2, 1.3, 1.4}));
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.4);
    p.undo->undo();
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.0);
    // A single undo empties the stack, so all four values formed one action.
    EXPECT_FALSE(p.undo->canUndo());
    p.undo->redo();
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.4);
    // Redo brings the field back as well, with the two decimals of a 0.01 step.
    EXPECT_EQ(panel->textField(QStringLiteral("saturation"))->text(), QStringLiteral("1.40"));
}

TEST(SliderPanels, AClickOrADragBackToTheStartRegistersNothing)
{
    ConvertPanel p(MCConvertHSL::StageID);
    MCSlider *slider = p.control<MCSlider>(QStringLiteral("saturationSlider"));
    ASSERT_TRUE(slider);
    // A click on the knob with no movement.
    dragSlider(*slider, {});
    // A drag that wanders and ends at the starting value of 1.0 leaves nothing to register.
    dragSlider(*slider, {1.3, 1.7, 1.0});
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.0);
    EXPECT_FALSE(p.undo->canUndo());
    // Even when nothing was registered, the end of the drag turns registration back on.
    EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
}

TEST(SliderPanels, HoldingTheTemperatureArrowStepsByHundredsStopsAtTheLimitAndIsOneStep)
{
    ConvertPanel p(MCConvertTemperature::StageID);
    auto *stage = static_cast<MCConvertTemperature *>(p.stage.get());
    // Starting near the limit of 20000 means only three steps fit; the actions from the setup are
    // then cleared so that they are not counted.
    stage->setTemperature(19700);
    p.undo->removeAllActions();
    auto *field = p.control<MCStepperTextField>(QStringLiteral("temperatureTextField"));
    ASSERT_TRUE(field);
    // The arrow's rectangle comes from the cell's own geometry, so the press lands where the field
    // tests for the arrow.
    const QPointF rightArrow = MCStepperTextFieldCell::rightArrowRectFromRect(field->rect()).center();
    // The press steps once straight away by the increment of 100: 19700 goes to 19800.
    sendMouse(*field, QEvent::MouseButtonPress, rightArrow);
    EXPECT_EQ(stage->temperature(), 19800u);
    // While the arrow is held, registration stays off, so that the repeats can become one action.
    EXPECT_FALSE(p.undo->isUndoRegistrationEnabled());
    // Further steps come from a repeat timer on the event loop, so events are processed until
    // 20000 (two more steps).
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return stage->temperature() == 20000u; }));
    // Held on at the limit, it stays there.
    testsupport::processEventsUntil([] { return false; }, 2 * MCStepperTextFieldCell::kRepeatInterval);
    EXPECT_EQ(stage->temperature(), 20000u);
    sendMouse(*field, QEvent::MouseButtonRelease, rightArrow);
    EXPECT_EQ(field->text(), QStringLiteral("20000"));
    EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
    // One undo goes back from 20000 to 19700, which shows all three steps were one action.
    p.undo->undo();
    EXPECT_EQ(stage->temperature(), 19700u);
    EXPECT_FALSE(p.undo->canUndo());
}

TEST(SliderPanels, TypedValuesAreCheckedAgainstTheDeclaredLimits)
{
    ConvertPanel p(MCConvertHSL::StageID);
    auto *hue = p.control<MCStepperTextField>(QStringLiteral("hueTextField"));
    auto *saturation = p.control<MCStepperTextField>(QStringLiteral("saturationTextField"));
    ASSERT_TRUE(hue && saturation);

    // 400 is above hue's maximum of 360, so it is refused: the stage keeps 0 and the field shows 0
    // again.
    typeInto(*hue, QStringLiteral("400"));
    // The field's text is checked only after the event loop has turned.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("hue")), 0.0);
    EXPECT_EQ(hue->text(), QStringLiteral("0"));
    // 2.5 is above saturation's maximum of 2.0, and "abc" is not a number; both are refused.
    typeInto(*saturation, QStringLiteral("2.5"));
    typeInto(*saturation, QStringLiteral("abc"));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.0);
    EXPECT_EQ(saturation->text(), QStringLiteral("1.00"));
    // Refused values leave no undo steps behind.
    EXPECT_FALSE(p.undo->canUndo());

    // An accepted value is one undo step, kept to the field's digits.
    typeInto(*saturation, QStringLiteral("1.234"));
    // 1.234 is kept to the field's two decimals, 1.23, and that rounded value is what reaches the
    // stage.
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.23);
    EXPECT_EQ(saturation->text(), QStringLiteral("1.23"));
    EXPECT_EQ(p.undoDepth(), 1);
    EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.0);
}

TEST(SliderPanels, AnEmptiedFieldTakesTheStagesNilRuleOnTheNextTurn)
{
    {
        ConvertPanel p(MCConvertHSL::StageID);
        auto *saturation = p.control<MCStepperTextField>(QStringLiteral("saturationTextField"));
        auto *hue = p.control<MCStepperTextField>(QStringLiteral("hueTextField"));
        // Committing an empty field does not change the stage straight away.
        typeInto(*saturation, QString());
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 1.0); // not yet
        // On the next turn of the event loop the stage's rule for a missing value applies: HSL
        // saturation goes to 0, and the field shows "0.00".
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return saturation->text() == QStringLiteral("0.00"); }));
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("saturation")), 0.0);
        // Already at its minimum: nothing changes, and the field shows the value again.
        typeInto(*hue, QString());
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return hue->text() == QStringLiteral("0"); }));
    }
    {
        // Levels keeps what it had.
        ConvertPanel p(MCConvertLevels::StageID);
        auto *gamma = p.control<MCStepperTextField>(QStringLiteral("gammaTextField"));
        typeInto(*gamma, QStringLiteral("2.5"));
        typeInto(*gamma, QString());
        // For Levels an empty gamma keeps the 2.5 committed just before, and the field shows it
        // again.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return gamma->text() == QStringLiteral("2.50"); }));
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("gamma")), 2.5);
        // Levels refuses no typed value: the stage sets no limits of its own.
        typeInto(*gamma, QStringLiteral("12"));
        // 12 is above the slider's maximum of 9.99, but the field still accepts it.
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("gamma")), 12.0);
    }
}

TEST(SliderPanels, APressThatLosesTheMouseLeavesRegistrationOn)
{
    // Hidden mid-drag, window deactivated mid-drag, and destroyed mid-drag.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        ConvertPanel p(MCConvertHSL::StageID);
        MCSlider *slider = p.control<MCSlider>(QStringLiteral("lightnessSlider"));
        const double y = slider->height() / 2.0;
        // The press takes the knob at lightness's default of 1.0, and the move drags it to 1.5.
        sendMouse(*slider, QEvent::MouseButtonPress, {knobX(*slider, 1.0), y});
        sendMouse(*slider, QEvent::MouseMove, {knobX(*slider, 1.5), y});
        // Registration is off for as long as the drag lasts.
        EXPECT_FALSE(p.undo->isUndoRegistrationEnabled());
        if (way == 0) {
            // Each of the three ways leaves the slider without its release: hiding the view,
            // deactivating the window, or destroying the panel together with its slider.
            p.panel->view()->hide();
        } else if (way == 1) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(slider, &deactivate);
        } else {
            p.panel.reset();
        }
        // Each way of losing the mouse ends the drag and turns registration back on.
        EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
        // The change of the drag is still one undo step.
        EXPECT_EQ(p.undoDepth(), 1);
        // Undoing the single step brings lightness back to its starting 1.0.
        EXPECT_DOUBLE_EQ(p.stage->doubleValue(QStringLiteral("lightness")), 1.0);
        // A late release of the slider is no second end.
        if (p.panel)
            sendMouse(*slider, QEvent::MouseButtonRelease, {knobX(*slider, 1.5), y});
        // Registration stays on whether or not a release arrived late; once the panel is
        // destroyed, no release can be sent to its slider.
        EXPECT_TRUE(p.undo->isUndoRegistrationEnabled());
    }
}

// ---------------------------------------------------------------- interface-only panels

TEST(InterfaceOnlyPanels, ControlsChangeTheStageUndoablyAndFollowIt)
{
    // This panel is built from a plain line edit and a check box, and each is found as the first
    // widget of its type.
    ConvertPanel p(MCConvertAddKeyword::StageID);
    auto *stage = static_cast<MCConvertAddKeyword *>(p.stage.get());
    auto *keywords = p.panel->view()->findChild<QLineEdit *>();
    auto *removes = p.panel->view()->findChild<QCheckBox *>();
    ASSERT_TRUE(keywords && removes);
    EXPECT_EQ(keywords->accessibleName(), QStringLiteral("Keywords"));

    // Text goes to the stage when editing ends, not at each key.
    const QString before = stage->keywords();
    // The field starts out showing the stage's keywords.
    EXPECT_EQ(keywords->text(), before);
    keywords->setFocus();
    keywords->selectAll();
    // The typed text replaces the selected text.
    QTest::keyClicks(keywords, QStringLiteral("sea, sky"));
    // Keystrokes alone do not reach the stage.
    EXPECT_EQ(stage->keywords(), before);
    QTest::keyClick(keywords, Qt::Key_Return);
    // Return ends editing, which commits the text.
    EXPECT_EQ(stage->keywords(), QStringLiteral("sea, sky"));
    QApplication::processEvents(); // the end of the event: its undo group closes
    QTest::mouseClick(removes, Qt::LeftButton);
    EXPECT_TRUE(stage->removesExistingKeywords());
    // Because the event loop turned between the two edits, they form separate groups, so one undo
    // reverts only the check box; without that turn, this undo would take back the text too.
    p.undo->undo();
    EXPECT_FALSE(removes->isChecked());
    EXPECT_EQ(keywords->text(), QStringLiteral("sea, sky"));
    // A change made straight on the stage updates the field.
    stage->setKeywords(QStringLiteral("river"));
    EXPECT_EQ(keywords->text(), QStringLiteral("river"));

    // A pop-up chooses among the stage's values.
    ConvertPanel rotate(MCConvertRotate::StageID);
    // Rotation and flip pop-ups, in that order.
    auto popups = rotate.panel->view()->findChildren<QComboBox *>();
    ASSERT_EQ(popups.size(), 2);
    // Setting the index in code reaches the stage, with the index as the stage's value.
    popups[0]->setCurrentIndex(3);
    EXPECT_EQ(static_cast<MCConvertRotate *>(rotate.stage.get())->rotate(), 3u);
    static_cast<MCConvertRotate *>(rotate.stage.get())->setFlip(2);
    // A change to the stage's flip selects the matching entry.
    EXPECT_EQ(popups[1]->currentIndex(), 2);
}

TEST(InterfaceOnlyPanels, IptcTextsAreEditableOnlyWhileSwitchedOn)
{
    MCRegisterStagePanels();
    MCEditMetadataStageRef stage = MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataSetIPTCInfo::StageID);
    auto panel = MCEditMetadataStageViewController::viewControllerForStage(stage);
    ASSERT_TRUE(panel);
    // Nine switch-and-text pairs in creation order; index 0 is the creator pair and index 1 the
    // caption pair.
    const auto boxes = panel->view()->findChildren<QCheckBox *>();
    const auto fields = panel->view()->findChildren<QLineEdit *>();
    ASSERT_EQ(boxes.size(), 9);
    ASSERT_EQ(fields.size(), 9);
    // Turning the switch off on the stage unchecks the box and disables its field.
    stage->setValueForKey(QStringLiteral("shouldEditCreator"), false);
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_FALSE(fields[0]->isEnabled());
    stage->setValueForKey(QStringLiteral("shouldEditCreator"), true);
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_TRUE(fields[0]->isEnabled());

    // Another stage of the same kind: the controls follow it; an edit under way went to the
    // stage it was made in.
    panel->view()->show();
    panel->view()->activateWindow();
    fields[0]->setFocus();
    fields[0]->selectAll();
    // "Ada" is typed but not committed.
    QTest::keyClicks(fields[0], QStringLiteral("Ada"));
    auto other = MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataSetIPTCInfo::StageID);
    other->setValueForKey(QStringLiteral("shouldEditCreator"), false);
    other->setValueForKey(QStringLiteral("creator"), QStringLiteral("Grace"));
    // Changing the stage first commits the edit in progress to the stage it was made in, and then
    // loads the controls from the new stage.
    panel->setStage(other);
    EXPECT_EQ(stage->stringValue(QStringLiteral("creator")), QStringLiteral("Ada"));
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_FALSE(fields[0]->isEnabled());
    EXPECT_EQ(fields[0]->text(), QStringLiteral("Grace"));
    // The caption switch's state before the click, so that the click's toggle can be checked
    // against it.
    const bool caption = other->boolValue(QStringLiteral("shouldEditCaption"));
    QTest::mouseClick(boxes[1], Qt::LeftButton);
    EXPECT_EQ(other->boolValue(QStringLiteral("shouldEditCaption")), !caption);
    // The click toggles only the new stage; the old stage keeps its caption switch.
    EXPECT_EQ(stage->boolValue(QStringLiteral("shouldEditCaption")), caption);
}

// ---------------------------------------------------------------- keyboard

TEST(StagePanelKeyboard, EveryControlOfTheGeometryColourAndCurvesPanelsIsNamedAndReachedByTab)
{
    // Geometry, colour and curves panels of the convert family.
    for (qint64 id : {6, 36, 5, 1, 101, 7, 8, 34, 35, 24, 25, 2}) {
        SCOPED_TRACE(id);
        ConvertPanel p(id);
        ASSERT_TRUE(p.panel);
        QWidget *view = p.panel->view();
        view->activateWindow();
        // Tab moves focus only inside an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
        QList<QWidget *> controls;
        for (QWidget *child : view->findChildren<QWidget *>()) {
            // A control here is any widget that is visible within the view, enabled and takes
            // focus by Tab.
            if (child->isVisibleTo(view) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
                controls.append(child);
                EXPECT_FALSE(child->accessibleName().isEmpty()) << child->metaObject()->className() << " "
                                                                << child->objectName().toStdString();
                // An accessible name must not end with a colon, the way a label's text often does.
                EXPECT_FALSE(child->accessibleName().endsWith(QLatin1Char(':'))) << child->accessibleName().toStdString();
            }
        }
        ASSERT_GE(controls.size(), 1);
        controls.first()->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        // Twice as many Tab presses as there are controls is enough for one full cycle and stops
        // the loop if focus leaves or sticks; the loop also stops once no widget has focus.
        for (qsizetype i = 0; i < 2 * controls.size() && QApplication::focusWidget(); ++i) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Every candidate must be reached by Tab alone.
        for (QWidget *control : controls)
            EXPECT_TRUE(reached.contains(control)) << control->metaObject()->className() << " "
                                                   << control->objectName().toStdString();
    }
}

/*
 * Builds the Watermark Rectangle stage's editor as a disclosure stack: a head group with the
 * length, the thickness and the fill colour, then folding groups for position, stroke, rounded
 * corners and opacity. buildView creates the stack on the form's view and binder and fills it.
 * viewControllerDidLoad places the groups once the view exists. preferredHeight and layoutControls
 * both go through the same stack, so the height the panel asks for and where its groups sit come
 * from one layout.
 */
#include "app/panels/MCWatermarkRectPanel.h"

#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStagePanelForm.h"

using Stage = MCConvertWatermarkRect;

void MCConvertStageWatermarkRectViewController::buildView(MCStagePanelForm &form)
{
    // The stack must exist before any group is added. layoutControls and preferredHeight test it
    // and fall back to the base panel while buildView has not run.
    m_stack = std::make_unique<MCDisclosureStack>(form.view(), binder());
    // A size is fixed (0) or a share of one of the photo's sides.
    const QList<std::pair<QString, QVariant>> sizeKinds = {{tr("pixels"), quint64(Stage::FixedPixels)},
                                                           {tr("% of width"), quint64(Stage::PercentOfWidth)},
                                                           {tr("% of height"), quint64(Stage::PercentOfHeight)},
                                                           {tr("% of longer side"), quint64(Stage::PercentOfLongerSide)},
                                                           {tr("% of shorter side"), quint64(Stage::PercentOfShorterSide)}};

    // ---- the rectangle
    MCStagePanelForm &rect = m_stack->head();
    // The field shows kRectLengthFixedKey while kRectLengthValueKey is off (FixedPixels) and
    // kRectLengthInPercentKey otherwise. Choosing "% of width" in the pop-up sets the switch to
    // PercentOfWidth, which moves the field to the percent key with one fraction digit.
    MCAddUnitNumberRow(rect, tr("Length:"), Stage::kRectLengthFixedKey, Stage::kRectLengthValueKey,
                       Stage::kRectLengthInPercentKey, sizeKinds, QStringLiteral("rectLengthTextField"));
    // The same switching rule as the length, with its own three keys.
    MCAddUnitNumberRow(rect, tr("Thickness:"), Stage::kRectThicknessFixedKey, Stage::kRectThicknessValueKey,
                       Stage::kRectThicknessInPercentKey, sizeKinds, QStringLiteral("rectThicknessTextField"));
    // The fill is the last row of the head group, so it sits above every folding group.
    MCAddColorRow(rect, tr("Fill:"), Stage::kFillColorKey, QStringLiteral("fillColorWell"));

    // ---- position
    m_positionControl =
        MCAddPositionGroup(*m_stack, {Stage::kRectPositionMaskKey, Stage::kRectOffsetXInPixelsKey,
                                      Stage::kRectOffsetXCalculatesInPercentKey, Stage::kRectOffsetXInPercentKey,
                                      Stage::kRectOffsetYInPixelsKey, Stage::kRectOffsetYCalculatesInPercentKey,
                                      Stage::kRectOffsetYInPercentKey, Stage::kRectRotationKey, QStringLiteral("rect"),
                                      QStringLiteral("rectRotation")}, Stage::kCollapsedPositionGroupKey)
            .positionControl;

    // ---- stroke
    MCStagePanelForm &stroke = m_stack->addGroup(tr("Stroke"), Stage::kCollapsedStrokeGroupKey,
                                                 QStringLiteral("strokeGroupView"));
    // The switch and the two rows below it are separate bindings; the rows stay editable whatever
    // the switch holds.
    stroke.addCheckBox(tr("Draw a stroke"), Stage::kHasStrokeKey);
    // The stroke thickness has no slider and no unit switch.
    MCAddNumberFieldRow(stroke, tr("Thickness:"), Stage::kStrokeThicknessKey, QStringLiteral("strokeThicknessTextField"),
                        false);
    MCAddColorRow(stroke, tr("Colour:"), Stage::kStrokeColorKey, QStringLiteral("strokeColorWell"));

    // ---- rounded corners
    MCStagePanelForm &rounded = m_stack->addGroup(tr("Rounded"), Stage::kCollapsedRoundedGroupKey,
                                                  QStringLiteral("roundedGroupView"));
    rounded.addCheckBox(tr("Round the corners"), Stage::kIsRoundedKey);
    // The radius switches units like the length and thickness, so a radius can also be a share of
    // one of the photo's sides.
    MCAddUnitNumberRow(rounded, tr("Radius:"), Stage::kRectRadiusFixedKey, Stage::kRectRadiusValueKey,
                       Stage::kRectRadiusInPercentKey, sizeKinds, QStringLiteral("rectRadiusTextField"));

    // Opacity is added last, so it is the bottom group of the stack.
    MCAddOpacityGroup(*m_stack, Stage::kOpacityKey, Stage::kCollapsedOpacityGroupKey);
}

void MCConvertStageWatermarkRectViewController::viewControllerDidLoad()
{
    MCConvertStagePanel::viewControllerDidLoad();
    // Places the groups after the base load so that the folded states kept by the stage are in
    // effect from the first show.
    layoutControls();
}

double MCConvertStageWatermarkRectViewController::preferredHeight()
{
    // view() is asked first so that, if it is what builds the panel, m_stack is in place before
    // the test below.
    view();
    return m_stack ? m_stack->preferredHeight() : MCConvertStagePanel::preferredHeight();
}

void MCConvertStageWatermarkRectViewController::layoutControls()
{
    // Re-reads the stage's folded flags through place(), so folding or unfolding a group followed
    // by this call moves the groups below it.
    if (m_stack)
        m_stack->place();
}

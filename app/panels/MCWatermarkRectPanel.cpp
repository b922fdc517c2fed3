#include "app/panels/MCWatermarkRectPanel.h"

#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStagePanelForm.h"

using Stage = MCConvertWatermarkRect;

void MCConvertStageWatermarkRectViewController::buildView(MCStagePanelForm &form)
{
    m_stack = std::make_unique<MCDisclosureStack>(form.view(), binder());
    MCStagePanelBinder &bind = binder();
    // A size is fixed (0) or a share of one of the photo's sides.
    const QList<std::pair<QString, QVariant>> sizeKinds = {{tr("pixels"), quint64(Stage::FixedPixels)},
                                                           {tr("% of width"), quint64(Stage::PercentOfWidth)},
                                                           {tr("% of height"), quint64(Stage::PercentOfHeight)},
                                                           {tr("% of longer side"), quint64(Stage::PercentOfLongerSide)},
                                                           {tr("% of shorter side"), quint64(Stage::PercentOfShorterSide)}};

    // ---- the rectangle
    MCStagePanelForm &rect = m_stack->head();
    MCAddUnitNumberRow(rect, tr("Length:"), Stage::kRectLengthFixedKey, Stage::kRectLengthValueKey,
                       Stage::kRectLengthInPercentKey, sizeKinds, QStringLiteral("rectLengthTextField"));
    MCAddUnitNumberRow(rect, tr("Thickness:"), Stage::kRectThicknessFixedKey, Stage::kRectThicknessValueKey,
                       Stage::kRectThicknessInPercentKey, sizeKinds, QStringLiteral("rectThicknessTextField"));
    MCAddColorRow(rect, tr("Fill:"), Stage::kFillColorKey, QStringLiteral("fillColorWell"));

    // ---- position
    const QList<std::pair<QString, QVariant>> units = {{tr("pixels"), false}, {tr("%"), true}};
    MCStagePanelForm &position = m_stack->addGroup(tr("Position"), Stage::kCollapsedPositionGroupKey,
                                                   QStringLiteral("positionGroupView"));
    m_positionControl = new MCPositionControl(position.view());
    m_positionControl->setObjectName(QStringLiteral("positionControl"));
    m_positionControl->setFixedSize(78, 78);
    position.addRow(tr("Anchor:"), m_positionControl, false);
    bind.bind(m_positionControl, "positionMask", Stage::kRectPositionMaskKey);
    MCAddUnitNumberRow(position, tr("Offset X:"), Stage::kRectOffsetXInPixelsKey, Stage::kRectOffsetXCalculatesInPercentKey,
                       Stage::kRectOffsetXInPercentKey, units, QStringLiteral("rectOffsetXTextField"));
    MCAddUnitNumberRow(position, tr("Offset Y:"), Stage::kRectOffsetYInPixelsKey, Stage::kRectOffsetYCalculatesInPercentKey,
                       Stage::kRectOffsetYInPercentKey, units, QStringLiteral("rectOffsetYTextField"));
    MCAddAngleRow(position, tr("Rotation:"), Stage::kRectRotationKey, QStringLiteral("rectRotation"));

    // ---- stroke
    MCStagePanelForm &stroke = m_stack->addGroup(tr("Stroke"), Stage::kCollapsedStrokeGroupKey,
                                                 QStringLiteral("strokeGroupView"));
    stroke.addCheckBox(tr("Draw a stroke"), Stage::kHasStrokeKey);
    MCAddNumberFieldRow(stroke, tr("Thickness:"), Stage::kStrokeThicknessKey, QStringLiteral("strokeThicknessTextField"),
                        false);
    MCAddColorRow(stroke, tr("Colour:"), Stage::kStrokeColorKey, QStringLiteral("strokeColorWell"));

    // ---- rounded corners
    MCStagePanelForm &rounded = m_stack->addGroup(tr("Rounded"), Stage::kCollapsedRoundedGroupKey,
                                                  QStringLiteral("roundedGroupView"));
    rounded.addCheckBox(tr("Round the corners"), Stage::kIsRoundedKey);
    MCAddUnitNumberRow(rounded, tr("Radius:"), Stage::kRectRadiusFixedKey, Stage::kRectRadiusValueKey,
                       Stage::kRectRadiusInPercentKey, sizeKinds, QStringLiteral("rectRadiusTextField"));

    // ---- opacity
    MCStagePanelForm &opacity = m_stack->addGroup(tr("Opacity"), Stage::kCollapsedOpacityGroupKey,
                                                  QStringLiteral("opacityGroupView"));
    MCAddOpacityRow(opacity, Stage::kOpacityKey);
}

void MCConvertStageWatermarkRectViewController::viewControllerDidLoad()
{
    MCConvertStagePanel::viewControllerDidLoad();
    layoutControls();
}

double MCConvertStageWatermarkRectViewController::preferredHeight()
{
    view();
    return m_stack ? m_stack->preferredHeight() : MCConvertStagePanel::preferredHeight();
}

void MCConvertStageWatermarkRectViewController::layoutControls()
{
    if (m_stack)
        m_stack->place();
}

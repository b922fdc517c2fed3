/*
 * Registers the panel controllers for conversion and edit-metadata stages. A generic controller
 * goes in first for each catalogued stage ID; it builds its view from the stage's declared
 * parameters, turning numbers with both bounds into slider rows, flags into check boxes and
 * strings into text fields. The dedicated panel classes register after that. A stage ID with no
 * dedicated class keeps the generic parameter form.
 */
#include "app/panels/MCStagePanels.h"

#include "app/panels/MCAlphaMaskPanel.h"
#include "app/panels/MCCaptureDatePanels.h"
#include "app/panels/MCColorPanels.h"
#include "app/panels/MCCurvesPanel.h"
#include "app/panels/MCGPSLocationPanel.h"
#include "app/panels/MCGeometryPanels.h"
#include "app/panels/MCInterfaceOnlyPanels.h"
#include "app/panels/MCSliderPanels.h"
#include "app/panels/MCStagePanelForm.h"
#include "app/panels/MCWatermarkImagePanel.h"
#include "app/panels/MCWatermarkRectPanel.h"
#include "app/panels/MCWatermarkTextPanel.h"

// ---------------------------------------------------------------- stand-ins

namespace {

// "shouldTrimLeft" -> "Should trim left".
QString titleForKey(const QString &key)
{
    // Builds the title one character at a time. The first character is upper-cased, and each later
    // capital becomes a space plus its lower-case form. So "shouldTrimLeft" gives "Should trim
    // left", "URL" gives "U r l", and an empty key gives an empty title.
    QString title;
    for (const QChar c : key) {
        if (c.isUpper() && !title.isEmpty())
            title += QLatin1Char(' ') + c.toLower();
        else
            title += title.isEmpty() ? c.toUpper() : c;
    }
    return title;
}

} // namespace

// Adds one row per declared parameter, in declaration order, so the form's Tab order follows the
// stage's parameter list.
void MCBuildDeclaredParameterRows(MCStagePanelForm &form, const MCConvertStage &stage)
{
    for (const MCStageParameter &parameter : stage.parameters()) {
        const QString title = titleForKey(parameter.name);
        switch (parameter.type) {
        case MCStageParameterType::Double:
        case MCStageParameterType::Integer:
        case MCStageParameterType::Unsigned:
            // A number parameter gets a row only when both its minimum and maximum are set.
            // Without both bounds it gets no row at all.
            if (parameter.minimum && parameter.maximum)
                form.addNumberRow(title, parameter.name);
            break;
        case MCStageParameterType::Bool:
            form.addCheckBox(title, parameter.name);
            break;
        case MCStageParameterType::String:
            form.addTextRow(title, parameter.name);
            break;
        // Parameter types not listed here get no row.
        default:
            break;
        }
    }
}

MCConvertStageParametersViewController::MCConvertStageParametersViewController(std::shared_ptr<MCConvertStage> stage)
    : MCConvertStageViewController(std::move(stage))
{
}

// With no stage the controller answers its class's StageID instead of a stage's own ID.
qint64 MCConvertStageParametersViewController::stageID() const { return stage() ? stage()->stageID() : StageID; }

void MCConvertStageParametersViewController::buildView(MCStagePanelForm &form)
{
    // A controller without a stage leaves the form empty.
    if (stage())
        MCBuildDeclaredParameterRows(form, *stage());
}

MCEditMetadataStageParametersViewController::MCEditMetadataStageParametersViewController(
    std::shared_ptr<MCEditMetadataStage> stage)
    : MCEditMetadataStageViewController(std::move(stage))
{
}

qint64 MCEditMetadataStageParametersViewController::stageID() const
{
    // Same fallback as the conversion controller: the class's StageID when there is no stage.
    return stage() ? stage()->stageID() : StageID;
}

void MCEditMetadataStageParametersViewController::buildView(MCStagePanelForm &form)
{
    // No stage, no rows.
    if (stage())
        MCBuildDeclaredParameterRows(form, *stage());
}

// ---------------------------------------------------------------- registration

namespace {

// Registers StandIn under Base for every catalogue entry. Each registration carries the Qt class
// name, the entry's stage ID and a factory that builds a StandIn from the given stage.
template <class Base, class StandIn, class Catalogue>
void registerStandIns(const Catalogue &catalogue)
{
    for (const auto &stageClass : catalogue) {
        // Entries with a negative stageID are skipped and get no controller.
        if (stageClass.stageID >= 0)
            Base::registerClass({QString::fromLatin1(StandIn::staticMetaObject.className()), stageClass.stageID,
                                 [](const auto &stage) { return std::make_unique<StandIn>(stage); }},
                                stageClass.stageID);
    }
}

} // namespace

void MCRegisterStagePanels()
{
    using Convert = MCConvertStageViewController;
    using Edit = MCEditMetadataStageViewController;

    // Stand-ins first, for every stage kind of both catalogues; the panel classes below
    // replace them.
    registerStandIns<Convert, MCConvertStageParametersViewController>(MCConvertStage::stageCatalogue());
    // The edit-metadata catalogue goes to its own registry (Edit), separate from the conversion
    // one.
    registerStandIns<Edit, MCEditMetadataStageParametersViewController>(MCEditMetadataStage::stageCatalogue());

    // Slider panels.
    Convert::registerClass<MCConvertStageAutoContrastViewController>();
    Convert::registerClass<MCConvertStageGammaViewController>();
    Convert::registerClass<MCConvertStageExposureViewController>();
    Convert::registerClass<MCConvertStageHSVViewController>();
    Convert::registerClass<MCConvertStageHSLViewController>();
    Convert::registerClass<MCConvertStageSharpnessViewController>();
    Convert::registerClass<MCConvertStageSepiaViewController>();
    Convert::registerClass<MCConvertStageAWBViewController>();
    Convert::registerClass<MCConvertStageTemperatureViewController>();
    Convert::registerClass<MCConvertStageRGBViewController>();
    Convert::registerClass<MCConvertStageContrastViewController>();
    Convert::registerClass<MCConvertStageColorizeViewController>();
    Convert::registerClass<MCConvertStageTrimColorViewController>();
    Convert::registerClass<MCConvertStageBlurViewController>();
    Convert::registerClass<MCConvertStageLevelsViewController>();
    Convert::registerClass<MCConvertStageVignetteViewController>();

    // Interface-only panels.
    Convert::registerClass<MCConvertStageRemovePrivateTagsViewController>();
    Convert::registerClass<MCConvertStageGrayscaleViewController>();
    Convert::registerClass<MCConvertStageSetCaptureDateFromCreatedViewController>();
    Convert::registerClass<MCConvertStageAddKeywordViewController>();
    Convert::registerClass<MCConvertStageSetCopyrightAndOwnerViewController>();
    Convert::registerClass<MCConvertStageRotateViewController>();
    Convert::registerClass<MCConvertStageReplaceKeywordViewController>();
    Convert::registerClass<MCConvertStageSetIPTCInfoViewController>();
    // Kinds that exist in both tables register once per registry, each with its own controller
    // class.
    Edit::registerClass<MCEditMetadataStageAddKeywordViewController>();
    Edit::registerClass<MCEditMetadataStageRemovePrivateTagsViewController>();
    Edit::registerClass<MCEditMetadataStageSetCaptureDateFromCreatedViewController>();
    Edit::registerClass<MCEditMetadataStageSetCopyrightAndOwnerViewController>();
    Edit::registerClass<MCEditMetadataStageSetIPTCInfoViewController>();
    Edit::registerClass<MCEditMetadataStageReplaceKeywordViewController>();
    Edit::registerClass<MCEditMetadataStageRebuildMetadataViewController>();

    // Geometry panels.
    Convert::registerClass<MCConvertStageTrimViewController>();
    Convert::registerClass<MCConvertStageAddBorderViewController>();
    Convert::registerClass<MCConvertStageScaleViewController>();
    Convert::registerClass<MCConvertStageCropViewController>();
    Convert::registerClass<MCConvertStageScaleToSizeViewController>();
    Convert::registerClass<MCConvertStageResolutionViewController>();

    // Colour panels.
    Convert::registerClass<MCConvertStageColorProfileViewController>();
    Convert::registerClass<MCConvertStageAssignProfileViewController>();
    Convert::registerClass<MCConvertStageProofProfileViewController>();
    Convert::registerClass<MCConvertStageColorToAlphaViewController>();
    Convert::registerClass<MCConvertStageAlphaToColorViewController>();
    Convert::registerClass<MCConvertStageCurvesViewController>();

    // Capture-date and rating panels.
    Convert::registerClass<MCConvertStageShiftCaptureDateViewController>();
    Convert::registerClass<MCConvertStageSetCaptureDateViewController>();
    Convert::registerClass<MCConvertStageSetRatingViewController>();
    Edit::registerClass<MCEditMetadataStageShiftCaptureDateViewController>();
    Edit::registerClass<MCEditMetadataStageSetCaptureDateViewController>();
    Edit::registerClass<MCEditMetadataStageSetRatingViewController>();

    // Picture and watermark panels.
    Convert::registerClass<MCConvertStageAlphaMaskViewController>();
    Convert::registerClass<MCConvertStageWatermarkTextViewController>();
    Convert::registerClass<MCConvertStageWatermarkImageViewController>();
    Convert::registerClass<MCConvertStageWatermarkRectViewController>();

    // The GPS location panels with their map.
    Convert::registerClass<MCConvertStageSetGPSViewController>();
    // Both registries get a GPS controller, one per stage family.
    Edit::registerClass<MCEditMetadataStageSetGPSViewController>();

    // The panels of the other kinds register here as they are built.
}

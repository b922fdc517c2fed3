// The stage catalogue: every stage ID with its class, English name, run order, uniqueness and
// resettability, and the factory built on it. A stage class that is written adds its header
// below and its creator to its row; rows without a creator make no stage yet.
#include "app/engine/pipeline/MCConvertStage.h"

#include "app/stages/MCConvertAlpha.h"
#include "app/stages/MCConvertBorder.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "app/stages/MCConvertColor.h"
#include "app/stages/MCConvertColorProfile.h"
#include "app/stages/MCConvertCrop.h"
#include "app/stages/MCConvertCurves.h"
#include "app/stages/MCConvertGamma.h"
#include "app/stages/MCConvertKeywords.h"
#include "app/stages/MCConvertOwnerInfo.h"
#include "app/stages/MCConvertResolution.h"
#include "app/stages/MCConvertRotate.h"
#include "app/stages/MCConvertScale.h"
#include "app/stages/MCConvertSharpness.h"
#include "app/stages/MCConvertTone.h"
#include "app/stages/MCConvertTrim.h"
#include "app/stages/MCConvertWatermarkImage.h"
#include "app/stages/MCConvertWatermarkRect.h"
#include "app/stages/MCConvertWatermarkText.h"

#include <algorithm>

namespace {

// Returns the base-class pointer so that every row's creator has the same type.
template <typename Stage> std::shared_ptr<MCConvertStage> make()
{
    std::shared_ptr<MCConvertStage> stage = std::make_shared<Stage>();
    stage->parameterValues(); // the defaults are in place before the stage is shared
    return stage;
}

// ID, English name (its own string-table key), class, stageOrder, isUnique, isResettable, creator.
const std::vector<MCConvertStageClass> &catalogue()
{
    // Rows are sorted by ascending stage ID, which the binary search in stageClass depends on; a
    // row added out of order would make lookups miss. IDs have gaps (4, 41–100, 102–200, 202–400),
    // and only 8 and 34 have stage order 1. isUnique is set on 7, 8, 34 and 401.
    static const std::vector<MCConvertStageClass> table = {
        {-1, "<Unknown Stage>", "MCConvertStage", 0, false, false, &make<MCConvertStage>},
        {0, "Auto Contrast", "MCConvertAutoContrast", 0, false, true, &make<MCConvertAutoContrast>},
        {1, "Crop", "MCConvertCrop", 0, false, true, &make<MCConvertCrop>},
        {2, "Curves", "MCConvertCurves", 0, false, true, &make<MCConvertCurves>},
        {3, "Remove Private Tags", "MCConvertRemovePrivateTags", 0, false, false, &make<MCConvertRemovePrivateTags>},
        {5, "Scale", "MCConvertScale", 0, false, true, &make<MCConvertScale>},
        {6, "Trim", "MCConvertTrim", 0, false, true, &make<MCConvertTrim>},
        {7, "Change Resolution", "MCConvertResolution", 0, true, true, &make<MCConvertResolution>},
        {8, "Convert to Profile", "MCConvertColorProfile", 1, true, false, &make<MCConvertColorProfile>},
        {9, "Gamma", "MCConvertGamma", 0, false, true, &make<MCConvertGamma>},
        {10, "Exposure", "MCConvertExposure", 0, false, true, &make<MCConvertExposure>},
        {11, "Adjust HSV", "MCConvertHSV", 0, false, true, &make<MCConvertHSV>},
        {12, "Adjust HSL", "MCConvertHSL", 0, false, true, &make<MCConvertHSL>},
        {13, "Sharpness", "MCConvertSharpness", 0, false, true, &make<MCConvertSharpness>},
        {14, "Watermark Text", "MCConvertWatermarkText", 0, false, false, &make<MCConvertWatermarkText>},
        {15, "Watermark Image", "MCConvertWatermarkImage", 0, false, false, &make<MCConvertWatermarkImage>},
        {16, "Sepia", "MCConvertSepia", 0, false, true, &make<MCConvertSepia>},
        {17, "Auto White Balance", "MCConvertAWB", 0, false, true, &make<MCConvertAWB>},
        {18, "Temperature", "MCConvertTemperature", 0, false, true, &make<MCConvertTemperature>},
        {19, "Adjust RGB", "MCConvertRGB", 0, false, true, &make<MCConvertRGB>},
        {20, "Contrast", "MCConvertContrast", 0, false, true, &make<MCConvertContrast>},
        {21, "Colorize", "MCConvertColorize", 0, false, true, &make<MCConvertColorize>},
        {22, "Grayscale", "MCConvertGrayscale", 0, false, true, &make<MCConvertGrayscale>},
        {23, "Alpha Mask", "MCConvertAlphaMask", 0, false, false, &make<MCConvertAlphaMask>},
        {24, "Color to Alpha", "MCConvertColorToAlpha", 0, false, true, &make<MCConvertColorToAlpha>},
        {25, "Alpha to Color", "MCConvertAlphaToColor", 0, false, true, &make<MCConvertAlphaToColor>},
        {26, "Set Capture Date", "MCConvertSetCaptureDate", 0, false, true, &make<MCConvertSetCaptureDate>},
        {27, "Trim Color", "MCConvertTrimColor", 0, false, true, &make<MCConvertTrimColor>},
        {28, "Shift Capture Date", "MCConvertShiftCaptureDate", 0, false, true, &make<MCConvertShiftCaptureDate>},
        {29, "File Creation to Capture Date", "MCConvertSetCaptureDateFromCreated", 0, false, true,
         &make<MCConvertSetCaptureDateFromCreated>},
        {30, "Add Keywords", "MCConvertAddKeyword", 0, false, false, &make<MCConvertAddKeyword>},
        {31, "Set Copyright and Owner", "MCConvertSetCopyrightAndOwner", 0, false, false,
         &make<MCConvertSetCopyrightAndOwner>},
        {32, "Set Rating", "MCConvertSetRating", 0, false, false, &make<MCConvertSetRating>},
        {33, "Rotate & Flip", "MCConvertRotate", 0, false, true, &make<MCConvertRotate>},
        {34, "Assign Profile", "MCConvertAssignProfile", 1, true, false, &make<MCConvertAssignProfile>},
        {35, "Proof with Profile", "MCConvertProofProfile", 0, false, false, &make<MCConvertProofProfile>},
        {36, "Add Borders", "MCConvertAddBorder", 0, false, true, &make<MCConvertAddBorder>},
        {37, "Watermark Rectangle", "MCConvertWatermarkRect", 0, false, false, &make<MCConvertWatermarkRect>},
        {38, "Blur", "MCConvertBlur", 0, false, true, &make<MCConvertBlur>},
        {39, "Levels", "MCConvertLevels", 0, false, true, &make<MCConvertLevels>},
        {40, "Find and Replace Keywords", "MCConvertReplaceKeyword", 0, false, false, &make<MCConvertReplaceKeyword>},
        {101, "Scale to Size", "MCConvertScaleToSize", 0, false, true, &make<MCConvertScaleToSize>},
        {201, "Vignette", "MCConvertVignette", 0, false, true, &make<MCConvertVignette>},
        {401, "Set GPS Location", "MCConvertSetGPS", 0, true, false, &make<MCConvertSetGPS>},
        {402, "Set IPTC Info", "MCConvertSetIPTCInfo", 0, false, false, &make<MCConvertSetIPTCInfo>},
    };
    return table;
}

} // namespace

// The same static table is returned on every call; it is built on the first call.
const std::vector<MCConvertStageClass> &MCConvertStage::stageCatalogue() { return catalogue(); }

const MCConvertStageClass *MCConvertStage::stageClass(qint64 stageID)
{
    const std::vector<MCConvertStageClass> &table = catalogue();
    // lower_bound finds the first row whose ID is not below stageID, and the equality test rejects
    // gaps: asking for 4 lands on the row for 5 and returns null.
    const auto found = std::lower_bound(table.begin(), table.end(), stageID,
                                        [](const MCConvertStageClass &entry, qint64 id) { return entry.stageID < id; });
    return found != table.end() && found->stageID == stageID ? &*found : nullptr;
}

std::shared_ptr<MCConvertStage> MCConvertStage::convertStageWithID(qint64 stageID)
{
    // Without a dictionary the stage keeps the defaults set up when it was created.
    return convertStageWithID(stageID, nullptr);
}

std::shared_ptr<MCConvertStage> MCConvertStage::convertStageWithID(qint64 stageID, const QVariantMap *dictionary)
{
    const MCConvertStageClass *entry = stageClass(stageID);
    // Unknown IDs give null, and so would a row without a creator, which the table's header
    // allows.
    if (!entry || !entry->create)
        return nullptr;
    std::shared_ptr<MCConvertStage> stage = entry->create();
    // The dictionary's values are applied over the defaults that already exist at creation.
    if (dictionary)
        stage->initWithDictionary(*dictionary);
    return stage;
}

std::shared_ptr<MCConvertStage> MCConvertStage::stageWithDictionary(const QVariantMap &dictionary,
                                                                   std::optional<MCPropertyListMismatch> *mismatch)
{
    // An ID that is absent or not in the catalogue leaves the stage null, and mismatch is passed
    // through to the reader.
    const std::optional<qint64> stageID = storedStageID(dictionary, mismatch);
    std::shared_ptr<MCConvertStage> stage = stageID ? convertStageWithID(*stageID) : nullptr;
    // The checked initialiser decides the result: if it returns false, the newly created stage is
    // dropped and null is returned.
    return stage && stage->initWithCheckedDictionary(dictionary, mismatch) ? stage : nullptr;
}

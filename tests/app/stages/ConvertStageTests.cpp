/*
 * Exercises the conversion-stage framework through its catalogue, its factory, the stored
 * dictionary form, copying, equality and hashing, undoable key-value editing with observers, and
 * finally one concrete stage, Gamma, running on a small bitmap. Stages come either from an ID
 * through the factory or from a stored dictionary whose values are checked by kind. Editing tests
 * attach an undo manager and run the main queue between edits, because some changes take effect
 * only once queued work has run. The Gamma tests build a sixteen-pixel grey ramp and compare raw
 * bytes before and after conversion.
 */
#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCConvertStage.h"
#include "app/model/MCFile.h"
#include "app/stages/MCConvertBorder.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "app/stages/MCConvertColor.h"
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
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUndoManager.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using StageRef = std::shared_ptr<MCConvertStage>;

// Builds a stage with default parameters through the factory; a missing class records a non-fatal
// failure but still returns null, so callers must ASSERT on the result before using it.
StageRef stage(qint64 id)
{
    StageRef made = MCConvertStage::convertStageWithID(id);
    if (!made)
        ADD_FAILURE() << "no stage for ID " << id;
    return made;
}

// Returns the Gamma stage (ID 9) as its concrete type, or null if the factory gave nothing or the
// class behind that ID is not MCConvertGamma.
std::shared_ptr<MCConvertGamma> gammaStage()
{
    return std::dynamic_pointer_cast<MCConvertGamma>(stage(MCConvertGamma::StageID));
}

// Lets the main queue run the blocks posted so far.
void drainMainQueue()
{
    // Each processEvents pass handles only what is pending at that moment, so repeating it gives
    // work posted during an earlier pass a chance to run as well.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// ---------------------------------------------------------------- catalogue and factory

TEST(ConvertStageCatalogue, ListsEveryStageWithItsClassAttributes)
{
    // The catalogue holds rows of class attributes, including one with stageID -1 for the base
    // class; that row is skipped so the sets cover real stages only.
    const auto &catalogue = MCConvertStage::stageCatalogue();
    QSet<qint64> ids, ordered, unique, fixed;
    for (const MCConvertStageClass &entry : catalogue) {
        // Each kept row adds its ID to ids and to whichever of the ordered, unique and
        // non-resettable sets its attributes select; one row may land in several sets.
        if (entry.stageID == -1)
            continue;
        ids.insert(entry.stageID);
        if (entry.stageOrder == 1)
            ordered.insert(entry.stageID);
        if (entry.isUnique)
            unique.insert(entry.stageID);
        if (!entry.isResettable)
            fixed.insert(entry.stageID);
    }
    // There are 44 distinct real IDs and no 4, so the IDs are not a dense range; the factory tests
    // below rely on 4 giving nothing.
    EXPECT_EQ(ids.size(), 44);
    EXPECT_FALSE(ids.contains(4));
    EXPECT_EQ(ordered, (QSet<qint64>{8, 34}));
    EXPECT_EQ(unique, (QSet<qint64>{7, 8, 34, 401}));
    EXPECT_EQ(fixed, (QSet<qint64>{3, 8, 14, 15, 23, 30, 31, 32, 34, 35, 37, 40, 401, 402}));

    // Pairs of an ID and its expected English name, including the -1 base row, checked through
    // stageClass rather than by building a stage.
    const QList<std::pair<qint64, QString>> names = {
        {-1, "<Unknown Stage>"}, {0, "Auto Contrast"},   {9, "Gamma"},          {29, "File Creation to Capture Date"},
        {33, "Rotate & Flip"},   {101, "Scale to Size"}, {201, "Vignette"},     {401, "Set GPS Location"},
        {402, "Set IPTC Info"},  {40, "Find and Replace Keywords"},
    };
    for (const auto &[id, name] : names) {
        ASSERT_NE(MCConvertStage::stageClass(id), nullptr) << id;
        EXPECT_EQ(QString::fromUtf8(MCConvertStage::stageClass(id)->englishName), name);
    }
}

// Every class the factory builds reports the ID, name and attributes of its own row.
TEST(ConvertStageCatalogue, BuiltClassesMatchTheirRows)
{
    // Rows without a create function are skipped; every other row must build a stage whose own
    // accessors repeat the row's ID, name, class name, order and flags.
    for (const MCConvertStageClass &entry : MCConvertStage::stageCatalogue()) {
        if (!entry.create)
            continue;
        StageRef made = MCConvertStage::convertStageWithID(entry.stageID);
        ASSERT_TRUE(made) << entry.stageID;
        EXPECT_EQ(made->stageID(), entry.stageID);
        EXPECT_EQ(made->stageName(), QString::fromUtf8(entry.englishName));
        EXPECT_EQ(platform::className(typeid(*made)), QString::fromUtf8(entry.className));
        EXPECT_EQ(made->stageOrder(), entry.stageOrder);
        EXPECT_EQ(made->isUnique(), entry.isUnique);
        EXPECT_EQ(made->isResettable(), entry.isResettable);
        // A freshly built stage is active and expanded, has no undo manager, and starts with
        // target colour model 1 and depth 0.
        EXPECT_TRUE(made->isActive());
        EXPECT_TRUE(made->isExpanded());
        EXPECT_EQ(made->targetColorModel(), 1);
        EXPECT_EQ(made->targetColorDepth(), 0);
        EXPECT_FALSE(made->undoManager());
    }
}

TEST(ConvertStageFactory, UnknownIDsGiveNothingAndTheBaseDoesNothing)
{
    // The out-of-catalogue ID 4, a large ID, a negative ID other than -1 and the largest qint64
    // all give null, both from an ID and from a dictionary.
    for (qint64 id : {qint64(4), qint64(1000), qint64(-2), std::numeric_limits<qint64>::max()}) {
        EXPECT_EQ(MCConvertStage::convertStageWithID(id), nullptr) << id;
        EXPECT_EQ(MCConvertStage::stageWithDictionary({{"stageID", id}}), nullptr) << id;
    }
    // Only -1 builds a plain MCConvertStage, whose hooks pass every input through unchanged.
    StageRef base = stage(-1);
    ASSERT_TRUE(base);
    EXPECT_EQ(typeid(*base), typeid(MCConvertStage));
    QVariantMap metadata{{"Orientation", 6}};
    // The base accepts a null bitmap and returns success without touching the metadata, so an
    // orientation already in the dictionary survives.
    EXPECT_TRUE(base->convertBitmap(nullptr, metadata, nullptr, nullptr));
    EXPECT_EQ(metadata, (QVariantMap{{"Orientation", 6}}));
    quint64 orientation = 6;
    // Size, orientation, resolution and colour profile name all come back as given.
    EXPECT_EQ(base->imageSizeForSize(QSizeF(40, 30), orientation), QSizeF(40, 30));
    EXPECT_EQ(orientation, 6u);
    EXPECT_EQ(base->resolutionForResolution(300), 300u);
    EXPECT_EQ(base->colorProfileNameForName("sRGB"), "sRGB");
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1000000);
    EXPECT_EQ(base->captureDateForDate(date, QDateTime()), date);
    // With no current capture date the base returns none; it does not fall back to the second date
    // it was given.
    EXPECT_EQ(base->captureDateForDate(std::nullopt, date), std::nullopt);
}

TEST(ConvertStageFactory, TheIDArgumentSelectsTheClassAndMissingKeysReadZero)
{
    // Only the ID: inactive, collapsed, and the number reads 0 rather than its default.
    const QVariantMap bare{{"stageID", 9}};
    // A dictionary with only an ID reads every absent key as 0 or false: the stage comes out
    // inactive and collapsed, with gamma 0 rather than 2.2.
    auto read = std::dynamic_pointer_cast<MCConvertGamma>(MCConvertStage::stageWithDictionary(bare));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isActive());
    EXPECT_FALSE(read->isExpanded());
    EXPECT_EQ(read->gamma(), 0.0);
    // The ID argument wins over the dictionary's own.
    const QVariantMap other{{"stageID", 1000}, {"stageIsActive", true}, {"gamma", 3.0}};
    // With an explicit ID of 9, the dictionary's stageID of 1000 is ignored; its other keys
    // (active, gamma 3.0) are still read.
    auto chosen = std::dynamic_pointer_cast<MCConvertGamma>(MCConvertStage::convertStageWithID(9, &other));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isActive());
    EXPECT_EQ(chosen->gamma(), 3.0);
    // Without a dictionary the defaults.
    EXPECT_EQ(gammaStage()->gamma(), 2.2);
}

// A stored value of the wrong kind for its key gives no stage and names the key, for every key
// of every stage class's stored form: text, data, a list or a dictionary where a number
// belongs, and any other kind where text, data or a list belongs. Numbers of every kind
// (integer, real, boolean) stay numbers.
TEST(ConvertStageFactory, AValueOfTheWrongKindGivesNoStageAndNamesItsKey)
{
    // One sample each of text, an integer, a list, a dictionary and data; for each stored key,
    // only the samples whose property-list kind differs from the stored value's kind are tried.
    const QVariant kinds[] = {QVariant("abc"), QVariant(qint64(7)), QVariant(QVariantList{1}),
                              QVariant(QVariantMap{{"a", 1}}), QVariant(QByteArray("\x01", 1))};
    // An integer, a real and a boolean; all three count as numbers, so any of them may replace a
    // numeric value.
    const QVariant numbers[] = {QVariant(qint64(3)), QVariant(2.5), QVariant(true)};
    int refused = 0;
    for (const MCConvertStageClass &entry : MCConvertStage::stageCatalogue()) {
        if (!entry.create)
            continue;
        // Each class's default dictionary, marked active, must read back before it is damaged, so
        // that every later refusal comes from the one key that was changed.
        QVariantMap stored = entry.create()->dictionaryRepresentation();
        stored.insert("stageIsActive", true);
        ASSERT_TRUE(MCConvertStage::stageWithDictionary(stored)) << entry.className;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(entry.className, it.key()).toStdString());
            for (const QVariant &value : kinds) {
                // A sample of the same kind as the stored value is not a mismatch (for example an
                // integer where a number is stored), so it is skipped rather than counted.
                if (platform::propertyListKindOf(value) == platform::propertyListKindOf(it.value()))
                    continue;
                QVariantMap damaged = stored;
                damaged.insert(it.key(), value);
                // The mismatch record is optional and filled only on a kind error; it must name
                // the damaged key and hold the exact value that was found.
                std::optional<MCPropertyListMismatch> mismatch;
                EXPECT_FALSE(MCConvertStage::stageWithDictionary(damaged, &mismatch));
                ASSERT_TRUE(mismatch);
                EXPECT_EQ(mismatch->key, it.key());
                EXPECT_EQ(mismatch->found, value);
                ++refused;
            }
            // stageID is left out of the number swaps because a different number there would
            // select a different class, or none.
            if (!platform::isPropertyListNumber(it.value()) || it.key() == "stageID")
                continue;
            for (const QVariant &value : numbers) {
                QVariantMap other = stored;
                other.insert(it.key(), value);
                EXPECT_TRUE(MCConvertStage::stageWithDictionary(other));
            }
        }
    }
    // The count only shows that the loops ran over many keys of many classes; it does not check an
    // exact total.
    EXPECT_GT(refused, 1000); // every class, every key

    // Numbers of each kind read as the number they are; a real ID names the class it truncates to.
    const std::pair<QVariant, double> read[] = {{true, 1.0}, {qint64(3), 3.0}, {2.5, 2.5}};
    // Each stored form of the ID 9.0 and each number kind for gamma read as their numeric value:
    // true becomes 1.0, integer 3 becomes 3.0, and 2.5 stays 2.5.
    for (const auto &[value, gamma] : read) {
        auto stage = std::dynamic_pointer_cast<MCConvertGamma>(
            MCConvertStage::stageWithDictionary({{"stageID", 9.0}, {"stageIsActive", 1}, {"gamma", value}}));
        ASSERT_TRUE(stage);
        EXPECT_TRUE(stage->isActive());
        EXPECT_EQ(stage->gamma(), gamma);
    }
    // A real ID is truncated toward zero, so 9.7 selects class 9 (Gamma) and not 10.
    EXPECT_TRUE(std::dynamic_pointer_cast<MCConvertGamma>(MCConvertStage::stageWithDictionary({{"stageID", 9.7}})))
        << "9.7 truncates to 9, never rounds to 10";
    // An ID as text names no class, not the one "0" would be.
    std::optional<MCPropertyListMismatch> mismatch;
    // A text ID is refused as a kind mismatch on stageID instead of being converted to a number.
    EXPECT_FALSE(MCConvertStage::stageWithDictionary({{"stageID", "9"}}, &mismatch));
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->key, "stageID");
    // An unknown ID is no mismatch: the stage is dropped.
    mismatch.reset();
    // The ID is resolved before the other keys are checked, so an unknown ID yields null with no
    // mismatch, even though the gamma value is text.
    EXPECT_FALSE(MCConvertStage::stageWithDictionary({{"stageID", 1000}, {"gamma", "abc"}}, &mismatch));
    EXPECT_FALSE(mismatch);
}

// ---------------------------------------------------------------- stored form

// One row per configured stage: its dictionary (also through an XML property list, as presets
// store it) reads back as an equal stage with the same hash. Stages add rows here.
TEST(ConvertStageStoredForm, RoundTripGivesAnEqualStage)
{
    // One round-trip case: a label for the failure trace, the stage ID to build, and a function
    // that sets parameters on the built stage through its concrete type.
    struct Row
    {
        const char *label;
        qint64 stageID;
        std::function<void(MCConvertStage &)> configure;
    };
    // The static_casts inside the functions depend on each row's ID building exactly that concrete
    // class; a row with a mismatched ID would be undefined behaviour rather than a clean failure.
    const std::vector<Row> rows = {
        {"base", -1, [](MCConvertStage &s) { s.setExpanded(false); }},
        {"gamma defaults", 9, [](MCConvertStage &) {}},
        {"gamma set", 9,
         [](MCConvertStage &s) {
             static_cast<MCConvertGamma &>(s).setGamma(3.1415);
             s.setActive(false);
         }},
        {"gamma below its limits", 9, [](MCConvertStage &s) { static_cast<MCConvertGamma &>(s).setGamma(0.25); }},
        // Geometry stages.
        {"scale defaults", 5, [](MCConvertStage &) {}},
        {"scale box", 5,
         [](MCConvertStage &s) {
             auto &scale = static_cast<MCConvertScale &>(s);
             scale.setScaleMode(4);
             scale.setScaleToEdge(1600.5);
             scale.setScaleToEdge2(900);
         }},
        {"scale to size", 101,
         [](MCConvertStage &s) {
             auto &stage = static_cast<MCConvertScaleToSize &>(s);
             stage.setScaleToSizeMethod(1);
             stage.setSide1(1200);
             stage.setSide2(800);
             stage.setAnchor(9);
             stage.setScaleToSizeBehavior(1);
             stage.setFillColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
         }},
        {"crop", 1,
         [](MCConvertStage &s) {
             auto &crop = static_cast<MCConvertCrop &>(s);
             crop.setCropMethod(1);
             crop.setCropSide1(16);
             crop.setCropSide2(9);
             crop.setAnchor(6);
         }},
        {"trim in percent", 6,
         [](MCConvertStage &s) {
             auto &trim = static_cast<MCConvertTrim &>(s);
             trim.setTrimsInPercent(true);
             trim.setTrimLeftInPercent(12.5);
             trim.setTrimBottomInPercent(3);
             trim.setTrimTopInPixels(40);
         }},
        {"trim color", 27,
         [](MCConvertStage &s) {
             auto &trim = static_cast<MCConvertTrimColor &>(s);
             trim.setTrimMode(2);
             trim.setShouldTrimTop(false);
             trim.setTolerance(0.125);
         }},
        {"rotate and flip", 33,
         [](MCConvertStage &s) {
             static_cast<MCConvertRotate &>(s).setRotate(3);
             static_cast<MCConvertRotate &>(s).setFlip(2);
         }},
        {"outer border in percent", 36,
         [](MCConvertStage &s) {
             auto &border = static_cast<MCConvertAddBorder &>(s);
             border.setAddsInPercent(true);
             border.setBorderPosition(1);
             border.setBorderTopInPercent(7.5);
             border.setBorderColor(QColor(10, 20, 30));
         }},
        {"inner border in pixels", 36, [](MCConvertStage &s) { static_cast<MCConvertAddBorder &>(s).setBorderLeftInPixels(3); }},
        {"resolution", 7, [](MCConvertStage &s) { static_cast<MCConvertResolution &>(s).setResolutionDPI(300); }},
        // Tone, colour, sharpness, blur and vignette stages.
        {"auto contrast", 0, [](MCConvertStage &s) { static_cast<MCConvertAutoContrast &>(s).setStrength(0.8); }},
        {"contrast", 20,
         [](MCConvertStage &s) {
             static_cast<MCConvertContrast &>(s).setContrast(1.4);
             static_cast<MCConvertContrast &>(s).setShift(0.3);
         }},
        {"curves defaults", 2, [](MCConvertStage &) {}},
        {"curves set", 2,
         [](MCConvertStage &s) {
             auto &curves = static_cast<MCConvertCurves &>(s);
             curves.setPointsA({{0, 10}, {128.5, 140.25}, {255, 245}});
             curves.setPointsG({{0, 0}, {64, 32}, {192, 224}, {255, 255}});
             curves.setPointsB({});
             curves.setCurrentChannel(2);
         }},
        {"levels", 39,
         [](MCConvertStage &s) {
             auto &levels = static_cast<MCConvertLevels &>(s);
             levels.setGamma(1.37);
             levels.setMinInput(0.05);
             levels.setMaxInput(0.93);
             levels.setMinOutput(0.1);
             levels.setMaxOutput(0.9);
         }},
        {"exposure", 10, [](MCConvertStage &s) { static_cast<MCConvertExposure &>(s).setExposure(1.75); }},
        {"auto white balance", 17, [](MCConvertStage &s) { static_cast<MCConvertAWB &>(s).setStrength(0.2); }},
        {"temperature", 18, [](MCConvertStage &s) { static_cast<MCConvertTemperature &>(s).setTemperature(3200); }},
        {"hsl", 12,
         [](MCConvertStage &s) {
             static_cast<MCConvertHSL &>(s).setHue(90);
             static_cast<MCConvertHSL &>(s).setSaturation(1.2);
             static_cast<MCConvertHSL &>(s).setLightness(0.8);
         }},
        {"hsv", 11,
         [](MCConvertStage &s) {
             static_cast<MCConvertHSV &>(s).setHue(270.5);
             static_cast<MCConvertHSV &>(s).setValue(1.5);
         }},
        {"rgb", 19,
         [](MCConvertStage &s) {
             static_cast<MCConvertRGB &>(s).setRed(1.1);
             static_cast<MCConvertRGB &>(s).setBlue(0.7);
         }},
        {"colorize", 21, [](MCConvertStage &s) { static_cast<MCConvertColorize &>(s).setHue(30); }},
        {"sepia", 16, [](MCConvertStage &s) { static_cast<MCConvertSepia &>(s).setSepia(0.6); }},
        {"grayscale defaults", 22, [](MCConvertStage &) {}},
        {"grayscale 709", 22, [](MCConvertStage &s) { static_cast<MCConvertGrayscale &>(s).setMethod(8); }},
        {"sharpness", 13, [](MCConvertStage &s) { static_cast<MCConvertSharpness &>(s).setSharpness(0.6); }},
        {"blur", 38,
         [](MCConvertStage &s) {
             static_cast<MCConvertBlur &>(s).setType(2);
             static_cast<MCConvertBlur &>(s).setRadius(12);
         }},
        {"vignette", 201,
         [](MCConvertStage &s) {
             static_cast<MCConvertVignette &>(s).setExposure(0.3);
             s.setExpanded(false);
         }},
        // Metadata stages.
        {"add keywords", 30,
         [](MCConvertStage &s) {
             static_cast<MCConvertAddKeyword &>(s).setKeywords("sun, Sea ,");
             static_cast<MCConvertAddKeyword &>(s).setRemovesExistingKeywords(true);
         }},
        {"add keywords nil", 30, [](MCConvertStage &s) { static_cast<MCConvertAddKeyword &>(s).setKeywords(QString()); }},
        {"replace keywords", 40,
         [](MCConvertStage &s) {
             static_cast<MCConvertReplaceKeyword &>(s).setFind("a, b");
             static_cast<MCConvertReplaceKeyword &>(s).setReplace("C");
             static_cast<MCConvertReplaceKeyword &>(s).setAppendsAnyway(true);
         }},
        {"remove private tags", 3,
         [](MCConvertStage &s) {
             static_cast<MCConvertRemovePrivateTags &>(s).setRemovesGPS(false);
             static_cast<MCConvertRemovePrivateTags &>(s).setRemovesIPTC(false);
         }},
        {"set capture date", 26,
         [](MCConvertStage &s) { static_cast<MCConvertSetCaptureDate &>(s).setDate(QDateTime::fromMSecsSinceEpoch(1600000000250)); }},
        {"capture date from created", 29,
         [](MCConvertStage &s) { static_cast<MCConvertSetCaptureDateFromCreated &>(s).setSetsOnlyIfMissing(false); }},
        {"shift capture date", 28,
         [](MCConvertStage &s) {
             auto &shift = static_cast<MCConvertShiftCaptureDate &>(s);
             shift.setYears(-2);
             shift.setMonths(14);
             shift.setSeconds(-3600);
             shift.setUsesCreatedDateIfMissing(false);
         }},
        {"copyright and owner", 31,
         [](MCConvertStage &s) {
             static_cast<MCConvertSetCopyrightAndOwner &>(s).setCopyright("© Ann");
             static_cast<MCConvertSetCopyrightAndOwner &>(s).setOwner(QString());
         }},
        {"rating", 32, [](MCConvertStage &s) { static_cast<MCConvertSetRating &>(s).setRating(0); }},
        {"gps", 401,
         [](MCConvertStage &s) {
             static_cast<MCConvertSetGPS &>(s).setLatitude(-33.8568);
             static_cast<MCConvertSetGPS &>(s).setLongitude(151.2153);
             static_cast<MCConvertSetGPS &>(s).setSetsOnlyIfMissing(false);
         }},
        {"iptc info", 402,
         [](MCConvertStage &s) {
             s.setValueForKey("shouldEditHeadline", false);
             s.setValueForKey("headline", "kept out");
             s.setValueForKey("creator", "Ann");
             s.setValueForKey("location", QString());
         }},
    };
    // For each row the stage is built, configured, and turned into a dictionary, which must carry
    // the row's ID.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        StageRef original = stage(row.stageID);
        ASSERT_TRUE(original);
        row.configure(*original);
        const QVariantMap dictionary = original->dictionaryRepresentation();
        EXPECT_EQ(dictionary.value("stageID").toLongLong(), row.stageID);

        // Reading the dictionary must give a stage that is equal in class, flags and parameters
        // and has the same hash, but a new uuid, since identity is not stored.
        StageRef read = MCConvertStage::stageWithDictionary(dictionary);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isEqual(*original));
        EXPECT_EQ(read->hash(), original->hash());
        EXPECT_NE(read->uuid(), original->uuid());

        MCError error;
        // Serialising to XML and parsing back checks that every stored value survives the
        // property-list format too, not just the in-memory map.
        const QByteArray xml = platform::dataFromPropertyList(dictionary, &error);
        ASSERT_FALSE(xml.isEmpty()) << error.toString().toStdString();
        StageRef reread = MCConvertStage::stageWithDictionary(platform::propertyListFromData(xml).toMap());
        ASSERT_TRUE(reread);
        EXPECT_TRUE(reread->isEqual(*original));
    }
}

// With defaults except collapsed, the dictionary holds exactly the three base keys plus one key
// for Gamma's single parameter.
TEST(ConvertStageStoredForm, DictionaryHoldsTheBaseKeysAndOneKeyPerParameter)
{
    auto gamma = gammaStage();
    gamma->setExpanded(false);
    EXPECT_EQ(gamma->dictionaryRepresentation(),
              (QVariantMap{{"stageID", 9}, {"stageIsActive", true}, {"stageIsExpanded", false}, {"gamma", 2.2}}));
}

// ---------------------------------------------------------------- copy, equality, hash

TEST(ConvertStageIdentity, CopyIsEqualWithANewIdentityAndNoUndoManager)
{
    // The original gets an undo manager and non-default target settings, so the test can tell
    // which state the copy carries over.
    auto undo = std::make_shared<MCUndoManager>();
    auto gamma = gammaStage();
    gamma->setUndoManager(undo);
    gamma->setGamma(1.8);
    gamma->setTargetFormat(5);
    gamma->setTargetColorModel(2);
    gamma->setTargetColorDepth(1);
    gamma->setTargetHasAlpha(true);

    // copy() keeps parameters and all four target settings, but not the undo manager, and it takes
    // a new uuid.
    auto copy = std::dynamic_pointer_cast<MCConvertGamma>(gamma->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(*gamma));
    EXPECT_EQ(copy->hash(), gamma->hash());
    EXPECT_NE(copy->uuid(), gamma->uuid());
    EXPECT_FALSE(copy->undoManager());
    EXPECT_EQ(copy->gamma(), 1.8);
    EXPECT_EQ(copy->targetFormat(), 5u);
    EXPECT_EQ(copy->targetColorModel(), 2);
    EXPECT_EQ(copy->targetColorDepth(), 1);
    EXPECT_TRUE(copy->targetHasAlpha());
}

TEST(ConvertStageIdentity, EqualityComparesClassFlagsAndParameters)
{
    // Two default Gamma stages must be equal and share a hash. The formula in the comment works
    // out as 39 XOR 144179200, which is 144179239, because 2200 shifted left 16 bits has zeros in
    // its low bits.
    auto gamma = gammaStage();
    auto other = gammaStage();
    EXPECT_TRUE(gamma->isEqual(*other));
    EXPECT_EQ(gamma->hash(), other->hash());
    // The hash of the default: (9 << 2 | 2 | 1) ^ (2200 << 16).
    EXPECT_EQ(gamma->hash(), quint64((9 << 2) | 3) ^ (quint64(2200) << 16));

    // The expanded flag takes part in equality, so collapsing one stage makes the pair unequal
    // until it is expanded again.
    other->setExpanded(false);
    EXPECT_FALSE(gamma->isEqual(*other));
    other->setExpanded(true);
    other->setGamma(2.2000001); // exact comparison, no tolerance
    EXPECT_FALSE(gamma->isEqual(*other));
    other->setGamma(2.2);
    // Target colour model and uuid are left out of equality, so a stage that differs only there
    // still compares equal.
    other->setTargetColorModel(3); // targets and identity take no part
    EXPECT_TRUE(gamma->isEqual(*other));
    // Equality fails in both directions between a Gamma stage and the base stage, because the
    // classes differ.
    EXPECT_FALSE(gamma->isEqual(*stage(-1)));
    EXPECT_FALSE(stage(-1)->isEqual(*gamma));

    // Values a hash cannot round do not break it.
    for (double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        // NaN, both infinities and 1e300 must not crash hash(), and a copy must still compare
        // equal, which for NaN means equality cannot be a plain == on the value.
        other->setGamma(odd);
        (void)other->hash();
        EXPECT_TRUE(other->copy()->isEqual(*other));
    }
}

// ---------------------------------------------------------------- undo, nil, reset, observation

TEST(ConvertStageEditing, SettersRecordUndoOnlyWhenTheValueChanges)
{
    // Setters record an undo action only when the new value differs from the current one; the
    // expanded flag never records one.
    auto undo = std::make_shared<MCUndoManager>();
    auto gamma = gammaStage();
    gamma->setUndoManager(undo);

    gamma->setGamma(2.2);
    gamma->setActive(true);
    gamma->setExpanded(false); // view state: never undoable
    EXPECT_FALSE(undo->canUndo());

    // Running the main queue after each edit keeps the two edits as separate undo steps, so each
    // undo call below reverts just one of them, newest first.
    gamma->setGamma(3.0);
    drainMainQueue();
    gamma->setActive(false);
    drainMainQueue();
    undo->undo();
    EXPECT_TRUE(gamma->isActive());
    undo->undo();
    EXPECT_EQ(gamma->gamma(), 2.2);
    undo->redo();
    EXPECT_EQ(gamma->gamma(), 3.0);

    // A stage without an undo manager simply records nothing.
    auto loose = gammaStage();
    // With no undo manager attached, setters still change the value.
    loose->setGamma(4.0);
    EXPECT_EQ(loose->gamma(), 4.0);
}

TEST(ConvertStageEditing, NilForANumberBecomesItsMinimumLaterAsOneUndoStep)
{
    auto undo = std::make_shared<MCUndoManager>();
    auto gamma = gammaStage();
    gamma->setUndoManager(undo);
    // Setting a numeric key to an empty value does not change it at once; the minimum is applied
    // later from the main queue.
    gamma->setValueForKey("gamma", QVariant());
    EXPECT_EQ(gamma->gamma(), 2.2); // not before the main queue runs
    EXPECT_FALSE(undo->canUndo());
    // The wait succeeds once gamma reaches 1.0, which must also be the value minGamma reports.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return gamma->gamma() == 1.0; }));
    EXPECT_EQ(gamma->gamma(), gamma->minGamma());
    drainMainQueue();
    // The queued change to the minimum is one undo step, and undoing it restores 2.2 and empties
    // the undo stack.
    undo->undo();
    EXPECT_EQ(gamma->gamma(), 2.2);
    EXPECT_FALSE(undo->canUndo());

    // An empty value for a non-numeric key and any unknown key throw invalid_argument, both when
    // setting and when reading.
    EXPECT_THROW(gamma->setValueForKey("active", QVariant()), std::invalid_argument);
    EXPECT_THROW(gamma->setValueForKey("noSuchKey", 1), std::invalid_argument);
    EXPECT_THROW((void)gamma->valueForKey("noSuchKey"), std::invalid_argument);

    // A stage gone before the main queue runs is left alone.
    gamma->setValueForKey("gamma", QVariant());
    // The stage is destroyed while its queued change is still pending; running the queue
    // afterwards must not touch the freed stage.
    gamma.reset();
    drainMainQueue();
}

// Gamma's limits are 1.0 and 4.4 around the default 2.2.
TEST(ConvertStageEditing, KeyValueCodingLimitsAndReset)
{
    auto undo = std::make_shared<MCUndoManager>();
    auto gamma = gammaStage();
    gamma->setUndoManager(undo);
    EXPECT_EQ(gamma->minGamma(), 1.0);
    EXPECT_EQ(gamma->maxGamma(), 4.4);
    EXPECT_EQ(gamma->valueForKey("gamma").toDouble(), 2.2);
    // An integer passed for a real parameter is converted, so gamma becomes 3.0.
    gamma->setValueForKey("gamma", 3); // numbers convert to the parameter's type
    EXPECT_EQ(gamma->gamma(), 3.0);
    gamma->setValueForKey("active", false);
    EXPECT_FALSE(gamma->isActive());
    drainMainQueue();

    // Reset returns parameters to their defaults but leaves the active flag as it was, and the
    // reset is one undoable step back to 3.0.
    gamma->resetToDefaults();
    EXPECT_EQ(gamma->gamma(), 2.2);
    EXPECT_FALSE(gamma->isActive()); // reset restores the parameters only
    drainMainQueue();
    undo->undo();
    EXPECT_EQ(gamma->gamma(), 3.0);
}

// Observers register for key paths: the general set is the active flag plus each parameter key,
// and expanded is reported separately as a resize path.
TEST(ConvertStageEditing, ObserversSeeChangesOfTheirKeyPaths)
{
    auto gamma = gammaStage();
    EXPECT_EQ(gamma->keyPathsForObserver(), (QSet<QString>{"active", "gamma"}));
    EXPECT_EQ(gamma->resizeKeyPathsForObserver(), (QSet<QString>{"expanded"}));
    EXPECT_EQ(stage(-1)->keyPathsForObserver(), (QSet<QString>{"active"}));

    QStringList seen;
    // The returned tokens keep a registration alive; clearing them ends notifications, which is
    // why the later setGamma adds nothing.
    auto tokens = gamma->registerNotificationsForObserver(
        [&](MCObservable &, const QString &key, const MCKeyValueChange &) { seen << key; });
    auto resize = gamma->registerResizeNotificationsForObserver(
        [&](MCObservable &, const QString &key, const MCKeyValueChange &) { seen << key; });
    // Setting the current value sends no notice, so the list records exactly three changes, in the
    // order they were made.
    gamma->setGamma(2.2); // unchanged: no notice
    gamma->setGamma(1.5);
    gamma->setActive(false);
    gamma->setExpanded(false);
    EXPECT_EQ(seen, (QStringList{"gamma", "active", "expanded"}));
    tokens.clear();
    resize.clear();
    gamma->setGamma(1.6);
    EXPECT_EQ(seen.size(), 3);
}

// The failure error is in MCErrorDomain with code 2, and both its description and its recovery
// suggestion quote the stage name and the file name.
TEST(ConvertStageEditing, StageFailureErrorNamesStageAndFile)
{
    auto file = MCFile::fileWithID(1);
    file->setFileName("IMG_0001.JPG");
    const MCError error = gammaStage()->stageFailureError(file.get());
    EXPECT_TRUE(error.is(MCErrorDomain, 2));
    EXPECT_EQ(error.localizedDescription(), "Action “Gamma” failed on image “IMG_0001.JPG”.");
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              "Action “Gamma” failed on image “IMG_0001.JPG”. Please correct settings in the action, and then try "
              "again.");
}

// ---------------------------------------------------------------- Gamma's work

namespace {

// Builds a 16×1 sRGB image with 8-bit RGBA pixels, alpha last and 64 bytes per row; pixel i is
// grey i×16, so the values run from 0 to 240 and pixel 8 is 128.
std::unique_ptr<MCBitmap> grayRamp()
{
    QByteArray data(16 * 4, 0);
    for (int i = 0; i < 16; ++i) {
        // The grey value is written to all three colour bytes of a pixel and alpha is set to full,
        // so any colour change and any alpha change show up separately.
        data[4 * i] = data[4 * i + 1] = data[4 * i + 2] = char(i * 16);
        data[4 * i + 3] = char(255);
    }
    return MCBitmap::createWithCGImage(
        CGImage::create(16, 1, 8, 32, 64, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaLast, data));
}

// The first 64 bytes of the interleaved pixels (a stage may have left the bitmap on its planes).
QByteArray pixels(MCBitmap &bitmap)
{
    // If the bitmap cannot switch back to its interleaved buffer, an empty array is returned and
    // any comparison with earlier bytes fails.
    if (!bitmap.useImageBuffer())
        return QByteArray();
    // Exactly 64 bytes are read, which is the whole 16-pixel row of the ramp.
    return QByteArray(static_cast<const char *>(bitmap.imageBuffer().data), 64);
}

} // namespace

// Targets equal to the profile gamma, or within a thousandth of it (×1.0005, ÷1.0009), leave
// pixels, planes and metadata untouched and still report success.
TEST(ConvertGamma, LeavesTheBitmapAloneWhenInactiveOrWithinAThousandth)
{
    auto bitmap = grayRamp();
    ASSERT_TRUE(bitmap);
    const QByteArray before = pixels(*bitmap);
    const double profileGamma = bitmap->profileGamma();
    QVariantMap metadata;

    auto gamma = gammaStage();
    for (double target : {profileGamma, profileGamma * 1.0005, profileGamma / 1.0009}) {
        gamma->setGamma(target);
        EXPECT_TRUE(gamma->convertBitmap(bitmap.get(), metadata, nullptr, nullptr)) << target;
    }
    // Once the stage is inactive, even targets that would otherwise fail (0 and NaN) report
    // success without any work being done.
    gamma->setActive(false);
    for (double target : {0.0, std::nan(""), 3.0}) {
        gamma->setGamma(target);
        EXPECT_TRUE(gamma->convertBitmap(bitmap.get(), metadata, nullptr, nullptr)) << target;
    }
    EXPECT_FALSE(bitmap->isUsingChannels());
    EXPECT_EQ(pixels(*bitmap), before);
    EXPECT_TRUE(metadata.isEmpty());
}

// An active stage refuses 0, negative zero, NaN and infinity as targets, and leaves the bytes
// unchanged.
TEST(ConvertGamma, UnusableTargetsFailWithoutTouchingPixels)
{
    auto bitmap = grayRamp();
    ASSERT_TRUE(bitmap);
    const QByteArray before = pixels(*bitmap);
    QVariantMap metadata;
    auto gamma = gammaStage();
    for (double target : {0.0, -0.0, std::nan(""), HUGE_VAL}) {
        gamma->setGamma(target);
        EXPECT_FALSE(gamma->convertBitmap(bitmap.get(), metadata, nullptr, nullptr)) << target;
    }
    EXPECT_EQ(pixels(*bitmap), before);
}

// With the target at half the profile gamma the ratio is 2. Pixel 8 at 128 is 0.502 of full scale,
// and 0.502 squared is 0.252, about 64.25 at 8 bits, which the check allows within 1.5.
TEST(ConvertGamma, ReencodesColourToTheTargetGammaAndRefusesExtremeRatios)
{
    auto bitmap = grayRamp();
    ASSERT_TRUE(bitmap);
    QVariantMap metadata;
    auto gamma = gammaStage();
    gamma->setGamma(bitmap->profileGamma() / 2.0); // ratio 2: c becomes c²
    ASSERT_TRUE(gamma->convertBitmap(bitmap.get(), metadata, nullptr, nullptr));
    ASSERT_TRUE(bitmap->useImageBuffer());
    const QByteArray after = pixels(*bitmap);
    // Reads channel c of pixel i as an unsigned byte; channel 3 is alpha.
    const auto at = [&](int i, int c) { return uint8_t(after[4 * i + c]); };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_NEAR(at(8, 0), 128 * 128 / 255.0, 1.5); // 0.5² of full scale
    EXPECT_EQ(at(8, 0), at(8, 1));
    EXPECT_EQ(at(8, 3), 255); // alpha untouched

    auto extreme = grayRamp();
    const QByteArray before = pixels(*extreme);
    // A fresh ramp keeps this case independent of the first conversion; a ratio of 11 is refused,
    // and the bytes are compared afterwards to show they were not modified.
    gamma->setGamma(extreme->profileGamma() / 11.0); // ratio 11, outside 0.1 to 10
    EXPECT_FALSE(gamma->convertBitmap(extreme.get(), metadata, nullptr, nullptr));
    extreme->useImageBuffer();
    EXPECT_EQ(pixels(*extreme), before);
}

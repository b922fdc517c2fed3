/*
 * Tests the geometry stages (Scale, Scale to Size, Crop, Trim, Rotate, Add Borders, Resolution)
 * one at a time, then folded together inside MCBitmapConverter. Stages come from the factory by
 * StageID or from a stored dictionary, are set up with setters, and are checked through their size
 * predictions, inset methods, equality and hash, and convertBitmap on small generated bitmaps.
 * Several tests share one orientation table, in which the user's displayed sides map onto stored
 * sides. A value given for the displayed left can therefore land on any stored edge. The last
 * tests feed damaged stored values and impossible settings, and they require a failure or a bitmap
 * of at least one pixel.
 */
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/stages/MCConvertBorder.h"
#include "app/stages/MCConvertCrop.h"
#include "app/stages/MCConvertResolution.h"
#include "app/stages/MCConvertRotate.h"
#include "app/stages/MCConvertScale.h"
#include "app/stages/MCConvertTrim.h"
#include "app/engine/bitmap/MCBitmap.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <limits>

namespace {

// Builds the stage through the same factory the app uses, so its default settings are the
// registered ones. dynamic_pointer_cast yields null if the ID builds a stage of another type.
template <typename Stage> std::shared_ptr<Stage> make()
{
    return std::dynamic_pointer_cast<Stage>(MCConvertStage::convertStageWithID(Stage::StageID));
}

// An opaque 8-bit RGBA bitmap filled with one grey level.
std::unique_ptr<MCBitmap> grayBitmap(size_t width, size_t height, char level = char(128))
{
    // Every byte starts at level, alpha included. The loop then sets every fourth byte, starting
    // at index 3, to 255, so the image is opaque under kCGImageAlphaLast.
    QByteArray data(int(width * height * 4), level);
    for (qsizetype i = 3; i < data.size(); i += 4)
        data[i] = char(255);
    return MCBitmap::createWithCGImage(CGImage::create(width, height, 8, 32, width * 4,
                                                       CGColorSpace::createWithName(kCGColorSpaceSRGB),
                                                       kCGImageAlphaLast, data));
}

} // namespace

// Found by argument-dependent lookup, so it lives beside MCEdgeInsets.
static std::ostream &operator<<(std::ostream &out, const MCEdgeInsets &i)
{
    // EXPECT_EQ prints insets with this, and a failed inset check shows all four sides in the
    // stored order top, left, bottom, right.
    return out << "{top " << i.top << ", left " << i.left << ", bottom " << i.bottom << ", right " << i.right << "}";
}

// ---------------------------------------------------------------- Scale

TEST(ScaleStage, SixModesGiveTheirSizes)
{
    // One row per mode; only the fields that mode reads matter and the rest are zero. For example,
    // 33 % of 1001 is 330.33, kept as 330. 1 % of 50 is 0.5 and gives 1, while 1 % of 40 is 0.4
    // and gives 0. Five megapixels on 4000 × 3000 scale by √(5e6 / 12e6) ≈ 0.6455, giving 2582 ×
    // 1936.
    struct Case
    {
        const char *label;
        quint64 mode;
        double percent, edge, edge2, megapixels;
        QSizeF size;
        double scale;
        QSizeF expected;
    };
    // Mode 4 turns the 2048 × 1024 box to match the photo, so 4000 × 3000 fits by min(2048/4000,
    // 1024/3000) into 1365 × 1024. Mode 5 keeps the box landscape, so 3000 × 4000 fits by
    // 1024/4000 = 0.256 into 768 × 1024. Mode 6 has no entry and answers 0 × 0.
    const Case cases[] = {
        {"percent 50", 0, 50, 0, 0, 0, {4000, 3000}, 1, {2000, 1500}},
        {"percent 33 rounds", 0, 33, 0, 0, 0, {1001, 1001}, 1, {330, 330}},
        {"1 % still a pixel", 0, 1, 0, 0, 0, {50, 50}, 1, {1, 1}},
        {"1 % under a pixel", 0, 1, 0, 0, 0, {40, 40}, 1, {0, 0}},
        {"longer landscape", 1, 0, 2048, 0, 0, {4000, 3000}, 1, {2048, 1536}},
        {"longer portrait", 1, 0, 2048, 0, 0, {3000, 4000}, 1, {1536, 2048}},
        {"longer enlarges", 1, 0, 2048, 0, 0, {1000, 500}, 1, {2048, 1024}},
        {"longer square", 1, 0, 2048, 0, 0, {1000, 1000}, 1, {2048, 2048}},
        {"longer preview", 1, 0, 2048, 0, 0, {2000, 1500}, 0.5, {1024, 768}},
        {"shorter", 2, 0, 1000, 0, 0, {4000, 3000}, 1, {1333, 1000}},
        {"megapixels", 3, 0, 0, 0, 5, {4000, 3000}, 1, {2582, 1936}},
        {"box turns landscape", 4, 0, 2048, 1024, 0, {4000, 3000}, 1, {1365, 1024}},
        {"box turns portrait", 4, 0, 2048, 1024, 0, {3000, 4000}, 1, {1024, 1365}},
        {"box fixed portrait", 5, 0, 2048, 1024, 0, {3000, 4000}, 1, {768, 1024}},
        {"box fixed landscape", 5, 0, 2048, 1024, 0, {4000, 2000}, 1, {2048, 1024}},
        {"unknown mode", 6, 50, 2048, 2048, 5, {4000, 3000}, 1, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto scale = make<MCConvertScale>();
        scale->setScaleMode(c.mode);
        scale->setScaleInPercentage(c.percent);
        scale->setScaleToEdge(c.edge);
        scale->setScaleToEdge2(c.edge2);
        scale->setScaleToMegapixels(c.megapixels);
        // The last two arguments are the preview scale. At 0.5 the longer-side target is halved as
        // well, which is why 2000 × 1500 becomes 1024 × 768.
        EXPECT_EQ(scale->scaledImageSizeForBitmapSize(c.size, c.scale, c.scale), c.expected);
        // The prediction takes no preview scale, so it is only checked at full size. It must also
        // hand the orientation back unchanged.
        if (c.scale == 1) {
            quint64 orientation = 6;
            EXPECT_EQ(scale->imageSizeForSize(c.size, orientation), c.expected);
            EXPECT_EQ(orientation, 6u);
        }
    }
}

// Equality looks only at what the mode uses; a mode outside the table is never equal.
TEST(ScaleStage, EqualityFollowsTheMode)
{
    auto a = make<MCConvertScale>(), b = make<MCConvertScale>();
    b->setScaleToEdge(100); // unused by mode 0
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    a->setScaleMode(1);
    b->setScaleMode(1);
    // In mode 1 the edge is read, and b's 100 now differs from a's default.
    EXPECT_FALSE(a->isEqual(*b));
    // a's default edge matches 2048 once b is set to it. The percentage set on b is ignored in
    // mode 1.
    b->setScaleToEdge(2048);
    b->setScaleInPercentage(10);
    EXPECT_TRUE(a->isEqual(*b));
    a->setScaleMode(7);
    b->setScaleMode(7);
    // For a mode outside the table, two identically set stages, and even a stage and its own copy,
    // compare unequal.
    EXPECT_FALSE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*a->copy()));
    EXPECT_EQ(a->resizeKeyPathsForObserver(), (QSet<QString>{"expanded", "scaleMode"}));
    // The mix is the mode alone.
    EXPECT_EQ(a->hash(), quint64((5 << 2) | 3) ^ (quint64(7) << 16));
}

TEST(ScaleToSizeStage, FitsWithABorderOrFillsAndTrims)
{
    struct Case
    {
        const char *label;
        quint64 method, behavior, anchor;
        QSizeF size;
        quint64 orientation;
        QSizeF scaled;
        MCEdgeInsets insets;
    };
    // The default box is 2048 × 1536. Fitting 3000 × 2000 scales by min(2048/3000, 1536/2000) to
    // 2048 × 1365, which leaves 171 rows split 85 above and 86 below. Filling scales by the larger
    // factor, 0.768, to 2304 × 1536 and trims 256 columns, 128 a side. Method 1 keeps the box
    // landscape, so 2000 × 3000 fits by 1536/3000 into 1024 × 1536 with 512 on each side.
    const Case cases[] = {
        {"fit landscape", 0, 0, 0, {3000, 2000}, 1, {2048, 1365}, {85, 0, 86, 0}},
        {"fit anchored top", 0, 0, 4, {3000, 2000}, 1, {2048, 1365}, {0, 0, 171, 0}},
        {"fit portrait turns the box", 0, 0, 0, {2000, 3000}, 1, {1365, 2048}, {0, 85, 0, 86}},
        {"fit fixed box", 1, 0, 0, {2000, 3000}, 1, {1024, 1536}, {0, 512, 0, 512}},
        {"fill", 0, 1, 0, {3000, 2000}, 1, {2304, 1536}, {0, 128, 0, 128}},
        {"fill anchored left", 0, 1, 1, {3000, 2000}, 1, {2304, 1536}, {0, 0, 0, 256}},
        // Shown turned (a portrait box): the photo kept at the displayed left, so the whole
        // border goes to the displayed right, which is the stored top.
        {"fit shown turned", 0, 0, 1, {3000, 2000}, 6, {2048, 1365}, {171, 0, 0, 0}},
        {"unknown behaviour", 0, 2, 0, {3000, 2000}, 1, {0, 0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto stage = make<MCConvertScaleToSize>();
        stage->setScaleToSizeMethod(c.method);
        stage->setScaleToSizeBehavior(c.behavior);
        stage->setAnchor(c.anchor);
        const QSizeF scaled = stage->scaledImageSizeForBitmapSize(c.size, 1, 1);
        EXPECT_EQ(scaled, c.scaled);
        // Behaviour 2 is unknown: it gives 0 × 0 and no insets are asked for.
        if (c.behavior > 1)
            continue;
        // Behaviour 0 pads out to the box and behaviour 1 cuts back to it, so each needs its own
        // inset method.
        const MCEdgeInsets insets = c.behavior == 0 ? stage->outerBorderInsetsForSize(scaled, c.orientation, 1, 1)
                                                    : stage->trimBorderInsetsForSize(scaled, c.orientation, 1, 1);
        EXPECT_EQ(insets, c.insets) << insets;
    }
    // A preview at half size gets half the border.
    auto stage = make<MCConvertScaleToSize>();
    // At preview scale 0.5 the box is 1024 × 768. 1500 × 1000 fits to 1024 × 683, and the 85 spare
    // rows split 42 above and 43 below.
    const QSizeF half = stage->scaledImageSizeForBitmapSize(QSizeF(1500, 1000), 0.5, 0.5);
    EXPECT_EQ(half, QSizeF(1024, 683));
    EXPECT_EQ(stage->outerBorderInsetsForSize(half, 1, 0.5, 0.5), (MCEdgeInsets{42, 0, 43, 0}));

    // The prediction is the box, turned for a portrait photo with method 0.
    quint64 orientation = 1;
    // The prediction is the box itself: 2048 × 1536, turned to 1536 × 2048 for the portrait 200 ×
    // 3000 under method 0. It is kept landscape under method 1, and it is the input size once
    // inactive.
    EXPECT_EQ(stage->imageSizeForSize(QSizeF(3000, 2000), orientation), QSizeF(2048, 1536));
    EXPECT_EQ(stage->imageSizeForSize(QSizeF(200, 3000), orientation), QSizeF(1536, 2048));
    stage->setScaleToSizeMethod(1);
    EXPECT_EQ(stage->imageSizeForSize(QSizeF(200, 3000), orientation), QSizeF(2048, 1536));
    stage->setActive(false);
    EXPECT_EQ(stage->imageSizeForSize(QSizeF(200, 3000), orientation), QSizeF(200, 3000));
}

TEST(ScaleToSizeStage, EmptiedSideBecomesItsMinimum)
{
    auto stage = make<MCConvertScaleToSize>();
    // Clearing side1 leaves 2048 at first; the minimum 1 arrives only after queued events run, so
    // the wait polls the event loop.
    stage->setValueForKey("side1", QVariant());
    EXPECT_EQ(stage->side1(), 2048u);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return stage->side1() == 1; }));
    // Clearing anchor is refused with an exception rather than replaced by a minimum.
    EXPECT_THROW(stage->setValueForKey("anchor", QVariant()), std::invalid_argument);
}

// ---------------------------------------------------------------- Crop and Trim

TEST(CropStage, InsetsByRatioMethodAnchorAndOrientation)
{
    struct Case
    {
        const char *label;
        quint64 method, side1, side2, anchor;
        QSizeF size;
        quint64 orientation;
        MCEdgeInsets insets;
    };
    // 3:2 on 4000 × 2000 keeps 3000 columns and cuts 1000, split 500/500, or all of it from the
    // left when anchored right. Method 1 keeps the ratio landscape on portrait 2000 × 4000: it
    // keeps 1333.33 rows and cuts 2666.67, split 1333 top and 1334 bottom. Orientation 9 acts like
    // an upright photo, so 400 × 300 at 1:1 loses 50 a side.
    const Case cases[] = {
        {"3:2 wide photo", 0, 3, 2, 0, {4000, 2000}, 1, {0, 500, 0, 500}},
        {"3:2 anchored right", 0, 3, 2, 2, {4000, 2000}, 1, {0, 1000, 0, 0}},
        {"3:2 turns for portrait", 0, 3, 2, 0, {2000, 4000}, 1, {500, 0, 500, 0}},
        {"3:2 fixed on portrait", 1, 3, 2, 0, {2000, 4000}, 1, {1333, 0, 1334, 0}},
        {"1:1 shown turned", 0, 1, 1, 0, {4000, 3000}, 6, {0, 500, 0, 500}},
        {"top-left kept", 0, 1, 1, 5, {4000, 3000}, 1, {0, 0, 0, 1000}},
        {"already the ratio", 0, 3, 2, 0, {300, 200}, 1, {0, 0, 0, 0}},
        {"orientation above 8", 0, 1, 1, 0, {400, 300}, 9, {0, 50, 0, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto crop = make<MCConvertCrop>();
        crop->setCropMethod(c.method);
        crop->setCropSide1(c.side1);
        crop->setCropSide2(c.side2);
        crop->setAnchor(c.anchor);
        // Insets are in stored pixels. Under orientation 6 the 1:1 cut on 4000 × 3000 still falls
        // on stored left and right.
        const MCEdgeInsets insets = crop->cropInsetsForOriginalSize(c.size, c.orientation);
        EXPECT_EQ(insets, c.insets) << insets;
        quint64 orientation = c.orientation;
        // The predicted size must equal the original less the insets, and the orientation passed
        // by reference must come back unchanged.
        EXPECT_EQ(crop->imageSizeForSize(c.size, orientation),
                  QSizeF(c.size.width() - c.insets.left - c.insets.right,
                         c.size.height() - c.insets.top - c.insets.bottom));
        EXPECT_EQ(orientation, c.orientation);
    }
}

// The user's sides land on the stored sides by the orientation; above 8 nothing is cut or
// added. Trim and Add Borders share the table; percentages are of the stored sides.
TEST(TrimAndBorderStages, SidesFollowTheOrientationTable)
{
    // Displayed left 1, right 2, top 3, bottom 4 as stored {top, left, bottom, right}.
    const MCEdgeInsets expected[] = {
        {3, 1, 4, 2}, {3, 1, 4, 2}, {3, 2, 4, 1}, {4, 2, 3, 1}, {4, 1, 3, 2},
        {1, 3, 2, 4}, {2, 3, 1, 4}, {2, 4, 1, 3}, {1, 4, 2, 3}, {0, 0, 0, 0},
    };
    auto trim = make<MCConvertTrim>();
    trim->setTrimLeftInPixels(1);
    trim->setTrimRightInPixels(2);
    trim->setTrimTopInPixels(3);
    trim->setTrimBottomInPixels(4);
    auto border = make<MCConvertAddBorder>();
    border->setBorderLeftInPixels(1);
    border->setBorderRightInPixels(2);
    border->setBorderTopInPixels(3);
    border->setBorderBottomInPixels(4);
    // Distinct values 1 to 4 on the four sides make each row show which displayed side lands on
    // which stored edge. Rows 0 and 1 agree, and row 9 has no mapping and gives zero insets.
    for (quint64 orientation = 0; orientation <= 9; ++orientation) {
        SCOPED_TRACE(orientation);
        EXPECT_EQ(trim->trimInsetsForOrientation(orientation, QSizeF(100, 80)), expected[orientation]);
        EXPECT_EQ(border->borderInsetsForOrientation(orientation, QSizeF(100, 80)), expected[orientation]);
    }

    // Percent: 10 % at the left of a 4000 × 3000 photo; shown with orientation 8 the displayed
    // left is the stored top, 10 % of the stored height.
    trim->setTrimsInPercent(true);
    trim->setTrimLeftInPercent(10);
    // Percentages are taken of the stored side the inset lands on. 10 % of the width 4000 is 400.
    // Under orientation 8 the displayed left is the stored top, so it is 10 % of the height 3000,
    // giving 300, and the prediction is 4000 × 2700.
    EXPECT_EQ(trim->trimInsetsForOrientation(1, QSizeF(4000, 3000)), (MCEdgeInsets{0, 400, 0, 0}));
    EXPECT_EQ(trim->trimInsetsForOrientation(8, QSizeF(4000, 3000)), (MCEdgeInsets{300, 0, 0, 0}));
    quint64 orientation = 8;
    EXPECT_EQ(trim->imageSizeForSize(QSizeF(4000, 3000), orientation), QSizeF(4000, 2700));

    border->setAddsInPercent(true);
    border->setBorderLeftInPercent(10);
    border->setBorderTopInPercent(5);
    border->setBorderRightInPercent(0);
    border->setBorderBottomInPercent(0);
    // Orientation 1: left 10 % of 1000 is 100 and top 5 % of 800 is 40. Orientation 6 moves the
    // displayed left to the stored bottom (10 % of 800 = 80) and the displayed top to the stored
    // left (5 % of 1000 = 50).
    EXPECT_EQ(border->borderInsetsForOrientation(1, QSizeF(1000, 800)), (MCEdgeInsets{40, 100, 0, 0}));
    EXPECT_EQ(border->borderInsetsForOrientation(6, QSizeF(1000, 800)), (MCEdgeInsets{0, 50, 80, 0}));
}

TEST(TrimStage, EqualityHashAndEmptiedFields)
{
    auto a = make<MCConvertTrim>(), b = make<MCConvertTrim>();
    b->setTrimLeftInPercent(30); // unused while pixels apply
    EXPECT_TRUE(a->isEqual(*b));
    a->setTrimsInPercent(true);
    b->setTrimsInPercent(true);
    // With percent on, b's 30 % left now counts and breaks equality.
    EXPECT_FALSE(a->isEqual(*b));
    b->setTrimLeftInPercent(0);
    // Pixel sides are ignored in percent mode, so b's bottom of 9 changes neither equality nor the
    // hash.
    b->setTrimBottomInPixels(9);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());

    a->setTrimTopInPixels(10);
    // Clearing a field reaches zero only after queued events run, hence the polling wait.
    a->setValueForKey("trimTopInPixels", QVariant());
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return a->trimTopInPixels() == 0; }));
}

// ---------------------------------------------------------------- Rotate, Add Borders, Resolution

TEST(RotateAndBorderStages, PredictTheirSizes)
{
    struct Case
    {
        quint64 rotate, flip;
        QSizeF expected;
    };
    // Rotate 1 and 3 swap the sides of 300 × 200, while 0, 2 and 4 keep them. The flip values in
    // these rows never change the size.
    const Case cases[] = {{0, 0, {300, 200}}, {1, 2, {200, 300}}, {2, 1, {300, 200}}, {3, 0, {200, 300}},
                          {4, 0, {300, 200}}};
    for (const Case &c : cases) {
        auto rotate = make<MCConvertRotate>();
        rotate->setRotate(c.rotate);
        rotate->setFlip(c.flip);
        // Orientation 6 goes in, and the rotate prediction must hand it back unchanged.
        quint64 orientation = 6;
        EXPECT_EQ(rotate->imageSizeForSize(QSizeF(300, 200), orientation), c.expected) << c.rotate;
        EXPECT_EQ(orientation, 6u);
    }

    auto border = make<MCConvertAddBorder>();
    quint64 orientation = 1;
    // An inner border leaves the size as it is. Outer adds the default 20 pixels a side, giving
    // 1040 × 840.
    EXPECT_EQ(border->imageSizeForSize(QSizeF(1000, 800), orientation), QSizeF(1000, 800)); // inner
    border->setBorderPosition(MCConvertAddBorder::Outer);
    EXPECT_EQ(border->imageSizeForSize(QSizeF(1000, 800), orientation), QSizeF(1040, 840));
    border->setBorderLeftInPixels(0);
    orientation = 6; // the user's left is the stored bottom
    // With the displayed left at 0 under orientation 6, the stored bottom loses its 20, so only
    // the height drops, to 820.
    EXPECT_EQ(border->imageSizeForSize(QSizeF(1000, 800), orientation), QSizeF(1040, 820));
    border->setActive(false);
    EXPECT_EQ(border->imageSizeForSize(QSizeF(1000, 800), orientation), QSizeF(1000, 800));
}

TEST(AddBorderStage, StoredFormEqualityAndHash)
{
    auto border = make<MCConvertAddBorder>();
    border->setBorderPosition(MCConvertAddBorder::Outer);
    // borderPosition is stored as a bool rather than a number and reads back as position 1. The
    // colour reads back as white.
    const QVariantMap stored = border->dictionaryRepresentation();
    EXPECT_EQ(stored.value("borderPosition").typeId(), QMetaType::Bool);
    EXPECT_EQ(stored.value("borderPosition").toBool(), true);
    auto read = std::dynamic_pointer_cast<MCConvertAddBorder>(MCConvertStage::stageWithDictionary(stored));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->borderPosition(), 1u);
    EXPECT_EQ(read->borderColor(), QColor(Qt::white));

    // A dictionary without the colour keeps white; without the sides they read 0.
    auto bare = std::dynamic_pointer_cast<MCConvertAddBorder>(MCConvertStage::stageWithDictionary({{"stageID", 36}}));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->borderColor(), QColor(Qt::white));
    EXPECT_EQ(bare->borderLeftInPixels(), 0u);
    EXPECT_EQ(bare->borderTopInPercent(), 0.0);

    // Percent stages that differ only in pixel sides are equal; the position always counts.
    auto a = make<MCConvertAddBorder>(), b = make<MCConvertAddBorder>();
    a->setAddsInPercent(true);
    b->setAddsInPercent(true);
    // Pixel sides don't count while percent applies; a different position or colour still makes
    // the stages unequal.
    b->setBorderLeftInPixels(99);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    b->setBorderPosition(1);
    EXPECT_FALSE(a->isEqual(*b));
    b->setBorderPosition(0);
    b->setBorderColor(QColor(Qt::black));
    EXPECT_FALSE(a->isEqual(*b));
    // Pixel sides take part in the mix while they apply.
    auto c = make<MCConvertAddBorder>();
    // The expected hash is (36 << 2) | 3 XORed with, shifted left by 16, the XOR of four per-side
    // products. Each product pairs a fixed factor with the default 20 pixels.
    const quint64 mix = (11 * 20) ^ (17 * 20) ^ (19 * 20) ^ (23 * 20);
    EXPECT_EQ(c->hash(), quint64((36 << 2) | 3) ^ (mix << 16));
}

TEST(ResolutionStage, WritesDPIAndTIFFResolutionInInches)
{
    auto stage = make<MCConvertResolution>();
    stage->setResolutionDPI(300);
    QVariantMap metadata{{kCGImagePropertyTIFFDictionary, QVariantMap{{"Make", "Acme"}}}};
    // A null bitmap is accepted: the stage edits only the metadata. It writes DPI at the top level
    // and TIFF X/Y resolution with unit 2 (inches), and keeps the existing Make entry.
    ASSERT_TRUE(stage->convertBitmap(nullptr, metadata, nullptr, nullptr));
    EXPECT_EQ(metadata.value(kCGImagePropertyDPIWidth), QVariant(300.0));
    EXPECT_EQ(metadata.value(kCGImagePropertyDPIHeight), QVariant(300.0));
    const QVariantMap tiff = metadata.value(kCGImagePropertyTIFFDictionary).toMap();
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFXResolution), QVariant(300.0));
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFYResolution), QVariant(300.0));
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFResolutionUnit).toInt(), 2);
    EXPECT_EQ(tiff.value("Make"), QVariant("Acme"));
    // The resolution prediction ignores the incoming 72 and answers the set 300.
    EXPECT_EQ(stage->resolutionForResolution(72), 300u);

    // Without a TIFF dictionary one is made.
    QVariantMap bare;
    ASSERT_TRUE(stage->convertBitmap(nullptr, bare, nullptr, nullptr));
    EXPECT_EQ(bare.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFXResolution),
              QVariant(300.0));

    // A resolution no file can hold fails instead of being written; inactive does nothing.
    for (quint64 dpi : {quint64(0), quint64(1) << 40, std::numeric_limits<quint64>::max()}) {
        stage->setResolutionDPI(dpi);
        QVariantMap untouched{{"Orientation", 1}};
        EXPECT_FALSE(stage->convertBitmap(nullptr, untouched, nullptr, nullptr)) << dpi;
        EXPECT_EQ(untouched, (QVariantMap{{"Orientation", 1}}));
        EXPECT_EQ(stage->resolutionForResolution(240), 240u);
    }
    stage->setActive(false);
    stage->setResolutionDPI(300);
    QVariantMap untouched;
    // Inactive, the stage succeeds without writing anything, and the prediction again passes 240
    // through.
    EXPECT_TRUE(stage->convertBitmap(nullptr, untouched, nullptr, nullptr));
    EXPECT_TRUE(untouched.isEmpty());
    EXPECT_EQ(stage->resolutionForResolution(240), 240u);

    // An emptied field becomes 72.
    stage->setValueForKey("resolutionDPI", QVariant());
    // Clearing the field lands on 72 only after queued events run.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return stage->resolutionDPI() == 72; }));
}

// ---------------------------------------------------------------- the converter's folds

TEST(GeometryStagePredictions, SizeAndResolutionHooksFoldOverAllStages)
{
    // Defaults live in a fresh temporary plist, so autorotation can be turned on without affecting
    // other tests.
    MCUserDefaults defaults(QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist"));
    QVariantMap registered = MCBitmapConverter::userDefaultsDictionary();
    registered.insert(kMCShouldAutorotateKey, true);
    defaults.registerDefaults(registered);
    MCBitmapConverter converter(&defaults);

    auto scale = make<MCConvertScale>();
    scale->setScaleMode(MCConvertScale::LongerSide); // 4000 × 3000 shown turned: 3000 × 4000 → 1536 × 2048
    auto crop = make<MCConvertCrop>();
    crop->setCropSide1(1);
    crop->setCropSide2(1); // → 1536 × 1536
    auto trim = make<MCConvertTrim>();
    trim->setTrimLeftInPixels(36); // → 1500 × 1536
    auto rotate = make<MCConvertRotate>();
    rotate->setRotate(1); // → 1536 × 1500
    auto border = make<MCConvertAddBorder>();
    border->setBorderPosition(MCConvertAddBorder::Outer); // → 1576 × 1540
    auto off = make<MCConvertScaleToSize>();
    off->setActive(false);
    auto dpi = make<MCConvertResolution>();
    dpi->setResolutionDPI(300);
    auto dpiOff = make<MCConvertResolution>();
    dpiOff->setResolutionDPI(600);
    dpiOff->setActive(false);
    // Stages fold in array order, and both inactive stages are skipped by both folds. The size
    // prediction starts from 4000 × 3000 shown turned under orientation 6, because autorotation is
    // on.
    converter.setStagesFromArray({scale, crop, trim, rotate, off, border, dpi, dpiOff});

    EXPECT_EQ(converter.sizeForOriginalSize(QSizeF(4000, 3000), 6), QSizeF(1576, 1540));
    EXPECT_EQ(converter.resolutionForOriginalResolution(72), 300u);
    off->setActive(true); // Scale to Size answers its box whatever came before
    // Once active, it returns the box for the 1536 × 1500 landscape it receives, 2048 × 1536. The
    // outer border then adds 40 to each dimension, giving 2088 × 1576.
    EXPECT_EQ(converter.sizeForOriginalSize(QSizeF(4000, 3000), 6), QSizeF(2088, 1576));
}

// ---------------------------------------------------------------- bad input

// Damaged values (read through the factory by ID, which takes any value; presets refuse the
// wrong kinds): every numeric key of every geometry stage with a value of the wrong type,
// NaN, infinity, a negative or a huge number. The stage either fails (the converter then
// reports it) or leaves a bitmap of at least one pixel; the predictions answer something.
TEST(GeometryStageBadInput, DamagedValuesFailOrDoSomethingDefined)
{
    // Each value goes into every non-colour parameter in turn: a string, NaN, both infinities, −1,
    // 1e300, an empty list and the largest qint64.
    const QVariant garbage[] = {QVariant("abc"),          QVariant(std::nan("")), QVariant(HUGE_VAL),
                                QVariant(-HUGE_VAL),      QVariant(-1),           QVariant(1e300),
                                QVariant(QVariantList{}), QVariant(qint64(std::numeric_limits<qint64>::max()))};
    for (qint64 id : {MCConvertScale::StageID, MCConvertScaleToSize::StageID, MCConvertCrop::StageID,
                      MCConvertTrim::StageID, MCConvertTrimColor::StageID, MCConvertRotate::StageID,
                      MCConvertAddBorder::StageID, MCConvertResolution::StageID}) {
        const MCConvertStageRef defaults = MCConvertStage::convertStageWithID(id);
        ASSERT_TRUE(defaults) << id;
        for (const MCStageParameter &parameter : defaults->parameters()) {
            // Colour parameters are skipped, so only the numeric and flag keys get the bad values.
            if (parameter.type == MCStageParameterType::Color)
                continue;
            for (const QVariant &value : garbage) {
                SCOPED_TRACE(QStringLiteral("%1 %2 = %3").arg(id).arg(parameter.name, value.toString()).toStdString());
                // Starts from the stage's own stored defaults and forces it active, so
                // convertBitmap really runs. Then exactly one key is overwritten.
                QVariantMap stored = defaults->dictionaryRepresentation();
                stored.insert(kMCConvertStageIsActiveKey, true);
                stored.insert(parameter.name, value);
                const MCConvertStageRef stage = MCConvertStage::convertStageWithID(id, &stored);
                ASSERT_TRUE(stage);
                // Both predictions must return; their answers are not checked.
                quint64 orientation = 1;
                (void)stage->imageSizeForSize(QSizeF(40, 30), orientation);
                (void)stage->resolutionForResolution(72);
                auto bitmap = grayBitmap(40, 30);
                ASSERT_TRUE(bitmap);
                // Orientation 6 makes the orientation-aware stages map sides as for a turned
                // photo.
                QVariantMap metadata{{kCGImagePropertyOrientation, 6}};
                // A failed conversion is allowed, but a successful one must leave at least 1 × 1.
                if (stage->convertBitmap(bitmap.get(), metadata, nullptr, nullptr)) {
                    EXPECT_GE(bitmap->size().width(), 1);
                    EXPECT_GE(bitmap->size().height(), 1);
                }
            }
        }
    }
}

// A result under one pixel, a trim of everything and a scale beyond any allocation fail the
// stage; the converter turns that into the stage error naming the action.
TEST(GeometryStageBadInput, ImpossibleResultsFailWithTheStageError)
{
    // Each stage is set up to fail. 1 % of 40 rounds to 0, and 1e6 % of 40 is 400000 pixels a
    // side. 50 % plus 50 % trims the whole width, and behaviour 5 is unknown to Scale to Size,
    // which answers 0 × 0.
    auto tiny = make<MCConvertScale>();
    tiny->setScaleInPercentage(1);
    auto huge = make<MCConvertScale>();
    huge->setScaleInPercentage(1e6);
    auto everything = make<MCConvertTrim>();
    everything->setTrimsInPercent(true);
    everything->setTrimLeftInPercent(50);
    everything->setTrimRightInPercent(50);
    auto toZero = make<MCConvertScaleToSize>();
    toZero->setScaleToSizeBehavior(5);

    MCUserDefaults defaults(QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist"));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());
    for (const MCConvertStageRef &stage : std::initializer_list<MCConvertStageRef>{tiny, huge, everything, toZero}) {
        SCOPED_TRACE(stage->stageName().toStdString());
        auto bitmap = grayBitmap(40, 40);
        ASSERT_TRUE(bitmap);
        QVariantMap metadata;
        // A failing stage must leave the bitmap at 40 × 40 and write no pixel width into the
        // metadata.
        EXPECT_FALSE(stage->convertBitmap(bitmap.get(), metadata, nullptr, nullptr));
        EXPECT_EQ(bitmap->size(), QSizeF(40, 40));
        EXPECT_FALSE(metadata.contains(kCGImagePropertyPixelWidth));

        // The same stage inside a converter must fail with code 2 in MCErrorDomain. The
        // description names the stage and an empty image name.
        MCBitmapConverter converter(&defaults);
        converter.addStage(stage);
        MCError error;
        QVariantMap properties;
        EXPECT_FALSE(converter.convertBitmap(bitmap.get(), &properties, nullptr, &error));
        EXPECT_TRUE(error.is(MCErrorDomain, 2)) << error.toString().toStdString();
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Action “%1” failed on image “”.").arg(stage->stageName()));
    }
}

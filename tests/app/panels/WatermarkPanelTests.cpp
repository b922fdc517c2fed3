// The three watermark editors and the alpha mask panel, driven on real stages: the folding
// groups and the panel's height, the unit switches of every field, the picture's shape kept
// by the size fields, the pictures taken by chooser and by drop, the text's tokens and font,
// one undo step per drag, and the keyboard.
#include "app/panels/MCAlphaMaskPanel.h"
#include "app/panels/MCPositionControl.h"
#include "app/panels/MCRotationControl.h"
#include "app/panels/MCStagePanels.h"
#include "app/panels/MCWatermarkImagePanel.h"
#include "app/panels/MCWatermarkRectPanel.h"
#include "app/panels/MCWatermarkTextPanel.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCWorkspace.h"
#include "tests/app/panels/StagePanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using paneltest::sendMouse;

// The point of a knob that stands for `angle` (0 right, counter-clockwise).
QPointF knobPoint(const QWidget &knob, double angle)
{
    // Converts the angle from degrees to radians for std::cos and std::sin.
    const double a = angle * std::numbers::pi / 180.0;
    const QPointF centre(knob.width() / 2.0, knob.height() / 2.0);
    // The y part is negated because widget y grows downward, so 90 lands straight above the
    // centre. For a 40-wide knob: (20, 20) + (0, -1) × 17 = (20, 3). The radius of half the width
    // less 3 keeps the point just inside the widget, so the mouse event lands on the knob.
    return centre + QPointF(std::cos(a), -std::sin(a)) * (knob.width() / 2.0 - 3);
}

// A stage of `stageID` with an undo manager, and its panel from the registry, shown.
struct Panel : paneltest::ConvertPanel
{
    using ConvertPanel::ConvertPanel;
    // dynamic_cast gives null when the registered panel is not a P, so each test names the exact
    // editor class of its stage.
    template <class P> P *as() const { return dynamic_cast<P *>(panel.get()); }
    // Undo steps taken until there are none, after the event loop closed the last group.
    int undoDepth() const
    {
        QApplication::processEvents();
        // The count comes from ConvertPanel; this override only adds the event pass before it.
        return ConvertPanel::undoDepth();
    }
};

// A picture file of `size` in a new folder.
QString makePicture(QSize size, const QString &name = QStringLiteral("logo.png"))
{
    // ARGB32 with a fill of alpha 200 makes the file a real, decodable picture that carries
    // transparency.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30, 200));
    // Each call makes its own temporary folder, so two pictures with the same default name never
    // overwrite each other.
    const QString path = QDir(testsupport::makeTemporaryFolder(QStringLiteral("picture"))).filePath(name);
    // A failed save is reported as a test failure, but the path is still returned.
    EXPECT_TRUE(image.save(path));
    return path;
}

// Removes a setting when the test ends.
struct SettingGuard
{
    // The user-defaults key this guard clears.
    QString key;
    // Runs when the test function returns, including an early return from a failed ASSERT, so a
    // remembered folder never leaks into later tests.
    ~SettingGuard() { MCUserDefaults::standardUserDefaults().removeObjectForKey(key); }
};

} // namespace

// ---------------------------------------------------------------- the stack of groups

TEST(WatermarkPanelStack, LayoutPlacesGroupsAndGivesTheHeight)
{
    // One layout input and its expected result. head is the height of the head group, or none.
    // Each group is {folded, height of its controls}. tops and heights are each group's expected
    // frame. preferred is the panel's expected height.
    struct Case
    {
        std::optional<double> head;
        QList<MCDisclosureGroupState> groups;
        QList<double> tops;
        QList<double> heights;
        double preferred;
    };
    // Trace of the first case: the first top is 106. Its height is 21 + 50 = 71, so the second top
    // is 106 + 71 = 177 and its height is 23 + 40 = 63. The preferred height is 100 + 4 + 71 + 63
    // = 238. In the folded case, each group is 23 high, so the second top is 106 + 23 = 129. Its
    // contents still add 2 each to the preferred height: 100 + 4 + 21 + 2 + 23 + 2 = 152.
    const Case cases[] = {
        // All open: the first title row 21, the others 23.
        {100, {{false, 50}, {false, 40}}, {106, 177}, {71, 63}, 100 + 4 + 21 + 50 + 23 + 40},
        // Folded groups are 23 high and count 2.
        {100, {{true, 50}, {true, 40}}, {106, 129}, {23, 23}, 100 + 4 + 21 + 2 + 23 + 2},
        {100, {{false, 50}, {true, 40}, {false, 30}}, {106, 177, 200}, {71, 23, 53},
         100 + 4 + 21 + 50 + 23 + 2 + 23 + 30},
        // No head group: 25 in its place.
        {std::nullopt, {{true, 10}}, {6}, {23}, 25 + 2},
    };
    for (const Case &c : cases) {
        // MCDisclosureStackLayoutFor is computed from the head and group list alone, so it is
        // checked without any widgets.
        const MCDisclosureStackLayout layout = MCDisclosureStackLayoutFor(c.head, c.groups);
        EXPECT_EQ(layout.groupTops, c.tops);
        EXPECT_EQ(layout.groupHeights, c.heights);
        EXPECT_DOUBLE_EQ(layout.preferredHeight, c.preferred);
    }
}

// Drives the same fold rule on the real panels, one group of each kind per stage.
TEST(WatermarkPanelStack, FoldingAGroupShrinksTheRowByItsControlsLessTwoAndHidesThem)
{
    // stageID picks the panel from the registry. group is the object name of the disclosure view.
    // collapsedKey is the stage parameter that stores whether it is folded.
    struct Case
    {
        qint64 stageID;
        QString group;
        QString collapsedKey;
    };
    const Case cases[] = {
        {MCConvertWatermarkText::StageID, QStringLiteral("shadowGroupView"), QStringLiteral("collapsedShadowGroup")},
        {MCConvertWatermarkText::StageID, QStringLiteral("positionGroupView"), QStringLiteral("collapsedPositionGroup")},
        {MCConvertWatermarkImage::StageID, QStringLiteral("tileGroupView"), QStringLiteral("collapsedTileGroup")},
        {MCConvertWatermarkRect::StageID, QStringLiteral("strokeGroupView"), QStringLiteral("collapsedStrokeGroup")},
        {MCConvertWatermarkRect::StageID, QStringLiteral("opacityGroupView"), QStringLiteral("collapsedOpacityGroup")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        // A fresh panel per case, so a group left open by one case cannot change the next case's
        // heights.
        Panel panel(c.stageID);
        auto *group = panel.control<MCDisclosureGroupView>(c.group);
        ASSERT_TRUE(group);
        // Open the group by its button, as a user would.
        panel.stage->setValueForKey(c.collapsedKey, true);
        // layoutControls is called after each change of the key, so preferredHeight reflects the
        // state just set.
        panel.panel->layoutControls();
        EXPECT_FALSE(group->disclosureButton()->isChecked());
        EXPECT_FALSE(group->containerView()->isVisibleTo(group));
        // The folded height is read first, so the difference after the click is due to opening
        // this one group alone.
        const double folded = panel.panel->preferredHeight();
        QTest::mouseClick(group->disclosureButton(), Qt::LeftButton);
        // The click on the disclosure button writes the open state back into the stage key.
        EXPECT_FALSE(panel.stage->valueForKey(c.collapsedKey).toBool());
        panel.panel->layoutControls();
        const double open = panel.panel->preferredHeight();
        // A folded group still counts 2 in the preferred height, as in the layout test. Opening it
        // therefore adds its controls' height less 2: a 50-high container adds 48.
        EXPECT_DOUBLE_EQ(open - folded, group->containerHeight() - 2);
        EXPECT_TRUE(group->containerView()->isVisibleTo(group));
        // The group's own frame is its controls plus its title row. The position group's row is 21
        // high, matching the first-row height in the layout test; the other groups' rows are 23.
        EXPECT_EQ(group->height(), int(group->containerHeight()) + (c.group == u"positionGroupView" ? 21 : 23));
        // The folded state is the stage's and registers no undo step.
        EXPECT_EQ(panel.undoDepth(), 0);
    }
}

// ---------------------------------------------------------------- unit switches

TEST(WatermarkPanelFields, EveryUnitSwitchBindsTheFieldAgainWithItsLimitsStepAndDigits)
{
    struct Unit
    {
        // The field's limits and step in one unit.
        double minimum, maximum, step;
        QString shown; // the stage's value as the field shows it
    };
    struct Case
    {
        // switchKey selects the unit. off and on are the values written to it for the first and
        // second unit. offKey and onKey hold the stored value in each unit, seeded with offValue
        // and onValue.
        qint64 stageID;
        QString field;
        QString switchKey;
        QVariant off, on;
        QString offKey, onKey;
        double offValue, onValue;
        Unit whenOff, whenOn;
    };
    using Text = MCConvertWatermarkText;
    using Image = MCConvertWatermarkImage;
    using Rect = MCConvertWatermarkRect;
    // Offsets switch units with a bool. Image size and rect dimensions switch by a quint64 method,
    // and the value that selects the second unit differs per field: 3 for the image width, 1 for
    // its height, 2, 4 and 1 for the rect fields. The second unit shows one decimal ("3.0"); the
    // first shows whole numbers.
    const Case cases[] = {
        {Text::StageID, "textOffsetXTextField", Text::kTextOffsetXCalculatesInPercentKey, false, true,
         Text::kTextOffsetXInPixelsKey, Text::kTextOffsetXInPercentKey, 20, 2.5, {-10000, 10000, 10, "20"}, {-100, 100, 1, "2.5"}},
        {Text::StageID, "textOffsetYTextField", Text::kTextOffsetYCalculatesInPercentKey, false, true,
         Text::kTextOffsetYInPixelsKey, Text::kTextOffsetYInPercentKey, 30, 3, {-10000, 10000, 10, "30"}, {-100, 100, 1, "3.0"}},
        {Text::StageID, "tileOffsetXTextField", Text::kTileOffsetXCalculatesInPercentKey, false, true,
         Text::kTileOffsetXInPixelsKey, Text::kTileOffsetXInPercentKey, 40, 4, {0, 10000, 10, "40"}, {0, 100, 1, "4.0"}},
        {Text::StageID, "tileOffsetYTextField", Text::kTileOffsetYCalculatesInPercentKey, false, true,
         Text::kTileOffsetYInPixelsKey, Text::kTileOffsetYInPercentKey, 50, 5, {0, 10000, 10, "50"}, {0, 100, 1, "5.0"}},
        {Image::StageID, "imageOffsetXTextField", Image::kImageOffsetXCalculatesInPercentKey, false, true,
         Image::kImageOffsetXInPixelsKey, Image::kImageOffsetXInPercentKey, 20, 1, {-10000, 10000, 10, "20"}, {-100, 100, 1, "1.0"}},
        {Image::StageID, "imageOffsetYTextField", Image::kImageOffsetYCalculatesInPercentKey, false, true,
         Image::kImageOffsetYInPixelsKey, Image::kImageOffsetYInPercentKey, 20, 1, {-10000, 10000, 10, "20"}, {-100, 100, 1, "1.0"}},
        {Image::StageID, "tileOffsetXTextField", Image::kTileOffsetXCalculatesInPercentKey, false, true,
         Image::kTileOffsetXInPixelsKey, Image::kTileOffsetXInPercentKey, 60, 6, {0, 10000, 10, "60"}, {0, 100, 1, "6.0"}},
        {Image::StageID, "tileOffsetYTextField", Image::kTileOffsetYCalculatesInPercentKey, false, true,
         Image::kTileOffsetYInPixelsKey, Image::kTileOffsetYInPercentKey, 60, 6, {0, 10000, 10, "60"}, {0, 100, 1, "6.0"}},
        {Image::StageID, "imageWidthValueTextField", Image::kImageSizeMethodKey, quint64(0), quint64(3),
         Image::kImageWidthKey, Image::kImageWidthInPercentKey, 120, 12.5, {1, 10000, 100, "120"}, {0.5, 200, 1, "12.5"}},
        {Image::StageID, "imageHeightValueTextField", Image::kImageSizeMethodKey, quint64(0), quint64(1),
         Image::kImageHeightKey, Image::kImageHeightInPercentKey, 90, 7, {1, 10000, 100, "90"}, {0.5, 200, 1, "7.0"}},
        {Rect::StageID, "rectLengthTextField", Rect::kRectLengthValueKey, quint64(0), quint64(2),
         Rect::kRectLengthFixedKey, Rect::kRectLengthInPercentKey, 250, 50, {1, 30000, 10, "250"}, {0.1, 100, 1, "50.0"}},
        {Rect::StageID, "rectThicknessTextField", Rect::kRectThicknessValueKey, quint64(0), quint64(4),
         Rect::kRectThicknessFixedKey, Rect::kRectThicknessInPercentKey, 20, 10, {1, 30000, 10, "20"}, {0.1, 100, 1, "10.0"}},
        {Rect::StageID, "rectRadiusTextField", Rect::kRectRadiusValueKey, quint64(0), quint64(1),
         Rect::kRectRadiusFixedKey, Rect::kRectRadiusInPercentKey, 0, 2.5, {0, 30000, 10, "0"}, {0, 100, 0.1, "2.5"}},
        {Rect::StageID, "rectOffsetXTextField", Rect::kRectOffsetXCalculatesInPercentKey, false, true,
         Rect::kRectOffsetXInPixelsKey, Rect::kRectOffsetXInPercentKey, -20, -2, {-10000, 10000, 10, "-20"}, {-100, 100, 1, "-2.0"}},
        {Rect::StageID, "rectOffsetYTextField", Rect::kRectOffsetYCalculatesInPercentKey, false, true,
         Rect::kRectOffsetYInPixelsKey, Rect::kRectOffsetYInPercentKey, 20, 2, {-10000, 10000, 10, "20"}, {-100, 100, 1, "2.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        Panel panel(c.stageID);
        // Both stored values are seeded before any switch, so each binding can be recognised by
        // the number it shows, for example "20" against "2.5".
        panel.stage->setValueForKey(c.offKey, c.offValue);
        panel.stage->setValueForKey(c.onKey, c.onValue);
        auto *field = panel.control<MCStepperTextField>(c.field);
        ASSERT_TRUE(field);
        // Off, on and off again checks the rebinding in both directions, and that returning to the
        // first unit does not keep the second unit's limits.
        for (const bool on : {false, true, false}) {
            panel.stage->setValueForKey(c.switchKey, on ? c.on : c.off);
            const Unit &unit = on ? c.whenOn : c.whenOff;
            EXPECT_DOUBLE_EQ(field->minValue(), unit.minimum);
            EXPECT_DOUBLE_EQ(field->maxValue(), unit.maximum);
            EXPECT_DOUBLE_EQ(field->increment(), unit.step);
            EXPECT_EQ(field->objectValue().toString(), unit.shown);
        }
        // Switched to the second unit, a step edits that unit's value only.
        panel.stage->setValueForKey(c.switchKey, c.on);
        // One increment in the second unit must leave the first unit's stored value untouched, so
        // both keys are read back.
        field->increaseValue();
        EXPECT_DOUBLE_EQ(panel.stage->valueForKey(c.offKey).toDouble(), c.offValue);
        EXPECT_NE(panel.stage->valueForKey(c.onKey).toDouble(), c.onValue);
    }
}

TEST(WatermarkPanelFields, OpacityShowsTheFractionAsPercentAndWritesItBack)
{
    // The three watermark editors share the opacity field and slider under the same object names.
    for (const qint64 id : {MCConvertWatermarkText::StageID, MCConvertWatermarkImage::StageID,
                            MCConvertWatermarkRect::StageID}) {
        SCOPED_TRACE(id);
        Panel panel(id);
        panel.stage->setValueForKey(QStringLiteral("opacity"), 0.75);
        auto *field = panel.control<MCStepperTextField>(QStringLiteral("opacityTextField"));
        auto *slider = panel.control<MCSlider>(QStringLiteral("opacitySlider"));
        ASSERT_TRUE(field && slider);
        // The stage keeps opacity as a fraction; the field and slider work in percent, so 0.75
        // shows as 75.
        EXPECT_EQ(field->objectValue().toString(), QStringLiteral("75"));
        EXPECT_DOUBLE_EQ(slider->doubleValue(), 75.0);
        EXPECT_DOUBLE_EQ(field->maxValue(), 100.0);
        // One step of 1 percent writes 76 / 100 back. EXPECT_NEAR allows for the fraction not
        // being exactly 0.76 in binary floating point.
        field->increaseValue();
        EXPECT_NEAR(panel.stage->valueForKey(QStringLiteral("opacity")).toDouble(), 0.76, 1e-12);
    }
}

// ---------------------------------------------------------------- the picture's shape

TEST(WatermarkImagePanel, SizeFieldsKeepThePicturesShape)
{
    Panel panel(MCConvertWatermarkImage::StageID);
    auto *stage = static_cast<MCConvertWatermarkImage *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageWatermarkImageViewController>();
    // A 4 : 3 picture, so every partner value below is the typed value times 3/4 or 4/3.
    const QSize pictureSize(400, 300);
    stage->setImageURL(makePicture(pictureSize));
    // Takes the picture's own 400 × 300 as the starting size before switching to fixed size.
    stage->resetSizeToImageSize();
    ASSERT_TRUE(editor->isImageAvailable());
    stage->setImageSizeMethod(MCConvertWatermarkImage::FixedSize);
    auto *width = panel.control<MCStepperTextField>(QStringLiteral("imageWidthValueTextField"));
    auto *height = panel.control<MCStepperTextField>(QStringLiteral("imageHeightValueTextField"));

    // Typed into the fields: 100 gives 75, 101 gives 76 (rounded up).
    struct Case
    {
        MCStepperTextField *field;
        QString typed;
        quint64 width, height;
    };
    // The cases run in order on the same stage. 101 × 3/4 = 75.75 is rounded up to 76. A height of
    // 150 gives 150 × 4/3 = 200. A height of 1 gives 1.33, rounded up to 2. A width of 10000 gives
    // 7500.
    const Case cases[] = {{width, "100", 100, 75}, {width, "101", 101, 76}, {height, "150", 200, 150},
                          {height, "1", 2, 1}, {width, "10000", 10000, 7500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        c.field->setObjectValue(c.typed);
        EXPECT_EQ(stage->imageWidth(), c.width);
        EXPECT_EQ(stage->imageHeight(), c.height);
        EXPECT_EQ(width->objectValue().toString(), QString::number(c.width));
        EXPECT_EQ(height->objectValue().toString(), QString::number(c.height));
    }
    // The partner keeps the picture's shape beyond its field's limits: a height of 10000 needs
    // a width of 13334, and the picture is drawn at that size.
    height->setObjectValue(QStringLiteral("10000"));
    EXPECT_EQ(stage->imageHeight(), 10000u);
    EXPECT_EQ(stage->imageWidth(), 13334u);
    EXPECT_EQ(width->objectValue().toString(), QStringLiteral("13334"));
    // With a fixed size, the drawn size is the stored size; the 6000 × 4000 photo does not scale
    // it.
    EXPECT_EQ(stage->imageSizeForPhoto(QSizeF(6000, 4000), QSizeF(pictureSize)), QSizeF(13334, 10000));
    // Entering the current width changes nothing, not even the height.
    stage->setImageHeight(300);
    // A width of 13334 would recompute the height as 13334 × 3/4 = 10000.5, rounded up to 10001.
    // An unchanged width must skip that recomputation, so the 300 set just before stays.
    editor->setImageWidth(stage->imageWidth());
    EXPECT_EQ(stage->imageHeight(), 300u);

    // In percent: 50 gives 37.5; a height of 200 gives a width of 266.7 (the picture drawn
    // 200 % high), not one held at the field's 200.
    stage->setImageSizeMethod(MCConvertWatermarkImage::PercentOfWidth);
    // In percent the same 4 : 3 rule applies without rounding to whole numbers: 50 × 3/4 = 37.5.
    width->setObjectValue(QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(stage->imageWidthInPercent(), 50.0);
    EXPECT_DOUBLE_EQ(stage->imageHeightInPercent(), 37.5);
    EXPECT_EQ(height->objectValue().toString(), QStringLiteral("37.5"));
    height->setObjectValue(QStringLiteral("200"));
    EXPECT_DOUBLE_EQ(stage->imageWidthInPercent(), 200.0 * 4 / 3);
    // 200 × 4/3 = 266.666… is stored in full but shown with one decimal.
    EXPECT_EQ(width->objectValue().toString(), QStringLiteral("266.7"));
    const QSizeF drawn = stage->imageSizeForPhoto(QSizeF(300, 300), QSizeF(pictureSize));
    EXPECT_NEAR(drawn.height(), 600.0, 1.0); // 200 % of the photo's 300
    // The unit label follows the size method: "%" for percent of width, "pt" for fixed size.
    EXPECT_EQ(panel.control<QLabel>(QStringLiteral("imageSizeUnitLabel"))->text(), QStringLiteral("%"));

    // An emptied width becomes the minimum, and the height follows, once the edit is over.
    stage->setImageSizeMethod(MCConvertWatermarkImage::FixedSize);
    EXPECT_EQ(panel.control<QLabel>(QStringLiteral("imageSizeUnitLabel"))->text(), QStringLiteral("pt"));
    // An empty entry is taken as the fixed unit's minimum of 1. The height then becomes 1 × 3/4 =
    // 0.75, rounded up to 1. The commit happens later in the event loop, hence the wait.
    width->setObjectValue(QString());
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return stage->imageWidth() == 1; }));
    EXPECT_EQ(stage->imageHeight(), 1u);
}

TEST(WatermarkImagePanel, WithoutAPictureOnlyTheEditedSideChanges)
{
    Panel panel(MCConvertWatermarkImage::StageID);
    auto *stage = static_cast<MCConvertWatermarkImage *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageWatermarkImageViewController>();
    // Without a picture there is no shape to keep.
    ASSERT_FALSE(editor->isImageAvailable());
    stage->setImageHeight(40);
    // The editor's setter is called, not the stage's, because the editor decides whether to update
    // the partner side.
    editor->setImageWidth(120);
    EXPECT_EQ(stage->imageWidth(), 120u);
    EXPECT_EQ(stage->imageHeight(), 40u);
    stage->setImageHeightInPercent(9);
    // The percent pair follows the same rule: the height stays at 9.
    editor->setImageWidthInPercent(30);
    EXPECT_DOUBLE_EQ(stage->imageHeightInPercent(), 9.0);
}

TEST(WatermarkImagePanel, ChooserRemembersItsFolderDropDoesNotAndAFileThatIsNoPictureIsKept)
{
    // The guard is declared first, so it outlives the panel and clears the key whatever the test
    // leaves in it.
    SettingGuard guard{kMCLastFolderWatermarkImageKey};
    MCUserDefaults &defaults = MCUserDefaults::standardUserDefaults();
    // Starts with no remembered folder, so the first chooser has to fall back to Pictures.
    defaults.removeObjectForKey(kMCLastFolderWatermarkImageKey);
    Panel panel(MCConvertWatermarkImage::StageID);
    auto *stage = static_cast<MCConvertWatermarkImage *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageWatermarkImageViewController>();
    const QString picture = makePicture(QSize(64, 32));

    // Cancelled: nothing changes; the chooser opened in Pictures.
    QString openedAt;
    {
        // While this responder is in scope it answers the open panel in place of the system
        // dialog. It records the folder the panel was asked to open in. A default-constructed
        // answer acts as a cancel.
        MCScopedOpenPanelResponder answers([&](const MCOpenPanelRequest &request) {
            openedAt = request.directory;
            return MCOpenPanelAnswer{};
        });
        editor->imageViewDidClick();
    }
    EXPECT_EQ(openedAt, MCWorkspace::picturesFolder());
    EXPECT_TRUE(stage->imageURL().isEmpty());
    // A cancelled chooser must not store a folder.
    EXPECT_TRUE(defaults.stringForKey(kMCLastFolderWatermarkImageKey).isEmpty());

    // Chosen: the picture at its own size, and its folder remembered for the next chooser.
    {
        MCScopedOpenPanelResponder answers([&](const MCOpenPanelRequest &) {
            // A confirmed answer naming the picture and the folder it was chosen from.
            return MCOpenPanelAnswer{true, {picture}, QFileInfo(picture).absolutePath()};
        });
        editor->imageViewDidClick();
    }
    EXPECT_EQ(stage->imageURL(), picture);
    // The size is taken from the picture itself, 64 × 32, not kept from the earlier state.
    EXPECT_EQ(stage->imageWidth(), 64u);
    EXPECT_EQ(stage->imageHeight(), 32u);
    EXPECT_FALSE(editor->imageView()->image().isNull());
    // Only the chooser writes the remembered folder; the drop below must leave it alone.
    EXPECT_EQ(defaults.stringForKey(kMCLastFolderWatermarkImageKey), QFileInfo(picture).absolutePath());

    // Dropped: taken without touching the remembered folder; a file that is no picture is
    // kept, with the placeholder and a size of 0 × 0.
    defaults.setObject(QStringLiteral("/remembered"), kMCLastFolderWatermarkImageKey);
    const QString text = QDir(testsupport::makeTemporaryFolder()).filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // The drop is accepted and stored even though the file cannot be decoded as a picture.
    EXPECT_TRUE(editor->imageViewSetItemWithURL(editor->imageView(), text));
    EXPECT_EQ(stage->imageURL(), text);
    EXPECT_FALSE(editor->isImageAvailable());
    EXPECT_TRUE(editor->imageView()->image().isNull());
    // With nothing decoded, the size falls to 0 × 0 rather than keeping the previous 64 × 32.
    EXPECT_EQ(stage->imageWidth(), 0u);
    EXPECT_EQ(stage->imageHeight(), 0u);
    // The drop left the remembered folder as it was.
    EXPECT_EQ(defaults.stringForKey(kMCLastFolderWatermarkImageKey), QStringLiteral("/remembered"));

    // A remembered folder that has gone: Pictures again.
    {
        MCScopedOpenPanelResponder answers([&](const MCOpenPanelRequest &request) {
            openedAt = request.directory;
            return MCOpenPanelAnswer{};
        });
        editor->imageViewDidClick();
    }
    // "/remembered" does not exist, so the chooser falls back to Pictures rather than opening a
    // missing folder.
    EXPECT_EQ(openedAt, MCWorkspace::picturesFolder());
}

// ---------------------------------------------------------------- one undo step per drag

TEST(WatermarkPanelUndo, EveryDragIsOneUndoStep)
{
    // The rotation knob of each editor: 10 to 80 and back restores 10; a drag that ends where
    // it began leaves nothing.
    struct Case
    {
        // knob is the rotation control's object name. key is the stage parameter it edits.
        qint64 stageID;
        QString knob;
        QString key;
    };
    // The text editor has two knobs, the text rotation and the shadow angle; the image and rect
    // editors have one each.
    const Case cases[] = {
        {MCConvertWatermarkText::StageID, "rotationControl", MCConvertWatermarkText::kTextRotationKey},
        {MCConvertWatermarkText::StageID, "shadowRotationControl", QStringLiteral("shadowAngle")},
        {MCConvertWatermarkImage::StageID, "imageRotationControl", MCConvertWatermarkImage::kImageRotationKey},
        {MCConvertWatermarkRect::StageID, "rectRotationControl", MCConvertWatermarkRect::kRectRotationKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.knob.toStdString());
        Panel panel(c.stageID);
        // Each stage has its own parameter list, so only the keys it has are set. This opens the
        // position and shadow groups and turns the shadow on, so that every knob is shown.
        for (const MCStageParameter &parameter : panel.stage->parameters())
            if (parameter.name == u"collapsedPositionGroup" || parameter.name == u"collapsedShadowGroup")
                panel.stage->setValueForKey(parameter.name, false);
            else if (parameter.name == u"hasShadow")
                panel.stage->setValueForKey(parameter.name, true);
        panel.panel->layoutControls();
        // The start value is set and its own step is closed by the event pass. The undo stack is
        // then cleared, so only the drag below is counted.
        panel.stage->setValueForKey(c.key, 10.0);
        QApplication::processEvents();
        panel.undo->removeAllActions();
        auto *knob = panel.control<MCRotationControl>(c.knob);
        ASSERT_TRUE(knob);
        // The press is at the knob's current angle, so the drag starts without a jump.
        sendMouse(*knob, QEvent::MouseButtonPress, knobPoint(*knob, 10));
        QApplication::processEvents();
        // Each move is followed by an event pass, so a per-event grouping would have split the
        // drag into several steps; the checks below prove there is one.
        for (const double angle : {30.0, 55.0, 80.0}) {
            sendMouse(*knob, QEvent::MouseMove, knobPoint(*knob, angle));
            QApplication::processEvents();
        }
        sendMouse(*knob, QEvent::MouseButtonRelease, knobPoint(*knob, 80));
        // The knob point is rounded to a pixel, so the angle read back may be off by a fraction of
        // a degree.
        EXPECT_NEAR(panel.stage->valueForKey(c.key).toDouble(), 80.0, 1.0);
        ASSERT_TRUE(panel.undo->canUndo());
        panel.undo->undo();
        // A single undo takes the value from 80 back to 10, and the knob's own angle follows the
        // stage.
        EXPECT_DOUBLE_EQ(panel.stage->valueForKey(c.key).toDouble(), 10.0);
        EXPECT_DOUBLE_EQ(knob->angle(), 10.0);
        // Nothing is left to undo: the three moves were not recorded separately.
        EXPECT_EQ(panel.undoDepth(), 0);
        // The press lands at 40 while the value is 10, and the drag ends back at 10. The value
        // after release equals the value before the press, so no step may be registered.
        sendMouse(*knob, QEvent::MouseButtonPress, knobPoint(*knob, 40));
        sendMouse(*knob, QEvent::MouseMove, knobPoint(*knob, 10));
        sendMouse(*knob, QEvent::MouseButtonRelease, knobPoint(*knob, 10));
        EXPECT_EQ(panel.undoDepth(), 0);
    }
}

TEST(WatermarkPanelUndo, AStepperPressOnAPercentSizeRestoresThePercentOnly)
{
    Panel panel(MCConvertWatermarkRect::StageID);
    auto *stage = static_cast<MCConvertWatermarkRect *>(panel.stage.get());
    // Seeds the method and both stored thickness values, so the undo can be shown to restore one
    // without touching the other.
    stage->setValueForKey(MCConvertWatermarkRect::kRectThicknessValueKey, quint64(1));
    stage->setValueForKey(MCConvertWatermarkRect::kRectThicknessInPercentKey, 10.0);
    stage->setValueForKey(MCConvertWatermarkRect::kRectThicknessFixedKey, 250.0);
    QApplication::processEvents();
    // Clears the steps made by seeding, so the undo below is the stepper's alone.
    panel.undo->removeAllActions();
    auto *field = panel.control<MCStepperTextField>(QStringLiteral("rectThicknessTextField"));
    // Starting and finishing tracking through the binder brackets the three presses, as a held
    // stepper button would.
    panel.panel->binder().stepperTextFieldWillStartTracking(field);
    for (int i = 0; i < 3; ++i) {
        field->increaseValue();
        QApplication::processEvents();
    }
    panel.panel->binder().stepperTextFieldDidFinishTracking(field);
    // Three steps of 1 from 10 give 13, so the presses edited the percent value.
    EXPECT_DOUBLE_EQ(stage->valueForKey(MCConvertWatermarkRect::kRectThicknessInPercentKey).toDouble(), 13.0);
    panel.undo->undo();
    EXPECT_DOUBLE_EQ(stage->valueForKey(MCConvertWatermarkRect::kRectThicknessInPercentKey).toDouble(), 10.0);
    // The fixed value was never part of the step and keeps its 250.
    EXPECT_DOUBLE_EQ(stage->valueForKey(MCConvertWatermarkRect::kRectThicknessFixedKey).toDouble(), 250.0);
    // The three presses formed one step, and it has been undone.
    EXPECT_EQ(panel.undoDepth(), 0);
}

// ---------------------------------------------------------------- the text editor

TEST(WatermarkTextPanel, AFontFamilyChoiceTakesTheFamilysOwnTypefaceAndSelectsTheFirst)
{
    QStringList families;
    // Only families with more than one style qualify, so choosing the last typeface differs from
    // the first.
    for (const QString &family : QFontDatabase::families())
        if (QFontDatabase::styles(family).size() > 1)
            families.append(family);
    // Skipped on systems whose fonts cannot supply two such families.
    if (families.size() < 2)
        GTEST_SKIP() << "needs two font families with several typefaces";
    Panel panel(MCConvertWatermarkText::StageID);
    auto *stage = static_cast<MCConvertWatermarkText *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageWatermarkTextViewController>();
    // Starts from the last typeface, so the switch back to index 0 on a new family is observable.
    stage->setFontFamilyName(families[0]);
    stage->setFontTypeface(QFontDatabase::styles(families[0]).last());
    QApplication::processEvents(); // a step of its own
    EXPECT_EQ(editor->fontFamilyPopup()->currentData().toString(), families[0]);
    EXPECT_EQ(editor->fontTypefacePopup()->currentData().toString(), QFontDatabase::styles(families[0]).last());

    const int index = editor->fontFamilyPopup()->findData(families[1]);
    // The pop-up's index and the editor's handler are both driven, to match what a user's choice
    // leaves behind.
    editor->fontFamilyPopup()->setCurrentIndex(index);
    editor->fontFamilyPopupDidChange(index);
    EXPECT_EQ(stage->fontFamilyName(), families[1]);
    // The empty typeface means the family's default face, shown as the first entry.
    EXPECT_EQ(stage->fontTypeface(), QString());
    EXPECT_EQ(editor->fontTypefacePopup()->currentIndex(), 0);
    // The typeface pop-up is refilled with the new family's styles, one entry per style.
    EXPECT_EQ(editor->fontTypefacePopup()->count(), QFontDatabase::styles(families[1]).size());
    // One undo step puts both back, and the pop-ups follow.
    ASSERT_EQ(panel.undo->canUndo(), true);
    panel.undo->undo();
    EXPECT_EQ(stage->fontFamilyName(), families[0]);
    EXPECT_EQ(editor->fontFamilyPopup()->currentData().toString(), families[0]);
    EXPECT_EQ(editor->fontTypefacePopup()->currentData().toString(), QFontDatabase::styles(families[0]).last());
}

TEST(WatermarkTextPanel, AFamilyTheSystemLacksShowsTheClosestInstalledOneWithItsTypefaces)
{
    // The default family, and one a preset from another machine may name.
    for (const QString &family : {MCConvertWatermarkText().fontFamilyName(), QStringLiteral("No Such Family Anywhere")}) {
        SCOPED_TRACE(family.toStdString());
        Panel panel(MCConvertWatermarkText::StageID);
        auto *stage = static_cast<MCConvertWatermarkText *>(panel.stage.get());
        auto *editor = panel.as<MCConvertStageWatermarkTextViewController>();
        stage->setFontFamilyName(family);
        QApplication::processEvents();
        const QString shown = editor->fontFamilyPopup()->currentData().toString();
        // The pop-up shows an installed family, never the missing name itself.
        EXPECT_TRUE(QFontDatabase::hasFamily(shown)) << shown.toStdString();
        // The pop-up shows the family that fontWithFamily resolves for the name, which is the
        // family the text is drawn with.
        EXPECT_EQ(shown, MCConvertWatermarkText::fontWithFamily(family, QString(), 12).family());
        // No placeholder means a real entry is selected rather than a blank pop-up.
        EXPECT_TRUE(editor->fontFamilyPopup()->placeholderText().isEmpty());
        ASSERT_GT(editor->fontTypefacePopup()->count(), 0);
        // No face chosen: the one shown first and selected is the one the text is drawn in.
        EXPECT_EQ(editor->fontTypefacePopup()->currentIndex(), 0);
        // Index 0 matches the style actually resolved, so the face shown first is the one used for
        // drawing.
        EXPECT_EQ(editor->fontTypefacePopup()->currentData().toString(),
                  QFontDatabase::styleString(QFontInfo(MCConvertWatermarkText::fontWithFamily(family, QString(), 12))));
        // A typeface chosen belongs to the family shown, which the stage then names.
        const int last = editor->fontTypefacePopup()->count() - 1;
        editor->fontTypefacePopup()->setCurrentIndex(last);
        // Chooses the last typeface, so that the pop-up's own item data is what the stage stores.
        editor->fontTypefaceDidChange(last);
        // For a missing family, the stage takes the shown family's name with the typeface, so the
        // pair names a real font. For an installed family the name is left as it is.
        if (!QFontDatabase::hasFamily(family)) {
            EXPECT_EQ(stage->fontFamilyName(), shown);
        }
        EXPECT_EQ(stage->fontTypeface(), editor->fontTypefacePopup()->itemData(last).toString());
    }
}

TEST(WatermarkTextPanel, InsertingADateSplitsTheTextAndOpensItsPopover)
{
    Panel panel(MCConvertWatermarkText::StageID);
    auto *stage = static_cast<MCConvertWatermarkText *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageWatermarkTextViewController>();
    // The text has two spaces after "Shot on". Position 8 lies between them, so the date is
    // inserted at that point.
    stage->setTokens({QStringLiteral("Shot on  by me")});
    MCTokenField *field = editor->tokenField();
    // The stage's single string reaches the token field unchanged before any edit.
    ASSERT_EQ(field->objectValue(), (QVariantList{QStringLiteral("Shot on  by me")}));
    field->setFocus();
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(8);
    field->setTextCursor(cursor);
    editor->insertTokenOfKind(MCWatermarkTextTokenKindCaptureDate);

    // A newly inserted capture date carries date format 2 and time format 0, the same map
    // InsertionSettingsAndJoinedObjects expects for dates.
    const MCWatermarkTextToken date(MCWatermarkTextTokenKindCaptureDate,
                                    {{kMCWatermarkDateFormatIDKey, qint64(2)}, {kMCWatermarkTimeFormatIDKey, qint64(0)}});
    const QVariantList expected = {QStringLiteral("Shot on "), MCWatermarkText::element(date), QStringLiteral(" by me")};
    EXPECT_EQ(stage->tokens(), expected);
    // The token takes one character position, so the cursor moves from 8 to 9, just after it.
    EXPECT_EQ(field->textCursor().position(), 9);
    ASSERT_TRUE(editor->dateFormatPopover());
    // Inserting a token with settings opens that token's own popover at once.
    EXPECT_EQ(editor->openPopoverController(), editor->dateFormatPopover());
    EXPECT_TRUE(editor->dateFormatPopover()->popover()->isShown());

    // A new date pattern shows at once in the field and in the stage.
    editor->dateFormatPopover()->setDateFormat(7);
    const MCWatermarkTextToken changed(MCWatermarkTextTokenKindCaptureDate,
                                       {{kMCWatermarkDateFormatIDKey, qint64(7)}, {kMCWatermarkTimeFormatIDKey, qint64(0)}});
    EXPECT_EQ(stage->tokens().value(1), MCWatermarkText::element(changed));
    EXPECT_EQ(field->objectValue().value(1), MCWatermarkText::element(changed));

    // A token without settings opens nothing (the open popover closes).
    editor->dateFormatPopover()->popover()->performClose();
    // Closing runs through the event loop, so the test waits for it before inserting again.
    testsupport::processEventsUntil([&] { return !editor->dateFormatPopover()->popover()->isShown(); });
    editor->insertTokenOfKind(MCWatermarkTextTokenKindImageWidth);
    EXPECT_EQ(editor->openPopoverController(), nullptr);
    // Four elements means the new token split no string: "Shot on ", the date, the image width and
    // " by me".
    EXPECT_EQ(stage->tokens().size(), 4);
}

TEST(WatermarkTextPanel, TypingKeepsTextAsTextAndReturnStartsANewLine)
{
    Panel panel(MCConvertWatermarkText::StageID);
    auto *stage = static_cast<MCConvertWatermarkText *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageWatermarkTextViewController>();
    stage->setTokens({});
    MCTokenField *field = editor->tokenField();
    field->setFocus();
    // Text shaped like token syntax is typed character by character and stays one plain string.
    QTest::keyClicks(field, QStringLiteral("[#DummyInsertToken#]"));
    EXPECT_EQ(stage->tokens(), (QVariantList{QStringLiteral("[#DummyInsertToken#]")}));
    stage->setTokens({QStringLiteral("Line one")});
    field->setFocus();
    // The cursor is moved to the end, so Return and "two" go after "Line one".
    field->moveCursor(QTextCursor::End);
    // Return adds a line break inside the string rather than ending the edit.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("two"));
    EXPECT_EQ(stage->tokens(), (QVariantList{QStringLiteral("Line one\ntwo")}));
    // The stage's line breaks come back as lines.
    stage->setTokens({QStringLiteral("a\nb")});
    // A stage string with a line break comes back from the field as the same single string.
    EXPECT_EQ(field->objectValue(), (QVariantList{QStringLiteral("a\nb")}));
}

TEST(WatermarkTextPanel, PasteBetweenPanelsKeepsTokensAndPlainTextIsOneString)
{
    // Two separate panels, so the paste works across editors and not only within the same field.
    Panel from(MCConvertWatermarkText::StageID);
    Panel to(MCConvertWatermarkText::StageID);
    auto *source = from.as<MCConvertStageWatermarkTextViewController>();
    auto *target = to.as<MCConvertStageWatermarkTextViewController>();
    const MCWatermarkTextToken name(MCWatermarkTextTokenKindFileName,
                                    {{kMCWatermarkCaseKindKey, qint64(1)}, {kMCWatermarkFilenameTrimsIndexKey, true}});
    const QVariantList objects = {QStringLiteral("© "), MCWatermarkText::element(name)};
    QMimeData data;
    ASSERT_TRUE(source->tokenFieldWriteRepresentedObjectsToPasteboard(source->tokenField(), objects, &data));
    // The token read back in the other panel equals the written one, settings included.
    EXPECT_EQ(target->tokenFieldReadFromPasteboard(target->tokenField(), &data), objects);
    QMimeData plain;
    plain.setText(QStringLiteral("just text"));
    // Plain text with no token data comes back as a single string.
    EXPECT_EQ(target->tokenFieldReadFromPasteboard(target->tokenField(), &plain), (QVariantList{QStringLiteral("just text")}));
    QMimeData nothing;
    // Empty MIME data gives an empty list, not a list with one empty string.
    EXPECT_EQ(target->tokenFieldReadFromPasteboard(target->tokenField(), &nothing), QVariantList());
}

TEST(WatermarkTextPanel, InsertionSettingsAndJoinedObjects)
{
    struct Case
    {
        // kind is the token kind as a number. settings is the map a newly inserted token of that
        // kind starts with.
        quint64 kind;
        QVariantMap settings;
    };
    const QVariantMap dates = {{kMCWatermarkDateFormatIDKey, qint64(2)}, {kMCWatermarkTimeFormatIDKey, qint64(0)}};
    const QVariantMap caseOnly = {{kMCWatermarkCaseKindKey, qint64(0)}};
    const QVariantMap names = {{kMCWatermarkCaseKindKey, qint64(0)}, {kMCWatermarkFilenameTrimsIndexKey, false}};
    // Kinds 1 and 2 take date and time formats. Kinds 3, 4 and 5 take nothing. Kinds 6, 12, 15 and
    // 21 take a case only. Kinds 13 and 14 also take the file name flag, false.
    const Case cases[] = {{1, dates}, {2, dates}, {3, {}}, {4, {}}, {5, {}}, {6, caseOnly}, {12, caseOnly},
                          {13, names}, {14, names}, {15, caseOnly}, {21, caseOnly}};
    for (const Case &c : cases)
        EXPECT_EQ(MCWatermarkTokenInsertionSettings(c.kind), c.settings) << c.kind;
    const QVariant token = MCWatermarkText::element(MCWatermarkTextToken(3));
    // Adjacent strings are merged ("a" and "b" into "ab") and the empty string disappears. The two
    // tokens stay separate elements even though they are equal and adjacent.
    EXPECT_EQ(MCWatermarkTokenJoinedObjects({QStringLiteral("a"), QStringLiteral("b"), token, QString(), token,
                                             QStringLiteral("c")}),
              (QVariantList{QStringLiteral("ab"), token, token, QStringLiteral("c")}));
}

// ---------------------------------------------------------------- the alpha mask panel

TEST(AlphaMaskPanel, PopoverSelectsTheShippedMaskKeepsItForAUsersOwnAndIsNeverEmpty)
{
    const QStringList masks = MCConvertAlphaMask::maskURLs();
    // Two masks are needed, so selecting another thumbnail is a real change.
    ASSERT_GE(masks.size(), 2);
    Panel panel(MCConvertAlphaMask::StageID);
    auto *stage = static_cast<MCConvertAlphaMask *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageAlphaMaskViewController>();
    // Points the stage at the second shipped mask, so the browser should open with item 1
    // selected.
    stage->setImageURL(masks[1]);
    EXPECT_FALSE(editor->imageView()->image().isNull());

    editor->imageViewDidClick();
    MCBrowserView *browser = editor->imageBrowserView();
    EXPECT_TRUE(editor->imagePopover()->isShown());
    // The browser's selection is derived from the stage's URL: masks[1] is item 1 in section 0.
    EXPECT_EQ(browser->selectionIndexPaths(), (QList<MCIndexPath>{MCIndexPath::indexPathForItem(1, 0)}));
    // Choosing another thumbnail makes it the mask; the popover stays.
    browser->selectItemAtIndexPath(MCIndexPath::indexPathForItem(0, 0), false, false);
    EXPECT_EQ(stage->imageURL(), masks[0]);
    EXPECT_TRUE(editor->imagePopover()->isShown());
    // The browser refuses an empty selection.
    EXPECT_FALSE(browser->deselectAll());
    EXPECT_EQ(browser->selectionCount(), 1);
    // A click on the well closes it.
    editor->imageViewDidClick();
    testsupport::processEventsUntil([&] { return !editor->imagePopover()->isShown(); });
    EXPECT_FALSE(editor->imagePopover()->isShown());

    // A mask of the user's own: the browser keeps the selection it had.
    const QString own = makePicture(QSize(40, 30), QStringLiteral("own.png"));
    // A user's own file is taken by drop, outside the shipped list.
    EXPECT_TRUE(editor->imageViewSetItemWithURL(editor->imageView(), own));
    EXPECT_EQ(stage->imageURL(), own);
    editor->imageViewDidClick();
    // No shipped mask matches the user's file, so the browser keeps its last selection, item 0.
    // Opening the popover does not change the stage's URL back.
    EXPECT_EQ(browser->selectionIndexPaths(), (QList<MCIndexPath>{MCIndexPath::indexPathForItem(0, 0)}));
    EXPECT_EQ(stage->imageURL(), own);
    // Closes the popover again before the panel is destroyed.
    editor->imageViewDidClick();
}

TEST(AlphaMaskPanel, ChooserRemembersItsFolderOnlyWhenConfirmed)
{
    SettingGuard guard{kMCLastFolderAlphaMaskKey};
    MCUserDefaults &defaults = MCUserDefaults::standardUserDefaults();
    // The folder is remembered and then deleted, so the remembered path points nowhere.
    const QString gone = testsupport::makeTemporaryFolder();
    defaults.setObject(gone, kMCLastFolderAlphaMaskKey);
    QDir(gone).removeRecursively();
    Panel panel(MCConvertAlphaMask::StageID);
    auto *stage = static_cast<MCConvertAlphaMask *>(panel.stage.get());
    auto *editor = panel.as<MCConvertStageAlphaMaskViewController>();
    const QString before = stage->imageURL();
    const QString own = makePicture(QSize(40, 30), QStringLiteral("mask.png"));
    QStringList openedAt;
    std::optional<MCOpenPanelAnswer> answer;
    // One responder serves every chooser in this test. It records each folder asked for, checks
    // that only single files may be chosen, and answers with `answer` or, while that is empty, a
    // cancel.
    MCScopedOpenPanelResponder answers([&](const MCOpenPanelRequest &request) {
        openedAt.append(request.directory);
        EXPECT_FALSE(request.allowsMultipleSelection);
        EXPECT_FALSE(request.canChooseDirectories);
        return answer.value_or(MCOpenPanelAnswer{});
    });
    // A vanished folder: Pictures; cancelled: nothing changes.
    QTest::mouseClick(editor->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(stage->imageURL(), before);
    // A cancel leaves even the stale remembered folder in place.
    EXPECT_EQ(defaults.stringForKey(kMCLastFolderAlphaMaskKey), gone);
    // Confirmed: the mask and its folder, where the next chooser opens.
    answer = MCOpenPanelAnswer{true, {own}, QFileInfo(own).absolutePath()};
    editor->chooseCustomImageMask();
    EXPECT_EQ(stage->imageURL(), own);
    EXPECT_EQ(defaults.stringForKey(kMCLastFolderAlphaMaskKey), QFileInfo(own).absolutePath());
    // A second chooser is opened only to record the folder it opens in.
    editor->chooseCustomImageMask();
    // In order: Pictures for the button (the folder was gone) and for the first confirmed choice,
    // then the folder of the chosen mask.
    EXPECT_EQ(openedAt, (QStringList{MCWorkspace::picturesFolder(),
                                     MCWorkspace::picturesFolder(),
                                     QFileInfo(own).absolutePath()}));
}

// ---------------------------------------------------------------- registration and keyboard

TEST(WatermarkPanels, RegisteredForTheirStagesAndEveryControlIsNamedAndReachableByTab)
{
    // stageID selects the panel. className is the class name the registry's panel must report.
    struct Case
    {
        qint64 stageID;
        const char *className;
    };
    const Case cases[] = {
        {MCConvertWatermarkText::StageID, "MCConvertStageWatermarkTextViewController"},
        {MCConvertWatermarkImage::StageID, "MCConvertStageWatermarkImageViewController"},
        {MCConvertWatermarkRect::StageID, "MCConvertStageWatermarkRectViewController"},
        {MCConvertAlphaMask::StageID, "MCConvertStageAlphaMaskViewController"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.className);
        Panel panel(c.stageID);
        // The registry must hand back the editor class for each stage, checked through Qt's
        // meta-object name.
        EXPECT_EQ(panel.panel->metaObject()->className(), QByteArray(c.className));
        // Open every group so every control is shown.
        for (const QString &key : {u"collapsedPositionGroup"_qs, u"collapsedShadowGroup"_qs, u"collapsedTileGroup"_qs,
                                   u"collapsedOutlineGroup"_qs, u"collapsedStrokeGroup"_qs,
                                   u"collapsedRoundedGroup"_qs, u"collapsedOpacityGroup"_qs})
            for (const MCStageParameter &parameter : panel.stage->parameters())
                if (parameter.name == key)
                    panel.stage->setValueForKey(key, false);
        QWidget *view = panel.panel->view();
        // The default width and preferred height give the layout room to place every control
        // before focus is tested.
        view->resize(MCStagePanelController::kDefaultWidth, int(panel.panel->preferredHeight()));
        panel.panel->layoutControls();
        QApplication::processEvents();
        QList<QWidget *> focusable;
        // Only widgets a user can reach by Tab are collected: visible within the panel, accepting
        // tab focus, and enabled.
        for (QWidget *widget : view->findChildren<QWidget *>())
            if (widget->isVisibleTo(view) && widget->focusPolicy() & Qt::TabFocus && widget->isEnabled())
                focusable.append(widget);
        ASSERT_FALSE(focusable.isEmpty());
        // Every reachable control needs an accessible name.
        for (QWidget *widget : focusable)
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className() << " "
                                                              << widget->objectName().toStdString();
        // Tab from the first control visits every one.
        view->activateWindow();
        QApplication::setActiveWindow(view);
        focusable.first()->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        // The loop is capped at twice the count, so a Tab chain that cycles without visiting every
        // control still ends. It stops early if focus leaves every widget.
        for (int i = 0; i < 2 * focusable.size(); ++i) {
            QWidget *current = QApplication::focusWidget();
            if (!current)
                break;
            reached.insert(current);
            QTest::keyClick(current, Qt::Key_Tab);
        }
        // Every collected control must have held focus at some point in the Tab chain.
        for (QWidget *widget : focusable)
            EXPECT_TRUE(reached.contains(widget)) << widget->metaObject()->className() << " "
                                                  << widget->objectName().toStdString();
    }
}

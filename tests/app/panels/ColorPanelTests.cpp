// The colour panels on real stages: the profile pop-ups of Convert to Profile, Assign Profile
// and Proof with Profile over profiles the test installs, and the colour well and components of
// Color to Alpha and Alpha to Color.
#include "app/panels/MCColorPanels.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTextFieldCell.h"
#include "platform/graphics/CGColorSpace.h"
#include "tests/app/panels/StagePanelTestSupport.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// A few RGB profiles installed as the machine's only ones (our resource folder, with its CMYK
// profile, is scanned too); two of them share a name.
class ColorProfilePanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeTemporaryFolder(QStringLiteral("icc"));
        const struct
        {
            const char *file;
            const QString &space;
            const char *description;
        } profiles[] = {
            {"zeta.icc", kCGColorSpaceSRGB, "Zeta RGB"},
            {"alpha.icc", kCGColorSpaceAdobeRGB1998, "Alpha RGB"},
            {"twin-a.icc", kCGColorSpaceSRGB, "Twin RGB"},
            {"twin-b.icc", kCGColorSpaceDisplayP3, "Twin RGB"},
            {"gray.icc", kCGColorSpaceGenericGrayGamma2_2, "Gray 2.2"},
        };
        for (const auto &p : profiles)
            ASSERT_TRUE(testsupport::writeProfile(folder + QLatin1Char('/') + QLatin1String(p.file), p.space,
                                                  p.description))
                << p.file;
        ColorSyncProfileCatalogue::setSystemFolders(QStringList{folder});
    }
    void TearDown() override { ColorSyncProfileCatalogue::setSystemFolders(std::nullopt); }

    // The file as the stage names it (its canonical form).
    QString path(const char *file) const
    {
        return QFileInfo(folder + QLatin1Char('/') + QLatin1String(file)).canonicalFilePath();
    }

    static QStringList titles(const QComboBox &popup)
    {
        QStringList titles;
        for (int i = 0; i < popup.count(); ++i)
            titles.append(popup.itemText(i));
        return titles;
    }

    QString folder;
};

QComboBox *profilePopup(const ConvertPanel &p) { return p.control<QComboBox>(QStringLiteral("colorProfilePopup")); }

} // namespace

TEST_F(ColorProfilePanels, ThePopupListsTheStagesProfilesTheLaterOfEqualNamesAndSelectsTheStagesChoice)
{
    for (qint64 id : {MCConvertColorProfile::StageID, MCConvertAssignProfile::StageID, MCConvertProofProfile::StageID}) {
        SCOPED_TRACE(id);
        ConvertPanel p(id);
        auto &stage = p.typed<MCColorProfileStage>();
        QComboBox *popup = profilePopup(p);
        ASSERT_TRUE(popup);
        EXPECT_FALSE(popup->accessibleName().isEmpty());

        // Every profile the stage offers, in its order, titled by name and carrying its file;
        // of the two "Twin RGB" only the later stays, in the later one's place.
        QStringList expected;
        QStringList files;
        for (quint64 i = 0; i < stage.numberOfProfiles(); ++i) {
            expected.removeAll(stage.profileNameAtIndex(i));
            expected.append(stage.profileNameAtIndex(i));
        }
        ASSERT_GE(expected.size(), 3);
        EXPECT_TRUE(expected.contains(QStringLiteral("Alpha RGB")));
        EXPECT_EQ(expected.count(QStringLiteral("Twin RGB")), 1);
        EXPECT_EQ(titles(*popup), expected);
        const int twin = popup->findText(QStringLiteral("Twin RGB"));
        ASSERT_GE(twin, 0);
        EXPECT_EQ(popup->itemData(twin).toString(), path("twin-b.icc"));

        // A new stage shows its first profile, which the stage adopts when asked.
        EXPECT_EQ(popup->currentIndex(), 0);
        EXPECT_EQ(stage.colorProfileURL(), popup->itemData(0).toString());

        // Picking an item writes its file into the stage, one undo step; undo shows the earlier
        // choice again.
        const int zeta = popup->findText(QStringLiteral("Zeta RGB"));
        ASSERT_GE(zeta, 0);
        popup->setCurrentIndex(zeta);
        emit popup->activated(zeta);
        EXPECT_EQ(stage.storedColorProfileURL(), path("zeta.icc"));
        EXPECT_EQ(popup->currentIndex(), zeta);
        QApplication::processEvents();
        p.undo->undo();
        EXPECT_EQ(popup->currentIndex(), 0);
        p.undo->redo();
        EXPECT_EQ(popup->currentIndex(), zeta);

        // A file that no item carries (a preset's profile not installed here) selects the first
        // item while the stage keeps its file.
        stage.setColorProfileURL(QStringLiteral("/nowhere/missing.icc"));
        EXPECT_EQ(popup->currentIndex(), 0);
        EXPECT_EQ(stage.storedColorProfileURL(), QStringLiteral("/nowhere/missing.icc"));

        // The intent and the compensation are the stage's, where the stage has them.
        const bool hasIntent = id != MCConvertAssignProfile::StageID;
        auto *intent = p.control<QComboBox>(QStringLiteral("renderingIntentPopup"));
        auto *compensation = p.control<QAbstractButton>(QStringLiteral("blackPointCompensationCheckbox"));
        EXPECT_EQ(intent != nullptr, hasIntent);
        EXPECT_EQ(compensation != nullptr, hasIntent);
        if (hasIntent) {
            intent->setCurrentIndex(3);
            EXPECT_EQ(stage.valueForKey(MCColorProfileStage::kRenderingIntentKey).toLongLong(), 3);
            compensation->click();
            EXPECT_TRUE(stage.boolValue(MCColorProfileStage::kBlackPointCompensationKey));
        }
    }
}

TEST_F(ColorProfilePanels, ANewOutputModelRebuildsTheListAndAnEmptyListSelectsNothing)
{
    for (qint64 id : {MCConvertColorProfile::StageID, MCConvertAssignProfile::StageID}) {
        SCOPED_TRACE(id);
        ConvertPanel p(id);
        auto &stage = p.typed<MCColorProfileStage>();
        QComboBox *popup = profilePopup(p);
        stage.setTargetColorModel(1);
        EXPECT_EQ(popup->findText(QStringLiteral("Gray 2.2")), -1);
        // Gray: the one gray profile, chosen as the stage answers after the change.
        stage.setTargetColorModel(0);
        EXPECT_EQ(titles(*popup), QStringList{QStringLiteral("Gray 2.2")});
        EXPECT_EQ(popup->currentIndex(), 0);
        // CMYK: our own profile from the resources.
        stage.setTargetColorModel(2);
        EXPECT_EQ(titles(*popup),
                  QStringList{CGColorSpace::createWithName(kCGColorSpaceGenericCMYK)->profileDescription()});
        // Lab: none installed; the pop-up is empty and selects nothing.
        stage.setTargetColorModel(3);
        EXPECT_EQ(popup->count(), 0);
        EXPECT_EQ(popup->currentIndex(), -1);
        EXPECT_FALSE(p.undo->canUndo());
    }
}

// ---------------------------------------------------------------- colour-alpha panels

TEST(AlphaColorPanels, TheWellAndTheComponentsFollowEachOtherAndTheWellStaysOpaque)
{
    for (qint64 id : {MCConvertColorToAlpha::StageID, MCConvertAlphaToColor::StageID}) {
        SCOPED_TRACE(id);
        ConvertPanel p(id);
        auto &stage = p.typed<MCAlphaColorStage>();
        auto *well = p.control<MCDarkColorWell>(QStringLiteral("colorWell"));
        ASSERT_TRUE(well);
        EXPECT_EQ(well->color(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));

        // A translucent pick: the stage takes red, green and blue; the well shows it opaque.
        well->setColor(QColor::fromRgbF(0.2f, 0.4f, 0.8f, 0.3f));
        EXPECT_NEAR(stage.red(), 0.2, 1e-4);
        EXPECT_NEAR(stage.green(), 0.4, 1e-4);
        EXPECT_NEAR(stage.blue(), 0.8, 1e-4);
        EXPECT_EQ(well->color().alphaF(), 1.0f);
        auto *blueField = p.control<MCStepperTextField>(QStringLiteral("blueTextField"));
        ASSERT_TRUE(blueField);
        EXPECT_EQ(blueField->text(), QStringLiteral("0.80"));
        EXPECT_EQ(blueField->increment(), 0.01);
        EXPECT_EQ(blueField->maxValue(), 1.0);
        QApplication::processEvents();

        // Undo of the pick repaints the well.
        p.undo->undo();
        EXPECT_DOUBLE_EQ(stage.red(), 0.5);
        EXPECT_EQ(well->color(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));

        // Typed components repaint it too; out of range is refused.
        typeInto(*blueField, QStringLiteral("1.2"));
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(stage.blue(), 0.5);
        typeInto(*blueField, QStringLiteral("0.9"));
        EXPECT_NEAR(well->color().blueF(), 0.9, 1e-3);
        EXPECT_EQ(well->color().alphaF(), 1.0f);
    }
}

TEST(AlphaColorPanels, DraggingTheGreenSliderIsOneStepAndTheWellFollows)
{
    ConvertPanel p(MCConvertColorToAlpha::StageID);
    auto &stage = p.typed<MCAlphaColorStage>();
    auto *panel = static_cast<MCConvertStageColorToAlphaViewController *>(p.panel.get());
    MCSlider *green = panel->sliderWithTag(1);
    ASSERT_TRUE(green);
    // The slider reaches across its column to the field.
    const MCStepperTextField *field = panel->textField(MCAlphaColorStage::kGreenKey);
    EXPECT_LE(field->geometry().left() - green->geometry().right(), 12);
    const auto knobX = [&](double value) {
        const double k = green->cell().knobThickness(green->controlSize());
        return k / 2 + (green->width() - k) * value;
    };
    const double y = green->height() / 2.0;
    sendMouse(*green, QEvent::MouseButtonPress, {knobX(0.5), y});
    const std::vector<double> values = {0.6, 0.75, 0.9};
    std::vector<double> seen;
    for (double value : values) {
        sendMouse(*green, QEvent::MouseMove, {knobX(value), y});
        seen.push_back(panel->colorWell()->color().greenF());
    }
    sendMouse(*green, QEvent::MouseButtonRelease, {knobX(0.9), y});
    EXPECT_NEAR(stage.green(), 0.9, 0.011);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], values[i], 0.011) << i;
    EXPECT_EQ(p.undoDepth(), 1);
    EXPECT_DOUBLE_EQ(stage.green(), 0.5);
    EXPECT_NEAR(panel->colorWell()->color().greenF(), 0.5, 1e-3);
}

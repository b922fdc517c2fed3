// The tips palette: page discovery, paging, closing (which marks the tips as seen), the shipped
// pages and the panels' hairlines.
#include "app/shell/MCTipsPaletteController.h"
#include "app/shell/MCTipsViews.h"
#include "halvard/ui/MCImageView.h"
#include "platform/core/MCBundle.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/uikit/UIKitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Writes page files into a new folder: for each entry, which of the picture and the text exist.
struct PageFixture {
    // Page number N, used in the file names TipPageN.png and TipPageN.txt.
    int page;
    // Whether to write the picture and the text for that page.
    bool picture;
    bool text;
};

// Creates a fresh folder and writes two files for each fixture. The first is a 40 by 30 picture
// filled with hue page × 40 (page 2 gives 80), so one pixel tells pages apart. The second is a
// tagged text whose heading reads Tip N.
QString tipsFolder(const QList<PageFixture> &pages)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("tips"));
    for (const PageFixture &fixture : pages) {
        const QString base = folder + QStringLiteral("/TipPage%1").arg(fixture.page);
        if (fixture.picture) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(fixture.page * 40, 200, 200));
            image.save(base + ".png");
        }
        if (fixture.text) {
            QFile file(base + ".txt");
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("<tip><h1>Tip %1</h1><li>Text of page %1 with <em>emphasis</em>.</li></tip>")
                           .arg(fixture.page)
                           .toUtf8());
        }
    }
    return folder;
}

// Pages 1 to count, each with both files.
QList<PageFixture> fullPages(int count)
{
    QList<PageFixture> pages;
    for (int i = 1; i <= count; ++i)
        pages.append({i, true, true});
    return pages;
}

// Clears "LastShownTipsVersion" before and after a test.
struct FreshTipsVersion {
    // Removing the key on construction and destruction keeps a test from seeing, or leaving
    // behind, a version stored by another test.
    FreshTipsVersion() { MCUserDefaults::standardUserDefaults().removeObjectForKey(kMCLastShownTipsVersionKey); }
    ~FreshTipsVersion() { MCUserDefaults::standardUserDefaults().removeObjectForKey(kMCLastShownTipsVersionKey); }
};

// The tests expect 0 here when the key is absent.
qint64 storedVersion() { return MCUserDefaults::standardUserDefaults().integerForKey(kMCLastShownTipsVersionKey); }

} // namespace

TEST(TipsPalette, PagesEndAtTheFirstGap)
{
    struct Case {
        const char *name;
        QList<PageFixture> files;
        int pages;
    };
    // Discovery counts up from page 1 and stops at the first page that lacks either file. A gap at
    // 3 keeps pages 1 and 2, and page 2 without text keeps only page 1. Page 1 without a picture
    // yields none, even though page 2 is complete.
    const Case cases[] = {
        {"three pages", fullPages(3), 3},
        {"page 3 missing", {{1, true, true}, {2, true, true}, {4, true, true}}, 2},
        {"picture without text", {{1, true, true}, {2, true, false}, {3, true, true}}, 1},
        {"text without picture", {{1, false, true}, {2, true, true}}, 0},
        {"no files", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = tipsFolder(c.files);
        const auto pages = MCTipsPaletteController::pagesInFolder(folder);
        ASSERT_EQ(pages.imagePaths.size(), c.pages);
        ASSERT_EQ(pages.taggedTextPaths.size(), c.pages);
        for (int i = 0; i < c.pages; ++i) {
            // Paths are folder/TipPageN plus the extension, with N counted from 1.
            EXPECT_EQ(pages.imagePaths[i], folder + QStringLiteral("/TipPage%1.png").arg(i + 1));
            EXPECT_EQ(pages.taggedTextPaths[i], folder + QStringLiteral("/TipPage%1.txt").arg(i + 1));
        }
    }
    // A folder that does not exist yields no pages.
    EXPECT_TRUE(MCTipsPaletteController::pagesInFolder("/nonexistent/Tips").imagePaths.isEmpty());
}

TEST(TipsPalette, PagingThroughThreePagesAndGotItCloses)
{
    FreshTipsVersion fresh;
    MCTipsPaletteController tips(tipsFolder(fullPages(3)));
    int completions = 0;
    // The completion counts how many times the palette reports that it closed.
    tips.showTipsWithCompletion([&] { ++completions; });
    ASSERT_TRUE(tips.window()->isVisible());
    ASSERT_EQ(tips.pageCount(), 3);

    struct Step {
        int page;
        const char *counter;
        bool previous;
        const char *next;
    };
    // On each page the test checks the counter text and whether Previous is enabled (not on the
    // first page). It also checks the Next button's title, which becomes Got it on the last page.
    const Step steps[] = {
        {0, "1 of 3 pages", false, "Next"},
        {1, "2 of 3 pages", true, "Next"},
        {2, "3 of 3 pages", true, "Got it"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.page);
        if (step.page > 0)
            tips.nextPageButton()->click();
        EXPECT_EQ(tips.currentPage(), step.page);
        EXPECT_EQ(tips.pageLabel()->text(), step.counter);
        EXPECT_EQ(tips.prevPageButton()->isEnabled(), step.previous);
        EXPECT_EQ(tips.nextPageButton()->text(), step.next);
        EXPECT_TRUE(tips.pageTextView()->toPlainText().contains(QStringLiteral("Tip %1").arg(step.page + 1)));
        // The top-left pixel must carry the hue tipsFolder gave that page, (page + 1) × 40.
        EXPECT_EQ(tips.pageView()->image().pixel(0, 0), QColor::fromHsv((step.page + 1) * 40, 200, 200).rgb());
    }
    tips.prevPageButton()->click();
    EXPECT_EQ(tips.currentPage(), 1);
    tips.nextPageButton()->click();
    // Going back and forward returns to the last page; the tips still count as unseen because only
    // closing stores the version.
    EXPECT_EQ(storedVersion(), 0) << "not seen until closed";

    // On the last page Next closes the palette, calls the completion once and stores version 1,
    // after which the tips no longer show at launch.
    tips.nextPageButton()->click(); // Got it
    EXPECT_FALSE(tips.window()->isVisible());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(storedVersion(), 1);
    EXPECT_FALSE(MCTipsPaletteController::shouldShowTipsAfterLaunch());
}

TEST(TipsPalette, ShownAfterLaunchUntilTheCurrentVersionWasSeen)
{
    FreshTipsVersion fresh;
    struct Case {
        std::optional<qint64> stored;
        bool shows;
    };
    // Only a stored value equal to the current version, 1, suppresses the tips; an absent key, 0,
    // a later 2 or a negative value all show them.
    const Case cases[] = {{std::nullopt, true}, {0, true}, {1, false}, {2, true}, {-1, true}};
    for (const Case &c : cases) {
        if (c.stored)
            MCUserDefaults::standardUserDefaults().setInteger(*c.stored, kMCLastShownTipsVersionKey);
        else
            MCUserDefaults::standardUserDefaults().removeObjectForKey(kMCLastShownTipsVersionKey);
        // -99 only labels the absent case in the failure message.
        EXPECT_EQ(MCTipsPaletteController::shouldShowTipsAfterLaunch(), c.shows) << c.stored.value_or(-99);
    }
}

TEST(TipsPalette, EveryRoadOfClosingMarksTheTipsSeenAndCallsTheFirstHandlerOnce)
{
    const QString folder = tipsFolder(fullPages(2));
    // The keyboard's roads work without a window manager's frame: Escape wherever the keyboard
    // is, and the palette's own close button, reached by Tab and pressed with Space.
    enum Road { CloseButton, HideTips, EscapeOnAButton, EscapeInTheText, TabToCloseAndSpace };
    for (Road road : {CloseButton, HideTips, EscapeOnAButton, EscapeInTheText, TabToCloseAndSpace}) {
        SCOPED_TRACE(road);
        FreshTipsVersion fresh;
        MCTipsPaletteController tips(folder);
        QStringList calls;
        tips.showTipsWithCompletion([&] { calls << "first"; });
        // A second show while the palette is open keeps the first completion, so only first may
        // ever be called.
        tips.showTipsWithCompletion([&] { calls << "second"; }); // the first stays
        switch (road) {
        case CloseButton: tips.window()->close(); break;
        case HideTips: tips.hideTips(); break;
        case EscapeOnAButton: QTest::keyClick(tips.nextPageButton(), Qt::Key_Escape); break;
        case EscapeInTheText: QTest::keyClick(tips.pageTextView(), Qt::Key_Escape); break;
        case TabToCloseAndSpace: {
            // Tabs from the Next button, at most six times, until the close button has focus.
            QWidget *focused = testsupport::tabUntil(tips.nextPageButton(), tips.closeButton(), 6);
            ASSERT_EQ(focused, tips.closeButton());
            EXPECT_EQ(focused->accessibleName(), "Close");
            // Focusing the close button must not close the palette; only Space presses it.
            EXPECT_TRUE(tips.window()->isVisible()) << "Tab alone closes nothing";
            QTest::keyClick(focused, Qt::Key_Space);
            break;
        }
        }
        // Whatever the road, the palette is hidden, the first handler has run once and version 1
        // is stored.
        EXPECT_FALSE(tips.window()->isVisible());
        EXPECT_EQ(calls, QStringList({"first"}));
        EXPECT_EQ(storedVersion(), 1);
        // Hiding an already closed palette must not call the handler again.
        tips.hideTips(); // again: no second call
        EXPECT_EQ(calls, QStringList({"first"}));
    }
}

TEST(TipsPalette, WithoutPagesBothButtonsAreOffAndClosingStillCounts)
{
    FreshTipsVersion fresh;
    MCTipsPaletteController tips(tipsFolder({}));
    tips.showTipsWithCompletion({});
    EXPECT_EQ(tips.pageCount(), 0);
    // With no pages the counter is empty and both buttons are disabled, Next included.
    EXPECT_TRUE(tips.pageLabel()->text().isEmpty());
    EXPECT_FALSE(tips.prevPageButton()->isEnabled());
    EXPECT_FALSE(tips.nextPageButton()->isEnabled());
    EXPECT_TRUE(tips.pageTextView()->toPlainText().isEmpty());
    // Page requests on an empty palette must change nothing.
    tips.moveToPage(0); // nothing to show: nothing happens
    tips.prevPage();
    tips.window()->close();
    // Closing still marks the tips seen, even though nothing was shown.
    EXPECT_EQ(storedVersion(), 1);
}

TEST(TipsPalette, ATextThatDoesNotParseShowsNothing)
{
    const QString folder = tipsFolder(fullPages(2));
    // Page 2's text is replaced by markup whose heading is never closed.
    QFile broken(folder + "/TipPage2.txt");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("<tip><h1>Unclosed");
    broken.close();
    MCTipsPaletteController tips(folder);
    // Called only to build the palette's views, which loads the first page.
    tips.window();
    EXPECT_FALSE(tips.pageTextView()->toPlainText().isEmpty());
    tips.nextPage();
    EXPECT_EQ(tips.currentPage(), 1);
    // The page index still advances, but the text that fails to parse leaves the view empty.
    EXPECT_TRUE(tips.pageTextView()->toPlainText().isEmpty());
}

TEST(TipsPalette, ShowTipsLetsThePaletteGoOnceClosed)
{
    FreshTipsVersion fresh;
    QObject owner;
    bool done = false;
    // showTips builds its own controller on the tip pages found in the app's resources, parented
    // to owner; the QPointer turns null once that controller is destroyed.
    QPointer<MCTipsPaletteController> tips = MCTipsPaletteController::showTips(&owner, [&] { done = true; });
    ASSERT_TRUE(tips);
    EXPECT_TRUE(tips->window()->isVisible());
    EXPECT_GT(tips->pageCount(), 0) << "the shipped pages";
    tips->hideTips();
    EXPECT_TRUE(done);
    // After hiding, the controller goes away once pending events have run.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return tips.isNull(); }));
    EXPECT_EQ(storedVersion(), 1);
}

TEST(TipsPalette, EveryShippedPageHasAPictureAndAText)
{
    // These checks run on the tip pages in the app's resources, not on a temporary folder.
    const QString folder = platform::pathForResource(QStringLiteral("Tips"));
    const auto pages = MCTipsPaletteController::pagesInFolder(folder);
    EXPECT_GE(pages.imagePaths.size(), 4);
    MCTaggedTextParser parser(MCTipsPaletteController::taggedTextStyleMap());
    for (qsizetype i = 0; i < pages.imagePaths.size(); ++i) {
        SCOPED_TRACE(pages.taggedTextPaths[i].toStdString());
        const QImage picture(pages.imagePaths[i]);
        EXPECT_FALSE(picture.isNull());
        // Pictures must fit within 320 wide by 280 high.
        EXPECT_LE(picture.width(), 320);
        EXPECT_LE(picture.height(), 280);
        const MCAttributedString text = parser.attributedStringFromURL(pages.taggedTextPaths[i]);
        // More than 40 characters of parsed text per page.
        EXPECT_GT(text.length(), 40) << "a text that parses";
        // Every page opens with a heading in the palette's blue.
        ASSERT_FALSE(text.runs().isEmpty());
        // The first run of each page carries the colour the style map gives h1.
        EXPECT_EQ(text.runs().first().attributes.foregroundColor,
                  MCTipsPaletteController::taggedTextStyleMap().value("h1").foregroundColor);
    }
    // Nothing after the pages that discovery would miss.
    const QString next = folder + QStringLiteral("/TipPage%1").arg(pages.imagePaths.size() + 1);
    // Discovery stops at the first incomplete page, so a single stray file numbered right after
    // the last page would never be shown; neither file may exist.
    EXPECT_FALSE(QFile::exists(next + ".png") || QFile::exists(next + ".txt"));
}

TEST(TipsPalette, PanelHairlines)
{
    // Top panel: a dark line over a faint light one at its bottom edge; bottom panel: a dark line
    // on its top edge over a faint light one.
    MCTipsTopView top;
    MCTipsBottomView bottom;
    top.resize(40, 20);
    bottom.resize(40, 20);
    const QImage topImage = top.grab().toImage();
    const QImage bottomImage = bottom.grab().toImage();
    // Lightness is sampled in the middle column, x = 20, of each 40 by 20 panel; row 10 gives the
    // fill the lines are compared with.
    auto lightness = [](const QImage &image, int y) { return image.pixelColor(20, y).lightness(); };
    const int topFill = lightness(topImage, 10);
    // In the top panel the bottom row, 19, is lighter than the fill, and row 18 above it is
    // darker.
    EXPECT_GT(lightness(topImage, 19), topFill) << "light line on the outermost row";
    EXPECT_LT(lightness(topImage, 18), topFill) << "dark line above it";
    const int bottomFill = lightness(bottomImage, 10);
    // The bottom panel mirrors it: row 0 is darker and row 1 lighter than the fill.
    EXPECT_LT(lightness(bottomImage, 0), bottomFill);
    EXPECT_GT(lightness(bottomImage, 1), bottomFill);
}

TEST(TipsPalette, ButtonBezelFollowsItsLook)
{
    using namespace MCColorQuillon;
    uikittest::AssumeActiveWindow active;
    struct Case {
        MCControlState state;
        QColor fill;
    };
    // Disabled and mouse-over share the brightness 0.53, and the default is darker at 0.43.
    const Case cases[] = {
        {MCControlState::Default, colorWithBrightness(0.43)},
        {MCControlState::Disabled, colorWithBrightness(0.53)},
        {MCControlState::MouseOver, colorWithBrightness(0.53)},
        {MCControlState::Pressed, colorWithBrightness(1.0, 0.1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(MCControlStateName(c.state));
        // A button without a title, so the centre pixel shows only the bezel fill.
        MCTipsButtonCell button; // no title over the sampled pixel
        button.resize(90, 24);
        // The lambda handed to applyState presses the button with setDown(true).
        uikittest::applyState(button, c.state, [&] { button.setDown(true); });
        EXPECT_EQ(button.controlState(), c.state);
        // The centre pixel, 45 by 12 in the 90 by 24 button, must be near the case's fill.
        EXPECT_TRUE(uikittest::near(uikittest::pixel(button, {45, 12}), c.fill));
    }
}

// The Edit Metadata dialog opened and driven through its page: Start follows the photo list and
// the dialog hands back what is left of it, the newer thumbnail wins, a removed stage comes
// back with a new panel, a preset equal to the list is still one undo step, the split limits,
// and every control on the keyboard path.
#include "app/dialogs/MCEditMetadataViewController.h"
#include "app/metadata/MCEditMetadataPreset.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/panels/MCStagePanels.h"
#include "app/panels/MCStageTableCellView.h"
#include "app/uikit/MCRatingMatrix.h"
#include "app/uikit/MCTableView.h"
#include "halvard/imageio/MCResourceLoader.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/dialogs/PresetPopupTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Photos on disk (so thumbnails are real), a converter and presets of the test's own.
class EditMetadataDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MCRegisterStagePanels();
        const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("editmeta"));
        defaults = std::make_unique<MCUserDefaults>(folder + QStringLiteral("/Preferences.plist"));
        converter = std::make_shared<MCMetadataConverter>(defaults.get());
        MCPresetClass presetClass = MCEditMetadataPreset::presetClass();
        presetClass.presetsFolder = [folder] { return folder + QStringLiteral("/presets"); };
        presetClass.defaultPresetsFolderInBundle = [folder] { return folder + QStringLiteral("/none"); };
        presets = std::make_shared<MCPresetManager>(presetClass, defaults.get());
        for (int i = 0; i < 3; ++i) {
            const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i);
            QImage image(80 + 40 * i, 60, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 100, 200, 200));
            image.save(path, "JPEG");
            auto file = MCFileContainer::newFileWithURL(path);
            file->reloadFileInfo();
            photos.append(file);
        }
    }
    void TearDown() override
    {
        dialog.reset();
        // No thumbnail of these photos may still be loading when the process ends.
        MCResourceLoader::sharedInstance().waitUntilAllRequestsAreFinished();
        QApplication::processEvents();
    }

    // The dialog, its window made and its page shown (as the wizard shows it).
    MCEditMetadataViewController *open(const MCFileList &items)
    {
        dialog = std::make_unique<MCEditMetadataOptionsDialog>(items, converter, presets);
        QDialog *window = dialog->window();
        window->resize(1000, 640);
        window->show();
        QApplication::processEvents();
        return dialog->page();
    }

    std::unique_ptr<MCUserDefaults> defaults;
    std::shared_ptr<MCMetadataConverter> converter;
    std::shared_ptr<MCPresetManager> presets;
    MCFileList photos;
    std::unique_ptr<MCEditMetadataOptionsDialog> dialog;
};

std::shared_ptr<MCEditMetadataSetRating> ratingStage(qint64 rating)
{
    auto stage = std::make_shared<MCEditMetadataSetRating>();
    stage->setRating(rating);
    return stage;
}

} // namespace

TEST_F(EditMetadataDialog, StartFollowsThePhotoListAndTheDialogAnswersWhatIsLeft)
{
    MCEditMetadataViewController *page = open(photos);
    EXPECT_EQ(dialog->window()->windowTitle(), QStringLiteral("Edit Metadata"));
    EXPECT_FALSE(dialog->backButton()->isVisible());
    EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("Start"));
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->converter(), converter);

    // One photo taken out: Start stays on and the operation gets the other two.
    MCPreviewTableViewController *table = page->previewTableViewController();
    table->setClickedRow(1);
    table->removeClickedFromList();
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->items(), (MCFileList{photos[0], photos[2]}));

    // Ended with Start: 1000 and the remaining photos.
    QWidget host;
    int result = 0;
    dialog->beginSheetModalForWindow(&host, [&](int code) { result = code; });
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 1000);
    EXPECT_EQ(dialog->items().size(), 2);

    // Every photo taken out: Start goes off. Cancel ends with 1001.
    open(photos);
    table = dialog->page()->previewTableViewController();
    table->previewTableView()->selectAll();
    table->setClickedRow(0);
    table->removeClickedFromList();
    EXPECT_TRUE(dialog->items().isEmpty());
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    result = 0;
    dialog->beginSheetModalForWindow(&host, [&](int code) { result = code; });
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 1001);
    // A dialog opened without photos starts with Start off.
    open({});
    EXPECT_FALSE(dialog->okButton()->isEnabled());
}

TEST_F(EditMetadataDialog, OpensWithTheFirstPhotoSelectedAndShown)
{
    MCEditMetadataViewController *page = open(photos);
    MCPreviewTableViewController *table = page->previewTableViewController();
    EXPECT_EQ(table->selectedItems(), MCFileList{photos[0]});
    EXPECT_EQ(page->previewItem(), photos[0]);
    MCImageView *image = page->imageView();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return image->isVisible(); }));
    EXPECT_EQ(image->image().width(), 80); // the first photo's thumbnail

    // Shown again with a photo selected: that one stays selected.
    table->previewTableView()->selectRow(2);
    page->prepareToClose();
    page->prepareToShow();
    EXPECT_EQ(table->selectedItems(), MCFileList{photos[2]});
    EXPECT_EQ(page->previewItem(), photos[2]);

    // Without photos nothing is selected and nothing is shown.
    page = open({});
    EXPECT_TRUE(page->previewTableViewController()->selectedItems().isEmpty());
    EXPECT_EQ(page->previewItem(), nullptr);
    EXPECT_FALSE(page->imageView()->isVisible());
}

TEST_F(EditMetadataDialog, OnlyTheNewestThumbnailRequestIsShownAndAFailedOneHidesTheView)
{
    MCEditMetadataViewController *page = open(photos);
    MCImageView *image = page->imageView();
    ASSERT_TRUE(image);
    page->previewTableViewController()->previewTableView()->clearSelection();
    EXPECT_FALSE(image->isVisible()); // nothing selected

    // Selecting in the table asks for the photo's thumbnail, which then shows.
    page->previewTableViewController()->previewTableView()->selectRow(2);
    EXPECT_EQ(page->previewItem(), photos[2]);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return image->isVisible(); }));
    EXPECT_EQ(image->image().width(), 160);

    // A second selection while the first answer is pending: the first answer is dropped.
    page->setPreviewItem(photos[0]);
    const QUuid first = page->requestID();
    page->setPreviewItem(photos[1]);
    const QUuid second = page->requestID();
    ASSERT_FALSE(first.isNull());
    ASSERT_NE(first, second);
    QImage older(10, 10, QImage::Format_RGB32), newer(20, 20, QImage::Format_RGB32);
    older.fill(Qt::red);
    newer.fill(Qt::green);
    page->receiveThumbnail(older, first);
    EXPECT_NE(image->image().width(), 10);
    page->receiveThumbnail(newer, second);
    EXPECT_EQ(image->image().width(), 20);
    EXPECT_TRUE(image->isVisible());

    // A photo that cannot be read hides the view instead of showing an empty frame.
    page->setPreviewItem(photos[2]);
    page->receiveThumbnail(QImage(), page->requestID());
    EXPECT_FALSE(image->isVisible());
    // No selection: hidden, and no request pending.
    page->setPreviewItem(photos[1]);
    page->setPreviewItem(nullptr);
    EXPECT_TRUE(page->requestID().isNull());
    EXPECT_FALSE(image->isVisible());
    EXPECT_TRUE(image->image().isNull());
}

TEST_F(EditMetadataDialog, ClosingARowRemovesItsStageAndUndoBringsItBackWithANewPanel)
{
    auto rating = ratingStage(2);
    converter->setStagesFromArray({rating});
    converter->undoManager()->removeAllActions();
    MCEditMetadataViewController *page = open(photos);
    MCStageTableController *table = page->stageTable();
    ASSERT_EQ(table->numberOfRows(), 1);
    QPointer<MCStagePanelController> panel = table->viewControllerForStage(rating);
    ASSERT_TRUE(panel);

    QTest::mouseClick(table->cellAtRow(0)->closeButton(), Qt::LeftButton);
    EXPECT_EQ(converter->numberOfStages(), 0);
    EXPECT_EQ(table->numberOfRows(), 0);
    EXPECT_FALSE(panel); // dropped with its stage
    // The step is named for the Edit menu, whose Undo acts on the sheet's pipeline.
    EXPECT_EQ(converter->undoManager()->undoActionName(), "Remove Stage");
    EXPECT_EQ(dialog->windowWillReturnUndoManager(), converter->undoManager().get());

    // Undo in the sheet (the platform's key) acts on the converter.
    QTest::keySequence(dialog->window(), QKeySequence::Undo);
    ASSERT_EQ(converter->numberOfStages(), 1);
    EXPECT_EQ(converter->stageAtIndex(0), rating);
    ASSERT_EQ(table->numberOfRows(), 1);
    MCStagePanelController *rebuilt = table->viewControllerForStage(rating);
    ASSERT_TRUE(rebuilt);
    auto *stars = rebuilt->view()->findChild<MCRatingMatrix *>();
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->rating(), 2);

    // Closed from the keyboard: the close button goes with its row, and Undo and Redo, pressed
    // wherever the keyboard is then, still act on the list.
    QApplication::processEvents(); // the undo's group ends
    dialog->window()->activateWindow();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == dialog->window(); }));
    QAbstractButton *close = table->cellAtRow(0)->closeButton();
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Space);
    ASSERT_EQ(converter->numberOfStages(), 0);
    const auto press = [&](QKeySequence::StandardKey key) {
        QWidget *focused = QApplication::focusWidget();
        QTest::keySequence(focused ? focused : dialog->window(), key);
        QApplication::processEvents();
    };
    press(QKeySequence::Undo);
    ASSERT_EQ(converter->numberOfStages(), 1);
    press(QKeySequence::Redo);
    EXPECT_EQ(converter->numberOfStages(), 0);
}

TEST_F(EditMetadataDialog, ReturnInATextFieldEndsTheTypingAndStartsOnlyElsewhere)
{
    // Start writes into the originals, so Return in a text field of a stage only ends the
    // typing: the stage takes the text and the sheet stays open. Every one-line field of these
    // stages is tried with real keys.
    auto keywords = std::make_shared<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QString());
    auto copyright = std::make_shared<MCEditMetadataSetCopyrightAndOwner>();
    auto iptc = std::make_shared<MCEditMetadataSetIPTCInfo>();
    auto gps = std::make_shared<MCEditMetadataSetGPS>();
    const QList<std::shared_ptr<MCEditMetadataStage>> stages{keywords, copyright, iptc, gps};
    for (const auto &stage : stages)
        converter->addStage(stage);
    MCEditMetadataViewController *page = open(photos);
    QWidget host;
    int result = 0;
    dialog->beginSheetModalForWindow(&host, [&](int code) { result = code; });
    int tried = 0;
    for (int row = 0; row < stages.size(); ++row) {
        QWidget *panel = page->stageTable()->cellAtRow(row)->contentView();
        for (QLineEdit *field : panel->findChildren<QLineEdit *>()) {
            if (!field->isVisible() || !field->isEnabled() || field->isReadOnly())
                continue;
            SCOPED_TRACE((QString::number(row) + " " + field->accessibleName()).toStdString());
            const std::shared_ptr<MCConvertStage> before = stages[row]->copy();
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("12"));
            const Qt::Key key = tried % 2 ? Qt::Key_Enter : Qt::Key_Return;
            QTest::keyClick(field, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QApplication::processEvents();
            EXPECT_EQ(result, 0) << "nothing started";
            EXPECT_TRUE(dialog->isShown());
            EXPECT_FALSE(stages[row]->isEqual(*before)) << "the typed text was taken";
            EXPECT_EQ(dialog->window()->focusWidget(), field) << "the field keeps the focus";
            ++tried;
        }
    }
    EXPECT_GE(tried, 4);
    EXPECT_EQ(keywords->keywords(), QStringLiteral("12"));
    EXPECT_EQ(copyright->copyright(), QStringLiteral("12"));

    // Where no text field has the focus, Return is Start's.
    page->previewTableViewController()->previewTableView()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 1000);
}

TEST_F(EditMetadataDialog, ApplyingAPresetEqualToTheListStillReplacesItInOneUndoStep)
{
    presets->setUserPresets({MCEditMetadataPreset::presetWithName(QStringLiteral("Four stars"), {ratingStage(4)}),
                             MCEditMetadataPreset::presetWithName(QStringLiteral("One star"), {ratingStage(1)})});
    auto own = ratingStage(4);
    converter->setStagesFromArray({own});
    converter->undoManager()->removeAllActions();
    MCEditMetadataViewController *page = open(photos);
    MCPresetPopupController *popup = page->presetPopupController();
    ASSERT_TRUE(popup->currentPreset());
    EXPECT_EQ(popup->currentPreset()->name(), QStringLiteral("Four stars"));

    const int entry = page->presetsPopup()->findText(QStringLiteral("Four stars"));
    ASSERT_GE(entry, 0);
    popup->presetDidChange(entry);
    ASSERT_EQ(converter->numberOfStages(), 1);
    EXPECT_NE(converter->stageAtIndex(0), own); // a copy of the preset's stage
    EXPECT_EQ(popup->currentPreset()->name(), QStringLiteral("Four stars"));
    EXPECT_FALSE(popup->isEdited());
    EXPECT_EQ(page->presetsPopup()->currentText(), QStringLiteral("Four stars"));
    // Changing the list's stage shows the preset as edited; the preset itself is untouched.
    std::static_pointer_cast<MCEditMetadataSetRating>(converter->stageAtIndex(0))->setRating(3);
    EXPECT_TRUE(popup->isEdited());
    EXPECT_EQ(std::static_pointer_cast<MCEditMetadataPreset>(presets->userPresets()[0])->stages()[0]->integerValue(
                  QStringLiteral("rating")),
              4);

    converter->undoManager()->undo(); // the rating
    converter->undoManager()->undo(); // the preset, in one step
    ASSERT_EQ(converter->numberOfStages(), 1);
    EXPECT_EQ(converter->stageAtIndex(0), own);
    EXPECT_FALSE(converter->undoManager()->canUndo());
    EXPECT_EQ(page->stageTable()->numberOfRows(), 1);

    // Saved as a new preset: the list's stages under the new name, kept sorted.
    const MCPresetRef made = page->createPresetForController(popup, QStringLiteral("Another"));
    page->presetControllerAddPreset(popup, made);
    ASSERT_EQ(presets->userPresets().size(), 3);
    EXPECT_EQ(presets->userPresets()[0]->name(), QStringLiteral("Another"));
    EXPECT_TRUE(page->presetControllerIsSettingsEqualToPreset(popup, presets->userPresets()[0]));
    EXPECT_FALSE(page->presetControllerIsSettingsEqualToPreset(popup, presets->userPresets()[2]));
}

TEST_F(EditMetadataDialog, UndoAndRedoOfAnAppliedPresetBringBackThePopupsChoice)
{
    presets->setUserPresets({MCEditMetadataPreset::presetWithName(QStringLiteral("Four stars"), {ratingStage(4)}),
                             MCEditMetadataPreset::presetWithName(QStringLiteral("One star"), {ratingStage(1)})});
    converter->setStagesFromArray({ratingStage(4)});
    converter->undoManager()->removeAllActions();
    MCEditMetadataViewController *page = open(photos);
    QComboBox *popup = page->presetsPopup();
    ASSERT_EQ(popup->currentText(), QStringLiteral("Four stars"));
    ASSERT_TRUE(presettest::chooseEntry(*popup, QStringLiteral("One star")));
    ASSERT_EQ(popup->currentText(), QStringLiteral("One star"));

    const auto rating = [&] { return converter->stageAtIndex(0)->integerValue(QStringLiteral("rating")); };
    converter->undoManager()->undo();
    EXPECT_EQ(rating(), 4);
    EXPECT_EQ(popup->currentText(), QStringLiteral("Four stars"));
    EXPECT_EQ(popup->findText(QStringLiteral("Save Current Preset")), -1);
    converter->undoManager()->redo();
    EXPECT_EQ(rating(), 1);
    EXPECT_EQ(popup->currentText(), QStringLiteral("One star"));
    EXPECT_EQ(popup->findText(QStringLiteral("Save Current Preset")), -1);
}

TEST_F(EditMetadataDialog, RenameAndDeleteChosenInThePresetsPopupActOnTheSelectedPresetAndItsFile)
{
    presets->setUserPresets({MCEditMetadataPreset::presetWithName(QStringLiteral("Four stars"), {ratingStage(4)}),
                             MCEditMetadataPreset::presetWithName(QStringLiteral("One star"), {ratingStage(1)})});
    ASSERT_TRUE(presets->savePresets());
    converter->setStagesFromArray({ratingStage(4)});
    MCEditMetadataViewController *page = open(photos);
    QComboBox *popup = page->presetsPopup();
    ASSERT_EQ(popup->currentText(), QStringLiteral("Four stars"));

    presettest::renameAndDeleteTheShownPreset(*popup, QStringLiteral("Best"), [&] {
        QStringList names;
        for (const MCPresetRef &preset : MCPresetManager(presets->presetClass(), defaults.get()).userPresets())
            names << preset->name();
        EXPECT_TRUE(names.contains(QStringLiteral("One star")));
        return names;
    });
    ASSERT_EQ(converter->numberOfStages(), 1); // the list is untouched
}

TEST_F(EditMetadataDialog, SplitLimitsKeepTheStagesWideAndThePreviewTableBetween55And400)
{
    struct Case
    {
        double splitHeight, dividerY, expected;
    } cases[] = {
        {600, 400, 199},  // free
        {600, 590, 55},   // too low: the minimum
        {600, 100, 400},  // too high: the maximum
        {600, 545, 55},   // exactly the minimum
        {600, 199, 400},  // exactly the maximum
        {40, 10, 39},     // a split smaller than the minimum keeps what it has
    };
    for (const Case &c : cases)
        EXPECT_EQ(MCEditMetadataSplit::previewTableHeight(c.splitHeight, c.dividerY, 1.0), c.expected)
            << c.splitHeight << " " << c.dividerY;

    MCEditMetadataViewController *page = open(photos);
    QSplitter *main = page->mainSplitView();
    QSplitter *preview = page->previewSplitView();
    EXPECT_FALSE(main->handle(1)->isEnabled());
    for (int width : {1000, 1400, 900}) {
        dialog->window()->resize(width, 640);
        QApplication::processEvents();
        EXPECT_GE(main->widget(1)->width(), 329) << width;
    }
    // The lower pane cannot leave its limits, whatever is asked.
    QWidget *lowerPane = page->previewTableContainerView();
    const int total = preview->height() - preview->handleWidth();
    for (const auto &[upper, lower] : {std::pair{total - 10, 10}, std::pair{10, total - 10}}) {
        preview->setSizes({upper, lower});
        EXPECT_GE(lowerPane->height(), 55);
        EXPECT_LE(lowerPane->height(), 400);
    }
    preview->setSizes({total - 200, 200});
    // A window growing taller gives the room to the thumbnail.
    const int before = lowerPane->height();
    EXPECT_EQ(before, 200);
    dialog->window()->resize(900, 800);
    QApplication::processEvents();
    EXPECT_EQ(lowerPane->height(), before);

    // The top strip of the table's header drags the divider.
    QWidget *header = page->previewTableViewController()->previewTableView()->horizontalHeader()->viewport();
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(40, 1));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, -59), header->mapToGlobal(QPointF(40, -59)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &move);
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(40, -59));
    EXPECT_EQ(lowerPane->height(), before + 60);
    // Below the strip, the header is the table's own.
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(40, 8));
    QMouseEvent move2(QEvent::MouseMove, QPointF(40, -60), header->mapToGlobal(QPointF(40, -60)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &move2);
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(40, -60));
    EXPECT_EQ(lowerPane->height(), before + 60);
}

TEST_F(EditMetadataDialog, TheAddMenuAddsStagesAndEveryControlIsOnTheKeyboardPath)
{
    MCEditMetadataViewController *page = open(photos);
    QMenu *menu = page->addStageMenu();
    QList<qint64> ids;
    for (QAction *entry : menu->actions())
        ids << entry->data().toLongLong();
    EXPECT_EQ(ids, MCEditMetadataViewController::addStageMenuIDs());
    for (QAction *entry : menu->actions())
        if (entry->data().toLongLong() == MCEditMetadataSetRating::StageID ||
            entry->data().toLongLong() == MCEditMetadataAddKeyword::StageID)
            entry->trigger();
    ASSERT_EQ(converter->numberOfStages(), 2);
    EXPECT_EQ(page->stageTable()->numberOfRows(), 2);

    // Round the window by Tab: the table, presets, the add button, the panels' controls,
    // Cancel and Start, each with a name.
    QWidget *window = dialog->window();
    window->activateWindow();
    page->previewTableContainerView()->setFocus();
    QList<QWidget *> reached;
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (reached.contains(focus))
            break;
        reached << focus;
        EXPECT_FALSE(focus->accessibleName().isEmpty()) << focus->metaObject()->className();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList names;
    for (QWidget *widget : reached)
        names << widget->accessibleName();
    for (const QString &name : {QStringLiteral("Metadata preset"), QStringLiteral("Add Action"),
                                QStringLiteral("Keywords"), QStringLiteral("Rating"), QStringLiteral("Cancel"),
                                QStringLiteral("Start")})
        EXPECT_TRUE(names.contains(name)) << name.toStdString() << " in " << names.join(", ").toStdString();
    EXPECT_TRUE(reached.contains(page->previewTableViewController()->previewTableView()));
}

/*
 * Drives the rename options dialog over in-memory photo lists. The checks cover how its token
 * field, token popovers, clipboard, preview table, duplicate warning, OK button and presets popup
 * keep the rename settings and the predicted names in step. The fixture builds each dialog with a
 * defaults plist and rename presets, both in temporary folders. The preview is calculated apart
 * from its table, so shown names are always read through previewNames, which first waits for the
 * calculation and turns the event loop. Tests that swap the image-information reader or the
 * renamer's clock reset it when they end.
 */
#include "app/dialogs/MCRenameOptionsViewController.h"
#include "app/dialogs/MCRenameTokenPopovers.h"
#include "app/uikit/MCTableView.h"
#include "app/library/MCBatchRenamePreset.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/dialogs/PresetPopupTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/imageio/MCImageProperties.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>

#include <condition_variable>
#include <mutex>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Ids start at 1 on every call, so lists from separate calls reuse the same ids. The paths under
// /photos are never touched on disk, because the information is loaded from an empty property map
// rather than read.
MCFileList files(const QStringList &names)
{
    MCFileList list;
    quint64 id = 1;
    for (const QString &name : names) {
        auto file = MCFile::fileWithID(id++);
        file->setFileName(name);
        file->setFilePath("/photos/" + name);
        // Photos of the list have been read (they hold no properties).
        file->fileInfo().reloadAllPropertiesFromImageInfo({});
        file->reloadCaptureDate();
        list.append(file);
    }
    return list;
}

// With 0 digits the index is not padded ("IMG_1"). With start 10 and 3 digits the first name is
// "IMG_010".
MCBatchRenameToken indexToken(qint64 start = 1, qint64 digits = 0)
{
    return MCBatchRenameToken(MCBatchRenameTokenKindIndex,
                              {{kMCRenameStartIndexKey, start}, {kMCRenameNumberOfDigitsKey, digits}});
}

// Rename presets kept in a temporary folder, nothing shipped.
std::shared_ptr<MCPresetManager> temporaryPresets(MCUserDefaults &defaults)
{
    MCPresetClass presetClass = MCBatchRenamePreset::presetClass();
    const QString folder = testsupport::makeTemporaryFolder("renamepresets");
    // Both folders point into the temporary folder. The bundle folder is a "none" subfolder that
    // the test never creates, so the manager sees only the presets a test saves.
    presetClass.presetsFolder = [folder] { return folder; };
    presetClass.defaultPresetsFolderInBundle = [folder] { return folder + "/none"; };
    return std::make_shared<MCPresetManager>(presetClass, &defaults);
}

class RenameDialog : public ::testing::Test
{
protected:
    std::unique_ptr<MCRenameOptionsDialog> makeDialog(const MCBatchRenameSettings &settings, const QStringList &names,
                                                      bool reordering = true)
    {
        return makeDialogForFiles(settings, files(names), reordering);
    }
    std::unique_ptr<MCRenameOptionsDialog> makeDialogForFiles(const MCBatchRenameSettings &settings,
                                                              const MCFileList &items, bool reordering = true)
    {
        // Passes the title, the OK label "Start", whether rows may be reordered or removed, and a
        // fresh temporary preset manager.
        auto dialog = std::make_unique<MCRenameOptionsDialog>(settings, items, "Rename Settings", "Start",
                                                              reordering, temporaryPresets(defaults));
        // window() is called and its result ignored, so even dialogs that are never shown go
        // through it before a test reaches their controllers.
        dialog->window();
        return dialog;
    }
    MCUserDefaults defaults{QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist")};
};

// Lets the preview's calculation finish and its results reach the table.
void settle(MCRenameOptionsViewController *editor)
{
    // Waits for the calculation first, because the results reach the table model only through
    // queued work. The five event-loop passes then let that work land.
    editor->previewModel()->waitUntilCalculated();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// What the preview table shows in a column ("Old", "New"), once the names are in.
QStringList previewNames(MCRenameOptionsViewController *editor, const QString &column)
{
    settle(editor);
    // Finds the column by its identifier; the last match wins. If none matches, index stays -1,
    // every model index is invalid, and each row reads as an empty string.
    const auto columns = MCPreviewTableViewController::columnsForNibName("MCRenameOptionsTablePreviewVC");
    int index = -1;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].identifier == column)
            index = i;
    const QAbstractItemModel *shown = editor->previewTableViewController()->previewTableView()->model();
    QStringList names;
    for (int row = 0; row < shown->rowCount(); ++row)
        names << shown->index(row, index).data().toString();
    return names;
}

} // namespace

// Typing, inserting an index and typing again give three elements in order. With start 1 and no
// padding over two files, the new names are IMG_1_x.jpg and IMG_2_x.jpg.
TEST_F(RenameDialog, TypedTextAndAnInsertedIndexMakeThreeElements)
{
    auto dialog = makeDialog(MCBatchRenameSettings(), {"a.jpg", "b.jpg"});
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
    MCTokenField *field = editor->tokenField();
    EXPECT_EQ(dialog->okButton()->text(), "Start");
    // This dialog opens straight onto the editor, so it shows no back button.
    EXPECT_TRUE(dialog->backButton()->isHidden());

    QTest::keyClicks(field, "IMG_");
    editor->addToken(MCBatchRenameTokenKindIndex);
    // The index opens its popover as it is inserted; typing on in the field closes it.
    EXPECT_NE(dynamic_cast<MCRenameTokenIndexPopover *>(editor->openPopoverController()), nullptr);
    QTest::keyClicks(field, "_x");
    EXPECT_EQ(editor->openPopoverController(), nullptr);

    const QList<MCBatchRenameElement> expected{QVariant("IMG_"), indexToken(1, 0), QVariant("_x")};
    EXPECT_EQ(editor->renameSettings().tokens(), expected);
    EXPECT_EQ(dialog->renameSettings().tokens(), expected);
    EXPECT_EQ(previewNames(editor, "New"), QStringList({"IMG_1_x.jpg", "IMG_2_x.jpg"}));
    EXPECT_EQ(dialog->convertedNames(), QStringList({"IMG_1_x.jpg", "IMG_2_x.jpg"}));
}

// For each kind, the table lists the default settings a newly inserted token carries and whether
// inserting it opens a popover.
TEST_F(RenameDialog, InsertionSettingsAndPopoversPerKind)
{
    const struct {
        quint64 kind;
        QVariantMap settings;
        bool opens;
    } kinds[] = {
        {MCBatchRenameTokenKindIndex, {{"RenameNumberOfDigits", 0}, {"RenameStartIndex", 1}}, true},
        {MCBatchRenameTokenKindCaptureDate, {{"RenameDateFormatID", 2}, {"RenameTimeFormatID", 0}}, true},
        {MCBatchRenameTokenKindCurrentDate, {{"RenameDateFormatID", 2}, {"RenameTimeFormatID", 0}}, true},
        {MCBatchRenameTokenKindOriginalName, {{"RenameCaseKind", 0}}, false},
        {MCBatchRenameTokenKindOriginalIndex, {}, false},
        {MCBatchRenameTokenKindOriginalFolder, {{"RenameCaseKind", 0}}, false},
        {MCBatchRenameTokenKindFindAndReplace, {{"RenameFindString", ""}, {"RenameReplaceString", ""}}, true},
        {MCBatchRenameTokenKindImageDPI, {}, false},
        {MCBatchRenameTokenKindIPTCLocation, {{"RenameCaseKind", 0}}, false},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        // Each kind gets a fresh dialog, so a popover left open by an earlier kind cannot affect
        // the next check.
        auto dialog = makeDialog(MCBatchRenameSettings(), {"a.jpg"});
        MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
        editor->addToken(k.kind);
        ASSERT_EQ(editor->renameSettings().tokens().size(), 1);
        const auto &token = std::get<MCBatchRenameToken>(editor->renameSettings().tokens()[0]);
        EXPECT_EQ(token.kind(), k.kind);
        // QVariantMap keeps its keys sorted, so the key lists compare equal whatever order the
        // table uses. The values are then compared as strings, so a number matches its text form.
        EXPECT_EQ(token.settings().keys(), k.settings.keys());
        for (auto it = k.settings.cbegin(); it != k.settings.cend(); ++it)
            EXPECT_EQ(token.settings().value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
        EXPECT_EQ(editor->openPopoverController() != nullptr, k.opens);
    }
}

// The pattern has an index, a literal "-" and a camera-model token. Only the two tokens get rects,
// which is why there are two of them. Clicking the model opens its case popover. A click on the
// index while that popover is open only closes it, and a second click opens the index popover.
TEST_F(RenameDialog, ClickingATokenWhileAPopoverIsOpenOnlyClosesIt)
{
    auto dialog = makeDialog(MCBatchRenameSettings({indexToken(), QVariant("-"),
                                                    MCBatchRenameToken(MCBatchRenameTokenKindCameraModel,
                                                                       {{kMCRenameCaseKindKey, 0}})}),
                             {"a.jpg"});
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
    MCTokenField *field = editor->tokenField();
    dialog->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    // Repaints before reading tokenRects; the test then relies on there being exactly two rects.
    field->viewport()->repaint();
    const auto rects = field->tokenRects();
    ASSERT_EQ(rects.size(), 2);
    auto click = [&](int token) {
        const QPoint point = rects[token].second.center().toPoint();
        QTest::mousePress(field->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(field->viewport(), Qt::LeftButton, {}, point);
    };
    click(1);
    auto *casePopover = dynamic_cast<MCRenameTokenChangeCasePopover *>(editor->openPopoverController());
    ASSERT_NE(casePopover, nullptr);
    click(0);
    EXPECT_EQ(editor->openPopoverController(), nullptr);
    click(0);
    EXPECT_NE(dynamic_cast<MCRenameTokenIndexPopover *>(editor->openPopoverController()), nullptr);
    dialog->window()->hide();
}

TEST_F(RenameDialog, APopoverEditsTheTokenInPlaceAndUndoRestoresIt)
{
    auto dialog = makeDialog(MCBatchRenameSettings({QVariant("IMG_"), indexToken()}), {"a.jpg", "b.jpg"});
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
    editor->showSettingsForTokenIfNeed(4, QRectF(0, 0, 10, 10));
    auto *popover = dynamic_cast<MCRenameTokenIndexPopover *>(editor->openPopoverController());
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->startIndexField()->doubleValue(), 1);
    // Setting the start and then the digits are two separate edits. The first undo takes back the
    // digits (10, 0) and the second the start (1, 0). After both edits, the two names are IMG_010
    // and IMG_011, and the token reads "<Index:010>".
    popover->startIndexField()->setObjectValue(10.0);
    popover->numberOfDigitsField()->setObjectValue(3.0);
    const QList<MCBatchRenameElement> edited{QVariant("IMG_"), indexToken(10, 3)};
    EXPECT_EQ(editor->renameSettings().tokens(), edited);
    EXPECT_EQ(previewNames(editor, "New"), QStringList({"IMG_010.jpg", "IMG_011.jpg"}));
    EXPECT_EQ(editor->tokenField()->objectValue().last().value<MCBatchRenameToken>().displayTokenName(),
              "<Index:010>");

    editor->tokenField()->undo();
    EXPECT_EQ(editor->renameSettings().tokens(), (QList<MCBatchRenameElement>{QVariant("IMG_"), indexToken(10, 0)}));
    editor->tokenField()->undo();
    EXPECT_EQ(editor->renameSettings().tokens(), (QList<MCBatchRenameElement>{QVariant("IMG_"), indexToken(1, 0)}));
}

TEST_F(RenameDialog, CopyAndPasteKeepTokensOfTheRenameFamilyOnly)
{
    const MCBatchRenameToken date(MCBatchRenameTokenKindCaptureDate,
                                  {{kMCRenameDateFormatIDKey, 5}, {kMCRenameTimeFormatIDKey, 9}});
    auto dialog = makeDialog(MCBatchRenameSettings({QVariant("Trip "), date, indexToken(3, 2)}), {"a.jpg"});
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
    MCTokenField *field = editor->tokenField();
    field->selectAll();
    // The copy carries the "Rename" family and, as plain text, the literal followed by each
    // token's display name. Pasting into a second dialog rebuilds tokens equal to the originals.
    field->copy();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    EXPECT_EQ(QString::fromUtf8(copied->data(kMCTokenPasteboardFamilyType)), "Rename");
    EXPECT_EQ(copied->text(), "Trip " + date.displayTokenName() + indexToken(3, 2).displayTokenName());

    auto other = makeDialog(MCBatchRenameSettings(), {"a.jpg"});
    MCRenameOptionsViewController *target = other->batchRenameViewController();
    target->tokenField()->paste();
    EXPECT_EQ(target->renameSettings().tokens(), editor->renameSettings().tokens());

    // Plain text, another family's tokens and damaged tokens paste as literal text.
    auto pasteInto = [&](QMimeData *data) {
        // QClipboard::setMimeData takes ownership of the data, so each new QMimeData is handed
        // over and not deleted here. Every paste goes into a new empty dialog.
        QApplication::clipboard()->setMimeData(data);
        auto fresh = makeDialog(MCBatchRenameSettings(), {"a.jpg"});
        fresh->batchRenameViewController()->tokenField()->paste();
        return fresh->renameSettings().tokens();
    };
    auto *plain = new QMimeData;
    plain->setText("Holiday 2026");
    EXPECT_EQ(pasteInto(plain), (QList<MCBatchRenameElement>{QVariant("Holiday 2026")}));

    // The data comes from another family, "Watermark", and uses an unprefixed settings key, so the
    // paste falls back to its plain text as one literal.
    const QVariantList list{QVariantMap{{"kind", 1}, {"settings", QVariantMap{{"DateFormatID", 7}}}}};
    auto *watermark = new QMimeData;
    MCTokenField::writeTokenPropertyList(watermark, list, "Watermark");
    watermark->setText("<Capture Date>");
    EXPECT_EQ(pasteInto(watermark), (QList<MCBatchRenameElement>{QVariant("<Capture Date>")}));

    // Each case pairs the literal "x" with one dictionary. Rejected are: unlisted kinds (23, -1);
    // a kind given as a string; settings out of range (11 digits, start -1, date format 16); an
    // unprefixed key; a find string that is a number; and settings that are not a map. Kind 7 with
    // no settings is accepted.
    const struct {
        QVariantMap dictionary;
        bool sound;
    } dictionaries[] = {
        {{{"kind", 0}, {"settings", QVariantMap{{"RenameStartIndex", 10}}}}, true},
        {{{"kind", 6}, {"settings", QVariantMap{{"RenameFindString", "a"}, {"RenameReplaceString", ""}}}}, true},
        {{{"kind", 7}}, true},
        {{{"kind", 23}}, false},
        {{{"kind", -1}}, false},
        {{{"kind", "0"}}, false},
        {{{"kind", 0}, {"settings", QVariantMap{{"RenameNumberOfDigits", 11}}}}, false},
        {{{"kind", 0}, {"settings", QVariantMap{{"RenameStartIndex", -1}}}}, false},
        {{{"kind", 1}, {"settings", QVariantMap{{"RenameDateFormatID", 16}}}}, false},
        {{{"kind", 1}, {"settings", QVariantMap{{"DateFormatID", 2}}}}, false},
        {{{"kind", 6}, {"settings", QVariantMap{{"RenameFindString", 3}}}}, false},
        {{{"kind", 3}, {"settings", 5}}, false},
    };
    for (const auto &d : dictionaries) {
        const auto objects = MCRenameTokens::objectsFromPasteboardList({QVariant("x"), d.dictionary});
        EXPECT_EQ(objects.has_value(), d.sound) << platform::dataFromPropertyList(d.dictionary).toStdString();
    }
    auto *damaged = new QMimeData;
    // Kind 99 under the right family still cannot be read, so the paste keeps only the text
    // "<Whatever>".
    MCTokenField::writeTokenPropertyList(damaged, {QVariantMap{{"kind", 99}}}, "Rename");
    damaged->setText("<Whatever>");
    EXPECT_EQ(pasteInto(damaged), (QList<MCBatchRenameElement>{QVariant("<Whatever>")}));
}

TEST_F(RenameDialog, OKNeedsRowsAndTheWarningFollowsDuplicates)
{
    // A fixed "same" keeps each file's own extension, so only the two .jpg rows collide. Only
    // those rows get the badge, and OK stays enabled while the warning shows.
    auto dialog = makeDialog(MCBatchRenameSettings({QVariant("same")}), {"a.jpg", "b.jpg", "c.png"});
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
    MCPreviewTableViewController *table = editor->previewTableViewController();
    EXPECT_EQ(previewNames(editor, "New"), QStringList({"same.jpg", "same.jpg", "same.png"}));
    EXPECT_TRUE(dialog->isWarningVisible());
    EXPECT_FALSE(dialog->warningView()->isHidden());
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    // The two rows that share a name carry the badge.
    const QAbstractItemModel *shown = table->previewTableView()->model();
    EXPECT_FALSE(shown->index(0, 0).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(shown->index(1, 0).data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(shown->index(2, 0).data(Qt::DecorationRole).isNull());

    // Removing a row (its context menu) renames the rest in their new order; duplicates
    // gone, the warning goes.
    table->setClickedRow(0);
    table->removeClickedFromList();
    EXPECT_EQ(previewNames(editor, "Old"), QStringList({"b.jpg", "c.png"}));
    EXPECT_FALSE(dialog->isWarningVisible());
    EXPECT_EQ(dialog->items().size(), 2);
    EXPECT_EQ(dialog->items()[0]->fileName(), "b.jpg");

    // A typed index makes every name unique; duplicates would come back without it.
    editor->setRenameSettings(MCBatchRenameSettings({QVariant("same"), indexToken()}));
    EXPECT_EQ(previewNames(editor, "New"), QStringList({"same1.jpg", "same2.png"}));
    EXPECT_FALSE(dialog->isWarningVisible());
    EXPECT_EQ(dialog->convertedNames(), QStringList({"same1.jpg", "same2.png"}));

    // The keyboard removes the selected rows too; with none left OK is off.
    MCTableView *rows = table->previewTableView();
    // Select all and Delete empty the list. With no rows, OK turns off and no names are delivered.
    rows->selectAll();
    QTest::keyClick(rows, Qt::Key_Delete);
    EXPECT_TRUE(previewNames(editor, "Old").isEmpty());
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_TRUE(dialog->convertedNames().isEmpty());
}

TEST_F(RenameDialog, ReturnInThePatternEndsTheTypingAndElsewhereStarts)
{
    auto dialog = makeDialog(MCBatchRenameSettings({indexToken()}), {"a.jpg", "b.jpg"});
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
    MCTokenField *field = editor->tokenField();
    QWidget host;
    int result = 0;
    // The callback stores the dialog's result code; it stays 0 while the dialog is open.
    dialog->beginSheetModalForWindow(&host, [&](int code) { result = code; });
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    // Return, and Enter on the keypad, finish what was typed: the pattern keeps it, and the
    // dialog stays open (the rename has not started).
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *typed;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier, "_a"}, {Qt::Key_Enter, Qt::KeypadModifier, "b"}};
    QString typed;
    // Each key ends the typing without starting the rename. The typed pieces join into one literal
    // after the index: "_a" and then "b" give "_ab".
    for (const auto &k : keys) {
        SCOPED_TRACE(k.typed);
        QTest::keyClicks(field, k.typed);
        typed += k.typed;
        QTest::keyClick(field, k.key, k.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(dialog->window()->isVisible());
        EXPECT_EQ(dialog->renameSettings().tokens(), (QList<MCBatchRenameElement>{indexToken(), QVariant(typed)}));
    }

    // Return outside the pattern is still the default button's.
    editor->presetsPopup()->setFocus();
    QTest::keyClick(editor->presetsPopup(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 1000);
    EXPECT_EQ(dialog->renameSettings().tokens(), (QList<MCBatchRenameElement>{indexToken(), QVariant("_ab")}));
}

// The image information of photos, handed out only when the test says so: what a photo whose
// information is still being read looks like. Uninstalled when it goes.
class LateInformation
{
public:
    // Installs a reader that blocks each read until release. The reader captures this, so the
    // object has to outlive every read, and the destructor releases before it uninstalls.
    explicit LateInformation(QVariantMap properties)
    {
        MCFileInfo::setImageInfoReader([this, properties](const QString &) {
            std::unique_lock lock(m_lock);
            // The predicate makes a spurious wakeup go back to waiting until m_released is set.
            m_arrived.wait(lock, [this] { return m_released; });
            return properties;
        });
    }
    ~LateInformation()
    {
        // Releasing first lets any read still waiting return before the reader is removed.
        release();
        MCFileInfo::setImageInfoReader(nullptr);
    }
    void release()
    {
        // The flag is set under the lock, so a reader cannot check it and then miss the
        // notification.
        std::lock_guard guard(m_lock);
        m_released = true;
        m_arrived.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    bool m_released = false;
};

// Rename opened before a photo's information was read: the preview shows it as pending and
// Start waits; once the information arrives the name holds the photo's own capture date, not
// the file's creation date.
TEST_F(RenameDialog, NamesWaitForInformationThatArrivesLate)
{
    LateInformation information(
        {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2019:07:14 09:30:00"}}}});
    const QString folder = testsupport::makeTemporaryFolder("late");
    // An empty file written now, so its creation date differs from the capture date in the
    // reader's properties.
    QFile photo(folder + "/late.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly)); // created today: the date a wrong name would take
    photo.close();
    auto file = MCFile::fileWithID(7);
    file->setFileName("late.jpg");
    file->setFilePath(folder + "/late.jpg");
    // The file is given no information, so the dialog has to read it, and that read blocks in
    // LateInformation until release.
    file->setFolderPath(folder);
    const MCBatchRenameToken date(MCBatchRenameTokenKindCaptureDate,
                                  {{kMCRenameDateFormatIDKey, 5}, {kMCRenameTimeFormatIDKey, 0}});
    auto dialog = makeDialogForFiles(MCBatchRenameSettings({date}), MCFileList{file});
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();

    EXPECT_TRUE(editor->isReadingInformation());
    EXPECT_EQ(previewNames(editor, "New"), QStringList({"Reading…"}));
    EXPECT_FALSE(dialog->okButton()->isEnabled());

    information.release();
    // Waits for events at most 50 milliseconds per pass, until the reading ends.
    while (editor->isReadingInformation())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The expected name shows what date format 5 with time format 0 makes from the EXIF original
    // date, not from the file's creation date.
    EXPECT_EQ(previewNames(editor, "New"), QStringList({"2019-07-14.jpg"}));
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->convertedNames(), QStringList({"2019-07-14.jpg"}));
}

// Asked for its names before the reading ended, the dialog reads what is missing itself.
TEST_F(RenameDialog, NamesAskedBeforeTheInformationArrivedAreMadeFromIt)
{
    // This reader returns at once. convertedNames is asked right after construction, before the
    // dialog's own reading has finished, and the reader is reset at the end.
    MCFileInfo::setImageInfoReader([](const QString &) {
        return QVariantMap{
            {kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2018:03:02 10:00:00"}}}};
    });
    auto file = MCFile::fileWithID(8);
    file->setFileName("early.jpg");
    file->setFilePath("/photos/early.jpg");
    const MCBatchRenameToken date(MCBatchRenameTokenKindCaptureDate,
                                  {{kMCRenameDateFormatIDKey, 5}, {kMCRenameTimeFormatIDKey, 0}});
    auto dialog = makeDialogForFiles(MCBatchRenameSettings({date}), MCFileList{file});
    EXPECT_EQ(dialog->convertedNames(), QStringList({"2018-03-02.jpg"}));
    MCFileInfo::setImageInfoReader(nullptr);
}

TEST_F(RenameDialog, RowsAreFixedWhenTheCallerAsksSo)
{
    // With reordering off, the table can neither reorder nor remove rows, so Delete leaves both
    // rows and both names.
    auto dialog = makeDialog(MCBatchRenameSettings({QVariant("x"), indexToken()}), {"a.jpg", "b.jpg"}, false);
    MCPreviewTableViewController *table = dialog->batchRenameViewController()->previewTableViewController();
    EXPECT_FALSE(table->reordering());
    EXPECT_FALSE(table->canRemove());
    MCTableView *rows = table->previewTableView();
    rows->selectAll();
    QTest::keyClick(rows, Qt::Key_Delete);
    EXPECT_EQ(previewNames(dialog->batchRenameViewController(), "New"), QStringList({"x1.jpg", "x2.jpg"}));
    EXPECT_EQ(dialog->items().size(), 2);
}

TEST_F(RenameDialog, SlashesAreDeliveredAsColons)
{
    // Replacing "-" with "a/b" puts a slash in the name, and the delivered name must not contain
    // one. The check after it shows that elements() merges neighbouring literals into one.
    auto dialog = makeDialog(MCBatchRenameSettings({MCBatchRenameToken(MCBatchRenameTokenKindFindAndReplace,
                                                                       {{kMCRenameFindStringKey, "-"},
                                                                        {kMCRenameReplaceStringKey, "a/b"}})}),
                             {"x-y.jpg"});
    const QStringList names = dialog->convertedNames();
    ASSERT_EQ(names.size(), 1);
    EXPECT_FALSE(names[0].contains('/'));
    EXPECT_EQ(MCRenameTokens::elements({QVariant("a"), QVariant("b")}),
              (QList<MCBatchRenameElement>{QVariant("ab")}));
}

TEST_F(RenameDialog, TheNamesDeliveredShareOneNowLikeThePreview)
{
    // A clock that moves on a day each time it is read.
    MCBatchRenamer &renamer = MCBatchRenamer::defaultBatchRenamer();
    QDateTime now(QDate(2024, 3, 1), QTime(12, 0));
    // Each read moves the clock on a day and returns the new value. Reading it once per name would
    // therefore give each name a different day.
    renamer.setClock([&now] { return now = now.addDays(1); });
    // Resets the renamer's clock to an empty function when the test leaves, also after a failed
    // ASSERT.
    struct RestoreClock
    {
        MCBatchRenamer &renamer;
        ~RestoreClock() { renamer.setClock({}); }
    } restore{renamer};
    auto dialog = makeDialog(
        MCBatchRenameSettings({MCBatchRenameToken(MCBatchRenameTokenKindCurrentDate,
                                                  {{kMCRenameDateFormatIDKey, 5}, {kMCRenameTimeFormatIDKey, 0}}),
                               QVariant("_"), indexToken()}),
        {"a.jpg", "b.jpg", "c.jpg"});
    const QStringList preview = previewNames(dialog->batchRenameViewController(), "New");
    const QStringList names = dialog->convertedNames();
    ASSERT_EQ(names.size(), 3);
    // The delivered names all share the day before "_". The preview is calculated separately and
    // only has to match the length of that part.
    const QString day = names[0].section('_', 0, 0);
    EXPECT_FALSE(day.isEmpty());
    for (const QString &name : names)
        EXPECT_EQ(name.section('_', 0, 0), day) << name.toStdString();
    EXPECT_EQ(preview.size(), 3);
    for (const QString &name : preview)
        EXPECT_EQ(name.section('_', 0, 0).size(), day.size()) << name.toStdString();
}

TEST_F(RenameDialog, RenameAndDeleteChosenInThePresetsPopupActOnTheSelectedPresetAndItsFile)
{
    auto presets = temporaryPresets(defaults);
    // Two saved presets. The dialog's settings equal "Dated", so the popup opens showing it.
    presets->setUserPresets({MCBatchRenamePreset::presetWithName("Dated", MCBatchRenameSettings({QVariant("d")})),
                             MCBatchRenamePreset::presetWithName("Numbered", MCBatchRenameSettings({indexToken()}))});
    ASSERT_TRUE(presets->savePresets());
    MCRenameOptionsDialog dialog(MCBatchRenameSettings({QVariant("d")}), files({"a.jpg"}), "Rename Settings", "OK",
                                 false, presets);
    dialog.window()->show();
    MCRenameOptionsViewController *editor = dialog.batchRenameViewController();
    QComboBox *popup = editor->presetsPopup();
    ASSERT_EQ(popup->currentText(), "Dated");

    // Renames the shown preset to "Daily" and then deletes it. The callback reads the presets back
    // from disk through a new manager and expects "Numbered" to survive. The editor's tokens are
    // left as they were.
    presettest::renameAndDeleteTheShownPreset(*popup, "Daily", [&] {
        QStringList names;
        for (const MCPresetRef &preset : MCPresetManager(presets->presetClass(), &defaults).userPresets())
            names << preset->name();
        EXPECT_TRUE(names.contains("Numbered"));
        return names;
    });
    EXPECT_EQ(editor->renameSettings().tokens(), (QList<MCBatchRenameElement>{QVariant("d")}));
}

TEST_F(RenameDialog, PresetsAreStoredInTheirFolder)
{
    auto presets = temporaryPresets(defaults);
    presets->setUserPresets({MCBatchRenamePreset::presetWithName("Dated", MCBatchRenameSettings({QVariant("d")}))});
    ASSERT_TRUE(presets->savePresets());
    const QString folder = presets->presetClass().presetsFolder();
    MCRenameOptionsDialog dialog(MCBatchRenameSettings({QVariant("x")}), files({"a.jpg"}), "Rename Settings", "OK",
                                 false, presets);
    dialog.window();
    MCRenameOptionsViewController *editor = dialog.batchRenameViewController();
    QComboBox *popup = editor->presetsPopup();
    // Settings "x" match no preset, so the popup shows "Custom".
    EXPECT_EQ(popup->currentText(), "Custom");

    // The signal is emitted directly, as a choice in the popup would be. The preset's tokens reach
    // both the settings and the field.
    popup->activated(popup->findText("Dated"));
    EXPECT_EQ(editor->renameSettings().tokens(), (QList<MCBatchRenameElement>{QVariant("d")}));
    EXPECT_EQ(editor->tokenField()->objectValue(), QVariantList({"d"}));
    EXPECT_EQ(previewNames(editor, "New"), QStringList({"d.jpg"}));

    // The typed "2" joins the literal to make "d2", and the popup marks the preset as edited.
    // Saving overwrites that preset, so there is still one user preset and one file.
    QTest::keyClicks(editor->tokenField(), "2");
    EXPECT_EQ(popup->currentText(), "Dated (Edited)");
    popup->activated(popup->findText("Save Current Preset"));
    MCPresetManager reread(presets->presetClass(), &defaults);
    ASSERT_EQ(reread.userPresets().size(), 1);
    const auto *stored = dynamic_cast<const MCBatchRenamePreset *>(reread.userPresets()[0].get());
    EXPECT_EQ(stored->renameSettings().tokens(), (QList<MCBatchRenameElement>{QVariant("d2")}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // The alert is answered with the first button, so the preset is deleted and its folder ends up
    // empty.
    MCScopedAlertResponder yes([](const MCAlertRequest &) { return MCAlertAnswer{MCAlertFirstButtonReturn, false}; });
    popup->activated(popup->findText("Delete Current Preset…"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

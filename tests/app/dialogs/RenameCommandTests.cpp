// The photo list's rename command with the real rename dialog, renaming real files.
#include "app/browser/MCPhotoListFileOperations.h"
#include "app/dialogs/MCRenameOptionsViewController.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFileContainer.h"
#include "app/uikit/MCTableView.h"
#include "app/library/MCLibraryServices.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A host for the file operations whose window and selection the test sets, and which records what
// it is asked to remove or import. The other callbacks do nothing, and skipsActions answers false.
class Screen : public MCPhotoListFileOperationsHost
{
public:
    QWidget *hostWindow() override { return &window; }
    MCFileList selectedItems() override { return selected; }
    void removeFiles(const MCFileList &files) override { removed += files; }
    void importItemsAtURLs(const QStringList &paths) override { imported += paths; }
    void noteItemsWereUpdated(const MCFileList &) override {}
    MCFileList itemsAtPaths(const QStringList &) override { return {}; }
    void reloadInfoPanel() override {}
    bool skipsActions() const override { return false; }

    QWidget window;
    MCFileList selected, removed;
    QStringList imported;
};

// Only a visible dialog named "MCRenameDialog" counts, so a dialog that is hidden or already
// closed is passed over; returns null while none is shown.
QDialog *shownRenameDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() &&
                                                             dialog->objectName() == "MCRenameDialog")
            return dialog;
    return nullptr;
}

} // namespace

// Run with the real rename dialog and real files, with each step depending on the one before. The
// timer is set before renameSelectedItems, so its callback runs on the next pass of the event
// loop, whether that pass belongs to the dialog or to the wait at the end. There it checks the
// shown names, edits the pattern and starts.
TEST(RenameCommand, OpensTheRenameDialogAndRenamesTheFilesItNames)
{
    // The setup installs the library services, gives the rename a defaults store in a plist of its
    // own and installs the rename dialog. The Uninstall guard clears the dialog factory when the
    // test leaves, also when an ASSERT ends it early.
    quillon::installLibraryServices();
    MCUserDefaults defaults(QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist"));
    MCRegisteredDefaults::registerDefaults(defaults);
    MCRenameOptionsDialog::install();
    struct Uninstall {
        ~Uninstall() { MCRenameDialog::setFactory(nullptr); }
    } uninstall;

    const QString folder = testsupport::makeTemporaryFolder("photos");
    Screen screen;
    // Three 32 × 24 JPEGs named w, x and y, each wrapped as a list item and read, so the dialog
    // meets them as photos the list has already loaded.
    for (const QString name : {"w.jpg", "x.jpg", "y.jpg"}) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder + "/" + name, "JPEG"));
        auto file = MCFileContainer::newFileWithURL(folder + "/" + name);
        // Read as the update operation reads the photos of the list.
        file->reloadFileInfo();
        file->reloadMetadata();
        screen.selected.append(file);
    }
    // The stored pattern is "trip_" followed by an index that starts at 1 with two digits. Over
    // three photos it predicts trip_01.jpg, trip_02.jpg and trip_03.jpg.
    MCBatchRenamer::defaultBatchRenamer().saveRenameSettingsForCopying(MCBatchRenameSettings(
        {QVariant("trip_"), MCBatchRenameToken(MCBatchRenameTokenKindIndex,
                                               {{kMCRenameStartIndexKey, 1}, {kMCRenameNumberOfDigitsKey, 2}})}));

    // The user sees the dialog with the stored pattern, leaves the first photo out, types
    // "_x" after the index and starts.
    QStringList shownNames;
    QString buttonTitle;
    QTimer::singleShot(0, [&] {
        // An ASSERT here only leaves the lambda, not the test; a failure shows up in the checks
        // after the wait.
        ASSERT_TRUE(testsupport::processEventsUntil([] { return shownRenameDialog() != nullptr; }));
        QDialog *dialog = shownRenameDialog();
        auto *list = dialog->findChild<MCTableView *>();
        auto *field = dialog->findChild<MCTokenField *>();
        ASSERT_TRUE(list && field);
        // The preview fills in as its names are predicted; column 2 holds the new names.
        const QAbstractItemModel *shown = list->model();
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return shown->rowCount() == 3 && !shown->index(2, 2).data().toString().isEmpty(); }));
        for (int row = 0; row < shown->rowCount(); ++row)
            shownNames << shown->index(row, 2).data().toString();
        // Deleting row 0 drops w.jpg from the rename. The remaining x.jpg and y.jpg are numbered
        // again in their new order, which is why the results are trip_01_x and trip_02_x while
        // w.jpg stays as it was.
        list->selectRow(0);
        QTest::keyClick(list, Qt::Key_Delete);
        field->setFocus();
        field->selectText();
        QTest::keyClicks(field, "_x");
        // Records the title of the button it clicks, so the test can check that the label passed
        // in reached the dialog.
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            if (button->text() == "Start" && button->isVisible()) {
                buttonTitle = button->text();
                button->click();
            }
    });
    // Renaming first asks for access to the photos' folder: granted.
    MCScopedOpenPanelResponder access([](const MCOpenPanelRequest &request) {
        return MCOpenPanelAnswer{true, {request.directory}, request.directory};
    });
    // Each alert is recorded and answered with a default answer. The first one, the summary of the
    // rename, ends the wait below.
    QList<MCAlertRequest> alerts;
    MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
        alerts << request;
        return MCAlertAnswer{};
    });
    MCPhotoListFileOperations operations(screen, &defaults);
    operations.renameSelectedItems();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !alerts.isEmpty(); }, 20000));

    EXPECT_EQ(buttonTitle, "Start");
    EXPECT_EQ(shownNames, QStringList({"trip_01.jpg", "trip_02.jpg", "trip_03.jpg"}));
    // The count is 2, not 3, because the row removed in the dialog is not renamed.
    EXPECT_EQ(alerts[0].messageText, "2 photos were renamed.");
    EXPECT_TRUE(QFile::exists(folder + "/w.jpg"));
    EXPECT_TRUE(QFile::exists(folder + "/trip_01_x.jpg"));
    EXPECT_TRUE(QFile::exists(folder + "/trip_02_x.jpg"));
    EXPECT_FALSE(QFile::exists(folder + "/x.jpg"));
    // The edited pattern is offered the next time.
    const auto stored = MCBatchRenamer::defaultBatchRenamer().renameSettingsForCopying().tokens();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.last(), MCBatchRenameElement(QVariant("_x")));
}

// The photo list's Edit Metadata command with the real dialog, end to end: photos on disk are
// added to the list, the user sets up keywords, a capture date and a rating in the sheet and
// starts, and exiftool reads the new values back from the files.
#include "app/browser/MCPhotoListViewController.h"
#include "app/dialogs/MCEditMetadataViewController.h"
#include "app/library/MCLibraryServices.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCResourceManager.h"
#include "app/panels/MCStagePanels.h"
#include "app/shell/MCMainWindowController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/uikit/MCRatingMatrix.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/ui/MCNavigationController.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCBundle.h"
#include "platform/core/MCUndoManager.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/ExifShapes.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Returns the first visible top-level QDialog that holds a widget named
// MCEditMetadataViewController, or null while none is shown.
QDialog *shownEditMetadataDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget);
            dialog && dialog->isVisible() && dialog->findChild<QWidget *>(QStringLiteral("MCEditMetadataViewController")))
            return dialog;
    return nullptr;
}

// What exiftool reads from a file: its keywords, subject, rating and original date.
QJsonObject readBack(const QString &path)
{
    // Runs exiftool with JSON output (-j) for four tags, waiting up to 20 seconds. The JSON keys
    // are the plain tag names, such as Keywords and Rating. The result is the first object of the
    // array, or an empty object when the output is not a non-empty array.
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-IPTC:Keywords"),
                                                QStringLiteral("-XMP:Subject"), QStringLiteral("-Rating"),
                                                QStringLiteral("-EXIF:DateTimeOriginal"), path});
    exiftool.waitForFinished(20000);
    const QJsonArray result = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    return result.isEmpty() ? QJsonObject() : result.first().toObject();
}

// A motion photo's presentation time stamp as exiftool reads it, by the name the program tells it.
QByteArray presentationTime(const QString &path)
{
    QProcess exiftool;
    // The program's config file is passed with -config so that exiftool knows this tag. -s3 prints
    // the bare value, and trimmed drops the line end.
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-config"), platform::pathForResource(QStringLiteral("ExifTool/quillonx.config")),
                    QStringLiteral("-s3"), QStringLiteral("-XMP-GCamera:MotionPhotoPresentationTimestampUs"), path});
    exiftool.waitForFinished(20000);
    return exiftool.readAllStandardOutput().trimmed();
}

// exiftool gives one keyword as a plain string and several as an array; both are turned into a
// list of strings.
QStringList strings(const QJsonValue &value)
{
    if (value.isString())
        return {value.toString()};
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

} // namespace

TEST(EditMetadataCommand, KeywordsADateAndARatingSetInTheSheetAreWrittenIntoThePhotos)
{
    // The test reads results back with exiftool, so it is skipped where exiftool is absent.
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    quillon::installLibraryServices();
    MCRegisterStagePanels();
    MCUserDefaults defaults(testsupport::makeTemporaryFolder(QStringLiteral("editdefaults")) +
                            QStringLiteral("/Preferences.plist"));
    defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
    for (const auto &type : MCResourceManager::availableFileTypes())
        type->setIsAvailable(true);
    shelltest::emptyLibrary();
    // The shared metadata converter is a process-wide object. It is emptied so that the sheet
    // starts with no stages from earlier tests.
    MCMetadataConverter &shared = MCMetadataConverter::defaultConverter();
    shared.setStagesFromArray({});
    MCEditMetadataOptionsDialog::install();
    MCPhotoListViewController *made = nullptr;
    MCPhotoListScreen::setFactory([&](MCMainWindowController *owner) {
        auto screen = std::make_shared<MCPhotoListViewController>(owner, &defaults);
        made = screen.get();
        return screen;
    });
    // Its destructor runs on every way out of the test, including a failed ASSERT. The controller
    // is declared after it, so the window is destroyed before this reset runs.
    struct Cleanup {
        MCMetadataConverter &shared;
        ~Cleanup()
        {
            MCEditMetadataDialog::setFactory(nullptr);
            MCPhotoListScreen::setFactory({});
            shared.setStagesFromArray({});
            shared.undoManager()->removeAllActions();
            shelltest::emptyLibrary();
        }
    } cleanup{shared};

    auto controller = std::make_unique<MCMainWindowController>(defaults);
    controller->window()->resize(1200, 760);
    controller->showWindow();
    const QString folder = shelltest::folderWithPhotos(3, QStringLiteral("editmeta"));
    controller->importItemsAtURLs({folder});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return made && !made->isLoading() && controller->topViewController() == made; }, 10000));
    controller->navigationController()->finishTransition();
    // Waits again after the push has been finished, before the item count is checked.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !made->isLoading(); }, 10000));
    ASSERT_EQ(made->allItems().size(), 3);

    // The command is offered once photos are selected; two of the three are.
    QAction *command = controller->commandAction(MCPhotoListCommand::EditMetadataForSelectedItems);
    controller->validateMenuItems();
    // Nothing is selected yet, so validation leaves the command off.
    EXPECT_FALSE(command->isEnabled());
    made->browserViewController()->browserView()->setSelectionIndexes(MCIndexSet{0, 2}, false);
    controller->validateMenuItems();
    ASSERT_TRUE(command->isEnabled());

    // In the sheet: three actions from the add menu, keywords typed, the third star clicked,
    // the next day picked in the calendar by the keyboard; Start.
    QDate pickedDay;
    bool drove = false;
    // trigger() below returns only after this has run, with drove checked right after. The
    // zero-delay timer therefore fires inside the event loop that runs while the sheet is up. An
    // ASSERT here returns only from this lambda, leaving drove false.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(testsupport::processEventsUntil([] { return shownEditMetadataDialog() != nullptr; }));
        QDialog *dialog = shownEditMetadataDialog();
        auto *menu = dialog->findChild<QMenu *>(QStringLiteral("addStageMenu"));
        ASSERT_TRUE(menu);
        // Triggers every add-menu entry whose data is 0, 2 or 6.
        for (QAction *entry : menu->actions())
            if (QList<qint64>{0, 2, 6}.contains(entry->data().toLongLong()))
                entry->trigger();
        QApplication::processEvents();
        QLineEdit *keywords = nullptr;
        // Finds the keywords field by its accessible name. If there are several, the last match
        // wins.
        for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
            if (field->accessibleName() == QStringLiteral("Keywords"))
                keywords = field;
        ASSERT_TRUE(keywords);
        keywords->setFocus();
        keywords->selectAll(); // in place of the stage's own default
        QTest::keyClicks(keywords, QStringLiteral("Iceland, hiking"));
        // Return commits the typed text to the stage.
        QTest::keyClick(keywords, Qt::Key_Return);

        auto *stars = dialog->findChild<MCRatingMatrix *>(QStringLiteral("ratingMatrix"));
        ASSERT_TRUE(stars);
        // Cell 2 is the third star, which is read back below as Rating 3.
        QTest::mouseClick(stars, Qt::LeftButton, Qt::NoModifier, stars->cellFrame(2).center().toPoint());

        auto *button = dialog->findChild<QAbstractButton *>(QStringLiteral("pickerButton"));
        auto *picker = dialog->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
        ASSERT_TRUE(button && picker);
        button->setFocus();
        // Space on the picker button opens the calendar. Right then moves one day on from the date
        // shown, and Return takes it. The value is checked below against tomorrow.
        QTest::keyClick(button, Qt::Key_Space);
        QWidget *days = picker->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_TRUE(days);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        pickedDay = picker->selectedDate();

        // Clicks every visible button titled Start, which ends the sheet and starts the run.
        for (QAbstractButton *start : dialog->findChildren<QAbstractButton *>())
            if (start->text() == QStringLiteral("Start") && start->isVisible())
                start->click();
        drove = true;
    });
    QList<MCAlertRequest> alerts;
    // The responder is in place before the trigger so that the alert ending the run is caught.
    MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
        alerts << request;
        return MCAlertAnswer{};
    });
    command->trigger();
    ASSERT_TRUE(drove);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !alerts.isEmpty(); }, 30000));
    ASSERT_TRUE(pickedDay.isValid());
    EXPECT_EQ(pickedDay, QDate::currentDate().addDays(1));

    const MCFileList files = made->allItems();
    int edited = 0;
    for (const auto &file : files) {
        SCOPED_TRACE(file->filePath().toStdString());
        const QJsonObject tags = readBack(file->filePath());
        // Only edited files carry a rating. The one without is the unselected photo, which must
        // have no keywords either.
        if (!tags.contains(QStringLiteral("Rating"))) {
            EXPECT_TRUE(tags.value(QStringLiteral("Keywords")).isUndefined()); // the photo not selected
            continue;
        }
        ++edited;
        EXPECT_EQ(tags.value(QStringLiteral("Rating")).toInt(), 3);
        EXPECT_EQ(strings(tags.value(QStringLiteral("Keywords"))),
                  (QStringList{QStringLiteral("Iceland"), QStringLiteral("hiking")}));
        // EXIF dates start yyyy:MM:dd, so only the day part is compared with the picked date.
        EXPECT_TRUE(tags.value(QStringLiteral("DateTimeOriginal"))
                        .toString()
                        .startsWith(pickedDay.toString(QStringLiteral("yyyy:MM:dd"))))
            << tags.value(QStringLiteral("DateTimeOriginal")).toString().toStdString();
    }
    EXPECT_EQ(edited, 2);
    EXPECT_EQ(alerts.first().messageText, QStringLiteral("2 photos were edited."));
    // The window is destroyed here, before cleanup resets the globals.
    controller.reset();
}

// Phones' motion photos through the sheet: Rebuild Metadata keeps a Google and a Samsung JPEG's
// clip after the picture; Remove Private Tags takes a Pixel's HDR+ maker note and keeps the
// motion photo's properties, its container directory and the clip.
TEST(EditMetadataCommand, MotionPhotosKeepTheirClipsThroughTheSheet)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    quillon::installLibraryServices();
    MCRegisterStagePanels();
    MCUserDefaults defaults(testsupport::makeTemporaryFolder(QStringLiteral("motiondefaults")) +
                            QStringLiteral("/Preferences.plist"));
    defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
    for (const auto &type : MCResourceManager::availableFileTypes())
        type->setIsAvailable(true);
    shelltest::emptyLibrary();
    MCMetadataConverter &shared = MCMetadataConverter::defaultConverter();
    shared.setStagesFromArray({});
    MCEditMetadataOptionsDialog::install();
    MCPhotoListViewController *made = nullptr;
    MCPhotoListScreen::setFactory([&](MCMainWindowController *owner) {
        auto screen = std::make_shared<MCPhotoListViewController>(owner, &defaults);
        made = screen.get();
        return screen;
    });
    struct Cleanup {
        MCMetadataConverter &shared;
        ~Cleanup()
        {
            MCEditMetadataDialog::setFactory(nullptr);
            MCPhotoListScreen::setFactory({});
            shared.setStagesFromArray({});
            shared.undoManager()->removeAllActions();
            shelltest::emptyLibrary();
        }
    } cleanup{shared};

    // IMG_1000 a Pixel's motion photo with its HDR+ note in extended XMP, IMG_1001 a Samsung's
    // JPEG motion photo.
    const QString folder = shelltest::folderWithPhotos(2, QStringLiteral("motionphotos"));
    const QString google = QDir(folder).filePath(QStringLiteral("IMG_1000.jpg"));
    const QString samsung = QDir(folder).filePath(QStringLiteral("IMG_1001.jpg"));
    // The same clip is appended to both photos, so each file's end can be compared byte for byte
    // after the edits.
    const QByteArray clip = testsupport::mp4Clip(30000);
    // A long maker note, 72000 bytes, made by repeating one text 3000 times.
    const QByteArray note = QByteArray("SERSUAPvZDVtXnAeLOrjTFc6").repeated(3000);
    // Reads the whole file, reshapes the bytes and writes them back over it. Returns false when
    // either open fails or the write comes up short.
    auto rewrite = [](const QString &path, const std::function<QByteArray(const QByteArray &)> &shape) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = shape(file.readAll());
        file.close();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(rewrite(google, [&](const QByteArray &jpeg) {
        return testsupport::googleMotionPhoto(jpeg, clip, "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/'",
                                              "<GCamera:HdrPlusMakernote>" + note + "</GCamera:HdrPlusMakernote>");
    }));
    ASSERT_TRUE(rewrite(samsung, [&](const QByteArray &jpeg) { return testsupport::samsungMotionPhoto(jpeg, clip); }));
    auto endsWithClip = [&](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().endsWith(clip);
    };
    // The last size bytes of the file, or an empty array when it cannot be opened.
    auto tail = [](const QString &path, qsizetype size) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().right(size) : QByteArray();
    };
    // Before any edit, this keeps the Samsung file's clip together with the 200 bytes in front of
    // it. The check later shows that this exact tail survives.
    const QByteArray samsungTrailer = tail(samsung, clip.size() + 200);

    auto controller = std::make_unique<MCMainWindowController>(defaults);
    controller->window()->resize(1200, 760);
    controller->showWindow();
    controller->importItemsAtURLs({folder});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return made && !made->isLoading() && controller->topViewController() == made; }, 10000));
    controller->navigationController()->finishTransition();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !made->isLoading(); }, 10000));
    ASSERT_EQ(made->allItems().size(), 2);
    QAction *command = controller->commandAction(MCPhotoListCommand::EditMetadataForSelectedItems);

    // The sheet with one action from the add menu, started on the photos selected; the alert
    // that ends the run.
    auto runSheet = [&](const MCIndexSet &selection, qint64 stage) {
        made->browserViewController()->browserView()->setSelectionIndexes(selection, false);
        controller->validateMenuItems();
        // drove is captured by reference. The timer fires during command->trigger(), while this
        // frame is still alive.
        bool drove = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(testsupport::processEventsUntil([] { return shownEditMetadataDialog() != nullptr; }));
            QDialog *dialog = shownEditMetadataDialog();
            auto *menu = dialog->findChild<QMenu *>(QStringLiteral("addStageMenu"));
            ASSERT_TRUE(menu);
            for (QAction *entry : menu->actions())
                if (entry->data().toLongLong() == stage)
                    entry->trigger();
            QApplication::processEvents();
            for (QAbstractButton *start : dialog->findChildren<QAbstractButton *>())
                if (start->text() == QStringLiteral("Start") && start->isVisible())
                    start->click();
            drove = true;
        });
        QList<MCAlertRequest> alerts;
        MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
            alerts << request;
            return MCAlertAnswer{};
        });
        command->trigger();
        EXPECT_TRUE(drove);
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return !alerts.isEmpty(); }, 60000));
        return alerts.isEmpty() ? QString() : alerts.first().messageText;
    };

    // Runs stage 1000 on both photos. Both clips, the Samsung trailer and the Google presentation
    // time must come through unchanged.
    EXPECT_EQ(runSheet(MCIndexSet{0, 1}, 1000), QStringLiteral("2 photos were edited."));
    EXPECT_TRUE(endsWithClip(google));
    EXPECT_EQ(tail(samsung, samsungTrailer.size()), samsungTrailer);
    EXPECT_EQ(presentationTime(google), "968644");

    // The Google photo's row is looked up by path rather than assumed, and the stage 1 run goes to
    // that photo alone.
    const MCFileList items = made->allItems();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i)->filePath() == google) {
            EXPECT_EQ(runSheet(MCIndexSet{i}, 1), QStringLiteral("1 photo was edited."));
        }
    }
    QFile edited(google);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    // The first 48 bytes are the note's repeated text twice over; they are gone, while the clip
    // and the presentation time remain.
    EXPECT_FALSE(edited.readAll().contains(note.left(48)));
    EXPECT_TRUE(endsWithClip(google));
    EXPECT_EQ(presentationTime(google), "968644");
    controller.reset();
}

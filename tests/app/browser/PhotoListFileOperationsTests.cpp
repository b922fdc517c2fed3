#include "app/browser/MCPhotoListFileOperations.h"

#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFileContainer.h"
#include "app/library/MCLibraryServices.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/shell/MCFileOperationProgressWindowController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCDesktopBus.h"
#include "platform/desktop/MCUserNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Answers every desktop call and keeps it.
class RecordingBus : public MCDesktopBus
{
public:
    bool isConnected() override { return true; }
    void call(const MCDesktopBusCall &call, ReplyHandler reply) override
    {
        calls << call;
        if (reply)
            reply(MCDesktopBusReply{true, {}, {}, {}});
    }
    QList<MCDesktopBusCall> calls;
};

// The photo list screen as the commands see it.
class Screen : public MCPhotoListFileOperationsHost
{
public:
    QWidget *hostWindow() override { return &window; }
    MCFileList selectedItems() override { return selected; }
    void removeFiles(const MCFileList &files) override { removed += files; }
    void importItemsAtURLs(const QStringList &paths) override { imported += paths; }
    void noteItemsWereUpdated(const MCFileList &files) override { updated += files; }
    MCFileList itemsAtPaths(const QStringList &paths) override
    {
        MCFileList files;
        for (const QString &path : paths)
            for (const auto &file : listed)
                if (file->filePath() == path)
                    files << file;
        return files;
    }
    void reloadInfoPanel() override { ++infoReloads; }
    bool skipsActions() const override { return skips; }

    QWidget window;
    MCFileList selected, removed, updated, listed;
    QStringList imported;
    int infoReloads = 0;
    bool skips = false;
};

QVariantMap gpsOnClipboard(const QVariant &latitude, const QVariant &longitude)
{
    QVariantMap location;
    if (latitude.isValid())
        location.insert("Latitude", latitude);
    if (longitude.isValid())
        location.insert("Longitude", longitude);
    auto *data = new QMimeData;
    data->setData(kMCGPSPasteboardType, platform::dataFromPropertyList(location));
    QGuiApplication::clipboard()->setMimeData(data);
    return location;
}

class PhotoListFileOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quillon::installLibraryServices(); // the photos' properties are read as in the application
        MCRegisteredDefaults::registerDefaults(defaults);
        MCWorkspace::setSharedWorkspace(&workspace);
        MCUserNotificationCenter::setDefaultUserNotificationCenter(&notifications);
    }
    void TearDown() override
    {
        MCWorkspace::setSharedWorkspace(nullptr);
        MCUserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
    }

    // Photos on disk, as list entries; a missing one when its name starts with "missing".
    MCFileList photos(const QStringList &names, const QString &folder = testsupport::makeTemporaryFolder("src"))
    {
        MCFileList files;
        for (const QString &name : names) {
            const QString path = folder + "/" + name;
            if (!name.startsWith("missing")) {
                QImage image(32, 24, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                EXPECT_TRUE(image.save(path, "JPEG"));
            }
            auto file = MCFileContainer::newFileWithURL(path);
            file->reloadFileInfo();
            files.append(file);
        }
        return files;
    }
    // Runs a command with the folder panel answering `folder` and every alert answered by
    // `answer` (or the first button), until `done` holds.
    void run(const std::function<void()> &command, const QString &folder, const std::function<bool()> &done,
             std::function<MCAlertAnswer(const MCAlertRequest &)> answer = {})
    {
        MCScopedOpenPanelResponder panel([&](const MCOpenPanelRequest &request) {
            // Moving and renaming first ask for access to the photos' folders: granted.
            if (request.accessoryView)
                return MCOpenPanelAnswer{true, {request.directory}};
            panels << request;
            return MCOpenPanelAnswer{!folder.isNull(), folder.isNull() ? QStringList() : QStringList{folder}};
        });
        MCScopedAlertResponder alerts([&](const MCAlertRequest &request) {
            this->alerts << request;
            return answer ? answer(request) : MCAlertAnswer{};
        });
        command();
        EXPECT_TRUE(testsupport::processEventsUntil(done, 20000));
    }
    QStringList messages() const
    {
        QStringList list;
        for (const MCAlertRequest &alert : alerts)
            list << alert.messageText;
        return list;
    }

    MCUserDefaults defaults{QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist")};
    RecordingBus bus;
    MCWorkspace workspace{&bus};
    MCUserNotificationCenter notifications{&bus};
    Screen screen;
    MCPhotoListFileOperations operations{screen, &defaults};
    QList<MCOpenPanelRequest> panels;
    QList<MCAlertRequest> alerts;
};

} // namespace

TEST(PastedGPSLocation, OnlyWholeFiniteLocationsOnTheGlobe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        QVariant latitude, longitude;
        bool valid;
    } cases[] = {
        {48.8584, 2.2945, true},
        {-90.0, 180.0, true},
        {qint64(10), qint64(-20), true},
        {48.8584, QVariant(), false},
        {QVariant(), 2.2945, false},
        {90.5, 0.0, false},
        {0.0, -180.5, false},
        {nan, 0.0, false},
        {std::numeric_limits<double>::infinity(), 0.0, false},
        {QStringLiteral("48.8"), 2.0, false},
        {true, 2.0, false},
    };
    for (const auto &c : cases) {
        gpsOnClipboard(c.latitude, c.longitude);
        const auto location = MCPastedGPSLocation();
        EXPECT_EQ(location.has_value(), c.valid) << c.latitude.toString().toStdString() << ", "
                                                 << c.longitude.toString().toStdString();
        if (location && c.valid) {
            EXPECT_DOUBLE_EQ(location->y(), c.latitude.toDouble());
            EXPECT_DOUBLE_EQ(location->x(), c.longitude.toDouble());
        }
    }
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(MCPastedGPSLocation());
    MCCopyGPSLocationToPasteboard(-33.8568, 151.2153);
    ASSERT_TRUE(MCPastedGPSLocation());
    EXPECT_DOUBLE_EQ(MCPastedGPSLocation()->y(), -33.8568);
}

TEST_F(PhotoListFileOperations, CopyReportsTheFolderRevealsItAndRemembersDontShowAgain)
{
    const QString out = testsupport::makeTemporaryFolder("dest") + "/Out";
    ASSERT_TRUE(QDir().mkpath(out));
    screen.selected = photos({"a.jpg", "b.jpg", "c.jpg"});
    bool progressShownUnderMessage = true;
    run([&] { operations.copySelectedItemsToFolder(); }, out, [&] { return !alerts.isEmpty(); },
        [&](const MCAlertRequest &) {
            progressShownUnderMessage = operations.fileOperationProgressController()->isShown();
            return MCAlertAnswer{MCAlertSecondButtonReturn, false};
        });

    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].title, "Copy Photos to Folder");
    EXPECT_EQ(panels[0].message, "Choose a folder where the photos will be copied to.");
    EXPECT_EQ(panels[0].prompt, "Choose");
    EXPECT_TRUE(panels[0].canChooseDirectories);
    EXPECT_FALSE(panels[0].canChooseFiles);
    EXPECT_EQ(messages(), QStringList{"3 photos were copied to the “Out” folder."});
    EXPECT_EQ(alerts[0].buttonTitles, (QStringList{"OK", "Show in File Manager"}));
    EXPECT_EQ(alerts[0].informativeText, "Press the “Show in File Manager” button to select this folder in the file manager.");
    EXPECT_EQ(alerts[0].alertStyle, MCAlertStyleInformational);
    EXPECT_FALSE(progressShownUnderMessage) << "the progress sheet closed before the message";
    EXPECT_TRUE(alerts[0].showsSuppressionButton);
    EXPECT_EQ(alerts[0].suppressionButtonTitle, "Don't show again");
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(screen.removed.isEmpty()); // copies are not listed; the sources stay
    // "Show in File Manager" shows the folder itself.
    ASSERT_FALSE(bus.calls.isEmpty());
    EXPECT_TRUE(bus.calls.last().arguments.value(0).toStringList().join("").contains("Out"));
    EXPECT_TRUE(defaults.boolForKey(kMCShowMessageAfterCopyOrMoveKey)); // box unchecked: YES
    // The next panel opens in the folder this one chose.
    EXPECT_EQ(defaults.stringForKey(kMCLastFolderExportedKey), QFileInfo(out).absoluteFilePath());

    // One photo, the box checked this time: no message the next time.
    alerts.clear();
    screen.selected = photos({"d.jpg"});
    run([&] { operations.copySelectedItemsToFolder(); }, out, [&] { return !alerts.isEmpty(); },
        [](const MCAlertRequest &) { return MCAlertAnswer{MCAlertFirstButtonReturn, true}; });
    EXPECT_EQ(messages(), QStringList{"1 photo was copied to the “Out” folder."});
    EXPECT_EQ(panels.last().directory, QFileInfo(out).absoluteFilePath());
    EXPECT_FALSE(defaults.boolForKey(kMCShowMessageAfterCopyOrMoveKey));
}

TEST_F(PhotoListFileOperations, NothingCopiedAndAnInaccessibleFolder)
{
    const QString out = testsupport::makeTemporaryFolder("dest");
    // Both photos vanished after they were listed: the operation asks about each (Skip, the
    // first answer), then the result counts none.
    screen.selected = photos({"missing1.jpg", "missing2.jpg"});
    const auto result = [&] { return alerts.isEmpty() ? MCAlertRequest() : alerts.last(); };
    run([&] { operations.copySelectedItemsToFolder(); }, out, [&] { return result().messageText.startsWith("No photos"); });
    EXPECT_GE(alerts.size(), 2);
    EXPECT_EQ(result().messageText, "No photos were copied.");
    EXPECT_EQ(result().buttonTitles, QStringList{"OK"});
    EXPECT_EQ(result().informativeText, "2 photos were skipped.");

    alerts.clear();
    run([&] { operations.copySelectedItemsToFolder(); }, out + "/gone", [&] { return !alerts.isEmpty(); });
    EXPECT_EQ(messages(), QStringList{"The selected folder couldn't be accessed."});
    EXPECT_EQ(alerts[0].alertStyle, MCAlertStyleCritical);

    // Cancelling the panel does nothing at all.
    alerts.clear();
    run([&] { operations.moveSelectedItemsToFolder(); }, QString(), [] { return true; });
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(PhotoListFileOperations, MovedPhotosLeaveTheList)
{
    const QString out = testsupport::makeTemporaryFolder("dest") + "/Moved";
    ASSERT_TRUE(QDir().mkpath(out));
    const MCFileList all = photos({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    screen.selected = {all[1], all[3]};
    run([&] { operations.moveSelectedItemsToFolder(); }, out, [&] { return !alerts.isEmpty(); });
    EXPECT_EQ(panels[0].title, "Move Photos to Folder");
    EXPECT_EQ(panels[0].message, "Choose a folder where the photos will be moved to.");
    EXPECT_EQ(messages(), QStringList{"2 photos were moved to the “Moved” folder."});
    EXPECT_EQ(screen.removed, (MCFileList{all[1], all[3]}));
    EXPECT_TRUE(QFile::exists(out + "/2.jpg"));
    EXPECT_FALSE(QFile::exists(all[1]->filePath()) && QFileInfo(all[1]->filePath()).dir() != QDir(out));
}

TEST_F(PhotoListFileOperations, PhotosAlreadyInTheChosenFolderAreLeftAndNotCountedAsCopiedOrMoved)
{
    const QString press = " Press the “Show in File Manager” button to select this folder in the file manager.";
    const struct
    {
        bool move;
        bool withPhotoFromElsewhere; // a second photo, from another folder
        QString message, informative;
    } cases[] = {
        {false, false, "No photos were copied.", "1 photo is already in the “Album” folder and was left as it was."},
        {true, false, "No photos were moved.", "1 photo is already in the “Album” folder and was left as it was."},
        {false, true, "1 photo was copied to the “Album” folder.",
         "1 photo is already in the “Album” folder and was left as it was." + press},
        {true, true, "1 photo was moved to the “Album” folder.",
         "1 photo is already in the “Album” folder and was left as it was." + press},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString album = testsupport::makeTemporaryFolder("own") + "/Album";
        ASSERT_TRUE(QDir().mkpath(album));
        const MCFileList own = photos({"own.jpg"}, album);
        const MCFileList elsewhere = c.withPhotoFromElsewhere ? photos({"other.jpg"}) : MCFileList();
        screen.selected = own + elsewhere;
        screen.removed.clear();
        alerts.clear();
        run([&] { c.move ? operations.moveSelectedItemsToFolder() : operations.copySelectedItemsToFolder(); }, album,
            [&] { return !alerts.isEmpty(); });

        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].messageText, c.message);
        EXPECT_EQ(alerts[0].informativeText, c.informative);
        EXPECT_EQ(alerts[0].buttonTitles.size(), c.withPhotoFromElsewhere ? 2 : 1);
        EXPECT_EQ(alerts[0].alertStyle, MCAlertStyleInformational);
        // No copy under another name: the folder holds the photo and what came from elsewhere.
        EXPECT_EQ(QDir(album).entryList(QDir::Files, QDir::Name),
                  c.withPhotoFromElsewhere ? QStringList({"other.jpg", "own.jpg"}) : QStringList{"own.jpg"});
        // The photo left in place stays on the list; only one moved away leaves it.
        EXPECT_EQ(screen.removed, c.move ? elsewhere : MCFileList());
    }
}

TEST_F(PhotoListFileOperations, RenamedPhotosComeBackThroughImport)
{
    MCBatchRenamer::defaultBatchRenamer().saveRenameSettingsForCopying(MCBatchRenameSettings(
        {QVariant(QStringLiteral("trip_")), MCBatchRenameToken(MCBatchRenameTokenKindIndex, {{kMCRenameStartIndexKey, 1},
                                                                                            {kMCRenameNumberOfDigitsKey, 2}})}));
    const MCFileList four = photos({"w.jpg", "x.jpg", "y.jpg", "z.jpg"});
    screen.selected = four;
    run([&] { operations.renameSelectedItems(); }, QString(), [&] { return alerts.size() >= 2; });
    // The names are confirmed first, then the result is reported.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].messageText, "Rename Settings");
    EXPECT_TRUE(alerts[0].informativeText.contains("w.jpg → trip_01.jpg"));
    EXPECT_EQ(alerts[1].messageText, "4 photos were renamed.");
    EXPECT_EQ(alerts[1].informativeText, "The renamed photos are in the photo list.");
    EXPECT_EQ(alerts[1].alertStyle, MCAlertStyleInformational);
    EXPECT_EQ(screen.removed, four);
    QStringList names;
    for (const QString &path : screen.imported)
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, (QStringList{"trip_01.jpg", "trip_02.jpg", "trip_03.jpg", "trip_04.jpg"}));

    // Cancelling the names renames nothing.
    alerts.clear();
    screen.removed.clear();
    run([&] { operations.renameSelectedItems(); }, QString(), [&] { return !alerts.isEmpty(); },
        [](const MCAlertRequest &) { return MCAlertAnswer{MCAlertSecondButtonReturn, false}; });
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(screen.removed.isEmpty());
}

TEST_F(PhotoListFileOperations, PastedLocationReplacesGPSAndNotifiesWithoutAMessage)
{
    screen.selected = photos({"gps1.jpg", "gps2.jpg"});
    // No location on the clipboard: nothing is asked.
    QGuiApplication::clipboard()->clear();
    run([&] { operations.pasteGPSLocation(); }, QString(), [] { return true; });
    EXPECT_TRUE(alerts.isEmpty());

    MCCopyGPSLocationToPasteboard(-33.8568, 151.2153);
    run([&] { operations.pasteGPSLocation(); }, QString(), [&] { return screen.infoReloads > 0; });
    ASSERT_EQ(alerts.size(), 1); // only the confirmation: "ShowMessageAfterGPSEditing" reads NO
    EXPECT_EQ(alerts[0].messageText, "Are you sure you want to change GPS location for the selected photos?");
    EXPECT_EQ(alerts[0].buttonTitles, (QStringList{"Change", "Cancel"}));
    EXPECT_EQ(screen.updated, screen.selected);
    for (const auto &file : screen.selected) {
        EXPECT_NEAR(file->fileInfo().GPSLatitude().toDouble(), 33.8568, 1e-4) << file->fileName().toStdString();
        EXPECT_EQ(file->fileInfo().GPSLatitudeRef().toString(), "S");
    }
    ASSERT_FALSE(bus.calls.isEmpty());
    EXPECT_EQ(bus.calls.last().method, "Notify");
    EXPECT_TRUE(bus.calls.last().arguments.contains("GPS Editing complete"));
    EXPECT_TRUE(bus.calls.last().arguments.contains("Successfully edited 2 images"));
}

TEST_F(PhotoListFileOperations, DateCommandsAskFirstAndStayQuietWhileAnotherScreenIsOnTop)
{
    screen.selected = photos({"d1.jpg"});
    run([&] { operations.setCreationAndModificationDateFromCaptureDateForSelectedItems(); }, QString(),
        [&] { return !alerts.isEmpty(); },
        [](const MCAlertRequest &) { return MCAlertAnswer{MCAlertSecondButtonReturn, false}; });
    // This system sets no creation date: the question asks about what will be done.
    ASSERT_FALSE(MCPhotoListFileOperations::canSetCreationDates());
    EXPECT_EQ(messages(), QStringList{"Are you sure you want to change file modification dates for the selected photos?"});
    EXPECT_EQ(alerts[0].informativeText, "File modification date will be set to capture date. Creation dates cannot be "
                                         "set on this system, so they will be left as they are.");

    alerts.clear();
    screen.skips = true;
    run([&] { operations.setCreationAndModificationDateFromCaptureDateForSelectedItems(); }, QString(), [] { return true; });
    run([&] { operations.editMetadataForSelectedItems(); }, QString(), [] { return true; });
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(PhotoListFileOperations, WhereCreationDatesCannotBeSetModificationDatesAreAndThatIsSaidOnce)
{
    // This system sets no file creation date: the creation date alone is not offered, and both
    // dates set the modification dates with one message at the end, which counts the photo
    // without a capture date that was asked about and skipped.
    ASSERT_FALSE(MCPhotoListFileOperations::canSetCreationDates());
    const auto dated = [&](const QStringList &names) {
        MCFileList files = photos(names);
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (names.at(i).startsWith("undated"))
                continue;
            files[i]->fileInfo().reloadAllPropertiesFromImageInfo(
                {{kCGImagePropertyExifDictionary,
                  QVariantMap{{kCGImagePropertyExifDateTimeOriginal, QStringLiteral("2019:06:0%1 12:30:00").arg(i + 1)}}}});
            files[i]->reloadCaptureDate();
        }
        return files;
    };
    screen.selected = dated({"a.jpg"});
    run([&] { operations.setCreationDateFromCaptureDateForSelectedItems(); }, QString(), [] { return true; });
    EXPECT_TRUE(alerts.isEmpty());

    const QString note = "Creation dates cannot be set on this system, so they were left as they were.";
    const struct
    {
        const char *name;
        QStringList photos;
        QStringList messages;
        QString informative;
        MCAlertStyle style;
    } cases[] = {
        {"five photos", {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"},
         {"The modification dates of 5 photos were set to their capture dates."}, note, MCAlertStyleInformational},
        {"one without a capture date", {"q1.jpg", "undated.jpg", "q3.jpg"},
         {"File Creation Date of \"undated.jpg\" couldn't be set.",
          "The modification dates of 2 photos were set to their capture dates."},
         "1 photo was skipped. " + note, MCAlertStyleWarning},
        {"one photo", {"r1.jpg"}, {"The modification date of 1 photo was set to its capture date."}, note,
         MCAlertStyleInformational},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        screen.updated.clear();
        screen.selected = dated(c.photos);
        const QStringList expected =
            QStringList{"Are you sure you want to change file modification dates for the selected photos?"} + c.messages;
        run([&] { operations.setCreationAndModificationDateFromCaptureDateForSelectedItems(); }, QString(),
            [&] { return alerts.size() >= expected.size(); });
        testsupport::processEventsUntil([] { return false; }, 100); // nothing more is said
        EXPECT_EQ(messages(), expected);
        EXPECT_EQ(alerts.last().informativeText, c.informative);
        EXPECT_EQ(alerts.last().alertStyle, c.style);
        EXPECT_EQ(alerts.last().buttonTitles, QStringList{"OK"});
        EXPECT_EQ(screen.updated, screen.selected);
        for (const auto &file : screen.selected) {
            const QDateTime modified = QFileInfo(file->filePath()).lastModified();
            if (file->captureDate()) {
                EXPECT_EQ(modified, *file->captureDate()) << file->fileName().toStdString();
            } else {
                EXPECT_GT(modified.date().year(), 2020) << file->fileName().toStdString();
            }
        }
    }
}

TEST_F(PhotoListFileOperations, PhotosSkippedOrLeftByAStopAreCountedInTheMessage)
{
    // Photos that vanished after they were listed fail one by one; the answer to the first
    // alert of each run is scripted, every later one is the first button.
    struct Case
    {
        const char *name;
        std::function<void(MCPhotoListFileOperations &)> command;
        QStringList photos;
        QString answer; // to the first failure's alert
        bool applyToAll;
        QString message, informative;
        int moved; // photos that left the list
    } cases[] = {
        {"move, skipped for all", [](auto &o) { o.moveSelectedItemsToFolder(); },
         {"m1.jpg", "missing1.jpg", "m2.jpg", "missing2.jpg", "missing3.jpg"}, "Skip", true,
         "2 photos were moved to the “small” folder.",
         "3 photos were skipped. Press the “Show in File Manager” button to select this folder in the file manager.", 2},
        {"copy, stopped", [](auto &o) { o.copySelectedItemsToFolder(); }, {"c1.jpg", "missing.jpg", "c2.jpg"}, "Stop",
         false, "1 photo was copied to the “small” folder.",
         "The operation was stopped: 1 of 3 photos was copied. Press the “Show in File Manager” button to select "
         "this folder in the file manager.",
         0},
        {"copy, nothing left", [](auto &o) { o.copySelectedItemsToFolder(); }, {"missing4.jpg", "missing5.jpg"}, "Skip",
         true, "No photos were copied.", "2 photos were skipped.", 0},
    };
    const QString out = testsupport::makeTemporaryFolder("dest") + "/small";
    ASSERT_TRUE(QDir().mkpath(out));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        screen.removed.clear();
        screen.selected = photos(c.photos);
        bool first = true;
        run([&] { c.command(operations); }, out, [&] { return !alerts.isEmpty() && alerts.last().buttonTitles[0] == "OK"; },
            [&](const MCAlertRequest &request) {
                if (!request.buttonTitles.contains("Skip"))
                    return MCAlertAnswer{};
                const bool scripted = std::exchange(first, false);
                return MCAlertAnswer{scripted ? MCAlertFirstButtonReturn + int(request.buttonTitles.indexOf(c.answer))
                                              : MCAlertFirstButtonReturn,
                                     scripted && c.applyToAll};
            });
        EXPECT_EQ(alerts.last().messageText, c.message);
        EXPECT_EQ(alerts.last().informativeText, c.informative);
        EXPECT_EQ(alerts.last().alertStyle, MCAlertStyleWarning) << "photos were left undone";
        EXPECT_EQ(screen.removed.size(), c.moved);
    }
}

TEST_F(PhotoListFileOperations, AListedPhotoReplacedByACopyMoveOrRenameIsReadAgain)
{
    // A listed photo of the destination is replaced by the user's answer: its entry shows the
    // contents it now has (the size of the photo that replaced it), in the grid and the panel.
    MCBatchRenamer::defaultBatchRenamer().saveRenameSettingsForCopying(
        MCBatchRenameSettings({QVariant(QStringLiteral("taken"))}));
    const struct
    {
        const char *name;
        std::function<void(MCPhotoListFileOperations &)> command;
        QString replacedName;
    } cases[] = {
        {"copy", [](auto &o) { o.copySelectedItemsToFolder(); }, "a.jpg"},
        {"move", [](auto &o) { o.moveSelectedItemsToFolder(); }, "a.jpg"},
        {"rename", [](auto &o) { o.renameSelectedItems(); }, "taken.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testsupport::makeTemporaryFolder("replace");
        const QString out = testsupport::makeTemporaryFolder("replaced");
        screen.selected = photos({"a.jpg"}, folder); // 32 × 24
        const QString inOut = QString(c.name) == "rename" ? folder : out;
        QImage larger(64, 48, QImage::Format_RGB32);
        larger.fill(Qt::red);
        ASSERT_TRUE(larger.save(inOut + "/" + c.replacedName, "JPEG"));
        const auto existing = MCFileContainer::newFileWithURL(inOut + "/" + c.replacedName);
        existing->reloadFileInfo();
        existing->reloadMetadata();
        ASSERT_EQ(existing->fileInfo().width().toInt(), 64);
        screen.listed = {existing};
        screen.updated.clear();
        screen.infoReloads = 0;
        alerts.clear();
        run([&] { c.command(operations); }, out,
            [&] { return !alerts.isEmpty() && alerts.last().buttonTitles.first() == "OK"; },
            [](const MCAlertRequest &request) {
                const qsizetype replace = request.buttonTitles.indexOf("Replace");
                return MCAlertAnswer{MCAlertFirstButtonReturn + int(std::max<qsizetype>(replace, 0)), false};
            });
        EXPECT_EQ(existing->fileInfo().width().toInt(), 32);
        EXPECT_EQ(existing->fileSize(), QFileInfo(existing->filePath()).size());
        EXPECT_EQ(screen.updated, MCFileList{existing});
        EXPECT_GT(screen.infoReloads, 0);
    }
}

TEST_F(PhotoListFileOperations, RenameCountsTheSkippedPhoto)
{
    MCBatchRenamer::defaultBatchRenamer().saveRenameSettingsForCopying(MCBatchRenameSettings(
        {QVariant(QStringLiteral("day_")), MCBatchRenameToken(MCBatchRenameTokenKindIndex, {{kMCRenameStartIndexKey, 1},
                                                                                           {kMCRenameNumberOfDigitsKey, 1}})}));
    screen.selected = photos({"r1.jpg", "missing.jpg", "r2.jpg"});
    run([&] { operations.renameSelectedItems(); }, QString(),
        [&] { return !alerts.isEmpty() && alerts.last().buttonTitles == QStringList{"OK"}; });
    EXPECT_EQ(alerts.last().messageText, "2 photos were renamed.");
    EXPECT_EQ(alerts.last().informativeText, "1 photo was skipped. The renamed photos are in the photo list.");
    EXPECT_EQ(screen.imported.size(), 2);
}

TEST_F(PhotoListFileOperations, EditMetadataCountFollowsTheNumberAndFailedPhotosAreTold)
{
    if (QStandardPaths::findExecutable("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const MCFileList listed = photos({"e1.jpg", "e2.jpg", "e3.jpg", "missing.jpg"});
    auto stage = std::static_pointer_cast<MCEditMetadataSetRating>(
        MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataSetRating::StageID));
    stage->setRating(4);
    auto converter = std::make_shared<MCMetadataConverter>(&defaults);
    converter->addStage(stage);
    MCFileList chosen;
    operations.setEditMetadataDialogRunner(
        [&](const MCFileList &, QWidget *) { return std::make_optional(std::make_pair(chosen, converter)); });
    // Each run asks for a rating the photos do not have yet, but the last, where two of the
    // three already have it: those are left as they were and counted apart.
    const struct
    {
        MCFileList files;
        int rating;
        QString message, informative, subtitle;
        MCAlertStyle style;
    } cases[] = {
        {{listed[0]}, 1, "1 photo was edited.", "Metadata of the photo was successfully edited.",
         "Successfully edited 1 image", MCAlertStyleInformational},
        {{listed[0], listed[1], listed[2]}, 2, "3 photos were edited.", "Metadata of the photos was successfully edited.",
         "Successfully edited 3 images", MCAlertStyleInformational},
        {{listed[0], listed[3], listed[1]}, 3, "2 photos were edited.",
         "1 photo was skipped. The skipped photo was left as it was.",
         "Successfully edited 2 images\n1 photo was skipped.", MCAlertStyleWarning},
        {{listed[3]}, 4, "No photos were edited.", "1 photo was skipped. The skipped photo was left as it was.", "No images were edited\n1 photo was skipped.",
         MCAlertStyleWarning},
        {{listed[0], listed[1], listed[2]}, 3, "1 photo was edited.",
         "2 photos were left unchanged: nothing asked applied to them. Metadata of the photo was successfully edited.",
         "Successfully edited 1 image\n2 photos were left unchanged: nothing asked applied to them.",
         MCAlertStyleInformational},
        {{listed[0]}, 3, "No photos were edited.", "1 photo was left unchanged: nothing asked applied to it.",
         "No images were edited\n1 photo was left unchanged: nothing asked applied to it.", MCAlertStyleInformational},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        stage->setRating(c.rating);
        alerts.clear();
        bus.calls.clear();
        screen.selected = chosen = c.files;
        run([&] { operations.editMetadataForSelectedItems(); }, QString(),
            [&] { return !alerts.isEmpty() && alerts.last().buttonTitles == QStringList{"OK"}; });
        EXPECT_EQ(alerts.last().messageText, c.message);
        EXPECT_EQ(alerts.last().informativeText, c.informative);
        EXPECT_EQ(alerts.last().alertStyle, c.style);
        ASSERT_FALSE(bus.calls.isEmpty());
        EXPECT_TRUE(bus.calls.last().arguments.contains(c.subtitle)) << bus.calls.last().arguments.size();
    }
}

// What a rebuild kept of a photo as stored, and why, reaches the closing message on a line of
// the photo's own: a Canon's maker note kept for the data it points to, in a photo it rebuilt;
// and a photo it left as it was, since rewriting any of its metadata would change a value, is
// counted apart from the photos nothing asked applied to.
TEST_F(PhotoListFileOperations, EditMetadataTellsWhatARebuildKeptAsStored)
{
    if (QStandardPaths::findExecutable("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString folder = testsupport::makeTemporaryFolder("kept");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/camera-canon-decision-data.jpg"), folder + "/canon.jpg"));
    QFile::setPermissions(folder + "/canon.jpg", QFile::ReadOwner | QFile::WriteOwner);
    MCFileList chosen = photos({"rational.jpg"}, folder);
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-ExifIFD:FocalPlaneYResolution#=2592000/583",
                                             chosen.first()->filePath()}),
              0);
    auto canon = MCFileContainer::newFileWithURL(folder + "/canon.jpg");
    canon->reloadFileInfo();
    chosen.prepend(canon);
    auto converter = std::make_shared<MCMetadataConverter>(&defaults);
    converter->addStage(MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataRebuildMetadata::StageID));
    operations.setEditMetadataDialogRunner(
        [&](const MCFileList &, QWidget *) { return std::make_optional(std::make_pair(chosen, converter)); });
    screen.selected = chosen;
    run([&] { operations.editMetadataForSelectedItems(); }, QString(),
        [&] { return !alerts.isEmpty() && alerts.last().buttonTitles == QStringList{"OK"}; });
    EXPECT_EQ(alerts.last().messageText, "1 photo was edited.");
    const QStringList lines = alerts.last().informativeText.split('\n');
    ASSERT_EQ(lines.size(), 4) << alerts.last().informativeText.toStdString();
    EXPECT_EQ(lines[0], "1 photo was left as it was: rewriting its metadata would lose or change values it holds. "
                        "Metadata of the photo was successfully edited.");
    EXPECT_TRUE(lines[2].startsWith("“canon.jpg”: Rebuild Metadata kept MakerNotes") &&
                lines[2].contains("Composite:OriginalDecisionData"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("“rational.jpg”: Rebuild Metadata kept IFD0, ExifIFD as stored") &&
                lines[3].contains("ExifIFD:FocalPlaneYResolution"))
        << lines[3].toStdString();
}

// A raw photo keeps its camera make and model through a camera information removal: the
// closing message counts it apart.
TEST_F(PhotoListFileOperations, EditMetadataTellsTheRawPhotosThatKeptTheirMakeAndModel)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    if (QStandardPaths::findExecutable("exiftool").isEmpty() || convert.isEmpty())
        GTEST_SKIP() << "exiftool or ImageMagick is not installed";
    const QString folder = testsupport::makeTemporaryFolder("raw");
    const QString tiff = folder + "/raw.tif", raw = folder + "/raw.dng";
    ASSERT_EQ(QProcess::execute(convert, {"-size", "16x12", "xc:teal", tiff}), 0);
    ASSERT_TRUE(QFile::rename(tiff, raw));
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-DNGVersion=1 4 0 0", "-Make=CamCo",
                                             "-Model=Body 1", "-SerialNumber=4711", raw}),
              0);
    MCFileList chosen = photos({"k1.jpg"}, folder);
    // The JPEG has a camera of its own to lose, so both photos are edited.
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-Make=CamCo", chosen.first()->filePath()}), 0);
    chosen.first()->reloadFileInfo();
    auto rawFile = MCFileContainer::newFileWithURL(raw);
    rawFile->reloadFileInfo();
    chosen.append(rawFile);
    auto converter = std::make_shared<MCMetadataConverter>(&defaults);
    converter->addStage(MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataRemovePrivateTags::StageID));
    operations.setEditMetadataDialogRunner(
        [&](const MCFileList &, QWidget *) { return std::make_optional(std::make_pair(chosen, converter)); });
    screen.selected = chosen;
    run([&] { operations.editMetadataForSelectedItems(); }, QString(),
        [&] { return !alerts.isEmpty() && alerts.last().buttonTitles == QStringList{"OK"}; });
    EXPECT_EQ(alerts.last().messageText, "2 photos were edited.");
    EXPECT_EQ(alerts.last().informativeText, "Metadata of the photos was successfully edited. 1 raw photo kept its "
                                             "camera make and model, which raw developers need.");
}

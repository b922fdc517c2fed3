// From the photo list through the Convert screen into a folder and back: the whole road a
// photographer takes, with real photos, the real file manager and the real screen.
#include "app/browser/MCPhotoListViewController.h"
#include "app/dialogs/MCConvertOptionsScreen.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCLibraryServices.h"
#include "app/model/MCResourceManager.h"
#include "app/panels/MCStagePanels.h"
#include "app/shell/MCMainWindowController.h"
#include "app/stages/MCConvertScale.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/ui/MCNavigationController.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCDesktopBus.h"
#include "platform/desktop/MCUserNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QDir>
#include <QImageReader>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class SilentBus : public MCDesktopBus
{
public:
    bool isConnected() override { return true; }
    void call(const MCDesktopBusCall &, ReplyHandler reply) override
    {
        if (reply)
            reply(MCDesktopBusReply{true, {}, {}, {}});
    }
};

} // namespace

TEST(ConvertFromPhotoList, PhotosGoThroughTheScreenIntoAFolderAndTheListComesBack)
{
    quillon::installLibraryServices();
    MCRegisterStagePanels();
    SilentBus bus;
    MCWorkspace workspace(&bus);
    MCUserNotificationCenter notifications(&bus);
    MCWorkspace::setSharedWorkspace(&workspace);
    MCUserNotificationCenter::setDefaultUserNotificationCenter(&notifications);
    MCUserDefaults defaults(testsupport::makeTemporaryFolder("defaults") + "/Preferences.plist");
    defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
    for (const auto &type : MCResourceManager::availableFileTypes())
        type->setIsAvailable(true);
    shelltest::emptyLibrary();
    MCPhotoListViewController *list = nullptr;
    MCPhotoListScreen::setFactory([&](MCMainWindowController *owner) {
        auto screen = std::make_shared<MCPhotoListViewController>(owner, &defaults);
        list = screen.get();
        return screen;
    });
    MCBitmapConverter converter(&defaults);
    MCConvertOptionsViewController::setFactory([&](MCMainWindowController *main, const MCFileList &items) {
        return std::make_shared<MCConvertOptionsScreen>(main, items, converter);
    });
    {
        MCMainWindowController controller(defaults);
        controller.window()->resize(1200, 760);
        controller.showWindow();
        controller.importItemsAtURLs({shelltest::folderWithPhotos(3, "trip")});
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return list && !list->isLoading() && controller.topViewController() == list; }, 10000));
        controller.navigationController()->finishTransition();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return list->allItems().size() == 3; }, 10000));

        // Convert, from the photo list's command.
        controller.validateMenuItems();
        QAction *convert = controller.commandAction(MCPhotoListCommand::ShowConvertSettingsForAllItems);
        ASSERT_TRUE(convert);
        EXPECT_TRUE(convert->isEnabled());
        convert->trigger();
        controller.navigationController()->finishTransition();
        auto *screen = dynamic_cast<MCConvertOptionsScreen *>(controller.topViewController());
        ASSERT_TRUE(screen);
        EXPECT_EQ(controller.window()->windowTitle(), "Quillon - Convert (3 photos)");

        // PNG, half the size.
        screen->formatDidChange(
            screen->formatPopup()->findData(qint64(MCImageFormatPNG), MCConvertOptionsScreen::kTagRole));
        ASSERT_TRUE(screen->stageTable()->addStageWithID(5));
        auto scale = std::dynamic_pointer_cast<MCConvertScale>(converter.stageAtIndex(0));
        ASSERT_TRUE(scale);
        scale->setScaleMode(MCConvertScale::ByPercent);
        scale->setScaleInPercentage(50);

        const QString out = testsupport::makeTemporaryFolder("converted");
        QStringList messages;
        MCScopedOpenPanelResponder panel(
            [&](const MCOpenPanelRequest &) { return MCOpenPanelAnswer{true, {out}}; });
        MCScopedAlertResponder alerts([&](const MCAlertRequest &request) {
            messages << request.messageText;
            return MCAlertAnswer{};
        });
        screen->convertButton()->click();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !messages.isEmpty(); }, 30000));
        EXPECT_EQ(messages, QStringList{"3 photos were converted."});
        // "CompletionAction" 1: back to the photo list.
        controller.navigationController()->finishTransition();
        EXPECT_EQ(controller.topViewController(), list);
        const QStringList written = QDir(out).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 3);
        for (const QString &name : written) {
            EXPECT_TRUE(name.endsWith("." + converter.imageFileExtension()));
            QImageReader reader(QDir(out).filePath(name));
            EXPECT_EQ(reader.format(), "png");
            const QImage image = reader.read();
            EXPECT_EQ(image.size(), QSize(32, 24)) << name.toStdString();
        }
    }
    MCPhotoListScreen::setFactory({});
    MCConvertOptionsViewController::setFactory({});
    shelltest::emptyLibrary();
    MCWorkspace::setSharedWorkspace(nullptr);
    MCUserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
}

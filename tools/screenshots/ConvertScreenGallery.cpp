// The Convert screen over three generated photos, with several stages and their panels, and the
// message after a conversion.
#include "app/dialogs/MCConvertOptionsScreen.h"
#include "app/dialogs/MCPreviewViewController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCLibraryServices.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileInfo.h"
#include "app/model/MCFileContainer.h"
#include "app/model/MCResourceManager.h"
#include "halvard/imageio/MCUTType.h"
#include "app/panels/MCStagePanels.h"
#include "app/stages/MCConvertScale.h"
#include "app/uikit/MCTableView.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"
#include "tools/screenshots/ScreenshotImages.h"
#include "tools/screenshots/ScreenshotRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace {

// The screen with its own converter and photos, as the main window shows it.
class ConvertScreenGallery : public QWidget
{
public:
    // Member order matters here: m_folder is declared before m_defaults, so the temporary folder
    // exists when its Preferences.plist path is taken, and m_converter, declared after m_defaults,
    // is given the address of a defaults object that is already built.
    explicit ConvertScreenGallery(QSize size) : m_defaults(m_folder.filePath("Preferences.plist"))
    {
        quillon::installLibraryServices();
        // Stage panels are registered before the screen is built, so each stage added below can be
        // shown with its panel.
        MCRegisterStagePanels();
        // Each file type the resource manager lists is marked available before the screen reads
        // them.
        for (const auto &type : MCResourceManager::availableFileTypes())
            type->setIsAvailable(true);
        MCFileList files;
        const QStringList names{"Harbour_0412.jpg", "Harbour_0413.jpg", "Harbour_0419.jpg"};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = m_folder.filePath(names[i]);
            // The third photo (i == 2) is a 1200 by 800 night scene; the first two are landscapes
            // 1200 and 1400 pixels wide, so the list holds different sizes.
            const QImage photo =
                i == 2 ? screenshots::nightPhoto(1200, 800) : screenshots::landscapePhoto(1200 + 200 * i, 800);
            photo.save(path, "JPEG", 90);
            auto file = MCFileContainer::newFileWithURL(path);
            file->reloadFileInfo();
            // What the photo list reads on import.
            file->fileInfo().reloadAllPropertiesFromImageInfo(
                {{QStringLiteral("PixelWidth"), photo.width()}, {QStringLiteral("PixelHeight"), photo.height()}});
            files.append(file);
        }
        m_converter.setImageFormat(MCImageFormatJPEG);
        // The order of these IDs sets the stage order: index 0 is the stage made from ID 5, which
        // the static_pointer_cast below takes to be an MCConvertScale without checking.
        for (qint64 id : {qint64(5), qint64(39), qint64(14), qint64(13)})
            m_converter.addStage(MCConvertStage::convertStageWithID(id));
        // The fourth stage (ID 13) is shown collapsed, so the picture shows both open and closed
        // panels.
        m_converter.stageAtIndex(3)->setExpanded(false);
        auto scale = std::static_pointer_cast<MCConvertScale>(m_converter.stageAtIndex(0));
        scale->setScaleMode(MCConvertScale::LongerSide);
        scale->setScaleToEdge(1600);

        // The screen gets the photo list and the converter whose stages were set up above.
        m_screen = std::make_unique<MCConvertOptionsScreen>(nullptr, files, m_converter);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_screen->view());
        resize(size);
        show();
        // The screen is told it appeared only after the window is shown.
        m_screen->viewControllerDidAppear(false);
        // Selecting the first row starts the preview of Harbour_0412.jpg.
        m_screen->previewTableViewController()->previewTableView()->selectRow(0);
        // The preview loads the photo off the GUI thread.
        QElapsedTimer timer;
        timer.start();
        // The loop waits at most three seconds and ends early once loading has stopped and a
        // converted bitmap exists.
        while (timer.elapsed() < 3000 &&
               (m_screen->previewViewController()->isLoading() || !m_screen->previewViewController()->convertedBitmap())) {
            QApplication::processEvents();
            QThread::msleep(20);
        }
        // About 200 ms more of events lets the views repaint with the loaded preview.
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(20);
        }
    }
    // The screen is reset while its view is still a child of this widget, before QWidget's
    // destructor deletes the child widgets.
    ~ConvertScreenGallery() override { m_screen.reset(); }

private:
    QTemporaryDir m_folder;
    MCUserDefaults m_defaults;
    MCBitmapConverter m_converter{&m_defaults};
    std::unique_ptr<MCConvertOptionsScreen> m_screen;
};

// The message after converting, as the prompt layer shows it.
QWidget *completionAlert(qint64 count)
{
    // The message text depends on the count: the gallery asks for 3 files and for 0.
    const MCConvertCompletionMessage message = MCConvertCompletionMessageFor(count, QStringLiteral("Harbour"));
    MCAlertRequest request;
    request.messageText = message.messageText;
    request.informativeText = message.informativeText;
    request.buttonTitles = message.buttonTitles;
    request.showsSuppressionButton = true;
    request.suppressionButtonTitle = QStringLiteral("Don't show again");
    request.alertStyle = MCAlertStyleInformational;
    // The caller owns the alert widget that release() hands out.
    return MCPromptLayer::newAlert(request).release();
}

const ScreenshotRegistration registration({
    {"convert-screen", "several-panels", [] { return new ConvertScreenGallery(QSize(1280, 800)); }, QSize(1280, 800)},
    {"convert-screen", "completion-alert", [] { return completionAlert(3); }},
    {"convert-screen", "completion-alert-none", [] { return completionAlert(0); }},
});

} // namespace

#include "app/shell/MCOperationPrompts.h"

#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

const QString kMCLastFolderExportedKey = QStringLiteral("LastFolderExported");

namespace {
QString tr(const char *text) { return QCoreApplication::translate("MCOperationPrompts", text); }
} // namespace

std::optional<QString> MCOperationPrompts::chooseDestinationFolder(const QString &message, MCUserDefaults &defaults,
                                                                   QWidget *window)
{
    MCOpenPanelRequest request;
    request.message = message;
    request.prompt = tr("Choose");
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = false;
    const QString last = defaults.stringForKey(kMCLastFolderExportedKey);
    request.directory = !last.isEmpty() && QFileInfo(last).isDir()
                            ? last
                            : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const MCOpenPanelAnswer answer = MCPromptLayer::runOpenPanel(request, window);
    if (!answer.accepted)
        return std::nullopt;
    const QString folder = answer.paths.value(0);
    // The next panel opens where the user was looking.
    if (!folder.isEmpty())
        defaults.setObject(QFileInfo(folder).absolutePath(), kMCLastFolderExportedKey);
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable()) {
        MCAlertRequest alert;
        alert.messageText = tr("The selected folder couldn't be accessed.");
        alert.buttonTitles = {tr("OK")};
        alert.alertStyle = MCAlertStyleCritical;
        MCPromptLayer::runAlert(alert, window);
        return std::nullopt;
    }
    return folder;
}

int MCOperationPrompts::showOperationResult(const QString &key, const QString &message, const QString &informative,
                                            const QStringList &buttons, MCUserDefaults &defaults, QWidget *window)
{
    MCAlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    request.buttonTitles = buttons;
    request.showsSuppressionButton = true;
    request.suppressionButtonTitle = tr("Don't show again");
    // Work done as asked: the information icon, not a warning.
    request.alertStyle = MCAlertStyleInformational;
    const MCAlertAnswer answer = MCPromptLayer::runAlert(request, window);
    defaults.setBool(!answer.suppressionChecked, key);
    return answer.response;
}

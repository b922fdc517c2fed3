/*
 * Shared prompts for batch operations, all run through MCPromptLayer. chooseDestinationFolder asks
 * for one folder and remembers it in the caller's user defaults under kMCLastFolderExportedKey.
 * showOperationResult shows a result alert and writes its suppression box into a bool key.
 * outcomeText and textWithOutcome turn an MCFileOperationOutcome into sentences about what was not
 * done.
 */
#include "app/shell/MCOperationPrompts.h"

#include "app/library/MCFileOperation.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCWorkspace.h"

#include <QCoreApplication>
#include <QFileInfo>

// Read and written only through the defaults object the caller passes in. The folder stored here
// is where the next panel starts.
const QString kMCLastFolderExportedKey = QStringLiteral("LastFolderExported");

namespace {
// Routes every string through the "MCOperationPrompts" translation context, since these are free
// functions with no class tr of their own.
QString tr(const char *text) { return QCoreApplication::translate("MCOperationPrompts", text); }
} // namespace

std::optional<QString> MCOperationPrompts::chooseDestinationFolder(const QString &title, const QString &message,
                                                                   MCUserDefaults &defaults, QWidget *window)
{
    MCOpenPanelRequest request;
    request.title = title;
    request.message = message;
    request.prompt = tr("Choose");
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = false;
    const QString last = defaults.stringForKey(kMCLastFolderExportedKey);
    // An empty stored value, or a folder that is gone or no longer a directory, falls back to the
    // Pictures folder instead of opening the panel in a missing place.
    request.directory = !last.isEmpty() && QFileInfo(last).isDir() ? last : MCWorkspace::picturesFolder();
    const MCOpenPanelAnswer answer = MCPromptLayer::runOpenPanel(request, window);
    if (!answer.accepted)
        return std::nullopt;
    // value(0) gives an empty string instead of failing when an accepted answer carries no path.
    // The empty case then takes the alert below.
    const QString folder = answer.paths.value(0);
    // The next panel opens in the folder chosen (not the one holding it).
    if (!folder.isEmpty())
        defaults.setObject(QFileInfo(folder).absoluteFilePath(), kMCLastFolderExportedKey);
    // The folder is stored before this check, but the isDir test when the panel next opens keeps a
    // folder that is not a directory from being used. Readable and executable are both required to
    // list and enter it.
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
                                            const QStringList &buttons, MCUserDefaults &defaults, QWidget *window,
                                            bool complete)
{
    MCAlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    request.buttonTitles = buttons;
    request.showsSuppressionButton = true;
    request.suppressionButtonTitle = tr("Don't show again");
    // Work done as asked: the information icon; photos left undone: a warning.
    request.alertStyle = complete ? MCAlertStyleInformational : MCAlertStyleWarning;
    const MCAlertAnswer answer = MCPromptLayer::runAlert(request, window);
    // The key means "show this message", so it is the inverse of the box: checked writes false. It
    // is written on every answer, so leaving the box unchecked stores true.
    defaults.setBool(!answer.suppressionChecked, key);
    return answer.response;
}

QString MCOperationPrompts::outcomeText(const MCFileOperationOutcome &outcome, const QString &participle)
{
    QStringList sentences;
    // Example: stopped with total 5 and changed() 2 and participle "moved" gives "The operation
    // was stopped: 2 of 5 photos were moved." With total 1 the counts are left out.
    if (outcome.stopped) {
        // Photos left exactly as they were are not counted as done to them.
        if (outcome.total == 1)
            sentences << tr("The operation was stopped: the photo was not %1.").arg(participle);
        else if (outcome.changed() == 1)
            sentences << tr("The operation was stopped: 1 of %1 photos was %2.").arg(outcome.total).arg(participle);
        else
            sentences << tr("The operation was stopped: %1 of %2 photos were %3.")
                             .arg(outcome.changed())
                             .arg(outcome.total)
                             .arg(participle);
    }
    // The skipped and failed sentences are added independently of the stopped one. A count of 0
    // adds nothing, so a run that was not stopped and had none skipped or failed gives an empty
    // string.
    if (outcome.skipped == 1)
        sentences << tr("1 photo was skipped.");
    else if (outcome.skipped > 1)
        sentences << tr("%1 photos were skipped.").arg(outcome.skipped);
    if (outcome.failed == 1)
        sentences << tr("1 photo could not be %1.").arg(participle);
    else if (outcome.failed > 1)
        sentences << tr("%1 photos could not be %2.").arg(outcome.failed).arg(participle);
    return sentences.join(QLatin1Char(' '));
}

QString MCOperationPrompts::textWithOutcome(const MCFileOperationOutcome &outcome, const QString &participle,
                                            const QString &text)
{
    const QString undone = outcomeText(outcome, participle);
    // A space is added only when both parts have text, so no leading or trailing space appears.
    // Two empty parts give an empty string.
    if (undone.isEmpty() || text.isEmpty())
        return undone + text;
    return undone + QLatin1Char(' ') + text;
}

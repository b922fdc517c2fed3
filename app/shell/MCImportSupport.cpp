/*
 * Helpers for bringing photos in. Dropped URI lists become canonical local paths. The "Add Photos"
 * open-panel request starts in the last folder imported, or in the pictures folder when none is
 * stored. The folder of an accepted answer is saved under the same key for the next panel, and
 * choosePhotosToAdd runs the panel, saves that folder, then returns the chosen paths.
 */
#include "app/shell/MCImportSupport.h"

#include "halvard/imageio/MCUTType.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCWorkspace.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

// Written by rememberImportFolder and read by startFolderForOpenPanel.
const QString kMCLastFolderImportedKey = QStringLiteral("LastFolderImported");

namespace MCImportSupport {

QString filenamesPasteboardType()
{
    return QStringLiteral("text/uri-list");
}

QStringList pathsFromDrop(const QMimeData *data)
{
    QStringList paths;
    // Null data, or data without a URI list, gives an empty list.
    if (!data || !data->hasFormat(filenamesPasteboardType()))
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        // A link is imported as what it points to.
        const QString resolved = QFileInfo(path).canonicalFilePath();
        // canonicalFilePath is empty for a path that no longer exists, so such items are skipped.
        if (!resolved.isEmpty())
            paths.append(resolved);
    }
    return paths;
}

QString startFolderForOpenPanel()
{
    const QString last = MCUserDefaults::standardUserDefaults().stringForKey(kMCLastFolderImportedKey);
    // A stored folder that was removed, or is not a directory, falls back to the pictures folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return MCWorkspace::picturesFolder();
}

MCOpenPanelRequest addPhotosPanelRequest()
{
    MCOpenPanelRequest request;
    request.title = QObject::tr("Add Photos");
    request.prompt = QObject::tr("Add");
    request.directory = startFolderForOpenPanel();
    request.canChooseFiles = true;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = true;
    request.allowedFileTypes = MCUTType::allowedTypeIdentifiers().values();
    // Sorted so the panel gets a fixed order, whatever order the container yields.
    request.allowedFileTypes.sort();
    return request;
}

void rememberImportFolder(const MCOpenPanelAnswer &answer)
{
    if (!answer.accepted || answer.paths.isEmpty())
        return;
    // The folder the panel showed; an answer that does not tell (a scripted one) stands for
    // the folder holding its first item.
    const QString folder =
        answer.directory.isEmpty() ? QFileInfo(answer.paths.first()).absolutePath() : answer.directory;
    if (!folder.isEmpty())
        MCUserDefaults::standardUserDefaults().setObject(folder, kMCLastFolderImportedKey);
}

QStringList choosePhotosToAdd(QWidget *window)
{
    const MCOpenPanelAnswer answer = MCPromptLayer::runOpenPanel(addPhotosPanelRequest(), window);
    // A cancelled panel returns an empty list and leaves the stored folder as it was.
    if (!answer.accepted)
        return {};
    rememberImportFolder(answer);
    return answer.paths;
}

} // namespace MCImportSupport

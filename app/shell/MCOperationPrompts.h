#pragma once

// The questions and messages every batch operation asks and shows the same way: the folder
// the results go to, and the message after an operation with its "Don't show again" box.
// Both go through the prompt layer, so tests answer them by script.
#include <QString>
#include <QStringList>

#include <optional>

class MCUserDefaults;
class QWidget;

extern const QString kMCLastFolderExportedKey; // "LastFolderExported"

namespace MCOperationPrompts {

// Asks for an existing folder with `message` and the prompt "Choose". The panel opens in the
// folder stored under "LastFolderExported" when it still exists, else in the user's Pictures
// folder; on OK the folder the panel showed is stored there for next time. A folder that
// cannot be used gets the "The selected folder couldn't be accessed." alert. None when the
// user cancelled or the folder cannot be used.
std::optional<QString> chooseDestinationFolder(const QString &message, MCUserDefaults &defaults, QWidget *window);

// The informational message after an operation, with the "Don't show again" box unchecked;
// its state is written to `key` (checked turns the message off). Answers the button
// (MCAlertFirstButtonReturn …).
int showOperationResult(const QString &key, const QString &message, const QString &informative,
                        const QStringList &buttons, MCUserDefaults &defaults, QWidget *window);

} // namespace MCOperationPrompts

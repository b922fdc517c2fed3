#pragma once

// The questions and messages every batch operation asks and shows the same way: the folder
// the results go to, and the message after an operation with its "Don't show again" box.
// Both go through the prompt layer, so tests answer them by script.
#include <QString>
#include <QStringList>

#include <optional>

class MCUserDefaults;
class QWidget;
struct MCFileOperationOutcome;

extern const QString kMCLastFolderExportedKey; // "LastFolderExported"

namespace MCOperationPrompts {

// Asks for an existing folder in a panel titled `title` (what the folder is for), with
// `message` and the prompt "Choose". The panel opens in the
// folder stored under "LastFolderExported" when it still exists, else in the user's Pictures
// folder (the home folder while there is none); on OK the folder chosen is stored there for
// next time. A folder that cannot be used gets the "The selected folder couldn't be accessed."
// alert. None when the user cancelled or the folder cannot be used.
std::optional<QString> chooseDestinationFolder(const QString &title, const QString &message, MCUserDefaults &defaults,
                                               QWidget *window);

// The message after an operation, with the "Don't show again" box unchecked; its state is
// written to `key` (checked turns the message off). The information icon when the operation
// did everything (`complete`), else the warning icon. Answers the button
// (MCAlertFirstButtonReturn …).
int showOperationResult(const QString &key, const QString &message, const QString &informative,
                        const QStringList &buttons, MCUserDefaults &defaults, QWidget *window, bool complete = true);

// What an operation did not do, in sentences that follow its count ("… photos were moved."):
// that it was stopped and how many of how many photos were `participle` ("moved",
// "converted"), how many were skipped, how many could not be `participle`. Empty when every
// photo was done.
QString outcomeText(const MCFileOperationOutcome &outcome, const QString &participle);
// `text` after the outcome's sentences; either may be empty.
QString textWithOutcome(const MCFileOperationOutcome &outcome, const QString &participle, const QString &text);

} // namespace MCOperationPrompts

/*
 * Turns the list of photos that set-aside recovery put back into an informational alert and shows
 * it. showRestoredFiles takes the not-yet-reported list from the default file manager and, only
 * when that list is non-empty, runs the alert that alertForRestoredFiles builds over the given
 * window.
 */
#include "app/shell/MCSetAsideRecoveryAlert.h"

#include "app/library/MCFileManager.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString tr(const char *text) { return QCoreApplication::translate("MCSetAsideRecoveryAlert", text); }
} // namespace

MCAlertRequest MCSetAsideRecoveryAlert::alertForRestoredFiles(const QList<MCSetAsideJournal::Restored> &restored)
{
    MCAlertRequest alert;
    alert.messageText =
        restored.size() == 1
            ? tr("1 photo that was being renamed when Quillon X stopped was put back.")
            : tr("%1 photos that were being renamed when Quillon X stopped were put back.").arg(restored.size());
    // Each that took another name, up to a screenful.
    constexpr qsizetype kMaximumNamed = 10;
    QStringList renamed;
    qsizetype unnamed = 0;
    for (const MCSetAsideJournal::Restored &file : restored) {
        // Photos back under their own name need no line; only those given another name are listed.
        if (file.restoredPath == file.originalPath)
            continue;
        // From the eleventh renamed photo on, each is only counted, for the closing "more" line.
        if (renamed.size() == kMaximumNamed)
            ++unnamed;
        else
            renamed.append(tr("“%1” is now “%2”: its name had been taken.")
                               .arg(QFileInfo(file.originalPath).fileName(), QFileInfo(file.restoredPath).fileName()));
    }
    if (unnamed > 0)
        renamed.append(tr("%1 more took other names too.").arg(unnamed));
    // Empty only when no photo had to change name.
    alert.informativeText = renamed.isEmpty() ? tr("Every photo has its own name again.") : renamed.join(QLatin1Char('\n'));
    alert.buttonTitles = {tr("OK")};
    alert.alertStyle = MCAlertStyleInformational;
    return alert;
}

void MCSetAsideRecoveryAlert::showRestoredFiles(QWidget *window)
{
    const QList<MCSetAsideJournal::Restored> restored = MCFileManager::defaultManager().takeRecoveredSetAsideFiles();
    if (!restored.isEmpty())
        MCPromptLayer::runAlert(alertForRestoredFiles(restored), window);
}

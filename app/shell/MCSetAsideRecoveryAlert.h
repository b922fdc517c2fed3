#pragma once

// The message that photos a batch rename or move had set aside under "(moving)" names when
// the program stopped were put back (MCFileManager::recoverSetAsideFiles()): how many, and
// which of them took another name because theirs was taken meanwhile.
#include "app/library/MCSetAsideJournal.h"
#include "halvard/ui/MCPromptLayer.h"

class QWidget;

namespace MCSetAsideRecoveryAlert {

// The alert for these photos: "N photos that were being renamed when Quillon X stopped were
// put back.", with each photo that took another name (the first ten; the log has them all).
MCAlertRequest alertForRestoredFiles(const QList<MCSetAsideJournal::Restored> &restored);

// Shows that alert over `window` for the photos the file manager's recoveries put back and
// nobody was told of yet; nothing when there are none.
void showRestoredFiles(QWidget *window);

} // namespace MCSetAsideRecoveryAlert

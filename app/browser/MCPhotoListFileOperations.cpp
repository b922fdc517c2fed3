#include "app/browser/MCPhotoListFileOperations.h"
#include "app/shell/MCOperationPrompts.h"

#include "app/shell/MCOperationDialogs.h"
#include "app/library/MCBatchRenamer.h"
#include "app/library/MCFileManager.h"
#include "app/library/MCFileOperationKinds.h"
#include "app/library/MCFileSystemCalls.h"
#include "app/library/MCSandboxHelperQuillon.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/shell/MCFileOperationProgressWindowController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/shell/MCStatisticsManager.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCUserNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QStandardPaths>

#include <cmath>

const QString kMCShowMessageAfterGPSEditingKey = QStringLiteral("ShowMessageAfterGPSEditing");
const QString kMCGPSPasteboardType = QStringLiteral("MCGPSPasteboardType");

namespace {

const QString kLatitude = QStringLiteral("Latitude");
const QString kLongitude = QStringLiteral("Longitude");

// A coordinate from the clipboard's dictionary: a finite number within ±limit.
std::optional<double> coordinate(const QVariantMap &location, const QString &key, double limit)
{
    const QVariant value = location.value(key);
    if (!platform::isPropertyListNumber(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    const double degrees = value.toDouble();
    if (!std::isfinite(degrees) || std::abs(degrees) > limit)
        return std::nullopt;
    return degrees;
}

// Sentences of a closing text, joined by a space where both have words.
QString sentences(const QString &a, const QString &b)
{
    return a.isEmpty() || b.isEmpty() ? a + b : a + QLatin1Char(' ') + b;
}

// The processed files that the operation changed, in order: those it left exactly as they were
// (nothing asked applied to them, or doing it would have lost what they hold) are left out.
MCFileList changedFiles(const MCFileList &processed, const MCFileOperationOutcome &outcome)
{
    MCFileList changed;
    for (qsizetype i = 0; i < processed.size(); ++i)
        if (i >= outcome.itemOutcomes.size() || outcome.itemOutcomes.at(i) == MCItemOutcome::Done)
            changed.append(processed.at(i));
    return changed;
}

// What the edit kept of each photo as stored, and why, a line a photo ("“a.jpg”: …"); the first
// few, then how many more the log names.
QString notesText(const MCFileList &processed, const MCFileOperationOutcome &outcome)
{
    constexpr int kShown = 5;
    QStringList lines;
    qsizetype more = 0;
    for (qsizetype i = 0; i < processed.size() && i < outcome.itemNotes.size(); ++i) {
        if (outcome.itemNotes.at(i).isEmpty())
            continue;
        if (lines.size() < kShown)
            lines << MCPhotoListFileOperations::tr("“%1”: %2")
                         .arg(processed.at(i)->fileName(), outcome.itemNotes.at(i));
        else
            ++more;
    }
    if (more > 0)
        lines << (more == 1 ? MCPhotoListFileOperations::tr("1 more photo is named in the log.")
                            : MCPhotoListFileOperations::tr("%1 more photos are named in the log.")
                                  .arg(more));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

std::optional<QPointF> MCPastedGPSLocation()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(kMCGPSPasteboardType))
        return std::nullopt;
    const QVariantMap location = platform::propertyListFromData(data->data(kMCGPSPasteboardType)).toMap();
    const auto latitude = coordinate(location, kLatitude, 90);
    const auto longitude = coordinate(location, kLongitude, 180);
    if (!latitude || !longitude)
        return std::nullopt;
    return QPointF(*longitude, *latitude);
}

void MCCopyGPSLocationToPasteboard(const QVariantMap &location, const QString &text)
{
    auto *data = new QMimeData;
    if (!text.isEmpty())
        data->setText(text);
    data->setData(kMCGPSPasteboardType, platform::dataFromPropertyList(location));
    QGuiApplication::clipboard()->setMimeData(data);
}

void MCCopyGPSLocationToPasteboard(double latitude, double longitude)
{
    MCCopyGPSLocationToPasteboard(QVariantMap{{kLatitude, latitude}, {kLongitude, longitude}});
}

MCPhotoListFileOperations::MCPhotoListFileOperations(MCPhotoListFileOperationsHost &host, MCUserDefaults *defaults,
                                                     QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_defaults(defaults ? *defaults : MCUserDefaults::standardUserDefaults())
{
    m_renameDialog = [](const MCBatchRenameSettings &settings, const MCFileList &items,
                        QWidget *window) -> std::optional<RenameAnswer> {
        if (MCRenameDialog::isAvailable()) {
            std::unique_ptr<MCRenameDialog> dialog = MCRenameDialog::dialogWithRenameSettings(
                settings, items, tr("Rename Settings"), tr("Start"), true);
            if (!dialog || runSheetAndWait(*dialog, window) != 1000)
                return std::nullopt;
            return RenameAnswer{dialog->items(), dialog->convertedNames(), dialog->renameSettings()};
        }
        // Names are made from the photos' own information.
        for (const std::shared_ptr<MCFile> &file : items)
            file->loadMetadataIfNeeded();
        const std::optional<QStringList> names = MCBatchRenamer::defaultBatchRenamer().provideNamesForItems(items, settings);
        if (!names || names->isEmpty())
            return std::nullopt;
        // Until the rename dialog exists the user confirms the names the current settings give.
        QStringList preview;
        for (qsizetype i = 0; i < names->size() && i < 5; ++i)
            preview.append(QStringLiteral("%1 → %2").arg(items.at(i)->fileName(), names->at(i)));
        if (names->size() > 5)
            preview.append(QStringLiteral("…"));
        MCAlertRequest request;
        request.messageText = tr("Rename Settings");
        request.informativeText = preview.join(QLatin1Char('\n'));
        request.buttonTitles = {tr("Start"), tr("Cancel")};
        if (MCPromptLayer::runAlert(request, window).response != MCAlertFirstButtonReturn)
            return std::nullopt;
        return RenameAnswer{items, *names, settings};
    };
}

MCPhotoListFileOperations::~MCPhotoListFileOperations() = default;

int MCPhotoListFileOperations::runSheetAndWait(MCDialogController &dialog, QWidget *window)
{
    int code = 0;
    bool done = false;
    QEventLoop loop;
    dialog.beginSheetModalForWindow(window, [&](int result) {
        code = result;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return code;
}

MCFileOperationProgressWindowController *MCPhotoListFileOperations::fileOperationProgressController()
{
    if (!m_progressController) {
        m_progressController = std::make_unique<MCFileOperationProgressWindowController>();
        m_progressController->window();
    }
    return m_progressController.get();
}

std::shared_ptr<MCFileOperation> MCPhotoListFileOperations::show(const std::shared_ptr<MCFileOperation> &operation,
                                                                  const QString &label, const QString &stopToolTip)
{
    MCFileOperationProgressWindowController *progress = fileOperationProgressController();
    progress->stageLabel()->setText(label);
    progress->stopButton()->setToolTip(stopToolTip);
    progress->beginSheetForHostWindow(m_host.hostWindow(), operation);
    return operation;
}

// ---- requests --------------------------------------------------------------------------------

std::shared_ptr<MCFileOperation> MCPhotoListFileOperations::copyItems(const MCFileList &files, const QString &folder,
                                                                      MCFileOperationCompletion completion)
{
    return show(MCFileManager::defaultManager().asyncCopyFiles(files, folder, std::move(completion)),
                tr("Copying photos…"), tr("Stop copying"));
}

std::shared_ptr<MCFileOperation> MCPhotoListFileOperations::copyItems(const MCFileList &files, const QString &folder,
                                                                      const QStringList &names,
                                                                      MCFileOperationCompletion completion)
{
    return show(MCFileManager::defaultManager().asyncCopyFiles(files, folder, names, std::move(completion)),
                tr("Copying photos…"), tr("Stop copying"));
}

std::shared_ptr<MCFileOperation> MCPhotoListFileOperations::moveItems(const MCFileList &files, const QString &folder,
                                                                      MCFileOperationCompletion completion)
{
    MCSandboxHelperQuillon::prepareForAccessingFiles(files);
    return show(MCFileManager::defaultManager().asyncMoveFiles(files, folder, std::move(completion)),
                tr("Moving photos…"), tr("Stop moving"));
}

std::shared_ptr<MCFileOperation> MCPhotoListFileOperations::moveItems(const MCFileList &files, const QString &folder,
                                                                      const QStringList &names,
                                                                      MCFileOperationCompletion completion)
{
    MCSandboxHelperQuillon::prepareForAccessingFiles(files);
    return show(MCFileManager::defaultManager().asyncMoveFiles(files, folder, names, std::move(completion)),
                tr("Moving photos…"), tr("Stop moving"));
}

std::shared_ptr<MCFileOperation> MCPhotoListFileOperations::renameItems(const MCFileList &files, const QStringList &names,
                                                                        MCFileOperationCompletion completion)
{
    MCSandboxHelperQuillon::prepareForAccessingFiles(files);
    return show(MCFileManager::defaultManager().asyncRenameFiles(files, names, std::move(completion)),
                tr("Renaming photos…"), tr("Stop renaming"));
}

std::shared_ptr<MCFileOperation>
MCPhotoListFileOperations::editMetadataForItems(const MCFileList &files, std::shared_ptr<MCMetadataConverter> converter,
                                                MCFileOperationCompletion completion)
{
    return show(MCFileManager::defaultManager().asyncEditMetadataInFiles(files, std::move(converter), std::move(completion)),
                tr("Changing metadata…"), tr("Stop changing"));
}

std::shared_ptr<MCFileOperation> MCPhotoListFileOperations::setCreationDateFromCaptureDateForItems(
    const MCFileList &files, bool changeModification, MCFileOperationCompletion completion)
{
    return show(MCFileManager::defaultManager().asyncSetCreationDateFromCaptureDateForFiles(files, changeModification,
                                                                                           std::move(completion)),
                tr("Setting file creation date…"), tr("Stop"));
}

// ---- asking ----------------------------------------------------------------------------------

std::optional<QString> MCPhotoListFileOperations::chooseDestinationFolder(Transfer transfer)
{
    const bool copy = transfer == Transfer::Copy;
    return MCOperationPrompts::chooseDestinationFolder(
        copy ? tr("Copy Photos to Folder") : tr("Move Photos to Folder"),
        copy ? tr("Choose a folder where the photos will be copied to.")
             : tr("Choose a folder where the photos will be moved to."),
        m_defaults, m_host.hostWindow());
}

std::optional<MCPhotoListFileOperations::RenameAnswer> MCPhotoListFileOperations::runRenameDialog()
{
    MCBatchRenamer &renamer = MCBatchRenamer::defaultBatchRenamer();
    const MCBatchRenameSettings settings = renamer.renameSettingsForCopying();
    const MCFileList items = m_host.selectedItems();
    if (items.isEmpty() || !m_renameDialog)
        return std::nullopt;
    auto answer = m_renameDialog(settings, items, m_host.hostWindow());
    // What the user confirmed (perhaps edited in the dialog) is offered again next time.
    if (answer)
        renamer.saveRenameSettingsForCopying(answer->settings);
    return answer;
}

bool MCPhotoListFileOperations::confirm(const QString &message, const QString &informative)
{
    MCAlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    request.buttonTitles = {tr("Change"), tr("Cancel")};
    return MCPromptLayer::runAlert(request, m_host.hostWindow()).response == MCAlertFirstButtonReturn;
}

int MCPhotoListFileOperations::showResult(const QString &key, const QString &message, const QString &informative,
                                          const QStringList &buttons, bool complete)
{
    return MCOperationPrompts::showOperationResult(key, message, informative, buttons, m_defaults, m_host.hostWindow(),
                                                   complete);
}

// ---- copy, move, rename ------------------------------------------------------------------------

void MCPhotoListFileOperations::copySelectedItemsToFolder()
{
    transferSelectedItems(Transfer::Copy, false);
}

void MCPhotoListFileOperations::moveSelectedItemsToFolder()
{
    transferSelectedItems(Transfer::Move, false);
}

void MCPhotoListFileOperations::copySelectedItemsToFolderAndRename()
{
    transferSelectedItems(Transfer::Copy, true);
}

void MCPhotoListFileOperations::moveSelectedItemsToFolderAndRename()
{
    transferSelectedItems(Transfer::Move, true);
}

void MCPhotoListFileOperations::transferSelectedItems(Transfer transfer, bool rename)
{
    std::optional<RenameAnswer> renamed;
    if (rename && !(renamed = runRenameDialog()))
        return;
    const std::optional<QString> folder = chooseDestinationFolder(transfer);
    if (!folder)
        return;
    // Without new names the photos are the ones selected now, when the user confirmed.
    const MCFileList files = renamed ? renamed->items : m_host.selectedItems();
    MCFileOperationCompletion completion = transferCompletion(transfer, *folder);
    if (transfer == Transfer::Copy) {
        if (renamed)
            copyItems(files, *folder, renamed->names, std::move(completion));
        else
            copyItems(files, *folder, std::move(completion));
    } else {
        if (renamed)
            moveItems(files, *folder, renamed->names, std::move(completion));
        else
            moveItems(files, *folder, std::move(completion));
    }
}

void MCPhotoListFileOperations::endProgressSheet(MCFileOperation &operation)
{
    MCFileOperationProgressWindowController *progress = m_progressController.get();
    if (progress && progress->isShown() && progress->fileOperation().get() == &operation)
        progress->defaultButtonClick();
}

MCFileOperationCompletion MCPhotoListFileOperations::transferCompletion(Transfer transfer, const QString &folder)
{
    return [self = QPointer<MCPhotoListFileOperations>(this), transfer, folder](
               MCFileOperation &operation, bool, const MCFileList &processed, const std::optional<QStringList> &urls) {
        if (!self)
            return;
        self->endProgressSheet(operation);
        // A photo that is already in the chosen folder under its name was left where it is:
        // it is neither counted as copied or moved nor taken off the list.
        const MCFileOperationOutcome &outcome = operation.outcome();
        const MCFileList transferred = changedFiles(processed, outcome);
        const qint64 left = processed.size() - transferred.size();
        // Moved photos leave the list; they are not added again at their new place.
        if (transfer == Transfer::Move && !transferred.isEmpty())
            self->m_host.removeFiles(transferred);
        self->reloadReplacedItems(processed, urls);
        if (!self->m_defaults.boolForKey(kMCShowMessageAfterCopyOrMoveKey))
            return;
        const qint64 count = transferred.size();
        const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
        const bool copy = transfer == Transfer::Copy;
        QString message;
        if (count == 0)
            message = copy ? tr("No photos were copied.") : tr("No photos were moved.");
        else if (count == 1)
            message = (copy ? tr("1 photo was copied to the “%1” folder.") : tr("1 photo was moved to the “%1” folder."))
                          .arg(name);
        else
            message = (copy ? tr("%1 photos were copied to the “%2” folder.") : tr("%1 photos were moved to the “%2” folder."))
                          .arg(count)
                          .arg(name);
        const QString alreadyThere =
            left == 0   ? QString()
            : left == 1 ? tr("1 photo is already in the “%1” folder and was left as it was.").arg(name)
                        : tr("%1 photos are already in the “%2” folder and were left as they were.").arg(left).arg(name);
        const QString informative = MCOperationPrompts::textWithOutcome(
            outcome, copy ? tr("copied") : tr("moved"),
            sentences(alreadyThere, count == 0 ? QString()
                                               : tr("Press the “Show in File Manager” button to select this folder in "
                                                    "the file manager.")));
        QStringList buttons{tr("OK")};
        if (count > 0)
            buttons.append(tr("Show in File Manager"));
        const QString key = kMCShowMessageAfterCopyOrMoveKey;
        if (self->showResult(key, message, informative, buttons, outcome.isComplete()) == MCAlertSecondButtonReturn)
            MCWorkspace::sharedWorkspace().activateFileViewerSelectingURLs({folder});
    };
}

void MCPhotoListFileOperations::renameSelectedItems()
{
    const auto renamed = runRenameDialog();
    if (!renamed)
        return;
    renameItems(renamed->items, renamed->names, renameCompletion());
}

MCFileOperationCompletion MCPhotoListFileOperations::renameCompletion()
{
    return [self = QPointer<MCPhotoListFileOperations>(this)](MCFileOperation &operation, bool,
                                                              const MCFileList &processed,
                                                              const std::optional<QStringList> &urls) {
        if (!self)
            return;
        self->endProgressSheet(operation);
        // The renamed photos come back through the adding road, as new entries, and the size
        // filters apply to them again.
        if (!processed.isEmpty()) {
            self->m_host.removeFiles(processed);
            self->reloadReplacedItems(processed, urls);
            self->m_host.importItemsAtURLs(urls.value_or(QStringList()));
        }
        if (!self->m_defaults.boolForKey(kMCShowMessageAfterRenameKey))
            return;
        const qint64 count = processed.size();
        const QString message = count == 0   ? tr("No photos were renamed.")
                                : count == 1 ? tr("1 photo was renamed.")
                                             : tr("%1 photos were renamed.").arg(count);
        const MCFileOperationOutcome &outcome = operation.outcome();
        const QString informative = MCOperationPrompts::textWithOutcome(
            outcome, tr("renamed"),
            count == 0   ? QString()
            : count == 1 ? tr("The renamed photo is in the photo list.")
                         : tr("The renamed photos are in the photo list."));
        self->showResult(kMCShowMessageAfterRenameKey, message, informative, {tr("OK")}, outcome.isComplete());
    };
}

// ---- metadata ----------------------------------------------------------------------------------

void MCPhotoListFileOperations::editMetadataForSelectedItems()
{
    if (m_host.skipsActions() || !m_editMetadataDialog)
        return;
    const MCFileList items = m_host.selectedItems();
    if (items.isEmpty())
        return;
    auto answer = m_editMetadataDialog(items, m_host.hostWindow());
    if (!answer)
        return;
    editMetadataForItems(answer->first, answer->second, metadataCompletion(false));
}

void MCPhotoListFileOperations::pasteGPSLocation()
{
    const std::optional<QPointF> location = MCPastedGPSLocation();
    if (!location)
        return;
    if (!confirm(tr("Are you sure you want to change GPS location for the selected photos?"),
                 tr("You cannot undo this operation.")))
        return;
    const MCFileList files = m_host.selectedItems();
    if (files.isEmpty())
        return;
    auto stage = std::static_pointer_cast<MCEditMetadataSetGPS>(
        MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataSetGPS::StageID));
    stage->setLatitude(location->y());
    stage->setLongitude(location->x());
    stage->setSetsOnlyIfMissing(false); // existing locations are replaced
    auto converter = std::make_shared<MCMetadataConverter>(&m_defaults);
    converter->addStage(stage);
    editMetadataForItems(files, converter, metadataCompletion(true));
}

MCFileOperationCompletion MCPhotoListFileOperations::metadataCompletion(bool gps)
{
    return [self = QPointer<MCPhotoListFileOperations>(this), gps](MCFileOperation &operation, bool,
                                                                   const MCFileList &processed,
                                                                   const std::optional<QStringList> &) {
        if (!self)
            return;
        self->endProgressSheet(operation);
        // A run stopped before it edited anything ends quietly; photos that failed are told.
        const MCFileOperationOutcome &outcome = operation.outcome();
        if (processed.isEmpty() && outcome.skipped == 0 && outcome.failed == 0)
            return;
        MCPhotoListFileOperationsHost &host = self->m_host;
        if (!processed.isEmpty()) {
            for (const auto &file : processed) {
                file->reloadFileInfo();
                file->reloadMetadata();
            }
            host.noteItemsWereUpdated(processed);
            if (!gps)
                host.redisplayBrowser();
            host.reloadInfoPanel();
        }
        const QString edited = tr("edited");
        // Photos in which nothing asked applied were left as they were: counted apart, not
        // as edited.
        const MCFileList changed = changedFiles(processed, outcome);
        QString undone = MCOperationPrompts::outcomeText(outcome, edited);
        const QString unchanged = outcome.unchanged == 0 ? QString()
                                  : outcome.unchanged == 1
                                      ? tr("1 photo was left unchanged: nothing asked applied to it.")
                                      : tr("%1 photos were left unchanged: nothing asked applied to them.").arg(outcome.unchanged);
        undone = sentences(undone, unchanged);
        const QString kept = outcome.kept == 0 ? QString()
                             : outcome.kept == 1
                                 ? tr("1 photo was left as it was: rewriting its metadata would lose or change values it holds.")
                                 : tr("%1 photos were left as they were: rewriting their metadata would lose or change values "
                                      "they hold.")
                                       .arg(outcome.kept);
        undone = sentences(undone, kept);
        // What the edit kept of a photo as stored, and why, on lines of their own.
        const QString notes = notesText(processed, outcome);
        // Raw photos whose camera information was removed keep the make and model, which they
        // cannot be developed without: counted apart, so nobody takes them for cleaned.
        const quint64 keptCount = outcome.keptMakeAndModel;
        const QString keptMakes = keptCount == 0 ? QString()
                                  : keptCount == 1
                                      ? tr("1 raw photo kept its camera make and model, which raw developers need.")
                                      : tr("%1 raw photos kept their camera make and model, which raw developers need.")
                                            .arg(keptCount);
        if (self->m_defaults.boolForKey(kMCUseNotificationCenterKey)) {
            MCUserNotification notification;
            notification.title = gps ? tr("GPS Editing complete") : tr("Editing metadata complete");
            notification.subtitle = changed.empty()       ? tr("No images were edited")
                                    : changed.size() == 1 ? tr("Successfully edited 1 image")
                                                          : tr("Successfully edited %1 images").arg(quint64(changed.size()));
            // What the run left undone or unchanged, on a line of its own.
            notification.informativeText = sentences(undone, keptMakes);
            MCUserNotificationCenter::defaultUserNotificationCenter().deliverNotification(notification);
        }
        MCStatisticsManager &statistics = MCStatisticsManager::sharedInstance();
        statistics.noteItemsWereMetadataEdited({changed.begin(), changed.end()});
        const quint64 count = statistics.lastMetadataEditedCount();
        const QString key = gps ? kMCShowMessageAfterGPSEditingKey : kMCShowMessageAfterMetadataEditingKey;
        if (!self->m_defaults.boolForKey(key))
            return;
        const QString message = count == 0   ? tr("No photos were edited.")
                                : count == 1 ? tr("1 photo was edited.")
                                             : tr("%1 photos were edited.").arg(count);
        // A photo that was skipped or failed keeps its metadata: no sentence may call the run a
        // success for it, so those photos are named instead.
        const quint64 leftCount = outcome.skipped + outcome.failed;
        QString success;
        if (leftCount > 0) {
            if (outcome.failed == 0)
                success = outcome.skipped == 1 ? tr("The skipped photo was left as it was.")
                                               : tr("The skipped photos were left as they were.");
            else if (outcome.skipped == 0)
                success = outcome.failed == 1 ? tr("The photo that could not be edited was left as it was.")
                                              : tr("The photos that could not be edited were left as they were.");
            else
                success = tr("The skipped photos and the photos that could not be edited were left as they were.");
        } else if (count == 1)
            success = gps ? tr("GPS location of the photo was successfully edited.")
                          : tr("Metadata of the photo was successfully edited.");
        else if (count > 1)
            success = gps ? tr("GPS location of the photos was successfully edited.")
                          : tr("Metadata of the photos was successfully edited.");
        const QString informative = sentences(sentences(undone, success), keptMakes);
        self->showResult(key, message, notes.isEmpty() ? informative : informative + QStringLiteral("\n\n") + notes,
                         {tr("OK")}, outcome.isComplete());
    };
}

void MCPhotoListFileOperations::reloadReplacedItems(const MCFileList &processed,
                                                    const std::optional<QStringList> &destinations)
{
    if (!destinations || destinations->isEmpty())
        return;
    const QSet<const MCFile *> own = [&] {
        QSet<const MCFile *> set;
        for (const auto &file : processed)
            set.insert(file.get());
        return set;
    }();
    MCFileList replaced;
    for (const auto &file : m_host.itemsAtPaths(*destinations))
        if (!own.contains(file.get()))
            replaced << file;
    if (replaced.isEmpty())
        return;
    for (const auto &file : replaced) {
        file->reloadFileInfo();
        file->reloadMetadata();
    }
    m_host.noteItemsWereUpdated(replaced);
    m_host.reloadInfoPanel();
}

// ---- file dates --------------------------------------------------------------------------------

bool MCPhotoListFileOperations::canSetCreationDates()
{
    return MCFileSystemCalls::systemCalls().canSetCreationTime();
}

void MCPhotoListFileOperations::setCreationDateFromCaptureDateForSelectedItems()
{
    if (m_host.skipsActions() || !canSetCreationDates())
        return;
    if (!confirm(tr("Are you sure you want to change file creation date for the selected photos?"),
                 tr("File creation date will be set to capture date.")))
        return;
    setCreationDateFromCaptureDateForItems(m_host.selectedItems(), false, dateCompletion(false));
}

void MCPhotoListFileOperations::setCreationAndModificationDateFromCaptureDateForSelectedItems()
{
    if (m_host.skipsActions())
        return;
    // The question says what will be done here: where the system sets no creation date, the
    // modification dates alone are changed.
    const bool creation = canSetCreationDates();
    if (!confirm(creation ? tr("Are you sure you want to change file creation and modification dates for the selected "
                               "photos?")
                          : tr("Are you sure you want to change file modification dates for the selected photos?"),
                 creation ? tr("File creation date and file modification date will be set to capture date.")
                          : tr("File modification date will be set to capture date. Creation dates cannot be set on "
                               "this system, so they will be left as they are.")))
        return;
    setCreationDateFromCaptureDateForItems(m_host.selectedItems(), true, dateCompletion(true));
}

MCFileOperationCompletion MCPhotoListFileOperations::dateCompletion(bool changeModification)
{
    return [self = QPointer<MCPhotoListFileOperations>(this), changeModification](
               MCFileOperation &operation, bool, const MCFileList &processed, const std::optional<QStringList> &) {
        if (!self)
            return;
        // Every photo given is read again, not only the processed ones: a photo may have failed
        // after one of its dates was set.
        MCFileList given;
        for (const auto &context : operation.contexts())
            given += context->sourceFiles;
        if (given.isEmpty())
            return;
        for (const auto &file : given)
            file->reloadFileInfo();
        self->m_host.noteItemsWereUpdated(given);
        self->m_host.reloadInfoPanel();
        // Where the creation dates were set as asked, nothing is said. Where the system cannot
        // set them, the modification dates alone were: that is told once, here, with the
        // photos that failed.
        if (!changeModification || operation.fileSystemCalls().canSetCreationTime())
            return;
        self->endProgressSheet(operation);
        const MCFileOperationOutcome &outcome = operation.outcome();
        const qint64 count = processed.size();
        MCAlertRequest request;
        request.messageText = count == 0   ? tr("No modification dates were set.")
                              : count == 1 ? tr("The modification date of 1 photo was set to its capture date.")
                                           : tr("The modification dates of %1 photos were set to their capture dates.")
                                                 .arg(count);
        request.informativeText = MCOperationPrompts::textWithOutcome(
            outcome, tr("changed"),
            tr("Creation dates cannot be set on this system, so they were left as they were."));
        request.buttonTitles = {tr("OK")};
        request.alertStyle = outcome.isComplete() ? MCAlertStyleInformational : MCAlertStyleWarning;
        MCPromptLayer::runAlert(request, self->m_host.hostWindow());
    };
}

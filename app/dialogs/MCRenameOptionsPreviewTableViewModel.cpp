/*
 * Predicts each photo's new name for the rename preview on a background queue, and answers the
 * table's cells only from the last result published. recalculateInfo takes copies of the items,
 * the settings and a prediction copy of the converter, names every file off the calling thread,
 * and builds a Results of names, duplicate counts and pending IDs. The callable the worker returns
 * installs that Results in one step and notifies the table. The cell methods never trigger work;
 * before the first publish they return empty values.
 */
#include "app/dialogs/MCRenameOptionsPreviewTableViewModel.h"

#include "app/dialogs/MCPreviewTableImages.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"

#include <QCoreApplication>
#include <QFileInfo>

MCRenameOptionsPreviewTableViewModel::MCRenameOptionsPreviewTableViewModel(const MCBatchRenamer *renamer)
    : m_renamer(renamer ? *renamer : MCBatchRenamer::defaultBatchRenamer()), m_queue(QStringLiteral("Rename preview"))
{
}

MCRenameOptionsPreviewTableViewModel::~MCRenameOptionsPreviewTableViewModel() = default;

void MCRenameOptionsPreviewTableViewModel::recalculateInfo()
{
    const MCFileList files = items();
    const MCBatchRenameSettings settings = m_renameSettings;
    // The prediction copy is also passed as the last argument of start, which keeps it alive while
    // the worker uses the raw pointer taken from it; with no converter both stay null.
    std::shared_ptr<const MCBitmapConverter> copy;
    if (m_converter)
        copy = MCPredictionCopyOfConverter(*m_converter);
    const MCBitmapConverter *converter = copy.get();
    const MCBatchRenamer *renamer = &m_renamer;
    // The worker sees only the copies it captures, so settings edited during a run do not affect
    // that run; they reach the next recalculateInfo.
    m_queue.start([this, files, settings, converter, renamer](const MCPreviewRecalculationQueue::IsCancelled &isCancelled)
                      -> MCPreviewRecalculationQueue::Publish {
        // Judged before the names are made: a photo whose information arrives meanwhile
        // shows as pending until the next recalculation, never with a name made without it.
        QSet<quint64> pending;
        for (const std::shared_ptr<MCFile> &file : files)
            if (!file->isMetadataLoaded())
                pending.insert(file->fileID());
        const std::optional<QStringList> names =
            renamer->provideNamesForItems(files, settings, converter, isCancelled);
        // Cancelled or failed naming publishes nothing, so the previous results stay on screen.
        if (!names)
            return {};
        auto results = std::make_shared<Results>();
        // A photo whose information is still being read has no name yet; the others'
        // duplicates are counted among themselves.
        QStringList known;
        results->pending = pending;
        results->names.reserve(files.size());
        // Names are matched to files by position, so provideNamesForItems must give one name per
        // file, in the same order.
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (pending.contains(files[i]->fileID()))
                continue;
            results->names.insert(files[i]->fileID(), names->at(i));
            known.append(names->at(i));
        }
        bool namesGood = true;
        // Only known names are counted, so a pending photo never causes a duplicate badge or
        // warning; namesGood is filled in through the pointer.
        results->counts = countedNames(known, &namesGood);
        return [this, results, namesGood] {
            m_results = results;
            m_containsBadNames = !namesGood;
            postRecalculationDidFinish();
        };
    }, copy);
}

void MCRenameOptionsPreviewTableViewModel::cancelRecalculation() { m_queue.cancel(); }

QString MCRenameOptionsPreviewTableViewModel::stringValueForFile(const MCFile &file,
                                                                 const QString &columnIdentifier) const
{
    if (columnIdentifier == QLatin1String("Old"))
        return QFileInfo(file.filePath()).fileName();
    if (columnIdentifier == QLatin1String("New")) {
        if (m_results && m_results->pending.contains(file.fileID()))
            return QCoreApplication::translate("MCRenameOptionsPreviewTableViewModel", "Reading…");
        // A file missing from the results, such as one added after the run, shows an empty name.
        return m_results ? m_results->names.value(file.fileID()) : QString();
    }
    return QString();
}

QImage MCRenameOptionsPreviewTableViewModel::imageValueForFile(const MCFile &file, QString *,
                                                               const QString &columnIdentifier) const
{
    if (columnIdentifier != QLatin1String("Icon") || !m_results)
        return QImage();
    const auto name = m_results->names.constFind(file.fileID());
    // Example: names "a", "a", "b" give counts a:2, b:1, so both "a" rows get the badge and "b"
    // gets none; pending photos have no entry and no badge.
    if (name == m_results->names.cend() || m_results->counts.value(name.value()) < 2)
        return QImage();
    return MCPreviewTableImages::imageNamed(QStringLiteral("BadgeMissing"));
}

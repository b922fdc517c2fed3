// quillonx-edit-metadata-bench PRESET.metadatapreset FILE...
//
// Edits the files in place through the file manager's edit-metadata operation with the
// stages of PRESET (a ".metadatapreset" file): the very operation the Edit Metadata screen
// starts, with the same metadata manager and stages, each photo's new metadata written into a
// temporary copy that is moved into place. A photo that fails is skipped (its alert answered
// "Skip"). Prints one line per file, "edited" (noting a raw photo that kept its camera make
// and model, and what a rebuild kept as stored, and why), "unchanged" (nothing asked applied
// to it, so it was left as it was), "kept" (left as it was, since what was asked would lose or
// change values it holds, with the reason) or "failed" with the reason, then a summary with the
// seconds and the time per photo; exits with 1 when any file failed.
#include "app/library/MCFileManager.h"
#include "app/metadata/MCEditMetadataPreset.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCPathManager.h"
#include "bench/BenchLibraryFiles.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // it never shows a window
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: %s PRESET.metadatapreset FILE...\n", argv[0]);
        return 2;
    }
    MCError error;
    const std::optional<QVariantMap> stored = platform::readPropertyListDictionary(arguments[1], &error);
    const std::shared_ptr<MCEditMetadataPreset> preset =
        stored ? MCEditMetadataPreset::presetFromDictionary(*stored, &error) : nullptr;
    if (!preset) {
        std::fprintf(stderr, "cannot read the preset %s: %s\n", qPrintable(arguments[1]), qPrintable(error.toString()));
        return 2;
    }
    // What an earlier run that was killed left goes first, as at the application's start.
    MCPathManager::defaultManager().removeStaleTemporaryFolders();

    // Settings of its own, so a run never touches the user's.
    QTemporaryDir settings(QDir(QDir::tempPath())
                               .filePath(QStringLiteral("quillonx-%1-XXXXXX").arg(QCoreApplication::applicationPid())));
    MCUserDefaults defaults(settings.filePath(QStringLiteral("Preferences.plist")));
    defaults.registerDefaults(MCMetadataConverter::userDefaultsDictionary());
    auto converter = std::make_shared<MCMetadataConverter>(&defaults);
    preset->applyToConverter(*converter);
    if (converter->numberOfStages() == 0) {
        std::fprintf(stderr, "the preset has no stage this program knows\n");
        return 2;
    }

    // The photos as the photo list loads them: file facts, then their metadata.
    const MCFileList files = benchLibraryFiles(arguments.mid(2), true);

    // A failed photo is skipped; the reasons come in the order the photos failed.
    QStringList reasons;
    MCScopedAlertResponder answers([&](const MCAlertRequest &request) {
        reasons << request.informativeText;
        const qsizetype skip = request.buttonTitles.indexOf(QStringLiteral("Skip"));
        return MCAlertAnswer{MCAlertFirstButtonReturn + int(skip >= 0 ? skip : 0), false};
    });

    QSet<const MCFile *> edited;
    QSet<const MCFile *> unchanged;
    QSet<const MCFile *> kept;
    QHash<const MCFile *, QString> notes;
    quint64 keptMakeAndModel = 0;
    bool finished = false;
    QElapsedTimer timer;
    timer.start();
    auto operation = MCFileManager::defaultManager().asyncEditMetadataInFiles(
        files, converter,
        [&](MCFileOperation &operation, bool, const MCFileList &processed, const std::optional<QStringList> &) {
            const QList<MCItemOutcome> &outcomes = operation.outcome().itemOutcomes;
            const QStringList &itemNotes = operation.outcome().itemNotes;
            for (qsizetype i = 0; i < processed.size(); ++i) {
                const MCItemOutcome outcome = outcomes.value(i, MCItemOutcome::Done);
                (outcome == MCItemOutcome::Unchanged ? unchanged : outcome == MCItemOutcome::Kept ? kept : edited)
                    .insert(processed.at(i).get());
                if (!itemNotes.value(i).isEmpty())
                    notes.insert(processed.at(i).get(), itemNotes.at(i));
            }
            keptMakeAndModel = operation.outcome().keptMakeAndModel;
            finished = true;
        });
    QEventLoop loop;
    while (!finished)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    qsizetype failed = 0;
    // What a line says after the photo's path: what an edit kept as stored, and why.
    auto noteOf = [&](const MCFile *file) {
        const QString note = notes.value(file);
        return note.isEmpty() ? QString() : QStringLiteral(": ") + QString(note).replace('\n', ' ');
    };
    for (const auto &file : files) {
        if (edited.contains(file.get())) {
            const bool raw = converter->keepsMakeAndModel(*file);
            std::printf("edited  %s%s%s\n", qPrintable(file->filePath()), raw ? " (raw: make and model kept)" : "",
                        qPrintable(noteOf(file.get())));
            continue;
        }
        if (unchanged.contains(file.get())) {
            std::printf("unchanged  %s\n", qPrintable(file->filePath()));
            continue;
        }
        if (kept.contains(file.get())) {
            std::printf("kept  %s%s\n", qPrintable(file->filePath()), qPrintable(noteOf(file.get())));
            continue;
        }
        const QString reason = failed < reasons.size() ? reasons.at(failed) : QStringLiteral("not edited");
        ++failed;
        std::printf("failed  %s: %s\n", qPrintable(file->filePath()), qPrintable(QString(reason).replace('\n', ' ')));
    }
    const qsizetype count = files.size();
    if (keptMakeAndModel > 0)
        std::printf("%llu raw photo%s kept the camera make and model\n", (unsigned long long)keptMakeAndModel,
                    keptMakeAndModel == 1 ? "" : "s");
    // The photos kept as stored are counted where there are any.
    const QByteArray keptCount = kept.isEmpty() ? QByteArray() : QByteArray::number(kept.size()) + " kept as stored, ";
    std::printf("%lld edited, %lld unchanged, %s%lld failed of %lld; %.3f s, %.1f ms per photo\n", (long long)edited.size(),
                (long long)unchanged.size(), keptCount.constData(), (long long)failed, (long long)count, seconds,
                count > 0 ? seconds * 1000.0 / double(count) : 0.0);
    return failed > 0 ? 1 : 0;
}

// quillonx-edit-metadata-bench PRESET.metadatapreset FILE...
//
// Edits the files in place through the file manager's edit-metadata operation with the
// stages of PRESET (a ".metadatapreset" file): the very operation the Edit Metadata screen
// starts, with the same metadata manager and stages, each photo's new metadata written into a
// temporary copy that is moved into place. A photo that fails is skipped (its alert answered
// "Skip"). Prints one line per file, "edited" (noting a raw photo that kept its camera make
// and model), "unchanged" (nothing asked applied to it, so it was left as it was) or "failed"
// with the reason, then a summary with the seconds and the time per photo; exits with 1 when
// any file failed.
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
    quint64 keptMakeAndModel = 0;
    bool finished = false;
    QElapsedTimer timer;
    timer.start();
    auto operation = MCFileManager::defaultManager().asyncEditMetadataInFiles(
        files, converter,
        [&](MCFileOperation &operation, bool, const MCFileList &processed, const std::optional<QStringList> &) {
            const QList<MCItemOutcome> &outcomes = operation.outcome().itemOutcomes;
            for (qsizetype i = 0; i < processed.size(); ++i) {
                const bool same = i < outcomes.size() && outcomes.at(i) == MCItemOutcome::Unchanged;
                (same ? unchanged : edited).insert(processed.at(i).get());
            }
            keptMakeAndModel = operation.outcome().keptMakeAndModel;
            finished = true;
        });
    QEventLoop loop;
    while (!finished)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    qsizetype failed = 0;
    for (const auto &file : files) {
        if (edited.contains(file.get())) {
            const bool kept = converter->keepsMakeAndModel(*file);
            std::printf("edited  %s%s\n", qPrintable(file->filePath()), kept ? " (raw: make and model kept)" : "");
            continue;
        }
        if (unchanged.contains(file.get())) {
            std::printf("unchanged  %s\n", qPrintable(file->filePath()));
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
    std::printf("%lld edited, %lld unchanged, %lld failed of %lld; %.3f s, %.1f ms per photo\n",
                (long long)edited.size(), (long long)unchanged.size(), (long long)failed, (long long)count, seconds,
                count > 0 ? seconds * 1000.0 / double(count) : 0.0);
    return failed > 0 ? 1 : 0;
}

// quillonx-convert-bench [--no-decode-ahead] [--through-screen] PRESET OUTPUT-FOLDER FILE...
//
// --through-screen starts the same batch from the Convert screen instead (its Start, the
// folder chooser answered with OUTPUT-FOLDER, its progress sheet and completion), so the two
// can be compared on the same photos and preset.
//
// Converts the files through the file manager's convert operation with the settings and
// stages of PRESET (a ".convertpreset" file): the very path the Convert screen runs, with
// each result written to a temporary file and moved into place, the next photo decoded while
// this one runs through the stages and the encoder (unless --no-decode-ahead), and the pixel
// kernels of each conversion in parallel. Every question is answered without a human. Prints
// the files converted, the seconds, files per second and the peak resident memory.
//
// Nothing is ever overwritten: sources sharing a base name get numbered results ("a.jpg",
// "a 2.jpg"), and a result whose name is taken (an output folder that holds the sources) is
// kept beside the file there ("Keep Both Files").
#include "app/dialogs/MCConvertOptionsScreen.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/engine/pipeline/MCConvertPreset.h"
#include "app/model/MCFile.h"
#include "app/library/MCFileManager.h"
#include "app/model/MCPathManager.h"
#include "app/panels/MCStageViewController.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "bench/BenchLibraryFiles.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/accelerate/vImageBuffer.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    MCReturnLargeBlocksToTheSystem(); // as the application does
    // A GUI application, for the font database of text watermarks; without a window system
    // it runs on the offscreen platform (it never shows a window).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    bool decodeAhead = true;
    bool throughScreen = false;
    while (arguments.size() > 1 && arguments[1].startsWith(QLatin1String("--"))) {
        if (arguments[1] == QLatin1String("--no-decode-ahead"))
            decodeAhead = false;
        else if (arguments[1] == QLatin1String("--through-screen"))
            throughScreen = true;
        arguments.removeAt(1);
    }
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: %s [--no-decode-ahead] [--through-screen] PRESET.convertpreset OUTPUT-FOLDER FILE...\n",
                     argv[0]);
        return 2;
    }
    MCError error;
    const std::optional<QVariantMap> stored = platform::readPropertyListDictionary(arguments[1], &error);
    const std::shared_ptr<MCConvertPreset> preset = stored ? MCConvertPreset::presetFromDictionary(*stored, &error) : nullptr;
    if (!preset) {
        std::fprintf(stderr, "cannot read the preset %s: %s\n", qPrintable(arguments[1]), qPrintable(error.toString()));
        return 1;
    }
    // Temporary folders of an earlier run that was killed go first.
    MCPathManager::defaultManager().removeStaleTemporaryFolders();
    const QString output = QFileInfo(arguments[2]).absoluteFilePath();
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "cannot make the output folder %s\n", qPrintable(output));
        return 1;
    }

    // Settings of its own, so a run never touches the user's, in a temporary folder named
    // after this process as the application names its own ("quillonx-<pid>-…"): it goes when
    // the run ends, and what a killed run left goes with the stale folders removed above.
    QTemporaryDir settings(QDir(QDir::tempPath())
                               .filePath(QStringLiteral("quillonx-%1-XXXXXX").arg(QCoreApplication::applicationPid())));
    MCUserDefaults defaults(settings.filePath(QStringLiteral("Preferences.plist")));
    QVariantMap registered = MCBitmapConverter::userDefaultsDictionary();
    registered.insert(kMCShouldAutorotateKey, true);
    registered.insert(kMCKeepOriginalFileCreationDateKey, true);
    defaults.registerDefaults(registered);
    auto converter = std::make_shared<MCBitmapConverter>(&defaults);
    preset->applyToConverter(*converter);

    // A name that is taken keeps both files; any other failure skips the photo (and says so).
    MCScopedAlertResponder answers([](const MCAlertRequest &request) {
        std::fprintf(stderr, "%s %s\n", qPrintable(request.messageText), qPrintable(request.informativeText));
        MCAlertAnswer answer;
        const qsizetype keep = request.buttonTitles.indexOf(QStringLiteral("Keep Both Files"));
        answer.response = MCAlertFirstButtonReturn + int(keep >= 0 ? keep : 0);
        return answer;
    });

    const MCFileList files = benchLibraryFiles(arguments.mid(3), false);

    qint64 converted = 0;
    bool finished = false;
    QElapsedTimer timer;
    if (throughScreen) {
        // The screen over the same converter; its Start is timed from the click to its
        // completion message (answered at once), the folder chooser answering OUTPUT-FOLDER.
        MCRegisterStagePanels();
        defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
        defaults.setBool(false, kMCUseNotificationCenterKey);
        defaults.setInteger(0, kMCCompletionActionKey);
        MCConvertOptionsScreen screen(nullptr, files, *converter);
        screen.view()->resize(1200, 760);
        screen.viewControllerDidAppear(false);
        MCScopedOpenPanelResponder folder(
            [&](const MCOpenPanelRequest &) { return MCOpenPanelAnswer{true, {output}, QString()}; });
        MCScopedAlertResponder completion([&](const MCAlertRequest &request) {
            if (request.showsSuppressionButton)
                finished = true; // the message after the run
            else
                std::fprintf(stderr, "%s %s\n", qPrintable(request.messageText), qPrintable(request.informativeText));
            const qsizetype keep = request.buttonTitles.indexOf(QStringLiteral("Keep Both Files"));
            return MCAlertAnswer{MCAlertFirstButtonReturn + int(keep >= 0 ? keep : 0), false};
        });
        timer.start();
        screen.convertAllItems();
        QEventLoop loop;
        while (!finished)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        converted = QDir(output).entryList(QDir::Files).size();
        screen.viewControllerWillDisappear(false);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("files %lld\nseconds %.3f\nfiles_per_second %.3f\npeak_memory_mb %.1f\n", (long long)converted,
                    seconds, seconds > 0 ? double(converted) / seconds : 0.0, double(usage.ru_maxrss) / 1024.0);
        return converted >= files.size() ? 0 : 1;
    }
    timer.start();
    auto operation = MCFileManager::defaultManager().asyncConvertFiles(
        files, output, converter,
        [&](MCFileOperation &, bool, const MCFileList &, const std::optional<QStringList> &results) {
            for (const QString &result : results.value_or(QStringList()))
                converted += QFileInfo(result).isFile() ? 1 : 0;
            finished = true;
        });
    operation->setDecodesAhead(decodeAhead);
    // Sleeps until an event comes: processEvents with a time limit ignores WaitForMoreEvents
    // and would keep one processor polling beside the conversion.
    QEventLoop loop;
    while (!finished)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files %lld\nseconds %.3f\nfiles_per_second %.3f\npeak_memory_mb %.1f\n", (long long)converted,
                seconds, seconds > 0 ? double(converted) / seconds : 0.0, double(usage.ru_maxrss) / 1024.0);
    return converted == files.size() ? 0 : 1;
}

// The Convert screen, where a photographer feels speed while editing.
//
// BM_StageEditToPreviewRepaint: one change of a stage's value in the screen's pipeline (a
// slider tick in the Levels panel), followed as the GUI thread follows it: the screen hears the
// stage, asks the preview table for new predictions, re-runs the before-and-after preview on
// its preview-sized copy of the photo and repaints it. The photo is a 6000 × 4000 JPEG read by
// the resource loader once, before timing; the pipeline is Scale (longer side 2048), Levels,
// Sharpness.
#include "app/dialogs/MCConvertOptionsScreen.h"
#include "app/dialogs/MCPreviewViewController.h"
#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCLibraryServices.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/model/MCFileInfo.h"
#include "app/panels/MCStageViewController.h"
#include "app/stages/MCConvertScale.h"
#include "app/stages/MCConvertTone.h"
#include "app/uikit/MCTableView.h"
#include "bench/BenchMain.h"
#include "platform/core/MCUserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>

namespace {

void BM_StageEditToPreviewRepaint(benchmark::State &state)
{
    quillon::installLibraryServices();
    MCRegisterStagePanels();
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("photo.jpg"));
    {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = 0xff000000u | (quint32(x * 255 / 6000) << 16) | (quint32(y * 255 / 4000) << 8) |
                          (random.generate() & 0x3f);
        }
        photo.save(path, "JPEG", 90);
    }
    auto file = MCFileContainer::newFileWithURL(path);
    file->reloadFileInfo();
    file->fileInfo().reloadAllPropertiesFromImageInfo(
        {{QStringLiteral("PixelWidth"), 6000}, {QStringLiteral("PixelHeight"), 4000}});

    MCUserDefaults defaults(QDir(folder.path()).filePath(QStringLiteral("Preferences.plist")));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());
    MCBitmapConverter converter(&defaults);
    auto scale = std::make_shared<MCConvertScale>();
    scale->setScaleMode(MCConvertScale::LongerSide);
    scale->setScaleToEdge(2048);
    auto levels = std::make_shared<MCConvertLevels>();
    converter.setStagesFromArray({scale, levels, MCConvertStage::convertStageWithID(13)});

    MCConvertOptionsScreen screen(nullptr, {file}, converter);
    screen.view()->resize(1280, 800);
    screen.view()->show();
    screen.viewControllerDidAppear(false);
    screen.previewTableViewController()->previewTableView()->selectRow(0);
    MCPreviewViewController *preview = screen.previewViewController();
    QElapsedTimer loading;
    loading.start();
    while ((preview->isLoading() || !preview->convertedBitmap()) && loading.elapsed() < 60000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    if (!preview->convertedBitmap()) {
        state.SkipWithError("the preview did not load");
        return;
    }
    double gamma = 1.0;
    for (auto _ : state) {
        const int runs = preview->previewRunCount();
        gamma = gamma >= 1.5 ? 1.0 : gamma + 0.01;
        levels->setGamma(gamma); // what the panel's slider does
        while (preview->previewRunCount() == runs)
            QApplication::processEvents();
        preview->bitmapView()->repaint();
    }
    screen.viewControllerWillDisappear(false);
}
BENCHMARK(BM_StageEditToPreviewRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

QUILLON_BENCHMARK_MAIN_WITH_GUI_APPLICATION()

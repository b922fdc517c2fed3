// The Convert screen's preview table with 10,000 photos: one recalculation (from the request on
// the GUI thread to the published results, with and without rename tokens), how long the GUI
// thread is busy starting it, and scrolling the table a page at a time with every thumbnail
// cached (what a repaint costs once the thumbnails are in).
#include <QAbstractButton> // whole, for MCTableView.h
#include "app/dialogs/MCConvertOptionsPreviewTableViewModel.h"
#include "app/dialogs/MCPreviewTableViewController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/uikit/MCTableView.h"
#include "bench/BenchMain.h"
#include "platform/core/MCNotificationCenter.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageProperties.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

// The number of files in the shared list; recalculate() also multiplies it by the iterations to
// report items processed.
constexpr int kFileCount = 10'000;

// Built once and shared by every benchmark in this file, so each benchmark must set the
// converter's rename settings itself before using it.
struct Fixture
{
    Fixture()
    {
        // The preferences file sits in the fixture's own temporary folder.
        defaults = std::make_unique<MCUserDefaults>(folder.filePath(QStringLiteral("Preferences.plist")));
        QVariantMap registered = MCBitmapConverter::userDefaultsDictionary();
        // Autorotation is on, so the orientation 6 given below to every third file (i % 3 == 0) is
        // in play; the others get 1.
        registered.insert(kMCShouldAutorotateKey, true);
        defaults->registerDefaults(registered);
        renamer = std::make_unique<MCBatchRenamer>(defaults.get());
        converter = std::make_unique<MCBitmapConverter>(defaults.get());
        converter->setImageFormat(MCImageFormatJPEG);
        for (int i = 0; i < kFileCount; ++i) {
            // i / 500 puts 500 files in each of 20 folders, and the name is padded to four digits:
            // i = 1234 gives "/Photos/Day 2/IMG_1234.JPG".
            auto file = MCFileContainer::newFileWithURL(
                QStringLiteral("/Photos/Day %1/IMG_%2.JPG").arg(i / 500).arg(i, 4, 10, QLatin1Char('0')));
            // The capture time varies with the file: the day of the month is 1 + i % 28 and the
            // minute is i % 60, so i = 30 gives day 03 and minute 30.
            file->fileInfo().reloadAllPropertiesFromImageInfo({
                {kCGImagePropertyPixelWidth, 6000},
                {kCGImagePropertyPixelHeight, 4000},
                {kCGImagePropertyOrientation, i % 3 ? 1 : 6},
                {kCGImagePropertyDPIWidth, 300.0},
                {kCGImagePropertyProfileName, QStringLiteral("Adobe RGB (1998)")},
                {kCGImagePropertyExifDictionary,
                 QVariantMap{{kCGImagePropertyExifDateTimeOriginal,
                              QStringLiteral("2021:05:%1 10:%2:00").arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'))}}},
                {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFModel, QStringLiteral("EOS R5")}}},
            });
            file->reloadCaptureDate();
            files.append(file);
        }
        const auto token = [](quint64 kind, const QVariantMap &settings = {}) {
            return MCBatchRenameElement(MCBatchRenameToken(kind, settings));
        };
        // Four tokens joined by underscores: capture date, camera model, image width, and an index
        // with start 1 and 5 digits.
        tokens = MCBatchRenameSettings({
            token(MCBatchRenameTokenKindCaptureDate, {{kMCRenameDateFormatIDKey, 5}, {kMCRenameTimeFormatIDKey, 9}}),
            MCBatchRenameElement(QVariant(QStringLiteral("_"))),
            token(MCBatchRenameTokenKindCameraModel),
            MCBatchRenameElement(QVariant(QStringLiteral("_"))),
            token(MCBatchRenameTokenKindImageWidth),
            MCBatchRenameElement(QVariant(QStringLiteral("_"))),
            token(MCBatchRenameTokenKindIndex, {{kMCRenameStartIndexKey, 1}, {kMCRenameNumberOfDigitsKey, 5}}),
        });
    }

    // Declared first, so it is destroyed last.
    QTemporaryDir folder;
    // The renamer and converter are given defaults.get(); declared after it, they are destroyed
    // before it.
    std::unique_ptr<MCUserDefaults> defaults;
    std::unique_ptr<MCBatchRenamer> renamer;
    std::unique_ptr<MCBitmapConverter> converter;
    MCFileList files;
    MCBatchRenameSettings tokens;
};

Fixture &fixture()
{
    // Built on the first call, which is outside any timing loop, so the 10,000 files are not
    // measured.
    static Fixture shared;
    return shared;
}

// From recalculateInfo() to the notification, through the GUI thread's event loop; the
// counter "start_ms" is the part the GUI thread spends inside recalculateInfo() itself.
void recalculate(benchmark::State &state, bool withTokens)
{
    Fixture &f = fixture();
    // The converter is shared, so the previous benchmark's tokens must be replaced or cleared
    // here.
    f.converter->setRenameSettings(withTokens ? std::optional<MCBatchRenameSettings>(f.tokens) : std::nullopt);
    MCConvertOptionsPreviewTableViewModel model(*f.converter, f.renamer.get());
    model.setItems(f.files);
    int published = 0;
    const MCNotificationToken token = MCNotificationCenter::defaultCenter().addObserverForName(
        kMCPreviewTableViewModelDidRecalculateNotification, &model, [&](const MCNotification &) { ++published; });
    double startNanoseconds = 0;
    for (auto _ : state) {
        // Waiting for one more than the current count makes each iteration wait for its own
        // notification, not an earlier one.
        const int target = published + 1;
        QElapsedTimer start;
        start.start();
        model.recalculateInfo();
        // Accumulates only the synchronous part of recalculateInfo().
        startNanoseconds += double(start.nsecsElapsed());
        // Pumps events in passes of at most 5 ms until the notification arrives; the loop does not
        // end if it never does.
        while (published < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The observer's lambda captures `published` and `model` by reference, so it is removed before
    // they go out of scope.
    MCNotificationCenter::defaultCenter().removeObserver(token);
    // Average nanoseconds turned into milliseconds: 6,000,000 ns over 3 iterations gives 2 ms.
    state.counters["start_ms"] = benchmark::Counter(startNanoseconds / 1e6 / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kFileCount);
}

void BM_ConvertPreviewRecalculate(benchmark::State &state) { recalculate(state, false); }
BENCHMARK(BM_ConvertPreviewRecalculate)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ConvertPreviewRecalculateWithRenameTokens(benchmark::State &state) { recalculate(state, true); }
BENCHMARK(BM_ConvertPreviewRecalculateWithRenameTokens)->UseRealTime()->Unit(benchmark::kMillisecond);

// One page down and its repaint, over the whole table and back to the top, every thumbnail
// cached; the time is per page.
void BM_PreviewTableScrollPage(benchmark::State &state)
{
    Fixture &f = fixture();
    // Clears any rename tokens that an earlier benchmark left on the shared converter.
    f.converter->setRenameSettings(std::nullopt);
    auto model = std::make_shared<MCConvertOptionsPreviewTableViewModel>(*f.converter, f.renamer.get());
    model->setItems(f.files);
    MCPreviewTableViewController controller(QStringLiteral("MCConvertOptionsPreviewTableVC"), model, nullptr);
    QImage thumbnail(48, 32, QImage::Format_RGB32);
    thumbnail.fill(QColor(90, 120, 160));
    // At device ratio 2, the 48 × 32 pixel image is 24 × 16 in device-independent units.
    thumbnail.setDevicePixelRatio(2);
    for (const auto &file : f.files.mid(0, 200))
        controller.setImageForItem(thumbnail, file.get());
    // Waits for the calculation before the view is shown, so it stays out of the timed loop.
    model->waitUntilCalculated();
    QCoreApplication::processEvents();
    QWidget *view = controller.view();
    view->resize(1000, 700);
    view->show();
    QCoreApplication::processEvents();
    QScrollBar *bar = controller.previewTableView()->verticalScrollBar();
    int pages = 0;
    for (auto _ : state) {
        // The first 200 rows (the cache holds 200 files) scrolled page by page, then back.
        int next = bar->value() + bar->pageStep();
        // Wraps to the top once the next value would pass 200 * 26 = 5200 less one page step; with
        // a page step of 650, anything above 4550 returns to 0.
        if (next > 200 * 26 - bar->pageStep())
            next = 0;
        bar->setValue(next);
        // repaint() paints at once, so the paint falls inside the timing.
        controller.previewTableView()->viewport()->repaint();
        ++pages;
    }
    // One page per iteration, so items per second reads as pages per second.
    state.SetItemsProcessed(pages);
}
BENCHMARK(BM_PreviewTableScrollPage)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

QUILLON_BENCHMARK_MAIN_WITH_GUI_APPLICATION()

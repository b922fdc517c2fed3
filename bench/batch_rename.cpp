// Cost of naming a selection with the batch renamer: 10,000 library files with camera
// metadata named by a pattern of a capture date, camera and IPTC texts and a counter, on
// one thread and split over four (as preview tables on their own queues do), with and
// without a converter predicting size, resolution and extension.
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "bench/BenchMain.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageProperties.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Builds one shared set of 10,000 files with fixed image properties and two rename patterns, then
// times the renamer producing names for each benchmark thread's slice of those files. The fixture
// is built once in main, before any benchmark runs, so the timed loops contain only
// provideNamesForItems calls. The predicted pattern is the metadata pattern extended with width,
// height and DPI tokens, and only that pattern is given the converter. Each benchmark is
// registered for one and four threads and timed by wall clock.
constexpr int kFileCount = 10'000;

struct Fixture
{
    Fixture()
    {
        // `folder` is declared before `defaults`, so it is constructed before the preferences file
        // path is taken from it and destroyed after everything that uses it.
        defaults = std::make_unique<MCUserDefaults>(folder.filePath(QStringLiteral("Preferences.plist")));
        // The converter's own defaults are registered with autorotation turned on before the
        // renamer and converter are built on these defaults.
        QVariantMap registered = MCBitmapConverter::userDefaultsDictionary();
        registered.insert(kMCShouldAutorotateKey, true);
        defaults->registerDefaults(registered);
        renamer = std::make_unique<MCBatchRenamer>(defaults.get());
        converter = std::make_unique<MCBitmapConverter>(defaults.get());
        converter->setImageFormat(MCImageFormatPNG);

        for (int i = 0; i < kFileCount; ++i) {
            // Each "Day" folder holds 500 files: file 1234 becomes /Photos/Day 2/IMG_1234.JPG.
            auto file = MCFileContainer::newFileWithURL(QStringLiteral("/Photos/Day %1/IMG_%2.JPG").arg(i / 500).arg(i, 4, 10, QLatin1Char('0')));
            // Every file whose index is divisible by 3 gets orientation 6, the rest 1. The date
            // varies by day (1 + i % 28), minute (i % 60) and second (i * 7 % 60): file 1234 gets
            // "2021:05:03 10:34:58".
            file->fileInfo().reloadAllPropertiesFromImageInfo({
                {kCGImagePropertyPixelWidth, 6000},
                {kCGImagePropertyPixelHeight, 4000},
                {kCGImagePropertyOrientation, i % 3 ? 1 : 6},
                {kCGImagePropertyDPIWidth, 300.0},
                {kCGImagePropertyExifDictionary,
                 QVariantMap{{kCGImagePropertyExifDateTimeOriginal,
                              QStringLiteral("2021:05:%1 10:%2:%3").arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0')).arg((i * 7) % 60, 2, 10, QLatin1Char('0'))}}},
                {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFModel, QStringLiteral("EOS R5")}}},
                {kCGImagePropertyExifAuxDictionary,
                 QVariantMap{{kCGImagePropertyExifAuxLensModel, QStringLiteral("RF 24-70mm f/2.8L")}}},
                {kCGImagePropertyIPTCDictionary,
                 QVariantMap{{kCGImagePropertyIPTCKeywords, QStringList{"travel", "coast"}},
                             {kCGImagePropertyIPTCCity, QStringLiteral("Bergen")}}},
            });
            file->reloadCaptureDate();
            files.append(file);
        }
        const auto token = [](quint64 kind, const QVariantMap &settings = {}) {
            return MCBatchRenameElement(MCBatchRenameToken(kind, settings));
        };
        const auto text = [](const char *literal) { return MCBatchRenameElement(QVariant(QString::fromUtf8(literal))); };
        metadataPattern = MCBatchRenameSettings({
            token(MCBatchRenameTokenKindCaptureDate, {{kMCRenameDateFormatIDKey, 5}, {kMCRenameTimeFormatIDKey, 9}}),
            text("_"), token(MCBatchRenameTokenKindCameraModel, {{kMCRenameCaseKindKey, 2}}),
            text("_"), token(MCBatchRenameTokenKindLensModel),
            text("_"), token(MCBatchRenameTokenKindKeywords),
            text("_"), token(MCBatchRenameTokenKindIPTCCity),
            text("_"), token(MCBatchRenameTokenKindIndex, {{kMCRenameStartIndexKey, 1}, {kMCRenameNumberOfDigitsKey, 5}}),
        });
        // The copy keeps every element of the metadata pattern and only appends the size and
        // resolution tokens, so the two benchmarks differ only in those tokens and the converter.
        predictedPattern = metadataPattern;
        predictedPattern.tokens() << text("_") << token(MCBatchRenameTokenKindImageWidth) << text("x")
                                  << token(MCBatchRenameTokenKindImageHeight) << text("_")
                                  << token(MCBatchRenameTokenKindImageDPI);
    }

    QTemporaryDir folder;
    std::unique_ptr<MCUserDefaults> defaults;
    std::unique_ptr<MCBatchRenamer> renamer;
    std::unique_ptr<MCBitmapConverter> converter;
    QList<std::shared_ptr<MCFile>> files;
    MCBatchRenameSettings metadataPattern;
    MCBatchRenameSettings predictedPattern;
};

Fixture &fixture()
{
    // A function-local static is built on the first call and the same object is returned on every
    // later call.
    static Fixture shared;
    return shared;
}

// Each of the benchmark's threads names its own share of the 10,000 files, so one
// iteration names the whole selection however many threads share it.
void nameSelection(benchmark::State &state, bool withConverter)
{
    Fixture &f = fixture();
    // With four threads the share is 2,500 and thread 2 takes files 5,000 to 7,499. 10,000 divides
    // evenly by both registered thread counts, so every file is named exactly once per iteration.
    const int share = kFileCount / state.threads();
    const QList<std::shared_ptr<MCFile>> mine = f.files.mid(qsizetype(state.thread_index()) * share, share);
    const MCBatchRenameSettings &pattern = withConverter ? f.predictedPattern : f.metadataPattern;
    const MCBitmapConverter *converter = withConverter ? f.converter.get() : nullptr;
    for (auto _ : state) {
        const std::optional<QStringList> names = f.renamer->provideNamesForItems(mine, pattern, converter);
        benchmark::DoNotOptimize(names->constData());
    }
    // Each thread reports only the files of its own share for every iteration it ran.
    state.SetItemsProcessed(int64_t(state.iterations()) * share);
}

void BM_NameSelection(benchmark::State &state) { nameSelection(state, false); }
BENCHMARK(BM_NameSelection)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NameSelectionWithConverter(benchmark::State &state) { nameSelection(state, true); }
BENCHMARK(BM_NameSelectionWithConverter)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    fixture(); // built before the timed threads start
    return bench::runRegistered(argc, argv);
}

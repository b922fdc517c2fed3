// A phone's motion photo whose container directory, in extended XMP, lists 10,000 items: its
// conversion into JPEG with the metadata carried, and Rebuild Metadata through exiftool, each
// against the same photo with a directory of three (the picture, a depth map, the clip). The
// work of both grows with the items, so the long directory costs about what the short one does.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCFile.h"
#include "app/model/MCPathManager.h"
#include "bench/BenchMain.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/types/UTType.h"
#include "tests/support/MotionPhotoShapes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray smallJPEG()
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/seed.jpg");
    image.save(path, "JPEG");
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The motion photo with `count` items in its directory, the picture first and the clip last.
QByteArray motionPhoto(int count)
{
    using namespace motionphoto;
    const QByteArray video = clip(40000);
    QList<std::array<QByteArray, 3>> items = {{"image/jpeg", "Primary", "0"}};
    for (int i = 2; i < count; ++i)
        items.append({"image/jpeg", "Depth", QByteArray::number(1000 + i)});
    items.append({"video/mp4", "MotionPhoto", QByteArray::number(video.size())});
    return withSegments(smallJPEG(), extendedXmpSegments(kMotion, packet("", directory(items)))) + video;
}

QString writePhoto(const QString &folder, const QString &name, int count)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(motionPhoto(count)) > 0 ? path : QString();
}

void BM_ConvertDirectory(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = writePhoto(dir.path(), QStringLiteral("motion.jpg"), int(state.range(0)));
    const QString output = dir.path() + QStringLiteral("/converted.jpg");
    for (auto _ : state) {
        const CGImageSourceRef image = CGImageSource::createWithURL(source);
        if (!image) {
            state.SkipWithError("the photo cannot be read");
            break;
        }
        QVariantMap properties = image->copyPropertiesAtIndex(0);
        properties.insert(kMCImageDestinationMetadataSource, source);
        MCError error;
        auto destination = MCImageDestination::createWithURL(output, kUTTypeJPEG, 1, &error);
        if (!destination) {
            state.SkipWithError(error.toString().toStdString().c_str());
            break;
        }
        destination->addImage(image->createImageAtIndex(0), properties);
        if (!destination->finalize(&error)) {
            state.SkipWithError(error.toString().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_ConvertDirectory)->Arg(3)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rebuild Metadata on a fresh copy each time (the copy made outside the measurement), exiftool
// started before the first.
void BM_RebuildDirectory(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/motion.jpg");
    const QByteArray photo = motionPhoto(int(state.range(0)));
    MCUserDefaults defaults(dir.path() + QStringLiteral("/Preferences.plist"));
    MCMetadataConverter converter(&defaults);
    converter.addStagesFromArray({MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataRebuildMetadata::StageID)});
    auto file = MCFile::fileWithID(1);
    file->setFilePath(path);
    file->setFileName(QFileInfo(path).fileName());
    const auto freshCopy = [&] {
        QFile copy(path);
        const bool written = copy.open(QIODevice::WriteOnly | QIODevice::Truncate) && copy.write(photo) == photo.size();
        copy.close();
        file->reloadFileInfo();
        return written;
    };
    MCError warmUp;
    if (!freshCopy() || !converter.editMedataInFile(*file, &warmUp)) { // starts the tool outside the measurement
        state.SkipWithError("the first rebuild failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool written = freshCopy();
        state.ResumeTiming();
        MCError error;
        if (!written || !converter.editMedataInFile(*file, &error)) {
            state.SkipWithError(written ? error.toString().toStdString().c_str() : "the photo cannot be written");
            break;
        }
    }
    MCPathManager::defaultManager().cleanupTemporaryURLs();
}
BENCHMARK(BM_RebuildDirectory)->Arg(3)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

QUILLON_BENCHMARK_MAIN_WITH_APPLICATION()

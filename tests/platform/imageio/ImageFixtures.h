#pragma once

// Test images made at run time with ImageMagick's `convert` and tagged with `exiftool`, so
// every format and metadata case is a real file without storing binaries in the repository.
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageDestination.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace fixtures {

inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool haveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
}

// `convert <arguments...> <folder>/<name>`; the path, or empty when convert failed.
inline QString make(const QString &folder, const QString &name, const QStringList &arguments)
{
    const QString path = folder + QLatin1Char('/') + name;
    return run(QStringLiteral("convert"), arguments + QStringList{path}) ? path : QString();
}

// Writes tags with exiftool in place (numeric values: -n).
inline bool tag(const QString &path, const QStringList &assignments)
{
    return run(QStringLiteral("exiftool"),
               QStringList{QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-overwrite_original")} +
                   assignments + QStringList{path});
}

inline QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The 8-bit components of one pixel.
inline std::vector<int> pixel8(const CGImageRef &image, size_t x, size_t y)
{
    const CGImageRef eight = platform::createScaledImage8(image, 0);
    const size_t channels = eight->bitsPerPixel() / 8;
    std::vector<int> values;
    for (size_t c = 0; c < channels; ++c)
        values.push_back(eight->row(y)[x * channels + c]);
    return values;
}

// Writes the first image of `sourcePath` to `path` as `type`, with the source's dictionary as
// read (changed by `edit`) and its metadata carried from the file, as a conversion does. False,
// with the reason in `*why`, when the image cannot be read or written.
inline bool convertCarryingMetadata(const QString &sourcePath, const QString &path, const QString &type, QString *why,
                                    const std::function<void(QVariantMap &)> &edit = {})
{
    const CGImageSourceRef source = CGImageSource::createWithURL(sourcePath);
    if (!source) {
        *why = QStringLiteral("the source cannot be read");
        return false;
    }
    QVariantMap properties = source->copyPropertiesAtIndex(0);
    if (edit)
        edit(properties);
    properties.insert(kMCImageDestinationMetadataSource, sourcePath);
    MCError error;
    auto destination = MCImageDestination::createWithURL(path, type, 1, &error);
    if (destination) {
        destination->addImage(source->createImageAtIndex(0), properties);
        if (destination->finalize(&error))
            return true;
    }
    *why = error.toString();
    return false;
}

} // namespace fixtures

#define REQUIRE_IMAGE_TOOLS()                                                                                          \
    do {                                                                                                               \
        if (!fixtures::haveTools())                                                                                    \
            GTEST_SKIP() << "convert and exiftool are needed to make the test images";                                 \
    } while (0)

/*
 * Answers which image type identifiers the program reads and which of them are camera RAW. The
 * sets are built once inside function-local statics, whose initialization C++ runs exactly once
 * even with several threads. rawImageTypes and availableFileTypes derive from imageTypes, and the
 * format tests compare against fixed identifiers. The remaining members read a user default and
 * copy an image's bytes.
 */
#include "app/model/MCResourceManager.h"

#include "halvard/imageio/MCImageFunctions.h"
#include "halvard/imageio/MCUTType.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/ImageTypes.h"
#include "platform/types/UTType.h"

#include <algorithm>

const QString kMCUseFastBitmapGeneratorKey = QStringLiteral("UseFastBitmapGenerator");

MCResourceManager &MCResourceManager::defaultManager()
{
    // Created on the first call and kept for the program's life.
    static MCResourceManager manager;
    return manager;
}

QSet<QString> MCResourceManager::imageTypes()
{
    // The readable types, united with the plug-ins' types and public.webp; duplicates fold
    // together in the set.
    static const QSet<QString> types = [] {
        const QStringList readable = platform::CGImageSourceCopyTypeIdentifiers();
        QSet<QString> all(readable.begin(), readable.end());
        all.unite(MCImageTypes()); // what the loader plug-ins declared
        all.insert(QStringLiteral("public.webp"));
        return all;
    }();
    return types;
}

QSet<QString> MCResourceManager::rawImageTypes()
{
    static const QSet<QString> types = [] {
        // Filters imageTypes by conformance to the RAW type, so it never names a type imageTypes
        // lacks.
        QSet<QString> raw;
        for (const QString &type : imageTypes())
            if (platform::UTTypeConformsTo(type, kUTTypeRawImage))
                raw.insert(type);
        return raw;
    }();
    return types;
}

QList<std::shared_ptr<MCUTType>> MCResourceManager::availableFileTypes()
{
    static const QList<std::shared_ptr<MCUTType>> types = [] {
        QList<std::shared_ptr<MCUTType>> known;
        // Undeclared and dynamic identifiers get no entry.
        for (const QString &identifier : imageTypes())
            if (platform::UTTypeIsDeclared(identifier) && !platform::UTTypeIsDynamic(identifier))
                known.append(MCUTType::typeWithIdentifier(identifier));
        std::sort(known.begin(), known.end(), [](const auto &a, const auto &b) {
            const int order = a->typeDescription().compare(b->typeDescription());
            // Ties in description fall back to the identifier, so the order is the same from run
            // to run.
            return order != 0 ? order < 0 : a->typeIdentifier() < b->typeIdentifier();
        });
        return known;
    }();
    return types;
}

bool MCResourceManager::isImageType(const QString &identifier)
{
    // An empty identifier answers false before the set is consulted.
    return !identifier.isEmpty() && imageTypes().contains(identifier);
}

bool MCResourceManager::isRAWImageType(const QString &identifier)
{
    return !identifier.isEmpty() && rawImageTypes().contains(identifier);
}

bool MCResourceManager::isRAWImageAtURL(const QString &path)
{
    // An empty path is refused before its type is looked up.
    return !path.isEmpty() && isRAWImageType(platform::UTTypeOfFileAtPath(path));
}

bool MCResourceManager::isJPEGImageType(const QString &identifier) { return identifier == kUTTypeJPEG; }
bool MCResourceManager::isBMPImageType(const QString &identifier) { return identifier == kUTTypeBMP; }
bool MCResourceManager::isGIFImageType(const QString &identifier) { return identifier == kUTTypeGIF; }
bool MCResourceManager::isJPEG2000ImageType(const QString &identifier) { return identifier == kUTTypeJPEG2000; }
bool MCResourceManager::isPNGImageType(const QString &identifier) { return identifier == kUTTypePNG; }
bool MCResourceManager::isTIFFImageType(const QString &identifier) { return identifier == kUTTypeTIFF; }
bool MCResourceManager::isPDFImageType(const QString &identifier) { return identifier == kUTTypePDF; }
bool MCResourceManager::isHEICImageType(const QString &identifier)
{
    return identifier == kUTTypeHEIC || identifier == kUTTypeHEIF;
}

bool MCResourceManager::usesFastThumbnailGenerator() const
{
    return MCUserDefaults::standardUserDefaults().boolForKey(kMCUseFastBitmapGeneratorKey);
}

QByteArray MCResourceManager::newImageDataFromImage(const CGImageRef &image) const
{
    // A null image or one with no bytes gives an empty array; otherwise byteCount bytes are copied
    // from the start of the buffer.
    if (!image || !image->bytes())
        return {};
    return QByteArray(reinterpret_cast<const char *>(image->bytes()), qsizetype(image->byteCount()));
}

/*
 * Adapts a platform image source to the loader's MCImageSource interface, and every read uses the
 * first image in the source (index 0). Each override forwards to the wrapped source. Thumbnail
 * reads first turn the loader's options into a platform option map through thumbnailOptions, and
 * minimum-side reads pass the size as a decode option. Errors are whatever the wrapped source
 * reports.
 */
#pragma once

#include "halvard/imageio/MCImageLoaderExtension.h"

#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"

// An image-loader source over a platform image source: the plug-ins that decode through
// platform/imageio wrap their CGImageSource in this to answer the loader.
class MCCGImageSourceAdapter final : public MCImageSource
{
public:
    explicit MCCGImageSourceAdapter(CGImageSourceRef source) : m_source(std::move(source)) {}

    CGImageRef newImage() override { return m_source->createImageAtIndex(0); }

    CGImageRef newThumbnailWithOptions(const MCThumbnailReadingOptions &options) override
    {
        return m_source->createThumbnailAtIndex(0, thumbnailOptions(options));
    }

    std::optional<QVariantMap> metadata() override
    {
        // A source with no images has no index 0 to query, so the result is empty rather than a
        // property map.
        if (m_source->count() == 0)
            return std::nullopt;
        return m_source->copyPropertiesAtIndex(0);
    }

    MCError error() const override { return m_source->error(); }

    CGImageRef newImageWithMinimumSide(quint64 minimumSide) override
    {
        // Zero means no size constraint, so the full image is decoded.
        if (minimumSide == 0)
            return newImage();
        return m_source->createImageAtIndex(0, {{kMCImageSourceDecodeMinimumPixelSize, qint64(minimumSide)}});
    }

    std::unique_ptr<platform::ImageRowReader> newRowReaderWithMinimumSide(quint64 minimumSide) override
    {
        // Unlike newImageWithMinimumSide, zero is not special-cased here and goes to the row
        // reader unchanged.
        return m_source->createReducedRowReaderAtIndex(0, size_t(minimumSide));
    }

    const CGImageSourceRef &source() const { return m_source; }

    // The platform option dictionary of the loader's thumbnail options.
    static QVariantMap thumbnailOptions(const MCThumbnailReadingOptions &options)
    {
        QVariantMap map{
            {kCGImageSourceCreateThumbnailFromImageAlways, options.createThumbnailFromImageAlways},
            {kCGImageSourceCreateThumbnailFromImageIfAbsent, options.createThumbnailFromImageIfAbsent},
            {kCGImageSourceCreateThumbnailWithTransform, options.createThumbnailWithTransform},
        };
        // The max-size key is added only for a positive size, so zero leaves it out of the map
        // entirely.
        if (options.thumbnailMaxPixelSize > 0)
            map.insert(kCGImageSourceThumbnailMaxPixelSize, qint64(options.thumbnailMaxPixelSize));
        return map;
    }

private:
    CGImageSourceRef m_source;
};

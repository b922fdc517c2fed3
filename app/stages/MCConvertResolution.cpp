/*
 * Stamps a chosen dots-per-inch value into the photo's properties and leaves the pixels alone.
 * convertBitmap writes it to the top-level DPI keys and to the TIFF sub-dictionary.
 * resolutionForResolution reports the same value to callers asking what the output will carry.
 * Both act only while the stage is active and the value is writable.
 */
#include "app/stages/MCConvertResolution.h"

#include "platform/imageio/MCImageProperties.h"

#include <limits>

const QString MCConvertResolution::kResolutionDPIKey = QStringLiteral("resolutionDPI");

const MCStageParameters &MCConvertResolution::parameters() const
{
    // The panel offers 1 to 65535 dots per inch (the range the file formats store); a nil
    // becomes 72. The setter takes any value, as a stored preset may hold one.
    static const MCStageParameters table = {
        {.name = kResolutionDPIKey, .type = MCStageParameterType::Unsigned, .defaultValue = 72, .minimum = 1.0,
         .maximum = 65535.0, .nilValue = 72.0, .hashFactor = 1},
    };
    return table;
}

bool MCConvertResolution::isWritableResolution() const
{
    const quint64 dpi = resolutionDPI();
    // Zero is rejected, and so is anything above the 32-bit unsigned limit, which the quint64
    // setter can still store (for example 5000000000).
    return dpi > 0 && dpi <= std::numeric_limits<quint32>::max();
}

quint64 MCConvertResolution::resolutionForResolution(quint64 resolution) const
{
    // When the stage is inactive or its value is unwritable, the incoming resolution passes
    // through unchanged.
    return isActive() && isWritableResolution() ? resolutionDPI() : resolution;
}

bool MCConvertResolution::convertBitmap(MCBitmap *, QVariantMap &metadata, const MCFile *, MCError *)
{
    if (!isActive())
        return true;
    // An active stage holding an unwritable value fails the conversion instead of skipping
    // quietly.
    if (!isWritableResolution())
        return false;
    const double dpi = double(resolutionDPI());
    metadata.insert(kCGImagePropertyDPIWidth, dpi);
    metadata.insert(kCGImagePropertyDPIHeight, dpi);
    // The TIFF dictionary is copied out, updated and put back so its other entries survive; a
    // missing one starts as an empty map.
    QVariantMap tiff = metadata.value(kCGImagePropertyTIFFDictionary).toMap();
    tiff.insert(kCGImagePropertyTIFFXResolution, dpi);
    tiff.insert(kCGImagePropertyTIFFYResolution, dpi);
    // In the TIFF scheme, unit 2 means inches, which matches the dots-per-inch values above.
    tiff.insert(kCGImagePropertyTIFFResolutionUnit, 2);
    metadata.insert(kCGImagePropertyTIFFDictionary, tiff);
    return true;
}

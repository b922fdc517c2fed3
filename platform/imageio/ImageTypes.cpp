/*
 * Holds the type identifier lists the image source answers with: the camera RAW types, and every
 * readable type, which is the common formats followed by those RAW types. Each list is built once,
 * on the first call, as a function-local static, and handed out as a QStringList that shares its
 * data.
 */
#include "platform/imageio/ImageTypes.h"

#include "platform/types/UTType.h"

namespace platform {

QStringList cameraRawTypeIdentifiers()
{
    // Built once on first use; C++ runs the initialisation of a function-local static only once,
    // even when threads call together.
    static const QStringList types = {
        QStringLiteral("com.adobe.raw-image"),        QStringLiteral("com.canon.crw-raw-image"),
        QStringLiteral("com.canon.cr2-raw-image"),    QStringLiteral("com.canon.cr3-raw-image"),
        QStringLiteral("com.nikon.raw-image"),        QStringLiteral("com.nikon.nrw-raw-image"),
        QStringLiteral("com.sony.arw-raw-image"),     QStringLiteral("com.sony.sr2-raw-image"),
        QStringLiteral("com.sony.raw-image"),         QStringLiteral("com.olympus.raw-image"),
        QStringLiteral("com.olympus.or-raw-image"),   QStringLiteral("com.fuji.raw-image"),
        QStringLiteral("com.panasonic.rw2-raw-image"), QStringLiteral("com.panasonic.raw-image"),
        QStringLiteral("com.leica.rwl-raw-image"),    QStringLiteral("com.pentax.raw-image"),
        QStringLiteral("com.samsung.raw-image"),      QStringLiteral("com.konicaminolta.raw-image"),
        QStringLiteral("com.epson.raw-image"),        QStringLiteral("com.kodak.raw-image"),
        QStringLiteral("com.sigma.raw-image"),        QStringLiteral("com.hasselblad.3fr-raw-image"),
        QStringLiteral("com.hasselblad.fff-raw-image"), QStringLiteral("com.phaseone.raw-image"),
        QStringLiteral("com.leafamerica.raw-image"),
    };
    return types;
}

QStringList CGImageSourceCopyTypeIdentifiers()
{
    // Concatenated once, so the RAW entries follow the common formats in the order of their own
    // list.
    static const QStringList types = QStringList{
        QStringLiteral("public.jpeg"), QStringLiteral("public.png"),  QStringLiteral("public.tiff"),
        QStringLiteral("com.compuserve.gif"), QStringLiteral("com.microsoft.bmp"),
        QStringLiteral("org.webmproject.webp"), QStringLiteral("public.heic"), QStringLiteral("public.heif"),
        QStringLiteral("public.avif"), QStringLiteral("public.jpeg-2000"), QStringLiteral("public.pbm"),
        QStringLiteral("com.microsoft.ico"), QStringLiteral("com.truevision.tga-image"), QStringLiteral("com.sgi.sgi-image"),
        QStringLiteral("com.ilm.openexr-image"), QStringLiteral("public.jpeg-xl"),
    } + cameraRawTypeIdentifiers();
    return types;
}

bool isCameraRawType(const QString &identifier)
{
    // Answers by type conformance, not by looking the identifier up in cameraRawTypeIdentifiers(),
    // so the two can disagree wherever the conformance table and the list differ.
    return UTTypeConformsTo(identifier, kUTTypeRawImage);
}

} // namespace platform

#include "app/library/MCLibraryServices.h"

#include "app/model/MCFileInfo.h"
#include "halvard/imageio/MCImageLoader.h"
#include "platform/imageio/MCPdfMetadata.h"

#include <QFile>

namespace quillon {

void installLibraryServices()
{
    MCFileInfo::setImageInfoReader([](const QString &path) {
        // An unreadable file gives no dictionary, which clears the properties it would fill.
        if (std::optional<QVariantMap> properties = MCImageLoader::metadataFromImageAtURL(path))
            return *properties;
        // A PDF (a conversion's output) has no image source, but keeps metadata the edits
        // start from: its keywords above all.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.peek(5) != "%PDF-")
            return QVariantMap();
        return platform::readPdfMetadata(file.readAll());
    });
}

} // namespace quillon

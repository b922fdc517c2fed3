#pragma once

// The photos named on a driver's command line, as the photo list holds them.
#include "app/library/MCLibraryServices.h"
#include "app/model/MCFile.h"

#include <QFileInfo>
#include <QStringList>

// One library file per path: its file facts and, with `readMetadata`, its metadata read as the
// photo list reads it (keywords, capture date and the like, which some stages start from).
inline MCFileList benchLibraryFiles(const QStringList &paths, bool readMetadata)
{
    if (readMetadata)
        quillon::installLibraryServices();
    MCFileList files;
    quint64 id = 1;
    for (const QString &path : paths) {
        const QFileInfo source(path);
        auto file = MCFile::fileWithID(id++);
        file->setFilePath(source.absoluteFilePath());
        file->setFileName(source.fileName());
        file->setFolderPath(source.absolutePath());
        file->reloadFileInfo();
        if (readMetadata)
            file->reloadMetadata();
        files << file;
    }
    return files;
}

/*
 * Produces the output names of a conversion. When the converter carries rename settings, the batch
 * renamer names the list with the converter passed in, so its predictions apply. Otherwise each
 * file's title gets the converter's extension through MCConvertOutputNameForTitle, which uses the
 * renamer's cleaning and length rules.
 */
#include "app/library/MCConvertOutputNames.h"

#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"

std::optional<QStringList> MCConvertOutputNames(const MCFileList &files, const MCBitmapConverter &converter,
                                                const MCBatchRenamer &renamer,
                                                const std::function<bool()> &isCancelled)
{
    if (const std::optional<MCBatchRenameSettings> &settings = converter.renameSettings()) {
        std::optional<QStringList> names = renamer.provideNamesForItems(files, *settings, &converter, isCancelled);
        if (names) {
            for (QString &name : *names)
                name.replace(QLatin1Char('/'), QLatin1Char(':'));
        }
        return names;
    }
    const QString extension = converter.imageFileExtension();
    QStringList names;
    names.reserve(files.size());
    for (const std::shared_ptr<MCFile> &file : files) {
        if (isCancelled && isCancelled())
            return std::nullopt;
        // A null entry gives an empty name here, whereas the renamer path throws for one.
        names.append(file ? MCConvertOutputNameForTitle(file->browserItemTitle(), extension) : QString());
    }
    return names;
}

QStringList MCConvertOutputNames(const MCFileList &files, const MCBitmapConverter &converter)
{
    // With no cancel callback the names are never dropped, so the optional always holds a list.
    return *MCConvertOutputNames(files, converter, MCBatchRenamer::defaultBatchRenamer());
}

QString MCConvertOutputNameForTitle(const QString &title, const QString &extension)
{
    // The last "." of the name starts its extension; a name that only begins with one has none.
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    // "a.b.png" has its last dot at index 3, giving the stem "a.b".
    const QString stem = dot > 0 ? title.left(dot) : title;
    return MCBatchRenamer::fileNameWithStem(MCBatchRenamer::safeFileNamePiece(stem), extension);
}

bool MCIsUsableOutputFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

#include "app/model/MCUniqueFileNames.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

// True when anything, even a dangling link, has this name.
bool nameExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

// Splits the last path component at its extension; a leading dot (a hidden name) starts no
// extension.
struct NameParts
{
    QString stem;      // the path without its extension (and without the dot)
    QString extension; // without the dot; may be empty
};

NameParts splitExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        return {path, {}};
    return {path.left(dot), path.mid(dot + 1)};
}

QString candidate(const NameParts &parts, int number)
{
    QString name = parts.stem + QLatin1Char(' ') + QString::number(number);
    if (!parts.extension.isEmpty())
        name += QLatin1Char('.') + parts.extension;
    return name;
}

} // namespace

QString MCFirstAcceptedFileName(const QString &path, const std::function<bool(const QString &)> &accept)
{
    if (accept(path))
        return path;
    const NameParts parts = splitExtension(path);
    for (int number = 2; number < kMCMaximumUniqueNameAttempts + 2; ++number) {
        const QString name = candidate(parts, number);
        if (accept(name))
            return name;
    }
    return {};
}

QString MCUniqueFileURLForURL(const QString &path)
{
    if (path.isEmpty())
        return {};
    return MCFirstAcceptedFileName(path, [](const QString &name) { return !nameExists(name); });
}

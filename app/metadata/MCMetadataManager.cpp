#include "app/metadata/MCMetadataManager.h"

#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataEdit.h"
#include "halvard/collections/MCOrderedDictionary.h"
#include "platform/core/MCBundle.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>
#include <unistd.h>

const QString kMCMetadataPreScriptsKey = QStringLiteral("MCMetadataPreScriptsKey");
const QString kMCMetadataPostScriptsKey = QStringLiteral("MCMetadataPostScriptsKey");
const QString kMCMetadataCaptureDateShiftKey = QStringLiteral("MCMetadataCaptureDateShiftKey");

using namespace MCMetadataToolSupport;

// ---------------------------------------------------------------- MCExifTool

MCExifTool::MCExifTool(QString programPath)
    : m_programPath(std::move(programPath))
{
}

MCExifTool::~MCExifTool() = default; // the client's destructor stops the child

QString MCExifTool::toolPath()
{
    const QString fromEnvironment = qEnvironmentVariable("QUILLONX_EXIFTOOL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString bundled = platform::pathForResource(QStringLiteral("ExifTool/exiftool"));
    if (QFileInfo(bundled).isExecutable() && QFileInfo(bundled).isFile())
        return bundled;
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

QString MCExifTool::configPath()
{
    const QString config = platform::pathForResource(QStringLiteral("ExifTool/quillonx.config"));
    return QFileInfo(config).isFile() ? QFileInfo(config).absoluteFilePath() : QString();
}

ExifTool *MCExifTool::exifTool()
{
    if (m_exifTool)
        return m_exifTool.get();
    const QString path = m_programPath.isEmpty() ? toolPath() : m_programPath;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return nullptr;
    m_exifTool = std::make_unique<ExifTool>(info.absoluteFilePath());
    m_exifTool->setConfigFile(configPath());
    m_exifTool->setStartupAllowance(m_startupAllowance);
    return m_exifTool.get();
}

void MCExifTool::setTimeouts(double readSeconds, double writeSeconds, double startupSeconds)
{
    m_readTimeout = readSeconds;
    m_writeTimeout = writeSeconds;
    m_startupAllowance = startupSeconds;
    if (m_exifTool)
        m_exifTool->setStartupAllowance(startupSeconds);
}

QString MCExifTool::stringFromNumber(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

std::optional<QVariantMap> MCExifTool::readMetadataAtURL(const QString &path, MCError *error)
{
    ExifTool *tool = exifTool();
    if (!tool) {
        MCSetError(error, metadataError(1, path, notFoundText()));
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        MCSetError(error, metadataError(1, path, posixText(info.isDir() ? EISDIR : ENOENT),
                                        MCError::errorWithPOSIXCode(info.isDir() ? EISDIR : ENOENT, path)));
        return std::nullopt;
    }
    // A path the tool cannot be given is read through a plain-named link, removed afterwards;
    // the tags naming the file then name it, not the link.
    QString toolPath = info.absoluteFilePath();
    std::unique_ptr<QTemporaryDir> plainFolder;
    if (!ExifTool::isPlainArgument(QFile::encodeName(toolPath))) {
        plainFolder = makePlainFolder();
        const QString link = plainFolder ? plainFolder->filePath(plainName(toolPath)) : QString();
        if (link.isEmpty() || ::symlink(QFile::encodeName(toolPath).constData(), QFile::encodeName(link).constData()) != 0) {
            const int code = link.isEmpty() ? EIO : errno;
            MCSetError(error, metadataError(1, path, posixText(code), MCError::errorWithPOSIXCode(code, path)));
            return std::nullopt;
        }
        toolPath = link;
    }
    tool->setCancellationHandler({});
    const std::optional<QList<TagInfo>> tags = tool->imageInfo(toolPath, {}, m_readTimeout);
    std::optional<QVariantMap> result;
    if (tags) {
        result = QVariantMap();
        for (const TagInfo &tag : *tags) {
            if (tag.name.isNull() || tag.value.isNull())
                continue;
            result->insert(QString::fromUtf8(tag.name), QString::fromUtf8(tag.value));
        }
        if (plainFolder) {
            for (const auto &[name, value] : {std::pair{"SourceFile", info.absoluteFilePath()},
                                              std::pair{"FileName", info.fileName()},
                                              std::pair{"Directory", info.absolutePath()}}) {
                if (result->contains(QLatin1String(name)))
                    result->insert(QLatin1String(name), value);
            }
        }
    }
    if (tool->lastResult() < 1) {
        qInfo("Error executing exiftool!");
        MCSetError(error, metadataError(1, path, resultText(tool->lastResult())));
        return std::nullopt;
    }
    const QByteArray errorText = tool->standardError().trimmed();
    if (!errorText.isEmpty()) {
        echo(errorText);
        MCSetError(error, metadataError(1, path, QString::fromUtf8(errorText)));
    } else if (!result) {
        MCSetError(error, metadataError(1, path, tr("exiftool found no metadata.")));
    }
    return result;
}

bool MCExifTool::runEdit(const QString &path, MCError *error, const MCCancellationCheck &isCancelled, bool *changed,
                         QString *keptAsStored, const std::function<bool(MCMetadataEdit &)> &prepare)
{
    if (changed)
        *changed = false;
    if (keptAsStored)
        keptAsStored->clear();
    ExifTool *tool = exifTool();
    if (!tool) {
        qInfo("Error creating exiftool!");
        return MCSetError(error, metadataError(3, path, notFoundText()));
    }
    MCMetadataEdit edit(*tool, path, m_readTimeout, m_writeTimeout, isCancelled);
    if (!prepare(edit))
        return MCSetError(error, edit.error());
    if (!edit.run(error, changed))
        return false;
    if (keptAsStored)
        *keptAsStored = edit.keptAsStored();
    return true;
}

bool MCExifTool::updateMetadataForImageAtURL(const QString &path, const MCMetadataValues &values,
                                             const QStringList &preScripts, const QStringList &postScripts,
                                             MCError *error, const MCCancellationCheck &isCancelled, bool *changed)
{
    return runEdit(path, error, isCancelled, changed, nullptr,
                   [&](MCMetadataEdit &edit) { return edit.setValues(values, preScripts, postScripts); });
}

bool MCExifTool::updateMetadataForImageAtURL(const QString &path, const MCMetadataPlanner &planner, MCError *error,
                                             const MCCancellationCheck &isCancelled, bool *changed,
                                             QString *keptAsStored)
{
    return runEdit(path, error, isCancelled, changed, keptAsStored, [&](MCMetadataEdit &edit) {
        edit.setPlanner(planner);
        return true;
    });
}

// ---------------------------------------------------------------- MCMetadataManager

MCMetadataManager &MCMetadataManager::defaultManager()
{
    static MCMetadataManager manager;
    return manager;
}

MCMetadataManager::MCMetadataManager() = default;
MCMetadataManager::~MCMetadataManager() = default;

MCExifTool *MCMetadataManager::exifTool()
{
    // Called under m_lock.
    if (!m_exifTool) {
        m_exifTool = std::make_unique<MCExifTool>(m_toolPath);
        m_exifTool->setTimeouts(m_readTimeout, m_writeTimeout);
    }
    return m_exifTool.get();
}

void MCMetadataManager::readMetadataAtURL(const QString &path,
                                          const std::function<void(const std::optional<QVariantMap> &, const MCError &)> &reply)
{
    MCError error;
    const std::optional<QVariantMap> tags = readMetadataAtURL(path, &error);
    if (reply)
        reply(tags, error);
}

std::optional<QVariantMap> MCMetadataManager::readMetadataAtURL(const QString &path, MCError *error)
{
    std::lock_guard<std::mutex> locked(m_lock);
    return exifTool()->readMetadataAtURL(path, error);
}

bool MCMetadataManager::updateMetadataForImageAtURL(const QString &path, const MCMetadataValues &values, MCError *error,
                                                    const MCCancellationCheck &isCancelled, bool *changed)
{
    QStringList preScripts;
    QStringList postScripts;
    MCMetadataValues tagValues;
    MCMetadataEdit::splitScripts(values, &tagValues, &preScripts, &postScripts);
    std::lock_guard<std::mutex> locked(m_lock);
    return exifTool()->updateMetadataForImageAtURL(path, tagValues, preScripts, postScripts, error, isCancelled,
                                                   changed);
}

bool MCMetadataManager::updateMetadataForImageAtURL(const QString &path, const MCMetadataPlanner &planner, MCError *error,
                                                    const MCCancellationCheck &isCancelled, bool *changed,
                                                    QString *keptAsStored)
{
    std::lock_guard<std::mutex> locked(m_lock);
    return exifTool()->updateMetadataForImageAtURL(path, planner, error, isCancelled, changed, keptAsStored);
}

bool MCMetadataManager::updateMetadataForImageAtURL(const QString &path, const MCOrderedDictionary &values, MCError *error,
                                                    const MCCancellationCheck &isCancelled, bool *changed)
{
    MCMetadataValues ordered;
    values.enumerateKeysAndObjectsUsingBlock(
        [&](const QString &key, const QVariant &object, qint64, bool *) { ordered.append({key, object}); });
    return updateMetadataForImageAtURL(path, ordered, error, isCancelled, changed);
}

bool MCMetadataManager::updateMetadataForImageAtURL(const QString &path, const QVariantMap &values, MCError *error)
{
    MCMetadataValues ordered;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        ordered.append({it.key(), it.value()});
    return updateMetadataForImageAtURL(path, ordered, error);
}

void MCMetadataManager::setExifToolPath(const QString &path)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_toolPath = path;
    m_exifTool.reset();
}

void MCMetadataManager::setTimeouts(double readSeconds, double writeSeconds)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_readTimeout = readSeconds;
    m_writeTimeout = writeSeconds;
    if (m_exifTool)
        m_exifTool->setTimeouts(readSeconds, writeSeconds);
}

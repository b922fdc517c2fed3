#include "ExifToolFileTest.h"

#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCFile.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCMetadataReader.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace testsupport {

MCEditMetadataStageRef removal(bool gps, bool iptc, bool owner, bool camera, bool date)
{
    auto stage = make<MCEditMetadataRemovePrivateTags>();
    stage->setRemovesGPS(gps);
    stage->setRemovesBurst(false);
    stage->setRemovesIPTC(iptc);
    stage->setRemovesOwnerCopyrightInfo(owner);
    stage->setRemovesCameraInfo(camera);
    stage->setRemovesCaptureDate(date);
    return stage;
}

MCEditMetadataStageRef factoryRemovePrivateTags()
{
    MCEditMetadataStageRef stage = removal(true, true, true, true, true);
    std::static_pointer_cast<MCEditMetadataRemovePrivateTags>(stage)->setRemovesBurst(true);
    return stage;
}

QList<std::pair<const char *, MCEditMetadataStageRef>> everydayEdits()
{
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Harbour, Dawn"));
    auto date = make<MCEditMetadataSetCaptureDate>();
    date->setDate(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("© Harbour Photo"));
    owner->setOwner(QStringLiteral("A. Photographer"));
    return {{"rating", rating}, {"keywords", keywords}, {"capture date", date}, {"copyright and owner", owner}};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString makePhoto(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("png")) {
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image.save(path, suffix == QLatin1String("jpg") ? "JPEG" : "PNG") ? path : QString();
    }
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return {};
    QProcess process;
    process.start(convert, {QStringLiteral("-size"), QStringLiteral("16x12"), QStringLiteral("xc:teal"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0 || !QFileInfo::exists(path))
        return {};
    return path;
}

QByteArray pdfOf(const QList<QByteArray> &objects, bool info)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" +
           (info ? " /Info " + QByteArray::number(objects.size()) + " 0 R" : QByteArray()) + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray runTool(const QStringList &arguments, bool *ok)
{
    // The tool reads and writes the names the program starts it with.
    const QString config = MCExifTool::configPath();
    QProcess process;
    process.start(QStringLiteral("exiftool"),
                  (config.isEmpty() ? QStringList() : QStringList{QStringLiteral("-config"), config}) + arguments);
    const bool finished = process.waitForFinished(60000) && process.exitCode() == 0;
    if (ok)
        *ok = finished;
    return process.readAllStandardOutput();
}

QStringList toolListing(const QString &path)
{
    QStringList lines;
    static const QRegularExpression line(QStringLiteral("^\\[([^\\]]+)\\]\\s+(\\S+)\\s*: ?(.*)$"));
    for (const QString &text : QString::fromUtf8(runTool({"-a", "-u", "-G1", "-s", "--System:all", path})).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch() && m.captured(1) != QLatin1String("ExifTool"))
            lines << m.captured(1) + ':' + m.captured(2) + '=' + m.captured(3);
    }
    return lines;
}

std::string xmpLines(const QString &path)
{
    QStringList lines;
    for (const QString &line : toolListing(path))
        if (line.startsWith(QLatin1String("XMP-")) && !line.startsWith(QLatin1String("XMP-x:")))
            lines << line;
    lines.sort();
    return lines.join('\n').toStdString();
}

QStringList validationWarnings(const QString &path)
{
    QStringList warnings;
    for (const QString &line : QString::fromUtf8(runTool({"-validate", "-warning", "-a", "-s", path})).split('\n'))
        if (line.startsWith(QLatin1String("Warning")))
            warnings << line.section(':', 1).trimmed();
    return warnings;
}

QByteArray decodedPixels(const QString &path)
{
    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    const CGImageRef image = source ? source->createImageAtIndex(0) : CGImageRef();
    if (!image)
        return {};
    QByteArray rows = QByteArray::number(qulonglong(image->width())) + 'x' + QByteArray::number(qulonglong(image->height()));
    const size_t rowBytes = image->width() * image->bitsPerPixel() / 8;
    for (size_t y = 0; y < image->height(); ++y)
        rows.append(reinterpret_cast<const char *>(image->row(y)), qsizetype(rowBytes));
    return rows;
}

QStringList linesOf(const QStringList &listing, const QStringList &names)
{
    QStringList found;
    for (const QString &line : listing) {
        const QString tag = line.section('=', 0, 0);
        if (names.contains(tag, Qt::CaseInsensitive) || names.contains(tag.section(':', 1), Qt::CaseInsensitive))
            found << line;
    }
    return found;
}

ExifToolFileTest::ExifToolFileTest(const QString &folderPrefix) : m_folderPrefix(folderPrefix) {}

ExifToolFileTest::~ExifToolFileTest() = default;

void ExifToolFileTest::SetUp()
{
    if (MCExifTool::toolPath().isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    MCMetadataManager::defaultManager().setExifToolPath({});
    m_folder = makeTemporaryFolder(m_folderPrefix);
    m_defaults = std::make_unique<MCUserDefaults>(m_folder + QStringLiteral("/Preferences.plist"));
}

QString ExifToolFileTest::makeSmallPhoto(const QString &name) const
{
    const QString path = m_folder + QLatin1Char('/') + name;
    QImage image(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 15, 128));
    return image.save(path) ? path : QString();
}

bool ExifToolFileTest::edit(const MCFile &file, const QList<MCEditMetadataStageRef> &stages, MCError *error,
                            bool *changed, const MCCancellationCheck &hook, QString *keptAsStored)
{
    MCMetadataConverter converter(m_defaults.get());
    converter.addStagesFromArray(stages);
    return converter.editMedataInFile(file, error, hook, changed, keptAsStored);
}

bool ExifToolFileTest::editPhoto(const QString &path, const MCEditMetadataStageRef &stage, MCError *error,
                                 bool *changed, bool readsMetadata, QString *keptAsStored)
{
    return editPhoto(path, QList<MCEditMetadataStageRef>{stage}, error, changed, readsMetadata, keptAsStored);
}

bool ExifToolFileTest::editPhoto(const QString &path, const QList<MCEditMetadataStageRef> &stages, MCError *error,
                                 bool *changed, bool readsMetadata, QString *keptAsStored)
{
    static quint64 nextID = 7000;
    auto file = MCFile::fileWithID(nextID++);
    file->setFilePath(path);
    file->setFileName(QFileInfo(path).fileName());
    file->reloadFileInfo();
    if (readsMetadata) {
        file->fileInfo().reloadAllPropertiesFromImageInfo(platform::readImageMetadata(contents(path)));
        file->reloadCaptureDate();
    }
    return edit(*file, stages, error, changed, {}, keptAsStored);
}

} // namespace testsupport

/*
 * Predicts in the background, for each photo in the list, the output file name and pixel size the
 * converter would give it, and turns them into the preview table's "before → after" columns and a
 * warning badge. recalculateInfo takes a snapshot of the items, of a prediction copy of the
 * converter, of the autorotation setting and of the renamer, and runs the work on m_queue.
 * Finished work hands back a closure that replaces m_results and the two "bad" flags together.
 * fileNameForItem, imageSizeForItem, stringValueForFile and imageValueForFile all read m_results,
 * and each falls back to the original values until a first run has published.
 */
#include "app/dialogs/MCConvertOptionsPreviewTableViewModel.h"

#include "app/dialogs/MCPreviewTableImages.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/library/MCBatchRenamer.h"
#include "app/library/MCConvertOutputNames.h"
#include "app/model/MCFile.h"
#include "platform/core/MCUserDefaults.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Every string here is translated in the context named after the model class, so the entries share
// one translation context.
QString tr(const char *text) { return QCoreApplication::translate("MCConvertOptionsPreviewTableViewModel", text); }

// Limits used by sizeProblem: each side may be at most 65500 and the area at most 2^30 pixels. For
// example, 40000 × 30000 passes the side test but is 1.2e9 pixels, so it counts as too large.
constexpr double kMaximumSide = 65500.0;
constexpr double kMaximumPixels = 1073741824.0; // 2^30

// The platform's path extension: what follows the last "." of the name, none when the name
// only begins with it.
QString pathExtension(const QString &path)
{
    // lastIndexOf returns -1 when there is no slash, so +1 starts at 0 and the whole path is the
    // name. "dir/photo.JPG" gives "JPG"; "dir/.hidden" has its dot at 0 and gives no extension.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// An empty profile name is shown as a translated "None" on either side of the arrow.
QString profileOrNone(const QString &name) { return name.isEmpty() ? tr("None") : name; }

// "6000x4000"; a side that is not a finite number (a stage dividing by the 0 × 0 of a file
// that could not be read) shows as 0.
QString sizeText(const QSizeF &size)
{
    // Stops an infinite or NaN side from printing as "inf" or "nan" in the size column.
    auto side = [](double value) { return std::isfinite(value) ? value : 0.0; };
    return QString::asprintf("%.0fx%.0f", side(size.width()), side(size.height()));
}

} // namespace

// With no renamer given, the default batch renamer names the files. The queue's name is only a
// label for its work.
MCConvertOptionsPreviewTableViewModel::MCConvertOptionsPreviewTableViewModel(MCBitmapConverter &converter,
                                                                             const MCBatchRenamer *renamer)
    : m_converter(converter), m_renamer(renamer ? *renamer : MCBatchRenamer::defaultBatchRenamer()),
      m_queue(QStringLiteral("Convert preview"))
{
}

MCConvertOptionsPreviewTableViewModel::~MCConvertOptionsPreviewTableViewModel() = default;

// Too small is tested first, so a size that fails both tests, such as 0 × 70000, is reported as
// TooSmall.
MCConvertOptionsPreviewTableViewModel::SizeProblem MCConvertOptionsPreviewTableViewModel::sizeProblem(const QSizeF &size)
{
    // Written so that a side that is not a number fails the first test.
    if (!(size.width() >= 1.0) || !(size.height() >= 1.0))
        return SizeProblem::TooSmall;
    if (size.width() > kMaximumSide || size.height() > kMaximumSide || size.width() * size.height() > kMaximumPixels)
        return SizeProblem::TooLarge;
    return SizeProblem::None;
}

void MCConvertOptionsPreviewTableViewModel::recalculateInfo()
{
    // The work gets the items as they are now; later edits to the list only show after another
    // recalculation.
    const MCFileList files = items();
    // The job uses this copy through a raw pointer and never touches m_converter. The same shared
    // pointer is passed to start together with the job.
    const std::shared_ptr<const MCBitmapConverter> copy = MCPredictionCopyOfConverter(m_converter);
    const MCBitmapConverter *converter = copy.get();
    // Read here on the calling side, so the job does not touch the live user defaults.
    const bool autorotates = m_converter.userDefaults().boolForKey(kMCShouldAutorotateKey);
    const MCBatchRenamer *renamer = &m_renamer;
    m_queue.start([this, files, converter, autorotates, renamer](const MCPreviewRecalculationQueue::IsCancelled &isCancelled)
                      -> MCPreviewRecalculationQueue::Publish {
        // No names means the naming step stopped or gave up. The empty Publish leaves the earlier
        // results and flags in place.
        const std::optional<QStringList> names = MCConvertOutputNames(files, *converter, *renamer, isCancelled);
        if (!names)
            return {};
        auto results = std::make_shared<Results>();
        bool sizesGood = true, namesGood = true;
        // countedNames records how often each predicted name occurs and can clear namesGood.
        // imageValueForFile later flags any name counted two or more times.
        results->counts = countedNames(*names, &namesGood);
        results->sizes.reserve(files.size());
        results->names.reserve(files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const MCFile &file = *files[i];
            // With autorotation off, orientation 1 is passed for every file, whatever the file
            // records.
            const quint64 orientation = autorotates ? file.browserItemImageOrientation().toULongLong() : 1;
            const QSizeF size = converter->sizeForOriginalSize(
                QSizeF(file.browserItemImageWidth().toDouble(), file.browserItemImageHeight().toDouble()), orientation);
            // Both maps are keyed by fileID. The names list is used by position, one entry per
            // file in the same order as files.
            results->sizes.insert(file.fileID(), size);
            results->names.insert(file.fileID(), names->at(i));
            // A single size outside the limits is enough to set the screen's size warning.
            sizesGood = sizesGood && sizeProblem(size) == SizeProblem::None;
            // Checked after each file. Cancelling drops the partial results, so a half-filled
            // table is never published.
            if (isCancelled())
                return {};
        }
        // Results and both flags are replaced in one step before the finish is posted, so a reader
        // never sees new names next to old flags.
        return [this, results, sizesGood, namesGood] {
            m_results = results;
            m_containsBadNames = !namesGood;
            m_containsBadSizes = !sizesGood;
            postRecalculationDidFinish();
        };
    }, copy);
}

void MCConvertOptionsPreviewTableViewModel::cancelRecalculation() { m_queue.cancel(); }

// Empty before any run has published, and also for a file the last run did not cover.
QString MCConvertOptionsPreviewTableViewModel::fileNameForItem(const MCFile &file) const
{
    return m_results ? m_results->names.value(file.fileID()) : QStringLiteral("");
}

// nullopt both before any run and for a file added after the last run, so callers show only the
// original size.
std::optional<QSizeF> MCConvertOptionsPreviewTableViewModel::imageSizeForItem(const MCFile &file) const
{
    if (!m_results)
        return std::nullopt;
    const auto found = m_results->sizes.constFind(file.fileID());
    return found == m_results->sizes.cend() ? std::nullopt : std::optional<QSizeF>(found.value());
}

QString MCConvertOptionsPreviewTableViewModel::stringValueForFile(const MCFile &file,
                                                                  const QString &columnIdentifier) const
{
    static const QString arrow = QStringLiteral(" \u2192 ");
    // Only the title is shown until a predicted name exists for this file.
    if (columnIdentifier == QLatin1String("FileName")) {
        const QString title = file.browserItemTitle();
        if (m_results) {
            const auto found = m_results->names.constFind(file.fileID());
            if (found != m_results->names.cend())
                return title + arrow + found.value();
        }
        return title;
    }
    if (columnIdentifier == QLatin1String("Format"))
        return pathExtension(file.filePath()).toLower() + arrow + m_converter.imageFileExtension();
    if (columnIdentifier == QLatin1String("ImageSize")) {
        // The original size is always shown. The predicted size is appended once a run has covered
        // this file, for example "6000x4000 → 3000x2000".
        QString text = sizeText(file.browserItemImageSize());
        if (const std::optional<QSizeF> size = imageSizeForItem(file))
            text += arrow + sizeText(*size);
        return text;
    }
    if (columnIdentifier == QLatin1String("Resolution")) {
        // A negative value clamps to 0, and 0 (including a missing value, which converts to 0) is
        // shown and converted as 72.
        quint64 resolution = quint64(std::max(0.0, file.browserItemImageResolution().toDouble()));
        if (resolution == 0)
            resolution = 72;
        return QString::number(resolution) + arrow + QString::number(m_converter.resolutionForOriginalResolution(resolution));
    }
    // The prediction depends on both the profile name and the color model of the original.
    if (columnIdentifier == QLatin1String("ColorProfile")) {
        const QString name = file.browserItemImageColorProfileName().toString();
        const QString predicted =
            m_converter.colorProfileNameForOriginalName(name, file.browserItemImageColorModel().toString());
        return profileOrNone(name) + arrow + profileOrNone(predicted);
    }
    // Columns this model doesn't know are left blank.
    return QString();
}

QImage MCConvertOptionsPreviewTableViewModel::imageValueForFile(const MCFile &file, QString *tooltip,
                                                                const QString &columnIdentifier) const
{
    // Only the Icon column has a badge, and only after a run has published.
    if (columnIdentifier != QLatin1String("Icon") || !m_results)
        return QImage();
    const auto size = m_results->sizes.constFind(file.fileID());
    const auto name = m_results->names.constFind(file.fileID());
    // A file missing from either map gets no badge or tooltip.
    if (size == m_results->sizes.cend() || name == m_results->names.cend())
        return QImage();
    QString text;
    // Size problems take precedence: the duplicate-name text appears only when the size is within
    // limits.
    switch (sizeProblem(size.value())) {
    case SizeProblem::TooSmall:
        text = tr("Image size is too small");
        break;
    case SizeProblem::TooLarge:
        text = tr("Image size is too large");
        break;
    case SizeProblem::None:
        // Two or more files would be written under the same name.
        if (m_results->counts.value(name.value()) >= 2)
            text = tr("Not unique name");
        break;
    }
    if (tooltip)
        *tooltip = text;
    // The badge and its tooltip appear together: any problem text gives the badge, and no text
    // gives an empty image.
    return text.isEmpty() ? QImage() : MCPreviewTableImages::imageNamed(QStringLiteral("BadgeMissing"));
}

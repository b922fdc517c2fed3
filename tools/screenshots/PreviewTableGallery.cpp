// The preview tables of the operation dialogs: the Convert screen's with good rows, rows whose
// output size or name is refused (badged) and a file that cannot be read (the empty photo and a
// "too small" badge); the rename dialog's with two photos given the same name; the Edit
// Metadata screen's with a photo that carries metadata and one that carries none.
#include <QAbstractButton> // whole, for MCTableView.h
#include "app/dialogs/MCConvertOptionsPreviewTableViewModel.h"
#include "app/dialogs/MCEditMetadataPreviewTableViewModel.h"
#include "app/dialogs/MCPreviewTableViewController.h"
#include "app/dialogs/MCRenameOptionsPreviewTableViewModel.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/engine/pipeline/MCConvertStage.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/uikit/MCTableView.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageProperties.h"
#include "tools/screenshots/ScreenshotImages.h"
#include "tools/screenshots/ScreenshotRegistry.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Scales every photo to a quarter, except the one 9000 pixels wide, which it makes enormous.
class QuarterSizeStage : public MCConvertStage
{
public:
    // Predicts each output size from the input size. A 6000×4000 photo gives 1500×1000. Only an
    // input exactly 9000 wide gives 90000×60000, whatever its height, so Panorama.tif (9000×3000)
    // gets the outsized row. The quint64 out-parameter is left as it is.
    QSizeF imageSizeForSize(const QSizeF &size, quint64 &) const override
    {
        return size.width() == 9000 ? QSizeF(90000, 60000) : size / 4.0;
    }
    // The stage holds no state, so a copy is just a new instance.
    std::shared_ptr<MCConvertStage> copy() const override { return std::make_shared<QuarterSizeStage>(); }
};

// One row's made-up image facts. A width of 0 marks a file that cannot be read, an empty profile
// means no profile name is recorded, and dpi fills only the horizontal DPI.
struct Photo
{
    const char *name;
    int width, height;
    const char *profile;
    double dpi;
};

// Every call puts its names in one static temporary folder, made on the first call and removed
// when the program ends. The same name in two tables gives the same path, as IMG_2201.JPG does for
// rename and edit-metadata.
MCFileList photos(const QList<Photo> &list)
{
    static QTemporaryDir folder;
    MCFileList files;
    for (const Photo &photo : list) {
        auto file = MCFileContainer::newFileWithURL(folder.filePath(QString::fromUtf8(photo.name)));
        QVariantMap properties;
        // An unreadable photo (width 0) leaves the map empty. Its file is then loaded with no
        // properties at all, which gives it no pixel size.
        if (photo.width > 0) {
            properties = {{kCGImagePropertyPixelWidth, photo.width},
                          {kCGImagePropertyPixelHeight, photo.height},
                          {kCGImagePropertyDPIWidth, photo.dpi},
                          {kCGImagePropertyColorModel, kCGImagePropertyColorModelRGB}};
            // This checks the first character only: an empty profile string adds no profile key.
            if (*photo.profile)
                properties.insert(kCGImagePropertyProfileName, QString::fromUtf8(photo.profile));
        }
        file->fileInfo().reloadAllPropertiesFromImageInfo(properties);
        file->reloadCaptureDate(); // read, as the photos of the list are
        files.append(file);
    }
    return files;
}

// A host that owns the table's controller and shows its view.
QWidget *host(MCPreviewTableViewController *controller)
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    // The widget becomes the controller's parent, so deleting the returned widget (as the
    // screenshot runner does) also deletes the controller.
    controller->setParent(widget);
    return widget;
}

// Generated thumbnails for the readable photos, so the picture does not wait for a loader.
void giveThumbnails(MCPreviewTableViewController *controller, const MCFileList &files, int count)
{
    // Only the first count files get a thumbnail, and the size of the list also bounds the loop.
    // Heights alternate between 32 and 36, so row 1 gets 48×36.
    for (int i = 0; i < count && i < files.size(); ++i) {
        QImage thumbnail = screenshots::landscapePhoto(48, 32 + (i % 2) * 4);
        controller->setImageForItem(thumbnail, files[i].get());
    }
}

void selectRow(MCPreviewTableViewController *controller, int row)
{
    auto *table = controller->previewTableView();
    // ClearAndSelect with Rows replaces any earlier selection with the whole row, starting from
    // its column-0 index.
    table->selectionModel()->select(table->model()->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QWidget *convertTable()
{
    static QTemporaryDir settings;
    static MCUserDefaults defaults(settings.filePath("Preferences.plist"));
    static MCBitmapConverter converter(&defaults);
    // The converter is static and shared, so the lambda runs only on the first build. A second
    // build would otherwise add a second quarter stage, and 6000 would shrink to 375.
    static bool once = [] {
        converter.setImageFormat(MCImageFormatJPEG);
        converter.addStage(std::make_shared<QuarterSizeStage>());
        return true;
    }();
    Q_UNUSED(once);
    // Seven rows. Harbour.png and Harbour.jpg share a base name under the JPEG output format set
    // above. The 0×0 damaged.jpg is the unreadable row.
    const MCFileList files = photos({
        {"DSC_4012.NEF", 6000, 4000, "Adobe RGB (1998)", 300},
        {"DSC_4013.JPG", 6000, 4000, "sRGB IEC61966-2.1", 72},
        {"Panorama.tif", 9000, 3000, "", 0},
        {"Harbour.png", 4000, 3000, "Display P3", 144},
        {"Harbour.jpg", 4000, 3000, "Display P3", 144},
        {"IMG_0042.HEIC", 4032, 3024, "Display P3", 72},
        {"damaged.jpg", 0, 0, "", 0},
    });
    // The model reads sizes and names through the shared converter, including the quarter stage.
    auto model = std::make_shared<MCConvertOptionsPreviewTableViewModel>(converter);
    model->setItems(files);
    auto *controller = new MCPreviewTableViewController(QStringLiteral("MCConvertOptionsPreviewTableVC"), model, nullptr);
    controller->setReordering(true);
    controller->setCanRemove(true);
    QWidget *widget = host(controller);
    // Six thumbnails cover the six readable rows, which leaves damaged.jpg (index 6) with the
    // empty photo.
    giveThumbnails(controller, files, 6);
    // This blocks until the model's background calculation has finished. Only then does the
    // processEvents below have results to deliver.
    model->waitUntilCalculated();
    QApplication::processEvents(); // the results reach the table
    // Row 1 is zero-based, so the second row, DSC_4013.JPG, is selected.
    selectRow(controller, 1);
    return widget;
}

QWidget *renameTable()
{
    const MCFileList files = photos({{"IMG_2201.JPG", 4000, 3000, "", 72},
                                     {"IMG_2202.JPG", 3000, 4000, "", 72},
                                     {"IMG_2203.JPG", 4000, 3000, "", 72}});
    auto model = std::make_shared<MCRenameOptionsPreviewTableViewModel>();
    model->setItems(files);
    // The name alone: the first two photos collide.
    model->setRenameSettings(MCBatchRenameSettings({QVariant(QStringLiteral("Lisbon-")),
                                                    MCBatchRenameToken(MCBatchRenameTokenKindImageWidth)}));
    // The name of each controller is a distinct string, one per table kind.
    auto *controller = new MCPreviewTableViewController(QStringLiteral("MCRenameOptionsTablePreviewVC"), model, nullptr);
    QWidget *widget = host(controller);
    // All three photos are readable, so each one gets a thumbnail.
    giveThumbnails(controller, files, 3);
    model->waitUntilCalculated();
    QApplication::processEvents();
    return widget;
}

QWidget *editMetadataTable()
{
    MCFileList files = photos({{"IMG_2201.JPG", 4000, 3000, "", 72}, {"Scan_001.tif", 0, 0, "", 0}});
    // This second load gives the first photo its pixel size again, together with EXIF, TIFF, IPTC
    // and GPS dictionaries. The GPS coordinates are positive, and the hemisphere is in the
    // reference keys.
    files[0]->fileInfo().reloadAllPropertiesFromImageInfo(
        {{kCGImagePropertyPixelWidth, 4000},
         {kCGImagePropertyPixelHeight, 3000},
         {kCGImagePropertyExifDictionary,
          QVariantMap{{kCGImagePropertyExifDateTimeOriginal, QStringLiteral("2024:05:18 19:42:10")}}},
         {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFMake, QStringLiteral("Fujifilm")},
                                                      {kCGImagePropertyTIFFModel, QStringLiteral("X-T5")}}},
         {kCGImagePropertyIPTCDictionary, QVariantMap{{kCGImagePropertyIPTCKeywords, QStringList{"harbour", "dusk"}},
                                                      {kCGImagePropertyIPTCCopyrightNotice, QStringLiteral("© Ana Reis")},
                                                      {kCGImagePropertyIPTCStarRating, 4}}},
         {kCGImagePropertyGPSDictionary, QVariantMap{{kCGImagePropertyGPSLatitude, 38.7071},
                                                     {kCGImagePropertyGPSLatitudeRef, QStringLiteral("N")},
                                                     {kCGImagePropertyGPSLongitude, 9.1355},
                                                     {kCGImagePropertyGPSLongitudeRef, QStringLiteral("W")}}}});
    // Repeated after the second property load, as photos() does after the first, so the capture
    // date is read once these properties are in place.
    files[0]->reloadCaptureDate();
    auto model = std::make_shared<MCEditMetadataPreviewTableViewModel>();
    model->setItems(files);
    auto *controller = new MCPreviewTableViewController(QStringLiteral("MCEditMetadataPreviewTableVC"), model, nullptr);
    QWidget *widget = host(controller);
    // Only the first photo gets a thumbnail, so the scan with no properties stays bare. This table
    // has no wait or event pass before it is returned.
    giveThumbnails(controller, files, 1);
    return widget;
}

// Each entry gives a builder and a fixed size. The runner resizes the returned widget to that size
// before grabbing it.
const ScreenshotRegistration registration({
    {"preview-table", "convert", [] { return convertTable(); }, QSize(1040, 240)},
    {"preview-table", "rename", [] { return renameTable(); }, QSize(560, 140)},
    {"preview-table", "edit-metadata", [] { return editMetadataTable(); }, QSize(1400, 120)},
});

} // namespace

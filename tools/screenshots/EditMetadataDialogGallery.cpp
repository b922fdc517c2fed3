// The Edit Metadata sheet: keywords, a capture date and a rating set up for a few photos, the
// first one selected with its thumbnail; and the same sheet with an empty photo list (Start
// disabled, no thumbnail).
#include "app/dialogs/MCEditMetadataViewController.h"
#include "app/metadata/MCEditMetadataPreset.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCFile.h"
#include "app/panels/MCStagePanels.h"
#include "app/uikit/MCTableView.h"
#include "tools/screenshots/ScreenshotImages.h"
#include "tools/screenshots/ScreenshotRegistry.h"

#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

namespace {

// The gallery's photos and presets, removed when the program ends.
QString galleryFolder()
{
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quillonx-screenshots-editmetadata-XXXXXX")));
    return folder.path();
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Photos written for the gallery, so the thumbnail is a real one.
MCFileList photos()
{
    QDir(galleryFolder()).mkpath(QStringLiteral("photos"));
    MCFileList files;
    quint64 id = 1;
    for (const QString &name : {QStringLiteral("DSC_5101.jpg"), QStringLiteral("DSC_5102.jpg"),
                                QStringLiteral("DSC_5107.jpg"), QStringLiteral("IMG_0411.jpg")}) {
        const QString path = galleryFolder() + QStringLiteral("/photos/") + name;
        const QImage image = id % 2 ? screenshots::landscapePhoto(1200, 800) : screenshots::nightPhoto(1200, 800);
        image.save(path, "JPEG", 85);
        auto file = MCFile::fileWithID(id++);
        file->setFileName(name);
        file->setFilePath(path);
        files << file;
    }
    return files;
}

// Presets of the gallery in a folder of their own, so the user's are never touched.
std::shared_ptr<MCPresetManager> galleryPresets()
{
    MCPresetClass presetClass = MCEditMetadataPreset::presetClass();
    const QString folder = galleryFolder() + QStringLiteral("/presets");
    QDir(folder).removeRecursively();
    presetClass.presetsFolder = [folder] { return folder; };
    presetClass.defaultPresetsFolderInBundle = [folder] { return folder + QStringLiteral("/none"); };
    return std::make_shared<MCPresetManager>(presetClass);
}

std::shared_ptr<MCMetadataConverter> threeStages()
{
    auto converter = std::make_shared<MCMetadataConverter>();
    auto keywords = std::make_shared<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Iceland, Landmannalaugar, hiking"));
    auto date = std::make_shared<MCEditMetadataSetCaptureDate>();
    date->setDate(QDateTime(QDate(2024, 7, 18), QTime(14, 32, 5)));
    auto rating = std::make_shared<MCEditMetadataSetRating>();
    rating->setRating(4);
    converter->setStagesFromArray({keywords, date, rating});
    return converter;
}

QWidget *sheet(bool withPhotos)
{
    MCRegisterStagePanels();
    auto *dialog = new MCEditMetadataOptionsDialog(withPhotos ? photos() : MCFileList(), threeStages(), galleryPresets());
    QDialog *window = dialog->window();
    dialog->setParent(window);
    if (MCTableView *table = dialog->page()->previewTableViewController()->previewTableView(); withPhotos)
        table->selectRow(0);
    wait(withPhotos ? 1500 : 200); // the thumbnail
    return window;
}

const ScreenshotRegistration registration({
    {"edit-metadata", "three-panels", [] { return sheet(true); }, {1000, 640}},
    {"edit-metadata", "no-photos", [] { return sheet(false); }, {1000, 640}},
});

} // namespace

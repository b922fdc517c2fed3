// The rename dialog: a pattern of text and tokens with the preview table of the new names, the
// warning and badges about names given twice, the settings popovers of an index and a date token, and the
// preset name dialog with its note that the name is taken.
#include "app/dialogs/MCChooseNameDialog.h"
#include "app/dialogs/MCRenameOptionsViewController.h"
#include "app/dialogs/MCRenameTokenPopovers.h"
#include "app/library/MCBatchRenamePreset.h"
#include "app/model/MCFile.h"
#include "app/panels/MCTokenPopovers.h"
#include "app/uikit/MCPopover.h"
#include "tools/screenshots/ScreenshotRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

namespace {

// Eight files with ids 1 to 8. They are given only a name and a path, and no image properties,
// unlike the preview tables.
MCFileList photos()
{
    MCFileList files;
    const QStringList names = {"DSC_4101.NEF", "DSC_4102.NEF", "DSC_4107.NEF", "IMG_0233.JPG",
                               "IMG_0234.JPG", "DSC_4120.NEF", "DSC_4121.NEF", "DSC_4133.NEF"};
    quint64 id = 1;
    for (const QString &name : names) {
        auto file = MCFile::fileWithID(id++);
        file->setFileName(name);
        file->setFilePath("/home/anna/Pictures/Iceland/" + name);
        file->reloadCaptureDate(); // read, as the photos of the list are
        files << file;
    }
    return files;
}

// A token of the given kind with that kind's default insertion settings.
MCBatchRenameToken token(quint64 kind)
{
    return MCBatchRenameToken(kind, MCRenameTokens::insertionSettings(kind));
}

// Presets of the gallery in a folder of their own, so the user's are never touched.
std::shared_ptr<MCPresetManager> galleryPresets()
{
    MCPresetClass presetClass = MCBatchRenamePreset::presetClass();
    // Removed when the program ends.
    static QTemporaryDir presets(QDir::temp().filePath(QStringLiteral("quillonx-screenshots-renamepresets-XXXXXX")));
    const QString folder = presets.path();
    // Wipes whatever an earlier state saved, so each dialog starts with only the two presets set
    // below.
    QDir(folder).removeRecursively();
    presetClass.presetsFolder = [folder] { return folder; };
    // Default presets are looked for in a subfolder that nothing here creates.
    presetClass.defaultPresetsFolderInBundle = [folder] { return folder + QStringLiteral("/none"); };
    auto manager = std::make_shared<MCPresetManager>(presetClass);
    manager->setUserPresets({MCBatchRenamePreset::presetWithName(
                                 QStringLiteral("Date and Number"),
                                 MCBatchRenameSettings({token(MCBatchRenameTokenKindCurrentDate), QVariant("_"),
                                                        token(MCBatchRenameTokenKindIndex)})),
                             MCBatchRenamePreset::presetWithName(QStringLiteral("Original Name"),
                                                                 MCBatchRenameSettings({token(3)}))});
    return manager;
}

// Runs a nested event loop for ms milliseconds, so timers, layout and painting go on during the
// wait, which a sleep would stop.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

MCRenameOptionsDialog *newDialog(const MCBatchRenameSettings &settings)
{
    auto *dialog = new MCRenameOptionsDialog(settings, photos(), QObject::tr("Rename Settings"), QObject::tr("Start"),
                                             true, galleryPresets());
    QDialog *window = dialog->window();
    // Parenting the dialog to its own window makes the window its owner. Deleting the window the
    // builders return also deletes the dialog.
    dialog->setParent(window);
    // The preview predicts its names on its own queue: shown once they are in.
    dialog->batchRenameViewController()->previewModel()->waitUntilCalculated();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    return dialog;
}

QWidget *renameDialog(const MCBatchRenameSettings &settings)
{
    return newDialog(settings)->window();
}

// The pattern is "Iceland_", the current date, "_" and an index from 1 with three digits, so the
// first photo ends in 001.
MCBatchRenameSettings iceland()
{
    MCBatchRenameToken index(MCBatchRenameTokenKindIndex, {{kMCRenameStartIndexKey, 1}, {kMCRenameNumberOfDigitsKey, 3}});
    return MCBatchRenameSettings({QVariant("Iceland_"), token(MCBatchRenameTokenKindCurrentDate), QVariant("_"), index});
}

// A still picture of two windows: the dialog and, where it floats over it, a popover.
class Composite : public QWidget
{
public:
    Composite(QPixmap dialog, QPixmap popover, QPoint origin)
        : m_dialog(std::move(dialog)), m_popover(std::move(popover)), m_origin(origin)
    {
        // Sized by the device-independent size, so a 1640-pixel-wide grab taken at scale 2 gives
        // an 820-wide widget.
        setFixedSize(m_dialog.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_dialog);
        // Drawn after the dialog so the popover lies on top. When no popover opened, the pixmap is
        // null and the origin is (0, 0).
        painter.drawPixmap(m_origin, m_popover);
    }

private:
    QPixmap m_dialog, m_popover;
    QPoint m_origin;
};

// The registrations use position 10 for the index popover and position 8 for the date popover.
QWidget *withPopover(int tokenPosition)
{
    MCRenameOptionsDialog *dialog = newDialog(iceland());
    QDialog *window = dialog->window();
    window->move(40, 40);
    window->show();
    wait(200);
    MCRenameOptionsViewController *editor = dialog->batchRenameViewController();
    MCTokenField *field = editor->tokenField();
    // Forces a paint at once, before the token rects are read.
    field->viewport()->repaint();
    QRectF anchor;
    // The last rect at the requested position wins. With no match, anchor stays an empty QRectF.
    for (const auto &[position, rect] : field->tokenRects())
        if (position == tokenPosition)
            anchor = rect;
    editor->showSettingsForTokenIfNeed(tokenPosition, anchor);
    wait(500);
    QWidget *popoverWindow = nullptr;
    if (MCTokenPopoverController *open = editor->openPopoverController())
        popoverWindow = open->popover()->popoverWindow();
    const QPixmap dialogPicture = window->grab();
    QPixmap popoverPicture;
    QPoint origin;
    if (popoverWindow) {
        popoverPicture = popoverWindow->grab();
        // The offset of the popover from the dialog in global coordinates. A popover at (300, 200)
        // over a window at (40, 40) is drawn at (260, 160).
        origin = popoverWindow->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint());
    }
    auto *composite = new Composite(dialogPicture, popoverPicture, origin);
    // The hide is deferred until the runner's event pass after show, so the live window is gone
    // once the picture has taken its place.
    QTimer::singleShot(0, window, [window] { window->hide(); });
    dialog->setParent(composite);
    // Keeping the window's flags leaves it a separate top-level window rather than a child widget.
    // The composite still owns it and deletes it.
    window->setParent(composite, window->windowFlags());
    return composite;
}

// A watermark token's popover as it floats beside its token: the body with its arrow around
// the controls.
template <class Popover, class Token>
QWidget *watermarkPopover(const Token &token)
{
    // The view sits 12 pixels in from each edge. A 300×200 hint gives a 324×224 frame with a
    // left-pointing arrow.
    auto *frame = new MCPopoverWindowFrame;
    frame->setArrowDirection(MCPopoverArrowLeft);
    frame->setHasArrow(true);
    // The frame is the controller's parent, so both go when the runner deletes the frame.
    auto *controller = new Popover(frame);
    controller->setToken(token);
    QWidget *view = controller->view();
    view->setParent(frame);
    const QSize size = view->sizeHint();
    view->setGeometry(QRect(QPoint(12, 12), size));
    frame->setFixedSize(size + QSize(24, 24));
    return frame;
}

QWidget *nameDialog()
{
    auto *dialog = new MCChooseNameDialog;
    // The name set is one of the used names, which makes the dialog open with the name already
    // taken.
    dialog->setUsedNames({QStringLiteral("Date and Number"), QStringLiteral("Original Name")});
    dialog->setName(QStringLiteral("Original Name"));
    QDialog *window = dialog->window();
    dialog->setParent(window);
    return window;
}

// Entries without a size are resized by the runner to the widget's size hint.
const ScreenshotRegistration registration({
    {"rename-dialog", "tokens", [] { return renameDialog(iceland()); }, QSize(820, 560)},
    {"rename-dialog", "same-names", [] { return renameDialog(MCBatchRenameSettings({QVariant("Iceland")})); },
     QSize(820, 560)},
    {"rename-dialog", "preset", [] {
         // The same pattern as the "Date and Number" user preset.
         return renameDialog(MCBatchRenameSettings({token(MCBatchRenameTokenKindCurrentDate), QVariant("_"),
                                                    token(MCBatchRenameTokenKindIndex)}));
     }, QSize(820, 560)},
    {"rename-dialog", "index-popover", [] { return withPopover(10); }},
    {"rename-dialog", "date-popover", [] { return withPopover(8); }},
    {"name-dialog", "name-taken", [] { return nameDialog(); }},
    {"watermark-token-popover", "date", [] {
         return watermarkPopover<MCWatermarkTextTokenDateFormatPopover>(MCWatermarkTextToken(
             MCWatermarkTextTokenKindCaptureDate, {{kMCWatermarkDateFormatIDKey, 7}, {kMCWatermarkTimeFormatIDKey, 3}}));
     }},
    {"watermark-token-popover", "file-name", [] {
         return watermarkPopover<MCWatermarkTextTokenFilenamePopover>(MCWatermarkTextToken(
             MCWatermarkTextTokenKindFileName, {{kMCWatermarkCaseKindKey, 1}, {kMCWatermarkFilenameTrimsIndexKey, true}}));
     }},
    {"watermark-token-popover", "case", [] {
         return watermarkPopover<MCWatermarkTextTokenChangeCasePopover>(
             MCWatermarkTextToken(MCWatermarkTextTokenKindCameraModel, {{kMCWatermarkCaseKindKey, 3}}));
     }},
});

} // namespace

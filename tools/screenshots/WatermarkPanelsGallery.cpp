// The picture and watermark panels: the text, picture and rectangle watermark editors and the
// alpha mask panel in their stage table cells, collapsed and expanded, in both appearance
// kinds; each watermark editor with every group open beside the live before-and-after preview
// of its own stage on a generated photo; and the popover's browser of shipped masks.
#include "app/dialogs/MCPreviewViewController.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/panels/MCAlphaMaskPanel.h"
#include "app/panels/MCStagePanels.h"
#include "app/panels/MCStageTableCellView.h"
#include "app/stages/MCConvertWatermarkImage.h"
#include "app/stages/MCConvertWatermarkRect.h"
#include "app/stages/MCConvertWatermarkText.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"
#include "halvard/imageio/MCImage.h"
#include "halvard/ui/MCImageExtensions.h"
#include "platform/core/MCUserDefaults.h"
#include "tools/screenshots/ScreenshotImages.h"
#include "tools/screenshots/ScreenshotRegistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The same width as the stage table cells; the focus page adds 12-pixel margins on each side to
// it.
constexpr int kCellWidth = 340;

QWidget *darkPage()
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.15));
    page->setPalette(palette);
    return page;
}

// A little picture for the picture watermark: a round badge with a letter.
QString badgePicture()
{
    // The picture is written to the cache location and overwritten on every call; mkpath creates
    // the folder first if it is missing.
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("badge.png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A 400 by 300 transparent canvas. The rounded rectangle is inset 20 pixels, covering 20 to
    // 380 by 20 to 280, with a 10-pixel outline.
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 240, 240, 230));
    painter.setPen(QPen(QColor(30, 30, 30), 10));
    painter.drawRoundedRect(QRectF(20, 20, 360, 260), 60, 60);
    QFont font = painter.font();
    font.setPixelSize(170);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    // Painting is ended before the save, so every stroke is in the image that is written.
    painter.end();
    image.save(path);
    return path;
}

// A stage of the kind set up as a photographer would have it.
MCConvertStageRef exampleStage(qint64 stageID)
{
    MCConvertStageRef stage = MCConvertStage::convertStageWithID(stageID);
    // The stage is set up according to its class. Stages that are neither text nor picture
    // watermarks are returned just as convertStageWithID made them.
    if (auto *text = dynamic_cast<MCConvertWatermarkText *>(stage.get())) {
        // A literal prefix followed by a capture-date token, so the rendered text depends on the
        // photo's capture date.
        text->setTokens({QStringLiteral("© Ana Reyes · "),
                         MCWatermarkText::element(MCWatermarkTextToken::itemWithKind(
                             MCWatermarkTextTokenKindCaptureDate,
                             {{kMCWatermarkDateFormatIDKey, qint64(5)}, {kMCWatermarkTimeFormatIDKey, qint64(0)}}))});
    } else if (auto *image = dynamic_cast<MCConvertWatermarkImage *>(stage.get())) {
        // The picture is set before the size is reset, so the reset works from this badge.
        image->setImageURL(badgePicture());
        image->resetSizeToImageSize();
    }
    return stage;
}

// The stage's row with its panel, sized as the screen sizes it; the panel lives with `owner`.
QWidget *row(QWidget *owner, const MCConvertStageRef &stage, bool expanded, bool lastRow)
{
    // Expansion is set before the panel is made, so the panel is built in that state.
    stage->setExpanded(expanded);
    auto *cell = new MCConvertStageTableCellView(owner);
    std::unique_ptr<MCConvertStageViewController> panel = MCConvertStageViewController::viewControllerForStage(stage);
    cell->setObjectValue(stage);
    cell->setStageViewController(panel.get());
    cell->setLastRow(lastRow);
    cell->setFixedSize(kCellWidth, int(MCConvertStageTableCellView::preferredHeightForStageViewController(panel.get())));
    // Ownership goes to `owner`, so the panel lives as long as the page or editor it sits in.
    if (panel)
        panel.release()->setParent(owner);
    return cell;
}

// Every editor collapsed and expanded, side by side.
QWidget *editorsPage()
{
    MCRegisterStagePanels();
    QWidget *page = darkPage();
    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(12, 12, 12, 12);
    columns->setSpacing(16);
    // One column per editor, four in all; each row asks exampleStage for a new stage, so the
    // picture stage writes its badge twice.
    for (const qint64 id : {MCConvertWatermarkText::StageID, MCConvertWatermarkImage::StageID,
                            MCConvertWatermarkRect::StageID, MCConvertAlphaMask::StageID}) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(galleryCaption(QLatin1String(MCConvertStage::stageClass(id)->englishName), page));
        column->addWidget(row(page, exampleStage(id), false, false));
        column->addWidget(row(page, exampleStage(id), true, true));
        // The stretch keeps short columns at the top, aligned with the tall ones.
        column->addStretch(1);
        columns->addLayout(column);
    }
    return page;
}

// One editor with every group open beside the before-and-after of its stage.
class LiveEditor : public QWidget
{
public:
    explicit LiveEditor(qint64 stageID)
        : m_converter(&MCUserDefaults::standardUserDefaults())
    {
        MCRegisterStagePanels();
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.15));
        setPalette(palette);
        MCConvertStageRef stage = exampleStage(stageID);
        // Each parameter whose name starts with "collapsed" is set false, which opens every group.
        // Shadow and stroke are switched on, so both panel and preview show them.
        for (const MCStageParameter &parameter : stage->parameters()) {
            if (parameter.name.startsWith(QLatin1String("collapsed")))
                stage->setValueForKey(parameter.name, false);
            else if (parameter.name == u"hasShadow" || parameter.name == u"hasStroke")
                stage->setValueForKey(parameter.name, true);
        }
        // The converter gets the same stage reference the row is built from, so a change made in
        // the panel reaches the preview's conversion.
        m_converter.setStagesFromArray({stage});
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(16);
        layout->addWidget(row(this, stage, true, true), 0, Qt::AlignTop);
        m_preview = new MCPreviewViewController(this);
        m_preview->setConverter(&m_converter);
        layout->addWidget(m_preview->view(), 1);
        m_preview->setShowsBeforeAfter(true);
        // The widget is shown and its pending events handled before any image is given, so the
        // preview receives the image after the window is on screen.
        resize(1240, 860);
        show();
        QApplication::processEvents();
        // The path points to no file: the picture is handed over directly by receiveImage below
        // instead of being read from disk.
        auto file = MCFile::fileWithID(1);
        file->setFilePath(QStringLiteral("/nonexistent/IMG_4021.jpg"));
        m_preview->setPreviewItem(file, QStringLiteral("IMG_4021.jpg"));
        const QImage photo = screenshots::landscapePhoto(3000, 2000);
        // The image is tagged with the preview's own pending request ID. Its properties give the
        // photo's real size and an Exif capture date, which the text watermark's date token can
        // draw.
        m_preview->receiveImage(MCImage::create(MCCGImageFromQImage(photo)),
                                {{QStringLiteral("PixelWidth"), photo.width()},
                                 {QStringLiteral("PixelHeight"), photo.height()},
                                 {QStringLiteral("{Exif}"),
                                  QVariantMap{{QStringLiteral("DateTimeOriginal"), QStringLiteral("2026:06:14 19:42:10")}}}},
                                m_preview->pendingRequestID());
        // Ten rounds of event processing let work queued by receiveImage run before the editor is
        // handed back.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }
    // Without this delete, the QWidget base would delete the parented preview only after
    // m_converter, a member, had already been destroyed.
    ~LiveEditor() override { delete m_preview; } // before the converter it observes

private:
    MCBitmapConverter m_converter;
    MCPreviewViewController *m_preview = nullptr;
};

// The popover's content: the browser of shipped masks with the current one selected.
QWidget *maskBrowser()
{
    MCRegisterStagePanels();
    QWidget *page = darkPage();
    // The stage is made directly, not through the ID registry, so its mask can be set before the
    // panel exists.
    auto stage = std::make_shared<MCConvertAlphaMask>();
    const QStringList masks = MCConvertAlphaMask::maskURLs();
    // With at least two shipped masks, the second is chosen; otherwise the stage keeps its
    // default.
    if (masks.size() > 1)
        stage->setImageURL(masks[1]);
    auto *panel = new MCConvertStageAlphaMaskViewController(stage);
    panel->setParent(page);
    // The view is created before the browser is taken from the panel.
    panel->view();
    MCBrowserView *browser = panel->imageBrowserView();
    // The browser is moved out of the panel's view and placed alone on the page, 12 pixels in.
    browser->setParent(page);
    browser->move(12, 12);
    browser->show();
    browser->reloadData();
    // Item 1 is selected to match masks[1] set above.
    browser->setSelectionIndexPaths({MCIndexPath::indexPathForItem(1, 0)});
    // The thumbnails arrive from the loader's queue.
    QElapsedTimer waited;
    waited.start();
    // The check fails at the first item whose thumbnail is not yet in the cache.
    const auto loaded = [&] {
        for (qint64 i = 0; i < browser->numberOfItems(); ++i)
            if (!panel->imageBrowserCache()->thumbnailForDescriptorProvider(
                    *panel->itemAtIndexPath(MCIndexPath::indexPathForItem(quint64(i), 0))))
                return false;
        return true;
    };
    // Events are processed in slices of up to 50 ms until every thumbnail is loaded or 5000 ms
    // have passed. After that, the page shows whatever has arrived.
    while (!loaded() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    browser->viewport()->update();
    // A 12-pixel margin is added on each side; the registered 416 by 260 corresponds to a 392 by
    // 236 browser.
    page->resize(browser->width() + 24, browser->height() + 24);
    return page;
}

// The text editor with the keyboard focus on one of its controls (named `focus`), as Tab
// leaves it.
QWidget *focusedEditor(const QString &focus)
{
    MCRegisterStagePanels();
    QWidget *page = darkPage();
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    MCConvertStageRef stage = exampleStage(MCConvertWatermarkText::StageID);
    column->addWidget(row(page, stage, true, true));
    column->addStretch(1);
    // A width of 340 plus 24 gives 364, matching the size registered for these states.
    page->resize(kCellWidth + 24, 720);
    // The page is shown, activated and its events handled before the focus is set, so the control
    // takes the focus in an active window.
    page->show();
    page->activateWindow();
    QApplication::processEvents();
    // A name that matches no child leaves the page with no focused control.
    if (QWidget *target = page->findChild<QWidget *>(focus))
        target->setFocus(Qt::TabFocusReason);
    // A second pass lets the focus change be drawn before the page is returned.
    QApplication::processEvents();
    return page;
}

// Like registerPage in the stage panels gallery, but each state also carries a size; the default
// QSize is empty.
void registerKinds(const QString &screen, const std::function<QWidget *()> &build, QSize size = {})
{
    for (int kind : {0, 1})
        screenshotStates().push_back({screen, QStringLiteral("kind%1").arg(kind),
                                      [kind, build]() -> QWidget * {
                                          MCMouseOverTracking::setAssumesActiveWindow(true);
                                          MCUserDefaults::standardUserDefaults().setInteger(kind, kMCAperanceKindKey);
                                          return build();
                                      },
                                      size});
}

const bool registered = [] {
    registerKinds(QStringLiteral("watermark-editors"), [] { return editorsPage(); });
    // The three live editors share the 1240 width, but their heights differ.
    registerKinds(QStringLiteral("watermark-text-live"), [] { return new LiveEditor(MCConvertWatermarkText::StageID); },
                  QSize(1240, 980));
    registerKinds(QStringLiteral("watermark-image-live"), [] { return new LiveEditor(MCConvertWatermarkImage::StageID); },
                  QSize(1240, 860));
    registerKinds(QStringLiteral("watermark-rect-live"), [] { return new LiveEditor(MCConvertWatermarkRect::StageID); },
                  QSize(1240, 760));
    // Three states, one per focused control, all built in appearance kind 0 only.
    for (const char *focus : {"tokenField", "textOffsetXTextField", "positionControl"})
        screenshotStates().push_back({QStringLiteral("watermark-text-focus"), QString::fromLatin1(focus),
                                      [focus] {
                                          MCMouseOverTracking::setAssumesActiveWindow(true);
                                          MCUserDefaults::standardUserDefaults().setInteger(0, kMCAperanceKindKey);
                                          return focusedEditor(QString::fromLatin1(focus));
                                      },
                                      QSize(kCellWidth + 24, 720)});
    // A single state, not registered per appearance kind.
    screenshotStates().push_back({QStringLiteral("alpha-mask-browser"), QStringLiteral("second-selected"),
                                  [] { return maskBrowser(); }, QSize(416, 260)});
    return true;
}();

} // namespace

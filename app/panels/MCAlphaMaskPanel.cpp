/*
 * Panel of the alpha-mask conversion stage. An editable image view shows the stage's current mask
 * and follows the stage's imageURL through an observation. Clicking the view opens a popover,
 * built on first use, whose browser lists the bundled masks with thumbnails from a thumbnail
 * cache; selecting one sets the stage's imageURL. The Choose… button opens a file chooser that
 * remembers its last folder, and a file dropped on the image view sets the URL too. The controller
 * serves as the browser's data source, delegate and prefetch source, and as the delegate of the
 * cache and the image view.
 */
#include "app/panels/MCAlphaMaskPanel.h"

#include "app/panels/MCStagePanelForm.h"
#include "app/model/MCResourceManager.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCPopover.h"
#include "halvard/imageio/MCImageLoader.h"
#include "halvard/system/MCNumberExtensions.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/desktop/MCWorkspace.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

// User-defaults key of the folder the mask chooser last showed.
const QString kMCLastFolderAlphaMaskKey = QStringLiteral("LastFolderAlphaMask");

// ---------------------------------------------------------------- the file chooser

QString MCStagePanelChooserFolder(const QString &rememberedFolder)
{
    // A remembered folder that has since gone falls back to the Pictures folder.
    if (!rememberedFolder.isEmpty() && QFileInfo::exists(rememberedFolder))
        return rememberedFolder;
    return MCWorkspace::picturesFolder();
}

std::optional<QString> MCStagePanelChoosePicture(const QString &settingKey, QWidget *parent)
{
    MCUserDefaults &defaults = MCUserDefaults::standardUserDefaults();
    MCOpenPanelRequest request;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.allowedFileTypes = QStringList(MCResourceManager::imageTypes().begin(), MCResourceManager::imageTypes().end());
    request.allowedFileTypes.sort();
    request.directory = MCStagePanelChooserFolder(defaults.stringForKey(settingKey));
    // The chooser is parented to the window containing parent, or has no parent.
    const MCOpenPanelAnswer answer = MCPromptLayer::runOpenPanel(request, parent ? parent->window() : nullptr);
    // Cancelling or choosing nothing leaves the remembered folder as it was.
    if (!answer.accepted || answer.paths.isEmpty())
        return std::nullopt;
    // The next chooser opens where the user was looking.
    const QString folder = !answer.directory.isEmpty() ? answer.directory : QFileInfo(answer.paths.first()).absolutePath();
    if (!folder.isEmpty())
        defaults.setObject(folder, settingKey);
    return answer.paths.first();
}

// ---------------------------------------------------------------- the item cell

QSizeF MCMaskBrowserItemCell::cellSizeForBounds(const QRectF &, double scale)
{
    // The floor of kImageSide times scale, plus a 6-point margin on each side and the title's
    // height below.
    const double side = std::floor(kImageSide * scale);
    return QSizeF(side + 12, side + 12 + kTitleHeight);
}

QRectF MCMaskBrowserItemCell::imageRectForBounds(const QRectF &bounds)
{
    // The cell less its 6-point margins and the title strip; an image is scaled into it keeping
    // its aspect ratio and centred, and without an image the whole area is returned.
    const QRectF part(bounds.x() + 6, bounds.y() + 6, bounds.width() - 12, bounds.height() - 12 - kTitleHeight);
    if (image().isNull() || part.isEmpty())
        return part;
    QSizeF size = image().deviceIndependentSize();
    size.scale(part.size(), Qt::KeepAspectRatio);
    QRectF fitted(QPointF(), size);
    fitted.moveCenter(part.center());
    return fitted;
}

void MCMaskBrowserItemCell::drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isSelected()) {
        QPainterPath plate;
        // The selection plate is drawn first so the image lies on top of it.
        plate.addRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        MCFillAndStroke(*painter, plate,
                        {MCColorQuillon::browserCellSelectionFillColor(), MCColorQuillon::browserCellSelectionStrokeColor()});
    }
    drawImageInRect(painter, imageRectForBounds(frame));
    // The name: bold, light grey, centred, shortened in the middle.
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(QColor::fromRgbF(0.67, 0.67, 0.67, 1.0));
    // The title strip sits just above the bottom margin, 4 points in from each side.
    const QRectF titleRect(frame.x() + 4, frame.bottom() - 6 - kTitleHeight, frame.width() - 8, kTitleHeight);
    const QString shown = QFontMetricsF(font).elidedText(m_title, Qt::ElideMiddle, titleRect.width());
    painter->drawText(titleRect, Qt::AlignCenter, shown);
    // restore undoes the font, pen and render hints set here, so the next cell starts from the
    // painter's earlier state.
    painter->restore();
}

void MCMaskBrowserItemCell::drawImageInRect(QPainter *painter, const QRectF &rect)
{
    if (image().isNull()) {
        // A faint white square stands in until the thumbnail arrives.
        painter->fillRect(rect, QColor::fromRgbF(1, 1, 1, 0.06));
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, image());
}

// ---------------------------------------------------------------- the popover's content

namespace {

// Hands an already built browser to the popover as its content view.
class MCMaskBrowserController : public MCViewController
{
public:
    explicit MCMaskBrowserController(MCBrowserView *browser)
        : m_browser(browser)
    {
    }

protected:
    QWidget *loadView() override { return m_browser; }

private:
    MCBrowserView *m_browser;
};

} // namespace

// ---------------------------------------------------------------- the panel

MCConvertStageAlphaMaskViewController::MCConvertStageAlphaMaskViewController(std::shared_ptr<MCConvertAlphaMask> stage)
    : MCConvertStagePanel(std::move(stage))
{
    // Every change of the stage's imageURL, this panel's own included, redraws the image view.
    if (this->stage())
        m_imageURLObservation = this->stage()->observe(
            MCConvertAlphaMask::kImageURLKey, [this](MCObservable &, const QString &, const MCKeyValueChange &) { updateImageView(); },
            MCKeyValueObservingOptionNew);
}

MCConvertStageAlphaMaskViewController::~MCConvertStageAlphaMaskViewController()
{
    // The observation is dropped and this object unset as delegate and data source, so nothing
    // calls back into it after destruction.
    m_imageURLObservation = {};
    if (m_imageBrowserView) {
        m_imageBrowserView->setDataSource(nullptr);
        m_imageBrowserView->setDelegate(nullptr);
        m_imageBrowserView->setPrefetchDataSource(nullptr);
    }
    if (m_imageBrowserCache)
        m_imageBrowserCache->setDelegate(nullptr);
    if (m_imageView)
        m_imageView->setDelegate(nullptr);
}

void MCConvertStageAlphaMaskViewController::buildView(MCStagePanelForm &form)
{
    // One row: the mask image, the Choose… button aligned to its bottom, then stretch.
    auto *row = new QWidget(form.view());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_imageView = new MCEditableImageView(row);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAccessibleName(tr("Mask"));
    m_imageView->setToolTip(tr("Click to choose one of the masks, or drop a picture file here"));
    m_imageView->setFixedSize(120, 90);
    layout->addWidget(m_imageView);
    auto *choose = new MCDarkButtonCell(tr("Choose…"), row);
    choose->setObjectName(QStringLiteral("chooseButton"));
    choose->setAccessibleName(tr("Choose a mask file"));
    choose->setToolTip(tr("Use a picture of your own as the mask"));
    choose->setFocusPolicy(Qt::StrongFocus);
    m_chooseButton = choose;
    layout->addWidget(choose, 0, Qt::AlignBottom);
    layout->addStretch(1);
    form.addRow(tr("Mask:"), row);
    QWidget::setTabOrder(m_imageView, choose);
    connect(choose, &QAbstractButton::clicked, this, [this] { chooseCustomImageMask(); });
}

void MCConvertStageAlphaMaskViewController::viewControllerDidLoad()
{
    MCConvertStagePanel::viewControllerDidLoad();
    updateImageView();
    // Clicks toggle the popover, and as delegate this object receives dropped files in
    // imageViewSetItemWithURL.
    connect(m_imageView, &MCEditableImageView::clicked, this, [this] { imageViewDidClick(); });
    m_imageView->setDelegate(this);

    // Thumbnails of 0.18 of 512 points at the screen's scale.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen a ratio of 1 is used; on a screen of ratio 2 the thumbnails have twice as
    // many pixels on a side.
    const double scaleFactor = screen ? screen->devicePixelRatio() : 1.0;
    m_imageBrowserCache = MCThumbnailCache::cacheWithThumbnailSize(quint64(512.0 * kBrowserScale * scaleFactor));
    m_imageBrowserCache->setDelegate(this);
}

void MCConvertStageAlphaMaskViewController::updateImageView()
{
    // The observation can fire before buildView has made the image view, and the stage can be
    // absent; both cases do nothing.
    if (!m_imageView || !stage())
        return;
    const CGImageRef image = stage()->image();
    m_imageView->setImage(image ? MCImageLoader::imageFromCGImage(image) : QImage());
}

MCBrowserView *MCConvertStageAlphaMaskViewController::imageBrowserView()
{
    // Building the popover is what creates the browser.
    imagePopover();
    return m_imageBrowserView;
}

MCPopover *MCConvertStageAlphaMaskViewController::imagePopover()
{
    if (m_imagePopover)
        return m_imagePopover;
    // Makes sure the panel's view is loaded before the browser and popover are built.
    view();
    auto *browser = new MCBrowserView;
    browser->setObjectName(QStringLiteral("imageBrowserView"));
    browser->setAccessibleName(tr("Masks"));
    browser->setFixedSize(QSize(392, 236));
    browser->setItemCell(std::make_shared<MCMaskBrowserItemCell>(browser));
    browser->setDataSource(this);
    browser->setDelegate(this);
    browser->setPrefetchDataSource(this);
    // Minimum, maximum and current scale are equal, fixing the thumbnails at the size the cache
    // renders; one selection is always kept, and drops are refused.
    browser->setMinScale(kBrowserScale);
    browser->setMaxScale(kBrowserScale);
    browser->setScale(kBrowserScale);
    browser->setAllowsEmptySelection(false);
    browser->setAllowsMultipleSelection(false);
    browser->setAllowsDrop(false);
    browser->setAllowsPreviewPanel(false);
    browser->setShowsGroupHeaders(false);
    // The popover's own dark body behind the thumbnails; a scroller only when they overflow.
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    browser->viewport()->setAutoFillBackground(true);
    QPalette palette = browser->viewport()->palette();
    palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.22));
    palette.setColor(QPalette::Base, MCColorQuillon::colorWithBrightness(0.22));
    browser->viewport()->setPalette(palette);
    browser->setFrameShape(QFrame::NoFrame);
    m_imageBrowserView = browser;
    // The popover is parented to this controller; awakeFromNib runs once its content is set.
    m_imagePopover = new MCPopover(this);
    m_imagePopover->setContentViewController(new MCMaskBrowserController(browser));
    m_imagePopover->awakeFromNib();
    return m_imagePopover;
}

const QList<std::shared_ptr<MCGroup>> &MCConvertStageAlphaMaskViewController::imageGroups()
{
    // Built once: each bundled mask becomes an item whose id comes from the machine clock and
    // whose name is its file name without extension, all in one group.
    if (!m_imageGroups) {
        QList<MCGroupItemPtr> items;
        for (const QString &path : MCConvertAlphaMask::maskURLs()) {
            auto file = MCFile::fileWithID(MCNumberExtensions::numberWithMachAbsoluteTime());
            file->setFilePath(path);
            file->setFileName(QFileInfo(path).completeBaseName());
            items.append(file);
        }
        auto group = std::make_shared<MCGroup>();
        group->setItems(items);
        m_imageGroups = QList<std::shared_ptr<MCGroup>>{group};
    }
    return *m_imageGroups;
}

std::shared_ptr<MCFile> MCConvertStageAlphaMaskViewController::itemAtIndexPath(const MCIndexPath &path)
{
    const QList<std::shared_ptr<MCGroup>> &groups = imageGroups();
    const quint64 group = path.groupIndex();
    const quint64 item = path.itemIndex();
    // Indexes outside the groups or their items give nullptr.
    if (group >= quint64(groups.size()) || item >= quint64(groups[group]->numberOfBrowserItems()))
        return nullptr;
    return groups[group]->browserItemAtIndex(qint64(item));
}

void MCConvertStageAlphaMaskViewController::imageViewDidClick()
{
    MCPopover *popover = imagePopover();
    // A second click closes the popover.
    if (popover->isShown()) {
        popover->performClose();
        return;
    }
    const QRectF anchor = m_imageView ? QRectF(m_imageView->rect()) : QRectF();
    popover->showRelativeToRect(anchor, m_imageView, MCPopoverArrowRight);
    // Reloading empties the browser's selection; a mask of the user's own keeps the one before.
    const MCIndexSet previous = m_imageBrowserView->selectionIndexes();
    m_imageBrowserView->reloadData();
    // The current mask, when it is one of ours; a mask of the user's own leaves the selection.
    QList<MCIndexPath> selection;
    // The first item whose path equals the stage's URL is selected; the outer loop stops once one
    // is found.
    if (stage() && !stage()->imageURL().isEmpty()) {
        const QString path = stage()->imageURL();
        const QList<std::shared_ptr<MCGroup>> &groups = imageGroups();
        for (qsizetype g = 0; g < groups.size() && selection.isEmpty(); ++g) {
            for (qint64 i = 0; i < groups[g]->numberOfBrowserItems(); ++i) {
                if (groups[g]->browserItemAtIndex(i)->filePath() == path) {
                    selection.append(MCIndexPath::indexPathForItem(quint64(i), quint64(g)));
                    break;
                }
            }
        }
    }
    if (!selection.isEmpty())
        m_imageBrowserView->setSelectionIndexPaths(selection);
    else if (!previous.isEmpty())
        m_imageBrowserView->setSelectionIndexes(previous, false, false); // not a choice: the mask stays
}

void MCConvertStageAlphaMaskViewController::chooseCustomImageMask()
{
    // Nothing changes when the chooser is cancelled or there is no stage.
    const std::optional<QString> file = MCStagePanelChoosePicture(kMCLastFolderAlphaMaskKey, view());
    if (file && stage())
        stage()->setImageURL(*file);
}

qint64 MCConvertStageAlphaMaskViewController::numberOfGroupsInBrowserView(MCBrowserView *)
{
    return imageGroups().size();
}

qint64 MCConvertStageAlphaMaskViewController::browserViewNumberOfItemsInGroup(MCBrowserView *, qint64 group)
{
    const QList<std::shared_ptr<MCGroup>> &groups = imageGroups();
    // A negative or out-of-range group has no items.
    return group >= 0 && group < groups.size() ? groups[group]->numberOfBrowserItems() : 0;
}

void MCConvertStageAlphaMaskViewController::browserViewUpdateItemCell(MCBrowserView *, MCBrowserViewCell *cell,
                                                                       const MCIndexPath &path)
{
    const std::shared_ptr<MCFile> item = itemAtIndexPath(path);
    // Until the cache has the thumbnail, the cell shows the placeholder;
    // thumbnailCacheDidFetchThumbnail then reloads the item and this runs again.
    const std::shared_ptr<const MCThumbnail> thumbnail =
        item && m_imageBrowserCache ? m_imageBrowserCache->thumbnailForDescriptorProvider(*item) : nullptr;
    cell->setImage(thumbnail ? thumbnail->image() : QImage());
    // Only the mask cell type shows a title.
    if (auto *maskCell = dynamic_cast<MCMaskBrowserItemCell *>(cell))
        maskCell->setTitle(item ? item->fileName() : QString());
}

void MCConvertStageAlphaMaskViewController::browserViewSelectionDidChange(MCBrowserView *browser)
{
    if (!stage())
        return;
    const std::optional<MCIndexPath> path = browser->firstSelectedIndexPath();
    // No selection, or one outside the items, clears the stage's URL.
    const std::shared_ptr<MCFile> item = path ? itemAtIndexPath(*path) : nullptr;
    stage()->setImageURL(item ? item->browserItemPath() : QString());
}

void MCConvertStageAlphaMaskViewController::browserViewPrefetchItemsAtIndexPaths(MCBrowserView *,
                                                                                  const QList<MCIndexPath> &paths)
{
    // Thumbnails for items about to scroll into view are started ahead of time, and dropped again
    // when prefetching is cancelled.
    if (m_imageBrowserCache)
        m_imageBrowserCache->fetchThumbnailsAtIndexPaths(paths);
}

void MCConvertStageAlphaMaskViewController::browserViewCancelPrefetchingForItemsAtIndexPaths(
    MCBrowserView *, const QList<MCIndexPath> &paths)
{
    if (m_imageBrowserCache)
        m_imageBrowserCache->cancelFetchingForThumbnailsAtIndexPaths(paths);
}

std::shared_ptr<MCImageDescriptorProvider>
MCConvertStageAlphaMaskViewController::thumbnailCacheDescriptorProviderAtIndexPath(MCThumbnailCache *,
                                                                                   const MCIndexPath &path)
{
    // The item itself is the cache's descriptor provider, so the cache works from the same paths
    // as the browser.
    return itemAtIndexPath(path);
}

void MCConvertStageAlphaMaskViewController::thumbnailCacheDidFetchThumbnail(MCThumbnailCache *,
                                                                            const std::shared_ptr<const MCThumbnail> &,
                                                                            const MCIndexPath &path)
{
    // Only the item whose thumbnail arrived is redrawn.
    if (m_imageBrowserView)
        m_imageBrowserView->reloadItemAtIndexPath(path);
}

bool MCConvertStageAlphaMaskViewController::imageViewSetItemWithURL(MCEditableImageView *, const QString &path)
{
    // A dropped file becomes the mask, the same as a chosen one; without a stage the drop is
    // refused.
    if (!stage())
        return false;
    stage()->setImageURL(path);
    return true;
}

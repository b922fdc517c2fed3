#pragma once

// The panel of the Alpha Mask stage: the current mask in an image well; a click on the well
// opens a popover with the masks we ship as thumbnails (the current one selected), and choosing
// one makes it the mask; "Choose…" opens a file chooser for a mask of the user's own (its
// folder is remembered in "LastFolderAlphaMask"); a picture file dropped on the well becomes
// the mask too.
#include "app/library/MCGroupRule.h"
#include "app/panels/MCEditableImageView.h"
#include "app/panels/MCStageViewController.h"
#include "app/stages/MCConvertAlpha.h"
#include "halvard/browser/MCBrowserView.h"
#include "halvard/imageio/MCThumbnailCache.h"

#include <QPointer>

class MCPopover;
class QAbstractButton;

// The setting that remembers the folder of the last mask chosen through the file chooser.
extern const QString kMCLastFolderAlphaMaskKey; // "LastFolderAlphaMask"

// The folder a file chooser opens at: the remembered folder while it still exists, otherwise
// the user's Pictures folder while it exists, else the home folder (nothing is created).
QString MCStagePanelChooserFolder(const QString &rememberedFolder);
// Asks for one picture file with a chooser opening at the folder remembered under
// `settingKey`; on OK remembers the folder the chooser showed and answers the file. A cancel
// answers nothing and remembers nothing.
std::optional<QString> MCStagePanelChoosePicture(const QString &settingKey, QWidget *parent);

// The thumbnail of a shipped mask with its name centred under it; the selected one on a
// rounded plate of the theme's selection colour.
class MCMaskBrowserItemCell : public MCBrowserViewCell
{
public:
    using MCBrowserViewCell::MCBrowserViewCell;
    static constexpr double kImageSide = 512.0; // points at scale 1
    static constexpr double kTitleHeight = 18.0;

    const QString &title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    QSizeF cellSizeForBounds(const QRectF &bounds, double scale) override;
    QRectF imageRectForBounds(const QRectF &bounds) override;
    void drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view) override;
    void drawImageInRect(QPainter *painter, const QRectF &rect) override;

private:
    QString m_title;
};

class MCConvertStageAlphaMaskViewController : public MCConvertStagePanel<MCConvertAlphaMask>,
                                              public MCBrowserViewDataSource,
                                              public MCBrowserViewDelegate,
                                              public MCBrowserViewPrefetching,
                                              public MCThumbnailCacheDelegate,
                                              public MCEditableImageViewDelegate
{
    Q_OBJECT
public:
    // The browser's scale and the thumbnails' side: 0.18 of 512 points.
    static constexpr double kBrowserScale = 0.18;

    explicit MCConvertStageAlphaMaskViewController(std::shared_ptr<MCConvertAlphaMask> stage);
    ~MCConvertStageAlphaMaskViewController() override;

    MCEditableImageView *imageView() const { return m_imageView; }
    MCPopover *imagePopover();
    MCBrowserView *imageBrowserView();
    MCThumbnailCache *imageBrowserCache() const { return m_imageBrowserCache.get(); }
    QAbstractButton *chooseButton() const { return m_chooseButton; }

    // The shipped masks: one group, made on first use and kept.
    const QList<std::shared_ptr<MCGroup>> &imageGroups();
    std::shared_ptr<MCFile> itemAtIndexPath(const MCIndexPath &path);

    // The well's action: opens the popover of shipped masks, or closes it when open.
    void imageViewDidClick();
    // The file chooser for a mask of the user's own.
    void chooseCustomImageMask();

    // MCBrowserViewDataSource
    qint64 numberOfGroupsInBrowserView(MCBrowserView *view) override;
    qint64 browserViewNumberOfItemsInGroup(MCBrowserView *view, qint64 group) override;
    void browserViewUpdateItemCell(MCBrowserView *view, MCBrowserViewCell *cell, const MCIndexPath &path) override;
    void browserViewUpdateHeaderCell(MCBrowserView *, MCBrowserViewCell *, qint64) override {}
    // MCBrowserViewDelegate
    void browserViewSelectionDidChange(MCBrowserView *view) override;
    // MCBrowserViewPrefetching: the cache fetches what is about to be shown.
    void browserViewPrefetchItemsAtIndexPaths(MCBrowserView *view, const QList<MCIndexPath> &paths) override;
    void browserViewCancelPrefetchingForItemsAtIndexPaths(MCBrowserView *view, const QList<MCIndexPath> &paths) override;
    // MCThumbnailCacheDelegate
    std::shared_ptr<MCImageDescriptorProvider> thumbnailCacheDescriptorProviderAtIndexPath(MCThumbnailCache *cache,
                                                                                          const MCIndexPath &path) override;
    void thumbnailCacheDidFetchThumbnail(MCThumbnailCache *cache, const std::shared_ptr<const MCThumbnail> &thumbnail,
                                         const MCIndexPath &path) override;
    // MCEditableImageViewDelegate
    bool imageViewSetItemWithURL(MCEditableImageView *view, const QString &path) override;

protected:
    void buildView(MCStagePanelForm &form) override;
    void viewControllerDidLoad() override;

private:
    void updateImageView();

    QPointer<MCEditableImageView> m_imageView;
    QPointer<QAbstractButton> m_chooseButton;
    MCPopover *m_imagePopover = nullptr;
    QPointer<MCBrowserView> m_imageBrowserView;
    std::unique_ptr<MCThumbnailCache> m_imageBrowserCache;
    std::optional<QList<std::shared_ptr<MCGroup>>> m_imageGroups;
    MCObservation m_imageURLObservation;
};

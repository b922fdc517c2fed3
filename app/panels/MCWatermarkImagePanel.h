#pragma once

// The editor of the Watermark Image stage: the picture in an image well (a click opens a file
// chooser that remembers its folder in "LastFolderWatermarkImage"; a picture file can be
// dropped on it), its size in pixels or as a percentage with the picture's shape kept, then
// the folding groups position, shadow, tile and opacity.
#include "app/panels/MCEditableImageView.h"
#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStageViewController.h"
#include "app/panels/MCWatermarkPanelSupport.h"
#include "app/stages/MCConvertWatermarkImage.h"

#include <QPointer>


#include <QLabel>

// The setting that remembers the folder of the last picture chosen through the file chooser.
extern const QString kMCLastFolderWatermarkImageKey; // "LastFolderWatermarkImage"

// The partner of an edited side that keeps the picture's shape (`picture` in pixels):
// the other side in whole pixels, rounded up (`edited` the width when `width`), or the other
// percentage. Not limited to the partner field's limits: the fields show what is drawn, and
// the picture is never drawn out of shape. Nothing without a picture (a side of 0).
std::optional<quint64> MCAspectLockedPartnerPixels(quint64 edited, bool width, QSize picture);
std::optional<double> MCAspectLockedPartnerPercent(double edited, bool width, QSize picture);

class MCConvertStageWatermarkImageViewController : public MCConvertStagePanel<MCConvertWatermarkImage>,
                                                   public MCEditableImageViewDelegate
{
    Q_OBJECT
public:
    explicit MCConvertStageWatermarkImageViewController(std::shared_ptr<MCConvertWatermarkImage> stage);
    ~MCConvertStageWatermarkImageViewController() override;

    double preferredHeight() override;
    void layoutControls() override;

    // The size setters of the fields: the edited side, then its partner keeping the picture's
    // shape. Nothing happens for the stage's current value; without a picture only the edited
    // side changes.
    void setImageWidth(quint64 width);
    void setImageHeight(quint64 height);
    void setImageWidthInPercent(double percent);
    void setImageHeightInPercent(double percent);
    // The stage has a picture it can draw (asking loads it).
    bool isImageAvailable() const;
    // The picture's size in pixels; empty without one.
    QSize pictureSize() const;

    // The well's action: the file chooser.
    void imageViewDidClick();
    // MCEditableImageViewDelegate: a dropped file becomes the picture, at its own size.
    bool imageViewSetItemWithURL(MCEditableImageView *view, const QString &path) override;

    MCEditableImageView *imageView() const { return m_imageView; }
    QLabel *imageSizeUnitLabel() const { return m_unitLabel; }
    MCDisclosureStack *stack() const { return m_stack.get(); }
    MCPositionControl *positionControl() const { return m_positionControl; }

protected:
    void buildView(MCStagePanelForm &form) override;
    void viewControllerDidLoad() override;

private:
    void updateImageView();
    void updateImageSizeControls();
    void writeSize(const QString &key, const QVariant &value);

    std::unique_ptr<MCDisclosureStack> m_stack;
    QPointer<MCEditableImageView> m_imageView;
    QPointer<QLabel> m_unitLabel;
    QPointer<QLabel> m_heightUnitLabel;
    QPointer<MCPositionControl> m_positionControl;
    std::vector<MCObservation> m_observations;
};

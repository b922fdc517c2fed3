/*
 * Builds the editor panel for the watermark-image stage and keeps its two size fields true to the
 * picture's shape. The constructor observes the stage's picture and size-method keys, and
 * refreshes the image well or the unit labels only once the view exists. buildView puts the well,
 * the size popup and the width and height rows into the disclosure stack's head, then adds the
 * position, shadow, tile and opacity groups. Every size field writes through writeSize, which sets
 * the edited side and then derives its partner from the picture's pixel size with the two free
 * helpers.
 */
#include "app/panels/MCWatermarkImagePanel.h"

#include "app/panels/MCAlphaMaskPanel.h"
#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStagePanelForm.h"
#include "app/uikit/MCStepperTextField.h"
#include "halvard/imageio/MCImageLoader.h"
#include "platform/graphics/CGImage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

const QString kMCLastFolderWatermarkImageKey = QStringLiteral("LastFolderWatermarkImage");

using Stage = MCConvertWatermarkImage;

// The partner is the other side scaled by other/edited and rounded up, so 101 wide on a 400 × 300
// picture gives (30300 + 399) / 400 = 76. A picture with a side of 0 or less, including the empty
// QSize from pictureSize, gives nothing.
std::optional<quint64> MCAspectLockedPartnerPixels(quint64 edited, bool width, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    // Whole numbers, so 100 of a 400 × 300 picture gives 75, not the 76 a rounded ratio gives.
    const quint64 numerator = quint64(width ? picture.height() : picture.width());
    const quint64 denominator = quint64(width ? picture.width() : picture.height());
    // Up to 2^40 the ceiling is taken in whole numbers; larger edits go through double and
    // std::ceil instead.
    if (edited <= (quint64(1) << 40))
        return (edited * numerator + denominator - 1) / denominator;
    return quint64(std::ceil(double(edited) * double(numerator) / double(denominator)));
}

// The percentages are not rounded: 50 for the width of a 400 × 300 picture gives 50 × 300 / 400 =
// 37.5. A non-finite edit gives nothing.
std::optional<double> MCAspectLockedPartnerPercent(double edited, bool width, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0 || !std::isfinite(edited))
        return std::nullopt;
    return width ? edited * picture.height() / picture.width() : edited * picture.width() / picture.height();
}

// ---------------------------------------------------------------- set-up

MCConvertStageWatermarkImageViewController::MCConvertStageWatermarkImageViewController(std::shared_ptr<Stage> stage)
    : MCConvertStagePanel(std::move(stage))
{
    // Without a stage nothing is observed, and every update method below returns early as well.
    if (!this->stage())
        return;
    m_observations = this->stage()->observeKeys(
        {Stage::kImageURLKey, Stage::kImageSizeMethodKey},
        [this](MCObservable &, const QString &key, const MCKeyValueChange &) {
            // Changes can arrive before buildView has made the widgets; viewControllerDidLoad
            // catches up on them.
            if (!isViewLoaded())
                return;
            // Only two keys are observed, so anything other than the picture is the size method.
            if (key == Stage::kImageURLKey)
                updateImageView();
            else
                updateImageSizeControls();
        },
        MCKeyValueObservingOptionNew);
}

MCConvertStageWatermarkImageViewController::~MCConvertStageWatermarkImageViewController()
{
    // Observations go first so that no callback runs against a panel that is being torn down. The
    // well's delegate is cleared only if the well still exists, since the QPointer is null once
    // its parent has deleted it.
    m_observations.clear();
    if (m_imageView)
        m_imageView->setDelegate(nullptr);
}

void MCConvertStageWatermarkImageViewController::buildView(MCStagePanelForm &form)
{
    // Until buildView runs m_stack is null, which is why preferredHeight and layoutControls test
    // it.
    m_stack = std::make_unique<MCDisclosureStack>(form.view(), binder());
    MCStagePanelBinder &bind = binder();

    // ---- the picture and its size
    MCStagePanelForm &picture = m_stack->head();
    m_imageView = new MCEditableImageView(picture.view());
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAccessibleName(tr("Watermark picture"));
    m_imageView->setFixedSize(120, 90);
    picture.addRow(tr("Picture:"), m_imageView, false);
    // Each entry stores the stage's size method as a quint64, and the popup writes that number
    // back to kImageSizeMethodKey.
    QComboBox *method = picture.addPopupRow(tr("Size:"), Stage::kImageSizeMethodKey,
                                            {{tr("Fixed size"), quint64(Stage::FixedSize)},
                                             {tr("Percent of width"), quint64(Stage::PercentOfWidth)},
                                             {tr("Percent of height"), quint64(Stage::PercentOfHeight)},
                                             {tr("Percent of longer side"), quint64(Stage::PercentOfLongerSide)},
                                             {tr("Percent of shorter side"), quint64(Stage::PercentOfShorterSide)}});
    method->setObjectName(QStringLiteral("imageSizeMethodPopup"));
    method->setAccessibleName(tr("Size method"));
    method->setFocusPolicy(Qt::StrongFocus);
    // The two sides, each through the setter that keeps the picture's shape, with the unit.
    auto sizeRow = [&](const QString &label, const QString &name, const QString &objectName, const QString &pixels,
                       const QString &percent) {
        auto *row = new QWidget(picture.view());
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        MCStepperTextField *field = MCNewNumberField(row, name);
        field->setObjectName(objectName);
        MCNumberFieldOptions options;
        options.switchKey = Stage::kImageSizeMethodKey;
        options.keyWhenOn = percent;
        options.digits = 0;
        options.digitsWhenOn = 1;
        options.write = [this](const QString &key, const QVariant &value) { writeSize(key, value); };
        bind.bindNumberField(field, pixels, std::move(options));
        layout->addWidget(field);
        QLabel *unit = MCNewUnitLabel(QString(), row);
        unit->setObjectName(objectName + QStringLiteral("Unit"));
        layout->addWidget(unit);
        layout->addStretch(1);
        picture.addRow(label, row);
        return unit;
    };
    m_unitLabel = sizeRow(tr("Width:"), tr("Width"), QStringLiteral("imageWidthValueTextField"), Stage::kImageWidthKey,
                          Stage::kImageWidthInPercentKey);
    // The width row's label is renamed so that it matches the imageSizeUnitLabel accessor.
    m_unitLabel->setObjectName(QStringLiteral("imageSizeUnitLabel"));
    m_heightUnitLabel = sizeRow(tr("Height:"), tr("Height"), QStringLiteral("imageHeightValueTextField"),
                                Stage::kImageHeightKey, Stage::kImageHeightInPercentKey);

    // ---- position, shadow, tile and opacity
    m_positionControl =
        MCAddPositionGroup(*m_stack, {Stage::kImagePositionMaskKey, Stage::kImageOffsetXInPixelsKey,
                                      Stage::kImageOffsetXCalculatesInPercentKey, Stage::kImageOffsetXInPercentKey,
                                      Stage::kImageOffsetYInPixelsKey, Stage::kImageOffsetYCalculatesInPercentKey,
                                      Stage::kImageOffsetYInPercentKey, Stage::kImageRotationKey,
                                      QStringLiteral("image"), QStringLiteral("imageRotation")}, Stage::kCollapsedPositionGroupKey)
            .positionControl;
    MCAddShadowGroup(*m_stack);
    MCAddTileGroup(*m_stack);
    MCAddOpacityGroup(*m_stack, Stage::kOpacityKey, Stage::kCollapsedOpacityGroupKey);
}

void MCConvertStageWatermarkImageViewController::viewControllerDidLoad()
{
    // The base class loads first. The well is filled before the click is connected and the
    // delegate is set, and the unit labels are set before the stack is placed.
    MCConvertStagePanel::viewControllerDidLoad();
    updateImageView();
    connect(m_imageView, &MCEditableImageView::clicked, this, [this] { imageViewDidClick(); });
    m_imageView->setDelegate(this);
    updateImageSizeControls();
    layoutControls();
}

double MCConvertStageWatermarkImageViewController::preferredHeight()
{
    // view() is called only for its effect. Once the view is built, the stack's height is used;
    // otherwise the base class answers.
    view();
    return m_stack ? m_stack->preferredHeight() : MCConvertStagePanel::preferredHeight();
}

void MCConvertStageWatermarkImageViewController::layoutControls()
{
    if (m_stack)
        m_stack->place();
}

void MCConvertStageWatermarkImageViewController::updateImageView()
{
    if (!m_imageView || !stage())
        return;
    const CGImageRef image = stage()->image();
    // A stage without a picture clears the well with an empty QImage.
    m_imageView->setImage(image ? MCImageLoader::imageFromCGImage(image) : QImage());
}

void MCConvertStageWatermarkImageViewController::updateImageSizeControls()
{
    if (!stage())
        return;
    // Every method other than FixedSize is a percentage, and both labels always show the same
    // unit.
    const QString unit = stage()->imageSizeMethod() != Stage::FixedSize ? tr("%") : tr("pt");
    for (QLabel *label : {m_unitLabel.data(), m_heightUnitLabel.data()})
        if (label)
            label->setText(unit);
}

// ---------------------------------------------------------------- size

bool MCConvertStageWatermarkImageViewController::isImageAvailable() const
{
    return stage() && stage()->image() != nullptr;
}

QSize MCConvertStageWatermarkImageViewController::pictureSize() const
{
    const CGImageRef image = stage() ? stage()->image() : nullptr;
    // Without a picture the QSize is invalid, so the partner helpers return nothing and only the
    // edited side changes.
    return image ? QSize(int(image->width()), int(image->height())) : QSize();
}

void MCConvertStageWatermarkImageViewController::setImageWidth(quint64 width)
{
    // Equal values stop here, which also ends the chain when setting the partner echoes back. The
    // partner is computed from the width the stage actually stored: 100 on a 400 × 300 picture
    // sets the height to 75.
    if (!stage() || width == stage()->imageWidth())
        return;
    stage()->setImageWidth(width);
    if (const std::optional<quint64> height = MCAspectLockedPartnerPixels(stage()->imageWidth(), true, pictureSize()))
        stage()->setImageHeight(*height);
}

void MCConvertStageWatermarkImageViewController::setImageHeight(quint64 height)
{
    if (!stage() || height == stage()->imageHeight())
        return;
    stage()->setImageHeight(height);
    if (const std::optional<quint64> width = MCAspectLockedPartnerPixels(stage()->imageHeight(), false, pictureSize()))
        stage()->setImageWidth(*width);
}

// Same order as the pixel setters, but the partner is not rounded.
void MCConvertStageWatermarkImageViewController::setImageWidthInPercent(double percent)
{
    if (!stage() || percent == stage()->imageWidthInPercent())
        return;
    stage()->setImageWidthInPercent(percent);
    if (const std::optional<double> height =
            MCAspectLockedPartnerPercent(stage()->imageWidthInPercent(), true, pictureSize()))
        stage()->setImageHeightInPercent(*height);
}

void MCConvertStageWatermarkImageViewController::setImageHeightInPercent(double percent)
{
    if (!stage() || percent == stage()->imageHeightInPercent())
        return;
    stage()->setImageHeightInPercent(percent);
    if (const std::optional<double> width =
            MCAspectLockedPartnerPercent(stage()->imageHeightInPercent(), false, pictureSize()))
        stage()->setImageWidthInPercent(*width);
}

void MCConvertStageWatermarkImageViewController::writeSize(const QString &key, const QVariant &value)
{
    if (!stage())
        return;
    // A null value means the field was emptied. Running a turn later puts the minimum in after the
    // field's current edit has finished, and the stage is checked again because it may be gone by
    // then.
    if (value.isNull()) {
        // An emptied field: the side's minimum, and its partner with it, once this edit is over.
        QTimer::singleShot(0, this, [this, key] {
            if (!stage())
                return;
            if (key == Stage::kImageWidthKey)
                setImageWidth(quint64(stage()->minImageWidth()));
            else if (key == Stage::kImageHeightKey)
                setImageHeight(quint64(stage()->minImageHeight()));
            else if (key == Stage::kImageWidthInPercentKey)
                setImageWidthInPercent(stage()->minImageWidthInPercent());
            else if (key == Stage::kImageHeightInPercentKey)
                setImageHeightInPercent(stage()->minImageHeightInPercent());
        });
        return;
    }
    // Pixel values are clamped at 0 and rounded to the nearest whole number, so 12.6 becomes 13
    // and -4 becomes 0.
    if (key == Stage::kImageWidthKey)
        setImageWidth(quint64(std::llround(std::max(0.0, value.toDouble()))));
    else if (key == Stage::kImageHeightKey)
        setImageHeight(quint64(std::llround(std::max(0.0, value.toDouble()))));
    else if (key == Stage::kImageWidthInPercentKey)
        setImageWidthInPercent(value.toDouble());
    else if (key == Stage::kImageHeightInPercentKey)
        setImageHeightInPercent(value.toDouble());
}

// ---------------------------------------------------------------- the picture

void MCConvertStageWatermarkImageViewController::imageViewDidClick()
{
    // Nothing is returned when the chooser is cancelled; the folder is remembered under
    // kMCLastFolderWatermarkImageKey.
    const std::optional<QString> file = MCStagePanelChoosePicture(kMCLastFolderWatermarkImageKey, view());
    if (!file || !stage())
        return;
    stage()->setImageURL(*file);
    // The size is reset after the URL is set, so that it follows the new picture.
    stage()->resetSizeToImageSize();
}

// Returning false without a stage refuses the drop; otherwise the drop is treated like a chosen
// file.
bool MCConvertStageWatermarkImageViewController::imageViewSetItemWithURL(MCEditableImageView *, const QString &path)
{
    if (!stage())
        return false;
    stage()->setImageURL(path);
    stage()->resetSizeToImageSize();
    return true;
}

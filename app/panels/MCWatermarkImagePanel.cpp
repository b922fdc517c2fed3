#include "app/panels/MCWatermarkImagePanel.h"

#include "app/panels/MCAlphaMaskPanel.h"
#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStagePanelForm.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCStepperTextField.h"
#include "halvard/imageio/MCImageLoader.h"
#include "platform/graphics/CGImage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QString kMCLastFolderWatermarkImageKey = QStringLiteral("LastFolderWatermarkImage");

using Stage = MCConvertWatermarkImage;

std::optional<quint64> MCAspectLockedPartnerPixels(quint64 edited, bool width, QSize picture, double minimum,
                                                   double maximum)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    // Whole numbers, so 100 of a 400 × 300 picture gives 75, not the 76 a rounded ratio gives.
    const quint64 numerator = quint64(width ? picture.height() : picture.width());
    const quint64 denominator = quint64(width ? picture.width() : picture.height());
    const double partner = std::ceil(double(edited) * double(numerator) / double(denominator));
    const quint64 exact = edited <= (quint64(1) << 40) ? (edited * numerator + denominator - 1) / denominator
                                                       : quint64(partner);
    return quint64(std::clamp(double(exact), std::ceil(minimum), std::floor(maximum)));
}

std::optional<double> MCAspectLockedPartnerPercent(double edited, bool width, QSize picture, double minimum,
                                                   double maximum)
{
    if (picture.width() <= 0 || picture.height() <= 0 || !std::isfinite(edited))
        return std::nullopt;
    const double partner = width ? edited * picture.height() / picture.width()
                                 : edited * picture.width() / picture.height();
    return std::clamp(partner, minimum, maximum);
}

// ---------------------------------------------------------------- set-up

MCConvertStageWatermarkImageViewController::MCConvertStageWatermarkImageViewController(std::shared_ptr<Stage> stage)
    : MCConvertStagePanel(std::move(stage))
{
    if (!this->stage())
        return;
    m_observations = this->stage()->observeKeys(
        {Stage::kImageURLKey, Stage::kImageSizeMethodKey},
        [this](MCObservable &, const QString &key, const MCKeyValueChange &) {
            if (!isViewLoaded())
                return;
            if (key == Stage::kImageURLKey)
                updateImageView();
            else
                updateImageSizeControls();
        },
        MCKeyValueObservingOptionNew);
}

MCConvertStageWatermarkImageViewController::~MCConvertStageWatermarkImageViewController()
{
    m_observations.clear();
    if (m_imageView)
        m_imageView->setDelegate(nullptr);
}

void MCConvertStageWatermarkImageViewController::buildView(MCStagePanelForm &form)
{
    m_stack = std::make_unique<MCDisclosureStack>(form.view(), binder());
    MCStagePanelBinder &bind = binder();

    // ---- the picture and its size
    MCStagePanelForm &picture = m_stack->head();
    auto *row = new QWidget(picture.view());
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    m_imageView = new MCEditableImageView(row);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAccessibleName(tr("Watermark picture"));
    m_imageView->setFixedSize(110, 82);
    rowLayout->addWidget(m_imageView, 0, Qt::AlignTop);
    auto *sizes = new QWidget(row);
    auto *sizeGrid = new QGridLayout(sizes);
    sizeGrid->setContentsMargins(0, 0, 0, 0);
    sizeGrid->setHorizontalSpacing(6);
    sizeGrid->setVerticalSpacing(MCStagePanelForm::kRowSpacing);
    auto *method = new MCDarkPopupCell(sizes);
    method->setObjectName(QStringLiteral("imageSizeMethodPopup"));
    method->setControlSize(MCControlSize::Small);
    method->setFocusPolicy(Qt::StrongFocus);
    method->setAccessibleName(tr("Size method"));
    const QList<std::pair<QString, quint64>> methods = {{tr("Fixed size"), Stage::FixedSize},
                                                        {tr("Percent of width"), Stage::PercentOfWidth},
                                                        {tr("Percent of height"), Stage::PercentOfHeight},
                                                        {tr("Percent of longer side"), Stage::PercentOfLongerSide},
                                                        {tr("Percent of shorter side"), Stage::PercentOfShorterSide}};
    QVariantList methodValues;
    for (const auto &[title, value] : methods) {
        method->addItem(title);
        methodValues.append(value);
    }
    bind.bindPopup(method, Stage::kImageSizeMethodKey, methodValues);
    sizeGrid->addWidget(method, 0, 0, 1, 3);
    // The two sides, each through the setter that keeps the picture's shape.
    auto sizeField = [&](const QString &name, const QString &objectName, const QString &pixels, const QString &percent,
                         int gridRow) {
        MCStepperTextField *field = MCNewNumberField(sizes, name);
        field->setObjectName(objectName);
        MCNumberFieldOptions options;
        options.switchKey = Stage::kImageSizeMethodKey;
        options.keyWhenOn = percent;
        options.digits = 0;
        options.digitsWhenOn = 1;
        options.write = [this](const QString &key, const QVariant &value) { writeSize(key, value); };
        bind.bindNumberField(field, pixels, std::move(options));
        auto *label = new QLabel(name + QLatin1Char(':'), sizes);
        label->setBuddy(field);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sizeGrid->addWidget(label, gridRow, 0);
        sizeGrid->addWidget(field, gridRow, 1);
        return field;
    };
    MCStepperTextField *width = sizeField(tr("Width"), QStringLiteral("imageWidthValueTextField"), Stage::kImageWidthKey,
                                          Stage::kImageWidthInPercentKey, 1);
    MCStepperTextField *height = sizeField(tr("Height"), QStringLiteral("imageHeightValueTextField"),
                                           Stage::kImageHeightKey, Stage::kImageHeightInPercentKey, 2);
    m_unitLabel = new QLabel(sizes);
    m_unitLabel->setObjectName(QStringLiteral("imageSizeUnitLabel"));
    sizeGrid->addWidget(m_unitLabel, 1, 2, 2, 1);
    sizeGrid->setColumnStretch(2, 1);
    rowLayout->addWidget(sizes, 1);
    picture.addRow(tr("Picture:"), row);
    QWidget::setTabOrder(m_imageView, method);
    QWidget::setTabOrder(method, width);
    QWidget::setTabOrder(width, height);

    // ---- position
    const QList<std::pair<QString, QVariant>> units = {{tr("pixels"), false}, {tr("%"), true}};
    MCStagePanelForm &position = m_stack->addGroup(tr("Position"), Stage::kCollapsedPositionGroupKey,
                                                   QStringLiteral("positionGroupView"));
    m_positionControl = new MCPositionControl(position.view());
    m_positionControl->setObjectName(QStringLiteral("positionControl"));
    m_positionControl->setFixedSize(78, 78);
    position.addRow(tr("Anchor:"), m_positionControl, false);
    bind.bind(m_positionControl, "positionMask", Stage::kImagePositionMaskKey);
    MCAddUnitNumberRow(position, tr("Offset X:"), Stage::kImageOffsetXInPixelsKey,
                       Stage::kImageOffsetXCalculatesInPercentKey, Stage::kImageOffsetXInPercentKey, units,
                       QStringLiteral("imageOffsetXTextField"));
    MCAddUnitNumberRow(position, tr("Offset Y:"), Stage::kImageOffsetYInPixelsKey,
                       Stage::kImageOffsetYCalculatesInPercentKey, Stage::kImageOffsetYInPercentKey, units,
                       QStringLiteral("imageOffsetYTextField"));
    MCAddAngleRow(position, tr("Rotation:"), Stage::kImageRotationKey, QStringLiteral("imageRotation"));

    // ---- shadow
    MCStagePanelForm &shadow = m_stack->addGroup(tr("Shadow"), Stage::kCollapsedShadowGroupKey,
                                                 QStringLiteral("shadowGroupView"));
    shadow.addCheckBox(tr("Draw a shadow"), Stage::kHasShadowKey);
    MCAddColorRow(shadow, tr("Colour:"), Stage::kShadowColorKey, QStringLiteral("shadowColorWell"));
    MCAddNumberFieldRow(shadow, tr("Distance:"), Stage::kShadowDistanceKey, QStringLiteral("shadowDistanceTextField"),
                        false);
    MCAddNumberFieldRow(shadow, tr("Blur:"), Stage::kShadowBlurKey, QStringLiteral("shadowBlurTextField"), true);
    const MCAngleRow angle = MCAddAngleRow(shadow, tr("Angle:"), Stage::kShadowAngleKey, QStringLiteral("shadowRotation"));
    bind.bind(angle.knob, "enabled", Stage::kHasShadowKey, {.readOnly = true});

    // ---- tile
    MCStagePanelForm &tile = m_stack->addGroup(tr("Tile"), Stage::kCollapsedTileGroupKey, QStringLiteral("tileGroupView"));
    tile.addCheckBox(tr("Repeat over the photo"), Stage::kTilesKey);
    MCAddUnitNumberRow(tile, tr("Space X:"), Stage::kTileOffsetXInPixelsKey, Stage::kTileOffsetXCalculatesInPercentKey,
                       Stage::kTileOffsetXInPercentKey, units, QStringLiteral("tileOffsetXTextField"));
    MCAddUnitNumberRow(tile, tr("Space Y:"), Stage::kTileOffsetYInPixelsKey, Stage::kTileOffsetYCalculatesInPercentKey,
                       Stage::kTileOffsetYInPercentKey, units, QStringLiteral("tileOffsetYTextField"));

    // ---- opacity
    MCStagePanelForm &opacity = m_stack->addGroup(tr("Opacity"), Stage::kCollapsedOpacityGroupKey,
                                                  QStringLiteral("opacityGroupView"));
    MCAddOpacityRow(opacity, Stage::kOpacityKey);
}

void MCConvertStageWatermarkImageViewController::viewControllerDidLoad()
{
    MCConvertStagePanel::viewControllerDidLoad();
    updateImageView();
    connect(m_imageView, &MCEditableImageView::clicked, this, [this] { imageViewDidClick(); });
    m_imageView->setDelegate(this);
    updateImageSizeControls();
    layoutControls();
}

double MCConvertStageWatermarkImageViewController::preferredHeight()
{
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
    m_imageView->setImage(image ? MCImageLoader::imageFromCGImage(image) : QImage());
}

void MCConvertStageWatermarkImageViewController::updateImageSizeControls()
{
    if (m_unitLabel && stage())
        m_unitLabel->setText(stage()->imageSizeMethod() != Stage::FixedSize ? tr("%") : tr("pt"));
}

// ---------------------------------------------------------------- size

bool MCConvertStageWatermarkImageViewController::isImageAvailable() const
{
    return stage() && stage()->image() != nullptr;
}

QSize MCConvertStageWatermarkImageViewController::pictureSize() const
{
    const CGImageRef image = stage() ? stage()->image() : nullptr;
    return image ? QSize(int(image->width()), int(image->height())) : QSize();
}

void MCConvertStageWatermarkImageViewController::setImageWidth(quint64 width)
{
    if (!stage() || width == stage()->imageWidth())
        return;
    stage()->setImageWidth(width);
    if (const std::optional<quint64> height = MCAspectLockedPartnerPixels(
            stage()->imageWidth(), true, pictureSize(), stage()->minImageHeight(), stage()->maxImageHeight()))
        stage()->setImageHeight(*height);
}

void MCConvertStageWatermarkImageViewController::setImageHeight(quint64 height)
{
    if (!stage() || height == stage()->imageHeight())
        return;
    stage()->setImageHeight(height);
    if (const std::optional<quint64> width = MCAspectLockedPartnerPixels(
            stage()->imageHeight(), false, pictureSize(), stage()->minImageWidth(), stage()->maxImageWidth()))
        stage()->setImageWidth(*width);
}

void MCConvertStageWatermarkImageViewController::setImageWidthInPercent(double percent)
{
    if (!stage() || percent == stage()->imageWidthInPercent())
        return;
    stage()->setImageWidthInPercent(percent);
    if (const std::optional<double> height =
            MCAspectLockedPartnerPercent(stage()->imageWidthInPercent(), true, pictureSize(),
                                         stage()->minImageHeightInPercent(), stage()->maxImageHeightInPercent()))
        stage()->setImageHeightInPercent(*height);
}

void MCConvertStageWatermarkImageViewController::setImageHeightInPercent(double percent)
{
    if (!stage() || percent == stage()->imageHeightInPercent())
        return;
    stage()->setImageHeightInPercent(percent);
    if (const std::optional<double> width =
            MCAspectLockedPartnerPercent(stage()->imageHeightInPercent(), false, pictureSize(),
                                         stage()->minImageWidthInPercent(), stage()->maxImageWidthInPercent()))
        stage()->setImageWidthInPercent(*width);
}

void MCConvertStageWatermarkImageViewController::writeSize(const QString &key, const QVariant &value)
{
    if (!stage())
        return;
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
    const std::optional<QString> file = MCStagePanelChoosePicture(kMCLastFolderWatermarkImageKey, view());
    if (!file || !stage())
        return;
    stage()->setImageURL(*file);
    stage()->resetSizeToImageSize();
}

bool MCConvertStageWatermarkImageViewController::imageViewSetItemWithURL(MCEditableImageView *, const QString &path)
{
    if (!stage())
        return false;
    stage()->setImageURL(path);
    stage()->resetSizeToImageSize();
    return true;
}

/*
 * Shows a preview of one photo: the photo is asked of the resource loader, scaled to the size of
 * the picture it will fill into a working bitmap, and a copy of that bitmap is run through the
 * converter's preview. The result shows as one picture (the scaled original or the converted one)
 * or as a before/after pair on the second page of a stacked widget. Two single-shot timers
 * coalesce the work: a re-scale remakes both bitmaps and supersedes a pending update. Changes of
 * the observed converter keys and user defaults, and resizes, all lead to a re-scale. The data
 * path is setPreviewItem, then receiveImage, then makeScaledBitmap, makeConvertedBitmap and
 * finally updatePreviewView; m_requestID ties each loader answer to the latest request.
 */
#include "app/dialogs/MCPreviewViewController.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/uikit/MCProgressIndicator.h"
#include "halvard/imageio/MCImage.h"
#include "platform/core/MCUserDefaults.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QThread>

namespace {

// Any change of these converter keys, whatever its value, leads to a coalesced re-scale on the
// controller's thread.
const QStringList kObservedConverterKeys{QStringLiteral("imageFormat"), QStringLiteral("imageColorModel"),
                                         QStringLiteral("imageColorDepth"), QStringLiteral("imageHasAlpha")};

// The sign in place of a picture that could not be made: a rounded warning triangle.
class MCAttentionIconView : public QWidget
{
public:
    // The icon lets mouse events through to the picture beneath it, and its tooltip repeats the
    // accessible name.
    explicit MCAttentionIconView(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(48, 48);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QObject::tr("The preview could not be made"));
        setToolTip(accessibleName());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset (3 at the sides and bottom, 5 at the top) keeps the 4-wide round stroke inside
        // the 48 × 48 widget.
        const QRectF box = QRectF(rect()).adjusted(3, 5, -3, -3);
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        // The pen and the brush share one colour, so the thick round-joined stroke rounds off the
        // triangle's corners.
        painter.setPen(QPen(QColor(240, 180, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(240, 180, 40));
        painter.drawPath(triangle);
        painter.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
        const double x = box.center().x();
        // The exclamation mark is a bar from 14 below the top to 12 above the bottom, and a
        // round-capped dot 5 above the bottom.
        painter.drawLine(QPointF(x, box.top() + 14), QPointF(x, box.bottom() - 12));
        painter.drawPoint(QPointF(x, box.bottom() - 5));
    }
};

// One picture of the preview: a bitmap view with its attention icon over its centre.
QWidget *pictureCell(MCPreviewBitmapView *view, QWidget *icon, QWidget *parent)
{
    // Both widgets share grid cell 0,0, so the icon is drawn centred over the bitmap. Both start
    // hidden, and updatePreviewView decides what shows.
    auto *cell = new QWidget(parent);
    auto *grid = new QGridLayout(cell);
    grid->setContentsMargins(0, 0, 0, 0);
    view->setParent(cell);
    icon->setParent(cell);
    grid->addWidget(view, 0, 0);
    grid->addWidget(icon, 0, 0, Qt::AlignCenter);
    view->setBackgroundColor(MCPreviewChessboardBrush());
    // A hidden picture keeps its place, so the other one of a pair keeps its size (and the
    // scaled bitmap made for it stays right).
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setRetainSizeWhenHidden(true);
    view->setSizePolicy(policy);
    view->hide();
    icon->hide();
    return cell;
}

} // namespace

// The loader keeps its receiver until it answers; this one forwards only while the controller
// lives, so a late answer after the screen has gone reaches nobody.
class MCPreviewImageReceiver : public MCResourceImageReceiver
{
public:
    // The QPointer turns null when the controller is destroyed, so a late answer is dropped.
    explicit MCPreviewImageReceiver(MCPreviewViewController *controller) : m_controller(controller) {}
    void receiveImage(const std::shared_ptr<MCImage> &image, const QVariantMap &metadata, const QUuid &uuid) override
    {
        if (m_controller)
            m_controller->receiveImage(image, metadata, uuid);
    }

private:
    QPointer<MCPreviewViewController> m_controller;
};

MCPreviewViewController::MCPreviewViewController(QObject *parent) : MCViewController(parent)
{
    // One receiver is handed to every request; the loader may keep it after the controller is
    // gone.
    m_receiver = std::make_shared<MCPreviewImageReceiver>(this);
    // Each start() restarts the delay, so a burst of changes runs a single update or re-scale.
    m_updateTimer.setSingleShot(true);
    m_scaleTimer.setSingleShot(true);
    connect(&m_updateTimer, &QTimer::timeout, this, [this] { updatePreview(); });
    connect(&m_scaleTimer, &QTimer::timeout, this, [this] { scalePreview(); });
}

MCPreviewViewController::~MCPreviewViewController()
{
    // Dropping the observations first stops converter and defaults callbacks from reaching the
    // controller while it is destroyed. The pending request is cancelled on the same loader that
    // was asked: m_loader when set, else the shared one.
    m_converterObservations.clear();
    m_defaultsObservations.clear();
    if (!m_requestID.isNull())
        (m_loader ? *m_loader : MCResourceLoader::sharedInstance()).cancelRequestWithID(m_requestID);
}

// ---------------------------------------------------------------- views

QWidget *MCPreviewViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(nibName());
    auto *grid = new QGridLayout(root);
    grid->setContentsMargins(0, 0, 0, 0);

    // Page 0 holds the single picture and page 1 the before/after pair (equal stretch, 2-point
    // gap); showsBeforeAfter tests for page 1.
    m_modeTabView = new QStackedWidget(root);
    m_bitmapView = new MCPreviewBitmapView;
    m_bitmapBeforeView = new MCPreviewBitmapView;
    m_bitmapAfterView = new MCPreviewBitmapView;
    m_bitmapView->setAccessibleName(tr("Preview"));
    m_bitmapBeforeView->setAccessibleName(tr("Before"));
    m_bitmapAfterView->setAccessibleName(tr("After"));
    // The icons are made without a parent; pictureCell reparents them into their cells.
    m_attentionIconView = new MCAttentionIconView(nullptr);
    m_attentionIconBeforeView = new MCAttentionIconView(nullptr);
    m_attentionIconAfterView = new MCAttentionIconView(nullptr);

    m_modeTabView->addWidget(pictureCell(m_bitmapView, m_attentionIconView, m_modeTabView));
    auto *pair = new QWidget(m_modeTabView);
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(pictureCell(m_bitmapBeforeView, m_attentionIconBeforeView, pair), 1);
    row->addWidget(pictureCell(m_bitmapAfterView, m_attentionIconAfterView, pair), 1);
    m_modeTabView->addWidget(pair);
    grid->addWidget(m_modeTabView, 0, 0);
    return root;
}

void MCPreviewViewController::viewControllerDidLoad()
{
    // 64 × 64, centred over the pictures, indeterminate, hidden until a photo loads.
    m_progress = new MCWhiteSpinningProgress(view());
    m_progress->setFixedSize(64, 64);
    m_progress->setIndeterminate(true);
    m_progress->setUsesThreadedAnimation(false);
    m_progress->setAccessibleName(tr("Loading the preview"));
    m_progress->hide();
    // The spinner shares root cell 0,0 with the pages, so it is drawn centred over them.
    static_cast<QGridLayout *>(view()->layout())->addWidget(m_progress, 0, 0, Qt::AlignCenter);

    // A change of the pictures' size makes the scaled bitmap again (coalesced). The cells are
    // watched rather than the bitmap views: a hidden view hears of its new size only when shown.
    for (QWidget *watched : {static_cast<QWidget *>(m_modeTabView), m_bitmapView->parentWidget(),
                             m_bitmapBeforeView->parentWidget()})
        watched->installEventFilter(this);
    // Switching pages changes which view the bitmap must fit, so the bitmap is scaled again.
    connect(m_modeTabView, &QStackedWidget::currentChanged, this, [this] {
        scalePreviewAfterDelay();
    });
}

bool MCPreviewViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Without a loaded photo a resize has nothing to scale. Only the stack and the cell of the
    // current target view count; the other cell's resizes are ignored.
    if (event->type() == QEvent::Resize && m_originalImage) {
        const QWidget *target = (showsBeforeAfter() ? m_bitmapBeforeView : m_bitmapView)->parentWidget();
        if (watched == m_modeTabView || watched == target)
            scalePreviewAfterDelay();
    }
    // The event is always passed on; the filter never consumes it.
    return MCViewController::eventFilter(watched, event);
}

MCPreviewBitmapView *MCPreviewViewController::bitmapView()
{
    // Asking for the view loads it first, so the member below is set even when called before the
    // view was shown.
    view();
    return m_bitmapView;
}

MCPreviewBitmapView *MCPreviewViewController::bitmapBeforeView()
{
    view();
    return m_bitmapBeforeView;
}

MCPreviewBitmapView *MCPreviewViewController::bitmapAfterView()
{
    view();
    return m_bitmapAfterView;
}

QWidget *MCPreviewViewController::attentionIconView()
{
    view();
    return m_attentionIconView;
}

QWidget *MCPreviewViewController::attentionIconBeforeView()
{
    view();
    return m_attentionIconBeforeView;
}

QWidget *MCPreviewViewController::attentionIconAfterView()
{
    view();
    return m_attentionIconAfterView;
}

QStackedWidget *MCPreviewViewController::modeTabView()
{
    view();
    return m_modeTabView;
}

MCWhiteSpinningProgress *MCPreviewViewController::progress()
{
    view();
    return m_progress;
}

// ---------------------------------------------------------------- model

void MCPreviewViewController::onOwnThread(std::function<void()> block)
{
    // Observer callbacks may come on another thread. There, the block is queued to run later on
    // the controller's thread; on its own thread it runs at once.
    if (QThread::currentThread() == thread())
        block();
    else
        QMetaObject::invokeMethod(this, std::move(block), Qt::QueuedConnection);
}

void MCPreviewViewController::setConverter(MCBitmapConverter *converter)
{
    // Setting the same converter keeps its observations; any other value rebuilds both observation
    // sets, or drops them for null.
    if (converter == m_converter)
        return;
    m_converter = converter;
    observeConverter();
    observeDefaults();
}

void MCPreviewViewController::observeConverter()
{
    m_converterObservations.clear();
    if (!m_converter)
        return;
    m_converterObservations = m_converter->observeKeys(
        kObservedConverterKeys, [this](MCObservable &, const QString &, const MCKeyValueChange &) {
            onOwnThread([this] { scalePreviewAfterDelay(); });
        });
}

void MCPreviewViewController::observeDefaults()
{
    m_defaultsObservations.clear();
    if (!m_converter)
        return;
    MCUserDefaults &defaults = m_converter->userDefaults();
    m_defaultsObservations.push_back(defaults.observe(kMCAlphaColorKey, [this](MCObservable &, const QString &,
                                                                                const MCKeyValueChange &) {
        onOwnThread([this] { scalePreviewAfterDelay(); });
    }));
    m_defaultsObservations.push_back(defaults.observe(kMCShouldAutorotateKey, [this](MCObservable &, const QString &,
                                                                                      const MCKeyValueChange &) {
        // An autorotate change re-scales only when the photo's metadata means the scaled bitmap
        // would differ.
        onOwnThread([this] {
            if (MCPreviewAutorotateChangesScaledBitmap(m_originalMetadata))
                scalePreviewAfterDelay();
        });
    }));
}

void MCPreviewViewController::setPreviewItem(const std::shared_ptr<MCFile> &item, const QString &previewFilename)
{
    view();
    // For the same item only the name can matter, so an update is scheduled rather than a
    // re-scale.
    if (item == m_previewItem) {
        // Two missing names count as equal (a null and an empty text compare equal).
        if (previewFilename != m_previewFilename)
            updatePreviewAfterDelay();
    } else {
        MCResourceLoader &loader = m_loader ? *m_loader : MCResourceLoader::sharedInstance();
        // The older request is cancelled; receiveImage would drop its answer in any case, since
        // the id no longer matches.
        if (!m_requestID.isNull()) {
            loader.cancelRequestWithID(m_requestID);
            m_requestID = QUuid();
        }
        m_previewItem = item;
        if (m_previewItem) {
            // The spinner runs until receiveImage answers.
            m_requestID = loader.requestImage(m_previewItem->imageDescriptor(), m_receiver);
            m_progress->show();
            m_progress->startAnimation();
        } else {
            // With no item, every bitmap and its metadata are dropped and the pictures hidden.
            m_originalImage.reset();
            m_originalMetadata.clear();
            m_scaledBitmap.reset();
            m_scaledMetadata.clear();
            m_convertedBitmap.reset();
            m_convertedMetadata.clear();
            hidePreview();
        }
        // A new item, or none, clears the failure icons left by the previous photo.
        m_attentionIconView->hide();
        m_attentionIconBeforeView->hide();
        m_attentionIconAfterView->hide();
    }
    // The name is stored in every case, after the comparison above used the old one.
    m_previewFilename = previewFilename;
}

void MCPreviewViewController::receiveImage(const std::shared_ptr<MCImage> &image, const QVariantMap &metadata,
                                           const QUuid &uuid)
{
    // Answers to cancelled or older requests are dropped; a null id never matches, even while no
    // request is pending.
    if (uuid.isNull() || uuid != m_requestID)
        return;
    // Clearing the id first means updatePreviewView, reached through makeConvertedBitmap, sees
    // nothing pending, so a failed load shows the attention icon.
    m_requestID = QUuid();
    m_originalImage = image;
    m_originalMetadata = metadata;
    // What was pending is done by this.
    m_scaleTimer.stop();
    m_updateTimer.stop();
    makeScaledBitmap();
    makeConvertedBitmap();
    // With a null image, updatePreviewView has already shown the attention icon; hidePreview hides
    // the views and spinner but leaves that icon showing.
    if (!image)
        hidePreview();
    m_progress->hide();
    m_progress->stopAnimation();
}

void MCPreviewViewController::setShowsOriginalImage(bool shows)
{
    if (shows == m_showsOriginalImage)
        return;
    m_showsOriginalImage = shows;
    updatePreviewView();
}

// The result is false before the view is loaded.
bool MCPreviewViewController::showsBeforeAfter() const { return m_modeTabView && m_modeTabView->currentIndex() == 1; }

void MCPreviewViewController::setShowsBeforeAfter(bool shows)
{
    view();
    // currentChanged is emitted only when the index changes, so choosing the page already shown
    // does nothing.
    m_modeTabView->setCurrentIndex(shows ? 1 : 0); // the tab change re-scales
}

void MCPreviewViewController::updatePreviewAfterDelay(int milliseconds)
{
    // A pending re-scale remakes the converted bitmap too, so this update request is absorbed.
    if (m_scaleTimer.isActive())
        return; // the pending re-scale runs the preview too
    // A negative delay becomes 0, which still runs from the event loop, not at once.
    m_updateTimer.start(std::max(0, milliseconds));
}

void MCPreviewViewController::scalePreviewAfterDelay(int milliseconds)
{
    // A re-scale covers everything an update does, so a pending update is cancelled.
    m_updateTimer.stop();
    m_scaleTimer.start(std::max(0, milliseconds));
}

void MCPreviewViewController::scalePreview()
{
    makeScaledBitmap();
    makeConvertedBitmap();
}

void MCPreviewViewController::makeScaledBitmap()
{
    view();
    // The flag is cleared on each attempt and set again only when the layout is still missing.
    m_waitingForLayout = false;
    m_scaledBitmap.reset();
    m_scaledMetadata.clear();
    if (!m_originalImage || !m_converter)
        return;
    // The counter is raised for every attempt that has a photo and a converter, including one that
    // then waits for layout.
    ++m_scales;
    const bool turnsUpright = m_converter->userDefaults().boolForKey(kMCShouldAutorotateKey);
    const MCPreviewOrientation orientation = MCPreviewOrientationForMetadata(m_originalMetadata, turnsUpright);

    // The size after orientation: a 4000 × 3000 photo turned 90° is 3000 × 4000. predicted is the
    // converter's output size for it at scale 1.
    const QSizeF rotated = MCBitmap::rotatedSize(m_originalImage->size(), orientation.orientation);
    const QSizeF predicted = m_converter->sizeForOriginalSize(rotated, 1);
    MCPreviewBitmapView *target = showsBeforeAfter() ? m_bitmapBeforeView : m_bitmapView;
    const std::optional<QSizeF> fit = MCPreviewFitSize(target->size(), target->deviceRatio(), rotated, predicted);
    if (!fit) {
        // Not laid out yet: a zero fitting size would read the photo at full size. The first
        // resize makes the bitmap.
        m_waitingForLayout = true;
        return;
    }
    // The working pixels start in the photo's own space where the pipeline edits in it, as a
    // conversion run does, so the colour-profile stages act on the pixels they will meet in
    // the run (proposing the last scaled bitmap's space would turn every photo into sRGB).
    const CGColorSpaceRef space = m_converter->editingColorSpaceForPreview(true, m_originalImage->colorSpace());
    std::unique_ptr<MCBitmap> scaled = MCBitmap::create(
        m_originalImage, space, m_converter->editingBitmapInfoForPreview(true),
        m_converter->editingBitsPerComponentForPreview(true), m_converter->editingBitsPerPixelForPreview(true), *fit,
        orientation.angle, orientation.flipsHorizontally, orientation.flipsVertically);
    // When creation fails the scaled bitmap stays empty; makeConvertedBitmap then makes nothing,
    // and updatePreviewView shows the attention icon.
    if (!scaled)
        return;
    m_scaledBitmap = std::move(scaled);
    m_scaledMetadata = MCPreviewScaledMetadata(m_originalMetadata, turnsUpright);
}

void MCPreviewViewController::makeConvertedBitmap()
{
    m_convertedBitmap.reset();
    m_convertedMetadata.clear();
    if (m_scaledBitmap && m_converter) {
        ++m_previewRuns;
        // The preview runs on a copy, so the scaled bitmap stays intact as the "before" picture
        // and can be converted again without re-scaling.
        std::unique_ptr<MCBitmap> copy = m_scaledBitmap->copy();
        QVariantMap metadata = MCPreviewMetadataForConversion(m_scaledMetadata, m_previewFilename);
        // A failed copy or preview leaves the converted bitmap null, which shows the icon in its
        // place.
        if (copy && m_converter->previewBitmap(copy.get(), &metadata, m_previewItem.get(), nullptr)) {
            m_convertedBitmap = std::move(copy);
            m_convertedMetadata = metadata;
        }
    }
    // The views are refreshed in every case, including when nothing could be made.
    updatePreviewView();
}

void MCPreviewViewController::updatePreviewView()
{
    view();
    // While a load or a layout is awaited, a missing bitmap is not yet a failure, so the icons
    // stay hidden.
    const bool pending = !m_requestID.isNull() || m_waitingForLayout;
    auto show = [&](MCPreviewBitmapView *bitmapView, QWidget *icon, const std::shared_ptr<MCBitmap> &bitmap) {
        bitmapView->setBitmap(bitmap);
        bitmapView->setVisible(m_previewItem && bitmap);
        icon->setVisible(!pending && m_previewItem && !bitmap);
    };
    auto empty = [](MCPreviewBitmapView *bitmapView, QWidget *icon) {
        bitmapView->setBitmap(nullptr);
        bitmapView->hide();
        icon->hide();
    };
    // The views of the page not shown are emptied, so they hold no bitmap.
    if (showsBeforeAfter()) {
        empty(m_bitmapView, m_attentionIconView);
        show(m_bitmapBeforeView, m_attentionIconBeforeView, m_scaledBitmap);
        show(m_bitmapAfterView, m_attentionIconAfterView, m_convertedBitmap);
    } else {
        // The single picture shows the scaled original or the converted bitmap, as
        // setShowsOriginalImage chose.
        show(m_bitmapView, m_attentionIconView, m_showsOriginalImage ? m_scaledBitmap : m_convertedBitmap);
        empty(m_bitmapBeforeView, m_attentionIconBeforeView);
        empty(m_bitmapAfterView, m_attentionIconAfterView);
    }
}

void MCPreviewViewController::hidePreview()
{
    view();
    // Only the bitmap views and the spinner are hidden; the attention icons keep their state.
    for (MCPreviewBitmapView *bitmapView : {m_bitmapView, m_bitmapBeforeView, m_bitmapAfterView}) {
        bitmapView->setBitmap(nullptr);
        bitmapView->hide();
    }
    m_progress->hide();
}

/*
 * Builds and runs the paged tips window. The constructor scans a folder once for numbered picture
 * and text pairs. window() builds the palette's widgets on first use, and moveToPage shows one
 * pair and updates the counter and buttons. The Previous and Next buttons go through prevPage and
 * nextPage to moveToPage, and Next on the last page closes the window. Every close reaches
 * windowWillClose through the palette window's callback, which records kCurrentTipsVersion in the
 * user defaults and runs the stored completion once; showTips uses that completion to schedule the
 * controller's own deletion.
 */
#include "app/shell/MCTipsPaletteController.h"

#include "app/uikit/MCPaletteWindow.h"

#include "app/shell/MCTipsViews.h"
#include "app/uikit/MCScroller.h"
#include "halvard/ui/MCImageView.h"
#include "platform/core/MCBundle.h"
#include "platform/core/MCUserDefaults.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

// shouldShowTipsAfterLaunch reads this key as an integer and compares it with kCurrentTipsVersion,
// and windowWillClose writes that version under it.
const QString kMCLastShownTipsVersionKey = QStringLiteral("LastShownTipsVersion");

namespace {

// 640 × 360 is the fixed window size, and the close button's x position is derived from its width:
// 640 − 22 − 6 = 612.
constexpr QSize kWindowSize(640, 360);
// Only the width is used: the picture column is 280 + 40 = 320, which is half the window. The text
// panel takes the rest.
constexpr QSize kPictureSize(280, 220);
constexpr QSize kCloseButtonSize(22, 20);

// The platform's points are our device-independent pixels, as in every themed control.
QFont systemFont(int points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(points);
    return font;
}

// The palette's blue: hue 212°, half saturated, full brightness.
QColor tipsBlue() { return QColor::fromHsvF(212.0f / 360.0f, 0.5f, 1.0f, 1.0f); }

// The label colour of the dark look.
QColor labelColor() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.85f); }

// Gives a block tag a whole look: font, colour and paragraph style. The "em" style sets only the
// colour, so emphasised text keeps its surrounding block's font.
MCTextAttributes blockStyle(int points, MCParagraphStyle paragraph, const QColor &color)
{
    MCTextAttributes attributes;
    attributes.font = systemFont(points);
    attributes.foregroundColor = color;
    attributes.paragraphStyle = paragraph;
    return attributes;
}

} // namespace

MCTipsPaletteController::MCTipsPaletteController(QObject *parent)
    : MCTipsPaletteController(platform::pathForResource(QStringLiteral("Tips")), parent)
{
}

MCTipsPaletteController::MCTipsPaletteController(const QString &tipsFolder, QObject *parent) : QObject(parent)
{
    // The folder is read only here, so files added or removed later are not seen. Both lists
    // always have the same length, because pagesInFolder appends to them in pairs, and pageCount
    // counts the pictures.
    const PageFiles pages = pagesInFolder(tipsFolder);
    m_imagePaths = pages.imagePaths;
    m_taggedTextPaths = pages.taggedTextPaths;
}

MCTipsPaletteController::~MCTipsPaletteController()
{
    // Later, not now: the controller may be going away from inside its window's close event.
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

bool MCTipsPaletteController::shouldShowTipsAfterLaunch()
{
    // Any stored value other than the current version shows the tips again, whether it is older or
    // newer; with the current version 1, a stored 0 gives true.
    return MCUserDefaults::standardUserDefaults().integerForKey(kMCLastShownTipsVersionKey) != kCurrentTipsVersion;
}

MCTipsPaletteController *MCTipsPaletteController::showTips(QObject *parent, std::function<void()> completion)
{
    // The controller is a QObject child of `parent`, so it is also deleted with the parent if that
    // happens first.
    auto *controller = new MCTipsPaletteController(parent);
    // The guard turns null if the controller is already gone when the window closes, so
    // deleteLater is never called on a destroyed object.
    QPointer<MCTipsPaletteController> guard(controller);
    // The caller's completion runs before deleteLater is queued, so it can still use the
    // controller. The pointer returned stays valid until the event loop runs that deletion.
    controller->showTipsWithCompletion([guard, completion = std::move(completion)] {
        if (completion)
            completion();
        if (guard)
            guard->deleteLater();
    });
    return controller;
}

MCTipsPaletteController::PageFiles MCTipsPaletteController::pagesInFolder(const QString &folder)
{
    PageFiles pages;
    if (folder.isEmpty())
        return pages;
    // Pages are numbered from 1 and the loop stops at the first n lacking either file. With
    // TipPage1–3 complete and TipPage4.png missing there are 3 pages, even if TipPage5 exists. A
    // folder without TipPage1 gives empty lists.
    for (qint64 n = 1;; ++n) {
        const QString base = folder + QStringLiteral("/TipPage%1").arg(n);
        const QString image = base + QStringLiteral(".png");
        const QString text = base + QStringLiteral(".txt");
        // isFile is false for a directory carrying a page's name, so such a directory also ends
        // the pages.
        if (!QFileInfo(image).isFile() || !QFileInfo(text).isFile())
            break;
        pages.imagePaths << image;
        pages.taggedTextPaths << text;
    }
    return pages;
}

const MCTaggedTextParser::StyleMap &MCTipsPaletteController::taggedTextStyleMap()
{
    // A function-local static is initialised once, on the first call, and shared by every
    // controller afterwards.
    static const MCTaggedTextParser::StyleMap map = [] {
        MCTaggedTextParser::StyleMap styles;
        styles.insert(QStringLiteral("h1"), blockStyle(19, {16, 0, 0}, tipsBlue()));
        styles.insert(QStringLiteral("h2"), blockStyle(14, {16, 0, 0}, labelColor()));
        styles.insert(QStringLiteral("li"), blockStyle(14, {8, 0, 0}, labelColor()));
        styles.insert(QStringLiteral("lli"), blockStyle(14, {8, 24, 24}, labelColor()));
        // The other attributes are left at their defaults, so only the colour changes.
        MCTextAttributes emphasis;
        emphasis.foregroundColor = tipsBlue();
        styles.insert(QStringLiteral("em"), emphasis);
        return styles;
    }();
    return map;
}

QWidget *MCTipsPaletteController::window()
{
    // Any call that needs the widgets, moveToPage included, builds the window on first use.
    if (!m_window)
        loadWindow();
    return m_window;
}

void MCTipsPaletteController::loadWindow()
{
    // Closing tells the controller (which may delete itself then, never the window at once);
    // the window moves when its background is dragged.
    auto *window = new MCPaletteWindow(
        [controller = QPointer<MCTipsPaletteController>(this)] {
            if (controller)
                controller->windowWillClose();
        },
        true);
    // This is set before any child is built. The final moveToPage(0) calls window(), which would
    // otherwise see no window and call loadWindow again.
    m_window = window;
    window->setObjectName(QStringLiteral("MCTipsPaletteController"));
    window->setWindowTitle(tr("Tips"));
    window->setFixedSize(kWindowSize);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new MCTipsTopView(window);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 2);
    topLayout->setSpacing(0);
    m_pageView = new MCImageView(top);
    m_pageView->setImageScaling(MCImageScaling::ProportionallyDown);
    m_pageView->setFixedWidth(kPictureSize.width() + 40);
    m_pageView->setAccessibleName(tr("Tip picture"));
    // Dragging the picture moves the window too.
    m_pageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    topLayout->addWidget(m_pageView);

    auto *right = new MCTipsRightView(top);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(18, 18, 18, 12);
    m_pageTextView = new QTextEdit(right);
    m_pageTextView->setReadOnly(true);
    m_pageTextView->setFrameShape(QFrame::NoFrame);
    m_pageTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pageTextView->setAccessibleName(tr("Tip"));
    // Tab focus only, so clicking in the text to select it does not take keyboard focus away from
    // the buttons.
    m_pageTextView->setFocusPolicy(Qt::TabFocus);
    // The viewport and Base colour are made transparent so the right panel's own background shows
    // through. The Text colour applies to text whose style sets no colour.
    m_pageTextView->viewport()->setAutoFillBackground(false);
    m_pageTextView->setAttribute(Qt::WA_TranslucentBackground);
    QPalette textPalette = m_pageTextView->palette();
    textPalette.setColor(QPalette::Base, Qt::transparent);
    textPalette.setColor(QPalette::Text, labelColor());
    m_pageTextView->setPalette(textPalette);
    // QAbstractScrollArea takes ownership of the scroller passed here.
    m_pageTextView->setVerticalScrollBar(new MCBaseScroller(Qt::Vertical));
    m_pageTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pageTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightLayout->addWidget(m_pageTextView);
    topLayout->addWidget(right, 1);
    layout->addWidget(top, 1);

    auto *bottom = new MCTipsBottomView(window);
    bottom->setFixedHeight(48);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 2, 16, 0);
    bottomLayout->setSpacing(10);
    m_pageLabel = new QLabel(bottom);
    QPalette labelPalette = m_pageLabel->palette();
    // The page counter is white at 60% opacity, dimmer than the 85% label colour.
    labelPalette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.6f));
    m_pageLabel->setPalette(labelPalette);
    m_pageLabel->setAccessibleName(tr("Page"));
    bottomLayout->addWidget(m_pageLabel);
    bottomLayout->addStretch(1);
    m_prevPageButton = new MCTipsButtonCell(tr("Previous"), bottom);
    m_nextPageButton = new MCTipsButtonCell(tr("Next"), bottom);
    // data() turns the QPointers into raw pointers so the initializer list has a single element
    // type.
    for (MCTipsButtonCell *button : {m_prevPageButton.data(), m_nextPageButton.data()}) {
        button->setMinimumWidth(96);
        button->setFocusPolicy(Qt::StrongFocus);
        bottomLayout->addWidget(button);
    }
    // Next's accessible name is set in moveToPage instead, because its text changes between "Next"
    // and "Got it".
    m_prevPageButton->setAccessibleName(tr("Previous"));
    connect(m_prevPageButton, &QAbstractButton::clicked, this, &MCTipsPaletteController::prevPage);
    connect(m_nextPageButton, &QAbstractButton::clicked, this, &MCTipsPaletteController::nextPage);
    layout->addWidget(bottom);

    // The palette's own close button, over the text panel's top right corner.
    m_closeButton = new MCTipsButtonCell(QStringLiteral("\u00d7"), window);
    window->setCloseButton(m_closeButton);
    m_closeButton->setFixedSize(kCloseButtonSize);
    // The button's x position is 640 − 22 − 6 = 612 and its y position is 6, so it sits 6 from the
    // top and right edges of the fixed-size window.
    m_closeButton->move(kWindowSize.width() - kCloseButtonSize.width() - 6, 6);
    m_closeButton->raise();

    // The Tab chain runs from Next to Previous, then to the text, then to the close button.
    QWidget::setTabOrder(m_nextPageButton, m_prevPageButton);
    QWidget::setTabOrder(m_prevPageButton, m_pageTextView);
    QWidget::setTabOrder(m_pageTextView, m_closeButton);

    // With no pages, moveToPage(0) would return before touching any widget, so the empty state is
    // set here instead: the counter is blank and both buttons are disabled.
    if (m_imagePaths.isEmpty()) {
        m_pageLabel->clear();
        m_prevPageButton->setEnabled(false);
        m_nextPageButton->setEnabled(false);
        m_nextPageButton->setAccessibleName(m_nextPageButton->text());
    } else {
        moveToPage(0);
    }
}

void MCTipsPaletteController::moveToPage(int index)
{
    // Out-of-range indexes do nothing; prevPage on the first page passes −1 and lands here.
    // Calling window() ensures the widgets exist first.
    if (!window() || index < 0 || index >= pageCount())
        return;
    m_currentPage = index;
    m_pageView->setImage(QImage(m_imagePaths[index]));

    MCTaggedTextParser parser(taggedTextStyleMap());
    // release() moves the document out of its unique_ptr, and the next line gives ownership to the
    // text view as its Qt parent.
    QTextDocument *document = parser.attributedStringFromURL(m_taggedTextPaths[index]).newTextDocument().release();
    document->setParent(m_pageTextView);
    // The text view deletes the document it made itself; the ones set here are deleted here.
    QPointer<QTextDocument> previous = m_pageTextView->document();
    const bool ownPrevious = previous && previous->parent() == m_pageTextView;
    m_pageTextView->setDocument(document);
    if (ownPrevious && previous)
        delete previous.data();

    // For example, index 2 of 5 pages shows "3 of 5 pages".
    m_pageLabel->setText(tr("%1 of %2 pages").arg(index + 1).arg(pageCount()));
    m_prevPageButton->setEnabled(index != 0);
    // Next stays enabled on the last page because there it becomes the button that closes the
    // palette.
    m_nextPageButton->setEnabled(true);
    // With 5 pages, indexes 0–3 show "Next" and index 4 shows "Got it".
    m_nextPageButton->setText(index < pageCount() - 1 ? tr("Next") : tr("Got it"));
    m_nextPageButton->setAccessibleName(m_nextPageButton->text());
}

void MCTipsPaletteController::nextPage()
{
    // This is true on the last page. It is also true with no pages: pageCount() − 1 is −1 and 0 ≥
    // −1, so Next then closes the window too.
    if (m_currentPage >= pageCount() - 1) {
        if (m_window)
            m_window->close();
        return;
    }
    moveToPage(m_currentPage + 1);
}

// On the first page this passes −1, which moveToPage ignores.
void MCTipsPaletteController::prevPage() { moveToPage(m_currentPage - 1); }

void MCTipsPaletteController::showTipsWithCompletion(std::function<void()> completion)
{
    // windowWillClose empties m_completion, so after a close the next call can store a new
    // completion.
    if (!m_completion)
        m_completion = std::move(completion);
    // The cast holds because loadWindow builds the window as an MCPaletteWindow.
    static_cast<MCPaletteWindow *>(window())->showCentred();
}

void MCTipsPaletteController::hideTips()
{
    // If no window was ever built, nothing is closed and the version is not recorded.
    if (m_window)
        m_window->close();
}

void MCTipsPaletteController::windowWillClose()
{
    // The version is written on every close, whatever closed the window, before the completion can
    // delete the controller.
    MCUserDefaults::standardUserDefaults().setInteger(kCurrentTipsVersion, kMCLastShownTipsVersionKey);
    // Taken out first: the handler may release this controller, and runs only once.
    if (std::function<void()> completion = std::exchange(m_completion, nullptr))
        completion();
}

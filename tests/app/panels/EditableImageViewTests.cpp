// The image well of the picture panels: its colours, its placeholder, the click and the drop.
#include "app/panels/MCEditableImageView.h"
#include "app/uikit/MCColorQuillon.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using MCColorQuillon::colorWithBrightness;

namespace {

// Records every path the well hands over and answers with `answer`, so a test can make a drop
// succeed or be refused.
struct RecordingDelegate : MCEditableImageViewDelegate
{
    bool answer = true;
    QStringList files;
    bool imageViewSetItemWithURL(MCEditableImageView *, const QString &path) override
    {
        files.append(path);
        return answer;
    }
};

// The caller owns the returned QMimeData; the drop test keeps it in a unique_ptr for the events
// that borrow it.
QMimeData *filesData(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

TEST(EditableImageView, ColoursFollowThePointerAndTheEnabledState)
{
    struct Case
    {
        bool enabled, inside;
        double fill, stroke;
    };
    // Only an enabled well with the pointer outside gets the darker 0.43 fill and 0.49 stroke;
    // hovering, or being disabled, gives 0.53 and 0.59 whatever the pointer does.
    const Case cases[] = {{true, false, 0.43, 0.49}, {true, true, 0.53, 0.59}, {false, false, 0.53, 0.59},
                          {false, true, 0.53, 0.59}};
    for (const Case &c : cases) {
        const MCFillStroke colors = MCEditableImageViewColors(c.enabled, c.inside);
        EXPECT_EQ(colors.fill, colorWithBrightness(c.fill, 1.0));
        EXPECT_EQ(colors.stroke, colorWithBrightness(c.stroke, 1.0));
    }
}

TEST(EditableImageView, TakesTheFirstFileOfAnotherApplicationOnly)
{
    struct Case
    {
        QList<QUrl> urls;
        QString text;
        bool hasSource;
        std::optional<QString> file;
    };
    // The first local file wins, web URLs are skipped, and a drag with a source in this
    // application is refused even with a file; plain text or only web URLs give nothing.
    const Case cases[] = {
        {{QUrl::fromLocalFile("/p/a.png"), QUrl::fromLocalFile("/p/b.png")}, {}, false, QString("/p/a.png")},
        {{QUrl("https://example.org/a.png"), QUrl::fromLocalFile("/p/b.png")}, {}, false, QString("/p/b.png")},
        {{QUrl::fromLocalFile("/p/a.png")}, {}, true, std::nullopt},
        {{}, QStringLiteral("some text"), false, std::nullopt},
        {{QUrl("https://example.org/a.png")}, {}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        QMimeData data;
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        if (!c.text.isEmpty())
            data.setText(c.text);
        EXPECT_EQ(MCEditableImageViewDroppedFile(&data, c.hasSource), c.file);
    }
}

TEST(EditableImageView, DropHandsTheFirstFileToTheDelegateWhichDecides)
{
    MCEditableImageView well;
    well.resize(120, 90);
    RecordingDelegate delegate;
    well.setDelegate(&delegate);
    std::unique_ptr<QMimeData> data(filesData({QUrl::fromLocalFile("/p/one.txt"), QUrl::fromLocalFile("/p/two.png")}));

    // The enter offers copy or move, and the well picks copy and marks the pointer inside.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(well.isMouseInside());
    // Only the first URL reaches the delegate, a .txt included, and the drop clears the inside
    // mark.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(delegate.files, QStringList{QStringLiteral("/p/one.txt")});
    EXPECT_FALSE(well.isMouseInside());
    // The well never sets its own picture: the panel does once its stage took the file.
    EXPECT_TRUE(well.image().isNull());

    // The delegate's false answer leaves the drop unaccepted.
    delegate.answer = false;
    QDropEvent refused(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &refused);
    EXPECT_FALSE(refused.isAccepted());

    // Text that reads like a path is no file URL, so the enter is refused.
    std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText(QStringLiteral("/p/one.txt"));
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    // Clears the well's pointer to the delegate, which is destroyed first because it was declared
    // later.
    well.setDelegate(nullptr);
}

TEST(EditableImageView, ShowsThePlaceholderUntilItHasAPictureAndClicksLeaveThePointerOutside)
{
    MCEditableImageView well;
    well.resize(100, 80);
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Grabbed before any image is set, so it shows the placeholder.
    const QImage empty = well.grab().toImage();
    // The placeholder's light strokes show in the middle of an empty well.
    bool light = false;
    // Scans the middle row between x 20 and 79 for a pixel lighter than grey 150.
    for (int x = 20; x < 80 && !light; ++x)
        light = qGray(empty.pixel(x, 40)) > 150;
    EXPECT_TRUE(light);
    well.setImage(red);
    const QImage filled = well.grab().toImage();
    EXPECT_EQ(QColor(filled.pixel(50, 40)), QColor(Qt::red));

    QSignalSpy clicks(&well, &MCEditableImageView::clicked);
    well.setWellEnabled(false);
    // The click lands in the middle, where the red image was drawn.
    QTest::mouseClick(&well, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(clicks.count(), 1); // a disabled well still reports its click
    well.setFocus();
    // With focus, Space counts as a click too.
    QTest::keyClick(&well, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(well.isMouseInside());
    well.setWellEnabled(true);
    // Back to enabled with the pointer outside, the darker 0.43 fill of the first colour case
    // returns.
    EXPECT_EQ(well.currentColors().fill, colorWithBrightness(0.43, 1.0));
}

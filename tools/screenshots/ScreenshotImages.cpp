/*
 * Paints the generated photos with QPainter into premultiplied ARGB images of the requested size,
 * and builds the gallery's caption label. Every shape is placed by fractions of the width and
 * height, so any size gives the same scene, scaled.
 */
#include "tools/screenshots/ScreenshotImages.h"

#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"

#include <QLabel>
#include <QPalette>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace screenshots {

QImage landscapePhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(0.6, QColor(250, 190, 120));
    // The gradient pads beyond its ends, so this fill covers the whole image, which was never
    // cleared.
    painter.fillRect(image.rect(), sky);
    // For 3000×2000 the sun is centred at (2100, 900) with radius 400, fading to transparent at
    // its edge.
    QRadialGradient sun(width * 0.7, height * 0.45, height * 0.2);
    sun.setColorAt(0, QColor(255, 250, 220));
    sun.setColorAt(1, QColor(255, 200, 120, 0));
    painter.fillRect(image.rect(), sun);
    QPainterPath hills;
    hills.moveTo(0, height * 0.7);
    hills.cubicTo(width * 0.3, height * 0.5, width * 0.6, height * 0.85, width, height * 0.6);
    hills.lineTo(width, height);
    hills.lineTo(0, height);
    painter.fillPath(hills, QColor(50, 110, 60));
    // The dark band covers the bottom 12 percent: from y 1760 on a 2000-pixel-high image.
    painter.fillRect(QRectF(0, height * 0.88, width, height * 0.12), QColor(25, 45, 30));
    return image;
}

QImage nightPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Filled first, because the lamp gradient fades to transparent and would leave the rest unset.
    image.fill(QColor(8, 10, 24));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient lamp(width * 0.3, height * 0.4, height * 0.35);
    lamp.setColorAt(0, QColor(255, 255, 255));
    lamp.setColorAt(0.15, QColor(255, 230, 160));
    lamp.setColorAt(1, QColor(40, 30, 60, 0));
    painter.fillRect(image.rect(), lamp);
    return image;
}

} // namespace screenshots

QLabel *galleryCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.7));
    label->setPalette(palette);
    label->setFont(MCControlFont(MCControlSize::Small));
    return label;
}

/*
 * A top-level tool window that centres itself on a screen, closes on the Cancel key and, when
 * asked, can be dragged by its background. Its closeEvent calls the owner's willClose callback,
 * and a close button set with setCloseButton closes through that same path.
 */
#include "app/uikit/MCPaletteWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

MCPaletteWindow::MCPaletteWindow(std::function<void()> willClose, bool movableByBackground)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_willClose(std::move(willClose)),
      m_movableByBackground(movableByBackground)
{
}

void MCPaletteWindow::showCentred(QScreen *screen)
{
    // Falls back to the window's own screen, then the primary one; with no screen at all, the
    // window is shown where it already is.
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Centres the widget's own rectangle within the screen's available geometry, which leaves
        // out areas such as task bars.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void MCPaletteWindow::setCloseButton(QAbstractButton *button)
{
    m_closeButton = button;
    button->setObjectName(QStringLiteral("closeButton"));
    button->setAccessibleName(tr("Close"));
    button->setToolTip(tr("Close"));
    button->setFocusPolicy(Qt::StrongFocus);
    // A click goes through close(), so closeEvent and the willClose callback run as they do for
    // any other close.
    connect(button, &QAbstractButton::clicked, this, &QWidget::close);
}

void MCPaletteWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The owner may go away here; it must not delete this window at once.
    if (m_willClose)
        m_willClose();
}

void MCPaletteWindow::keyPressEvent(QKeyEvent *event)
{
    // What reaches the window was left alone by the control that has the keyboard.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MCPaletteWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_movableByBackground && event->button() == Qt::LeftButton && windowHandle() &&
        windowHandle()->startSystemMove())
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

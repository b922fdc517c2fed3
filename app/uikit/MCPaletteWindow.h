#pragma once

// The floating window of a palette (tips, map): a tool window with a title and a close button.
// Closing it is the owner's business (hide, forget a target, end a run), told through a
// callback; a palette without a title bar of its own can be moved by its background. Escape
// closes it, as it closes any palette, unless the control that has the keyboard uses the key
// itself. The frame's close button is the window manager's, and absent without one: a palette
// gives itself a close button of its own with setCloseButton().
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QScreen;

class MCPaletteWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MCPaletteWindow(std::function<void()> willClose, bool movableByBackground = false);

    // Centres the window on `screen` (its own, else the primary one), shows it and makes it key.
    void showCentred(QScreen *screen = nullptr);

    // Makes `button` (a child the caller made, styled and placed) the palette's own close
    // button: named "Close" for tools and screen readers, reached by Tab and closing the window
    // when pressed. Put it last in the Tab order.
    void setCloseButton(QAbstractButton *button);
    QAbstractButton *closeButton() const { return m_closeButton; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_willClose;
    bool m_movableByBackground;
    QPointer<QAbstractButton> m_closeButton;
};

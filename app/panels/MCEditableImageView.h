#pragma once

// The image well of the stage panels that take a picture file (the image watermark and the
// alpha mask): it shows the picture fitted into its bounds, or a "drop here" placeholder when
// there is none, lights up while the pointer is over it, reports a click (and Space or Return
// when it has the keyboard focus) through clicked(), the well's action, and takes one file
// dragged in from another application, which it hands to its delegate. It checks no file type:
// the delegate decides, and the panel sets the well's picture after its stage took the file.
#include "app/uikit/MCControlSupport.h"
#include "halvard/ui/MCImageView.h"

#include <QUrl>

#include <optional>

class QMimeData;

class MCEditableImageView;

class MCEditableImageViewDelegate
{
public:
    virtual ~MCEditableImageViewDelegate() = default;
    // A file dropped on the well: true when the delegate took it. By default none is taken.
    virtual bool imageViewSetItemWithURL(MCEditableImageView *, const QString &) { return false; }
};

// The well's colours: background and border, lighter while the pointer is inside or when the
// well is not enabled.
MCFillStroke MCEditableImageViewColors(bool enabled, bool mouseInside);
// What a drag brings: the first local file of the data (none for a drag from inside the
// application, which has a source, or for data without a file).
std::optional<QString> MCEditableImageViewDroppedFile(const QMimeData *data, bool hasDraggingSource);

class MCEditableImageView : public MCImageView
{
    Q_OBJECT
public:
    explicit MCEditableImageView(QWidget *parent = nullptr);

    // The well's own enabled state: it only changes the colours; a click is reported either way.
    bool isWellEnabled() const { return m_wellEnabled; }
    void setWellEnabled(bool enabled);
    // Shown when the well has no picture; a drawn "drop here" sign after creation.
    const QImage &placeholderImage() const { return m_placeholderImage; }
    void setPlaceholderImage(const QImage &image);
    // The sign every new well starts with.
    static QImage dropAreaImage();

    MCEditableImageViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(MCEditableImageViewDelegate *delegate) { m_delegate = delegate; } // not owned

    bool isMouseInside() const { return m_mouseInside; }
    // The colours the well draws now.
    MCFillStroke currentColors() const { return MCEditableImageViewColors(m_wellEnabled, m_mouseInside); }

signals:
    // The well's action: a click, or Space or Return while it has the focus.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void sendAction();
    void setMouseInside(bool inside);

    bool m_wellEnabled = true;
    bool m_mouseInside = false;
    bool m_dragAccepted = false;
    QImage m_placeholderImage;
    MCEditableImageViewDelegate *m_delegate = nullptr;
};

#pragma once

// What the stage panel tests share: scripted mouse and key events, typing into a field, and a
// conversion stage with an undo manager and its panel from the registry, shown.
#include "app/panels/MCStagePanels.h"
#include "platform/core/MCUndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <memory>

namespace paneltest {

// Sends a mouse event at a widget point with buttons and modifiers (QTest's moves carry
// neither).
inline void sendMouse(QWidget &widget, QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget.mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

inline void sendKey(QWidget &widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// A click: press and release at the same point.
inline void click(QWidget &widget, QPointF point)
{
    sendMouse(widget, QEvent::MouseButtonPress, point);
    sendMouse(widget, QEvent::MouseButtonRelease, point);
}

// The widget point of a grid point of a curves view (the grid's origin 16 points in from the
// bottom-left corner, y up).
inline QPointF curvesWidgetPoint(const QWidget &view, QPointF grid)
{
    return QPointF(grid.x() + 16, view.height() - (grid.y() + 16));
}

// A whole drag of a curves view from one grid point to another, through the middle, as a user
// action of its own (the undo manager closes its group when the event loop turns).
inline void dragCurve(QWidget &view, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
{
    sendMouse(view, QEvent::MouseButtonPress, curvesWidgetPoint(view, from), modifiers);
    sendMouse(view, QEvent::MouseMove, curvesWidgetPoint(view, (from + to) / 2), modifiers);
    sendMouse(view, QEvent::MouseButtonRelease, curvesWidgetPoint(view, to), modifiers);
    QApplication::processEvents();
}

// Types `text` into a field as a user would, without committing it.
inline void typeWithoutCommitting(QLineEdit &field, const QString &text)
{
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(&field, text);
}

// Types `text` into a field as a user would and commits it with Return.
inline void typeInto(QLineEdit &field, const QString &text)
{
    typeWithoutCommitting(field, text);
    QTest::keyClick(&field, Qt::Key_Return);
}

// A conversion stage of `stageID` with an undo manager, and its panel from the registry, shown.
struct ConvertPanel
{
    std::shared_ptr<MCUndoManager> undo = std::make_shared<MCUndoManager>();
    MCConvertStageRef stage;
    std::unique_ptr<MCConvertStageViewController> panel;

    explicit ConvertPanel(qint64 stageID)
    {
        MCRegisterStagePanels();
        stage = MCConvertStage::convertStageWithID(stageID);
        if (!stage)
            return;
        stage->setUndoManager(undo);
        panel = MCConvertStageViewController::viewControllerForStage(stage);
        if (!panel)
            return;
        QWidget *view = panel->view();
        view->resize(MCStagePanelController::kDefaultWidth, int(panel->preferredHeight()));
        view->show();
        QApplication::processEvents();
    }
    template <class T> T *control(const QString &name) const { return panel->view()->findChild<T *>(name); }
    template <class Stage> Stage &typed() const { return static_cast<Stage &>(*stage); }
    // Undo steps taken until there are none.
    int undoDepth() const
    {
        int depth = 0;
        while (undo->canUndo()) {
            undo->undo();
            ++depth;
        }
        return depth;
    }
};

} // namespace paneltest

#pragma once

// What the stage panel tests share: scripted mouse and key events, typing into a field, and a
// conversion stage with an undo manager and its panel from the registry, shown.
#include "app/panels/MCPositionControl.h"
#include "app/panels/MCStagePanels.h"
#include "app/uikit/MCSegmentedControl.h"
#include "app/uikit/MCTokenField.h"
#include "halvard/ui/MCImageView.h"
#include "platform/core/MCUndoManager.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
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

// What a panel's view shows, one line per widget in creation order: its name, whether it is
// shown and enabled within the view, and the value it shows (the entries and choice of a
// pop-up, a field's text, the tokens of a token field by their names, a button's state, a
// knob's angle, a well's colour or picture). Two panels show the same values exactly when
// their lines are equal.
inline QStringList controlStates(QWidget *view)
{
    QStringList lines;
    if (!view)
        return lines;
    for (QWidget *widget : view->findChildren<QWidget *>()) {
        QString line = (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                       : widget->objectName()) +
                       (widget->isVisibleTo(view) ? " shown" : " hidden") +
                       (widget->isEnabledTo(view) ? "" : " disabled");
        if (auto *field = qobject_cast<MCTokenField *>(widget)) {
            QStringList names;
            for (const QVariant &object : field->objectValue())
                names << (field->delegate() ? field->delegate()->tokenFieldDisplayStringForRepresentedObject(field, object)
                                            : object.toString());
            line += " tokens [" + names.join("|") + "]";
        } else if (auto *popup = qobject_cast<QComboBox *>(widget)) {
            line += QString(" %1 items, #%2 \"%3\"").arg(popup->count()).arg(popup->currentIndex()).arg(popup->currentText());
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            line += " \"" + edit->text() + "\"";
        } else if (auto *slider = qobject_cast<QAbstractSlider *>(widget)) {
            line += " value " + QString::number(slider->value());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->isCheckable())
                line += button->isChecked() ? " on" : " off";
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            line += " \"" + label->text() + "\"";
        } else if (auto *segments = qobject_cast<MCSegmentedControl *>(widget)) {
            line += " segment " + QString::number(segments->selectedSegment());
        } else if (auto *anchor = qobject_cast<MCPositionControl *>(widget)) {
            line += " mask " + QString::number(anchor->positionMask());
        } else if (auto *image = qobject_cast<MCImageView *>(widget)) {
            line += image->image().isNull() ? QString(" no picture")
                                            : QString(" picture %1x%2").arg(image->image().width()).arg(image->image().height());
        }
        for (const char *property : {"angle", "color"}) {
            if (widget->metaObject()->indexOfProperty(property) >= 0)
                line += QString(" %1 ").arg(property) + widget->property(property).toString();
        }
        lines << line;
    }
    return lines;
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

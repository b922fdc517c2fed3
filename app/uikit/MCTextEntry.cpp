/*
 * Classifies a focus widget by its Qt type and whether it can be edited, then combines that with
 * an event's key to decide whether Return or Enter only finishes typing.
 */
#include "app/uikit/MCTextEntry.h"

#include "app/uikit/MCTokenField.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

bool MCIsOneLineTextEntry(const QWidget *widget)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        return !field->isReadOnly();
    if (const auto *spinBox = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spinBox->isReadOnly();
    if (const auto *popup = qobject_cast<const QComboBox *>(widget))
        return popup->isEditable();
    if (const auto *tokens = qobject_cast<const MCTokenField *>(widget))
        return !tokens->acceptsLineBreaks();
    return false;
}

bool MCReturnEndsTyping(const QKeyEvent *event, const QWidget *focus)
{
    // A null event, or any key other than Return or Enter, answers false before the widget is
    // looked at.
    if (!event || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter))
        return false;
    return MCIsOneLineTextEntry(focus);
}

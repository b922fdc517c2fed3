/*
 * Builds Tab stop lists by walking a window's focus chain from a container, puts a list of widgets
 * into the chain in order, and finds the next shown and enabled stop from the current widget,
 * wrapping at either end.
 */
#include "app/uikit/MCTabOrder.h"

#include <QWidget>

QList<QWidget *> MCTabControls(QWidget *container)
{
    QList<QWidget *> controls;
    if (!container)
        return controls;
    QWidget *widget = container;
    // The walk follows the focus chain around from the container and stops on returning to it or
    // reaching the end.
    do {
        if ((widget == container || container->isAncestorOf(widget)) &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
            widget->window() == container->window())
            controls.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget && widget != container);
    return controls;
}

void MCChainTabOrder(const QList<QWidget *> &controls)
{
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls.at(i - 1), controls.at(i));
}

QWidget *MCNextTabStop(const QList<QWidget *> &stops, const QWidget *current, bool next)
{
    const qsizetype count = stops.size();
    qsizetype at = current ? stops.indexOf(current) : -1;
    // A widget inside a stop, such as a child of a compound control, counts as that stop.
    for (qsizetype i = 0; at < 0 && current && i < count; ++i)
        if (stops.at(i)->isAncestorOf(current))
            at = i;
    // From outside the stops, the first step lands on the first (last) one.
    if (at < 0)
        at = next ? count - 1 : 0;
    for (qsizetype step = 1; step <= count; ++step) {
        // The double modulo keeps a backward step in range. Example: at 0, one step back with 4
        // stops gives (-1 % 4 + 4) % 4 = 3. With no stops, the loop never runs and the result is
        // null.
        QWidget *stop = stops.at(((at + (next ? step : -step)) % count + count) % count);
        if (stop->isVisible() && stop->isEnabled())
            return stop;
    }
    return nullptr;
}

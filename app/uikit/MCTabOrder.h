#pragma once

// The keyboard's road through a screen: which controls Tab stops at, in which order, and where
// Tab and Shift+Tab go from the control that has the keyboard.
#include <QList>

class QWidget;

// The controls that Tab can reach in `container` (itself included), in the order its window's
// Tab chain holds them now: the widgets that take the focus by Tab and hand it to no other (a
// focus proxy). Hidden and disabled controls are listed too: Tab passes over them until they
// show. The lists that pop-ups open in windows of their own are left out.
QList<QWidget *> MCTabControls(QWidget *container);
// Puts `controls` in the Tab chain in the order given, each right after the one before it; the
// chain around the first stays as it was. All must live in one window.
void MCChainTabOrder(const QList<QWidget *> &controls);
// Where Tab (`next`) or Shift+Tab goes from `current` among `stops`, given in Tab order: the
// next (previous) one that is shown and enabled, round the end. From a widget that is none of
// them nor inside one, the first (last) such stop. Null when no stop is shown and enabled.
QWidget *MCNextTabStop(const QList<QWidget *> &stops, const QWidget *current, bool next);

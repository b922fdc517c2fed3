#pragma once

// Return in a one-line text field ends the typing. What was typed becomes the field's value
// (a line edit commits it as it finishes editing), and the key goes no further: it never
// reaches the window's default button, which would otherwise act on a half-typed value (start
// a rename, write metadata into the originals). The token field keeps the key itself; a dialog
// that wants the rule for every field asks here before it presses its default button.
class QKeyEvent;
class QWidget;

// Whether `widget` is a field in which the user types one line: a line edit or a spin box
// (dates included) that is not read-only, an editable combo box, a token field without line
// breaks.
bool MCIsOneLineTextEntry(const QWidget *widget);

// Whether `event`, pressed in `focus`, only ends the typing: Return or Enter (the keypad's
// too, whatever the modifiers) in a one-line text field.
bool MCReturnEndsTyping(const QKeyEvent *event, const QWidget *focus);

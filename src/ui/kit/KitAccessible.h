#pragma once
// What the kit's painted controls tell assistive technology: a role, a name
// (what the control shows, or what it is for), a value where the control
// shows one, the checked state of switches and tabs, and a press action for
// whatever can be clicked. The interfaces are made on demand by a factory
// that the controls install when the first of them is created. A name set
// with setAccessibleName() always wins over the one the control derives.

class QAbstractButton;
class QString;
class QWidget;

namespace KitAccessible {

// What a painted button that stands for a choice is to assistive
// technology: one tab of a row of tabs (selected while chosen), one segment
// of a set of exclusive choices (a radio button) or a chip that is on or off
// (a check box); the chosen state is the one setChosen() gave last, or for
// a button made checkable before this call, its checked state. Either way
// the press action clicks the button, as the mouse does.
enum class Choice { tab, segment, toggle };
void makeChoice(QAbstractButton *button, Choice kind);
void setChosen(QAbstractButton *button, bool chosen);

// Installs the factory once; the kit's controls call it from their
// constructors.
void install();

// Tell assistive technology that a control's checked state, value or name
// has changed.
void checkedChanged(QWidget *widget, bool checked);
void valueChanged(QWidget *widget, const QString &value);
void nameChanged(QWidget *widget);

} // namespace KitAccessible

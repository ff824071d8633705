#pragma once
// What the kit's painted controls tell assistive technology: a role, a name
// (what the control shows, or what it is for), a value where the control
// shows one, the checked state of switches and tabs, and a press action for
// whatever can be clicked. The interfaces are made on demand by a factory
// that the controls install when the first of them is created. A name set
// with setAccessibleName() always wins over the one the control derives.

class QString;
class QWidget;

namespace KitAccessible {

// Installs the factory once; the kit's controls call it from their
// constructors.
void install();

// Tell assistive technology that a control's checked state, value or name
// has changed.
void checkedChanged(QWidget *widget, bool checked);
void valueChanged(QWidget *widget, const QString &value);
void nameChanged(QWidget *widget);

} // namespace KitAccessible

#pragma once
// Drives a control as a screen reader does: through the actions of its
// accessible interface. The bus's "press" on a control fires the first
// action the control offers, so that action must work the control as a
// click does.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QString>
#include <QWidget>

// Fires the first action `control` offers to assistive technology; an
// empty text when it did, else what stood in the way.
inline QString pressAccessibly(QWidget *control)
{
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(control);
    if (!heard || !heard->actionInterface())
        return QStringLiteral("no action offered");
    const QStringList actions = heard->actionInterface()->actionNames();
    if (actions.isEmpty())
        return QStringLiteral("no action offered");
    heard->actionInterface()->doAction(actions.first());
    return {};
}

// Whether `control` reads checked (selected, ticked) to assistive
// technology.
inline bool readsChecked(QWidget *control)
{
    const QAccessible::State state = QAccessible::queryAccessibleInterface(control)->state();
    return state.checked;
}

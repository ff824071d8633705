#pragma once
// Finds the kit button a user would press: visible under `root`, with this
// text or this accessible name. Null when there is none.

#include "FlatButton.h"

#include <QWidget>

inline FlatButton *button(QWidget *root, const QString &textOrName)
{
    for (FlatButton *candidate : root->findChildren<FlatButton *>()) {
        if ((candidate->text() == textOrName || candidate->accessibleName() == textOrName)
            && candidate->isVisibleTo(root))
            return candidate;
    }
    return nullptr;
}

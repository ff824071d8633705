#pragma once
// The action a view calls to open one of the application's windows by its
// identifier ("file-plan" opens a new plan window). The application supplies
// it; a view that gets none opens nothing.

#include <QString>

#include <functional>

using OpenWindowAction = std::function<void(const QString &identifier)>;

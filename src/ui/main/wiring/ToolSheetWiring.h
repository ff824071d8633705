#pragma once
// Presents the tool sheets of the options panel's tools row: the presets
// sheet over the window's presets with the options as they stand when it
// opens (LOAD writes the preset into the settings and closes it) and the
// folder-rename rules sheet over the window's rules.

#include "WindowContext.h"

void registerToolSheets(const WindowContext &context);

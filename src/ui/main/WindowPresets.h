#pragma once
// The window's saved option presets: one store per window, kept beside the
// window's view state and read from the stored settings when first asked for,
// so the presets sheet, the toolbar and the settings summary all see the same
// list and its changes.

#include "WindowContext.h"

class PresetsStore;

PresetsStore *windowPresets(const WindowContext &context);

#pragma once
// The window's saved option presets: the one store the window makes with its
// context (read from the stored settings then), so the presets sheet, the
// toolbar and the settings summary all see the same list and its changes.

#include "WindowContext.h"

class PresetsStore;

PresetsStore *windowPresets(const WindowContext &context);

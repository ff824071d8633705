/*
 * Returns the window's one presets store, taken from its context.
 */
#include "WindowPresets.h"

PresetsStore *windowPresets(const WindowContext &context)
{
    return context.presets;
}

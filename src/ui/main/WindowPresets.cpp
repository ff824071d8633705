#include "WindowPresets.h"

#include "PresetsStore.h"
#include "SettingsStore.h"
#include "WindowState.h"

PresetsStore *windowPresets(const WindowContext &context)
{
    // The window's own store when it has one, so every reader sees one list.
    if (context.presets)
        return context.presets;
    static const QString name = QStringLiteral("windowPresets");
    auto *store = context.state->findChild<PresetsStore *>(name, Qt::FindDirectChildrenOnly);
    if (!store) {
        store = new PresetsStore(&context.settings->settings(), context.state);
        store->setObjectName(name);
        store->load();
    }
    return store;
}

#include "WindowPresets.h"

#include "PresetsStore.h"
#include "SettingsStore.h"
#include "WindowState.h"

PresetsStore *windowPresets(const WindowContext &context)
{
    static const QString name = QStringLiteral("windowPresets");
    auto *store = context.state->findChild<PresetsStore *>(name, Qt::FindDirectChildrenOnly);
    if (!store) {
        store = new PresetsStore(&context.settings->settings(), context.state);
        store->setObjectName(name);
        store->load();
    }
    return store;
}

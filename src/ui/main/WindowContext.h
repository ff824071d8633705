#pragma once
// What every panel of the main window reads from: the engine's published
// state, the stored settings, the source and destination store and the
// window's view state, the folder-rename rules and the run actions. The
// window owns all but the engine.

class OrganizerEngine;
class RenameRulesStore;
class RunController;
class SettingsStore;
class SourceStore;
class WindowState;

struct WindowContext {
    OrganizerEngine *engine = nullptr;
    SettingsStore *settings = nullptr;
    SourceStore *sources = nullptr;
    WindowState *state = nullptr;
    RenameRulesStore *renameRules = nullptr;
    RunController *runs = nullptr;
};

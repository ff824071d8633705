#pragma once
// What every panel of the main window reads from: the engine's published
// state, the stored settings, the source and destination store and the
// window's view state, the folder-rename rules, the saved presets, the run
// actions, the presenter of the window's sheets, the destination's free
// space and whether the plan shown still fits the settings. The window owns
// all but the engine.

class DestinationSpace;
class OrganizerEngine;
class PlanFreshness;
class PresetsStore;
class RenameRulesStore;
class RunController;
class SettingsStore;
class SheetPresenter;
class SourceStore;
class WatchFolderMonitor;
class WindowState;

struct WindowContext {
    OrganizerEngine *engine = nullptr;
    SettingsStore *settings = nullptr;
    SourceStore *sources = nullptr;
    WindowState *state = nullptr;
    RenameRulesStore *renameRules = nullptr;
    PresetsStore *presets = nullptr;
    RunController *runs = nullptr;
    SheetPresenter *sheets = nullptr;
    DestinationSpace *space = nullptr;
    // Whether the plan and the estimate shown still fit the settings.
    PlanFreshness *freshness = nullptr;
    // The window's one folder watcher, made with the window.
    WatchFolderMonitor *watchMonitor = nullptr;
};

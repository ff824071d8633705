#pragma once
// How tests reach what only the engine's own jobs may: its update interface
// (the changes a job posts, applied at once on the GUI thread), the reset at
// the start of a run, the running flag, and the handle from which job
// contexts are made.

#include "EngineUpdates.h"
#include "JobContext.h"
#include "OrganizerEngine.h"

#include <memory>

class EngineTestAccess
{
public:
    static EngineUpdates &updates(OrganizerEngine &engine) { return engine; }
    static void resetRunState(OrganizerEngine &engine) { engine.resetRunState(); }
    static void setIsRunning(OrganizerEngine &engine, bool running) { engine.setIsRunning(running); }
    static std::shared_ptr<EngineLink> link(OrganizerEngine &engine) { return engine.link(); }
    static std::shared_ptr<JobContext> jobContext(OrganizerEngine &engine, const Options &options = {})
    {
        return std::make_shared<JobContext>(engine.link(), options);
    }
};

// The engine's published state, written as a run's updates would write it.
inline EngineUpdates &published(OrganizerEngine &engine)
{
    return EngineTestAccess::updates(engine);
}

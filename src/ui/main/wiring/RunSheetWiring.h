#pragma once
// Presents the two sheets in front of a run: the summary while a real run
// waits for confirmation (RUN NOW, SWITCH TO DRY RUN, CANCEL go to the run
// controller with the waiting run) and the dry-run confirmation (RUN DRY RUN
// starts a dry run). The estimate reaches an open sheet as soon as it
// arrives. GUI thread only.

struct WindowContext;

void registerRunSheets(const WindowContext &context);

// Headless running: with WENDREL_FRAMES=N in the environment the main window
// (the first top-level window still open) receives WM_CLOSE after N idle
// frames, so the program's normal shut-down runs. The message loop reports
// every idle frame it runs. Without a display and without WENDREL_FRAMES the
// program says how to end it, runs at most ten idle frames a second while
// its queue is empty, and an interrupt (Ctrl+C), SIGTERM or SIGHUP closes the
// main window the same way.
#pragma once

namespace plUser32 {

void CountIdleFrame();
// The pace of the unlimited headless run: the first call says how to end the
// program; each call waits up to a tenth of a second for an end request
// while no message is queued.
void PaceIdleFrame();

// The limit in force, 0 for none: the environment's value unless a test set one.
int GetIdleFrameLimit();
// Replaces the environment's value (0: no limit); -1 reads the environment again.
void SetIdleFrameLimit(int frames);
int GetIdleFrameCount();
void ResetIdleFrameCount();

}  // namespace plUser32

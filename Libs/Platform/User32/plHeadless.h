// Headless running: with WENDREL_FRAMES=N in the environment the main window
// (the first top-level window still open) receives WM_CLOSE after N idle
// frames, so the program's normal shut-down runs. The message loop reports
// every idle frame it runs.
#pragma once

namespace plUser32 {

void CountIdleFrame();

// The limit in force, 0 for none: the environment's value unless a test set one.
int GetIdleFrameLimit();
// Replaces the environment's value (0: no limit); -1 reads the environment again.
void SetIdleFrameLimit(int frames);
int GetIdleFrameCount();
void ResetIdleFrameCount();

}  // namespace plUser32

// Headless running: with WENDREL_FRAMES=N in the environment the main window
// (the first top-level window still open) receives WM_CLOSE after N idle
// frames, so the program's normal shut-down runs. The message loop reports
// every idle frame it runs. Without a display and without WENDREL_FRAMES the
// program says how to end it, runs at most ten idle frames a second while
// its queue is empty, and an interrupt (Ctrl+C), SIGTERM or SIGHUP closes the
// main window the same way. In every mode those three requests close the
// main window at the next idle frame once CatchEndRequests has run (the
// program calls it first thing), so the normal shut-down runs.
// With WENDREL_FRAME_COUNTER=FILE every idle frame, once drawn, writes the
// process id and the number of idle frames ended so far over FILE's one
// line: a check from outside waits for the frame after an input instead of
// for a duration.
#pragma once

namespace plUser32 {

// Catches SIGINT, SIGTERM and SIGHUP as end requests; a second request
// during the shut-down ends the process at once. False when it cannot.
bool CatchEndRequests();
// Whether an end request came since the last call (and forgets it).
bool TakeEndRequest();

// Ends one idle frame: the fixed step's clocks move on (see
// plWin32::AdvanceFixedStep), the frame counter's file says the new count,
// and the frame counts against the limit.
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

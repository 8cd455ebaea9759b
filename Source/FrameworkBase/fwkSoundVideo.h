// The sound engine and the movie engine that the platform start-up makes
// and the shut-down destroys, one of each for the process.
#pragma once

class ksSoundEngine;
class kvVideoEngine;

namespace fwkSoundVideo {

// Creates the sound engine and starts it with 2 channels, 22050 Hz, 16 bits,
// the default 3D provider and the folder "Miles"; when the start fails the
// engine is destroyed and the program runs silent.
void StartSound();
// Creates the movie engine on the sound engine's driver (none without sound).
void StartVideo();
// Destroys the movie engine and its movies.
void StopVideo();
// Shuts the sound engine down and destroys it.
void StopSound();

// Null while there is none.
ksSoundEngine* GetSoundEngine();
kvVideoEngine* GetVideoEngine();

}  // namespace fwkSoundVideo

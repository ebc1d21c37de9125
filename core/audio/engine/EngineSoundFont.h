#pragma once

// Gives an engine a loaded SoundFont: the General MIDI device in its
// SoundFont slot and the kit device over the same font in the drums slot.

namespace kv {

struct AudioEngine;
struct SoundFontRef;

// UI thread. Both devices are made with the engine's allocator, rate and
// block size, then posted, the kit first; false when either cannot be made
// or posted (whatever was not posted is destroyed). A null font answers false.
bool installSoundFont(AudioEngine* engine, const SoundFontRef* font);

}  // namespace kv

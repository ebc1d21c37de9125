#pragma once

#include <cstdint>

namespace kv {

struct Editor;
struct EntitySnapshot;

// A keys track's range widens to hold every note and grace note put in it,
// as a song file read back widens it: the row is written into the open step.
// Nothing happens for other tracks or pitches already inside.
void widenKeysRangeToNote(Editor& e, const EntitySnapshot& note);
void widenKeysRangeToClip(Editor& e, uint32_t clip);

}  // namespace kv

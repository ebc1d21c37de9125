#pragma once

#include <cstdint>

namespace kv {

// The engine's transport as processors see it. Owned by the engine and
// written on the audio thread only, so readers there need no lock.
struct EngineTransport {
    double positionBeats;  // playhead in quarter notes (tick / 960)
    double tempo;          // quarter notes per minute, speed applied; readers take 120 when not above 1
    uint8_t playing;
    uint32_t generation;   // raised at every start of playback and every jump of the playhead
};

}  // namespace kv

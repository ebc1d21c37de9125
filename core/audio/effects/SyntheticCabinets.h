#pragma once

#include <cstdint>

namespace kv {

// Miked cabinet impulse responses computed once per run from a parameter
// table: 4 cabinets x 5 microphones x 9 positions, at 48 kHz, minimum
// phase, unit average level from 80 Hz to 6 kHz. Positions 0..6 are close
// (2,048 samples); 7 and 8 add a room (8,192 and 4,608 samples).
constexpr uint32_t kSyntheticCabinets = 4;
constexpr uint32_t kSyntheticMics = 5;
constexpr uint32_t kSyntheticPositions = 9;
constexpr uint32_t kSyntheticCloseLength = 2048;
constexpr uint32_t kSyntheticRoomLength = 8192;
constexpr double kSyntheticRate = 48000;

// The response for a cabinet, microphone and position (out-of-range values
// taken as 0); builds the set on first use (thread-safe), then only reads.
// *length (optional) receives the sample count.
const float* syntheticCabinetImpulse(uint32_t cabinet, uint32_t mic, uint32_t position, uint32_t* length);
void prewarmSyntheticImpulses();

// One record of the cabinet parameter table (51 values, see the .cpp).
struct CabinetRecord {
    float v[50];
    uint32_t seed;
};
CabinetRecord cabinetRecord(uint32_t cabinet, uint32_t mic, uint32_t position);

// Model level in dB of a record at frequency f.
double cabinetModelLevel(const CabinetRecord& r, double f);

// One draw of the table's random sequence: uniform in (0, 1).
double cabinetUniform(uint64_t* state);

}  // namespace kv

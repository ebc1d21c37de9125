#pragma once

// The ten numbers that make a General MIDI guitar or bass program of the
// plucked-string synth, and the channel filters designed from them.

#include <cstdint>

namespace kv {

struct StringProgram {
    float decay;        // P0: seconds for an 82 Hz note to fall 60 dB
    float brightness;   // P1: loop low-pass coefficient
    float pluck;        // P2: pluck position (fraction of the string)
    float pickup;       // P3: pickup comb position, 0 none
    float drive;        // P4: channel saturation gain, 0 clean
    float tone;         // P5: channel low-pass, Hz
    float lowCut;       // P6: channel high-pass, Hz
    float body;         // P7: strength of the two body resonances
    float level;        // P8: voice level
    float muted;        // P9: above 0 every note is palm-muted
};

constexpr uint8_t kStringDefaultProgram = 27;

// The program's row; any program without its own row plays program 27.
StringProgram stringProgram(uint8_t program);

struct Biquad {
    float b0, b1, b2, a1, a2;  // over a0
    float s1, s2;              // transposed direct form II states
};

enum StringFilter : uint32_t {
    kStringHighPass = 0,
    kStringLowPass = 1,
    kStringDriveLowPass = 2,
    kStringBody105 = 3,
    kStringBody215 = 4,
    kStringFilters = 5,
};

// Sets the five coefficients of a chain for the program; states are kept.
void designStringFilters(const StringProgram& program, float sampleRate, Biquad chain[kStringFilters]);

// One sample through a biquad (transposed direct form II). Never allocates.
inline float biquadTick(Biquad& f, float x) {
    float y = f.b0 * x + f.s1;
    f.s1 = f.b1 * x - f.a1 * y + f.s2;
    f.s2 = f.b2 * x - f.a2 * y;
    return y;
}

}  // namespace kv

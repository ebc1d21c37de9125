#pragma once

#include <cstdint>

#include "core/audio/dsp/PitchDetector.h"

namespace kv {

// What a tuner read-out shows for one frequency.
struct TunerReading {
    float hz;           // 0 when there was none
    int32_t note;       // nearest MIDI note
    float cents;        // -50..+50 from that note
    int32_t string;     // nearest string, -1 when none within 701 cents
    float stringCents;  // from that string's pitch (only with string >= 0)
};

// A string list is bytes: the number of strings, then one MIDI note each.
TunerReading tunerReading(const uint8_t* strings, float hz, float a4);

// Steadies pitch estimates: the median of the last five confident ones,
// emptied when the pitch jumps by more than half a semitone, held 1.2 s.
struct PitchSmoother {
    float history[5];  // oldest first
    uint32_t count;
    float hz;          // median of history, 0 when none
    double lastTime;   // seconds, of the last accepted estimate
    float level;       // rms of the latest estimate

    void init();
    // True when hz changed.
    bool update(const PitchResult* estimate, double now);
};

// Process-wide record of which strings were measured and how far off.
struct Tuner {
    static constexpr uint32_t kStrings = 8;

    uint32_t count;
    uint8_t notes[kStrings];
    float cents[kStrings];
    uint8_t done[kStrings];

    void markString(const uint8_t* strings, uint32_t index, float deviation);
    int doneCount() const;
    // Median over the measured strings (mean of the middle two for an even
    // number); 0 when none.
    float medianCents() const;
};

// Zero at start; lives until the process ends. UI thread only.
Tuner* tuner();

// The note's name in the chosen note-name system, with the octave (note / 12 - 1) when asked.
void noteNameText(int midiNote, char* out, uint32_t size, bool withOctave);

}  // namespace kv

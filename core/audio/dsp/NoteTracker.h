#pragma once

#include <cstdint>

#include "core/audio/dsp/PitchDetector.h"

namespace kv {

// One note start (velocity 1..127) or note end (velocity 0) heard in the input
// (named apart from the instruments' NoteEvent, which shares the namespace).
struct NoteTrackerEvent {
    double time;       // seconds
    float hz;          // 0 for note ends and unpitched onsets
    float confidence;
    uint8_t note;      // MIDI note, 0 = unpitched
    uint8_t velocity;
};

// Turns a monophonic instrument heard through the live input into note
// events: onsets from the level, the pitch shortly after each onset, pitch
// changes while a note sounds and, by option, note ends.
struct NoteTracker {
    static constexpr uint32_t kRing = 8192;
    static constexpr uint32_t kBlock = 128;
    static constexpr uint32_t kWindowMax = 4096;

    double sampleRate;
    uint8_t reportUnpitched;
    uint8_t reportNoteOffs;
    float ring[kRing];
    uint64_t written;
    float block[kBlock];
    uint32_t blockFill;
    double blockStartTime;
    float envelope;
    float floor;
    float release;
    float recentEnvelopes[4];
    uint32_t blockCount;
    double lastOnsetTime;
    uint8_t inOnset;
    uint64_t onsetSample;
    double onsetTime;
    float onsetPeak;
    uint8_t currentNote;
    uint8_t candidateNote;
    uint32_t candidateCount;
    double candidateTime;
    uint32_t checkCounter;
    PitchDetector detector;
    float window[kWindowMax];

    // A rate that is not positive means 48,000. Options off afterwards.
    void init(double rate);
    // time is the time of samples[0]. Answers the events written (at most
    // max; later ones of this call are lost). Never allocates.
    uint32_t push(const float* samples, uint32_t count, double time, NoteTrackerEvent* out, uint32_t max);
};

// MIDI velocity 1..127 from a linear level (1.0 = full scale).
uint8_t velocityFromLevel(float level);

}  // namespace kv

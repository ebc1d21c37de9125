#pragma once

// What the passes of buildPerformance share: the song, the Performance being
// filled and the small helpers every pass uses.

#include <cstdint>

#include "core/audio/performance/Performance.h"

namespace kv {

struct Document;

// One automation point before the lanes are formed: from a lane, or from a
// note's controller curve (fromNote).
struct AutomationRecord {
    uint8_t track, target, number, lane;
    uint8_t shape;
    int8_t amount;
    uint8_t fromNote;
    uint8_t reserved;
    int32_t value;
    uint32_t sequence;
    double seconds;
    int64_t node;
};

struct PerformanceBuild {
    const Document* doc;
    Performance* perf;
    const PerformanceOptions* options;  // never null inside the build
    uint32_t maxEvents;
    uint64_t noteVisits;  // notes looked at, made or not: bounds the time of absurd songs
    Array<uint8_t> keyed;  // per track index: a ducker or dynamic EQ keys on it
    uint8_t pieceRole[256];  // per drum piece: a DrumRole
    Array<AutomationRecord> automation;
};

// How groove and feel treat a drum piece.
enum DrumRole : uint8_t {
    kRoleOther = 0,
    kRoleBackbeat = 1,    // snare and clap
    kRoleKick = 2,
    kRoleTimekeeper = 3,  // ride, hi-hat, tambourine, shaker
};

inline double secondsAtTick(const PerformanceBuild& b, int64_t tick) { return b.perf->tempo.secondsAt(double(tick)); }
// Truncated toward zero, as ticks of moved events are.
int64_t tickAtSeconds(const PerformanceBuild& b, double seconds);

// buildPerformance with another event limit than kMaxPerfEvents.
Performance* buildPerformanceLimited(const Document* doc, Allocator* alloc, uint64_t generation,
                                     const PerformanceOptions* options, uint32_t maxEvents);

// Appends an event unless the song already made maxEvents; then the
// Performance is marked truncated and false comes back.
bool appendEvent(PerformanceBuild* b, const PerfEvent& e);
void sortEvents(Performance* p);

// The identity hash of one event and the index over the current event order.
uint64_t eventIdentityHash(uint64_t note, int32_t source, uint16_t pass, uint8_t part, int16_t copy);
void buildEventIndex(Performance* p);

// Uniform number in [0, 1) from SplitMix64 of the state.
double unitRandom(uint64_t x);

// Value of a curve at t seconds: linear between points, the end values
// outside, `none` without points.
float curveValueAt(const CurvePoint* points, uint32_t count, double t, float none);

// Channel of track index n: the General MIDI drum channel 9 is skipped.
uint8_t trackChannel(uint32_t n);
bool isDrumTrack(const Performance* p, uint32_t track);

// Passes beside the note events.
void makeRecordings(PerformanceBuild* b);
void makeAudioClips(PerformanceBuild* b);
void makeMidiOutPlan(PerformanceBuild* b);
void makeAutomation(PerformanceBuild* b);
void makeMidiControlRoutes(PerformanceBuild* b);

// Passes over note events, in the order buildPerformance runs them.
void makeNoteEvents(PerformanceBuild* b);
void makeSmartPartEvents(PerformanceBuild* b);
void applyGrooveAndSwing(PerformanceBuild* b);
void applyHumanising(PerformanceBuild* b);
void resolveLegato(PerformanceBuild* b);
void drawSlides(PerformanceBuild* b);
void applyFretMuting(PerformanceBuild* b);
void addFretNoise(PerformanceBuild* b);

// Sets the event's end tick, velocity and pitch from articulation bits; a
// velocity or pitch it leaves 0 means the note's own.
void applyArticulations(PerfEvent* e, uint32_t bits, uint8_t fret, uint8_t pitch, uint8_t velocity,
                        int64_t limitTick, bool emulate);

}  // namespace kv

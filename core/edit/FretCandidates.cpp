#include <cmath>
#include <cstring>

#include "core/edit/Refret.h"

namespace kv {

namespace {

constexpr int8_t kNone = -1;

// Depth-first walk over the ways of giving each note of a group its own
// string. Alongside the walk it keeps a matching of the notes still to place
// onto the strings still free, so a branch is entered only when it can be
// completed: the walk never wanders through dead ends, whatever the chord.
struct Walk {
    uint32_t count;
    uint32_t allowed[16];   // per note, the strings whose fret is in range
    uint8_t fretOn[16][16]; // per note and string, the fret
    float openCost;         // per open string
    uint8_t strings[16];
    uint32_t produced;
    FretCandidate* kept;
    uint32_t keptCount;
};

// A matching of the remaining notes onto strings: which note holds a string
// and which string a note holds.
struct Matching {
    int8_t noteOn[16];
    int8_t stringOf[16];
};

bool augment(const Walk& w, Matching& m, uint32_t note, uint32_t usable, uint32_t& seen) {
    uint32_t options = w.allowed[note] & usable & ~seen;
    while (options) {
        uint32_t s = uint32_t(__builtin_ctz(options));
        options &= options - 1;
        seen |= 1u << s;
        int8_t holder = m.noteOn[s];
        if (holder == kNone || augment(w, m, uint32_t(holder), usable, seen)) {
            m.noteOn[s] = int8_t(note);
            m.stringOf[note] = int8_t(s);
            return true;
        }
    }
    return false;
}

float fingeringCost(const Walk& w, const uint8_t* frets) {
    float cost = 0.0f;
    int lowest = 255, highest = -1;
    for (uint32_t i = 0; i < w.count; ++i) {
        int f = frets[i];
        if (f == 0) {
            cost += w.openCost;
        } else {
            if (f < lowest) lowest = f;
            if (f > highest) highest = f;
        }
    }
    int span = highest >= 0 ? highest - lowest : 0;
    cost += 0.8f * float(span);
    if (span >= 4) cost += 6.0f * float(span - 3);
    if (span >= 6) cost += 200.0f;
    return cost;
}

bool cheaper(const FretCandidate& a, const FretCandidate& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    int byStrings = std::memcmp(a.strings, b.strings, 16);
    if (byStrings != 0) return byStrings < 0;
    return std::memcmp(a.frets, b.frets, 16) < 0;
}

// Keeps the cheapest fingerings in order; the rest fall off the end.
void keep(Walk& w) {
    FretCandidate c;
    std::memset(&c, 0, sizeof c);
    for (uint32_t i = 0; i < w.count; ++i) {
        c.strings[i] = w.strings[i];
        c.frets[i] = w.fretOn[i][w.strings[i]];
    }
    c.cost = fingeringCost(w, c.frets);
    uint32_t at = w.keptCount;
    while (at > 0 && cheaper(c, w.kept[at - 1])) --at;
    if (at >= kFretCandidatesKept) return;
    uint32_t last = w.keptCount < kFretCandidatesKept ? w.keptCount : kFretCandidatesKept - 1;
    std::memmove(&w.kept[at + 1], &w.kept[at], sizeof(FretCandidate) * (last - at));
    w.kept[at] = c;
    if (w.keptCount < kFretCandidatesKept) ++w.keptCount;
}

void walk(Walk& w, uint32_t note, uint32_t freeStrings, const Matching& m) {
    if (note == w.count) {
        keep(w);
        ++w.produced;
        return;
    }
    uint32_t options = w.allowed[note] & freeStrings;
    while (options && w.produced < kFretCandidateBudget) {
        uint32_t s = uint32_t(__builtin_ctz(options));
        options &= options - 1;
        // The rest must still fit once this note takes s.
        Matching next = m;
        uint32_t held = uint32_t(next.stringOf[note]);
        next.noteOn[held] = kNone;
        next.stringOf[note] = kNone;
        int8_t displaced = next.noteOn[s];
        uint32_t usable = freeStrings & ~(1u << s);
        if (displaced != kNone) {
            next.noteOn[s] = kNone;
            next.stringOf[displaced] = kNone;
            uint32_t seen = 0;
            if (!augment(w, next, uint32_t(displaced), usable, seen)) continue;
        }
        w.strings[note] = uint8_t(s);
        walk(w, note + 1, usable, next);
    }
}

}  // namespace

uint32_t fretCandidates(const FretContext& context, const FretNote* notes, uint32_t count,
                        FretCandidate* out) {
    uint32_t strings = context.stringCount;
    if (count == 0 || strings == 0 || strings > 16 || count > strings) return 0;
    Walk w;
    std::memset(&w, 0, sizeof w);
    w.count = count;
    w.kept = out;
    // A wild cost from a caller must not turn every comparison into NaN.
    float extra = context.openStringCost;
    if (!std::isfinite(extra)) extra = 0.0f;
    if (extra > 1e6f) extra = 1e6f;
    if (extra < -1e6f) extra = -1e6f;
    w.openCost = extra - 0.35f;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t s = 0; s < strings; ++s) {
            int fret = int(notes[i].pitch) - int(context.capo) - int(context.tuning[s]);
            if (fret < 0 || fret > int(context.maxFret)) continue;
            w.allowed[i] |= 1u << s;
            w.fretOn[i][s] = uint8_t(fret);
        }
    }
    Matching m;
    std::memset(m.noteOn, kNone, sizeof m.noteOn);
    std::memset(m.stringOf, kNone, sizeof m.stringOf);
    uint32_t allStrings = (1u << strings) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t seen = 0;
        if (!augment(w, m, i, allStrings, seen)) return 0;
    }
    walk(w, 0, allStrings, m);
    return w.keptCount;
}

}  // namespace kv

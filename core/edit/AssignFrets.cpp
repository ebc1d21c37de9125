#include <cstring>
#include <limits>

#include "core/base/Array.h"
#include "core/edit/Refret.h"

namespace kv {

namespace {

constexpr float kInfinite = std::numeric_limits<float>::infinity();
constexpr uint32_t kRow = kFretPositions + 1;  // positions 1..24; slot 0 unused
constexpr uint16_t kNoPredecessor = 0xFFFF;

struct Window {
    uint32_t first;
    uint32_t last;  // first > last: the fingering cannot be held anywhere
};

// Hand positions from which a fingering can be played.
Window handWindow(const FretCandidate& c, uint32_t notes, uint32_t positions) {
    int lowest = 255, highest = -1;
    for (uint32_t i = 0; i < notes; ++i) {
        int f = c.frets[i];
        if (f == 0) continue;
        if (f < lowest) lowest = f;
        if (f > highest) highest = f;
    }
    if (highest < 0) return {1, positions};
    int lo = highest < 6 ? 1 : highest - 4;
    if (lowest + 1 >= lo) {
        int hi = lowest + 1 < int(positions) ? lowest + 1 : int(positions);
        return {uint32_t(lo), uint32_t(hi)};
    }
    if (lowest > int(positions)) return {1, 0};
    return {uint32_t(lowest), uint32_t(lowest)};
}

float moveCost(int from, int to) {
    if (from == to) return 0.0f;
    int d = from > to ? from - to : to - from;
    return 1.5f * float(d) + 2.0f;
}

// The part of a state's cost that depends only on the fingering and position.
float placeCost(const FretCandidate& c, uint32_t notes, uint32_t p) {
    float cost = 0.03f * float(p) + (p > 7 ? 0.2f * float(p - 7) : 0.0f) + c.cost;
    uint32_t outside = 0;
    for (uint32_t i = 0; i < notes; ++i) {
        uint32_t f = c.frets[i];
        if (f != 0 && (f < p || f > p + 3)) ++outside;
    }
    return cost + 0.6f * float(outside);
}

uint32_t stringMask(const FretCandidate& c, uint32_t notes) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < notes; ++i) mask |= 1u << c.strings[i];
    return mask;
}

// Whether a note of the previous group still sounds when the next one starts:
// it does until an eighth of its length before its end.
bool soundsOn(const FretNote& before, int64_t nextStart) {
    if (before.length <= 0) return false;
    __int128 release = __int128(before.start) + before.length;
    return __int128(nextStart) + before.length / 8 < release;
}

struct Group {
    uint32_t firstNote;
    uint32_t noteCount;
    uint32_t firstCandidate;
    uint32_t candidateCount;
};

struct Search {
    Array<Group> groups;
    Array<FretCandidate> candidates;
    Array<uint16_t> predecessors;  // kRow a candidate: previous candidate * 32 + position

    void free() {
        groups.free();
        candidates.free();
        predecessors.free();
    }
};

bool collectCandidates(const FretContext& context, const FretNote* notes, uint32_t count,
                       Search& s) {
    for (uint32_t i = 0; i < count;) {
        uint32_t end = i + 1;
        while (end < count && notes[end].start == notes[i].start) ++end;
        Group g{i, end - i, s.candidates.count, 0};
        if (g.noteCount > context.stringCount) return false;
        FretCandidate* room = s.candidates.pushZeroed(kFretCandidatesKept);
        g.candidateCount = fretCandidates(context, notes + i, g.noteCount, room);
        if (g.candidateCount == 0) return false;
        s.candidates.count = g.firstCandidate + g.candidateCount;
        s.groups.push(g);
        i = end;
    }
    return true;
}

}  // namespace

bool assignFrets(const FretContext& context, const FretNote* notes, uint32_t count, uint8_t* out,
                 Allocator* allocator) {
    if (count == 0) return true;
    if (!notes || !out || context.stringCount == 0 || context.stringCount > 16) return false;
    uint32_t positions = context.maxFret < 1 ? 1 : context.maxFret > kFretPositions ? kFretPositions
                                                                                  : context.maxFret;
    Search s;
    s.groups.init(allocator);
    s.candidates.init(allocator);
    s.predecessors.init(allocator);
    // A passage so long its predecessor table could not be indexed is refused.
    if (!collectCandidates(context, notes, count, s) || s.candidates.count > UINT32_MAX / kRow) {
        s.free();
        return false;
    }
    uint16_t* pred = s.predecessors.pushZeroed(s.candidates.count * kRow);
    std::memset(pred, 0xFF, sizeof(uint16_t) * s.candidates.count * kRow);

    // State costs of the previous and the current group, kRow a candidate.
    float costs[2][kFretCandidatesKept * kRow];
    // Cheapest way into each position from each previous candidate, and from where.
    float into[kFretCandidatesKept][kRow];
    uint8_t intoFrom[kFretCandidatesKept][kRow];
    uint32_t soundMask[kFretCandidatesKept];

    int hand = 0;
    if (context.handStart >= 1.0f)
        hand = context.handStart > 1000.0f ? 1000 : int(context.handStart + 0.5f);

    for (uint32_t t = 0; t < s.groups.count; ++t) {
        const Group& g = s.groups[t];
        float* cur = costs[t & 1];
        const float* prev = costs[(t + 1) & 1];
        const FretCandidate* cands = &s.candidates[g.firstCandidate];
        bool sounding = false;
        const Group* pg = t > 0 ? &s.groups[t - 1] : nullptr;
        if (pg) {
            const FretCandidate* prevCands = &s.candidates[pg->firstCandidate];
            for (uint32_t c = 0; c < pg->candidateCount; ++c) {
                Window w = handWindow(prevCands[c], pg->noteCount, positions);
                soundMask[c] = 0;
                for (uint32_t i = 0; i < pg->noteCount; ++i) {
                    if (soundsOn(notes[pg->firstNote + i], notes[g.firstNote].start))
                        soundMask[c] |= 1u << prevCands[c].strings[i];
                }
                if (soundMask[c]) sounding = true;
                for (uint32_t p = 1; p <= positions; ++p) {
                    float best = kInfinite;
                    uint8_t from = 0;
                    for (uint32_t q = w.first; q <= w.last; ++q) {
                        float v = prev[c * kRow + q] + moveCost(int(q), int(p));
                        if (v < best) best = v, from = uint8_t(q);
                    }
                    into[c][p] = best;
                    intoFrom[c][p] = from;
                }
            }
        }
        // Without a sounding note the way in does not depend on the fingering.
        float plain[kRow];
        uint16_t plainFrom[kRow];
        if (pg && !sounding) {
            for (uint32_t p = 1; p <= positions; ++p) {
                plain[p] = kInfinite;
                plainFrom[p] = kNoPredecessor;
                for (uint32_t c = 0; c < pg->candidateCount; ++c) {
                    if (into[c][p] < plain[p])
                        plain[p] = into[c][p], plainFrom[p] = uint16_t(c * 32 + intoFrom[c][p]);
                }
            }
        }
        for (uint32_t c = 0; c < g.candidateCount; ++c) {
            float* row = cur + c * kRow;
            uint16_t* back = pred + (g.firstCandidate + c) * kRow;
            for (uint32_t p = 0; p < kRow; ++p) row[p] = kInfinite;
            Window w = handWindow(cands[c], g.noteCount, positions);
            uint32_t mine = stringMask(cands[c], g.noteCount);
            for (uint32_t p = w.first; p <= w.last; ++p) {
                float way = 0.0f;
                if (!pg) {
                    way = hand > 0 ? moveCost(hand, int(p)) : 0.0f;
                } else if (!sounding) {
                    way = plain[p];
                    back[p] = plainFrom[p];
                } else {
                    way = kInfinite;
                    for (uint32_t pc = 0; pc < pg->candidateCount; ++pc) {
                        int clashes = __builtin_popcount(soundMask[pc] & mine);
                        float v = into[pc][p] + 4.0f * float(clashes);
                        if (v < way) way = v, back[p] = uint16_t(pc * 32 + intoFrom[pc][p]);
                    }
                }
                row[p] = placeCost(cands[c], g.noteCount, p) + way;
            }
        }
    }

    const Group& last = s.groups[s.groups.count - 1];
    const float* ends = costs[(s.groups.count - 1) & 1];
    float best = kInfinite;
    uint32_t bestCandidate = 0, bestPosition = 0;
    for (uint32_t c = 0; c < last.candidateCount; ++c) {
        for (uint32_t p = 1; p <= positions; ++p) {
            if (ends[c * kRow + p] < best) best = ends[c * kRow + p], bestCandidate = c, bestPosition = p;
        }
    }
    if (best == kInfinite) {
        s.free();
        return false;
    }
    for (uint32_t t = s.groups.count; t-- > 0;) {
        const Group& g = s.groups[t];
        const FretCandidate& c = s.candidates[g.firstCandidate + bestCandidate];
        for (uint32_t i = 0; i < g.noteCount; ++i) {
            out[(g.firstNote + i) * 2] = c.strings[i];
            out[(g.firstNote + i) * 2 + 1] = c.frets[i];
        }
        if (t == 0) break;
        uint16_t back = pred[(g.firstCandidate + bestCandidate) * kRow + bestPosition];
        KV_CHECK(back != kNoPredecessor);
        bestCandidate = back / 32;
        bestPosition = back % 32;
    }
    s.free();
    return true;
}

}  // namespace kv

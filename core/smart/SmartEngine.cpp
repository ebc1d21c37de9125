#include "core/smart/SmartEngine.h"

#include <initializer_list>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/model/ChordParse.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/smart/DrumPatterns.h"
#include "core/smart/SmartFretting.h"
#include "core/smart/SmartLevels.h"
#include "core/smart/SmartPitched.h"
#include "core/smart/SmartRanges.h"
#include "core/smart/SmartStyles.h"

// The band: a drummer from the pattern table, a bass player, a strumming
// guitarist or a comping keyboard player, bar by bar from the style's step
// strings over the song's chords. All randomness is smartHash of the seed.

namespace kv {

namespace {

enum BandRole { kRoleDrums, kRoleBass, kRoleKeys, kRoleFretted };

uint32_t pct(uint32_t v, uint32_t u) {
    const uint32_t x = v * u / 100;
    return x > 127 ? 127 : (x < 1 ? 1 : x);
}

struct Engine {
    const Document* doc;
    const SmartPart* part;
    const Track* track;
    const SmartChordArray* spans;
    const SmartStyle* style;
    SmartStyle ending;
    uint32_t styleNo;
    BandRole role;
    int32_t low, high;
    uint32_t musicBar, lastBar, partBar, introEnd;
    bool intro, endingOn;
    int32_t centre, prevBass, lastRoot;
    Allocator* allocator;
    uint32_t chordsMask;  // the scale that fits the chords, for bars without a key
    // Last fretted voicing asked for, kept for the steps of one chord.
    const ChordSpan* voicedSpan;
    bool voicedPower;
    ChordVoicing voiced;

    uint32_t barRole(uint32_t bar) const {
        if (intro && bar >= musicBar && bar < introEnd) return bar + 1 == introEnd ? 2 : 1;
        if (endingOn && bar + 1 == lastBar) return 3;
        if (endingOn && bar == lastBar) return 4;
        return 0;
    }
    uint32_t levelAt(uint32_t bar) const { return smartLevelAt(*doc, *part, doc->meters.barStart(bar)); }
};

struct Bar {
    uint32_t index;
    int64_t start, length;
    uint32_t role, level, u;
};

Bar makeBar(const Engine& e, uint32_t bar) {
    Bar b;
    b.index = bar;
    b.start = e.doc->meters.barStart(bar);
    b.length = e.doc->meters.barLength(bar);
    b.role = e.barRole(bar);
    b.level = e.levelAt(bar);
    b.u = 80 + 6 * b.level;
    return b;
}

// Steps of a string pass over a bar.
struct StepGrid {
    const char* s;
    uint32_t n;
    int64_t step;
    uint32_t count;  // steps in the bar
    char at(uint32_t k) const { return s[k % n]; }
    int64_t offset(uint32_t k, int64_t barLength) const { return std::min<int64_t>(int64_t(k) * step, barLength); }
    // Offset of the next step (after k) whose character is not '-', else the bar's end.
    int64_t endOf(uint32_t k, int64_t barLength) const {
        for (uint32_t j = k + 1; j < count; ++j)
            if (at(j) != '-') return offset(j, barLength);
        return barLength;
    }
};

StepGrid gridOf(const char* s, uint32_t eighths, int64_t barLength) {
    StepGrid g;
    g.s = s;
    g.n = uint32_t(std::strlen(s));
    const int64_t pass = int64_t(eighths) * 480;
    g.step = g.n ? pass / g.n : pass;
    if (g.step < 1) g.step = 1;
    g.count = uint32_t((barLength + g.step - 1) / g.step);
    return g;
}

const DrumPiece* pieceRow(uint32_t piece) { return drumPiece(piece); }

uint8_t techniqueNote(uint32_t piece, uint32_t technique, uint8_t fallback) {
    const DrumPiece* p = pieceRow(piece);
    if (!p || technique >= p->techniqueCount) return fallback;
    return p->techniques[technique].note;
}

int32_t lastLaneOf(const Track& t, uint32_t piece) {
    int32_t lane = -1;
    for (uint32_t l = 0; l < t.count && l < 16; ++l)
        if (t.laneElement[l] == piece) lane = int32_t(l);
    return lane;
}

int32_t firstLaneOf(const Track& t, uint32_t piece) {
    for (uint32_t l = 0; l < t.count && l < 16; ++l)
        if (t.laneElement[l] == piece) return int32_t(l);
    return -1;
}

void addNote(Array<SmartNote>* out, int64_t tick, int64_t length, uint32_t string, int32_t fret, uint32_t pitch,
             uint32_t velocity, uint32_t flags) {
    SmartNote n{};
    n.tick = tick;
    n.length = length < 1 ? 1 : length;
    n.string = uint8_t(string);
    n.fret = int8_t(fret);
    n.pitch = uint8_t(pitch > 127 ? 127 : pitch);
    n.velocity = uint8_t(velocity < 1 ? 1 : (velocity > 127 ? 127 : velocity));
    n.flags = flags;
    out->push(n);
}

// ---- drums ----

bool patternHits(const DrumPattern& p, uint32_t piece, uint32_t patBar, uint32_t step) {
    for (uint32_t l = 0; l < p.laneCount; ++l)
        if (p.lanes[l].piece == piece && drumLaneVelocity(p.lanes[l], patBar * p.steps + step % p.steps)) return true;
    return false;
}

void drumBar(Engine& e, const Bar& b, Array<SmartNote>* out) {
    const Track& t = *e.track;
    const uint32_t seed = e.part->seed;
    const uint32_t complexity = e.part->complexity;
    const uint32_t level = (b.role == 1 || b.role == 2) ? 1 : b.level;
    const uint32_t u = 80 + 6 * level;
    if (b.role == 4) {
        const int32_t kick = firstLaneOf(t, kPieceKick);
        if (kick >= 0) addNote(out, b.start, b.length, uint32_t(kick), 0, techniqueNote(kPieceKick, 0, 36), 112, 0);
        const int32_t crash = firstLaneOf(t, kPieceCrash);
        if (crash >= 0)
            addNote(out, b.start, b.length, uint32_t(crash), 0, techniqueNote(kPieceCrash, 0, 49), 112, 0);
        return;
    }
    const uint32_t rel = b.index - e.partBar;
    const uint32_t fillCount = smartStyleFillCount(e.styleNo);
    bool fill = false;
    if (fillCount) {
        const int64_t nextStart = b.start + b.length;
        fill = b.role == 2 || b.role == 3 || (e.part->fills != 0 && markerAtTick(*e.doc, nextStart)) ||
               (e.part->fills == 2 && rel % 8 == 7) || (e.part->fills == 3 && rel % 4 == 3);
    }
    const DrumPattern* p = nullptr;
    if (fill) {
        uint32_t n = 1;
        if (e.styleNo == kStyleRock) n = 3;
        else if (smartStyleIn(e.styleNo, {kStylePop, kStyleFunk, kStyleMetal, kStyleDisco, kStylePunk, kStyleSoul,
                                     kStyleDrumAndBass, kStylePhonk}))
            n = 2;
        if (n > fillCount) n = fillCount;
        p = drumPatternByName(e.style->fills[smartHash(seed, b.index) % n]);
    } else {
        p = drumPatternByName(e.style->grooves[level - 1]);
    }
    if (p) {
        const int64_t step = int64_t(p->eighths) * 480 / p->steps;
        const uint32_t barSteps = uint32_t((b.length + step - 1) / step);
        const uint32_t patBar = fill ? 0 : rel % p->bars;
        auto stepTick = [&](uint32_t s) { return b.start + std::min<int64_t>(int64_t(s) * step, b.length); };
        auto stepLength = [&](uint32_t s, uint32_t k) {
            const int64_t off = std::min<int64_t>(int64_t(s) * step, b.length);
            return std::min<int64_t>(int64_t(k) * step, b.length - off);
        };
        const bool ride = smartStyleIn(e.styleNo, {kStyleRock, kStylePop, kStyleCountry, kStyleBallad, kStylePunk,
                                              kStyleSoul, kStyleFolk}) &&
                          complexity >= 3 && level >= 4 && !fill && lastLaneOf(t, kPieceRide) >= 0;
        const int32_t hihatLane = lastLaneOf(t, kPieceHihat);
        const bool openAccent = smartStyleIn(e.styleNo, {kStyleRock, kStylePop, kStyleFunk}) && !fill && p->steps == 16 &&
                                barSteps >= 15 && rel % 4 == 3 && hihatLane >= 0;
        bool lateRoll = false, earlyRoll = false;
        if (e.styleNo == kStylePhonk && !fill && p->steps == 16 && barSteps == 16 && complexity >= 3) {
            lateRoll = complexity != 3 || (rel % 2 == 1);
            earlyRoll = complexity == 5 && rel % 2 == 0;
        }
        for (uint32_t l = 0; l < p->laneCount; ++l) {
            const DrumPatternLane& lane = p->lanes[l];
            const int32_t trackLane = lastLaneOf(t, lane.piece);
            if (trackLane < 0) continue;
            const bool closedHat = lane.piece == kPieceHihat && lane.technique == 0;
            for (uint32_t s = 0; s < barSteps; ++s) {
                const uint32_t v = drumLaneVelocity(lane, patBar * p->steps + s % p->steps);
                if (!v) continue;
                const int64_t off = std::min<int64_t>(int64_t(s) * step, b.length);
                if (lane.piece == kPieceHihat && openAccent && s == 14) continue;
                if (closedHat && lateRoll && (s == 14 || s == 15)) continue;
                if (closedHat && earlyRoll && (s == 6 || s == 7)) continue;
                uint32_t outLane = uint32_t(trackLane), technique = lane.technique, piece = lane.piece;
                if (closedHat && ride) {
                    if (off % 480 != 0) continue;
                    outLane = uint32_t(lastLaneOf(t, kPieceRide));
                    technique = 0;
                    piece = kPieceRide;
                }
                const uint8_t fallback = piece == kPieceRide ? 51 : 38;
                addNote(out, stepTick(s), stepLength(s, 1), outLane, int32_t(technique),
                        techniqueNote(piece, technique, fallback), pct(v, u), 0);
            }
            if (lane.piece == kPieceSnare && complexity >= 4 && p->steps == 16 && !fill && barSteps >= 2) {
                const uint32_t limit = std::min<uint32_t>(16, barSteps);
                for (uint32_t s = 1; s < limit; s += 2) {
                    if (drumLaneVelocity(lane, patBar * p->steps + s)) continue;
                    if (smartHash(seed ^ b.index, s) % 100 < (complexity == 5 ? 30u : 15u))
                        addNote(out, stepTick(s), stepLength(s, 1), uint32_t(trackLane), lane.technique,
                                techniqueNote(lane.piece, lane.technique, 38), 36, 0);
                }
            }
        }
        if (openAccent)
            addNote(out, stepTick(14), stepLength(14, 1), uint32_t(hihatLane), 1, techniqueNote(kPieceHihat, 1, 46),
                    pct(96, u), 0);
        if ((lateRoll || earlyRoll) && hihatLane >= 0) {
            const uint32_t pcts[4] = {52, 64, 78, 92};
            for (uint32_t which = 0; which < 2; ++which) {
                if (which == 0 ? !earlyRoll : !lateRoll) continue;
                const uint32_t first = which == 0 ? 6 : 14;
                for (uint32_t k = 0; k < 4; ++k) {
                    const int64_t off = int64_t(first) * step + int64_t(k) * step / 2;
                    if (off >= b.length) break;
                    addNote(out, b.start + off, std::min<int64_t>(step / 2, b.length - off), uint32_t(hihatLane), 0,
                            techniqueNote(kPieceHihat, 0, 42), pct(pcts[k], u), 0);
                }
            }
        }
        const int32_t kickLane = lastLaneOf(t, kPieceKick);
        if (rel % 2 == 1 && complexity >= 4 && !fill && p->steps == 16 && barSteps == 16 &&
            (smartHash(seed, b.index) & 1) && kickLane >= 0 && !patternHits(*p, kPieceKick, patBar, 14) &&
            !patternHits(*p, kPieceSnare, patBar, 14))
            addNote(out, stepTick(14), stepLength(14, 1), uint32_t(kickLane), 0, techniqueNote(kPieceKick, 0, 36),
                    pct(84, u), 0);
        if (e.styleNo == kStyleFunkCarioca && !fill && p->steps == 16 && barSteps == 16 && complexity >= 4) {
            for (uint32_t l = 0; l < p->laneCount; ++l) {
                const DrumPatternLane& lane = p->lanes[l];
                if (lane.piece != kPieceCongaHigh && lane.piece != kPieceCongaLow) continue;
                const int32_t trackLane = lastLaneOf(t, lane.piece);
                if (trackLane < 0) continue;
                for (uint32_t s = 1; s < 16; ++s) {
                    if (patternHits(*p, lane.piece, patBar, s) || patternHits(*p, kPieceClap, patBar, s) ||
                        patternHits(*p, kPieceKick, patBar, s))
                        continue;
                    if (smartHash(seed ^ (b.index * 31 + l), s) % 100 < (complexity == 5 ? 40u : 20u))
                        addNote(out, stepTick(s), stepLength(s, 1), uint32_t(trackLane), lane.technique,
                                techniqueNote(lane.piece, lane.technique, 64), pct(58, u), 0);
                }
            }
        }
        if (e.styleNo == kStylePhonk && !fill && rel % 2 == 1 && p->steps == 32 && complexity == 5 && kickLane >= 0) {
            if (barSteps >= 23 && !patternHits(*p, kPieceKick, patBar, 22))
                addNote(out, stepTick(22), stepLength(22, 2), uint32_t(kickLane), 0, techniqueNote(kPieceKick, 0, 36),
                        pct(86, u), 0);
            if (barSteps >= 31 && !patternHits(*p, kPieceKick, patBar, 30))
                addNote(out, stepTick(30), stepLength(30, 2), uint32_t(kickLane), 0, techniqueNote(kPieceKick, 0, 36),
                        pct(96, u), 0);
        }
    }
    const bool noCrash = smartStyleIn(e.styleNo, {kStyleJazzSwing, kStyleBossaNova, kStyleReggae, kStyleHipHop, kStyleTrap,
                                             kStyleJazzWaltz, kStylePhonk, kStyleFunkCarioca});
    const bool crashBar = b.index == (e.intro ? e.introEnd : e.partBar) || (markerAtTick(*e.doc, b.start) && level >= 3);
    const int32_t crash = firstLaneOf(t, kPieceCrash);
    if (!noCrash && crashBar && crash >= 0)
        addNote(out, b.start, 960, uint32_t(crash), 0, techniqueNote(kPieceCrash, 0, 49), pct(110, u), 0);
}

// ---- bass ----

// The pitch of the class in [low, high] nearest to ref, the lower of two; -1 when none.
int32_t nearestOfClass(int32_t pc, int32_t ref, int32_t low, int32_t high) {
    int32_t best = -1;
    for (int32_t p = low; p <= high; ++p) {
        if (pitchClassOf(p) != pc) continue;
        if (best < 0 || std::abs(p - ref) < std::abs(best - ref)) best = p;
    }
    return best;
}

int32_t rootPlaced(const Engine& e, int32_t pc) {
    int32_t p = nearestOfClass(pc, e.prevBass, e.low, e.high);
    if (p >= 0 && p > e.low + 17 && p - 12 >= e.low) p -= 12;
    return p;
}

int32_t fifthInterval(uint32_t iv) {
    if (iv & (1u << 7)) return 7;
    if (iv & (1u << 6)) return 6;
    if (iv & (1u << 8)) return 8;
    return 7;
}

uint32_t chordSet(int32_t root, int32_t bass, uint32_t iv) {
    uint32_t set = (1u << root) | (1u << bass);
    for (uint32_t k = 0; k < 12; ++k)
        if (iv & (1u << k)) set |= 1u << ((uint32_t(root) + k) % 12);
    return set;
}

// The bass string of a bar: the level's, a walking line, or the groove's kick.
void bassString(const Engine& e, const SmartStyle& set, const Bar& b, char* buffer, const char** s,
                uint32_t* eighths) {
    *s = set.bass[b.level - 1];
    *eighths = set.eighths;
    const uint32_t complexity = e.part->complexity;
    if (b.level >= 3 && set.walks[0]) *s = set.walks[smartHash(e.part->seed, b.index) & (complexity >= 4 ? 3u : 1u)];
    if (b.level < 3 || !set.bassOnKick) return;
    const DrumPattern* p = drumPatternByName(set.grooves[b.level - 1]);
    if (!p || p->steps > 32) return;
    int32_t kick = -1;
    for (uint32_t l = 0; l < p->laneCount; ++l)
        if (p->lanes[l].piece == kPieceKick) kick = int32_t(l);
    if (kick < 0) return;
    const uint32_t patBar = (b.index - e.partBar) % p->bars;
    uint32_t hits = 0;
    int32_t lastHit = -1;
    for (uint32_t st = 0; st < p->steps; ++st) {
        char c = '-';
        if (drumLaneVelocity(p->lanes[kick], patBar * p->steps + st)) {
            c = 'R';
            if (st > 0 && complexity >= 3) {
                const uint32_t h = smartHash(e.part->seed ^ b.index, st) % 10;
                if (h < (complexity == 3 ? 1u : 3u)) c = (h & 1) ? '8' : '5';
            }
            ++hits;
            lastHit = int32_t(st);
        }
        buffer[st] = c;
    }
    buffer[p->steps] = 0;
    if (hits > 1) buffer[lastHit] = 'A';
    if (buffer[0] == '-') buffer[0] = '.';
    *s = buffer;
    *eighths = p->eighths;
}

void bassBar(Engine& e, const SmartStyle& set, const Bar& b, Array<SmartNote>* out) {
    char buffer[40];
    const char* s;
    uint32_t eighths;
    bassString(e, set, b, buffer, &s, &eighths);
    const StepGrid g = gridOf(s, eighths, b.length);
    if (g.n == 0) return;
    const uint32_t scale = scaleMaskWith(*e.doc, e.chordsMask, b.start);
    bool changePending = false;
    int64_t prevStepOff = -1;
    for (uint32_t k = 0; k < g.count; ++k) {
        const int64_t off = g.offset(k, b.length);
        for (const ChordSpan& sp : *e.spans)  // a chord change inside the bar since the last step
            if (sp.start > b.start && sp.start > b.start + prevStepOff && sp.start <= b.start + off) changePending = true;
        prevStepOff = off;
        char c = g.at(k);
        if (c == '-' || c == '.') continue;
        const int64_t end = g.endOf(k, b.length);
        const ChordSpan* span = chordSpanAt(*e.spans, b.start + off);
        int32_t root, bass;
        uint32_t iv;
        if (!span || !parseChord(span->symbol, &root, &bass, &iv)) continue;
        if (k == 0 || changePending) c = 'R';
        changePending = false;
        int32_t pitch = -1;
        if (c == 'A') {
            const ChordSpan* next = chordSpanAt(*e.spans, b.start + end);
            int32_t nr, nb;
            uint32_t niv;
            if (!next || !parseChord(next->symbol, &nr, &nb, &niv) || nb == bass) {
                c = set.approach;
            } else {
                const int32_t v = rootPlaced(e, nb);
                if (v >= 0 && set.chromatic) {
                    pitch = e.prevBass < v ? v - 1 : v + 1;
                    if (v - 1 < e.low) pitch = v + 1;
                    else if (v + 1 > e.high) pitch = v - 1;
                } else if (v >= 0) {
                    const uint32_t chord = chordSet(root, bass, iv);
                    const int32_t a = e.prevBass < v ? 1 : 0, bb = 1 - a;
                    const int32_t offsets[6] = {-3, -2, -1, 1, 2, 3};
                    int32_t bestCost = INT32_MAX;
                    for (int32_t i = 0; i < 6; ++i) {
                        const int32_t cand = v + offsets[i];
                        if (cand < e.low || cand > e.high || !(scale & (1u << pitchClassOf(cand)))) continue;
                        const int32_t cc = (chord >> pitchClassOf(cand)) & 1;
                        const int32_t ss = pitchClassOf(cand) == bass ? 1 : 0;
                        int32_t cost = 0;
                        switch (i) {
                            case 0: cost = 6 - 3 * cc + bb + ss; break;
                            case 1: cost = 2 + 3 * (1 - cc) + bb + ss; break;
                            case 2: cost = 2 + 3 * (1 - cc) + ss - a; break;
                            case 3: cost = 1 + 3 * (1 - cc) + a + ss; break;
                            case 4: cost = 2 + 3 * (1 - cc) + a + ss; break;
                            default: cost = 6 - 3 * cc + a + ss; break;
                        }
                        if (cost < bestCost) {
                            bestCost = cost;
                            pitch = cand;
                        }
                    }
                    if (pitch < 0) pitch = nearestOfClass(pitchClassOf(root + 7), e.prevBass, e.low, e.high);
                }
            }
        }
        if (c != 'A') {
            if (c == 'R') {
                pitch = rootPlaced(e, bass);
                if (pitch >= 0) e.lastRoot = pitch;
            } else if (c == '8') {
                pitch = nearestOfClass(bass, e.lastRoot, e.low, e.high);
                if (pitch >= 0 && pitch + 12 <= e.high) pitch += 12;
            } else if (c == '5' || c == '2' || c == '3' || c == '6' || c == '7') {
                int32_t interval = fifthInterval(iv);
                if (c != '5') {
                    if (c == '2') interval = 2;
                    else if (c == '3') interval = (iv & 16) ? 4 : (iv & 8) ? 3 : (iv & 32) ? 5 : 4;
                    else if (c == '6') interval = 9;
                    else interval = ((iv & (1u << 11)) && !(iv & (1u << 10))) ? 11 : 10;
                    const int32_t cls = pitchClassOf(root + interval);
                    if (!(scale & (1u << cls)) && !(chordSet(root, bass, iv) & (1u << cls))) interval = fifthInterval(iv);
                }
                pitch = nearestOfClass(pitchClassOf(root + interval), e.prevBass, e.low, e.high);
            } else {
                pitch = nearestOfClass(root, e.prevBass, e.low, e.high);
            }
        }
        if (pitch < e.low || pitch > e.high) continue;
        e.prevBass = pitch;
        const uint32_t v = k == 0 ? pct(104, b.u) : (off % 960 == 0 ? pct(96, b.u) : pct(88, b.u));
        int64_t length = end - off;
        if (!set.bassHeld) length = length * 9 / 10;
        addNote(out, b.start + off, length, 0, 0, uint32_t(pitch), v, 0);
    }
}

// ---- chords ----

const ChordVoicing& voicingOf(Engine& e, const ChordSpan* span, bool power) {
    if (span != e.voicedSpan || power != e.voicedPower) {
        voiceChord(*e.track, *span, power, e.allocator, &e.voiced);
        e.voicedSpan = span;
        e.voicedPower = power;
    }
    return e.voiced;
}

void compBar(Engine& e, const SmartStyle& set, const Bar& b, Array<SmartNote>* out) {
    const StepGrid g = gridOf(set.comp[b.level - 1], set.eighths, b.length);
    if (g.n == 0) return;
    for (uint32_t k = 0; k < g.count; ++k) {
        const char c = g.at(k);
        if (c == '-' || c == '.') continue;
        const int64_t off = g.offset(k, b.length);
        const ChordSpan* span = chordSpanAt(*e.spans, b.start + off);
        if (!span) continue;
        const ChordVoicing& v = voicingOf(e, span, set.power || c == 'P' || c == 'p');
        const uint32_t n = v.count;
        if (n == 0) continue;
        int64_t length = g.endOf(k, b.length) - off;
        if ((set.shortNotes || c == 'x' || c == 'S') && length > g.step) length = g.step;
        const bool quarter = off % 960 == 0;
        uint32_t from = 0, to = n, vel = quarter ? pct(96, b.u) : pct(84, b.u), flags = kSmartPickedDown;
        switch (c) {
            case 'P': vel = pct(92, b.u); flags = kSmartPickedDown | kSmartPalmMute; break;
            case 'p': vel = pct(110, b.u); break;
            case 'x': vel = pct(64, b.u); flags = kSmartPickedDown | kSmartDeadNote; break;
            case 'S': from = n > 3 ? n - 3 : 0; vel = pct(84, b.u); break;
            case 'U': from = n > 3 ? n - 3 : 0; vel = pct(76, b.u); flags = kSmartPickedUp; break;
            case 'R': to = 1; break;
            case 'F': {
                int32_t root, bass;
                uint32_t iv;
                uint32_t pick = 0;
                if (parseChord(span->symbol, &root, &bass, &iv))
                    for (uint32_t i = 0; i < n; ++i)
                        if (pitchClassOf(v.pitches[i]) == pitchClassOf(root + 7)) {
                            pick = i;
                            break;
                        }
                from = pick;
                to = pick + 1;
                break;
            }
            case 'a': case 'b': case 'c': case 'd':
                from = uint32_t(c - 'a') % n;
                to = from + 1;
                vel = pct(80, b.u);
                flags = 0;
                break;
            default: break;
        }
        for (uint32_t i = from; i < to; ++i)
            addNote(out, b.start + off, length, v.strings[i], v.frets[i], v.pitches[i], vel, flags);
    }
}

void keysBar(Engine& e, const SmartStyle& set, const Bar& b, Array<SmartNote>* out) {
    const StepGrid g = gridOf(set.keys[b.level - 1], set.eighths, b.length);
    if (g.n == 0) return;
    for (uint32_t k = 0; k < g.count; ++k) {
        const char c = g.at(k);
        if (c == '-' || c == '.') continue;
        const int64_t off = g.offset(k, b.length);
        const ChordSpan* span = chordSpanAt(*e.spans, b.start + off);
        if (!span) continue;
        int32_t pitches[4];
        const uint32_t n = voiceSpanClose(*span, &e.centre, pitches);
        if (n == 0) continue;
        int64_t length = g.endOf(k, b.length) - off;
        if ((set.shortNotes || c == 'S') && length > g.step) length = g.step;
        const bool quarter = off % 960 == 0;
        const int32_t octave = set.keysOctave;
        if (c >= 'a' && c <= 'd') {
            uint32_t vel = pct(78, b.u);
            if (octave) vel = quarter ? pct(92, b.u) : (off % 480 == 0 ? pct(82, b.u) : pct(72, b.u));
            addNote(out, b.start + off, length, 0, 0, uint32_t(pitches[uint32_t(c - 'a') % n] + octave), vel, 0);
        } else if (c == 'L') {
            int32_t root, bass;
            uint32_t iv;
            if (parseChord(span->symbol, &root, &bass, &iv))
                addNote(out, b.start + off, length, 0, 0, uint32_t(bass + 36), pct(90, b.u), 0);
        } else {
            const uint32_t vel = quarter ? pct(88, b.u) : pct(76, b.u);
            for (uint32_t i = 0; i < n; ++i)
                addNote(out, b.start + off, length, 0, 0, uint32_t(pitches[i] + octave), vel, 0);
        }
    }
}

// One bar of the part's role into out (empty first).
void generateBar(Engine& e, const Bar& b, Array<SmartNote>* out) {
    out->clear();
    if (e.role == kRoleDrums) {
        drumBar(e, b, out);
        return;
    }
    if (b.role == 1 || b.role == 2) return;  // the intro is the drummer's alone
    const SmartStyle& set = b.role == 4 ? e.ending : *e.style;
    if (e.role == kRoleBass) bassBar(e, set, b, out);
    else if (e.role == kRoleKeys) keysBar(e, set, b, out);
    else compBar(e, set, b, out);
}

// Removes notes starting at or after the tick and shortens longer ones.
void cutNotesAt(Array<SmartNote>* notes, int64_t tick) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < notes->count; ++i) {
        SmartNote x = notes->data[i];
        if (x.tick >= tick) continue;
        if (x.tick + x.length > tick) x.length = tick - x.tick;
        notes->data[n++] = x;
    }
    notes->count = n;
}

void walkUp(Engine& e, const Bar& b, Array<SmartNote>* scratch) {
    const int64_t next = b.start + b.length;
    const ChordSpan* span = chordSpanAt(*e.spans, next);
    int32_t root, bass;
    uint32_t iv;
    if (!span || !parseChord(span->symbol, &root, &bass, &iv)) return;
    const int32_t target = rootPlaced(e, bass);
    if (target < 0) return;
    const uint32_t scale = scaleMaskWith(*e.doc, e.chordsMask, next);
    const uint32_t want = b.level < 4 ? 2 : 4;
    const int32_t dir = target < e.prevBass ? 1 : -1;
    int32_t kept[4];
    uint32_t n = 0;
    for (int32_t i = 1; n < want && i <= 48; ++i) {
        const int32_t p = target + dir * i;
        if ((scale & (1u << pitchClassOf(p))) || p <= e.low - 12 || p >= e.high + 12) kept[n++] = p;
    }
    if (n < want) return;
    for (uint32_t i = 0; i < n; ++i)
        if (kept[i] < e.low || kept[i] > e.high) return;
    const int64_t from = next - 960;
    cutNotesAt(scratch, from);
    const int64_t step = want == 2 ? 480 : 240, length = want == 2 ? 432 : 216;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t p = kept[n - 1 - i];
        addNote(scratch, from + int64_t(i) * step, length, 0, 0, uint32_t(p), i == 0 ? pct(92, b.u) : pct(86, b.u), 0);
    }
    e.prevBass = kept[0];
}

// Sets the slide bit between close neighbours of different pitch.
void bassSlides(const Engine& e, Array<SmartNote>* out) {
    static const uint32_t kChance[6] = {0, 0, 25, 45, 70, 90};
    const uint32_t complexity = e.part->complexity > 5 ? 5 : e.part->complexity;
    for (uint32_t i = 0; i + 1 < out->count; ++i) {
        SmartNote& a = out->data[i];
        const SmartNote& b = out->data[i + 1];
        if (a.pitch == b.pitch || b.tick > a.tick + a.length + 120) continue;
        uint32_t t = kChance[complexity];
        if (std::abs(int32_t(a.pitch) - int32_t(b.pitch)) > 6) t += 20;
        if (smartHash(e.part->seed ^ 0x51DE, uint32_t(b.tick)) % 100 < t) a.flags |= kSmartSlide;
    }
}

bool noteLess(const SmartNote& a, const SmartNote& b) { return compareSmartNotes(a, b) < 0; }

}  // namespace

int compareSmartNotes(const SmartNote& a, const SmartNote& b) {
    if (a.tick != b.tick) return a.tick < b.tick ? -1 : 1;
    if (a.string != b.string) return a.string < b.string ? -1 : 1;
    if (a.pitch != b.pitch) return a.pitch < b.pitch ? -1 : 1;
    if (a.length != b.length) return a.length < b.length ? -1 : 1;
    if (a.fret != b.fret) return a.fret < b.fret ? -1 : 1;
    if (a.velocity != b.velocity) return a.velocity < b.velocity ? -1 : 1;
    if (a.flags != b.flags) return a.flags < b.flags ? -1 : 1;
    if (a.curve != b.curve) return a.curve < b.curve ? -1 : 1;
    return 0;
}

void generateSmartPart(const Document& doc, const SmartPart& part, const SmartChordArray& spans,
                       Array<SmartNote>* out) {
    if (!out->allocator) out->init(nullptr);
    out->clear();
    if (part.style >= kFirstMelodicStyle && part.style <= kSmartStyleCount) {
        generatePitchedSmartPart(doc, part, spans, out);
        return;
    }
    const Track* track = doc.trackById(part.track);
    if (!isSmartStyle(part.style) || !track) return;
    if (spans.count == 0 && track->kind != kTrackDrums) return;

    Engine e{};
    e.doc = &doc;
    e.part = &part;
    e.track = track;
    e.spans = &spans;
    e.styleNo = part.style;
    e.style = smartStyle(part.style);
    e.allocator = out->allocator;
    e.chordsMask = chordsScaleMask(spans);
    if (track->kind == kTrackDrums) {
        e.role = kRoleDrums;
    } else if (track->kind == kTrackKeys) {
        e.role = track->program >= 32 && track->program <= 39 ? kRoleBass : kRoleKeys;
        e.low = 24;
        e.high = 48;
    } else if (track->kind == kTrackStrings) {
        int32_t lowest = 127, highest = 0;
        const int32_t maxFret = track->maxFret ? track->maxFret : 24;
        for (uint32_t s = 0; s < track->count && s < 16; ++s) {
            lowest = std::min<int32_t>(lowest, track->tuning[s]);
            highest = std::max<int32_t>(highest, track->tuning[s]);
        }
        const bool bass = (track->program >= 32 && track->program <= 39) || lowest + track->capo < 36;
        e.role = bass ? kRoleBass : kRoleFretted;
        e.low = lowest + track->capo;
        e.high = std::min(e.low + 24, highest + track->capo + maxFret);
    } else {
        return;
    }
    TickRange ranges[kMaxSmartRanges];
    const uint32_t rangeCount = smartPartPlayRanges(doc, part, spans, ranges, kMaxSmartRanges);
    if (rangeCount == 0) return;

    const int64_t songStart = smartSongStart(doc, spans);
    const int64_t songEnd = doc.songEndTick();
    e.musicBar = doc.meters.barOf(songStart);
    e.lastBar = songEnd > 0 ? doc.meters.barOf(songEnd - 1) : 0;
    e.partBar = (part.flags & kSmartWholeSong) ? e.musicBar : doc.meters.barOf(part.start);
    e.intro = (part.flags & kSmartIntro) && e.lastBar >= e.musicBar + 2;
    e.introEnd = e.intro ? (e.lastBar >= e.musicBar + 5 ? e.musicBar + 2 : e.musicBar + 1) : e.musicBar;
    e.endingOn = (part.flags & kSmartEnding) && e.lastBar > e.introEnd;
    e.ending = *e.style;
    for (uint32_t i = 0; i < 5; ++i) {
        e.ending.bass[i] = "R-------";
        e.ending.comp[i] = smartStyleIn(part.style, {kStyleRock, kStyleMetal, kStylePunk}) ? "p-------" : "D-------";
        e.ending.keys[i] = "C-------";
    }
    for (const char*& w : e.ending.walks) w = nullptr;
    e.ending.bassOnKick = 0;
    e.ending.bassHeld = 1;
    e.ending.shortNotes = 0;
    e.centre = 62;
    e.prevBass = e.lastRoot = e.low + 5;

    Array<SmartNote> scratch, ahead;
    scratch.init(out->allocator);
    ahead.init(out->allocator);
    const bool anticipates = (e.role == kRoleKeys || e.role == kRoleFretted) && part.complexity >= 4 &&
                             smartStyleIn(part.style, {kStyleRock, kStylePop, kStyleFunk, kStyleCountry, kStyleBallad,
                                                  kStyleDisco, kStylePunk, kStyleSoul, kStyleFolk});
    for (uint32_t r = 0; r < rangeCount; ++r) {
        const TickRange range = ranges[r];
        const uint32_t firstBar = doc.meters.barOf(range.start), lastBarOfRange = doc.meters.barOf(range.end - 1);
        bool anticipated = false;
        for (uint32_t bar = firstBar; bar <= lastBarOfRange; ++bar) {
            const Bar b = makeBar(e, bar);
            generateBar(e, b, &scratch);
            if (anticipated) {
                uint32_t n = 0;
                for (const SmartNote& x : scratch)
                    if (x.tick != b.start) scratch.data[n++] = x;
                scratch.count = n;
            }
            anticipated = false;
            const int64_t next = b.start + b.length;
            const bool nextEnding = e.barRole(bar + 1) == 4;
            if (e.role == kRoleBass && b.role == 0 && part.complexity >= 3 && !nextEnding &&
                part.style != kStyleJazzSwing && part.style != kStyleJazzWaltz && markerAtTick(doc, next) &&
                b.length >= 1920)
                walkUp(e, b, &scratch);
            if (anticipates && b.role == 0 && !nextEnding && bar != lastBarOfRange) {
                const ChordSpan* at = chordSpanAt(spans, next);
                if (at && at->start == next) {
                    const int32_t centre = e.centre;
                    const ChordSpan* voicedSpan = e.voicedSpan;
                    const bool voicedPower = e.voicedPower;
                    const ChordVoicing voiced = e.voiced;
                    generateBar(e, makeBar(e, bar + 1), &ahead);
                    e.centre = centre;
                    e.voicedSpan = voicedSpan;
                    e.voicedPower = voicedPower;
                    e.voiced = voiced;
                    bool any = false;
                    for (const SmartNote& x : ahead) any = any || x.tick == next;
                    if (any) {
                        cutNotesAt(&scratch, next - 480);
                        for (SmartNote x : ahead) {
                            if (x.tick != next) continue;
                            x.tick -= 480;
                            x.length += 480;
                            scratch.push(x);
                        }
                        anticipated = true;
                    }
                }
            }
            for (SmartNote x : scratch) {
                if (x.tick < range.start || x.tick >= range.end) continue;
                if (x.tick + x.length > range.end) x.length = range.end - x.tick;
                if (b.role == 1) x.velocity = uint8_t(std::max(1, x.velocity * 3 / 4));
                out->push(x);
            }
        }
    }
    scratch.free();
    ahead.free();
    std::sort(out->begin(), out->end(), noteLess);
    if (e.role == kRoleBass) {
        if ((part.style == kStylePhonk || part.style == kStyleFunkCarioca) && part.complexity >= 2) bassSlides(e, out);
        if (track->kind == kTrackStrings) fretSmartNotes(*track, out->data, out->count, out->allocator);
    }
}

}  // namespace kv

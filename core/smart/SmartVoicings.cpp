#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/model/ChordParse.h"
#include "core/model/Document.h"
#include "core/smart/SmartFretting.h"
#include "core/smart/SmartPlayers.h"
#include "core/smart/SmartStyles.h"

// The voicings the player styles pick from: a picking hand's chord (a
// guitar shape or a five-note keyboard voicing) and four-part harmony
// with smooth leading for the string section and the choir.

namespace kv {

namespace {

int32_t thirdOf(uint32_t iv) {
    if (iv & (1u << 4)) return 4;
    if (iv & (1u << 3)) return 3;
    if (iv & (1u << 5)) return 5;
    if (iv & (1u << 2)) return 2;
    return -1;
}
int32_t fifthOf(uint32_t iv) {
    if (iv & (1u << 7)) return 7;
    if (iv & (1u << 6)) return 6;
    if (iv & (1u << 8)) return 8;
    return -1;
}
int32_t seventhOf(uint32_t iv) {
    if (iv & (1u << 10)) return 10;
    if (iv & (1u << 11)) return 11;
    if (iv & (1u << 9)) return 9;
    return -1;
}

// The lowest pitch above p with the class.
int32_t above(int32_t p, int32_t pc) {
    int32_t x = p + 1;
    while (pitchClassOf(x) != pc) ++x;
    return x;
}

// The highest pitch of the class in [from, to]; -1 when none.
int32_t highestIn(int32_t pc, int32_t from, int32_t to) {
    for (int32_t p = to; p >= from; --p)
        if (pitchClassOf(p) == pc) return p;
    return -1;
}

struct VoiceRanges {
    int32_t bassFrom, bassTo, tenorMin, sopranoCentre, sopranoMax;
};

VoiceRanges rangesOf(const SmartPart& part, PitchWindow w) {
    if (part.style == kStyleChant) return {w.start, w.start + 12, w.start + 5, w.start + 20, w.end};
    switch (part.pitchRegister) {
        case 1: return {28, 43, 43, 57, 67};
        case 3: return {36, 50, 60, 76, 88};
        case 4: return {w.start, w.start + 12, w.end - w.start < 24 ? w.start : w.start + 7, w.end - 5, w.end};
        default: return {36, 50, 48, 64, 76};
    }
}

// Moves a pitch by octaves into [lo, hi].
int32_t foldInto(int32_t p, int32_t lo, int32_t hi) {
    while (p < std::min(lo, 116)) p += 12;
    while (p > std::max(hi, 11)) p -= 12;
    return p;
}

}  // namespace

int32_t classNear(int32_t pc, int32_t from, int32_t to, int32_t target) {
    int32_t best = -1;
    for (int32_t p = from; p <= to; ++p)
        if (pitchClassOf(p) == pc && (best < 0 || std::abs(p - target) < std::abs(best - target))) best = p;
    return best;
}

uint32_t barBoundaries(const SmartChordArray& spans, const PitchedBar& bar, int64_t* out) {
    uint32_t n = 0;
    out[n++] = bar.start;
    for (const ChordSpan& s : spans) {
        if (s.start <= bar.start) continue;
        if (s.start >= bar.end || n >= 15) break;
        if (s.start != out[n - 1]) out[n++] = s.start;
    }
    out[n++] = bar.end;
    return n;
}

void pushPitched(Array<PitchedNote>* buf, int64_t tick, int64_t length, int32_t pitch, uint32_t velocity,
                 uint8_t marks, uint32_t string, int32_t fret, uint32_t flags) {
    if (pitch < 0 || pitch > 127 || length < 1) return;
    PitchedNote x{};
    x.note.tick = tick;
    x.note.length = length;
    x.note.pitch = uint8_t(pitch);
    x.note.velocity = uint8_t(std::clamp<uint32_t>(velocity, 1, 127));
    x.note.string = uint8_t(string);
    x.note.fret = int8_t(fret);
    x.note.flags = flags;
    x.marks = marks;
    buf->push(x);
}

int32_t droneTonic(const PitchedPartCtx& ctx, uint32_t bar) {
    if (const KeySignature* k = ctx.doc->keyAt(bar)) return pitchClassOf(k->fifths * 7 + (k->minor ? 9 : 0));
    int32_t root, bass;
    uint32_t iv;
    if (ctx.spans->count && parseChord(ctx.spans->data[0].symbol, &root, &bass, &iv)) return root;
    return 0;
}

bool smartChordVoicing(const PitchedPartCtx& ctx, int32_t lo, int32_t hi, const ChordSpan* span,
                       SmartVoicingCache* cache, SmartVoicing* out) {
    if (!span) return false;
    if (cache->valid && std::strcmp(cache->text, span->symbol) == 0) {
        *out = cache->voicing;
        return true;
    }
    int32_t root, bass;
    uint32_t iv;
    if (!parseChord(span->symbol, &root, &bass, &iv)) return false;
    SmartVoicing v{};
    if (ctx.isStrings) {
        ChordVoicing shape;
        voiceChord(*ctx.track, *span, false, ctx.allocator, &shape);
        if (shape.count < 3) return false;
        v.count = shape.count;
        for (uint32_t i = 0; i < shape.count; ++i) {
            v.pitches[i] = shape.pitches[i];
            v.strings[i] = shape.strings[i];
            v.frets[i] = uint8_t(shape.frets[i]);
        }
        const uint32_t reg = ctx.part->pitchRegister;
        if (shape.count != 3 && (reg == 2 || reg == 3)) {
            int32_t moved[6];
            for (uint32_t i = 0; i < v.count; ++i) moved[i] = v.pitches[i];
            for (uint32_t i = v.count - 3; i < v.count; ++i) {
                if (reg == 3) {
                    moved[i] += 12;
                } else {
                    int32_t step = 12;
                    for (int32_t d = 1; d <= 11; ++d) {
                        const int32_t k = pitchClassOf(moved[i] + d - root);
                        if (k == 0 || (iv & (1u << k))) {
                            step = d;
                            break;
                        }
                    }
                    moved[i] += step;
                }
            }
            bool fits = true;
            for (uint32_t i = 0; i < v.count; ++i) fits = fits && moved[i] <= 127;
            FretNote notes[6];
            uint8_t pairs[12];
            for (uint32_t i = 0; i < v.count; ++i) notes[i] = FretNote{0, uint8_t(moved[i] & 127), 0};
            if (fits && assignFrets(fretContextOf(*ctx.track), notes, v.count, pairs, ctx.allocator))
                for (uint32_t i = 0; i < v.count; ++i) {
                    v.pitches[i] = moved[i];
                    v.strings[i] = pairs[2 * i];
                    v.frets[i] = pairs[2 * i + 1];
                }
        }
        v.bassIndex = 0;
        for (uint32_t i = 0; i < v.count; ++i)
            if (pitchClassOf(v.pitches[i]) == bass) {
                v.bassIndex = int32_t(i);
                break;
            }
        v.fifthIndex = -1;
        if (v.count >= 4)
            for (uint32_t i = 0; i < v.count - 3; ++i)
                if (int32_t(i) != v.bassIndex && pitchClassOf(v.pitches[i]) == pitchClassOf(bass + 7)) {
                    v.fifthIndex = int32_t(i);
                    break;
                }
        if (v.fifthIndex < 0)
            v.fifthIndex = v.bassIndex + 4 <= int32_t(v.count) ? v.bassIndex + 1 : v.bassIndex;
    } else {
        const int32_t b = classNear(bass, lo, lo + 11, lo + 4);
        const int32_t f = fifthOf(iv), t = thirdOf(iv), s = seventhOf(iv);
        const int32_t e = (f >= 0 && bass == root) ? b + f : b + 12;
        const int32_t A = t >= 0 ? t : (f >= 0 ? f : 7);
        const int32_t C = t < 0 ? 12 : (s >= 0 ? s : (f >= 0 ? f : 12));
        const int32_t classes[3] = {root, pitchClassOf(root + A), pitchClassOf(root + C)};
        int32_t best[3] = {};
        int32_t bestCost = INT32_MAX;
        for (uint32_t order = 0; order < 3; ++order) {
            int32_t stack[3];
            stack[0] = above(e, classes[order % 3]);
            stack[1] = above(stack[0], classes[(order + 1) % 3]);
            stack[2] = above(stack[1], classes[(order + 2) % 3]);
            const int32_t mean = (stack[0] + stack[1] + stack[2]) / 3;
            int32_t cost = std::abs(mean - cache->centre) + (stack[2] >= hi ? 24 : 0);
            if (cost < bestCost) {
                bestCost = cost;
                std::copy(stack, stack + 3, best);
            }
            if (stack[2] + 12 <= hi) {
                cost = std::abs(mean + 12 - cache->centre);
                if (cost < bestCost) {
                    bestCost = cost;
                    for (uint32_t i = 0; i < 3; ++i) best[i] = stack[i] + 12;
                }
            }
        }
        v.count = 5;
        v.pitches[0] = b;
        v.pitches[1] = e;
        for (uint32_t i = 0; i < 3; ++i) v.pitches[2 + i] = best[i];
        v.bassIndex = 0;
        v.fifthIndex = 1;
        cache->centre = (best[0] + best[1] + best[2]) / 3;
    }
    cache->voicing = v;
    std::memcpy(cache->text, span->symbol, sizeof cache->text - 1);
    cache->text[sizeof cache->text - 1] = 0;
    cache->valid = 1;
    *out = v;
    return true;
}

void buildFourPartVoicings(const PitchedPartCtx& ctx, PitchWindow window, Array<FourPartVoicing>* out) {
    static const uint8_t kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const SmartPart& part = *ctx.part;
    const VoiceRanges vr = rangesOf(part, window);
    const bool strings = part.style == kStyleStringSection;
    out->clear();
    FourPartVoicing prev{};
    bool hasPrev = false;
    for (const ChordSpan& span : *ctx.spans) {
        int32_t root, bass;
        uint32_t iv;
        if (!parseChord(span.symbol, &root, &bass, &iv)) {
            out->push(prev);
            continue;
        }
        const int32_t t = thirdOf(iv), f = fifthOf(iv), s = seventhOf(iv);
        int32_t tones[3];
        if (part.complexity >= 3 && t >= 0 && s >= 0) {
            tones[0] = t;
            tones[1] = f >= 0 ? f : 0;
            tones[2] = s;
        } else if (t >= 0) {
            tones[0] = 0;
            tones[1] = t;
            tones[2] = f >= 0 ? f : 0;
        } else {
            tones[0] = 0;
            tones[1] = f >= 0 ? f : 7;
            tones[2] = 0;
        }
        int32_t pcs[3];
        for (uint32_t i = 0; i < 3; ++i) pcs[i] = pitchClassOf(root + tones[i]);
        FourPartVoicing v{};
        v.valid = 1;
        v.bass = classNear(bass, vr.bassFrom, vr.bassTo, hasPrev && prev.valid ? prev.bass : vr.bassFrom + 4);
        int32_t bestCost = INT32_MAX;
        const int32_t centre = vr.sopranoCentre;
        for (int32_t sop = centre - 9; sop <= std::min(vr.sopranoMax, centre + 9); ++sop) {
            for (const auto& order : kOrders) {
                if (pcs[order[0]] != pitchClassOf(sop)) continue;
                int32_t alto = highestIn(pcs[order[1]], sop - 12, sop - 1);
                int32_t tenor = highestIn(pcs[order[2]], alto - 12, alto - 1);
                if (sop - tenor > 12) continue;
                if (strings && part.complexity >= 3) {
                    const int32_t dropped = alto - 12;
                    alto = std::max(dropped, tenor);
                    tenor = std::min(dropped, tenor);
                }
                if (tenor <= v.bass || tenor < vr.tenorMin) continue;
                int32_t cost = std::abs(sop - centre) / 2;
                if (hasPrev && prev.valid) {
                    cost += std::abs(sop - prev.soprano) + std::abs(alto - prev.alto) + std::abs(tenor - prev.tenor);
                    const int32_t was = pitchClassOf(prev.soprano - prev.bass), now = pitchClassOf(sop - v.bass);
                    const int32_t ds = sop - prev.soprano, db = v.bass - prev.bass;
                    if ((was == 0 || was == 7) && was == now && ((ds > 0 && db > 0) || (ds < 0 && db < 0))) cost += 24;
                }
                if (cost < bestCost) {
                    bestCost = cost;
                    v.soprano = sop;
                    v.alto = alto;
                    v.tenor = tenor;
                }
            }
        }
        if (bestCost == INT32_MAX) {
            v.tenor = classNear(pcs[0], v.bass + 1, v.bass + 24, centre - 8);
            v.alto = v.tenor + pitchClassOf(pcs[1] - pcs[0]);
            v.soprano = v.alto + pitchClassOf(pcs[2] - pcs[1]);
        }
        out->push(v);
        prev = v;
        hasPrev = true;
    }
}

uint32_t stringSectionRole(const Track& track) {
    if (track.kind != kTrackStrings) {
        const uint32_t p = track.program;
        if ((p >= 32 && p <= 39) || p == 43) return 5;
        if (p == 40 || p == 110) {
            char lower[64];
            uint32_t n = 0;
            for (; n < 63 && n < sizeof track.name && track.name[n]; ++n) {
                const char c = track.name[n];
                lower[n] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            }
            lower[n] = 0;
            return (std::strstr(lower, " 2") || std::strstr(lower, " ii") || std::strstr(lower, "second")) ? 2 : 1;
        }
        if (p == 41) return 3;
        if (p == 42) return 4;
        return 0;
    }
    int32_t lowest = 127;
    for (uint32_t s = 0; s < track.count && s < 16; ++s) lowest = std::min<int32_t>(lowest, track.tuning[s]);
    return lowest + track.capo < 36 ? 5 : 0;
}

uint32_t sectionRolePitches(const PitchedPartCtx& ctx, uint32_t role, const FourPartVoicing& v, PitchWindow window,
                            int32_t* out) {
    if (!v.valid) return 0;
    const SmartPart& part = *ctx.part;
    const bool range = part.pitchRegister == 4;
    uint32_t n = 0;
    if (role >= 1 && role <= 5) {
        int32_t p = role == 1 ? v.soprano : role == 2 ? v.alto : role == 3 ? v.tenor : role == 4 ? v.bass : v.bass - 12;
        p = range ? foldInto(p, window.start, window.end) : foldInto(p, ctx.lo, ctx.hi);
        out[n++] = p;
    } else {
        const bool narrowRange = range && int32_t(part.highest) - int32_t(part.lowest) < 24;
        if (!(part.pitchRegister == 3 || v.bass < ctx.lo || narrowRange)) out[n++] = v.bass;
        out[n++] = v.soprano;
        out[n++] = v.alto;
        out[n++] = v.tenor;
        if (part.pitchRegister == 3) out[n++] = v.soprano - 12;
        else if (part.complexity == 5 && v.soprano + 12 <= ctx.hi) out[n++] = v.soprano + 12;
    }
    for (uint32_t i = 0; i < n;) {
        if (out[i] < ctx.lo - 12 || out[i] > ctx.hi + 12) {
            out[i] = out[--n];
            continue;
        }
        out[i] = foldInto(out[i], ctx.lo, ctx.hi);
        ++i;
    }
    return n;
}

}  // namespace kv

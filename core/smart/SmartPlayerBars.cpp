#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/model/ChordParse.h"
#include "core/model/Document.h"
#include "core/smart/SmartLevels.h"
#include "core/smart/SmartPlayers.h"
#include "core/smart/SmartStyles.h"

// One bar of each player style: the picking hand, the bowed section, the
// choir, the bells, the pad and the drone.

namespace kv {

namespace {

uint32_t slv(int32_t base, uint32_t level) { return smartLevelVelocity(uint32_t(std::clamp(base, 1, 127)), level); }

bool chordOf(const ChordSpan* span, int32_t* root, int32_t* bass, uint32_t* iv) {
    return span && parseChord(span->symbol, root, bass, iv);
}

// The chord's tones counted from its root, as pitch classes.
uint32_t toneSet(int32_t root, uint32_t iv) {
    uint32_t set = 1u << root;
    for (uint32_t k = 0; k < 12; ++k)
        if (iv & (1u << k)) set |= 1u << ((uint32_t(root) + k) % 12);
    return set;
}

bool inSet(uint32_t set, int32_t p) { return (set >> pitchClassOf(p)) & 1; }

// Attack ticks of a segment: its start and every grid point of the bar inside it.
uint32_t attacks(const PitchedBar& bar, int64_t s0, int64_t s1, int64_t step, int64_t* out) {
    uint32_t n = 0;
    out[n++] = s0;
    if (step <= 0) return n;
    for (int64_t t = bar.start + step; t < s1 && n < 64; t += step)
        if (t > s0) out[n++] = t;
    return n;
}

const char* const kFingerPatterns[2][3][5] = {
    {{"P-------", "T-i-m-a-", "TimaFima", "P-imaimaQ-imaima", "TimamimaFimamima"},
     {"P-----", "T-i-m-", "Timami", "P-imaimQ-ima", "TimamiFimami"},
     {"P-----", "T-iF-m", "TimFma", "P-imaiQ-imai", "TimamiFimami"}},
    {{"P---F---", "P-F-T-F-", "PmFiTmFi", "Pm-iFmTa-mFiTm-i", "PimiFamiTimiFami"},
     {"P---F-", "P-F-T-", "PmFiTm", "Pm-iFmTa-mFi", "PimiFamiTimi"},
     {"P--F--", "P-mF-m", "PmiFma", "Pm-iamFm-iam", "PimiamFimiam"}},
};

const int8_t kChantContours[4][4] = {{0, 1, 0, -1}, {0, 1, 2, 1}, {0, -1, 0, 1}, {0, 2, 1, 0}};

struct BellRhythm {
    uint8_t count;
    uint8_t positions[8];
};
const BellRhythm kBellRhythms[6][2] = {
    {{0, {}}, {0, {}}},
    {{1, {0}}, {1, {0}}},
    {{1, {0}}, {1, {4}}},
    {{2, {0, 4}}, {2, {0, 3}}},
    {{4, {0, 3, 4, 6}}, {3, {0, 2, 4}}},
    {{6, {0, 1, 3, 4, 6, 7}}, {5, {0, 2, 3, 5, 6}}},
};
const int8_t kBellContours[4][7] = {
    {0, 1, 2, 1, 0, -1, 0}, {0, 2, 1, 3, 2, 1, 0}, {2, 1, 0, 1, 2, 3, 2}, {0, -1, 1, 0, 2, 1, 0}};

}  // namespace

// ---- Fingerpicking and Travis picking ----

void fingerBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, SmartVoicingCache* cache,
               Array<PitchedNote>* buf) {
    const SmartPart& part = *ctx.part;
    const Track& track = *ctx.track;
    SmartVoicing v;
    if (bar.role == 4) {
        if (!smartChordVoicing(ctx, window.start, window.end, chordSpanAt(*ctx.spans, bar.start), cache, &v)) return;
        uint32_t i = 0;
        for (uint32_t k = 0; k < v.count; ++k) {
            if (v.pitches[k] > 127) continue;
            const int64_t tick = bar.start + 60 * int64_t(i++);
            pushPitched(buf, tick, bar.end - tick, v.pitches[k], slv(80, bar.level), 0, v.strings[k], v.frets[k],
                        kSmartPickedUp);
        }
        return;
    }
    const uint32_t row = (bar.role == 1 || bar.role == 2) ? 1 : std::clamp<uint32_t>(bar.density, 1, 5);
    const char* pattern = kFingerPatterns[part.style == kStyleTravisPicking ? 1 : 0][bar.kind][row - 1];
    const uint32_t len = uint32_t(std::strlen(pattern));
    const int64_t step = bar.cycle / len;
    char group[4] = "ima";
    if (part.complexity >= 3) std::memcpy(group, &"imaamimai"[3 * (smartHash(part.seed, bar.index) % 3)], 3);
    const uint32_t first = buf->count;
    int32_t lastThumb = -1;
    const int32_t maxFret = track.maxFret ? track.maxFret : 24;
    for (uint32_t k = 0;; ++k) {
        const int64_t t = int64_t(k) * step;
        if (t >= bar.length) break;
        const char c = pattern[k % len];
        if (c == '-' || c == '.') continue;
        const int64_t tick = bar.start + t;
        if (!smartChordVoicing(ctx, window.start, window.end, chordSpanAt(*ctx.spans, tick), cache, &v)) continue;
        const int32_t accent = k == 0 ? 8 : (t % 960 == 0 ? 3 : 0);
        if (c == 'T' || c == 'F' || c == 'P' || c == 'Q') {
            const int32_t idx = (c == 'T' || c == 'P') ? v.bassIndex : v.fifthIndex;
            if (idx >= 0 && idx < int32_t(v.count) && v.pitches[idx] <= 127) {
                lastThumb = int32_t(buf->count);
                pushPitched(buf, tick, 1, v.pitches[idx], slv(80 + accent, bar.level), 0, v.strings[idx], v.frets[idx]);
            }
            if ((c == 'P' || c == 'Q') && v.count && v.pitches[v.count - 1] <= 127)
                pushPitched(buf, tick, 1, v.pitches[v.count - 1], slv(76 + accent, bar.level), 0,
                            v.strings[v.count - 1], v.frets[v.count - 1]);
            continue;
        }
        if (c != 'i' && c != 'm' && c != 'a') continue;
        int32_t idx = c == group[0] ? int32_t(v.count) - 3 : c == group[1] ? int32_t(v.count) - 2 : int32_t(v.count) - 1;
        if (idx < 0) idx = 0;
        if (idx >= int32_t(v.count) || v.pitches[idx] > 127) continue;
        const int32_t base = (c == 'i' ? 66 : c == 'm' ? 68 : 72) + accent;
        const int32_t p = v.pitches[idx], f = v.frets[idx];
        bool hammer = false;
        if (ctx.isStrings && part.complexity >= 4 && t % 960 != 0 && step >= 240 &&
            smartHash(part.seed ^ 0x4A11, uint32_t(tick)) % 100 < (part.complexity == 4 ? 20u : 35u)) {
            int32_t d = 0;
            if (f >= 2 && inSet(bar.scale, p - 2)) d = 2;
            else if (f >= 1 && inSet(bar.scale, p - 1)) d = 1;
            if (d) {
                hammer = true;
                pushPitched(buf, tick, step / 2, p - d, slv(base - 4, bar.level), kMarkGrace, v.strings[idx], f - d,
                            kSmartHammerOn);
                pushPitched(buf, tick + step / 2, 1, p, slv(base - 8, bar.level), 0, v.strings[idx], f);
            }
        }
        if (!hammer) pushPitched(buf, tick, 1, p, slv(base, bar.level), 0, v.strings[idx], f);
    }
    // A passing bass note into the next chord.
    if (part.complexity >= 3 && bar.role == 0 && lastThumb >= 0) {
        PitchedNote& thumb = buf->data[lastThumb];
        const ChordSpan* here = chordSpanAt(*ctx.spans, thumb.note.tick);
        const ChordSpan* next = chordSpanAt(*ctx.spans, bar.end);
        int32_t root, bass;
        uint32_t iv;
        if (thumb.note.tick >= bar.end - 960 && next && next != here &&
            (!here || std::strcmp(here->symbol, next->symbol) != 0) && chordOf(next, &root, &bass, &iv)) {
            const int32_t p = thumb.note.pitch;
            const int32_t target = classNear(bass, p - 7, p + 7, p);
            int32_t passing = -1;
            const int32_t side = target < p ? 1 : -1;
            if (inSet(bar.scale, target + side)) passing = target + side;
            else if (inSet(bar.scale, target + 2 * side)) passing = target + 2 * side;
            if (passing >= ctx.lo && passing <= 127) {
                if (!ctx.isStrings) {
                    thumb.note.pitch = uint8_t(passing);
                } else {
                    const int32_t fret = passing - track.tuning[thumb.note.string] - track.capo;
                    if (fret >= 0 && fret <= maxFret) {
                        thumb.note.pitch = uint8_t(passing);
                        thumb.note.fret = int8_t(fret);
                    }
                }
            }
        }
    }
    int64_t bounds[16];
    const uint32_t nb = barBoundaries(*ctx.spans, bar, bounds);
    for (uint32_t i = first; i < buf->count; ++i) {
        PitchedNote& x = buf->data[i];
        if (x.marks & kMarkGrace) continue;
        int64_t end = bar.end;
        for (uint32_t j = 0; j < nb; ++j)
            if (bounds[j] > x.note.tick) {
                end = bounds[j];
                break;
            }
        for (uint32_t j = first; j < buf->count; ++j) {
            const PitchedNote& y = buf->data[j];
            if (y.note.tick <= x.note.tick) continue;
            const bool same = ctx.isStrings ? y.note.string == x.note.string : y.note.pitch == x.note.pitch;
            if (same && y.note.tick < end) end = y.note.tick;
        }
        x.note.length = std::max<int64_t>(1, end - x.note.tick);
    }
}

// ---- String section ----

void stringSectionBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar,
                      const Array<FourPartVoicing>& voicings, uint32_t trackRole, Array<PitchedNote>* buf) {
    const SmartPart& part = *ctx.part;
    const uint32_t d = (bar.role == 1 || bar.role == 2 || bar.role == 4) ? 1 : bar.density;
    const int64_t step = d <= 2 ? 0 : d == 3 ? (bar.kind == 2 ? 1440 : 1920) : d == 4 ? 480 : 240;
    const uint8_t marks = d == 1 ? (kMarkTie | kMarkMayCurve) : d == 2 ? kMarkMayCurve : 0;
    const bool crescendo = part.complexity >= 3 && markerAtTick(*ctx.doc, bar.end);
    int64_t bounds[16];
    const uint32_t nb = barBoundaries(*ctx.spans, bar, bounds);
    for (uint32_t s = 0; s + 1 < nb; ++s) {
        const int64_t s0 = bounds[s], s1 = bounds[s + 1];
        const ChordSpan* span = chordSpanAt(*ctx.spans, s0);
        if (!span) continue;
        const uint32_t idx = uint32_t(span - ctx.spans->data);
        const FourPartVoicing& v = voicings[idx];
        int32_t pitches[5], prev[5];
        const uint32_t n = sectionRolePitches(ctx, trackRole, v, window, pitches);
        uint32_t pn = 0;
        int32_t root = 0, bass = 0;
        uint32_t iv = 0;
        const bool readable = parseChord(span->symbol, &root, &bass, &iv);
        const bool suspend = idx > 0 && span->start == s0 && d <= 3 && s1 - s0 >= 1920 && part.complexity >= 4 &&
                             readable && trackRole <= 3;
        if (suspend) pn = sectionRolePitches(ctx, trackRole, voicings[idx - 1], window, prev);
        int64_t at[64];
        const uint32_t na = attacks(bar, s0, s1, step, at);
        for (uint32_t j = 0; j < n; ++j) {
            const bool suspended = suspend && pn == n && !(trackRole == 0 && pitches[j] == v.bass) &&
                                   (prev[j] - pitches[j] == 1 || prev[j] - pitches[j] == 2) &&
                                   !inSet(toneSet(root, iv), prev[j]);
            for (uint32_t k = 0; k < na; ++k) {
                const int64_t tick = at[k], next = k + 1 < na ? at[k + 1] : s1;
                const int64_t off = tick - bar.start;
                int32_t base = tick == bar.start ? 86 : (off % 960 == 0 ? 80 : 68);
                int64_t length = next - tick;
                if (d <= 2) {
                    base = 72;
                } else {
                    length = length * 85 / 100;
                    if (crescendo) base += int32_t(off * 12 / bar.length);
                }
                const uint32_t vel = slv(base, bar.level);
                if (k == 0 && suspended && next - tick > 960) {
                    pushPitched(buf, tick, 960, prev[j], vel, 0);
                    pushPitched(buf, tick + 960, next - tick - 960, pitches[j], slv(std::max(base, 7) - 6, bar.level),
                                marks);
                } else {
                    pushPitched(buf, tick, length, pitches[j], vel, marks);
                }
            }
        }
    }
}

// ---- Chant ----

void chantBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar,
              const Array<FourPartVoicing>& voicings, Array<PitchedNote>* buf) {
    const SmartPart& part = *ctx.part;
    const uint32_t d = (bar.role == 1 || bar.role == 2 || bar.role == 4) ? 1 : bar.density;
    const int64_t step = bar.kind == 2 ? 1440 : 960;
    const int64_t grid = d <= 3 ? 2 * step : d == 4 ? step : step / 2;
    const uint8_t held = kMarkGapBeforeRepeat | kMarkMayCurve | (d == 1 ? kMarkTie : 0);
    const int8_t* contour = kChantContours[smartHash(part.seed, bar.index / 2) % 4];
    int32_t lowest = 127;
    int64_t bounds[16];
    const uint32_t nb = barBoundaries(*ctx.spans, bar, bounds);
    for (uint32_t s = 0; s + 1 < nb; ++s) {
        const int64_t s0 = bounds[s], s1 = bounds[s + 1];
        const ChordSpan* span = chordSpanAt(*ctx.spans, s0);
        int32_t root, bass;
        uint32_t iv;
        if (!chordOf(span, &root, &bass, &iv)) continue;
        int32_t voices[4];
        uint32_t nv = 0;
        if (part.complexity < 3) {
            const int32_t r = classNear(root, window.start, window.start + 11, window.start + 7);
            if (r < 0) continue;
            voices[nv++] = r;
            voices[nv++] = r + 7;
            if (part.complexity == 2) voices[nv++] = r + 12;
        } else {
            const FourPartVoicing& v = voicings[uint32_t(span - ctx.spans->data)];
            if (!v.valid) continue;
            if (part.complexity >= 4) {
                int32_t b = v.bass;
                while (b < std::min(ctx.lo, 116)) b += 12;
                while (b > std::max(ctx.hi, 11)) b -= 12;
                voices[nv++] = b;
            }
            voices[nv++] = v.tenor;
            voices[nv++] = v.alto;
            voices[nv++] = v.soprano;
        }
        for (uint32_t i = 0; i < nv; ++i) lowest = std::min(lowest, voices[i]);
        for (uint32_t i = 0; i + 1 < nv || (i < nv && d <= 2); ++i)
            pushPitched(buf, s0, s1 - s0, voices[i], slv(70, bar.level), held);
        if (d <= 2) continue;
        const int32_t top = voices[nv - 1];
        int64_t at[64];
        const uint32_t na = attacks(bar, s0, s1, grid, at);
        const ChordSpan* after = chordSpanAt(*ctx.spans, s1);
        const bool changes = after && std::strcmp(after->symbol, span->symbol) != 0;
        for (uint32_t k = 0; k < na; ++k) {
            const int64_t tick = at[k], next = k + 1 < na ? at[k + 1] : s1;
            const int64_t off = tick - bar.start;
            int32_t p = top;
            if (d == 3) {
                if (k + 1 == na && na >= 2 && changes)
                    p = inSet(bar.scale, top + 1) ? top + 1 : inSet(bar.scale, top + 2) ? top + 2 : top + 3;
            } else if (!(d == 5 && off % step == 0)) {
                const int32_t moves = contour[k % 4];
                const int32_t dir = moves > 0 ? 1 : -1;
                for (int32_t m = 0; m < std::abs(moves); ++m) {
                    do {
                        p += dir;
                    } while (!inSet(bar.scale, p) && std::abs(p - top) < 4);
                }
            }
            pushPitched(buf, tick, next - tick, p, slv(off % step == 0 ? 74 : 66, bar.level), kMarkGapBeforeRepeat);
        }
    }
    if (!(part.flags & kSmartDrone)) return;
    const int32_t tonic = droneTonic(ctx, bar.index);
    int32_t drone = classNear(tonic, ctx.lo, lowest - 1, lowest - 9);
    if (drone < 0) drone = classNear(tonic, ctx.lo, ctx.lo + 11, ctx.lo + 5);
    const uint8_t marks = kMarkTie | kMarkTieAcrossChords | kMarkGapBeforeRepeat;
    pushPitched(buf, bar.start, bar.length, drone, slv(64, bar.level), marks);
    if (part.complexity >= 2 && drone + 7 < lowest && drone <= 120)
        pushPitched(buf, bar.start, bar.length, drone + 7, slv(58, bar.level), marks);
}

// ---- Ambient bells ----

void bellsBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, int32_t* anchor,
              Array<PitchedNote>* buf) {
    const SmartPart& part = *ctx.part;
    const uint32_t d = (bar.role == 1 || bar.role == 2 || bar.role == 4) ? 1 : std::clamp<uint32_t>(bar.density, 1, 5);
    if (d == 1 && bar.relBar % 2 == 1 && bar.role != 4) return;
    const BellRhythm& rhythm = kBellRhythms[d][smartHash(part.seed, bar.relBar / 4) % 2];
    const int8_t* contour = kBellContours[smartHash(part.seed ^ 0xBE11, bar.relBar / 4) % 4];
    const uint32_t first = buf->count;
    for (uint32_t k = 0; k < rhythm.count; ++k) {
        const int64_t off = int64_t(rhythm.positions[k]) * 480;
        if (off >= bar.length) break;
        const int64_t tick = bar.start + off;
        int32_t root, bass;
        uint32_t iv;
        if (!chordOf(chordSpanAt(*ctx.spans, tick), &root, &bass, &iv)) continue;
        const uint32_t tones = toneSet(root, iv);
        const bool scaleToo = part.complexity >= 3 && k % 2 == 1 && d >= 4;
        int32_t cands[16];
        uint32_t nc = 0;
        for (int32_t p = window.start; p <= window.end && nc < 16; ++p)
            if (inSet(tones, p) || (scaleToo && inSet(bar.scale, p))) cands[nc++] = p;
        if (nc == 0) continue;
        auto nearest = [&](int32_t target) {
            uint32_t best = 0;
            for (uint32_t i = 1; i < nc; ++i)
                if (std::abs(cands[i] - target) < std::abs(cands[best] - target)) best = i;
            return best;
        };
        int32_t pitch, base;
        if (k == 0) {
            *anchor = cands[nearest(*anchor)];
            pitch = *anchor;
            base = 88;
        } else {
            const int32_t i = std::clamp<int32_t>(int32_t(nearest(*anchor)) + contour[k % 7] - contour[0], 0,
                                                  int32_t(nc) - 1);
            pitch = cands[i];
            base = 80;
        }
        pushPitched(buf, tick, 1, pitch, slv(base - int32_t(smartHash(part.seed, uint32_t(tick)) % 8), bar.level), 0);
    }
    for (uint32_t i = first; i < buf->count; ++i) {
        PitchedNote& x = buf->data[i];
        int64_t end;
        if (i + 1 < buf->count) {
            end = buf->data[i + 1].note.tick + 480;
            if (bar.role != 4) end = std::min(end, x.note.tick + 1920);
        } else {
            end = bar.role == 4 ? bar.end : x.note.tick + 1920;
        }
        end = std::min(end, bar.end);
        x.note.length = std::max<int64_t>(1, end - x.note.tick);
    }
}

// ---- Ambient pad ----

void padBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, int32_t* melody,
            Array<PitchedNote>* buf) {
    const SmartPart& part = *ctx.part;
    const uint32_t d = (bar.role == 1 || bar.role == 2 || bar.role == 4) ? 1 : bar.density;
    const uint8_t marks = d <= 2 ? (kMarkTie | kMarkMayCurve) : kMarkMayCurve;
    int64_t bounds[16];
    const uint32_t nb = barBoundaries(*ctx.spans, bar, bounds);
    const int64_t step = d == 3 ? (bar.kind == 2 ? 1440 : 1920) : d == 4 ? (bar.kind == 2 ? 720 : 960) : 480;
    for (uint32_t s = 0; s + 1 < nb; ++s) {
        const int64_t s0 = bounds[s], s1 = bounds[s + 1];
        int32_t root, bass;
        uint32_t iv;
        if (!chordOf(chordSpanAt(*ctx.spans, s0), &root, &bass, &iv)) continue;
        const int32_t r = classNear(bass, window.start, window.start + 11, window.start + 5);
        if (r < 0) continue;
        int32_t voices[6];
        uint32_t nv = 0;
        voices[nv++] = r;
        const int32_t fifth = (iv & (1u << 7)) ? 7 : (iv & (1u << 6)) ? 6 : (iv & (1u << 8)) ? 8 : 7;
        voices[nv++] = bass == root ? r + fifth : classNear(root, r + 1, r + 12, r + 7);
        const int32_t R = classNear(root, r + 6, r + 17, r + 12);
        const int32_t third = (iv & (1u << 4)) ? 4 : (iv & (1u << 3)) ? 3 : -1;
        if (part.complexity >= 2 && third >= 0) voices[nv++] = R + third + 12 <= window.end ? R + third + 12 : R + third;
        if (part.complexity >= 3 && !(iv & 2) && inSet(bar.scale, root + 2) && !((iv & 8) && (iv & 16)))
            voices[nv++] = R + 7 <= window.end ? R + 14 : R + 2;
        if (part.complexity >= 4) {
            if (iv & (1u << 10)) voices[nv++] = R + 10;
            else if (iv & (1u << 11)) voices[nv++] = R + 11;
            else if (iv & (1u << 9)) voices[nv++] = R + 9;
            else if ((iv & (1u << 4)) && inSet(bar.scale, root + 9)) voices[nv++] = R + 9;
        }
        int32_t highest = -1;
        for (uint32_t i = 0; i < nv; ++i) {
            int32_t p = voices[i];
            if (p < ctx.lo || p > ctx.hi + 12) continue;
            while (p > std::max(ctx.hi, 11)) p -= 12;
            pushPitched(buf, s0, s1 - s0, p, slv(i == 0 ? 66 : 60, bar.level), marks);
            highest = std::max(highest, p);
        }
        if (d < 3 || highest < 0) continue;
        uint32_t tones = toneSet(root, iv);
        int32_t cands[8];
        uint32_t nc = 0;
        for (int32_t p = highest + 1; p <= highest + 12 && p <= ctx.hi && nc < 8; ++p)
            if (inSet(tones, p)) cands[nc++] = p;
        if (nc == 0) continue;
        int64_t at[64];
        const uint32_t na = attacks(bar, s0, s1, step, at);
        int32_t index = 0;
        for (uint32_t i = 1; i < nc; ++i)
            if (std::abs(cands[i] - *melody) < std::abs(cands[index] - *melody)) index = int32_t(i);
        if (index == int32_t(nc) - 1) {
            const uint32_t u = smartHash(part.seed ^ 0x5417, uint32_t(s0)) % 4;
            if (u == 1 || u == 2) index = nc > 1 ? int32_t(nc) - 2 : 0;
        }
        for (uint32_t k = 0; k < na; ++k) {
            const int64_t tick = at[k], next = k + 1 < na ? at[k + 1] : s1;
            if (k > 0) {
                const uint32_t u = smartHash(part.seed ^ 0x5417, uint32_t(tick)) % 4;
                if (u == 0) index = std::max(0, index - 1);
                else if (u != 3) {
                    index = std::min(int32_t(nc) - 1, index + 1);
                    if (index == int32_t(nc) - 1 && nc > 1) index = int32_t(nc) - 2;
                }
            }
            *melody = cands[index];
            pushPitched(buf, tick, next - tick, *melody,
                        slv(50 + int32_t(smartHash(part.seed, uint32_t(tick)) % 8), bar.level), 0);
        }
    }
}

// ---- Drone ----

void droneBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, Array<PitchedNote>* buf) {
    const SmartPart& part = *ctx.part;
    const int32_t tonic = droneTonic(ctx, bar.index);
    const int32_t drone = classNear(tonic, window.start, window.start + 11, window.start + 4);
    if (drone < 0) return;
    const uint32_t d = bar.role == 4 ? 1 : bar.density;
    const int64_t step = d <= 2 ? 0 : d == 3 ? (bar.kind == 2 ? 1440 : 960) : 480;
    const uint8_t marks = kMarkTie | kMarkTieAcrossChords | (d == 2 ? kMarkTieWithinBar : 0);
    int64_t bounds[16];
    const uint32_t nb = barBoundaries(*ctx.spans, bar, bounds);
    for (uint32_t s = 0; s + 1 < nb; ++s) {
        const int64_t s0 = bounds[s], s1 = bounds[s + 1];
        int32_t root, bass;
        uint32_t iv;
        bool clash = false;
        if (chordOf(chordSpanAt(*ctx.spans, s0), &root, &bass, &iv)) {
            const uint32_t tones = toneSet(root, iv);
            const int32_t f = drone + 7;
            clash = !inSet(tones, f) && (inSet(tones, f + 1) || inSet(tones, f - 1));
        }
        int32_t voices[3];
        uint32_t nv = 0;
        voices[nv++] = drone;
        if (part.complexity >= 2 && !clash) voices[nv++] = drone + 7;
        if (part.complexity >= 3) voices[nv++] = drone + 12;
        if (step == 0) {
            for (uint32_t i = 0; i < nv; ++i)
                if (voices[i] <= ctx.hi) pushPitched(buf, s0, s1 - s0, voices[i], slv(70, bar.level), marks);
            continue;
        }
        int64_t at[64];
        const uint32_t na = attacks(bar, s0, s1, step, at);
        for (uint32_t k = 0; k < na; ++k) {
            const int64_t tick = at[k], next = k + 1 < na ? at[k + 1] : s1;
            const int64_t off = tick - bar.start;
            int32_t base = off % 960 == 0 ? 82 : 62;
            bool leap = false;
            if (d == 5) {
                const int64_t e = (off / 480) % 8;
                base = (e == 0 || e == 3 || e == 6) ? 82 : 62;
                leap = part.complexity >= 4 && e == 6;
            }
            if (next - tick <= 1) continue;
            for (uint32_t i = 0; i < nv; ++i) {
                int32_t p = voices[i];
                if (p > ctx.hi) continue;
                if (i == 0 && leap && p + 12 <= ctx.hi) p += 12;
                pushPitched(buf, tick, (next - tick) * 85 / 100, p, slv(base, bar.level), 0);
            }
        }
    }
}

}  // namespace kv

#include "core/smart/SmartPitched.h"

#include <algorithm>
#include <cstring>

#include "core/model/Document.h"
#include "core/smart/SmartFretting.h"
#include "core/smart/SmartLevels.h"
#include "core/smart/SmartPlayers.h"
#include "core/smart/SmartRanges.h"
#include "core/smart/SmartStyles.h"

// The frame of the player styles: instrument range and pitch window, the
// bars with their roles, levels and scales, the style's bar generator, and
// the finishing pass that joins tied notes and shapes their curves.

namespace kv {

namespace {

struct ProgramRange {
    uint8_t from, to, low, high;
};

// clang-format off
const ProgramRange kInstrumentRanges[] = {
    {0, 5, 21, 108}, {6, 6, 29, 89}, {7, 7, 36, 96}, {8, 8, 60, 108}, {9, 9, 79, 108}, {10, 10, 60, 96},
    {11, 11, 53, 89}, {12, 12, 45, 96}, {13, 13, 65, 108}, {14, 14, 60, 77}, {15, 15, 48, 84},
    {16, 18, 36, 96}, {19, 19, 24, 96}, {20, 20, 36, 96}, {21, 21, 41, 89}, {22, 22, 60, 84},
    {23, 23, 41, 89}, {24, 31, 40, 88}, {32, 39, 28, 60}, {40, 40, 55, 96}, {41, 41, 48, 88},
    {42, 42, 36, 76}, {43, 43, 24, 60}, {44, 45, 28, 96}, {46, 46, 24, 103}, {47, 47, 40, 55},
    {48, 51, 28, 96}, {52, 53, 40, 81}, {54, 54, 40, 84}, {55, 55, 48, 84}, {56, 56, 54, 84},
    {57, 57, 40, 72}, {58, 58, 28, 58}, {59, 59, 54, 82}, {60, 60, 34, 77}, {61, 63, 34, 84},
    {64, 64, 56, 88}, {65, 65, 49, 81}, {66, 66, 44, 76}, {67, 67, 36, 69}, {68, 68, 58, 91},
    {69, 69, 52, 81}, {70, 70, 34, 75}, {71, 71, 50, 91}, {72, 72, 74, 108}, {73, 73, 60, 96},
    {74, 74, 72, 98}, {75, 75, 60, 96}, {76, 76, 60, 84}, {77, 77, 55, 84}, {78, 78, 72, 96},
    {79, 79, 60, 84}, {80, 103, 36, 96}, {104, 104, 48, 77}, {105, 105, 48, 84}, {106, 106, 50, 79},
    {107, 107, 55, 84}, {108, 108, 60, 84}, {109, 109, 55, 77}, {110, 110, 55, 96}, {111, 111, 60, 84},
    {112, 112, 72, 96}, {113, 127, 36, 84},
};
// clang-format on

bool isBellSound(const Track& t) {
    return t.kind == kTrackKeys && ((t.program >= 8 && t.program <= 15) || t.program == 98 || t.program == 108 ||
                                    t.program == 112);
}

bool pitchedLess(const PitchedNote& a, const PitchedNote& b) { return compareSmartNotesByPitch(a.note, b.note) < 0; }

bool sameChordText(const SmartChordArray& spans, int64_t a, int64_t b) {
    const ChordSpan* x = chordSpanAt(spans, a);
    const ChordSpan* y = chordSpanAt(spans, b);
    return x && y && std::strcmp(x->symbol, y->symbol) == 0;
}

void finish(const PitchedPartCtx& ctx, int64_t firstBarLength, Array<PitchedNote>* work, Array<SmartNote>* out) {
    const Document& doc = *ctx.doc;
    const SmartPart& part = *ctx.part;
    if (work->count >= 2) std::sort(work->begin(), work->end(), pitchedLess);
    const int64_t maxJoin = firstBarLength << (part.style == kStyleDrone ? 6 : part.style == kStyleAmbient ? 2 : 1);
    int32_t last[128];
    for (int32_t& l : last) l = -1;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < work->count; ++i) {
        PitchedNote x = work->data[i];
        const uint32_t p = x.note.pitch & 127;
        if (last[p] >= 0 && (x.marks & kMarkTie)) {
            PitchedNote& e = work->data[last[p]];
            const int64_t joined = x.note.tick + x.note.length - e.note.tick;
            bool ok = (e.marks & kMarkTie) && e.note.tick + e.note.length == x.note.tick &&
                      e.note.string == x.note.string && e.edge == x.edge && !markerAtTick(doc, x.note.tick) &&
                      joined <= maxJoin;
            if (ok && (x.marks & kMarkTieWithinBar))
                ok = doc.meters.barOf(e.note.tick) == doc.meters.barOf(x.note.tick);
            if (ok && !(x.marks & kMarkTieAcrossChords)) ok = sameChordText(*ctx.spans, e.note.tick, x.note.tick);
            if (ok) {
                e.note.length += x.note.length;
                continue;
            }
        }
        work->data[kept] = x;
        last[p] = (x.marks & kMarkTie) ? int32_t(kept) : -1;
        ++kept;
    }
    work->count = kept;
    for (uint32_t i = 0; i < work->count; ++i) {
        PitchedNote& x = work->data[i];
        if (!(x.marks & kMarkGapBeforeRepeat) || x.note.length < 481) continue;
        const int64_t end = x.note.tick + x.note.length;
        for (uint32_t j = i + 1; j < work->count && work->data[j].note.tick <= end; ++j)
            if (work->data[j].note.pitch == x.note.pitch && work->data[j].note.tick == end) {
                x.note.length -= 120;
                break;
            }
    }
    for (PitchedNote& x : *work) {
        if (!(x.marks & kMarkMayCurve) || part.complexity < 2 || x.note.length < firstBarLength) continue;
        if (part.complexity >= 3 && markerAtTick(doc, x.note.tick + x.note.length)) x.note.curve = 2;
        else if (x.note.length >= 2 * firstBarLength) x.note.curve = 1;
    }
    for (const PitchedNote& x : *work) {
        SmartNote n = x.note;
        if (!ctx.isStrings && part.pitchRegister == 4) {
            int32_t p = n.pitch;
            while (p < std::min<int32_t>(part.lowest, 116)) p += 12;
            while (p > std::max<int32_t>(part.highest, 11)) p -= 12;
            n.pitch = uint8_t(std::clamp(p, 0, 127));
        }
        out->push(n);
    }
    if (ctx.isStrings && part.style >= kStyleStringSection)
        fretSmartNotes(*ctx.track, out->data, out->count, out->allocator);
}

}  // namespace

void instrumentRangeOfProgram(uint32_t program, int32_t* lo, int32_t* hi) {
    *lo = 36;
    *hi = 84;
    for (const ProgramRange& r : kInstrumentRanges)
        if (program >= r.from && program <= r.to) {
            *lo = r.low;
            *hi = r.high;
        }
}

uint8_t smartDensityAt(const Document& doc, const SmartPart& part, int64_t tick) {
    if (part.density >= 1 && part.density <= 5) return part.density;
    return uint8_t(smartLevelAt(doc, part, tick));
}

PitchWindow smartRegisterWindow(const SmartPart& part, int32_t lo, int32_t hi, int32_t width, int32_t preferred) {
    if (part.pitchRegister == 4 && part.highest > part.lowest) {
        int32_t start = std::max<int32_t>(lo, part.lowest), end = std::min<int32_t>(hi, part.highest);
        if (end - start < 12) return {part.lowest, part.highest};
        return {start, end};
    }
    width = std::min(width, hi - lo);
    int32_t start;
    switch (part.pitchRegister) {
        case 1: start = lo; break;
        case 2: start = (lo + hi) / 2 - width / 2; break;
        case 3: start = hi - width; break;
        default: start = preferred < lo ? lo : std::min(preferred, hi - width); break;
    }
    return {start, start + width};
}

int compareSmartNotesByPitch(const SmartNote& a, const SmartNote& b) {
    if (a.tick != b.tick) return a.tick < b.tick ? -1 : 1;
    if (a.pitch != b.pitch) return a.pitch < b.pitch ? -1 : 1;
    if (a.string != b.string) return a.string < b.string ? -1 : 1;
    if (a.length != b.length) return a.length < b.length ? -1 : 1;
    if (a.fret != b.fret) return a.fret < b.fret ? -1 : 1;
    if (a.velocity != b.velocity) return a.velocity < b.velocity ? -1 : 1;
    if (a.flags != b.flags) return a.flags < b.flags ? -1 : 1;
    if (a.curve != b.curve) return a.curve < b.curve ? -1 : 1;
    return 0;
}

void generatePitchedSmartPart(const Document& doc, const SmartPart& part, const SmartChordArray& spans,
                              Array<SmartNote>* out) {
    const Track* track = doc.trackById(part.track);
    if (!track || track->kind == kTrackDrums || spans.count == 0) return;
    if (track->kind != kTrackStrings && track->kind != kTrackKeys) return;
    TickRange ranges[kMaxSmartRanges];
    const uint32_t rangeCount = smartPartPlayRanges(doc, part, spans, ranges, kMaxSmartRanges);
    if (rangeCount == 0) return;

    PitchedPartCtx ctx{};
    ctx.doc = &doc;
    ctx.part = &part;
    ctx.track = track;
    ctx.spans = &spans;
    ctx.allocator = allocatorOrDefault(out->allocator);
    ctx.isStrings = track->kind == kTrackStrings && track->count > 0;
    if (ctx.isStrings) {
        int32_t lowest = 127, highest = 0;
        for (uint32_t s = 0; s < track->count && s < 16; ++s) {
            lowest = std::min<int32_t>(lowest, track->tuning[s]);
            highest = std::max<int32_t>(highest, track->tuning[s]);
        }
        ctx.lo = lowest + track->capo;
        ctx.hi = std::min(highest + track->capo + (track->maxFret ? track->maxFret : 24), ctx.lo + 48);
    } else {
        instrumentRangeOfProgram(track->program, &ctx.lo, &ctx.hi);
        if (track->kind == kTrackKeys && track->rangeHigh > track->rangeLow) {
            const int32_t lo = std::max<int32_t>(ctx.lo, track->rangeLow), hi = std::min<int32_t>(ctx.hi, track->rangeHigh);
            if (hi - lo >= 18) {
                ctx.lo = lo;
                ctx.hi = hi;
            }
        }
    }
    const bool bells = part.style == kStyleAmbient && isBellSound(*track);
    int32_t width = 36, preferred = 36;
    switch (part.style) {
        case kStyleStringSection: width = 36; preferred = 43; break;
        case kStyleChant: width = 28; preferred = 45; break;
        case kStyleAmbient: width = bells ? 24 : 30; preferred = bells ? 72 : 40; break;
        case kStyleDrone: width = 19; preferred = 36; break;
        default: break;
    }
    const PitchWindow window = smartRegisterWindow(part, ctx.lo, ctx.hi, width, preferred);

    const int64_t songStart = smartSongStart(doc, spans);
    const int64_t songEnd = doc.songEndTick();
    const uint32_t firstBar = (part.flags & kSmartWholeSong) ? doc.meters.barOf(songStart) : doc.meters.barOf(part.start);
    const uint32_t musicBar = doc.meters.barOf(songStart);
    const uint32_t lastBar = songEnd > 0 ? doc.meters.barOf(songEnd - 1) : 0;
    const bool intro = (part.flags & kSmartIntro) && lastBar >= musicBar + 2;
    const uint32_t introEnd = intro ? (lastBar >= musicBar + 5 ? musicBar + 2 : musicBar + 1) : musicBar;
    const bool ending = (part.flags & kSmartEnding) && lastBar > introEnd;

    Array<FourPartVoicing> voicings;
    voicings.init(ctx.allocator);
    if (part.style == kStyleStringSection || part.style == kStyleChant) buildFourPartVoicings(ctx, window, &voicings);
    const uint32_t trackRole = stringSectionRole(*track);
    SmartVoicingCache cache{};
    cache.centre = (window.start + window.end) / 2 + 6;
    int32_t anchor = (window.start + window.end) / 2;
    int32_t melody = (window.start + window.end) / 2 + 12;

    const uint32_t chordsMask = chordsScaleMask(spans);
    Array<PitchedNote> buf, work;
    buf.init(ctx.allocator);
    work.init(ctx.allocator);
    for (uint32_t r = 0; r < rangeCount; ++r) {
        const TickRange range = ranges[r];
        const uint32_t b0 = doc.meters.barOf(range.start), b1 = doc.meters.barOf(range.end - 1);
        for (uint32_t bar = b0; bar <= b1; ++bar) {
            PitchedBar b{};
            b.index = bar;
            b.start = doc.meters.barStart(bar);
            b.length = doc.meters.barLength(bar);
            b.end = b.start + b.length;
            b.relBar = bar >= firstBar ? bar - firstBar : 0;
            const bool inIntro = intro && bar >= musicBar && bar < introEnd;
            if (inIntro) b.role = bar + 1 == introEnd ? 2 : 1;
            else if (ending && bar + 1 == lastBar) b.role = 3;
            else if (ending && bar == lastBar) b.role = 4;
            b.level = inIntro ? 2 : smartLevelAt(doc, part, b.start);
            b.density = (part.density >= 1 && part.density <= 5) ? part.density : smartLevelAt(doc, part, b.start);
            const Meter m = doc.meters.meterAt(bar);
            if (m.denominator == 8 && m.numerator >= 6 && m.numerator % 3 == 0) b.kind = 2;
            else if (b.length == 2880) b.kind = 1;
            b.cycle = b.kind ? 2880 : 3840;
            b.scale = scaleMaskWith(doc, chordsMask, b.start);
            buf.clear();
            switch (part.style) {
                case kStyleFingerpicking: case kStyleTravisPicking: fingerBar(ctx, window, b, &cache, &buf); break;
                case kStyleStringSection: stringSectionBar(ctx, window, b, voicings, trackRole, &buf); break;
                case kStyleChant: chantBar(ctx, window, b, voicings, &buf); break;
                case kStyleAmbient:
                    if (bells) bellsBar(ctx, window, b, &anchor, &buf);
                    else padBar(ctx, window, b, &melody, &buf);
                    break;
                default: droneBar(ctx, window, b, &buf); break;
            }
            for (PitchedNote x : buf) {
                if (x.note.tick < range.start || x.note.tick >= range.end) continue;
                if (x.note.tick + x.note.length > range.end) x.note.length = range.end - x.note.tick;
                if (inIntro && part.style != kStyleDrone) x.note.velocity = uint8_t(std::max(1, x.note.velocity * 3 / 4));
                x.edge = inIntro ? 1 : (b.role == 4 ? 2 : 0);
                work.push(x);
            }
        }
    }
    finish(ctx, doc.meters.barLength(firstBar), &work, out);
    buf.free();
    work.free();
    voicings.free();
}

}  // namespace kv

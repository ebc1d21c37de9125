// Reshaping of note events after they are made: groove, swing and
// humanising move them; legato and slides link them; fret muting and fret
// noise follow the fretting hand.

#include <cmath>

#include "core/audio/performance/PerformanceBuild.h"
#include "core/model/Document.h"

namespace kv {

namespace {

using A = ArticulationBit;

constexpr uint32_t kLegatoMarks = A::kHammerOn | A::kPullOff;
constexpr uint32_t kSlideBits =
    A::kSlideIn | A::kSlideOut | A::kSlideToNext | A::kShiftSlide | A::kSlideInAbove | A::kSlideOutUp;
constexpr double kLegatoReach = 8.0;  // seconds after a note's end its legato or slide partner may start

const TrackPlay* trackOf(const Performance* p, uint32_t track) {
    return track < p->tracks.count ? &p->tracks.data[track] : nullptr;
}

int32_t roundSource(float v) { return int32_t(v + 0.5f); }

int64_t swingTick(const MeterMap& meters, int64_t s, int64_t pair, int64_t unit, double amount) {
    const int64_t bar = meters.barStart(meters.barOf(s));
    const int64_t r = (((s - bar) % pair) + pair) % pair;
    const double x = double(r) / double(unit);
    const double y = x < 1 ? 2 * amount * x : 2 * amount + (x - 1) * 2 * (1 - amount);
    return s - r + int64_t(std::llround(y * double(unit)));
}

double grooveOffsetMs(uint8_t role, int32_t groove) {
    static const double kTable[3][4] = {
        // other, snare/clap, kick, timekeepers
        {0, 14, 0, 4},
        {0, -4, 0, -9},
        {0, 18, -8, 9},
    };
    if (groove < 1 || groove > 3) return 0;
    return kTable[groove - 1][role];
}

// The legato velocity of instruments that emulate articulations.
void softenTarget(PerfEvent* t) {
    if (!(t->articulations & kLegatoMarks) &&
        (t->instrumentClass == kClassSampledInstrument || t->instrumentClass == kClassSoundFont))
        t->velocity = uint8_t(t->velocity * 3 / 4 + (t->velocity < 2 ? 1 : 0));
}

double lastBeatSeconds(const PerformanceBuild& b, const PerfEvent& e) {
    return secondsAtTick(b, e.endTick) - secondsAtTick(b, e.endTick - 480);
}

// Old points before ts (at most 14, or (0, 0) for an empty curve), then
// (ts, value(ts)) and the end point.
void slideCurve(PerfEvent* e, double ts, double endAt, double endCents, bool relative) {
    CurvePoint out[kEventPitchPoints];
    uint32_t n = 0;
    const float at = curveValueAt(e->pitchPoints, e->pitchPointCount, ts, 0.0f);
    if (e->pitchPointCount == 0 && ts > 0) out[n++] = {0.0f, 0.0f};
    for (uint32_t i = 0; i < e->pitchPointCount && n < 14; ++i)
        if (e->pitchPoints[i].seconds < ts) out[n++] = e->pitchPoints[i];
    out[n++] = {float(ts), at};
    out[n++] = {float(endAt), float(relative ? at + endCents : endCents)};
    for (uint32_t i = 0; i < n; ++i) e->pitchPoints[i] = out[i];
    e->pitchPointCount = n;
}

}  // namespace

void applyGrooveAndSwing(PerformanceBuild* b) {
    Performance* p = b->perf;
    for (PerfEvent& e : p->events) {
        const TrackPlay* t = trackOf(p, e.track);
        if (!t) continue;
        const bool drums = t->kind == kTrackDrums;
        const int32_t groove = roundSource(t->source[SourceParam::kGroove]);
        const double d = drums ? grooveOffsetMs(b->pieceRole[e.kitElement], groove) : 0.0;
        const double swing = t->source[SourceParam::kSwing];
        if (!(swing > 50) && d == 0) continue;
        double dur = e.endSeconds - e.startSeconds;
        if (swing > 50) {
            const bool sixteenths = t->source[SourceParam::kSwingGrid] >= 0.5f;
            const int64_t pair = sixteenths ? 480 : 960, unit = sixteenths ? 240 : 480;
            const double amount = (swing < 75 ? swing : 75) / 100.0;
            const int64_t s2 = swingTick(b->doc->meters, e.startTick, pair, unit, amount);
            const int64_t e2 = swingTick(b->doc->meters, e.endTick, pair, unit, amount);
            e.startTick = s2;
            e.startSeconds = secondsAtTick(*b, s2);
            if (e.copy == 0 && !drums) dur = secondsAtTick(*b, e2 > s2 + 1 ? e2 : s2 + 1) - e.startSeconds;
        }
        if (d != 0) {
            const double s = e.startSeconds + d / 1000.0;
            e.startSeconds = s > 0 ? s : 0.0;
            e.startTick = tickAtSeconds(*b, e.startSeconds);
        }
        e.endSeconds = e.startSeconds + dur;
        e.endTick = tickAtSeconds(*b, e.endSeconds);
    }
}

void applyHumanising(PerformanceBuild* b) {
    Performance* p = b->perf;
    for (PerfEvent& e : p->events) {
        const TrackPlay* t = trackOf(p, e.track);
        if (!t) continue;
        const double h = t->source[SourceParam::kHumanize];
        if (!(h > 0)) continue;
        const double f = (h < 100 ? h : 100) / 100.0;
        const uint64_t a = (uint64_t(e.track) << 56) ^ (uint64_t(uint32_t(e.startTick)) * 0x100000001B3ull) ^
                           ((uint64_t(uint32_t(e.source)) & 0xFFFFFF) << 40);
        const uint64_t bb = (e.note * 0x9E3779B97F4A7C15ull) ^
                            ((uint64_t(uint32_t(e.source)) << 32) | (uint64_t(e.pass) << 16) | (uint64_t(e.part) << 8)) ^
                            uint64_t(uint16_t(e.copy));
        const double shift = f * (0.012 * (unitRandom(a) + unitRandom(a ^ 0xA5A5A5A5ull) - 1) +
                                  0.002 * (unitRandom(bb) + unitRandom(bb ^ 0x5A5A5A5Aull) - 1));
        const double dur = e.endSeconds - e.startSeconds;
        const double s = e.startSeconds + shift;
        e.startSeconds = s > 0 ? s : 0.0;
        e.endSeconds = e.startSeconds + dur;
        e.startTick = tickAtSeconds(*b, e.startSeconds);
        e.endTick = tickAtSeconds(*b, e.endSeconds);
        const double v = e.velocity * (1 + 0.1 * f * (2 * unitRandom(bb ^ 0x3C3C3C3Cull) - 1));
        e.velocity = uint8_t(v < 1 ? 1 : v > 127 ? 127 : std::lround(v));
    }
}

void resolveLegato(PerformanceBuild* b) {
    Array<PerfEvent>& ev = b->perf->events;
    for (uint32_t i = 0; i < ev.count; ++i) {
        PerfEvent& e = ev.data[i];
        if (!(e.articulations & kLegatoPending)) continue;
        e.articulations &= ~kLegatoPending;
        if ((e.articulations & kGeneratedEvent) || e.string == kNoString) continue;
        for (uint32_t j = i + 1; j < ev.count && ev.data[j].startSeconds < e.endSeconds + kLegatoReach; ++j) {
            PerfEvent& t = ev.data[j];
            if (t.track != e.track || t.string != e.string || (t.articulations & kGeneratedEvent) ||
                t.startSeconds <= e.startSeconds)
                continue;
            softenTarget(&t);
            t.articulations &= ~(kLegatoMarks | A::kPickDown | A::kPickUp | kGeneratedEvent);
            t.articulations |= t.pitch < e.pitch ? A::kPullOff : A::kHammerOn;
            break;
        }
    }
}

void drawSlides(PerformanceBuild* b) {
    Performance* p = b->perf;
    Array<PerfEvent>& ev = p->events;
    for (uint32_t i = 0; i < ev.count; ++i) {
        PerfEvent& e = ev.data[i];
        const uint32_t bits = e.articulations;
        if (!(bits & kSlideBits) || (bits & kGeneratedEvent)) continue;
        const TrackPlay* t = trackOf(p, e.track);
        const bool keys = t && t->kind == kTrackKeys;
        if ((e.string == kNoString && !keys) || (t && t->kind == kTrackDrums)) continue;
        const double dur = e.endSeconds - e.startSeconds;
        if (!(dur > 0)) continue;

        if ((bits & (A::kSlideIn | A::kSlideInAbove)) && !(bits & (kShiftSlideTarget | kLegatoSlideTarget | kGeneratedEvent))) {
            double l = 0.25 * dur < 0.12 ? 0.25 * dur : 0.12;
            if (l < 0.02) l = dur < 0.02 ? dur : 0.02;
            CurvePoint out[kEventPitchPoints];
            uint32_t n = 0;
            out[n++] = {0.0f, (bits & A::kSlideInAbove) ? 500.0f : -500.0f};
            out[n++] = {float(l), curveValueAt(e.pitchPoints, e.pitchPointCount, l, 0.0f)};
            for (uint32_t k = 0; k < e.pitchPointCount && n < kEventPitchPoints; ++k)
                if (e.pitchPoints[k].seconds > l) out[n++] = e.pitchPoints[k];
            for (uint32_t k = 0; k < n; ++k) e.pitchPoints[k] = out[k];
            e.pitchPointCount = n;
        }

        bool slidToNext = false;
        if (bits & (A::kSlideToNext | A::kShiftSlide)) {
            int32_t target = -1;
            for (uint32_t j = i + 1; j < ev.count && ev.data[j].startSeconds < e.endSeconds + kLegatoReach; ++j) {
                const PerfEvent& c = ev.data[j];
                if (c.track != e.track || c.string != e.string || (c.articulations & kGeneratedEvent) ||
                    c.startSeconds <= e.startSeconds)
                    continue;
                if (target < 0) {
                    target = int32_t(j);
                    if (!keys) break;
                    continue;
                }
                const PerfEvent& best = ev.data[uint32_t(target)];
                if (c.startSeconds != best.startSeconds) break;
                if (std::abs(int32_t(c.pitch) - e.pitch) < std::abs(int32_t(best.pitch) - e.pitch)) target = int32_t(j);
            }
            if (target >= 0) {
                slidToNext = true;
                PerfEvent& tg = ev.data[uint32_t(target)];
                const double g = (tg.startSeconds < e.endSeconds ? tg.startSeconds : e.endSeconds) - e.startSeconds;
                const double beat = lastBeatSeconds(*b, e);
                double gg = beat < 0.5 * g ? beat : 0.5 * g;
                if (gg < 0.02) gg = g < 0.02 ? g : 0.02;
                slideCurve(&e, g - gg, g, 100.0 * (int32_t(tg.pitch) - int32_t(e.pitch)), false);
                if (bits & A::kSlideToNext) {
                    softenTarget(&tg);
                    tg.articulations &= ~(kLegatoMarks | A::kPickDown | A::kPickUp);
                    tg.articulations |= kLegatoSlideTarget;
                }
                if (bits & A::kShiftSlide) tg.articulations |= kShiftSlideTarget;
            }
        }

        if (!slidToNext && (bits & (A::kSlideOut | A::kSlideOutUp))) {
            const double beat = lastBeatSeconds(*b, e);
            double gg = beat < 0.5 * dur ? beat : 0.5 * dur;
            if (gg < 0.02) gg = dur < 0.02 ? dur : 0.02;
            slideCurve(&e, dur - gg, dur, (bits & A::kSlideOutUp) ? 700.0 : -700.0, true);
        }
    }
}

void applyFretMuting(PerformanceBuild* b) {
    Performance* p = b->perf;
    Array<PerfEvent>& ev = p->events;
    for (uint32_t i = 0; i < ev.count; ++i) {
        PerfEvent& e = ev.data[i];
        const TrackPlay* t = trackOf(p, e.track);
        if (!t || t->instrumentClass != kClassStringModel || t->kind == kTrackDrums) continue;
        const double fm = t->source[SourceParam::kFretMute];
        if (!(fm > 0)) continue;
        for (uint32_t j = i + 1; j < ev.count && ev.data[j].startSeconds < e.endSeconds + 0.06; ++j) {
            const PerfEvent& c = ev.data[j];
            if (c.track != e.track || c.muted || c.startSeconds < e.startSeconds + 0.03) continue;
            if (c.articulations & (kLegatoMarks | kShiftSlideTarget | kLegatoSlideTarget)) continue;
            const double cut = c.startSeconds - 0.025 * (fm / 100 < 1 ? fm / 100 : 1);
            const double floor = e.startSeconds + (e.endSeconds - e.startSeconds) / 3;
            const double newEnd = cut > floor ? cut : floor;
            if (newEnd < e.endSeconds) {
                e.endSeconds = newEnd;
                e.endTick = tickAtSeconds(*b, newEnd);
            }
            break;
        }
    }
}

namespace {

struct FretChord {
    double start, end;
    int32_t first;  // event index
    int32_t low;    // event index, -1 none
    int32_t minFret;  // -1 none
    uint8_t lowOpen;
    bool legato;
};

bool fretNoiseTrack(const PerformanceBuild& b, const TrackPlay& t) {
    if (t.kind != kTrackStrings || !(t.source[SourceParam::kFretNoise] > 0)) return false;
    if (t.instrumentClass == kClassStringModel) return true;
    if (t.instrumentClass != kClassSampledInstrument) return false;
    const int32_t kit = roundSource(t.source[SourceParam::kKit]);
    for (uint32_t i = 0; i < 16; ++i)
        if (kit && b.options->instrumentKitIds[i] == kit && (b.options->kitBits >> i) & 1) return true;
    return false;
}

void testPair(PerformanceBuild* b, const FretChord& prev, const FretChord& c, const TrackPlay& t,
              Array<PerfEvent>* out) {
    const Array<PerfEvent>& ev = b->perf->events;
    if (prev.minFret < 0 || c.minFret < 0 || prev.low < 0 || c.legato) return;
    const int32_t shift = std::abs(c.minFret - prev.minFret);
    if (shift < 2 || c.start - prev.end > 0.25) return;
    const double reach = 0.006 * shift + 0.035;
    const double a = prev.start + 0.02, bb = c.start - (reach < 0.11 ? reach : 0.11);
    const double ts = a > bb ? a : bb;
    if (c.start - ts < 0.02) return;
    const PerfEvent& low = ev.data[uint32_t(prev.low)];
    const PerfEvent& first = ev.data[uint32_t(c.first)];
    PerfEvent e = low;
    e.startSeconds = ts;
    e.startTick = tickAtSeconds(*b, ts);
    e.endSeconds = c.start;
    e.endTick = first.startTick;
    e.note = first.note;
    e.source = first.source;
    e.pass = first.pass;
    e.part = kPartFretNoise;
    e.copy = 0;
    e.articulations = kGeneratedEvent;
    e.string = uint8_t(low.string | 0x80);
    e.fret = uint8_t(shift < 24 ? shift : 24);
    e.pitchPointCount = 0;
    e.levelPointCount = 0;
    const uint64_t x = (uint64_t(uint32_t(first.source)) << 32) ^ first.note ^ (uint64_t(first.pass) << 48);
    const double fn = t.source[SourceParam::kFretNoise] / 100.0;
    const double v = 127.0 * (low.velocity * 0.5 / 127.0 + 0.5) * (shift > 4 ? 1.0 : shift / 5.0) *
                     (0.6 + 0.4 * unitRandom(x)) * (fn < 1 ? fn : 1);
    const long r = std::lround(v);
    e.velocity = uint8_t(r < 1 ? 1 : r > 127 ? 127 : r);
    out->push(e);
}

}  // namespace

void addFretNoise(PerformanceBuild* b) {
    Performance* p = b->perf;
    const uint32_t tracks = p->tracks.count < kMaxEventTracks ? p->tracks.count : kMaxEventTracks;
    bool any = false;
    for (uint32_t n = 0; n < tracks; ++n) any = any || fretNoiseTrack(*b, p->tracks[n]);
    if (!any) return;
    Array<FretChord> current, previous;
    Array<uint8_t> has;  // bit 0 current open, bit 1 previous exists
    current.init(p->allocator);
    previous.init(p->allocator);
    has.init(p->allocator);
    current.pushZeroed(tracks);
    previous.pushZeroed(tracks);
    has.pushZeroed(tracks);
    Array<PerfEvent> noise;
    noise.init(p->allocator);
    auto close = [&](uint32_t n) {
        if (has[n] & 2) testPair(b, previous[n], current[n], p->tracks[n], &noise);
        previous[n] = current[n];
        has[n] = 2;
    };
    const Array<PerfEvent>& ev = p->events;
    for (uint32_t i = 0; i < ev.count; ++i) {
        const PerfEvent& e = ev.data[i];
        const uint32_t n = e.track;
        if (n >= tracks || !fretNoiseTrack(*b, p->tracks[n])) continue;
        const StringLayout& layout = p->layouts[n];
        if (e.part != kPartNote || e.muted || e.string >= layout.count) continue;
        FretChord& c = current[n];
        if (!(has[n] & 1) || !(e.startSeconds < c.start + 0.03)) {
            if (has[n] & 1) close(n);
            c = FretChord{e.startSeconds, e.endSeconds, int32_t(i), -1, -1, 0xFF, false};
            c.legato = (e.articulations & (kLegatoMarks | kShiftSlideTarget | kLegatoSlideTarget)) != 0;
            has[n] |= 1;
        } else if (e.endSeconds > c.end) {
            c.end = e.endSeconds;
        }
        if (e.fret >= 1) {
            if (c.minFret < 0 || e.fret < c.minFret) c.minFret = e.fret;
            const uint8_t open = layout.openPitch[e.string];
            if (open < 53 && (c.low < 0 || open < c.lowOpen)) {
                c.low = int32_t(i);
                c.lowOpen = open;
            }
        }
    }
    for (uint32_t n = 0; n < tracks; ++n)
        if (has[n] & 1) close(n);
    for (const PerfEvent& e : noise)
        if (!appendEvent(b, e)) break;
    noise.free();
    has.free();
    previous.free();
    current.free();
    sortEvents(p);
}

}  // namespace kv

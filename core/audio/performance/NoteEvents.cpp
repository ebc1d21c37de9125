// Notes of every clip placement become timed events: articulations, graces,
// slurs, strums, rasgueado, tremolo, trills, curves and clip mods.

#include <cmath>

#include "core/audio/performance/PerformanceBuild.h"
#include "core/model/Document.h"
#include "core/model/NoteEffects.h"

namespace kv {

namespace {

using A = ArticulationBit;

constexpr uint32_t kLegatoMarks = A::kHammerOn | A::kPullOff;
constexpr uint32_t kLaterCopyClears = A::kHammerOn | A::kPullOff | A::kSlideIn | A::kSlideInAbove;
constexpr uint32_t kEarlierCopyClears =
    A::kSlideOut | A::kSlideToNext | A::kShiftSlide | A::kSlideOutUp | kLegatoPending;
constexpr int64_t kLetRingTicks = 7680;
constexpr int64_t kDrumHitTicks = 240;

uint8_t clampVelocity(int64_t v) { return uint8_t(v < 1 ? 1 : v > 127 ? 127 : v); }

// Moves a curve so that `offset` seconds become its start.
uint32_t rebaseCurve(CurvePoint* points, uint32_t count, double offset, uint32_t max) {
    if (count == 0 || offset <= 0) return count;
    CurvePoint out[kEventPitchPoints];
    uint32_t n = 0;
    out[n++] = {0.0f, curveValueAt(points, count, offset, 0.0f)};
    for (uint32_t i = 0; i < count && n < max; ++i)
        if (points[i].seconds > offset) out[n++] = {float(points[i].seconds - offset), points[i].value};
    for (uint32_t i = 0; i < n; ++i) points[i] = out[i];
    return n;
}

struct NoteWork {
    const EntitySnapshot* s;  // nothing else is read from the store
    uint32_t mask;
    int64_t passStart, passEnd, noteStart;
    bool drums, strings, keys, emulate;
};

void setSeconds(const PerformanceBuild& b, PerfEvent* e) {
    e->startSeconds = secondsAtTick(b, e->startTick);
    e->endSeconds = secondsAtTick(b, e->endTick);
}

// The copy made from a base event that starts `from` ticks later.
void rebaseCopy(const PerformanceBuild& b, PerfEvent* c, const PerfEvent& base) {
    setSeconds(b, c);
    const double offset = c->startSeconds - base.startSeconds;
    c->pitchPointCount = rebaseCurve(c->pitchPoints, c->pitchPointCount, offset, kEventPitchPoints);
    c->levelPointCount = rebaseCurve(c->levelPoints, c->levelPointCount, offset, kEventLevelPoints);
}

void makeRasgueado(PerformanceBuild* b, const PerfEvent& base, uint32_t pattern, uint32_t rank, uint32_t count,
                   bool* madeAny) {
    uint16_t slots[8];
    uint8_t down[8];
    uint32_t denominator = 0;
    const uint32_t strokes = rasgueadoStrokes(pattern, slots, down, 8, &denominator);
    const int64_t dur = base.endTick - base.startTick;
    if (strokes == 0 || denominator == 0 || dur < int64_t(4 * strokes)) return;
    *madeAny = true;
    for (uint32_t s = 0; s < strokes; ++s) {
        const int64_t sStart = base.startTick + int64_t(slots[s]) * dur / denominator;
        const int64_t sEnd = s + 1 < strokes ? base.startTick + int64_t(slots[s + 1]) * dur / denominator : base.endTick;
        int64_t stagger = 0;
        if (count >= 2) {
            const int64_t a = (sEnd - sStart) / int64_t(2 * count);
            const int64_t c = 120 / int64_t(count - 1 > 1 ? count - 1 : 1);
            stagger = a < c ? a : c;
        }
        const int64_t delay = down[s] ? stagger * rank : stagger * int64_t(count - rank - 1);
        PerfEvent c = base;
        c.startTick = sStart + delay < sEnd - 1 ? sStart + delay : sEnd - 1;
        c.endTick = sEnd;
        c.copy = int16_t(s);
        rebaseCopy(*b, &c, base);
        c.articulations &= ~(A::kPickDown | A::kPickUp);
        if (s > 0) c.articulations &= ~kLaterCopyClears;
        if (s + 1 < strokes) c.articulations &= ~kEarlierCopyClears;
        if (down[s]) {
            c.articulations |= A::kPickDown;
        } else {
            c.articulations |= A::kPickUp;
            c.velocity = clampVelocity(int64_t(c.velocity) * 29493 / 32768);
        }
        if (!appendEvent(b, c)) return;
    }
}

// Tremolo picking or a trill: answers false when the note stays one event.
bool makeStrokeCopies(PerformanceBuild* b, const PerfEvent& base, const Ornament& o, int64_t fullEnd, bool drums,
                      bool keys) {
    const uint32_t value = o.trill ? o.trill : o.tremolo;
    if (value == 0 || value > 3840) return false;
    const int64_t step = 3840 / int64_t(value);
    const int64_t end = drums ? fullEnd : base.endTick;
    const int64_t span = end - base.startTick;
    if (step >= span) return false;
    int64_t copies = (span + step - 1) / step;
    if (copies > kMaxStrokeCopies) copies = kMaxStrokeCopies;
    for (int64_t j = 0; j < copies; ++j) {
        PerfEvent c = base;
        c.startTick = base.startTick + j * step;
        c.endTick = drums ? c.startTick + kDrumHitTicks : (c.startTick + step < end ? c.startTick + step : end);
        c.copy = int16_t(j);
        rebaseCopy(*b, &c, base);
        if (j > 0) c.articulations &= ~kLaterCopyClears;
        if (j + 1 < copies) c.articulations &= ~kEarlierCopyClears;
        const bool odd = (j & 1) != 0;
        if (o.trill) {
            int32_t p = int32_t(base.pitch) + (odd ? o.trillStep : 0);
            c.pitch = uint8_t(p < 0 ? 0 : p > 127 ? 127 : p);
            if (!keys && j > 0) {
                c.articulations &= ~kLegatoMarks;
                const bool hammer = odd ? o.trillStep >= 1 : o.trillStep < 0;
                c.articulations |= hammer ? A::kHammerOn : A::kPullOff;
            }
        } else if (odd) {
            c.velocity = clampVelocity(int64_t(c.velocity) * 29493 / 32768);
        }
        if (!appendEvent(b, c)) return true;
    }
    return true;
}

void pitchCurve(const PerformanceBuild& b, PerfEvent* e, const NoteWork& w) {
    const EntitySnapshot& s = *w.s;
    const bool bend = (w.mask & ComponentBit::kBend) != 0;
    const bool mods = (w.mask & ComponentBit::kMods) != 0;
    if (!bend && !mods && s.noteCore.detune == 0) return;
    uint16_t positions[kPitchCurvePoints];
    float values[kPitchCurvePoints];
    const uint32_t n = notePitchCurve(bend ? &s.bend : nullptr, mods ? &s.mods : nullptr, s.noteCore.detune,
                                      positions, values);
    const int64_t length = s.noteCore.length;
    for (uint32_t i = 0; i < n && i < kEventPitchPoints; ++i) {
        const double at = secondsAtTick(b, w.noteStart + length * positions[i] / 1000) - e->startSeconds;
        e->pitchPoints[i] = {float(at > 0 ? at : 0), values[i]};
    }
    e->pitchPointCount = n < kEventPitchPoints ? n : kEventPitchPoints;
}

void levelCurve(const PerformanceBuild& b, PerfEvent* e, const NoteWork& w) {
    if (!(w.mask & ComponentBit::kMods)) return;
    const Mods& m = w.s->mods;
    const ModCurve* last = nullptr;
    for (uint32_t c = 0; c < m.count && c < 3; ++c)
        if (m.curves[c].target == ModTarget::kLevel) last = &m.curves[c];
    if (!last) return;
    const int64_t length = w.s->noteCore.length;
    uint32_t n = 0;
    for (uint32_t i = 0; i < last->pointCount && i < 6 && n < kEventLevelPoints; ++i) {
        const double at =
            secondsAtTick(b, w.noteStart + length * last->points[i].position / 1000) - e->startSeconds;
        e->levelPoints[n++] = {float(at > 0 ? at : 0), float(last->points[i].value / 100.0)};
    }
    e->levelPointCount = n;
}

// Controller and pressure curves of a note go to the automation pass.
void controllerPoints(PerformanceBuild* b, const NoteWork& w, uint32_t track) {
    if (!(w.mask & ComponentBit::kMods)) return;
    const Mods& m = w.s->mods;
    const int64_t length = w.s->noteCore.length;
    for (uint32_t c = 0; c < m.count && c < 3; ++c) {
        const ModCurve& curve = m.curves[c];
        if (curve.target != ModTarget::kCc && curve.target != ModTarget::kPressure) continue;
        for (uint32_t i = 0; i < curve.pointCount && i < 6; ++i) {
            const int64_t tick = w.noteStart + length * curve.points[i].position / 1000;
            if (tick >= w.passEnd) break;
            AutomationRecord r{};
            r.track = uint8_t(track);
            r.target = curve.target == ModTarget::kCc ? 0 : 2;
            r.number = curve.target == ModTarget::kCc ? curve.number : 0;
            r.seconds = secondsAtTick(*b, tick);
            r.value = curve.points[i].value;
            r.sequence = b->automation.count;
            r.fromNote = 1;
            if (b->automation.count >= kMaxAutomationRecords) {
                b->perf->truncated = 1;
                return;
            }
            b->automation.push(r);
        }
    }
}

uint8_t laneElement(const Track& t, uint32_t lane) { return lane < 16 ? t.laneElement[lane] : 0; }

bool laneSilent(const TrackPlay& t, uint32_t lane, bool soloLane) {
    if (lane >= 16) return false;
    if (t.lanes[lane].flags & 1) return true;
    return soloLane && !(t.lanes[lane].flags & 2);
}

void applyClipMods(PerformanceBuild* b, const ClipMods& mods, int64_t clipLen, int64_t passStart, uint32_t from) {
    Performance* p = b->perf;
    const double s0 = secondsAtTick(*b, passStart), s1 = secondsAtTick(*b, passStart + clipLen);
    const double fadeInEnd = secondsAtTick(*b, passStart + mods.fadeIn);
    const double fadeOutStart = secondsAtTick(*b, passStart + clipLen - mods.fadeOut);
    const double gain = mods.gain ? std::pow(10.0, mods.gain / 200.0) : 1.0;
    auto factor = [&](double t) {
        double f = gain;
        if (mods.fadeIn >= 1 && t < fadeInEnd) f *= t <= s0 ? 0.0 : (t - s0) / (fadeInEnd - s0);
        if (mods.fadeOut >= 1 && t > fadeOutStart) f *= t >= s1 ? 0.0 : (s1 - t) / (s1 - fadeOutStart);
        return f;
    };
    for (uint32_t i = from; i < p->events.count; ++i) {
        PerfEvent& e = p->events[i];
        if (!isDrumTrack(p, e.track)) {
            const int32_t pitch = int32_t(e.pitch) + mods.transpose;
            e.pitch = uint8_t(pitch < 0 ? 0 : pitch > 127 ? 127 : pitch);
        }
        e.velocity = uint8_t(ClipMods::velocityAt(mods, clipLen, double(e.startTick - passStart), e.velocity));
        if (e.instrumentClass == kClassSoundFont || e.instrumentClass == kClassSoundFontDrums) {
            double f = factor(e.startSeconds);
            if (f > 1.5) f = 1.5;
            e.velocity = clampVelocity(int64_t(std::lround(std::sqrt(f) * e.velocity)));
        } else if (mods.gain || mods.fadeIn || mods.fadeOut) {
            const double dur = e.endSeconds - e.startSeconds;
            double times[kEventLevelPoints + 3];
            uint32_t n = 0;
            auto add = [&](double t) {
                if (!(t >= 0 && t <= dur)) return;
                uint32_t at = 0;
                while (at < n && times[at] < t) ++at;
                if (at < n && times[at] == t) return;
                for (uint32_t k = n; k > at; --k) times[k] = times[k - 1];
                times[at] = t;
                ++n;
            };
            add(0.0);
            for (uint32_t k = 0; k < e.levelPointCount; ++k) add(e.levelPoints[k].seconds);
            if (mods.fadeIn) add(fadeInEnd - e.startSeconds);
            if (mods.fadeOut) add(fadeOutStart - e.startSeconds);
            // A note that ends inside a fade needs its end point too, or it
            // would hold the fade's level at its start to the end.
            if ((mods.fadeIn && fadeInEnd - e.startSeconds > dur) || (mods.fadeOut && e.endSeconds > fadeOutStart))
                add(dur);
            if (n > kEventLevelPoints) n = kEventLevelPoints;
            CurvePoint out[kEventLevelPoints];
            for (uint32_t k = 0; k < n; ++k) {
                const float level = curveValueAt(e.levelPoints, e.levelPointCount, times[k], 1.0f);
                out[k] = {float(times[k]), float(level * factor(e.startSeconds + times[k]))};
            }
            for (uint32_t k = 0; k < n; ++k) e.levelPoints[k] = out[k];
            e.levelPointCount = n;
        }
    }
}

}  // namespace

void applyArticulations(PerfEvent* e, uint32_t bits, uint8_t fret, uint8_t pitch, uint8_t velocity,
                        int64_t limitTick, bool emulate) {
    const int64_t start = e->startTick;
    int64_t end = e->endTick;
    if (bits & A::kStaccato) {
        const int64_t half = (end - start) / 2;
        end = start + (half > 1 ? half : 1);
    }
    if (emulate) {
        int64_t v = velocity;
        if (bits & A::kGhost) v = v * 9 * 3277 / 65536;
        if (bits & A::kAccent) v = v + v / 4;
        if (bits & A::kMarcato) v = v * 11 / 8;
        if (bits & kLegatoMarks) v = v * 3 / 4;
        if (bits & A::kDeadNote) {
            v = 3 * v / 5;
            if (end > start + 60) end = start + 60;
        }
        if (bits & A::kPalmMute) {
            v = 17 * v / 20;
            if (end > start + 320) end = start + 320;
        }
        if (bits & A::kLetRing) end = end + kLetRingTicks < limitTick ? end + kLetRingTicks : limitTick;
        if (bits) e->velocity = clampVelocity(v);
    } else if (bits & A::kLetRing) {
        end = end + kLetRingTicks < limitTick ? end + kLetRingTicks : limitTick;
    }
    e->endTick = end;
    int32_t sounding = -1;
    if (bits & A::kHarmonic) {
        if (fret < 25) {
            const int32_t h = int32_t(naturalHarmonicOffset(fret));
            if (h) sounding = int32_t(pitch) - fret + h;
        }
    } else if (bits & (A::kArtificialHarmonic | A::kTappedHarmonic)) {
        const uint32_t hf = (bits & A::kHarmonicFretMask) >> A::kHarmonicFretShift;
        int32_t h = int32_t(naturalHarmonicOffset(hf ? hf : 12));
        if (h == 0) h = 12;
        sounding = int32_t(pitch) + h;
    } else if (bits & A::kPinchHarmonic) {
        sounding = int32_t(pitch) + 19;
    }
    if (sounding >= 0) e->pitch = uint8_t(sounding > 127 ? 127 : sounding);
}

void makeNoteEvents(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    Performance* p = b->perf;
    Array<SlurLegato> slurs;
    slurs.init(p->allocator);
    EntitySnapshot snap;
    for (const Placement& pl : doc.placements) {
        if (p->truncated) break;
        if (pl.flags & kPlacementMuted) continue;
        const Voice* voice = doc.voiceById(pl.voice);
        const StoredClip* clip = doc.clipById(pl.clip);
        if (!voice || !clip) continue;
        uint32_t trackCount = 0;
        const int32_t n = doc.find(kRecordTrack, voice->trackId, &trackCount);
        if (n < 0 || uint32_t(n) >= kMaxEventTracks || uint32_t(n) >= p->tracks.count) continue;
        const TrackPlay& T = p->tracks[uint32_t(n)];
        if (T.silenced && !b->keyed[uint32_t(n)]) continue;
        const Track& track = doc.tracks[uint32_t(n)];
        NoteWork w{};
        w.s = &snap;
        w.drums = T.kind == kTrackDrums;
        w.strings = T.kind == kTrackStrings;
        w.keys = T.kind == kTrackKeys;
        w.emulate = (T.instrumentClass == kClassSoundFont || T.instrumentClass == kClassSampledInstrument) && !w.drums;
        bool soloLane = false;
        if (w.drums)
            for (const LaneMix& l : T.lanes) soloLane = soloLane || (l.flags & 2);
        const int64_t len = doc.placementLength(pl);
        const int64_t clipLen = clip->length;
        if (len < 1 || clipLen < 1) continue;
        int64_t passes = (len + clipLen - 1) / clipLen;
        if (passes > kMaxPassesPerPlacement) passes = kMaxPassesPerPlacement;
        const bool slurred = doc.slurs.count > 0 && doc.slurLegato(clip->id, &slurs) && slurs.count == clip->notes.count;

        for (int64_t k = 0; k < passes && !p->truncated; ++k) {
            const int64_t passStart = pl.start + k * clipLen;
            const int64_t passLen = len - k * clipLen < clipLen ? len - k * clipLen : clipLen;
            const int64_t passEnd = passStart + passLen;
            const uint32_t mark = p->events.count;
            w.passStart = passStart;
            w.passEnd = passEnd;
            for (uint32_t i = 0; i < clip->notes.count && !p->truncated; ++i) {
                if (++b->noteVisits > uint64_t(b->maxEvents) * kNoteVisitsPerEvent) {
                    p->truncated = 1;
                    break;
                }
                const uint64_t id = clip->notes[i];
                if (!doc.entities.isAlive(id)) continue;
                w.mask = doc.entities.mask(id);
                if (!(w.mask & ComponentBit::kNoteCore)) continue;
                doc.entities.get(id, &snap);
                const NoteCore& nc = snap.noteCore;
                if (nc.start >= passLen) break;
                const bool hasString = (w.mask & ComponentBit::kStringFret) != 0;
                const uint32_t lane = hasString ? snap.stringFret.string : 0xFF;
                if (w.drums && hasString && laneSilent(T, lane, soloLane)) continue;
                w.noteStart = passStart + nc.start;
                int64_t start = w.noteStart;
                int64_t end = start + nc.length < passEnd ? start + nc.length : passEnd;

                uint32_t bits = (w.mask & ComponentBit::kArticulations) ? snap.articulations.bits : 0;
                if (bits & kLegatoMarks) {
                    bits &= ~kLegatoMarks;
                    if (w.strings) bits |= kLegatoPending;
                }
                const SlurLegato* slur = slurred ? &slurs[i] : nullptr;
                if (slur && slur->flags) {
                    if (!(bits & (kLegatoMarks | A::kTap)) && w.strings)
                        bits |= slur->direction == 1 ? A::kHammerOn : slur->direction == 2 ? A::kPullOff : 0;
                    if ((slur->flags & kLegatoToNext) && !(bits & A::kStaccato)) {
                        const int64_t to = slur->nextStart < passLen ? passStart + slur->nextStart : passEnd;
                        if (to > end) end = to;
                    }
                    if (slur->flags & kLegatoLast) end -= Document::slurReleaseGap(nc.length);
                }

                PerfEvent base{};
                base.note = id;
                base.source = int32_t(pl.id);
                base.pass = uint16_t(k);
                base.channel = T.channel;
                base.track = uint8_t(n);
                base.instrumentClass = T.instrumentClass;

                // Grace notes come first, each an event of its own.
                if (w.mask & ComponentBit::kGraces) {
                    const Graces& g = snap.graces;
                    int32_t prevPitch = -1;
                    bool prevLegato = false;
                    for (uint32_t gi = 0; gi < g.count && gi < 8; ++gi) {
                        const GraceNote& gn = g.notes[gi];
                        const int32_t gp = doc.gracePitch(clip->id, gn);
                        if (gp < 0) continue;
                        if (w.drums && laneSilent(T, gn.string, soloLane)) continue;
                        const int64_t gStart = start + gn.offset > 0 ? start + gn.offset : 0;
                        const int64_t glen = w.drums && gn.length < kDrumHitTicks ? kDrumHitTicks : gn.length;
                        const int64_t gEnd = gStart + glen < passEnd ? gStart + glen : passEnd;
                        if (gStart >= gEnd) continue;
                        uint32_t gBits = 0;
                        if (prevLegato && prevPitch >= 0) gBits += gp < prevPitch ? 2 : 1;
                        if (gn.flags & GraceFlag::kSlide) gBits += 16;
                        if (gn.flags & GraceFlag::kDead) gBits += 128;
                        PerfEvent ge = base;
                        ge.startTick = gStart;
                        ge.endTick = gEnd;
                        applyArticulations(&ge, gBits, gn.fret, uint8_t(gp), gn.velocity, passEnd, w.emulate && !w.drums);
                        ge.part = uint8_t(gi + 1);
                        if (!ge.pitch) ge.pitch = uint8_t(gp);
                        if (!ge.velocity) ge.velocity = gn.velocity ? gn.velocity : 1;
                        ge.string = w.keys ? kNoString : gn.string;
                        ge.fret = gn.fret;
                        ge.kitElement = w.drums ? laneElement(track, gn.string) : 0;
                        ge.articulations = gBits;
                        setSeconds(*b, &ge);
                        if (!appendEvent(b, ge)) break;
                        prevPitch = gp;
                        prevLegato = (gn.flags & GraceFlag::kLegato) && !(gn.flags & GraceFlag::kSlide);
                    }
                    const int64_t reach = start + int64_t(g.extent());
                    start = reach < end - 1 ? reach : end - 1;
                    if (prevLegato && prevPitch >= 0) bits |= nc.pitch < prevPitch ? A::kPullOff : A::kHammerOn;
                }

                const bool hasOrnament = (w.mask & ComponentBit::kOrnament) != 0;
                if (hasOrnament && snap.ornament.strum >= 1 && snap.ornament.strum <= 4) {
                    const int64_t s = start + doc.strumOffset(clip->id, i);
                    start = s < end - 1 ? s : end - 1;
                }

                PerfEvent e = base;
                e.startTick = start;
                e.endTick = end;
                const uint8_t fret = hasString && snap.stringFret.fret > 0 ? uint8_t(snap.stringFret.fret) : 0;
                applyArticulations(&e, bits, fret, nc.pitch, nc.velocity, passEnd, w.emulate);
                if (!e.pitch) e.pitch = nc.pitch;
                if (!e.velocity) e.velocity = clampVelocity(nc.velocity);
                if (slur && (slur->flags & kLegatoInside) && w.emulate && !w.drums && !(bits & kLegatoMarks))
                    e.velocity = uint8_t(e.velocity * 7 / 8 + (e.velocity < 2 ? 1 : 0));
                const bool technique = (w.mask & ComponentBit::kTechniqueChoice) != 0;
                if (w.strings && !technique &&
                    !(bits & (kLegatoMarks | A::kTap | A::kPickDown | A::kPickUp)) && w.noteStart % 240 == 0 &&
                    ((w.noteStart / 240) & 1))
                    bits |= A::kPickUp;
                e.articulations = bits;
                e.fret = fret;
                e.technique = w.strings && technique ? snap.techniqueChoice.technique : 0;
                const int64_t fullEnd = e.endTick;
                if (w.drums) {
                    const int64_t v = nc.velocity;
                    const int64_t a = (bits & A::kAccent) ? v / 4 : 0;
                    int64_t wv = (bits & A::kMarcato) ? (v + a) * 11 / 8 : v + a;
                    if (bits & A::kGhost) wv = wv * 26215 / 65536;
                    e.velocity = clampVelocity(wv);
                    e.endTick = start + kDrumHitTicks < passEnd ? start + kDrumHitTicks : passEnd;
                    e.string = hasString ? uint8_t(lane) : kNoString;
                    e.kitElement = laneElement(track, lane);
                } else {
                    e.string = hasString && !w.keys ? snap.stringFret.string : kNoString;
                }
                setSeconds(*b, &e);
                pitchCurve(*b, &e, w);
                levelCurve(*b, &e, w);
                controllerPoints(b, w, uint32_t(n));

                bool split = false;
                if (hasOrnament && snap.ornament.rasgueado) {
                    uint32_t rank = 0, count = 1;
                    doc.rasgueadoRank(clip->id, i, &rank, &count);
                    makeRasgueado(b, e, snap.ornament.rasgueado, rank, count, &split);
                } else if (hasOrnament && (snap.ornament.tremolo || snap.ornament.trill)) {
                    split = makeStrokeCopies(b, e, snap.ornament, fullEnd, w.drums, w.keys);
                }
                if (!split) appendEvent(b, e);
            }
            if (!ClipMods::isEmpty(clip->mods)) applyClipMods(b, clip->mods, clipLen, passStart, mark);
        }
    }
    slurs.free();
}

}  // namespace kv

#include <algorithm>
#include <cstring>

#include "core/io/gp/Gp5Bytes.h"
#include "core/io/gp/Gp5Write.h"
#include "core/io/gp/Gp5Writer.h"
#include "core/model/Document.h"
#include "core/model/NoteEffects.h"

// One voice of one measure of a .gp5 file: the notated beats of the voice
// with their chord diagrams, texts, strokes, tempo changes, notes and note
// effects. Ties come from the notation: a note cut over several beats is
// written once and then continued (note type 2); its effects go where the
// reader looks for them, those of the attack on the first piece, those of
// the release (legato, slides out) on the last.

namespace kv {

namespace {

using AB = ArticulationBit;

constexpr uint32_t kSlots = kGp5Strings;
constexpr uint8_t kRestStatus = 2;
constexpr uint32_t kChordNameField = 22;
constexpr uint32_t kChordBarreBytes = 24;
constexpr uint8_t kFingeringNotGiven = 0xFE;
constexpr uint32_t kMixTableUnchanged = 23;
constexpr uint32_t kHarmonics = AB::kHarmonic | AB::kPinchHarmonic | AB::kArtificialHarmonic | AB::kTappedHarmonic |
                                AB::kSemiHarmonic;
constexpr uint32_t kSlidesAtStart = AB::kSlideIn | AB::kSlideOut | AB::kSlideOutUp | AB::kSlideInAbove;
constexpr uint32_t kSlidesAtEnd = AB::kSlideToNext | AB::kShiftSlide;

// Stroke lengths the reader gives speeds 1, 3, 4, 5 and 6 (2 reads as 1).
struct Stroke {
    uint8_t speed;
    int32_t ticks;
};
constexpr Stroke kStrokes[] = {{1, 30}, {3, 60}, {4, 120}, {5, 240}, {6, 480}};

struct Slot {
    int32_t note;  // -1 empty
    uint8_t tied;
    uint8_t last;
};

uint8_t tremoloOf(const ExportNote& n) { return uint8_t(n.ornament); }
uint8_t trillOf(const ExportNote& n) { return uint8_t(n.ornament >> 8); }
int8_t trillStepOf(const ExportNote& n) { return int8_t(n.ornament >> 16); }
uint8_t strumOf(const ExportNote& n) { return uint8_t(n.ornament >> 24); }
int32_t strumSpanOf(const ExportNote& n) { return int32_t(uint16_t(n.ornament >> 32)); }
uint16_t rasgueadoOf(const ExportNote& n) { return uint16_t(n.ornament >> 48); }

uint8_t dynamicOf(uint32_t velocity) { return uint8_t(std::clamp<uint32_t>((velocity + 1 + 8) / 16, 1, 8)); }

uint8_t strokeSpeed(int32_t span) {
    uint8_t best = kStrokes[0].speed;
    int32_t bestDistance = INT32_MAX;
    for (const Stroke& s : kStrokes) {
        const int32_t distance = std::abs(span - s.ticks);
        if (distance < bestDistance) {
            best = s.speed;
            bestDistance = distance;
        }
    }
    return best;
}

// What the fresh notes of a beat say for the whole beat.
struct BeatLook {
    const char* text;
    uint8_t rasgueado;
    uint8_t technique;
    uint8_t strum;
    int32_t strumSpan;
    uint8_t pick;  // 1 up, 2 down
    const ExportChord* chord;
    int32_t tempo;  // 0: none
};

// The tempo of the last steppedTempo point in [from, to) past tick 0, as a
// whole bpm; 0 for none.
int32_t tempoIn(const TempoMap& map, int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 1);
    const TempoPoint* first = map.points.begin();
    const TempoPoint* last = map.points.end();
    const TempoPoint* p = std::lower_bound(first, last, to, [](const TempoPoint& a, int64_t t) { return a.tick < t; });
    if (p == first || (p - 1)->tick < from) return 0;
    return gpRound((p - 1)->bpm);
}

// The ticks whose tempo changes the beat carries: those nearer its start
// than any other beat's. A change the notation moved off its tick (a split
// tick snapped to the grid) is thus written on the beat it moved to, not lost.
void tempoReach(const RhythmResult& notation, uint32_t beat, int64_t* from, int64_t* to) {
    const NotatedBeat& b = notation.beats[beat];
    *from = beat > 0 ? b.start - (b.start - notation.beats[beat - 1].start) / 2 : INT64_MIN;
    *to = beat + 1 < notation.beats.count ? b.start + (notation.beats[beat + 1].start - b.start + 1) / 2 : INT64_MAX;
}

const ExportChord* chordIn(const Array<ExportChord>& chords, int64_t start, int64_t length) {
    const ExportChord* first = chords.begin();
    const ExportChord* last = chords.end();
    const ExportChord* c =
        std::lower_bound(first, last, start, [](const ExportChord& a, int64_t t) { return a.tick < t; });
    return c != last && c->tick < start + length ? c : nullptr;
}

BeatLook lookUp(const ExportContext& ctx, const VoiceExport& v, uint32_t index, bool drums, bool firstVoice) {
    const NotatedBeat& beat = v.notation.beats[index];
    BeatLook look{};
    for (uint32_t i = 0; i < beat.segmentCount; ++i) {
        const uint64_t segment = v.notation.segments[beat.firstSegment + i];
        if (segmentTied(segment)) continue;
        const ExportNote& n = v.notes[segmentTag(segment)];
        if (!look.text && n.text && n.text[0]) look.text = n.text;
        if (!drums) {
            if (rasgueadoOf(n)) look.rasgueado = 1;
            if (!look.technique) look.technique = n.technique;
            if (!look.strum && strumOf(n)) {
                look.strum = strumOf(n);
                look.strumSpan = strumSpanOf(n);
            }
        }
        if (!look.pick) {
            if (n.articulations & AB::kPickUp)
                look.pick = 1;
            else if (n.articulations & AB::kPickDown)
                look.pick = 2;
        }
    }
    look.chord = chordIn(v.chords, beat.start, beat.length);
    if (firstVoice) {
        int64_t from, to;
        tempoReach(v.notation, index, &from, &to);
        look.tempo = tempoIn(ctx.steppedTempo, from, to);
    }
    return look;
}

void writeChord(Array<uint8_t>* out, const Chord& chord, const Track& track) {
    gpPutByte(out, 1);  // new form
    gpPutByte(out, 1);  // sharps
    gpPutRepeated(out, 0, 3);
    gpPutRepeated(out, 0, 3);  // root, type, extension
    gpPutInt(out, -1);         // bass
    gpPutInt(out, 0);          // tonality
    gpPutByte(out, 0);         // added note
    writeGpFixedField(out, chord.name, kChordNameField);
    gpPutRepeated(out, 0, 3);  // fifth, ninth, eleventh
    const bool diagram = chord.hasFrets != 0;
    gpPutInt(out, diagram ? chord.fret : 0);
    for (uint32_t s = 0; s < kSlots; ++s) {
        const bool played = diagram && track.kind != kTrackDrums && s < track.count;
        gpPutInt(out, played ? int8_t(chord.frets[s]) : -1);
    }
    gpPutRepeated(out, 0, kChordBarreBytes);
    gpPutRepeated(out, kFingeringNotGiven, kSlots);
    gpPutByte(out, 0);  // diagram not shown
}

void writeBeatEffects(Array<uint8_t>* out, const BeatLook& look) {
    gpPutByte(out, (look.technique ? 0x20 : 0) | (look.strum ? 0x40 : 0));
    gpPutByte(out, (look.rasgueado ? 0x01 : 0) | (look.pick ? 0x02 : 0));
    if (look.technique) gpPutByte(out, look.technique == 1 ? 2 : 3);
    if (look.strum) {
        const uint8_t speed = strokeSpeed(look.strumSpan);
        const bool up = look.strum == 2 || look.strum == 4;
        gpPutByte(out, up ? speed : 0);
        gpPutByte(out, up ? 0 : speed);
    }
    if (look.pick) gpPutByte(out, look.pick);
}

void writeTempoChange(Array<uint8_t>* out, int32_t tempo) {
    gpPutRepeated(out, 0xFF, kMixTableUnchanged);
    writeGpPrefixedText(out, "");  // tempo name
    gpPutInt(out, tempo);
    gpPutByte(out, 0);  // at once
    gpPutByte(out, 0);  // shown
    gpPutByte(out, 0);  // this track only
    gpPutByte(out, 0xFF);  // no wah
    writeGpPrefixedText(out, "");
    writeGpPrefixedText(out, "");
}

void writeBend(Array<uint8_t>* out, const Bend& bend) {
    int32_t height = 0;
    for (uint32_t i = 0; i < bend.count; ++i) {
        const int32_t value = bend.points[i].cents / 2;
        if (std::abs(value) > std::abs(height)) height = value;
    }
    gpPutByte(out, 1);
    gpPutInt(out, height);
    gpPutInt(out, bend.count);
    for (uint32_t i = 0; i < bend.count; ++i) {
        gpPutInt(out, gpRound(double(bend.points[i].position) * 60.0 / 1000.0));
        gpPutInt(out, bend.points[i].cents / 2);
        gpPutByte(out, 0);
    }
}

void writeGrace(Array<uint8_t>* out, const GraceNote& g) {
    gpPutByte(out, g.fret);
    gpPutByte(out, dynamicOf(g.velocity));
    gpPutByte(out, (g.flags & GraceFlag::kSlide) ? 1 : (g.flags & GraceFlag::kLegato) ? 3 : 0);
    gpPutByte(out, 1);  // duration
    gpPutByte(out, (g.offset >= 0 ? 0x02 : 0) | ((g.flags & GraceFlag::kDead) ? 0x01 : 0));
}

uint32_t harmonicFretOf(uint32_t articulations) {
    const uint32_t fret = (articulations & AB::kHarmonicFretMask) >> AB::kHarmonicFretShift;
    return fret ? fret : 12;
}

void writeHarmonic(Array<uint8_t>* out, const ExportNote& n) {
    const uint32_t a = n.articulations;
    if (a & AB::kHarmonic) {
        gpPutByte(out, 1);
    } else if (a & AB::kArtificialHarmonic) {
        uint32_t semitones = naturalHarmonicOffset(harmonicFretOf(a));
        if (!semitones) semitones = 12;
        gpPutByte(out, 2);
        gpPutByte(out, (n.pitch + semitones) % 12);
        gpPutByte(out, 0);
        gpPutByte(out, semitones < 24 ? 1 : 2);
    } else if (a & AB::kTappedHarmonic) {
        gpPutByte(out, 3);
        gpPutByte(out, std::min<int32_t>(n.fret + int32_t(harmonicFretOf(a)), 99));
    } else if (a & AB::kPinchHarmonic) {
        gpPutByte(out, 4);
    } else {
        gpPutByte(out, 5);
    }
}

void writeNote(Array<uint8_t>* out, const ExportNote& n, const Slot& slot, bool drums) {
    const bool fresh = !slot.tied;
    const bool last = slot.last != 0;
    const uint32_t a = n.articulations;
    uint8_t x1 = 0, x2 = 0;
    if (!drums) {
        if (fresh && n.hasBend) x1 |= 0x01;
        if (n.legatoStart && last) x1 |= 0x02;
        if (a & AB::kLetRing) x1 |= 0x08;
        if (fresh && n.hasStringGrace) x1 |= 0x10;
        if (fresh && (a & AB::kStaccato)) x2 |= 0x01;
        if (a & AB::kPalmMute) x2 |= 0x02;
        if (fresh && tremoloOf(n)) x2 |= 0x04;
        if ((fresh && (a & kSlidesAtStart)) || (last && (a & kSlidesAtEnd))) x2 |= 0x08;
        if (fresh && (a & kHarmonics)) x2 |= 0x10;
        if (fresh && trillOf(n)) x2 |= 0x20;
        if (fresh && (a & AB::kVibrato)) x2 |= 0x40;
    }
    const uint8_t finger = uint8_t(n.fingering);
    const uint8_t pluck = uint8_t(n.fingering >> 8);
    const bool fingering = fresh && !drums && (finger || pluck);
    uint8_t flags = 0x30;
    if (fresh && (a & AB::kGhost)) flags |= 0x04;
    if (fresh && (a & AB::kAccent)) flags |= 0x40;
    if (fresh && (a & AB::kMarcato)) flags |= 0x02;
    if (x1 || x2) flags |= 0x08;
    if (fingering) flags |= 0x80;
    gpPutByte(out, flags);
    gpPutByte(out, slot.tied ? 2 : (a & AB::kDeadNote) ? 3 : 1);
    gpPutByte(out, dynamicOf(n.velocity));
    gpPutByte(out, uint8_t(n.fret));
    if (fingering) {
        gpPutByte(out, finger == 0 ? 0xFF : finger == 5 ? 0 : finger);
        gpPutByte(out, uint8_t(pluck - 1));
    }
    gpPutByte(out, 0);
    if (!(x1 || x2)) return;
    gpPutByte(out, x1);
    gpPutByte(out, x2);
    if (x1 & 0x01) writeBend(out, n.bend);
    if (x1 & 0x10) writeGrace(out, n.stringGrace);
    if (x2 & 0x04) {
        const uint8_t t = tremoloOf(n);
        gpPutByte(out, t <= 8 ? 1 : t <= 16 ? 2 : 3);
    }
    if (x2 & 0x08) {
        uint8_t bits = 0;
        if (last && (a & AB::kSlideToNext))
            bits |= 0x02;
        else if (last && (a & AB::kShiftSlide))
            bits |= 0x01;
        if (fresh) {
            if (a & AB::kSlideOut)
                bits |= 0x04;
            else if (a & AB::kSlideOutUp)
                bits |= 0x08;
            if (a & AB::kSlideIn)
                bits |= 0x10;
            else if (a & AB::kSlideInAbove)
                bits |= 0x20;
        }
        gpPutByte(out, bits);
    }
    if (x2 & 0x10) writeHarmonic(out, n);
    if (x2 & 0x20) {
        gpPutByte(out, std::clamp<int32_t>(n.fret + trillStepOf(n), 0, 99));
        const uint8_t t = trillOf(n);
        gpPutByte(out, t <= 16 ? 1 : t <= 32 ? 2 : 3);
    }
}

void countDropped(ExportContext* ctx) {
    if (ctx->report) ++ctx->report->notesDropped;
}

}  // namespace

void writeGp5Voice(ExportContext* ctx, uint32_t trackIndex, const VoiceExport& v, uint32_t bar, bool firstVoice) {
    Array<uint8_t>* out = ctx->out;
    const Track& track = ctx->doc->tracks[trackIndex];
    const bool drums = track.kind == kTrackDrums;
    const uint32_t strings = drums ? kGp5DrumStrings : track.count;
    const RhythmBar& b = v.notation.bars[bar];
    // The reader takes no more beats than this in one voice of one bar.
    const uint32_t beats = std::min(b.beatCount, kGp5MaxBeats);
    for (uint32_t i = beats; i < b.beatCount; ++i) {
        const NotatedBeat& beat = v.notation.beats[b.firstBeat + i];
        for (uint32_t k = 0; k < beat.segmentCount; ++k)
            if (!segmentTied(v.notation.segments[beat.firstSegment + k])) countDropped(ctx);
    }
    gpPutInt(out, int32_t(beats));
    for (uint32_t i = 0; i < beats; ++i) {
        const NotatedBeat& beat = v.notation.beats[b.firstBeat + i];
        const BeatLook look = lookUp(*ctx, v, b.firstBeat + i, drums, firstVoice);
        const bool effects = look.strum || look.technique || look.rasgueado || look.pick;
        const bool rest = beat.segmentCount == 0;
        uint8_t flags = 0;
        if (beat.dots) flags |= 0x01;
        if (look.chord) flags |= 0x02;
        if (look.text) flags |= 0x04;
        if (effects) flags |= 0x08;
        if (look.tempo >= 1) flags |= 0x10;
        if (beat.tupletCount) flags |= 0x20;
        if (rest) flags |= 0x40;
        gpPutByte(out, flags);
        if (rest) gpPutByte(out, kRestStatus);
        gpPutByte(out, uint8_t(int32_t(beat.value) - 2));
        if (beat.tupletCount) gpPutInt(out, beat.tupletCount);
        if (look.chord) writeChord(out, *look.chord->chord, track);
        if (look.text) writeGpPrefixedText(out, look.text);
        if (effects) writeBeatEffects(out, look);
        if (look.tempo >= 1) writeTempoChange(out, look.tempo);

        Slot slots[kSlots];
        for (Slot& s : slots) s = Slot{-1, 0, 0};
        for (uint32_t k = 0; k < beat.segmentCount; ++k) {
            const uint64_t segment = v.notation.segments[beat.firstSegment + k];
            const uint32_t note = segmentTag(segment);
            const bool tied = segmentTied(segment);
            const uint32_t s = drums ? k : v.notes[note].string;
            if (s >= kSlots || s >= strings) {
                if (!tied) countDropped(ctx);
                continue;
            }
            Slot& slot = slots[s];
            if (slot.note >= 0) {
                if (tied) continue;
                if (!slot.tied) {
                    countDropped(ctx);
                    continue;
                }
            }
            slot.note = int32_t(note);
            slot.tied = tied ? 1 : 0;
            slot.last = continuesInNextBeat(v.notation, bar, i, int32_t(note)) ? 0 : 1;
        }
        uint8_t stringBits = 0;
        for (uint32_t s = 0; s < kSlots; ++s)
            if (slots[s].note >= 0) stringBits |= uint8_t(1u << (6 - s));
        gpPutByte(out, stringBits);
        for (uint32_t s = 0; s < kSlots; ++s) {
            if (slots[s].note < 0) continue;
            writeNote(out, v.notes[uint32_t(slots[s].note)], slots[s], drums);
            if (!slots[s].tied && ctx->report) ++ctx->report->notesWritten;
        }
        gpPutShort(out, 0);
    }
}

}  // namespace kv

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/io/gp/GpReader.h"
#include "core/model/NoteEffects.h"

// The bars' contents of a Guitar Pro 3-5 file: beats on each voice's time
// line, notes with their effects and ties, chord diagrams, mix-table changes,
// beat texts, strokes and lyrics.

namespace kv {

namespace {

using AB = ArticulationBit;

constexpr int32_t kMaxBeats = 4096;
constexpr int32_t kMaxCurvePoints = 1000;
constexpr uint32_t kKeptCurvePoints = 64;
constexpr uint32_t kReducedCurvePoints = 8;
constexpr int32_t kMaxCents = 2400;
constexpr double kGraceTicks = 120;
constexpr uint8_t kDefaultVelocity = 95;

const int16_t kStrokeTicks[7] = {0, 30, 30, 60, 120, 240, 480};

// One beat being read.
struct Beat {
    uint32_t bar;
    uint32_t track;
    uint32_t voice;
    double position;
    double length;
    uint32_t flags;  // technique flags every note of the beat gets
    char text[32];
    uint32_t firstNote;
};

struct Curve {
    uint8_t count;
    BendPoint points[kReducedCurvePoints];
};

// A bend or whammy-bar curve: positions 0..60 become 0..1000, values become
// cents; at most 64 points read, thinned to at most 8.
bool readCurve(GuitarProReader* r, Curve* out) {
    std::memset(out, 0, sizeof *out);
    gpSkip(r, 1);
    gpSkip(r, 4);
    const int32_t n = gpInt(r);
    if (!r->ok || n < 0 || n > kMaxCurvePoints) {
        r->ok = 0;
        return false;
    }
    BendPoint kept[kKeptCurvePoints];
    uint32_t count = 0;
    for (int32_t i = 0; i < n && r->ok; ++i) {
        const int64_t position = std::clamp<int64_t>(int64_t(gpInt(r)) * 1000 / 60, 0, 1000);
        const int64_t cents = std::clamp<int64_t>(int64_t(gpInt(r)) * 2, -kMaxCents, kMaxCents);
        gpSkip(r, 1);
        if (count < kKeptCurvePoints) kept[count++] = BendPoint{uint16_t(position), int16_t(cents)};
    }
    if (!r->ok) return false;
    if (count == 1) {
        out->count = 1;
        out->points[0] = kept[0];
    } else if (count >= 2) {
        const uint32_t m = std::min(count, kReducedCurvePoints);
        uint16_t highest = 0;
        for (uint32_t i = 0; i < m; ++i) {
            const uint32_t src = uint32_t(std::round(double(count - 1) * double(i) / double(m - 1)));
            BendPoint p = kept[src];
            p.position = std::max(p.position, highest);
            highest = p.position;
            out->points[i] = p;
        }
        out->count = uint8_t(m);
    }
    return true;
}

void setWhammy(GuitarProReader* r, const Curve& c) {
    GpWhammy w{};
    w.count = c.count;
    for (uint32_t i = 0; i < c.count; ++i) w.points[i] = GpWhammyPoint{c.points[i].position, c.points[i].cents};
    whammyFromPoints(&r->beatWhammy, w);
}

void readStroke(GuitarProReader* r) {
    const uint8_t a = gpByte(r);
    const uint8_t b = gpByte(r);
    const uint8_t up = gp5(*r) ? a : b;
    const uint8_t down = gp5(*r) ? b : a;
    if (up >= 1 && up <= 6) {
        r->beatStrum = 2;
        r->beatStrumSpan = kStrokeTicks[up];
    } else if (down >= 1 && down <= 6) {
        r->beatStrum = 1;
        r->beatStrumSpan = kStrokeTicks[down];
    }
}

void readBeatEffects(GuitarProReader* r, Beat* beat) {
    if (gp3(*r)) {
        const uint8_t e = gpByte(r);
        if (e & 0x03) beat->flags |= AB::kVibrato;
        if (e & 0x04) beat->flags |= AB::kHarmonic;
        if (e & 0x20) {
            const uint8_t k = gpByte(r);
            const int32_t value = gpInt(r);
            if (k == 1) beat->flags |= AB::kTap;
            if (k == 2) r->beatTechnique = 1;
            if (k == 3) r->beatTechnique = 2;
            if (k == 0 && value != 0) {
                const int64_t w = std::clamp<int64_t>(2 * (-int64_t(value) / 50), -kMaxCents, kMaxCents);
                Curve dip{};
                dip.count = 3;
                dip.points[0] = BendPoint{0, 0};
                dip.points[1] = BendPoint{500, int16_t(w)};
                dip.points[2] = BendPoint{1000, 0};
                setWhammy(r, dip);
            }
        }
        if (e & 0x40) readStroke(r);
        return;
    }
    const uint8_t e1 = gpByte(r);
    const uint8_t e2 = gpByte(r);
    if (e1 & 0x02) beat->flags |= AB::kVibrato;
    if (e1 & 0x20) {
        const uint8_t k = gpByte(r);
        if (k == 1) beat->flags |= AB::kTap;
        if (k == 2) r->beatTechnique = 1;
        if (k == 3) r->beatTechnique = 2;
    }
    if (e2 & 0x04) {
        Curve c;
        if (!readCurve(r, &c)) return;
        setWhammy(r, c);
    }
    if (e1 & 0x40) readStroke(r);
    if (e2 & 0x01) r->beatRasgueado = 3;
    if (e2 & 0x02) {
        const uint8_t p = gpByte(r);
        if (p == 1) beat->flags |= AB::kPickUp;
        if (p == 2) beat->flags |= AB::kPickDown;
    }
}

void readChordDiagram(GuitarProReader* r, const Beat& beat) {
    ImportChord chord{};
    chord.bar = beat.bar;
    chord.offset = beat.position;
    chord.track = uint8_t(beat.track);
    chord.voice = uint8_t(beat.voice);
    int32_t frets[7] = {};
    uint32_t fretCount = 0;
    int32_t baseFret = 0;
    const uint8_t header = gpByte(r);
    if (header != 0 && !gp3(*r)) {
        gpSkip(r, 16);
        gpFixedText(r, 22, chord.name, 24, 22);
        gpSkip(r, 3);
        baseFret = gpInt(r);
        fretCount = 7;
        for (uint32_t i = 0; i < 7; ++i) frets[i] = gpInt(r);
        gpSkip(r, 32);
    } else if (header != 0) {
        gpSkip(r, 25);
        gpFixedText(r, 22, chord.name, 24, 22);
        gpSkip(r, 12);
        baseFret = gpInt(r);
        fretCount = 6;
        for (uint32_t i = 0; i < 6; ++i) frets[i] = gpInt(r);
        gpSkip(r, 36);
    } else {
        gpIntText(r, chord.name, 24, 23);
        baseFret = gpInt(r);
        if (baseFret != 0) {
            fretCount = 6;
            for (uint32_t i = 0; i < 6; ++i) frets[i] = gpInt(r);
        }
    }
    if (!r->ok) return;
    bool diagram = baseFret >= 1 && baseFret <= 99;
    for (uint32_t i = 0; i < fretCount; ++i) diagram = diagram && frets[i] >= -1 && frets[i] <= 99;
    if (diagram) {
        chord.hasDiagram = 1;
        chord.baseFret = uint8_t(baseFret);
        for (uint32_t i = 0; i < fretCount; ++i) chord.frets[i] = uint8_t(frets[i]);
    }
    if (chord.hasDiagram || chord.name[0]) *reserveImportChord(&r->score) = chord;
}

void readMixTable(GuitarProReader* r, const Beat& beat) {
    ImportScore& s = r->score;
    const int8_t instrument = gpSignedByte(r);
    if (gp5(*r)) gpSkip(r, 16);
    int8_t values[6];
    for (int8_t& v : values) v = gpSignedByte(r);
    if (gp5(*r)) gpSkipIntText(r);
    const int32_t tempo = gpInt(r);
    uint8_t transitions[6] = {};
    for (uint32_t i = 0; i < 6; ++i)
        if (values[i] >= 0) transitions[i] = gpByte(r);
    uint8_t tempoTransition = 0;
    if (tempo >= 0) {
        tempoTransition = gpByte(r);
        if (gp510(*r)) gpSkip(r, 1);
    }
    if (!gp3(*r)) gpSkip(r, 1);
    if (gp5(*r)) gpSkip(r, 1);
    if (gp510(*r)) {
        gpSkipIntText(r);
        gpSkipIntText(r);
    }
    if (!r->ok) return;
    auto automation = [&](uint8_t target, int32_t value, double duration) {
        ImportAutomation a{};
        a.bar = beat.bar;
        a.track = uint8_t(beat.track);
        a.target = target;
        a.value = value;
        a.offset = beat.position;
        a.position = -1;
        a.duration = duration;
        s.automations.push(a);
    };
    if (instrument >= 0) automation(3, instrument, 0);
    if (values[0] >= 0) automation(4, values[0] < 16 ? 8 * values[0] : 127, transitions[0] * 960.0);
    if (values[1] >= 0) automation(5, values[1] < 16 ? 8 * values[1] - 64 : 63, transitions[1] * 960.0);
    if (tempo >= 1 && tempo <= 2000) {
        if (tempoTransition > 0) {
            s.tempos.push(ImportTempo{beat.bar, 1, beat.position, 0});
            s.tempos.push(ImportTempo{beat.bar, 0, beat.position + tempoTransition * 960.0, double(tempo)});
        } else {
            s.tempos.push(ImportTempo{beat.bar, 0, beat.position, double(tempo)});
        }
    }
}

uint8_t velocityOf(uint8_t dynamics, uint8_t otherwise) {
    return dynamics >= 1 && dynamics <= 8 ? uint8_t(16 * dynamics - 1) : otherwise;
}

// The harmonic's node fret into the flags, unless it is the default 12 or beyond 24.
uint32_t withNodeFret(uint32_t flags, uint32_t node) {
    if (node == 12 || node > 24) return flags;
    return (flags & ~AB::kHarmonicFretMask) | (node << AB::kHarmonicFretShift);
}

struct Grace {
    bool present;
    int8_t fret;
    uint8_t dynamics;
    uint8_t transition;
    uint8_t flags;
};

void readNote(GuitarProReader* r, Beat* beat, uint32_t k) {
    ImportScore& s = r->score;
    const ImportTrack& track = s.tracks[beat->track];
    const bool drums = track.isDrums != 0;
    const uint8_t g = gpByte(r);
    uint8_t type = 1;
    if (g & 0x20) type = gpByte(r);
    if (!gp5(*r) && (g & 0x01)) gpSkip(r, 2);
    uint8_t velocity = kDefaultVelocity;
    if (g & 0x10) velocity = velocityOf(gpByte(r), kDefaultVelocity);
    int8_t fretByte = 0;
    if (g & 0x20) fretByte = gpSignedByte(r);
    uint8_t finger = 0;
    uint8_t pluck = 0;
    if (g & 0x80) {
        const uint8_t left = gpByte(r);
        const uint8_t right = gpByte(r);
        if (!drums) {
            finger = left == 0 ? 5 : (left <= 4 ? left : 0);
            pluck = right <= 4 ? uint8_t(right + 1) : 0;
        }
    }
    if (gp5(*r)) {
        if (g & 0x01) gpSkip(r, 8);
        gpSkip(r, 1);
    }
    uint32_t flags = beat->flags;
    if (g & 0x40) flags |= AB::kAccent;
    if (g & 0x04) flags |= AB::kGhost;
    if (gp5(*r) && (g & 0x02)) flags |= AB::kMarcato;

    Curve bend{};
    Grace grace{};
    bool legato = false;
    uint8_t tremolo = 0;
    uint8_t trillSpeed = 0;
    int16_t trillTo = -1;
    if (g & 0x08) {
        const uint8_t x1 = gpByte(r);
        const uint8_t x2 = gp3(*r) ? 0 : gpByte(r);
        if (x1 & 0x01)
            if (!readCurve(r, &bend)) return;
        if (x1 & 0x10) {
            grace.present = true;
            grace.fret = gpSignedByte(r);
            grace.dynamics = gpByte(r);
            grace.transition = gpByte(r);
            gpSkip(r, 1);
            if (gp5(*r)) grace.flags = gpByte(r);
        }
        if (x1 & 0x08) flags |= AB::kLetRing;
        if ((x1 & 0x02) && !drums) legato = true;
        if (gp3(*r) && (x1 & 0x04)) flags |= AB::kSlideToNext;
        if (x2 & 0x04) {
            const uint8_t t = gpByte(r);
            tremolo = t == 1 ? 8 : t == 2 ? 16 : t == 3 ? 32 : 0;
        }
        if (x2 & 0x01) flags |= AB::kStaccato;
        if (x2 & 0x02) flags |= AB::kPalmMute;
        if (x2 & 0x08) {
            const int8_t code = gpSignedByte(r);
            uint32_t bits = 0;
            if (gp5(*r)) {
                bits = uint8_t(code);
            } else {
                static const uint8_t kCodes[] = {0x20, 0x10, 0, 0x01, 0x02, 0x04, 0x08};  // -2..4
                if (code >= -2 && code <= 4) bits = kCodes[code + 2];
            }
            if (bits & 0x02)
                flags |= AB::kSlideToNext;
            else if (bits & 0x01)
                flags |= AB::kShiftSlide;
            if (bits & 0x04)
                flags |= AB::kSlideOut;
            else if (bits & 0x08)
                flags |= AB::kSlideOutUp;
            if (bits & 0x10)
                flags |= AB::kSlideIn;
            else if (bits & 0x20)
                flags |= AB::kSlideInAbove;
        }
        if (x2 & 0x10) {
            const uint8_t h = gpByte(r);
            if (h == 1) flags |= AB::kHarmonic;
            if (h == 4) flags |= AB::kPinchHarmonic;
            if (h == 5) flags |= AB::kSemiHarmonic;
            if (gp5(*r) && h == 2) {
                const uint8_t pitchClass = gpByte(r);
                gpSkip(r, 1);
                const uint8_t octave = gpByte(r);
                int32_t fretted = 0;
                if (!drums) fretted = (std::max<int32_t>(fretByte, 0) + track.tuning[k - 1]) % 12;
                const int32_t interval = ((int32_t(pitchClass) - fretted) % 12 + 12) % 12 + (octave == 2 ? 24 : 12);
                uint32_t node = harmonicFretForOffset(uint32_t(interval));
                if (!node) node = 12;
                flags = withNodeFret(flags | AB::kArtificialHarmonic, node);
            } else if (gp5(*r) && h == 3) {
                const int32_t u = gpSignedByte(r);
                const int32_t diff = u - fretByte;
                const uint32_t node = (u > fretByte && diff < 25) ? uint32_t(diff) : 12;
                flags = withNodeFret(flags | AB::kTappedHarmonic, node);
            } else if (!gp5(*r)) {
                if (h == 2 || h == 22) flags |= AB::kArtificialHarmonic;
                if (h == 15) flags = withNodeFret(flags | AB::kArtificialHarmonic, 7);
                if (h == 17) flags = withNodeFret(flags | AB::kArtificialHarmonic, 5);
                if (h == 3) flags |= AB::kTappedHarmonic;
            }
        }
        if (x2 & 0x20) {
            const int8_t fret = gpSignedByte(r);
            const uint8_t period = gpByte(r);
            const uint8_t speed = period == 1 ? 16 : period == 2 ? 32 : period == 3 ? 64 : 0;
            trillSpeed = fret < 0 ? 0 : speed;
            trillTo = fret;
        }
        if (x2 & 0x40) flags |= AB::kVibrato;
    }
    if (!r->ok || type == 0) return;

    int32_t& slot = r->tieSlots[(beat->track * 2 + beat->voice) * 7 + (k - 1)];
    if (type == 2 && slot >= 0) {
        ImportNote& tied = s.notes[uint32_t(slot)];
        tied.endBar = beat->bar;
        tied.endOffset = beat->position + beat->length;
        tied.articulations |= flags & (AB::kSlideToNext | AB::kSlideOut | AB::kShiftSlide | AB::kSlideOutUp);
        if (legato) tied.articulations |= AB::kHammerOn;
        return;
    }
    uint8_t fret = 0;
    if (drums)
        fret = fretByte >= 1 ? uint8_t(fretByte) : 0;
    else
        fret = uint8_t(std::clamp<int32_t>(fretByte, 0, 99));

    if (grace.present) {
        ImportNote* n = reserveImportNote(&s);
        const bool onBeat = gp5(*r) && (grace.flags & 0x02);
        n->start = onBeat ? beat->position : beat->position - kGraceTicks;
        n->length = kGraceTicks;
        n->startBar = beat->bar;
        n->endBar = beat->bar;
        n->endOffset = n->start + kGraceTicks;
        n->track = uint8_t(beat->track);
        n->voice = uint8_t(beat->voice);
        n->string = uint8_t(k - 1);
        int32_t gf = std::max<int32_t>(grace.fret, 0);
        if (!drums) gf = std::min(gf, 99);
        n->fret = uint8_t(gf);
        n->velocity = velocityOf(grace.dynamics, velocity);
        n->isGrace = onBeat ? 2 : 1;
        if (grace.fret < 0 || (gp5(*r) && (grace.flags & 0x01))) n->articulations |= AB::kDeadNote;
        if (grace.transition == 1) n->articulations |= AB::kSlideToNext;
        if (grace.transition == 3) n->articulations |= AB::kHammerOn;
        n->graceTarget = beat->position;
        n->writtenLength = kGraceTicks;
        n->trillTo = -1;
    }
    if (!drums && slot >= 0) {
        ImportNote& before = s.notes[uint32_t(slot)];
        if (before.articulations & (AB::kHammerOn | AB::kPullOff)) {
            before.articulations &= ~(AB::kHammerOn | AB::kPullOff);
            before.articulations |= fret < before.fret ? AB::kPullOff : AB::kHammerOn;
        }
    }
    slot = int32_t(s.notes.count);
    ImportNote* n = reserveImportNote(&s);
    n->start = beat->position;
    n->length = beat->length;
    n->startBar = beat->bar;
    n->endBar = beat->bar;
    n->endOffset = beat->position + beat->length;
    n->track = uint8_t(beat->track);
    n->voice = uint8_t(beat->voice);
    n->string = uint8_t(k - 1);
    n->fret = fret;
    n->velocity = velocity;
    n->articulations = flags | (type == 3 ? AB::kDeadNote : 0) | (legato ? AB::kHammerOn : 0);
    n->bend.count = bend.count;
    std::memcpy(n->bend.points, bend.points, sizeof n->bend.points);
    n->whammy = r->beatWhammy;
    n->tremolo = tremolo;
    n->trillSpeed = trillSpeed;
    n->trillTo = trillTo;
    n->finger = finger;
    n->pluck = pluck;
    s.tracks[beat->track].voices |= uint8_t(1u << beat->voice);
}

void endBeat(GuitarProReader* r, const Beat& beat) {
    ImportScore& s = r->score;
    int32_t first = -1;
    uint8_t tremolo = 0;
    for (uint32_t i = beat.firstNote; i < s.notes.count; ++i) {
        if (s.notes[i].isGrace) continue;
        if (first < 0) first = int32_t(i);
        tremolo = std::max(tremolo, s.notes[i].tremolo);
    }
    if (first >= 0) {
        for (uint32_t i = beat.firstNote; i < s.notes.count; ++i) {
            ImportNote& n = s.notes[i];
            if (n.isGrace) continue;
            if (tremolo) n.tremolo = tremolo;
            if (r->beatStrum) {
                n.strum = r->beatStrum;
                n.strumSpan = r->beatStrumSpan;
            }
            if (r->beatTechnique) n.technique = r->beatTechnique;
            if (r->beatRasgueado) n.rasgueado = r->beatRasgueado;
        }
        ImportNote& lead = s.notes[uint32_t(first)];
        std::memcpy(lead.text, beat.text, sizeof lead.text);
        if (r->lyricLineCount && int32_t(beat.track) == r->lyricsTrack && beat.voice == 0) {
            for (uint32_t line = 0; line < r->lyricLineCount; ++line) {
                if (r->lyricStartBar[line] > beat.bar) continue;
                char syllable[24];
                uint8_t hyphen = 0;
                if (!nextLyricSyllable(r->lyricText[line], &r->lyricPos[line], syllable, sizeof syllable, &hyphen))
                    continue;
                if (line == 0) {
                    std::memcpy(lead.lyric, syllable, sizeof lead.lyric);
                    lead.lyricHyphen = hyphen;
                } else {
                    std::memcpy(lead.verses[line - 1], syllable, sizeof lead.verses[line - 1]);
                    lead.verseHyphens[line - 1] = hyphen;
                }
            }
        }
    }
    std::memset(&r->beatWhammy, 0, sizeof r->beatWhammy);
    r->beatStrum = 0;
    r->beatStrumSpan = 0;
    r->beatTechnique = 0;
    r->beatRasgueado = 0;
}

void readBeat(GuitarProReader* r, Beat* beat) {
    const ImportTrack& track = r->score.tracks[beat->track];
    const uint8_t f = gpByte(r);
    bool empty = false;
    if (f & 0x40) empty = gpByte(r) == 0;
    const int8_t d = gpSignedByte(r);
    if (!r->ok || d < -2 || d > 6) {
        r->ok = 0;
        return;
    }
    const double base = 3840.0 / double(1 << (d + 2));
    const double dotted = (f & 0x01) ? base * 1.5 : base;
    double length = dotted;
    uint8_t count = 0;
    uint8_t normal = 0;
    if (f & 0x20) {
        const int32_t n = gpInt(r);
        int32_t m = n;
        if (n == 3) m = 2;
        if (n >= 5 && n <= 7) m = 4;
        if (n >= 9 && n <= 13) m = 8;
        if (m > 0 && n > 0) length = double(m) * dotted / double(n);
        if (n >= 1 && n <= 16 && m >= 1 && m <= 16) {
            count = uint8_t(n);
            normal = uint8_t(m);
        }
    }
    beat->length = length;
    beat->flags = 0;
    std::memset(beat->text, 0, sizeof beat->text);
    beat->firstNote = r->score.notes.count;
    if (f & 0x02) readChordDiagram(r, *beat);
    if (f & 0x04) gpIntText(r, beat->text, sizeof beat->text, 31);
    if (f & 0x08) readBeatEffects(r, beat);
    if (f & 0x10) readMixTable(r, *beat);
    const uint8_t strings = gpByte(r);
    for (uint32_t k = 1; k <= track.stringCount && r->ok; ++k)
        if (strings & (1u << (7 - k))) readNote(r, beat, k);
    if (gp5(*r)) {
        const int16_t more = gpShort(r);
        if (more & 0x800) gpSkip(r, 1);
    }
    if (!r->ok) return;
    endBeat(r, *beat);
    if (empty) return;
    accumulateTuplet(&r->tupletSlots, &r->score, beat->track, beat->voice, int32_t(beat->bar), beat->position, dotted,
                     base, count, normal, length);
    beat->position += length;
}

}  // namespace

void readGuitarProBars(GuitarProReader* r) {
    ImportScore& s = r->score;
    const uint32_t voices = gp5(*r) ? 2 : 1;
    for (uint32_t b = 0; b < s.bars.count && r->ok; ++b) {
        for (uint32_t t = 0; t < s.tracks.count && r->ok; ++t) {
            for (uint32_t v = 0; v < voices && r->ok; ++v) {
                const int32_t beats = gpInt(r);
                if (!r->ok || beats < 0 || beats > kMaxBeats) {
                    r->ok = 0;
                    return;
                }
                Beat beat{};
                beat.bar = b;
                beat.track = t;
                beat.voice = v;
                for (int32_t i = 0; i < beats && r->ok; ++i) readBeat(r, &beat);
                if (!r->ok) return;
                accumulateTuplet(&r->tupletSlots, &s, t, v, int32_t(b), beat.position, 0, 0, 0, 0, 0);
                s.bars[b].contentLength = std::max(s.bars[b].contentLength, beat.position);
            }
            if (gp5(*r) && r->cursor < r->end) gpSkip(r, 1);
        }
    }
}

}  // namespace kv

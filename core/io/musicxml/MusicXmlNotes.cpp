#include <cmath>
#include <cstring>

#include "core/io/musicxml/MusicXmlReader.h"

namespace kv {

namespace {

constexpr uint32_t kHammerOn = 0x1;
constexpr uint32_t kPullOff = 0x2;
constexpr uint32_t kSlideToNext = 0x10;
constexpr uint32_t kDeadNote = 0x80;
constexpr uint32_t kHarmonic = 0x100;
constexpr uint32_t kTap = 0x400;
constexpr uint32_t kAccent = 0x1000;
constexpr uint32_t kStaccato = 0x2000;
constexpr uint32_t kPickDown = 0x4000;
constexpr uint32_t kPickUp = 0x8000;
constexpr uint32_t kTenuto = 0x20000;
constexpr uint32_t kMarcato = 0x40000;
constexpr uint32_t kFermata = 0x80000;
constexpr uint32_t kArtificialHarmonic = 0x800000;

constexpr uint8_t kStringToChoose = 254;

bool is(const XmlNode* node, const char* name) { return std::strcmp(node->name, name) == 0; }

const char* skipSpace(const char* p) {
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    return p;
}

// The single letter of a step element, or 0.
char stepLetter(const char* text) {
    if (!text) return 0;
    const char* p = skipSpace(text);
    if (!(*p >= 'A' && *p <= 'G')) return 0;
    const char* q = skipSpace(p + 1);
    return *q ? 0 : *p;
}

int32_t semitoneOf(char letter) {
    static const int32_t kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    return kSemitones[letter - 'A'];
}

int32_t stepIndexOf(char letter) {
    static const int32_t kIndex[] = {5, 6, 0, 1, 2, 3, 4};  // A..G from C
    return kIndex[letter - 'A'];
}

int32_t unpitchedDrum(int32_t position, bool cross, bool open) {
    static const struct {
        int32_t cross, open, plain;
    } kTable[] = {{44, 44, 35}, {35, 35, 35}, {36, 36, 36}, {41, 41, 41}, {43, 43, 43}, {45, 45, 45}, {37, 37, 38},
                  {47, 47, 47}, {48, 48, 48}, {51, 51, 48}, {42, 46, 50}, {49, 49, 50}, {57, 57, 50}};
    if (position < 29 || position > 41) return cross || open ? 42 : 38;
    const auto& row = kTable[position - 29];
    return open ? row.open : cross ? row.cross : row.plain;
}

struct BendRead {
    double alter;
    bool preBend;
    bool release;
};

struct SlurStart {
    uint32_t number;
    uint8_t placement;
    uint8_t style;
};

struct NoteMarks {
    uint32_t articulations;
    uint16_t slurStops;
    uint32_t slurStartCount;
    SlurStart slurStarts[16];
    uint8_t strum;
    bool arpeggio;
    uint32_t bendCount;
    BendRead bends[4];
    int64_t string;
    int64_t fret;
    uint8_t legatoEnd;  // 1 hammer-on, 2 pull-off
    uint8_t technique;
    bool trill;
    uint8_t tremolo;
    uint8_t finger;
    uint8_t pluck;
};

void readTechnical(NoteMarks* k, XmlNode* technical) {
    for (XmlNode* t = technical->firstChild; t; t = t->next) {
        if (is(t, "fingering")) {
            const char* p = skipSpace(t->text);
            int64_t f = (*p == 'T' || *p == 't') ? 5 : intOr(p, 0);
            if (f >= 1 && f <= 5 && k->finger == 0) k->finger = uint8_t(f);
        } else if (is(t, "pluck")) {
            const char* p = skipSpace(t->text);
            const char c = char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
            const char* kLetters = "pimac";
            const char* at = c ? std::strchr(kLetters, c) : nullptr;
            if (at && k->pluck == 0) k->pluck = uint8_t(at - kLetters + 1);
        } else if (is(t, "bend")) {
            if (k->bendCount < 4)
                k->bends[k->bendCount++] = {decimalOr(t->childText("bend-alter", nullptr), 0),
                                            t->child("pre-bend") != nullptr, t->child("release") != nullptr};
        } else if (is(t, "string")) {
            int64_t v;
            if (readInt(t->text, &v)) k->string = v;
        } else if (is(t, "fret")) {
            int64_t v;
            if (readInt(t->text, &v)) k->fret = v;
        } else if (is(t, "hammer-on") || is(t, "pull-off")) {
            const uint8_t which = is(t, "hammer-on") ? 1 : 2;
            if (textEquals(t->attribute("type", ""), "stop"))
                k->legatoEnd |= which;
            else
                k->articulations |= which == 1 ? kHammerOn : kPullOff;
        } else if (is(t, "harmonic")) {
            if (!t->child("artificial"))
                k->articulations |= kHarmonic;
            else if (!t->child("touching-pitch"))
                k->articulations |= kArtificialHarmonic;
        } else if (is(t, "tap")) {
            k->articulations |= kTap;
        } else if (is(t, "other-technical")) {
            char lower[8] = {};
            const char* p = skipSpace(t->text);
            for (uint32_t i = 0; i < 7 && p[i]; ++i) lower[i] = char(p[i] >= 'A' && p[i] <= 'Z' ? p[i] + 32 : p[i]);
            if (std::strncmp(lower, "slap", 4) == 0) k->technique = 1;
            else if (std::strncmp(lower, "pop", 3) == 0) k->technique = 2;
        } else if (is(t, "down-bow")) {
            k->articulations = (k->articulations | kPickDown) & ~kPickUp;
        } else if (is(t, "up-bow")) {
            k->articulations = (k->articulations | kPickUp) & ~kPickDown;
        }
    }
}

void readNotations(NoteMarks* k, XmlNode* notations) {
    for (XmlNode* c = notations->firstChild; c; c = c->next) {
        if (is(c, "slur")) {
            int64_t n = intOr(c->attribute("number", nullptr), 1);
            if (n < 1 || n > 16) continue;
            const char* type = c->attribute("type", "");
            if (textEquals(type, "stop")) {
                k->slurStops |= uint16_t(1u << (n - 1));
            } else if (textEquals(type, "start") && k->slurStartCount < 16) {
                const char* place = c->attribute("placement", "");
                const char* line = c->attribute("line-type", "");
                k->slurStarts[k->slurStartCount++] = {
                    uint32_t(n - 1), uint8_t(textEquals(place, "above") ? 1 : textEquals(place, "below") ? 2 : 0),
                    uint8_t(textEquals(line, "dashed") || textEquals(line, "dotted") ? 2 : 0)};
            }
        } else if (is(c, "fermata")) {
            k->articulations |= kFermata;
        } else if (is(c, "arpeggiate")) {
            k->strum = textEquals(c->attribute("direction", ""), "down") ? 4 : 3;
            k->arpeggio = true;
        } else if (is(c, "slide") || is(c, "glissando")) {
            if (textEquals(c->attribute("type", ""), "start")) k->articulations |= kSlideToNext;
        } else if (is(c, "articulations")) {
            for (XmlNode* a = c->firstChild; a; a = a->next) {
                if (is(a, "staccato") || is(a, "staccatissimo") || is(a, "spiccato")) k->articulations |= kStaccato;
                else if (is(a, "accent")) k->articulations |= kAccent;
                else if (is(a, "strong-accent")) k->articulations |= kMarcato;
                else if (is(a, "tenuto")) k->articulations |= kTenuto;
                else if (is(a, "detached-legato")) k->articulations |= kStaccato | kTenuto;
            }
        } else if (is(c, "technical")) {
            readTechnical(k, c);
        } else if (is(c, "ornaments")) {
            for (XmlNode* o = c->firstChild; o; o = o->next) {
                if (is(o, "trill-mark")) {
                    k->trill = true;
                } else if (is(o, "tremolo")) {
                    if (!textEquals(o->attribute("type", "single"), "single")) continue;
                    int64_t n;
                    if (!readInt(o->text, &n)) k->tremolo = 32;
                    else k->tremolo = n < 2 ? 8 : n == 2 ? 16 : 32;
                }
            }
        }
    }
}

void buildBend(Bend* out, const NoteMarks& k) {
    std::memset(out, 0, sizeof *out);
    if (k.bendCount == 0) return;
    struct Point {
        double position, value;
    };
    Point points[12];
    uint32_t n = 0;
    auto add = [&](double position, double value) {
        if (n > 0 && uint32_t(points[n - 1].position) == uint32_t(position > 1000 ? 1000 : position)) {
            points[n - 1] = {position, value};
            return;
        }
        if (n < 8) points[n++] = {position, value};
    };
    const bool leading = k.bends[0].preBend;
    double value = leading ? k.bends[0].alter * 100 : 0;
    add(0, value);
    const uint32_t first = leading ? 1 : 0;
    const uint32_t s = k.bendCount - first;
    for (uint32_t j = 0; j < s; ++j) {
        const BendRead& b = k.bends[first + j];
        double next = b.release ? (b.alter != 0 ? value - 100 * std::fabs(b.alter) : 0) : value + 100 * b.alter;
        add(double(j) * 1000 / s, value);
        add(double(j) * 1000 / s + 500.0 / s, next);
        value = next;
    }
    add(1000, value);
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) {
        int64_t v = roundHalfAway(points[i].value);
        v = v < -2400 ? -2400 : v > 2400 ? 2400 : v;
        double p = points[i].position > 1000 ? 1000 : points[i].position;
        out->points[i] = {uint16_t(p), int16_t(v)};
        any |= v != 0;
    }
    out->count = any ? uint8_t(n) : 0;
    if (!any) std::memset(out->points, 0, sizeof out->points);
}

// The step letter above `letter` with the key's accidental, as a pitch.
int32_t trillInterval(char letter, int64_t octave, int32_t fifths, int32_t transpose, int32_t pitch) {
    static const char kLetters[] = "CDEFGAB";
    int32_t index = stepIndexOf(letter) + 1;
    int64_t o = octave;
    if (index == 7) {
        index = 0;
        o += 1;
    }
    const char upperLetter = kLetters[index];
    int32_t accidental = 0;
    if (fifths > 0) {
        const char* order = "FCGDAEB";
        if (int32_t(std::strchr(order, upperLetter) - order) < fifths) accidental = 1;
    } else if (fifths < 0) {
        const char* order = "BEADGCF";
        if (int32_t(std::strchr(order, upperLetter) - order) < -fifths) accidental = -1;
    }
    const int64_t upperPitch = semitoneOf(upperLetter) + 12 * o + 12 + accidental + transpose;
    const int64_t interval = upperPitch - pitch;
    return interval >= 1 && interval <= 3 ? int32_t(interval) : 2;
}

void addSlurs(MusicXmlReader* r, const NoteMarks& k, int32_t index) {
    for (uint32_t n = 0; n < 16; ++n) {
        if (!(k.slurStops & (1u << n))) continue;
        MusicXmlOpenSlur& open = r->slurs[n];
        if (open.start >= 0 && open.start != index) {
            ImportSlur slur{open.start, index, open.lineStyle, open.placement};
            r->score->slurs.push(slur);
        }
        open.start = -1;
    }
    for (uint32_t i = 0; i < k.slurStartCount; ++i) {
        const SlurStart& s = k.slurStarts[i];
        r->slurs[s.number] = {index, s.placement, s.style};
    }
}

bool endsTie(XmlNode* note) {
    bool hasTie = false;
    for (XmlNode* c = note->firstChild; c; c = c->next) {
        if (!is(c, "tie")) continue;
        hasTie = true;
        if (textEquals(c->attribute("type", ""), "stop")) return true;
    }
    if (hasTie) return false;
    for (XmlNode* n = note->firstChild; n; n = n->next) {
        if (!is(n, "notations")) continue;
        for (XmlNode* t = n->firstChild; t; t = t->next)
            if (is(t, "tied") && textEquals(t->attribute("type", ""), "stop")) return true;
    }
    return false;
}

void appendNote(MusicXmlReader* r, const ImportNote& note, uint8_t trillStep) {
    r->score->notes.push(note);
    r->trillStep.push(trillStep);
    r->score->tracks.data[note.track].voices |= uint8_t(1u << note.voice);
}

}  // namespace

uint32_t noteStaff(MusicXmlReader* r, XmlNode* note, uint32_t track) {
    if (r->voiceSplitStaff.data[track]) return intOr(note->childText("voice", nullptr), 1) < 5 ? 1 : 2;
    int64_t staff = intOr(note->childText("staff", nullptr), 1);
    return staff < 0 ? 0 : staff > 1000 ? 1000 : uint32_t(staff);
}

void readMusicXmlNote(MusicXmlReader* r, MusicXmlPart* part, XmlNode* note, uint32_t track, uint32_t slot,
                      uint32_t bar, double start, double length, uint8_t graceKind, double graceTarget,
                      double graceSpan) {
    ImportTrack& t = r->score->tracks.data[track];
    const bool drums = t.isDrums;
    int64_t pitch = -1;
    char writtenStep = 0;
    int64_t writtenOctave = 4;
    if (XmlNode* p = note->child("pitch")) {
        writtenStep = stepLetter(p->childText("step", nullptr));
        if (!writtenStep) {
            ++r->report->notesDropped;
            return;
        }
        writtenOctave = intOr(p->childText("octave", nullptr), 4);
        if (writtenOctave < -100 || writtenOctave > 100) writtenOctave = 100;
        pitch = semitoneOf(writtenStep) + 12 * writtenOctave + 12 +
                roundHalfAway(decimalOr(p->childText("alter", nullptr), 0)) % 1000 + (drums ? 0 : r->transpose);
    } else if (XmlNode* u = note->child("unpitched")) {
        const MusicXmlInstrument* instrument = nullptr;
        if (XmlNode* in = note->child("instrument")) {
            const char* id = in->attribute("id", "");
            for (uint32_t i = 0; i < part->instrumentCount; ++i)
                if (std::strcmp(r->instruments.data[part->firstInstrument + i].id, id) == 0)
                    instrument = &r->instruments.data[part->firstInstrument + i];
        } else if (part->instrumentCount == 1) {
            instrument = &r->instruments.data[part->firstInstrument];
        }
        if (instrument && instrument->unpitched >= 0) {
            pitch = instrument->unpitched;
        } else {
            const char letter = stepLetter(u->childText("display-step", nullptr));
            if (letter) {
                int64_t octave = intOr(u->childText("display-octave", nullptr), 4);
                if (octave < -100 || octave > 100) octave = 100;
                const int64_t position = 7 * octave + stepIndexOf(letter);
                const char* head = note->childText("notehead", "");
                char clean[16];
                cleanCopy(clean, sizeof clean, head);
                const bool cross = textEquals(clean, "x") || textEquals(clean, "cross") ||
                                   textEquals(clean, "circle-x") || textEquals(clean, "diamond");
                const bool open = textEquals(clean, "circle-x");
                pitch = unpitchedDrum(int32_t(position), cross, open);
            }
        }
    }
    if (pitch < 0 || pitch > 127) {
        ++r->report->notesDropped;
        return;
    }
    const bool tieStop = endsTie(note);
    NoteMarks k{};
    k.string = -1;
    k.fret = -1;
    for (XmlNode* n = note->firstChild; n; n = n->next)
        if (is(n, "notations")) readNotations(&k, n);

    ImportNote out{};
    out.start = start;
    out.length = length;
    out.startBar = out.endBar = bar;
    out.endOffset = start + length;
    out.track = uint8_t(track);
    out.voice = uint8_t(slot);
    double d;
    int64_t velocity = readDecimal(note->attribute("dynamics", nullptr), &d) && d >= 0 ? roundHalfAway(d * 90 / 100)
                                                                                       : r->velocity;
    out.velocity = uint8_t(velocity < 1 ? 1 : velocity > 127 ? 127 : velocity);
    out.articulations = k.articulations;
    out.finger = k.finger;
    out.pluck = k.pluck;
    out.technique = k.technique;
    if (t.isKeys) {
        const uint32_t staff = noteStaff(r, note, track);
        const int64_t own = intOr(note->childText("staff", nullptr), 1);
        if (int64_t(staff) != own) out.staff = int64_t(staff) < own ? 2 : 1;
    }
    if (!drums) buildBend(&out.bend, k);
    if (drums) {
        if (tieStop && graceKind == 0) return;
        out.string = 0;
        out.fret = uint8_t(pitch);
    } else if (t.isKeys) {
        out.string = kImportNoString;
        out.fret = uint8_t(pitch);
    } else if (k.string >= 1 && k.string <= t.stringCount && k.fret >= 0 && k.fret <= 99) {
        out.string = uint8_t(k.string - 1);
        out.fret = uint8_t(k.fret);
        pitch = k.fret + t.capo + t.tuning[out.string];
    } else {
        out.string = kStringToChoose;
        out.fret = uint8_t(pitch);
    }
    if (!drums && !t.isKeys && textEquals(note->childText("notehead", nullptr), "x")) out.articulations |= kDeadNote;

    if (graceKind) {
        out.isGrace = graceKind;
        out.graceTarget = graceTarget;
        out.writtenLength = graceSpan;
        if (out.articulations & (kHammerOn | kPullOff)) r->legatoGrace[slot] = 1;
        appendNote(r, out, 0);
        return;
    }
    const uint32_t tieIndex = uint32_t(track) * kMusicXmlTiesPerTrack + slot * 128 + uint32_t(pitch);
    if (!drums && tieStop && pitch <= 127) {
        const int32_t earlier = r->tieMap.data[tieIndex];
        if (earlier >= 0) {
            ImportNote& e = r->score->notes.data[earlier];
            e.endBar = bar;
            e.endOffset = start + length;
            addSlurs(r, k, earlier);
            e.articulations |= k.articulations & (kHammerOn | kPullOff);
            return;
        }
    }
    const int32_t index = int32_t(r->score->notes.count);
    if (!drums) addSlurs(r, k, index);
    if (r->accentNext) {
        out.articulations |= kAccent;
        r->accentNext = 0;
    }
    if (!drums && k.legatoEnd && !r->legatoGrace[slot]) {
        const uint32_t bit = (k.legatoEnd & 1) ? kHammerOn : kPullOff;
        const uint32_t newest = r->score->notes.count;
        for (uint32_t back = 1; back <= 64 && back <= newest; ++back) {
            ImportNote& e = r->score->notes.data[newest - back];
            if (e.track != out.track || e.voice != out.voice || e.isGrace) continue;
            const bool earlier = e.startBar < bar || (e.startBar == bar && e.start < out.start);
            if (!earlier) continue;
            const bool unknown = e.string >= kStringToChoose || out.string >= kStringToChoose;
            if (!unknown && e.string != out.string) continue;
            if (!(e.articulations & (kHammerOn | kPullOff))) e.articulations |= bit;
            break;
        }
    }
    if (!drums) r->legatoGrace[slot] = 0;
    out.strum = drums ? 0 : k.strum;
    out.strumSpan = k.arpeggio ? 120 : 0;
    out.tremolo = k.tremolo;
    uint8_t step = 0;
    if (k.trill && writtenStep && !drums) {
        step = uint8_t(trillInterval(writtenStep, writtenOctave, r->keyFifths, r->transpose, int32_t(pitch)));
        out.trillSpeed = 16;
        out.trillTo = int16_t((out.string < kStringToChoose ? out.fret : pitch) + step);
    }
    for (XmlNode* l = note->firstChild; l; l = l->next) {
        if (!is(l, "lyric")) continue;
        int64_t number = intOr(l->attribute("number", nullptr), 1);
        if (number < 1 || number > 5) continue;
        const char* syllabic = l->childText("syllabic", "single");
        const uint8_t hyphen = textEquals(syllabic, "begin") || textEquals(syllabic, "middle");
        if (number == 1) {
            cleanCopy(out.lyric, sizeof out.lyric, l->childText("text", nullptr));
            out.lyricHyphen = hyphen;
        } else {
            cleanCopy(out.verses[number - 2], sizeof out.verses[0], l->childText("text", nullptr));
            out.verseHyphens[number - 2] = hyphen;
        }
    }
    if (r->pendingText[0]) {
        std::memcpy(out.text, r->pendingText, sizeof out.text);
        std::memset(r->pendingText, 0, sizeof r->pendingText);
    }
    if (!drums) r->tieMap.data[tieIndex] = index;
    appendNote(r, out, step);
}

}  // namespace kv

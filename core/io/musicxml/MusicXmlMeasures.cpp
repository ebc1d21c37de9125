#include <cstdio>
#include <cstring>

#include "core/io/musicxml/MusicXmlReader.h"
#include "core/model/MeterMap.h"

namespace kv {

namespace {

constexpr double kEpsilon = 1e-6;

bool is(const XmlNode* node, const char* name) { return std::strcmp(node->name, name) == 0; }

struct MeasureState {
    uint32_t track;
    uint32_t bar;
    double position;
    double lastStart;
    double largest;
    uint8_t numerator;
    uint8_t denominator;
};

double nominalLength(const MusicXmlReader* r, uint32_t bar) {
    const ImportBar& b = r->score->bars.data[bar];
    return double(b.numerator) * 3840.0 / double(b.denominator);
}

double ticksOf(const MusicXmlReader* r, const char* text) {
    double v = decimalOr(text, 0);
    double t = v * 960.0 / r->divisions;
    // Absurd durations would only poison positions; hold them to a sane range.
    if (t > 1e9) t = 1e9;
    if (t < -1e9) t = -1e9;
    return t;
}

void tempoEvent(MusicXmlReader* r, uint32_t bar, double at, double bpm) {
    if (!(bpm >= 1 && bpm <= 2000)) return;
    ImportScore* s = r->score;
    if (bar == 0 && at < 1) {
        if (s->tempo == 0) s->tempo = bpm;
        return;
    }
    for (uint32_t i = 0; i < s->tempos.count; ++i) {
        const ImportTempo& t = s->tempos.data[i];
        if (t.bar == bar && t.offset - at < 1 && at - t.offset < 1) return;
    }
    s->tempos.push({bar, 0, at, bpm});
}

void pedalPoint(MusicXmlReader* r, uint32_t bar, uint32_t track, uint8_t number, int32_t value, double at) {
    ImportAutomation a{};
    a.bar = bar;
    a.track = uint8_t(track);
    a.target = 0;
    a.number = number;
    a.value = value;
    a.offset = at;
    a.position = -1;
    r->score->automations.push(a);
}

void applySoundMarks(MusicXmlReader* r, XmlNode* sound, uint32_t bar, bool atEnd) {
    const uint32_t b = bar + (atEnd ? 1 : 0);
    if (const char* v = sound->attribute("segno", nullptr))
        barMarksAt(r, b)->soundMarks |= markNameIndex(&r->segnoNames, v) == 2 ? 2 : 1;
    if (const char* v = sound->attribute("coda", nullptr))
        barMarksAt(r, b)->soundMarks |= markNameIndex(&r->codaNames, v) == 2 ? 8 : 4;
    if (sound->attribute("fine", nullptr)) barMarksAt(r, bar)->soundMarks |= 16;
    if (const char* v = sound->attribute("dacapo", nullptr))
        if (std::strcmp(v, "no") != 0) barMarksAt(r, bar)->soundJump = 1;
    if (const char* v = sound->attribute("dalsegno", nullptr))
        barMarksAt(r, bar)->soundJump = markNameIndex(&r->segnoNames, v) == 2 ? 3 : 2;
    if (const char* v = sound->attribute("tocoda", nullptr))
        barMarksAt(r, bar)->soundToCoda |= markNameIndex(&r->codaNames, v) == 2 ? 2 : 1;
}

void readAttributes(MusicXmlReader* r, MeasureState* m, XmlNode* attributes) {
    ImportScore* s = r->score;
    for (XmlNode* a = attributes->firstChild; a; a = a->next) {
        if (is(a, "divisions")) {
            double d;
            if (readDecimal(a->text, &d) && d > 0) r->divisions = d;
        } else if (is(a, "key")) {
            int64_t number;
            if (readInt(a->attribute("number", nullptr), &number) && number != 1) continue;
            int64_t fifths;
            if (!readInt(a->childText("fifths", nullptr), &fifths) || fifths < -7 || fifths > 7) continue;
            r->keyFifths = int32_t(fifths);
            if (m->track == 0) {
                ImportBar& b = s->bars.data[m->bar];
                b.hasKey = 1;
                b.keyFifths = int8_t(fifths);
                b.keyMinor = textEquals(a->childText("mode", "major"), "minor");
            }
        } else if (is(a, "time")) {
            if (m->track != 0) continue;
            int64_t numerator = 0;
            const char* p = a->childText("beats", "");
            while (*p) {
                if (*p >= '0' && *p <= '9') {
                    int64_t v = 0;
                    while (*p >= '0' && *p <= '9') {
                        if (v < 1000000) v = v * 10 + (*p - '0');
                        ++p;
                    }
                    numerator += v;
                    if (numerator > 1000000) numerator = 1000000;
                } else {
                    ++p;
                }
            }
            int64_t denominator = intOr(a->childText("beat-type", nullptr), 4);
            if (numerator < 1) continue;
            if (denominator < 1 || denominator > 32 || !isMeterValid(uint32_t(numerator), uint32_t(denominator)))
                continue;
            m->numerator = uint8_t(numerator);
            m->denominator = uint8_t(denominator);
            s->bars.data[m->bar].numerator = m->numerator;
            s->bars.data[m->bar].denominator = m->denominator;
        } else if (is(a, "transpose")) {
            int64_t number;
            if (readInt(a->attribute("number", nullptr), &number) && number != 1) continue;
            int64_t steps = intOr(a->childText("chromatic", nullptr), 0) +
                            12 * intOr(a->childText("octave-change", nullptr), 0) - (a->child("double") ? 12 : 0);
            if (steps > 1000) steps = 1000;
            if (steps < -1000) steps = -1000;
            r->transpose = int32_t(r->octaveDown.data[m->track] ? steps - 12 : steps);
            ImportTrack& t = s->tracks.data[m->track];
            if (t.isKeys && !r->keysTransposeSeen && steps >= -31 && steps <= 31) {
                t.transpose = int8_t(-steps);
                r->keysTransposeSeen = 1;
            }
        }
    }
}

void placeGraces(MusicXmlReader* r, MusicXmlPart* part, uint32_t track, uint32_t slot, uint32_t bar,
                 double position) {
    MusicXmlGraceQueue& q = r->graces[slot];
    const uint32_t n = q.chords;
    const double length = n == 1 ? 120 : n == 2 ? 60 : 30;
    XmlNode* first = q.entries[0].note->child("grace");
    const bool onBeat = first && first->attribute("steal-time-following", nullptr);
    for (uint32_t i = 0; i < q.count; ++i) {
        const double c = q.entries[i].chordIndex;
        const double start = onBeat ? position + c * length : position - (n - c) * length;
        readMusicXmlNote(r, part, q.entries[i].note, track, slot, bar, start, length, onBeat ? 2 : 1, position,
                         n * length);
    }
    q.count = 0;
    q.chords = 0;
}

void readNote(MusicXmlReader* r, MusicXmlPart* part, MeasureState* m, XmlNode* note) {
    const bool grace = note->child("grace") != nullptr;
    const bool chord = note->child("chord") != nullptr;
    double duration = grace ? 0 : ticksOf(r, note->childText("duration", nullptr));
    if (duration < 0) duration = 0;
    int64_t voice = intOr(note->childText("voice", nullptr), 1);
    int64_t staff = intOr(note->childText("staff", nullptr), 1);
    if (r->voiceSplitStaff.data[m->track]) staff = voice < 5 ? 1 : 2;
    if (voice < -1000000 || voice > 1000000) voice = 0;
    if (staff < -1000 || staff > 1000) staff = 0;
    const int32_t key = int32_t(voice + 1000 * staff);
    uint32_t slot = 4;
    for (uint32_t i = 0; i < r->slotCount; ++i)
        if (r->slotKeys[i] == key) slot = i;
    if (slot == 4) {
        if (r->slotCount < 4) {
            slot = r->slotCount++;
            r->slotKeys[slot] = key;
            if (staff > 1) r->slotStaff2 |= uint8_t(1u << slot);
        } else {
            slot = 3;
        }
    }
    const bool silent = note->child("rest") || note->child("cue");
    if (grace) {
        if (silent) return;
        MusicXmlGraceQueue& q = r->graces[slot];
        if (!chord || q.count == 0) ++q.chords;
        if (q.count == 16) {
            ++r->report->notesDropped;
            return;
        }
        q.entries[q.count++] = {note, q.chords - 1};
        return;
    }
    const double start = chord ? m->lastStart : m->position;
    const double end = chord ? m->position : m->position + duration;
    if (!silent) {
        if (!chord && r->graces[slot].count > 0) placeGraces(r, part, m->track, slot, m->bar, m->position);
        readMusicXmlNote(r, part, note, m->track, slot, m->bar, start, duration, 0, 0, 0);
    }
    m->lastStart = start;
    m->position = end;
}

void readDirection(MusicXmlReader* r, MeasureState* m, XmlNode* direction) {
    double t = m->position + ticksOf(r, direction->childText("offset", nullptr));
    if (t < 0) t = 0;
    const bool atEnd = t > 0 && t >= nominalLength(r, m->bar) - kEpsilon;
    XmlNode* sound = direction->child("sound");
    if (sound) applySoundMarks(r, sound, m->bar, atEnd);
    // Does a words text of this direction name a to-coda point?
    bool wordsToCoda = false;
    for (XmlNode* dt = direction->firstChild; dt; dt = dt->next) {
        if (!is(dt, "direction-type")) continue;
        for (XmlNode* c = dt->firstChild; c; c = c->next) {
            if (!is(c, "words")) continue;
            uint8_t kind, target, toCoda, marks;
            if (jumpTextParse(c->text, &kind, &target, &toCoda, &marks) && toCoda) wordsToCoda = true;
        }
    }
    for (XmlNode* dt = direction->firstChild; dt; dt = dt->next) {
        if (!is(dt, "direction-type")) continue;
        for (XmlNode* c = dt->firstChild; c; c = c->next) {
            if (is(c, "segno")) {
                barMarksAt(r, m->bar + (atEnd ? 1 : 0))->segnoSign = 1;
            } else if (is(c, "coda")) {
                if (!wordsToCoda) barMarksAt(r, m->bar)->codaSign |= atEnd ? 2 : 1;
            } else if (is(c, "words")) {
                uint8_t kind, target, toCoda, marks;
                if (!jumpTextParse(c->text, &kind, &target, &toCoda, &marks)) continue;
                BarMarks* b = barMarksAt(r, m->bar + ((marks & kImportMarkCoda) && atEnd ? 1 : 0));
                if (kind) {
                    b->wordsJump = kind;
                    b->wordsTarget = target;
                }
                b->wordsToCoda |= toCoda;
                b->wordsMarks |= marks;
            }
        }
    }
    double soundTempo = 0;
    if (sound) {
        soundTempo = decimalOr(sound->attribute("tempo", nullptr), 0);
        double d;
        if (readDecimal(sound->attribute("dynamics", nullptr), &d) && d >= 0) {
            int64_t v = roundHalfAway(d * 90 / 100);
            r->velocity = int32_t(v < 1 ? 1 : v > 127 ? 127 : v);
        }
        tempoEvent(r, m->bar, t, soundTempo);
    }
    for (XmlNode* dt = direction->firstChild; dt; dt = dt->next) {
        if (!is(dt, "direction-type")) continue;
        for (XmlNode* c = dt->firstChild; c; c = c->next) {
            if (is(c, "dynamics")) {
                for (XmlNode* d = c->firstChild; d; d = d->next) {
                    static const char* const kAccents[] = {"sf", "sfz", "sffz", "fz", "rf", "rfz", "sfzp", "fp", "sfp", "sfpp"};
                    for (const char* a : kAccents)
                        if (is(d, a)) r->accentNext = 1;
                    static const struct {
                        const char* name;
                        int32_t velocity;
                    } kLevels[] = {{"pppppp", 15}, {"ppppp", 15}, {"pppp", 15}, {"ppp", 15}, {"pp", 31},
                                   {"sfpp", 31},   {"p", 47},     {"fp", 47},   {"sfp", 47}, {"mp", 63},
                                   {"mf", 79},     {"f", 95},     {"pf", 95},   {"ff", 111}, {"fff", 127},
                                   {"ffff", 127},  {"fffff", 127}, {"ffffff", 127}};
                    for (const auto& level : kLevels)
                        if (is(d, level.name)) r->velocity = level.velocity;
                }
            } else if (is(c, "rehearsal")) {
                ImportMarker marker{};
                marker.bar = m->bar;
                cleanCopy(marker.name, sizeof marker.name, c->text);
                if (marker.name[0] == 0) continue;
                bool has = false;
                for (uint32_t i = 0; i < r->score->markers.count; ++i) has |= r->score->markers.data[i].bar == m->bar;
                if (!has) r->score->markers.push(marker);
                r->score->bars.data[m->bar].sectionStart = 1;
            } else if (is(c, "words")) {
                if (r->pendingText[0] == 0) cleanCopy(r->pendingText, sizeof r->pendingText, c->text);
            } else if (is(c, "pedal")) {
                const char* type = c->attribute("type", "");
                if (textEquals(type, "start") || textEquals(type, "resume")) {
                    pedalPoint(r, m->bar, m->track, 64, 127, t);
                    r->sustainDown = 1;
                } else if (textEquals(type, "sostenuto")) {
                    pedalPoint(r, m->bar, m->track, 66, 127, t);
                    r->sostenutoDown = 1;
                } else if (textEquals(type, "stop") || textEquals(type, "discontinue")) {
                    if (r->sostenutoDown && !r->sustainDown) {
                        pedalPoint(r, m->bar, m->track, 66, 0, t);
                        r->sostenutoDown = 0;
                    } else {
                        pedalPoint(r, m->bar, m->track, 64, 0, t);
                        r->sustainDown = 0;
                    }
                } else if (textEquals(type, "change")) {
                    pedalPoint(r, m->bar, m->track, 64, 0, t);
                    pedalPoint(r, m->bar, m->track, 64, 127, t + 60);
                    r->sustainDown = 1;
                }
            } else if (is(c, "metronome")) {
                if (soundTempo > 0) continue;
                const char* unit = c->childText("beat-unit", "");
                double quarters = textEquals(unit, "whole")     ? 4
                                  : textEquals(unit, "half")    ? 2
                                  : textEquals(unit, "quarter") ? 1
                                  : textEquals(unit, "eighth")  ? 0.5
                                  : textEquals(unit, "16th")    ? 0.25
                                  : textEquals(unit, "32nd")    ? 0.125
                                                                : 0;
                if (c->child("beat-unit-dot")) quarters *= 1.5;
                tempoEvent(r, m->bar, t, quarters * decimalOr(c->childText("per-minute", nullptr), 0));
            }
        }
    }
}

void appendAccidentals(char* name, uint32_t capacity, int64_t alter) {
    const char sign = alter > 0 ? '#' : 'b';
    for (int64_t i = 0; i < (alter > 0 ? alter : -alter); ++i) {
        uint64_t n = std::strlen(name);
        if (n + 1 >= capacity) return;
        name[n] = sign;
        name[n + 1] = 0;
    }
}

void appendText(char* name, uint32_t capacity, const char* text) {
    uint64_t n = std::strlen(name);
    while (*text && n + 1 < capacity) name[n++] = *text++;
    name[n] = 0;
}

const char* kindSuffix(const char* kind) {
    static const struct {
        const char* kind;
        const char* suffix;
    } kSuffixes[] = {{"major", ""},           {"minor", "m"},          {"augmented", "aug"},
                     {"diminished", "dim"},   {"dominant", "7"},       {"major-seventh", "maj7"},
                     {"minor-seventh", "m7"}, {"diminished-seventh", "dim7"}, {"augmented-seventh", "aug7"},
                     {"half-diminished", "m7b5"}, {"major-minor", "m(maj7)"}, {"suspended-second", "sus2"},
                     {"power", "5"},          {"major-sixth", "6"},    {"minor-sixth", "m6"},
                     {"dominant-ninth", "9"}, {"major-ninth", "maj9"}, {"minor-ninth", "m9"},
                     {"dominant-11th", "11"}, {"major-11th", "maj11"}, {"minor-11th", "m11"},
                     {"dominant-13th", "13"}, {"major-13th", "maj13"}, {"minor-13th", "m13"},
                     {"suspended-fourth", "sus4"}};
    for (const auto& s : kSuffixes)
        if (std::strcmp(kind, s.kind) == 0) return s.suffix;
    return "";
}

void readHarmony(MusicXmlReader* r, MeasureState* m, XmlNode* harmony) {
    double at = m->position + ticksOf(r, harmony->childText("offset", nullptr));
    if (at < 0) at = 0;
    ImportChord chord{};
    constexpr uint32_t kNameMax = 24;  // at most 23 bytes of name
    const char* kind = harmony->childText("kind", "");
    const char* k = kind;
    while (*k == ' ' || *k == '\n') ++k;
    if (std::strncmp(k, "none", 4) == 0) {
        std::strcpy(chord.name, "N.C.");
    } else {
        XmlNode* root = harmony->child("root");
        const char* step = root ? root->childText("root-step", "") : "";
        const char* st = step;
        while (*st == ' ' || *st == '\n' || *st == '\t' || *st == '\r') ++st;
        if (!(st[0] >= 'A' && st[0] <= 'G')) return;
        chord.name[0] = st[0];
        appendAccidentals(chord.name, kNameMax, roundHalfAway(decimalOr(root->childText("root-alter", nullptr), 0)) % 8);
        char cleanKind[24];
        cleanCopy(cleanKind, sizeof cleanKind, kind);
        appendText(chord.name, kNameMax, kindSuffix(cleanKind));
        if (XmlNode* bass = harmony->child("bass")) {
            const char* b = bass->childText("bass-step", "");
            while (*b == ' ' || *b == '\n' || *b == '\t' || *b == '\r') ++b;
            if (b[0] >= 'A' && b[0] <= 'G') {
                char letter[3] = {'/', b[0], 0};
                appendText(chord.name, kNameMax, letter);
                appendAccidentals(chord.name, kNameMax,
                                  roundHalfAway(decimalOr(bass->childText("bass-alter", nullptr), 0)) % 8);
            }
        }
    }
    chord.bar = m->bar;
    chord.offset = at;
    chord.track = uint8_t(m->track);
    chord.voice = 0;
    if (XmlNode* frame = harmony->child("frame")) {
        int64_t strings = intOr(frame->childText("frame-strings", nullptr), 6);
        if (strings >= 1 && strings <= 8) {
            std::memset(chord.frets, 0xFF, sizeof chord.frets);
            for (XmlNode* fn = frame->firstChild; fn; fn = fn->next) {
                if (!is(fn, "frame-note")) continue;
                int64_t s = intOr(fn->childText("string", nullptr), 0);
                int64_t f = intOr(fn->childText("fret", nullptr), -1);
                if (s >= 1 && s <= strings && f >= 0 && f <= 30) {
                    chord.frets[s - 1] = uint8_t(f);
                    chord.hasDiagram = 1;
                }
            }
            int64_t base = intOr(frame->childText("first-fret", nullptr), 1);
            chord.baseFret = uint8_t(base >= 1 && base <= 30 ? base : 1);
        }
    }
    r->score->chords.push(chord);
}

void markEndings(const char* number, uint16_t* bits) {
    *bits = 0;
    const char* p = number;
    while (*p) {
        if (!(*p >= '0' && *p <= '9')) {
            ++p;
            continue;
        }
        int64_t a = 0;
        while (*p >= '0' && *p <= '9') {
            if (a < 1000) a = a * 10 + (*p - '0');
            ++p;
        }
        int64_t b = a;
        if (*p == '-' && p[1] >= '0' && p[1] <= '9') {
            ++p;
            b = 0;
            while (*p >= '0' && *p <= '9') {
                if (b < 1000) b = b * 10 + (*p - '0');
                ++p;
            }
            if (b < a) continue;
        }
        for (int64_t n = a; n <= b && n <= 16; ++n)
            if (n >= 1) *bits |= uint16_t(1u << (n - 1));
    }
}

void readBarline(MusicXmlReader* r, MeasureState* m, XmlNode* barline) {
    const bool right = textEquals(barline->attribute("location", "right"), "right");
    ImportBar& bar = r->score->bars.data[m->bar];
    const uint32_t after = m->bar + (right ? 1 : 0);
    if (barline->child("segno")) barMarksAt(r, after)->segnoSign = 1;
    if (barline->child("coda")) barMarksAt(r, m->bar)->codaSign |= right ? 2 : 1;
    if (const char* v = barline->attribute("segno", nullptr))
        barMarksAt(r, after)->soundMarks |= markNameIndex(&r->segnoNames, v) == 2 ? 2 : 1;
    if (const char* v = barline->attribute("coda", nullptr))
        barMarksAt(r, after)->soundMarks |= markNameIndex(&r->codaNames, v) == 2 ? 8 : 4;
    if (XmlNode* repeat = barline->child("repeat")) {
        const char* direction = repeat->attribute("direction", "");
        if (textEquals(direction, "forward")) bar.repeatStart = 1;
        if (textEquals(direction, "backward")) {
            int64_t times;
            if (readInt(repeat->attribute("times", nullptr), &times))
                bar.repeatCount = uint16_t(times < 2 ? 1 : times > 64 ? 64 : times);
            else
                bar.repeatCount = 2;
        }
    }
    if (XmlNode* ending = barline->child("ending")) {
        const char* type = ending->attribute("type", "");
        if (textEquals(type, "start")) {
            uint16_t bits;
            markEndings(ending->attribute("number", ""), &bits);
            bar.endings |= bits;
            r->endingMask = bits;
        } else if (textEquals(type, "stop") || textEquals(type, "discontinue")) {
            bar.endings |= r->endingMask;
            r->endingMask = 0;
        }
    }
}

}  // namespace

bool readMusicXmlPart(MusicXmlReader* r, MusicXmlPart* part, uint32_t track) {
    ImportScore* s = r->score;
    r->divisions = 1;
    r->velocity = 79;
    r->accentNext = r->sustainDown = r->sostenutoDown = 0;
    r->transpose = r->octaveDown.data[track] ? -12 : 0;
    r->keyFifths = 0;
    std::memset(r->pendingText, 0, sizeof r->pendingText);
    for (MusicXmlOpenSlur& slur : r->slurs) slur = {-1, 0, 0};
    r->slotCount = 0;
    r->slotStaff2 = 0;
    std::memset(r->graces, 0, sizeof r->graces);
    std::memset(r->legatoGrace, 0, sizeof r->legatoGrace);
    r->endingMask = 0;
    r->keysTransposeSeen = 0;
    MeasureState m{};
    m.track = track;
    m.numerator = 4;
    m.denominator = 4;
    uint32_t bar = 0;
    for (XmlNode* measure = part->partNode->firstChild; measure; measure = measure->next) {
        if (!is(measure, "measure")) continue;
        if (track == 0) {
            if (s->bars.count >= kMusicXmlMaxBars) return false;
            ImportBar* b = reserveImportBar(s);
            std::memset(b, 0, sizeof *b);
            b->numerator = m.numerator;
            b->denominator = m.denominator;
            b->endings = r->endingMask;
            r->barImplicit.push(textEquals(measure->attribute("implicit", "no"), "yes") ? 1 : 0);
        } else if (bar >= s->bars.count) {
            break;
        }
        m.bar = bar;
        m.position = 0;
        m.lastStart = 0;
        m.largest = 0;
        for (XmlNode* c = measure->firstChild; c; c = c->next) {
            if (is(c, "attributes")) {
                readAttributes(r, &m, c);
            } else if (is(c, "note")) {
                readNote(r, part, &m, c);
            } else if (is(c, "backup")) {
                m.position -= ticksOf(r, c->childText("duration", nullptr));
                if (m.position < 0) m.position = 0;
            } else if (is(c, "forward")) {
                m.position += ticksOf(r, c->childText("duration", nullptr));
                if (m.position < 0) m.position = 0;
            } else if (is(c, "direction")) {
                readDirection(r, &m, c);
            } else if (is(c, "sound")) {
                tempoEvent(r, m.bar, m.position, decimalOr(c->attribute("tempo", nullptr), 0));
                applySoundMarks(r, c, m.bar, m.position > 0 && m.position >= nominalLength(r, m.bar) - kEpsilon);
            } else if (is(c, "harmony")) {
                readHarmony(r, &m, c);
            } else if (is(c, "barline")) {
                if (track == 0) readBarline(r, &m, c);
            }
            if (m.position > m.largest) m.largest = m.position;
        }
        ImportBar& b = s->bars.data[m.bar];
        if (m.largest > b.contentLength) b.contentLength = m.largest;
        ++bar;
    }
    ImportTrack& t = s->tracks.data[track];
    if (t.isKeys) t.leftHandVoices = r->slotStaff2;
    // Graces that no main note of their voice followed are lost; say so.
    for (const MusicXmlGraceQueue& q : r->graces) r->report->notesDropped += int32_t(q.count);
    return true;
}

}  // namespace kv

#include <cstring>

#include "core/io/gp/GpifReader.h"
#include "core/model/NoteEffects.h"

namespace kv {
namespace {

bool textIs(const char* text, const char* word) { return text && std::strcmp(text, word) == 0; }

double noteValueTicks(const char* value) {
    static const struct {
        const char* name;
        double ticks;
    } kValues[] = {{"Long", 15360}, {"DoubleWhole", 7680}, {"Whole", 3840}, {"Half", 1920},
                   {"Quarter", 960}, {"Eighth", 480},     {"16th", 240},    {"32nd", 120},
                   {"64th", 60},     {"128th", 30},       {"256th", 15}};
    for (const auto& v : kValues)
        if (textIs(value, v.name)) return v.ticks;
    return 960;
}

uint8_t dynamicVelocity(const char* dynamic) {
    static const char* const kNames[] = {"PPP", "PP", "P", "MP", "MF", "F", "FF", "FFF"};
    for (uint32_t i = 0; i < 8; ++i)
        if (textIs(dynamic, kNames[i])) return uint8_t(15 + 16 * i);
    return 95;
}

struct Rhythm {
    double base = 960, dotted = 960, played = 960;
    uint8_t count = 0, normal = 0;
};

Rhythm readRhythm(const GpifReader* r, const XmlNode* beat) {
    Rhythm out;
    const XmlNode* ref = beat->child("Rhythm");
    const int32_t id = ref ? gpifInt(ref->attribute("ref", nullptr), -1) : -1;
    const XmlNode* rhythm = poolAt(r->rhythmPool, id);
    if (!rhythm) return out;
    out.base = noteValueTicks(rhythm->childText("NoteValue", "Quarter"));
    out.dotted = out.base;
    if (const XmlNode* dot = rhythm->child("AugmentationDot")) {
        const int32_t dots = gpifInt(dot->attribute("count", "1"), 1);
        static const double kDots[] = {1.0, 1.5, 1.75, 1.875};
        out.dotted = out.base * (dots >= 1 && dots <= 3 ? kDots[dots] : 1.0);
    }
    out.played = out.dotted;
    const XmlNode* primary = rhythm->child("PrimaryTuplet");
    const XmlNode* secondary = rhythm->child("SecondaryTuplet");
    int32_t n = 0, d = 0;
    if (primary) {
        n = gpifInt(primary->attribute("num", "1"), 1);
        d = gpifInt(primary->attribute("den", "1"), 1);
        if (n > 0 && d > 0) out.played = out.dotted * d / n;
    }
    if (secondary) {
        const int32_t p = gpifInt(secondary->attribute("num", "1"), 1);
        const int32_t q = gpifInt(secondary->attribute("den", "1"), 1);
        if (p > 0 && q > 0) out.played = out.played * q / p;
    }
    if (primary && !secondary && n >= 2 && n <= 16 && d >= 1 && d <= 16) {
        out.count = uint8_t(n);
        out.normal = uint8_t(d);
    }
    return out;
}

// A strum's span from the beat's XProperty of that id: 1..3840 ticks, else the fallback.
int16_t xPropertySpan(const XmlNode* beat, const char* id, int16_t fallback) {
    const XmlNode* props = beat->child("XProperties");
    for (const XmlNode* x = props ? props->firstChild : nullptr; x; x = x->next) {
        if (!textIs(x->attribute("id", nullptr), id)) continue;
        const int32_t v = gpifInt(x->childText("Int", nullptr), 0);
        return v >= 1 && v <= 3840 ? int16_t(v) : fallback;
    }
    return fallback;
}

// Notes of the beats that waited for this one.
void readWaitingGraces(GpifReader* r, uint32_t track, uint32_t voice, uint32_t bar, double position) {
    const uint32_t slot = track * 4 + voice;
    const uint32_t c = r->pendingGraceCount[slot];
    if (c == 0) return;
    const double length = c == 1 ? 120 : c == 2 ? 60 : 30;
    const XmlNode* first = r->pendingGraceBeats[slot * kGpifMaxWaitingGraces];
    const bool onBeat = textIs(first->childText("GraceNotes", nullptr), "OnBeat");
    r->graceKind = onBeat ? 2 : 1;
    r->graceAnchor = position;
    r->graceSpan = c * length;
    for (uint32_t k = 0; k < c; ++k) {
        const XmlNode* grace = r->pendingGraceBeats[slot * kGpifMaxWaitingGraces + k];
        const double start = onBeat ? position + k * length : position - (c - k) * length;
        const uint8_t velocity = dynamicVelocity(grace->childText("Dynamic", nullptr));
        gpifIdList(grace->childText("Notes", nullptr), &r->noteIds);
        for (uint32_t i = 0; i < r->noteIds.count; ++i) {
            const XmlNode* note = poolAt(r->notePool, r->noteIds[i]);
            if (note) readGpifNote(r, note, track, voice, bar, start, length, velocity, 0);
        }
    }
    r->graceKind = 0;
    r->graceAnchor = 0;
    r->graceSpan = 0;
    r->pendingGraceCount[slot] = 0;
}

uint32_t readBeatMarks(GpifReader* r, const XmlNode* beat) {
    r->beatWhammy = ModCurve{};
    r->beatTremolo = 0;
    r->beatHairpin = 0;
    Bend curve{};
    bool whammyRead = false;
    GpifProperties properties;
    gpifGatherProperties(beat, &properties);
    if (gpifProperty(properties, "WhammyBar")) {
        readGpifBend(properties, "WhammyBar", &curve);
        whammyRead = true;
    } else if (const XmlNode* w = beat->child("Whammy")) {
        // Later files keep the whammy curve in attributes of the beat's own element.
        GpifBendValues v;
        v.originValue = gpifReal(w->attribute("originValue", nullptr), 0);
        v.originOffset = gpifReal(w->attribute("originOffset", nullptr), 0);
        v.destinationValue = gpifReal(w->attribute("destinationValue", nullptr), 0);
        v.destinationOffset = gpifReal(w->attribute("destinationOffset", nullptr), 100);
        v.middleValue = gpifReal(w->attribute("middleValue", nullptr), 0);
        v.middleOffset1 = gpifReal(w->attribute("middleOffset1", nullptr), -1);
        v.middleOffset2 = gpifReal(w->attribute("middleOffset2", nullptr), -1);
        v.hasMiddle = w->attribute("middleValue", nullptr) != nullptr;
        buildGpifBend(v, &curve);
        whammyRead = true;
    }
    if (whammyRead) {
        GpWhammy whammy{};
        whammy.count = curve.count;
        for (uint32_t i = 0; i < 8; ++i) whammy.points[i] = GpWhammyPoint{curve.points[i].position, curve.points[i].cents};
        whammyFromPoints(&r->beatWhammy, whammy);
    }
    const char* tremolo = beat->childText("Tremolo", nullptr);
    r->beatTremolo = textIs(tremolo, "1/2") ? 8 : textIs(tremolo, "1/4") ? 16 : textIs(tremolo, "1/8") ? 32 : 0;
    const char* hairpin = beat->childText("Hairpin", nullptr);
    r->beatHairpin = textIs(hairpin, "Crescendo") ? 1 : textIs(hairpin, "Decrescendo") ? -1 : 0;
    r->beatStrum = 0;
    r->beatStrumSpan = 0;
    const XmlNode* rasgueado = gpifProperty(properties, "Rasgueado");
    const char* pattern = rasgueado ? rasgueado->childText("Rasgueado", "") : beat->childText("Rasgueado", "");
    r->beatRasgueado = uint8_t(rasgueadoFromKey(pattern));
    if (const XmlNode* brush = gpifProperty(properties, "Brush")) {
        r->beatStrum = textIs(brush->childText("Direction", nullptr), "Up") ? 2 : 1;
        r->beatStrumSpan = xPropertySpan(beat, "687935489", 60);
    } else if (const XmlNode* arpeggio = beat->child("Arpeggio")) {
        r->beatStrum = textIs(arpeggio->text, "Up") ? 4 : 3;
        r->beatStrumSpan = xPropertySpan(beat, "687931393", 120);
    }
    r->beatTechnique = gpifProperty(properties, "Slapped") ? 1 : gpifProperty(properties, "Popped") ? 2 : 0;
    uint32_t flags = 0;
    if (const XmlNode* pick = gpifProperty(properties, "PickStroke"))
        flags |= textIs(pick->childText("Direction", nullptr), "Up") ? ArticulationBit::kPickUp
                                                                     : ArticulationBit::kPickDown;
    if (beat->child("Vibrato") || gpifProperty(properties, "VibratoWTremBar")) flags |= ArticulationBit::kVibrato;
    return flags;
}

// The first ordinary note appended for the beat, or null.
ImportNote* firstMainNote(ImportScore* s, uint32_t from) {
    for (uint32_t i = from; i < s->notes.count; ++i)
        if (!s->notes[i].isGrace) return &s->notes[i];
    return nullptr;
}

void readLyrics(const XmlNode* lyrics, ImportNote* note) {
    uint32_t line = 0;
    for (const XmlNode* l = lyrics ? lyrics->firstChild : nullptr; l && line < 5; l = l->next) {
        if (std::strcmp(l->name, "Line") != 0) continue;
        const uint32_t k = line++;
        if (!note || !l->text[0]) continue;
        uint32_t at = 0;
        char syllable[24];
        uint8_t hyphen = 0;
        if (!nextLyricSyllable(l->text, &at, syllable, sizeof syllable, &hyphen)) continue;
        if (k == 0) {
            std::memcpy(note->lyric, syllable, sizeof syllable);
            note->lyricHyphen = hyphen;
        } else {
            std::memcpy(note->verses[k - 1], syllable, sizeof syllable);
            note->verseHyphens[k - 1] = hyphen;
        }
    }
}

void readChord(GpifReader* r, const char* id, const GpifStaff& staff, uint32_t track, uint32_t voice, uint32_t bar,
               double position) {
    const XmlNode* items = staff.chordItems->child("Items");
    const XmlNode* item = nullptr;
    for (const XmlNode* c = items ? items->firstChild : nullptr; c && !item; c = c->next)
        if (std::strcmp(c->name, "Item") == 0 && textIs(c->attribute("id", nullptr), id)) item = c;
    if (!item) return;
    ImportChord chord{};
    chord.bar = bar;
    chord.offset = position;
    chord.track = uint8_t(track);
    chord.voice = uint8_t(voice);
    gpifCopyText(chord.name, 24, item->attribute("name", ""));
    const XmlNode* diagram = item->child("Diagram");
    const uint32_t strings = r->score->tracks[track].stringCount;
    if (diagram) {
        const int32_t s = gpifInt(diagram->attribute("stringCount", "0"), 0);
        const int32_t b = gpifInt(diagram->attribute("baseFret", "0"), 0);
        if (s >= 1 && s <= 8 && uint32_t(s) == strings && b >= 0 && b <= 98) {
            chord.hasDiagram = 1;
            chord.baseFret = uint8_t(b + 1);
            std::memset(chord.frets, 255, uint32_t(s));
            for (const XmlNode* f = diagram->firstChild; f; f = f->next) {
                if (std::strcmp(f->name, "Fret") != 0) continue;
                const int32_t g = gpifInt(f->attribute("string", "-1"), -1);
                const int32_t fret = gpifInt(f->attribute("fret", "-1"), -1);
                if (g >= 0 && g < s && fret >= 0 && fret + b <= 99) chord.frets[s - 1 - g] = uint8_t(fret + b);
            }
        }
    }
    if (chord.name[0] || chord.hasDiagram) r->score->chords.push(chord);
}

}  // namespace

double readGpifBeat(GpifReader* r, const XmlNode* beat, uint32_t track, uint32_t voice, const GpifStaff& staff,
                    uint32_t bar, double position) {
    const Rhythm rhythm = readRhythm(r, beat);
    const uint32_t slot = track * 4 + voice;
    if (beat->child("GraceNotes")) {
        uint8_t& waiting = r->pendingGraceCount[slot];
        if (waiting < kGpifMaxWaitingGraces) r->pendingGraceBeats[slot * kGpifMaxWaitingGraces + waiting++] = beat;
        return 0;
    }
    readWaitingGraces(r, track, voice, bar, position);
    const uint8_t velocity = dynamicVelocity(beat->childText("Dynamic", nullptr));
    const uint32_t flags = readBeatMarks(r, beat);

    ImportScore* s = r->score;
    const uint32_t before = s->notes.count;
    gpifIdList(beat->childText("Notes", nullptr), &r->noteIds);
    for (uint32_t i = 0; i < r->noteIds.count; ++i) {
        const XmlNode* note = poolAt(r->notePool, r->noteIds[i]);
        if (note) readGpifNote(r, note, track, voice, bar, position, rhythm.played, velocity, flags);
    }
    const char* freeText = beat->childText("FreeText", "");
    if (freeText[0])
        if (ImportNote* n = firstMainNote(s, before)) gpifCopyText(n->text, sizeof n->text, freeText);
    readLyrics(beat->child("Lyrics"), firstMainNote(s, before));
    const char* chord = beat->childText("Chord", nullptr);
    if (chord && staff.chordItems) readChord(r, chord, staff, track, voice, bar, position);

    accumulateTuplet(&r->tupletSlots, s, track, voice, int32_t(bar), position, rhythm.dotted, rhythm.base,
                     rhythm.count, rhythm.normal, rhythm.played);

    r->legatoResolved = 0;
    r->beatGraceCount = 0;
    r->beatStrum = 0;
    r->beatStrumSpan = 0;
    r->beatTechnique = 0;
    r->beatRasgueado = 0;
    r->beatWhammy = ModCurve{};
    r->beatTremolo = 0;
    r->beatHairpin = 0;
    return rhythm.played;
}

}  // namespace kv

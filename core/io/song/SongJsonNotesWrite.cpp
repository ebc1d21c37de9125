#include <cstring>

#include "core/io/song/SongJsonNames.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/NoteEffects.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

using CB = ComponentBit;
constexpr uint32_t kNote = CB::kNoteCore | CB::kNoteClip;
constexpr const char* kNudgeKeys[4] = {"dynamic", "words", "technique", "fingering"};

void integerIfSet(JsonWriter& w, const char* key, int64_t value) {
    if (value == 0) return;
    w.key(key);
    w.integer(value);
}

template <uint32_t N>
void text(JsonWriter& w, const char (&field)[N]) {
    w.stringN(field, rowTextLength(field, N));
}

void writeTexts(JsonWriter& w, const EntitySnapshot& s) {
    if (s.has(CB::kLyric)) {
        w.key("lyric");
        text(w, s.lyric.text);
        if (s.lyric.hyphen) {
            w.key("hyphen");
            w.boolean(true);
        }
    }
    if (s.has(CB::kVerses)) {
        uint32_t last = 0;
        for (uint32_t i = 0; i < 4; ++i)
            if (s.verses.text[i][0]) last = i + 1;
        w.key("verses");
        w.beginArray(true);
        for (uint32_t i = 0; i < last; ++i) {
            char verse[sizeof s.verses.text[i] + 1];
            uint32_t n = rowTextLength(s.verses.text[i], sizeof s.verses.text[i]);
            std::memcpy(verse, s.verses.text[i], n);
            if (s.verses.hyphen[i]) verse[n++] = '-';
            w.stringN(verse, n);
        }
        w.endArray();
    }
    if (s.has(CB::kNoteText)) {
        w.key("text");
        text(w, s.noteText.text);
    }
    if (s.has(CB::kNudge)) {
        w.key("nudge");
        w.beginObject(true);
        for (uint32_t i = 0; i < 4; ++i) {
            if (s.nudge.x[i] == 0 && s.nudge.y[i] == 0) continue;
            w.key(kNudgeKeys[i]);
            w.beginArray(true);
            w.integer(s.nudge.x[i]);
            w.integer(s.nudge.y[i]);
            w.endArray();
        }
        w.endObject();
    }
    if (s.has(CB::kTechniqueChoice)) {
        w.key("technique");
        w.string(s.techniqueChoice.technique == 1 ? "slap" : "pop");
    }
    if (s.has(CB::kFingering)) {
        integerIfSet(w, "finger", s.fingering.finger);
        integerIfSet(w, "pluck", s.fingering.pluck);
        integerIfSet(w, "hand", s.fingering.hand);
    }
    if (s.has(CB::kNoteHints)) {
        integerIfSet(w, "spell", s.noteHints.spell);
        integerIfSet(w, "stem", s.noteHints.stem);
        integerIfSet(w, "beam", s.noteHints.beam);
        integerIfSet(w, "staff", s.noteHints.staff);
    }
}

void writeArticulations(JsonWriter& w, const EntitySnapshot& s) {
    if (!s.has(CB::kArticulations) || s.articulations.bits == 0) return;
    uint32_t bits = s.articulations.bits;
    w.key("articulations");
    w.beginArray(true);
    for (uint32_t i = 0; i < kArticulationNameCount; ++i)
        if ((bits >> i) & 1) w.string(kArticulationNames[i]);
    w.endArray();
    uint32_t fret = (bits & ArticulationBit::kHarmonicFretMask) >> ArticulationBit::kHarmonicFretShift;
    if ((bits & (ArticulationBit::kArtificialHarmonic | ArticulationBit::kTappedHarmonic)) && fret != 0 &&
        fret != 12) {
        w.key("harmonicFret");
        w.integer(fret);
    }
}

void writeBendAndMods(JsonWriter& w, const EntitySnapshot& s) {
    if (s.has(CB::kBend)) {
        w.key("bend");
        w.beginArray(true);
        for (uint32_t i = 0; i < s.bend.count && i < 8; ++i) {
            w.beginArray(true);
            w.integer(s.bend.points[i].position);
            w.integer(s.bend.points[i].cents);
            w.endArray();
        }
        w.endArray();
    }
    if (s.has(CB::kMods)) {
        w.key("mods");
        w.beginArray(true);
        for (uint32_t i = 0; i < s.mods.count && i < 3; ++i) {
            const ModCurve& c = s.mods.curves[i];
            const char* target = kModTargetNames.nameOf(c.target);
            w.beginObject(true);
            w.key("target");
            w.string(target ? target : "");
            if (c.target == ModTarget::kCc) {
                w.key("number");
                w.integer(c.number);
            }
            if (c.flags & ModFlag::kWhammy) {
                w.key("whammy");
                w.boolean(true);
            }
            w.key("points");
            w.beginArray(true);
            for (uint32_t k = 0; k < c.pointCount && k < 6; ++k) {
                w.beginArray(true);
                w.integer(c.points[k].position);
                w.integer(c.points[k].value);
                w.endArray();
            }
            w.endArray();
            w.endObject();
        }
        w.endArray();
    }
}

void writeOrnament(JsonWriter& w, const EntitySnapshot& s) {
    if (!s.has(CB::kOrnament)) return;
    const Ornament& o = s.ornament;
    integerIfSet(w, "tremolo", o.tremolo);
    if (o.trill) {
        w.key("trill");
        w.integer(o.trill);
        w.key("trillStep");
        w.integer(o.trillStep);
    }
    if (o.strum >= 1 && o.strum <= 4) {
        w.key("strum");
        w.string(kStrumNames.nameOf(o.strum));
        w.key("strumSpan");
        w.integer(o.strumSpan);
    }
    if (const RasgueadoPattern* p = rasgueadoPattern(o.rasgueado)) {
        w.key("rasgueado");
        w.string(p->key);
    }
}

void writeGraces(JsonWriter& w, const EntitySnapshot& s, bool fretted) {
    if (!s.has(CB::kGraces)) return;
    w.key("grace");
    w.beginArray(true);
    for (uint32_t i = 0; i < s.graces.count && i < 8; ++i) {
        const GraceNote& g = s.graces.notes[i];
        w.beginObject(true);
        w.key("offset");
        w.integer(g.offset);
        w.key("length");
        w.integer(g.length);
        if (fretted) {
            w.key("string");
            w.integer(g.string);
        }
        w.key(fretted ? "fret" : "pitch");
        w.integer(g.fret);
        w.key("velocity");
        w.integer(g.velocity);
        if (g.flags & GraceFlag::kDead) {
            w.key("dead");
            w.boolean(true);
        }
        if (g.flags & GraceFlag::kLegato) {
            w.key("legato");
            w.boolean(true);
        }
        if (g.flags & GraceFlag::kSlide) {
            w.key("slide");
            w.boolean(true);
        }
        w.endObject();
    }
    w.endArray();
}

void writeNote(JsonWriter& w, const EntitySnapshot& s) {
    bool fretted = s.has(CB::kStringFret);
    w.beginObject(true);
    w.key("start");
    w.integer(s.noteCore.start);
    w.key("length");
    w.integer(s.noteCore.length);
    w.key("velocity");
    w.integer(s.noteCore.velocity);
    integerIfSet(w, "detune", s.noteCore.detune);
    writeTexts(w, s);
    if (fretted) {
        w.key("string");
        w.integer(s.stringFret.string);
        w.key("fret");
        w.integer(s.stringFret.fret);
    } else {
        w.key("pitch");
        w.integer(s.noteCore.pitch);
    }
    writeArticulations(w, s);
    writeBendAndMods(w, s);
    writeOrnament(w, s);
    writeGraces(w, s, fretted);
    w.endObject();
}

// Strings a chord diagram shows on the clip's track.
uint32_t diagramStrings(const Document& d, uint32_t clipId) {
    const Track* t = d.trackOfClip(clipId);
    if (!t) return 0;
    uint32_t strings = t->kind == kTrackChords ? 6 : t->count;
    return strings < 8 ? strings : 8;
}

void writeChord(JsonWriter& w, const Chord& c, uint32_t strings) {
    w.beginObject(true);
    w.key("start");
    w.integer(c.start);
    w.key("name");
    text(w, c.name);
    integerIfSet(w, "dx", c.dx);
    integerIfSet(w, "dy", c.dy);
    if (c.hasFrets) {
        w.key("fret");
        w.integer(c.fret);
        w.key("frets");
        w.beginArray(true);
        for (uint32_t i = 0; i < strings; ++i) w.integer(int8_t(c.frets[i]));
        w.endArray();
    }
    w.endObject();
}

// Position of a note among the clip's notes as written, -1 when absent.
int64_t positionOf(const Array<uint64_t>& written, uint64_t handle) {
    for (uint32_t i = 0; i < written.count; ++i)
        if (written.data[i] == handle) return i;
    return -1;
}

void writeSlurs(SongJsonOut& out, uint32_t clipId, const Array<uint64_t>& written) {
    const Document& d = *out.doc;
    JsonWriter& w = *out.w;
    uint32_t count;
    uint32_t first = out.slursByClip.find(clipId, &count);
    bool any = false;
    for (uint32_t i = first; i < first + count; ++i) any = any || d.isSlurValid(d.slurs[out.slursByClip.refs[i].row]);
    if (!any) return;
    w.key("slurs");
    w.beginArray();
    for (uint32_t i = first; i < first + count; ++i) {
        const Slur& s = d.slurs[out.slursByClip.refs[i].row];
        if (!d.isSlurValid(s)) continue;
        w.beginObject(true);
        w.key("id");
        w.integer(s.id);
        w.key("from");
        w.integer(positionOf(written, s.from));
        w.key("to");
        w.integer(positionOf(written, s.to));
        if (s.kind) {
            w.key("kind");
            w.string(kSlurKindNames.nameOf(s.kind));
        }
        if (s.placement) {
            w.key("placement");
            w.string(kSlurPlaceNames.nameOf(s.placement));
        }
        w.endObject();
    }
    w.endArray();
}

void writeTuplets(SongJsonOut& out, uint32_t clipId) {
    const Document& d = *out.doc;
    JsonWriter& w = *out.w;
    uint32_t count;
    uint32_t first = out.tupletsByClip.find(clipId, &count);
    if (!count) return;
    w.key("rhythm");
    w.beginArray();
    for (uint32_t i = first; i < first + count; ++i) {
        const Tuplet& t = d.tuplets[out.tupletsByClip.refs[i].row];
        w.beginObject(true);
        w.key("id");
        w.integer(t.id);
        w.key("start");
        w.integer(t.start);
        w.key("length");
        w.integer(t.length);
        w.key("count");
        w.integer(t.count);
        w.key("normal");
        w.integer(t.normal);
        w.key("value");
        w.integer(t.value);
        w.endObject();
    }
    w.endArray();
}

}  // namespace

void writeClipContents(SongJsonOut& out, uint32_t clipId) {
    const Document& d = *out.doc;
    JsonWriter& w = *out.w;
    const StoredClip* clip = d.clipById(clipId);
    Array<uint64_t> written;
    written.init(d.allocator);
    EntitySnapshot s;

    w.key("notes");
    w.beginArray();
    for (uint64_t h : clip->notes) {
        if (!d.entities.isAlive(h) || (d.entities.mask(h) & kNote) != kNote) continue;
        d.entities.get(h, &s);
        writeNote(w, s);
        written.push(h);
    }
    w.endArray();

    if (clip->chords.count) {
        uint32_t strings = diagramStrings(d, clipId);
        w.key("chords");
        w.beginArray();
        for (uint64_t h : clip->chords) {
            if (!d.entities.isAlive(h) || !(d.entities.mask(h) & CB::kChord)) continue;
            d.entities.get(h, &s);
            writeChord(w, s.chord, strings);
        }
        w.endArray();
    }
    writeSlurs(out, clipId, written);
    writeTuplets(out, clipId);
    written.free();
}

}  // namespace kv

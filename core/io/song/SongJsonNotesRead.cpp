#include <cstring>

#include "core/io/json/JsonMembers.h"
#include "core/io/song/SongJsonNames.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/NoteEffects.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

using CB = ComponentBit;
constexpr int64_t kMaxTick = int64_t(1) << 40;
constexpr const char* kNudgeKeys[4] = {"dynamic", "words", "technique", "fingering"};
constexpr uint32_t kMaxVerseBytes = sizeof(Verses::text[0]) - 1;
// Slurs and tuplets are checked under an id no row has, then numbered.
constexpr uint32_t kCheckId = UINT32_MAX;

bool between(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

// The members of a note the reader knows, each found once per note.
enum NoteMember : uint32_t {
    kStart, kLength, kVelocity, kDetune, kNudge, kVerses, kLyric, kHyphen, kText, kTechnique, kFinger,
    kPluck, kHand, kSpell, kStem, kBeam, kStaff, kFret, kString, kPitch, kArticulations, kHarmonicFret,
    kBend, kMods, kTremolo, kTrill, kTrillStep, kStrumSpan, kStrum, kRasgueado, kGrace, kNoteMemberCount
};
constexpr const char* kNoteMemberNames[kNoteMemberCount] = {
    "start", "length", "velocity", "detune", "nudge", "verses", "lyric", "hyphen", "text", "technique", "finger",
    "pluck", "hand", "spell", "stem", "beam", "staff", "fret", "string", "pitch", "articulations", "harmonicFret",
    "bend", "mods", "tremolo", "trill", "trillStep", "strumSpan", "strum", "rasgueado", "grace"};
constexpr JsonNameTable<kNoteMemberCount> kNoteMembers(kNoteMemberNames);
static_assert(kNoteMembers.multiplier != 0, "note member names hash apart");

using Note = JsonMembers<kNoteMemberCount>;

// A string member of 1..max bytes into a zero-filled field; absent is fine.
bool readText(Note& note, uint32_t key, char* field, uint32_t width, bool* present) {
    JsonNode* n = note.get(key);
    *present = n != nullptr;
    if (!n) return true;
    if (n->type != kJsonString) return false;
    size_t length = std::strlen(n->string);
    if (length < 1 || length > width - 1) return false;
    std::memset(field, 0, width);
    std::memcpy(field, n->string, length);
    return true;
}

bool readNudge(Note& note, EntitySnapshot* s) {
    JsonNode* n = note.get(kNudge);
    if (!n || n->type != kJsonObject) return true;
    Nudge nudge{};
    bool any = false;
    for (uint32_t i = 0; i < 4; ++i) {
        JsonNode* v = n->member(kNudgeKeys[i]);
        if (!v) continue;
        int64_t x, y;
        if (v->type != kJsonArray || v->count < 2 || !truncatedIn(v->firstChild, -127, 127, &x) ||
            !truncatedIn(v->firstChild->next, -127, 127, &y))
            return false;
        nudge.x[i] = int8_t(x);
        nudge.y[i] = int8_t(y);
        any = any || x != 0 || y != 0;
    }
    if (any) {
        s->nudge = nudge;
        s->mask |= CB::kNudge;
    }
    return true;
}

// A trailing "-" marks a hyphen. All texts empty store nothing: the note
// keeps no verses rather than being lost for an empty list.
bool readVerses(Note& note, EntitySnapshot* s) {
    JsonNode* n = note.get(kVerses);
    if (!n) return true;
    if (n->type != kJsonArray || n->count > 4) return false;
    Verses verses{};
    bool any = false;
    uint32_t i = 0;
    for (JsonNode* e = n->firstChild; e; e = e->next, ++i) {
        if (e->type != kJsonString) return false;
        size_t length = std::strlen(e->string);
        bool hyphen = false;
        if (length > 0 && e->string[length - 1] == '-') {
            --length;
            hyphen = length > 0;
        }
        if (length > kMaxVerseBytes) return false;
        std::memcpy(verses.text[i], e->string, length);
        verses.hyphen[i] = hyphen ? 1 : 0;
        any = any || length > 0;
    }
    if (any) {
        s->verses = verses;
        s->mask |= CB::kVerses;
    }
    return true;
}

bool readMarks(Note& note, EntitySnapshot* s) {
    bool present;
    if (!readText(note, kLyric, s->lyric.text, sizeof s->lyric.text, &present)) return false;
    if (present) {
        s->lyric.hyphen = note.booleanOr(kHyphen, false) ? 1 : 0;
        s->mask |= CB::kLyric;
    }
    if (!readText(note, kText, s->noteText.text, sizeof s->noteText.text, &present)) return false;
    if (present) s->mask |= CB::kNoteText;

    if (JsonNode* t = note.get(kTechnique)) {
        if (t->type != kJsonString) return false;
        uint8_t choice = std::strcmp(t->string, "slap") == 0 ? 1 : std::strcmp(t->string, "pop") == 0 ? 2 : 0;
        if (choice) {
            s->techniqueChoice.technique = choice;
            s->mask |= CB::kTechniqueChoice;
        }
    }

    if (note.peek(kFinger) || note.peek(kPluck) || note.peek(kHand)) {
        int64_t finger = note.integerOr(kFinger, 0);
        int64_t pluck = note.integerOr(kPluck, 0);
        int64_t hand = note.integerOr(kHand, 0);
        if (!between(finger, 0, 5) || !between(pluck, 0, 5) || !between(hand, 0, 3)) return false;
        s->fingering = {uint8_t(finger), uint8_t(pluck), uint8_t(hand), 0};
        if (finger || pluck || hand) s->mask |= CB::kFingering;
    }

    if (note.peek(kSpell) || note.peek(kStem) || note.peek(kBeam) || note.peek(kStaff)) {
        int64_t spell = note.integerOr(kSpell, 0);
        int64_t stem = note.integerOr(kStem, 0);
        int64_t beam = note.integerOr(kBeam, 0);
        int64_t staff = note.integerOr(kStaff, 0);
        if (!between(spell, -1, 1) || !between(stem, 0, 2) || !between(beam, 0, 2) || !between(staff, 0, 3))
            return false;
        s->noteHints = {int8_t(spell), uint8_t(stem), uint8_t(beam), uint8_t(staff)};
        if (spell || stem || beam || staff) s->mask |= CB::kNoteHints;
    }
    return true;
}

bool readPosition(Note& note, EntitySnapshot* s) {
    if (note.get(kFret)) {
        int64_t string = note.integerOr(kString, -1);
        int64_t fret = note.integerOr(kFret, -1);
        if (!between(string, 0, 15) || !between(fret, -99, 99)) return false;
        s->stringFret.string = uint8_t(string);
        s->stringFret.fret = int8_t(fret);
        s->mask |= CB::kStringFret;
        return true;
    }
    int64_t pitch = note.integerOr(kPitch, -1);
    if (!between(pitch, 0, 127)) return false;
    s->noteCore.pitch = uint8_t(pitch);
    return true;
}

void readArticulations(Note& note, EntitySnapshot* s) {
    JsonNode* n = note.get(kArticulations);
    uint32_t bits = 0;
    if (n && n->type == kJsonArray) {
        for (JsonNode* e = n->firstChild; e; e = e->next) {
            if (e->type != kJsonString) continue;
            for (uint32_t i = 0; i < kArticulationNameCount; ++i)
                if (std::strcmp(e->string, kArticulationNames[i]) == 0) bits |= 1u << i;
            if (std::strcmp(e->string, kLegatoSlideName) == 0) bits |= kLegatoSlideBit;
        }
    }
    if (bits & (ArticulationBit::kArtificialHarmonic | ArticulationBit::kTappedHarmonic)) {
        int64_t fret = note.integerOr(kHarmonicFret, 12);
        if (between(fret, 1, 24) && fret != 12) bits |= uint32_t(fret) << ArticulationBit::kHarmonicFretShift;
    }
    if (bits) {
        s->articulations.bits = bits;
        s->mask |= CB::kArticulations;
    }
}

// Points of [position, value] pairs: exactly two numbers each, cut toward zero.
bool pairIn(const JsonNode* e, int64_t lowA, int64_t highA, int64_t lowB, int64_t highB, int64_t* a, int64_t* b) {
    return e->type == kJsonArray && e->count == 2 && truncatedIn(e->firstChild, lowA, highA, a) &&
           truncatedIn(e->firstChild->next, lowB, highB, b);
}

void readBend(Note& note, EntitySnapshot* s) {
    JsonNode* n = note.get(kBend);
    if (!n || n->type != kJsonArray) return;
    Bend bend{};
    for (JsonNode* e = n->firstChild; e && bend.count < 8; e = e->next) {
        int64_t position, cents;
        if (!pairIn(e, 0, 1000, -2400, 2400, &position, &cents)) continue;
        if (bend.count && position < bend.points[bend.count - 1].position) continue;
        bend.points[bend.count++] = {uint16_t(position), int16_t(cents)};
    }
    if (bend.count) {
        s->bend = bend;
        s->mask |= CB::kBend;
    }
}

void readMods(SongJsonReader& r, Note& note, EntitySnapshot* s) {
    JsonNode* n = note.get(kMods);
    if (!n || n->type != kJsonArray) return;
    for (JsonNode* e = n->firstChild; e; e = e->next) {
        if (s->mods.count == 3) {
            r.drop();
            break;
        }
        ModCurve curve{};
        int32_t target = kModTargetNames.valueOf(e->stringOr("target", ""));
        int64_t number = target == ModTarget::kCc ? e->integerOr("number", -1) : 0;
        if (e->booleanOr("whammy", false)) curve.flags = ModFlag::kWhammy;
        JsonNode* points = e->member("points");
        if (points && points->type == kJsonArray)
            for (JsonNode* p = points->firstChild; p && curve.pointCount < 6; p = p->next) {
                int64_t offset, value;
                if (pairIn(p, 0, 1000, -32768, 32767, &offset, &value))
                    curve.points[curve.pointCount++] = {uint16_t(offset), int16_t(value)};
            }
        if (target < 0 || !between(number, 0, 127) || curve.pointCount == 0) {
            r.drop();
            continue;
        }
        curve.target = uint8_t(target);
        curve.number = uint8_t(number);
        EntitySnapshot with = *s;
        with.mods.curves[with.mods.count++] = curve;
        with.mask |= CB::kMods;
        if (!isRecordValid(*r.doc, with)) {
            r.drop();
            continue;
        }
        *s = with;
    }
}

void readOrnament(SongJsonReader& r, Note& note, EntitySnapshot* s) {
    if (!note.peek(kTremolo) && !note.peek(kTrill) && !note.peek(kStrum) && !note.peek(kRasgueado)) return;
    int64_t tremolo = note.integerOr(kTremolo, 0);
    int64_t trill = note.integerOr(kTrill, 0);
    int64_t trillStep = note.integerOr(kTrillStep, 0);
    int64_t strumSpan = note.integerOr(kStrumSpan, 0);
    JsonNode* strumNode = note.get(kStrum);
    int32_t strum = 0;
    if (strumNode) strum = strumNode->type == kJsonString ? kStrumNames.valueOf(strumNode->string) : -1;
    uint32_t rasgueado = rasgueadoFromKey(note.stringOr(kRasgueado, nullptr));
    if (!between(tremolo, 0, 64) || !between(trill, 0, 64) || !between(trillStep, -24, 24) ||
        !between(strumSpan, 0, 3840) || (strumNode && strum < 1)) {
        r.drop();
        return;
    }
    EntitySnapshot with = *s;
    with.ornament = {uint8_t(tremolo), uint8_t(trill), int8_t(trillStep), uint8_t(strum), uint16_t(strumSpan),
                     uint8_t(rasgueado), 0};
    with.mask |= CB::kOrnament;
    if (!isRecordValid(*r.doc, with)) {
        r.drop();
        return;
    }
    *s = with;
}

void readGraces(SongJsonReader& r, Note& note, EntitySnapshot* s, uint32_t clipId) {
    JsonNode* n = note.get(kGrace);
    if (!n || n->type != kJsonArray) return;
    bool fretted = s->has(CB::kStringFret);
    Graces& graces = s->graces;
    for (JsonNode* e = n->firstChild; e; e = e->next) {
        if (graces.count == 8) {
            r.drop();
            break;
        }
        int64_t offset = e->integerOr("offset", 0);
        int64_t length = e->integerOr("length", 0);
        int64_t velocity = e->integerOr("velocity", s->noteCore.velocity);
        int64_t string = fretted ? e->integerOr("string", -1) : 0;
        int64_t fret = e->integerOr(fretted ? "fret" : "pitch", -1);
        GraceNote g{};
        g.flags = uint8_t((e->booleanOr("dead", false) ? GraceFlag::kDead : 0) |
                          (e->booleanOr("legato", false) ? GraceFlag::kLegato : 0) |
                          (e->booleanOr("slide", false) ? GraceFlag::kSlide : 0));
        if (!between(offset, -1920, 1920) || !between(length, 1, 1920) || !between(velocity, 0, 127) ||
            !between(string, 0, 15) || !between(fret, 0, 127)) {
            r.drop();
            continue;
        }
        g.offset = int16_t(offset);
        g.length = uint16_t(length);
        g.string = uint8_t(string);
        g.fret = uint8_t(fret);
        g.velocity = uint8_t(velocity);
        if (r.doc->gracePitch(clipId, g) < 0) {
            r.drop();
            continue;
        }
        // After the graces of the same offset.
        uint32_t at = graces.count;
        while (at > 0 && graces.notes[at - 1].offset > g.offset) {
            graces.notes[at] = graces.notes[at - 1];
            --at;
        }
        graces.notes[at] = g;
        ++graces.count;
    }
    if (graces.count) s->mask |= CB::kGraces;
}

// Stores a checked snapshot under a new handle; 0 when the store is full.
uint64_t storeEntity(Document& d, const EntitySnapshot& s) {
    uint64_t h;
    d.newEntityId(&h);
    if (Handle::of(h).index >= kMaxEntitySlots) return 0;
    d.putEntity(h, &s, nullptr);
    return h;
}

uint64_t readNote(SongJsonReader& r, JsonNode* element, uint32_t clipId) {
    Note note;
    note.find(element, kNoteMembers);
    EntitySnapshot s;
    s.clear();
    s.mask = CB::kNoteCore | CB::kNoteClip;
    s.noteClip.clip = int32_t(clipId);
    s.noteCore.start = note.integerOr(kStart, -1);
    s.noteCore.length = note.integerOr(kLength, 0);
    int64_t velocity = note.integerOr(kVelocity, 100);
    int64_t detune = note.integerOr(kDetune, 0);
    if (!between(velocity, 1, 127) || !between(detune, -100, 100)) return 0;
    s.noteCore.velocity = uint8_t(velocity);
    s.noteCore.detune = int8_t(detune);
    if (!readNudge(note, &s) || !readVerses(note, &s) || !readMarks(note, &s) || !readPosition(note, &s)) return 0;
    readArticulations(note, &s);
    // The parts below are refused one by one; a note the Document refuses as
    // it stands is refused before them.
    if (!isRecordValid(*r.doc, s)) return 0;
    uint32_t checkedMask = s.mask;
    readBend(note, &s);
    readMods(r, note, &s);
    readOrnament(r, note, &s);
    readGraces(r, note, &s, clipId);
    // Each part below changes the note only by adding its component.
    if (s.mask != checkedMask && !isRecordValid(*r.doc, s)) return 0;
    return storeEntity(*r.doc, s);
}

bool readChord(SongJsonReader& r, JsonNode* e, uint32_t clipId) {
    EntitySnapshot s;
    s.clear();
    s.mask = CB::kChord | CB::kChordClip;
    s.chordClip.clip = int32_t(clipId);
    Chord& c = s.chord;
    c.start = e->integerOr("start", -1);
    c.setName(e->stringOr("name", ""));
    int64_t dx = e->integerOr("dx", 0);
    int64_t dy = e->integerOr("dy", 0);
    if (!between(c.start, 0, kMaxTick) || !between(dx, -127, 127) || !between(dy, -127, 127)) return false;
    c.dx = int8_t(dx);
    c.dy = int8_t(dy);
    JsonNode* frets = e->member("frets");
    if (frets && frets->type == kJsonArray) {
        int64_t base = e->integerOr("fret", 1);
        if (!between(base, 1, 99)) return false;
        c.hasFrets = 1;
        c.fret = uint8_t(base);
        uint32_t i = 0;
        for (JsonNode* f = frets->firstChild; f && i < 8; f = f->next, ++i) {
            int64_t fret;
            if (!truncatedIn(f, -1, 99, &fret)) return false;
            c.frets[i] = uint8_t(int8_t(fret));
        }
    }
    return isRecordValid(*r.doc, s) && storeEntity(*r.doc, s) != 0;
}

// A row id from the file, or a fresh one when it is no id or taken.
template <class Taken>
uint32_t idOrFresh(SongJsonReader& r, JsonNode* e, const Taken& taken) {
    int64_t id = e->integerOr("id", 0);
    if (isRowId(id) && !taken(uint32_t(id))) return uint32_t(id);
    return r.freshId();
}

void readSlurs(SongJsonReader& r, JsonNode* node, uint32_t clipId) {
    if (!node || node->type != kJsonArray) return;
    Document& d = *r.doc;
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        int64_t from = e->integerOr("from", -1);
        int64_t to = e->integerOr("to", -1);
        int32_t kind = kSlurKindNames.valueOf(e->stringOr("kind", "slur"));
        int32_t placement = kSlurPlaceNames.valueOf(e->stringOr("placement", "auto"));
        int64_t notes = r.clipNotes.count;
        if (!between(from, 0, notes - 1) || !between(to, 0, notes - 1) || kind < 0 || placement < 0) {
            r.drop();
            continue;
        }
        Slur s{};
        s.id = kCheckId;
        s.clip = clipId;
        s.from = r.clipNotes[uint32_t(from)];
        s.to = r.clipNotes[uint32_t(to)];
        s.kind = uint8_t(kind);
        s.placement = uint8_t(placement);
        if (!d.isSlurValid(s)) {
            r.drop();
            continue;
        }
        s.id = idOrFresh(r, e, [&d](uint32_t id) { return d.slurById(id) != nullptr; });
        if (!s.id) {
            r.drop();
            continue;
        }
        d.put(kRecordSlur, s.id, &s, nullptr, nullptr, UINT32_MAX);
        r.raiseMaxId(s.id);
    }
}

void readChords(SongJsonReader& r, JsonNode* node, uint32_t clipId) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next)
        if (!readChord(r, e, clipId)) r.drop();
}

void readTuplets(SongJsonReader& r, JsonNode* node, uint32_t clipId) {
    if (!node || node->type != kJsonArray) return;
    Document& d = *r.doc;
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        Tuplet t{};
        t.id = kCheckId;
        t.clip = clipId;
        t.start = e->integerOr("start", -1);
        t.length = e->integerOr("length", 0);
        int64_t count = e->integerOr("count", 0);
        int64_t normal = e->integerOr("normal", 0);
        int64_t value = e->integerOr("value", 0);
        bool ok = between(t.start, 0, kMaxTick) && between(t.length, 1, kMaxTick) && between(count, 2, 16) &&
                  between(normal, 1, 16) && between(value, 2, 6);
        if (ok) {
            t.count = uint8_t(count);
            t.normal = uint8_t(normal);
            t.value = uint8_t(value);
            ok = d.isRhythmValid(t, true);
        }
        if (ok) t.id = idOrFresh(r, e, [&d](uint32_t id) { return d.tupletById(id) != nullptr; });
        if (!ok || !t.id) {
            r.drop();
            continue;
        }
        d.put(kRecordTuplet, t.id, &t, nullptr, nullptr, UINT32_MAX);
        r.raiseMaxId(t.id);
    }
}

}  // namespace

void readClipContents(SongJsonReader& r, JsonNode* clip, uint32_t clipId) {
    r.clipNotes.clear();
    JsonNode* notes = clip->member("notes");
    if (notes && notes->type == kJsonArray) {
        for (JsonNode* e = notes->firstChild; e; e = e->next) {
            r.noteHandle = e->type == kJsonObject ? readNote(r, e, clipId) : 0;
            if (!r.noteHandle) r.drop();
            r.clipNotes.push(r.noteHandle);
        }
    }
    readSlurs(r, clip->member("slurs"), clipId);
    readChords(r, clip->member("chords"), clipId);
    readTuplets(r, clip->member("rhythm"), clipId);
}

}  // namespace kv

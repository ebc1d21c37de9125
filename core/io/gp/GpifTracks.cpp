#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/io/gp/GpAmpNames.h"
#include "core/io/gp/GpifReader.h"

namespace kv {
namespace {

constexpr uint32_t kMaxImportTracks = 256;
constexpr uint32_t kMaxStaves = 4;

bool named(const XmlNode* n, const char* name) { return std::strcmp(n->name, name) == 0; }
bool contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }
bool endsWith(const char* text, const char* tail) {
    const size_t a = std::strlen(text), b = std::strlen(tail);
    return a >= b && std::memcmp(text + a - b, tail, b) == 0;
}
int32_t clampInt(double v, int32_t lo, int32_t hi) {
    const double r = std::round(v);  // halves away from zero
    if (r < lo) return lo;
    if (r > hi) return hi;
    return int32_t(r);
}
const char* childTextOf(const XmlNode* node, const char* name) { return node ? node->childText(name, nullptr) : nullptr; }

// At the very start: bar 0 and no position past 0.
bool atStart(const XmlNode* automation) {
    const char* bar = automation->childText("Bar", nullptr);
    if (!bar || gpifInt(bar, -1) != 0) return false;
    const double position = gpifReal(automation->childText("Position", nullptr), 0);
    return position == 0;
}

// "Path;Name;Role" of a Sound, as automations name it.
void soundKey(const XmlNode* sound, char* out, uint32_t size) {
    std::snprintf(out, size, "%s;%s;%s", sound->childText("Path", ""), sound->childText("Name", ""),
                  sound->childText("Role", ""));
}

bool textIs(const char* text, const char* word) { return text && std::strcmp(text, word) == 0; }

uint8_t readProgram(const XmlNode* track) {
    const XmlNode* gm = track->child("GeneralMidi");
    const int32_t p = gpifInt(childTextOf(gm, "Program"), -1);
    if (p >= 0 && p <= 127) return uint8_t(p);
    if (p < 0) {
        const XmlNode* sounds = track->child("Sounds");
        const XmlNode* sound = sounds ? sounds->child("Sound") : nullptr;
        const int32_t q = gpifInt(childTextOf(sound ? sound->child("MIDI") : nullptr, "Program"), -1);
        if (q >= 0 && q <= 127) return uint8_t(q);
    }
    return 25;
}

void readChannelStrip(const XmlNode* strip, ImportTrack* t) {
    t->volume = 100;
    t->pan = 0;
    if (!strip) return;
    double p[16];
    uint32_t n = 0;
    const char* cursor = strip->childText("Parameters", "");
    while (n < 16) {
        char* end = nullptr;
        while (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\r') ++cursor;
        const double v = gpifReal(cursor, NAN);
        if (std::isnan(v)) break;
        std::strtod(cursor, &end);
        if (end == cursor) break;
        p[n++] = v;
        cursor = end;
    }
    if (n >= 13) {
        t->volume = uint8_t(clampInt(128 * p[12], 0, 127));
        t->pan = int8_t(clampInt(128 * p[11] - 64, -64, 63));
    }
    const XmlNode* automations = strip->child("Automations");
    for (const XmlNode* a = automations ? automations->firstChild : nullptr; a; a = a->next) {
        if (!atStart(a)) continue;
        const double v = gpifReal(a->childText("Value", nullptr), -1);
        if (v < 0) continue;
        const char* type = a->childText("Type", "");
        if (textIs(type, "DSPParam_12")) t->volume = uint8_t(clampInt(128 * v, 0, 127));
        if (textIs(type, "DSPParam_11")) t->pan = int8_t(clampInt(128 * v - 64, -64, 63));
    }
}

// Tuning, capo and fret count of one staff.
void readStaffStrings(const XmlNode* staff, const XmlNode* track, ImportTrack* t, Array<int32_t>* scratch) {
    const XmlNode* tuning = staff ? gpifProperty(staff, "Tuning") : nullptr;
    if (!tuning) tuning = gpifProperty(track, "Tuning");
    t->stringCount = 0;
    std::memset(t->tuning, 0, sizeof t->tuning);
    const char* pitches = tuning ? tuning->childText("Pitches", nullptr) : nullptr;
    if (pitches) {
        gpifIdList(pitches, scratch);
        const uint32_t count = scratch->count < 16 ? scratch->count : 16;
        t->stringCount = uint8_t(count);
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t v = (*scratch)[count - 1 - k];
            t->tuning[k] = uint8_t(v < 0 ? 0 : v > 127 ? 127 : v);
        }
    }
    const XmlNode* capo = staff ? gpifProperty(staff, "CapoFret") : nullptr;
    if (!capo) capo = gpifProperty(track, "CapoFret");
    const int32_t c = gpifInt(childTextOf(capo, "Fret"), 0);
    t->capo = uint8_t(c >= 0 && c <= 24 ? c : 0);
    const int32_t f = gpifInt(childTextOf(staff ? gpifProperty(staff, "FretCount") : nullptr, "Number"), 24);
    t->maxFret = uint8_t(f >= 1 && f <= 36 ? f : 24);
}

void appendAutomation(ImportScore* score, int32_t bar, uint32_t track, uint8_t target, int32_t value, double position) {
    ImportAutomation a{};
    a.bar = uint32_t(bar);
    a.track = uint8_t(track);
    a.target = target;
    a.value = value;
    a.position = position < 0 ? 0 : position > 1 ? 1 : position;
    score->automations.push(a);
}

// Sound changes and later volume and pan moves, once per import track of the GPIF track.
void readTrackAutomations(GpifReader* r, const XmlNode* track, uint32_t importTrack) {
    const XmlNode* automations = track->child("Automations");
    const XmlNode* sounds = track->child("Sounds");
    char key[512];
    for (const XmlNode* a = automations ? automations->firstChild : nullptr; a; a = a->next) {
        if (!textIs(a->childText("Type", nullptr), "Sound")) continue;
        const char* value = a->childText("Value", "");
        int32_t program = -1;
        for (const XmlNode* s = sounds ? sounds->firstChild : nullptr; s; s = s->next) {
            if (!named(s, "Sound") || !s->child("MIDI")) continue;
            soundKey(s, key, sizeof key);
            if (std::strcmp(key, value) == 0) program = gpifInt(s->child("MIDI")->childText("Program", nullptr), -1);
        }
        const int32_t bar = gpifInt(a->childText("Bar", nullptr), -1);
        if (program >= 0 && program <= 127 && bar >= 0)
            appendAutomation(r->score, bar, importTrack, 3, program, gpifReal(a->childText("Position", nullptr), 0));
    }
    const XmlNode* rse = track->child("RSE");
    const XmlNode* strip = rse ? rse->child("ChannelStrip") : nullptr;
    const XmlNode* stripAutomations = strip ? strip->child("Automations") : nullptr;
    for (const XmlNode* a = stripAutomations ? stripAutomations->firstChild : nullptr; a; a = a->next) {
        const int32_t bar = gpifInt(a->childText("Bar", nullptr), -1);
        const double position = gpifReal(a->childText("Position", nullptr), 0);
        const double v = gpifReal(a->childText("Value", nullptr), -1);
        const char* type = a->childText("Type", "");
        if (v < 0 || bar < 0 || (bar == 0 && position == 0)) continue;
        if (textIs(type, "DSPParam_12"))
            appendAutomation(r->score, bar, importTrack, 4, clampInt(128 * v, 0, 127), position);
        else if (textIs(type, "DSPParam_11"))
            appendAutomation(r->score, bar, importTrack, 5, clampInt(128 * v - 64, -64, 63), position);
    }
}

// Depth first through an effect chain: the first amp id, and the gain column
// of the first effect that has one.
void findAmpEffect(const XmlNode* node, const char** ampId, uint8_t* gainColumn) {
    for (const XmlNode* c = node ? node->firstChild : nullptr; c; c = c->next) {
        if (!named(c, "Effect")) {
            findAmpEffect(c, ampId, gainColumn);
            continue;
        }
        const char* id = c->attribute("id", "");
        if (id[0] == 'A' && !**ampId) *ampId = id;
        if (*gainColumn == 0) *gainColumn = guitarProGainColumn(id);
    }
}

// The amp of the sound the track starts with.
int32_t readAmp(const XmlNode* track, uint8_t program, const char* word) {
    const bool bass = (program >= 32 && program <= 39) || contains(word, "ass");
    const XmlNode* sounds = track->child("Sounds");
    const XmlNode* sound = sounds ? sounds->child("Sound") : nullptr;
    const XmlNode* automations = track->child("Automations");
    char key[512];
    for (const XmlNode* a = automations ? automations->firstChild : nullptr; a; a = a->next) {
        if (!textIs(a->childText("Type", nullptr), "Sound") || !atStart(a)) continue;
        const char* value = a->childText("Value", "");
        for (const XmlNode* s = sounds ? sounds->firstChild : nullptr; s; s = s->next) {
            if (!named(s, "Sound")) continue;
            soundKey(s, key, sizeof key);
            if (std::strcmp(key, value) == 0) sound = s;
        }
    }
    const XmlNode* soundRse = sound ? sound->child("RSE") : nullptr;
    const XmlNode* chain = soundRse ? soundRse->child("EffectChain") : nullptr;
    if (!chain) {
        const XmlNode* rse = track->child("RSE");
        const XmlNode* chains = rse ? rse->child("EffectChains") : nullptr;
        chain = chains ? chains->child("EffectChain") : nullptr;
    }
    const char* ampId = "";
    uint8_t gain = 0;
    findAmpEffect(chain, &ampId, &gain);
    if (*ampId) return ampPresetForGuitarProCode(ampId, gain, bass);
    return bass && gain != 0 ? ampPresetForGuitarProCode("", gain, bass) : kNoImportAmp;
}

// The track-wide values every staff starts from; fills the articulation map.
void readTemplate(const XmlNode* track, ImportTrack* t, Array<uint8_t>* articulations) {
    gpifCopyText(t->name, sizeof t->name, track->childText("Name", ""));
    t->program = readProgram(track);
    const XmlNode* gm = track->child("GeneralMidi");
    const XmlNode* channel = track->child("MidiConnection") ? track->child("MidiConnection") : gm;
    const XmlNode* set = track->child("InstrumentSet");
    t->isDrums = gpifInt(childTextOf(channel, "PrimaryChannel"), -1) == 9 ||
                 (gm && textIs(gm->attribute("table", nullptr), "Percussion")) ||
                 textIs(childTextOf(set, "Type"), "drumKit");
    const char* word = childTextOf(set, "Type");
    if (!word || !*word) {
        const XmlNode* instrument = track->child("Instrument");
        word = instrument ? instrument->attribute("ref", "") : "";
    }
    bool fretted = true;
    if (*word) {
        if (contains(word, "synthBass") || contains(word, "bassSynthesizer") || contains(word, "snt-bass")) {
            fretted = false;
        } else {
            static const char* const kFretted[] = {"Guitar", "Bass",     "gtr", "bass",     "banjo",
                                                   "bnj",    "ukulele", "ukl", "mandolin", "mdl"};
            fretted = false;
            for (const char* w : kFretted) fretted = fretted || contains(word, w);
        }
    }
    t->ampPreset = int8_t(t->isDrums ? kNoImportAmp : readAmp(track, t->program, word));
    const XmlNode* transpose = track->child("Transpose");
    int32_t shift = 0;
    if (transpose && !t->isDrums) {
        const int32_t c = gpifInt(transpose->childText("Chromatic", nullptr), 0);
        const int32_t o = gpifInt(transpose->childText("Octave", nullptr), 0);
        const int64_t v = fretted ? -int64_t(c) : -int64_t(c) - 12 * int64_t(o);
        shift = v >= -31 && v <= 31 ? int32_t(v) : 0;
    }
    t->transpose = int8_t(shift);
    const char* playback = track->childText("PlaybackState", "");
    t->solo = textIs(playback, "Solo");
    t->mute = textIs(playback, "Mute");
    const XmlNode* rse = track->child("RSE");
    readChannelStrip(rse ? rse->child("ChannelStrip") : nullptr, t);
    // Remember whether the instrument is fretted until the staves know their strings.
    t->isKeys = fretted ? 0 : 1;
    articulations->clear();
    const XmlNode* elements = set ? set->child("Elements") : nullptr;
    for (const XmlNode* e = elements ? elements->firstChild : nullptr; e; e = e->next) {
        const XmlNode* list = e->child("Articulations");
        for (const XmlNode* a = list ? list->firstChild : nullptr; a; a = a->next) {
            int32_t note = gpifInt(a->childText("InputMidiNumbers", nullptr), INT32_MIN);
            if (note == INT32_MIN) note = gpifInt(a->childText("OutputMidiNumber", nullptr), 0);
            articulations->push(uint8_t(note >= 0 && note <= 127 ? note : 0));
        }
    }
}

bool sameStrings(const ImportTrack& a, const ImportTrack& b) {
    return a.stringCount == b.stringCount && a.capo == b.capo && std::memcmp(a.tuning, b.tuning, a.stringCount) == 0;
}

// One GPIF track's staves; false once the track limit stops the reading.
bool readTrack(GpifReader* r, const XmlNode* track, Array<uint8_t>* articulations) {
    ImportScore* score = r->score;
    ImportTrack base{};
    readTemplate(track, &base, articulations);
    const bool fretted = base.isKeys == 0;
    base.isKeys = 0;
    const uint32_t firstCandidate = score->tracks.count;

    const XmlNode* staffNodes[kMaxStaves] = {};
    uint32_t staffCount = 0;
    const XmlNode* staves = track->child("Staves");
    for (const XmlNode* s = staves ? staves->firstChild : nullptr; s && staffCount < kMaxStaves; s = s->next)
        if (named(s, "Staff")) staffNodes[staffCount++] = s;
    if (staffCount == 0) {
        const XmlNode* instrument = track->child("Instrument");
        const char* ref = instrument ? instrument->attribute("ref", "") : "";
        staffCount = endsWith(ref, "-gs") || endsWith(ref, "GrandStaff") ? 2 : 1;
    }
    r->trackStaffCount.push(uint8_t(staffCount));
    r->trackFirstStaff.push(r->staves.count);

    for (uint32_t s = 0; s < staffCount; ++s) {
        const XmlNode* staff = staffNodes[s];
        ImportTrack t = base;
        readStaffStrings(staff, track, &t, &r->idList);
        t.isKeys = !t.isDrums && !(fretted && t.stringCount > 0);
        GpifStaff entry{};
        bool shared = false;
        for (uint32_t i = firstCandidate; i < score->tracks.count && !shared; ++i) {
            ImportTrack& other = score->tracks[i];
            if (t.isKeys ? other.isKeys != 0 : (other.isKeys == 0 && sameStrings(other, t))) {
                shared = true;
                entry.importTrack = uint8_t(i);
                entry.voiceOffset = 2;
                if (t.isKeys) other.leftHandVoices |= 0x0c;
            }
        }
        if (!shared) {
            if (score->tracks.count >= kMaxImportTracks) return false;
            if (s > 0) {
                gpifCopyText(t.name, 41, base.name);
                const size_t n = std::strlen(t.name);
                const char number[] = {' ', '(', char('1' + s), ')', 0};  // at most 4 staves
                std::memcpy(t.name + n, number, sizeof number);
            }
            entry.importTrack = uint8_t(score->tracks.count);
            score->tracks.push(t);
            Array<uint8_t> map;
            map.init(r->allocator);
            map.pushMany(articulations->data, articulations->count);
            r->drumMaps.push(map);
        }
        const XmlNode* chords = staff ? gpifProperty(staff, "DiagramCollection") : nullptr;
        if (!chords) chords = gpifProperty(track, "DiagramCollection");
        if (!chords && staff) chords = gpifProperty(staff, "DiagramWorkbench");
        entry.chordItems = chords;
        r->staves.push(entry);
    }
    // Each distinct import track of these staves once.
    const uint32_t first = r->trackFirstStaff[r->trackFirstStaff.count - 1];
    for (uint32_t i = first; i < r->staves.count; ++i) {
        bool seen = false;
        for (uint32_t j = first; j < i; ++j) seen = seen || r->staves[j].importTrack == r->staves[i].importTrack;
        if (!seen) readTrackAutomations(r, track, r->staves[i].importTrack);
    }
    return true;
}

}  // namespace

bool readGpifTracks(GpifReader* r, const XmlNode* tracks, const XmlNode* masterTrack) {
    Array<const XmlNode*> pool;
    pool.init(r->allocator);
    buildIdPool(&pool, tracks, "Track");
    Array<int32_t> order;
    order.init(r->allocator);
    gpifIdList(masterTrack ? masterTrack->childText("Tracks", nullptr) : nullptr, &order);
    if (order.count == 0)
        for (uint32_t i = 0; i < pool.count; ++i)
            if (pool[i]) order.push(int32_t(i));
    Array<uint8_t> articulations;
    articulations.init(r->allocator);
    for (uint32_t i = 0; i < order.count && r->score->tracks.count < kMaxImportTracks; ++i) {
        const XmlNode* track = poolAt(pool, order[i]);
        if (!track) continue;
        if (!readTrack(r, track, &articulations)) break;
    }
    articulations.free();
    order.free();
    pool.free();
    return r->score->tracks.count > 0;
}

}  // namespace kv

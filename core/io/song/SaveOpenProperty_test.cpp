// Whatever the edits take into a song comes back from its song file: random
// songs, edited at random with values over the whole range each edit accepts,
// saved as a package and opened again hold the same rows and entities.
// ZARN_SAVE_OPEN_SEEDS sets how many seeds run and ZARN_SAVE_OPEN_FIRST the
// first (a long local run); the default keeps ctest fast.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Hash.h"
#include "core/edit/ArrangementOpsTesting.h"
#include "core/edit/SlursAndLayers.h"
#include "core/edit/TimeOpsTesting.h"
#include "core/io/song/PackageTesting.h"
#include "core/model/DocumentTables.h"
#include "core/model/MediaSources.h"

namespace kv {
namespace {

using namespace packagetest;

// A hash of everything contentHash covers, with entity handles replaced by
// their place in their clip (a song read from a file hands them out anew)
// and media sources by their name and path (their pool ids are given anew).
struct PositionHash {
    const Document& d;
    uint64_t h = 0xcbf29ce484222325ull;
    std::string parts;  // the hash after each part, to name the part that differs

    explicit PositionHash(const Document& doc) : d(doc) {}

    uint64_t all = 0;
    // Ends a part: each part hashed alone, so a message names those that differ.
    void mark(const char* part) {
        parts += std::string(part) + "=" + std::to_string(h % 100000) + " ";
        all = all * 31 + h;
        h = 0xcbf29ce484222325ull;
    }

    void bytes(const void* p, size_t n) { h = fnv1a64Continue(h, p, n); }
    void u64(uint64_t v) { bytes(&v, sizeof v); }

    // Clip position and index of a note handle; all ones when none.
    uint64_t notePlace(uint64_t handle) const {
        for (uint32_t c = 0; c < d.contents.count; ++c)
            for (uint32_t i = 0; i < d.contents[c].notes.count; ++i)
                if (d.contents[c].notes[i] == handle) return uint64_t(c) << 32 | i;
        return ~0ull;
    }

    // A media source by its name and path.
    uint32_t sourceKey(uint32_t source) const {
        const MediaSource* m = MediaSources::byId(&d.media, int32_t(source));
        if (!m) return source;
        return uint32_t(fnv1a64(m->name, std::strlen(m->name)) ^ fnv1a64(m->path, std::strlen(m->path)) * 3);
    }

    void entities(const Array<uint64_t>& list) {
        u64(list.count);
        EntitySnapshot s;
        for (uint64_t id : list) {
            d.entities.get(id, &s);
            bytes(&s, sizeof s);
        }
    }

    uint64_t run() {
        u64(d.entities.pool.aliveCount);
        for (const StoredClip& c : d.contents) {
            entities(c.notes);
            entities(c.chords);
            ClipContent row = c;
            row.source = sourceKey(row.source);
            bytes(&row, sizeof row);
            bytes(&c.read, sizeof c.read);
        }
        mark("clips");
        // Automation lane by lane, each clip with its placements: how the
        // clips of different lanes interleave is not kept.
        for (const StoredLane& l : d.lanes)
            for (const StoredAutoClip& c : d.autoContents) {
                if (c.laneId != l.id) continue;
                u64(uint64_t(c.id) << 32 | c.laneId);
                u64(uint64_t(c.length));
                entities(c.points);
                for (const AutoPlacement& p : d.autoPlacements)
                    if (p.clip == c.id) bytes(&p, sizeof p);
            }
        mark("automation");
        for (const TempoPoint& p : d.tempo.points) bytes(&p, sizeof p);
        for (const Meter& m : d.meters.meters) bytes(&m, sizeof m);
        mark("time");
        // Voices track by track: the file keeps each track's voices in
        // order, not how the voices of different tracks interleave.
        for (const Track& t : d.tracks)
            for (const Voice& v : d.voices)
                if (v.trackId == t.id) bytes(&v, sizeof v);
        mark("voices");
        // Steps playlist by playlist as they play (by order, then id): how
        // the rows of different playlists interleave is not kept.
        for (const Playlist& p : d.playlists) {
            PlaylistStep steps[kMaxPlaylistSteps];
            uint32_t n = d.playlistStepsOf(p.id, steps, kMaxPlaylistSteps);
            bytes(steps, sizeof(PlaylistStep) * (n < kMaxPlaylistSteps ? n : kMaxPlaylistSteps));
        }
        mark("steps");
        // Slurs clip by clip, with their notes by place.
        for (const StoredClip& c : d.contents)
            for (Slur s : d.slurs) {
                if (s.clip != c.id) continue;
                s.from = notePlace(s.from);
                s.to = notePlace(s.to);
                bytes(&s, sizeof s);
            }
        mark("slurs");
        for (const StoredClip& c : d.contents)
            for (const Tuplet& t : d.tuplets)
                if (t.clip == c.id) bytes(&t, sizeof t);
        mark("tuplets");
        for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
            if (kind == kRecordClipContent) continue;
            TableView t;
            if (!tableView(d, kind, &t)) continue;
            u64(uint64_t(kind) << 32 | t.count);
            for (uint32_t i = 0; i < t.count; ++i) {
                const unsigned char* row = t.data + uint64_t(i) * t.stride;
                if (kind == kRecordVoice || kind == kRecordPlaylistStep || kind == kRecordSlur ||
                    kind == kRecordTuplet || kind == kRecordAutoContent || kind == kRecordAutoPlacement)
                    continue;
                if (kind == kRecordSlur) {
                    continue;
                } else if (kind == kRecordRecordingPlacement) {
                    RecordingPlacement p;
                    std::memcpy(&p, row, sizeof p);
                    p.source = sourceKey(p.source);
                    bytes(&p, sizeof p);
                } else {
                    bytes(row, recordSize(kind));
                }
            }
            mark(std::to_string(kind).c_str());
        }
        return all;
    }
};

uint64_t positionHash(const Document& d) { return PositionHash{d}.run(); }

// For a failure's message: the parts of the hash, which name the sections
// that differ.
std::string positionParts(const Document& d) {
    PositionHash p{d};
    p.run();
    return p.parts;
}

// For a failure's message: by kind, the row keys one song has and the other
// lacks, else the first row and byte where the tables differ (rows that hold
// handles or pool ids differ in place without a loss).
std::string rowDifferences(const Document& a, const Document& b) {
    std::string out;
    for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
        TableView x, y;
        if (!tableView(a, kind, &x) || !tableView(b, kind, &y)) continue;
        const std::string name = "kind " + std::to_string(kind);
        if (x.count != y.count) {
            out += name + " rows " + std::to_string(x.count) + "/" + std::to_string(y.count);
            for (uint32_t i = 0; i < x.count; ++i) {
                bool found = false;
                for (uint32_t j = 0; j < y.count && !found; ++j)
                    found = std::memcmp(x.data + uint64_t(i) * x.stride, y.data + uint64_t(j) * y.stride, 4) == 0;
                uint32_t key;
                std::memcpy(&key, x.data + uint64_t(i) * x.stride, 4);
                if (!found) out += " lost " + std::to_string(key);
            }
            out += "; ";
            continue;
        }
        for (uint32_t i = 0; i < x.count; ++i) {
            const unsigned char* r = x.data + uint64_t(i) * x.stride;
            const unsigned char* q = y.data + uint64_t(i) * y.stride;
            uint32_t at = 0;
            while (at < recordSize(kind) && r[at] == q[at]) ++at;
            if (at < recordSize(kind)) {
                out += name + " row " + std::to_string(i) + " byte " + std::to_string(at) + "; ";
                break;
            }
        }
    }
    return out;
}

// For a failure's message: the first entity, clip by clip, whose snapshot
// differs (its component masks and first differing byte).
std::string entityDifferences(const Document& a, const Document& b) {
    std::string out;
    auto compare = [&](const char* what, uint32_t clip, const Array<uint64_t>& x, const Array<uint64_t>& y) {
        if (x.count != y.count) {
            out += std::string(what) + " of clip " + std::to_string(clip) + ": " + std::to_string(x.count) + "/" +
                   std::to_string(y.count) + ", made masks";
            for (uint64_t h : x) out += " " + std::to_string(a.entities.mask(h));
            out += "; ";
            return;
        }
        for (uint32_t i = 0; i < x.count; ++i) {
            EntitySnapshot p, q;
            a.entities.get(x[i], &p);
            b.entities.get(y[i], &q);
            uint32_t at = 0;
            const unsigned char* u = reinterpret_cast<const unsigned char*>(&p);
            const unsigned char* v = reinterpret_cast<const unsigned char*>(&q);
            while (at < sizeof p && u[at] == v[at]) ++at;
            if (at < sizeof p) {
                out += std::string(what) + " of clip " + std::to_string(clip) + " #" + std::to_string(i) + " masks " +
                       std::to_string(p.mask) + "/" + std::to_string(q.mask) + " byte " + std::to_string(at) + ":";
                // The bytes from there on, made / read.
                for (const unsigned char* side : {u, v}) {
                    out += " ";
                    for (uint32_t k = at; k < at + 24 && k < sizeof p; ++k) out += std::to_string(side[k]) + ".";
                }
                out += "; ";
                return;
            }
        }
    };
    for (uint32_t c = 0; c < a.contents.count && c < b.contents.count; ++c) {
        compare("notes", a.contents[c].id, a.contents[c].notes, b.contents[c].notes);
        compare("chords", a.contents[c].id, a.contents[c].chords, b.contents[c].chords);
    }
    for (const StoredAutoClip& x : a.autoContents)
        if (const StoredAutoClip* y = b.automationClipById(x.id)) compare("points", x.id, x.points, y->points);
    return out;
}

int32_t anyOf(WholeSong& s, int32_t lo, int32_t hi) { return s.between(lo, hi); }

// A style with every field somewhere in its range, now and then past it.
ScoreStyle randomStyle(WholeSong& s) {
    ScoreStyle st;
    ScoreStyle::initDefaults(st);
    st.page = uint8_t(s.pick(2));
    st.landscape = uint8_t(s.pick(2));
    st.fit = uint8_t(s.pick(2));
    st.hideEmpty = uint8_t(s.pick(2));
    st.partNames = uint8_t(s.pick(4));
    st.barNumbers = uint8_t(s.pick(3));
    st.tabBlanks = uint8_t(s.pick(2));
    st.multiRests = uint8_t(s.pick(2));
    st.staffSize = uint16_t(anyOf(s, 150, 1200));
    st.minStaffSize = uint16_t(anyOf(s, 150, st.staffSize));
    for (uint16_t& m : st.margins) m = uint16_t(s.pick(2001));
    st.spacing = uint16_t(anyOf(s, 50, 300));
    st.systemGap = uint16_t(s.pick(401));
    st.barsPerSystem = uint8_t(s.pick(33));
    st.playedShortest = uint8_t(anyOf(s, 3, 5));
    st.playedFill = uint8_t(s.pick(3));
    st.playedHold = uint8_t(s.pick(2));
    st.drumBeams = uint8_t(s.pick(2));
    st.swing = uint8_t(s.pick(2));
    st.dynamics = uint8_t(s.pick(2));
    st.chordDiagrams = uint8_t(s.pick(2));
    st.hairpins = uint8_t(s.pick(2));
    st.repeats = uint8_t(s.pick(16));
    for (uint8_t& f : st.fonts) f = uint8_t(s.pick(5));
    st.pedals = uint8_t(s.pick(3));
    for (uint8_t& z : st.textSizes) z = uint8_t(s.chance(50) ? 0 : anyOf(s, 50, 200));
    for (uint8_t& f : st.textFaces) f = uint8_t(s.pick(4));
    st.tabStaves = uint8_t(s.pick(2));
    st.fingers = uint8_t(s.pick(2));
    if (s.chance(10)) st.staffSize = uint16_t(s.pick(2000));
    return st;
}

uint32_t laneOf(WholeSong& s, uint32_t track) {
    const Track* t = s.d.trackById(track);
    return t && t->count && s.chance(95) ? s.pick(t->count) : s.pick(20);
}

// A note with one of its effect components (or its velocity and detune)
// filled at random, with small values or any bytes, through the generic
// note write: whatever the Document's check lets in must come back. Bends
// and articulations are the Document's to take unexamined; their own edits
// check them (and run among the note edits).
bool writeRandomNote(WholeSong& s) {
    static const uint32_t kBits[] = {ComponentBit::kGraces,    ComponentBit::kMods,      ComponentBit::kOrnament,
                                     ComponentBit::kLyric,     ComponentBit::kNoteHints, ComponentBit::kNoteText,
                                     ComponentBit::kFingering, ComponentBit::kVerses,    ComponentBit::kNudge,
                                     ComponentBit::kTechniqueChoice};
    const uint64_t h = s.anyNote();
    EntitySnapshot n;
    if (s.e.readNote(h, &n) != kEditDone) return false;
    if (s.chance(20)) {
        n.noteCore.velocity = uint8_t(s.pick(256));
        n.noteCore.detune = int8_t(s.pick(256));
    } else {
        const uint32_t bit = kBits[s.pick(sizeof kBits / sizeof *kBits)];
        const uint32_t i = uint32_t(__builtin_ctz(bit));
        unsigned char* bytes = static_cast<unsigned char*>(n.component(i));
        const uint32_t top = s.chance(50) ? 256 : 1 + s.pick(24);
        for (uint32_t b = 0; b < kComponentSizes[i]; ++b) bytes[b] = s.chance(60) ? 0 : uint8_t(s.pick(top));
        n.mask |= bit;
    }
    return s.e.writeNote(h, n) == kEditDone;
}

// The row fields the edits set, each over all the values it takes and past them.
const EditOp kFullRangeOps[] = {
    {"writeRandomNote", writeRandomNote},
    {"addDrumTrack", [](WholeSong& s) { uint32_t out = 0; return s.e.addDrumTrack("Kit", s.pick(3), &out) == kEditDone; }},
    {"addKeysTrack",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addKeysTrack("Keys", s.pick(300), s.pick(300), s.pick(300), &out) == kEditDone;
     }},
    {"addTrack", [](WholeSong& s) { uint32_t out = 0; return s.e.addTrack("T", s.pick(40), &out) == kEditDone; }},
    {"setTrackVolume", [](WholeSong& s) { return s.e.setTrackVolume(s.any(s.d.tracks), s.pick(300)) == kEditDone; }},
    {"setTrackPan", [](WholeSong& s) { return s.e.setTrackPan(s.any(s.d.tracks), anyOf(s, -300, 300)) == kEditDone; }},
    {"setInstrument", [](WholeSong& s) { return s.e.setInstrument(s.any(s.d.tracks), s.pick(300)) == kEditDone; }},
    {"setCapo", [](WholeSong& s) { return s.e.setCapo(s.any(s.d.tracks), s.pick(40)) == kEditDone; }},
    {"setTrackTransposition",
     [](WholeSong& s) { return s.e.setTrackTransposition(s.any(s.d.tracks), anyOf(s, -40, 40)) == kEditDone; }},
    {"setTuning",
     [](WholeSong& s) {
         Tuning t{};
         t.stringCount = uint8_t(s.pick(18));
         for (uint8_t& p : t.pitches) p = uint8_t(s.chance(95) ? s.pick(128) : s.pick(256));
         return s.e.setTuning(s.any(s.d.tracks), t) == kEditDone;
     }},
    {"setTrackFlags",
     [](WholeSong& s) {
         uint32_t t = s.any(s.d.tracks);
         switch (s.pick(4)) {
             case 0: return s.e.setTrackMuted(t, s.chance(50)) == kEditDone;
             case 1: return s.e.setTrackSolo(t, s.chance(50)) == kEditDone;
             case 2: return s.e.setUsesSoundFont(t, s.chance(50)) == kEditDone;
             default: return s.e.setPlaysSynth(t, s.chance(50)) == kEditDone;
         }
     }},
    {"renameTrack",
     [](WholeSong& s) {
         static const char* const kNames[] = {"", "a", "\xC3\xBC\xE2\x82\xAC\"\\\n\x01",
                                              "A name well past the forty-seven bytes a track row keeps \xE2\x82\xAC"};
         return s.e.renameTrack(s.any(s.d.tracks), kNames[s.pick(4)]) == kEditDone;
     }},
    {"setDrumMix",
     [](WholeSong& s) {
         uint32_t t = s.trackOf(kTrackDrums);
         LaneMix m{uint8_t(s.pick(256)), int8_t(s.pick(256)), int8_t(s.pick(256)), uint8_t(s.pick(256)),
                   uint8_t(s.pick(256))};
         if (s.chance(70)) m = {uint8_t(s.pick(128)), int8_t(anyOf(s, -64, 63)), int8_t(anyOf(s, -12, 12)),
                                uint8_t(s.pick(128)), uint8_t(s.pick(8))};
         return s.e.setDrumMix(t, laneOf(s, t), m) == kEditDone;
     }},
    {"renameDrumLane",
     [](WholeSong& s) {
         uint32_t t = s.trackOf(kTrackDrums);
         return s.e.renameDrumLane(t, laneOf(s, t), s.chance(50) ? "Lane \xE2\x82\xAC long" : "") == kEditDone;
     }},
    {"setDrumLanePiece",
     [](WholeSong& s) {
         uint32_t t = s.trackOf(kTrackDrums);
         return s.e.setDrumLanePiece(t, laneOf(s, t), s.pick(260)) == kEditDone;
     }},
    {"setDrumPad",
     [](WholeSong& s) {
         return s.e.setDrumPad(s.trackOf(kTrackDrums), s.pick(11), s.chance(50), anyOf(s, -1, 260), s.pick(8)) ==
                kEditDone;
     }},
    {"setKeysRows",
     [](WholeSong& s) { return s.e.setKeysRows(s.trackOf(kTrackKeys), uint8_t(s.pick(256))) == kEditDone; }},
    {"setHands", [](WholeSong& s) { return s.e.setHands(s.trackOf(kTrackKeys), uint8_t(s.pick(256))) == kEditDone; }},
    {"setKeysRange",
     [](WholeSong& s) {
         return s.e.setKeysRange(s.trackOf(kTrackKeys), uint8_t(s.pick(256)), uint8_t(s.pick(256))) == kEditDone;
     }},
    {"newPresentation",
     [](WholeSong& s) {
         uint32_t out = 0, track = s.d.tracks.count ? s.d.tracks[0].id : 0;
         return s.e.newPresentation("View", &track, 1, &out) == kEditDone;
     }},
    {"setPresentationLook",
     [](WholeSong& s) {
         return s.e.setPresentationLook(s.any(s.d.presentations), uint8_t(s.pick(256)), uint8_t(s.pick(256))) ==
                kEditDone;
     }},
    {"setPresentationStyle",
     [](WholeSong& s) {
         uint32_t mask = s.chance(30) ? kStyleAllGroups : s.chance(10) ? s.pick(0x4000000) : s.pick(kStyleAllGroups + 1);
         return s.e.setPresentationStyle(s.any(s.d.presentations), randomStyle(s), mask) == kEditDone;
     }},
    {"setScoreStyle", [](WholeSong& s) { return s.e.setScoreStyle(randomStyle(s)) == kEditDone; }},
    {"setBreak",
     [](WholeSong& s) { return s.e.setBreak(s.any(s.d.presentations), s.pick(600), s.pick(4)) == kEditDone; }},
    {"changePlaylistStep",
     [](WholeSong& s) {
         PlaylistStep step{};
         step.id = s.any(s.d.playlistSteps);
         step.marker = s.chance(30) ? s.any(s.d.markers) : 0;
         step.start = int64_t(s.pick(1u << 30)) * (s.chance(50) ? 1 : 997);
         step.end = step.start + 1 + s.pick(1u << 20);
         step.speed = uint16_t(s.pick(2100));
         step.repeats = uint8_t(s.pick(110));
         step.flags = uint8_t(s.pick(256));
         for (uint32_t& m : step.muted) m = s.chance(50) ? 0 : s.any(s.d.tracks);
         return s.e.changePlaylistStep(step) == kEditDone;
     }},
    {"setPlaylistFlags",
     [](WholeSong& s) { return s.e.setPlaylistFlags(s.any(s.d.playlists), uint8_t(s.pick(256))) == kEditDone; }},
    {"setTempo",
     [](WholeSong& s) {
         const double bpm = s.chance(50) ? 1.0 + double(s.pick(1u << 30)) / double(1u << 19) : double(s.pick(3000));
         return s.e.setTempo(int64_t(s.pick(1u << 31)), bpm) == kEditDone;
     }},
    {"setTimeSignature",
     [](WholeSong& s) { return s.e.setTimeSignature(s.pick(200000), s.pick(130), s.pick(70)) == kEditDone; }},
    {"setKeySignature",
     [](WholeSong& s) { return s.e.setKeySignature(s.pick(200000), anyOf(s, -9, 9), s.chance(50)) == kEditDone; }},
    {"addMarker",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addMarker(int64_t(s.pick(1u << 31)), "M \xE2\x82\xAC\"\\", uint32_t(s.rng()), &out) == kEditDone;
     }},
    {"setMarkerColour",
     [](WholeSong& s) { return s.e.setMarkerColour(s.any(s.d.markers), uint32_t(s.rng())) == kEditDone; }},
    {"setMarkerCue",
     [](WholeSong& s) {
         return s.e.setMarkerCue(s.any(s.d.markers), s.chance(50) ? "" : "Cue \t with a tab and \xF0\x9F\x8E\xB8") ==
                kEditDone;
     }},
    {"setRecordingVolume",
     [](WholeSong& s) { return s.e.setRecordingVolume(s.any(s.d.recordings), s.pick(300)) == kEditDone; }},
    {"moveRecording",
     [](WholeSong& s) {
         return s.e.moveRecording(s.any(s.d.recordings), (double(s.rng() % 2000001) - 1000000.0) / 7.0) == kEditDone;
     }},
    {"setSongInfo",
     [](WholeSong& s) {
         SongInfo info{};
         static const char* const kTexts[] = {"", "A", "Artist \xC3\xA9\xE2\x82\xAC \"quoted\" \\ slash",
                                              "A text running well past the sixty-three bytes that a song info field keeps"};
         const char* texts[4];
         for (const char*& t : texts) t = kTexts[s.pick(4)];
         std::strncpy(info.subtitle, texts[0], sizeof info.subtitle - 1);
         std::strncpy(info.artist, texts[1], sizeof info.artist - 1);
         std::strncpy(info.composer, texts[2], sizeof info.composer - 1);
         std::strncpy(info.arranger, texts[3], sizeof info.arranger - 1);
         return s.e.setSongInfo(info) == kEditDone;
     }},
    {"setClipMods",
     [](WholeSong& s) {
         const uint32_t clip = s.any(s.d.contents);
         const StoredClip* c = s.d.clipById(clip);
         const int64_t length = c ? c->length : 960;
         ClipMods m{};
         m.gain = int16_t(anyOf(s, -700, 200));
         m.transpose = int8_t(anyOf(s, -30, 30));
         m.velocityStart = int8_t(anyOf(s, -110, 110));
         m.velocityEnd = int8_t(anyOf(s, -110, 110));
         m.fadeIn = int64_t(s.pick(uint32_t(length / 2 + 2)));
         m.fadeOut = int64_t(s.pick(uint32_t(length / 2 + 2)));
         return s.e.setClipMods(clip, m) == kEditDone;
     }},
    {"setLayers",
     [](WholeSong& s) {
         LayerSpec specs[8];
         const uint32_t n = s.pick(9);
         for (uint32_t i = 0; i < n; ++i) {
             specs[i] = LayerSpec{};
             specs[i].name = s.chance(50) ? "Layer \xE2\x82\xAC with a long name past its room" : "L";
             specs[i].fade = s.pick(70000);
             specs[i].count = s.pick(s.d.tracks.count + 1);
             for (uint32_t t = 0; t < specs[i].count && t < kLayerTracks; ++t) {
                 specs[i].tracks[t] = s.d.tracks[t].id;
                 specs[i].levels[t] = s.pick(2200);
             }
         }
         return s.e.setLayers(specs, n) == kEditDone;
     }},
    {"setAutomationLaneFlags",
     [](WholeSong& s) { return s.e.setAutomationLaneFlags(s.any(s.d.lanes), uint8_t(s.pick(256))) == kEditDone; }},
    {"addAutomationPoint",
     [](WholeSong& s) {
         uint64_t out = 0;
         return s.e.addAutomationPoint(s.any(s.d.lanes), int64_t(s.pick(1u << 20)), int32_t(s.rng()), uint8_t(s.pick(8)),
                                       anyOf(s, -300, 300), &out) == kEditDone;
     }},
};

// Every edit but the worker that copies points into a fresh clip of its
// caller's: into a clip that has points it would stack two at one tick.
std::vector<const EditOp*> everyOp() {
    std::vector<const EditOp*> out;
    for (const EditOp& op : kFullRangeOps) out.push_back(&op);
    for (const EditOp& op : kNoteOps) out.push_back(&op);
    for (const EditOp& op : kTimeOps) out.push_back(&op);
    for (const EditOp& op : kArrangementOps)
        if (std::strcmp(op.name, "copyAutomationPoints") != 0) out.push_back(&op);
    return out;
}

// The random song's builder may stack two points of a clip at one tick,
// which no edit makes: the later ones go before the edits start.
void dropStackedPoints(Document& d) {
    std::vector<uint64_t> stacked;
    for (const StoredAutoClip& c : d.autoContents)
        for (uint32_t i = 0; i < c.points.count; ++i)
            for (uint32_t j = 0; j < i; ++j)
                if (d.entities.component<AutomationPoint>(c.points[i]).tick ==
                    d.entities.component<AutomationPoint>(c.points[j]).tick) {
                    stacked.push_back(c.points[i]);
                    break;
                }
    for (uint64_t h : stacked) d.putEntity(h, nullptr, nullptr);
}

uint32_t fromEnvironment(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    long n = text ? std::atol(text) : 0;
    return n > 0 ? uint32_t(n) : fallback;
}

TEST(SaveOpenProperty, EditedSongsReopenWithTheSameContent) {
    const std::vector<const EditOp*> ops = everyOp();
    // Half the edits set row fields over their full ranges.
    const uint32_t fullRange = uint32_t(sizeof kFullRangeOps / sizeof *kFullRangeOps);
    const uint32_t first = fromEnvironment("ZARN_SAVE_OPEN_FIRST", 1);
    const uint32_t last = first - 1 + fromEnvironment("ZARN_SAVE_OPEN_SEEDS", 300);
    for (uint32_t seed = first; seed <= last; ++seed) {
        WholeSong s(seed);
        dropStackedPoints(s.d);
        std::vector<std::string> done;
        for (uint32_t i = 0; i < 120; ++i) {
            const EditOp* op = s.chance(50) ? ops[s.pick(fullRange)] : ops[s.pick(uint32_t(ops.size()))];
            if (op->run(s)) done.push_back(op->name);
        }
        std::string trail;
        for (const std::string& n : done) trail += n + " ";

        std::string file = songFile(s.d);
        ASSERT_FALSE(file.empty()) << "seed " << seed;
        ReadSong read(file);
        ASSERT_EQ(read.result, kSongFileRead) << "seed " << seed;
        EXPECT_EQ(read.package.droppedCount, 0u) << "seed " << seed << ": " << trail;
        EXPECT_EQ(positionHash(read.doc), positionHash(s.d))
            << "seed " << seed << ": " << trail << "\nread: " << positionParts(read.doc)
            << "\nmade: " << positionParts(s.d) << "\n"
            << rowDifferences(s.d, read.doc) << entityDifferences(s.d, read.doc);

        // A song read from a file hands out its handles in reading order, so
        // reading it again gives the same content hash itself.
        ReadSong again(songFile(read.doc));
        ASSERT_EQ(again.result, kSongFileRead);
        EXPECT_EQ(again.doc.contentHash(), read.doc.contentHash()) << "seed " << seed;
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace kv

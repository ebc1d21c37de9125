#pragma once

// Songs made from a seed for the song file's tests and fuzz seeds. Every row
// and component holds a value that a write and a read carry unchanged, so a
// made song, written, read and written again gives the same text. Each section
// of the song has its own step; steps for further sections join makeSong.

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/song/SongJson.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/RowText.h"

namespace kv {

struct SongMaker {
    Document* d;
    std::mt19937_64 rng;
    std::vector<uint32_t> trackIds;
    std::vector<uint32_t> clipIds;

    SongMaker(Document* doc, uint64_t seed) : d(doc), rng(seed) {}

    int64_t between(int64_t low, int64_t high) {
        return low + int64_t(rng() % uint64_t(high - low + 1));
    }
    bool chance(uint32_t percent) { return rng() % 100 < percent; }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[size_t(rng() % from.size())];
    }

    // A text of at most `limit` bytes mixing plain letters, characters that
    // need escapes and characters of two to four bytes.
    std::string text(uint32_t limit, bool allowEmpty = false) {
        static const char* const kPieces[] = {"a", "Z", "7", " ", "-x", "\"", "\\", "/", "\n", "\t", "\x01",
                                              "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "Riff", "{}"};
        std::string out;
        uint32_t pieces = uint32_t(between(allowEmpty ? 0 : 1, 6));
        for (uint32_t i = 0; i < pieces; ++i) {
            const char* p = kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
            if (out.size() + std::strlen(p) > limit) break;
            out += p;
        }
        if (out.empty() && !allowEmpty) out = "n";
        return out;
    }

    // A double that only its shortest text gives back.
    double oddNumber(double low, double high) {
        double v = low + (high - low) * double(rng() % 1000000) / 999999.0;
        return chance(50) ? v : double(int64_t(v));
    }

    void header() {
        if (chance(80))
            for (uint8_t& b : d->songId) b = uint8_t(rng());
        d->cover = uint8_t(chance(60) ? between(0, 6) : 0);
        d->from = uint8_t(chance(40) ? between(0, 2) : 0);
    }

    void timeLine() {
        TempoPointRow first{0, oddNumber(1.0, 2000.0), uint8_t(chance(30)), {}};
        d->put(kRecordTempoPoint, 0, &first, nullptr, nullptr, UINT32_MAX);
        for (int64_t i = between(0, 4); i > 0; --i) {
            int64_t tick = chance(10) ? int64_t(UINT32_MAX) - between(0, 100) : between(1, 500000);
            TempoPointRow row{tick, oddNumber(1.0, 2000.0), uint8_t(chance(30)), {}};
            d->put(kRecordTempoPoint, uint32_t(tick), &row, nullptr, nullptr, UINT32_MAX);
        }
        static const uint8_t kDenominators[] = {1, 2, 4, 8, 16, 32};
        for (int64_t i = between(0, 4); i >= 0; --i) {
            uint32_t bar = i == 0 ? 0 : uint32_t(between(1, 100000));
            Meter m{bar, uint8_t(between(1, 99)), kDenominators[rng() % 6], uint8_t(bar == 0 && chance(40)), 0};
            d->put(kRecordMeter, bar, &m, nullptr, nullptr, UINT32_MAX);
        }
        for (int64_t i = between(0, 3); i > 0; --i) {
            KeySignature k{uint32_t(between(0, 100000)), int8_t(between(-7, 7)), uint8_t(chance(50)), {}};
            if (!d->keyAtBar(k.bar)) d->put(kRecordKeySignature, k.bar, &k, nullptr, nullptr, UINT32_MAX);
        }
        if (chance(60)) {
            int64_t start = between(0, 100000);
            d->setLoop(start, start + between(1, 100000), chance(50));
        }
    }

    void commonTrackFields(Track& t) {
        t.program = uint8_t(between(0, 127));
        t.volume = uint8_t(between(0, 127));
        t.pan = int8_t(between(-64, 63));
        if ((t.kind == kTrackStrings || t.kind == kTrackKeys) && chance(40)) t.written = int8_t(between(-31, 31));
        t.flags = uint8_t(between(0, 15));
        if (t.kind == kTrackDrums) t.flags &= uint8_t(~kTrackSynth);
    }

    void drumLanes(Track& t) {
        std::vector<uint8_t> pieces;
        for (int64_t n = between(1, 16); n > 0; --n) {
            uint8_t p = uint8_t(chance(80) ? between(0, kNamedDrumPieces - 1) : between(128, 255));
            bool taken = false;
            for (uint8_t q : pieces) taken = taken || q == p;
            if (!taken) pieces.push_back(p);
        }
        Track::setDrumLanes(t, pieces.data(), uint32_t(pieces.size()));
        for (uint32_t i = 0; i < pieces.size(); ++i) {
            if (chance(40)) setRowText(t.laneName[i], text(11).c_str());
            LaneMix& m = t.mix[i];
            m = {uint8_t(between(0, 127)), int8_t(between(-64, 63)), int8_t(between(-12, 12)),
                 uint8_t(between(0, 127)), uint8_t(between(0, 3))};
        }
        for (uint32_t pad = 0; pad < kDrumPads; ++pad) {
            if (!chance(25)) continue;
            uint8_t piece = uint8_t(between(0, kNamedDrumPieces - 1));
            t.padMask |= 1u << pad;
            t.padElement[pad] = piece;
            t.padTechnique[pad] = uint8_t(between(0, drumPiece(piece)->techniqueCount - 1));
        }
    }

    void tracks() {
        for (int64_t n = between(1, 6); n > 0; --n) {
            Track t;
            uint8_t kind = uint8_t(between(0, 4));
            std::string name = text(47, true);
            switch (kind) {
                case kTrackStrings: {
                    d->makeStringTrack(&t, name.c_str(), 0);
                    t.count = uint8_t(between(1, 16));
                    std::memset(t.tuning, 0, sizeof t.tuning);
                    for (uint32_t i = 0; i < t.count; ++i) t.tuning[i] = uint8_t(between(20, 80));
                    t.capo = uint8_t(between(0, 24));
                    t.maxFret = uint8_t(between(1, 36));
                    break;
                }
                case kTrackDrums:
                    d->makeDrumTrack(&t, name.c_str(), 0);
                    drumLanes(t);
                    break;
                case kTrackKeys: {
                    uint32_t low = uint32_t(between(0, 100));
                    d->makeKeysTrack(&t, name.c_str(), 0, low, uint32_t(between(low, 127)));
                    t.viewFlags = uint8_t(between(0, 3));
                    t.leftHand = uint8_t(chance(50) ? between(1, 15) : 0);
                    break;
                }
                case kTrackAudio: d->makeAudioTrack(&t, name.c_str()); break;
                default: d->makeChordsTrack(&t, name.c_str()); break;
            }
            commonTrackFields(t);
            d->put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
            trackIds.push_back(t.id);
            for (int64_t v = between(1, 3); v > 0; --v) {
                Voice voice{d->takeNextId(), t.id};
                d->put(kRecordVoice, voice.id, &voice, nullptr, nullptr, UINT32_MAX);
            }
        }
    }

    uint32_t audioSource() {
        if (!d->media.items.count || chance(50)) {
            std::string name = text(63), path = "/music/" + text(40) + ".wav";
            int32_t id = MediaSources::addNamed(&d->media, name.c_str(), path.c_str());
            MediaSource* s = MediaSources::byId(&d->media, id);
            if (chance(50)) {
                static const char* const kTakes[] = {"0123ABCD-0000-4000-8000-00000000FFFF",
                                                     "DEADBEEF-1234-4ABC-9DEF-0123456789AB"};
                std::strcpy(s->take, kTakes[rng() % 2]);
                s->keptInSong = uint8_t(chance(50));
            }
            return uint32_t(id);
        }
        return uint32_t(d->media.items[uint32_t(rng() % d->media.items.count)]->id);
    }

    void clipFields(ClipContent& c, const Track& t) {
        if (chance(50)) ClipContent::setName(c.name, text(31).c_str());
        if (t.kind == kTrackAudio && chance(70)) {
            c.source = audioSource();
            c.offset = oddNumber(0.0, 1000000.0);
        }
        if (chance(40)) {
            ClipMods& m = c.mods;
            m.gain = int16_t(between(-600, 120));
            m.transpose = int8_t(between(-24, 24));
            m.velocityStart = int8_t(between(-100, 100));
            m.velocityEnd = int8_t(between(-100, 100));
            m.fadeIn = between(0, c.length / 2);
            m.fadeOut = between(0, c.length - m.fadeIn);
        }
        if (chance(30)) {
            ClipRead& r = c.read;
            r.sheet = uint32_t(between(1, 1000));
            r.page = uint16_t(between(0, 65535));
            r.part = uint8_t(between(0, 255));
            r.voice = uint8_t(between(0, 3));
            r.reads = uint32_t(between(1, 50));
            if (chance(60)) {
                auto part = [this] { return float(between(1, 1000)) / 2000.0f; };
                float x = part(), y = part();
                r.region[0] = x, r.region[1] = y;
                r.region[2] = x + part(), r.region[3] = y + part();
            }
        }
    }

    void clips() {
        for (uint32_t trackId : trackIds) {
            const Track t = *d->trackById(trackId);
            for (int64_t n = between(0, 3); n > 0; --n) {
                ClipContent c;
                std::memset(static_cast<void*>(&c), 0, sizeof c);
                c.id = d->takeNextId();
                c.trackId = trackId;
                c.length = chance(10) ? (int64_t(1) << 40) - between(0, 5) : between(1, 40000);
                clipFields(c, t);
                d->put(kRecordClipContent, c.id, &c, nullptr, nullptr, UINT32_MAX);
                clipIds.push_back(c.id);
                notes(c.id, t);
                chords(c.id, t);
                slurs(c.id);
                tuplets(c.id, c.length);
            }
        }
    }

    // Where a note of the track may sit: string (or lane) and fret (or
    // technique), or a pitch on a keys track. False when the track takes none.
    bool position(const Track& t, EntitySnapshot& s) {
        if (t.kind == kTrackStrings) {
            s.mask |= ComponentBit::kStringFret;
            s.stringFret.string = uint8_t(between(0, t.count - 1));
            int32_t open = t.tuning[s.stringFret.string] + t.capo;
            s.stringFret.fret = int8_t(between(-open < -99 ? -99 : -open, 127 - open > 99 ? 99 : 127 - open));
            return true;
        }
        if (t.kind == kTrackDrums) {
            s.mask |= ComponentBit::kStringFret;
            s.stringFret.string = uint8_t(between(0, t.count - 1));
            s.stringFret.fret = int8_t(between(0, drumPiece(t.laneElement[s.stringFret.string])->techniqueCount - 1));
            return true;
        }
        if (t.kind == kTrackKeys) {
            s.noteCore.pitch = uint8_t(between(t.rangeLow, t.rangeHigh));
            return true;
        }
        return false;
    }

    void noteTexts(EntitySnapshot& s) {
        using CB = ComponentBit;
        if (chance(20)) {
            s.mask |= CB::kLyric;
            setRowText(s.lyric.text, text(22).c_str());
            s.lyric.hyphen = uint8_t(chance(50));
        }
        if (chance(15)) {
            s.mask |= CB::kVerses;
            uint32_t count = uint32_t(between(1, 4));
            for (uint32_t i = 0; i < count; ++i) {
                std::string v = text(22, true);
                while (!v.empty() && v.back() == '-') v.pop_back();
                setRowText(s.verses.text[i], v.c_str());
                s.verses.hyphen[i] = uint8_t(!v.empty() && chance(40));
            }
            if (!s.verses.text[0][0] && !s.verses.text[1][0] && !s.verses.text[2][0] && !s.verses.text[3][0])
                setRowText(s.verses.text[count - 1], "la");
        }
        if (chance(15)) {
            s.mask |= CB::kNoteText;
            setRowText(s.noteText.text, text(31).c_str());
        }
        if (chance(15)) {
            s.mask |= CB::kNudge;
            for (uint32_t i = 0; i < 4; ++i)
                if (chance(50)) s.nudge.x[i] = int8_t(between(-127, 127)), s.nudge.y[i] = int8_t(between(-127, 127));
            s.nudge.x[1] = s.nudge.x[1] ? s.nudge.x[1] : 9;
        }
        if (chance(10)) {
            s.mask |= CB::kTechniqueChoice;
            s.techniqueChoice.technique = uint8_t(between(1, 2));
        }
        if (chance(15)) {
            s.mask |= CB::kFingering;
            s.fingering = {uint8_t(between(0, 5)), uint8_t(between(0, 5)), uint8_t(between(1, 3)), 0};
        }
        if (chance(15)) {
            s.mask |= CB::kNoteHints;
            s.noteHints = {int8_t(between(-1, 1)), uint8_t(between(0, 2)), uint8_t(between(0, 2)),
                           uint8_t(between(1, 3))};
        }
    }

    void noteEffects(EntitySnapshot& s) {
        using CB = ComponentBit;
        if (chance(40)) {
            uint32_t bits = uint32_t(rng()) & ((1u << 26) - 1);
            if (!bits) bits = ArticulationBit::kVibrato;
            if ((bits & (ArticulationBit::kArtificialHarmonic | ArticulationBit::kTappedHarmonic)) && chance(60)) {
                uint32_t fret = uint32_t(between(1, 24));
                if (fret != 12) bits |= fret << ArticulationBit::kHarmonicFretShift;
            }
            s.mask |= CB::kArticulations;
            s.articulations.bits = bits;
        }
        if (chance(20)) {
            s.mask |= CB::kBend;
            s.bend.count = uint8_t(between(1, 8));
            uint16_t at = 0;
            for (uint32_t i = 0; i < s.bend.count; ++i) {
                at = uint16_t(between(at, 1000));
                s.bend.points[i] = {at, int16_t(between(-2400, 2400))};
            }
        }
        if (chance(20)) {
            s.mask |= CB::kMods;
            s.mods.count = uint8_t(between(1, 3));
            uint8_t targets[4] = {ModTarget::kPitch, ModTarget::kLevel, ModTarget::kCc, ModTarget::kPressure};
            std::shuffle(targets, targets + 4, rng);
            for (uint32_t i = 0; i < s.mods.count; ++i) {
                ModCurve& c = s.mods.curves[i];
                c.target = targets[i];
                c.number = uint8_t(c.target == ModTarget::kCc ? between(0, 127) : 0);
                c.flags = uint8_t(c.target == ModTarget::kPitch && chance(50) ? ModFlag::kWhammy : 0);
                int32_t low = c.target == ModTarget::kPitch ? -2400 : 0;
                int32_t high = c.target == ModTarget::kPitch ? 2400 : c.target == ModTarget::kLevel ? 400 : 127;
                c.pointCount = uint8_t(between(1, 6));
                uint16_t at = 0;
                for (uint32_t k = 0; k < c.pointCount; ++k) {
                    at = uint16_t(between(at, 1000));
                    c.points[k] = {at, int16_t(between(low, high))};
                }
            }
        }
        if (chance(20)) {
            static const uint8_t kStrokes[] = {0, 8, 16, 32, 64};
            s.mask |= CB::kOrnament;
            Ornament& o = s.ornament;
            o.tremolo = kStrokes[rng() % 5];
            o.trill = kStrokes[rng() % 5];
            o.trillStep = int8_t(o.trill ? (chance(50) ? 1 : -2) : 0);
            o.strum = uint8_t(between(0, 4));
            o.strumSpan = uint16_t(o.strum ? between(1, 3840) : 0);
            o.rasgueado = uint8_t(chance(30) ? between(1, 18) : 0);
            if (!o.tremolo && !o.trill && !o.strum && !o.rasgueado) o.tremolo = 16;
        }
    }

    void graces(const Track& t, EntitySnapshot& s) {
        if (!chance(20)) return;
        s.mask |= ComponentBit::kGraces;
        uint32_t count = uint32_t(between(1, 8));
        int16_t offset = int16_t(between(-1920, 1000));
        for (uint32_t i = 0; i < count; ++i) {
            GraceNote& g = s.graces.notes[s.graces.count];
            offset = int16_t(chance(30) ? offset : between(offset, 1920));
            g.offset = offset;
            g.length = uint16_t(between(1, 1920));
            g.velocity = uint8_t(between(0, 127));
            g.flags = uint8_t(between(0, 7));
            if (t.kind == kTrackKeys) {
                g.fret = uint8_t(between(t.rangeLow, t.rangeHigh));
            } else if (t.kind == kTrackDrums) {
                g.string = uint8_t(between(0, t.count - 1));
                g.fret = uint8_t(between(0, drumPiece(t.laneElement[g.string])->techniqueCount - 1));
            } else {
                g.string = uint8_t(between(0, t.count - 1));
                int32_t top = 127 - t.tuning[g.string] - t.capo;
                if (top < 0) continue;
                g.fret = uint8_t(between(0, top < t.maxFret ? top : t.maxFret));
            }
            ++s.graces.count;
        }
        if (!s.graces.count) s.mask &= ~ComponentBit::kGraces;
    }

    void notes(uint32_t clipId, const Track& t) {
        const int64_t length = d->clipById(clipId)->length;
        for (int64_t n = between(0, 12); n > 0; --n) {
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
            s.noteClip.clip = int32_t(clipId);
            s.noteCore.start = between(0, length - 1 < 20000 ? length - 1 : 20000);
            s.noteCore.length = between(1, 4000);
            s.noteCore.velocity = uint8_t(between(1, 127));
            s.noteCore.detune = int8_t(chance(20) ? between(-100, 100) : 0);
            if (!position(t, s)) return;
            if (s.has(ComponentBit::kStringFret))
                s.noteCore.pitch = uint8_t(d->pitchAt(clipId, s.stringFret.string, s.stringFret.fret));
            noteTexts(s);
            noteEffects(s);
            graces(t, s);
            // Drop what this note cannot carry (a trill past the top note, an
            // ornament on drums) until the Document takes it.
            static const uint32_t kDroppable[] = {ComponentBit::kOrnament, ComponentBit::kGraces,
                                                  ComponentBit::kMods};
            for (uint32_t bit : kDroppable)
                if (!isRecordValid(*d, s)) {
                    s.mask &= ~bit;
                    std::memset(s.component(uint32_t(__builtin_ctz(bit))), 0, kComponentSizes[__builtin_ctz(bit)]);
                }
            if (!isRecordValid(*d, s)) continue;
            uint64_t h;
            d->newEntityId(&h);
            d->putEntity(h, &s, nullptr);
        }
    }

    void chords(uint32_t clipId, const Track& t) {
        uint32_t strings = t.kind == kTrackChords ? 6 : t.count;
        if (strings > 8) strings = 8;
        for (int64_t n = chance(50) ? between(1, 4) : 0; n > 0; --n) {
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
            s.chordClip.clip = int32_t(clipId);
            s.chord.start = chance(10) ? (int64_t(1) << 40) : between(0, 20000);
            s.chord.setName(text(23).c_str());
            if (chance(30)) s.chord.dx = int8_t(between(-127, 127)), s.chord.dy = int8_t(between(-127, 127));
            if (chance(50)) {
                s.chord.hasFrets = 1;
                s.chord.fret = uint8_t(between(1, 99));
                for (uint32_t i = 0; i < strings; ++i) s.chord.frets[i] = uint8_t(int8_t(between(-1, 99)));
            }
            uint64_t h;
            d->newEntityId(&h);
            d->putEntity(h, &s, nullptr);
        }
    }

    void slurs(uint32_t clipId) {
        const StoredClip* c = d->clipById(clipId);
        if (c->notes.count < 2) return;
        for (int64_t n = between(0, 3); n > 0; --n) {
            Slur s{};
            s.id = d->takeNextId();
            s.clip = clipId;
            s.from = c->notes[uint32_t(rng() % c->notes.count)];
            s.to = c->notes[uint32_t(rng() % c->notes.count)];
            s.kind = uint8_t(between(0, 2));
            s.placement = uint8_t(between(0, 2));
            if (d->isSlurValid(s)) d->put(kRecordSlur, s.id, &s, nullptr, nullptr, UINT32_MAX);
        }
    }

    void tuplets(uint32_t clipId, int64_t length) {
        int64_t at = 0;
        for (int64_t n = between(0, 3); n > 0 && at < length; --n) {
            Tuplet t{};
            t.id = d->takeNextId();
            t.clip = clipId;
            t.start = between(at, length - 1);
            t.count = uint8_t(between(2, 16));
            t.normal = uint8_t(between(1, 16));
            t.value = uint8_t(between(2, 6));
            t.length = between(t.count, 4000);
            if (d->isRhythmValid(t, true)) d->put(kRecordTuplet, t.id, &t, nullptr, nullptr, UINT32_MAX);
            at = t.start + t.length;
        }
    }

    void placements() {
        for (uint32_t clipId : clipIds) {
            uint32_t track = d->clipById(clipId)->trackId;
            std::vector<uint32_t> voices;
            for (const Voice& v : d->voices)
                if (v.trackId == track) voices.push_back(v.id);
            for (int64_t n = between(0, 3); n > 0; --n) {
                Placement p{d->takeNextId(), pick(voices), clipId, uint32_t(chance(20) ? kPlacementMuted : 0),
                            between(0, 1000000), chance(50) ? 0 : between(1, 100000)};
                d->put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
            }
        }
    }
};

// A song from a seed, using every row kind and field the song text carries.
inline void makeSong(Document* d, uint64_t seed) {
    SongMaker m(d, seed);
    m.header();
    m.timeLine();
    m.tracks();
    m.clips();
    m.placements();
}

// The song text of a Document.
inline std::string songJsonText(const Document& d, const char* baseFolder = nullptr) {
    JsonWriter w;
    w.init(nullptr);
    writeSongJson(d, &w, baseFolder);
    std::string text(w.out.data, w.out.count);
    w.free();
    return text;
}

struct SongJsonReadResult {
    int code;
    uint32_t dropped;
};

// Reads a song text as the full read of a file of the given format version.
inline SongJsonReadResult readSongJsonText(Document* d, const std::string& text, uint32_t version = 2) {
    SongJsonReadOptions options{version, true, nullptr, nullptr};
    SongJsonReadResult r{0, 0};
    r.code = readSongJson(text.data(), text.size(), d, options, &r.dropped);
    return r;
}

}  // namespace kv

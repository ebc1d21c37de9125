#pragma once

// Test helpers: a seeded random song that holds something of every kind an
// edit can touch (tracks of every kind, linked and repeated clips with notes,
// chords, slurs, tuplets, takes and read bars, automation, tempo, meters,
// keys, markers, recordings, playlists, smart parts, layers, clefs and a
// device graph), and pickers of random ids and values over it. Pickers now
// and then answer an id that names nothing.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/edit/EditTesting.h"
#include "core/model/DeviceKinds.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"

namespace kv {

constexpr uint32_t kMissingId = 999999;

struct WholeSong : EditFixture {
    std::mt19937 rng;
    uint32_t audioSource = 0, pictureSource = 0;

    explicit WholeSong(uint32_t seed) : rng(seed) { build(); }

    uint32_t pick(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }
    int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    // Ticks on a grid of sixteenths over 16 bars, now and then one before the song.
    int64_t tick() { return chance(4) ? -240 : int64_t(pick(256)) * 240; }
    int64_t length() { return int64_t(pick(9)) * 480; }

    template <class T>
    uint32_t any(const Array<T>& table) {
        if (!table.count || chance(5)) return kMissingId;
        return table[pick(table.count)].id;
    }
    uint32_t trackOf(uint8_t kind) {
        std::vector<uint32_t> found;
        for (const Track& t : d.tracks)
            if (t.kind == kind) found.push_back(t.id);
        if (found.empty() || chance(5)) return any(d.tracks);
        return found[pick(uint32_t(found.size()))];
    }
    uint32_t clipOf(uint8_t kind) {
        std::vector<uint32_t> found;
        for (const StoredClip& c : d.contents) {
            const Track* t = d.trackById(c.trackId);
            if (t && t->kind == kind) found.push_back(c.id);
        }
        if (found.empty() || chance(5)) return any(d.contents);
        return found[pick(uint32_t(found.size()))];
    }
    // A recording of sound (pins belong to those only), or an id of none.
    uint32_t soundRecording() {
        std::vector<uint32_t> found;
        for (const RecordingPlacement& r : d.recordings)
            if (!(r.flags & kRecordingPicture)) found.push_back(r.id);
        if (found.empty() || chance(5)) return kMissingId;
        return found[pick(uint32_t(found.size()))];
    }
    uint32_t placementOf(uint8_t kind) {
        std::vector<uint32_t> found;
        for (const Placement& p : d.placements) {
            const StoredClip* c = d.clipById(p.clip);
            const Track* t = c ? d.trackById(c->trackId) : nullptr;
            if (t && t->kind == kind) found.push_back(p.id);
        }
        if (found.empty() || chance(5)) return any(d.placements);
        return found[pick(uint32_t(found.size()))];
    }
    uint32_t voiceOf(uint32_t track) {
        for (const Voice& v : d.voices)
            if (v.trackId == track && chance(70)) return v.id;
        return any(d.voices);
    }
    uint64_t anyNote() {
        std::vector<uint64_t> found;
        for (const StoredClip& c : d.contents) found.insert(found.end(), c.notes.begin(), c.notes.end());
        if (found.empty() || chance(4)) return 12345;
        return found[pick(uint32_t(found.size()))];
    }
    // A note of a clip on a track of that kind, else any note.
    uint64_t noteOf(uint8_t kind) {
        std::vector<uint64_t> found;
        for (const StoredClip& c : d.contents) {
            const Track* t = d.trackById(c.trackId);
            if (t && t->kind == kind) found.insert(found.end(), c.notes.begin(), c.notes.end());
        }
        if (found.empty() || chance(5)) return anyNote();
        return found[pick(uint32_t(found.size()))];
    }
    uint64_t anyChord() {
        std::vector<uint64_t> found;
        for (const StoredClip& c : d.contents) found.insert(found.end(), c.chords.begin(), c.chords.end());
        if (found.empty() || chance(5)) return anyNote();
        return found[pick(uint32_t(found.size()))];
    }
    uint64_t anyPoint() {
        std::vector<uint64_t> found;
        for (const StoredAutoClip& c : d.autoContents) found.insert(found.end(), c.points.begin(), c.points.end());
        if (found.empty() || chance(5)) return anyNote();
        return found[pick(uint32_t(found.size()))];
    }
    // Up to five notes, mostly of one clip.
    std::vector<uint64_t> someNotes() {
        std::vector<uint64_t> out;
        const StoredClip* c = d.clipById(any(d.contents));
        for (uint32_t n = pick(6); n-- > 0;) {
            if (c && c->notes.count && chance(85))
                out.push_back(c->notes[pick(c->notes.count)]);
            else
                out.push_back(anyNote());
        }
        return out;
    }

    uint64_t put(const EntitySnapshot& s) {
        if (!isRecordValid(d, s)) return 0;
        uint64_t h = 0;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
        return h;
    }
    // A few notes as the track's kind holds them, maybe a chord.
    void fill(uint32_t clip, const Track& t, int64_t clipLength) {
        for (uint32_t n = 2 + pick(5); n-- > 0;) {
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
            s.noteCore.start = int64_t(pick(uint32_t(clipLength / 240))) * 240;
            s.noteCore.length = 240;
            s.noteCore.velocity = uint8_t(40 + pick(80));
            s.noteClip.clip = int32_t(clip);
            if (t.kind == kTrackKeys) {
                s.noteCore.pitch = uint8_t(t.rangeLow + pick(t.rangeHigh - t.rangeLow + 1));
            } else {
                s.mask |= ComponentBit::kStringFret;
                s.stringFret.string = uint8_t(pick(t.count));
                s.stringFret.fret = int8_t(t.kind == kTrackDrums ? 0 : pick(13));
            }
            put(s);
        }
        if (t.kind == kTrackStrings && chance(60)) {
            EntitySnapshot c;
            c.clear();
            c.mask = ComponentBit::kChord | ComponentBit::kChordClip;
            c.chord.start = int64_t(pick(uint32_t(clipLength / 960))) * 960;
            c.chord.setName(chance(50) ? "Am" : "C7");
            c.chordClip.clip = int32_t(clip);
            put(c);
        }
        const StoredClip& stored = *d.clipById(clip);
        if (t.kind != kTrackDrums && stored.notes.count >= 2) {
            Slur s{d.takeNextId(), clip, stored.notes[0], stored.notes[stored.notes.count - 1], 0, 0, {}};
            if (d.isSlurValid(s)) putRow(&d, kRecordSlur, s);
        }
        if (chance(50)) {
            Tuplet tu{d.takeNextId(), clip, 0, 480, 3, 2, 4, {}};
            putRow(&d, kRecordTuplet, tu);
        }
    }

    void addPoints(uint32_t autoClip, int64_t clipLength) {
        for (uint32_t n = pick(4); n-- > 0;) {
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
            s.automationPoint.tick = int64_t(pick(uint32_t(clipLength)));
            s.automationPoint.value = int32_t(pick(128));
            s.pointClip.clip = int32_t(autoClip);
            put(s);
        }
    }

    void build() {
        Track keys, audio;
        d.makeKeysTrack(&keys, "Keys", 0, 36, 96);
        putRow(&d, kRecordTrack, keys);
        d.makeAudioTrack(&audio, "Audio");
        putRow(&d, kRecordTrack, audio);
        const uint32_t tracks[] = {d.addStringTrack("Guitar", 0), d.addStringTrack("Bass", 3),
                                   d.addDrumTrack("Drums", 0), keys.id, audio.id};
        for (uint32_t t : tracks) {
            const Track row = *d.trackById(t);
            std::vector<uint32_t> voices = {d.addVoice(t)};
            if (chance(40)) voices.push_back(d.addVoice(t));
            if (row.kind == kTrackAudio) continue;
            std::vector<uint32_t> clips;
            for (uint32_t c = 1 + pick(2); c-- > 0;) {
                const int64_t clipLength = 1920 + int64_t(pick(3)) * 960;
                const uint32_t clip = d.addClip(t, clipLength);
                clips.push_back(clip);
                fill(clip, row, clipLength);
                // One to three placements of it, linked; some repeat the clip.
                for (uint32_t p = 1 + pick(3); p-- > 0;) {
                    const uint32_t id =
                        d.addPlacement(voices[pick(uint32_t(voices.size()))], clip, int64_t(pick(12)) * 1920);
                    if (chance(25)) {
                        Placement row2 = *d.placementById(id);
                        row2.span = clipLength * 2 + 480;
                        putRow(&d, kRecordPlacement, row2);
                    }
                }
            }
            if (clips.size() >= 2) {
                ReadBar b{d.takeNextId(), clips[0], 0, 960, 0, 5, 0, clips[1], 0};
                putRow(&d, kRecordReadBar, b);
            }
            const Placement& p = d.placements[d.placements.count - 1];
            if (chance(50)) {
                const uint32_t content = d.addClip(t, 960);
                fill(content, row, 960);
                Take take{d.takeNextId(), p.id, content, 2};
                putRow(&d, kRecordTake, take);
            }
            AutomationLane lane{d.takeNextId(), t, kTargetCc, uint8_t(pick(128)), 0, 0, 0};
            putRow(&d, kRecordAutomationLane, lane);
            const uint32_t autoClip = d.newAutomation(lane.id, int64_t(pick(8)) * 960, 960);
            addPoints(autoClip, 960);
            AutoPlacement linked = d.autoPlacements[d.autoPlacements.count - 1];
            linked.id = d.takeNextId();
            linked.start += 3840;
            linked.span = chance(50) ? 0 : 2400;
            putRow(&d, kRecordAutoPlacement, linked);
        }
        buildTime();
        buildExtras(tracks[0], tracks[2]);
    }

    void buildTime() {
        TempoPointRow ramp{};
        ramp.tick = 3840;
        ramp.bpm = 100;
        ramp.ramp = 1;
        putRow(&d, kRecordTempoPoint, ramp);
        TempoPointRow fast{};
        fast.tick = 5 * 3840;
        fast.bpm = 150;
        putRow(&d, kRecordTempoPoint, fast);
        putRow(&d, kRecordMeter, Meter{3, 3, 4, 0, 0});
        putRow(&d, kRecordMeter, Meter{6, 7, 8, 0, 0});
        putRow(&d, kRecordKeySignature, KeySignature{0, 1, 0, {}});
        putRow(&d, kRecordKeySignature, KeySignature{4, -2, 1, {}});
        for (int64_t at : {0, 7680, 20000}) {
            Marker m{};
            m.id = d.takeNextId();
            m.tick = at;
            Marker::setName(m, "Part");
            putRow(&d, kRecordMarker, m);
        }
        std::vector<float> samples(16000, 0.2f);
        audioSource = uint32_t(MediaSources::addAudio(&d.media, "Take", samples.data(), 16000, 1, 8000.0));
        pictureSource = uint32_t(MediaSources::addPicture(&d.media, "Still", "still.png", 5.0));
        for (double start : {0.0, 1.5, 3.0}) {
            RecordingPlacement r{};
            r.id = d.takeNextId();
            r.source = audioSource;
            r.start = start;
            r.volume = 100;
            putRow(&d, kRecordRecordingPlacement, r);
        }
        // Pins early on, so that bars may still change after them.
        for (int64_t at : {0, 960}) {
            SyncPin pin{d.takeNextId(), d.recordings[0].id, at, 0.5 + double(at) / 1920.0, 0, {}};
            putRow(&d, kRecordSyncPin, pin);
        }
    }

    void buildExtras(uint32_t guitar, uint32_t drums) {
        uint32_t chain[3];
        const uint32_t kinds[3] = {kDeviceSource, kDeviceWah, kDeviceOutput};
        for (uint32_t i = 0; i < 3; ++i) {
            PatchNode node;
            initPatchNode(&node, kinds[i]);
            node.id = chain[i] = d.takeNextId();
            node.owner = guitar;
            putRow(&d, kRecordPatchNode, node);
        }
        for (uint32_t i = 0; i < 2; ++i) {
            PatchWire wire{d.takeNextId(), guitar, chain[i], chain[i + 1], 0, 0, {}};
            putRow(&d, kRecordPatchWire, wire);
        }
        Layer l{};
        l.id = d.takeNextId();
        l.order = 1;
        l.count = 2;
        Layer::setName(l, "Band");
        l.tracks[0] = guitar;
        l.tracks[1] = drums;
        putRow(&d, kRecordLayer, l);
        Clef clef{d.takeNextId(), guitar, 2, 0, 1, {}};
        putRow(&d, kRecordClef, clef);

        Playlist list{};
        list.id = d.takeNextId();
        std::strcpy(list.name, "Practice");
        putRow(&d, kRecordPlaylist, list);
        for (int64_t at : {0, 7680}) {
            PlaylistStep s{};
            s.id = d.takeNextId();
            s.playlist = list.id;
            s.order = s.id;
            s.start = at;
            s.end = at + 7680;
            s.speed = 800;
            putRow(&d, kRecordPlaylistStep, s);
        }
        for (uint8_t flags : {uint8_t(0), kSmartWholeSong}) {
            SmartPart p{};
            p.id = d.takeNextId();
            p.track = guitar;
            p.start = flags ? 0 : 3840;
            p.end = flags ? 0 : 4 * 3840;
            p.complexity = 1;
            p.flags = flags;
            putRow(&d, kRecordSmartPart, p);
        }
    }
};

}  // namespace kv

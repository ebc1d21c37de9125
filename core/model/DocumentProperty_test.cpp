#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/model/Document.h"
#include "core/model/LaneTargets.h"
#include "core/model/RowText.h"

// Random edits, each row or snapshot first offered to its validator and put
// only when it passes, the way the edit operations write: whatever the
// sequence, no put may reach a fatal check and every table stays in order.

namespace kv {
namespace {

struct Fuzzer {
    Document d;
    std::mt19937 rng;
    std::vector<uint64_t> notes, points, chords;

    explicit Fuzzer(uint32_t seed) : rng(seed) { d.init(nullptr); }
    ~Fuzzer() { d.free(); }

    uint32_t pick(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }
    int64_t between(int64_t lo, int64_t hi) { return lo + int64_t(rng() % uint64_t(hi - lo + 1)); }
    bool chance(uint32_t percent) { return pick(100) < percent; }

    template <class T>
    uint32_t someId(const Array<T>& table) {
        if (!table.count || chance(5)) return pick(2000);  // sometimes nothing there
        return rowKey(&table[pick(table.count)]);
    }

    template <class Row>
    void put(uint32_t kind, const Row& row) {
        d.put(kind, rowKey(&row), &row, nullptr, nullptr, chance(50) ? UINT32_MAX : pick(40));
    }
    void drop(uint32_t kind, uint32_t key) { d.put(kind, key, nullptr, nullptr, nullptr, 0); }

    void track() {
        Track t;
        switch (pick(5)) {
            case 0: d.makeStringTrack(&t, "Gtr", pick(13)); break;
            case 1: d.makeDrumTrack(&t, "Drums", pick(3)); break;
            case 2: d.makeKeysTrack(&t, "Keys", pick(128), pick(140), pick(140)); break;
            case 3: d.makeAudioTrack(&t, "Audio"); break;
            default: d.makeChordsTrack(&t, "Chords"); break;
        }
        put(kRecordTrack, t);
    }

    void changeTrack() {
        if (!d.tracks.count) return;
        Track t = d.tracks[pick(d.tracks.count)];
        switch (pick(6)) {
            case 0: t.tuning[pick(16)] = uint8_t(pick(128)); break;
            case 1: t.capo = uint8_t(pick(30)); break;
            case 2: t.count = uint8_t(pick(18)); break;
            case 3: t.written = int8_t(between(-40, 40)); break;
            case 4: t.laneElement[pick(16)] = uint8_t(pick(256)); break;
            default: t.padMask ^= 1u << pick(21); break;
        }
        if (isTrackRowValid(d, t)) put(kRecordTrack, t);
    }

    void clip() {
        if (!d.tracks.count) return;
        ClipContent c{};
        c.id = d.takeNextId();
        c.trackId = someId(d.tracks);
        c.length = between(1, 20000);
        if (d.trackById(c.trackId) && ClipMods::isValid(c.mods, c.length)) put(kRecordClipContent, c);
    }

    void changeClip() {
        if (!d.contents.count) return;
        const StoredClip& s = d.contents[pick(d.contents.count)];
        ClipContent c;
        d.get(kRecordClipContent, s.id, &c);
        c.length = between(1, 20000);
        c.mods.fadeIn = between(0, 300);
        if (chance(30) && s.notes.count == 0) c.trackId = someId(d.tracks);
        if (d.trackById(c.trackId) && ClipMods::isValid(c.mods, c.length)) put(kRecordClipContent, c);
    }

    void dropClip() {
        if (!d.contents.count) return;
        const StoredClip& s = d.contents[pick(d.contents.count)];
        if (s.notes.count == 0 && s.chords.count == 0) drop(kRecordClipContent, s.id);
    }

    void note() {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteClip.clip = int32_t(someId(d.contents));
        // Mostly what the clip's track takes, sometimes not.
        const Track* t = d.trackOfClip(uint32_t(s.noteClip.clip));
        bool fretted = t && (t->kind == kTrackStrings || t->kind == kTrackDrums);
        if (chance(90) ? fretted : chance(50)) s.mask |= ComponentBit::kStringFret;
        if (chance(10)) s.mask |= ComponentBit::kLyric, setRowText(s.lyric.text, chance(90) ? "la" : "");
        if (chance(10)) s.mask |= ComponentBit::kOrnament, s.ornament.tremolo = uint8_t(8 << pick(4));
        if (chance(10)) s.mask |= ComponentBit::kGraces, s.graces.count = 1,
                                   s.graces.notes[0] = GraceNote{-60, 60, uint8_t(pick(8)), uint8_t(pick(30)), 90, 0};
        s.noteCore.start = between(-5, 20000);
        s.noteCore.length = between(0, 2000);
        s.noteCore.velocity = uint8_t(chance(95) ? 1 + pick(127) : pick(256));
        s.noteCore.pitch = uint8_t(pick(130));
        s.stringFret.string = uint8_t(chance(90) ? pick(6) : pick(18));
        s.stringFret.fret = int8_t(t && t->kind == kTrackDrums && chance(90) ? pick(3) : between(-3, 30));
        if (!isRecordValid(d, s)) return;
        uint64_t h;
        if (!notes.empty() && chance(40)) {
            h = notes[pick(uint32_t(notes.size()))];
        } else {
            d.newEntityId(&h);
            notes.push_back(h);
        }
        d.putEntity(h, &s, nullptr);
    }

    void dropEntity(std::vector<uint64_t>& list) {
        if (list.empty()) return;
        size_t k = pick(uint32_t(list.size()));
        d.putEntity(list[k], nullptr, nullptr);
        list.erase(list.begin() + long(k));
    }

    void chord() {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
        s.chord.start = between(-2, 8000);
        s.chord.setName("G7");
        s.chordClip.clip = int32_t(someId(d.contents));
        if (!isRecordValid(d, s)) return;
        uint64_t h;
        d.newEntityId(&h);
        chords.push_back(h);
        d.putEntity(h, &s, nullptr);
    }

    void lane() {
        AutomationLane l{d.takeNextId(), someId(d.tracks), uint8_t(pick(12)), uint8_t(pick(3)), uint8_t(pick(3)),
                         uint8_t(pick(9)), 0};
        if (d.isLaneValid(l)) put(kRecordAutomationLane, l);
    }

    void changeLane() {
        if (!d.lanes.count) return;
        AutomationLane l = d.lanes[pick(d.lanes.count)];
        l.flags = uint8_t(pick(8));
        l.number = uint8_t(pick(40));
        if (d.isLaneValid(l)) put(kRecordAutomationLane, l);
    }

    void dropLane() {
        if (!d.lanes.count) return;
        uint32_t id = d.lanes[pick(d.lanes.count)].id;
        for (const StoredAutoClip& c : d.autoContents)
            if (c.laneId == id) return;  // its clips go first
        drop(kRecordAutomationLane, id);
    }

    void automation() {
        if (!d.lanes.count) return;
        d.newAutomation(d.lanes[pick(d.lanes.count)].id, between(0, 9000), between(1, 4000));
    }

    void dropAutomation() {
        if (!d.autoContents.count) return;
        const StoredAutoClip& c = d.autoContents[pick(d.autoContents.count)];
        if (c.points.count == 0) drop(kRecordAutoContent, c.id);
    }

    void point() {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
        s.automationPoint.tick = between(-1, 5000);
        s.automationPoint.value = int32_t(between(-200, 300));
        s.automationPoint.shape = uint8_t(pick(5));
        s.pointClip.clip = int32_t(someId(d.autoContents));
        if (!isRecordValid(d, s)) return;
        uint64_t h;
        d.newEntityId(&h);
        points.push_back(h);
        d.putEntity(h, &s, nullptr);
    }

    void timeRows() {
        switch (pick(8)) {
            case 0: {
                TempoPointRow t{};
                t.tick = between(0, 40000);
                t.bpm = double(between(20, 300));
                t.ramp = uint8_t(pick(2));
                put(kRecordTempoPoint, t);
                break;
            }
            case 1:
                if (d.tempo.points.count > 1) drop(kRecordTempoPoint, uint32_t(d.tempo.points[1 + pick(d.tempo.points.count - 1)].tick));
                break;
            case 2: {
                Meter m{uint32_t(pick(64)), uint8_t(1 + pick(12)), uint8_t(1u << pick(6)), uint8_t(pick(2)), 0};
                put(kRecordMeter, m);
                break;
            }
            case 3:
                if (d.meters.meters.count > 1) drop(kRecordMeter, d.meters.meters[1 + pick(d.meters.meters.count - 1)].bar);
                break;
            case 4: {
                Marker m{};
                m.id = chance(30) ? someId(d.markers) : d.takeNextId();
                m.tick = between(0, 30000);
                put(kRecordMarker, m);
                break;
            }
            case 5: put(kRecordKeySignature, KeySignature{uint32_t(pick(50)), int8_t(between(-7, 7)), 0, {}}); break;
            case 6: {
                RecordingPlacement r{chance(30) ? someId(d.recordings) : d.takeNextId(), uint32_t(pick(3)),
                                     double(pick(10)), 100, uint8_t(pick(4)), {}};
                // At most one recording shows a picture: a writer's rule.
                bool pictured = d.recordings.count && (d.recordings[d.recordings.count - 1].flags & kRecordingPicture);
                if (pictured && !d.recordingById(r.id)) r.flags &= uint8_t(~kRecordingPicture);
                if (r.id) put(kRecordRecordingPlacement, r);
                break;
            }
            default: {
                uint32_t rec = someId(d.recordings);
                int64_t tick = between(-10, 20000);
                double seconds = double(between(0, 100)) / 4.0;
                if (d.syncPinAllowed(rec, tick, seconds, 0))
                    put(kRecordSyncPin, SyncPin{d.takeNextId(), rec, tick, seconds, uint8_t(pick(2)), {}});
                break;
            }
        }
    }

    void scoreRows() {
        switch (pick(6)) {
            case 0: {
                if (!d.contents.count) break;
                const StoredClip& c = d.contents[pick(d.contents.count)];
                uint64_t from = c.notes.count ? c.notes[pick(c.notes.count)] : 0;
                uint64_t to = c.notes.count ? c.notes[pick(c.notes.count)] : 0;
                Slur s{chance(20) ? someId(d.slurs) : d.takeNextId(), c.id, from, to, uint8_t(pick(3)), 0, {}};
                if (d.isSlurValid(s)) put(kRecordSlur, s);
                break;
            }
            case 1: {
                Tuplet t{d.takeNextId(), someId(d.contents), between(0, 4000), between(1, 2000), uint8_t(pick(18)), 2, 3, {}};
                if (d.isRhythmValid(t, true)) put(kRecordTuplet, t);
                break;
            }
            case 2: {
                Clef c{d.takeNextId(), someId(d.tracks), uint32_t(pick(20)), uint8_t(pick(2)), int8_t(between(-1, 3)), {}};
                if (d.isClefValid(c)) put(kRecordClef, c);
                break;
            }
            case 3: {
                ReadBar b{d.takeNextId(), someId(d.contents), 0, 960, uint32_t(pick(8)), 1, 0, 0, 0};
                if (d.isReadBarValid(b)) put(kRecordReadBar, b);
                break;
            }
            case 4: {
                Playlist p{};
                p.id = d.takeNextId();
                setRowText(p.name, "Practice");
                if (Playlist::isValid(p)) put(kRecordPlaylist, p);
                d.playlistOn = p.id;
                break;
            }
            default: {
                SmartPart s{};
                s.id = d.takeNextId();
                s.track = someId(d.tracks);
                s.flags = uint8_t(pick(2));
                s.end = s.flags ? 0 : between(1, 10000);
                s.complexity = 3;
                if (d.isSmartPartValid(s)) put(kRecordSmartPart, s);
                break;
            }
        }
    }

    void dropAny() {
        uint32_t kind = 1 + pick(kRecordKindCount);
        if (kind == kRecordClipContent || kind == kRecordAutomationLane || kind == kRecordAutoContent ||
            kind == kRecordTempoPoint || kind == kRecordMeter)
            return;  // these have their own preconditions above
        uint32_t count = 0;
        d.find(kind, 0, &count);
        if (kind == kRecordTrack && count) drop(kind, d.tracks[pick(count)].id);
        else drop(kind, pick(3000));
    }

    void step() {
        switch (pick(20)) {
            case 0: if (chance(30)) track(); break;
            case 1: changeTrack(); break;
            case 2: case 3: clip(); break;
            case 4: changeClip(); break;
            case 5: dropClip(); break;
            case 6: case 7: case 8: note(); break;
            case 9: if (chance(30)) dropEntity(notes); break;
            case 10: chord(); break;
            case 11: lane(); changeLane(); break;
            case 12: dropLane(); break;
            case 13: automation(); break;
            case 14: dropAutomation(); break;
            case 15: point(); if (chance(20)) dropEntity(points); break;
            case 16: timeRows(); break;
            case 17: scoreRows(); break;
            case 18: dropAny(); break;
            default: if (chance(30)) dropEntity(chords); break;
        }
    }

    // Every key finds its own row, and the lists are sorted and alive.
    void checkConsistent() {
        for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
            if (kind == kRecordTempoPoint || kind == kRecordMeter) continue;
            uint32_t count = 0;
            d.find(kind, 0, &count);
            unsigned char row[kMaxRowSize];
            for (uint32_t i = 0; i < count; ++i) {
                // The first row of a key is where find points.
                uint32_t key = 0;
                switch (kind) {
                    case kRecordTrack: key = d.tracks[i].id; break;
                    case kRecordClipContent: key = d.contents[i].id; break;
                    case kRecordMarker: key = d.markers[i].id; break;
                    case kRecordKeySignature: key = d.keys[i].bar; break;
                    default: continue;
                }
                ASSERT_EQ(d.find(kind, key, nullptr), int32_t(i)) << "kind " << kind;
                ASSERT_TRUE(d.get(kind, key, row));
            }
        }
        for (uint32_t i = 1; i < d.markers.count; ++i) {
            const Marker& a = d.markers[i - 1];
            const Marker& b = d.markers[i];
            ASSERT_TRUE(a.tick < b.tick || (a.tick == b.tick && a.id < b.id));
        }
        for (const StoredClip& c : d.contents) {
            int64_t lastStart = INT64_MIN;
            for (uint64_t h : c.notes) {
                ASSERT_TRUE(d.entities.isAlive(h));
                EntitySnapshot s;
                d.entities.get(h, &s);
                ASSERT_EQ(uint32_t(s.noteClip.clip), c.id);
                ASSERT_GE(s.noteCore.start, lastStart);
                lastStart = s.noteCore.start;
            }
        }
        ASSERT_EQ(d.recordingMaps.count, d.recordings.count);
        for (uint32_t i = 0; i + 1 < d.recordings.count; ++i)
            ASSERT_FALSE(d.recordings[i].flags & kRecordingPicture) << "a picture recording is always last";
    }
};

TEST(DocumentProperty, RandomEditsThroughTheValidatorsStayWhole) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        Fuzzer f(seed);
        for (int i = 0; i < 6000; ++i) {
            uint32_t revision = f.d.revision;
            f.step();
            ASSERT_GE(f.d.revision, revision);
            if (i % 500 == 0) f.checkConsistent();
        }
        f.checkConsistent();
        EXPECT_GT(f.d.tracks.count + f.d.contents.count + f.notes.size(), 0u);
    }
}

}  // namespace
}  // namespace kv

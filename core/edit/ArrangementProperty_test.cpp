#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DeviceKinds.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"
#include "core/model/Tuning.h"

// Random sequences of track, clip and automation edits on a random song:
// the song holds together after every edit, and undoing every step gives
// back each earlier song in turn, redoing them all the last one.

namespace {

using namespace kv;

struct RandomSong : EditFixture {
    std::mt19937 rng;
    explicit RandomSong(uint32_t seed) : rng(seed) { build(); }

    uint32_t below(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    int64_t tick() { return int64_t(below(64)) * 240 - (chance(5) ? 240 : 0); }

    template <class T>
    uint32_t any(const Array<T>& table) {
        if (!table.count || chance(5)) return 999999;  // now and then one that does not exist
        return table[below(table.count)].id;
    }
    uint64_t anyEntity(bool points) {
        std::vector<uint64_t> found;
        if (points) {
            for (const StoredAutoClip& c : d.autoContents) found.insert(found.end(), c.points.begin(), c.points.end());
        } else {
            for (const StoredClip& c : d.contents) found.insert(found.end(), c.notes.begin(), c.notes.end());
        }
        if (found.empty() || chance(5)) return 12345;
        return found[below(uint32_t(found.size()))];
    }

    // Drum notes strike their lane's first technique.
    void notesIn(uint32_t clip, const Track& t) {
        const uint32_t frets = t.kind == kTrackDrums ? 1 : 13;
        for (uint32_t n = below(6); n-- > 0;)
            note(clip, int64_t(below(8)) * 240, below(t.count), int32_t(below(frets)));
    }

    void build() {
        const uint32_t tracks[] = {d.addStringTrack("Guitar", 0), d.addStringTrack("Bass", 3),
                                   d.addDrumTrack("Drums", 0)};
        for (uint32_t t : tracks) {
            const Track row = *d.trackById(t);
            std::vector<uint32_t> voices = {d.addVoice(t)};
            if (chance(50)) voices.push_back(d.addVoice(t));
            std::vector<uint32_t> clips;
            for (uint32_t c = 1 + below(3); c-- > 0;) {
                const uint32_t clip = d.addClip(t, 960 + int64_t(below(4)) * 480);
                clips.push_back(clip);
                notesIn(clip, row);
                const StoredClip& stored = *d.clipById(clip);
                if (stored.notes.count >= 2) {
                    Slur s{d.takeNextId(), clip, stored.notes[0], stored.notes[stored.notes.count - 1], 0, 0, {}};
                    if (d.isSlurValid(s)) putRow(&d, kRecordSlur, s);
                }
                Tuplet tu{d.takeNextId(), clip, 0, 480, 3, 2, 4, {}};
                putRow(&d, kRecordTuplet, tu);
                for (uint32_t p = below(3); p-- > 0;)
                    d.addPlacement(voices[below(uint32_t(voices.size()))], clip, tick() + 240);
            }
            if (clips.size() >= 2) {
                ReadBar b{d.takeNextId(), clips[0], 0, 960, 0, 5, 0, clips[1], 0};
                putRow(&d, kRecordReadBar, b);
            }
            for (const Placement& p : d.placements) {
                if (d.clipById(p.clip)->trackId != t || !chance(40)) continue;
                const uint32_t content = d.addClip(t, 960);
                notesIn(content, row);
                Take take{d.takeNextId(), p.id, content, 2};
                putRow(&d, kRecordTake, take);
                break;
            }
            AutomationLane lane{d.takeNextId(), t, kTargetCc, uint8_t(below(128)), 0, 0, 0};
            putRow(&d, kRecordAutomationLane, lane);
            const uint32_t clip = d.newAutomation(lane.id, int64_t(below(4)) * 960, 960);
            for (uint32_t n = below(4); n-- > 0;) {
                EntitySnapshot s;
                s.clear();
                s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
                s.automationPoint.tick = int64_t(below(960));
                s.automationPoint.value = int32_t(below(128));
                s.pointClip.clip = int32_t(clip);
                uint64_t h = 0;
                d.newEntityId(&h);
                d.putEntity(h, &s, nullptr);
            }
        }
        // A whole graph: source, wah and output in a row.
        uint32_t chain[3];
        const uint32_t kinds[3] = {kDeviceSource, kDeviceWah, kDeviceOutput};
        for (uint32_t i = 0; i < 3; ++i) {
            PatchNode node;
            initPatchNode(&node, kinds[i]);
            node.id = chain[i] = d.takeNextId();
            node.owner = tracks[0];
            putRow(&d, kRecordPatchNode, node);
        }
        for (uint32_t i = 0; i < 2; ++i) {
            PatchWire wire{d.takeNextId(), tracks[0], chain[i], chain[i + 1], 0, 0, {}};
            putRow(&d, kRecordPatchWire, wire);
        }
        Layer l{};
        l.id = d.takeNextId();
        l.order = 1;
        l.count = 2;
        Layer::setName(l, "Band");
        l.tracks[0] = tracks[0];
        l.tracks[1] = tracks[2];
        putRow(&d, kRecordLayer, l);
        Clef clef{d.takeNextId(), tracks[1], 1, 0, 2, {}};
        putRow(&d, kRecordClef, clef);
    }

    // One random edit; its answer does not matter here.
    void edit() {
        uint32_t id = 0;
        uint64_t point = 0;
        const bool flag = chance(50);
        switch (below(44)) {
            case 0:
                e.addTrack(chance(50) ? "Guitar" : nullptr, below(14), &id);
                break;
            case 1:
                e.addDrumTrack("Drums", below(3), &id);
                break;
            case 2:
                e.addKeysTrack("Keys", below(130), below(130), below(130), &id);
                break;
            case 3:
                e.addAudioTrack("Audio", &id);
                break;
            case 4:
                e.addVoice(any(d.tracks), &id);
                break;
            case 5:
                e.removeVoice(any(d.voices));
                break;
            case 6:
                e.deleteTrack(any(d.tracks));
                break;
            case 7:
                e.renameTrack(any(d.tracks), flag ? "Lead" : "Rhythm");
                break;
            case 8:
                e.setInstrument(any(d.tracks), below(130));
                break;
            case 9:
                e.setTrackMuted(any(d.tracks), flag);
                break;
            case 10:
                e.setPlaysSynth(any(d.tracks), flag);
                break;
            case 11:
                e.setCapo(any(d.tracks), below(27));
                break;
            case 12: {
                Tuning t;
                tuningPreset(&t, below(13));
                e.setTuning(any(d.tracks), t);
                break;
            }
            case 13:
                e.setTrackTransposition(any(d.tracks), int32_t(below(70)) - 35);
                break;
            case 14:
                e.setKeySignature(below(8), int32_t(below(17)) - 8, flag);
                break;
            case 15:
                e.removeKeySignature(below(8));
                break;
            case 16:
                e.addClip(any(d.voices), tick(), int64_t(below(5)) * 480, &id);
                break;
            case 17:
                e.movePlacement(any(d.placements), tick(), flag ? 0 : any(d.voices));
                break;
            case 18: {
                ClipMods m{};
                m.gain = int16_t(int32_t(below(800)) - 650);
                m.fadeIn = int64_t(below(4)) * 240;
                m.fadeOut = int64_t(below(4)) * 240;
                e.setClipMods(any(d.contents), m);
                break;
            }
            case 19:
                e.renameClip(any(d.contents), flag ? " Verse " : "Chorus");
                break;
            case 20:
                e.resizeClip(any(d.placements), int64_t(below(6)) * 240);
                break;
            case 21: {
                const uint32_t p = any(d.placements);
                const Placement* row = d.placementById(p);
                e.trimPlacement(p, (row ? row->start : 0) + int64_t(below(9)) * 240 - 960);
                break;
            }
            case 22:
                e.duplicatePlacement(any(d.placements), tick(), flag, &id);
                break;
            case 23:
                e.setPlacementSpan(any(d.placements), int64_t(below(6)) * 480);
                break;
            case 24:
                e.makePlacementUnique(any(d.placements));
                break;
            case 25:
                e.setPlacementMuted(any(d.placements), flag);
                break;
            case 26:
                e.deletePlacement(any(d.placements));
                break;
            case 27:
                e.deleteClipContent(any(d.contents));
                break;
            case 28: {
                const uint32_t target = below(12);
                const uint32_t number = target == kTargetCc || chance(10) ? below(130) : 0;
                e.addAutomationLane(any(d.tracks), uint8_t(target), number, chance(70) ? 0 : below(3), &id);
                break;
            }
            case 29:
                e.automateDeviceParam(any(d.patches), below(4), tick(), &id);
                break;
            case 30:
                e.addAutomationPoint(any(d.lanes), tick() * 2, int32_t(below(140)), uint8_t(below(5)),
                                     int32_t(below(220)) - 110, &point);
                break;
            case 31:
                e.editAutomationPoint(anyEntity(true), tick(), int32_t(below(140)), uint8_t(below(4)), 0);
                break;
            case 32:
                e.deleteAutomationPoint(anyEntity(!flag));
                break;
            case 33:
                e.removeAutomationLane(any(d.lanes));
                break;
            case 34:
                e.clearAutomationClips(any(d.lanes));
                break;
            case 35:
                e.setAutomationLaneFlags(any(d.lanes), uint8_t(below(8)));
                break;
            case 36:
                e.moveAutomationPlacement(any(d.autoPlacements), tick());
                break;
            case 37:
                e.resizeAutomationClip(any(d.autoPlacements), int64_t(below(6)) * 240);
                break;
            case 38:
                e.setAutomationPlacementSpan(any(d.autoPlacements), int64_t(below(6)) * 480);
                break;
            case 39: {
                const uint32_t p = any(d.autoPlacements);
                const AutoPlacement* row = d.automationPlacementById(p);
                e.trimAutomationPlacement(p, (row ? row->start : 0) + int64_t(below(9)) * 240 - 960);
                break;
            }
            case 40:
                e.duplicateAutomationPlacement(any(d.autoPlacements), tick(), flag, &id);
                break;
            case 41:
                e.makeAutomationUnique(any(d.autoPlacements));
                break;
            case 42:
                e.deleteAutomationPlacement(any(d.autoPlacements));
                break;
            default:
                e.moveOrCopyAutomationPlacement(any(d.autoPlacements), any(d.lanes), tick(), flag, &id);
                break;
        }
    }

    // What the reference check of the Document does not look at.
    void expectWhole() {
        EXPECT_EQ(e.history.depth, 0u);
        EXPECT_EQ(d.firstBrokenReference(), nullptr);
        for (const Slur& s : d.slurs) EXPECT_TRUE(d.isSlurValid(s));
        for (const Tuplet& t : d.tuplets) EXPECT_NE(d.clipById(t.clip), nullptr);
        for (const StoredClip& c : d.contents) {
            EXPECT_NE(d.trackById(c.trackId), nullptr);
            EXPECT_TRUE(ClipMods::isValid(c.mods, c.length));
        }
        for (const Layer& l : d.layers)
            for (uint32_t i = 0; i < l.count; ++i) EXPECT_NE(d.trackById(l.tracks[i]), nullptr);
        for (const Clef& c : d.clefs) EXPECT_NE(d.trackById(c.track), nullptr);
    }
};

TEST(ArrangementProperty, UndoAndRedoWalkBackAndForthThroughRandomEdits) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        RandomSong f(seed);
        f.expectWhole();
        std::vector<SongState> states = {captureSong(f.d)};
        for (int i = 0; i < 250 && !::testing::Test::HasFailure(); ++i) {
            const uint32_t steps = f.e.history.undoStack.count;
            f.edit();
            f.expectWhole();
            ASSERT_LE(f.e.history.undoStack.count, steps + 1);
            if (f.e.history.undoStack.count > steps) {
                states.push_back(captureSong(f.d));
            } else {
                ASSERT_TRUE(captureSong(f.d) == states.back()) << "an edit without a step changed the song";
            }
        }
        ASSERT_GT(states.size(), 50u);
        for (size_t k = states.size() - 1; k-- > 0;) {
            ASSERT_TRUE(f.e.history.undo(&f.d));
            ASSERT_TRUE(captureSong(f.d) == states[k]) << "after undoing back to state " << k;
        }
        EXPECT_FALSE(f.e.history.undo(&f.d));
        while (f.e.history.redo(&f.d)) {
        }
        EXPECT_TRUE(captureSong(f.d) == states.back());
        f.expectWhole();
    }
}

}  // namespace

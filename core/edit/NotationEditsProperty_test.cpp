#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"

// Random songs and random sequences of chord, articulation, slur, layer,
// rhythm, clef and drum pad edits, some steps refused: undoing every step
// gives back the first song and redoing them all gives the last one.

namespace kv {
namespace {

struct NotationSession : EditFixture {
    std::mt19937 rng;
    std::vector<uint32_t> clips, tracks, drumTracks, tuplets;
    std::vector<uint64_t> notes, chords;  // dead ones too
    uint32_t refusePercent = 0;

    explicit NotationSession(uint32_t seed) : rng(seed) {}

    uint32_t pick(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }
    int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }
    template <class T>
    T any(const std::vector<T>& v, T missing) {
        return v.empty() || pick(15) == 0 ? missing : v[pick(uint32_t(v.size()))];
    }
    std::vector<uint64_t> someNotes() {
        std::vector<uint64_t> out;
        const uint32_t n = pick(6);
        for (uint32_t i = 0; i < n; ++i) out.push_back(any<uint64_t>(notes, pick(40)));
        return out;
    }

    void buildSong() {
        const uint32_t n = 1 + pick(3);
        for (uint32_t t = 0; t < n; ++t) {
            uint32_t track;
            if (t > 0 && pick(3) == 0) {
                track = d.addDrumTrack("Drums", 0);
                drumTracks.push_back(track);
            } else if (t > 0 && pick(3) == 0) {
                Track row;
                d.makeKeysTrack(&row, "Piano", 0, 21, 108);
                track = row.id;
                putRow(&d, kRecordTrack, row);
            } else {
                track = d.addStringTrack("Guitar", pick(3));
            }
            tracks.push_back(track);
            const bool keys = d.trackById(track)->kind == kTrackKeys;
            const uint32_t voice = d.addVoice(track);
            const uint32_t clipCount = keys ? 0 : 1 + pick(2);
            for (uint32_t c = 0; c < clipCount; ++c) {
                const uint32_t clip = d.addClip(track, 3840 * (1 + pick(2)));
                d.addPlacement(voice, clip, 3840 * pick(4));
                clips.push_back(clip);
                const uint32_t count = pick(10);
                for (uint32_t k = 0; k < count; ++k) {
                    uint64_t h = 0;
                    e.addFrettedNote(clip, 120 * pick(32), 60 + 60 * pick(8), int32_t(pick(6)), int32_t(pick(5)),
                                     between(1, 127), &h);
                    if (h) notes.push_back(h);
                }
            }
        }
        e.history.clear();
    }

    void randomEdit() {
        std::vector<uint64_t> sel = someNotes();
        const uint32_t count = uint32_t(sel.size());
        const uint64_t* list = pick(20) == 0 ? nullptr : sel.data();
        uint32_t id = 0;
        uint64_t handle = 0;
        switch (pick(20)) {
            case 0:
                e.addChord(any<uint32_t>(clips, 999), between(-5, 7000), pick(2) ? "Am7" : nullptr, &handle);
                if (handle) chords.push_back(handle);
                break;
            case 1: {
                const uint64_t c = any<uint64_t>(chords, 7);
                Chord v{};
                v.start = between(0, 4000);
                v.setName(pick(2) ? "F#m" : "");
                v.hasFrets = uint8_t(pick(5) == 0 ? 2 : 0);
                e.editChord(c, v);
                break;
            }
            case 2: e.deleteChord(any<uint64_t>(chords, 7)); break;
            case 3: e.setChordOffset(any<uint64_t>(chords, 7), between(-200, 200), between(-3, 3)); break;
            case 4: e.toggleArticulation(list, count, 1u << pick(26)); break;
            case 5: e.setTechnique(list, count, between(-2, 3)); break;
            case 6:
                e.addSlur(any<uint64_t>(notes, 3), any<uint64_t>(notes, 3), pick(4), pick(4), &id);
                break;
            case 7: e.slurNotes(list, count, pick(4), &id); break;
            case 8: {
                static uint32_t aboveId = 0;
                aboveId = pick(40);
                e.flipSlurs(list, count, pick(2) ? nullptr : +[](void* u, uint32_t s) {
                    return *static_cast<uint32_t*>(u) < s;
                }, &aboveId);
                break;
            }
            case 9:
                if (pick(2))
                    e.setSlurKind(list, count, pick(4));
                else
                    e.setSlurPlacement(list, count, pick(4));
                break;
            case 10: e.resetSlurPlacements(); break;
            case 11: e.removeSlurs(list, count); break;
            case 12: {
                LayerSpec specs[9];
                const uint32_t n = pick(10) == 0 ? 9 : pick(4);
                static const char* names[] = {"Verse", "verse", "Chorus", "Solo", "", "Bridge"};
                for (uint32_t i = 0; i < n; ++i) {
                    specs[i] = LayerSpec{};
                    specs[i].name = names[pick(6)];
                    specs[i].fade = pick(10) ? pick(5000) : 70000;
                    specs[i].count = pick(3);
                    for (uint32_t k = 0; k < specs[i].count; ++k) {
                        specs[i].tracks[k] = any<uint32_t>(tracks, 999);
                        specs[i].levels[k] = pick(2100);
                    }
                }
                e.setLayers(specs, n);
                break;
            }
            case 13: e.removeLayerTrack(any<uint32_t>(tracks, 999)); break;
            case 14:
                e.setRhythm(any<uint32_t>(clips, 999), between(-10, 4000), between(0, 2000), pick(18), pick(18),
                            pick(8), &id);
                if (id) tuplets.push_back(id);
                break;
            case 15: e.automaticRhythm(any<uint32_t>(clips, 999), between(0, 4000), between(0, 2000)); break;
            case 16: e.quantizeToRhythm(any<uint32_t>(tuplets, 999)); break;
            case 17: e.setClef(any<uint32_t>(tracks, 999), pick(3), pick(6), between(-2, 4)); break;
            case 18:
                if (pick(2))
                    e.removeClef(any<uint32_t>(tracks, 999), pick(2), pick(6));
                else
                    e.automaticClefs(pick(3) ? any<uint32_t>(tracks, 999) : 0, pick(2) ? 255 : pick(2));
                break;
            default:
                e.setDrumPad(any<uint32_t>(drumTracks, any<uint32_t>(tracks, 999)), pick(11), pick(2),
                             between(-1, 60), pick(5));
                break;
        }
    }

    static bool ownerHook(void* user, HistoryStep*, uint32_t code) {
        NotationSession* s = static_cast<NotationSession*>(user);
        return code != 0 || s->pick(100) >= s->refusePercent;
    }

    // A lone edit, or a few inside one named step.
    void randomStep() {
        if (pick(3)) {
            randomEdit();
            return;
        }
        e.history.begin("Several");
        const uint32_t n = 1 + pick(4);
        for (uint32_t i = 0; i < n; ++i) randomEdit();
        e.history.end();
    }
};

void runSession(uint32_t seed, bool refusals) {
    SCOPED_TRACE(seed);
    NotationSession s(seed);
    s.buildSong();
    if (refusals) {
        s.e.history.owner = &NotationSession::ownerHook;
        s.e.history.ownerUser = &s;
        s.refusePercent = 20;
    }
    const SongState first = captureSong(s.d);
    const uint32_t steps = 30 + s.pick(50);
    for (uint32_t i = 0; i < steps; ++i) {
        const History& h = s.e.history;
        if (s.pick(10) == 0) {
            s.e.history.undo(&s.d);
            continue;
        }
        const uint32_t refused = h.ownerRefusalCount;
        const uint32_t revision = h.revision;
        const SongState before = captureSong(s.d);
        s.randomStep();
        ASSERT_EQ(h.depth, 0u) << "step " << i;
        if (h.ownerRefusalCount != refused || h.revision == revision) {
            ASSERT_TRUE(captureSong(s.d) == before) << "step " << i << " was refused or empty";
        }
    }
    s.e.history.owner = nullptr;
    expectUndoAllRedoAll(s, first);
}

TEST(NotationEditsProperty, UndoAllAndRedoAllRestoreTheSong) {
    for (uint32_t seed = 1; seed <= 40; ++seed) runSession(seed, false);
}

TEST(NotationEditsProperty, RefusedStepsLeaveNoTrace) {
    for (uint32_t seed = 100; seed <= 140; ++seed) runSession(seed, true);
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/edit/EditTesting.h"
#include "core/net/Permissions.h"

// Random songs and random sequences of note edits, in steps of every shape,
// some refused: undoing every step gives back the first song byte for byte,
// and redoing them gives the last one.

namespace kv {
namespace {

struct RandomSession : EditFixture {
    std::mt19937 rng;
    std::vector<uint32_t> clips;
    std::vector<uint64_t> handles;  // notes ever made, dead ones too
    Permissions player;
    uint32_t refuseOnePercent = 0;

    explicit RandomSession(uint32_t seed) : rng(seed) {}

    uint32_t pick(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }
    int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }

    void buildSong() {
        const uint32_t tracks = 1 + pick(3);
        for (uint32_t t = 0; t < tracks; ++t) {
            const bool drums = t > 0 && pick(3) == 0;
            const uint32_t track = drums ? d.addDrumTrack("Drums", 0) : d.addStringTrack("Guitar", pick(3));
            const uint32_t voice = d.addVoice(track);
            const uint32_t n = 1 + pick(3);
            for (uint32_t c = 0; c < n; ++c) {
                const uint32_t clip = d.addClip(track, 3840 * (1 + pick(2)));
                d.addPlacement(voice, clip, 3840 * pick(8));
                clips.push_back(clip);
                const uint32_t notes = pick(12);
                for (uint32_t k = 0; k < notes; ++k) {
                    uint64_t h = 0;
                    e.addFrettedNote(clip, 240 * pick(16), 120 + 120 * pick(4), int32_t(pick(6)), int32_t(pick(5)),
                                     between(1, 127), &h);
                    if (h) handles.push_back(h);
                }
            }
        }
        for (uint32_t k = 0; k < 6 && handles.size() > 1; ++k) addSlur();
        e.history.clear();
        player.init(kRolePlayer);
        player.trackCount = 1;
        player.tracks[0] = int32_t(d.tracks[0].id);
    }

    uint64_t someHandle() {
        if (handles.empty() || pick(20) == 0) return uint64_t(pick(50));  // sometimes no note at all
        return handles[pick(uint32_t(handles.size()))];
    }
    uint32_t someClip() { return pick(15) == 0 ? 9999 : clips[pick(uint32_t(clips.size()))]; }

    void addSlur() {
        uint64_t a = someHandle(), b = someHandle();
        if (!d.entities.isAlive(a) || a == b) return;
        Slur s{d.takeNextId(), uint32_t(get(a).noteClip.clip), a, b, uint8_t(pick(3)), 0, {}};
        if (d.isSlurValid(s)) e.history.setRow(&d, kRecordSlur, int32_t(s.id), &s);
    }

    void randomEdit() {
        const uint64_t h = someHandle();
        switch (pick(21)) {
            case 0: {
                uint64_t out = 0;
                e.addFrettedNote(someClip(), between(-10, 7000), between(-1, 960), between(-1, 7), between(-2, 26),
                                 between(0, 130), &out);
                if (out) handles.push_back(out);
                break;
            }
            case 1: e.deleteNote(h); break;
            case 2: e.setNoteStart(h, between(-10, 3840)); break;
            case 3: e.setNoteLength(h, between(-1, 960)); break;
            case 4: e.setVelocity(h, between(-5, 200)); break;
            case 5: e.setDetune(h, between(-150, 150)); break;
            case 6: e.setNoteFlags(h, pick(3) ? 0 : 1u << pick(26)); break;
            case 7: e.setNoteTechniqueChoice(h, pick(4)); break;
            case 8: {
                const uint8_t f[3] = {uint8_t(pick(7)), uint8_t(pick(3)), uint8_t(pick(5))};
                e.setFingering(h, pick(4) ? f : nullptr);
                break;
            }
            case 9: e.setNoteElementOffset(h, pick(5), between(-200, 200), pick(2) ? 0 : between(-5, 5)); break;
            case 10: e.setNoteText(h, pick(3) ? " riff " : pick(2) ? "" : "palm"); break;
            case 11: e.setVerseLyric(h, pick(6), pick(3) ? "la" : nullptr, pick(2)); break;
            case 12:
                if (pick(2))
                    e.setNoteHints(h, between(-2, 2), between(0, 3), between(0, 3), between(0, 4));
                else
                    e.setNoteSpell(h, between(-2, 2));
                break;
            case 13: e.setFret(h, between(-2, 32)); break;
            case 14: e.setString(h, between(-1, 7), pick(2)); break;
            case 15: {
                Bend b{};
                b.count = uint8_t(pick(4));
                for (uint32_t i = 0; i < b.count; ++i) b.points[i] = BendPoint{uint16_t(300 * i), int16_t(between(-200, 200))};
                e.setBend(h, pick(5) ? &b : nullptr);
                break;
            }
            case 16: {
                Graces g{};
                g.count = uint8_t(pick(3));
                for (uint32_t i = 0; i < g.count; ++i)
                    g.notes[i] = GraceNote{int16_t(-240 + 120 * int32_t(i)), 60, uint8_t(pick(6)), uint8_t(pick(8)), 80, 0};
                e.setGraces(h, &g);
                break;
            }
            case 17: {
                ModCurve c{};
                c.pointCount = uint8_t(1 + pick(7));
                for (uint32_t i = 0; i < 6; ++i) c.points[i] = ModPoint{uint16_t(100 * i), int16_t(pick(100))};
                e.setNoteMod(h, uint8_t(pick(4)), uint8_t(pick(3)), pick(4) ? &c : nullptr);
                break;
            }
            case 18: {
                Ornament o{uint8_t(pick(2) ? 16 : 0), uint8_t(pick(3) ? 0 : 8), int8_t(between(-3, 3)),
                           uint8_t(pick(5)), uint16_t(pick(200)), uint8_t(pick(3)), 0};
                e.setOrnament(h, pick(5) ? &o : nullptr);
                break;
            }
            case 19: {
                uint32_t count = 0;
                e.setLyrics(someClip(), between(-1, 2000), pick(2) ? "a-b - c d" : "x", &count, pick(6));
                break;
            }
            default: addSlur(); break;
        }
    }

    static bool ownerHook(void* user, HistoryStep*, uint32_t code) {
        RandomSession* s = static_cast<RandomSession*>(user);
        return code != 0 || s->pick(100) >= s->refuseOnePercent;
    }

    // One step: a lone edit, or edits inside begin and end, some in nested levels.
    void randomStep() {
        if (pick(4) == 0) {
            randomEdit();
            return;
        }
        e.history.begin("Random Edit");
        const uint32_t n = 1 + pick(6);
        uint32_t open = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (pick(4) == 0) {
                e.history.begin("Nested");
                ++open;
            }
            randomEdit();
            if (open && pick(2)) {
                e.history.end();
                --open;
            }
        }
        while (open--) e.history.end();
        if (pick(15) == 0)
            e.history.rollback(&d);
        else
            e.history.end();
    }
};

void runSession(uint32_t seed, bool refusals) {
    SCOPED_TRACE(seed);
    RandomSession s(seed);
    s.buildSong();
    if (refusals) {
        if (s.pick(2)) s.e.history.validatorA = &s.player;
        s.e.history.owner = &RandomSession::ownerHook;
        s.e.history.ownerUser = &s;
        s.refuseOnePercent = 20;
    }
    const SongState first = captureSong(s.d);
    const uint32_t steps = 20 + s.pick(40);
    for (uint32_t i = 0; i < steps; ++i) {
        const History& h = s.e.history;
        const uint32_t refused = h.refusalCount + h.ownerRefusalCount;
        const uint32_t revision = h.revision;
        const SongState before = captureSong(s.d);
        if (s.pick(8) == 0) {
            s.e.history.undo(&s.d);
        } else if (s.pick(8) == 0) {
            s.e.history.redo(&s.d);
        } else {
            s.randomStep();
            ASSERT_EQ(h.depth, 0u);
            if (h.refusalCount + h.ownerRefusalCount != refused || h.revision == revision) {
                ASSERT_TRUE(captureSong(s.d) == before) << "step " << i << " was refused or empty";
            }
        }
    }
    // Steps undone along the way count too.
    while (s.e.history.redo(&s.d)) {
    }
    const SongState last = captureSong(s.d);
    while (s.e.history.undo(&s.d)) {
    }
    ASSERT_TRUE(captureSong(s.d) == first);
    while (s.e.history.redo(&s.d)) {
    }
    ASSERT_TRUE(captureSong(s.d) == last);
}

TEST(EditProperty, UndoingEveryStepRestoresTheSong) {
    for (uint32_t seed = 1; seed <= 150; ++seed) runSession(seed, false);
}

TEST(EditProperty, RefusedStepsLeaveNoTrace) {
    for (uint32_t seed = 1000; seed <= 1150; ++seed) runSession(seed, true);
}

}  // namespace
}  // namespace kv

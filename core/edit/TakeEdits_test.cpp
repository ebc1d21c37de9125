#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/edit/StepTesting.h"

namespace kv {
namespace {

struct TakeEditsTest : ::testing::Test, EditFixture {
    uint32_t audioTrack = 0, voice = 0, source = 0;
    std::vector<float> samples = std::vector<float>(44100 * 4 * 2, 0.0f);

    TakeEditsTest() {
        Track t;
        d.makeAudioTrack(&t, "Vocals");
        d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
        audioTrack = t.id;
        voice = d.addVoice(audioTrack);
        source = uint32_t(MediaSources::addAudio(&d.media, "Lead vocal, second verse, late take", samples.data(),
                                                 44100 * 4, 2, 44100.0));
    }
    // An audio placement of `length` ticks at `start` playing the source from `offset`.
    uint32_t audioPlacement(int64_t start, int64_t length, double offset = 0.0) {
        const uint32_t clip = d.addClip(audioTrack, length);
        ClipContent row = *d.clipById(clip);
        row.reserved = 0;
        row.source = source;
        row.offset = offset;
        d.put(kRecordClipContent, clip, &row, nullptr, nullptr, UINT32_MAX);
        return d.addPlacement(voice, clip, start);
    }
    // A guitar clip of `length` at tick 0 and its placement.
    std::pair<uint32_t, uint32_t> notesPlacement(int64_t length) {
        const uint32_t guitar = d.addStringTrack("Guitar", 0);
        const uint32_t clip = d.addClip(guitar, length);
        return {clip, d.addPlacement(d.addVoice(guitar), clip, 0)};
    }
    void setOffset(uint32_t clip, double offset) {
        ClipContent row = *d.clipById(clip);
        row.reserved = 0;
        row.offset = offset;
        d.put(kRecordClipContent, clip, &row, nullptr, nullptr, UINT32_MAX);
    }
    std::vector<const Take*> takesOf(uint32_t placement) const {
        std::vector<const Take*> out;
        for (const Take& t : d.takes)
            if (t.instance == placement) out.push_back(&t);
        return out;
    }
    const Placement& placementAt(int64_t start) const {
        for (const Placement& p : d.placements)
            if (p.start == start) return p;
        static Placement none{};
        ADD_FAILURE() << "no placement at " << start;
        return none;
    }
    uint32_t takeNumbered(uint32_t placement, uint32_t number) const {
        for (const Take& t : d.takes)
            if (t.instance == placement && t.number == number) return t.id;
        return 0;
    }
};

TEST_F(TakeEditsTest, TheFirstTakeNumbersTheShownContent) {
    const auto [clip, placement] = notesPlacement(1920);
    ClipContent named = *d.clipById(clip);
    named.reserved = 0;
    ClipContent::setName(named.name, "Riff");
    d.put(kRecordClipContent, clip, &named, nullptr, nullptr, UINT32_MAX);
    note(clip, 0, 0, 3);

    uint32_t fresh = 0;
    expectOneStep(*this, "Add Take", [&] { return e.addTake(placement, &fresh); });
    std::vector<const Take*> takes = takesOf(placement);
    ASSERT_EQ(takes.size(), 2u);
    EXPECT_EQ(takes[0]->content, clip);
    EXPECT_EQ(takes[0]->number, 1u);
    EXPECT_EQ(takes[1]->content, fresh);
    EXPECT_EQ(takes[1]->number, 2u);
    EXPECT_EQ(d.placementById(placement)->clip, fresh);
    const StoredClip* made = d.clipById(fresh);
    EXPECT_EQ(made->notes.count, 0u);
    EXPECT_EQ(made->length, 1920);
    EXPECT_STREQ(made->name, "Riff");
    EXPECT_EQ(d.clipById(clip)->notes.count, 1u);

    ASSERT_EQ(e.addTake(placement, &fresh), kEditDone);
    takes = takesOf(placement);
    ASSERT_EQ(takes.size(), 3u);
    EXPECT_EQ(takes[2]->number, 3u);
    uint32_t out = 4;
    expectNoStep(*this, kEditBadArgument, [&] { return e.addTake(999, &out); });
    EXPECT_EQ(out, 0u);
}

TEST_F(TakeEditsTest, RecordedTakesPlayTheSource) {
    ASSERT_EQ(e.setTempo(0, 120.0), kEditDone);
    const uint32_t placement = audioPlacement(3840, 1920);
    uint32_t clip = 0;
    expectOneStep(*this, "Add Take", [&] { return e.addRecordedTake(placement, source, 0.5, 1.5, &clip); });
    const StoredClip* c = d.clipById(clip);
    EXPECT_EQ(c->length, 2880);  // 1.5 s at 120 bpm
    EXPECT_EQ(c->source, source);
    EXPECT_EQ(c->offset, 0.5);
    EXPECT_EQ(std::strlen(c->name), 31u);
    EXPECT_EQ(d.placementById(placement)->clip, clip);

    ASSERT_EQ(e.addRecordedTake(placement, source, 1.0, 0.0, &clip), kEditDone);
    EXPECT_EQ(d.clipById(clip)->length, 5760);  // to the source's end: 3 s

    const uint32_t notes = notesPlacement(1920).second;
    struct Case {
        uint32_t placement, source;
        double offset, duration;
    };
    const Case cases[] = {{999, source, 0, 1},     {placement, 999, 0, 1},  {placement, source, -1, 1},
                          {placement, source, 5, 0}, {notes, source, 0, 1},
                          {placement, source, double(NAN), 1}};
    for (const Case& k : cases) {
        uint32_t out = 8;
        expectNoStep(*this, kEditBadArgument,
                     [&] { return e.addRecordedTake(k.placement, k.source, k.offset, k.duration, &out); });
        EXPECT_EQ(out, 0u);
    }
}

TEST_F(TakeEditsTest, UseTakeShowsATakeOfThisPlacement) {
    const uint32_t p = audioPlacement(0, 1920), other = audioPlacement(3840, 1920);
    const uint32_t first = d.placementById(p)->clip;
    ASSERT_EQ(e.addTake(p, nullptr), kEditDone);
    ASSERT_EQ(e.addTake(other, nullptr), kEditDone);
    const uint32_t take1 = takeNumbered(p, 1), take2 = takeNumbered(p, 2);
    expectNoStep(*this, kEditDone, [&] { return e.useTake(p, take2); });
    expectOneStep(*this, "Use Take", [&] { return e.useTake(p, take1); });
    EXPECT_EQ(d.placementById(p)->clip, first);
    expectNoStep(*this, kEditBadArgument, [&] { return e.useTake(p, takeNumbered(other, 1)); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.useTake(p, 999); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.useTake(999, take1); });
}

TEST_F(TakeEditsTest, CompingAnAudioRangeCutsThePlacementInThree) {
    ASSERT_EQ(e.setTempo(0, 120.0), kEditDone);
    const uint32_t p = audioPlacement(3840, 1920, 0.0);
    const uint32_t original = d.placementById(p)->clip;
    uint32_t second = 0;
    ASSERT_EQ(e.addTake(p, &second), kEditDone);
    setOffset(second, 2.0);
    const uint32_t chosen = takeNumbered(p, 1);

    expectOneStep(*this, "Comp Take", [&] { return e.compTake(p, chosen, 480, 960); });
    ASSERT_EQ(d.placements.count, 3u);
    EXPECT_EQ(placementAt(3840).id, p);
    const int64_t starts[] = {3840, 4320, 4800}, lengths[] = {480, 480, 960};
    const double offsets[] = {2.0, 0.25, 2.5};  // the middle plays take 1; the others the shown take 2
    for (int i = 0; i < 3; ++i) {
        const Placement& q = placementAt(starts[i]);
        EXPECT_EQ(q.span, 0);
        const std::vector<const Take*> takes = takesOf(q.id);
        ASSERT_EQ(takes.size(), 2u) << i;
        EXPECT_EQ(takes[0]->number, 1u);
        EXPECT_EQ(takes[1]->number, 2u);
        const StoredClip* shown = d.clipById(q.clip);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->length, lengths[i]) << i;
        EXPECT_DOUBLE_EQ(shown->offset, offsets[i]) << i;
        EXPECT_EQ(q.clip, takes[i == 1 ? 0 : 1]->content) << i;
    }
    EXPECT_EQ(d.clipById(original), nullptr);
    EXPECT_EQ(d.clipById(second), nullptr);
    EXPECT_EQ(d.contents.count, 6u);
}

TEST_F(TakeEditsTest, CompingTheWholeClipKeepsOnePlacement) {
    const uint32_t p = audioPlacement(0, 1920);
    ASSERT_EQ(e.addTake(p, nullptr), kEditDone);
    const uint32_t chosen = takeNumbered(p, 1);
    const uint32_t oldTakes[] = {takeNumbered(p, 1), takeNumbered(p, 2)};
    expectOneStep(*this, "Comp Take", [&] { return e.compTake(p, chosen, -100, 5000); });
    ASSERT_EQ(d.placements.count, 1u);
    EXPECT_EQ(d.placements[0].id, p);
    const std::vector<const Take*> takes = takesOf(p);
    ASSERT_EQ(takes.size(), 2u);
    for (const Take* t : takes) EXPECT_TRUE(t->id != oldTakes[0] && t->id != oldTakes[1]);
    EXPECT_EQ(d.placements[0].clip, takes[0]->content);
    EXPECT_EQ(d.contents.count, 2u);
}

TEST_F(TakeEditsTest, CompRefusals) {
    const uint32_t p = audioPlacement(0, 1920);
    ASSERT_EQ(e.addTake(p, nullptr), kEditDone);
    const uint32_t take1 = takeNumbered(p, 1), take2 = takeNumbered(p, 2);
    expectNoStep(*this, kEditDone, [&] { return e.compTake(p, take2, 0, 480); });  // the shown take
    expectNoStep(*this, kEditBadArgument, [&] { return e.compTake(p, take1, 480, 480); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.compTake(p, take1, 1920, 3000); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.compTake(p, 999, 0, 480); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.compTake(999, take1, 0, 480); });
    const uint32_t other = audioPlacement(7680, 1920);
    expectNoStep(*this, kEditBadArgument, [&] { return e.compTake(other, take1, 0, 480); });

    Placement repeated = *d.placementById(p);
    repeated.span = 3840;
    d.put(kRecordPlacement, p, &repeated, nullptr, nullptr, UINT32_MAX);
    expectNoStep(*this, kEditBadArgument, [&] { return e.compTake(p, take1, 0, 480); });
}

TEST_F(TakeEditsTest, CompingNotesReplacesTheNotesStartingInTheRange) {
    const auto [clip, p] = notesPlacement(3840);
    const uint64_t before = note(clip, 100, 0, 1, 500);  // starts before, lasts into the range
    const uint64_t inside = note(clip, 600, 1, 2);
    const uint64_t after = note(clip, 1200, 2, 3);
    uint32_t other = 0;
    ASSERT_EQ(e.addTake(p, &other), kEditDone);
    note(other, 700, 3, 5);
    note(other, 1300, 4, 7);
    ASSERT_EQ(e.useTake(p, takeNumbered(p, 1)), kEditDone);

    expectOneStep(*this, "Comp Take", [&] { return e.compTake(p, takeNumbered(p, 2), 500, 1200); });
    EXPECT_TRUE(d.entities.isAlive(before));
    EXPECT_FALSE(d.entities.isAlive(inside));
    EXPECT_TRUE(d.entities.isAlive(after));
    const StoredClip* c = d.clipById(clip);
    ASSERT_EQ(c->notes.count, 3u);
    EXPECT_EQ(get(c->notes[1]).noteCore.start, 700);
    EXPECT_EQ(get(c->notes[1]).stringFret.fret, 5);
    EXPECT_EQ(d.clipById(other)->notes.count, 2u);  // the take keeps its notes
    EXPECT_EQ(takesOf(p).size(), 2u);
}

TEST_F(TakeEditsTest, KeepThisTakeDropsTheOthers) {
    const uint32_t p = audioPlacement(0, 1920);
    expectNoStep(*this, kEditDone, [&] { return e.keepThisTake(p); });
    const uint32_t first = d.placementById(p)->clip;
    uint32_t second = 0;
    ASSERT_EQ(e.addTake(p, &second), kEditDone);
    expectOneStep(*this, "Keep This Take", [&] { return e.keepThisTake(p); });
    EXPECT_TRUE(takesOf(p).empty());
    EXPECT_EQ(d.clipById(first), nullptr);
    EXPECT_NE(d.clipById(second), nullptr);
    EXPECT_EQ(d.placementById(p)->clip, second);
    expectNoStep(*this, kEditBadArgument, [&] { return e.keepThisTake(999); });
}

TEST_F(TakeEditsTest, RefusedStepsRollBack) {
    const uint32_t p = audioPlacement(0, 1920);
    ASSERT_EQ(e.addTake(p, nullptr), kEditDone);
    expectRefusedStep(*this, [&] { return e.addTake(p, nullptr); });
    expectRefusedStep(*this, [&] { return e.compTake(p, takeNumbered(p, 1), 480, 960); });
    expectRefusedStep(*this, [&] { return e.keepThisTake(p); });
}

TEST_F(TakeEditsTest, RandomEditsUndoAndRedoWhole) {
    audioPlacement(0, 1920);
    audioPlacement(3840, 3840);
    expectRandomEditsRoundTrip(*this, 6, 200, [&](std::mt19937& rng) {
        const uint32_t p = d.placements[rng() % d.placements.count].id;
        const uint32_t take = d.takes.count ? d.takes[rng() % d.takes.count].id : 0;
        switch (rng() % 6) {
            case 0: e.addTake(p, nullptr); break;
            case 1: e.addRecordedTake(p, source, double(rng() % 3), double(rng() % 3), nullptr); break;
            case 2: e.useTake(p, take); break;
            case 3:
            case 4: {
                const int64_t from = int64_t(rng() % 8) * 240;
                e.compTake(p, take, from, from + int64_t(1 + rng() % 8) * 240);
                break;
            }
            default: e.keepThisTake(p); break;
        }
    });
}

}  // namespace
}  // namespace kv

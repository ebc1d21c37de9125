#include <gtest/gtest.h>

#include "core/edit/StepTesting.h"

namespace kv {
namespace {

using CB = ComponentBit;
using AB = ArticulationBit;

struct ArticulationEditsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip();
    uint64_t a = note(clip, 0, 0, 3);
    uint64_t b = note(clip, 480, 1, 5);
    uint64_t c = note(clip, 960, 2, 7);

    uint32_t bits(uint64_t h) const {
        const EntitySnapshot s = get(h);
        return s.has(CB::kArticulations) ? s.articulations.bits : 0;
    }
    void setBits(uint64_t h, uint32_t v) { ASSERT_EQ(e.setNoteFlags(h, v), kEditDone); }
    uint32_t technique(uint64_t h) const {
        const EntitySnapshot s = get(h);
        return s.has(CB::kTechniqueChoice) ? s.techniqueChoice.technique : 0;
    }
};

TEST_F(ArticulationEditsTest, ToggleAddsToAllUnlessEveryNoteHasTheMark) {
    setBits(b, AB::kHammerOn);
    const uint64_t notes[] = {a, b, c};
    expectOneStep(*this, "Articulation", [&] { return e.toggleArticulation(notes, 3, AB::kHammerOn); });
    for (uint64_t h : notes) EXPECT_EQ(bits(h), AB::kHammerOn);

    expectOneStep(*this, "Articulation", [&] { return e.toggleArticulation(notes, 3, AB::kHammerOn); });
    for (uint64_t h : notes) {
        EXPECT_EQ(bits(h), 0u);
        EXPECT_FALSE(get(h).has(CB::kArticulations));  // nothing left: the component goes
    }
}

TEST_F(ArticulationEditsTest, RemovingKeepsOtherMarks) {
    setBits(a, AB::kAccent | AB::kVibrato | (3u << AB::kHarmonicFretShift));
    setBits(b, AB::kAccent);
    const uint64_t notes[] = {a, b};
    ASSERT_EQ(e.toggleArticulation(notes, 2, AB::kAccent), kEditDone);
    EXPECT_EQ(bits(a), AB::kVibrato | (3u << AB::kHarmonicFretShift));
    EXPECT_EQ(bits(b), 0u);
}

TEST_F(ArticulationEditsTest, ExclusiveGroupsAndPickDirections) {
    struct Case {
        const char* label;
        uint32_t before;
        uint32_t added;
        uint32_t after;
    } cases[] = {
        {"pull-off replaces hammer-on", AB::kHammerOn | AB::kAccent, AB::kPullOff, AB::kPullOff | AB::kAccent},
        {"slide to next replaces slide out", AB::kSlideOut, AB::kSlideToNext, AB::kSlideToNext},
        {"shift slide replaces slide out up", AB::kSlideOutUp | AB::kSlideIn, AB::kShiftSlide,
         AB::kShiftSlide | AB::kSlideIn},
        {"slide in above replaces slide in", AB::kSlideIn | AB::kSlideOut, AB::kSlideInAbove,
         AB::kSlideInAbove | AB::kSlideOut},
        {"pick down alone clears pick up", AB::kPickUp | AB::kStaccato, AB::kPickDown,
         AB::kPickDown | AB::kStaccato},
        {"pick up clears pick down", AB::kPickDown, AB::kPickUp, AB::kPickUp},
        {"both slide groups at once", AB::kSlideOut | AB::kSlideInAbove, AB::kSlideToNext | AB::kSlideIn,
         AB::kSlideToNext | AB::kSlideIn},
    };
    for (const Case& k : cases) {
        setBits(a, k.before);
        ASSERT_EQ(e.toggleArticulation(&a, 1, k.added), kEditDone) << k.label;
        EXPECT_EQ(bits(a), k.after) << k.label;
    }
}

TEST_F(ArticulationEditsTest, ToggleNeedsLiveNotes) {
    const uint64_t gone = note(clip, 1440, 3, 2);
    d.putEntity(gone, nullptr, nullptr);
    const uint64_t withDead[] = {a, gone};
    expectNoStep(*this, kEditNoSuchThing, [&] { return e.toggleArticulation(withDead, 2, AB::kAccent); }, "dead");
    expectNoStep(*this, kEditNoSuchThing, [&] { return e.toggleArticulation(withDead, 0, AB::kAccent); }, "empty");
    expectNoStep(*this, kEditNoSuchThing, [&] { return e.toggleArticulation(nullptr, 2, AB::kAccent); }, "null");
}

TEST_F(ArticulationEditsTest, ToggleUnderARefusingRoleChangesNothing) {
    const uint64_t notes[] = {a, b};
    expectRefusedStep(*this, [&] { return e.toggleArticulation(notes, 2, AB::kPalmMute); });
}

TEST_F(ArticulationEditsTest, TechniqueCyclesOverStringsNotes) {
    const uint64_t notes[] = {a, b};
    struct Case {
        const char* label;
        uint32_t a, b;
        uint32_t expected;
    } cases[] = {
        {"none", 0, 0, 1}, {"all one", 1, 1, 2}, {"all two", 2, 2, 0}, {"mixed", 1, 2, 1}, {"one and none", 1, 0, 1},
    };
    for (const Case& k : cases) {
        e.setNoteTechniqueChoice(a, k.a);
        e.setNoteTechniqueChoice(b, k.b);
        ASSERT_EQ(e.setTechnique(notes, 2, -1), kEditDone) << k.label;
        EXPECT_EQ(technique(a), k.expected) << k.label;
        EXPECT_EQ(technique(b), k.expected) << k.label;
    }
    expectOneStep(*this, "Technique", [&] { return e.setTechnique(notes, 2, 2); });
    expectNoStep(*this, kEditDone, [&] { return e.setTechnique(notes, 2, 2); }, "already set");
}

TEST_F(ArticulationEditsTest, TechniqueSkipsNotesOffStringsTracks) {
    const uint32_t drums = d.addDrumTrack("Drums", 0);
    const uint32_t drumClip = d.addClip(drums, 3840);
    d.addPlacement(d.addVoice(drums), drumClip, 0);
    const uint64_t hit = note(drumClip, 0, 0, 0);

    expectNoStep(*this, kEditNoSuchThing, [&] { return e.setTechnique(&hit, 1, 1); }, "drums only");
    expectNoStep(*this, kEditNoSuchThing, [&] { return e.setTechnique(&hit, 1, 7); }, "none qualify comes first");
    const uint64_t mixed[] = {hit, a};
    expectNoStep(*this, kEditBadArgument, [&] { return e.setTechnique(mixed, 2, 3); }, "value 3");
    expectNoStep(*this, kEditBadArgument, [&] { return e.setTechnique(mixed, 2, -2); }, "value -2");

    ASSERT_EQ(e.setTechnique(mixed, 2, 1), kEditDone);
    EXPECT_EQ(technique(a), 1u);
    EXPECT_EQ(technique(hit), 0u);
}

}  // namespace
}  // namespace kv

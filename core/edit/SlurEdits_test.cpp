#include <gtest/gtest.h>

#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

using CB = ComponentBit;
using AB = ArticulationBit;

struct SlurEditsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip();
    std::vector<uint64_t> n;  // eight notes on the top string, a beat apart

    SlurEditsTest() {
        for (int i = 0; i < 8; ++i) n.push_back(note(clip, 960 * i, 0, i));
    }

    uint32_t slur(uint64_t a, uint64_t b, uint32_t kind = 0, uint32_t placement = 0) {
        uint32_t id = 0;
        EXPECT_EQ(e.addSlur(a, b, kind, placement, &id), kEditDone);
        return id;
    }
    std::vector<uint32_t> slurIds() const {
        std::vector<uint32_t> ids;
        for (const Slur& s : d.slurs) ids.push_back(s.id);
        return ids;
    }
    std::vector<uint32_t> touching(std::vector<uint64_t> notes, uint32_t capacity = kMaxTouchingSlurs) const {
        std::vector<uint32_t> out(capacity + 1, 0xdead);
        const uint32_t k = slursTouchingNotes(d, notes.data(), uint32_t(notes.size()), out.data(), capacity);
        EXPECT_EQ(out[k], 0xdeadu);
        out.resize(k);
        return out;
    }
};

TEST_F(SlurEditsTest, AddSlurStoresTheEarlierNoteFirst) {
    uint32_t id = 0;
    expectOneStep(*this, "Slur", [&] { return e.addSlur(n[3], n[1], 2, 1, &id); });
    const Slur* s = d.slurById(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip, clip);
    EXPECT_EQ(s->from, n[1]);
    EXPECT_EQ(s->to, n[3]);
    EXPECT_EQ(s->kind, 2);
    EXPECT_EQ(s->placement, 1);

    expectOneStep(*this, "Phrasing Slur", [&] { return e.addSlur(n[4], n[6], 1, 0, &id); });
}

TEST_F(SlurEditsTest, AddSlurRefusals) {
    const uint32_t other = guitarClip();
    const uint64_t elsewhere = note(other, 960, 0, 1);
    const uint64_t sameStart = note(clip, 960, 1, 1);
    const uint64_t gone = note(clip, 1200, 2, 1);
    d.putEntity(gone, nullptr, nullptr);
    struct Case {
        const char* label;
        uint64_t a, b;
        uint32_t kind, placement;
        EditResult expected;
    } cases[] = {
        {"dead note", n[0], gone, 0, 0, kEditNoSuchThing},
        {"no entity", 0, n[1], 0, 0, kEditNoSuchThing},
        {"other clip", n[0], elsewhere, 0, 0, kEditBadArgument},
        {"kind 3", n[0], n[1], 3, 0, kEditBadArgument},
        {"placement 3", n[0], n[1], 0, 3, kEditBadArgument},
        {"equal starts", n[1], sameStart, 0, 0, kEditBadArgument},
        {"one note", n[1], n[1], 0, 0, kEditBadArgument},
    };
    for (const Case& c : cases) {
        uint32_t id = 9;
        expectNoStep(*this, c.expected, [&] { return e.addSlur(c.a, c.b, c.kind, c.placement, &id); }, c.label);
        EXPECT_EQ(id, 0u) << c.label;
    }
}

TEST_F(SlurEditsTest, CrossingAndRepeatedSlursOfTheSameKindGo) {
    const uint32_t wide = slur(n[0], n[4]);
    const uint32_t nested = slur(n[1], n[2]);
    const uint32_t phrasing = slur(n[2], n[6], 1);
    const uint32_t chained = slur(n[4], n[5]);  // shares only an end note with `wide`

    // Crosses `wide`; holds `chained`; misses `nested`; `phrasing` is of another kind.
    const uint32_t crossing = slur(n[3], n[5]);
    std::vector<uint32_t> expected = {nested, phrasing, chained, crossing};
    EXPECT_EQ(slurIds(), expected);
    EXPECT_EQ(d.slurById(wide), nullptr);

    // The same span replaces the older slur; undo brings it back.
    const uint32_t again = slur(n[5], n[3]);
    expected = {nested, phrasing, chained, again};
    EXPECT_EQ(slurIds(), expected);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_NE(d.slurById(crossing), nullptr);
    EXPECT_EQ(d.slurById(again), nullptr);
}

TEST_F(SlurEditsTest, SlurNotesMakesOneSlurPerClip) {
    const uint32_t other = guitarClip();
    const uint64_t x = note(other, 0, 0, 1), y = note(other, 480, 0, 2), z = note(other, 240, 1, 2);
    const uint64_t gone = note(clip, 100, 2, 1);
    d.putEntity(gone, nullptr, nullptr);
    const uint64_t notes[] = {y, n[2], gone, x, n[5], z, n[3]};
    uint32_t first = 0;
    expectOneStep(*this, "Slur", [&] { return e.slurNotes(notes, 7, 0, &first); });
    ASSERT_EQ(d.slurs.count, 2u);
    const Slur& s0 = d.slurs[0];
    EXPECT_EQ(first, s0.id);  // the clip listed first
    EXPECT_EQ(s0.clip, other);
    EXPECT_EQ(s0.from, x);
    EXPECT_EQ(s0.to, y);
    const Slur& s1 = d.slurs[1];
    EXPECT_EQ(s1.clip, clip);
    EXPECT_EQ(s1.from, n[2]);
    EXPECT_EQ(s1.to, n[5]);
    EXPECT_EQ(s1.placement, 0);
}

TEST_F(SlurEditsTest, SlurNotesNeedsTwoOnsets) {
    const uint64_t chordMate = note(clip, 960, 1, 1);
    const uint64_t oneOnset[] = {n[1], chordMate};
    uint32_t first = 4;
    expectNoStep(*this, kEditBadArgument, [&] { return e.slurNotes(oneOnset, 2, 0, &first); }, "one onset");
    EXPECT_EQ(first, 0u);
    expectNoStep(*this, kEditBadArgument, [&] { return e.slurNotes(&n[1], 1, 0, &first); }, "one note");
    const uint64_t two[] = {n[1], n[2]};
    expectNoStep(*this, kEditBadArgument, [&] { return e.slurNotes(two, 2, 3, &first); }, "kind 3");
    expectOneStep(*this, "Phrasing Slur", [&] { return e.slurNotes(two, 2, 1, &first); });
}

TEST_F(SlurEditsTest, TouchingSlurs) {
    const uint32_t s1 = slur(n[1], n[3]);
    const uint32_t s2 = slur(n[5], n[7]);
    const uint64_t chordMate = note(clip, 960 * 3, 1, 1);
    const uint32_t other = guitarClip();
    const uint64_t elsewhere = note(other, 960 * 2, 0, 1);

    EXPECT_EQ(touching({n[2]}), std::vector<uint32_t>{s1});         // within the span
    EXPECT_EQ(touching({chordMate}), std::vector<uint32_t>{s1});    // on the last onset
    EXPECT_EQ(touching({n[4]}), std::vector<uint32_t>{});           // between the two
    EXPECT_EQ(touching({elsewhere}), std::vector<uint32_t>{});      // another clip
    EXPECT_EQ(touching({n[7], n[0], n[1]}), (std::vector<uint32_t>{s1, s2}));  // table order
    EXPECT_EQ(touching({n[2], n[6]}, 1), std::vector<uint32_t>{s1});
    EXPECT_EQ(touching({}), std::vector<uint32_t>{});

    // A slur whose notes now start together has no span and touches nothing.
    ASSERT_EQ(e.setNoteStart(n[7], 960 * 5), kEditDone);
    EXPECT_EQ(touching({n[5], n[7]}), std::vector<uint32_t>{});
}

bool drawnAbove(void* user, uint32_t slur) { return *static_cast<uint32_t*>(user) == slur; }

TEST_F(SlurEditsTest, FlipSlurs) {
    const uint32_t above = slur(n[0], n[1], 0, 1);
    const uint32_t below = slur(n[2], n[3], 0, 2);
    const uint32_t autoA = slur(n[4], n[5]);
    const uint32_t autoB = slur(n[6], n[7]);
    const std::vector<uint64_t> all = n;

    expectOneStep(*this, "Flip Slur", [&] { return e.flipSlurs(all.data(), 8, nullptr, nullptr); });
    EXPECT_EQ(d.slurById(above)->placement, 2);
    EXPECT_EQ(d.slurById(below)->placement, 1);
    EXPECT_EQ(d.slurById(autoA)->placement, 1);  // without a test, "auto" goes above
    EXPECT_EQ(d.slurById(autoB)->placement, 1);

    ASSERT_TRUE(e.history.undo(&d));
    uint32_t drawnAboveNow = autoA;
    ASSERT_EQ(e.flipSlurs(all.data(), 8, &drawnAbove, &drawnAboveNow), kEditDone);
    EXPECT_EQ(d.slurById(autoA)->placement, 2);
    EXPECT_EQ(d.slurById(autoB)->placement, 1);

    const uint64_t lone = note(guitarClip(), 0, 0, 0);
    expectNoStep(*this, kEditBadArgument, [&] { return e.flipSlurs(&lone, 1, nullptr, nullptr); }, "none touch");
}

TEST_F(SlurEditsTest, SetSlurKindAndPlacement) {
    const uint32_t a = slur(n[0], n[2]);
    const uint32_t b = slur(n[4], n[6], 1, 2);
    const uint64_t sel[] = {n[1], n[5]};
    expectOneStep(*this, "Slur", [&] { return e.setSlurKind(sel, 2, 2); });
    EXPECT_EQ(d.slurById(a)->kind, 2);
    EXPECT_EQ(d.slurById(b)->kind, 2);
    expectNoStep(*this, kEditDone, [&] { return e.setSlurKind(sel, 2, 2); }, "already");
    expectOneStep(*this, "Slur", [&] { return e.setSlurPlacement(sel, 2, 1); });
    EXPECT_EQ(d.slurById(a)->placement, 1);
    EXPECT_EQ(d.slurById(b)->placement, 1);

    expectNoStep(*this, kEditBadArgument, [&] { return e.setSlurKind(sel, 2, 3); }, "kind 3");
    expectNoStep(*this, kEditBadArgument, [&] { return e.setSlurPlacement(sel, 2, 3); }, "placement 3");
    expectNoStep(*this, kEditBadArgument, [&] { return e.setSlurKind(&n[3], 1, 1); }, "no slur");
    expectNoStep(*this, kEditBadArgument, [&] { return e.setSlurPlacement(&n[7], 1, 1); }, "no slur");
}

TEST_F(SlurEditsTest, ResetSlurPlacements) {
    slur(n[0], n[1], 0, 1);
    slur(n[2], n[3], 0, 0);
    slur(n[4], n[5], 0, 2);
    const SongState before = captureSong(d);
    EXPECT_EQ(e.resetSlurPlacements(), 2u);
    EXPECT_STREQ(e.history.undoName(), "Lay Out Fresh");
    for (const Slur& s : d.slurs) EXPECT_EQ(s.placement, 0);
    EXPECT_EQ(e.resetSlurPlacements(), 0u);
    EXPECT_STREQ(e.history.undoName(), "Lay Out Fresh");  // no empty step after it

    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_TRUE(captureSong(d) == before);

    e.history.begin("Tidy Up");
    EXPECT_EQ(e.resetSlurPlacements(), 2u);
    e.history.end();
    EXPECT_STREQ(e.history.undoName(), "Tidy Up");
}

TEST_F(SlurEditsTest, RemoveSlursDeletesTouchingSlursAndLegatoMarks) {
    const uint32_t a = slur(n[0], n[2]);
    const uint32_t b = slur(n[5], n[7]);
    ASSERT_EQ(e.setNoteFlags(n[0], AB::kHammerOn | AB::kAccent), kEditDone);
    ASSERT_EQ(e.setNoteFlags(n[1], AB::kPullOff), kEditDone);
    ASSERT_EQ(e.setNoteFlags(n[3], AB::kHammerOn), kEditDone);

    expectOneStep(*this, "Remove Slur", [&] { return e.removeSlurs(&n[1], 1); });
    EXPECT_EQ(d.slurById(a), nullptr);
    EXPECT_NE(d.slurById(b), nullptr);
    EXPECT_EQ(get(n[0]).articulations.bits, AB::kAccent);  // the previous note on the string
    EXPECT_FALSE(get(n[1]).has(CB::kArticulations));
    EXPECT_EQ(get(n[3]).articulations.bits, AB::kHammerOn);  // the next one keeps its mark

    // No slur but a hammer-on arriving at the note: still removed.
    expectOneStep(*this, "Remove Slur", [&] { return e.removeSlurs(&n[4], 1); });
    EXPECT_FALSE(get(n[3]).has(CB::kArticulations));
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeSlurs(&n[4], 1); }, "nothing left");
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeSlurs(nullptr, 3); }, "no notes");
}

TEST_F(SlurEditsTest, RefusedSlurStepsLeaveNoTrace) {
    slur(n[0], n[4]);
    uint32_t id = 0;
    expectRefusedStep(*this, [&] { return e.addSlur(n[2], n[6], 0, 0, &id); });
    EXPECT_EQ(d.slurs.count, 1u);
    expectRefusedStep(*this, [&] { return e.slurNotes(n.data(), 8, 1, &id); });
    expectRefusedStep(*this, [&] { return e.removeSlurs(n.data(), 8); });
}

TEST_F(SlurEditsTest, DeletingASlurredNoteKeepsSlursConsistent) {
    const uint32_t a = slur(n[1], n[3]);
    ASSERT_EQ(e.deleteNote(n[3]), kEditDone);
    const Slur* s = d.slurById(a);
    ASSERT_NE(s, nullptr);  // the end moved to the nearest note towards the other end
    EXPECT_EQ(s->to, n[2]);
    EXPECT_EQ(touching({n[2]}), std::vector<uint32_t>{a});
}

// When a slurred note goes, its end moves to the note nearest to it towards
// the other end: the smallest start at or after it (moving forward) or the
// largest at or before it (moving back), the first in clip order among notes
// that start together; the slur goes when that note starts with the other
// end, or there is none. Clip order among equal starts is by string, so the
// two notes at 960 are listed B1 (string 1) before B2 (string 3), although
// B2 was made first.
TEST(SlurUpkeep, TheNearestNoteTowardsTheOtherEndTakesOver) {
    enum { A, B2, B1, C, D, kNotes };
    struct Case {
        const char* what;
        int from, to;  // the slur
        int deleted;
        int wantFrom, wantTo;  // -1 -1: the slur goes
    };
    const Case cases[] = {
        {"forward onto a tie: the first in clip order", A, C, A, B1, C},
        {"back onto a tie: the first in clip order", A, C, C, A, B1},
        {"forward to a note that starts with the deleted one", B1, D, B1, B2, D},
        {"back to a note that starts with the deleted one", A, B2, B2, A, B1},
        {"forward from a tie past the notes of the other end", B2, C, B2, B1, C},
        {"the nearest note starts with the other end", A, B1, A, -1, -1},
        {"both ends start together", B1, B2, B1, -1, -1},
        {"no note between the ends", C, D, D, -1, -1},
    };
    for (const Case& c : cases) {
        EditFixture f;
        const uint32_t track = f.d.addStringTrack("Guitar", 0);
        const uint32_t clip = f.d.addClip(track, 3840);
        f.d.addPlacement(f.d.addVoice(track), clip, 0);
        uint64_t n[kNotes];
        n[A] = f.note(clip, 0, 0, 1);
        n[B2] = f.note(clip, 960, 3, 2);
        n[B1] = f.note(clip, 960, 1, 3);
        n[C] = f.note(clip, 1920, 0, 4);
        n[D] = f.note(clip, 2880, 0, 5);
        ASSERT_EQ(f.d.clipById(clip)->notes[1], n[B1]) << c.what;
        const Slur row{f.d.takeNextId(), clip, n[c.from], n[c.to], 0, 0, {}};
        putRow(&f.d, kRecordSlur, row);
        ASSERT_EQ(f.e.deleteNote(n[c.deleted]), kEditDone) << c.what;
        const Slur* s = f.d.slurById(row.id);
        if (c.wantFrom < 0) {
            EXPECT_EQ(s, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->from, n[c.wantFrom]) << c.what;
        EXPECT_EQ(s->to, n[c.wantTo]) << c.what;
    }
}

}  // namespace
}  // namespace kv

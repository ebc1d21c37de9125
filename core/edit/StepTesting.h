#pragma once

// Test helpers for edit operations: an edit that must leave no trace, one
// that must make exactly one undo step that undo and redo take back and
// bring back, and a role that refuses every step.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/edit/EditTesting.h"
#include "core/net/Permissions.h"

namespace kv {

// Runs the edit, expects the answer, no new undo step and an unchanged song.
template <class Edit>
void expectNoStep(EditFixture& f, int expected, Edit&& edit, const std::string& label = "") {
    const SongState before = captureSong(f.d);
    const uint32_t steps = f.e.history.undoStack.count;
    EXPECT_EQ(int(edit()), expected) << label;
    EXPECT_EQ(f.e.history.undoStack.count, steps) << label;
    EXPECT_EQ(f.e.history.depth, 0u) << label;
    EXPECT_TRUE(captureSong(f.d) == before) << label;
}

// Runs the edit, expects answer 0, one new step named `name` (when given)
// that changed the song, and that undo restores it and redo brings the
// result back. Leaves the song in the after state.
template <class Edit>
void expectOneStep(EditFixture& f, const char* name, Edit&& edit, const std::string& label = "") {
    const SongState before = captureSong(f.d);
    const uint32_t steps = f.e.history.undoStack.count;
    ASSERT_EQ(int(edit()), 0) << label;
    ASSERT_EQ(f.e.history.undoStack.count, steps + 1) << label;
    EXPECT_EQ(f.e.history.depth, 0u) << label;
    if (name) {
        EXPECT_STREQ(f.e.history.undoName(), name) << label;
    }
    const SongState after = captureSong(f.d);
    EXPECT_FALSE(after == before) << label;
    ASSERT_TRUE(f.e.history.undo(&f.d)) << label;
    EXPECT_TRUE(captureSong(f.d) == before) << label;
    ASSERT_TRUE(f.e.history.redo(&f.d)) << label;
    EXPECT_TRUE(captureSong(f.d) == after) << label;
}

// While alive, a listen-only role refuses every step the fixture's History judges.
struct RefusingRole {
    EditFixture& f;
    Permissions reader;
    explicit RefusingRole(EditFixture& fixture) : f(fixture) {
        reader.init(kRoleReader);
        f.e.history.validatorA = &reader;
    }
    ~RefusingRole() { f.e.history.validatorA = nullptr; }
    RefusingRole(const RefusingRole&) = delete;
    RefusingRole& operator=(const RefusingRole&) = delete;
};

// Runs the edit under a refusing role: the song is unchanged afterwards and
// no step was added, whatever the edit answered.
template <class Edit>
void expectRefusedStep(EditFixture& f, Edit&& edit, const std::string& label = "") {
    const SongState before = captureSong(f.d);
    const uint32_t steps = f.e.history.undoStack.count;
    const uint32_t refusals = f.e.history.refusalCount;
    {
        RefusingRole role(f);
        edit();
    }
    EXPECT_EQ(f.e.history.refusalCount, refusals + 1) << label;
    EXPECT_EQ(f.e.history.undoStack.count, steps) << label;
    EXPECT_EQ(f.e.history.depth, 0u) << label;
    EXPECT_TRUE(captureSong(f.d) == before) << label;
}

// Redoes whatever is undone, then expects undoing every step to give
// `first` back and redoing them all the song as it was.
inline void expectUndoAllRedoAll(EditFixture& f, const SongState& first) {
    while (f.e.history.redo(&f.d)) {
    }
    const SongState last = captureSong(f.d);
    while (f.e.history.undo(&f.d)) {
    }
    EXPECT_TRUE(captureSong(f.d) == first);
    while (f.e.history.redo(&f.d)) {
    }
    EXPECT_TRUE(captureSong(f.d) == last);
}

// From the song as it is, with the History cleared: `count` random edits
// (op(rng) each), undoing one now and then; then undoing every step must
// give the start back and redoing them all the end.
template <class Op>
void expectRandomEditsRoundTrip(EditFixture& f, uint32_t seed, int count, Op&& op) {
    std::mt19937 rng(seed);
    f.e.history.clear();
    const SongState first = captureSong(f.d);
    for (int i = 0; i < count; ++i) {
        op(rng);
        ASSERT_EQ(f.e.history.depth, 0u) << i;
        if (rng() % 8 == 0) f.e.history.undo(&f.d);
    }
    EXPECT_GT(f.e.history.undoStack.count, 20u);
    expectUndoAllRedoAll(f, first);
}

}  // namespace kv

#include <gtest/gtest.h>

#include <vector>

#include "core/edit/SoundOpsTesting.h"

// Device graph, bus, preset and stem edits called at random over a random
// song: after every call each owner's graph still passes the graph checks;
// undoing every step gives back the first song and redoing them all the last.

namespace kv {
namespace {

// The first owner whose graph fails the checks, or -1.
int64_t firstInvalidGraph(const Document& d) {
    for (uint32_t i = 0; i < d.patches.count;) {
        uint32_t owner = d.patches[i].owner;
        const PatchNode* nodes;
        const PatchWire* wires;
        uint32_t n = d.patchesOf(owner, &nodes), w = d.wiresOf(owner, &wires);
        if (!isValidPatch(nodes, n, wires, w)) return owner;
        while (i < d.patches.count && d.patches[i].owner == owner) ++i;
    }
    for (const PatchWire& w : d.wires)
        if (!d.patchesOf(w.owner, nullptr)) return w.owner;
    return -1;
}

TEST(SoundProperty, RandomSoundEditsKeepEveryGraphValidAndUndoRedoRestoreTheSong) {
    for (uint32_t seed : {31u, 32u, 33u, 34u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        WholeSong s(seed);
        History& h = s.e.history;
        h.clear();
        const uint64_t first = s.d.contentHash();
        const SongState firstState = captureSong(s.d);
        uint32_t done = 0;
        for (uint32_t i = 0; i < 600; ++i) {
            const EditOp& op = kSoundOps[s.pick(sizeof kSoundOps / sizeof kSoundOps[0])];
            SCOPED_TRACE(testing::Message() << "edit " << i << ": " << op.name);
            const uint32_t steps = h.undoStack.count;
            const uint64_t before = s.d.contentHash();
            done += op.run(s);
            ASSERT_EQ(h.depth, 0u);
            ASSERT_EQ(firstInvalidGraph(s.d), -1);
            if (h.undoStack.count == steps) {
                ASSERT_EQ(s.d.contentHash(), before) << "a change without a step";
            }
        }
        EXPECT_GT(done, 150u);
        const uint64_t last = s.d.contentHash();
        while (h.undo(&s.d)) ASSERT_EQ(firstInvalidGraph(s.d), -1);
        EXPECT_EQ(s.d.contentHash(), first);
        EXPECT_TRUE(captureSong(s.d) == firstState);
        while (h.redo(&s.d)) ASSERT_EQ(firstInvalidGraph(s.d), -1);
        EXPECT_EQ(s.d.contentHash(), last);
    }
}

}  // namespace
}  // namespace kv

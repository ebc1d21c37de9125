#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/edit/HistoryStep.h"

namespace kv {

// Finds, while a step is being recorded, the change that a new change of the
// same row or entity merges with, without scanning the step: the row rule
// looks only at the last change; the entity rule needs the latest live change
// of that entity after the last row change, which a hash from entity to its
// latest change, with links to earlier changes of the same entity, answers.
//
// A change that comes to do nothing is removed from the step. At the end of
// the step it is popped at once; in the middle it is marked dead and left in
// place (removing it would move every later change), and the step drops its
// dead changes when it closes. The last change of the step is always live.
struct ChangeIndex {
    struct Slot {
        uint64_t entity;
        uint32_t at1;  // position + 1 of the entity's latest change; 0 = empty slot
        uint32_t zero;
    };
    Array<Slot> table;         // open addressing, power-of-two capacity
    uint32_t used;
    Array<uint32_t> previous;  // per change: position + 1 of the entity's previous change
    Array<uint8_t> dead;       // per change
    Array<uint32_t> rows;      // positions of the row changes, in order
    uint32_t deadCount;

    void init(Allocator* allocator);
    void free();
    // Forgets the step; keeps the storage for the next one unless it is far
    // larger than this step needed.
    void reset();

    // Position of the change a new change of this entity merges with, or -1.
    int32_t entityMerge(uint64_t entity);
    // Position of the change a new change of this row merges with, or -1.
    int32_t rowMerge(const Array<HistoryChange>& changes, uint32_t kind, int32_t key) const;

    // The change at the end of `changes` was just appended.
    void appended(const Array<HistoryChange>& changes);
    // The change at `at` now does nothing: takes it out of the step.
    void drop(Array<HistoryChange>* changes, uint32_t at);
    // Removes the dead changes from the step, keeping the order of the others.
    void compact(Array<HistoryChange>* changes);
    bool isDead(uint32_t at) const { return at < dead.count && dead.data[at]; }

private:
    uint32_t* slotFor(uint64_t entity);
    void rehash(uint32_t capacity);
    void popLast(Array<HistoryChange>* changes);
};

}  // namespace kv

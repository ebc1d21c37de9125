#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/model/Components.h"

namespace kv {

struct Document;
struct History;

// Change verbs and what a change is about.
constexpr uint8_t kChangeAdded = 1;    // only in the after version
constexpr uint8_t kChangeRemoved = 2;  // only in the before version
constexpr uint8_t kChangeChanged = 3;  // in both, different
constexpr uint8_t kChangeNote = 1;
constexpr uint8_t kChangeChord = 2;
constexpr uint8_t kChangeOtherEntity = 3;
constexpr uint8_t kChangeRow = 4;

// One difference between two versions of a song, placed on a track and a bar.
struct Change {
    uint8_t verb;
    uint8_t what;
    uint8_t kind;  // record kind of a row change, 0 for an entity
    uint8_t reserved;
    int32_t key;    // the row's key, 0 for an entity
    int32_t track;  // 0 for none
    int32_t bar;
    int32_t afterIndex;   // in afterEntities, -1 for rows and removed entities
    int32_t beforeIndex;  // in beforeEntities, -1 for rows and added entities
};

// The differences between a before version (an older or other one) and an
// after version (the song as it is): rows first, in the image's kind order,
// then entities by bar and track. The snapshots are copies; the keys, handles
// and indices stay meaningful only while both versions are unchanged.
struct ChangeSet {
    Array<Change> changes;
    Array<EntitySnapshot> afterEntities;  // every live entity, slot order
    Array<EntitySnapshot> beforeEntities;
    Array<uint64_t> afterIds;
    Array<uint64_t> beforeIds;

    void init(Allocator* allocator);
    void free();
    void clear();

    // Each writes one byte per change into choice (1 chosen, 0 not).
    // Entity changes and placements, tempo points, meters, markers and key
    // signatures lying in [first, last].
    void chooseBars(int32_t first, int32_t last, uint8_t* choice) const;
    // The changes of one track (never for track 0).
    void chooseTrack(int32_t track, uint8_t* choice) const;
    // The changes of the given after-version entities.
    void chooseItems(const uint64_t* handles, uint32_t count, uint8_t* choice) const;
    // A chosen change adds a track or a recording lane.
    bool chosenAddsTrackOrLane(const uint8_t* choice) const;
};

// Brings the chosen changes of `other` (the before version of a set made by
// Document::diff(other, *song, ...)) back into the song as one step named
// undoName. False, the song untouched, when a change cannot be taken back or
// the result would hold a broken reference, or the History refuses the step.
bool takeBackChanges(Document* song, History* history, const Document& other, const ChangeSet& set,
                     const uint8_t* choice, Allocator* allocator, const char* undoName);

}  // namespace kv

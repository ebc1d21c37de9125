#pragma once

#include <cstdint>

#include "core/io/import/ImportAssembly.h"

namespace kv {

struct Track;

// A stretch of played bars that follow each other in the source: one clip.
struct MergeRun {
    uint32_t firstPlayed;  // index into order
    uint32_t sourceBar;
    uint32_t count;
};

// Indices of a model array's records, grouped by source bar (model order kept).
struct BarBuckets {
    Array<uint32_t> first;  // per bar plus one
    Array<uint32_t> items;
};

// An entity of the clip being filled, put once the clip is complete.
struct PendingEntity {
    EntitySnapshot snapshot;
    int32_t note;  // index into the model's notes, -1 for none
    uint32_t reserved;
};

// Where a pending entity goes among those of its clip: by start, then key,
// then the order it came in.
struct PendingPlace {
    int64_t start;
    uint32_t key;
    uint32_t index;
};

// Working tables of one assembly; all from the Document's allocator.
struct MergeState {
    const ImportScore* model;
    Document* doc;
    ImportReport* report;
    Allocator* allocator;

    Array<uint32_t> order;
    Array<uint8_t> barBeats;
    Array<double> sourceStart;
    Array<int64_t> playStart;  // per played bar plus one: the end
    Array<uint8_t> tiedInto;
    Array<MergeRun> runs;
    Array<uint32_t> coverStart;  // per source bar: smallest sourceBar of a run covering it
    Array<int32_t> noteBarIndex;
    Array<int32_t> graceOwner;
    Array<int32_t> firstGrace;  // per note: its first grace note, -1 none
    Array<int32_t> nextGrace;   // per grace note: the next one of its owner
    Array<uint64_t> noteEntity;
    Array<uint32_t> spanning;  // notes that sound past their own bar, no graces
    // Of the voice being laid out: per source bar plus one, where its notes
    // sounding into that bar from an earlier one begin in carriedItems.
    Array<uint32_t> carriedFirst;
    Array<uint32_t> carriedItems;
    Array<int32_t> trackIds;
    Array<PendingEntity> pendingNotes;
    Array<PendingEntity> pendingChords;
    Array<PendingPlace> pendingOrder;
    BarBuckets chordsByBar;
    BarBuckets tupletsByBar;
};

// Ticks rounded half away from zero; 0 for what is not a number.
int64_t roundImportTicks(double x);
// Copies a text field into a zero-filled field, cut to at most `limit` bytes
// on a character boundary; answers the bytes kept.
uint32_t copyImportText(char* out, uint32_t outSize, const char* text, uint32_t textSize, uint32_t limit);

// Bar lengths of the song as the assembly lays them out.
int64_t mergeBarTicks(const MergeState& m, uint32_t sourceBar);

// Per-note tables and grace linking, before the tracks.
void linkImportGraces(MergeState* m);
// Which notes of (track, voice) sound into each bar that begins a run.
void collectCarried(MergeState* m, uint32_t trackIndex, uint32_t voice);
// Tuplets, chord symbols, notes and carried notes of a new clip for run r.
void fillImportClip(MergeState* m, uint32_t trackIndex, uint32_t voice, const MergeRun& r, uint32_t clipId,
                    int64_t clipLength);
// Slurs between notes that were put, after all tracks.
void putImportSlurs(MergeState* m);

}  // namespace kv

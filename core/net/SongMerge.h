#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

struct Document;
struct History;

// What a merge did, or why it gave up (an English phrase, empty on success).
struct MergeResult {
    int32_t rowsWritten;
    int32_t entitiesWritten;
    char why[96];
};

constexpr uint8_t kMergeDone = 0;
constexpr uint8_t kMergeFailed = 1;

// Carries mine's changes against base into theirs (the target, changed in
// place). With a History every change goes into its open step; without one
// straight into theirs. The first conflict ends it with kMergeFailed.
uint8_t mergeSongVersions(const Document& base, const Document& mine, Document* theirs, Allocator* allocator,
                          MergeResult* result, History* history);

// Writes the whole difference of `other` against the song into the song as
// one step of that name; false when a step is open, the merge fails (the step
// is rolled back) or the History refuses the step.
bool applyVersion(Document* song, History* history, const Document& other, Allocator* allocator,
                  const char* undoName);
// The name the editing layer uses for it.
inline bool applySongAsStep(Document* song, History* history, const Document& target, Allocator* allocator,
                            const char* undoName) {
    return applyVersion(song, history, target, allocator, undoName);
}

}  // namespace kv

#pragma once

#include <cstdint>

#include "core/io/import/ImportModel.h"

namespace kv {

struct Document;

// Answers of mergeImportedScore.
constexpr int32_t kImportBuilt = 0;
constexpr int32_t kImportNothingToBuild = 4;

// Turns a filled import model into the song in `doc` (expected empty):
// song information, meters, keys, tempo, markers, tracks with voices, clips
// in playing order, notes and their companions, automation and slurs. Rows go
// straight into the Document, outside any History. The report is zeroed by
// the caller and only added to. Answers kImportBuilt when at least one note
// was put, else kImportNothingToBuild. The model is read, never changed; its
// bar indices must be below its bar count, its notes in nondecreasing
// startBar order and its meters valid.
int32_t mergeImportedScore(const ImportScore* model, Document* doc, ImportReport* report);

// Puts an amp device with a built-in preset's settings on a track, outside
// the History; an index outside the presets does nothing.
void insertImportedAmp(Document* doc, uint32_t trackId, int32_t preset);

}  // namespace kv

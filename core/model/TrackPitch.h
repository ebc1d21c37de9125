#pragma once

#include <cstdint>

#include "core/model/Components.h"
#include "core/model/TrackRecords.h"

namespace kv {

struct Document;

// Pitch rules of a track row, -1 when the position cannot sound. pitchAt lets
// frets run from -99 to 99 (past maxFret too); playablePitch keeps to the
// frets a person may pick; gracePitch reads a grace note's string and fret.
int32_t trackPitchAt(const Track& t, uint32_t string, int32_t fret);
int32_t trackPlayablePitch(const Track& t, uint32_t string, int32_t fret);
int32_t trackGracePitch(const Track& t, const GraceNote& g);

// Whether every fretted note of t's clips keeps a pitch under row t; given
// `write` (the same Document), stores each pitch there and raises each of
// those clips' revisions.
bool trackPitchesFit(const Document& d, const Track& t, Document* write);

}  // namespace kv

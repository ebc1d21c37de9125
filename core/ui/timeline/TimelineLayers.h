#pragma once

#include <cstdint>

#include "core/ui/frame/DrawList.h"

namespace kv {

struct KVView;

// The timeline's cached layer contents, each drawn only when its key moved.
// Rows are the shown tracks in Document order.
constexpr float kTrackRowHeight = 64;

float tracksTop(const KVView* view);
// Row of a track index among the shown tracks; -1 when hidden.
int32_t trackRow(const KVView* view, uint32_t trackIndex);
bool isTrackShown(const KVView* view, uint32_t trackIndex);
// Index of the track that holds a voice; -1 when gone.
int32_t trackIndexOfVoice(const KVView* view, uint32_t voiceId);
// Index of a clip content by id; -1 when gone.
int32_t clipIndexOf(const KVView* view, uint32_t clipId);

// Where a note stands in its track row (content y, before the vertical
// scroll): false when its clip is not placed on a shown track.
bool noteRowCentre(const KVView* view, uint64_t note, float* y);
constexpr float kNoteRowHeight = 12;

// Content y of the centre of the caret's track row; false when it is hidden.
bool caretRowCentre(const KVView* view, float* y);
// Scrolls so that the caret's track row and tick stay in sight, clear of the tray.
void revealCaret(KVView* view);

void drawTimelineBackground(KVView* view, DrawList* list);
void drawTimelineGrid(KVView* view, DrawList* list, int64_t barTicks, int64_t gridStep);
void drawPlacement(KVView* view, DrawList* list, uint32_t placementIndex, uint32_t trackIndex);
void drawRuler(KVView* view, DrawList* list, int64_t barTicks);
void drawTrackHeaders(KVView* view, DrawList* list);
void drawToolbarStrip(KVView* view, DrawList* list);
// Caret and playhead into the main list.
void drawTimelineMain(KVView* view);

}  // namespace kv

#pragma once

// Read-only helpers that edit operations share with their callers.

#include <cstdint>

#include "core/edit/EditArguments.h"

namespace kv {

struct Document;
struct Track;

// The translated undo name of a drag of the video, for a caller that merges
// several drag steps into one with History::mergeLast.
const char* moveVideoUndoName();

// A practice range's label: the name of the marker it names, else "Bar {a}"
// or "Bars {a}–{b}" over the bars it covers, else "Practice" when its bounds
// do not resolve. Writes it NUL-terminated, cut at a character boundary;
// answers its full length.
uint32_t rangeLabel(const Document& doc, const PracticeRange& range, char* buffer, uint32_t capacity);

// The lowest and highest pitch of the notes and grace notes in the track's
// clip contents, placed or not; false when there is none.
bool keysNoteRange(const Document& doc, uint32_t track, uint32_t* low, uint32_t* high);

// The track with that id when it is of that kind (TrackKind), else null.
const Track* trackOfKind(const Document& doc, uint32_t track, uint8_t kind);

}  // namespace kv

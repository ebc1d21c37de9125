#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/edit/Editor.h"
#include "core/model/Components.h"

namespace kv {

struct Track;
struct Placement;

// Where clipboard content goes: clipboard track i to song track
// trackIndex + i, tick 0 of the content at `tick`. clipAt chooses the
// placement a note at a song tick is written into (null: nowhere); voiceFor
// the voice pasted clips of a track go into (0: none). Either may be absent.
struct PasteTarget {
    uint32_t trackIndex;
    int64_t tick;
    int32_t string;  // where the first notes should land, -1 for anywhere
    const Placement* (*clipAt)(void* user, uint32_t trackIndex, int64_t tick);
    uint32_t (*voiceFor)(void* user, uint32_t trackIndex);
    void* user;
};

struct PasteResult {
    int32_t kind;  // ClipboardKind
    uint32_t notes;
    uint32_t placements;
    int32_t skipped;  // clipboard notes and placements that could not go anywhere
    int64_t endTick;  // latest end of what was pasted, at least the target tick
};

// One note on its way: its place on the target track.
struct PasteNote {
    uint64_t entity;  // handle in the clipboard's song
    EntitySnapshot snapshot;
    int64_t tick;     // clip-relative ("clips"), song tick on the target ("notes")
    uint8_t string;   // drums: lane
    int8_t fret;      // drums: technique
    uint8_t keep;     // 1 when it can be pasted on the target
};

// Writes clipboard content into the song as one step "Paste". 3, nothing
// done, for content that is not clipboard content, a track index past the
// tracks or a negative tick; 3 after rolling back when nothing could be
// pasted. Out arrays may be null.
EditResult pasteClipboard(Editor* editor, const uint8_t* bytes, uint64_t length, const PasteTarget& target,
                          Array<uint64_t>* outNotes, Array<uint32_t>* outPlacements, PasteResult* out);

// Chooses string and fret (lane and technique) of each note on the target
// track: kept, shifted, re-fretted or found by its MIDI note.
void mapPastedNotes(const Track& source, const Document& doc, const Track& target, int32_t shift,
                    Array<PasteNote>* notes);

}  // namespace kv

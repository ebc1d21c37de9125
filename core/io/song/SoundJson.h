#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

struct Document;
struct PatchNode;
struct PatchWire;

// A track's whole sound as one self-contained JSON text: its device graph
// with the impulse responses, plugin states and amp captures it names.

// Quick looks at a track's sound text, enough to tell a sound preset's kind:
// whether the root object's "synth" or "kit" member is the boolean true.
// False for text that is not a JSON object or a member that is missing or of
// another type.
bool soundJsonHasSynth(const char* text, uint64_t length, Allocator* allocator);
bool soundJsonHasKit(const char* text, uint64_t length, Allocator* allocator);

// Replaces out by the track's sound text and a NUL (counted in out's
// length); false, with out untouched, when the track has no device.
bool trackSoundToJson(const Document& doc, uint32_t track, Array<char>* out);

// Reads a sound text's graph for the owner into nodes (room for 64) and
// wires (room for 128); false when the text or its graph is refused. With a
// Document the media the text carries are brought into it and the nodes
// made to name them; the owner's graph itself is never changed.
bool trackSoundFromJson(const char* text, uint64_t length, Allocator* allocator, uint32_t owner, PatchNode* nodes,
                        uint32_t* nodeCount, PatchWire* wires, uint32_t* wireCount, Document* doc);

}  // namespace kv

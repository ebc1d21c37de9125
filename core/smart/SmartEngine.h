#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/smart/SmartChords.h"

namespace kv {

struct Document;
struct SmartPart;

// The notes a Smart part plays over the song's chord spans, sorted by
// compareSmartNotes (the player styles 26..31 by pitch first). The output is
// emptied first; it stays empty when the part plays nothing.
void generateSmartPart(const Document& doc, const SmartPart& part, const SmartChordArray& spans,
                       Array<SmartNote>* out);

// tick, string, pitch, length, fret, velocity, flags, curve.
int compareSmartNotes(const SmartNote& a, const SmartNote& b);

}  // namespace kv

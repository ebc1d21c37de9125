#pragma once

#include <cstdint>

namespace kv {

struct Document;
struct Editor;
struct SmartPart;

// Inside the caller's step: adds the drum lanes a style's grooves need at
// the end of a drum track, while it has room.
void addStyleLanes(Editor& e, uint32_t track, uint32_t style);
// A new part's row with the defaults (complexity 3, fills at sections, the
// seed from the id); its id comes from the Document's counter.
SmartPart newSmartPart(Document& doc, uint32_t track, uint32_t style);

// Converts every Smart part of the editor's song (at most 256, table order)
// over the whole song into written notes; false when a conversion failed.
bool writeAllSmartParts(Editor* editor);
// Copies the song through its image into `copy` (initialised and empty) and
// writes out every Smart part of the copy, for the exports that know only
// written notes. False when the copy cannot be read back (the caller then
// frees it) or a conversion failed.
bool copyWithSmartPartsWritten(const Document& song, Document* copy);

}  // namespace kv

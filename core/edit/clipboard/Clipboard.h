#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/song/SongPackage.h"
#include "core/model/Document.h"

namespace kv {

// Clipboard content is a small song of its own: the copied notes or clips
// with their tracks and slurs, written as a complete song package with one
// extra entry "clipboard.json" that tells its kind. The same bytes go to the
// system clipboard, the held copy and the plain-text tab writer.

using ClipboardKind = int32_t;
constexpr ClipboardKind kClipboardNone = 0;
constexpr ClipboardKind kClipboardNotes = 1;
constexpr ClipboardKind kClipboardClips = 2;

constexpr const char* kClipboardEntryName = "clipboard.json";

// What clipboardKind fills: the content read as a song. The caller frees the
// Document and clears the package in every case.
struct ClipboardScratch {
    Document doc;
    SongPackage package;
    ClipboardKind kind;
};

// Each answers false, with *bytes null and *length 0, when nothing could be
// copied; on true *bytes is a sized block of the allocator (freeSized).
// "notes" content of the given notes, laid out from the earliest of them.
bool copyNotesToClipboard(const Document& song, const uint64_t* notes, uint32_t count, Allocator* allocator,
                          uint8_t** bytes, uint64_t* length);
// "clips" content of the given placements, laid out from the earliest.
bool copyClipsToClipboard(const Document& song, const uint32_t* placements, uint32_t count, Allocator* allocator,
                          uint8_t** bytes, uint64_t* length);
// "clips" content of a plain-text tab from another program.
bool clipboardFromTextTab(const char* text, uint64_t length, Allocator* allocator, uint8_t** bytes,
                          uint64_t* outLength);

// Reads bytes into the scratch; true when they are clipboard content.
bool clipboardKind(ClipboardScratch* scratch, const uint8_t* bytes, uint64_t length, Allocator* allocator);
ClipboardKind clipboardKindOfBytes(const uint8_t* bytes, uint64_t length, Allocator* allocator);

// The process-wide held copy of the latest content (UI thread only).
void setClipboardContent(const uint8_t* bytes, uint64_t length);
const uint8_t* clipboardContent(uint64_t* length);
// Raised by every setClipboardContent.
uint32_t clipboardSerial();

// The plain-text tablature of clipboard content appended to text, then a
// zero byte not counted in its length; false (text untouched) when the bytes
// are not clipboard content.
bool writeTextTab(const uint8_t* bytes, uint64_t length, Allocator* allocator, Array<char>* text);

}  // namespace kv

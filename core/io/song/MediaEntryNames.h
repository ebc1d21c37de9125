#pragma once

#include <cstdint>

#include "core/read/ReadSheets.h"

// Names of the package entries that hold media bytes, shared by the writer
// and the reader.

namespace kv {

constexpr uint32_t kMediaNameBytes = 64;

// "impulses/%u.f32", "captures/%u.nam", "sheets/%u.pdf".
void impulseEntryName(char* out, uint32_t id);
void captureEntryName(char* out, uint32_t id);
void pdfEntryName(char* out, uint32_t sheet);
// "plugins/%u.state" or "plugins/%u.controller"; "fonts/%u.glyphs" or "fonts/%u.font".
void pluginEntryName(char* out, uint32_t id, bool controller);
void fontEntryName(char* out, uint32_t id, bool glyphs);

// The extension of a page picture: the letters and digits after the last "."
// of its name, lower-cased, at most 8; else "png", "jpg" or "bin" by content.
void pageExtension(const SheetPage& page, char out[9]);

// Page entries of picture sheets, pages counted from 1.
void pagePictureName(char* out, uint32_t sheet, uint32_t page, const char* extension);
void readableName(char* out, uint32_t sheet, uint32_t page, bool png);
void cleanedName(char* out, uint32_t sheet, uint32_t page);
// "sheets/%u/%u-%s.json" with "detections", "text" or "reading".
void readingEntryName(char* out, uint32_t sheet, uint32_t page, const char* what);

// Whether a name that song.json gives may be looked up as a sheet entry:
// safe as an archive path and inside "sheets/".
bool isSheetEntryName(const char* name);

}  // namespace kv

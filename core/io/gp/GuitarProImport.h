#pragma once

#include <cstdint>

#include "core/io/import/ImportModel.h"

namespace kv {

struct Document;

// Answers of readGuitarPro.
constexpr int32_t kGuitarProImported = 0;
constexpr int32_t kGuitarProNotGuitarPro = 1;     // not a Guitar Pro file
constexpr int32_t kGuitarProVersionNotRead = 2;   // a Guitar Pro 3-5 file of a version not read
constexpr int32_t kGuitarProUnreadable = 3;       // damaged, or no memory for the reader
constexpr int32_t kGuitarProNothingToBuild = 4;   // no note in the file

// Reads a Guitar Pro file of any generation from memory into an empty
// Document: .gpx and .gp containers by their first bytes, every other data as
// a Guitar Pro 3-5 binary file. Everything it makes is freed before it
// returns; the Document is written only by the assembly, and only when the
// file read and holds notes. The report (may be null) gets the assembly's
// counts and the file's version, title and artist.
int32_t readGuitarPro(const void* data, uint64_t length, Document* doc, ImportReport* report);

// What a person is told about an answer other than kGuitarProImported
// (English; the empty text for kGuitarProImported or an unknown code).
const char* guitarProResultText(int32_t result);

// The container road (.gpx, .gp), answering as readGuitarPro does.
int32_t readGuitarProContainer(const uint8_t* data, uint64_t length, Document* doc, ImportReport* report);

}  // namespace kv

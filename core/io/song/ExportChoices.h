#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/song/ExportOptions.h"

namespace kv {

// The song package entry "export.json": the choices the export dialog starts
// from, the last export ({"choices", "name", "custom", "files"}) and when it
// ran ("at", seconds since 1970 UTC).

// What an export.json text holds, as the session reads it.
struct ExportChoicesRead {
    ExportOptions choices;
    ExportOptions lastChoices;
    uint8_t hasLast;  // "last" held an options object
    uint8_t lastCustom;
    char lastName[256];  // file-name safe: no "/", ":" or "\"
    uint32_t lastFiles;  // 1..999
};

// Appends the entry's text for an export that just ran with options: compact,
// the options objects as the JSON writer makes them, a line feed at the end.
// The name loses bytes below 32; "custom" is written true only when the name
// was typed (custom) and something of it is left.
void exportChoicesWrite(const ExportOptions& options, const char* name, bool custom, uint32_t files, int64_t at,
                        Array<char>* out);

// Reads an entry's text over defaults (ExportOptions::initDefaults): the last
// export starts from the choices just read. True when "choices" or the last
// export's choices were an options object; a text that does not parse leaves
// everything at the defaults. The allocator (null: the default) holds the
// parsed tree meanwhile.
bool exportChoicesRead(const char* text, uint64_t length, const ExportOptions& defaults, Allocator* allocator,
                       ExportChoicesRead* out);

// True when the text parses as an object whose "choices", or else whose
// "last" "choices", is an object; *at gets its "at" (0 when absent or when
// the text does not parse). at may be null.
bool parseExportJson(const char* text, uint64_t length, int64_t* at, Allocator* allocator);

// Whether a text from elsewhere (another copy of the song) should replace
// the stored entry (null or empty when there is none): only a text that
// parses, and only over an entry that does not parse or ran earlier.
bool exportChoicesTakeOver(const char* stored, uint64_t storedLength, const char* incoming, uint64_t incomingLength,
                           Allocator* allocator);

}  // namespace kv

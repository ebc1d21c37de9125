#pragma once

#include <cstdint>

#include "core/l10n/Placeholders.h"

namespace kv {

// Length of text cut to at most `limit` bytes without splitting a UTF-8
// character; text must hold at least limit + 1 bytes.
uint32_t utf8CutLength(const char* text, uint32_t limit);

// Expands templ into buffer, NUL-terminated; when it does not fit it is cut at
// a character boundary and the cut is recorded. Answers the full length (a
// result >= size means it was cut). A null buffer or size 0 only measures.
uint32_t formatCut(char* buffer, uint32_t size, const char* templ, const FormatArg* args, uint32_t count);

// Copies text (null counts as empty) with the same cut; records the cut only
// when asked. Answers the text's length.
uint32_t copyCut(char* buffer, uint32_t size, const char* text, bool record);

// Cuts recorded so far, and the last one (for finding texts too long for
// their place; KV_PRINT_CUTS prints each cut to standard error).
uint32_t cutCount();
const char* lastCutText();
uint32_t lastCutLength();

}  // namespace kv

#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/export/ExportNotes.h"

namespace kv {

struct Document;

// Writes the song as a Guitar Pro 5 file (version 5.10), appended to out.
// Keys tracks are not written (the format has none); what else the file
// cannot hold is left out and counted in the report (may be null), which is
// zeroed first. clean: the rhythm is cleaned for reading, else written as
// played. False, with nothing appended, when no track can be written.
bool writeGuitarPro5(const Document& doc, const char* title, Allocator* allocator, Array<uint8_t>* out,
                     ExportReport* report, bool clean);

// The body of the entry on a context it has set up.
bool writeGp5Body(ExportContext* ctx, const char* title);

// The beats of voice v of the track in bar `bar`, appended to ctx->out; only
// the song's first voice (firstVoice) carries the tempo changes.
void writeGp5Voice(ExportContext* ctx, uint32_t trackIndex, const VoiceExport& v, uint32_t bar, bool firstVoice);

}  // namespace kv

#include "core/io/gp/GpifReader.h"
#include "core/io/gp/GpxContainer.h"
#include "core/io/gp/GuitarProImport.h"
#include "core/io/import/ImportAssembly.h"
#include "core/model/Document.h"

// .gpx and .gp files: the GPIF score text comes out of its container, the
// GPIF reader fills the import model, and the assembly builds the song.

namespace kv {

int32_t readGuitarProContainer(const uint8_t* data, uint64_t length, Document* doc, ImportReport* report) {
    ImportReport local{};
    Allocator* allocator = allocatorOrDefault(doc->allocator);
    // The text and its parsed tree share one arena, given back before the
    // song is built.
    Arena work;
    work.init(allocator, kGpifSmallWorkBlock);
    ImportScore score{};
    initImportScore(&score, doc->allocator);

    GpifText text{};
    const bool extracted = extractGpif(data, length, &work, &text, &score.version);
    const bool read = extracted && readGpif(text.bytes, text.length, &score, allocator, &work);
    work.freeAll();
    local.version = score.version;
    int32_t result = kGuitarProUnreadable;
    if (read) result = score.notes.count == 0 ? kGuitarProNothingToBuild : mergeImportedScore(&score, doc, &local);

    freeImportScore(&score);
    if (report) *report = local;
    return result;
}

}  // namespace kv

#include "core/io/gp/GuitarProImport.h"

#include <cstring>
#include <new>

#include "core/io/gp/GpReader.h"
#include "core/io/import/ImportAssembly.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint64_t kSniffBytes = 4;
constexpr uint64_t kShortestBinary = 31;
constexpr char kSignature[] = "FICHIER GUITAR PRO";

bool isContainer(const uint8_t* d, uint64_t length) {
    if (length < kSniffBytes) return false;
    return (d[0] == 'P' && d[1] == 'K') || !std::memcmp(d, "BCFZ", 4) || !std::memcmp(d, "BCFS", 4);
}

int32_t readBinary(const uint8_t* data, uint64_t length, Document* doc, ImportReport* report) {
    ImportReport local{};
    Allocator* a = allocatorOrDefault(doc->allocator);
    void* block = a->alloc(a->user, sizeof(GuitarProReader), 8);
    if (!block) return kGuitarProUnreadable;
    std::memset(block, 0, sizeof(GuitarProReader));
    GuitarProReader* r = static_cast<GuitarProReader*>(block);
    r->cursor = data;
    r->end = data + length;
    r->ok = 1;
    r->allocator = doc->allocator;
    initImportScore(&r->score, doc->allocator);

    const bool read = readGuitarProBinary(r);
    local.version = r->score.version;
    int32_t result = kGuitarProImported;
    if (!read) {
        const bool signed_ = length >= kShortestBinary && !std::memcmp(data + 1, kSignature, sizeof kSignature - 1);
        result = signed_ ? kGuitarProUnreadable : kGuitarProNotGuitarPro;
    } else if (r->score.version == 0) {
        result = kGuitarProVersionNotRead;
    } else if (r->score.notes.count == 0) {
        result = kGuitarProNothingToBuild;
    } else {
        result = mergeImportedScore(&r->score, doc, &local);
    }
    freeImportScore(&r->score);
    a->free(a->user, block, sizeof(GuitarProReader));
    if (report) *report = local;
    return result;
}

}  // namespace

int32_t readGuitarPro(const void* data, uint64_t length, Document* doc, ImportReport* report) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (isContainer(bytes, length)) return readGuitarProContainer(bytes, length, doc, report);
    return readBinary(bytes, length, doc, report);
}

const char* guitarProResultText(int32_t result) {
    switch (result) {
        case kGuitarProNotGuitarPro: return "This is not a Guitar Pro file.";
        case kGuitarProVersionNotRead: return "This version of Guitar Pro file cannot be opened.";
        case kGuitarProUnreadable: return "The Guitar Pro file is damaged and could not be read.";
        case kGuitarProNothingToBuild: return "The Guitar Pro file holds no notes.";
        default: return "";
    }
}

}  // namespace kv

#include <cstring>

#include "core/base/Arena.h"
#include "core/edit/clipboard/Clipboard.h"
#include "core/io/json/Json.h"
#include "core/io/song/PackageReader.h"
#include "core/io/text/TabLines.h"
#include "core/io/text/TextTabRead.h"

// Recognising clipboard content, and the one held copy of it.

namespace kv {

namespace {

constexpr uint64_t kMarkerArenaBlock = 1024;

struct Held {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    uint32_t serial = 0;
};

Held& held() {
    static Held h;
    return h;
}

ClipboardKind kindOfMarker(const PackageEntry& entry, Allocator* allocator) {
    Arena arena;
    arena.init(allocator, kMarkerArenaBlock);
    ClipboardKind kind = kClipboardNone;
    JsonNode* root = jsonParse(reinterpret_cast<const char*>(entry.data), entry.length, &arena);
    if (root && root->integerOr("zarn-clipboard", 0) > 0) {
        const char* word = root->stringOr("kind", "");
        if (std::strcmp(word, "notes") == 0)
            kind = kClipboardNotes;
        else if (std::strcmp(word, "clips") == 0)
            kind = kClipboardClips;
    }
    arena.freeAll();
    return kind;
}

}  // namespace

bool clipboardKind(ClipboardScratch* scratch, const uint8_t* bytes, uint64_t length, Allocator* allocator) {
    scratch->doc.init(allocator);
    scratch->package.init(allocator);
    scratch->kind = kClipboardNone;
    if (!bytes || length < 4) return false;
    if (readSong(bytes, length, &scratch->doc, &scratch->package) != kSongFileRead) return false;
    for (const PackageEntry& e : scratch->package.entries)
        if (std::strcmp(e.name, kClipboardEntryName) == 0) scratch->kind = kindOfMarker(e, allocator);
    return scratch->kind != kClipboardNone;
}

ClipboardKind clipboardKindOfBytes(const uint8_t* bytes, uint64_t length, Allocator* allocator) {
    ClipboardScratch scratch;
    clipboardKind(&scratch, bytes, length, allocator);
    const ClipboardKind kind = scratch.kind;
    scratch.package.clear();
    scratch.doc.free();
    return kind;
}

void setClipboardContent(const uint8_t* bytes, uint64_t length) {
    Held& h = held();
    ++h.serial;
    if (h.bytes) defaultAllocator()->free(defaultAllocator()->user, h.bytes, h.length);
    h.bytes = nullptr;
    h.length = 0;
    if (!bytes || !length) return;
    h.bytes = static_cast<uint8_t*>(allocCopy(defaultAllocator(), bytes, length, 16));
    if (h.bytes) h.length = length;
}

const uint8_t* clipboardContent(uint64_t* length) {
    const Held& h = held();
    *length = h.bytes ? h.length : 0;
    return h.bytes;
}

uint32_t clipboardSerial() { return held().serial; }

bool clipboardFromTextTab(const char* text, uint64_t length, Allocator* allocator, uint8_t** bytes,
                          uint64_t* outLength) {
    *bytes = nullptr;
    *outLength = 0;
    if (!text || length == 0 || !looksLikeTextTab(text, length)) return false;
    Document scratch;
    scratch.init(allocator);
    bool ok = false;
    if (readTextTab(text, length, &scratch, nullptr) == kTextTabRead && scratch.placements.count) {
        Array<uint32_t> ids;
        ids.init(allocator);
        for (const Placement& p : scratch.placements) ids.push(p.id);
        ok = copyClipsToClipboard(scratch, ids.data, ids.count, allocator, bytes, outLength);
        ids.free();
    }
    scratch.free();
    return ok;
}

}  // namespace kv

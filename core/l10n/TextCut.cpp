#include "core/l10n/TextCut.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

// Diagnostics only: the counter is exact, the last text and length may mix
// two cuts made at the same moment.
constinit std::atomic<uint32_t> gCutCount{0};
char gLastCut[256];
uint32_t gLastCutLength;

uint32_t clampLength(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : uint32_t(n); }

void recordCut(uint32_t size, uint32_t fullLength, const char* cutText, uint32_t cutLength) {
    gCutCount.fetch_add(1, std::memory_order_relaxed);
    uint32_t kept = cutLength < sizeof(gLastCut) ? cutLength : utf8CutLength(cutText, sizeof(gLastCut) - 1);
    std::memcpy(gLastCut, cutText, kept);
    gLastCut[kept] = 0;
    gLastCutLength = fullLength;
    if (std::getenv("KV_PRINT_CUTS")) std::fprintf(stderr, "CUT %u/%u: %s\n", size, fullLength, cutText);
}

}  // namespace

uint32_t utf8CutLength(const char* text, uint32_t limit) {
    uint32_t at = limit;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

uint32_t formatCut(char* buffer, uint32_t size, const char* templ, const FormatArg* args, uint32_t count) {
    TextSink sink{nullptr, size ? buffer : nullptr, buffer ? size : 0, 0};
    formatPlaceholders(&sink, templ, args, count);
    uint32_t full = clampLength(sink.length);
    if (!sink.buffer) return full;
    if (sink.length < size) {
        buffer[sink.length] = 0;
        return full;
    }
    uint32_t cut = utf8CutLength(buffer, size - 1);
    buffer[cut] = 0;
    recordCut(size, full, buffer, cut);
    return full;
}

uint32_t copyCut(char* buffer, uint32_t size, const char* text, bool record) {
    if (!text) text = "";
    uint32_t full = clampLength(std::strlen(text));
    if (!buffer || !size) return full;
    if (full < size) {
        std::memcpy(buffer, text, full + 1);
        return full;
    }
    uint32_t cut = utf8CutLength(text, size - 1);
    std::memmove(buffer, text, cut);
    buffer[cut] = 0;
    if (record) recordCut(size, full, buffer, cut);
    return full;
}

uint32_t cutCount() { return gCutCount.load(std::memory_order_relaxed); }
const char* lastCutText() { return gLastCut; }
uint32_t lastCutLength() { return gLastCutLength; }

}  // namespace kv

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/io/gp/GpifWriter.h"

namespace kv {

namespace {

constexpr uint32_t kFormatBuffer = 512;

void appendBytes(Array<char>* text, const char* s, uint32_t n) {
    if (n) text->pushMany(s, n);
}

}  // namespace

void gpifAppendFormat(Array<char>* text, const char* format, ...) {
    char local[kFormatBuffer];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n > 0 && uint32_t(n) < kFormatBuffer) {
        appendBytes(text, local, uint32_t(n));
    } else if (n > 0) {
        // Too long for the buffer: formatted straight into the grown text,
        // whose terminating NUL lands in room past count.
        text->grow(uint64_t(text->count) + uint64_t(n) + 1);
        std::vsnprintf(text->data + text->count, size_t(n) + 1, format, again);
        text->count += uint32_t(n);
    }
    va_end(again);
}

void appendCdata(Array<char>* text, const char* s) {
    static const char kOpen[] = "<![CDATA[";
    static const char kClose[] = "]]>";
    // A "]]>" inside would end the section early: it is split between two.
    static const char kSplit[] = "]]]]><![CDATA[>";
    appendBytes(text, kOpen, sizeof kOpen - 1);
    if (s) {
        const char* from = s;
        for (const char* hit = std::strstr(from, kClose); hit; hit = std::strstr(from, kClose)) {
            appendBytes(text, from, uint32_t(hit - from));
            appendBytes(text, kSplit, sizeof kSplit - 1);
            from = hit + 3;
        }
        appendBytes(text, from, uint32_t(std::strlen(from)));
    }
    appendBytes(text, kClose, sizeof kClose - 1);
}

uint32_t rhythmId(GpifWriter* w, uint8_t noteValue, uint8_t dots, uint8_t tupletNum, uint8_t tupletDen) {
    for (uint32_t i = 0; i < w->rhythms.count; ++i) {
        const GpifRhythm& r = w->rhythms[i];
        if (r.noteValue == noteValue && r.dots == dots && r.tupletNum == tupletNum && r.tupletDen == tupletDen)
            return i;
    }
    w->rhythms.push(GpifRhythm{noteValue, dots, tupletNum, tupletDen});
    return w->rhythms.count - 1;
}

void appendIdToList(Array<char>* list, uint32_t id) { gpifAppendFormat(list, list->count ? " %u" : "%u", id); }

}  // namespace kv

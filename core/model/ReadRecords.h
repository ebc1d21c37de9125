#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

struct Document;

// Row kind 28: one bar that Read Music read into a clip.
struct ReadBar {
    uint32_t id;
    uint32_t clip;
    int64_t start;   // ticks from the clip's start, 0 or more
    int64_t length;  // above 0
    uint32_t bar;    // index in the read region, unique within the clip
    uint32_t tag;    // non-zero
    uint64_t hash;   // the clip's range hash when the bar was read
    uint32_t linkedClip;  // 0, or a clip of the same track sharing the reading
    uint32_t reserved;

    // Whether the bar's notes changed by hand since it was read.
    static bool isEdited(const Document& doc, const ReadBar& bar);
};
static_assert(sizeof(ReadBar) == 48);
static_assert(offsetof(ReadBar, start) == 8);
static_assert(offsetof(ReadBar, length) == 16);
static_assert(offsetof(ReadBar, bar) == 24);
static_assert(offsetof(ReadBar, tag) == 28);
static_assert(offsetof(ReadBar, hash) == 32);
static_assert(offsetof(ReadBar, linkedClip) == 40);
static_assert(offsetof(ReadBar, reserved) == 44);

// Row kind 29: a box of a read page to ignore, in page fractions.
struct IgnoreZone {
    uint32_t id;
    uint32_t sheet;  // non-zero
    uint16_t page;
    uint8_t reserved[2];
    float x0;
    float y0;
    float x1;
    float y1;

    static bool isValid(const IgnoreZone& z);
};
static_assert(sizeof(IgnoreZone) == 28);
static_assert(offsetof(IgnoreZone, page) == 8);
static_assert(offsetof(IgnoreZone, x0) == 12);
static_assert(offsetof(IgnoreZone, y1) == 24);

}  // namespace kv

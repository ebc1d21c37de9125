#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Row kind 5 as it travels: the tempo map keeps the point with its cached
// seconds, the row carries none. Key = the tick's low 32 bits.
struct TempoPointRow {
    int64_t tick;  // 0 or more
    double bpm;    // finite, above 0
    uint8_t ramp;  // 0 or 1
    uint8_t reserved[7];
};
static_assert(sizeof(TempoPointRow) == 24);
static_assert(offsetof(TempoPointRow, bpm) == 8);
static_assert(offsetof(TempoPointRow, ramp) == 16);

// Row kind 13, key = bar. The key in force at a bar is the last one at or before it.
struct KeySignature {
    uint32_t bar;
    int8_t fifths;  // -7..7, sharps positive
    uint8_t minor;  // 0 or 1
    uint8_t reserved[2];
};
static_assert(sizeof(KeySignature) == 8);
static_assert(offsetof(KeySignature, fifths) == 4);
static_assert(offsetof(KeySignature, minor) == 5);

// Row kind 10; the table is kept ordered by (tick, id).
struct Marker {
    uint32_t id;
    uint32_t color;  // 0xRRGGBB in the low 24 bits; 0 = none of its own
    int64_t tick;    // 0 or more
    char name[48];
    char cue[48];  // a text shown or spoken at the marker

    static void setName(Marker& m, const char* text);
    static void setCue(Marker& m, const char* text);
};
static_assert(sizeof(Marker) == 112);
static_assert(offsetof(Marker, color) == 4);
static_assert(offsetof(Marker, tick) == 8);
static_assert(offsetof(Marker, name) == 16);
static_assert(offsetof(Marker, cue) == 64);

// Row kind 7: a media source laid against the song.
struct RecordingPlacement {
    uint32_t id;
    uint32_t source;  // media source id
    double start;     // song seconds at which the media starts
    uint8_t volume;   // 0..127
    uint8_t flags;    // bit 0 muted, bit 1 picture
    uint8_t reserved[6];
};
static_assert(sizeof(RecordingPlacement) == 24);
static_assert(offsetof(RecordingPlacement, start) == 8);
static_assert(offsetof(RecordingPlacement, volume) == 16);
static_assert(offsetof(RecordingPlacement, flags) == 17);
static_assert(offsetof(RecordingPlacement, reserved) == 18);

constexpr uint8_t kRecordingMuted = 1;
constexpr uint8_t kRecordingPicture = 2;

// Row kind 8: at `seconds` of the recording's media, the song is at `tick`.
struct SyncPin {
    uint32_t id;
    uint32_t recording;
    int64_t tick;    // 0 or more
    double seconds;  // finite
    uint8_t kind;    // 0 anchor (exact), 1 tap (smoothed)
    uint8_t reserved[7];
};
static_assert(sizeof(SyncPin) == 32);
static_assert(offsetof(SyncPin, tick) == 8);
static_assert(offsetof(SyncPin, seconds) == 16);
static_assert(offsetof(SyncPin, kind) == 24);

constexpr uint8_t kSyncPinAnchor = 0;
constexpr uint8_t kSyncPinTap = 1;

}  // namespace kv

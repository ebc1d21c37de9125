#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Row kind 20: a practice playlist.
struct Playlist {
    uint32_t id;
    char name[48];  // 1..47 bytes
    uint8_t flags;  // bit 0 repeat
    uint8_t reserved[3];

    static bool isValid(const Playlist& p);
};
static_assert(sizeof(Playlist) == 56);
static_assert(offsetof(Playlist, name) == 4);
static_assert(offsetof(Playlist, flags) == 52);

constexpr uint8_t kPlaylistRepeat = 1;

// Playlist step flags.
constexpr uint8_t kStepCountIn = 1;
constexpr uint8_t kStepClickOn = 2;
constexpr uint8_t kStepClickOff = 4;
constexpr uint8_t kStepCountInEach = 8;
constexpr uint8_t kStepWait = 16;
constexpr uint8_t kStepListen = 32;
constexpr uint8_t kStepUntilClean = 64;
constexpr uint8_t kStepFollow = 128;

// Row kind 21; the steps of a playlist are ordered by (order, id).
struct PlaylistStep {
    uint32_t id;
    uint32_t playlist;  // non-zero
    uint32_t order;
    uint32_t marker;  // the marker's section, 0 = start and end
    int64_t start;    // 0 or more
    int64_t end;      // above start
    uint16_t speed;   // thousandths, 250..2000
    uint8_t repeats;  // 0..99
    uint8_t flags;
    uint32_t muted[4];  // tracks muted during the step, 0 = none
    uint32_t reserved;

    static bool isValid(const PlaylistStep& s);
};
static_assert(sizeof(PlaylistStep) == 56);
static_assert(offsetof(PlaylistStep, order) == 8);
static_assert(offsetof(PlaylistStep, marker) == 12);
static_assert(offsetof(PlaylistStep, start) == 16);
static_assert(offsetof(PlaylistStep, end) == 24);
static_assert(offsetof(PlaylistStep, speed) == 32);
static_assert(offsetof(PlaylistStep, repeats) == 34);
static_assert(offsetof(PlaylistStep, flags) == 35);
static_assert(offsetof(PlaylistStep, muted) == 36);
static_assert(offsetof(PlaylistStep, reserved) == 52);

// Row kind 22: an alternative content of a placement.
struct Take {
    uint32_t id;
    uint32_t instance;  // the placement
    uint32_t content;   // a clip content of the placement's track
    uint32_t number;    // 1 and up
};
static_assert(sizeof(Take) == 16);
static_assert(offsetof(Take, content) == 8);
static_assert(offsetof(Take, number) == 12);

// Smart part flags.
constexpr uint8_t kSmartWholeSong = 1;
constexpr uint8_t kSmartIntro = 2;
constexpr uint8_t kSmartEnding = 4;
constexpr uint8_t kSmartDrone = 8;

// Row kind 24: a generated accompaniment part.
struct SmartPart {
    uint32_t id;
    uint32_t track;  // strings, drums or keys
    int64_t start;
    int64_t end;
    uint8_t style;
    uint8_t intensity;   // 0..5
    uint8_t complexity;  // 1..5
    uint8_t flags;
    uint8_t fills;     // 0..3
    uint8_t feel;      // 0..2
    uint8_t pitchRegister;  // `register` in files: 0..4; 4 = lowest..highest
    uint8_t density;   // 0..5
    uint32_t seed;
    uint8_t lowest;
    uint8_t highest;
    uint8_t reserved[2];
};
static_assert(sizeof(SmartPart) == 40);
static_assert(offsetof(SmartPart, start) == 8);
static_assert(offsetof(SmartPart, end) == 16);
static_assert(offsetof(SmartPart, style) == 24);
static_assert(offsetof(SmartPart, flags) == 27);
static_assert(offsetof(SmartPart, pitchRegister) == 30);
static_assert(offsetof(SmartPart, seed) == 32);
static_assert(offsetof(SmartPart, lowest) == 36);
static_assert(offsetof(SmartPart, highest) == 37);

}  // namespace kv

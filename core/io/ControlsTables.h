#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

constexpr uint32_t kMaxControlMappings = 64;
constexpr uint32_t kMaxPracticeResults = 500;

// A MIDI control learned for a setting of the song's own devices.
struct ControlMapping {
    uint8_t message;  // 1 cc, 2 note, 3 program, 4 bend
    uint8_t channel;  // 0 any, 1..16
    uint8_t number;
    uint8_t relative;
    uint8_t target;  // 1..10
    uint8_t reserved[3];
    uint32_t targetId;
    uint32_t param;
    uint32_t device;  // fnv1a32 of the input device's name, 0 any
    uint32_t reserved2;
};
static_assert(sizeof(ControlMapping) == 24);

// The MIDI output of one track.
struct MidiOutputRoute {
    uint32_t track;
    uint32_t destination;
    uint8_t channel;  // 1..16
    uint8_t perString;
    uint8_t only;
    uint8_t reserved;

    static bool isValid(const MidiOutputRoute& r);
};
static_assert(sizeof(MidiOutputRoute) == 12);

// One practice run with its score.
struct PracticeResult {
    uint64_t time;  // seconds since 1970
    uint32_t playlist;
    uint32_t step;
    int64_t from;
    int64_t to;
    int16_t speed;  // thousandths
    uint8_t mode;   // 1 wait, 2 listen, 3 follow
    uint8_t passed;
    float percent;
    float meanMs;
    float spreadMs;
    uint32_t notes;
    uint32_t hits;
    uint32_t extras;
    float waited;
};
static_assert(sizeof(PracticeResult) == 64);

}  // namespace kv

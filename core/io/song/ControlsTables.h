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

    static bool isValid(const ControlMapping& m);
};

// ControlMapping::message kinds.
enum ControlMessage : uint8_t {
    kControlCc = 1,
    kControlNote = 2,
    kControlProgram = 3,
    kControlBend = 4,
};

// Control targets.
constexpr uint8_t kControlToAction = 1;
constexpr uint8_t kControlToNextStep = 2;
constexpr uint8_t kControlToPreviousStep = 3;
constexpr uint8_t kControlToStep = 4;
constexpr uint8_t kControlToVolume = 5;
constexpr uint8_t kControlToPan = 6;
constexpr uint8_t kControlToSpeed = 7;
constexpr uint8_t kControlToSetting = 8;
constexpr uint8_t kControlToBusVolume = 9;
constexpr uint8_t kControlToMasterVolume = 10;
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
    uint8_t mode;   // kPracticeWait, kPracticeListen, kPracticeFollow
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

constexpr uint8_t kPracticeWait = 1;
constexpr uint8_t kPracticeListen = 2;
constexpr uint8_t kPracticeFollow = 3;

}  // namespace kv

#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Row kind 9: what one lane of a track automates.
struct AutomationLane {
    uint32_t id;
    uint32_t trackId;
    uint8_t target;  // LaneTarget 0..10
    uint8_t number;  // controller (cc) or parameter index (node), else 0
    uint8_t lane;    // drum lane of the per-lane targets, else 0
    uint8_t flags;   // bit 0 collapsed, bit 1 wide, bit 2 release
    uint32_t node;   // device node of the node target, else 0
};
static_assert(sizeof(AutomationLane) == 16);
static_assert(offsetof(AutomationLane, target) == 8);
static_assert(offsetof(AutomationLane, number) == 9);
static_assert(offsetof(AutomationLane, lane) == 10);
static_assert(offsetof(AutomationLane, flags) == 11);
static_assert(offsetof(AutomationLane, node) == 12);

constexpr uint8_t kLaneCollapsed = 1;
constexpr uint8_t kLaneWide = 2;
constexpr uint8_t kLaneRelease = 4;

// Row kind 11: an automation clip.
struct AutoContent {
    uint32_t id;
    uint32_t laneId;
    int64_t length;  // ticks, 1 or more
};
static_assert(sizeof(AutoContent) == 16);
static_assert(offsetof(AutoContent, length) == 8);

// Row kind 12.
struct AutoPlacement {
    uint32_t id;
    uint32_t clip;  // an automation clip
    int64_t start;  // ticks, 0 or more
    int64_t span;   // ticks; 0 = the clip's length, more repeats the clip
};
static_assert(sizeof(AutoPlacement) == 24);
static_assert(offsetof(AutoPlacement, start) == 8);
static_assert(offsetof(AutoPlacement, span) == 16);

constexpr uint32_t kPatchParamSlots = 80;

// Row kind 14: one device of an owner's graph; the table is ordered by (owner, id).
struct PatchNode {
    uint32_t id;
    uint32_t owner;  // 0 the master, a track id or a bus id
    uint8_t kind;    // device kind 1..26
    uint8_t bypass;  // 0 or 1
    uint8_t reserved[2];
    float x;
    float y;
    float params[kPatchParamSlots];  // the kind's parameters in order, the rest 0

    // Checked against the device kind table (core/model/Patch.h).
    static bool isValid(const PatchNode& node);
    // A plugin device's state record id, kept as two 16-bit halves in params 0 and 1.
    static uint32_t pluginId(const PatchNode& node);
    static void setPluginId(PatchNode* node, uint32_t id);
};
static_assert(sizeof(PatchNode) == 340);
static_assert(offsetof(PatchNode, owner) == 4);
static_assert(offsetof(PatchNode, kind) == 8);
static_assert(offsetof(PatchNode, bypass) == 9);
static_assert(offsetof(PatchNode, reserved) == 10);
static_assert(offsetof(PatchNode, x) == 12);
static_assert(offsetof(PatchNode, y) == 16);
static_assert(offsetof(PatchNode, params) == 20);

// Row kind 15; ordered by (owner, id).
struct PatchWire {
    uint32_t id;
    uint32_t owner;
    uint32_t from;  // node ids of the same owner
    uint32_t to;
    uint8_t fromPort;
    uint8_t toPort;
    uint8_t reserved[2];
};
static_assert(sizeof(PatchWire) == 20);
static_assert(offsetof(PatchWire, from) == 8);
static_assert(offsetof(PatchWire, to) == 12);
static_assert(offsetof(PatchWire, fromPort) == 16);
static_assert(offsetof(PatchWire, toPort) == 17);

// Row kind 16: a mixer channel with its own graph.
struct Bus {
    uint32_t id;
    char name[32];
    uint8_t volume;
    int8_t pan;
    uint8_t flags;  // bit 0 muted
    uint8_t reserved;

    static bool isValid(const Bus& bus);
    // Clears the name and copies the text, cut to at most 31 bytes without
    // splitting a character.
    static void setName(Bus& bus, const char* text);
};
static_assert(sizeof(Bus) == 40);
static_assert(offsetof(Bus, name) == 4);
static_assert(offsetof(Bus, volume) == 36);
static_assert(offsetof(Bus, pan) == 37);
static_assert(offsetof(Bus, flags) == 38);

// Row kind 17: a track feeding a bus.
struct Send {
    uint32_t id;
    uint32_t track;
    uint32_t bus;
    uint8_t level;
    uint8_t reserved[3];

    static bool isValid(const Send& send);
};
static_assert(sizeof(Send) == 16);
static_assert(offsetof(Send, bus) == 8);
static_assert(offsetof(Send, level) == 12);

// Row kind 30, key 1.
struct Master {
    uint32_t id;  // always 1
    uint8_t volume;
    uint8_t reserved[3];

    static bool isValid(const Master& m);
};
static_assert(sizeof(Master) == 8);
static_assert(offsetof(Master, volume) == 4);

}  // namespace kv

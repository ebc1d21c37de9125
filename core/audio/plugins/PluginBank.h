#pragma once

#include <cstdint>

#include "core/audio/plugins/PluginRef.h"
#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// What a song keeps of one plugin device: which plugin and its saved state.
struct PluginInstance {
    uint32_t id;
    int32_t stateRevision;
    PluginRef ref;
    uint8_t* state;  // processor state, null when stateLen is 0
    uint32_t stateLen;
    uint32_t controllerLen;
    uint8_t* controllerState;
    char presetName[64];
    int32_t presetRevision;
    uint8_t presetKind;
    uint8_t faceCount;
    uint8_t faceOn;
    uint32_t programIndex;
    uint32_t faceParams[8];

    // Equal lengths and equal bytes of both saved states.
    static bool sameState(const PluginInstance& a, const PluginInstance& b);
};

// Both saved states of one record together stay within this.
constexpr uint64_t kMaxPluginStateBytes = 64ull << 20;

// The song's plugin records, in the order they were added, with its own ids.
struct PluginBank {
    Allocator* allocator;
    Array<PluginInstance*> items;
    uint32_t nextId;

    static void init(PluginBank* bank, Allocator* allocator);
    static void freeInstance(PluginBank* bank, PluginInstance* record);
    // Frees every record and the list's storage.
    static void free(PluginBank* bank);
};

// Stores a new record with copies of both states and answers its id; 0, with
// the bank unchanged, for an invalid ref, a length without bytes, states over
// 64 MiB together, an id already used, or failed memory. Id 0 takes the
// bank's next id; a larger id moves the next id past it. Revision 0 counts as 1.
uint32_t addPluginInstance(PluginBank* bank, const PluginRef& ref, const uint8_t* state, uint32_t stateLen,
                           const uint8_t* controllerState, uint32_t controllerLen, uint32_t id, int32_t revision);

// Replaces a record's saved states; true when they changed. Equal bytes
// change nothing but still store a non-zero revision; otherwise the revision
// becomes the given one, or the old one plus 1 for 0.
bool setPluginInstanceState(PluginBank* bank, uint32_t id, const uint8_t* state, uint32_t stateLen,
                            const uint8_t* controllerState, uint32_t controllerLen, int32_t revision);

// The preset the state came from; an empty name clears kind and program.
// `edited` (0 or 1) keeps a preset read back as edited marked so.
bool setPluginInstancePreset(PluginBank* bank, uint32_t id, const char* name, uint8_t kind, uint32_t programIndex,
                             uint8_t edited);

// The parameters the device's face shows: the first eight ids when `on`, none otherwise.
bool setPluginInstanceFace(PluginBank* bank, uint32_t id, const uint32_t* ids, uint32_t count, uint8_t on);

// The record with this id, or null.
PluginInstance* pluginInstanceById(PluginBank* bank, uint32_t id);

// The lookup every record pool of the Document answers to.
namespace MediaSources {
inline PluginInstance* byId(PluginBank* bank, uint32_t id) { return pluginInstanceById(bank, id); }
inline const PluginInstance* byId(const PluginBank* bank, uint32_t id) {
    return pluginInstanceById(const_cast<PluginBank*>(bank), id);
}
}  // namespace MediaSources

}  // namespace kv

#include <cstring>

#include "core/audio/plugins/PluginBank.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr uint64_t kStateAlignment = 16;

bool statesFit(const uint8_t* state, uint32_t stateLen, const uint8_t* controllerState, uint32_t controllerLen) {
    if ((stateLen && !state) || (controllerLen && !controllerState)) return false;
    return uint64_t(stateLen) + controllerLen <= kMaxPluginStateBytes;
}

// A copy of n bytes from the bank's allocator; null for n 0 and when memory ran out.
uint8_t* copyBytes(Allocator* a, const uint8_t* bytes, uint32_t n) {
    return n ? static_cast<uint8_t*>(allocCopy(a, bytes, n, kStateAlignment)) : nullptr;
}

void freeBytes(Allocator* a, uint8_t* bytes, uint32_t n) {
    if (bytes) a->free(a->user, bytes, n);
}

bool sameBytes(const uint8_t* a, uint32_t aLen, const uint8_t* b, uint32_t bLen) {
    return aLen == bLen && (aLen == 0 || std::memcmp(a, b, aLen) == 0);
}

}  // namespace

bool PluginInstance::sameState(const PluginInstance& a, const PluginInstance& b) {
    return sameBytes(a.state, a.stateLen, b.state, b.stateLen) &&
           sameBytes(a.controllerState, a.controllerLen, b.controllerState, b.controllerLen);
}

PluginInstance* pluginInstanceById(PluginBank* bank, uint32_t id) {
    if (id == 0) return nullptr;
    for (PluginInstance* r : bank->items)
        if (r->id == id) return r;
    return nullptr;
}

uint32_t addPluginInstance(PluginBank* bank, const PluginRef& ref, const uint8_t* state, uint32_t stateLen,
                           const uint8_t* controllerState, uint32_t controllerLen, uint32_t id, int32_t revision) {
    if (!PluginRef::isValid(ref) || !statesFit(state, stateLen, controllerState, controllerLen)) return 0;
    // The last id would leave no next id to hand out.
    uint32_t newId = id ? id : bank->nextId;
    if (newId == 0 || newId == UINT32_MAX || pluginInstanceById(bank, newId)) return 0;

    Allocator* a = allocatorOrDefault(bank->allocator);
    PluginInstance* record = static_cast<PluginInstance*>(a->alloc(a->user, sizeof(PluginInstance), 8));
    uint8_t* stateCopy = copyBytes(a, state, stateLen);
    uint8_t* controllerCopy = copyBytes(a, controllerState, controllerLen);
    if (!record || (stateLen && !stateCopy) || (controllerLen && !controllerCopy)) {
        if (record) a->free(a->user, record, sizeof(PluginInstance));
        freeBytes(a, stateCopy, stateLen);
        freeBytes(a, controllerCopy, controllerLen);
        return 0;
    }

    std::memset(record, 0, sizeof *record);
    record->id = newId;
    record->stateRevision = revision ? revision : 1;
    record->ref = ref;
    record->state = stateCopy;
    record->stateLen = stateLen;
    record->controllerState = controllerCopy;
    record->controllerLen = controllerLen;
    bank->items.push(record);
    if (newId >= bank->nextId) bank->nextId = newId + 1;
    return newId;
}

bool setPluginInstanceState(PluginBank* bank, uint32_t id, const uint8_t* state, uint32_t stateLen,
                            const uint8_t* controllerState, uint32_t controllerLen, int32_t revision) {
    PluginInstance* r = pluginInstanceById(bank, id);
    if (!r || !statesFit(state, stateLen, controllerState, controllerLen)) return false;
    if (sameBytes(r->state, r->stateLen, state, stateLen) &&
        sameBytes(r->controllerState, r->controllerLen, controllerState, controllerLen)) {
        if (revision) r->stateRevision = revision;
        return false;
    }
    Allocator* a = allocatorOrDefault(bank->allocator);
    uint8_t* stateCopy = copyBytes(a, state, stateLen);
    uint8_t* controllerCopy = copyBytes(a, controllerState, controllerLen);
    if ((stateLen && !stateCopy) || (controllerLen && !controllerCopy)) {
        freeBytes(a, stateCopy, stateLen);
        freeBytes(a, controllerCopy, controllerLen);
        return false;
    }
    freeBytes(a, r->state, r->stateLen);
    freeBytes(a, r->controllerState, r->controllerLen);
    r->state = stateCopy;
    r->stateLen = stateLen;
    r->controllerState = controllerCopy;
    r->controllerLen = controllerLen;
    r->stateRevision = revision ? revision : int32_t(uint32_t(r->stateRevision) + 1);
    return true;
}

bool setPluginInstancePreset(PluginBank* bank, uint32_t id, const char* name, uint8_t kind, uint32_t programIndex,
                             uint8_t edited) {
    PluginInstance* r = pluginInstanceById(bank, id);
    if (!r) return false;
    setRowText(r->presetName, name);
    bool named = r->presetName[0] != 0;
    r->presetKind = named ? kind : 0;
    r->programIndex = named ? programIndex : 0;
    r->presetRevision = r->stateRevision - (edited ? 1 : 0);
    return true;
}

bool setPluginInstanceFace(PluginBank* bank, uint32_t id, const uint32_t* ids, uint32_t count, uint8_t on) {
    PluginInstance* r = pluginInstanceById(bank, id);
    if (!r || (count && !ids)) return false;
    constexpr uint32_t kSlots = sizeof r->faceParams / sizeof r->faceParams[0];
    std::memset(r->faceParams, 0, sizeof r->faceParams);
    uint32_t kept = on ? (count < kSlots ? count : kSlots) : 0;
    if (kept) std::memcpy(r->faceParams, ids, kept * sizeof ids[0]);
    r->faceOn = on ? 1 : 0;
    r->faceCount = uint8_t(kept);
    return true;
}

}  // namespace kv

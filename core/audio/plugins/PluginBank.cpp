#include "core/audio/plugins/PluginBank.h"

namespace kv {

void PluginBank::init(PluginBank* bank, Allocator* allocator) {
    bank->allocator = allocatorOrDefault(allocator);
    bank->items.init(bank->allocator);
    bank->nextId = 1;
}

void PluginBank::freeInstance(PluginBank* bank, PluginInstance* record) {
    Allocator* a = allocatorOrDefault(bank->allocator);
    if (record->state) a->free(a->user, record->state, record->stateLen);
    if (record->controllerState) a->free(a->user, record->controllerState, record->controllerLen);
    a->free(a->user, record, sizeof *record);
}

void PluginBank::free(PluginBank* bank) {
    for (PluginInstance* r : bank->items) freeInstance(bank, r);
    bank->items.free();
}

}  // namespace kv

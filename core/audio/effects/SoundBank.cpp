#include "core/audio/effects/SoundBank.h"

namespace kv {

void initSoundBank(ImpulseBank* bank, Allocator* allocator) {
    bank->allocator = allocatorOrDefault(allocator);
    bank->records.init(bank->allocator);
    bank->nextId = 1;
    bank->cacheSeen = 0;
}

void initSoundBank(CaptureBank* bank, Allocator* allocator) {
    bank->allocator = allocatorOrDefault(allocator);
    bank->records.init(bank->allocator);
    bank->nextId = 1;
    bank->revision = 0;
}

void clearImpulseBank(ImpulseBank* bank) {
    Allocator* a = allocatorOrDefault(bank->allocator);
    for (ImpulseRecord* r : bank->records) {
        if (r->samples) a->free(a->user, r->samples, uint64_t(r->frames) * sizeof(float));
        a->free(a->user, r, sizeof *r);
    }
    bank->records.free();
}

void clearCaptureBank(CaptureBank* bank) {
    Allocator* a = allocatorOrDefault(bank->allocator);
    for (CaptureRecord* r : bank->records) {
        if (r->data) a->free(a->user, r->data, r->size);
        a->free(a->user, r, sizeof *r);
    }
    bank->records.free();
    ++bank->revision;
}

}  // namespace kv

#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

// One impulse response of a song.
struct ImpulseRecord {
    uint32_t id;
    char name[64];
    float* samples;  // mono at `rate`, owned; null while not on this machine
    uint32_t frames;
    double rate;
    uint8_t origin;
    uint8_t licence;
    uint8_t standIn;  // stand-in cabinet while the samples are missing, 0 none
    uint8_t mayShare;
    char author[64];
    char hash[33];  // content identity
};

// A song's impulse responses, with the layout of the Document's record pools.
struct ImpulseBank {
    Allocator* allocator;
    Array<ImpulseRecord*> records;
    uint32_t nextId;
    uint32_t cacheSeen;
};

// One amp capture of a song.
struct CaptureRecord {
    uint32_t id;
    uint8_t licence;
    uint8_t standIn;
    uint8_t described;
    uint8_t origin;
    char name[64];
    char author[64];
    char source[96];
    char hash[33];
    uint8_t* data;  // the file's bytes, only when shareable
    uint64_t size;
};

struct CaptureBank {
    Allocator* allocator;
    Array<CaptureRecord*> records;
    uint32_t nextId;
    uint32_t revision;  // raised by every change of the bank
};

// Empty banks over the allocator (the default one when null), ids from 1.
void initSoundBank(ImpulseBank* bank, Allocator* allocator);
void initSoundBank(CaptureBank* bank, Allocator* allocator);

// Free every record with its samples or bytes, then the pointer array; the id
// counter stays. Clearing the capture bank raises its revision.
void clearImpulseBank(ImpulseBank* bank);
void clearCaptureBank(CaptureBank* bank);

}  // namespace kv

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

// Error codes of addImpulseResponse.
constexpr int kImpulseNoSamples = 1;
constexpr int kImpulseBadFormat = 2;  // rate outside 8000..384000 Hz or channels outside 1..8
constexpr int kImpulseSilent = 3;
constexpr int kImpulseDamaged = 4;    // a sample that is not finite
constexpr int kImpulseIdUsed = 5;
constexpr int kImpulseNoMemory = 6;

// Keeps an impulse response as mono samples (channels averaged, at most two
// seconds, the silent tail cut) and answers its id, or 0 with *error set
// (error may be null). Id 0 takes the bank's next id. The hash is used when it
// has 32 characters, else made from the samples and the rate.
uint32_t addImpulseResponse(ImpulseBank* bank, const char* name, const float* samples, uint32_t frames,
                            uint32_t channels, double rate, uint32_t id, int* error, uint8_t origin, uint8_t licence,
                            const char* hash);
// Registers an impulse response known only by its content id (it never
// travels inside a song); answers its id or 0. Its samples stay missing
// until something supplies them.
uint32_t addImpulseFromCache(ImpulseBank* bank, const char* name, const char* hash, uint32_t frames, double rate,
                             uint8_t origin, uint8_t licence, uint32_t id);
// The first record with that hash, 0 when none.
uint32_t findImpulseByHash(const ImpulseBank* bank, const char* hash);
// The first record holding byte-identical mono samples of that length at
// exactly that rate, 0 when none.
uint32_t findImpulseBySamples(const ImpulseBank* bank, const float* samples, uint32_t frames, double rate);
// The record these samples already are (by the chosen file's identity when
// fileId has 32 characters, else by the identity of the prepared samples),
// given the samples when it lacked them; 0 when none is.
uint32_t findOrFillImpulse(ImpulseBank* bank, const float* samples, uint32_t frames, uint32_t channels, double rate,
                           const char* fileId);
// Gives records without samples those that reached the impulse cache since
// the last call; true when any record was filled. One comparison when nothing
// arrived.
bool refreshImpulsesFromCache(ImpulseBank* bank);
// The translated name of stand-in cabinet 1..4, null for any other number.
const char* standInCabinetName(uint32_t standIn);
// What the sound view adds to a record's name: empty while it has samples,
// else that it is not on this device (with its stand-in cabinet). One buffer,
// overwritten by the next call.
const char* impulseNote(const ImpulseRecord* record);

// Decodes a WAV or FLAC file held in memory and keeps it as addImpulseResponse
// does; a file that cannot be decoded, or that would decode to more than
// kImpulseFileSamplesMax values, gives kImpulseNoSamples.
constexpr uint64_t kImpulseFileSamplesMax = uint64_t(16) << 20;
uint32_t addImpulseFile(ImpulseBank* bank, const char* name, const uint8_t* bytes, uint64_t length, uint32_t id,
                        int* error, uint8_t origin, uint8_t licence);

// Error codes of addCaptureFile.
constexpr int kCaptureNoBytes = 1;
constexpr int kCaptureTooLarge = 2;  // above 32 MiB
constexpr int kCaptureIdUsed = 3;
constexpr int kCaptureNoMemory = 4;
constexpr uint64_t kMaxCaptureBytes = 32ull << 20;

// Keeps a capture file and answers the id of the record for its content (an
// existing one, whose licence may improve, or a new one), or 0 with *error
// set. The bytes are held only under a shareable licence.
uint32_t addCaptureFile(CaptureBank* bank, const char* name, const void* bytes, uint64_t length, uint8_t licence,
                        uint32_t id, int* error, uint8_t origin);
// Registers a capture by its content id without bytes; answers the id of the
// record for that content, or 0.
uint32_t addCaptureRef(CaptureBank* bank, const char* name, const char* hash, uint64_t size, uint8_t licence,
                       uint32_t id, uint8_t origin);
uint32_t findCaptureByHash(const CaptureBank* bank, const char* hash);
// Stores a licence (own only for library records); a record whose licence is
// no longer shareable lets go of its bytes, and one that may now carry them
// takes the given bytes when they match its size and hash.
bool setCaptureLicence(CaptureBank* bank, uint32_t id, uint8_t licence, const void* bytes, uint64_t length);

namespace MediaSources {
ImpulseRecord* byId(ImpulseBank* bank, uint32_t id);
const ImpulseRecord* byId(const ImpulseBank* bank, uint32_t id);
CaptureRecord* byId(CaptureBank* bank, uint32_t id);
const CaptureRecord* byId(const CaptureBank* bank, uint32_t id);
}  // namespace MediaSources

}  // namespace kv

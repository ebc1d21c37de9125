#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/audio/effects/ImpulseCache.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/io/decode/DecodeAudio.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/Placeholders.h"
#include "core/l10n/TextCut.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;
constexpr uint32_t kMaxChannels = 8;
constexpr uint64_t kSampleAlignment = 16;

float* allocSamples(Allocator* a, uint32_t frames) {
    return static_cast<float*>(a->alloc(a->user, uint64_t(frames) * sizeof(float), kSampleAlignment));
}

// Mono samples of at most two seconds with the silent tail cut; 0 or an error.
int prepareSamples(Allocator* a, const float* samples, uint32_t frames, uint32_t channels, double rate, float** out,
                   uint32_t* outFrames) {
    if (!samples || frames == 0) return kImpulseNoSamples;
    if (!(rate >= kMinRate && rate <= kMaxRate) || channels < 1 || channels > kMaxChannels) return kImpulseBadFormat;
    uint32_t limit = uint32_t(rate * 2.0);
    uint32_t kept = frames < limit ? frames : limit;

    float* mono = allocSamples(a, kept);
    if (!mono) return kImpulseNoMemory;
    float peak = 0.0f;
    for (uint32_t i = 0; i < kept; ++i) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < channels; ++c) sum += samples[uint64_t(i) * channels + c];
        float v = sum / float(channels);
        if (!std::isfinite(v)) {
            a->free(a->user, mono, uint64_t(kept) * sizeof(float));
            return kImpulseDamaged;
        }
        mono[i] = v;
        if (std::fabs(v) > peak) peak = std::fabs(v);
    }
    if (peak == 0.0f) {
        a->free(a->user, mono, uint64_t(kept) * sizeof(float));
        return kImpulseSilent;
    }
    // Cut where the response has fallen 60 dB below its peak for good.
    float threshold = peak * 0.001f;
    uint32_t length = kept;
    while (length > 0 && std::fabs(mono[length - 1]) <= threshold) --length;
    if (length < kept) {
        float* cut = allocSamples(a, length);
        if (!cut) {
            a->free(a->user, mono, uint64_t(kept) * sizeof(float));
            return kImpulseNoMemory;
        }
        std::memcpy(cut, mono, uint64_t(length) * sizeof(float));
        a->free(a->user, mono, uint64_t(kept) * sizeof(float));
        mono = cut;
    }
    *out = mono;
    *outFrames = length;
    return 0;
}

// The identity of samples at a rate: the same samples at another rate are
// another impulse response.
void samplesHash(const float* samples, uint32_t frames, double rate, char out[33]) {
    char id[33];
    contentId(samples, uint64_t(frames) * sizeof(float), id);
    char text[96];
    int n = std::snprintf(text, sizeof text, "%s@%.3f", id, rate);
    contentId(text, n > 0 ? uint32_t(n) : 0, out);
}

ImpulseRecord* newRecord(ImpulseBank* bank, const char* name, uint32_t id, uint8_t origin, uint8_t licence) {
    Allocator* a = allocatorOrDefault(bank->allocator);
    ImpulseRecord* r = static_cast<ImpulseRecord*>(a->alloc(a->user, sizeof(ImpulseRecord), alignof(ImpulseRecord)));
    if (!r) return nullptr;
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->id = id ? id : bank->nextId;
    if (r->id >= bank->nextId) bank->nextId = r->id + 1;
    setRowText(r->name, (name && *name) ? name : "Impulse Response");
    r->origin = origin < 3 ? origin : kOriginUser;
    r->licence = admitLicence(r->origin == kOriginLibrary, licence);
    return r;
}

uint8_t standInFor(uint32_t frames, double rate) {
    // A short response is almost always a cabinet.
    return (rate > 0.0 && double(frames) / rate < 0.25) ? 1 : 0;
}

bool idUsed(const ImpulseBank* bank, uint32_t id) { return id && MediaSources::byId(bank, id); }

// Gives a record without samples a copy of the cache's samples for its
// identity; false when the cache has none or memory runs out.
bool takeFromCache(Allocator* a, ImpulseRecord* r) {
    uint32_t frames = 0;
    double rate = 0.0;
    const float* cached = readImpulseCache(r->hash, &frames, &rate);
    if (!cached) return false;
    float* s = allocSamples(a, frames);
    if (!s) return false;
    std::memcpy(s, cached, uint64_t(frames) * sizeof(float));
    r->samples = s;
    r->frames = frames;
    r->rate = rate;
    return true;
}

}  // namespace

namespace MediaSources {

ImpulseRecord* byId(ImpulseBank* bank, uint32_t id) {
    for (ImpulseRecord* r : bank->records)
        if (r->id == id) return r;
    return nullptr;
}

const ImpulseRecord* byId(const ImpulseBank* bank, uint32_t id) {
    for (const ImpulseRecord* r : bank->records)
        if (r->id == id) return r;
    return nullptr;
}

}  // namespace MediaSources

uint32_t findImpulseByHash(const ImpulseBank* bank, const char* hash) {
    if (!hash) return 0;
    for (const ImpulseRecord* r : bank->records)
        if (std::strcmp(r->hash, hash) == 0) return r->id;
    return 0;
}

uint32_t addImpulseResponse(ImpulseBank* bank, const char* name, const float* samples, uint32_t frames,
                            uint32_t channels, double rate, uint32_t id, int* error, uint8_t origin, uint8_t licence,
                            const char* hash) {
    int ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    if (samples && frames && idUsed(bank, id)) {
        *error = kImpulseIdUsed;
        return 0;
    }
    if (id == UINT32_MAX || (id == 0 && bank->nextId == UINT32_MAX)) {
        *error = kImpulseIdUsed;
        return 0;
    }
    Allocator* a = allocatorOrDefault(bank->allocator);
    float* mono = nullptr;
    uint32_t length = 0;
    if (int e = prepareSamples(a, samples, frames, channels, rate, &mono, &length)) {
        *error = e;
        return 0;
    }
    ImpulseRecord* r = newRecord(bank, name, id, origin, licence);
    if (!r) {
        a->free(a->user, mono, uint64_t(length) * sizeof(float));
        *error = kImpulseNoMemory;
        return 0;
    }
    r->mayShare = mayShareImpulse(r->origin, r->licence) ? 1 : 0;
    r->samples = mono;
    r->frames = length;
    r->rate = rate;
    r->standIn = standInFor(length, rate);
    if (isContentIdText(hash))
        std::memcpy(r->hash, hash, 33);
    else
        samplesHash(mono, length, rate, r->hash);
    bank->records.push(r);
    return r->id;
}

uint32_t addImpulseFromCache(ImpulseBank* bank, const char* name, const char* hash, uint32_t frames, double rate,
                             uint8_t origin, uint8_t licence, uint32_t id) {
    if (!isContentIdText(hash) || idUsed(bank, id)) return 0;
    if (id == UINT32_MAX || (id == 0 && bank->nextId == UINT32_MAX)) return 0;
    ImpulseRecord* r = newRecord(bank, name, id, origin, licence);
    if (!r) return 0;
    std::memcpy(r->hash, hash, 33);
    r->frames = frames;
    r->rate = rate;
    r->standIn = standInFor(frames, rate);
    r->mayShare = 0;  // known by reference only: never carried inside a song
    takeFromCache(allocatorOrDefault(bank->allocator), r);
    bank->records.push(r);
    return r->id;
}

uint32_t findImpulseBySamples(const ImpulseBank* bank, const float* samples, uint32_t frames, double rate) {
    if (!samples) return 0;
    for (const ImpulseRecord* r : bank->records)
        if (r->samples && r->frames == frames && r->rate == rate &&
            std::memcmp(r->samples, samples, uint64_t(frames) * sizeof(float)) == 0)
            return r->id;
    return 0;
}

uint32_t findOrFillImpulse(ImpulseBank* bank, const float* samples, uint32_t frames, uint32_t channels, double rate,
                           const char* fileId) {
    ImpulseRecord* target = nullptr;
    if (isContentIdText(fileId)) {
        const uint32_t id = findImpulseByHash(bank, fileId);
        if (!id) return 0;
        target = MediaSources::byId(bank, id);
        if (target->samples) return target->id;
    }
    Allocator* a = allocatorOrDefault(bank->allocator);
    float* mono = nullptr;
    uint32_t length = 0;
    if (prepareSamples(a, samples, frames, channels, rate, &mono, &length) != 0) return 0;
    if (!target) {
        char hash[33];
        samplesHash(mono, length, rate, hash);
        const uint32_t id = findImpulseByHash(bank, hash);
        if (!id) {
            a->free(a->user, mono, uint64_t(length) * sizeof(float));
            return 0;
        }
        target = MediaSources::byId(bank, id);
    }
    if (target->samples) {
        a->free(a->user, mono, uint64_t(length) * sizeof(float));
    } else {
        target->samples = mono;
        target->frames = length;
        target->rate = rate;
    }
    return target->id;
}

bool refreshImpulsesFromCache(ImpulseBank* bank) {
    const uint32_t generation = impulseCacheGeneration();
    if (generation == bank->cacheSeen) return false;
    bank->cacheSeen = generation;
    Allocator* a = allocatorOrDefault(bank->allocator);
    bool filled = false;
    for (ImpulseRecord* r : bank->records)
        if (!r->samples && takeFromCache(a, r)) filled = true;
    return filled;
}

const char* standInCabinetName(uint32_t standIn) {
    switch (standIn) {
        case 1: return tr<"Miked 4x12 Modern">();
        case 2: return tr<"Miked 4x12 Greenback">();
        case 3: return tr<"Miked 2x12 Blue">();
        case 4: return tr<"Miked 1x12 Open Back">();
        default: return nullptr;
    }
}

const char* impulseNote(const ImpulseRecord* record) {
    static char note[160];
    note[0] = 0;
    if (!record || record->samples) return note;
    if (const char* cabinet = standInCabinetName(record->standIn)) {
        const FormatArg arg = argText("cabinet", cabinet);
        formatCut(note, sizeof note, tr<" · not on this device ({cabinet} in its place)">(), &arg, 1);
    } else {
        formatCut(note, sizeof note, tr<" · not on this device">(), nullptr, 0);
    }
    return note;
}

uint32_t addImpulseFile(ImpulseBank* bank, const char* name, const uint8_t* bytes, uint64_t length, uint32_t id,
                        int* error, uint8_t origin, uint8_t licence) {
    int ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    if (idUsed(bank, id)) {
        *error = kImpulseIdUsed;
        return 0;
    }
    DecodedAudio decoded;
    decoded.init(bank->allocator);
    if (!bytes || !decodeAudioWithin(bytes, length, &decoded, kImpulseFileSamplesMax) || decoded.frames == 0) {
        decoded.free();
        *error = kImpulseNoSamples;
        return 0;
    }
    const uint32_t answer = addImpulseResponse(bank, name, decoded.samples.data, decoded.frames, decoded.channels,
                                               double(decoded.sampleRate), id, error, origin, licence, nullptr);
    decoded.free();
    return answer;
}

}  // namespace kv

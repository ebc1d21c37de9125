#include "core/audio/effects/ImpulseCache.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "core/audio/effects/SoundLicences.h"
#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/base/File.h"

namespace kv {

namespace {

constexpr uint32_t kFolderBytes = 1024;
constexpr uint32_t kPathBytes = 1200;
constexpr uint32_t kVersion = 1;
constexpr uint64_t kSampleAlignment = 16;
const uint8_t kMagic[4] = {'K', 'V', 'I', 'R'};

struct CachedImpulse {
    char hash[33];
    float* samples;  // null until known
    uint32_t frames;
    uint32_t tried;  // folder generation at which the file was last looked for
    double rate;
};

struct ImpulseCache {
    Array<CachedImpulse*> entries;
    char folder[kFolderBytes];
    uint32_t folderGeneration;
    uint32_t contentGeneration;
};

// Made on first use and kept for the whole run.
ImpulseCache& cache() {
    static ImpulseCache* c = [] {
        Allocator* a = defaultAllocator();
        auto* made = static_cast<ImpulseCache*>(a->alloc(a->user, sizeof(ImpulseCache), alignof(ImpulseCache)));
        std::memset(static_cast<void*>(made), 0, sizeof *made);
        made->entries.init(a);
        made->folderGeneration = 1;
        made->contentGeneration = 1;
        return made;
    }();
    return *c;
}

uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t loadU64(const uint8_t* p) { return uint64_t(loadU32(p)) | uint64_t(loadU32(p + 4)) << 32; }

void storeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void storeU64(uint8_t* p, uint64_t v) {
    storeU32(p, uint32_t(v));
    storeU32(p + 4, uint32_t(v >> 32));
}

// Little-endian f32 values to and from floats.
void samplesFromFile(const uint8_t* bytes, uint32_t frames, float* out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, bytes, uint64_t(frames) * sizeof(float));
    } else {
        for (uint32_t i = 0; i < frames; ++i) out[i] = std::bit_cast<float>(loadU32(bytes + 4 * uint64_t(i)));
    }
}

bool writeSamples(FILE* f, const float* samples, uint32_t frames) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::fwrite(samples, sizeof(float), frames, f) == frames;
    } else {
        for (uint32_t i = 0; i < frames; ++i) {
            uint8_t b[4];
            storeU32(b, std::bit_cast<uint32_t>(samples[i]));
            if (std::fwrite(b, 1, 4, f) != 4) return false;
        }
        return true;
    }
}

CachedImpulse* findEntry(const char* hash) {
    for (CachedImpulse* e : cache().entries)
        if (std::memcmp(e->hash, hash, 33) == 0) return e;
    return nullptr;
}

CachedImpulse* addEntry(const char* hash) {
    Allocator* a = defaultAllocator();
    auto* e = static_cast<CachedImpulse*>(a->alloc(a->user, sizeof(CachedImpulse), alignof(CachedImpulse)));
    if (!e) return nullptr;
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    std::memcpy(e->hash, hash, 33);
    cache().entries.push(e);
    return e;
}

float* copySamples(const float* samples, uint32_t frames) {
    Allocator* a = defaultAllocator();
    auto* s = static_cast<float*>(a->alloc(a->user, uint64_t(frames) * sizeof(float), kSampleAlignment));
    if (s) std::memcpy(s, samples, uint64_t(frames) * sizeof(float));
    return s;
}

bool filePath(const char* hash, char out[kPathBytes]) {
    const int n = std::snprintf(out, kPathBytes, "%s/%s.f32", cache().folder, hash);
    return n > 0 && uint32_t(n) < kPathBytes;
}

// Gives the entry the samples of its file when the file is whole and valid.
void loadFile(CachedImpulse* e) {
    char path[kPathBytes];
    if (!filePath(e->hash, path)) return;
    // Only a file of a size a valid one can have is read, so a huge stray
    // file costs no memory.
    uint64_t onDisk = 0;
    if (!fileInfo(path, &onDisk, nullptr) || onDisk < kImpulseFileHeaderBytes + 4 ||
        onDisk > kImpulseFileHeaderBytes + 4 * uint64_t(kImpulseFileMaxFrames))
        return;
    Allocator* a = defaultAllocator();
    uint64_t size = 0;
    auto* bytes = static_cast<uint8_t*>(readWholeFile(path, a, &size));
    if (!bytes) return;
    uint32_t frames = 0;
    double rate = 0.0;
    if (parseImpulseCacheFile(bytes, size, &frames, &rate) && !e->samples) {
        auto* s = static_cast<float*>(a->alloc(a->user, uint64_t(frames) * sizeof(float), kSampleAlignment));
        if (s) {
            samplesFromFile(bytes + kImpulseFileHeaderBytes, frames, s);
            e->samples = s;
            e->frames = frames;
            e->rate = rate;
            ++cache().contentGeneration;
        }
    }
    a->free(a->user, bytes, size);
}

}  // namespace

bool parseImpulseCacheFile(const void* data, uint64_t size, uint32_t* frames, double* rate) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < kImpulseFileHeaderBytes) return false;
    if (std::memcmp(bytes, kMagic, 4) != 0 || loadU32(bytes + 4) != kVersion) return false;
    const double r = std::bit_cast<double>(loadU64(bytes + 8));
    const uint32_t n = loadU32(bytes + 16);
    if (!(r >= kImpulseFileMinRate && r <= kImpulseFileMaxRate)) return false;
    if (n < 1 || n > kImpulseFileMaxFrames) return false;
    if (size != kImpulseFileHeaderBytes + 4 * uint64_t(n)) return false;
    *frames = n;
    *rate = r;
    return true;
}

void impulseCacheFileHeader(uint32_t frames, double rate, uint8_t out[kImpulseFileHeaderBytes]) {
    std::memcpy(out, kMagic, 4);
    storeU32(out + 4, kVersion);
    storeU64(out + 8, std::bit_cast<uint64_t>(rate));
    storeU32(out + 16, frames);
    storeU32(out + 20, 0);
}

void setImpulseCacheFolder(const char* path) {
    ImpulseCache& c = cache();
    uint32_t n = 0;
    if (path)
        while (n < kFolderBytes - 1 && path[n]) ++n;
    if (n) std::memcpy(c.folder, path, n);
    c.folder[n] = 0;
    if (n) makeDirectories(c.folder);
    ++c.folderGeneration;
    ++c.contentGeneration;
}

uint32_t impulseCacheGeneration() { return cache().contentGeneration; }

const float* readImpulseCache(const char* hash, uint32_t* frames, double* rate) {
    if (frames) *frames = 0;
    if (rate) *rate = 0.0;
    if (!isContentIdText(hash)) return nullptr;
    ImpulseCache& c = cache();
    CachedImpulse* e = findEntry(hash);
    if (!e) {
        if (!c.folder[0]) return nullptr;
        e = addEntry(hash);
        if (!e) return nullptr;
    }
    // A missing file is looked for once per folder setting, not on every call.
    if (!e->samples && c.folder[0] && e->tried != c.folderGeneration) {
        e->tried = c.folderGeneration;
        loadFile(e);
    }
    if (!e->samples) return nullptr;
    if (frames) *frames = e->frames;
    if (rate) *rate = e->rate;
    return e->samples;
}

bool writeImpulseCache(const char* hash, const float* samples, uint32_t frames, double rate) {
    if (!isContentIdText(hash) || !samples || frames == 0) return false;
    ImpulseCache& c = cache();
    CachedImpulse* e = findEntry(hash);
    if (!e) e = addEntry(hash);
    if (!e) return false;
    if (!e->samples) {
        float* s = copySamples(samples, frames);
        if (!s) return false;
        e->samples = s;
        e->frames = frames;
        e->rate = rate;
        ++c.contentGeneration;
    }
    if (!c.folder[0]) return true;

    // A file named by its content is never rewritten.
    char path[kPathBytes], part[kPathBytes + 5];
    if (!filePath(hash, path)) return true;
    if (isFile(path)) return true;
    std::snprintf(part, sizeof part, "%s.part", path);
    FILE* f = openFile(part, "wb");
    if (!f) return true;
    uint8_t header[kImpulseFileHeaderBytes];
    impulseCacheFileHeader(e->frames, e->rate, header);
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    ok = ok && writeSamples(f, e->samples, e->frames);
    ok = ok && syncFile(f);
    ok = std::fclose(f) == 0 && ok;
    if (!ok || !replaceFile(part, path)) removeFile(part);
    return true;
}

}  // namespace kv

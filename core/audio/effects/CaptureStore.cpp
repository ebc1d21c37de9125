#include "core/audio/effects/CaptureStore.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "core/app/Preferences.h"
#include "core/audio/effects/CaptureSwitch.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/base/File.h"

namespace kv {

namespace {

constexpr uint32_t kFolderBytes = 1024;
constexpr uint32_t kPathBytes = 1200;
constexpr uint64_t kBytesAlignment = 16;

struct CaptureStore {
    Array<LoadedCapture*> entries;
    char folder[kFolderBytes];
    uint32_t folderGeneration;
};

// Made on first use and kept for the whole run.
CaptureStore& store() {
    static CaptureStore* s = [] {
        Allocator* a = defaultAllocator();
        auto* made = static_cast<CaptureStore*>(a->alloc(a->user, sizeof(CaptureStore), alignof(CaptureStore)));
        std::memset(static_cast<void*>(made), 0, sizeof *made);
        made->entries.init(a);
        made->folderGeneration = 1;
        return made;
    }();
    return *s;
}

// The background job: reads the entry's model. Writes only model, error,
// info and, last, state.
bool readModel(Job* job) {
    auto* e = static_cast<LoadedCapture*>(job->user);
    NamModelError error = kNamOk;
    e->model = readNamModel(nullptr, e->data, e->size, &e->info, &error);
    e->error = int32_t(error);
    e->state.store(e->model ? kCaptureLoadReady : kCaptureLoadFailed, std::memory_order_release);
    return e->model != nullptr;
}

LoadedCapture* findEntry(const char* hash) {
    for (LoadedCapture* e : store().entries)
        if (std::strcmp(e->hash, hash) == 0) return e;
    return nullptr;
}

LoadedCapture* findOrAddEntry(const char* hash) {
    if (!isContentIdText(hash)) return nullptr;
    if (LoadedCapture* e = findEntry(hash)) return e;
    Allocator* a = defaultAllocator();
    void* block = a->alloc(a->user, sizeof(LoadedCapture), alignof(LoadedCapture));
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(LoadedCapture));
    auto* e = new (block) LoadedCapture{};
    std::memcpy(e->hash, hash, 33);
    e->job.user = e;
    store().entries.push(e);
    return e;
}

// Gives the entry a copy of the bytes when it has none; false when memory ran out.
bool holdBytes(LoadedCapture* e, const void* bytes, uint64_t length) {
    if (e->data) return true;
    void* copy = allocCopy(defaultAllocator(), bytes, length, kBytesAlignment);
    if (!copy) return false;
    e->data = static_cast<uint8_t*>(copy);
    e->size = length;
    e->state.store(kCaptureLoadReading, std::memory_order_release);
    return true;
}

bool filePath(const char* hash, char out[kPathBytes]) {
    const int n = std::snprintf(out, kPathBytes, "%s/%s.nam", store().folder, hash);
    return n > 0 && uint32_t(n) < kPathBytes;
}

// Looks for the entry's file once per folder setting; a file whose content
// does not hash to its name is ignored.
void searchFolder(LoadedCapture* e) {
    CaptureStore& s = store();
    if (e->data || !s.folder[0] || e->tried == s.folderGeneration) return;
    e->tried = s.folderGeneration;
    char path[kPathBytes];
    uint64_t onDisk = 0;
    // A stray file larger than any capture is not read at all.
    if (!filePath(e->hash, path) || !fileInfo(path, &onDisk, nullptr) || onDisk == 0 || onDisk > kMaxCaptureBytes)
        return;
    Allocator* a = defaultAllocator();
    uint64_t size = 0;
    void* bytes = readWholeFile(path, a, &size);
    if (!bytes) return;
    char hash[33];
    contentId(bytes, size, hash);
    if (std::strcmp(hash, e->hash) == 0) holdBytes(e, bytes, size);
    a->free(a->user, bytes, size);
}

void startLoad(LoadedCapture* e) {
    if (e->started || e->state.load(std::memory_order_acquire) != kCaptureLoadReading) return;
    e->job.run = readModel;
    e->job.complete = nullptr;
    e->job.state.store(kJobQueued, std::memory_order_release);
    e->started = 1;
    if (hasBackgroundRunner() && jobPost(&e->job)) return;
    jobRunNow(&e->job);
}

// Finds the record's entry and moves its load on as far as it can go here.
LoadedCapture* entryOf(const CaptureRecord* record) {
    if (!record) return nullptr;
    LoadedCapture* e = findOrAddEntry(record->hash);
    if (!e) return nullptr;
    if (!e->data && record->data && record->size) holdBytes(e, record->data, record->size);
    searchFolder(e);
    startLoad(e);
    if (e->started && !e->released) {
        const uint32_t job = e->job.state.load(std::memory_order_acquire);
        if (job != kJobQueued && job != kJobRunning && job != kJobCancelRequested) {
            jobWithdraw(&e->job);
            e->released = 1;
        }
    }
    return e;
}

}  // namespace

void setCapturesFolder(const char* path) {
    CaptureStore& s = store();
    const uint64_t length = path ? std::strlen(path) : 0;
    const uint64_t n = length < kFolderBytes - 1 ? length : kFolderBytes - 1;
    if (n) std::memcpy(s.folder, path, n);
    s.folder[n] = 0;
    if (n) makeDirectories(s.folder);
    ++s.folderGeneration;
}

bool putCaptureFile(const char* hash, const void* bytes, uint64_t length) {
    if (!hash || !bytes || length == 0) return false;
    LoadedCapture* e = findOrAddEntry(hash);
    if (!e) return false;
    holdBytes(e, bytes, length);
    char path[kPathBytes];
    // Written through "<path>.part" and moved into place, so a failure leaves
    // neither a part file nor a half file.
    if (store().folder[0] && filePath(hash, path) && !isFile(path)) writeFileAtomically(path, bytes, length);
    startLoad(e);
    return e->data != nullptr;
}

uint32_t captureLoadState(const CaptureRecord* record) {
    const LoadedCapture* e = entryOf(record);
    return e ? e->state.load(std::memory_order_acquire) : kCaptureLoadNone;
}

const NamModel* captureModel(const CaptureRecord* record) {
    const LoadedCapture* e = entryOf(record);
    return e && e->state.load(std::memory_order_acquire) == kCaptureLoadReady ? e->model : nullptr;
}

const NamModelInfo* captureModelInfo(const CaptureRecord* record) {
    const LoadedCapture* e = entryOf(record);
    return e && e->state.load(std::memory_order_acquire) == kCaptureLoadReady ? &e->info : nullptr;
}

const LoadedCapture* findLoadedCapture(const char* hash) { return isContentIdText(hash) ? findEntry(hash) : nullptr; }

void finishCaptureLoads() {
    for (LoadedCapture* e : store().entries) {
        if (!e->started || jobRunNow(&e->job)) continue;
        while (e->state.load(std::memory_order_acquire) == kCaptureLoadReading) std::this_thread::yield();
    }
}

bool canPlayCapture(const CaptureRecord* record) {
    if (!capturesOn() || !record) return false;
    return record->origin == kOriginLibrary || preferences()->usePlugins;
}

}  // namespace kv

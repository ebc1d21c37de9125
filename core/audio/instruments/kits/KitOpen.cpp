#include <cstring>

#include "core/audio/instruments/kits/KitLoad.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"

namespace kv {

SampleKit* openKit(const char* archivePath, const char* filePath, uint32_t flags, uint64_t memoryLimit,
                   char* message, uint32_t messageSize, KitOpenResult* result) {
    if (result) std::memset(result, 0, sizeof *result);
    if (message && messageSize) message[0] = 0;
    KitSource source{};
    KitZipRoot* zip = nullptr;
    KitFolderRoot folder;
    char name[1100] = "";
    if (archivePath && *archivePath) {
        Allocator* a = defaultAllocator();
        zip = static_cast<KitZipRoot*>(a->alloc(a->user, sizeof(KitZipRoot), alignof(KitZipRoot)));
        if (!zip || !openKitZip(zip, archivePath, nullptr)) {
            if (zip) a->free(a->user, zip, sizeof(KitZipRoot));
            if (message) copyText(message, messageSize, "The kit’s archive couldn’t be opened.");
            return nullptr;
        }
        kitZipSource(zip, &source);
        copyText(name, sizeof name, filePath);
    } else {
        const char* path = filePath ? filePath : "";
        const char* cut = nullptr;
        for (const char* p = path; *p; ++p)
            if (*p == '/' || *p == '\\') cut = p;
        char dir[1024] = ".";
        if (cut) {
            const size_t n = std::min<size_t>(size_t(cut - path), sizeof dir - 1);
            std::memcpy(dir, path, n);
            dir[n] = 0;
        }
        setKitFolder(&folder, dir);
        kitFolderSource(&folder, &source);
        copyText(name, sizeof name, cut ? cut + 1 : path);
    }
    SampleKit* kit = SampleKit::create();
    kit->melodic = flags & 1;
    if (flags & 2) kit->streamHead = 0.75f, kit->streamer = SampleStreamer::instance();
    KitLoadInfo info;
    const uint8_t code = loadKit(source, name, kit, memoryLimit, &info);
    if (zip) {
        closeKitZip(zip);
        defaultAllocator()->free(defaultAllocator()->user, zip, sizeof(KitZipRoot));
    }
    if (code != kKitLoaded) {
        if (message) copyText(message, messageSize, info.message[0] ? info.message : "The kit couldn’t be read.");
        SampleKit::release(kit);
        return nullptr;
    }
    if (result) {
        result->kit = kit;
        copyText(result->credit, sizeof result->credit, info.credit);
        copyText(result->licence, sizeof result->licence, info.licence);
    }
    return kit;
}

}  // namespace kv

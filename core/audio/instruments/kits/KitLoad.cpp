#include "core/audio/instruments/kits/KitLoad.h"

#include <cstdio>
#include <cstring>

#include "core/base/Hash.h"

namespace kv {

namespace {

constexpr uint64_t kCacheSeed = 0x14650fb0739d0383ull;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

void cacheInit(KitLoad* load, uint32_t slots) {
    load->cache.clear();
    KitCacheSlot* s = load->cache.pushZeroed(slots);
    (void)s;
}

KitCacheSlot* cacheFind(KitLoad* load, uint64_t key) {
    const uint32_t mask = load->cache.count - 1;
    for (uint32_t i = uint32_t(key) & mask;; i = (i + 1) & mask) {
        KitCacheSlot& s = load->cache.data[i];
        if (s.key == key || s.key == 0) return &s;
    }
}

void cacheStore(KitLoad* load, uint64_t key, int32_t first, uint32_t count) {
    if (load->cache.count < load->cacheUsed * 2 + 2) {
        Array<KitCacheSlot> old = load->cache;
        load->cache.init(load->allocator);
        cacheInit(load, old.count * 2);
        for (const KitCacheSlot& s : old)
            if (s.key) *cacheFind(load, s.key) = s;
        old.free();
    }
    KitCacheSlot* s = cacheFind(load, key);
    if (s->key == 0) ++load->cacheUsed;
    *s = KitCacheSlot{key, first, count};
}

void messageOverMemory(KitLoad* load) {
    char text[192];
    std::snprintf(text, sizeof text, "The kit needs more memory than it may use here (%llu MB).",
                  static_cast<unsigned long long>(load->memoryLimit >> 20));
    copyText(load->info->message, sizeof load->info->message, text);
}

bool readText(KitLoad* load, const char* path) {
    load->bytes.clear();
    if (!load->source.read(load->source.user, path, &load->bytes)) return false;
    load->bytes.push(0);
    load->bytes.count--;
    return true;
}

}  // namespace

void copyText(char* out, uint32_t size, const char* text) {
    if (!size) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

void setKitMessage(KitLoadInfo* info, const char* text, const char* what) {
    if (info->message[0]) return;
    char out[sizeof info->message];
    size_t o = 0;
    for (const char* p = text; *p && o + 1 < sizeof out;) {
        if (std::strncmp(p, "{what}", 6) == 0) {
            for (const char* w = what ? what : ""; *w && o + 1 < sizeof out;) out[o++] = *w++;
            p += 6;
        } else {
            out[o++] = *p++;
        }
    }
    // Never leave half a UTF-8 character at the cut.
    while (o > 0 && (static_cast<unsigned char>(out[o - 1]) & 0xC0) == 0x80 && o + 1 >= sizeof out) --o;
    out[o] = 0;
    std::memcpy(info->message, out, o + 1);
}

bool containsNoCase(const char* text, const char* part) {
    if (!text || !part || !*part) return false;
    for (const char* t = text; *t; ++t) {
        size_t i = 0;
        while (part[i] && t[i] && lower(t[i]) == lower(part[i])) ++i;
        if (!part[i]) return true;
    }
    return false;
}

bool endsWithNoCase(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), k = std::strlen(suffix);
    if (n < k) return false;
    for (size_t i = 0; i < k; ++i)
        if (lower(text[n - k + i]) != lower(suffix[i])) return false;
    return true;
}

int32_t KitLoad::loadSample(KitLoad* load, const char* path, bool keepStereo, uint32_t* countOut, bool mayStream) {
    *countOut = 0;
    SampleKit* kit = load->kit;
    char streamPath[1024];
    uint64_t streamOffset = 0, streamSize = 0;
    const bool streaming = mayStream && kit->streamHead > 0 && kit->streamer && load->source.stat &&
                           load->source.stat(load->source.user, path, streamPath, sizeof streamPath, &streamOffset,
                                             &streamSize);
    const char* prefix = streaming ? (keepStereo ? "S:" : "M:") : (keepStereo ? "s:" : "m:");
    uint64_t key = fnv1a64Continue(kCacheSeed, prefix, 2);
    key = fnv1a64Continue(key, path, std::strlen(path)) | 1;
    KitCacheSlot* hit = cacheFind(load, key);
    if (hit->key == key) {
        *countOut = hit->count;
        return hit->first;
    }
    if (load->overBudget) return -1;
    load->bytes.clear();
    const bool read = load->source.read(load->source.user, path, &load->bytes);
    if (!read || !decodeAudio(load->bytes.data, load->bytes.count, &load->decoded) || load->decoded.frames == 0) {
        load->info->filesFailed++;
        setKitMessage(load->info, "A sample couldn’t be read: {what}", path);
        cacheStore(load, key, -1, 0);
        return -1;
    }
    load->info->samplesRead++;
    DecodedAudio& d = load->decoded;
    int32_t first = -1;
    uint32_t count = 0;
    const uint32_t head = uint32_t(kit->streamHead * float(d.sampleRate));
    KitStream stream{};
    if (streaming) {
        copyText(stream.path, sizeof stream.path, streamPath);
        stream.byteOffset = streamOffset;
        stream.byteLength = streamSize;
        stream.fileChannels = uint8_t(d.channels > 255 ? 255 : d.channels);
    }
    if (keepStereo && d.channels == 2) {
        stream.channel = 255;
        first = int32_t(streaming ? SampleKit::addStreamedSample(kit, d.samples.data, d.frames, 2, float(d.sampleRate),
                                                                 head, stream, 0)
                                  : SampleKit::addSample(kit, d.samples.data, d.frames, 2, float(d.sampleRate)));
        count = 1;
    } else {
        load->channel.clear();
        load->channel.pushZeroed(d.frames);
        for (uint32_t c = 0; c < d.channels; ++c) {
            d.channel(c, load->channel.data);
            stream.channel = uint8_t(c);
            const uint32_t index =
                streaming ? SampleKit::addStreamedSample(kit, load->channel.data, d.frames, 1, float(d.sampleRate),
                                                         head, stream, 0)
                          : SampleKit::addSample(kit, load->channel.data, d.frames, 1, float(d.sampleRate));
            if (c == 0) first = int32_t(index);
            ++count;
        }
    }
    if (load->memoryLimit && SampleKit::memoryBytes(kit) > load->memoryLimit) load->overBudget = true;
    cacheStore(load, key, first, count);
    *countOut = count;
    return first;
}

int32_t KitLoad::addMic(KitLoad* load, const char* channelName, const KitMicEntry* micOverride) {
    const KitMicEntry* entry = micOverride;
    if (!entry) {
        for (uint32_t i = 0; i < load->micCount; ++i) {
            if (load->mics[i].match[0] && containsNoCase(channelName, load->mics[i].match)) {
                entry = &load->mics[i];
                break;
            }
        }
    }
    if (entry && entry->skip) return -1;
    if (load->kit->micCount >= kKitMaxMics) {
        load->info->ignoredMics++;
        setKitMessage(load->info, "The kit has more than 16 microphones; “{what}” and the ones after it aren’t used.",
                      channelName);
        return -1;
    }
    uint8_t group = 255, stem = 255;
    float pan = 0;
    if (!stemOfMicName(channelName, &group, &stem, &pan)) group = stem = 255, pan = 0;
    const char* name = channelName;
    float gain = 1.0f;
    if (entry) {
        if (entry->hasStem) group = entry->group, stem = entry->stem;
        if (entry->hasPan) pan = entry->pan;
        if (entry->hasName) name = entry->name;
        gain = entry->gain;
    }
    return int32_t(SampleKit::addMic(load->kit, name, group, stem, gain, pan));
}

uint8_t loadKit(const KitSource& source, const char* name, SampleKit* kit, uint64_t memoryLimit, KitLoadInfo* info) {
    std::memset(info, 0, sizeof *info);
    Allocator* allocator = allocatorOrDefault(kit->allocator);
    KitLoad* load = static_cast<KitLoad*>(allocator->alloc(allocator->user, sizeof(KitLoad), alignof(KitLoad)));
    KV_CHECK_MSG(load, "grown");
    std::memset(static_cast<void*>(load), 0, sizeof *load);
    load->source = source;
    load->kit = kit;
    load->info = info;
    load->memoryLimit = memoryLimit;
    load->allocator = allocator;
    load->level = 1.0f;
    load->jsonArena.init(allocator, 16 << 10);
    load->cache.init(allocator);
    cacheInit(load, 1024);
    load->decoded.init(allocator);
    load->bytes.init(allocator);
    load->channel.init(allocator);

    copyText(load->what, 1100, name ? name : "");
    normalizeKitPath(load->what);
    uint8_t code = kKitLoaded;
    if (std::strlen(load->what) > 5 && endsWithNoCase(load->what, ".json")) {
        if (!readText(load, load->what)) {
            code = kKitUnreadable;
        } else if (!readKitJson(load, reinterpret_cast<const char*>(load->bytes.data), load->bytes.count)) {
            code = kKitNotAKit;
        } else {
            char path[2100];
            std::snprintf(path, sizeof path, "%s%s", load->jsonFolder, load->file);
            normalizeKitPath(path);
            copyText(load->what, 1100, path);
        }
    }
    if (code == kKitLoaded) {
        const char* path = load->what;
        if (load->format[0]) {
            if (std::strlen(load->format) == 3 && endsWithNoCase(load->format, "sfz"))
                code = readSfzKit(load, path);
            else if (std::strlen(load->format) == 9 && endsWithNoCase(load->format, "drumgizmo"))
                code = readDrumGizmoKit(load, path);
            else
                code = kKitNotAKit;
        } else if (std::strlen(path) >= 4 && endsWithNoCase(path, ".sfz")) {
            code = readSfzKit(load, path);
        } else if (std::strlen(path) >= 4 && endsWithNoCase(path, ".xml")) {
            code = readDrumGizmoKit(load, path);
        } else {
            code = kKitNotAKit;
        }
    }
    if (code == kKitLoaded && !SampleKit::finish(kit)) code = kKitNothingToPlay;
    switch (code) {
        case kKitUnreadable: setKitMessage(info, "The kit’s file couldn’t be read: {what}", load->what); break;
        case kKitNotAKit: setKitMessage(info, "This isn’t a kit Zarn reads: {what}", load->what); break;
        case kKitNothingToPlay:
            setKitMessage(info, "The kit has nothing to play: no sample could be read.", nullptr);
            break;
        case kKitOverMemory: messageOverMemory(load); break;
        default: break;
    }
    info->memoryBytes = SampleKit::memoryBytes(kit);
    load->jsonArena.freeAll();
    load->cache.free();
    load->decoded.free();
    load->bytes.free();
    load->channel.free();
    allocator->free(allocator->user, load, sizeof(KitLoad));
    return code;
}

}  // namespace kv

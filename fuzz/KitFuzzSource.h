#pragma once

// A kit held in the fuzz input: parts split at "\n====\n" stand for the files a
// reader asks for (main file first, then by name), and every .wav or .flac
// name reads one small built-in sample, so readers reach their kit building.

#include <cstdint>
#include <cstring>

#include "core/audio/instruments/kits/KitLoad.h"
#include "core/audio/instruments/sampler/InstrumentPlayer.h"
#include "core/audio/instruments/sampler/KitPlayer.h"

namespace kitfuzz {

struct Parts {
    const uint8_t* data[16];
    uint32_t size[16];
    uint32_t count;
};

inline void split(const uint8_t* data, size_t size, Parts* parts) {
    static const char kSep[] = "\n====\n";
    parts->count = 0;
    size_t start = 0;
    for (size_t i = 0; i + 6 <= size && parts->count < 15; ++i)
        if (std::memcmp(data + i, kSep, 6) == 0) {
            parts->data[parts->count] = data + start;
            parts->size[parts->count++] = uint32_t(i - start);
            start = i + 6;
            i += 5;
        }
    parts->data[parts->count] = data + start;
    parts->size[parts->count++] = uint32_t(size - start);
}

inline const uint8_t* sampleWav(uint32_t* size) {
    static uint8_t wav[44 + 2 * 2 * 64];
    static bool made = false;
    if (!made) {
        const uint8_t header[44] = {'R', 'I', 'F', 'F', 36 + 0, 1, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    16,  0,   0,   0,   1,   0,   2,   0,   0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                    4,   0,   16,  0,   'd', 'a', 't', 'a', 0,   1,   0,   0};
        std::memcpy(wav, header, 44);
        for (uint32_t i = 0; i < 128; ++i) {
            const int16_t v = int16_t((i * 977) % 20000 - 10000);
            wav[44 + 2 * i] = uint8_t(v), wav[45 + 2 * i] = uint8_t(uint16_t(v) >> 8);
        }
        made = true;
    }
    *size = sizeof wav;
    return wav;
}

inline bool read(void* user, const char* name, kv::Array<uint8_t>* bytes) {
    const Parts* parts = static_cast<const Parts*>(user);
    bytes->clear();
    if (kv::endsWithNoCase(name, ".wav") || kv::endsWithNoCase(name, ".flac")) {
        if (std::strstr(name, "missing")) return false;
        uint32_t n = 0;
        const uint8_t* wav = sampleWav(&n);
        bytes->pushMany(wav, n);
        return true;
    }
    uint32_t index = 0;
    if (std::strncmp(name, "main.", 5) != 0) {
        uint32_t h = 0;
        for (const char* p = name; *p; ++p) h = h * 31 + uint8_t(*p);
        index = parts->count > 1 ? 1 + h % (parts->count - 1) : 0;
    }
    if (std::strstr(name, "gone")) return false;
    if (parts->size[index]) bytes->pushMany(parts->data[index], parts->size[index]);
    return true;
}

inline int run(const uint8_t* data, size_t size, const char* mainName, bool melodic) {
    Parts parts;
    split(data, size, &parts);
    kv::KitSource source{&parts, read, nullptr};
    kv::KitLoadInfo info;
    kv::SampleKit* kit = kv::SampleKit::create();
    kit->melodic = melodic;
    const uint8_t code = kv::loadKit(source, mainName, kit, 32u << 20, &info);
    if (code > 4 || std::strlen(info.message) >= sizeof info.message) __builtin_trap();
    if (code == 0) {
        // Every hit names an existing sample or none.
        for (uint32_t s : kit->hitSamples)
            if (s != UINT32_MAX && s >= kit->samples.count) __builtin_trap();
        for (const kv::KitSample& s : kit->samples)
            if (uint64_t(s.start) + uint64_t(s.headFrames) * s.channels > kit->pcm.count) __builtin_trap();
        // Whatever was loaded plays without reading outside it.
        kv::SampleKit* kits[16] = {kit};
        kv::InstrumentDevice* d = kit->melodic ? kv::createInstrumentPlayer(nullptr, 48000, 256, kits, 0)
                                               : kv::createKitPlayer(nullptr, 48000, 256, kits, 0, nullptr);
        static float out[2 * 256];
        for (uint32_t n = 0; n < 6; ++n) {
            kv::NoteEvent e{};
            e.pitch = uint8_t(size ? data[n % size] & 0x7F : 60);
            e.piece = uint8_t(size ? data[(n * 7) % size] : 0);
            e.technique = uint8_t(n % 3);
            e.velocity = uint8_t(1 + (n * 37) % 127);
            e.string = uint8_t(n % 6);
            e.openPitch = uint8_t(40 + 5 * (n % 6));
            const uint32_t flags[6] = {0, 0, 0, kv::kNotePalmMute, kv::kNoteHammerOn, kv::kNoteHarmonicNatural};
            e.flags = flags[n];
            d->noteOn(d->self, &e);
            d->render(d->self, out, 256);
        }
        d->noteOff(d->self, 0, uint8_t(size ? data[0] & 0x7F : 60), 0, 0);
        d->render(d->self, out, 256);
        d->destroy(d->self);
    }
    kv::SampleKit::release(kit);
    return 0;
}

}  // namespace kitfuzz

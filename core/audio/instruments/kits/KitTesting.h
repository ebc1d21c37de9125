#pragma once

// Kit fixtures for the tests: files written to a fresh folder and, the same
// bytes, into a ZIP archive with stored entries.

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/audio/instruments/kits/KitLoad.h"
#include "core/base/File.h"
#include "core/io/zip/ZipWriter.h"

namespace kv::kittest {

struct FixtureFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// A 16-bit PCM WAV of interleaved values in -1..1.
inline std::vector<uint8_t> wav16(const std::vector<float>& values, uint32_t channels, uint32_t rate) {
    std::vector<uint8_t> b;
    const uint32_t data = uint32_t(values.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * 2);
    put16(b, channels * 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data);
    for (float v : values) put16(b, uint16_t(int16_t(std::lrint(v * 32767.0f))));
    return b;
}

inline FLAC__StreamEncoderWriteStatus flacWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                uint32_t, uint32_t, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// A 16-bit FLAC made by the reference encoder.
inline std::vector<uint8_t> flac16(const std::vector<float>& values, uint32_t channels, uint32_t rate) {
    std::vector<uint8_t> out;
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, channels);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, rate);
    FLAC__stream_encoder_init_stream(e, flacWrite, nullptr, nullptr, nullptr, &out);
    std::vector<FLAC__int32> ints(values.size());
    for (size_t i = 0; i < values.size(); ++i) ints[i] = FLAC__int32(std::lrint(values[i] * 32767.0f));
    FLAC__stream_encoder_process_interleaved(e, ints.data(), uint32_t(values.size() / channels));
    FLAC__stream_encoder_finish(e);
    FLAC__stream_encoder_delete(e);
    return out;
}

// A decaying tone, distinct per seed, so samples can be told apart.
inline std::vector<float> tone(uint32_t frames, uint32_t channels, float amplitude, uint32_t seed) {
    std::vector<float> v(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            v[f * channels + c] = amplitude * std::exp(-4.0f * float(f) / float(frames)) *
                                  std::sin(float(f) * 0.05f * float(seed + 1 + c));
    return v;
}

inline FixtureFile text(const std::string& name, const std::string& content) {
    return FixtureFile{name, std::vector<uint8_t>(content.begin(), content.end())};
}

struct Fixture {
    std::string folder;
    std::string zip;
    KitFolderRoot folderRoot;
    KitZipRoot zipRoot;

    void write(const std::vector<FixtureFile>& files, const char* tag) {
        static int counter = 0;
        folder = std::string("/tmp/zarn-kits-") + std::to_string(getpid()) + "-" + tag + "-" + std::to_string(counter++);
        ZipWriter w{};
        w.initMemory(nullptr, 1 << 16, 0);
        for (const FixtureFile& f : files) {
            const std::string path = folder + "/" + f.name;
            makeDirectories(path.substr(0, path.rfind('/')).c_str());
            FILE* out = std::fopen(path.c_str(), "wb");
            if (!f.bytes.empty()) std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
            std::fclose(out);
            w.add(f.name.c_str(), f.bytes.data(), f.bytes.size(), true);
        }
        w.finish();
        uint64_t length = 0;
        uint8_t* bytes = w.takeBytes(&length);
        zip = folder + ".zip";
        FILE* out = std::fopen(zip.c_str(), "wb");
        std::fwrite(bytes, 1, length, out);
        std::fclose(out);
        freeSized(defaultAllocator(), bytes);
        w.free();
        setKitFolder(&folderRoot, folder.c_str());
        std::memset(static_cast<void*>(&zipRoot), 0, sizeof zipRoot);
        openKitZip(&zipRoot, zip.c_str(), nullptr);
    }
    KitSource folderSource() {
        KitSource s;
        kitFolderSource(&folderRoot, &s);
        return s;
    }
    KitSource zipSource() {
        KitSource s;
        kitZipSource(&zipRoot, &s);
        return s;
    }
    ~Fixture() {
        closeKitZip(&zipRoot);
        if (!folder.empty()) std::system(("rm -rf '" + folder + "' '" + zip + "'").c_str());
    }
};

// Loads a kit; the caller releases it.
inline SampleKit* load(const KitSource& source, const char* name, KitLoadInfo* info, uint8_t* code,
                       bool melodic = false, uint64_t limit = 0) {
    SampleKit* kit = SampleKit::create();
    kit->melodic = melodic;
    *code = loadKit(source, name, kit, limit, info);
    return kit;
}

// Loads a kit that keeps only its first `head` seconds of long samples in
// memory and streams the rest through `streamer` (null: all in memory); the
// caller releases it.
inline SampleKit* loadStreaming(const KitSource& source, const char* name, SampleStreamer* streamer, float head) {
    SampleKit* kit = SampleKit::create();
    if (streamer) kit->streamHead = head, kit->streamer = streamer;
    KitLoadInfo info{};
    const uint8_t code = loadKit(source, name, kit, 0, &info);
    EXPECT_EQ(code, kKitLoaded) << info.message;
    return kit;
}

// Everything a player reads, compared field by field.
inline bool sameKit(const SampleKit* a, const SampleKit* b) {
    auto same = [](const auto& x, const auto& y) {
        return x.count == y.count && (x.count == 0 || std::memcmp(x.data, y.data, sizeof(x.data[0]) * x.count) == 0);
    };
    return a->micCount == b->micCount && std::memcmp(a->mics, b->mics, sizeof a->mics) == 0 && same(a->pcm, b->pcm) &&
           same(a->samples, b->samples) && same(a->hitSamples, b->hitSamples) && same(a->layers, b->layers) &&
           same(a->articulations, b->articulations) && same(a->zones, b->zones) &&
           std::strcmp(a->name, b->name) == 0 && a->normalGain == b->normalGain;
}

}  // namespace kv::kittest

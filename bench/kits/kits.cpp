// Loading a 500-sample SFZ drum kit from disk: 50 notes x 5 velocity layers x
// 2 round robins, one short mono WAV each, read, decoded, trimmed and stored
// as 16-bit frames. Also the same kit with 0.75 s heads and streaming on.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/audio/instruments/kits/KitLoad.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"
#include "core/base/File.h"

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

std::vector<uint8_t> wav(uint32_t frames, uint32_t seed) {
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + frames * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, 48000);
    put32(b, 96000);
    put16(b, 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, frames * 2);
    for (uint32_t f = 0; f < frames; ++f)
        put16(b, uint16_t(int16_t(20000.0 * std::exp(-3.0 * f / frames) * std::sin(f * 0.01 * (seed % 40 + 1)))));
    return b;
}

struct KitFolder {
    std::string folder;
    KitFolder() {
        folder = "/tmp/zarn-bench-kits-" + std::to_string(getpid());
        kv::makeDirectories((folder + "/samples").c_str());
        std::string sfz = "<control> default_path=samples/\n";
        uint32_t n = 0;
        for (int key = 30; key < 80; ++key)
            for (int layer = 0; layer < 5; ++layer)
                for (int rr = 1; rr <= 2; ++rr, ++n) {
                    const std::string name = "s" + std::to_string(n) + ".wav";
                    const std::vector<uint8_t> bytes = wav(48000, n);  // one second each
                    FILE* f = std::fopen((folder + "/samples/" + name).c_str(), "wb");
                    std::fwrite(bytes.data(), 1, bytes.size(), f);
                    std::fclose(f);
                    sfz += "<region> sample=" + name + " key=" + std::to_string(key) +
                           " lovel=" + std::to_string(1 + layer * 25) + " hivel=" + std::to_string(layer * 25 + 25) +
                           " seq_length=2 seq_position=" + std::to_string(rr) + "\n";
                }
        FILE* f = std::fopen((folder + "/kit.sfz").c_str(), "wb");
        std::fwrite(sfz.data(), 1, sfz.size(), f);
        std::fclose(f);
    }
    ~KitFolder() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

void loadSfzKit(benchmark::State& state) {
    static KitFolder kit;
    kv::KitFolderRoot root;
    kv::setKitFolder(&root, kit.folder.c_str());
    kv::KitSource source;
    kv::kitFolderSource(&root, &source);
    kv::SampleStreamer* streamer = state.range(0) ? kv::SampleStreamer::create(nullptr) : nullptr;
    for (auto _ : state) {
        kv::SampleKit* k = kv::SampleKit::create();
        if (streamer) k->streamHead = 0.75f, k->streamer = streamer;
        kv::KitLoadInfo info;
        if (kv::loadKit(source, "kit.sfz", k, 0, &info) != 0 || info.samplesRead != 500) state.SkipWithError("load");
        state.counters["MB"] = double(info.memoryBytes) / (1 << 20);
        kv::SampleKit::release(k);
    }
    state.SetItemsProcessed(state.iterations() * 500);
    kv::SampleStreamer::destroy(streamer);
}
BENCHMARK(loadSfzKit)->Arg(0)->Arg(1)->ArgNames({"stream"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

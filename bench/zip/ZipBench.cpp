// Writing and reading a 20 MB set of JSON-like entries through the ZIP
// container, beside zlib's raw deflate and inflate alone on the same entries.
// The difference is what the container costs: CRC-32, headers, the
// directory and its checks. Throughput is the uncompressed size per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipWriter.h"

namespace {

// About 20 MB in 100 entries: arrays of note objects with numbers and short
// strings, the shape of song files.
const std::vector<std::string>& entries() {
    static const std::vector<std::string> all = [] {
        std::mt19937 random(7);
        const char* names[] = {"E2", "A2", "D3", "G3", "B3", "E4", "F#4", "Bb3", "C5"};
        std::vector<std::string> out;
        for (int e = 0; e < 100; ++e) {
            std::string s = "{\n  \"notes\": [\n";
            char line[160];
            while (s.size() < 200000) {
                std::snprintf(line, sizeof line,
                              "    {\"id\": %u, \"tick\": %u, \"length\": %u, \"pitch\": %u, \"name\": \"%s\", "
                              "\"velocity\": %u, \"string\": %u, \"fret\": %u},\n",
                              unsigned(random() % 100000), unsigned(random() % 3840000), unsigned(240 * (1 + random() % 8)),
                              40 + unsigned(random() % 48), names[random() % 9], 60 + unsigned(random() % 60),
                              1 + unsigned(random() % 6), unsigned(random() % 22));
                s += line;
            }
            s += "    {}\n  ]\n}\n";
            out.push_back(std::move(s));
        }
        return out;
    }();
    return all;
}

const std::vector<std::string>& entryNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (size_t i = 0; i < entries().size(); ++i) out.push_back("tracks/track-" + std::to_string(i) + ".json");
        return out;
    }();
    return names;
}

int64_t totalBytes() {
    int64_t n = 0;
    for (auto& e : entries()) n += int64_t(e.size());
    return n;
}

std::vector<kv::EntryRef> refs() {
    std::vector<kv::EntryRef> out;
    for (size_t i = 0; i < entries().size(); ++i)
        out.push_back({entryNames()[i].c_str(), entries()[i].data(), entries()[i].size()});
    return out;
}

void BM_ZipWrite(benchmark::State& state) {
    auto r = refs();
    uint64_t archiveSize = 0;
    for (auto _ : state) {
        uint8_t* bytes;
        uint64_t length;
        if (!kv::zipToMemory(r.data(), uint32_t(r.size()), nullptr, &bytes, &length, 0)) state.SkipWithError("write");
        archiveSize = length;
        kv::freeSized(nullptr, bytes);
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
    state.counters["archive_MB"] = double(archiveSize) / 1e6;
}
BENCHMARK(BM_ZipWrite)->Unit(benchmark::kMillisecond);

// zlib alone: raw deflate at level 6 of every entry into a buffer of its own.
void BM_DeflateAlone(benchmark::State& state) {
    std::vector<std::string> out(entries().size());
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (size_t i = 0; i < entries().size(); ++i) out[i].resize(deflateBound(&z, entries()[i].size()));
    for (auto _ : state) {
        for (size_t i = 0; i < entries().size(); ++i) {
            deflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entries()[i].data()));
            z.avail_in = uInt(entries()[i].size());
            z.next_out = reinterpret_cast<Bytef*>(out[i].data());
            z.avail_out = uInt(out[i].size());
            if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate");
        }
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&z);
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_DeflateAlone)->Unit(benchmark::kMillisecond);

struct Archived {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    std::vector<std::string> raw;  // each entry's deflate stream alone
    Archived() {
        auto r = refs();
        kv::zipToMemory(r.data(), uint32_t(r.size()), nullptr, &bytes, &length, 0);
        kv::Archive a{};
        a.openMemory(bytes, length, nullptr);
        for (uint32_t i = 0; i < a.count(); ++i) {
            const kv::ZipItem* it = a.item(i);
            raw.emplace_back(reinterpret_cast<const char*>(bytes + it->dataOffset), it->compressedSize);
        }
        a.close();
    }
};

const Archived& archived() {
    static const Archived a;
    return a;
}

void BM_ZipRead(benchmark::State& state) {
    const Archived& z = archived();
    for (auto _ : state) {
        kv::Archive a{};
        if (!a.openMemory(z.bytes, z.length, nullptr)) state.SkipWithError("open");
        for (uint32_t i = 0; i < a.count(); ++i) {
            uint64_t n;
            uint8_t* p = a.extract(i, &n);
            if (!p) state.SkipWithError("extract");
            kv::freeSized(nullptr, p);
        }
        a.close();
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_ZipRead)->Unit(benchmark::kMillisecond);

// zlib alone: raw inflate of every entry's stream into a buffer of its own.
void BM_InflateAlone(benchmark::State& state) {
    const Archived& z = archived();
    std::vector<std::string> out(entries().size());
    for (size_t i = 0; i < out.size(); ++i) out[i].resize(entries()[i].size());
    z_stream s{};
    inflateInit2(&s, -15);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            inflateReset(&s);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.raw[i].data()));
            s.avail_in = uInt(z.raw[i].size());
            s.next_out = reinterpret_cast<Bytef*>(out[i].data());
            s.avail_out = uInt(out[i].size());
            if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate");
        }
        benchmark::DoNotOptimize(out.data());
    }
    inflateEnd(&s);
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_InflateAlone)->Unit(benchmark::kMillisecond);

// Opening and listing only: 20,000 small entries.
void BM_ZipOpenManyEntries(benchmark::State& state) {
    static const auto archive = [] {
        std::vector<std::string> names;
        for (int i = 0; i < 20000; ++i) names.push_back("captures/capture-" + std::to_string(i) + ".json");
        std::vector<kv::EntryRef> r;
        for (auto& n : names) r.push_back({n.c_str(), "{}", 2});
        uint8_t* bytes;
        uint64_t length;
        kv::zipToMemory(r.data(), uint32_t(r.size()), nullptr, &bytes, &length, 0);
        return std::string(reinterpret_cast<char*>(bytes), length);
    }();
    for (auto _ : state) {
        kv::Archive a{};
        if (!a.openMemory(archive.data(), archive.size(), nullptr)) state.SkipWithError("open");
        benchmark::DoNotOptimize(a.find("captures/capture-19999.json"));
        a.close();
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ZipOpenManyEntries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Saving and opening a song of 100,000 notes in 16 tracks, beside zlib alone
// deflating (and inflating) the same entries, and inflating plus parsing the
// JSON texts: the difference is what writing and reading the song costs.
// Throughput is the uncompressed size of the entries per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "core/base/Arena.h"
#include "core/io/json/Json.h"
#include "core/io/song/PackageReader.h"
#include "core/io/song/PackageWriter.h"
#include "core/io/song/SongPackage.h"
#include "core/model/Document.h"

namespace {

constexpr uint32_t kTracks = 16;
constexpr uint32_t kClipsPerTrack = 25;
constexpr uint32_t kNotesPerClip = 250;  // 16 x 25 x 250 = 100,000
constexpr int64_t kTime = 1741370649;

struct Song {
    kv::Document doc;
    Song() {
        doc.init(nullptr);
        std::mt19937 rng(11);
        for (uint32_t t = 0; t < kTracks; ++t) {
            uint32_t track = doc.addStringTrack(("Guitar " + std::to_string(t + 1)).c_str(), 0);
            uint32_t voice = doc.addVoice(track);
            for (uint32_t c = 0; c < kClipsPerTrack; ++c) {
                uint32_t clip = doc.addClip(track, 3840 * 16);
                doc.addPlacement(voice, clip, int64_t(c) * 3840 * 16);
                for (uint32_t n = 0; n < kNotesPerClip; ++n) {
                    kv::EntitySnapshot s;
                    s.clear();
                    s.mask = kv::ComponentBit::kNoteCore | kv::ComponentBit::kNoteClip | kv::ComponentBit::kStringFret;
                    s.noteCore.start = int64_t(n) * 240;
                    s.noteCore.length = 240 * (1 + rng() % 4);
                    s.noteCore.velocity = uint8_t(60 + rng() % 60);
                    s.noteClip.clip = int32_t(clip);
                    s.stringFret.string = uint8_t(rng() % 6);
                    s.stringFret.fret = int8_t(rng() % 20);
                    s.noteCore.pitch = uint8_t(doc.pitchAt(clip, s.stringFret.string, s.stringFret.fret));
                    uint64_t h;
                    doc.newEntityId(&h);
                    doc.putEntity(h, &s, nullptr);
                }
            }
        }
    }
    ~Song() { doc.free(); }
};

const Song& song() {
    static const Song s;
    return s;
}

// The entries a save hands to its sink, copied.
struct Entries {
    std::vector<std::string> data;
    int64_t bytes = 0;
    Entries() {
        auto copy = [](const kv::EntryRef* entries, uint32_t count, void* user) -> int {
            auto* self = static_cast<Entries*>(user);
            for (uint32_t i = 0; i < count; ++i) {
                self->data.emplace_back(static_cast<const char*>(entries[i].data), entries[i].size);
                self->bytes += int64_t(entries[i].size);
            }
            return 1;
        };
        kv::writeSongPackage(song().doc, nullptr, nullptr, nullptr, 0, nullptr, copy, this, kTime);
    }
};

const Entries& entries() {
    static const Entries e;
    return e;
}

struct Saved {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    Saved() { kv::writeSong(song().doc, nullptr, nullptr, nullptr, 0, nullptr, &bytes, &length, kTime); }
};

const Saved& saved() {
    static const Saved s;
    return s;
}

// One entry through a deflate stream made with level 6 and no header into
// out, which has room for deflateBound; the stream's length, 0 on failure.
uint64_t rawDeflate(z_stream* z, const std::string& in, std::string* out) {
    deflateReset(z);
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z->avail_in = uInt(in.size());
    z->next_out = reinterpret_cast<Bytef*>(out->data());
    z->avail_out = uInt(out->size());
    return deflate(z, Z_FINISH) == Z_STREAM_END ? z->total_out : 0;
}

void BM_SaveSong(benchmark::State& state) {
    uint64_t size = 0;
    for (auto _ : state) {
        uint8_t* bytes;
        if (!kv::writeSong(song().doc, nullptr, nullptr, nullptr, 0, nullptr, &bytes, &size, kTime))
            state.SkipWithError("save");
        kv::freeSized(nullptr, bytes);
    }
    state.SetBytesProcessed(state.iterations() * entries().bytes);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["entries_MB"] = double(entries().bytes) / 1e6;
}
BENCHMARK(BM_SaveSong)->Unit(benchmark::kMillisecond);

// zlib alone: raw deflate at level 6 of each entry the save writes.
void BM_DeflateAlone(benchmark::State& state) {
    const Entries& e = entries();
    std::vector<std::string> out(e.data.size());
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (size_t i = 0; i < out.size(); ++i) out[i].resize(deflateBound(&z, e.data[i].size()));
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i)
            if (!rawDeflate(&z, e.data[i], &out[i])) state.SkipWithError("deflate");
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&z);
    state.SetBytesProcessed(state.iterations() * e.bytes);
}
BENCHMARK(BM_DeflateAlone)->Unit(benchmark::kMillisecond);

// The entries alone (format.json and song.json made, nothing zipped): what a
// save spends before zlib sees a byte.
void BM_BuildEntries(benchmark::State& state) {
    auto none = [](const kv::EntryRef*, uint32_t, void*) -> int { return 1; };
    for (auto _ : state) kv::writeSongPackage(song().doc, nullptr, nullptr, nullptr, 0, nullptr, none, nullptr, kTime);
    state.SetBytesProcessed(state.iterations() * entries().bytes);
}
BENCHMARK(BM_BuildEntries)->Unit(benchmark::kMillisecond);

void BM_OpenSong(benchmark::State& state) {
    const Saved& s = saved();
    for (auto _ : state) {
        kv::Document doc;
        kv::SongPackage package;
        doc.init(nullptr);
        package.init(nullptr);
        if (kv::readSong(s.bytes, s.length, &doc, &package) != kv::kSongFileRead) state.SkipWithError("open");
        state.PauseTiming();
        package.clear();
        doc.free();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * entries().bytes);
}
BENCHMARK(BM_OpenSong)->Unit(benchmark::kMillisecond);

// zlib alone: raw inflate of each entry's stream, then the JSON parse of the texts.
void BM_InflateAndParse(benchmark::State& state, bool parse) {
    const Entries& e = entries();
    std::vector<std::string> streams, out(e.data.size());
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (size_t i = 0; i < e.data.size(); ++i) {
        streams.emplace_back(deflateBound(&z, e.data[i].size()), '\0');
        streams.back().resize(rawDeflate(&z, e.data[i], &streams.back()));
        out[i].resize(e.data[i].size());
    }
    deflateEnd(&z);
    z_stream s{};
    inflateInit2(&s, -15);
    kv::Arena arena;
    arena.init(nullptr, 65536);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            inflateReset(&s);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(streams[i].data()));
            s.avail_in = uInt(streams[i].size());
            s.next_out = reinterpret_cast<Bytef*>(out[i].data());
            s.avail_out = uInt(out[i].size());
            if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate");
            if (parse && !kv::jsonParse(out[i].data(), out[i].size(), &arena)) state.SkipWithError("parse");
        }
        benchmark::DoNotOptimize(out.data());
        arena.reset();
    }
    arena.freeAll();
    inflateEnd(&s);
    state.SetBytesProcessed(state.iterations() * e.bytes);
}
BENCHMARK_CAPTURE(BM_InflateAndParse, InflateAlone, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateAndParse, InflatePlusParse, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

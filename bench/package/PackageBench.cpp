// Saving and opening songs of 100,000 and 320,000 notes in 16 tracks, beside
// zlib alone deflating (and inflating) the same entries, and inflating plus
// parsing the JSON texts: the difference is what writing and reading the song
// costs. Opening also reports its peak memory. Throughput is the uncompressed
// size of the entries per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <malloc.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    explicit Song(uint32_t notesPerClip) {
        doc.init(nullptr);
        std::mt19937 rng(11);
        for (uint32_t t = 0; t < kTracks; ++t) {
            uint32_t track = doc.addStringTrack(("Guitar " + std::to_string(t + 1)).c_str(), 0);
            uint32_t voice = doc.addVoice(track);
            for (uint32_t c = 0; c < kClipsPerTrack; ++c) {
                int64_t length = notesPerClip <= 250 ? 3840 * 16 : 3840 * 64;
                uint32_t clip = doc.addClip(track, length);
                doc.addPlacement(voice, clip, int64_t(c) * length);
                for (uint32_t n = 0; n < notesPerClip; ++n) {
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
    static const Song s(kNotesPerClip);
    return s;
}

// The song of 320,000 notes (800 a clip) that opening is measured on.
const Song& largeSong() {
    static const Song s(800);
    return s;
}

// The entries a save hands to its sink, copied.
struct Entries {
    std::vector<std::string> names;
    std::vector<std::string> data;
    int64_t bytes = 0;
    explicit Entries(const Song& from, const kv::SongPackage* kept = nullptr) {
        auto copy = [](const kv::EntryRef* entries, uint32_t count, void* user) -> int {
            auto* self = static_cast<Entries*>(user);
            for (uint32_t i = 0; i < count; ++i) {
                self->names.emplace_back(entries[i].name);
                self->data.emplace_back(static_cast<const char*>(entries[i].data), entries[i].size);
                self->bytes += int64_t(entries[i].size);
            }
            return 1;
        };
        kv::writeSongPackage(from.doc, nullptr, kept, nullptr, 0, nullptr, copy, this, kTime);
    }
};

const Entries& entries() {
    static const Entries e(song());
    return e;
}

const Entries& largeEntries() {
    static const Entries e(largeSong());
    return e;
}

struct Saved {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    explicit Saved(const Song& from, const kv::SongPackage* kept = nullptr) {
        kv::writeSong(from.doc, nullptr, kept, nullptr, 0, nullptr, &bytes, &length, kTime);
    }
};

const Saved& saved() {
    static const Saved s(song());
    return s;
}

const Saved& largeSaved() {
    static const Saved s(largeSong());
    return s;
}

// The large song carrying 100 MiB that another subsystem keeps in the file:
// the side entries are read after the song.
struct WithSide {
    kv::SongPackage kept;
    WithSide() {
        kept.init(nullptr);
        std::string side(100 << 20, '\0');
        kept.put("assistant/archive.bin", side.data(), side.size());
    }
};

const kv::SongPackage* sidePackage() {
    static const WithSide w;
    return &w.kept;
}

const Saved& largeSavedWithSide() {
    static const Saved s(largeSong(), sidePackage());
    return s;
}

const Entries& largeEntriesWithSide() {
    static const Entries e(largeSong(), sidePackage());
    return e;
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

// The peer of an open: zlib's raw inflate of each entry into a fresh block,
// then the JSON parse of the texts into a fresh arena, as a reader that
// knows nothing of songs would do it. Fresh memory each time, as an open has.
struct InflateAndParse {
    std::vector<std::string> streams;
    std::vector<uint64_t> sizes;
    std::vector<bool> json;  // the texts an open parses
    explicit InflateAndParse(const Entries& e) {
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        for (const std::string& d : e.data) {
            streams.emplace_back(deflateBound(&z, d.size()), '\0');
            streams.back().resize(rawDeflate(&z, d, &streams.back()));
            sizes.push_back(d.size());
            const std::string& name = e.names[streams.size() - 1];
            json.push_back(name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0);
        }
        deflateEnd(&z);
    }
    // Warm: the same output blocks and arena every time, as a reader that
    // keeps its memory between files would; no page is fresh.
    std::vector<std::string> out;
    kv::Arena arena{};
    bool runWarm(bool parse = true) {
        if (out.empty()) {
            for (uint64_t n : sizes) out.emplace_back(n, '\0');
            arena.init(nullptr, 65536);
        }
        z_stream s{};
        inflateInit2(&s, -15);
        bool ok = true;
        for (size_t i = 0; ok && i < streams.size(); ++i) {
            inflateReset(&s);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(streams[i].data()));
            s.avail_in = uInt(streams[i].size());
            s.next_out = reinterpret_cast<Bytef*>(out[i].data());
            s.avail_out = uInt(sizes[i]);
            ok = inflate(&s, Z_FINISH) == Z_STREAM_END &&
                 (!parse || !json[i] || kv::jsonParse(out[i].data(), sizes[i], &arena) != nullptr);
        }
        arena.reset();
        inflateEnd(&s);
        return ok;
    }
    ~InflateAndParse() { arena.freeAll(); }
    // False when a stream or a text fails.
    bool run(bool parse) const {
        z_stream s{};
        inflateInit2(&s, -15);
        bool ok = true;
        for (size_t i = 0; ok && i < streams.size(); ++i) {
            auto* out = static_cast<char*>(kv::allocSized(nullptr, sizes[i]));
            inflateReset(&s);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(streams[i].data()));
            s.avail_in = uInt(streams[i].size());
            s.next_out = reinterpret_cast<Bytef*>(out);
            s.avail_out = uInt(sizes[i]);
            ok = inflate(&s, Z_FINISH) == Z_STREAM_END;
            if (ok && parse && json[i]) {
                kv::Arena arena;
                arena.init(nullptr, 65536);
                ok = kv::jsonParse(out, sizes[i], &arena) != nullptr;
                arena.freeAll();
            }
            kv::freeSized(nullptr, out);
        }
        inflateEnd(&s);
        return ok;
    }
};

// Bytes in use through an allocator and their high-water mark.
struct PeakCounter {
    kv::Allocator record{alloc, release, this};
    uint64_t inUse = 0;
    uint64_t peak = 0;
    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* self = static_cast<PeakCounter*>(user);
        void* p = kv::defaultAlloc(nullptr, size, alignment);
        if (p) {
            self->inUse += size;
            if (self->inUse > self->peak) self->peak = self->inUse;
        }
        return p;
    }
    static void release(void* user, void* p, uint64_t size) {
        static_cast<PeakCounter*>(user)->inUse -= size;
        kv::defaultFree(nullptr, p, size);
    }
};

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 when unknown.
uint64_t statusBytes(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    uint64_t kib = 0;
    size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) {
            kib = std::strtoull(line + n, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kib * 1024;
}

// Sets the process's resident high-water mark back to what is resident now.
bool resetResidentPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The peak resident memory that one open adds, measured in a child process
// so that nothing earlier in this process hides it; 0 when it cannot tell.
// The child first gives back the memory the parent freed but holds (large
// blocks kept for reuse, the C heap's free pages): pages reused from those
// would already count as resident, so the open's own would not show.
uint64_t openPeakResident(const Saved& s) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 0;
    pid_t child = fork();
    if (child == 0) {
        kv::defaultAllocatorReleaseKept();
        malloc_trim(0);
        bool measured = resetResidentPeak();
        uint64_t before = statusBytes("VmRSS:");
        kv::Document doc;
        kv::SongPackage package;
        doc.init(nullptr);
        package.init(nullptr);
        int result = kv::readSong(s.bytes, s.length, &doc, &package);
        uint64_t peak = statusBytes("VmHWM:");
        uint64_t added = measured && result == kv::kSongFileRead && peak > before ? peak - before : 0;
        ssize_t n = write(pipeEnds[1], &added, sizeof added);
        _exit(n == sizeof added ? 0 : 1);
    }
    close(pipeEnds[1]);
    uint64_t added = 0;
    if (child < 0 || read(pipeEnds[0], &added, sizeof added) != sizeof added) added = 0;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return added;
}

template <class T>
double medianOf(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : double(v[v.size() / 2]);
}

// Opening a song, with its peers measured in the same run: the median times of
// the inflate and parse peer on fresh memory (ratio: open time over it) and on
// memory it keeps warm (ratio_warm), the peak of bytes in
// use through the open's allocators, and the peak resident memory the open
// adds, each beside the size of song.json.
void BM_OpenSong(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const Saved& s = state.range(0) == 2 ? largeSavedWithSide() : large ? largeSaved() : saved();
    const Entries& e = state.range(0) == 2 ? largeEntriesWithSide() : large ? largeEntries() : entries();
    InflateAndParse peer(e);
    std::vector<double> openTimes, peerTimes, warmTimes;
    const char* failed = nullptr;
    PeakCounter counter;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        kv::Document doc;
        kv::SongPackage package;
        doc.init(&counter.record);
        package.init(&counter.record);
        if (kv::readSong(s.bytes, s.length, &doc, &package) != kv::kSongFileRead) failed = "open";
        openTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        state.PauseTiming();
        package.clear();
        doc.free();
        // The peer, interleaved with the opens so that both see the same machine.
        started = std::chrono::steady_clock::now();
        if (!peer.run(true)) failed = "peer";
        peerTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        started = std::chrono::steady_clock::now();
        if (!peer.runWarm()) failed = "warm peer";
        warmTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        state.ResumeTiming();
    }
    if (failed) state.SkipWithError(failed);
    uint64_t songJson = e.data.size() > 1 ? e.data[1].size() : 0;  // format.json, then song.json
    double open = medianOf(openTimes), inflateParse = medianOf(peerTimes), warm = medianOf(warmTimes);
    state.SetBytesProcessed(state.iterations() * e.bytes);
    state.counters["notes"] = large ? 320000 : 100000;
    state.counters["open_ms"] = open;
    state.counters["inflate_parse_ms"] = inflateParse;
    state.counters["ratio"] = inflateParse > 0 ? open / inflateParse : 0;
    state.counters["inflate_parse_warm_ms"] = warm;
    state.counters["ratio_warm"] = warm > 0 ? open / warm : 0;
    state.counters["song_json_MiB"] = double(songJson) / 1048576.0;
    state.counters["peak_alloc_MiB"] = double(counter.peak) / 1048576.0;
    state.counters["peak_alloc_x_json"] = songJson ? double(counter.peak) / double(songJson) : 0;
    state.counters["peak_rss_MiB"] = double(openPeakResident(s)) / 1048576.0;
}
// 0: 100,000 notes; 1: 320,000 notes; 2: the same with a side entry of
// 100 MiB (zeros) that the package keeps.
BENCHMARK(BM_OpenSong)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(9);

// zlib alone: raw inflate of each entry's stream, then the JSON parse of the
// texts, into memory kept warm between runs.
void BM_InflateAndParse(benchmark::State& state, bool parse) {
    InflateAndParse peer(state.range(0) ? largeEntries() : entries());
    peer.runWarm();
    for (auto _ : state)
        if (!peer.runWarm(parse)) state.SkipWithError("inflate");
    const Entries& e = state.range(0) ? largeEntries() : entries();
    state.SetBytesProcessed(state.iterations() * e.bytes);
    if (parse && e.data.size() > 1) {
        // The parse tree of song.json beside its text: the bulk of an open's peak memory.
        kv::Arena arena;
        arena.init(nullptr, 65536);
        const std::string& text = e.data[1];
        if (std::getenv("KV_DUMP")) std::fwrite(text.data() + text.size() / 2, 1, 1500, stdout);
        kv::jsonParse(text.data(), text.size(), &arena);
        uint64_t used = 0;
        for (kv::ArenaBlock* b = arena.first; b; b = b->next) used += b->used;
        state.counters["tree_x_json"] = double(used) / double(text.size());
        arena.freeAll();
    }
}
BENCHMARK_CAPTURE(BM_InflateAndParse, InflateAlone, false)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateAndParse, InflatePlusParse, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

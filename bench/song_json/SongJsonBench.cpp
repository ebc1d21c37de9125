// Writing and reading the song text of a large song: tracks of many clips,
// notes with a few components, slurs, tuplets and placements. Throughput is
// the text's size per second.
#include <benchmark/benchmark.h>

#include <string>

#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/model/DocumentTesting.h"

namespace {

// 16 tracks x 300 clips x 64 notes (about 300,000 notes), a slur and a tuplet
// in every clip and two placements of it.
void makeLargeSong(kv::Document* d) {
    for (uint32_t t = 0; t < 16; ++t) {
        uint32_t track = d->addStringTrack("Guitar", 0);
        uint32_t voice = d->addVoice(track);
        d->addVoice(track);
        for (uint32_t c = 0; c < 300; ++c) {
            uint32_t clip = d->addClip(track, 3840 * 4);
            uint64_t first = 0, last = 0;
            for (uint32_t n = 0; n < 64; ++n) {
                last = kv::putFrettedNote(d, clip, int64_t(n) * 240, uint8_t(n % 6), int8_t(n % 12), 90);
                if (!first) first = last;
            }
            kv::Slur s{d->takeNextId(), clip, first, last, 1, 0, {}};
            kv::putRow(d, kv::kRecordSlur, s);
            kv::Tuplet u{d->takeNextId(), clip, 0, 960, 3, 2, 3, {}};
            kv::putRow(d, kv::kRecordTuplet, u);
            d->addPlacement(voice, clip, int64_t(c) * 3840 * 4);
            d->addPlacement(voice, clip, int64_t(c) * 3840 * 4 + 1920);
        }
    }
}

void writeLargeSong(benchmark::State& state) {
    kv::TestDocument d;
    makeLargeSong(&d.d);
    size_t bytes = 0;
    for (auto _ : state) {
        kv::JsonWriter w;
        w.init(nullptr);
        kv::writeSongJson(d.d, &w, nullptr);
        bytes = w.out.count;
        w.free();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(writeLargeSong)->Unit(benchmark::kMillisecond);

void readLargeSong(benchmark::State& state) {
    std::string text;
    {
        kv::TestDocument d;
        makeLargeSong(&d.d);
        text = kv::songJsonText(d.d);
    }
    for (auto _ : state) {
        kv::TestDocument d;
        kv::SongJsonReadOptions options{2, true, nullptr, nullptr};
        uint32_t dropped = 0;
        benchmark::DoNotOptimize(kv::readSongJson(text.data(), text.size(), &d.d, options, &dropped));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(readLargeSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Writing the export song as a Standard MIDI File, plain and with a channel
// per string.
#include <benchmark/benchmark.h>

#include "bench/export/ExportSong.h"
#include "core/io/midi/MidiFile.h"

namespace {

void writeMidi(benchmark::State& state) {
    kv::TestDocument d;
    kv::bench::buildExportSong(&d.d);
    const bool perString = state.range(0) != 0;
    kv::Array<uint8_t> out;
    out.init(nullptr);
    for (auto _ : state) {
        out.clear();
        kv::writeMidiFile(d.d, &out, perString);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * out.count));
    state.counters["fileBytes"] = double(out.count);
    out.free();
}
BENCHMARK(writeMidi)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Writing the export song as a Guitar Pro 5 file, as played and with the
// rhythm cleaned for reading (the keys track is not written: .gp5 has none).
#include <benchmark/benchmark.h>

#include "bench/export/ExportSong.h"
#include "core/io/gp/Gp5Writer.h"

namespace {

void writeGp5(benchmark::State& state) {
    kv::TestDocument d;
    kv::bench::buildExportSong(&d.d);
    const bool clean = state.range(0) != 0;
    kv::Array<uint8_t> out;
    out.init(nullptr);
    kv::ExportReport report{};
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(kv::writeGuitarPro5(d.d, "Export", nullptr, &out, &report, clean));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * out.count));
    state.counters["fileBytes"] = double(out.count);
    state.counters["notes"] = double(report.notesWritten);
    out.free();
}
BENCHMARK(writeGp5)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

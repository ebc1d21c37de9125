// Writing the export song as a .gp file, as played and with clean rhythm.
#include <benchmark/benchmark.h>

#include "bench/export/ExportSong.h"
#include "core/io/gp/GpifWriter.h"

namespace {

void writeGp(benchmark::State& state) {
    kv::TestDocument d;
    kv::bench::buildExportSong(&d.d);
    const uint32_t clean = uint32_t(state.range(0));
    kv::Array<uint8_t> out;
    out.init(nullptr);
    for (auto _ : state) {
        out.clear();
        kv::ExportReport report{};
        if (!kv::writeGuitarPro7(d.d, "Export", nullptr, &out, &report, clean) ||
            report.barsWritten != int32_t(kv::bench::kExportBars))
            state.SkipWithError("the song was not written");
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * out.count));
    state.counters["fileBytes"] = double(out.count);
    out.free();
}
BENCHMARK(writeGp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Gathering and notating every voice of the export song, as both Guitar Pro
// writers do before they write a beat: as played and cleaned for reading.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/export/ExportSong.h"
#include "core/io/export/ExportNotes.h"

namespace {

void notateVoices(benchmark::State& state) {
    kv::TestDocument d;
    kv::bench::buildExportSong(&d.d);
    const uint32_t bars = kv::bench::kExportBars;
    std::vector<int64_t> barStarts;
    std::vector<uint8_t> meters;
    for (uint32_t b = 0; b <= bars; ++b) {
        barStarts.push_back(d->meters.barStart(b));
        const kv::Meter m = d->meters.meterAt(b);
        meters.push_back(m.numerator);
        meters.push_back(m.denominator);
    }
    const bool clean = state.range(0) != 0;
    uint64_t notes = 0;
    for (auto _ : state) {
        kv::ExportContext ctx = {};
        kv::initExportContext(&ctx, &d.d, nullptr, nullptr, nullptr, clean);
        notes = 0;
        for (uint32_t t = 0; t < d->tracks.count; ++t) {
            for (const kv::Voice& v : d->voices) {
                if (v.trackId != d->tracks[t].id) continue;
                kv::VoiceExport ve;
                kv::initVoiceExport(&ve, nullptr, t);
                kv::gatherVoiceNotes(&ctx, t, int32_t(v.id), &ve.notes);
                kv::gatherVoiceChords(&ctx, int32_t(v.id), &ve.chords);
                std::vector<kv::RhythmEvent> events(ve.notes.count);
                for (uint32_t i = 0; i < ve.notes.count; ++i) events[i] = {ve.notes[i].start, ve.notes[i].end, i};
                kv::RhythmSettings s = {};
                s.clean = clean;
                s.finest = 6;
                s.legato = 1;
                s.meters = meters.data();
                kv::notateRhythm(events.data(), uint32_t(events.size()), barStarts.data(), bars, nullptr, 0, s,
                                 &ve.notation);
                notes += ve.notes.count;
                benchmark::DoNotOptimize(ve.notation.beats.data);
                kv::freeVoiceExport(&ve);
            }
        }
        kv::freeExportContext(&ctx);
    }
    state.counters["notes"] = double(notes);
    state.SetItemsProcessed(int64_t(state.iterations() * notes));
}
BENCHMARK(notateVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

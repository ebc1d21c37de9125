// The per-frame cost of translated texts: a cached call site, an uncached
// lookup in a catalogue of a few thousand entries, and placeholder filling.
#include <benchmark/benchmark.h>

#include <string>

#include "core/l10n/Catalog.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"

namespace {

void loadFrench(int entries) {
    std::string json = "{\"format\": \"zarn-l10n/1\", \"strings\": {";
    for (int i = 0; i < entries; ++i) {
        if (i) json += ",";
        std::string english = "Text number " + std::to_string(i);
        json += "\"" + english + "\": {\"source\": \"" + english + "\", \"text\": \"Texte " + std::to_string(i) + "\"}";
    }
    json += ", \"Save\": {\"source\": \"Save\", \"text\": \"Enregistrer\"}}}";
    kv::loadCatalog("fr-FR", json.data(), json.size());
}

void cachedCallSite(benchmark::State& state) {
    loadFrench(4000);
    for (auto _ : state) benchmark::DoNotOptimize(kv::tr<"Save">());
    kv::setBuiltInLocale(nullptr);
}
BENCHMARK(cachedCallSite);

void lookupByKey(benchmark::State& state) {
    loadFrench(4000);
    const char* english = "Text number 1234";
    uint64_t key = kv::trKey(english);
    for (auto _ : state) benchmark::DoNotOptimize(kv::trByKey(key, english));
    kv::setBuiltInLocale(nullptr);
}
BENCHMARK(lookupByKey);

void pseudoLookup(benchmark::State& state) {
    kv::setBuiltInLocale("en-XA");
    const char* english = "Add Track";
    uint64_t key = kv::trKey(english);
    for (auto _ : state) benchmark::DoNotOptimize(kv::trByKey(key, english));
    kv::setBuiltInLocale(nullptr);
}
BENCHMARK(pseudoLookup);

void fillPlaceholders(benchmark::State& state) {
    kv::FormatArg args[] = {kv::argInt("n", 3), kv::argGrouped("total", 12000), kv::argText("name", "Lead Guitar")};
    char buffer[64];
    for (auto _ : state) benchmark::DoNotOptimize(kv::formatCut(buffer, sizeof(buffer), "{name}: {n} of {total}", args, 3));
}
BENCHMARK(fillPlaceholders);

}  // namespace
BENCHMARK_MAIN();

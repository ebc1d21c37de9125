// Reading and writing a large song-shaped document, beside nlohmann::json and
// RapidJSON on the same text. Throughput is the document's size per second,
// so reader and writer figures compare time per document.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/io/json/Json.h"

namespace {

constexpr const char* kNoteNames[] = {"E2", "F#2", "A2", "B2", "C#3", "D3", "E3", "G3", "A3",
                                      "B3", "C4",  "D4", "E4", "F#4", "G4", "A4", "Bb4", "C5"};

// About 20 MB: tracks of bars of note objects, numbers and short strings.
std::string makeSong() {
    std::mt19937 random(42);
    kv::JsonWriter w;
    w.init(nullptr);
    w.beginObject();
    w.key("format");
    w.string("zarn-song");
    w.key("title");
    w.string("Benchmark \"Song\" \xc3\xa9");
    w.key("tempo");
    w.number(132.5);
    w.key("tracks");
    w.beginArray();
    for (int t = 0; t < 16; ++t) {
        w.beginObject();
        w.key("name");
        char name[32];
        std::snprintf(name, sizeof name, "Guitar %d", t + 1);
        w.string(name);
        w.key("volume");
        w.number(0.8);
        w.key("tuning");
        w.beginArray(true);
        for (int pitch : {64, 59, 55, 50, 45, 40}) w.integer(pitch);
        w.endArray();
        w.key("bars");
        w.beginArray();
        for (int b = 0; b < 300; ++b) {
            w.beginObject();
            w.key("index");
            w.integer(b);
            w.key("notes");
            w.beginArray();
            for (int n = 0; n < 40; ++n) {
                w.beginObject(true);
                w.key("start");
                w.integer(b * 1920 + n * 48);
                w.key("length");
                w.integer(48 * (1 + int(random() % 8)));
                w.key("velocity");
                w.integer(40 + int(random() % 88));
                w.key("string");
                w.integer(1 + int(random() % 6));
                w.key("fret");
                w.integer(int(random() % 24));
                w.key("name");
                w.string(kNoteNames[random() % (sizeof kNoteNames / sizeof *kNoteNames)]);
                if (n % 4 == 0) {
                    w.key("bend");
                    w.number(0.25 * int(random() % 9) - 1.0);
                }
                w.endObject();
            }
            w.endArray();
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }
    w.endArray();
    w.endObject();
    std::string text(w.out.data, w.out.count);
    w.free();
    return text;
}

const std::string& song() {
    static const std::string text = makeSong();
    return text;
}

// Which containers go on one line (those holding scalars only, as the song was
// written), decided once in container order: a song writer knows its layout
// from its code, so the timed walk should not search for it.
void layout(const kv::JsonNode* n, std::vector<char>* compact) {
    if (n->type != kv::kJsonArray && n->type != kv::kJsonObject) return;
    bool scalars = n->firstChild != nullptr;
    for (const kv::JsonNode* c = n->firstChild; c; c = c->next)
        if (c->type == kv::kJsonArray || c->type == kv::kJsonObject) scalars = false;
    compact->push_back(scalars);
    for (const kv::JsonNode* c = n->firstChild; c; c = c->next) layout(c, compact);
}

void writeNode(kv::JsonWriter* w, const kv::JsonNode* n, const char** compact) {
    switch (n->type) {
        case kv::kJsonNull: w->null(); break;
        case kv::kJsonBool: w->boolean(n->boolValue != 0); break;
        case kv::kJsonNumber: w->number(n->number); break;
        case kv::kJsonString: w->string(n->string); break;
        case kv::kJsonArray:
        case kv::kJsonObject: {
            bool object = n->type == kv::kJsonObject;
            bool oneLine = *(*compact)++ != 0;
            if (object) {
                w->beginObject(oneLine);
            } else {
                w->beginArray(oneLine);
            }
            for (const kv::JsonNode* c = n->firstChild; c; c = c->next) {
                if (object) w->key(c->name);
                writeNode(w, c, compact);
            }
            if (object) {
                w->endObject();
            } else {
                w->endArray();
            }
            break;
        }
    }
}

void BM_ZarnParse(benchmark::State& state) {
    const std::string& text = song();
    kv::Arena arena;
    arena.init(nullptr, 4 << 20);
    for (auto _ : state) {
        arena.reset();
        kv::JsonNode* root = kv::jsonParse(text.data(), text.size(), &arena);
        if (!root) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    arena.freeAll();
}
BENCHMARK(BM_ZarnParse)->Unit(benchmark::kMillisecond);

void BM_ZarnWrite(benchmark::State& state) {
    const std::string& text = song();
    kv::Arena arena;
    arena.init(nullptr, 4 << 20);
    kv::JsonNode* root = kv::jsonParse(text.data(), text.size(), &arena);
    std::vector<char> compact;
    layout(root, &compact);
    uint64_t written = 0;
    for (auto _ : state) {
        kv::JsonWriter w;
        w.init(nullptr);
        const char* next = compact.data();
        writeNode(&w, root, &next);
        written = w.out.count;
        benchmark::DoNotOptimize(w.out.data);
        w.free();
    }
    if (written != text.size()) state.SkipWithError("written text differs in size");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["out_bytes"] = double(written);
    arena.freeAll();
}
BENCHMARK(BM_ZarnWrite)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = song();
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text.begin(), text.end());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
    const std::string& text = song();
    nlohmann::json document = nlohmann::json::parse(text.begin(), text.end());
    size_t written = 0;
    for (auto _ : state) {
        std::string out = document.dump();
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["out_bytes"] = double(written);
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& text = song();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite(benchmark::State& state) {
    const std::string& text = song();
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    size_t written = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        written = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["out_bytes"] = double(written);
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

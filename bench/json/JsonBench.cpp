// Reading and writing JSON beside RapidJSON and nlohmann::json, on four data
// sets: a song-shaped document (note objects, integers, short names), decimal
// numbers of every size, text full of escapes and non-ASCII characters, and
// a very large song.
//
// Fair terms: every parser builds a fresh document each iteration (our arena
// too); RapidJSON parses with full-precision rounding, as ours does; writers
// replay one recorded stream of calls, so only the writing is timed, compact
// beside compact and indented beside indented (two spaces a level for both).
// Throughput is the data set's compact size per second for every figure.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/io/json/Json.h"

namespace {

// One writer call of the recorded stream.
struct Event {
    enum Kind : uint8_t { kBeginObject, kEndObject, kBeginArray, kEndArray, kKey, kString, kInteger, kNumber, kBool };
    Kind kind;
    uint32_t length;  // texts
    const char* text;
    int64_t integer;
    double number;
};

struct Tape {
    std::vector<Event> events;
    std::vector<std::string> texts;  // owned texts; stable once recorded
    std::string compact;             // the set as our writer's compact text, for the parsers

    void add(Event::Kind kind) { events.push_back({kind, 0, nullptr, 0, 0.0}); }
    void text(Event::Kind kind, std::string s) {
        texts.push_back(std::move(s));
        events.push_back({kind, 0, nullptr, 0, 0.0});
    }
    void integer(int64_t v) { events.push_back({Event::kInteger, 0, nullptr, v, 0.0}); }
    void number(double v) { events.push_back({Event::kNumber, 0, nullptr, 0, v}); }
    void boolean(bool v) { events.push_back({Event::kBool, 0, nullptr, v ? 1 : 0, 0.0}); }
    void key(const char* k) { text(Event::kKey, k); }

    // Points the text events at their texts once no text moves any more.
    void seal() {
        size_t t = 0;
        for (Event& e : events)
            if (e.kind == Event::kKey || e.kind == Event::kString) {
                e.text = texts[t].data();
                e.length = uint32_t(texts[t].size());
                ++t;
            }
    }
};

constexpr const char* kNoteNames[] = {"E2", "F#2", "A2", "B2", "C#3", "D3", "E3", "G3", "A3",
                                      "B3", "C4",  "D4", "E4", "F#4", "G4", "A4", "Bb4", "C5"};

// Tracks of bars of note objects: 16 tracks of `bars` bars of 40 notes.
void songOf(Tape* t, int bars) {
    std::mt19937 random(42);
    t->add(Event::kBeginObject);
    t->key("format");
    t->text(Event::kString, "zarn-song");
    t->key("title");
    t->text(Event::kString, "Benchmark \"Song\" \xc3\xa9");
    t->key("tempo");
    t->number(132.5);
    t->key("tracks");
    t->add(Event::kBeginArray);
    for (int tr = 0; tr < 16; ++tr) {
        t->add(Event::kBeginObject);
        t->key("name");
        t->text(Event::kString, "Guitar " + std::to_string(tr + 1));
        t->key("volume");
        t->number(0.8);
        t->key("muted");
        t->boolean(tr % 3 == 0);
        t->key("tuning");
        t->add(Event::kBeginArray);
        for (int pitch : {64, 59, 55, 50, 45, 40}) t->integer(pitch);
        t->add(Event::kEndArray);
        t->key("bars");
        t->add(Event::kBeginArray);
        for (int b = 0; b < bars; ++b) {
            t->add(Event::kBeginObject);
            t->key("index");
            t->integer(b);
            t->key("notes");
            t->add(Event::kBeginArray);
            for (int n = 0; n < 40; ++n) {
                t->add(Event::kBeginObject);
                t->key("start");
                t->integer(b * 1920 + n * 48);
                t->key("length");
                t->integer(48 * (1 + int(random() % 8)));
                t->key("velocity");
                t->integer(40 + int(random() % 88));
                t->key("string");
                t->integer(1 + int(random() % 6));
                t->key("fret");
                t->integer(int(random() % 24));
                t->key("name");
                t->text(Event::kString, kNoteNames[random() % (sizeof kNoteNames / sizeof *kNoteNames)]);
                if (n % 4 == 0) {
                    t->key("bend");
                    t->number(0.25 * int(random() % 9) - 1.0);
                }
                t->add(Event::kEndObject);
            }
            t->add(Event::kEndArray);
            t->add(Event::kEndObject);
        }
        t->add(Event::kEndArray);
        t->add(Event::kEndObject);
    }
    t->add(Event::kEndArray);
    t->add(Event::kEndObject);
}

// A long song, about 3.5 MB compact.
void songSet(Tape* t) { songOf(t, 60); }

// A very long one, about 16 MB: past 32 MB of room our writer's block comes
// fresh from the system on every write (the C runtime's largest heap block),
// where a text grown by realloc stays in the heap.
void largeSongSet(Tape* t) { songOf(t, 300); }

// Decimals as measurements and curves hold them: a few places, full
// precision, very small and very large, negative, whole.
void numbersSet(Tape* t) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    t->add(Event::kBeginObject);
    t->key("series");
    t->add(Event::kBeginArray);
    for (int s = 0; s < 2000; ++s) {
        t->add(Event::kBeginObject);
        t->key("name");
        t->text(Event::kString, "curve " + std::to_string(s));
        t->key("values");
        t->add(Event::kBeginArray);
        for (int i = 0; i < 200; ++i) {
            double v;
            switch (i % 6) {
                case 0: v = double(int64_t(unit(random) * 100000)) / 1000.0; break;  // 12.345
                case 1: v = unit(random); break;                        // 0.7412...
                case 2: v = (unit(random) - 0.5) * 1e6; break;          // -123456.78...
                case 3: v = unit(random) * 1e-7; break;                 // 3.1e-08
                case 4: v = unit(random) * 1e20; break;                 // 4.2e+19
                default: v = double(int64_t(unit(random) * 1000) - 500); break;  // whole
            }
            t->number(v);
        }
        t->add(Event::kEndArray);
        t->add(Event::kEndObject);
    }
    t->add(Event::kEndArray);
    t->add(Event::kEndObject);
}

// Lyrics and notes in several scripts with quotes, backslashes, tabs, line
// breaks and other control characters.
void textSet(Tape* t) {
    static const char* const kPieces[] = {
        "la ",      "\xC3\xA9t\xC3\xA9 ", "\xE6\xAD\x8C ", "\xD0\xBF\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F ",
        "\"go\" ",  "C:\\songs\\ ",       "\t",            "\n",
        "\x01",     "\xF0\x9F\x8E\xB8 ",  "slow down, ",   "\xE2\x99\xAF\xE2\x99\xAD ",
        "verse 2 ", "/ ",                 "\r\n",          "a long plain stretch of words without escapes ",
    };
    std::mt19937 random(3);
    t->add(Event::kBeginObject);
    t->key("lines");
    t->add(Event::kBeginArray);
    for (int i = 0; i < 60000; ++i) {
        t->add(Event::kBeginObject);
        t->key("text");
        std::string s;
        for (int p = 0, n = 2 + int(random() % 10); p < n; ++p) s += kPieces[random() % 16];
        t->text(Event::kString, s);
        t->key("note");
        t->text(Event::kString, kPieces[random() % 16]);
        t->add(Event::kEndObject);
    }
    t->add(Event::kEndArray);
    t->add(Event::kEndObject);
}

// Our writer replaying the tape; compact writes everything on one line.
void writeZarn(const Tape& t, kv::JsonWriter* w, bool compact) {
    for (const Event& e : t.events) {
        switch (e.kind) {
            case Event::kBeginObject: w->beginObject(compact); break;
            case Event::kEndObject: w->endObject(); break;
            case Event::kBeginArray: w->beginArray(compact); break;
            case Event::kEndArray: w->endArray(); break;
            case Event::kKey: w->keyN(e.text, e.length); break;
            case Event::kString: w->stringN(e.text, e.length); break;
            case Event::kInteger: w->integer(e.integer); break;
            case Event::kNumber: w->number(e.number); break;
            case Event::kBool: w->boolean(e.integer != 0); break;
        }
    }
}

template <class Writer>
void writeRapid(const Tape& t, Writer* w) {
    for (const Event& e : t.events) {
        switch (e.kind) {
            case Event::kBeginObject: w->StartObject(); break;
            case Event::kEndObject: w->EndObject(); break;
            case Event::kBeginArray: w->StartArray(); break;
            case Event::kEndArray: w->EndArray(); break;
            case Event::kKey: w->Key(e.text, e.length); break;
            case Event::kString: w->String(e.text, e.length); break;
            case Event::kInteger: w->Int64(e.integer); break;
            case Event::kNumber: w->Double(e.number); break;
            case Event::kBool: w->Bool(e.integer != 0); break;
        }
    }
}

Tape* makeTape(void (*fill)(Tape*)) {
    Tape* t = new Tape;
    fill(t);
    t->seal();
    kv::JsonWriter w;
    w.init(nullptr);
    writeZarn(*t, &w, true);
    t->compact.assign(w.out.data, w.out.count);
    w.free();
    return t;
}

const Tape& tape(int set) {
    static const Tape* tapes[4] = {makeTape(songSet), makeTape(numbersSet), makeTape(textSet),
                                   makeTape(largeSongSet)};
    return *tapes[set];
}

const char* const kSetNames[] = {"song", "numbers", "text", "large song"};

void label(benchmark::State& state, int set) {
    state.SetLabel(kSetNames[set]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tape(set).compact.size()));
}

void BM_ZarnParse(benchmark::State& state) {
    const int set = int(state.range(0));
    const std::string& text = tape(set).compact;
    for (auto _ : state) {
        kv::Arena arena;
        arena.init(nullptr, 4 << 20);
        kv::JsonNode* root = kv::jsonParse(text.data(), text.size(), &arena);
        if (!root) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
        arena.freeAll();
    }
    label(state, set);
}

void BM_RapidJsonParse(benchmark::State& state) {
    const int set = int(state.range(0));
    const std::string& text = tape(set).compact;
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&document);
    }
    label(state, set);
}

void BM_NlohmannParse(benchmark::State& state) {
    const int set = int(state.range(0));
    const std::string& text = tape(set).compact;
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text.begin(), text.end());
        benchmark::DoNotOptimize(document);
    }
    label(state, set);
}

template <bool kCompact>
void BM_ZarnWrite(benchmark::State& state) {
    const int set = int(state.range(0));
    const Tape& t = tape(set);
    uint64_t written = 0;
    for (auto _ : state) {
        kv::JsonWriter w;
        w.init(nullptr);
        writeZarn(t, &w, kCompact);
        written = w.out.count;
        benchmark::DoNotOptimize(w.out.data);
        w.free();
    }
    label(state, set);
    state.counters["out_bytes"] = double(written);
}

// Compact (Writer) or indented by two spaces (PrettyWriter).
template <class Writer>
void BM_RapidJsonWrite(benchmark::State& state) {
    const int set = int(state.range(0));
    const Tape& t = tape(set);
    size_t written = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        if constexpr (!std::is_same_v<Writer, rapidjson::Writer<rapidjson::StringBuffer>>) writer.SetIndent(' ', 2);
        writeRapid(t, &writer);
        written = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    label(state, set);
    state.counters["out_bytes"] = double(written);
}

void BM_NlohmannDump(benchmark::State& state) {
    const int set = int(state.range(0));
    nlohmann::json document = nlohmann::json::parse(tape(set).compact);
    size_t written = 0;
    for (auto _ : state) {
        std::string out = document.dump();
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    label(state, set);
    state.counters["out_bytes"] = double(written);
}

#define KV_SETS ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ZarnParse) KV_SETS;
BENCHMARK(BM_RapidJsonParse) KV_SETS;
BENCHMARK(BM_NlohmannParse) KV_SETS;
BENCHMARK_TEMPLATE(BM_ZarnWrite, true)->Name("BM_ZarnWriteCompact") KV_SETS;
BENCHMARK_TEMPLATE(BM_RapidJsonWrite, rapidjson::Writer<rapidjson::StringBuffer>)->Name("BM_RapidJsonWriteCompact")
    KV_SETS;
BENCHMARK_TEMPLATE(BM_ZarnWrite, false)->Name("BM_ZarnWriteIndented") KV_SETS;
BENCHMARK_TEMPLATE(BM_RapidJsonWrite, rapidjson::PrettyWriter<rapidjson::StringBuffer>)
    ->Name("BM_RapidJsonWriteIndented") KV_SETS;
BENCHMARK(BM_NlohmannDump) KV_SETS;

}  // namespace

BENCHMARK_MAIN();

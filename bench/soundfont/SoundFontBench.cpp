// A General MIDI song of about a hundred simultaneous voices played through
// our SoundFont device and through `fluidsynth -F` (Debian fluidsynth) with
// the same SoundFont and sample rate, reverb and chorus off. Both report how
// many times faster than real time they render ("x_realtime"). fluidsynth's
// figure has its SoundFont load time taken out: it is timed once more on a
// song of one note and that time subtracted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/audio/instruments/soundfont/SoundFontDevice.h"

namespace kv {
namespace {

const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr double kRate = 44100;
constexpr double kSongSeconds = 60;
constexpr uint32_t kBlock = 256;

struct SongEvent {
    double time;
    uint8_t status, a, b;  // MIDI bytes
};

// Eight melodic channels play three-note chords of 1.5 s every second,
// staggered, and channel 9 a drum groove.
std::vector<SongEvent> makeSong(double seconds) {
    const uint8_t programs[8] = {0, 24, 33, 48, 56, 73, 19, 40};
    const uint8_t channels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<SongEvent> events;
    for (int i = 0; i < 8; i++) events.push_back({0, uint8_t(0xC0 | channels[i]), programs[i], 0});
    const int roots[4] = {48, 53, 55, 50};
    for (double t = 0; t + 1.5 < seconds; t += 1.0) {
        int bar = int(t);
        for (int i = 0; i < 8; i++) {
            double start = t + i * 0.06;
            int root = roots[bar % 4] + (i % 3) * 12 - (i == 2 ? 24 : 0);
            for (int k : {0, 4, 7}) {
                events.push_back({start, uint8_t(0x90 | channels[i]), uint8_t(root + k), uint8_t(70 + 5 * i)});
                events.push_back({start + 1.5, uint8_t(0x80 | channels[i]), uint8_t(root + k), 0});
            }
        }
        for (int s = 0; s < 8; s++) {
            double at = t + s * 0.125;
            uint8_t drum = s % 4 == 0 ? 36 : s % 4 == 2 ? 38 : 42;
            events.push_back({at, 0x99, drum, 100});
            events.push_back({at + 0.1, 0x89, drum, 0});
            if (s == 0 && bar % 4 == 0) events.push_back({at, 0x99, 49, 110}), events.push_back({at + 0.1, 0x89, 49, 0});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const SongEvent& x, const SongEvent& y) { return x.time < y.time; });
    return events;
}

void writeMidi(const std::vector<SongEvent>& events, const std::string& path) {
    // Format 0, 480 ticks per quarter at 120 bpm: 960 ticks per second.
    std::string track;
    auto varLen = [&](uint32_t v) {
        char bytes[5];
        int n = 0;
        bytes[n++] = char(v & 0x7F);
        while (v >>= 7) bytes[n++] = char(0x80 | (v & 0x7F));
        while (n) track += bytes[--n];
    };
    uint32_t last = 0;
    for (const SongEvent& e : events) {
        uint32_t tick = uint32_t(e.time * 960 + 0.5);
        varLen(tick - last);
        last = tick;
        track += char(e.status);
        track += char(e.a);
        if ((e.status & 0xF0) != 0xC0) track += char(e.b);
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string file = std::string("MThd") + be32(6) + std::string("\x00\x00\x00\x01\x01\xE0", 6) + "MTrk" + be32(uint32_t(track.size())) + track;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) std::fwrite(file.data(), 1, file.size(), f), std::fclose(f);
}

SoundFontRef* sharedFont() {
    static SoundFontRef* ref = SoundFontRef::load(kFont);
    return ref;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_ZarnSoundFont(benchmark::State& state) {
    SoundFontRef* ref = sharedFont();
    if (!ref) {
        state.SkipWithError("FluidR3_GM.sf2 missing (setup.sh installs it)");
        return;
    }
    std::vector<SongEvent> song = makeSong(kSongSeconds);
    std::vector<float> out(2 * kBlock);
    double rendered = 0, busy = 0, voiceSum = 0, voicePeak = 0, blocks = 0;
    for (auto _ : state) {
        InstrumentDevice* d = SoundFontDevice::create(nullptr, ref, kRate, kBlock);
        const SoundFont* font = static_cast<SoundFontDevice*>(d->self)->font;
        auto start = std::chrono::steady_clock::now();
        size_t next = 0;
        uint64_t frames = uint64_t(kSongSeconds * kRate);
        for (uint64_t at = 0; at < frames; at += kBlock) {
            double now = double(at) / kRate;
            for (; next < song.size() && song[next].time <= now; next++) {
                const SongEvent& e = song[next];
                uint8_t ch = e.status & 0x0F;
                switch (e.status & 0xF0) {
                    case 0x90: {
                        NoteEvent n{};
                        n.channel = ch, n.pitch = e.a, n.velocity = e.b, n.string = kNoString;
                        d->noteOn(d->self, &n);
                        break;
                    }
                    case 0x80: d->noteOff(d->self, ch, e.a, 0, kNoString); break;
                    case 0xC0: d->programChange(d->self, ch, e.a); break;
                }
            }
            d->render(d->self, out.data(), kBlock);
            int active = 0;
            for (int32_t v = 0; v < font->voiceCount; v++) active += font->voices[v].playingPreset >= 0;
            voiceSum += active, voicePeak = std::max(voicePeak, double(active)), blocks++;
            benchmark::DoNotOptimize(out.data());
        }
        busy += seconds(start);
        rendered += kSongSeconds;
        d->destroy(d->self);
    }
    state.counters["x_realtime"] = rendered / busy;
    state.counters["voices_mean"] = voiceSum / blocks;
    state.counters["voices_peak"] = voicePeak;
}

double runFluidsynth(const std::string& midi) {
    std::string command = std::string("fluidsynth -q -n -i -R 0 -C 0 -r 44100 -o synth.polyphony=256 -F /tmp/zarn-bench-fluid.raw ") +
                          kFont + " " + midi + " > /dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double t = seconds(start);
    return rc == 0 ? t : -1;
}

void BM_FluidsynthFastRender(benchmark::State& state) {
    std::string midi = "/tmp/zarn-bench-song.mid", tiny = "/tmp/zarn-bench-one-note.mid";
    writeMidi(makeSong(kSongSeconds), midi);
    writeMidi({{0, 0x90, 60, 1}, {0.01, 0x80, 60, 0}}, tiny);
    double rendered = 0, busy = 0, load = 0;
    for (auto _ : state) {
        double whole = runFluidsynth(midi), empty = runFluidsynth(tiny);
        if (whole < 0 || empty < 0) {
            state.SkipWithError("fluidsynth failed (setup.sh installs it)");
            return;
        }
        busy += whole - empty;
        load += empty;
        rendered += kSongSeconds;
    }
    state.counters["x_realtime"] = rendered / busy;
    state.counters["load_s"] = load / double(state.iterations());
    std::remove("/tmp/zarn-bench-fluid.raw");
}

BENCHMARK(BM_ZarnSoundFont)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FluidsynthFastRender)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();

// Tempo and meter maps built from arbitrary rows that the song's row checks
// accept (ticks 0 or more, tempos above 0 and finite, valid meters): every
// conversion stays finite, nothing divides by zero or makes a NaN, and ticks
// go to seconds and back onto themselves.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audio/engine/BeatGrid.h"
#include "core/model/MeterMap.h"
#include "core/model/TempoMap.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool has(size_t n) const { return size - at >= n; }
    template <class T>
    T take() {
        T value{};
        if (has(sizeof(T))) std::memcpy(&value, data + at, sizeof(T));
        at += has(sizeof(T)) ? sizeof(T) : size - at;
        return value;
    }
};

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "tempo_maps: %s\n", what);
    std::abort();
}

void requireFinite(double v, const char* what) { require(std::isfinite(v), what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    kv::TempoMap tempo{};
    kv::MeterMap meters{};
    tempo.init(nullptr, 120.0);
    meters.init(nullptr);

    uint8_t rows = in.take<uint8_t>() % 64;
    for (uint8_t i = 0; i < rows && in.has(1); ++i) {
        uint8_t op = in.take<uint8_t>();
        if (op % 4 == 3) {
            uint32_t bar = in.take<uint32_t>();
            uint8_t n = in.take<uint8_t>();
            uint8_t d = in.take<uint8_t>();
            if (op & 0x80)
                meters.remove(bar);
            else
                meters.set(bar, n, d, op & 0x40);
            continue;
        }
        int64_t tick = in.take<int64_t>() & INT64_MAX;
        if (op & 0x40) tick &= 0xFFFFFFFF;  // the ticks the editor allows
        double bpm = in.take<double>();
        if (op % 4 == 2) {
            tempo.remove(tick);
            continue;
        }
        if (!(bpm > 0.0) || !std::isfinite(bpm)) continue;  // refused by the row checks
        tempo.set(tick, bpm, op & 1);
    }
    if (in.has(8)) tempo.setStartSeconds(double(in.take<int32_t>()) / 16.0);

    std::feclearexcept(FE_ALL_EXCEPT);
    for (const kv::TempoPoint& p : tempo.points) requireFinite(p.seconds, "point seconds");
    double before = -INFINITY;
    for (const kv::TempoPoint& p : tempo.points) {
        require(p.seconds >= before, "time runs backwards");
        before = p.seconds;
    }
    while (in.has(4)) {
        uint32_t probe = in.take<uint32_t>();
        const kv::TempoPoint& p = tempo.points[probe % tempo.points.count];
        double tick = double(p.tick) + double(int32_t(probe)) / 64.0;
        double seconds = tempo.secondsAt(tick);
        requireFinite(seconds, "secondsAt");
        double back = tempo.tickAt(seconds);
        requireFinite(back, "tickAt");
        double bpm = tempo.bpmAt(tick);
        require(bpm > 0.0 && std::isfinite(bpm), "bpmAt");
        // Within the playable tempos and ticks a round trip lands on its tick.
        bool playable = true;
        for (const kv::TempoPoint& q : tempo.points)
            playable = playable && q.bpm >= 10.0 && q.bpm <= 1000.0 && q.tick <= 0xFFFFFFFF;
        if (playable && std::fabs(tick) < 4294967296.0) require(std::fabs(back - tick) < 1.0, "round trip");

        int64_t t = int64_t(probe) * 7;
        uint32_t bar = meters.barOf(t);
        require(meters.barStart(bar) <= t, "barStart after its tick");
        require(meters.barLength(bar) > 0 && meters.beatLength(bar) > 0, "empty bar");
        bool startsBar = false;
        require(meters.nextBeat(double(t), &startsBar) >= t, "nextBeat behind");
        require(meters.nearestBeat(double(t)) >= 0, "nearestBeat");
        kv::BeatGrid grid{};
        kv::beatGridAt(&grid, &tempo, &meters, seconds, probe % 5, 1.0, probe & 1);
        require(std::isfinite(grid.beatSeconds) && grid.beatSeconds >= 0.0, "beat grid");
    }
    require(!std::fetestexcept(FE_DIVBYZERO | FE_INVALID), "division by zero or NaN");

    kv::TempoMap stepped{};
    stepped.points.init(nullptr);
    bool small = true;
    for (uint32_t i = 0; i + 1 < tempo.points.count; ++i)
        small = small && tempo.points[i + 1].tick - tempo.points[i].tick < 100000;
    if (small) tempo.stepRamps(960, &stepped);
    stepped.free();
    tempo.free();
    meters.free();
    return 0;
}

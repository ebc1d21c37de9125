#include "core/audio/engine/BeatGrid.h"

#include <cmath>

namespace kv {

namespace {

// Ticks past this are treated as this tick; no song reaches it.
constexpr double kMaxTick = 0x1p62;

}  // namespace

BeatGrid* beatGridAt(BeatGrid* out, const TempoMap* tempo, const MeterMap* meters, double seconds, uint32_t bars,
                     double speed, bool dottedBeats) {
    *out = BeatGrid{0, 4, 0.0};
    if (bars == 0) return out;
    static const TempoMap kNoTempo{};
    static const MeterMap kNoMeters{};
    if (!tempo) tempo = &kNoTempo;
    if (!meters) meters = &kNoMeters;

    double at = std::trunc(tempo->tickAt(seconds));
    if (!(at > 0.0)) at = 0.0;  // also a time that maps to no tick
    if (at > kMaxTick) at = kMaxTick;
    int64_t tick = int64_t(at);
    uint32_t bar = meters->barOf(tick);
    Meter meter = meters->meterAt(bar);
    uint32_t n = meter.numerator;
    int64_t beat = meters->beatLength(bar);

    uint32_t perBar = n ? n : 4;
    if (dottedBeats && meter.denominator >= 8 && n >= 4 && n % 3 == 0) {
        perBar = n / 3;
        beat *= 3;
    }
    double rate = speed > 0.0 ? speed : 1.0;
    out->beatsPerBar = perBar;
    out->beatSeconds = (tempo->secondsAt(double(tick + beat)) - tempo->secondsAt(double(tick))) / rate;
    uint64_t beats = uint64_t(bars) * perBar;
    out->beats = beats > UINT32_MAX ? UINT32_MAX : uint32_t(beats);
    return out;
}

}  // namespace kv

// Reads the input as a song text and compiles it into a Performance, twice.
// Whatever the song holds, the build must finish with events in play order,
// velocities 1..127, every event found by its identity, and the same bytes
// both times.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audio/performance/Performance.h"
#include "core/io/song/SongJson.h"
#include "core/model/Document.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "performance: %s\n", what);
    std::abort();
}

int32_t anyPort(uint32_t destination) { return destination % 3 == 0 ? -1 : int32_t(destination % 5); }

struct Song {
    kv::Document d;
    Song() { d.init(nullptr); }
    ~Song() { d.free(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Song s;
    uint32_t dropped = 0;
    kv::SongJsonReadOptions read{2, true, nullptr, nullptr};
    if (kv::readSongJson(reinterpret_cast<const char*>(data), size, &s.d, read, &dropped) != kv::kSongJsonRead)
        return 0;
    kv::PerformanceOptions o{};
    o.realTime = size % 2;
    o.keyShift = int8_t(int(size % 25) - 12);
    o.midiDeviceInfo = anyPort;
    kv::Performance* a = kv::buildPerformance(&s.d, nullptr, 1, &o);
    kv::Performance* b = kv::buildPerformance(&s.d, nullptr, 1, &o);
    require(a->events.count == b->events.count, "event counts differ");
    require(a->events.count == 0 ||
                std::memcmp(a->events.data, b->events.data, sizeof(kv::PerfEvent) * a->events.count) == 0,
            "two builds differ");
    for (uint32_t i = 0; i < a->events.count; ++i) {
        const kv::PerfEvent& e = a->events[i];
        require(!std::isnan(e.startSeconds) && !std::isnan(e.endSeconds), "time is not a number");
        require(e.velocity >= 1 && e.velocity <= 127, "velocity out of range");
        require(e.pitch <= 127, "pitch out of range");
        require(e.pitchPointCount <= kv::kEventPitchPoints && e.levelPointCount <= kv::kEventLevelPoints, "curve");
        if (i) require(!kv::eventBefore(e, a->events[i - 1]), "events out of order");
        const int32_t at = kv::Performance::findEvent(a, e.note, e.source, e.pass, e.part, e.copy);
        require(at >= 0, "event not found by its identity");
    }
    for (uint32_t i = 1; i < a->midiOutNotes.count; ++i)
        require(a->midiOutNotes[i - 1].startSeconds <= a->midiOutNotes[i].startSeconds, "MIDI notes out of order");
    kv::Performance::free(a);
    kv::Performance::free(b);
    return 0;
}

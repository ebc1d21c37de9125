#include "core/audio/performance/Performance.h"

#include "core/audio/performance/PerformanceBuild.h"
#include "core/model/LaneTargets.h"

namespace kv {

void Performance::free(Performance* p) {
    if (!p) return;
    p->events.free();
    p->eventIndex.free();
    p->tracks.free();
    p->layouts.free();
    p->recordings.free();
    p->audioClips.free();
    p->recordingPoints.free();
    p->tempo.free();
    p->meters.free();
    p->midiOutNotes.free();
    p->midiOutPitchPoints.free();
    p->midiOutSetups.free();
    p->midiControlRoutes.free();
    p->automationLanes.free();
    p->automationPoints.free();
    Allocator* a = allocatorOrDefault(p->allocator);
    a->free(a->user, p, sizeof(Performance));
}

namespace {

// First item whose start is not below the key.
template <class T>
uint32_t firstStartingAt(const T* items, uint32_t count, double key) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (items[mid].startSeconds < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace

// Audio thread: never allocates, locks or waits.
uint32_t Performance::firstEventAt(const Performance* p, double seconds) {
    return firstStartingAt(p->events.data, p->events.count, seconds);
}

// Audio thread: never allocates, locks or waits.
uint32_t Performance::firstMidiOutAt(const Performance* p, double seconds) {
    return firstStartingAt(p->midiOutNotes.data, p->midiOutNotes.count, seconds - 1e-9);
}

uint64_t eventIdentityHash(uint64_t note, int32_t source, uint16_t pass, uint8_t part, int16_t copy) {
    const uint16_t c = uint16_t(copy);
    const uint64_t k = (uint64_t(c & 0xFF) << 56) | (uint64_t(part) << 48) | (uint64_t(pass) << 32) |
                       uint64_t(uint32_t(source));
    const uint64_t h = (note * 0x9E3779B97F4A7C15ull) ^ (0xC2B2AE3D27D4EB4Full * k) ^
                       (0x165667B19E3779F9ull * uint64_t(c >> 8));
    return h ^ (h >> 29);
}

void buildEventIndex(Performance* p) {
    uint32_t size = 16;
    while (size < uint64_t(p->events.count) * 2) size *= 2;
    p->eventIndex.clear();
    p->eventIndex.pushZeroed(size);
    uint32_t* slots = p->eventIndex.data;
    for (uint32_t i = 0; i < p->events.count; ++i) {
        const PerfEvent& e = p->events.data[i];
        uint32_t slot = uint32_t(eventIdentityHash(e.note, e.source, e.pass, e.part, e.copy)) & (size - 1);
        while (slots[slot]) slot = (slot + 1) & (size - 1);
        slots[slot] = i + 1;
    }
}

// Audio thread: never allocates, locks or waits.
int32_t Performance::findEvent(const Performance* p, uint64_t note, int32_t source, uint16_t pass, uint8_t part,
                               int16_t copy) {
    const uint32_t size = p->eventIndex.count;
    if (size == 0) return -1;
    uint32_t slot = uint32_t(eventIdentityHash(note, source, pass, part, copy)) & (size - 1);
    for (uint32_t probes = 0; probes < size; ++probes) {
        const uint32_t entry = p->eventIndex.data[slot];
        if (entry == 0) return -1;
        const PerfEvent& e = p->events.data[entry - 1];
        if (e.note == note && e.source == source && e.pass == pass && e.part == part && e.copy == copy)
            return int32_t(entry - 1);
        slot = (slot + 1) & (size - 1);
    }
    return -1;
}

bool eventBefore(const PerfEvent& a, const PerfEvent& b) {
    if (a.startSeconds != b.startSeconds) return a.startSeconds < b.startSeconds;
    if (a.track != b.track) return a.track < b.track;
    if (a.string != b.string) return a.string < b.string;
    if (a.source != b.source) return uint32_t(a.source) < uint32_t(b.source);
    if (a.pass != b.pass) return a.pass < b.pass;
    if (a.part != b.part) return a.part < b.part;
    return uint32_t(a.note) < uint32_t(b.note);
}

const char* stemName(uint32_t stem) {
    static const char* const kNames[4] = {"Drums", "Bass", "Other", "Vocals"};
    return stem < 4 ? kNames[stem] : "";
}

// Audio thread: never allocates, locks or waits.
bool automationValueAt(const AutomationPointPlay* points, uint32_t count, double seconds, double* out) {
    if (count == 0 || seconds < points[0].seconds) return false;
    uint32_t lo = 0, hi = count;  // first point later than the time
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (points[mid].seconds <= seconds) lo = mid + 1;
        else hi = mid;
    }
    const AutomationPointPlay& at = points[lo - 1];
    if (at.shape == 4) return false;
    if (lo == count) {
        *out = at.value;
        return true;
    }
    const AutomationPointPlay& next = points[lo];
    const double span = next.seconds - at.seconds;
    const double x = span > 0 ? (seconds - at.seconds) / span : 1.0;
    *out = at.value + (double(next.value) - at.value) * automationCurve(at.shape, at.amount, x);
    return true;
}

}  // namespace kv

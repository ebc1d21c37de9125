#include <algorithm>
#include <cmath>

#include "core/model/Document.h"

// The synced tempo map (the song following a leading recording) and the
// recordings' time maps, rebuilt from the sync pins.

namespace kv {

namespace {

constexpr uint32_t kMaxPins = 4096;

bool hasVideo(const MediaSource& s) { return MediaSources::isYouTubePath(s.path) || s.videoId[0] != 0; }
bool hasAudio(const MediaSource& s) { return s.frameCount > 0; }
bool isVideoOnly(const MediaSource& s) { return hasVideo(s) && !hasAudio(s); }

uint32_t pinCount(const Document& d, uint32_t recording) {
    uint32_t n = 0;
    for (const SyncPin& p : d.syncPins) n += p.recording == recording;
    return n;
}

struct Pin {
    int64_t tick;
    double seconds;
    uint8_t kind;
};

// Pins of a recording by tick (equal ticks keep table order), at most max.
uint32_t sortedPins(const Document& d, uint32_t recording, Pin* out, uint32_t max) {
    Array<Pin> all;
    all.init(d.allocator);
    for (const SyncPin& p : d.syncPins)
        if (p.recording == recording) all.push(Pin{p.tick, p.seconds, p.kind});
    std::stable_sort(all.begin(), all.end(), [](const Pin& a, const Pin& b) { return a.tick < b.tick; });
    uint32_t n = all.count < max ? all.count : max;
    for (uint32_t i = 0; i < n; ++i) out[i] = all.data[i];
    all.free();
    return n;
}

// A weighted least-squares line of seconds over ticks through pins i-2..i+2
// (anchors weigh 4, taps 1), at pin i's tick; false when the ticks have no spread.
bool fittedTime(const Pin* pins, uint32_t n, uint32_t i, double* out) {
    uint32_t lo = i >= 2 ? i - 2 : 0;
    uint32_t hi = i + 2 < n ? i + 2 : n - 1;
    double sw = 0, sx = 0, sy = 0;
    for (uint32_t k = lo; k <= hi; ++k) {
        double w = pins[k].kind == kSyncPinAnchor ? 4.0 : 1.0;
        sw += w;
        sx += w * double(pins[k].tick);
        sy += w * pins[k].seconds;
    }
    double mx = sx / sw, my = sy / sw;
    double sxx = 0, sxy = 0;
    for (uint32_t k = lo; k <= hi; ++k) {
        double w = pins[k].kind == kSyncPinAnchor ? 4.0 : 1.0;
        double dx = double(pins[k].tick) - mx;
        sxx += w * dx * dx;
        sxy += w * dx * (pins[k].seconds - my);
    }
    if (sxx == 0.0) return false;
    *out = my + sxy / sxx * (double(pins[i].tick) - mx);
    return std::isfinite(*out);
}

void smoothTaps(Pin* pins, uint32_t n, double* fitted) {
    if (n <= 2) return;
    for (uint32_t i = 0; i < n; ++i) {
        fitted[i] = pins[i].seconds;
        double t;
        if (pins[i].kind == kSyncPinTap && fittedTime(pins, n, i, &t)) fitted[i] = t;
    }
    for (uint32_t i = 1; i < n; ++i)
        if (!(fitted[i] > fitted[i - 1])) return;  // not rising: the raw times stay
    for (uint32_t i = 0; i < n; ++i) pins[i].seconds = fitted[i];
}

// Keeps only pins that move on in both ticks and seconds, so every segment
// between them has a finite, positive tempo.
uint32_t risingPins(int64_t* ticks, double* seconds, uint32_t n) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!std::isfinite(seconds[i])) continue;
        if (kept && !(ticks[i] > ticks[kept - 1] && seconds[i] > seconds[kept - 1])) continue;
        ticks[kept] = ticks[i];
        seconds[kept] = seconds[i];
        ++kept;
    }
    return kept;
}

double segmentBpm(int64_t t0, double s0, int64_t t1, double s1) {
    return double(t1 - t0) / double(kTicksPerQuarter) * 60.0 / (s1 - s0);
}

struct PinBuffers {
    int64_t ticks[kMaxPins];
    double seconds[kMaxPins];
};

void followLead(Document& d, const RecordingPlacement& lead, PinBuffers& b) {
    uint32_t n = d.collectPins(lead.id, b.ticks, b.seconds, kMaxPins);
    for (uint32_t i = 0; i < n; ++i) b.seconds[i] += lead.start;
    n = risingPins(b.ticks, b.seconds, n);
    if (n == 1) {
        d.syncedTempo.copy(d.tempo);
        double at = d.syncedTempo.secondsAt(double(b.ticks[0]));
        d.syncedTempo.setStartSeconds(d.syncedTempo.startSeconds + (b.seconds[0] - at));
        return;
    }
    if (n < 2) return;
    double bpm0 = segmentBpm(b.ticks[0], b.seconds[0], b.ticks[1], b.seconds[1]);
    if (!(bpm0 > 0.0 && std::isfinite(bpm0))) return;
    d.syncedTempo.points.clear();
    d.syncedTempo.set(0, bpm0, false);
    for (uint32_t i = 1; i + 1 < n; ++i) {
        double bpm = segmentBpm(b.ticks[i], b.seconds[i], b.ticks[i + 1], b.seconds[i + 1]);
        if (bpm > 0.0 && std::isfinite(bpm)) d.syncedTempo.set(b.ticks[i], bpm, false);
    }
    d.syncedTempo.setStartSeconds(b.seconds[0] - double(b.ticks[0]) * 60.0 / (bpm0 * double(kTicksPerQuarter)));
}

void mapRecording(Document& d, RecordingMap& map, const RecordingPlacement& r, bool plainMedia, PinBuffers& b) {
    map.recording = r.id;
    map.points.clear();
    map.startRate = 1.0;
    map.endRate = 1.0;
    map.identity = 1;
    if (plainMedia) {
        map.points.push(TimePoint{r.start, 0.0});
        return;
    }
    const TempoMap& song = d.synced ? d.syncedTempo : d.tempo;
    uint32_t n = risingPins(b.ticks, b.seconds, d.collectPins(r.id, b.ticks, b.seconds, kMaxPins));
    if (n == 0) return;
    if (n == 1) {
        map.points.push(TimePoint{song.secondsAt(double(b.ticks[0])), b.seconds[0]});
        return;
    }
    // Walk the pin ticks and the tempo points' ticks together, each once.
    uint32_t pi = 0, ti = 0;
    int64_t lastTick = 0;
    bool walked = false;
    while (pi < n || ti < song.points.count) {
        int64_t o;
        if (ti >= song.points.count || (pi < n && b.ticks[pi] <= song.points[ti].tick)) {
            o = b.ticks[pi];
            if (ti < song.points.count && song.points[ti].tick == o) ++ti;
            ++pi;
        } else {
            o = song.points[ti++].tick;
        }
        if (walked && o == lastTick) continue;
        uint32_t i = 0;
        while (i + 2 < n && o >= b.ticks[i + 1]) ++i;
        double media = b.seconds[i] + (b.seconds[i + 1] - b.seconds[i]) * double(o - b.ticks[i]) /
                                          double(b.ticks[i + 1] - b.ticks[i]);
        double songSeconds = song.secondsAt(double(o));
        lastTick = o;
        walked = true;
        if (!std::isfinite(media) || !std::isfinite(songSeconds)) continue;
        if (map.points.count) {
            const TimePoint& prev = map.points[map.points.count - 1];
            if (!(songSeconds > prev.first && media > prev.second)) continue;
        }
        map.points.push(TimePoint{songSeconds, media});
    }
    if (map.points.count >= 2) {
        const TimePoint* p = map.points.data;
        map.startRate = (p[1].second - p[0].second) / (p[1].first - p[0].first);
        double perTick = (b.seconds[n - 1] - b.seconds[n - 2]) / double(b.ticks[n - 1] - b.ticks[n - 2]);
        map.endRate = perTick * song.bpmAt(double(lastTick)) * double(kTicksPerQuarter) / 60.0;
    }
    auto nearOne = [](double v) { return std::fabs(v - 1.0) <= 1e-9; };
    bool identity = nearOne(map.startRate) && nearOne(map.endRate);
    for (uint32_t k = 1; identity && k < map.points.count; ++k) {
        const TimePoint& a = map.points[k - 1];
        const TimePoint& c = map.points[k];
        identity = nearOne((c.second - a.second) / (c.first - a.first));
    }
    map.identity = identity ? 1 : 0;
}

}  // namespace

uint32_t Document::pinnedRecording() const {
    for (const RecordingPlacement& r : recordings) {
        const MediaSource* s = MediaSources::byId(&media, int32_t(r.source));
        if (s && isVideoOnly(*s) && pinCount(*this, r.id)) return r.id;
    }
    for (const RecordingPlacement& r : recordings) {
        const MediaSource* s = MediaSources::byId(&media, int32_t(r.source));
        if (s && !isVideoOnly(*s) && pinCount(*this, r.id)) return r.id;
    }
    return 0;
}

uint32_t Document::videoRecording() const {
    uint32_t pinned = pinnedRecording();
    if (const RecordingPlacement* r = pinned ? recordingById(pinned) : nullptr) {
        const MediaSource* s = MediaSources::byId(&media, int32_t(r->source));
        if (s && isVideoOnly(*s)) return pinned;
    }
    for (const RecordingPlacement& r : recordings) {
        const MediaSource* s = MediaSources::byId(&media, int32_t(r.source));
        if (s && isVideoOnly(*s)) return r.id;
    }
    return 0;
}

uint32_t Document::collectPins(uint32_t recording, int64_t* ticks, double* seconds, uint32_t max) const {
    if (max > kMaxPins) max = kMaxPins;
    if (max == 0) return 0;
    Allocator* a = allocatorOrDefault(allocator);
    Pin* pins = static_cast<Pin*>(a->alloc(a->user, sizeof(Pin) * max, alignof(Pin)));
    double* fitted = static_cast<double*>(a->alloc(a->user, sizeof(double) * max, alignof(double)));
    KV_CHECK_MSG(pins && fitted, "memory");
    uint32_t n = sortedPins(*this, recording, pins, max);
    smoothTaps(pins, n, fitted);
    for (uint32_t i = 0; i < n; ++i) {
        ticks[i] = pins[i].tick;
        seconds[i] = pins[i].seconds;
    }
    a->free(a->user, fitted, sizeof(double) * max);
    a->free(a->user, pins, sizeof(Pin) * max);
    return n;
}

void Document::rebuildSyncTempo() {
    uint32_t lead = pinnedRecording();
    const RecordingPlacement* leadRow = lead ? recordingById(lead) : nullptr;
    if (leadRow && syncLeader == kSyncLeaderTab) {
        const MediaSource* s = MediaSources::byId(&media, int32_t(leadRow->source));
        if (!s || !isVideoOnly(*s)) leadRow = nullptr;  // audio cannot be stretched to follow
    }
    synced = leadRow ? 1 : 0;

    Allocator* a = allocatorOrDefault(allocator);
    PinBuffers* buffers = static_cast<PinBuffers*>(a->alloc(a->user, sizeof(PinBuffers), alignof(PinBuffers)));
    KV_CHECK_MSG(buffers, "memory");
    if (leadRow) followLead(*this, *leadRow, *buffers);

    while (recordingMaps.count > recordings.count) recordingMaps.pop().points.free();
    while (recordingMaps.count < recordings.count) {
        RecordingMap m{};
        m.points.init(allocator);
        recordingMaps.push(m);
    }
    for (uint32_t i = 0; i < recordings.count; ++i) {
        const RecordingPlacement& r = recordings[i];
        const MediaSource* s = MediaSources::byId(&media, int32_t(r.source));
        bool plain = (leadRow && r.id == leadRow->id) || (s && isVideoOnly(*s));
        mapRecording(*this, recordingMaps[i], r, plain, *buffers);
    }
    a->free(a->user, buffers, sizeof(PinBuffers));
}

}  // namespace kv

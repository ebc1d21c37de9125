// The fingerprint that tells the engine a new Performance is due.

#include "core/audio/performance/Performance.h"
#include "core/base/Hash.h"
#include "core/model/Document.h"

namespace kv {

namespace {

template <class T>
uint64_t mix(uint64_t h, const T& value) {
    return fnv1a64Continue(h, &value, sizeof value);
}

}  // namespace

uint64_t performanceFingerprint(const Document* doc, const PerformanceOptions* options) {
    static const PerformanceOptions kNoOptions{};
    const PerformanceOptions& o = options ? *options : kNoOptions;
    uint64_t h = kFnvOffsetBasis;
    h = mix(h, doc->revision);
    const TempoMap& tempo = doc->effectiveTempo();
    for (const TempoPoint& t : tempo.points) {
        h = mix(h, t.tick);
        h = mix(h, t.bpm);
        h = mix(h, t.ramp);
    }
    h = mix(h, tempo.startSeconds);
    h = fnv1a64Continue(h, doc->tracks.data, uint64_t(doc->tracks.count) * sizeof(Track));
    h = mix(h, doc->loopStart);
    h = mix(h, doc->loopEnd);
    h = mix(h, doc->loopEnabled);
    h = mix(h, doc->playlistOn);
    h = fnv1a64Continue(h, doc->layers.data, uint64_t(doc->layers.count) * sizeof(Layer));
    for (const Marker& m : doc->markers) h = mix(h, m.tick);
    for (const MidiOutputRoute& r : doc->outputs) {
        h = mix(h, r);
        const int32_t port = o.midiDeviceInfo ? o.midiDeviceInfo(r.destination) : -1;
        h = mix(h, port);
    }
    // The callback itself is not content: only its answers above are.
    h = fnv1a64Continue(h, &o, offsetof(PerformanceOptions, midiDeviceInfo));
    h = fnv1a64Continue(h, doc->meters.meters.data, uint64_t(doc->meters.meters.count) * sizeof(Meter));
    return h;
}

}  // namespace kv

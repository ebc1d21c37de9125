// The byte layer of MIDI file export and its conductor chunk: tempo (ramps
// as steps), time signatures, markers and key signatures.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/io/midi/MidiExportState.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint64_t kLongestDelta = 0x0FFFFFFF;  // four bytes of seven bits
constexpr int64_t kRampStep = 240;
constexpr uint32_t kMaxTempoMicros = 0xFFFFFF;  // what three bytes hold: about 3.6 bpm
constexpr uint32_t kMarkerBytes = 48;

struct ConductorEvent {
    int64_t tick;
    uint8_t kind;  // 0 meter, 1 tempo, 2 marker, 3 key
    double value;
    uint32_t order;
};

}  // namespace

void midiPutBytes(Array<uint8_t>* out, const void* bytes, uint32_t n) {
    out->pushMany(static_cast<const uint8_t*>(bytes), n);
}

void midiPut16(Array<uint8_t>* out, uint32_t value) {
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    out->pushMany(b, 2);
}

void midiPut32(Array<uint8_t>* out, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    out->pushMany(b, 4);
}

void midiPutVlq(Array<uint8_t>* out, uint64_t value) {
    uint8_t b[10];
    uint32_t n = 0;
    b[n++] = uint8_t(value & 0x7F);
    while (value >>= 7) b[n++] = uint8_t(0x80 | (value & 0x7F));
    while (n) out->push(b[--n]);
}

void midiPutDelta(Array<uint8_t>* out, uint64_t delta) {
    while (delta > kLongestDelta) {
        midiPutVlq(out, kLongestDelta);
        const uint8_t empty[] = {0xFF, 0x7F, 0x00};
        out->pushMany(empty, 3);
        delta -= kLongestDelta;
    }
    midiPutVlq(out, delta);
}

uint32_t midiBeginTrack(Array<uint8_t>* out) {
    midiPutBytes(out, "MTrk", 4);
    const uint32_t at = out->count;
    midiPut32(out, 0);
    return at;
}

void midiEndTrack(Array<uint8_t>* out, uint32_t lengthAt) {
    const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
    out->pushMany(end, 4);
    const uint32_t length = out->count - lengthAt - 4;
    const uint8_t b[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    std::memcpy(out->data + lengthAt, b, 4);
}

namespace {

void writeConductorEvent(const Document& doc, const ConductorEvent& e, Array<uint8_t>* out) {
    if (e.kind == 1) {
        const double micros = std::round(60000000.0 / e.value);
        const uint32_t value = micros >= kMaxTempoMicros ? kMaxTempoMicros : micros < 1 ? 1 : uint32_t(micros);
        const uint8_t b[] = {0xFF, 0x51, 0x03, uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        out->pushMany(b, sizeof b);
    } else if (e.kind == 0) {
        const uint32_t v = uint32_t(e.value);
        const uint32_t numerator = v & 0xFF, denominator = v >> 8;
        uint8_t d = 0;
        while ((1u << d) < denominator && d < 31) ++d;
        const uint8_t b[] = {0xFF, 0x58, 0x04, uint8_t(numerator), d, 24, 8};
        out->pushMany(b, sizeof b);
    } else if (e.kind == 2) {
        const Marker& m = doc.markers[uint32_t(e.value)];
        uint32_t n = 0;
        while (n < kMarkerBytes && m.name[n]) ++n;
        const uint8_t b[] = {0xFF, 0x06};
        out->pushMany(b, 2);
        midiPutVlq(out, n);
        midiPutBytes(out, m.name, n);
    } else {
        const uint32_t v = uint32_t(e.value);
        const uint8_t b[] = {0xFF, 0x59, 0x02, uint8_t(int32_t(v & 0xFF) - 7), uint8_t(v >> 8)};
        out->pushMany(b, sizeof b);
    }
}

}  // namespace

void writeMidiConductor(const Document& doc, Array<uint8_t>* out) {
    Array<ConductorEvent> events;
    events.init(out->allocator);
    auto add = [&](int64_t tick, uint8_t kind, double value) {
        events.push(ConductorEvent{tick, kind, value, events.count});
    };
    TempoMap stepped{};
    stepped.points.init(out->allocator);
    doc.tempo.stepRamps(kRampStep, &stepped);
    for (const TempoPoint& p : stepped.points) add(p.tick, 1, p.bpm);
    stepped.free();
    for (const Meter& m : doc.meters.meters)
        add(doc.meters.barStart(m.bar), 0, double(m.numerator) + 256.0 * m.denominator);
    for (uint32_t i = 0; i < doc.markers.count; ++i) add(doc.markers[i].tick, 2, double(i));
    for (const KeySignature& k : doc.keys) {
        const int32_t fifths = std::clamp<int32_t>(k.fifths, -7, 7);
        add(doc.meters.barStart(k.bar), 3, double(fifths + 7) + 256.0 * (k.minor ? 1 : 0));
    }
    // Events of one tick stay as added: tempo, meter, marker, key.
    std::sort(events.begin(), events.end(), [](const ConductorEvent& a, const ConductorEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    const uint32_t lengthAt = midiBeginTrack(out);
    int64_t at = 0;
    for (const ConductorEvent& e : events) {
        const int64_t tick = e.tick > at ? e.tick : at;
        midiPutDelta(out, uint64_t(tick - at));
        at = tick;
        writeConductorEvent(doc, e, out);
    }
    midiEndTrack(out, lengthAt);
    events.free();
}

}  // namespace kv

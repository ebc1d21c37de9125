// Standard MIDI File export: a format 1 file at 960 ticks to the quarter,
// the Document's own time base, with a conductor chunk and one chunk per track.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/io/midi/MidiExportState.h"
#include "core/io/midi/MidiFile.h"
#include "core/model/Document.h"
#include "core/model/LaneTargets.h"

namespace kv {

namespace {

using CB = ComponentBit;

constexpr uint32_t kMaxChunks = 0xFFFF;  // the header counts chunks in 16 bits
constexpr int64_t kAutomationStep = 60;
constexpr uint32_t kLyricBytes = 25;

uint8_t dataByte(int32_t v) { return uint8_t(std::clamp(v, 0, 127)); }

void addMessage(Array<MidiTrackEvent>* events, int64_t tick, uint8_t channel, uint8_t status, uint8_t data1,
                uint8_t data2) {
    MidiTrackEvent e = {};
    e.tick = tick;
    e.kind = kMidiEventMessage;
    e.status = status;
    e.channel = channel;
    e.data1 = data1;
    e.data2 = data2;
    e.order = events->count;
    events->push(e);
}

// The messages of one automation value on one channel.
void addLaneValue(Array<MidiTrackEvent>* events, const AutomationLane& lane, int64_t tick, uint8_t channel,
                  int32_t value) {
    switch (lane.target) {
        case kTargetCc:
            if (lane.flags & kLaneWide) {
                const int32_t v = std::clamp(value, 0, 16383);
                addMessage(events, tick, channel, 0xB0, dataByte(lane.number), uint8_t((v >> 7) & 0x7F));
                if (lane.number + 32 <= 127) addMessage(events, tick, channel, 0xB0, uint8_t(lane.number + 32), v & 0x7F);
            } else {
                addMessage(events, tick, channel, 0xB0, dataByte(lane.number), dataByte(value));
            }
            break;
        case kTargetPitchBend: {
            const int32_t v = std::clamp(value, -8192, 8191);
            addMessage(events, tick, channel, 0xE0, uint8_t(v & 0x7F), uint8_t((v >> 7) + 64));
            break;
        }
        case kTargetPressure: addMessage(events, tick, channel, 0xD0, dataByte(value), 0); break;
        case kTargetProgram: addMessage(events, tick, channel, 0xC0, dataByte(value), 0); break;
        case kTargetVolume: addMessage(events, tick, channel, 0xB0, 7, dataByte(value)); break;
        case kTargetPan: addMessage(events, tick, channel, 0xB0, 10, dataByte(value + 64)); break;
        default: break;
    }
}

void writeTrackStart(const Track& track, const MidiChannelPlan& plan, bool perString, Array<uint8_t>* out) {
    uint32_t n = 0;
    while (n < sizeof track.name && track.name[n]) ++n;
    const uint8_t name[] = {0x00, 0xFF, 0x03};
    out->pushMany(name, 3);
    midiPutVlq(out, n);
    midiPutBytes(out, track.name, n);
    for (uint32_t i = 0; i < plan.count; ++i) {
        const uint8_t c = plan.channels[i];
        if (track.kind != kTrackDrums) {
            const uint8_t program[] = {0x00, uint8_t(0xC0 | c), dataByte(track.program)};
            out->pushMany(program, 3);
        }
        const uint8_t mix[] = {0x00, uint8_t(0xB0 | c), 7, dataByte(track.volume),
                               0x00, uint8_t(0xB0 | c), 10, dataByte(track.pan + 64)};
        out->pushMany(mix, sizeof mix);
        if (!perString) continue;
        // Pitch-bend range of 24 semitones, then the null parameter.
        const uint8_t range[][2] = {{0x65, 0}, {0x64, 0}, {0x06, 24}, {0x26, 0}, {0x65, 0x7F}, {0x64, 0x7F}};
        for (const auto& r : range) {
            const uint8_t b[] = {0x00, uint8_t(0xB0 | c), r[0], r[1]};
            out->pushMany(b, 4);
        }
    }
}

void writeTrackEvents(const Document& doc, Array<MidiTrackEvent>* events, Array<uint8_t>* out) {
    std::sort(events->begin(), events->end(), [](const MidiTrackEvent& a, const MidiTrackEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.status != b.status) return a.status < b.status;
        if (a.data1 != b.data1) return a.data1 < b.data1;
        return a.order < b.order;
    });
    uint32_t sounding[16][128] = {};
    int64_t at = 0;
    auto delta = [&](int64_t tick) {
        if (tick < at) tick = at;
        midiPutDelta(out, uint64_t(tick - at));
        at = tick;
    };
    for (const MidiTrackEvent& e : *events) {
        const uint8_t ch = e.channel & 0x0F;
        const uint8_t key = e.data1 & 0x7F;
        switch (e.kind) {
            case kMidiEventLyric: {
                EntitySnapshot s;
                doc.entities.get(e.lyricNote, &s);
                char text[kLyricBytes];
                const int n = std::snprintf(text, sizeof text, s.lyric.hyphen ? "%s-" : "%s ", s.lyric.text);
                const uint32_t length = uint32_t(std::clamp(n, 0, int(kLyricBytes) - 1));
                delta(e.tick);
                const uint8_t head[] = {0xFF, 0x05};
                out->pushMany(head, 2);
                midiPutVlq(out, length);
                midiPutBytes(out, text, length);
                break;
            }
            case kMidiEventOn: {
                delta(e.tick);
                if (sounding[ch][key]) {
                    const uint8_t off[] = {uint8_t(0x80 | ch), key, 64, 0x00};
                    out->pushMany(off, 4);  // the next event follows at delta 0
                }
                const uint8_t on[] = {uint8_t(0x90 | ch), key, uint8_t(std::clamp<int>(e.data2, 1, 127))};
                out->pushMany(on, 3);
                ++sounding[ch][key];
                break;
            }
            case kMidiEventMessage: {
                delta(e.tick);
                const uint8_t b[] = {uint8_t(e.status | ch), uint8_t(e.data1 & 0x7F), uint8_t(e.data2 & 0x7F)};
                out->pushMany(b, e.status == 0xC0 || e.status == 0xD0 ? 2 : 3);
                break;
            }
            default: {
                if (!sounding[ch][key]) break;
                if (--sounding[ch][key]) break;
                delta(e.tick);
                const uint8_t off[] = {uint8_t(0x80 | ch), key, 64};
                out->pushMany(off, 3);
                break;
            }
        }
    }
}

}  // namespace

void gatherMidiAutomation(const Document& doc, uint32_t trackIndex, const MidiChannelPlan& plan,
                          Array<MidiTrackEvent>* events) {
    const Track& track = doc.tracks[trackIndex];
    Array<LaneSegment> segments;
    segments.init(events->allocator);
    const uint32_t channels = plan.perString ? plan.count : 1;
    for (const StoredLane& lane : doc.lanes) {
        if (lane.trackId != track.id || isPerLaneTarget(lane.target)) continue;
        segments.clear();
        doc.laneSegments(lane.id, &segments);
        bool any = false;
        int32_t previous = 0;
        auto emit = [&](int64_t tick, int32_t value) {
            if (any && value == previous) return;
            any = true;
            previous = value;
            for (uint32_t c = 0; c < channels; ++c) addLaneValue(events, lane, tick, plan.channels[c], value);
        };
        for (uint32_t i = 0; i < segments.count; ++i) {
            const AutomationPoint& point = doc.entities.component<AutomationPoint>(segments[i].point);
            const int64_t tick = segments[i].tick;
            emit(tick, point.value);
            if (i + 1 == segments.count || point.shape == kShapeHold) continue;
            const int64_t nextTick = segments[i + 1].tick;
            const int32_t nextValue = doc.entities.component<AutomationPoint>(segments[i + 1].point).value;
            const double distance = double(nextTick - tick);
            for (int64_t t = tick + kAutomationStep; t < nextTick; t += kAutomationStep) {
                const double curve = automationCurve(point.shape, point.curvature, double(t - tick) / distance);
                emit(t, int32_t(std::round(curve * double(nextValue - point.value) + point.value)));
            }
        }
    }
    segments.free();
}

void writeMidiFile(const Document& doc, Array<uint8_t>* out, bool perString) {
    // A song of more tracks than the header can count keeps the first ones,
    // so that the count and the chunks agree.
    const uint32_t tracks = std::min<uint32_t>(doc.tracks.count, kMaxChunks - 1);
    midiPutBytes(out, "MThd", 4);
    midiPut32(out, 6);
    midiPut16(out, 1);
    midiPut16(out, tracks + 1);
    midiPut16(out, 960);
    writeMidiConductor(doc, out);
    Array<MidiTrackEvent> events;
    events.init(out->allocator);
    uint32_t counter = 0;
    for (uint32_t i = 0; i < tracks; ++i) {
        const Track& track = doc.tracks[i];
        MidiChannelPlan plan;
        planMidiChannels(track, i, perString, &counter, &plan);
        events.clear();
        gatherMidiNotes(doc, i, plan, &events);
        gatherMidiAutomation(doc, i, plan, &events);
        const uint32_t lengthAt = midiBeginTrack(out);
        writeTrackStart(track, plan, perString, out);
        writeTrackEvents(doc, &events, out);
        midiEndTrack(out, lengthAt);
    }
    events.free();
}

}  // namespace kv

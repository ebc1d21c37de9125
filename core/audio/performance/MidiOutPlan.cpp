// What goes to external MIDI ports during live playback: the notes of
// routed tracks with their channel set-ups, and the automation lanes that
// follow them there.

#include <algorithm>
#include <cstring>

#include "core/audio/performance/PerformanceBuild.h"
#include "core/model/Document.h"

namespace kv {

namespace {

// Port of the track's route, -1 when it has none that is available now.
int32_t routePort(const PerformanceBuild& b, const TrackPlay& t, const MidiOutputRoute** routeOut) {
    const MidiOutputRoute* route = b.doc->midiOutputOf(uint32_t(t.trackId));
    *routeOut = route;
    if (!route || !b.options->midiDeviceInfo) return -1;
    return b.options->midiDeviceInfo(route->destination);
}

uint8_t firstChannelOf(const MidiOutputRoute& r) { return uint8_t(r.channel >= 1 && r.channel <= 16 ? r.channel - 1 : 15); }

}  // namespace

void makeMidiOutPlan(PerformanceBuild* b) {
    Performance* p = b->perf;
    const uint32_t tracks = p->tracks.count < kMaxEventTracks ? p->tracks.count : kMaxEventTracks;
    int32_t ports[kMaxEventTracks];
    const MidiOutputRoute* routes[kMaxEventTracks];
    bool any = false;
    for (uint32_t n = 0; n < tracks; ++n) {
        ports[n] = routePort(*b, p->tracks[n], &routes[n]);
        if (p->tracks[n].silenced) ports[n] = -1;
        any = any || ports[n] >= 0;
    }
    if (!any) return;
    for (const PerfEvent& e : p->events) {
        if (e.track >= tracks || ports[e.track] < 0 || !(e.endSeconds > e.startSeconds)) continue;
        const TrackPlay& t = p->tracks[e.track];
        const MidiOutputRoute& r = *routes[e.track];
        const bool perString = r.perString && t.kind == kTrackStrings;
        uint32_t channel = firstChannelOf(r);
        if (perString && e.string != kNoString) channel += e.string;
        if (channel > 15) channel = 15;
        MidiOutNote m{};
        m.startSeconds = e.startSeconds;
        m.endSeconds = e.endSeconds;
        m.port = uint16_t(ports[e.track]);
        m.channel = uint8_t(channel);
        m.pitch = e.pitch;
        m.velocity = e.velocity ? e.velocity : 1;
        m.perString = perString;
        const uint32_t points = e.pitchPointCount < kEventPitchPoints ? e.pitchPointCount : kEventPitchPoints;
        bool bends = false;
        for (uint32_t i = 0; i < points; ++i) bends = bends || e.pitchPoints[i].value != 0.0f;
        if (bends) {
            m.firstPitchPoint = p->midiOutPitchPoints.count;
            m.pitchPointCount = uint16_t(points);
            for (uint32_t i = 0; i < points; ++i) {
                uint64_t packed;
                std::memcpy(&packed, &e.pitchPoints[i], sizeof packed);
                p->midiOutPitchPoints.push(packed);
            }
        }
        p->midiOutNotes.push(m);
        bool known = false;
        for (uint64_t s : p->midiOutSetups) known = known || (s & 0xFFFFFF) == (uint64_t(m.port) | uint64_t(channel) << 16);
        if (!known) {
            const uint64_t program = t.kind == kTrackDrums ? 0xFF : t.program;
            const uint64_t volume = t.volume < 127 ? t.volume : 127;
            const int32_t pan = int32_t(t.pan) + 64;
            const uint64_t panByte = uint64_t(t.pan < -63 ? 0 : pan > 127 ? 127 : pan);
            p->midiOutSetups.push(uint64_t(m.port) | uint64_t(channel) << 16 | program << 24 | volume << 32 |
                                  panByte << 40);
        }
    }
    std::sort(p->midiOutNotes.begin(), p->midiOutNotes.end(),
              [](const MidiOutNote& a, const MidiOutNote& c) { return a.startSeconds < c.startSeconds; });
}

void makeMidiControlRoutes(PerformanceBuild* b) {
    Performance* p = b->perf;
    for (uint32_t i = 0; i < p->automationLanes.count; ++i) {
        const AutomationLanePlay& lane = p->automationLanes[i];
        if (lane.track >= p->tracks.count) continue;
        const TrackPlay& t = p->tracks[lane.track];
        if (t.silenced || lane.target >= 6) continue;
        const MidiOutputRoute* route = nullptr;
        const int32_t port = routePort(*b, t, &route);
        if (port < 0) continue;
        MidiControlRoute c{};
        c.lane = i;
        c.port = uint16_t(port);
        c.firstChannel = firstChannelOf(*route);
        uint32_t count = 1;
        if (route->perString && t.kind == kTrackStrings) count = p->layouts[lane.track].count;
        if (count < 1) count = 1;
        if (c.firstChannel + count > 16) count = 16u - c.firstChannel;
        c.channelCount = uint8_t(count);
        if (lane.target == 0)
            for (uint32_t k = 0; k < lane.pointCount; ++k)
                c.wide = c.wide || p->automationPoints[lane.firstPoint + k].value >= 128;
        p->midiControlRoutes.push(c);
    }
}

}  // namespace kv

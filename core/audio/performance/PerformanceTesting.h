#pragma once

// Test helpers: small songs built row by row at 120 bpm (one tick is
// 1/1920 s), and a compiled Performance freed around each check.

#include <cstdint>
#include <functional>

#include "core/audio/performance/Performance.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"

namespace kv {

constexpr double kTickSeconds = 1.0 / 1920.0;

struct PerfSong {
    TestDocument doc;
    Document& d = doc.d;

    uint32_t strings(uint32_t preset = 0) { return d.addStringTrack("Guitar", preset); }
    uint32_t drums() { return d.addDrumTrack("Drums", 0); }
    uint32_t keys() {
        Track t;
        d.makeKeysTrack(&t, "Piano", 0, 21, 108);
        putRow(&d, kRecordTrack, t);
        return t.id;
    }
    Track trackRow(uint32_t id) { return *d.trackById(id); }
    void setTrack(const Track& t) { putRow(&d, kRecordTrack, t); }

    // A clip of that length placed once at `start` (span 0: the clip's own length).
    uint32_t clip(uint32_t track, int64_t length, int64_t start = 0, int64_t span = 0, uint32_t* placement = nullptr) {
        const uint32_t voice = d.addVoice(track);
        const uint32_t c = d.addClip(track, length);
        const uint32_t p = d.addPlacement(voice, c, start);
        if (span) {
            Placement row = *d.placementById(p);
            row.span = span;
            putRow(&d, kRecordPlacement, row);
        }
        if (placement) *placement = p;
        return c;
    }

    // A note on a string (fretted) or lane (drums); `extra` adds components.
    uint64_t fretted(uint32_t clip, int64_t start, int64_t length, uint8_t string, int8_t fret, uint8_t velocity = 100,
                     const std::function<void(EntitySnapshot&)>& extra = {}) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = velocity;
        s.noteClip.clip = int32_t(clip);
        s.stringFret.string = string;
        s.stringFret.fret = fret;
        if (extra) extra(s);
        return put(s);
    }
    // A note by pitch alone (keys tracks).
    uint64_t pitched(uint32_t clip, int64_t start, int64_t length, uint8_t pitch, uint8_t velocity = 100,
                     const std::function<void(EntitySnapshot&)>& extra = {}) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = velocity;
        s.noteCore.pitch = pitch;
        s.noteClip.clip = int32_t(clip);
        if (extra) extra(s);
        return put(s);
    }
    uint64_t put(const EntitySnapshot& s) {
        uint64_t h;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
        return h;
    }

    // A point of an automation clip.
    uint64_t autoPoint(uint32_t autoClip, int64_t tick, int32_t value, uint8_t shape) {
        EntitySnapshot e;
        e.clear();
        e.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
        e.automationPoint.tick = tick;
        e.automationPoint.value = value;
        e.automationPoint.shape = shape;
        e.pointClip.clip = int32_t(autoClip);
        return put(e);
    }

    // The track's Source device with some of its values changed.
    void source(uint32_t track, std::initializer_list<std::pair<uint32_t, float>> values) {
        const PatchNode* old = d.patchOfType(track, kDeviceSource);
        PatchNode n;
        if (old) {
            n = *old;
        } else {
            initPatchNode(&n, kDeviceSource);
            n.id = d.takeNextId();
            n.owner = track;
        }
        for (const auto& v : values) n.params[v.first] = v.second;
        putRow(&d, kRecordPatchNode, n);
    }
};

// Owns one build.
struct Built {
    Performance* p;
    explicit Built(Performance* perf) : p(perf) {}
    ~Built() { Performance::free(p); }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;
    Performance* operator->() const { return p; }
    const PerfEvent& operator[](uint32_t i) const { return p->events[i]; }
    uint32_t count() const { return p->events.count; }
};

inline Performance* build(const PerfSong& s, const PerformanceOptions* o = nullptr) {
    return buildPerformance(&s.d, nullptr, 0, o);
}

}  // namespace kv

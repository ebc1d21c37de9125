#include <algorithm>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

// Read-only questions about timing, playlists, rows in force and notes on
// strings. Lookups over the sorted tables (keys, markers, a clip's notes) are
// binary searches; the rest scan one table.

namespace kv {

namespace {

// Passes of length `clip` begun both before `before` ticks and within `span`
// ticks from the placement's start; the first pass always counts.
uint64_t passes(uint64_t before, uint64_t span, uint64_t clip) {
    auto ceilDiv = [clip](uint64_t n) { return n / clip + (n % clip != 0); };
    uint64_t n = std::min(ceilDiv(before), ceilDiv(span));
    return n ? n : 1;
}

// Ticks past this count as this tick; no song reaches it.
constexpr int64_t kFarTick = int64_t(1) << 62;

bool stepBefore(const PlaylistStep& a, const PlaylistStep& b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
}

}  // namespace

int64_t Document::placementLength(const Placement& p) const {
    if (p.span > 0) return p.span;
    const StoredClip* c = clipById(p.clip);
    return c ? c->length : 0;
}

int64_t Document::songEndTick() const {
    int64_t end = 0;
    for (const Placement& p : placements) {
        const StoredClip* c = clipById(p.clip);
        if (!c) continue;
        int64_t e;
        if (__builtin_add_overflow(p.start, p.span > 0 ? p.span : c->length, &e)) e = INT64_MAX;
        if (e > end) end = e;
    }
    return end;
}

uint64_t Document::loopsBefore(uint32_t voice, uint32_t clip, int64_t tick) const {
    const StoredClip* c = clipById(clip);
    if (!c || c->length <= 0) return 0;
    uint64_t total = 0;
    for (const Placement& p : placements) {
        if (p.voice != voice || p.clip != clip || p.start >= tick) continue;
        // Unsigned differences are exact here: the start lies before the tick.
        uint64_t before = uint64_t(tick) - uint64_t(p.start);
        int64_t span = placementLength(p);
        total += passes(before, span > 0 ? uint64_t(span) : 0, uint64_t(c->length));
    }
    return total;
}

double Document::countInSeconds(int64_t tick, uint32_t bars, double speed) const {
    if (bars == 0) return 0.0;
    if (tick < 0) tick = 0;
    if (tick > kFarTick) tick = kFarTick;
    const TempoMap& map = effectiveTempo();
    uint32_t bar = meters.barOf(tick);
    Meter meter = meters.meterAt(bar);
    uint32_t n = meter.numerator;
    int64_t beat = meters.beatLength(bar);
    uint32_t perBar = n ? n : 4;
    if (meter.denominator >= 8 && n > 3 && n % 3 == 0) {
        perBar = n / 3;  // dotted beats of three eighths (or shorter values)
        beat *= 3;
    }
    double rate = speed > 0.0 ? speed : 1.0;
    double beatSeconds = (map.secondsAt(double(tick + beat)) - map.secondsAt(double(tick))) / rate;
    return double(bars) * double(perBar) * beatSeconds;
}

uint32_t Document::playlistStepsOf(uint32_t playlist, PlaylistStep* out, uint32_t max) const {
    uint32_t total = 0, written = 0;
    for (const PlaylistStep& s : playlistSteps) {
        if (s.playlist != playlist) continue;
        ++total;
        if (written < max) out[written++] = s;
    }
    std::sort(out, out + written, stepBefore);
    return total;
}

bool Document::stepBounds(const PlaylistStep& step, int64_t* start, int64_t* end) const {
    int64_t s = step.start, e = step.end;
    int32_t at = step.marker ? findRow(markers, index[kRecordMarker], step.marker) : -1;
    if (at >= 0) {
        s = markers[uint32_t(at)].tick;
        // The section runs to the next marker at a later tick.
        uint32_t next = uint32_t(at) + 1;
        while (next < markers.count && markers[next].tick <= s) ++next;
        if (next < markers.count) {
            e = markers[next].tick;
        } else {
            int64_t songEnd = songEndTick();
            if (s < songEnd)
                e = meters.ceilToBar(songEnd);
            else
                e = meters.ceilToBar(s + meters.barLength(meters.barOf(s)));
        }
    }
    *start = s;
    *end = e;
    return 0 <= s && s < e;
}

bool Document::playlistStep(uint32_t playlist, uint32_t index, int64_t* start, int64_t* end, double* speed) const {
    if (!playlistById(playlist) || index >= kMaxPlaylistSteps) return false;
    PlaylistStep steps[kMaxPlaylistSteps];
    uint32_t count = std::min(playlistStepsOf(playlist, steps, kMaxPlaylistSteps), kMaxPlaylistSteps);
    if (index >= count) return false;
    int64_t s, e;
    if (!stepBounds(steps[index], &s, &e)) return false;
    *start = s;
    *end = e;
    *speed = double(steps[index].speed) / 1000.0;
    return true;
}

int32_t Document::activeStepAt(int64_t tick) const {
    if (!playlistOn || !playlistById(playlistOn)) return -1;
    PlaylistStep steps[kMaxPlaylistSteps];
    uint32_t count = std::min(playlistStepsOf(playlistOn, steps, kMaxPlaylistSteps), kMaxPlaylistSteps);
    for (uint32_t i = 0; i < count; ++i) {
        int64_t s, e;
        if (stepBounds(steps[i], &s, &e) && s <= tick && tick < e) return int32_t(i);
    }
    return -1;
}

const KeySignature* Document::keyAt(uint32_t bar) const {
    // Keys are sorted by bar: the last one at or before it.
    const KeySignature* k = std::upper_bound(keys.begin(), keys.end(), bar,
                                             [](uint32_t b, const KeySignature& key) { return b < key.bar; });
    return k == keys.begin() ? nullptr : k - 1;
}

const Marker* Document::markerAt(int64_t tick) const {
    const Marker* m = std::upper_bound(markers.begin(), markers.end(), tick,
                                       [](int64_t t, const Marker& marker) { return t < marker.tick; });
    return m == markers.begin() ? nullptr : m - 1;
}

const Clef* Document::clefAt(uint32_t track, uint32_t staff, uint32_t bar) const {
    const Clef* best = nullptr;
    for (const Clef& c : clefs)
        if (c.track == track && c.staff == staff && c.bar <= bar && (!best || c.bar > best->bar)) best = &c;
    return best && best->clef != -1 ? best : nullptr;
}

const SmartPart* Document::wholeSongSmartPart(uint32_t track) const {
    for (const SmartPart& p : smartParts)
        if (p.track == track && (p.flags & kSmartWholeSong)) return &p;
    return nullptr;
}

uint8_t Document::commonSmartStyle() const {
    uint8_t style = 0;
    for (const SmartPart& p : smartParts) {
        if (!(p.flags & kSmartWholeSong)) continue;
        if (style && p.style != style) return 0;
        style = p.style;
    }
    return style;
}

uint32_t Document::takesOf(uint32_t instance, const Take** out, uint32_t max) const {
    uint32_t n = 0;
    for (const Take& t : takes) {
        if (t.instance != instance) continue;
        // After every take of a lower or equal number; the lowest numbers stay.
        uint32_t at = n;
        while (at > 0 && out[at - 1]->number > t.number) --at;
        if (at >= max) continue;
        if (n < max) ++n;
        for (uint32_t i = n - 1; i > at; --i) out[i] = out[i - 1];
        out[at] = &t;
    }
    return n;
}

uint32_t Document::notesPastMaxFret(uint32_t track) const {
    const Track* t = trackById(track);
    if (!t || t->kind != kTrackStrings) return 0;
    uint32_t n = 0;
    for (const StoredClip& c : contents) {
        if (c.trackId != track) continue;
        for (uint64_t id : c.notes) {
            if (!(entities.mask(id) & ComponentBit::kStringFret)) continue;
            int32_t fret = entities.component<StringFret>(id).fret;
            n += fret < 0 || fret > int32_t(t->maxFret);
        }
    }
    return n;
}

uint32_t Document::noteIndexFrom(const StoredClip& clip, int64_t tick) const {
    uint32_t lo = 0, hi = clip.notes.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (entities.component<NoteCore>(clip.notes[mid]).start < tick)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint64_t Document::noteOnStringNear(uint64_t note, bool after) const {
    constexpr uint32_t kNeeds = ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kNoteClip;
    if (!entities.isAlive(note) || (entities.mask(note) & kNeeds) != kNeeds) return 0;
    const StoredClip* c = clipById(uint32_t(entities.component<NoteClip>(note).clip));
    if (!c) return 0;
    int64_t start = entities.component<NoteCore>(note).start;
    uint8_t string = entities.component<StringFret>(note).string;
    auto onString = [&](uint64_t id) {
        return id != note && (entities.mask(id) & ComponentBit::kStringFret) &&
               entities.component<StringFret>(id).string == string;
    };
    if (after) {
        if (start == INT64_MAX) return 0;
        for (uint32_t i = noteIndexFrom(*c, start + 1); i < c->notes.count; ++i)
            if (onString(c->notes[i])) return c->notes[i];
    } else {
        for (uint32_t i = noteIndexFrom(*c, start); i-- > 0;)
            if (onString(c->notes[i])) return c->notes[i];
    }
    return 0;
}

bool Document::prevNoteOnString(uint64_t* out, uint64_t note) const {
    *out = noteOnStringNear(note, false);
    return *out != 0;
}

}  // namespace kv

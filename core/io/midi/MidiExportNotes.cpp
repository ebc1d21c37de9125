// The notes of one track as MIDI events: clips played over their
// placements, grace notes, strums, staccato, tremolo strokes and trills,
// velocities under the clip's ramp and gain, lyrics and per-string bends.

#include <algorithm>
#include <cmath>

#include "core/io/midi/MidiExportState.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/DrumStems.h"
#include "core/model/NoteEffects.h"

namespace kv {

namespace {

using CB = ComponentBit;

constexpr uint32_t kDrumChannel = 9;
constexpr int64_t kDrumHit = 240;      // a drum hit sounds at least this long
constexpr uint32_t kMaxStrokes = 1024;
constexpr int64_t kBendStep = 60;

uint8_t freeChannel(uint32_t c) { return uint8_t(std::min<uint32_t>(c == kDrumChannel ? 10 : c, 15)); }

// Everything one pass of a clip needs to make its events.
struct Pass {
    const Document* doc;
    const Track* track;
    const StoredClip* clip;
    const MidiChannelPlan* plan;
    Array<MidiTrackEvent>* events;
    int64_t start;  // the repetition's start in song ticks
    int64_t end;
    bool drums;
};

void addEvent(const Pass& p, int64_t tick, uint8_t kind, uint8_t channel, uint8_t data1, uint8_t data2,
              uint8_t status = 0, uint64_t lyricNote = 0) {
    MidiTrackEvent e = {};
    e.tick = tick;
    e.kind = kind;
    e.data1 = data1;
    e.data2 = data2;
    e.status = status;
    e.channel = channel;
    e.lyricNote = lyricNote;
    e.order = p.events->count;
    p.events->push(e);
}

void addNote(const Pass& p, int64_t start, int64_t end, uint8_t channel, int32_t key, uint32_t velocity) {
    addEvent(p, start, kMidiEventOn, channel, uint8_t(key), uint8_t(velocity));
    addEvent(p, end, kMidiEventOff, channel, uint8_t(key), 0);
}

uint32_t velocityAt(const Pass& p, uint32_t velocity, int64_t tick) {
    const ClipMods& mods = p.clip->mods;
    const double position = double(tick - p.start);
    double v = double(ClipMods::velocityAt(mods, p.clip->length, position, velocity ? velocity : 1));
    if (mods.gain != 0 || mods.fadeIn > 0 || mods.fadeOut > 0) {
        const double gain = std::min(ClipMods::gainAt(mods, p.clip->length, position), 1.5);
        v = std::round(v * std::sqrt(gain > 0 ? gain : 0));
    }
    return uint32_t(std::clamp(v, 1.0, 127.0));
}

uint8_t stringChannel(const Pass& p, uint32_t string) {
    if (p.plan->perString && string < p.plan->count) return p.plan->channels[string];
    return p.plan->channels[0];
}

// The key a drum lane's piece plays with a technique; -1 when it has none.
int32_t drumKey(const Track& track, uint32_t lane, int32_t technique) {
    const DrumPiece* piece = Track::lanePiece(track, lane);
    if (!piece || technique < 0 || technique >= piece->techniqueCount) return -1;
    return piece->techniques[technique].note;
}

void addGraces(const Pass& p, const EntitySnapshot& s, int64_t noteStart) {
    const Track& t = *p.track;
    const int32_t transpose = p.clip->mods.transpose;
    const uint32_t count = std::min<uint32_t>(s.graces.count, 8);
    for (uint32_t g = 0; g < count; ++g) {
        const GraceNote& grace = s.graces.notes[g];
        int32_t key = -1;
        if (t.kind == kTrackKeys) {
            key = grace.fret + transpose;
        } else if (p.drums) {
            key = drumKey(t, grace.string, grace.fret);
        } else if (grace.string < t.count && grace.string < kMaxTrackStrings) {
            key = t.tuning[grace.string] + t.capo + grace.fret + transpose;
        }
        if (key < 0 || key > 127) continue;
        const int64_t start = std::max<int64_t>(0, noteStart + grace.offset);
        int64_t end = start + grace.length;
        if (p.drums) end = std::max(end, start + kDrumHit);
        end = std::min(end, p.end);
        if (end <= start) continue;
        const uint8_t channel = t.kind == kTrackStrings ? stringChannel(p, grace.string) : p.plan->channels[0];
        addNote(p, start, end, channel, key, velocityAt(p, grace.velocity, start));
    }
}

// Tremolo strokes or a trill; false when the note is played as one.
bool addStrokes(const Pass& p, const Ornament& o, int64_t start, int64_t end, uint8_t channel, int32_t key,
                uint32_t velocity) {
    const uint32_t rate = o.trill ? o.trill : o.tremolo;
    if (rate == 0) return false;
    const int64_t step = 3840 / rate;
    if (step <= 0 || end - start <= step) return false;
    uint32_t n = 0;
    for (int64_t at = start; at < end && n < kMaxStrokes; at += step, ++n) {
        const bool odd = n % 2 == 1;
        const int32_t k = o.trill && odd ? key + o.trillStep : key;
        if (k < 0 || k > 127) continue;
        const int64_t stop = p.drums ? at + kDrumHit : std::min(at + step, end);
        const uint32_t played = velocity ? velocity : 1;
        const uint32_t v = !o.trill && odd ? std::max<uint32_t>(1, played * 9 / 10) : played;
        addNote(p, at, stop, channel, k, velocityAt(p, v, at));
    }
    return true;
}

void addBends(const Pass& p, const EntitySnapshot& s, int64_t noteAt, int64_t start, int64_t end, uint8_t channel) {
    uint16_t positions[kPitchCurvePoints];
    float values[kPitchCurvePoints];
    const Bend* bend = (s.mask & CB::kBend) ? &s.bend : nullptr;
    const Mods* mods = (s.mask & CB::kMods) ? &s.mods : nullptr;
    const uint32_t n = notePitchCurve(bend, mods, s.noteCore.detune, positions, values);
    if (n == 0) return;
    const double length = double(std::max<int64_t>(1, s.noteCore.length));
    int32_t previous = -1;
    for (int64_t tick = start; tick < end; tick += kBendStep) {
        const double position = double(tick - noteAt) * 1000.0 / length;
        double cents = values[0];
        if (position >= positions[n - 1]) {
            cents = values[n - 1];
        } else if (position > positions[0]) {
            for (uint32_t k = 0; k + 1 < n; ++k) {
                if (positions[k + 1] < position) continue;
                const double span = double(positions[k + 1] - positions[k]);
                const double x = span > 0 ? (position - positions[k]) / span : 1.0;
                cents = values[k] + (values[k + 1] - values[k]) * x;
                break;
            }
        }
        const double scaled = std::round(cents / 2400.0 * 8192.0);
        const int32_t value = int32_t(std::clamp(scaled, -8192.0, 8191.0)) + 8192;
        if (value == previous) continue;
        previous = value;
        addEvent(p, tick, kMidiEventMessage, channel, uint8_t(value & 0x7F), uint8_t(value >> 7), 0xE0);
    }
    addEvent(p, end, kMidiEventMessage, channel, 0x00, 0x40, 0xE0);
}

void addClipNote(const Pass& p, uint32_t index) {
    const Document& doc = *p.doc;
    const uint64_t id = p.clip->notes[index];
    EntitySnapshot s;
    doc.entities.get(id, &s);
    int64_t start = p.start + s.noteCore.start;
    int64_t end = std::min(start + s.noteCore.length, p.end);
    if (s.mask & CB::kGraces) addGraces(p, s, start);
    const int64_t noteAt = start;
    if (s.mask & CB::kGraces) start = std::min(start + int64_t(s.graces.extent()), end - 1);
    if ((s.mask & CB::kOrnament) && s.ornament.strum)
        start = std::min(start + doc.strumOffset(p.clip->id, index), end - 1);
    if ((s.mask & CB::kArticulations) && (s.articulations.bits & ArticulationBit::kStaccato))
        end = start + std::max<int64_t>(1, (end - start) / 2);
    int32_t key = -1;
    if (p.drums && (s.mask & CB::kStringFret)) key = drumKey(*p.track, s.stringFret.string, s.stringFret.fret);
    else if (p.drums) key = s.noteCore.pitch;
    else key = s.noteCore.pitch + p.clip->mods.transpose;
    if (key < 0 || key > 127) return;
    const uint8_t channel = (s.mask & CB::kStringFret) ? stringChannel(p, s.stringFret.string) : p.plan->channels[0];
    end = std::max(end, start + 1);
    const uint32_t velocity = s.noteCore.velocity;
    if (!((s.mask & CB::kOrnament) && addStrokes(p, s.ornament, start, end, channel, key, velocity)))
        addNote(p, start, end, channel, key, velocityAt(p, velocity, start));
    if (s.mask & CB::kLyric) addEvent(p, start, kMidiEventLyric, channel, 0, 0, 0, id);
    if (p.plan->perString && (s.mask & (CB::kBend | CB::kMods) || s.noteCore.detune != 0))
        addBends(p, s, noteAt, start, end, channel);
}

}  // namespace

void planMidiChannels(const Track& track, uint32_t index, bool perString, uint32_t* counter, MidiChannelPlan* plan) {
    *plan = MidiChannelPlan{};
    if (track.kind == kTrackDrums) {
        plan->channels[0] = kDrumChannel;
        plan->count = 1;
        return;
    }
    if (!perString) {
        plan->channels[0] = uint8_t(midiChannelSkippingDrums(index));
        plan->count = 1;
        return;
    }
    const uint32_t c = *counter;
    uint32_t free = 0;
    for (uint32_t k = c; k <= 15; ++k) free += k != kDrumChannel;
    const uint32_t strings = std::min<uint32_t>(track.count, kMaxTrackStrings);
    if (track.kind == kTrackStrings && strings > 0 && free >= strings) {
        for (uint32_t s = 0; s < strings; ++s) {
            const uint32_t channel = *counter == kDrumChannel ? 10 : *counter;
            plan->channels[s] = uint8_t(std::min<uint32_t>(channel, 15));
            *counter = channel + 1;
        }
        plan->count = uint8_t(strings);
        plan->perString = true;
        return;
    }
    plan->channels[0] = freeChannel(c);
    plan->count = 1;
    *counter = (c == kDrumChannel ? 10 : c) + 1;
}

void gatherMidiNotes(const Document& doc, uint32_t trackIndex, const MidiChannelPlan& plan,
                     Array<MidiTrackEvent>* events) {
    const Track& track = doc.tracks[trackIndex];
    Pass p = {};
    p.doc = &doc;
    p.track = &track;
    p.plan = &plan;
    p.events = events;
    p.drums = track.kind == kTrackDrums;
    for (const Placement& placement : doc.placements) {
        if (placement.flags & kPlacementMuted) continue;
        const Voice* voice = doc.voiceById(placement.voice);
        if (!voice || voice->trackId != track.id) continue;
        const StoredClip* clip = doc.clipById(placement.clip);
        if (!clip || clip->length <= 0 || clip->notes.count == 0) continue;
        p.clip = clip;
        const int64_t span = placement.span > 0 ? placement.span : clip->length;
        for (int64_t r = 0; r * clip->length < span; ++r) {
            p.start = placement.start + r * clip->length;
            p.end = placement.start + std::min(span, (r + 1) * clip->length);
            const int64_t length = p.end - p.start;
            for (uint32_t i = 0; i < clip->notes.count; ++i) {
                const uint64_t id = clip->notes[i];
                if (!(doc.entities.mask(id) & CB::kNoteCore)) continue;
                if (doc.entities.component<NoteCore>(id).start >= length) break;
                addClipNote(p, i);
            }
        }
    }
}

}  // namespace kv

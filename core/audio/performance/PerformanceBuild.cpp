// buildPerformance: the fixed sequence of passes that compiles a Document.

#include "core/audio/performance/PerformanceBuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/DrumStems.h"

namespace kv {

int64_t tickAtSeconds(const PerformanceBuild& b, double seconds) {
    const double t = b.perf->tempo.tickAt(seconds);
    if (!(t > -9.0e18)) return INT64_MIN / 2;
    if (!(t < 9.0e18)) return INT64_MAX / 2;
    return int64_t(t);
}

bool appendEvent(PerformanceBuild* b, const PerfEvent& e) {
    if (b->perf->events.count >= b->maxEvents) {
        b->perf->truncated = 1;
        return false;
    }
    b->perf->events.push(e);
    return true;
}

void sortEvents(Performance* p) { std::sort(p->events.begin(), p->events.end(), eventBefore); }

double unitRandom(uint64_t x) {
    uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    return double(z >> 11) / 9007199254740992.0;
}

float curveValueAt(const CurvePoint* points, uint32_t count, double t, float none) {
    if (count == 0) return none;
    if (t <= points[0].seconds) return points[0].value;
    for (uint32_t i = 1; i < count; ++i) {
        if (t < points[i].seconds) {
            const CurvePoint& a = points[i - 1];
            const CurvePoint& b = points[i];
            const double span = double(b.seconds) - a.seconds;
            if (!(span > 0)) return b.value;
            return float(a.value + (double(b.value) - a.value) * (t - a.seconds) / span);
        }
    }
    return points[count - 1].value;
}

uint8_t trackChannel(uint32_t n) { return uint8_t(n <= 8 ? n : n <= 13 ? n + 1 : 15); }

bool isDrumTrack(const Performance* p, uint32_t track) {
    return track < p->tracks.count && p->tracks.data[track].kind == kTrackDrums;
}

namespace {

bool listed(const int32_t* ids, uint32_t n, uint32_t id) {
    for (uint32_t i = 0; i < n; ++i)
        if (ids[i] != 0 && uint32_t(ids[i]) == id) return true;
    return false;
}

int32_t roundedKit(float v) { return int32_t(v + 0.5f); }

uint8_t instrumentClassOf(const Track& t, const float* source, const PerformanceOptions& o) {
    const int32_t kit = roundedKit(source[SourceParam::kKit]);
    const bool program = listed(o.programTracks, 8, t.id);
    if (t.kind != kTrackDrums) {
        if (kit != 0 && listed(o.instrumentKitIds, 16, uint32_t(kit))) return kClassSampledInstrument;
        if (program) return (t.kind == kTrackAudio || t.kind == kTrackChords) ? kClassNoInstrument : kClassProgram;
        if (t.kind == kTrackAudio || t.kind == kTrackChords) return kClassNoInstrument;
        if (t.flags & kTrackSynth) return kClassPatchSynth;
        if (t.kind == kTrackKeys || (t.flags & kTrackSoundFont)) return kClassSoundFont;
        return kClassStringModel;
    }
    if (kit != 0 && listed(o.drumKitIds, 16, uint32_t(kit))) return kClassDrumKit;
    if (t.flags & kTrackSoundFont) return kClassSoundFontDrums;
    return kClassDrumSynth;
}

void makeTracks(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    const PerformanceOptions& o = *b->options;
    Performance* p = b->perf;
    bool anySolo = false;
    for (const Track& t : doc.tracks) anySolo = anySolo || (t.flags & kTrackSolo);
    const DeviceKindInfo* sourceKind = deviceKindInfo(kDeviceSource);
    p->tracks.grow(doc.tracks.count);
    for (uint32_t n = 0; n < doc.tracks.count; ++n) {
        const Track& t = doc.tracks[n];
        TrackPlay tp{};
        tp.trackId = int32_t(t.id);
        const bool muted = t.flags & kTrackMuted;
        bool silenced = (anySolo && !muted) ? !(t.flags & kTrackSolo) : muted;
        if (o.audibleCount > 0) silenced = !listed(o.audible, o.audibleCount < 64 ? o.audibleCount : 64, t.id);
        if (o.onlyTrack != 0) silenced = uint32_t(o.onlyTrack) != t.id;
        if (listed(o.focusTracks, 8, t.id)) silenced = true;
        tp.silenced = silenced;
        tp.channel = trackChannel(n);
        tp.program = t.program;
        const PatchNode* node = doc.patchOfType(t.id, kDeviceSource);
        for (uint32_t i = 0; i < kSourceValues; ++i) {
            if (node) tp.source[i] = i < kPatchParamSlots ? node->params[i] : 0.0f;
            else tp.source[i] = sourceKind && i < sourceKind->paramCount ? sourceKind->params[i].defaultValue : 0.0f;
        }
        tp.instrumentClass = instrumentClassOf(t, tp.source, o);
        if (tp.instrumentClass == kClassProgram) {
            tp.program = 0xFF;
            for (uint32_t i = 0; i < 8; ++i)
                if (o.programTracks[i] != 0 && uint32_t(o.programTracks[i]) == t.id) {
                    tp.program = o.programs[i];
                    break;
                }
        }
        const MidiOutputRoute* route = doc.midiOutputOf(t.id);
        tp.midiOut = o.realTime && route && route->only && o.midiDeviceInfo && o.midiDeviceInfo(route->destination) >= 0;
        tp.kind = t.kind;
        tp.kindExtra = t.kit;
        tp.volume = t.volume;
        tp.pan = t.pan;
        for (uint32_t l = 0; l < 16; ++l) tp.lanes[l] = t.mix[l];
        const float width = node ? tp.source[SourceParam::kWidth] : 100.0f;  // already in per cent
        const float attack = node ? tp.source[SourceParam::kAttack] : 12.0f;
        tp.doubled = node && tp.source[SourceParam::kTakes] >= 1.5f;
        tp.width = uint8_t(std::clamp(std::lround(width), 0l, 255l));
        tp.attack = uint8_t(std::clamp(std::lround(attack), 0l, 255l));
        p->tracks.push(tp);
    }
    p->layouts.grow(doc.tracks.count);
    for (uint32_t n = 0; n < doc.tracks.count; ++n) doc.stringLayout(n, p->layouts.pushZeroed(1));
}

void makeMix(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    Performance* p = b->perf;
    p->masterGain = velocityGain(doc.masterVolume());
    for (const Layer& layer : doc.layers) {
        if (p->layerCount >= kMaxPlayLayers) break;
        LayerPlay& lp = p->layers[p->layerCount++];
        lp = LayerPlay{};
        lp.layerId = int32_t(layer.id);
        lp.fadeSeconds = float(layer.fade / 1000.0);
        for (uint32_t n = 0; n < doc.tracks.count; ++n) {
            const uint32_t c = trackChannel(n) & 15;
            const float level = float(Layer::trackLevel(layer, doc.tracks[n].id));
            if (level > lp.level[c]) lp.level[c] = level;
        }
    }
    for (const Bus& bus : doc.buses) {
        if (p->busCount >= kMaxPlayBuses) break;
        p->buses[p->busCount++] = {int32_t(bus.id), (bus.flags & 1) ? 0.0f : velocityGain(bus.volume),
                                   float(bus.pan) / 64.0f, {}};
    }
    for (const Send& send : doc.sends) {
        uint32_t count = 0;
        const int32_t n = doc.find(kRecordTrack, send.track, &count);
        int32_t bus = -1;
        for (uint32_t i = 0; i < p->busCount; ++i)
            if (uint32_t(p->buses[i].busId) == send.bus) bus = int32_t(i);
        if (n < 0 || bus < 0 || p->sendCount >= kMaxPlaySends) continue;
        const uint8_t channel = trackChannel(uint32_t(n));
        bool owned = false;  // the first track on a channel owns its sends
        for (int32_t m = 0; m < n && !owned; ++m) owned = trackChannel(uint32_t(m)) == channel;
        if (owned) continue;
        p->sends[p->sendCount++] = {channel, uint8_t(bus), {}, velocityGain(send.level)};
        p->channelsWithSends = uint16_t(p->channelsWithSends | (1u << channel));
    }
}

void muteAndShift(PerformanceBuild* b) {
    Performance* p = b->perf;
    const int32_t shift = b->options->keyShift < -12 ? -12 : b->options->keyShift > 12 ? 12 : b->options->keyShift;
    p->keyShift = int8_t(shift);
    for (PerfEvent& e : p->events) {
        const bool known = e.track < p->tracks.count;
        e.muted = known && (p->tracks[e.track].silenced || p->tracks[e.track].midiOut);
        if (shift != 0 && !(known && p->tracks[e.track].kind == kTrackDrums)) {
            const int32_t pitch = int32_t(e.pitch) + shift;
            e.pitch = uint8_t(pitch < 1 ? 0 : pitch > 127 ? 127 : pitch);
        }
    }
}

void loopEndAndSteps(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    const PerformanceOptions& o = *b->options;
    Performance* p = b->perf;
    p->loopOn = doc.loopEnabled && doc.loopStart < doc.loopEnd && !o.noLoopNoPlaylist;
    p->plainMaster = o.plainMaster;
    p->loopStartSeconds = secondsAtTick(*b, doc.loopStart);
    p->loopEndSeconds = secondsAtTick(*b, doc.loopEnd);
    int64_t endTick = doc.songEndTick();
    if (endTick < doc.loopEnd && doc.loopStart < doc.loopEnd) endTick = doc.loopEnd;
    p->songEndSeconds = secondsAtTick(*b, endTick);
    if (!o.noAudio) {
        const double rec = doc.recordingsEndSeconds();
        if (rec > p->songEndSeconds) p->songEndSeconds = rec;
    }
    if (o.endOverride > 0) p->songEndSeconds = o.endOverride;
    if (o.noLoopNoPlaylist || doc.playlistOn == 0) return;
    const Playlist* list = doc.playlistById(doc.playlistOn);
    if (!list) return;
    PlaylistStep steps[kMaxPlaySteps];
    uint32_t total = doc.playlistStepsOf(list->id, steps, kMaxPlaySteps);
    if (total > kMaxPlaySteps) total = kMaxPlaySteps;
    for (uint32_t i = 0; i < total; ++i) {
        int64_t start = 0, end = 0;
        if (!doc.stepBounds(steps[i], &start, &end)) continue;
        PlaylistStepPlay& s = p->steps[p->stepCount++];
        s.startSeconds = secondsAtTick(*b, start);
        s.endSeconds = secondsAtTick(*b, end);
        s.speed = steps[i].speed / 1000.0;
        s.repeats = steps[i].repeats;
        s.flags = steps[i].flags;
        s.mutedTracks = 0;
        for (uint32_t n = 0; n < doc.tracks.count && n < 64; ++n)
            for (uint32_t m = 0; m < 4; ++m)
                if (steps[i].muted[m] != 0 && steps[i].muted[m] == doc.tracks[n].id) s.mutedTracks |= 1ull << n;
    }
    p->playlistRepeats = (list->flags & kPlaylistRepeat) ? 1 : 0;
}

void findKeyedTracks(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    b->keyed.pushZeroed(doc.tracks.count);
    const int32_t duckKey = deviceParamIndex(kDeviceDuck, "key");
    const int32_t dyneqKey = deviceParamIndex(kDeviceDynEq, "key");
    for (const PatchNode& node : doc.patches) {
        if (node.bypass) continue;
        const int32_t k = node.kind == kDeviceDuck ? duckKey : node.kind == kDeviceDynEq ? dyneqKey : -1;
        if (k < 0 || uint32_t(k) >= kPatchParamSlots) continue;
        const float v = node.params[k];
        if (!(v >= 1 && v < 4294967296.0f)) continue;
        uint32_t count = 0;
        const int32_t n = doc.find(kRecordTrack, uint32_t(v), &count);
        if (n >= 0) b->keyed[uint32_t(n)] = 1;
    }
}

void findPieceRoles(PerformanceBuild* b) {
    std::memset(b->pieceRole, kRoleOther, sizeof b->pieceRole);
    struct Named {
        const char* key;
        DrumRole role;
    };
    static const Named kNamed[] = {{"snare", kRoleBackbeat},      {"clap", kRoleBackbeat},
                                   {"kick", kRoleKick},           {"ride", kRoleTimekeeper},
                                   {"hihat", kRoleTimekeeper},    {"hihat-foot", kRoleTimekeeper},
                                   {"ride-2", kRoleTimekeeper},   {"tambourine", kRoleTimekeeper},
                                   {"shaker", kRoleTimekeeper}};
    for (const Named& n : kNamed) {
        const int32_t piece = parseDrumPieceKey(n.key);
        if (piece >= 0 && piece < 256) b->pieceRole[piece] = n.role;
    }
}

}  // namespace

Performance* buildPerformance(const Document* doc, Allocator* alloc, uint64_t generation,
                              const PerformanceOptions* options) {
    return buildPerformanceLimited(doc, alloc, generation, options, kMaxPerfEvents);
}

Performance* buildPerformanceLimited(const Document* doc, Allocator* alloc, uint64_t generation,
                                     const PerformanceOptions* options, uint32_t maxEvents) {
    static const PerformanceOptions kNoOptions{};
    Allocator* a = allocatorOrDefault(alloc);
    auto* p = static_cast<Performance*>(a->alloc(a->user, sizeof(Performance), alignof(Performance)));
    KV_CHECK_MSG(p, "grown");
    std::memset(static_cast<void*>(p), 0, sizeof(Performance));
    p->allocator = a;
    p->generation = generation;
    p->events.init(a);
    p->eventIndex.init(a);
    p->tracks.init(a);
    p->layouts.init(a);
    p->recordings.init(a);
    p->audioClips.init(a);
    p->recordingPoints.init(a);
    p->midiOutNotes.init(a);
    p->midiOutPitchPoints.init(a);
    p->midiOutSetups.init(a);
    p->midiControlRoutes.init(a);
    p->automationLanes.init(a);
    p->automationPoints.init(a);
    p->masterGain = 1.0f;

    PerformanceBuild b{};
    b.doc = doc;
    b.perf = p;
    b.options = options ? options : &kNoOptions;
    b.maxEvents = maxEvents < kMaxPerfEvents ? maxEvents : kMaxPerfEvents;
    b.keyed.init(a);
    b.automation.init(a);

    p->tempo.init(a, 120.0);
    p->tempo.copy(doc->effectiveTempo());
    p->meters.init(a);
    for (const Meter& m : doc->meters.meters) p->meters.set(m.bar, m.numerator, m.denominator, false);

    findPieceRoles(&b);
    if (!b.options->noAudio) makeRecordings(&b);
    makeTracks(&b);
    findKeyedTracks(&b);
    if (!b.options->noAudio) makeAudioClips(&b);
    makeMix(&b);
    makeNoteEvents(&b);
    makeSmartPartEvents(&b);
    muteAndShift(&b);
    applyGrooveAndSwing(&b);
    applyHumanising(&b);
    sortEvents(p);
    resolveLegato(&b);
    drawSlides(&b);
    if (b.options->realTime) makeMidiOutPlan(&b);
    applyFretMuting(&b);
    addFretNoise(&b);
    buildEventIndex(p);
    makeAutomation(&b);
    if (b.options->realTime) makeMidiControlRoutes(&b);
    loopEndAndSteps(&b);
    b.automation.free();
    b.keyed.free();
    return p;
}

}  // namespace kv

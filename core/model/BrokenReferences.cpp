#include <algorithm>

#include "core/model/Document.h"
#include "core/model/Patch.h"

// After rows from elsewhere were put one by one, the song as a whole must
// still hold together. The sentences are English source texts: they travel
// to the person whose change was refused and are translated on that side.

namespace kv {

namespace {

constexpr uint32_t kMaxBuses = 8;

const char* placementsBroken(const Document& d) {
    for (const Placement& p : d.placements)
        if (!d.voiceById(p.voice) || !d.clipById(p.clip)) return "That clip was deleted.";
    for (const Placement& p : d.placements)
        if (d.voiceById(p.voice)->trackId != d.clipById(p.clip)->trackId) return "That clip moved to another track.";
    return nullptr;
}

const char* recordingsBroken(const Document& d) {
    for (const RecordingPlacement& r : d.recordings)
        if (!MediaSources::byId(&d.media, int32_t(r.source))) return "That recording is gone.";
    for (const SyncPin& p : d.syncPins) {
        const RecordingPlacement* r = d.recordingById(p.recording);
        if (!r || (r->flags & kRecordingPicture)) return "That recording was removed.";
    }
    return nullptr;
}

const char* automationBroken(const Document& d) {
    for (const StoredLane& l : d.lanes)
        if (!d.trackById(l.trackId)) return "That lane's track was deleted.";
    for (const StoredAutoClip& c : d.autoContents)
        if (!d.laneById(c.laneId)) return "That lane was deleted.";
    for (const AutoPlacement& p : d.autoPlacements)
        if (!d.automationClipById(p.clip)) return "That automation clip was deleted.";
    return nullptr;
}

const char* takesBroken(const Document& d) {
    for (const Take& t : d.takes) {
        const Placement* p = d.placementById(t.instance);
        const Voice* v = p ? d.voiceById(p->voice) : nullptr;
        const StoredClip* c = d.clipById(t.content);
        if (!v || !c || v->trackId != c->trackId) return "That take's clip was deleted.";
    }
    return nullptr;
}

// Device graphs: nodes and wires lie sorted by owner, so each owner's rows
// are one run of each table.
const char* soundsBroken(const Document& d) {
    for (uint32_t i = 0; i < d.patches.count;) {
        uint32_t owner = d.patches[i].owner;
        if (!d.isTrackOrBus(owner)) return "That track was deleted.";
        const PatchNode* nodes = nullptr;
        const PatchWire* wires = nullptr;
        uint32_t nodeCount = d.patchesOf(owner, &nodes);
        uint32_t wireCount = d.wiresOf(owner, &wires);
        if (!isValidPatch(nodes, nodeCount, wires, wireCount)) return "That sound changed since.";
        i += nodeCount ? nodeCount : 1;
    }
    for (const PatchWire& w : d.wires) {
        const PatchNode* nodes = nullptr;
        if (d.patchesOf(w.owner, &nodes) == 0) return "That sound changed since.";
    }
    return nullptr;
}

const char* mixerBroken(const Document& d) {
    if (d.buses.count > kMaxBuses) return "There's no room for another bus.";
    for (const Bus& b : d.buses)
        if (d.trackById(b.id)) return "That bus clashes with a track.";
    for (const Send& s : d.sends)
        if (!d.trackById(s.track) || !d.busById(s.bus)) return "That bus or track was deleted.";
    // Each (track, bus) pair once; sorted copies keep this O(n log n).
    Array<uint64_t> pairs;
    pairs.init(d.allocator);
    for (const Send& s : d.sends) pairs.push(uint64_t(s.track) << 32 | s.bus);
    std::sort(pairs.begin(), pairs.end());
    bool repeated = std::adjacent_find(pairs.begin(), pairs.end()) != pairs.end();
    pairs.free();
    return repeated ? "That send is already there." : nullptr;
}

}  // namespace

const char* Document::firstBrokenReference() const {
    for (const Voice& v : voices)
        if (!trackById(v.trackId)) return "That track was deleted.";
    for (const StoredClip& c : contents)
        if (!trackById(c.trackId)) return "That clip's track was deleted.";
    if (const char* why = placementsBroken(*this)) return why;
    if (const char* why = recordingsBroken(*this)) return why;
    if (const char* why = automationBroken(*this)) return why;
    for (const SmartPart& p : smartParts)
        if (!trackById(p.track)) return "That smart part's track was deleted.";
    for (const ReadBar& b : readBars)
        if (!clipById(b.clip) || (b.linkedClip && !clipById(b.linkedClip))) return "That clip was deleted.";
    if (const char* why = takesBroken(*this)) return why;
    for (const StoredLane& l : lanes)
        if (!isLaneValid(l)) return "What that lane automates was removed.";
    if (const char* why = soundsBroken(*this)) return why;
    return mixerBroken(*this);
}

}  // namespace kv

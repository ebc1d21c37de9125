#include "core/edit/DeviceGraph.h"
#include "core/edit/Editor.h"
#include "core/edit/PatchEdit.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/DrumStems.h"
#include "core/model/Patch.h"

// A drum track's graph rebuilt from grouped stems into detailed ones and
// back, carrying each stem's devices and mix gain across.

namespace kv {

namespace {

constexpr uint32_t kStemsParam = 62;
constexpr uint32_t kPorts = 16;
constexpr float kStemSpacing = 64.0f;

// For each new stem the old stem it takes, or -1.
void mapStems(bool oldDetailed, bool newDetailed, int32_t* from) {
    for (uint32_t k = 0; k < kPorts; ++k) from[k] = -1;
    uint32_t n = stemCount(newDetailed);
    for (uint32_t k = 0; k < n; ++k) {
        if (oldDetailed == newDetailed) {
            from[k] = int32_t(k);
        } else if (newDetailed) {
            from[k] = int32_t(groupedStemOf(k));
        } else {
            for (uint32_t d = 0; d < kDetailedStems && from[k] < 0; ++d)
                if (groupedStemOf(d) == k) from[k] = int32_t(d);
        }
    }
}

bool sourceDetailed(const Document& d, uint32_t track) {
    const PatchNode* s = d.patchOfType(track, kDeviceSource);
    return s && s->params[kStemsParam] >= 0.5f;
}

// Whether the rebuilt graph stays within the node limit.
bool fitsBudget(const Document& d, uint32_t track, const StemLayout& l, const int32_t* from) {
    uint32_t takers[kPorts] = {};
    for (uint32_t k = 0; k < kPorts; ++k)
        if (from[k] >= 0) ++takers[from[k]];
    int64_t count = d.patchesOf(track, nullptr);
    for (uint32_t s = 0; s < kPorts; ++s) {
        if (!l.used[s]) continue;
        if (takers[s] == 0) count -= l.length[s];
        if (takers[s] > 1) count += int64_t(takers[s] - 1) * l.length[s];
    }
    return count <= int64_t(kMaxPatchNodes);
}

void rebuild(Editor& e, uint32_t track, bool detailed, const StemLayout& l, const int32_t* from) {
    Document* d = e.doc;
    PatchEdit edit{d, &e.history};
    const PatchNode source = *d->patchById(l.source);
    const PatchNode mix = *d->patchById(l.mix);
    // Every wire of the stems goes; the devices of stems nobody takes too.
    uint32_t gone[kMaxPatchWires], goneCount = 0;
    const PatchWire* wires;
    uint32_t wireCount = d->wiresOf(track, &wires);
    for (uint32_t i = 0; i < wireCount; ++i) {
        bool stemWire = wires[i].from == l.source || wires[i].to == l.mix;
        for (uint32_t s = 0; s < kPorts && !stemWire; ++s)
            for (uint32_t j = 0; j < l.length[s] && !stemWire; ++j) stemWire = wires[i].from == l.chain[s][j];
        if (stemWire) gone[goneCount++] = wires[i].id;
    }
    for (uint32_t i = 0; i < goneCount; ++i) edit.put(kRecordPatchWire, gone[i], nullptr);
    bool taken[kPorts] = {};
    for (uint32_t k = 0; k < kPorts; ++k)
        if (from[k] >= 0) taken[from[k]] = true;
    for (uint32_t s = 0; s < kPorts; ++s)
        if (l.used[s] && !taken[s])
            for (uint32_t j = 0; j < l.length[s]; ++j) eraseNode(e, l.chain[s][j]);

    PatchNode newMix = mix;
    PatchNode defaults;
    initPatchNode(&defaults, kDeviceMix);
    for (uint32_t k = 0; k < kPorts; ++k) newMix.params[k] = defaults.params[k];
    uint32_t n = stemCount(detailed);
    bool reused[kPorts] = {};
    for (uint32_t k = 0; k < n; ++k) {
        int32_t old = from[k];
        if (old < 0 || !l.used[old]) continue;
        newMix.params[k] = mix.params[l.mixPort[old]];
        uint32_t length = l.length[old];
        float y = mix.y + (float(k) - float(n - 1) / 2) * kStemSpacing;
        uint32_t last = l.source, lastPort = k;
        for (uint32_t j = 0; j < length; ++j) {
            PatchNode device = *d->patchById(l.chain[old][j]);
            float x = source.x + float(j + 1) * (mix.x - source.x) / float(length + 1);
            uint32_t id = device.id;
            if (!reused[old]) {
                device.x = x;
                device.y = y;
                edit.put(kRecordPatchNode, id, &device);
            } else {
                id = edit.addNode(track, device, x, y);
            }
            edit.connect(track, last, lastPort, id, 0);
            last = id;
            lastPort = 0;
        }
        edit.connect(track, last, lastPort, l.mix, k);
        reused[old] = true;
    }
    edit.put(kRecordPatchNode, l.mix, &newMix);
    PatchNode newSource = *d->patchById(l.source);
    newSource.params[kStemsParam] = detailed ? 1.0f : 0.0f;
    edit.put(kRecordPatchNode, l.source, &newSource);
}

}  // namespace

EditResult Editor::showStems(uint32_t track) {
    if (doc->soundSlotsOf(track) < 2 || doc->patchesOf(track, nullptr)) return kEditBadArgument;
    history.begin(tr<"Show Stems">());
    Patch::ensureGraph(PatchEdit{doc, &history}, track);
    history.end();
    return kEditDone;
}

EditResult Editor::setStemsLayout(uint32_t track, uint32_t detailed) {
    if (detailed > 1 || doc->soundSlotsOf(track) < 2) return kEditBadArgument;
    bool hasGraph = doc->patchesOf(track, nullptr) != 0;
    bool oldDetailed = sourceDetailed(*doc, track);
    if (hasGraph && oldDetailed == (detailed == 1)) return kEditDone;
    StemLayout layout;
    int32_t from[kPorts];
    mapStems(oldDetailed, detailed == 1, from);
    if (hasGraph) {
        if (!Patch::readStemLayout(*doc, track, &layout)) return kEditBadArgument;
        if (!fitsBudget(*doc, track, layout, from)) return kEditRefused;
    }
    history.begin(detailed ? tr<"Detailed Stems">() : tr<"Grouped Stems">());
    Patch::ensureGraph(PatchEdit{doc, &history}, track);
    if (!hasGraph) {
        oldDetailed = sourceDetailed(*doc, track);
        mapStems(oldDetailed, detailed == 1, from);
        if (!Patch::readStemLayout(*doc, track, &layout)) {
            history.end();
            return kEditDone;
        }
    }
    rebuild(*this, track, detailed == 1, layout, from);
    history.end();
    return kEditDone;
}

}  // namespace kv

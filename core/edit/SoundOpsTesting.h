#pragma once

// Test helpers: random calls of the device graph, bus, send, master volume,
// sound preset, sound choice and drum stem edits over a WholeSong, one entry
// per operation by its name.

#include "core/audio/plugins/PluginRef.h"
#include "core/edit/AmpPresets.h"
#include "core/edit/NoteOpsTesting.h"
#include "core/edit/SoundChoices.h"
#include "core/edit/SoundPresets.h"

namespace kv {

// An owner of a graph: the master, a track or a bus, now and then none.
inline uint32_t anyOwner(WholeSong& s) {
    uint32_t roll = s.pick(10);
    if (roll == 0) return 0;
    if (roll == 1 && s.d.buses.count) return s.any(s.d.buses);
    if (roll == 2 && s.d.patches.count) return s.d.patches[s.pick(s.d.patches.count)].owner;
    return s.any(s.d.tracks);
}

inline uint32_t anyNode(WholeSong& s) { return s.any(s.d.patches); }
inline uint32_t anyWire(WholeSong& s) { return s.any(s.d.wires); }

// A node of a kind that may be added (not the source or output), or any node.
inline uint32_t anyDevice(WholeSong& s) {
    std::vector<uint32_t> found;
    for (const PatchNode& n : s.d.patches)
        if (n.kind != kDeviceSource && n.kind != kDeviceOutput) found.push_back(n.id);
    if (found.empty() || s.chance(5)) return anyNode(s);
    return found[s.pick(uint32_t(found.size()))];
}

// Another node of the same owner as the node, or any node.
inline uint32_t nodeBeside(WholeSong& s, uint32_t node) {
    const PatchNode* n = s.d.patchById(node);
    if (!n || s.chance(10)) return anyNode(s);
    const PatchNode* nodes;
    uint32_t count = s.d.patchesOf(n->owner, &nodes);
    return nodes[s.pick(count)].id;
}

inline uint32_t nodeOfKind(WholeSong& s, uint32_t kind) {
    std::vector<uint32_t> found;
    for (const PatchNode& n : s.d.patches)
        if (n.kind == kind) found.push_back(n.id);
    if (found.empty() || s.chance(5)) return anyNode(s);
    return found[s.pick(uint32_t(found.size()))];
}

// A device kind, now and then a fixed one or none.
inline uint32_t anyKind(WholeSong& s) { return s.chance(90) ? 1 + s.pick(kDeviceKindCount) : s.pick(30); }

inline PluginRef somePlugin(WholeSong& s) {
    PluginRef ref;
    makePluginRef(&ref, uint8_t(1 + s.pick(3)), "com.example.plug", "Plug", "Example", "1.0");
    return ref;
}

// The owner's graph as a preset: its rows, or a small chain.
inline bool graphOf(WholeSong& s, uint32_t owner, std::vector<PatchNode>* nodes, std::vector<PatchWire>* wires) {
    const PatchNode* n;
    const PatchWire* w;
    uint32_t nc = s.d.patchesOf(owner, &n), wc = s.d.wiresOf(owner, &w);
    nodes->assign(n, n + nc);
    wires->assign(w, w + wc);
    return nc > 0;
}

inline uint32_t kitEntry(WholeSong& s, bool instrument) {
    const char* source = instrument ? "sound:piano-1" : "sound:kit-1";
    return uint32_t(s.d.kits.add(source, nullptr, int32_t(s.d.takeNextId()), instrument ? 1 : 0));
}

inline const EditOp kSoundOps[] = {
    {"addNode",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addNode(anyOwner(s), anyKind(s), float(s.between(-100, 900)), float(s.between(-100, 600)),
                            &out) == kEditDone;
     }},
    {"connectNodes",
     [](WholeSong& s) {
         uint32_t out = 0;
         uint32_t from = anyNode(s);
         return s.e.connectNodes(from, s.chance(80) ? 0 : s.pick(3), nodeBeside(s, from), s.chance(70) ? 0 : s.pick(3),
                                 &out) == kEditDone;
     }},
    {"disconnectWire", [](WholeSong& s) { return s.e.disconnectWire(anyWire(s)) == kEditDone; }},
    {"moveNode",
     [](WholeSong& s) {
         float x = s.chance(5) ? 2e6f : float(s.between(0, 1000));
         return s.e.moveNode(anyNode(s), x, float(s.between(0, 500))) == kEditDone;
     }},
    {"setDeviceParam",
     [](WholeSong& s) {
         uint32_t node = s.chance(10) ? nodeOfKind(s, kDeviceSource) : anyDevice(s);
         uint32_t param = s.chance(10) ? 62 : s.pick(12);
         return s.e.setDeviceParam(node, param, float(s.between(-50, 200)) / 4) == kEditDone;
     }},
    {"setDeviceSettings",
     [](WholeSong& s) {
         uint32_t node = nodeOfKind(s, kDeviceAmp);
         uint32_t preset = s.pick(kAmpPresetCount);
         return s.e.setDeviceSettings(node, ampPreset(preset).values, s.chance(90) ? kAmpPresetValues : 3,
                                      s.chance(50) ? ampPreset(preset).name : nullptr) == kEditDone;
     }},
    {"setDeviceBypassed",
     [](WholeSong& s) { return s.e.setDeviceBypassed(anyDevice(s), s.chance(50)) == kEditDone; }},
    {"addDevice",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addDevice(anyOwner(s), anyKind(s), &out) == kEditDone;
     }},
    {"insertDeviceOnWire",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.insertDeviceOnWire(anyWire(s), anyKind(s), &out) == kEditDone;
     }},
    {"addDeviceAfter",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addDeviceAfter(anyNode(s), anyKind(s), &out) == kEditDone;
     }},
    {"addDeviceNode",
     [](WholeSong& s) {
         PatchNode device;
         initPatchNode(&device, anyKind(s));
         uint32_t out = 0;
         return s.e.addDeviceNode(anyNode(s), device, &out) == kEditDone;
     }},
    {"addPluginDevice",
     [](WholeSong& s) {
         const uint8_t state[] = {1, 2, 3, 4};
         uint32_t out = 0;
         uint32_t after = s.chance(50) ? anyDevice(s) : 0;
         return s.e.addPluginDevice(anyOwner(s), somePlugin(s), state, sizeof state, nullptr, 0, &out, after) ==
                kEditDone;
     }},
    {"replacePlugin",
     [](WholeSong& s) {
         const uint8_t state[] = {9, 8};
         return s.e.replacePlugin(nodeOfKind(s, kDevicePlugin), somePlugin(s), state, sizeof state, nullptr, 0) ==
                kEditDone;
     }},
    {"moveDevice",
     [](WholeSong& s) {
         uint32_t node = anyDevice(s);
         uint32_t wire = 0;
         if (s.chance(50)) {
             const PatchNode* n = s.d.patchById(node);
             const PatchWire* wires;
             uint32_t count = n ? s.d.wiresOf(n->owner, &wires) : 0;
             wire = count && s.chance(90) ? wires[s.pick(count)].id : anyWire(s);
         }
         return s.e.moveDevice(node, wire, nodeBeside(s, node)) == kEditDone;
     }},
    {"removeDevice", [](WholeSong& s) { return s.e.removeDevice(anyDevice(s)) == kEditDone; }},
    {"splitChain",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.splitChain(anyDevice(s), &out) == kEditDone;
     }},
    {"addSplitLane",
     [](WholeSong& s) {
         uint32_t mix = nodeOfKind(s, kDeviceMix);
         return s.e.addSplitLane(nodeBeside(s, mix), mix) == kEditDone;
     }},
    {"unsplit",
     [](WholeSong& s) {
         uint32_t mix = nodeOfKind(s, kDeviceMix);
         uint32_t remove[2] = {anyDevice(s), anyDevice(s)};
         return s.e.unsplit(mix, s.pick(3), remove, s.pick(3)) == kEditDone;
     }},
    {"applyPatchPreset",
     [](WholeSong& s) {
         // Another owner's graph onto this one, now and then a broken copy.
         std::vector<PatchNode> nodes;
         std::vector<PatchWire> wires;
         uint32_t from = anyOwner(s);
         if (!graphOf(s, from, &nodes, &wires)) return false;
         if (s.chance(10) && !wires.empty()) wires[0].toPort = 15;
         return s.e.applyPatchPreset(anyOwner(s), nodes.data(), uint32_t(nodes.size()), wires.data(),
                                     uint32_t(wires.size()), s.chance(50) ? "Copied Sound" : nullptr) == kEditDone;
     }},
    {"addBus",
     [](WholeSong& s) {
         uint32_t out = 0;
         return s.e.addBus(s.chance(50) ? "Verb" : nullptr, s.chance(50) ? anyKind(s) : 0, &out) == kEditDone;
     }},
    {"removeBus", [](WholeSong& s) { return s.d.buses.count > 1 && s.e.removeBus(s.any(s.d.buses)) == kEditDone; }},
    {"renameBus",
     [](WholeSong& s) { return s.e.renameBus(s.any(s.d.buses), s.chance(80) ? "Room" : "") == kEditDone; }},
    {"setBusVolume", [](WholeSong& s) { return s.e.setBusVolume(s.any(s.d.buses), s.pick(140)) == kEditDone; }},
    {"setBusPan", [](WholeSong& s) { return s.e.setBusPan(s.any(s.d.buses), s.between(-70, 70)) == kEditDone; }},
    {"setBusMuted", [](WholeSong& s) { return s.e.setBusMuted(s.any(s.d.buses), s.chance(50)) == kEditDone; }},
    {"setMasterVolume",
     [](WholeSong& s) { return s.e.setMasterVolume(s.chance(30) ? 100 : s.pick(140)) == kEditDone; }},
    {"setSendLevel",
     [](WholeSong& s) {
         return s.e.setSendLevel(s.any(s.d.tracks), s.any(s.d.buses), s.chance(30) ? 0 : s.pick(140)) == kEditDone;
     }},
    {"setAmpPreset",
     [](WholeSong& s) {
         return s.e.setAmpPreset(s.trackOf(kTrackStrings), s.between(-2, int32_t(kAmpPresetCount))) == kEditDone;
     }},
    {"ensureSourceNode", [](WholeSong& s) { return s.e.ensureSourceNode(anyOwner(s)) != 0; }},
    {"setTakes", [](WholeSong& s) { return s.e.setTakes(s.any(s.d.tracks), s.pick(5)) == kEditDone; }},
    {"setTrackDoubled",
     [](WholeSong& s) { return s.e.setTrackDoubled(s.any(s.d.tracks), s.chance(50)) == kEditDone; }},
    {"chooseKit",
     [](WholeSong& s) {
         uint32_t choice = s.pick(4);
         uint32_t kit = choice == 2 && s.chance(90) ? kitEntry(s, false) : s.pick(3);
         return s.e.chooseKit(s.trackOf(kTrackDrums), choice, kit) == kEditDone;
     }},
    {"setDrumSynthKit",
     [](WholeSong& s) {
         const uint32_t variants[] = {0, 24, 25, 3};
         return s.e.setDrumSynthKit(s.trackOf(kTrackDrums), variants[s.pick(4)]) == kEditDone;
     }},
    {"useDefaultKit",
     [](WholeSong& s) {
         setDefaultDrumKit(s.pick(3), "sound:kit-2", "Kit Two");
         bool done = s.e.useDefaultKit(s.trackOf(kTrackDrums)) == kEditDone;
         setDefaultDrumKit(255, nullptr, nullptr);  // the default is process-wide
         return done;
     }},
    {"setInstrumentKit",
     [](WholeSong& s) {
         uint32_t kit = s.chance(70) ? kitEntry(s, true) : s.chance(50) ? 0 : kitEntry(s, false);
         return s.e.setInstrumentKit(s.any(s.d.tracks), kit) == kEditDone;
     }},
    {"chooseInstrument",
     [](WholeSong& s) {
         AmpBypassTest test{[](void*, const char* source) { return source[6] == 'p'; }, nullptr};
         uint32_t kit = s.chance(60) ? kitEntry(s, true) : 0;
         return s.e.chooseInstrument(s.trackOf(kTrackStrings), kit, s.chance(50) ? &test : nullptr) == kEditDone;
     }},
    {"setSoundEngine",
     [](WholeSong& s) { return s.e.setSoundEngine(s.any(s.d.tracks), s.pick(4), nullptr) == kEditDone; }},
    {"changeInstrument",
     [](WholeSong& s) {
         const uint32_t programs[] = {25, 26, 27, 29, 30, 33, 0, 200};
         return s.e.changeInstrument(s.trackOf(kTrackStrings), programs[s.pick(8)]) == kEditDone;
     }},
    {"setTwelveString",
     [](WholeSong& s) { return s.e.setTwelveString(s.trackOf(kTrackStrings), s.chance(50)) == kEditDone; }},
    {"applySoundPreset",
     [](WholeSong& s) {
         uint32_t track = s.chance(30) ? s.trackOf(kTrackDrums) : s.trackOf(kTrackStrings);
         return applySoundPreset(&s.e, track, s.pick(soundPresetCount() + 2)) == kEditDone;
     }},
    {"showStems",
     [](WholeSong& s) {
         // Mostly on a drum track without a graph yet.
         for (const Track& t : s.d.tracks)
             if (t.kind == kTrackDrums && !s.d.patchesOf(t.id, nullptr) && s.chance(70))
                 return s.e.showStems(t.id) == kEditDone;
         return s.e.showStems(s.trackOf(kTrackDrums)) == kEditDone;
     }},
    {"setStemsLayout",
     [](WholeSong& s) { return s.e.setStemsLayout(s.trackOf(kTrackDrums), s.pick(3)) == kEditDone; }},
};

}  // namespace kv

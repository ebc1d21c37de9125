#include <cstring>

#include "core/edit/DeviceGraph.h"
#include "core/edit/Editor.h"
#include "core/edit/PatchEdit.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/Placeholders.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

// Buses (mixer channels with graphs of their own), the sends that feed them
// and the master volume.

namespace kv {

namespace {

constexpr uint32_t kMaxBuses = 8;
constexpr uint8_t kNewBusVolume = 100;
constexpr uint32_t kDefaultMasterVolume = 100;
constexpr uint32_t kMaxAutoNameBytes = 48;

bool busNameTaken(const Document& d, const char* name) {
    for (const Bus& b : d.buses)
        if (std::strncmp(b.name, name, sizeof b.name) == 0) return true;
    return false;
}

// "Bus 1", "Bus 2", ...: the first that no bus has.
void freeBusName(const Document& d, char* out) {
    for (uint32_t n = 1;; ++n) {
        FormatArg arg = argUnsigned("n", n);
        TextSink sink{nullptr, out, kMaxAutoNameBytes, 0};
        formatPlaceholders(&sink, tr<"Bus {n}">(), &arg, 1);
        uint64_t end = sink.length < kMaxAutoNameBytes ? sink.length : kMaxAutoNameBytes - 1;
        out[end] = 0;
        Bus probe{};
        Bus::setName(probe, out);
        if (!busNameTaken(d, probe.name)) return;
    }
}

// A bus's effect returns only the wet sound: "dry" off, "mix" full.
PatchNode busDevice(uint32_t kind) {
    PatchNode n;
    initPatchNode(&n, kind);
    int32_t dry = deviceParamIndex(kind, "dry");
    int32_t mix = deviceParamIndex(kind, "mix");
    if (dry >= 0 && mix >= 0) {
        n.params[dry] = 0;
        n.params[mix] = 100;
    }
    return n;
}

// The bus row changed by f, written in one step when it stays valid.
template <class F>
EditResult changeBus(Editor& e, uint32_t bus, const char* name, F f) {
    const Bus* stored = e.doc->busById(bus);
    if (!stored) return kEditBadArgument;
    Bus b = *stored;
    f(b);
    if (!Bus::isValid(b)) return kEditBadArgument;
    rowStep(e, name, kRecordBus, bus, &b);
    return kEditDone;
}

}  // namespace

EditResult Editor::addBus(const char* name, uint32_t kind, uint32_t* outBus) {
    if (outBus) *outBus = 0;
    if (kind) {
        const DeviceKindInfo* info = deviceKindInfo(kind);
        if (!info || info->fixed) return kEditBadArgument;
    }
    if (doc->buses.count >= kMaxBuses) return kEditRefused;
    char text[kMaxAutoNameBytes];
    if (!name || !*name) {
        freeBusName(*doc, text);
        name = text;
    }
    Bus b{};
    Bus::setName(b, name);
    b.volume = kNewBusVolume;
    history.begin(tr<"Add Bus">());
    b.id = doc->takeNextId();
    history.setRow(doc, kRecordBus, int32_t(b.id), &b);
    if (kind) Patch::insertDeviceBeforeOutput(PatchEdit{doc, &history}, b.id, busDevice(kind));
    history.end();
    if (outBus) *outBus = b.id;
    return kEditDone;
}

EditResult Editor::removeBus(uint32_t bus) {
    if (!doc->busById(bus)) return kEditBadArgument;
    history.begin(tr<"Remove Bus">());
    for (uint32_t i = doc->sends.count; i-- > 0;)
        if (i < doc->sends.count && doc->sends[i].bus == bus)
            history.setRow(doc, kRecordSend, int32_t(doc->sends[i].id), nullptr);
    uint32_t ids[kMaxPatchWires];
    const PatchWire* wires;
    uint32_t n = doc->wiresOf(bus, &wires);
    for (uint32_t i = 0; i < n && i < kMaxPatchWires; ++i) ids[i] = wires[i].id;
    while (n-- > 0) history.setRow(doc, kRecordPatchWire, int32_t(ids[n]), nullptr);
    const PatchNode* nodes;
    n = doc->patchesOf(bus, &nodes);
    for (uint32_t i = 0; i < n && i < kMaxPatchWires; ++i) ids[i] = nodes[i].id;
    while (n-- > 0) eraseNode(*this, ids[n]);
    history.setRow(doc, kRecordBus, int32_t(bus), nullptr);
    history.end();
    return kEditDone;
}

EditResult Editor::renameBus(uint32_t bus, const char* name) {
    if (!name || !*name) return kEditBadArgument;
    return changeBus(*this, bus, tr<"Rename Bus">(), [name](Bus& b) { Bus::setName(b, name); });
}

EditResult Editor::setBusVolume(uint32_t bus, uint32_t volume) {
    if (volume > 127) return kEditBadArgument;
    return changeBus(*this, bus, tr<"Bus Volume">(), [volume](Bus& b) { b.volume = uint8_t(volume); });
}

EditResult Editor::setBusPan(uint32_t bus, int32_t pan) {
    if (pan < -64 || pan > 63) return kEditBadArgument;
    return changeBus(*this, bus, tr<"Bus Pan">(), [pan](Bus& b) { b.pan = int8_t(pan); });
}

EditResult Editor::setBusMuted(uint32_t bus, bool muted) {
    return changeBus(*this, bus, muted ? tr<"Mute Bus">() : tr<"Unmute Bus">(),
                     [muted](Bus& b) { b.flags = uint8_t(muted ? (b.flags | 1) : (b.flags & ~1)); });
}

EditResult Editor::setMasterVolume(uint32_t volume) {
    if (volume > 127) return kEditBadArgument;
    if (volume == doc->masterVolume()) return kEditDone;
    Master m{};
    m.id = 1;
    m.volume = uint8_t(volume);
    rowStep(*this, tr<"Master Volume">(), kRecordMaster, 1, volume == kDefaultMasterVolume ? nullptr : &m);
    return kEditDone;
}

EditResult Editor::setSendLevel(uint32_t track, uint32_t bus, uint32_t level) {
    if (!track || !doc->trackById(track) || !doc->busById(bus) || level > 127) return kEditBadArgument;
    const Send* existing = doc->sendOf(track, bus);
    if ((!existing && level == 0) || (existing && existing->level == level)) return kEditDone;
    history.begin(tr<"Send Level">());
    if (level == 0) {
        history.setRow(doc, kRecordSend, int32_t(existing->id), nullptr);
    } else {
        Send s{};
        s.id = existing ? existing->id : doc->takeNextId();
        s.track = track;
        s.bus = bus;
        s.level = uint8_t(level);
        history.setRow(doc, kRecordSend, int32_t(s.id), &s);
    }
    history.end();
    return kEditDone;
}

}  // namespace kv

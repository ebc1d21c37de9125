#include "core/edit/SoundChoices.h"

#include <cstring>

#include "core/edit/AmpPresets.h"
#include "core/edit/Editor.h"
#include "core/edit/PatchEdit.h"
#include "core/edit/SoundPresets.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/Patch.h"

// What a track sounds like: amp presets, the sound engine, kits, takes and
// twelve strings, and the set-up an imported song gets.

namespace kv {

namespace {

constexpr uint32_t kTakesParam = 0;
constexpr uint32_t kKitParam = 63;
constexpr uint32_t kSourceBytes = 512;
constexpr uint32_t kNameBytes = 64;
constexpr uint8_t kUnset = 255;

struct DefaultSound {
    uint8_t choice;
    char source[kSourceBytes];
    char name[kNameBytes];
};

DefaultSound gDrumKit = {kUnset, {}, {}};
struct DefaultInstrument {
    char source[kSourceBytes];
    char name[kNameBytes];
    bool bypassAmps;
};
DefaultInstrument gInstruments[3];

void copyText(char* out, uint32_t size, const char* text) {
    std::memset(out, 0, size);
    if (text) std::memcpy(out, text, strnlen(text, size - 1));
}

bool isDrumTrack(const Document& d, uint32_t track) {
    const Track* t = track ? d.trackById(track) : nullptr;
    return t && t->kind == kTrackDrums;
}

bool hasSnareOrKick(const Track& t) {
    int32_t snare = parseDrumPieceKey("snare"), kick = parseDrumPieceKey("kick");
    return (snare >= 0 && Track::laneOfPiece(t, uint32_t(snare)) >= 0) ||
           (kick >= 0 && Track::laneOfPiece(t, uint32_t(kick)) >= 0);
}

// The source's parameter set through the edit (the default graph first).
void setSourceParam(const PatchEdit& edit, uint32_t owner, uint32_t param, float value) {
    Patch::ensureGraph(edit, owner);
    const PatchNode* s = edit.doc->patchOfType(owner, kDeviceSource);
    if (!s || s->params[param] == value) return;
    PatchNode changed = *s;
    changed.params[param] = value;
    edit.put(kRecordPatchNode, changed.id, &changed);
}

PatchNode ampDevice(uint32_t preset) {
    PatchNode n;
    initPatchNode(&n, kDeviceAmp);
    for (uint32_t i = 0; i < kAmpPresetValues; ++i) n.params[i] = ampPreset(preset).values[i];
    return n;
}

// Every amp of the owner bypassed or enabled, inside the open step.
void bypassAmps(Editor& e, uint32_t owner, bool bypass) {
    uint32_t ids[kMaxPatchNodes], count = 0;
    const PatchNode* nodes;
    uint32_t n = e.doc->patchesOf(owner, &nodes);
    for (uint32_t i = 0; i < n; ++i)
        if (nodes[i].kind == kDeviceAmp) ids[count++] = nodes[i].id;
    for (uint32_t i = 0; i < count; ++i) e.setDeviceBypassed(ids[i], bypass);
}

void bypassAmpsNow(Document* doc, uint32_t owner) {
    const PatchNode* nodes;
    uint32_t n = doc->patchesOf(owner, &nodes);
    for (uint32_t i = 0; i < n; ++i) {
        doc->patchesOf(owner, &nodes);
        if (nodes[i].kind != kDeviceAmp || (nodes[i].bypass & 1)) continue;
        PatchNode changed = nodes[i];
        changed.bypass |= 1;
        doc->put(kRecordPatchNode, changed.id, &changed, nullptr, nullptr, UINT32_MAX);
    }
}

bool bringsOwnAmp(const Document& d, const AmpBypassTest* test, uint32_t kit) {
    const KitRef* k = kit ? d.kits.byId(int32_t(kit)) : nullptr;
    return test && test->bringsOwnAmp && k && test->bringsOwnAmp(test->user, k->source);
}

void putTrack(Document* doc, const Track& t) { doc->put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX); }

// A kit table entry for the source, found or added; 0 when it cannot be added.
uint32_t kitFor(Document* doc, const char* source, const char* name, uint8_t instrument) {
    int32_t id = doc->kits.idOf(source);
    if (!id) id = doc->kits.add(source, name, int32_t(doc->takeNextId()), instrument);
    return id > 0 ? uint32_t(id) : 0;
}

}  // namespace

int32_t ampPresetOfProgram(uint32_t program) {
    switch (program) {
    case 26: return ampPresetByName("Jazz");
    case 27: return ampPresetByName("Clean");
    case 29: return ampPresetByName("Crunch");
    case 30: return ampPresetByName("Hi-Gain Rhythm");
    default: return -1;
    }
}

int32_t Document::trackAmpPreset(uint32_t track) const {
    const PatchNode* amp = patchOfType(track, kDeviceAmp);
    if (!amp || (amp->bypass & 1)) return -1;
    for (uint32_t i = 0; i < kAmpPresetCount; ++i)
        if (std::memcmp(ampPreset(i).values, amp->params, kAmpPresetValues * sizeof(float)) == 0) return int32_t(i);
    return -2;
}

EditResult Editor::setAmpPreset(uint32_t track, int32_t index) {
    if (!track || !doc->trackById(track)) return kEditBadArgument;
    const PatchNode* amp = doc->patchOfType(track, kDeviceAmp);
    if (index == -1) return amp ? removeDevice(amp->id) : kEditDone;
    if (index < -1 || index >= int32_t(kAmpPresetCount)) return kEditBadArgument;
    const AmpPreset& preset = ampPreset(uint32_t(index));
    history.begin(preset.name);
    uint32_t id = amp ? amp->id : 0;
    EditResult r = id ? kEditDone : addDevice(track, kDeviceAmp, &id);
    if (r == kEditDone) r = setDeviceBypassed(id, false);
    if (r == kEditDone) r = setDeviceSettings(id, preset.values, kAmpPresetValues, preset.name);
    history.end();
    return r;
}

uint32_t Editor::ensureSourceNode(uint32_t track) {
    if (!doc->isTrackOrBus(track)) return 0;
    if (!doc->patchOfType(track, kDeviceSource)) {
        history.begin(tr<"Change Setting">());
        Patch::ensureGraph(PatchEdit{doc, &history}, track);
        history.end();
    }
    const PatchNode* s = doc->patchOfType(track, kDeviceSource);
    return s ? s->id : 0;
}

EditResult Editor::setTakes(uint32_t track, uint32_t mode) {
    if (!track || !doc->trackById(track) || mode < 1 || mode > 3) return kEditBadArgument;
    const PatchNode* s = doc->patchOfType(track, kDeviceSource);
    uint32_t current = s ? uint32_t(s->params[kTakesParam] + 0.5f) : 1;
    if (current == mode) return kEditDone;
    history.begin(mode == 1 ? tr<"Single Take">() : mode == 2 ? tr<"Double-Track">() : tr<"Quad-Track">());
    setSourceParam(PatchEdit{doc, &history}, track, kTakesParam, float(mode));
    history.end();
    return kEditDone;
}

EditResult Editor::setTrackDoubled(uint32_t track, bool doubled) {
    if (!track || !doc->trackById(track)) return kEditBadArgument;
    if (doc->isTrackDoubled(track) == doubled) return kEditDone;
    history.begin(doubled ? tr<"Double-Track">() : tr<"Single Take">());
    setSourceParam(PatchEdit{doc, &history}, track, kTakesParam, doubled ? 2.0f : 1.0f);
    history.end();
    return kEditDone;
}

EditResult Editor::chooseKit(uint32_t track, uint32_t choice, uint32_t kit) {
    if (!isDrumTrack(*doc, track) || choice > 2 || (choice == 2 && !doc->kits.byId(int32_t(kit))))
        return kEditBadArgument;
    const Track* t = doc->trackById(track);
    uint32_t newKit = choice == 2 ? kit : 0;
    bool soundFont = (t->flags & kTrackSoundFont) != 0;
    bool newSoundFont = choice == 1 ? true : choice == 0 ? false : soundFont;
    uint32_t currentKit = doc->drumKitId(track);
    if (newKit == currentKit && newSoundFont == soundFont) return kEditDone;
    history.begin(choice == 2 ? tr<"Choose Kit">() : choice == 1 ? tr<"SoundFont Kit">() : tr<"Drum Synth">());
    if (newSoundFont != soundFont) setUsesSoundFont(track, newSoundFont);
    if (newKit != currentKit) setSourceParam(PatchEdit{doc, &history}, track, kKitParam, float(newKit));
    history.end();
    return kEditDone;
}

EditResult Editor::setDrumSynthKit(uint32_t track, uint32_t variant) {
    if (!isDrumTrack(*doc, track) || (variant != 0 && variant != 24 && variant != 25)) return kEditBadArgument;
    history.begin(variant == 24 ? "909 Kit" : variant == 25 ? "808 Kit" : tr<"Drum Synth">());
    EditResult r = chooseKit(track, 0, 0);
    const Track* t = doc->trackById(track);
    if (r == kEditDone && (variant != 0 || t->program == 24 || t->program == 25)) r = setInstrument(track, variant);
    history.end();
    return r;
}

EditResult Editor::useDefaultKit(uint32_t track) {
    const Track* t = isDrumTrack(*doc, track) ? doc->trackById(track) : nullptr;
    if (gDrumKit.choice == kUnset || !t || !hasSnareOrKick(*t)) return kEditDone;
    if (gDrumKit.choice < 2) return chooseKit(track, gDrumKit.choice, 0);
    history.begin(tr<"Choose Kit">());
    uint32_t kit = kitFor(doc, gDrumKit.source, gDrumKit.name, 0);
    EditResult r = kit ? chooseKit(track, 2, kit) : kEditRefused;
    history.end();
    return r;
}

EditResult Editor::setInstrumentKit(uint32_t track, uint32_t kit) {
    const Track* t = track ? doc->trackById(track) : nullptr;
    const KitRef* k = kit ? doc->kits.byId(int32_t(kit)) : nullptr;
    if (!t || t->kind == kTrackDrums || (kit && (!k || !k->instrument))) return kEditBadArgument;
    if (doc->instrumentKitId(track) == kit) return kEditDone;
    history.begin(kit ? tr<"Choose Instrument">() : tr<"Built-In Sound">());
    setSourceParam(PatchEdit{doc, &history}, track, kKitParam, float(kit));
    history.end();
    return kEditDone;
}

EditResult Editor::chooseInstrument(uint32_t track, uint32_t kit, const AmpBypassTest* test) {
    uint32_t old = track ? doc->instrumentKitId(track) : 0;
    bool before = bringsOwnAmp(*doc, test, old);
    history.begin(kit ? tr<"Choose Instrument">() : tr<"Built-In Sound">());
    EditResult r = setInstrumentKit(track, kit);
    bool after = bringsOwnAmp(*doc, test, kit);
    if (r == kEditDone && test && before != after) bypassAmps(*this, track, after);
    history.end();
    return r;
}

EditResult Editor::setSoundEngine(uint32_t track, uint32_t engine, const AmpBypassTest* test) {
    const Track* t = track ? doc->trackById(track) : nullptr;
    if (!t || t->kind == kTrackDrums || engine > 2 || (engine == 0 && t->kind != kTrackStrings))
        return kEditBadArgument;
    history.begin(engine == 2 ? tr<"Play the Synth">() : tr<"Change Sound">());
    EditResult r = chooseInstrument(track, 0, test);
    if (r == kEditDone) r = engine == 2 ? setPlaysSynth(track, true) : setUsesSoundFont(track, engine == 1);
    history.end();
    return r;
}

EditResult Editor::changeInstrument(uint32_t track, uint32_t program) {
    const Track* t = track ? doc->trackById(track) : nullptr;
    if (!t) return kEditBadArgument;
    int32_t implied = ampPresetOfProgram(t->program);
    int32_t current = doc->trackAmpPreset(track);
    bool strings = t->kind == kTrackStrings;
    history.begin(tr<"Change Instrument">());
    EditResult r = setInstrument(track, program);
    if (r == kEditDone && strings && (current == -1 || (implied >= 0 && current == implied)))
        r = setAmpPreset(track, ampPresetOfProgram(program));
    history.end();
    return r;
}

EditResult Editor::setTwelveString(uint32_t track, bool electric) {
    const Track* t = track ? doc->trackById(track) : nullptr;
    int32_t preset = soundPresetByName(electric ? "12-String Electric, Jangle" : "12-String Acoustic");
    if (!t || t->kind != kTrackStrings || preset < 0) return kEditBadArgument;
    history.begin(soundPresetLabel(uint32_t(preset)));
    EditResult r = kEditDone;
    if ((t->flags & (kTrackSoundFont | kTrackSynth)) || doc->instrumentKitId(track))
        r = setSoundEngine(track, 0, nullptr);
    if (r == kEditDone) r = changeInstrument(track, electric ? 27 : 25);
    if (r == kEditDone) r = applySoundPreset(this, track, uint32_t(preset));
    if (r != kEditDone) {
        // Inside a caller's step the caller decides what to undo.
        if (history.depth == 1)
            history.rollback(doc);
        else
            history.end();
        return r;
    }
    history.end();
    return kEditDone;
}

// Library defaults and the set-up of imported songs.

void setDefaultDrumKit(uint32_t choice, const char* source, const char* name) {
    if (choice > 2) {
        gDrumKit.choice = kUnset;
        return;
    }
    if (choice == 2 && (!source || !*source)) choice = 1;
    gDrumKit.choice = uint8_t(choice);
    copyText(gDrumKit.source, kSourceBytes, source);
    copyText(gDrumKit.name, kNameBytes, name);
}

uint32_t defaultDrumKit(char* source) {
    if (source) copyText(source, kSourceBytes, gDrumKit.choice == 2 ? gDrumKit.source : "");
    return gDrumKit.choice;
}

void setDefaultInstrument(uint32_t family, const char* source, const char* name, bool bypassAmps) {
    if (family > 2) return;
    DefaultInstrument& d = gInstruments[family];
    bool sound = source && std::strncmp(source, "sound:", 6) == 0 && source[6];
    bool soundFont = source && family <= 1 && std::strcmp(source, "soundfont") == 0;
    copyText(d.source, kSourceBytes, sound || soundFont ? source : "");
    copyText(d.name, kNameBytes, sound ? name : "");
    d.bypassAmps = bypassAmps;
}

void giveTracksDefaultAmps(Document* doc) {
    for (uint32_t i = 0; i < doc->tracks.count; ++i) {
        const Track t = doc->tracks[i];
        int32_t preset = ampPresetOfProgram(t.program);
        if (t.kind != kTrackStrings || (t.flags & kTrackSoundFont) || preset < 0 ||
            doc->patchOfType(t.id, kDeviceAmp))
            continue;
        Patch::insertDevice(doc, t.id, ampDevice(uint32_t(preset)));
    }
}

void giveTracksDefaultRooms(Document* doc) {
    if (doc->patchesOf(0, nullptr) || doc->buses.count) return;
    Bus room{};
    room.id = doc->takeNextId();
    Bus::setName(room, tr<"Room">());
    room.volume = 100;
    doc->put(kRecordBus, room.id, &room, nullptr, nullptr, UINT32_MAX);
    PatchNode reverb;
    initPatchNode(&reverb, kDeviceReverb);
    const struct {
        const char* name;
        float value;
    } settings[] = {{"mix", 100}, {"decay", 1.2f}, {"damping", 6}, {"predelay", 15}, {"lowcut", 250}, {"dry", 0}};
    for (const auto& s : settings) {
        int32_t at = deviceParamIndex(kDeviceReverb, s.name);
        if (at >= 0) reverb.params[at] = s.value;
    }
    Patch::insertDevice(doc, room.id, reverb);
    for (uint32_t i = 0; i < doc->tracks.count; ++i) {
        const Track& t = doc->tracks[i];
        bool bass = t.program >= 32 && t.program <= 39;
        uint8_t level = t.kind == kTrackDrums ? 42 : t.kind == kTrackKeys ? 44 : bass ? 0 : 32;
        if (!level) continue;
        Send s{};
        s.id = doc->takeNextId();
        s.track = t.id;
        s.bus = room.id;
        s.level = level;
        doc->put(kRecordSend, s.id, &s, nullptr, nullptr, UINT32_MAX);
    }
    PatchNode compressor;
    initPatchNode(&compressor, kDeviceCompressor);
    Patch::insertDevice(doc, 0, compressor);
}

void applyDefaultDrumKit(Document* doc, uint32_t track) {
    const Track* t = isDrumTrack(*doc, track) ? doc->trackById(track) : nullptr;
    if (gDrumKit.choice == kUnset || !t || !hasSnareOrKick(*t)) return;
    Track row = *t;
    row.flags = uint8_t(gDrumKit.choice == 0 ? (row.flags & ~kTrackSoundFont) : (row.flags | kTrackSoundFont));
    if (row.flags != t->flags) putTrack(doc, row);
    if (gDrumKit.choice != 2) return;
    uint32_t kit = kitFor(doc, gDrumKit.source, gDrumKit.name, 0);
    if (kit) setSourceParam(PatchEdit{doc, nullptr}, track, kKitParam, float(kit));
}

void applyDefaultInstruments(Document* doc) {
    for (uint32_t i = 0; i < doc->tracks.count; ++i) {
        const Track t = doc->tracks[i];
        uint32_t family = Track::defaultSoundChoice(t);
        if (family > 2 || (t.kind != kTrackStrings && t.kind != kTrackKeys)) continue;
        const DefaultInstrument& d = gInstruments[family];
        if (!d.source[0] || (t.kind != kTrackDrums && doc->instrumentKitId(t.id))) continue;
        if (std::strcmp(d.source, "soundfont") == 0) {
            Track row = t;
            row.flags = uint8_t((row.flags | kTrackSoundFont) & ~kTrackSynth);
            if (row.flags != t.flags) putTrack(doc, row);
            continue;
        }
        uint32_t kit = kitFor(doc, d.source, d.name, 1);
        if (!kit) continue;
        setSourceParam(PatchEdit{doc, nullptr}, t.id, kKitParam, float(kit));
        if (d.bypassAmps) bypassAmpsNow(doc, t.id);
    }
}

void setUpImportedSounds(Document* doc) {
    giveTracksDefaultAmps(doc);
    giveTracksDefaultRooms(doc);
    for (uint32_t i = 0; i < doc->tracks.count; ++i) applyDefaultDrumKit(doc, doc->tracks[i].id);
    applyDefaultInstruments(doc);
}

}  // namespace kv

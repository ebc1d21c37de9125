#include "core/edit/SoundPresets.h"

#include <cstdio>
#include <cstring>

#include "core/base/Check.h"
#include "core/io/song/SoundJson.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

// The sound presets: the built-in rows made into sound texts on first use,
// the process-wide list of saved presets, and applying either to a track.

namespace kv {

namespace {

// Appends to a fixed buffer; a text that would not fit is a fault of the table.
struct PresetText {
    char text[kMaxPresetText];
    uint32_t length;

    void add(const char* s) {
        uint32_t n = uint32_t(std::strlen(s));
        KV_CHECK(length + n < kMaxPresetText);
        std::memcpy(text + length, s, n);
        length += n;
        text[length] = 0;
    }
    void addf(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0) {
        char piece[160];
        std::snprintf(piece, sizeof piece, format, a, b, c, d, e);
        add(piece);
    }
    void comma(bool* first) {
        if (!*first) add(", ");
        *first = false;
    }
    // One node: id, type, place, then the amp preset and "params" when given.
    void node(bool* first, uint32_t id, const char* kind, uint32_t x, uint32_t y, const char* preset,
              const char* params) {
        comma(first);
        addf("{\"id\": %u, \"type\": \"", id);
        add(kind);
        addf("\", \"x\": %u, \"y\": %u", x, y);
        if (preset) {
            add(", \"preset\": \"");
            add(preset);
            add("\"");
        }
        if (params) {
            add(", \"params\": {");
            add(params);
            add("}");
        }
        add("}");
    }
};

void chainText(const SoundPreset& p, PresetText* t) {
    uint32_t n = 0;
    while (n < 4 && p.devices[n].kind) ++n;
    t->add("{\"format\": 1");
    if (p.kind == kSoundPresetSynth) t->add(", \"synth\": true");
    t->add(", \"nodes\": [");
    bool first = true;
    char source[1024];
    std::snprintf(source, sizeof source, "\"takes\": %u%s%s", unsigned(p.takes), p.sourceSettings ? ", " : "",
                  p.sourceSettings ? p.sourceSettings : "");
    t->node(&first, 1, "source", 40, 120, nullptr, source);
    for (uint32_t i = 0; i < n; ++i)
        t->node(&first, i + 2, p.devices[i].kind, 256 + 216 * i, 120, p.devices[i].ampPreset, p.devices[i].params);
    t->node(&first, n + 2, "output", 256 + 216 * n, 120, nullptr, nullptr);
    t->add("], \"wires\": [");
    first = true;
    for (uint32_t i = 0; i <= n; ++i) {
        t->comma(&first);
        t->addf("{\"id\": %u, \"from\": %u, \"to\": %u}", 100 + i, i + 1, i + 2);
    }
    t->add("]}");
}

void kitText(const KitPreset& k, PresetText* t) {
    t->add("{\"format\": 1, \"kit\": true, \"nodes\": [");
    bool first = true;
    t->node(&first, 1, "source", 40, 320, nullptr, nullptr);
    for (uint32_t j = 0; j < 8; ++j) {
        if (!k.stems[j][0].kind) continue;
        t->node(&first, 10 + 2 * j, k.stems[j][0].kind, 300, 40 + 80 * j, nullptr, k.stems[j][0].params);
        if (k.stems[j][1].kind)
            t->node(&first, 11 + 2 * j, k.stems[j][1].kind, 516, 40 + 80 * j, nullptr, k.stems[j][1].params);
    }
    t->node(&first, 2, "mix", 780, 320, nullptr, nullptr);
    uint32_t m = 0;
    for (; m < 3 && k.afterMix[m].kind; ++m)
        t->node(&first, 30 + m, k.afterMix[m].kind, 1000 + 216 * m, 320, nullptr, k.afterMix[m].params);
    t->node(&first, 3, "output", 1000 + 216 * m, 320, nullptr, nullptr);
    t->add("], \"wires\": [");
    first = true;
    uint32_t id = 100;
    const char* wire = "{\"id\": %u, \"from\": %u, \"fromPort\": %u, \"to\": %u, \"toPort\": %u}";
    for (uint32_t j = 0; j < 8; ++j) {
        uint32_t last = 1, lastPort = j;
        if (k.stems[j][0].kind) {
            t->comma(&first);
            t->addf(wire, id++, 1, j, 10 + 2 * j, 0);
            last = 10 + 2 * j;
            lastPort = 0;
            if (k.stems[j][1].kind) {
                t->comma(&first);
                t->addf(wire, id++, last, 0, 11 + 2 * j, 0);
                last = 11 + 2 * j;
            }
        }
        t->comma(&first);
        t->addf(wire, id++, last, lastPort, 2, j);
    }
    uint32_t last = 2;
    for (uint32_t i = 0; i < m; ++i) {
        t->comma(&first);
        t->addf(wire, id++, last, 0, 30 + i, 0);
        last = 30 + i;
    }
    t->comma(&first);
    t->addf(wire, id++, last, 0, 3, 0);
    t->add("]}");
}

// The built-in texts, made on first use and kept for the process.
PresetText gBuiltInTexts[kBuiltInSoundPresets];
bool gBuiltInMade[kBuiltInSoundPresets];

const char* builtInText(uint32_t number) {
    if (!gBuiltInMade[number]) {
        PresetText& t = gBuiltInTexts[number];
        t.length = 0;
        t.text[0] = 0;
        const SoundPreset& p = builtInSoundPreset(number);
        if (p.wholeText)
            t.add(p.wholeText);
        else if (p.kind == kSoundPresetKit)
            kitText(kitPreset(number - kFirstKitPreset), &t);
        else
            chainText(p, &t);
        gBuiltInMade[number] = true;
    }
    return gBuiltInTexts[number].text;
}

SavedSoundPreset gSaved[kMaxSavedSoundPresets];
uint32_t gSavedCount;
SoundPresetListener gListener;

const SavedSoundPreset* saved(uint32_t number) {
    if (number < kBuiltInSoundPresets || number - kBuiltInSoundPresets >= gSavedCount) return nullptr;
    return &gSaved[number - kBuiltInSoundPresets];
}

void freeText(SavedSoundPreset* p) {
    Allocator* a = defaultAllocator();
    if (p->json) a->free(a->user, p->json, p->length);
    p->json = nullptr;
    p->length = 0;
}

bool savedIsKit(const SavedSoundPreset& p) { return soundJsonHasKit(p.json, p.length - 1, nullptr); }
bool savedIsSynth(const SavedSoundPreset& p) { return soundJsonHasSynth(p.json, p.length - 1, nullptr); }

}  // namespace

uint32_t builtInSoundPresetCount() { return kBuiltInSoundPresets; }

uint32_t soundPresetCount() { return kBuiltInSoundPresets + gSavedCount; }

const char* soundPresetName(uint32_t number) {
    if (number < kBuiltInSoundPresets) return builtInSoundPreset(number).name;
    const SavedSoundPreset* p = saved(number);
    return p ? p->name : "";
}

const char* soundPresetLabel(uint32_t number) {
    if (number < kBuiltInSoundPresets) return trContext(builtInSoundPreset(number).name, "a sound preset");
    return soundPresetName(number);
}

SoundPresetKind soundPresetKind(uint32_t number) {
    if (number < kBuiltInSoundPresets) return builtInSoundPreset(number).kind;
    const SavedSoundPreset* p = saved(number);
    if (!p) return kSoundPresetChain;
    return savedIsKit(*p) ? kSoundPresetKit : savedIsSynth(*p) ? kSoundPresetSynth : kSoundPresetChain;
}

bool soundPresetIsSynth(uint32_t number) {
    if (number < kBuiltInSoundPresets) return builtInSoundPreset(number).kind == kSoundPresetSynth;
    const SavedSoundPreset* p = saved(number);
    return p && savedIsSynth(*p) && !savedIsKit(*p);
}

bool isDownloadedSoundPreset(uint32_t number) { return saved(number) != nullptr; }

const char* soundPresetPatchJson(uint32_t number) {
    if (number < kBuiltInSoundPresets) return builtInText(number);
    const SavedSoundPreset* p = saved(number);
    return p ? p->json : "";
}

int32_t soundPresetByName(const char* name) {
    if (!name) return -1;
    for (uint32_t i = 0; i < soundPresetCount(); ++i)
        if (std::strcmp(soundPresetName(i), name) == 0) return int32_t(i);
    return -1;
}

EditResult applySoundPreset(Editor* editor, uint32_t track, uint32_t number) {
    Document* doc = editor->doc;
    if (number >= soundPresetCount() || !track || !doc->trackById(track)) return kEditBadArgument;
    bool kit = soundPresetKind(number) == kSoundPresetKit;
    if (kit != (doc->soundSlotsOf(track) > 1)) return kEditBadArgument;
    const char* text = soundPresetPatchJson(number);
    static PatchNode nodes[kMaxPatchNodes];
    static PatchWire wires[kMaxPatchWires];
    uint32_t nodeCount = 0, wireCount = 0;
    if (!trackSoundFromJson(text, std::strlen(text), nullptr, track, nodes, &nodeCount, wires, &wireCount, doc))
        return kEditBadArgument;
    const Track* t = doc->trackById(track);
    if (soundPresetIsSynth(number) && t->kind != kTrackDrums && !(t->flags & kTrackSynth)) {
        History& h = editor->history;
        h.begin(soundPresetLabel(number));
        EditResult r = editor->setPlaysSynth(track, true);
        if (r == kEditDone)
            r = editor->applyPatchPreset(track, nodes, nodeCount, wires, wireCount, soundPresetName(number));
        if (r != kEditDone) {
            // Inside a caller's step the caller decides what to undo.
            if (h.depth == 1)
                h.rollback(doc);
            else
                h.end();
            return r;
        }
        h.end();
        return kEditDone;
    }
    return editor->applyPatchPreset(track, nodes, nodeCount, wires, wireCount, soundPresetName(number));
}

bool addSoundPreset(const char* name, const char* json) {
    if (!name || !json || !*name || std::strlen(name) > kMaxSoundPresetName) return false;
    static PatchNode nodes[kMaxPatchNodes];
    static PatchWire wires[kMaxPatchWires];
    uint32_t nodeCount, wireCount;
    uint64_t length = std::strlen(json);
    if (!trackSoundFromJson(json, length, nullptr, 1, nodes, &nodeCount, wires, &wireCount, nullptr)) return false;
    SavedSoundPreset* slot = nullptr;
    for (uint32_t i = 0; i < gSavedCount && !slot; ++i)
        if (std::strcmp(gSaved[i].name, name) == 0) slot = &gSaved[i];
    if (!slot) {
        if (gSavedCount == kMaxSavedSoundPresets) return false;
        slot = &gSaved[gSavedCount];
        *slot = SavedSoundPreset{};
        std::memcpy(slot->name, name, std::strlen(name));
    }
    Allocator* a = defaultAllocator();
    char* copy = static_cast<char*>(a->alloc(a->user, length + 1, 1));
    if (!copy) return false;
    std::memcpy(copy, json, length + 1);
    freeText(slot);
    slot->json = copy;
    slot->length = length + 1;
    if (slot == &gSaved[gSavedCount]) ++gSavedCount;
    return true;
}

bool removeSoundPreset(const char* name) {
    if (!name) return false;
    for (uint32_t i = 0; i < gSavedCount; ++i) {
        if (std::strcmp(gSaved[i].name, name) != 0) continue;
        char removed[sizeof gSaved[i].name];
        std::memcpy(removed, gSaved[i].name, sizeof removed);
        name = removed;
        freeText(&gSaved[i]);
        for (uint32_t j = i + 1; j < gSavedCount; ++j) gSaved[j - 1] = gSaved[j];
        gSaved[--gSavedCount] = SavedSoundPreset{};
        if (gListener.onRemoved) gListener.onRemoved(gListener.user, name);
        return true;
    }
    return false;
}

void clearSoundPresets() {
    for (uint32_t i = 0; i < gSavedCount; ++i) freeText(&gSaved[i]);
    gSavedCount = 0;
}

void setSoundPresetListener(const SoundPresetListener& listener) { gListener = listener; }

bool Document::saveSoundPreset(uint32_t track, const char* name) const {
    Array<char> text;
    text.init(nullptr);
    bool added = trackSoundToJson(*this, track, &text) && addSoundPreset(name, text.data);
    if (added && gListener.onSaved) gListener.onSaved(gListener.user, name, text.data);
    text.free();
    return added;
}

}  // namespace kv

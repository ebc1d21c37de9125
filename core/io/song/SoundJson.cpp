#include "core/io/song/SoundJson.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/SoundLicences.h"
#include "core/base/Arena.h"
#include "core/io/json/Json.h"
#include "core/io/json/JsonKeyed.h"
#include "core/io/song/Base64.h"
#include "core/io/song/MediaSections.h"
#include "core/io/song/SongJsonMix.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace kv {

namespace {

constexpr uint64_t kArenaBlock = 16 * 1024;
constexpr int64_t kMaxId = 2147483647;
constexpr int64_t kMaxImpulseFrames = 2000000;
constexpr uint64_t kMaxStateText = 89478487;
constexpr uint32_t kMaxMapped = 64;
constexpr uint8_t kMaxImpulseStandIn = 4;
constexpr uint8_t kMaxCaptureStandIn = 7;

bool rootFlag(const char* text, uint64_t length, Allocator* allocator, const char* name) {
    if (!text) return false;
    Arena arena;
    arena.init(allocator, kArenaBlock);
    JsonNode* root = jsonParse(text, length, &arena);
    JsonNode* member = root && root->type == kJsonObject ? root->member(name) : nullptr;
    bool on = member && member->type == kJsonBool && member->boolValue;
    arena.freeAll();
    return on;
}

// The media id a node's first parameter holds.
uint32_t mediaIdOf(const PatchNode& n) {
    float v = n.params[0];
    return v >= 1.0f ? uint32_t(std::lround(double(v))) : 0;
}

// The ids of the nodes of a kind, each once, in node order.
uint32_t distinctMedia(const PatchNode* nodes, uint32_t count, uint32_t kind, uint32_t* out) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (nodes[i].kind != kind) continue;
        uint32_t id = kind == kDevicePlugin ? PatchNode::pluginId(nodes[i]) : mediaIdOf(nodes[i]);
        bool seen = !id;
        for (uint32_t j = 0; j < found && !seen; ++j) seen = out[j] == id;
        if (!seen) out[found++] = id;
    }
    return found;
}

void keyBase64(JsonWriter* w, const char* key, const uint8_t* bytes, uint64_t length, Allocator* allocator) {
    Array<char> text;
    text.init(allocator);
    base64Encode(bytes, length, &text);
    w->key(key);
    w->stringN(text.data ? text.data : "", text.count);
    text.free();
}

void writeImpulses(JsonWriter* w, const Document& doc, const uint32_t* ids, uint32_t count, Allocator* a) {
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        const ImpulseRecord* r = MediaSources::byId(&doc.impulses, ids[i]);
        if (!r) continue;
        if (!any) {
            w->key("impulses");
            w->beginArray();
            any = true;
        }
        w->beginObject();
        writeImpulseMembers(w, *r);
        if (r->mayShare && r->samples && r->frames)
            keyBase64(w, "samples", reinterpret_cast<const uint8_t*>(r->samples), uint64_t(r->frames) * 4, a);
        w->endObject();
    }
    if (any) w->endArray();
}

void writePlugins(JsonWriter* w, const Document& doc, const uint32_t* ids, uint32_t count, Allocator* a) {
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        const PluginInstance* p = MediaSources::byId(&doc.plugins, ids[i]);
        if (!p) continue;
        if (!any) {
            w->key("plugins");
            w->beginArray();
            any = true;
        }
        w->beginObject();
        keyInteger(w, "id", p->id);
        keyString(w, "format", pluginFormatName(p->ref.format));
        keyString(w, "plugin", p->ref.id);
        keyString(w, "name", p->ref.name);
        keyString(w, "vendor", p->ref.vendor);
        keyString(w, "version", p->ref.version);
        keyBase64(w, "state", p->state, p->stateLen, a);
        if (p->controllerLen) keyBase64(w, "controller", p->controllerState, p->controllerLen, a);
        w->endObject();
    }
    if (any) w->endArray();
}

void writeCaptures(JsonWriter* w, const Document& doc, const uint32_t* ids, uint32_t count, Allocator* a) {
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        const CaptureRecord* c = MediaSources::byId(&doc.captures, ids[i]);
        if (!c) continue;
        if (!any) {
            w->key("captures");
            w->beginArray();
            any = true;
        }
        w->beginObject();
        writeCaptureMembers(w, *c);
        if (c->data) keyBase64(w, "file", c->data, c->size, a);
        w->endObject();
    }
    if (any) w->endArray();
}

// Old id (as in the text) to the id in the Document.
struct IdMap {
    uint32_t from[kMaxMapped];
    uint32_t to[kMaxMapped];
    uint32_t count;

    void add(uint32_t a, uint32_t b) {
        if (count == kMaxMapped) return;
        from[count] = a;
        to[count++] = b;
    }
    uint32_t find(uint32_t a) const {
        for (uint32_t i = 0; i < count; ++i)
            if (from[i] == a) return to[i];
        return 0;
    }
};

bool elementId(JsonNode* e, int64_t* id) {
    *id = e->integerOr("id", 0);
    return *id >= 1 && *id <= kMaxId;
}

// A base64 member decoded into arena memory; none (null, 0) for a text
// shorter than 4 characters. False for one too long or that does not decode.
bool decodeState(JsonNode* e, const char* name, Arena* arena, uint8_t** bytes, uint32_t* length) {
    *bytes = nullptr;
    *length = 0;
    const char* text = e->stringOr(name, "");
    uint64_t n = std::strlen(text);
    if (n < 4) return true;
    if (n > kMaxStateText) return false;
    uint64_t bound = base64DecodedBound(n);
    uint8_t* out = static_cast<uint8_t*>(arena->alloc(bound, 8));
    if (!out) return false;
    int64_t got = base64Decode(text, out, bound);
    if (got < 0) return false;
    *bytes = out;
    *length = uint32_t(got);
    return true;
}

void copyField(char* field, uint32_t size, const char* text) {
    if (!text || field[0]) return;
    std::strncpy(field, text, size - 1);
    field[size - 1] = 0;
}

uint32_t sameSamples(const ImpulseBank& bank, const float* samples, uint32_t frames, double rate) {
    for (const ImpulseRecord* r : bank.records)
        if (r->samples && r->frames == frames && r->rate == rate &&
            std::memcmp(r->samples, samples, uint64_t(frames) * 4) == 0)
            return r->id;
    return 0;
}

void readImpulses(JsonNode* list, Document* doc, Arena* arena, IdMap* map) {
    if (!list || list->type != kJsonArray) return;
    for (JsonNode* e = list->firstChild; e; e = e->next) {
        int64_t id = 0, frames = e->integerOr("frames", 0);
        if (e->type != kJsonObject || !elementId(e, &id) || frames < 1 || frames > kMaxImpulseFrames) continue;
        const char* originText = e->stringOr("origin", "");
        uint8_t origin = originText[0] ? parseImpulseOrigin(originText) : kOriginEarlier;
        uint8_t licence = licenceClass(e->stringOr("licence", "unknown"));
        const char* hash = e->stringOr("hash", "");
        bool hasHash = std::strlen(hash) == kContentIdLength;
        const char* name = e->stringOr("name", "");
        double rate = 0;
        JsonNode* rateNode = e->member("rate");
        if (rateNode && rateNode->type == kJsonNumber) rate = rateNode->number;
        uint32_t found = hasHash ? findImpulseByHash(&doc->impulses, hash) : 0;
        const char* samplesText = e->stringOr("samples", "");
        if (!found && samplesText[0] && mayShareImpulse(origin, licence)) {
            uint64_t size = uint64_t(frames) * 4;
            float* samples = static_cast<float*>(arena->alloc(size + 4, 8));
            int64_t got = samples ? base64Decode(samplesText, reinterpret_cast<uint8_t*>(samples), size + 4) : -1;
            if (got == int64_t(size)) {
                found = sameSamples(doc->impulses, samples, uint32_t(frames), rate);
                if (!found)
                    found = addImpulseResponse(&doc->impulses, name, samples, uint32_t(frames), 1, rate,
                                               doc->takeNextId(), nullptr, origin, licence, hasHash ? hash : nullptr);
            }
        }
        if (!found && hasHash)
            found = addImpulseFromCache(&doc->impulses, name, hash, uint32_t(frames), rate, origin, licence,
                                        doc->takeNextId());
        ImpulseRecord* r = found ? MediaSources::byId(&doc->impulses, found) : nullptr;
        if (!r) continue;
        copyField(r->author, sizeof r->author, e->stringOr("author", nullptr));
        int64_t standIn = e->integerOr("standIn", r->standIn);
        if (standIn >= 0 && standIn <= kMaxImpulseStandIn && !r->samples) r->standIn = uint8_t(standIn);
        map->add(uint32_t(id), r->id);
    }
}

void readPlugins(JsonNode* list, Document* doc, Arena* arena, IdMap* map) {
    if (!list || list->type != kJsonArray) return;
    for (JsonNode* e = list->firstChild; e; e = e->next) {
        int64_t id = 0;
        if (e->type != kJsonObject || !elementId(e, &id)) continue;
        PluginRef ref;
        makePluginRef(&ref, pluginFormatByName(e->stringOr("format", "")), e->stringOr("plugin", ""),
                      e->stringOr("name", ""), e->stringOr("vendor", ""), e->stringOr("version", ""));
        if (!PluginRef::isValid(ref)) continue;
        uint8_t *state, *controller;
        uint32_t stateLength, controllerLength;
        if (!decodeState(e, "state", arena, &state, &stateLength) ||
            !decodeState(e, "controller", arena, &controller, &controllerLength))
            continue;
        uint32_t instance = addPluginInstance(&doc->plugins, ref, state, stateLength, controller, controllerLength,
                                              doc->takeNextId(), 1);
        if (instance) map->add(uint32_t(id), instance);
    }
}

void readCaptures(JsonNode* list, Document* doc, Arena* arena, IdMap* map) {
    if (!list || list->type != kJsonArray) return;
    for (JsonNode* e = list->firstChild; e; e = e->next) {
        int64_t id = 0;
        const char* hash = e->type == kJsonObject ? e->stringOr("hash", "") : "";
        if (e->type != kJsonObject || !elementId(e, &id) || std::strlen(hash) != kContentIdLength) continue;
        uint8_t origin = isLibraryOrigin(e->stringOr("origin", "user")) ? kOriginLibrary : kOriginUser;
        uint8_t licence = admitLicence(origin == kOriginLibrary, licenceClass(e->stringOr("licence", "unknown")));
        const char* name = e->stringOr("name", "");
        uint32_t found = findCaptureByHash(&doc->captures, hash);
        const char* fileText = e->stringOr("file", "");
        JsonNode* sizeNode = e->member("size");
        double size = sizeNode && sizeNode->type == kJsonNumber ? sizeNode->number : 0;
        bool sizeOk = size >= 1 && size <= double(kMaxCaptureBytes) && size == std::floor(size);
        if (!found && fileText[0] && sizeOk && isShareableLicence(licence)) {
            uint64_t bytes = uint64_t(size);
            uint8_t* file = static_cast<uint8_t*>(arena->alloc(bytes + 4, 8));
            int64_t got = file ? base64Decode(fileText, file, bytes + 4) : -1;
            char id32[33];
            if (got == int64_t(bytes) && contentId(file, bytes, id32) && std::strcmp(id32, hash) == 0)
                found = addCaptureFile(&doc->captures, name, file, bytes, licence, doc->takeNextId(), nullptr, origin);
        }
        if (!found)
            found = addCaptureRef(&doc->captures, name, hash, sizeOk ? uint64_t(size) : 0, licence,
                                  doc->takeNextId(), origin);
        CaptureRecord* c = found ? MediaSources::byId(&doc->captures, found) : nullptr;
        if (!c) continue;
        copyField(c->author, sizeof c->author, e->stringOr("author", nullptr));
        copyField(c->source, sizeof c->source, e->stringOr("source", nullptr));
        int64_t standIn = e->integerOr("standIn", c->standIn);
        if (standIn >= 0 && standIn <= kMaxCaptureStandIn) c->standIn = uint8_t(standIn);
        map->add(uint32_t(id), c->id);
    }
}

}  // namespace

bool soundJsonHasSynth(const char* text, uint64_t length, Allocator* allocator) {
    return rootFlag(text, length, allocator, "synth");
}

bool soundJsonHasKit(const char* text, uint64_t length, Allocator* allocator) {
    return rootFlag(text, length, allocator, "kit");
}

bool trackSoundToJson(const Document& doc, uint32_t track, Array<char>* out) {
    const PatchNode* nodes;
    uint32_t nodeCount = doc.patchesOf(track, &nodes);
    if (!nodeCount) return false;
    const Track* t = doc.trackById(track);
    bool drums = t && t->kind == kTrackDrums;
    Allocator* a = out->allocator;
    JsonWriter w;
    w.init(a);
    w.beginObject();
    keyInteger(&w, "format", 1);
    if (drums) keyBoolean(&w, "kit", true);
    if (t && !drums && (t->flags & kTrackSynth)) keyBoolean(&w, "synth", true);
    patchGraphToJson(&w, doc, track);
    uint32_t ids[kMaxPatchNodes];
    writeImpulses(&w, doc, ids, distinctMedia(nodes, nodeCount, kDeviceImpulse, ids), a);
    writePlugins(&w, doc, ids, distinctMedia(nodes, nodeCount, kDevicePlugin, ids), a);
    writeCaptures(&w, doc, ids, distinctMedia(nodes, nodeCount, kDeviceCapture, ids), a);
    w.endObject();
    out->clear();
    out->pushMany(w.out.data, w.out.count);
    out->push(0);
    w.free();
    return true;
}

bool trackSoundFromJson(const char* text, uint64_t length, Allocator* allocator, uint32_t owner, PatchNode* nodes,
                        uint32_t* nodeCount, PatchWire* wires, uint32_t* wireCount, Document* doc) {
    *nodeCount = 0;
    *wireCount = 0;
    if (!text) return false;
    Arena arena;
    arena.init(allocator, kArenaBlock);
    JsonNode* root = jsonParse(text, length, &arena);
    bool ok = root && patchGraphFromJson(root, owner, nodes, nodeCount, wires, wireCount);
    if (ok && doc) {
        IdMap impulses{}, plugins{}, captures{};
        readImpulses(root->member("impulses"), doc, &arena, &impulses);
        readPlugins(root->member("plugins"), doc, &arena, &plugins);
        for (uint32_t i = 0; i < *nodeCount; ++i)
            if (nodes[i].kind == kDevicePlugin) {
                // An id the two halves cannot hold names no instance.
                PatchNode::setPluginId(&nodes[i], plugins.find(PatchNode::pluginId(nodes[i])));
                if (!PatchNode::isValid(nodes[i])) PatchNode::setPluginId(&nodes[i], 0);
            }
        readCaptures(root->member("captures"), doc, &arena, &captures);
        for (uint32_t i = 0; i < *nodeCount; ++i) {
            if (nodes[i].kind == kDeviceCapture) nodes[i].params[0] = float(captures.find(mediaIdOf(nodes[i])));
            if (nodes[i].kind == kDeviceImpulse) nodes[i].params[0] = float(impulses.find(mediaIdOf(nodes[i])));
            if (!PatchNode::isValid(nodes[i])) nodes[i].params[0] = 0;
        }
    }
    arena.freeAll();
    return ok;
}

}  // namespace kv

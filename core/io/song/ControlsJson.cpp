#include "core/io/song/ControlsJson.h"

#include <cstring>

#include "core/base/Arena.h"
#include "core/base/Narrow.h"
#include "core/io/json/JsonKeyed.h"
#include "core/io/song/SongJsonReader.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr const char* kMessageNames[] = {"", "cc", "note", "program", "bend"};
constexpr const char* kTargetNames[] = {"",       "action", "next step", "previous step", "step",        "volume",
                                        "pan",    "speed",  "setting",   "bus volume",    "master volume"};
constexpr int64_t kMaxId32 = 4294967295;
constexpr int16_t kNormalSpeed = 1000;

// The key that names a mapping's target id; null for targets without one.
const char* targetIdKey(uint8_t target) {
    switch (target) {
        case kControlToAction: return "action";
        case kControlToStep: return "step";
        case kControlToVolume:
        case kControlToPan: return "track";
        case kControlToSetting: return "node";
        case kControlToBusVolume: return "bus";
        default: return nullptr;
    }
}

void writeMapping(JsonWriter* w, const ControlMapping& m) {
    w->beginObject(true);
    keyString(w, "message", kMessageNames[m.message]);
    if (m.channel) keyInteger(w, "channel", m.channel);
    if (m.message != kControlBend) keyInteger(w, "number", m.number);
    if (m.relative) keyBoolean(w, "relative", true);
    keyString(w, "target", kTargetNames[m.target]);
    if (const char* key = targetIdKey(m.target)) keyInteger(w, key, m.targetId);
    if (m.target == kControlToSetting) keyInteger(w, "param", m.param);
    if (m.device) keyInteger(w, "device", m.device);
    w->endObject();
}

// One mapping object; false when a value breaks its bound or the mapping is invalid.
bool mappingFromJson(JsonNode* e, ControlMapping* out) {
    ControlMapping m{};
    m.message = controlMessageByName(e->stringOr("message", ""));
    m.target = controlTargetByName(e->stringOr("target", ""));
    int64_t channel = e->integerOr("channel", 0);
    int64_t number = e->integerOr("number", 0);
    const char* idKey = targetIdKey(m.target);
    int64_t targetId = e->integerOr(idKey ? idKey : "track", 0);
    int64_t param = e->integerOr("param", 0);
    int64_t device = e->integerOr("device", 0);
    if (channel < 0 || channel > 16 || number < 0 || number >= 128 || targetId < 0 || targetId > kMaxId32 ||
        param < 0 || param >= 256 || device < 0 || device > kMaxId32)
        return false;
    m.channel = uint8_t(channel);
    m.number = m.message == kControlBend ? 0 : uint8_t(number);  // bend has no number
    m.relative = e->booleanOr("relative", false) ? 1 : 0;
    m.targetId = uint32_t(targetId);
    m.param = uint32_t(param);
    m.device = uint32_t(device);
    if (!ControlMapping::isValid(m)) return false;
    *out = m;
    return true;
}

void writeRoute(JsonWriter* w, const MidiOutputRoute& r) {
    w->beginObject(true);
    keyInteger(w, "track", r.track);
    keyInteger(w, "destination", r.destination);
    keyInteger(w, "channel", r.channel);
    if (r.perString) keyBoolean(w, "perString", true);
    if (r.only) keyBoolean(w, "only", true);
    w->endObject();
}

const char* modeName(uint8_t mode) {
    return mode == kPracticeWait ? "wait" : mode == kPracticeFollow ? "follow" : "listen";
}

void writePractice(JsonWriter* w, const PracticeResult& p) {
    w->beginObject(true);
    w->key("time");
    writeUnsigned(w, p.time);
    if (p.playlist) keyInteger(w, "playlist", p.playlist);
    if (p.step) keyInteger(w, "step", p.step);
    keyInteger(w, "from", p.from);
    keyInteger(w, "to", p.to);
    keyInteger(w, "speed", p.speed);
    keyString(w, "mode", modeName(p.mode));
    keyNumber(w, "percent", p.percent);
    if (p.mode != kPracticeWait) {
        keyNumber(w, "meanMs", p.meanMs);
        keyNumber(w, "spreadMs", p.spreadMs);
    }
    keyInteger(w, "notes", p.notes);
    keyInteger(w, "hits", p.hits);
    keyInteger(w, "extras", p.extras);
    if (p.waited > 0.0f) keyNumber(w, "waited", p.waited);
    w->endObject();
}

void writeKeptElements(JsonWriter* w, const KeptJson& kept, uint8_t kind) {
    for (const KeptJsonEntry& e : kept.entries)
        if (e.isElement && e.kind == kind) w->raw(kept.valueOf(e), e.valueLength);
}

bool hasKeptElementOf(const KeptJson& kept, uint8_t kind) {
    for (const KeptJsonEntry& e : kept.entries)
        if (e.isElement && e.kind == kind) return true;
    return false;
}

// Device nodes of the sound graphs this build kept unread, as (node, graph) pairs in kept order.
struct KeptNode {
    uint32_t node;
    uint32_t graph;
};

void collectKeptNodes(const KeptJson& kept, Array<KeptNode>* out) {
    Arena arena;
    arena.init(nullptr, 16 * 1024);
    for (const KeptJsonEntry& e : kept.entries) {
        if (!e.isElement || e.kind != kKeptPatches || e.id == 0) continue;
        arena.reset();
        JsonNode* graph = jsonParse(kept.valueOf(e), e.valueLength, &arena);
        JsonNode* nodes = graph && graph->type == kJsonObject ? graph->member("nodes") : nullptr;
        if (!nodes || nodes->type != kJsonArray) continue;
        for (JsonNode* n = nodes->firstChild; n; n = n->next) {
            if (n->type != kJsonObject) continue;
            int64_t id = n->integerOr("id", 0);
            if (isRowId(id)) out->push({uint32_t(id), e.id});
        }
    }
    arena.freeAll();
}

void readMappings(Document* doc, JsonNode* controls) {
    ControlMapping accepted[kMaxControlMappings];
    uint32_t count = controlMappingsFromJson(controls, accepted, kMaxControlMappings);
    for (uint32_t i = 0; i < count; ++i)
        if (accepted[i].target == kControlToSetting && doc->patchById(accepted[i].targetId))
            doc->controls.push(accepted[i]);

    // A mapping of a device this build could not read stays with that device's graph.
    Array<KeptNode> keptNodes;
    keptNodes.init(doc->allocator);
    bool collected = false;
    for (JsonNode* e = controls->firstChild; e; e = e->next) {
        if (e->type != kJsonObject) continue;
        const char* target = e->stringOr("target", "");
        int64_t node = e->integerOr("node", 0);
        if (std::strcmp(target, "setting") != 0 || !isRowId(node) || doc->patchById(uint32_t(node))) continue;
        if (!collected) {
            collectKeptNodes(doc->kept, &keptNodes);
            collected = true;
        }
        for (const KeptNode& k : keptNodes) {
            if (k.node != uint32_t(node)) continue;
            doc->kept.addElement(kKeptControlElements, k.graph, k.graph, e->source, e->sourceLength);
            break;
        }
    }
    keptNodes.free();
}

void readRoutes(Document* doc, JsonNode* outputs) {
    for (JsonNode* e = outputs->firstChild; e; e = e->next) {
        if (e->type != kJsonObject) continue;
        int64_t track = e->integerOr("track", 0);
        int64_t destination = e->integerOr("destination", 0);
        int64_t channel = e->integerOr("channel", 0);
        // The route of a track this build kept unread stays with that track.
        if (isRowId(track) && doc->kept.hasElement(kKeptTracks, uint32_t(track))) {
            if (!doc->kept.hasElement(kKeptOutputElements, uint32_t(track)))
                doc->kept.addElement(kKeptOutputElements, uint32_t(track), uint32_t(track), e->source,
                                     e->sourceLength);
            continue;
        }
        if (channel < 1 || channel > 16 || track < 1 || track > kMaxId32 || destination < 1 ||
            destination > kMaxId32)
            continue;
        MidiOutputRoute r{};
        r.track = uint32_t(track);
        r.destination = uint32_t(destination);
        r.channel = uint8_t(channel);
        r.perString = e->booleanOr("perString", false) ? 1 : 0;
        r.only = e->booleanOr("only", false) ? 1 : 0;
        if (MidiOutputRoute::isValid(r) && doc->trackById(r.track) && !doc->midiOutputOf(r.track))
            doc->outputs.push(r);
    }
}

uint32_t countOf(JsonNode* e, const char* key) {
    int64_t v = e->integerOr(key, 0);
    return v < 0 ? 0 : v > kMaxId32 ? uint32_t(kMaxId32) : uint32_t(v);
}

uint32_t idOrNone(JsonNode* e, const char* key) {
    int64_t v = e->integerOr(key, 0);
    return v >= 1 && v <= kMaxId32 ? uint32_t(v) : 0;
}

bool practiceFromJson(JsonNode* e, PracticeResult* out) {
    PracticeResult p{};
    int64_t time = e->integerOr("time", 0);
    p.time = time > 0 ? uint64_t(time) : 0;
    p.playlist = idOrNone(e, "playlist");
    p.step = idOrNone(e, "step");
    int64_t speed = e->integerOr("speed", kNormalSpeed);
    p.speed = speed >= 250 && speed <= 2000 ? int16_t(speed) : kNormalSpeed;
    p.from = e->integerOr("from", 0);
    p.to = e->integerOr("to", 0);
    const char* mode = e->stringOr("mode", "listen");
    p.mode = std::strcmp(mode, "wait") == 0     ? kPracticeWait
             : std::strcmp(mode, "follow") == 0 ? kPracticeFollow
                                                : kPracticeListen;
    p.percent = narrowFloat(e->numberOr("percent", 0.0));
    p.meanMs = narrowFloat(e->numberOr("meanMs", 0.0));
    p.spreadMs = narrowFloat(e->numberOr("spreadMs", 0.0));
    p.waited = narrowFloat(e->numberOr("waited", 0.0));
    p.notes = countOf(e, "notes");
    p.hits = countOf(e, "hits");
    p.extras = countOf(e, "extras");
    if (p.from < 0 || p.to < p.from || !(p.percent >= 0.0f && p.percent <= 100.0f)) return false;
    if (p.mode == kPracticeWait)
        p.passed = p.extras == 0 && p.notes >= 1 && p.hits >= p.notes;
    else
        p.passed = p.percent >= 90.0f;
    *out = p;
    return true;
}

}  // namespace

uint8_t controlMessageByName(const char* name) {
    if (!name) return 0;
    for (uint8_t i = kControlCc; i <= kControlBend; ++i)
        if (std::strcmp(kMessageNames[i], name) == 0) return i;
    return 0;
}

uint8_t controlTargetByName(const char* name) {
    if (!name) return 0;
    for (uint8_t i = kControlToAction; i <= kControlToMasterVolume; ++i)
        if (std::strcmp(kTargetNames[i], name) == 0) return i;
    return 0;
}

void controlMappingsToJson(JsonWriter* w, const ControlMapping* mappings, uint32_t count) {
    w->beginArray();
    for (uint32_t i = 0; i < count; ++i)
        if (ControlMapping::isValid(mappings[i])) writeMapping(w, mappings[i]);
    w->endArray();
}

uint32_t controlMappingsFromJson(JsonNode* array, ControlMapping* out, uint32_t max) {
    uint32_t count = 0;
    if (!array || array->type != kJsonArray) return 0;
    for (JsonNode* e = array->firstChild; e && count < max; e = e->next)
        if (e->type == kJsonObject && mappingFromJson(e, &out[count])) ++count;
    return count;
}

bool hasControlsEntry(const Document& doc) {
    return doc.controls.count || doc.outputs.count || doc.practice.count ||
           hasKeptElementOf(doc.kept, kKeptOutputElements) || hasKeptElementOf(doc.kept, kKeptControlElements);
}

bool writeControlsJson(const Document& doc, Array<char>* out) {
    if (!hasControlsEntry(doc)) return false;
    JsonWriter w;
    w.init(out->allocator);
    w.beginObject();
    keyInteger(&w, "version", 1);
    // Kept elements go inside the same arrays, after the ones this build wrote.
    w.key("controls");
    w.beginArray();
    for (const ControlMapping& m : doc.controls)
        if (ControlMapping::isValid(m)) writeMapping(&w, m);
    writeKeptElements(&w, doc.kept, kKeptControlElements);
    w.endArray();
    w.key("outputs");
    w.beginArray();
    for (const MidiOutputRoute& r : doc.outputs)
        if (MidiOutputRoute::isValid(r)) writeRoute(&w, r);
    writeKeptElements(&w, doc.kept, kKeptOutputElements);
    w.endArray();
    w.key("practice");
    w.beginArray();
    for (const PracticeResult& p : doc.practice) writePractice(&w, p);
    w.endArray();
    w.endObject();
    out->pushMany(w.out.data, w.out.count);
    w.free();
    return true;
}

void readControlsJson(Document* doc, const char* text, uint64_t length) {
    doc->controls.clear();
    doc->outputs.clear();
    doc->practice.clear();
    if (!text) return;
    Arena arena;
    arena.init(doc->allocator, 64 * 1024);
    JsonNode* root = jsonParse(text, length, &arena);
    if (root && root->type == kJsonObject) {
        JsonNode* controls = root->member("controls");
        if (controls && controls->type == kJsonArray) readMappings(doc, controls);
        JsonNode* outputs = root->member("outputs");
        if (outputs && outputs->type == kJsonArray) readRoutes(doc, outputs);
        JsonNode* practice = root->member("practice");
        if (practice && practice->type == kJsonArray) {
            for (JsonNode* e = practice->firstChild; e && doc->practice.count < kMaxPracticeResults; e = e->next) {
                PracticeResult p;
                if (e->type == kJsonObject && practiceFromJson(e, &p)) doc->practice.push(p);
            }
        }
    }
    arena.freeAll();
}

}  // namespace kv

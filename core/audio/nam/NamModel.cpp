#include "core/audio/nam/NamModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/audio/nam/NamConfig.h"
#include "core/audio/nam/NamNetwork.h"
#include "core/io/json/Json.h"

namespace kv {
namespace {

bool isWhole(const JsonNode* v) { int64_t x; return jsonWholeNumber(v, &x); }

// Written as an integer in the file: no fraction or exponent.
bool integerText(const JsonNode* v) {
    if (!v || v->type != kJsonNumber || !v->source) return false;
    for (uint32_t i = 0; i < v->sourceLength; ++i) {
        const char c = v->source[i];
        if (c == '.' || c == 'e' || c == 'E') return false;
    }
    return true;
}

constexpr const char* kSizeKeys[] = {"channels",   "in_channels", "out_channels",    "bottleneck",
                                     "input_size", "condition_size", "hidden_size", "head_size",
                                     "kernel_size", "receptive_field", "num_layers", "groups",
                                     "groups_input", "groups_input_mixin", "head_dilation"};

int64_t limitOf(const char* key) {
    if (std::strcmp(key, "num_layers") == 0) return 64;
    if (std::strcmp(key, "receptive_field") == 0 || std::strcmp(key, "head_dilation") == 0) return 65536;
    return 4096;
}

bool wholeArray(JsonNode* a, int64_t limit) {
    if (a->type != kJsonArray || a->count == 0 || a->count > 1024) return false;
    for (JsonNode* e = a->firstChild; e; e = e->next) {
        int64_t v = 0;
        if (!jsonWholeNumber(e, &v) || v < 1 || v > limit) return false;
    }
    return true;
}

}  // namespace

bool jsonWholeNumber(const JsonNode* value, int64_t* out) {
    if (!value || value->type != kJsonNumber || !std::isfinite(value->number)) return false;
    const double x = value->number;
    if (x != std::floor(x) || std::fabs(x) > 1e12) return false;
    *out = int64_t(x);
    return true;
}

void copyJsonText(char* out, uint32_t size, JsonNode* object, const char* key) {
    if (!out || size == 0 || !object || object->type != kJsonObject) return;
    JsonNode* m = object->member(key);
    if (!m || m->type != kJsonString || !m->string) return;
    uint64_t n = std::strlen(m->string);
    if (n > size - 1) {
        n = size - 1;
        while (n > 0 && (uint8_t(m->string[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, m->string, n);
    out[n] = 0;
}

bool validateNamModel(JsonNode* model, uint32_t depth) {
    if (!model || model->type != kJsonObject) return false;
    int64_t weights = 0;
    JsonNode* w = model->member("weights");
    if (w && w->type == kJsonArray) weights = w->count;
    const char* arch = model->stringOr("architecture", nullptr);
    if (arch && (std::strstr(arch, "Container") || std::strstr(arch, "Sequential"))) weights = -1;
    JsonNode* config = model->member("config");
    if (!config) return true;
    return validateNamConfig(config, weights, 0, depth + 1);
}

bool validateNamConfig(JsonNode* node, int64_t weights, int64_t channels, uint32_t depth) {
    if (depth > 32) return false;
    if (!node) return true;
    if (node->type == kJsonArray) {
        for (JsonNode* e = node->firstChild; e; e = e->next)
            if ((e->type == kJsonObject || e->type == kJsonArray) && !validateNamConfig(e, weights, channels, depth + 1))
                return false;
        return true;
    }
    if (node->type != kJsonObject) return true;
    if (node->member("architecture") && node->member("config")) return validateNamModel(node, depth);
    if (JsonNode* c = node->member("channels")) {
        if (!jsonWholeNumber(c, &channels)) return false;
    }
    for (const char* key : kSizeKeys) {
        JsonNode* m = node->member(key);
        if (!m || m->type == kJsonNull || m->type == kJsonBool) continue;
        int64_t v = 0;
        if (!jsonWholeNumber(m, &v) || v < 1 || v > limitOf(key)) return false;
        if (weights >= 0 && std::strcmp(key, "num_layers") != 0 && v > weights + 1) return false;
        if (std::strncmp(key, "groups", 6) == 0 && channels > 0 && channels % v != 0) return false;
    }
    if (JsonNode* d = node->member("dilations"); d && !wholeArray(d, 65536)) return false;
    if (JsonNode* k = node->member("kernel_sizes"); k && !wholeArray(k, 4096)) return false;
    if (weights >= 0) {
        int64_t groups = 1, g = 0, kernel = 1, hidden = 0;
        if (jsonWholeNumber(node->member("groups"), &g) && g > groups) groups = g;
        if (jsonWholeNumber(node->member("groups_input"), &g) && g > groups) groups = g;
        jsonWholeNumber(node->member("kernel_size"), &kernel);
        jsonWholeNumber(node->member("hidden_size"), &hidden);
        if (node->member("channels") && channels > 0 && weights + 1 < (channels * channels / groups) * kernel)
            return false;
        if (hidden > 0 && weights + 1 < hidden * hidden) return false;
    }
    for (JsonNode* m = node->firstChild; m; m = m->next) {
        if (m->type != kJsonObject && m->type != kJsonArray) continue;
        if (std::strcmp(m->name, "metadata") == 0 || std::strcmp(m->name, "weights") == 0) continue;
        if (!validateNamConfig(m, weights, channels, depth + 1)) return false;
    }
    return true;
}

NamModel* readNamModel(Allocator* allocator, const void* bytes, uint64_t length, NamModelInfo* info,
                       NamModelError* error) {
    NamModelError dummy;
    if (!error) error = &dummy;
    if (info) std::memset(info, 0, sizeof(*info));
    *error = kNamNotAModel;
    if (!bytes || length == 0) return nullptr;
    if (length > kNamMaxFileBytes) {
        *error = kNamTooLarge;
        return nullptr;
    }
    // Every JSON value costs a 64-byte node; a text of little more than
    // separators would cost 30 times its size. Real files write their
    // weights at full precision, far from this bound.
    const char* text = static_cast<const char*>(bytes);
    uint64_t separators = 0;
    for (uint64_t i = 0; i < length; ++i) separators += text[i] == ',';
    if (separators > kNamMaxValues) {
        *error = kNamUnreadable;
        return nullptr;
    }
    Allocator* a = allocatorOrDefault(allocator);
    Arena arena;
    arena.init(a, 256 * 1024);
    struct Cleanup {
        Arena* arena;
        ~Cleanup() { arena->freeAll(); }
    } cleanup{&arena};
    JsonNode* root = jsonParse(static_cast<const char*>(bytes), length, &arena);
    if (!root || root->type != kJsonObject) return nullptr;
    if (!validateNamModel(root, 0)) {
        *error = kNamUnreadable;
        return nullptr;
    }
    NamModelError built = kNamOk;
    NamNet* probe = buildNamNet(a, root, &built);
    if (!probe) {
        *error = built;
        return nullptr;
    }
    const bool slimmable = probe->slimmable;
    const double expected = probe->expectedSampleRate;
    freeNamNet(probe);

    void* mem = a->alloc(a->user, sizeof(NamModel), 16);
    char* copy = mem ? static_cast<char*>(a->alloc(a->user, length, 1)) : nullptr;
    if (!copy) {
        if (mem) a->free(a->user, mem, sizeof(NamModel));
        *error = kNamOutOfMemory;
        return nullptr;
    }
    NamModel* model = static_cast<NamModel*>(mem);
    std::memset(model, 0, sizeof(*model));
    model->allocator = a;
    model->text = copy;
    model->length = length;
    std::memcpy(copy, bytes, length);
    copyJsonText(model->version, sizeof(model->version), root, "version");
    copyJsonText(model->architecture, sizeof(model->architecture), root, "architecture");
    model->expectedSampleRate = expected;
    model->sampleRate = expected > 0 ? expected : 48000.0;
    model->slimmable = slimmable;

    if (info) {
        info->sampleRate = model->sampleRate;
        info->slimmable = slimmable;
        copyJsonText(info->architecture, sizeof(info->architecture), root, "architecture");
        JsonNode* meta = root->member("metadata");
        if (meta && meta->type == kJsonObject) {
            struct Level {
                const char* key;
                double* value;
                uint8_t* has;
            } levels[] = {{"loudness", &info->loudness, &info->hasLoudness},
                          {"input_level_dbu", &info->inputLevel, &info->hasInputLevel},
                          {"output_level_dbu", &info->outputLevel, &info->hasOutputLevel}};
            for (const Level& l : levels) {
                JsonNode* m = meta->member(l.key);
                if (m && m->type == kJsonNumber && std::isfinite(m->number)) {
                    *l.value = m->number;
                    *l.has = 1;
                }
            }
            copyJsonText(info->name, sizeof(info->name), meta, "name");
            copyJsonText(info->modeledBy, sizeof(info->modeledBy), meta, "modeled_by");
            copyJsonText(info->gearType, sizeof(info->gearType), meta, "gear_type");
            copyJsonText(info->toneType, sizeof(info->toneType), meta, "tone_type");
            copyJsonText(info->licence, sizeof(info->licence), meta, "license");
            if (!info->licence[0]) copyJsonText(info->licence, sizeof(info->licence), meta, "licence");
            copyJsonText(info->url, sizeof(info->url), meta, "url");
            if (!info->url[0]) copyJsonText(info->url, sizeof(info->url), meta, "source");
            JsonNode* id = meta->member("tone3000_id");
            if (!info->url[0] && id) {
                char buffer[160] = {};
                if (id->type == kJsonString && id->string)
                    std::snprintf(buffer, sizeof(buffer), "tone3000:%s", id->string);
                else if (integerText(id) && isWhole(id))
                    std::snprintf(buffer, sizeof(buffer), "tone3000:%lld", (long long)id->number);
                uint64_t n = std::strlen(buffer);
                if (n > 95) {
                    n = 95;
                    while (n > 0 && (uint8_t(buffer[n]) & 0xC0) == 0x80) --n;
                }
                std::memcpy(info->url, buffer, n);
                info->url[n] = 0;
            }
        }
    }
    *error = kNamOk;
    return model;
}

void freeNamModel(NamModel* model) {
    if (!model) return;
    Allocator* a = model->allocator;
    a->free(a->user, model->text, model->length);
    a->free(a->user, model, sizeof(NamModel));
}

}  // namespace kv

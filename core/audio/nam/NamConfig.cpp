#include "core/audio/nam/NamConfig.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/audio/nam/NamNetwork.h"
#include "core/io/json/Json.h"

namespace kv {
namespace {

// Work memory bounds beyond the weight-count checks: a dilated layer keeps
// (kernel - 1) x dilation past columns of its channels.
// The start-up transient played out at reset is the whole reach into the
// past, so it is bounded too (2.7 s at 48 kHz).
constexpr uint64_t kMaxReach = 1u << 17;
constexpr uint64_t kMaxHistoryFloats = 16ull << 20;

bool isNull(const JsonNode* n) { return !n || n->type == kJsonNull; }

// A whole number from 1 to limit, or false.
bool sizeOf(JsonNode* object, const char* key, uint32_t limit, uint32_t* out) {
    int64_t v = 0;
    JsonNode* m = object->member(key);
    if (!m || !jsonWholeNumber(m, &v) || v < 1 || v > int64_t(limit)) return false;
    *out = uint32_t(v);
    return true;
}

NamModelError activationOf(const JsonNode* node, NamActivation* out) {
    const char* name = nullptr;
    double slope = 0.01;
    if (node && node->type == kJsonString) name = node->string;
    if (node && node->type == kJsonObject) {
        JsonNode* n = const_cast<JsonNode*>(node);
        name = n->stringOr("type", nullptr);
        slope = n->numberOr("negative_slope", 0.01);
    }
    if (!name) return kNamUnreadable;
    static const struct {
        const char* name;
        NamActType type;
    } kNames[] = {{"Tanh", kNamActTanh},           {"Fasttanh", kNamActTanh}, {"ReLU", kNamActReLU},
                  {"Sigmoid", kNamActSigmoid},     {"LeakyReLU", kNamActLeakyReLU},
                  {"Hardtanh", kNamActHardtanh},   {"SiLU", kNamActSiLU},     {"Softsign", kNamActSoftsign},
                  {"Hardswish", kNamActHardswish}};
    for (const auto& k : kNames) {
        if (std::strcmp(k.name, name) == 0) {
            out->type = k.type;
            out->slope = namFloat(slope);
            return kNamOk;
        }
    }
    return kNamUnsupported;
}

// A per-layer value given once for all layers or as an array of one a layer.
const JsonNode* perLayer(JsonNode* v, uint32_t i) {
    if (!v || v->type != kJsonArray) return v;
    const JsonNode* e = v->firstChild;
    for (uint32_t k = 0; e && k < i; ++k) e = e->next;
    return e;
}

// Optional sub-block objects of newer layer arrays: any that is switched on
// asks for a feature we do not run.
bool activeBlock(JsonNode* object, const char* key) {
    JsonNode* m = object->member(key);
    if (!m || m->type != kJsonObject) return false;
    JsonNode* active = m->member("active");
    return active && active->type == kJsonBool && active->boolValue;
}

bool groupsAreOne(JsonNode* object, const char* key) {
    JsonNode* m = object->member(key);
    if (isNull(m) || m->type == kJsonBool) return true;
    int64_t v = 0;
    return jsonWholeNumber(m, &v) && v == 1;
}

bool hasValue(const JsonNode* v) {
    if (isNull(v)) return false;
    if (v->type != kJsonArray) return true;
    for (const JsonNode* e = v->firstChild; e; e = e->next)
        if (!isNull(e)) return true;
    return false;
}

NamModelError parseLayerArray(JsonNode* o, NamLayerArrayConfig* c, Arena* arena, bool* slimmable) {
    if (o->type != kJsonObject) return kNamUnreadable;
    if (!sizeOf(o, "input_size", 4096, &c->inputSize) || !sizeOf(o, "condition_size", 4096, &c->conditionSize) ||
        !sizeOf(o, "channels", 4096, &c->channels))
        return kNamUnreadable;
    // Features of newer files that change the layer's shape or mixing.
    uint32_t bottleneck = c->channels;
    if (o->member("bottleneck") && !isNull(o->member("bottleneck"))) {
        if (!sizeOf(o, "bottleneck", 4096, &bottleneck)) return kNamUnreadable;
        if (bottleneck != c->channels) return kNamUnsupported;
    }
    if (activeBlock(o, "head1x1")) return kNamUnsupported;
    JsonNode* layer1x1 = o->member("layer1x1");
    if (layer1x1 && layer1x1->type == kJsonObject) {
        JsonNode* active = layer1x1->member("active");
        if (active && active->type == kJsonBool && !active->boolValue) return kNamUnsupported;
        if (!groupsAreOne(layer1x1, "groups")) return kNamUnsupported;
    }
    if (!groupsAreOne(o, "groups") || !groupsAreOne(o, "groups_input") || !groupsAreOne(o, "groups_input_mixin"))
        return kNamUnsupported;
    for (JsonNode* m = o->firstChild; m; m = m->next) {
        const size_t len = std::strlen(m->name);
        if (len > 5 && std::strcmp(m->name + len - 5, "_film") == 0 && activeBlock(o, m->name))
            return kNamUnsupported;
    }
    if (hasValue(o->member("secondary_activation"))) return kNamUnsupported;
    if (o->member("slimmable") && o->member("slimmable")->type == kJsonObject) *slimmable = true;

    JsonNode* dilations = o->member("dilations");
    if (!dilations || dilations->type != kJsonArray || dilations->count == 0 || dilations->count > 1024)
        return kNamUnreadable;
    c->layerCount = dilations->count;
    c->layers = arena->make<NamLayerConfig>(c->layerCount);
    if (!c->layers) return kNamOutOfMemory;
    JsonNode* kernels = o->member("kernel_sizes");
    uint32_t kernel = 0;
    if (!kernels && !sizeOf(o, "kernel_size", 4096, &kernel)) return kNamUnreadable;
    if (kernels && (kernels->type != kJsonArray || kernels->count != c->layerCount)) return kNamUnreadable;
    JsonNode* activation = o->member("activation");
    JsonNode* gating = o->member("gating_mode");
    const bool oldGated = o->booleanOr("gated", false);
    const JsonNode* d = dilations->firstChild;
    const JsonNode* k = kernels ? kernels->firstChild : nullptr;
    for (uint32_t i = 0; i < c->layerCount; ++i, d = d->next) {
        NamLayerConfig& l = c->layers[i];
        int64_t v = 0;
        if (!jsonWholeNumber(d, &v) || v < 1 || v > 65536) return kNamUnreadable;
        l.dilation = uint32_t(v);
        if (k) {
            if (!jsonWholeNumber(k, &v) || v < 1 || v > 4096) return kNamUnreadable;
            l.kernel = uint32_t(v);
            k = k->next;
        } else {
            l.kernel = kernel;
        }
        NamModelError e = activationOf(perLayer(activation, i), &l.activation);
        if (e != kNamOk) return e;
        l.gated = oldGated;
        const JsonNode* g = perLayer(gating, i);
        if (!isNull(g)) {
            if (g->type != kJsonString) return kNamUnreadable;
            if (std::strcmp(g->string, "gated") == 0)
                l.gated = true;
            else if (std::strcmp(g->string, "none") == 0)
                l.gated = false;
            else
                return kNamUnsupported;
        }
    }
    JsonNode* head = o->member("head");
    if (head && head->type == kJsonObject) {
        if (!sizeOf(head, "out_channels", 4096, &c->headOut)) return kNamUnreadable;
        c->headKernel = 1;
        if (head->member("kernel_size") && !sizeOf(head, "kernel_size", 4096, &c->headKernel)) return kNamUnreadable;
        c->headBias = head->booleanOr("bias", false);
    } else {
        if (!sizeOf(o, "head_size", 4096, &c->headOut)) return kNamUnreadable;
        c->headKernel = 1;
        c->headBias = o->booleanOr("head_bias", false);
    }
    return kNamOk;
}

// Weight count with a cap, so that absurd sizes cannot overflow.
struct Count {
    int64_t n = 0;
    void add(uint64_t a, uint64_t b = 1, uint64_t c = 1) {
        if (a > (1ull << 31) || b > (1ull << 31) || c > (1ull << 31)) {
            n = INT64_MAX / 2;
            return;
        }
        const unsigned __int128 v = (unsigned __int128)a * b * c;
        n = v > (unsigned __int128)(INT64_MAX / 4) ? INT64_MAX / 2 : n + int64_t(v);
        if (n > INT64_MAX / 4) n = INT64_MAX / 2;
    }
};

NamModelError parseWaveNet(JsonNode* config, NamArchitecture* out, Arena* arena) {
    if (hasValue(config->member("head"))) return kNamUnsupported;
    JsonNode* layers = config->member("layers");
    JsonNode* scale = config->member("head_scale");
    if (!layers || layers->type != kJsonArray || layers->count == 0 || layers->count > 64) return kNamUnreadable;
    if (!scale || scale->type != kJsonNumber) return kNamUnreadable;
    NamWaveNetConfig& w = out->wavenet;
    w.arrayCount = layers->count;
    w.arrays = arena->make<NamLayerArrayConfig>(w.arrayCount);
    if (!w.arrays) return kNamOutOfMemory;
    std::memset(w.arrays, 0, sizeof(NamLayerArrayConfig) * w.arrayCount);
    Count count;
    uint64_t prewarm = 1, history = 0;
    uint32_t i = 0;
    for (JsonNode* a = layers->firstChild; a; a = a->next, ++i) {
        NamLayerArrayConfig& c = w.arrays[i];
        NamModelError e = parseLayerArray(a, &c, arena, &w.slimmable);
        if (e != kNamOk) return e;
        // One signal in: the first array reads it; every array is conditioned on
        // it, or on the outputs of a conditioning model run on it.
        if (c.conditionSize != w.arrays[0].conditionSize) return kNamUnreadable;
        if (i == 0 ? c.inputSize != 1 : c.inputSize != w.arrays[i - 1].channels) return kNamUnreadable;
        if (i > 0 && w.arrays[i - 1].headOut != c.channels) return kNamUnreadable;
        const uint64_t C = c.channels;
        count.add(C, c.inputSize);
        for (uint32_t l = 0; l < c.layerCount; ++l) {
            const NamLayerConfig& L = c.layers[l];
            const uint64_t Z = L.gated ? 2 * C : C;
            count.add(Z, C, L.kernel);
            count.add(Z);
            count.add(Z, c.conditionSize);
            count.add(C, C);
            count.add(C);
            const uint64_t reach = uint64_t(L.kernel - 1) * L.dilation;
            if (reach > kMaxReach) return kNamUnreadable;
            prewarm += reach;
            history += (reach + 4096) * C;
        }
        count.add(c.headOut, C, c.headKernel);
        if (c.headBias) count.add(c.headOut);
        prewarm += c.headKernel - 1;
        history += (c.headKernel + 4096) * C;
        if (history > kMaxHistoryFloats) return kNamUnreadable;
    }
    w.conditionChannels = w.arrays[0].conditionSize;
    JsonNode* conditioner = config->member("condition_dsp");
    if (hasValue(conditioner)) {
        if (conditioner->type != kJsonObject) return kNamUnreadable;
        w.conditionModel = conditioner;
    } else if (w.conditionChannels != 1) {
        return kNamUnreadable;
    }
    out->outputs = w.arrays[w.arrayCount - 1].headOut;
    if (prewarm > kMaxReach) return kNamUnreadable;
    count.add(1);
    out->weightCount = count.n;
    out->prewarm = uint32_t(prewarm);
    return kNamOk;
}

NamModelError parseLstm(JsonNode* config, NamArchitecture* out) {
    NamLstmConfig& c = out->lstm;
    if (!sizeOf(config, "input_size", 4096, &c.inputSize) || !sizeOf(config, "hidden_size", 4096, &c.hidden) ||
        !sizeOf(config, "num_layers", 64, &c.layers))
        return kNamUnreadable;
    if (c.inputSize != 1) return kNamUnreadable;
    Count count;
    for (uint32_t l = 0; l < c.layers; ++l) {
        const uint64_t in = l == 0 ? c.inputSize : c.hidden;
        count.add(4ull * c.hidden, in + c.hidden);
        count.add(4ull * c.hidden);
        count.add(2ull * c.hidden);
    }
    count.add(c.hidden);
    count.add(1);
    out->weightCount = count.n;
    out->outputs = 1;
    out->prewarm = 2048;
    return kNamOk;
}

NamModelError parseLinear(JsonNode* config, NamArchitecture* out) {
    NamLinearConfig& c = out->linear;
    if (!sizeOf(config, "receptive_field", 65536, &c.taps)) return kNamUnreadable;
    c.bias = config->booleanOr("bias", false);
    out->weightCount = int64_t(c.taps) + (c.bias ? 1 : 0);
    out->outputs = 1;
    out->prewarm = c.taps;
    return kNamOk;
}

}  // namespace

bool parseNamVersion(const char* text, int* major, int* minor) {
    if (!text) return false;
    char* end = nullptr;
    const long ma = std::strtol(text, &end, 10);
    if (end == text || *end != '.') return false;
    const char* rest = end + 1;
    const long mi = std::strtol(rest, &end, 10);
    if (end == rest) return false;
    *major = int(ma);
    *minor = int(mi);
    return true;
}

NamModelError parseNamArchitecture(JsonNode* model, NamArchitecture* out, Arena* arena) {
    std::memset(out, 0, sizeof(*out));
    out->sampleRate = -1;
    if (!model || model->type != kJsonObject) return kNamUnreadable;
    int major = 0, minor = 0;
    if (!parseNamVersion(model->stringOr("version", nullptr), &major, &minor)) return kNamUnsupported;
    if (major != 0 || minor < 5 || minor > 7) return kNamUnsupported;
    const char* arch = model->stringOr("architecture", nullptr);
    if (!arch) return kNamUnreadable;
    JsonNode* rate = model->member("sample_rate");
    if (rate && rate->type == kJsonNumber && std::isfinite(rate->number)) out->sampleRate = rate->number;
    JsonNode* config = model->member("config");
    if (!config || config->type != kJsonObject) return kNamUnreadable;
    if (std::strcmp(arch, "WaveNet") == 0) {
        out->kind = kNamWaveNet;
        return parseWaveNet(config, out, arena);
    }
    if (std::strcmp(arch, "LSTM") == 0) {
        out->kind = kNamLstm;
        return parseLstm(config, out);
    }
    if (std::strcmp(arch, "Linear") == 0) {
        out->kind = kNamLinear;
        return parseLinear(config, out);
    }
    if (std::strcmp(arch, "SlimmableContainer") == 0) {
        out->kind = kNamSlimmableContainer;
        out->outputs = 1;
        return kNamOk;
    }
    return kNamUnsupported;
}

}  // namespace kv

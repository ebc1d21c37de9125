// Eigen may only use the heap while a network is built; a check in the
// process path counts any attempt instead of aborting.
#define EIGEN_RUNTIME_NO_MALLOC
#include <atomic>
namespace kv {
std::atomic<uint64_t> gNamEigenFaults{0};
}
#define eigen_assert(x) ((x) ? (void)0 : (void)kv::gNamEigenFaults.fetch_add(1, std::memory_order_relaxed))

#include "core/audio/nam/NamNetwork.h"

#include <Eigen/Core>
#include <cmath>
#include <cstring>
#include <new>

#include "core/audio/nam/NamConfig.h"
#include "core/audio/nam/NamKernels.h"
#include "core/io/json/Json.h"

namespace kv {

using Matrix = Eigen::Map<Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>, Eigen::Aligned16>;
using Vector = Eigen::Map<Eigen::Matrix<float, Eigen::Dynamic, 1>, Eigen::Aligned16>;

// Columns of past input a dilated convolution reads, kept in one buffer that
// is rewound (the last `reach` columns moved to the front) when it fills.
struct NamHistory {
    float* data;
    uint32_t rows;
    uint32_t cols;
    uint32_t reach;
    uint32_t position;
};

struct NamLayer {
    uint32_t kernel;
    uint32_t dilation;
    NamActivation act;
    bool gated;
    float* conv;      // kernel matrices, zRows x channels each
    float* convBias;  // zRows
    float* mixin;     // zRows x condition
    float* w1x1;      // channels x channels
    float* b1x1;      // channels
    NamHistory history;
};

struct NamLayerArray {
    uint32_t inSize;
    uint32_t condSize;
    uint32_t channels;
    uint32_t headOut;
    uint32_t headKernel;
    bool headHasBias;
    float* rechannel;  // channels x inSize
    NamLayer* layers;
    uint32_t layerCount;
    float* head;      // headKernel matrices, headOut x channels
    float* headBias;  // headOut, zeros without bias
    NamHistory headHistory;
    // Work buffers, maxFrames columns each.
    float* x;     // channels
    float* z;     // 2 x channels
    float* a;     // channels
    float* sum;   // channels, the head's input
    float* out;   // headOut
};

struct NamWaveNet {
    NamLayerArray* arrays;
    uint32_t count;
    float headScale;
    uint32_t outputs;
    NamNet* conditioner;      // null: the input conditions the layers
    uint32_t conditionChannels;
    float* condition;         // conditionChannels x maxFrames
};

struct NamLstmLayer {
    uint32_t inSize;
    float* w;  // 4H x (inSize + H)
    float* b;  // 4H
    float* h0;
    float* c0;
    float* xh;  // inSize + H: this step's input then the hidden state
    float* c;
    float* gates;
};

struct NamLstm {
    uint32_t hidden;
    uint32_t layerCount;
    NamLstmLayer* layers;
    float* headW;
    float headB;
};

struct NamLinear {
    uint32_t taps;
    float* w;
    float bias;
    NamHistory history;
};

uint64_t namNetHeapFaults() { return gNamEigenFaults.load(); }

namespace {

struct WeightReader {
    const JsonNode* next;
    int64_t left;
    bool ok;

    float take() {
        if (!next || next->type != kJsonNumber) {
            ok = false;
            return 0;
        }
        const float v = namFloat(next->number);
        next = next->next;
        --left;
        return v;
    }
};

struct Builder {
    NamNet* net;
    NamModelError error;

    template <class T>
    T* make(uint64_t n = 1) {
        void* p = net->arena.alloc(sizeof(T) * n, 16);
        if (!p) {
            error = kNamOutOfMemory;
            return nullptr;
        }
        std::memset(p, 0, sizeof(T) * n);
        return static_cast<T*>(p);
    }
    float* floats(uint64_t n) { return make<float>(n ? n : 1); }
};

// Conv-style weights in the trainer's order (output, input, tap) into tap
// matrices stored column-major.
bool readTaps(WeightReader* r, float* out, uint32_t rows, uint32_t cols, uint32_t taps) {
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
            for (uint32_t k = 0; k < taps; ++k) out[uint64_t(k) * rows * cols + uint64_t(j) * rows + i] = r->take();
    return r->ok;
}

bool readVector(WeightReader* r, float* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = r->take();
    return r->ok;
}

float* historyBlock(NamHistory* h, uint32_t frames) {
    if (h->position + frames > h->cols) {
        std::memmove(h->data, h->data + uint64_t(h->position - h->reach) * h->rows,
                     sizeof(float) * uint64_t(h->reach) * h->rows);
        h->position = h->reach;
    }
    return h->data + uint64_t(h->position) * h->rows;
}

bool sizeHistory(Builder* b, NamHistory* h, uint32_t rows, uint32_t reach, uint32_t maxFrames) {
    h->rows = rows;
    h->reach = reach;
    h->cols = reach + 4 * maxFrames;
    h->position = reach;
    h->data = b->floats(uint64_t(h->cols) * rows);
    return h->data != nullptr;
}

void clearHistory(NamHistory* h) {
    if (h->data) std::memset(h->data, 0, sizeof(float) * uint64_t(h->cols) * h->rows);
    h->position = h->reach;
}

// ---- WaveNet ----

NamWaveNet* buildWaveNet(Builder* b, const NamWaveNetConfig& cfg, WeightReader* r) {
    NamWaveNet* w = b->make<NamWaveNet>();
    if (!w) return nullptr;
    w->count = cfg.arrayCount;
    w->arrays = b->make<NamLayerArray>(cfg.arrayCount);
    if (!w->arrays) return nullptr;
    for (uint32_t ai = 0; ai < cfg.arrayCount; ++ai) {
        const NamLayerArrayConfig& c = cfg.arrays[ai];
        NamLayerArray& a = w->arrays[ai];
        a.inSize = c.inputSize;
        a.condSize = c.conditionSize;
        a.channels = c.channels;
        a.headOut = c.headOut;
        a.headKernel = c.headKernel;
        a.headHasBias = c.headBias;
        a.layerCount = c.layerCount;
        const uint32_t C = c.channels;
        a.rechannel = b->floats(uint64_t(C) * c.inputSize);
        a.layers = b->make<NamLayer>(c.layerCount);
        if (!a.rechannel || !a.layers) return nullptr;
        if (!readTaps(r, a.rechannel, C, c.inputSize, 1)) return nullptr;
        for (uint32_t li = 0; li < c.layerCount; ++li) {
            NamLayer& l = a.layers[li];
            l.kernel = c.layers[li].kernel;
            l.dilation = c.layers[li].dilation;
            l.act = c.layers[li].activation;
            l.gated = c.layers[li].gated;
            const uint32_t zRows = l.gated ? 2 * C : C;
            l.conv = b->floats(uint64_t(zRows) * C * l.kernel);
            l.convBias = b->floats(zRows);
            l.mixin = b->floats(uint64_t(zRows) * c.conditionSize);
            l.w1x1 = b->floats(uint64_t(C) * C);
            l.b1x1 = b->floats(C);
            if (!l.conv || !l.convBias || !l.mixin || !l.w1x1 || !l.b1x1) return nullptr;
            if (!readTaps(r, l.conv, zRows, C, l.kernel) || !readVector(r, l.convBias, zRows) ||
                !readTaps(r, l.mixin, zRows, c.conditionSize, 1) || !readTaps(r, l.w1x1, C, C, 1) ||
                !readVector(r, l.b1x1, C))
                return nullptr;
        }
        a.head = b->floats(uint64_t(c.headOut) * C * c.headKernel);
        a.headBias = b->floats(c.headOut);
        if (!a.head || !a.headBias) return nullptr;
        if (!readTaps(r, a.head, c.headOut, C, c.headKernel)) return nullptr;
        if (c.headBias && !readVector(r, a.headBias, c.headOut)) return nullptr;
    }
    w->headScale = r->take();
    return r->ok ? w : nullptr;
}

bool sizeWaveNet(Builder* b, NamWaveNet* w, uint32_t maxFrames) {
    if (w->conditioner) {
        w->condition = b->floats(uint64_t(w->conditionChannels) * maxFrames);
        if (!w->condition) return false;
    }
    for (uint32_t ai = 0; ai < w->count; ++ai) {
        NamLayerArray& a = w->arrays[ai];
        const uint32_t C = a.channels;
        for (uint32_t li = 0; li < a.layerCount; ++li) {
            NamLayer& l = a.layers[li];
            if (!sizeHistory(b, &l.history, C, (l.kernel - 1) * l.dilation, maxFrames)) return false;
        }
        if (!sizeHistory(b, &a.headHistory, C, a.headKernel - 1, maxFrames)) return false;
        a.x = b->floats(uint64_t(C) * maxFrames);
        a.z = b->floats(uint64_t(2 * C) * maxFrames);
        a.a = b->floats(uint64_t(C) * maxFrames);
        a.sum = b->floats(uint64_t(C) * maxFrames);
        a.out = b->floats(uint64_t(a.headOut) * maxFrames);
        if (!a.x || !a.z || !a.a || !a.sum || !a.out) return false;
    }
    return true;
}

void clearWaveNet(NamWaveNet* w) {
    for (uint32_t ai = 0; ai < w->count; ++ai) {
        NamLayerArray& a = w->arrays[ai];
        for (uint32_t li = 0; li < a.layerCount; ++li) clearHistory(&a.layers[li].history);
        clearHistory(&a.headHistory);
    }
}

bool runNet(NamNet* net, const float* input, float* output, uint32_t frames);

// output: outputs x n, column-major.
void runWaveNet(NamWaveNet* w, const float* input, float* output, uint32_t n) {
    const NamKernels& K = namKernels();
    const float* cond = input;
    if (w->conditioner) {
        if (!runNet(w->conditioner, input, w->condition, n)) std::memset(w->condition, 0, sizeof(float) * w->conditionChannels * n);
        cond = w->condition;
    }
    const float* in = input;
    uint32_t inRows = 1;
    const float* prevHead = nullptr;
    for (uint32_t ai = 0; ai < w->count; ++ai) {
        NamLayerArray& a = w->arrays[ai];
        const uint32_t C = a.channels;
        const uint64_t cells = uint64_t(C) * n;
        std::memset(a.x, 0, sizeof(float) * cells);
        K.matmulAdd(a.x, a.rechannel, in, C, inRows, n);
        // The head sums every layer's activation, on top of the previous array's head.
        float* sum = historyBlock(&a.headHistory, n);
        if (prevHead)
            std::memcpy(sum, prevHead, sizeof(float) * cells);
        else
            std::memset(sum, 0, sizeof(float) * cells);
        for (uint32_t li = 0; li < a.layerCount; ++li) {
            NamLayer& l = a.layers[li];
            const uint32_t Z = l.gated ? 2 * C : C;
            float* hist = historyBlock(&l.history, n);
            std::memcpy(hist, a.x, sizeof(float) * cells);
            K.fillBias(a.z, l.convBias, Z, n);
            K.matmulAdd(a.z, l.mixin, cond, Z, a.condSize, n);
            for (uint32_t k = 0; k < l.kernel; ++k) {
                const uint64_t back = uint64_t(l.kernel - 1 - k) * l.dilation;
                K.matmulAdd(a.z, l.conv + uint64_t(k) * Z * C, hist - back * C, Z, C, n);
            }
            l.history.position += n;
            // Ungated, the activation works on z in place.
            float* act = a.z;
            if (l.gated) {
                act = a.a;
                for (uint32_t f = 0; f < n; ++f) std::memcpy(a.a + uint64_t(f) * C, a.z + uint64_t(f) * Z, sizeof(float) * C);
                K.activate(l.act.type, l.act.slope, a.a, cells);
                for (uint32_t f = 0; f < n; ++f) K.gate(a.a + uint64_t(f) * C, a.z + uint64_t(f) * Z + C, C);
            } else {
                K.activate(l.act.type, l.act.slope, a.z, cells);
            }
            K.addTo(sum, act, cells);
            K.matmulAdd(a.x, l.w1x1, act, C, C, n);
            K.addBias(a.x, l.b1x1, C, n);
        }
        K.fillBias(a.out, a.headBias, a.headOut, n);
        for (uint32_t k = 0; k < a.headKernel; ++k) {
            const uint64_t back = uint64_t(a.headKernel - 1 - k);
            K.matmulAdd(a.out, a.head + uint64_t(k) * a.headOut * C, sum - back * C, a.headOut, C, n);
        }
        a.headHistory.position += n;
        in = a.x;
        inRows = a.channels;
        prevHead = a.out;
    }
    const NamLayerArray& last = w->arrays[w->count - 1];
    for (uint64_t i = 0; i < uint64_t(n) * last.headOut; ++i) output[i] = w->headScale * last.out[i];
}

// ---- LSTM ----

NamLstm* buildLstm(Builder* b, const NamLstmConfig& c, WeightReader* r) {
    NamLstm* m = b->make<NamLstm>();
    if (!m) return nullptr;
    m->hidden = c.hidden;
    m->layerCount = c.layers;
    m->layers = b->make<NamLstmLayer>(c.layers);
    if (!m->layers) return nullptr;
    const uint32_t H = c.hidden;
    for (uint32_t i = 0; i < c.layers; ++i) {
        NamLstmLayer& l = m->layers[i];
        l.inSize = i == 0 ? c.inputSize : H;
        l.w = b->floats(uint64_t(4 * H) * (l.inSize + H));
        l.b = b->floats(4 * H);
        l.h0 = b->floats(H);
        l.c0 = b->floats(H);
        l.xh = b->floats(l.inSize + H);
        l.c = b->floats(H);
        l.gates = b->floats(4 * H);
        if (!l.w || !l.b || !l.h0 || !l.c0 || !l.xh || !l.c || !l.gates) return nullptr;
        // Row-major in the file: each gate row's input weights, then its hidden weights.
        if (!readTaps(r, l.w, 4 * H, l.inSize + H, 1) || !readVector(r, l.b, 4 * H) || !readVector(r, l.h0, H) ||
            !readVector(r, l.c0, H))
            return nullptr;
    }
    m->headW = b->floats(H);
    if (!m->headW || !readVector(r, m->headW, H)) return nullptr;
    m->headB = r->take();
    return r->ok ? m : nullptr;
}

void clearLstm(NamLstm* m) {
    for (uint32_t i = 0; i < m->layerCount; ++i) {
        NamLstmLayer& l = m->layers[i];
        std::memset(l.xh, 0, sizeof(float) * l.inSize);
        std::memcpy(l.xh + l.inSize, l.h0, sizeof(float) * m->hidden);
        std::memcpy(l.c, l.c0, sizeof(float) * m->hidden);
    }
}

void runLstm(NamLstm* m, const float* input, float* output, uint32_t n) {
    const Eigen::Index H = m->hidden;
    for (uint32_t f = 0; f < n; ++f) {
        const float* x = input + f;
        for (uint32_t i = 0; i < m->layerCount; ++i) {
            NamLstmLayer& l = m->layers[i];
            std::memcpy(l.xh, x, sizeof(float) * l.inSize);
            Vector g(l.gates, 4 * H);
            g.noalias() = Matrix(l.w, 4 * H, l.inSize + H) * Vector(l.xh, l.inSize + H);
            g += Vector(l.b, 4 * H);
            Eigen::Map<Eigen::ArrayXf> ga(l.gates, 4 * H);
            ga.segment(0, 2 * H) = ga.segment(0, 2 * H).logistic();
            ga.segment(2 * H, H) = ga.segment(2 * H, H).tanh();
            ga.segment(3 * H, H) = ga.segment(3 * H, H).logistic();
            Eigen::Map<Eigen::ArrayXf> c(l.c, H);
            c = ga.segment(H, H) * c + ga.segment(0, H) * ga.segment(2 * H, H);
            Eigen::Map<Eigen::ArrayXf> h(l.xh + l.inSize, H);
            h = ga.segment(3 * H, H) * c.tanh();
            x = l.xh + l.inSize;
        }
        float y = m->headB;
        for (uint32_t k = 0; k < m->hidden; ++k) y += m->headW[k] * x[k];
        output[f] = y;
    }
}

// ---- Linear ----

NamLinear* buildLinear(Builder* b, const NamLinearConfig& c, WeightReader* r) {
    NamLinear* m = b->make<NamLinear>();
    if (!m) return nullptr;
    m->taps = c.taps;
    m->w = b->floats(c.taps);
    if (!m->w || !readVector(r, m->w, c.taps)) return nullptr;
    if (c.bias) m->bias = r->take();
    return r->ok ? m : nullptr;
}

void runLinear(NamLinear* m, const float* input, float* output, uint32_t n) {
    float* h = historyBlock(&m->history, n);
    std::memcpy(h, input, sizeof(float) * n);
    for (uint32_t f = 0; f < n; ++f) {
        float y = m->bias;
        const float* last = h + f;
        for (uint32_t k = 0; k < m->taps; ++k) y += m->w[k] * last[int64_t(k) - int64_t(m->taps - 1)];
        output[f] = y;
    }
    m->history.position += n;
}

NamNet* buildAny(Allocator* allocator, JsonNode* model, NamModelError* error, uint32_t depth, uint32_t outputs);

NamContainer* buildContainer(Builder* b, JsonNode* model, uint32_t depth) {
    JsonNode* subs = model->member("config") ? model->member("config")->member("submodels") : nullptr;
    if (!subs || subs->type != kJsonArray || subs->count == 0) {
        b->error = kNamUnreadable;
        return nullptr;
    }
    NamContainer* c = b->make<NamContainer>();
    if (!c) return nullptr;
    c->maxValues = b->floats(subs->count);
    c->models = b->make<NamNet*>(subs->count);
    if (!c->maxValues || !c->models) return nullptr;
    // Held by the net from here on, so a failure part way frees the submodels built so far.
    b->net->container = c;
    for (JsonNode* s = subs->firstChild; s; s = s->next) {
        JsonNode* inner = s->type == kJsonObject ? s->member("model") : nullptr;
        const double maxValue = s->type == kJsonObject ? s->numberOr("max_value", NAN) : NAN;
        if (!inner || inner->type != kJsonObject || !std::isfinite(maxValue)) {
            b->error = kNamUnreadable;
            return nullptr;
        }
        NamModelError e = kNamOk;
        NamNet* sub = buildAny(b->net->arena.allocator, inner, &e, depth + 1, 1);
        if (!sub) {
            b->error = e;
            return nullptr;
        }
        c->maxValues[c->count] = namFloat(maxValue);
        c->models[c->count++] = sub;
    }
    c->active = c->count - 1;
    return c;
}

NamNet* buildAny(Allocator* allocator, JsonNode* model, NamModelError* error, uint32_t depth, uint32_t outputs) {
    *error = kNamOk;
    if (depth > 4) {
        *error = kNamUnsupported;
        return nullptr;
    }
    Allocator* a = allocatorOrDefault(allocator);
    void* mem = a->alloc(a->user, sizeof(NamNet), 16);
    if (!mem) {
        *error = kNamOutOfMemory;
        return nullptr;
    }
    NamNet* net = new (mem) NamNet{};
    net->arena.init(a, 64 * 1024);
    Builder b{net, kNamOk};
    NamArchitecture arch{};
    NamModelError parsed = parseNamArchitecture(model, &arch, &net->arena);
    if (parsed != kNamOk) {
        *error = parsed;
        freeNamNet(net);
        return nullptr;
    }
    net->expectedSampleRate = arch.sampleRate;
    // One channel out, or as many as the network this one conditions takes.
    if (arch.outputs != outputs) {
        *error = kNamUnreadable;
        freeNamNet(net);
        return nullptr;
    }
    JsonNode* weights = model->member("weights");
    WeightReader r{weights && weights->type == kJsonArray ? weights->firstChild : nullptr,
                   weights && weights->type == kJsonArray ? int64_t(weights->count) : 0, true};
    const int64_t given = r.left;
    // Every weight used exactly once; checked before anything is sized by the config.
    if (arch.kind != kNamSlimmableContainer && given != arch.weightCount) {
        *error = kNamUnreadable;
        freeNamNet(net);
        return nullptr;
    }
    bool built = false;
    net->kind = arch.kind;
    switch (arch.kind) {
        case kNamWaveNet:
            net->wavenet = buildWaveNet(&b, arch.wavenet, &r);
            net->slimmable = arch.wavenet.slimmable;
            built = net->wavenet != nullptr;
            if (built) {
                net->wavenet->outputs = arch.outputs;
                net->wavenet->conditionChannels = arch.wavenet.conditionChannels;
            }
            if (built && arch.wavenet.conditionModel) {
                NamModelError e = kNamOk;
                net->wavenet->conditioner = buildAny(allocator, arch.wavenet.conditionModel, &e, depth + 1,
                                                     arch.wavenet.conditionChannels);
                if (!net->wavenet->conditioner) b.error = e;
                built = net->wavenet->conditioner != nullptr;
            }
            break;
        case kNamLstm:
            net->lstm = buildLstm(&b, arch.lstm, &r);
            built = net->lstm != nullptr;
            break;
        case kNamLinear:
            net->linear = buildLinear(&b, arch.linear, &r);
            built = net->linear != nullptr;
            break;
        case kNamSlimmableContainer:
            net->slimmable = true;
            built = buildContainer(&b, model, depth) != nullptr;
            break;
        default: break;
    }
    if (built && arch.kind != kNamSlimmableContainer && r.left != 0) built = false;
    if (!built) {
        *error = b.error != kNamOk ? b.error : kNamUnreadable;
        freeNamNet(net);
        return nullptr;
    }
    net->prewarmFrames = arch.prewarm;
    // The conditioning network settles first.
    if (arch.kind == kNamWaveNet && net->wavenet->conditioner)
        net->prewarmFrames += net->wavenet->conditioner->prewarmFrames;
    return net;
}

bool runNet(NamNet* net, const float* input, float* output, uint32_t frames) {
    if (!net || frames > net->maxFrames) return false;
    if (frames == 0) return true;
    switch (net->kind) {
        case kNamWaveNet: runWaveNet(net->wavenet, input, output, frames); break;
        case kNamLstm: runLstm(net->lstm, input, output, frames); break;
        case kNamLinear: runLinear(net->linear, input, output, frames); break;
        case kNamSlimmableContainer: {
            NamContainer* c = net->container;
            return runNet(c->models[c->active], input, output, frames);
        }
        default: return false;
    }
    return true;
}

}  // namespace

NamNet* buildNamNet(Allocator* allocator, JsonNode* model, NamModelError* error) {
    NamModelError e = kNamOk;
    NamNet* net = buildAny(allocator, model, &e, 0, 1);
    if (error) *error = e;
    return net;
}

void freeNamNet(NamNet* net) {
    if (!net) return;
    if (net->kind == kNamSlimmableContainer && net->container)
        for (uint32_t i = 0; i < net->container->count; ++i) freeNamNet(net->container->models[i]);
    if (net->kind == kNamWaveNet && net->wavenet) freeNamNet(net->wavenet->conditioner);
    Allocator* a = net->arena.allocator;
    net->arena.freeAll();
    a->free(a->user, net, sizeof(NamNet));
}

void namNetSetSize(NamNet* net, double size) {
    if (!net || net->kind != kNamSlimmableContainer) return;
    NamContainer* c = net->container;
    uint32_t pick = c->count - 1;
    for (uint32_t i = 0; i < c->count; ++i) {
        if (size <= c->maxValues[i]) {
            pick = i;
            break;
        }
    }
    c->active = pick;
}

bool namNetReset(NamNet* net, uint32_t maxFrames) {
    if (!net || maxFrames == 0) return false;
    if (net->kind == kNamSlimmableContainer) {
        for (uint32_t i = 0; i < net->container->count; ++i)
            if (!namNetReset(net->container->models[i], maxFrames)) return false;
        net->maxFrames = maxFrames;
        return true;
    }
    if (net->maxFrames != maxFrames) {
        Builder b{net, kNamOk};
        bool ok = true;
        if (net->kind == kNamWaveNet) ok = sizeWaveNet(&b, net->wavenet, maxFrames);
        if (net->kind == kNamLinear)
            ok = sizeHistory(&b, &net->linear->history, 1, net->linear->taps - 1, maxFrames);
        if (!ok) return false;
        net->maxFrames = maxFrames;
    }
    if (net->kind == kNamWaveNet) {
        if (net->wavenet->conditioner && !namNetReset(net->wavenet->conditioner, maxFrames)) return false;
        clearWaveNet(net->wavenet);
    }
    if (net->kind == kNamLstm) clearLstm(net->lstm);
    if (net->kind == kNamLinear) clearHistory(&net->linear->history);
    // Play the start-up transient out on silence.
    float zeros[256] = {};
    float sink[4096];  // a conditioning network writes several channels a frame
    const uint32_t outputs = net->kind == kNamWaveNet ? net->wavenet->outputs : 1;
    const uint32_t chunk = std::max<uint32_t>(1, 4096 / outputs) < 256 ? std::max<uint32_t>(1, 4096 / outputs) : 256;
    for (uint32_t done = 0; done < net->prewarmFrames;) {
        const uint32_t n = std::min<uint32_t>({chunk, maxFrames, net->prewarmFrames - done});
        runNet(net, zeros, sink, n);
        done += n;
    }
    return true;
}

namespace {
std::atomic<bool> gCheckHeap{false};

struct HeapCheck {
    bool on;
    HeapCheck() : on(gCheckHeap.load(std::memory_order_relaxed)) {
        if (on) Eigen::internal::set_is_malloc_allowed(false);
    }
    ~HeapCheck() {
        if (on) Eigen::internal::set_is_malloc_allowed(true);
    }
};
}  // namespace

void namNetCheckHeap(bool on) { gCheckHeap = on; }

bool namNetProcess(NamNet* net, const float* input, float* output, uint32_t frames) {
    HeapCheck check;
    return runNet(net, input, output, frames);
}

}  // namespace kv

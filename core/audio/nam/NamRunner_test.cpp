// The runner's networks against a plain double-precision loop of the same
// network, written here from the file's config and weights; the rate
// conversion around them; and the audio path's promises (no allocation,
// block limits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/audio/nam/NamModel.h"
#include "core/audio/nam/NamNetwork.h"
#include "core/audio/nam/NamRunner.h"
#include "core/io/json/Json.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
const fs::path kNamFolder = fs::path(ZARN_TESTDATA_DIR) / "nam";

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A plucked string: decaying harmonics, a new note every quarter second.
std::vector<float> guitarLike(double rate, double seconds) {
    std::vector<float> x(size_t(rate * seconds));
    const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        const int note = int(t / 0.25);
        const double local = t - note * 0.25;
        const double f = notes[note % 6];
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * f * h * local) / h * std::exp(-local * (3 + h));
        x[i] = float(0.6 * v);
    }
    return x;
}

using Mat = std::vector<std::vector<double>>;  // [row][col]

struct Weights {
    const JsonNode* next;
    double take() {
        const double v = next->number;
        next = next->next;
        return v;
    }
    // Trainer order: output, input, tap.
    std::vector<Mat> taps(size_t rows, size_t cols, size_t k) {
        std::vector<Mat> m(k, Mat(rows, std::vector<double>(cols)));
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < cols; ++j)
                for (size_t t = 0; t < k; ++t) m[t][i][j] = take();
        return m;
    }
    std::vector<double> vec(size_t n) {
        std::vector<double> v(n);
        for (auto& x : v) x = take();
        return v;
    }
};

// out += m v
void mulAdd(const Mat& m, const std::vector<double>& v, std::vector<double>& out) {
    for (size_t i = 0; i < m.size(); ++i)
        for (size_t j = 0; j < v.size(); ++j) out[i] += m[i][j] * v[j];
}

std::vector<double> mul(const Mat& m, const std::vector<double>& v) {
    std::vector<double> out(m.size(), 0.0);
    mulAdd(m, v, out);
    return out;
}

double activate(const JsonNode* act, double x) {
    const char* name = act->type == kJsonString ? act->string : const_cast<JsonNode*>(act)->stringOr("type", "");
    if (!strcmp(name, "Tanh")) return std::tanh(x);
    if (!strcmp(name, "ReLU")) return x > 0 ? x : 0;
    if (!strcmp(name, "LeakyReLU")) return x > 0 ? x : x * const_cast<JsonNode*>(act)->numberOr("negative_slope", 0.01);
    ADD_FAILURE() << "activation " << name;
    return x;
}

// Sample by sample over the whole signal, keeping every layer's input for
// all time; every output channel at every time. A conditioning model, when
// there is one, runs first on the same input and its outputs feed the layers.
std::vector<std::vector<double>> referenceWaveNetAll(JsonNode* model, const std::vector<double>& input) {
    JsonNode* config = model->member("config");
    std::vector<std::vector<double>> conditions;
    JsonNode* conditioner = config->member("condition_dsp");
    const bool conditioned = conditioner && conditioner->type == kJsonObject;
    if (conditioned) conditions = referenceWaveNetAll(conditioner, input);
    Weights w{model->member("weights")->firstChild};
    struct Layer {
        size_t k, d;
        const JsonNode* act;
        std::vector<Mat> conv;
        std::vector<double> convBias;
        Mat mixin, w1;
        std::vector<double> b1;
        std::vector<std::vector<double>> past;
    };
    struct Array {
        size_t in, channels, headOut, headK;
        Mat rechannel;
        std::vector<Layer> layers;
        std::vector<Mat> head;
        std::vector<double> headBias;
        std::vector<std::vector<double>> headPast;
    };
    std::vector<Array> arrays;
    for (JsonNode* a = config->member("layers")->firstChild; a; a = a->next) {
        Array A;
        A.in = size_t(a->numberOr("input_size", 0));
        A.channels = size_t(a->numberOr("channels", 0));
        JsonNode* head = a->member("head");
        const bool headObject = head && head->type == kJsonObject;
        A.headOut = size_t(headObject ? head->numberOr("out_channels", 0) : a->numberOr("head_size", 0));
        A.headK = size_t(headObject ? head->numberOr("kernel_size", 1) : 1);
        const bool headBias = headObject ? head->booleanOr("bias", false) : a->booleanOr("head_bias", false);
        A.rechannel = w.taps(A.channels, A.in, 1)[0];
        JsonNode* dil = a->member("dilations");
        JsonNode* ks = a->member("kernel_sizes");
        JsonNode* acts = a->member("activation");
        const JsonNode* kNode = ks ? ks->firstChild : nullptr;
        const JsonNode* actNode = acts->type == kJsonArray ? acts->firstChild : acts;
        for (JsonNode* d = dil->firstChild; d; d = d->next) {
            Layer L;
            L.d = size_t(d->number);
            L.k = kNode ? size_t(kNode->number) : size_t(a->numberOr("kernel_size", 0));
            if (kNode) kNode = kNode->next;
            L.act = actNode;
            if (acts->type == kJsonArray) actNode = actNode->next;
            L.conv = w.taps(A.channels, A.channels, L.k);
            L.convBias = w.vec(A.channels);
            L.mixin = w.taps(A.channels, size_t(a->numberOr("condition_size", 1)), 1)[0];
            L.w1 = w.taps(A.channels, A.channels, 1)[0];
            L.b1 = w.vec(A.channels);
            A.layers.push_back(L);
        }
        A.head = w.taps(A.headOut, A.channels, A.headK);
        A.headBias = headBias ? w.vec(A.headOut) : std::vector<double>(A.headOut, 0.0);
        arrays.push_back(A);
    }
    const double headScale = w.take();
    EXPECT_EQ(w.next, nullptr) << "every weight used";

    std::vector<std::vector<double>> out;
    for (size_t t = 0; t < input.size(); ++t) {
        std::vector<double> in = {input[t]};
        const std::vector<double> cond = conditioned ? conditions[t] : in;
        std::vector<double> prevHead;
        for (Array& A : arrays) {
            std::vector<double> x = mul(A.rechannel, in);
            std::vector<double> sum = prevHead.empty() ? std::vector<double>(A.channels, 0.0) : prevHead;
            for (Layer& L : A.layers) {
                L.past.push_back(x);
                std::vector<double> z = L.convBias;
                for (size_t k = 0; k < L.k; ++k) {
                    const size_t back = (L.k - 1 - k) * L.d;
                    if (back <= t) mulAdd(L.conv[k], L.past[t - back], z);
                }
                mulAdd(L.mixin, cond, z);
                for (auto& v : z) v = activate(L.act, v);
                for (size_t i = 0; i < z.size(); ++i) sum[i] += z[i];
                for (size_t i = 0; i < x.size(); ++i) x[i] += L.b1[i];
                mulAdd(L.w1, z, x);
            }
            A.headPast.push_back(sum);
            std::vector<double> h = A.headBias;
            for (size_t k = 0; k < A.headK; ++k) {
                const size_t back = A.headK - 1 - k;
                if (back <= t) mulAdd(A.head[k], A.headPast[t - back], h);
            }
            in = x;
            prevHead = h;
        }
        for (double& v : prevHead) v *= headScale;
        out.push_back(prevHead);
    }
    return out;
}

std::vector<double> referenceWaveNet(JsonNode* model, const std::vector<float>& input, size_t lead) {
    std::vector<double> padded(lead, 0.0);
    padded.insert(padded.end(), input.begin(), input.end());
    const auto all = referenceWaveNetAll(model, padded);
    std::vector<double> out;
    for (size_t t = lead; t < all.size(); ++t) out.push_back(all[t][0]);
    return out;
}

double sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

std::vector<double> referenceLstm(JsonNode* model, const std::vector<float>& input, size_t lead) {
    JsonNode* config = model->member("config");
    const size_t H = size_t(config->numberOr("hidden_size", 0));
    const size_t layers = size_t(config->numberOr("num_layers", 0));
    Weights w{model->member("weights")->firstChild};
    std::vector<Mat> W;
    std::vector<std::vector<double>> b, h, c;
    for (size_t l = 0; l < layers; ++l) {
        const size_t in = l == 0 ? 1 : H;
        W.push_back(w.taps(4 * H, in + H, 1)[0]);
        b.push_back(w.vec(4 * H));
        h.push_back(w.vec(H));
        c.push_back(w.vec(H));
    }
    const std::vector<double> headW = w.vec(H);
    const double headB = w.take();
    EXPECT_EQ(w.next, nullptr);
    std::vector<double> out;
    for (size_t t = 0; t < lead + input.size(); ++t) {
        std::vector<double> x = {t < lead ? 0.0 : input[t - lead]};
        for (size_t l = 0; l < layers; ++l) {
            std::vector<double> xh = x;
            xh.insert(xh.end(), h[l].begin(), h[l].end());
            std::vector<double> g = mul(W[l], xh);
            for (size_t i = 0; i < 4 * H; ++i) g[i] += b[l][i];
            // Gate rows: input, forget, cell, output.
            for (size_t i = 0; i < H; ++i) {
                c[l][i] = sigmoid(g[H + i]) * c[l][i] + sigmoid(g[i]) * std::tanh(g[2 * H + i]);
                h[l][i] = sigmoid(g[3 * H + i]) * std::tanh(c[l][i]);
            }
            x = h[l];
        }
        double y = headB;
        for (size_t i = 0; i < H; ++i) y += headW[i] * x[i];
        if (t >= lead) out.push_back(y);
    }
    return out;
}

// The submodel a container runs at a size: the first whose max_value reaches it.
JsonNode* pickSubmodel(JsonNode* root, double size) {
    JsonNode* subs = root->member("config")->member("submodels");
    JsonNode* last = nullptr;
    for (JsonNode* s = subs->firstChild; s; s = s->next) {
        last = s->member("model");
        if (size <= s->numberOr("max_value", 0)) return last;
    }
    return last;
}

std::vector<double> reference(JsonNode* model, const std::vector<float>& input, size_t lead) {
    const std::string arch = model->stringOr("architecture", "");
    if (arch == "LSTM") return referenceLstm(model, input, lead);
    return referenceWaveNet(model, input, lead);
}

// Silence played first: at least each network's reach into the past.
struct RunCase {
    const char* file;
    bool light;
};

TEST(NamRunner, MatchesAPlainDoubleLoopOfTheSameNetwork) {
    const RunCase cases[] = {{"wavenet_a1_standard.nam", false}, {"wavenet.nam", false}, {"lstm.nam", false},
                             {"A2.nam", false},  {"A2.nam", true},  {"slimmable_container.nam", true},
                             {"slimmable_container.nam", false}, {"slimmable_wavenet.nam", false},
                             {"wavenet_condition_dsp.nam", false}};
    for (const RunCase& c : cases) {
        const std::string text = fileText(kNamFolder / c.file);
        Arena arena;
        arena.init(nullptr, 1 << 20);
        JsonNode* root = jsonParse(text.data(), text.size(), &arena);
        ASSERT_NE(root, nullptr);
        JsonNode* model = std::string(root->stringOr("architecture", "")) == "SlimmableContainer"
                              ? pickSubmodel(root, c.light ? 0.0 : 1.0)
                              : root;
        for (double rate : {48000.0, 44100.0}) {
            const std::vector<float> input = guitarLike(rate, 0.12);
            const std::vector<double> want = reference(model, input, std::string(c.file) == "A2.nam" ? 8192 : 4200);
            // The network alone, fed at the signal's rate in blocks of changing size.
            NamModelError e;
            NamModel* m = readNamModel(nullptr, text.data(), text.size(), nullptr, &e);
            ASSERT_NE(m, nullptr) << c.file;
            NamRunner* r = namCreateRunner(m, m->sampleRate, 512, c.light, nullptr);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->resampler, nullptr);
            std::vector<float> got = input;
            const uint32_t sizes[] = {512, 1, 7, 300, 64, 511, 2};
            for (size_t at = 0, i = 0; at < got.size(); ++i) {
                const uint32_t n = uint32_t(std::min<size_t>(sizes[i % 7], got.size() - at));
                namRunnerProcess(r, got.data() + at, n);
                at += n;
            }
            double worst = 0, peak = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                worst = std::max(worst, std::fabs(double(got[i]) - want[i]));
                peak = std::max(peak, std::fabs(want[i]));
            }
            EXPECT_LT(worst, 1e-4) << c.file << " light " << c.light << " at " << rate;
            EXPECT_GT(peak, 1e-3) << c.file << " gives sound";
            namFreeRunner(r);
            freeNamModel(m);
        }
        arena.freeAll();
    }
}

// A one-tap linear model passes its input: through the rate conversion the
// output is the input delayed by the reported latency.
TEST(NamRunner, RateConversionDelaysByItsLatency) {
    const std::string text =
        "{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 1, \"bias\": false}, "
        "\"weights\": [1.0], \"sample_rate\": 48000}";
    NamModelError e;
    NamModel* m = readNamModel(nullptr, text.data(), text.size(), nullptr, &e);
    ASSERT_NE(m, nullptr);
    for (double engine : {44100.0, 96000.0, 22050.0}) {
        uint32_t latency = 99;
        NamRunner* r = namCreateRunner(m, engine, 256, false, &latency);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->resampler, nullptr);
        EXPECT_GT(latency, 0u);
        const double f = 1000.0;
        std::vector<float> x(size_t(engine * 0.2));
        for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.5 * std::sin(2 * M_PI * f * double(i) / engine));
        std::vector<float> y = x;
        for (size_t at = 0; at < y.size(); at += 256) namRunnerProcess(r, y.data() + at, uint32_t(std::min<size_t>(256, y.size() - at)));
        // Compare after the start-up, against the input moved by the latency.
        double worst = 0;
        for (size_t i = size_t(engine * 0.05); i < y.size(); ++i) {
            const double t = double(i) - double(latency);
            const double expected = 0.5 * std::sin(2 * M_PI * f * t / engine);
            worst = std::max(worst, std::fabs(y[i] - expected));
        }
        EXPECT_LT(worst, 0.02) << engine;
        namFreeRunner(r);
    }
    // Within half a hertz no conversion is made and there is no latency.
    uint32_t latency = 5;
    NamRunner* r = namCreateRunner(m, 48000.3, 512, false, &latency);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->resampler, nullptr);
    EXPECT_EQ(latency, 0u);
    namFreeRunner(r);
    // The network of a 44.1 kHz engine takes ceil(48000 x 512 / 44100) + 16 frames.
    r = namCreateRunner(m, 44100.0, 512, false, &latency);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->network->maxFrames, 574u);
    namFreeRunner(r);
    EXPECT_EQ(namCreateRunner(m, 48000, 0, false, &latency), nullptr);
    EXPECT_EQ(namCreateRunner(m, 0, 512, false, &latency), nullptr);
    EXPECT_EQ(namCreateRunner(nullptr, 48000, 512, false, &latency), nullptr);
    freeNamModel(m);
    // A broken file's rate far from any engine's: no runner (the device plays its fallback).
    const std::string absurd =
        "{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 1}, "
        "\"weights\": [1.0], \"sample_rate\": 8.5e50}";
    m = readNamModel(nullptr, absurd.data(), absurd.size(), nullptr, &e);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(namCreateRunner(m, 48000, 512, false, &latency), nullptr);
    EXPECT_EQ(latency, 0u);
    freeNamModel(m);
}

TEST(NamRunner, ProcessesAtMostItsBlockAndNeverAllocates) {
    GuardAllocator guard;
    for (const char* file : {"wavenet_a1_standard.nam", "lstm.nam", "A2.nam"}) {
        const std::string text = fileText(kNamFolder / file);
        NamModelError e;
        NamModel* m = readNamModel(guard.get(), text.data(), text.size(), nullptr, &e);
        ASSERT_NE(m, nullptr);
        for (double rate : {48000.0, 44100.0}) {
            NamRunner* r = namCreateRunner(m, rate, 512, false, nullptr, guard.get());
            ASSERT_NE(r, nullptr);
            std::vector<float> x = guitarLike(rate, 0.1);
            x.resize(1000 * 4);
            std::vector<float> before = x;
            namNetCheckHeap(true);
            const uint64_t faults = namNetHeapFaults();
            guard.arm();
            namRunnerProcess(r, x.data(), 1000);
            for (size_t at = 1000; at < x.size(); at += 500) namRunnerProcess(r, x.data() + at, 500);
            EXPECT_EQ(guard.disarm(), 0u) << file;
            namNetCheckHeap(false);
            EXPECT_EQ(namNetHeapFaults(), faults) << file << ": Eigen asked for heap memory";
            for (size_t i = 512; i < 1000; ++i) ASSERT_EQ(x[i], before[i]) << "frame " << i << " left as it was";
            for (float v : x) ASSERT_TRUE(std::isfinite(v));
            namFreeRunner(r);
        }
        freeNamModel(m);
    }
}

}  // namespace
}  // namespace kv

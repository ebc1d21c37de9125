#include "core/audio/nam/NamRunner.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/audio/nam/NamNetwork.h"
#include "core/audio/nam/NamResampler.h"
#include "core/io/json/Json.h"

namespace kv {

NamRunner* namCreateRunner(const NamModel* model, double sampleRate, uint32_t blockSize, bool light,
                           uint32_t* latency, Allocator* allocator) {
    if (latency) *latency = 0;
    if (!model || !(sampleRate > 0) || blockSize == 0) return nullptr;
    // A model rate far from the engine's (a broken file) cannot be converted
    // with bounded buffers.
    const double ratio = model->sampleRate / sampleRate;
    if (!(ratio >= 1.0 / 16 && ratio <= 16)) return nullptr;
    Allocator* a = allocatorOrDefault(allocator);
    void* mem = a->alloc(a->user, sizeof(NamRunner), 16);
    if (!mem) return nullptr;
    NamRunner* r = new (mem) NamRunner{};
    r->allocator = a;
    r->blockSize = blockSize;

    // Each runner builds its own network from the kept text.
    Arena arena;
    arena.init(a, 256 * 1024);
    JsonNode* root = jsonParse(model->text, model->length, &arena);
    NamModelError error = kNamOk;
    r->network = root ? buildNamNet(a, root, &error) : nullptr;
    arena.freeAll();
    r->scratch = static_cast<float*>(a->alloc(a->user, sizeof(float) * blockSize, 16));
    if (!r->network || !r->scratch) {
        namFreeRunner(r);
        return nullptr;
    }
    const double difference = std::fabs(sampleRate - model->sampleRate);
    const uint32_t largest =
        difference <= 0.5 ? blockSize : uint32_t(std::ceil(model->sampleRate * blockSize / sampleRate)) + 16;
    if (model->slimmable) namNetSetSize(r->network, light ? 0.0 : 1.0);
    if (!namNetReset(r->network, largest)) {
        namFreeRunner(r);
        return nullptr;
    }
    if (difference > 0.5) {
        void* rm = a->alloc(a->user, sizeof(NamResampler), 16);
        r->resampler = rm ? new (rm) NamResampler{} : nullptr;
        if (!r->resampler || !r->resampler->init(a, sampleRate, model->sampleRate, blockSize)) {
            namFreeRunner(r);
            return nullptr;
        }
        if (latency) *latency = r->resampler->latency;
    }
    return r;
}

void namRunnerProcess(NamRunner* r, float* samples, uint32_t frames) {
    if (!r || !samples || frames == 0) return;
    const uint32_t n = frames < r->blockSize ? frames : r->blockSize;
    if (r->resampler) {
        r->resampler->process(r->network, samples, n);
        return;
    }
    std::memcpy(r->scratch, samples, sizeof(float) * n);
    if (!namNetProcess(r->network, r->scratch, samples, n)) std::memset(samples, 0, sizeof(float) * n);
}

void namFreeRunner(NamRunner* r) {
    if (!r) return;
    Allocator* a = r->allocator;
    if (r->resampler) {
        r->resampler->free();
        a->free(a->user, r->resampler, sizeof(NamResampler));
    }
    freeNamNet(r->network);
    if (r->scratch) a->free(a->user, r->scratch, sizeof(float) * r->blockSize);
    a->free(a->user, r, sizeof(NamRunner));
}

}  // namespace kv

// One built-in effect driven by arbitrary bytes the way the engine drives it:
// a valid device row at a common rate, then blocks of sound, parameter moves
// (within the kind table's ranges, as edits and automation clamp them, or not
// finite at all), key notes, transport starts, stops and jumps, and resets. Finite input must give finite output,
// processing must never allocate, and destroy must give back every byte.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/audio/effects/Processor.h"
#include "core/audio/engine/EngineTransport.h"
#include "core/base/Allocator.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"

namespace {

void require(bool ok, const char* what, uint32_t kind) {
    if (ok) return;
    std::fprintf(stderr, "effect_chain: %s (kind %u)\n", what, kind);
    std::abort();
}

struct Bytes {
    const uint8_t* data;
    size_t size, at;
    bool empty() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

constexpr double kRates[] = {44100, 48000, 96000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size, 0};
    uint32_t kinds[32], kindCount = 0;
    for (uint32_t k = 1; k <= kv::kDeviceKindCount; ++k)
        if (kv::hasBuiltInProcessor(k)) kinds[kindCount++] = k;
    if (kindCount == 0) return 0;
    const uint32_t kind = kinds[in.next() % kindCount];
    const double rate = kRates[in.next() % 3];
    const kv::DeviceKindInfo* info = kv::deviceKindInfo(kind);
    kv::PatchNode row;
    kv::initPatchNode(&row, kind);
    for (uint32_t i = 0; i < info->paramCount; ++i) {
        const kv::DeviceParam& p = info->params[i];
        float v = p.min + (p.max - p.min) * float(in.next()) / 255.0f;
        if (p.choiceCount) v = std::floor(v + 0.5f);
        row.params[i] = v;
    }

    const uint64_t bytesBefore = kv::defaultAllocatorStats().bytesInUse;
    kv::Processor* p = kv::createProcessor(nullptr, rate, row);
    require(p != nullptr, "no processor for a valid row", kind);
    kv::EngineTransport transport{0, 120, 0, 0};
    static float left[128], right[128];
    float* buffers[2] = {left, right};
    const uint64_t allocationsBefore = kv::defaultAllocatorStats().totalAllocations;
    while (!in.empty()) {
        const uint8_t op = in.next();
        switch (op % 8) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const uint32_t frames = in.next() % 129;
                const uint32_t channels = in.next() % 3;
                const uint8_t shape = in.next();
                for (uint32_t i = 0; i < frames; ++i) {
                    left[i] = float(int8_t(in.next())) / 32.0f;  // up to 4 times full scale
                    right[i] = (shape & 1) ? left[i] : float(int8_t(shape + i * 37)) / 64.0f;
                }
                p->process(p->self, buffers, channels, frames);
                for (uint32_t i = 0; i < frames; ++i) {
                    require(std::isfinite(left[i]), "a non-finite sample", kind);
                    require(std::isfinite(right[i]), "a non-finite sample", kind);
                }
                break;
            }
            case 4: {
                const uint32_t index = in.next() % (info->paramCount + 2);
                const uint8_t mode = in.next();
                const float share = float(in.next() | (in.next() << 8)) / 65535.0f;
                float value = mode == 0 ? NAN : mode == 1 ? INFINITY : mode == 2 ? -INFINITY : share * 1e6f;
                if (mode > 2 && index < info->paramCount) {
                    const kv::DeviceParam& prm = info->params[index];
                    value = prm.min + (prm.max - prm.min) * share;
                }
                p->setParam(p->self, index, value);
                break;
            }
            case 5:
                if (p->keyNote) p->keyNote(p->self, uint32_t(row.params[0]) + (in.next() & 1), in.next() & 7, in.next() / 100.0f);
                break;
            case 6:
                transport.playing = in.next() & 1;
                transport.tempo = in.next() * 2.0;
                transport.positionBeats = double(int8_t(in.next())) * 3.7;
                transport.generation++;
                p->transport = (op & 8) ? nullptr : &transport;
                break;
            default:
                p->reset(p->self);
                break;
        }
        if (p->reduction) require(std::isfinite(p->reduction(p->self)), "a non-finite reduction", kind);
    }
    require(kv::defaultAllocatorStats().totalAllocations == allocationsBefore, "processing allocated", kind);
    p->destroy(p->self);
    require(kv::defaultAllocatorStats().bytesInUse == bytesBefore, "destroy kept bytes", kind);
    return 0;
}

// Reads the input as a capture file; a model that reads is run for a few
// blocks, with and without rate conversion.
#include <cstdint>
#include <cstring>

#include "core/audio/nam/NamModel.h"
#include "core/audio/nam/NamRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::NamModelInfo info;
    kv::NamModelError error;
    kv::NamModel* model = kv::readNamModel(nullptr, data, size, &info, &error);
    if ((model != nullptr) != (error == kv::kNamOk)) __builtin_trap();
    if (!model) return 0;
    const double rate = size % 2 ? 44100.0 : model->sampleRate;
    kv::NamRunner* runner = kv::namCreateRunner(model, rate, 64, size % 3 == 0, nullptr);
    if (runner) {
        float block[100];
        for (int b = 0; b < 3; ++b) {
            for (int i = 0; i < 100; ++i) block[i] = float((i * 37 + b * 11) % 19) / 19.0f - 0.5f;
            kv::namRunnerProcess(runner, block, 100);
            // Frames past the block size stay as they were.
            if (block[99] != float((99 * 37 + b * 11) % 19) / 19.0f - 0.5f) __builtin_trap();
        }
        kv::namFreeRunner(runner);
    }
    kv::freeNamModel(model);
    return 0;
}

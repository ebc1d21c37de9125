// Decodes the input as a FLAC or WAV recording. Whatever it answers, the
// record must be consistent: on success the sample count is frames times
// channels and every channel can be copied out; on failure nothing is held.
#include <cstdint>
#include <cstdlib>

#include "core/io/decode/DecodeAudio.h"

namespace {

// A few hundred bytes of FLAC may stand for gigabytes of silence; the fuzzer
// keeps to 64 M samples so that its memory limit tells real faults apart.
constexpr uint64_t kFuzzSamplesMax = uint64_t(1) << 26;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::DecodedAudio audio;
    audio.init(nullptr);
    bool ok = kv::decodeAudioWithin(data, size, &audio, kFuzzSamplesMax);
    if (ok) {
        if (audio.samples.count != uint64_t(audio.frames) * audio.channels) std::abort();
        if (audio.channels < 1 || audio.channels > 64 || audio.sampleRate == 0) std::abort();
        float* one = static_cast<float*>(std::malloc((audio.frames + 1) * sizeof(float)));
        audio.channel(audio.channels - 1, one);
        audio.channel(audio.channels, one);
        std::free(one);
    } else if (audio.samples.count || audio.frames || audio.channels) {
        std::abort();
    }
    audio.free();
    return 0;
}

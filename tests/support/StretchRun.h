#pragma once

// Test and benchmark support: plays a whole stereo buffer through a time
// stretcher as a clip player would (output seek, then fixed output blocks
// with the input the rate asks for), and writes or reads the WAV files that
// the rubberband command line works on.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/audio/stretch/TimeStretcher.h"
#include "core/io/decode/DecodeAudio.h"
#include "core/io/wav/WavWriter.h"
#include "tests/support/TempFolder.h"

namespace kv {

struct StereoBuffer {
    std::vector<float> left, right;
};

// Output of outFrames samples for input stretched by `ratio` (output length /
// input length); input past its end reads as silence.
inline StereoBuffer stretchWhole(TimeStretcher* s, const StereoBuffer& in, double ratio, double semitones,
                                 uint32_t outFrames, int32_t block = 512) {
    s->setPitchSemitones(semitones);
    const double rate = 1.0 / ratio;
    const int32_t lead = s->outputSeekLength(rate);
    const size_t needed = size_t(lead + std::ceil(outFrames * rate) + 2 * block + 16);
    std::vector<float> l(std::max(needed, in.left.size()), 0.0f), r(l.size(), 0.0f);
    std::copy(in.left.begin(), in.left.end(), l.begin());
    std::copy(in.right.begin(), in.right.end(), r.begin());
    const float* seekIn[2] = {l.data(), r.data()};
    s->outputSeek(seekIn, lead);
    StereoBuffer out{std::vector<float>(outFrames), std::vector<float>(outFrames)};
    // The input stays `lead` samples ahead of the output's position in it.
    int64_t given = lead;
    for (uint32_t done = 0; done < outFrames; done += uint32_t(block)) {
        const int32_t n = int32_t(std::min<uint32_t>(uint32_t(block), outFrames - done));
        const int64_t until = lead + int64_t(std::floor((done + n) * rate));
        const float* ins[2] = {l.data() + given, r.data() + given};
        float* outs[2] = {out.left.data() + done, out.right.data() + done};
        s->process(ins, int32_t(until - given), outs, n);
        given = until;
    }
    return out;
}

inline bool writeStereoWav(const std::string& path, const StereoBuffer& b, uint32_t rate) {
    WavWriter w{};
    w.init(nullptr, rate, 32);
    std::vector<float> frames(2 * b.left.size());
    for (size_t i = 0; i < b.left.size(); ++i) {
        frames[2 * i] = b.left[i];
        frames[2 * i + 1] = b.right[i];
    }
    bool ok = w.writeFrames(frames.data(), uint32_t(b.left.size()));
    w.finish();
    ok = ok && writeAll(path, std::string(reinterpret_cast<const char*>(w.bytes.data), w.bytes.count));
    w.free();
    return ok;
}

inline bool readStereoWav(const std::string& path, StereoBuffer* out) {
    const std::string bytes = readAll(path);
    DecodedAudio d{};
    d.init(nullptr);
    if (!decodeAudio(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &d) || d.frames == 0) {
        d.free();
        return false;
    }
    out->left.assign(d.frames, 0);
    out->right.assign(d.frames, 0);
    d.channel(0, out->left.data());
    d.channel(d.channels > 1 ? 1 : 0, out->right.data());
    d.free();
    return true;
}

inline bool haveRubberband() { return std::system("rubberband --version > /dev/null 2>&1") == 0; }

// Runs the rubberband command line on in -> out; false when it failed.
inline bool runRubberband(const std::string& in, const std::string& out, double ratio, double semitones) {
    char command[1024];
    std::snprintf(command, sizeof command, "rubberband -q -t %.6f -p %.6f '%s' '%s' > /dev/null 2>&1", ratio,
                  semitones, in.c_str(), out.c_str());
    return std::system(command) == 0;
}

}  // namespace kv

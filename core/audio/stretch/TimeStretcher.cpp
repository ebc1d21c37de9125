#include "core/audio/stretch/TimeStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "core/audio/stretch/StretchMemory.h"

namespace kv {

namespace {

constexpr float kSilence = 1e-15f;
constexpr uint64_t kNoBlock = ~uint64_t(0);
constexpr float kResetProductWeight = 0.1f;
constexpr uint32_t kRandomSeed = 31413;

}  // namespace

void TimeStretcher::configure(int32_t channelCount, uint64_t blockLength, uint64_t hop) {
    channels = channelCount;
    block = blockLength;
    interval = hop;
    stft.configure(allocator, 2, 2, block, interval + 1);
    stft.setWindow(interval);
    stft.reset(kResetProductWeight);
    inputStash.ring = stretchFloats(allocator, stft.analysisChannels * stft.ringLength);
    outputStash.ring = stretchFloats(allocator, stft.synthesisChannels * block);
    outputStash.products = stretchFloats(allocator, block);
    inputStash.inputWrite = stft.in.inputWrite;
    std::memcpy(inputStash.ring, stft.in.ring, stft.analysisChannels * stft.ringLength * sizeof(float));
    outputStash.outputRead = stft.out.outputRead;
    std::memcpy(outputStash.ring, stft.out.ring, stft.synthesisChannels * block * sizeof(float));
    std::memcpy(outputStash.products, stft.out.products, block * sizeof(float));
    bands = int32_t(stft.fftSize / 2);
    const uint64_t all = uint64_t(channels) * uint64_t(bands);
    bandRecords = static_cast<StretchBand*>(stretchBytes(allocator, all * sizeof(StretchBand)));
    peaks = static_cast<SpectralPeak*>(stretchBytes(allocator, uint64_t(bands / 2 + 1) * sizeof(SpectralPeak)));
    energy = stretchFloats(allocator, uint64_t(bands));
    smoothedEnergy = stretchFloats(allocator, uint64_t(bands));
    frequencyMap = static_cast<MapPoint*>(stretchBytes(allocator, uint64_t(bands) * sizeof(MapPoint)));
    predictions = static_cast<BandPrediction*>(stretchBytes(allocator, all * sizeof(BandPrediction)));
    bandTurns = static_cast<StretchComplex*>(stretchBytes(allocator, uint64_t(bands) * sizeof(StretchComplex)));
    buildBandTurns();
    progress = BlockProgress{kNoBlock, 0, 0, false, false, false, 0};
    feed = stretchFloats(allocator, block + interval);
    preRoll = stretchFloats(allocator, uint64_t(channels) * uint64_t(outputLatency()));
}

int32_t TimeStretcher::inputLatency() const { return int32_t(block - stft.analysisOffset); }
int32_t TimeStretcher::outputLatency() const { return int32_t(interval + stft.synthesisOffset); }
int32_t TimeStretcher::seekLength() const { return int32_t(block + interval); }

int32_t TimeStretcher::outputSeekLength(double playbackRate) const {
    return int32_t(float(outputLatency()) * float(playbackRate) + float(inputLatency()));
}

void TimeStretcher::setPitchSemitones(double semitones) {
    if (semitones == lastSemitones) return;
    lastSemitones = semitones;
    frequencyFactor = float(std::exp2(double(float(semitones) / 12.0f)));
}

void TimeStretcher::zeroBandRecords() {
    std::memset(bandRecords, 0, uint64_t(channels) * uint64_t(bands) * sizeof(StretchBand));
}

void TimeStretcher::reset() {
    stft.reset(kResetProductWeight);
    inputStash.inputWrite = stft.in.inputWrite;
    std::memcpy(inputStash.ring, stft.in.ring, stft.analysisChannels * stft.ringLength * sizeof(float));
    outputStash.outputRead = stft.out.outputRead;
    std::memcpy(outputStash.ring, stft.out.ring, stft.synthesisChannels * block * sizeof(float));
    std::memcpy(outputStash.products, stft.out.products, block * sizeof(float));
    previousInputOffset = -1;
    zeroBandRecords();
    didSeek = false;
    progress = BlockProgress{kNoBlock, 0, 0, false, false, false, 0};
    silentSamples = 0;
}

// Only the last block + interval samples before toIndex can still be analysed.
void TimeStretcher::feedInput(int32_t toIndex) {
    const int32_t length = std::min<int32_t>(int32_t(block + interval), toIndex - copied);
    if (length > 0) {
        const int32_t offset = toIndex - length;
        for (int32_t c = 0; c < channels; ++c) stft.writeInput(uint64_t(c), callInputs[c] + offset, uint64_t(length));
        stft.advanceInput(uint64_t(length));
    }
    copied = toIndex;
}

void TimeStretcher::seek(const float* const* inputs, int32_t inputSamples, double playbackRate) {
    const int32_t span = int32_t(block + interval);
    std::memset(feed, 0, uint64_t(span) * sizeof(float));
    const int32_t start = std::max(0, inputSamples - span);
    float e = 0;
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = start; i < inputSamples; ++i) {
            const float x = inputs[c][i];
            feed[i - inputSamples + span] = x;
            e += x * x;
        }
        stft.writeInput(uint64_t(c), feed, uint64_t(span));
    }
    stft.advanceInput(uint64_t(span));
    if (e >= kSilence) {
        silentSamples = 0;
        silenceFresh = true;
    }
    didSeek = true;
    seekTimeFactor = double(interval) * playbackRate > 1 ? float(1 / playbackRate) : float(interval);
}

void TimeStretcher::outputSeek(const float* const* inputs, int32_t inputLength) {
    reset();
    const int32_t latency = outputLatency();
    const int32_t surplus = std::max(0, inputLength - inputLatency());
    const float rate = float(surplus) / float(latency);
    const int32_t seekSamples = inputLength - surplus;
    seek(inputs, seekSamples, rate);
    const float* rest[kChannels] = {inputs[0] + seekSamples, inputs[1] + seekSamples};
    float* preRollOut[kChannels] = {preRoll, preRoll + latency};
    process(rest, surplus, preRollOut, latency);
    // Subtract what was produced before the start point, mirrored about it,
    // so that the first output sample is the first input sample.
    const uint64_t n = std::min<uint64_t>(uint64_t(latency), block);
    for (int32_t c = 0; c < channels; ++c) {
        float* r = preRoll + int64_t(c) * latency;
        for (int32_t k = 0; k < latency; ++k) r[k] = -r[k];
        std::reverse(r, r + latency);
        for (uint64_t k = 0; k < n; ++k) {
            const uint64_t p = (stft.out.outputRead + k) % block;
            stft.out.ring[uint64_t(c) * block + p] += r[k] * stft.out.products[p];
        }
    }
}

void TimeStretcher::startBlock(int32_t outputIndex, int32_t inputSamples, int32_t outputSamples) {
    BlockProgress& b = progress;
    b.step = b.stepCount = b.samplesSinceBlock = 0;
    const int32_t inputOffset =
        int32_t(std::round(float(outputIndex) * float(inputSamples) / float(outputSamples)));
    const int32_t inputInterval = inputOffset - previousInputOffset;
    previousInputOffset = inputOffset;
    feedInput(inputOffset);

    inputStash.inputWrite = stft.in.inputWrite;
    std::memcpy(inputStash.ring, stft.in.ring, stft.analysisChannels * stft.ringLength * sizeof(float));
    outputStash.outputRead = stft.out.outputRead;
    std::memcpy(outputStash.ring, stft.out.ring, stft.synthesisChannels * block * sizeof(float));
    std::memcpy(outputStash.products, stft.out.products, block * sizeof(float));
    // The block is added one interval ahead; the stash plays the interval before it.
    stft.advanceOutput(interval);

    b.newSpectrum = didSeek || inputInterval > 0;
    b.frequenciesMapped = frequencyFactor != 1.0f;
    b.reanalysePrevious = false;
    if (b.newSpectrum) {
        b.reanalysePrevious = didSeek || std::abs(inputInterval - int32_t(interval)) > 1;
        if (b.reanalysePrevious) b.stepCount += 3;
        b.stepCount += 3;
    }
    b.timeFactor = didSeek ? seekTimeFactor : float(interval) / float(std::max(1, inputInterval));
    didSeek = false;
    spectralSteps = uint64_t(b.newSpectrum) * 3 + uint64_t(b.frequenciesMapped) * 4 + 11;
    b.stepCount += spectralSteps + 3;
}

void TimeStretcher::blockStep(uint64_t step) {
    const BlockProgress& b = progress;
    const uint64_t nb = uint64_t(bands);
    uint64_t k = step;
    // Analysis of the previous block, then of the new one, on the input as it
    // stood when the block started.
    for (int pass = 0; pass < 2; ++pass) {
        const bool active = pass == 0 ? b.reanalysePrevious : b.newSpectrum;
        if (!active) continue;
        if (k < 2) {
            std::swap(stft.in, inputStash);
            stft.analyseChannel(k, pass == 0 ? interval : 0);
            std::swap(stft.in, inputStash);
            return;
        }
        if (k == 2) {
            for (int32_t c = 0; c < channels; ++c) {
                const float* s = stft.spectra + uint64_t(c) * nb * 2;
                StretchBand* r = bandRecords + uint64_t(c) * nb;
                for (uint64_t i = 0; i < nb; ++i) {
                    StretchComplex& to = pass == 0 ? r[i].previousInput : r[i].input;
                    to = {s[2 * i], s[2 * i + 1]};
                }
            }
            return;
        }
        k -= 3;
    }
    if (k < spectralSteps) {
        spectralStep(k);
        return;
    }
    k -= spectralSteps;
    if (k == 0) {
        for (int32_t c = 0; c < channels; ++c) {
            float* s = stft.spectra + uint64_t(c) * nb * 2;
            const StretchBand* r = bandRecords + uint64_t(c) * nb;
            for (uint64_t i = 0; i < nb; ++i) {
                s[2 * i] = r[i].output.re;
                s[2 * i + 1] = r[i].output.im;
            }
        }
    } else if (k <= 2) {
        stft.synthesiseChannel(k - 1);
    }
}

void TimeStretcher::process(const float* const* inputs, int32_t inputSamples, float* const* outputs,
                            int32_t outputSamples) {
    callInputs = inputs;
    copied = 0;
    float e = 0;
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < inputSamples; ++i) e += inputs[c][i] * inputs[c][i];
    }
    if (e < kSilence) {
        if (silentSamples >= 2 * block) {
            // Long silence: pass the input through and keep the ring fed.
            if (silenceFresh) {
                silenceFresh = false;
                progress = BlockProgress{kNoBlock, 0, 0, false, false, false, 0};
                zeroBandRecords();
            }
            for (int32_t c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < outputSamples; ++i) {
                    outputs[c][i] = inputSamples > 0 ? inputs[c][i % inputSamples] : 0.0f;
                }
            }
            feedInput(inputSamples);
            return;
        }
        silentSamples += uint64_t(inputSamples);
    } else {
        silentSamples = 0;
        silenceFresh = true;
    }

    for (int32_t i = 0; i < outputSamples; ++i) {
        BlockProgress& b = progress;
        if (b.samplesSinceBlock == kNoBlock || b.samplesSinceBlock >= interval) startBlock(i, inputSamples, outputSamples);
        const float share = float(b.samplesSinceBlock + 1) / float(interval);
        const uint64_t target =
            std::min<uint64_t>(b.stepCount, uint64_t((float(b.stepCount) + 0.999f) * share));
        while (b.step < target) {
            blockStep(b.step);
            ++b.step;
        }
        std::swap(stft.out, outputStash);
        b.samplesSinceBlock += 1;
        for (int32_t c = 0; c < channels; ++c) outputs[c][i] = stft.readOutput(uint64_t(c));
        stft.advanceOutput(1);
        std::swap(stft.out, outputStash);
    }
    feedInput(inputSamples);
    previousInputOffset -= inputSamples;
}

TimeStretcher* createTimeStretcher(double sampleRate, Allocator* a) {
    Allocator* allocator = allocatorOrDefault(a);
    void* memory = stretchBytes(allocator, sizeof(TimeStretcher));
    auto* s = new (memory) TimeStretcher{};
    s->allocator = allocator;
    s->silenceFresh = true;
    s->frequencyFactor = 1;
    s->previousInputOffset = -1;
    s->seekTimeFactor = 1;
    s->random.seed(kRandomSeed);
    s->stft.fft.plan(allocator, 0);
    s->lastSemitones = 0;
    const double rate = double(float(sampleRate));
    s->configure(2, uint64_t(rate * 0.12), uint64_t(rate * 0.03));

    // Run every path once, so that nothing is first touched on the audio thread.
    const int32_t n = std::max(s->outputSeekLength(4.0), s->seekLength());
    float* zeros = stretchFloats(allocator, uint64_t(n) * 4);
    const float* inputs[kv::TimeStretcher::kChannels] = {zeros, zeros + n};
    float* outputs[kv::TimeStretcher::kChannels] = {zeros + 2 * n, zeros + 3 * n};
    s->seek(inputs, s->seekLength(), 1.0);
    s->outputSeek(inputs, n);
    s->process(inputs, n, outputs, n);
    s->reset();
    stretchFree(allocator, zeros, uint64_t(n) * 4);
    return s;
}

void destroyTimeStretcher(TimeStretcher* s) {
    if (!s) return;
    Allocator* a = s->allocator;
    const uint64_t all = uint64_t(s->channels) * uint64_t(s->bands);
    stretchFree(a, s->inputStash.ring, s->stft.analysisChannels * s->stft.ringLength);
    stretchFree(a, s->outputStash.ring, s->stft.synthesisChannels * s->block);
    stretchFree(a, s->outputStash.products, s->block);
    stretchFree(a, s->feed, s->block + s->interval);
    stretchFree(a, s->preRoll, uint64_t(s->channels) * uint64_t(s->outputLatency()));
    stretchFreeBytes(a, s->bandRecords, all * sizeof(StretchBand));
    stretchFreeBytes(a, s->peaks, uint64_t(s->bands / 2 + 1) * sizeof(SpectralPeak));
    stretchFree(a, s->energy, uint64_t(s->bands));
    stretchFree(a, s->smoothedEnergy, uint64_t(s->bands));
    stretchFreeBytes(a, s->frequencyMap, uint64_t(s->bands) * sizeof(MapPoint));
    stretchFreeBytes(a, s->predictions, all * sizeof(BandPrediction));
    stretchFreeBytes(a, s->bandTurns, uint64_t(s->bands) * sizeof(StretchComplex));
    s->stft.free();
    s->~TimeStretcher();
    stretchFreeBytes(a, s, sizeof(TimeStretcher));
}

}  // namespace kv

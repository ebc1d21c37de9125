#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/effects/Processor.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/model/DrumStems.h"

// The mix of one piece of a block: the live input, instruments (channels
// with a device graph split out and run through it), sends into the buses
// and their graphs, the master graph, the master gain ramp, the soft
// clipper, the click and the meters. Audio thread; every buffer was made by
// init, so nothing allocates, locks or waits.

namespace kv {

namespace {

constexpr uint32_t kGraphMaster = 16;
constexpr uint32_t kGraphFirstBus = 17;

void raisePeak(std::atomic<float>& cell, float v) {
    float seen = cell.load(std::memory_order_relaxed);
    while (v > seen && !cell.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
}

// Adds planar left/right, scaled, into interleaved stereo; raises the peaks
// of what was added.
void addScaled(float* to, const float* l, const float* r, float gl, float gr, uint32_t n, float* peakL,
               float* peakR) {
    float pl = *peakL, pr = *peakR;
    for (uint32_t i = 0; i < n; ++i) {
        const float a = gl * l[i], z = gr * r[i];
        to[2 * i] += a;
        to[2 * i + 1] += z;
        pl = std::max(pl, std::fabs(a));
        pr = std::max(pr, std::fabs(z));
    }
    *peakL = pl;
    *peakR = pr;
}

// Unchanged up to 0.7 in magnitude; above, it bends towards 1 and never reaches it.
float masterClip(float x) {
    const float m = std::fabs(x);
    if (m <= 0.7f) return x;
    // Far out the curve rounds to 1.0 in single precision; it must stay below.
    const float y = std::fmin(0.7f + 0.3f * std::tanh((m - 0.7f) / 0.3f), 0.99999994f);
    return x < 0.0f ? -y : y;
}

// Runs a graph over planar left/right buffers; a single output is copied to the right.
void runStereo(DeviceGraph* g, float* left, float* right, uint32_t frames) {
    float* io[2] = {left, right};
    int32_t channels = 2;
    compileDeviceGraphRun(g, io, frames, &channels);
    if (channels == 1) std::memcpy(right, left, frames * sizeof(float));
}

}  // namespace

uint16_t AudioEngine::multiInputChannels() const {
    uint16_t m = 0;
    for (uint32_t c = 0; c < kEngineChannels; ++c)
        if (graphs[c] && graphs[c]->stemCount > 1) m = uint16_t(m | 1u << c);
    return m;
}

void AudioEngine::mixBuses(float* out, uint32_t n) {
    const Performance* p = performance;
    DelayRing* rings = compensation ? compensation->rings : nullptr;
    if (!p || (!p->channelsWithSends && !p->busCount)) {
        if (rings) delayThrough(&rings[kRingMainMix], out, 2 * n);
        return;
    }
    const uint32_t busCount = std::min<uint32_t>(p->busCount, kBusMeters);
    for (uint32_t b = 0; b < busCount; ++b) std::memset(busBuffers[b], 0, 2ull * blockSize * sizeof(float));
    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        if (!(p->channelsWithSends >> c & 1)) continue;
        float* send = channelBuffers[c];
        // A channel that ran its graph was delayed there already.
        if (rings && !(processedChannels >> c & 1)) delayThrough(&rings[kRingChannelDry + c], send, 2 * n);
        for (uint32_t i = 0; i < 2 * n; ++i) out[i] += send[i];
        for (uint32_t k = 0; k < p->sendCount && k < kMaxPlaySends; ++k) {
            const SendPlay& s = p->sends[k];
            if (s.channel != c || s.bus >= busCount) continue;
            float* l = busBuffers[s.bus];
            float* r = l + blockSize;
            for (uint32_t i = 0; i < n; ++i) {
                l[i] += s.gain * send[2 * i];
                r[i] += s.gain * send[2 * i + 1];
            }
        }
    }
    if (rings) delayThrough(&rings[kRingMainMix], out, 2 * n);
    for (uint32_t b = 0; b < busCount; ++b) {
        float* l = busBuffers[b];
        float* r = l + blockSize;
        if (DeviceGraph* g = graphs[kGraphFirstBus + b]) runStereo(g, l, r, n);
        if (rings) {
            delayThrough(&rings[kRingBus + 2 * b], l, n);
            delayThrough(&rings[kRingBus + 2 * b + 1], r, n);
        }
        const BusPlay& bus = p->buses[b];
        const float gl = bus.gain * (bus.pan > 0.0f ? 1.0f - bus.pan : 1.0f);
        const float gr = bus.gain * (bus.pan < 0.0f ? 1.0f + bus.pan : 1.0f);
        float pl = 0.0f, pr = 0.0f;
        addScaled(out, l, r, gl, gr, n, &pl, &pr);
        if (pl > 0.0f) raisePeak(busMeters[b][0], pl);
        if (pr > 0.0f) raisePeak(busMeters[b][1], pr);
    }
}

void AudioEngine::updateEntryMeters() {
    const Performance* p = performance;
    if (!p) return;
    const uint32_t count = std::min<uint32_t>(p->tracks.count, kEntryMeters);
    for (uint32_t i = 0; i < count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        const int32_t s = playingSlot(t.instrumentClass);
        float l = 0.0f, r = 0.0f;
        if (t.kind == kTrackDrums && t.channel < kEngineChannels && (multiInput >> t.channel & 1)) {
            // Mixed here after its graph: the engine's own peaks.
            l = channelPeaks[t.channel][0];
            r = channelPeaks[t.channel][1];
            channelPeaks[t.channel][0] = channelPeaks[t.channel][1] = 0.0f;
        } else if (s >= 0 && instruments[s]->channelLevel && t.channel < kEngineChannels) {
            instruments[s]->channelLevel(instruments[s]->self, t.channel, &l, &r);
        }
        if (t.silenced) continue;
        if (l > 0.0f) raisePeak(entryMeters[i][0], l);
        if (r > 0.0f) raisePeak(entryMeters[i][1], r);
    }
}

void AudioEngine::updateNodeMeters() {
    for (uint32_t slot = 0; slot < kEngineGraphSlots; ++slot) {
        const DeviceGraph* g = graphs[slot];
        if (!g) continue;
        for (uint32_t k = 0; k < g->nodeCount && k < 64; ++k) {
            const GraphNode& node = g->nodes[k];
            if (!node.instance || !node.instance->reduction || node.bypassed) continue;
            const float level = node.instance->reduction(node.instance->self);
            if (level > 0.0f) raisePeak(nodeMeters[slot][k], level);
        }
    }
    const InstrumentDevice* synth = instruments[kPlacePatchSynth];
    const Performance* p = performance;
    if (!synth || !synth->channelVoiceInfo || !p) return;
    for (uint32_t i = 0; i < p->tracks.count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        if (t.instrumentClass != kPlacePatchSynth || t.channel >= kEngineChannels) continue;
        float values[9];
        const bool valid = synth->channelVoiceInfo(synth->self, t.channel, values);
        if (valid) {
            for (uint32_t k = 0; k < 9; ++k) {
                uint32_t bits;
                std::memcpy(&bits, &values[k], sizeof bits);
                channelInfo[t.channel][k].store(bits, std::memory_order_relaxed);
            }
        }
        channelInfo[t.channel][9].store(valid ? 1u : 0u, std::memory_order_release);
    }
}

void AudioEngine::mixChunk(float* out, uint32_t frames) {
    while (frames > 0) {
        const uint32_t n = std::min(frames, blockSize);
        mixPiece(out, n);
        out += 2 * uint64_t(n);
        frames -= n;
    }
}

void AudioEngine::mixPiece(float* out, uint32_t n) {
    readLiveInput(n);
    const Performance* p = performance;
    if (p) {
        for (uint32_t c = 0; c < kEngineChannels; ++c)
            if (p->channelsWithSends >> c & 1) std::memset(channelBuffers[c], 0, 2ull * n * sizeof(float));
    }
    processedChannels = 0;
    std::memset(out, 0, 2ull * n * sizeof(float));

    // Which channels' instruments write into their send buffers follows the performance.
    const uint16_t withSends = p ? p->channelsWithSends : 0;
    if (withSends != outputsGiven) {
        outputsGiven = withSends;
        for (InstrumentDevice* d : instruments)
            if (d && d->setChannelOutputs) d->setChannelOutputs(d->self, withSends, channelBuffers);
    }

    if (p) {
        // The patch synth follows the song's tempo.
        InstrumentDevice* synth = instruments[kPlacePatchSynth];
        const double bpm = p->tempo.bpmAt(p->tempo.tickAt(controlPosition));
        if (synth && synth->setTempo && bpm != lastTempoSent) {
            lastTempoSent = bpm;
            synth->setTempo(synth->self, bpm);
        }
    }
    for (uint32_t c = 0; c < kEngineChannels; ++c)
        if ((multiInput >> c & 1) && graphs[c])
            std::memset(graphs[c]->stemBlock, 0, 2ull * graphs[c]->blockSize * graphs[c]->stemCount * sizeof(float));

    DelayRing* rings = compensation ? compensation->rings : nullptr;
    for (uint32_t s = 0; s < kInstrumentPlaces; ++s) {
        InstrumentDevice* d = instruments[s];
        if (!d) continue;
        float* buffer = s == 0 ? out : instrumentScratch;
        // Only the slot that plays a channel runs its graph, once a piece.
        const uint16_t split = uint16_t(graphMask & ~multiInput & instrumentChannels[s]);
        if (split && d->renderSplit && d->mixSplit) {
            d->renderSplit(d->self, buffer, n, split, channelSplit);
            if (rings) delayThrough(&rings[kRingSlot + s], buffer, 2 * n);
            uint16_t stereo = 0;
            for (uint32_t c = 0; c < kEngineChannels; ++c) {
                float* l = channelSplit->buffers[c];
                float* r = channelSplit->buffers[16 + c];
                if (!(split >> c & 1) || !l || !r || !graphs[c]) continue;
                float* io[2] = {l, r};
                int32_t channels = 2;
                compileDeviceGraphRun(graphs[c], io, n, &channels);
                processedChannels = uint16_t(processedChannels | 1u << c);
                if (channels == 2) stereo = uint16_t(stereo | 1u << c);
                if (rings) {
                    delayThrough(&rings[kRingChannelGraph + 2 * c], l, n);
                    if (channels == 2) delayThrough(&rings[kRingChannelGraph + 2 * c + 1], r, n);
                }
            }
            d->mixSplit(d->self, buffer, n, split, stereo);
        } else {
            d->render(d->self, buffer, n);
            if (rings) delayThrough(&rings[kRingSlot + s], buffer, 2 * n);
        }
        if (s != 0)
            for (uint32_t i = 0; i < 2 * n; ++i) out[i] += buffer[i];
    }

    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        if (!(multiInput >> c & 1) || !graphs[c]) continue;
        // Each stem into its planar pair, the graph over all of them, then the channel's pan law.
        DeviceGraph* g = graphs[c];
        float* inputs[2 * kGraphStems];
        for (uint32_t st = 0; st < g->stemCount; ++st) {
            const float* in = g->stemInterleaved[st];
            for (uint32_t i = 0; i < n; ++i) {
                g->stemPlanar[st][0][i] = in[2 * i];
                g->stemPlanar[st][1][i] = in[2 * i + 1];
            }
            inputs[2 * st] = g->stemPlanar[st][0];
            inputs[2 * st + 1] = g->stemPlanar[st][1];
        }
        int32_t channels = 2;
        compileDeviceGraphRun(g, inputs, n, &channels);
        processedChannels = uint16_t(processedChannels | 1u << c);
        if (rings) {
            delayThrough(&rings[kRingChannelGraph + 2 * c], inputs[0], n);
            if (channels == 2) delayThrough(&rings[kRingChannelGraph + 2 * c + 1], inputs[1], n);
        }
        const float* l = inputs[0];
        const float* r = channels == 2 ? inputs[1] : inputs[0];
        const float angle = (channelPan[c] + 1.0f) * 0.5f * 1.5707963f;
        const float gl = std::cos(angle) * channelGain[c] / 0.70710677f;
        const float gr = std::sin(angle) * channelGain[c] / 0.70710677f;
        float* to = p && (p->channelsWithSends >> c & 1) ? channelBuffers[c] : out;
        float pl = 0.0f, pr = 0.0f;
        addScaled(to, l, r, gl, gr, n, &pl, &pr);
        channelPeaks[c][0] = std::max(channelPeaks[c][0], pl);
        channelPeaks[c][1] = std::max(channelPeaks[c][1], pr);
    }

    mixBuses(out, n);

    if (!(p && p->plainMaster) && graphs[kGraphMaster]) {
        float* l = masterScratch;
        float* r = masterScratch + blockSize;
        for (uint32_t i = 0; i < n; ++i) l[i] = out[2 * i], r[i] = out[2 * i + 1];
        runStereo(graphs[kGraphMaster], l, r, n);
        for (uint32_t i = 0; i < n; ++i) out[2 * i] = l[i], out[2 * i + 1] = r[i];
    }

    const float target = p ? p->masterGain : 1.0f;
    const float start = masterGainApplied < 0.0f ? target : masterGainApplied;
    if (start != 1.0f || target != 1.0f) {
        const float step = (target - start) / float(n);
        for (uint32_t i = 0; i < n; ++i) {
            const float g = start + float(i + 1) * step;
            out[2 * i] *= g;
            out[2 * i + 1] *= g;
        }
    }
    masterGainApplied = target;

    float left = 0.0f, right = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        left = std::max(left, std::fabs(out[2 * i]));
        right = std::max(right, std::fabs(out[2 * i + 1]));
    }
    for (uint32_t i = 0; i < 2 * n; ++i) out[i] = masterClip(out[i]);
    click.render(unlatentFor(out), n);
    updateEntryMeters();
    updateNodeMeters();
    if (left > 0.0f) raisePeak(masterPeak[0], left);
    if (right > 0.0f) raisePeak(masterPeak[1], right);
}

}  // namespace kv

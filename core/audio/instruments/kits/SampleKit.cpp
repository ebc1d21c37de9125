#include "core/audio/instruments/kits/SampleKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/model/DrumPieces.h"

namespace kv {

namespace {

const char* const kArticulationNames[7] = {"sustain", "short", "palm", "dead", "harmonic", "legato", "ghost"};

template <class T>
void shrinkTable(Array<T>& a) {
    if (a.capacity <= a.count + a.count / 32 + 16) return;
    Allocator* al = allocatorOrDefault(a.allocator);
    T* block = nullptr;
    if (a.count) {
        block = static_cast<T*>(al->alloc(al->user, uint64_t(a.count) * sizeof(T), alignof(T)));
        KV_CHECK_MSG(block, "grown");
        std::memcpy(static_cast<void*>(block), a.data, sizeof(T) * a.count);
    }
    al->free(al->user, a.data, uint64_t(a.capacity) * sizeof(T));
    a.data = block;
    a.capacity = a.count;
}

template <class T>
uint64_t tableBytes(const Array<T>& a) {
    return uint64_t(a.capacity) * sizeof(T);
}

float peakOf(const float* values, uint64_t n) {
    float peak = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const float m = std::fabs(values[i]);
        if (m > peak) peak = m;  // NaN compares false
    }
    return peak;
}

// Frames kept once the silent tail is cut.
uint32_t trimmedFrames(const float* values, uint32_t frames, uint32_t channels, float peak) {
    const float floor = 3.2e-4f * peak;
    uint64_t last = 0;
    for (uint64_t i = uint64_t(frames) * channels; i > 0; --i) {
        if (std::fabs(values[i - 1]) > floor) {
            last = i;
            break;
        }
    }
    return uint32_t((last + channels - 1) / channels);
}

void appendPcm(SampleKit* kit, const float* values, uint64_t n, float peak) {
    int16_t* out = kit->pcm.pushZeroed(uint32_t(n));
    if (peak <= 0) return;
    const float k = 32767.0f / peak;
    for (uint64_t i = 0; i < n; ++i) {
        float v = values[i];
        if (!(v == v)) v = 0;
        out[i] = int16_t(std::clamp(std::lrint(v * k), -32767l, 32767l));
    }
}

// Peak of the mix of one hit's mics over its first 12,000 frames.
float hitPeak(const SampleKit* kit, const uint32_t* row, float* mix) {
    constexpr uint32_t kFrames = 12000;
    std::fill(mix, mix + kFrames, 0.0f);
    for (uint32_t m = 0; m < kit->micCount; ++m) {
        const uint32_t s = row[m];
        if (s == UINT32_MAX || s >= kit->samples.count) continue;
        const KitSample& ks = kit->samples[s];
        const uint32_t n = std::min(std::min(ks.headFrames, ks.frames), kFrames);
        const int16_t* p = kit->pcm.data + ks.start;
        const float g = ks.scale * kit->mics[m].gain;
        for (uint32_t f = 0; f < n; ++f) {
            if (ks.channels == 2)
                mix[f] += (float(p[2 * f]) + float(p[2 * f + 1])) * 0.5f * g;
            else
                mix[f] += float(p[f]) * g;
        }
    }
    return peakOf(mix, kFrames);
}

}  // namespace

const char* kitArticulationName(uint32_t articulation) {
    return articulation < 7 ? kArticulationNames[articulation] : "";
}

SampleKit* SampleKit::create(Allocator* tables) {
    Allocator* d = defaultAllocator();
    void* block = d->alloc(d->user, sizeof(SampleKit), alignof(SampleKit));
    KV_CHECK_MSG(block, "grown");
    std::memset(block, 0, sizeof(SampleKit));
    SampleKit* kit = new (block) SampleKit;
    kit->allocator = allocatorOrDefault(tables);
    kit->pcm.init(kit->allocator);
    kit->samples.init(kit->allocator);
    kit->hitSamples.init(kit->allocator);
    kit->layers.init(kit->allocator);
    kit->articulations.init(kit->allocator);
    kit->zones.init(kit->allocator);
    kit->keyZones.init(kit->allocator);
    kit->streams.init(kit->allocator);
    kit->level = 1.0f;
    kit->normalGain = 1.0f;
    std::memset(kit->pieceArticulation, 0xff, sizeof(kit->pieceArticulation));
    kit->refs.store(1, std::memory_order_relaxed);
    return kit;
}

void SampleKit::retain(SampleKit* kit) {
    if (kit) kit->refs.fetch_add(1, std::memory_order_relaxed);
}

void SampleKit::release(SampleKit* kit) {
    if (!kit) return;
    if (kit->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    kit->pcm.free();
    kit->samples.free();
    kit->hitSamples.free();
    kit->layers.free();
    kit->articulations.free();
    kit->zones.free();
    kit->keyZones.free();
    kit->streams.free();
    kit->~SampleKit();
    Allocator* d = defaultAllocator();
    d->free(d->user, kit, sizeof(SampleKit));
}

uint64_t SampleKit::memoryBytes(const SampleKit* kit) {
    if (!kit) return 0;
    return sizeof(SampleKit) + tableBytes(kit->pcm) + tableBytes(kit->samples) + tableBytes(kit->hitSamples) +
           tableBytes(kit->layers) + tableBytes(kit->articulations) + tableBytes(kit->zones) +
           tableBytes(kit->keyZones) + tableBytes(kit->streams);
}

uint32_t SampleKit::addMic(SampleKit* kit, const char* name, uint8_t group, uint8_t stem, float gain, float pan) {
    KV_CHECK_MSG(kit->micCount < kKitMaxMics && kit->hitSamples.count == 0,
                 "kit.micCount < kKitMaxMics && kit.hitSamples.count == 0");
    KitMic& m = kit->mics[kit->micCount];
    std::memset(&m, 0, sizeof m);
    if (name) {
        const size_t n = std::min<size_t>(std::strlen(name), 31);
        std::memcpy(m.name, name, n);
    }
    m.group = group;
    m.stem = stem;
    m.gain = gain;
    m.pan = std::clamp(pan == pan ? pan : 0.0f, -1.0f, 1.0f);
    return kit->micCount++;
}

uint32_t SampleKit::addSample(SampleKit* kit, const float* values, uint32_t frames, uint32_t channels, float rate) {
    const uint32_t ch = channels == 2 ? 2 : 1;
    const float peak = peakOf(values, uint64_t(frames) * ch);
    const uint32_t kept = trimmedFrames(values, frames, ch, peak);
    KitSample s{};
    s.start = kit->pcm.count;
    s.frames = kept;
    s.channels = uint8_t(ch);
    s.stream = -1;
    s.headFrames = kept;
    s.scale = peak / 32767.0f;
    s.rate = rate > 0 ? rate : 48000.0f;
    s.peak = peak;
    appendPcm(kit, values, uint64_t(kept) * ch, peak);
    kit->samples.push(s);
    return kit->samples.count - 1;
}

uint32_t SampleKit::addStreamedSample(SampleKit* kit, const float* values, uint32_t frames, uint32_t channels,
                                      float rate, uint32_t headFrames, const KitStream& stream,
                                      uint32_t fileOffsetFrames) {
    const uint32_t ch = channels == 2 ? 2 : 1;
    const float peak = peakOf(values, uint64_t(frames) * ch);
    const uint32_t kept = trimmedFrames(values, frames, ch, peak);
    if (headFrames >= kept) return addSample(kit, values, kept, ch, rate);
    KitSample s{};
    s.start = kit->pcm.count;
    s.frames = kept;
    s.channels = uint8_t(ch);
    s.headFrames = headFrames;
    s.fileOffsetFrames = fileOffsetFrames;
    s.scale = peak / 32767.0f;
    s.rate = rate > 0 ? rate : 48000.0f;
    s.peak = peak;
    appendPcm(kit, values, uint64_t(headFrames) * ch, peak);
    KitStream st = stream;
    st.toPcm = peak > 0 ? 32767.0f / peak : 0.0f;
    kit->streams.push(st);
    s.stream = int32_t(kit->streams.count - 1);
    kit->samples.push(s);
    return kit->samples.count - 1;
}

KitArticulation* SampleKit::addArticulation(SampleKit* kit, uint8_t piece, uint8_t technique) {
    KitArticulation a{};
    a.piece = piece;
    a.technique = technique;
    a.gain = 1.0f;
    a.velTrack = 1.0f;
    a.firstLayer = kit->layers.count;
    kit->articulations.push(a);
    return &kit->articulations[kit->articulations.count - 1];
}

KitZone* SampleKit::addZone(SampleKit* kit, uint8_t lo, uint8_t hi, uint8_t root, uint8_t release) {
    KitZone z{};
    z.lo = lo;
    z.hi = hi < lo ? lo : std::min<uint8_t>(hi, 127);
    z.root = (root & 0x80) ? 60 : root;
    z.release = release;
    z.keytrack = 100.0f;
    z.sustain = 1.0f;
    z.releaseTime = 0.02f;
    z.gain = 1.0f;
    z.velTrack = 1.0f;
    z.firstLayer = kit->layers.count;
    kit->zones.push(z);
    return &kit->zones[kit->zones.count - 1];
}

KitLayer* SampleKit::addLayer(SampleKit* kit, uint8_t velLo, uint8_t velHi) {
    KV_CHECK_MSG(kit->melodic ? kit->zones.count : kit->articulations.count,
                 "kit.melodic ? kit.zones.count : kit.articulations.count");
    KitLayer l{};
    l.velLo = velLo < 1 ? 1 : velLo;
    l.velHi = std::min<uint8_t>(velHi, 127);
    l.firstHit = kit->micCount ? kit->hitSamples.count / kit->micCount : 0;
    kit->layers.push(l);
    if (kit->melodic)
        kit->zones[kit->zones.count - 1].layerCount++;
    else
        kit->articulations[kit->articulations.count - 1].layerCount++;
    return &kit->layers[kit->layers.count - 1];
}

uint32_t* SampleKit::addLayerHit(SampleKit* kit) {
    KV_CHECK_MSG(kit->layers.count && kit->micCount, "kit.layers.count && kit.micCount");
    uint32_t* row = kit->hitSamples.pushZeroed(kit->micCount);
    for (uint32_t i = 0; i < kit->micCount; ++i) row[i] = UINT32_MAX;
    kit->layers[kit->layers.count - 1].hitCount++;
    return row;
}

bool SampleKit::finish(SampleKit* kit) {
    shrinkTable(kit->pcm);
    shrinkTable(kit->samples);
    shrinkTable(kit->hitSamples);
    shrinkTable(kit->layers);
    shrinkTable(kit->articulations);
    shrinkTable(kit->zones);
    std::memset(kit->pieceArticulation, 0xff, sizeof(kit->pieceArticulation));
    Allocator* al = kit->allocator;
    float* mix = static_cast<float*>(al->alloc(al->user, 12000 * sizeof(float), alignof(float)));
    KV_CHECK_MSG(mix, "grown");
    if (kit->melodic) {
        kit->keyZones.clear();
        for (uint32_t key = 0; key < 128; ++key) {
            kit->keyStart[key] = uint16_t(std::min<uint32_t>(kit->keyZones.count, 65535));
            for (uint32_t z = 0; z < kit->zones.count && z <= 65534; ++z)
                if (kit->zones[z].lo <= key && key <= kit->zones[z].hi) kit->keyZones.push(uint16_t(z));
        }
        kit->keyStart[128] = uint16_t(std::min<uint32_t>(kit->keyZones.count, 65535));
        if (kit->zones.count == 0) std::memset(kit->keyStart, 0, sizeof(kit->keyStart));
        shrinkTable(kit->keyZones);
        Array<float> peaks;
        peaks.init(al);
        for (const KitZone& z : kit->zones) {
            if (!z.layerCount || z.release) continue;
            int32_t best = -1, bestDistance = 1 << 30;
            for (uint32_t l = z.firstLayer; l < z.firstLayer + z.layerCount && l < kit->layers.count; ++l) {
                const KitLayer& L = kit->layers[l];
                const int32_t d = 100 < L.velLo ? L.velLo - 100 : 100 > L.velHi ? 100 - L.velHi : 0;
                if (d < bestDistance) bestDistance = d, best = int32_t(l);
            }
            if (best < 0 || bestDistance != 0 || !kit->micCount) continue;
            const KitLayer& L = kit->layers[uint32_t(best)];
            float m = 0;
            for (uint32_t h = L.firstHit; h < L.firstHit + L.hitCount; ++h)
                m = std::max(m, hitPeak(kit, kit->hitSamples.data + uint64_t(h) * kit->micCount, mix) * z.gain);
            if (m > 0) peaks.push(m);
        }
        std::sort(peaks.begin(), peaks.end());
        const float M = peaks.count ? peaks[peaks.count / 2] : 0.0f;
        kit->normalGain = (M > 0 ? 0.5f / M : 1.0f) * kit->level;
        peaks.free();
    } else {
        float H = 0;
        for (uint32_t i = 0; i < kit->articulations.count; ++i) {
            KitArticulation& a = kit->articulations[i];
            if (a.technique <= 4 && kit->pieceArticulation[a.piece][a.technique] < 0)
                kit->pieceArticulation[a.piece][a.technique] = int16_t(i);
            const DrumPiece* piece = drumPiece(a.piece);
            if (piece && piece->chokeGroup && a.group == 0 && a.offBy == 0) {
                a.group = piece->chokeGroup;
                // An open hi-hat rings until any hi-hat hit silences it.
                if (a.technique < piece->techniqueCount && piece->techniques[a.technique].voice == 6)
                    a.offBy = piece->chokeGroup;
            }
            if (!a.layerCount || !kit->micCount) continue;
            const KitLayer& L = kit->layers[a.firstLayer + a.layerCount - 1];
            for (uint32_t h = L.firstHit; h < L.firstHit + L.hitCount; ++h)
                H = std::max(H, hitPeak(kit, kit->hitSamples.data + uint64_t(h) * kit->micCount, mix) * a.gain);
        }
        kit->normalGain = (H > 0 ? 0.8f / H : 1.0f) * kit->level;
    }
    al->free(al->user, mix, 12000 * sizeof(float));
    for (uint32_t s : kit->hitSamples)
        if (s < kit->samples.count) return true;
    return false;
}

const uint16_t* SampleKit::zonesForKey(const SampleKit* kit, uint32_t key, uint32_t* count) {
    *count = 0;
    if (key >= 128 || !kit->melodic || kit->keyZones.count == 0) return nullptr;
    *count = uint32_t(kit->keyStart[key + 1] - kit->keyStart[key]);
    return kit->keyZones.data + kit->keyStart[key];
}

int32_t SampleKit::articulationFor(const SampleKit* kit, uint32_t piece, uint32_t technique) {
    if (piece >= 256) return -1;
    if (technique <= 4 && kit->pieceArticulation[piece][technique] >= 0) return kit->pieceArticulation[piece][technique];
    const DrumPiece* p = drumPiece(piece);
    if (p && technique < p->techniqueCount && p->techniques[technique].voice == 11) return -1;
    return kit->pieceArticulation[piece][0];
}

int32_t SampleKit::articulationOfName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < 7; ++i)
        if (std::strcmp(name, kArticulationNames[i]) == 0) return i;
    return -1;
}

int32_t SampleKit::articulationOfFlags(uint32_t flags) {
    if (flags & (1u << 7)) return 3;
    if (flags & ((1u << 8) | (1u << 16) | (1u << 23) | (1u << 24) | (1u << 25))) return 4;
    if (flags & (1u << 5)) return 2;
    if (flags & ((1u << 0) | (1u << 1) | (1u << 30))) return 5;
    if (flags & (1u << 11)) return 6;
    if (flags & (1u << 13)) return 1;
    return 0;
}

}  // namespace kv

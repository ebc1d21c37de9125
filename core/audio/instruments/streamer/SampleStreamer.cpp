#include "core/audio/instruments/streamer/SampleStreamer.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/base/File.h"

namespace kv {

namespace {

constexpr uint32_t kScratchBytes = 256u << 10;
constexpr uint32_t kStepFrames = 4096;
constexpr uint32_t kFlacPendingFrames = 65536;

std::atomic<SampleStreamer*> gInstance{nullptr};

int16_t toRing(float v, float toPcm) {
    const float x = std::nearbyint(v * toPcm);
    if (!(x == x)) return 0;
    return int16_t(std::clamp(x, -32768.0f, 32767.0f));
}

// The source channel that output channel k takes.
uint32_t sourceOf(const StreamSlot& s, uint32_t k) {
    if (s.stream.channel != 255) return s.stream.channel;
    return k < s.sourceChannels ? k : 0;
}

uint64_t windowLeft(const StreamSlot& s) {
    return s.position < s.stream.byteLength ? s.stream.byteLength - s.position : 0;
}

size_t readWindow(StreamSlot& s, void* out, size_t n) {
    n = size_t(std::min<uint64_t>(n, windowLeft(s)));
    const size_t got = n ? std::fread(out, 1, n, s.file) : 0;
    s.position += got;
    return got;
}

bool seekWindow(StreamSlot& s, uint64_t to) {
    if (to > s.stream.byteLength) return false;
    if (std::fseek(s.file, long(s.stream.byteOffset + to), SEEK_SET) != 0) return false;
    s.position = to;
    return true;
}

FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* user) {
    StreamSlot& s = *static_cast<StreamSlot*>(user);
    *bytes = readWindow(s, buffer, *bytes);
    return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus flacSeek(const FLAC__StreamDecoder*, FLAC__uint64 to, void* user) {
    return seekWindow(*static_cast<StreamSlot*>(user), to) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                           : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacTell(const FLAC__StreamDecoder*, FLAC__uint64* at, void* user) {
    *at = static_cast<StreamSlot*>(user)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* user) {
    *length = static_cast<StreamSlot*>(user)->stream.byteLength;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacEof(const FLAC__StreamDecoder*, void* user) { return windowLeft(*static_cast<StreamSlot*>(user)) == 0; }

FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* user) {
    StreamSlot& s = *static_cast<StreamSlot*>(user);
    const uint32_t channels = frame->header.channels;
    if (channels == 0 || channels > 16) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    s.sourceChannels = channels;
    const float unit = std::ldexp(1.0f, -int(frame->header.bits_per_sample - 1));
    const uint32_t n = std::min<uint32_t>(frame->header.blocksize, kFlacPendingFrames);
    for (uint32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < s.outChannels; ++k)
            s.pending[i * uint32_t(s.outChannels) + uint32_t(k)] = float(buffer[sourceOf(s, uint32_t(k))][i]) * unit;
    s.pendingFrames = n;
    s.pendingAt = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

void closeSlot(SampleStreamer* st, StreamSlot& s) {
    if (s.flac) {
        FLAC__stream_decoder_finish(s.flac);
        FLAC__stream_decoder_delete(s.flac);
        s.flac = nullptr;
    }
    if (s.pending) {
        st->allocator->free(st->allocator->user, s.pending, uint64_t(kFlacPendingFrames) * 2 * sizeof(float));
        s.pending = nullptr;
    }
    if (s.file) std::fclose(s.file), s.file = nullptr;
    s.error = 0;
}

bool openWav(StreamSlot& s) {
    uint8_t head[12];
    if (!seekWindow(s, 0) || readWindow(s, head, 12) != 12) return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    uint32_t format = 0, channels = 0, align = 0, bits = 0;
    for (;;) {
        uint8_t chunk[8];
        if (readWindow(s, chunk, 8) != 8) return false;
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            const uint32_t take = std::min<uint32_t>(size, 40);
            if (readWindow(s, fmt, take) != take || take < 16) return false;
            format = le16(fmt);
            if (format == 0xFFFE && take >= 26) format = le16(fmt + 24);
            channels = le16(fmt + 2);
            align = le16(fmt + 12);
            bits = le16(fmt + 14);
            if (!seekWindow(s, s.position + (size - take) + (size & 1))) return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (channels == 0 || channels > 16 || (format != 1 && format != 3)) return false;
            if (bits != 16 && bits != 24 && bits != 32) return false;
            s.frameBytes = std::max(align, bits * channels / 8);
            s.bits = bits;
            s.sourceChannels = channels;
            s.isFloat = format == 3;
            s.dataOffset = s.position;
            return seekWindow(s, s.dataOffset + uint64_t(s.frameBytes) * s.startFrame);
        } else if (!seekWindow(s, s.position + uint64_t(size) + (size & 1))) {
            return false;
        }
    }
}

bool openFlac(SampleStreamer* st, StreamSlot& s) {
    s.flac = FLAC__stream_decoder_new();
    if (!s.flac) return false;
    s.pending = static_cast<float*>(
        st->allocator->alloc(st->allocator->user, uint64_t(kFlacPendingFrames) * 2 * sizeof(float), alignof(float)));
    if (!s.pending || !seekWindow(s, 0)) return false;
    if (FLAC__stream_decoder_init_stream(s.flac, flacRead, flacSeek, flacTell, flacLength, flacEof, flacWrite, nullptr,
                                         flacError, &s) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(s.flac)) return false;
    if (FLAC__stream_decoder_get_channels(s.flac) > 16) return false;
    s.pendingFrames = s.pendingAt = 0;
    if (s.startFrame && !FLAC__stream_decoder_seek_absolute(s.flac, s.startFrame)) return false;
    return true;
}

void openSlot(SampleStreamer* st, StreamSlot& s) {
    s.file = openFile(s.stream.path, "rb");
    bool ok = false;
    if (s.file && seekWindow(s, 0)) {
        uint8_t magic[4];
        if (readWindow(s, magic, 4) == 4) ok = std::memcmp(magic, "fLaC", 4) == 0 ? openFlac(st, s) : openWav(s);
    }
    s.error = !ok;
}

// Decodes up to n frames into the ring; answers the frames written.
uint32_t fill(SampleStreamer* st, StreamSlot& s, uint32_t n) {
    const uint64_t base = s.written.load(std::memory_order_relaxed);
    const uint32_t oc = uint32_t(s.outChannels);
    auto put = [&](uint32_t j, uint32_t k, float v) {
        s.ring[((base + j - s.startFrame) % st->ringFrames) * oc + k] = toRing(v, s.stream.toPcm);
    };
    uint32_t done = 0;
    if (s.flac) {
        while (done < n) {
            if (s.pendingAt >= s.pendingFrames) {
                if (FLAC__stream_decoder_get_state(s.flac) == FLAC__STREAM_DECODER_END_OF_STREAM ||
                    !FLAC__stream_decoder_process_single(s.flac) || s.pendingAt >= s.pendingFrames)
                    break;
            }
            for (; done < n && s.pendingAt < s.pendingFrames; ++done, ++s.pendingAt)
                for (uint32_t k = 0; k < oc; ++k) put(done, k, s.pending[s.pendingAt * oc + k]);
        }
        return done;
    }
    n = std::min<uint32_t>(n, kScratchBytes / s.frameBytes);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(st->scratch);
    const uint32_t frames = uint32_t(readWindow(s, bytes, size_t(n) * s.frameBytes) / s.frameBytes);
    const uint32_t sampleBytes = s.bits / 8;
    for (uint32_t j = 0; j < frames; ++j) {
        for (uint32_t k = 0; k < oc; ++k) {
            const uint8_t* p = bytes + size_t(j) * s.frameBytes + size_t(sourceOf(s, k)) * sampleBytes;
            float v;
            if (s.bits == 16) {
                v = float(int16_t(le16(p))) * (1.0f / 32768.0f);
            } else if (s.bits == 24) {
                const int32_t x = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
                v = float(x) * (1.0f / 8388608.0f);
            } else if (s.isFloat) {
                const uint32_t u = le32(p);
                std::memcpy(&v, &u, 4);
            } else {
                v = float(int32_t(le32(p))) * (1.0f / 2147483648.0f);
            }
            put(j, k, v);
        }
    }
    return frames;
}

}  // namespace

SampleStreamer* SampleStreamer::create(Allocator* allocator) {
    Allocator* a = allocatorOrDefault(allocator);
    SampleStreamer* s = static_cast<SampleStreamer*>(a->alloc(a->user, sizeof(SampleStreamer), alignof(SampleStreamer)));
    KV_CHECK_MSG(s, "grown");
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    new (s) SampleStreamer;
    s->allocator = a;
    s->slotCount = kStreamSlots;
    s->ringFrames = kStreamRingFrames;
    s->slots = static_cast<StreamSlot*>(a->alloc(a->user, sizeof(StreamSlot) * kStreamSlots, alignof(StreamSlot)));
    s->ringMemory = static_cast<int16_t*>(
        a->alloc(a->user, uint64_t(kStreamSlots) * kStreamRingFrames * 2 * sizeof(int16_t), alignof(int16_t)));
    s->scratch = static_cast<float*>(a->alloc(a->user, kScratchBytes, 16));
    KV_CHECK_MSG(s->slots && s->ringMemory && s->scratch, "grown");
    std::memset(static_cast<void*>(s->slots), 0, sizeof(StreamSlot) * kStreamSlots);
    for (uint32_t i = 0; i < kStreamSlots; ++i) {
        new (&s->slots[i]) StreamSlot;
        s->slots[i].ring = s->ringMemory + size_t(i) * kStreamRingFrames * 2;
    }
    return s;
}

SampleStreamer* SampleStreamer::instance() {
    SampleStreamer* s = gInstance.load(std::memory_order_acquire);
    if (s) return s;
    SampleStreamer* made = create(nullptr);
    if (gInstance.compare_exchange_strong(s, made, std::memory_order_acq_rel)) return made;
    destroy(made);
    return s;
}

uint32_t SampleStreamer::open(SampleStreamer* s, const KitStream* stream, uint64_t startFrame, uint64_t frameCount,
                              int32_t outChannels) {
    if (!s || !stream || frameCount == 0) return kStreamNone;
    for (uint32_t i = 0; i < s->slotCount; ++i) {
        StreamSlot& slot = s->slots[i];
        int32_t expected = kStreamFree;
        if (!slot.state.compare_exchange_strong(expected, kStreamClaimed, std::memory_order_acquire)) continue;
        slot.stream = *stream;
        slot.outChannels = outChannels == 2 ? 2 : 1;
        slot.startFrame = startFrame;
        slot.frameCount = frameCount;
        slot.written.store(startFrame, std::memory_order_relaxed);
        slot.consumed.store(startFrame, std::memory_order_relaxed);
        slot.state.store(kStreamRequested, std::memory_order_release);
        return i;
    }
    return kStreamNone;
}

uint64_t SampleStreamer::written(SampleStreamer* s, uint32_t slot) {
    return s->slots[slot].written.load(std::memory_order_acquire);
}

const int16_t* SampleStreamer::ring(SampleStreamer* s, uint32_t slot, uint32_t* ringFrames) {
    *ringFrames = s->ringFrames;
    return s->slots[slot].ring;
}

void SampleStreamer::consume(SampleStreamer* s, uint32_t slot, uint64_t frame) {
    StreamSlot& st = s->slots[slot];
    const uint64_t to = std::min(frame, st.written.load(std::memory_order_acquire));
    uint64_t now = st.consumed.load(std::memory_order_relaxed);
    while (to > now && !st.consumed.compare_exchange_weak(now, to, std::memory_order_release)) {
    }
}

void SampleStreamer::cancel(SampleStreamer* s, uint32_t slot) {
    if (s && slot < s->slotCount) s->slots[slot].state.store(kStreamCancelled, std::memory_order_release);
}

void SampleStreamer::addUnderruns(SampleStreamer* s, int32_t n) {
    if (s && n) s->underruns.fetch_add(n, std::memory_order_relaxed);
}

bool SampleStreamer::step(SampleStreamer* s) {
    int32_t idle = 0;
    if (!s->busy.compare_exchange_strong(idle, 1, std::memory_order_acquire)) return true;
    bool work = false;
    for (uint32_t i = 0; i < s->slotCount; ++i) {
        StreamSlot& slot = s->slots[i];
        const int32_t state = slot.state.load(std::memory_order_acquire);
        if (state == kStreamCancelled) {
            closeSlot(s, slot);
            slot.state.store(kStreamFree, std::memory_order_release);
            work = true;
        } else if (state == kStreamRequested) {
            openSlot(s, slot);
            int32_t expected = kStreamRequested;
            slot.state.compare_exchange_strong(expected, kStreamOpen, std::memory_order_acq_rel);
            work = true;
        } else if (state == kStreamOpen && !slot.error) {
            const uint64_t written = slot.written.load(std::memory_order_relaxed);
            const uint64_t end = slot.startFrame + slot.frameCount;
            const uint64_t room = slot.consumed.load(std::memory_order_acquire) + s->ringFrames - written;
            if (written < end && room > 0) {
                const uint32_t n = uint32_t(std::min<uint64_t>(std::min<uint64_t>(room, end - written), kStepFrames));
                const uint32_t got = fill(s, slot, n);
                if (got == 0) slot.error = 1;
                slot.written.store(written + got, std::memory_order_release);
                work = true;
            }
        }
    }
    s->busy.store(0, std::memory_order_release);
    return work;
}

void SampleStreamer::drain(SampleStreamer* s) { decodeSampleFileAll(s); }

int32_t decodeSampleFileAll(SampleStreamer* load) {
    if (!load) return 0;
    int32_t passes = 0;
    while (SampleStreamer::step(load)) ++passes;
    return passes;
}

void SampleStreamer::destroy(SampleStreamer* s) {
    if (!s) return;
    for (uint32_t i = 0; i < s->slotCount; ++i) closeSlot(s, s->slots[i]);
    Allocator* a = s->allocator;
    a->free(a->user, s->slots, sizeof(StreamSlot) * kStreamSlots);
    a->free(a->user, s->ringMemory, uint64_t(kStreamSlots) * kStreamRingFrames * 2 * sizeof(int16_t));
    a->free(a->user, s->scratch, kScratchBytes);
    a->free(a->user, s, sizeof(SampleStreamer));
}

}  // namespace kv

#include <FLAC/stream_decoder.h>

#include <cstring>

#include "core/io/decode/DecodeAudio.h"

namespace kv {

namespace {

constexpr uint32_t kChannelsMax = 64;
// What the header's sample count may reserve ahead; beyond it the array grows as frames come.
constexpr uint64_t kReserveMax = uint64_t(1) << 24;

struct FlacSource {
    const uint8_t* bytes;
    uint64_t length;
    uint64_t at;
    DecodedAudio* out;
    uint64_t maxSamples;
    uint32_t channels;  // from the stream information, else the first frame
    uint32_t rate;
    uint64_t frames;
    bool failed;        // too many samples, or frames that disagree on the channel count
};

FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* user) {
    auto* s = static_cast<FlacSource*>(user);
    const uint64_t left = s->length - s->at;
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    const uint64_t n = *bytes < left ? *bytes : left;
    std::memcpy(buffer, s->bytes + s->at, n);
    s->at += n;
    *bytes = size_t(n);
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__bool atEnd(const FLAC__StreamDecoder*, void* user) {
    auto* s = static_cast<FlacSource*>(user);
    return s->at >= s->length;
}

void takeMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user) {
    auto* s = static_cast<FlacSource*>(user);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO || s->frames > 0) return;
    const FLAC__StreamMetadata_StreamInfo& info = m->data.stream_info;
    s->channels = info.channels;
    s->rate = info.sample_rate;
    uint64_t expected = info.total_samples * info.channels;
    if (expected > kReserveMax) expected = kReserveMax;
    if (expected <= s->maxSamples) s->out->samples.grow(expected);
}

FLAC__StreamDecoderWriteStatus takeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* user) {
    auto* s = static_cast<FlacSource*>(user);
    const FLAC__FrameHeader& h = frame->header;
    if (s->channels == 0) s->channels = h.channels;
    if (s->rate == 0) s->rate = h.sample_rate;
    const uint32_t bits = h.bits_per_sample;
    if (h.channels != s->channels || bits < 4 || bits > 32) {
        s->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const uint64_t total = (s->frames + h.blocksize) * s->channels;
    if (total > s->maxSamples || total > kDecodedSamplesMax) {
        s->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    Array<float>& samples = s->out->samples;
    samples.grow(total);
    float* dst = samples.data + samples.count;
    // Integers of `bits` bits scaled so that full scale is 1.0, as if placed at the top of 32 bits.
    const double scale = 1.0 / double(uint64_t(1) << (bits - 1));
    for (uint32_t i = 0; i < h.blocksize; ++i)
        for (uint32_t c = 0; c < s->channels; ++c) *dst++ = float(double(buffer[c][i]) * scale);
    samples.count = uint32_t(total);
    s->frames += h.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Damaged frames are skipped; the decoder looks for the next one.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

}  // namespace

bool decodeFlac(const uint8_t* bytes, uint64_t length, DecodedAudio* out, uint64_t maxSamples) {
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder) return false;
    FlacSource source{bytes, length, 0, out, maxSamples, 0, 0, 0, false};
    bool ok = FLAC__stream_decoder_init_stream(decoder, readBytes, nullptr, nullptr, nullptr, atEnd, takeFrame,
                                               takeMetadata, noteError, &source) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    if (ok) FLAC__stream_decoder_process_until_end_of_stream(decoder);
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    if (!ok || source.failed) return false;
    if (source.channels < 1 || source.channels > kChannelsMax || source.rate == 0) return false;
    out->frames = uint32_t(source.frames);
    out->channels = source.channels;
    out->sampleRate = source.rate;
    return true;
}

}  // namespace kv

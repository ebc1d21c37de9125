#include "core/model/MediaSources.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr char kYouTubePrefix[] = "youtube:";
constexpr uint32_t kYouTubePrefixLength = sizeof(kYouTubePrefix) - 1;
constexpr uint32_t kMaxYouTubeIdLength = 32;
constexpr uint32_t kMaxLinkedVideoIdLength = sizeof(MediaSource::videoId) - 1;
constexpr uint32_t kMaxPathLength = sizeof(MediaSource::path) - 1;
constexpr double kMaxOverviewRate = 1000000.0;
constexpr uint64_t kBytesPerFrame = 2 * sizeof(float);
// Level 0 of more frames than this would hold more floats than an array can.
constexpr uint64_t kMaxFrames = uint64_t(UINT32_MAX / 2) * kOverviewBaseFrames;

bool isValidDuration(double seconds) { return seconds >= 0.0 && seconds <= kMaxMediaSeconds; }

bool isVideoIdChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// 1 to maxLength characters of A-Z, a-z, 0-9, "_" and "-".
bool isVideoIdText(const char* text, uint32_t maxLength) {
    if (!text || !*text) return false;
    uint32_t n = 0;
    for (; text[n]; ++n)
        if (n >= maxLength || !isVideoIdChar(text[n])) return false;
    return true;
}

bool isYouTube(const MediaSource& s) { return MediaSources::isYouTubePath(s.path); }
bool hasAudio(const MediaSource& s) { return s.samples != nullptr; }
bool hasVideo(const MediaSource& s) { return isYouTube(s) || s.videoId[0] != 0; }

uint64_t pairsAtLevel(uint64_t frames, uint32_t level) {
    uint64_t span = kOverviewBaseFrames << (2 * level);
    return frames / span + (frames % span != 0 ? 1 : 0);
}

void pushPair(Array<float>& level, float low, float high) {
    level.push(low);
    level.push(high);
}

// Each level above `from` gets one pair per group of four pairs below it.
void buildLevelsAbove(MediaSource* s, uint32_t from) {
    for (uint32_t k = from; k + 1 < kOverviewLevels; ++k) {
        const Array<float>& below = s->overview[k];
        Array<float>& above = s->overview[k + 1];
        above.clear();
        uint32_t pairs = below.count / 2;
        above.grow(uint64_t(pairs + 3) / 4 * 2);
        for (uint32_t p = 0; p < pairs; p += 4) {
            float low = 0.0f;
            float high = 0.0f;
            uint32_t end = pairs - p < 4 ? pairs : p + 4;
            for (uint32_t q = p; q < end; ++q) {
                if (below.data[2 * q] < low) low = below.data[2 * q];
                if (below.data[2 * q + 1] > high) high = below.data[2 * q + 1];
            }
            pushPair(above, low, high);
        }
    }
}

void clearOverview(MediaSource* s) {
    for (Array<float>& level : s->overview) level.clear();
}

void buildOverview(MediaSource* s) {
    clearOverview(s);
    Array<float>& level0 = s->overview[0];
    level0.grow(pairsAtLevel(s->frameCount, 0) * 2);
    for (uint64_t start = 0; start < s->frameCount; start += kOverviewBaseFrames) {
        uint64_t end = s->frameCount - start < kOverviewBaseFrames ? s->frameCount : start + kOverviewBaseFrames;
        float low = 0.0f;
        float high = 0.0f;
        for (uint64_t f = start; f < end; ++f) {
            float m = (s->samples[2 * f] + s->samples[2 * f + 1]) * 0.5f;
            if (m < low) low = m;
            if (m > high) high = m;
        }
        pushPair(level0, low, high);
    }
    buildLevelsAbove(s, 0);
}

bool isAudioInput(const float* samples, uint64_t frames, uint32_t channels, double rate) {
    return samples && frames > 0 && frames <= kMaxFrames && (channels == 1 || channels == 2) && rate > 0.0 &&
           std::isfinite(rate);
}

// Stores a copy of the audio as stereo frames; on a failed allocation the
// source keeps what it had.
bool storeAudio(MediaPool* pool, MediaSource* s, const float* input, uint64_t frames, uint32_t channels,
                double rate) {
    Allocator* a = allocatorOrDefault(pool->allocator);
    float* block = static_cast<float*>(a->alloc(a->user, frames * kBytesPerFrame, 16));
    if (!block) return false;
    if (s->samples) a->free(a->user, s->samples, s->frameCount * kBytesPerFrame);
    for (uint64_t i = 0; i < frames; ++i) {
        block[2 * i] = input[i * channels];
        block[2 * i + 1] = input[i * channels + channels - 1];
    }
    s->samples = block;
    s->frameCount = frames;
    s->sampleRate = rate;
    s->overviewFrames = 0;
    buildOverview(s);
    return true;
}

MediaSource* newRecord(MediaPool* pool) {
    Allocator* a = allocatorOrDefault(pool->allocator);
    void* block = a->alloc(a->user, sizeof(MediaSource), alignof(MediaSource));
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(MediaSource));
    MediaSource* s = new (block) MediaSource{};
    for (Array<float>& level : s->overview) level.init(a);
    return s;
}

void freeRecord(Allocator* a, MediaSource* s) {
    if (s->samples) a->free(a->user, s->samples, s->frameCount * kBytesPerFrame);
    for (Array<float>& level : s->overview) level.free();
    a->free(a->user, s, sizeof(MediaSource));
}

// The id the next added source gets, or 0 once the ids have run out.
int32_t freeId(const MediaPool* pool) {
    if (pool->nextId < 1) return 0;
    if (pool->nextId == INT32_MAX && MediaSources::byId(pool, INT32_MAX)) return 0;
    return pool->nextId;
}

void adopt(MediaPool* pool, MediaSource* s, int32_t id) {
    s->id = id;
    pool->items.push(s);
    if (id >= pool->nextId) pool->nextId = id == INT32_MAX ? INT32_MAX : id + 1;
}

// A record with its name and path, not yet in the pool.
MediaSource* namedRecord(MediaPool* pool, const char* name, const char* path) {
    MediaSource* s = newRecord(pool);
    if (!s) return nullptr;
    MediaSource::setName(s->name, name);
    setRowText(s->path, path);
    return s;
}

}  // namespace

void MediaSource::setName(char* field, const char* text) { setRowText(field, sizeof(MediaSource::name), text); }

void MediaPool::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    items.init(allocator);
    nextId = 1;
}

void MediaPool::free() {
    Allocator* a = allocatorOrDefault(allocator);
    for (MediaSource* s : items) freeRecord(a, s);
    items.free();
}

namespace MediaSources {

bool isYouTubePath(const char* path) {
    return path && std::strncmp(path, kYouTubePrefix, kYouTubePrefixLength) == 0 && path[kYouTubePrefixLength] != 0;
}

MediaSource* byId(MediaPool* pool, int32_t id) {
    return const_cast<MediaSource*>(byId(static_cast<const MediaPool*>(pool), id));
}

const MediaSource* byId(const MediaPool* pool, int32_t id) {
    if (id == 0) return nullptr;
    for (const MediaSource* s : pool->items)
        if (s->id == id) return s;
    return nullptr;
}

int32_t addNamed(MediaPool* pool, const char* name, const char* path) {
    int32_t id = freeId(pool);
    if (id == 0) return 0;
    MediaSource* s = namedRecord(pool, name, path);
    if (!s) return 0;
    adopt(pool, s, id);
    return id;
}

bool addWithId(MediaPool* pool, int32_t id, const char* name, const char* path) {
    if (id <= 0 || byId(pool, id)) return false;
    MediaSource* s = namedRecord(pool, name, path);
    if (!s) return false;
    adopt(pool, s, id);
    return true;
}

int32_t addAudio(MediaPool* pool, const char* name, const float* samples, uint64_t frames, uint32_t channels,
                 double sampleRate) {
    if (!isAudioInput(samples, frames, channels, sampleRate)) return 0;
    int32_t id = freeId(pool);
    if (id == 0) return 0;
    MediaSource* s = namedRecord(pool, name, nullptr);
    if (!s) return 0;
    if (!storeAudio(pool, s, samples, frames, channels, sampleRate)) {
        freeRecord(allocatorOrDefault(pool->allocator), s);
        return 0;
    }
    adopt(pool, s, id);
    return id;
}

bool setAudio(MediaPool* pool, int32_t id, const float* samples, uint64_t frames, uint32_t channels,
              double sampleRate) {
    MediaSource* s = byId(pool, id);
    if (!s || isYouTube(*s) || s->picture) return false;
    if (!isAudioInput(samples, frames, channels, sampleRate)) return false;
    return storeAudio(pool, s, samples, frames, channels, sampleRate);
}

int32_t addYouTube(MediaPool* pool, const char* name, const char* videoId, double duration) {
    if (!isVideoIdText(videoId, kMaxYouTubeIdLength)) return 0;
    char path[kYouTubePrefixLength + kMaxYouTubeIdLength + 1];
    std::memcpy(path, kYouTubePrefix, kYouTubePrefixLength);
    std::strcpy(path + kYouTubePrefixLength, videoId);
    int32_t id = addNamed(pool, name, path);
    if (id != 0 && isValidDuration(duration)) byId(pool, id)->duration = duration;
    return id;
}

bool setVideoDuration(MediaPool* pool, int32_t id, double seconds) {
    MediaSource* s = byId(pool, id);
    if (!s || !isValidDuration(seconds)) return false;
    if (!hasVideo(*s) && !s->picture) return false;
    s->duration = seconds;
    return true;
}

bool linkVideo(MediaPool* pool, int32_t id, const char* videoId, double shift, double duration) {
    MediaSource* s = byId(pool, id);
    if (!s || isYouTube(*s) || s->picture) return false;
    if (!videoId || !*videoId) {
        std::memset(s->videoId, 0, sizeof s->videoId);
        s->videoShift = 0.0;
        s->duration = 0.0;
        return true;
    }
    if (!isVideoIdText(videoId, kMaxLinkedVideoIdLength)) return false;
    if (!(std::fabs(shift) < kMaxMediaSeconds) || !isValidDuration(duration)) return false;
    setRowText(s->videoId, videoId);
    s->videoShift = shift;
    s->duration = duration;
    return true;
}

int32_t addPicture(MediaPool* pool, const char* name, const char* path, double duration) {
    if (isYouTubePath(path) || !isValidDuration(duration)) return 0;
    int32_t id = addNamed(pool, name, path);
    if (id == 0) return 0;
    MediaSource* s = byId(pool, id);
    s->picture = 1;
    s->duration = duration;
    return id;
}

bool setPictureDuration(MediaPool* pool, int32_t id, double seconds) {
    MediaSource* s = byId(pool, id);
    if (!s || !isValidDuration(seconds)) return false;
    if (hasAudio(*s) || s->frameCount > 0 || hasVideo(*s) || s->overviewFrames > 0) return false;
    s->picture = 1;
    s->duration = seconds;
    return true;
}

bool setPictureSize(MediaPool* pool, int32_t id, int32_t width, int32_t height) {
    MediaSource* s = byId(pool, id);
    if (!s || width < 0 || height < 0) return false;
    s->pictureWidth = width;
    s->pictureHeight = height;
    return true;
}

bool setPath(MediaPool* pool, int32_t id, const char* path) {
    MediaSource* s = byId(pool, id);
    if (!s) return false;
    if (!path) path = "";
    if (std::strlen(path) > kMaxPathLength) return false;
    // A YouTube video never holds audio and is never a picture.
    if (isYouTubePath(path) && (hasAudio(*s) || s->overviewFrames > 0 || s->picture)) return false;
    std::memset(s->path, 0, sizeof s->path);
    std::memcpy(s->path, path, std::strlen(path));
    return true;
}

bool setOverview(MediaPool* pool, int32_t id, double sampleRate, uint64_t frames, uint32_t level,
                 const int8_t* bytes, uint32_t count) {
    MediaSource* s = byId(pool, id);
    if (!s || level >= kOverviewLevels || frames == 0) return false;
    if (!(sampleRate > 0.0 && sampleRate <= kMaxOverviewRate)) return false;
    if (count > 0 && !bytes) return false;
    if (count > UINT32_MAX / 2 || count != pairsAtLevel(frames, level)) return false;
    if (hasAudio(*s) || isYouTube(*s)) return false;
    clearOverview(s);
    Array<float>& target = s->overview[level];
    target.grow(uint64_t(count) * 2);
    for (uint64_t i = 0; i < uint64_t(count) * 2; ++i)
        target.push(bytes[i] == -128 ? -1.0f : float(bytes[i]) / 127.0f);
    buildLevelsAbove(s, level);
    s->sampleRate = sampleRate;
    s->overviewFrames = frames;
    return true;
}

bool overviewBytes(const MediaPool* pool, int32_t id, uint32_t level, Array<int8_t>* out) {
    const MediaSource* s = byId(pool, id);
    if (!s || !out || level >= kOverviewLevels || !hasAudio(*s)) return false;
    const Array<float>& values = s->overview[level];
    out->grow(uint64_t(out->count) + values.count);
    for (float v : values) {
        double scaled = 127.0 * double(v);
        if (!(scaled > -127.0)) scaled = std::isnan(scaled) ? 0.0 : -127.0;
        if (scaled > 127.0) scaled = 127.0;
        out->push(int8_t(std::round(scaled)));
    }
    return true;
}

uint64_t memoryBytes(const MediaPool* pool) {
    uint64_t total = 0;
    for (const MediaSource* s : pool->items)
        if (s->samples) total += s->frameCount * kBytesPerFrame;
    return total;
}

}  // namespace MediaSources

}  // namespace kv

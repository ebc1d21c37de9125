#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

constexpr uint32_t kOverviewLevels = 8;
// Level k of an overview holds one (minimum, maximum) pair per 64 x 4^k frames.
constexpr uint64_t kOverviewBaseFrames = 64;
// Durations of pictures and videos, and the size of a video shift, stay below this.
constexpr double kMaxMediaSeconds = 1000000.0;

// One recording, video or picture of the song, referred to by id from the
// timeline. Kinds by their fields: audio (samples, or an overview received
// without them); a YouTube video (path "youtube:<id>", never audio); a picture
// (`picture` set, never audio or video); a plain named source.
struct MediaSource {
    int32_t id;
    char name[64];
    float* samples;  // interleaved left, right; null without decoded audio
    uint64_t frameCount;
    double sampleRate;
    Array<float> overview[kOverviewLevels];  // (minimum <= 0, maximum >= 0) pairs
    int32_t pictureWidth;
    int32_t pictureHeight;
    char path[1024];  // as the song file states it, or "youtube:<id>"
    uint64_t overviewFrames;  // frames of an overview received without samples
    double duration;          // seconds of a picture or a video
    char videoId[16];         // a YouTube video linked to an audio source
    double videoShift;        // seconds where the linked video starts against the audio
    uint8_t picture;
    // Kept for the song file and the session layer.
    uint8_t keptInSong;  // the take is stored inside the song
    char take[37];       // take id text, empty when not a take
    char atPath[1024];   // absolute path recorded when the song was saved

    // Copies text into a 64-byte name field, cut to at most 63 bytes at a
    // character boundary and zero-filled; null counts as empty.
    static void setName(char* field, const char* text);
};

// The song's media sources. Ids come from the pool's own counter and are
// never reused.
struct MediaPool {
    Allocator* allocator = nullptr;
    Array<MediaSource*> items;  // in the order they were added
    int32_t nextId = 1;

    void init(Allocator* a);
    void free();
};

namespace MediaSources {

// Every operation answers 0 or false, and changes nothing, for a missing id,
// a refused kind or an invalid value.
MediaSource* byId(MediaPool* pool, int32_t id);
const MediaSource* byId(const MediaPool* pool, int32_t id);

int32_t addNamed(MediaPool* pool, const char* name, const char* path);
bool addWithId(MediaPool* pool, int32_t id, const char* name, const char* path);
int32_t addAudio(MediaPool* pool, const char* name, const float* samples, uint64_t frames, uint32_t channels,
                 double sampleRate);
bool setAudio(MediaPool* pool, int32_t id, const float* samples, uint64_t frames, uint32_t channels,
              double sampleRate);
int32_t addYouTube(MediaPool* pool, const char* name, const char* videoId, double duration);
bool setVideoDuration(MediaPool* pool, int32_t id, double seconds);
bool linkVideo(MediaPool* pool, int32_t id, const char* videoId, double shift, double duration);
int32_t addPicture(MediaPool* pool, const char* name, const char* path, double duration);
bool setPictureDuration(MediaPool* pool, int32_t id, double seconds);
bool setPictureSize(MediaPool* pool, int32_t id, int32_t width, int32_t height);
bool setPath(MediaPool* pool, int32_t id, const char* path);

// Gives a source without decoded audio an overview received from elsewhere:
// `count` pairs of level `level` as signed bytes (2 a pair); coarser levels
// are built from it.
bool setOverview(MediaPool* pool, int32_t id, double sampleRate, uint64_t frames, uint32_t level,
                 const int8_t* bytes, uint32_t count);
// Appends one overview level of a source with decoded audio as signed bytes.
bool overviewBytes(const MediaPool* pool, int32_t id, uint32_t level, Array<int8_t>* out);

// Bytes of decoded audio held by all sources.
uint64_t memoryBytes(const MediaPool* pool);

// A path of the form "youtube:" followed by a video id.
bool isYouTubePath(const char* path);

}  // namespace MediaSources

}  // namespace kv

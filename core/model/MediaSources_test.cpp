#include "core/model/MediaSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

// Tracks live bytes so a test can see every block come back, and can refuse
// allocations on demand.
struct TrackingAllocator {
    Allocator record{};
    int64_t liveBytes = 0;
    bool refuse = false;

    TrackingAllocator() {
        record.user = this;
        record.alloc = [](void* u, uint64_t size, uint64_t align) -> void* {
            auto* self = static_cast<TrackingAllocator*>(u);
            if (self->refuse) return nullptr;
            self->liveBytes += int64_t(size);
            return defaultAlloc(nullptr, size, align);
        };
        record.free = [](void* u, void* p, uint64_t size) {
            static_cast<TrackingAllocator*>(u)->liveBytes -= int64_t(size);
            defaultFree(nullptr, p, size);
        };
    }
};

struct Pool {
    TrackingAllocator heap;
    MediaPool pool{};
    Pool() { pool.init(&heap.record); }
    ~Pool() {
        pool.free();
        EXPECT_EQ(heap.liveBytes, 0);
    }
    MediaPool* operator->() { return &pool; }
    MediaSource* byId(int32_t id) { return MediaSources::byId(&pool, id); }
};

uint32_t pairs(const MediaSource* s, uint32_t level) { return s->overview[level].count / 2; }

TEST(MediaSources, AddAudioRefusesBadInput) {
    const float samples[6] = {};
    struct Case {
        const float* samples;
        uint64_t frames;
        uint32_t channels;
        double rate;
    };
    const Case cases[] = {{samples, 2, 3, 48000}, {nullptr, 2, 1, 48000}, {samples, 0, 1, 48000},
                          {samples, 2, 1, 0},     {samples, 2, 0, 48000}, {samples, 2, 2, NAN},
                          {samples, 2, 2, -1},    {samples, 2, 2, INFINITY}};
    Pool pool;
    for (const Case& c : cases) {
        EXPECT_EQ(MediaSources::addAudio(&pool.pool, "x", c.samples, c.frames, c.channels, c.rate), 0);
        EXPECT_EQ(pool->nextId, 1);
    }
    EXPECT_EQ(pool->items.count, 0u);
    EXPECT_EQ(MediaSources::addAudio(&pool.pool, "x", samples, 3, 2, 44100), 1);
    EXPECT_EQ(pool->nextId, 2);
}

TEST(MediaSources, AudioIsStoredAsStereoWithAnOverview) {
    Pool pool;
    std::vector<float> mono(100);
    for (int i = 0; i < 100; ++i) mono[i] = i == 10 ? -0.8f : (i == 70 ? 0.6f : 0.1f);
    int32_t id = MediaSources::addAudio(&pool.pool, "Take", mono.data(), 100, 1, 48000);
    ASSERT_NE(id, 0);
    const MediaSource* s = pool.byId(id);
    EXPECT_EQ(s->frameCount, 100u);
    EXPECT_EQ(s->sampleRate, 48000);
    EXPECT_EQ(s->samples[20], -0.8f);
    EXPECT_EQ(s->samples[21], -0.8f);
    EXPECT_EQ(pairs(s, 0), 2u);
    for (uint32_t k = 1; k < 8; ++k) EXPECT_EQ(pairs(s, k), 1u) << k;
    EXPECT_FLOAT_EQ(s->overview[0][0], -0.8f);
    EXPECT_FLOAT_EQ(s->overview[0][1], 0.1f);
    EXPECT_FLOAT_EQ(s->overview[0][2], 0.0f);  // the minimum is never above 0
    EXPECT_FLOAT_EQ(s->overview[0][3], 0.6f);
    EXPECT_FLOAT_EQ(s->overview[7][0], -0.8f);
    EXPECT_FLOAT_EQ(s->overview[7][1], 0.6f);
    EXPECT_EQ(MediaSources::memoryBytes(&pool.pool), 800u);

    // Stereo: the overview follows the mid of both channels.
    const float stereo[] = {1.0f, -1.0f, 0.5f, 0.25f};
    ASSERT_TRUE(MediaSources::setAudio(&pool.pool, id, stereo, 2, 2, 44100));
    EXPECT_EQ(s->frameCount, 2u);
    EXPECT_EQ(s->samples[1], -1.0f);
    EXPECT_EQ(pairs(s, 0), 1u);
    EXPECT_FLOAT_EQ(s->overview[0][1], 0.375f);
    EXPECT_EQ(MediaSources::memoryBytes(&pool.pool), 16u);
}

TEST(MediaSources, LevelsHoldOnePairPerSpan) {
    Pool pool;
    std::vector<float> audio(2 * 300000, 0.25f);
    int32_t id = MediaSources::addAudio(&pool.pool, "", audio.data(), 300000, 2, 48000);
    const MediaSource* s = pool.byId(id);
    uint64_t span = 64;
    for (uint32_t k = 0; k < 8; ++k, span *= 4) EXPECT_EQ(pairs(s, k), (300000 + span - 1) / span) << k;
}

TEST(MediaSources, FailedAllocationChangesNothing) {
    Pool pool;
    const float a[] = {0.5f, 0.5f};
    int32_t id = MediaSources::addAudio(&pool.pool, "a", a, 2, 1, 100);
    pool.heap.refuse = true;
    const float b[] = {-0.5f, -0.5f, -0.5f};
    EXPECT_EQ(MediaSources::addAudio(&pool.pool, "b", b, 3, 1, 100), 0);
    EXPECT_EQ(MediaSources::addNamed(&pool.pool, "c", "c.wav"), 0);
    EXPECT_FALSE(MediaSources::setAudio(&pool.pool, id, b, 3, 1, 100));
    pool.heap.refuse = false;
    EXPECT_EQ(pool->nextId, 2);
    EXPECT_EQ(pool.byId(id)->frameCount, 2u);
    EXPECT_EQ(pool.byId(id)->samples[0], 0.5f);
}

TEST(MediaSources, ReceivedOverview) {
    Pool pool;
    int32_t id = MediaSources::addNamed(&pool.pool, "remote", "take.wav");
    std::vector<int8_t> bytes(2 * 977, 0);
    bytes[0] = -128;
    bytes[1] = 127;
    bytes[2] = -64;
    bytes[9] = 100;
    EXPECT_FALSE(MediaSources::setOverview(&pool.pool, id, 48000, 1000000, 2, bytes.data(), 976));
    EXPECT_FALSE(MediaSources::setOverview(&pool.pool, id, 48000, 1000000, 8, bytes.data(), 977));
    EXPECT_FALSE(MediaSources::setOverview(&pool.pool, id, 1000001, 1000000, 2, bytes.data(), 977));
    EXPECT_FALSE(MediaSources::setOverview(&pool.pool, id, 48000, 0, 2, bytes.data(), 0));
    EXPECT_FALSE(MediaSources::setOverview(&pool.pool, id, 48000, 1000000, 2, nullptr, 977));
    ASSERT_TRUE(MediaSources::setOverview(&pool.pool, id, 48000, 1000000, 2, bytes.data(), 977));
    const MediaSource* s = pool.byId(id);
    EXPECT_EQ(s->overviewFrames, 1000000u);
    EXPECT_EQ(s->sampleRate, 48000);
    EXPECT_EQ(pairs(s, 0), 0u);
    EXPECT_EQ(pairs(s, 1), 0u);
    EXPECT_EQ(pairs(s, 2), 977u);
    EXPECT_EQ(pairs(s, 3), 245u);
    EXPECT_EQ(pairs(s, 7), 1u);
    EXPECT_FLOAT_EQ(s->overview[2][0], -1.0f);
    EXPECT_FLOAT_EQ(s->overview[2][1], 1.0f);
    EXPECT_FLOAT_EQ(s->overview[2][2], -64.0f / 127);
    EXPECT_FLOAT_EQ(s->overview[3][1], 1.0f);
    EXPECT_FLOAT_EQ(s->overview[3][3], 100.0f / 127);
    EXPECT_EQ(MediaSources::memoryBytes(&pool.pool), 0u);
    Array<int8_t> out{};
    EXPECT_FALSE(MediaSources::overviewBytes(&pool.pool, id, 2, &out));  // no decoded audio to send

    // Not for decoded audio, nor for a YouTube video.
    const float audio[] = {0.1f};
    int32_t withAudio = MediaSources::addAudio(&pool.pool, "", audio, 1, 1, 48000);
    int8_t pair[2] = {0, 0};
    EXPECT_FALSE(MediaSources::setOverview(&pool.pool, withAudio, 48000, 1, 0, pair, 1));
    int32_t video = MediaSources::addYouTube(&pool.pool, "", "abc", 10);
    EXPECT_FALSE(MediaSources::setOverview(&pool.pool, video, 48000, 1, 0, pair, 1));
    // Audio arriving later replaces the received overview.
    ASSERT_TRUE(MediaSources::setAudio(&pool.pool, id, audio, 1, 1, 44100));
    EXPECT_EQ(s->overviewFrames, 0u);
    EXPECT_EQ(pairs(s, 2), 1u);
}

TEST(MediaSources, OverviewTravelsAsBytes) {
    Pool pool;
    struct Case {
        float sample;
        int8_t low, high;
    };
    const Case cases[] = {{0.5f, 0, 64}, {-1.0f, -127, 0}, {-0.5f, -64, 0}, {2.0f, 0, 127}, {0.0f, 0, 0}};
    for (const Case& c : cases) {
        float frame[] = {c.sample};
        int32_t id = MediaSources::addAudio(&pool.pool, "", frame, 1, 1, 8000);
        Array<int8_t> out{};
        out.push(42);  // appended after what is there
        ASSERT_TRUE(MediaSources::overviewBytes(&pool.pool, id, 0, &out));
        ASSERT_EQ(out.count, 3u);
        EXPECT_EQ(out[1], c.low) << c.sample;
        EXPECT_EQ(out[2], c.high) << c.sample;
        EXPECT_FALSE(MediaSources::overviewBytes(&pool.pool, id, 8, &out));
        out.free();
    }

    // Sent and received, a level comes back within 1/127.
    std::vector<float> audio(5000);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = float(std::sin(double(i) * 0.01) * 0.9);
    int32_t from = MediaSources::addAudio(&pool.pool, "", audio.data(), 5000, 1, 8000);
    Array<int8_t> sent{};
    ASSERT_TRUE(MediaSources::overviewBytes(&pool.pool, from, 1, &sent));
    int32_t to = MediaSources::addNamed(&pool.pool, "copy", "");
    ASSERT_TRUE(MediaSources::setOverview(&pool.pool, to, 8000, 5000, 1, sent.data, sent.count / 2));
    const MediaSource* a = pool.byId(from);
    const MediaSource* b = pool.byId(to);
    for (uint32_t k = 1; k < 8; ++k) {
        ASSERT_EQ(a->overview[k].count, b->overview[k].count);
        for (uint32_t i = 0; i < a->overview[k].count; ++i)
            EXPECT_NEAR(a->overview[k][i], b->overview[k][i], 1.0 / 127) << k << " " << i;
    }
    sent.free();
}

TEST(MediaSources, YouTubeVideos) {
    Pool pool;
    const std::string longest(32, 'a');
    struct Case {
        const char* id;
        bool ok;
    };
    const Case cases[] = {{"dQw4w9WgXcQ", true}, {longest.c_str(), true}, {"a-b_C9", true},
                          {"", false},           {nullptr, false},        {"a.b", false},
                          {"a b", false}};
    for (const Case& c : cases) EXPECT_EQ(MediaSources::addYouTube(&pool.pool, "v", c.id, 5) != 0, c.ok) << c.id;
    EXPECT_EQ(MediaSources::addYouTube(&pool.pool, "v", (longest + "a").c_str(), 5), 0);
    int32_t id = MediaSources::addYouTube(&pool.pool, "Video", "abc", 2e6);  // duration ignored
    ASSERT_NE(id, 0);
    MediaSource* s = pool.byId(id);
    EXPECT_STREQ(s->path, "youtube:abc");
    EXPECT_EQ(s->duration, 0.0);
    EXPECT_TRUE(MediaSources::setVideoDuration(&pool.pool, id, 312.5));
    EXPECT_EQ(s->duration, 312.5);
    EXPECT_FALSE(MediaSources::setVideoDuration(&pool.pool, id, -1));
    const float audio[] = {0.1f};
    EXPECT_FALSE(MediaSources::setAudio(&pool.pool, id, audio, 1, 1, 48000));
    EXPECT_FALSE(MediaSources::linkVideo(&pool.pool, id, "xyz", 0, 1));
    EXPECT_FALSE(MediaSources::setPictureDuration(&pool.pool, id, 4));
}

TEST(MediaSources, LinkedVideos) {
    Pool pool;
    const float audio[] = {0.1f};
    int32_t id = MediaSources::addAudio(&pool.pool, "", audio, 1, 1, 48000);
    MediaSource* s = pool.byId(id);
    EXPECT_FALSE(MediaSources::setVideoDuration(&pool.pool, id, 3));  // no video yet
    struct Case {
        const char* video;
        double shift, duration;
        bool ok;
    };
    const Case cases[] = {{"abcdefghijklmno", -2.5, 100, true}, {"abcdefghijklmnop", 0, 1, false},
                          {"ab.c", 0, 1, false},                {"abc", 1e6, 1, false},
                          {"abc", NAN, 1, false},               {"abc", 0, -1, false},
                          {"abc", -999999, 1e6, true}};
    for (const Case& c : cases)
        EXPECT_EQ(MediaSources::linkVideo(&pool.pool, id, c.video, c.shift, c.duration), c.ok) << c.video;
    EXPECT_STREQ(s->videoId, "abc");
    EXPECT_EQ(s->videoShift, -999999);
    EXPECT_TRUE(MediaSources::setVideoDuration(&pool.pool, id, 3));
    EXPECT_TRUE(MediaSources::linkVideo(&pool.pool, id, "", 5, 5));
    EXPECT_STREQ(s->videoId, "");
    EXPECT_EQ(s->videoShift, 0.0);
    EXPECT_EQ(s->duration, 0.0);
    EXPECT_TRUE(MediaSources::linkVideo(&pool.pool, id, nullptr, 0, 0));
}

TEST(MediaSources, Pictures) {
    Pool pool;
    EXPECT_EQ(MediaSources::addPicture(&pool.pool, "p", "youtube:abc", 4), 0);
    EXPECT_EQ(MediaSources::addPicture(&pool.pool, "p", "cover.png", 1000001), 0);
    EXPECT_EQ(pool->nextId, 1);
    int32_t id = MediaSources::addPicture(&pool.pool, "p", "youtube:", 4);  // no id: a plain path
    ASSERT_NE(id, 0);
    MediaSource* s = pool.byId(id);
    EXPECT_EQ(s->picture, 1);
    EXPECT_EQ(s->duration, 4);
    EXPECT_FALSE(MediaSources::linkVideo(&pool.pool, id, "abc", 0, 1));
    const float audio[] = {0.1f};
    EXPECT_FALSE(MediaSources::setAudio(&pool.pool, id, audio, 1, 1, 48000));
    EXPECT_TRUE(MediaSources::setVideoDuration(&pool.pool, id, 9));
    EXPECT_TRUE(MediaSources::setPictureSize(&pool.pool, id, 640, 480));
    EXPECT_FALSE(MediaSources::setPictureSize(&pool.pool, id, -1, 480));
    EXPECT_EQ(s->pictureWidth, 640);

    int32_t plain = MediaSources::addNamed(&pool.pool, "still", "a.jpg");
    EXPECT_FALSE(MediaSources::setPictureDuration(&pool.pool, plain, NAN));
    EXPECT_TRUE(MediaSources::setPictureDuration(&pool.pool, plain, 2));
    EXPECT_EQ(pool.byId(plain)->picture, 1);
    int32_t withAudio = MediaSources::addAudio(&pool.pool, "", audio, 1, 1, 48000);
    EXPECT_FALSE(MediaSources::setPictureDuration(&pool.pool, withAudio, 2));
}

TEST(MediaSources, IdsAndLookups) {
    Pool pool;
    EXPECT_EQ(MediaSources::addNamed(&pool.pool, "a", nullptr), 1);
    EXPECT_EQ(MediaSources::addNamed(&pool.pool, nullptr, "b.wav"), 2);
    EXPECT_FALSE(MediaSources::addWithId(&pool.pool, 2, "dup", ""));
    EXPECT_FALSE(MediaSources::addWithId(&pool.pool, 0, "zero", ""));
    EXPECT_FALSE(MediaSources::addWithId(&pool.pool, -4, "negative", ""));
    EXPECT_TRUE(MediaSources::addWithId(&pool.pool, 40, "remote", "r.wav"));
    EXPECT_EQ(pool->nextId, 41);
    EXPECT_TRUE(MediaSources::addWithId(&pool.pool, 7, "remote", "r.wav"));
    EXPECT_EQ(pool->nextId, 41);
    EXPECT_EQ(MediaSources::addNamed(&pool.pool, "c", ""), 41);
    EXPECT_EQ(pool.byId(0), nullptr);
    EXPECT_EQ(pool.byId(3), nullptr);
    EXPECT_STREQ(pool.byId(40)->path, "r.wav");
    EXPECT_STREQ(pool.byId(1)->path, "");
    EXPECT_STREQ(pool.byId(2)->name, "");

    // The last id is handed out once; after it the ids have run out.
    EXPECT_TRUE(MediaSources::addWithId(&pool.pool, INT32_MAX, "last", ""));
    EXPECT_EQ(pool->nextId, INT32_MAX);
    EXPECT_EQ(MediaSources::addNamed(&pool.pool, "more", ""), 0);
}

TEST(MediaSources, NamesAndPathsAreCut) {
    struct Case {
        std::string text;
        size_t kept;
    };
    const Case cases[] = {
        {std::string(70, 'n'), 63},
        {std::string(62, 'n') + "\xC3\xA9" + "x", 62},  // a two-byte character on bytes 63 and 64
        {std::string(61, 'n') + "\xC3\xA9" + "x", 63},
        {"short", 5},
    };
    for (const Case& c : cases) {
        char field[64];
        std::memset(field, 'z', sizeof field);
        MediaSource::setName(field, c.text.c_str());
        EXPECT_EQ(std::strlen(field), c.kept);
        EXPECT_EQ(std::string(field), c.text.substr(0, c.kept));
        for (size_t i = c.kept; i < 64; ++i) EXPECT_EQ(field[i], 0);
    }

    Pool pool;
    int32_t id = MediaSources::addNamed(&pool.pool, "n", std::string(1500, 'p').c_str());
    EXPECT_EQ(std::strlen(pool.byId(id)->path), 1023u);
    EXPECT_FALSE(MediaSources::setPath(&pool.pool, id, std::string(1024, 'q').c_str()));
    EXPECT_EQ(pool.byId(id)->path[0], 'p');
    EXPECT_TRUE(MediaSources::setPath(&pool.pool, id, std::string(1023, 'q').c_str()));
    EXPECT_EQ(pool.byId(id)->path[1022], 'q');
    EXPECT_TRUE(MediaSources::setPath(&pool.pool, id, "short.wav"));
    EXPECT_EQ(pool.byId(id)->path[10], 0);
    EXPECT_FALSE(MediaSources::setPath(&pool.pool, 99, "x"));
    // A source holding audio never becomes a YouTube video.
    const float audio[] = {0.1f};
    int32_t withAudio = MediaSources::addAudio(&pool.pool, "", audio, 1, 1, 48000);
    EXPECT_FALSE(MediaSources::setPath(&pool.pool, withAudio, "youtube:abc"));
    EXPECT_TRUE(MediaSources::setPath(&pool.pool, id, "youtube:abc"));
}

}  // namespace
}  // namespace kv

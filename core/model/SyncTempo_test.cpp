#include <gtest/gtest.h>

#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

using Doc = TestDocument;

uint32_t addRecording(Document* d, int32_t source, double start) {
    RecordingPlacement r{d->takeNextId(), uint32_t(source), start, 100, 0, {}};
    d->put(kRecordRecordingPlacement, r.id, &r, nullptr, nullptr, UINT32_MAX);
    return r.id;
}

void addPin(Document* d, uint32_t recording, int64_t tick, double seconds, uint8_t kind = kSyncPinAnchor) {
    SyncPin p{d->takeNextId(), recording, tick, seconds, kind, {}};
    d->put(kRecordSyncPin, p.id, &p, nullptr, nullptr, UINT32_MAX);
}

int32_t audioSource(Document* d) {
    float samples[2000] = {};
    return MediaSources::addAudio(&d->media, "Take", samples, 1000, 2, 1000.0);
}

TEST(SyncTempo, NothingToFollow) {
    Doc doc;
    doc->rebuildSyncTempo();
    EXPECT_EQ(doc->synced, 0);
    EXPECT_EQ(doc->recordingMaps.count, 0u);
}

TEST(SyncTempo, TwoPinsMakeTheSongFollow) {
    Doc doc;
    uint32_t rec = addRecording(&doc.d, audioSource(&doc.d), 0.0);
    addPin(&doc.d, rec, 0, 1.0);
    addPin(&doc.d, rec, 3840, 3.0);
    EXPECT_EQ(doc->pinnedRecording(), rec);
    EXPECT_EQ(doc->synced, 1);
    ASSERT_EQ(doc->syncedTempo.points.count, 1u);
    EXPECT_DOUBLE_EQ(doc->syncedTempo.points[0].bpm, 120.0);
    EXPECT_DOUBLE_EQ(doc->syncedTempo.startSeconds, 1.0);
    EXPECT_DOUBLE_EQ(doc->syncedTempo.secondsAt(3840), 3.0);
    const RecordingMap* map = doc->recordingMapById(rec);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->points.count, 1u);  // the lead plays at its own speed from its start
    EXPECT_EQ(map->identity, 1);

    uint32_t revision = doc->revision;
    doc->setSyncLeader(kSyncLeaderTab);
    EXPECT_EQ(doc->revision, revision + 1);
    EXPECT_EQ(doc->synced, 0);  // audio cannot follow the song's tempo
    // Now the recording follows the song: one point a pin, rates from the pins.
    map = doc->recordingMapById(rec);
    ASSERT_GE(map->points.count, 2u);
    EXPECT_DOUBLE_EQ(map->points[0].second, 1.0);
    EXPECT_NEAR(map->startRate, 1.0, 1e-12);  // 2 s of media over 2 s of song
}

TEST(SyncTempo, VideoLeadsEvenWhenTheTabLeads) {
    Doc doc;
    int32_t video = MediaSources::addYouTube(&doc->media, "Clip", "abcDEF_123-", 60.0);
    ASSERT_NE(video, 0);
    doc->setSyncLeader(kSyncLeaderTab);
    uint32_t rec = addRecording(&doc.d, video, 0.0);
    addPin(&doc.d, rec, 960, 2.0);
    EXPECT_EQ(doc->synced, 1);
    // One pin: the song's own tempo map, shifted so that the pin's tick falls on its time.
    EXPECT_DOUBLE_EQ(doc->syncedTempo.secondsAt(960), 2.0);
}

TEST(SyncTempo, ASinglePinShiftsAFollowingRecording) {
    Doc doc;
    doc->setSyncLeader(kSyncLeaderTab);
    uint32_t rec = addRecording(&doc.d, audioSource(&doc.d), 0.0);
    addPin(&doc.d, rec, 1920, 3.0);  // 1 s into the song at 120 bpm
    const RecordingMap* map = doc->recordingMapById(rec);
    ASSERT_EQ(map->points.count, 1u);
    EXPECT_DOUBLE_EQ(map->points[0].first, 1.0);
    EXPECT_DOUBLE_EQ(map->points[0].second, 3.0);
    EXPECT_EQ(map->startRate, 1.0);
    EXPECT_EQ(map->identity, 1);
}

TEST(SyncTempo, PinsAtOneTickStayFinite) {
    Doc doc;
    uint32_t rec = addRecording(&doc.d, audioSource(&doc.d), 0.0);
    addPin(&doc.d, rec, 0, 0.5);
    addPin(&doc.d, rec, 1920, 1.5);
    addPin(&doc.d, rec, 1920, 1.7);  // same tick: not compared when pinned
    addPin(&doc.d, rec, 3840, 2.5);
    for (const TempoPoint& p : doc->syncedTempo.points) {
        EXPECT_TRUE(p.bpm > 0.0 && p.bpm < 1e9);
    }
    EXPECT_NEAR(doc->syncedTempo.secondsAt(3840), 2.5, 1e-9);
}

TEST(SyncTempo, TapsAreSmoothedOnlyWhenTheyStillRise) {
    Doc doc;
    uint32_t rec = addRecording(&doc.d, audioSource(&doc.d), 0.0);
    addPin(&doc.d, rec, 0, 0.0);
    addPin(&doc.d, rec, 960, 0.6, kSyncPinTap);
    addPin(&doc.d, rec, 1920, 1.0);
    int64_t ticks[8];
    double seconds[8];
    ASSERT_EQ(doc->collectPins(rec, ticks, seconds, 8), 3u);
    // The tap moves towards the anchors' line (0.5 s at 960).
    EXPECT_LT(seconds[1], 0.6);
    EXPECT_GT(seconds[1], 0.5);
    EXPECT_EQ(seconds[0], 0.0);
    EXPECT_EQ(doc->collectPins(rec, ticks, seconds, 2), 2u);
}

// Smoothed tap times replace the raw ones only when they still rise from pin
// to pin; a fitted line that falls or stays flat leaves every pin as tapped.
TEST(SyncTempo, FittedTapTimesMustRiseStrictly) {
    struct Case {
        const char* what;
        double seconds[3];  // taps at ticks 0, 960 and 1920
        bool smoothed;
    };
    const Case cases[] = {
        {"rising taps", {0.0, 0.6, 1.0}, true},
        {"a falling line", {1.0, 1.2, 0.9}, false},
        {"a flat line: equal fitted times", {1.0, 1.5, 1.0}, false},
    };
    for (const Case& c : cases) {
        Doc doc;
        uint32_t rec = addRecording(&doc.d, audioSource(&doc.d), 0.0);
        for (uint32_t i = 0; i < 3; ++i) addPin(&doc.d, rec, int64_t(i) * 960, c.seconds[i], kSyncPinTap);
        int64_t ticks[3];
        double seconds[3];
        ASSERT_EQ(doc->collectPins(rec, ticks, seconds, 3), 3u) << c.what;
        // All three taps weigh alike, so each is fitted onto the one
        // least-squares line through all three: mean + slope * (tick - 960).
        const double mean = (c.seconds[0] + c.seconds[1] + c.seconds[2]) / 3.0;
        const double slope = (c.seconds[2] - c.seconds[0]) / 1920.0;
        for (uint32_t i = 0; i < 3; ++i) {
            const double line = mean + slope * (double(i) * 960.0 - 960.0);
            EXPECT_NEAR(seconds[i], c.smoothed ? line : c.seconds[i], 1e-12) << c.what << " pin " << i;
        }
    }
}

// The video the song shows: the pinned recording when it is a video without
// audio, else the first such recording in table order, pinned or not.
TEST(SyncTempo, VideoRecordingPrefersThePinnedVideo) {
    enum Source { kAudio, kVideo, kAudioWithVideo, kPicture, kMissing };
    struct Rec {
        Source source;
        bool pinned;
    };
    struct Case {
        const char* what;
        std::vector<Rec> recordings;
        int want;  // index into recordings, -1 for none
    };
    const Case cases[] = {
        {"no recordings", {}, -1},
        {"only audio, pinned", {{kAudio, true}}, -1},
        {"audio with a linked video has audio", {{kAudioWithVideo, true}}, -1},
        {"a picture is no video", {{kPicture, false}}, -1},
        {"a missing source", {{kMissing, true}}, -1},
        {"an unpinned video", {{kAudio, true}, {kVideo, false}}, 1},
        {"the pinned video before an earlier one", {{kVideo, false}, {kVideo, true}}, 1},
        {"the first of two unpinned videos", {{kPicture, false}, {kVideo, false}, {kVideo, false}}, 1},
        {"a pinned audio leads, the first video shows", {{kVideo, false}, {kAudio, true}, {kVideo, false}}, 0},
    };
    for (const Case& c : cases) {
        Doc doc;
        std::vector<uint32_t> ids;
        for (const Rec& r : c.recordings) {
            int32_t source = 999;
            switch (r.source) {
                case kAudio: source = audioSource(&doc.d); break;
                case kVideo: source = MediaSources::addYouTube(&doc->media, "Clip", "abcDEF_123-", 60.0); break;
                case kAudioWithVideo:
                    source = audioSource(&doc.d);
                    ASSERT_TRUE(MediaSources::linkVideo(&doc->media, source, "abcDEF_123-", 0.0, 60.0));
                    break;
                case kPicture: source = MediaSources::addPicture(&doc->media, "Cover", "cover.png", 5.0); break;
                case kMissing: break;
            }
            ASSERT_NE(source, 0) << c.what;
            ids.push_back(addRecording(&doc.d, source, 0.0));
            if (r.pinned) addPin(&doc.d, ids.back(), 960, 1.0);
        }
        EXPECT_EQ(doc->videoRecording(), c.want < 0 ? 0u : ids[size_t(c.want)]) << c.what;
    }
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv

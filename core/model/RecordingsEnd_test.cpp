#include <gtest/gtest.h>

#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

uint32_t addRecording(Document* d, int32_t source, double start) {
    RecordingPlacement r{d->takeNextId(), uint32_t(source), start, 100, 0, {}};
    d->put(kRecordRecordingPlacement, r.id, &r, nullptr, nullptr, UINT32_MAX);
    return r.id;
}

int32_t audioSeconds(Document* d, uint64_t frames) {
    std::vector<float> samples(frames * 2, 0.0f);
    return MediaSources::addAudio(&d->media, "Take", samples.data(), frames, 2, 1000.0);
}

TEST(RecordingsEnd, LatestEndOverAudioPicturesAndVideos) {
    TestDocument doc;
    EXPECT_EQ(doc->recordingsEndSeconds(), 0.0);
    addRecording(&doc.d, audioSeconds(&doc.d, 1500), 2.0);  // 1.5 s of audio
    EXPECT_DOUBLE_EQ(doc->recordingsEndSeconds(), 3.5);
    addRecording(&doc.d, MediaSources::addYouTube(&doc.d.media, "Clip", "abcdefghijk", 10.0), 1.0);
    EXPECT_DOUBLE_EQ(doc->recordingsEndSeconds(), 11.0);
    // Neither audio nor a length, or a source that is gone: no end.
    addRecording(&doc.d, MediaSources::addNamed(&doc.d.media, "Empty", "empty.wav"), 50.0);
    addRecording(&doc.d, 999, 60.0);
    EXPECT_DOUBLE_EQ(doc->recordingsEndSeconds(), 11.0);
}

TEST(RecordingsEnd, FollowsARecordingStretchedToTheSong) {
    TestDocument doc;
    uint32_t rec = addRecording(&doc.d, audioSeconds(&doc.d, 8000), 0.0);  // 8 s of audio
    for (auto [tick, seconds] : {std::pair<int64_t, double>{0, 0.0}, {3840, 4.0}}) {
        SyncPin p{doc->takeNextId(), rec, tick, seconds, kSyncPinAnchor, {}};
        doc->put(kRecordSyncPin, p.id, &p, nullptr, nullptr, UINT32_MAX);
    }
    doc->setSyncLeader(kSyncLeaderTab);
    // 4 s of media over 2 s of song at 120 bpm: the 8 s end at song second 4.
    EXPECT_NEAR(doc->recordingsEndSeconds(), 4.0, 1e-9);
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/edit/EditQueries.h"
#include "core/edit/StepTesting.h"

namespace kv {
namespace {

struct MarkerEditsTest : ::testing::Test, EditFixture {
    uint32_t addMarker(int64_t tick, const char* name = "Verse") {
        uint32_t id = 0;
        EXPECT_EQ(e.addMarker(tick, name, 0, &id), kEditDone);
        return id;
    }
    uint32_t audioSource() {
        const float samples[8] = {};
        return uint32_t(MediaSources::addAudio(&d.media, "Take", samples, 4, 2, 44100.0));
    }
    uint32_t pictureSource() { return uint32_t(MediaSources::addPicture(&d.media, "Cover", "cover.png", 30.0)); }
    uint32_t recording(double start = 0.0) {
        uint32_t id = 0;
        EXPECT_EQ(e.addRecording(audioSource(), start, &id), kEditDone);
        return id;
    }
    uint32_t pinCount(uint32_t rec) const {
        uint32_t n = 0;
        for (const SyncPin& p : d.syncPins) n += p.recording == rec;
        return n;
    }
};

TEST_F(MarkerEditsTest, AddMarkerNamesAndRefuses) {
    uint32_t id = 0;
    expectOneStep(*this, "Add Marker", [&] { return e.addMarker(960, nullptr, 0x336699, &id); });
    ASSERT_NE(d.markerById(id), nullptr);
    EXPECT_STREQ(d.markerById(id)->name, "Marker");
    EXPECT_EQ(d.markerById(id)->color, 0x336699u);
    uint32_t other = 0;
    ASSERT_EQ(e.addMarker(0, "", 0, &other), kEditDone);
    EXPECT_STREQ(d.markerById(other)->name, "Marker");

    struct Case {
        int64_t tick;
        uint32_t colour;
    };
    const Case cases[] = {{960, 0}, {-1, 0}, {1920, 0x1000000}};
    for (const Case& c : cases) {
        uint32_t out = 99;
        expectNoStep(*this, kEditRefused, [&] { return e.addMarker(c.tick, "X", c.colour, &out); },
                     std::to_string(c.tick));
        EXPECT_EQ(out, 0u);
    }
}

TEST_F(MarkerEditsTest, MoveRenameColourAndDelete) {
    const uint32_t a = addMarker(0, "Intro"), b = addMarker(3840, "Verse");
    expectNoStep(*this, kEditDone, [&] { return e.moveMarker(a, 0); });
    expectNoStep(*this, kEditRefused, [&] { return e.moveMarker(a, 3840); });
    expectNoStep(*this, kEditRefused, [&] { return e.moveMarker(a, -5); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.moveMarker(999, 10); });
    expectOneStep(*this, "Move Marker", [&] { return e.moveMarker(a, 7680); });
    EXPECT_EQ(d.markers[0].id, b);  // the table stays in tick order

    expectNoStep(*this, kEditBadArgument, [&] { return e.renameMarker(a, ""); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.renameMarker(a, nullptr); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.renameMarker(999, "X"); });
    expectNoStep(*this, kEditDone, [&] { return e.renameMarker(a, "Intro"); });
    const std::string longName(60, 'n');
    expectOneStep(*this, "Rename Marker", [&] { return e.renameMarker(a, longName.c_str()); });
    EXPECT_EQ(std::strlen(d.markerById(a)->name), 47u);

    expectNoStep(*this, kEditRefused, [&] { return e.setMarkerColour(a, 0x1000000); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setMarkerColour(999, 1); });
    expectOneStep(*this, "Marker Colour", [&] { return e.setMarkerColour(a, 0xFFFFFF); });

    expectNoStep(*this, kEditBadArgument, [&] { return e.deleteMarker(999); });
    expectOneStep(*this, "Delete Marker", [&] { return e.deleteMarker(a); });
    EXPECT_EQ(d.markerById(a), nullptr);
}

TEST_F(MarkerEditsTest, CuesAreTrimmedCutAndRemoved) {
    const uint32_t a = addMarker(0);
    expectOneStep(*this, "Set Cue", [&] { return e.setMarkerCue(a, "  Watch the drums  "); });
    EXPECT_STREQ(d.markerById(a)->cue, "Watch the drums");
    expectNoStep(*this, kEditDone, [&] { return e.setMarkerCue(a, "Watch the drums"); });
    // 46 letters and a two-byte character: the character does not fit.
    const std::string cut = std::string(46, 'c') + "\xC3\xA9";
    expectOneStep(*this, "Set Cue", [&] { return e.setMarkerCue(a, cut.c_str()); });
    EXPECT_EQ(std::strlen(d.markerById(a)->cue), 46u);
    expectOneStep(*this, "Remove Cue", [&] { return e.setMarkerCue(a, "    "); });
    EXPECT_STREQ(d.markerById(a)->cue, "");
    expectNoStep(*this, kEditDone, [&] { return e.setMarkerCue(a, nullptr); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setMarkerCue(999, "X"); });
}

TEST_F(MarkerEditsTest, RecordingsAddMoveAndMix) {
    uint32_t rec = 0;
    const uint32_t source = audioSource();
    expectOneStep(*this, "Add Recording", [&] { return e.addRecording(source, 1.5, &rec); });
    const RecordingPlacement* r = d.recordingById(rec);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->volume, 100);
    EXPECT_EQ(r->flags, 0);
    EXPECT_EQ(r->start, 1.5);

    uint32_t out = 7;
    expectNoStep(*this, kEditBadArgument, [&] { return e.addRecording(999, 0.0, &out); });
    EXPECT_EQ(out, 0u);
    expectNoStep(*this, kEditBadArgument, [&] { return e.addRecording(source, NAN, &out); });

    expectOneStep(*this, "Move Recording", [&] { return e.moveRecording(rec, -2.0); });
    for (double bad : {1000000.0, -1000000.0, double(NAN)})
        expectNoStep(*this, kEditBadArgument, [&] { return e.moveRecording(rec, bad); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.moveRecording(999, 0.0); });

    expectOneStep(*this, "Recording Volume", [&] { return e.setRecordingVolume(rec, 127); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setRecordingVolume(rec, 128); });
    expectOneStep(*this, "Mute Recording", [&] { return e.setRecordingMuted(rec, true); });
    EXPECT_EQ(d.recordingById(rec)->flags, kRecordingMuted);
    expectNoStep(*this, kEditDone, [&] { return e.setRecordingMuted(rec, true); });
    expectOneStep(*this, "Unmute Recording", [&] { return e.setRecordingMuted(rec, false); });
}

TEST_F(MarkerEditsTest, ASecondPictureReplacesTheFirstInOneStep) {
    const uint32_t rec = recording();
    uint32_t first = 0, second = 0;
    expectNoStep(*this, kEditBadArgument, [&] { return e.addVideo(audioSource(), 0.0, &first); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.addVideo(pictureSource(), 1e6, &first); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.addVideo(pictureSource(), NAN, &first); });
    expectOneStep(*this, "Add Video", [&] { return e.addVideo(pictureSource(), 0.0, &first); });
    expectOneStep(*this, "Add Video", [&] { return e.addVideo(pictureSource(), 4.0, &second); });
    EXPECT_EQ(d.recordingById(first), nullptr);
    ASSERT_EQ(d.recordings.count, 2u);
    EXPECT_EQ(d.recordings[0].id, rec);
    EXPECT_EQ(d.recordings[1].id, second);
    EXPECT_EQ(d.recordings[1].flags, kRecordingPicture);

    expectOneStep(*this, "Move Video", [&] { return e.moveRecording(second, 2.0); });
    EXPECT_STREQ(moveVideoUndoName(), "Move Video");
    expectOneStep(*this, "Remove Video", [&] { return e.removeRecording(second); });
}

TEST_F(MarkerEditsTest, RemovingARecordingTakesItsPinsAlong) {
    const uint32_t rec = recording(), other = recording();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(e.addSyncPin(rec, i * 3840, i * 2.0, 0, nullptr), kEditDone);
    ASSERT_EQ(e.addSyncPin(other, 0, 0.5, 0, nullptr), kEditDone);
    expectOneStep(*this, "Remove Recording", [&] { return e.removeRecording(rec); });
    EXPECT_EQ(pinCount(rec), 0u);
    EXPECT_EQ(pinCount(other), 1u);
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeRecording(rec); });
}

TEST_F(MarkerEditsTest, RefusedStepsRollBack) {
    const uint32_t m = addMarker(0);
    const uint32_t rec = recording();
    expectRefusedStep(*this, [&] { return e.addMarker(960, "B", 0, nullptr); });
    expectRefusedStep(*this, [&] { return e.renameMarker(m, "Chorus"); });
    expectRefusedStep(*this, [&] { return e.removeRecording(rec); });
    expectRefusedStep(*this, [&] { return e.addVideo(pictureSource(), 0.0, nullptr); });
}

TEST_F(MarkerEditsTest, RandomEditsUndoAndRedoWhole) {
    std::vector<uint32_t> markers, recordings;
    expectRandomEditsRoundTrip(*this, 5, 400, [&](std::mt19937& rng) {
        auto pick = [&](const std::vector<uint32_t>& ids) { return ids.empty() ? 0u : ids[rng() % ids.size()]; };
        const int64_t tick = int64_t(rng() % 10) * 480;
        uint32_t out = 0;
        switch (rng() % 12) {
            case 0: e.addMarker(tick, rng() % 2 ? "M" : nullptr, rng() % 0x1000000, &out); break;
            case 1: e.moveMarker(pick(markers), tick); break;
            case 2: e.renameMarker(pick(markers), rng() % 2 ? "Bridge" : "Outro"); break;
            case 3: e.setMarkerCue(pick(markers), rng() % 2 ? " go " : ""); break;
            case 4: e.setMarkerColour(pick(markers), rng() % 0x1000000); break;
            case 5: e.deleteMarker(pick(markers)); break;
            case 6: e.addRecording(audioSource(), double(rng() % 10), &out); break;
            case 7: e.addVideo(pictureSource(), double(rng() % 10), &out); break;
            case 8: e.removeRecording(pick(recordings)); break;
            case 9: e.moveRecording(pick(recordings), double(rng() % 10)); break;
            case 10: e.setRecordingVolume(pick(recordings), rng() % 130); break;
            default: e.setRecordingMuted(pick(recordings), rng() % 2); break;
        }
        if (out) (d.markerById(out) ? markers : recordings).push_back(out);
    });
}

}  // namespace
}  // namespace kv

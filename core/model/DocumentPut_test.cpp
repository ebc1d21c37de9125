#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"
#include "core/model/RowText.h"

namespace kv {
namespace {

using Doc = TestDocument;


Marker marker(uint32_t id, int64_t tick) {
    Marker m{};
    m.id = id;
    m.tick = tick;
    return m;
}

std::vector<uint32_t> markerIds(Document* d) {
    std::vector<uint32_t> ids;
    for (const Marker& m : d->markers) ids.push_back(m.id);
    return ids;
}

TEST(DocumentPut, TrackGoesWhereAsked) {
    Doc doc;
    Track a, b, c;
    doc->makeStringTrack(&a, "A", 0);
    doc->makeStringTrack(&b, "B", 0);
    doc->makeStringTrack(&c, "C", 0);
    EXPECT_FALSE(putRow(&doc.d, kRecordTrack, a));
    EXPECT_FALSE(putRow(&doc.d, kRecordTrack, b, 0));
    EXPECT_FALSE(putRow(&doc.d, kRecordTrack, c, 1));
    ASSERT_EQ(doc->tracks.count, 3u);
    EXPECT_EQ(doc->tracks[0].id, b.id);
    EXPECT_EQ(doc->tracks[1].id, c.id);
    EXPECT_EQ(doc->tracks[2].id, a.id);
    EXPECT_EQ(doc->revision, 3u);
    // Lookups follow the rows after inserts in the middle.
    EXPECT_EQ(doc->find(kRecordTrack, a.id, nullptr), 2);
    EXPECT_EQ(doc->trackById(c.id)->name[0], 'C');
}

TEST(DocumentPut, OldImageAndIndex) {
    Doc doc;
    Marker m = marker(doc->takeNextId(), 960);
    Marker old;
    std::memset(&old, 0x5A, sizeof old);
    int32_t index = 7;
    EXPECT_FALSE(doc->put(kRecordMarker, m.id, &m, &old, &index, UINT32_MAX));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(static_cast<unsigned char>(old.name[0]), 0x5Au);  // untouched
    Marker renamed = m;
    Marker::setName(renamed, "Chorus");
    EXPECT_TRUE(doc->put(kRecordMarker, m.id, &renamed, &old, &index, UINT32_MAX));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(std::memcmp(&old, &m, sizeof m), 0);
    EXPECT_STREQ(doc->markerById(m.id)->name, "Chorus");
}

TEST(DocumentPut, DeletingWhatIsNotThereStillCounts) {
    Doc doc;
    uint32_t before = doc->revision;
    int32_t index = 5;
    EXPECT_FALSE(doc->put(kRecordMarker, 42, nullptr, nullptr, &index, UINT32_MAX));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(doc->revision, before + 1);
    EXPECT_FALSE(doc->put(33, 1, nullptr, nullptr, nullptr, 0));  // no such kind
    EXPECT_EQ(doc->revision, before + 2);
}

TEST(DocumentPut, MarkersByTickThenId) {
    Doc doc;
    putRow(&doc.d, kRecordMarker, marker(5, 960));
    putRow(&doc.d, kRecordMarker, marker(6, 0));
    putRow(&doc.d, kRecordMarker, marker(4, 960));
    EXPECT_EQ(markerIds(&doc.d), (std::vector<uint32_t>{6, 4, 5}));
    // Moving a marker re-sorts it.
    putRow(&doc.d, kRecordMarker, marker(6, 1920));
    EXPECT_EQ(markerIds(&doc.d), (std::vector<uint32_t>{4, 5, 6}));
    putRow(&doc.d, kRecordMarker, marker(7, 0), 2);  // the position asked for does not matter
    EXPECT_EQ(markerIds(&doc.d), (std::vector<uint32_t>{7, 4, 5, 6}));
    EXPECT_EQ(doc->markerById(5)->tick, 960);
}

TEST(DocumentPut, KeySignaturesByBar) {
    Doc doc;
    for (uint32_t bar : {8u, 2u, 5u}) putRow(&doc.d, kRecordKeySignature, KeySignature{bar, int8_t(bar - 4), 0, {}});
    KeySignature again{5, -3, 1, {}};
    EXPECT_TRUE(putRow(&doc.d, kRecordKeySignature, again));
    ASSERT_EQ(doc->keys.count, 3u);
    EXPECT_EQ(doc->keys[0].bar, 2u);
    EXPECT_EQ(doc->keys[1].bar, 5u);
    EXPECT_EQ(doc->keys[1].fifths, -3);
    EXPECT_EQ(doc->keys[2].bar, 8u);
    EXPECT_EQ(doc->keyAtBar(5)->minor, 1);
    EXPECT_EQ(doc->keyAtBar(6), nullptr);
}

TEST(DocumentPut, PatchRowsByOwnerThenId) {
    Doc doc;
    auto node = [](uint32_t id, uint32_t owner) {
        PatchNode n{};
        n.id = id;
        n.owner = owner;
        n.kind = 1;
        return n;
    };
    putRow(&doc.d, kRecordPatchNode, node(30, 2));
    putRow(&doc.d, kRecordPatchNode, node(10, 5));
    putRow(&doc.d, kRecordPatchNode, node(20, 2));
    putRow(&doc.d, kRecordPatchNode, node(40, 0));
    std::vector<uint32_t> ids;
    for (const PatchNode& n : doc->patches) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{40, 20, 30, 10}));
    putRow(&doc.d, kRecordPatchNode, node(20, 9));  // moved to another owner
    ids.clear();
    for (const PatchNode& n : doc->patches) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{40, 30, 10, 20}));
    PatchWire w{};
    w.id = 3;
    w.owner = 5;
    putRow(&doc.d, kRecordPatchWire, w);
    w.id = 2;
    w.owner = 6;
    putRow(&doc.d, kRecordPatchWire, w);
    w.id = 1;
    w.owner = 6;
    putRow(&doc.d, kRecordPatchWire, w);
    EXPECT_EQ(doc->wires[0].id, 3u);
    EXPECT_EQ(doc->wires[1].id, 1u);
    EXPECT_EQ(doc->wireById(2)->owner, 6u);
}

TEST(DocumentPut, PictureRecordingStaysLastAndKeepsItsBit) {
    Doc doc;
    int32_t picture = MediaSources::addNamed(&doc->media, "Cover", "cover.png");
    RecordingPlacement pic{10, uint32_t(picture), 0.0, 100, kRecordingPicture, {}};
    putRow(&doc.d, kRecordRecordingPlacement, pic);
    EXPECT_EQ(MediaSources::byId(&doc->media, picture)->picture, 1);  // marked as a picture
    RecordingPlacement audio{11, 0, 1.0, 100, 0, {}};
    putRow(&doc.d, kRecordRecordingPlacement, audio);  // appended: still before the picture
    RecordingPlacement another{12, 0, 2.0, 100, 0, {}};
    putRow(&doc.d, kRecordRecordingPlacement, another, 0);
    ASSERT_EQ(doc->recordings.count, 3u);
    EXPECT_EQ(doc->recordings[0].id, 12u);
    EXPECT_EQ(doc->recordings[1].id, 11u);
    EXPECT_EQ(doc->recordings[2].id, 10u);
    RecordingPlacement cleared = pic;
    cleared.flags = kRecordingMuted;
    putRow(&doc.d, kRecordRecordingPlacement, cleared);
    EXPECT_EQ(doc->recordingById(10)->flags, kRecordingMuted | kRecordingPicture);
    RecordingPlacement set = audio;
    set.flags = kRecordingPicture;
    putRow(&doc.d, kRecordRecordingPlacement, set);
    EXPECT_EQ(doc->recordingById(11)->flags, 0);  // the bit belongs to the stored row
    EXPECT_EQ(doc->recordingMaps.count, 3u);      // one time map a recording
}

TEST(DocumentPut, PlaylistInUseAndSheetsRevision) {
    Doc doc;
    Playlist p{};
    p.id = 7;
    setRowText(p.name, "Daily");
    putRow(&doc.d, kRecordPlaylist, p);
    doc->playlistOn = 7;
    doc->put(kRecordPlaylist, 7, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(doc->playlistOn, 0u);

    uint32_t sheets = doc->sheets.revision, revision = doc->revision;
    IgnoreZone z{1, 2, 0, {}, 0.0f, 0.0f, 1.0f, 1.0f};
    putRow(&doc.d, kRecordIgnoreZone, z);
    EXPECT_EQ(doc->sheets.revision, sheets + 1);
    EXPECT_EQ(doc->revision, revision + 1);
}

TEST(DocumentPut, TempoAndMeterRowsGoThroughTheirMaps) {
    Doc doc;
    TempoPointRow t{};
    t.tick = 3840;
    t.bpm = 90.0;
    t.ramp = 1;
    EXPECT_FALSE(putRow(&doc.d, kRecordTempoPoint, t));
    ASSERT_EQ(doc->tempo.points.count, 2u);
    EXPECT_EQ(doc->tempo.points[1].ramp, 1);
    TempoPointRow out;
    std::memset(&out, 0xFF, sizeof out);
    ASSERT_TRUE(doc->get(kRecordTempoPoint, 3840, &out));
    EXPECT_EQ(out.bpm, 90.0);
    EXPECT_TRUE(isAllZero(out.reserved, sizeof out.reserved));
    EXPECT_TRUE(doc->put(kRecordTempoPoint, 3840, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(doc->tempo.points.count, 1u);

    Meter m{4, 7, 8, 0, 0};
    EXPECT_FALSE(putRow(&doc.d, kRecordMeter, m));
    EXPECT_EQ(doc->meters.barStart(5), 4 * 3840 + 3360);
    EXPECT_TRUE(doc->put(kRecordMeter, 4, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(doc->meters.meters.count, 1u);
}

TEST(DocumentPut, RevisionsOfClipsAndLanes) {
    Doc doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    uint32_t clip = doc->addClip(track, 3840);
    AutomationLane lane{doc->takeNextId(), track, 4, 0, 0, 0, 0};
    putRow(&doc.d, kRecordAutomationLane, lane);
    uint32_t autoClip = doc->newAutomation(lane.id, 0, 3840);
    const StoredLane* l = doc->laneById(lane.id);
    uint32_t laneRevision = l->revision;
    EXPECT_EQ(laneRevision, 2u);  // the clip and its placement
    AutoPlacement moved = doc->autoPlacements[0];
    moved.start = 960;
    putRow(&doc.d, kRecordAutoPlacement, moved);
    EXPECT_EQ(doc->laneById(lane.id)->revision, laneRevision + 2);  // old and new clip's lane
    AutoContent longer{autoClip, lane.id, 7680};
    putRow(&doc.d, kRecordAutoContent, longer);
    EXPECT_EQ(doc->automationClipById(autoClip)->revision, 1u);
    EXPECT_EQ(doc->laneById(lane.id)->revision, laneRevision + 3);

    uint32_t clipRevision = doc->clipById(clip)->revision;
    Slur s{doc->takeNextId(), clip, 1, 2, 0, 0, {}};
    putRow(&doc.d, kRecordSlur, s);
    EXPECT_EQ(doc->clipById(clip)->revision, clipRevision + 1);
    doc->put(kRecordSlur, s.id, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(doc->clipById(clip)->revision, clipRevision + 2);
}

using DocumentPutDeathTest = ::testing::Test;

TEST_F(DocumentPutDeathTest, StructuralRulesAreFatal) {
    Doc doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    EXPECT_DEATH(doc->put(kRecordTempoPoint, 0, nullptr, nullptr, nullptr, 0), "assertion failed: key != 0\n");
    EXPECT_DEATH(doc->put(kRecordMeter, 0, nullptr, nullptr, nullptr, 0), "assertion failed: key != 0\n");

    Track t = *doc->trackById(track);
    EXPECT_DEATH(doc->put(kRecordTrack, track + 1, &t, nullptr, nullptr, 0), "assertion failed: t\\.id == key\n");
    t.kind = kTrackKeys;
    EXPECT_DEATH(doc->put(kRecordTrack, track, &t, nullptr, nullptr, 0), "assertion failed: isTrackRowValid\\(t\\)\n");

    AutomationLane lane{doc->takeNextId(), track, 4, 0, 0, 0, 0};
    putRow(&doc.d, kRecordAutomationLane, lane);
    uint32_t autoClip = doc->newAutomation(lane.id, 0, 960);
    EXPECT_DEATH(doc->put(kRecordAutomationLane, lane.id, nullptr, nullptr, nullptr, 0),
                 "assertion failed: c\\.laneId != key\n");
    AutomationLane retarget = lane;
    retarget.target = 5;
    EXPECT_DEATH(putRow(&doc.d, kRecordAutomationLane, retarget),
                 "assertion failed: l\\.trackId == r\\.trackId && l\\.target == r\\.target\n");
    AutoContent moved{autoClip, lane.id + 100, 960};
    EXPECT_DEATH(putRow(&doc.d, kRecordAutoContent, moved), "assertion failed: autoContents\\[i\\]\\.laneId == r\\.laneId\n");
}

TEST(DocumentPut, IndexSurvivesAChurnOfMiddleInsertsAndDeletes) {
    Doc doc;
    std::vector<uint32_t> ids;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int step = 0; step < 2000; ++step) {
        if (ids.empty() || next() % 3) {
            Voice v{doc->takeNextId(), 1};
            putRow(&doc.d, kRecordVoice, v, next() % (doc->voices.count + 1));
            ids.push_back(v.id);
        } else {
            size_t k = next() % ids.size();
            EXPECT_TRUE(doc->put(kRecordVoice, ids[k], nullptr, nullptr, nullptr, 0));
            ids.erase(ids.begin() + long(k));
        }
    }
    ASSERT_EQ(doc->voices.count, ids.size());
    for (uint32_t i = 0; i < doc->voices.count; ++i)
        ASSERT_EQ(doc->find(kRecordVoice, doc->voices[i].id, nullptr), int32_t(i));
    EXPECT_EQ(doc->voiceById(999999), nullptr);
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"
#include "core/model/RowText.h"

namespace kv {
namespace {

// A small song with something in most tables.
struct Song {
    TestDocument doc;
    Document& d = doc.d;
    uint32_t guitar = 0, bass = 0, voice = 0, clip = 0, emptyClip = 0, placement = 0;
    uint32_t lane = 0, otherLane = 0, autoClip = 0, source = 0, recording = 0;

    Song() {
        guitar = d.addStringTrack("Gtr", 0);
        bass = d.addStringTrack("Bass", 3);
        voice = d.addVoice(guitar);
        clip = d.addClip(guitar, 3840);
        emptyClip = d.addClip(guitar, 960);
        placement = d.addPlacement(voice, clip, 0);
        lane = putLane(guitar, kTargetVolume);
        otherLane = putLane(guitar, kTargetPan);
        autoClip = d.newAutomation(lane, 0, 3840);
        source = uint32_t(MediaSources::addNamed(&d.media, "Take", "take.wav"));
        RecordingPlacement r{d.takeNextId(), source, 0.0, 100, 0, {}};
        putRow(&d, kRecordRecordingPlacement, r);
        recording = r.id;
    }

    uint32_t putLane(uint32_t track, uint8_t target) {
        AutomationLane l{d.takeNextId(), track, target, 0, 0, 0, 0};
        putRow(&d, kRecordAutomationLane, l);
        return l.id;
    }

    void addNote() {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.length = 240;
        s.noteCore.velocity = 100;
        s.noteClip.clip = int32_t(clip);
        add(s);
    }

    void addChord(uint32_t to) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
        std::strcpy(s.chord.name, "C");
        s.chordClip.clip = int32_t(to);
        add(s);
    }

    void addPoint() {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
        s.automationPoint.value = 100;
        s.pointClip.clip = int32_t(autoClip);
        add(s);
    }

    void add(const EntitySnapshot& s) {
        uint64_t h;
        d.newEntityId(&h);
        ASSERT_TRUE(isRecordValid(d, s));
        d.putEntity(h, &s, nullptr);
    }

    template <class Row>
    Row row(uint32_t kind, uint32_t key) const {
        Row r;
        EXPECT_TRUE(d.get(kind, key, &r));
        return r;
    }

    // Applies the change when it is allowed, as a caller from elsewhere does.
    template <class Row>
    bool apply(uint32_t kind, uint32_t key, const Row* r) {
        if (!d.mayApplyRow(kind, key, r)) return false;
        d.put(kind, key, r, nullptr, nullptr, UINT32_MAX);
        return true;
    }
};

TEST(MayApplyRow, PutsOfExistingRows) {
    Song s;
    // A clip moves to another track only while it holds no notes.
    ClipContent moved = s.row<ClipContent>(kRecordClipContent, s.clip);
    moved.trackId = s.bass;
    ClipContent renamed = s.row<ClipContent>(kRecordClipContent, s.clip);
    ClipContent::setName(renamed.name, "Verse");
    s.addNote();
    EXPECT_FALSE(s.apply(kRecordClipContent, s.clip, &moved));
    EXPECT_TRUE(s.apply(kRecordClipContent, s.clip, &renamed));
    ClipContent emptyMoved = s.row<ClipContent>(kRecordClipContent, s.emptyClip);
    emptyMoved.trackId = s.bass;
    EXPECT_TRUE(s.apply(kRecordClipContent, s.emptyClip, &emptyMoved));

    // A recording keeps its picture bit.
    RecordingPlacement r = s.row<RecordingPlacement>(kRecordRecordingPlacement, s.recording);
    r.flags = kRecordingPicture;
    EXPECT_FALSE(s.apply(kRecordRecordingPlacement, s.recording, &r));
    r.flags = kRecordingMuted;
    r.volume = 90;
    EXPECT_TRUE(s.apply(kRecordRecordingPlacement, s.recording, &r));

    // A lane keeps its track and target; its other fields may change.
    AutomationLane l = s.row<AutomationLane>(kRecordAutomationLane, s.lane);
    l.target = kTargetPan;
    EXPECT_FALSE(s.apply(kRecordAutomationLane, s.lane, &l));
    l = s.row<AutomationLane>(kRecordAutomationLane, s.lane);
    l.trackId = s.bass;
    EXPECT_FALSE(s.apply(kRecordAutomationLane, s.lane, &l));
    l = s.row<AutomationLane>(kRecordAutomationLane, s.lane);
    l.flags = kLaneCollapsed;
    EXPECT_TRUE(s.apply(kRecordAutomationLane, s.lane, &l));

    // An automation clip keeps its lane.
    AutoContent c = s.row<AutoContent>(kRecordAutoContent, s.autoClip);
    c.laneId = s.otherLane;
    EXPECT_FALSE(s.apply(kRecordAutoContent, s.autoClip, &c));
    c.laneId = s.lane;
    c.length = 1920;
    EXPECT_TRUE(s.apply(kRecordAutoContent, s.autoClip, &c));

    // A row that fails its kind's validity never goes in, new or not.
    Placement p = s.row<Placement>(kRecordPlacement, s.placement);
    p.start = -1;
    EXPECT_FALSE(s.apply(kRecordPlacement, s.placement, &p));
    p.id = s.d.takeNextId();
    EXPECT_FALSE(s.apply(kRecordPlacement, p.id, &p));
    // A valid row under a new key always does.
    Voice v{s.d.takeNextId(), s.bass};
    EXPECT_TRUE(s.apply(kRecordVoice, v.id, &v));
    EXPECT_NE(s.d.voiceById(v.id), nullptr);
}

TEST(MayApplyRow, Deletes) {
    Song s;
    const void* none = nullptr;
    EXPECT_FALSE(s.d.mayApplyRow(kRecordVoice, 999, none));  // no such row
    EXPECT_FALSE(s.d.mayApplyRow(0, s.voice, none));
    EXPECT_FALSE(s.d.mayApplyRow(32, s.voice, none));

    // A clip goes only without notes and chords.
    s.addNote();
    EXPECT_FALSE(s.d.mayApplyRow(kRecordClipContent, s.clip, none));
    s.addChord(s.emptyClip);
    EXPECT_FALSE(s.d.mayApplyRow(kRecordClipContent, s.emptyClip, none));
    uint32_t bare = s.d.addClip(s.guitar, 960);
    EXPECT_TRUE(s.d.mayApplyRow(kRecordClipContent, bare, none));

    // The first tempo point and the first meter stay.
    TempoPointRow t{960, 90.0, 0, {}};
    ASSERT_TRUE(s.apply(kRecordTempoPoint, 960, &t));
    EXPECT_FALSE(s.d.mayApplyRow(kRecordTempoPoint, 0, none));
    EXPECT_TRUE(s.d.mayApplyRow(kRecordTempoPoint, 960, none));
    Meter m{4, 3, 4, 0, 0};
    ASSERT_TRUE(s.apply(kRecordMeter, 4, &m));
    EXPECT_FALSE(s.d.mayApplyRow(kRecordMeter, 0, none));
    EXPECT_TRUE(s.d.mayApplyRow(kRecordMeter, 4, none));

    // A lane goes only when no automation clip lies on it.
    EXPECT_FALSE(s.d.mayApplyRow(kRecordAutomationLane, s.lane, none));
    EXPECT_TRUE(s.d.mayApplyRow(kRecordAutomationLane, s.otherLane, none));

    // An automation clip goes only without points.
    EXPECT_TRUE(s.d.mayApplyRow(kRecordAutoContent, s.autoClip, none));
    s.addPoint();
    EXPECT_FALSE(s.d.mayApplyRow(kRecordAutoContent, s.autoClip, none));

    // Anything else always goes, even with rows that name it.
    EXPECT_TRUE(s.d.mayApplyRow(kRecordTrack, s.guitar, none));
    EXPECT_TRUE(s.d.mayApplyRow(kRecordVoice, s.voice, none));
}

TEST(RowFits, KeysAndReferences) {
    Song s;
    Document& d = s.d;
    // The key word is the key.
    Voice v{d.nextId, s.guitar};
    EXPECT_TRUE(d.rowFits(kRecordVoice, v.id, &v));
    EXPECT_FALSE(d.rowFits(kRecordVoice, v.id + 1, &v));
    Voice zero{0, s.guitar};
    EXPECT_FALSE(d.rowFits(kRecordVoice, 0, &zero));
    Voice orphan{d.nextId, 999};
    EXPECT_FALSE(d.rowFits(kRecordVoice, orphan.id, &orphan));
    EXPECT_FALSE(d.rowFits(kRecordVoice, v.id, nullptr));
    EXPECT_FALSE(d.rowFits(40, v.id, &v));

    // Single rows live under key 1 only.
    Master master{1, 100, {}};
    EXPECT_TRUE(d.rowFits(kRecordMaster, 1, &master));
    master.id = 2;
    EXPECT_FALSE(d.rowFits(kRecordMaster, 2, &master));
    ScoreStyle style{};
    style.id = 2;
    EXPECT_FALSE(d.rowFits(kRecordScoreStyle, 2, &style));

    // Tempo points: the key is the tick itself.
    TempoPointRow far{(int64_t(1) << 32) + 5, 100.0, 0, {}};
    EXPECT_FALSE(d.rowFits(kRecordTempoPoint, 5, &far));
    TempoPointRow slow{480, 0.0, 0, {}};
    EXPECT_FALSE(d.rowFits(kRecordTempoPoint, 480, &slow));
    slow.bpm = 60.0;
    EXPECT_TRUE(d.rowFits(kRecordTempoPoint, 480, &slow));

    // Meters: a pickup only at bar 0.
    Meter pickup{3, 4, 4, 1, 0};
    EXPECT_FALSE(d.rowFits(kRecordMeter, 3, &pickup));
    pickup.bar = 0;
    EXPECT_TRUE(d.rowFits(kRecordMeter, 0, &pickup));

    // Texts must end inside their fields.
    Marker mk{};
    mk.id = d.nextId;
    std::memset(mk.name, 'a', sizeof mk.name);
    EXPECT_FALSE(d.rowFits(kRecordMarker, mk.id, &mk));
    Marker::setName(mk, "Intro");
    EXPECT_TRUE(d.rowFits(kRecordMarker, mk.id, &mk));

    // A bus may not take a track's id; a send needs both ends.
    Bus bus{};
    bus.id = s.guitar;
    setRowText(bus.name, "Verb");
    bus.volume = 100;
    EXPECT_FALSE(d.rowFits(kRecordBus, bus.id, &bus));
    bus.id = d.nextId;
    EXPECT_TRUE(d.rowFits(kRecordBus, bus.id, &bus));
    Send send{d.nextId + 1, s.guitar, bus.id, 64, {}};
    EXPECT_FALSE(d.rowFits(kRecordSend, send.id, &send));
    putRow(&d, kRecordBus, bus);
    EXPECT_TRUE(d.rowFits(kRecordSend, send.id, &send));

    // A take's clip is on its placement's track.
    Take take{d.nextId + 2, s.placement, s.emptyClip, 1};
    EXPECT_TRUE(d.rowFits(kRecordTake, take.id, &take));
    take.content = d.addClip(s.bass, 960);
    EXPECT_FALSE(d.rowFits(kRecordTake, take.id, &take));

    // A wire joins two nodes of its own owner.
    PatchNode src, out;
    initPatchNode(&src, kDeviceSource);
    initPatchNode(&out, kDeviceOutput);
    src.id = d.takeNextId();
    src.owner = s.guitar;
    out.id = d.takeNextId();
    out.owner = s.bass;
    EXPECT_TRUE(d.rowFits(kRecordPatchNode, src.id, &src));
    putRow(&d, kRecordPatchNode, src);
    putRow(&d, kRecordPatchNode, out);
    PatchWire w{d.nextId, s.guitar, src.id, out.id, 0, 0, {}};
    EXPECT_FALSE(d.rowFits(kRecordPatchWire, w.id, &w));
    PatchNode stray = src;
    stray.id = d.nextId;
    stray.owner = 999;
    EXPECT_FALSE(d.rowFits(kRecordPatchNode, stray.id, &stray));
}

TEST(RowFits, NewTracksAreCheckedWhole) {
    Song s;
    Track t;
    s.d.makeStringTrack(&t, "Harp", 0);
    EXPECT_TRUE(s.d.rowFits(kRecordTrack, t.id, &t));
    // Forty strings would index past the tuning.
    t.count = 40;
    EXPECT_FALSE(s.d.rowFits(kRecordTrack, t.id, &t));
    EXPECT_FALSE(s.d.mayApplyRow(kRecordTrack, t.id, &t));
    t.count = 6;
    t.kind = 9;
    EXPECT_FALSE(s.d.rowFits(kRecordTrack, t.id, &t));
    Track drums;
    s.d.makeDrumTrack(&drums, "Drums", 0);
    EXPECT_TRUE(s.d.rowFits(kRecordTrack, drums.id, &drums));
    drums.laneElement[1] = drums.laneElement[0];  // two lanes, one piece
    EXPECT_FALSE(s.d.rowFits(kRecordTrack, drums.id, &drums));
    // A stored track still may not change its kind.
    Track keys = s.row<Track>(kRecordTrack, s.guitar);
    keys.kind = kTrackKeys;
    keys.count = 0;
    keys.rangeHigh = 100;
    EXPECT_FALSE(s.d.rowFits(kRecordTrack, keys.id, &keys));
}

TEST(RowFits, Recordings) {
    Song s;
    Document& d = s.d;
    // A picture only from a silent source that is no video, and only last.
    float samples[4] = {};
    uint32_t audio = uint32_t(MediaSources::addAudio(&d.media, "Audio", samples, 2, 2, 44100.0));
    uint32_t video = uint32_t(MediaSources::addYouTube(&d.media, "Clip", "abcdefghijk", 10.0));
    RecordingPlacement pic{d.takeNextId(), audio, 0.0, 100, kRecordingPicture, {}};
    EXPECT_FALSE(d.rowFits(kRecordRecordingPlacement, pic.id, &pic));
    pic.source = video;
    EXPECT_FALSE(d.rowFits(kRecordRecordingPlacement, pic.id, &pic));
    pic.source = uint32_t(MediaSources::addNamed(&d.media, "Photo", "photo.png"));
    EXPECT_TRUE(d.rowFits(kRecordRecordingPlacement, pic.id, &pic));
    putRow(&d, kRecordRecordingPlacement, pic);
    RecordingPlacement second = pic;
    second.id = d.takeNextId();
    EXPECT_FALSE(d.rowFits(kRecordRecordingPlacement, second.id, &second));
    EXPECT_TRUE(d.rowFits(kRecordRecordingPlacement, pic.id, &pic));
    RecordingPlacement missing{d.nextId, 999, 0.0, 100, 0, {}};
    EXPECT_FALSE(d.rowFits(kRecordRecordingPlacement, missing.id, &missing));
    // A pin needs its recording and finite seconds.
    SyncPin pin{d.nextId, s.recording, 960, 1.0, 0, {}};
    EXPECT_TRUE(d.rowFits(kRecordSyncPin, pin.id, &pin));
    pin.seconds = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(d.rowFits(kRecordSyncPin, pin.id, &pin));
}

// Whatever mayApplyRow lets through, put takes without stopping the program.
TEST(MayApplyRow, MutatedRowsNeverTripPut) {
    Song s;
    s.addNote();
    s.addPoint();
    Document& d = s.d;
    std::mt19937 random(7);
    unsigned char image[kMaxRowSize];
    uint32_t puts = 0, deletes = 0;
    for (int round = 0; round < 4000; ++round) {
        uint32_t kind = 1 + random() % kRecordKindCount;
        uint32_t count = 0;
        d.find(kind, 0, &count);
        uint32_t key;
        if (count == 0 || random() % 4 == 0) {
            std::memset(image, 0, sizeof image);
            key = random() % 2 ? d.nextId : random() % 64;
            std::memcpy(image, &key, sizeof key);
        } else {
            // Take an existing row of this kind and change a few bytes.
            TableView t;
            uint32_t at = random() % count;
            if (tableView(d, kind, &t)) {
                std::memcpy(image, t.data + uint64_t(at) * t.stride, recordSize(kind));
            } else if (kind == kRecordTempoPoint) {
                TempoPointRow r{d.tempo.points[at].tick, d.tempo.points[at].bpm, d.tempo.points[at].ramp, {}};
                std::memcpy(image, &r, sizeof r);
            } else {
                const Meter& m = d.meters.meters[at];
                std::memcpy(image, &m, sizeof m);
            }
            for (int flips = random() % 3; flips > 0; --flips)
                image[random() % recordSize(kind)] = uint8_t(random() % 4 == 0 ? random() : random() % 3);
            key = rowKey(image);
        }
        bool remove = random() % 5 == 0;
        const void* row = remove ? nullptr : image;
        if (!d.mayApplyRow(kind, key, row)) continue;
        d.put(kind, key, row, nullptr, nullptr, UINT32_MAX);
        ++(remove ? deletes : puts);
    }
    // Enough went through for the run to mean something.
    EXPECT_GT(puts, 300u);
    EXPECT_GT(deletes, 50u);
}

}  // namespace
}  // namespace kv

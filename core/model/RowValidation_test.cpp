#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"
#include "core/model/RowText.h"

namespace kv {
namespace {

using Doc = TestDocument;


template <class Row>
struct Change {
    const char* what;
    std::function<void(Row&)> apply;
    bool valid;
};

template <class Row, class Valid>
void expectCases(const Row& base, const Valid& isValid, std::initializer_list<Change<Row>> cases) {
    ASSERT_TRUE(isValid(base)) << "the base row";
    for (const Change<Row>& c : cases) {
        Row r = base;
        c.apply(r);
        EXPECT_EQ(isValid(r), c.valid) << c.what;
    }
}

uint32_t addTrack(Document* d, Track* t) {
    putRow(d, kRecordTrack, *t);
    return t->id;
}

TEST(TrackRowValidation, StringsTrack) {
    Doc doc;
    Track t;
    doc->makeStringTrack(&t, "Gtr", 0);
    addTrack(&doc.d, &t);
    auto valid = [&doc](const Track& r) { return isTrackRowValid(doc.d, r); };
    expectCases<Track>(t, valid,
                       {
                           {"other kind", [](Track& r) { r.kind = kTrackKeys; }, false},
                           {"written 31", [](Track& r) { r.written = 31; }, true},
                           {"written -31", [](Track& r) { r.written = -31; }, true},
                           {"written 32", [](Track& r) { r.written = 32; }, false},
                           {"written -32", [](Track& r) { r.written = -32; }, false},
                           {"no strings", [](Track& r) { r.count = 0; }, false},
                           {"17 strings", [](Track& r) { r.count = 17; }, false},
                           {"left hand on strings", [](Track& r) { r.leftHand = 1; }, false},
                           {"pad bit 20", [](Track& r) { r.padMask = 1u << 20; }, false},
                           {"pad with its hit",
                            [](Track& r) {
                                r.padMask = 1u << 19;
                                r.padElement[19] = 3;
                                r.padTechnique[19] = 3;
                            },
                            true},
                           {"pad technique past the piece's",
                            [](Track& r) {
                                r.padMask = 1;
                                r.padElement[0] = 3;
                                r.padTechnique[0] = 4;
                            },
                            false},
                           {"pad on no piece",
                            [](Track& r) {
                                r.padMask = 1;
                                r.padElement[0] = 60;
                            },
                            false},
                           {"cleared pad holding a piece", [](Track& r) { r.padElement[4] = 2; }, false},
                           {"new tuning", [](Track& r) { r.tuning[0] = 62; }, true},
                       });
    Track fresh;
    doc->makeKeysTrack(&fresh, "New", 0, 0, 127);
    fresh.kind = 9;
    EXPECT_TRUE(isTrackRowValid(doc.d, fresh));  // not stored yet: not checked here
}

TEST(TrackRowValidation, DrumKeysAndOtherTracks) {
    Doc doc;
    Track drums;
    doc->makeDrumTrack(&drums, "Drums", 0);
    addTrack(&doc.d, &drums);
    auto valid = [&doc](const Track& r) { return isTrackRowValid(doc.d, r); };
    expectCases<Track>(drums, valid,
                       {
                           {"same piece twice", [](Track& r) { r.laneElement[1] = r.laneElement[0]; }, false},
                           {"no such piece", [](Track& r) { r.laneElement[0] = 100; }, false},
                           {"raw note piece", [](Track& r) { r.laneElement[0] = 128 + 60; }, true},
                           {"lane name of 11 bytes", [](Track& r) { std::memset(r.laneName[2], 'n', 11); }, true},
                           {"lane name of 12 bytes", [](Track& r) { std::memset(r.laneName[2], 'n', 12); }, false},
                           {"written on drums", [](Track& r) { r.written = 2; }, false},
                           {"lanes beyond count unchecked", [](Track& r) { r.laneElement[12] = 200; }, true},
                       });
    Track keys;
    doc->makeKeysTrack(&keys, "Piano", 0, 21, 108);
    addTrack(&doc.d, &keys);
    expectCases<Track>(keys, valid,
                       {
                           {"left hand 15", [](Track& r) { r.leftHand = 15; }, true},
                           {"left hand 16", [](Track& r) { r.leftHand = 16; }, false},
                           {"range upside down", [](Track& r) { r.rangeLow = 109; }, false},
                           {"range past 127", [](Track& r) { r.rangeHigh = 128; }, false},
                           {"written 12", [](Track& r) { r.written = 12; }, true},
                       });
    Track audio;
    doc->makeAudioTrack(&audio, "Take");
    addTrack(&doc.d, &audio);
    expectCases<Track>(audio, valid,
                       {
                           {"strings on audio", [](Track& r) { r.count = 1; }, false},
                           {"written on audio", [](Track& r) { r.written = 1; }, false},
                           {"left hand on audio", [](Track& r) { r.leftHand = 1; }, false},
                       });
}

TEST(LaneValidation, TargetsNumbersAndLanes) {
    Doc doc;
    Track keys;
    doc->makeKeysTrack(&keys, "Piano", 0, 21, 108);
    addTrack(&doc.d, &keys);
    Track drums;
    doc->makeDrumTrack(&drums, "Drums", 0);  // 9 lanes
    addTrack(&doc.d, &drums);
    auto valid = [&doc](const AutomationLane& l) { return doc->isLaneValid(l); };
    AutomationLane cc{doc->takeNextId(), keys.id, kTargetCc, 7, 0, 0, 0};
    expectCases<AutomationLane>(cc, valid,
                                {
                                    {"cc 127", [](AutomationLane& l) { l.number = 127; }, true},
                                    {"cc 128", [](AutomationLane& l) { l.number = 128; }, false},
                                    {"wide cc 31",
                                     [](AutomationLane& l) {
                                         l.flags = kLaneWide;
                                         l.number = 31;
                                     },
                                     true},
                                    {"wide cc 32",
                                     [](AutomationLane& l) {
                                         l.flags = kLaneWide;
                                         l.number = 32;
                                     },
                                     false},
                                    {"pitch bend number 1",
                                     [](AutomationLane& l) {
                                         l.target = kTargetPitchBend;
                                         l.number = 1;
                                     },
                                     false},
                                    {"wide volume",
                                     [](AutomationLane& l) {
                                         l.target = kTargetVolume;
                                         l.number = 0;
                                         l.flags = kLaneWide;
                                     },
                                     false},
                                    {"flags 8", [](AutomationLane& l) { l.flags = 8; }, false},
                                    {"target 11", [](AutomationLane& l) { l.target = 11; }, false},
                                    {"node set on cc", [](AutomationLane& l) { l.node = 3; }, false},
                                    {"lane set on cc", [](AutomationLane& l) { l.lane = 1; }, false},
                                    {"lane volume on keys",
                                     [](AutomationLane& l) {
                                         l.target = kTargetLaneVolume;
                                         l.number = 0;
                                     },
                                     false},
                                    {"no track", [](AutomationLane& l) { l.trackId = 999; }, false},
                                });
    AutomationLane perLane{doc->takeNextId(), drums.id, kTargetLaneVolume, 0, 8, 0, 0};
    EXPECT_TRUE(doc->isLaneValid(perLane));
    perLane.lane = 9;
    EXPECT_FALSE(doc->isLaneValid(perLane));

    // Points out of the target's range make the lane invalid.
    AutomationLane pan{doc->takeNextId(), keys.id, kTargetPan, 0, 0, 0, 0};
    putRow(&doc.d, kRecordAutomationLane, pan);
    uint32_t clip = doc->newAutomation(pan.id, 0, 3840);
    EntitySnapshot p;
    p.clear();
    p.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
    p.pointClip.clip = int32_t(clip);
    p.automationPoint.value = 63;
    uint64_t h;
    doc->newEntityId(&h);
    doc->putEntity(h, &p, nullptr);
    EXPECT_TRUE(doc->isLaneValid(pan));
    AutomationLane asVolume = pan;
    asVolume.target = kTargetLaneTune;  // -12..12, and a per-lane target
    EXPECT_FALSE(doc->isLaneValid(asVolume));
}

TEST(LaneValidation, NodeLanes) {
    Doc doc;
    Track keys;
    doc->makeKeysTrack(&keys, "Piano", 0, 21, 108);
    addTrack(&doc.d, &keys);
    auto addNode = [&doc](uint32_t owner, uint32_t kind) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = doc->takeNextId();
        n.owner = owner;
        putRow(&doc.d, kRecordPatchNode, n);
        return n.id;
    };
    uint32_t source = addNode(keys.id, 5);
    uint32_t output = addNode(keys.id, 6);
    uint32_t drive = addNode(keys.id, 1);  // 3 parameters
    uint32_t foreign = addNode(keys.id + 100, 1);
    struct Case {
        uint32_t node;
        uint8_t number;
        bool valid;
    };
    const Case cases[] = {
        {source, 3, true},  {source, 2, false}, {output, 0, false}, {drive, 2, true},
        {drive, 3, false},  {foreign, 0, false}, {0, 0, false},     {9999, 0, false},
    };
    for (const Case& c : cases) {
        AutomationLane lane{doc->takeNextId(), keys.id, kTargetNode, c.number, 0, 0, c.node};
        EXPECT_EQ(doc->isLaneValid(lane), c.valid) << "node " << c.node << " parameter " << int(c.number);
    }
    AutomationLane onLane{doc->takeNextId(), keys.id, kTargetNode, 0, 1, 0, drive};
    EXPECT_FALSE(doc->isLaneValid(onLane));
}

TEST(RowValidation, SmartParts) {
    Doc doc;
    Track gtr;
    doc->makeStringTrack(&gtr, "Gtr", 0);
    addTrack(&doc.d, &gtr);
    Track audio;
    doc->makeAudioTrack(&audio, "Audio");
    addTrack(&doc.d, &audio);
    SmartPart p{};
    p.id = doc->takeNextId();
    p.track = gtr.id;
    p.end = 3840;
    p.style = 1;
    p.complexity = 3;
    auto valid = [&doc](const SmartPart& r) { return doc->isSmartPartValid(r); };
    expectCases<SmartPart>(p, valid,
                           {
                               {"register 4 an octave less one",
                                [](SmartPart& r) {
                                    r.pitchRegister = 4;
                                    r.lowest = 60;
                                    r.highest = 71;
                                },
                                false},
                               {"register 4 an octave",
                                [](SmartPart& r) {
                                    r.pitchRegister = 4;
                                    r.lowest = 60;
                                    r.highest = 72;
                                },
                                true},
                               {"range without register 4", [](SmartPart& r) { r.highest = 72; }, false},
                               {"complexity 0", [](SmartPart& r) { r.complexity = 0; }, false},
                               {"empty range", [](SmartPart& r) { r.end = 0; }, false},
                               {"past 2^40", [](SmartPart& r) { r.end = (int64_t(1) << 40) + 1; }, false},
                               {"whole song with a range", [](SmartPart& r) { r.flags = kSmartWholeSong; }, false},
                               {"whole song",
                                [](SmartPart& r) {
                                    r.flags = kSmartWholeSong;
                                    r.end = 0;
                                },
                                true},
                               {"audio track", [&audio](SmartPart& r) { r.track = audio.id; }, false},
                               {"reserved", [](SmartPart& r) { r.reserved[1] = 1; }, false},
                           });
    SmartPart whole = p;
    whole.flags = kSmartWholeSong;
    whole.end = 0;
    putRow(&doc.d, kRecordSmartPart, whole);
    EXPECT_TRUE(doc->isSmartPartValid(whole));  // itself does not count
    whole.id = doc->takeNextId();
    EXPECT_FALSE(doc->isSmartPartValid(whole));  // a second whole-song part of the track
}

TEST(RowValidation, TupletsClefsAndReadBars) {
    Doc doc;
    Track gtr;
    doc->makeStringTrack(&gtr, "Gtr", 0);
    addTrack(&doc.d, &gtr);
    Track drums;
    doc->makeDrumTrack(&drums, "Drums", 0);
    addTrack(&doc.d, &drums);
    uint32_t clip = doc->addClip(gtr.id, 3840);
    uint32_t sibling = doc->addClip(gtr.id, 3840);
    uint32_t drumClip = doc->addClip(drums.id, 3840);

    Tuplet t{doc->takeNextId(), clip, 0, 960, 3, 2, 3, {}};
    auto tupletValid = [&doc](const Tuplet& r) { return doc->isRhythmValid(r, true); };
    expectCases<Tuplet>(t, tupletValid,
                        {
                            {"count 3 in 2 ticks", [](Tuplet& r) { r.length = 2; }, false},
                            {"starts at the clip's end", [](Tuplet& r) { r.start = 3840; }, false},
                            {"count 17", [](Tuplet& r) { r.count = 17; }, false},
                            {"value 7", [](Tuplet& r) { r.value = 7; }, false},
                            {"reserved", [](Tuplet& r) { r.reserved[4] = 1; }, false},
                            {"huge length", [](Tuplet& r) { r.length = INT64_MAX; }, true},
                        });
    putRow(&doc.d, kRecordTuplet, t);
    Tuplet after{doc->takeNextId(), clip, 960, 960, 3, 2, 3, {}};
    EXPECT_TRUE(doc->isRhythmValid(after, true));
    after.start = 959;
    EXPECT_FALSE(doc->isRhythmValid(after, true));
    EXPECT_TRUE(doc->isRhythmValid(after, false));

    Clef c{doc->takeNextId(), gtr.id, 4, 0, 2, {}};
    auto clefValid = [&doc](const Clef& r) { return doc->isClefValid(r); };
    expectCases<Clef>(c, clefValid,
                      {
                          {"lower staff of strings", [](Clef& r) { r.staff = 1; }, false},
                          {"drum track", [&drums](Clef& r) { r.track = drums.id; }, false},
                          {"clef 4", [](Clef& r) { r.clef = 4; }, false},
                          {"auto", [](Clef& r) { r.clef = -1; }, true},
                          {"bar past 0xFFFFF", [](Clef& r) { r.bar = 0x100000; }, false},
                      });
    putRow(&doc.d, kRecordClef, c);
    Clef twin = c;
    twin.id = doc->takeNextId();
    EXPECT_FALSE(doc->isClefValid(twin));
    twin.bar = 5;
    EXPECT_TRUE(doc->isClefValid(twin));

    ReadBar b{doc->takeNextId(), clip, 0, 3840, 0, 1, 0, 0, 0};
    auto barValid = [&doc](const ReadBar& r) { return doc->isReadBarValid(r); };
    expectCases<ReadBar>(b, barValid,
                         {
                             {"linked sibling", [sibling](ReadBar& r) { r.linkedClip = sibling; }, true},
                             {"linked to itself", [clip](ReadBar& r) { r.linkedClip = clip; }, false},
                             {"linked across tracks", [drumClip](ReadBar& r) { r.linkedClip = drumClip; }, false},
                             {"linked to nothing", [](ReadBar& r) { r.linkedClip = 9999; }, false},
                             {"tag 0", [](ReadBar& r) { r.tag = 0; }, false},
                             {"length 0", [](ReadBar& r) { r.length = 0; }, false},
                             {"reserved", [](ReadBar& r) { r.reserved = 1; }, false},
                         });
    putRow(&doc.d, kRecordReadBar, b);
    ReadBar same = b;
    same.id = doc->takeNextId();
    EXPECT_FALSE(doc->isReadBarValid(same));
}

TEST(RowValidation, SyncPinsStayInOrder) {
    Doc doc;
    putRow(&doc.d, kRecordSyncPin, SyncPin{1, 9, 960, 1.0, 0, {}});
    putRow(&doc.d, kRecordSyncPin, SyncPin{2, 9, 1920, 2.0, 0, {}});
    EXPECT_TRUE(doc->syncPinAllowed(9, 1440, 1.5, 0));
    EXPECT_FALSE(doc->syncPinAllowed(9, 1440, 2.5, 0));
    // Pin 1 at the same tick is not compared, but pin 2 at a later tick comes
    // earlier in seconds: the pins would run backwards.
    EXPECT_FALSE(doc->syncPinAllowed(9, 960, 5.0, 0));
    EXPECT_TRUE(doc->syncPinAllowed(9, 960, 1.9, 0));
    EXPECT_TRUE(doc->syncPinAllowed(9, 960, 5.0, 2));
    EXPECT_TRUE(doc->syncPinAllowed(9, 1440, 2.5, 2));  // moving pin 2 itself
    EXPECT_TRUE(doc->syncPinAllowed(8, 1440, 9.0, 0));  // another recording
    EXPECT_FALSE(doc->syncPinAllowed(9, -1, 0.0, 0));
}

}  // namespace
}  // namespace kv

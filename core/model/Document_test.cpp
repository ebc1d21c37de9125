#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/DrumPieces.h"
#include "core/model/RowText.h"

namespace kv {
namespace {

using Doc = TestDocument;

TEST(Document, FreshDocument) {
    Doc doc;
    for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
        uint32_t count = 99;
        doc->find(kind, 1, &count);
        uint32_t expected = kind == kRecordTempoPoint || kind == kRecordMeter ? 1 : 0;
        EXPECT_EQ(count, expected) << "kind " << kind;
    }
    TempoPointRow tempo;
    ASSERT_TRUE(doc->get(kRecordTempoPoint, 0, &tempo));
    EXPECT_EQ(tempo.tick, 0);
    EXPECT_EQ(tempo.bpm, 120.0);
    Meter meter;
    ASSERT_TRUE(doc->get(kRecordMeter, 0, &meter));
    EXPECT_EQ(meter.numerator, 4);
    EXPECT_EQ(meter.denominator, 4);
    EXPECT_EQ(doc->nextId, 1u);
    EXPECT_EQ(doc->idEnd, 0u);
    EXPECT_EQ(doc->revision, 0u);
    EXPECT_FALSE(doc->hasSongId());
    EXPECT_EQ(doc->masterVolume(), 100u);
    EXPECT_TRUE(ScoreStyle::isValid(*doc->style()));
    EXPECT_EQ(doc->style()->staffSize, 500);
    EXPECT_TRUE(SongInfo::isValid(*doc->songInfo()));
    EXPECT_TRUE(doc->isTrackOrBus(0));
    EXPECT_FALSE(doc->isTrackOrBus(5));
}

TEST(Document, FindOutsideTheKinds) {
    Doc doc;
    uint32_t count = 7;
    EXPECT_EQ(doc->find(32, 1, &count), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(doc->find(0, 1, &count), -1);
    char buffer[8] = {};
    EXPECT_FALSE(doc->get(32, 1, buffer));
}

TEST(Document, SetLoopNeedsAnOrderedRange) {
    Doc doc;
    EXPECT_FALSE(doc->setLoop(0, 0, true));
    EXPECT_FALSE(doc->setLoop(-1, 10, true));
    EXPECT_EQ(doc->revision, 0u);
    EXPECT_TRUE(doc->setLoop(0, 3840, true));
    EXPECT_EQ(doc->revision, 1u);
    EXPECT_EQ(doc->loopEnd, 3840);
    EXPECT_EQ(doc->loopEnabled, 1);
}

TEST(Document, GetOfAClipReadsZeroInItsReservedWord) {
    Doc doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    ClipContent c{};
    c.id = doc->takeNextId();
    c.trackId = track;
    c.length = 3840;
    c.reserved = 0xDEADBEEF;  // not stored
    doc->put(kRecordClipContent, c.id, &c, nullptr, nullptr, UINT32_MAX);
    ClipContent out;
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_TRUE(doc->get(kRecordClipContent, c.id, &out));
    EXPECT_EQ(out.reserved, 0u);
    EXPECT_EQ(out.length, 3840);
    EXPECT_EQ(doc->clipById(c.id)->notes.count, 0u);
}

TEST(Document, RowBuilders) {
    Doc doc;
    struct Case {
        uint32_t preset;
        uint8_t program;
        uint8_t strings;
    };
    const Case cases[] = {{0, 27, 6}, {3, 33, 4}, {4, 33, 5}, {9, 27, 8}, {12, 27, 6}};
    for (const Case& c : cases) {
        Track t;
        doc->makeStringTrack(&t, "Guitar", c.preset);
        EXPECT_EQ(t.program, c.program) << c.preset;
        EXPECT_EQ(t.count, c.strings) << c.preset;
        EXPECT_EQ(t.maxFret, 24);
        EXPECT_EQ(t.volume, 100);
    }
    Track t;
    doc->makeKeysTrack(&t, "Piano", 128 + 5, 100, 20);
    EXPECT_EQ(t.program, 5);
    EXPECT_EQ(t.rangeLow, 20);
    EXPECT_EQ(t.rangeHigh, 100);
    doc->makeKeysTrack(&t, "Piano", 0, 40, 200);
    EXPECT_EQ(t.rangeHigh, 127);
    EXPECT_EQ(t.flags, kTrackSoundFont);

    doc->makeStringTrack(&t, std::string(60, 'n').c_str(), 0);
    EXPECT_EQ(std::strlen(t.name), 47u);
    std::string across = std::string(46, 'a') + "\xE2\x82\xAC";  // the 48th byte is inside the euro sign
    doc->makeStringTrack(&t, across.c_str(), 0);
    EXPECT_EQ(std::string(t.name), std::string(46, 'a'));

    doc->makeDrumTrack(&t, "Drums", 1);
    EXPECT_EQ(t.kind, kTrackDrums);
    EXPECT_EQ(t.kit, 1);
    EXPECT_EQ(t.count, 12);
    EXPECT_EQ(t.laneElement[0], 19);      // cowbell
    EXPECT_EQ(t.tuning[0], 56);           // its first technique's note
    EXPECT_EQ(t.mix[11].volume, 100);
    EXPECT_EQ(t.mix[11].decay, 64);
    EXPECT_EQ(t.maxFret, 0);
    doc->makeDrumTrack(&t, "Drums", 7);  // unknown kits read as the standard one
    EXPECT_EQ(t.kit, 0);
    EXPECT_EQ(t.count, 9);
    EXPECT_EQ(Track::lanePiece(t, 8), drumPiece(8));
    EXPECT_EQ(Track::lanePiece(t, 9), nullptr);
    EXPECT_STREQ(Track::laneNameOf(t, 7), "BD");

    uint32_t before = doc->nextId;
    doc->makeAudioTrack(&t, nullptr);
    EXPECT_EQ(t.id, before);
    EXPECT_EQ(doc->nextId, before + 1);
    EXPECT_EQ(t.name[0], 0);
    EXPECT_EQ(doc->revision, 0u);  // builders count no revision
}

TEST(Document, PadsAndLaneTechniques) {
    Doc doc;
    Track t;
    doc->makeDrumTrack(&t, "Drums", 0);
    EXPECT_EQ(Track::padHit(t, 13, false), 1u);  // pad 3 of the first bank: ride Bow
    t.padMask = 1u << 3;
    t.padElement[3] = 3;
    t.padTechnique[3] = 2;
    EXPECT_EQ(Track::padHit(t, 3, false), 3u | 2u << 8);
    // The ride's Choke (#, index 3) on the crash lane is the crash's Choke (index 1), and back.
    EXPECT_EQ(Document::drumTechniqueOnLane(t, 1, 3, 0), 1);
    EXPECT_EQ(Document::drumTechniqueOnLane(t, 0, 1, 1), 3);
    // The hi-hat's Open (o, index 1) on the snare lane is the snare's Hit (o, index 0).
    EXPECT_EQ(Document::drumTechniqueOnLane(t, 2, 1, 3), 0);
    // The ride's Bell (b) on the crash lane matches nothing; a technique out of range neither.
    EXPECT_EQ(Document::drumTechniqueOnLane(t, 1, 1, 0), 0);
    EXPECT_EQ(Document::drumTechniqueOnLane(t, 1, 9, 0), 0);
    EXPECT_EQ(Document::drumTechniqueOnLane(t, 2, 2, 12), -1);  // no such lane
    Track strings;
    doc->makeStringTrack(&strings, "Gtr", 0);
    EXPECT_EQ(Document::drumTechniqueOnLane(strings, 0, 0, 1), -1);
}

TEST(Document, DirectAppendersTakeIdsWithoutRevisions) {
    Doc doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    uint32_t voice = doc->addVoice(track);
    uint32_t clip = doc->addClip(track, 3840);
    uint32_t placement = doc->addPlacement(voice, clip, 0);
    EXPECT_EQ(track, 1u);
    EXPECT_EQ(voice, 2u);
    EXPECT_EQ(clip, 3u);
    EXPECT_EQ(placement, 4u);
    EXPECT_EQ(doc->nextId, 5u);
    EXPECT_EQ(doc->revision, 0u);
    EXPECT_EQ(doc->placementById(placement)->clip, clip);
    EXPECT_EQ(doc->trackOfClip(clip)->id, track);
}

using DocumentDeathTest = ::testing::Test;

TEST_F(DocumentDeathTest, AppendersCheckWhatTheyLink) {
    Doc doc;
    uint32_t guitar = doc->addStringTrack("Gtr", 0);
    uint32_t bass = doc->addStringTrack("Bass", 3);
    uint32_t voice = doc->addVoice(guitar);
    uint32_t bassClip = doc->addClip(bass, 960);
    EXPECT_DEATH(doc->addVoice(99), "assertion failed: track\\(trackId\\)\n");
    EXPECT_DEATH(doc->addClip(guitar, 0), "assertion failed: track\\(trackId\\) && length > 0\n");
    EXPECT_DEATH(doc->addPlacement(voice, bassClip, 0),
                 "assertion failed: v && c && v->trackId == c->trackId && start >= 0\n");
}

TEST_F(DocumentDeathTest, IdBlockBound) {
    Doc doc;
    doc->nextId = 0x200000;
    doc->idEnd = 0x200001;
    EXPECT_EQ(doc->takeNextId(), 0x200000u);
    EXPECT_DEATH(doc->takeNextId(), "Document\\.h:[0-9]+: assertion failed: !idEnd \\|\\| nextId < idEnd\n");
    EXPECT_DEATH(doc->newAutomation(1, 0, 960), "assertion failed: !idEnd \\|\\| nextId < idEnd");
}

TEST(Document, IdBlocksOfASharedSong) {
    Doc doc;
    doc->addStringTrack("Gtr", 0);  // id 1
    doc->useIdBlock(3);
    EXPECT_EQ(doc->nextId, 3u * 0x100000);
    EXPECT_EQ(doc->idEnd, 4u * 0x100000);
    Voice v{doc->takeNextId(), 1};
    doc->put(kRecordVoice, v.id, &v, nullptr, nullptr, UINT32_MAX);
    Marker m{};
    m.id = 3 * 0x100000 + 50;  // from an earlier stay in the block
    doc->put(kRecordMarker, m.id, &m, nullptr, nullptr, UINT32_MAX);
    doc->useIdBlock(3);
    EXPECT_EQ(doc->nextId, 3u * 0x100000 + 51);
    Marker last{};
    last.id = 4 * 0x100000 - 1;  // the block is full
    doc->put(kRecordMarker, last.id, &last, nullptr, nullptr, UINT32_MAX);
    doc->useIdBlock(3);
    EXPECT_EQ(doc->idEnd, 0u);
    EXPECT_EQ(doc->nextId, 4u * 0x100000);
    doc->useIdBlock(0);
    EXPECT_EQ(doc->idEnd, 0u);
    EXPECT_EQ(doc->nextId, 4u * 0x100000);  // never lowered
    doc->useIdBlock(2048);
    EXPECT_EQ(doc->idEnd, 0u);
}

TEST(Document, LookupsByIdAndName) {
    Doc doc;
    Layer l{};
    l.id = doc->takeNextId();
    l.order = 1;
    Layer::setName(l, "Verse");
    doc->put(kRecordLayer, l.id, &l, nullptr, nullptr, UINT32_MAX);
    EXPECT_EQ(doc->layerByName("VERSE"), doc->layerById(l.id));
    EXPECT_EQ(doc->layerByName("Verses"), nullptr);
    EXPECT_EQ(doc->layerByName("Vers"), nullptr);
    EXPECT_EQ(doc->layerByName(nullptr), nullptr);

    Master m{1, 90, {}};
    doc->put(kRecordMaster, 1, &m, nullptr, nullptr, UINT32_MAX);
    EXPECT_EQ(doc->masterVolume(), 90u);

    Track keys;
    doc->makeChordsTrack(&keys, "Chords");
    doc->put(kRecordTrack, keys.id, &keys, nullptr, nullptr, 0);
    EXPECT_EQ(doc->chordsTrackIndex(), 0);

    Send s{doc->takeNextId(), keys.id, 77, 100, {}};
    doc->put(kRecordSend, s.id, &s, nullptr, nullptr, UINT32_MAX);
    EXPECT_EQ(doc->sendOf(keys.id, 77), doc->sendOf(keys.id, 77));
    EXPECT_NE(doc->sendOf(keys.id, 77), nullptr);
    EXPECT_EQ(doc->sendOf(keys.id, 78), nullptr);
}

TEST(Document, KeptTrackElements) {
    Doc doc;
    EXPECT_EQ(doc->keptTrackCount(), 0u);
    EXPECT_EQ(doc->keptTracksHash(), 0u);
    const char label[] = "Theremin";
    for (char c : label) doc->kept.text.push(c);
    KeptJsonEntry member{};
    member.kind = 1;  // a member of a track, not a whole element
    doc->kept.entries.push(member);
    KeptJsonEntry e{};
    e.kind = 1;
    e.isElement = 1;
    e.id = 0x01020304;
    e.labelOffset = 0;
    e.labelLength = 8;
    doc->kept.entries.push(e);
    EXPECT_EQ(doc->keptTrackCount(), 1u);
    EXPECT_EQ(doc->keptTrack(0)->id, 0x01020304u);
    EXPECT_EQ(doc->keptTrack(1), nullptr);
    // FNV-1a 32 over the id's little-endian bytes and the label.
    uint32_t h = 0x811c9dc5u;
    const unsigned char bytes[] = {4, 3, 2, 1, 'T', 'h', 'e', 'r', 'e', 'm', 'i', 'n'};
    for (unsigned char b : bytes) h = (h ^ b) * 16777619u;
    EXPECT_EQ(doc->keptTracksHash(), h);
    doc->kept.entries[1].labelLength = 1000;  // past the text: the label adds nothing
    EXPECT_NE(doc->keptTracksHash(), 0u);
}

TEST(Document, FreeLeavesNothingBehind) {
    AllocatorStats before = defaultAllocatorStats();
    {
        Doc doc;
        uint32_t track = doc->addStringTrack("Gtr", 0);
        doc->addClip(track, 960);
        for (int i = 0; i < 40; ++i) {
            Marker m{};
            m.id = doc->takeNextId();
            m.tick = i * 960;
            doc->put(kRecordMarker, m.id, &m, nullptr, nullptr, UINT32_MAX);
        }
    }
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, before.liveBlocks);
}

}  // namespace
}  // namespace kv

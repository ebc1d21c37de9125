#include "core/edit/SoundChoices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/edit/AmpPresets.h"
#include "core/edit/SoundPresets.h"
#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

struct SoundChoicesTest : ::testing::Test, EditFixture {
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    uint32_t drums = d.addDrumTrack("Drums", 0);

    SoundChoicesTest() {
        setDefaultDrumKit(99, nullptr, nullptr);
        for (uint32_t f = 0; f < 3; ++f) setDefaultInstrument(f, "", nullptr, false);
    }
    ~SoundChoicesTest() override {
        setDefaultDrumKit(99, nullptr, nullptr);
        for (uint32_t f = 0; f < 3; ++f) setDefaultInstrument(f, "", nullptr, false);
    }
    void setProgram(uint32_t track, uint8_t program) {
        Track t = *d.trackById(track);
        t.program = program;
        d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
    }
    float sourceParam(uint32_t track, const char* name) {
        return d.patchOfType(track, kDeviceSource)->params[deviceParamIndex(kDeviceSource, name)];
    }
};

TEST(SoundFamily, FromKindProgramStringsAndTuning) {
    struct Case {
        const char* what;
        uint8_t kind, program, flags, count;
        uint8_t tuning[7];
        uint32_t family;
    };
    const Case cases[] = {
        {"four-string bass tuned E1 A1 D2 G2, guitar program", kTrackStrings, 25, 0, 4, {43, 38, 33, 28}, 1},
        {"six strings down to B1", kTrackStrings, 25, 0, 6, {59, 54, 50, 45, 40, 35}, 0},
        {"bass program on six strings", kTrackStrings, 33, 0, 6, {64, 59, 55, 50, 45, 40}, 1},
        {"five strings lowest E2 (40)", kTrackStrings, 25, 0, 5, {64, 59, 55, 50, 40}, 0},
        {"a guitar that plays the synth", kTrackStrings, 25, kTrackSynth, 6, {64, 59, 55, 50, 45, 40}, 3},
        {"piano", kTrackKeys, 0, 0, 0, {}, 2},
        {"organ program", kTrackKeys, 16, 0, 0, {}, 3},
        {"keys that play the synth", kTrackKeys, 0, kTrackSynth, 0, {}, 3},
        {"drums", kTrackDrums, 0, 0, 4, {36, 38, 42, 46}, 3},
    };
    for (const Case& c : cases) {
        Track t{};
        t.kind = c.kind;
        t.program = c.program;
        t.flags = c.flags;
        t.count = c.count;
        std::memcpy(t.tuning, c.tuning, sizeof c.tuning);
        EXPECT_EQ(Track::defaultSoundChoice(t), c.family) << c.what;
    }
}

TEST_F(SoundChoicesTest, TakesMakeTheGraphInTheirStep) {
    ASSERT_EQ(e.setTakes(guitar, 2), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Double-Track");
    EXPECT_EQ(sourceParam(guitar, "takes"), 2.0f);
    EXPECT_TRUE(d.isTrackDoubled(guitar));
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 0u);
    EXPECT_FALSE(d.isTrackDoubled(guitar));
    uint32_t steps = e.history.undoStack.count;
    EXPECT_EQ(e.setTakes(guitar, 1), kEditDone);  // one take without a source already
    EXPECT_EQ(e.setTrackDoubled(guitar, false), kEditDone);
    EXPECT_EQ(e.history.undoStack.count, steps);
    EXPECT_EQ(e.setTakes(guitar, 4), kEditBadArgument);
    EXPECT_EQ(e.setTakes(0, 2), kEditBadArgument);
    ASSERT_EQ(e.setTrackDoubled(guitar, true), kEditDone);
    ASSERT_EQ(e.setTakes(guitar, 3), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Quad-Track");
    EXPECT_NE(e.ensureSourceNode(drums), 0u);
    EXPECT_EQ(e.ensureSourceNode(123456), 0u);
}

TEST_F(SoundChoicesTest, KitChoices) {
    int32_t kit = d.kits.add("sound:kit-a", "A", int32_t(d.takeNextId()), 0);
    Track t = *d.trackById(drums);
    t.flags |= kTrackSoundFont;
    d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
    // A library kit keeps the SoundFont flag as it was.
    ASSERT_EQ(e.chooseKit(drums, 2, uint32_t(kit)), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Choose Kit");
    EXPECT_EQ(d.drumKitId(drums), uint32_t(kit));
    EXPECT_TRUE(d.trackById(drums)->flags & kTrackSoundFont);
    ASSERT_EQ(e.chooseKit(drums, 0, 0), kEditDone);
    EXPECT_EQ(d.drumKitId(drums), 0u);
    EXPECT_FALSE(d.trackById(drums)->flags & kTrackSoundFont);
    EXPECT_EQ(e.chooseKit(guitar, 0, 0), kEditBadArgument);
    EXPECT_EQ(e.chooseKit(drums, 2, 777), kEditBadArgument);
    EXPECT_EQ(e.chooseKit(drums, 3, 0), kEditBadArgument);
    // The drum synth variants; variant 0 takes a 808 program back to 0.
    ASSERT_EQ(e.setDrumSynthKit(drums, 25), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "808 Kit");
    EXPECT_EQ(d.trackById(drums)->program, 25);
    ASSERT_EQ(e.setDrumSynthKit(drums, 0), kEditDone);
    EXPECT_EQ(d.trackById(drums)->program, 0);
    EXPECT_EQ(e.setDrumSynthKit(drums, 26), kEditBadArgument);
}

TEST_F(SoundChoicesTest, TheDefaultKitIsFoundOrAdded) {
    EXPECT_EQ(defaultDrumKit(nullptr), 255u);
    EXPECT_EQ(e.useDefaultKit(drums), kEditDone);  // none set: nothing
    EXPECT_EQ(d.patchesOf(drums, nullptr), 0u);
    setDefaultDrumKit(2, "sound:kit-b", "Kit B");
    char source[512];
    EXPECT_EQ(defaultDrumKit(source), 2u);
    EXPECT_STREQ(source, "sound:kit-b");
    ASSERT_EQ(e.useDefaultKit(drums), kEditDone);
    int32_t id = d.kits.idOf("sound:kit-b");
    ASSERT_NE(id, 0);
    EXPECT_STREQ(d.kits.byId(id)->name, "Kit B");
    EXPECT_EQ(d.drumKitId(drums), uint32_t(id));
    setDefaultDrumKit(2, "", "No Source");  // a library kit without source is the SoundFont kit
    EXPECT_EQ(defaultDrumKit(source), 1u);
    EXPECT_STREQ(source, "");
}

TEST_F(SoundChoicesTest, InstrumentsAndEngines) {
    int32_t piano = d.kits.add("sound:piano", "Piano", int32_t(d.takeNextId()), 1);
    int32_t kit = d.kits.add("sound:kit", "Kit", int32_t(d.takeNextId()), 0);
    ASSERT_EQ(e.setAmpPreset(guitar, 0), kEditDone);
    AmpBypassTest test{[](void*, const char* source) { return std::strcmp(source, "sound:piano") == 0; }, nullptr};
    ASSERT_EQ(e.chooseInstrument(guitar, uint32_t(piano), &test), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Choose Instrument");
    EXPECT_EQ(d.instrumentKitId(guitar), uint32_t(piano));
    EXPECT_EQ(d.patchOfType(guitar, kDeviceAmp)->bypass, 1);  // the instrument brings its own amp
    ASSERT_EQ(e.setSoundEngine(guitar, 2, &test), kEditDone);
    EXPECT_EQ(d.instrumentKitId(guitar), 0u);
    EXPECT_EQ(d.patchOfType(guitar, kDeviceAmp)->bypass, 0);
    EXPECT_TRUE(d.trackById(guitar)->flags & kTrackSynth);
    ASSERT_EQ(e.setSoundEngine(guitar, 0, nullptr), kEditDone);
    EXPECT_FALSE(d.trackById(guitar)->flags & (kTrackSynth | kTrackSoundFont));
    EXPECT_EQ(e.setInstrumentKit(guitar, uint32_t(kit)), kEditBadArgument);  // a drum kit
    EXPECT_EQ(e.setInstrumentKit(drums, uint32_t(piano)), kEditBadArgument);
    EXPECT_EQ(e.setSoundEngine(drums, 1, nullptr), kEditBadArgument);
}

TEST_F(SoundChoicesTest, TheAmpFollowsTheInstrumentUnlessItWasChanged) {
    setProgram(guitar, 29);
    ASSERT_EQ(e.setAmpPreset(guitar, ampPresetByName("Crunch")), kEditDone);
    ASSERT_EQ(e.changeInstrument(guitar, 30), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Change Instrument");
    EXPECT_EQ(d.trackAmpPreset(guitar), ampPresetByName("Hi-Gain Rhythm"));
    ASSERT_EQ(e.changeInstrument(guitar, 33), kEditDone);  // implies no amp: the amp goes
    EXPECT_EQ(d.patchOfType(guitar, kDeviceAmp), nullptr);
    // Custom settings stay.
    setProgram(guitar, 29);
    ASSERT_EQ(e.setAmpPreset(guitar, ampPresetByName("Crunch")), kEditDone);
    const PatchNode* amp = d.patchOfType(guitar, kDeviceAmp);
    ASSERT_EQ(e.setDeviceParam(amp->id, 1, 9.5f), kEditDone);
    ASSERT_EQ(e.changeInstrument(guitar, 30), kEditDone);
    EXPECT_EQ(d.trackAmpPreset(guitar), -2);
    EXPECT_EQ(d.trackById(guitar)->program, 30);
}

TEST_F(SoundChoicesTest, TwelveStringsInOneStep) {
    setProgram(guitar, 29);
    ASSERT_EQ(e.setPlaysSynth(guitar, true), kEditDone);
    uint32_t steps = e.history.undoStack.count;
    ASSERT_EQ(e.setTwelveString(guitar, true), kEditDone);
    EXPECT_EQ(e.history.undoStack.count, steps + 1);
    EXPECT_STREQ(e.history.undoName(), "12-String Electric, Jangle");
    EXPECT_TRUE(d.isTwelveString(guitar));
    EXPECT_EQ(d.trackById(guitar)->program, 27);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_TRUE(d.trackById(guitar)->flags & kTrackSynth);
    EXPECT_FALSE(d.isTwelveString(guitar));
    EXPECT_EQ(e.setTwelveString(drums, false), kEditBadArgument);
}

TEST_F(SoundChoicesTest, AnImportedSongGetsAmpsARoomAndItsDefaults) {
    uint32_t bass = d.addStringTrack("Bass", 0);
    Track piano;
    d.makeKeysTrack(&piano, "Piano", 0, 21, 108);
    d.put(kRecordTrack, piano.id, &piano, nullptr, nullptr, UINT32_MAX);
    uint32_t keys = piano.id;
    setProgram(guitar, 30);
    setProgram(bass, 33);
    setDefaultDrumKit(0, nullptr, nullptr);
    setDefaultInstrument(2, "sound:grand", "Grand", false);
    setDefaultInstrument(1, "soundfont", nullptr, false);
    setUpImportedSounds(&d);
    EXPECT_EQ(d.trackAmpPreset(guitar), ampPresetByName("Hi-Gain Rhythm"));
    EXPECT_EQ(d.patchOfType(bass, kDeviceAmp), nullptr);
    ASSERT_EQ(d.buses.count, 1u);
    uint32_t room = d.buses[0].id;
    EXPECT_STREQ(d.buses[0].name, "Room");
    const PatchNode* reverb = d.patchOfType(room, kDeviceReverb);
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->params[deviceParamIndex(kDeviceReverb, "dry")], 0.0f);
    EXPECT_EQ(reverb->params[deviceParamIndex(kDeviceReverb, "decay")], 1.2f);
    EXPECT_EQ(d.sendOf(guitar, room)->level, 32);
    EXPECT_EQ(d.sendOf(drums, room)->level, 42);
    EXPECT_EQ(d.sendOf(keys, room)->level, 44);
    EXPECT_EQ(d.sendOf(bass, room), nullptr);
    EXPECT_NE(d.patchOfType(0, kDeviceCompressor), nullptr);
    EXPECT_EQ(d.instrumentKitId(keys), uint32_t(d.kits.idOf("sound:grand")));
    EXPECT_TRUE(d.trackById(bass)->flags & kTrackSoundFont);
    EXPECT_EQ(d.firstBrokenReference(), nullptr);
    // A second run finds the bus and changes nothing.
    uint64_t hash = d.contentHash();
    giveTracksDefaultRooms(&d);
    EXPECT_EQ(d.contentHash(), hash);
}

TEST_F(SoundChoicesTest, ImportedDrumsTakeALibraryKitAndSoundFontGuitarsNoAmp) {
    Track t = *d.trackById(guitar);
    t.program = 30;
    t.flags |= kTrackSoundFont;
    d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
    setDefaultDrumKit(2, "sound:studio", "Studio");
    Bus b{};
    b.id = d.takeNextId();
    Bus::setName(b, "Own");
    b.volume = 100;
    d.put(kRecordBus, b.id, &b, nullptr, nullptr, UINT32_MAX);
    setUpImportedSounds(&d);
    EXPECT_EQ(d.patchOfType(guitar, kDeviceAmp), nullptr);
    EXPECT_EQ(d.buses.count, 1u);  // a song with a bus gets no room
    EXPECT_EQ(d.patchesOf(0, nullptr), 0u);
    int32_t kit = d.kits.idOf("sound:studio");
    ASSERT_NE(kit, 0);
    EXPECT_EQ(d.drumKitId(drums), uint32_t(kit));
    EXPECT_TRUE(d.trackById(drums)->flags & kTrackSoundFont);
    EXPECT_EQ(d.firstBrokenReference(), nullptr);
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/edit/AmpPresets.h"
#include "core/edit/SmartTracks.h"
#include "core/edit/SoundChoices.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"
#include "core/smart/SmartStyles.h"
#include "core/smart/SmartTesting.h"

// The sounds a Smart track gets: the bass sound picked for a style, the
// instrument, amp, preset and kit of a track added for a style, and the copy
// of a song with its Smart parts written out for the exports.

namespace kv {
namespace {

// The track's effect devices in chain order by their keys ("eq compressor").
std::string effectsOf(const Document& d, uint32_t track) {
    const PatchNode* nodes = nullptr;
    const uint32_t n = d.patchesOf(track, &nodes);
    std::string out;
    for (uint32_t i = 0; i < n; ++i) {
        if (nodes[i].kind == kDeviceSource || nodes[i].kind == kDeviceOutput) continue;
        if (!out.empty()) out += ' ';
        out += deviceKindInfo(nodes[i].kind)->name;
    }
    return out;
}

float paramOf(const Document& d, uint32_t track, uint32_t kind, const char* name) {
    const PatchNode* node = d.patchOfType(track, kind);
    const int32_t i = deviceParamIndex(kind, name);
    return node && i >= 0 ? node->params[i] : -1.0f;
}

// The whole of an edit is one step: undo gives the song back as it was,
// redo as the edit left it.
void expectOneUndoableStep(EditFixture& f, uint64_t before, uint32_t steps) {
    const uint64_t after = f.d.contentHash();
    EXPECT_EQ(f.e.history.undoStack.count, steps + 1);
    ASSERT_TRUE(f.e.history.undo(&f.d));
    EXPECT_EQ(f.d.contentHash(), before);
    ASSERT_TRUE(f.e.history.redo(&f.d));
    EXPECT_EQ(f.d.contentHash(), after);
}

TEST(SmartTrackSounds, APlainBassGetsTheSoundOfItsStyle) {
    // The eq of "Bass, Round" cuts highs at 5000 Hz, that of "Bass, Dub" at
    // 2500 Hz; "Bass Drive" is row 15 of the amp presets.
    struct Case {
        uint32_t style;
        const char* effects;
        float eqHighcut;
        int32_t amp;
    };
    const Case cases[] = {
        {kStylePop, "", -1, -1},
        {kStyleHouse, "", -1, -1},
        {kStyleTrap, "", -1, -1},
        {32, "", -1, -1},
        {kStyleReggae, "eq compressor", 2500, -1},
        {kStyleJazzSwing, "eq compressor", 5000, -1},
        {kStyleSixEightBallad, "eq compressor", 5000, -1},
        {kStyleFingerpicking, "eq compressor", 5000, -1},
        {kStyleDrone, "eq compressor", 5000, -1},
        {kStyleRock, "amp", -1, 15},
        {kStyleMetal, "amp", -1, 15},
        {kStylePunk, "amp", -1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        BandSong s({"C"}, 1);
        const uint64_t before = s.d.contentHash();
        const uint32_t steps = s.e.history.undoStack.count;
        ASSERT_EQ(s.e.pickBassSound(s.bass, c.style), kEditDone);
        EXPECT_EQ(effectsOf(s.d, s.bass), c.effects);
        EXPECT_EQ(paramOf(s.d, s.bass, kDeviceEq, "highcut"), c.eqHighcut);
        EXPECT_EQ(s.d.trackAmpPreset(s.bass), c.amp);
        if (*c.effects) {
            expectOneUndoableStep(s, before, steps);
        } else {
            EXPECT_EQ(s.d.contentHash(), before);
            EXPECT_EQ(s.e.history.undoStack.count, steps);
        }
    }
}

TEST(SmartTrackSounds, OnlyAPlainBassQualifies) {
    BandSong s({"C"}, 1);
    uint32_t soundFontBass = 0, synthBass = 0, shapedBass = 0;
    ASSERT_EQ(s.e.addTrack("SoundFont Bass", 3, &soundFontBass), kEditDone);
    ASSERT_EQ(s.e.setUsesSoundFont(soundFontBass, true), kEditDone);
    ASSERT_EQ(s.e.addTrack("Synth Bass", 3, &synthBass), kEditDone);
    ASSERT_EQ(s.e.setPlaysSynth(synthBass, true), kEditDone);
    ASSERT_EQ(s.e.addTrack("Shaped Bass", 3, &shapedBass), kEditDone);
    ASSERT_EQ(s.e.setAmpPreset(shapedBass, 3), kEditDone);
    for (uint32_t track : {s.guitar, s.keys, s.drums, soundFontBass, synthBass, shapedBass, 999999u}) {
        SCOPED_TRACE(track);
        const uint64_t before = s.d.contentHash();
        EXPECT_EQ(s.e.pickBassSound(track, kStyleReggae), kEditDone);
        EXPECT_EQ(s.e.pickBassSound(track, kStyleMetal), kEditDone);
        EXPECT_EQ(s.d.contentHash(), before);
    }
    EXPECT_EQ(s.d.trackAmpPreset(shapedBass), 3) << "its own amp stays";
}

TEST(SmartTrackSounds, AGuitarAddedForAStyleGetsItsInstrumentAndAmp) {
    // Programs 26, 27, 29 and 30 bring the "Jazz", "Clean", "Crunch" and
    // "Hi-Gain Rhythm" amps (rows 1, 0, 3 and 7); 24 and 25 bring none.
    struct Case {
        uint32_t style;
        uint32_t program;
        int32_t amp;
        uint32_t volume;
    };
    const Case cases[] = {
        {kStyleRock, 30, 7, 100},          {kStyleMetal, 30, 7, 100},        {kStylePunk, 30, 7, 100},
        {kStyleJazzSwing, 26, 1, 100},     {kStyleJazzWaltz, 26, 1, 100},    {kStyleBossaNova, 24, -1, 100},
        {kStyleReggaeton, 24, -1, 100},    {kStyleCountry, 25, -1, 100},     {kStyleSixEightBallad, 25, -1, 100},
        {kStyleBluesShuffle, 29, 3, 100},  {kStylePop, 27, 0, 100},          {kStyleHouse, 27, 0, 100},
        {kStyleFingerpicking, 24, -1, 84}, {kStyleTravisPicking, 25, -1, 84}, {kStyleDrone, 24, -1, 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(smartStyleEnglishName(c.style));
        EditFixture f;
        const uint64_t before = f.d.contentHash();
        uint32_t track = 0;
        ASSERT_EQ(f.e.addSmartTrack(2, c.style, &track), kEditDone);
        const Track* t = f.d.trackById(track);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, kTrackStrings);
        EXPECT_EQ(t->program, c.program);
        EXPECT_EQ(t->volume, c.volume);
        EXPECT_EQ(f.d.trackAmpPreset(track), c.amp);
        ASSERT_NE(f.d.wholeSongSmartPart(track), nullptr);
        EXPECT_EQ(f.d.wholeSongSmartPart(track)->style, c.style);
        EXPECT_STREQ(f.e.history.undoName(), "Add Smart Track");
        expectOneUndoableStep(f, before, 0);
    }
}

TEST(SmartTrackSounds, AKeysTrackAddedForAStyleGetsItsProgramRangeAndSound) {
    // role 1 bass, 3 keys; the 808 presets play on the synth through "tape"
    // and "drive".
    struct Case {
        uint32_t role, style;
        const char* name;
        uint32_t program, low, high, volume;
        const char* effects;
    };
    const Case cases[] = {
        {3, kStyleJazzSwing, "Keys", 4, 36, 95, 90, ""},   {3, kStyleFunk, "Keys", 4, 36, 95, 90, ""},
        {3, kStyleHouse, "Keys", 4, 36, 95, 90, ""},       {3, kStyleHipHop, "Keys", 4, 36, 95, 90, ""},
        {3, kStyleDisco, "Keys", 4, 36, 95, 90, ""},       {3, kStyleSoul, "Keys", 4, 36, 95, 90, ""},
        {3, kStyleJazzWaltz, "Keys", 4, 36, 95, 90, ""},   {3, kStyleReggae, "Keys", 16, 36, 95, 90, ""},
        {3, kStyleMetal, "Keys", 89, 36, 95, 90, ""},      {3, kStyleTrap, "Keys", 89, 36, 95, 90, ""},
        {3, kStyleDrumAndBass, "Keys", 89, 36, 95, 90, ""}, {3, kStyleWaltz, "Keys", 21, 36, 95, 90, ""},
        {3, kStyleRock, "Keys", 0, 36, 95, 90, ""},        {3, kStylePop, "Keys", 0, 36, 95, 90, ""},
        {3, kStyleFingerpicking, "Harp", 46, 24, 103, 84, ""},
        {3, kStyleTravisPicking, "Piano", 0, 21, 108, 84, ""},
        {3, kStyleStringSection, "Strings", 48, 28, 96, 84, ""},
        {3, kStyleChant, "Choir", 52, 40, 81, 84, ""},
        {3, kStyleAmbient, "Pad", 89, 36, 96, 84, ""},
        {3, kStyleDrone, "Drone", 49, 28, 96, 84, ""},
        {1, kStylePhonk, "808", 38, 24, 60, 92, "tape"},
        {1, kStyleFunkCarioca, "808", 38, 24, 60, 92, "tape"},
        {3, kStylePhonk, "Cowbell", 81, 48, 96, 86, "drive"},
        {3, kStyleFunkCarioca, "Cowbell", 81, 48, 96, 86, "drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + smartStyleEnglishName(c.style));
        EditFixture f;
        const uint64_t before = f.d.contentHash();
        uint32_t track = 0;
        ASSERT_EQ(f.e.addSmartTrack(c.role, c.style, &track), kEditDone);
        const Track* t = f.d.trackById(track);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, kTrackKeys);
        EXPECT_STREQ(t->name, c.name);
        EXPECT_EQ(t->program, c.program);
        EXPECT_EQ(t->rangeLow, c.low);
        EXPECT_EQ(t->rangeHigh, c.high);
        EXPECT_EQ(t->volume, c.volume);
        EXPECT_EQ(bool(t->flags & kTrackSynth), *c.effects != 0);
        EXPECT_EQ(effectsOf(f.d, track), c.effects);
        ASSERT_NE(f.d.wholeSongSmartPart(track), nullptr);
        EXPECT_EQ(f.d.wholeSongSmartPart(track)->style, c.style);
        expectOneUndoableStep(f, before, 0);
    }
}

TEST(SmartTrackSounds, AddingASmartTrackRefusesWhatNoTrackCanPlay) {
    struct Case {
        uint32_t role, style;
    };
    const Case cases[] = {{4, kStyleRock}, {1, 0}, {2, 32}, {0, kStyleFingerpicking}, {0, kStyleDrone}};
    for (const Case& c : cases) {
        EditFixture f;
        uint32_t track = 77;
        EXPECT_EQ(f.e.addSmartTrack(c.role, c.style, &track), kEditBadArgument) << c.role << " " << c.style;
        EXPECT_EQ(track, 0u);
        EXPECT_EQ(f.d.tracks.count, 0u);
        EXPECT_EQ(f.e.history.undoStack.count, 0u);
    }
}

TEST(SmartTrackSounds, TheBandsStyleIsTheOneAllSmartTracksShare) {
    BandSong s({"C"}, 2);
    EXPECT_EQ(s.d.commonSmartStyle(), 0);
    uint32_t clip = 0;
    ASSERT_EQ(s.e.addSmartPart(s.keys, 0, 3840, kStyleAmbient, &clip), kEditDone);
    EXPECT_EQ(s.d.commonSmartStyle(), 0) << "a Smart clip is no Smart track";
    ASSERT_EQ(s.e.setSmartTrack(s.drums, kStyleFunk), kEditDone);
    ASSERT_EQ(s.e.setSmartTrack(s.bass, kStyleFunk), kEditDone);
    EXPECT_EQ(s.d.commonSmartStyle(), kStyleFunk);
    ASSERT_EQ(s.e.setSmartTrack(s.guitar, kStyleSoul), kEditDone);
    EXPECT_EQ(s.d.commonSmartStyle(), 0);
    ASSERT_EQ(s.e.setBand(kStyleDisco), kEditDone);
    EXPECT_EQ(s.d.commonSmartStyle(), kStyleDisco);
    EXPECT_EQ(s.d.smartPartById(clip)->style, kStyleAmbient) << "a band restyles Smart tracks only";
    ASSERT_EQ(s.e.setBand(0), kEditDone);
    EXPECT_EQ(s.d.commonSmartStyle(), 0);
    ASSERT_EQ(s.d.smartParts.count, 1u) << "no band takes the Smart clip";
    EXPECT_EQ(s.d.smartParts[0].id, clip);
}

TEST(SmartTrackSounds, ARefusedSmartClipStillUsesUpAnId) {
    BandSong s({"C"}, 2);
    uint32_t part = 0;
    const uint32_t next = s.d.nextId;
    EXPECT_EQ(s.e.addSmartPart(999999, 0, 3840, kStyleRock, &part), kEditBadArgument);
    EXPECT_EQ(s.d.nextId, next + 1);
    EXPECT_EQ(s.e.addSmartPart(s.keys, 0, 3840, 0, &part), kEditBadArgument);
    EXPECT_EQ(s.d.nextId, next + 1) << "a bad style is refused before the id is taken";
    ASSERT_EQ(s.e.addSmartPart(s.keys, 0, 3840, kStyleRock, &part), kEditDone);
    EXPECT_EQ(part, next + 1);
    EXPECT_EQ(s.d.smartPartById(part)->seed, uint32_t(uint64_t(next + 1) * 0x9E3779B1u));
}

TEST(SmartTrackSounds, ABassAddedForAStyleGetsItsSound) {
    struct Case {
        uint32_t style;
        const char* effects;
        int32_t amp;
    };
    const Case cases[] = {
        {kStylePop, "", -1},
        {kStyleMetal, "amp", 15},
        {kStyleReggae, "eq compressor", -1},
        {kStyleChant, "eq compressor", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(smartStyleEnglishName(c.style));
        EditFixture f;
        const uint64_t before = f.d.contentHash();
        uint32_t track = 0;
        ASSERT_EQ(f.e.addSmartTrack(1, c.style, &track), kEditDone);
        const Track* t = f.d.trackById(track);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, kTrackStrings);
        EXPECT_EQ(t->volume, 86);
        EXPECT_EQ(effectsOf(f.d, track), c.effects);
        EXPECT_EQ(f.d.trackAmpPreset(track), c.amp);
        expectOneUndoableStep(f, before, 0);
    }
}

TEST(SmartTrackSounds, ADrumTrackAddedForAStyleGetsItsKit) {
    // A new drum track plays the SoundFont kit; the drum synth clears that,
    // a library kit keeps it as it was.
    struct Case {
        uint32_t style;
        uint32_t defaultChoice;  // 255: no default kit
        uint32_t program;
        bool soundFont;
        bool libraryKit;
    };
    const Case cases[] = {
        {kStylePhonk, 255, 25, false, false},      {kStyleFunkCarioca, 255, 25, false, false},
        {kStylePhonk, 2, 25, false, false},        {kStyleRock, 255, 0, true, false},
        {kStyleRock, 0, 0, false, false},          {kStyleRock, 1, 0, true, false},
        {kStyleHipHop, 2, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(smartStyleEnglishName(c.style)) + " default " + std::to_string(c.defaultChoice));
        setDefaultDrumKit(c.defaultChoice, "sound:studio-kit", "Studio Kit");
        EditFixture f;
        const uint64_t before = f.d.contentHash();
        uint32_t track = 0;
        ASSERT_EQ(f.e.addSmartTrack(0, c.style, &track), kEditDone);
        const Track* t = f.d.trackById(track);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, kTrackDrums);
        EXPECT_EQ(t->program, c.program);
        EXPECT_EQ(bool(t->flags & kTrackSoundFont), c.soundFont);
        const KitRef* kit = f.d.kits.byId(int32_t(f.d.drumKitId(track)));
        ASSERT_EQ(kit != nullptr, c.libraryKit);
        if (kit) {
            EXPECT_STREQ(kit->source, "sound:studio-kit");
        }
        EXPECT_NE(f.d.wholeSongSmartPart(track), nullptr);
        expectOneUndoableStep(f, before, 0);
    }
    setDefaultDrumKit(255, nullptr, nullptr);
}

TEST(SmartTrackSounds, TheExportCopyHasEverySmartPartWrittenOut) {
    BandSong s({"C", "Am", "F", "G7"}, 4);
    ASSERT_EQ(s.e.setSmartTrack(s.guitar, kStyleRock), kEditDone);
    uint32_t clip = 0;
    ASSERT_EQ(s.e.addSmartPart(s.keys, 3840, 3 * 3840, kStyleBallad, &clip), kEditDone);
    const auto expect = [&](uint32_t part) {
        std::vector<std::tuple<int64_t, int, int64_t>> out;
        for (const SmartNote& n : s.generate(*s.d.smartPartById(part))) out.emplace_back(n.tick, n.pitch, n.length);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto guitarNotes = expect(s.d.wholeSongSmartPart(s.guitar)->id);
    const auto keysNotes = expect(clip);
    ASSERT_FALSE(guitarNotes.empty());
    ASSERT_FALSE(keysNotes.empty());
    const uint64_t song = s.d.contentHash();
    const uint32_t steps = s.e.history.undoStack.count;

    Document copy;
    copy.init(nullptr);
    ASSERT_TRUE(copyWithSmartPartsWritten(s.d, &copy));
    EXPECT_EQ(copy.smartParts.count, 0u);
    EXPECT_EQ(writtenNotes(copy, s.guitar), guitarNotes);
    EXPECT_EQ(writtenNotes(copy, s.keys), keysNotes);
    EXPECT_EQ(copy.tracks.count, s.d.tracks.count);
    copy.free();

    EXPECT_EQ(s.d.contentHash(), song) << "the song itself is left alone";
    EXPECT_EQ(s.e.history.undoStack.count, steps);
    EXPECT_EQ(s.d.smartParts.count, 2u);
}

TEST(SmartTrackSounds, ASongWithoutSmartPartsCopiesAsItIs) {
    BandSong s({"C", "G"}, 2);
    Document copy;
    copy.init(nullptr);
    ASSERT_TRUE(copyWithSmartPartsWritten(s.d, &copy));
    EXPECT_EQ(copy.contentHash(), s.d.contentHash());
    copy.free();
}

}  // namespace
}  // namespace kv

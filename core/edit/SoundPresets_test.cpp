#include "core/edit/SoundPresets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/edit/AmpPresets.h"
#include "core/edit/StepTesting.h"
#include "core/base/Arena.h"
#include "core/io/json/Json.h"
#include "core/io/song/SoundJson.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

struct SoundPresetsTest : ::testing::Test, EditFixture {
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    uint32_t drums = d.addDrumTrack("Drums", 0);

    SoundPresetsTest() { clearSoundPresets(); }
    ~SoundPresetsTest() override { clearSoundPresets(); }

    bool valid(uint32_t owner) const {
        const PatchNode* nodes;
        const PatchWire* wires;
        uint32_t n = d.patchesOf(owner, &nodes), w = d.wiresOf(owner, &wires);
        return isValidPatch(nodes, n, wires, w);
    }
    static bool readable(const char* text) {
        static PatchNode nodes[kMaxPatchNodes];
        static PatchWire wires[kMaxPatchWires];
        uint32_t n, w;
        return trackSoundFromJson(text, std::strlen(text), nullptr, 1, nodes, &n, wires, &w, nullptr);
    }
};

TEST_F(SoundPresetsTest, EveryAmpPresetAppliesAsItsOwnStepAndIsRecognised) {
    ASSERT_EQ(ampPresetCount(), 22u);
    for (uint32_t i = 0; i < ampPresetCount(); ++i) {
        const AmpPreset& p = ampPreset(i);
        SCOPED_TRACE(p.name);
        EXPECT_EQ(ampPresetByName(p.name), int32_t(i));
        EXPECT_EQ(p.values[23], 0.0f);
        uint64_t before = d.contentHash();
        ASSERT_EQ(e.setAmpPreset(guitar, int32_t(i)), kEditDone);
        EXPECT_STREQ(e.history.undoName(), p.name);
        EXPECT_EQ(d.trackAmpPreset(guitar), int32_t(i));
        PatchNode check = *d.patchOfType(guitar, kDeviceAmp);
        EXPECT_TRUE(PatchNode::isValid(check));
        EXPECT_TRUE(valid(guitar));
        ASSERT_TRUE(e.history.undo(&d));
        EXPECT_EQ(d.contentHash(), before);
        EXPECT_EQ(d.trackAmpPreset(guitar), -1);
    }
    EXPECT_EQ(ampPresetByName("clean"), -1);
    EXPECT_EQ(ampPresetByName(nullptr), -1);
    EXPECT_STREQ(ampPreset(99).name, "Clean");
}

TEST_F(SoundPresetsTest, CustomAmpSettingsAndABypassedAmpAreToldApart) {
    int32_t tight = ampPresetByName("Metal Tight");
    ASSERT_EQ(e.setAmpPreset(guitar, tight), kEditDone);
    const PatchNode* amp = d.patchOfType(guitar, kDeviceAmp);
    ASSERT_EQ(e.setDeviceParam(amp->id, uint32_t(deviceParamIndex(kDeviceAmp, "treble")), 7.0f), kEditDone);
    EXPECT_EQ(d.trackAmpPreset(guitar), -2);
    ASSERT_EQ(e.setDeviceBypassed(amp->id, true), kEditDone);
    EXPECT_EQ(d.trackAmpPreset(guitar), -1);
    // Setting a preset enables the amp again and keeps one amp.
    ASSERT_EQ(e.setAmpPreset(guitar, tight), kEditDone);
    EXPECT_EQ(d.trackAmpPreset(guitar), tight);
    ASSERT_EQ(e.setAmpPreset(guitar, -1), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Remove Effect");
    EXPECT_EQ(d.patchOfType(guitar, kDeviceAmp), nullptr);
    EXPECT_EQ(e.setAmpPreset(guitar, 22), kEditBadArgument);
    EXPECT_EQ(e.setAmpPreset(guitar, -2), kEditBadArgument);
    EXPECT_EQ(e.setAmpPreset(9999, 0), kEditBadArgument);
}

TEST_F(SoundPresetsTest, EveryBuiltInSoundPresetReadsAppliesAndUndoes) {
    ASSERT_EQ(builtInSoundPresetCount(), 63u);
    ASSERT_EQ(soundPresetCount(), 63u);
    for (uint32_t i = 0; i < builtInSoundPresetCount(); ++i) {
        SCOPED_TRACE(soundPresetName(i));
        const char* text = soundPresetPatchJson(i);
        ASSERT_LT(std::strlen(text), kMaxPresetText);
        EXPECT_EQ(soundPresetPatchJson(i), text) << "made once";
        ASSERT_TRUE(readable(text)) << text;
        SoundPresetKind kind = soundPresetKind(i);
        EXPECT_EQ(soundJsonHasKit(text, std::strlen(text), nullptr), kind == kSoundPresetKit);
        EXPECT_EQ(soundJsonHasSynth(text, std::strlen(text), nullptr), kind == kSoundPresetSynth);
        EXPECT_EQ(soundPresetIsSynth(i), kind == kSoundPresetSynth);
        EXPECT_FALSE(isDownloadedSoundPreset(i));
        // Every named parameter is one its kind has, within its range.
        Arena arena;
        arena.init(nullptr, 16 * 1024);
        JsonNode* root = jsonParse(text, std::strlen(text), &arena);
        ASSERT_NE(root, nullptr);
        for (JsonNode* n = root->member("nodes")->firstChild; n; n = n->next) {
            uint32_t k = deviceKindByName(n->stringOr("type", ""));
            JsonNode* params = n->member("params");
            for (JsonNode* p = params ? params->firstChild : nullptr; p; p = p->next) {
                int32_t at = deviceParamIndex(k, p->name);
                ASSERT_GE(at, 0) << n->stringOr("type", "") << " has no " << p->name;
                const DeviceParam& def = deviceKindInfo(k)->params[at];
                EXPECT_TRUE(p->number >= def.min && p->number <= def.max) << p->name;
            }
        }
        arena.freeAll();
        uint32_t track = kind == kSoundPresetKit ? drums : guitar;
        uint64_t before = d.contentHash();
        ASSERT_EQ(applySoundPreset(&e, track, i), kEditDone);
        EXPECT_TRUE(valid(track));
        EXPECT_EQ(d.firstBrokenReference(), nullptr);
        if (kind == kSoundPresetSynth) {
            EXPECT_TRUE(d.trackById(track)->flags & kTrackSynth);
            EXPECT_STREQ(e.history.undoName(), soundPresetLabel(i));
        } else {
            EXPECT_STREQ(e.history.undoName(), soundPresetName(i));
        }
        // Written out as the track's sound, it reads back to the same text.
        {
            Array<char> first, second;
            first.init(nullptr);
            second.init(nullptr);
            ASSERT_TRUE(trackSoundToJson(d, track, &first));
            Document other;
            other.init(nullptr);
            uint32_t same = kind == kSoundPresetKit ? other.addDrumTrack("Drums", 0) : other.addStringTrack("G", 0);
            if (kind == kSoundPresetSynth) {
                Track t = *other.trackById(same);
                t.flags |= kTrackSynth;
                other.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
            }
            PatchNode nodes[kMaxPatchNodes];
            PatchWire wires[kMaxPatchWires];
            uint32_t n = 0, w = 0;
            ASSERT_TRUE(trackSoundFromJson(first.data, first.count - 1, nullptr, same, nodes, &n, wires, &w, &other));
            for (uint32_t k = 0; k < n; ++k)
                other.put(kRecordPatchNode, nodes[k].id, &nodes[k], nullptr, nullptr, UINT32_MAX);
            for (uint32_t k = 0; k < w; ++k)
                other.put(kRecordPatchWire, wires[k].id, &wires[k], nullptr, nullptr, UINT32_MAX);
            ASSERT_TRUE(trackSoundToJson(other, same, &second));
            EXPECT_EQ(std::string(first.data, first.count), std::string(second.data, second.count));
            other.free();
            first.free();
            second.free();
        }
        const PatchNode* source = d.patchOfType(track, kDeviceSource);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->params[0], float(builtInSoundPreset(i).takes));
        ASSERT_TRUE(e.history.undo(&d));
        EXPECT_EQ(d.contentHash(), before);
    }
}

TEST_F(SoundPresetsTest, TheCrunchTextIsAStraightChain) {
    int32_t crunch = soundPresetByName("Crunch");
    ASSERT_EQ(crunch, 4);
    EXPECT_STREQ(soundPresetPatchJson(4),
                 "{\"format\": 1, \"nodes\": [{\"id\": 1, \"type\": \"source\", \"x\": 40, \"y\": 120, \"params\": "
                 "{\"takes\": 1}}, {\"id\": 2, \"type\": \"amp\", \"x\": 256, \"y\": 120, \"preset\": \"Crunch\"}, "
                 "{\"id\": 3, \"type\": \"output\", \"x\": 472, \"y\": 120}], \"wires\": [{\"id\": 100, \"from\": 1, "
                 "\"to\": 2}, {\"id\": 101, \"from\": 2, \"to\": 3}]}");
    // A synth row: "synth" right after "format", "takes" first in the source.
    const char* sub = soundPresetPatchJson(uint32_t(soundPresetByName("Sub Bass")));
    const std::string head =
        "{\"format\": 1, \"synth\": true, \"nodes\": [{\"id\": 1, \"type\": \"source\", \"x\": 40, \"y\": 120, "
        "\"params\": {\"takes\": 1, \"osc1shape\": 0, ";
    EXPECT_EQ(std::string(sub).substr(0, head.size()), head);
}

TEST_F(SoundPresetsTest, TheRockKitTextLaysItsStemsOutInRows) {
    const std::string t = soundPresetPatchJson(kFirstKitPreset);
    const char* parts[] = {
        "{\"format\": 1, \"kit\": true, \"nodes\": [{\"id\": 1, \"type\": \"source\", \"x\": 40, \"y\": 320}, ",
        "{\"id\": 10, \"type\": \"eq\", \"x\": 300, \"y\": 40, \"params\": {\"lowcut\": 35, ",
        "{\"id\": 11, \"type\": \"compressor\", \"x\": 516, \"y\": 40, ",
        "{\"id\": 14, \"type\": \"eq\", \"x\": 300, \"y\": 200, ",  // toms: one device
        "{\"id\": 2, \"type\": \"mix\", \"x\": 780, \"y\": 320}",
        "{\"id\": 30, \"type\": \"compressor\", \"x\": 1000, \"y\": 320, ",
        "{\"id\": 31, \"type\": \"reverb\", \"x\": 1216, \"y\": 320, ",
        "{\"id\": 3, \"type\": \"output\", \"x\": 1432, \"y\": 320}], \"wires\": [",
        "{\"id\": 100, \"from\": 1, \"fromPort\": 0, \"to\": 10, \"toPort\": 0}, "
        "{\"id\": 101, \"from\": 10, \"fromPort\": 0, \"to\": 11, \"toPort\": 0}, "
        "{\"id\": 102, \"from\": 11, \"fromPort\": 0, \"to\": 2, \"toPort\": 0}, ",
        "\"from\": 1, \"fromPort\": 7, \"to\": 2, \"toPort\": 7}",  // Room: straight into the mix
        "\"from\": 31, \"fromPort\": 0, \"to\": 3, \"toPort\": 0}]}",
    };
    size_t at = 0;
    for (const char* part : parts) {
        size_t found = t.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << t;
        at = found;
    }
}

TEST_F(SoundPresetsTest, KitPresetsBuildStemGraphs) {
    ASSERT_EQ(applySoundPreset(&e, drums, kFirstKitPreset), kEditDone);  // Rock Kit
    static StemLayout layout;
    ASSERT_TRUE(Patch::readStemLayout(d, drums, &layout));
    for (uint32_t stem = 0; stem < 8; ++stem) {
        EXPECT_TRUE(layout.used[stem]) << stem;
        EXPECT_EQ(layout.mixPort[stem], stem);
    }
    const uint8_t lengths[8] = {2, 2, 1, 1, 1, 0, 0, 0};
    for (uint32_t stem = 0; stem < 8; ++stem) EXPECT_EQ(layout.length[stem], lengths[stem]) << stem;
    const PatchNode* kickEq = d.patchById(layout.chain[0][0]);
    EXPECT_EQ(kickEq->params[deviceParamIndex(kDeviceEq, "mid1q")], 1.4f);
    EXPECT_TRUE(d.stemsShown(drums));
    // Kits on a one-slot track, chains on a drum track: refused.
    EXPECT_EQ(applySoundPreset(&e, guitar, kFirstKitPreset), kEditBadArgument);
    EXPECT_EQ(applySoundPreset(&e, drums, 4), kEditBadArgument);
    EXPECT_EQ(applySoundPreset(&e, guitar, soundPresetCount()), kEditBadArgument);
}

TEST_F(SoundPresetsTest, ASynthPresetSwitchesTheTrackInOneStep) {
    uint32_t steps = e.history.undoStack.count;
    uint64_t before = d.contentHash();
    ASSERT_EQ(applySoundPreset(&e, guitar, uint32_t(soundPresetByName("Warm Pad"))), kEditDone);
    EXPECT_EQ(e.history.undoStack.count, steps + 1);
    EXPECT_TRUE(d.trackById(guitar)->flags & kTrackSynth);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_FALSE(d.trackById(guitar)->flags & kTrackSynth);
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 0u);
    EXPECT_EQ(d.contentHash(), before);
}

TEST_F(SoundPresetsTest, AnAmpNodeTakesItsPresetThenItsParams) {
    const char* text =
        R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "amp", "preset": "Metal", "params": {"gain": 9}},
                      {"id": 3, "type": "output"}],
            "wires": [{"id": 4, "from": 1, "to": 2}, {"id": 5, "from": 2, "to": 3}]})";
    PatchNode nodes[kMaxPatchNodes];
    PatchWire wires[kMaxPatchWires];
    uint32_t n = 0, w = 0;
    ASSERT_TRUE(trackSoundFromJson(text, std::strlen(text), nullptr, 7, nodes, &n, wires, &w, nullptr));
    const AmpPreset& metal = ampPreset(uint32_t(ampPresetByName("Metal")));
    for (uint32_t i = 0; i < kAmpPresetValues; ++i)
        EXPECT_EQ(nodes[1].params[i], i == 1 ? 9.0f : metal.values[i]) << deviceKindInfo(kDeviceAmp)->params[i].name;
    EXPECT_EQ(nodes[1].owner, 7u);
}

TEST_F(SoundPresetsTest, SavedPresetsFollowTheBuiltInOnes) {
    std::vector<std::string> told;
    SoundPresetListener listener{&told,
                                 [](void* u, const char* name, const char*) {
                                     static_cast<std::vector<std::string>*>(u)->push_back(std::string("+") + name);
                                 },
                                 [](void* u, const char* name) {
                                     static_cast<std::vector<std::string>*>(u)->push_back(std::string("-") + name);
                                     return true;
                                 }};
    setSoundPresetListener(listener);
    ASSERT_EQ(e.setAmpPreset(guitar, 3), kEditDone);
    ASSERT_TRUE(d.saveSoundPreset(guitar, "My Crunch"));
    ASSERT_EQ(soundPresetCount(), 64u);
    EXPECT_STREQ(soundPresetName(63), "My Crunch");
    EXPECT_STREQ(soundPresetLabel(63), "My Crunch");
    EXPECT_TRUE(isDownloadedSoundPreset(63));
    EXPECT_EQ(soundPresetKind(63), kSoundPresetChain);
    EXPECT_FALSE(d.saveSoundPreset(drums, "Empty"));  // no graph
    ASSERT_TRUE(addSoundPreset("Other", soundPresetPatchJson(uint32_t(soundPresetByName("Rock Kit")))));
    EXPECT_EQ(soundPresetKind(64), kSoundPresetKit);
    // The same name again replaces the text and keeps the number.
    ASSERT_TRUE(addSoundPreset("My Crunch", soundPresetPatchJson(uint32_t(soundPresetByName("Warm Pad")))));
    EXPECT_EQ(soundPresetCount(), 65u);
    EXPECT_EQ(soundPresetKind(63), kSoundPresetSynth);
    EXPECT_TRUE(soundPresetIsSynth(63));
    // A saved synth preset applies as the built-in one does.
    ASSERT_EQ(applySoundPreset(&e, guitar, 63), kEditDone);
    EXPECT_TRUE(d.trackById(guitar)->flags & kTrackSynth);
    EXPECT_STREQ(e.history.undoName(), "My Crunch");
    // Refused: bad names and texts that are no sound.
    EXPECT_FALSE(addSoundPreset("", "{}"));
    EXPECT_FALSE(addSoundPreset(nullptr, soundPresetPatchJson(0)));
    EXPECT_FALSE(addSoundPreset(std::string(48, 'x').c_str(), soundPresetPatchJson(0)));
    EXPECT_TRUE(addSoundPreset(std::string(47, 'x').c_str(), soundPresetPatchJson(0)));
    EXPECT_FALSE(addSoundPreset("Broken", "{\"nodes\": [}"));
    EXPECT_FALSE(addSoundPreset("Empty", "{\"format\": 1}"));
    ASSERT_TRUE(removeSoundPreset("My Crunch"));
    EXPECT_STREQ(soundPresetName(63), "Other");
    EXPECT_FALSE(removeSoundPreset("My Crunch"));
    EXPECT_EQ(told, (std::vector<std::string>{"+My Crunch", "-My Crunch"}));
    setSoundPresetListener(SoundPresetListener{});
    EXPECT_STREQ(soundPresetName(500), "");
    EXPECT_STREQ(soundPresetPatchJson(500), "");
}

TEST_F(SoundPresetsTest, The129thSavedPresetIsRefused) {
    for (uint32_t i = 0; i < kMaxSavedSoundPresets; ++i)
        ASSERT_TRUE(addSoundPreset(("P" + std::to_string(i)).c_str(), soundPresetPatchJson(4)));
    EXPECT_FALSE(addSoundPreset("One More", soundPresetPatchJson(4)));
    EXPECT_TRUE(addSoundPreset("P5", soundPresetPatchJson(0)));  // a replacement still fits
    EXPECT_EQ(soundPresetCount(), 63u + kMaxSavedSoundPresets);
}

}  // namespace
}  // namespace kv

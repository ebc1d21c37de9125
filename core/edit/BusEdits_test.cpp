#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

struct BusEditsTest : ::testing::Test, EditFixture {
    uint32_t guitar = d.addStringTrack("Guitar", 0);

    uint32_t bus(const char* name, uint32_t kind = 0) {
        uint32_t id = 0;
        EXPECT_EQ(e.addBus(name, kind, &id), kEditDone);
        return id;
    }
    std::string nameOf(uint32_t id) const { return d.busById(id)->name; }
};

TEST_F(BusEditsTest, UnnamedBusesTakeTheFirstFreeNumber) {
    bus("Bus 1");
    bus("Bus 3");
    uint32_t b = bus(nullptr);
    EXPECT_EQ(nameOf(b), "Bus 2");
    EXPECT_EQ(nameOf(bus("")), "Bus 4");
    const Bus* row = d.busById(b);
    EXPECT_EQ(row->volume, 100);
    EXPECT_EQ(row->pan, 0);
    EXPECT_EQ(row->flags, 0);
    EXPECT_STREQ(e.history.undoName(), "Add Bus");
}

TEST_F(BusEditsTest, ANinthBusIsRefused) {
    for (int i = 0; i < 8; ++i) bus(nullptr);
    uint32_t steps = e.history.undoStack.count, id = 5;
    EXPECT_EQ(e.addBus("More", 0, &id), kEditRefused);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(e.history.undoStack.count, steps);
    EXPECT_EQ(e.addBus("More", kDeviceSource, &id), kEditBadArgument);
}

TEST_F(BusEditsTest, NamesAreCutWithoutSplittingACharacter) {
    struct Case {
        std::string name;
        size_t kept;
    };
    // "é" is 0xC3 0xA9: at bytes 30 and 31 it would be split by a cut at 31.
    const Case cases[] = {
        {std::string(30, 'a') + "\xC3\xA9" + std::string(8, 'b'), 30},
        {std::string(29, 'a') + "\xC3\xA9" + std::string(9, 'b'), 31},
        {std::string(31, 'a'), 31},
        {std::string(40, 'a'), 31},
        {"Room", 4},
    };
    for (const Case& c : cases) {
        Bus b{};
        Bus::setName(b, c.name.c_str());
        EXPECT_EQ(std::strlen(b.name), c.kept) << c.name;
        EXPECT_EQ(std::string(b.name), c.name.substr(0, c.kept));
        for (size_t i = c.kept; i < sizeof b.name; ++i) EXPECT_EQ(b.name[i], 0);
    }
}

TEST_F(BusEditsTest, ABusEffectReturnsOnlyTheWetSound) {
    uint32_t b = bus("Verb", kDeviceReverb);
    const PatchNode* reverb = d.patchOfType(b, kDeviceReverb);
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->params[deviceParamIndex(kDeviceReverb, "dry")], 0.0f);
    EXPECT_EQ(reverb->params[deviceParamIndex(kDeviceReverb, "mix")], 100.0f);
    EXPECT_NE(d.patchOfType(b, kDeviceSource), nullptr);
    uint32_t c = bus("Crunch", kDeviceDrive);  // no dry and mix: defaults
    PatchNode drive;
    initPatchNode(&drive, kDeviceDrive);
    EXPECT_EQ(std::memcmp(d.patchOfType(c, kDeviceDrive)->params, drive.params, sizeof drive.params), 0);
}

TEST_F(BusEditsTest, RemovingABusTakesItsSendsAndGraph) {
    uint32_t b = bus("Verb", kDeviceReverb);
    ASSERT_EQ(e.setSendLevel(guitar, b, 40), kEditDone);
    ASSERT_NE(d.sendOf(guitar, b), nullptr);
    uint64_t before = d.contentHash();
    ASSERT_EQ(e.removeBus(b), kEditDone);
    EXPECT_EQ(d.busById(b), nullptr);
    EXPECT_EQ(d.sendOf(guitar, b), nullptr);
    EXPECT_EQ(d.patchesOf(b, nullptr), 0u);
    EXPECT_EQ(d.wiresOf(b, nullptr), 0u);
    EXPECT_EQ(d.firstBrokenReference(), nullptr);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_EQ(d.contentHash(), before);
    EXPECT_EQ(e.removeBus(b + 1000), kEditBadArgument);
}

TEST_F(BusEditsTest, BusSettingsAreCheckedAsTheRowAllows) {
    uint32_t b = bus("Verb");
    struct Case {
        const char* what;
        EditResult result;
        EditResult (*run)(Editor&, uint32_t);
    };
    const Case cases[] = {
        {"volume 127", kEditDone, [](Editor& e, uint32_t b) { return e.setBusVolume(b, 127); }},
        {"volume 128", kEditBadArgument, [](Editor& e, uint32_t b) { return e.setBusVolume(b, 128); }},
        {"pan -64", kEditDone, [](Editor& e, uint32_t b) { return e.setBusPan(b, -64); }},
        {"pan 64", kEditBadArgument, [](Editor& e, uint32_t b) { return e.setBusPan(b, 64); }},
        {"pan -65", kEditBadArgument, [](Editor& e, uint32_t b) { return e.setBusPan(b, -65); }},
        {"mute", kEditDone, [](Editor& e, uint32_t b) { return e.setBusMuted(b, true); }},
        {"rename", kEditDone, [](Editor& e, uint32_t b) { return e.renameBus(b, "Hall"); }},
        {"empty name", kEditBadArgument, [](Editor& e, uint32_t b) { return e.renameBus(b, ""); }},
        {"null name", kEditBadArgument, [](Editor& e, uint32_t b) { return e.renameBus(b, nullptr); }},
        {"no bus", kEditBadArgument, [](Editor& e, uint32_t b) { return e.setBusVolume(b + 77, 10); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(e, b), c.result) << c.what;
    const Bus* row = d.busById(b);
    EXPECT_EQ(row->volume, 127);
    EXPECT_EQ(row->pan, -64);
    EXPECT_EQ(row->flags, 1);
    EXPECT_EQ(nameOf(b), "Hall");
    EXPECT_STREQ(e.history.undoName(), "Rename Bus");
}

TEST_F(BusEditsTest, MasterVolumeRowOnlyAwayFromOneHundred) {
    EXPECT_EQ(d.masterVolume(), 100u);
    uint32_t steps = e.history.undoStack.count;
    EXPECT_EQ(e.setMasterVolume(100), kEditDone);
    EXPECT_EQ(e.history.undoStack.count, steps);
    ASSERT_EQ(e.setMasterVolume(90), kEditDone);
    EXPECT_EQ(d.masters.count, 1u);
    ASSERT_EQ(e.setMasterVolume(100), kEditDone);
    EXPECT_EQ(d.masters.count, 0u);
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_EQ(d.masterVolume(), 90u);
    EXPECT_EQ(e.setMasterVolume(128), kEditBadArgument);
}

TEST_F(BusEditsTest, SendLevelZeroDeletesTheSend) {
    uint32_t b = bus("Verb");
    uint32_t steps = e.history.undoStack.count;
    EXPECT_EQ(e.setSendLevel(guitar, b, 0), kEditDone);
    EXPECT_EQ(e.history.undoStack.count, steps);
    ASSERT_EQ(e.setSendLevel(guitar, b, 30), kEditDone);
    uint32_t id = d.sendOf(guitar, b)->id;
    ASSERT_EQ(e.setSendLevel(guitar, b, 60), kEditDone);
    EXPECT_EQ(d.sendOf(guitar, b)->id, id);  // the same row, changed
    EXPECT_EQ(d.sendOf(guitar, b)->level, 60);
    ASSERT_EQ(e.setSendLevel(guitar, b, 0), kEditDone);
    EXPECT_EQ(d.sendOf(guitar, b), nullptr);
    EXPECT_EQ(e.setSendLevel(guitar, b, 128), kEditBadArgument);
    EXPECT_EQ(e.setSendLevel(guitar + 500, b, 10), kEditBadArgument);
    EXPECT_EQ(e.setSendLevel(guitar, b + 500, 10), kEditBadArgument);
}

}  // namespace
}  // namespace kv

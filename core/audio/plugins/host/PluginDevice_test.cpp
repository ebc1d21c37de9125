#include "core/audio/plugins/host/PluginDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/audio/plugins/guard/GuardTesting.h"
#include "core/audio/plugins/host/FakePluginHost.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

class PluginDeviceTest : public GuardTest {
protected:
    // A fake plugin wrapped by a device of maxFrames, guarded by a slot.
    Processor* make(uint32_t maxFrames, float trim = 0.0f, float mix = 100.0f, bool guarded = true) {
        PatchNode node;
        initPatchNode(&node, kDevicePlugin);
        node.params[2] = trim;
        node.params[3] = mix;
        uint8_t status = 9;
        PluginOps* ops = FakePluginHost::create(&host, nullptr, nullptr, 0, nullptr, 0, 48000, maxFrames, false, &status);
        EXPECT_EQ(status, 0);
        Processor* p = PluginDevice::create(nullptr, ops, 42, &node, maxFrames);
        EXPECT_NE(p, nullptr);
        const PluginRef ref = testPlugin(kPluginClap, "fake", "Fake");
        if (guarded) PluginDevice::setGuardSlot(p, PluginGuard::openSlot(&ref, nullptr, nullptr, "Track"));
        PluginDevice::setTiming(p, 48000.0, true);
        return p;
    }
    FakePlugin* plugin() { return host.live.back(); }
    FakePluginHost host;
};

// Runs `frames` of a ramp 1, 2, 3... on both channels through the device.
std::vector<float> ramp(Processor* p, uint32_t frames, uint32_t first = 1) {
    std::vector<float> l(frames), r(frames);
    for (uint32_t i = 0; i < frames; ++i) l[i] = r[i] = float(first + i);
    float* ch[2] = {l.data(), r.data()};
    p->process(p->self, ch, 2, frames);
    EXPECT_EQ(l, r);
    return l;
}

TEST_F(PluginDeviceTest, TrimAndMixAgainstTheDelayedDrySignal) {
    host.latency = 3;
    host.gain = 2.0f;
    Processor* p = make(16, 20.0f * std::log10(0.5f), 25.0f);  // gain 0.5, a quarter wet
    EXPECT_EQ(p->latency, 3u);
    EXPECT_EQ(p->kind, uint32_t(kDevicePlugin));
    const std::vector<float> out = ramp(p, 8);
    // Wet is 2 x the input 3 frames ago; dry is delayed to match.
    for (uint32_t i = 0; i < 8; ++i) {
        const float x = i >= 3 ? float(i + 1 - 3) : 0.0f;
        EXPECT_FLOAT_EQ(out[i], (2.0f * x * 0.25f + x * 0.75f) * 0.5f) << i;
    }
    // setParam: trim 0 dB and mix 100 % leave the plugin's output as it is.
    p->setParam(p->self, 2, 0.0f);
    p->setParam(p->self, 3, 150.0f);
    p->setParam(p->self, 7, -1.0f);  // ignored
    const std::vector<float> next = ramp(p, 4, 9);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(next[i], 2.0f * float(9 + i - 3)) << i;
    p->destroy(p->self);
    EXPECT_EQ(host.destroyed, 1u);
}

TEST_F(PluginDeviceTest, LatencyIsCappedAndLongBlocksAreCut) {
    host.latency = 2000000;
    Processor* p = make(8);
    EXPECT_EQ(p->latency, kMaxPluginLatency);
    EXPECT_EQ(asPluginDevice(p)->delayLength, kMaxPluginLatency);
    p->destroy(p->self);
    host.latency = 0;
    p = make(8);
    EXPECT_EQ(asPluginDevice(p)->delay, nullptr);
    const std::vector<float> out = ramp(p, 12);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], 0.5f * float(i + 1));
    for (uint32_t i = 8; i < 12; ++i) EXPECT_FLOAT_EQ(out[i], float(i + 1)) << "untouched past maxFrames";
    double seconds = -1;
    uint64_t frames = 0;
    EXPECT_TRUE(PluginDevice::takeStats(p, &seconds, &frames));
    EXPECT_EQ(frames, 8u);
    EXPECT_GE(seconds, 0.0);
    EXPECT_TRUE(PluginDevice::takeStats(p, &seconds, &frames));
    EXPECT_EQ(frames, 0u);
    p->destroy(p->self);
}

TEST_F(PluginDeviceTest, AFailingPluginPlaysTheDelayedDrySignalForGood) {
    host.latency = 2;
    Processor* p = make(8);
    ramp(p, 4);
    plugin()->fail = true;
    const std::vector<float> out = ramp(p, 4, 5);  // dry 5..8, two frames late
    const float expect[4] = {3, 4, 5, 6};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], expect[i]);
    EXPECT_TRUE(pluginDeviceFailed(p));
    plugin()->fail = false;
    const uint32_t calls = plugin()->blocks;
    ramp(p, 4, 9);
    EXPECT_EQ(plugin()->blocks, calls);  // sticky: never called again
    p->destroy(p->self);
}

TEST_F(PluginDeviceTest, TheGuardStopsSlowPluginsWhilePlayingLive) {
    // One call of 0.3 s: stopped after that block.
    Processor* p = make(64);
    const uint32_t slot = PluginDevice::guardSlot(p);
    plugin()->spinSeconds = 0.3;
    ramp(p, 64);
    EXPECT_TRUE(PluginGuard::isStopped(slot));
    EXPECT_TRUE(pluginDeviceFailed(p));
    p->destroy(p->self);
    EXPECT_FALSE(pluginGuard()->inUse[slot - 1].load());  // the slot went with the device

    // Slightly late blocks: the eighth in a row stops it; one in time starts the count again.
    p = make(64);
    const uint32_t s2 = PluginDevice::guardSlot(p);
    PluginDevice::setTiming(p, 1e12, true);  // every call is longer than 64 frames at this rate
    plugin()->spinSeconds = 1e-6;
    for (int i = 0; i < 7; ++i) ramp(p, 64);
    EXPECT_FALSE(PluginGuard::isStopped(s2));
    PluginDevice::setTiming(p, 1.0, true);  // 64 s a block: in time
    ramp(p, 64);
    PluginDevice::setTiming(p, 1e12, true);
    for (int i = 0; i < 7; ++i) ramp(p, 64);
    EXPECT_FALSE(PluginGuard::isStopped(s2));
    ramp(p, 64);
    EXPECT_TRUE(PluginGuard::isStopped(s2));
    p->destroy(p->self);

    // Rendering offline, nothing is timed.
    p = make(64);
    PluginDevice::setTiming(p, 48000.0, false);
    plugin()->spinSeconds = 0.3;
    ramp(p, 64);
    EXPECT_FALSE(pluginDeviceFailed(p));
    p->destroy(p->self);
}

TEST_F(PluginDeviceTest, AccessorsAnswerNeutrallyForOtherProcessors) {
    PatchNode drive;
    initPatchNode(&drive, kDeviceDrive);
    Processor* other = createProcessor(nullptr, 48000.0, drive);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(asPluginDevice(other), nullptr);
    EXPECT_EQ(pluginDeviceOps(other), nullptr);
    EXPECT_EQ(pluginDeviceId(other), 0);
    EXPECT_FALSE(pluginDeviceFailed(other));
    EXPECT_EQ(PluginDevice::changeWatch(other), nullptr);
    double s = 1;
    uint64_t f = 1;
    EXPECT_FALSE(PluginDevice::takeStats(other, &s, &f));
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(pluginDeviceOps(nullptr), nullptr);
    other->destroy(other->self);
    PluginOps empty{};
    EXPECT_EQ(PluginDevice::create(nullptr, &empty, 1, nullptr, 64), nullptr);  // no process callback
    EXPECT_EQ(PluginDevice::create(nullptr, nullptr, 1, nullptr, 64), nullptr);
}

TEST_F(PluginDeviceTest, CapturingAStateStoresOnlyWhatChanged) {
    Document d;
    d.init(nullptr);
    const PluginRef ref = testPlugin(kPluginVst3, "fake", "Fake");
    const uint8_t old[] = {1, 2, 3};
    const uint8_t controller[] = {9};
    const uint32_t id = addPluginInstance(&d.plugins, ref, old, 3, controller, 1, 0, 5);
    ASSERT_NE(id, 0u);
    uint8_t status = 0;
    PluginOps* ops = FakePluginHost::create(&host, nullptr, old, 3, nullptr, 0, 48000, 64, false, &status);
    // The same processor bytes and an empty controller part: the controller part goes.
    EXPECT_TRUE(capturePluginState(&d, int32_t(id), ops));
    const PluginInstance* rec = pluginInstanceById(&d.plugins, id);
    EXPECT_EQ(rec->stateRevision, 6);
    EXPECT_EQ(rec->stateLen, 3u);
    EXPECT_EQ(rec->controllerLen, 0u);
    EXPECT_FALSE(capturePluginState(&d, int32_t(id), ops));  // nothing new
    EXPECT_EQ(rec->stateRevision, 6);
    EXPECT_FALSE(capturePluginState(&d, int32_t(id) + 1, ops));  // no such record
    ops->getState = nullptr;
    EXPECT_FALSE(capturePluginState(&d, int32_t(id), ops));
    ops->destroy(ops->user);
    d.free();
}

}  // namespace
}  // namespace kv

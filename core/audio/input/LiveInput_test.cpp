#include "core/audio/input/LiveInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/app/FeatureSwitches.h"

namespace kv {
namespace {

struct Fresh {
    LiveInput* l = liveInput();
    Fresh() { resetLiveInput(l); }
    ~Fresh() { resetLiveInput(l); }
};

// Frames of `channels` channels where channel c of frame f holds c + 1 + f / 1000.
std::vector<float> block(uint32_t frames, uint32_t channels) {
    std::vector<float> v(uint64_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) v[uint64_t(f) * channels + c] = float(c + 1) + float(f) / 1000.0f;
    return v;
}

// Channel selection: a stereo pair from channel 3 of six takes 3 and 4; from
// channel 6 both sides take 6; a channel beyond the block is the mix.
TEST(LiveInput, ChannelSelection) {
    struct Case {
        uint32_t channel, stereo, channels;
        float left, right, mono;
    } cases[] = {
        {3, 1, 6, 3, 4, 3.5f}, {6, 1, 6, 6, 6, 6},    {5, 0, 2, 1.5f, 1.5f, 1.5f},
        {2, 0, 2, 2, 2, 2},    {0, 1, 2, 1, 2, 1.5f},
    };
    for (const Case& c : cases) {
        Fresh f;
        f.l->setChannel(c.channel);
        f.l->setStereo(c.stereo);
        const std::vector<float> b = block(4, c.channels);
        f.l->push(b.data(), 4, c.channels, 10.0, 48000);
        float pair[2], mono;
        ASSERT_EQ(f.l->readSince(0, pair, 1, nullptr), 1u);
        ASSERT_EQ(f.l->readMonoSince(0, &mono, 1, nullptr), 1u);
        EXPECT_FLOAT_EQ(pair[0], c.left) << c.channel;
        EXPECT_FLOAT_EQ(pair[1], c.right) << c.channel;
        EXPECT_FLOAT_EQ(mono, c.mono) << c.channel;
        EXPECT_FLOAT_EQ(f.l->channelLevel(c.channels - 1), float(c.channels) + 0.003f);
        EXPECT_EQ(f.l->channelLevel(7), c.channels == 8 ? f.l->channelLevel(7) : 0.0f);
    }
}

// Reads see at most the newest 32,768 frames: from frame 0 after 100,000
// frames they start at 67,232; times come from the block stamp less the
// latency.
TEST(LiveInput, ReadsAndTimes) {
    Fresh f;
    f.l->setLatency(900);
    EXPECT_EQ(f.l->inputLatency, 500u);
    std::vector<float> b(1000);
    for (uint32_t k = 0; k < 100; ++k) {
        for (uint32_t i = 0; i < 1000; ++i) b[i] = float(k * 1000 + i);
        f.l->push(b.data(), 1000, 1, 2.0 + k * 1000 / 48000.0, 48000);
    }
    std::vector<float> out(40000);
    double t = 0;
    ASSERT_EQ(f.l->readMonoSince(0, out.data(), 40000, &t), 32768u);
    EXPECT_EQ(out[0], 67232.0f);
    EXPECT_NEAR(t, 2.0 + 67232 / 48000.0 - 0.5, 1e-9);
    EXPECT_EQ(f.l->readMonoSince(100000, out.data(), 10, &t), 0u);
    ASSERT_EQ(f.l->readLatest(out.data(), 3, &t), 3u);
    EXPECT_EQ(out[2], 99999.0f);
    EXPECT_NEAR(t, 2.0 + 99999 / 48000.0 - 0.5, 1e-9);
    EXPECT_EQ(f.l->readMonoSince(99990, out.data(), 100, nullptr), 10u);
}

TEST(LiveInput, DevicesUsersAndSwitches) {
    Fresh f;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(f.l->putDevice(("id" + std::to_string(i)).c_str(), "n", 2, 0, 48000), i);
    EXPECT_EQ(f.l->putDevice("id32", "n", 2, 0, 48000), -1);
    EXPECT_EQ(f.l->putDevice("id5", "Five", 8, 0, 44100), 5);
    EXPECT_STREQ(f.l->devices[5].name, "Five");
    EXPECT_EQ(f.l->putDevice("", "x", 1, 0, 1), -1);
    f.l->markDevicesUnseen();
    f.l->putDevice("id7", "Seven", 2, 0, 48000);
    f.l->dropUnseenDevices();
    ASSERT_EQ(f.l->deviceCount, 1u);
    EXPECT_STREQ(f.l->devices[0].id, "id7");
    EXPECT_EQ(f.l->addUser(false), 0u);
    EXPECT_EQ(f.l->addUser(true), 1u);
    f.l->setChannel(5);
    f.l->setOpenDevice("Interface", 2);
    EXPECT_EQ(f.l->channel, 0u);
    const uint32_t changes = f.l->changeCount;
    f.l->setRunning(false);
    EXPECT_EQ(f.l->changeCount, changes);
    f.l->setRunning(true);
    EXPECT_EQ(f.l->changeCount, changes + 1);
}

TEST(LiveInput, SettingsText) {
    Fresh f;
    const bool recording = isFeatureEnabled(kFeatureRecording);
    setFeatureEnabled(kFeatureRecording, true);
    f.l->setInputDevice("Interface A");
    f.l->setChannel(3);
    f.l->setStereo(true);
    f.l->setLatency(900);
    f.l->setArmed(true);
    char text[512];
    const uint32_t n = writeLiveInputSettings(text, sizeof text);
    EXPECT_EQ(std::string(text, n),
              "{\n  \"version\": 1,\n  \"input\": \"Interface A\",\n  \"channel\": 3,\n  \"stereo\": true,\n"
              "  \"inputLatency\": 500,\n  \"armed\": true\n}\n");
    resetLiveInput(f.l);
    readLiveInputSettings(text, n);
    EXPECT_STREQ(f.l->inputDevice, "Interface A");
    EXPECT_EQ(f.l->channel, 3u);
    EXPECT_EQ(f.l->inputLatency, 500u);
    EXPECT_EQ(f.l->armed, 1);
    // With recording off, "armed" is not taken and "on" comes from the text.
    setFeatureEnabled(kFeatureRecording, false);
    const char* off = "{\"armed\": true, \"on\": false, \"channel\": 65}";
    readLiveInputSettings(off, uint32_t(std::strlen(off)));
    EXPECT_EQ(f.l->armed, 0);
    EXPECT_EQ(f.l->on, 0);
    EXPECT_EQ(f.l->channel, 0u);
    // Broken texts change nothing.
    f.l->setChannel(4);
    for (const char* bad : {"{", "[1]", "nonsense"}) readLiveInputSettings(bad, uint32_t(std::strlen(bad)));
    EXPECT_EQ(f.l->channel, 4u);
    setFeatureEnabled(kFeatureRecording, recording);
}

// A capture thread pushing while another reads: every copied window is a run
// of consecutive frame numbers.
TEST(LiveInputThreads, ReadersSeeConsecutiveFrames) {
    Fresh f;
    std::thread capture([&] {
        std::vector<float> b(256);
        for (uint32_t k = 0; k < 4000; ++k) {
            for (uint32_t i = 0; i < 256; ++i) b[i] = float(k * 256 + i);
            f.l->push(b.data(), 256, 1, k * 256 / 48000.0, 48000);
        }
    });
    std::vector<float> out(4096);
    uint64_t checks = 0, broken = 0;
    bool more = true;
    while (more) {
        more = f.l->framesWritten.load() < 4000u * 256;  // one last read after the capture ends
        const uint64_t w = f.l->framesWritten.load();
        const uint64_t from = w > 4096 ? w - 4096 : 0;
        const uint32_t n = f.l->readMonoSince(from, out.data(), 4096, nullptr);
        // A reader preempted for most of a ring's worth of frames sees newer
        // frames: only copies the writer did not lap are judged.
        if (f.l->framesWritten.load() > from + kLiveHistory) continue;
        for (uint32_t i = 1; i < n; ++i) broken += out[i] != out[i - 1] + 1.0f;
        ++checks;
    }
    capture.join();
    EXPECT_EQ(broken, 0u);
    EXPECT_GT(checks, 0u);
}

}  // namespace
}  // namespace kv

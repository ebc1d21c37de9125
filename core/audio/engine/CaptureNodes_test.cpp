#include "core/audio/engine/CaptureNodes.h"

#include <gtest/gtest.h>

#include <string>

#include "core/audio/effects/Amp.h"
#include "core/audio/effects/CaptureDevice.h"
#include "core/audio/effects/CaptureQuality.h"
#include "core/audio/effects/CaptureStore.h"
#include "core/audio/effects/CaptureSwitch.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/base/Hash.h"
#include "core/edit/AmpPresets.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

const std::string kModel = R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1,)"
                           R"( "bias": false}, "weights": [0.5], "sample_rate": 48000, "tag": "nodes"})";

struct Song {
    CaptureBank bank;
    PatchNode node;
    uint32_t id = 0;
    Song() {
        initSoundBank(&bank, nullptr);
        initPatchNode(&node, kDeviceCapture);
        int error = 0;
        id = addCaptureFile(&bank, "Amp", kModel.data(), kModel.size(), kLicenceOwn, 0, &error, kOriginLibrary);
        node.params[0] = float(id);
    }
    ~Song() { clearCaptureBank(&bank); }
    CaptureRecord* record() { return MediaSources::byId(&bank, id); }
    uint64_t fingerprint() { return fingerprintCaptureNode(kFnvOffsetBasis, node, &bank); }
};

TEST(CaptureNodes, StandInWhileCapturesAreOff) {
    Song s;
    s.record()->standIn = 3;  // "Rock Rhythm"
    Processor* p = createCaptureNode(nullptr, 48000, s.node, &s.bank, 2, 256);
    ASSERT_NE(p, nullptr);
    auto* d = static_cast<CaptureDevice*>(p->self);
    EXPECT_EQ(d->runnerCount, 0u);
    ASSERT_NE(d->standInAmp, nullptr);
    const AmpPreset& rock = ampPreset(uint32_t(ampPresetByName("Rock Rhythm")));
    EXPECT_EQ(static_cast<Amp*>(d->standInAmp->self)->params[0], rock.values[0]);
    EXPECT_TRUE(d->hasInfo) << "the summary is given even when the model may not play";
    p->destroy(p->self);

    s.node.params[0] = 999;  // no such record: nothing stands in
    p = createCaptureNode(nullptr, 48000, s.node, &s.bank, 2, 256);
    EXPECT_EQ(static_cast<CaptureDevice*>(p->self)->standInAmp, nullptr);
    p->destroy(p->self);
}

TEST(CaptureNodes, ModelPlaysWhenItMay) {
    Song s;
    setCapturesOnForTesting(true);
    Processor* p = createCaptureNode(nullptr, 48000, s.node, &s.bank, 2, 256);
    setCapturesOnForTesting(false);
    auto* d = static_cast<CaptureDevice*>(p->self);
    EXPECT_EQ(d->runnerCount, 2u);
    EXPECT_EQ(d->standInAmp, nullptr);
    p->destroy(p->self);
}

TEST(CaptureNodes, FingerprintFollowsWhatRebuildsTheDevice) {
    Song s;
    const int32_t quality = deviceParamIndex(kDeviceCapture, "quality");
    const int32_t output = deviceParamIndex(kDeviceCapture, "output");
    const uint64_t before = s.fingerprint();
    EXPECT_EQ(s.fingerprint(), before);
    s.node.params[output] = -6;
    EXPECT_EQ(s.fingerprint(), before) << "gains reach the live device";
    setCaptureLight(true);
    const uint64_t light = s.fingerprint();
    EXPECT_NE(light, before) << "Auto follows the light switch";
    s.node.params[quality] = 1;
    const uint64_t full = s.fingerprint();
    setCaptureLight(false);
    EXPECT_EQ(s.fingerprint(), full) << "Full ignores the switch";
    s.node.params[quality] = 0;
    s.record()->standIn = 5;
    EXPECT_NE(s.fingerprint(), before);
    s.record()->standIn = 2;
    setCapturesOnForTesting(true);
    EXPECT_NE(s.fingerprint(), before) << "may play now";
    setCapturesOnForTesting(false);
    s.node.params[0] = 0;
    EXPECT_NE(s.fingerprint(), before);
}

}  // namespace
}  // namespace kv

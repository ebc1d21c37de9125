#include "core/audio/instruments/soundfont/SoundFontDevice.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/DrumPieces.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

const char* kGeneralMidiFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
std::string fixture(const char* name) { return std::string(ZARN_SOURCE_DIR) + "/core/audio/instruments/soundfont/testdata/" + name; }

struct Ref {
    SoundFontRef* ref;
    explicit Ref(const std::string& path) : ref(SoundFontRef::load(path.c_str())) {}
    ~Ref() { SoundFontRef::release(ref); }
};

struct Device {
    InstrumentDevice* d;
    explicit Device(InstrumentDevice* device) : d(device) {}
    ~Device() {
        if (d) d->destroy(d->self);
    }
    std::vector<float> render(uint32_t frames, uint32_t block = 256) {
        std::vector<float> out, piece(2 * block);
        for (uint32_t done = 0; done < frames; done += block) {
            uint32_t n = std::min(block, frames - done);
            d->render(d->self, piece.data(), n);
            out.insert(out.end(), piece.begin(), piece.begin() + 2 * n);
        }
        return out;
    }
    void note(uint8_t channel, uint8_t pitch, uint8_t velocity, uint8_t style = 0) {
        NoteEvent e{};
        e.channel = channel, e.pitch = pitch, e.velocity = velocity, e.style = style, e.string = kNoString;
        d->noteOn(d->self, &e);
    }
    const SoundFont* font() const { return static_cast<const SoundFontDevice*>(d->self)->font; }
};

double energy(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
    double e = 0;
    for (size_t i = from; i < std::min(to, x.size()); i++) e += double(x[i]) * x[i];
    return e;
}

// Upward zero crossings of the left channel, interpolated.
double leftFrequency(const std::vector<float>& stereo, size_t from, double rate) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; 2 * i + 1 < stereo.size(); i++) {
        float a = stereo[2 * (i - 1)], b = stereo[2 * i];
        if (a < 0 && b >= 0) {
            double t = double(i - 1) + a / (a - b);
            if (first < 0) first = t;
            else count++;
            last = t;
        }
    }
    return count ? rate * count / (last - first) : 0;
}

double cents(double a, double b) { return 1200 * std::log2(a / b); }

TEST(SoundFontDevice, OffersTheGeneralMidiSlots) {
    Ref ref(fixture("sine.sf2"));
    ASSERT_NE(ref.ref, nullptr);
    Device gm(SoundFontDevice::create(nullptr, ref.ref, 44100, 512));
    ASSERT_NE(gm.d, nullptr);
    EXPECT_TRUE(instrumentSlotsComplete(gm.d));
    const InstrumentDevice& h = *gm.d;
    EXPECT_TRUE(h.setChannelMix && h.channelMessage && h.channelLevel && h.renderSplit && h.mixSplit && h.setChannelOutputs);
    EXPECT_FALSE(h.setLaneMix || h.laneLevel || h.setChannelSwitch || h.setParam || h.setTempo || h.setLaneOutputs ||
                 h.setStringBend || h.channelVoiceInfo);
    Device kit(SoundFontDevice::clone(nullptr, gm.d, 44100));
    ASSERT_NE(kit.d, nullptr);
    EXPECT_TRUE(instrumentSlotsComplete(kit.d));
    EXPECT_TRUE(kit.d->setLaneMix && kit.d->laneLevel && kit.d->setLaneOutputs && kit.d->channelMessage);
    EXPECT_FALSE(kit.d->renderSplit || kit.d->mixSplit || kit.d->setParam);
    EXPECT_EQ(SoundFontDevice::clone(nullptr, kit.d, 44100), nullptr) << "only a General MIDI device clones";
    EXPECT_EQ(SoundFontDevice::create(nullptr, nullptr, 44100, 0), nullptr);
}

// Note on and off, wheel, controllers and release all, all through the slots.
TEST(SoundFontDevice, DrivenThroughTheSlots) {
    Ref ref(fixture("sine.sf2"));
    Device gm(SoundFontDevice::create(nullptr, ref.ref, 44100, 0));
    InstrumentDevice* d = gm.d;
    // Garbage in the buffer is overwritten.
    std::vector<float> garbage(512, 123.0f);
    d->render(d->self, garbage.data(), 256);
    EXPECT_EQ(energy(garbage), 0.0);
    gm.note(0, 69, 100);
    std::vector<float> out = gm.render(22050);
    EXPECT_NEAR(cents(leftFrequency(out, 1000, 44100), 440), 0, 1);
    d->channelMessage(d->self, 0, kMessagePitchWheel, 0, 8191);  // full up: 2 semitones
    out = gm.render(22050);
    EXPECT_NEAR(cents(leftFrequency(out, 1000, 44100), 440), 200, 1);
    d->channelMessage(d->self, 0, kMessagePitchWheel, 0, 0);
    d->channelMessage(d->self, 0, kMessageController, 7, 0);  // volume 0
    out = gm.render(4410);
    EXPECT_LT(energy(out, 2 * 128), 1e-12);
    d->channelMessage(d->self, 0, kMessageController, 7, 127);
    float left, right;
    d->channelLevel(d->self, 0, &left, &right);
    EXPECT_GT(left, 0.1f);
    d->noteOff(d->self, 0, 69, 0, kNoString);
    gm.render(44100);
    d->channelLevel(d->self, 0, &left, &right);
    EXPECT_EQ(left, 0.0f) << "released and finished";
    // Program change by slot and by message; bank 128 on channel 9.
    d->programChange(d->self, 3, 0);
    EXPECT_STREQ(gm.font()->presets[gm.font()->channelPresetIndex(3)].name, "Sine");
    EXPECT_STREQ(gm.font()->presets[gm.font()->channelPresetIndex(9)].name, "Kit");
    for (int c = 0; c < 4; c++) gm.note(uint8_t(c), uint8_t(60 + c), 90);
    d->releaseAll(d->self);
    out = gm.render(44100);
    EXPECT_EQ(energy(out, 2 * 22050), 0.0) << "every voice released";
    // Channels above 15 are ignored.
    d->setChannelMix(d->self, 16, 0.5f, 0);
    d->programChange(d->self, 200, 3);
    d->channelMessage(d->self, 17, kMessageController, 7, 0);
}

TEST(SoundFontDevice, SlapBassAndDrumChannel) {
    Ref ref(kGeneralMidiFont);
    ASSERT_NE(ref.ref, nullptr);
    Device gm(SoundFontDevice::create(nullptr, ref.ref, 44100, 0));
    gm.d->programChange(gm.d->self, 2, 33);
    gm.note(2, 40, 100, 1);
    const SoundFont* f = gm.font();
    int32_t slap = -1;
    for (int32_t i = 0; i < f->voiceCount; i++)
        if (f->voices[i].playingPreset >= 0) slap = f->voices[i].playingPreset;
    ASSERT_GE(slap, 0);
    EXPECT_EQ(f->presets[slap].preset, 36) << "slap bass program";
    EXPECT_EQ(f->channelPresetNumber(2), 33) << "the channel keeps its program";
    EXPECT_EQ(f->voices[0].ampEnv.midiVelocity, 108);
    gm.d->releaseAll(gm.d->self);
    gm.render(88200);
    gm.note(9, 36, 100, 1);
    for (int32_t i = 0; i < f->voiceCount; i++)
        if (f->voices[i].playingPreset >= 0) {
            EXPECT_EQ(f->presets[f->voices[i].playingPreset].bank, 128);
            EXPECT_EQ(f->voices[i].ampEnv.midiVelocity, 100) << "no boost on the drum channel";
        }
}

// A General MIDI drum note plays the kit's own sample: rendered at the
// sample's rate, the output follows the sample data point for point.
TEST(SoundFontDevice, DrumNotePlaysTheKitSample) {
    Ref ref(kGeneralMidiFont);
    const SoundFont* font = ref.ref->font;
    int32_t kit = font->presetIndexOf(128, 0);
    ASSERT_GE(kit, 0);
    const SoundFontRegion* region = nullptr;
    for (int32_t i = 0; i < font->presets[kit].regionCount && !region; i++) {
        const SoundFontRegion& r = font->presets[kit].regions[i];
        if (r.keyLow <= 36 && 36 <= r.keyHigh && r.velocityLow <= 100 && 100 <= r.velocityHigh) region = &r;
    }
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->pitchKeyCenter + region->transpose, 36) << "played at its own pitch";
    for (int which = 0; which < 2; which++) {
        Device gm(SoundFontDevice::create(nullptr, ref.ref, region->sampleRate, 0));
        Device kitDevice(SoundFontDevice::clone(nullptr, gm.d, region->sampleRate));
        Device& dev = which == 0 ? gm : kitDevice;
        NoteEvent e{};
        e.channel = 9, e.pitch = 36, e.velocity = 100, e.string = 0;
        uint32_t piece = 0, technique = 0;
        drumPieceOfNote(36, &piece, &technique);
        e.piece = uint8_t(piece), e.technique = uint8_t(technique);
        dev.d->noteOn(dev.d->self, &e);
        uint32_t n = std::min<uint32_t>(4000, region->end - region->offset - 2);
        std::vector<float> out = dev.render(n);
        double xy = 0, xx = 0, yy = 0;
        for (uint32_t i = 0; i < n; i++) {
            double x = font->samples[region->offset + i], y = out[2 * i] + out[2 * i + 1];
            xy += x * y, xx += x * x, yy += y * y;
        }
        EXPECT_GT(xy / std::sqrt(xx * yy), 0.98) << (which == 0 ? "General MIDI channel 9" : "kit device");
    }
}

TEST(SoundFontDevice, BendTrackers) {
    Ref ref(fixture("sine.sf2"));
    Device gm(SoundFontDevice::create(nullptr, ref.ref, 44100, 0));
    auto* dev = static_cast<SoundFontDevice*>(gm.d->self);
    NoteEvent e{};
    e.channel = 0, e.pitch = 69, e.velocity = 100, e.string = kNoString;
    e.bendCount = 2;
    e.bends[0] = {0.0f, 0.0f};
    e.bends[1] = {1.0f, 0.0f};
    gm.d->noteOn(gm.d->self, &e);
    EXPECT_EQ(dev->trackerCount, 0) << "all points at 0 cents";
    // A whole-tone bend held from the start sounds a whole tone up.
    e.bends[0] = {0.0f, 200.0f};
    e.bends[1] = {2.0f, 200.0f};
    gm.d->releaseAll(gm.d->self);
    gm.render(44100);
    gm.d->noteOn(gm.d->self, &e);
    EXPECT_EQ(dev->trackerCount, 1);
    std::vector<float> out = gm.render(22050);
    EXPECT_NEAR(cents(leftFrequency(out, 1000, 44100), 440), 200, 1);
    gm.d->noteOff(gm.d->self, 0, 69, 0, kNoString);
    EXPECT_EQ(dev->trackerCount, 0);
    // 32 trackers at most: a 33rd bent note plays unbent.
    for (int k = 0; k < 33; k++) {
        e.pitch = uint8_t(40 + k);
        gm.d->noteOn(gm.d->self, &e);
    }
    EXPECT_EQ(dev->trackerCount, 32);
    for (const auto& t : dev->trackers) EXPECT_NE(t.key, 72);
}

// Rendering split and mixing back at unity gain and centre pan gives what an
// unsplit render gives; a block above the maximum reports no split buffers.
TEST(SoundFontDevice, SplitRenderMatchesPlainRender) {
    Ref ref(fixture("sine.sf2"));
    Device a(SoundFontDevice::create(nullptr, ref.ref, 44100, 256));
    Device b(SoundFontDevice::create(nullptr, ref.ref, 44100, 256));
    for (Device* d : {&a, &b}) d->note(1, 64, 100), d->note(2, 57, 90);
    std::vector<float> plain(512), split(512);
    ChannelSplit buffers{};
    for (int block = 0; block < 20; block++) {
        a.d->render(a.d->self, plain.data(), 256);
        b.d->renderSplit(b.d->self, split.data(), 256, 1u << 2, &buffers);
        ASSERT_NE(buffers.buffers[2], nullptr);
        b.d->mixSplit(b.d->self, split.data(), 256, 1u << 2, 1u << 2);
        for (size_t i = 0; i < plain.size(); i++) ASSERT_NEAR(plain[i], split[i], 1e-5) << block << " " << i;
    }
    std::vector<float> big(2 * 300);
    b.d->renderSplit(b.d->self, big.data(), 300, 1u << 2, &buffers);
    EXPECT_EQ(buffers.buffers[2], nullptr);
    EXPECT_EQ(buffers.buffers[18], nullptr);
    EXPECT_GT(energy(big), 0.0) << "rendered whole into out";
}

TEST(SoundFontDevice, RoutedChannelLeavesOut) {
    Ref ref(fixture("sine.sf2"));
    Device gm(SoundFontDevice::create(nullptr, ref.ref, 44100, 0));
    std::vector<float> routed(512, 0.0f), out(512);
    float* table[16] = {};
    table[4] = routed.data();
    gm.d->setChannelOutputs(gm.d->self, 1u << 4, table);
    gm.note(4, 69, 100);
    gm.d->render(gm.d->self, out.data(), 256);
    EXPECT_EQ(energy(out), 0.0);
    EXPECT_GT(energy(routed), 0.0);
}

struct KitFixture {
    Ref ref{kGeneralMidiFont};
    Device gm{SoundFontDevice::create(nullptr, ref.ref, 44100, 0)};
    Device kit{SoundFontDevice::clone(nullptr, gm.d, 44100)};
    SoundFontKitDevice* dev() { return static_cast<SoundFontKitDevice*>(kit.d->self); }
    void hit(uint8_t lane, const char* pieceKey, uint8_t technique, uint8_t velocity = 110) {
        int32_t piece = parseDrumPieceKey(pieceKey);
        NoteEvent e{};
        e.channel = 0, e.string = lane, e.piece = uint8_t(piece), e.technique = technique, e.velocity = velocity;
        e.pitch = drumPiece(uint32_t(piece))->techniques[technique].note;
        kit.d->noteOn(kit.d->self, &e);
    }
    int soundingOn(int32_t synthChannel, bool releasing) {
        const SoundFont* f = dev()->font;
        int n = 0;
        for (int32_t i = 0; i < f->voiceCount; i++)
            n += f->voices[i].playingPreset >= 0 && f->voices[i].playingChannel == synthChannel &&
                 (f->voices[i].ampEnv.segment >= kSegmentRelease) == releasing;
        return n;
    }
};

TEST(SoundFontKitDevice, SoloAndChokes) {
    KitFixture k;
    ASSERT_NE(k.kit.d, nullptr);
    LaneMix solo;
    LaneMix::defaults(&solo);
    solo.flags = kLaneSolo;
    k.kit.d->setLaneMix(k.kit.d->self, 0, 3, &solo);
    k.hit(3, "snare", 0);
    k.hit(4, "kick", 0);
    k.kit.render(256);
    float l, r;
    k.kit.d->laneLevel(k.kit.d->self, 0, 3, &l, &r);
    EXPECT_GT(l, 0.0f);
    k.kit.d->laneLevel(k.kit.d->self, 0, 4, &l, &r);
    EXPECT_EQ(l, 0.0f) << "lane 4 is silenced by the solo on lane 3";
    // An open hi-hat is cut by a closed one on another lane of its choke group.
    k.hit(1, "hihat", 1);
    EXPECT_GT(k.soundingOn(1, false), 0);
    k.hit(2, "hihat", 0);
    EXPECT_EQ(k.soundingOn(1, false), 0);
    EXPECT_GT(k.soundingOn(1, true), 0) << "released";
    // A crash choke releases the lane's notes and sounds nothing.
    k.hit(5, "crash", 0);
    EXPECT_GT(k.soundingOn(5, false), 0);
    k.hit(5, "crash", 1);
    EXPECT_EQ(k.soundingOn(5, false), 0);
}

// Decay 0 holds 0.05 s, then fades with a 0.06 s time constant: the ratio to
// the same crash without a decay limit follows that curve.
TEST(SoundFontKitDevice, LaneDecay) {
    KitFixture a, b;
    LaneMix shortDecay;
    LaneMix::defaults(&shortDecay);
    shortDecay.decay = 0;
    b.kit.d->setLaneMix(b.kit.d->self, 0, 0, &shortDecay);
    a.hit(0, "crash", 0);
    b.hit(0, "crash", 0);
    std::vector<float> x = a.kit.render(44100 / 4, 64), y = b.kit.render(44100 / 4, 64);
    auto ratioAt = [&](double seconds) {
        size_t at = size_t(seconds * 44100);
        return std::sqrt(energy(y, 2 * at, 2 * (at + 64)) / energy(x, 2 * at, 2 * (at + 64)));
    };
    EXPECT_NEAR(ratioAt(0.03), 1.0, 1e-3);
    EXPECT_NEAR(ratioAt(0.05 + 0.06), std::exp(-1.0), 0.05);
    EXPECT_NEAR(ratioAt(0.05 + 0.12), std::exp(-2.0), 0.03);
}

// Same events into two devices: identical samples; no allocator use on the
// audio thread, whatever slot is called.
TEST(SoundFontDevice, DeterministicAndAllocationFree) {
    Ref ref(kGeneralMidiFont);
    std::vector<float> takes[2];
    for (auto& take : takes) {
        Device gm(SoundFontDevice::create(nullptr, ref.ref, 48000, 128));
        Device kit(SoundFontDevice::clone(nullptr, gm.d, 48000));
        InstrumentDevice* d = gm.d;
        for (uint8_t c = 0; c < 16; c++) d->programChange(d->self, c, uint8_t(c * 8));
        std::vector<float> block(256), other(256);
        ChannelSplit split{};
        GuardAllocator guard;
        guard.arm();
        for (int b = 0; b < 300; b++) {
            for (uint8_t c = 0; c < 16 && b % 8 == 0; c++) {
                NoteEvent e{};
                e.channel = c, e.pitch = uint8_t(40 + (b + c * 3) % 40), e.velocity = 90, e.style = uint8_t(b % 3);
                e.bendCount = c % 2 ? 2 : 0;
                e.bends[0] = {0.0f, 0.0f};
                e.bends[1] = {0.5f, 100.0f};
                d->noteOn(d->self, &e);
                e.string = c, e.piece = uint8_t(b % 52), e.technique = uint8_t(b % 3);
                kit.d->noteOn(kit.d->self, &e);
            }
            if (b % 8 == 5)
                for (uint8_t c = 0; c < 16; c++) d->noteOff(d->self, c, uint8_t(40 + (b - 5 + c * 3) % 40), 0, kNoString);
            if (b % 50 == 7) {
                d->channelMessage(d->self, 3, kMessageController, 7, 90);
                d->channelMessage(d->self, 5, kMessagePitchWheel, 0, 3000);
                d->setChannelMix(d->self, 6, 0.7f, -0.3f);
                LaneMix m;
                LaneMix::defaults(&m);
                m.decay = 10;
                kit.d->setLaneMix(kit.d->self, 1, 2, &m);
            }
            if (b % 3 == 0) {
                d->renderSplit(d->self, block.data(), 128, 0x0030, &split);
                d->mixSplit(d->self, block.data(), 128, 0x0030, 0x0010);
            } else {
                d->render(d->self, block.data(), 128);
            }
            kit.d->render(kit.d->self, other.data(), 128);
            float l, r;
            d->channelLevel(d->self, uint8_t(b % 16), &l, &r);
            kit.d->laneLevel(kit.d->self, 1, 2, &l, &r);
            take.insert(take.end(), block.begin(), block.end());
            take.insert(take.end(), other.begin(), other.end());
        }
        d->releaseAll(d->self);
        kit.d->releaseAll(kit.d->self);
        EXPECT_EQ(guard.disarm(), 0u);
    }
    ASSERT_EQ(takes[0].size(), takes[1].size());
    EXPECT_EQ(std::memcmp(takes[0].data(), takes[1].data(), takes[0].size() * sizeof(float)), 0);
    EXPECT_GT(energy(takes[0]), 1.0);
}

}  // namespace
}  // namespace kv

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/dsp/Fft.h"
#include "core/audio/dsp/PitchDetector.h"
#include "core/audio/instruments/soundfont/SoundFont.h"
#include "tests/support/GuardAllocator.h"
#include "tests/support/SoundFontBuilder.h"

namespace kv {
namespace {

const char* kGeneralMidiFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
std::string fixture(const char* name) { return std::string(ZARN_SOURCE_DIR) + "/core/audio/instruments/soundfont/testdata/" + name; }

struct Font {
    SoundFont* font;
    explicit Font(SoundFont* f, float rate = 44100.0f) : font(f) {
        if (font) {
            font->setOutput(kOutputStereoInterleaved, rate, 0.0f);
            font->setMaxVoices(64);
            for (int c = 0; c < 16; c++) font->channelSetPresetNumber(c, 0, c == 9);
        }
    }
    ~Font() { SoundFont::close(font); }
};

std::vector<float> renderLeft(SoundFont* font, uint32_t frames, uint32_t block = 256) {
    std::vector<float> stereo(2 * block), left;
    for (uint32_t done = 0; done < frames; done += block) {
        uint32_t n = std::min(block, frames - done);
        font->render(stereo.data(), n, false);
        for (uint32_t i = 0; i < n; i++) left.push_back(stereo[2 * i]);
    }
    return left;
}

// Frequency from the mean spacing of upward zero crossings, each placed by
// linear interpolation: exact for a clean periodic signal.
double crossingFrequency(const std::vector<float>& x, size_t from, size_t to, double rate) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < to; i++) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            else count++;
            last = t;
        }
    }
    return count > 0 ? rate * count / (last - first) : 0;
}

double cents(double measured, double expected) { return 1200 * std::log2(measured / expected); }

TEST(SoundFontSynth, SineFixturePitchAndWheel) {
    for (const char* file : {"sine.sf2", "sine.sf3"}) {
        Font f(loadSoundFont(fixture(file).c_str()));
        ASSERT_NE(f.font, nullptr) << file;
        for (int key : {45, 57, 69, 76, 81, 93}) {
            f.font->channelNoteOn(0, key, 0.8f);
            std::vector<float> out = renderLeft(f.font, 44100);
            double expected = 440.0 * std::exp2((key - 69) / 12.0);
            EXPECT_NEAR(cents(crossingFrequency(out, 2000, out.size(), 44100), expected), 0.0, 1.0) << file << " key " << key;
            f.font->channelNoteOffAll(0);
            renderLeft(f.font, 44100);
        }
        // Full wheel up is the default range of 2 semitones; RPN 0 widens it to 12.
        f.font->channelSetPitchWheel(0, 16383);
        f.font->channelNoteOn(0, 69, 0.8f);
        std::vector<float> out = renderLeft(f.font, 22050);
        EXPECT_NEAR(cents(crossingFrequency(out, 2000, out.size(), 44100), 440.0 * std::exp2(2 / 12.0)), 0.0, 1.0);
        f.font->channelController(0, 101, 0);
        f.font->channelController(0, 100, 0);
        f.font->channelController(0, 6, 12);
        f.font->channelSetPitchWheel(0, 8192);
        f.font->channelSetPitchWheel(0, 16383);
        out = renderLeft(f.font, 22050);
        EXPECT_NEAR(cents(crossingFrequency(out, 1000, out.size(), 44100), 880.0), 0.0, 1.0);
        f.font->channelController(0, 121, 0);
        out = renderLeft(f.font, 22050);
        EXPECT_NEAR(cents(crossingFrequency(out, 1000, out.size(), 44100), 440.0 * std::exp2(2 / 12.0)), 0.0, 1.0)
            << "reset puts the range back to 2 but keeps the wheel";
    }
}

// The loop repeats samples 1000..3999 of the source sine (period 100) long
// after the 4400 recorded samples ran out. The default 13500-cent low-pass
// shifts the phase a little, so the source is matched loosely and the repeat
// exactly.
TEST(SoundFontSynth, LoopPointsHonoured) {
    Font f(loadSoundFont(fixture("sine.sf2").c_str()), 44000.0f);
    f.font->channelNoteOn(0, 69, 1.0f);
    std::vector<float> out = renderLeft(f.font, 44000 * 2, 64);
    const double scale = 20000.0 / 32767.0 * std::sqrt(0.5);
    double worstSource = 0, worstRepeat = 0;
    for (size_t n = 4000; n + 3000 < out.size(); n += 37) {
        size_t source = 1000 + (n - 1000) % 3000;
        double expected = std::sin(2 * 3.141592653589793 * double(source) / 100.0);
        worstSource = std::max(worstSource, std::fabs(out[n] / scale - expected));
        worstRepeat = std::max(worstRepeat, double(std::fabs(out[n] - out[n + 3000])));
    }
    EXPECT_LT(worstSource, 0.01);
    EXPECT_LT(worstRepeat, 1e-5);
}

// A looped constant sample makes the output the envelope itself.
SfFile dcFile(std::vector<SfGen> gens) {
    SfFile f;
    std::vector<int16_t> values(1000, 30000);
    f.smpl = sfSamples16(values) + std::string(92, '\0');
    f.samples.push_back({"dc", 0, 1000, 100, 900, 44100, 60, 0, 1});
    gens.push_back(sfGen(54, 1));
    gens.push_back({53, 0});
    f.instruments.push_back({"i", {{gens}}});
    f.presets.push_back({"p", 0, 0, {{{{41, 0}}}}});
    return f;
}

int16_t timecents(double seconds) { return int16_t(std::lround(1200 * std::log2(seconds))); }

// First index at or after `from` where |x| crosses the level (downwards when falling).
size_t firstCrossing(const std::vector<float>& x, size_t from, float level, bool falling) {
    for (size_t i = from; i < x.size(); i++)
        if (falling ? std::fabs(x[i]) <= level : std::fabs(x[i]) >= level) return i;
    return x.size();
}

TEST(SoundFontSynth, EnvelopeTimesFromGenerators) {
    const double rate = 44100, attack = 0.1, hold = 0.05, decay = 0.4, release = 0.2, delay = 0.02;
    const double sustainCb = 200;  // 20 dB down
    std::string bytes = buildSoundFont(dcFile({sfGen(33, timecents(delay)), sfGen(34, timecents(attack)),
                                               sfGen(35, timecents(hold)), sfGen(36, timecents(decay)),
                                               sfGen(37, int32_t(sustainCb)), sfGen(38, timecents(release))}));
    Font f(loadSoundFontMemory(bytes.data(), bytes.size()));
    ASSERT_NE(f.font, nullptr);
    f.font->channelNoteOn(0, 60, 1.0f);
    const size_t noteOff = size_t(rate * 1.0);
    std::vector<float> out = renderLeft(f.font, uint32_t(noteOff), 64);
    f.font->channelNoteOff(0, 60);
    std::vector<float> tail = renderLeft(f.font, uint32_t(rate * 0.5), 64);
    out.insert(out.end(), tail.begin(), tail.end());
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.1f);
    const double block = 64;
    // Delay: silence; attack: linear rise to the peak.
    // The level is taken at the start of each block, so sound begins within a
    // block after the delay's block.
    size_t firstSound = firstCrossing(out, 0, 1e-6f, false);
    EXPECT_GE(double(firstSound), delay * rate);
    EXPECT_LE(double(firstSound), delay * rate + 2 * block);
    // Segments change at block boundaries and the level is held through each
    // block, so every segment's length is checked from the block it began in.
    size_t holdStart = firstCrossing(out, 0, peak * 0.9999f, false);
    EXPECT_NEAR(double(holdStart - (firstSound - size_t(block))), attack * rate, block) << "attack";
    size_t decayStart = firstCrossing(out, holdStart, peak * 0.9999f, true) - size_t(block);
    EXPECT_NEAR(double(decayStart - holdStart), hold * rate, block) << "hold";
    double toSustain = std::log(std::pow(10.0, -sustainCb / 200)) / (-9.226 / (decay * rate));
    EXPECT_NEAR(double(firstCrossing(out, holdStart, peak * 0.5f, true) - decayStart), decay * rate * std::log(0.5) / -9.226, block)
        << "decay: -80 dB over its time";
    EXPECT_NEAR(double(firstCrossing(out, holdStart, peak * 0.1001f, true) - decayStart), toSustain, block) << "decay to sustain";
    EXPECT_NEAR(out[noteOff - 100] / peak, 0.1, 0.002) << "sustain level";
    // Release: -80 dB over the release time, then silence.
    double releaseSamples = release * rate;
    EXPECT_NEAR(double(firstCrossing(out, noteOff, peak * 0.1f * 0.01f, true)), noteOff + releaseSamples * std::log(0.01) / -9.226, block);
    size_t silentFrom = firstCrossing(out, noteOff, 0.0f, true);
    EXPECT_NEAR(double(silentFrom), noteOff + releaseSamples, block);
    for (size_t i = silentFrom; i < out.size(); i++) ASSERT_EQ(out[i], 0.0f) << i;
}

// Spectrum energy above a frequency, as a fraction of the whole.
double energyAbove(const std::vector<float>& x, size_t from, double hz, double rate) {
    const uint32_t n = 8192;
    Fft fft;
    EXPECT_TRUE(fft.init(nullptr, n));
    std::vector<float> data(2 * n);
    for (uint32_t i = 0; i < n; i++) {
        double w = 0.5 - 0.5 * std::cos(2 * 3.141592653589793 * i / n);
        data[2 * i] = float(x[from + i] * w);
        data[2 * i + 1] = 0;
    }
    fft.forward(data.data());
    double total = 0, above = 0;
    for (uint32_t k = 1; k < n / 2; k++) {
        double e = double(data[2 * k]) * data[2 * k] + double(data[2 * k + 1]) * data[2 * k + 1];
        total += e;
        if (k * rate / n >= hz) above += e;
    }
    fft.free();
    return above / total;
}

SfFile noiseFile(std::vector<SfGen> gens) {
    SfFile f = dcFile(gens);
    std::vector<int16_t> values(1000);
    uint32_t x = 1;
    for (auto& v : values) v = int16_t((x = x * 1664525 + 1013904223) >> 17) - 16384;
    f.smpl = sfSamples16(values) + std::string(92, '\0');
    return f;
}

TEST(SoundFontSynth, FilterCutsHighFrequencies) {
    std::string open = buildSoundFont(noiseFile({}));
    std::string closed = buildSoundFont(noiseFile({sfGen(8, int32_t(std::lround(1200 * std::log2(1000 / 8.176))))}));
    Font a(loadSoundFontMemory(open.data(), open.size()));
    Font b(loadSoundFontMemory(closed.data(), closed.size()));
    a.font->channelNoteOn(0, 60, 1.0f);
    b.font->channelNoteOn(0, 60, 1.0f);
    std::vector<float> x = renderLeft(a.font, 16384), y = renderLeft(b.font, 16384);
    double openAbove = energyAbove(x, 4096, 4000, 44100), closedAbove = energyAbove(y, 4096, 4000, 44100);
    EXPECT_GT(openAbove, 0.5) << "white noise";
    EXPECT_LT(closedAbove, openAbove / 100) << "a 12 dB/octave low-pass at 1 kHz: -24 dB and more above 4 kHz";
}

// Vibrato LFO of 100 cents at about 5 Hz: the pitch swings a semitone each way.
TEST(SoundFontSynth, VibratoMovesThePitch) {
    SfFile f;
    std::vector<int16_t> values(4400);
    for (size_t i = 0; i < values.size(); i++) values[i] = int16_t(20000 * std::sin(2 * 3.141592653589793 * i / 100));
    f.smpl = sfSamples16(values) + std::string(92, '\0');
    f.samples.push_back({"s", 0, 4400, 1000, 4000, 44000, 69, 0, 1});
    int32_t fiveHz = int32_t(std::lround(1200 * std::log2(5 / 8.176)));
    f.instruments.push_back({"i", {{{sfGen(24, fiveHz), sfGen(6, 100), sfGen(54, 1), {53, 0}}}}});
    f.presets.push_back({"p", 0, 0, {{{{41, 0}}}}});
    std::string built = buildSoundFont(f);
    Font v(loadSoundFontMemory(built.data(), built.size()));
    v.font->channelNoteOn(0, 69, 1.0f);
    std::vector<float> out = renderLeft(v.font, 44100);
    double low = 1e9, high = 0;
    for (size_t at = 0; at + 882 < out.size(); at += 441) {
        double hz = crossingFrequency(out, at, at + 882, 44100);
        low = std::min(low, hz), high = std::max(high, hz);
    }
    EXPECT_NEAR(cents(high, 440), 100, 15);
    EXPECT_NEAR(cents(low, 440), -100, 15);
}

// Frequency of the strongest spectral peak within 3 % of `near`: Hann window
// over 32768 values, parabolic interpolation of the log magnitudes.
double peakFrequency(const float* x, double rate, double near) {
    const uint32_t n = 32768;
    Fft fft;
    EXPECT_TRUE(fft.init(nullptr, n));
    std::vector<float> data(2 * n);
    for (uint32_t i = 0; i < n; i++) {
        data[2 * i] = float(x[i] * (0.5 - 0.5 * std::cos(2 * 3.141592653589793 * i / n)));
        data[2 * i + 1] = 0;
    }
    fft.forward(data.data());
    auto power = [&](uint32_t k) { return std::log(double(data[2 * k]) * data[2 * k] + double(data[2 * k + 1]) * data[2 * k + 1] + 1e-30); };
    double bin = rate / n;
    uint32_t from = uint32_t(near * 0.97 / bin), to = uint32_t(near * 1.03 / bin) + 1, best = from;
    for (uint32_t k = from; k <= to; k++)
        if (power(k) > power(best)) best = k;
    double a = power(best - 1), b = power(best), c = power(best + 1);
    fft.free();
    return (best + 0.5 * (a - c) / (a - 2 * b + c)) * bin;
}

// The pitch a region should sound at comes from its own sample: the
// frequency of its loop, measured in the pool at the sample's recorded rate,
// moved by the key's distance from the root key and the region's tuning. The
// rendered note must agree within a cent.
TEST(SoundFontSynth, GeneralMidiPresetsInTune) {
    Font f(loadSoundFont(kGeneralMidiFont));
    ASSERT_NE(f.font, nullptr);
    PitchDetector detector;
    detector.init(40, 2000);
    struct Row {
        int program, key;
    } rows[] = {{0, 60}, {19, 57}, {40, 69}, {73, 72}, {32, 40}, {0, 72}};
    for (const Row& row : rows) {
        ASSERT_TRUE(f.font->channelSetPresetNumber(0, row.program, false));
        const SoundFontPreset& preset = f.font->presets[f.font->channelPresetIndex(0)];
        const int velocity = 100;
        // One region, or a stereo pair panned hard apart: each side hears one sample.
        std::vector<const SoundFontRegion*> hits;
        for (int32_t i = 0; i < preset.regionCount; i++) {
            const SoundFontRegion& r = preset.regions[i];
            if (row.key >= r.keyLow && row.key <= r.keyHigh && velocity >= r.velocityLow && velocity <= r.velocityHigh) hits.push_back(&r);
        }
        ASSERT_TRUE(hits.size() == 1 || (hits.size() == 2 && std::fabs(hits[0]->pan) == 0.5f && hits[0]->pan == -hits[1]->pan))
            << row.program;
        const SoundFontRegion* region = hits[0];
        const int side = region->pan > 0 ? 1 : 0;
        ASSERT_EQ(region->pitchKeyTrack, 100);
        ASSERT_EQ(region->loopMode, 1u);
        ASSERT_EQ(region->modLfoToPitch | region->vibLfoToPitch | region->modEnvToPitch, 0) << row.program;
        // The loop as the player repeats it.
        std::vector<float> loop(32768);
        uint32_t length = region->loopEnd - region->loopStart + 1;
        for (uint32_t i = 0; i < loop.size(); i++) loop[i] = f.font->samples[region->loopStart + i % length];
        PitchResult rough = detector.detect(loop.data(), 4096, region->sampleRate);
        ASSERT_GT(rough.frequency, 0);
        double source = peakFrequency(loop.data(), region->sampleRate, rough.frequency);
        double shift = std::exp2((row.key - region->pitchKeyCenter + region->transpose + region->tune / 100.0) / 12.0);
        double expected = source * shift;
        f.font->channelNoteOn(0, row.key, velocity / 127.0f);
        double ratio = shift * region->sampleRate / 44100.0;
        uint32_t at = uint32_t((region->loopStart - region->offset) / ratio) + 1000;
        std::vector<float> stereo(2 * (at + 32768)), out(at + 32768);
        f.font->render(stereo.data(), at + 32768, false);
        for (size_t i = 0; i < out.size(); i++) out[i] = stereo[2 * i + side];
        double rendered = peakFrequency(out.data() + at, 44100, expected);
        EXPECT_NEAR(cents(rendered, expected), 0.0, 1.0) << "program " << row.program << " key " << row.key;
        EXPECT_NEAR(cents(expected, 440.0 * std::exp2((row.key - 69) / 12.0)), 0.0, 30.0) << "the font is near equal temperament";
        f.font->channelController(0, 120, 0);
        renderLeft(f.font, 4410);
    }
}

int activeVoices(const SoundFont* font) {
    int n = 0;
    for (int32_t i = 0; i < font->voiceCount; i++) n += font->voices[i].playingPreset >= 0;
    return n;
}

bool keySounds(const SoundFont* font, int key) {
    for (int32_t i = 0; i < font->voiceCount; i++)
        if (font->voices[i].playingPreset >= 0 && font->voices[i].playingKey == key) return true;
    return false;
}

TEST(SoundFontSynth, FullPoolTakesOnlyReleasingVoices) {
    Font f(loadSoundFont(fixture("sine.sf2").c_str()));
    ASSERT_TRUE(f.font->setMaxVoices(4));
    ASSERT_EQ(f.font->voiceCount, 64) << "never shrinks";
    SoundFont* small = SoundFont::copy(f.font);
    small->setOutput(0, 44100, 0);
    ASSERT_TRUE(small->setMaxVoices(4));
    small->channelSetPresetNumber(0, 0, false);
    for (int key = 60; key < 64; key++) small->channelNoteOn(0, key, 1.0f);
    small->channelNoteOn(0, 70, 1.0f);
    EXPECT_EQ(activeVoices(small), 4);
    EXPECT_FALSE(keySounds(small, 70)) << "all sustaining: the new note is silent";
    small->channelNoteOff(0, 61);
    small->channelNoteOn(0, 70, 1.0f);
    EXPECT_TRUE(keySounds(small, 70));
    EXPECT_FALSE(keySounds(small, 61)) << "the releasing voice was taken";
    SoundFont::close(small);
}

TEST(SoundFontSynth, NoteOffRules) {
    Font f(loadSoundFont(fixture("sine.sf2").c_str()));
    SoundFont* s = f.font;
    auto released = [&](int key) {
        int n = 0;
        for (int32_t i = 0; i < s->voiceCount; i++)
            n += s->voices[i].playingPreset >= 0 && s->voices[i].playingKey == key && s->voices[i].ampEnv.segment >= kSegmentRelease;
        return n;
    };
    s->channelNoteOn(0, 60, 1.0f);
    s->channelNoteOn(0, 60, 1.0f);
    s->channelNoteOff(0, 60);
    EXPECT_EQ(released(60), 1) << "only the earlier note";
    s->channelNoteOn(0, 62, 0.0f);
    EXPECT_FALSE(keySounds(s, 62)) << "velocity 0 is a note-off";
    s->channelController(0, 64, 127);
    s->channelNoteOn(0, 64, 1.0f);
    s->channelNoteOff(0, 64);
    EXPECT_EQ(released(64), 0) << "pedal down";
    s->channelController(0, 64, 0);
    EXPECT_EQ(released(64), 1) << "pedal up releases";
    s->channelNoteOff(0, 99);  // nothing sounds there
}

TEST(SoundFontSynth, DrumPresetFallback) {
    Font f(loadSoundFont(fixture("sine.sf2").c_str()));
    EXPECT_TRUE(f.font->channelSetPresetNumber(9, 25, true));
    EXPECT_STREQ(f.font->presets[f.font->channelPresetIndex(9)].name, "Kit") << "bank 128 program 0";
    EXPECT_FALSE(f.font->channelSetPresetNumber(2, 77, false));
    EXPECT_STREQ(f.font->presets[f.font->channelPresetIndex(2)].name, "Sine") << "keeps its preset";
}

// Same notes into two copies of one font give the same samples, bit for bit,
// and rendering never touches an allocator.
TEST(SoundFontSynth, DeterministicAndAllocationFree) {
    Font f(loadSoundFont(kGeneralMidiFont));
    ASSERT_NE(f.font, nullptr);
    std::vector<float> takes[2];
    for (auto& take : takes) {
        SoundFont* s = SoundFont::copy(f.font);
        s->setOutput(0, 48000, -6);
        ASSERT_TRUE(s->setMaxVoices(96));
        for (int c = 0; c < 16; c++) s->channelSetPresetNumber(c, c * 7, c == 9);
        GuardAllocator guard;
        guard.arm();
        std::vector<float> block(2 * 128);
        take.reserve(2 * 128 * 400);
        for (int b = 0; b < 400; b++) {
            if (b % 10 == 0)
                for (int c = 0; c < 16; c++) s->channelNoteOn(c, 36 + (b * 7 + c * 5) % 60, 0.3f + 0.04f * c);
            if (b % 10 == 7)
                for (int c = 0; c < 16; c++) s->channelNoteOff(c, 36 + ((b - 7) * 7 + c * 5) % 60);
            if (b % 25 == 3) s->channelSetPitchWheel(b % 16, (b * 97) % 16384), s->channelController(b % 16, 7, b % 128);
            s->render(block.data(), 128, false);
            take.insert(take.end(), block.begin(), block.end());
        }
        EXPECT_EQ(guard.disarm(), 0u);
        SoundFont::close(s);
    }
    ASSERT_EQ(takes[0].size(), takes[1].size());
    EXPECT_EQ(std::memcmp(takes[0].data(), takes[1].data(), takes[0].size() * sizeof(float)), 0);
    double energy = 0;
    for (float v : takes[0]) energy += v * v;
    EXPECT_GT(energy, 1.0);
}

}  // namespace
}  // namespace kv

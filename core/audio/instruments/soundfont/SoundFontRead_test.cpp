#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/instruments/soundfont/SoundFont.h"
#include "tests/support/SoundFontBuilder.h"
#include "tests/support/TempFolder.h"

namespace kv {
namespace {

const char* kGeneralMidiFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// The byte size of the first chunk with that id, found by a plain scan of the
// file (the test's own reading, not the reader under test).
uint32_t chunkSizeByScan(const std::string& bytes, const char* id) {
    size_t at = bytes.find(std::string(id, 4));
    if (at == std::string::npos) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at + 4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct FontHolder {
    SoundFont* font;
    explicit FontHolder(SoundFont* f) : font(f) {}
    ~FontHolder() { SoundFont::close(font); }
};

SoundFont* loadBytes(const std::string& bytes) { return loadSoundFontMemory(bytes.data(), bytes.size()); }

// One instrument zone over the sample of the given index.
SfZone sampleZone(uint16_t sample, std::vector<SfGen> gens = {}) {
    gens.push_back({53, sample});
    return {gens};
}

SfFile oneSampleFile() {
    SfFile f;
    std::vector<int16_t> values(200);
    for (size_t i = 0; i < values.size(); i++) values[i] = int16_t(10000 * std::sin(i * 0.3));
    f.smpl = sfSamples16(values) + std::string(92, '\0');  // 46 zero values of padding as the format asks
    f.samples.push_back({"s", 0, 200, 50, 150, 22050, 60, 0, 1});
    f.instruments.push_back({"i", {sampleZone(0)}});
    f.presets.push_back({"p", 0, 0, {{{{41, 0}}}}});
    return f;
}

TEST(SoundFontRead, GeneralMidiFontLoads) {
    std::string bytes = readAll(kGeneralMidiFont);
    ASSERT_NE(bytes, "<missing>") << "setup.sh installs fluid-soundfont-gm";
    FontHolder h(loadSoundFont(kGeneralMidiFont));
    ASSERT_NE(h.font, nullptr);
    EXPECT_EQ(h.font->presetCount, int32_t(chunkSizeByScan(bytes, "phdr") / 38 - 1));
    EXPECT_EQ(h.font->sampleCount, chunkSizeByScan(bytes, "smpl") / 2);
    // Sorted by bank, then number; every preset has regions inside the pool.
    for (int32_t i = 1; i < h.font->presetCount; i++) {
        const SoundFontPreset& a = h.font->presets[i - 1];
        const SoundFontPreset& b = h.font->presets[i];
        EXPECT_TRUE(a.bank < b.bank || (a.bank == b.bank && a.preset <= b.preset)) << i;
    }
    int32_t piano = h.font->presetIndexOf(0, 0);
    ASSERT_GE(piano, 0);
    EXPECT_STREQ(h.font->presets[piano].name, "Yamaha Grand Piano");
    EXPECT_GE(h.font->presetIndexOf(128, 0), 0) << "standard drum kit";
    for (int32_t i = 0; i < h.font->presetCount; i++) {
        const SoundFontPreset& p = h.font->presets[i];
        EXPECT_GT(p.regionCount, 0) << p.name;
        for (int32_t k = 0; k < p.regionCount; k++) {
            const SoundFontRegion& r = p.regions[k];
            ASSERT_LE(r.offset, r.end);
            ASSERT_LE(r.end, h.font->sampleCount);
            ASSERT_LE(r.loopEnd, h.font->sampleCount);
            ASSERT_LE(r.keyLow, r.keyHigh);
        }
    }
}

TEST(SoundFontRead, RegionFromGenerators) {
    SfFile f = oneSampleFile();
    // Instrument: keys 50-80, attenuation 960 cB, release 1200 timecents (2 s),
    // sustain 60 cB, loop continuous, coarse tune +2; preset: keys 40-60, tune +1 semitone.
    f.instruments[0].zones[0] = sampleZone(0, {sfRange(43, 50, 80), sfGen(48, 960), sfGen(38, 1200), sfGen(37, 60),
                                               sfGen(54, 1), sfGen(51, 2), sfGen(8, 20000), sfGen(17, 250)});
    f.presets[0].zones[0].gens = {sfRange(43, 40, 60), sfGen(51, 1), sfGen(17, 400), {41, 0}};
    FontHolder h(loadBytes(buildSoundFont(f)));
    ASSERT_NE(h.font, nullptr);
    ASSERT_EQ(h.font->presets[0].regionCount, 1);
    const SoundFontRegion& r = h.font->presets[0].regions[0];
    EXPECT_EQ(r.keyLow, 50);
    EXPECT_EQ(r.keyHigh, 60);
    EXPECT_NEAR(r.attenuation, 9.6f, 1e-5) << "initialAttenuation x 0.01";
    EXPECT_NEAR(r.ampEnv[kEnvRelease], 2.0f, 1e-5);
    EXPECT_NEAR(r.ampEnv[kEnvSustain], std::pow(10.0, -60 / 200.0), 1e-6);
    EXPECT_EQ(r.ampEnv[kEnvAttack], 0.0f) << "default -12000 timecents is no time";
    EXPECT_EQ(r.loopMode, 1u);
    EXPECT_EQ(r.transpose, 3);
    EXPECT_EQ(r.initialFilterFc, 13500) << "clamped";
    EXPECT_NEAR(r.pan, 0.5f, 1e-6) << "0.25 + 0.4 clamped to 0.5";
    EXPECT_EQ(r.pitchKeyCenter, 60) << "from the sample";
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.end, 201u);
    EXPECT_EQ(r.loopStart, 50u);
    EXPECT_EQ(r.loopEnd, 149u);
    EXPECT_EQ(r.sampleRate, 22050u);
    EXPECT_NEAR(h.font->samples[1], float(int16_t(10000 * std::sin(0.3))) / 32767.0f, 1e-7);
}

TEST(SoundFontRead, GlobalZonesAndOrder) {
    SfFile f = oneSampleFile();
    f.samples.push_back({"t", 0, 200, 0, 0, 44100, 72, -5, 1});
    // Instrument global zone sets coarse tune 5; the second zone plays sample 1.
    f.instruments[0].zones = {{{sfGen(51, 5)}}, sampleZone(1)};
    // Presets out of order, two with the same bank and number; a preset global zone with fine tune 7.
    f.presets = {{"b2", 2, 1, {{{{41, 0}}}}},
                 {"a5", 5, 0, {{{sfGen(52, 7)}}, {{{41, 0}}}}},
                 {"b2second", 2, 1, {{{{41, 0}}}}},
                 {"a1", 1, 0, {{{{41, 0}}}}}};
    FontHolder h(loadBytes(buildSoundFont(f)));
    ASSERT_NE(h.font, nullptr);
    ASSERT_EQ(h.font->presetCount, 4);
    const char* expected[] = {"a1", "a5", "b2", "b2second"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(h.font->presets[i].name, expected[i]);
    const SoundFontPreset& a5 = h.font->presets[1];
    ASSERT_EQ(a5.regionCount, 1) << "the global zones make no region";
    EXPECT_EQ(a5.regions[0].transpose, 5);
    EXPECT_EQ(a5.regions[0].tune, 7 - 5) << "preset fine tune plus the sample's correction";
    EXPECT_EQ(a5.regions[0].pitchKeyCenter, 72);
    EXPECT_EQ(a5.regions[0].loopEnd, 0u) << "loop end 0 keeps the offset, no minus one";
}

TEST(SoundFontRead, MissingOrBrokenListsFail) {
    SfFile broken = oneSampleFile();
    broken.pgenTail = "xy";
    EXPECT_EQ(loadBytes(buildSoundFont(broken)), nullptr) << "pgen not a multiple of 4";
    SfFile missing = oneSampleFile();
    missing.dropShdr = true;
    EXPECT_EQ(loadBytes(buildSoundFont(missing)), nullptr);
    std::string good = buildSoundFont(oneSampleFile());
    for (size_t cut : {size_t(0), size_t(7), size_t(12), good.size() / 2, good.size() - 1})
        EXPECT_EQ(loadBytes(good.substr(0, cut)), nullptr) << "truncated at " << cut;
    std::string badId = good;
    badId[12] = '\x01';
    EXPECT_EQ(loadBytes(badId), nullptr) << "chunk id outside ! .. y";
    std::string notSf = good;
    std::memcpy(&notSf[8], "WAVE", 4);
    EXPECT_EQ(loadBytes(notSf), nullptr);
    EXPECT_EQ(loadSoundFont("/nonexistent/font.sf2"), nullptr);
}

// Offsets far outside the pool are clamped; zero-length samples and indexes
// outside their lists make nothing unsafe.
TEST(SoundFontRead, OffsetsClampedAndBadIndexesIgnored) {
    SfFile f = oneSampleFile();
    f.samples.push_back({"huge", 100, 0xFFFFFFF0u, 0xFFFFFF00u, 0xFFFFFFFFu, 44100, 60, 0, 1});
    f.samples.push_back({"empty", 10, 10, 10, 10, 44100, 60, 0, 1});
    f.instruments[0].zones = {sampleZone(1, {sfGen(0, -32768), sfGen(4, -32768)}), sampleZone(2), sampleZone(77)};
    f.presets[0].zones.push_back({{{41, 9}}});  // no instrument 9
    FontHolder h(loadBytes(buildSoundFont(f)));
    ASSERT_NE(h.font, nullptr);
    const SoundFontPreset& p = h.font->presets[0];
    ASSERT_EQ(p.regionCount, 2);
    for (int32_t i = 0; i < p.regionCount; i++) {
        EXPECT_LE(p.regions[i].end, h.font->sampleCount);
        EXPECT_LE(p.regions[i].offset, p.regions[i].end);
        EXPECT_LE(p.regions[i].loopStart, h.font->sampleCount);
        EXPECT_LE(p.regions[i].loopEnd, h.font->sampleCount);
    }
    EXPECT_EQ(p.regions[0].offset, 0u) << "a negative start offset stops at the pool's start";
}

// SoundFont 3: the same sine stored as 16-bit values and as Ogg Vorbis (made
// with oggenc by testdata/make_fixtures.sh) decodes to the same sound.
TEST(SoundFontRead, OggVorbisSamplesMatchTheirSource) {
    std::string dir = std::string(ZARN_SOURCE_DIR) + "/core/audio/instruments/soundfont/testdata/";
    FontHolder plain(loadSoundFont((dir + "sine.sf2").c_str()));
    FontHolder packed(loadSoundFont((dir + "sine.sf3").c_str()));
    ASSERT_NE(plain.font, nullptr);
    ASSERT_NE(packed.font, nullptr);
    ASSERT_EQ(plain.font->presetCount, packed.font->presetCount);
    for (int32_t i = 0; i < plain.font->presetCount; i++) {
        const SoundFontPreset& a = plain.font->presets[i];
        const SoundFontPreset& b = packed.font->presets[i];
        EXPECT_STREQ(a.name, b.name);
        ASSERT_EQ(a.regionCount, b.regionCount);
        for (int32_t k = 0; k < a.regionCount; k++) {
            const SoundFontRegion& ra = a.regions[k];
            const SoundFontRegion& rb = b.regions[k];
            uint32_t length = ra.end - ra.offset;
            EXPECT_NEAR(double(rb.end - rb.offset), double(length), 2.0);
            EXPECT_EQ(ra.loopEnd - ra.loopStart, rb.loopEnd - rb.loopStart);
            EXPECT_EQ(ra.loopStart - ra.offset, rb.loopStart - rb.offset);
            double error = 0, energy = 0;
            for (uint32_t j = 0; j + 1 < length && rb.offset + j < packed.font->sampleCount; j++) {
                double x = plain.font->samples[ra.offset + j], y = packed.font->samples[rb.offset + j];
                error += (x - y) * (x - y);
                energy += x * x;
            }
            EXPECT_LT(error, energy * 0.01) << "lossy, but within 20 dB of the source";
        }
    }
}

// A 16-bit sample after a compressed one moves to the end of the pool with
// its loop points, and keeps its values exactly.
TEST(SoundFontRead, SixteenBitSampleAfterCompressedOne) {
    std::string dir = std::string(ZARN_SOURCE_DIR) + "/core/audio/instruments/soundfont/testdata/";
    FontHolder plain(loadSoundFont((dir + "sine.sf2").c_str()));
    FontHolder mixed(loadSoundFont((dir + "mixed.sf3").c_str()));
    ASSERT_NE(mixed.font, nullptr);
    int32_t a = plain.font->presetIndexOf(128, 0), b = mixed.font->presetIndexOf(128, 0);
    ASSERT_GE(b, 0);
    const SoundFontRegion& ra = plain.font->presets[a].regions[0];
    const SoundFontRegion& rb = mixed.font->presets[b].regions[0];
    ASSERT_EQ(rb.end - rb.offset, ra.end - ra.offset);
    EXPECT_GE(rb.offset, 4400u - 2) << "after the decoded sine";
    EXPECT_LE(rb.end, mixed.font->sampleCount);
    for (uint32_t j = 0; j + 1 < ra.end - ra.offset; j++)
        ASSERT_EQ(mixed.font->samples[rb.offset + j], plain.font->samples[ra.offset + j]) << j;
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/audio/engine/EngineSoundFont.h"
#include "core/audio/engine/EngineTesting.h"
#include "core/audio/engine/OfflineRender.h"
#include "core/audio/instruments/soundfont/SoundFontRef.h"
#include "core/io/wav/WavWriter.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr const char* kDebianFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A looped 440 Hz sine on preset 0:0 with the format's default envelope:
// the attack rises from zero and the release is about a millisecond, so a
// note is silent again long before the next one here starts.
std::string sineFont() { return std::string(ZARN_SOURCE_DIR) + "/core/audio/instruments/soundfont/testdata/sine.sf2"; }

struct FontHolder {
    SoundFontRef* ref;
    explicit FontHolder(const std::string& path) : ref(SoundFontRef::load(path.c_str())) {}
    ~FontHolder() { SoundFontRef::release(ref); }
};

uint64_t frameOf(double seconds, double speed, double rate) {
    return uint64_t(std::ceil(seconds / (speed / rate) - 1e-9));
}

// The samples of a 32-bit float WAV: what follows the "data" chunk's size.
std::vector<float> floats(const WavWriter& w) {
    std::vector<float> r(size_t(w.frames) * 2);
    for (uint32_t i = 12; i + 8 <= w.bytes.count; ++i) {
        if (std::memcmp(w.bytes.data + i, "data", 4) == 0) {
            std::memcpy(r.data(), w.bytes.data + i + 8, r.size() * sizeof(float));
            break;
        }
    }
    return r;
}

// Onsets of an isolated track: a note's envelope starts from level zero on
// its first frame, so the note starts on the last silent frame before sound
// that follows at least `gap` silent frames (or the start of the file).
std::vector<uint64_t> onsets(const std::vector<float>& x, uint64_t gap = 64) {
    std::vector<uint64_t> r;
    uint64_t silent = gap;  // the file starts in silence
    for (uint64_t f = 0; f < x.size() / 2; ++f) {
        const bool quiet = x[2 * f] == 0.0f && x[2 * f + 1] == 0.0f;
        if (!quiet && silent >= gap && f > 0) r.push_back(f - 1);
        silent = quiet ? silent + 1 : 0;
    }
    return r;
}

// Ticks of the SoundFont track's notes: each short, alone, and placed
// before, inside and after the ramp and across the meter changes.
constexpr int64_t kKeyTicks[] = {240, 1500, 2400, 3001, 4321, 5000, 6100, 7000, 8500};

// A plucked-string guitar, a bass, a drum-synth kit and a SoundFont keys
// track over a tempo step, a ramp and meter changes; the keys track is the
// fourth (index 3).
void makeSong(EngineRig& rig, HandTempo* hand) {
    hand->points = {{0, 100, false}, {1920, 90, true}, {3840, 170, false}, {6720, 75, false}};
    for (const auto& p : hand->points) rig.tempo(int64_t(p.tick), p.bpm, p.ramp);
    rig.meter(0, 4, 4);
    rig.meter(1, 3, 4);
    rig.meter(3, 7, 8);
    PerfSong& s = rig.song;
    const uint32_t guitar = s.strings(0), bass = s.strings(3), kit = s.drums(), keys = s.keys();
    const uint32_t gc = s.clip(guitar, 9600), bc = s.clip(bass, 9600), dc = s.clip(kit, 9600), kc = s.clip(keys, 9600);
    for (int64_t t = 0; t < 9600; t += 480) {
        s.fretted(gc, t, 400, uint8_t(t / 480 % 6), 3);
        s.fretted(bc, t, 900, uint8_t(t / 480 % 4), 1);
        s.fretted(dc, t, 120, uint8_t(t / 480 % 3), 0);
    }
    for (int64_t t : kKeyTicks) s.pitched(kc, t, 120, uint8_t(60 + t % 12));
    // The kit plays on the drum synth, not on the font's drums.
    Track drums = s.trackRow(kit);
    drums.flags &= uint8_t(~kTrackSoundFont);
    s.setTrack(drums);
    ASSERT_TRUE(s.d.trackById(keys)->flags & kTrackSoundFont);
}

void soloKeys(PerfSong& s) {
    Track t = s.trackRow(s.d.tracks[3].id);
    t.flags |= kTrackSolo;
    s.setTrack(t);
}

TEST(OfflineRenderSoundFont, AMixedSongRendersTheSameBytesAndSoundFontNotesStartOnTheirFrames) {
    FontHolder font(sineFont());
    ASSERT_NE(font.ref, nullptr);
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        EngineRig rig;
        HandTempo hand;
        makeSong(rig, &hand);
        const OfflineRenderOptions options{rate, 32, 1.0, font.ref, nullptr, 0};
        WavWriter a{}, b{};
        ASSERT_EQ(renderSongToWav(&rig.song.d, nullptr, &options, &a), kOfflineRendered);
        ASSERT_EQ(renderSongToWav(&rig.song.d, nullptr, &options, &b), kOfflineRendered);
        ASSERT_EQ(a.bytes.count, b.bytes.count);
        EXPECT_EQ(std::memcmp(a.bytes.data, b.bytes.data, a.bytes.count), 0);
        EXPECT_GE(a.frames, frameOf(hand.seconds(9600), 1.0, rate));

        // The keys track alone: nothing sounds but its notes, each on its frame.
        soloKeys(rig.song);
        WavWriter solo{};
        ASSERT_EQ(renderSongToWav(&rig.song.d, nullptr, &options, &solo), kOfflineRendered);
        const std::vector<float> x = floats(solo);
        const std::vector<uint64_t> got = onsets(x);
        ASSERT_EQ(got.size(), std::size(kKeyTicks));
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], frameOf(hand.seconds(double(kKeyTicks[i])), 1.0, rate)) << "tick " << kKeyTicks[i];
        // Without the font the same render stays silent: the sound above is the SoundFont's.
        const OfflineRenderOptions bare{rate, 32, 1.0, nullptr, nullptr, 0};
        WavWriter none{};
        ASSERT_EQ(renderSongToWav(&rig.song.d, nullptr, &bare, &none), kOfflineRendered);
        EXPECT_TRUE(onsets(floats(none)).empty());
        a.free(), b.free(), solo.free(), none.free();
    }
}

// Played by the render call at a quarter and at twice the speed, the other
// tracks silenced, with the allocators armed: the SoundFont voices start on
// their frames and never allocate.
TEST(OfflineRenderSoundFont, SoundFontNotesKeepTheirFramesAtEverySpeedWithoutAllocating) {
    FontHolder font(sineFont());
    ASSERT_NE(font.ref, nullptr);
    for (double speed : {0.25, 2.0}) {
        SCOPED_TRACE(speed);
        GuardAllocator guard;
        EngineRig rig;
        HandTempo hand;
        makeSong(rig, &hand);
        rig.start(48000, 128, guard.get());
        ASSERT_TRUE(installSoundFont(&rig.engine, font.ref));
        rig.engine.setSilencedTracks(0x7);
        rig.engine.setSpeed(speed);
        rig.engine.seek(0.0);
        rig.keep = true;
        rig.all.reserve(size_t(2 * (frameOf(hand.seconds(9600), speed, 48000) + 4800)));
        guard.arm();
        rig.run(frameOf(hand.seconds(9600), speed, 48000) + 4800);
        EXPECT_EQ(guard.disarm(), 0u);
        const std::vector<uint64_t> got = onsets(rig.all);
        ASSERT_EQ(got.size(), std::size(kKeyTicks));
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], frameOf(hand.seconds(double(kKeyTicks[i])), speed, 48000)) << "tick " << kKeyTicks[i];
    }
}

// The General MIDI font Debian installs: the whole mix with its piano plays
// with the allocators armed and renders to the same bytes twice.
TEST(OfflineRenderSoundFont, TheInstalledGeneralMidiFontPlaysWithoutAllocatingAndRendersTheSameTwice) {
    if (access(kDebianFont, R_OK) != 0) GTEST_SKIP() << kDebianFont << " is absent (package fluid-soundfont-gm)";
    FontHolder font(kDebianFont);
    ASSERT_NE(font.ref, nullptr);
    GuardAllocator guard;
    EngineRig rig;
    HandTempo hand;
    makeSong(rig, &hand);
    rig.start(48000, 128, guard.get());
    ASSERT_TRUE(installSoundFont(&rig.engine, font.ref));
    rig.engine.setSpeed(1.3);
    rig.engine.seek(0.0);
    rig.keep = false;
    guard.arm();
    rig.run(frameOf(hand.seconds(9600), 1.3, 48000) + 48000);
    EXPECT_EQ(guard.disarm(), 0u);

    const OfflineRenderOptions options{48000, 24, 2.0, font.ref, nullptr, 0};
    WavWriter a{}, b{};
    ASSERT_EQ(renderSongToWav(&rig.song.d, nullptr, &options, &a), kOfflineRendered);
    ASSERT_EQ(renderSongToWav(&rig.song.d, nullptr, &options, &b), kOfflineRendered);
    ASSERT_EQ(a.bytes.count, b.bytes.count);
    EXPECT_EQ(std::memcmp(a.bytes.data, b.bytes.data, a.bytes.count), 0);
    a.free(), b.free();
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/edit/harmony/HarmonyTesting.h"
#include "core/smart/SmartChords.h"

namespace kv {
namespace {

TEST(SmartChords, TheSongsChordsComeFromEveryTrack) {
    HarmonyFixture f;
    f.keySignature(0, -1);  // F major: B flat
    const uint32_t bass = f.clip(f.track(kTrackKeys, "Bass"), 2 * 3840, 0);
    const uint32_t pads = f.clip(f.track(kTrackKeys, "Pads"), 2 * 3840, 0);
    f.clip(f.track(kTrackDrums, "Drums"), 2 * 3840, 0);
    // F in bar 1 (bass F, pads A C), B flat over its third in bar 2 (bass D, pads F B flat).
    f.pitched(bass, {0, 3840, 41});
    f.pitched(pads, {0, 3840, 57});
    f.pitched(pads, {0, 3840, 60});
    f.pitched(bass, {3840, 3840, 50});
    f.pitched(pads, {3840, 3840, 65});
    f.pitched(pads, {3840, 3840, 70});
    SmartChordArray chords;
    chords.init(nullptr);
    chordsFromAllTracks(f.d, &chords);
    std::vector<std::pair<int64_t, std::string>> got;
    for (const SmartChord& c : chords.items) {
        got.emplace_back(c.tick, c.text);
        EXPECT_EQ(c.guessed, 1);
        EXPECT_EQ(c.track, 0) << "the first pitched track";
    }
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, std::string>>{{0, "F"}, {3840, "B♭/D"}}));
    chords.free();
}

}  // namespace
}  // namespace kv

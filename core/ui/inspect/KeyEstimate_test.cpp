#include "core/ui/inspect/KeyEstimate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/model/Document.h"

namespace kv {
namespace {

using CB = ComponentBit;

constexpr int64_t kBar = 3840;

// Scales as MIDI pitches, tonic to tonic.
constexpr std::initializer_list<int> kCMajor = {60, 62, 64, 65, 67, 69, 71, 72};
constexpr std::initializer_list<int> kGMajor = {67, 69, 71, 72, 74, 76, 78, 79};
constexpr std::initializer_list<int> kFMajor = {65, 67, 69, 70, 72, 74, 76, 77};
constexpr std::initializer_list<int> kDFlatMajor = {61, 63, 65, 66, 68, 70, 72, 73};
constexpr std::initializer_list<int> kGFlatMajor = {66, 68, 70, 71, 73, 75, 77, 78};
constexpr std::initializer_list<int> kBMajor = {59, 61, 63, 64, 66, 68, 70, 71};

struct Song {
    Document d;
    uint32_t keys, keysVoice, drums, drumsVoice, chords, chordsVoice;

    Song() {
        d.init(nullptr);
        Track k;
        d.makeKeysTrack(&k, "Piano", 0, 21, 108);
        d.put(kRecordTrack, k.id, &k, nullptr, nullptr, UINT32_MAX);
        keys = k.id;
        keysVoice = d.addVoice(keys);
        drums = d.addDrumTrack("Drums", 0);
        drumsVoice = d.addVoice(drums);
        Track c;
        d.makeChordsTrack(&c, "Chords");
        d.put(kRecordTrack, c.id, &c, nullptr, nullptr, UINT32_MAX);
        chords = c.id;
        chordsVoice = d.addVoice(chords);
    }
    ~Song() { d.free(); }

    // A clip of the track holding the pitches as quarter notes, placed at start.
    uint32_t place(uint32_t track, uint32_t voice, std::initializer_list<int> pitches, int64_t start,
                   int64_t length = 0) {
        if (!length) length = int64_t(pitches.size()) * 960;
        uint32_t clip = d.addClip(track, length);
        int64_t at = 0;
        for (int pitch : pitches) {
            EntitySnapshot s;
            s.clear();
            s.mask = CB::kNoteCore | CB::kNoteClip | (track == drums ? CB::kStringFret : 0);
            s.noteCore = {at, 960, 90, uint8_t(pitch), 0, {}};
            s.noteClip.clip = int32_t(clip);
            s.stringFret = {0, 0, {}};
            uint64_t h;
            d.newEntityId(&h);
            d.putEntity(h, &s, nullptr);
            at += 960;
        }
        EXPECT_EQ(d.clipById(clip)->notes.count, pitches.size());
        d.addPlacement(voice, clip, start);
        return clip;
    }

    // Chord symbols on the chords track, one a bar from `start`.
    void chordSymbols(std::initializer_list<const char*> names, int64_t start) {
        uint32_t clip = d.addClip(chords, int64_t(names.size()) * kBar);
        int64_t at = 0;
        for (const char* name : names) {
            EntitySnapshot s;
            s.clear();
            s.mask = CB::kChord | CB::kChordClip;
            s.chord.start = at;
            s.chord.setName(name);
            s.chordClip.clip = int32_t(clip);
            uint64_t h;
            d.newEntityId(&h);
            d.putEntity(h, &s, nullptr);
            at += kBar;
        }
        d.addPlacement(chordsVoice, clip, start);
    }

    void marker(int64_t tick) {
        Marker m;
        std::memset(&m, 0, sizeof m);
        m.id = d.takeNextId();
        m.tick = tick;
        d.put(kRecordMarker, m.id, &m, nullptr, nullptr, UINT32_MAX);
    }

    void setSpan(uint32_t clip, int64_t span) {
        for (Placement p : d.placements) {
            if (p.clip != clip) continue;
            p.span = span;
            d.put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
        }
    }
};

// Weights shaped like a profile, turned to a tonic.
void profileAt(const double* profile, int tonic, double out[12]) {
    for (int pc = 0; pc < 12; ++pc) out[pc] = profile[(pc - tonic + 12) % 12];
}

TEST(KeyEstimate, ProfilesMatchTheirOwnKey) {
    const double major[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    const double minor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
    struct Case {
        int tonic;
        bool minor;
        int fifths;
    };
    const Case cases[] = {
        {0, false, 0},  {7, false, 1},  {5, false, -1}, {6, false, -6}, {11, false, 5}, {1, false, -5},
        {9, true, 0},   {4, true, 1},   {2, true, -1},  {8, true, 5},   {3, true, -6},  {0, true, -3},
        {6, true, 3},
    };
    for (const Case& c : cases) {
        double w[12];
        profileAt(c.minor ? minor : major, c.tonic, w);
        KeyEstimate k = matchKeyProfiles(w);
        EXPECT_EQ(k.fifths, c.fifths) << c.tonic << (c.minor ? "m" : "");
        EXPECT_EQ(k.mode, c.minor ? 1 : 0) << c.tonic;
        EXPECT_NEAR(k.score, 1.0, 1e-5) << c.tonic;
    }
}

TEST(KeyEstimate, FlatWeightsKeepTheFirstCandidate) {
    const double flat[12] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    KeyEstimate k = matchKeyProfiles(flat);
    EXPECT_EQ(k.fifths, 0);
    EXPECT_EQ(k.mode, 0);
    EXPECT_EQ(k.score, 0.0f);
}

TEST(KeyEstimate, ScalesGiveTheirKeys) {
    struct Case {
        std::initializer_list<int> scale;
        int fifths;
    };
    const Case cases[] = {{kCMajor, 0}, {kGMajor, 1}, {kFMajor, -1}, {kDFlatMajor, -5}};
    for (const Case& c : cases) {
        Song song;
        song.place(song.keys, song.keysVoice, c.scale, 0);
        KeyEstimate k;
        ASSERT_TRUE(estimateSongKey(song.d, &k)) << c.fifths;
        EXPECT_EQ(k.fifths, c.fifths);
        EXPECT_EQ(k.mode, 0);
        EXPECT_GE(k.score, 0.5f);
    }
}

TEST(KeyEstimate, TooLittleToTellLeavesEverythingZero) {
    {
        Song empty;
        KeyEstimate k;
        std::memset(&k, 0x5a, sizeof k);
        EXPECT_FALSE(estimateSongKey(empty.d, &k));
        const KeyEstimate zero = {};
        EXPECT_EQ(std::memcmp(&k, &zero, sizeof k), 0);
    }
    {
        Song seven;  // one note short
        seven.place(seven.keys, seven.keysVoice, {60, 62, 64, 65, 67, 69, 71}, 0);
        KeyEstimate k;
        EXPECT_FALSE(estimateSongKey(seven.d, &k));
        EXPECT_EQ(k.fifths, 0);
    }
    {
        Song triad;  // plenty of notes, three pitch classes
        triad.place(triad.keys, triad.keysVoice, {60, 64, 67, 72, 76, 79, 60, 64, 67}, 0);
        Array<uint8_t> keys, modes;
        keys.init(nullptr);
        modes.init(nullptr);
        keys.push(7);  // stale contents are replaced
        modes.push(1);
        EXPECT_FALSE(estimateKeysPerBar(triad.d, 3, &keys, &modes));
        ASSERT_EQ(keys.count, 3u);
        ASSERT_EQ(modes.count, 3u);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(keys[i] | modes[i], 0);
        keys.free();
        modes.free();
    }
}

TEST(KeyEstimate, DrumNotesCountForNothing) {
    Song song;
    song.place(song.drums, song.drumsVoice, kCMajor, 0);
    KeyEstimate k;
    EXPECT_FALSE(estimateSongKey(song.d, &k));
}

TEST(KeyEstimate, ChordSymbolsWeighIn) {
    Song song;
    song.place(song.keys, song.keysVoice, {60, 64, 67, 72, 76, 79, 60, 64, 67}, 0);
    song.chordSymbols({"F", "G7"}, 0);
    KeyEstimate k;
    ASSERT_TRUE(estimateSongKey(song.d, &k));
    EXPECT_EQ(k.fifths, 0);
    EXPECT_EQ(k.mode, 0);
}

TEST(KeyEstimate, LoopingClipCountsEveryPass) {
    Song song;
    uint32_t clip = song.place(song.keys, song.keysVoice, {60, 62, 64, 67}, 0, kBar);
    KeyEstimate k;
    EXPECT_FALSE(estimateSongKey(song.d, &k));  // four notes once
    song.setSpan(clip, 4 * kBar);
    EXPECT_TRUE(estimateSongKey(song.d, &k));  // sixteen
}

TEST(KeyEstimate, LongLoopsOfShortClipsStayCheap) {
    Song song;
    uint32_t clip = song.place(song.keys, song.keysVoice, {60, 62, 64, 65, 67, 69, 71, 72}, 0);
    song.setSpan(clip, int64_t(1) << 50);
    song.marker(int64_t(1) << 40);
    KeyEstimate k;
    ASSERT_TRUE(estimateSongKey(song.d, &k));
    EXPECT_EQ(k.fifths, 0);
}

TEST(KeyEstimate, SectionsBetweenMarkersTakeTheirOwnKeys) {
    Song song;
    song.place(song.keys, song.keysVoice, kCMajor, 0);           // bars 0-1
    song.marker(4 * kBar);
    song.place(song.keys, song.keysVoice, kDFlatMajor, 4 * kBar);  // bars 4-5
    song.place(song.keys, song.keysVoice, kDFlatMajor, 6 * kBar);  // bars 6-7
    song.marker(8 * kBar);
    song.place(song.keys, song.keysVoice, {61}, 8 * kBar);  // too light for a key of its own

    KeyEstimate overall;
    ASSERT_TRUE(estimateSongKey(song.d, &overall));
    EXPECT_EQ(overall.fifths, -5);

    Array<uint8_t> keys, modes;
    keys.init(nullptr);
    modes.init(nullptr);
    ASSERT_TRUE(estimateKeysPerBar(song.d, 10, &keys, &modes));
    ASSERT_EQ(keys.count, 10u);
    for (uint32_t bar = 0; bar < 10; ++bar) {
        int expected = bar < 4 ? 0 : -5;
        EXPECT_EQ(int8_t(keys[bar]), expected) << bar;
        EXPECT_EQ(modes[bar], 0) << bar;
    }
    // Fewer bars than sections: nothing is written past the count.
    ASSERT_TRUE(estimateKeysPerBar(song.d, 2, &keys, &modes));
    EXPECT_EQ(keys.count, 2u);
    EXPECT_EQ(keys[1], 0);
    keys.free();
    modes.free();
}

TEST(KeyEstimate, ChordRootsChooseBetweenEnharmonicKeys) {
    struct Case {
        std::initializer_list<int> scale;
        std::initializer_list<const char*> roots;
        int fifths;
    };
    const Case cases[] = {
        {kGFlatMajor, {}, -6},
        {kGFlatMajor, {"F#", "F♯"}, 6},
        {kGFlatMajor, {"Gb", "G♭"}, -6},
        {kGFlatMajor, {"F#", "Gb"}, -6},  // evenly split: as estimated
        {kBMajor, {"Cb", "C♭"}, -7},
        {kBMajor, {"B", "F#", "B"}, 5},
    };
    for (const Case& c : cases) {
        Song song;
        song.place(song.keys, song.keysVoice, c.scale, 0);
        if (c.roots.size()) song.chordSymbols(c.roots, 0);
        KeyEstimate k;
        ASSERT_TRUE(estimateSongKey(song.d, &k)) << c.fifths;
        EXPECT_EQ(k.fifths, c.fifths);

        Array<uint8_t> keys, modes;
        keys.init(nullptr);
        modes.init(nullptr);
        ASSERT_TRUE(estimateKeysPerBar(song.d, 1, &keys, &modes));
        EXPECT_EQ(int8_t(keys[0]), c.fifths);
        keys.free();
        modes.free();
    }
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/smart/SmartFretting.h"
#include "core/smart/SmartTesting.h"

// The fret cache answers as the solver does, from several threads at once.

namespace kv {
namespace {

TEST(SmartFretting, TheCacheAnswersAsTheSolverFromManyThreads) {
    BandSong s({"C"}, 1, false);
    const Track guitar = *s.d.trackById(s.guitar), bass = *s.d.trackById(s.bass);
    const char* chords[] = {"C", "Am", "F", "G7", "Dm", "E", "A7", "Bm", "D", "Em"};
    // The answers of the solver itself, one chord shape at a time.
    struct Answer {
        bool ok;
        uint8_t pairs[12];
    };
    auto notesOf = [](uint32_t chord, std::vector<FretNote>* out) {
        out->clear();
        const int32_t root = 40 + int32_t(chord);
        for (int32_t step : {0, 7, 12, 16}) out->push_back(FretNote{0, uint8_t(root + step), 0});
    };
    std::vector<Answer> expected;
    std::vector<FretNote> notes;
    for (const Track* t : {&guitar, &bass})
        for (uint32_t c = 0; c < 80; ++c) {
            notesOf(c, &notes);
            Answer a{};
            a.ok = assignFrets(fretContextOf(*t), notes.data(), uint32_t(notes.size()), a.pairs, nullptr);
            expected.push_back(a);
        }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            std::vector<FretNote> mine;
            for (int round = 0; round < 6; ++round) {
                uint32_t i = 0;
                for (const Track* t : {&guitar, &bass})
                    for (uint32_t c = 0; c < 80; ++c, ++i) {
                        notesOf((c + uint32_t(k) * 7) % 80, &mine);
                        const uint32_t at = (t == &guitar ? 0 : 80) + (c + uint32_t(k) * 7) % 80;
                        uint8_t pairs[12] = {};
                        const bool ok = assignFretsCached(fretContextOf(*t), mine.data(), uint32_t(mine.size()), pairs,
                                                          nullptr);
                        if (ok != expected[at].ok || (ok && std::memcmp(pairs, expected[at].pairs, 8) != 0))
                            ++mismatches[k];
                    }
                // Chord voicings share the cache too.
                for (const char* chord : chords) {
                    ChordSpan span{};
                    std::strncpy(span.symbol, chord, sizeof span.symbol - 1);
                    ChordVoicing v;
                    voiceChord(guitar, span, false, nullptr, &v);
                    if (v.count < 3) ++mismatches[k];
                }
            }
        });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mismatches[k], 0) << k;
}

}  // namespace
}  // namespace kv

#pragma once

// A table of song texts for a section reader: each case counts its refusals
// and checks what was stored; then what was stored must write a text that
// reads back without a refusal and writes the same again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/io/song/SongJsonTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {

struct SongReadCase {
    const char* what;
    std::string text;
    uint32_t dropped;
    std::function<void(const Document&)> check;
};

inline void runSongReadCases(const std::vector<SongReadCase>& cases) {
    for (const SongReadCase& c : cases) {
        TestDocument d;
        SongJsonReadResult r = readSongJsonText(&d.d, c.text);
        ASSERT_EQ(r.code, kSongJsonRead) << c.what;
        EXPECT_EQ(r.dropped, c.dropped) << c.what;
        c.check(d.d);
        std::string once = songJsonText(d.d);
        TestDocument again;
        EXPECT_EQ(readSongJsonText(&again.d, once).dropped, 0u) << c.what << "\n" << once;
        EXPECT_EQ(songJsonText(again.d), once) << c.what;
    }
}

}  // namespace kv

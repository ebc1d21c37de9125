#pragma once

// Helpers for the chord and note-name tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/model/NoteNames.h"

namespace kv {

// A 12-bit set of pitch classes or intervals.
inline uint32_t bits(std::initializer_list<int> members) {
    uint32_t s = 0;
    for (int k : members) s |= 1u << k;
    return s;
}

// The Note Names setting is process-wide: every test starts and ends on
// Automatic with an English interface and chord symbols not following.
inline void resetNoteNames() {
    setNoteNames(kNoteNamesAutomatic, false);
    setNoteNamesLocale("en-US");
}

class NoteNamesTest : public ::testing::Test {
protected:
    void SetUp() override { resetNoteNames(); }
    void TearDown() override { resetNoteNames(); }
};

}  // namespace kv

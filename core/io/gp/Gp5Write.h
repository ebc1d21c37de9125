#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

struct Document;

// The parts of a Guitar Pro 5.10 file before the bars' contents, each
// appended to the byte array of the file being built. The writer's entry
// (Gp5Writer.h) calls them in file order.

constexpr uint32_t kGp5Channels = 64;
constexpr uint32_t kGp5Strings = 7;
constexpr uint32_t kGp5DrumStrings = 6;
constexpr uint32_t kGp5DrumChannel = 9;
// What the reader takes: more is refused, so the writer stops there.
constexpr uint32_t kGp5MaxTracks = 128;
constexpr uint32_t kGp5MaxBars = 100000;
constexpr uint32_t kGp5MaxBeats = 4096;

struct Gp5Channel {
    int32_t program;
    uint8_t volume;   // 0..16
    uint8_t balance;  // 0..16
};

// The one line of lyrics a .gp5 file holds.
struct Gp5Lyrics {
    int32_t track;     // 1-based among the written tracks, 0 none
    int32_t startBar;  // 1-based
    Array<char> text;  // UTF-8, NUL-terminated when not empty
    int32_t syllables;
    uint8_t dropped;  // lyrics there were but could not be lined up with the notes
};

// Fills the channel table (every entry program 0, volume 13, balance 8
// first) and each written track's channel: 9 for drums, else the next free
// one from 0 that is not the tenth of a port, 63 once 63 is given.
void assignGp5Channels(const Document& doc, const int32_t* trackIndices, uint32_t trackCount,
                       Gp5Channel table[kGp5Channels], uint8_t* channelOfTrack);

// The lyrics of the first written track whose first voice shows any; the
// text stays empty, with `dropped` set, when they cannot be lined up with
// the beats the reader hands syllables to. Free with freeGp5Lyrics.
void gatherGp5Lyrics(const Document& doc, const int32_t* trackIndices, uint32_t trackCount, Allocator* allocator,
                     Gp5Lyrics* out);
void freeGp5Lyrics(Gp5Lyrics* lyrics);

// Version, song information, lyrics, page setup, tempo, key, channels,
// directions, master reverb and the measure and track counts.
void writeGp5Header(Array<uint8_t>* out, const Document& doc, const char* title, const Gp5Lyrics& lyrics,
                    const Gp5Channel table[kGp5Channels], uint32_t barCount, uint32_t trackCount);
// One header per bar: meter, marker, key; barStarts holds barCount + 1 ticks.
void writeGp5MeasureHeaders(Array<uint8_t>* out, const Document& doc, const int64_t* barStarts, uint32_t barCount);
// The zero byte, each written track and the zero byte after the last.
void writeGp5Tracks(Array<uint8_t>* out, const Document& doc, const int32_t* trackIndices, uint32_t trackCount,
                    const uint8_t* channelOfTrack);
// Strings a written track has in the file: 6 on drums, else 1 to 7.
uint32_t gp5StringCount(const Document& doc, uint32_t trackIndex);

// Nearest integer, halves away from zero.
int32_t gpRound(double value);

}  // namespace kv

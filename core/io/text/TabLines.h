#pragma once

#include <cstdint>

namespace kv {

// What a tab line (one string or drum of an instrument drawn with dashes)
// holds: where its body lies in the line and what stands around it.
struct TabLine {
    uint32_t line;         // index of the line in the text
    uint32_t bodyStart;    // byte offset in the line where the drawn part starts
    uint32_t bodyLength;
    uint32_t repeatCount;  // "x2" and the like after the last bar line, 0 none
    char name[8];          // up to 6 characters written in front, zero-filled
};

// One blank-separated word of a line.
struct TabWord {
    uint32_t column;  // characters before it (continuation bytes count nothing)
    char text[32];    // at most 31 bytes, never ending inside a character
};

constexpr uint32_t kMaxTabWords = 64;

// Label kinds of guessLabel.
constexpr int32_t kTabLabelNone = 0;
constexpr int32_t kTabLabelPart = 1;
constexpr int32_t kTabLabelSection = 2;

// Pure functions over bytes and a length (no terminator needed); none of them
// allocates or keeps state.
bool classifyTabLine(const char* text, uint64_t length, uint32_t lineIndex, TabLine* out);
// Two adjacent lines of the text are tab lines.
bool looksLikeTextTab(const char* text, uint64_t length);
// The repeat count a text states (2..64), else 0.
uint32_t repeatCountOf(const char* text, uint64_t length);
// Answers how many words were stored (at most kMaxTabWords).
uint32_t splitWords(const char* text, uint64_t length, TabWord* out);
bool isChordLine(const TabWord* words, uint32_t count);
// kTabLabel...; the label's text in name unless it answers 0 early.
int32_t guessLabel(const char* text, uint64_t length, char name[48]);
// A drum piece number from a line name ("hh", "SD", "cb"), -1 when none.
int32_t drumPieceFromName(const char* name);

}  // namespace kv

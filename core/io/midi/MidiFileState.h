#pragma once

// The parse state of one MIDI file import, shared by its two phases.

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

struct MidiPart {
    int16_t track;  // MTrk chunk number
    uint8_t channel;
    uint8_t program;  // 255 none
    int16_t volume;   // -1 none
    int16_t pan;      // -1 none
    uint32_t noteCount;
};

struct ParsedNote {
    uint64_t start;
    uint64_t end;
    uint16_t part;
    uint8_t key;
    uint8_t velocity;
};

struct ParsedControl {
    uint64_t tick;
    uint16_t part;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint32_t order;
};

struct TimedValue {
    uint64_t tick;
    uint32_t value;
    uint32_t order;
};

struct ParsedMarker {
    uint64_t tick;
    char name[48];
};

struct ParsedLyric {
    uint64_t tick;
    uint16_t track;
    uint8_t hyphen;
    uint8_t fromText;
    char text[23];
};

struct MidiTrackName {
    char name[48];
};

struct OpenNote {
    uint64_t start;
    uint8_t velocity;
};

struct OpenQueue {
    uint8_t count;
    OpenNote notes[8];
};

struct MidiParse {
    uint32_t division;
    Array<MidiTrackName> names;
    Array<MidiPart> parts;
    Array<ParsedNote> notes;
    Array<ParsedControl> controls;
    Array<TimedValue> tempos;
    Array<TimedValue> meters;
    Array<TimedValue> keys;
    Array<ParsedMarker> markers;
    Array<ParsedLyric> lyrics;
    uint32_t order;
    uint8_t karaoke;
    OpenQueue open[16][128];
};

// Phase one: the bytes into the parse state; 0, or the answer 1 to 4.
int32_t parseMidiFile(const uint8_t* data, uint64_t length, MidiParse* parse);
// Phase two: the parse into the Document; the answer 0 or 4.
int32_t writeMidiSong(MidiParse* parse, Document* doc, MidiImportReport* report);

}  // namespace kv

#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

struct Document;

// What a MIDI file import put into the song.
struct MidiImportReport {
    uint32_t tracks;
    uint32_t notesPut;
    uint32_t notesTransposed;  // moved by octaves into a fretted track's range
    uint32_t notesDropped;
    uint32_t automationPoints;
};

// Answers of readMidiFile.
constexpr int32_t kMidiImported = 0;
constexpr int32_t kMidiNotMidi = 1;        // too short, or no "MThd"
constexpr int32_t kMidiUnsupported = 2;    // format 2, or SMPTE or zero division
constexpr int32_t kMidiDamaged = 3;        // chunks or meta events cut off, data without status
constexpr int32_t kMidiNothingToImport = 4;  // no note, or every note dropped

// Reads a Standard MIDI File (format 0 or 1) into the empty `doc`: a track
// for each MIDI track and channel with notes, tempo, meters, keys, markers,
// lyrics and controller automation. The Document and the report (may be
// null) are written only for answers 0, and 4 when every note was dropped.
int32_t readMidiFile(const void* data, uint64_t length, Document* doc, MidiImportReport* report);

// Appends the song as a Standard MIDI File of format 1 at 960 ticks to the
// quarter: a conductor chunk, then one chunk per track with the notes as
// they sound. perString gives each string of a fretted track a channel of
// its own (while channels last) and writes its bends. Always writes a file.
void writeMidiFile(const Document& doc, Array<uint8_t>* out, bool perString);

// The English sentence a user is shown for an answer of readMidiFile.
const char* midiFileResultText(int32_t result);

}  // namespace kv

#pragma once

#include <cstdint>

namespace kv {

struct KVView;

// A note's value of one property (1 velocity, 2 timing, 3 length, 4 detune)
// with the range it may take and the value softening pulls towards.
struct NotePropertyValue {
    double value;
    double lowest;
    double highest;
    double neutral;
};

bool readNoteProperty(const KVView* view, uint32_t property, uint64_t note, NotePropertyValue* out);
// Writes through the History, inside the step the caller has open.
bool writeNoteProperty(KVView* view, uint32_t property, uint64_t note, double value);

}  // namespace kv

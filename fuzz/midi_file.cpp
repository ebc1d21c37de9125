// MIDI file import: any bytes give an answer code, never a crash, and free all they took.
#include <cstddef>
#include <cstdint>

#include "core/io/midi/MidiFile.h"
#include "core/model/Document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::Document doc;
    doc.init(nullptr);
    kv::MidiImportReport report{};
    kv::readMidiFile(data, size, &doc, &report);
    doc.free();
    return 0;
}

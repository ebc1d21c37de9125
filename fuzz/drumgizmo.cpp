// Reads the input as a DrumGizmo drumkit.xml whose further parts are its
// instrument and MIDI map files.
#include "KitFuzzSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kitfuzz::run(data, size, "main.xml", false);
}

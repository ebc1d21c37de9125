// Reads the input as an SFZ file (its parts as the files it includes), as a
// drum kit and as an instrument.
#include "KitFuzzSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kitfuzz::run(data, size, "main.sfz", false);
    return kitfuzz::run(data, size, "main.sfz", true);
}

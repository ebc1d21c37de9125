// Reads the input as a kit.json whose further parts are the SFZ or DrumGizmo
// files it names.
#include "KitFuzzSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kitfuzz::run(data, size, "main.json", false);
    return kitfuzz::run(data, size, "main.json", true);
}

// Reads the input as a Guitar Pro 3-5 file into a fresh song: no read past
// the bytes, no crash, the answer one of the five, and a refused file leaves
// the song empty. What is read must also survive the import model's own rules
// (notes in bar order, indices inside the model), which the assembly checks.
#include <cstdint>
#include <cstdlib>

#include "core/io/gp/GuitarProImport.h"
#include "core/model/Document.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::Document doc;
    doc.init(nullptr);
    kv::ImportReport report{};
    const int32_t result = kv::readGuitarPro(data, size, &doc, &report);
    require(result >= 0 && result <= 4);
    if (result != kv::kGuitarProImported) require(doc.tracks.count == 0 || result == kv::kGuitarProNothingToBuild);
    if (result == kv::kGuitarProImported) require(report.notesPut > 0);
    doc.free();
    return 0;
}

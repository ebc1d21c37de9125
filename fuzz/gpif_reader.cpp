// Reads any bytes as a GPIF score document and, when that succeeds, builds
// the song from it: the model must hold together (bars and tracks, notes in
// bar order and inside their track) and the Document must have no broken
// reference.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/gp/GpifReader.h"
#include "core/io/import/ImportAssembly.h"
#include "core/model/Document.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    uint8_t* text = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    std::memcpy(text, data, size);
    kv::ImportScore score{};
    kv::initImportScore(&score, nullptr);
    if (kv::readGpif(text, size, &score, nullptr)) {
        require(score.bars.count > 0 && score.bars.count <= kv::kGpifMaxMasterBars);
        require(score.tracks.count > 0 && score.tracks.count <= 256);
        uint32_t lastBar = 0;
        for (const kv::ImportNote& n : score.notes) {
            require(n.track < score.tracks.count && n.voice < 4);
            require(n.startBar < score.bars.count && n.endBar < score.bars.count && n.startBar >= lastBar);
            lastBar = n.startBar;
        }
        kv::Document doc;
        doc.init(nullptr);
        kv::ImportReport report{};
        kv::mergeImportedScore(&score, &doc, &report);
        require(doc.firstBrokenReference() == nullptr);
        doc.free();
    }
    kv::freeImportScore(&score);
    std::free(text);
    return 0;
}

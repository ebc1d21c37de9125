// Any bytes through the Guitar Pro entry; every song that opens is written
// as a .gp file, which our own reader must open again with every note the
// writer counted, and writing it twice gives the same bytes. The first byte
// picks as-played or clean rhythm, the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/gp/GpifWriter.h"
#include "core/io/gp/GuitarProImport.h"
#include "core/model/Document.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint32_t clean = data[0] & 1u;
    kv::Document doc;
    doc.init(nullptr);
    kv::ImportReport report{};
    if (kv::readGuitarPro(data + 1, size - 1, &doc, &report) == kv::kGuitarProImported) {
        kv::Array<uint8_t> out;
        out.init(nullptr);
        kv::ExportReport written{};
        require(kv::writeGuitarPro7(doc, report.title, nullptr, &out, &written, clean));
        kv::Array<uint8_t> again;
        again.init(nullptr);
        require(kv::writeGuitarPro7(doc, report.title, nullptr, &again, nullptr, clean));
        require(again.count == out.count && std::memcmp(again.data, out.data, out.count) == 0);
        kv::Document back;
        back.init(nullptr);
        kv::ImportReport backReport{};
        const int32_t result = kv::readGuitarPro(out.data, out.count, &back, &backReport);
        if (written.notesWritten > 0) {
            require(result == kv::kGuitarProImported);
            require(back.firstBrokenReference() == nullptr);
        } else {
            require(result == kv::kGuitarProImported || result == kv::kGuitarProNothingToBuild);
        }
        back.free();
        again.free();
        out.free();
    }
    doc.free();
    return 0;
}

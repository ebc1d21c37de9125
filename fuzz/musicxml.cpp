// MusicXML import: any bytes give an answer code and a freed model, never a crash.
#include <cstddef>
#include <cstdint>

#include "core/io/musicxml/MusicXml.h"
#include "core/model/Document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::Document doc;
    doc.init(nullptr);
    kv::MusicXmlImportReport report{};
    kv::readMusicXml(data, size, &doc, &report);
    doc.free();
    return 0;
}

// Reads the input as a song image into a fresh Document: anything accepted
// must hold together and write an image that reads back to the same song.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/model/Document.h"
#include "core/net/SongImage.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    kv::Document doc;
    doc.init(nullptr);
    kv::ByteReader r = kv::ByteReader::over(data, size);
    if (kv::SongImage::read(&r, &doc)) {
        kv::ByteWriter w;
        w.init(nullptr);
        kv::SongImage::write(doc, &w, kv::SongImage::kKeepAllStates);
        kv::Document again;
        again.init(nullptr);
        kv::ByteReader r2 = kv::ByteReader::over(w.data, w.count);
        require(kv::SongImage::read(&r2, &again));
        require(again.contentHash() == doc.contentHash());
        again.free();
        w.free();
    }
    doc.free();
    return 0;
}

// Takes the score text out of any bytes as a .gp package or .gpx container:
// never a read past the input, the version only 600 or 700 or untouched,
// and the text no longer than the largest output allowed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/gp/GpxContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    std::memcpy(bytes, data, size);
    kv::Arena work;
    work.init(nullptr, 4096);
    kv::GpifText text{};
    int32_t version = -7;
    const bool ok = kv::extractGpif(bytes, size, &work, &text, &version);
    if (version != -7 && version != 600 && version != 700) std::abort();
    if (ok && version == -7) std::abort();
    if (text.length > kv::kGpxMaxDecodedSize) std::abort();
    work.freeAll();
    kv::Array<uint8_t> out;
    // The bytes as a compressed stream of their own, so the decoder is reached
    // without a container head: at most 64 KiB out, never a copy from outside.
    out.init(nullptr);
    const uint32_t declared = size > 8192 ? 65536u : uint32_t(size * 8);
    out.grow(declared);
    if (kv::decodeBcfz(bytes, size, declared, &out) && out.count > declared) std::abort();
    out.free();
    // The sector area alone, as a stored container holds it.
    out.init(nullptr);
    kv::extractFromBcfs(bytes, size, &out);
    out.free();
    std::free(bytes);
    return 0;
}

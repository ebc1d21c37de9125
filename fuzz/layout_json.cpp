// Reads the input as layout.json: a refused text leaves the layout empty; an
// accepted one holds sound trees and writes a text that reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ui/layout/LayoutTesting.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);
    kv::Layout l;
    l.init(nullptr);
    if (l.readJson(text, size)) {
        require(l.paneCount() >= 1);
        for (uint32_t w = 0; w < l.windows.count; ++w) require(l.windows.data[w].root != nullptr);
        const std::string first = kv::layoutText(l);
        kv::Layout again;
        again.init(nullptr);
        require(again.readJson(first.data(), first.size()));
        const std::string second = kv::layoutText(again);
        kv::Layout third;
        third.init(nullptr);
        require(third.readJson(second.data(), second.size()));
        require(kv::layoutText(third) == second);
        // Operations on whatever was read stay safe.
        const kv::SongId a = l.paneAt(0)->id;
        const kv::SongId b = l.paneAt(l.paneCount() - 1)->id;
        l.dockPane(a, b, kv::kDockSwap);
        l.splitPane(b, 1, 5, nullptr, nullptr);
        l.closePane(a);
        third.free();
        again.free();
    } else {
        require(l.windows.count == 0 && l.workspace.text == nullptr);
    }
    l.free();
    std::free(text);
    return 0;
}

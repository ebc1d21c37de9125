#include <cstring>

#include "core/io/gp/GuitarProImport.h"

// .gpx and .gp containers hold a GPIF score document, read by a reader of
// its own; until it is in place such files answer as unreadable.

namespace kv {

int32_t readGuitarProContainer(const uint8_t* data, uint64_t length, Document* doc, ImportReport* report) {
    (void)data;
    (void)length;
    (void)doc;
    if (report) std::memset(report, 0, sizeof *report);
    return kGuitarProUnreadable;
}

}  // namespace kv

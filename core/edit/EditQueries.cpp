#include "core/edit/EditQueries.h"

#include "core/model/Document.h"

namespace kv {

const Track* trackOfKind(const Document& doc, uint32_t track, uint8_t kind) {
    const Track* t = doc.trackById(track);
    return t && t->kind == kind ? t : nullptr;
}

}  // namespace kv

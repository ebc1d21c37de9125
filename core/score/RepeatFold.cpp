#include "core/score/RepeatFold.h"

namespace kv {

void RepeatFold::init(Allocator* allocator) {
    songBarOf.init(allocator);
    layoutBarOf.init(allocator);
    runs.init(allocator);
    barFlags.init(allocator);
    folds = 0;
}

}  // namespace kv

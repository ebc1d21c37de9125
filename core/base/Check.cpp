#include "core/base/Check.h"

#include <cstdio>
#include <cstdlib>

namespace kv {

void checkFailed(const char* file, int line, const char* expression) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, expression);
    std::fflush(stderr);
    std::abort();
}

}  // namespace kv

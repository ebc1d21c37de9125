#pragma once

#include <cstdint>

namespace kv {

// A named entry handed to the archive writers, borrowing the caller's bytes.
struct EntryRef {
    const char* name;
    const void* data;
    uint64_t size;
};

}  // namespace kv

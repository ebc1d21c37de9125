#pragma once

// Invariant checks that stay on in every build. A failed check prints
// "<file>:<line>: assertion failed: <expression>" and aborts.

namespace kv {

[[noreturn]] void checkFailed(const char* file, int line, const char* expression);

}  // namespace kv

#define KV_CHECK(expr) \
    ((expr) ? static_cast<void>(0) : ::kv::checkFailed(__FILE__, __LINE__, #expr))

// A failed check whose message is a fixed word rather than the expression.
#define KV_CHECK_MSG(expr, message) \
    ((expr) ? static_cast<void>(0) : ::kv::checkFailed(__FILE__, __LINE__, message))
